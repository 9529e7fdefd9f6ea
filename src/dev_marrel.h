// The Marrel device kernel: the heaviest pulses of a metric cycle, with the
// engine's own parameter rows converted once and the bus chord passed on.
#pragma once

#include "Kern.h"
#include "Marrel.h"
#include "WirtsGrenzen.h"

#include <memory>
#include <string>

namespace qivvst {

inline constexpr const char* kGeraeteId_marrel = "marrel";
inline constexpr const char* kGeraeteName_marrel = "Marrel";

// Holds the engine by value and forwards nearly every call to it straight away. The audio outputs
// stay silent; the result leaves through holeMidiBlock.
class K_marrel final : public Kern {
public:
    K_marrel();

    bool istInstrument() const override { return true; }
    bool erzeugtMidi() const override { return true; }
    bool hatFolge() const override { return true; }
    bool mpe() const override { return true; }
    int anzahlParam() const override { return marrel::kAnzahlParam; }
    const qivtarn::ParamInfo* param(int i) const override;
    bool ganz(int i) const override { return marrel::paramDef(i).ganz; }
    void setzeParam(int i, float wert) override { engine.setzeParam(i, wert); }
    // A rate at or below the threshold fails the comparison, as does NaN, and 48000 Hz is used
    // instead.
    void setzeAbtastrate(double r) override { engine.setzeRate(r > qivtarn::kRateSchwelle ? r : 48000.0); }
    void rechne(float* l, float* r, int n) override;
    void vorbereiten(int) override {}
    void leeren() override { engine.leeren(); }
    // Incoming notes are taken and dropped: Marrel plays from its own cycle.
    bool verbrauchtMidi() const override { return true; }
    void midiEin(int64_t, int, int, int) override {}
    void setzeTransport4(bool spielt, double tempo, double ppq, double bpt) override
    {
        engine.setzeTransport(spielt, tempo, ppq, bpt);
    }
    // The key reaches the engine unconverted. setzeFolge(true) ends in the same engine call with a
    // fixed scale, so the order of the two calls matters.
    void setzeTonart(int grund, const float* cents, int n, float periode, double a4) override
    {
        engine.setzeTonart(grund, cents, n, periode, a4);
    }
    void setzeBusAkkord(const uint8_t* noten, int anzahl, int oktave) override { engine.setzeAkkord(noten, anzahl, oktave); }
    void setzeBusAkkordStufig(bool s) override { engine.setzeStufig(s); }
    // Switching off removes the key from the engine through ohneTonart; the last argument is not
    // used.
    void setzeFolge(bool folgen, int grund, int) override;
    std::string zustand() const override { return engine.zustand(); }
    void setzeZustand(const std::string& text) override { engine.setzeZustand(text); }
    std::string anzeige() const override { return engine.anzeigeJson(); }
    void extra(const std::string& key, const std::string& wert) override { engine.extra(key, wert); }
    // The offline flag is ignored: live and offline blocks take the same path.
    int holeMidiBlock(MidiOut* aus, int max, int64_t t0, int n, bool) override;

    int anzahlPresets() const override { return marrel::presetAnzahl(); }
    const char* presetName(int i) const override { return marrel::preset(i).name; }
    // The pointer leads into the engine's own preset row, one value per parameter in parameter
    // order; the caller must not free it.
    const float* presetWerte(int i, int& anzahl) const override
    {
        anzahl = marrel::kAnzahlParam;
        return marrel::preset(i).werte;
    }
    // The framework sets the values; a preset starts from a flat sculpture.
    void ladePreset(int) override { engine.skulpturZurueck(); }

    marrel::MarrelKern& eng() { return engine; }
    const marrel::MarrelKern& eng() const { return engine; }

private:
    // Both eng() overloads give direct access to this object, past the kernel interface.
    marrel::MarrelKern engine;
    // Filled once in the constructor and not changed afterwards. param hands out pointers into it,
    // so they stay valid just as long as the kernel lives.
    qivtarn::ParamInfo info[marrel::kAnzahlParam];
};

std::unique_ptr<Kern> macheKern_marrel();

} // namespace qivvst
