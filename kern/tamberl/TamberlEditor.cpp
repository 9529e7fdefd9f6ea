/*
 * An edit copies the current pattern, alters the copy and hands it to commit, which records undo
 * and publishes. live exposes the newest pattern as a raw pointer, while current, the undo and
 * redo stacks and retired own the patterns. A replaced pattern goes to retired, and collect drops
 * it from there once inUse no longer names it.
 */
#include "TamberlEditor.h"

#include <algorithm>
#include <cmath>

namespace tamberlseq {

namespace {

// Only 0 maps to 0, so the two seed functions, which answer 1 in that case, can't return 0.
// addEvent depends on this, as it reads seed 0 as not given.
std::uint32_t fmix32(std::uint32_t h) {
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  return h;
}

// Folds t into [0, len): with len 4, 9 becomes 1 and -0.5 becomes 3.5. The last check catches a
// tiny negative remainder that rounds to len itself once len is added.
double wickle(double t, double len) {
  if (t >= 0.0 && t < len) return t;
  double e = std::fmod(t, len);
  if (e < 0.0) e += len;
  return (e >= 0.0 && e < len) ? e : 0.0;
}

float einsKlemme(float v) {
  if (!(v > 0.0f)) return 0.0f; // NaN too
  return v > 1.0f ? 1.0f : v;
}

bool spurGut(int track) { return track >= 0 && track < Pattern::kTracks; }

struct Fund {
  int spur = -1;
  std::size_t index = 0;
};

// A position found in current also holds in a fresh copy of it, so callers can search first and
// copy only on success. A spur of -1 means no such id.
Fund finde(const Pattern& p, std::uint32_t id) {
  for (int k = 0; k < Pattern::kTracks; ++k) {
    const auto& ev = p.tracks[k].events;
    for (std::size_t i = 0; i < ev.size(); ++i)
      if (ev[i].id == id) return {k, i};
  }
  return {};
}

} // namespace

std::uint32_t defaultSeed(std::uint32_t id) {
  const std::uint32_t h = id * 0x9E3779B1u + 0x9E37A9F2u;
  return h == 0 ? 1u : fmix32(h);
}

std::uint32_t copiedSeed(std::uint32_t seed) {
  const std::uint32_t h = (seed ^ 0xA5A5A5A5u) + 0x9E3779B9u;
  return h == 0 ? 1u : fmix32(h);
}

Editor::Editor() {
  auto p = std::make_shared<const Pattern>();
  live.store(p.get(), std::memory_order_seq_cst);
  current = std::move(p);
}

Editor::~Editor() {
  live.store(nullptr, std::memory_order_seq_cst);
  retired.clear();
  redoStack.clear();
  undoStack.clear();
  current.reset();
}

std::shared_ptr<Pattern> Editor::kopie() const { return std::make_shared<Pattern>(*current); }

// alt holds the old pattern until live points to the new one; letting go earlier could free what
// live still names.
void Editor::publish(std::shared_ptr<const Pattern> p) {
  std::shared_ptr<const Pattern> alt = std::move(current);
  current = std::move(p);
  live.exchange(current.get(), std::memory_order_seq_cst);
  retired.push_back(std::move(alt));
  collect();
}

void Editor::collect() {
  const Pattern* gelesen = inUse.load(std::memory_order_seq_cst);
  retired.erase(std::remove_if(retired.begin(), retired.end(),
                               [gelesen](const std::shared_ptr<const Pattern>& r) {
                                 return r.get() != gelesen;
                               }),
                retired.end());
}

// Inside a group only the first commit records an undo step, so one undo reverts the whole group.
// Margins are computed here because the pattern is const once published.
void Editor::commit(std::shared_ptr<Pattern> p) {
  computeMargins(*p);
  if (groupDepth == 0 || !groupRecorded) {
    undoStack.push_back(current);
    if (undoStack.size() > kMaxUndo) undoStack.erase(undoStack.begin());
    groupRecorded = groupDepth > 0;
  }
  redoStack.clear();
  publish(std::move(p));
}

void Editor::beginGroup() {
  if (groupDepth++ == 0) groupRecorded = false;
}

void Editor::endGroup() {
  if (groupDepth > 0) --groupDepth;
}

// Publishes directly, since commit would clear the redo stack. nextId belongs to the pattern, so
// it goes back as well.
bool Editor::undo() {
  if (undoStack.empty()) return false;
  redoStack.push_back(current);
  auto p = std::move(undoStack.back());
  undoStack.pop_back();
  publish(std::move(p));
  return true;
}

bool Editor::redo() {
  if (redoStack.empty()) return false;
  undoStack.push_back(current);
  auto p = std::move(redoStack.back());
  redoStack.pop_back();
  publish(std::move(p));
  return true;
}

// Returns 0 if nothing was added. A non-finite t is refused here because wickle would quietly turn
// it into 0.
std::uint32_t Editor::addEvent(int track, double t, float vel, float place, std::uint32_t seed) {
  if (!spurGut(track) || !std::isfinite(t)) return 0;
  if (current->tracks[track].events.size() >= Track::kMaxEvents) return 0;
  auto p = kopie();
  Track& tr = p->tracks[track];
  Event e;
  e.id = p->nextId++;
  e.t = wickle(t, tr.loopLen);
  e.vel = einsKlemme(vel);
  e.place = einsKlemme(place);
  e.seed = seed != 0 ? seed : defaultSeed(e.id);
  const std::uint32_t id = e.id;
  tr.events.push_back(std::move(e));
  detail::sortTrack(tr);
  commit(std::move(p));
  return id;
}

bool Editor::removeEvent(std::uint32_t id) {
  const Fund f = finde(*current, id);
  if (f.spur < 0) return false;
  auto p = kopie();
  auto& ev = p->tracks[f.spur].events;
  ev.erase(ev.begin() + std::ptrdiff_t(f.index));
  commit(std::move(p));
  return true;
}

// A negative track keeps the event on its own. The size limit is checked only for a change of
// track, as a move within one adds nothing.
bool Editor::moveEvent(std::uint32_t id, double t, int track) {
  if (!std::isfinite(t) || track > 4) return false;
  const Fund f = finde(*current, id);
  if (f.spur < 0) return false;
  const int ziel = (track < 0 || track == f.spur) ? f.spur : track;
  if (ziel != f.spur && current->tracks[ziel].events.size() >= Track::kMaxEvents) return false;
  auto p = kopie();
  auto& von = p->tracks[f.spur].events;
  Event e = von[f.index];
  von.erase(von.begin() + std::ptrdiff_t(f.index));
  Track& zt = p->tracks[ziel];
  e.t = wickle(t, zt.loopLen);
  zt.events.push_back(std::move(e));
  detail::sortTrack(zt);
  commit(std::move(p));
  return true;
}

bool Editor::nudgeEvent(std::uint32_t id, double dt) {
  if (!std::isfinite(dt)) return false;
  const Fund f = finde(*current, id);
  if (f.spur < 0) return false;
  return moveEvent(id, current->tracks[f.spur].events[f.index].t + dt, -1);
}

bool Editor::setVelocity(std::uint32_t id, float v) {
  const Fund f = finde(*current, id);
  if (f.spur < 0) return false;
  auto p = kopie();
  p->tracks[f.spur].events[f.index].vel = einsKlemme(v);
  commit(std::move(p));
  return true;
}

bool Editor::setPlace(std::uint32_t id, float v) {
  const Fund f = finde(*current, id);
  if (f.spur < 0) return false;
  auto p = kopie();
  p->tracks[f.spur].events[f.index].place = einsKlemme(v);
  commit(std::move(p));
  return true;
}

// Null or default values are stored as an empty pointer. False means an unknown id or no change,
// and then no undo step is made.
bool Editor::setVals(std::uint32_t id, const HitVals* v) {
  const Fund f = finde(*current, id);
  if (f.spur < 0) return false;
  std::shared_ptr<const HitVals> neu;
  if (v) {
    HitVals s = *v;
    hitValsSanitize(s);
    if (!hitValsDefault(s)) neu = std::make_shared<const HitVals>(s);
  }
  const auto& alt = current->tracks[f.spur].events[f.index].x;
  if (!neu && !alt) return false;
  if (neu && alt && *neu == *alt) return false;
  auto p = kopie();
  p->tracks[f.spur].events[f.index].x = std::move(neu);
  commit(std::move(p));
  return true;
}

// Events past a shortened end stay in the track, so lengthening it again brings them back into
// range.
bool Editor::setLoopLen(int track, double len) {
  if (!spurGut(track) || !std::isfinite(len)) return false;
  auto p = kopie();
  p->tracks[track].loopLen = std::clamp(len, 1.0 / 64.0, 256.0);
  commit(std::move(p));
  return true;
}

// Zero and below are stored as 0, while 0.1 is raised to 0.25.
bool Editor::setGlobalLen(double len) {
  if (!std::isfinite(len)) return false;
  auto p = kopie();
  p->globalLen = len <= 0.0 ? 0.0 : std::clamp(len, 0.25, 4096.0);
  commit(std::move(p));
  return true;
}

// With a loop of 4, events at 1 and 3 gain copies at 5 and 7 and the loop becomes 8. Events at or
// past the old end are kept but not copied.
bool Editor::doubleTrack(int track) {
  if (!spurGut(track)) return false;
  const Track& alt = current->tracks[track];
  const double L = alt.loopLen;
  if (2.0 * L > 256.0) return false;
  std::size_t n = 0;
  for (const Event& e : alt.events)
    if (e.t < L) ++n;
  if (alt.events.size() + n > Track::kMaxEvents) return false;
  auto p = kopie();
  Track& tr = p->tracks[track];
  // Taken before the loop so that appended copies aren't copied again.
  const std::size_t anzahl = tr.events.size();
  for (std::size_t i = 0; i < anzahl; ++i) {
    if (!(tr.events[i].t < L)) continue;
    Event c = tr.events[i];
    c.t += L;
    c.id = p->nextId++;
    c.seed = copiedSeed(c.seed);
    tr.events.push_back(std::move(c));
  }
  tr.loopLen = 2.0 * L;
  detail::sortTrack(tr);
  commit(std::move(p));
  return true;
}

// Unlike setLoopLen, this deletes the events past the new end. The rest keep their order, so no
// sort is needed.
bool Editor::halveTrack(int track) {
  if (!spurGut(track)) return false;
  const double neu = current->tracks[track].loopLen * 0.5;
  if (neu < 1.0 / 64.0) return false;
  auto p = kopie();
  Track& tr = p->tracks[track];
  tr.loopLen = neu;
  tr.events.erase(std::remove_if(tr.events.begin(), tr.events.end(),
                                 [neu](const Event& e) { return e.t >= neu; }),
                  tr.events.end());
  commit(std::move(p));
  return true;
}

bool Editor::clearTrack(int track) {
  if (!spurGut(track) || current->tracks[track].events.empty()) return false;
  auto p = kopie();
  p->tracks[track].events.clear();
  commit(std::move(p));
  return true;
}

} // namespace tamberlseq
