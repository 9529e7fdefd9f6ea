// The Raskel device kernel: the guitar strum generator's own adapter (it keeps
// the key for stepped bus chords and its chain context itself).
#pragma once

#include "Kern.h"
#include "KettenBild.h"
#include "PanthalHubs.h"
#include "Raskel.h"

#include <memory>
#include <string>

namespace qivvst {

inline constexpr const char* kGeraeteId_raskel = "raskel";
inline constexpr const char* kGeraeteName_raskel = "Raskel";

// Mostly forwards to the engine, but keeps three things itself: the host's chain picture callback,
// a share in the hub and a copy of the key. The engine's callables capture this object's address,
// so they are tied to this one instance.
class K_raskel final : public Kern, public KettenBildNehmer {
public:
    K_raskel();
    // May be called at any time after construction, since the engine's callable looks at
    // kettenBild on each call.
    void setzeKettenBild(KettenBildFn bild) override { kettenBild = std::move(bild); }

    bool istInstrument() const override { return true; }
    bool erzeugtMidi() const override { return true; }
    bool hatFolge() const override { return true; }
    bool verbrauchtMidi() const override { return true; }
    // The raw value is rounded to the nearest whole number, and MPE is off just for 2: 1.6 becomes
    // 2 and gives false, 1.4 becomes 1 and gives true.
    bool mpe() const override { return int(engine.leseParamRoh(qivraskel::pOut) + 0.5f) != 2; }
    int anzahlParam() const override { return qivraskel::kAnzahlParam; }
    const qivtarn::ParamInfo* param(int i) const override { return &qivraskel::RaskelKern::paramInfo(i); }
    bool ganz(int i) const override { return qivraskel::RaskelKern::istGanz(i); }
    void setzeParam(int i, float wert) override { engine.setzeParam(i, wert); }
    void setzeAbtastrate(double r) override { engine.setzeAbtastrate(r); }
    void vorbereiten(int maxFrames) override { engine.vorbereiten(maxFrames); }
    void leeren() override { engine.leeren(); }
    void rechne(float* l, float* r, int n) override;

    int anzahlPresets() const override { return qivraskel::raskelPresetCount(); }
    const char* presetName(int i) const override { return qivraskel::raskelPreset(i).name; }
    const float* presetWerte(int i, int& anzahl) const override;
    // Lets the engine react to the preset itself, besides the values presetWerte hands out.
    void ladePreset(int i) override { engine.ladePreset(i); }

    void setzeTransport4(bool spielt, double tempo, double ppq, double bpt) override
    {
        engine.setzeTransport(spielt, tempo, ppq, bpt);
    }
    void setzeFolge(bool folgen, int grund, int) override { engine.setzeFolge(folgen, grund); }
    void setzeTonart(int grund, const float* cents, int n, float periode, double a4) override;
    void setzeBusAkkord(const uint8_t* noten, int anzahl, int oktave) override;
    // Only stores the choice; a chord already sent stays as it is until the next setzeBusAkkord.
    void setzeBusAkkordStufig(bool an) override { stufig = an; }
    void setzeKettenKontext(int position, int anzahl, int ebene) override
    {
        engine.setzeKettenKontext(position, anzahl, ebene);
    }
    void midiEin(int64_t zeit, int status, int d1, int d2) override { engine.midiEin(zeit, status, d1, d2); }
    int holeMidiBlock(MidiOut* aus, int max, int64_t t0, int n, bool offline) override;

    std::string zustand() const override { return engine.zustand(); }
    void setzeZustand(const std::string& text) override { engine.setzeZustand(text); }
    std::string anzeige() const override { return engine.anzeigeJson(); }
    void extra(const std::string& key, const std::string& wert) override { engine.extra(key, wert); }

    qivraskel::RaskelKern& eng() { return engine; }

private:
    qivraskel::RaskelKern engine;
    KettenBildFn kettenBild;
    // Shared ownership keeps the hub alive while the engine works with the raw pointer taken from
    // it.
    std::shared_ptr<RaskelHub> hub;
    // The key of the last setzeTonart call, for stepped bus chords.
    int tonartGrund = 60;
    double tonartPeriode = 1200.0;
    float tonartCents[72] = {};
    // Number of valid entries in tonartCents, 0 to 72; 0 until a key with steps arrives.
    int tonartAnzahl = 0;
    bool stufig = false;
    // Member buffer for holeMidiBlock, so fetching events needs no allocation here; its size is
    // the limit used there.
    qivraskel::MidiAus puffer[256];
};

std::unique_ptr<Kern> macheKern_raskel();

} // namespace qivvst
