#include "TamberlEngine.h"

#include "Allokzaehler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double kRate = 48000.0;
constexpr int kSilentClass = 9; // no body model: silent, ends after 30 ms

struct Fixture {
  tamberl::Engine e;
  std::vector<float> l = std::vector<float>(4096), r = std::vector<float>(4096);

  explicit Fixture(int soundClass = kSilentClass) {
    e.prepare(kRate, 512);
    tamberl::SlotParams p;
    p.soundClass = soundClass;
    for (int s = 0; s < 8; ++s) e.setSlot(s, p);
  }
  void run(int frames) {
    while (frames > 0) {
      const int n = std::min(frames, 4096);
      e.process(l.data(), r.data(), n);
      frames -= n;
    }
  }
};

TEST(TamberlEngine, OutputStage) {
  struct Fall {
    float ein, aus;
  } faelle[] = {{2.0f, 0.8197f}, {0.5f, 0.41f}, {-2.0f, -0.8197f}, {0.64f, 0.5248f}, {0.0f, 0.0f}};
  for (const auto& f : faelle) EXPECT_NEAR(tamberl::outputStage(f.ein), f.aus, 1e-4) << f.ein;
  EXPECT_NEAR(tamberl::outputStage(1e6f), 0.82f, 1e-6);
}

TEST(TamberlEngine, TuneMapping) {
  EXPECT_NEAR(tamberl::Engine::baseHz(0, 0.5f), 61.97f, 0.01f);
  EXPECT_NEAR(tamberl::Engine::tuneForHz(0, 61.97f), 0.5f, 1e-4f);
  EXPECT_FLOAT_EQ(tamberl::Engine::baseHz(7, 0.0f), 1500.0f);
  const float bereich[][2] = {{32, 120}, {55, 520}, {150, 400}, {180, 1500}, {700, 2600}, {1500, 7000}};
  for (int c = 0; c < 6; ++c) {
    SCOPED_TRACE(c);
    EXPECT_FLOAT_EQ(tamberl::Engine::baseHz(c, 0.0f), bereich[c][0]);
    EXPECT_NEAR(tamberl::Engine::baseHz(c, 1.0f), bereich[c][1], bereich[c][1] * 1e-6f);
    EXPECT_FLOAT_EQ(tamberl::Engine::baseHz(c, -3.0f), bereich[c][0]);
    EXPECT_NEAR(tamberl::Engine::baseHz(c, 7.0f), bereich[c][1], bereich[c][1] * 1e-6f);
    EXPECT_NEAR(tamberl::Engine::tuneForHz(c, bereich[c][1]), 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(tamberl::Engine::tuneForHz(c, bereich[c][0] / 2), 0.0f);
  }
  EXPECT_FLOAT_EQ(tamberl::Engine::baseHz(-1, 0.0f), 1500.0f);
  EXPECT_FLOAT_EQ(tamberl::Engine::tuneForHz(0, 0.0f), 0.0f);
  EXPECT_FLOAT_EQ(tamberl::Engine::tuneForHz(0, -5.0f), 0.0f);
}

TEST(TamberlEngine, HitWaitsForItsFrameAcrossBlocks) {
  Fixture f;
  f.e.trigger(0, 700, 1.0f, 0.5f, 1, nullptr);
  f.run(512);
  EXPECT_EQ(f.e.activeVoices(), 0);
  f.run(188);
  EXPECT_EQ(f.e.activeVoices(), 0);
  f.e.process(f.l.data(), f.r.data(), 0); // leaves the queue as it is
  f.run(1);
  EXPECT_EQ(f.e.activeVoices(), 1);

  // A silent voice ends once 30 ms have passed.
  f.run(1439);
  EXPECT_EQ(f.e.activeVoices(), 1);
  f.run(1);
  EXPECT_EQ(f.e.activeVoices(), 0);
}

TEST(TamberlEngine, ChokeAfterHitAtTheSameOffsetReleasesOver8ms) {
  Fixture f;
  f.e.trigger(2, 10, 1.0f, 0.5f, 1, nullptr);
  f.e.choke(2, 10);
  f.run(10 + 383);
  EXPECT_EQ(f.e.activeVoices(), 1);
  f.run(3);
  EXPECT_EQ(f.e.activeVoices(), 0);

  // Choke before the hit at the same offset: the hit still sounds.
  f.e.choke(2, 0);
  f.e.trigger(2, 0, 1.0f, 0.5f, 1, nullptr);
  f.run(500);
  EXPECT_EQ(f.e.activeVoices(), 1);
}

TEST(TamberlEngine, QueueLimitsAndIgnoredInput) {
  Fixture f;
  for (int i = 0; i < 128; ++i) f.e.choke(1, 0);
  f.e.trigger(1, 0, 1.0f, 0.5f, 1, nullptr); // the 129th: dropped
  f.run(1);
  EXPECT_EQ(f.e.activeVoices(), 0);

  f.e.trigger(1, -40, 1.0f, 0.5f, 1, nullptr); // becomes offset 0
  f.e.trigger(8, 0, 1.0f, 0.5f, 1, nullptr);
  f.e.trigger(-1, 0, 1.0f, 0.5f, 1, nullptr);
  f.e.choke(99, 0);
  tamberl::SlotParams p;
  p.gain = 7.0f;
  f.e.setSlot(8, p);
  f.e.setSlot(-1, p);
  f.e.clearExciterSample(8);
  f.e.setExciterSample(-1, f.l.data(), 100, kRate, tamberl::ExciterMode::Transient);
  f.run(1);
  EXPECT_EQ(f.e.activeVoices(), 1);
  for (int s = 0; s < 8; ++s) EXPECT_EQ(f.e.slot(s).gain, 1.0f);

  f.e.trigger(1, 5000, 1.0f, 0.5f, 1, nullptr);
  f.e.reset(); // drops the queued hit and silences
  EXPECT_EQ(f.e.activeVoices(), 0);
  f.run(6000);
  EXPECT_EQ(f.e.activeVoices(), 0);
}

TEST(TamberlEngine, ThreeVoicesPerSlotAndNoMore) {
  Fixture f;
  for (int k = 0; k < 4; ++k) f.e.trigger(3, 40 * k, 1.0f, 0.5f, 1, nullptr);
  f.run(121);
  EXPECT_EQ(f.e.activeVoices(), 3);
  // The two older hits finish their 4 ms release; the newest keeps sounding.
  f.run(200);
  EXPECT_EQ(f.e.activeVoices(), 1);

  for (int k = 0; k < 200; ++k) f.e.trigger(k % 8, k, 1.0f, 0.5f, k, nullptr);
  for (int i = 0; i < 250; ++i) {
    f.run(1);
    ASSERT_LE(f.e.activeVoices(), 24);
  }
  EXPECT_EQ(f.e.activeVoices(), 24);
}

TEST(TamberlEngine, ChokeGroupReleasesTheOtherSlots) {
  Fixture f;
  tamberl::SlotParams p;
  p.soundClass = kSilentClass;
  p.chokeGroup = 2;
  f.e.setSlot(0, p);
  f.e.setSlot(1, p);
  f.e.trigger(0, 0, 1.0f, 0.5f, 1, nullptr);
  f.e.trigger(4, 0, 1.0f, 0.5f, 1, nullptr);
  f.e.trigger(1, 100, 1.0f, 0.5f, 1, nullptr);
  f.run(101 + 390);
  EXPECT_EQ(f.e.activeVoices(), 2); // slot 0 choked over 8 ms, slots 1 and 4 sound
}

TEST(TamberlEngine, ExciterSampleEdges) {
  tamberl::Engine vorher; // before prepare there is nowhere to store it
  std::vector<float> x(300000, 0.25f);
  vorher.setExciterSample(0, x.data(), static_cast<int>(x.size()), kRate, tamberl::ExciterMode::Residual);
  Fixture f;
  f.e.setExciterSample(0, x.data(), static_cast<int>(x.size()), kRate, tamberl::ExciterMode::Residual);
  f.e.setExciterSample(1, x.data(), -5, kRate, tamberl::ExciterMode::Transient);
  f.e.setExciterSample(2, nullptr, 100, kRate, tamberl::ExciterMode::Transient);
  f.e.setExciterSample(3, x.data(), 100, 0.0, tamberl::ExciterMode::Residual);
  f.e.setExciterSample(4, x.data(), 100, std::nan(""), tamberl::ExciterMode::Transient);
  f.run(64);
  for (int i = 0; i < 64; ++i) ASSERT_TRUE(std::isfinite(f.l[i]) && std::isfinite(f.r[i]));
}

TEST(TamberlEngine, AudioCallsAllocateNothingOncePrepared) {
  Fixture f(2);
  tamberl::Globals g;
  g.space = 0.6f;
  g.couple = 0.5f;
  f.e.setGlobals(g);
  f.run(512);
  int aktiv = 24;
  const std::size_t n = qiv::allokzaehler::zaehle([&] {
    for (int block = 0; block < 8; ++block) {
      for (int s = 0; s < 8; ++s) {
        tamberl::SlotParams p;
        p.soundClass = s % 3; // kick, tom and snare voices
        p.pan = 0.1f * block - 0.3f;
        f.e.setSlot(s, p);
        tamberl::HitMod m;
        m.pan = 0.5f;
        // Late in the block, so at its end all three voices still sound.
        for (int k = 0; k < 3; ++k) f.e.trigger(s, 500 + 4 * k, 1.0f, 0.5f, block, &m);
        if (block == 6) f.e.choke(s, 400);
      }
      g.space = 0.1f * block;
      f.e.setGlobals(g);
      f.e.process(f.l.data(), f.r.data(), 512);
      if (block < 6) aktiv = std::min(aktiv, f.e.activeVoices());
    }
  });
  EXPECT_EQ(aktiv, 24);
  EXPECT_EQ(n, 0u);
  EXPECT_GT(f.e.lastBusPeak(), 0.0f);
}

// The coupling drives the toms and snares, never the kick: a kick beside a
// tom that hears nothing itself sounds the same with the coupling on.
TEST(TamberlEngine, CouplingReachesNoKick) {
  auto mix = [](int hoerer, float kopplung) {
    Fixture f;
    tamberl::Globals g;
    g.couple = kopplung;
    f.e.setGlobals(g);
    tamberl::SlotParams p;
    p.soundClass = hoerer;
    f.e.setSlot(0, p);
    p.soundClass = 1; // the tom that feeds the coupling
    p.coupleSend = 0.0f;
    f.e.setSlot(1, p);
    f.e.trigger(0, 0, 1.0f, 0.5f, 3, nullptr);
    f.e.trigger(1, 40, 1.0f, 0.5f, 5, nullptr);
    std::vector<float> aus;
    for (int b = 0; b < 6; ++b) {
      f.e.process(f.l.data(), f.r.data(), 4096);
      aus.insert(aus.end(), f.l.begin(), f.l.end());
    }
    return aus;
  };
  EXPECT_EQ(mix(0, 0.0f), mix(0, 1.0f)) << "the kick heard the coupling";
  EXPECT_NE(mix(1, 0.0f), mix(1, 1.0f)) << "a tom hears it";
}

} // namespace

// Without a hit due, a voice or a sounding room, blocks pass over the voice
// walk and the room (its tail, which ends in values near the smallest normal
// float, cleared under 1e-33); beside an engine rendering every frame, hits,
// their tails, the silence and new hits differ by less than 1e-30, without a
// room not at all, and the bus peak is the same.
TEST(TamberlEngine, RuheGibtDieselbenProbenWieVolleFrames) {
  for (const float raum : {0.0f, 0.6f}) {
    SCOPED_TRACE(raum);
    Fixture a(0), b(0);
    b.e.setzeRuhePfad(false);
    for (Fixture* f : {&a, &b}) {
      tamberl::Globals g;
      g.space = raum;
      f->e.setGlobals(g);
    }
    std::vector<float> la(512), ra(512), lb(512), rb(512);
    int abweichend = 0;
    double abw = 0;
    uint64_t ruhteVorher = 0;
    double spitze = 0;
    for (int blk = 0; blk < 1300; ++blk) {
      for (Fixture* f : {&a, &b}) {
        if (blk == 3) f->e.trigger(0, 100, 0.9f, 0.3f, 7u, nullptr);
        if (blk == 4) f->e.trigger(2, 5, 0.6f, 0.5f, 9u, nullptr);
        if (blk == 1250) f->e.trigger(1, 300, 0.8f, 0.4f, 11u, nullptr);
      }
      if (blk == 1250) ruhteVorher = a.e.ruheBloecke();
      const int n = 300 + blk % 50;
      a.e.process(la.data(), ra.data(), n);
      b.e.process(lb.data(), rb.data(), n);
      for (int i = 0; i < n; ++i) {
        if (!(la[size_t(i)] == lb[size_t(i)]) || !(ra[size_t(i)] == rb[size_t(i)])) ++abweichend;
        abw = std::max(abw, double(std::max(std::fabs(la[size_t(i)] - lb[size_t(i)]), std::fabs(ra[size_t(i)] - rb[size_t(i)]))));
        if (blk >= 1250) spitze = std::max(spitze, double(std::fabs(la[size_t(i)])));
      }
    }
    if (raum == 0.0f) EXPECT_EQ(abweichend, 0);
    EXPECT_LT(abw, 1e-30);
    EXPECT_GT(ruhteVorher, 100u);
    EXPECT_EQ(b.e.ruheBloecke(), 0u);
    EXPECT_EQ(a.e.lastBusPeak(), b.e.lastBusPeak());
    EXPECT_GT(spitze, 1e-3);
  }
}

// Snare voices stepped side by side in lanes against each voice on its own:
// in the baseline build (no fused multiply-add) the same samples bit for bit,
// with AVX2 within the rounding of where the multiply-adds fall.
namespace {

struct BahnenFall {
  const char* name;
  int klassen[8]; // sound class per slot
  float couple, life;
  bool noiseless, mitProbe, mitMod;
};

class SnareInBahnen : public ::testing::TestWithParam<BahnenFall> {};

std::vector<float> rendereBahnen(const BahnenFall& f, int modus) {
  tamberl::Engine e;
  e.prepare(kRate, 512);
  e.setzeBahnen(modus);
  for (int s = 0; s < 8; ++s) {
    tamberl::SlotParams p;
    p.soundClass = f.klassen[s];
    p.body = 0.3f + 0.1f * s;
    p.snap = 0.9f - 0.1f * s;
    p.material = 0.12f * s;
    p.hit = 0.2f + 0.1f * s;
    p.form = s == 5 ? 0.8f : 0.0f;
    p.pan = 0.25f * (s - 3.5f);
    if (f.mitProbe && s == 1) p.exciterMix = 0.6f;
    e.setSlot(s, p);
  }
  if (f.mitProbe) {
    std::vector<float> probe(4800);
    for (size_t i = 0; i < probe.size(); ++i) probe[i] = float(std::sin(0.05 * double(i)) * std::exp(-double(i) / 900.0));
    e.setExciterSample(1, probe.data(), int(probe.size()), kRate, tamberl::ExciterMode::Transient);
  }
  tamberl::Globals g;
  g.space = 0.4f;
  g.couple = f.couple;
  g.life = f.life;
  g.noiseless = f.noiseless;
  e.setGlobals(g);
  std::vector<float> aus;
  std::vector<float> l(512), r(512);
  unsigned seed = 3;
  for (int b = 0; b < 30; ++b) {
    for (int s = 0; s < 8; ++s)
      for (int k = 0; k < 4; ++k)
        if ((b + s + k) % 3 == 0) {
          tamberl::HitMod m;
          m.tune = 0.5f * float(k) - 0.7f;
          m.snap = 0.2f;
          m.pan = 0.3f;
          e.trigger(s, 128 * k + 7 * s, 0.3f + 0.2f * float(k), 0.2f + 0.1f * float(s), seed++, f.mitMod ? &m : nullptr);
        }
    // a block length that moves the frames against the hits
    const int n = 512 - 37 * (b % 4);
    e.process(l.data(), r.data(), n);
    aus.insert(aus.end(), l.begin(), l.begin() + n);
    aus.insert(aus.end(), r.begin(), r.begin() + n);
  }
  return aus;
}

} // namespace

TEST_P(SnareInBahnen, GebenWasJedeStimmeAllein) {
  const BahnenFall& f = GetParam();
  const std::vector<float> einzeln = rendereBahnen(f, 1), bahnen = rendereBahnen(f, 0);
  const std::vector<float> einzelnBasis = rendereBahnen(f, 3), bahnenBasis = rendereBahnen(f, 2);
  ASSERT_EQ(einzeln.size(), bahnen.size());
  double fehler = 0, signal = 0;
  size_t andersBasis = 0;
  for (size_t i = 0; i < einzeln.size(); ++i) {
    fehler += double(bahnen[i] - einzeln[i]) * double(bahnen[i] - einzeln[i]);
    signal += double(einzeln[i]) * einzeln[i];
    if (!(bahnenBasis[i] == einzelnBasis[i])) ++andersBasis;
  }
  EXPECT_GT(signal, 1e-2) << "the case sounds";
  EXPECT_EQ(andersBasis, 0u) << "baseline lanes against the baseline voices";
  EXPECT_LE(10.0 * std::log10(fehler / signal + 1e-300), -120.0) << "lanes against voices, as the CPU runs them";
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, SnareInBahnen,
    ::testing::Values(BahnenFall{"vierundzwanzig", {2, 2, 2, 2, 2, 2, 2, 2}, 0.0f, 0.5f, false, false, false},
                      BahnenFall{"gekoppelt", {2, 2, 2, 2, 2, 2, 2, 2}, 0.6f, 0.5f, false, false, true},
                      BahnenFall{"ohneLeben", {2, 2, 2, 2, 2, 2, 2, 2}, 0.3f, 0.0f, false, false, false},
                      BahnenFall{"rauschlos", {2, 2, 2, 2, 2, 2, 2, 2}, 0.3f, 0.5f, true, false, false},
                      BahnenFall{"gemischt", {2, 0, 2, 1, 3, 2, 4, 5}, 0.5f, 0.5f, false, false, true},
                      BahnenFall{"eineSnare", {0, 1, 3, 2, 4, 5, 0, 1}, 0.5f, 0.5f, false, false, false},
                      BahnenFall{"mitProbe", {2, 2, 0, 2, 2, 1, 2, 2}, 0.2f, 0.5f, false, true, false}),
    [](const ::testing::TestParamInfo<BahnenFall>& i) { return std::string(i.param.name); });
