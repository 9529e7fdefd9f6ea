// The engine's per-sample path: tick timing, due events, the limiter, a
// numerical fault, the monitor setting, the mixer filter and the picture
// cadence, through prepare, setConfig, midi, schedule, frame and blockEnd;
// and runs of frames against frame by frame.
#include "EnginePruefung.h"
#include "Programme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using surlowtest::Lauf;

// Drives the engine through the Lauf helper and checks it by reading its own state: clock, next
// tick, pending events, note log, voices and levels. Settings go into w or through sys() and are
// then handed over with anwenden() or setConfig(); notes go in through an() and aus(), and
// frames() moves the clock on. Pictures come out at blockEnd(), so tests of them end each block
// with it. Where two ways of rendering are compared, two engines get identical input from one
// fixed number sequence and their output is compared bit by bit.
TEST(SurlowEngine, RowsMatchTheParameterTable)
{
    using namespace murv::erow;
    // With system set, row is an offset into a system's section and is looked up once for A and
    // once for B; otherwise it is an index into the whole table.
    struct Zeile {
        int row;
        bool system;
        const char* id;
    };
    const Zeile zeilen[] = {
        {kKeyboardMode, false, "keyboard.mode"}, {kKeyboardFocus, false, "keyboard.focus"},
        {kKeyboardSplit, false, "keyboard.split"}, {kCrossingLink, false, "crossing.link"},
        {kCrossingX1, false, "crossing.x1"}, {kCrossingGrid, false, "crossing.grid"},
        {kMacroPull, false, "macro.pull"}, {kMacroBloom, false, "macro.bloom"},
        {kClockMode, false, "clock.mode"}, {kCrossingMonitor, false, "crossing.monitor"},
        {kMacroEnergy, false, "macro.energy"}, {kMacroBright, false, "macro.bright"},
        {kMacroSpace, false, "macro.space"}, {kMacroShape, false, "macro.shape"},
        {kMotionMode, true, "motion.mode"}, {kSourceType, true, "source.type"},
        {kMotionInput, true, "motion.input"}, {kMotionReceive, true, "motion.receive"},
        {kMotionSend, true, "motion.send"}, {kMotionFreeze, true, "motion.freeze"},
        {kMotionRate, true, "motion.rate"}, {kMotionForce, true, "motion.force"},
        {kMotionDamping, true, "motion.damping"}, {kMotionDetail, true, "motion.detail"},
        {kMotionListeners, true, "motion.listeners"}, {kTuneRegister, true, "tune.register"},
        {kTuneOctaves, true, "tune.octaves"}, {kTuneMono, true, "tune.mono"}, {kTuneBend, true, "tune.bend"},
        {kEmitGate, true, "emit.gate"}, {kEmitLimit, true, "emit.limit"}, {kAmpAttack, true, "amp.attack"},
        {kAmpDecay, true, "amp.decay"}, {kAmpRelease, true, "amp.release"}, {kVoiceCutoff, true, "voice.cutoff"},
        {kModelAlgorithm, true, "source.model.algorithm"}, {kSampleMode, true, "source.sample.mode"},
        {kMixFilter, true, "mix.filter"}, {kMixCutoff, true, "mix.cutoff"}, {kMixResonance, true, "mix.resonance"},
        {kMixGain, true, "mix.gain"}, {kMixPan, true, "mix.pan"}, {kMixDelay, true, "mix.delay"},
        {kMixReverb, true, "mix.reverb"}, {kMixMute, true, "mix.mute"}, {kMixSolo, true, "mix.solo"},
        {kRouteCollector, true, "route.1.collector"}, {kVelocityDepth, true, "emit.velocityDepth"},
    };
    const auto& t = murv::specs();
    // kMixPan, for example, is looked up at kSystemA + kMixPan as "a.mix.pan" and at kSystemB +
    // kMixPan as "b.mix.pan". A row inserted in the table without moving its constants shows up
    // here as a wrong id.
    for (const Zeile& z : zeilen) {
        if (z.system) {
            EXPECT_EQ(t[size_t(murv::kSystemA + z.row)].id, std::string("a.") + z.id);
            EXPECT_EQ(t[size_t(murv::kSystemB + z.row)].id, std::string("b.") + z.id);
        } else {
            EXPECT_EQ(t[size_t(z.row)].id, z.id);
        }
    }
}

// At 120 ticks a second a tick lasts 48000 / 120 = 400 samples, or 800 at 96 kHz. At 44.1 kHz it
// is 367.5, so the lengths must take turns between 367 and 368.
TEST(SurlowEngine, TicksFallOnTheirSamples)
{
    struct Fall {
        double rate;
        int kurz, lang; // tick lengths seen
    };
    for (const Fall f : {Fall{48000.0, 400, 400}, Fall{44100.0, 367, 368}, Fall{96000.0, 800, 800}}) {
        SCOPED_TRACE(f.rate);
        Lauf l(f.rate);
        std::vector<int64_t> ticks;
        // No tick time is −1, so the first frame registers as a tick at sample 0.
        int64_t naechster = -1;
        // Runs one frame more than two seconds, so that the tick at sample 2 * rate is seen too:
        // 240 intervals and the first tick make 241.
        for (int i = 0; i <= int(f.rate) * 2; ++i) {
            // Read before the frame, because the tick runs inside it and the frame then moves the
            // clock on.
            const int64_t jetzt = l.e->runtime.clock;
            l.frames(1);
            if (l.e->runtime.nextTick != naechster) {
                ticks.push_back(jetzt);
                naechster = l.e->runtime.nextTick;
            }
        }
        ASSERT_EQ(ticks.front(), 0);
        ASSERT_EQ(ticks.size(), 241u);
        for (size_t i = 1; i < ticks.size(); ++i) {
            const int64_t d = ticks[i] - ticks[i - 1];
            EXPECT_TRUE(d == f.kurz || d == f.lang) << d;
            // Two equal lengths in a row would let the half sample pile up instead of evening out.
            // The comparison needs two intervals, hence i >= 2.
            if (i >= 2 && f.kurz != f.lang) {
                EXPECT_NE(d, ticks[i - 1] - ticks[i - 2]);
            }
        }
        // 120 ticks a second without drift.
        EXPECT_EQ(ticks[240], int64_t(f.rate) * 2);
    }
}

TEST(SurlowEngine, DueEventsInSchedulingOrderAtTheTickSample)
{
    Lauf l;
    // After 1000 frames the next tick, at 400 samples each, is 1200. The loop below stops with the
    // clock on it, before the frame that runs that tick.
    l.frames(1000);
    while (l.e->runtime.clock != l.e->runtime.nextTick) l.frames(1);
    const int64_t tick = l.e->runtime.clock;
    murv::Hit h;
    h.offset = 0.0f;
    h.position = 0.3f;
    h.strength = 0.8f;
    // Offset 0 is due at the present clock. The last argument is the length over which offsets
    // from 0 to 1 are spread, so offset 1 further down falls on its last sample, tick + 399.
    l.e->schedule(0, 3, h, false, 400);
    h.position = 0.6f;
    l.e->schedule(0, 5, h, false, 400);
    h.offset = 1.0f;
    l.e->schedule(0, 7, h, false, 400);
    ASSERT_EQ(l.e->runtime.pendingCount, 3);
    EXPECT_EQ(l.e->runtime.pending[2].time, tick + 399);

    // logIndex keeps counting past the size of the log; the remainder by kLogPlaetze gives the
    // slot. Taken before the frame, it points at the first note that frame will write.
    const int index = l.e->runtime.logIndex;
    l.frames(1); // the tick, then the two due events, then the voices
    ASSERT_EQ(l.e->runtime.logIndex, index + 2);
    const auto& a = l.e->runtime.noteLog[index % murv::kLogPlaetze];
    const auto& b = l.e->runtime.noteLog[(index + 1) % murv::kLogPlaetze];
    EXPECT_EQ(a.object, 3);
    EXPECT_EQ(b.object, 5);
    // Both events have the same time, so only the serial shows that the one scheduled first was
    // played first.
    EXPECT_LT(a.serial, b.serial);
    EXPECT_EQ(a.time, tick);
    EXPECT_EQ(a.kind, 1);
    EXPECT_EQ(l.aktive(0), 2);
    for (const auto& v : l.e->voices[0])
        if (v.active) {
            EXPECT_EQ(v.rendered, 1); // sounding at the tick's own sample
        }
    ASSERT_EQ(l.e->runtime.pendingCount, 1);
    // One frame has already run, so 398 more bring the clock to tick + 399. An event is played by
    // the frame that starts at its time, so it is still waiting here and goes with the next frame.
    l.frames(398);
    EXPECT_EQ(l.e->runtime.pendingCount, 1);
    l.frames(1);
    EXPECT_EQ(l.e->runtime.pendingCount, 0);
}

// The live voices are kept in a list found again only when a voice starts
// or ends: the same bits as finding them at every sample, through steals
// (more notes than voices), releases running out, both systems and the
// worlds' own notes.
TEST(SurlowEngine, TheKeptVoiceListPlaysAsAWalkOverEveryVoice)
{
    // Both engines get the same notes; mit keeps its voice list while ohne is made to find its
    // voices anew.
    surlowtest::Lauf mit(48000.0, false), ohne(48000.0, false);
    for (auto* l : {&mit, &ohne}) {
        // 0.03 s is 1440 samples, nine of the blocks below, so released voices run out while
        // others are still starting.
        for (int s = 0; s < 2; ++s) l->sys(s, murv::vrow::kAmpRelease) = 0.03f;
        l->anwenden();
    }
    // A fixed start value gives the same notes on each run, so a failure can be repeated. The
    // number is drawn once per event, outside the loop over the engines, or the two would hear
    // different notes.
    uint32_t z = 99;
    int gespielt = 0;
    for (int b = 0; b < 300; ++b) {
        // A few notes on and off per block, on two channels.
        for (int k = 0; k < 3; ++k) {
            z = z * 1664525u + 1013904223u;
            // The top six bits give 0 to 63, so notes 36 to 99; bit 12 picks channel 1 or 2.
            const int note = 36 + int(z >> 26), kanal = 1 + int((z >> 12) & 1u);
            // Two bits that are not both zero: about three draws in four start a note. Starts
            // outnumber releases, which is what forces steals.
            const bool an = (z >> 8) & 3u;
            for (auto* l : {&mit, &ohne}) {
                if (an) l->an(kanal, note, 60 + int((z >> 16) & 63u));
                else l->aus(kanal, note);
            }
            gespielt += an ? 1 : 0;
        }
        for (int i = 0; i < 160; ++i) {
            // Clearing both flags before each frame is what makes this engine the reference.
            // Cleared once per block, it would use a kept list as well.
            ohne.e->listeGueltig[0] = ohne.e->listeGueltig[1] = false;
            float a[2] = {}, c[2] = {};
            mit.e->frame(a[0], a[1]);
            ohne.e->frame(c[0], c[1]);
            // memcmp tells 0.0 from −0.0 and accepts equal NaN bits, neither of which a float
            // comparison does.
            ASSERT_EQ(std::memcmp(a, c, sizeof a), 0) << "block " << b << ", frame " << i;
        }
        mit.e->blockEnd();
        ohne.e->blockEnd();
    }
    // Of 900 draws about 675 should be note-ons; the bound shows that the run was dense enough to
    // mean something.
    EXPECT_GT(gespielt, 400);
    for (int s = 0; s < 2; ++s) EXPECT_EQ(mit.aktive(s), ohne.aktive(s));
}

// Runs of frames through the sends at once give what frame() gives sample by
// sample: wet programs with chords held and let go, sends whose lines are
// too short for a run, a delay time fading to another, tails coming to rest,
// and voices gone non-finite or near the float range.
TEST(SurlowEngine, RunsOfFramesGiveTheBitsOfFrameByFrame)
{
    // Indices into the whole parameter table, used on w directly without a system's base.
    constexpr int kDelayTime = 17, kDelaySync = 18, kDelayFeedback = 19, kPingPong = 22, kPreDelay = 25,
                  kDecay = 28;
    // What is done to both engines in mid-run: the delay time changes before block 60, or one
    // voice's level is spoiled before block 70.
    enum Eingriff { kNichts, kZeitWechsel, kNanStimme, kGrosseStimme };
    // stellen is a plain function pointer, so the lambdas below must capture nothing.
    struct Fall {
        const char* name;
        int programm;
        double rate;
        int bloecke;
        Eingriff eingriff;
        void (*stellen)(murv::Werte&);
    };
    const auto nichts = [](murv::Werte&) {};
    // With a one-sample line each frame reads what the frame before it wrote, so a run cannot read
    // its whole stretch first and write afterwards. Feedback at 0.9 carries a wrong sample on
    // through many repeats.
    const auto kurz = [](murv::Werte& w) {
        w[kDelaySync] = 0.0f;
        w[kDelayTime] = 0.0f; // one sample
        w[kPreDelay] = 0.0f;
        w[kPingPong] = 1.0f;
        w[kDelayFeedback] = 0.9f;
    };
    // Starts at 0.05 s, 2400 samples at 48 kHz; block 60 moves it to 0.08 s, 3840 samples.
    const auto frei = [](murv::Werte& w) {
        w[kDelaySync] = 0.0f;
        w[kDelayTime] = 0.05f;
        w[kPingPong] = 1.0f;
    };
    // A short reverb and no repeats, so that the tails can die in the 560 blocks, about 6 s, left
    // after the chord is let go.
    const auto ausklingen = [](murv::Werte& w) {
        w[kDecay] = 0.1f;
        w[kDelayFeedback] = 0.0f;
    };
    const auto streifen = [](murv::Werte& w) {
        w[murv::erow::kKeyboardMode] = 1; // both systems
        const int filter[2] = {1, 2};       // high-pass, band-pass
        for (int s = 0; s < 2; ++s) {
            // Points at the start of one system's section, so the row constants serve as offsets
            // for either system. Filter, cutoff and pan differ between the two, so mixing up the
            // strips or the sides changes the output.
            float* b = w.data() + (s == 0 ? murv::kSystemA : murv::kSystemB);
            b[murv::erow::kMixFilter] = float(filter[s]);
            b[murv::erow::kMixCutoff] = s == 0 ? 300.0f : 2000.0f;
            b[murv::erow::kMixResonance] = 0.8f;
            b[murv::erow::kMixPan] = s == 0 ? -0.6f : 0.4f;
        }
    };
    const auto kerbe = [](murv::Werte& w) {
        w[murv::erow::kKeyboardMode] = 1;
        w[murv::kSystemB + murv::erow::kMixFilter] = 3.0f; // notch
    };
    std::vector<Fall> faelle;
    // Visits programs 0 to 6 one by one and then each tenth: 16, 26 and so on.
    for (int p = 0; p < murv::programCount(); p += p < 6 ? 1 : 10)
        faelle.push_back({"factory program", p, 48000.0, 160, kNichts, nichts});
    faelle.push_back({"factory program at 44.1 kHz", 1, 44100.0, 160, kNichts, nichts});
    faelle.push_back({"factory program at 96 kHz", 2, 96000.0, 160, kNichts, nichts});
    faelle.push_back({"one-sample delay and pre-delay, ping-pong", 0, 48000.0, 160, kNichts, kurz});
    faelle.push_back({"delay time fading to another", 0, 48000.0, 160, kZeitWechsel, frei});
    // The only case longer than 600 blocks, which is the condition for the check on resting tails
    // at the end.
    faelle.push_back({"tails coming to rest", 0, 48000.0, 700, kNichts, ausklingen});
    faelle.push_back({"both strips, high-pass and band-pass, panned", 3, 48000.0, 160, kNichts, streifen});
    faelle.push_back({"both strips, a notch", 4, 48000.0, 160, kNichts, kerbe});
    faelle.push_back({"a voice gone non-finite", 0, 48000.0, 160, kNanStimme, nichts});
    faelle.push_back({"a voice near the float range", 0, 48000.0, 160, kGrosseStimme, nichts});

    const int akkord[5] = {60, 64, 67, 71, 74};
    for (const Fall& f : faelle) {
        SCOPED_TRACE(std::string(f.name) + " " + std::to_string(f.programm));
        // einzeln is played with frame(), laeufe with frames(); everything else done to them must
        // stay the same.
        Lauf einzeln(f.rate, false), laeufe(f.rate, false);
        uint32_t z = 7u + uint32_t(f.programm);
        int ruhten = 0;
        for (Lauf* l : {&einzeln, &laeufe}) {
            // Program, then the case's changes, then the hand-over, and only then the chord, so
            // that the notes start under the case's settings.
            l->w = murv::factory(f.programm);
            f.stellen(l->w);
            l->anwenden();
            for (int n : akkord) l->an(1, n);
        }
        for (int b = 0; b < f.bloecke; ++b) {
            for (Lauf* l : {&einzeln, &laeufe}) {
                if (b == 140)
                    for (int n : akkord) l->aus(1, n);
                if (b == 60 && f.eingriff == kZeitWechsel) {
                    l->w[kDelayTime] = 0.08f;
                    l->anwenden();
                }
                // The chord is held until block 140, so note 64 still has a voice here.
                if (b == 70 && (f.eingriff == kNanStimme || f.eingriff == kGrosseStimme)) {
                    murv::Voice* v = l->spielt(0, 64);
                    ASSERT_NE(v, nullptr);
                    // Both levels are set so that no smoothing delays the value. 1e25 is itself
                    // finite, but its square, 1e50, is beyond the largest float of about 3.4e38.
                    v->level = v->levelSmooth = f.eingriff == kNanStimme ? NAN : 1e25f;
                }
            }
            std::vector<float> a(512), c(512), d(512), e(512);
            for (int i = 0; i < 512; ++i) einzeln.e->frame(a[size_t(i)], c[size_t(i)]);
            for (int i = 0; i < 512;) {
                z = z * 1664525u + 1013904223u;
                // The top seven bits give wishes of 1 to 128 frames, cut to what is left of the
                // block, so run borders fall at changing places.
                const int wunsch = 1 + int(z >> 25);
                // frames() may make fewer frames than asked for, so the loop goes on by what it
                // returns. It must return at least 1, or the loop would not end.
                i += laeufe.e->frames(std::min(wunsch, 512 - i), d.data() + i, e.data() + i);
            }
            ASSERT_EQ(std::memcmp(a.data(), d.data(), 512 * sizeof(float)), 0) << "block " << b;
            ASSERT_EQ(std::memcmp(c.data(), e.data(), 512 * sizeof(float)), 0) << "block " << b;
            einzeln.e->blockEnd();
            laeufe.e->blockEnd();
            // Clock and levels are compared as well, since equal sound could hide state that has
            // drifted and would only be heard later.
            ASSERT_EQ(einzeln.e->runtime.clock, laeufe.e->runtime.clock);
            ASSERT_EQ(std::memcmp(einzeln.e->runtime.levels, laeufe.e->runtime.levels, sizeof laeufe.e->runtime.levels), 0);
            ruhten += laeufe.e->effects.passesOver() ? 1 : 0;
        }
        if (f.bloecke > 600) {
            EXPECT_GT(ruhten, 0) << "the tails never came to rest";
        }
    }
}

// A restored clock 2^32 - 100 samples past its next tick: the distance does
// not fit an int, and cut to one it read 100, a run past the run's buffers.
TEST(SurlowEngine, AClockFarPastItsNextTickStaysWithinARun)
{
    Lauf l;
    auto r = std::make_unique<murv::Runtime>(l.e->runtime);
    r->nextTick = 900;
    // nextTick − clock is 100 − 2^32, whose low 32 bits alone read as 100, more than the 64 frames
    // the arrays below hold.
    r->clock = r->nextTick + (int64_t(1) << 32) - 100;
    l.e->restore(*r, false);
    float links[64], rechts[64];
    for (int b = 0; b < 8; ++b) {
        const int n = l.e->frames(64, links, rechts);
        ASSERT_GE(n, 1);
        ASSERT_LE(n, 64);
        for (int k = 0; k < n; ++k) ASSERT_TRUE(std::isfinite(links[k]) && std::isfinite(rechts[k]));
    }
}

// Up to 0.92 the pair passes unchanged. Above it the louder side x becomes 0.92 + 0.08 * tanh((x −
// 0.92) / 0.08), and both sides get the same gain, which keeps the stereo balance.
TEST(SurlowEngine, SoftLimit)
{
    struct Fall {
        float ein[2], aus[2];
    };
    // The limited value of 1.5: (1.5 − 0.92) / 0.08 = 7.25.
    const float oben = 0.92f + 0.08f * std::tanh(7.25f);
    // The fourth case shows the shared gain: −1.5 goes to −oben, and 0.75, half as loud, to half
    // of oben although it lies below the threshold itself. The third sits exactly on the threshold
    // and is left alone.
    const Fall faelle[] = {
        {{1.5f, 1.5f}, {oben, oben}},
        {{0.5f, -0.5f}, {0.5f, -0.5f}},
        {{0.92f, 0.1f}, {0.92f, 0.1f}},
        {{-1.5f, 0.75f}, {-oben, 0.5f * oben}},
        {{100.0f, 0.0f}, {1.0f, 0.0f}},
    };
    for (const Fall& f : faelle) {
        float l = f.ein[0], r = f.ein[1];
        murv::Engine::limit(l, r);
        EXPECT_NEAR(l, f.aus[0], 1e-6f);
        EXPECT_NEAR(r, f.aus[1], 1e-6f);
        EXPECT_LE(std::fabs(l), 1.0f);
    }
    EXPECT_NEAR(oben, 0.99999f, 1e-5f);
}

TEST(SurlowEngine, NonFiniteVoiceSilencesEverything)
{
    Lauf l;
    l.w[murv::erow::kKeyboardMode] = 1; // both systems
    l.anwenden();
    l.an(1, 60);
    l.an(1, 64);
    l.frames(2000);
    ASSERT_EQ(l.aktive(0), 2);
    murv::Voice& v = *l.spielt(0, 60);
    v.level = v.levelSmooth = NAN;
    // Started at 1 so that the zeros below must have been written by the frame.
    float a = 1.0f, b = 1.0f;
    l.e->frame(a, b);
    EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(b, 0.0f);
    // The fault is in one voice of system A, yet the voices of both systems end.
    EXPECT_EQ(l.aktive(0) + l.aktive(1), 0);
    l.links.clear();
    // A tenth of a second of silence shows that nothing of the fault lives on in the effects.
    l.frames(4800, true);
    EXPECT_LT(surlowtest::spitzenwert(l.links), 1e-6f);
    // And it plays again.
    l.an(1, 60);
    l.frames(4800, true);
    EXPECT_GT(surlowtest::spitzenwert(l.links), 1e-3f);
}

TEST(SurlowEngine, CrossLayerMonitorHearsOnlyRoutedNotes)
{
    for (int monitor : {0, 1}) {
        SCOPED_TRACE(monitor);
        Lauf l;
        l.w[murv::erow::kCrossingMonitor] = float(monitor);
        l.anwenden();
        l.an(1, 60);
        l.frames(9600, true);
        // Measured from frame 2400 on, so that the start of the note is not counted.
        const float tasten = surlowtest::spitzenwert(l.links, 2400);
        if (monitor == 1) EXPECT_LT(tasten, 1e-6f);
        else EXPECT_GT(tasten, 1e-3f);
        ASSERT_EQ(l.aktive(0), 1); // silent, not absent
        murv::Hit h;
        h.position = 0.5f;
        h.strength = 0.9f;
        // The fourth argument marks the note as routed from the other layer. Such a note must be
        // heard with either monitor setting.
        l.e->schedule(0, 1, h, true, 400);
        l.links.clear();
        l.frames(4800, true);
        EXPECT_GT(surlowtest::spitzenwert(l.links), 1e-3f);
    }
}

TEST(SurlowEngine, MixerHighPassKeepsHighsAndCutsLows)
{
    // Level with the mixer filter set against the same note with it open.
    auto pegel = [](int filter, float cutoff, int note) {
        // A new engine for each level, so nothing of one measurement rings into the next. Source,
        // voice cutoff and sustain are fixed, leaving the mixer filter as the difference.
        Lauf l;
        l.sys(0, murv::erow::kMixFilter) = float(filter);
        l.sys(0, murv::erow::kMixCutoff) = cutoff;
        l.sys(0, murv::erow::kSourceType) = 0;
        l.sys(0, murv::erow::kVoiceCutoff) = 20000.0f;
        l.sys(0, murv::vrow::kFilter) = 0;
        l.sys(0, murv::vrow::kAmpSustain) = 1.0f;
        l.anwenden();
        l.an(1, note);
        l.frames(24000, true);
        // Measured from frame 9600 on, once the attack and the filter have settled.
        return surlowtest::effektiv(l.links, 9600);
    };
    struct Fall {
        int note; // 43 ≈ 98 Hz, 123 ≈ 9956 Hz
        double min, max;
    };
    // Against the 1000 Hz cutoff, the note a decade below may keep at most 5 % of its level, and
    // the one a decade above must stay within 20 %.
    for (const Fall f : {Fall{43, 0.0, 0.05}, Fall{123, 0.8, 1.2}}) {
        SCOPED_TRACE(f.note);
        const double offen = pegel(0, 20000.0f, f.note);
        // Without this a silent note would make the ratios below meaningless.
        ASSERT_GT(offen, 1e-4);
        const double hoch = pegel(1, 1000.0f, f.note);
        EXPECT_GE(hoch / offen, f.min);
        EXPECT_LE(hoch / offen, f.max);
    }
}

TEST(SurlowEngine, PictureCadence)
{
    struct Fall {
        int laenge;
        int notenBlock;               // block with a note-on, −1 none
        std::vector<int> veroeffentlicht; // 1-based blocks that publish, of 45
    };
    std::vector<int> alle;
    for (int i = 1; i <= 45; ++i) alle.push_back(i);
    // A picture is due after 15 blocks of 64, which is 960 frames. The note-on in block 20
    // publishes at once and restarts the count, so the next comes at 35 and the one after would be
    // 50. A block of 2048 is longer than the interval, so each one publishes.
    const Fall faelle[] = {
        {64, -1, {15, 30, 45}},
        {64, 20, {15, 20, 35}},
        {2048, -1, alle},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.laenge);
        Lauf l;
        std::vector<int> gesehen;
        for (int b = 1; b <= 45; ++b) {
            l.e->setConfig(l.w);
            if (b == f.notenBlock) l.an(1, 60);
            l.frames(f.laenge);
            l.e->blockEnd();
            // Each block moves the clock, so the two are equal only when this very blockEnd()
            // published.
            if (l.e->lastPictureClock == l.e->runtime.clock) gesehen.push_back(b);
        }
        EXPECT_EQ(gesehen, f.veroeffentlicht);
    }
}

TEST(SurlowEngine, PictureCarriesLevelsAndRate)
{
    Lauf l(44100.0);
    l.an(1, 60);
    l.bloecke(30, 512);
    auto bild = std::make_unique<murv::Runtime>();
    ASSERT_TRUE(l.e->pictures.latest(*bild));
    EXPECT_EQ(bild->sampleRate, 44100.0);
    EXPECT_GT(bild->levels[0], 1e-3f);      // layer A
    EXPECT_EQ(bild->levels[1], 0.0f);       // layer B silent
    EXPECT_GT(bild->levels[2], 1e-3f);      // master
    EXPECT_GE(bild->levels[3], bild->levels[2]); // master hold
    // The picture carries the clock of its publication, which may lie before the engine's present
    // clock.
    EXPECT_EQ(bild->clock, l.e->lastPictureClock);
}

// The picture skips the stretches its versions call unchanged: whatever
// each kind's ticks, live gestures, a recorded loop and its playback write,
// every published picture is the runtime byte for byte.
TEST(SurlowEngine, PictureEqualsTheRuntimeForEveryKind)
{
    auto bild = std::make_unique<murv::Runtime>();
    for (int art = 0; art < murv::kWeltArten; ++art) {
        SCOPED_TRACE(art);
        Lauf l;
        // Shifting by 11 gives system B a different kind from A, and over the whole loop each kind
        // runs in both systems.
        const int arten[2] = {art, (art + 11) % murv::kWeltArten};
        for (int s = 0; s < 2; ++s) l.sys(s, murv::erow::kMotionMode) = float(arten[s]);
        l.anwenden();
        l.an(1, 60);
        int bilder = 0;
        for (int b = 0; b < 90; ++b) {
            if (b == 4 || b == 30) { // recording starts, then its loop plays
                murv::Command c;
                c.kind = murv::Engine::kAufnahme;
                l.e->command(c);
            }
            if (b >= 6 && b < 28) {
                // Even blocks touch system A, odd ones B, and every two blocks the next of the
                // kind's three tools is taken; a negative entry is no tool.
                const int s = b % 2, werkzeug = murv::fieldTools[arten[s]][(b / 2) % 3];
                if (werkzeug >= 0) {
                    const float t = float(b - 6) / 22.0f;
                    // Two blocks each for start and end, since the systems take turns: 6 and 26
                    // are A's, 7 and 27 are B's.
                    const int phase = b == 6 || b == 7 ? 0 : b >= 26 ? 2 : 1;
                    l.e->applyGesture({s, werkzeug, phase, 0, 0.2f + 0.6f * t, 0.7f - 0.4f * t, 0.5f, -0.3f}, true);
                }
            }
            l.e->setConfig(l.w);
            l.frames(300);
            l.e->blockEnd();
            // Without a new picture the runtime has moved on from the last one, and comparing them
            // would fail rightly.
            if (l.e->lastPictureClock != l.e->runtime.clock) continue;
            ASSERT_TRUE(l.e->pictures.latest(*bild));
            ASSERT_EQ(std::memcmp(bild.get(), &l.e->runtime, sizeof(murv::Runtime)), 0) << "block " << b;
            ++bilder;
        }
        EXPECT_GT(bilder, 20);
        // Proves that the gestures were recorded; otherwise loop playback would not have been
        // tested.
        EXPECT_GT(l.e->runtime.loopCount, 0);
    }
}

TEST(SurlowEngine, PrepareClampsTheRate)
{
    Lauf l;
    // Below, on and above the limits: 1000 becomes 8000, 8000 stays, 500000 becomes 384000.
    for (const double r : {1000.0, 8000.0, 500000.0}) {
        l.e->prepare(r);
        EXPECT_EQ(l.e->rate, std::clamp(r, 8000.0, 384000.0));
        // One-pole smoothing with a time constant of 5 ms, worked out from the clamped rate: at
        // 8000 Hz that is 40 samples, so 1 − exp(−1/40), about 0.0247.
        EXPECT_NEAR(l.e->gainCoefficient, 1.0 - std::exp(-1.0 / (0.005 * l.e->rate)), 1e-7);
        EXPECT_EQ(l.e->runtime.clock, 0);
        l.an(1, 60);
        l.frames(int(l.e->rate / 10));
        // Exactly one voice also shows that prepare() left none over from the previous rate.
        EXPECT_EQ(l.aktive(0), 1);
    }
}

} // namespace

namespace {

// A system that has rested (its passes skip the voice array) wakes for the
// next note, and again once that note's voice has ended.
TEST(SurlowEngine, RestingSystemWakesForTheNextNote)
{
    surlowtest::Lauf l;
    for (int s = 0; s < 2; ++s) l.sys(s, murv::vrow::kAmpRelease) = 0.02f;
    // Twenty blocks without a note, so both systems are at rest before the first one.
    l.bloecke(20, 512);
    EXPECT_EQ(l.aktive(0) + l.aktive(1), 0);
    for (int runde = 0; runde < 2; ++runde) {
        l.links.clear();
        l.an(1, 60 + runde);
        l.bloecke(4, 512, true);
        l.aus(1, 60 + runde);
        // 20480 frames, far longer than the 0.02 s release, so the system can rest again before
        // the second round.
        l.bloecke(40, 512, true);
        float spitze = 0.0f;
        for (float x : l.links) spitze = std::max(spitze, std::fabs(x));
        EXPECT_GT(spitze, 0.01f) << "round " << runde;
        EXPECT_EQ(l.aktive(0) + l.aktive(1), 0) << "released and ended, round " << runde;
    }
}

} // namespace
