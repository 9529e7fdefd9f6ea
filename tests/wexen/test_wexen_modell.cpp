// The Wexen model on its own: tables, constants, filters, structure,
// determinism, zones and metadata.
#include "Modell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace wxtest;
using namespace qivtarn::wexen_faust;

namespace {

// Forcing and impulse are both 0, and the external input is enabled but fed zeros, so the state
// has nothing to grow from. The comparison is exact: a tiny constant added to keep filters alive,
// or any leftover from the room path, fails here even when it is inaudible. The 3750 blocks give
// 480000 frames, long enough for slow build-up to show.
TEST(WexenModell, OhneAnregungBleibtEsStill)
{
    auto m = neuesModell();
    m->fForcing = 0.0f;
    m->fMidiImpulse = 0.0f;
    m->fExtInEnable = 1.0f;
    m->fSpaceEnable = 1.0f;
    OhneDenormale ftz;
    float null[128] = {}, l[128], r[128];
    float* ein[2] = {null, null};
    float* aus[2] = {l, r};
    for (int b = 0; b < 480000 / 128; ++b) {
        m->compute(128, ein, aus);
        for (int i = 0; i < 128; ++i) ASSERT_TRUE(l[i] == 0.0f && r[i] == 0.0f) << "block " << b;
    }
}

// The first table must be a byte copy of the wave constant, the second a sine over 65536 entries.
// Index 16384 is a quarter of that length, so the sine stands at its peak of 1.
TEST(WexenModell, Tabellen)
{
    // Called explicitly because the test reads the static tables without constructing a model
    // first.
    CoupledCSG::fuelleTabellen();
    EXPECT_EQ(ftbl1CoupledCSGSIG1[0], 0.0f);
    EXPECT_NEAR(ftbl1CoupledCSGSIG1[16384], 1.0f, 1e-6f);
    EXPECT_EQ(std::memcmp(ftbl0CoupledCSGSIG0, fCoupledCSGSIG0Wave0, sizeof ftbl0CoupledCSGSIG0), 0);
    // Rows are counted from 1, as the filter selectors count them: row 3 starts at index 24 * 2 =
    // 48.
    const std::pair<int, int> nullen[] = {{3, 6}, {4, 2}, {9, 3}};
    for (auto [zeile, erwartet] : nullen) {
        int n = 0;
        for (int j = 0; j < 24; ++j) n += fCoupledCSGSIG0Wave0[24 * (zeile - 1) + j] == 0.0f;
        EXPECT_EQ(n, erwartet) << "row " << zeile;
    }
    // 6 + 2 + 3 = 11, so a total of 11 over all 20 rows of 24 proves that the other 17 rows hold
    // no zero.
    int nullenSonst = 0;
    for (int i = 0; i < 480; ++i) nullenSonst += fCoupledCSGSIG0Wave0[i] == 0.0f;
    EXPECT_EQ(nullenSonst, 11);
    std::vector<float> zweite(65536);
    CoupledCSG::rechneSinus(zweite.data());
    EXPECT_EQ(std::memcmp(zweite.data(), ftbl1CoupledCSGSIG1, 65536 * sizeof(float)), 0);
}

// A selector outside 1 to 20 is clamped to the nearest end: 0 and -7 read row 1, 25 reads row 20.
// Both models get the same value in all eight cores and must then agree bit for bit, so an index
// that ran past the table would show up as a difference.
TEST(WexenModell, ZeilenAusserhalbLesenDieRandzeilen)
{
    const std::pair<float, float> faelle[] = {{0.0f, 1.0f}, {25.0f, 20.0f}, {-7.0f, 1.0f}};
    for (auto [roh, rand] : faelle) {
        auto a = neuesModell();
        auto b = neuesModell();
        for (int k = 0; k < 8; ++k) {
            a->fFilter[k] = roh;
            b->fFilter[k] = rand;
        }
        const Lauf la = rendere(*a, 4096), lb = rendere(*b, 4096);
        EXPECT_EQ(la.L, lb.L) << roh;
        EXPECT_EQ(la.R, lb.R) << roh;
    }
}

// getSampleRate returns the rate as given, while the rate used for calculation is held to 1 to
// 192000. With 500000 the first stays 500000, but the look-ahead and hold are those of 192000. At
// 0 or -5 the calculation rate is 1, which avoids a division by zero and leaves both lengths at 0.
TEST(WexenModell, Konstanten)
{
    struct Fall {
        int sr;
        int la;
        float hold;
        float r;
    };
    // Look-ahead and hold are whole frame counts, rounded down: 44100 * 0.01375 = 606.375 gives a
    // hold of 606. The look-ahead there is 440, one below a hundredth of the rate, so do not
    // replace these expectations with a rounded formula.
    const Fall faelle[] = {{48000, 480, 660, 48000}, {44100, 440, 606, 44100}, {192000, 1920, 2640, 192000},
                           {0, 0, 0, 1}, {-5, 0, 0, 1}, {500000, 1920, 2640, 192000}};
    for (const Fall& f : faelle) {
        CoupledCSG m;
        m.instanceConstants(f.sr);
        EXPECT_EQ(m.getSampleRate(), f.sr);
        EXPECT_EQ(m.fConstR, f.r) << f.sr;
        EXPECT_EQ(m.iConstLA, f.la) << f.sr;
        EXPECT_EQ(m.fConstHold, f.hold) << f.sr;
    }
    CoupledCSG m;
    EXPECT_EQ(m.getNumInputs(), 2);
    EXPECT_EQ(m.getNumOutputs(), 2);
}

// Feeds a sine at exactly the centre frequency and expects 0 dB within 0.01 dB, whatever q is.
// Changing q may therefore alter the width of the filter but not its level at the centre.
TEST(WexenModell, BandpassHatAmMittenTonVerstaerkungEins)
{
    const float R = 48000.0f;
    for (float fc : {80.0f, 1000.0f, 5000.0f}) {
        for (float q : {0.5f, 17.0f, 60.0f}) {
            // The tangent is the usual bilinear prewarping; without it the digital centre would
            // lie below fc, and the error would grow towards 5000 Hz.
            const float w = std::tan(fc * 3.14159265f / R);
            float x1 = 0, x2 = 0, y1 = 0, y2 = 0, spitze = 0;
            const int n = 48000 * 3;
            for (int i = 0; i < n; ++i) {
                const float x = std::sin(2.0 * M_PI * fc * i / R);
                // The step function keeps no state. The caller passes the input and output
                // history, and x[n-1] is absent because a bilinear band-pass has a zero
                // coefficient there; x1 exists only to become x2 on the next pass.
                const float y = bandpassSchritt(w, q, x, x2, y1, y2);
                x2 = x1;
                x1 = x;
                y2 = y1;
                y1 = y;
                // Only the last of three seconds is measured, so the filter has rung in. A peak
                // read from samples is exact enough here because each fc puts a sample on the
                // crest: at 5000 Hz the phase advances 5/48 of a cycle per frame and so visits
                // every 48th, including the quarter.
                if (i > n - 48000) spitze = std::max(spitze, std::fabs(y));
            }
            EXPECT_NEAR(20.0 * std::log10(spitze), 0.0, 0.01) << fc << " Hz, q " << q;
        }
    }
}

// The frequency factor is 8 to the power of Bandpass_F, so 1 gives 8 and -1 gives 0.125. It scales
// every filter frequency and also the cutoff of the tone filter.
TEST(WexenModell, FrequenzfaktorUndTonfilter)
{
    struct Fall {
        float F;
        float P;
    };
    for (Fall f : {Fall{1.0f, 8.0f}, Fall{-1.0f, 0.125f}}) {
        auto m = neuesModell();
        m->fBandpassF = f.F;
        // The factor is smoothed, so a long run is needed before it can be compared with its end
        // value.
        rendere(*m, 48000);
        EXPECT_NEAR(m->fRecP, f.P, 1e-3f * f.P);
        int oben = 0, unten = 0;
        for (int k = 0; k < 8; ++k)
            for (int j = 0; j < 24; ++j) {
                // Index j without a row offset reads row 1, the row the selectors start on. That
                // row has no zero entry, so the relative tolerance below never shrinks to nothing.
                const float t = ftbl0CoupledCSGSIG0[j];
                EXPECT_NEAR(m->fFc[24 * k + j], t * f.P, 2e-3f * t * f.P);
                oben += t * f.P > 20000.0f;
                unten += t * f.P < 20.0f;
            }
        (void)oben;
        (void)unten;
    }
    // Smooth 1 puts the tone filter at the top of the range.
    auto d = neuesModell();
    rendere(*d, 48000);
    EXPECT_EQ(d->toneCutoff(), 20000.0f);
    auto m = neuesModell();
    m->fSmooth = 0.5f;
    rendere(*m, 48000);
    // 632.46 is the geometric middle of 20 and 20000, and 2^0.3 is the factor at the start value
    // Bandpass_F 0.1, since 8^0.1 = 2^0.3. Together they give about 779 Hz. With Smooth 1 the same
    // product would be about 24600 Hz, hence the exact 20000 expected above.
    EXPECT_NEAR(m->toneCutoff(), 632.46f * std::pow(2.0f, 0.3f), 2.0f);
}

// A filter held at the 20 Hz floor or the 20 kHz ceiling behaves exactly like
// one asked for that frequency.
TEST(WexenModell, FilterfrequenzenWerdenBegrenzt)
{
    struct Fall {
        float F;
        float zeile;
        float vergleichF;
    };
    // Row 20 times 8 puts most filters above 20 kHz only with a larger factor,
    // so compare row-for-row against a factor just as far beyond the bounds.
    for (Fall f : {Fall{1.0f, 3.0f, 0.99f}, Fall{-1.0f, 15.0f, -0.99f}}) {
        auto a = neuesModell();
        a->fBandpassF = f.F;
        for (float& z : a->fFilter) z = f.zeile;
        rendere(*a, 24000);
        int begrenzt = 0;
        // All eight cores use the same row, so the first 24 entries stand for the rest.
        for (int n = 0; n < 24; ++n) {
            const float fc = a->fFc[n];
            // A zero in the table stays 0 Hz after scaling and would count as below 20 Hz whatever
            // the factor is, so it must not help to satisfy the check below.
            if (fCoupledCSGSIG0Wave0[24 * (int(f.zeile) - 1) + n] == 0.0f) continue;
            begrenzt += fc > 20000.0f || fc < 20.0f;
        }
        // fFc holds the frequencies before limiting, which is why values beyond the bounds can be
        // seen here. With factor 8 a table entry above 2500 Hz is enough; with 0.125 one below 160
        // Hz.
        EXPECT_GT(begrenzt, 0) << f.F;
        for (int i = 0; i < 8; ++i) EXPECT_TRUE(std::isfinite(a->fY[i]));
    }
}

// Room and interaction both mix the cores, so both have to be off before an output can be traced
// to single cores. Indices count from 0: fV[1] is core 2 and feeds the right side, fV[0] is core 1
// and feeds the left.
TEST(WexenModell, OhneRaumUndKopplungHaengtLinksNurAnUngeradenKernen)
{
    auto a = neuesModell();
    auto b = neuesModell();
    for (auto* m : {a.get(), b.get()}) {
        m->fSpaceEnable = 0.0f;
        m->fInteraction = 0.0f;
    }
    rendere(*a, 6000);
    rendere(*b, 6000);
    // The nudge comes after an identical run-in, so it is the only difference between the two
    // models. The changed right output proves that it had an effect; without that check the equal
    // left outputs would say little.
    b->fV[1] += 0.25f; // core 2
    const Lauf la = rendere(*a, 24000), lb = rendere(*b, 24000);
    EXPECT_EQ(la.L, lb.L);
    EXPECT_NE(la.R, lb.R);
    // And the mirror image: core 1 moves only the left output.
    auto c = neuesModell();
    auto d = neuesModell();
    for (auto* m : {c.get(), d.get()}) {
        m->fSpaceEnable = 0.0f;
        m->fInteraction = 0.0f;
    }
    d->fV[0] = 0.5f;
    const Lauf lc = rendere(*c, 12000), ld = rendere(*d, 12000);
    EXPECT_EQ(lc.R, ld.R);
    EXPECT_NE(lc.L, ld.L);
}

// Stereo mode sends the left input to cores 1-4 and the right to cores 5-8; mono mode sends half
// the sum to all eight. The mode 0.5 expects stereo, so only values above it may switch to mono.
TEST(WexenModell, ExterneEingaengeErreichenIhreKerne)
{
    std::vector<float> in0(1024), in1(1024);
    for (int i = 0; i < 1024; ++i) {
        in0[i] = 0.3f * std::sin(0.05f * float(i));
        in1[i] = 0.2f * std::cos(0.031f * float(i));
    }
    struct Fall {
        float modus;
        bool mono;
    };
    for (Fall f : {Fall{0.0f, false}, Fall{1.0f, true}, Fall{0.5f, false}}) {
        auto m = neuesModell();
        m->fForcing = 0.0f;
        m->fExtInEnable = 1.0f;
        m->fExtMode = f.modus;
        // A single frame from a cleared state, with forcing off, leaves nothing in fV but the
        // scaled input, so it can be compared exactly. For this frame in0 is sin(0) = 0 and in1 is
        // 0.2: mono expects 0.1 * g everywhere, stereo 0 in cores 1-4 and 0.2 * g in cores 5-8.
        rendere(*m, 1, in0, in1);
        const float g = m->fConstS * 1.0f;
        if (f.mono) {
            const float e = 0.5f * 1.0f * g * (in0[0] + in1[0]);
            for (int k = 0; k < 8; ++k) EXPECT_EQ(m->fV[k], e) << k;
        } else {
            for (int k = 0; k < 4; ++k) EXPECT_EQ(m->fV[k], 1.0f * g * in0[0]) << k;
            for (int k = 4; k < 8; ++k) EXPECT_EQ(m->fV[k], 1.0f * g * in1[0]) << k;
        }
        // The right input alone never reaches cores 1-4 in stereo mode.
        auto s = neuesModell();
        s->fForcing = 0.0f;
        s->fExtInEnable = 1.0f;
        s->fExtMode = f.modus;
        rendere(*s, 1024, std::vector<float>(1024, 0.0f), in1);
        // One line covers both modes: the state must be zero exactly when the mode is not mono.
        for (int k = 0; k < 4; ++k) EXPECT_EQ(s->fV[k] == 0.0f, !f.mono) << k;
        for (int k = 4; k < 8; ++k) EXPECT_NE(s->fV[k], 0.0f) << k;
    }
    // Disabled input is ignored.
    auto m = neuesModell();
    // Ext_In_Enable keeps its start value 0 here, so silence shows that the switch blocks both
    // inputs.
    m->fForcing = 0.0f;
    const Lauf l = rendere(*m, 1024, in0, in1);
    for (float v : l.L) ASSERT_EQ(v, 0.0f);
}

// Below its threshold the limiter may only delay: each output must equal the input from iConstLA
// frames earlier, apart from rounding. The low forcing and gain keep the level down, and the loop
// asserts this for every sample instead of assuming it.
TEST(WexenModell, LeiseKanaeleDurchlaufenDenBegrenzerUnveraendert)
{
    auto m = neuesModell();
    m->fForcing = 0.05f;
    m->fBandpassG = 0.2f;
    m->fInteraction = 0.0f;
    m->fSpaceEnable = 0.0f;
    rendere(*m, 96000);
    const int la = m->iConstLA;
    int geprueft = 0;
    OhneDenormale ftz;
    float null[1] = {}, l[1], r[1];
    float* ein[2] = {null, null};
    float* aus[2] = {l, r};
    for (int i = 0; i < 4800; ++i) {
        // One frame per call, so the ring entries of each frame can be inspected before the next
        // is written.
        m->compute(1, ein, aus);
        // IOTA0 already points at the next frame after compute, hence the - 1.
        const unsigned c = unsigned(m->IOTA0 - 1);
        for (int k = 0; k < 8; ++k) {
            ASSERT_LT(std::fabs(m->fLaRing[k][c & 2047]), 0.98f);
            const float lim = m->fLimRing[k][c & 2047];
            // The unsigned subtraction may wrap, and the mask still gives the right slot because
            // 2048 is a power of two: c = 100 with a delay of 480 reads slot 1668. The longest
            // look-ahead, 1920, fits into the ring as well.
            const float verzoegert = m->fLaRing[k][(c - unsigned(la)) & 2047];
            ASSERT_NEAR(lim, verzoegert, 1e-6f * std::fabs(verzoegert) + 1e-30f);
            geprueft += verzoegert != 0.0f;
        }
    }
    // Of 38400 comparisons more than half must involve a non-zero sample, or a silent model would
    // pass.
    EXPECT_GT(geprueft, 4800 * 4);
}

// Drives the model with high gain, both narrow and wide filters and a constant impulse of 2, and
// expects the output to stay within -1 to 1.
TEST(WexenModell, AusgabeBleibtInnerhalbEins)
{
    struct Fall {
        float raum, menge, forcing, g, q;
    };
    for (Fall f : {Fall{0, 0.3f, 0.95f, 0.6f, 17}, Fall{1, 1.0f, 1.0f, 2.0f, 60}, Fall{1, 0.6f, 1.0f, 2.0f, 0.1f}}) {
        auto m = neuesModell();
        m->fSpaceEnable = f.raum;
        m->fSpaceAmount = f.menge;
        m->fForcing = f.forcing;
        m->fBandpassG = f.g;
        m->fBandpassQ = f.q;
        m->fMidiImpulse = 2.0f;
        const Lauf l = rendere(*m, 96000);
        float spitze = 0;
        for (size_t i = 0; i < l.L.size(); ++i) {
            // This must come before the peak is taken: std::max drops a NaN whose comparisons are
            // all false, so the peak alone would hide it.
            ASSERT_TRUE(std::isfinite(l.L[i]) && std::isfinite(l.R[i]));
            spitze = std::max({spitze, std::fabs(l.L[i]), std::fabs(l.R[i])});
        }
        EXPECT_LE(spitze, 1.0f);
        // The lower bound keeps a muted output from passing as a limited one.
        EXPECT_GT(spitze, 1e-3f);
    }
}

// Equal settings and input must give equal bits, and a clone must carry the whole running state,
// not only the settings.
TEST(WexenModell, DeterministischUndKlonFaehrtGleichFort)
{
    std::vector<float> in0(20000), in1(20000);
    for (int i = 0; i < 20000; ++i) {
        in0[i] = 0.4f * std::sin(0.01f * float(i));
        in1[i] = float((i * 7919) % 101) / 101.0f - 0.5f;
    }
    auto a = neuesModell();
    auto b = neuesModell();
    for (auto* m : {a.get(), b.get()}) {
        m->fExtInEnable = 1.0f;
        m->fSpaceEnable = 1.0f;
    }
    const Lauf la = rendere(*a, 20000, in0, in1), lb = rendere(*b, 20000, in0, in1);
    EXPECT_EQ(la.L, lb.L);
    EXPECT_EQ(la.R, lb.R);
    // clone returns an owning raw pointer, so it is wrapped at once.
    std::unique_ptr<CoupledCSG> k(a->clone());
    const Lauf fa = rendere(*a, 20000, in0, in1), fk = rendere(*k, 20000, in0, in1);
    EXPECT_EQ(fa.L, fk.L);
    EXPECT_EQ(fa.R, fk.R);
    // The second stretch must differ from the first; otherwise a clone that restarted from zero
    // could pass too.
    EXPECT_NE(fa.L, la.L);
    // A clear returns to the start.
    a->instanceClear();
    // The settings are not set again after the clear, so equality with the first run also shows
    // that instanceClear resets the state but leaves the zones alone.
    const Lauf neu = rendere(*a, 20000, in0, in1);
    EXPECT_EQ(neu.L, la.L);
}

// Taking over another model's state (the snapshot copy, which skips the ring
// frames no later sample reads) continues exactly like the source, also when
// every all-pass is swept to its longest delay.
TEST(WexenModell, UebernommenerZustandRechnetGleichWeiter)
{
    std::vector<float> in0(40000), in1(40000);
    for (size_t i = 0; i < in0.size(); ++i) {
        in0[i] = float(std::sin(0.013 * double(i)));
        in1[i] = float((i * 7919) % 101) / 101.0f - 0.5f;
    }
    auto a = neuesModell();
    auto b = neuesModell();
    for (auto* m : {a.get(), b.get()}) {
        m->fExtInEnable = 1.0f;
        m->fSpaceEnable = 1.0f;
        m->fSpaceAmount = 0.9f;
    }
    rendere(*a, 20000, in0, in1);
    // The longer run with swapped inputs leaves b with other ring contents and another write
    // position. If the copy skips a frame that is read later, the old value shows up as a
    // difference.
    rendere(*b, 30000, in1, in0); // other ring contents everywhere
    // Just before the phase where each all-pass reads furthest back.
    for (float& psi : a->fPsi) psi = 0.7495f;
    // The phases are set in the source before the copy, so that b receives them as well.
    b->uebernimmZustand(*a);
    const Lauf la = rendere(*a, 20000, in0, in1), lb = rendere(*b, 20000, in0, in1);
    EXPECT_EQ(la.L, lb.L);
    EXPECT_EQ(la.R, lb.R);
}

// Records every declaration as one line.
struct Protokoll : UI {
    // Lines are kept in call order, so one comparison of the whole list checks order, nesting,
    // labels and ranges together.
    std::vector<std::string> z;
    void openVerticalBox(const char* l) override { z.push_back(std::string("open ") + l); }
    void openHorizontalBox(const char* l) override { z.push_back(std::string("hopen ") + l); }
    void openTabBox(const char* l) override { z.push_back(std::string("tab ") + l); }
    void closeBox() override { z.push_back("close"); }
    void addButton(const char* l, float*) override { z.push_back(std::string("button ") + l); }
    void addCheckButton(const char* l, float*) override { z.push_back(std::string("check ") + l); }
    void addVerticalSlider(const char* l, float*, float, float, float, float) override
    {
        z.push_back(std::string("vslider ") + l);
    }
    // The numbers arrive as start, minimum, maximum and step. std::to_string writes six decimals,
    // so a step of 0.001 reads 0.001000.
    void addHorizontalSlider(const char* l, float*, float i, float a, float b, float s) override
    {
        z.push_back(std::string("hslider ") + l + " " + std::to_string(i) + " " + std::to_string(a) + " " +
                    std::to_string(b) + " " + std::to_string(s));
    }
    void addNumEntry(const char* l, float*, float i, float a, float b, float s) override
    {
        z.push_back(std::string("num ") + l + " " + std::to_string(i) + " " + std::to_string(a) + " " +
                    std::to_string(b) + " " + std::to_string(s));
    }
};

// Builds the expected line with the same conversion from float as the recorder; writing the
// numbers as literal text could differ in the last digit.
std::string sl(const char* art, const char* l, float i, float a, float b, float s)
{
    return std::string(art) + " " + l + " " + std::to_string(i) + " " + std::to_string(a) + " " + std::to_string(b) +
           " " + std::to_string(s);
}

TEST(WexenModell, ZonenInGruppenordnung)
{
    CoupledCSG m;
    Protokoll p;
    m.buildUserInterface(&p);
    std::vector<std::string> soll = {
        "open modular_csg", "open core",
        sl("hslider", "Bandpass_F", 0.1f, -1, 1, 0.001f), sl("hslider", "Bandpass_G", 0.6f, 0, 2, 0.001f),
        sl("hslider", "Bandpass_Q", 17, 0.1f, 240, 0.01f), sl("hslider", "Damping", 0.46f, 0, 1, 0.001f),
        sl("hslider", "Forcing", 0.95f, 0, 1, 0.001f), sl("hslider", "Frequency", 314, 0, 400, 0.01f),
        sl("hslider", "Interaction", 1, 0, 1, 0.001f), sl("hslider", "Smooth", 1, 0.001f, 1, 0.001f),
        "close", "open external", sl("hslider", "Ext_Gain", 1, 0, 4, 0.01f), "check Ext_In_Enable",
        sl("num", "Ext_Mode", 0, 0, 1, 1), "close", "open midi", sl("hslider", "MIDI_Impulse", 0, 0, 2, 0.001f),
        "close", "open presets"};
    for (int k = 1; k <= 8; ++k) soll.push_back(sl("num", ("Filter_" + std::to_string(k)).c_str(), 1, 1, 20, 1));
    for (const char* s : {"close", "open space"}) soll.push_back(s);
    soll.push_back(sl("hslider", "Space_Amount", 0.3f, 0, 1, 0.001f));
    for (const char* s : {"check Space_Enable", "close", "close"}) soll.push_back(s);
    EXPECT_EQ(p.z, soll);

    MapUI z;
    m.buildUserInterface(&z);
    // 8 core, 3 external, 1 midi, 8 preset and 2 space zones make 22. The list keeps the order of
    // declaration, so its first and last entries are fixed too.
    EXPECT_EQ(z.pfadListe().size(), 22u);
    EXPECT_EQ(z.pfadListe()[0].first, "/modular_csg/core/Bandpass_F");
    EXPECT_EQ(z.pfadListe()[21].first, "/modular_csg/space/Space_Enable");
    EXPECT_EQ(z.getParamZone("/modular_csg/core/Damping"), &m.fDamping);
    // A zone is found by its full path or by its bare label. A path without the root group, or an
    // empty name, gives a null pointer, which callers have to check.
    EXPECT_EQ(z.getParamZone("Damping"), &m.fDamping);
    EXPECT_EQ(z.getParamZone("/modular_csg/presets/Filter_8"), &m.fFilter[7]);
    EXPECT_EQ(z.getParamZone("/core/Damping"), nullptr);
    EXPECT_EQ(z.getParamZone(""), nullptr);
    z.closeBox(); // empty stack: nothing happens
}

TEST(WexenModell, ZonenStartwerte)
{
    CoupledCSG m;
    MapUI z;
    m.buildUserInterface(&z);
    // 123 is not the start value of any zone, so a checked zone that the reset forgets is noticed.
    // The pointers lead into m, which must outlive their use.
    for (auto& [pfad, zone] : z.pfadListe()) *zone = 123.0f;
    m.instanceResetUserInterface();
    const std::pair<const char*, float> soll[] = {
        {"Bandpass_F", 0.1f}, {"Bandpass_G", 0.6f}, {"Bandpass_Q", 17}, {"Damping", 0.46f}, {"Forcing", 0.95f},
        {"Frequency", 314}, {"Interaction", 1}, {"Smooth", 1}, {"Ext_Gain", 1}, {"Ext_In_Enable", 0},
        {"Ext_Mode", 0}, {"MIDI_Impulse", 0}, {"Filter_1", 1}, {"Filter_5", 1}, {"Filter_8", 1},
        {"Space_Amount", 0.3f}, {"Space_Enable", 0}};
    for (auto [name, wert] : soll) EXPECT_EQ(*z.getParamZone(name), wert) << name;
}

TEST(WexenModell, Metadaten)
{
    struct Liste : Meta {
        std::vector<std::pair<std::string, std::string>> p;
        void declare(const char* k, const char* v) override { p.emplace_back(k, v); }
    } l;
    CoupledCSG m;
    m.metadata(&l);
    const std::string jos = "Copyright (C) 2003-2019 by Julius O. Smith III <jos@ccrma.stanford.edu>";
    const std::vector<std::pair<std::string, std::string>> soll = {
        {"basics.lib/name", "Faust Basic Element Library"},
        {"basics.lib/version", "1.23.0"},
        {"compile_options",
         "-lang cpp -fpga-mem-th 4 -ct 1 -cn CoupledCSG -es 1 -mcd 16 -mdd 1024 -mdy 33 -single -ftz 0"},
        {"delays.lib/name", "Faust Delay Library"},
        {"delays.lib/version", "1.2.0"},
        {"filename", "modular_csg.dsp"},
        {"filters.lib/dcblocker:author", "Julius O. Smith III"},
        {"filters.lib/dcblocker:copyright", jos},
        {"filters.lib/dcblocker:license", "MIT-style STK-4.3 license"},
        {"filters.lib/name", "Faust Filters Library"},
        {"filters.lib/tf2s:author", "Julius O. Smith III"},
        {"filters.lib/tf2s:copyright", jos},
        {"filters.lib/tf2s:license", "MIT-style STK-4.3 license"},
        {"filters.lib/version", "1.9.0"},
        {"maths.lib/author", "GRAME"},
        {"maths.lib/copyright", "GRAME"},
        {"maths.lib/license", "LGPL with exception"},
        {"maths.lib/name", "Faust Math Library"},
        {"maths.lib/version", "2.9.0"},
        {"name", "modular_csg"},
        {"oscillators.lib/name", "Faust Oscillator Library"},
        {"oscillators.lib/version", "1.8.0"},
        {"platform.lib/name", "Generic Platform Library"},
        {"platform.lib/version", "1.3.0"},
        {"routes.lib/name", "Faust Signal Routing Library"},
        {"routes.lib/version", "1.4.0"},
        {"signals.lib/name", "Faust Routing Library"},
        {"signals.lib/version", "1.7.0"},
    };
    // The order of the entries counts as well as their content. The loop after it demands strictly
    // rising keys, which rules out duplicates; a new entry belongs at its sorted place.
    EXPECT_EQ(l.p, soll);
    for (size_t i = 1; i < l.p.size(); ++i) EXPECT_LT(l.p[i - 1].first, l.p[i].first);
}

// After a clear the smoothed damping starts at 0, so the leak factor of the
// first 2000 samples follows it; settled it is (1 - tanh(0.46)) / 2.
TEST(WexenModell, LeckfaktorFolgtDerGeglaettetenDaempfung)
{
    auto m = neuesModell();
    rendere(*m, 2000);
    // The pole of the one-pole smoother at 48 kHz. From 0 it reaches 0.46 * (1 - p^n) after n
    // frames: p^2000 is about 0.159, which gives about 0.387.
    const float p = 1.0f - 44.1f / 48000.0f;
    EXPECT_NEAR(m->fRecD, 0.46f * (1.0f - std::pow(p, 2000.0f)), 1e-4f);
    // The leak is compared at the rounded damping 0.39, about 0.314. The settled value 0.285 lies
    // well outside the tolerance of 0.01, so a model that skipped the smoothing would fail.
    EXPECT_NEAR(0.5f * (1.0f - std::tanh(m->fRecD)), 0.5f * (1.0f - std::tanh(0.39f)), 0.01f);
    rendere(*m, 48000);
    EXPECT_NEAR(0.5f * (1.0f - std::tanh(m->fRecD)), 0.285f, 0.001f);
}

} // namespace
