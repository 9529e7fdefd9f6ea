// Wexen's parameter space: the tables, the storing rules, zone binding and
// the per-chunk zone writes with drift, pitch tracking and impulse.
#include "WexenParam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

using namespace qivtarn::wexen;

namespace {

// Takes a picture of all state a write could change: each row as leseParam reports it, then the
// raw model values behind the rows. Two pictures that compare equal mean that a write left no
// trace in either.
std::vector<float> alleWerte(const Core& c)
{
    std::vector<float> v;
    for (int r = 0; r < kAnzahlParam; ++r) {
        float x = -999.0f;
        // A row that refuses to be read gets its own marker, so a row that turns readable or
        // unreadable between two pictures shows up as a difference.
        v.push_back(c.leseParam(r, x) ? x : -12345.0f);
    }
    for (int i = 0; i < kAnzahlWerte; ++i) v.push_back(c.werte[i].load());
    return v;
}

TEST(WexenParam, Tabellen)
{
    EXPECT_EQ(paramIndex("csg_p7"), 5);
    EXPECT_EQ(paramIndex("csg_cmd"), 30);
    EXPECT_EQ(paramIndex("csg_run"), 0);
    EXPECT_EQ(paramIndex(""), -1);
    EXPECT_EQ(paramIndex("csg_P7"), -1);
    EXPECT_EQ(paramIndex(nullptr), -1);
    // param clamps its index to the first or last row, while paramArt and paramEnum answer 0 and
    // null outside the table.
    EXPECT_EQ(param(-3), &kParam[0]);
    EXPECT_EQ(param(99), &kParam[30]);
    // The address of a row must also be the address of its kopf, so kopf has to stay the first
    // thing in ParamZeile.
    EXPECT_EQ(static_cast<const void*>(param(4)), static_cast<const void*>(&kParam[4].kopf));
    for (int r = 0; r < kAnzahlParam; ++r) {
        const ParamZeile& z = kParam[r];
        EXPECT_EQ(paramArt(r), z.art);
        EXPECT_EQ(paramEnum(r), z.wahl);
        EXPECT_EQ(z.art == ArtWahl, z.wahl != nullptr) << r;
        // A negative modell marks a row without a model value; the others repeat the model's
        // range, and the two tables must not drift apart.
        if (z.modell >= 0) {
            EXPECT_EQ(z.kopf.min, paramDefs[z.modell].min) << r;
            EXPECT_EQ(z.kopf.max, paramDefs[z.modell].max) << r;
        }
        // Ids must be unique, or paramIndex could reach just one of two rows sharing an id.
        for (int s = 0; s < r; ++s) EXPECT_STRNE(kParam[s].kopf.id, z.kopf.id);
    }
    // Each model value stands behind exactly one row.
    int behind[kAnzahlWerte] = {};
    for (const ParamZeile& z : kParam)
        if (z.modell >= 0) ++behind[z.modell];
    for (int n : behind) EXPECT_EQ(n, 1);
    EXPECT_EQ(paramArt(-1), 0);
    EXPECT_EQ(paramArt(31), 0);
    EXPECT_EQ(paramEnum(31), nullptr);
    EXPECT_STREQ(paramEnum(0)[1], "Running");
    // The name list ends with a null pointer, here after two names.
    EXPECT_EQ(paramEnum(0)[2], nullptr);
    EXPECT_STREQ(paramEnum(29)[1], "Keyed");
    EXPECT_STREQ(paramEnum(27)[0], "Live");
    EXPECT_STREQ(paramEnum(21)[1], "Sum");
    EXPECT_EQ(paramEnum(19), kAnAus);
    EXPECT_EQ(paramEnum(28), kAnAus);
}

TEST(WexenParam, StartwerteUndZonen)
{
    auto c = std::make_unique<Core>();
    float v = -1;
    ASSERT_TRUE(c->leseParam(0, v));
    EXPECT_EQ(v, 0.0f);
    ASSERT_TRUE(c->leseParam(1, v));
    EXPECT_EQ(v, -6.0f);
    ASSERT_TRUE(c->leseParam(28, v));
    EXPECT_EQ(v, 1.0f);
    ASSERT_TRUE(c->leseParam(29, v));
    EXPECT_EQ(v, 0.0f);
    for (int r = 0; r < kAnzahlParam; ++r)
        if (kParam[r].modell >= 0) {
            EXPECT_EQ(c->werte[kParam[r].modell].load(), kParam[r].kopf.start) << r;
        }
    auto& d = *c->dsp;
    // The order of this list is the meaning of the index into zone: entry i must point at the
    // model field that value i is written to. Swapping two entries in the engine would send values
    // to the wrong field without any other sign.
    float* const soll[kZonenWerte] = {&d.fDamping,    &d.fForcing,     &d.fFrequency,   &d.fBandpassQ,
                                      &d.fBandpassF,  &d.fBandpassG,   &d.fSmooth,      &d.fInteraction,
                                      &d.fFilter[0],  &d.fFilter[1],   &d.fFilter[2],   &d.fFilter[3],
                                      &d.fFilter[4],  &d.fFilter[5],   &d.fFilter[6],   &d.fFilter[7],
                                      &d.fExtInEnable, &d.fExtGain,    &d.fExtMode,     &d.fSpaceEnable,
                                      &d.fSpaceAmount};
    for (int i = 0; i < kZonenWerte; ++i) EXPECT_EQ(c->zone[i], soll[i]) << i;
    EXPECT_EQ(c->impulsZone, &d.fMidiImpulse);
    EXPECT_EQ(d.getSampleRate(), 48000);
}

TEST(WexenParam, Speicherregeln)
{
    // One write and the value read back. Whole-number rows round halves up and then clamp: 2.5
    // becomes 3, 2.4999 becomes 2, and 25 stops at 20. Switch rows turn on strictly above 0.5, so
    // 0.5 itself reads 0. Continuous rows are only clamped.
    struct Fall {
        int row;
        float x;
        float gelesen;
    };
    const Fall faelle[] = {
        {12, 2.5f, 3},     {12, 2.4999f, 2}, {12, 25, 20},      {12, 0, 1},       {12, -2.5f, 1},
        {10, 19.5f, 20},   {1, -80, -70},    {1, 10, 6},        {1, -12.5f, -12.5f}, {0, 0.7f, 1},
        {0, 0.5f, 0},      {28, 0.2f, 0},    {29, 0.51f, 1},    {2, 1.5f, 1},     {3, 0.0f, 0.02f},
        {6, 100, 60},      {20, -90, -70},   {20, 18.5f, 18},   {25, 0, 0.01f},   {9, 0.05f, 0.12f},
        {27, 0.7f, 0.7f},  {4, 1234.5f, 400}, {7, -1.01f, -1},
    };
    for (const Fall& f : faelle) {
        auto c = std::make_unique<Core>();
        c->setzeParam(f.row, f.x);
        float v = -999;
        ASSERT_TRUE(c->leseParam(f.row, v)) << f.row;
        EXPECT_EQ(v, f.gelesen) << "row " << f.row << " <- " << f.x;
    }
    auto c = std::make_unique<Core>();
    // Row 27 reads back the raw 0.7, yet friert follows the switch threshold: 0.7 sets it and
    // exactly 0.5 clears it.
    c->setzeParam(27, 0.7f);
    EXPECT_EQ(c->friert.load(), 1);
    c->setzeParam(27, 0.5f);
    EXPECT_EQ(c->friert.load(), 0);
}

TEST(WexenParam, IgnorierteSchreibzugriffe)
{
    auto c = std::make_unique<Core>();
    const std::vector<float> vorher = alleWerte(*c);
    c->setzeParam(18, 7.0f);
    c->setzeParam(30, 129.0f);
    c->setzeParam(-1, 0.5f);
    c->setzeParam(31, 0.5f);
    // Infinities must be dropped, not clamped to a range end, and NaN must not get in at all; a
    // stored NaN would also fail the comparison below, since it never equals itself.
    for (int r = 0; r < kAnzahlParam; ++r) {
        c->setzeParam(r, std::numeric_limits<float>::quiet_NaN());
        c->setzeParam(r, std::numeric_limits<float>::infinity());
        c->setzeParam(r, -std::numeric_limits<float>::infinity());
    }
    EXPECT_EQ(alleWerte(*c), vorher);
    float v;
    EXPECT_FALSE(c->leseParam(18, v));
    EXPECT_FALSE(c->leseParam(30, v));
    EXPECT_FALSE(c->leseParam(-1, v));
    EXPECT_FALSE(c->leseParam(31, v));
}

TEST(WexenParam, EingangsverstaerkungInDezibel)
{
    // The zone holds a linear factor, 10^(dB/20): -20 dB gives 0.1 and 18 dB gives about 7.943.
    // From -69 dB down it is a true zero.
    const std::pair<float, float> faelle[] = {{-69.5f, 0.0f}, {-69.0f, 0.0f}, {-70.0f, 0.0f}, {0.0f, 1.0f},
                                              {18.0f, 7.943f}, {-20.0f, 0.1f}};
    for (auto [db, zone] : faelle) {
        auto c = std::make_unique<Core>();
        c->setzeParam(20, db);
        c->applyParams(128);
        EXPECT_NEAR(c->dsp->fExtGain, zone, 1e-3f) << db;
        // The tolerance above is too wide to prove silence: -69 dB converted plainly would be
        // about 0.00035 and still pass, so zero is compared exactly.
        if (zone == 0.0f) {
            EXPECT_EQ(c->dsp->fExtGain, 0.0f);
        }
    }
}

TEST(WexenParam, TonhoehenFolge)
{
    struct Fall {
        bool folgen;
        bool cspu;
        float freq;
        float verhaeltnis;
        float zone;
    };
    // With tracking on, the zone gets frequency times ratio. The row's limit of 400 binds just the
    // stored value, so 314 x 16 gives 5024, while 400 x 128 = 51200 stops at 20000. With tracking
    // off the ratio has no effect. The last case turns drift on, which is still 0 in the first
    // chunk.
    const Fall faelle[] = {{true, false, 314, 2, 628},     {true, false, 314, 16, 5024},
                           {true, false, 400, 128, 20000}, {false, false, 314, 16, 314},
                           {true, false, 314, 1, 314},     {true, true, 314, 2, 628}};
    for (const Fall& f : faelle) {
        auto c = std::make_unique<Core>();
        c->setzeParam(28, f.folgen ? 1.0f : 0.0f);
        c->setzeParam(4, f.freq);
        c->setzeParam(24, f.cspu ? 1.0f : 0.0f);
        c->tonVerhaeltnis = f.verhaeltnis;
        c->applyParams(128);
        EXPECT_FLOAT_EQ(c->dsp->fFrequency, f.zone) << f.freq << " x " << f.verhaeltnis;
    }
}

// The generator's first draws, worked out independently of the engine.
std::vector<float> ersteZiele(float tiefe)
{
    uint64_t s = 0x853c49e6748fea9bull;
    std::vector<float> z;
    for (int k = 0; k < 8; ++k) {
        // Relies on unsigned 64-bit wraparound. One step is taken per lane, in lane order, so the
        // engine must draw in the same order to match.
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        // The upper half of the state, read as signed and divided by 2^31, lies between -1 and 1
        // before the depth scales it. The targets are compared exactly, so the order of these
        // operations matters.
        z.push_back(tiefe * float(int32_t(uint32_t(s >> 32))) / 2147483648.0f);
    }
    return z;
}

TEST(WexenParam, DriftZiehtNachSeinerPeriode)
{
    struct Fall {
        float rate;
        int chunks;
    };
    // The period is one over the rate: 0.2 gives 5 s, or 240000 frames, which is 1875 chunks of
    // 128; 5 gives 9600 frames, or 75 chunks. Rates outside 0.2 to 5 draw at the nearer end,
    // though row 25 itself stores values down to 0.01.
    for (Fall f : {Fall{0.2f, 1875}, Fall{5.0f, 75}, Fall{0.01f, 1875}, Fall{20.0f, 75}}) {
        auto c = std::make_unique<Core>();
        c->setzeParam(24, 1.0f);
        c->setzeParam(25, f.rate);
        for (int i = 0; i < f.chunks - 1; ++i) c->applyParams(128);
        for (float z : c->driftZiel) ASSERT_EQ(z, 0.0f) << f.rate;
        c->applyParams(128);
        // Row 26 is left alone here, so 0.4 is its starting depth.
        const std::vector<float> soll = ersteZiele(0.4f);
        for (int k = 0; k < 8; ++k) EXPECT_EQ(c->driftZiel[k], soll[k]) << f.rate << " " << k;
        // The drift follows its target as a one-pole filter with a time constant of 7200 frames,
        // and it takes the first step in the same call that draws the target.
        const float a = 1.0f - std::exp(-128.0f / 7200.0f);
        EXPECT_NEAR(c->drift[0], soll[0] * a, 1e-6f);
        EXPECT_EQ(c->driftZaehler, 0);
    }
    // The next draw follows one period later.
    auto c = std::make_unique<Core>();
    c->setzeParam(24, 1.0f);
    c->setzeParam(25, 5.0f);
    for (int i = 0; i < 75; ++i) c->applyParams(128);
    const float erstes = c->driftZiel[0];
    for (int i = 0; i < 74; ++i) c->applyParams(128);
    EXPECT_EQ(c->driftZiel[0], erstes);
    c->applyParams(128);
    EXPECT_NE(c->driftZiel[0], erstes);
}

TEST(WexenParam, DriftWirktAufSeineZonen)
{
    auto c = std::make_unique<Core>();
    c->setzeParam(24, 1.0f);
    c->setzeParam(25, 5.0f);
    c->setzeParam(26, 1.0f);
    // Tracking is off so that the frequency zone shows the drift alone.
    c->setzeParam(28, 0.0f);
    for (int i = 0; i < 200; ++i) c->applyParams(128);
    const auto& d = *c->dsp;
    auto halte = [](float v, float lo, float hi) { return std::max(lo, std::min(v, hi)); };
    // Each of these zones gets its stored value plus a fixed span times its own drift lane, held
    // to the limits given. With Q at 17, a drift of -0.8 would give -7 and ends at 0.1.
    EXPECT_EQ(d.fDamping, halte(0.46f + 0.3f * c->drift[0], 0, 1));
    EXPECT_EQ(d.fForcing, halte(0.95f + 0.2f * c->drift[1], 0.02f, 1));
    EXPECT_EQ(d.fFrequency, halte(314.0f + 80.0f * c->drift[2], 0, 400));
    EXPECT_EQ(d.fBandpassQ, halte(17.0f + 30.0f * c->drift[3], 0.1f, 60));
    EXPECT_EQ(d.fBandpassF, halte(0.1f + 0.25f * c->drift[4], -1, 1));
    EXPECT_EQ(d.fInteraction, halte(1.0f + 0.35f * c->drift[5], 0, 1));
    EXPECT_EQ(d.fBandpassG, 0.6f);
    EXPECT_EQ(d.fSmooth, 1.0f);
    EXPECT_NE(c->drift[2], 0.0f);

    // Freeze holds the drift and keeps it applied.
    float gehalten[8];
    std::memcpy(gehalten, c->drift, sizeof gehalten);
    c->setzeParam(27, 1.0f);
    const float damping = d.fDamping;
    // 300 chunks cover four drift periods, so an unfrozen drift would have moved.
    for (int i = 0; i < 300; ++i) c->applyParams(128);
    EXPECT_EQ(std::memcmp(gehalten, c->drift, sizeof gehalten), 0);
    EXPECT_EQ(d.fDamping, damping);

    // CSPU off: not applied, not updated, resumed unchanged.
    c->setzeParam(27, 0.0f);
    // Both switches change before the next applyParams; a chunk between them would run the drift
    // and spoil the comparison with the held values.
    c->setzeParam(24, 0.0f);
    const int zaehler = c->driftZaehler;
    for (int i = 0; i < 300; ++i) c->applyParams(128);
    EXPECT_EQ(std::memcmp(gehalten, c->drift, sizeof gehalten), 0);
    EXPECT_EQ(c->driftZaehler, zaehler);
    EXPECT_EQ(d.fDamping, 0.46f);
    EXPECT_EQ(d.fFrequency, 314.0f);

    // Depth 0: new targets are 0 and the drift decays towards 0.
    c->setzeParam(24, 1.0f);
    c->setzeParam(26, 0.0f);
    // A new draw comes within the first 75 chunks. The 675 left are 86400 frames, twelve time
    // constants, which shrink the drift to about 6e-6 of its size, far below the bound.
    for (int i = 0; i < 75 * 10; ++i) c->applyParams(128);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(c->driftZiel[k], 0.0f);
        EXPECT_LT(std::fabs(c->drift[k]), 1e-3f * std::fabs(gehalten[k]) + 1e-9f);
    }
}

TEST(WexenParam, ImpulsStehtEinenChunkLang)
{
    auto c = std::make_unique<Core>();
    c->applyParams(128);
    EXPECT_EQ(c->dsp->fMidiImpulse, 0.0f);
    // applyParams takes the pending impulse and leaves 0 behind, so one impulse cannot sound
    // twice.
    c->impulsAusstehend.store(1.5f);
    c->applyParams(128);
    EXPECT_EQ(c->dsp->fMidiImpulse, 1.5f);
    EXPECT_EQ(c->impulsAusstehend.load(), 0.0f);
    c->applyParams(128);
    EXPECT_EQ(c->dsp->fMidiImpulse, 0.0f);
    // Shorter calls hold it until 128 frames have passed.
    c->impulsAusstehend.store(0.7f);
    // The second call finds 100 frames passed and keeps the value; the third finds 200, past the
    // 128 needed, and clears it.
    c->applyParams(100);
    EXPECT_EQ(c->dsp->fMidiImpulse, 0.7f);
    c->applyParams(100);
    EXPECT_EQ(c->dsp->fMidiImpulse, 0.7f);
    c->applyParams(100);
    EXPECT_EQ(c->dsp->fMidiImpulse, 0.0f);
}

} // namespace
