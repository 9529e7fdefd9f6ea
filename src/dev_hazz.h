// The Hazz device kernel: the spectral freeze-and-snap effect in the chain,
// snapping to the Maestrel's key (else its own root's major scale, or the
// table scale when it does not follow) and drawing its tracks on the page.
#pragma once

#include "HazzEffekt.h"
#include "KernAdapter.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace qivvst {

inline constexpr const char* kGeraeteId_hazz = "hazz";
inline constexpr const char* kGeraeteName_hazz = "Hazz";

class K_hazz final : public KernEffektT<qivtarn::HazzEffekt> {
public:
    K_hazz();

    void setzeParam(int i, float wert) override;
    bool hatFolge() const override { return true; }
    void setzeFolge(bool an, int grundton, int) override;
    void setzeTonart(int grundton, const float* cents, int n, float periode, double a4) override;
    std::string anzeige() const override;

    // Longest step list the engine takes, the period included.
    static constexpr int kStufenMax = 128;

private:
    // The key as the host gave it and the parameter copies, for the display.
    // Written on the audio thread and read by the poll without a lock, so a
    // poll may mix two blocks; relaxed atomics keep each value whole.
    std::atomic<float> stufen[kStufenMax] = {};
    std::atomic<int32_t> stufenAnzahl { 0 };
    std::atomic<int32_t> grund { 60 };
    std::atomic<float> periode { 1200.0f };
    std::atomic<float> kopie[16] = {};
    int32_t iSkala = -1, iGrundton = -1, iFolgen = -1;
};

std::unique_ptr<Kern> macheKern_hazz();

// The display text: 358 display values of the engine, the shown key's root
// (0 = C), its period and its steps below the period.
std::string hazzAnzeigeText(const float* anzeige, int root, double periode, const float* stufen, int n);

} // namespace qivvst
