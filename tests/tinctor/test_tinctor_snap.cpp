// Tinctor's Snap engine: targets, the choice among them, peak picking, and
// partials pulled onto a planned voice through the whole renderer.
#include "Allokzaehler.h"
#include "TinctorEffekt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tinctor;

namespace {

float cent(float hz) { return 1200.0f * std::log2(hz); }

// One voice at 220 Hz (A minor on A, one voice), the Snap engine, no dry
// transients in the output, no drive colouring, and no drift or
// stereo spread moving the voice's left pitch off 220 Hz.
std::unique_ptr<TinctorEffekt> snapAufA(float snap, int partials)
{
    auto t = macheTinctor();
    t->setzeParam(pEngine, 3);
    t->setzeParam(pNotes, 1);
    t->setzeParam(pSpread, 0);
    t->setzeParam(pSnap, snap);
    t->setzeParam(pPartials, float(partials));
    t->setzeParam(pDetune, 0);
    t->setzeParam(pPunch, 0);
    t->setzeParam(pDrive, 0);
    t->setzeParam(pDrift, 0);
    t->setzeParam(pWidth, 0);
    const uint8_t akkord[3] = {57, 60, 64};
    t->setzeAkkord(akkord, 3, 0);
    t->vorbereiten(1024);
    return t;
}

// Renders `sekunden` of a sine on the left (silence on the right) and gives
// the left output.
std::vector<float> sinus(TinctorEffekt& t, float hz, double sekunden)
{
    const int n = int(sekunden * 48000);
    std::vector<float> l(static_cast<size_t>(n)), r(static_cast<size_t>(n), 0.0f);
    for (int i = 0; i < n; ++i) l[size_t(i)] = 0.3f * float(std::sin(2.0 * 3.14159265358979 * hz * i / 48000.0));
    for (int o = 0; o < n; o += 512) t.rechne(l.data() + o, r.data() + o, std::min(512, n - o));
    return l;
}

// Frequency from interpolated rising zero crossings over the last half second.
double frequenz(const std::vector<float>& x)
{
    const size_t von = x.size() - 24000;
    double erste = -1, letzte = -1;
    int anzahl = 0;
    for (size_t i = von + 1; i < x.size(); ++i) {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
            const double t = double(i - 1) + double(-x[i - 1]) / double(x[i] - x[i - 1]);
            if (erste < 0) erste = t;
            else ++anzahl;
            letzte = t;
        }
    }
    return anzahl > 0 ? 48000.0 * anzahl / (letzte - erste) : 0.0;
}

const SnapSpur* staerkste(const TinctorEffekt& t, int c)
{
    const SnapSpur* beste = nullptr;
    for (int i = 0; i < kSnapSpuren; ++i) {
        const SnapSpur& s = t.snapSpuren(c)[i];
        if (s.aktiv && (beste == nullptr || s.amp > beste->amp)) beste = &s;
    }
    return beste;
}

} // namespace

TEST(TinctorSnap, ZieleUndKosten)
{
    SnapZiel z[kSnapZiele];
    // Eight partials of 2500 Hz: only harmonics 1..6 stay below 16 kHz.
    const float hz[2] = {2500.0f, 100.0f}, g[2] = {1.0f, 0.1f};
    int n = snapZiele(hz, g, 2, 8, 0.5f, z);
    ASSERT_EQ(n, 6);
    const float kosten[6] = {0, 210, 20, 230, 40, 250};
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(z[i].stimme, 0);
        EXPECT_EQ(z[i].harmonische, i + 1);
        EXPECT_FLOAT_EQ(z[i].hz, 2500.0f * float(i + 1));
        EXPECT_NEAR(z[i].cent, cent(2500.0f * float(i + 1)), 1e-3f);
        EXPECT_FLOAT_EQ(z[i].kosten, kosten[i]);
    }
    // No voice of gain 0.25 or more: nothing to pull toward.
    const float leise[3] = {0.2f, 0.0f, 0.249f};
    const float hz3[3] = {220.0f, 330.0f, 440.0f};
    EXPECT_EQ(snapZiele(hz3, leise, 3, 8, 0.0f, z), 0);
    EXPECT_EQ(snapWahl(z, 0, cent(445.0f), -1, 0), -1);
    // A voice above 16 kHz has no harmonics at all; eight voices fill 64.
    const float hoch[1] = {16500.0f}, eins[1] = {1.0f};
    EXPECT_EQ(snapZiele(hoch, eins, 1, 8, 0.0f, z), 0);
    float acht[8], gain8[8];
    for (int k = 0; k < 8; ++k) acht[k] = 50.0f + k, gain8[k] = 1.0f;
    EXPECT_EQ(snapZiele(acht, gain8, 8, 8, 0.0f, z), 64);
}

TEST(TinctorSnap, WahlNachAbstandUndKosten)
{
    SnapZiel z[kSnapZiele];
    const float p = 300.0f;
    // Voice 0's fundamental 40 cents above, voice 1's second harmonic 35
    // cents below: 40 + 0 beats 35 + 10.
    const float hz[2] = {p * std::exp2(40.0f / 1200.0f), 0.5f * p * std::exp2(-35.0f / 1200.0f)};
    const float g[2] = {1.0f, 1.0f};
    int n = snapZiele(hz, g, 2, 2, 0.0f, z);
    int w = snapWahl(z, n, cent(p), -1, 0);
    ASSERT_GE(w, 0);
    EXPECT_EQ(z[w].stimme, 0);
    EXPECT_EQ(z[w].harmonische, 1);
    // A track already on voice 1's second harmonic keeps it: 5 cents worse
    // is within the 30 it may lose.
    w = snapWahl(z, n, cent(p), 1, 2);
    EXPECT_EQ(z[w].stimme, 1);
    EXPECT_EQ(z[w].harmonische, 2);
    // 60 cents farther than the best is too much to keep.
    const float hz2[2] = {p * std::exp2(10.0f / 1200.0f), 0.5f * p * std::exp2(-65.0f / 1200.0f)};
    n = snapZiele(hz2, g, 2, 2, 0.0f, z);
    w = snapWahl(z, n, cent(p), 1, 2);
    EXPECT_EQ(z[w].stimme, 0);
    // Past 700 cents nothing pulls, the kept target neither.
    const float weit[1] = {p * std::exp2(701.0f / 1200.0f)};
    n = snapZiele(weit, g, 1, 1, 0.0f, z);
    EXPECT_EQ(snapWahl(z, n, cent(p), 0, 1), -1);
    const float nah[1] = {p * std::exp2(699.0f / 1200.0f)};
    n = snapZiele(nah, g, 1, 1, 0.0f, z);
    EXPECT_EQ(snapWahl(z, n, cent(p), -1, 0), 0);
    // Equal scores: the earlier entry wins.
    const float gleich[2] = {p * std::exp2(20.0f / 1200.0f), p * std::exp2(-20.0f / 1200.0f)};
    n = snapZiele(gleich, g, 2, 1, 0.0f, z);
    EXPECT_EQ(z[snapWahl(z, n, cent(p), -1, 0)].stimme, 0);
}

TEST(TinctorSnap, Spitzen)
{
    std::vector<float> P(kSnapBins, 0.0f);
    SnapSpitze kn[1024], aus[kSnapSpitzen];
    // A flat top counts once, at its lowest bin; a peak between two bins
    // lands within half a bin; a weak neighbour 3 bins away is a side lobe.
    P[100] = P[101] = 1.0f;
    P[99] = P[102] = 0.25f;
    P[300] = 0.5f;
    P[301] = 0.45f;
    P[299] = 0.05f;
    P[302] = 0.01f;
    P[304] = 0.5f * 0.05f * 0.05f;  // amplitude ratio 0.05 of the 300 peak
    P[500] = 1e-6f;                 // below the threshold
    int n = snapSpitzen(P.data(), kn, aus);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(aus[0].bin, 100);
    EXPECT_EQ(aus[1].bin, 300);
    EXPECT_GT(aus[1].delta, 0.0f);
    EXPECT_LE(aus[1].delta, 0.5f);
    EXPECT_NEAR(aus[0].delta, 0.5f, 1e-6f);

    // More than 64 peaks: the 64 strongest, strongest first.
    std::fill(P.begin(), P.end(), 0.0f);
    for (int i = 0; i < 80; ++i) P[size_t(20 + 16 * i)] = 0.01f * float(1 + i);
    n = snapSpitzen(P.data(), kn, aus);
    ASSERT_EQ(n, 64);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(aus[i].bin, 20 + 16 * (79 - i));
}

TEST(TinctorSnap, ZiehtAufDieZweiteHarmonische)
{
    struct Fall {
        float snap;
        int partials;
        float erwartet;
        int harmonische;  // 0: no target
    } faelle[] = {
        {100, 6, 440.0f, 2},
        {0, 6, 445.0f, 2},
        {100, 1, 445.0f, 0},  // only the fundamental, 1219 cents away
    };
    for (const Fall& f : faelle) {
        auto t = snapAufA(f.snap, f.partials);
        const auto aus = sinus(*t, 445.0f, 1.5);
        ASSERT_NEAR(t->stimme(0).hz[0], 220.0, 0.01);
        const SnapSpur* s = staerkste(*t, 0);
        ASSERT_NE(s, nullptr);
        EXPECT_NEAR(s->hz, 445.0f, 1.0f) << f.snap;
        EXPECT_NEAR(s->synSchritt * 48000.0f / 6.2831853f, f.erwartet, 0.05f) << f.snap;
        EXPECT_EQ(s->stimme, f.harmonische ? 0 : -1);
        if (f.harmonische) {
            EXPECT_EQ(s->harmonische, f.harmonische);
        }
        EXPECT_NEAR(frequenz(aus), f.erwartet, 0.5) << "snap " << f.snap << " partials " << f.partials;
        EXPECT_EQ(staerkste(*t, 1), nullptr);  // the silent right channel has no tracks
    }
}

TEST(TinctorSnap, StilleNachLeerenUndKeineAllokation)
{
    auto t = snapAufA(100, 6);
    t->setzeParam(pMix, 100);
    std::vector<float> l(4096), r(4096);
    uint32_t x = 7;
    auto rauschen = [&] {
        for (size_t i = 0; i < l.size(); ++i) {
            x = x * 1664525u + 1013904223u;
            l[i] = float(x >> 8) / 8388608.0f - 1.0f;
            r[i] = -l[i] * 0.5f;
        }
    };
    qiv::allokzaehler::Zaehlung z;
    for (int b = 0; b < 20; ++b) {
        rauschen();
        t->rechne(l.data(), r.data(), 512);
    }
    EXPECT_EQ(z.anzahl(), 0u);
    t->leeren();
    rauschen();
    t->rechne(l.data(), r.data(), 4096);
    // Punch is off: the dry paths do not reach the output, so the first 1919
    // samples after the reset are silent and the frames then sound.
    for (int i = 0; i < 1919; ++i) ASSERT_EQ(l[size_t(i)], 0.0f) << i;
    float m = 0;
    for (int i = 1919; i < 4096; ++i) m = std::max(m, std::fabs(l[size_t(i)]));
    EXPECT_GT(m, 0.01f);
    for (float v : l) ASSERT_TRUE(std::isfinite(v));
}
