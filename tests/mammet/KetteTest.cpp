// Mammet inside tarn512 as a DAW sees it: a restored chain names a sound
// file, the device loads and renders it and plays it at the pitch of the
// keys, and a save and restore keeps the path and every value.
#include "Host.h"
#include "KettenPruefstand.h"
#include "PanthalZustand.h"
#include "QivProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

KPRUEF_UMGEBUNG("mammet");

namespace fs = std::filesystem;

// Writes two seconds of a 220 Hz sine as a 16-bit mono WAV into a fresh temporary folder. The file
// is the folder's sole content, so a caller cleans up by removing the returned path's parent.
fs::path tonDatei()
{
    char muster[] = "/tmp/mammet_kette_XXXXXX";
    const fs::path p = fs::path(mkdtemp(muster)) / "ton220.wav";
    const int rate = 48000, n = 2 * rate;
    std::ofstream f(p, std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4);
    // The RIFF size counts what follows this field: 4 bytes for WAVE, 24 for the fmt chunk, 8 for
    // the data chunk's head, then 2 per sample. With 96000 samples that is 192036.
    u32(36 + uint32_t(n) * 2);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    f.write("data", 4);
    u32(uint32_t(n) * 2);
    for (int i = 0; i < n; ++i) u16(uint16_t(int16_t(std::lround(20000.0 * std::sin(2 * M_PI * 220.0 * i / rate)))));
    return p;
}

// Looks a parameter up by its id, so that the tests do not depend on the order of the kernel's
// parameter list.
int index(qivvst::QivProcessor& p, const char* id)
{
    for (int i = 0; i < p.holeKern()->anzahlParam(); ++i)
        if (std::strcmp(p.holeKern()->param(i)->id, id) == 0) return i;
    return -1;
}

// Builds the saved bytes of a device whose kernel state is the given path. The values 0.8 and 17
// are the ones the first test expects back after its round trip.
pruef::Bytes mammetBytes(const std::string& pfad)
{
    return kpruef::geraetBytes("mammet", [&](qivvst::QivProcessor& g) {
        g.setzeRohWert(index(g, "mix"), 0.8f, false);
        g.setzeRohWert(index(g, "seed"), 17.0f, false);
        g.holeKern()->setzeZustand(pfad);
    });
}

pruef::Bytes kette(const pruef::Bytes& d) { return pruef::block({{"mammet", d}}, 0, {0}, {0}); }

// The strongest frequency near `soll` (±10 %), by a Hann-windowed DFT scan
// in 0.02 Hz steps.
double frequenz(const float* x, int n, double rate, double soll)
{
    // Starting from a power of 0, silence never beats the best and the result stays 0. The cents
    // computed from that are infinite, so a silent signal fails the tuning check.
    double best = 0, bestF = 0;
    // One step of 0.02 Hz at 220 Hz is about 0.16 cents, well inside the 2 cents the test allows.
    for (double f = soll * 0.9; f <= soll * 1.1; f += 0.02) {
        double re = 0, im = 0;
        const double w = 2 * M_PI * f / rate;
        for (int i = 0; i < n; ++i) {
            // The Hann window falls to zero at both ends, so a period cut off at the edge hardly
            // spreads into neighbouring frequencies.
            const double h = 0.5 - 0.5 * std::cos(2 * M_PI * i / (n - 1));
            re += h * x[i] * std::cos(w * i);
            im -= h * x[i] * std::sin(w * i);
        }
        if (re * re + im * im > best) {
            best = re * re + im * im;
            bestF = f;
        }
    }
    return bestF;
}

TEST(MammetKette, RestoredChainRendersTheFileAndPlaysItInTune)
{
    kpruef::busSchreiben({}, false);
    const fs::path wav = tonDatei();
    auto p = kpruef::ladeTarn512(48000.0);
    ASSERT_NE(p, nullptr);
    p->setNonRealtime(true);
    kpruef::setze(*p, kette(mammetBytes(wav.string())));

    // The render is ready when a note sounds.
    const auto beginn = std::chrono::steady_clock::now();
    // Rendering goes on in the background, so the loop plays short notes until one is louder than
    // 0.001. After a silent one it runs the message loop for 100 ms, and it gives up after 10 s.
    bool klingt = false;
    while (!klingt && std::chrono::steady_clock::now() - beginn < std::chrono::seconds(10)) {
        const auto a = kpruef::spieleNote(*p, 48000.0, 0.1, 60, 110, 0.02);
        klingt = a.getMagnitude(0, 0, a.getNumSamples()) > 1e-3f;
        if (!klingt) juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    }
    ASSERT_TRUE(klingt) << "no render within 10 s";

    // Key 60 plays the file at its own 220 Hz, not at the 261.63 Hz of that key, and key 72 plays
    // it an octave higher.
    for (const auto& [note, soll] : {std::pair{60, 220.0}, std::pair{72, 440.0}}) {
        const auto a = kpruef::spieleNote(*p, 48000.0, 1.0, note, 110, 0.95);
        ASSERT_TRUE(kpruef::endlich(a));
        const float spitze = a.getMagnitude(0, 0, a.getNumSamples());
        // The lower limit is -30 dB, an amplitude of about 0.032.
        EXPECT_GT(spitze, std::pow(10.0f, -30.0f / 20.0f)) << note;
        EXPECT_LE(spitze, 1.0f) << note;
        // Skips the first 4800 samples (0.1 s), so that the attack does not blur the pitch, and
        // measures the 0.8 s after it.
        const double f = frequenz(a.getReadPointer(0) + 4800, 38400, 48000.0, soll);
        // The deviation is in cents, so both keys are held to the same musical limit; at 440 Hz 2
        // cents are about 0.5 Hz.
        EXPECT_LT(std::fabs(1200.0 * std::log2(f / soll)), 2.0) << note << ": " << f << " Hz";
    }

    // Save and restore: the same device bytes, path and values included.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    const juce::MemoryBlock m = pruef::holeGastZustand(*p);
    qivvst::PnthInhalt inhalt;
    ASSERT_TRUE(qivvst::liesPnth(m.getData(), m.getSize(), inhalt));
    ASSERT_EQ(inhalt.saetze.size(), 1u);
    auto g = kpruef::neuesGeraet("mammet");
    // A device outside the chain reads the bytes cut out of the saved chain, so path and values
    // are checked without a second host instance.
    g->setStateInformation(inhalt.saetze[0].daten, int(inhalt.saetze[0].groesse));
    EXPECT_EQ(g->holeKern()->zustand(), wav.string());
    EXPECT_FLOAT_EQ(g->rohWert(index(*g, "mix")), 0.8f);
    EXPECT_FLOAT_EQ(g->rohWert(index(*g, "seed")), 17.0f);

    auto q = kpruef::ladeTarn512(48000.0);
    ASSERT_NE(q, nullptr);
    kpruef::setze(*q, m);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    const juce::MemoryBlock m2 = pruef::holeGastZustand(*q);
    qivvst::PnthInhalt inhalt2;
    ASSERT_TRUE(qivvst::liesPnth(m2.getData(), m2.getSize(), inhalt2));
    ASSERT_EQ(inhalt2.saetze.size(), 1u);
    // The sizes must agree before the bytes are compared, as memcmp reads the same length from
    // both records. The assertion ends the test otherwise.
    ASSERT_EQ(inhalt2.saetze[0].groesse, inhalt.saetze[0].groesse);
    EXPECT_EQ(std::memcmp(inhalt2.saetze[0].daten, inhalt.saetze[0].daten, inhalt.saetze[0].groesse), 0);
    p->releaseResources();
    q->releaseResources();
    std::error_code ec;
    fs::remove_all(wav.parent_path(), ec);
}

TEST(MammetKette, DamagedDeviceBytesAreSafe)
{
    // The helper gets intact device bytes to start from, the function that wraps device bytes into
    // a chain, and a short note to play on the plugin.
    kpruef::pruefeBeschaedigteBytes(mammetBytes(""), kette,
                                    [](juce::AudioPluginInstance& p) { return kpruef::spieleNote(p, 48000.0, 0.05); },
                                    12);
}

} // namespace
