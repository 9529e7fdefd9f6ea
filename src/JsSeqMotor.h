// The engine of the ten script MIDI devices: one device script in its own
// JavaScriptCore context on top of the Max-scripting shim. The scripts were
// written for Max and differ in how they take parameters, presets, host
// messages and state; every such difference is a branch on `Geraet` here, so
// the worker treats all of them alike. Worker thread only; no lock.
#pragma once

#include "JsKontext.h"
#include "SeqMotor.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qivvst {

// The script devices; the number also seeds each engine's random generator.
enum class Geraet : int {
    gradel = 0,
    quasten = 1,
    lorrim = 2,
    zibble = 3,
    logrith = 4,
    vrell = 5,
    mabrik = 6,
    ovelt = 7,
    yendle = 8,
    kobrast = 9,
};

// A device script: its text (need not end in NUL) and its source name.
struct GeraetSkript {
    const char* text = nullptr; // null: the script is missing
    std::size_t laenge = 0;
    std::string name;
};

// The embedded script of a device ("<id>.js"); text null while it is not built in.
GeraetSkript eingebautesSkript(Geraet g);
// The device id, lower case ("gradel" ... "kobrast").
const char* geraetId(Geraet g);

// Fixed script texts of the program (JsSeqSchichten.cpp).
// The editor picture of Ovelt, of Gradel to Mabrik, and of Yendle and Kobrast.
extern const char* const kEditorSchichtA;
extern const char* const kEditorSchichtB;
extern const char* const kEditorSchichtC;
// The parameter declarations of the two devices whose scripts carry none.
extern const char* const kPdefYendle;
extern const char* const kPdefKobrast;

// The prelude of Yendle or Kobrast: its PDEF rows and editor layer C; empty
// for every other device.
std::string vorspannFuer(Geraet g);

// Runs the script's due tasks up to sample `ziel` (48 kHz engine time) and
// moves `jetzt` and the script's clock "__now" there; the script engines of
// the sequencer devices share this clock.
void laufeSkriptBis(qivtarn::JsKontext& k, int64_t& jetzt, int64_t ziel);

// A text as a script value: a number when it reads wholly as one, else the text.
qivtarn::JsWert atom(const std::string& text);

class JsSeqMotor : public SeqMotor {
public:
    explicit JsSeqMotor(Geraet g);
    // The same device on another script text, for tests.
    JsSeqMotor(Geraet g, const GeraetSkript& skript);
    ~JsSeqMotor() override;
    JsSeqMotor(const JsSeqMotor&) = delete;
    JsSeqMotor& operator=(const JsSeqMotor&) = delete;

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

    Geraet geraet() const { return geraet_; }
    // Steady clock in milliseconds for Zibble's settling window; tests move it.
    std::function<int64_t()> uhrMs;

private:
    bool eval(const std::string& quelle) const;
    bool ruf(const char* name, const std::vector<qivtarn::JsWert>& args);

    Geraet geraet_;
    GeraetSkript skript_;
    const char* wertQuelle_;
    JSContextGroupRef gruppe_ = nullptr;
    std::unique_ptr<qivtarn::JsKontext> k_;
    bool bereit_ = false;
    bool initialisiert_ = false;
    int64_t jetzt_ = 0;
    bool vollbild_ = true;
    bool editorWarOffen_ = false;
    int64_t letzteAnzeige_ = 0;
    int64_t setValueBis_ = 0;
    std::vector<SeqMidi> midi_;
};

} // namespace qivvst
