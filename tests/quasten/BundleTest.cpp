// Quasten in the built tarn512 bundle, in the headless host: following a bus
// channel in E minor, every note it plays lies in E minor, at 48 and at
// 44.1 kHz.
#include "KettenPruefstand.h"

#include <gtest/gtest.h>

#include <string>

namespace {

KPRUEF_UMGEBUNG("quasten");

} // namespace

TEST(QuastenBundle, FollowsABusChannelInEMinor)
{
    const bool inSkala[12] = {true, false, true, false, true, false, true, true, false, true, false, true};
    for (const double rate : {48000.0, 44100.0}) {
        kpruef::busSchreiben({0, 200, 300, 500, 700, 800, 1000}, true, 440.0f, 4);
        const auto aus = kpruef::spieleSeq("quasten", "<QIVSEQ bus=\"0\"><P g_folgen=\"1\" chromatic=\"0\" ghost=\"60\"/></QIVSEQ>", rate, 4.0);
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
