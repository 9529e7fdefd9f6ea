// The Hallorn device kernel: the resonator bank in the chain, ringing in the
// Maestrel's key (else its own root's major scale) and climbing on the
// host's grid.
#pragma once

#include "KernAdapter.h"
#include "HallornEffekt.h"

#include <memory>

namespace qivvst {

inline constexpr const char* kGeraeteId_hallorn = "hallorn";
inline constexpr const char* kGeraeteName_hallorn = "Hallorn";

class K_hallorn final : public KernEffektT<qivtarn::HallornEffekt> {
public:
    K_hallorn();

    bool hatFolge() const override { return true; }
    void setzeFolge(bool folgen, int grundton, int) override;
    void setzeTransport4(bool spielt, double tempo, double position, double viertelProTakt) override;
    void setzeTonart(int grundton, const float* cents, int n, float periode, double a4) override;
    std::string anzeige() const override;

private:
    bool spielt = false;
    bool tonartErhalten = false;
};

std::unique_ptr<Kern> macheKern_hallorn();

} // namespace qivvst
