// Gemmel voices: the scale, the control step, note handling and the
// rendering at 96 kHz with its way back to 48 kHz.
#include "GemmelInstrument.h"

#include <algorithm>
#include <cmath>

namespace gemmel {

namespace {
constexpr int kSteuerTakt = 32; // output frames per control step
constexpr double kPi = 3.14159265358979323846;
constexpr double kDc = 0.9993;
constexpr float kSchnellFaktor = 1.0f - 0.0138f;
constexpr double kWurzel2 = 1.41421356;

constexpr int P_MORPH = 0, P_TWIST = 1, P_GEMMELS = 2, P_PULL = 3, P_ROUND = 4, P_EDGE = 5, P_STEREO = 6,
              P_VOICES = 7, P_STEP1 = 8, P_SPREAD = 12, P_DRIVE = 13, P_CUTOFF = 14, P_RESO = 15, P_EAMT = 16,
              P_EDEC = 17, P_ATK = 18, P_DEC = 19, P_SUS = 20, P_REL = 21, P_VEL = 22, P_SPIN = 23,
              P_LEVEL = 24;

// A tanh-like curve that reaches ±1 at ±3 and stays there.
inline double sattel(double x) {
    if (x > 3) return 1;
    if (x < -3) return -1;
    const double q = x * x;
    return x * (q + 27) / (9 * q + 27);
}

// x - floor(x) without the library call.
inline double frac(double x) {
    int i = static_cast<int>(x);
    if (x < i) --i;
    return x - i;
}

inline float klein(float v) { return std::fabs(v) < 1e-18f ? 0.0f : v; }

double besselI0(double x) {
    double summe = 1, glied = 1;
    for (int k = 1; k < 64; ++k) {
        const double f = x / (2.0 * k);
        glied *= f * f;
        summe += glied;
        if (glied < summe * 1e-17) break;
    }
    return summe;
}
} // namespace

void GemmelInstrument::baueTaps() {
    const double fc = 11.0 / 24.0, beta = 7.9;
    double h[kTaps];
    double summe = 0;
    for (int k = 0; k < kTaps; ++k) {
        const double x = k - 64;
        const double u = fc * x;
        const double sinc = x == 0 ? 1.0 : std::sin(kPi * u) / (kPi * u);
        const double r = x / 64.0;
        const double fenster = besselI0(beta * std::sqrt(std::max(0.0, 1 - r * r))) / besselI0(beta);
        h[k] = fc * sinc * fenster;
        summe += h[k];
    }
    for (int k = 0; k < kTaps; ++k) h_[k] = static_cast<float>(h[k] / summe);
    for (int k = 0; k + 4 <= kTaps; k += 4)
        for (int j = 0; j < 4; ++j) h8_[2 * k + j] = h8_[2 * k + 4 + j] = h_[k + j];
}

void GemmelInstrument::setzeTonart(int grundton, const float* cents, int n, double versatzCents) {
    float stufen[kStufenMax];
    int m = 0;
    double periode = 1200;
    if (!cents || n < 1) {
        for (int k = 0; k < 12; ++k) stufen[m++] = static_cast<float>(100 * k);
    } else {
        periode = std::isfinite(cents[n - 1]) && cents[n - 1] > 1 ? cents[n - 1] : 1200.0;
        stufen[m++] = 0;
        for (int k = 0; k < n - 1 && m < kStufenMax; ++k)
            if (cents[k] > 0 && cents[k] < periode) stufen[m++] = cents[k];
    }
    if (!std::isfinite(versatzCents)) versatzCents = 0;
    const double basis = 440.0 * std::pow(2.0, (grundton - 69) / 12.0) * std::pow(2.0, versatzCents / 1200.0);

    const int ziel = 1 - pubAktiv_.load(std::memory_order_acquire);
    float* e = pub_[ziel];
    int anzahl = 0;
    for (int q = -12; q <= 12 && anzahl < kSkalaMax; ++q)
        for (int k = 0; k < m && anzahl < kSkalaMax; ++k) {
            const double f = basis * std::pow(2.0, (stufen[k] + q * periode) / 1200.0);
            if (f >= 8 && f <= 24000) e[anzahl++] = static_cast<float>(f);
        }
    std::sort(e, e + anzahl);
    pubN_[ziel] = anzahl;
    pubVersatz_[ziel] = versatzCents;
    pubAktiv_.store(ziel, std::memory_order_release);
    pubRev_.fetch_add(1, std::memory_order_acq_rel);
}

bool GemmelInstrument::skalaHolen() {
    const uint32_t rev = pubRev_.load(std::memory_order_acquire);
    if (rev == skRev_ && skN_ > 0) return false;
    const int a = pubAktiv_.load(std::memory_order_acquire);
    skN_ = std::clamp(pubN_[a], 0, kSkalaMax);
    std::copy(pub_[a], pub_[a] + skN_, skala_);
    skVersatz_ = pubVersatz_[a];
    skRev_ = rev;
    for (auto& s : st_)
        if (s.aktiv.load(std::memory_order_relaxed)) s.pos = idxVonHz(s.hz);
    return true;
}

int GemmelInstrument::idxVonHz(double hz) const {
    if (skN_ < 2) return 0;
    const float* ende = std::lower_bound(skala_, skala_ + skN_, hz, [](float e, double v) { return e < v; });
    int p = static_cast<int>(ende - skala_);
    if (p >= skN_) p = skN_ - 1;
    if (p > 0 && skala_[p] / hz > hz / skala_[p - 1]) return p - 1;
    return p;
}

double GemmelInstrument::verhaeltnis(int position, int stufen) const {
    if (stufen == 0 || skN_ < 2) return 1;
    position = std::clamp(position, 0, skN_ - 1);
    const int z = std::clamp(position + stufen, 0, skN_ - 1);
    return std::clamp(static_cast<double>(skala_[z]) / skala_[position], 0.125, 8.0);
}

int GemmelInstrument::aktiveStimmen() const {
    int n = 0;
    for (const auto& s : st_) n += s.aktiv.load(std::memory_order_relaxed) ? 1 : 0;
    return n;
}

void GemmelInstrument::stimmeLoeschen(Stimme& s) {
    s.aktiv.store(false, std::memory_order_relaxed);
    s.gehalten = false;
    s.taste = -1;
    s.stufe = 0;
    s.pos = 0;
    s.serie = 0;
    s.huelle = 0;
    s.staerke = 1;
    s.kante = 1;
    s.druck = 0;
    s.hz = 261.63;
    s.bend = s.bendZiel = s.spin = 0;
    s.frisch = true;
    s.wmin = 0;
    s.avFaktor = 1;
    s.sub = Subs{};
    s.stapel.gueltig = false;
    const int l = 2 * static_cast<int>(&s - st_);
    for (int c = l; c < l + 2; ++c)
        bahnen_.x1[c] = bahnen_.y1[c] = bahnen_.ic1[c] = bahnen_.ic2[c] = bahnen_.u1[c] = bahnen_.y2[c] = 0;
    for (double& e : bahnen_.ein[l / 2]) e = 0;
}

void GemmelInstrument::ringeLeeren() {
    for (auto& r : lin_) std::fill(std::begin(r), std::end(r), 0.0f);
    stille_ = 1000;
}

void GemmelInstrument::allesAus() {
    for (auto& s : st_) stimmeLoeschen(s);
    ringeLeeren();
}

void GemmelInstrument::vorbereiten(int) {
    allesAus();
    sofort_ = true;
    steuerschritt();
    sofort_ = false;
    zaehler_ = 0;
}

// Frequencies, polygon weights and pan gains of one voice's stack.
void GemmelInstrument::stimmeStellen(Stimme& s, bool direkt) {
    const int N = anzahlSub_;
    Stimme::Stapel& k = s.stapel;
    // A held note on a steady setting keeps its stack from step to step.
    if (!(k.gueltig && k.hz == s.hz && k.bend == s.bend && k.spread == spreadS_ && k.gemmels == gemmelsS_
          && k.pull == pullS_ && k.pos == s.pos && k.n == N && k.skala == skRev_
          && std::equal(stufen_, stufen_ + kSub, k.stufen))) {
        k.gueltig = true;
        k.hz = s.hz;
        k.bend = s.bend;
        k.spread = spreadS_;
        k.gemmels = gemmelsS_;
        k.pull = pullS_;
        k.pos = s.pos;
        k.n = N;
        k.skala = skRev_;
        std::copy(stufen_, stufen_ + kSub, k.stufen);
        const double F = s.hz * std::pow(2.0, s.bend / 12.0);
        for (int j = 0; j < kSub; ++j) {
            const double f = std::min(F * verhaeltnis(s.pos, stufen_[j]), 16000.0);
            k.inkr[j] = f / 96000.0;
            k.wp[j] = static_cast<float>(polyGewicht(f));
            float zl = 0, zr = 0;
            if (j < N) {
                const double winkel = N == 1 ? kPi / 4 : ((2.0 * j / (N - 1) - 1) * spreadS_ + 1) * kPi / 4;
                const double g = kWurzel2 / std::sqrt(static_cast<double>(N));
                zl = static_cast<float>(std::cos(winkel) * g);
                zr = static_cast<float>(std::sin(winkel) * g);
            }
            k.zl[j] = zl;
            k.zr[j] = zr;
        }
    }
    Subs& u = s.sub;
    u.still = 0;
    for (int j = 0; j < kSub; ++j) {
        u.inkr[j] = k.inkr[j];
        u.wp[j] = k.wp[j];
        const float zl = k.zl[j], zr = k.zr[j];
        float& gL = u.g[j];
        float& gR = u.g[kSub + j];
        float& dL = u.d[j];
        float& dR = u.d[kSub + j];
        float& zL = u.z[j];
        float& zR = u.z[kSub + j];
        if (direkt) {
            gL = zl;
            gR = zr;
            dL = dR = 0;
        } else {
            // The last ramp ended at its target: start the next one there exactly.
            gL = zL;
            gR = zR;
            dL = (zl - gL) / kSteuerTakt;
            dR = (zr - gR) / kSteuerTakt;
        }
        zL = zl;
        zR = zr;
        if (gL == 0 && gR == 0 && zL == 0 && zR == 0 && dL == 0 && dR == 0) u.still |= 1u << j;
    }
}

// The minimum read width the edge settings ask of a voice.
double GemmelInstrument::kantenBreite(const Stimme& s) const {
    const double e = edgeS_ + eamt_ * s.kante + velAmt_ * 0.5 * (s.staerke - 0.7) + 0.4 * s.druck;
    const double weich = 1 - std::clamp(e, 0.0, 1.0);
    return 0.15 * weich * weich;
}

// What a voice's frames share until the next control step, note or pressure:
// with no edge envelope its read widths do not move.
void GemmelInstrument::stimmeFest(Stimme& s) {
    s.wmin = kantenBreite(s);
    s.avFaktor = 1 - (1 - s.staerke) * velAmt_;
    Subs& u = s.sub;
    for (int j = 0; j < kSub; ++j) {
        u.w[j] = std::min(std::max(u.inkr[j] * bFaktor_, s.wmin), 0.25);
        u.inv[j] = 1 / (u.w[j] * u.w[j]);
    }
}

void GemmelInstrument::steuerschritt() {
    const double k = sofort_ ? 1.0 : 0.1;
    auto glatt = [k](double& s, double ziel) { s += (ziel - s) * k; };
    glatt(morphS_, werte_[P_MORPH] / 100.0);
    glatt(twistS_, werte_[P_TWIST] / 100.0);
    glatt(pullS_, werte_[P_PULL] / 100.0);
    glatt(roundS_, werte_[P_ROUND] / 100.0);
    glatt(edgeS_, werte_[P_EDGE] / 100.0);
    glatt(stereoS_, werte_[P_STEREO] / 100.0);
    glatt(spreadS_, werte_[P_SPREAD] / 100.0);
    glatt(driveS_, werte_[P_DRIVE] / 100.0);
    glatt(resoS_, werte_[P_RESO] / 100.0);
    glatt(gemmelsS_, werte_[P_GEMMELS]);
    glatt(levelS_, werte_[P_LEVEL]);
    Merk& m = merk_;
    if (sofort_) cutoffS_ = werte_[P_CUTOFF];
    else if (m.cutoffVon == cutoffS_ && m.cutoffZiel == werte_[P_CUTOFF]) cutoffS_ = m.cutoffNach;
    else {
        m.cutoffVon = cutoffS_;
        m.cutoffZiel = werte_[P_CUTOFF];
        cutoffS_ = std::exp(std::log(cutoffS_) + (std::log(static_cast<double>(werte_[P_CUTOFF])) - std::log(cutoffS_)) * k);
        m.cutoffNach = cutoffS_;
    }

    anzahlSub_ = std::clamp(static_cast<int>(std::lround(werte_[P_VOICES])), 1, kSub);
    for (int j = 0; j < kSub; ++j) stufen_[j] = static_cast<int>(std::lround(werte_[P_STEP1 + j]));

    eamt_ = werte_[P_EAMT] / 100.0f;
    velAmt_ = werte_[P_VEL] / 100.0f;
    sus_ = werte_[P_SUS] / 100.0f;
    spinInk_ = werte_[P_SPIN] / 48000.0;
    if (!(m.atk == werte_[P_ATK] && m.dec == werte_[P_DEC] && m.rel == werte_[P_REL] && m.edec == werte_[P_EDEC])) {
        m.atk = werte_[P_ATK];
        m.dec = werte_[P_DEC];
        m.rel = werte_[P_REL];
        m.edec = werte_[P_EDEC];
        m.atkInk = static_cast<float>(1.0 / (werte_[P_ATK] * 48.0));
        m.decK = static_cast<float>(1.0 - std::exp(-4.6 / (werte_[P_DEC] * 48.0)));
        m.relK = static_cast<float>(1.0 - std::exp(-4.6 / (werte_[P_REL] * 48.0)));
        m.edecF = static_cast<float>(std::exp(-4.6 / (werte_[P_EDEC] * 48.0)));
    }
    atkInk_ = m.atkInk;
    decK_ = m.decK;
    relK_ = m.relK;
    edecF_ = m.edecF;
    twist9_ = 0.9 * twistS_;

    if (!(m.filterCutoff == cutoffS_ && m.filterReso == resoS_)) {
        m.filterCutoff = cutoffS_;
        m.filterReso = resoS_;
        const double g = std::tan(kPi * std::min(cutoffS_, 43200.0) / 96000.0);
        const double kd = 2 - 1.88 * std::clamp(resoS_, 0.0, 1.0);
        const double a1 = 1 / (1 + g * (g + kd));
        m.g = static_cast<float>(g);
        m.a1 = static_cast<float>(a1);
        m.a2 = static_cast<float>(g * a1);
        m.a3 = static_cast<float>(g * g * a1);
    }
    g_ = m.g;
    a1_ = m.a1;
    a2_ = m.a2;
    a3_ = m.a3;

    driveG_ = 3 * driveS_ * driveS_ + 0.01;
    driveNorm_ = 1 / sattel(driveG_);
    const double D = 1 + 0.85 * (driveG_ - 0.01);
    bFaktor_ = 2 * (1 + std::fabs(twist9_)) * D;

    if (m.level != levelS_) {
        m.level = levelS_;
        m.pegelZiel = static_cast<float>(std::pow(10.0, levelS_ / 20.0));
    }
    pegelZiel_ = m.pegelZiel;
    if (sofort_) pegel_ = pegelZiel_;
    pegelSchritt_ = (pegelZiel_ - pegel_) / kSteuerTakt;

    skalaHolen();

    if (revision_.load(std::memory_order_acquire) != gebaut_) baueUmrisse();
    baueForm();

    const double c = sofort_ ? 1.0 : 0.15;
    for (auto& s : st_) {
        if (!s.aktiv.load(std::memory_order_relaxed)) continue;
        s.bend += (s.bendZiel - s.bend) * c;
        stimmeStellen(s, s.frisch);
        stimmeFest(s);
    }
}

namespace {
typedef double V4 __attribute__((vector_size(32)));
typedef long long L4 __attribute__((vector_size(32)));
typedef int Z4 __attribute__((vector_size(16)));

typedef unsigned U4 __attribute__((vector_size(16)));

// Whole numbers to doubles. A: the AVX2 build, where one instruction converts
// all four (gcc splits the conversion in halves); written out, since the
// helpers outside that build must not name its built-ins. Clang builds the
// conversions whole and checks the operands before inlining: the plain form
// there. Either gives the same values.
#if defined(__clang__)
#define QIV_GEMMEL_ASM 0
#else
#define QIV_GEMMEL_ASM 1
#endif
template <bool A>
[[gnu::always_inline]] inline V4 zuDoppel(Z4 i) {
#if QIV_GEMMEL_ASM
    if constexpr (A) {
        V4 d;
        asm("vcvtdq2pd %1, %0" : "=x"(d) : "x"(i));
        return d;
    }
#endif
    return __builtin_convertvector(i, V4);
}

// The floor, exact for the few periods a phase spans: by the rounding
// instruction in the AVX2 build, else by truncation and correction.
template <bool A>
[[gnu::always_inline]] inline V4 boden(V4 x) {
#if QIV_GEMMEL_ASM
    if constexpr (A) {
        V4 r;
        asm("vroundpd $9, %1, %0" : "=x"(r) : "x"(x));
        return r;
    }
#endif
    const V4 ab = __builtin_convertvector(__builtin_convertvector(x, Z4), V4); // truncated
    const V4 eins = {1.0, 1.0, 1.0, 1.0};
    return ab - (V4)((L4)eins & (x < ab));
}

// Tab::R2schnell in four lanes, with the same operations in the same order.
template <bool A>
[[gnu::always_inline]] inline V4 R2vier(const Tab& tab, V4 x) {
    constexpr int N = Tab::N;
    const V4 f = x * static_cast<double>(N);
    const V4 fl = boden<A>(f);
    const Z4 i = __builtin_convertvector(fl, Z4);
    // the four knots loaded whole and turned into rows
    static_assert(sizeof(Tab::Knoten) == sizeof(V4), "a knot is one vector");
    // the knots' byte offsets worked out in the vector, then taken out one by
    // one (unsigned: no widening of the sign on the way)
    const U4 o = (U4)(i & (N - 1)) << 5;
    static_assert(sizeof(Tab::Knoten) == 32, "a knot is 32 bytes");
    const char* k = reinterpret_cast<const char*>(tab.k);
    V4 a, b, c, d;
    __builtin_memcpy(&a, k + o[0], sizeof a);
    __builtin_memcpy(&b, k + o[1], sizeof b);
    __builtin_memcpy(&c, k + o[2], sizeof c);
    __builtin_memcpy(&d, k + o[3], sizeof d);
    const V4 ab0 = __builtin_shufflevector(a, b, 0, 4, 2, 6), ab1 = __builtin_shufflevector(a, b, 1, 5, 3, 7);
    const V4 cd0 = __builtin_shufflevector(c, d, 0, 4, 2, 6), cd1 = __builtin_shufflevector(c, d, 1, 5, 3, 7);
    const V4 I2v = __builtin_shufflevector(ab0, cd0, 0, 1, 4, 5), y2v = __builtin_shufflevector(ab0, cd0, 2, 3, 6, 7);
    const V4 I1v = __builtin_shufflevector(ab1, cd1, 0, 1, 4, 5), d6v = __builtin_shufflevector(ab1, cd1, 2, 3, 6, 7);
    const V4 t = f - fl;
    const V4 per = zuDoppel<A>(i >> 9);
    return I2v + t * (I1v + t * (y2v + t * d6v)) + per * tab.I2tot;
}

// Four reads of one width, each lane as Tab::liesMal computes it.
template <bool A>
[[gnu::always_inline]] inline V4 liesVier(const Tab& tab, V4 x, double w, double inv) {
    return (R2vier<A>(tab, x + w) - 2 * R2vier<A>(tab, x) + R2vier<A>(tab, x - w)) * inv;
}
} // namespace

void GemmelInstrument::liesVierProbe(const Tab& t, const double* x, double w, double* aus) {
    const V4 v = liesVier<false>(t, V4{x[0], x[1], x[2], x[3]}, w, 1 / (w * w));
    for (int i = 0; i < 4; ++i) aus[i] = v[i];
}

namespace {
// Both passes of all sub-voices of one slot: the voice sums per pass and
// channel. The four reads of a sub-voice (left and right, both passes) go
// through the table as one vector; each lane computes what a single read does.

// frac in four lanes, the same value as the scalar form.
template <bool A>
[[gnu::always_inline]] inline V4 bruchVier(V4 x) { return x - boden<A>(x); }

template <bool A>
[[gnu::always_inline]] inline void lesenKoerper(const Tab& m, const Tab& pt, GemmelInstrument::Subs& u, double tw,
                                                double spin2pi, double stereoV, bool mitStereo, double bFaktor,
                                                bool breiteFest, double wmin, double* aus) {
    // every sub-voice's phase advances, sounding or not
    V4 ph, in;
    __builtin_memcpy(&ph, u.phase, sizeof ph);
    __builtin_memcpy(&in, u.inkr, sizeof in);
    const V4 zweite = bruchVier<A>(ph + in);
    const V4 neu = bruchVier<A>(zweite + in);
    __builtin_memcpy(u.phase, &neu, sizeof neu);
    // the sums in a register, stored whole at the end for the filters' vector load
    V4 vs = {0, 0, 0, 0};
    constexpr int K = GemmelInstrument::kSub;
    const auto sub = [&](int j) __attribute__((always_inline)) {
        const float gL = u.g[j], gR = u.g[K + j];
        if (gL == 0 && gR == 0 && u.z[j] == 0 && u.z[K + j] == 0) return;
        // The read width depends on nothing that changes between the passes.
        double w = u.w[j], inv = u.inv[j];
        if (!breiteFest) {
            w = std::min(std::max(u.inkr[j] * bFaktor, wmin), 0.25);
            inv = 1 / (w * w);
        }
        double p1 = ph[j], p2 = zweite[j];
        if (tw != 0) {
            p1 += tw * std::sin(spin2pi + 2 * kPi * p1) / (2 * kPi);
            p2 += tw * std::sin(spin2pi + 2 * kPi * p2) / (2 * kPi);
        }
        const double r = mitStereo ? stereoV : -stereoV;
        const V4 x = {p1 - stereoV, p1 + r, p2 - stereoV, p2 + r};
        V4 v = liesVier<A>(m, x, w, inv);
        const float wp = u.wp[j];
        if (wp > 0.0001f) v = v * (1 - wp) + liesVier<A>(pt, x, w, inv) * wp;
        const V4 g = {gL, gR, gL, gR};
        vs += g * v;
    };
    const unsigned laut = ~u.still & ((1u << K) - 1);
    // one sub-voice alone (the default) by a fixed index, so that its phases
    // stay in registers
    if (laut == 1u) sub(0);
    else
        for (unsigned rest = laut; rest; rest &= rest - 1) sub(__builtin_ctz(rest));
    __builtin_memcpy(aus, &vs, sizeof vs);
}

} // namespace

namespace {
typedef float F4 __attribute__((vector_size(16)));
typedef float F8 __attribute__((vector_size(32)));

template <class V>
[[gnu::always_inline]] inline V ladeV(const void* p) {
    V v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
template <class V>
[[gnu::always_inline]] inline void legeV(void* p, V v) { __builtin_memcpy(p, &v, sizeof v); }
// A: by the one AVX2 instruction (the compiler splits it in halves).
template <bool A>
[[gnu::always_inline]] inline V4 zuD(F4 f) {
#if QIV_GEMMEL_ASM
    if constexpr (A) {
        V4 d;
        asm("vcvtps2pd %1, %0" : "=x"(d) : "x"(f));
        return d;
    }
#endif
    return __builtin_convertvector(f, V4);
}
[[gnu::always_inline]] inline F4 zuF(V4 d) { return __builtin_convertvector(d, F4); }
[[gnu::always_inline]] inline V4 alleD(double c) { return V4{c, c, c, c}; }
[[gnu::always_inline]] inline F4 alleF(float c) { return F4{c, c, c, c}; }

// sattel in four lanes: the same quotient, the bounds by selection.
[[gnu::always_inline]] inline V4 sattelVier(V4 x) {
    const V4 q = x * x;
    V4 r = x * (q + 27) / (9 * q + 27);
    r = x > alleD(3) ? alleD(1) : r;
    return x < alleD(-3) ? alleD(-1) : r;
}

// One pass of every lane in groups of four, with the operations (and the
// float roundings of the states) of the voice loop it replaces.
// paare: bit per group of four lanes (two slots) that holds a sounding voice;
// the others hold zeros and stay there.
template <bool A>
[[gnu::always_inline]] inline void filternKoerper(GemmelInstrument::Bahnen& b, unsigned paare) {
    const V4 a2 = alleD(b.a2), a3 = alleD(b.a3), dc = alleD(kDc);
    const V4 dg = alleD(b.driveG), dn = alleD(b.driveNorm);
    const F4 a1f = alleF(b.a1f), a2f = alleF(b.a2f);
    typedef int I4 __attribute__((vector_size(16)));
    for (; paare; paare &= paare - 1) {
        const int g = 4 * __builtin_ctz(paare);
        F4 x1 = ladeV<F4>(b.x1 + g), y1f = ladeV<F4>(b.y1 + g), ic1 = ladeV<F4>(b.ic1 + g);
        F4 ic2 = ladeV<F4>(b.ic2 + g), u1 = ladeV<F4>(b.u1 + g), y2f = ladeV<F4>(b.y2 + g);
        // lanes g .. g + 3: two slots' left and right
        const int slot = g / 2;
        const int fb = static_cast<int>((b.frisch >> slot) & 3u);
        const auto frisch = (I4{fb, fb, fb, fb} & I4{1, 1, 2, 2}) != 0;
        const V4 s0 = ladeV<V4>(b.ein[slot]), s1 = ladeV<V4>(b.ein[slot + 1]);
        const V4 ein[2] = {__builtin_shufflevector(s0, s1, 0, 1, 4, 5), __builtin_shufflevector(s0, s1, 2, 3, 6, 7)};
        V4 aus[2];
        for (int pass = 0; pass < 2; ++pass) {
            const V4 x = ein[pass];
            if (pass == 0) x1 = frisch ? zuF(x) : x1;
            const V4 y1 = x - zuD<A>(x1) + dc * zuD<A>(y1f);
            x1 = zuF(x);
            y1f = zuF(y1);
            const V4 t = y1 - zuD<A>(ic2);
            const V4 bp = zuD<A>(a1f * ic1) + a2 * t;
            const V4 lp = zuD<A>(ic2 + a2f * ic1) + a3 * t;
            ic1 = zuF(2 * bp - zuD<A>(ic1));
            ic2 = zuF(2 * lp - zuD<A>(ic2));
            const V4 uu = sattelVier(dg * lp) * dn;
            if (pass == 0) u1 = frisch ? zuF(uu) : u1;
            const V4 y2 = uu - zuD<A>(u1) + dc * zuD<A>(y2f);
            u1 = zuF(uu);
            y2f = zuF(y2);
            aus[pass] = y2;
        }
        // back to the sums' layout: per slot both passes' left and right
        legeV(b.aus[slot], __builtin_shufflevector(aus[0], aus[1], 0, 1, 4, 5));
        legeV(b.aus[slot + 1], __builtin_shufflevector(aus[0], aus[1], 2, 3, 6, 7));
        // klein: tiny states flushed to 0
        const auto klein4 = [](F4 v) {
            // the magnitude by clearing the sign bit
            const F4 betrag = (F4)((I4)v & I4{0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff});
            return betrag < alleF(1e-18f) ? alleF(0) : v;
        };
        legeV(b.x1 + g, x1);
        legeV(b.y1 + g, klein4(y1f));
        legeV(b.ic1 + g, klein4(ic1));
        legeV(b.ic2 + g, klein4(ic2));
        legeV(b.u1 + g, u1);
        legeV(b.y2 + g, klein4(y2f));
    }
}

// The half-band filter's two channels at once: lanes 0-3 the left channel's
// four running sums, 4-7 the right one's, each summed in the scalar order.
[[gnu::always_inline]] inline void faltenKoerper(const float* h, const float* h8, const float* xl, const float* xr,
                                                 float pegel, float* y) {
    constexpr int T = GemmelInstrument::kTaps;
    F8 acc = {};
    int k = 0;
    // the last group holds this sample's first value, just stored alone: read
    // one by one, so that the store is forwarded
    static_assert(T % 4 == 1, "one group of four before the single last tap");
    for (; k + 8 <= T; k += 4) {
        const F4 l = ladeV<F4>(xl + k), r = ladeV<F4>(xr + k);
        acc += ladeV<F8>(h8 + 2 * k) * __builtin_shufflevector(l, r, 0, 1, 2, 3, 4, 5, 6, 7);
    }
    {
        const F8 x = {xl[k], xl[k + 1], xl[k + 2], xl[k + 3], xr[k], xr[k + 1], xr[k + 2], xr[k + 3]};
        acc += ladeV<F8>(h8 + 2 * k) * x;
        k += 4;
    }
    float a[8];
    legeV(a, acc);
    for (; k < T; ++k) {
        a[0] += h[k] * xl[k];
        a[4] += h[k] * xr[k];
    }
    y[0] = ((a[0] + a[1]) + (a[2] + a[3])) * pegel;
    y[1] = ((a[4] + a[5]) + (a[6] + a[7])) * pegel;
}

// Four consecutive outputs of faltenKoerper at once (their windows two values
// apart): each output keeps its own sums in the same order, and the four
// chains of additions run side by side instead of one after the other. q: the
// rows of four values of both channels from the window's first value on.
[[gnu::always_inline]] inline void faltenVier(const float* h, const float* h8, const float (*q)[8], const float* xl,
                                              const float* xr, const float* pegel, float (*y)[2]) {
    constexpr int T = GemmelInstrument::kTaps;
    F8 acc[4] = {};
    int k = 0;
    for (; k + 4 < T; k += 4) {
        const F8 hk = ladeV<F8>(h8 + 2 * k);
        for (int o = 0; o < 4; ++o) acc[o] += hk * ladeV<F8>(q[2 * o + k]);
    }
    for (int o = 0; o < 4; ++o) {
        float a[8];
        legeV(a, acc[o]);
        for (int j = k; j < T; ++j) {
            a[0] += h[j] * xl[2 * o + j];
            a[4] += h[j] * xr[2 * o + j];
        }
        y[o][0] = ((a[0] + a[1]) + (a[2] + a[3])) * pegel[o];
        y[o][1] = ((a[4] + a[5]) + (a[6] + a[7])) * pegel[o];
    }
}

} // namespace

int GemmelInstrument::freierSlot() {
    int offen = 0, aeltester = -1;
    for (int i = 0; i < kSlots; ++i) {
        const Stimme& s = st_[i];
        if (!s.aktiv.load(std::memory_order_relaxed) || (s.stufe != 1 && s.stufe != 2)) continue;
        ++offen;
        if (aeltester < 0 || s.serie < st_[aeltester].serie) aeltester = i;
    }
    if (offen >= 8) {
        st_[aeltester].stufe = 5;
        st_[aeltester].gehalten = false;
    }
    for (int i = 0; i < kSlots; ++i)
        if (!st_[i].aktiv.load(std::memory_order_relaxed)) return i;
    int leisester = -1;
    for (int i = 0; i < kSlots; ++i)
        if (st_[i].stufe >= 4 && (leisester < 0 || st_[i].huelle < st_[leisester].huelle)) leisester = i;
    if (leisester < 0) leisester = 0; // cannot happen: see above
    stimmeLoeschen(st_[leisester]);
    return leisester;
}

void GemmelInstrument::stimmeStart(int taste, int staerke, float versatz) {
    skalaHolen();
    Stimme& s = st_[freierSlot()];
    stimmeLoeschen(s);
    if (!std::isfinite(versatz)) versatz = 0;
    s.gehalten = true;
    s.taste = taste;
    s.stufe = 1;
    s.serie = ++serieZaehler_;
    s.staerke = std::clamp(staerke, 1, 127) / 127.0f;
    s.hz = 440.0 * std::pow(2.0, (taste + versatz - 69) / 12.0) * std::pow(2.0, skVersatz_ / 1200.0);
    s.pos = idxVonHz(s.hz);
    for (int j = 0; j < kSub; ++j)
    {
        const double x = static_cast<double>(s.serie) * 0.6180339887498949 + j * 0.3819660112501051;
        s.sub.phase[j] = x - std::floor(x);
    }
    stimmeStellen(s, true);
    stimmeFest(s);
    s.aktiv.store(true, std::memory_order_relaxed);
}

void GemmelInstrument::stimmeNoteAus(int taste) {
    for (auto& s : st_)
        if (s.aktiv.load(std::memory_order_relaxed) && s.gehalten && s.taste == taste) {
            s.gehalten = false;
            s.stufe = 4;
        }
}

void GemmelInstrument::note(const qivtarn::Note& n, int) {
    if (n.art == qivtarn::Note::Aus) stimmeNoteAus(n.hoehe & 127);
    else if (n.art == qivtarn::Note::An && n.staerke > 0) stimmeStart(n.hoehe & 127, n.staerke, n.wert);
}

void GemmelInstrument::bendLaufend(int taste, double halbtoene) {
    if (!std::isfinite(halbtoene)) return;
    halbtoene = std::clamp(halbtoene, -96.0, 96.0);
    for (auto& s : st_)
        if (s.aktiv.load(std::memory_order_relaxed) && s.gehalten && s.taste == taste) s.bendZiel = halbtoene;
}

void GemmelInstrument::druckLaufend(int taste, double druck) {
    if (!std::isfinite(druck)) return;
    const float d = static_cast<float>(std::clamp(druck, 0.0, 1.0));
    for (auto& s : st_)
        if (s.aktiv.load(std::memory_order_relaxed) && s.gehalten && s.taste == taste) {
            s.druck = d;
            stimmeFest(s);
        }
}

template <bool A>
[[gnu::always_inline]] inline void GemmelInstrument::rechneRumpf(float* links, float* rechts, int n) {
    // Voices start only between blocks: the slots past the last one sounding
    // stay idle through this one.
    int bis = 0;
    for (int slot = 0; slot < kSlots; ++slot)
        if (st_[slot].aktiv.load(std::memory_order_relaxed)) bis = slot + 1;
    for (int anfang = 0; anfang < n; anfang += kStueck) {
        const int m = std::min(kStueck, n - anfang);
        rechneStueck<A>(bis, m);
        falten<A>(links ? links + anfang : nullptr, rechts ? rechts + anfang : nullptr, m);
        // the piece's last values are the next piece's history
        for (auto& r : lin_) std::copy(r + 2 * m, r + 2 * m + kVerlauf, r);
    }
}

// The voices for the m frames of a piece: their sums go to the filter's input.
template <bool A>
[[gnu::always_inline]] inline void GemmelInstrument::rechneStueck(int bis, int m) {
    for (int i = 0; i < m; ++i) {
        if (zaehler_ == 0) steuerschritt();
        zaehler_ = (zaehler_ + 1) % kSteuerTakt;

        const double tw = twist9_;
        const double stereoV = stereoS_ / 4;
        const bool mitStereo = stereoS_ > 0.0001;
        const double bFaktor = bFaktor_;
        const bool kanteZaehlt = eamt_ != 0;

        // First every voice's envelope and table reads, then the filters of
        // all voices side by side, then the sums in slot order.
        Bahnen& B = bahnen_;
        int hoechste = -1;
        uint32_t frisch = 0;
        unsigned paare = 0; // bit per pair of slots with a voice sounding
        double av[kSlots];
        for (int slot = 0; slot < bis; ++slot) {
            Stimme& s = st_[slot];
            if (!s.aktiv.load(std::memory_order_relaxed)) continue;
            switch (s.stufe) {
            case 1:
                s.huelle += atkInk_;
                if (s.huelle >= 1) {
                    s.huelle = 1;
                    s.stufe = 2;
                }
                break;
            case 2: s.huelle += (sus_ - s.huelle) * decK_; break;
            case 4: s.huelle *= 1 - relK_; break;
            case 5: s.huelle *= kSchnellFaktor; break;
            default: break;
            }
            if (s.stufe >= 4 && s.huelle < 0.0001f) {
                stimmeLoeschen(s);
                continue;
            }
            s.kante *= edecF_;
            const double wmin = kanteZaehlt ? kantenBreite(s) : s.wmin;
            av[slot] = s.avFaktor * s.huelle;
            s.spin = frac(s.spin + spinInk_);
            const double spin2pi = 2 * kPi * s.spin;

            lesenKoerper<A>(morphTab_, polyTab_, s.sub, tw, spin2pi, stereoV, mitStereo, bFaktor, !kanteZaehlt, wmin,
                            B.ein[slot]);
            if (s.frisch) frisch |= 1u << slot;
            paare |= 1u << (slot >> 1);
            s.frisch = false;
            hoechste = slot;
        }
        if (hoechste >= 0) {
            B.frisch = frisch;
            B.a2 = a2_;
            B.a3 = a3_;
            B.a1f = a1_;
            B.a2f = a2_;
            B.driveG = driveG_;
            B.driveNorm = driveNorm_;
            filternKoerper<A>(B, paare);
        }
        // [pass][channel] as one vector, each lane summed in slot order
        V4 summe = {0, 0, 0, 0};
        for (int slot = 0; slot <= hoechste; ++slot) {
            Stimme& s = st_[slot];
            if (!s.aktiv.load(std::memory_order_relaxed)) continue;
            const V4 aus = ladeV<V4>(B.aus[slot]) * av[slot];
            // x - x is 0 exactly when x is finite, else NaN, which the sum
            // of the four keeps
            const V4 d = aus - aus;
            const V4 d2 = d + __builtin_shufflevector(d, d, 2, 3, 0, 1);
            if (!(d2[0] + d2[1] == 0)) {
                stimmeLoeschen(s);
                continue;
            }
            legeV(s.sub.g, ladeV<F8>(s.sub.g) + ladeV<F8>(s.sub.d));
            summe += aus;
        }

        pegel_ += pegelSchritt_;
        pegelStueck_[i] = pegel_;
        for (int c = 0; c < 2; ++c) {
            lin_[c][kVerlauf + 2 * i] = static_cast<float>(summe[c]);
            lin_[c][kVerlauf + 2 * i + 1] = static_cast<float>(summe[2 + c]);
        }
        stillStueck_[i] = summe[0] == 0 && summe[1] == 0 && summe[2] == 0 && summe[3] == 0;
    }
}

// The half-band filter down to 48 kHz over the m frames of a piece, with its
// limiter. Once the filter's whole span holds silence, its output is exactly 0.
template <bool A>
[[gnu::always_inline]] inline void GemmelInstrument::falten(float* links, float* rechts, int m) {
    constexpr int kGrenze = (kTaps + 1) / 2;
    bool vierGebaut = false;
    int i = 0;
    while (i < m) {
        // The outputs from i on that the filter computes: up to four together.
        int g = 0;
        for (int st = stille_; g < 4 && i + g < m; ++g) {
            st = stillStueck_[i + g] ? std::min(st + 1, 1000) : 0;
            if (st > kGrenze) break;
        }
        // The taps are symmetric: h[k] x[newest - k] summed is h[j] x[oldest + j];
        // frame j's newest value is kVerlauf + 2 j + 1.
        float y[4][2] = {};
        if (g == 4) {
            if (!vierGebaut) {
                // every row the piece's outputs read
                for (int n = 0; n + 4 <= kVerlauf + 2 * m; ++n) {
                    legeV(vier_[n], ladeV<F4>(lin_[0] + n));
                    legeV(vier_[n] + 4, ladeV<F4>(lin_[1] + n));
                }
                vierGebaut = true;
            }
            faltenVier(h_, h8_, vier_ + 2 * i + 1, lin_[0] + 2 * i + 1, lin_[1] + 2 * i + 1, pegelStueck_ + i, y);
        } else {
            for (int j = 0; j < g; ++j)
                faltenKoerper(h_, h8_, lin_[0] + 2 * (i + j) + 1, lin_[1] + 2 * (i + j) + 1, pegelStueck_[i + j], y[j]);
        }
        const int fertig = g > 0 ? g : 1; // g == 0: frame i is silent
        int weiter = i + fertig;
        for (int j = 0; j < fertig; ++j) {
            const int f = i + j;
            stille_ = stillStueck_[f] ? std::min(stille_ + 1, 1000) : 0;
            float w[2] = {0, 0};
            if (stille_ <= kGrenze) {
                w[0] = y[j][0];
                w[1] = y[j][1];
            }
            bool leeren = false;
            for (int c = 0; c < 2; ++c) {
                float v = w[c];
                if (!std::isfinite(v)) {
                    v = 0;
                    leeren = true;
                } else if (std::fabs(v) > 0.9f) {
                    v = std::copysign(0.9f + 0.1f * std::tanh(10.0f * (std::fabs(v) - 0.9f)), v);
                }
                w[c] = v;
            }
            if (links) links[f] = w[0];
            if (rechts) rechts[f] = w[1];
            if (leeren) {
                // Everything up to this frame's values is dropped; the frames
                // after it are filtered afresh.
                for (auto& r : lin_) std::fill(r, r + kVerlauf + 2 * f + 2, 0.0f);
                vierGebaut = false;
                stille_ = 1000;
                weiter = f + 1;
                break;
            }
        }
        i = weiter;
    }
}

// The AVX2 build has no FMA: both give the same bits.
struct GemmelRechnen {
    static void grund(GemmelInstrument& g, float* l, float* r, int n) { g.rechneRumpf<false>(l, r, n); }
    __attribute__((target("avx2"))) static void avx2(GemmelInstrument& g, float* l, float* r, int n) {
        g.rechneRumpf<true>(l, r, n);
    }
};

GemmelInstrument::Rechnen GemmelInstrument::rechnenWahl() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? &GemmelRechnen::avx2 : &GemmelRechnen::grund;
}

void GemmelInstrument::ohneAvx2() { rechnen_ = &GemmelRechnen::grund; }

void GemmelInstrument::rechne(float* links, float* rechts, int n) {
    if (n <= 0) return;
    rechnen_(*this, links, rechts, n);
}

GemmelInstrument::StimmeSicht GemmelInstrument::stimme(int slot) const {
    const Stimme& s = st_[std::clamp(slot, 0, kSlots - 1)];
    StimmeSicht v{s.aktiv.load(std::memory_order_relaxed), s.gehalten, s.taste, s.stufe, s.huelle, s.hz, s.bend,
                  s.druck, {}};
    for (int j = 0; j < kSub; ++j) v.subHz[j] = s.sub.inkr[j] * 96000.0;
    return v;
}

bool GemmelInstrument::leseGlatt(int i, double& wert) const {
    switch (i) {
    case P_MORPH: wert = morphS_ * 100; return true;
    case P_TWIST: wert = twistS_ * 100; return true;
    case P_GEMMELS: wert = gemmelsS_; return true;
    case P_PULL: wert = pullS_ * 100; return true;
    case P_ROUND: wert = roundS_ * 100; return true;
    case P_EDGE: wert = edgeS_ * 100; return true;
    case P_STEREO: wert = stereoS_ * 100; return true;
    case P_SPREAD: wert = spreadS_ * 100; return true;
    case P_DRIVE: wert = driveS_ * 100; return true;
    case P_CUTOFF: wert = cutoffS_; return true;
    case P_RESO: wert = resoS_ * 100; return true;
    case P_LEVEL: wert = levelS_; return true;
    default: return false;
    }
}

} // namespace gemmel
