// Every preset sounds as it did before the voice path got cheaper and the
// stages learnt to sleep: a held note and the five-note chord, rendered by
// today's engine and by the kept earlier one, agree within -120 dB of the
// signal, sample by sample.
#include "Analyse.h"
#include "vorher/NimselVorher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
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

// ---- Sleeping once everything has died away

namespace {

constexpr int kSr = 48000;

// A note held 1 s, released, then `nach` frames; optionally a parameter set
// during the silence and a second note.
struct Verlauf {
    int nach = 12 * kSr;
    const char* param = nullptr;
    float wert = 0;
    int zweite = -1;
};

Spur spieleVerlauf(qivtarn::NimselInstrument& e, const Verlauf& v)
{
    Spur s;
    e.note(an(60, 100), 0);
    rendere(e, kSr, s.L, &s.R);
    e.note(aus(60), 0);
    rendere(e, v.nach, s.L, &s.R);
    if (v.param) setze(e, v.param, v.wert);
    rendere(e, kSr / 2, s.L, &s.R);
    if (v.zweite >= 0) e.note(an(v.zweite, 100), 0);
    rendere(e, kSr, s.L, &s.R);
    return s;
}

size_t ersterNichtNull(const Spur& s, size_t ab)
{
    for (size_t i = ab; i < s.L.size(); ++i)
        if (s.L[i] != 0 || s.R[i] != 0) return i;
    return s.L.size();
}

// At the defaults, and with a smoothed level turned down to zero at the
// note-off (its smoother must come to rest too).
TEST(NimselSchlaf, ZehnSekundenNachDemLoslassenExaktStill)
{
    for (bool zuNull : {false, true}) {
        auto e = qivtarn::macheNimselInstrument();
        Spur s;
        if (zuNull) setze(*e, "sublev", 0.5f);
        e->note(an(60, 100), 0);
        rendere(*e, kSr, s.L, &s.R);
        e->note(aus(60), 0);
        if (zuNull) setze(*e, "sublev", 0.0f);
        rendere(*e, 15 * kSr, s.L, &s.R);
        const size_t ab = size_t(kSr + 10 * kSr);
        EXPECT_EQ(ersterNichtNull(s, ab), s.L.size()) << zuNull << ": a sample 10 s after the note-off was not 0";
        EXPECT_LT(ersterNichtNull(s, 0), size_t(kSr)) << "it sounded before";
    }
}

TEST(NimselSchlaf, NaechsteNoteWieOhneSchlaf)
{
    struct Fall {
        const char* param;
        float wert;
    };
    // no change; a change of filter and gain while asleep; LFO on pitch, so
    // that its free-running phase shows
    for (const Fall f : {Fall{nullptr, 0}, Fall{"cutoff", 600.0f}, Fall{"gain", 6.0f}, Fall{"lpd", 0.8f}}) {
        auto neu = qivtarn::macheNimselInstrument();
        auto alt = qivtarn::macheNimselVorher();
        Verlauf v;
        v.param = f.param;
        v.wert = f.wert;
        v.zweite = 64;
        const Spur a = spieleVerlauf(*neu, v), b = spieleVerlauf(*alt, v);
        const size_t note = size_t(kSr + v.nach + kSr / 2);
        EXPECT_EQ(ersterNichtNull(a, note - kSr), note) << (f.param ? f.param : "-") << ": starts on its sample";
        EXPECT_EQ(ersterNichtNull(b, note), note);
        EXPECT_LE(abstandDb(a, b), -120.0) << (f.param ? f.param : "-");
        if (f.param) {
            // the change took effect: without it the note differs
            auto ohne = qivtarn::macheNimselInstrument();
            Verlauf w = v;
            w.param = nullptr;
            const Spur c = spieleVerlauf(*ohne, w);
            EXPECT_GT(abstandDb(a, c), -60.0) << f.param;
        }
    }
}

} // namespace

// ---- Switches changed while the chord sounds

namespace {

// The voice stage derives its switches (loops, LFO shape and routing, filter
// type, waveforms, modulations in use) once per block: a change between two
// blocks of a sounding chord takes effect from the next block as the kept
// earlier engine, which derives them every sample, has it.
struct Wechsel {
    const char* param;
    float wert;
    const char* grund = nullptr; // set from the start, so that the change is heard
    float grundWert = 0;
};

class SchalterMitten : public ::testing::TestWithParam<Wechsel> {};

TEST_P(SchalterMitten, WirkenAbDemNaechstenBlockWieVorher)
{
    const Wechsel w = GetParam();
    auto neu = qivtarn::macheNimselInstrument();
    auto alt = qivtarn::macheNimselVorher();
    Spur a, b;
    for (qivtarn::NimselInstrument* e : {neu.get(), alt.get()}) {
        Spur& s = e == neu.get() ? a : b;
        if (w.grund) setze(*e, w.grund, w.grundWert);
        for (int n : {60, 64, 67, 71, 74}) e->note(an(n, 100), 0);
        rendere(*e, 9000, s.L, &s.R);
        setze(*e, w.param, w.wert);
        rendere(*e, 9000, s.L, &s.R);
        for (int n : {60, 64, 67, 71, 74}) e->note(aus(n), 0);
        rendere(*e, 6000, s.L, &s.R);
    }
    EXPECT_LE(abstandDb(a, b), -120.0) << w.param;
    // and the change is heard
    auto ohne = qivtarn::macheNimselInstrument();
    Spur c;
    if (w.grund) setze(*ohne, w.grund, w.grundWert);
    for (int n : {60, 64, 67, 71, 74}) ohne->note(an(n, 100), 0);
    rendere(*ohne, 18000, c.L, &c.R);
    for (int n : {60, 64, 67, 71, 74}) ohne->note(aus(n), 0);
    rendere(*ohne, 6000, c.L, &c.R);
    EXPECT_GT(abstandDb(a, c), -60.0) << w.param;
}

INSTANTIATE_TEST_SUITE_P(Faelle, SchalterMitten,
                         ::testing::Values(Wechsel{"ftype", 1}, Wechsel{"v2wave", 0}, Wechsel{"v5wave", 2},
                                           Wechsel{"aloop", 1}, Wechsel{"mloop", 1, "mcut", 0.5f}, Wechsel{"lshape", 4, "lcut", 0.5f},
                                           Wechsel{"lcut", 0.6f}, Wechsel{"mcut", 0.5f}, Wechsel{"mpd", 0.7f},
                                           Wechsel{"lspr", 0.8f}, Wechsel{"mfold", 0.6f}, Wechsel{"mlfo", 0.8f, "lcut", 0.5f},
                                           Wechsel{"lrvmix", 0.5f}, Wechsel{"drift", 0.7f}, Wechsel{"ash", 0.5f}),
                         [](const ::testing::TestParamInfo<Wechsel>& i) { return std::string(i.param.param); });

} // namespace
