#include "Runtime.h"

#include "Parameter.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>

namespace murv {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the record is stored as it lies in memory");

namespace {

bool endlich(float v) { return std::isfinite(v); }
bool endlich(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

bool alleEndlich(const float* v, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

bool weltGueltig(const World& w)
{
    if (uint32_t(w.kind) > 21u) return false;
    if (w.count < 1 || w.count > Objects) return false;
    if (uint32_t(w.edgeCount) > 128u || uint32_t(w.edgeHead) > 127u) return false;
    if (w.anchorCount < 1 || w.anchorCount > 8) return false;
    if (uint32_t(w.active) > 63u || uint32_t(w.previous) > 63u) return false;
    if (w.heldObject > 63) return false;
    if (!std::isfinite(w.clock)) return false;
    // The display sizes its lattice reads by the width before a tick sets it.
    if (w.width != 48 && w.width != 96) return false;
    for (const Body& b : w.bodies)
        if (!endlich(b.pos) || !endlich(b.vel) || b.lastEdge > 127) return false;
    // Anchors and the per-body values feed the steps every tick: a NaN there
    // would spread into the bodies and never leave.
    for (const Point& a : w.anchors)
        if (!endlich(a)) return false;
    for (const Edge& e : w.edges)
        if (!endlich(e.a) || !endlich(e.b) || !endlich(e.value)) return false;
    if (!alleEndlich(w.weight, Objects) || !alleEndlich(w.phase, Objects) || !alleEndlich(w.aux, Objects) ||
        !endlich(w.markovAccumulator))
        return false;
    constexpr size_t zellen = size_t(kGitterZeilen) * kGitterSpalten;
    return alleEndlich(&w.lattice[0][0], zellen) && alleEndlich(&w.priorLattice[0][0], zellen) &&
           alleEndlich(&w.flowX[0][0], zellen) && alleEndlich(&w.flowY[0][0], zellen) && alleEndlich(w.view, 3);
}

const Runtime kStandard{};

void zeitVergessen(World& w)
{
    for (auto& t : w.lastHit) t = -999999999;
    for (auto& b : w.bodies) b.lastCross = b.nextEmit = -999999;
}

} // namespace

void fuerSpeichern(Runtime& r, bool patch)
{
    r.busTuningA = Tuning{};
    r.busTuningB = Tuning{};
    r.busTuningActive = 0;
    if (!patch) return;
    zeitVergessen(r.worldA);
    zeitVergessen(r.worldB);
    r.pendingCount = 0;
    r.clock = r.nextTick = r.tickRemainder = 0;
    r.serialCounter = 0;
    r.beat = 0.0;
    r.logSerial = 0;
    r.logIndex = 0;
}

void nachLaden(Runtime& r)
{
    r.spareTunings[0] = r.spareTunings[1] = Tuning{};
    r.busTuningA = r.busTuningB = Tuning{};
    r.busTuningActive = 0;
}

bool gueltig(const Runtime& r)
{
    if (r.clock < 0 || r.nextTick < 0 || r.nextTick > r.clock + 8192 || uint64_t(r.tickRemainder) > 119u)
        return false;
    if (!std::isfinite(r.beat) || !std::isfinite(r.bpm) || r.bpm < 5.0 || r.bpm > 999.0) return false;
    if (uint32_t(r.pendingCount) > uint32_t(kWartendeNoten) || uint32_t(r.loopCount) > uint32_t(kSchleifenPlaetze))
        return false;
    if (r.loopBars < 1 || r.loopBars > 8 || r.logIndex < 0) return false;
    if (!weltGueltig(r.worldA) || !weltGueltig(r.worldB)) return false;
    for (int i = 0; i < r.pendingCount; ++i) {
        const Event& e = r.pending[i];
        if (uint32_t(e.system) > 1u || uint32_t(e.object) >= uint32_t(Objects)) return false;
        if (!endlich(e.position) || !endlich(e.strength)) return false;
    }
    for (int i = 0; i < r.loopCount; ++i) {
        const LoopEntry& e = r.loop[i];
        if (uint32_t(e.gesture.system) > 1u || !std::isfinite(e.beat)) return false;
        if (!endlich(e.gesture.x) || !endlich(e.gesture.y) || !endlich(e.gesture.vx) || !endlich(e.gesture.vy))
            return false;
    }
    return true;
}

bool gueltig(const void* bytes, size_t size)
{
    if (bytes == nullptr || size != sizeof(Runtime)) return false;
    // Stored bytes need not be aligned: look at an aligned copy.
    auto r = std::make_unique<Runtime>();
    std::memcpy(static_cast<void*>(r.get()), bytes, sizeof(Runtime));
    return gueltig(*r);
}

void altePositionenUebernehmen(Runtime& r)
{
    for (World* w : {&r.worldA, &r.worldB}) {
        if (w->kind >= 6 && w->kind != 15) continue;
        for (auto& b : w->bodies) b.prev = b.pos;
    }
}

void programmStart(Runtime& r, int p, const float* werte)
{
    std::memcpy(static_cast<void*>(&r), &kStandard, sizeof(Runtime));
    r.worldSeeds[0] = p == 0 ? 65087 : p * 137 + 64937;
    r.worldSeeds[1] = p * 239 + 92377;
    World* welten[2] = {&r.worldA, &r.worldB};
    for (int s = 0; s < 2; ++s) {
        const float* block = werte + (s == 0 ? kSystemA : kSystemB);
        welten[s]->reset(int(block[zeile::mode]), unsigned(r.worldSeeds[s]), int(block[zeile::listeners]));
    }
}

} // namespace murv
