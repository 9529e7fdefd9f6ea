// Shared building blocks of the generated-kernel engines.
#include "GenKern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <thread>
#include <vector>

namespace gen = qivtarn::gen;

namespace {

// The identifier travels in the pitch field, so a test can read the delivery order back from
// hoehe.
qivtarn::Note ereignis(int kennung)
{
    qivtarn::Note n;
    n.art = qivtarn::Note::An;
    n.hoehe = uint8_t(kennung);
    return n;
}

TEST(GenKern, SchlangeOrdnetNachVersatzUndHaeltAnkunftsfolge)
{
    gen::Schlange<8> q;
    const int versatz[] = {5, 0, 5, 2, 0};
    // Event i gets offset versatz[i], so events 1 and 4 share sample 0, event 3 sits at sample 2,
    // and events 0 and 2 share sample 5.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(q.einreihen(ereignis(i), versatz[i]));
    std::vector<std::pair<int, int>> geliefert;
    // Samples 0 to 3 are polled, so the two events at offset 5 stay queued. Events 1 and 4 have to
    // arrive in the order they were queued.
    for (int s = 0; s < 4; ++s) q.faellige(s, [&](const qivtarn::Note& n) { geliefert.push_back({s, n.hoehe}); });
    EXPECT_EQ(geliefert, (std::vector<std::pair<int, int>>{{0, 1}, {0, 4}, {2, 3}}));
    geliefert.clear();
    // The remainder comes out in arrival order as well, and taking it empties the queue.
    q.rest([&](const qivtarn::Note& n) { geliefert.push_back({-1, n.hoehe}); });
    EXPECT_EQ(geliefert, (std::vector<std::pair<int, int>>{{-1, 0}, {-1, 2}}));
    EXPECT_EQ(q.groesse(), 0);
}

TEST(GenKern, ErsterTickNurEinmalUndGlaettung)
{
    // The caller owns this marker and starts it at 0. The first call reports true and changes it,
    // so the second reports false.
    double merker = 0;
    EXPECT_TRUE(gen::ersterTick(merker));
    EXPECT_FALSE(gen::ersterTick(merker));
    // 240 samples are 5 ms at 48 kHz, the time constant behind this coefficient.
    EXPECT_DOUBLE_EQ(gen::kGlatt5ms, 1.0 - std::exp(-1.0 / 240.0));
    // 240 samples cover 1 - 1/e of a step
    double s = 0;
    for (int i = 0; i < 240; ++i) gen::glaette(s, 1.0, gen::kGlatt5ms);
    EXPECT_NEAR(s, 1.0 - std::exp(-1.0), 1e-3);
}

TEST(GenKern, VolleSchlangeVerwirft)
{
    gen::Schlange<512> q;
    // All 512 events share offset 0, so it is the capacity that refuses the next one and not its
    // position.
    for (int i = 0; i < 512; ++i) ASSERT_TRUE(q.einreihen(ereignis(i & 127), 0));
    EXPECT_FALSE(q.einreihen(ereignis(1), 0));
    EXPECT_EQ(q.groesse(), 512);
    int n = 0;
    // The refused event must not have displaced an accepted one, so exactly 512 come out.
    q.rest([&](const qivtarn::Note&) { ++n; });
    EXPECT_EQ(n, 512);
}

TEST(GenKern, BlockschleifeMitNullFramesLiefertAlles)
{
    gen::Schlange<4> q;
    q.einreihen(ereignis(1), 0);
    // Offset 7 lies beyond a block of zero frames, yet the event is still handed over before the
    // call returns and is not carried into the next block.
    q.einreihen(ereignis(2), 7);
    int n = 0, ticks = 0;
    double aus[2] = {0.25, -0.5};
    float L[1], R[1];
    // With 0 frames the tick callback must not run. It would return the address of aus, whose two
    // values are the output of one sample.
    gen::rechneBlock(
        q, L, R, 0, [&](const qivtarn::Note&) { ++n; }, [](int) {},
        [&](int) {
            ++ticks;
            return aus;
        });
    EXPECT_EQ(n, 2);
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(q.groesse(), 0);
}

// Events come before the voices of their sample, the stage after the voices
// runs at each span's end over what was rendered, leftovers come last.
TEST(GenKern, SpannenschleifeOrdnetEreignisseStimmenUndMischung)
{
    // 100 frames split into spans of 64 and 36. With 0 frames there is no span at all and the five
    // events come out as leftovers.
    for (int n : {100, 0}) {
        gen::Schlange<8> q;
        for (int v : {0, 63, 64, 99, 150}) q.einreihen(ereignis(v & 127), v);
        std::vector<std::vector<int>> ablauf; // {0, event}, {1, sample, slot}, {2, start, count}
        int proSample = 0;
        gen::rechneBlockInSpannen<64>(
            q, n, [&](const qivtarn::Note& e) { ablauf.push_back({0, e.hoehe}); }, [&](int) { ++proSample; },
            [&](int i) { ablauf.push_back({1, i}); }, [&](int a, int m) { ablauf.push_back({2, a, m}); });
        std::vector<std::vector<int>> erwartet;
        for (int s = 0; s < n; ++s) {
            // 150 is absent here because no sample of a 100-frame block reaches it. The leftover
            // loop below expects it instead, as 150 & 127 = 22.
            for (int v : {0, 63, 64, 99})
                if (v == s) erwartet.push_back({0, v});
            // The slot restarts with the span, so sample 64 is slot 0 again.
            erwartet.push_back({1, s % 64});
            // For n = 100 this expects {2, 0, 64} after sample 63 and {2, 64, 36} after sample 99.
            if (s == 63 || s == n - 1) erwartet.push_back({2, s / 64 * 64, s % 64 + 1});
        }
        for (int v : {0, 63, 64, 99, 150})
            if (v >= n) erwartet.push_back({0, v & 127});
        EXPECT_EQ(ablauf, erwartet) << n;
        EXPECT_EQ(proSample, n);
        EXPECT_EQ(q.groesse(), 0);
    }
}

TEST(GenKern, FlushToZeroNurInnerhalbUndAuchBeiAusnahme)
{
    const uint64_t vorher = gen::FtzSchutz::zustand();
    // 1e-310 is below the smallest normal double, about 2.2e-308. The volatile keeps the
    // multiplications at run time, where the processor's mode decides the result.
    volatile double winzig = 1e-310;
    try {
        gen::FtzSchutz schutz;
#if defined(__x86_64__)
        EXPECT_EQ(gen::FtzSchutz::zustand() & 0x8040u, 0x8040u);
        volatile double r = winzig * 0.5;
        EXPECT_EQ(r, 0.0) << "subnormal results flush to zero";
#endif
        // Leaving by exception means that only the guard's destructor can restore the state.
        throw std::runtime_error("x");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(gen::FtzSchutz::zustand(), vorher);
    // The same product as inside the guard now has to survive as a subnormal, which shows the mode
    // itself is back and not just the reported state.
    volatile double r = winzig * 0.5;
    EXPECT_NE(r, 0.0);
}

// Two values against three rows: 7 lies above the second row's range of -2 to 2, and the third row
// gets no value from a preset.
const float kWerteA[2] = {0.5f, 7.0f};
const float kWerteB[2] = {NAN, -9.0f};
const gen::PresetZeile kPresets[2] = {{"A", "K", "a", kWerteA, 2}, {"B", "K", nullptr, kWerteB, 2}};
const gen::ParamZeile kRows[3] = {{{"x", "X", 0, 1, 0.25f, 1, ""}, gen::Stetig, nullptr},
                                  {{"y", "Y", -2, 2, 0, 1, ""}, gen::Ganzzahl, nullptr},
                                  {{"z", "Z", 0, 1, 1, 1, ""}, gen::Stetig, nullptr}};

TEST(GenKern, PresetsGeklemmtUndNichtEndlichesUebersprungen)
{
    // Storage starts with the rows' default values, so an untouched entry can be told from a
    // written one.
    float speicher[3] = {0.25f, 0, 1};
    gen::wendePresetAn(kRows, 3, kPresets, 2, 0, 2, speicher);
    EXPECT_EQ(speicher[0], 0.5f);
    EXPECT_EQ(speicher[1], 2.0f);
    // Preset B is applied on top of A. Its NaN leaves the 0.5 from A standing, and -9 is clamped
    // to -2.
    gen::wendePresetAn(kRows, 3, kPresets, 2, 1, 2, speicher);
    EXPECT_EQ(speicher[0], 0.5f) << "NaN in a row is skipped";
    EXPECT_EQ(speicher[1], -2.0f);
    EXPECT_EQ(speicher[2], 1.0f) << "behind the prefix";
    // Index 2 is one past the last preset, and the call has to cope with it.
    gen::wendePresetAn(kRows, 3, kPresets, 2, 2, 2, speicher);
    // Two refusals, an index past the last row and a value that is not finite. The finite 5 below
    // is accepted and clamped to 1.
    EXPECT_FALSE(gen::setzeInSpeicher(kRows, 3, speicher, 3, 0.0f));
    EXPECT_FALSE(gen::setzeInSpeicher(kRows, 3, speicher, 0, INFINITY));
    EXPECT_TRUE(gen::setzeInSpeicher(kRows, 3, speicher, 0, 5.0f));
    EXPECT_EQ(speicher[0], 1.0f);
    EXPECT_EQ(gen::suchParam(kRows, 3, "z"), 2);
}

const qivtarn::PresetInfo kSaetze[2] = {{"A", "K", "a", kWerteA, 2}, {"B", "K", nullptr, kWerteB, 2}};

TEST(GenKern, PresetSatzBleibtAufJedemThreadGueltig)
{
    const qivtarn::PresetInfo* a = gen::presetSatz(kSaetze, 2, 0);
    ASSERT_NE(a, nullptr);
    const qivtarn::PresetInfo* b = nullptr;
    // The lookup of the second record runs while the first pointer is still in use here. After the
    // join b may be read, and its record has to outlive the thread that fetched it.
    std::thread t([&] { b = gen::presetSatz(kSaetze, 2, 1); });
    t.join();
    EXPECT_STREQ(a->name, "A") << "another thread's lookup leaves this record alone";
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->name, "B");
    EXPECT_EQ(gen::presetSatz(kSaetze, 2, 2), nullptr);
    EXPECT_EQ(gen::presetSatz(kSaetze, 2, -1), nullptr);
    EXPECT_STREQ(gen::presetNameAus(kPresets, 2, -1), "");
}

// The watch sleeps only after a whole quiet span; one loud value (or a NaN)
// starts the span again.
TEST(GenKern, StilleWaechterBrauchtDieGanzeSpanne)
{
    // Four quiet steps in a row are needed, so the first three report false.
    gen::StilleWaechter w(4);
    for (int i = 0; i < 3; ++i) {
        w.melde(0.9 * gen::kSchlafSchwelle);
        EXPECT_FALSE(w.schritt()) << i;
    }
    // A value exactly at the threshold counts as loud. Were it quiet, this would be the fourth
    // quiet step and the watch would already sleep.
    w.melde(gen::kSchlafSchwelle);
    EXPECT_FALSE(w.schritt());
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(w.schritt());
    EXPECT_TRUE(w.schritt());
    // One step may collect several values. The NaN has to keep it awake although the values before
    // and after it are quiet.
    w.melde(-1e-9);
    w.melde(std::nan(""));
    w.melde(0.0);
    EXPECT_FALSE(w.schritt());
    // A reset discards any progress, so the full four steps are due again.
    w.zurueck();
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(w.schritt());
    EXPECT_TRUE(w.schritt());
}

// A smoother said to rest does not move; towards zero it comes to rest too.
TEST(GenKern, GlaettungRuhtNurWennSieStehtBleibt)
{
    for (double ziel : {0.0, 1.0, -3.5, 1e-5, 20000.0}) {
        gen::FtzSchutz ftz; // as in the kernels: towards zero it ends in an exact 0
        // The start differs from each target, for example 0.55 for a target of 1, so there is a
        // distance to cover before rest may be reported.
        double s = ziel == 0.0 ? 0.7 : ziel * 0.25 + 0.3;
        int schritte = 0;
        while (!gen::glaettungRuht(s, ziel, gen::kGlatt5ms) && schritte < 1000000) {
            gen::glaette(s, ziel, gen::kGlatt5ms);
            ++schritte;
        }
        ASSERT_LT(schritte, 1000000) << ziel;
        // Rest is an exact claim: one more smoothing step must give back the identical double, so
        // a caller can skip the step without changing the sound.
        EXPECT_EQ(s + (ziel - s) * gen::kGlatt5ms, s) << ziel;
    }
    // The distance is tiny, but a step would still move the value from 0 to 5e-301. A fixed
    // tolerance would wrongly call this rest.
    EXPECT_FALSE(gen::glaettungRuht(0.0, 1e-300, 0.5));
}

struct RuhenderKern {
    bool kann = true;
    int geruht = 0;
    bool kannRuhen() const { return kann; }
    void ruhe(int n) { geruht += n; }
};

TEST(GenKern, RuheBlockNurOhneEreignisUndWennDerKernDarf)
{
    gen::Schlange<8> q;
    RuhenderKern k;
    float L[16], R[16];
    // Ones make a buffer that was left alone distinguishable from one that was cleared.
    std::fill(L, L + 16, 1.0f);
    std::fill(R, R + 16, 1.0f);
    // The event is due inside the 16 frames, so the block has to be rendered even though the
    // kernel itself would allow rest.
    q.einreihen(ereignis(1), 3);
    EXPECT_FALSE(gen::ruheBlock(q, k, L, R, 16));
    q.leeren();
    k.kann = false;
    EXPECT_FALSE(gen::ruheBlock(q, k, L, R, 16));
    // A refusal has no side effects: no frames are counted and the output still holds its ones.
    EXPECT_EQ(k.geruht, 0);
    EXPECT_EQ(L[0], 1.0f);
    k.kann = true;
    EXPECT_TRUE(gen::ruheBlock(q, k, L, R, 16));
    EXPECT_EQ(k.geruht, 16);
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(L[i] == 0.0f && R[i] == 0.0f) << i;
}

} // namespace
