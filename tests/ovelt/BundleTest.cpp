// Tilvane in the built tarn512 bundle, in the headless host: it plays in a
// chain at 48 and 44.1 kHz, and in Transpose mode an input note comes out of
// the chain exactly once and moves the walkers by its distance from 60.
#include "KettenPruefstand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

KPRUEF_UMGEBUNG("ovelt");


const char* const kWerte = "o_folgen=\"0\" o_voices=\"1\" o_lo=\"0\" o_hi=\"127\" o_glint=\"0\"";

std::vector<qivhost::MidiAus> spiele(double rate, const std::string& mehr, int eingang)
{
    auto p = kpruef::ladeTarn512(rate);
    EXPECT_NE(p, nullptr);
    if (p == nullptr)
        return {};
    // Offline, as a render: each block waits for the device's worker.
    p->setNonRealtime(true);
    qivhost::vorbereiten(*p, rate, 512);
    kpruef::setze(*p, pruef::block({{"ovelt", kpruef::seqZustand(std::string("<QIVSEQ><P ") + kWerte + " " + mehr
                                                           + "/></QIVSEQ>")}},
                                   0, {0}, {0}));
    qivhost::Lauf lauf;
    lauf.rate = rate;
    lauf.block = 512;
    lauf.bloecke = int(5.0 * rate / 512);
    lauf.transport.spielt = true;
    lauf.transport.tempo = 120;
    if (eingang > 0) {
        qivhost::Ereignis e;
        e.zeit = int64_t(1.5 * rate);
        e.midi = juce::MidiMessage::noteOn(5, eingang, juce::uint8(90));
        lauf.ereignisse.push_back(e);
        e.zeit = int64_t(1.6 * rate);
        e.midi = juce::MidiMessage::noteOff(5, eingang);
        lauf.ereignisse.push_back(e);
    }
    auto aus = qivhost::spiele(*p, lauf).midi;
    p->releaseResources();
    return aus;
}

} // namespace

TEST(OveltBundle, PlaysInAChainAtBothRates)
{
    for (const double rate : {48000.0, 44100.0}) {
        int an = 0;
        for (const auto& m : spiele(rate, "", 0))
            if (m.msg.isNoteOn()) {
                ++an;
                EXPECT_EQ(m.msg.getChannel(), 1);
            }
        // Eighth notes at 120 bpm, ten of every sixteen steps on: about 12 in 5 s.
        EXPECT_GE(an, 10) << rate;
    }
}

TEST(OveltBundle, TransposeInputComesOnceAndMovesTheWalkers)
{
    const double rate = 48000.0;
    auto walker = [&](const std::vector<qivhost::MidiAus>& a) {
        std::vector<int> r;
        for (const auto& m : a)
            if (m.msg.isNoteOn() && m.msg.getChannel() == 1 && m.zeit > int64_t(2.0 * rate))
                r.push_back(m.msg.getNoteNumber());
        return r;
    };
    const auto ohne = spiele(rate, "o_in=\"1\"", 0);
    const auto mit = spiele(rate, "o_in=\"1\"", 67);
    int durch = 0;
    for (const auto& m : mit)
        if (m.msg.isNoteOn() && m.msg.getChannel() == 5) {
            ++durch;
            EXPECT_EQ(m.msg.getNoteNumber(), 67);
        }
    EXPECT_EQ(durch, 1);
    const auto a = walker(ohne), b = walker(mit);
    ASSERT_GE(a.size(), 5u);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(b[i], a[i] + 7) << i;
}
