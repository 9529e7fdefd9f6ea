// Following the host transport: tempo, bar length, stop and start, jump
// detection, checkpoints at bar lines and the re-simulation after a jump,
// spread over blocks so that no block does more than 120 extra ticks.
#include "Engine.h"

#include <algorithm>
#include <cmath>

namespace murv {

namespace {

constexpr int kHost = 1;

// Moves every sample time a world holds, so a world re-simulated in
// checkpoint time continues in the engine's own clock.
void verschiebe(World& w, int64_t d)
{
    // Every stored time moves by the same d, which may be negative, so the distances between them
    // stay as simulated.
    for (Body& b : w.bodies) {
        b.lastCross += d;
        b.nextEmit += d;
    }
    for (int64_t& t : w.lastHit) t += d;
}

} // namespace

void Engine::setTransport(const Transport& t, int frames)
{
    blockLength = std::max(frames, 1);
    // A NaN tempo fails both comparisons and so falls back to 120 as well.
    runtime.bpm = t.bpm > 5.0 && t.bpm < 999.0 ? t.bpm : 120.0;
    beatsPerBar = std::isfinite(t.beatsPerBar) ? std::max(t.beatsPerBar, 0.5) : 4.0;
    runtime.transportPlaying = t.playing ? 1 : 0;
    const bool hostModus = int(values[erow::kClockMode]) == kHost;

    if (t.host) {
        // Acts on the change from playing to stopped, not on every stopped block. In host mode a
        // first block that arrives stopped also counts as a stop.
        if (!t.playing && (wasPlaying || (!transportSeen && hostModus))) {
            stopGenerated();
            halted = true;
        } else if (t.playing && !wasPlaying) {
            halted = false;
        }
        // Stays set once the sample time has changed. Until then a constant 0 may just be a host
        // that doesn't count, and jumps are judged by the beat instead.
        if (transportSeen && t.hasSampleTime && t.sampleTime != lastHostTime) hostTimeMoves = true;
        const bool zeitBrauchbar = t.hasSampleTime && (hostTimeMoves || t.sampleTime != 0);

        // A position that is not a number is no position.
        if (hostModus && t.playing && std::isfinite(t.beat)) {
            bool sprung = false;
            if (transportSeen) {
                if (zeitBrauchbar) {
                    // Two samples of slack absorb rounding: after a playing block of 512 frames at
                    // 1000, 1513 is continuous and 1600 is a jump.
                    const int64_t d = t.sampleTime - expectedHostTime;
                    sprung = d > 2 || d < -2;
                } else {
                    sprung = std::fabs(t.beat - runtime.beat) > 0.08;
                }
            }
            if (sprung) {
                jump(t.beat);
            } else if (!wasPlaying || std::fabs(t.beat - runtime.beat) > 0.001) {
                // Small drift is taken over without touching the worlds; below 0.001 beats the
                // engine's own running position stays.
                runtime.beat = t.beat;
            }
        }
        if (t.hasSampleTime) {
            lastHostTime = t.sampleTime;
            expectedHostTime = t.sampleTime + (t.playing ? int64_t(frames) : 0);
        }
        transportSeen = true;
        wasPlaying = t.playing;
    }
    runtime.busTuningActive = tuningActive ? 1 : 0;
}

void Engine::stopGenerated()
{
    // Remembers the newest serial at the stop. haltedGateOpen() opens only for keys above it, so
    // keys already held don't keep a halted world sounding.
    serialWatermark = runtime.serialCounter;
    runtime.pendingCount = 0;
    gestureWindowEnd[0] = gestureWindowEnd[1] = 0;
    runtime.worldA.clearSides();
    runtime.worldB.clearSides();
    for (auto& stimmen : voices)
        for (Voice& v : stimmen)
            if (v.active && v.generated) v.off(0.5f, true);
}

bool Engine::haltedGateOpen(int system) const
{
    if (!halted || runtime.clock < gestureWindowEnd[system]) return true;
    // A key pressed after the stop lets its world keep playing.
    for (const Key& k : keys[system])
        if (k.active && k.serial > serialWatermark) return true;
    return false;
}

void Engine::storeCheckpoint()
{
    if (int(values[erow::kClockMode]) != kHost || runtime.transportPlaying == 0) return;
    const double takt = std::floor(runtime.beat / beatsPerBar + 1e-9);
    // Written as a negation so that a NaN is turned away too, and the cast below stays within 32
    // bits.
    if (!(std::fabs(takt) < 2e9)) return;
    const int32_t i = int32_t(takt);
    if (i == lastBarStored) return;
    lastBarStored = i;
    // The last three bars stored consecutively share a ring. The added 3 keeps bars before zero in
    // range: bar -1 goes to slot 2.
    Checkpoint& c = checkpoints[((i % 3) + 3) % 3];
    c.worldA = runtime.worldA;
    c.worldB = runtime.worldB;
    c.voiceSeeds[0] = uint32_t(runtime.secondSeeds[0]);
    c.voiceSeeds[1] = uint32_t(runtime.secondSeeds[1]);
    c.beat = runtime.beat;
    // The tick that stores may fall a little after the bar line, so the line itself is kept beside
    // the actual beat; jump() tests its target against the line.
    c.nominalBeat = beatsPerBar * double(i);
    c.loopPhase = runtime.loopPhase;
    c.tickRemainder = runtime.tickRemainder;
    c.clock = runtime.clock;
}

void Engine::jump(double x)
{
    bildGeaendert(kBildAlles);
    stopGenerated();
    const double bpm = runtime.bpm;
    const Checkpoint* c = nullptr;
    for (const Checkpoint& k : checkpoints) {
        // A checkpoint serves if the target has reached its bar line and lies less than a second
        // past it. At 120 bpm, one at beat 8 serves targets up to just under 10; the latest that
        // fits wins.
        if (k.beat < 0.0 || x + 1e-5 < k.nominalBeat || (x - k.beat) * 60.0 / bpm >= 1.0) continue;
        if (c == nullptr || k.beat > c->beat) c = &k;
    }

    if (c != nullptr) {
        runtime.worldA = c->worldA;
        runtime.worldB = c->worldB;
        runtime.secondSeeds[0] = int32_t(c->voiceSeeds[0]);
        runtime.secondSeeds[1] = int32_t(c->voiceSeeds[1]);
        runtime.loopPhase = c->loopPhase;
        runtime.beat = x;
        catchup.running = true;
        catchup.steps = 0;
        // The distance in beats becomes samples on the checkpoint's clock: one beat at 120 bpm and
        // 48000 Hz is 24000 samples, or 60 ticks.
        catchup.target = c->clock + std::llround((x - c->beat) * 60.0 * rate / bpm);
        catchup.clock = c->clock;
        catchup.remainder = c->tickRemainder;
        catchup.beat = c->beat;
        catchup.lastClock = runtime.clock;
        catchup.budget = 120.0;
        runtime.nextTick = runtime.clock;
        clearPending();
        if (catchup.clock >= catchup.target) finishCatchup();
        return;
    }

    // No bar close enough: start the worlds afresh at the target, deterministically.
    for (int s = 0; s < 2; ++s) {
        World& w = world(s);
        w.reset(int(param(s, erow::kMotionMode)), unsigned(runtime.worldSeeds[s]), int(param(s, erow::kMotionListeners)));
        // Sets the world's time to the target in seconds, beat 8 at 120 bpm being 4 s. Seeds and
        // time depend on no earlier playing, so the same jump starts alike.
        w.clock = std::max(x, 0.0) * 60.0 / bpm;
        runtime.secondSeeds[s] = int32_t((uint32_t(runtime.worldSeeds[s]) & ~1u) ^ 0xA31E259Bu);
    }
    catchup.running = false;
    runtime.loopPhase = -1.0;
    runtime.beat = x;
    runtime.tickRemainder = 0;
    runtime.nextTick = runtime.clock;
    clearPending();
}

void Engine::catchStep(int maxTicks)
{
    const double bpm = runtime.bpm;
    while (catchup.running && maxTicks > 0 && catchup.steps < int(catchup.budget) && catchup.clock < catchup.target) {
        // tick() reads the engine's clock, remainder and beat, so they are lent the replay's
        // values for one step and put back after it; the sounding engine's time doesn't move.
        const int64_t uhr = runtime.clock, rest = runtime.tickRemainder;
        const double beat = runtime.beat;
        runtime.clock = catchup.clock;
        runtime.tickRemainder = catchup.remainder;
        runtime.beat = catchup.beat;
        tick(true);
        // Carries the fraction of a tick along so that 120 ticks make exactly one second: 44100 Hz
        // gives 367 samples with 60 left over, then 368 with none.
        const int64_t a = std::llround(rate) + catchup.remainder;
        const int64_t n = a / 120;
        catchup.remainder = a % 120;
        catchup.clock += n;
        catchup.beat += double(n) * bpm / (rate * 60.0);
        runtime.clock = uhr;
        runtime.tickRemainder = rest;
        runtime.beat = beat;
        ++catchup.steps;
        --maxTicks;
    }
    if (catchup.running && (catchup.steps >= int(catchup.budget) || catchup.clock >= catchup.target)) finishCatchup();
}

void Engine::finishCatchup()
{
    // The replay moves in whole ticks and may pass the target. The next live tick waits out that
    // excess: 100 samples too far means a tick due 100 samples from now.
    runtime.nextTick = runtime.clock + std::max<int64_t>(0, catchup.clock - catchup.target);
    runtime.tickRemainder = catchup.remainder;
    // Maps the target onto the present clock, so the worlds' stored times hold in engine time
    // again.
    const int64_t d = runtime.clock - catchup.target;
    verschiebe(runtime.worldA, d);
    verschiebe(runtime.worldB, d);
    catchup.running = false;
    clearPending();
}

void Engine::endCatchup()
{
    if (!catchup.running) return;
    catchup.running = false;
    // An abandoned replay makes the next tick due at once; with none running, the schedule is left
    // alone.
    runtime.nextTick = runtime.clock;
}

} // namespace murv
