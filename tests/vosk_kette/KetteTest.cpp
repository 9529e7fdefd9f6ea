// Vosk inside tarn512 as a DAW sees it: lyrics saved with the project come
// back and are sung, the reference pitch follows the bus, damaged device
// bytes stay harmless.
#include "KettenPruefstand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

KPRUEF_UMGEBUNG("vosk");

using kpruef::setze;

// Channel A live in equal temperament at this A4 (0: stale); kept fresh while playing.
float gA4 = 0;
void busSchreiben(float a4)
{
    gA4 = a4;
    kpruef::busGleichstufig(a4);
}

int idx(qivvst::QivProcessor& g, const char* id)
{
    for (int i = 0; i < g.holeKern()->anzahlParam(); ++i)
        if (juce::String(g.holeKern()->param(i)->id) == id) return i;
    return -1;
}

pruef::Bytes voskBytes(const std::string& text, float follow = 1)
{
    return kpruef::geraetBytes("vosk", [&](qivvst::QivProcessor& g) {
        if (!text.empty()) g.holeKern()->extra("text", text);
        g.setzeRohWert(idx(g, "follow"), follow, false);
    });
}

pruef::Bytes kette(const pruef::Bytes& vosk) { return pruef::block({{"vosk", vosk}}, 0, {0}, {0}); }

// Notes one after another, each held 0.3 s and released before the next; the
// transport starts at `start` seconds (never when negative).
juce::AudioBuffer<float> singe(juce::AudioPluginInstance& p, const std::vector<int>& noten, double rate = 48000.0,
                               double start = -1)
{
    qivhost::Lauf lauf;
    lauf.rate = rate;
    lauf.block = 512;
    const int64_t schritt = int64_t(0.4 * rate);
    lauf.bloecke = int(std::ceil(double(schritt * int64_t(noten.size()) + int64_t(0.3 * rate)) / 512));
    for (size_t i = 0; i < noten.size(); ++i) {
        qivhost::Ereignis e;
        e.zeit = int64_t(i) * schritt;
        e.midi = juce::MidiMessage::noteOn(1, noten[i], juce::uint8(100));
        lauf.ereignisse.push_back(e);
        e.zeit += int64_t(0.3 * rate);
        e.midi = juce::MidiMessage::noteOff(1, noten[i]);
        lauf.ereignisse.push_back(e);
    }
    if (start >= 0) {
        qivhost::Ereignis e;
        e.zeit = int64_t(start * rate);
        e.art = qivhost::Ereignis::Spielen;
        lauf.ereignisse.push_back(e);
    }
    // the host reads its script in time order
    std::stable_sort(lauf.ereignisse.begin(), lauf.ereignisse.end(),
                     [](const qivhost::Ereignis& x, const qivhost::Ereignis& y) { return x.zeit < y.zeit; });
    lauf.eingang = [](juce::AudioBuffer<float>&, int64_t) {
        if (gA4 > 0) busSchreiben(gA4);
    };
    return qivhost::spiele(p, lauf).audio;
}

bool gleich(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int von, int bis)
{
    for (int c = 0; c < 2; ++c)
        for (int i = von; i < bis; ++i)
            if (a.getSample(c, i) != b.getSample(c, i)) return false;
    return true;
}

// Saved lyrics come back in a new instance and are sung syllable by
// syllable: "la li lo" and "la li lu" agree until the third note, and both
// differ from the default lyrics from the second note on.
TEST(VoskKette, GespeicherteLyrikWirdGesungen)
{
    busSchreiben(0);
    auto a = kpruef::ladeTarn512(48000.0);
    ASSERT_NE(a, nullptr);
    setze(*a, kette(voskBytes("la li lo")));
    const juce::MemoryBlock gespeichert = pruef::holeGastZustand(*a);
    a.reset();

    auto b = kpruef::ladeTarn512(48000.0);
    setze(*b, gespeichert);
    auto c = kpruef::ladeTarn512(48000.0);
    setze(*c, kette(voskBytes("la li lu")));
    auto d = kpruef::ladeTarn512(48000.0);
    setze(*d, kette(voskBytes("")));
    const std::vector<int> noten = {60, 62, 64};
    const auto tb = singe(*b, noten), tc = singe(*c, noten), td = singe(*d, noten);
    ASSERT_GT(tb.getMagnitude(0, 0, tb.getNumSamples()), 0.01f);
    EXPECT_TRUE(kpruef::endlich(tb));
    const int zwei = int(0.8 * 48000), drei = int(0.8 * 48000) + 4800;
    EXPECT_TRUE(gleich(tb, tc, 0, zwei));
    EXPECT_FALSE(gleich(tb, tc, drei, tb.getNumSamples()));
    // the default text starts "do re": another consonant on every note
    EXPECT_FALSE(gleich(tb, td, 0, 19200));
    EXPECT_FALSE(gleich(tb, td, 19200, zwei));
}

pruef::Bytes mitNeustart(const std::string& text, float restart)
{
    return kpruef::geraetBytes("vosk", [&](qivvst::QivProcessor& g) {
        g.holeKern()->extra("text", text);
        g.setzeRohWert(idx(g, "restart"), restart, false);
    });
}

// Two notes while stopped, the transport starts, and with "On Play" the third
// note sings syllable 0: "la" as the third syllable of "la li la mu" sung
// without a restart sounds the same, "lo" does not.
TEST(VoskKette, NeustartBeimAbspielenSingtSilbeNull)
{
    busSchreiben(0);
    const std::vector<int> noten = {60, 62, 64};
    auto spiel = [&](const std::string& text, float restart) {
        auto p = kpruef::ladeTarn512(48000.0);
        setze(*p, kette(mitNeustart(text, restart)));
        return singe(*p, noten, 48000.0, 0.7);
    };
    const auto an = spiel("la li lo mu", 1), drittesLa = spiel("la li la mu", 0), aus = spiel("la li lo mu", 0);
    ASSERT_GT(an.getMagnitude(0, 0, an.getNumSamples()), 0.01f);
    const int drei = int(0.8 * 48000), gehalten = drei + int(0.25 * 48000);
    EXPECT_TRUE(gleich(an, drittesLa, drei, gehalten));
    EXPECT_FALSE(gleich(an, aus, drei, gehalten));
}

TEST(VoskKette, SpeichernUndLadenBehaltenWerteUndKlang)
{
    busSchreiben(0);
    kpruef::pruefeSpeichernLaden(kette(voskBytes("we dream of the stars")), 0,
                                 [](juce::AudioPluginInstance& p) { return singe(p, {60, 64}); });
}

double betrag(const juce::AudioBuffer<float>& a, int von, int bis, double f, double rate)
{
    double re = 0, im = 0;
    const int n = bis - von;
    for (int i = 0; i < n; ++i) {
        const double h = 0.5 - 0.5 * std::cos(2 * M_PI * i / (n - 1));
        const double x = h * a.getSample(0, von + i);
        re += x * std::cos(2 * M_PI * f * i / rate);
        im -= x * std::sin(2 * M_PI * f * i / rate);
    }
    return std::hypot(re, im);
}

// Strongest frequency within 90 cents of `ziel`, on a quarter-cent grid.
double tonhoehe(const juce::AudioBuffer<float>& a, int von, int bis, double rate, double ziel)
{
    double best = ziel, wert = -1;
    for (double c = -90; c <= 90; c += 0.25) {
        const double f = ziel * std::pow(2.0, c / 1200);
        const double m = betrag(a, von, bis, f, rate);
        if (m > wert) {
            wert = m;
            best = f;
        }
    }
    return best;
}

// A sung "ah" on note 69 sounds at the bus's 432 Hz when following, at 440 Hz
// when not.
TEST(VoskKette, FolgtDemKammertonDesBus)
{
    struct Fall {
        float follow;
        double erwartet;
    };
    for (const Fall& f : {Fall{1, 432.0}, Fall{0, 440.0}}) {
        busSchreiben(432.0f);
        auto p = kpruef::ladeTarn512(44100.0);
        ASSERT_NE(p, nullptr);
        auto bytes = kpruef::geraetBytes("vosk", [&](qivvst::QivProcessor& g) {
            g.holeKern()->extra("text", "ah");
            g.setzeRohWert(idx(g, "follow"), f.follow, false);
            g.setzeRohWert(idx(g, "vibdepth"), 0, false);
            g.setzeRohWert(idx(g, "voices"), 1, false);
        });
        setze(*p, kette(bytes));
        qivhost::Lauf lauf;
        lauf.rate = 44100.0;
        lauf.bloecke = int(44100 / 512);
        qivhost::Ereignis e;
        e.midi = juce::MidiMessage::noteOn(1, 69, juce::uint8(100));
        lauf.ereignisse.push_back(e);
        lauf.eingang = [](juce::AudioBuffer<float>&, int64_t) {
            if (gA4 > 0) busSchreiben(gA4);
        };
        const auto a = qivhost::spiele(*p, lauf).audio;
        ASSERT_GT(a.getMagnitude(0, 0, a.getNumSamples()), 0.01f);
        const double hz = tonhoehe(a, 11025, a.getNumSamples(), 44100.0, f.erwartet);
        EXPECT_NEAR(1200 * std::log2(hz / f.erwartet), 0, 1.0) << f.follow;
        busSchreiben(0);
    }
}

// Damaged Vosk bytes inside a chain never crash the host.
TEST(VoskKette, BeschaedigteBytesSindHarmlos)
{
    busSchreiben(0);
    kpruef::pruefeBeschaedigteBytes(voskBytes("hello world"), kette,
                                    [](juce::AudioPluginInstance& p) { return singe(p, {60}); });
}

} // namespace
