// The synthesis voices' render against figures kept from the scalar loops
// they had before: a faster loop must give the same sound. Every class on a
// few slot settings, with coupling and room, 0.25 s per case; per case the
// energy of each channel and the sum of its absolute samples. With QIV_DRUCKE
// set the test prints the table instead.
#include "TamberlEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Abdruck {
  double eL, eR, bL, bR;
};

constexpr int kFaelle = 24;

Abdruck rendere(int fall) {
  tamberl::Engine e;
  e.prepare(48000.0, 480);
  const int klasse = fall % 6, art = fall / 6;
  for (int s = 0; s < 3; ++s) {
    tamberl::SlotParams p;
    p.soundClass = klasse;
    p.tune = 0.2f + 0.3f * s;
    p.material = art == 0 ? 0.0f : art == 1 ? 0.5f : art == 2 ? 1.0f : 0.3f;
    p.body = art == 3 ? 1.0f : 0.5f;
    p.snap = art == 2 ? 0.9f : 0.4f;
    p.hit = 0.3f * art;
    p.form = art == 3 ? 0.7f : 0.0f;
    p.pan = 0.4f * (s - 1);
    e.setSlot(s, p);
  }
  tamberl::Globals g;
  g.space = 0.4f;
  g.couple = 0.5f;
  e.setGlobals(g);
  std::vector<float> l(480), r(480);
  Abdruck a{};
  for (int b = 0; b < 25; ++b) {
    if (b % 5 == 0)
      for (int s = 0; s < 3; ++s) e.trigger(s, 37 * s + b, 0.5f + 0.15f * s, 0.3f + 0.2f * s, 11u * b + s, nullptr);
    e.process(l.data(), r.data(), 480);
    for (int i = 0; i < 480; ++i) {
      a.eL += double(l[i]) * l[i];
      a.eR += double(r[i]) * r[i];
      a.bL += std::fabs(l[i]);
      a.bR += std::fabs(r[i]);
    }
  }
  return a;
}

// Written by this test's QIV_DRUCKE run on the scalar loops.
const Abdruck kErwartet[kFaelle] = {
#include "tamberl_gleich.inc"
};

} // namespace

TEST(TamberlGleich, JederFallKlingtWieDieSkalarenSchleifen) {
  if (std::getenv("QIV_DRUCKE")) {
    for (int f = 0; f < kFaelle; ++f) {
      const Abdruck a = rendere(f);
      std::printf("    {%.17g, %.17g, %.17g, %.17g},\n", a.eL, a.eR, a.bL, a.bR);
    }
    return;
  }
  for (int f = 0; f < kFaelle; ++f) {
    const Abdruck a = rendere(f);
    const Abdruck& e = kErwartet[f];
    // Float rounding of the library's functions may differ between
    // machines; any change of the sound moves these sums far more.
    const auto nah = [](double x, double y) { return std::fabs(x - y) <= 1e-5 * std::fabs(y) + 1e-12; };
    EXPECT_TRUE(nah(a.eL, e.eL) && nah(a.eR, e.eR) && nah(a.bL, e.bL) && nah(a.bR, e.bR))
        << "case " << f << ": " << a.eL << " " << a.eR << " " << a.bL << " " << a.bR << " against " << e.eL << " "
        << e.eR << " " << e.bL << " " << e.bR;
  }
}
