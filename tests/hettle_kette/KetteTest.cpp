// Hettle inside tarn512 as a DAW sees it: the built bundle plays note 45
// from the built-in source at its defaults, a user source loaded from a file
// comes back without the file, and damaged device bytes stay safe.
#include "KettenPruefstand.h"
#include "PanthalZustand.h"
#include "QivProcessor.h"
#include "dev_hettle.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

KPRUEF_UMGEBUNG("hettle");

pruef::Bytes kette(const pruef::Bytes& hettle) { return pruef::block({ { "hettle", hettle } }, 0, { 0 }, { 0 }); }

TEST(HettleKette, DefaultsPlayNoteFortyFiveWithinTheBound)
{
    kpruef::busSchreiben({}, false, 440.0f, 0);
    auto p = kpruef::ladeTarn512(48000.0);
    ASSERT_NE(p, nullptr);
    // The empty callback changes nothing on the processor, so these bytes hold the state of a
    // device at its defaults.
    kpruef::setze(*p, kette(kpruef::geraetBytes("hettle", [](qivvst::QivProcessor&) {})));
    const auto a = kpruef::spieleNote(*p, 48000.0, 1.0, 45, 100);
    ASSERT_TRUE(kpruef::endlich(a));
    const float spitze = std::max(a.getMagnitude(0, 0, a.getNumSamples()), a.getMagnitude(1, 0, a.getNumSamples()));
    // The louder channel decides. The floor of -30 dB is an amplitude of about 0.032, and pure
    // silence fails as well, since log10(0) gives minus infinity.
    EXPECT_GT(20 * std::log10(spitze), -30.0f);
    EXPECT_LE(spitze, 0.855f);
}

// Writes a short FLAC file, loads it into a device, takes the device bytes and deletes the folder
// again. Whoever uses the returned bytes therefore has to find the source inside them.
pruef::Bytes mitQuelle()
{
    // The process id keeps test processes that run at the same time out of each other's folder.
    const fs::path ordner = fs::temp_directory_path() / ("hettle_kette_" + std::to_string(::getpid()));
    fs::create_directories(ordner);
    const fs::path datei = ordner / "bell.flac";
    {
        const int n = 24000;
        juce::AudioBuffer<float> b(1, n);
        // The two amplitudes add up to 0.5 at most, so the 16 bit file does not clip. 24000
        // samples at 48 kHz last half a second.
        for (int i = 0; i < n; ++i)
            b.setSample(0, i, float(0.3 * std::sin(2 * M_PI * 220.0 * i / 48000.0) + 0.2 * std::sin(2 * M_PI * 661.0 * i / 48000.0)));
        juce::FlacAudioFormat flac;
        // The writer owns the output stream, and its destructor finishes the file. The inner block
        // ends before the device loads it, otherwise the file could still be incomplete.
        std::unique_ptr<juce::AudioFormatWriter> w(
            flac.createWriterFor(new juce::FileOutputStream(juce::File(datei.string())), 48000.0, 1u, 16, {}, 0));
        w->writeFromAudioSampleBuffer(b, 0, n);
    }
    auto bytes = kpruef::geraetBytes("hettle", [&](qivvst::QivProcessor& g) {
        auto* k = dynamic_cast<qivvst::K_hettle*>(g.holeKern());
        k->extra("sample", datei.string());
        k->ladenAbwarten();
        // The echoes of Source and Harmonics reach the host rows on the message thread.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
        EXPECT_EQ(g.getParameters()[0]->getValue(), 1.0f);
    });
    fs::remove_all(ordner);
    return bytes;
}

TEST(HettleKette, UserSourceSurvivesSaveAndRestoreWithoutTheFile)
{
    kpruef::busSchreiben({}, false, 440.0f, 0);
    const auto bytes = mitQuelle();
    const std::string text(bytes.begin(), bytes.end());
    // The state carries the file's stem in capitals: bell.flac becomes BELL.
    EXPECT_NE(text.find(";un=BELL;"), std::string::npos);
    kpruef::pruefeSpeichernLaden(kette(bytes), 0,
                                 [](juce::AudioPluginInstance& p) { return kpruef::spieleNote(p, 48000.0, 0.5, 45, 100); });
    // The source is heard: the defaults play other samples.
    auto a = kpruef::ladeTarn512(48000.0), b = kpruef::ladeTarn512(48000.0);
    kpruef::setze(*a, kette(bytes));
    kpruef::setze(*b, kette(kpruef::geraetBytes("hettle", [](qivvst::QivProcessor&) {})));
    const auto ta = kpruef::spieleNote(*a, 48000.0, 0.5, 45, 100), tb = kpruef::spieleNote(*b, 48000.0, 0.5, 45, 100);
    float diff = 0;
    // Compares the left channel only. Both takes use the same rate, length and note, so the sample
    // index fits both buffers.
    for (int i = 0; i < ta.getNumSamples(); ++i) diff = std::max(diff, std::fabs(ta.getSample(0, i) - tb.getSample(0, i)));
    EXPECT_GT(diff, 0.01f);
}

TEST(HettleKette, DamagedDeviceBytesAreSafe)
{
    kpruef::pruefeBeschaedigteBytes(mitQuelle(), kette,
                                    [](juce::AudioPluginInstance& p) { return kpruef::spieleNote(p, 48000.0, 0.05, 45); });
}

} // namespace
