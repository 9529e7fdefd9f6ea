// A Quillon kernel set up as the engine sets it up: row defaults and the
// engine's real ordering tables.
#pragma once

#include "QuillonTabellen.h"
#include "gen/QuillonKern.h"

#include <memory>

namespace qltest {

using namespace qivtarn;

inline std::unique_ptr<qlgen::Kern> kern(int order = 0)
{
    auto k = std::make_unique<qlgen::Kern>();
    for (int i = 0; i < qlgen::kAnzahlGlobal; ++i) k->ein[i] = quillon::kParam[i].kopf.start;
    for (int i = 0; i < qlgen::kSlotWerte; ++i) k->ein[qlgen::SLOT0 + i] = quillon::kParam[37 + i].kopf.start;
    const auto& o = quillon::ordnungen();
    for (int j = 0; j < 64; ++j) {
        k->ein[qlgen::ORDNUNG + j] = o.ord[order][j];
        k->ein[qlgen::GRAY + j] = o.gray[j];
    }
    return k;
}

inline double& slot(qlgen::Kern& k, int familie, int s) { return k.ein[qlgen::SLOT0 + familie * 64 + s]; }

// Only the given slots weighted (Soft = Loud), slot envelopes flat at 1,
// full velocity gain.
inline void nurSlots(qlgen::Kern& k, std::initializer_list<std::pair<int, double>> w)
{
    for (int s = 0; s < 64; ++s) {
        slot(k, qlgen::SOFT, s) = slot(k, qlgen::LOUD, s) = 0;
        slot(k, qlgen::ATK_T, s) = 0;
        slot(k, qlgen::ATK_L, s) = slot(k, qlgen::D1_L, s) = slot(k, qlgen::D2_L, s) = 1;
    }
    for (auto [s, g] : w) slot(k, qlgen::SOFT, s) = slot(k, qlgen::LOUD, s) = g;
    k.ein[qlgen::VELSENS] = 0;
    k.ein[qlgen::AATK] = 1;
    k.ein[qlgen::ASUS] = 1;
}

inline void an(qlgen::Kern& k, int v, double f, double u = 1)
{
    k.ein[qlgen::kVf[v]] = f;
    k.ein[qlgen::kVv[v]] = u;
    k.ein[qlgen::kVt[v]] += 1;
}

inline void ticke(qlgen::Kern& k, int n, std::vector<float>* L = nullptr, std::vector<float>* R = nullptr)
{
    double o[2];
    for (int i = 0; i < n; ++i) {
        k.tick(o);
        if (L) L->push_back(float(o[0]));
        if (R) R->push_back(float(o[1]));
    }
}

} // namespace qltest
