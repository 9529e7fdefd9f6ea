// The device the table's Caromel row builds: its kernel adapter (key and
// chord hand-over, presets with lanes, display text, lane commands) and the
// device processor playing a drum loop on a transport of the test's.
#include "Allokzaehler.h"
#include "CaromelEffekt.h"
#include "KettenPruefstand.h"
#include "QivProcessor.h"
#include "dev_caromel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The factory returns the base type, so the adapter is reached by dynamic_cast. The reference
// belongs to the kernel and is valid only as long as the kernel lives.
caromel::CaromelEffekt& engineVon(qivvst::Kern* k)
{
    auto* c = dynamic_cast<qivvst::K_caromel*>(k);
    EXPECT_NE(c, nullptr);
    return c->eng();
}

// holeKurve writes into the caller's memory, so the vector gets the lane's full length first. The
// result is a copy that later lane commands do not change.
std::vector<float> spur(qivvst::Kern* k, int c)
{
    std::vector<float> v(caromel::kurvenLaenge(c));
    engineVon(k).holeKurve(c, v.data());
    return v;
}

// Joins n copies with commas and no trailing one: liste(3, "0.5") gives "0.5,0.5,0.5". It serves
// both as command input and as expected display text, so for the latter the value must be spelled
// as the display prints it, such as "0.510".
std::string liste(int n, const char* wert)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += (i ? "," : "") + std::string(wert);
    return s;
}

TEST(CaromelGeraet, KernelRowsAndTheFreshDisplay)
{
    auto k = qivvst::macheKern_caromel();
    EXPECT_FALSE(k->istInstrument());
    EXPECT_TRUE(k->hatFolge());
    EXPECT_EQ(k->latenzKern(), 0);
    EXPECT_EQ(k->anzahlParam(), 25);
    // Runs two past the 25 parameters, so indices 25 and 26 must answer false as well.
    for (int i = 0; i < 27; ++i) {
        const bool soll = i == 0 || i == 5 || i == 6 || i == 9 || i == 10 || i == 17 || i == 18 || i == 20 || i == 24;
        EXPECT_EQ(k->ganz(i), soll) << i;
    }
    const std::string a = k->anzeige();
    // rfind with position 0 looks at the very start and nowhere else, so this is a prefix check.
    // The fresh kernel already stands at lane revision 2.
    EXPECT_EQ(a.rfind("{\"pos\":0.0000,\"f0\":0.0,\"kv\":2,\"k\":[[0.000,", 0), 0u) << a.substr(0, 60);
    const juce::var d = juce::JSON::parse(juce::String(a));
    const auto* kk = d["k"].getArray();
    ASSERT_NE(kk, nullptr);
    ASSERT_EQ(kk->size(), 12);
    for (int c = 0; c < 12; ++c)
        EXPECT_EQ((*kk)[c].getArray()->size(), caromel::kurvenLaenge(c)) << c;
    // A lane of 64 steps at its default: the engine's 0.51 appears with three decimals.
    EXPECT_NE(a.find("[" + liste(64, "0.510") + "]"), std::string::npos);
}

TEST(CaromelGeraet, LaneCommands)
{
    struct Fall { const char* name; std::string wert; int lane; bool wirkt; };
    // The text is the lane number, a colon and exactly as many values as the lane has steps: 8 for
    // lane 5, 64 for lane 2. The lanes run from 0 to 11, so 12 is refused. For refused rows the
    // lane column is not read.
    const Fall faelle[] = {
        {"eight neutral steps", "5:" + liste(8, "0.5"), 5, true},
        {"seven steps", "5:" + liste(7, "0.5"), 5, false},
        {"nine steps", "5:" + liste(9, "0.5"), 5, false},
        {"a pitch lane", "2:" + liste(64, "0.25"), 2, true},
        {"lane 12", "12:" + liste(64, "0.25"), 0, false},
        {"no colon", "2" + liste(64, "0.25"), 2, false},
        {"no lane", ":" + liste(64, "0.25"), 0, false},
        {"a bad value", "2:" + liste(63, "0.25") + ",x", 2, false},
        {"not finite", "2:" + liste(63, "0.25") + ",nan", 2, false},
    };
    for (const Fall& f : faelle) {
        auto k = qivvst::macheKern_caromel();
        const std::string vorher = k->zustand();
        const int32_t rev = engineVon(k.get()).kurvenRevision();
        k->extra("kurve", f.wert);
        // An accepted command raises the revision by exactly one, however many steps it carries; a
        // refused one leaves it alone.
        EXPECT_EQ(engineVon(k.get()).kurvenRevision(), rev + (f.wirkt ? 1 : 0)) << f.name;
        if (f.wirkt) {
            const float soll = f.lane == 5 ? 0.5f : 0.25f;
            for (float v : spur(k.get(), f.lane))
                EXPECT_EQ(v, soll) << f.name;
        } else {
            // A bad value at the very end must not leave the 63 good ones before it in the lane,
            // so the whole state is compared.
            EXPECT_EQ(k->zustand(), vorher) << f.name;
        }
    }
    // Echo Step lane off neutral, then back.
    auto k = qivvst::macheKern_caromel();
    k->extra("kurve", "5:" + liste(8, "0.9"));
    EXPECT_EQ(spur(k.get(), 5)[3], 0.9f);
    k->extra("kurve", "5:" + liste(8, "0.5"));
    EXPECT_EQ(spur(k.get(), 5)[3], 0.5f);
    k->extra("kurve", "2:" + liste(64, "0.1"));
    k->extra("kurven_vorgabe", "");
    EXPECT_EQ(spur(k.get(), 2)[10], 0.51f);
    // The fresh revision 2 plus four accepted commands, three drawn lanes and one reset to the
    // defaults, gives 6.
    EXPECT_NE(k->anzeige().find("\"kv\":6,"), std::string::npos);
}

TEST(CaromelGeraet, KeyFromTheBusAndTuning)
{
    auto k = qivvst::macheKern_caromel();
    auto& e = engineVon(k.get());
    // 150 comes after 200 and so breaks the rising order; it is dropped, which leaves three of the
    // four steps.
    const float bus[] = {0, 200, 150, 400};
    k->setzeTonart(62, bus, 4, 0, 440);
    // The kernel only posts the key; the engine's tonart() shows it after this call. Without it
    // the checks below would read the old key.
    e.uebernimmPost();
    EXPECT_EQ(e.tonart().stufen, 3);   // 0, 200, 400 in a period of 1200
    EXPECT_EQ(e.tonart().gegeben, 1);
    const float bezug440 = e.tonart().bezug;
    // Key 62 lies 7 semitones below A at 440 Hz: 440 * 2^(-7/12) = 293.66 Hz.
    EXPECT_NEAR(bezug440, 293.66f, 0.01f);
    const int i = e.idxVonHz(bezug440);
    EXPECT_NEAR(1200.0 * std::log2(e.tonart().ton[i + 1] / e.tonart().ton[i]), 200.0, 1e-2);
    // With three steps to the period, three entries further up the table is the same step one
    // octave higher.
    EXPECT_NEAR(1200.0 * std::log2(e.tonart().ton[i + 3] / e.tonart().ton[i]), 1200.0, 1e-2);
    k->setzeTonart(62, bus, 4, 0, 442);
    e.uebernimmPost();
    // 1200 * log2(442 / 440) = 7.85 cents. The reference pitch moves with the tuning.
    EXPECT_NEAR(1200.0 * std::log2(e.tonart().bezug / bezug440), 7.85, 0.01);
    // No steps: nothing changes.
    k->setzeTonart(50, bus, 0, 0, 440);
    // Root 50 would pull the reference an octave down, so the unchanged 7.85 cents show that both
    // calls were ignored: no steps, and no step list.
    k->setzeTonart(50, nullptr, 4, 0, 440);
    e.uebernimmPost();
    EXPECT_NEAR(1200.0 * std::log2(e.tonart().bezug / bezug440), 7.85, 0.01);

    // Following: a major scale on the root; not following: the fallback, no chord.
    const uint8_t ak[] = {60, 64, 67};
    k->setzeFolge(true, 2, 0);
    k->setzeBusAkkord(ak, 3, 0);
    e.uebernimmPost();
    EXPECT_EQ(e.tonart().stufen, 7);
    // Root 2 is key 62 at 440 Hz again. The 442 Hz tuning handed over before would give about
    // 295.0 Hz and fail here.
    EXPECT_NEAR(e.tonart().bezug, 293.66f, 0.01f);
    EXPECT_EQ(e.akkord().proPeriode, 3);
    k->setzeFolge(false, 2, 0);
    e.uebernimmPost();
    EXPECT_EQ(e.tonart().stufen, 12);
    EXPECT_EQ(e.tonart().gegeben, 0);
    // The chord goes away with the following, without a new chord call.
    EXPECT_EQ(e.akkord().anzahl, 0);
}

TEST(CaromelGeraet, PresetsCarryValuesAndLanes)
{
    auto k = qivvst::macheKern_caromel();
    ASSERT_EQ(k->anzahlPresets(), 34);
    for (int i = 0; i < 34; ++i) {
        int n = -1;
        const float* w = k->presetWerte(i, n);
        ASSERT_EQ(n, 25);
        // Compares the addresses: the kernel passes on the engine's own table and makes no copy.
        EXPECT_EQ(w, caromel::CaromelEffekt::preset(i)->werte);
        EXPECT_STREQ(k->presetName(i), caromel::CaromelEffekt::preset(i)->name);
        k->ladePreset(i);
        // All lanes lie one after the other in a single array; lane c starts at kurvenAnfang(c)
        // and has kurvenLaenge(c) values.
        const float* kurven = caromel::CaromelEffekt::preset(i)->kurven;
        for (int c = 0; c < 12; ++c)
            EXPECT_EQ(spur(k.get(), c), std::vector<float>(kurven + caromel::kurvenAnfang(c),
                                                           kurven + caromel::kurvenAnfang(c) + caromel::kurvenLaenge(c)))
                << i << " lane " << c;
    }
    const std::string vorher = k->zustand();
    // 34 is the first index past the end. Both bad indices must leave the sound as it was.
    k->ladePreset(34);
    k->ladePreset(-1);
    EXPECT_EQ(k->zustand(), vorher);
    int n = -1;
    EXPECT_EQ(k->presetWerte(34, n), nullptr);
    // The count is written even when there is no preset, so a caller looping up to n does nothing.
    EXPECT_EQ(n, 0);
}

struct Kopf final : juce::AudioPlayHead {
    bool spielt = true;
    double bpm = 120, ppq = 0;
    // Built anew from the members on each call, so a test moves the transport by changing ppq
    // between blocks.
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

// A kick on every beat, a hat on every eighth, at 48 kHz.
float trommel(int64_t i)
{
    // At 120 BPM a beat is 24000 samples and an eighth 12000. The value depends on the index
    // alone, so a test can compute the dry input again after the buffer has been overwritten. Kick
    // and hat together stay below 0.6 + 0.075.
    const int64_t beat = i % 24000, achtel = i % 12000;
    float v = 0;
    if (beat < 4800)
        v += 0.6f * float(std::sin(2 * 3.14159265 * 55.0 * beat / 48000.0) * std::exp(-beat / 1500.0));
    if (achtel < 1200) {
        // Noise from a hash of the index; the unsigned multiplication wraps around, as it should.
        uint32_t h = uint32_t(i) * 2654435761u;
        h ^= h >> 15;
        v += 0.15f * (float(h & 0xffff) / 65535.0f - 0.5f) * float(std::exp(-achtel / 300.0));
    }
    return v;
}

TEST(CaromelGeraet, ADrumLoopOnThePlayingTransportAllocatesNothing)
{
    auto p = kpruef::neuesGeraet("caromel");
    ASSERT_NE(p, nullptr);
    Kopf kopf;
    p->setPlayHead(&kopf);
    p->prepareToPlay(48000.0, 512);
    EXPECT_EQ(p->getLatencySamples(), 0);
    int glitch = -1;
    // Looked up by name, so the test does not depend on the order of the presets.
    for (int i = 0; i < p->getNumPrograms(); ++i)
        if (p->getProgramName(i) == "Glitch Chop")
            glitch = i;
    ASSERT_GE(glitch, 0);
    p->setCurrentProgram(glitch);
    juce::AudioBuffer<float> b(2, 512);
    juce::MidiBuffer m;
    int64_t t = 0;
    double unterschied = 0;
    auto block = [&] {
        for (int i = 0; i < 512; ++i)
            b.setSample(0, i, trommel(t + i)), b.setSample(1, i, trommel(t + i));
        p->processBlock(b, m);
        for (int i = 0; i < 512; ++i) {
            ASSERT_TRUE(std::isfinite(b.getSample(0, i)));
            // processBlock works in place, so the dry value is computed again for the comparison.
            unterschied += std::fabs(b.getSample(0, i) - trommel(t + i));
        }
        t += 512;
        // The test must move the transport itself: 512 samples at 48 kHz and 120 BPM are about
        // 0.0213 beats.
        kopf.ppq += 512 / 48000.0 * kopf.bpm / 60.0;
    };
    for (int i = 0; i < 40; ++i)
        block();
    EXPECT_GT(unterschied, 10.0);   // stutters and pitch shift change the loop
    if (!qiv::allokzaehler::wirkt())
        GTEST_SKIP() << "allocation counting not available in this build";
    // Counted after 40 blocks, so the first blocks after the preset change are left out. Together
    // with the 200 that follow, the run covers 122880 samples or 5.12 beats, and so crosses a bar
    // line.
    qiv::allokzaehler::Zaehlung z;
    for (int i = 0; i < 200; ++i)
        block();
    EXPECT_EQ(z.anzahl(), 0u) << z.bericht();
    // The play head was declared after the processor and is destroyed before it, so the processor
    // must let go of it first.
    p->setPlayHead(nullptr);
}

// At 120 BPM a single click comes back every pass of the stutter: an eighth
// note (12000 engine samples) from a drawn Repeat lane of 0.3, a quarter note
// from the "Frozen Bar" preset, at the host's 44.1 kHz.
TEST(CaromelGeraet, RepeatsTurnAClickIntoTheirPassLengthsAtTheHostRate)
{
    struct Fall { const char* name; int pass; };
    // Pass lengths in host samples: 12000 engine samples * 44100 / 48000 = 11025 for the eighth,
    // and twice that for the quarter.
    for (const Fall& f : { Fall{"lane", 11025}, Fall{"Frozen Bar", 22050} }) {
        auto p = kpruef::neuesGeraet("caromel");
        ASSERT_NE(p, nullptr);
        Kopf kopf;
        p->setPlayHead(&kopf);
        p->prepareToPlay(44100.0, 441);
        if (std::string(f.name) == "lane") {
            p->setzeRohWert(2, 0.0f, false);   // Output 0 dB
            std::string w = "0:";
            for (int i = 0; i < 64; ++i)
                w += (i ? "," : "") + std::string("0.3");
            p->holeKern()->extra("kurve", w);
        } else {
            for (int i = 0; i < p->getNumPrograms(); ++i)
                if (p->getProgramName(i) == f.name)
                    p->setCurrentProgram(i);
        }
        juce::AudioBuffer<float> b(2, 441);
        juce::MidiBuffer m;
        std::vector<float> aus;
        // 180 blocks are 79380 samples. The last window searched ends below 68000 even for the
        // quarter-note passes, so the peak search stays inside the vector.
        for (int k = 0; k < 180; ++k) {
            b.clear();
            if (k == 2)
                b.setSample(0, 100, 0.9f), b.setSample(1, 100, 0.9f);   // host sample 982
            p->processBlock(b, m);
            aus.insert(aus.end(), b.getReadPointer(0), b.getReadPointer(0) + 441);
            kopf.ppq += 441 / 44100.0 * 2.0;
        }
        // Returns the index of the largest magnitude within weite samples on either side of mitte.
        // In pure silence it returns mitte itself, which is why the level is checked separately
        // after the position below.
        auto spitzeBei = [&](int mitte, int weite = 40) {
            int beste = mitte;
            for (int i = mitte - weite; i <= mitte + weite; ++i)
                if (std::fabs(aus[size_t(i)]) > std::fabs(aus[size_t(beste)]))
                    beste = i;
            return beste;
        };
        const int erst = spitzeBei(982 + 400, 400);   // the live pass, after the rate conversion
        EXPECT_GT(std::fabs(aus[size_t(erst)]), 0.3f) << f.name;
        for (int k = 1; k <= 3; ++k) {
            const int bei = spitzeBei(erst + f.pass * k);
            // Measured from the first peak and not from the click, so the delay of the rate
            // conversion cancels out.
            EXPECT_NEAR(bei - erst, f.pass * k, 2) << f.name << " " << k;
            EXPECT_GT(std::fabs(aus[size_t(bei)]), 0.3f) << f.name << " " << k;
        }
        // Between the repeats nothing sounds (no echo is drawn in).
        if (std::string(f.name) == "lane") {
            // 5000 samples after the click lies well before the first repeat at 11025.
            EXPECT_LT(std::fabs(aus[size_t(erst + 5000)]), 1e-3f);
        }
        p->setPlayHead(nullptr);
    }
}

TEST(CaromelGeraet, EveryPresetPlaysADrumLoopToFiniteOutput)
{
    auto p = kpruef::neuesGeraet("caromel");
    ASSERT_NE(p, nullptr);
    Kopf kopf;
    p->setPlayHead(&kopf);
    p->prepareToPlay(44100.0, 512);
    juce::AudioBuffer<float> b(2, 512);
    juce::MidiBuffer m;
    for (int pr = 0; pr < p->getNumPrograms(); ++pr) {
        p->setCurrentProgram(pr);
        // The transport and the loop go back to the start together, so the drums stay on the beat
        // for each preset. The processor itself is not prepared again.
        kopf.ppq = 0;
        int64_t t = 0;
        float spitze = 0;
        for (int k = 0; k < 180; ++k) {   // about 2 s
            for (int i = 0; i < 512; ++i) {
                // trommel counts samples at 48 kHz, the host runs at 44.1 kHz. Multiplying before
                // dividing keeps the whole-number result exact to the sample.
                const float v = trommel(int64_t((t + i) * 48000 / 44100));
                b.setSample(0, i, v);
                b.setSample(1, i, v);
            }
            p->processBlock(b, m);
            for (int i = 0; i < 512; ++i) {
                ASSERT_TRUE(std::isfinite(b.getSample(0, i)) && std::isfinite(b.getSample(1, i)))
                    << p->getProgramName(pr);
                spitze = std::max(spitze, std::fabs(b.getSample(0, i)));
            }
            t += 512;
            kopf.ppq += 512 / 44100.0 * 2.0;
        }
        EXPECT_GT(spitze, 1e-3f) << p->getProgramName(pr);
        EXPECT_LT(spitze, 1.0f) << p->getProgramName(pr);
    }
    p->setPlayHead(nullptr);
}

// The two bouncing presets on a drum loop with the transport playing: finite,
// below full scale, and still sounding (echoes) after the loop stops. On a
// single click "Falling Ball" drops the ball on beat 3: at 120 BPM the hits
// after the bounce starts lie at 9453, 15314, 18947, 21200, 22597 and 23463
// engine samples (a beat's worth of shrinking gaps), each replay weaker.
TEST(CaromelGeraet, BouncingPresetsEchoAndDropTheirHitsAtTheHostRate)
{
    for (const char* name : {"Falling Ball", "Ball Chord Mix"}) {
        auto p = kpruef::neuesGeraet("caromel");
        ASSERT_NE(p, nullptr);
        Kopf kopf;
        p->setPlayHead(&kopf);
        p->prepareToPlay(44100.0, 441);
        for (int i = 0; i < p->getNumPrograms(); ++i)
            if (p->getProgramName(i) == name)
                p->setCurrentProgram(i);
        juce::AudioBuffer<float> b(2, 441);
        juce::MidiBuffer m;
        float spitze = 0;
        double nachher = 0;
        for (int k = 0; k < 400; ++k) {   // 2 s of drums, 2 s of silence
            for (int i = 0; i < 441; ++i) {
                const float v = k < 200 ? trommel(int64_t((k * 441 + i) * 48000 / 44100)) : 0.0f;
                b.setSample(0, i, v);
                b.setSample(1, i, v);
            }
            p->processBlock(b, m);
            for (int i = 0; i < 441; ++i) {
                ASSERT_TRUE(std::isfinite(b.getSample(0, i)) && std::isfinite(b.getSample(1, i))) << name;
                spitze = std::max(spitze, std::fabs(b.getSample(0, i)));
                // Starts five blocks, 50 ms, after the drums stop, so that their own tail is over
                // and what remains comes from the effect.
                if (k >= 205 && k < 240)
                    nachher += double(b.getSample(0, i)) * b.getSample(0, i);
            }
            kopf.ppq += 441 / 44100.0 * 2.0;
        }
        EXPECT_LT(spitze, 1.0f) << name;
        EXPECT_GT(nachher, 1e-2) << name;
        p->setPlayHead(nullptr);
    }
    // One click shortly after beat 3 of "Falling Ball".
    auto p = kpruef::neuesGeraet("caromel");
    ASSERT_NE(p, nullptr);
    Kopf kopf;
    p->setPlayHead(&kopf);
    p->prepareToPlay(44100.0, 441);
    for (int i = 0; i < p->getNumPrograms(); ++i)
        if (p->getProgramName(i) == "Falling Ball")
            p->setCurrentProgram(i);
    p->setzeRohWert(19, 0.0f, false);   // Echo Mix 0: the hits alone
    // Turns engine samples at 48 kHz into host samples: 24000 become 22050.
    const double s = 44100.0 / 48000.0;
    // 400 engine samples after beat 3, which lies at 3 * 24000 = 72000; in host samples this is
    // 66517.
    const int klick = int(72400 * s);
    juce::AudioBuffer<float> b(2, 441);
    juce::MidiBuffer m;
    std::vector<float> aus;
    for (int k = 0; k < 240; ++k) {
        b.clear();
        for (int i = 0; i < 441; ++i)
            if (k * 441 + i == klick)
                b.setSample(0, i, 0.8f), b.setSample(1, i, 0.8f);
        p->processBlock(b, m);
        aus.insert(aus.end(), b.getReadPointer(0), b.getReadPointer(0) + 441);
        kopf.ppq += 441 / 44100.0 * 2.0;
    }
    // The click is first heard directly. The largest sample within 600 after it gives the delay
    // that every later position is shifted by.
    int live = klick;
    for (int i = klick; i < klick + 600; ++i)
        if (std::fabs(aus[size_t(i)]) > std::fabs(aus[size_t(live)]))
            live = i;
    const int versatz = live - klick;   // the rate conversion's delay
    const int treffer[6] = {9453, 15314, 18947, 21200, 22597, 23463};
    float vorher = 0;
    int spaeter = 0;
    // Six hit times enclose five windows, each running from one hit to the next.
    for (int k = 0; k < 5; ++k) {
        // For k = 0 the window runs from (72000 + 9453) * 0.91875 = 74834 to 80219, plus the
        // measured delay.
        const int a = int((72000 + treffer[k]) * s) + versatz, e = int((72000 + treffer[k + 1]) * s) + versatz;
        int wo = a;
        for (int i = a; i < e; ++i)
            if (std::fabs(aus[size_t(i)]) > std::fabs(aus[size_t(wo)]))
                wo = i;
        EXPECT_GT(std::fabs(aus[size_t(wo)]), 0.05f) << k;
        // The click sits a little way into each replay, further as the
        // replays slow down by Fall (2 semitones); each is Decay (28 %) weaker.
        // Measured by the click's energy around its peak (a single sample's peak
        // depends on where between samples the replay puts it): a replay 2
        // semitones slower spreads it over 2^(2/12) as many samples.
        EXPECT_LT(wo - a, int(600 * s)) << k;
        double energie = 0;
        for (int i = wo - 30; i <= wo + 30; ++i)
            energie += double(aus[size_t(i)]) * aus[size_t(i)];
        const float pegel = float(std::sqrt(energie));
        if (k > 0) {
            EXPECT_GT(wo - a, spaeter) << k;
            // Decay leaves 0.72 of the level. Spreading over 2^(2/12) as many samples raises the
            // energy by that factor and its root by 1.059, so the expected ratio is about 0.763.
            EXPECT_NEAR(pegel / vorher, 0.72f * std::sqrt(std::exp2(2.0f / 12.0f)), 0.03f) << k;
        }
        // Kept for the next round; the first replay has nothing to be compared with, so the
        // comparisons start at k = 1.
        spaeter = wo - a;
        vorher = pegel;
    }
    p->setPlayHead(nullptr);
}

} // namespace
