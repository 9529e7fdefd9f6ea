// The DSP blocks against their defining formulas and plain reference sums.
#include "HettleDsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

using namespace qivhettle;

namespace {

// Checks the transforms, filters, resampler and frequency shifter of HettleDsp.h with made-up
// signals at 48 kHz. FastRealFFT is compared with directly summed DFTs, with its own inverse, with
// the offline transform and, bit for bit, between its wide and narrow paths. The stateful blocks
// are run sample by sample, often as two objects fed the same input, so that one serves as the
// reference for the other. An FFT object needs init before its first transform, and a
// HilbertShifter needs prepare. Noise comes from generators with constant seeds, so a failure
// repeats.
constexpr double kPi = 3.14159265358979323846;

// Frequency of the strongest bin of an n-point magnitude spectrum at 48 kHz.
double spitzeHz(const std::vector<float>& x)
{
    const int n = (int)x.size();
    std::vector<float> mag(n / 2 + 1), ph(n / 2 + 1);
    std::vector<float> w(n);
    // A Hann window keeps a tone that falls between two bins from leaking far across the spectrum,
    // so the strongest bin stays next to the true frequency.
    for (int i = 0; i < n; ++i)
        w[i] = x[i] * (float)(0.5 - 0.5 * std::cos(2 * kPi * i / n));
    FastRealFFT fft(n);
    fft.init();
    fft.forwardPolar(w.data(), mag.data(), ph.data(), n);
    // Starts above bin 0, so a constant offset cannot win. On a tie the lower bin stays.
    int best = 1;
    for (int k = 1; k <= n / 2; ++k)
        if (mag[k] > mag[best])
            best = k;
    // The answer is a bin frequency and thus comes in steps of 48000 / n. With n = 8192 a step is
    // 5.86 Hz: 900 Hz lies at bin 153.6, and bin 154 reads as 902.3 Hz.
    return best * 48000.0 / n;
}

} // namespace

TEST(HettleFft, PolarRoundTripAndTheDftForEverySize)
{
    // One object built for 8192 serves the smaller powers of two as well; the size is passed with
    // each call.
    FastRealFFT fft(8192);
    fft.init();
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> gl(-1.0f, 1.0f);
    for (int n = 2; n <= 8192; n *= 2) {
        std::vector<float> x(n), mag(n / 2 + 1), ph(n / 2 + 1), y(n);
        for (auto& v : x)
            v = gl(rng);
        // The round trip below compares with x, so a forward transform that used its input as
        // scratch space would spoil the reference.
        const std::vector<float> kopie = x;
        fft.forwardPolar(x.data(), mag.data(), ph.data(), n);
        EXPECT_EQ(x, kopie) << "input changed, n " << n;
        // A few bins against the direct sum.
        for (int k : {0, 1, n / 4, n / 2}) {
            // Sums the bin directly in double. For n = 2 the list of bins is 0, 1, 0, 1, which
            // repeats bins but stays in range.
            std::complex<double> s = 0;
            for (int m = 0; m < n; ++m)
                s += (double)x[m] * std::polar(1.0, -2 * kPi * (double)k * m / n);
            // The allowance grows with n because a bin is a sum of n terms.
            EXPECT_NEAR(mag[k], std::abs(s), 1e-4 * n) << "n " << n << " bin " << k;
        }
        fft.inversePolar(mag.data(), ph.data(), y.data(), n);
        double fehler = 0;
        for (int i = 0; i < n; ++i)
            fehler = std::max(fehler, (double)std::fabs(y[i] - x[i]));
        // Here the allowance follows the number of radix-2 stages, log2 n: about 2.1e-5 for n = 2
        // and 2.6e-4 for n = 8192. The inverse must already contain the 1/n scaling, as nothing is
        // divided here.
        EXPECT_LT(fehler, 2e-5 * std::log2((double)n) + 1e-6) << "n " << n;
    }
}

// Phases outside one turn (as the stages may hand over) give the signal of
// the wrapped phases: small and large offsets take different paths.
TEST(HettleFft, InverseTakesPhasesOfAnySizeAsTheirWrappedValues)
{
    FastRealFFT fft(8192);
    fft.init();
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> gl(-1.0f, 1.0f);
    const int n = 4096;
    std::vector<float> x(n), mag(n / 2 + 1), ph(n / 2 + 1), y(n), z(n);
    for (auto& v : x)
        v = gl(rng);
    fft.forwardPolar(x.data(), mag.data(), ph.data(), n);
    for (double turns : {-3.0, 40.0, 1000.0, 5000.0}) {
        // The float phases as given, and the same values wrapped in double.
        std::vector<float> weit(ph), eng(ph);
        // Bins 0 and n/2 keep their phases, since in a real signal these bins are real and their
        // phase only carries a sign.
        for (int k = 1; k < n / 2; ++k) {
            // The factor runs through 0, 1, -1 from bin 1 on, so at 40 turns bins 1, 2 and 3 move
            // by 0, +40 and -40 turns. Near and far phases of both signs thus stand side by side
            // in one call.
            weit[k] = (float)((double)ph[k] + 2 * kPi * turns * ((k % 3) - 1));
            // Wraps the rounded float and not the original phase. At 5000 turns, about 31416 rad,
            // neighbouring floats are 0.002 apart, so comparing with ph would measure that
            // rounding instead of the transform.
            eng[k] = (float)std::remainder((double)weit[k], 2 * kPi);
        }
        fft.inversePolar(mag.data(), eng.data(), y.data(), n);
        fft.inversePolar(mag.data(), weit.data(), z.data(), n);
        double fehler = 0, groesst = 0;
        for (int i = 0; i < n; ++i) {
            fehler = std::max(fehler, (double)std::fabs(z[i] - y[i]));
            groesst = std::max(groesst, (double)std::fabs(y[i]));
        }
        // Two silent outputs would agree as well, so the reference must have a real level.
        EXPECT_GT(groesst, 0.1);
        EXPECT_LT(fehler, 1e-4) << turns << " turns";
    }
}

TEST(HettleFft, ConstantGivesOnlyTheDcBinWithItsSign)
{
    FastRealFFT fft(8192);
    fft.init();
    for (int n : {2, 16, 8192})
        for (float c : {0.75f, -0.5f}) {
            std::vector<float> x(n, c), mag(n / 2 + 1), ph(n / 2 + 1);
            fft.forwardPolar(x.data(), mag.data(), ph.data(), n);
            EXPECT_NEAR(mag[0], n * std::fabs(c), 1e-5 * n);
            // The magnitude loses the sign, so bin 0 carries it as phase: n = 8192 with c = -0.5
            // gives magnitude 4096 and phase pi. The comparison is exact, so the phase may not
            // come out as -pi.
            EXPECT_EQ(ph[0], c < 0 ? 3.1415927f : 0.0f);
            for (int k = 1; k <= n / 2; ++k)
                EXPECT_LT(mag[k], 1e-3f) << "n " << n << " bin " << k;
        }
}

TEST(HettleFft, ComplexAndOfflineTransformsAgreeAndInvert)
{
    FastRealFFT fft(8192);
    fft.init();
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> gl(-1.0f, 1.0f);
    for (int n : {2, 8, 512, 4096}) {
        std::vector<std::complex<float>> a(n);
        for (auto& v : a)
            v = {gl(rng), gl(rng)};
        // Both transforms work in place, so each gets its own copy and a stays as the reference
        // for the sums and the round trip.
        auto b = a, c = a;
        fft.complexFft(b.data(), n, false);
        fftRadix2Offline(c, false);
        for (int k = 0; k < n; ++k) {
            std::complex<double> s = 0;
            // The direct sum costs n steps per bin, so only about eight bins per size are checked:
            // every 512th for n = 4096. The max keeps the divisor at 1 for n = 2, where n / 8 is
            // 0.
            if (k % std::max(1, n / 8) == 0) {
                for (int m = 0; m < n; ++m)
                    s += std::complex<double>(a[m]) * std::polar(1.0, -2 * kPi * (double)k * m / n);
                EXPECT_NEAR(std::abs(std::complex<double>(b[k]) - s), 0.0, 1e-4 * n) << n << " " << k;
            }
            // The bins without a direct sum are still covered, as the two implementations must
            // agree on them.
            EXPECT_NEAR(std::abs(b[k] - c[k]), 0.0f, 2e-6f * n);
        }
        // The inverse runs on the spectra just made and has to return a without further scaling.
        fft.complexFft(b.data(), n, true);
        fftRadix2Offline(c, true);
        for (int k = 0; k < n; ++k) {
            EXPECT_NEAR(std::abs(b[k] - a[k]), 0.0f, 1e-5f);
            EXPECT_NEAR(std::abs(c[k] - a[k]), 0.0f, 1e-4f); // twiddles by recursion drift
        }
    }
}

// Filters and helpers as a table: each case runs a signal through two set-ups
// that must agree sample for sample.
// Four butterflies at a time (AVX2: the input placed by gathers, the first
// stages two groups at once, two later stages per pass) and two at a time
// give the same bits, forward and inverse, complex and polar (their bin
// loops eight or four bins at a time), for every size.
TEST(HettleFft, WideAndNarrowButterfliesAgreeBitForBit)
{
    if (!FastRealFFT::avx2Da())
        GTEST_SKIP() << "no AVX2 on this CPU";
    FastRealFFT breit(8192), schmal(8192);
    breit.init();
    schmal.init();
    schmal.setzeBreit(false);
    // If both objects took the same path, the comparisons below would pass without showing
    // anything.
    ASSERT_TRUE(breit.istBreit());
    ASSERT_FALSE(schmal.istBreit());
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int n = 2; n <= 8192; n *= 2) {
        SCOPED_TRACE(n);
        std::vector<float> x(n);
        for (auto& v : x)
            v = u(rng);
        std::vector<float> m1(n / 2 + 1), p1(n / 2 + 1), m2(n / 2 + 1), p2(n / 2 + 1), y1(n), y2(n);
        breit.forwardPolar(x.data(), m1.data(), p1.data(), n);
        schmal.forwardPolar(x.data(), m2.data(), p2.data(), n);
        // Compares bytes because == would treat -0 and +0 as equal.
        EXPECT_EQ(std::memcmp(m1.data(), m2.data(), m1.size() * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(p1.data(), p2.data(), p1.size() * sizeof(float)), 0);
        breit.inversePolar(m1.data(), p1.data(), y1.data(), n);
        // Both inverses get the spectrum of the wide object, so a difference in the output can
        // only arise in the inverse itself.
        schmal.inversePolar(m1.data(), p1.data(), y2.data(), n);
        EXPECT_EQ(std::memcmp(y1.data(), y2.data(), y1.size() * sizeof(float)), 0);
        // A phase beyond the lanes' reduction sends the rest of the bins to
        // the library, wide and narrow from the same bin on.
        if (n >= 32) {
            // 25000 rad is nearly 4000 turns. For n = 32 this is bin 11 of 0 to 16, so ordinary
            // phases lie on both sides of it and the change of method happens in the middle of the
            // spectrum.
            p1[n / 4 + 3] = 2.5e4f;
            breit.inversePolar(m1.data(), p1.data(), y1.data(), n);
            schmal.inversePolar(m1.data(), p1.data(), y2.data(), n);
            EXPECT_EQ(std::memcmp(y1.data(), y2.data(), y1.size() * sizeof(float)), 0) << "far phase";
        }
        if (n <= 4096) {
            std::vector<std::complex<float>> z1(n), z2;
            for (auto& z : z1)
                z = {u(rng), u(rng)};
            z2 = z1;
            // The second pass inverts what the first one left in z1 and z2, so the inverse is
            // tested on a spectrum and not on fresh noise.
            for (bool inv : {false, true}) {
                breit.complexFft(z1.data(), n, inv);
                schmal.complexFft(z2.data(), n, inv);
                EXPECT_EQ(std::memcmp(z1.data(), z2.data(), z1.size() * sizeof(z1[0])), 0) << inv;
            }
        }
    }
}

// A caller that reads only magnitudes or only phases gets the same bits as
// from the full transform, on the wide and the narrow path.
TEST(HettleFft, MagnitudesOrPhasesAloneMatchTheFullTransform)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (bool wide : {true, false}) {
        // Moves on to the narrow pass instead of skipping the test, so that half also runs on a
        // CPU without AVX2.
        if (wide && !FastRealFFT::avx2Da())
            continue;
        FastRealFFT fft(8192);
        fft.init();
        fft.setzeBreit(wide);
        for (int n = 2; n <= 8192; n *= 2) {
            SCOPED_TRACE(testing::Message() << "n " << n << (wide ? " wide" : " narrow"));
            std::vector<float> x(n);
            for (auto& v : x)
                v = u(rng);
            const size_t b = size_t(n / 2 + 1);
            std::vector<float> m(b), p(b), nurM(b), nurP(b);
            fft.forwardPolar(x.data(), m.data(), p.data(), n);
            // A null pointer tells forwardPolar to leave out that half of the result.
            fft.forwardPolar(x.data(), nurM.data(), nullptr, n);
            fft.forwardPolar(x.data(), nullptr, nurP.data(), n);
            EXPECT_EQ(std::memcmp(m.data(), nurM.data(), b * sizeof(float)), 0);
            EXPECT_EQ(std::memcmp(p.data(), nurP.data(), b * sizeof(float)), 0);
        }
    }
}

TEST(HettleFilter, FloorsCapsAndTheNeutralShelf)
{
    struct Fall {
        const char* name;
        float (*a)(CytomicSVF&, float);
        float (*b)(CytomicSVF&, float);
    };
    // Each row pairs a setting beyond a limit with the limit itself: a lowpass at 23000 Hz must
    // equal one at 0.45 * 48000 = 21600 Hz. A limit changed in the filter has to be changed here
    // as well.
    const Fall faelle[] = {
        {"highpass 5 Hz is 16 Hz", [](CytomicSVF& f, float x) { return f.processHighpass(x, 5.0f, 0.7f, 48000.0f); },
         [](CytomicSVF& f, float x) { return f.processHighpass(x, 16.0f, 0.7f, 48000.0f); }},
        {"lowpass above 0.45 fs is 0.45 fs", [](CytomicSVF& f, float x) { return f.processLowpass(x, 23000.0f, 0.7f, 48000.0f); },
         [](CytomicSVF& f, float x) { return f.processLowpass(x, 0.45f * 48000.0f, 0.7f, 48000.0f); }},
        {"notch 1 Hz is 20 Hz", [](CytomicSVF& f, float x) { return f.processNotch(x, 1.0f, 2.0f, 48000.0f); },
         [](CytomicSVF& f, float x) { return f.processNotch(x, 20.0f, 2.0f, 48000.0f); }},
        {"bandpass q floor 0.25", [](CytomicSVF& f, float x) { return f.processBandpass(x, 900.0f, 0.01f, 48000.0f); },
         [](CytomicSVF& f, float x) { return f.processBandpass(x, 900.0f, 0.25f, 48000.0f); }},
        {"shelf 10 Hz is 40 Hz, q floor 0.3",
         [](CytomicSVF& f, float x) { return f.processHighShelf(x, 10.0f, 0.1f, 6.0f, 48000.0f); },
         [](CytomicSVF& f, float x) { return f.processHighShelf(x, 40.0f, 0.3f, 6.0f, 48000.0f); }},
        {"shelf 0.04 dB is the input", [](CytomicSVF& f, float x) { return f.processHighShelf(x, 3000.0f, 0.7f, 0.04f, 48000.0f); },
         [](CytomicSVF&, float x) { return x; }},
    };
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> gl(-1.0f, 1.0f);
    for (const auto& fall : faelle) {
        // Two new filters per case, since the state left by one case would colour the next.
        CytomicSVF fa, fb;
        for (int i = 0; i < 2000; ++i) {
            const float x = gl(rng);
            // Equality is exact because both sides should end up with the same coefficients. The
            // assertion stops at the first differing sample, as later ones would only repeat the
            // fault through the state.
            ASSERT_EQ(fall.a(fa, x), fall.b(fb, x)) << fall.name << " sample " << i;
        }
    }
    // The neutral shelf leaves the state where the previous call left it.
    CytomicSVF f;
    f.processHighShelf(1.0f, 3000.0f, 0.7f, 6.0f, 48000.0f);
    const float s1 = f.ic1eq, s2 = f.ic2eq;
    // The state has to be non-zero first, or finding it unchanged afterwards would prove nothing.
    ASSERT_NE(s1, 0.0f);
    EXPECT_EQ(f.processHighShelf(0.3f, 3000.0f, 0.7f, 0.04f, 48000.0f), 0.3f);
    EXPECT_EQ(f.ic1eq, s1);
    EXPECT_EQ(f.ic2eq, s2);
}

TEST(HettleFilter, LowpassPassesDcAndHighpassBlocksIt)
{
    CytomicSVF lp, hp;
    float l = 0, h = 0;
    // A second of constant input is far longer than a 200 Hz filter needs to settle, so only the
    // gain at 0 Hz is left in the last sample.
    for (int i = 0; i < 48000; ++i) {
        l = lp.processLowpass(1.0f, 200.0f, 0.707f, 48000.0f);
        h = hp.processHighpass(1.0f, 200.0f, 0.707f, 48000.0f);
    }
    EXPECT_NEAR(l, 1.0f, 1e-4f);
    EXPECT_NEAR(h, 0.0f, 1e-4f);
}

TEST(HettleHalfband, ConstantPassesAndImpulsesComeSevenLateEachWay)
{
    HalfbandStage st;
    float y0, y1, y = 0;
    // Forty samples fill the delay lines of both directions, after which a constant has to come
    // through with gain 1.
    for (int i = 0; i < 40; ++i) {
        st.upsample2x(1.0f, y0, y1);
        y = st.downsample2x(y0, y1);
    }
    EXPECT_NEAR(y0, 1.0f, 2e-6f);
    EXPECT_NEAR(y1, 1.0f, 2e-6f);
    EXPECT_NEAR(y, 1.0f, 2e-6f);

    // Up: the impulse response's centre tap (1) is high-rate sample 7.
    HalfbandStage up;
    std::vector<float> hoch;
    // Ten inputs give twenty high-rate samples, y0 before y1. Sample 7 is therefore the y1 of the
    // fourth input.
    for (int i = 0; i < 10; ++i) {
        up.upsample2x(i == 0 ? 1.0f : 0.0f, y0, y1);
        hoch.push_back(y0);
        hoch.push_back(y1);
    }
    int spitze = 0;
    for (int i = 0; i < (int)hoch.size(); ++i)
        if (hoch[i] > hoch[spitze])
            spitze = i;
    EXPECT_EQ(spitze, 7);
    EXPECT_FLOAT_EQ(hoch[7], 1.0f);
    // Down: an impulse at high-rate sample j meets the centre tap (0.5) in the
    // output taken at high-rate time j + 7 (output m is taken at time 2m + 1).
    for (int j : {0, 2, 4}) {
        HalfbandStage dn;
        std::vector<float> aus;
        for (int i = 0; i < 12; ++i)
            aus.push_back(dn.downsample2x(2 * i == j ? 1.0f : 0.0f, 2 * i + 1 == j ? 1.0f : 0.0f));
        // Worked through: j = 0 is due at time 7, which is output 3, and j = 2 and 4 give outputs
        // 4 and 5. Only even j are used, because j + 7 must be odd to fall on an output time.
        const int m = (j + 7 - 1) / 2;
        for (int i = 0; i < 12; ++i)
            if (i == m)
                EXPECT_FLOAT_EQ(aus[i], 0.5f) << j;
            else
                EXPECT_LT(std::fabs(aus[i]), 0.32f) << j << " " << i;
    }
}

TEST(HettleShifter, NearZeroIsTheAllpassAndShiftsMoveTheSine)
{
    HilbertShifter a, b;
    a.prepare(48000.0);
    b.prepare(48000.0);
    for (int i = 0; i < 500; ++i) {
        // The single spike at sample 3 adds a wide band of frequencies to the slow sine, so the
        // match does not rest on one tone.
        const float x = std::sin(0.05f * i) + (i == 3 ? 1.0f : 0.0f);
        float ref = x;
        for (int s = 0; s < 4; ++s)
            ref = b.sec[s].tick(ref);
        // At a shift of 0.1 Hz process must return just the first four sections in series, here
        // run by hand on b. The two objects stay in step because each section sees the same input
        // history.
        ASSERT_EQ(a.process(x, 0.1f, 48000.0f), ref);
    }
    // The oscillator must not have advanced during the small shift.
    EXPECT_EQ(a.phase, 0.0);

    struct Fall { float shift; double erwartet; };
    // A positive shift moves the tone down: +100 turns 1000 Hz into 900 and -100 into 1100. The
    // 0.1 Hz case takes the unshifted path and stays at 1000.
    for (const Fall f : {Fall{100.0f, 900.0}, Fall{-100.0f, 1100.0}, Fall{0.1f, 1000.0}}) {
        HilbertShifter h;
        h.prepare(48000.0);
        std::vector<float> aus(8192);
        // The first 4800 outputs are thrown away so that the start-up of the sections does not
        // reach the spectrum. The next loop carries on the sine at i + 4800, which avoids a jump
        // in the input.
        for (int i = 0; i < 4800; ++i)
            h.process((float)std::sin(2 * kPi * 1000.0 * i / 48000.0), f.shift, 48000.0f);
        for (int i = 0; i < 8192; ++i)
            aus[i] = h.process((float)std::sin(2 * kPi * 1000.0 * (i + 4800) / 48000.0), f.shift, 48000.0f);
        // One bin of tolerance, 5.86 Hz, because spitzeHz can only answer with bin frequencies.
        EXPECT_NEAR(spitzeHz(aus), f.erwartet, 48000.0 / 8192) << f.shift;
    }
}

TEST(HettleShifter, ResetKeepsCoefficientsAndClearsState)
{
    HilbertShifter h;
    h.prepare(48000.0);
    const float c0 = h.sec[0].c, c7 = h.sec[7].c;
    // The expected value is about -0.99705. It depends on the sample rate, so prepare has to run
    // before the coefficients mean anything.
    EXPECT_NEAR(c0, (std::tan(71.0f / 48000.0f) - 1) / (std::tan(71.0f / 48000.0f) + 1), 1e-7);
    // A real shift of 50 Hz fills the section memories and moves the oscillator, which gives reset
    // something to clear.
    for (int i = 0; i < 100; ++i)
        h.process(std::sin(0.1f * i), 50.0f, 48000.0f);
    h.reset();
    EXPECT_EQ(h.sec[0].c, c0);
    EXPECT_EQ(h.sec[7].c, c7);
    EXPECT_EQ(h.phase, 0.0);
    EXPECT_EQ(h.prevInput, 0.0f);
    for (const auto& s : h.sec) {
        EXPECT_EQ(s.x1, 0.0f);
        EXPECT_EQ(s.y1, 0.0f);
    }
}
