// Colvane inside tarn512 as a DAW sees it: the built bundle plays its
// defaults at the key's pitch within the output bound, saves and restores an
// edited lattice, and survives damaged device bytes.
#include "Hilfe.h"
#include "KettenPruefstand.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

KPRUEF_UMGEBUNG("colvane");

// Wraps one device's bytes in a chain that holds nothing but colvane. The damage test hands this
// function over, so that damaged device bytes can be wrapped in the same way.
pruef::Bytes kette(const pruef::Bytes& c) { return pruef::block({ { "colvane", c } }, 0, { 0 }, { 0 }); }

TEST(ColvaneKette, DefaultNoteSoundsAtItsPitchWithinTheBound)
{
    kpruef::busSchreiben({}, false, 440.0f, 0);
    auto p = kpruef::ladeTarn512(48000.0);
    ASSERT_NE(p, nullptr);
    // The empty function changes nothing, so the saved bytes hold the device's defaults.
    kpruef::setze(*p, kette(kpruef::geraetBytes("colvane", [](qivvst::QivProcessor&) {})));
    const auto a = kpruef::spieleNote(*p, 48000.0, 1.5, 36, 100);
    ASSERT_TRUE(kpruef::endlich(a));
    const float spitze = std::max(a.getMagnitude(0, 0, a.getNumSamples()), a.getMagnitude(1, 0, a.getNumSamples()));
    const double db = 20 * std::log10(double(spitze));
    EXPECT_GT(db, -30.0);
    // A peak of -3.7 dB is about 0.653 of full scale; the lower bound of -30 dB, about 0.032,
    // rules out near silence.
    EXPECT_LT(db, -3.7);
    std::vector<float> x(a.getReadPointer(0), a.getReadPointer(0) + a.getNumSamples());
    const double f = scrivel_test::tonhoehe(x, 65.41, size_t(x.size() / 3));
    // Key 36 lies 33 semitones below 440 Hz: 440 * 2^(-33/12) = 65.406 Hz. Two cents there are
    // about 0.08 Hz.
    EXPECT_NEAR(scrivel_test::cent(f, 65.406), 0.0, 2.0) << f;
}

pruef::Bytes bearbeitet()
{
    return kpruef::geraetBytes("colvane", [](qivvst::QivProcessor& g) {
        // The program comes first, so that the edits lie on top of it.
        g.setCurrentProgram(12);
        g.holeKern()->extra("lat_gain", "4 -9.25");
        g.holeKern()->extra("lat_gain", "7 6.5");
        g.holeKern()->extra("lat_pin", "9 1");
        g.holeKern()->extra("scale_fb", "3");
    });
}

TEST(ColvaneKette, SavedLatticeRestoresAndPlaysTheSame)
{
    kpruef::busSchreiben({}, false, 440.0f, 0);
    const auto bytes = bearbeitet();
    // Built from a byte range, so the string keeps its full length and find also searches beyond
    // zero bytes.
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("COLVANELAT1 3 "), std::string::npos);
    EXPECT_NE(text.find(" -9.25 "), std::string::npos);
    kpruef::pruefeSpeichernLaden(kette(bytes), 0,
                                 [](juce::AudioPluginInstance& p) { return kpruef::spieleNote(p, 48000.0, 0.4, 48); });
}

TEST(ColvaneKette, DamagedDeviceBytesAreSafe)
{
    kpruef::pruefeBeschaedigteBytes(bearbeitet(), kette,
                                    [](juce::AudioPluginInstance& p) { return kpruef::spieleNote(p, 48000.0, 0.05, 48); });
}

} // namespace
