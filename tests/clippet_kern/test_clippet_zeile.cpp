// Clippet as its device-table row builds it: the device processor around the
// kernel shows the visible parameters and the host presets, keeps its values
// through save and restore and plays a file on the transport without
// allocating.
#include "Allokzaehler.h"
#include "Geraete.h"
#include "QivProcessor.h"
#include "dev_clippet.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <cstring>
#include <vector>

namespace {

// A transport the test moves by hand: the position stands still until the test raises ppq after
// each block.
class Kopf : public juce::AudioPlayHead {
public:
    bool spielt = true;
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

// The members depend on their order: roh is built first and owns the processor, p refers to it,
// and k to the kernel inside. Casting to references makes a wrong type throw instead of leaving a
// null pointer behind.
struct Aufbau {
    std::unique_ptr<juce::AudioProcessor> roh = qivvst::modulDef("clippet")->fabrik();
    qivvst::QivProcessor& p = dynamic_cast<qivvst::QivProcessor&>(*roh);
    qivvst::K_clippet& k = dynamic_cast<qivvst::K_clippet&>(*p.holeKern());
};

// Finds the host row of a parameter by its id, or -1 if no row has it.
int index(const qivvst::K_clippet& k, const char* id)
{
    for (int h = 0; h < k.anzahlParam(); ++h)
        if (std::strcmp(k.param(h)->id, id) == 0) return h;
    return -1;
}

TEST(ClippetZeile, SitztNachAmbletUndVorMumbel)
{
    const auto& t = qivvst::modulListe();
    // -1 stands for not found. The test looks at relative order alone, so other rows may lie in
    // between.
    int a = -1, c = -1, m = -1;
    for (int i = 0; i < int(t.size()); ++i) {
        if (t[size_t(i)].id == std::string("amblet")) a = i;
        if (t[size_t(i)].id == std::string("clippet")) c = i;
        if (t[size_t(i)].id == std::string("mumbel")) m = i;
    }
    ASSERT_GE(c, 0);
    EXPECT_EQ(t[size_t(c)].name, std::string("Clippet"));
    EXPECT_EQ(t[size_t(c)].art, qivvst::ModulArt::instrument);
    EXPECT_LT(a, c);
    EXPECT_GT(m, c);
}

TEST(ClippetZeile, ZeigtSichtbareParameterUndHostPresets)
{
    Aufbau a;
    int sichtbar = 0;
    // The loop goes past 417 on purpose. The count and the bound together prove that rows 0 to 416
    // are the visible ones, without a gap.
    for (int h = 0; h < 434; ++h)
        if (a.p.hostParam(h) != nullptr) {
            ++sichtbar;
            EXPECT_LT(h, 417);
        }
    EXPECT_EQ(sichtbar, 417);
    EXPECT_EQ(a.p.getNumPrograms(), 80);
    EXPECT_EQ(a.p.getProgramName(0), juce::String("Start here"));

    const int vol = index(a.k, "g_vol");
    // The volume is set before the program change and must come through it, so presets leave the
    // user's level alone.
    a.p.setzeRohWert(vol, 42.0f, false);
    a.p.setCurrentProgram(1);
    EXPECT_EQ(a.p.rohWert(vol), 42.0f);
    int n = 0;
    const float* w = a.k.presetWerte(1, n);
    // An entry that is not finite means the preset does not set that row, so just the finite ones
    // are compared.
    for (int h = 0; h < 417; ++h)
        if (std::isfinite(w[h])) {
            EXPECT_EQ(a.p.rohWert(h), w[h]) << a.k.param(h)->id;
        }
}

TEST(ClippetZeile, SpeichernUndLadenBehaeltJedenHostWert)
{
    Aufbau a;
    a.p.setCurrentProgram(7);
    // The edits come after the program change, which could otherwise overwrite them. They make the
    // saved state differ from the plain preset.
    a.p.setzeRohWert(index(a.k, "a0_s3_pos"), 61.0f, false);
    a.p.setzeRohWert(index(a.k, "g_swing"), 66.0f, false);
    juce::MemoryBlock blob;
    a.p.getStateInformation(blob);
    Aufbau b;
    b.p.setStateInformation(blob.getData(), int(blob.getSize()));
    for (int h = 0; h < 417; ++h) EXPECT_EQ(b.p.rohWert(h), a.p.rohWert(h)) << a.k.param(h)->id;
    // The loop above would also accept two equal but wrong values; this pins one of them to the
    // number set.
    EXPECT_EQ(b.p.rohWert(index(a.k, "a0_s3_pos")), 61.0f);
}

TEST(ClippetZeile, SpieltEineDateiOhneAllokation)
{
    Aufbau a;
    std::vector<float> ton(4 * 48000);
    // A tone struck anew every 12000 samples, a quarter of a second, and faded to about e^-4 by
    // then.
    for (size_t i = 0; i < ton.size(); ++i)
        ton[i] = 0.4f * std::sin(float(i) * 0.03f) * std::exp(-float(i % 12000) / 3000.0f);
    // The buffer points into ton and holds no samples itself, so ton must not be resized from here
    // on. It has one channel, hence the null second pointer.
    const qivtarn::AudioPuffer puffer { ton.data(), nullptr, ton.size(), 1, 48000.0, "ton" };
    a.k.eng().setzePuffer(0, &puffer);
    Kopf kopf;
    a.p.setPlayHead(&kopf);
    a.p.setPlayConfigDetails(0, 2, 48000, 512);
    a.p.prepareToPlay(48000, 512);
    juce::AudioBuffer<float> b(2, 512);
    juce::MidiBuffer m;
    double energie = 0, spitze = 0;
    auto block = [&] {
        b.clear();
        a.p.processBlock(b, m);
        // Moves the transport by one block in quarter notes: 512 / 48000 * 120 / 60 is about
        // 0.0213.
        kopf.ppq += 512 / 48000.0 * kopf.bpm / 60.0;
        for (int j = 0; j < 512; ++j) {
            const double v = b.getReadPointer(0)[j];
            energie += v * v;
            spitze = std::max(spitze, std::abs(v));
        }
    };
    // Four blocks run uncounted, so that allocations during the start do not spoil the
    // measurement.
    for (int i = 0; i < 4; ++i) block();
    const size_t n = qiv::allokzaehler::zaehle([&] {
        for (int i = 0; i < 200; ++i) block();
    });
    // The count is meaningful just where the allocation counter takes effect.
    if (qiv::allokzaehler::wirkt()) {
        EXPECT_EQ(n, 0u);
    }
    // Proves that something was heard; silence would pass the allocation check too easily.
    EXPECT_GT(energie, 1.0);
    EXPECT_LE(spitze, 1.0);
    // kopf is declared after a and destroyed before it, so the processor must let go of it first.
    a.p.setPlayHead(nullptr);
}

TEST(ClippetZeile, StartSatzSpieltAchtelSchnitte)
{
    Aufbau a;
    a.k.laden(0, "@start");
    // Loading runs beside the test; this waits at most 2000 * 5 ms = 10 s.
    for (int i = 0; i < 2000 && a.k.ladeStatus(0) != 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(a.k.ladeStatus(0), 2);
    // Switched on before the first block so that the first start is recorded too.
    a.k.eng().setzeEreignisSpur(true);
    Kopf kopf;
    a.p.setPlayHead(&kopf);
    a.p.setPlayConfigDetails(0, 2, 48000, 480);
    a.p.prepareToPlay(48000, 480);
    juce::AudioBuffer<float> b(2, 480);
    juce::MidiBuffer m;
    double energie = 0, spitze = 0;
    for (int i = 0; i < 200; ++i) { // 2 s
        b.clear();
        a.p.processBlock(b, m);
        // The 2.0 is quarter notes per second at 120 bpm and must match the tempo in Kopf.
        kopf.ppq += 480 / 48000.0 * 2.0;
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < 480; ++j) {
                const double v = b.getReadPointer(c)[j];
                energie += v * v;
                spitze = std::max(spitze, std::abs(v));
            }
    }
    a.p.setPlayHead(nullptr);
    EXPECT_GT(energie, 10.0);
    EXPECT_LE(spitze, 1.0);
    // Room for 8192 events of 9 numbers each.
    std::vector<double> roh(size_t(8192) * 9);
    const int n = a.k.eng().leseEreignisse(roh.data(), 8192);
    std::vector<double> starts;
    // Keeps the events whose fields 1 and 2 are both 0 and takes their start sample from field 8.
    for (int i = 0; i < n; ++i)
        if (roh[size_t(i) * 9 + 2] == 0.0 && roh[size_t(i) * 9 + 1] == 0.0) starts.push_back(roh[size_t(i) * 9 + 8]);
    // 200 blocks of 480 are 96000 samples, or eight eighth notes of 12000 at 120 bpm. Seven are
    // enough, but their distances must be exact to the sample.
    ASSERT_GE(starts.size(), 7u);
    for (size_t i = 1; i < starts.size(); ++i) EXPECT_EQ(starts[i] - starts[i - 1], 12000.0) << i;
}

} // namespace
