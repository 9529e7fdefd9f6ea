/*
 * Builds and runs one struck drum sound per voice. A hit resets the voice, draws its random
 * variation in a fixed order and fills modes, filters and envelopes for one of six sound classes.
 * Each tick then turns mallet contact or an exciter sample into an input, drives the modes or
 * filters with it and mixes in clicks, noise or wires. Snares can also run eight at a time; part
 * of their state then lives in lanes and must be written back before a voice ticks alone. The code
 * path for the processor is picked once at start-up.
 */
#include "TamberlStimme.h"

#include "TamberlTabellen.h"

#include <algorithm>

// A hit's set-up is also built for AVX2 without fused multiply-adds: its
// loops over the modes run twice as wide and round as the baseline does.
#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__) && \
    !defined(QIV_TAMBERL_NUR_BASIS)
#define QIV_TAMBERL_ANSCHLAG __attribute__((target_clones("avx2", "default")))
#else
#define QIV_TAMBERL_ANSCHLAG
#endif

namespace tamberl {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kZweiPi = 2.0 * kPi;

// The argument order matters: a NaN in x fails the comparison inside max and comes out as lo.
double clamp(double x, double lo, double hi) { return std::min(hi, std::max(lo, x)); }
// Expects x in 0..1, where it runs from 0 to 1 with flat ends; 0.25 gives 0.156 and 0.5 gives 0.5.
double smooth(double x) { return x * x * (3.0 - 2.0 * x); }

float gauss(Rng& r) {
  // Four uniform draws have mean 2 and variance 1/3, so shifting by 2 and scaling by the root of 3
  // gives unit variance. The result stays within about ±3.46, which bounds every variation built
  // on it, and each call moves the generator by four draws.
  const float a = r.uniform(), b = r.uniform(), c = r.uniform(), d = r.uniform();
  return (a + b + c + d - 2.0f) * 1.7320508f;
}

// 1 / (k (k + m)) for the series below: a divide per term was most of a
// membrane hit's set-up. Built at load time, never on the audio thread.
struct BesselKehrwerte {
  static constexpr int kOrdnungen = 24, kTerme = 80;
  double w[kOrdnungen][kTerme];
  BesselKehrwerte() {
    for (int m = 0; m < kOrdnungen; ++m)
      for (int k = 1; k < kTerme; ++k) w[m][k] = 1.0 / (static_cast<double>(k) * (k + m));
  }
};
const BesselKehrwerte kBesselKehrwerte;

double besselJ(int m, double x) {
  double term = 1.0;
  // The first term of the power series is (x/2)^m / m!; each later one follows from its
  // predecessor by the factor -q / (k (k + m)).
  for (int i = 1; i <= m; ++i) term *= (x / 2.0) / i;
  double summe = term;
  const double q = (x / 2.0) * (x / 2.0);
  // Orders past the table still work, with a division per term instead.
  const double* kehr = m < BesselKehrwerte::kOrdnungen ? kBesselKehrwerte.w[m] : nullptr;
  for (int k = 1; k < 80; ++k) {
    term *= kehr ? -q * kehr[k] : -q / (static_cast<double>(k) * (k + m));
    summe += term;
    // The + 1.0 keeps the test meaningful where the sum itself passes near zero.
    if (std::fabs(term) < 1e-16 * (std::fabs(summe) + 1.0)) break;
  }
  return summe;
}

std::uint32_t modeHash(int i, unsigned code, unsigned salt) {
  // Depends on mode, code and salt but on nothing of the hit, so a mode keeps its angle from one
  // hit to the next.
  std::uint32_t h = (static_cast<std::uint32_t>(i) * 0x85EBCA6Bu + 0xCA516EC7u) ^ ((code ^ salt) * 0x9E3779B1u);
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

// Two-sample band-limited step correction at an edge at phase 0.
double blep(double t, double dt) {
  if (t < dt) {
    // Just after the edge the value is -(1 - x)². At t = 0 that is -1, which takes a wave that has
    // just jumped to +1 back to 0, the middle of the jump.
    const double x = t / dt;
    return x + x - x * x - 1.0;
  }
  if (t > 1.0 - dt) {
    // Just before the edge x runs from -1 to 0 and the value (x + 1)² rises from 0 to 1, lifting
    // the last sample of the lower level.
    const double x = (t - 1.0) / dt;
    return x * x + x + x + 1.0;
  }
  return 0.0;
}

template <int N>
void unitLength(float (&v)[N], int n) {
  double q = 0.0;
  for (int i = 0; i < n; ++i) q += static_cast<double>(v[i]) * v[i];
  // A vector of zeros, or an empty one, is left as it is instead of being divided by zero.
  if (q < 1e-30) return;
  const double s = 1.0 / std::sqrt(q);
  for (int i = 0; i < n; ++i) v[i] = static_cast<float>(v[i] * s);
}

// Where a membrane bank is struck, heard and coupled: radius and angle each.
struct Lagen {
  double strikeR, strikeA, pickR, pickA, coupR, coupA;
};

// The membrane's Bessel values that do not depend on the hit: each mode's
// normalisation and its shape at the fixed pickup, coupling and resonant-head
// strike radii, worked out once by the same series.
struct BesselTafel {
  static constexpr double kRadien[4] = {0.55, 0.5, 0.45, 0.1};
  double norm[kBesselAnzahl];
  double wert[4][kBesselAnzahl];
  BesselTafel() {
    for (int i = 0; i < kBesselAnzahl; ++i) {
      const int m = kBesselM[i];
      const double j = kBesselJ[i];
      // Used as a divisor for every weight, hence the floor.
      norm[i] = std::max(1e-6, std::fabs(besselJ(m + 1, j)));
      for (int k = 0; k < 4; ++k) wert[k][i] = besselJ(m, kRadien[k] * j);
    }
  }
};

const BesselTafel& besselTafel() {
  static const BesselTafel t;
  return t;
}

// J_m(radius · j) of mode i, from the table where the radius is one of it.
double besselAn(const BesselTafel& t, int i, int m, double j, double radius) {
  // The comparison is exact, so the radii in the Lagen values of Koerper::begin must be written as
  // the same literals as kRadien. A radius that differs still gives the right value, but through
  // the slow series.
  for (int k = 0; k < 4; ++k)
    if (radius == BesselTafel::kRadien[k]) return t.wert[k][i];
  return besselJ(m, radius * j);
}

// e^t by its series where |t| <= 0.02 (the terms left out are below 6e-18
// of the value), the library call elsewhere: the membranes' per-mode detune
// and decay are that small, and two library calls per mode were a good part
// of a hit's set-up.
double expKlein(double t) {
  // Written with the negation so that a NaN goes to the library call too.
  if (!(std::fabs(t) <= 0.02)) return std::exp(t);
  double p = 1.0 / 5040.0;
  p = p * t + 1.0 / 720.0;
  p = p * t + 1.0 / 120.0;
  p = p * t + 1.0 / 24.0;
  p = p * t + 1.0 / 6.0;
  p = p * t + 0.5;
  p = p * t + 1.0;
  return p * t + 1.0;
}

double exp2Klein(double y) {
  // The series range reaches about 0.0289 octaves, or 34.6 cents; a detune beyond that takes the
  // exp2 call.
  const double t = y * 0.69314718055994530942;
  return std::fabs(t) <= 0.02 ? expKlein(t) : std::exp2(y);
}

double cosVon(double x) {
  double s, c;
  sinCos(x, s, c);
  return c;
}

} // namespace

// What of a membrane bank depends only on the slot's settings and not on the
// hit: built again only when those change.
void MembranVorrat::baue(double S_, double form_, unsigned code_, unsigned salt_, double pickR_, double pickA_,
                         double coupR_, double coupA_) {
  // Exact comparison of all inputs. A new input that the loop below depends on has to join both
  // this test and the assignments, or a stale bank is kept.
  if (gueltig && S_ == S && form_ == form && code_ == code && salt_ == salt && pickR_ == pickR && pickA_ == pickA &&
      coupR_ == coupR && coupA_ == coupA)
    return;
  gueltig = true;
  S = S_;
  form = form_;
  code = code_;
  salt = salt_;
  pickR = pickR_;
  pickA = pickA_;
  coupR = coupR_;
  coupA = coupA_;
  const BesselTafel& tafel = besselTafel();
  for (int i = 0; i < kBesselAnzahl; ++i) {
    const int m = kBesselM[i];
    const double j = kBesselJ[i], R = kBesselR[i];
    // Stiffness S stretches the upper ratios and leaves ratio 1 where it is. With S = 0.25 and R =
    // 2 the root is sqrt(2 / 1.25) = 1.265, so the ratio becomes 2.53.
    const double r = formRatio(R * std::sqrt((S * R * R + 1.0) / (S + 1.0)), i, form, code);
    ratio[i] = r;
    // formRatio can take a ratio below 1, and a negative base with a fractional exponent would
    // give NaN.
    ePow[i] = std::pow(std::max(r - 1.0, 0.0), 0.6);
    eForm[i] = form > 0.0 ? 0.7 * std::pow(std::max(1.0, r), -1.1) : 0.0;
    // The low 16 bits of the hash spread over a full turn: 16384 becomes a quarter turn.
    theta[i] = (modeHash(i, code, salt) & 0xFFFFu) * kZweiPi / 65536.0;
    const double norm = tafel.norm[i];
    // The cosine places the listening point relative to the mode's own angle; for m = 0 it is 1
    // and the angle has no effect.
    g[i] = besselAn(tafel, i, m, j, pickR) * cosVon(m * (pickA - theta[i])) / norm;
    w3[i] = besselAn(tafel, i, m, j, coupR) * cosVon(m * (coupA - theta[i])) / norm;
  }
}

namespace {

template <int N>
QIV_TAMBERL_ANSCHLAG void fillMembrane(Bank<N>& b, MembranVorrat& vorrat, int maxModes, double R2, double form,
                                       double f0, double T, double v, double S, const Lagen& lagen, double sigma,
                                       double cents, double delta, unsigned code, unsigned salt, Rng& rng) {
  vorrat.baue(S, form, code, salt, lagen.pickR, lagen.pickA, lagen.coupR, lagen.coupA);
  // exp(-6.9078) is about 0.001, so before the per-mode factors T is the time in which a mode
  // falls to a thousandth; form stretches it up to four times.
  const double Lambda = 6.9078 / ((3.0 * form * form + 1.0) * T);
  const double beta = clamp(T, 0.0, 1.0);
  const double dt = 1.0 / R2;
  int n = 0;
  // Bounded by the request, by the bank's arrays and by the Bessel tables, whichever is shortest.
  const int grenze = std::min({maxModes, N, kBesselAnzahl});
  const BesselTafel& tafel = besselTafel();
  for (int i = 0; i < grenze; ++i) {
    const int m = kBesselM[i];
    const double j = kBesselJ[i];
    const double ratio = vorrat.ratio[i];
    const double freq = f0 * ratio * exp2Klein((gauss(rng) * 2.5 * sigma + cents) / 1200.0);
    // The first mode above this limit ends the bank, and those after it are dropped without a
    // test. At a doubleRate of 96000 the limit is 43200 Hz. The break comes before any write, so n
    // counts finished modes only.
    if (freq > 0.45 * R2) break;
    const double q = (freq / f0) * (freq / f0) * 4e-4 * v;
    double e = vorrat.ePow[i] * 0.4 * v + 1.0 + q;
    // Moves the decay factor from the membrane law towards the form's own law; a short T weakens
    // the move through beta.
    if (form > 0.0) e += (vorrat.eForm[i] - e) * beta * form;
    // The jitter draw is made even when delta is 0, so the generator moves on by the same amount.
    // The added 0.6 is a loss that does not shrink with a longer T.
    const double rate = e * Lambda * (1.0 + (2.0 * rng.uniform() - 1.0) * delta) + 0.6;
    b.r[i] = static_cast<float>(expKlein(-rate * dt));
    const double norm = tafel.norm[i];
    b.w1[i] = static_cast<float>(besselAn(tafel, i, m, j, lagen.strikeR) * cosVon(m * (lagen.strikeA - vorrat.theta[i])) /
                                 norm);
    b.g[i] = static_cast<float>(vorrat.g[i]);
    // Only modes without nodal diameters move a net volume of air; the others push as much up as
    // down, so they take no part in the coupling through w2.
    b.w2[i] = m == 0 ? static_cast<float>(1.0 / norm) : 0.0f;
    b.w3[i] = static_cast<float>(vorrat.w3[i]);
    b.omega[i] = static_cast<float>(kZweiPi * freq);
    n = i + 1;
  }
  b.count = n;
  // Done after the count is known, so each weight set has unit length however many modes the limit
  // above removed.
  unitLength(b.w1, n);
  unitLength(b.g, n);
  unitLength(b.w2, n);
  unitLength(b.w3, n);
  // glideCheck compares with lastGlide, so both values have to restart at 1 together with the
  // coefficients.
  b.glide = b.lastGlide = 1.0f;
  b.coefficients();
}

} // namespace

// Bends a mode ratio by form in overlapping stages: up to 0.5 it moves to the harmonic i + 1, from
// 0.5 on it spreads or narrows the series by a power of h chosen by the low bit of code, and from
// 0.6 on it is drawn to a scale step. With form 1, i = 1 and an even code, any r first becomes 2,
// then 2^0.55 = 1.464, which is 6.6 semitones, and ends at step 7, or 1.498.
double formRatio(double r, int i, double form, unsigned code) {
  if (form <= 0.0) return r;
  const double h = i + 1;
  const double s1 = smooth(clamp(2.0 * form, 0.0, 1.0));
  const double s2 = smooth(clamp(2.0 * form - 1.0, 0.0, 1.0));
  double a = r + (h - r) * s1;
  a *= std::pow(h, s2 * ((code & 1u) ? 0.9 : -0.45));
  const double w = smooth(clamp((form - 0.6) / 0.4, 0.0, 1.0));
  // Also leaves before the logarithm when the ratio is very small.
  if (w <= 0.0 || a <= 0.2) return a;
  const double L = 12.0 * std::log2(a);
  const double o = std::floor(L / 12.0);
  const double s = L - 12.0 * o;
  // 12 is in the list next to 0 so that a value such as 11.5 goes up to the next octave and not
  // down to 10.
  static const double stufen[6] = {0, 3, 5, 7, 10, 12};
  double n = stufen[0];
  for (double st : stufen)
    if (std::fabs(s - st) < std::fabs(s - n)) n = st;
  return a + (std::exp2((12.0 * o + n) / 12.0) - a) * w;
}

// Callers pass twice the Q, which makes alpha the usual sin(w0) / 2Q. The middle input coefficient
// is 0 and b2 is -b0, giving a gain of 1 at fc. The filter memory is cleared as well, so this
// belongs to the set-up of a hit and not to a running sound.
void BandPass::set(double fc, double zweiQ, double dt) {
  const double w0 = kZweiPi * fc * dt;
  const double alpha = std::sin(w0) / zweiQ;
  const double n = 1.0 + alpha;
  b0 = static_cast<float>(alpha / n);
  b2 = static_cast<float>(-alpha / n);
  a1 = static_cast<float>(-2.0 * std::cos(w0) / n);
  a2 = static_cast<float>((1.0 - alpha) / n);
  z1 = z2 = 0.0f;
}

// Resets the state left by the previous hit, draws the variation shared by the classes and then
// sets up one class. A soundClass outside 0 to 5 keeps outGain at 0. The order of the random draws
// is part of the sound: a draw added or moved changes all that follow it, including the noise of
// the ticks.
QIV_TAMBERL_ANSCHLAG void Koerper::begin(const SlotParams& p, float f0in, const Anschlag& an, Rng rng) {
  soundClass = p.soundClass;
  // Cuts the tie to a snare lane. snareZwei then loads this new state into its lane, and
  // snareZurueck does not overwrite it with the old hit's.
  bahn = nullptr;
  dt = 1.0 / an.doubleRate;
  bank.clear(dt);
  res.clear(dt);
  contact = false;
  pos = vel = 0.0;
  mass = 0.3;
  dtMass = dt / mass;
  stiff = 0.0;
  steps = 0;
  kappa = mu = P = 0.0f;
  pDecay = 1.0f;
  inScale = 0.0f;
  counter = 0;
  ex = nullptr;
  exUsed = 0;
  exPos = exStep = 0.0;
  exGain = 0.0f;
  hpState = 0.0f;
  hpK = 0.0f;
  lp[0] = lp[1] = lp[2] = 0.0f;
  // One-pole coefficient for a corner at 5000 Hz, used by the click and by the metal's brightness.
  c5k = static_cast<float>(1.0 - std::exp(-kZweiPi * 5000.0 * dt));
  clickGain = 0.0f;
  drive = driveNorm = 1.0f;
  noiseAmt = 0.0f;
  noiseBp = BandPass{};
  wireEnv = nzPrev = 0.0f;
  wireLp[0] = wireLp[1] = 0.0f;
  wires = BandPassAcht{};
  outGain = 0.0f;
  sizzleAmt = lastO1 = 0.0f;
  rattleAmt = rattleEnv = 0.0f;
  rattleFall = 1.0f;
  bright = brightLp = tonal = 0.0f;
  for (int k = 0; k < 6; ++k) oscPhase[k] = oscInc[k] = 0.0;
  oscEnv = 0.0f;
  oscFall = 1.0f;
  oszillatoren = false;
  oscBp[0] = oscBp[1] = BandPass{};
  bursts = burstNext = 0;
  for (int k = 0; k < 8; ++k) {
    burstTime[k] = 0.0;
    burstLevel[k] = 0.0f;
  }
  sampleCount = 0.0;
  burstEnv = tailEnv = tailRatio = 0.0f;
  burstFall = tailFall = 1.0f;
  for (auto& b : band) b = BandPass{};
  shakeEnv = grain = grainTau = density = spread = 0.0f;
  shakeFall = grainFall = 1.0f;
  bandGain[0] = bandGain[1] = bandGain[2] = 0.0f;
  reshake = 0;
  reshakeAmt = 0.0f;
  noiseScale = an.noiseless ? 0.0f : static_cast<float>(std::sqrt(96000.0 * dt));
  // Scales one-sample impulses so that their area stays the same at other rates: 1 at a doubleRate
  // of 96000, 2 at 192000.
  rateScale = an.noiseless ? 0.0f : static_cast<float>(1.0 / (96000.0 * dt));

  // The first outputs of a xorshift generator still resemble a small seed, so four go by unused.
  for (int k = 0; k < 4; ++k) rng.next();
  const float life = an.life;
  // With life at 0 the variation vanishes: place stays put, L and G are 1 and phi is 0.7. The
  // draws are made all the same, so the later ones do not shift.
  const double place = clamp(an.place + gauss(rng) * life * 0.1, 0.02, 0.98);
  const double L = std::exp(gauss(rng) * life * 0.25);
  const double cents = gauss(rng) * life * 6.0;
  const double G = std::pow(10.0, gauss(rng) * life * 0.4 / 20.0);
  const double phi = 0.7 + rng.uniform() * life * kZweiPi;
  // A negative or NaN velocity fails the comparison and gives a silent strike.
  const double V = an.velocity >= 0.0f ? std::pow(std::min(an.velocity, 1.0f), 0.75) : 0.0;
  const double A = V * G;
  const double mix = clamp(p.exciterMix, 0.0, 1.0);
  // The strike is shared between the sample and the mallet; at a full mix the mallet gets nothing
  // and makes no contact.
  const double share = 1.0 - mix;
  if (an.exciter && an.exciterUsed >= 1 && p.exciterMix > 0.001f) {
    // Only the pointer is kept, so the sample must stay in place until it has played out or the
    // voice is struck again.
    ex = an.exciter;
    exUsed = an.exciterUsed;
    // Sample frames per tick: a 48000 Hz sample at a doubleRate of 96000 advances by 0.5.
    exStep = an.exciterRate / an.doubleRate;
    exGain = static_cast<float>(mix * an.exciterSlotGain * V * G * 0.8 * p.exciterGain);
  }
  const double hit = clamp(p.hit, 0, 1), sn = clamp(p.snap, 0, 1), mat = clamp(p.material, 0, 1),
               bo = clamp(p.body, 0, 1);
  material = static_cast<float>(mat);
  hitValue = static_cast<float>(hit);
  snap = static_cast<float>(sn);
  body = static_cast<float>(bo);
  const double form = an.form;
  const double R2 = an.doubleRate;
  const double f0 = f0in;
  const unsigned code = static_cast<unsigned>(p.soundCode);

  auto mallet = [&](double M, double tau) {
    mass = M;
    dtMass = dt / M;
    // Works back from a wished contact time tau to the stiffness. Doubling tau makes the mallet
    // 2^3.5, about 11 times, softer. M / (M + 1) is the mass felt when the mallet meets a unit
    // mass.
    stiff = 3.5 * M / (M + 1.0) / (2.0 * std::pow(2.091650066335189 * tau / kPi, 3.5));
    pos = 0.0;
    // Velocity enters here and not in the stiffness. As the contact force grows with the power 2.5
    // of the compression, harder strikes still shorten the contact.
    vel = A * share;
    contact = share > 0.001;
  };
  auto clickHp = [&](double fc) { hpK = static_cast<float>(std::exp(-kZweiPi * fc * dt)); };

  if (soundClass == 0) {
    outGain = static_cast<float>(1.6 / (0.35 * form + 1.0));
    const double T0 = (3.0 * form * form + 1.0) * 0.14 * std::pow(15.714286, bo);
    bank.count = 8;
    for (int i = 0; i < 8; ++i) {
      double ratio;
      if (i == 0) {
        ratio = formRatio(1.0, 0, form, code);
      } else {
        const double h = i + 1;
        // Material 0 gives plain harmonics and material 1 the membrane's ratios. Partial 0 is
        // handled apart so that its ratio starts from exactly 1.
        ratio = formRatio(h + (kBesselR[i] - h) * mat, i, form, code);
      }
      const double freq = ratio * f0 * std::exp2((gauss(rng) * life * 3.0 + cents) / 1200.0);
      bank.omega[i] = static_cast<float>(kZweiPi * freq);
      // Upper partials ring shorter: at i = 5 the factor is 0.625. A full form turns this round to
      // 1.5.
      double k = i == 0 ? 1.0 : 1.0 / (0.12 * i + 1.0);
      if (form > 0.0) k += ((0.1 * i + 1.0) - k) * form;
      const double Ti = T0 * k;
      bank.r[i] = static_cast<float>(std::exp(-(6.9078 / Ti + 0.4) * dt * (1.0 + (2.0 * rng.uniform() - 1.0) * life * 0.06)));
      const double w = i == 0 ? 1.0 : (1.0 / i) * (0.5 * mat + 0.2) * (hit + 0.4) * (1.5 * form + 1.0);
      bank.g[i] = static_cast<float>(w);
      // A partial above the limit stays in the bank, whose count is fixed at 8, but gets no strike
      // weight and so is not excited.
      bank.w1[i] = freq > 0.45 * R2 ? 0.0f : static_cast<float>(w);
    }
    bank.coefficients();
    // The contact time runs from 3.5 ms at hit 0 to 0.12 ms at hit 1, before the variation in L.
    mallet(0.35, L * 1.2e-4 * std::pow(29.166668, 1.0 - hit));
    kappa = static_cast<float>(0.5 * hit + 0.55);
    mu = 0.5f;
    inScale = 12.0f;
    pDecay = static_cast<float>(std::exp(-dt / 0.014));
    clickHp(1800.0);
    clickGain = static_cast<float>((hit + 0.4) * std::pow(sn, 1.3) * 0.0035 * 8.0);
    noiseAmt = static_cast<float>(0.02 * sn);
    noiseBp.set(2600.0, 1.8, dt);
    drive = static_cast<float>(1.2 * V + 3.0 * mat + 0.7);
    driveNorm = std::pow(drive, 0.6f);
  } else if (soundClass == 1) {
    outGain = static_cast<float>(1.1 / (0.6 * std::pow(form, 4) + 0.3 * form * form + 1.0));
    // place lies in 0.02 to 0.98, so the strike radius stays between about 0.04 and 0.88 and does
    // not reach the rim at 1.
    const Lagen lagen{0.02 + 0.88 * place, phi, 0.55, 2.1, 0.45, 0.3};
    fillMembrane(bank, bankVorrat, 32, R2, form, f0, 0.1 * std::pow(24.0, bo), 1.1 * std::sin(kPi * mat) + 0.5,
                 0.6 * mat * mat, lagen, life, cents, life * 0.06, code, 0x1111u, rng);
    if (bank.count > 0) {
      bank.r[0] = std::pow(bank.r[0], 0.65f); // the fundamental rings longer
      // Changed after fillMembrane has scaled the weights, hence the second call of coefficients
      // below. The power 0.65 above makes the decay about 1.5 times as long.
      bank.g[0] *= 1.7f;
      bank.coefficients();
    }
    mallet(0.35 * (1.0 - hit) + 0.25, L * 2e-4 * std::pow(25.0, 1.0 - hit));
    kappa = static_cast<float>((1.0 - 0.6 * mat) * 0.16);
    mu = 0.12f;
    inScale = 6.0f;
    pDecay = static_cast<float>(std::exp(-dt / 0.02));
    clickHp(2500.0);
    clickGain = static_cast<float>((hit + 0.3) * sn * 0.002 * 8.0);
    noiseAmt = static_cast<float>(0.9 * sn * sn);
    noiseBp.set(3000.0 * hit + 1800.0, 1.6, dt);
  } else if (soundClass == 2) {
    outGain = static_cast<float>(0.65 / (1.5 * std::pow(form, 6) + 1.0));
    const double T = 0.16 * std::pow(9.375, bo);
    const double v = 0.96 * std::sin(kPi * mat) + 1.1, S = 0.25 * mat * mat;
    const Lagen schlag{0.02 + 0.6 * place, phi, 0.5, 2.1, 0.45, 0.3};
    fillMembrane(bank, bankVorrat, 28, R2, form, f0, T, v, S, schlag, life, cents, life * 0.06, code, 0x2222u, rng);
    const Lagen reso{0.1, 0.4, 0.5, 1.3, 0.45, 0.3};
    // The lower head is tuned 12 percent higher, rings shorter and has its own salt, so its modes
    // lie at other angles. It also needs its own store: sharing one would rebuild it for each head
    // on each hit.
    fillMembrane(res, resVorrat, 24, R2, form, 1.12 * f0, 0.8 * T, v, S, reso, life, cents, life * 0.06, code, 0x3333u, rng);
    mallet(0.3, L * 2.5e-4 * std::pow(14.0, 1.0 - hit));
    kappa = 0.26f;
    mu = 0.16f;
    inScale = 5.0f;
    const double fw[5] = {(0.5 * mat + 0.8) * 1500.0, 3400.0, 6000.0, 9500.0, 13500.0};
    const double qw[5] = {1.4, 1.6, 1.6, 1.6, 1.6};
    static const float gewicht[5] = {0.8f, 1.0f, 0.9f, 0.7f, 0.5f};
    for (int k = 0; k < 5; ++k) {
      BandPass bp;
      bp.set(fw[k], qw[k], dt);
      wires.set(k, bp, gewicht[k]);
    }
    // Body 0 gives 2000 and body 1 about 667, so a longer ringing snare needs more head movement
    // to lift its wires.
    wireScale = 1.0f / (0.001f * body + 0.0005f);
    {
      const float gam = static_cast<float>(kZweiPi) * (1000.0f + 9000.0f * 1.0f) * static_cast<float>(dt);
      wireCgVoll = gam / (gam + 1.0f);
    }
    wireFall = static_cast<float>(1.0 - std::exp(-dt / (0.03 - 0.016 * sn)));
    wireGain = static_cast<float>((1.4 * std::pow(sn, 1.2) + 0.9) * 0.6 * 0.47);
    clickHp(2500.0);
    clickGain = static_cast<float>((hit + 0.3) * 0.016);
    noiseAmt = static_cast<float>(0.5 * sn);
    noiseBp.set(2400.0, 1.4, dt);
  } else if (soundClass == 3) {
    // beginMetal fills the bank and the click first; the mallet is added here because its lambda
    // is local to this method. Clap and shaker get no mallet, so only a sample can give them a
    // strike input.
    beginMetal(p, f0, an, rng, A, V, L, place);
    mallet(0.2 * (1.0 - hit) + 0.18, L * 2e-5 * std::pow(20.0, 1.0 - hit));
  } else if (soundClass == 4) {
    beginClap(f0, an, rng, A, V);
  } else if (soundClass == 5) {
    beginShaker(f0, rng, A);
  }
  // The ticks continue the sequence where the set-up stopped, so the number of draws above also
  // decides the noise.
  noise = rng;
}

void Koerper::beginMetal(const SlotParams& p, double f0, const Anschlag& an, Rng& rng, double A, double V,
                         double /*L*/, double place) {
  const double form = an.form, life = an.life, R2 = an.doubleRate;
  const double mat = material, bo = body;
  const double T = 0.04 * std::pow(100.0, bo);
  // Share of the square oscillators: 1 at material 0, 0.5 at 0.09 and 0 from 0.18 up, where the
  // partials alone are heard.
  const double t = clamp(1.0 - mat / 0.18, 0.0, 1.0);
  const double q = 1.0 - 0.85 * t;
  outGain = static_cast<float>(
      0.28 / ((3.5 * form + 12.0 * form * form * form) * std::min(0.05 / T, 1.0) * q +
              (1.5 * form + 3.0 * form * form) * 0.4 * q + 1.0));
  const double T60 = T * (3.0 * form * form + 1.0);
  tonal = static_cast<float>(t);

  const double F = std::min(0.45 * R2, 20000.0);
  const unsigned code = static_cast<unsigned>(p.soundCode);
  int n = 0;
  // A base frequency at or above the limit leaves the bank empty, which the calls below accept as
  // a count of 0.
  if (f0 < F) {
    // Mean distance between partials, chosen so that about 84 would fill the range, within limits.
    // With f0 = 400, F = 20000 and spacing 0.5 the fill asks for 0.583 of f0, the upper limit is
    // 0.57, and delta becomes 228 Hz.
    const double delta = f0 * clamp((F - f0) / 84.0 / f0, 0.03, 0.9 * p.spacing + 0.12);
    const double sc = clamp(p.scatter, 0.0, 1.0);
    const double kd = 0.15 - 0.65 * form;
    const double pg = 0.8 * clamp((mat - 0.18) / 0.82, 0.0, 1.0);
    const double pe = std::max(0.0, place - 0.3), pc = 1.0 - 0.4 * std::fabs(place - 0.5);
    // The layout has its own generator seeded from the sound alone, so the
    // partials stand where they stood on the last hit.
    std::uint32_t h = (code * 0x9E3779B1u) ^ 0x14C1DCBEu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    h *= 0x9E3779B1u;
    h += 0x9E3779B9u;
    Rng lay;
    // A xorshift state of 0 would return 0 for ever.
    lay.x = h == 0 ? 1u : h;
    for (int k = 0; k < 4; ++k) lay.next();
    auto zwei = [&]() { return 2.0 * lay.uniform() - 1.0; };
    // Keeps the sign but lifts the size to between 0.35 and 1, so that no partial is nearly silent
    // by chance.
    auto stufe = [](double z) { return std::copysign(0.35 + 0.65 * std::fabs(z), z); };
    double f = f0;
    while (n < 128) {
      // The hit's own detune changes fi alone; f, which places the next partial, follows the
      // layout generator and stays the same from hit to hit.
      double fi = f * std::exp2(gauss(rng) * life * 3.0 / 1200.0);
      if (form > 0.0) {
        fi = f0 * formRatio(fi / f0, n, form, code);
        // Leaves before anything is written for this n, so the bank's count covers complete
        // partials only.
        if (fi > F) break;
      }
      bank.omega[n] = static_cast<float>(kZweiPi * fi);
      const double jitter = 1.0 + (2.0 * rng.uniform() - 1.0) * life * 0.06;
      bank.r[n] = static_cast<float>(std::exp(-std::pow(fi / f0, kd) * 6.9078 / T60 * jitter * dt));
      const double a1 = stufe(zwei()), a2 = stufe(zwei());
      bank.w1[n] = static_cast<float>(a1 * ((2.0 * std::pow(fi / 40.0, 0.3) - 1.0) * pe + 1.0) * pc);
      bank.g[n] = static_cast<float>(a2 * std::pow(fi, pg));
      bank.w2[n] = static_cast<float>(std::sqrt(fi) * zwei());
      bank.w3[n] = static_cast<float>(zwei());
      ++n;
      // Scatter 0 gives even steps of delta, scatter 1 exponentially spread ones of at most 6.9
      // delta. The factor 0.999 keeps the logarithm finite, and the lower bound keeps f moving.
      f += std::max(0.03 * f0, ((1.0 - sc) - sc * std::log(1.0 - 0.999 * lay.uniform())) * delta);
      if (f >= F) break;
    }
  }
  bank.count = n;
  unitLength(bank.w1, n);
  unitLength(bank.g, n);
  unitLength(bank.w2, n);
  unitLength(bank.w3, n);
  bank.coefficients();

  sizzleAmt = static_cast<float>(6000.0 * p.sizzle / (3.0 * form * form + 1.0));
  rattleAmt = static_cast<float>((0.5 * snap + 0.5) * 2400.0 * (1.0 - form));
  rattleEnv = static_cast<float>(V);
  rattleFall = static_cast<float>(std::exp(-6.9 * dt / (0.45 * T60)));
  bright = static_cast<float>(clamp((p.tune - 0.5) / 0.4, 0.0, 1.0) * 2.5);
  hpK = static_cast<float>(std::exp(-kZweiPi * 4000.0 * dt));
  clickGain = static_cast<float>(snap * 0.0032);

  if (t > 0.001) {
    static const double basis[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    for (int k = 0; k < 6; ++k) {
      oscPhase[k] = 0.1 * k;
      // Phase per tick in cycles. The table holds for f0 = 420; at 840 all six run twice as fast
      // and keep their ratios.
      oscInc[k] = basis[k] * f0 / 420.0 / R2;
    }
    // Taken from A, so velocity scales the oscillators directly; they do not pass through the
    // mallet.
    oscEnv = static_cast<float>(A);
    oscFall = static_cast<float>(std::exp(-6.9078 / (T60 * R2)));
    oscBp[0].set(7200.0, 2.4, dt);
    oscBp[1].set(10500.0, 1.6, dt);
    oszillatoren = true;
  }
}

void Koerper::beginClap(double f0, const Anschlag& an, Rng& rng, double A, double V) {
  const double hit = clamp(hitValue, 0.0, 1.0), life = an.life, R2 = an.doubleRate;
  outGain = 2.2f;
  // Gives 3 bursts at hit 0 and 7 at hit 1. The clamp above keeps the count within the eight
  // places of burstTime and burstLevel.
  bursts = static_cast<int>(4.0 * hit + 0.5) + 3;
  double zeit = 0.0;
  for (int k = 0; k < bursts; ++k) {
    burstTime[k] = zeit;
    if (k == bursts - 1) {
      burstLevel[k] = static_cast<float>(A);
      break;
    }
    burstLevel[k] = static_cast<float>((0.35 * rng.uniform() + 0.55) * A);
    // Gaps shrink as hit rises, and the last gap is 1.4 times as long, which sets the final burst
    // apart. That burst has the full level A, the ones before it 0.55 to 0.9 of it.
    const double luecke = (1.3 * rng.uniform() + 0.35) * (0.02 - 0.008 * hit) * (k + 2 == bursts ? 1.4 : 1.0);
    // burstTime is kept in ticks of the doubled rate, to be compared with sampleCount.
    zeit += luecke * (1.0 + (2.0 * rng.uniform() - 1.0) * life * 0.3) * R2;
  }
  burstFall = static_cast<float>(std::exp(-dt / (0.0032 - 0.0023 * snap)));
  tailFall = static_cast<float>(std::exp(-6.9078 * dt / (0.06 * std::pow(20.0, body))));
  tailRatio = static_cast<float>((1.0 - 0.5 * snap) * 0.45);
  drive = static_cast<float>(1.8 * V + 1.2);
  const double q = 1.9 * material + 1.3;
  band[0].set(f0, 2.0 * q, dt);
  band[1].set(1.65 * f0, 2.0 * q, dt);
  band[2].set(0.62 * f0, 1.6 * q, dt);
  noiseBp.set(0.8 * f0, 1.2, dt);
}

void Koerper::beginShaker(double f0, Rng& /*rng*/, double A) {
  const double hit = clamp(hitValue, 0.0, 1.0), R2 = 1.0 / dt;
  outGain = 0.12f;
  const double T = body < 0.0f ? 0.05 : 0.05 * std::pow(40.0, body);
  // One envelope drives the chance, the size and the level of the grains, so a soft shake is also
  // a sparser one.
  shakeEnv = static_cast<float>(A * (1.3 * hit + 0.35));
  shakeFall = static_cast<float>(std::exp(-dt / T));
  density = static_cast<float>(8.0 * std::pow(25.0, material));
  grainTau = static_cast<float>((1.0 - material) * 0.0048 + 0.0012);
  grainFall = static_cast<float>(std::exp(-dt / grainTau));
  spread = snap;
  band[0].set(f0, 2.0 * ((1.0 - snap) * 6.0 + 5.0), dt);
  band[1].set(1.47 * f0, 8.0, dt);
  band[2].set(0.71 * f0, 6.0, dt);
  bandGain[0] = 1.0f;
  bandGain[1] = 0.7f;
  bandGain[2] = 0.5f;
  // Ticks until the second shake, which comes later for a longer decay: with T = 0.5 at a rate of
  // 96000 it is 0.07 * 96000 = 6720.
  reshake = static_cast<int>((0.05 * T + 0.045) * R2);
  reshakeAmt = 0.55f * shakeEnv;
}

// Must run before the bank is stepped: the mallet reads the strike-point sum of the previous tick,
// and the force returned here drives the next one. Inlined so that each processor variant gets its
// own build.
inline __attribute__((always_inline)) float Koerper::strikeInput() {
  float a = 0.0f;
  if (ex) {
    const int i = static_cast<int>(exPos);
    // Interpolation needs the following sample as well, so the sample ends one frame early and one
    // of a single frame gives no sound.
    if (i + 1 < exUsed) {
      const float f = static_cast<float>(exPos - i);
      a = ((1.0f - f) * ex[i] + f * ex[i + 1]) * exGain * (soundClass == 0 ? 300.0f : 9.0f);
      exPos += exStep;
    } else {
      // The null also tells the beater noise that no sample drives the head any more.
      ex = nullptr;
    }
  }
  if (contact) {
    // Compression of the mallet against the moving head; with no overlap there is no push, and the
    // mallet is never pulled back.
    const double c = pos - bank.sumW1S1;
    const double force = c > 0.0 ? stiff * (c * c * std::sqrt(c)) : 0.0;
    // Velocity is updated before position, and position then uses the new velocity. This order
    // keeps the stiff contact from gaining energy as the plain order would.
    vel -= force * dtMass;
    pos += vel * dt;
    ++steps;
    // Contact ends once the mallet is clear of the head and moving away. The first steps are
    // exempt because it starts exactly at the surface, and the step limit ends a contact that does
    // not resolve, about 42 ms at a rate of 96000.
    if (steps >= 3 && ((pos - bank.sumW1S1 <= 0.0 && vel <= 0.0) || steps >= 4001)) contact = false;
    a += static_cast<float>(force);
  }
  return a;
}

inline __attribute__((always_inline)) void Koerper::glideCheck(bool beideKoepfe) {
  // Works on the first tick of a hit and on each eighth after that; the energy sums are too costly
  // for every tick.
  if (counter++ % 8u != 0u) return;
  float E = bank.energy();
  if (beideKoepfe) E += res.energy();
  // Tension rises with the recent strike force P and with the energy in the modes, and pitch goes
  // with its root: hard hits start sharp and sink back to 1.
  const float F = std::sqrt(mu * P + kappa * E + 1.0f);
  // Near 1 this threshold is about 0.05 cents, so the coefficients are left alone while the pitch
  // rests.
  if (std::fabs(F - bank.lastGlide) > 3e-5f) {
    bank.glide = bank.lastGlide = F;
    bank.glideCoefficients();
    if (beideKoepfe) {
      res.glide = res.lastGlide = F;
      res.glideCoefficients();
    }
  }
}

inline __attribute__((always_inline)) float Koerper::click(float a) {
  // Takes a low-passed copy from the input, which leaves its highs; the three poles at 5000 Hz
  // below then round them off.
  hpState = hpK * hpState + (1.0f - hpK) * a;
  const float h = a - hpState;
  lp[0] += (h - lp[0]) * c5k;
  lp[1] += (lp[0] - lp[1]) * c5k;
  lp[2] += (lp[1] - lp[2]) * c5k;
  return lp[2] * clickGain;
}

float Koerper::tickMetal(float x) {
  const float a = strikeInput();
  float rattle = 0.0f;
  if (rattleAmt > 0.0f && rattleEnv > 1e-5f) {
    rattleL += ((2.0f * noise.uniform() - 1.0f) - rattleL) * 0.25f;
    rattle = rattleAmt * rattleL * noiseScale * rattleEnv;
    rattleEnv *= rattleFall;
  }
  float sizzle = 0.0f;
  if (sizzleAmt > 0.0f) {
    // Feeds on the square of the last output, one tick late so that no equation has to be solved.
    // The running mean is taken off so that only its movement drives the bank, and tanh bounds it
    // at sizzleAmt.
    const float z = lastO1 * lastO1;
    sizzleMean += (z - sizzleMean) * 0.002f;
    sizzle = sizzleAmt * std::tanh((z - sizzleMean) * 0.5f);
  }
  float o1 = stepPickup(bank, a + rattle, sizzle, x); // metal has no damping
  lastO1 = o1;
  if (bright > 0.0f) {
    brightLp += (o1 - brightLp) * c5k;
    // Adds back what lies above the 5000 Hz low-pass. lastO1 was stored before this, so the sizzle
    // does not hear the boost.
    o1 += bright * (o1 - brightLp);
  }
  float y = 0.4f * click(a) + (1.0f - tonal) * 4.0f * o1;
  if (oszillatoren) {
    double S = 0.0;
    for (int k = 0; k < 6; ++k) {
      const double inc = oscInc[k];
      double ph = oscPhase[k] + inc;
      ph -= std::floor(ph);
      oscPhase[k] = ph;
      double v = ph < 0.5 ? 1.0 : -1.0;
      // A square has two edges: the rising one at phase 0 is corrected here, the falling one half
      // a cycle later with the opposite sign.
      v += blep(ph, inc);
      double zweite = ph + 0.5;
      zweite -= std::floor(zweite);
      v -= blep(zweite, inc);
      S += v;
    }
    const float s = static_cast<float>(S);
    y += tonal * (oscBp[0].run(0.17f * s) + oscBp[1].run(0.12f * s)) * oscEnv * 1.4f;
    oscEnv *= oscFall;
  }
  return y;
}

float Koerper::tickClap() {
  // Several bursts due on the same tick are all passed, and the last one sets the envelope. The
  // first has time 0 and sounds on the first tick, since sampleCount is raised afterwards.
  while (burstNext < bursts && burstTime[burstNext] <= sampleCount) {
    burstEnv = burstLevel[burstNext];
    if (burstNext == bursts - 1) tailEnv = burstLevel[burstNext] * tailRatio;
    ++burstNext;
  }
  sampleCount += 1.0;
  const float ex = strikeInput();
  const float b = (2.0f * noise.uniform() - 1.0f) * burstEnv;
  const float s = b + noiseBp.run(2.0f * noise.uniform() - 1.0f) * tailEnv + 0.002f * ex;
  burstEnv *= burstFall;
  tailEnv *= tailFall;
  const float m = band[0].run(s) + 0.6f * band[1].run(s) + 0.5f * band[2].run(s);
  // Dividing by drive keeps the gain for small signals at 1.8 * 0.8 = 1.44 for any drive; more
  // drive lowers the ceiling and so bends loud peaks more.
  return std::tanh(1.8f * drive * m) / drive * 0.8f;
}

float Koerper::tickShaker() {
  // Fires once: the counter rests at 0 afterwards and the first test stops it.
  if (reshake > 0 && --reshake == 0) shakeEnv += reshakeAmt;
  shakeEnv *= shakeFall;
  const float fdt = static_cast<float>(dt);
  const float rate = 70.0f * density * shakeEnv;
  // The chance of a new grain on this tick, capped so that even a dense shake leaves gaps between
  // draws.
  const float P = std::min(0.4f, fdt * rate);
  if (noise.uniform() < P) {
    const float u1 = noise.uniform(), u2 = noise.uniform();
    // Squaring u2 favours small grains. The root divides by about how many grains overlap: a rate
    // of 14000 and a grainTau of 0.0012 give 16.8, so each is about 4.1 times smaller and the
    // loudness hardly grows with density.
    grain += (1.0f + 3.0f * u1 * spread) * shakeEnv * 2.0f * u2 * u2 / std::sqrt(std::max(1.0f, rate * grainTau));
  }
  const float ex = strikeInput();
  const float s = (2.0f * noise.uniform() - 1.0f) * grain + 0.002f * ex;
  grain *= grainFall;
  return 3.5f * (bandGain[0] * band[0].run(s) + bandGain[1] * band[1].run(s) + bandGain[2] * band[2].run(s));
}

// The tom's and snare's beater noise. Once the mallet has left and no sample
// drives the head, the input stays 0 for the rest of the hit and so does this
// term; only the generator still steps, so the wires hear the same noise.
inline __attribute__((always_inline)) float Koerper::schlagRauschen(float a, float pegel) {
  if (!contact && !ex) {
    noise.next();
    return 0.0f;
  }
  // The noise follows the input until its size reaches 2000 and grows no further.
  return std::min(2.0f, 0.001f * std::fabs(a)) * noiseAmt * noiseBp.run(white()) * pegel;
}

inline __attribute__((always_inline)) float Koerper::tickKern(float x) {
  if (soundClass == 3) return tickMetal(x);
  if (soundClass == 4) return tickClap();
  if (soundClass == 5) return tickShaker();
  if (soundClass < 0 || soundClass > 2) return 0.0f;
  const float a = strikeInput();
  // A leaky sum of the input's size that lets the pitch follow the force of the strike; it has to
  // precede glideCheck, which reads it.
  if (mu > 0.0f) P = (P + std::fabs(a) * static_cast<float>(dt) * inScale) * pDecay;
  glideCheck(soundClass == 2);
  const float k = click(a);
  float o[4];
  // The strike terms are needed while the input drives the bank or the
  // mallet still reads the strike-point sum.
  const bool geschlagen = a != 0.0f || contact;
  if (soundClass == 0) {
    // The kick sends into the coupling but hears none of it: its coupling
    // weights stay 0.
    bank.step<false, false, false, false>(geschlagen, a, 0.0f, 0.0f, o);
    float y = 0.6f * k + o[0];
    // The noise is drawn only during contact, so the kick's generator stands still once the mallet
    // has left.
    if (contact && noiseAmt > 0.0f) y += std::min(1.0f, 0.002f * std::fabs(a)) * noiseAmt * noiseBp.run(white());
    return std::tanh(drive * (0.12f * std::fabs(y) * y + y)) / driveNorm;
  }
  if (soundClass == 1) {
    bank.step<false, false, false, false>(geschlagen, a, 0.0f, x, o);
    return 0.6f * k + o[0] + schlagRauschen(a, 0.006f);
  }
  // Snare: batter and resonant head coupled through the air between them.
  const float fAir = (res.sumW2S1 - bank.sumW2S1) * 240000.0f;
  // Uses the wires' envelope of the previous tick: wires pressing on the lower head damp it, more
  // so at high snap.
  res.damping = 4e-4f * snap * wireEnv;
  float ob[4], orr[4];
  // fAir was taken from both heads before either steps and enters with opposite signs, so neither
  // head sees the other's new state.
  bank.step<true, false, true, false>(geschlagen, a, fAir, 0.2f * x, ob);
  res.step<true, true, true, true>(false, 0.0f, -fAir, x, orr);
  const float o1 = ob[0];
  const float r1 = orr[0], r4 = orr[3];

  const float fdt = static_cast<float>(dt);
  // Head movement has to exceed a threshold, 0.25 at snap 0 and 0.03 at snap 1, before the wires
  // lift.
  float z = std::fabs(r4) * wireScale - (0.25f - 0.22f * snap);
  // Below the threshold z is 0 and the divide gives 0: left out there.
  z = z > 0.0f ? z / (0.2f * z + 1.0f) : 0.0f;
  // Rises at once and falls by a one-pole.
  wireEnv = z > wireEnv ? z : wireEnv + (z - wireEnv) * wireFall;
  float erreg = 0.0f;
  if (wireEnv > 1e-4f) {
    // Whether a wire strikes is a coin toss the branch predictor cannot
    // learn: both draws are made and the generator keeps the second only
    // when it struck, as a branch would.
    Rng zwei = noise;
    const float wurf = zwei.uniform();
    const Rng nachWurf = zwei;
    const float u = zwei.uniform();
    const bool trifft = wurf < std::min(0.5f, (1500.0f + 7500.0f * snap) * wireEnv * fdt);
    noise.x = trifft ? zwei.x : nachWurf.x;
    const float impuls = trifft ? (wireEnv + 0.4f) * (2.0f * u - 1.0f) * rateScale : 0.0f;
    const float nz = (2.0f * noise.uniform() - 1.0f) * noiseScale * wireEnv * 0.2f;
    // The difference of successive noise values removes its lows. nzPrev is held while the wires
    // rest.
    erreg = 8.0f * impuls + 1.5f * (nz - nzPrev);
    nzPrev = nz;
  }
  const float w = wires.run(erreg) * wireGain;
  // From a quarter of the envelope up the low-pass stands at its top, the
  // value worked out at the hit by the same expression.
  float cg = wireCgVoll;
  if (wireEnv < 0.25f) {
    // The wires darken as they settle: an envelope of 0.1 puts the low-pass corner at 1000 + 9000
    // * 0.4 = 4600 Hz.
    const float gam = static_cast<float>(kZweiPi) * (1000.0f + 9000.0f * std::min(1.0f, 4.0f * wireEnv)) * fdt;
    cg = gam / (gam + 1.0f);
  }
  wireLp[0] += (w - wireLp[0]) * cg;
  wireLp[1] += (wireLp[0] - wireLp[1]) * cg;
  const float y = 0.075f * k + 0.3f * wireLp[1] + 9.0f * o1 + 8.2f * r1;
  return y + schlagRauschen(a, 0.004f);
}

// The membrane voices' step is built for the baseline and for AVX2 (the
// modes' per-sample update and the coefficients run wider); one is chosen
// once. The two round differently (multiply-adds, lane sums) but both stay
// within the stored render's tolerance; QIV_TAMBERL_NUR_BASIS builds only the
// baseline, to check that.
#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__) && \
    !defined(QIV_TAMBERL_NUR_BASIS)
#define QIV_TAMBERL_VARIANTEN 1
#endif

// tickKern is forced inline, so each wrapper here holds its own build of it for its own target.
// The Zwei forms make two ticks with the same x in one call.
struct KoerperLauf {
  using Lauf = float (*)(Koerper&, float);
  using LaufZwei = void (*)(Koerper&, float, float&, float&);
  static float basis(Koerper& k, float x) { return k.tickKern(x); }
  static void basisZwei(Koerper& k, float x, float& t1, float& t2) {
    t1 = k.tickKern(x);
    t2 = k.tickKern(x);
  }
#ifdef QIV_TAMBERL_VARIANTEN
  __attribute__((target("arch=x86-64-v3"))) static float v3(Koerper& k, float x) { return k.tickKern(x); }
  __attribute__((target("arch=x86-64-v3"))) static void v3Zwei(Koerper& k, float x, float& t1, float& t2) {
    t1 = k.tickKern(x);
    t2 = k.tickKern(x);
  }
#endif
  static bool mitV3() {
#ifdef QIV_TAMBERL_VARIANTEN
    // Runs during static initialisation, so the processor data is filled explicitly before it is
    // asked.
    __builtin_cpu_init();
    return __builtin_cpu_supports("x86-64-v3");
#else
    return false;
#endif
  }
  static Lauf waehle() {
#ifdef QIV_TAMBERL_VARIANTEN
    if (mitV3()) return v3;
#endif
    return basis;
  }
  static LaufZwei waehleZwei() {
#ifdef QIV_TAMBERL_VARIANTEN
    if (mitV3()) return v3Zwei;
#endif
    return basisZwei;
  }
};

namespace {
const KoerperLauf::Lauf kKoerperLauf = KoerperLauf::waehle();
const KoerperLauf::LaufZwei kKoerperLaufZwei = KoerperLauf::waehleZwei();
}

// The pointer is still null if a voice ticks before this file's statics are set up; the baseline
// serves then.
float Koerper::tick(float x) { return (kKoerperLauf ? kKoerperLauf : KoerperLauf::basis)(*this, x); }

void Koerper::tickZwei(float x, float& t1, float& t2) {
  (kKoerperLaufZwei ? kKoerperLaufZwei : KoerperLauf::basisZwei)(*this, x, t1, t2);
}

void Koerper::tickZweiBasis(float x, float& t1, float& t2) { KoerperLauf::basisZwei(*this, x, t1, t2); }

// The snare in lanes across voices. Each voice's heads step on their own
// (their modes fill the vectors already); what follows them is a chain of
// one-poles, band-passes and coin tosses per voice, which runs here for eight
// voices at once with the same operations in the same order, so that every
// lane gives what the voice's own tick gives.
namespace {
using VF = float __attribute__((vector_size(32)));
using VU = std::uint32_t __attribute__((vector_size(32)));
using VI = std::int32_t __attribute__((vector_size(32)));
}

// Splits the snare's tick in two: kopf runs per voice and rest runs for all lanes together. A
// change to the snare in tickKern has to be made here too, with the same operations in the same
// order, or voices would sound different depending on how they are run.
struct SnareLauf {
  using B = SnareBahnen;
  static constexpr int kN = SnareBahnen::kBreite;

  static inline __attribute__((always_inline)) VF lade(const float* p) {
    VF v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  static inline __attribute__((always_inline)) void lege(float* p, VF v) { std::memcpy(p, &v, sizeof v); }
  // Adding to a zero vector spreads the constant over all lanes.
  static inline __attribute__((always_inline)) VF alle(float c) { return VF{} + c; }
  // The voice generator's step and its uniform draw, as Rng does them.
  static inline __attribute__((always_inline)) VU schritt(VU x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  }
  static inline __attribute__((always_inline)) VF gleich(VU x) {
    // The upper 24 bits fit a float exactly and are positive as signed integers; 0x80000000 gives
    // 0.5.
    return __builtin_convertvector((VI)(x >> 8), VF) * (1.0f / 16777216.0f);
  }

  static void nimm(B& b, int i, const Koerper& k) {
    // Copies the coefficients and the running state of what rest computes. Mallet, heads and glide
    // stay in the voice, where kopf works on them.
    b.hpK[i] = k.hpK;
    b.c5k[i] = k.c5k;
    b.clickGain[i] = k.clickGain;
    b.wireScale[i] = k.wireScale;
    b.snap[i] = k.snap;
    b.wireFall[i] = k.wireFall;
    b.rateScale[i] = k.rateScale;
    b.noiseScale[i] = k.noiseScale;
    b.wireGain[i] = k.wireGain;
    b.wireCgVoll[i] = k.wireCgVoll;
    b.noiseAmt[i] = k.noiseAmt;
    b.fdt[i] = static_cast<float>(k.dt);
    for (int j = 0; j < 5; ++j) {
      b.wb0[j][i] = k.wires.b0[j];
      b.wb2[j][i] = k.wires.b2[j];
      b.wa1[j][i] = k.wires.a1[j];
      b.wa2[j][i] = k.wires.a2[j];
      b.wgew[j][i] = k.wires.gew[j];
      b.wz1[j][i] = k.wires.z1[j];
      b.wz2[j][i] = k.wires.z2[j];
    }
    b.nb0[i] = k.noiseBp.b0;
    b.nb2[i] = k.noiseBp.b2;
    b.na1[i] = k.noiseBp.a1;
    b.na2[i] = k.noiseBp.a2;
    b.nz1[i] = k.noiseBp.z1;
    b.nz2[i] = k.noiseBp.z2;
    b.hpState[i] = k.hpState;
    b.lp0[i] = k.lp[0];
    b.lp1[i] = k.lp[1];
    b.lp2[i] = k.lp[2];
    b.wireEnv[i] = k.wireEnv;
    b.nzPrev[i] = k.nzPrev;
    b.wireLp0[i] = k.wireLp[0];
    b.wireLp1[i] = k.wireLp[1];
    b.rausch[i] = k.noise.x;
  }

  static void gib(const B& b, int i, Koerper& k) {
    // Writes back only what rest changes, since the coefficients are still in the voice. A new
    // piece of running state has to be added to nimm, gib and leer alike.
    for (int j = 0; j < 5; ++j) {
      k.wires.z1[j] = b.wz1[j][i];
      k.wires.z2[j] = b.wz2[j][i];
    }
    k.noiseBp.z1 = b.nz1[i];
    k.noiseBp.z2 = b.nz2[i];
    k.hpState = b.hpState[i];
    k.lp[0] = b.lp0[i];
    k.lp[1] = b.lp1[i];
    k.lp[2] = b.lp2[i];
    k.wireEnv = b.wireEnv[i];
    k.nzPrev = b.nzPrev[i];
    k.wireLp[0] = b.wireLp0[i];
    k.wireLp[1] = b.wireLp1[i];
    k.noise.x = b.rausch[i];
  }

  // A lane without a voice holds zeros throughout, which stay zeros.
  static void leer(B& b, int i) {
    for (float* f : {b.hpK, b.c5k, b.clickGain, b.wireScale, b.snap, b.wireFall, b.rateScale, b.noiseScale,
                     b.wireGain, b.wireCgVoll, b.noiseAmt, b.fdt, b.nb0, b.nb2, b.na1, b.na2, b.nz1, b.nz2,
                     b.hpState, b.lp0, b.lp1, b.lp2, b.wireEnv, b.nzPrev, b.wireLp0, b.wireLp1})
      f[i] = 0.0f;
    for (int j = 0; j < 5; ++j)
      b.wb0[j][i] = b.wb2[j][i] = b.wa1[j][i] = b.wa2[j][i] = b.wgew[j][i] = b.wz1[j][i] = b.wz2[j][i] = 0.0f;
    // 0 is the one state the xorshift step maps to itself. The draw then yields -1, which the
    // lane's zero noiseScale removes.
    b.rausch[i] = 0;
    b.wer[i] = nullptr;
    b.stempel[i] = 0;
  }

  // The voice's own part of the tick, up to its two heads, in tickKern's order.
  static inline __attribute__((always_inline)) void kopf(Koerper& k, float x, float wireEnv, float& a, float& o1,
                                                        float& r1, float& r4, std::int32_t& schlag) {
    a = k.strikeInput();
    if (k.mu > 0.0f) k.P = (k.P + std::fabs(a) * static_cast<float>(k.dt) * k.inScale) * k.pDecay;
    k.glideCheck(true);
    const bool geschlagen = a != 0.0f || k.contact;
    const float fAir = (k.res.sumW2S1 - k.bank.sumW2S1) * 240000.0f;
    // The envelope comes from the lane, because the voice's own copy is out of date while it runs
    // here.
    k.res.damping = 4e-4f * k.snap * wireEnv;
    stepKoepfe(geschlagen, k.bank, k.res, a, fAir, x, o1, r1, r4);
    // the beater noise sounds while the mallet or a sample drives the head
    schlag = k.contact || k.ex ? -1 : 0;
  }

  // The rest of one tick for all lanes: click, wires, beater noise, the sum.
  static inline __attribute__((always_inline)) VF rest(B& b, VF a, VF o1, VF r1, VF r4, VI schlag) {
    const VF eins = alle(1.0f), null = alle(0.0f);
    // click
    const VF hpK = lade(b.hpK), c5k = lade(b.c5k);
    const VF hp = hpK * lade(b.hpState) + (eins - hpK) * a;
    lege(b.hpState, hp);
    const VF h = a - hp;
    VF l0 = lade(b.lp0), l1 = lade(b.lp1), l2 = lade(b.lp2);
    l0 += (h - l0) * c5k;
    l1 += (l0 - l1) * c5k;
    l2 += (l1 - l2) * c5k;
    lege(b.lp0, l0);
    lege(b.lp1, l1);
    lege(b.lp2, l2);
    const VF klick = l2 * lade(b.clickGain);

    // wires
    const VF snap = lade(b.snap), fdt = lade(b.fdt);
    VF z = (r4 < null ? -r4 : r4) * lade(b.wireScale) - (alle(0.25f) - alle(0.22f) * snap);
    // Divided in every lane and masked afterwards. z is at least -0.25, so the divisor stays at
    // 0.95 or more.
    const VF zq = z / (alle(0.2f) * z + eins);
    z = z > null ? zq : null;
    VF env = lade(b.wireEnv);
    env = z > env ? z : env + (z - env) * lade(b.wireFall);
    lege(b.wireEnv, env);
    const auto wach = env > alle(1e-4f);
    // Read as a whole vector, which requires rausch to be aligned to 32 bytes.
    const VU x0 = *reinterpret_cast<const VU*>(b.rausch);
    const VU x1 = schritt(x0);
    const VF wurf = gleich(x1);
    const VU x2 = schritt(x1);
    const VF u = gleich(x2);
    const VF grenzeV = (alle(1500.0f) + alle(7500.0f) * snap) * env * fdt;
    const VF grenze = grenzeV < alle(0.5f) ? grenzeV : alle(0.5f);
    const auto trifft = wurf < grenze;
    // Lanes do not draw equally often: a lane keeps the second draw only where a wire struck, as
    // the single voice does.
    const VU xn = trifft ? x2 : x1;
    const VF impuls = trifft ? (env + alle(0.4f)) * (alle(2.0f) * u - eins) * lade(b.rateScale) : null;
    const VU x3 = schritt(xn);
    const VF nz = (alle(2.0f) * gleich(x3) - eins) * lade(b.noiseScale) * env * alle(0.2f);
    const VF nzAlt = lade(b.nzPrev);
    const VF erregt = alle(8.0f) * impuls + alle(1.5f) * (nz - nzAlt);
    const VF erreg = wach ? erregt : null;
    lege(b.nzPrev, wach ? nz : nzAlt);
    // A lane whose wires rest goes back to the state before its draws, as the single voice skips
    // that branch.
    VU xr = wach ? x3 : x0;

    // the five band-passes, weighted and summed as the voice's eight lanes are
    VF w[5];
    for (int j = 0; j < 5; ++j) {
      // b0 and the first memory give the output, the rest prepares the two memories; there is no
      // middle input term.
      const VF y = lade(b.wb0[j]) * erreg + lade(b.wz1[j]);
      const VF n1 = lade(b.wz2[j]) - lade(b.wa1[j]) * y;
      const VF n2 = lade(b.wb2[j]) * erreg - lade(b.wa2[j]) * y;
      lege(b.wz1[j], n1);
      lege(b.wz2[j], n2);
      w[j] = lade(b.wgew[j]) * y;
    }
    // Float sums depend on their grouping, so this order has to stay as it is.
    const VF summe = ((w[0] + w[4]) + w[2]) + (w[1] + w[3]);
    const VF ww = summe * lade(b.wireGain);
    const VF vier = alle(4.0f) * env;
    const VF gam = alle(static_cast<float>(kZweiPi)) * (alle(1000.0f) + alle(9000.0f) * (vier < eins ? vier : eins)) * fdt;
    const VF cgNah = gam / (gam + eins);
    const VF cg = env < alle(0.25f) ? cgNah : lade(b.wireCgVoll);
    VF w0 = lade(b.wireLp0), w1 = lade(b.wireLp1);
    w0 += (ww - w0) * cg;
    w1 += (w0 - w1) * cg;
    lege(b.wireLp0, w0);
    lege(b.wireLp1, w1);
    const VF y = alle(0.075f) * klick + alle(0.3f) * w1 + alle(9.0f) * o1 + alle(8.2f) * r1;

    // beater noise; the generator steps once either way
    xr = schritt(xr);
    *reinterpret_cast<VU*>(b.rausch) = xr;
    const VF weiss = (alle(2.0f) * gleich(xr) - eins) * lade(b.noiseScale);
    const VF z1 = lade(b.nz1), z2 = lade(b.nz2);
    const VF yb = lade(b.nb0) * weiss + z1;
    const VF m1 = -lade(b.na1) * yb + z2;
    const VF m2 = lade(b.nb2) * weiss - lade(b.na2) * yb;
    // The filter is worked out in every lane but its memory moves only where the beater noise
    // sounds, because the single voice does not run the filter otherwise.
    lege(b.nz1, schlag ? m1 : z1);
    lege(b.nz2, schlag ? m2 : z2);
    const VF aa = alle(0.001f) * (a < null ? -a : a);
    const VF rauschen = (aa < alle(2.0f) ? aa : alle(2.0f)) * lade(b.noiseAmt) * yb * alle(0.004f);
    return schlag ? y + rauschen : y;
  }

  static inline __attribute__((always_inline)) void lauf(B& b, Koerper* const* k, const std::uint64_t* stempel, int n,
                                                        const float* x, float* t1, float* t2) {
    // Voices beyond the lane count are neither stepped nor given an output.
    n = std::min(n, kN);
    // A lane still holds its voice's state when the voice last stepped there.
    for (int i = 0; i < n; ++i)
      if (b.wer[i] != k[i] || b.stempel[i] != stempel[i] || k[i]->bahn != &b.wer[i]) {
        // Loads the lane when it held another voice, the stamp is new, or the voice last stepped
        // elsewhere or was struck again. It reads the voice's own fields, so a voice changing
        // lanes needs snareZurueck first.
        nimm(b, i, *k[i]);
        b.wer[i] = k[i];
        b.stempel[i] = stempel[i];
        k[i]->bahn = &b.wer[i];
      }
    for (int i = n; i < kN; ++i)
      if (b.wer[i]) leer(b, i);
    for (int t = 0; t < 2; ++t) {
      alignas(32) float a[kN] = {}, o1[kN] = {}, r1[kN] = {}, r4[kN] = {};
      alignas(32) std::int32_t schlag[kN] = {};
      // All heads step before the shared rest, which then updates the wireEnv that the second
      // tick's heads read.
      for (int i = 0; i < n; ++i) kopf(*k[i], x[i], b.wireEnv[i], a[i], o1[i], r1[i], r4[i], schlag[i]);
      VI s;
      std::memcpy(&s, schlag, sizeof s);
      alignas(32) float aus[kN];
      lege(aus, rest(b, lade(a), lade(o1), lade(r1), lade(r4), s));
      float* ziel = t == 0 ? t1 : t2;
      for (int i = 0; i < n; ++i) ziel[i] = aus[i];
    }
  }

  using Art = void (*)(B&, Koerper* const*, const std::uint64_t*, int, const float*, float*, float*);
  static void basis(B& b, Koerper* const* k, const std::uint64_t* s, int n, const float* x, float* t1, float* t2) {
    lauf(b, k, s, n, x, t1, t2);
  }
#ifdef QIV_TAMBERL_VARIANTEN
  __attribute__((target("arch=x86-64-v3"))) static void v3(B& b, Koerper* const* k, const std::uint64_t* s, int n,
                                                           const float* x, float* t1, float* t2) {
    lauf(b, k, s, n, x, t1, t2);
  }
#endif
  static Art waehle() {
#ifdef QIV_TAMBERL_VARIANTEN
    if (KoerperLauf::mitV3()) return v3;
#endif
    return basis;
  }
};

namespace {
const SnareLauf::Art kSnareLauf = SnareLauf::waehle();
}

void snareZwei(SnareBahnen& b, Koerper* const* k, const std::uint64_t* stempel, int n, const float* x, float* t1,
               float* t2, bool basis) {
  (basis || !kSnareLauf ? SnareLauf::basis : kSnareLauf)(b, k, stempel, n, x, t1, t2);
}

void snareZurueck(SnareBahnen& b) {
  // only where the voice still steps in this lane: a voice started anew or
  // moved on to another lane since has its state elsewhere
  for (int i = 0; i < SnareBahnen::kBreite; ++i)
    if (b.wer[i] && b.wer[i]->bahn == &b.wer[i]) SnareLauf::gib(b, i, *b.wer[i]);
}

} // namespace tamberl
