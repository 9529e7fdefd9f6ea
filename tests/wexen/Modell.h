// Small helpers for driving the Wexen model directly in tests.
#pragma once

#include "WexenFaust.h"

#include <algorithm>
#include <memory>
#include <vector>
#include <xmmintrin.h>

namespace wxtest {

using qivtarn::wexen_faust::CoupledCSG;

// The model expects flush-to-zero and denormals-are-zero from its caller.
struct OhneDenormale {
    unsigned alt = _mm_getcsr();
    OhneDenormale() { _mm_setcsr(alt | 0x8040); }
    ~OhneDenormale() { _mm_setcsr(alt); }
};

inline std::unique_ptr<CoupledCSG> neuesModell(int sr = 48000)
{
    auto m = std::make_unique<CoupledCSG>();
    m->init(sr);
    return m;
}

// Renders n frames in 128-frame calls; inputs may be empty (silence).
struct Lauf {
    std::vector<float> L, R;
};
inline Lauf rendere(CoupledCSG& m, int n, const std::vector<float>& in0 = {}, const std::vector<float>& in1 = {})
{
    OhneDenormale ftz;
    Lauf aus;
    aus.L.resize(size_t(n));
    aus.R.resize(size_t(n));
    std::vector<float> null(128, 0.0f);
    for (int i = 0; i < n; i += 128) {
        const int k = std::min(128, n - i);
        float* ein[2] = {in0.empty() ? null.data() : const_cast<float*>(in0.data()) + i,
                         in1.empty() ? null.data() : const_cast<float*>(in1.data()) + i};
        float* ausz[2] = {aus.L.data() + i, aus.R.data() + i};
        m.compute(k, ein, ausz);
    }
    return aus;
}

} // namespace wxtest
