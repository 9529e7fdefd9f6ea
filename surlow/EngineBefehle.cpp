// The editor's commands, live and recorded gestures with the gesture loop,
// and the operations that install a new runtime: program change, restore,
// adopting worlds, media changes and the two ways of stopping sound.
#include "Engine.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace murv {

namespace {

// A default runtime kept in static storage: the record is far too large for
// an audio thread's stack.
const Runtime kLeer{};

// These two offsets bound the bytes of Runtime from loop up to, but not including, spareTunings.
// kSchleifeLeeren and adopt copy that stretch in one piece, so a field declared between the two
// members is cleared and adopted along with the loop.
constexpr size_t kSchleifeAnfang = offsetof(Runtime, loop);
constexpr size_t kSchleifeEnde = offsetof(Runtime, spareTunings);
// The world kind that reads the system's video.
constexpr int32_t kVideoScan = 11;

// Two worlds exchange in place, without a temporary of a world's size.
void tausche(World& a, World& b)
{
    // Exchanging raw bytes relies on World being plain data: a pointer into its own world would
    // afterwards point into the other one. The two worlds must also be distinct objects.
    auto* x = reinterpret_cast<unsigned char*>(&a);
    auto* y = reinterpret_cast<unsigned char*>(&b);
    std::swap_ranges(x, x + sizeof(World), y);
}

// A world taken over from elsewhere must not fire on its old sample times.
void zeitenVergessen(World& w)
{
    for (Body& b : w.bodies) b.lastCross = b.nextEmit = Engine::kKeineZeit;
    for (int64_t& t : w.lastHit) t = Engine::kKeineZeit;
}

// A rescaled time stays within the bounds a stored record may hold.
void skaliere(int64_t& t, double f)
{
    // The clamp comes before the rounding, so llround never sees a product outside int64_t. Whole
    // numbers up to 2^52 are also exact in a double.
    constexpr double grenze = double(int64_t(1) << 52);
    t = std::llround(std::clamp(double(t) * f, -grenze, grenze));
}

// Truncates towards zero, so 2.9 gives 2; used for parameter rows that hold a choice or a count as
// a float.
int ganz(float v) { return int(v); }

} // namespace

void Engine::command(const Command& c)
{
    bildGeaendert(kBildAlles);
    pictureDue = true;
    const int s = c.system > 0 ? 1 : 0;
    World& w = world(s);
    switch (c.kind) {
    case kGeste:
        applyGesture(c.gesture, true);
        break;
    case kNeueWelt:
        // A running catch-up ends first, so that its remaining steps are not spent on the new
        // world. The undo copy has to precede reset, which overwrites the world in place.
        endCatchup();
        undoWorlds[s] = w;
        undoAvailable[s] = true;
        w.reset(ganz(param(s, erow::kMotionMode)), unsigned(runtime.worldSeeds[s]),
                ganz(param(s, erow::kMotionListeners)));
        clearPending();
        break;
    case kUndo:
        // An exchange, not a pop: a second undo brings the first state back.
        if (!undoAvailable[s]) break;
        endCatchup();
        tausche(w, undoWorlds[s]);
        clearPending();
        break;
    case kSchritt:
        // At 48000 Hz the window ends 401 samples ahead. During a panic's fade it is not opened,
        // though the step itself is still requested.
        if (muteDeadline < 0) gestureWindowEnd[s] = runtime.clock + int64_t(rate / 120.0) + 1;
        stepRequest[s] = 1;
        break;
    case kPanik:
        panic();
        break;
    case kAufnahme:
        // The first press starts an empty take at the current beat; the second ends the take and
        // plays it at once.
        if (runtime.loopRecording) {
            runtime.loopPlaying = 1;
            runtime.loopRecording = 0;
        } else {
            runtime.loopCount = 0;
            runtime.loopPlaying = 0;
            runtime.loopRecording = 1;
            runtime.loopStart = runtime.beat;
            // Entry beats are never negative, so a phase of -1 lies before all of them and the
            // next replay also catches an entry at beat 0.
            runtime.loopPhase = -1.0;
        }
        break;
    case kSpielen:
        runtime.loopPlaying = runtime.loopPlaying ? 0 : 1;
        runtime.loopRecording = 0;
        // Entry beats count from loopStart, so playback begins at the loop's first beat wherever
        // the transport stands.
        runtime.loopStart = runtime.beat;
        runtime.loopPhase = -1.0;
        break;
    case kOverdub:
        runtime.loopRecording = runtime.loopRecording ? 0 : 1;
        runtime.loopPlaying = 1;
        // Overdubbing onto existing entries must keep loopStart, because their beats are measured
        // from it; only an empty loop may begin now.
        if (runtime.loopCount == 0) runtime.loopStart = runtime.beat;
        break;
    case kSchleifeLeeren:
        std::memcpy(reinterpret_cast<unsigned char*>(&runtime) + kSchleifeAnfang,
                    reinterpret_cast<const unsigned char*>(&kLeer) + kSchleifeAnfang, kSchleifeEnde - kSchleifeAnfang);
        break;
    case kTakte:
        // Rounds up to 1, 2, 4 or 8 bars: 0 gives 1, 3 gives 4, and 5 or more gives 8.
        runtime.loopBars = c.value < 2 ? 1 : c.value == 2 ? 2 : c.value <= 4 ? 4 : 8;
        break;
    case kSaat: {
        runtime.worldSeeds[s] = std::max(c.value, 1);
        runtime.secondSeeds[s] = int32_t(uint32_t(runtime.worldSeeds[s]) ^ 0x43EF2u);
        // Goes through kNeueWelt so that a new seed gets the same undo copy and clean-up as a new
        // world. Undo later exchanges only the worlds; the seed stored here stays.
        Command neu;
        neu.kind = kNeueWelt;
        neu.system = s;
        command(neu);
        break;
    }
    case kPole:
        undoWorlds[s] = w;
        undoAvailable[s] = true;
        std::swap(w.anchors[0], w.anchors[1]);
        w.clearSides();
        break;
    case kNoteSpielen: {
        if (muteDeadline >= 0) break;
        const Tuning& t = voiceTuning();
        // Register 4 is the octave of note 60: with a period of 12 and root 0, register 5 gives (5
        // - 4) * 12 + 60 = 72. The result is held to MIDI's 0..127.
        const long note = std::lround((param(s, erow::kTuneRegister) - 4.0f) * t.period + float(t.root) + 60.0f);
        const int n = int(std::clamp(note, 0L, 127L));
        // Cross-layer, so that it is heard in every monitor setting.
        start(s, n, 0, float(n), 0.8f, true, 0, true);
        break;
    }
    case kHalten:
        halten(c.value != 0);
        break;
    default:
        break;
    }
}

void Engine::halten(bool an)
{
    if (!an) {
        hold = false;
        for (auto& stimmen : voices)
            for (Voice& v : stimmen) {
                if (!v.active || !v.holdMark) continue;
                const int k = std::clamp(int(v.channel), 0, kKanaele - 1);
                // A pedal down on the voice's own channel, or on channel 1 for all channels, keeps
                // the voice sounding with its hold mark still set.
                if (channels[k].sustain || channels[1].sustain) continue;
                v.holdMark = false;
                v.off(v.releaseVelocity > 0.0f ? v.releaseVelocity : 0.5f, false);
            }
        return;
    }

    hold = true;
    bool markiert = false;
    for (auto& stimmen : voices)
        for (Voice& v : stimmen)
            if (v.active && !v.released && !v.generated) v.holdMark = markiert = true;
    // During a panic's fade hold stays switched on, but no chord is struck.
    if (markiert || muteDeadline >= 0) return;

    // Nothing to latch: strike the scale's tonic triad instead.
    halted = false;
    const Tuning& t = voiceTuning();
    int akkord[3] = {62, 65, 69};
    if (t.count >= 5) {
        // With five or more degrees the chord takes degrees 0, 2 and 4 above the root, each held
        // to 36..84. A tuning without degrees keeps 62, 65, 69.
        for (int i = 0; i < 3; ++i)
            akkord[i] = std::clamp(int(std::lround(degree(t, 2 * i) + float(t.root) + 60.0f)), 36, 84);
    } else if (t.count >= 1) {
        // Too few degrees to stack thirds, so a minor triad is built on the root. The basis lies
        // in 36..76, which keeps the top note at 83 or below.
        const int basis = t.root < -24 ? 36 : std::min(int(t.root), 16) + 60;
        akkord[0] = basis;
        akkord[1] = basis + 3;
        akkord[2] = basis + 7;
    }
    const int modus = ganz(values[erow::kKeyboardMode]);
    const int fokus = ganz(values[erow::kKeyboardFocus]);
    const int teilung = ganz(values[erow::kKeyboardSplit]);
    for (int i = 0; i < 3; ++i) {
        // Each chord note has a channel of its own, 2 to 4, so its release below addresses that
        // note alone.
        const int note = akkord[i], kanal = 2 + i;
        // Mode 1 plays both systems, mode 0 the focused one, mode 2 splits by note: with the split
        // at 64, note 62 goes to A and 65 and 69 go to B.
        const bool spielt[2] = {modus == 1 || (modus == 0 && fokus == 0) || (modus == 2 && note < teilung),
                                modus == 1 || (modus == 0 && fokus == 1) || (modus == 2 && note >= teilung)};
        for (int s = 0; s < 2; ++s) {
            if (!spielt[s] || ganz(param(s, erow::kMotionInput)) == 1) continue;
            start(s, note, kanal, float(note), 0.72f, false, -1, false);
            // The chord belongs to the hold: switching hold off ends it.
            for (Voice& v : voices[s])
                if (v.active && v.serial == runtime.serialCounter) v.holdMark = true;
        }
        // No finger holds these keys, so each is released at once. The marks must be set before
        // this, since they tie the voices to the hold.
        noteUp(kanal, note, 0.5f);
    }
}

void Engine::applyGesture(const Gesture& g, bool live)
{
    const int s = g.system > 0 ? 1 : 0;
    World& w = world(s);
    if (live && g.tool != 2 && muteDeadline < 0) gestureWindowEnd[s] = runtime.clock + int64_t(2.0 * rate);
    // Only phase 0 takes the undo copy, so the later phases of a gesture do not replace the state
    // from before it began.
    if (live && g.phase == 0) {
        undoWorlds[s] = w;
        undoAvailable[s] = true;
    }
    geste(g);
    // A full loop still lets the gesture act; it is just not recorded.
    if (live && runtime.loopRecording && runtime.loopCount < kSchleifenPlaetze) {
        bildGeaendert(kBildSchleife);
        LoopEntry& e = runtime.loop[runtime.loopCount];
        e.gesture = g;
        // With a start at beat 10, now 19.5, and two bars of 4, the entry lands at 9.5 mod 8 =
        // 1.5. The max covers a transport that has jumped back before the start.
        e.beat = std::fmod(std::max(runtime.beat - runtime.loopStart, 0.0), double(runtime.loopBars) * beatsPerBar);
        ++runtime.loopCount;
    }
}

void Engine::geste(const Gesture& g)
{
    if (g.tool == 2) {
        // The trigger line is the engine's, not the world's.
        const int h = g.object > 0 ? 1 : 0;
        runtime.liveLine[h] = {std::clamp(g.x, 0.0f, 1.0f), std::clamp(g.y, 0.0f, 1.0f)};
        runtime.liveLineMask |= 3 << (2 * h);
        return;
    }
    bildGeaendert(g.system > 0 ? kBildFelderB : kBildFelderA);
    world(g.system > 0 ? 1 : 0).input(g);
}

void Engine::replayLoop()
{
    if (!runtime.loopPlaying || runtime.loopCount <= 0) return;
    const double laenge = double(std::clamp(int(runtime.loopBars), 1, 8)) * beatsPerBar;
    const double p = std::fmod(std::max(runtime.beat - runtime.loopStart, 0.0), laenge);
    const double l = runtime.loopPhase;
    const int anzahl = std::min(int(runtime.loopCount), kSchleifenPlaetze);
    for (int k = 0; k < anzahl; ++k) {
        const double t = runtime.loop[k].beat;
        // Every position passed since the last tick, across the loop's end.
        const bool faellig = p >= l ? (l < t && t <= p) : (t > l || t <= p);
        // Calls geste, not applyGesture, so a replayed gesture is neither recorded again nor taken
        // as an undo point. Due entries act in array order, not in order of beat.
        if (faellig) geste(runtime.loop[k].gesture);
    }
    runtime.loopPhase = p;
}

void Engine::resetProgram(int p)
{
    bildGeaendert(kBildAlles);
    catchup.running = false;
    // Copies straight from static storage. Everything below fills in this fresh record, so it must
    // come first.
    std::memcpy(static_cast<void*>(&runtime), &kLeer, sizeof(Runtime));
    const uint32_t u = uint32_t(p);
    // Unsigned arithmetic lets any program number wrap without undefined behaviour. Program 0
    // gives 65087, program 1 gives 137 + 64937 = 65074.
    runtime.worldSeeds[0] = int32_t(p == 0 ? 65087u : 137u * u + 64937u);
    runtime.worldSeeds[1] = int32_t(239u * u + 92377u);
    runtime.secondSeeds[0] = int32_t(53u * u + 19871u);
    runtime.secondSeeds[1] = int32_t(67u * u + 28411u);
    for (int s = 0; s < 2; ++s) {
        // The worlds are built from the values in force, so the new program's parameters have to
        // be set before this call.
        world(s).reset(ganz(param(s, erow::kMotionMode)), unsigned(runtime.worldSeeds[s]),
                       ganz(param(s, erow::kMotionListeners)));
        std::fill(pitchMemory[s], pitchMemory[s] + Objects, -200.0f);
        objectCursor[s] = 0;
        undoAvailable[s] = false;
    }
    // The checkpoints hold worlds of the previous program; a catch-up must not start from them.
    for (Checkpoint& c : checkpoints) c.beat = -1.0;
    lastBarStored = -1;
    softSilence();
    halted = transportSeen = wasPlaying = hostTimeMoves = false;
    expectedHostTime = lastHostTime = 0;
    muteDeadline = -1;
    panicGain = 1.0f;
    refresh(0.0f);
    publishPicture();
}

void Engine::restore(const Runtime& r, bool rescale)
{
    bildGeaendert(kBildAlles);
    catchup.running = false;
    // Comes before the assignment, so that whatever it clears belongs to the outgoing runtime and
    // not to the restored one.
    silence();
    runtime = r;
    if (rescale && runtime.sampleRate > 0.0 && runtime.sampleRate != rate) {
        // A record made at 44100 and restored at 48000 turns a clock of 44100 into 48000. All
        // times counted in samples need the same factor to keep their distances; loop positions
        // are in beats and need none.
        const double f = rate / runtime.sampleRate;
        skaliere(runtime.clock, f);
        skaliere(runtime.nextTick, f);
        // The count comes from the record, so it is bounded before it indexes the array.
        const int wartend = std::clamp(int(runtime.pendingCount), 0, kWartendeNoten);
        for (int i = 0; i < wartend; ++i) skaliere(runtime.pending[i].time, f);
        for (World* w : {&runtime.worldA, &runtime.worldB}) {
            for (Body& b : w->bodies) {
                skaliere(b.lastCross, f);
                skaliere(b.nextEmit, f);
            }
            for (int64_t& t : w->lastHit) skaliere(t, f);
        }
        runtime.sampleRate = rate;
    }
    for (int s = 0; s < 2; ++s) {
        std::fill(pitchMemory[s], pitchMemory[s] + Objects, -200.0f);
        objectCursor[s] = 0;
        // The record may count voices that sounded when it was taken; none of them exist here.
        runtime.activeVoices[s] = 0;
    }
    runtime.loopRecording = 0;
    for (Checkpoint& c : checkpoints) c.beat = -1.0;
    lastBarStored = -1;
    halted = transportSeen = wasPlaying = hostTimeMoves = false;
    expectedHostTime = lastHostTime = 0;
    muteDeadline = -1;
    panicGain = 1.0f;
    refresh(0.0f);
    publishPicture();
}

void Engine::adopt(const Runtime& r, int mask, bool shared)
{
    bildGeaendert(kBildAlles);
    endCatchup();
    for (int s = 0; s < 2; ++s) {
        // Bit 0 of the mask takes over world A, bit 1 world B; 3 takes both.
        if (!(mask & (1 << s))) continue;
        World& w = world(s);
        w = s == 0 ? r.worldA : r.worldB;
        w.clearSides();
        runtime.worldSeeds[s] = r.worldSeeds[s];
        runtime.secondSeeds[s] = r.secondSeeds[s];
        zeitenVergessen(w);
    }
    if (shared) {
        std::memcpy(reinterpret_cast<unsigned char*>(&runtime) + kSchleifeAnfang,
                    reinterpret_cast<const unsigned char*>(&r) + kSchleifeAnfang, kSchleifeEnde - kSchleifeAnfang);
        runtime.loopRecording = 0;
        // The other runtime's start belongs to its own beat, so the adopted loop is started afresh
        // at this engine's beat.
        runtime.loopStart = runtime.beat;
        runtime.loopPhase = -1.0;
    }
    clearPending();
}

void Engine::assetChanged(int system, bool video)
{
    bildGeaendert(kBildAlles);
    const int s = system > 0 ? 1 : 0;
    if (video) {
        // Only Video Scan reads the picture; the other grid kinds keep their
        // lattice (an automaton's seed row, the dye, the terrain).
        World& w = world(s);
        if (w.kind == kVideoScan) {
            std::memset(w.lattice, 0, sizeof(w.lattice));
            w.clearSides();
        }
        return;
    }
    // The sample buffer is about to go: its voices stop at once.
    for (Voice& v : voices[s])
        if (v.active && v.sourceType == 4) {
            v.off(0.5f, true);
            v.active = false;
        }
    // The cached list may still name voices ended above, and must be rebuilt before the next pass
    // uses it.
    listeGueltig[s] = false;
}

void Engine::softSilence()
{
    hold = false;
    for (auto& stimmen : voices)
        for (Voice& v : stimmen) {
            if (!v.active) continue;
            v.detached = true;
            v.detachedRelease = kAusblendProgramm;
            v.frozen = true;
            v.off(0.5f, true);
            // Set after off(), so the 8 ms release holds whatever off() leaves there. The voice
            // stays active and fades out by itself.
            v.ampRelease = kAusblendProgramm;
        }
    clearKeys();
    gestureWindowEnd[0] = gestureWindowEnd[1] = 0;
    serialWatermark = runtime.serialCounter;
    runtime.pendingCount = 0;
    for (auto& ring : noteTimes) std::fill(ring, ring + kNotenZeiten, kKeineZeit);
    noteTimeIndex[0] = noteTimeIndex[1] = 0;
}

void Engine::panic()
{
    hold = false;
    serialWatermark = runtime.serialCounter;
    gestureWindowEnd[0] = gestureWindowEnd[1] = 0;
    clearPending();
    for (auto& stimmen : voices)
        for (Voice& v : stimmen)
            if (v.active) v.off(0.5f, true);
    // About 192 samples at 48000 Hz. While the deadline is set, played notes, the hold chord and
    // new gesture windows are refused.
    muteDeadline = runtime.clock + std::max<int64_t>(8, int64_t(rate * kAusblendPanik));
    halted = true;
}

} // namespace murv
