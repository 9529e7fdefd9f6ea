// The Hallorn engine through its factory: voice tuning on the start scale and
// on published scales, the pull, the reference pitch, the transport, the gain
// mapping, presets and the edges of the interface.
#include "Allokzaehler.h"
#include "GenKern.h"
#include "HallornEffekt.h"
#include "HallornTabellen.h"
#include "HallornZug.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <cstring>
#include <string>
#include <vector>

namespace {

using qivtarn::HallornEffekt;

// The id must match exactly: paramIndex gives -1 for an unknown one such as "Mix", and setzeParam
// ignores -1, so a misspelt id here changes nothing.
void setze(HallornEffekt& e, const char* id, float v) { e.setzeParam(e.paramIndex(id), v); }
// A call with no frames and null buffers still takes over the key, reference pitch and settings,
// so stimmeHz can be read afterwards without rendering sound.
void block(HallornEffekt& e) { e.rechne(nullptr, nullptr, 0); }

// Both channels get the same input: x is a copy rendered in place as the left channel, r a second
// copy for the right. Blocks hold 512 frames and the last takes what is left. The left channel
// alone is returned.
std::vector<float> rendere(HallornEffekt& e, std::vector<float> x)
{
    std::vector<float> r = x;
    for (size_t i = 0; i < x.size(); i += 512) {
        const int n = int(std::min<size_t>(512, x.size() - i));
        e.rechne(x.data() + i, r.data() + i, n);
    }
    return x;
}

// Equal temperament with note 69 at 440 Hz, so hz(60) is 261.63 and twelve notes more double it.
double hz(double midi) { return 440.0 * std::exp2((midi - 69) / 12.0); }

} // namespace

// With no key set, the voices stand on notes 48, 52, 55 and 60. A voice number outside 0 to 3
// answers 0.0.
TEST(HallornEngine, StartskalaStimmtDieVierStimmen)
{
    auto e = qivtarn::macheHallornEffekt();
    EXPECT_STREQ(e->name(), "Qiv Hallorn");
    EXPECT_EQ(e->anzahlParam(), 43);
    block(*e);
    const double soll[4] = {130.81, 164.81, 196.00, 261.63};
    for (int v = 0; v < 4; ++v) EXPECT_NEAR(e->stimmeHz(v), soll[v], 0.01) << v;
    EXPECT_EQ(e->stimmeHz(4), 0.0);
    EXPECT_EQ(e->stimmeHz(-1), 0.0);
}

// Steps count from 1. The step less one is divided by the number of kept steps: the quotient
// counts periods, the remainder picks the step within one.
TEST(HallornEngine, SchritteUndSkalen)
{
    struct Fall {
        const char* name;
        std::vector<float> cents;
        float periode;
        int step;
        double erwartet;
    };
    // Step 16 on seven steps: 15 = 2 * 7 + 1, so 2400 + 200 cents, or 26 semitones. {0, 300, 300,
    // 200, 700} keeps 0, 300 and 700, so step 3 is 700 cents and step 4 already the next octave.
    // In the second case the period is passed as 0 and the closing 1200 serves as the octave.
    const Fall faelle[] = {
        {"step 16 on seven steps: two octaves and one step", {0, 200, 400, 500, 700, 900, 1100}, 1200, 16, hz(48 + 26)},
        {"a trailing period is dropped", {0, 200, 400, 500, 700, 900, 1100, 1200}, 0, 9, hz(48 + 14)},
        {"only rising steps are kept", {0, 300, 300, 200, 700}, 1200, 3, hz(48 + 7)},
        {"only rising steps are kept, next octave", {0, 300, 300, 200, 700}, 1200, 4, hz(60)},
        {"a period of 700 cents", {0, 300}, 700, 3, hz(48 + 7)},
    };
    for (const Fall& f : faelle) {
        auto e = qivtarn::macheHallornEffekt();
        e->setzeTonart(48, f.cents.data(), int(f.cents.size()), f.periode);
        setze(*e, "va_step", float(f.step));
        block(*e);
        EXPECT_NEAR(e->stimmeHz(0), f.erwartet, 0.01) << f.name;
    }
    // The integer form: semitone steps.
    auto e = qivtarn::macheHallornEffekt();
    // Step 3 is the entry 3, three semitones above note 57, hence note 60.
    const int moll[] = {0, 2, 3, 5, 7, 8, 10};
    e->setzeTonart(57, moll, 7);
    setze(*e, "va_step", 3);
    block(*e);
    EXPECT_NEAR(e->stimmeHz(0), hz(60), 0.01);
    // An octave setting and the clamp at 8 Hz.
    setze(*e, "va_step", 1);
    // Two octaves down from note 57 is note 33, 55 Hz.
    setze(*e, "va_oct", -2);
    block(*e);
    EXPECT_NEAR(e->stimmeHz(0), hz(57 - 24), 0.01);
}

// The pull works on the distance in cents: 0 must return the ratio bit for bit, and 0.8 must leave
// a fifth of the way to the nearest scale pitch.
TEST(HallornEngine, ZugBewegtAchtzigProzentUndNieDenGrundton)
{
    const double dur[7] = {0, 200, 400, 500, 700, 900, 1100};
    for (int t = 0; t < qivtarn::hallorn::kTypen; ++t)
        for (int p = 0; p < 16; ++p) {
            const double rho = qivtarn::hallorn::kRatios[t][p];
            EXPECT_EQ(qivtarn::hallorn::zieheRatio(rho, 0, dur, 7, 1200), rho);
            const double gezogen = qivtarn::hallorn::zieheRatio(rho, 0.8, dur, 7, 1200);
            if (rho <= 1.0001) {
                EXPECT_EQ(gezogen, rho);
                continue;
            }
            // Nearest scale pitch in cents, by brute force.
            const double c = 1200 * std::log2(rho);
            double best = 1e9;
            // Ratio 16.7959 lies near 4884 cents, its nearest pitch is 4800, so the pull ends near
            // 4817. At equal distance the strict comparison keeps the pitch found first.
            for (int k = -2; k < 12; ++k)
                for (double s : {0.0, 200.0, 400.0, 500.0, 700.0, 900.0, 1100.0})
                    if (std::fabs(s + 1200 * k - c) < std::fabs(best - c)) best = s + 1200 * k;
            EXPECT_NEAR(1200 * std::log2(gezogen), c + 0.8 * (best - c), 1e-9) << t << " " << p;
        }
    // The loop above takes its input from kRatios itself and would follow a changed table, so
    // three entries are pinned here.
    EXPECT_EQ(qivtarn::hallorn::kRatios[3][0], 1.0);
    EXPECT_NEAR(qivtarn::hallorn::kRatios[3][1], 2.0011991607, 1e-9);
    EXPECT_NEAR(qivtarn::hallorn::kRatios[3][15], 16.7958792380, 1e-9);
}

TEST(HallornEngine, Kammerton)
{
    auto e = qivtarn::macheHallornEffekt();
    block(*e);
    // A reference of 100 leaves the tuning at 440. With 432, voice A, 21 semitones below note 69,
    // drops to 128.43 Hz.
    e->setzeKammerton(100);
    block(*e);
    EXPECT_NEAR(e->stimmeHz(0), 130.81, 0.01);
    e->setzeKammerton(432);
    block(*e);
    EXPECT_NEAR(e->stimmeHz(0), 432.0 * std::exp2(-21.0 / 12), 0.01);
}

namespace {

// Frames until voice A's accumulator first moves, the host playing at 120 BPM
// from position 0, after a second host position that may or may not move the
// engine's own.
int framesBisZumSchlag(double zweitePosition)
{
    auto e = qivtarn::macheHallornEffekt();
    // Grid trigger at quarter notes: at 120 BPM one lasts 24000 frames at 48000 Hz.
    setze(*e, "acc_trig", 2);
    setze(*e, "acc_rate", 2);
    setze(*e, "va_acc", 1);
    setze(*e, "acc_range", 16);
    e->setzeTransport(true, 120, 0, 4);
    // The empty block makes the engine take position 0 before the second position arrives; without
    // it the second would simply replace the first.
    block(*e);
    e->setzeTransport(true, 120, zweitePosition, 4);
    float l = 0, r = 0, anz[8];
    // Blocks of one frame make the returned index exact. The limit of 30000 leaves 6000 frames
    // beyond the expected beat, and -1 means the accumulator stood still.
    for (int i = 0; i < 30000; ++i) {
        e->rechne(&l, &r, 1);
        e->anzeigeDaten(anz, 8);
        if (anz[0] != 0) return i;
    }
    return -1;
}

} // namespace

TEST(HallornEngine, TransportSpringtErstUeberZweiHundertstel)
{
    // A difference of 0.02 beats is let pass and the engine keeps its own count. At 0.021 it
    // jumps, and 0.021 * 24000 = 504 frames of the beat are already gone.
    EXPECT_EQ(framesBisZumSchlag(0.02), 24000);
    EXPECT_EQ(framesBisZumSchlag(0.021), 24000 - 504);
}

TEST(HallornEngine, VerstaerkungUndMischung)
{
    auto e = qivtarn::macheHallornEffekt();
    // The factor 0.0630957 is -24 dB, so -30 is held at the lower end of the range. Mix 0 leaves
    // the scaled input alone, which allows a check of each sample.
    setze(*e, "gain", -30);
    setze(*e, "mix", 0);
    std::vector<float> x(1024);
    for (size_t i = 0; i < x.size(); ++i) x[i] = float(0.5 * std::sin(0.01 * double(i)));
    const auto o = rendere(*e, x);
    for (size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(o[i], x[i] * 0.0630957f, 1e-6f) << i;
    // A preset leaves mix and gain.
    e->ladePreset(5);
    const auto o2 = rendere(*e, x);
    for (size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(o2[i], x[i] * 0.0630957f, 1e-6f) << i;
    // A NaN is dropped, not clamped into the voices.
    const double vorher = e->stimmeHz(0);
    setze(*e, "va_step", std::nanf(""));
    // The empty block is needed: a step that had been taken over would show in stimmeHz only after
    // it.
    block(*e);
    EXPECT_EQ(e->stimmeHz(0), vorher);
}

TEST(HallornEngine, RaenderDerSchnittstelle)
{
    auto e = qivtarn::macheHallornEffekt();
    // Parameters run from 0 to 42. Index 1 is valid but has no list of names, so it gives null as
    // well.
    EXPECT_EQ(e->enumNamen(43), nullptr);
    EXPECT_EQ(e->enumNamen(-1), nullptr);
    EXPECT_EQ(e->enumNamen(1), nullptr);
    ASSERT_NE(e->enumNamen(36), nullptr);
    EXPECT_STREQ(e->enumNamen(36)[4], "1 Bar");
    EXPECT_STREQ(e->enumNamen(0)[11], "Frame");
    EXPECT_EQ(e->paramIndex("vd_acc"), 32);
    EXPECT_EQ(e->paramIndex("Mix"), -1);
    float anz[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    // A count of zero or less writes nothing, so the 9 stays; a larger count is cut to the 8
    // values there are.
    EXPECT_EQ(e->anzeigeDaten(anz, 0), 0);
    EXPECT_EQ(e->anzeigeDaten(anz, -3), 0);
    EXPECT_EQ(anz[0], 9.0f);
    EXPECT_EQ(e->anzeigeDaten(anz, 3), 3);
    EXPECT_EQ(e->anzeigeDaten(anz, 20), 8);
    // Out-of-range preset: nothing changes.
    std::vector<float> x(2048, 0.0f);
    // One click sets the voices ringing, so a changed parameter or preset would show when the two
    // outputs are compared bit for bit.
    x[10] = 0.8f;
    auto a = qivtarn::macheHallornEffekt(), b = qivtarn::macheHallornEffekt();
    a->ladePreset(72);
    a->ladePreset(-1);
    a->setzeParam(43, 5);
    a->setzeParam(-1, 5);
    EXPECT_EQ(rendere(*a, x), rendere(*b, x));
}

TEST(HallornEngine, RechneOhneAllokationUndMitGleitkommamodus)
{
    auto e = qivtarn::macheHallornEffekt();
    std::vector<float> l(512, 0.1f), r(512, 0.1f);
    // The first block runs before counting starts.
    e->rechne(l.data(), r.data(), 512);
    const uint64_t vorher = qivtarn::gen::FtzSchutz::zustand();
    const float dur[7] = {0, 200, 400, 500, 700, 900, 1100};
    std::size_t n = 0;
    {
        qiv::allokzaehler::Zaehlung z;
        // Each change is followed by a rendered block, so work put off until the next rechne is
        // counted too.
        for (int b = 0; b < 40; ++b) {
            if (b == 5) e->setzeTonart(50, dur, 7, 1200);
            if (b == 10) e->setzeTransport(true, 100, 3.5, 4);
            if (b == 15) e->ruecksetzeZaehler();
            if (b == 20) e->ladePreset(19);
            if (b == 25) e->leeren();
            e->rechne(l.data(), r.data(), 512);
        }
        n = z.anzahl();
    }
    EXPECT_EQ(qivtarn::gen::FtzSchutz::zustand(), vorher);
    // A count of zero tells something only where the counter works in this build.
    if (qiv::allokzaehler::wirkt()) {
        EXPECT_EQ(n, 0u);
    }
}

// The key published from another thread while the audio thread renders: every
// block sees one whole scale, never a mix of two.
TEST(HallornEngine, SkalaVonAnderemFadenKommtGanzAn)
{
    auto e = qivtarn::macheHallornEffekt();
    // Step 2 tells the two scales apart: 200 cents over note 48 is 146.83 Hz, 300 cents is 155.56
    // Hz.
    setze(*e, "va_step", 2);
    const float a[7] = {0, 200, 400, 500, 700, 900, 1100}; // step 2: 200 cents
    const float b[5] = {0, 300, 500, 700, 1000};           // step 2: 300 cents
    std::atomic<bool> ende{false};
    std::thread schreiber([&] {
        for (int i = 0; !ende.load(); ++i) {
            if (i % 2) e->setzeTonart(48, a, 7, 1200);
            else e->setzeTonart(48, b, 5, 1200);
            std::this_thread::yield();
        }
    });
    const double erlaubt[2] = {hz(50), hz(51)};
    std::vector<float> l(64, 0.0f), r(64, 0.0f);
    int gesehen = 0;
    for (int blockNr = 0; blockNr < 3000; ++blockNr) {
        e->rechne(l.data(), r.data(), 64);
        const double f = e->stimmeHz(0);
        // Before the first whole copy (a slow build may see the writer busy) no voice is tuned yet.
        if (f == 0.0 && gesehen == 0) continue;
        ++gesehen;
        ASSERT_TRUE(std::fabs(f - erlaubt[0]) < 0.01 || std::fabs(f - erlaubt[1]) < 0.01) << f;
    }
    // The writer loops until this flag is set, so it must come before join.
    ende.store(true);
    schreiber.join();
    EXPECT_GT(gesehen, 0);
}
