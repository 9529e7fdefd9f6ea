// The abstract DSP kernel of one device. Runs at 48000 Hz in pieces of at
// most 1024 frames; the device processor does rate conversion and MIDI.
#pragma once

#include "QivTarn.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qivvst {

class Kern {
public:
    struct MidiOut {
        int32_t status;
        int32_t daten1;
        int32_t daten2;
        int32_t versatz; // negative: block start
    };

    using ModFn = std::function<void(int uid, int index, double wert)>;
    using KettenTextFn = std::function<std::string()>;
    using EchoFn = std::function<void(int index, float wert)>;

    ModFn modulation;
    KettenTextFn kettenText;
    EchoFn paramEcho;

    virtual ~Kern() = default;

    virtual bool istInstrument() const = 0;
    virtual int anzahlParam() const = 0;
    virtual const qivtarn::ParamInfo* param(int i) const = 0;
    virtual void vorbereiten(int maxFrames) = 0;
    virtual void setzeAbtastrate(double /*hostRate*/) {}
    virtual void setzeParam(int i, float wert) = 0;
    virtual void rechne(float* links, float* rechts, int n) = 0;
    virtual void note(const qivtarn::Note& /*n*/) {}
    virtual void leeren() = 0;
    virtual int anzahlPresets() const { return 0; }
    virtual const char* presetName(int) const { return ""; }
    virtual const float* presetWerte(int, int& anzahl) const { anzahl = 0; return nullptr; }
    virtual bool hatFolge() const { return false; }
    virtual bool brauchtLeiter() const { return false; }
    virtual void setzeFolge(bool /*folgen*/, int /*grundton*/, int /*skala*/) {}
    virtual std::string zustand() const { return {}; }
    virtual void setzeZustand(const std::string&) {}
    virtual void zustandParam(int /*i*/, float /*gespeichert*/) {}
    virtual bool brauchtEingang() const { return false; }
    virtual void eingang(const float*, const float*, int) {}
    virtual void setzeTransport(double /*tempo*/, bool /*spielt*/) {}
    virtual void setzeTransport4(bool spielt, double tempo, double /*position*/, double /*schlaegeProTakt*/)
    {
        setzeTransport(tempo, spielt);
    }
    virtual void setzeSchleife(bool /*schleife*/, double /*start*/, double /*ende*/) {}
    virtual bool paramVersteckt(int) const { return false; }
    virtual bool ganz(int) const { return false; }
    virtual void ladePreset(int) {}
    virtual void setzeTonart(int /*grundNote*/, const float* /*cents*/, int /*stufen*/, float /*periode*/, double /*a4*/) {}
    virtual void setzeBusAkkord(const uint8_t* /*noten*/, int /*anzahl*/, int /*oktave*/) {}
    virtual void setzeBusAkkordStufig(bool) {}
    virtual int latenzKern() const { return 0; }
    // The latency the kernel will have once it runs with these parameter values
    // (the host's, before they reached it), for a host that asks right away.
    virtual int latenzKernBei(const float* /*werte*/, int /*anzahl*/) const { return latenzKern(); }
    virtual std::string anzeige() const { return {}; }
    virtual void setzeKettenKontext(int /*position*/, int /*anzahl*/, int /*ebene*/) {}
    virtual void extra(const std::string& /*key*/, const std::string& /*wert*/) {}
    virtual std::string hole(int) { return {}; }
    virtual void busEin(const std::vector<std::string>&) {}
    virtual bool erzeugtMidi() const { return false; }
    virtual int holeMidi(MidiOut*, int) { return 0; }
    virtual int holeMidiBlock(MidiOut* aus, int max, int64_t /*zeit*/, int /*n*/, bool /*offline*/)
    {
        return holeMidi(aus, max);
    }
    virtual bool hatBegleitMidi() const { return false; }
    virtual int holeBegleitMidi(MidiOut*, int, int) { return 0; }
    virtual bool verbrauchtMidi() const { return false; }
    virtual void midiEin(int64_t /*zeit*/, int /*status*/, int /*d1*/, int /*d2*/) {}
    virtual void setzeOffline(bool) {}
    virtual bool mpe() const { return false; }
    virtual bool nimmtRad() const { return false; }
    virtual void bendLaufend(int /*note*/, float /*halbtoene*/) {}
    virtual void druckLaufend(int /*note*/, float /*druck*/) {}
};

using KernFabrik = std::unique_ptr<Kern> (*)();

// The default key of following kernels until a scale arrives: the major scale
// in cents above the root.
inline const float* durCents(int& n)
{
    static const float dur[7] = {0.0f, 200.0f, 400.0f, 500.0f, 700.0f, 900.0f, 1100.0f};
    n = 7;
    return dur;
}

} // namespace qivvst
