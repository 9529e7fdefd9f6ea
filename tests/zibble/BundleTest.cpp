// Zibble in the built tarn512 bundle, in the headless host: with no lay-back
// its left-hand note-ons land on the 64-tick steps of the host's transport,
// at 48 and at 44.1 kHz.
#include "Host.h"
#include "HostZustand.h"
#include "Lader.h"
#include "PnthBau.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <string>

namespace {

pruef::Bytes seqZustand(const std::string& xml)
{
    juce::MemoryBlock m;
    juce::AudioProcessor::copyXmlToBinary(*juce::parseXML(xml), m);
    return pruef::Bytes(static_cast<const uint8_t*>(m.getData()),
                        static_cast<const uint8_t*>(m.getData()) + m.getSize());
}

// A bus of the test's own, named before the bundle maps one.
const std::string kBusName = "/qivtest_zibble_" + std::to_string(::getpid());
[[maybe_unused]] const bool kGesetzt = [] {
    ::shm_unlink(kBusName.c_str());
    ::setenv("QIVVST_BUS_NAME", kBusName.c_str(), 1);
    return true;
}();

struct Juce {
    juce::ScopedJuceInitialiser_GUI gui;
    ~Juce() { ::shm_unlink(kBusName.c_str()); }
};

} // namespace

TEST(ZibbleBundle, LeftHandLandsOnTheSteps)
{
    Juce j;
    for (const double rate : {48000.0, 44100.0}) {
        const auto pfad = qivhost::bundlePfad(TARN512_ARTEFAKTE, "tarn512");
        juce::String fehler;
        auto p = qivhost::ladeBundle(pfad.getFullPathName(), rate, 512, fehler);
        ASSERT_NE(p, nullptr) << fehler;
        p->setNonRealtime(true);
        qivhost::vorbereiten(*p, rate, 512);
        // Heat 0: no passing tones between the left hand's steps.
        const auto b = pruef::block(
            {{"zibble", seqZustand("<QIVSEQ><P layback=\"0\" heat=\"0\" g_folgen=\"0\"/></QIVSEQ>")}}, 0, {0}, {0});
        pruef::setzeGastZustand(*p, b.data(), b.size());
        juce::MessageManager::getInstance()->runDispatchLoopUntil(100);

        qivhost::Lauf lauf;
        lauf.rate = rate;
        lauf.block = 512;
        lauf.bloecke = int(3.0 * rate / 512);
        lauf.transport.spielt = true;
        lauf.transport.tempo = 120;
        const auto aus = qivhost::spiele(*p, lauf);
        int links = 0;
        const double schritt = rate / 6.0; // 64 ticks at 120 bpm: 8000 samples at 48 kHz
        for (const auto& m : aus.midi) {
            // The left hand plays below the right hand's lowest grace note.
            if (!m.msg.isNoteOn() || m.msg.getNoteNumber() >= 58)
                continue;
            ++links;
            const double k = double(m.zeit) / schritt;
            EXPECT_LE(std::fabs(double(m.zeit) - std::round(k) * schritt), 0.5 + 1e-9) << rate << " note at " << m.zeit;
        }
        // BOOGIE plays on every step: 18 steps in 3 s.
        EXPECT_GE(links, 15) << rate;
        p->releaseResources();
        p.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    }
}
