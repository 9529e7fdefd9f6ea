// One Surlow voice driven as the engine drives it: started with a factory
// value vector, controlled at the control rate, ramped every 16 samples and
// rendered sample by sample.
#include "Programme.h"
#include "Voice.h"
#include "Welle.h"

#include "../gemeinsam/Tonhoehe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using murv::Voice;
namespace vr = murv::vrow;

// p points into w's storage, so a value written through p also reaches controls(), which is handed
// both p and the whole vector w.data(). zeit is the voice's clock in seconds; steuere() advances
// it.
struct Stimme {
    murv::Werte w = murv::factory(0);
    float* p = w.data() + murv::kSystemA;
    murv::Tuning tuning; // neutral
    murv::Body body; // at rest
    murv::SampleView sample;
    std::unique_ptr<Voice> v = std::make_unique<Voice>();
    double rate = 48000.0;
    double zeit = 0.0;

    Stimme()
    {
        // Fields 0 and 1 of a route are its source and target. Clearing them on the 16 routes
        // keeps the factory patch's modulation out of the exact values expected below; the
        // remaining fields keep their factory contents until route() fills them.
        for (int k = 0; k < 16; ++k) p[vr::kRoute + vr::kRouteStride * k] = p[vr::kRoute + vr::kRouteStride * k + 1] = 0;
    }
    // Fills the eight fields of route k with a plain linear connection. Tests that need more
    // overwrite single fields afterwards: 3 for bipolar, 4 for the curve exponent and 7 for
    // smoothing.
    void route(int k, int von, int nach, float depth)
    {
        float* r = p + vr::kRoute + vr::kRouteStride * k;
        r[0] = float(von);
        r[1] = float(nach);
        r[2] = depth;
        r[3] = 0;
        r[4] = 1;
        r[5] = -1;
        r[6] = 1;
        r[7] = 0;
    }
    // Switches off whatever would colour the oscillator: morph, FM index, feedback, fold and
    // ensemble, with the symmetry centred. The tests call it ahead of start(), so the first
    // control step already sees these values.
    void reinerSinus()
    {
        p[vr::kSourceType] = 0;
        p[vr::kMorph] = 0;
        p[vr::kSymmetry] = 0.5f;
        p[vr::kIndex] = p[vr::kFeedback] = p[vr::kFold] = p[vr::kEnsemble] = 0;
    }
    // A note start is followed at once by a control step with dt = 0, which fills routes, sources
    // and targetPitch. Tests can therefore read them before a sample is rendered.
    void start(float pitch = 69.0f, uint32_t seed = 1234, Voice* ziel = nullptr)
    {
        (ziel ? ziel : v.get())->startNote(1, 0, int(pitch), 0, pitch, 1.0f, false, -1, p, rate, seed, -200.0f,
                                          false, sample);
        steuere(0.0f, ziel);
    }
    void steuere(float dt, Voice* ziel = nullptr)
    {
        // The beat position is zeit * 2 because 120 beats per minute are two per second: at zeit =
        // 0.5 the voice is told beat 1.0. The clock moves before the call, so controls() sees the
        // time at the end of dt.
        zeit += dt;
        (ziel ? ziel : v.get())->controls(p, w.data(), tuning, body, zeit * 2.0, zeit, 120.0, dt, 0.0f);
    }
    // n samples of the engine's loop: ramps every 16, controls at 120 Hz.
    std::vector<float> spiele(int n, bool rechts = false)
    {
        // The sample counter starts at zero on every call. spiele(1) therefore sets up a fresh
        // ramp for its one sample and, at the rates used here, runs no control step; tests use
        // this to render without moving the controls.
        std::vector<float> aus;
        // The division is cut to whole samples, 400 at 48000 Hz but 367 instead of 367.5 at 44100
        // Hz. The dt passed below is schritt / rate, so the control clock still agrees with the
        // samples rendered.
        const int schritt = int(rate / 120.0);
        for (int i = 0; i < n; ++i) {
            if (i % 16 == 0) v->subblock(p, 16);
            float l = 0, r = 0;
            v->render(p, sample, l, r);
            aus.push_back(rechts ? r : l);
            if ((i + 1) % schritt == 0) steuere(float(schritt / rate));
        }
        return aus;
    }
};

// The oscillator sources' AVX2 build and their baseline build give the same
// samples, for each source at each oversampling factor.
TEST(SurlowVoice, Avx2GleichBasis)
{
    if (!Voice::waehleAvx2(true)) GTEST_SKIP() << "no AVX2 on this processor";
    // Comparing bit patterns is stricter than comparing floats: 0.0 and -0.0 count as different,
    // while identical NaNs count as equal.
    const auto bits = [](const std::vector<float>& x) {
        std::vector<uint32_t> b(x.size());
        std::memcpy(b.data(), x.data(), x.size() * sizeof(float));
        return b;
    };
    for (int quelle : {0, 2})
        for (double rate : {22050.0, 48000.0, 96000.0, 192000.0}) {
            std::vector<uint32_t> aus[2];
            for (int basis = 0; basis < 2; ++basis) {
                Voice::waehleAvx2(basis == 0);
                Stimme s; // the factory sound: FM, fold, ensemble and feedback on
                s.rate = rate;
                s.p[vr::kSourceType] = float(quelle);
                s.start(57.0f);
                aus[basis] = bits(s.spiele(int(rate / 8)));
            }
            // The choice of build is static and the inner loop ends on the baseline, so it has to
            // be switched back here or later tests would run on the baseline too.
            Voice::waehleAvx2(true);
            EXPECT_EQ(aus[0], aus[1]) << "source " << quelle << " at " << rate << " Hz";
        }
}

TEST(SurlowVoice, RuhigNachZweiSchritten)
{
    Stimme s;
    s.start();
    // start() has already made the first control step; this second one finds the same targets and
    // marks the voice steady. A steady voice skips its ramps, which is why rampDone stays 0 after
    // subblock() and the frequency keeps its exact value.
    s.steuere(1.0f / 120);
    ASSERT_TRUE(s.v->steady);
    const float f = s.v->frequency;
    s.v->subblock(s.p, 16);
    EXPECT_EQ(s.v->rampDone, 0);
    EXPECT_EQ(s.v->frequency, f);
    EXPECT_FLOAT_EQ(f, 440.0f);

    Stimme m; // a moving LFO on the pitch keeps ramping
    m.route(0, murv::kQuelleLfo1, murv::kZielPitch, 0.2f);
    m.start();
    m.steuere(1.0f / 120);
    EXPECT_FALSE(m.v->steady);
    m.v->subblock(m.p, 16);
    EXPECT_EQ(m.v->rampDone, 16);
}

TEST(SurlowVoice, KurveUndErsterSchritt)
{
    for (uint32_t seed : {3u, 77u, 901u, 4242u}) {
        for (float kurve : {1.0f, 2.0f}) {
            Stimme s;
            s.route(0, 23, murv::kZielLevel, 1.0f);
            s.p[vr::kRoute + 3] = 1;     // bipolar
            s.p[vr::kRoute + 4] = kurve;
            s.p[vr::kRoute + 7] = 2.0f;  // smoothing, not on the first step
            s.start(69.0f, seed);
            // noteRandom maps from 0..1 to -1..1, then the curve acts on the magnitude and keeps
            // the sign. A draw of 0.25 gives x = -0.5, which stays -0.5 with curve 1 and becomes
            // -0.25 with curve 2.
            const float x = 2.0f * s.v->noteRandom[0] - 1.0f;
            const float erwartet = kurve == 1.0f ? x : std::copysign(x * x, x);
            EXPECT_FLOAT_EQ(s.v->routes[0], erwartet) << seed;
            EXPECT_FLOAT_EQ(s.v->routeSum[murv::kZielLevel], erwartet);
            // Once it sounds, the next step is smoothed towards a new depth.
            s.spiele(1);
            s.p[vr::kRoute + 2] = 0.0f;
            s.steuere(1.0f / 120);
            // The new target is 0, so what is left is the old value decayed over one step: dt /
            // smoothing = (1/120) / 2 = 1/240, or about 99.6 % of it. Without the sample rendered
            // before, the step would count as the first and jump.
            EXPECT_NEAR(s.v->routes[0], erwartet * std::exp(-1.0f / 240.0f), 1e-6f);
        }
    }
}

TEST(SurlowVoice, Loslassen)
{
    Stimme s;
    s.start();
    s.spiele(100);
    s.v->off(0.2f, false);
    EXPECT_TRUE(s.v->released);
    EXPECT_EQ(s.v->amp.stage, murv::Envelope::kRelease);
    s.spiele(50);
    // A second off() must not restart a running release, so the envelope's time and starting level
    // are compared with a copy taken just before it.
    const murv::Envelope vorher = s.v->amp;
    s.v->off(0.9f, false);
    EXPECT_EQ(s.v->amp.time, vorher.time);
    EXPECT_EQ(s.v->amp.releaseStart, vorher.releaseStart);

    Stimme e; // a one-shot sample plays on through an unforced release
    e.p[vr::kSourceType] = 4;
    e.v->startNote(1, 0, 60, 0, 60, 1.0f, false, -2, e.p, e.rate, 5, -200, false, e.sample);
    e.steuere(0.0f);
    // The unforced release drops the gate and stores the velocity, but leaves the envelope out of
    // its release stage. The forced one below ends the note regardless of the source.
    e.v->off(0.3f, false);
    EXPECT_FALSE(e.v->gateHeld);
    EXPECT_EQ(e.v->releaseVelocity, 0.3f);
    EXPECT_FALSE(e.v->released);
    EXPECT_NE(e.v->amp.stage, murv::Envelope::kRelease);
    e.v->off(0.5f, true);
    EXPECT_TRUE(e.v->released);
}

TEST(SurlowVoice, LfoNeustart)
{
    for (int reset : {0, 1}) {
        Stimme a, b;
        // With 0 in this field two voices with different seeds start the LFO at the same value;
        // with 1 the starting value depends on the seed.
        for (Stimme* s : {&a, &b}) s->p[vr::kLfo + 4] = float(reset);
        a.start(60, 11);
        b.start(60, 99);
        if (reset == 1) EXPECT_NE(a.v->sources[murv::kQuelleLfo1], b.v->sources[murv::kQuelleLfo1]);
        else EXPECT_EQ(a.v->sources[murv::kQuelleLfo1], b.v->sources[murv::kQuelleLfo1]);
    }
}

TEST(SurlowVoice, SchrittWahrscheinlichkeit)
{
    for (float prob : {1.0f, 0.0f}) {
        Stimme s;
        // Four quarter-note steps make a cycle of four beats, so the step is the whole part of
        // beat modulo 4. Beat 5.55 lies in cycle 1 on step 1, whose value is 0.3.
        s.p[vr::kStepCount] = 4;
        s.p[vr::kStepDiv] = 3; // quarter notes
        for (int k = 0; k < 4; ++k) {
            float* st = s.p + vr::kStep + vr::kStepStride * k;
            st[0] = 0.1f + 0.2f * float(k);
            st[1] = 1.0f;
            st[2] = prob;
            st[3] = 1.0f;
        }
        s.start();
        for (double beat = 0.0; beat < 40.0; beat += 0.37) {
            s.v->controls(s.p, s.w.data(), s.tuning, s.body, beat, beat / 2, 120, 0.01f, 0);
            const int k = int(std::fmod(beat, 4.0));
            const float wert = 0.1f + 0.2f * float(k);
            // The draw hashes the cycle and step numbers, here 1 * 37 + 1 + 4291 for beat 5.55, so
            // a step keeps its decision for its whole length however often controls() runs. At
            // probability 0 a step still sounds if its hash is exactly 0.
            const bool klingt = prob == 1.0f ||
                                Voice::hash(uint32_t(int(beat / 4.0)) * 37u + uint32_t(k) + 4291u) == 0.0f;
            EXPECT_FLOAT_EQ(s.v->sources[murv::kQuelleStep], klingt ? wert : 0.0f) << beat;
        }
    }
}

TEST(SurlowVoice, StimmungUndGleiten)
{
    Stimme s;
    s.route(0, 23, murv::kZielPitch, 0.1f); // a fractional pitch offset
    s.start(60.0f);
    // With the neutral tuning nothing is quantised, so lastQuantised keeps the -200 that start()
    // passed in and the pitch may stay fractional. A depth of 0.1 spans 2.4 semitones: a draw of
    // 0.5 gives 61.2.
    EXPECT_EQ(s.v->lastQuantised, -200.0f);
    EXPECT_FLOAT_EQ(s.v->targetPitch, 60.0f + 2.4f * s.v->noteRandom[0]);

    Stimme d;
    d.tuning.count = 7;
    const float dur[7] = {0, 2, 4, 5, 7, 9, 11};
    for (int j = 0; j < 7; ++j) d.tuning.steps[j] = dur[j];
    d.start(61.3f);
    EXPECT_EQ(d.v->lastQuantised, murv::quantize(d.tuning, 61.3f, -200.0f));
    // The scale steps are whole semitones, so a quantised target has no fractional part even
    // though the note came in at 61.3.
    EXPECT_EQ(std::fmod(d.v->targetPitch, 1.0f), 0.0f);

    struct Fall { int portamento; float glide; bool springt; };
    // The note glides from 48 to 72. A very short glide jumps, as does portamento 0 however long
    // the glide is; with 0.5 s the pitch must still be below the midpoint of 60 after 10 ms.
    const Fall faelle[] = {{2, 0.0005f, true}, {0, 1.0f, true}, {2, 0.5f, false}};
    for (const Fall& c : faelle) {
        Stimme g;
        g.p[vr::kPortamento] = float(c.portamento);
        g.p[vr::kGlide] = c.glide;
        g.v->startNote(1, 0, 72, 0, 72, 1, false, -1, g.p, g.rate, 7, 48.0f, true, g.sample);
        g.steuere(0.0f);
        g.steuere(0.01f);
        if (c.springt) EXPECT_EQ(g.v->glidePitch, 72.0f) << c.portamento << " " << c.glide;
        else EXPECT_LT(g.v->glidePitch, 60.0f);
    }
}

TEST(SurlowVoice, ReinerSinus)
{
    Stimme s;
    s.reinerSinus();
    s.start(69.0f);
    std::vector<float> x;
    float spitze = 0;
    for (int i = 0; i < 48000; ++i) {
        float l, r;
        s.v->source(s.p, s.sample, l, r);
        ASSERT_EQ(l, r);
        // The first 100 ms are left out so that the start does not enter the spectrum. The 43200
        // samples kept hold exactly 396 periods of 440 Hz, so the fundamental does not leak into
        // the bins of its harmonics.
        if (i >= 4800) {
            x.push_back(l);
            spitze = std::max(spitze, std::fabs(l));
        }
    }
    EXPECT_NEAR(spitze, 1.0f, 1e-3f);
    EXPECT_LT(std::fabs(nkette::cent(nkette::spitze(x, 400, 480, 48000), 440.0)), 0.1);
    const double grund = nkette::dtft(x, 440.0, 48000);
    for (int k = 2; k <= 40; ++k)
        EXPECT_LT(20 * std::log10(nkette::dtft(x, 440.0 * k, 48000) / grund), -60.0) << "harmonic " << k;
}

TEST(SurlowVoice, OhneFaltungDieWelle)
{
    Stimme s;
    s.rate = 192000; // one step per sample: no decimator in the way
    s.reinerSinus();
    s.p[vr::kMorph] = 0.6f;
    s.p[vr::kSymmetry] = 0.3f;
    s.start(57.0f);
    const float h = float(s.v->frequency / 192000.0);
    // The reference phase starts at 0 and advances after the comparison, so the first sample is
    // the wave at phase 0. It is kept in double because rounding over 3000 additions in float
    // could use up the tolerance of 1e-6.
    double phase = 0;
    for (int i = 0; i < 3000; ++i) {
        float l, r;
        s.v->source(s.p, s.sample, l, r);
        EXPECT_NEAR(l, murv::wave(float(phase), 0.6f, 0.3f, h), 1e-6f);
        EXPECT_EQ(l, r);
        phase += double(h);
        phase -= std::floor(phase);
    }
    Stimme e; // ensemble widens
    e.p[vr::kEnsemble] = 0.8f;
    e.start(57.0f);
    float abstand = 0;
    for (int i = 0; i < 4800; ++i) {
        float l, r;
        e.v->source(e.p, e.sample, l, r);
        abstand = std::max(abstand, std::fabs(l - r));
    }
    EXPECT_GT(abstand, 0.01f);
}

TEST(SurlowVoice, Ausrichtung)
{
    for (double rate : {48000.0, 96000.0, 192000.0}) {
        for (int typ : {0, 2}) {
            Stimme s;
            s.rate = rate;
            s.p[vr::kSourceType] = float(typ);
            s.start(64.0f);
            // The copy is taken after the start and so has the same oscillator state. It is driven
            // by calling the oscillator directly, which shows what source() adds around it.
            Voice frei = *s.v;
            // At 96 kHz source() delivers the oscillator 16 samples late: a[16] equals b[0], and
            // the first 16 samples are exactly zero. At the other two rates the samples line up
            // directly.
            const int versatz = rate == 96000.0 ? 16 : 0;
            std::vector<float> a, b;
            for (int i = 0; i < 400; ++i) {
                float l, r;
                s.v->source(s.p, s.sample, l, r);
                if (typ == 2) {
                    ASSERT_EQ(l, r); // the feedback oscillator is mono
                }
                a.push_back(l);
                (typ == 0 ? frei.oscillator(s.p, float(frei.frequency / rate), l, r)
                          : frei.feedbackOscillator(s.p, float(frei.frequency / rate), l, r));
                b.push_back(l);
            }
            for (int i = 0; i < 400; ++i)
                ASSERT_EQ(a[size_t(i)], i < versatz ? 0.0f : b[size_t(i - versatz)]) << rate << " " << i;
        }
    }
}

TEST(SurlowVoice, UebernahmeBlendet)
{
    for (double rate : {8000.0, 48000.0, 192000.0}) {
        Stimme alt, neu;
        alt.rate = neu.rate = rate;
        alt.start(50.0f);
        alt.spiele(int(rate / 20));
        const float gehalten = alt.v->lastOut[0];
        ASSERT_NE(gehalten, 0.0f);
        alt.start(70.0f, 555); // steals the sounding voice
        neu.start(70.0f, 555);
        // The fade lasts 2 ms, which is 16, 96 and 384 samples at the three rates; the floor of 8
        // acts only below 4000 Hz.
        const int laenge = std::max(8, int(0.002 * rate));
        EXPECT_EQ(alt.v->crossfadeLength, laenge);
        EXPECT_EQ(neu.v->crossfadeLeft, 0);
        const auto x = alt.spiele(laenge + 20), y = neu.spiele(laenge + 20);
        for (int i = 0; i < laenge + 20; ++i) {
            // The stolen voice fades linearly from its last output, held constant, to what a fresh
            // voice with the same seed plays. At i = 0 the weight is 1, so the output continues
            // without a step; at 48 kHz it is 0.5 at i = 48.
            const float t = i < laenge ? float(laenge - i) / float(laenge) : 0.0f;
            EXPECT_NEAR(x[size_t(i)], y[size_t(i)] + (gehalten - y[size_t(i)]) * t, 1e-6f) << rate << " " << i;
        }
    }
}

TEST(SurlowVoice, FremdeQuelleSchweigtUndEndet)
{
    for (int typ : {7, -1}) {
        Stimme s;
        s.p[vr::kSourceType] = float(typ);
        s.p[vr::kAmpRelease] = 0.05f;
        s.start();
        auto x = s.spiele(2400);
        s.v->off(0.5f, true);
        int n = 0;
        // An unknown source is silent, but its envelope must still run out and free the voice. No
        // control step runs in this loop, so rendering alone has to clear active; the bound on n
        // ends the test if it does not.
        while (s.v->active && n < 48000) {
            const auto y = s.spiele(1);
            x.push_back(y[0]);
            ++n;
        }
        EXPECT_FALSE(s.v->active) << typ;
        EXPECT_LT(n, 4800);
        for (float a : x) ASSERT_EQ(a, 0.0f);
    }
}

TEST(SurlowVoice, AusgabeWirdAddiert)
{
    Stimme a, b;
    a.start();
    b.start();
    a.spiele(300);
    b.spiele(300);
    float l = 0.25f, r = -0.5f, l0 = 0, r0 = 0;
    a.v->render(a.p, a.sample, l, r);
    b.v->render(b.p, b.sample, l0, r0);
    // Two voices with equal history give the same sample, so b supplies what a must have added to
    // its preset outputs. A silent sample would let the comparison pass even if render() added
    // nothing.
    ASSERT_NE(l0, 0.0f);
    EXPECT_EQ(l, 0.25f + l0);
    EXPECT_EQ(r, -0.5f + r0);
}

// Every oscillator and feedback control at its extremes over the MIDI range
// for 10 s per rate.
TEST(SurlowVoice, ExtremeBleibenEndlich)
{
    for (double rate : {44100.0, 48000.0, 96000.0, 192000.0}) {
        Stimme s;
        s.rate = rate;
        const int stuecke = 128;
        const int laenge = int(rate * 10.0 / stuecke);
        for (int n = 0; n < stuecke; ++n) {
            // The low five bits of n choose the extremes, giving 32 combinations that each occur
            // four times in the 128 pieces.
            const bool hoch = (n & 1) != 0, andere = (n & 2) != 0;
            float* p = s.p;
            p[vr::kSourceType] = (n & 4) ? 2.0f : 0.0f;
            p[vr::kMorph] = hoch ? 1.0f : 0.0f;
            p[vr::kSymmetry] = andere ? 1.0f : 0.0f;
            p[vr::kRatio] = hoch ? 12.0f : 0.125f;
            p[vr::kIndex] = p[vr::kFold] = p[vr::kFeedback] = p[vr::kEnsemble] = (n & 8) ? 1.0f : 0.0f;
            p[vr::kResonance] = 1.0f;
            p[vr::kCutoff] = andere ? 20000.0f : 35.0f;
            p[vr::kRecoilSelf1] = p[vr::kRecoilSelf2] = hoch ? 0.97f : -0.97f;
            p[vr::kRecoilCross12] = p[vr::kRecoilCross21] = andere ? 0.97f : -0.97f;
            p[vr::kRecoilRatio] = hoch ? 8.0f : 0.125f;
            p[vr::kRecoilPhase] = andere ? 1.0f : 0.0f;
            p[vr::kRecoilDamp] = p[vr::kRecoilDrive] = (n & 16) ? 1.0f : 0.0f;
            // 37 is odd, so n * 37 modulo 128 meets each MIDI note exactly once; n = 4 gives 148 -
            // 128 = 20. The same voice is restarted without a release, so state from one extreme
            // setting is carried into the next start.
            s.start(float((n * 37) % 128), uint32_t(n));
            const auto l = s.spiele(laenge), r = s.spiele(1, true);
            for (float x : l) ASSERT_TRUE(std::isfinite(x)) << rate << " note " << n;
            ASSERT_TRUE(std::isfinite(r[0]));
        }
    }
}

} // namespace
