// Engine-side types shared by every DSP engine. No JUCE here: engines build,
// test and benchmark on their own.
#pragma once

#include <cstdint>

namespace qivtarn {

// Head of every engine parameter row; engine tables may append columns of
// their own after these seven fields.
struct ParamInfo {
    const char* id;
    const char* name;
    float min;
    float max;
    float start;
    float exp;        // proportion of the range = normalised ^ exp; <= 0 counts as 1
    const char* einheit;
};

// One factory preset: the plain values of parameters 0 .. anzahl-1.
struct PresetInfo {
    const char* name;
    const char* kategorie;
    const char* beschreibung; // may be null
    const float* werte;
    int32_t anzahl;
};

// Audio handed to an engine (a loaded file, a sample slot).
struct AudioPuffer {
    const float* links;
    const float* rechts;      // null for mono
    uint64_t laenge;          // frames
    int32_t kanaele;          // 1 or 2
    double abtastrate;        // rate of the frames
    const char* name;         // file or sample name, may be null
};

// One event for an instrument engine, timed in engine samples at 48000 Hz.
struct Note {
    enum : uint8_t { Aus = 0, An = 1, Rad = 4, Regler = 5 };
    int64_t zeit = 0;
    uint8_t art = 0;
    uint8_t hoehe = 0;
    uint8_t staerke = 0;
    uint8_t kanal = 0;
    float wert = 0.0f;
};

class Instrument {
public:
    virtual ~Instrument() = default;
    virtual const char* name() const = 0;
    virtual int anzahlParam() const = 0;
    virtual const ParamInfo* param(int i) const = 0;
    virtual void vorbereiten(int maxFrames) = 0;
    virtual void setzeParam(int i, float wert) = 0;
    virtual void note(const Note& n, int versatz) = 0;
    virtual void rechne(float* links, float* rechts, int n) = 0;
    virtual void allesAus() = 0;
    virtual int anzeigeDaten(float* /*aus*/, int /*max*/) const { return 0; }
    virtual bool brauchtEingang() const { return false; }
    virtual bool leseParam(int /*i*/, float& /*wert*/) const { return false; }
    virtual void eingang(const float* /*l*/, const float* /*r*/, int /*n*/) {}
    virtual int anzahlPufferSlots() const { return 0; }
    virtual void setzePuffer(int /*slot*/, const AudioPuffer* /*p*/) {}
    virtual bool ladeDatei(int /*slot*/, const char* /*pfad*/) { return false; }
    virtual void setzeTransport(double /*tempo*/, bool /*spielt*/) {}
};

class Effekt {
public:
    virtual ~Effekt() = default;
    virtual const char* name() const = 0;
    virtual int anzahlParam() const = 0;
    virtual const ParamInfo* param(int i) const = 0;
    virtual void vorbereiten(int maxFrames) = 0;
    virtual void setzeParam(int i, float wert) = 0;
    virtual void rechne(float* links, float* rechts, int n) = 0; // in place
    virtual void leeren() = 0;
    virtual void ausloesen() {}
    virtual int anzeigeDaten(float* /*aus*/, int /*max*/) const { return 0; }
    virtual bool brauchtEingang() const { return false; }
    virtual bool leseParam(int /*i*/, float& /*wert*/) const { return false; }
    virtual void eingang(const float* /*l*/, const float* /*r*/, int /*n*/) {}
    virtual int anzahlPufferSlots() const { return 0; }
    virtual void setzePuffer(int /*slot*/, const AudioPuffer* /*p*/) {}
    virtual bool ladeDatei(int /*slot*/, const char* /*pfad*/) { return false; }
    virtual void setzeTransport(double /*tempo*/, bool /*spielt*/) {}
};

// Optional second base of an instrument engine: bend and press single notes.
class LaufendBend {
public:
    virtual ~LaufendBend() = default;
    virtual void bendLaufend(int note, double halbtoene) = 0;
    virtual void druckLaufend(int /*note*/, double /*druck*/) {}
};

} // namespace qivtarn
