// Every preset sounds as it did before the voice path got cheaper and the
// stages learnt to sleep: a held note and the five-note chord, rendered by
// today's engine and by the kept earlier one, agree within -120 dB of the
// signal, sample by sample.
#include "Analyse.h"
#include "vorher/NimselVorher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace nmtest;

namespace {

struct Spur {
    std::vector<float> L, R;
};

// Note-ons at 0, note-offs after `halten` frames, then `nach` frames of tail.
Spur spiele(qivtarn::NimselInstrument& e, int preset, const std::vector<int>& noten, int halten, int nach)
{
    if (preset >= 0) e.ladePreset(preset);
    Spur s;
    for (int n : noten) e.note(an(n, 100), 0);
    rendere(e, halten, s.L, &s.R);
    for (int n : noten) e.note(aus(n), 0);
    rendere(e, nach, s.L, &s.R);
    return s;
}

// Largest difference and peak over both channels, as a level in dB.
double abstandDb(const Spur& a, const Spur& b)
{
    double d = 0, p = 0;
    for (size_t i = 0; i < a.L.size(); ++i) {
        d = std::max({d, double(std::fabs(a.L[i] - b.L[i])), double(std::fabs(a.R[i] - b.R[i]))});
        p = std::max({p, double(std::fabs(b.L[i])), double(std::fabs(b.R[i]))});
    }
    if (d == 0) return -400;
    return p > 0 ? db(d / p) : 400;
}

void vergleiche(int preset, const std::vector<int>& noten, int halten, int nach, const char* was)
{
    auto neu = qivtarn::macheNimselInstrument();
    auto alt = qivtarn::macheNimselVorher();
    const Spur a = spiele(*neu, preset, noten, halten, nach), b = spiele(*alt, preset, noten, halten, nach);
    ASSERT_EQ(a.L.size(), b.L.size());
    EXPECT_LE(abstandDb(a, b), -120.0) << (preset >= 0 ? neu->presetName(preset) : "defaults") << ", " << was;
}

class JedesPresetWieVorher : public ::testing::TestWithParam<int> {};

TEST_P(JedesPresetWieVorher, GehalteneNoteUndAkkord)
{
    const int i = GetParam();
    vergleiche(i, {60}, 24000, 12000, "held note");
    vergleiche(i, {60, 64, 67, 71, 74}, 24000, 12000, "chord");
}

INSTANTIATE_TEST_SUITE_P(Alle, JedesPresetWieVorher, ::testing::Range(-1, 129));

} // namespace
