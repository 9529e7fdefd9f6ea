// Everything the engine remembers between blocks besides parameters and
// voices. Copied whole between threads and stored byte for byte, so the layout
// is fixed (little-endian, every gap an explicit zeroed filler).
#pragma once

#include "Tuning.h"
#include "World.h"

#include <cstddef>
#include <cstdint>

namespace murv {

// One scheduled note event.
struct Event {
    int64_t time = 0;
    int32_t system = 0;
    int32_t object = 0;
    float position = 0.0f;
    float strength = 0.0f;
    uint8_t crossSystem = 0;
    uint8_t luecke_[7] = {};
};

// One entry of the ring of played notes the page shows.
struct NoteLogEntry {
    int64_t serial = 0;
    int32_t system = 0;
    int32_t object = 0;
    int32_t note = 0;
    int32_t kind = 0;
    float value = 0.0f;
    int32_t luecke_ = 0;
    int64_t time = 0;
};

struct LoopEntry {
    Gesture gesture;
    double beat = 0.0;
};

constexpr int kSchleifenPlaetze = 1024;
constexpr int kWartendeNoten = 160;
constexpr int kLogPlaetze = 48;

struct Runtime {
    World worldA;
    World worldB;
    LoopEntry loop[kSchleifenPlaetze];
    int32_t loopCount = 0;
    int32_t loopBars = 2;
    uint8_t loopPlaying = 0;
    uint8_t loopRecording = 0;
    uint8_t luecke0_[6] = {};
    double loopStart = 0.0;
    double loopPhase = -1.0;
    Tuning spareTunings[2];
    int32_t worldSeeds[2] = {65087, 92377};
    int32_t secondSeeds[2] = {19871, 28411};
    Point liveLine[2];
    int32_t liveLineMask = 0;
    int32_t luecke1_ = 0;
    double sampleRate = 48000.0;
    Event pending[kWartendeNoten];
    int32_t pendingCount = 0;
    int32_t luecke2_ = 0;
    int64_t clock = 0;
    int64_t nextTick = 0;
    int64_t tickRemainder = 0;
    uint64_t serialCounter = 0;
    double beat = 0.0;
    double bpm = 120.0;
    NoteLogEntry noteLog[kLogPlaetze];
    int64_t logSerial = 0;
    int32_t logIndex = 0;
    float levels[4] = {};
    int32_t activeVoices[2] = {};
    float scopeA[128] = {};
    float scopeB[128] = {};
    int32_t objectNotes[2][Objects] = {};
    uint8_t transportPlaying = 0;
    uint8_t busTuningActive = 0;
    uint8_t luecke3_[2] = {};
    Tuning busTuningA;
    Tuning busTuningB;
    float inspectedSources[2][29] = {};
    float tractAreas[2][22] = {};
    float appliedModulation[2][24] = {};
};

// What stays in the record when it is stored: the bus tunings always go (the
// bus supplies them afresh); a patch also drops its running timing.
void fuerSpeichern(Runtime& r, bool patch);
// Stored bytes never bring tunings with them.
void nachLaden(Runtime& r);
// The sample rates a stored record may name.
constexpr double kRateMin = 1000.0;
constexpr double kRateMax = 1536000.0;

// Whether stored bytes may become a live runtime: wrong size, out-of-range
// counts and indices, and non-finite numbers the engine would read reject it.
bool gueltig(const Runtime& r);
bool gueltig(const void* bytes, size_t size);
// Older records kept gesture positions from before the tick's end: bodies
// that carry their position forward take it as their previous one.
void altePositionenUebernehmen(Runtime& r);
// The runtime of a program reset: seeds for program p, both worlds reset to
// their systems' kinds and scan points of the value vector.
void programmStart(Runtime& r, int p, const float* werte);

// The record's layout, which stored bytes depend on.
static_assert(offsetof(World, kind) == 0 && offsetof(World, count) == 4 && offsetof(World, edgeCount) == 8 &&
              offsetof(World, edgeHead) == 12 && offsetof(World, active) == 16 && offsetof(World, previous) == 20 &&
              offsetof(World, ticks) == 24 && offsetof(World, heldObject) == 28 &&
              offsetof(World, heldTool) == 32 && offsetof(World, anchorCount) == 36 &&
              offsetof(World, width) == 40 && offsetof(World, clock) == 48 && offsetof(World, pulseDue) == 56 &&
              offsetof(World, rng) == 64 && offsetof(World, rng2) == 68 && offsetof(World, bodies) == 72 &&
              offsetof(World, edges) == 6216 && offsetof(World, anchors) == 9288 &&
              offsetof(World, weight) == 9352 && offsetof(World, phase) == 9608 && offsetof(World, aux) == 9864 &&
              offsetof(World, lattice) == 10120 && offsetof(World, priorLattice) == 34696 &&
              offsetof(World, flowX) == 59272 && offsetof(World, flowY) == 83848 &&
              offsetof(World, line) == 108424 && offsetof(World, lastHit) == 108440 &&
              offsetof(World, markovAccumulator) == 108952 && offsetof(World, view) == 108960 &&
              offsetof(World, asleep) == 108972 && sizeof(World) == 108976);
static_assert(offsetof(Body, pos) == 0 && offsetof(Body, vel) == 8 && offsetof(Body, level) == 16 &&
              offsetof(Body, change) == 20 && offsetof(Body, glow) == 24 && offsetof(Body, age) == 28 &&
              offsetof(Body, size) == 32 && offsetof(Body, generation) == 36 && offsetof(Body, prev) == 40 &&
              offsetof(Body, crossFrom) == 48 && offsetof(Body, side) == 56 && offsetof(Body, lastCross) == 64 &&
              offsetof(Body, nextEmit) == 72 && offsetof(Body, lastEdge) == 80 && offsetof(Body, tag) == 84 &&
              offsetof(Body, held) == 88 && sizeof(Body) == 96);
static_assert(offsetof(Edge, a) == 0 && offsetof(Edge, b) == 8 && offsetof(Edge, value) == 16 &&
              offsetof(Edge, owner) == 20 && sizeof(Edge) == 24);
static_assert(offsetof(Gesture, system) == 0 && offsetof(Gesture, tool) == 4 && offsetof(Gesture, phase) == 8 &&
              offsetof(Gesture, object) == 12 && offsetof(Gesture, x) == 16 && offsetof(Gesture, y) == 20 &&
              offsetof(Gesture, vx) == 24 && offsetof(Gesture, vy) == 28 && sizeof(Gesture) == 32);
static_assert(offsetof(LoopEntry, gesture) == 0 && offsetof(LoopEntry, beat) == 32 && sizeof(LoopEntry) == 40);
static_assert(offsetof(Event, time) == 0 && offsetof(Event, system) == 8 && offsetof(Event, object) == 12 &&
              offsetof(Event, position) == 16 && offsetof(Event, strength) == 20 &&
              offsetof(Event, crossSystem) == 24 && sizeof(Event) == 32);
static_assert(offsetof(NoteLogEntry, serial) == 0 && offsetof(NoteLogEntry, system) == 8 &&
              offsetof(NoteLogEntry, object) == 12 && offsetof(NoteLogEntry, note) == 16 &&
              offsetof(NoteLogEntry, kind) == 20 && offsetof(NoteLogEntry, value) == 24 &&
              offsetof(NoteLogEntry, time) == 32 && sizeof(NoteLogEntry) == 40);
static_assert(offsetof(Runtime, worldA) == 0 && offsetof(Runtime, worldB) == 108976 &&
              offsetof(Runtime, loop) == 217952 && offsetof(Runtime, loopCount) == 258912 &&
              offsetof(Runtime, loopBars) == 258916 && offsetof(Runtime, loopPlaying) == 258920 &&
              offsetof(Runtime, loopRecording) == 258921 && offsetof(Runtime, loopStart) == 258928 &&
              offsetof(Runtime, loopPhase) == 258936 && offsetof(Runtime, spareTunings) == 258944 &&
              offsetof(Runtime, worldSeeds) == 259544 && offsetof(Runtime, secondSeeds) == 259552 &&
              offsetof(Runtime, liveLine) == 259560 && offsetof(Runtime, liveLineMask) == 259576 &&
              offsetof(Runtime, sampleRate) == 259584 && offsetof(Runtime, pending) == 259592 &&
              offsetof(Runtime, pendingCount) == 264712 && offsetof(Runtime, clock) == 264720 &&
              offsetof(Runtime, nextTick) == 264728 && offsetof(Runtime, tickRemainder) == 264736 &&
              offsetof(Runtime, serialCounter) == 264744 && offsetof(Runtime, beat) == 264752 &&
              offsetof(Runtime, bpm) == 264760 && offsetof(Runtime, noteLog) == 264768 &&
              offsetof(Runtime, logSerial) == 266688 && offsetof(Runtime, logIndex) == 266696 &&
              offsetof(Runtime, levels) == 266700 && offsetof(Runtime, activeVoices) == 266716 &&
              offsetof(Runtime, scopeA) == 266724 && offsetof(Runtime, scopeB) == 267236 &&
              offsetof(Runtime, objectNotes) == 267748 && offsetof(Runtime, transportPlaying) == 268260 &&
              offsetof(Runtime, busTuningActive) == 268261 && offsetof(Runtime, busTuningA) == 268264 &&
              offsetof(Runtime, busTuningB) == 268564 && offsetof(Runtime, inspectedSources) == 268864 &&
              offsetof(Runtime, tractAreas) == 269096 && offsetof(Runtime, appliedModulation) == 269272 &&
              sizeof(Runtime) == 269464);

} // namespace murv
