// One voice body of the Tamberl engine: modal banks struck by a mallet, the
// tension glide, click and noise paths, and the kick, tom and snare models.
#pragma once

#include "TamberlEngine.h"
#include "TamberlTabellen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace tamberl {

// sin and cos of one angle to about 1e-12, branch-free so that a loop over
// modes vectorises (the library call dominated the glide's recomputation):
// reduced to ±π, a Taylor series at half the angle, then doubled.
inline void sinCos(double x, double& s, double& c) {
  const double zweiPi = 6.283185307179586476925;
  // nearbyint by the 1.5 * 2^52 shift, exact for |x| < 2^51 turns: the
  // library call kept the callers' loops from vectorising.
  const double runde = 6755399441055744.0;
  x -= zweiPi * ((x * (1.0 / zweiPi) + runde) - runde);
  const double h = 0.5 * x, q = h * h;
  double ps = 1.0 / 355687428096000.0; // 1/17!
  ps = ps * -q + 1.0 / 1307674368000.0;
  ps = ps * -q + 1.0 / 6227020800.0;
  ps = ps * -q + 1.0 / 39916800.0;
  ps = ps * -q + 1.0 / 362880.0;
  ps = ps * -q + 1.0 / 5040.0;
  ps = ps * -q + 1.0 / 120.0;
  ps = ps * -q + 1.0 / 6.0;
  ps = ps * -q + 1.0;
  double pc = 1.0 / 6402373705728000.0; // 1/18!
  pc = pc * -q + 1.0 / 20922789888000.0;
  pc = pc * -q + 1.0 / 87178291200.0;
  pc = pc * -q + 1.0 / 479001600.0;
  pc = pc * -q + 1.0 / 3628800.0;
  pc = pc * -q + 1.0 / 40320.0;
  pc = pc * -q + 1.0 / 720.0;
  pc = pc * -q + 1.0 / 24.0;
  pc = pc * -q + 0.5;
  pc = pc * -q + 1.0;
  const double sh = h * ps;
  s = 2.0 * sh * pc;
  c = pc * pc - sh * sh;
}

// A bank of damped oscillators, each driven through its velocity. The state
// matrix's diagonal is one value (r cos), kept once in a11.
template <int N>
struct Bank {
  int count = 0;
  float dt = 0.0f;
  // Each array on a cache line of its own: the step's eight-wide loads then
  // never straddle two lines.
  alignas(64) float s1[N], s2[N], a11[N], b1[N], a21[N], omega[N], r[N], w1[N], w2[N], w3[N], g[N];
  // Each mode's angle per step without glide, its sine and cosine and 1/omega:
  // the glide turns the angle by a small amount from there.
  alignas(64) double th0[N], c0[N], sn0[N], kehr[N];
  double th0Max = 0.0;
  float glide = 1.0f, lastGlide = 1.0f;
  float damping = 0.0f;
  float sumW1S1 = 0.0f, sumW2S1 = 0.0f;

  void clear(double delta) {
    count = 0;
    dt = static_cast<float>(delta);
    // One array after the other: the chained form was stored element by
    // element.
    for (float* f : {s1, s2, a11, b1, a21, omega, r, w1, w2, w3, g}) std::memset(f, 0, sizeof(float) * N);
    glide = lastGlide = 1.0f;
    damping = 0.0f;
    sumW1S1 = sumW2S1 = 0.0f;
    th0Max = 0.0;
  }

  // The coefficients at the present glide from the full series; also keeps
  // each mode's unglided angle for the glide's updates.
  inline __attribute__((always_inline)) void coefficients() {
    double groesster = 0.0;
    for (int i = 0; i < count; ++i) {
      const double om = omega[i];
      const double t0 = om * dt;
      double s0, k0;
      sinCos(t0, s0, k0);
      th0[i] = t0;
      c0[i] = k0;
      sn0[i] = s0;
      kehr[i] = 1.0 / std::max(om, 1e-300);
      groesster = std::max(groesster, std::fabs(t0));
    }
    th0Max = groesster;
    // Zeros up to the next eighth mode, so that the glide's loop needs no
    // remainder: they give zero coefficients, which keep zero states zero.
    for (int i = count; i < breite(); ++i) th0[i] = c0[i] = sn0[i] = kehr[i] = 0.0;
    const bool ohneGlide = glide == 1.0f;
    for (int i = 0; i < count; ++i) {
      const double wf = static_cast<double>(omega[i]) * glide;
      const double th = wf * dt, rr = r[i];
      double sn = sn0[i], cs = c0[i];
      if (!ohneGlide) sinCos(th, sn, cs);
      const double c = rr * cs, s = rr * sn;
      a11[i] = static_cast<float>(c);
      // wf is 0 or at least a float's smallest step, so the floor changes
      // nothing but a 0 (where s is 0 too) and the loop vectorises.
      b1[i] = static_cast<float>(s / std::max(wf, 1e-300));
      a21[i] = static_cast<float>(-s * wf);
    }
  }

  // The coefficients after a glide change. The glide moves each angle by
  // th0 (glide - 1), small against a turn, so the sum formulas with a short
  // series of that step give the full series' values to within 3e-15 (up
  // to a step of 0.1 with terms to the 8th power, to 0.25 with terms to the
  // 12th), far below the float coefficients' step; a glide too large for
  // that takes the full series.
  inline __attribute__((always_inline)) void glideCoefficients() {
    const double f1 = static_cast<double>(glide) - 1.0;
    const double weite = th0Max * std::fabs(f1);
    if (weite <= 0.1) glideLauf<true>(f1);
    else if (weite <= 0.25) glideLauf<false>(f1);
    else coefficients();
  }

  template <bool kurz>
  inline __attribute__((always_inline)) void glideLauf(double f1) {
    const double kG = 1.0 / static_cast<double>(glide);
    const int n = breite();
    for (int i = 0; i < n; ++i) {
      const double d = th0[i] * f1, q = d * d;
      double ps, pc;
      if constexpr (kurz) {
        ps = -1.0 / 5040.0;
        ps = ps * q + 1.0 / 120.0;
        pc = -1.0 / 40320.0;
        pc = pc * q + 1.0 / 720.0;
      } else {
        ps = 1.0 / 39916800.0; // 1/11!
        ps = ps * -q + 1.0 / 362880.0;
        ps = ps * -q + 1.0 / 5040.0;
        ps = ps * -q + 1.0 / 120.0;
        pc = 1.0 / 479001600.0; // 1/12!
        pc = pc * -q + 1.0 / 3628800.0;
        pc = pc * -q + 1.0 / 40320.0;
        pc = pc * -q + 1.0 / 720.0;
      }
      ps = ps * -q + 1.0 / 6.0;
      ps = ps * -q + 1.0;
      pc = pc * -q + 1.0 / 24.0;
      pc = pc * -q + 0.5;
      const double sd = d * ps, cdm = -q * pc; // sin d, cos d - 1
      const double cs = c0[i] + (c0[i] * cdm - sn0[i] * sd);
      const double sn = sn0[i] + (sn0[i] * cdm + c0[i] * sd);
      const double rr = r[i];
      const double wf = static_cast<double>(omega[i]) * glide;
      const double c = rr * cs, s = rr * sn;
      a11[i] = static_cast<float>(c);
      b1[i] = static_cast<float>(s * kehr[i] * kG);
      a21[i] = static_cast<float>(-s * wf);
    }
  }

  // Loops run to the next multiple of 8: the modes past count are all zero
  // (clear() at each hit), so they add nothing and no tail loop is needed.
  int breite() const { return (count + 7) & ~7; }

  float energy() const {
    float e = 0.0f;
    const int n = breite();
#pragma omp simd reduction(+ : e)
    for (int i = 0; i < n; ++i) e += omega[i] * omega[i] * s1[i] * s1[i] + s2[i] * s2[i];
    return e;
  }

  // One step of every mode and the sums (pickup, strike point, air coupling
  // on s1 and s2), eight modes at a time in lanes; the lanes of the sums are
  // added together at the end. The flags leave out inputs that are 0 (their
  // terms add exactly nothing) and sums nobody reads: mA the strike input
  // and the strike-point sum, mE the air input, mD the coupling input, mK the
  // damping, mW2 the air sum on s1, mW2N2 the one on s2.
  template <bool mA, bool mE, bool mD, bool mK, bool mW2, bool mW2N2>
  inline __attribute__((always_inline)) void stepMit(float a, float e, float d, float (&o)[4]) {
    using V = float __attribute__((vector_size(32)));
    using H = float __attribute__((vector_size(16)));
    using U = float __attribute__((vector_size(32), aligned(4), may_alias)); // unaligned in memory
#define lade(p) (*reinterpret_cast<const U*>(p))
    const V va = V{} + a * dt, ve = V{} + e * dt, vd = V{} + d * dt, keep = V{} + (1.0f - damping);
    V q1{}, q2{}, q3{}, q4{};
    const int n = breite();
    for (int i = 0; i < n; i += 8) {
      const V x1 = lade(s1 + i), x2 = lade(s2 + i);
      V u = x2;
      if constexpr (mA) u += va * lade(w1 + i);
      if constexpr (mE) u += ve * lade(w2 + i);
      if constexpr (mD) u += vd * lade(w3 + i);
      const V c = lade(a11 + i);
      const V n1 = c * x1 + lade(b1 + i) * u;
      V n2 = lade(a21 + i) * x1 + c * u;
      if constexpr (mK) n2 *= keep;
      *reinterpret_cast<U*>(s1 + i) = n1;
      *reinterpret_cast<U*>(s2 + i) = n2;
      q1 += lade(g + i) * n2;
      if constexpr (mA) q2 += lade(w1 + i) * n1;
      if constexpr (mW2) q3 += lade(w2 + i) * n1;
      if constexpr (mW2N2) q4 += lade(w2 + i) * n2;
    }
#undef lade
    // Halves, then a transposing sum of the four.
    const H h1 = __builtin_shufflevector(q1, q1, 0, 1, 2, 3) + __builtin_shufflevector(q1, q1, 4, 5, 6, 7);
    const H h2 = __builtin_shufflevector(q2, q2, 0, 1, 2, 3) + __builtin_shufflevector(q2, q2, 4, 5, 6, 7);
    const H h3 = __builtin_shufflevector(q3, q3, 0, 1, 2, 3) + __builtin_shufflevector(q3, q3, 4, 5, 6, 7);
    const H h4 = __builtin_shufflevector(q4, q4, 0, 1, 2, 3) + __builtin_shufflevector(q4, q4, 4, 5, 6, 7);
    const H t1 = __builtin_shufflevector(h1, h2, 0, 4, 1, 5) + __builtin_shufflevector(h1, h2, 2, 6, 3, 7);
    const H t2 = __builtin_shufflevector(h3, h4, 0, 4, 1, 5) + __builtin_shufflevector(h3, h4, 2, 6, 3, 7);
    const H r = __builtin_shufflevector(t1, t2, 0, 1, 4, 5) + __builtin_shufflevector(t1, t2, 2, 3, 6, 7);
    o[0] = r[0];
    o[1] = r[1];
    o[2] = r[2];
    o[3] = r[3];
    sumW1S1 = r[1];
    sumW2S1 = r[2];
  }

  // The step with the strike terms when the strike drives the bank or the
  // mallet still reads the strike-point sum, with the coupling term when the
  // coupling input is not 0.
  template <bool mE, bool mK, bool mW2, bool mW2N2>
  inline __attribute__((always_inline)) void step(bool geschlagen, float a, float e, float d, float (&o)[4]) {
    if (geschlagen) {
      if (d != 0.0f) stepMit<true, mE, true, mK, mW2, mW2N2>(a, e, d, o);
      else stepMit<true, mE, false, mK, mW2, mW2N2>(a, e, d, o);
    } else {
      if (d != 0.0f) stepMit<false, mE, true, mK, mW2, mW2N2>(a, e, d, o);
      else stepMit<false, mE, false, mK, mW2, mW2N2>(a, e, d, o);
    }
  }
  static_assert(N % 8 == 0, "banks are stepped eight modes at a time");
};

// The snare's two heads in one pass, each as its own step would go: the
// batter with the strike (mA), air and coupling (mDb) terms and its pickup,
// strike-point and air sums; the resonant head with the air, coupling (mDr)
// and damping terms and its pickup and two air sums. Their few modes made
// the steps' set-up and lane sums cost as much as the loops; here the six
// sums share one transposing add, each lane added as the step adds it.
template <bool mA, bool mDb, bool mDr, int N, int M>
inline __attribute__((always_inline)) void stepKoepfe(Bank<N>& b, Bank<M>& r, float a, float e, float db, float dr,
                                                      float& oB, float& oR, float& oR4) {
  using V = float __attribute__((vector_size(32)));
  using U = float __attribute__((vector_size(32), aligned(4), may_alias));
#define lade(p) (*reinterpret_cast<const U*>(p))
  const V va = V{} + a * b.dt, ve = V{} + e * b.dt, vd = V{} + db * b.dt;
  V q1{}, q2{}, q3{};
  const int n = b.breite();
  for (int i = 0; i < n; i += 8) {
    const V x1 = lade(b.s1 + i), x2 = lade(b.s2 + i);
    V u = x2;
    if constexpr (mA) u += va * lade(b.w1 + i);
    u += ve * lade(b.w2 + i);
    if constexpr (mDb) u += vd * lade(b.w3 + i);
    const V c = lade(b.a11 + i);
    const V n1 = c * x1 + lade(b.b1 + i) * u;
    const V n2 = lade(b.a21 + i) * x1 + c * u;
    *reinterpret_cast<U*>(b.s1 + i) = n1;
    *reinterpret_cast<U*>(b.s2 + i) = n2;
    q1 += lade(b.g + i) * n2;
    if constexpr (mA) q2 += lade(b.w1 + i) * n1;
    q3 += lade(b.w2 + i) * n1;
  }
  const float eR = -e;
  const V we = V{} + eR * r.dt, wd = V{} + dr * r.dt, keep = V{} + (1.0f - r.damping);
  V p1{}, p3{}, p4{};
  const int m = r.breite();
  for (int i = 0; i < m; i += 8) {
    const V x1 = lade(r.s1 + i), x2 = lade(r.s2 + i);
    V u = x2;
    u += we * lade(r.w2 + i);
    if constexpr (mDr) u += wd * lade(r.w3 + i);
    const V c = lade(r.a11 + i);
    const V n1 = c * x1 + lade(r.b1 + i) * u;
    V n2 = lade(r.a21 + i) * x1 + c * u;
    n2 *= keep;
    *reinterpret_cast<U*>(r.s1 + i) = n1;
    *reinterpret_cast<U*>(r.s2 + i) = n2;
    p1 += lade(r.g + i) * n2;
    p3 += lade(r.w2 + i) * n1;
    p4 += lade(r.w2 + i) * n2;
  }
#undef lade
  // Per sum: halves h = q[0..3] + q[4..7], then (h0 + h2) + (h1 + h3), as
  // the step's own transposing add gives it; two sums side by side per step.
  const V z{};
  const V h12 = __builtin_shufflevector(q1, q2, 0, 1, 2, 3, 8, 9, 10, 11) +
                __builtin_shufflevector(q1, q2, 4, 5, 6, 7, 12, 13, 14, 15);
  const V h3p = __builtin_shufflevector(q3, p1, 0, 1, 2, 3, 8, 9, 10, 11) +
                __builtin_shufflevector(q3, p1, 4, 5, 6, 7, 12, 13, 14, 15);
  const V h34 = __builtin_shufflevector(p3, p4, 0, 1, 2, 3, 8, 9, 10, 11) +
                __builtin_shufflevector(p3, p4, 4, 5, 6, 7, 12, 13, 14, 15);
  // lanes per half: (h0 + h2) and (h1 + h3) of two sums
  const V t1 = __builtin_shufflevector(h12, h3p, 0, 8, 1, 9, 4, 12, 5, 13) +
               __builtin_shufflevector(h12, h3p, 2, 10, 3, 11, 6, 14, 7, 15);
  const V t2 = __builtin_shufflevector(h34, z, 0, 8, 1, 9, 4, 12, 5, 13) +
               __builtin_shufflevector(h34, z, 2, 10, 3, 11, 6, 14, 7, 15);
  const V s = __builtin_shufflevector(t1, t2, 0, 1, 8, 9, 4, 5, 12, 13) +
              __builtin_shufflevector(t1, t2, 2, 3, 10, 11, 6, 7, 14, 15);
  // s: q1, q3, p3, -, q2, p1, p4, -
  oB = s[0];
  b.sumW1S1 = s[4];
  b.sumW2S1 = s[1];
  oR = s[5];
  r.sumW1S1 = 0.0f;
  r.sumW2S1 = s[2];
  oR4 = s[6];
}

// The same with the strike and coupling terms left out where they add
// nothing: the strike while it neither drives the batter nor is read, the
// coupling while its input is 0.
template <int N, int M>
inline __attribute__((always_inline)) void stepKoepfe(bool geschlagen, Bank<N>& b, Bank<M>& r, float a, float e,
                                                      float x, float& oB, float& oR, float& oR4) {
  const float db = 0.2f * x;
  if (geschlagen) {
    if (db != 0.0f) {
      if (x != 0.0f) stepKoepfe<true, true, true>(b, r, a, e, db, x, oB, oR, oR4);
      else stepKoepfe<true, true, false>(b, r, a, e, db, x, oB, oR, oR4);
    } else {
      if (x != 0.0f) stepKoepfe<true, false, true>(b, r, a, e, db, x, oB, oR, oR4);
      else stepKoepfe<true, false, false>(b, r, a, e, db, x, oB, oR, oR4);
    }
  } else {
    if (db != 0.0f) {
      if (x != 0.0f) stepKoepfe<false, true, true>(b, r, a, e, db, x, oB, oR, oR4);
      else stepKoepfe<false, true, false>(b, r, a, e, db, x, oB, oR, oR4);
    } else {
      if (x != 0.0f) stepKoepfe<false, false, true>(b, r, a, e, db, x, oB, oR, oR4);
      else stepKoepfe<false, false, false>(b, r, a, e, db, x, oB, oR, oR4);
    }
  }
}

// The same step for a body that reads only the pickup sum and the strike
// point (metal): the uniform-pressure sums are left out.
template <int N>
inline float stepPickup(Bank<N>& b, float a, float e, float d) {
  a *= b.dt;
  e *= b.dt;
  d *= b.dt;
  float q1 = 0.0f, q2 = 0.0f;
  for (int i = 0; i < b.count; ++i) {
    const float u = b.s2[i] + a * b.w1[i] + e * b.w2[i] + d * b.w3[i];
    const float n1 = b.a11[i] * b.s1[i] + b.b1[i] * u;
    const float n2 = b.a21[i] * b.s1[i] + b.a11[i] * u;
    b.s1[i] = n1;
    b.s2[i] = n2;
    q1 += b.g[i] * n2;
    q2 += b.w1[i] * n1;
  }
  b.sumW1S1 = q2;
  return q1;
}

// Constant-peak band-pass biquad, transposed direct form II.
struct BandPass {
  float b0 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;
  void set(double fc, double zweiQ, double dt);
  float run(float x) {
    const float y = b0 * x + z1;
    z1 = -a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }
};

// Up to eight band-passes of one input side by side, their outputs weighted
// and summed (the snare's wires); unused lanes stay zero.
struct BandPassAcht {
  float b0[8] = {}, b2[8] = {}, a1[8] = {}, a2[8] = {}, z1[8] = {}, z2[8] = {}, gew[8] = {};
  void set(int k, const BandPass& p, float gewicht) {
    b0[k] = p.b0;
    b2[k] = p.b2;
    a1[k] = p.a1;
    a2[k] = p.a2;
    z1[k] = z2[k] = 0.0f;
    gew[k] = gewicht;
  }
  float run(float x) {
    using U = float __attribute__((vector_size(32), aligned(4), may_alias));
    using V = float __attribute__((vector_size(32)));
    using H = float __attribute__((vector_size(16)));
    const V X = V{} + x;
    const V y = *reinterpret_cast<const U*>(b0) * X + *reinterpret_cast<const U*>(z1);
    const V n1 = *reinterpret_cast<const U*>(z2) - *reinterpret_cast<const U*>(a1) * y;
    const V n2 = *reinterpret_cast<const U*>(b2) * X - *reinterpret_cast<const U*>(a2) * y;
    *reinterpret_cast<U*>(z1) = n1;
    *reinterpret_cast<U*>(z2) = n2;
    const V w = *reinterpret_cast<const U*>(gew) * y;
    const H h = __builtin_shufflevector(w, w, 0, 1, 2, 3) + __builtin_shufflevector(w, w, 4, 5, 6, 7);
    const H h2 = h + __builtin_shufflevector(h, h, 2, 3, 0, 1);
    return h2[0] + h2[1];
  }
};

double formRatio(double ratio, int index, double form, unsigned code);

// Everything a voice needs at its start beyond the slot record.
struct Anschlag {
  float velocity = 1.0f;
  float place = 0.5f;
  float life = 0.5f;
  bool noiseless = false;
  double form = 0.0;
  double doubleRate = 96000.0;
  const float* exciter = nullptr; // the slot's conditioned sample, or null
  int exciterUsed = 0;
  double exciterRate = 48000.0;
  float exciterSlotGain = 0.0f;
};

// A membrane bank's values that follow from the slot's settings alone.
struct MembranVorrat {
  bool gueltig = false;
  double S = 0, form = 0, pickR = 0, pickA = 0, coupR = 0, coupA = 0;
  unsigned code = 0, salt = 0;
  double ratio[kBesselAnzahl], ePow[kBesselAnzahl], eForm[kBesselAnzahl], theta[kBesselAnzahl], g[kBesselAnzahl],
      w3[kBesselAnzahl];
  void baue(double S, double form, unsigned code, unsigned salt, double pickR, double pickA, double coupR,
            double coupA);
};

struct Koerper;

// The snare's per-sample stages after its two heads (click, wires, beater
// noise and the output sum) for up to eight voices side by side, one voice
// per lane. Each lane keeps its voice's coefficients and states while the
// same hit sounds in it; snareZurueck gives the states back to the voices.
struct SnareBahnen {
  static constexpr int kBreite = 8;
  Koerper* wer[kBreite] = {};
  std::uint64_t stempel[kBreite] = {};
  // coefficients of the hit
  alignas(32) float hpK[kBreite], c5k[kBreite], clickGain[kBreite], wireScale[kBreite], snap[kBreite],
      wireFall[kBreite], rateScale[kBreite], noiseScale[kBreite], wireGain[kBreite], wireCgVoll[kBreite],
      noiseAmt[kBreite], fdt[kBreite];
  alignas(32) float wb0[5][kBreite], wb2[5][kBreite], wa1[5][kBreite], wa2[5][kBreite], wgew[5][kBreite];
  alignas(32) float nb0[kBreite], nb2[kBreite], na1[kBreite], na2[kBreite];
  // states
  alignas(32) float hpState[kBreite], lp0[kBreite], lp1[kBreite], lp2[kBreite], wireEnv[kBreite], nzPrev[kBreite],
      wireLp0[kBreite], wireLp1[kBreite], nz1[kBreite], nz2[kBreite];
  alignas(32) float wz1[5][kBreite], wz2[5][kBreite];
  alignas(32) std::uint32_t rausch[kBreite];
  // Forgets every lane: each is filled again from its voice.
  void vergiss() { std::memset(static_cast<void*>(this), 0, sizeof *this); }
};

// Two double-rate samples of up to eight snare voices (k[0 .. n-1], each
// with its hit's stamp and its slot's coupling input); t1 and t2 as
// Koerper::tickZwei gives them. With `basis` the baseline build even where
// the CPU has AVX2.
void snareZwei(SnareBahnen& b, Koerper* const* k, const std::uint64_t* stempel, int n, const float* x, float* t1,
               float* t2, bool basis = false);
// Writes the lanes' states back into their voices: before a voice starts
// anew, before the lanes are dealt out again and at the end of a block.
void snareZurueck(SnareBahnen& b);

struct Koerper {
  int soundClass = 0;
  // the lane of snareZwei this voice last stepped in (none after its start)
  const void* bahn = nullptr;
  double dt = 1.0 / 96000.0;
  float outGain = 0.0f;
  Bank<128> bank;
  Bank<40> res;
  MembranVorrat bankVorrat, resVorrat;

  bool contact = false;
  double pos = 0.0, vel = 0.0, mass = 0.3, stiff = 0.0, dtMass = 0.0;
  int steps = 0;
  float kappa = 0.0f, mu = 0.0f, P = 0.0f, pDecay = 1.0f, inScale = 0.0f;
  std::uint32_t counter = 0;

  const float* ex = nullptr;
  int exUsed = 0;
  double exPos = 0.0, exStep = 0.0;
  float exGain = 0.0f;

  Rng noise;
  float noiseScale = 0.0f, rateScale = 0.0f;

  float hpState = 0.0f, hpK = 0.0f, lp[3] = {}, c5k = 0.0f, clickGain = 0.0f;

  float drive = 1.0f, driveNorm = 1.0f, noiseAmt = 0.0f;
  BandPass noiseBp;
  float wireEnv = 0.0f, nzPrev = 0.0f, wireLp[2] = {};
  BandPassAcht wires;
  float material = 0.0f, snap = 0.0f, body = 0.0f, hitValue = 0.0f;
  float wireFall = 0.0f, wireGain = 0.0f, wireScale = 0.0f, wireCgVoll = 0.0f;

  // Metal. The sizzle mean and the rattle's smoothing state carry over from
  // the instance's previous hit; begin() leaves them alone.
  float sizzleMean = 0.0f, rattleL = 0.0f;
  float sizzleAmt = 0.0f, lastO1 = 0.0f;
  float rattleAmt = 0.0f, rattleEnv = 0.0f, rattleFall = 1.0f;
  float bright = 0.0f, brightLp = 0.0f;
  float tonal = 0.0f; // weight of the square oscillators
  double oscPhase[6] = {}, oscInc[6] = {};
  float oscEnv = 0.0f, oscFall = 1.0f;
  bool oszillatoren = false;
  BandPass oscBp[2];

  // Clap: burst times in double-rate samples.
  int bursts = 0, burstNext = 0;
  double burstTime[8] = {};
  float burstLevel[8] = {};
  double sampleCount = 0.0;
  float burstEnv = 0.0f, burstFall = 1.0f, tailEnv = 0.0f, tailFall = 1.0f, tailRatio = 0.0f;
  BandPass band[3];

  // Shaker.
  float shakeEnv = 0.0f, shakeFall = 1.0f, grain = 0.0f, grainFall = 1.0f, grainTau = 0.0f;
  float density = 0.0f, spread = 0.0f, bandGain[3] = {};
  int reshake = 0;
  float reshakeAmt = 0.0f;

  // Resets the voice and builds its body for the hit.
  void begin(const SlotParams& p, float f0, const Anschlag& an, Rng rng);
  float tick(float x);
  // The two double-rate samples of one output frame, in one call.
  void tickZwei(float x, float& t1, float& t2);
  // the same in the baseline build even where the CPU has AVX2
  void tickZweiBasis(float x, float& t1, float& t2);
  float tickKern(float x);
  bool holds() const {
    if (soundClass == 4) return burstNext < bursts;
    if (soundClass == 5) return shakeEnv > 1e-4f;
    return contact;
  }

private:
  float strikeInput();
  void glideCheck(bool beideKoepfe);
  friend struct KoerperLauf;
  friend struct SnareLauf;
  float click(float a);
  float schlagRauschen(float a, float pegel);
  void beginMetal(const SlotParams& p, double f0, const Anschlag& an, Rng& rng, double A, double V, double L,
                  double place);
  void beginClap(double f0, const Anschlag& an, Rng& rng, double A, double V);
  void beginShaker(double f0, Rng& rng, double A);
  float tickMetal(float x);
  float tickClap();
  float tickShaker();
  float white() { return (2.0f * noise.uniform() - 1.0f) * noiseScale; }
};

} // namespace tamberl
