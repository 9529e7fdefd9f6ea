// The device the table's Hallorn row builds: its kernel, key following, the
// host's transport on the accumulator grid and the display text.
#include "Allokzaehler.h"
#include "Bus.h"
#include "Geraete.h"
#include "KettenPruefstand.h"
#include "HallornEffekt.h"
#include "QivProcessor.h"
#include "dev_hallorn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Tests the Hallorn device at two levels: the bare kernel and the full processor built by name,
// with engineVon reaching the engine inside either. Parameters are set by index, looked up from
// their id; audio is rendered, and then pitches and accumulator values are read from the engine or
// the display text. Key and transport changes are followed by rendering before the result is read.
// The bus is shared between tests, so those that render through the processor write it first. A
// Kopf supplies the host position and must be advanced by whoever renders the blocks.
std::unique_ptr<qivvst::QivProcessor> neuesGeraet() { return kpruef::neuesGeraet("hallorn"); }

// Goes past the general kernel interface to read voice pitches and display values. The cast also
// checks that the kernel really is the Hallorn one.
qivtarn::HallornEffekt& engineVon(qivvst::Kern* k)
{
    auto* h = dynamic_cast<qivvst::K_hallorn*>(k);
    EXPECT_NE(h, nullptr);
    return h->eng();
}

// Compares the text of the ids, not their addresses, and gives -1 for an unknown id. It covers the
// kernel's own parameters; the processor's Follow and Root come after them and are set by their
// own methods.
int index(qivvst::Kern* k, const char* id)
{
    for (int i = 0; i < k->anzahlParam(); ++i)
        if (std::strcmp(k->param(i)->id, id) == 0) return i;
    return -1;
}

// A host position: playing or not, tempo and quarter notes, 4/4.
class Kopf : public juce::AudioPlayHead {
public:
    bool spielt = false;
    double bpm = 120, ppq = 0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo p;
        p.setIsPlaying(spielt);
        p.setBpm(bpm);
        p.setPpqPosition(ppq);
        p.setTimeSignature(TimeSignature { 4, 4 });
        return p;
    }
};

void bloecke(qivvst::QivProcessor& p, int n, int groesse = 512, Kopf* kopf = nullptr)
{
    juce::AudioBuffer<float> b(2, groesse);
    juce::MidiBuffer m;
    for (int i = 0; i < n; ++i) {
        b.clear();
        p.processBlock(b, m);
        // The position moves after the block because the host reports where a block begins. 512
        // samples at 48 kHz and 120 bpm are 0.0213 quarter notes; the sample rate is fixed here,
        // so callers must prepare the device at 48 kHz.
        if (kopf != nullptr && kopf->spielt) kopf->ppq += groesse / 48000.0 * kopf->bpm / 60.0;
    }
}

TEST(HallornGeraet, KernelTablesAndIdleDisplay)
{
    auto k = qivvst::macheKern_hallorn();
    EXPECT_FALSE(k->istInstrument());
    EXPECT_TRUE(k->hatFolge());
    EXPECT_FALSE(k->brauchtEingang());
    EXPECT_EQ(k->latenzKern(), 0);
    EXPECT_EQ(k->anzahlParam(), 43);
    ASSERT_EQ(k->anzahlPresets(), 72);
    const int mix = index(k.get(), "mix"), gain = index(k.get(), "gain");
    EXPECT_EQ(mix, 41);
    EXPECT_EQ(gain, 42);
    auto& e = engineVon(k.get());
    for (int i = 0; i < 72; ++i) {
        int n = 0;
        const float* w = k->presetWerte(i, n);
        // A preset row covers parameters 0 to 40. Mix at 41 and gain at 42 complete the 43 and lie
        // outside every row.
        ASSERT_EQ(n, 41) << i;
        ASSERT_NE(w, nullptr);
        // Compares addresses: the kernel hands out the engine's own table, not a copy.
        EXPECT_EQ(w, e.preset(i)->werte);
        EXPECT_STREQ(k->presetName(i), e.presetName(i));
    }
    EXPECT_EQ(k->anzeige(), "{\"cur\":[0,0,0,0],\"acc\":[0,0,0,0]}");
}

TEST(HallornGeraet, RowBuildsAnEffectAfterRuckvel)
{
    const qivvst::ModulDef* d = qivvst::modulDef("hallorn");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->name, "Hallorn");
    EXPECT_EQ(d->art, qivvst::ModulArt::effekt);
    const auto& t = qivvst::modulListe();
    const auto rv = std::find_if(t.begin(), t.end(), [](const auto& r) { return r.id == "ruckvel"; });
    const auto hn = std::find_if(t.begin(), t.end(), [](const auto& r) { return r.id == "hallorn"; });
    ASSERT_NE(rv, t.end());
    // Checks the order in the module list, not just the presence of the row.
    EXPECT_EQ(hn - rv, 1);

    auto p = neuesGeraet();
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->acceptsMidi());
    EXPECT_EQ(p->getTotalNumInputChannels(), 2);
    const auto& par = p->getParameters();
    // 43 kernel parameters plus three that the processor appends, so the appended ones start at
    // index 43.
    ASSERT_EQ(par.size(), 46);
    EXPECT_EQ(par[43]->getName(100), "Follow");
    EXPECT_EQ(par[44]->getName(100), "Root");
    ASSERT_EQ(p->getNumPrograms(), 72);
}

// A program never moves "mix" or "gain": the rows stop before them.
TEST(HallornGeraet, ProgramsLeaveMixAndGain)
{
    auto p = neuesGeraet();
    ASSERT_NE(p, nullptr);
    auto* k = p->holeKern();
    p->setzeRohWert(41, 73.0f, false);
    p->setzeRohWert(42, -5.0f, false);
    for (int prog : {0, 17, 71}) {
        p->setCurrentProgram(prog);
        int n = 0;
        const float* w = k->presetWerte(prog, n);
        // Shows that the program really was loaded; without this the two checks below would also
        // pass if nothing happened.
        EXPECT_NEAR(p->rohWert(20), w[20], 1e-3f) << prog; // decay follows the row
        EXPECT_EQ(p->rohWert(41), 73.0f) << prog;
        EXPECT_EQ(p->rohWert(42), -5.0f) << prog;
    }
}

// The strongest peaks of the impulse response between 100 and 700 Hz, in Hz.
std::vector<double> tiefeSpitzen(qivvst::QivProcessor& p, int anzahl)
{
    // 64 blocks of 512 samples, about 0.68 seconds at 48 kHz, which sets the resolution to roughly
    // 1.5 Hz. The finer scan step only places the maximum more exactly.
    const int n = 32768;
    std::vector<float> x(size_t(n), 0.0f);
    juce::AudioBuffer<float> b(2, 512);
    juce::MidiBuffer m;
    for (int i = 0; i < n / 512; ++i) {
        b.clear();
        if (i == 0) {
            // A single sample in the first block excites the device; all later input is silent, so
            // what is recorded is its ringing.
            b.setSample(0, 0, 1.0f);
            b.setSample(1, 0, 1.0f);
        }
        p.processBlock(b, m);
        for (int j = 0; j < 512; ++j) x[size_t(i * 512 + j)] = b.getSample(0, j);
    }
    // Goertzel scan in 0.25 Hz steps, local maxima sorted by size.
    std::vector<std::pair<double, double>> spektrum;
    for (double f = 100; f < 700; f += 0.25) {
        const double w = 2 * M_PI * f / 48000.0, c = 2 * std::cos(w);
        double s1 = 0, s2 = 0;
        for (int i = 0; i < n; ++i) {
            const double s = x[size_t(i)] + c * s1 - s2;
            s2 = s1;
            s1 = s;
        }
        // The power at f from the last two filter states, with no need for the phase.
        spektrum.push_back({ s1 * s1 + s2 * s2 - c * s1 * s2, f });
    }
    std::vector<std::pair<double, double>> spitzen;
    for (size_t i = 1; i + 1 < spektrum.size(); ++i)
        if (spektrum[i].first > spektrum[i - 1].first && spektrum[i].first >= spektrum[i + 1].first)
            spitzen.push_back(spektrum[i]);
    // Reverse iterators sort the strongest first. The chosen frequencies are then sorted upwards,
    // so the result is in order of pitch, and it is shorter than asked if there are fewer peaks.
    std::sort(spitzen.rbegin(), spitzen.rend());
    std::vector<double> f;
    for (int i = 0; i < anzahl && i < int(spitzen.size()); ++i) f.push_back(spitzen[size_t(i)].second);
    std::sort(f.begin(), f.end());
    return f;
}

TEST(HallornGeraet, FreshDeviceRingsCMajorAndFollowsTheRoot)
{
    // Takes away any key an earlier test left on the bus; otherwise the device would follow that
    // instead of its own root.
    kpruef::busSchreiben({}, false);
    auto p = neuesGeraet();
    ASSERT_NE(p, nullptr);
    p->prepareToPlay(48000.0, 512);
    bloecke(*p, 1);
    auto& e = engineVon(p->holeKern());
    const double soll[4] = { 261.63, 329.63, 392.00, 523.25 };
    for (int v = 0; v < 4; ++v) EXPECT_NEAR(e.stimmeHz(v), soll[v], 0.01) << v;

    // Each voice alone, as a string body (harmonic partials): the strongest
    // low peak of its impulse response sits on the voice's pitch.
    const char* an[4] = { "va_on", "vb_on", "vc_on", "vd_on" };
    const char* typ[4] = { "va_type", "vb_type", "vc_type", "vd_type" };
    for (int v = 0; v < 4; ++v) {
        auto q = neuesGeraet();
        q->prepareToPlay(48000.0, 512);
        for (int w = 0; w < 4; ++w) q->setzeRohWert(index(q->holeKern(), an[w]), w == v ? 1.0f : 0.0f, false);
        q->setzeRohWert(index(q->holeKern(), typ[v]), 3.0f, false);
        // Fully wet, so the impulse itself does not cover the resonance. The two blocks after it
        // let the new settings take effect before the measurement.
        q->setzeRohWert(index(q->holeKern(), "mix"), 100.0f, false);
        bloecke(*q, 2);
        const auto f = tiefeSpitzen(*q, 1);
        ASSERT_EQ(f.size(), 1u);
        EXPECT_NEAR(f[0], soll[v], 1.0) << v;
    }

    p->setzeRootWert(2);
    bloecke(*p, 1);
    // Two semitones above C: 261.63 x 2^(2/12) = 293.66 Hz. The root reaches the engine while a
    // block is rendered, hence the block before the check.
    EXPECT_NEAR(e.stimmeHz(0), 293.66, 0.01);
    // Follow off keeps the last key, whatever the root does.
    p->setzeFolgeWert(false);
    // Root 7 would move the voice to G at 392.00 Hz if it were still followed.
    p->setzeRootWert(7);
    bloecke(*p, 2);
    EXPECT_NEAR(e.stimmeHz(0), 293.66, 0.01);
}

TEST(HallornGeraet, BusKeyWithItsA4Retunes)
{
    kpruef::busSchreiben({ 0, 200, 400, 500, 700, 900, 1100 }, true, 432.0f, 0);
    auto p = neuesGeraet();
    ASSERT_NE(p, nullptr);
    p->prepareToPlay(48000.0, 512);
    for (int i = 0; i < 3; ++i) {
        kpruef::busSchreiben({ 0, 200, 400, 500, 700, 900, 1100 }, true, 432.0f, 0);
        bloecke(*p, 1);
    }
    auto& e = engineVon(p->holeKern());
    // 1200 x log2(432 / 440) = -31.77 cents. The key is still C, so the whole difference comes
    // from the reference pitch.
    EXPECT_NEAR(1200.0 * std::log2(e.stimmeHz(0) / 261.6256), -31.77, 0.05);
    // The bus outlives this device, so the key is removed for the tests that follow.
    kpruef::busSchreiben({}, false);
}

// A new key restarts the accumulators only while playing, and never the
// first key after loading.
TEST(HallornGeraet, NewKeyRestartsAccumulatorsOnlyWhilePlaying)
{
    struct Fall {
        const char* name;
        bool vorher; // a key arrived before
        bool spielt;
        bool neustart;
    };
    const Fall faelle[] = { { "first key, playing", false, true, false },
                            { "second key, stopped", true, false, false },
                            { "second key, playing", true, true, true } };
    const float dur[7] = { 0, 200, 400, 500, 700, 900, 1100 };
    for (const Fall& f : faelle) {
        auto k = qivvst::macheKern_hallorn();
        k->vorbereiten(1024);
        k->setzeParam(index(k.get(), "acc_trig"), 2);
        k->setzeParam(index(k.get(), "acc_rate"), 0);
        k->setzeParam(index(k.get(), "va_acc"), 1);
        k->setzeParam(index(k.get(), "acc_range"), 16);
        if (f.vorher) k->setzeTonart(60, dur, 7, 1200, 440);
        std::vector<float> l(1024, 0.0f), r(1024, 0.0f);
        k->setzeTransport4(f.spielt, 240, 0, 4);
        double ppq = 0;
        for (int i = 0; i < 60; ++i) {
            // The position is given before each block, as a host does. At 240 bpm a block of 1024
            // samples is 0.085 quarters, so the 60 blocks cover about 5.1; when stopped the
            // position stays at 0.
            k->setzeTransport4(f.spielt, 240, ppq, 4);
            k->rechne(l.data(), r.data(), 1024);
            if (f.spielt) ppq += 1024 / 48000.0 * 4.0;
        }
        const std::string vor = k->anzeige();
        ASSERT_NE(vor.find("\"cur\":[0,"), 4u) << f.name << vor; // it has climbed
        k->setzeTonart(62, dur, 7, 1200, 440);
        // One sample is enough for the kernel to take in the new key and too short for the grid to
        // move on noticeably.
        k->rechne(l.data(), r.data(), 1);
        float d[8];
        engineVon(k.get()).anzeigeDaten(d, 8);
        // After a restart the value may be 1 rather than 0, because the first grid step can fall
        // into that one sample. Without a restart the whole display must be unchanged.
        if (f.neustart) EXPECT_LE(d[0], 1.0f) << f.name << " " << k->anzeige();
        else EXPECT_EQ(k->anzeige(), vor) << f.name;
    }
}

// Grid triggers per second of audio, counted from the display text.
int trigger(qivvst::QivProcessor& p, Kopf* kopf, int bloeckeAnzahl, std::vector<double>* zeiten = nullptr)
{
    juce::AudioBuffer<float> b(2, 64);
    juce::MidiBuffer m;
    std::string alt = p.holeKern()->anzeige();
    int z = 0;
    for (int i = 0; i < bloeckeAnzahl; ++i) {
        b.clear();
        // A change can be placed only to within its block, so the position where the block began
        // is stored. 64 samples are 0.0027 quarters at 120 bpm. Two steps inside one block would
        // count as one.
        const double ppqVor = kopf != nullptr ? kopf->ppq : 0;
        p.processBlock(b, m);
        if (kopf != nullptr && kopf->spielt) kopf->ppq += 64 / 48000.0 * kopf->bpm / 60.0;
        const std::string neu = p.holeKern()->anzeige();
        if (neu != alt) {
            ++z;
            if (zeiten != nullptr) zeiten->push_back(ppqVor);
        }
        alt = neu;
    }
    return z;
}

TEST(HallornGeraet, GridFromFreeClockOrHostQuarters)
{
    kpruef::busSchreiben({}, false);
    for (bool mitKopf : { false, true }) {
        auto p = neuesGeraet();
        ASSERT_NE(p, nullptr);
        Kopf kopf;
        kopf.spielt = true;
        // Starts between two quarters. A grid counted from the start would then trigger at 1.3,
        // 2.3 and so on, while one tied to the host triggers at 1, 2 and 3.
        kopf.ppq = 0.3;
        if (mitKopf) p->setPlayHead(&kopf);
        p->prepareToPlay(48000.0, 64);
        auto* k = p->holeKern();
        p->setzeRohWert(index(k, "acc_trig"), 2.0f, false);
        p->setzeRohWert(index(k, "acc_rate"), 2.0f, false); // 1/4
        p->setzeRohWert(index(k, "va_acc"), 1.0f, false);
        p->setzeRohWert(index(k, "acc_range"), 16.0f, false);
        // The new step shows in "acc" at once: that change is no trigger.
        trigger(*p, mitKopf ? &kopf : nullptr, 2);
        std::vector<double> zeiten;
        // Four seconds at 120 BPM: eight quarter notes.
        const int z = trigger(*p, mitKopf ? &kopf : nullptr, 4 * 750, &zeiten);
        EXPECT_NEAR(z, 8, 1) << mitKopf;
        if (mitKopf)
            for (double t : zeiten) {
                // Distance to the nearest quarter, also for a block that begins just before it:
                // 0.998 gives 0.998 - 1 = -0.002, and 1.002 gives 0.002. A plain fraction would
                // turn the first into 0.998 and fail.
                const double bruch = t - std::floor(t + 0.02);
                EXPECT_LT(std::abs(bruch), 0.02) << t << ::testing::PrintToString(zeiten); // each on a quarter of the host position
            }
        float d[8];
        engineVon(k).anzeigeDaten(d, 8);
        char soll[160];
        std::snprintf(soll, sizeof soll, "{\"cur\":[%.0f,%.0f,%.0f,%.0f],\"acc\":[%.0f,%.0f,%.0f,%.0f]}", d[0], d[1],
                      d[2], d[3], d[4], d[5], d[6], d[7]);
        EXPECT_EQ(k->anzeige(), soll);
        EXPECT_NE(k->anzeige(), "{\"cur\":[0,0,0,0],\"acc\":[0,0,0,0]}");
        // kopf is declared after p and so is destroyed before it; the processor must not keep the
        // pointer.
        p->setPlayHead(nullptr);
    }
}

TEST(HallornGeraet, RendersWithoutAllocatingAfterPrepare)
{
    kpruef::busSchreiben({}, false);
    auto p = neuesGeraet();
    ASSERT_NE(p, nullptr);
    Kopf kopf;
    kopf.spielt = true;
    p->setPlayHead(&kopf);
    p->prepareToPlay(44100.0, 512);
    p->setzeRohWert(index(p->holeKern(), "acc_trig"), 1.0f, false);
    juce::AudioBuffer<float> b(2, 512);
    juce::MidiBuffer m;
    b.clear();
    b.setSample(0, 0, 1.0f);
    p->processBlock(b, m);
    float spitze = 0;
    for (int i = 0; i < 20; ++i) {
        b.clear();
        p->processBlock(b, m);
        spitze = std::max(spitze, b.getMagnitude(0, 0, 512));
    }
    // There must be sound before allocations are counted, since a silent device would prove
    // little. These blocks also serve as an uncounted warm-up.
    EXPECT_GT(spitze, 0.0f);
    if (!qiv::allokzaehler::wirkt()) GTEST_SKIP() << "allocation counting not available in this build";
    // Counting begins when this object is created, so everything it should not see has to happen
    // above.
    qiv::allokzaehler::Zaehlung z;
    for (int i = 0; i < 40; ++i) {
        b.clear();
        if (i % 5 == 0) b.setSample(0, 0, 0.8f);
        // A reset in mid-run is part of the counted stretch and must not allocate either.
        if (i == 20) p->reset();
        p->processBlock(b, m);
        // Two quarters per second at 120 bpm, here with the 44.1 kHz this device was prepared for.
        kopf.ppq += 512 / 44100.0 * 2;
    }
    EXPECT_EQ(z.anzahl(), 0u) << z.bericht();
    p->setPlayHead(nullptr);
}

} // namespace
