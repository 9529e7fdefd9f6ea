// Per-sample kernel of the Nimsel synthesiser.
#include "NimselKern.h"

#include "../NimselTabellen.h"
#include "GenKern.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

// On x86-64 Linux the tick is built twice, for the baseline and for CPUs
// with AVX2 and FMA, and the constructor picks one: the polynomial and filter
// chains run much shorter with fused multiply-add, and floor is a single
// instruction there.
#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define QIV_ZWEI_VARIANTEN 1
#endif
// Helpers are folded into the tick so that they share its instruction set.
#define QIV_INNEN inline __attribute__((always_inline))

namespace qivtarn::nmgen {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSr = 48000.0;
constexpr double kInvSr = 1.0 / kSr;
constexpr double kLog2Zwanzig = 4.321928094887363;   // log2 20
constexpr double kLog2Tausend = 9.965784284662087;   // log2 1000
constexpr double kLog2Tracking = -8.031340853946013; // log2 0.0038222

// Voice state block slots.
enum : int {
    PH = 0, SUBPH = 1, TON = 2, ASTUFE = 3, AWERT = 4, APHASE = 5, MSTUFE = 6, MWERT = 7,
    MPHASE = 8, ONC = 9, LFOPH = 10, WANDER = 11, WZIEL = 12, TILT = 13, FALTALT = 14,
    PINK = 15, ZUF = 18, WOWW = 19, WOWZ = 20, WOWC = 21, FLW = 22, FLZ = 23, FLC = 24,
    SPO = 25, SPC = 26, ASH1 = 27, ASH1Z = 28, ASH2 = 29, ASH2Z = 30, ASHB = 31, ASHBC = 32,
    ASHZC = 33, FATT = 34, FDEC = 35, FREL = 36, PEGEL = 37, KLANG = 38, OS = 56
};


// Unscaled reverb lengths: the twelve lines, then the fourteen output taps.
constexpr int kLinie[12] = {142, 107, 379, 277, 672, 4453, 1800, 3720, 908, 4217, 2656, 3163};
enum : int { U = 5, V = 6, W = 7, Y = 9, Z = 10, AA = 11 };
struct Abgriff {
    int linie;
    int laenge;
    double vz;
};
constexpr Abgriff kLinks[7] = {{Y, 266, 1}, {Y, 2974, 1}, {Z, 1913, -1}, {AA, 1996, 1},
                               {U, 1990, -1}, {V, 187, -1}, {W, 1066, -1}};
constexpr Abgriff kRechts[7] = {{U, 353, 1}, {U, 3627, 1}, {V, 1228, -1}, {W, 2673, 1},
                                {Y, 2111, -1}, {Z, 335, -1}, {AA, 121, -1}};

// Reverb lengths at this rate (all far from a rounding edge).
constexpr int skaliert(int l) { return int(48000.0 / 29761.0 * l + 0.5); }

// The farthest each line is read back: its own length (the two modulated
// lines up to 12.5 scaled samples either way, and two more for the
// interpolation), or its longest output tap, whichever is more.
constexpr int weiteste(int j)
{
    int w = skaliert(kLinie[j]) + (j == 4 || j == 8 ? 21 + 2 : 0);
    for (const Abgriff& t : kLinks)
        if (t.linie == j && skaliert(t.laenge) > w) w = skaliert(t.laenge);
    for (const Abgriff& t : kRechts)
        if (t.linie == j && skaliert(t.laenge) > w) w = skaliert(t.laenge);
    return w;
}
static_assert(12.5 * 48000.0 / 29761.0 < 21, "modulation depth within the margin");

// Each line gets the next power of two above its farthest read, so that
// wrapping around is a mask; sized for this rate alone, the lines together
// fit a core's cache.
constexpr int platz(int j)
{
    int n = 1;
    while (n <= weiteste(j) + 1) n *= 2;
    return n;
}
constexpr int kMaske[12] = {platz(0) - 1, platz(1) - 1, platz(2) - 1, platz(3) - 1, platz(4) - 1,  platz(5) - 1,
                            platz(6) - 1, platz(7) - 1, platz(8) - 1, platz(9) - 1, platz(10) - 1, platz(11) - 1};
constexpr int basis(int j) { return j == 0 ? 0 : basis(j - 1) + platz(j - 1); }
constexpr int kBasis[12] = {basis(0), basis(1), basis(2), basis(3), basis(4), basis(5),
                            basis(6), basis(7), basis(8), basis(9), basis(10), basis(11)};
static_assert(basis(12) == kHallSpeicher, "reverb memory size");


// Nearest integer by the 1.5 * 2^52 addition (round to nearest in effect);
// beyond 2^51 every double is an integer already. NaN passes through.
QIV_INNEN double rundeNah(double x)
{
    constexpr double kRund = 6755399441055744.0;
    if (!(std::fabs(x) < 2251799813685248.0)) return x;
    return (x + kRund) - kRund;
}

// floor; with R by the instruction, else without the library call that
// baseline x86-64 cannot inline.
template <bool R>
QIV_INNEN double abrunden(double x)
{
    if constexpr (R) return __builtin_floor(x);
    const double r = rundeNah(x);
    return r > x ? r - 1.0 : r;
}

// sin(2π t) for 0 <= t <= 1.25 (phases and quarter-shifted phases).
QIV_INNEN double sinPhase(double t)
{
    if (t > 0.75) t -= 1.0;
    else if (t > 0.25) t = 0.5 - t;
    const double x = t * 6.283185307179586;
    const double x2 = x * x;
    double r = 1.0 / 355687428096000.0;
    r = r * -x2 + 1.0 / 1307674368000.0;
    r = r * -x2 + 1.0 / 6227020800.0;
    r = r * -x2 + 1.0 / 39916800.0;
    r = r * -x2 + 1.0 / 362880.0;
    r = r * -x2 + 1.0 / 5040.0;
    r = r * -x2 + 1.0 / 120.0;
    r = r * -x2 + 1.0 / 6.0;
    r = r * -x2 + 1.0;
    return r * x;
}

// 2^(i/64), i = 0 .. 63, correctly rounded.
constexpr double kZweiHoch[64] = {
    1.0, 1.0108892860517005, 1.0218971486541166, 1.0330248790212284,
    1.0442737824274138, 1.0556451783605572, 1.0671404006768237, 1.0787607977571199,
    1.0905077326652577, 1.102382583307841, 1.1143867425958924, 1.1265216186082418,
    1.1387886347566916, 1.1511892299529827, 1.1637248587775775, 1.1763969916502812,
    1.189207115002721, 1.202156731452703, 1.215247359980469, 1.22848053610687,
    1.241857812073484, 1.255380757024691, 1.2690509571917332, 1.2828700160787783,
    1.2968395546510096, 1.3109612115247644, 1.3252366431597413, 1.339667524053303,
    1.3542555469368927, 1.3690024229745905, 1.383909881963832, 1.3989796725383112,
    1.4142135623730951, 1.42961333839197, 1.4451808069770467, 1.460917794180647,
    1.4768261459394993, 1.4929077282912648, 1.5091644275934228, 1.5255981507445384,
    1.5422108254079407, 1.559004400237837, 1.5759808451078865, 1.593142151342267,
    1.6104903319492543, 1.6280274218573478, 1.645755478153965, 1.6636765803267364,
    1.681792830507429, 1.7001063537185235, 1.718619298122478, 1.7373338352737062,
    1.7562521603732995, 1.7753764925265212, 1.7947090750031072, 1.8142521755003989,
    1.8340080864093424, 1.8539791250833855, 1.8741676341103, 1.8945759815869656,
    1.9152065613971474, 1.9360617934922943, 1.9571441241754002, 1.978456026387951};

// 2^x without a library call: 64 table steps and a degree-5 polynomial on
// the remaining +-1/128 (error below 1e-16 relative).
QIV_INNEN double exp2S(double x)
{
    if (!(x < 1020.0)) return x != x ? x : std::numeric_limits<double>::infinity();
    if (!(x > -1020.0)) return 0.0;
    const double t = x * 64.0;
    constexpr double kRund = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer
    const double kd = (t + kRund) - kRund;
    const int64_t ki = int64_t(kd);
    const double y = (t - kd) * (0.6931471805599453 / 64.0);
    const double p = 1.0 + y * (1.0 + y * (0.5 + y * (1.0 / 6.0 + y * (1.0 / 24.0 + y * (1.0 / 120.0)))));
    const uint64_t bits = uint64_t((ki >> 6) + 1023) << 52;
    double skala;
    std::memcpy(&skala, &bits, sizeof skala);
    return kZweiHoch[ki & 63] * p * skala;
}

QIV_INNEN double expS(double x) { return exp2S(x * 1.4426950408889634); }

// tanh through one exp; absolute error near 1e-16, which is all a signal needs.
QIV_INNEN double tanhS(double x)
{
    if (x > 20.0) return 1.0;
    if (x < -20.0) return -1.0;
    const double e = expS(2.0 * x);
    return (e - 1.0) / (e + 1.0);
}

// Four voices at once through the compiler's vector types (AVX2 in the
// x86-64-v3 clone, SSE2 pairs otherwise). No tables and no branches, so the
// five voices' filter and pitch terms run side by side.
typedef double V4 __attribute__((vector_size(32)));
typedef int64_t I4 __attribute__((vector_size(32)));
// all eight lanes in one where the CPU has 512-bit vectors
typedef double V8 __attribute__((vector_size(64)));
constexpr int kBahnen = 8; // the five voices, padded to two vectors
template <class V>
using Maske = decltype(V{} < V{});

template <class V = V4>
QIV_INNEN V alle(double c)
{
    V v;
    for (int i = 0; i < int(sizeof(V) / sizeof(double)); ++i) v[i] = c;
    return v;
}
template <class V = V4>
QIV_INNEN V lade(const double* a)
{
    V v;
    std::memcpy(&v, a, sizeof v);
    return v;
}
template <class V>
QIV_INNEN void lege(double* a, V v) { std::memcpy(a, &v, sizeof v); }
// Whether any lane of a comparison holds, by halving ORs.
QIV_INNEN bool irgendein(Maske<V4> m)
{
    const auto a = __builtin_shufflevector(m, m, 0, 1) | __builtin_shufflevector(m, m, 2, 3);
    return (a[0] | a[1]) != 0;
}
[[maybe_unused]] QIV_INNEN bool irgendein(Maske<V8> m)
{
    return irgendein(Maske<V4>(__builtin_shufflevector(m, m, 0, 1, 2, 3) | __builtin_shufflevector(m, m, 4, 5, 6, 7)));
}
// Lanes whose bits differ, as memcmp would see them (an integer compare,
// which the compiler keeps in vectors).
template <class V>
QIV_INNEN Maske<V> anders(V a, V b) { return (Maske<V>)a != (Maske<V>)b; }

// The lanes h .. h + width of the voices flagged in an, as a mask built in
// registers (padding lanes off).
template <class V>
QIV_INNEN Maske<V> lautMaske(const bool* an, int h)
{
    int64_t bits = 0;
    for (int v = 0; v < 5; ++v) bits |= int64_t(an[v]) << v;
    Maske<V> lane;
    if constexpr (sizeof(V) == 64)
        lane = Maske<V>{1, 2, 4, 8, 16, 32, 64, 128};
    else
        lane = Maske<V>{1, 2, 4, 8};
    return ((Maske<V>{} + (bits >> h)) & lane) != 0;
}
template <class V>
QIV_INNEN V klemmeV(V x, double lo, double hi)
{
    x = x < alle<V>(lo) ? alle<V>(lo) : x;
    return x > alle<V>(hi) ? alle<V>(hi) : x;
}

// 2^x as q × 2^k for |x| <= 1000: k the nearest integer, a degree-12 series
// covers the remaining +-1/2 (error near 2e-16), summed in a tree (Estrin) so
// that the chain stays short.
template <class V>
QIV_INNEN V exp2Teile(V x, Maske<V>& k)
{
    constexpr double kRund = 6755399441055744.0;
    const V r = x + alle<V>(kRund);
    const V y = (x - (r - alle<V>(kRund))) * alle<V>(0.6931471805599453);
    const V y2 = y * y, y4 = y2 * y2, y8 = y4 * y4;
    const V p01 = alle<V>(1.0) + y, p23 = alle<V>(0.5) + alle<V>(1.0 / 6.0) * y;
    const V p45 = alle<V>(1.0 / 24.0) + alle<V>(1.0 / 120.0) * y, p67 = alle<V>(1.0 / 720.0) + alle<V>(1.0 / 5040.0) * y;
    const V p89 = alle<V>(1.0 / 40320.0) + alle<V>(1.0 / 362880.0) * y;
    const V p1011 = alle<V>(1.0 / 3628800.0) + alle<V>(1.0 / 39916800.0) * y;
    // the low bits of r hold the integer part
    k = (Maske<V>)r - (Maske<V>)alle<V>(kRund);
    return (p01 + p23 * y2) + (p45 + p67 * y2) * y4 + ((p89 + p1011 * y2) + alle<V>(1.0 / 479001600.0) * y4) * y8;
}

// 2^x for |x| <= 1000 (beyond, the bound).
template <class V>
QIV_INNEN V exp2V(V x)
{
    Maske<V> k;
    const V q = exp2Teile(klemmeV(x, -1000.0, 1000.0), k);
    return q * (V)((k + 1023) << 52);
}

// tanh; from |x| = 20 on the quotient is exactly +-1 in double anyway. With
// e = q 2^k, (e - 1) / (e + 1) = (q - 2^-k) / (q + 2^-k) exactly: both terms
// scale by the same power of two, and the multiply leaves the chain.
template <class V>
QIV_INNEN V tanhV(V x)
{
    x = klemmeV(x, -20.0, 20.0);
    Maske<V> k;
    const V q = exp2Teile(x * alle<V>(2.0 * 1.4426950408889634), k);
    const V kehr = (V)((Maske<V>{} + 1023 - k) << 52);
    return (q - kehr) / (q + kehr);
}

// One resonant state-variable stage, state zz[0..1]; returns the band-pass.
// Inlined like every vector helper: eight-lane vectors passed by value to an
// out-of-line call are read wrongly by GCC's unoptimised code.
template <class V>
QIV_INNEN V svfStufe(V* zz, V g, V in, V del, V kehr, V& lp)
{
    const V hp = (in - (del + g) * zz[0] - zz[1]) * kehr;
    const V bp = zz[0] + g * hp;
    lp = zz[1] + g * bp;
    zz[0] = tanhV(alle<V>(2.0) * bp - zz[0]);
    zz[1] = zz[1] + alle<V>(2.0) * g * bp;
    return bp;
}

// sin(2π t) for -0.25 <= t <= 0.25, the odd Taylor polynomial of sinPhase
// summed in a tree.
template <class V>
QIV_INNEN V sinViertelV(V t)
{
    const V x = t * alle<V>(6.283185307179586);
    const V m = -(x * x), m2 = m * m, m4 = m2 * m2;
    const V p01 = alle<V>(1.0) + alle<V>(1.0 / 6.0) * m, p23 = alle<V>(1.0 / 120.0) + alle<V>(1.0 / 5040.0) * m;
    const V p45 = alle<V>(1.0 / 362880.0) + alle<V>(1.0 / 39916800.0) * m;
    const V p67 = alle<V>(1.0 / 6227020800.0) + alle<V>(1.0 / 1307674368000.0) * m;
    const V r = (p01 + p23 * m2) + ((p45 + p67 * m2) + alle<V>(1.0 / 355687428096000.0) * m4) * m4;
    return r * x;
}

// sin(2π t) for any t, four at once: reduction to -1/2 .. 1/2 turn, the fold
// into a quarter by sin(π - x) = sin(x), then the polynomial (within 1e-13 of
// std::sin).
template <class V>
QIV_INNEN V sinDrehungV(V t)
{
    constexpr double kRund = 6755399441055744.0;
    const V r = (t + alle<V>(kRund)) - alle<V>(kRund);
    const V betrag = t < alle<V>(0.0) ? -t : t;
    t -= betrag < alle<V>(2251799813685248.0) ? r : t;
    t = t > alle<V>(0.25) ? alle<V>(0.5) - t : (t < alle<V>(-0.25) ? alle<V>(-0.5) - t : t);
    return sinViertelV(t);
}

// tan(2π t) for 0 <= t < 0.25, for the prewarped filter gains.
template <class V>
QIV_INNEN V tanDrehungV(V t) { return sinViertelV(t) / sinViertelV(alle<V>(0.25) - t); }

template <bool R>
QIV_INNEN double tri4(double x)
{
    const double y = x - 4.0 * abrunden<R>(x * 0.25);
    return (y > 2.0 ? 4.0 - y : y) - 1.0;
}

template <bool R>
QIV_INNEN double fold01(double x)
{
    const double z = x - 2.0 * abrunden<R>(x * 0.5);
    return z <= 1.0 ? z : 2.0 - z;
}

QIV_INNEN void glatt(double& s, double x, double c) { s += (x - s) * c; }

QIV_INNEN double klemme(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }

QIV_INNEN double wrap1(double x)
{
    while (x >= 1.0) x -= 1.0;
    return x;
}

QIV_INNEN double ziehe(uint32_t& z)
{
    z = z * 1664525u + 1013904223u;
    return double(z) * (1.0 / 2147483648.0) - 1.0;
}

// Two draws in a row, the second stepped from the state in one go (the
// sequence is the same, the chain from draw to draw half as long).
QIV_INNEN void zieheZwei(uint32_t& z, double& a, double& b)
{
    constexpr uint32_t kA = 1664525u, kC = 1013904223u;
    const uint32_t z1 = z * kA + kC, z2 = z * (kA * kA) + (kA * kC + kC);
    z = z2;
    a = double(z1) * (1.0 / 2147483648.0) - 1.0;
    b = double(z2) * (1.0 / 2147483648.0) - 1.0;
}

// Returns f(arg), recomputed only when the argument changed.
template <class F>
QIV_INNEN double merke(Kern::Merk& m, double arg, F&& f)
{
    if (arg != m.arg) {
        m.arg = arg;
        m.wert = f(arg);
    }
    return m.wert;
}

// Band-limiting step of the sub oscillator's square; h is its phase step.
QIV_INNEN double blep(double x, double h, double invH)
{
    if (x < h) {
        const double t = x * invH;
        return 2.0 * t - t * t - 1.0;
    }
    if (x > 1.0 - h) {
        const double t = (x - 1.0) * invH;
        return t * t + 2.0 * t + 1.0;
    }
    return 0.0;
}

// sin(2π t) for 0 <= t <= 1.25, four at once.
template <class V>
QIV_INNEN V sinPhaseV(V t)
{
    return sinViertelV(t > alle<V>(0.75) ? t - alle<V>(1.0) : (t > alle<V>(0.25) ? alle<V>(0.5) - t : t));
}

template <class V>
QIV_INNEN V blepV(V x, V h, V invH)
{
    const V t0 = x * invH, t1 = (x - alle<V>(1.0)) * invH;
    const V a = alle<V>(2.0) * t0 - t0 * t0 - alle<V>(1.0), b = t1 * t1 + alle<V>(2.0) * t1 + alle<V>(1.0);
    return x < h ? a : (x > alle<V>(1.0) - h ? b : alle<V>(0.0));
}

template <class V>
QIV_INNEN V blampV(V x, V h, V invH)
{
    const V t0 = alle<V>(1.0) - x * invH, t1 = (x - alle<V>(1.0)) * invH + alle<V>(1.0);
    const V a = t0 * t0 * t0 * alle<V>(1.0 / 3.0), b = t1 * t1 * t1 * alle<V>(1.0 / 3.0);
    return x < h ? a : (x > alle<V>(1.0) - h ? b : alle<V>(0.0));
}

// One band-limited point of the main oscillator at phase phi, for four
// voices; `da` names the waveforms present among them, only those are
// evaluated. Without `knick` every lane's knee sits in the middle (sLo ==
// sHi), where the saw's and sine's corner corrections are multiplied by zero.
template <class V>
QIV_INNEN V oszPunktV(V welle, const bool* da, bool knick, V phi, V knie, V h, V invH, V sLo, V sHi)
{
    const V w = phi < knie ? phi * sLo : (phi - knie) * sHi + alle<V>(0.5);
    V psi = phi - knie;
    psi = psi < alle<V>(0.0) ? psi + alle<V>(1.0) : psi;
    const V bPhi = blepV(phi, h, invH);
    V lPhi = alle<V>(0.0), lPsi = alle<V>(0.0);
    if (da[2] || da[3] || (knick && (da[1] || da[4]))) {
        lPhi = blampV(phi, h, invH);
        lPsi = blampV(psi, h, invH);
    }
    V r = alle<V>(0.0);
    if (da[0]) {
        const V f = (w < alle<V>(0.5) ? alle<V>(1.0) : alle<V>(-1.0)) + bPhi - blepV(psi, h, invH);
        r = welle == alle<V>(0.0) ? f : r;
    }
    if (da[1]) {
        V f = alle<V>(2.0) * w - alle<V>(1.0) - bPhi;
        if (knick) f += alle<V>(2.0) * h * (sHi - sLo) * (lPsi - lPhi);
        r = welle == alle<V>(1.0) ? f : r;
    }
    if (da[2]) {
        const V f = alle<V>(2.0) * sinPhaseV(w * alle<V>(0.25)) - alle<V>(1.0) - bPhi
                     + h * (alle<V>(kPi) * sLo * lPhi + alle<V>(kPi / std::sqrt(2.0)) * (sHi - sLo) * lPsi);
        r = welle == alle<V>(2.0) ? f : r;
    }
    if (da[3]) {
        const V d = w - alle<V>(0.5);
        const V f = alle<V>(4.0) * (d < alle<V>(0.0) ? -d : d) - alle<V>(1.0) + alle<V>(4.0) * h * (sLo + sHi) * (lPsi - lPhi);
        r = welle == alle<V>(3.0) ? f : r;
    }
    if (da[4]) {
        const V f = sinPhaseV(w) + alle<V>(2.0 * kPi) * h * (sLo - sHi) * (lPhi + lPsi);
        r = welle == alle<V>(4.0) ? f : r;
    }
    return r;
}

// Snaps a time in ms to the closest of the 27 note divisions of beat b.
inline double schnappe(const Kern& k, double t, double b)
{
    double best = 1e9, wahl = t;
    for (double d : k.teilung) {
        const double c = d * b;
        const double abst = std::fabs(std::log(t / c));
        if (abst < best) {
            best = abst;
            wahl = c;
        }
    }
    return wahl;
}

// One envelope step; stage, value and loop phase live in s[i], s[i+1], s[i+2].
QIV_INNEN void huelle(double* s, int i, double A, double D, double S, double R, double kt, bool schleife,
                   Kern::Merk& mD, Kern::Merk& mR, Kern::Schleife& sl)
{
    double& stufe = s[i];
    double& wert = s[i + 1];
    double& phase = s[i + 2];
    if (schleife && (stufe == 1.0 || stufe == 2.0)) {
        if (A != sl.A || D != sl.D || S != sl.S || kt != sl.kt) {
            sl.A = A;
            sl.D = D;
            sl.S = S;
            sl.kt = kt;
            const double c = 1.0 - 0.75 * S;
            const double a1 = A * kt * c, d1 = D * kt * c;
            const double P = 29.08 * kt + a1 + d1;
            sl.neuSchritt = 1000.0 * kInvSr / P;
            sl.a = a1 / P;
            sl.invA = 1.0 / sl.a;
            sl.neuK = P * -4.0 / std::max(d1, 0.01);
        }
        const double schritt = sl.neuSchritt, a = sl.a, K = sl.neuK;
        const double alt = phase;
        phase = wrap1(phase + schritt);
        double form;
        if (phase < a) {
            form = phase * sl.invA;
        } else if (K == sl.K && schritt == sl.schritt && alt == sl.phase && alt >= a && phase == alt + schritt) {
            // the decaying part is a geometric sequence while nothing changes
            form = sl.form * sl.faktor;
        } else {
            form = expS(K * (phase - a));
            if (K != sl.K || schritt != sl.schritt) sl.faktor = expS(K * schritt);
            sl.K = K;
            sl.schritt = schritt;
        }
        sl.phase = phase;
        sl.form = form;
        wert = (1.0 - S) * form + S;
        stufe = 1.0;
    } else if (stufe == 1.0) {
        wert += 1000.0 * kInvSr / std::max(A * kt, 0.1);
        if (wert >= 1.0) {
            wert = 1.0;
            stufe = 2.0;
        }
    } else if (stufe == 2.0) {
        wert += (S - wert) * merke(mD, D * kt, [](double t) { return 1.0 - std::exp(-4000.0 * kInvSr / std::max(t, 0.1)); });
    } else if (stufe == 3.0) {
        wert *= merke(mR, R * kt, [](double t) { return std::exp(-4000.0 * kInvSr / std::max(t, 0.1)); });
        if (wert < 0.0001) {
            wert = 0.0;
            stufe = 0.0;
        }
    }
}

// Trapezoidal one-pole low-pass; returns the low part.
QIV_INNEN double tiefpass1(double& s, double x, double gg)
{
    const double v = (x - s) * gg;
    const double low = s + v;
    s = low + v;
    return low;
}


// Reverb ring buffers. Every line is written once a tick, so one running
// count is the write position of all of them (each masked to its ring); it
// moves on once the lines are written, before the output taps read.
QIV_INNEN double lies(Kern& k, int j, int hinten) { return k.rv[kBasis[j] + ((k.hallZeit - uint32_t(hinten)) & kMaske[j])]; }

QIV_INNEN void schreibe(Kern& k, int j, double x)
{
    if (k.mixBeobachtet) k.mixWaechter.melde(x);
    k.rv[kBasis[j] + (k.hallZeit & kMaske[j])] = x;
}

// The lines' many read and write streams outrun the hardware's prefetching.
// Every eighth sample, when each stream moves on to its next cache line, the
// lines a little ahead are fetched.
constexpr int kVoraus = 64; // samples ahead
QIV_INNEN void holeVoraus(Kern& k, int j, int hinten)
{
    __builtin_prefetch(&k.rv[kBasis[j] + ((k.hallZeit + uint32_t(kVoraus - hinten)) & kMaske[j])], 1);
}
QIV_INNEN void hallVoraus(Kern& k)
{
    if ((k.hallZeit & 7u) != 0) return;
    for (int j = 0; j < 12; ++j) {
        holeVoraus(k, j, 0);
        holeVoraus(k, j, skaliert(kLinie[j]));
    }
    for (int t = 0; t < 7; ++t) {
        holeVoraus(k, kLinks[t].linie, skaliert(kLinks[t].laenge));
        holeVoraus(k, kRechts[t].linie, skaliert(kRechts[t].laenge));
    }
}

QIV_INNEN double allpass(Kern& k, int j, double in, double kk)
{
    const double d = lies(k, j, skaliert(kLinie[j]));
    const double w = in - kk * d;
    schreibe(k, j, w);
    return d + kk * w;
}

QIV_INNEN double verzoegere(Kern& k, int j, double in)
{
    const double d = lies(k, j, skaliert(kLinie[j]));
    schreibe(k, j, in);
    return d;
}

template <bool R>
QIV_INNEN double allpassMod(Kern& k, int j, double in, double hinten)
{
    const int i = int(abrunden<R>(hinten));
    const double f = hinten - i;
    const double x0 = lies(k, j, i - 1), x1 = lies(k, j, i), x2 = lies(k, j, i + 1), x3 = lies(k, j, i + 2);
    const double d = x1 + 0.5 * f * (x2 - x0 + f * (2.0 * x0 - 5.0 * x1 + 4.0 * x2 - x3 + f * (3.0 * (x1 - x2) + x3 - x0)));
    const double w = in - 0.7 * d;
    schreibe(k, j, w);
    return d + 0.7 * w;
}

// ln cosh x = |x| + ln(1 + e) - ln 2 with e = exp(-2|x|), four at once and
// without the library log1p (within 2 ulp): 1 + e scaled into 0.71 .. 1.41,
// the atanh series of the logarithm, and the part of e that the sum 1 + e
// rounded away.
QIV_INNEN V4 lnCoshV(V4 x)
{
    const V4 a = x < alle(0.0) ? -x : x;
    const V4 e = exp2V(a * alle(-2.0 * 1.4426950408889634));
    const V4 y = alle(1.0) + e;
    const V4 korr = (e - (y - alle(1.0))) / y;
    const I4 gross = y > alle(1.4142135623730951);
    const V4 m = gross ? y * alle(0.5) : y;
    const V4 s = (m - alle(1.0)) / (m + alle(1.0));
    const V4 s2 = s * s, s4 = s2 * s2, s8 = s4 * s4;
    const V4 p01 = alle(1.0) + alle(1.0 / 3.0) * s2, p23 = alle(1.0 / 5.0) + alle(1.0 / 7.0) * s2;
    const V4 p45 = alle(1.0 / 9.0) + alle(1.0 / 11.0) * s2, p67 = alle(1.0 / 13.0) + alle(1.0 / 15.0) * s2;
    const V4 p89 = alle(1.0 / 17.0) + alle(1.0 / 19.0) * s2;
    const V4 r = (p01 + p23 * s4) + (p45 + p67 * s4) * s8 + (p89 + alle(1.0 / 21.0) * s4) * (s8 * s8);
    const V4 log1p = (gross ? alle(0.6931471805599453) : alle(0.0)) + (alle(2.0) * s * r + korr);
    return a + log1p - alle(0.6931471805599453);
}

void erstesTick(Kern& k)
{
    k.c5 = gen::kGlatt5ms;
    k.c300 = 1.0 - std::exp(-1.0 / 14400.0);
    k.c12 = 1.0 - std::exp(-1.0 / 576.0);
    k.c250 = 1.0 - std::exp(-1.0 / 12000.0);
    k.f120 = std::exp(-1.0 / 5760.0);
    k.f40 = std::exp(-1.0 / 1920.0);
    k.hallSkala = 48000.0 / 29761.0;
    k.dcPol = 1.0 - 2.0 * kPi * 20.0 / kSr;
    k.gTilt = std::tan(kPi / 60.0);
    k.gFarbe = std::tan(kPi / 32.0);

    const double* p = k.p;
    k.sCut = std::log2(std::max(20.0, p[CUTOFF]));
    k.sReso = p[RESO];
    k.sOsc = p[OSCLEV];
    k.sColor = p[COLOR];
    k.sSub = p[SUBLEV];
    k.sPink = p[PNOISE];
    k.sFold = p[WFOLD];
    k.sPd = p[PD];
    k.sSpread = p[SPREAD];
    k.sRvamt = p[RVAMT];
    k.sRvmix = p[RVMIX];
    k.sDramt = p[DRAMT];
    k.sDrmix = p[DRMIX];
    k.sFxcol = p[FXCOL];
    k.sGain = p[GAIN];
    k.sAt = k.at;
    const int zeitEin[6] = {AATT, ADEC, AREL, MATT, MDEC, MREL};
    for (int i = 0; i < 6; ++i) k.zeit[i] = p[zeitEin[i]];
    k.lfoBasis = 1;
    k.zaehler = 31;

    const double teil[27] = {1.0 / 16, 1.0 / 8, 1.0 / 4, 1.0 / 2, 1, 2, 4, 8, 16,
                             3.0 / 32, 3.0 / 16, 3.0 / 8, 3.0 / 4, 3.0 / 2, 3, 6, 12, 24,
                             1.0 / 24, 1.0 / 12, 1.0 / 6, 1.0 / 3, 2.0 / 3, 4.0 / 3, 8.0 / 3, 16.0 / 3, 32.0 / 3};
    std::copy(teil, teil + 27, k.teilung);
    const double cl[5] = {12, 7, 0, -12, 4}, vz[5] = {0, -1, 1, -1, 1};
    std::copy(cl, cl + 5, k.cluster);
    std::copy(vz, vz + 5, k.panVz);
    for (int v = 0; v < kStimmen; ++v) {
        double* s = k.st[v];
        k.lfoPhase[v] = 0.2 * v;
        s[WOWC] = s[FLC] = s[SPC] = s[ASHBC] = s[ASHZC] = 1;
        s[FATT] = s[FDEC] = s[FREL] = 1;
    }
    for (int j = 0; j < 12; ++j) k.laenge[j] = int(abrunden<false>(k.hallSkala * kLinie[j] + 0.5));
    for (int t = 0; t < 7; ++t) {
        k.laenge[12 + t] = int(abrunden<false>(k.hallSkala * kLinks[t].laenge + 0.5));
        k.laenge[19 + t] = int(abrunden<false>(k.hallSkala * kRechts[t].laenge + 0.5));
    }
}

void steuerBlock(Kern& k)
{
    const double* p = k.p;
    const double b = 60000.0 / std::max(k.bpm, 20.0);
    const int zeitEin[6] = {AATT, ADEC, AREL, MATT, MDEC, MREL};
    const bool takt = p[ECLK] > 0.5;
    for (int i = 0; i < 6; ++i) k.zeit[i] = takt ? schnappe(k, p[zeitEin[i]], b) : p[zeitEin[i]];
    double rate = p[LRANGE] < 0.5 ? 0.064 * std::pow(4.8 / 0.064, p[LRATE]) : 1.02 * std::pow(65.4 / 1.02, p[LRATE]);
    if (p[LCLK] > 0.5) rate = 1000.0 / schnappe(k, 1000.0 / rate, b);
    k.lfoBasis = rate;
}

// Countdown in samples for a span of (u × a + b) seconds.
QIV_INNEN double spanne(uint32_t& z, double a, double b) { return ((ziehe(z) + 1.0) * a + b) * kSr; }

} // namespace

// What the tick derives from the parameter inputs alone: the same for every
// sample of a block, since the engine writes those inputs at block starts.
template <bool R>
QIV_INNEN void leiteAb(const Kern& k, Kern::Schalter& s)
{
    const double* p = k.p;
    s.ampSchleife = p[ALOOP] > 0.5;
    s.modSchleife = p[MLOOP] > 0.5;
    s.ampRef = s.ampSchleife ? std::log2(32.703) : std::log2(261.6256);
    s.modRef = s.modSchleife ? std::log2(32.703) : std::log2(261.6256);
    int lshape = int(abrunden<R>(p[LSHAPE] + 0.5));
    s.lshape = lshape < 0 ? 0 : (lshape > 4 ? 4 : lshape);
    s.bp36 = p[FTYPE] >= 0.5;
    s.gTiltN = k.gTilt / (1.0 + k.gTilt);
    // with all three depths at zero the rate's exponent is zero
    s.lfoRateMod = p[ATLFO] != 0.0 || p[MLFO] != 0.0 || p[LKTRK] != 0.0;
    s.lfoFx = p[LRVMIX] != 0.0 || p[LDRMIX] != 0.0 || p[LFXAMT] != 0.0 || p[LFXCOL] != 0.0;
    // with every depth at zero the LFO's value is multiplied away
    s.lfoGehoert = s.lfoFx || p[LPD] != 0.0 || p[LCUT] != 0.0 || p[LSPR] != 0.0 || p[LFOLD] != 0.0;
    s.tonBewegt = p[DRIFT] > 0 || p[WOW] > 0 || p[FLUTTER] > 0 || p[SPARK] > 0 || p[ASH] > 0;
    s.lfoVorab = !s.lfoRateMod && s.lshape != 4;
    s.lfoWertVorab = s.lfoVorab && (s.lshape != 0 || !s.lfoGehoert);
    s.kniePd = p[MPD] != 0.0 || p[LPD] != 0.0;
    s.posMod = p[LCUT] != 0.0 || p[MCUT] != 0.0 || p[ATCUT] != 0.0 || p[ASH] > 0;
    s.panMod = p[MSPR] != 0.0 || p[LSPR] != 0.0;
    s.faltMod = p[MFOLD] != 0.0 || p[LFOLD] != 0.0;
    for (int v = 0; v < kStimmen; ++v) {
        const int welle = int(abrunden<R>(p[V1WAVE + v] + 0.5));
        s.welle[v] = welle < 0 ? 0 : (welle > 4 ? 4 : welle);
    }
}

template <bool R, int B, bool Spanne>
QIV_INNEN void Kern::rumpf(double* out, int platz)
{
    // voice lanes in two vectors of four, or in one of eight
    using VB = std::conditional_t<B == 8, V8, V4>;
    if (gen::ersterTick(init)) erstesTick(*this);

    // 1. the voice inputs are read where they are: nothing writes them
    // during a tick
    // 2. smoothing
    const double c = c5;
    glatt(sCut, merke(mCut, p[CUTOFF], [](double f) { return std::log2(std::max(20.0, f)); }), c);
    glatt(sReso, p[RESO], c);
    glatt(sOsc, p[OSCLEV], c);
    glatt(sColor, p[COLOR], c);
    glatt(sSub, p[SUBLEV], c);
    glatt(sPink, p[PNOISE], c);
    glatt(sFold, p[WFOLD], c);
    glatt(sPd, p[PD], c);
    glatt(sSpread, p[SPREAD], c);
    glatt(sAt, at, c);

    // 3. control block every 32 samples
    zaehler += 1;
    if (zaehler >= 32) {
        zaehler = 0;
        steuerBlock(*this);
    }

    // derived once per tick
    if (sColor != mTilt.arg) {
        mTilt.arg = sColor;
        tiltHoch = std::exp2(sColor);
        tiltTief = std::exp2(-sColor);
    }
    if (sReso != mReso.arg) {
        mReso.arg = sReso;
        resoD = 0.7 * (1.0 - sReso) * (1.0 - sReso) + 0.02;
        resoK = 4.15 * sReso;
        resoMake = std::pow(4.15 * sReso + 1.0, 0.6);
    }
    // a span's switches hold for its block; a single tick derives its own
    Schalter eigene;
    if constexpr (Spanne) {
        if (!schalterGueltig) {
            leiteAb<R>(*this, schalter);
            schalterGueltig = true;
        }
    } else {
        leiteAb<R>(*this, eigene);
    }
    const Schalter& sw = Spanne ? schalter : eigene;
    const double nCut = (sCut - kLog2Zwanzig) / kLog2Tausend;
    const double druck = sAt;
    const double ts = 1.0 + 3.0 * std::max(p[ATPITCH], 0.0) * druck;
    const double tt = std::max(-p[ATPITCH], 0.0) * druck;
    const bool ampSchleife = sw.ampSchleife, modSchleife = sw.modSchleife;
    const double ampRef = sw.ampRef, modRef = sw.modRef;
    const int lshape = sw.lshape;
    const bool bp36 = sw.bp36;
    const double gTiltN = sw.gTiltN;
    const bool lfoRateMod = sw.lfoRateMod, lfoFx = sw.lfoFx, lfoGehoert = sw.lfoGehoert;

    double trockenL = 0, trockenR = 0;
    int aktiv = 0;
    lfoHi = -2;
    lfoLo = 2;
    double filterPos0 = 0;

    // The voices run stage by stage: each stage is a long dependent chain per
    // voice, and interleaving the five independent chains keeps the CPU busy.
    // All random draws stay in the first stage, in voice order.
    bool laut[kStimmen];
    // (dpV's idle lanes stay 0 to keep the increments' check quiet, weissV's
    // to keep their pink noise states at zero; xV is written before it is read)
    alignas(64) double dpV[kBahnen]{}, xV[kBahnen];
    alignas(64) double weissV[kBahnen]{}; // white noise of each sounding voice
    double* const wanderV = lauf.wander;
    double* const trackV = lauf.track;
    double* const rauschV = lauf.rausch;
    double* const subV = lauf.sub;
    double* const tV = lauf.t;
    double ashGainV[kStimmen], ashCutV[kStimmen];
    // inputs the voice loop reads, held in registers across its stores
    const double pOktave = p[OCTAVE], pAktrk = p[AKTRK], pMktrk = p[MKTRK], pAsus = p[ASUS], pMsus = p[MSUS];
    const double pAtlfo = p[ATLFO], pMlfo = p[MLFO], pLktrk = p[LKTRK];
    const double pDrift = p[DRIFT], pWow = p[WOW], pFlutter = p[FLUTTER], pSpark = p[SPARK], pAsh = p[ASH];
    const double z0 = zeit[0], z1 = zeit[1], z2 = zeit[2], z3 = zeit[3], z4 = zeit[4], z5 = zeit[5];
    const double lfoRate = lfoBasis;
    // without any pitch movement the voice's increment is its pitch alone
    const bool tonBewegt = sw.tonBewegt || tt != 0.0;
    // 7. LFO: at one rate for every voice and without draws, all phases step
    // at once here; the value too, unless it is a sine an idle voice may skip
    const bool lfoVorab = sw.lfoVorab;
    const bool lfoWertVorab = sw.lfoWertVorab;
    if (lfoVorab) {
        const VB schritt = alle<VB>(std::min(lfoRate, 21600.0) * kInvSr);
        // The loops over the lane halves are unrolled: rolled, GCC hoists
        // their constants out of the two passes and keeps them on the stack,
        // and the fifth voice's half is not known as such.
#pragma GCC unroll 2
        for (int h = 0; h < kBahnen; h += B) {
            VB ph = lade<VB>(lfoPhase + h) + schritt;
            ph = ph >= alle<VB>(1.0) ? ph - alle<VB>(1.0) : ph;
            lege(lfoPhase + h, ph);
            if (lfoWertVorab) {
                VB l = alle<VB>(0.0);
                if (lshape == 1) l = alle<VB>(2.0) * ph - alle<VB>(1.0);
                if (lshape == 2) l = alle<VB>(1.0) - alle<VB>(2.0) * ph;
                if (lshape == 3) l = ph < alle<VB>(0.5) ? alle<VB>(1.0) : alle<VB>(-1.0);
                lege(lfo + h, l);
            }
        }
        if (lfoWertVorab)
            for (int v = 0; v < kStimmen; ++v) {
                lfoHi = std::max(lfoHi, lfo[v]);
                lfoLo = std::min(lfoLo, lfo[v]);
            }
    }
    for (int v = 0; v < kStimmen; ++v) {
        double* s = st[v];
        laut[v] = false;

        // 1. glide
        if (vf[v] > 0) {
            const double ziel = merke(mVf[v], vf[v], [](double f) { return std::log2(std::max(f, 1.0)); });
            if (!(s[TON] >= 1.0 && s[ASTUFE] != 0.0)) s[TON] = ziel;
            if (gl[v] > 0.5) {
                const double g = merke(mGl[v], gl[v], [](double t) { return 1.0 - std::exp(-3000.0 / (t * kSr)); });
                s[TON] += (ziel - s[TON]) * g;
            } else {
                s[TON] = ziel;
            }
        }

        // 2. onset
        if (onc[v] != s[ONC]) {
            s[ONC] = onc[v];
            s[ASTUFE] = 1;
            s[APHASE] = 0;
            s[MSTUFE] = 1;
            s[MPHASE] = 0;
            const double r1 = ziehe(zufall), r2 = ziehe(zufall), r3 = ziehe(zufall), r4 = ziehe(zufall);
            const double sc = p[SCATTER];
            s[ZUF] = r1;
            s[FATT] = (p[AATT] > 2.0 || p[ADEC] <= 3.0) ? std::exp2(r2 * 3.0 * sc) : 1.0;
            s[FDEC] = (p[AATT] <= 2.0 || p[ADEC] > 3.0) ? std::exp2(r3 * 3.0 * sc) : 1.0;
            s[FREL] = p[AREL] < 3000000.0 ? std::exp2(r4 * 3.0 * sc) : 1.0;
        }

        // 3. voice pitch, log2 Hz
        const double logF = oktave(v) + s[TON] + pOktave;

        // 4. gate off
        if (gate[v] < 0.5) {
            if (s[ASTUFE] == 1.0 || s[ASTUFE] == 2.0) s[ASTUFE] = 3;
            if (s[MSTUFE] == 1.0 || s[MSTUFE] == 2.0) s[MSTUFE] = 3;
        }

        // 5., 6. envelopes
        const double ktA = pAktrk == 0.0 ? 1.0 : exp2S(-pAktrk * (logF - ampRef));
        huelle(s, ASTUFE, z0 * s[FATT], z1 * s[FDEC], pAsus, z2 * s[FREL], ktA, ampSchleife,
               mDec[v][0], mRel[v][0], schleife[v][0]);
        const double ktM = pMktrk == 0.0 ? 1.0 : exp2S(-pMktrk * (logF - modRef));
        huelle(s, MSTUFE, z3, z4, pMsus, z5, ktM, modSchleife, mDec[v][1], mRel[v][1],
               schleife[v][1]);
        const double mod = s[MWERT];

        // 7. LFO; an idle voice needs its value only when the LFO reaches the effects
        const bool klingt = s[ASTUFE] != 0.0;
        const double trackExp = logF + kLog2Tracking;
        if (lfoVorab) {
            if (!lfoWertVorab) {
                const double l = klingt || lfoFx ? sinPhase(lfoPhase[v]) : 0.0;
                lfo[v] = l;
                lfoHi = std::max(lfoHi, l);
                lfoLo = std::min(lfoLo, l);
            }
        } else {
            double rate = lfoRate;
            if (lfoRateMod) {
                const double e = (pAtlfo * druck + pMlfo * mod) * 2.0 + pLktrk * trackExp;
                if (e != 0.0) rate *= exp2S(e);
            }
            rate = std::min(rate, 21600.0);
            const double alt = lfoPhase[v];
            double ph = alt + rate * kInvSr;
            const bool gewickelt = ph >= 1.0;
            ph = wrap1(ph);
            lfoPhase[v] = ph;
            double l = 0;
            switch (lshape) {
            case 0:
                if ((klingt || lfoFx) && lfoGehoert) l = sinPhase(ph);
                break;
            case 1: l = 2.0 * ph - 1.0; break;
            case 2: l = 1.0 - 2.0 * ph; break;
            case 3: l = ph < 0.5 ? 1.0 : -1.0; break;
            default:
                // the wandering value follows its target below, all voices at once
                if (gewickelt || (alt < 0.5 && ph >= 0.5)) s[WZIEL] = ziehe(zufall);
                wanderV[v] = -8.0 * rate * kInvSr * 1.4426950408889634;
            }
            if (lshape != 4) {
                lfo[v] = l;
                lfoHi = std::max(lfoHi, l);
                lfoLo = std::min(lfoLo, l);
            }
        }
        // 8. pan: further down, only a sounding voice is heard

        // 9. idle voices add nothing
        if (s[ASTUFE] == 0.0) {
            s[PEGEL] = p[V1LEV + v];
            if (s[KLANG] != 0.0) {
                s[KLANG] = 0;
                for (int i = 0; i < 8; ++i) filt[i][v] = 0;
                tiltW[v] = s[FALTALT] = 0;
                for (auto& r : rosa) r[v] = 0;
            }
            if (v == 0) filterPos0 = 0;
            continue;
        }
        s[KLANG] = 1;
        ++aktiv;
        laut[v] = true;
        trackV[v] = trackExp;

        // 10. pitch modulation in cents
        double cent = 0;
        double ashGain = 1, ashCut = 0, ashRausch = 0;
        if (tonBewegt) {
            if (pDrift > 0) cent += pDrift * 50.0 * s[ZUF] * ts;
            if (pWow > 0) {
                if (--s[WOWC] <= 0) {
                    s[WOWZ] = ziehe(zufall);
                    s[WOWC] = spanne(zufall, 0.3, 0.4);
                }
                s[WOWW] += (s[WOWZ] - s[WOWW]) * c300;
                cent += pWow * 30.0 * s[WOWW] * ts;
            }
            if (pFlutter > 0) {
                if (--s[FLC] <= 0) {
                    s[FLZ] = ziehe(zufall);
                    s[FLC] = spanne(zufall, 0.025, 0.03);
                }
                s[FLW] += (s[FLZ] - s[FLW]) * c12;
                cent += pFlutter * 15.0 * s[FLW] * ts;
            }
            if (pSpark > 0) {
                if (--s[SPC] <= 0) {
                    s[SPO] = ziehe(zufall) * 120.0;
                    s[SPC] = spanne(zufall, 1.3, 0.4);
                }
                s[SPO] *= f120;
                cent += pSpark * s[SPO] * ts;
            }
            if (pAsh > 0) {
                if (--s[ASHZC] <= 0) {
                    s[ASH1Z] = ziehe(zufall);
                    s[ASH2Z] = ziehe(zufall);
                    s[ASHZC] = spanne(zufall, 0.3, 0.2);
                }
                if (--s[ASHBC] <= 0) {
                    s[ASHB] = 1;
                    s[ASHBC] = spanne(zufall, 0.85, 0.3);
                }
                s[ASH1] += (s[ASH1Z] - s[ASH1]) * c250;
                s[ASH2] += (s[ASH2Z] - s[ASH2]) * c250;
                s[ASHB] *= f40;
                ashGain = 1.0 + 0.5 * pAsh * s[ASH1];
                ashCut = 0.25 * pAsh * s[ASH2];
                ashRausch = 0.5 * pAsh * s[ASHB];
            }
            if (tt != 0.0) cent += cluster[v] * tt * 100.0;
        }

        // 11. phase increment
        dpV[v] = cent * (1.0 / 1200.0) + logF;
        ashGainV[v] = ashGain;
        ashCutV[v] = ashCut;

        // 14. pink noise
        // (its filter runs below, all voices at once)
        double weiss2;
        zieheZwei(zufall, weissV[v], weiss2);
        if (pAsh > 0) rauschV[v] = ashRausch * weiss2;
    }

    if (lshape == 4) {
        alignas(32) double folgeV[kBahnen];
        for (int h = 0; h < kBahnen; h += B) lege(folgeV + h, alle<VB>(1.0) - exp2V(lade<VB>(wanderV + h)));
        for (int v = 0; v < kStimmen; ++v) {
            double* s = st[v];
            s[WANDER] += (s[WZIEL] - s[WANDER]) * folgeV[v];
            lfo[v] = s[WANDER];
            lfoHi = std::max(lfoHi, lfo[v]);
            lfoLo = std::min(lfoLo, lfo[v]);
        }
    }

    // with every voice idle only the mix stage runs
    if (aktiv > 0) {
        // a half of the lanes with no sounding voice is skipped
        const bool haelfte[2] = {laut[0] || laut[1] || laut[2] || laut[3] || (B == 8 && laut[4]), laut[4]};
        // the sounding lanes, once for every stage below
        const Maske<VB> lautM[2] = {lautMaske<VB>(laut, 0), lautMaske<VB>(laut, B)};
        static_assert(kStimmen == 5, "lane halves");
#pragma GCC unroll 2
        for (int h = 0; h < kBahnen; h += B)
            if (haelfte[h / B]) {
                // steady pitch: the same increments as last sample (compared
                // lane by lane, as they were written)
                // as integers: one difference test for all lanes, no
                // floating-point compare and branch per lane
                uint64_t neu = 0;
                for (int i = h; i < h + B; ++i) {
                    uint64_t a, b;
                    std::memcpy(&a, dpV + i, sizeof a);
                    std::memcpy(&b, dpArg + i, sizeof b);
                    neu |= a ^ b;
                }
                if (neu != 0) {
                    std::memcpy(dpArg + h, dpV + h, sizeof(VB));
                    lege(dpWert + h, klemmeV(exp2V(lade<VB>(dpV + h)) * alle<VB>(kInvSr), 0.000001, 0.45));
                }
                std::memcpy(dpV + h, dpWert + h, sizeof(VB));
            }

        // without modulation the terms below are the same for every voice
        // (a depth of zero multiplies its source away)
        const bool kniePd = sw.kniePd;
        const double qGemein = kniePd ? 0.0 : tri4<R>(sPd + 1.0);
        const bool posMod = sw.posMod;
        const double tGemein = posMod ? 0.0 : fold01<R>(nCut);
        const bool panMod = sw.panMod;

        // 12. main oscillator, two points per sample, then the half-band
        // decimator, all voices at once; idle lanes get harmless oscillator
        // constants and keep their phase and history
        alignas(64) double qV[kBahnen];
        if (kniePd)
            for (int v = 0; v < kBahnen; ++v)
                qV[v] = v < kStimmen && laut[v] ? tri4<R>(p[MPD] * st[v][MWERT] + p[LPD] * lfo[v] + sPd + 1.0) : 0.0;
        // the lanes' waveforms follow the sounding voices and the switches
        // alone, so they are laid out anew only when either changes
        int32_t wSchluessel = 0;
        for (int v = 0; v < kStimmen; ++v)
            wSchluessel |= (laut[v] ? 1 + sw.welle[v] : 0) << (3 * v);
        if (wSchluessel != welleSchluessel) {
            welleSchluessel = wSchluessel;
            std::memset(welleDa, 0, sizeof welleDa);
            for (int v = 0; v < kBahnen; ++v) {
                double w = 0.0;
                if (v < kStimmen && laut[v]) {
                    const int welle = sw.welle[v];
                    w = welle;
                    welleDa[v / B][welle] = true;
                }
                welleArg[v] = w;
            }
        }
        alignas(64) double hauptV[kBahnen];
#pragma GCC unroll 2
        for (int h = 0; h < kBahnen; h += B) {
            if (!haelfte[h / B]) continue;
            const Maske<VB> an = lautM[h / B];
            const VB dp = lade<VB>(dpWert + h);
            const VB q = kniePd ? lade<VB>(qV + h) : alle<VB>(qGemein);
            const VB sechs = alle<VB>(6.0) * dp;
            const VB m = sechs < alle<VB>(0.45) ? sechs : alle<VB>(0.45);
            VB kn = alle<VB>(0.5) - alle<VB>(0.45) * q;
            kn = kn < m ? m : (kn > alle<VB>(1.0) - m ? alle<VB>(1.0) - m : kn);
            const VB knie = an ? kn : alle<VB>(0.5);
            const VB hh = an ? dp * alle<VB>(0.5) : alle<VB>(0.25);
            const VB welle = lade<VB>(welleArg + h);
            // the three quotients change only with pitch and knee
            if (irgendein(anders(knie, lade<VB>(knieArg + h)) | anders(hh, lade<VB>(hArg + h)))) {
                lege(knieArg + h, knie);
                lege(hArg + h, hh);
                lege(invHW + h, alle<VB>(1.0) / hh);
                lege(sLoW + h, alle<VB>(0.5) / knie);
                lege(sHiW + h, alle<VB>(0.5) / (alle<VB>(1.0) - knie));
                knickW[h / B] = irgendein(lade<VB>(sLoW + h) != lade<VB>(sHiW + h));
            }
            const VB invH = lade<VB>(invHW + h), sLo = lade<VB>(sLoW + h), sHi = lade<VB>(sHiW + h);
            const VB ph0 = lade<VB>(oszPhase + h);
            VB ph1 = ph0 + hh;
            ph1 = ph1 >= alle<VB>(1.0) ? ph1 - alle<VB>(1.0) : ph1;
            VB ph2 = ph1 + hh;
            ph2 = ph2 >= alle<VB>(1.0) ? ph2 - alle<VB>(1.0) : ph2;
            lege(oszPhase + h, an ? ph2 : ph0);
            const VB null = alle<VB>(0.0);
            VB mitte, ende;
            bool paar = false;
            if constexpr (B == 4) {
                // the fifth voice sounds alone in its half (the other lanes
                // are padding): its two points go side by side in one call
                if (h == 4) {
                    const VB r = oszPunktV(alle<VB>(welle[0]), welleDa[1], knickW[1], VB{ph1[0], ph2[0], 0.0, 0.0},
                                           alle<VB>(knie[0]), alle<VB>(hh[0]), alle<VB>(invH[0]), alle<VB>(sLo[0]),
                                           alle<VB>(sHi[0]));
                    mitte = VB{r[0], 0.0, 0.0, 0.0};
                    ende = VB{r[1], 0.0, 0.0, 0.0};
                    paar = true;
                }
            }
            if (!paar) {
                mitte = oszPunktV(welle, welleDa[h / B], knickW[h / B], an ? ph1 : null, knie, hh, invH, sLo, sHi);
                ende = oszPunktV(welle, welleDa[h / B], knickW[h / B], an ? ph2 : null, knie, hh, invH, sLo, sHi);
            }
            // mids t-1 .. t-5, then ends t-1 .. t-3
            VB os[8];
            for (int j = 0; j < 8; ++j) os[j] = lade<VB>(oszHist[j] + h);
            const VB haupt = alle<VB>(0.5008113220272191) * os[7] + alle<VB>(0.29134753521184376) * (os[1] + os[2])
                             - alle<VB>(0.04409407647549766) * (os[0] + os[3])
                             + alle<VB>(0.0023408802500443473) * (mitte + os[4]);
            const VB neuOs[8] = {mitte, os[0], os[1], os[2], os[3], ende, os[5], os[6]};
            for (int j = 0; j < 8; ++j) lege(oszHist[j] + h, an ? neuOs[j] : os[j]);
            lege(hauptV + h, haupt * lade<VB>(p + V1ON + h));
        }

        // 13. sub oscillator, filter position and pan, voice by voice where
        // they are modulated or heard
        const bool subHoerbar = sSub != 0.0; // at zero level it is multiplied away
        // its phases step in the lanes of the sounding voices, wrapped as often
        // as each needs
        alignas(64) double subD[kBahnen];
        {
            const double subFaktor = merke(mSub, p[SUBOCT], [](double o) { return std::exp2(o); });
#pragma GCC unroll 2
            for (int h = 0; h < kBahnen; h += B) {
                if (!haelfte[h / B]) continue;
                const Maske<VB> an = lautM[h / B];
                const VB d = alle<VB>(subFaktor) * lade<VB>(dpWert + h);
                lege(subD + h, d);
                const VB alt = lade<VB>(subPhase + h);
                VB ph = an ? alt + d : alt;
                for (Maske<VB> ueber = ph >= alle<VB>(1.0); irgendein(ueber); ueber = ph >= alle<VB>(1.0))
                    ph = ueber ? ph - alle<VB>(1.0) : ph;
                lege(subPhase + h, ph);
            }
        }
        for (int v = 0; v < kStimmen; ++v) {
            if (!laut[v]) continue;
            double* s = st[v];
            const double mod = s[MWERT], l = lfo[v];
            const double d = subD[v], subPh = subPhase[v];
            if (!subHoerbar) {
            } else if (p[SUBSHAPE] < 0.5) {
                subV[v] = sinPhase(subPh);
            } else {
                double halb = subPh - 0.5;
                if (halb < 0.0) halb += 1.0;
                const double invD = 1.0 / d;
                subV[v] = (subPh < 0.5 ? 1.0 : -1.0) + blep(subPh, d, invD) - blep(halb, d, invD);
            }

            // 16. filter position
            if (posMod) tV[v] = fold01<R>(nCut + p[LCUT] * l + p[MCUT] * mod + 0.5 * p[ATCUT] * druck + ashCutV[v]);
            if (v == 0) filterPos0 = posMod ? tV[0] : tGemein;

            // 8. pan
            if (panMod) {
                const double base = tri4<R>(sSpread + p[MSPR] * mod + 1.0) * panVz[v];
                pan[v] = tri4<R>(p[LSPR] * l + base + (v == 0 ? 0.5 * p[MSPR] * mod : 0.0) + 1.0);
                panSpread[v] = -1e300;
            } else if (sSpread != panSpread[v]) {
                // unmodulated, the pan follows the spread alone
                panSpread[v] = sSpread;
                pan[v] = tri4<R>(tri4<R>(sSpread + 1.0) * panVz[v] + 1.0);
            }
        }

        // 14., 15., 16. pink noise, mix, pre-shaping, tilt and filter, all
        // voices at once; an idle voice's lane holds zeros and stays at zero
        const bool rauschHoerbar = p[ASH] > 0; // else every noise burst is 0
        const bool folgt = p[FTRACK] != 0.0;
#pragma GCC unroll 2
        for (int h = 0; h < kBahnen; h += B) {
            if (!haelfte[h / B]) continue;
            const Maske<VB> an = lautM[h / B];
            const VB null = alle<VB>(0.0);
            VB pink;
            {
                const VB w = lade<VB>(weissV + h);
                const VB b0 = alle<VB>(0.99765) * lade<VB>(rosa[0] + h) + alle<VB>(0.099046) * w;
                const VB b1 = alle<VB>(0.963) * lade<VB>(rosa[1] + h) + alle<VB>(0.2965164) * w;
                const VB b2 = alle<VB>(0.57) * lade<VB>(rosa[2] + h) + alle<VB>(1.0526913) * w;
                lege(rosa[0] + h, b0);
                lege(rosa[1] + h, b1);
                lege(rosa[2] + h, b2);
                pink = (b0 + b1 + b2 + alle<VB>(0.1848) * w) * alle<VB>(0.11) * alle<VB>(1.5) * alle<VB>(sPink);
            }
            // 15. mix
            const VB sub = subHoerbar ? lade<VB>(subV + h) : null;
            const VB rausch = rauschHoerbar ? lade<VB>(rauschV + h) : null;
            const VB mix = (lade<VB>(hauptV + h) + sub * alle<VB>(sSub) + pink + rausch) * alle<VB>(sOsc) * alle<VB>(2.0);
            VB x = an ? mix : null;
            // 16. cutoff term
            VB gArg = alle<VB>(kLog2Zwanzig) + (posMod ? lade<VB>(tV + h) : alle<VB>(tGemein)) * alle<VB>(kLog2Tausend);
            if (folgt) gArg += alle<VB>(p[FTRACK]) * lade<VB>(trackV + h);
            gArg = an ? gArg : null;
            // the prewarped gains change only with the cutoff terms
            if (irgendein(anders(gArg, lade<VB>(fcArg + h)))) {
                lege(fcArg + h, gArg);
                const VB gg = tanDrehungV(klemmeV(exp2V(gArg), 10.0, 21600.0) * alle<VB>(0.5 * kInvSr));
                lege(fcG + h, gg);
                lege(fcGG + h, gg / (alle<VB>(1.0) + gg));
                lege(fcInv + h, alle<VB>(1.0) / (alle<VB>(1.0) + gg));
                fcResoK[h / B] = std::numeric_limits<double>::quiet_NaN();
            }
            const VB g = lade<VB>(fcG + h);
            {
                const VB betrag = x < alle<VB>(0.0) ? -x : x;
                const Maske<VB> ueber = betrag > alle<VB>(0.7);
                if (irgendein(ueber)) {
                    const VB weich = alle<VB>(0.7) + alle<VB>(0.3) * tanhV((betrag - alle<VB>(0.7)) * alle<VB>(1.0 / 0.3));
                    x = betrag > alle<VB>(0.7) ? (x < alle<VB>(0.0) ? -weich : weich) : x;
                }
                // trapezoidal one-pole low-pass, as tiefpass1
                VB tz = lade<VB>(tiltW + h);
                const VB vv = (x - tz) * alle<VB>(gTiltN);
                const VB low = tz + vv;
                lege(tiltW + h, low + vv);
                x = (x - low) * alle<VB>(tiltHoch) + low * alle<VB>(tiltTief);
            }
            VB z[8];
            for (int i = 0; i < 8; ++i) z[i] = lade<VB>(filt[i] + h);
            if (!bp36) {
                const VB eins = alle<VB>(1.0), zwei = alle<VB>(2.0), k = alle<VB>(resoK);
                const VB G = lade<VB>(fcGG + h), inv = lade<VB>(fcInv + h);
                const VB P1 = z[0] * inv, P2 = G * P1 + z[1] * inv, P3 = G * P2 + z[2] * inv, P4 = G * P3 + z[3] * inv;
                const VB G2 = G * G, G4 = G2 * G2;
                // the reciprocal stays off the chain from state to state
                if (!(resoK == fcResoK[h / B])) {
                    fcResoK[h / B] = resoK;
                    lege(fcKehr + h, eins / (k * G4 + eins));
                }
                const VB u = tanhV((x - k * P4) * lade<VB>(fcKehr + h));
                const VB y1 = G * u + P1, y2 = G2 * u + P2, y3 = G2 * G * u + P3, y4 = G4 * u + P4;
                z[0] = zwei * y1 - z[0];
                z[1] = zwei * y2 - z[1];
                z[2] = zwei * y3 - z[2];
                z[3] = zwei * y4 - z[3];
                x = y4 * alle<VB>(resoMake);
            } else {
                const VB xs = tanhV(x);
                // kehr: 1 / (1 + g del + g^2), shared by the three resonant stages
                const VB del = alle<VB>(2.0 * resoD), eins = alle<VB>(1.0);
                const VB kehr = eins / (eins + g * del + g * g), kehr4 = eins / (eins + g * alle<VB>(1.4) + g * g);
                VB lp;
                const VB bp1 = svfStufe(z, g, xs, del, kehr, lp);
                const VB bp2 = svfStufe(z + 2, g, del * bp1, del, kehr, lp);
                const VB bp3 = svfStufe(z + 4, g, del * bp2, del, kehr, lp);
                VB lp4;
                svfStufe(z + 6, g, xs, alle<VB>(1.4), kehr4, lp4);
                x = del * bp3 + alle<VB>(0.3) * lp4;
            }
            lege(xV + h, x);
            for (int i = 0; i < 8; ++i) lege(filt[i] + h, z[i]);
        }

        // 17. wavefolder with antiderivative anti-aliasing, all voices at once
        double* const aV = lauf.a;
        double* const xpV = lauf.xp;
        bool faltHalb[2] = {false, false};
        const bool faltet = sFold != 0.0 || sw.faltMod;
        for (int v = 0; v < kStimmen; ++v) {
            if (!laut[v]) continue;
            double* s = st[v];
            aV[v] = faltet ? fold01<R>(sFold + p[MFOLD] * s[MWERT] + p[LFOLD] * lfo[v]) : 0.0;
            xpV[v] = s[FALTALT];
            s[FALTALT] = xV[v];
            if (aV[v] > 0.0) faltHalb[v / B] = true;
        }
#pragma GCC unroll 2
        for (int h = 0; h < kBahnen; h += B) {
            if (!faltHalb[h / B]) continue;
            constexpr double kDreh = 1.0 / (2.0 * kPi); // radians to turns
            const VB a = lade<VB>(aV + h), x = lade<VB>(xV + h), xp = lade<VB>(xpV + h);
            const VB kk = (alle<VB>(7.0) * a + alle<VB>(1.0)) * alle<VB>(kPi * 0.5);
            const VB dx = x - xp;
            const VB mitte = sinDrehungV(kk * (x + xp) * alle<VB>(0.5) * alle<VB>(kDreh));
            // where dx is tiny the quotient is not taken
            const VB cosAlt = sinDrehungV(kk * xp * alle<VB>(kDreh) + alle<VB>(0.25));
            const VB cosNeu = sinDrehungV(kk * x * alle<VB>(kDreh) + alle<VB>(0.25));
            const VB quotient = (cosAlt - cosNeu) / (dx * kk);
            const VB gefaltet = (dx < alle<VB>(0.0) ? -dx : dx) < alle<VB>(0.0001) ? mitte : quotient;
            const VB m = alle<VB>(8.0) * a < alle<VB>(1.0) ? alle<VB>(8.0) * a : alle<VB>(1.0);
            lege(xV + h, a > alle<VB>(0.0) ? x + m * (gefaltet - x) : x);
        }

        // 18. level and pan
        double* const wV = lauf.w;
        alignas(32) double linksV[kBahnen], rechtsV[kBahnen];
        bool panNeu[kStimmen], panHalb[2] = {false, false};
        for (int v = 0; v < kStimmen; ++v) {
            panNeu[v] = laut[v] && pan[v] != mPan[v].arg;
            if (!panNeu[v]) continue;
            mPan[v].arg = pan[v];
            wV[v] = (pan[v] + 1.0) * 0.125; // (pan + 1) π/4 in turns, 0 .. 1/4
            panHalb[v / B] = true;
        }
#pragma GCC unroll 2
        for (int h = 0; h < kBahnen; h += B) {
            if (!panHalb[h / B]) continue;
            const VB w = lade<VB>(wV + h);
            lege(linksV + h, sinViertelV(alle<VB>(0.5) - (w + alle<VB>(0.25))));
            lege(rechtsV + h, sinViertelV(w));
        }
        for (int v = 0; v < kStimmen; ++v) {
            if (!laut[v]) continue;
            double* s = st[v];
            if (panNeu[v]) {
                panL[v] = linksV[v];
                panR[v] = rechtsV[v];
            }
            s[PEGEL] += (p[V1LEV + v] - s[PEGEL]) * c;
            const double y = xV[v] * s[AWERT] * s[PEGEL] * vg[v] * ashGainV[v];
            trockenL += y * panL[v];
            trockenR += y * panR[v];
        }
    }

    out[2] = aktiv;
    out[3] = filterPos0;
    out[4] = st[0][AWERT];
    if constexpr (Spanne) {
        spanneL[platz] = trockenL;
        spanneR[platz] = trockenR;
        spanneHi[platz] = lfoHi;
        spanneLo[platz] = lfoLo;
        spanneAktiv[platz] = aktiv;
    } else {
        spanneL[0] = trockenL;
        spanneR[0] = trockenR;
        spanneHi[0] = lfoHi;
        spanneLo[0] = lfoLo;
        spanneAktiv[0] = aktiv;
        mischRumpf<R, double>(out, out + 1, 1);
    }
}

// The stage after the voices for sample i of the span: the voices' dry sum
// in, the stereo output in out[0], out[1]. Asleep it stays silent until a
// voice sounds.
template <bool R>
QIV_INNEN void Kern::mische(double trockenL, double trockenR, int aktiv, int i, double* out)
{
    if (mixSchlaeft) {
        if (aktiv == 0) {
            out[0] = out[1] = 0;
            return;
        }
        mixSchlaeft = false;
        mixWaechter.zurueck();
    }
    // while a voice sounds the stage cannot fall asleep: nothing to watch
    mixBeobachtet = aktiv == 0;
    mr = spanneMr[i];
    md = spanneMd[i];
    ha = spanneHa[i];
    hc = spanneHc[i];
    const double sp = spanneSin[i], cp = spanneCos[i];
    // the powers that follow the effect amount and colour, three at once
    V4 potenz{};
    if (ha != mHallA.arg || hc != mFarbeC.arg) {
        const double tf = (hc - 0.5) * 1.6;
        potenz = exp2V(V4{((0.964 * ha + 1.568) * ha - 0.357) * 1.4426950408889634, tf, -tf, 0.0});
    }
    if (ha != mHallA.arg) {
        mHallA.arg = ha;
        const double rt = potenz[0];
        hallG = expS(-2.471 / rt);
        hallD2 = klemme(hallG + 0.15, 0.25, 0.5);
        hallE = (12.0 * ha + 0.5) * hallSkala;
        hallW = 0.5 * (0.85 * ha + 0.15);
    }
    if (hc != mFarbeC.arg) {
        mFarbeC.arg = hc;
        hallH = 0.75 * (1.0 - hc) * std::sqrt(1.0 - hc) + 0.05; // (1 - c)^1.5
        farbeHoch = potenz[1];
        farbeTief = potenz[2];
    }

    // plate reverb
    hallVoraus(*this);
    double in = (trockenL + trockenR) * 0.25;
    in = allpass(*this, 0, in, 0.75);
    in = allpass(*this, 1, in, 0.75);
    in = allpass(*this, 2, in, 0.625);
    in = allpass(*this, 3, in, 0.625);
    constexpr double kKreuz = 0.7299091618559801;
    {
        kreuz[0] += (letztB - kreuz[0]) * kKreuz;
        double a = in + hallG * kreuz[0];
        a = allpassMod<R>(*this, 4, a, skaliert(kLinie[4]) + hallE * sp);
        a = verzoegere(*this, 5, a);
        daempf[0] = daempf[0] * hallH + a * (1.0 - hallH);
        a = allpass(*this, 6, daempf[0], hallD2);
        letztA = verzoegere(*this, 7, a);
    }
    {
        kreuz[1] += (letztA - kreuz[1]) * kKreuz;
        double b = in + hallG * kreuz[1];
        b = allpassMod<R>(*this, 8, b, skaliert(kLinie[8]) + hallE * cp);
        b = verzoegere(*this, 9, b);
        daempf[1] = daempf[1] * hallH + b * (1.0 - hallH);
        b = allpass(*this, 10, daempf[1], hallD2);
        letztB = verzoegere(*this, 11, b);
    }
    ++hallZeit;
    double nassL = 0, nassR = 0;
    for (int t = 0; t < 7; ++t) {
        nassL += kLinks[t].vz * lies(*this, kLinks[t].linie, skaliert(kLinks[t].laenge));
        nassR += kRechts[t].vz * lies(*this, kRechts[t].linie, skaliert(kRechts[t].laenge));
    }
    nassL *= 0.6;
    nassR *= 0.6;
    {
        const double l = (0.5 + hallW) * nassL + (0.5 - hallW) * nassR;
        const double r = (0.5 + hallW) * nassR + (0.5 - hallW) * nassL;
        const double gf = gFarbe / (1.0 + gFarbe);
        const double lowL = tiefpass1(farbe[0], l, gf), lowR = tiefpass1(farbe[1], r, gf);
        if (mixBeobachtet)
            for (double z : {farbe[0], farbe[1], daempf[0], daempf[1], kreuz[0], kreuz[1]}) mixWaechter.melde(z);
        nassL = lowL * farbeTief + (l - lowL) * farbeHoch;
        nassR = lowR * farbeTief + (r - lowR) * farbeHoch;
    }
    double ch[2] = {trockenL * (1.0 - mr) + nassL * mr * 1.6, trockenR * (1.0 - mr) + nassR * mr * 1.6};

    // swept drive
    const double gd = spanneGd[i], gk = spanneGk[i];
    const double G = 9.5 * sDramt + 0.5;
    constexpr double t025 = 0.24491866240370913; // tanh(0.25)
    const double norm = merke(mDriveG, G, [](double g) { return 1.0 / std::max(0.3, tanhS(g)); });
    double vvK[2], vpK[2];
    for (int k = 0; k < 2; ++k) {
        double* z = driveF[k];
        const double x = ch[k];
        const double hp = (x - (1.0 + gd) * z[0] - z[1]) * gk;
        const double bp = z[0] + gd * hp;
        const double lp = z[1] + gd * bp;
        z[0] = 2.0 * bp - z[0];
        z[1] = 2.0 * lp - z[1];
        if (mixBeobachtet)
            for (double w : {x, z[0], z[1]}) mixWaechter.melde(w);
        vvK[k] = (x - 0.8 * bp) * G + 0.25;
        vpK[k] = driveAlt[k];
        driveAlt[k] = vvK[k];
    }
    // the shaped value would be weighted by 0; the states above still move
    if (md != 0.0) {
        // both channels' ln cosh, new and previous input, at once
        const V4 lc = lnCoshV(V4{vvK[0], vvK[1], vpK[0], vpK[1]});
        for (int k = 0; k < 2; ++k) {
            const double vv = vvK[k], vp = vpK[k], dv = vv - vp;
            double form;
            if (std::fabs(dv) < 0.0001) {
                form = tanhS((vv + vp) * 0.5);
            } else {
                form = (lc[k] - lc[2 + k]) / dv;
            }
            const double drive = (form - t025) * norm;
            ch[k] = ch[k] * (1.0 - md) + drive * md;
        }
    }

    // DC blocker, gain, limiter
    const double gainLinNeu = merke(mGain, sGain, [](double db) { return std::pow(10.0, db / 20.0); });
    for (int k = 0; k < 2; ++k) {
        const double y = ch[k] - dcEin[k] + dcPol * dcAus[k];
        dcEin[k] = ch[k];
        dcAus[k] = y;
        if (mixBeobachtet) mixWaechter.melde(y);
        double o = y * gainLinNeu;
        if (std::fabs(o) > 0.6) o = std::copysign(0.6 + 0.2913 * tanhS((std::fabs(o) - 0.6) / 0.2913), o);
        out[k] = o;
    }

    // Everything the stage holds is below the threshold and nothing comes
    // in: cleared to the exact state silence leaves, it sleeps.
    if (!mixBeobachtet) {
        mixWaechter.zurueck();
    } else if (mixWaechter.schritt()) {
        std::memset(rv, 0, sizeof rv);
        for (int k = 0; k < 2; ++k) {
            daempf[k] = farbe[k] = kreuz[k] = dcEin[k] = dcAus[k] = 0;
            driveF[k][0] = driveF[k][1] = 0;
            driveAlt[k] = 0.25; // what zero input leaves there
        }
        letztA = letztB = 0;
        mixSchlaeft = true;
    }
}

// The stage after the voices over a span the voices have filled. Run as a
// loop of its own, one sample's long chain through the reverb overlaps the
// next one's: they share nothing but a few one-pole states.
template <bool R, class T>
QIV_INNEN void Kern::mischRumpf(T* L, T* R_, int n)
{
    // first what runs on, asleep or not: the smoothers, the modulation phases,
    // and the effective mix, drive, amount and colour under the LFO
    const double c = c5;
    auto wirksam = [](double amount, double base, double hi, double lo) {
        // unmodulated, a base within 0 .. 1 folds onto itself
        if (amount == 0.0 && base >= 0.0 && base <= 1.0) return base;
        return fold01<R>(base + (amount >= 0.0 ? hi : lo) * std::fabs(amount));
    };
    for (int i = 0; i < n; ++i) {
        glatt(sRvamt, p[RVAMT], c);
        glatt(sRvmix, p[RVMIX], c);
        glatt(sDramt, p[DRAMT], c);
        glatt(sDrmix, p[DRMIX], c);
        glatt(sFxcol, p[FXCOL], c);
        glatt(sGain, p[GAIN], c);
        const double hi = spanneHi[i], lo = spanneLo[i];
        spanneMr[i] = wirksam(p[LRVMIX], sRvmix, hi, lo);
        spanneMd[i] = wirksam(p[LDRMIX], sDrmix, hi, lo);
        spanneHa[i] = wirksam(p[LFXAMT], sRvamt, hi, lo);
        spanneHc[i] = wirksam(p[LFXCOL], sFxcol, hi, lo);
        hallPhase = wrap1(hallPhase + 1.0 / 60000.0);
        drivePhase = wrap1(drivePhase + 1.0 / 120000.0);
        spanneSin[i] = hallPhase;
        spanneCos[i] = drivePhase;
    }
    // the reverb's modulation sines and the swept drive's gain, eight samples
    // at once
    static_assert(kSpanne % 8 == 0, "whole vectors");
    for (int i = 0; i < n; i += 8) {
        const V8 h = lade<V8>(spanneSin + i), d = lade<V8>(spanneCos + i), hc = lade<V8>(spanneHc + i);
        lege(spanneSin + i, sinPhaseV(h));
        lege(spanneCos + i, sinPhaseV(h + alle<V8>(0.25)));
        const V8 fd = alle<V8>(300.0) * exp2V(alle<V8>(3.0) * hc + alle<V8>(0.6) * sinPhaseV(d));
        const V8 gd = tanDrehungV((alle<V8>(21600.0) < fd ? alle<V8>(21600.0) : fd) * alle<V8>(0.5 * kInvSr));
        lege(spanneGd + i, gd);
        // and the reciprocal of its filter's denominator, off the filter's chain
        lege(spanneGk + i, alle<V8>(1.0) / (alle<V8>(1.0) + gd + gd * gd));
    }
    bool laut = n > 0;
    for (int i = 0; i < n; ++i) laut = laut && spanneAktiv[i] != 0;
    if (laut) {
        mischeLaut<R, T>(L, R_, n);
        return;
    }
    for (int i = 0; i < n; ++i) {
        double o[2];
        mische<R>(spanneL[i], spanneR[i], spanneAktiv[i], i, o);
        L[i] = T(o[0]);
        R_[i] = T(o[1]);
    }
}

namespace {
// The n values a reverb line holds `hinten` samples behind the write
// position and the n after them: in place, or where the run wraps around the
// ring, copied into `puffer`.
QIV_INNEN const double* holeLinie(const Kern& k, int j, int hinten, int n, double* puffer)
{
    const uint32_t start = (k.hallZeit - uint32_t(hinten)) & kMaske[j];
    const double* a = k.rv + kBasis[j];
    if (int(start) + n <= kMaske[j] + 1) return a + start;
    const int erst = kMaske[j] + 1 - int(start);
    for (int i = 0; i < erst; ++i) puffer[i] = a[start + i];
    for (int i = erst; i < n; ++i) puffer[i] = a[i - erst];
    return puffer;
}
// Where the n values written from the write position on go: in place, or
// into `puffer`, which `legeLinie` then copies around the wrap.
QIV_INNEN double* zielLinie(Kern& k, int j, int n, double* puffer)
{
    const uint32_t start = k.hallZeit & kMaske[j];
    return int(start) + n <= kMaske[j] + 1 ? k.rv + kBasis[j] + start : puffer;
}
QIV_INNEN void legeLinie(Kern& k, int j, int n, const double* ein, const double* puffer)
{
    if (ein != puffer) return;
    const uint32_t start = k.hallZeit & kMaske[j];
    const int erst = kMaske[j] + 1 - int(start);
    double* a = k.rv + kBasis[j];
    for (int i = 0; i < erst; ++i) a[start + i] = ein[i];
    for (int i = erst; i < n; ++i) a[i - erst] = ein[i];
}
// The shortest line and the nearest output tap reach further back than a
// span: every value a span reads was written before it began.
constexpr int kuerzesteLesung()
{
    int m = skaliert(kLinie[0]);
    for (int j = 0; j < 12; ++j) m = std::min(m, skaliert(kLinie[j]) - (j == 4 || j == 8 ? 21 + 2 : 0));
    for (const Abgriff& t : kLinks) m = std::min(m, skaliert(t.laenge) - 1);
    for (const Abgriff& t : kRechts) m = std::min(m, skaliert(t.laenge) - 1);
    return m;
}
static_assert(kuerzesteLesung() > Kern::kSpanne, "a span reads only what earlier spans wrote");
} // namespace

// The stage after the voices over a span in which a voice sounds at every
// sample: the same arithmetic sample by sample as `mische`, but line by line,
// since no value the span writes is read within it; only the one-pole states
// run from sample to sample.
template <bool R, class T>
QIV_INNEN void Kern::mischeLaut(T* L, T* R_, int n)
{
    if (mixSchlaeft) {
        mixSchlaeft = false;
        mixWaechter.zurueck();
    }
    mixBeobachtet = false;
    mixWaechter.zurueck();
    alignas(32) double gA[kSpanne], d2A[kSpanne], eA[kSpanne], wA[kSpanne], hA[kSpanne], fhA[kSpanne], ftA[kSpanne];
    for (int i = 0; i < n; ++i) {
        mr = spanneMr[i];
        md = spanneMd[i];
        ha = spanneHa[i];
        hc = spanneHc[i];
        if (ha != mHallA.arg || hc != mFarbeC.arg) {
            const double tf = (hc - 0.5) * 1.6;
            const V4 potenz = exp2V(V4{((0.964 * ha + 1.568) * ha - 0.357) * 1.4426950408889634, tf, -tf, 0.0});
            if (ha != mHallA.arg) {
                mHallA.arg = ha;
                const double rt = potenz[0];
                hallG = expS(-2.471 / rt);
                hallD2 = klemme(hallG + 0.15, 0.25, 0.5);
                hallE = (12.0 * ha + 0.5) * hallSkala;
                hallW = 0.5 * (0.85 * ha + 0.15);
            }
            if (hc != mFarbeC.arg) {
                mFarbeC.arg = hc;
                hallH = 0.75 * (1.0 - hc) * std::sqrt(1.0 - hc) + 0.05; // (1 - c)^1.5
                farbeHoch = potenz[1];
                farbeTief = potenz[2];
            }
        }
        gA[i] = hallG;
        d2A[i] = hallD2;
        eA[i] = hallE;
        wA[i] = hallW;
        hA[i] = hallH;
        fhA[i] = farbeHoch;
        ftA[i] = farbeTief;
    }

    // the runs the next span reads and writes, fetched while this one works
    // (a span shorter than a cache line leaves it to the hardware)
    for (int o = 0; o + 8 <= n; o += 8) {
        const int vor = n + o;
        for (int j = 0; j < 12; ++j) {
            holeVoraus(*this, j, kVoraus - vor);
            holeVoraus(*this, j, kVoraus - vor + skaliert(kLinie[j]));
        }
        for (int t = 0; t < 7; ++t) {
            holeVoraus(*this, kLinks[t].linie, kVoraus - vor + skaliert(kLinks[t].laenge));
            holeVoraus(*this, kRechts[t].linie, kVoraus - vor + skaliert(kRechts[t].laenge));
        }
    }

    // plate reverb: the input diffusion
    alignas(32) double x[kSpanne], pd[kSpanne], pw[kSpanne];
    for (int i = 0; i < n; ++i) x[i] = (spanneL[i] + spanneR[i]) * 0.25;
    constexpr double kDiff[4] = {0.75, 0.75, 0.625, 0.625};
    for (int j = 0; j < 4; ++j) {
        const double* d = holeLinie(*this, j, skaliert(kLinie[j]), n, pd);
        double* w = zielLinie(*this, j, n, pw);
        const double kk = kDiff[j];
        for (int i = 0; i < n; ++i) {
            const double ww = x[i] - kk * d[i];
            w[i] = ww;
            x[i] = d[i] + kk * ww;
        }
        legeLinie(*this, j, n, w, pw);
    }
    // the two tank halves; each line's output is known for the whole span
    alignas(32) double p5[kSpanne], p6[kSpanne], p7[kSpanne], p9[kSpanne], p10[kSpanne], p11[kSpanne];
    alignas(32) double q5[kSpanne], q6[kSpanne], q7[kSpanne];
    const double* r5 = holeLinie(*this, 5, skaliert(kLinie[5]), n, p5);
    const double* r6 = holeLinie(*this, 6, skaliert(kLinie[6]), n, p6);
    const double* r7 = holeLinie(*this, 7, skaliert(kLinie[7]), n, p7);
    const double* r9 = holeLinie(*this, 9, skaliert(kLinie[9]), n, p9);
    const double* r10 = holeLinie(*this, 10, skaliert(kLinie[10]), n, p10);
    const double* r11 = holeLinie(*this, 11, skaliert(kLinie[11]), n, p11);
    const double vorA = r7[n - 1], vorB0 = r11[n - 1];
    constexpr double kKreuz = 0.7299091618559801;
    const uint32_t t0 = hallZeit;
    auto modAllpass = [&](int j, double in, double hinten, uint32_t zeit) {
        const int ii = int(abrunden<R>(hinten));
        const double f = hinten - ii;
        const double* a = rv + kBasis[j];
        auto bei = [&](int h) { return a[(zeit - uint32_t(h)) & kMaske[j]]; };
        const double x0 = bei(ii - 1), x1 = bei(ii), x2 = bei(ii + 1), x3 = bei(ii + 2);
        const double dd = x1 + 0.5 * f * (x2 - x0 + f * (2.0 * x0 - 5.0 * x1 + 4.0 * x2 - x3 + f * (3.0 * (x1 - x2) + x3 - x0)));
        const double ww = in - 0.7 * dd;
        rv[kBasis[j] + (zeit & kMaske[j])] = ww;
        return dd + 0.7 * ww;
    };
    // (every line is a ring of its own: writing one leaves the others' runs
    // as they were read)
    {
        double kz = kreuz[0], dm = daempf[0], vorB = letztB;
        double* w5 = zielLinie(*this, 5, n, q5);
        double* w6 = zielLinie(*this, 6, n, q6);
        double* w7 = zielLinie(*this, 7, n, q7);
        for (int i = 0; i < n; ++i) {
            kz += (vorB - kz) * kKreuz;
            vorB = r11[i];
            double a = x[i] + gA[i] * kz;
            a = modAllpass(4, a, skaliert(kLinie[4]) + eA[i] * spanneSin[i], t0 + uint32_t(i));
            w5[i] = a;
            dm = dm * hA[i] + r5[i] * (1.0 - hA[i]);
            const double ww = dm - d2A[i] * r6[i];
            w6[i] = ww;
            w7[i] = r6[i] + d2A[i] * ww;
        }
        kreuz[0] = kz;
        daempf[0] = dm;
        legeLinie(*this, 5, n, w5, q5);
        legeLinie(*this, 6, n, w6, q6);
        legeLinie(*this, 7, n, w7, q7);
    }
    {
        double kz = kreuz[1], dm = daempf[1];
        double* w9 = zielLinie(*this, 9, n, q5);
        double* w10 = zielLinie(*this, 10, n, q6);
        double* w11 = zielLinie(*this, 11, n, q7);
        for (int i = 0; i < n; ++i) {
            kz += (r7[i] - kz) * kKreuz;
            double b = x[i] + gA[i] * kz;
            b = modAllpass(8, b, skaliert(kLinie[8]) + eA[i] * spanneCos[i], t0 + uint32_t(i));
            w9[i] = b;
            dm = dm * hA[i] + r9[i] * (1.0 - hA[i]);
            const double ww = dm - d2A[i] * r10[i];
            w10[i] = ww;
            w11[i] = r10[i] + d2A[i] * ww;
        }
        kreuz[1] = kz;
        daempf[1] = dm;
        legeLinie(*this, 9, n, w9, q5);
        legeLinie(*this, 10, n, w10, q6);
        legeLinie(*this, 11, n, w11, q7);
    }
    letztA = vorA;
    letztB = vorB0;
    // the output taps, read after each sample's step as `mische` reads them
    alignas(32) double nL[kSpanne], nR[kSpanne];
    for (int i = 0; i < n; ++i) nL[i] = nR[i] = 0.0;
    for (int t = 0; t < 7; ++t) {
        const double* d = holeLinie(*this, kLinks[t].linie, skaliert(kLinks[t].laenge) - 1, n, pd);
        const double* w = holeLinie(*this, kRechts[t].linie, skaliert(kRechts[t].laenge) - 1, n, pw);
        const double vl = kLinks[t].vz, vr = kRechts[t].vz;
        for (int i = 0; i < n; ++i) {
            nL[i] += vl * d[i];
            nR[i] += vr * w[i];
        }
    }
    hallZeit += uint32_t(n);

    const double gf = gFarbe / (1.0 + gFarbe);
    const double G = 9.5 * sDramt + 0.5;
    constexpr double t025 = 0.24491866240370913; // tanh(0.25)
    const double norm = merke(mDriveG, G, [](double g) { return 1.0 / std::max(0.3, tanhS(g)); });
    const double gainLinNeu = merke(mGain, sGain, [](double db) { return std::pow(10.0, db / 20.0); });
    for (int i = 0; i < n; ++i) {
        const double nassL0 = nL[i] * 0.6, nassR0 = nR[i] * 0.6;
        const double hw = wA[i];
        const double l = (0.5 + hw) * nassL0 + (0.5 - hw) * nassR0;
        const double r = (0.5 + hw) * nassR0 + (0.5 - hw) * nassL0;
        const double lowL = tiefpass1(farbe[0], l, gf), lowR = tiefpass1(farbe[1], r, gf);
        const double nassL = lowL * ftA[i] + (l - lowL) * fhA[i];
        const double nassR = lowR * ftA[i] + (r - lowR) * fhA[i];
        const double m_r = spanneMr[i], m_d = spanneMd[i];
        double ch[2] = {spanneL[i] * (1.0 - m_r) + nassL * m_r * 1.6, spanneR[i] * (1.0 - m_r) + nassR * m_r * 1.6};

        // swept drive
        const double gd = spanneGd[i], gk = spanneGk[i];
        double vvK[2], vpK[2];
        for (int k = 0; k < 2; ++k) {
            double* z = driveF[k];
            const double xx = ch[k];
            const double hp = (xx - (1.0 + gd) * z[0] - z[1]) * gk;
            const double bp = z[0] + gd * hp;
            const double lp = z[1] + gd * bp;
            z[0] = 2.0 * bp - z[0];
            z[1] = 2.0 * lp - z[1];
            vvK[k] = (xx - 0.8 * bp) * G + 0.25;
            vpK[k] = driveAlt[k];
            driveAlt[k] = vvK[k];
        }
        if (m_d != 0.0) {
            const V4 lc = lnCoshV(V4{vvK[0], vvK[1], vpK[0], vpK[1]});
            for (int k = 0; k < 2; ++k) {
                const double vv = vvK[k], vp = vpK[k], dv = vv - vp;
                double form;
                if (std::fabs(dv) < 0.0001) {
                    form = tanhS((vv + vp) * 0.5);
                } else {
                    form = (lc[k] - lc[2 + k]) / dv;
                }
                const double drive = (form - t025) * norm;
                ch[k] = ch[k] * (1.0 - m_d) + drive * m_d;
            }
        }

        // DC blocker, gain, limiter
        double o[2];
        for (int k = 0; k < 2; ++k) {
            const double y = ch[k] - dcEin[k] + dcPol * dcAus[k];
            dcEin[k] = ch[k];
            dcAus[k] = y;
            double v = y * gainLinNeu;
            if (std::fabs(v) > 0.6) v = std::copysign(0.6 + 0.2913 * tanhS((std::fabs(v) - 0.6) / 0.2913), v);
            o[k] = v;
        }
        L[i] = T(o[0]);
        R_[i] = T(o[1]);
    }
}

// A resting block: the voices have ended, the mix stage sleeps, the inputs
// and smoothers stand still. What runs free advances exactly as the ticks
// would have moved it.
template <bool R>
QIV_INNEN void Kern::ruhRumpf(int n)
{
    if (n <= 0) return;
    zaehler = double((int64_t(zaehler) + n) % 32);
    const double druck = sAt;
    double rate[kStimmen], ph[kStimmen];
    for (int v = 0; v < kStimmen; ++v) {
        double* s = st[v];
        const double logF = oktave(v) + s[TON] + p[OCTAVE];
        const double mod = s[MWERT];
        const double trackExp = logF + kLog2Tracking;
        double r = lfoBasis;
        const double e = (p[ATLFO] * druck + p[MLFO] * mod) * 2.0 + p[LKTRK] * trackExp;
        if (e != 0.0) r *= exp2S(e);
        rate[v] = std::min(r, 21600.0);
        ph[v] = lfoPhase[v];
    }
    // the seven phases side by side in registers, each stepped as its tick steps it
    static_assert(kStimmen == 5, "one phase per voice below");
    double p0 = ph[0], p1 = ph[1], p2 = ph[2], p3 = ph[3], p4 = ph[4], hp = hallPhase, dp = drivePhase;
    const double r0 = rate[0], r1 = rate[1], r2 = rate[2], r3 = rate[3], r4 = rate[4];
    for (int i = 0; i < n; ++i) {
        p0 = wrap1(p0 + r0 * kInvSr);
        p1 = wrap1(p1 + r1 * kInvSr);
        p2 = wrap1(p2 + r2 * kInvSr);
        p3 = wrap1(p3 + r3 * kInvSr);
        p4 = wrap1(p4 + r4 * kInvSr);
        hp = wrap1(hp + 1.0 / 60000.0);
        dp = wrap1(dp + 1.0 / 120000.0);
    }
    hallPhase = hp;
    drivePhase = dp;
    const double neu[kStimmen] = {p0, p1, p2, p3, p4};
    for (int v = 0; v < kStimmen; ++v) lfoPhase[v] = neu[v];
}

bool Kern::kannRuhen() const
{
    if (!mixSchlaeft || init < 0.5 || ruhigSeit < 64) return false;
    return ruhtGeprueft(*this);
}

// The rest of the check, built like the tick so that the smoothers' steps
// round as they do there.
template <bool R>
QIV_INNEN bool Kern::ruhtRumpf() const
{
    // the wandering LFO draws from the voices' random sequence even at rest
    if (int(std::floor(p[LSHAPE] + 0.5)) >= 4) return false;
    for (int v = 0; v < kStimmen; ++v)
        if (st[v][ASTUFE] != 0.0 || st[v][MSTUFE] != 0.0 || st[v][KLANG] != 0.0) return false;
    const double c = c5;
    const std::pair<double, double> glatt[] = {
        {sCut, mCut.wert}, {sReso, p[RESO]},     {sOsc, p[OSCLEV]},  {sColor, p[COLOR]}, {sSub, p[SUBLEV]},
        {sPink, p[PNOISE]}, {sFold, p[WFOLD]},   {sPd, p[PD]},       {sSpread, p[SPREAD]}, {sRvamt, p[RVAMT]},
        {sRvmix, p[RVMIX]}, {sDramt, p[DRAMT]},  {sDrmix, p[DRMIX]}, {sFxcol, p[FXCOL]}, {sGain, p[GAIN]},
        {sAt, at}};
    for (const auto& [wert, ziel] : glatt)
        if (!gen::glaettungRuht(wert, ziel, c)) return false;
    return true;
}

void Kern::eingaengeGeschrieben()
{
    double jetzt[sizeof ruheEin / sizeof(double)];
    double* z = jetzt;
    z = std::copy(p, p + ANZAHL_EINGAENGE, z);
    *z++ = at;
    *z++ = bpm;
    for (const double* a : {vf, gate, vg, onc, gl}) z = std::copy(a, a + kStimmen, z);
    if (std::memcmp(jetzt, ruheEin, sizeof jetzt) == 0) return;
    std::memcpy(ruheEin, jetzt, sizeof jetzt);
    schalterGueltig = false;
    ruhigSeit = 0;
    if (mixSchlaeft) {
        mixSchlaeft = false;
        mixWaechter.zurueck();
    }
}

namespace {
#ifdef QIV_ZWEI_VARIANTEN
__attribute__((target("arch=x86-64-v4"))) void tickV4(Kern& k, double* out) { k.rumpf<true, 8, false>(out, 0); }
__attribute__((target("arch=x86-64-v3"))) void tickV3(Kern& k, double* out) { k.rumpf<true, 4, false>(out, 0); }
__attribute__((target("arch=x86-64-v4"))) void stimmenV4(Kern& k, double* out, int i) { k.rumpf<true, 8, true>(out, i); }
__attribute__((target("arch=x86-64-v3"))) void stimmenV3(Kern& k, double* out, int i) { k.rumpf<true, 4, true>(out, i); }
__attribute__((target("arch=x86-64-v4"))) void mischV4(Kern& k, float* L, float* R, int n) { k.mischRumpf<true, float>(L, R, n); }
__attribute__((target("arch=x86-64-v3"))) void mischV3(Kern& k, float* L, float* R, int n) { k.mischRumpf<true, float>(L, R, n); }
__attribute__((target("arch=x86-64-v3"))) void ruheV3(Kern& k, int n) { k.ruhRumpf<true>(n); }
__attribute__((target("arch=x86-64-v3"))) bool ruhtV3(const Kern& k) { return k.ruhtRumpf<true>(); }
#endif
void tickBasis(Kern& k, double* out) { k.rumpf<false, 4, false>(out, 0); }
void stimmenBasis(Kern& k, double* out, int i) { k.rumpf<false, 4, true>(out, i); }
void mischBasis(Kern& k, float* L, float* R, int n) { k.mischRumpf<false, float>(L, R, n); }
void ruheBasis(Kern& k, int n) { k.ruhRumpf<false>(n); }
bool ruhtBasis(const Kern& k) { return k.ruhtRumpf<false>(); }
} // namespace

Kern::Ausfuehrung Kern::variante([[maybe_unused]] bool befehle)
{
#ifdef QIV_ZWEI_VARIANTEN
    __builtin_cpu_init();
    if (befehle && __builtin_cpu_supports("x86-64-v4")) return tickV4;
    if (befehle && __builtin_cpu_supports("x86-64-v3")) return tickV3;
#endif
    return tickBasis;
}

namespace {
Kern::Ruht ruhtVariante()
{
#ifdef QIV_ZWEI_VARIANTEN
    return ruhtV3;
#else
    return ruhtBasis;
#endif
}
} // namespace

Kern::Ruhen Kern::ruhVariante([[maybe_unused]] bool befehle)
{
#ifdef QIV_ZWEI_VARIANTEN
    if (variante(befehle) != tickBasis) return ruheV3;
#endif
    return ruheBasis;
}

Kern::Kern()
{
    for (int i = 0; i < ANZAHL_EINGAENGE; ++i) p[i] = nimsel::kParam[tabellenZeile(i)].kopf.start;
    for (int v = 0; v < kStimmen; ++v) vg[v] = 1;
    for (double& a : fcArg) a = -1e300; // no gain computed yet
    for (double& a : panSpread) a = -1e300;
    for (double* a : {dpArg, knieArg, hArg})
        for (int i = 0; i < kBahnen; ++i) a[i] = -1e300;
    ausfuehren = variante(true);
    ruhen = ruhVariante(true);
    ruhtGeprueft = ruhen == ruheBasis ? ruhtBasis : ruhtVariante();
    // the span path in the same instruction set as the tick
    stimmenAusf = stimmenBasis;
    mischAusf = mischBasis;
#ifdef QIV_ZWEI_VARIANTEN
    if (ausfuehren == tickV4) {
        stimmenAusf = stimmenV4;
        mischAusf = mischV4;
    } else if (ausfuehren == tickV3) {
        stimmenAusf = stimmenV3;
        mischAusf = mischV3;
    }
#endif
    // every reverb line is read within its ring; the span is longer than
    // the longest of them
    mixWaechter = gen::StilleWaechter(32768);
}

void Kern::tick(double* out) { ausfuehren(*this, out); }

} // namespace qivtarn::nmgen
