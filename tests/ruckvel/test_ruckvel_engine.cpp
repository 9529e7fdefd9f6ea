// The Ruckvel engine through its factory: tables, key following of the shift,
// parameter and preset edges, reset, prepare and the floating-point mode.
#include "Allokzaehler.h"
#include "GenKern.h"
#include "Hilfe.h"
#include "RuckvelEffekt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace rvtest;

namespace {

// Feeds the same signal to both channels in pieces of at most `block` frames and returns only the
// left one. 24000 frames at 512 give 46 full blocks and a last one of 448. The engine keeps its
// state between calls, so a second call on the same engine carries on with the tail of the first.
std::vector<float> rendere(qivtarn::RuckvelEffekt& e, const std::vector<float>& ein, int block = 512)
{
    std::vector<float> l = ein, r = ein;
    for (size_t i = 0; i < l.size(); i += size_t(block)) {
        const int n = int(std::min<size_t>(size_t(block), l.size() - i));
        e.rechne(l.data() + i, r.data() + i, n);
    }
    return l;
}

std::vector<float> rauschen(int n, double pegel, uint32_t saat = 1)
{
    Rauschen r(saat);
    std::vector<float> x(static_cast<size_t>(n));
    for (float& v : x) v = float(pegel * r());
    return x;
}

// The shift is read back only after a block has run. The block here has no frames, so it renders
// nothing, and `rechne` must accept null pointers when the count is 0.
double wirksam(qivtarn::RuckvelEffekt& e, float shift)
{
    e.setzeParam(7, shift);
    e.rechne(nullptr, nullptr, 0);
    return e.shiftWirksam();
}

} // namespace

TEST(RuckvelEngine, TabellenKoepfe)
{
    auto e = qivtarn::macheRuckvel();
    EXPECT_STREQ(e->name(), "Qiv Ruckvel");
    ASSERT_EQ(e->anzahlParam(), 31);
    EXPECT_EQ(e->anzahlPresets(), 75);
    EXPECT_EQ(e->paramIndex("highcut"), 30);
    // The lookup tells upper from lower case: "Shift" is unknown while "shift" is row 7. Unknown
    // and null ids both give -1.
    EXPECT_EQ(e->paramIndex("Shift"), -1);
    EXPECT_EQ(e->paramIndex("shift"), 7);
    EXPECT_EQ(e->paramIndex(nullptr), -1);
    struct Zeile {
        const char* id;
        int art;
        std::vector<std::string> wahl;
    };
    const Zeile wahl[] = {
        {"mode", 2, {"Off", "Sat", "Ring", "Rect", "Shift"}}, {"mode2", 2, {"Off", "Sat", "Ring", "Rect", "Shift"}},
        {"matrix", 2, {"Hadamard", "Householder"}},        {"freeze", 3, {"Off", "On"}},
        {"limit", 3, {"Off", "On"}},                        {"lines", 2, {"4", "8", "16"}},
        {"lfo_target", 2, {"Size", "Tone", "Shift"}},      {"follow", 3, {"Off", "On"}},
        {"shim_st", 2, {"+12", "+7", "-12", "+19"}},       {"wet", 1, {}},
    };
    for (const Zeile& z : wahl) {
        const int i = e->paramIndex(z.id);
        // Must stop the test here, since a missing id gives -1, which would then be used as an
        // index below.
        ASSERT_GE(i, 0) << z.id;
        EXPECT_EQ(e->paramArt(i), z.art) << z.id;
        // The list of names ends with a null pointer. A row without names, such as "wet", may give
        // null itself, hence the two checks in the loop.
        const char* const* w = e->paramEnum(i);
        std::vector<std::string> ist;
        for (; w != nullptr && *w != nullptr; ++w) ist.push_back(*w);
        EXPECT_EQ(ist, z.wahl) << z.id;
    }
    const auto* duck = e->param(27);
    EXPECT_STREQ(duck->id, "duck_rel");
    EXPECT_FLOAT_EQ(duck->min, 20);
    EXPECT_FLOAT_EQ(duck->max, 2000);
    EXPECT_FLOAT_EQ(duck->start, 300);
    EXPECT_FLOAT_EQ(duck->exp, 3);
    EXPECT_STREQ(duck->einheit, "ms");
}

TEST(RuckvelEngine, ShiftFolgtDerSkala)
{
    const float dur[] = {0, 200, 400, 500, 700, 900, 1100};
    const float penta[] = {0, 200, 400, 700, 900};
    // A single value with period 0 serves as the period itself, so the steps lie at multiples of
    // 700 cents: 12 semitones (1200) are nearer to 1400 than to 700 and give 14, while 3 (300)
    // fall back to 0.
    const float quinte[] = {700};
    const float mitPeriode[] = {0, 200, 400, 500, 700, 900, 1100, 1200};
    const float fallend[] = {0, 300, 200, 700, 500, 1000};
    struct Fall {
        const float* cents;
        int n;
        float periode;
        bool an;
        float shift;
        double erwartet;
    };
    // The shift snaps to the nearest scale step, repeated each period in both directions: -0.6 is
    // 60 cents from 0 but 40 from -100 (1100 less 1200), so it gives -1. A tie goes to the lower
    // step: 6 lies midway between 5 and 7 and gives 5. With following off, or with no scale
    // values, the shift stays as set.
    const Fall faelle[] = {
        {dur, 7, 1200, true, 6, 5},       {dur, 7, 1200, true, 11.4f, 11}, {dur, 7, 1200, true, -0.6f, -1},
        {dur, 7, 1200, true, 1, 0},       {dur, 7, 1200, true, 12, 12},    {dur, 7, 1200, true, -7, -7},
        {dur, 7, 1200, true, -12, -12},   {penta, 5, 1200, true, 6, 7},    {penta, 5, 1200, true, 8, 7},
        {penta, 5, 1200, true, 11, 12},   {quinte, 1, 0, true, 12, 14},    {quinte, 1, 0, true, 3, 0},
        // the trailing 1200 is the period: 11.4 snaps to 11, not to 12
        {mitPeriode, 8, 0, true, 11.4f, 11}, {mitPeriode, 8, 0, true, 6, 5},
        // only rising values are kept: 0, 300, 700, 1000
        {fallend, 6, 1200, true, 2.2f, 3}, {fallend, 6, 1200, true, 5.2f, 7}, {fallend, 6, 1200, true, 9.4f, 10},
        {dur, 7, 1200, false, 6, 6},      {nullptr, 0, 1200, true, 6, 6},  {dur, 0, 1200, true, 6.5f, 6.5},
    };
    for (const Fall& f : faelle) {
        auto e = qivtarn::macheRuckvel();
        e->setzeFolge(f.an, f.cents, f.n, f.periode);
        EXPECT_NEAR(wirksam(*e, f.shift), f.erwartet, 1e-9) << "n " << f.n << " shift " << f.shift;
    }
    // Following switched off again gives the raw shift from the next block on.
    auto e = qivtarn::macheRuckvel();
    e->setzeFolge(true, dur, 7, 1200);
    EXPECT_DOUBLE_EQ(wirksam(*e, 6), 5);
    e->setzeFolge(false, dur, 7, 1200);
    EXPECT_DOUBLE_EQ(wirksam(*e, 6), 6);
    // A scale without a usable period stops following.
    const float null[] = {0};
    e->setzeFolge(true, dur, 7, 1200);
    // This call has to replace the major scale set just before. Were it merely ignored, 6 would
    // still snap to 5.
    e->setzeFolge(true, null, 1, 0);
    EXPECT_DOUBLE_EQ(wirksam(*e, 6), 6);
}

TEST(RuckvelEngine, SetzeParamUndLadePresetAusserhalbAendernNichts)
{
    const auto ein = rauschen(24000, 0.5);
    auto basis = qivtarn::macheRuckvel();
    const auto erwartet = rendere(*basis, ein);
    struct Fall {
        const char* was;
        void (*tu)(qivtarn::RuckvelEffekt&);
    };
    // The indices sit one step outside each end of the tables. NaN and infinity go to valid rows
    // instead, so that it is the value that must be refused there. Each case gets a fresh engine
    // and must match the untouched one bit for bit.
    const Fall faelle[] = {
        {"index 31", [](qivtarn::RuckvelEffekt& e) { e.setzeParam(31, 100); }},
        {"index -1", [](qivtarn::RuckvelEffekt& e) { e.setzeParam(-1, 100); }},
        {"NaN", [](qivtarn::RuckvelEffekt& e) { e.setzeParam(9, std::nanf("")); }},
        {"infinity", [](qivtarn::RuckvelEffekt& e) { e.setzeParam(11, INFINITY); }},
        {"preset 75", [](qivtarn::RuckvelEffekt& e) { e.ladePreset(75); }},
        {"preset -1", [](qivtarn::RuckvelEffekt& e) { e.ladePreset(-1); }},
    };
    for (const Fall& f : faelle) {
        auto e = qivtarn::macheRuckvel();
        f.tu(*e);
        EXPECT_EQ(rendere(*e, ein), erwartet) << f.was;
    }
}

// Row 18 is set before the preset in `a` and after it in `b`; equal output means the preset did
// not overwrite it. `c` never sets it and must differ, or the equality would prove nothing. The
// noise is scaled by 3 so that there is something to limit.
TEST(RuckvelEngine, PresetLaesstBegrenzerStehen)
{
    auto ein = rauschen(24000, 3.0);
    auto a = qivtarn::macheRuckvel();
    a->setzeParam(18, 1);
    a->ladePreset(0);
    auto b = qivtarn::macheRuckvel();
    b->ladePreset(0);
    b->setzeParam(18, 1);
    auto c = qivtarn::macheRuckvel();
    c->ladePreset(0);
    const auto oa = rendere(*a, ein);
    EXPECT_EQ(oa, rendere(*b, ein));
    EXPECT_NE(oa, rendere(*c, ein));
    for (float v : oa) ASSERT_LE(std::fabs(v), 1.0f);
}

TEST(RuckvelEngine, LeerenSchneidetDenNachhallAb)
{
    auto e = qivtarn::macheRuckvel();
    e->setzeParam(11, 90);
    rendere(*e, rauschen(48000, 0.5));
    e->leeren();
    e->leeren(); // twice before a block: one reset
    const auto ein = rauschen(2048, 0.5, 9);
    std::vector<float> l = ein, r = ein;
    e->rechne(l.data(), r.data(), 1024);
    e->rechne(l.data() + 1024, r.data() + 1024, 1024);
    // Pre-delay 480 + shortest line 2044.8: until then only the dry part.
    for (int i = 0; i < 2048; ++i) ASSERT_EQ(l[size_t(i)], float((1.0 - 0.4) * double(ein[size_t(i)]))) << i;

    // The second block is not reset again: it goes on like one reset only.
    auto einmal = qivtarn::macheRuckvel();
    auto zweimal = qivtarn::macheRuckvel();
    const auto stoss = rauschen(3000, 0.5, 3);
    std::vector<float> x(6000, 0.0f);
    std::copy(stoss.begin(), stoss.end(), x.begin());
    einmal->leeren();
    zweimal->leeren();
    zweimal->leeren();
    EXPECT_EQ(rendere(*einmal, x), rendere(*zweimal, x));
}

// Row 9 at 100 leaves only the wet sound, and the input after `vorbereiten` is silent, so a single
// non-zero frame would be left over from the earlier noise.
TEST(RuckvelEngine, VorbereitenBeginntStill)
{
    auto e = qivtarn::macheRuckvel();
    e->setzeParam(9, 100);
    rendere(*e, rauschen(48000, 0.5));
    e->vorbereiten(1024);
    const auto o = rendere(*e, std::vector<float>(8000, 0.0f));
    for (float v : o) ASSERT_EQ(v, 0.0f);
}

TEST(RuckvelEngine, RechneStelltDenGleitkommamodusWiederHer)
{
    auto e = qivtarn::macheRuckvel();
    // The floating-point mode belongs to the thread, so a change left behind by `rechne` would
    // alter the arithmetic of its caller.
    const uint64_t vorher = qivtarn::gen::FtzSchutz::zustand();
    rendere(*e, rauschen(2048, 0.5));
    EXPECT_EQ(qivtarn::gen::FtzSchutz::zustand(), vorher);
}

TEST(RuckvelEngine, RechnetOhneAllokation)
{
    if (!qiv::allokzaehler::wirkt()) GTEST_SKIP() << "allocation counting not available in this build";
    auto e = qivtarn::macheRuckvel();
    const auto ein = rauschen(512, 0.5);
    std::vector<float> l = ein, r = ein;
    // One block runs before counting starts, so allocations made by the first block are not held
    // against the engine. The buffers and the scale are also set up ahead of the counter.
    e->rechne(l.data(), r.data(), 512);
    const float dur[] = {0, 200, 400, 500, 700, 900, 1100};
    qiv::allokzaehler::Zaehlung z;
    for (int b = 0; b < 50; ++b) {
        // Fifty blocks with `b % 31` touch every row at least once. The reset, the scale and the
        // preset each come right before a block, so the work they leave to `rechne` is counted
        // too.
        e->setzeParam(b % 31, float(b));
        if (b == 10) e->leeren();
        if (b == 20) e->setzeFolge(true, dur, 7, 1200);
        if (b == 30) e->ladePreset(64);
        e->rechne(l.data(), r.data(), 512);
    }
    EXPECT_EQ(z.anzahl(), 0u) << z.bericht();
}

TEST(RuckvelEngine, NichtEndlicheEingabeVergiftetNichts)
{
    auto e = qivtarn::macheRuckvel();
    auto ref = qivtarn::macheRuckvel();
    auto ein = rauschen(4096, 0.5);
    auto mitLoch = ein;
    mitLoch[100] = std::nanf("");
    mitLoch[200] = INFINITY;
    mitLoch[300] = -INFINITY;
    // The reference gets zeros at the same three places: a non-finite sample must enter the wet
    // path as silence, leaving every other frame bit-identical.
    ein[100] = ein[200] = ein[300] = 0.0f;
    const auto a = rendere(*e, mitLoch);
    const auto b = rendere(*ref, ein);
    for (size_t i = 0; i < a.size(); ++i) {
        if (i == 100 || i == 200 || i == 300) continue; // the dry part of the bad sample itself
        ASSERT_EQ(a[i], b[i]) << i;
    }
    // A second, longer run on the same engine shows that nothing non-finite stayed behind in its
    // state to surface later.
    const auto spaeter = rendere(*e, rauschen(48000, 0.5, 4));
    for (float v : spaeter) ASSERT_TRUE(std::isfinite(v));
}
