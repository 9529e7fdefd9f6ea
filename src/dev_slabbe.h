// The Slabbe device kernel: the plate effect in the chain, its fundamental
// following the root of the Maestrel's key or of the device's own root choice.
#pragma once

#include "KernAdapter.h"
#include "SlabbeEffekt.h"

#include <memory>

namespace qivvst {

inline constexpr const char* kGeraeteId_slabbe = "slabbe";
inline constexpr const char* kGeraeteName_slabbe = "Slabbe";

class SlabbeKern final : public KernEffektT<qivtarn::SlabbeEffekt> {
public:
    explicit SlabbeKern(std::unique_ptr<qivtarn::SlabbeEffekt> e);

    bool hatFolge() const override { return true; }
    void setzeFolge(bool folgen, int grundton, int) override;
    void setzeTonart(int grundton, const float* cents, int n, float periode, double a4) override;
    bool ganz(int i) const override;
};

std::unique_ptr<Kern> macheKern_slabbe();

} // namespace qivvst
