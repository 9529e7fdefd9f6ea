// Ombrel inside tarn512 as a DAW sees it: the built bundle restores a chain
// with the device at 44100 and 48000 Hz, plays its drones and tones within
// the limiter's ceiling, follows the Maestrel's scale on the bus, saves and
// restores its sound, and survives damaged device bytes.
#include "../gemeinsam/Tonhoehe.h"
#include "Geraete.h"
#include "KettenPruefstand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

KPRUEF_UMGEBUNG("ombrel");

using kpruef::setze;

// Channel A with a major section on D, live while gD is set.
bool gDur = false;
const std::vector<float> kDur = {0, 200, 400, 500, 700, 900, 1100};
// Also serves to renew a live key: calling it again with true writes the same channel once more.
// With false it writes no steps, so a later test does not inherit the scale.
void busDur(bool an)
{
    gDur = an;
    kpruef::busSchreiben(an ? kDur : std::vector<float>{}, an, 440.0f, 2);
}

// Gives -1 for an unknown id; callers pass the result straight on as a parameter index.
int idx(qivvst::QivProcessor& p, const char* id)
{
    auto* k = p.holeKern();
    for (int i = 0; i < k->anzahlParam(); ++i)
        if (std::string(k->param(i)->id) == id) return i;
    return -1;
}

pruef::Bytes kette(const pruef::Bytes& geraet) { return pruef::block({{"ombrel", geraet}}, 0, {0}, {0}); }

juce::AudioBuffer<float> spiele(juce::AudioPluginInstance& p, double rate, double sekunden, int note)
{
    qivhost::Lauf lauf;
    lauf.rate = rate;
    lauf.block = 512;
    // Rounded up to whole blocks: 1.5 s at 44100 Hz is 66150 frames, so 130 blocks or 66560 frames
    // are played.
    lauf.bloecke = int(std::ceil(sekunden * rate / 512));
    qivhost::Ereignis e;
    // Four blocks of 512 go by before the note, so the restored device is already running when the
    // key goes down.
    e.zeit = 2048;
    e.midi = juce::MidiMessage::noteOn(1, note, juce::uint8(100));
    lauf.ereignisse.push_back(e);
    // Leaves the input buffer as it is; the callback is used to rewrite the key during the run, so
    // that the channel does not go stale while gDur is set.
    lauf.eingang = [](juce::AudioBuffer<float>&, int64_t) {
        if (gDur) busDur(true);
    };
    return qivhost::spiele(p, lauf).audio;
}

inline double hz(double note) { return 440 * std::exp2((note - 69) / 12); }

using nkette::spitze;

class OmbrelRate : public ::testing::TestWithParam<double> {};

TEST_P(OmbrelRate, WiederhergestellteKetteSpielt)
{
    const double rate = GetParam();
    busDur(false);
    auto p = kpruef::ladeTarn512(rate);
    ASSERT_NE(p, nullptr);
    // The device is left at its starting values. The state is then read back from the plugin,
    // which shows that the chain was really taken over before anything is played.
    setze(*p, kette(kpruef::geraetBytes("ombrel", [](qivvst::QivProcessor&) {})));
    juce::MemoryBlock m = pruef::holeGastZustand(*p);
    qivvst::PnthInhalt inhalt;
    ASSERT_TRUE(qivvst::liesPnth(m.getData(), m.getSize(), inhalt));
    ASSERT_EQ(inhalt.saetze.size(), 1u);
    EXPECT_EQ(inhalt.saetze[0].id, "ombrel");
    const auto a = spiele(*p, rate, 1.5, 60);
    EXPECT_TRUE(kpruef::endlich(a));
    // The louder channel's peak: above 0.01 the chain is not silent, below 0.95 it stays under the
    // ceiling.
    const float s = std::max(a.getMagnitude(0, 0, a.getNumSamples()), a.getMagnitude(1, 0, a.getNumSamples()));
    EXPECT_GT(s, 0.01f) << rate;
    EXPECT_LT(s, 0.95f) << rate;
}

// Drones closed, tone 1 a sine, tone 2 silent: the measured pitch is the tone's.
TEST_P(OmbrelRate, FolgtDerMaestrelSkala)
{
    const double rate = GetParam();
    const auto zustand = kpruef::geraetBytes("ombrel", [](qivvst::QivProcessor& g) {
        g.setzeRohWert(idx(g, "s1hold"), 0, false);
        g.setzeRohWert(idx(g, "t1wave"), 5, false);
        g.setzeRohWert(idx(g, "t2lev"), 0, false);
        g.setzeRohWert(idx(g, "flf"), 20000, false);
        g.setzeRohWert(idx(g, "frf"), 20000, false);
    });
    struct Fall {
        int note;
        double soll;
    };
    for (const Fall& f : {Fall{61, hz(61)}, Fall{60, hz(59)}}) {
        busDur(true);
        auto p = kpruef::ladeTarn512(rate);
        ASSERT_NE(p, nullptr);
        setze(*p, kette(zustand));
        const auto a = spiele(*p, rate, 1.0, f.note);
        // Drops the first 0.3 s, which holds the lead-in before the note and the tone's onset;
        // about 0.7 s is left to measure.
        const int von = int(rate * 0.3);
        std::vector<float> x(a.getReadPointer(0) + von, a.getReadPointer(0) + a.getNumSamples());
        // The search spans 10 % either side, more than a semitone. A note 60 left unscaled would
        // thus still be found, and would show as 100 cents off against the 2 allowed.
        EXPECT_NEAR(1200 * std::log2(spitze(x, f.soll * 0.9, f.soll * 1.1, rate) / f.soll), 0, 2.0)
            << f.note << " " << rate;
    }
    busDur(false);
}

INSTANTIATE_TEST_SUITE_P(Raten, OmbrelRate, ::testing::Values(44100.0, 48000.0));

TEST(OmbrelKette, SpeichernUndLadenBehaltenWerteUndKlang)
{
    busDur(false);
    kpruef::pruefeSpeichernLaden(kette(kpruef::geraetBytes("ombrel", [](qivvst::QivProcessor& g) {
                                     // The program is set first and the two rows after it, so the
                                     // saved state holds edits on top of a program and not just
                                     // the program's own values.
                                     g.setCurrentProgram(146); // Latched Arp
                                     g.setzeRohWert(idx(g, "kn3"), 72, false);
                                     g.setzeRohWert(idx(g, "tkeys"), 1, false);
                                 })),
                                 0, [](juce::AudioPluginInstance& p) { return spiele(p, 48000.0, 0.6, 60); });
}

TEST(OmbrelKette, BeschaedigteGeraeteBytesSindSicher)
{
    // kette is handed over as a function, so damaged device bytes can be wrapped into a chain like
    // intact ones. 0.05 s rounds up to five blocks, 2560 frames, so the note at 2048 still falls
    // within the last one.
    kpruef::pruefeBeschaedigteBytes(kpruef::geraetBytes("ombrel", [](qivvst::QivProcessor&) {}), kette,
                                    [](juce::AudioPluginInstance& p) { return spiele(p, 48000.0, 0.05, 60); });
}

} // namespace
