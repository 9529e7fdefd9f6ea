/*
 * Prepares the engine's record for its life outside a running engine: starting a program, being
 * stored, and coming back from stored bytes. programmStart makes a fresh record, fuerSpeichern
 * strips what must not be kept, and gueltig decides whether bytes may be used at all. nachLaden
 * and altePositionenUebernehmen then adjust an accepted record. The functions work in place on the
 * record handed to them and share only a constant default one.
 */
#include "Runtime.h"

#include "Parameter.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>

namespace murv {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the record is stored as it lies in memory");

namespace {

// Stored times are sample counts: within these bounds a rescale by any
// accepted rate ratio and every difference the engine takes stay in range.
constexpr int64_t kZeitGrenze = int64_t(1) << 52;
// A float the engine squares or sums stays finite below this.
constexpr float kWertGrenze = 1.0e9f;
// Positions and velocities live near the unit square.
constexpr float kOrtGrenze = 1.0e6f;

// The upper bound is as important as finiteness: squares of larger finite floats could still
// overflow to infinity.
bool endlich(float v) { return std::isfinite(v) && std::fabs(v) <= kWertGrenze; }
bool endlich(double v) { return std::isfinite(v) && std::fabs(v) <= 1.0e15; }
// No separate finiteness test is needed, since NaN fails every comparison and infinity exceeds the
// bound.
bool endlich(Point p) { return std::fabs(p.x) <= kOrtGrenze && std::fabs(p.y) <= kOrtGrenze; }
bool zeit(int64_t t) { return t >= -kZeitGrenze && t <= kZeitGrenze; }
// Looks at the raw byte, so a stored value other than 0 or 1 is found before anything reads it as
// a flag.
bool bit(const void* b) { return *static_cast<const uint8_t*>(b) <= 1u; }

bool alleEndlich(const float* v, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (!endlich(v[i])) return false;
    return true;
}

bool koerperGueltig(const Body& b)
{
    if (!endlich(b.pos) || !endlich(b.vel) || !endlich(b.prev) || !endlich(b.crossFrom)) return false;
    // Levels, sizes and generations drive notes and modulation routes every tick.
    if (!endlich(b.level) || !endlich(b.change) || !endlich(b.glow) || !endlich(b.age) || !endlich(b.size) ||
        !endlich(b.generation))
        return false;
    if (!zeit(b.lastCross) || !zeit(b.nextEmit)) return false;
    return b.lastEdge >= -1 && b.lastEdge <= 127 && bit(&b.held);
}

bool weltGueltig(const World& w)
{
    // The cast folds two tests into one: a negative kind turns into a huge unsigned number and
    // fails as well.
    if (uint32_t(w.kind) > 21u) return false;
    if (w.count < 1 || w.count > Objects) return false;
    // The count may reach 128, a full store, but the head is an index and ends at 127.
    if (uint32_t(w.edgeCount) > 128u || uint32_t(w.edgeHead) > 127u) return false;
    if (w.anchorCount < 1 || w.anchorCount > 8) return false;
    if (uint32_t(w.active) > 63u || uint32_t(w.previous) > 63u) return false;
    if (w.heldObject < -1 || w.heldObject > 63 || w.heldTool < -1 || w.heldTool > 13) return false;
    if (!endlich(w.clock) || !endlich(w.pulseDue)) return false;
    // The display sizes its lattice reads by the width before a tick sets it.
    if (w.width != 48 && w.width != 96) return false;
    // Goes through all bodies, not just the first count, so leftovers in unused places must be
    // valid too.
    for (const Body& b : w.bodies)
        if (!koerperGueltig(b)) return false;
    // Anchors and the per-body values feed the steps every tick: a NaN there
    // would spread into the bodies and never leave.
    for (const Point& a : w.anchors)
        if (!endlich(a)) return false;
    for (const Edge& e : w.edges)
        if (!endlich(e.a) || !endlich(e.b) || !endlich(e.value) || e.owner < -1 || e.owner > 63) return false;
    for (const int64_t t : w.lastHit)
        if (!zeit(t)) return false;
    if (!alleEndlich(w.weight, Objects) || !alleEndlich(w.phase, Objects) || !alleEndlich(w.aux, Objects) ||
        !alleEndlich(w.line, 4) || !endlich(w.markovAccumulator) || !bit(&w.asleep))
        return false;
    // Each grid is contiguous in memory and is checked as one flat run of floats.
    constexpr size_t zellen = size_t(kGitterZeilen) * kGitterSpalten;
    return alleEndlich(&w.lattice[0][0], zellen) && alleEndlich(&w.priorLattice[0][0], zellen) &&
           alleEndlich(&w.flowX[0][0], zellen) && alleEndlich(&w.flowY[0][0], zellen) && alleEndlich(w.view, 3);
}

const Runtime kStandard{};

// Puts hits, crossings and emits far before time 0, where fuerSpeichern sets a patch's clock. Both
// numbers lie within the bounds zeit accepts, so the stored record still passes gueltig.
void zeitVergessen(World& w)
{
    for (auto& t : w.lastHit) t = -999999999;
    for (auto& b : w.bodies) b.lastCross = b.nextEmit = -999999;
}

} // namespace

// Changes the record itself, so a running engine's state should be handed over as a copy.
void fuerSpeichern(Runtime& r, bool patch)
{
    r.busTuningA = Tuning{};
    r.busTuningB = Tuning{};
    r.busTuningActive = 0;
    if (!patch) return;
    zeitVergessen(r.worldA);
    zeitVergessen(r.worldB);
    // Emptying the count is enough: gueltig checks only the events below it.
    r.pendingCount = 0;
    // The three go together, since gueltig refuses a next tick more than 8192 samples past the
    // clock.
    r.clock = r.nextTick = r.tickRemainder = 0;
    r.serialCounter = 0;
    r.beat = 0.0;
    r.logSerial = 0;
    r.logIndex = 0;
}

void nachLaden(Runtime& r)
{
    // The spare tunings are cleared only here; fuerSpeichern leaves them in the record.
    r.spareTunings[0] = r.spareTunings[1] = Tuning{};
    r.busTuningA = r.busTuningB = Tuning{};
    r.busTuningActive = 0;
}

// The rate test is written as a negation so that NaN, which fails both comparisons, is rejected.
// Counts are checked before the loops that use them as limits.
bool gueltig(const Runtime& r)
{
    // The rate the times were counted at; restore rescales them to its own.
    if (!(r.sampleRate >= kRateMin && r.sampleRate <= kRateMax)) return false;
    if (r.clock < 0 || r.clock > kZeitGrenze || r.nextTick < 0 || r.nextTick > r.clock + 8192 ||
        uint64_t(r.tickRemainder) > 119u)
        return false;
    if (!endlich(r.beat) || !std::isfinite(r.bpm) || r.bpm < 5.0 || r.bpm > 999.0) return false;
    if (uint32_t(r.pendingCount) > uint32_t(kWartendeNoten) || uint32_t(r.loopCount) > uint32_t(kSchleifenPlaetze))
        return false;
    if (r.loopBars < 1 || r.loopBars > 8 || !bit(&r.loopPlaying) || !bit(&r.loopRecording)) return false;
    if (!endlich(r.loopStart) || !endlich(r.loopPhase)) return false;
    if (r.logIndex < 0 || r.logSerial < 0 || r.logSerial > kZeitGrenze) return false;
    if (!endlich(r.liveLine[0]) || !endlich(r.liveLine[1]) || uint32_t(r.liveLineMask) > 15u) return false;
    if (!bit(&r.transportPlaying) || !bit(&r.busTuningActive)) return false;
    if (!weltGueltig(r.worldA) || !weltGueltig(r.worldB)) return false;
    // Only waiting events are checked; places past the count may hold anything.
    for (int i = 0; i < r.pendingCount; ++i) {
        const Event& e = r.pending[i];
        if (uint32_t(e.system) > 1u || uint32_t(e.object) >= uint32_t(Objects)) return false;
        if (!zeit(e.time) || !endlich(e.position) || !endlich(e.strength) || e.crossSystem > 1u) return false;
    }
    for (int i = 0; i < r.loopCount; ++i) {
        const LoopEntry& e = r.loop[i];
        const Gesture& g = e.gesture;
        if (uint32_t(g.system) > 1u || uint32_t(g.tool) > 13u || uint32_t(g.phase) > 2u || g.object < -1 ||
            g.object >= Objects || !endlich(e.beat))
            return false;
        if (!endlich(g.x) || !endlich(g.y) || !endlich(g.vx) || !endlich(g.vy)) return false;
    }
    for (const NoteLogEntry& e : r.noteLog)
        if (!endlich(e.value) || !zeit(e.time) || e.serial < 0 || e.serial > kZeitGrenze) return false;
    // What the page and the routes read before the first block writes them again.
    return alleEndlich(r.levels, 4) && alleEndlich(r.scopeA, 128) && alleEndlich(r.scopeB, 128) &&
           alleEndlich(&r.inspectedSources[0][0], 2 * 29) && alleEndlich(&r.tractAreas[0][0], 2 * 22) &&
           alleEndlich(&r.appliedModulation[0][0], 2 * 24);
}

bool gueltig(const void* bytes, size_t size)
{
    // The size must match exactly, and it is tested before a single byte is read.
    if (bytes == nullptr || size != sizeof(Runtime)) return false;
    // Stored bytes need not be aligned: look at an aligned copy.
    auto r = std::make_unique<Runtime>();
    std::memcpy(static_cast<void*>(r.get()), bytes, sizeof(Runtime));
    return gueltig(*r);
}

void altePositionenUebernehmen(Runtime& r)
{
    for (World* w : {&r.worldA, &r.worldB}) {
        // Only kinds 0 to 5 and 15 go on to the copy; the other worlds keep their stored previous
        // positions.
        if (w->kind >= 6 && w->kind != 15) continue;
        for (auto& b : w->bodies) b.prev = b.pos;
    }
}

// werte must point to a whole parameter vector, such as factory returns, because both systems'
// blocks are read from it.
void programmStart(Runtime& r, int p, const float* werte)
{
    // The copy comes first, as it would wipe out the seeds and worlds set below.
    std::memcpy(static_cast<void*>(&r), &kStandard, sizeof(Runtime));
    // Program 0 gets the seeds a default Runtime carries, 65087 and 92377; the formula alone would
    // give A 64937. Program 1 gets 65074 and 92616.
    r.worldSeeds[0] = p == 0 ? 65087 : p * 137 + 64937;
    r.worldSeeds[1] = p * 239 + 92377;
    World* welten[2] = {&r.worldA, &r.worldB};
    for (int s = 0; s < 2; ++s) {
        const float* block = werte + (s == 0 ? kSystemA : kSystemB);
        welten[s]->reset(int(block[zeile::mode]), unsigned(r.worldSeeds[s]), int(block[zeile::listeners]));
    }
}

} // namespace murv
