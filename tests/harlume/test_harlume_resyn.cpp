// The resynthesis through the engine's buffer slot, on tones made here.
#include "HarlumeInstrument.h"
#include "HarlumeResyn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using namespace qivtarn;

namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<float> sinus(double hz, int n, double amp = 0.5)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) x[size_t(i)] = float(amp * std::sin(2 * kPi * hz * i / 48000.0));
    return x;
}

// The AudioPuffer holds bare pointers into l and r, so both vectors must outlive its use. The
// length comes from l alone. kanaele does not depend on r, so a test can state two channels with a
// null right pointer.
AudioPuffer puffer(const std::vector<float>& l, const std::vector<float>* r = nullptr, int kanaele = 1)
{
    AudioPuffer p{};
    p.links = l.data();
    p.rechts = r ? r->data() : nullptr;
    p.laenge = l.size();
    p.kanaele = kanaele;
    p.abtastrate = 48000;
    return p;
}

// Reads the settings 0 to 39 and then 960 table values. The tests address these as 40 plus an
// offset in blocks of 64: 40 + 64 is the first partial's loudness, 40 + 65 the second's.
std::vector<float> tabelle(HarlumeInstrument& e)
{
    std::vector<float> t(1000);
    for (int i = 0; i < 1000; ++i) e.leseParam(i, t[size_t(i)]);
    return t;
}

float wert(HarlumeInstrument& e, const char* id)
{
    float v = 0;
    e.leseParam(e.paramIndex(id), v);
    return v;
}

} // namespace

TEST(HarlumeResyn, SinusA2)
{
    auto e = macheHarlumeInstrument();
    const std::vector<float> x = sinus(220, 48000);
    const AudioPuffer p = puffer(x);
    // Octave must differ from 0 here, or the later check for 0 would hold even if the analysis
    // left it alone.
    e->setzeParam(e->paramIndex("octave"), 2);
    e->setzePuffer(0, &p);
    EXPECT_EQ(e->resynStand(), 100);
    // rfind from position 0 can match only at the start, so this checks the prefix and leaves the
    // rest open.
    EXPECT_EQ(e->resynText().rfind("A2 220 Hz \xC2\xB7 ", 0), 0u) << e->resynText();
    EXPECT_EQ(wert(*e, "octave"), 0);
    const std::vector<float> t = tabelle(*e);
    EXPECT_EQ(t[40 + 64], 1);      // loud slot 0
    EXPECT_LT(t[40 + 65], 0.01);   // only window leakage at the second harmonic
    EXPECT_EQ(t[40 + 128], 1);     // morph spectra follow
    // reaches 90 % in the first frame: (0.5 - 0.15) x 764 / 48 ms
    EXPECT_NEAR(t[40 + 384], 0.35 * 764 / 48, 1e-4);
    // hop 240 over 197 frames: rest = (196 x 240) / 48000 s
    EXPECT_NEAR(t[40 + 512], 0.2 * 980, 1e-3);
    EXPECT_NEAR(t[40 + 640], 0.8 * 980, 1e-3);
    EXPECT_NEAR(t[40 + 704], 1, 0.01);
    // silent partials and the release
    EXPECT_EQ(t[40 + 384 + 5], 10);
    // The table holds floats, so the literal needs its f: 0.6 as a double would never compare
    // equal.
    EXPECT_EQ(t[40 + 704 + 5], 0.6f);
    EXPECT_EQ(t[40 + 768 + 5], 300);
    EXPECT_EQ(t[40 + 900], 1);
    // one partial at a and its three levels near 1: gain 2.3 - 10 log10(1/2)
    EXPECT_NEAR(wert(*e, "gain"), 5.31, 0.02);
}

TEST(HarlumeResyn, ObertoeneUndTonhoehe)
{
    // a saw-like tone: pitch found to within a few cents, harmonics 1/n
    std::vector<float> x(96000, 0.0f);
    const double f = 311.13;
    // Amplitudes are 0.3 / h and the table scales the strongest partial to 1, so harmonic h should
    // read 1 / h. The highest, 20 x 311.13 = 6223 Hz, stays below half the sample rate and does
    // not alias.
    for (int h = 1; h <= 20; ++h)
        for (size_t i = 0; i < x.size(); ++i) x[i] += float(0.3 / h * std::sin(2 * kPi * h * f * double(i) / 48000));
    auto e = macheHarlumeInstrument();
    const AudioPuffer p = puffer(x);
    e->setzePuffer(0, &p);
    ASSERT_EQ(e->resynStand(), 100);
    EXPECT_EQ(e->resynText().rfind("D#3 311 Hz \xC2\xB7 ", 0), 0u) << e->resynText();
    const std::vector<float> t = tabelle(*e);
    for (int h = 1; h <= 20; ++h) EXPECT_NEAR(t[size_t(40 + 64 + h - 1)], 1.0 / h, 0.01) << h;
    // The block at 40 is the loud spectrum damped by exp(-k / 8). For k = 8, harmonic 9, that is
    // 1/9 x 0.368, about 0.041.
    for (int k = 0; k < 20; ++k) EXPECT_NEAR(t[size_t(40 + k)], t[size_t(40 + 64 + k)] * std::exp(-k / 8.0), 1e-6);
}

TEST(HarlumeResyn, KeinKlarerTon)
{
    std::vector<float> x(48000);
    uint32_t z = 1;
    for (float& v : x) {
        // Unsigned arithmetic wraps by definition, so the fixed seed gives the same noise on every
        // run. Read as signed and scaled, the samples lie between -0.5 and 0.5.
        z = z * 1664525u + 1013904223u;
        v = float(int32_t(z) / 2147483648.0 * 0.5);
    }
    auto e = macheHarlumeInstrument();
    const AudioPuffer p = puffer(x);
    e->setzePuffer(0, &p);
    EXPECT_EQ(e->resynStand(), 100);
    const std::string t = e->resynText();
    EXPECT_EQ(t.rfind("No clear pitch \xC2\xB7 C3 \xC2\xB7 ", 0), 0u) << t;
    EXPECT_EQ(t.substr(t.size() - 6), " harm.");
    EXPECT_EQ(wert(*e, "octave"), 0);
}

TEST(HarlumeResyn, FehlschlaegeLassenDieTabelle)
{
    // 200 samples are less than one period of 220 Hz, which takes about 218.
    const std::vector<float> kurz = sinus(220, 200);
    const std::vector<float> still(48000, 0.0f);
    std::vector<float> nan = sinus(220, 48000);
    nan[20000] = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> unendlich = sinus(220, 48000);
    unendlich[100] = std::numeric_limits<float>::infinity();
    struct Fall {
        const std::vector<float>* x;
        const char* text;
    } faelle[] = {{&kurz, "Sample too short or silent"},
                  {&still, "Sample too short or silent"},
                  {&nan, "Analysis failed"},
                  {&unendlich, "Analysis failed"}};
    for (const Fall& f : faelle) {
        auto e = macheHarlumeInstrument();
        // Starting from a loaded preset rather than a fresh engine tests that a failure keeps what
        // was there, not that it resets to defaults.
        e->ladePreset(5);
        const std::vector<float> vorher = tabelle(*e);
        const AudioPuffer p = puffer(*f.x);
        e->setzePuffer(0, &p);
        EXPECT_EQ(e->resynStand(), -1);
        EXPECT_EQ(e->resynText(), f.text);
        EXPECT_EQ(tabelle(*e), vorher);
    }
}

TEST(HarlumeResyn, SlotEinsUndKanaele)
{
    const std::vector<float> l = sinus(220, 48000);
    std::vector<float> r = l;
    for (float& v : r) v = -v; // cancels the left channel when averaged
    {
        auto e = macheHarlumeInstrument();
        const AudioPuffer p = puffer(l);
        // Neither call starts an analysis: slot 1 is not the one resynthesised, and a null buffer
        // in slot 0 leaves the status at 0.
        e->setzePuffer(1, &p);
        e->setzePuffer(0, nullptr);
        EXPECT_EQ(e->resynStand(), 0);
    }
    {
        auto e = macheHarlumeInstrument();
        // If the right side were mixed in, it would cancel the left and the status would be -1.
        const AudioPuffer p = puffer(l, &r, 1); // one channel: the right is not read
        e->setzePuffer(0, &p);
        EXPECT_EQ(e->resynStand(), 100);
    }
    {
        auto e = macheHarlumeInstrument();
        const AudioPuffer p = puffer(l, nullptr, 2); // two channels, no pointer
        e->setzePuffer(0, &p);
        EXPECT_EQ(e->resynStand(), 100);
    }
    {
        auto e = macheHarlumeInstrument();
        const AudioPuffer p = puffer(l, &r, 2);
        e->setzePuffer(0, &p);
        EXPECT_EQ(e->resynStand(), -1);
        EXPECT_EQ(e->resynText(), "Sample too short or silent");
    }
}

TEST(HarlumeResyn, Hilfen)
{
    EXPECT_EQ(harlume::rs::noteName(440), "A3");
    EXPECT_EQ(harlume::rs::noteName(261.63), "C3");
    EXPECT_EQ(harlume::rs::noteName(27.5), "A-1");
    const std::vector<double>& w = harlume::rs::hann(4);
    ASSERT_EQ(w.size(), 4u);
    // The window is sampled at half steps, (i + 0.5) / N, so its ends are not zero: here 0.5 - 0.5
    // x cos(45 degrees) = 0.146.
    EXPECT_NEAR(w[0], 0.5 - 0.5 * std::cos(2 * kPi * 0.5 / 4), 1e-15);
    EXPECT_NEAR(harlume::rs::hann(8)[4], 0.5 - 0.5 * std::cos(2 * kPi * 4.5 / 8), 1e-15);
}

// Random buffers of random lengths and values, huge ones included: the
// analysis ends with a status, and whatever it writes is finite.
TEST(HarlumeResyn, ZufallsPuffer)
{
    uint32_t z = 7;
    auto zuf = [&z]() {
        z = z * 1664525u + 1013904223u;
        return z;
    };
    for (int runde = 0; runde < 40; ++runde) {
        const size_t n = zuf() % 30000;
        std::vector<float> x(n);
        const int art = int(zuf() % 4);
        for (float& v : x) {
            const double u = int32_t(zuf()) / 2147483648.0;
            // u lies between -1 and 1. Times 1e30 the samples are still finite floats, but their
            // squares overflow a float; times 1e-30 the squares underflow to zero. The last kind
            // gives 1 where u > 0.9, about one sample in twenty, and 0 elsewhere.
            v = art == 0 ? float(u) : art == 1 ? float(u * 1e30) : art == 2 ? float(u * 1e-30) : float(u > 0.9 ? 1 : 0);
        }
        auto e = macheHarlumeInstrument();
        const AudioPuffer p = puffer(x);
        e->setzePuffer(0, &p);
        const int s = e->resynStand();
        // n is a remainder and can be 0; only then may the status stay at 0.
        EXPECT_TRUE(s == 100 || s == -1 || (n == 0 && s == 0)) << runde << " " << s;
        for (float v : tabelle(*e)) ASSERT_TRUE(std::isfinite(v)) << runde;
    }
}
