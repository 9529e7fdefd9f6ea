// Sorvel's post section through the engine's block loop: a known 96 kHz
// signal stands in for the voices, the transport runs the swell and scrub clock.
#include "SorvelInstrument.h"

#include "Allokzaehler.h"
#include "Skala.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using sorvel::SorvelInstrument;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kBeat = 24000; // output samples per beat at 120 BPM

struct Lauf {
    std::unique_ptr<SorvelInstrument> e = sorvel::macheSorvel();
    std::function<float(int64_t)> quelle; // 96 kHz entry index -> value, both channels
    int64_t n96 = 0;
    std::vector<float> l, r;

    Lauf()
    {
        e->vorbereiten(1024);
        e->setzeKratzQuelle(
            [](void* c, float* kl, float* kr, int n) {
                auto* a = static_cast<Lauf*>(c);
                for (int i = 0; i < n; ++i) {
                    const float v = a->quelle ? a->quelle(a->n96 + i) : 0.0f;
                    kl[i] = v;
                    kr[i] = v;
                }
                a->n96 += n;
            },
            this);
        for (const char* id : {"dirt", "comp", "tone", "swell", "scrub", "space", "level"}) setze(id, 0.0f);
        e->setzeTransport4(true, 120.0, 0.0, 4.0);
    }
    void setze(const char* id, float v) { e->setzeParam(SorvelInstrument::paramIndex(id), v); }
    void samples(int n, int block = 256)
    {
        std::vector<float> a(static_cast<size_t>(block)), b(static_cast<size_t>(block));
        while (n > 0) {
            const int m = std::min(n, block);
            e->rechne(a.data(), b.data(), m);
            l.insert(l.end(), a.begin(), a.begin() + m);
            r.insert(r.end(), b.begin(), b.begin() + m);
            n -= m;
        }
    }
};

// A signal that differs from beat to beat: a slow glide from 200 Hz upwards.
float gleiten(int64_t k)
{
    const double t = double(k) / 96000.0;
    return float(0.4 * std::sin(2.0 * kPi * (200.0 * t + 40.0 * t * t)));
}

double korrelation(const float* a, const float* b, int n, int schritt_b)
{
    double ab = 0, aa = 0, bb = 0;
    for (int i = 0; i < n; ++i) {
        const double x = a[i], y = b[ptrdiff_t(i) * schritt_b];
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    return ab / std::sqrt(aa * bb + 1e-30);
}

float weich(float y) { return y * (y * y + 27.0f) / (9.0f * y * y + 27.0f); }

} // namespace

// With every post control at 0 and level 0 dB only the decimation filter, the
// DC blocker and the limiter above 0.6 touch the voices' signal.
TEST(SorvelNach, NeutralLaesstNurFilterGleichanteilUndBegrenzer)
{
    for (float amp : {0.5f, 1.0f}) {
        Lauf a;
        a.quelle = [amp](int64_t k) { return float(amp * std::sin(2.0 * kPi * 440.0 * double(k) / 96000.0)); };
        a.samples(9600);
        static const snarel::FirTab fir;
        float ring[256] = {};
        float dc = 0.0f, groesst = 0.0f;
        for (int i = 0; i < 9600; ++i) {
            ring[(2 * i) & 255] = a.quelle(2 * i);
            ring[(2 * i + 1) & 255] = a.quelle(2 * i + 1);
            float y = 0.0f;
            for (int j = 0; j < 65; ++j) y += fir.tap[j] * ring[(2 * i + 1 - j) & 255];
            dc += (y - dc) * 0.0016f;
            y -= dc;
            const float b = std::fabs(y);
            if (b >= 0.6f) y = std::copysign(0.6f + 0.38f * weich(std::min((b - 0.6f) / 0.38f, 3.0f)), y);
            ASSERT_NEAR(a.l[size_t(i)], y, 2e-5f) << "amp " << amp << " sample " << i;
            ASSERT_EQ(a.l[size_t(i)], a.r[size_t(i)]);
            groesst = std::max(groesst, std::fabs(a.l[size_t(i)]));
        }
        if (amp < 0.6f) EXPECT_LT(groesst, 0.6f);
        else EXPECT_GT(groesst, 0.9f);
        EXPECT_LE(groesst, 0.98f);
    }
}

// Swell 100, "Ramp", one beat at 120 BPM: the gain climbs 0 -> 1 over each
// half second and falls back at the beat (on the clock 16 samples back).
TEST(SorvelNach, SwellRampeProSchlag)
{
    Lauf a;
    a.setze("swell", 100);
    a.setze("swell_shape", 0);
    a.setze("swell_rate", 0);
    a.quelle = [](int64_t k) { return float(0.3 * std::sin(2.0 * kPi * 1000.0 * double(k) / 96000.0)); };
    std::vector<float> gain;
    for (int i = 0; i < 4 * kBeat / 16; ++i) {
        a.samples(16, 16);
        gain.push_back(a.e->swellGain());
    }
    for (int beat = 1; beat < 4; ++beat) {
        const int start = beat * kBeat + 16; // output sample where the beat begins after the latency
        auto g = [&](int sample) { return gain[size_t(sample / 16 - 1)]; };
        EXPECT_NEAR(g(start + kBeat / 4), 0.25f, 0.02f) << beat;
        EXPECT_NEAR(g(start + kBeat / 2), 0.5f, 0.02f) << beat;
        EXPECT_GT(g(start - 16), 0.98f) << beat;
        EXPECT_LT(g(start + 400), 0.05f) << beat;
    }
    // Swell off: the gain returns to exactly 1.
    a.setze("swell", 0);
    a.samples(9600);
    EXPECT_EQ(a.e->swellGain(), 1.0f);
}

// Scrub 100 with chance and reverse 100, one-beat slices: each beat plays the
// beat before it backwards. Before one slice and 145 samples are recorded the
// output stays dry.
TEST(SorvelNach, ScrubRueckwaertsUndTrockenVorDerAufnahme)
{
    auto einstellen = [](Lauf& a, float scrub) {
        a.setze("scrub", scrub);
        a.setze("scrub_chance", 100);
        a.setze("scrub_reverse", 100);
        a.setze("scrub_stutter", 0);
        a.setze("scrub_size", 3);
        a.setze("scrub_freeze", 0);
        a.quelle = gleiten;
    };
    Lauf trocken, nass;
    einstellen(trocken, 0);
    einstellen(nass, 100);
    trocken.samples(5 * kBeat);
    nass.samples(5 * kBeat);
    // Beat 1 starts with 24016 samples recorded, fewer than a beat plus 145: dry.
    for (int i = 0; i < 2 * kBeat + 16; ++i) ASSERT_EQ(nass.l[size_t(i)], trocken.l[size_t(i)]) << i;
    EXPECT_EQ(nass.e->scrubZustand(), 2);
    for (int beat = 2; beat <= 4; ++beat) {
        const int B = beat * kBeat + 16;
        const float* s = nass.l.data() + B + 144;
        const float* d = trocken.l.data() + B - 1 - 144;
        EXPECT_GT(korrelation(s, d, kBeat - 288, -1), 0.999) << beat;
        // The slice start is faded in over 144 samples from the dry signal.
        double sprung = 0;
        for (int i = B - 4; i < B + 200; ++i)
            sprung = std::max(sprung, double(std::fabs(nass.l[size_t(i + 1)] - nass.l[size_t(i)])));
        EXPECT_LT(sprung, 0.06) << beat;
    }
    // Scrub off: once the slice has faded out the display shows no scrub,
    // without waiting for the next boundary.
    nass.setze("scrub", 0);
    nass.samples(kBeat / 2);
    EXPECT_EQ(nass.e->scrubZustand(), 0);
}

// Freeze loops one slice at every boundary until switched off; switching it
// off discards the recording, so slices play dry until enough is recorded.
TEST(SorvelNach, FrierenWiederholtBisAus)
{
    Lauf trocken, nass;
    for (Lauf* a : {&trocken, &nass}) {
        a->setze("scrub", a == &nass ? 100 : 0);
        a->setze("scrub_chance", 100);
        a->setze("scrub_reverse", 0);
        a->setze("scrub_stutter", 0);
        a->setze("scrub_size", 3);
        a->setze("scrub_freeze", 1);
        a->quelle = gleiten;
        a->samples(5 * kBeat);
    }
    EXPECT_TRUE(nass.e->gefroren());
    EXPECT_EQ(nass.e->scrubZustand(), 5);
    const int B2 = 2 * kBeat + 16;
    // Beat 2 replays beat 1; beats 3 and 4 repeat exactly the same slice.
    EXPECT_GT(korrelation(nass.l.data() + B2 + 200, trocken.l.data() + B2 - kBeat + 200, kBeat - 400, 1), 0.999);
    for (int beat = 3; beat <= 4; ++beat) {
        const int B = beat * kBeat + 16;
        for (int i = 200; i < kBeat - 200; ++i)
            ASSERT_NEAR(nass.l[size_t(B + i)], nass.l[size_t(B2 + i)], 1e-6f) << beat << " " << i;
    }
    nass.setze("scrub_freeze", 0);
    trocken.setze("scrub_freeze", 0);
    nass.samples(3 * kBeat);
    trocken.samples(3 * kBeat);
    EXPECT_FALSE(nass.e->gefroren());
    // Beat 5 unfreezes and clears the count; beat 6 still lacks a slice plus 145.
    for (int i = 5 * kBeat + 16 + 200; i < 7 * kBeat + 16; ++i) ASSERT_EQ(nass.l[size_t(i)], trocken.l[size_t(i)]) << i;
    EXPECT_NE(nass.l[size_t(7 * kBeat + 16 + 1000)], trocken.l[size_t(7 * kBeat + 16 + 1000)]);
}

// A sudden 150 from the voices resets the whole instrument and outputs 0 for
// that sample; the limiter keeps every sample within 0.98.
TEST(SorvelNach, SicherheitsRuecksetzungUndBegrenzer)
{
    // 150 as the fault level asks; a NaN or an infinity from the voices is a fault too.
    for (float fehler : {150.0f, -150.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        Lauf a;
        qivtarn::Note n;
        n.art = qivtarn::Note::An;
        n.hoehe = 60;
        n.staerke = 100;
        a.e->note(n, 0);
        const int64_t ab = 2 * 4800;
        a.quelle = [ab, fehler](int64_t k) { return k < ab ? 0.3f : fehler; };
        a.samples(4800);
        EXPECT_EQ(a.e->lebendeStimmen(), 1);
        EXPECT_EQ(a.e->stimme(0).aktiv, 1);
        a.samples(4800);
        int erste = -1;
        for (int i = 4800; i < 9600; ++i)
            if (a.l[size_t(i)] == 0.0f) {
                erste = i;
                break;
            }
        ASSERT_GE(erste, 4800) << fehler;
        EXPECT_LT(erste, 4800 + 40) << fehler;
        if (std::isfinite(fehler)) {
            EXPECT_GT(std::fabs(a.l[size_t(erste - 1)]), 0.9f); // loud and limited just before
        }
        EXPECT_EQ(a.r[size_t(erste)], 0.0f);
        EXPECT_EQ(a.e->stimme(0).aktiv, 0) << fehler;
        EXPECT_EQ(a.e->lebendeStimmen(), 0) << fehler;
        for (size_t i = 0; i < a.l.size(); ++i) {
            ASSERT_TRUE(std::isfinite(a.l[i])) << fehler << " " << i;
            ASSERT_LE(std::fabs(a.l[i]), 0.98f) << fehler << " " << i;
        }
    }

    // Loud but below the fault level: limited, never reset.
    for (float amp : {2.0f, 40.0f}) {
        Lauf b;
        b.setze("level", 6);
        b.quelle = [amp](int64_t k) { return float(amp * std::sin(2.0 * kPi * 300.0 * double(k) / 96000.0)); };
        b.samples(9600);
        float groesst = 0;
        for (float x : b.l) groesst = std::max(groesst, std::fabs(x));
        EXPECT_LE(groesst, 0.98f) << amp;
        EXPECT_GT(groesst, 0.975f) << amp;
    }
}

// A reset in the middle of a control tick clears the decimator's past: from
// the next sample on the output is that of a fresh engine that heard silence
// up to the fault, with compressor and reverb running.
TEST(SorvelNach, RuecksetzungMittenImTaktBeginntVonStille)
{
    constexpr int64_t kFehler = 2 * 4805 + 1; // the second input of output sample 4805
    Lauf a, b;
    for (Lauf* x : {&a, &b}) {
        x->setze("comp", 50);
        x->setze("space", 30);
        x->setze("tone", 40);
    }
    a.quelle = [](int64_t k) {
        if (k == kFehler) return std::numeric_limits<float>::quiet_NaN();
        return k < kFehler ? 0.3f * float(std::sin(double(k) * 0.01)) : gleiten(k);
    };
    b.quelle = [](int64_t k) { return k <= kFehler ? 0.0f : gleiten(k); };
    a.samples(9600, 250);
    b.samples(9600, 250);
    EXPECT_EQ(a.l[4805], 0.0f);
    EXPECT_NE(a.l[4804], 0.0f);
    for (size_t i = 4806; i < 9600; ++i) {
        ASSERT_EQ(a.l[i], b.l[i]) << i;
        ASSERT_EQ(a.r[i], b.r[i]) << i;
    }
    EXPECT_GT(std::fabs(a.l[5000]), 0.01f);
}

// Space 0 clears the reverb once; raising it again starts from silence.
TEST(SorvelNach, RaumNullLeertDenHall)
{
    auto impuls = [](int64_t k) { return k < 2 * 4800 ? float(0.3 * std::sin(double(k) * 0.05)) : 0.0f; };
    Lauf mitPause, ohneHall, durch;
    for (Lauf* a : {&mitPause, &ohneHall, &durch}) {
        a->setze("space", a == &ohneHall ? 0 : 100);
        a->setze("space_size", 90);
        a->quelle = impuls;
        a->samples(9600);
    }
    // The tail rings on after the input stopped.
    float schwanz = 0;
    for (int i = 6000; i < 9600; ++i) schwanz = std::max(schwanz, std::fabs(durch.l[size_t(i)] - ohneHall.l[size_t(i)]));
    EXPECT_GT(schwanz, 0.01f);
    mitPause.setze("space", 0);
    mitPause.samples(24000);
    ohneHall.samples(24000);
    durch.samples(24000);
    for (Lauf* a : {&mitPause, &ohneHall}) {
        a->setze("space", 100);
        a->samples(9600);
    }
    durch.samples(9600);
    const size_t ab = 9600 + 24000;
    double diffDurch = 0;
    for (size_t i = ab; i < ab + 9600; ++i) {
        ASSERT_EQ(mitPause.l[i], ohneHall.l[i]) << i;
        diffDurch = std::max(diffDurch, double(std::fabs(durch.l[i] - ohneHall.l[i])));
    }
    EXPECT_GT(diffDurch, 1e-4);
}

// The scrub pattern is a function of the position and the seed: passing the
// same stretch of song again gives the same output.
TEST(SorvelNach, ScrubMusterHaengtAnPositionUndSaat)
{
    auto lauf = [](float saat) {
        Lauf a;
        a.setze("scrub", 100);
        a.setze("scrub_chance", 50);
        a.setze("scrub_reverse", 50);
        a.setze("scrub_stutter", 50);
        a.setze("scrub_size", 1);
        a.setze("scrub_seed", saat);
        a.quelle = gleiten;
        a.samples(4 * kBeat);
        return a.l;
    };
    const auto x = lauf(1), y = lauf(1), z = lauf(7);
    EXPECT_EQ(x, y);
    EXPECT_NE(x, z);
}

// Every post stage on, after vorbereiten: rendering allocates nothing.
TEST(SorvelNach, AlleStufenOhneAllokation)
{
    Lauf a;
    for (auto [id, v] : std::initializer_list<std::pair<const char*, float>>{
             {"dirt", 80}, {"comp", 70}, {"tone", -40}, {"swell", 60}, {"swell_shape", 1}, {"scrub", 100},
             {"scrub_chance", 100}, {"scrub_stutter", 60}, {"scrub_size", 0}, {"scrub_freeze", 1}, {"space", 50}})
        a.setze(id, v);
    a.quelle = gleiten;
    std::vector<float> l(512), r(512);
    a.e->rechne(l.data(), r.data(), 512);
    qiv::allokzaehler::Zaehlung z;
    for (int i = 0; i < 400; ++i) a.e->rechne(l.data(), r.data(), 512);
    EXPECT_EQ(z.anzahl(), 0u);
    for (float x : l) ASSERT_TRUE(std::isfinite(x));
}
