/*
 * Plays hits through the engine, or through one voice body directly, and checks the samples by
 * energy, spectrum or exact equality. The shared render helper builds a fresh engine for each
 * call, so two renders can differ only through the parameters, globals, seed, length and velocity
 * passed in. The measuring helpers then reduce a channel to one number that a test compares with a
 * limit or with another render. Tests that need several slots, several hits or a stored sample
 * drive an engine themselves in the same order: prepare, set up, trigger, process.
 */
#include "TamberlEngine.h"
#include "TamberlStimme.h"
#include "TamberlTabellen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kRate = 48000.0;

struct Spur {
  std::vector<float> l, r;
};

// Renders one hit on slot 0 with the room and coupling off.
Spur spiele(const tamberl::SlotParams& p, const tamberl::Globals& g, unsigned seed, int frames,
            float velocity = 1.0f) {
  tamberl::Engine e;
  e.prepare(kRate, 512);
  e.setSlot(0, p);
  e.setGlobals(g);
  e.trigger(0, 0, velocity, 0.5f, seed, nullptr);
  Spur s{std::vector<float>(frames), std::vector<float>(frames)};
  // No block exceeds the 512 frames announced to prepare. The last one shrinks when needed: 9600
  // frames are 18 full blocks and one of 384.
  for (int i = 0; i < frames; i += 512) e.process(s.l.data() + i, s.r.data() + i, std::min(512, frames - i));
  return s;
}

tamberl::SlotParams klang(int cls) {
  tamberl::SlotParams p;
  p.soundClass = cls;
  return p;
}

// The square of a float does not underflow in double, so a sum of exactly 0.0 proves that each
// sample is zero.
double energie(const std::vector<float>& x) {
  double e = 0.0;
  for (float v : x) e += static_cast<double>(v) * v;
  return e;
}

// Energy of the second difference: weighs the top of the spectrum.
double hoehen(const std::vector<float>& x) {
  double e = 0.0;
  for (std::size_t i = 2; i < x.size(); ++i) {
    // A constant or a straight ramp gives 0, while the fastest alternation is amplified fourfold:
    // 1, -1, 1 gives 1 + 2 + 1 = 4.
    const double d = x[i] - 2.0 * x[i - 1] + x[i - 2];
    e += d * d;
  }
  return e;
}

// The frequency of the strongest component within ±3 % of `um` (Hann window).
double spitze(const std::vector<float>& x, int von, int n, double um) {
  double best = 0.0, bestF = 0.0;
  // Steps of 0.05 % of the expected value: around 200 Hz the search runs from 194 to 206 Hz in
  // steps of 0.1 Hz.
  for (double f = um * 0.97; f <= um * 1.03; f += um * 0.0005) {
    double re = 0.0, im = 0.0;
    const double w = 2.0 * M_PI * f / kRate;
    for (int i = 0; i < n; ++i) {
      const double h = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / n);
      re += h * x[von + i] * std::cos(w * i);
      im += h * x[von + i] * std::sin(w * i);
    }
    const double m = re * re + im * im;
    // Strictly greater, so a silent window leaves bestF at 0, which fails the caller's ratio
    // check.
    if (m > best) {
      best = m;
      bestF = f;
    }
  }
  return bestF;
}

TEST(TamberlStimmen, FormRatio) {
  EXPECT_DOUBLE_EQ(tamberl::formRatio(1.0, 0, 1.0, 1), 1.0);
  EXPECT_DOUBLE_EQ(tamberl::formRatio(1.5, 0, 0.0, 0), 1.5);
  // Semitones of a minor pentatonic scale. 12 repeats the 0 for a ratio slightly under an octave,
  // which the folding below may leave at 11.9999999.
  const int raster[] = {0, 3, 5, 7, 10, 12};
  for (int i = 0; i < 12; ++i)
    for (unsigned code : {0u, 1u}) {
      // The inputs run from 1.0 to 5.07, so the snapping is checked over more than two octaves.
      const double r = tamberl::formRatio(1.0 + 0.37 * i, i, 1.0, code);
      const double st = 12.0 * std::log2(r);
      const double imOktav = st - 12.0 * std::floor(st / 12.0 + 1e-9);
      bool aufRaster = false;
      for (int q : raster) aufRaster |= std::fabs(imOktav - q) < 1e-6;
      EXPECT_TRUE(aufRaster) << i << " " << code << " " << imOktav;
    }
}

TEST(TamberlStimmen, KickPartials) {
  tamberl::Globals g;
  g.life = 0.0f;
  const double f0 = 100.0;
  for (float mat : {0.0f, 1.0f}) {
    tamberl::SlotParams p = klang(0);
    p.material = mat;
    p.fixedHz = static_cast<float>(f0);
    p.body = 1.0f;
    p.snap = 0.0f;
    p.hit = 1.0f;
    // Soft, so the drive stays linear and the glide has settled by the window.
    const Spur s = spiele(p, g, 1, 48000, 0.05f);
    for (int i = 1; i < 8; ++i) {
      // Material moves each partial from a whole multiple to its Bessel ratio: partial 1 lies at
      // 200 Hz for 0 and, with the ratio 1.593341, at about 159.33 Hz for 1.
      const double soll = f0 * (i + 1 + (tamberl::kBesselR[i] - (i + 1)) * mat);
      // The window starts after 50 ms and lasts 0.4 s. The search spans 3 % but the check accepts
      // 1 %, so a maximum at the edge of the search fails.
      const double ist = spitze(s.l, 2400, 19200, soll);
      EXPECT_NEAR(ist / soll, 1.0, 0.01) << "material " << mat << " partial " << i;
    }
  }
}

TEST(TamberlStimmen, WithoutLifeTheSeedChangesNothing) {
  for (int cls : {0, 1, 2}) {
    SCOPED_TRACE(cls);
    tamberl::Globals g;
    g.life = 0.0f;
    const Spur a = spiele(klang(cls), g, 11, 9600), b = spiele(klang(cls), g, 987654, 9600);
    // Two silent renders would be equal too, so sound is required before the comparison counts.
    EXPECT_GT(energie(a.l), 1e-3);
    EXPECT_EQ(a.l, b.l);
    // With life on, the same two seeds must part, which shows that the seed reaches the voice at
    // all.
    g.life = 0.5f;
    EXPECT_NE(spiele(klang(cls), g, 11, 9600).l, spiele(klang(cls), g, 987654, 9600).l);
  }
}

TEST(TamberlStimmen, NoiselessDropsWiresAndBeaterNoise) {
  tamberl::Globals g;
  g.life = 0.0f;
  tamberl::SlotParams snare = klang(2), kick = klang(0);
  snare.snap = kick.snap = 1.0f;
  const double wires = hoehen(spiele(snare, g, 1, 9600).l);
  const Spur kickMit = spiele(kick, g, 1, 9600);
  g.noiseless = true;
  const double ohneWires = hoehen(spiele(snare, g, 1, 9600).l);
  // The snare must still sound without its wires, or plain silence would pass the next check.
  EXPECT_GT(ohneWires, 0.0);
  EXPECT_LT(ohneWires, 0.01 * wires);

  // The beater noise sounds only while the mallet touches the head.
  const Spur kickOhne = spiele(kick, g, 1, 9600);
  // The two kicks must differ within the first 10 ms (480 frames) and agree to 1e-5 from 20 ms
  // (960 frames) on.
  EXPECT_NE(std::vector<float>(kickMit.l.begin(), kickMit.l.begin() + 480),
            std::vector<float>(kickOhne.l.begin(), kickOhne.l.begin() + 480));
  double nachher = 0.0;
  for (int i = 960; i < 9600; ++i) nachher = std::max(nachher, std::fabs(static_cast<double>(kickMit.l[i]) - kickOhne.l[i]));
  EXPECT_LT(nachher, 1e-5);
}

TEST(TamberlStimmen, ExciterMixWithoutSampleIsSilent) {
  for (int cls : {0, 1, 2}) {
    SCOPED_TRACE(cls);
    tamberl::SlotParams p = klang(cls);
    p.exciterMix = 1.0f;
    const Spur s = spiele(p, tamberl::Globals{}, 1, 4800);
    EXPECT_EQ(energie(s.l) + energie(s.r), 0.0);

    // With a stored sample the same hit sounds.
    tamberl::Engine e;
    e.prepare(kRate, 512);
    e.setSlot(0, p);
    std::vector<float> x(4800);
    // A decaying sine of about 382 Hz (0.05 rad per frame at 48 kHz) that falls to 1/e in 400
    // frames.
    for (int i = 0; i < 4800; ++i) x[i] = std::sin(i * 0.05f) * std::exp(-i / 400.0f);
    e.setExciterSample(0, x.data(), 4800, kRate, tamberl::ExciterMode::Transient);
    e.trigger(0, 0, 1.0f, 0.5f, 1, nullptr);
    std::vector<float> l(4800), r(4800);
    e.process(l.data(), r.data(), 4800);
    EXPECT_GT(energie(l), 1e-6);
  }
  // A sound class other than 0, 1 and 2 stays silent rather than falling back to one of them.
  const Spur fremd = spiele(klang(9), tamberl::Globals{}, 1, 4800);
  EXPECT_EQ(energie(fremd.l), 0.0);
}

TEST(TamberlStimmen, TomGlide) {
  tamberl::SlotParams p = klang(1);
  p.material = 1.0f;
  tamberl::Koerper k;
  tamberl::Anschlag an;
  k.begin(p, 100.0f, an, tamberl::Rng{12345});
  EXPECT_NEAR(k.kappa, 0.064f, 1e-7f);
  EXPECT_GT(k.bank.count, 20);
  EXPECT_LE(k.bank.count, 32);
  // A hard hit starts sharp and settles toward the nominal pitch.
  float hoechst = 1.0f;
  for (int i = 0; i < 9600; ++i) {
    k.tick(0.0f);
    hoechst = std::max(hoechst, k.bank.glide);
  }
  // The peak starts from 1, the nominal ratio, so passing takes a rise of more than 0.1 %. The
  // final glide has to lie below that peak, not at 1.
  EXPECT_GT(hoechst, 1.0f + 1e-3f);
  EXPECT_LT(k.bank.glide, hoechst);
}

TEST(TamberlStimmen, CouplingOnlyWhenAsked) {
  for (float couple : {0.0f, 1.0f}) {
    // Returns the channel that carries the tom alone, so a difference between the runs with and
    // without the kick can come only through the coupling.
    auto rechts = [&](bool mitKick) {
      tamberl::Engine e;
      e.prepare(kRate, 512);
      tamberl::SlotParams kick = klang(0), tom = klang(1);
      kick.pan = -1.0f; // nothing of it reaches the right channel
      tom.pan = 1.0f;
      e.setSlot(0, kick);
      e.setSlot(1, tom);
      tamberl::Globals g;
      g.couple = couple;
      e.setGlobals(g);
      if (mitKick) e.trigger(0, 0, 1.0f, 0.5f, 1, nullptr);
      e.trigger(1, 100, 1.0f, 0.5f, 1, nullptr);
      std::vector<float> l(4800), r(4800);
      e.process(l.data(), r.data(), 4800);
      return r;
    };
    if (couple == 0.0f) EXPECT_EQ(rechts(true), rechts(false));
    else EXPECT_NE(rechts(true), rechts(false));
  }
}

// Four hits within 4 ms: the fourth restarts the oldest voice and cuts its
// release short, so from then on only the three later hits sound.
TEST(TamberlStimmen, FourthHitCutsTheOldestVoice) {
  auto spur = [](bool mitErstem) {
    tamberl::Engine e;
    e.prepare(kRate, 512);
    e.setSlot(0, klang(0));
    tamberl::Globals g;
    g.life = 0.0f; // every hit sounds the same
    e.setGlobals(g);
    // Without the first hit k starts at 1, so the other three still fall on frames 40, 80 and 120
    // and the two renders can be subtracted.
    for (int k = mitErstem ? 0 : 1; k < 4; ++k) e.trigger(0, 40 * k, 1.0f, 0.5f, 1, nullptr);
    std::vector<float> l(2400), r(2400);
    e.process(l.data(), r.data(), 2400);
    EXPECT_LE(e.activeVoices(), 3);
    return l;
  };
  const std::vector<float> vier = spur(true), drei = spur(false);
  double vorher = 0.0, nachher = 0.0;
  for (int i = 0; i < 2400; ++i) {
    // Up to frame 120 the first hit sounds in one render only; from there the fourth has taken its
    // voice and the difference must vanish.
    const double d = std::fabs(static_cast<double>(vier[i]) - drei[i]);
    (i < 120 ? vorher : nachher) = std::max(i < 120 ? vorher : nachher, d);
  }
  EXPECT_GT(vorher, 1e-3);
  EXPECT_LT(nachher, 1e-6);
}

TEST(TamberlStimmen, RoomTail) {
  for (float space : {0.0f, 0.7f}) {
    tamberl::Globals g;
    g.space = space;
    const Spur s = spiele(klang(1), g, 1, 96000);
    // The last 0.1 s of 2 s: without room the voice has ended in exact zeros, with room a tail is
    // still left.
    const std::vector<float> ende(s.l.end() - 4800, s.l.end());
    if (space == 0.0f) EXPECT_EQ(energie(ende), 0.0);
    else EXPECT_GT(energie(ende), 0.0);
  }
}

} // namespace
