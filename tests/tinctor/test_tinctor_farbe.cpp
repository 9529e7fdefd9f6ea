// The stages around Tinctor's engines: arpeggio gate, bass sine, colour
// stages and the Track pitch detector, on their own and in the renderer.
#include "TinctorEffekt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tinctor;

namespace {

constexpr double kPi = 3.14159265358979;

double leistung(const std::vector<float>& x, double hz, size_t von, size_t bis)
{
    const double w = 2 * kPi * hz / 48000.0, k = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = von; i < bis; ++i) {
        const double s0 = x[i] + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return (s1 * s1 + s2 * s2 - k * s1 * s2) / double(bis - von);
}

float sinusWert(double hz, int i, float pegel = 1.0f) { return pegel * float(std::sin(2 * kPi * hz * i / 48000.0)); }

snarel::Skala cDur()
{
    snarel::Skala s{};
    snarel::skalaVorgabe(s);
    return s;
}

// Feeds the detector n samples of a sine and analyses every 1024 samples.
void fuettere(Tonhoehe& t, const snarel::Skala& s, double hz, int n, float pegel = 0.5f)
{
    for (int i = 0; i < n; ++i) {
        t.eingang(sinusWert(hz, i, pegel));
        if (t.neu >= 256) {
            t.neu = 0;
            t.analysiere(s);
        }
    }
}

} // namespace

TEST(TinctorArp, TabelleDerModi)
{
    struct Fall {
        int modus;
        std::vector<int> stimmen;
    };
    const Fall faelle[] = {
        {1, {0, 1, 2, 3, 0, 1}},       {2, {3, 2, 1, 0, 3, 2}},    {3, {0, 1, 2, 3, 2, 1, 0, 1}},
        {6, {0, 3, 1, 2, 0, 3}},       {7, {2, 1, 3, 0, 2, 1}},    {8, {0, 3, 1, 2, 1, 3, 0}},
    };
    for (const Fall& f : faelle)
        for (size_t s = 0; s < f.stimmen.size(); ++s) {
            float z[8];
            arp::ziele(f.modus, 4, int64_t(s), 0, 0.2f, z);
            for (int v = 0; v < 8; ++v)
                EXPECT_EQ(z[v], v == f.stimmen[s] ? 1.0f : 0.0f) << "mode " << f.modus << " step " << s << " voice " << v;
        }
    EXPECT_EQ(arp::wahl(1, 4, -1), 3);
    // Random: fixed per step, always a planned voice.
    for (int64_t s = -20; s < 20; ++s) {
        EXPECT_EQ(arp::wahl(4, 5, s), arp::wahl(4, 5, s));
        EXPECT_LT(arp::wahl(4, 5, s), 5);
        EXPECT_GE(arp::wahl(4, 5, s), 0);
    }
    float z[8];
    arp::ziele(1, 4, 0, 1, 0.7f, z);
    EXPECT_EQ(std::vector<float>(z, z + 8), (std::vector<float>{1, 1, 0, 0, 0, 0, 0, 0}));
    arp::ziele(1, 4, 0, 2, 0.7f, z);
    EXPECT_EQ(std::vector<float>(z, z + 8), (std::vector<float>{1, 0, 1, 0, 0, 0, 0, 0}));
    arp::ziele(1, 1, 3, 0, 0.9f, z);
    EXPECT_EQ(std::vector<float>(z, z + 8), (std::vector<float>{1, 0, 0, 0, 0, 0, 0, 0})) << "one voice sounds on";
    arp::ziele(5, 6, 3, 4, 0.3f, z);
    EXPECT_EQ(std::vector<float>(z, z + 8), (std::vector<float>{1, 1, 1, 1, 1, 1, 0, 0}));
    arp::ziele(5, 6, 3, 4, 0.6f, z);
    EXPECT_EQ(std::vector<float>(z, z + 8), (std::vector<float>(8, 0.0f)));
    arp::ziele(0, 3, 3, 4, 0.6f, z);
    EXPECT_EQ(std::vector<float>(z, z + 8), (std::vector<float>{1, 1, 1, 0, 0, 0, 0, 0}));
}

// In the renderer: the voice gains follow the gate over the song position.
TEST(TinctorArp, GateUndUpImRenderer)
{
    auto gains = [](int modus, double ppq) {
        auto t = macheTinctor();
        t->setzeParam(pNotes, 4);
        t->setzeParam(pArp, float(modus));
        t->setzeParam(pRate, 5);  // one quarter note per step
        t->vorbereiten(1024);
        std::vector<float> l(9600, 0.1f), r(9600, 0.1f);
        t->setzeSongzeit(true, 120, ppq, 4);
        t->rechne(l.data(), r.data(), 9600);  // 0.4 quarter notes
        float a[31];
        t->anzeigeDaten(a, 31);
        return std::vector<float>(a + 8, a + 12);
    };
    for (float g : gains(5, 0.0)) EXPECT_GT(g, 0.99f);
    for (float g : gains(5, 2.5)) EXPECT_LT(g, 0.01f) << "silent in the second half of the step";
    const auto up = gains(1, 2.05);
    for (int v = 0; v < 4; ++v) {
        if (v == 2) EXPECT_GT(up[size_t(v)], 0.99f);
        else EXPECT_LT(up[size_t(v)], 0.01f) << v;
    }
}

TEST(TinctorOtt, GewinnJePegel)
{
    EXPECT_NEAR(ottGainDb(-30), 0.0f, 0.2f);
    EXPECT_NEAR(ottGainDb(-10), -7.5f, 0.2f);
    EXPECT_NEAR(ottGainDb(-60), 13.3f, 0.2f);
    EXPECT_NEAR(ottGainDb(-80), 0.0f, 0.2f);
    EXPECT_NEAR(ottGainDb(-90), 0.0f, 0.2f);
    EXPECT_NEAR(ottGainDb(-75), 18.0f, 1e-4f) << "upward gain is capped";

    // A 400 Hz sine, whose leaks into the low and high bands stay far below
    // it, measured after the compressor has settled: the mid band gets the
    // gain of its detector level (a peak follower, a little under the sine's
    // peak), scaled in dB by the amount a.
    for (float a : {1.0f, 0.5f}) {
        for (float dbfs : {-10.0f, -30.0f, -60.0f}) {
            Ott o;
            const float amp = std::pow(10.0f, dbfs / 20.0f);
            double ein = 0, aus = 0;
            for (int i = 0; i < 48000; ++i) {
                float l = sinusWert(400, i, amp), r = l;
                const float x = l;
                o.tick(l, r, a);
                if (i >= 24000) {
                    ein += double(x) * x;
                    aus += double(l) * l;
                }
            }
            const double db = 10 * std::log10(aus / ein);
            const float L = 20.0f * std::log10(o.huelle[1] + 1e-9f);
            EXPECT_NEAR(L, dbfs, 2.5f);
            // The detector ripples over each cycle, so the mean gain sits
            // a little off the gain at the mean level.
            EXPECT_NEAR(db, ottGainDb(L) * a, 0.5) << dbfs << " dBFS at " << a;
            if (dbfs == -10.0f) {
                EXPECT_LT(db, -2.0 * a);
            }
            if (dbfs == -60.0f) {
                EXPECT_GT(db, 6.0 * a);
            }
        }
    }
    // Below its threshold amount the compressor is an all-pass of the input.
    Ott o;
    double ein = 0, aus = 0;
    for (int i = 0; i < 48000; ++i) {
        float l = sinusWert(300, i, 0.5f), r = l;
        ein += double(l) * l;
        o.tick(l, r, 0.0005f);
        aus += double(l) * l;
    }
    EXPECT_NEAR(aus / ein, 1.0, 0.01);
}

TEST(TinctorSchieber, PositivSenktNegativHebt)
{
    for (float hz : {10.0f, -10.0f}) {
        Schieber s;
        std::vector<float> y(48000);
        for (int i = 0; i < 48000; ++i) {
            float l = sinusWert(1000, i, 0.5f), r = l;
            s.tick(l, r, 1.0f, hz);
            y[size_t(i)] = l;
        }
        const double ziel = leistung(y, 1000 - hz, 4800, 48000);
        EXPECT_GT(ziel, 100 * leistung(y, 1000 + hz, 4800, 48000)) << hz;
        EXPECT_GT(ziel, 100 * leistung(y, 1000, 4800, 48000)) << hz;
    }
}

TEST(TinctorVokal, MitteAusDemMittel)
{
    EXPECT_NEAR(vokalMitte(std::log2(261.63)), 523.26f, 0.02f);
    EXPECT_NEAR(vokalMitte(std::log2(1000.0)), 500.0f, 0.01f);
    EXPECT_NEAR(vokalMitte(std::log2(3000.0)), 750.0f, 0.01f);
    // In the renderer: one voice planned on C3 gives the centre on C5.
    auto t = macheTinctor();
    t->setzeParam(pNotes, 1);
    t->setzeParam(pVowel, 50);
    t->vorbereiten(512);
    std::vector<float> l(64, 0.1f), r(64, 0.1f);
    t->rechne(l.data(), r.data(), 64);
    EXPECT_NEAR(std::exp2(t->zielTonhoehe(0)), 130.81, 0.01);
    EXPECT_NEAR(t->vokalZentrum(), 523.25f, 0.02f);
}

TEST(TinctorWobble, FegtJeSchritt)
{
    EXPECT_NEAR(wobbleHz(1, 1, 120), 16000.0f, 0.5f);
    EXPECT_NEAR(wobbleHz(0, 1, 120), 180.0f, 0.05f);
    EXPECT_NEAR(wobbleHz(0, 1, 40), 120.0f, 0.05f);
    EXPECT_NEAR(wobbleHz(0, 1, 300), 450.0f, 0.1f);

    for (float wobble : {100.0f, -100.0f}) {
        auto t = macheTinctor();
        t->setzeParam(pWobble, wobble);
        t->setzeParam(pRate, 5);
        t->vorbereiten(512);
        std::vector<float> l(32, 0.1f), r(32, 0.1f);
        auto bei = [&](double phase) {
            t->setzeSongzeit(true, 120, 10.0 + phase, 4);
            t->rechne(l.data(), r.data(), 32);
            return t->wobbleHzJetzt();
        };
        if (wobble > 0) {
            EXPECT_NEAR(bei(0.0), 180.0f, 0.05f);
            EXPECT_NEAR(bei(0.5), 16000.0f, 0.5f);
            EXPECT_NEAR(bei(0.25), std::exp2(13.965784f - 0.5f * (13.965784f - std::log2(180.0f))), 0.5f);
        } else {
            EXPECT_NEAR(bei(0.0), 16000.0f, 0.5f);
            EXPECT_NEAR(bei(0.5), std::exp2(13.965784f - 0.5f * (13.965784f - std::log2(180.0f))), 0.5f);
            EXPECT_NEAR(bei(0.999), 180.0f, 1.0f);
        }
        float a[31];
        t->anzeigeDaten(a, 31);
        EXPECT_GT(a[25], 0.0f);
    }
    auto aus = macheTinctor();
    aus->vorbereiten(512);
    std::vector<float> l(32, 0.1f), r(32, 0.1f);
    aus->rechne(l.data(), r.data(), 32);
    EXPECT_EQ(aus->wobbleHzJetzt(), 16000.0f);
}

TEST(TinctorCrush, HaltenUndStufen)
{
    Crush c;
    c.setze(1.0f);
    std::vector<float> gehalten;
    for (int i = 0; i < 60; ++i) {
        float l = 0.01f * float(i), r = -l;
        c.tick(l, r, 1.0f);
        gehalten.push_back(c.halt[0]);
        EXPECT_EQ(c.halt[1], -c.halt[0]);
    }
    // Full crush: a new held value every 15 samples, on a grid of 1/4.
    for (int i = 0; i < 60; ++i) {
        EXPECT_EQ(std::fmod(gehalten[size_t(i)] * 4.0f, 1.0f), 0.0f) << i;
        if (i >= 15 && i % 15 != 14) {
            EXPECT_EQ(gehalten[size_t(i)], gehalten[size_t(i - 1)]) << i;
        }
    }
    EXPECT_EQ(gehalten[14], 0.25f);  // 0.14 rounds to 0.25
    EXPECT_EQ(gehalten[29], 0.25f);  // 0.29
    EXPECT_EQ(gehalten[44], 0.5f);   // 0.44
    // At 0.1 the step is 2^-12.8 and the hold 1.14 samples.
    Crush f;
    f.setze(0.1f);
    int neu = 0;
    float vorher = 0;
    for (int i = 0; i < 114; ++i) {
        float l = 0.001f * float(i) + 0.3f, r = l;
        f.tick(l, r, 0.1f);
        neu += f.halt[0] != vorher;
        vorher = f.halt[0];
    }
    EXPECT_EQ(neu, 100);
}

TEST(TinctorBass, StartetSofortUndGleitet)
{
    Bass b;
    b.teil(true, std::log2(100.0));
    EXPECT_EQ(b.tonhoehe, std::log2(100.0)) << "a silent bass starts on its pitch";
    float spitze = 0;
    for (int i = 0; i < 24000; ++i) spitze = std::max(spitze, std::fabs(b.tick(0.5f, 0.0f)));
    EXPECT_NEAR(b.gain, 1.0f, 1e-3f);
    EXPECT_NEAR(spitze, 0.7f, 0.01f);
    b.teil(true, std::log2(200.0));
    EXPECT_EQ(b.tonhoehe, std::log2(100.0)) << "a sounding bass glides";
    for (int i = 0; i < 576; ++i) b.tick(0.5f, 0.0f);
    EXPECT_NEAR(b.tonhoehe - std::log2(100.0), 1.0 - std::exp(-1.0), 0.01) << "12 ms";
    // Switched off it fades, and the low band comes back.
    b.teil(false, 0);
    float y = 0;
    for (int i = 0; i < 48000; ++i) y = b.tick(0.5f, 0.25f);
    EXPECT_NEAR(y, 0.25f, 1e-4f);

    // In the renderer: slot 30 shows the bass lane's pitch.
    auto t = macheTinctor();
    t->setzeParam(pBassLane, 1);
    int v[16];
    for (int i = 0; i < 16; ++i) v[i] = 0;
    t->setzeLauf(1, v);
    t->vorbereiten(1024);
    std::vector<float> l(4800), r(4800);
    for (int i = 0; i < 4800; ++i) l[size_t(i)] = r[size_t(i)] = sinusWert(1000, i, 0.3f);
    t->rechne(l.data(), r.data(), 4800);
    float a[31];
    t->anzeigeDaten(a, 31);
    EXPECT_NEAR(a[30], std::exp2(t->bassTonhoehe(0)), 0.01);
    EXPECT_NEAR(t->bass().gain, 1.0f - std::exp(-4800 * 0.0010411143), 0.01);
}

TEST(TinctorTon, StufeAufDerTonart)
{
    const auto s = cDur();
    EXPECT_EQ(stufeAusCent(s, -300.0), 5);
    EXPECT_EQ(stufeAusCent(s, 300.0), 1) << "midway: the lower step stays";
    EXPECT_EQ(stufeAusCent(s, -50.0), 6) << "the period only when strictly nearer";
    EXPECT_EQ(stufeAusCent(s, -49.0), 0);
    EXPECT_EQ(stufeAusCent(s, 2400.0 + 705.0), 4);
    EXPECT_EQ(stufeAusCent(s, -2400.0 - 1190.0), 0);
}

TEST(TinctorTon, SinusTonhoehen)
{
    const auto s = cDur();
    struct Fall {
        double hz;
        int stufe;
        double gemessen;
    };
    for (const Fall& f : {Fall{220, 5, 220}, Fall{440, 5, 440}, Fall{2000, 6, 1000}, Fall{98, 4, 98}}) {
        Tonhoehe t;
        fuettere(t, s, f.hz, 4096 + 2048);
        EXPECT_TRUE(t.gueltig) << f.hz;
        EXPECT_EQ(t.erkannt, f.stufe) << f.hz;
        EXPECT_NEAR(t.letzteHz, f.gemessen, f.gemessen * 0.003) << f.hz;
    }
    // Below 1e-6 mean square nothing changes.
    Tonhoehe leise;
    fuettere(leise, s, 220, 8192, 0.001f);
    EXPECT_FALSE(leise.gueltig);
    EXPECT_EQ(leise.kandidat, -1);
    EXPECT_EQ(leise.letzteHz, 0.0f);
    // Noise has no period below the threshold: nothing either.
    Tonhoehe r;
    uint32_t z = 3;
    for (int i = 0; i < 8192; ++i) {
        z = z * 1664525u + 1013904223u;
        r.eingang(float(z >> 9) / 4194304.0f - 1.0f);
        if (r.neu >= 256) {
            r.neu = 0;
            r.analysiere(s);
        }
    }
    EXPECT_FALSE(r.gueltig);
}

TEST(TinctorTon, BestaetigungUeberZweiErgebnisse)
{
    Tonhoehe t;
    t.bestaetige(2);
    EXPECT_FALSE(t.gueltig);
    t.bestaetige(2);
    EXPECT_TRUE(t.gueltig);
    EXPECT_EQ(t.erkannt, 2);
    // D, E, E: only the third changes the degree.
    t.bestaetige(3);
    EXPECT_EQ(t.erkannt, 2);
    t.bestaetige(4);
    EXPECT_EQ(t.erkannt, 2);
    t.bestaetige(4);
    EXPECT_EQ(t.erkannt, 4);
    // A stray result between equal ones changes nothing.
    t.bestaetige(1);
    t.bestaetige(4);
    t.bestaetige(1);
    EXPECT_EQ(t.erkannt, 4);
}

// Track mode in the renderer: the detected degree steers the plan, and a
// clear forgets it until two analyses agree again.
TEST(TinctorTon, TrackImRenderer)
{
    auto t = macheTinctor();
    t->setzeParam(pSource, 1);
    t->setzeParam(pNotes, 1);
    t->vorbereiten(1024);
    std::vector<float> l(24000), r(24000);
    auto block = [&](int von, int n) {
        for (int i = 0; i < n; ++i) l[size_t(i)] = r[size_t(i)] = sinusWert(220, von + i, 0.4f);
        t->rechne(l.data(), r.data(), n);
    };
    block(0, 12000);
    EXPECT_TRUE(t->tonErkennung().gueltig);
    EXPECT_EQ(t->tonErkennung().erkannt, 5);
    block(12000, 1024);
    float a[31];
    t->anzeigeDaten(a, 31);
    EXPECT_EQ(a[16], 5.0f) << "the voice is planned on A";
    t->leeren();
    EXPECT_FALSE(t->tonErkennung().gueltig);
    block(13024, 2048);
    EXPECT_FALSE(t->tonErkennung().gueltig);
    block(15072, 8192);
    EXPECT_TRUE(t->tonErkennung().gueltig);
    // Away from Track the detector stops but keeps what it found.
    t->setzeParam(pSource, 0);
    for (int i = 0; i < 12000; ++i) l[size_t(i)] = r[size_t(i)] = sinusWert(330, i, 0.4f);
    t->rechne(l.data(), r.data(), 12000);
    EXPECT_EQ(t->tonErkennung().erkannt, 5);
}
