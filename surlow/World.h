// One system's world: up to 64 bodies in the unit square, of one of 22 kinds,
// whose crossings of the trigger line and own events become notes. A plain
// value without pointers, so the engine copies, swaps and stores it whole.
#pragma once

#include "Ansichten.h"

#include <cstdint>

namespace murv {

struct Point {
    float x = 0.0f;
    float y = 0.0f;
};

constexpr int Objects = 64;
constexpr int kKanten = 128;
constexpr int kTreffer = 128;
constexpr int kGitterSpalten = 96;
constexpr int kGitterZeilen = 64;
constexpr int kWeltArten = 22;

// Relative rows of a system block and the global rows the world reads
// (checked against the parameter table by the tests).
namespace zeile {
constexpr int mode = 0, rate = 6, force = 7, damping = 8, detail = 9, threshold = 10, rearm = 11,
              readout = 12, window = 13, listeners = 14, rule = 15, symmetry = 16, back = 17;
// Scan point v's readout override sits at pointReadout + 2 v, its window one row later.
constexpr int pointReadout = 383;
constexpr int x1 = 4, y1 = 5, x2 = 6, y2 = 7, direction = 8, eco = 16;
} // namespace zeile

struct Body {
    Point pos{0.5f, 0.5f};
    Point vel{};
    float level = 0.0f;
    float change = 0.0f;
    float glow = 0.0f;
    float age = 0.0f;
    float size = 0.0f;
    float generation = 0.0f;
    Point prev{0.5f, 0.5f};
    Point crossFrom{0.5f, 0.5f};
    int32_t side = 0;
    int32_t luecke0_ = 0;
    int64_t lastCross = -999999;
    int64_t nextEmit = -999999;
    int32_t lastEdge = -1;
    int32_t tag = 0;
    bool held = false;
    uint8_t luecke1_[7] = {};
};

struct Edge {
    Point a{0.5f, 0.5f};
    Point b{0.5f, 0.5f};
    float value = 0.0f;
    int32_t owner = -1;
};

struct Hit {
    int32_t object = 0;
    bool crossing = false;
    float offset = 0.0f;
    float position = 0.0f;
    float strength = 0.0f;
};

struct Hits {
    Hit hits[kTreffer];
    int32_t count = 0;
};

struct Gesture {
    int32_t system = 0;
    int32_t tool = 0;   // 0..13
    int32_t phase = 0;  // 0 press, 1 drag, 2 release
    int32_t object = -1;
    float x = 0.0f, y = 0.0f, vx = 0.0f, vy = 0.0f;
};

// The tools the editor offers for each kind, −1 for an empty place.
extern const int fieldTools[kWeltArten][3];

// Value noise over the integer lattice, in [0, 1), and its corner values.
float gitterRauschen(float x, float y);
float gitterEcke(int32_t i, int32_t j);

struct World {
    int32_t kind = 0;
    int32_t count = 16;
    int32_t edgeCount = 0;
    int32_t edgeHead = 0;
    int32_t active = 0;
    int32_t previous = 0;
    int32_t ticks = 0;  // the record's `tick`: ticks since the reset
    int32_t heldObject = -1;
    int32_t heldTool = -1;
    int32_t anchorCount = 3;
    int32_t width = 96;
    int32_t luecke0_ = 0;
    double clock = 0.0;
    double pulseDue = 0.0;
    uint32_t rng = 1;
    uint32_t rng2 = 1;
    Body bodies[Objects] = {};
    Edge edges[kKanten] = {};
    Point anchors[8] = {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f},
                        {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}};
    float weight[Objects] = {};
    float phase[Objects] = {};
    float aux[Objects] = {};
    float lattice[kGitterZeilen][kGitterSpalten] = {};
    float priorLattice[kGitterZeilen][kGitterSpalten] = {};
    float flowX[kGitterZeilen][kGitterSpalten] = {};
    float flowY[kGitterZeilen][kGitterSpalten] = {};
    float line[4] = {};
    int64_t lastHit[Objects] = {};
    float markovAccumulator = 0.0f;
    int32_t luecke1_ = 0;
    float view[3] = {1.0f, -0.52f, 0.05f};
    bool asleep = false;
    uint8_t luecke2_[3] = {};

    void reset(int kind, unsigned int seed, int scanPoints);
    void tick(const float* system, const float* global, float force, double dt, double engineRate,
              long long time, const VideoView& video, Hits& hits);
    void input(const Gesture& g);
    void strike(int object, float amount);
    void clearSides();
    int closest(float x, float y) const;
    void emit(int object, float offset, float position, float strength, long long time, Hits& hits);
    void addEdge(Point a, Point b, float value, int owner);

    // The family steps, one per group of kinds.
    void vectors(const float* system, float force, float advance, long long time, Hits& hits);
    // The grid step (the name `lattice` belongs to the layer).
    void grid(const float* system, float force, float advance, const VideoView& video, long long time,
              Hits& hits);
    void graph(const float* system, float force, float advance, long long time, Hits& hits);
    void growth(const float* system, float force, float advance, long long time, Hits& hits);

    // Draws of the two generators, u in [0, 1).
    float zufall();
    float zufall2();
};

// The image every reset starts from.
extern const World emptyWorld;

// Whether a tick of this kind may write the lattice, the prior lattice or the
// flow fields; the other kinds only read them.
bool felderImTick(int kind);

static_assert(sizeof(Point) == 8);
static_assert(sizeof(Body) == 96);
static_assert(sizeof(Edge) == 24);
static_assert(sizeof(Gesture) == 32);
static_assert(sizeof(World) == 108976, "the world is stored byte for byte");

} // namespace murv
