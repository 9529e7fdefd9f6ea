// Scrivel inside tarn512 as a DAW sees it: the built bundle plays the first
// program at the key's pitch and at its own concert pitch, saves and restores
// an edited table, and survives damaged device bytes.
#include "Hilfe.h"
#include "KettenPruefstand.h"
#include "PanthalZustand.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

KPRUEF_UMGEBUNG("scrivel");

// One test passes this function by name as a callback, so its signature has to stay bytes in,
// bytes out.
pruef::Bytes kette(const pruef::Bytes& scrivel) { return pruef::block({ { "scrivel", scrivel } }, 0, { 0 }, { 0 }); }

double tonhoehe(const juce::AudioBuffer<float>& a, double f)
{
    // Only channel 0 is measured, and the third argument grows with the length: 24000 samples give
    // 6000.
    std::vector<float> x(a.getReadPointer(0), a.getReadPointer(0) + a.getNumSamples());
    return scrivel_test::tonhoehe(x, f, size_t(x.size() / 4));
}

TEST(ScrivelKette, FirstProgramAtTheKeysPitchAndAtItsConcertPitch)
{
    // The bus stays at 440 for both cases, so a result of 432 can only come from the device's own
    // setting. The two pitches lie about 32 cents apart, far outside the 1 cent tolerance.
    kpruef::busSchreiben({}, false, 440.0f, 0);
    struct Fall { float kammer; double hz; } faelle[] = { { 440, 440 }, { 432, 432 } };
    for (const auto& f : faelle) {
        auto p = kpruef::ladeTarn512(48000.0);
        ASSERT_NE(p, nullptr);
        kpruef::setze(*p, kette(kpruef::geraetBytes("scrivel", [&](qivvst::QivProcessor& g) {
            g.setCurrentProgram(0);
            auto* k = g.holeKern();
            // The row is found by its id, so reordering the parameters does not break the test.
            for (int i = 0; i < k->anzahlParam(); ++i)
                if (std::string(k->param(i)->id) == "kammerton") g.setzeRohWert(i, f.kammer, false);
        })));
        const auto a = kpruef::spieleNote(*p, 48000.0, 0.5, 69);
        ASSERT_TRUE(kpruef::endlich(a));
        // Silence has no pitch to measure, so the level is checked first.
        ASSERT_GT(a.getMagnitude(0, 0, a.getNumSamples()), 0.001f);
        EXPECT_NEAR(scrivel_test::cent(tonhoehe(a, f.hz), f.hz), 0.0, 1.0) << f.kammer;
    }
}

pruef::Bytes bearbeitet()
{
    return kpruef::geraetBytes("scrivel", [](qivvst::QivProcessor& g) {
        // The program is chosen before the commands so that they edit its table.
        g.setCurrentProgram(3);
        g.holeKern()->extra("cmd", "5");
        // The first number is the op and the other seven are its arguments, which the two commands
        // vary.
        g.holeKern()->extra("cmd", "1 0 0 0 0 100 0.9 0.9");
        g.holeKern()->extra("cmd", "1 0 1 0 0 100 1.5 1.5");
    });
}

TEST(ScrivelKette, SavedEditRestoresAndPlaysTheSame)
{
    kpruef::busSchreiben({}, false, 440.0f, 0);
    const auto bytes = bearbeitet();
    const std::string text(bytes.begin(), bytes.end());
    // The space after the 3 keeps programs 30 to 39 from matching.
    EXPECT_NE(text.find("QIVSV1 3 "), std::string::npos);
    kpruef::pruefeSpeichernLaden(kette(bytes), 0,
                                 [](juce::AudioPluginInstance& p) { return kpruef::spieleNote(p, 48000.0, 0.4, 60); });
    // The edit is heard: the same program without it plays other samples.
    auto a = kpruef::ladeTarn512(48000.0), b = kpruef::ladeTarn512(48000.0);
    kpruef::setze(*a, kette(bytes));
    kpruef::setze(*b, kette(kpruef::geraetBytes("scrivel", [](qivvst::QivProcessor& g) { g.setCurrentProgram(3); })));
    const auto ta = kpruef::spieleNote(*a, 48000.0, 0.4, 60), tb = kpruef::spieleNote(*b, 48000.0, 0.4, 60);
    float diff = 0;
    // The loop runs to the length of ta, so both renders need the same duration.
    for (int i = 0; i < ta.getNumSamples(); ++i) diff = std::max(diff, std::fabs(ta.getSample(0, i) - tb.getSample(0, i)));
    EXPECT_GT(diff, 0.01f);
}

TEST(ScrivelKette, DamagedDeviceBytesAreSafe)
{
    // The edited bytes are the starting point, and kette wraps whatever variant the helper hands
    // it.
    kpruef::pruefeBeschaedigteBytes(bearbeitet(), kette,
                                    [](juce::AudioPluginInstance& p) { return kpruef::spieleNote(p, 48000.0, 0.05, 60); });
}

} // namespace
