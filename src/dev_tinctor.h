// The Tinctor device kernel: the chord re-pitching effect in the chain,
// following the Maestrel's key and chord, reporting the Snap engine's frame
// latency, with its voices and drawn note lanes on the page.
#pragma once

#include "KernAdapter.h"
#include "TinctorEffekt.h"

#include <memory>
#include <string>

namespace qivvst {

inline constexpr const char* kGeraeteId_tinctor = "tinctor";
inline constexpr const char* kGeraeteName_tinctor = "Tinctor";

class K_tinctor final : public KernEffektT<tinctor::TinctorEffekt> {
public:
    K_tinctor();

    bool hatFolge() const override { return true; }
    void setzeFolge(bool an, int grundton, int kanal) override;
    std::string zustand() const override;
    void setzeZustand(const std::string& text) override;
    void setzeTransport4(bool spielt, double tempo, double position, double schlaegeProTakt) override;
    bool ganz(int i) const override;
    void setzeTonart(int grundton, const float* cents, int n, float periode, double a4) override;
    void setzeBusAkkord(const uint8_t* noten, int anzahl, int oktave) override;
    void setzeBusAkkordStufig(bool stufig) override;
    // Snap hands its frames back 1919 samples late; the other engines are immediate.
    int latenzKern() const override { return int(engine->wert(tinctor::pEngine)) == 3 ? 1919 : 0; }
    int latenzKernBei(const float* werte, int anzahl) const override
    {
        return tinctor::pEngine < anzahl ? (int(werte[tinctor::pEngine]) == 3 ? 1919 : 0) : latenzKern();
    }
    std::string anzeige() const override;
    void extra(const std::string& key, const std::string& wert) override;
};

std::unique_ptr<Kern> macheKern_tinctor();

} // namespace qivvst
