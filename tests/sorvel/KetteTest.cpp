// Sorvel inside the built tarn512 bundle: its latency, the pitch of a held
// note, every factory program, save and restore; and the device from its row
// rendering 16 voices with every post stage without allocating.
#include "Allokzaehler.h"
#include "Host.h"
#include "KettenPruefstand.h"
#include "QivProcessor.h"
#include "dev_sorvel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

namespace {

KPRUEF_UMGEBUNG("sorvel");

pruef::Bytes kette(const pruef::Bytes& geraet) { return pruef::block({{"sorvel", geraet}}, 0, {0}, {0}); }

// Linear search by exact id; -1 when no row matches. Callers use the result directly as a
// subscript into getParameters(), so the id must exist and the plugin must list its parameters in
// the kernel's order.
int index(const qivvst::QivProcessor& g, const char* id)
{
    for (int i = 0; i < g.holeKern()->anzahlParam(); ++i)
        if (std::strcmp(g.holeKern()->param(i)->id, id) == 0) return i;
    return -1;
}

qivhost::Ausgabe spiele(juce::AudioPluginInstance& p, double sekunden, const std::vector<int>& noten)
{
    qivhost::Lauf lauf;
    lauf.rate = 48000.0;
    lauf.block = 512;
    // The cast drops a partial block: 0.6 s comes to 56.25 and runs 56 blocks, 28672 samples.
    lauf.bloecke = int(sekunden * 48000.0 / 512);
    lauf.transport.spielt = true;
    lauf.transport.tempo = 120;
    // The notes start together at time 0 and no note-off follows, so they are held until the run
    // ends.
    for (int n : noten) {
        qivhost::Ereignis e;
        e.zeit = 0;
        e.art = qivhost::Ereignis::Midi;
        e.midi = juce::MidiMessage::noteOn(1, n, juce::uint8(100));
        lauf.ereignisse.push_back(e);
    }
    return qivhost::spiele(p, lauf);
}

// Goertzel filter: the signal power at one frequency, which need not fall on an FFT bin. The Hann
// window keeps a strong tone from leaking into distant probes. The result is not normalised, so
// compare only values taken with the same n; n must exceed 1 because of the division by n - 1.
double energie(const float* x, int n, double f)
{
    const double w = 2.0 * std::cos(2.0 * M_PI * f / 48000.0);
    double s1 = 0.0, s2 = 0.0;
    for (int i = 0; i < n; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / (n - 1));
        const double s = x[i] * hann + w * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - w * s1 * s2;
}

TEST(SorvelKette, LatenzUndTonhoeheVonTwinKeys)
{
    kpruef::busSchreiben({}, false);
    auto p = kpruef::ladeTarn512(48000.0);
    ASSERT_NE(p, nullptr);
    kpruef::setze(*p, kette(kpruef::geraetBytes("sorvel", [](qivvst::QivProcessor& g) { g.setCurrentProgram(0); })));
    EXPECT_EQ(p->getLatencySamples(), 16);
    const auto a = spiele(*p, 1.5, {69});
    ASSERT_TRUE(kpruef::endlich(a.audio));
    const float* x = a.audio.getReadPointer(0) + 24000;
    const int n = 48000;
    double best = 0, fBest = 0;
    // 481 probes, 0.25 Hz apart. The tolerance below is 10 cents, about 2.55 Hz at 440 Hz, so it
    // spans roughly ten steps to either side.
    for (double f = 380.0; f <= 500.0; f += 0.25) {
        const double e = energie(x, n, f);
        if (e > best) best = e, fBest = f;
    }
    // Detune spreads the layers by about ±5 cents, age adds at most ±2.7.
    EXPECT_NEAR(fBest, 440.0, 440.0 * (std::pow(2.0, 10.0 / 1200.0) - 1.0)) << fBest;
    // 466.16 Hz is the semitone above. A factor of 100 in power is 20 dB, which rules out a broad
    // or noisy spectrum that merely happens to peak near 440.
    EXPECT_GT(best, 100 * energie(x, n, 466.16));
}

TEST(SorvelKette, JedesPresetKlingtImBundle)
{
    kpruef::busSchreiben({}, false);
    auto p = kpruef::ladeTarn512(48000.0);
    ASSERT_NE(p, nullptr);
    // Left-channel RMS levels. The set merges only exactly equal floats, so a program that failed
    // to load and left the previous one sounding would show as a missing entry.
    std::set<float> pegel;
    for (int i = 0; i < 25; ++i) {
        kpruef::setze(*p, kette(kpruef::geraetBytes("sorvel", [i](qivvst::QivProcessor& g) { g.setCurrentProgram(i); })));
        const auto a = spiele(*p, 1.0, {48, 55, 60, 64, 67});
        ASSERT_TRUE(kpruef::endlich(a.audio)) << i;
        pegel.insert(a.audio.getRMSLevel(0, 0, a.audio.getNumSamples()));
        EXPECT_GT(a.audio.getRMSLevel(0, 0, a.audio.getNumSamples()), 0.003f) << i;
        EXPECT_LE(a.audio.getMagnitude(0, a.audio.getNumSamples()), 0.98f) << i;
    }
    EXPECT_EQ(pegel.size(), 25u) << "each program sounds its own way";
}

TEST(SorvelKette, SpeichernUndLadenBehaeltJedenWert)
{
    kpruef::busSchreiben({}, false);
    const auto bytes = kpruef::geraetBytes("sorvel", [](qivvst::QivProcessor& g) {
        // The program comes first, so that the four single values below end up on top of it.
        g.setCurrentProgram(5);
        for (auto [id, v] : {std::pair<const char*, float>{"scrub", 40}, {"swell", 30}, {"scrub_seed", 77}, {"tone", -12}}) {
            auto* hp = dynamic_cast<juce::RangedAudioParameter*>(g.getParameters()[index(g, id)]);
            // The host interface takes 0 to 1, so the plain value, such as -12 for tone, is mapped
            // through the parameter's own range first.
            hp->setValueNotifyingHost(hp->convertTo0to1(v));
        }
    });
    kpruef::pruefeSpeichernLaden(kette(bytes), 0,
                                 [](juce::AudioPluginInstance& p) { return spiele(p, 0.6, {60, 64}).audio; });
}

class Kopf : public juce::AudioPlayHead {
public:
    // Position in quarter notes. The test moves it on by hand after each block, as getPosition()
    // only reports it.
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

// The device from its row, 16 two-layer voices with every post stage on a
// running transport: after prepareToPlay nothing allocates.
TEST(SorvelGeraet, SechzehnStimmenMitAllenStufenOhneAllokation)
{
    auto g = kpruef::neuesGeraet("sorvel");
    ASSERT_NE(g, nullptr);
    Kopf kopf;
    g->setPlayHead(&kopf);
    g->prepareToPlay(48000.0, 512);
    const std::pair<const char*, float> werte[] = {
        {"voices", 8}, {"width", 100}, {"dirt", 60}, {"comp", 60}, {"tone", 30}, {"swell", 50},
        {"scrub", 100}, {"scrub_chance", 100}, {"scrub_stutter", 50}, {"scrub_size", 0}, {"space", 50},
        {"tine", 40}, {"a_release", 2000}};
    for (const auto& [id, v] : werte) {
        auto* hp = dynamic_cast<juce::RangedAudioParameter*>(g->getParameters()[index(*g, id)]);
        ASSERT_NE(hp, nullptr) << id;
        hp->setValueNotifyingHost(hp->convertTo0to1(v));
    }
    juce::AudioBuffer<float> b(2, 512);
    juce::MidiBuffer m;
    int note = 40;
    // One block with 32 note-ons and no note-off, so voices give way only through the voice limit.
    // The pitch runs 40, 43 and so on to 82, then starts over: 15 different notes, so none repeats
    // among the 8 held ones.
    auto block = [&] {
        b.clear();
        // A new note every 16 samples keeps all 16 slots busy: 8 held, the rest fading.
        for (int o = 0; o < 512; o += 16) {
            m.addEvent(juce::MidiMessage::noteOn(1, note, juce::uint8(100)), o);
            note = note >= 80 ? 40 : note + 3;
        }
        g->processBlock(b, m);
        // clear() keeps the storage, so once the first block has sized it, the test's own buffer
        // does not grow during the count.
        m.clear();
        // 120 bpm is two beats a second, or 24000 samples per beat at 48 kHz.
        kopf.ppq += 512 / 24000.0;
    };
    // Warm-up before counting starts: 80 blocks, about 0.85 s, with the same load as the measured
    // part.
    for (int i = 0; i < 80; ++i) block();
    // Without a working counter the zero expected below would prove nothing.
    if (!qiv::allokzaehler::wirkt()) GTEST_SKIP() << "allocation counting not available";
    int hoechst = 0;
    {
        qiv::allokzaehler::Zaehlung z;
        for (int i = 0; i < 120; ++i) {
            block();
            const auto* k = dynamic_cast<const qivvst::K_sorvel*>(g->holeKern());
            int aktiv = 0;
            for (int s = 0; s < 16; ++s) aktiv += k->eng().stimme(s).aktiv ? 1 : 0;
            // The highest count seen at a block end, since the number of sounding slots may vary
            // while voices fade out.
            hoechst = std::max(hoechst, aktiv);
        }
        EXPECT_EQ(z.anzahl(), 0u) << z.bericht();
    }
    EXPECT_EQ(hoechst, 16);
    // The buffer is cleared at the start of each block, so these checks see the last one.
    EXPECT_TRUE(kpruef::endlich(b));
    EXPECT_GT(b.getMagnitude(0, 512), 0.0f);
    EXPECT_LE(b.getMagnitude(0, 512), 0.98f);
}

} // namespace
