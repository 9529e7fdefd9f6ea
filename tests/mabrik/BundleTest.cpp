// Mabrik in the built tarn512 bundle, in the headless host: with every colour
// off and full density its 1/16 notes land on the sixteenths of the host's
// transport, at 48 and at 44.1 kHz.
#include "Geraete.h"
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
const std::string kBusName = "/qivtest_mabrik_" + std::to_string(::getpid());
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

TEST(MabrikBundle, SixteenthsLandOnTheTransportsSamples)
{
    Juce j;
    for (const double rate : {48000.0, 44100.0}) {
        const auto pfad = qivhost::bundlePfad(TARN512_ARTEFAKTE, "tarn512");
        juce::String fehler;
        auto p = qivhost::ladeBundle(pfad.getFullPathName(), rate, 512, fehler);
        ASSERT_NE(p, nullptr) << fehler;
        p->setNonRealtime(true);
        qivhost::vorbereiten(*p, rate, 512);
        const auto b = pruef::block(
            {{"mabrik", seqZustand("<QIVSEQ><P rate=\"1\" density=\"100\" slide=\"0\" stutter=\"0\" cluster=\"0\""
                                   " radio=\"0\" phase=\"0\" g_folgen=\"0\"/></QIVSEQ>")}},
            0, {0}, {0});
        pruef::setzeGastZustand(*p, b.data(), b.size());
        juce::MessageManager::getInstance()->runDispatchLoopUntil(100);

        qivhost::Lauf lauf;
        lauf.rate = rate;
        lauf.block = 512;
        lauf.bloecke = int(3.0 * rate / 512);
        lauf.transport.spielt = true;
        lauf.transport.tempo = 120;
        const auto aus = qivhost::spiele(*p, lauf);
        int an = 0;
        for (const auto& m : aus.midi) {
            if (!m.msg.isNoteOn())
                continue;
            ++an;
            // A sixteenth at 120 bpm is 1/8 s.
            const double k = double(m.zeit) / (rate / 8.0);
            EXPECT_LE(std::fabs(double(m.zeit) - std::round(k) * rate / 8.0), 0.5 + 1e-9)
                << rate << " note at " << m.zeit;
            EXPECT_EQ(m.msg.getChannel(), 1);
        }
        // Rests at two of the eight steps of 3+3+2 leave the others sounding.
        EXPECT_GE(an, 12) << rate;
        p->releaseResources();
        p.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    }
}

TEST(MabrikBundle, RowsOfBothPatternDevicesSitBeforeTheInstruments)
{
    const auto& t = qivvst::modulListe();
    auto platz = [&](const char* id) {
        for (std::size_t i = 0; i < t.size(); ++i)
            if (t[i].id == id)
                return int(i);
        return -1;
    };
    ASSERT_GE(platz("quasten"), 0);
    EXPECT_EQ(platz("lorrim"), platz("quasten") + 1);
    EXPECT_EQ(platz("zibble"), platz("lorrim") + 1);
    // the pattern devices in table order; rows still to come sit between them
    const char* reihe[] = {"zibble", "logrith", "ovelt", "mabrik", "yendle", "kobrast", "dulvar"};
    for (size_t i = 1; i < sizeof reihe / sizeof reihe[0]; ++i) {
        ASSERT_GE(platz(reihe[i]), 0) << reihe[i];
        EXPECT_LT(platz(reihe[i - 1]), platz(reihe[i])) << reihe[i];
    }
    EXPECT_EQ(qivvst::modulDef("mabrik")->art, qivvst::ModulArt::midi);
    EXPECT_EQ(qivvst::modulDef("quasten")->art, qivvst::ModulArt::midi);
}
