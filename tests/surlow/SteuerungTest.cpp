// The engine's control tick: hits scheduled at their offsets, the note rate
// limit, routed hits on the grid, the Gravity keyboard rule, the macros,
// world and sound engine changes, solo and the layer modulation; and both
// worlds of a factory program making notes under a playing transport.
#include "MotorPruefung.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using motorpruefung::Motor;
namespace er = murv::erow;

// Worlds that make no notes of their own unless a test asks for them.
struct Still : Motor {
    Still()
    {
        // Link, grid, motion input and mode are set to 0 before konfig() hands them to the engine,
        // so a test that wants one of them changes it and calls konfig() again.
        w[er::kCrossingLink] = 0;
        w[er::kCrossingGrid] = 0;
        for (int s = 0; s < 2; ++s) sys(s)[er::kMotionInput] = 0;
        a()[er::kMotionMode] = 0;
        konfig();
    }
    // Runs up to the sample of the next tick, which the next frame runs.
    void bisTick() { frames(int(r().nextTick - r().clock)); }
    // Counts log entries of one system that carry a real note. Serial 0 marks an unused slot, and
    // a crossing is logged with note -1, so both are passed over. The default kind of -1 counts
    // notes of all kinds.
    int noten(int s, int kind = -1) const
    {
        int n = 0;
        for (const auto& l : e->runtime.noteLog)
            if (l.serial > 0 && l.system == s && l.note >= 0 && (kind < 0 || l.kind == kind)) ++n;
        return n;
    }
};

// World A's body 0 alone and pinned, put across the trigger line just
// before the tick that sees it cross.
struct Kreuzung : Still {
    Kreuzung()
    {
        bisTick();
        frames(1); // the world sees the line once
        auto& welt = r().worldA;
        welt.count = 1;
        welt.heldObject = 0;
        welt.heldTool = 1;
    }
    // Stages one crossing by hand. The tick must be due in the very next frame, because the body
    // is placed between ticks and a tick run in between would move the world on from this state.
    void kreuze()
    {
        bisTick();
        auto& k = r().worldA.bodies[0];
        k.prev = k.crossFrom = {0.4f, 0.5f};
        k.pos = {0.7f, 0.5f};
        k.side = -1;
        k.vel = {0.3f, 0.0f};
        // Without a previous crossing, emission or hit on record, nothing that happened earlier in
        // the run can hold this crossing back.
        k.lastCross = k.nextEmit = murv::Engine::kKeineZeit;
        r().worldA.lastHit[0] = murv::Engine::kKeineZeit;
        // This single frame runs the tick and leaves the clock one sample past it, which is why
        // the tests take clock - 1 as the time of the tick.
        frames(1);
    }
};

TEST(SurlowSteuerung, EreignisFaelltAufSeinenVersatz)
{
    for (const float versatz : {1.0f, 0.0f}) {
        Still m;
        m.bisTick();
        const int64_t tick = m.r().clock; // the next frame runs this tick
        murv::Hit h;
        h.offset = versatz;
        h.position = 0.5f;
        h.strength = 0.8f;
        m.e->schedule(0, 0, h, false, 400);
        ASSERT_EQ(m.r().pendingCount, 1);
        // The offset is a fraction of the tick's last sample, not of its length: 1.0 in a tick of
        // 400 gives 399, so the hit still belongs to its own tick and the 400 frames below reach
        // it.
        EXPECT_EQ(m.r().pending[0].time, tick + (versatz > 0 ? 399 : 0));
        m.frames(400);
        EXPECT_EQ(m.r().pendingCount, 0);
        ASSERT_EQ(m.noten(0, 1), 1);
        for (const auto& l : m.r().noteLog)
            if (l.serial > 0 && l.note >= 0) {
                EXPECT_EQ(l.time, tick + (versatz > 0 ? 399 : 0));
            }
    }
}

TEST(SurlowSteuerung, NotengrenzeProSekunde)
{
    Still m;
    m.a()[er::kEmitLimit] = 4;
    m.konfig();
    // One engine goes through these in order, so each row depends on the ones before. With a limit
    // of 4, the notes at 0 to 300 fill the second. At 48000 the note from 0 has just left it and
    // one more fits; 48001 must wait until the note from 100 leaves at 48100. The refused tries at
    // 400 and 47999 take up no room, or 48000 would fail.
    const struct {
        int64_t uhr;
        bool spielt;
    } faelle[] = {{0, true},      {100, true},    {200, true},    {300, true}, {400, false},
                  {47999, false}, {48000, true},  {48001, false}, {48100, true}};
    for (const auto& f : faelle) {
        // The clock is set directly and no frame runs, so dispatch() sees exactly these times and
        // only its own notes raise logSerial.
        m.r().clock = f.uhr;
        const int64_t vorher = m.r().logSerial;
        murv::Event ev;
        ev.system = 0;
        ev.position = 0.3f;
        ev.strength = 0.7f;
        m.e->dispatch(ev);
        EXPECT_EQ(m.r().logSerial - vorher, f.spielt ? 1 : 0) << f.uhr;
    }
}

TEST(SurlowSteuerung, GeroutetesAufDasRaster)
{
    // A grid of 4 means quarter notes, 24000 samples each at 120 bpm. From beat 3.1 the next line
    // is 0.9 quarters off, or 21600 samples. Beat 3.9999999999 is short of the line by a tiny part
    // of a sample and must count as on it, neither one sample nor a whole quarter late.
    const struct {
        double beat;
        int64_t spaeter;
    } faelle[] = {{3.1, 21600}, {4.0, 0}, {3.9999999999, 0}};
    for (const auto& f : faelle) {
        Still m;
        m.w[er::kCrossingLink] = 1;
        m.w[er::kCrossingGrid] = 4;
        m.konfig();
        m.r().beat = f.beat;
        m.r().clock = 96000;
        murv::Hit h;
        m.e->schedule(1, 0, h, true, 400);
        ASSERT_EQ(m.r().pendingCount, 1);
        EXPECT_EQ(m.r().pending[0].time - 96000, f.spaeter) << f.beat;
        EXPECT_EQ(m.r().pending[0].system, 1);
        EXPECT_EQ(m.r().pending[0].crossSystem, 1);
    }
}

TEST(SurlowSteuerung, KreuzungenNachNotenquelle)
{
    // Gravity played from the keyboard crosses only with a body a key plays.
    const struct {
        int input;
        bool taste;
        int log, eigene, geroutet;
    } faelle[] = {{0, false, 0, 0, 0}, {0, true, 1, 0, 1}, {1, false, 1, 1, 1}, {2, false, 1, 1, 1}};
    for (const auto& f : faelle) {
        Kreuzung m;
        m.w[er::kCrossingLink] = 1;
        m.w[er::kCrossingGrid] = 0;
        m.a()[er::kMotionInput] = float(f.input);
        m.konfig();
        if (f.taste) m.noteAn(1, 60);
        // Read after the key press, so entries the key itself caused are not taken for the
        // crossing's.
        const int64_t log = m.r().logSerial;
        m.kreuze();
        int eigene = 0, geroutet = 0;
        for (int i = 0; i < m.r().pendingCount; ++i) {
            const auto& ev = m.r().pending[i];
            (ev.system == 0 ? eigene : geroutet) += 1;
            EXPECT_EQ(ev.crossSystem, ev.system == 1 ? 1 : 0);
            // The crossing lies about half way through the tick.
            EXPECT_NEAR(double(ev.time - (m.r().clock - 1)), 0.48 * 399, 6.0);
        }
        int kreuzungen = 0;
        for (const auto& l : m.r().noteLog)
            if (l.serial > log && l.note == -1 && l.kind == 0) ++kreuzungen;
        EXPECT_EQ(kreuzungen, f.log) << f.input << f.taste;
        EXPECT_EQ(eigene, f.eigene) << f.input << f.taste;
        EXPECT_EQ(geroutet, f.geroutet) << f.input << f.taste;
    }
}

TEST(SurlowSteuerung, KreuzungAufDemRasterUndImHalt)
{
    Kreuzung m;
    m.w[er::kCrossingLink] = 1;
    m.w[er::kCrossingGrid] = 4;
    m.a()[er::kMotionInput] = 1;
    m.konfig();
    m.kreuze();
    ASSERT_EQ(m.r().pendingCount, 2);
    const auto& b = m.r().pending[1];
    EXPECT_EQ(b.system, 1);
    const double proProbe = 1.0 / 24000.0; // quarter notes per sample at 120 bpm
    // The beat has already moved past the tick by one sample, so that sample is taken off before
    // the hit's delay is added. A hit 2400 samples after the tick lies 0.1 quarters further on.
    const double takt = m.r().beat - proProbe + double(b.time - (m.r().clock - 1)) * proProbe;
    EXPECT_NEAR(takt, std::round(takt), 1e-4) << "the routed hit lands on a quarter note";
    // Only the routed hit waits for the grid; the system's own hit keeps the moment of the
    // crossing.
    EXPECT_GT(b.time, m.r().pending[0].time);

    // Halted by a panic's mute, nothing is scheduled.
    m.r().pendingCount = 0;
    m.befehl(murv::Engine::kPanik);
    // The same crossing scheduled two hits above, so an empty queue here is the work of the halt
    // alone.
    m.kreuze();
    EXPECT_EQ(m.r().pendingCount, 0);
}

TEST(SurlowSteuerung, MakroEnergie)
{
    // Energy 0.5 is neutral. At 1 the force 0.9 is pushed up and stops at 1.0, while the rate 1.5
    // doubles to 3.0; at 0 the force 0.2 stops at 0.0 and the rate halves to 0.75.
    const struct {
        float energie, kraft, kraftWirkt, rateFaktor;
    } faelle[] = {{1.0f, 0.9f, 1.0f, 2.0f}, {0.5f, 0.9f, 0.9f, 1.0f}, {0.0f, 0.2f, 0.0f, 0.5f}};
    for (const auto& f : faelle) {
        Still m;
        m.w[er::kMacroEnergy] = f.energie;
        m.a()[er::kMotionForce] = f.kraft;
        m.a()[er::kMotionRate] = 1.5f;
        m.konfig();
        EXPECT_FLOAT_EQ(m.e->param(0, er::kMotionForce), f.kraftWirkt) << f.energie;
        EXPECT_FLOAT_EQ(m.e->param(0, er::kMotionRate), 1.5f * f.rateFaktor) << f.energie;
        m.e->refresh(0.0f);
        EXPECT_FLOAT_EQ(m.e->force[0], f.kraftWirkt) << f.energie;
        // The parameters themselves stay where the host has them.
        EXPECT_FLOAT_EQ(m.a()[er::kMotionForce], f.kraft);
    }
}

TEST(SurlowSteuerung, KlangUndWeltwechsel)
{
    // Both changes cut the sounding voice loose with a short fade, but only a new motion mode may
    // rebuild the world; a new source type has to leave it untouched.
    const struct {
        int zeile;
        float wert;
        bool weltNeu;
    } faelle[] = {{er::kSourceType, 2, false}, {er::kMotionMode, 1, true}};
    for (const auto& f : faelle) {
        Still m;
        m.a()[er::kMotionInput] = 0;
        m.konfig();
        m.noteAn(1, 64);
        m.frames(800);
        ASSERT_EQ(m.aktiv(0, false), 1);
        // Only konfig() runs between this copy and the comparison, so a difference in the bytes
        // can come from nothing but the changed row.
        auto vorher = std::make_unique<murv::World>(m.r().worldA);
        m.a()[f.zeile] = f.wert;
        m.konfig();
        for (const auto& v : m.e->voices[0]) {
            if (!v.active) continue;
            EXPECT_TRUE(v.detached);
            EXPECT_TRUE(v.released);
            EXPECT_FLOAT_EQ(v.ampRelease, 0.012f);
        }
        const bool gleich = std::memcmp(vorher.get(), &m.r().worldA, sizeof(murv::World)) == 0;
        EXPECT_EQ(gleich, !f.weltNeu) << f.zeile;
        EXPECT_EQ(m.r().worldA.kind, int(m.a()[er::kMotionMode]));
        // The fade keeps its 12 ms through the next control refreshes.
        m.frames(400);
        // The 400 frames are 8.3 ms at 48 kHz, less than the fade. A voice that has ended anyway
        // is passed over.
        for (const auto& v : m.e->voices[0])
            if (v.active) {
                EXPECT_FLOAT_EQ(v.ampRelease, 0.012f);
            }
    }
}

TEST(SurlowSteuerung, SoloUndStumm)
{
    // A solo silences the layer without one, and two solos let both sound. Mute is stronger than
    // solo: in the last row A is muted, yet its solo still keeps B silent.
    const struct {
        bool soloA, soloB, muteA, hoertA, hoertB;
    } faelle[] = {{false, true, false, false, true}, {true, true, false, true, true},
                  {false, false, false, true, true}, {true, false, true, false, false}};
    for (const auto& f : faelle) {
        Still m;
        m.a()[er::kMixSolo] = f.soloA;
        m.b()[er::kMixSolo] = f.soloB;
        m.a()[er::kMixMute] = f.muteA;
        m.konfig();
        m.e->refresh(0.0f);
        EXPECT_EQ(m.e->layerGain[0] > 0.0f, f.hoertA) << f.soloA << f.soloB << f.muteA;
        EXPECT_EQ(m.e->layerGain[1] > 0.0f, f.hoertB) << f.soloA << f.soloB << f.muteA;
    }
}

TEST(SurlowSteuerung, MakroRouteOhneStimmen)
{
    Still m;
    float* r = m.a() + murv::vrow::kRoute;
    r[0] = 27; // Macro 1
    r[1] = 18; // Layer gain
    r[2] = 0.5f;
    r[3] = 0;
    r[4] = 1;
    r[5] = -1;
    r[6] = 1;
    m.w[er::kMacroPull] = 0.8f;
    m.a()[er::kMixGain] = -20.0f;
    m.konfig();
    m.e->refresh(0.0f);
    EXPECT_EQ(m.r().activeVoices[0], 0);
    // Macro 0.8 times amount 0.5 gives 0.4. On the layer gain that is worth 19.2 dB, which lifts
    // -20 dB to -0.8 dB in the next check.
    EXPECT_NEAR(m.r().appliedModulation[0][18], 0.4f, 1e-6f);
    EXPECT_NEAR(20.0f * std::log10(m.e->layerGain[0]), -0.8f, 1e-4f);
    // Another source says nothing without voices.
    r[0] = 1;
    m.konfig();
    m.e->refresh(0.0f);
    // The gain is back at its plain setting, so nothing of the macro's earlier lift may linger
    // after the route's source changes.
    EXPECT_NEAR(20.0f * std::log10(m.e->layerGain[0]), -20.0f, 1e-4f);
}

TEST(SurlowSteuerung, BeideWeltenKlingen)
{
    Motor m(48000.0, 1);
    ASSERT_STREQ(murv::programName(1), "Understory");
    m.t.playing = true;
    bool gehoert[2] = {false, false};
    // 937 blocks, just under ten seconds. The log is read after every block and the flags only
    // ever turn true, so one generated note per system anywhere in the run is enough.
    for (int i = 0; i < 10 * 48000 / 512; ++i) {
        m.block();
        for (const auto& l : m.r().noteLog)
            if (l.serial > 0 && l.note >= 0 && (l.kind == 1 || l.kind == 2)) gehoert[l.system] = true;
    }
    EXPECT_TRUE(gehoert[0]);
    EXPECT_TRUE(gehoert[1]);
    auto bild = std::make_unique<murv::Runtime>();
    // The published picture is read into a separate Runtime, and its log must hold notes as well,
    // not just that of the engine.
    ASSERT_TRUE(m.e->pictures.latest(*bild));
    int noten = 0;
    for (const auto& l : bild->noteLog)
        if (l.serial > 0 && l.note >= 0) ++noten;
    EXPECT_GT(noten, 0);
}

} // namespace
