// The engine of Mumbel, the gesture looper: its device script on the
// Max-scripting shim, with its own data text and host layer in one
// JavaScriptCore context. The script sends its MIDI one byte per outlet
// call; the engine assembles the bytes into messages. Worker thread only.
#pragma once

#include "JsKontext.h"
#include "SeqMotor.h"
#include "SeqProfil.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qivvst {

// Collects one byte at a time into MIDI messages, with running status.
// System real-time bytes are ignored; program change and channel pressure
// end after one data byte.
class MidiSammler {
public:
    // True when the byte completed a message, then in `aus`.
    bool nimm(int byte, SeqMidi& aus);

private:
    int status_ = 0;
    int offen_ = -1;
};

class MumbelMotor : public SeqMotor {
public:
    MumbelMotor();
    ~MumbelMotor() override;
    MumbelMotor(const MumbelMotor&) = delete;
    MumbelMotor& operator=(const MumbelMotor&) = delete;

    bool bereit() const override { return bereit_; }
    std::string letzterFehler() const override;
    int jsFehler() const override;
    void init() override;
    void setzeParam(const std::string& id, double wert) override;
    void setzePreset(int index) override;
    void rufe(const std::string& name, const std::vector<std::string>& args) override;
    void setzeTempo(double bpm) override;
    void rechneBis(int64_t ziel) override;
    int64_t jetzt() const override { return jetzt_; }
    std::vector<SeqMidi> holeMidi() override;
    std::string zustand() const override;
    void setzeZustand(const std::string& text) override;
    std::string js(const char* ausdruck) const override;
    double wert(const std::string& id) const override;
    std::string werteJson() const override;
    std::string skalaName(const std::string&) override { return "Maestrel scale"; }
    bool liveaus() const override { return false; }
    void anzeigeHolen() override;

private:
    bool ruf(const char* name, const std::vector<qivtarn::JsWert>& args);

    JSContextGroupRef gruppe_ = nullptr;
    std::unique_ptr<qivtarn::JsKontext> k_;
    bool bereit_ = false;
    bool initialisiert_ = false;
    bool vollbild_ = true;
    bool editorWarOffen_ = false;
    int64_t jetzt_ = 0;
    int64_t letzteAnzeige_ = 0;
    MidiSammler sammler_;
    std::vector<SeqMidi> midi_;
};

// Builds the Mumbel profile: its 27 rows and the factory preset names read
// from the data text in a context that lives only for the build.
void baueMumbel(SeqProfil& p);

} // namespace qivvst
