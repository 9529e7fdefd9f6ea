// The engine's control layer: parameter intake, the world tick, event
// dispatch and the control refresh; transport following and catch-up;
// commands, gestures and program changes. This first form keeps the engine
// playable from MIDI: the tick only keeps its schedule and refreshes the
// voices and mixer, worlds do not move and hits make no notes.
#include "Engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace murv {

namespace {

int ganz(float v) { return int(v); }

float pegel(float db) { return db <= -72.0f ? 0.0f : std::pow(10.0f, db / 20.0f); }

} // namespace

void Engine::setConfig(const Werte& v)
{
    values = v;
}

void Engine::tick(bool)
{
    refresh(1.0f / 120.0f);
}

void Engine::refresh(float dt)
{
    Runtime& r = runtime;
    const Tuning& t = voiceTuning();
    for (int s = 0; s < 2; ++s) {
        const float* p = block(s);
        std::fill(r.objectNotes[s], r.objectNotes[s] + Objects, -1);
        int n = 0;
        for (Voice& v : voices[s]) {
            if (!v.active) continue;
            ++n;
            if (!v.released && v.objectIndex >= 0 && v.objectIndex < Objects) r.objectNotes[s][v.objectIndex] = v.note;
            if (!v.frozen) updateVoice(s, v, dt);
        }
        r.activeVoices[s] = n;
        force[s] = std::clamp(p[erow::kMotionForce], 0.0f, 1.0f);
        layerFilters[2 * s].setup(p[erow::kMixCutoff], p[erow::kMixResonance], rate);
        layerFilters[2 * s + 1].setup(p[erow::kMixCutoff], p[erow::kMixResonance], rate);
        const float pan = std::clamp(p[erow::kMixPan], -1.0f, 1.0f);
        panLeft[s] = std::sqrt(1.0f - std::max(pan, 0.0f));
        panRight[s] = std::sqrt(1.0f + std::min(pan, 0.0f));
        const bool solo = p[erow::kMixSolo] >= 0.5f, andereSolo = param(1 - s, erow::kMixSolo) >= 0.5f;
        layerGain[s] = p[erow::kMixMute] >= 0.5f || (!solo && andereSolo)
                           ? 0.0f
                           : pegel(std::clamp(p[erow::kMixGain], -72.0f, 6.0f));
        delaySend[s] = pegel(std::clamp(p[erow::kMixDelay], -72.0f, 0.0f));
        reverbSend[s] = pegel(std::clamp(p[erow::kMixReverb], -72.0f, 0.0f));
        (s == 0 ? r.busTuningA : r.busTuningB) = t;
    }
    effects.control(values, r.bpm, 0.0f, 0.0f);
}

void Engine::dispatch(const Event& e)
{
    const int s = e.system > 0 ? 1 : 0;
    const Tuning& t = voiceTuning();
    const int steps = std::max(1, (t.count > 0 ? t.count : 12) * ganz(param(s, erow::kTuneOctaves)));
    const int k = std::min(steps - 1, int(float(steps) * e.position));
    const float pitch = degree(t, k) + (param(s, erow::kTuneRegister) - 4.0f) * t.period + float(t.root) + 60.0f;
    const int note = int(std::lround(pitch));
    const float velocity = 0.65f + (e.strength - 0.65f) * param(s, erow::kVelocityDepth);
    const int n = std::max(1, world(s).count);
    start(s, note, 0, pitch, velocity, true, int(unsigned(e.object) % unsigned(n)), e.crossSystem != 0);
    log(s, e.object, note, velocity, 1 + e.crossSystem, runtime.clock);
}

void Engine::setTransport(const Transport& t, int frames)
{
    blockLength = std::max(frames, 1);
    runtime.bpm = t.bpm > 5.0 && t.bpm < 999.0 ? t.bpm : 120.0;
    beatsPerBar = std::max(t.beatsPerBar, 0.5);
    runtime.transportPlaying = t.playing ? 1 : 0;
    if (t.host) {
        transportSeen = true;
        wasPlaying = t.playing;
    }
    runtime.busTuningActive = tuningActive ? 1 : 0;
}

void Engine::jump(double beat)
{
    stopGenerated();
    runtime.beat = beat;
}

void Engine::catchStep(int) {}

void Engine::finishCatchup()
{
    catchup.running = false;
    clearPending();
}

void Engine::endCatchup()
{
    if (!catchup.running) return;
    catchup.running = false;
    runtime.nextTick = runtime.clock;
}

void Engine::stopGenerated()
{
    serialWatermark = runtime.serialCounter;
    gestureWindowEnd[0] = gestureWindowEnd[1] = 0;
    clearPending();
    for (auto& system : voices)
        for (Voice& v : system)
            if (v.active && v.generated) v.off(0.5f, true);
}

void Engine::storeCheckpoint() {}

bool Engine::haltedGateOpen(int) const { return true; }

void Engine::panic()
{
    hold = false;
    serialWatermark = runtime.serialCounter;
    gestureWindowEnd[0] = gestureWindowEnd[1] = 0;
    clearPending();
    for (auto& system : voices)
        for (Voice& v : system)
            if (v.active) v.off(0.5f, true);
    muteDeadline = runtime.clock + std::max<int64_t>(8, int64_t(rate * kAusblendPanik));
    halted = true;
}

void Engine::command(const Command& c)
{
    pictureDue = true;
    const int s = c.system > 0 ? 1 : 0;
    switch (c.kind) {
    case kGeste: applyGesture(c.gesture, true); break;
    case kPanik: panic(); break;
    case kNoteSpielen:
        if (muteDeadline < 0) {
            const Tuning& t = voiceTuning();
            const int note = std::clamp(
                int(std::lround((param(s, erow::kTuneRegister) - 4.0f) * t.period + float(t.root) + 60.0f)), 0, 127);
            start(s, note, 0, float(note), 0.8f, true, 0, true);
        }
        break;
    case kHalten:
        hold = c.value != 0;
        break;
    default: break;
    }
}

void Engine::applyGesture(const Gesture& g, bool)
{
    if (g.tool == 2) return;
    world(g.system).input(g);
}

void Engine::replayLoop() {}

void Engine::resetProgram(int program)
{
    endCatchup();
    programmStart(runtime, program, values.data());
    runtime.secondSeeds[0] = int32_t(uint32_t(53 * program + 19871));
    runtime.secondSeeds[1] = int32_t(uint32_t(67 * program + 28411));
    for (int s = 0; s < 2; ++s) {
        std::fill(pitchMemory[s], pitchMemory[s] + Objects, -200.0f);
        objectCursor[s] = 0;
        undoAvailable[s] = false;
    }
    for (Checkpoint& k : checkpoints) k.beat = -1.0;
    lastBarStored = -1;
    softSilence();
    halted = transportSeen = wasPlaying = hostTimeMoves = false;
    expectedHostTime = lastHostTime = 0;
    muteDeadline = -1;
    panicGain = 1.0f;
    refresh(0.0f);
    publishPicture();
}

void Engine::restore(const Runtime& r, bool)
{
    catchup.running = false;
    silence();
    std::memcpy(static_cast<void*>(&runtime), &r, sizeof(Runtime));
    runtime.sampleRate = rate;
    for (int s = 0; s < 2; ++s) {
        std::fill(pitchMemory[s], pitchMemory[s] + Objects, -200.0f);
        objectCursor[s] = 0;
    }
    runtime.loopRecording = 0;
    runtime.activeVoices[0] = runtime.activeVoices[1] = 0;
    for (Checkpoint& k : checkpoints) k.beat = -1.0;
    lastBarStored = -1;
    halted = transportSeen = wasPlaying = hostTimeMoves = false;
    expectedHostTime = lastHostTime = 0;
    muteDeadline = -1;
    panicGain = 1.0f;
    refresh(0.0f);
    publishPicture();
}

void Engine::adopt(const Runtime& r, int mask, bool)
{
    endCatchup();
    for (int s = 0; s < 2; ++s) {
        if ((mask & (1 << s)) == 0) continue;
        world(s) = s == 0 ? r.worldA : r.worldB;
        world(s).clearSides();
        runtime.worldSeeds[s] = r.worldSeeds[s];
        runtime.secondSeeds[s] = r.secondSeeds[s];
        for (Body& b : world(s).bodies) b.lastCross = b.nextEmit = kKeineZeit;
        for (int64_t& t : world(s).lastHit) t = kKeineZeit;
    }
    clearPending();
}

void Engine::assetChanged(int system, bool video)
{
    const int s = system > 0 ? 1 : 0;
    if (video) {
        std::memset(world(s).lattice, 0, sizeof world(s).lattice);
        world(s).clearSides();
        return;
    }
    for (Voice& v : voices[s])
        if (v.active && v.sourceType == 4) {
            v.off(0.5f, true);
            v.active = false;
        }
}

void Engine::softSilence()
{
    hold = false;
    for (auto& system : voices)
        for (Voice& v : system) {
            if (!v.active) continue;
            v.detached = true;
            v.detachedRelease = kAusblendProgramm;
            v.frozen = true;
            v.off(0.5f, true);
            v.ampRelease = kAusblendProgramm;
        }
    clearKeys();
    gestureWindowEnd[0] = gestureWindowEnd[1] = 0;
    serialWatermark = runtime.serialCounter;
    runtime.pendingCount = 0;
    for (auto& z : noteTimes) std::fill(z, z + kNotenZeiten, kKeineZeit);
    noteTimeIndex[0] = noteTimeIndex[1] = 0;
}

} // namespace murv
