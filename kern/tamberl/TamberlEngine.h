// Tamberl synthesis engine: eight sound slots of three voices each, mixed with
// coupling, constant-power pan, a small feedback-delay room and a soft clip.
// Plain C++ without JUCE; all calls on one engine come from one thread.
#pragma once

#include <cstdint>
#include <memory>

namespace tamberl {

struct SlotParams {
  std::int32_t soundClass = 1; // 0 kick, 1 tom, 2 snare, 3 metal, 4 clap, 5 shaker
  float tune = 0.5f;
  float body = 0.5f;
  float hit = 0.5f;
  float material = 0.5f;
  float snap = 0.5f;
  float fixedHz = 0.0f;
  float exciterGain = 1.0f;
  float exciterMix = 0.0f;
  float gain = 1.0f;
  float pan = 0.0f;
  float coupleSend = 1.0f;
  std::int32_t chokeGroup = -1;
  float sizzle = 0.5f;
  float scatter = 0.5f;
  float spacing = 0.5f;
  float spare = 0.5f;
  float form = 0.0f;
  std::int32_t soundCode = 1;
};

struct Globals {
  float space = 0.0f;
  float couple = 0.0f;
  float life = 0.5f;
  bool noiseless = false;
};

// Per-hit offsets: tune in semitones, pan added to the slot's pan, the others
// added to the slot's values and clamped to 0..1.
struct HitMod {
  float tune = 0.0f;
  float body = 0.0f;
  float hit = 0.0f;
  float material = 0.0f;
  float snap = 0.0f;
  float form = 0.0f;
  float pan = 0.0f;
};

// Transient keeps the sample's first 20 ms; any other value keeps its LPC residual.
enum class ExciterMode : int { Transient = 0, Residual = 1 };

// The voices' random generator (xorshift32).
struct Rng {
  std::uint32_t x = 1;
  std::uint32_t next() {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  }
  float uniform() { return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f); }
};

class Engine {
public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  void prepare(double rate, int block);
  void reset();
  void setSlot(int slot, const SlotParams& p);
  const SlotParams& slot(int slot) const;
  void setGlobals(const Globals& g);
  double sampleRate() const;
  float lastBusPeak() const;
  int activeVoices() const;

  // Allocates its analysis buffers: call it off the audio thread.
  void setExciterSample(int slot, const float* data, int frames, double rate, ExciterMode mode);
  void clearExciterSample(int slot);

  void trigger(int slot, int offset, float velocity, float place, unsigned seed, const HitMod* mod);
  void choke(int slot, int offset);
  void process(float* left, float* right, int frames);
  // Tests: false renders every frame in full even at rest; blocks passed over at rest.
  void setzeRuhePfad(bool an);
  std::uint64_t ruheBloecke() const;
  // Tests: how the voice bodies run. 0 snares side by side in lanes (the
  // default), 1 every voice on its own; 2 and 3 the same in the baseline
  // build even where the CPU has AVX2.
  void setzeBahnen(int modus);

  static float baseHz(int soundClass, float tune);
  static float tuneForHz(int soundClass, float hz);

  struct Impl;

private:
  std::unique_ptr<Impl> impl_;
};

// The output stage on one channel sum: linear up to 0.64, a tanh knee above,
// then 0.82.
float outputStage(float x);

} // namespace tamberl
