// Every preset sounds as it did before the lines' saturation lost its library
// expm1: a noise burst and its tail through today's kernel and the kept
// earlier one agree within -120 dB of the signal, sample by sample.
#include "Hilfe.h"
#include "RuckvelEffekt.h"
#include "RuckvelKernVorher.h"
#include "RuckvelTabellen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using namespace rvtest;

// The preset's values (the defaults for the rest) in the kernel's slots.
template <class K>
void stelle(K& k, int preset)
{
    double w[qivtarn::ruckvel::kAnzahlParam];
    for (int i = 0; i < qivtarn::ruckvel::kAnzahlParam; ++i) w[i] = qivtarn::ruckvel::kParam[i].kopf.start;
    const auto& p = qivtarn::ruckvel::kPresets[preset];
    for (int j = 0; j < p.anzahl; ++j) w[p.werte[j].index] = p.werte[j].wert;
    for (int i = 0; i < qivtarn::ruckvel::kAnzahlParam; ++i)
        if (double* z = k.zeiger(qivtarn::ruckvel::kParam[i].slot)) *z = w[i];
}

TEST(RuckvelVergleich, JedesPresetWieVorher)
{
    for (int i = 0; i < qivtarn::ruckvel::kAnzahlPresets; ++i) {
        auto neu = std::make_unique<qivtarn::rkgen::Kern>();
        auto alt = std::make_unique<qivtarn::rkgen_vorher::Kern>();
        stelle(*neu, i);
        stelle(*alt, i);
        Rauschen r;
        double d = 0, p = 0;
        for (int s = 0; s < 24000; ++s) {
            const double l = s < 4800 ? 0.5 * r() : 0.0;
            const double ein[2] = {l, 0.7 * l};
            double a[2], b[2];
            neu->tick(ein, a);
            alt->tick(ein, b);
            d = std::max({d, std::fabs(a[0] - b[0]), std::fabs(a[1] - b[1])});
            p = std::max({p, std::fabs(b[0]), std::fabs(b[1])});
        }
        EXPECT_GT(p, 1e-3) << qivtarn::ruckvel::kPresets[i].name;
        EXPECT_LT(20 * std::log10(d / p + 1e-300), -120) << qivtarn::ruckvel::kPresets[i].name;
    }
}

} // namespace
