// The engine of a sequencer device, driven by the device's worker thread
// alone: every operation and every callback runs on that thread, so an
// engine needs no lock. Engines compute ahead of the audio in their own
// clock of 48000 engine samples per second.
#pragma once

#include "JsKontext.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qivvst {

// One MIDI message an engine hands to the worker.
struct SeqMidi {
    int64_t zeit = 0;    // engine sample at which it is due
    uint8_t laenge = 0;  // valid bytes, 1 to 3
    uint8_t status = 0;
    uint8_t daten1 = 0;  // 0 when absent
    uint8_t daten2 = 0;
};
static_assert(sizeof(SeqMidi) == 16, "SeqMidi is a 16-byte record");

// A number as a word for a script: an integer when within 1e-9 of one and
// below 1e15 in magnitude, otherwise "%.10g".
std::string zahl(double v);

class SeqMotor {
public:
    virtual ~SeqMotor() = default;
    // Scripts loaded and the start call done; the worker drives only a ready engine.
    virtual bool bereit() const = 0;
    // The most recent script error, or the context's error log when there is none.
    virtual std::string letzterFehler() const = 0;
    virtual int jsFehler() const = 0;
    // Once after construction, before the first call with time.
    virtual void init() = 0;
    // A parameter by id, in plain units.
    virtual void setzeParam(const std::string& id, double wert) = 0;
    virtual void setzePreset(int index) = 0;
    // A script function by name; an argument that reads wholly as a number
    // arrives as a number, any other as text.
    virtual void rufe(const std::string& funktion, const std::vector<std::string>& args) = 0;
    virtual void setzeTempo(double bpm) = 0;
    // Advances the engine clock to the sample, running all that is due up to it.
    virtual void rechneBis(int64_t sample) = 0;
    virtual int64_t jetzt() const = 0;
    // The MIDI made since the last call, in production order.
    virtual std::vector<SeqMidi> holeMidi() = 0;
    virtual std::string zustand() const = 0;
    virtual void setzeZustand(const std::string& text) = 0;
    // A script expression's text, empty on failure.
    virtual std::string js(const char* ausdruck) const = 0;
    virtual double wert(const std::string& name) const = 0;
    virtual std::string werteJson() const = 0;
    // The scale whose cents list matches the comma-separated list, "" when none.
    virtual std::string skalaName(const std::string& centsListe) = 0;
    virtual bool liveaus() const { return false; }
    virtual void anzeigeHolen() {}

    // Filled by the worker right after construction; empty means nobody listens.
    std::function<void(const std::vector<qivtarn::JsWert>&)> nachBus;
    std::function<void(const std::vector<qivtarn::JsWert>&)> nachEditor;
    std::function<bool()> editorOffen;
};

} // namespace qivvst
