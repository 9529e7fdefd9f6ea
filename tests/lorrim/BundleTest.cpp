// Lorrim in the built tarn512 bundle, in the headless host: following a bus
// channel in D major, every note it plays lies in D major, at 48 and at 44.1
// kHz.
#include "Bus.h"
#include "Host.h"
#include "HostZustand.h"
#include "Lader.h"
#include "PnthBau.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

const std::string kBusName = "/qivtest_lorrim_" + std::to_string(::getpid());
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

TEST(LorrimBundle, FollowsABusChannelInDMajor)
{
    juce::ScopedJuceInitialiser_GUI gui;
    qivvst::BusRaum* raum = qivvst::busAbbilden(kBusName.c_str());
    ASSERT_NE(raum, nullptr);
    qivvst::BusKanal k;
    std::memset(static_cast<void*>(&k), 0, sizeof k);
    k.a4 = 440.0f;
    k.basis.grundton = 2;
    k.basis.stufen = 7;
    k.basis.periode = 1200;
    const float dur[7] = {0, 200, 400, 500, 700, 900, 1100};
    std::memcpy(k.basis.cents, dur, sizeof dur);
    const bool ddur[12] = {false, true, true, false, true, false, true, true, false, true, false, true};

    for (const double rate : {48000.0, 44100.0}) {
        k.herzschlag = qivvst::busJetztMs();
        qivvst::busSchreiben(raum->kanal[0], k);
        const auto pfad = qivhost::bundlePfad(TARN512_ARTEFAKTE, "tarn512");
        juce::String fehler;
        auto p = qivhost::ladeBundle(pfad.getFullPathName(), rate, 512, fehler);
        ASSERT_NE(p, nullptr) << fehler;
        p->setNonRealtime(true);
        qivhost::vorbereiten(*p, rate, 512);
        const auto b = pruef::block(
            {{"lorrim", seqZustand("<QIVSEQ bus=\"0\"><P g_folgen=\"1\" clouds=\"100\" color=\"2\"/></QIVSEQ>")}}, 0,
            {0}, {0});
        pruef::setzeGastZustand(*p, b.data(), b.size());
        juce::MessageManager::getInstance()->runDispatchLoopUntil(100);

        qivhost::Lauf lauf;
        lauf.rate = rate;
        lauf.block = 512;
        lauf.bloecke = int(4.0 * rate / 512);
        lauf.transport.spielt = true;
        lauf.transport.tempo = 120;
        const auto aus = qivhost::spiele(*p, lauf);
        int an = 0;
        for (const auto& m : aus.midi) {
            if (!m.msg.isNoteOn())
                continue;
            ++an;
            EXPECT_TRUE(ddur[m.msg.getNoteNumber() % 12])
                << rate << " note " << m.msg.getNoteNumber() << " at " << m.zeit;
        }
        EXPECT_GE(an, 20) << rate;
        p->releaseResources();
        p.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    }
    qivvst::busFreigeben(raum);
    ::shm_unlink(kBusName.c_str());
}
