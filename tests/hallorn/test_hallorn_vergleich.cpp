// The kernel sounds as it did before its body stage lost the library's
// tanh: noise bursts and their ring through today's kernel and the kept
// earlier one agree within -120 dB of the signal, sample by sample, from a
// linear body to the fullest, dry and wet, with cross modulation and low end.
#include "HallornKern.h"
#include "HallornKernVorher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace {

struct Fall {
    double body, mix, xmod, beef, gain;
};

template <class K>
void stelle(K& k, const Fall& f)
{
    k.body = f.body;
    k.mix = f.mix;
    k.xmod = f.xmod;
    k.beef = f.beef;
    k.gain = f.gain;
    for (int v = 0; v < 4; ++v) k.v[v].lvl = 1;
}

TEST(HallornVergleich, WieVorher)
{
    const Fall faelle[] = {
        {0.3, 0.5, 0, 0, 1}, {0, 1, 0, 0, 1}, {1, 1, 0, 0, 2}, {0.6, 0.8, 0.8, 0, 1}, {1, 0.7, 0.5, 1, 4},
    };
    for (const Fall& f : faelle) {
        auto neu = std::make_unique<qivtarn::hrgen::Kern>();
        auto alt = std::make_unique<qivtarn::hrgen_vorher::Kern>();
        stelle(*neu, f);
        stelle(*alt, f);
        uint32_t z = 12345;
        double d = 0, p = 0;
        for (int s = 0; s < 48000; ++s) {
            z = z * 1664525u + 1013904223u;
            const double x = s % 12000 < 1200 ? 0.8 * double(int32_t(z)) / 2147483648.0 : 0.0;
            const double bf = double(s % 24000) / 24000.0;
            double a[2], b[2];
            neu->tick(x, 0.6 * x, bf, a);
            alt->tick(x, 0.6 * x, bf, b);
            d = std::max({d, std::fabs(a[0] - b[0]), std::fabs(a[1] - b[1])});
            p = std::max({p, std::fabs(b[0]), std::fabs(b[1])});
        }
        EXPECT_GT(p, 1e-3) << "body " << f.body;
        EXPECT_LT(20 * std::log10(d / p + 1e-300), -120) << "body " << f.body << " mix " << f.mix;
    }
}

} // namespace
