// Raskel inside the built tarn512 bundle: the device from its table row and a
// chain Raskel -> Nimsel playing with the transport running.
#include "GeneratorKette.h"
#include "NotenBuch.h"
#include "dev_raskel.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <tuple>

namespace {

KPRUEF_UMGEBUNG("raskel");

} // namespace

TEST(RaskelKette, GeraetAusDerTafel)
{
    auto g = kpruef::neuesGeraet("raskel");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getNumPrograms(), 24);
    EXPECT_EQ(g->getProgramName(0), juce::String("Quasten Acoustic Raskel"));
    EXPECT_EQ(g->getProgramName(23), juce::String("MIDI Keyboard Live Raskeler"));
    // 17 parameters, then Follow, Root and the Maestrel channel.
    EXPECT_EQ(g->getParameters().size(), 20);
    EXPECT_EQ(g->holeKern()->zustand().rfind("RSKL1;1:112:160,0:100:115,3:76:125,", 0), 0u);
}

TEST(RaskelKette, SpieltInNimsel)
{
    kpruef::busSchreiben({}, false);
    const qivhost::Ausgabe aus = kpruef::spieleVorNimsel("raskel", 375); // 4 s
    ASSERT_TRUE(kpruef::klingt(aus));
    const auto [kanaele, noten, bends] = kpruef::midiBild(aus);
    EXPECT_GT(noten, 50);
    EXPECT_EQ(kanaele, (std::set<int>{2, 3, 4, 5, 6, 7}));
}

namespace {

// Raskel alone in tarn512, its bytes as given (empty: as its row builds it),
// played offline at this rate and block size with the transport running.
qivhost::Ausgabe spieleAllein(const pruef::Bytes& geraet, double rate, int block, double sekunden, double tempo,
                              const std::vector<qivhost::Ereignis>& ereignisse = {})
{
    auto p = kpruef::ladeTarn512(rate, block);
    if (p == nullptr) return {};
    kpruef::setze(*p, pruef::block({ { "raskel", geraet } }, 0, { 0 }, {}));
    qivhost::vorbereiten(*p, rate, block, true);
    qivhost::Lauf lauf;
    lauf.rate = rate;
    lauf.block = block;
    lauf.bloecke = int(sekunden * rate / block) + 1;
    lauf.transport.spielt = true;
    lauf.transport.tempo = tempo;
    lauf.ereignisse = ereignisse;
    return qivhost::spiele(*p, lauf);
}

pruef::Bytes programmMitTempo(int programm, float ms)
{
    return kpruef::geraetBytes("raskel", [&](qivvst::QivProcessor& g) {
        g.setCurrentProgram(programm);
        if (ms <= 0.0f) return;
        for (auto* x : g.getParameters())
            if (x->getName(64) == "Raskel Speed")
                if (auto* r = dynamic_cast<juce::RangedAudioParameter*>(x))
                    r->setValueNotifyingHost(r->convertTo0to1(ms));
    });
}

// The ledger over a render; at each of `stopps` (block starts) nothing may sound
// one block later. Returns its findings.
std::vector<std::string> buchPruefung(const qivhost::Ausgabe& aus, const std::vector<int64_t>& stopps, int block)
{
    kpruef::NotenBuch buch;
    size_t s = 0;
    for (const qivhost::MidiAus& m : aus.midi) {
        while (s < stopps.size() && m.zeit >= stopps[s] + 2 * block) buch.stillErwartet(stopps[s++] + 2 * block, "a stop");
        buch.lies(m.zeit, m.msg);
    }
    while (s < stopps.size()) buch.stillErwartet(stopps[s++] + 2 * block, "a stop");
    buch.ende(aus.audio.getNumSamples());
    return buch.fehler;
}

} // namespace

// The first note-off of the default pattern came at 22016 with blocks of 512
// and at 21989 with blocks of 4096: events before a step's time were pulled to
// the start of the block that planned it.
TEST(RaskelKette, GleicheNotenBeiJederBlockgroesse)
{
    for (double rate : { 48000.0, 44100.0 }) {
        std::vector<std::tuple<int64_t, int, int, int>> bezug;
        for (int block : { 32, 256, 512, 1000, 4096 }) {
            const qivhost::Ausgabe aus = spieleAllein({}, rate, block, 6.0, 120.0);
            std::vector<std::tuple<int64_t, int, int, int>> noten;
            for (const qivhost::MidiAus& m : aus.midi)
                if ((m.msg.isNoteOnOrOff() || m.msg.isController()) && m.zeit < int64_t(5.5 * rate))
                    noten.emplace_back(m.zeit, m.msg.getRawData()[0], m.msg.getRawData()[1], m.msg.getRawData()[2]);
            ASSERT_GT(noten.size(), 100u) << rate << " " << block;
            if (bezug.empty()) {
                bezug = noten;
                continue;
            }
            ASSERT_EQ(noten.size(), bezug.size()) << rate << " Hz, blocks of " << block;
            for (size_t i = 0; i < noten.size(); ++i)
                ASSERT_EQ(noten[i], bezug[i]) << rate << " Hz, blocks of " << block << ", event " << i;
        }
    }
}

// Stops just after a step left notes that were due within 4 ms of it: they
// came after the stop's note-offs and were never ended.
TEST(RaskelKette, StoppLaesstKeineNoteKlingen)
{
    std::mt19937 z(12);
    long stoppsGesamt = 0;
    for (int programm = 0; programm < 24; ++programm) {
        std::vector<qivhost::Ereignis> ev;
        std::vector<int64_t> stopps;
        int64_t t = 0;
        for (int k = 0; k < 30; ++k) {
            t += 512 * int64_t(20 + z() % 60);
            qivhost::Ereignis e;
            e.zeit = t;
            e.art = qivhost::Ereignis::Stoppen;
            ev.push_back(e);
            stopps.push_back(t);
            t += 512 * int64_t(2 + z() % 8);
            e.zeit = t;
            e.art = qivhost::Ereignis::Spielen;
            ev.push_back(e);
        }
        qivhost::Ereignis e;
        e.zeit = t + 512 * 40;
        e.art = qivhost::Ereignis::Stoppen;
        ev.push_back(e);
        stopps.push_back(e.zeit);
        const qivhost::Ausgabe aus = spieleAllein(programmMitTempo(programm, 0.0f), 44100.0, 512,
                                                  double(e.zeit + 512 * 8) / 44100.0, 102.0, ev);
        stoppsGesamt += long(stopps.size());
        const auto fehler = buchPruefung(aus, stopps, 512);
        for (size_t i = 0; i < fehler.size() && i < 3; ++i) ADD_FAILURE() << "program " << programm << ": " << fehler[i];
    }
    EXPECT_EQ(stoppsGesamt, 24 * 31);
}

// Slow strokes (Raskel Speed 200 ms and 600 ms) started notes twice and left
// keys held while playing.
TEST(RaskelKette, LangsameAnschlaegeEndenAlle)
{
    const std::vector<std::pair<int, float>> faelle = [] {
        std::vector<std::pair<int, float>> v;
        for (int p = 0; p < 24; ++p) v.emplace_back(p, 200.0f);
        v.emplace_back(18, 600.0f);
        v.emplace_back(0, 600.0f);
        return v;
    }();
    for (const auto& [programm, ms] : faelle) {
        qivhost::Ereignis stopp;
        stopp.zeit = 512 * 700;
        stopp.art = qivhost::Ereignis::Stoppen;
        const qivhost::Ausgabe aus =
            spieleAllein(programmMitTempo(programm, ms), 48000.0, 512, 512.0 * 720 / 48000.0, 120.0, { stopp });
        const auto fehler = buchPruefung(aus, { stopp.zeit }, 512);
        for (size_t i = 0; i < fehler.size() && i < 3; ++i)
            ADD_FAILURE() << "program " << programm << " at " << ms << " ms: " << fehler[i];
    }
}
