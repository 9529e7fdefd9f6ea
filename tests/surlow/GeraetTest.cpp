// The device the table's Surlow row builds: a new processor, programs,
// parameters, tail, preparation, the block hand-over, bypass and the chain's
// view of it (macro slots, MPE flag, modulation description).
#include "Geraete.h"
#include "PanthalProcessor.h"
#include "Allokzaehler.h"
#include "PrivaterBus.h"
#include "Processor.h"
#include "Programme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

namespace {

// Builds the processor from the module table's "surlow" row and drives it as a host would, first
// alone and later inside a PanthalProcessor chain. neues() creates and prepares it, zeile() and
// wert() reach parameters by id, and bloecke() renders blocks of 512 whose peak spitze() measures.
// Many tests also read or set the engine's fields between blocks, to see effects that the sound
// alone would not show. The last test counts allocations during processBlock only. GoogleTest owns
// the environment registered here and sets it up before the first test.
const auto* const kUmgebung = ::testing::AddGlobalTestEnvironment(new geraettest::JuceUmgebung);

// Returns null if the row is missing or builds another type. A rate of 0 leaves the processor
// unprepared, for tests of its state after construction.
std::unique_ptr<murv::Processor> neues(double rate = 48000.0)
{
    const qivvst::ModulDef* d = qivvst::modulDef("surlow");
    if (d == nullptr) return nullptr;
    auto p = d->fabrik();
    auto* q = dynamic_cast<murv::Processor*>(p.get());
    if (q == nullptr) return nullptr;
    // Ownership is given up only after the cast has succeeded; on the early return above, p still
    // deletes the object.
    p.release();
    std::unique_ptr<murv::Processor> g(q);
    if (rate > 0.0) {
        g->setPlayConfigDetails(0, 2, rate, 512);
        g->prepareToPlay(rate, 512);
    }
    return g;
}

// Returns −1 for an id that is not in the table.
int zeile(const char* id)
{
    const auto& s = murv::specs();
    for (int i = 0; i < murv::kParamAnzahl; ++i)
        if (s[(size_t)i].id == id) return i;
    return -1;
}

// The id must exist, since the row found is used as an index unchecked.
float wert(const murv::Processor& p, const char* id) { return p.current()[(size_t)zeile(id)]; }

// Renders n blocks in a row and returns them joined. The MIDI in erster goes into the first block
// only, and after each block the buffer must be empty, as the processor takes in its MIDI and puts
// out none.
juce::AudioBuffer<float> bloecke(murv::Processor& p, int n, juce::MidiBuffer erster = {}, bool umgangen = false)
{
    juce::AudioBuffer<float> alles(2, 512 * n), b(2, 512);
    for (int i = 0; i < n; ++i) {
        b.clear();
        juce::MidiBuffer m;
        if (i == 0) m = erster;
        if (umgangen) p.processBlockBypassed(b, m);
        else p.processBlock(b, m);
        EXPECT_TRUE(m.isEmpty());
        for (int c = 0; c < 2; ++c) alles.copyFrom(c, 512 * i, b, c, 0, 512);
    }
    return alles;
}

juce::MidiBuffer note(int n, int stelle = 0)
{
    juce::MidiBuffer m;
    m.addEvent(juce::MidiMessage::noteOn(1, n, juce::uint8(110)), stelle);
    return m;
}

// Peak over both channels from sample von to the end.
float spitze(const juce::AudioBuffer<float>& a, int von = 0)
{
    return a.getMagnitude(von, a.getNumSamples() - von);
}

TEST(SurlowGeraet, RowBuildsANewProcessor)
{
    const qivvst::ModulDef* d = qivvst::modulDef("surlow");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->name, "Surlow");
    EXPECT_EQ(d->art, qivvst::ModulArt::instrument);
    const auto& tafel = qivvst::modulListe();
    ASSERT_GT(tafel.size(), 36u);
    EXPECT_EQ(tafel[35].id, "vrell");
    EXPECT_EQ(tafel[36].id, "surlow");

    auto p = neues(0.0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getName(), "Qiv Surlow");
    // Fewer than the table has rows, because rows with an empty id register no parameter.
    EXPECT_EQ(p->getParameters().size(), 858);
    EXPECT_EQ(p->getTotalNumInputChannels(), 0);
    EXPECT_EQ(p->getTotalNumOutputChannels(), 2);
    EXPECT_EQ(p->getLatencySamples(), 0);
    EXPECT_TRUE(p->acceptsMidi());
    EXPECT_FALSE(p->producesMidi());
    EXPECT_TRUE(p->supportsMPE());
    EXPECT_EQ(p->getNumPrograms(), 106);
    EXPECT_EQ(p->getCurrentProgram(), 0);
    for (int s = 0; s < 4; ++s) EXPECT_TRUE(p->media().status(s).startsWith("Empty")) << s;
    EXPECT_NEAR(wert(*p, "a.mix.delay"), -26.0f, 1e-4f);
    EXPECT_NEAR(wert(*p, "a.mix.reverb"), -22.0f, 1e-4f);
    EXPECT_NEAR(wert(*p, "b.mix.delay"), -26.0f, 1e-4f);
    EXPECT_NEAR(wert(*p, "b.mix.reverb"), -18.0f, 1e-4f);
    EXPECT_EQ(p->getParameters()[0]->getName(100), "Keyboard Mode");
    EXPECT_EQ(p->modModell(7), "{\"uid\":7,\"name\":\"Surlow\",\"inst\":0,\"p\":[]}");

    // Only a stereo output without inputs is accepted. The input bus is removed again before the
    // mono case, so that mono alone is the reason for the refusal.
    juce::AudioProcessor::BusesLayout l;
    l.outputBuses.add(juce::AudioChannelSet::stereo());
    EXPECT_TRUE(p->isBusesLayoutSupported(l));
    l.inputBuses.add(juce::AudioChannelSet::stereo());
    EXPECT_FALSE(p->isBusesLayoutSupported(l));
    l.inputBuses.clear();
    l.outputBuses.getReference(0) = juce::AudioChannelSet::mono();
    EXPECT_FALSE(p->isBusesLayoutSupported(l));
}

// The notes a system's world played over a few seconds of blocks.
int weltNoten(murv::Processor& p, int system, int bloeckeZahl)
{
    // Counts by serial number. The log is a ring that new notes overwrite, so it is read after
    // each block, and notes from before the call do not count.
    int n = 0;
    int64_t gesehen = p.engine().runtime.logSerial;
    juce::AudioBuffer<float> b(2, 512);
    for (int i = 0; i < bloeckeZahl; ++i) {
        juce::MidiBuffer m;
        b.clear();
        p.processBlock(b, m);
        const murv::Runtime& r = p.engine().runtime;
        for (const auto& e : r.noteLog)
            if (e.serial > gesehen && e.system == system) ++n;
        gesehen = r.logSerial;
    }
    return n;
}

// A program's film arrives a block after the program: it must leave alone
// the worlds it does not feed, here Erosion's terrain and the Cellular
// Automaton's seed row, whose programs play from the start.
TEST(SurlowGeraet, TheProgramsFilmLeavesOtherWorldsPlaying)
{
    // art is the kind of world the program must have loaded in that system; checking it keeps a
    // case from passing on some other world's notes.
    const struct {
        int programm, system, art;
    } faelle[] = {{1, 1, 21}, {79, 0, 21}, {79, 1, 6}};
    for (const auto& f : faelle) {
        auto p = neues();
        ASSERT_NE(p, nullptr);
        p->setCurrentProgram(f.programm);
        // A reference, so the kind checked below is that after the ten seconds.
        const murv::Runtime& r = p->engine().runtime;
        const int noten = weltNoten(*p, f.system, 940); // 10 s
        ASSERT_EQ((f.system == 0 ? r.worldA : r.worldB).kind, f.art) << f.programm;
        EXPECT_GT(noten, 0) << "program " << f.programm << " system " << f.system;
    }
}

TEST(SurlowGeraet, ParameterNamesRangesAndRepeatText)
{
    auto p = neues(0.0);
    ASSERT_NE(p, nullptr);
    const auto& s = murv::specs();
    std::set<juce::String> ids;
    for (int i = 0; i < murv::kParamAnzahl; ++i) {
        const auto& r = s[(size_t)i];
        auto* par = p->parameter(i);
        // A parameter is missing exactly where the row's id is empty.
        ASSERT_EQ(par == nullptr, r.id.empty()) << i;
        if (par == nullptr) continue;
        EXPECT_TRUE(ids.insert(par->paramID).second);
        const char* vorsatz = i >= murv::kSystemA && i < murv::kSystemB ? "A " : (i >= murv::kSystemB && i < murv::kMakros ? "B " : "");
        EXPECT_EQ(par->getName(200), juce::String(vorsatz) + r.group + " " + r.name) << r.id;
        EXPECT_NEAR(par->convertFrom0to1(0.0f), r.min, 1e-4f) << r.id;
        EXPECT_NEAR(par->convertFrom0to1(1.0f), r.max, 1e-3f * std::max(1.0f, std::fabs(r.max))) << r.id;
        // On a logarithmic range the middle of the control is the geometric mean: 20 to 20000
        // would give about 632, not 10010. Rows with choices or whole steps are left out because
        // their values snap.
        if (r.log && r.min > 0.0f && r.choices.empty() && r.step != 1.0f) {
            EXPECT_NEAR(par->convertFrom0to1(0.5f), std::sqrt(r.min * r.max), 1e-3f * std::sqrt(r.min * r.max)) << r.id;
        }
    }
    for (const char* id : {"a.env1.repeat", "b.env2.repeat"}) {
        auto* par = p->parameter(zeile(id));
        ASSERT_NE(par, nullptr);
        // The row has one step beyond the 16 repeats, and that step is shown as a word.
        EXPECT_EQ(par->getText(par->convertTo0to1(16.0f), 20), "16");
        EXPECT_EQ(par->getText(par->convertTo0to1(17.0f), 20), "Hold");
    }
    // Values out of range are clamped, values that are no numbers ignored.
    const int split = zeile("keyboard.split");
    p->set(split, 500.0f);
    EXPECT_EQ(p->current()[(size_t)split], 127.0f);
    p->set(split, std::nanf(""));
    EXPECT_EQ(p->current()[(size_t)split], 127.0f);
}

TEST(SurlowGeraet, ProgramsClampKeepTheBusChannelAndChooseTools)
{
    auto p = neues(0.0);
    ASSERT_NE(p, nullptr);
    // Row 14 is the bus channel. Set before the programs change, it must outlast each of them, so
    // the expected values below carry it too.
    p->set(14, 2.0f);
    // Calls and the program expected: −3 is raised to 0 and 500 lowered to 105, the last of 106.
    for (auto [ruf, erwartet] : {std::pair{-3, 0}, {500, 105}, {3, 3}, {17, 17}}) {
        p->setCurrentProgram(ruf);
        EXPECT_EQ(p->getCurrentProgram(), erwartet);
        EXPECT_EQ(p->current()[14], 2.0f) << ruf;
        auto f = murv::factory(erwartet);
        f[14] = 2.0f;
        const auto c = p->current();
        for (int i = 0; i < murv::kParamAnzahl; ++i)
            if (p->parameter(i) != nullptr) {
                // The tolerance grows with the value, as parameters make the round trip through 0
                // to 1.
                EXPECT_NEAR(c[(size_t)i], f[(size_t)i], 1e-3f * (1.0f + std::fabs(f[(size_t)i]))) << erwartet << " " << i;
            }
    }
    p->setCurrentProgram(3);
    EXPECT_EQ(p->settings().tool[0], 7);
    EXPECT_EQ(p->settings().tool[1], 11);
    // From program 6 on, the tool chosen is the first one of the world's kind, read from the first
    // row of each system.
    for (int prog = 6; prog < 106; ++prog) {
        p->setCurrentProgram(prog);
        const auto c = p->current();
        for (int s = 0; s < 2; ++s) {
            const int art = std::clamp((int)c[(size_t)(s == 0 ? murv::kSystemA : murv::kSystemB)], 0, 21);
            EXPECT_EQ(p->settings().tool[s], murv::fieldTools[art][0]) << prog << " " << s;
        }
    }
    EXPECT_GT(p->requestRevision(), 100);
}

TEST(SurlowGeraet, TailFollowsTheDelayAndTheRoutes)
{
    auto p = neues(0.0);
    ASSERT_NE(p, nullptr);
    p->set(zeile("fx.delay.sync"), 2.0f);
    p->set(zeile("fx.delay.feedback"), 0.5f);
    // Clears all 16 routes of both systems, since a single one aimed at the feedback would
    // lengthen the tail.
    for (int s = 0; s < 2; ++s)
        for (int k = 1; k <= 16; ++k)
            p->set(zeile(((s == 0 ? "a.route." : "b.route.") + std::to_string(k) + ".to").c_str()), 0.0f);
    // The part the delay does not touch: pre-delay, reverb decay and the longer of the two
    // releases.
    const double rest = wert(*p, "fx.reverb.predelay") + wert(*p, "fx.reverb.decay")
        + std::max(wert(*p, "a.amp.release"), wert(*p, "b.amp.release"));
    // At feedback 0.5 the repeats fall below a thousandth after ceil(ln 0.001 / ln 0.5) = 10
    // turns, and at 3 s a turn that makes 30 s.
    EXPECT_NEAR(p->getTailLengthSeconds(), 30.0 + rest, 1e-4);
    // A route to the delay feedback counts as feedback near 1.
    p->set(zeile("b.route.16.to"), 22.0f);
    // Here feedback counts as 0.96: ceil(169.2) = 170 turns of 3 s, or 510 s.
    EXPECT_NEAR(p->getTailLengthSeconds(), 3.0 * std::ceil(std::log(0.001) / std::log(0.96)) + rest, 1e-3);
    p->set(zeile("fx.delay.sync"), 0.0f);
    p->set(zeile("b.route.16.to"), 0.0f);
    p->set(zeile("fx.delay.feedback"), 0.0f);
    // Without feedback the delay sounds once, so one delay time remains.
    EXPECT_NEAR(p->getTailLengthSeconds(), wert(*p, "fx.delay.time") + rest, 1e-4);
}

TEST(SurlowGeraet, PreparingAgainKeepsTheEngineAnotherRateKeepsTheWorlds)
{
    auto p = neues();
    ASSERT_NE(p, nullptr);
    bloecke(*p, 40);
    const int64_t uhr = p->engine().runtime.clock;
    ASSERT_GT(uhr, 0);
    // The same rate and block size again must not reset the engine: its clock stays, and two
    // blocks later it is 1024 further.
    p->prepareToPlay(48000.0, 512);
    EXPECT_EQ(p->engine().runtime.clock, uhr);
    bloecke(*p, 2);
    EXPECT_EQ(p->engine().runtime.clock, uhr + 1024);

    // The bodies stay where they were; only times in samples follow the rate.
    auto welt = std::make_unique<murv::World>(p->engine().runtime.worldA);
    // Compares exactly, without tolerance: the bodies have to be carried over as they are, and a
    // world started anew or stepped on would differ.
    auto gleich = [&](const murv::World& w) {
        bool ja = w.kind == welt->kind && w.count == welt->count && w.clock == welt->clock;
        for (int i = 0; i < murv::Objects; ++i)
            ja = ja && w.bodies[i].pos.x == welt->bodies[i].pos.x && w.bodies[i].pos.y == welt->bodies[i].pos.y
                && w.bodies[i].vel.x == welt->bodies[i].vel.x;
        return ja;
    };
    p->prepareToPlay(44100.0, 512);
    EXPECT_EQ(p->engine().rate, 44100.0);
    EXPECT_TRUE(gleich(p->engine().runtime.worldA));
    // After releasing, the same rate prepares the engine again.
    p->releaseResources();
    p->prepareToPlay(44100.0, 512);
    EXPECT_TRUE(gleich(p->engine().runtime.worldA));
}

TEST(SurlowGeraet, AllNotesOffReachesTheEngineWithAFullQueue)
{
    auto p = neues();
    ASSERT_NE(p, nullptr);
    // With a release of 5 s the notes cannot fade by themselves in the blocks below, so silence
    // there comes from the all-notes-off.
    p->set(zeile("a.amp.release"), 5.0f);
    auto a = bloecke(*p, 20, note(69));
    ASSERT_GT(spitze(a, 512 * 15), 1e-3f);
    // hold serves as a marker: the all-notes-off clears it, which shows that the command arrived.
    p->engine().hold = true;
    murv::Command c;
    c.kind = murv::Engine::kTakte;
    c.value = 2;
    // No block runs meanwhile, so nothing empties the queue and ten commands more than it holds
    // are sent. The one sent next must get through all the same.
    for (int i = 0; i < murv::Processor::kBefehle + 10; ++i) p->enqueue(c);
    murv::Command panik;
    panik.kind = murv::Engine::kPanik;
    p->enqueue(panik);
    bloecke(*p, 1);
    EXPECT_FALSE(p->engine().hold);
    // The first block of the four is left out, so what still fades in it does not count.
    EXPECT_LT(spitze(bloecke(*p, 4), 512), 1e-4f);
}

TEST(SurlowGeraet, BypassSilencesOnceAndStaysSilent)
{
    auto p = neues();
    ASSERT_NE(p, nullptr);
    p->set(zeile("a.amp.release"), 5.0f);
    ASSERT_GT(spitze(bloecke(*p, 20, note(69)), 512 * 15), 1e-3f);
    const int64_t uhr = p->engine().runtime.clock;
    p->engine().hold = true;
    // The note in this block must not be heard either, and the change into bypass sends the
    // all-notes-off that clears hold.
    const auto still = bloecke(*p, 1, note(72), true);
    EXPECT_EQ(spitze(still), 0.0f);
    EXPECT_FALSE(p->engine().hold);
    // Staying bypassed sends no second all-notes-off; the worlds go on.
    p->engine().hold = true;
    EXPECT_EQ(spitze(bloecke(*p, 3, {}, true)), 0.0f);
    EXPECT_TRUE(p->engine().hold);
    // One block and then three ran bypassed, and the clock counted all four.
    EXPECT_EQ(p->engine().runtime.clock, uhr + 4 * 512);
    // Back from bypass, notes play again.
    p->engine().hold = false;
    EXPECT_GT(spitze(bloecke(*p, 20, note(69)), 512 * 15), 1e-3f);
}

TEST(SurlowGeraet, MidiBeyondTheBlockIsDropped)
{
    auto p = neues();
    ASSERT_NE(p, nullptr);
    // Only the keyboard plays.
    p->set(zeile("a.motion.input"), 0.0f);
    p->set(zeile("b.motion.input"), 0.0f);
    p->set(zeile("a.amp.release"), 5.0f);
    bloecke(*p, 4);
    // Sample 600 lies behind the 512 of the block. Had the note been moved to the block's end or
    // kept for the next, it would sound within these ten blocks. This run comes first, so no tail
    // of the valid note is in it.
    const auto hinter = bloecke(*p, 10, note(69, 600));
    const auto davor = bloecke(*p, 10, note(69, 500));
    EXPECT_LT(spitze(hinter), spitze(davor) * 0.01f);
    EXPECT_GT(spitze(davor), 1e-3f);
}

// A silent engine passes frames at rest instead of running each: the same
// bits out and the same state after, through notes mid-block, chords, tails
// dying away, the worlds' ticks and blocks of odd lengths.
TEST(SurlowGeraet, FramesAtRestGiveTheSameBitsAsTheFullRun)
{
    // A negative release keeps the default.
    struct Fall {
        const char* name;
        int block;
        float release; // a.amp.release
        bool welt;     // the worlds play notes too
    };
    const Fall faelle[] = {{"defaults, 512", 512, -1, true}, {"keyboard only, 100", 100, 0.2f, false},
                           {"keyboard only, 512", 512, 0.05f, false}};
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        auto mit = neues(), ohne = neues();
        ASSERT_NE(mit, nullptr);
        ASSERT_NE(ohne, nullptr);
        // The reference: this engine runs each frame in full.
        ohne->engine().ruheErlaubt = false;
        for (auto* p : {mit.get(), ohne.get()}) {
            if (!f.welt) {
                p->set(zeile("a.motion.input"), 0.0f);
                p->set(zeile("b.motion.input"), 0.0f);
            }
            if (f.release > 0) p->set(zeile("a.amp.release"), f.release);
        }
        const int bloeckeGesamt = 48000 * 40 / f.block;
        juce::AudioBuffer<float> a(2, f.block), b(2, f.block);
        // Start of the first block whose output differs, or −1; the loop stops there, as later
        // differences would only follow from it.
        int64_t abweichend = -1;
        for (int i = 0; i < bloeckeGesamt && abweichend < 0; ++i) {
            // A chord every ~13 s (held 1.5 s), one note mid-block between.
            juce::MidiBuffer m;
            // Times count from the start of the run and repeat every 13 s. The chord starts at 0.5
            // s and ends at 2 s; the single note comes at 11 s plus 77 samples, so a rest has to
            // end inside a block.
            const int64_t t0 = int64_t(i) * f.block, takt = 48000 * 13;
            for (int64_t t = t0; t < t0 + f.block; ++t) {
                const int stelle = int(t - t0);
                if (t % takt == 24000)
                    for (int n : {60, 64, 67, 71, 74}) m.addEvent(juce::MidiMessage::noteOn(1, n, juce::uint8(100)), stelle);
                if (t % takt == 24000 + 72000)
                    for (int n : {60, 64, 67, 71, 74}) m.addEvent(juce::MidiMessage::noteOff(1, n), stelle);
                if (t % takt == 48000 * 11 + 77) m.addEvent(juce::MidiMessage::noteOn(1, 81, juce::uint8(90)), stelle);
                if (t % takt == 48000 * 11 + 9000) m.addEvent(juce::MidiMessage::noteOff(1, 81), stelle);
            }
            // Copied before rendering, because processBlock empties its buffer.
            juce::MidiBuffer m2 = m;
            a.clear();
            b.clear();
            mit->processBlock(a, m);
            ohne->processBlock(b, m2);
            for (int c = 0; c < 2 && abweichend < 0; ++c)
                if (std::memcmp(a.getReadPointer(c), b.getReadPointer(c), sizeof(float) * size_t(f.block)) != 0)
                    abweichend = t0;
        }
        EXPECT_EQ(abweichend, -1) << "the outputs part in the block at " << abweichend;
        // At least 5 of the 40 s must have passed at rest, or equal output would prove nothing;
        // the reference below must show none.
        EXPECT_GT(mit->engine().framesAtRest, 48000 * 5) << "the silences never passed at rest";
        EXPECT_EQ(ohne->engine().framesAtRest, 0);
        const murv::Runtime& x = mit->engine().runtime;
        const murv::Runtime& y = ohne->engine().runtime;
        EXPECT_EQ(x.clock, y.clock);
        // Equal sound is not enough: clock, beat, scopes, world, fade and gains must also agree,
        // or the two would part later on.
        EXPECT_EQ(std::memcmp(&x.beat, &y.beat, sizeof x.beat), 0);
        EXPECT_EQ(std::memcmp(x.scopeA, y.scopeA, sizeof x.scopeA), 0);
        EXPECT_EQ(std::memcmp(x.scopeB, y.scopeB, sizeof x.scopeB), 0);
        EXPECT_EQ(std::memcmp(&x.worldA, &y.worldA, sizeof x.worldA), 0);
        EXPECT_EQ(mit->engine().effects.fade(), ohne->engine().effects.fade());
        EXPECT_EQ(std::memcmp(mit->engine().smoothedGains, ohne->engine().smoothedGains, sizeof(float) * 4), 0);
    }
}

// ---- the chain's view ---------------------------------------------------------

TEST(SurlowGeraet, MacroTableNamesRegisteredParametersOnce)
{
    auto p = neues(0.0);
    ASSERT_NE(p, nullptr);
    std::set<std::string> gesehen;
    // An id listed twice would give two host slots to one parameter; an unknown one would leave a
    // slot without any.
    for (const auto& r : murv::kPanthalRegler) {
        EXPECT_TRUE(gesehen.insert(r.id).second) << r.id;
        EXPECT_GE(zeile(r.id), 0) << r.id;
        EXPECT_NE(p->parameter(zeile(r.id)), nullptr) << r.id;
    }
    EXPECT_STREQ(murv::kPanthalRegler[13].id, "master.gain");
    EXPECT_STREQ(murv::kPanthalRegler[13].label, "Master");
    EXPECT_STREQ(murv::kPanthalRegler[47].id, "b.mix.reverb");
    EXPECT_STREQ(murv::kPanthalRegler[47].label, "B Reverb Send");
}

// Records each change reported to the host. An empty list after a host's own change shows that
// nothing was echoed back.
struct Horcher : juce::AudioProcessorParameter::Listener {
    std::vector<std::pair<int, float>> werte;
    void parameterValueChanged(int i, float v) override { werte.push_back({i, v}); }
    void parameterGestureChanged(int, bool) override {}
};

// The module at this index must be a Surlow, as the cast is not checked.
murv::Processor& surlowIn(qivvst::PanthalProcessor& h, int index)
{
    return *dynamic_cast<murv::Processor*>(h.proc(index));
}

TEST(SurlowGeraet, HostSlotsFollowTheMacroTable)
{
    qivvst::PanthalProcessor h(true);
    ASSERT_TRUE(h.fuegeEin("surlow", -1));
    auto& g = surlowIn(h, 0);
    const int b = h.blockVon(0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(h.slotName(b, 13), "M" + juce::String(b + 1) + " Surlow Master");
    EXPECT_EQ(h.slotName(b, 47), "M" + juce::String(b + 1) + " Surlow B Reverb Send");
    EXPECT_EQ(h.slotName(b, 2), "M" + juce::String(b + 1) + " Surlow Keyboard Mode");

    // A host-set slot moves its parameter and sends nothing back.
    auto* master = h.slotParam(b * 32 + 13);
    auto* nachhall = h.slotParam(256 + b * 16 + 15);
    ASSERT_NE(master, nullptr);
    ASSERT_NE(nachhall, nullptr);
    Horcher horch;
    master->addListener(&horch);
    nachhall->addListener(&horch);
    master->setValue(0.25f);
    EXPECT_NEAR(g.parameter(zeile("master.gain"))->getValue(), 0.25f, 1e-6f);
    nachhall->setValue(0.75f);
    EXPECT_NEAR(g.parameter(zeile("b.mix.reverb"))->getValue(), 0.75f, 1e-6f);
    EXPECT_TRUE(horch.werte.empty());
    // An edit inside Surlow reaches its slot.
    g.parameter(zeile("b.mix.reverb"))->setValueNotifyingHost(0.5f);
    ASSERT_EQ(horch.werte.size(), 1u);
    EXPECT_EQ(horch.werte[0].second, 0.5f);
    // The listener is declared after the chain and so is destroyed before it; it has to be taken
    // off first.
    master->removeListener(&horch);
    nachhall->removeListener(&horch);
}

TEST(SurlowGeraet, MpeFlagFollowsTheChain)
{
    struct Fall {
        std::vector<std::string> kette;
        bool mpe;
    };
    // Of these chains only the one where "qiv" stands first and directly before Surlow sets the
    // flag; with another module in front of "qiv" it stays off.
    for (const Fall& f : {Fall{{"surlow"}, false}, Fall{{"qiv", "surlow"}, true}, Fall{{"gradel", "surlow"}, false},
                          Fall{{"amblet", "qiv", "surlow"}, false}}) {
        qivvst::PanthalProcessor h(true);
        for (const auto& id : f.kette) ASSERT_TRUE(h.fuegeEin(id, -1)) << id;
        h.setPlayConfigDetails(0, 2, 48000.0, 512);
        h.prepareToPlay(48000.0, 512);
        juce::AudioBuffer<float> b(2, 512);
        juce::MidiBuffer m;
        // The flag is read after a block has run through the chain.
        h.processBlock(b, m);
        const int i = (int)f.kette.size() - 1;
        EXPECT_EQ(surlowIn(h, i).mpeFlag(), f.mpe) << f.kette[0];
    }
}

} // namespace

// ---- the render path allocates nothing --------------------------------------

namespace az = qiv::allokzaehler;

// A transport running at 120 BPM in 4/4; the test moves ppq on itself between blocks.
struct Spielkopf final : juce::AudioPlayHead {
    double ppq = 0.0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo i;
        i.setIsPlaying(true);
        i.setBpm(120.0);
        i.setPpqPosition(ppq);
        i.setTimeSignature(TimeSignature{4, 4});
        return i;
    }
};

// Channel A of the process's bus: a section every beat, in new keys.
void abschnitteSchreiben(qivvst::BusRaum* bus, double ab)
{
    auto k = std::make_unique<qivvst::BusKanal>();
    // Zeroing the whole structure first gives defined values to the fields and sections not set
    // below.
    std::memset(static_cast<void*>(k.get()), 0, sizeof *k);
    k->herzschlag = qivvst::busJetztMs();
    k->a4 = 440.0f;
    k->abschnittAnzahl = 64;
    for (int i = 0; i < 64; ++i) {
        auto& a = k->abschnitte[i];
        a.start = ab + i;
        // Roots run from 1 to 11 and are never 0, so a tuning root other than 0 later tells that a
        // section from the bus has reached the engine.
        a.grundton = 1 + i % 11;
        a.stufen = 7;
        a.periode = 1200.0f;
        const float dur[7] = {0, 200, 400, 500, 700, 900, 1100};
        std::copy(dur, dur + 7, a.cents);
    }
    qivvst::busSchreiben(bus->kanal[0], *k);
}

TEST(SurlowGeraet, RenderPathInTheChainAllocatesNothing)
{
    // If the counter did not work, the zero expected at the end would prove nothing.
    ASSERT_TRUE(az::wirkt());
    qivvst::BusRaum* bus = qivvst::busOeffnen();
    ASSERT_NE(bus, nullptr);
    qivvst::PanthalProcessor h(true);
    ASSERT_TRUE(h.fuegeEin("surlow", -1));
    auto& g = surlowIn(h, 0);
    Spielkopf kopf;
    h.setPlayHead(&kopf);
    h.setPlayConfigDetails(0, 2, 48000.0, 512);
    h.prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> a(2, 512);
    juce::MidiBuffer m;
    size_t anzahl = 0, erste = 0;
    float spitze = 0.0f;
    int wechsel = 0;
    for (int k = 0; k < 240; ++k) {
        // Off the rendering thread, between blocks: the editor's side.
        if (k % 16 == 3) abschnitteSchreiben(bus, kopf.ppq + 0.1);
        if (k % 20 == 7) {
            murv::Command c;
            // Takes turns: blocks 7, 47, 87 send a step, blocks 27, 67, 107 an all-notes-off.
            c.kind = k % 40 == 7 ? murv::Engine::kSchritt : murv::Engine::kPanik;
            g.enqueue(c);
        }
        if (k == 60 || k == 150) g.setCurrentProgram(k == 60 ? 2 : 0);
        if (k == 100) g.media().set(0, "factory:wood", {}, {});
        if (k == 110) g.media().set(2, "factory:water", {}, {});
        m.clear();
        if (k % 6 == 0) m.addEvent(juce::MidiMessage::noteOn(1, 48 + k % 24, (juce::uint8)100), 37);
        // Four blocks after its start, k − 4 gives the same note number again, so each note is let
        // go.
        if (k % 6 == 4) m.addEvent(juce::MidiMessage::noteOff(1, 48 + (k - 4) % 24, (juce::uint8)0), 300);
        a.clear();
        {
            // Counts only while it exists, so what the program change, the media and the bus
            // writes above allocate is not included.
            az::Zaehlung z;
            h.processBlock(a, m);
            // The first 20 blocks are played but not counted.
            if (k >= 20) {
                if (z.anzahl() > 0 && erste == 0) erste = z.ersteGroesse();
                anzahl += z.anzahl();
            }
        }
        // At 120 BPM and 48 kHz a beat is 24000 samples, so a block moves on by about 0.021 beats.
        kopf.ppq += 512.0 / 24000.0;
        const float v = a.getMagnitude(0, 512);
        spitze = std::max(spitze, v);
        wechsel += g.engine().tuning.root != 0 ? 1 : 0;
    }
    // Sound, a changed root and a loaded sample show that the paths in question really ran while
    // allocations were counted.
    EXPECT_GT(spitze, 1e-3f);
    EXPECT_GT(wechsel, 0);
    EXPECT_TRUE(g.media().path(0).startsWith("factory:"));
    EXPECT_EQ(anzahl, 0u) << "first allocation " << erste << " bytes";
    // kopf is destroyed before the chain, so the chain must let go of the pointer first.
    h.setPlayHead(nullptr);
}
