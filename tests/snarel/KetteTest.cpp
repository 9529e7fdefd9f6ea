// Snarel inside the built tarn512 bundle: its latency, the default chord on
// the sixteenth grid of a running 120 BPM transport, silence when stopped,
// and the rhythm mask kept through save and restore.
#include "Allokzaehler.h"
#include "Host.h"
#include "KettenPruefstand.h"
#include "PanthalZustand.h"
#include "QivProcessor.h"
#include "dev_snarel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace {

// Tests Snarel mostly as one device inside the hosted bundle, and once as a bare processor. A
// throw-away device is configured and saved to bytes, the bytes are wrapped as a block with one
// device, the bundle restores that block, and the rendered audio is measured. The tests share no
// running state: each loads its own plug-in. The last one drives `processBlock` itself, with its
// own play head, so that allocations can be counted around it.
KPRUEF_UMGEBUNG("snarel");

pruef::Bytes kette(const pruef::Bytes& snarel) { return pruef::block({{"snarel", snarel}}, 0, {0}, {0}); }

// Linear search by id. The result subscripts `getParameters()` directly, so the plug-in's
// parameter order must match the engine's rows and the id must exist; -1 is no valid subscript.
int index(const qivvst::QivProcessor& g, const char* id)
{
    for (int i = 0; i < g.holeKern()->anzahlParam(); ++i)
        if (std::strcmp(g.holeKern()->param(i)->id, id) == 0) return i;
    return -1;
}

pruef::Bytes snarelBytes(bool ohneFx, const char* maske = nullptr, bool langesGate = false)
{
    return kpruef::geraetBytes("snarel", [=](qivvst::QivProcessor& g) {
        // `setValueNotifyingHost` takes a normalised value, so 1.0 means the top of the gate's
        // range, not 1 percent.
        if (langesGate) g.getParameters()[index(g, "gate")]->setValueNotifyingHost(1.0f);
        if (ohneFx) {
            auto* p = g.getParameters()[index(g, "l_fx")];
            p->setValueNotifyingHost(0.0f);
        }
        // The mask is no parameter and travels as text. With a null pointer the device keeps its
        // default mask.
        if (maske) g.holeKern()->extra("mask", maske);
    });
}

qivhost::Ausgabe spiele(juce::AudioPluginInstance& p, double sekunden, bool spielt = true)
{
    qivhost::Lauf lauf;
    lauf.rate = 48000.0;
    lauf.block = 512;
    // The cast drops the unfinished block: 1 s gives 93 blocks (47616 frames), 2 s gives 187
    // (95744 frames). Windows in the tests must fit into that, not into the nominal time.
    lauf.bloecke = int(sekunden * 48000.0 / 512);
    lauf.transport.spielt = spielt;
    lauf.transport.tempo = 120;
    return qivhost::spiele(p, lauf);
}

// Energy of one frequency over a window (Goertzel).
double energie(const float* x, int n, double f)
{
    const double w = 2.0 * std::cos(2.0 * M_PI * f / 48000.0);
    double s1 = 0.0, s2 = 0.0;
    for (int i = 0; i < n; ++i) {
        // The Hann window keeps a strong chord tone from leaking into the neighbouring pitch being
        // compared. It divides by n - 1, so n must be at least 2.
        const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / (n - 1));
        const double s = x[i] * hann + w * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    // Squared magnitude without phase and without scaling by length: only ratios between windows
    // of equal length mean anything.
    return s1 * s1 + s2 * s2 - w * s1 * s2;
}

TEST(SnarelKette, LatenzUndStilleOhneTransport)
{
    kpruef::busSchreiben({}, false);
    auto p = kpruef::ladeTarn512(48000.0);
    ASSERT_NE(p, nullptr);
    kpruef::setze(*p, kette(snarelBytes(false)));
    EXPECT_EQ(p->getLatencySamples(), 16);
    const auto a = spiele(*p, 1.0, false);
    // The effects are left on here, so exact zero also demands that they add no noise of their
    // own.
    EXPECT_EQ(a.audio.getMagnitude(0, 0, a.audio.getNumSamples()), 0.0f) << "stopped: no notes";
}

TEST(SnarelKette, VorgabeSpieltCDurImSechzehntelRaster)
{
    kpruef::busSchreiben({}, false);
    auto p = kpruef::ladeTarn512(48000.0);
    ASSERT_NE(p, nullptr);
    // Effects off, because echoes and reverb would fill the gaps by which the onsets are found.
    kpruef::setze(*p, kette(snarelBytes(true)));
    const auto a = spiele(*p, 2.0);
    ASSERT_TRUE(kpruef::endlich(a.audio));
    const float* x = a.audio.getReadPointer(0);
    const int n = a.audio.getNumSamples();
    EXPECT_LE(a.audio.getMagnitude(0, 0, n), 0.98f);

    // Onsets: 1 ms frames whose level jumps from quiet to loud.
    std::vector<double> rms;
    for (int s = 0; s + 48 <= n; s += 48) {
        double e = 0.0;
        for (int i = 0; i < 48; ++i) e += double(x[s + i]) * x[s + i];
        rms.push_back(std::sqrt(e / 48.0));
    }
    double spitze = 0.0;
    for (double r : rms) spitze = std::max(spitze, r);
    // The thresholds below are relative to this peak; without a floor, near silence would yield
    // onsets too.
    ASSERT_GT(spitze, 0.01);
    // An onset: loud after at least 20 ms of near silence (the unison beats
    // inside a note do not count).
    std::vector<int> onsets;
    // The look-back needs 30 frames, so the note at time zero is not counted. Two seconds hold 16
    // sixteenths, which leaves the 15 asked for below.
    for (size_t i = 30; i < rms.size(); ++i) {
        if (!(rms[i] > 0.01 * spitze && rms[i - 1] <= 0.01 * spitze)) continue;
        bool still = true;
        // Frames i - 30 to i - 3 must lie under 0.3 % of the peak. The two frames just before the
        // onset are left out, so that a rise spread over a frame border still counts.
        for (size_t j = i - 30; j < i - 2; ++j) still &= rms[j] < 0.003 * spitze;
        if (still) onsets.push_back(int(i));
    }
    ASSERT_GE(onsets.size(), 15u);
    // Every onset lies the same few ms after its sixteenth (125 ms frames apart), within 1 ms.
    const int versatz = onsets[0] - int(std::round(onsets[0] / 125.0)) * 125;
    // Rounding picks the nearest sixteenth, so a negative offset would mean sound before its step.
    // An onset in frame 127 gives 127 - 125 = 2.
    EXPECT_GE(versatz, 0);
    EXPECT_LE(versatz, 6);
    for (size_t k = 0; k < onsets.size(); ++k) {
        // Each onset is matched to its own nearest step, so one missing onset does not shift the
        // comparison of those after it.
        const int schritt = int(std::round((onsets[k] - versatz) / 125.0));
        EXPECT_NEAR(onsets[k], schritt * 125 + versatz, 1.0) << k;
    }
}

TEST(SnarelKette, VorgabeAkkordIstCEG)
{
    kpruef::busSchreiben({}, false);
    auto p = kpruef::ladeTarn512(48000.0);
    ASSERT_NE(p, nullptr);
    kpruef::setze(*p, kette(snarelBytes(true, "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1", true)));
    const auto a = spiele(*p, 1.0);
    const float* x = a.audio.getReadPointer(0);
    // The chord is C4, E4, G4: each far above D4 and F4 in 120 ms of sound.
    const int von = 6000 * 4 + 240, lang = 5760;
    // The window covers samples 24240 to 30000 on the transport grid: it opens 5 ms into step 4,
    // past the attack, and closes where step 5 begins.
    const double c = energie(x + von, lang, 261.63), e = energie(x + von, lang, 329.63),
                 g = energie(x + von, lang, 392.00), d = energie(x + von, lang, 293.66),
                 f = energie(x + von, lang, 349.23);
    EXPECT_GT(c, 20 * d);
    EXPECT_GT(e, 20 * d);
    EXPECT_GT(g, 20 * f);
}

// Each factory program, chosen on the device and restored into the bundle,
// plays finite sound within the clipper on the running transport.
TEST(SnarelKette, JedesPresetKlingtImBundle)
{
    kpruef::busSchreiben({}, false);
    auto p = kpruef::ladeTarn512(48000.0);
    ASSERT_NE(p, nullptr);
    std::set<float> pegel;
    for (int i = 0; i < 32; ++i) {
        // The same bundle takes all 32 states in turn, so each restore also has to replace the one
        // before it.
        kpruef::setze(*p, kette(kpruef::geraetBytes("snarel", [i](qivvst::QivProcessor& g) { g.setCurrentProgram(i); })));
        const auto a = spiele(*p, 1.0);
        // Exact float levels of the left channel: two programs with the same level would collapse
        // into one entry and fail the count after the loop.
        pegel.insert(a.audio.getRMSLevel(0, 0, a.audio.getNumSamples()));
        ASSERT_TRUE(kpruef::endlich(a.audio)) << i;
        const float spitze = a.audio.getMagnitude(0, a.audio.getNumSamples());
        EXPECT_GT(a.audio.getRMSLevel(0, 0, a.audio.getNumSamples()), 0.003f) << i;
        EXPECT_LE(spitze, 0.98f + 1e-6f) << i;
    }
    EXPECT_EQ(pegel.size(), 32u) << "each program sounds its own way";
}

TEST(SnarelKette, SpeichernUndLadenBehaeltDieMaske)
{
    kpruef::busSchreiben({}, false);
    const char* maske = "1,0,0.5,0,0.8,0,0.5,0,1,0,0.5,0,0.8,0,0.5,0.3";
    kpruef::pruefeSpeichernLaden(kette(snarelBytes(false, maske)), 0,
                                 [](juce::AudioPluginInstance& p) { return spiele(p, 0.6).audio; });
    auto p = kpruef::ladeTarn512(48000.0);
    ASSERT_NE(p, nullptr);
    kpruef::setze(*p, kette(snarelBytes(false, maske)));
    // Follows the mask through the bundle's own saved state: the state is parsed, its first
    // record, the only device in the block, goes into a fresh device, and the mask is read from
    // there.
    const juce::MemoryBlock m = pruef::holeGastZustand(*p);
    qivvst::PnthInhalt inhalt;
    ASSERT_TRUE(qivvst::liesPnth(m.getData(), m.getSize(), inhalt));
    auto g = kpruef::neuesGeraet("snarel");
    g->setStateInformation(inhalt.saetze[0].daten, int(inhalt.saetze[0].groesse));
    // Nine significant digits identify a float exactly, hence 0.800000012 for 0.8.
    EXPECT_EQ(g->holeKern()->zustand(), "snarel1;1,0,0.5,0,0.800000012,0,0.5,0,1,0,0.5,0,0.800000012,0,0.5,0.300000012");
}

class Kopf : public juce::AudioPlayHead {
public:
    // In quarter notes. Nothing here advances it; the test has to move it after every block.
    double ppq = 0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo p;
        p.setIsPlaying(true);
        p.setBpm(120);
        p.setPpqPosition(ppq);
        p.setTimeSignature(TimeSignature{4, 4});
        return p;
    }
};

// The device from its row, 32 voices at unison 7 with every effect and held
// keys on a running transport: after prepareToPlay nothing allocates.
TEST(SnarelGeraet, ZweiunddreissigStimmenMitAllenEffektenOhneAllokation)
{
    auto g = kpruef::neuesGeraet("snarel");
    ASSERT_NE(g, nullptr);
    Kopf kopf;
    g->setPlayHead(&kopf);
    g->prepareToPlay(44100.0, 512);
    const std::pair<const char*, float> werte[] = {
        {"unison", 7}, {"sub", 40}, {"noise", 20}, {"o2_shape", 60}, {"chorus", 60}, {"dly_mix", 50},
        {"rev_mix", 50}, {"pump", 50}, {"l_oct", 1}, {"l_bass", 1}, {"l_top", 1}, {"gate", 100},
        {"sus", 100}, {"rel", 3000}, {"rise", 30}, {"ratchet", 80}, {"fill", 1}};
    for (const auto& [id, v] : werte) {
        auto* hp = dynamic_cast<juce::RangedAudioParameter*>(g->getParameters()[index(*g, id)]);
        ASSERT_NE(hp, nullptr) << id;
        // The table holds plain units, which must be normalised before they are set.
        hp->setValueNotifyingHost(hp->convertTo0to1(v));
    }
    juce::AudioBuffer<float> b(2, 512);
    juce::MidiBuffer m;
    // Sixteen keys, sent once: the buffer is cleared after the first block, and with no note-off
    // they stay held.
    for (int p = 48; p < 64; ++p) m.addEvent(juce::MidiMessage::noteOn(1, p, juce::uint8(100)), 0);
    auto block = [&] {
        b.clear();
        g->processBlock(b, m);
        m.clear();
        // A quarter note at 120 BPM is 22050 samples at 44.1 kHz, so the position moves on exactly
        // as far as the audio.
        kopf.ppq += 512 / 22050.0;
    };
    // Just under a second of playing before the count starts.
    for (int i = 0; i < 80; ++i) block();
    if (!qiv::allokzaehler::wirkt()) GTEST_SKIP() << "allocation counting not available";
    int hoechst = 0;
    {
        qiv::allokzaehler::Zaehlung z;
        for (int i = 0; i < 120; ++i) {
            block();
            const auto* k = dynamic_cast<const qivvst::K_snarel*>(g->holeKern());
            // The voice count moves from block to block, so the highest one seen is kept.
            hoechst = std::max(hoechst, k->eng().aktiveStimmen());
        }
        EXPECT_EQ(z.anzahl(), 0u) << z.bericht();
    }
    EXPECT_EQ(hoechst, 32);
    EXPECT_TRUE(kpruef::endlich(b));
    EXPECT_GT(b.getMagnitude(0, 512), 0.0f);
    EXPECT_LE(b.getMagnitude(0, 512), 0.98f);
}

} // namespace
