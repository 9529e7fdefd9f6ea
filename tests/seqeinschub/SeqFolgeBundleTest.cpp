// The bus follower of a sequencer device inside the built host bundle: with
// the device's follow switch and channel choice from its saved state, the
// engine hears the key of the chosen channel of a test bus, and nothing
// while the switch is off.
#include "Bus.h"
#include "HostZustand.h"
#include "Lader.h"
#include "PnthBau.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

const std::string kBusName = "/qivtest_seqfolgebundle_" + std::to_string(::getpid());
// Before the bundle maps the bus for the first time.
[[maybe_unused]] const bool kGesetzt = [] {
    ::shm_unlink(kBusName.c_str());
    ::setenv("QIVVST_BUS_NAME", kBusName.c_str(), 1);
    return true;
}();

pruef::Bytes seqZustand(const std::string& xml)
{
    juce::MemoryBlock m;
    juce::AudioProcessor::copyXmlToBinary(*juce::parseXML(xml), m);
    return pruef::Bytes(static_cast<const uint8_t*>(m.getData()),
                        static_cast<const uint8_t*>(m.getData()) + m.getSize());
}

} // namespace

TEST(SeqFolgeBundle, FollowsTheChosenChannelOnlyWhileSwitchedOn)
{
    qivvst::BusRaum* raum = qivvst::busAbbilden(kBusName.c_str());
    ASSERT_NE(raum, nullptr);
    struct Fall {
        std::string xml;
        int kanal; // MIDI channel of the notes, 0: none
        int note;
    };
    const std::vector<Fall> faelle = {
        {"<QIVSEQ bus=\"0\"><P g_folgen=\"1\"/></QIVSEQ>", 1, 50},
        {"<QIVSEQ bus=\"1\"><P g_folgen=\"1\"/></QIVSEQ>", 2, 52},
        {"<QIVSEQ bus=\"1\"/>", 0, 0},
    };
    for (const auto& f : faelle) {
        for (int c = 0; c < 2; ++c) {
            qivvst::BusKanal k;
            std::memset(static_cast<void*>(&k), 0, sizeof k);
            k.herzschlag = qivvst::busJetztMs();
            k.basis.grundton = 2 + 2 * c;
            k.basis.stufen = 7;
            k.basis.periode = 1200;
            const float dur[7] = {0, 200, 400, 500, 700, 900, 1100};
            std::memcpy(k.basis.cents, dur, sizeof dur);
            qivvst::busSchreiben(raum->kanal[c], k);
        }
        const auto pfad = qivhost::bundlePfad(SEQPRUEF_ARTEFAKTE, "seqpruef");
        juce::String fehler;
        auto p = qivhost::ladeBundle(pfad.getFullPathName(), 48000, 256, fehler);
        ASSERT_NE(p, nullptr) << fehler.toStdString();
        p->setNonRealtime(true);
        p->setPlayConfigDetails(0, 2, 48000, 256);
        p->prepareToPlay(48000, 256);
        const auto b = pruef::block({{"seqfolge", seqZustand(f.xml)}}, 0, {0}, {0});
        pruef::setzeGastZustand(*p, b.data(), b.size());
        juce::MessageManager::getInstance()->runDispatchLoopUntil(100);

        juce::AudioBuffer<float> audio(2, 256);
        std::vector<std::pair<int, int>> an;
        for (int blk = 0; blk < 200; ++blk) {
            // Each block's heartbeat, as the Maestrel's: loading the bundle may
            // outlast the staleness window on a slow machine.
            for (int c = 0; c < 2; ++c)
                __atomic_store_n(&raum->kanal[c].herzschlag, qivvst::busJetztMs(), __ATOMIC_RELEASE);
            juce::MidiBuffer midi;
            audio.clear();
            p->processBlock(audio, midi);
            for (const auto m : midi)
                if (m.getMessage().isNoteOn())
                    an.emplace_back(m.getMessage().getChannel(), m.getMessage().getNoteNumber());
            if (blk % 20 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (f.kanal == 0) {
            EXPECT_TRUE(an.empty()) << f.xml;
        } else {
            ASSERT_FALSE(an.empty()) << f.xml;
            for (const auto& [kanal, note] : an) {
                EXPECT_EQ(kanal, f.kanal) << f.xml;
                EXPECT_EQ(note, f.note) << f.xml;
            }
        }
        p->releaseResources();
        p.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    }
    qivvst::busFreigeben(raum);
    ::shm_unlink(kBusName.c_str());
}
