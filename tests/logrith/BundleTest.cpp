// Logrith in the built tarn512 bundle, in the headless host: following a bus
// channel in D major, every note of its rule phrase lies in D major, at 48
// and at 44.1 kHz.
#include "KettenPruefstand.h"

#include <gtest/gtest.h>

#include <string>

namespace {

KPRUEF_UMGEBUNG("logrith");


} // namespace

TEST(LogrithBundle, FollowsABusChannelInDMajor)
{
    const bool ddur[12] = {false, true, true, false, true, false, true, true, false, true, false, true};
    for (const double rate : {48000.0, 44100.0}) {
        kpruef::busSchreiben({0, 200, 400, 500, 700, 900, 1100}, true, 440.0f, 2);
        const auto pfad = qivhost::bundlePfad(TARN512_ARTEFAKTE, "tarn512");
        juce::String fehler;
        auto p = qivhost::ladeBundle(pfad.getFullPathName(), rate, 512, fehler);
        ASSERT_NE(p, nullptr) << fehler;
        p->setNonRealtime(true);
        qivhost::vorbereiten(*p, rate, 512);
        // Chromatic as its own scale: any note outside D major would show.
        kpruef::setze(*p, pruef::block({{"logrith", kpruef::seqZustand("<QIVSEQ bus=\"0\"><P g_folgen=\"1\" scale=\"5\" "
                                                               "density=\"12\"/></QIVSEQ>")}},
                                       0, {0}, {0}));
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);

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
        // Two bars of sixteenths, most steps playing.
        EXPECT_GE(an, 20) << rate;
        p->releaseResources();
        p.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    }
}
