// Tinctor's renderer through the engine's factory.
#include "Allokzaehler.h"
#include "TinctorEffekt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tinctor;

namespace {

// A stereo buffer with both channels equally long, which spitze() relies on. The effect works in
// place, so tests that need the input later copy the whole struct before rendering.
struct Signal {
    std::vector<float> l, r;
};

// Two sines per channel (one below the split, one above) and a little noise.
Signal signal(int n, float pegel = 0.3f, uint32_t saat = 1)
{
    Signal s{std::vector<float>(size_t(n)), std::vector<float>(size_t(n))};
    for (int i = 0; i < n; ++i) {
        // Unsigned wrap-around keeps the sequence defined and repeatable, so equal arguments give
        // bit-identical signals for the exact comparisons below.
        saat = saat * 1103515245u + 12345u;
        // The shift leaves 23 bits, 0 to 8388607; dividing by 4194304 and subtracting 1 maps them
        // to -1 up to just under 1.
        const float rausch = float(saat >> 9) / 4194304.0f - 1.0f;
        const float t = float(i) / 48000.0f;
        // The weights add up to 1, so the left channel stays within pegel. The right one adds up
        // to 0.8 and takes the noise inverted.
        s.l[size_t(i)] = pegel * (0.6f * std::sin(2 * 3.14159265f * 55 * t) + 0.3f * std::sin(2 * 3.14159265f * 1000 * t) + 0.1f * rausch);
        s.r[size_t(i)] = pegel * (0.2f * std::sin(2 * 3.14159265f * 70 * t) + 0.5f * std::sin(2 * 3.14159265f * 3100 * t) - 0.1f * rausch);
    }
    return s;
}

float spitze(const Signal& s)
{
    float m = 0;
    for (size_t i = 0; i < s.l.size(); ++i) m = std::max({m, std::fabs(s.l[i]), std::fabs(s.r[i])});
    return m;
}

// Renders n frames in place from offset von. The effect keeps its state between calls, so
// consecutive offsets form one continuous run; von + n must stay within the signal.
void rechne(TinctorEffekt& t, Signal& s, int von, int n) { t.rechne(s.l.data() + von, s.r.data() + von, n); }

} // namespace

TEST(TinctorRechne, LeererBlockUndTeilbloecke)
{
    auto t = macheTinctor();
    t->vorbereiten(1024);
    Signal s = signal(8);
    const Signal vorher = s;
    // Zero and negative lengths must return before a sample is touched.
    t->rechne(s.l.data(), s.r.data(), 0);
    t->rechne(s.l.data(), s.r.data(), -5);
    EXPECT_EQ(s.l, vorher.l);
    EXPECT_EQ(s.r, vorher.r);

    // 33 frames run as 32 + 1: the level match steps once per sub-block, so
    // 32 then 1 gives the same as 33, and 16 then 17 does not.
    auto zwei = [](std::initializer_list<int> teile) {
        auto e = macheTinctor();
        e->vorbereiten(1024);
        // Sized for 40 rounds of 33 frames, so the three splits cover the same 1320 frames.
        Signal s = signal(33 * 40);
        int o = 0;
        for (int k = 0; k < 40; ++k)
            for (int n : teile) {
                rechne(*e, s, o, n);
                o += n;
            }
        return std::make_pair(s, e->pegelGain());
    };
    const auto ganz = zwei({33});
    const auto teil = zwei({32, 1});
    const auto anders = zwei({16, 17});
    EXPECT_EQ(ganz.first.l, teil.first.l);
    EXPECT_EQ(ganz.second, teil.second);
    // 16 + 17 also makes 80 sub-blocks, but their borders fall elsewhere, so the level match
    // measures other spans and ends on another gain.
    EXPECT_NE(ganz.second, anders.second);
}

TEST(TinctorRechne, OhneMixNurTiefbandMono)
{
    auto t = macheTinctor();
    t->setzeParam(pMix, 0);
    t->setzeParam(pSub, 100);
    // From 19500 up the air setting leaves the signal alone (see LuftGrenzeBei19500), so only the
    // low-band summing remains to be compared.
    t->setzeParam(pAir, 20000);
    t->vorbereiten(512);
    Signal s = signal(4800);
    const Signal ein = s;
    for (int o = 0; o < 4800; o += 480) rechne(*t, s, o, 480);
    Weiche w[2];
    for (auto& x : w) x.setze(120.0f);
    double fehler = 0;
    for (size_t i = 0; i < 4800; ++i) {
        float tl, hl, tr, hr;
        w[0].tick(ein.l[i], tl, hl);
        w[1].tick(ein.r[i], tr, hr);
        const float mono = 0.5f * (tl + tr);
        // The reference: a channel's own highs plus half the sum of both lows. With the mix at 0,
        // neither the voices nor the sub setting may add to it.
        fehler = std::max({fehler, double(std::fabs(s.l[i] - (hl + mono))), double(std::fabs(s.r[i] - (hr + mono)))});
    }
    EXPECT_LT(fehler, 1e-5);
    // The low band really is summed: the two channels' lows differ at the input.
    float d = 0;
    for (size_t i = 0; i < 4800; ++i) d = std::max(d, std::fabs(ein.l[i] - ein.r[i]));
    EXPECT_GT(d, 0.1f);
}

TEST(TinctorRechne, EingangsgrenzeUndAusgangsknie)
{
    auto a = macheTinctor(), b = macheTinctor();
    a->vorbereiten(256);
    b->vorbereiten(256);
    Signal s = signal(2048), u = s;
    // Oversized, NaN and infinite samples must act exactly like a 0 at the same place. The other
    // channel and later samples stay bit-identical, so nothing leaks into the filter states.
    s.l[100] = 20000.0f;
    s.r[300] = NAN;
    s.l[400] = INFINITY;
    u.l[100] = 0;
    u.r[300] = 0;
    u.l[400] = 0;
    rechne(*a, s, 0, 2048);
    rechne(*b, u, 0, 2048);
    EXPECT_EQ(s.l, u.l);
    EXPECT_EQ(s.r, u.r);

    auto t = macheTinctor();
    t->setzeParam(pOutput, 12);
    t->vorbereiten(512);
    Signal laut = signal(48000, 1.0f);
    for (int o = 0; o < 48000; o += 500) rechne(*t, laut, o, 500);
    EXPECT_LE(spitze(laut), 0.9885531f);
    // Staying under the ceiling proves little if the signal never gets near it. These counts show
    // that over 100 samples reach the upper range and that the peak passes 0.95.
    int gebogen = 0;
    for (float x : laut.l) gebogen += std::fabs(x) > 0.7943282f;
    EXPECT_GT(gebogen, 100);
    EXPECT_GT(spitze(laut), 0.95f);
}

TEST(TinctorRechne, EngineWechselBlendetUeber960)
{
    auto t = macheTinctor();
    t->vorbereiten(1024);
    Signal s = signal(4000);
    // One block on the starting engine first, so that the change below has something to fade from.
    rechne(*t, s, 0, 256);
    EXPECT_EQ(t->blende(), 1.0f);
    t->setzeParam(pEngine, 1);
    rechne(*t, s, 256, 480);
    // The new engine is reported as soon as the fade starts, not when it ends.
    EXPECT_EQ(t->engineInUse(), 1);
    EXPECT_NEAR(t->blende(), 0.5f, 1e-4);
    // 480 + 479 = 959 frames, one short of the end; the single frame after it must land on exactly
    // 1.
    rechne(*t, s, 736, 479);
    EXPECT_LT(t->blende(), 1.0f);
    rechne(*t, s, 1215, 1);
    EXPECT_EQ(t->blende(), 1.0f);
    // A second change within the fade restarts it.
    t->setzeParam(pEngine, 3);
    rechne(*t, s, 1216, 100);
    t->setzeParam(pEngine, 2);
    rechne(*t, s, 1316, 100);
    // Counted from the second change: 100 / 960, not 200 / 960.
    EXPECT_NEAR(t->blende(), 100.0f / 960.0f, 1e-4);
    // Clearing ends the fade at once but keeps the engine chosen last.
    t->leeren();
    EXPECT_EQ(t->blende(), 1.0f);
    EXPECT_EQ(t->engineInUse(), 2);
}

TEST(TinctorRechne, NaNInEinerStimmeLeertUndLaeuftWeiter)
{
    auto t = macheTinctor();
    t->vorbereiten(1024);
    Signal s = signal(48000);
    rechne(*t, s, 0, 9600);
    // The gain must have moved away from 1 beforehand, or its return to 1 could not show the
    // reset.
    EXPECT_NE(t->pegelGain(), 1.0f);
    t->stoereStimme(0, NAN);
    // Exactly one sub-block: in a longer call the level match would step again and the gain could
    // leave 1.
    rechne(*t, s, 9600, 32);
    EXPECT_EQ(t->pegelGain(), 1.0f) << "the engine cleared itself";
    for (int i = 9600; i < 9632; ++i) EXPECT_TRUE(std::isfinite(s.l[size_t(i)]) && std::isfinite(s.r[size_t(i)]));
    rechne(*t, s, 9632, 9600);
    float m = 0;
    // The first 4800 frames after the reset are left out to let the voices build up again; after
    // that there must be sound, not just finite zeros.
    for (int i = 9632 + 4800; i < 19232; ++i) {
        ASSERT_TRUE(std::isfinite(s.l[size_t(i)]));
        m = std::max(m, std::fabs(s.l[size_t(i)]));
    }
    EXPECT_GT(m, 0.05f);
}

TEST(TinctorRechne, StilleBleibtStille)
{
    for (int e = 0; e < 4; ++e) {
        auto t = macheTinctor();
        const auto* p = t->preset(17);  // Exciter Choir: excite noise on
        for (int i = 0; i < p->anzahl; ++i) t->setzeParam(i, p->werte[i]);
        // Set after the preset, whose loop writes parameters by index and could overwrite the
        // engine.
        t->setzeParam(pEngine, float(e));
        t->vorbereiten(1024);
        Signal s = signal(24000);
        rechne(*t, s, 0, 24000);
        Signal still{std::vector<float>(96000), std::vector<float>(96000)};
        for (int o = 0; o < 96000; o += 1000) rechne(*t, still, o, 1000);
        float m = 0;
        // Only the last half second of two is measured, giving tails and followers 1.5 s to die
        // away.
        for (int i = 72000; i < 96000; ++i)
            m = std::max({m, std::fabs(still.l[size_t(i)]), std::fabs(still.r[size_t(i)])});
        EXPECT_LT(m, 1e-6f) << "engine " << e;
    }
}

TEST(TinctorRechne, FreieUhrBeiStehendemHost)
{
    auto t = macheTinctor();
    // The host is stopped, so its position 77 must not be used; the free clock starts at 0 and
    // takes only the tempo.
    t->setzeSongzeit(false, 120, 77, 4);
    t->setzeParam(pVoxLane, 1);
    t->setzeParam(pLaneRate, 2);
    t->setzeParam(pLaneLength, 16);
    t->setzeParam(pGlide, 0);  // the shown pitch is then the plan's at once
    int v[16];
    for (int i = 0; i < 16; ++i) v[i] = i % 8;
    t->setzeLauf(0, v);
    t->vorbereiten(1000);
    Signal s = signal(24000);
    float aus[31];
    for (int o = 0; o < 24000; o += 1000) rechne(*t, s, o, 1000);
    // 24000 frames are 0.5 s, which at 120 beats per minute is one beat.
    EXPECT_NEAR(t->freiPosition(), 1.0, 1e-9);
    t->anzeigeDaten(aus, 31);
    // The step belongs to the start of the last block, at 23000 / 24000 of a beat, so it is still
    // 0. The next block starts on beat 1 and shows step 1.
    EXPECT_EQ(aus[29], 0.0f);
    rechne(*t, s, 0, 1000);
    t->anzeigeDaten(aus, 31);
    EXPECT_EQ(aus[29], 1.0f) << "the lane steps on a stopped host";
    EXPECT_EQ(aus[27], 0.0f);
    EXPECT_EQ(aus[26], 4.0f);
    // Lane value 1 moves the chord one degree up: voice 0 sits on D.
    EXPECT_NEAR(aus[0], 146.83f, 0.01f);
}

TEST(TinctorRechne, AllokiertNichts)
{
    auto t = macheTinctor();
    t->setzeParam(pExcite, 50);
    t->setzeParam(pAir, 8000);
    t->setzeParam(pFollow, 50);
    t->setzeParam(pVoxLane, 1);
    t->setzeParam(pBassLane, 1);
    int v[16];
    for (int i = 0; i < 16; ++i) v[i] = i - 7;
    t->setzeLauf(0, v);
    t->setzeLauf(1, v);
    const uint8_t akk[3] = {57, 60, 64};
    t->setzeAkkord(akk, 3, 0);
    t->vorbereiten(1024);
    Signal s = signal(48000);
    // The counter is created after preparation and a first block, so allocations up to here are
    // not held against the audio path.
    rechne(*t, s, 0, 1024);
    qiv::allokzaehler::Zaehlung z;
    for (int k = 0; k < 40; ++k) {
        // The three events take the rarer paths while counting: an engine fade, the clearing after
        // a NaN, and a host that starts to play.
        if (k == 10) t->setzeParam(pEngine, 3);
        if (k == 20) t->stoereStimme(3, NAN);
        if (k == 30) t->setzeSongzeit(true, 90, 12.5, 3);
        rechne(*t, s, k * 1024 % 40000, 1024);
    }
    EXPECT_EQ(z.anzahl(), 0u) << z.bericht();
}

TEST(TinctorRechne, LuftGrenzeBei19500)
{
    auto lauf = [](float air) {
        auto t = macheTinctor();
        t->setzeParam(pAir, air);
        t->vorbereiten(512);
        Signal s = signal(9600);
        for (int o = 0; o < 9600; o += 480) rechne(*t, s, o, 480);
        return s;
    };
    const Signal offen = lauf(20000), grenze = lauf(19500), knapp = lauf(19499);
    EXPECT_EQ(offen.l, grenze.l);
    EXPECT_EQ(offen.r, grenze.r);
    // The limit itself counts as open; just 1 Hz below it the filter must already change the
    // output.
    EXPECT_NE(offen.l, knapp.l);
}

TEST(TinctorFilter, HilbertNeunzigGrad)
{
    Hilbert h;
    float re = 0, im = 0;
    for (float hz : {200.0f, 1000.0f, 8000.0f}) {
        // Cleared so that the previous frequency's tail does not reach into the next measurement.
        h.null();
        double minB = 1e9, maxB = 0;
        for (int i = 0; i < 48000; ++i) {
            h.tick(std::sin(6.2831853f * hz * float(i) / 48000.0f), re, im);
            // The first half second is skipped as settling time. Were the pair only 80 degrees
            // apart, the magnitude would swing between about 0.91 and 1.08, far outside the 0.02
            // allowed.
            if (i > 24000) {
                const double b = std::sqrt(double(re) * re + double(im) * im);
                minB = std::min(minB, b);
                maxB = std::max(maxB, b);
            }
        }
        // 90 degrees apart at equal level: the pair's magnitude stays flat.
        EXPECT_NEAR(minB, 1.0, 0.02) << hz;
        EXPECT_NEAR(maxB, 1.0, 0.02) << hz;
    }
}

TEST(TinctorFilter, SvfTeiltUndWeicheSummiertFlach)
{
    Svf f;
    f.setze(1000.0f, 0.7071f);
    float hp = 0, lp = 0;
    for (int i = 0; i < 48000; ++i) {
        const auto a = f.tick(std::sin(6.2831853f * 50.0f * float(i) / 48000.0f));
        if (i > 24000) {
            hp = std::max(hp, std::fabs(a.hp));
            lp = std::max(lp, std::fabs(a.lp));
        }
    }
    EXPECT_NEAR(lp, 1.0f, 0.01f);
    // 50 Hz lies a factor of 20 below the cutoff; a second-order high-pass leaves about 1 / 400 =
    // 0.0025 of it.
    EXPECT_LT(hp, 0.01f);
    Weiche w;
    w.setze(300.0f);
    float m = 0;
    for (int i = 0; i < 48000; ++i) {
        // Measured at the split frequency itself, where both bands overlap most and a phase error
        // between them would show as a dip or a bump.
        const float y = w.allpass(std::sin(6.2831853f * 300.0f * float(i) / 48000.0f));
        if (i > 24000) m = std::max(m, std::fabs(y));
    }
    EXPECT_NEAR(m, 1.0f, 0.01f);
}

TEST(TinctorRechne, SnapVerzoegertTrockenUm1919)
{
    // Snap from the start: dry paths delayed by 1919 samples, wet silent until then.
    auto t = macheTinctor();
    // Chosen before the first block, so the run is delayed from its first sample and no fade blurs
    // the comparison.
    t->setzeParam(pEngine, 3);
    t->setzeParam(pMix, 0);
    t->vorbereiten(1024);
    Signal s = signal(9600);
    const Signal ein = s;
    for (int o = 0; o < 9600; o += 600) rechne(*t, s, o, 600);
    Weiche w[2];
    for (auto& x : w) x.setze(120.0f);
    std::vector<float> refL(9600), refR(9600);
    for (size_t i = 0; i < 9600; ++i) {
        float tl, hl, tr, hr;
        w[0].tick(ein.l[i], tl, hl);
        w[1].tick(ein.r[i], tr, hr);
        refL[i] = hl + 0.5f * (tl + tr);
        refR[i] = hr + 0.5f * (tl + tr);
    }
    double fehler = 0;
    // The delay line starts empty, so the output stays silent until sample 1919, which then has to
    // match reference sample 0.
    for (size_t i = 0; i < 1919; ++i) fehler = std::max({fehler, double(std::fabs(s.l[i])), double(std::fabs(s.r[i]))});
    for (size_t i = 1919; i < 9600; ++i)
        fehler = std::max({fehler, double(std::fabs(s.l[i] - refL[i - 1919])), double(std::fabs(s.r[i] - refR[i - 1919]))});
    EXPECT_LT(fehler, 1e-5);

    auto u = macheTinctor();
    u->setzeParam(pEngine, 3);
    u->setzeParam(pPunch, 0);
    u->vorbereiten(1024);
    Signal v = signal(4800);
    rechne(*u, v, 0, 4800);
    // Exact zero, not merely quiet: neither the dry nor the wet path may sound before the delay
    // has passed.
    for (int i = 0; i < 1919; ++i) ASSERT_EQ(v.l[size_t(i)], 0.0f) << i;
    EXPECT_GT(spitze(v), 0.01f);

    // Switching to Snap fades the dry paths over to the delayed ones in 960 samples.
    auto z = macheTinctor();
    z->setzeParam(pMix, 0);
    z->vorbereiten(1024);
    Signal q = signal(9600);
    const Signal qe = q;
    rechne(*z, q, 0, 4800);
    z->setzeParam(pEngine, 3);
    rechne(*z, q, 4800, 960);
    EXPECT_EQ(z->blende(), 1.0f);
    rechne(*z, q, 5760, 3840);
    Weiche w2[2];
    for (auto& x : w2) x.setze(120.0f);
    std::vector<float> r2(9600);
    for (size_t i = 0; i < 9600; ++i) {
        float tl, hl, tr, hr;
        w2[0].tick(qe.l[i], tl, hl);
        w2[1].tick(qe.r[i], tr, hr);
        r2[i] = hl + 0.5f * (tl + tr);
    }
    double f2 = 0;
    // The first sample compared, 5760, needs reference sample 3841, from before the switch at
    // 4800. The delay line therefore has to be fed while another engine is running, or the start
    // of this range would be wrong.
    for (size_t i = 5760; i < 9600; ++i) f2 = std::max(f2, double(std::fabs(q.l[i] - r2[i - 1919])));
    EXPECT_LT(f2, 1e-5);
}

TEST(TinctorRechne, OktavbaenderFolgenDemEingang)
{
    auto t = macheTinctor();
    t->setzeParam(pTrackbands, 100);
    t->vorbereiten(1024);
    Signal s{std::vector<float>(24000), std::vector<float>(24000)};
    for (size_t i = 0; i < 24000; ++i) s.l[i] = s.r[i] = 0.5f * std::sin(6.2831853f * 707.1f * float(i) / 48000.0f);
    rechne(*t, s, 0, 24000);
    // A follower of the rectified band: between the sine's mean and its peak.
    EXPECT_GT(t->bandHuelle(3), 0.32f);
    EXPECT_LT(t->bandHuelle(3), 0.5f);
    // Bands 2, 4 and 5 are left out, since filter slopes let some of the tone into the neighbours.
    for (int b : {0, 1, 6, 7}) EXPECT_LT(t->bandHuelle(b), 0.1f) << b;
    t->leeren();
    // leeren() must reset the followers at once rather than let them decay.
    for (int b = 0; b < 8; ++b) EXPECT_EQ(t->bandHuelle(b), 0.0f);
    // Off, the bands are not analysed at all.
    auto u = macheTinctor();
    u->vorbereiten(1024);
    rechne(*u, s, 0, 24000);
    EXPECT_EQ(u->bandHuelle(3), 0.0f);
}
