// The Colvane render: what reaches the output, by spectrum and by sample.
#include "Allokzaehler.h"
#include "ColvaneKern.h"
#include "Spektrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace qivcolvane;

namespace {

std::unique_ptr<ColvaneKern> neu() { return std::make_unique<ColvaneKern>(false); }

void an(ColvaneKern& k, int note, int vel)
{
    qivtarn::Note n;
    n.art = qivtarn::Note::An;
    n.hoehe = static_cast<uint8_t>(note);
    n.staerke = static_cast<uint8_t>(vel);
    k.note(n);
}

// Renders `n` samples in blocks of `block`; returns the left channel (and
// the right one into `rechts` when given).
std::vector<float> rendere(ColvaneKern& k, int n, int block = 256, std::vector<float>* rechts = nullptr)
{
    std::vector<float> l(n), r(n);
    for (int t = 0; t < n; t += block) {
        const int m = std::min(block, n - t);
        k.rechne(l.data() + t, r.data() + t, m);
    }
    if (rechts) *rechts = r;
    return l;
}

double cent(double f, double ref) { return 1200.0 * std::log2(f / ref); }

// Row 0 with every shaper, loop, effect and modulation off: partials and body only.
std::unique_ptr<ColvaneKern> sauber()
{
    auto k = neu();
    for (int p : { P_BRONZE, P_COMB, P_RING, P_FOLD, P_VOWEL, P_CHORD, P_FURY, P_MAGNET, P_MONO, P_CASCADE, P_LFO_COLOR,
                   P_LFO_VOWEL, P_LFO_DAMP, P_ENV_AMOUNT, P_CHO_MIX, P_REV_MIX, P_DAMP, P_SC_DRIVE, P_KEY_SNAP })
        k->setzeParam(p, 0);
    k->setzeParam(P_UNISON, 1);
    k->setzeParam(P_SUSTAIN, 100);
    return k;
}

} // namespace

// The output stays within ±0.65 for every preset, driven as hard as it goes.
TEST(ColvaneKlang, OutputNeverExceedsTheClipForAnyPreset)
{
    std::vector<float> sc(256), l(256), r(256);
    for (int i = 0; i < 256; ++i) sc[i] = 4.0f * std::sin(0.05f * i);
    for (int z = 0; z < kAnzahlPresets; ++z) {
        auto k = neu();
        k->ladePreset(z);
        k->setzeParam(P_SC_DRIVE, 100);
        for (int i = 0; i < 8; ++i) an(*k, 36 + 7 * i, 127);
        float spitzeAbs = 0;
        for (int b = 0; b < 40; ++b) {
            k->eingang(sc.data(), sc.data(), 256);
            k->rechne(l.data(), r.data(), 256);
            for (int t = 0; t < 256; ++t) {
                ASSERT_TRUE(std::isfinite(l[t]) && std::isfinite(r[t])) << "row " << z;
                spitzeAbs = std::max({ spitzeAbs, std::fabs(l[t]), std::fabs(r[t]) });
            }
        }
        EXPECT_LE(spitzeAbs, 0.65f) << "row " << z;
        EXPECT_GT(spitzeAbs, 0.001f) << "row " << z;
    }
}

// Row 0 plays note 36 at 65.41 Hz with its sub-octave body at 32.70 Hz.
TEST(ColvaneKlang, RowZeroSoundsItsPitch)
{
    auto k = neu();
    an(*k, 36, 100);
    const auto x = rendere(*k, 4800 + 48000);
    EXPECT_NEAR(cent(spitze(x, 4800, 48000, 62, 69), 65.406), 0.0, 2.0);
    EXPECT_NEAR(cent(spitze(x, 4800, 48000, 31, 34.5), 32.703), 0.0, 2.0);
}

// A lattice band at -17.5 dB is muted, at -17.4 dB it sounds; partials at or
// above 22320 Hz are silent.
TEST(ColvaneKlang, LatticeMuteAndTopLimit)
{
    const auto pegel = [](float db, int note, int band, double f) {
        auto k = sauber();
        std::array<float, kPartials> g {};
        g.fill(0.0f);
        g[0] = g[1] = -18.0f;   // no body
        k->setzeParam(P_SUB, 0);
        k->setzeParam(P_VOL, -40);   // keep the soft clip linear: no intermodulation
        g[band] = db;
        k->setzeGitterDb(g);
        an(*k, note, 100);
        const auto x = rendere(*k, 4800 + 9600);
        return betrag(x, 4800, 9600, f);
    };
    const double f0 = 110.0;   // note 45
    const double stumm = pegel(-17.5f, 45, 10, 11 * f0), da = pegel(-17.4f, 45, 10, 11 * f0);
    const double nachbar = pegel(-17.5f, 45, 10, 10 * f0);
    EXPECT_GT(nachbar, 1e-4);
    EXPECT_LT(stumm, nachbar * 1e-4);
    EXPECT_GT(da, nachbar * 0.03);

    // Note 96: harmonic 10 at 20930 Hz sounds, harmonic 11 at 23023 Hz does not.
    const double f96 = 440.0 * std::exp2(27.0 / 12.0);
    const double unten = pegel(0.0f, 96, 5, 10 * f96), oben = pegel(0.0f, 96, 5, 11 * f96);
    EXPECT_GT(unten, 1e-4);
    EXPECT_LT(oben, unten * 1e-3);
}

// Chorus and reverb at 0 leave the voice sum as it was; either above 0 changes it.
TEST(ColvaneKlang, EffectsAtZeroLeaveTheSum)
{
    auto k = neu();
    std::vector<float> l(2048), r(2048);
    for (int t = 0; t < 2048; ++t) {
        l[t] = std::sin(0.013f * t);
        r[t] = std::cos(0.021f * t);
    }
    for (int mix : { 0, 1 }) {
        for (int p : { P_CHO_MIX, P_REV_MIX }) {
            k->setzeParam(P_CHO_MIX, 0);
            k->setzeParam(P_REV_MIX, 0);
            k->setzeParam(p, mix ? 40.0f : 0.0f);
            auto a = l, b = r;
            k->effekte(a.data(), b.data(), 2048);
            EXPECT_EQ(a == l && b == r, mix == 0) << "param " << p;
        }
    }
}

// Parallel routing with every shaper below its threshold is the dry sum × 0.5.
TEST(ColvaneKlang, ParallelWithoutShapersHalvesTheDrySum)
{
    std::vector<float> aus[2];
    for (int routing : { 0, 1 }) {
        auto k = sauber();
        k->setzeParam(P_VOL, -40);   // keep the soft clip linear
        k->setzeParam(P_ROUTING, routing);
        // The shelved body joins beside the shaper chain: mute it.
        std::array<float, kPartials> g {};
        g[0] = g[1] = -18.0f;
        k->setzeGitterDb(g);
        k->setzeParam(P_SUB, 0);
        an(*k, 48, 100);
        an(*k, 55, 90);
        aus[routing] = rendere(*k, 4096);
    }
    double num = 0, den = 0, fehler = 0;
    for (size_t t = 0; t < aus[0].size(); ++t) {
        num += aus[1][t] * aus[0][t];
        den += aus[0][t] * aus[0][t];
    }
    const double g = num / den;
    for (size_t t = 0; t < aus[0].size(); ++t) fehler = std::max(fehler, std::fabs(aus[1][t] - 0.5 * aus[0][t]));
    EXPECT_NEAR(g, 0.5, 1e-3);
    EXPECT_LT(fehler, 1e-5);
}

// Unison 1 runs only the first copy's phases; with more copies, copies 2 to
// 4 get their golden-angle start phases once and the sounding ones run on.
TEST(ColvaneKlang, UnisonCopiesStartOnce)
{
    constexpr double phi[3] = { 1.1331089282968305, 3.18292223954053, 2.832772320742071 };
    for (int U : { 1, 3 }) {
        auto k = sauber();
        k->setzeParam(P_UNISON, U);
        an(*k, 50, 100);
        rendere(*k, 512);
        const VoiceState& v = k->voices[0];
        EXPECT_EQ(v.unisonGesetzt, U > 1);
        for (int u = 0; u < 3; ++u)
            for (int i = 0; i < 22; ++i) {
                const double start = U > 1 ? std::fmod(phi[u] + 3.883222 * i, 2.0 * M_PI) : 0.0;
                if (u < U - 1) EXPECT_NE(v.phaseU[u][i + 2], start) << "copy " << u + 2;
                else EXPECT_EQ(v.phaseU[u][i + 2], start) << "U " << U << " copy " << u + 2;
            }
    }
}

// n = 0 renders nothing and changes nothing but a pending preset reset.
TEST(ColvaneKlang, EmptyRenderOnlyConsumesAPresetReset)
{
    auto k = neu();
    an(*k, 50, 100);
    k->loopLatched = true;
    k->voices[0].loopLatched = true;
    k->pendingPresetReset.store(true);
    float l = 7, r = 7;
    k->rechne(&l, &r, 0);
    EXPECT_FALSE(k->pendingPresetReset.load());
    EXPECT_FALSE(k->loopLatched);
    EXPECT_FALSE(k->voices[0].loopLatched);
    EXPECT_EQ(k->tickCountdown, 0);
    EXPECT_EQ(k->voices[0].age, 0.0f);
    EXPECT_EQ(l, 7.0f);
    EXPECT_EQ(r, 7.0f);
}

// After a reset the same notes give the same samples, whatever the block size.
TEST(ColvaneKlang, RenderIsDeterministicAcrossBlockSizes)
{
    auto k = neu();
    k->ladePreset(64);
    const auto lauf = [&](int block) {
        k->leeren();
        k->applyPendingPresetReset();
        for (int nt : { 48, 52, 55, 59, 62 }) an(*k, nt, 110);
        std::vector<float> r;
        auto l = rendere(*k, 9600, block, &r);
        l.insert(l.end(), r.begin(), r.end());
        return l;
    };
    const auto ref = lauf(1024);
    EXPECT_EQ(lauf(1024), ref);
    for (int b : { 1, 32, 100 }) EXPECT_EQ(lauf(b), ref) << "block " << b;
}

// Once prepared, rendering and the tick allocate nothing, even with eight
// notes, a pending preset reset, sidechain input and queued page commands.
TEST(ColvaneKlang, RenderAllocatesNothing)
{
    auto k = neu();
    k->ladePreset(64);
    k->vorbereiten(1024);
    std::vector<float> l(1024), r(1024), sc(1024, 0.5f);
    for (int i = 0; i < 8; ++i) an(*k, 40 + 5 * i, 120);
    k->rechne(l.data(), r.data(), 1024);
    ASSERT_TRUE(qiv::allokzaehler::wirkt());
    const auto n = qiv::allokzaehler::zaehle([&] {
        for (int b = 0; b < 20; ++b) {
            k->pendingPresetReset.store(true);
            for (int c = 0; c < 4; ++c) {
                k->uiRing[k->uiHead & 31] = ColvaneKern::UiCmd { uint8_t(c % 2 ? 2 : 1), 60 + c, 0.7f };
                ++k->uiHead;
            }
            k->eingang(sc.data(), sc.data(), 1024);
            k->rechne(l.data(), r.data(), 1024);
        }
    });
    EXPECT_EQ(n, 0u);
}

// The comb delay stays within 8 … 48000/28 samples for the lowest and the
// highest key, whatever the colour.
TEST(ColvaneKlang, CombDelayStaysInItsRange)
{
    for (float colour : { 0.0f, 100.0f })
        for (int note : { 0, 20, 127 }) {
            auto k = neu();
            k->setzeParam(P_MONO, 0);
            k->setzeParam(P_COLOR, colour);
            k->setzeParam(P_COMB, 50);
            an(*k, note, 100);
            rendere(*k, 64);
            const float D = k->voices[0].konst.D;
            const float erwartet = std::clamp(48000.0f / std::max(28.0f, k->voices[0].hz * (1.0f + k->voices[0].konst.c)), 8.0f, 1800.0f);
            EXPECT_FLOAT_EQ(D, erwartet) << "note " << note << " colour " << colour;
            if (note == 0) {
                EXPECT_FLOAT_EQ(D, 48000.0f / 28.0f);
            }
            if (note == 127) {
                EXPECT_FLOAT_EQ(D, 8.0f);
            }
            EXPECT_GE(D, 8.0f);
            EXPECT_LE(D, 48000.0f / 28.0f + 0.01f);
            EXPECT_FLOAT_EQ(k->voices[0].konst.DB, std::min(2044.0f, 1.007f * D));
        }
}
