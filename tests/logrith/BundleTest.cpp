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
        // Chromatic as its own scale: any note outside D major would show.
        const auto aus = kpruef::spieleSeq(
            "logrith", "<QIVSEQ bus=\"0\"><P g_folgen=\"1\" scale=\"5\" density=\"12\"/></QIVSEQ>", rate, 4.0);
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
    }
}
