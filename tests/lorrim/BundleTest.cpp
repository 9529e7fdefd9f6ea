// Lorrim in the built tarn512 bundle, in the headless host: following a bus
// channel in D major, every note it plays lies in D major, at 48 and at 44.1
// kHz.
#include "KettenPruefstand.h"

#include <gtest/gtest.h>

#include <string>

namespace {

KPRUEF_UMGEBUNG("lorrim");

} // namespace

TEST(LorrimBundle, FollowsABusChannelInDMajor)
{
    const bool inSkala[12] = {false, true, true, false, true, false, true, true, false, true, false, true};
    for (const double rate : {48000.0, 44100.0}) {
        kpruef::busSchreiben({0, 200, 400, 500, 700, 900, 1100}, true, 440.0f, 2);
        const auto aus = kpruef::spieleSeq("lorrim", "<QIVSEQ bus=\"0\"><P g_folgen=\"1\" clouds=\"100\" color=\"2\"/></QIVSEQ>", rate, 4.0);
        int an = 0;
        for (const auto& m : aus.midi) {
            if (!m.msg.isNoteOn())
                continue;
            ++an;
            EXPECT_TRUE(inSkala[m.msg.getNoteNumber() % 12]) << rate << " note " << m.msg.getNoteNumber() << " at " << m.zeit;
        }
        EXPECT_GE(an, 20) << rate;
    }
}
