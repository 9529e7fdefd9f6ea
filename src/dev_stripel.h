// The Stripel device kernel: the ten-band vocoder in the chain, its scale
// following the Maestrel's key (else its own root's major scale), with the
// band meters and frequencies as display text for its page.
#pragma once

#include "KernAdapter.h"
#include "StripelEffekt.h"

#include <memory>
#include <string>

namespace qivvst {

inline constexpr const char* kGeraeteId_stripel = "stripel";
inline constexpr const char* kGeraeteName_stripel = "Stripel";

class K_stripel final : public KernEffektT<qivtarn::StripelEffekt> {
public:
    K_stripel();

    bool hatFolge() const override { return true; }
    void setzeFolge(bool folgen, int grundton, int) override;
    void setzeTonart(int grundton, const float* cents, int n, float periode, double a4) override;
    std::string anzeige() const override;
};

std::unique_ptr<Kern> macheKern_stripel();

} // namespace qivvst
