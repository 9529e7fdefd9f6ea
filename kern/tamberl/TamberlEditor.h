// Owns the Tamberl pattern: every change makes a new version, kept in an undo
// history and handed to the audio thread through an atomic pointer.
//
// The editor has no lock of its own: all operations but acquire/release run
// on one editing thread, and its callers must not let calls overlap.
// acquire/release are the audio thread's side (one reader at a time); they
// neither allocate nor count references.
#pragma once

#include "TamberlMuster.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace tamberlseq {

class Editor {
public:
  static constexpr std::size_t kMaxUndo = 1000;

  std::atomic<const Pattern*> live{nullptr};
  std::atomic<const Pattern*> inUse{nullptr};
  std::shared_ptr<const Pattern> current;
  std::vector<std::shared_ptr<const Pattern>> undoStack;
  std::vector<std::shared_ptr<const Pattern>> redoStack;
  std::vector<std::shared_ptr<const Pattern>> retired;
  std::int32_t groupDepth = 0;
  bool groupRecorded = false;

  Editor();
  ~Editor();
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;

  void publish(std::shared_ptr<const Pattern> p);
  void collect();
  void commit(std::shared_ptr<Pattern> p);

  void beginGroup();
  void endGroup();
  bool undo();
  bool redo();

  std::uint32_t addEvent(int track, double t, float vel, float place, std::uint32_t seed);
  bool removeEvent(std::uint32_t id);
  bool moveEvent(std::uint32_t id, double t, int track);
  bool nudgeEvent(std::uint32_t id, double dt);
  bool setVelocity(std::uint32_t id, float v);
  bool setPlace(std::uint32_t id, float v);
  bool setVals(std::uint32_t id, const HitVals* v);
  bool setLoopLen(int track, double len);
  bool setGlobalLen(double len);
  bool doubleTrack(int track);
  bool halveTrack(int track);
  bool clearTrack(int track);

  std::string saveJson() const;
  bool loadJson(const std::string& text, std::string* error);

  // Audio thread: the pattern to read for this block (may be null), then
  // release it when the block is done.
  const Pattern* acquire() noexcept {
    for (;;) {
      const Pattern* p = live.load(std::memory_order_seq_cst);
      inUse.exchange(p, std::memory_order_seq_cst);
      if (live.load(std::memory_order_seq_cst) == p) return p;
    }
  }
  void release() noexcept { inUse.exchange(nullptr, std::memory_order_seq_cst); }

private:
  std::shared_ptr<Pattern> kopie() const;
};

// Seeds of new and of doubled events; never 0.
std::uint32_t defaultSeed(std::uint32_t id);
std::uint32_t copiedSeed(std::uint32_t seed);

} // namespace tamberlseq
