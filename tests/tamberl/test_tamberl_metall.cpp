// Metal, clap and shaker voices: through the engine where the output tells,
// through the voice body where a hit's layout is the question.
#include "TamberlEngine.h"
#include "TamberlPresets.h"
#include "TamberlStimme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kRate = 48000.0;

struct Spur {
  std::vector<float> l, r;
};

tamberl::SlotParams preset(const char* id) {
  int n = 0;
  const tamberl::Preset* p = tamberl::presets(n);
  const int i = tamberl::presetIndex(id);
  EXPECT_GE(i, 0) << id;
  return p[i].slot;
}

// Renders hits on slot 0 of one engine (room and coupling off), one after the
// other, each for `frames`.
std::vector<Spur> spiele(const tamberl::SlotParams& p, const tamberl::Globals& g, std::vector<unsigned> seeds,
                         int frames, float velocity = 1.0f) {
  tamberl::Engine e;
  e.prepare(kRate, 512);
  e.setSlot(0, p);
  e.setGlobals(g);
  std::vector<Spur> out;
  for (unsigned seed : seeds) {
    e.trigger(0, 0, velocity, 0.5f, seed, nullptr);
    Spur s{std::vector<float>(frames), std::vector<float>(frames)};
    for (int i = 0; i < frames; i += 512) e.process(s.l.data() + i, s.r.data() + i, std::min(512, frames - i));
    out.push_back(std::move(s));
    // Let the voice end so that the next hit starts alone.
    std::vector<float> l(512), r(512);
    for (int b = 0; b < 2000 && e.activeVoices() > 0; ++b) e.process(l.data(), r.data(), 512);
    EXPECT_EQ(e.activeVoices(), 0);
  }
  return out;
}

Spur spiele1(const tamberl::SlotParams& p, const tamberl::Globals& g, unsigned seed, int frames,
             float velocity = 1.0f) {
  return spiele(p, g, {seed}, frames, velocity)[0];
}

double energie(const std::vector<float>& x) {
  double e = 0.0;
  for (float v : x) e += static_cast<double>(v) * v;
  return e;
}

// Energy above about 7 kHz: a fourth-order high-pass (two cookbook sections).
double ueber7k(const std::vector<float>& x) {
  const double w0 = 2.0 * M_PI * 7000.0 / kRate, al = std::sin(w0) / (2.0 * 0.7071), c = std::cos(w0);
  const double b0 = (1 + c) / 2 / (1 + al), b1 = -(1 + c) / (1 + al), a1 = -2 * c / (1 + al),
               a2 = (1 - al) / (1 + al);
  std::vector<double> y(x.begin(), x.end());
  for (int pass = 0; pass < 2; ++pass) {
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (double& v : y) {
      const double o = b0 * v + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2;
      x2 = x1;
      x1 = v;
      y2 = y1;
      y1 = o;
      v = o;
    }
  }
  double e = 0.0;
  for (double v : y) e += v * v;
  return e;
}

tamberl::Anschlag anschlag(float life) {
  tamberl::Anschlag an;
  an.life = life;
  an.doubleRate = 2.0 * kRate;
  return an;
}

tamberl::Rng rng(std::uint32_t x) {
  tamberl::Rng r;
  r.x = x;
  return r;
}

TEST(TamberlMetall, ClapBurstsFollowTheHit) {
  tamberl::SlotParams p = preset("clap");
  for (const auto& [hit, n] : std::vector<std::pair<float, int>>{{0.0f, 3}, {0.24f, 4}, {0.5f, 5}, {1.0f, 7}}) {
    p.hit = hit;
    tamberl::Koerper k;
    k.begin(p, 1000.0f, anschlag(0.0f), rng(12345));
    EXPECT_EQ(k.bursts, n) << hit;
    // Each burst sets the envelope to its level at its time, and the voice
    // holds until the last one has started.
    int gestartet = 0;
    const int ende = static_cast<int>(k.burstTime[n - 1]) + 2;
    for (int i = 0; i < ende; ++i) {
      const int vorher = k.burstNext;
      EXPECT_TRUE(k.holds());
      k.tick(0.0f);
      if (k.burstNext != vorher) {
        gestartet += k.burstNext - vorher;
        EXPECT_NEAR(k.burstEnv, k.burstLevel[k.burstNext - 1] * k.burstFall, 1e-6f);
      }
    }
    EXPECT_EQ(gestartet, n);
    EXPECT_FALSE(k.holds());
    EXPECT_FLOAT_EQ(k.burstLevel[n - 1], 1.0f); // the last burst at full level (velocity 1, life 0)
  }
}

TEST(TamberlMetall, ClapGapBeforeTheLastBurstIsLonger) {
  tamberl::SlotParams p = preset("clap");
  p.hit = 1.0f;
  const double basis = (0.02 - 0.008) * 2.0 * kRate;
  double letzte = 0.0, andere = 0.0;
  int nAndere = 0;
  for (std::uint32_t s = 1; s <= 400; ++s) {
    tamberl::Koerper k;
    k.begin(p, 1000.0f, anschlag(0.0f), rng(s * 2654435761u));
    ASSERT_EQ(k.bursts, 7);
    for (int b = 0; b + 1 < 7; ++b) {
      const double gap = (k.burstTime[b + 1] - k.burstTime[b]) / basis;
      const double faktor = b == 5 ? 1.4 : 1.0;
      EXPECT_GE(gap, 0.35 * faktor - 1e-9);
      EXPECT_LT(gap, 1.65 * faktor + 1e-9);
      if (b == 5) letzte += gap;
      else {
        andere += gap;
        ++nAndere;
      }
    }
  }
  EXPECT_NEAR((letzte / 400.0) / (andere / nAndere), 1.4, 0.1);
}

TEST(TamberlMetall, WithoutLifeClapAndShakerIgnoreTheSeed) {
  tamberl::Globals g;
  g.life = 0.0f;
  for (const char* id : {"clap", "clap_dicht", "shaker", "shaker_grob"}) {
    const auto a = spiele(preset(id), g, {7u, 99u}, 12000);
    const Spur b = spiele1(preset(id), g, 123456u, 12000);
    EXPECT_GT(energie(a[0].l), 1e-4) << id;
    EXPECT_EQ(a[0].l, b.l) << id;
    EXPECT_EQ(a[0].r, b.r) << id;
    EXPECT_EQ(a[0].l, a[1].l) << id; // the second hit on the same slot too
  }
  // With life the seed does count.
  g.life = 0.5f;
  EXPECT_NE(spiele1(preset("clap"), g, 7u, 4000).l, spiele1(preset("clap"), g, 8u, 4000).l);
}

TEST(TamberlMetall, MetalLayoutComesFromTheSoundAlone) {
  for (const char* id : {"ride", "hat_zu", "glocke"}) {
    const tamberl::SlotParams p = preset(id);
    tamberl::Anschlag an = anschlag(0.8f);
    an.form = p.form;
    tamberl::Koerper a, b;
    a.begin(p, 400.0f, an, rng(11));
    b.begin(p, 400.0f, an, rng(987654321));
    ASSERT_GT(a.bank.count, 3) << id;
    ASSERT_EQ(a.bank.count, b.bank.count) << id;
    bool alleGleich = true;
    for (int i = 0; i < a.bank.count; ++i) {
      // Only the per-hit jitter of at most about 10 cents (life 0.8) moves a partial.
      EXPECT_NEAR(std::log2(a.bank.omega[i] / b.bank.omega[i]) * 1200.0, 0.0, 12.0) << id << " " << i;
      alleGleich = alleGleich && a.bank.omega[i] == b.bank.omega[i];
      EXPECT_EQ(a.bank.w3[i], b.bank.w3[i]);
    }
    EXPECT_FALSE(alleGleich) << id;
    // Another sound code lays the partials out differently.
    tamberl::SlotParams q = p;
    q.soundCode += 2;
    tamberl::Koerper c;
    c.begin(q, 400.0f, an, rng(11));
    int verschieden = 0;
    for (int i = 0; i < std::min(a.bank.count, c.bank.count); ++i)
      verschieden += std::fabs(std::log2(a.bank.omega[i] / c.bank.omega[i])) > 0.02;
    EXPECT_GT(verschieden, 0) << id;
  }
}

TEST(TamberlMetall, MetalHitsDifferOnlyByTheCarriedState) {
  tamberl::Globals g;
  g.life = 0.0f;
  const tamberl::SlotParams p = preset("hat_offen");
  const auto a = spiele(p, g, {1u, 2u}, 48000);
  const Spur frisch = spiele1(p, g, 3u, 48000);
  EXPECT_EQ(a[0].l, frisch.l); // the first hit of a new engine
  EXPECT_NE(a[1].l, a[0].l);   // the second starts from the first's sizzle mean and rattle state
  // ... and is otherwise the same sound.
  double diff = 0.0;
  for (std::size_t i = 0; i < a[0].l.size(); ++i) diff += std::pow(a[1].l[i] - a[0].l[i], 2.0);
  EXPECT_LT(diff, 0.5 * energie(a[0].l));

  // The carried values are the voice's own: a new body starts at zero, and
  // begin() keeps what the last hit left.
  tamberl::Koerper k;
  EXPECT_EQ(k.sizzleMean, 0.0f);
  EXPECT_EQ(k.rattleL, 0.0f);
  tamberl::Anschlag an = anschlag(0.0f);
  k.begin(p, 600.0f, an, rng(5));
  for (int i = 0; i < 4000; ++i) k.tick(0.0f);
  const float mean = k.sizzleMean, l = k.rattleL;
  EXPECT_NE(mean, 0.0f);
  EXPECT_NE(l, 0.0f);
  k.begin(p, 600.0f, an, rng(5));
  EXPECT_EQ(k.sizzleMean, mean);
  EXPECT_EQ(k.rattleL, l);
}

TEST(TamberlMetall, NoiselessSilencesTheRattleOnly) {
  tamberl::Globals g;
  g.life = 0.0f;
  for (const char* id : {"hat_offen", "ride", "glocke"}) {
    g.noiseless = false;
    const double mit = ueber7k(spiele1(preset(id), g, 1, 19200).l);
    g.noiseless = true;
    const double ohne = ueber7k(spiele1(preset(id), g, 1, 19200).l);
    EXPECT_LT(ohne, 0.6 * mit) << id;
    EXPECT_GT(ohne, 0.0) << id; // the struck modes still ring
  }

  for (const char* id : {"clap", "shaker"}) {
    g.noiseless = false;
    const Spur a = spiele1(preset(id), g, 1, 9600);
    g.noiseless = true;
    const Spur b = spiele1(preset(id), g, 1, 9600);
    EXPECT_EQ(a.l, b.l) << id;
    EXPECT_EQ(a.r, b.r) << id;
  }
}

TEST(TamberlMetall, VelocityZeroSilencesClapAndShaker) {
  tamberl::Globals g;
  for (const char* id : {"clap", "clap_dicht", "shaker", "shaker_grob"}) {
    tamberl::Engine e;
    e.prepare(kRate, 512);
    e.setSlot(0, preset(id));
    e.setGlobals(g);
    e.trigger(0, 0, 0.0f, 0.5f, 3, nullptr);
    std::vector<float> l(512), r(512);
    double summe = 0.0;
    for (int b = 0; b < 10; ++b) {
      e.process(l.data(), r.data(), 512);
      for (int i = 0; i < 512; ++i) summe += std::fabs(l[i]) + std::fabs(r[i]);
    }
    EXPECT_EQ(summe, 0.0) << id;
    EXPECT_EQ(e.activeVoices(), 0) << id; // a clap holds only until its last (silent) burst
  }
}

TEST(TamberlMetall, MetalAboveTheModeLimitSoundsThroughClickAndOscillators) {
  tamberl::SlotParams p = preset("hat_808"); // material 0.05: the oscillators sound
  p.fixedHz = 0.45f * 2.0f * static_cast<float>(kRate) + 1.0f;
  tamberl::Koerper k;
  k.begin(p, p.fixedHz, anschlag(0.0f), rng(9));
  EXPECT_EQ(k.bank.count, 0);
  EXPECT_TRUE(k.oszillatoren);
  p.fixedHz = 20000.0f; // the 20 kHz cap
  k.begin(p, p.fixedHz, anschlag(0.0f), rng(9));
  EXPECT_EQ(k.bank.count, 0);
  const Spur s = spiele1(p, tamberl::Globals{}, 1, 4800);
  EXPECT_GT(energie(s.l), 1e-6);
  for (float v : s.l) ASSERT_TRUE(std::isfinite(v));

  tamberl::SlotParams glocke = preset("glocke"); // no oscillators: only the click is left
  glocke.fixedHz = 21000.0f;
  k.begin(glocke, glocke.fixedHz, anschlag(0.0f), rng(9));
  EXPECT_EQ(k.bank.count, 0);
  EXPECT_FALSE(k.oszillatoren);
  const Spur c = spiele1(glocke, tamberl::Globals{}, 1, 4800);
  // The click sounds while the mallet touches, and nothing rings after it.
  const std::vector<float> anfang(c.l.begin(), c.l.begin() + 480), rest(c.l.begin() + 2400, c.l.end());
  EXPECT_GT(energie(anfang), 1e-6);
  EXPECT_LT(energie(rest), 1e-12);
}

TEST(TamberlMetall, LowMetalFillsAllModes) {
  tamberl::SlotParams p = preset("ride");
  p.spacing = 0.0f;
  tamberl::Koerper k;
  tamberl::Anschlag an = anschlag(0.5f);
  k.begin(p, 180.0f, an, rng(3));
  EXPECT_EQ(k.bank.count, 128);
  for (int i = 1; i < k.bank.count; ++i) EXPECT_GT(k.bank.omega[i], k.bank.omega[i - 1] * 0.99f);
  EXPECT_LT(k.bank.omega[127] / (2.0 * M_PI), 20000.0 * 1.01);
}

} // namespace
