// Kobrast in the built tarn512 bundle, in the headless host: it plays in a
// chain at 48 and 44.1 kHz, and input notes silence it until 192 ticks after
// the last release.
#include "KettenPruefstand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

KPRUEF_UMGEBUNG("kobrast");


std::vector<qivhost::MidiAus> spiele(double rate, bool eingang)
{
    auto p = kpruef::ladeTarn512(rate);
    EXPECT_NE(p, nullptr);
    if (p == nullptr)
        return {};
    // Offline, as a render: each block waits for the device's worker.
    p->setNonRealtime(true);
    qivhost::vorbereiten(*p, rate, 512);
    kpruef::setze(*p, pruef::block({{"kobrast", kpruef::seqZustand("<QIVSEQ><P g_folgen=\"0\" rests=\"0\"/></QIVSEQ>")}}, 0,
                                   {0}, {0}));
    qivhost::Lauf lauf;
    lauf.rate = rate;
    lauf.block = 512;
    lauf.bloecke = int(5.0 * rate / 512);
    lauf.transport.spielt = true;
    lauf.transport.tempo = 120;
    if (eingang)
        for (const double t : {1.5, 2.0}) {
            qivhost::Ereignis e;
            e.zeit = int64_t(t * rate);
            e.midi = juce::MidiMessage::noteOn(3, 62, juce::uint8(90));
            lauf.ereignisse.push_back(e);
            e.zeit = int64_t((t + 0.25) * rate);
            e.midi = juce::MidiMessage::noteOff(3, 62);
            lauf.ereignisse.push_back(e);
        }
    auto aus = qivhost::spiele(*p, lauf).midi;
    p->releaseResources();
    return aus;
}

} // namespace

TEST(KobrastBundle, PlaysInAChainAtBothRates)
{
    for (const double rate : {48000.0, 44100.0}) {
        int an = 0;
        for (const auto& m : spiele(rate, false))
            if (m.msg.isNoteOn()) {
                ++an;
                EXPECT_EQ(m.msg.getChannel(), 1);
            }
        // Eighth notes with no rest from about half a second on.
        EXPECT_GE(an, 25) << rate;
    }
}

TEST(KobrastBundle, InputSilencesItUntil192TicksAfterTheLastRelease)
{
    const double rate = 48000.0;
    int durch = 0, still = 0, davor = 0, danach = 0;
    for (const auto& m : spiele(rate, true)) {
        if (!m.msg.isNoteOn())
            continue;
        const double s = double(m.zeit) / rate;
        if (m.msg.getChannel() == 3) {
            ++durch;
            continue;
        }
        // Last release at 2.25 s; 192 ticks at 120 bpm are half a second.
        if (s > 1.52 && s < 2.74)
            ++still;
        davor += s < 1.5;
        danach += s > 2.76;
    }
    EXPECT_EQ(durch, 2);
    EXPECT_EQ(still, 0);
    EXPECT_GT(davor, 4);
    EXPECT_GT(danach, 4);
}
