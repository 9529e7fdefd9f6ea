// Amblet inside tarn512 as a DAW sees it: the device with its parameters and
// programs, a chain with Amblet before Nimsel restored from its saved block,
// save and restore keeping every value, and "Init" playing its chords into
// Nimsel with the transport running, at 44100 and 48000 Hz; the device
// following the key on the bus.
#include "KettenPruefstand.h"
#include "PanthalZustand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

KPRUEF_UMGEBUNG("amblet");

int idx(qivvst::QivProcessor& g, const char* id)
{
    for (int i = 0; i < g.holeKern()->anzahlParam(); ++i)
        if (juce::String(g.holeKern()->param(i)->id) == id) return i;
    return -1;
}

pruef::Bytes ambletBytes()
{
    return kpruef::geraetBytes("amblet", [](qivvst::QivProcessor& g) {
        g.setzeRohWert(idx(g, "g_okt"), 5, false);
        g.setzeRohWert(idx(g, "s2_stufe"), 7, false);
        g.setzeRohWert(idx(g, "g_skala"), 12, false);
    });
}

pruef::Bytes kette()
{
    return pruef::block({{"amblet", ambletBytes()}, {"nimsel", {}}}, 0, {0, 0}, {0});
}

juce::AudioBuffer<float> spiele(juce::AudioPluginInstance& p, double rate)
{
    qivhost::Lauf lauf;
    lauf.rate = rate;
    lauf.block = 512;
    lauf.bloecke = int(std::ceil(0.5 * rate / 512));
    qivhost::Ereignis e;
    e.zeit = 0;
    e.midi = juce::MidiMessage::noteOn(1, 60, juce::uint8(100));
    lauf.ereignisse.push_back(e);
    return qivhost::spiele(p, lauf).audio;
}

} // namespace

TEST(AmbletKette, DeviceHasItsParametersAndPrograms)
{
    auto g = kpruef::neuesGeraet("amblet");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->holeKern()->anzahlParam(), 407);
    EXPECT_EQ(g->getNumPrograms(), 147);
    EXPECT_EQ(g->getProgramName(0), "Init");
}

class AmbletRate : public ::testing::TestWithParam<double> {};

TEST_P(AmbletRate, RestoredChainKeepsItsDevicesAndValues)
{
    const double rate = GetParam();
    auto p = kpruef::ladeTarn512(rate);
    ASSERT_NE(p, nullptr);
    kpruef::setze(*p, kette());
    juce::MemoryBlock m = pruef::holeGastZustand(*p);
    qivvst::PnthInhalt inhalt;
    ASSERT_TRUE(qivvst::liesPnth(m.getData(), m.getSize(), inhalt));
    ASSERT_EQ(inhalt.saetze.size(), 2u);
    EXPECT_EQ(inhalt.saetze[0].id, "amblet");
    EXPECT_EQ(inhalt.saetze[1].id, "nimsel");
    const auto a = spiele(*p, rate);
    EXPECT_TRUE(kpruef::endlich(a));
    // The saved block restores into a fresh host as it was.
    auto q = kpruef::ladeTarn512(rate);
    kpruef::setze(*q, m);
    const juce::MemoryBlock m2 = pruef::holeGastZustand(*q);
    EXPECT_TRUE(m == m2);
    qivvst::PnthInhalt inhalt2;
    ASSERT_TRUE(qivvst::liesPnth(m2.getData(), m2.getSize(), inhalt2));
    ASSERT_EQ(inhalt2.saetze.size(), 2u);
    const auto bytes = [](const qivvst::PnthSatz& x) { return pruef::Bytes(x.daten, x.daten + x.groesse); };
    EXPECT_EQ(bytes(inhalt2.saetze[0]), bytes(inhalt.saetze[0]));
    EXPECT_EQ(bytes(inhalt.saetze[0]), ambletBytes()); // the values set survive the restore
    const auto a1 = kpruef::eigene(*p), a2 = kpruef::eigene(*q);
    ASSERT_EQ(a1.size(), a2.size());
    for (size_t i = 0; i < a1.size(); ++i) EXPECT_EQ(a1[i]->getValue(), a2[i]->getValue()) << i;
}

TEST_P(AmbletRate, InitPlaysItsChordsIntoNimsel)
{
    const double rate = GetParam();
    auto p = kpruef::ladeTarn512(rate);
    ASSERT_NE(p, nullptr);
    p->setNonRealtime(true);
    // The program's values come back from the device's logic thread.
    const pruef::Bytes init = kpruef::geraetBytes("amblet", [](qivvst::QivProcessor& g) {
        g.setCurrentProgram(0);
        auto* wahl = g.getParameters()[idx(g, "g_leiterwahl")];
        // Up to 30 s: the logic thread of a sanitizer build on a busy machine is slow.
        for (int i = 0; i < 3000 && wahl->getValue() != 0.0f; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        EXPECT_EQ(wahl->getValue(), 0.0f);
    });
    kpruef::setze(*p, pruef::block({{"amblet", init}, {"nimsel", {}}}, 0, {0, 0}, {0}));
    qivhost::Lauf lauf;
    lauf.rate = rate;
    lauf.block = 512;
    lauf.bloecke = int(std::ceil(1.6 * rate / 512));
    lauf.transport.spielt = true;
    lauf.transport.tempo = 120;
    const qivhost::Ausgabe aus = qivhost::spiele(*p, lauf);
    // Chords by their first note-on; every note-on follows a bend on its channel.
    struct Akkord {
        int64_t zeit;
        std::vector<int> noten, staerken;
    };
    std::vector<Akkord> akkorde;
    int letzteArt[17] = {};
    for (const qivhost::MidiAus& m : aus.midi) {
        const int k = m.msg.getChannel();
        if (m.msg.isNoteOn()) {
            EXPECT_GE(k, 2);
            EXPECT_EQ(letzteArt[k], 0xE0) << "note-on without its bend on channel " << k;
            const int64_t t = int64_t(std::floor(double(m.zeit) * 48000.0 / rate));
            if (akkorde.empty() || t - akkorde.back().zeit > 100)
                akkorde.push_back({t, {}, {}});
            akkorde.back().noten.push_back(m.msg.getNoteNumber());
            akkorde.back().staerken.push_back(m.msg.getVelocity());
        }
        if (k >= 1 && k <= 16)
            letzteArt[k] = m.msg.isPitchWheel() ? 0xE0 : m.msg.isNoteOn() ? 0x90 : 0;
    }
    ASSERT_GE(akkorde.size(), 8u);
    const int grundtoene[] = {60, 65, 67, 60};
    const int staerken[] = {110, 90, 96, 100};
    for (size_t i = 0; i < 8; ++i) {
        const Akkord& a = akkorde[i];
        EXPECT_NEAR(double(a.zeit - akkorde[0].zeit), 6000.0 * double(i), 1.0) << i;
        ASSERT_EQ(a.noten.size(), 3u) << i;
        EXPECT_EQ(*std::min_element(a.noten.begin(), a.noten.end()), grundtoene[i % 4]) << i;
        for (int v : a.staerken) EXPECT_EQ(v, staerken[i % 4]) << i;
    }
    EXPECT_TRUE(kpruef::endlich(aus.audio));
    EXPECT_GT(aus.audio.getRMSLevel(0, 0, aus.audio.getNumSamples()), 1e-4f);
}

namespace {

// Pitch classes above A of every note-on (with its bend) after the first
// beat, played for 2 s with the transport running and the bus key of A minor
// kept alive; the key reaches the device with its first blocks.
std::vector<double> tonklassen(bool folgen)
{
    auto p = kpruef::ladeTarn512(48000.0);
    if (p == nullptr) return {};
    p->setNonRealtime(true);
    // Own scale C# major, chords by degree, so the two keys tell apart.
    const pruef::Bytes geraet = kpruef::geraetBytes("amblet", [folgen](qivvst::QivProcessor& g) {
        g.setzeRohWert(idx(g, "g_root"), 1, false);
        g.setzeRohWert(idx(g, "g_leiterwahl"), 0, false);
        g.setzeRohWert(idx(g, "g_folgen"), folgen ? 1 : 0, false);
    });
    const std::vector<float> moll = {0, 200, 300, 500, 700, 800, 1000};
    kpruef::busSchreiben(moll, true, 440.0f, 9);
    kpruef::setze(*p, pruef::block({{"amblet", geraet}, {"nimsel", {}}}, 0, {0, 0}, {0}));
    qivhost::Lauf lauf;
    lauf.rate = 48000.0;
    lauf.block = 512;
    lauf.bloecke = int(std::ceil(2.0 * 48000.0 / 512));
    lauf.transport.spielt = true;
    lauf.transport.tempo = 120;
    lauf.eingang = [&moll](juce::AudioBuffer<float>&, int64_t) { kpruef::busSchreiben(moll, true, 440.0f, 9); };
    const qivhost::Ausgabe aus = qivhost::spiele(*p, lauf);
    kpruef::busSchreiben({}, false);
    std::vector<double> r;
    int bend[17];
    std::fill(bend, bend + 17, 8192);
    for (const qivhost::MidiAus& m : aus.midi) {
        const int k = m.msg.getChannel();
        if (m.msg.isPitchWheel()) bend[k] = m.msg.getPitchWheelValue();
        if (m.msg.isNoteOn() && m.zeit >= 24000) {
            const double ton = m.msg.getNoteNumber() + (bend[k] - 8192) / 8192.0 * 48.0;
            r.push_back(std::fmod(std::fmod(ton - 69.0, 12.0) + 12.0, 12.0));
        }
    }
    return r;
}

bool aufAMoll(double k)
{
    for (double s : {0.0, 2.0, 3.0, 5.0, 7.0, 8.0, 10.0, 12.0})
        if (std::abs(k - s) < 0.05) return true;
    return false;
}

} // namespace

TEST(AmbletKette, FollowsTheBusKeyAndLetsGoWhenOff)
{
    const std::vector<double> mit = tonklassen(true);
    ASSERT_GE(mit.size(), 12u);
    for (double k : mit) EXPECT_TRUE(aufAMoll(k)) << k;
    const std::vector<double> ohne = tonklassen(false);
    ASSERT_GE(ohne.size(), 12u);
    EXPECT_TRUE(std::any_of(ohne.begin(), ohne.end(), [](double k) { return !aufAMoll(k); }));
}

INSTANTIATE_TEST_SUITE_P(Raten, AmbletRate, ::testing::Values(44100.0, 48000.0));
