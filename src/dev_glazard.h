// The Glazard device kernel: the four-slot spectral effect in the chain,
// following the Maestrel's key and chord, with its drawn curves saved in the
// state text and shown on the page.
#pragma once

#include "GlazardEffekt.h"
#include "KernAdapter.h"

#include <memory>
#include <string>

namespace qivvst {

inline constexpr const char* kGeraeteId_glazard = "glazard";
inline constexpr const char* kGeraeteName_glazard = "Glazard";

class K_glazard final : public KernEffektT<glazard::GlazardEffekt> {
public:
    K_glazard();

    bool hatFolge() const override { return true; }
    void setzeFolge(bool an, int grundton, int kanal) override;
    void setzeTonart(int grundton, const float* cents, int n, float periode, double a4) override;
    void setzeBusAkkord(const uint8_t* noten, int anzahl, int oktave) override;
    void setzeBusAkkordStufig(bool stufig) override;
    void setzeTransport4(bool spielt, double tempo, double position, double schlaegeProTakt) override;
    std::string zustand() const override;
    void setzeZustand(const std::string& text) override;
    bool ganz(int i) const override;
    void ladePreset(int i) override;
    int latenzKern() const override { return glazard::kLatenz; }
    std::string anzeige() const override;
    void extra(const std::string& key, const std::string& wert) override;
};

std::unique_ptr<Kern> macheKern_glazard();

} // namespace qivvst
