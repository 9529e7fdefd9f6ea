#include "TamberlEngine.h"

#include "TamberlStimme.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace tamberl {

namespace {

constexpr int kSlots = 8;
constexpr int kVoicesPerSlot = 3;
constexpr int kVoices = kSlots * kVoicesPerSlot;
constexpr int kQueue = 128;
constexpr int kTaps = 47;
constexpr int kRing = 64;
constexpr int kLines = 8;
constexpr float kRaumSpur = 1e-33f;
constexpr double kPi = 3.14159265358979323846;

float clamp01(float x) { return std::min(1.0f, std::max(0.0f, x)); }

// Modified Bessel function of order 0 by its power series.
double besselI0(double x) {
  double summe = 0.0, term = 1.0;
  for (int k = 0; k < 40; ++k) {
    if (k > 0) term *= (x / 2.0) / k;
    summe += term * term;
  }
  return summe;
}

void panGains(float p, float& l, float& r) {
  const double w = (static_cast<double>(p) + 1.0) * kPi / 4.0;
  l = static_cast<float>(std::cos(w));
  r = static_cast<float>(std::sin(w));
}

} // namespace

float outputStage(float x) {
  const float a = std::fabs(x);
  float y = x;
  if (a > 0.64f) y = std::copysign(0.64f + 0.36f * std::tanh((a - 0.64f) / 0.36f), x);
  return 0.82f * y;
}

struct Engine::Impl {
  struct QueuedHit {
    std::int32_t slot = 0;
    std::int32_t offset = 0;
    std::int32_t kind = 0; // 0 hit, 1 choke
    float velocity = 0.0f;
    float place = 0.0f;
    std::uint32_t seed = 0;
    bool hasMod = false;
    HitMod mod{};
  };

  struct Instance {
    bool active = false;
    int slot = 0;
    int soundClass = 0;
    std::uint64_t stamp = 0;
    float panOffset = 0.0f;
    float panCache = 2.0f, panL = 0.0f, panR = 0.0f;
    float outGain = 0.0f;
    std::int32_t fadeCount = 0, fadeLen = 8;
    float relLevel = 1.0f, relStep = 0.0f;
    bool releasing = false;
    float peak = 0.0f;
    std::int64_t age = 0;
    // The last 64 double-rate samples, each written twice (at p and p + 64) so
    // that the newest 48 always lie side by side for the decimator.
    alignas(16) float ring[2 * kRing] = {};
    std::uint32_t ringPos = 0;

    void push(float v) {
      const std::uint32_t p = ringPos++ & (kRing - 1);
      ring[p] = v;
      ring[p + kRing] = v;
    }
    double dt = 1.0 / 96000.0;
    Rng rng;
    Koerper koerper;

    void beginCommon(int s, int cls, double doubleRate) {
      active = true;
      slot = s;
      soundClass = cls;
      dt = 1.0 / doubleRate;
      stamp = 0;
      fadeCount = 0;
      relLevel = 1.0f;
      relStep = 0.0f;
      releasing = false;
      peak = 0.0f;
      age = 0;
      std::memset(ring, 0, sizeof ring);
      ringPos = 0;
      outGain = 0.0f;
    }

    // The double-rate sample given the slot's coupling input. Sound classes
    // without a body model give silence.
    float tick(float x) { return koerper.tick(x); }

    // Whether the voice must not be ended for silence yet.
    bool holds() const { return koerper.holds(); }

    void startRelease(int frames) {
      releasing = true;
      relStep = relLevel / static_cast<float>(frames);
    }
  };

  struct Fdn {
    std::vector<float> buf[kLines];
    int len[kLines] = {};
    int pos[kLines] = {};
    float damp[kLines] = {};
    float gain[kLines] = {};
  };

  double rate = 48000.0;
  double doubleRate = 96000.0;
  int block = 512;
  double hitForm = 0.0;
  SlotParams slots[kSlots];
  Globals globals;
  float taps[kTaps] = {};
  alignas(64) float tapsRev[48] = {}; // taps reversed, padded with a zero in front
  std::vector<float> exciter[kSlots];
  int exciterUsed[kSlots] = {};
  double exciterRate[kSlots] = {};
  float exciterGain[kSlots] = {};
  std::uint64_t hitStamp = 0;
  QueuedHit queue[kQueue];
  int queued = 0;
  float prevOut[kSlots] = {};
  float prevMix = 0.0f;
  float busPeak = 0.0f;
  float slotPan[kSlots], slotL[kSlots] = {}, slotR[kSlots] = {};
  Fdn room;
  float roomSpace = -1.0f;
  Instance voices[kVoices];
  // Room ticks in a row that left nothing of 1e-33 or more in its lines;
  // from the longest line's length on the room holds only such values.
  static constexpr std::int64_t kRoomStill = std::int64_t(1) << 40;
  std::int64_t roomLeise = kRoomStill;
  bool raumNull = true; // the room's lines and damping hold exact zeros
  bool ruhePfad = true;
  std::uint64_t ruheBloecke = 0;
  // Snare voices run in lanes of eight, three groups for the 24 voices.
  int bahnenModus = 0;
  SnareBahnen bahnen[(kVoices + SnareBahnen::kBreite - 1) / SnareBahnen::kBreite];

  bool ruhig(bool mitRaum) const {
    for (const Instance& v : voices)
      if (v.active) return false;
    if (prevMix != 0.0f) return false;
    for (float o : prevOut)
      if (o != 0.0f) return false;
    if (!mitRaum) return true;
    std::int64_t laengste = 0;
    for (const auto& b : room.buf) laengste = std::max<std::int64_t>(laengste, static_cast<std::int64_t>(b.size()));
    return roomLeise >= laengste;
  }

  Impl() {
    std::fill(std::begin(slotPan), std::end(slotPan), 2.0f);
    for (int k = 0; k < kLines; ++k) room.gain[k] = 0.5f;
  }

  int releaseFrames(double seconds) const { return std::max(1, static_cast<int>(rate * seconds)); }

  void queueEvent(const QueuedHit& e) {
    if (e.slot < 0 || e.slot >= kSlots || queued >= kQueue) return;
    int i = queued;
    while (i > 0 && queue[i - 1].offset > e.offset) {
      queue[i] = queue[i - 1];
      --i;
    }
    queue[i] = e;
    ++queued;
  }

  void chokeSlot(int s, int frames) {
    for (int j = 0; j < kVoicesPerSlot; ++j) {
      Instance& v = voices[s * kVoicesPerSlot + j];
      if (v.active && !v.releasing) v.startRelease(frames);
    }
  }

  static std::uint32_t mix32(std::uint32_t h) {
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
  }

  void startVoice(int s, float velocity, float place, std::uint32_t seed, const HitMod* mod) {
    SlotParams p = slots[s];
    if (mod) {
      p.body = clamp01(p.body + mod->body);
      p.hit = clamp01(p.hit + mod->hit);
      p.material = clamp01(p.material + mod->material);
      p.snap = clamp01(p.snap + mod->snap);
      p.form = clamp01(p.form + mod->form);
      if (mod->tune != 0.0f)
        p.fixedHz = (p.fixedHz > 0.0f ? p.fixedHz : Engine::baseHz(p.soundClass, p.tune)) *
                    std::exp2(mod->tune / 12.0f);
    }
    hitForm = p.form;

    Instance* v = voices + s * kVoicesPerSlot;
    int pick = -1;
    for (int j = 0; j < kVoicesPerSlot && pick < 0; ++j)
      if (!v[j].active) pick = j;
    if (pick < 0) {
      if (v[2].stamp < v[0].stamp && v[2].stamp < v[1].stamp) pick = 2;
      else if (v[1].stamp < v[0].stamp) pick = 1;
      else pick = 0;
    }
    for (int j = 0; j < kVoicesPerSlot; ++j)
      if (j != pick && v[j].active && !v[j].releasing) v[j].startRelease(releaseFrames(0.004));

    Instance& n = v[pick];
    n.beginCommon(s, p.soundClass, doubleRate);
    n.stamp = ++hitStamp;
    n.panOffset = mod ? mod->pan : 0.0f;
    n.panCache = 2.0f;
    n.fadeLen = std::max(8, static_cast<int>(rate * 0.001));

    std::uint32_t h = (globals.life > 0.0f ? seed * 0x9E3779B1u : 0x9E3779B1u) ^
                      (static_cast<std::uint32_t>(s) * 0xA8DA83E5u + 0xAEF9DFE2u);
    h = mix32(h) * 0x9E3779B1u;
    h += 0x9E3779B9u;
    n.rng.x = h == 0 ? 1u : h;

    Anschlag an;
    an.velocity = velocity;
    an.place = place;
    an.life = globals.life;
    an.noiseless = globals.noiseless;
    an.form = hitForm;
    an.doubleRate = doubleRate;
    if (exciterUsed[s] >= 1) {
      an.exciter = exciter[s].data();
      an.exciterUsed = exciterUsed[s];
      an.exciterRate = exciterRate[s];
      an.exciterSlotGain = exciterGain[s];
    }
    const float f0 = p.fixedHz > 0.0f ? p.fixedHz : Engine::baseHz(p.soundClass, p.tune);
    n.koerper.begin(p, f0, an, n.rng);
    n.outGain = n.koerper.outGain;

    if (p.chokeGroup >= 0)
      for (int o = 0; o < kSlots; ++o)
        if (o != s && slots[o].chokeGroup == p.chokeGroup) chokeSlot(o, releaseFrames(0.008));
  }
};

Engine::Engine() : impl_(std::make_unique<Impl>()) {}
Engine::~Engine() = default;

void Engine::prepare(double rate, int block) {
  Impl& m = *impl_;
  m.rate = rate;
  m.doubleRate = 2.0 * rate;
  m.block = block;
  m.roomSpace = -1.0f;
  std::fill(std::begin(m.slotPan), std::end(m.slotPan), 2.0f);

  const double i0b = 427.56411572180474; // I0(8)
  double summe = 0.0;
  for (int i = 0; i < kTaps; ++i) {
    const int d = i - 23;
    const double si = d == 0 ? 0.49 : std::sin(0.49 * kPi * d) / (kPi * d);
    const double e = 2.0 * i / 46.0 - 1.0;
    const double w = besselI0(8.0 * std::sqrt(std::max(0.0, 1.0 - e * e))) / i0b;
    m.taps[i] = static_cast<float>(si * w);
    summe += m.taps[i];
  }
  for (float& t : m.taps) t = static_cast<float>(t / summe);
  m.tapsRev[0] = 0.0f;
  for (int j = 0; j < kTaps; ++j) m.tapsRev[1 + j] = m.taps[kTaps - 1 - j];

  const int groesse = std::max(0, static_cast<int>(3.0 * rate));
  for (int s = 0; s < kSlots; ++s) {
    m.exciter[s].assign(static_cast<std::size_t>(groesse), 0.0f);
    m.exciterUsed[s] = 0;
  }

  static const int basis[kLines] = {113, 167, 233, 317, 421, 541, 673, 797};
  for (int k = 0; k < kLines; ++k) {
    int l = static_cast<int>(basis[k] * rate / 48000.0 + 0.5);
    if (l < 5) l = 4;
    m.room.len[k] = l;
    m.room.buf[k].assign(static_cast<std::size_t>(l + 8), 0.0f);
    m.room.gain[k] = 0.5f;
  }
  reset();
}

void Engine::reset() {
  Impl& m = *impl_;
  for (auto& v : m.voices) v.active = false;
  m.queued = 0;
  std::fill(std::begin(m.prevOut), std::end(m.prevOut), 0.0f);
  m.prevMix = 0.0f;
  m.busPeak = 0.0f;
  for (int k = 0; k < kLines; ++k) {
    std::fill(m.room.buf[k].begin(), m.room.buf[k].end(), 0.0f);
    m.room.pos[k] = 0;
    m.room.damp[k] = 0.0f;
  }
  m.roomLeise = Impl::kRoomStill;
  m.raumNull = true;
}

void Engine::setzeRuhePfad(bool an) { impl_->ruhePfad = an; }
void Engine::setzeBahnen(int modus) { impl_->bahnenModus = modus; }
std::uint64_t Engine::ruheBloecke() const { return impl_->ruheBloecke; }

void Engine::setSlot(int slot, const SlotParams& p) {
  if (slot >= 0 && slot < kSlots) impl_->slots[slot] = p;
}

const SlotParams& Engine::slot(int slot) const { return impl_->slots[slot]; }
void Engine::setGlobals(const Globals& g) { impl_->globals = g; }
double Engine::sampleRate() const { return impl_->rate; }
float Engine::lastBusPeak() const { return impl_->busPeak; }

int Engine::activeVoices() const {
  int n = 0;
  for (const auto& v : impl_->voices) n += v.active ? 1 : 0;
  return n;
}

void Engine::setExciterSample(int slot, const float* data, int frames, double rate, ExciterMode mode) {
  Impl& m = *impl_;
  if (slot < 0 || slot >= kSlots) return;
  std::vector<float>& buf = m.exciter[slot];
  m.exciterUsed[slot] = 0;
  // Nothing to read or no usable rate: the slot keeps no sample.
  if (!data || !(rate > 0.0) || !std::isfinite(rate)) return;
  const int n = std::min(std::max(0, frames), static_cast<int>(buf.size()));
  if (n > 0) std::copy(data, data + n, buf.begin());
  m.exciterRate[slot] = rate;

  int L = 0;
  if (mode == ExciterMode::Transient) {
    L = std::min(std::max(8, static_cast<int>(0.02 * rate)), n);
    const int F = std::max(4, static_cast<int>(0.01 * rate));
    for (int t = 0; t < std::max(1, L) && t < n; ++t)
      if (t > L - F) buf[t] *= static_cast<float>(0.5 * (1.0 + std::cos(kPi * (t - L + F) / F)));
  } else {
    const int N = std::min(n, static_cast<int>(rate));
    std::vector<double> r(33, 0.0), a(33, 0.0), x(buf.begin(), buf.begin() + N);
    for (int k = 0; k <= 32; ++k)
      for (int t = k; t < N; ++t) r[k] += x[t] * x[t - k];
    r[0] = r[0] * 1.0001 + 1e-9;
    a[0] = 1.0;
    double E = r[0];
    for (int i = 1; i <= 32 && E > 0.0; ++i) {
      double acc = r[i];
      for (int j = 1; j < i; ++j) acc += a[j] * r[i - j];
      const double k = -acc / E;
      std::vector<double> alt(a);
      for (int j = 1; j < i; ++j) a[j] = alt[j] + k * alt[i - j];
      a[i] = k;
      E *= 1.0 - k * k;
    }
    L = std::min(N, static_cast<int>(0.5 * rate));
    const int F = std::max(4, static_cast<int>(0.15 * rate));
    for (int t = 0; t < L; ++t) {
      double e = x[t];
      for (int j = 1; j <= std::min(t, 32); ++j) e += a[j] * x[t - j];
      if (t > L - F) e *= 0.5 * (1.0 + std::cos(kPi * (t - L + F) / F));
      buf[t] = static_cast<float>(e);
    }
  }

  double P = 1e-9;
  if (L > 0) {
    const int W = std::max(1, static_cast<int>(0.005 * rate));
    double lauf = 0.0;
    for (int t = 0; t < L; ++t) {
      lauf += std::fabs(buf[t]);
      if (t >= W) lauf -= std::fabs(buf[t - W]);
      P = std::max(P, lauf);
    }
  }
  m.exciterGain[slot] = static_cast<float>(0.35 / (P / rate));
  m.exciterUsed[slot] = L;
}

void Engine::clearExciterSample(int slot) {
  if (slot >= 0 && slot < kSlots) impl_->exciterUsed[slot] = 0;
}

void Engine::trigger(int slot, int offset, float velocity, float place, unsigned seed, const HitMod* mod) {
  Impl::QueuedHit e;
  e.slot = slot;
  e.offset = std::max(0, offset);
  e.velocity = velocity;
  e.place = place;
  e.seed = seed;
  if (mod) {
    e.hasMod = true;
    e.mod = *mod;
  }
  impl_->queueEvent(e);
}

void Engine::choke(int slot, int offset) {
  Impl::QueuedHit e;
  e.slot = slot;
  e.offset = std::max(0, offset);
  e.kind = 1;
  e.mod = HitMod{0, 0, 0, 0, 0, 0, 0};
  impl_->queueEvent(e);
}

// The voice loop with its decimators is also built for AVX2, chosen at load.
#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__) && \
    !defined(QIV_TAMBERL_NUR_BASIS)
__attribute__((target_clones("arch=x86-64-v3", "default")))
#endif
void Engine::process(float* left, float* right, int frames) {
  Impl& m = *impl_;
  if (frames <= 0) return;
#if defined(__SSE2__)
  // Decaying modes would otherwise reach subnormal values, which cost a
  // hundred times more; the caller's mode is restored at the end.
  const unsigned int mxcsr = _mm_getcsr();
  _mm_setcsr(mxcsr | 0x8040u);
#endif

  const float s = clamp01(m.globals.space);
  if (s != m.roomSpace) {
    m.roomSpace = s;
    const double T = m.rate * (0.84 * s * s + 0.06);
    for (int k = 0; k < kLines; ++k) m.room.gain[k] = static_cast<float>(std::pow(10.0, -3.0 * m.room.len[k] / T));
  }
  const float w = 0.5f * std::pow(s, 0.8f);
  const float c = 0.45f + 0.3f * s;
  static const float zeichen[kLines] = {1, -1, -1, 1, 1, -1, -1, 1};
  const std::int64_t endeAlter = static_cast<std::int64_t>(m.rate * 0.03);

  // At rest: no hit due, no voice, nothing fed back and a silent room (or one
  // left out). Such frames give silence; only the bus peak decays and the
  // room's positions move.
  if (m.ruhePfad && m.queued == 0 && m.ruhig(w > 0.001f)) {
    for (int i = 0; i < frames; ++i) m.busPeak = std::max(m.busPeak * 0.999f, 0.0f);
    if (w > 0.001f) {
      // The tail ends in values near the smallest normal float that never
      // reach zero; under 1e-33 they are cleared, which moves no later
      // sample by as much as 1e-30.
      if (!m.raumNull) {
        for (int k = 0; k < kLines; ++k) {
          std::fill(m.room.buf[k].begin(), m.room.buf[k].end(), 0.0f);
          m.room.damp[k] = 0.0f;
        }
        m.raumNull = true;
      }
      for (int k = 0; k < kLines; ++k)
        m.room.pos[k] = static_cast<int>((static_cast<std::int64_t>(m.room.pos[k]) + frames) %
                                         static_cast<std::int64_t>(m.room.buf[k].size()));
      m.roomLeise += frames;
    }
    std::fill(left, left + frames, outputStage(0.0f));
    std::fill(right, right + frames, outputStage(0.0f));
    ++m.ruheBloecke;
#if defined(__SSE2__)
    _mm_setcsr(mxcsr);
#endif
    return;
  }

  // the lanes hold the voices of this block only
  for (SnareBahnen& b : m.bahnen) b.vergiss();
  const bool inBahnen = m.bahnenModus == 0 || m.bahnenModus == 2;
  const bool basisLauf = m.bahnenModus >= 2;
  // The snare voices in lanes, in voice order; the list is made again only
  // when a voice started or ended. bahnPlatz: a voice's place in it, or -1.
  Koerper* wer[kVoices];
  std::uint64_t stempel[kVoices];
  int bahnPlatz[kVoices], platz[kVoices];
  int nBahn = 0;
  bool listeNeu = true;

  auto zurueck = [&m] {
    for (SnareBahnen& b : m.bahnen) snareZurueck(b);
  };

  // the lane groups' samples stepped ahead, frames vorAnfang .. vorEnde - 1
  constexpr int kVorlauf = 32;
  float vorT1[kVorlauf][kVoices], vorT2[kVorlauf][kVoices];
  bool vorHaelt[kVorlauf][kVoices];
  int vorAnfang = 0, vorEnde = 0;

  int naechstes = 0;
  for (int i = 0; i < frames; ++i) {
    if (naechstes < m.queued && m.queue[naechstes].offset <= i) zurueck(); // a start resets its voice
    while (naechstes < m.queued && m.queue[naechstes].offset <= i) {
      const Impl::QueuedHit& e = m.queue[naechstes++];
      if (e.kind == 1) m.chokeSlot(e.slot, m.releaseFrames(0.008));
      else m.startVoice(e.slot, e.velocity, e.place, e.seed, e.hasMod ? &e.mod : nullptr);
      listeNeu = true;
    }

    // Each slot's coupling input comes from the frame before, so it is known
    // for all slots at once; the snare voices of the frame then step side by
    // side, the others below as they come.
    float kopplung[kSlots];
    for (int sl = 0; sl < kSlots; ++sl) {
      float x = 0.0f;
      if (m.globals.couple > 0.0f)
        x = std::clamp((m.prevMix - m.prevOut[sl]) * m.slots[sl].coupleSend * m.globals.couple * 6.0f, -40.0f,
                       40.0f);
      kopplung[sl] = x;
    }
    // A voice that ended within the frames stepped ahead leaves the list
    // after them: the samples ahead of the others are already made.
    if (listeNeu && i >= vorEnde) {
      zurueck();
      listeNeu = false;
      nBahn = 0;
      for (int vi = 0; vi < kVoices; ++vi) {
        Impl::Instance& v = m.voices[vi];
        bahnPlatz[vi] = -1;
        if (!inBahnen || !v.active || v.koerper.soundClass != 2) continue;
        bahnPlatz[vi] = nBahn;
        wer[nBahn] = &v.koerper;
        stempel[nBahn] = v.stamp;
        platz[nBahn++] = vi;
      }
      // A lane group of fewer than three voices costs more than the voices
      // on their own: those step on their own (and leave their lanes).
      const int rest = nBahn % SnareBahnen::kBreite;
      if (rest > 0 && rest < 3) {
        for (int j = nBahn - rest; j < nBahn; ++j) {
          bahnPlatz[platz[j]] = -1;
          wer[j]->bahn = nullptr;
        }
        nBahn -= rest;
      }
    }
    // Without coupling no voice hears another, so each lane group steps
    // ahead up to the next hit (at most kVorlauf frames) while its voices'
    // modes are still in the first-level cache; a frame takes its samples,
    // and whether the voice still held, from there.
    if (nBahn > 0 && i >= vorEnde) {
      if (m.globals.couple > 0.0f) {
        vorAnfang = i;
        vorEnde = i + 1;
      } else {
        int ende = std::min(frames, i + kVorlauf);
        if (naechstes < m.queued) ende = std::min(ende, std::max(i + 1, m.queue[naechstes].offset));
        vorAnfang = i;
        vorEnde = ende;
      }
      float x[kVoices];
      for (int j = 0; j < nBahn; ++j) x[j] = kopplung[platz[j] / kVoicesPerSlot];
      for (int g = 0; g * SnareBahnen::kBreite < nBahn; ++g) {
        const int a = g * SnareBahnen::kBreite, n = std::min(SnareBahnen::kBreite, nBahn - a);
        for (int f = 0; f < vorEnde - vorAnfang; ++f) {
          snareZwei(m.bahnen[g], wer + a, stempel + a, n, x + a, vorT1[f] + a, vorT2[f] + a, basisLauf);
          for (int j = a; j < a + n; ++j) vorHaelt[f][j] = wer[j]->holds();
        }
      }
    }
    const int vf = i - vorAnfang;

    float mix = 0.0f, sumL = 0.0f, sumR = 0.0f;
    float out[kSlots];
    for (int sl = 0; sl < kSlots; ++sl) {
      const SlotParams& p = m.slots[sl];
      const float x = kopplung[sl];
      float summe = 0.0f;
      int versetzt = 0;
      Impl::Instance* verV[kVoicesPerSlot];
      float verY[kVoicesPerSlot];
      for (int j = 0; j < kVoicesPerSlot; ++j) {
        Impl::Instance& v = m.voices[sl * kVoicesPerSlot + j];
        if (!v.active) continue;
        float t1, t2;
        if (nBahn > 0 && bahnPlatz[sl * kVoicesPerSlot + j] >= 0) {
          t1 = vorT1[vf][bahnPlatz[sl * kVoicesPerSlot + j]];
          t2 = vorT2[vf][bahnPlatz[sl * kVoicesPerSlot + j]];
        } else if (basisLauf) {
          v.koerper.tickZweiBasis(x, t1, t2);
        } else {
          v.koerper.tickZwei(x, t1, t2);
        }
        v.push(t1);
        v.push(t2);
        // Newest sample at index neu + 64; tapsRev[47] weighs it, tapsRev[0] = 0.
        // The two just written are taken from registers: a vector load over
        // stores still in flight would stall.
        const std::uint32_t neu = (v.ringPos - 1) & (kRing - 1);
        const float* h = v.ring + neu + kRing - 47;
        // Eight lanes, each summing its own taps in order (as eight scalar
        // sums would); written out because the loop was left scalar.
        using V = float __attribute__((vector_size(32)));
        using U = float __attribute__((vector_size(32), aligned(4), may_alias));
        V spur{};
        for (int j = 0; j < 40; j += 8)
          spur += *reinterpret_cast<const U*>(m.tapsRev + j) * *reinterpret_cast<const U*>(h + j);
        // The last eight taps in one round too, the two newest from registers.
        using H = float __attribute__((vector_size(16)));
        using HU = float __attribute__((vector_size(16), aligned(4), may_alias));
        const H alt = *reinterpret_cast<const HU*>(h + 40), neuer = H{h[44], h[45], t1, t2};
        spur += *reinterpret_cast<const U*>(m.tapsRev + 40) *
                __builtin_shufflevector(alt, neuer, 0, 1, 2, 3, 4, 5, 6, 7);
        // ((l0 + l1) + (l2 + l3)) + ((l4 + l5) + (l6 + l7))
        const H paare =
            __builtin_shufflevector(spur, spur, 0, 2, 4, 6) + __builtin_shufflevector(spur, spur, 1, 3, 5, 7);
        float y = (paare[0] + paare[1]) + (paare[2] + paare[3]);
        y *= v.outGain;
        if (v.fadeCount < v.fadeLen) {
          y *= static_cast<float>(v.fadeCount) / static_cast<float>(v.fadeLen);
          ++v.fadeCount;
        }
        if (v.releasing) {
          v.relLevel -= v.relStep;
          if (v.relLevel <= 0.0f) {
            v.relLevel = 0.0f;
            v.active = false;
            listeNeu = true;
            y = 0.0f;
          } else {
            y *= v.relLevel;
          }
        }
        v.peak = std::max(v.peak * 0.9995f, std::fabs(y));
        const bool haelt = nBahn > 0 && bahnPlatz[sl * kVoicesPerSlot + j] >= 0
                               ? vorHaelt[vf][bahnPlatz[sl * kVoicesPerSlot + j]]
                               : v.holds();
        if (v.age++ >= endeAlter && v.peak < 3e-6f && !haelt) {
          v.active = false;
          listeNeu = true;
        }
        summe += y;
        if (v.panOffset != 0.0f) {
          verV[versetzt] = &v;
          verY[versetzt++] = y;
        }
      }
      out[sl] = summe * p.gain;
      mix += out[sl];
      const float pan = std::clamp(p.pan, -1.0f, 1.0f);
      if (pan != m.slotPan[sl]) {
        m.slotPan[sl] = pan;
        panGains(pan, m.slotL[sl], m.slotR[sl]);
      }
      sumL += out[sl] * m.slotL[sl];
      sumR += out[sl] * m.slotR[sl];
      for (int q = 0; q < versetzt; ++q) {
        Impl::Instance& v = *verV[q];
        if (v.panCache != pan) {
          v.panCache = pan;
          panGains(std::clamp(pan + v.panOffset, -1.0f, 1.0f), v.panL, v.panR);
        }
        sumL += verY[q] * p.gain * (v.panL - m.slotL[sl]);
        sumR += verY[q] * p.gain * (v.panR - m.slotR[sl]);
      }
    }
    std::copy(std::begin(out), std::end(out), std::begin(m.prevOut));
    m.prevMix = mix;
    m.busPeak = std::max(m.busPeak * 0.999f, std::fabs(mix));

    if (w > 0.001f) {
      Impl::Fdn& f = m.room;
      float o[kLines];
      float a = 0.0f;
      for (int k = 0; k < kLines; ++k) {
        const int n = static_cast<int>(f.buf[k].size());
        int r = f.pos[k] - f.len[k];
        if (r < 0) r += n;
        o[k] = f.buf[k][static_cast<std::size_t>(r)];
        a += o[k];
      }
      a *= 0.25f;
      const float mono = (sumL + sumR) * 0.5f;
      bool still = true;
      for (int k = 0; k < kLines; ++k) {
        f.damp[k] += ((o[k] - a) - f.damp[k]) * c;
        f.buf[k][static_cast<std::size_t>(f.pos[k])] = f.damp[k] * f.gain[k] + zeichen[k] * 0.35f * mono;
        const float geschrieben = f.buf[k][static_cast<std::size_t>(f.pos[k])];
        still = still && std::fabs(f.damp[k]) < kRaumSpur && std::fabs(geschrieben) < kRaumSpur;
        if (geschrieben != 0.0f || f.damp[k] != 0.0f) m.raumNull = false;
        if (++f.pos[k] >= static_cast<int>(f.buf[k].size())) f.pos[k] = 0;
      }
      m.roomLeise = still ? m.roomLeise + 1 : 0;
      sumL += 0.7f * w * (-o[0] + o[2] - o[4] + o[6]);
      sumR += 0.7f * w * (-o[1] + o[3] - o[5] + o[7]);
    }
    left[i] = outputStage(sumL);
    right[i] = outputStage(sumR);
  }

  zurueck();

  int rest = 0;
  for (int q = naechstes; q < m.queued; ++q) {
    m.queue[rest] = m.queue[q];
    m.queue[rest].offset = std::max(0, m.queue[rest].offset - frames);
    ++rest;
  }
  m.queued = rest;
#if defined(__SSE2__)
  _mm_setcsr(mxcsr);
#endif
}

float Engine::baseHz(int soundClass, float tune) {
  static const float lo[6] = {32.0f, 55.0f, 150.0f, 180.0f, 700.0f, 1500.0f};
  static const float verh[6] = {3.75f, 9.454545f, 2.6666667f, 8.333333f, 3.7142856f, 4.6666665f};
  const int c = soundClass >= 0 && soundClass < 5 ? soundClass : 5;
  const float t = std::min(tune, 1.0f);
  if (t < 0.0f) return lo[c];
  return lo[c] * std::pow(verh[c], t);
}

float Engine::tuneForHz(int soundClass, float hz) {
  static const float lo[6] = {32.0f, 55.0f, 150.0f, 180.0f, 700.0f, 1500.0f};
  static const float verh[6] = {3.75f, 9.454545f, 2.6666667f, 8.333333f, 3.7142856f, 4.6666665f};
  const int c = soundClass >= 0 && soundClass < 5 ? soundClass : 5;
  return clamp01(std::log(hz / lo[c]) / std::log(verh[c]));
}

} // namespace tamberl
