// The Sorvel device kernel: the two-layer polysynth with its aged voices,
// tempo-synced swell and scrub, in the Maestrel's key when it follows.
#pragma once

#include "KernAdapter.h"
#include "SorvelInstrument.h"

#include <memory>
#include <string>

namespace qivvst {

inline constexpr const char* kGeraeteId_sorvel = "sorvel";
inline constexpr const char* kGeraeteName_sorvel = "Sorvel";

class K_sorvel final : public KernInstrumentT<sorvel::SorvelInstrument, qivtarn::Instrument> {
public:
    K_sorvel();

    bool hatFolge() const override { return true; }
    void setzeFolge(bool folgen, int grundton, int skala) override;
    std::string zustand() const override { return engine->zustand(); }
    void setzeZustand(const std::string& t) override { engine->setzeZustand(t.c_str()); }
    void setzeTransport4(bool spielt, double tempo, double ppq, double schlaegeProTakt) override
    {
        engine->setzeTransport4(spielt, tempo, ppq, schlaegeProTakt);
    }
    bool ganz(int i) const override;
    void setzeTonart(int grundton, const float* cents, int n, float periode, double a4) override;
    int latenzKern() const override { return 16; } // the 96 -> 48 kHz decimation
    std::string anzeige() const override;
    bool nimmtRad() const override { return true; }
};

std::unique_ptr<Kern> macheKern_sorvel();

} // namespace qivvst
