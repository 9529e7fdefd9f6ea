// Every preset sounds as it did before the saturation lost its library tanh:
// a held chord in both qualities, rendered by today's engine and by the kept
// earlier one, agree within -120 dB of the signal, sample by sample.
#include "Fidrin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace qivtarn {
std::unique_ptr<FidrinInstrument> macheFidrinVorher();
}

namespace {

using namespace fdtest;

struct Spur {
    std::vector<float> L, R;
};

Spur spiele(qivtarn::FidrinInstrument& e, int preset, float qualitaet)
{
    e.ladePreset(preset);
    e.setzeParam(e.paramIndex("quality"), qualitaet);
    Spur s;
    for (int n : {48, 55, 60, 64}) e.note(an(n, 100), 0);
    rendere(e, 36000, &s.L, &s.R);
    for (int n : {48, 55, 60, 64}) e.note(aus(n), 0);
    rendere(e, 12000, &s.L, &s.R);
    return s;
}

TEST(FidrinVergleich, JedesPresetWieVorher)
{
    auto namen = qivtarn::macheFidrinInstrument();
    for (int i = 0; i < namen->anzahlPresets(); ++i)
        for (float q : {0.0f, 1.0f}) {
            auto neu = qivtarn::macheFidrinInstrument();
            auto alt = qivtarn::macheFidrinVorher();
            const Spur a = spiele(*neu, i, q), b = spiele(*alt, i, q);
            ASSERT_EQ(a.L.size(), b.L.size());
            double d = 0, p = 0;
            for (size_t k = 0; k < a.L.size(); ++k) {
                d = std::max({d, double(std::fabs(a.L[k] - b.L[k])), double(std::fabs(a.R[k] - b.R[k]))});
                p = std::max({p, double(std::fabs(b.L[k])), double(std::fabs(b.R[k]))});
            }
            EXPECT_GT(p, 1e-3) << namen->presetName(i) << " quality " << q;
            EXPECT_LT(20 * std::log10(d / p + 1e-300), -120) << namen->presetName(i) << " quality " << q;
        }
}

} // namespace
