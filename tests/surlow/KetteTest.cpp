// Surlow inside tarn512 as a DAW sees it: the built bundle restores a chain
// with the device, plays in tune at 44100 and 48000 Hz, saves and restores
// its sound, and shows the device's macro slots under their own names.
#include "KettenPruefstand.h"
#include "Messung.h"
#include "PanthalZustand.h"
#include "Processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

KPRUEF_UMGEBUNG("surlow");

using kpruef::eigene;
using kpruef::setze;

// A fresh device's host block, after `anpassen`.
pruef::Bytes geraet(const std::function<void(murv::Processor&)>& anpassen = {})
{
    murv::Processor p(nullptr);
    if (anpassen) anpassen(p);
    juce::MemoryBlock m;
    p.getStateInformation(m);
    return pruef::Bytes((const uint8_t*)m.getData(), (const uint8_t*)m.getData() + m.getSize());
}

pruef::Bytes kette(const pruef::Bytes& g) { return pruef::block({{"surlow", g}}, 0, {0}, {0}); }

juce::AudioBuffer<float> a4(juce::AudioPluginInstance& p, double rate)
{
    qivhost::Lauf lauf;
    lauf.rate = rate;
    lauf.block = 512;
    lauf.bloecke = int(std::ceil(1.0 * rate / 512));
    qivhost::Ereignis e;
    e.zeit = 0;
    e.midi = juce::MidiMessage::noteOn(1, 69, juce::uint8(100));
    lauf.ereignisse.push_back(e);
    lauf.eingang = [](juce::AudioBuffer<float>&, int64_t) { kpruef::busGleichstufig(440.0f); };
    return qivhost::spiele(p, lauf).audio;
}

class SurlowRate : public ::testing::TestWithParam<double> {};

TEST_P(SurlowRate, RestoredChainPlaysA4At440Hz)
{
    const double rate = GetParam();
    kpruef::busGleichstufig(440.0f);
    auto p = kpruef::ladeTarn512(rate);
    ASSERT_NE(p, nullptr);
    setze(*p, kette(geraet()));
    const juce::MemoryBlock m = pruef::holeGastZustand(*p);
    qivvst::PnthInhalt inhalt;
    ASSERT_TRUE(qivvst::liesPnth(m.getData(), m.getSize(), inhalt));
    ASSERT_EQ(inhalt.saetze.size(), 1u);
    EXPECT_EQ(inhalt.saetze[0].id, "surlow");
    const auto a = a4(*p, rate);
    ASSERT_TRUE(kpruef::endlich(a));
    ASSERT_GT(a.getMagnitude(0, 0, a.getNumSamples()), 0.01f);
    EXPECT_NEAR(nkette::cent(nkette::tonhoehe(a, rate, 440.0), 440.0), 0.0, 1.0) << rate;
}

INSTANTIATE_TEST_SUITE_P(Raten, SurlowRate, ::testing::Values(44100.0, 48000.0));

TEST(SurlowKette, SaveAndRestoreGiveTheSameValuesAndSound)
{
    kpruef::busGleichstufig(440.0f);
    const auto g = geraet([](murv::Processor& p) {
        p.setCurrentProgram(4);
        p.set(30 + murv::kSystemA, 0.02f);  // a.amp.attack
    });
    kpruef::pruefeSpeichernLaden(kette(g), 0, [](juce::AudioPluginInstance& p) {
        return kpruef::spieleNote(p, 48000.0, 0.6, 64, 110, 0.3);
    });
}

TEST(SurlowKette, MacroSlotsShowTheTableLabels)
{
    auto p = kpruef::ladeTarn512(48000.0);
    ASSERT_NE(p, nullptr);
    setze(*p, kette(geraet()));
    const auto par = eigene(*p);
    ASSERT_GE(par.size(), 384u);
    for (int b = 0; b < 48; ++b) {
        const int h = b < 32 ? b : 256 + (b - 32);
        EXPECT_EQ(par[(size_t)h]->getName(200), juce::String("M1 Surlow ") + murv::kPanthalRegler[b].label) << b;
    }
    EXPECT_EQ(par[13]->getName(200), "M1 Surlow Master");
    EXPECT_EQ(par[256 + 15]->getName(200), "M1 Surlow B Reverb Send");

    // A host change moves the device's parameter: its saved state shows it.
    par[13]->setValueNotifyingHost(0.125f);
    const juce::MemoryBlock m = pruef::holeGastZustand(*p);
    qivvst::PnthInhalt inhalt;
    ASSERT_TRUE(qivvst::liesPnth(m.getData(), m.getSize(), inhalt));
    ASSERT_EQ(inhalt.saetze.size(), 1u);
    const auto baum = juce::ValueTree::readFromData(inhalt.saetze[0].daten, inhalt.saetze[0].groesse);
    murv::Processor q(nullptr);
    auto* gain = q.tree().getParameter("master.gain");
    ASSERT_NE(gain, nullptr);
    EXPECT_NEAR((double)baum.getChildWithName("Parameters").getProperty("master.gain"),
                gain->convertFrom0to1(0.125f), 1e-4);
}

// A host relocation moves position and sample time together. Surlow jumps
// back to its newest bar checkpoint and re-simulates its worlds up to the new
// position, so that from there it plays what a run straight through plays at
// the same beats; a jump with no checkpoint in reach starts the worlds afresh.
namespace {

// 50 ms frames of the level (dB) from `vonSchlag` on, for `schlaege` beats at
// 120 bpm, in a render whose beat 0 sat at buffer sample `nullProbe`.
std::vector<double> huelle(const juce::AudioBuffer<float>& a, double rate, int64_t nullProbe, double vonSchlag,
                           double schlaege)
{
    std::vector<double> v;
    const int rahmen = int(0.05 * rate);
    const int64_t von = nullProbe + int64_t(std::llround(vonSchlag * 0.5 * rate));
    for (int64_t s = von; s + rahmen <= von + int64_t(schlaege * 0.5 * rate) && s + rahmen <= a.getNumSamples();
         s += rahmen) {
        double e = 0.0;
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < rahmen; ++k) e += double(a.getSample(c, int(s) + k)) * a.getSample(c, int(s) + k);
        v.push_back(10.0 * std::log10(e / (2.0 * rahmen) + 1e-12));
    }
    return v;
}

double mittlereAbweichung(const std::vector<double>& a, const std::vector<double>& b)
{
    double d = 0.0;
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) d += std::fabs(std::max(a[i], -90.0) - std::max(b[i], -90.0));
    return n > 0 ? d / double(n) : 1e9;
}

// From beat 0, at `beiSchlag` the host relocates to `nach` (none when negative).
juce::AudioBuffer<float> spieleMitSprung(double rate, int block, double beiSchlag, double nach, double sekunden,
                                         int programm)
{
    auto p = kpruef::ladeTarn512(rate, block);
    if (p == nullptr) return {};
    p->setNonRealtime(true);
    p->prepareToPlay(rate, block);
    setze(*p, kette(geraet([programm](murv::Processor& g) { g.setCurrentProgram(programm); })));
    qivhost::Lauf lauf;
    lauf.rate = rate;
    lauf.block = block;
    lauf.bloecke = int(std::ceil(sekunden * rate / block));
    lauf.transport.spielt = true;
    lauf.transport.tempo = 120;
    if (nach >= 0.0) {
        qivhost::Ereignis e;
        e.art = qivhost::Ereignis::Position;
        // At the block where the beat falls, so that the position is what the test says.
        e.zeit = int64_t(std::floor(beiSchlag * 0.5 * rate / block)) * block;
        e.wert = nach;
        lauf.ereignisse.push_back(e);
    }
    auto a = qivhost::spiele(*p, lauf).audio;
    p->releaseResources();
    return a;
}

// "Film Perforations": sparse notes of its own while the transport plays.
constexpr int kProgramm = 78;

} // namespace

TEST(SurlowKette, RelocationCatchesUpToTheStraightRun)
{
    kpruef::busGleichstufig(440.0f);
    struct Fall {
        double rate;
        int block;
    };
    for (const Fall f : { Fall { 48000.0, 512 }, Fall { 44100.0, 64 }, Fall { 44100.0, 4096 } }) {
        const auto gerade = spieleMitSprung(f.rate, f.block, 0.0, -1.0, 10.0, kProgramm);
        ASSERT_TRUE(kpruef::endlich(gerade));
        // Played to about beat 13, back to beat 12.5: the checkpoint of bar 3
        // (beat 12) lies a quarter second before it.
        const int64_t sprungProbe = int64_t(std::floor(13.0 * 0.5 * f.rate / f.block)) * f.block;
        const double sprungSchlag = double(sprungProbe) / (0.5 * f.rate);
        const auto zurueck = spieleMitSprung(f.rate, f.block, 13.0, 12.5, 10.0, kProgramm);
        ASSERT_TRUE(kpruef::endlich(zurueck));
        // In that render beat b lies at sample sprungProbe + (b - 12.5) beats.
        const int64_t nullZurueck = sprungProbe - int64_t(std::llround(12.5 * 0.5 * f.rate));
        const auto soll = huelle(gerade, f.rate, 0, 14.0, 4.0);
        const auto ist = huelle(zurueck, f.rate, nullZurueck, 14.0, 4.0);
        ASSERT_GT(soll.size(), 30u);
        double lautester = -200.0;
        for (double d : soll) lautester = std::max(lautester, d);
        ASSERT_GT(lautester, -50.0) << "Surlow plays nothing at beats 14-18";
        const double nachholen = mittlereAbweichung(soll, ist);
        // The scale of the measure: the same render against the straight run two
        // beats earlier, other notes of the same piece.
        const double fremd = mittlereAbweichung(huelle(gerade, f.rate, 0, 12.0, 4.0), ist);
        std::printf("%g Hz, blocks of %d, jump at beat %.4f: %.2f dB from the straight run (%.2f dB two beats off)\n",
                    f.rate, f.block, sprungSchlag, nachholen, fremd);
        EXPECT_LT(nachholen, 1.5) << f.rate << "/" << f.block;
        EXPECT_GT(fremd, 3.0) << f.rate << "/" << f.block;
    }
}

// Damaged device bytes inside a chain never give a crash or a non-finite sample.
TEST(SurlowKette, DamagedBytesStayHarmless)
{
    kpruef::pruefeBeschaedigteBytes(geraet(), kette, [](juce::AudioPluginInstance& p) {
        return kpruef::spieleNote(p, 48000.0, 0.2, 60);
    }, 24);
}

} // namespace
