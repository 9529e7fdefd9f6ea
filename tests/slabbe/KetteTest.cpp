// Slabbe inside tarn512 as a DAW sees it: the built bundle restores Nimsel
// into Slabbe at 48000 Hz; the plate's lowest mode rings at the followed
// root, and save and restore keep every value.
#include "KettenPruefstand.h"
#include "PanthalZustand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

KPRUEF_UMGEBUNG("slabbe");

using kpruef::setze;

constexpr double kRate = 48000.0;
constexpr double kPi = 3.14159265358979323846;

pruef::Bytes slabbeBytes(const std::function<void(qivvst::QivProcessor&)>& anpassen)
{
    return kpruef::geraetBytes("slabbe", anpassen);
}

// Nimsel (block 0) plays into Slabbe (block 1).
pruef::Bytes kette(const pruef::Bytes& slabbe)
{
    return pruef::block({{"nimsel", {}}, {"slabbe", slabbe}}, 1, {0, 1}, {0, 0});
}

juce::AudioBuffer<float> spiele(juce::AudioPluginInstance& p, double sekunden)
{
    return kpruef::spieleNote(p, kRate, sekunden, 60, 120, 0.03);
}

// Magnitude of the Hann-windowed signal at f, by Goertzel.
double betrag(const std::vector<double>& x, double f)
{
    const size_t n = x.size();
    const double w = 2 * kPi * f / kRate, c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < n; ++i) {
        const double h = 0.5 - 0.5 * std::cos(2 * kPi * double(i) / double(n - 1));
        const double s0 = h * x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - c * s1 * s2));
}

// The lowest peak of the spectrum between lo and hi that reaches a tenth of
// the band's largest, refined to 0.01 Hz.
double tiefsteSpitze(const std::vector<double>& x, double lo, double hi)
{
    std::vector<double> f, m;
    for (double q = lo; q <= hi; q += 0.25) {
        f.push_back(q);
        m.push_back(betrag(x, q));
    }
    const double groesste = *std::max_element(m.begin(), m.end());
    size_t k = 1;
    for (; k + 1 < m.size(); ++k)
        if (m[k] >= 0.1 * groesste && m[k] >= m[k - 1] && m[k] >= m[k + 1]) break;
    double best = f[k], bw = -1;
    for (double q = f[k] - 0.3; q <= f[k] + 0.3; q += 0.01) {
        const double b = betrag(x, q);
        if (b > bw) { bw = b; best = q; }
    }
    return best;
}

// The tail after the note: the plate's modes alone.
std::vector<double> schwanz(const juce::AudioBuffer<float>& a, double von, double bis)
{
    std::vector<double> x;
    for (int i = int(von * kRate); i < int(bis * kRate); ++i) x.push_back(double(a.getSample(0, i)));
    return x;
}

TEST(SlabbeKette, LowestModeRingsAtTheFollowedRoot)
{
    const std::vector<float> dur = {0, 200, 400, 500, 700, 900, 1100};
    struct Fall {
        const char* name;
        bool folgen;
        int busRoot; // < 0: no live bus
        double hz;
    };
    const Fall faelle[] = {
        {"defaults: root C", true, -1, 65.406},
        {"follow off", false, -1, 70.0},
        // 98 Hz lies nearer to 70 Hz in log frequency than 49 Hz does.
        {"bus root G", true, 7, 97.999},
    };
    for (const Fall& f : faelle) {
        kpruef::busSchreiben(dur, f.busRoot >= 0, 440.0f, std::max(0, f.busRoot));
        auto p = kpruef::ladeTarn512(kRate);
        ASSERT_NE(p, nullptr);
        setze(*p, kette(slabbeBytes([&](qivvst::QivProcessor& g) {
            if (!f.folgen) g.setzeFolgeWert(false);
        })));
        if (f.busRoot >= 0) kpruef::busSchreiben(dur, true, 440.0f, f.busRoot);
        const auto out = spiele(*p, 3.0);
        ASSERT_TRUE(kpruef::endlich(out)) << f.name;
        const auto x = schwanz(out, 1.0, 3.0);
        EXPECT_NEAR(tiefsteSpitze(x, 35.0, 140.0), f.hz, 0.003 * f.hz) << f.name;
    }
    kpruef::busSchreiben({}, false);
}

TEST(SlabbeKette, SaveAndRestoreKeepValuesAndSound)
{
    kpruef::busSchreiben({}, false);
    kpruef::pruefeSpeichernLaden(kette(slabbeBytes([](qivvst::QivProcessor& g) {
              g.setCurrentProgram(9);
              g.setzeRohWert(11, 1.0f, false); // eco
              g.setzeRohWert(8, 5.5f, false);  // drive
              g.setzeFolgeWert(false);
          })), 1,
        [](juce::AudioPluginInstance& p) { return spiele(p, 0.6); });
}

// Damaged Slabbe bytes inside a chain never crash the host.
TEST(SlabbeKette, DamagedDeviceBytesAreSafe)
{
    kpruef::pruefeBeschaedigteBytes(slabbeBytes([](qivvst::QivProcessor&) {}), kette,
        [](juce::AudioPluginInstance& p) { return spiele(p, 0.05); });
}

} // namespace
