#include "FidrinKern.h"

#include "Varianten.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <type_traits>

namespace qivtarn::fdgen {

const double kStandard[ANZAHL_EINGAENGE] = {
    12, 0.12, 0.06, 0.9, 0.4, 1, 0, 50, 100, 6, 0.5, 0, 0, 4, 1, 0, 2, 0, 2, 8, 30, 0, 1, 6000, 20,
    50, 10, 400, 100, 300, 50, 40, 0, 30, 40, 40, 1, 0, 0,
    // anchor amplitudes
    0.38354, 0.191428, -0.665847, 0.790521, -0.499964, -0.0532052, 0.578428, -0.799824, 0.601102,
    -0.0866444, -0.473325, 0.784674, -0.683864, 0.223845, 0.353751, -0.745535, 0.745717, -0.354202,
    -0.223362, 0.683602, -0.784772, 0.47373, 0.0861439, -0.60077,
    // anchor durations
    0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5,
    0.5, 0.5, 0.5, 0.5, 0.5};

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kModul = 2147483647.0;
constexpr double kKeineTeilung = -1000000000.0;

// Half-band taps at the odd offsets 1, 3, 5, ... from the centre.
constexpr double kH23Mitte = 0.5000017527081115;
constexpr double kH23[6] = {0.3059738750915495, -0.07391238625248694, 0.022504438792349743,
                            -0.005212147899897243, 0.0006550407121215097, -9.696797692421006e-06};
constexpr double kH79Mitte = 0.4999997218513214;
constexpr double kH79[20] = {
    0.3173121015719297,     -0.10314402964036971,   0.058839721383872765,  -0.038944566435040524,
    0.0273385975064784,     -0.019647492085135203,  0.014195925676803016,  -0.01019826961712092,
    0.00722745889589848,    -0.00502093849943873,   0.003399386260387857,  -0.0022296968681797345,
    0.0014073338965897148,  -0.0008477302142306804, 0.00048199750046627423, -0.00025460598215096405,
    0.00012184377953749362, -5.0468816904007464e-05, 1.6305744058290516e-05, -2.7349831122150293e-06};

constexpr double kPan[kSchichten][kStimmen] = {
    {0, 0.5, -0.5, 0.25}, {-0.9, -0.4, -1.4, -0.65}, {0.9, 1.4, 0.4, 1.15}};

inline double klemme(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }

// tanh without the library call: a short series where it is exact to the last
// bits (the saturation at 0 dB stays there), else from one exp.
inline double tanhS(double x)
{
    const double a = std::fabs(x);
    if (a < 0.02) {
        const double q = x * x;
        return x * (1 + q * (-1.0 / 3 + q * (2.0 / 15 + q * (-17.0 / 315))));
    }
    if (a > 20) return std::copysign(1.0, x);
    const double t = std::exp(-2 * a);
    return std::copysign((1 - t) / (1 + t), x);
}
inline double runde(double x) { return std::floor(x + 0.5); }
// fmax(x, lo) and fmin(x, hi) for a bound that is not zero, without the
// library call: a NaN gives the bound, as there.
inline double mindestens(double x, double lo) { return x > lo ? x : lo; }
inline double hoechstens(double x, double hi) { return x < hi ? x : hi; }

inline double zufall(double& s)
{
    s = s * 16807.0;
    s = s - std::floor(s / kModul) * kModul;
    return s / kModul;
}

inline double verteilung(int d, double r)
{
    double x;
    switch (d) {
    case 1: {
        // beyond atan(4) the value is clamped anyway
        const double w = (r - 0.5) * kPi;
        if (w > 1.3258176636680326) return 1;
        if (w < -1.3258176636680326) return -1;
        x = 0.25 * std::tan(w);
        break;
    }
    case 2: x = 0.2 * std::log(r / (1 - r)); break;
    case 3: x = 0.3 * std::log(std::tan(r * kPi / 2)); break;
    case 4: x = std::sin((r - 0.5) * kPi); break;
    case 5: x = r < 0.5 ? 0.3 * std::log(2 * r) : -0.3 * std::log(2 * (1 - r)); break;
    default: x = 2 * r - 1; break;
    }
    return klemme(x, -1, 1);
}

inline double falte(double x)
{
    if (x > 1) x = 2 - x;
    if (x < 0) x = -x;
    return klemme(x, 0, 1);
}

inline double schranke(double x, double b)
{
    if (x > b) x = 2 * b - x;
    if (x < -b) x = -2 * b - x;
    return klemme(x, -b, b);
}

typedef double Paar __attribute__((vector_size(16)));
typedef double Vier __attribute__((vector_size(32)));

// The readout, inlined into the per-sample loop.
inline void leseInnen(const Schicht& s, int seg, int n, double t, double ip, double& y, double& m)
{
    const double a0 = s.A[seg];
    const double a1 = seg > n - 2 ? s.traeger : s.A[seg + 1];
    const double lin = a0 + (a1 - a0) * t;
    if (ip == 1) {
        // lin × 1 + a0 × 0 is lin, bit for bit
        y = lin;
        m = a1 - a0;
        return;
    }
    if (ip <= 1) {
        y = lin * ip + a0 * (1 - ip);
        m = (a1 - a0) * ip;
        return;
    }
    const double am1 = seg == 0 ? s.A[n - 1] : s.A[seg - 1];
    const double a2 = seg + 2 == n ? s.traeger : (seg + 2 == n + 1 ? s.A[1] : s.A[seg + 2]);
    const double b = 2 * am1 - 5 * a0 + 4 * a1 - a2;
    const double c = 3 * (a0 - a1) + a2 - am1;
    const double cr = a0 + 0.5 * t * ((a1 - am1) + t * (b + t * c));
    const double dcr = 0.5 * ((a1 - am1) + 2 * t * b + 3 * t * t * c);
    y = cr * (ip - 1) + lin * (2 - ip);
    m = dcr * (ip - 1) + (a1 - a0) * (2 - ip);
}

// The readout's value at four positions t of one segment at once, lane by
// lane the same operations as leseInnen.
inline __attribute__((always_inline)) void leseVier(const Schicht& s, int seg, int n, const Vier& t, double ip,
                                                    Vier& y)
{
    const double a0 = s.A[seg];
    const double a1 = seg > n - 2 ? s.traeger : s.A[seg + 1];
    const Vier A0 = {a0, a0, a0, a0}, D = {a1 - a0, a1 - a0, a1 - a0, a1 - a0};
    const Vier lin = A0 + D * t;
    if (ip == 1) {
        y = lin;
        return;
    }
    if (ip <= 1) {
        const Vier I = {ip, ip, ip, ip}, J = {1 - ip, 1 - ip, 1 - ip, 1 - ip};
        y = lin * I + A0 * J;
        return;
    }
    const double am1 = seg == 0 ? s.A[n - 1] : s.A[seg - 1];
    const double a2 = seg + 2 == n ? s.traeger : (seg + 2 == n + 1 ? s.A[1] : s.A[seg + 2]);
    const double b = 2 * am1 - 5 * a0 + 4 * a1 - a2;
    const double c = 3 * (a0 - a1) + a2 - am1;
    const Vier halb = {0.5, 0.5, 0.5, 0.5}, E = {a1 - am1, a1 - am1, a1 - am1, a1 - am1};
    const Vier B = {b, b, b, b}, C = {c, c, c, c};
    const Vier cr = A0 + halb * t * (E + t * (B + t * C));
    const Vier I1 = {ip - 1, ip - 1, ip - 1, ip - 1}, I2 = {2 - ip, 2 - ip, 2 - ip, 2 - ip};
    y = cr * I1 + lin * I2;
}

typedef long long VierI __attribute__((vector_size(32)));

inline __attribute__((always_inline)) Vier vierAus(VierI b)
{
    Vier x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}
inline __attribute__((always_inline)) VierI bitsVon(Vier x)
{
    VierI b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}
inline __attribute__((always_inline)) Vier alle(double x) { return Vier{x, x, x, x}; }

// The filter coefficients of four voices at once, in place of three library
// calls per voice and sample while a voice glides. The series below stay
// within a few units in the last place of the library's results, far below
// what any render can show; both builds run the same operations.

// log2 of four positive normal numbers: exponent, and the mantissa in
// [sqrt(1/2), sqrt(2)) through the series of atanh.
inline __attribute__((always_inline)) Vier log2Vier(Vier x)
{
    constexpr auto koeff = [] {
        struct K {
            double c[11];
        } k{};
        for (int i = 0; i < 11; ++i) k.c[i] = 2.8853900817779268 / (2 * i + 1); // 2 / ln 2 / (2i + 1)
        return k;
    }();
    const VierI b = bitsVon(x);
    VierI e = (b >> 52) - 1023;
    Vier m = vierAus((b & 0x000fffffffffffffLL) | 0x3ff0000000000000LL);
    const VierI gross = m > alle(1.4142135623730951);
    m = gross ? m * alle(0.5) : m;
    e -= gross;
    // the exponent as a double, exact for any exponent
    const Vier ed = vierAus(e + 0x4338000000000000LL) - alle(6755399441055744.0);
    const Vier s = (m - alle(1)) / (m + alle(1));
    const Vier u = s * s;
    Vier q = alle(koeff.c[10]);
    for (int i = 9; i >= 0; --i) q = q * u + alle(koeff.c[i]);
    return ed + s * q;
}

// 2^y for four values of moderate size: the nearest integer goes into the
// exponent, the rest (within ±1/2) through the power series.
inline __attribute__((always_inline)) Vier exp2Vier(Vier y)
{
    constexpr auto koeff = [] {
        struct K {
            double c[15];
        } k{};
        double t = 1;
        for (int i = 0; i < 15; ++i) {
            k.c[i] = t;
            t = t * 0.6931471805599453 / (i + 1); // ln 2 ^ i / i!
        }
        return k;
    }();
    const Vier magisch = alle(6755399441055744.0); // 1.5 × 2^52: adding it rounds to an integer
    const Vier r = y + magisch;
    const VierI n = bitsVon(r) - 0x4338000000000000LL;
    const Vier f = y - (r - magisch);
    Vier q = alle(koeff.c[14]);
    for (int i = 13; i >= 0; --i) q = q * f + alle(koeff.c[i]);
    return vierAus(bitsVon(q) + (n << 52));
}

// tan of four values in 0 .. 1.42 as the quotient of the sine and cosine series.
inline __attribute__((always_inline)) Vier tanVier(Vier z)
{
    constexpr auto koeff = [] {
        struct K {
            double s[11], c[11];
        } k{};
        double f = 1; // 1 / j!
        for (int j = 0; j <= 21; ++j) {
            if (j > 0) f = f / j;
            const double v = (j / 2) % 2 == 0 ? f : -f;
            if (j % 2 == 0) k.c[j / 2] = v;
            else k.s[j / 2] = v;
        }
        return k;
    }();
    const Vier u = z * z;
    Vier s = alle(koeff.s[10]), c = alle(koeff.c[10]);
    for (int i = 9; i >= 0; --i) {
        s = s * u + alle(koeff.s[i]);
        c = c * u + alle(koeff.c[i]);
    }
    return z * s / c;
}

} // namespace

void lese(const Schicht& s, int seg, int n, double t, double ip, double& y, double& m)
{
    leseInnen(s, seg, n, t, ip, y, m);
}

namespace {

// Clears what sounds (stage, level, filter, decimators); keeps the inputs
// taken this tick, so a note starting in the same tick as the restart after
// all notes off still sees its frequency and gate.
void stimmeLeeren(Stimme& st)
{
    const double f = st.fGlide, on = st.onGesehen, dz = st.dZufall;
    const double dw = st.dWeg, dg = st.dGlatt, dc = st.dZaehler, vt = st.vTerm;
    const double fe = st.fEin, ge = st.gEin;
    st = Stimme{};
    st.fEin = fe;
    st.gEin = ge;
    st.fGlide = f;
    st.onGesehen = on;
    st.dZufall = dz;
    st.dWeg = dw;
    st.dGlatt = dg;
    st.dZaehler = dc;
    st.vTerm = vt;
}

// Symmetric half-band FIR over the frames of the four voices (see Halbband):
// each lane one channel of one voice, every voice's sums taking the same
// operations in the same order as one voice's on its own. A frame is two
// vectors: voices 0 and 1, voices 2 and 3.

inline Paar paarBei(const double* x)
{
    Paar p;
    std::memcpy(&p, x, sizeof p);
    return p;
}

inline __attribute__((always_inline)) Vier vierBei(const double* x)
{
    Vier v;
    std::memcpy(&v, x, sizeof v);
    return v;
}
inline __attribute__((always_inline)) void legeVier(double* x, const Vier& v) { std::memcpy(x, &v, sizeof v); }

// A frame that will meet the side taps.
template <int M, int Z>
inline __attribute__((always_inline)) void schiebeArm(Halbband<M, Z>& h, const Vier& a, const Vier& b)
{
    const int w = h.i;
    legeVier(h.arm[w][0], a);
    legeVier(h.arm[w][2], b);
    legeVier(h.arm[w + M][0], a);
    legeVier(h.arm[w + M][2], b);
    h.i = w + 1 == M ? 0 : w + 1;
}

// A frame between them.
template <int M, int Z>
inline __attribute__((always_inline)) void schiebeMitte(Halbband<M, Z>& h, const Vier& a, const Vier& b)
{
    legeVier(h.mitte[h.zi][0], a);
    legeVier(h.mitte[h.zi][2], b);
    h.zi = h.zi + 1 == Z ? 0 : h.zi + 1;
}

// The outputs, right after a frame went in through schiebeArm. H side taps
// at the odd offsets 1, 3, .. from the centre, summed in B running sums (tap
// t in sum t mod B), then the sums pairwise.
template <int M, int Z, int H>
inline __attribute__((always_inline)) void fir(const Halbband<M, Z>& h, double mitte, const double (&k)[H], Vier& a,
                                              Vier& b)
{
    static_assert(H == M / 2 && Z == M / 2);
    constexpr int B = H % 4 == 0 ? 4 : 2;
    static_assert(H % B == 0);
    // the newest frame sits at `w + M`, the one of age n at `w + M - n`; tap t
    // meets the frames of age H - 1 - t and H + t
    const int w = (h.i == 0 ? M : h.i) - 1;
    const double(*nah)[kStimmen][2] = h.arm + w + M - H + 1;
    const double(*fern)[kStimmen][2] = h.arm + w + M - H;
    Vier sa[B] = {}, sb[B] = {};
    for (int t = 0; t < H; t += B)
#pragma GCC unroll 4
        for (int j = 0; j < B; ++j) {
            const Vier kt = alle(k[t + j]);
            sa[j] += kt * (vierBei(nah[t + j][0]) + vierBei(fern[-(t + j)][0]));
            sb[j] += kt * (vierBei(nah[t + j][2]) + vierBei(fern[-(t + j)][2]));
        }
    Vier suma = sa[0] + sa[1], sumb = sb[0] + sb[1];
    if constexpr (B == 4) {
        suma += sa[2] + sa[3];
        sumb += sb[2] + sb[3];
    }
    a = alle(mitte) * vierBei(h.mitte[h.zi][0]) + suma;
    b = alle(mitte) * vierBei(h.mitte[h.zi][2]) + sumb;
}

// A voice's lane of the decimators and of its last sub-sample back to zero.
void spurLeeren(Kern& k, int v)
{
    for (auto& f : k.h23.arm) f[v][0] = f[v][1] = 0;
    for (auto& f : k.h23.mitte) f[v][0] = f[v][1] = 0;
    for (auto& f : k.h79.arm) f[v][0] = f[v][1] = 0;
    for (auto& f : k.h79.mitte) f[v][0] = f[v][1] = 0;
    k.letzt[v][0] = k.letzt[v][1] = 0;
}

} // namespace

double meister(double x, double gainDb)
{
    x *= std::pow(10.0, gainDb / 20);
    const double a = std::fabs(x);
    return a > 0.8 ? std::copysign(0.8 + 0.2 * std::tanh((a - 0.8) / 0.2), x) : x;
}

Kern::Kern() { zuruecksetzen(); }

void Kern::zuruecksetzen()
{
    for (int i = 0; i < ANZAHL_EINGAENGE; ++i) p[i] = kStandard[i];
    rad = 0;
    for (int v = 0; v < kStimmen; ++v) druck[v] = freq[v] = gate[v] = onset[v] = 0;
    neustart = 0;
    kammerton = 440;
    spielt = 0;
    tempo = 120;
    viertelProTakt = 4;
    ganzerSchlag = 0;
    for (int k = 0; k < kStufen; ++k) stufen[k] = k < 12 ? 100.0 * k : 0;
    stufenZahl = 12;
    periode = 1200;
    grundton = 0;

    init = ankerZaehler = zugWert = 0;
    koeffFest = 0;
    sCut = 13;
    sReso = 0.2;
    hubMul = 1;
    freiUhr = 0;
    letzteTeilung = kKeineTeilung;
    saatGesehen = 1;
    letztePhase = schlaege = 0;
    letzterSchlag = -1;
    anzZaehler = anzIndex = anzStimme = anzCode = 0;
    anzSumme = 1;
    for (int k = 0; k < kStufen; ++k) stufenKopie[k] = 0;
    for (int k = 0; k < kPunkte; ++k) ankerA[k] = ankerD[k] = 0;
    for (auto& s : schicht) s = Schicht{};
    for (auto& s : stimme) s = Stimme{};
    std::memset(letzt, 0, sizeof letzt);
    h23 = {};
    h79 = {};
}

namespace {

// The decimation of the four voices' sub-samples in High quality, the voices
// side by side ([sub-step][voice], left and right; a silent voice brings
// zeros): each passes on the previous one with its corrections (one
// sub-sample of delay), the 23 taps answer at sub-steps 1 and 3, the 79 taps
// at 3. Outside the tick, built for each variant, so that the tick keeps its
// registers for the rest.
using Spuren = Paar[kStimmen];

inline __attribute__((always_inline)) void dezimiereRumpf(Kern& k, const Spuren* akt, const Spuren* vor,
                                                          double ausSkala, Spuren& roh)
{
    const Vier skala = alle(ausSkala);
    const auto bei = [](const Spuren& x, int v) { return vierBei(&x[v][0]); };
    Vier a = (vierBei(k.letzt[0]) + bei(vor[0], 0)) * skala;
    Vier b = (vierBei(k.letzt[2]) + bei(vor[0], 2)) * skala;
    schiebeMitte(k.h23, a, b);
    a = (bei(akt[0], 0) + bei(vor[1], 0)) * skala;
    b = (bei(akt[0], 2) + bei(vor[1], 2)) * skala;
    schiebeArm(k.h23, a, b);
    fir(k.h23, kH23Mitte, kH23, a, b);
    schiebeMitte(k.h79, a, b);
    a = (bei(akt[1], 0) + bei(vor[2], 0)) * skala;
    b = (bei(akt[1], 2) + bei(vor[2], 2)) * skala;
    schiebeMitte(k.h23, a, b);
    a = (bei(akt[2], 0) + bei(vor[3], 0)) * skala;
    b = (bei(akt[2], 2) + bei(vor[3], 2)) * skala;
    schiebeArm(k.h23, a, b);
    fir(k.h23, kH23Mitte, kH23, a, b);
    schiebeArm(k.h79, a, b);
    fir(k.h79, kH79Mitte, kH79, a, b);
    legeVier(&roh[0][0], a);
    legeVier(&roh[2][0], b);
    std::memcpy(k.letzt, akt[3], sizeof k.letzt);
}

__attribute__((noinline)) void dezimiereBasis(Kern& k, const Spuren* akt, const Spuren* vor, double ausSkala,
                                              Spuren& roh)
{
    dezimiereRumpf(k, akt, vor, ausSkala, roh);
}

QIV_V3 __attribute__((noinline)) void dezimiereV3(Kern& k, const Spuren* akt, const Spuren* vor, double ausSkala,
                                                  Spuren& roh)
{
    dezimiereRumpf(k, akt, vor, ausSkala, roh);
}

// The values made from the parameters alone (the transcendental work among
// them), made only when a parameter changed.
void koeffNeu(Kern& k)
{
    std::memcpy(k.koeffFuer, k.p, sizeof(k.p));
    k.koeffGueltig = 1;
    k.kCg = std::exp(-3 / (std::fmax(1.0, k.p[GLIDE]) * 48));
    k.kCd = std::exp(-3 / (std::fmax(1.0, k.p[DECAY]) * 48));
    k.kCr = std::exp(-3 / (std::fmax(1.0, k.p[RELEASE]) * 48));
    k.kAtt = 1 / (std::fmax(1.0, k.p[ATTACK]) * 48);
    k.kSus = k.p[SUSTAIN] / 100;
    k.kDHalt = std::floor(48000 / std::fmax(0.01, k.p[DRATE]));
    k.kDGlatt = std::exp(-2 * k.p[DRATE] / 48000);
    const double gs = std::tan(kPi * 21600 * std::pow(1.0 / 72, k.p[SMOOTH] / 100) / 48000);
    k.kG = gs / (1 + gs);
    k.kK = std::pow(10.0, k.p[SAT] / 20) - 1 + 0.001;
    k.kTk = std::tanh(k.kK);
    k.kGain = std::pow(10.0, k.p[GAIN] / 20);
    k.kCutZiel = std::log2(std::fmax(20.0, k.p[CUTOFF]));
    const double breite = k.p[WIDTH] / 100;
    k.kN = int(klemme(runde(k.p[POINTS]), 3, 24));
    k.kSchichtZahl = int(klemme(runde(k.p[LAYERS]), 1, 3));
    k.kIp = klemme(k.p[INTERP] * 0.02, 0, 2);
    k.kSperre = klemme(k.p[LOCK] / 100, 0, 1);
    k.kRsModus = int(runde(k.p[RSMODE]));
    k.kDist = int(runde(k.p[DIST]));
    k.kSchrittWeg = k.p[SWALK] * 0.003;
    k.kHoch = k.p[QUALITY] > 0.5 ? 1 : 0;
    k.kAusSkala = 0.5 / mindestens(k.p[ABAR], 0.1);
    k.kFtyp = int(klemme(runde(k.p[FTYPE]), 0, 3));
    k.kC240 = 1 - std::exp(-1.0 / 240);
    k.kCChaos = 1 - std::exp(-1.0 / 960);
    const double schichtGain = 1 / std::sqrt(double(int(k.kSchichtZahl)));
    for (int l = 0; l < kSchichten; ++l)
        for (int v = 0; v < kStimmen; ++v) {
            const double wnk = (klemme(kPan[l][v] * breite, -1, 1) + 1) * kPi / 4;
            k.kPanL[l][v] = std::cos(wnk);
            k.kPanR[l][v] = std::sin(wnk);
            k.kGl[l][v] = k.kPanL[l][v] * schichtGain;
            k.kGr[l][v] = k.kPanR[l][v] * schichtGain;
        }
}

bool koeffAlt(const Kern& k)
{
    return k.koeffGueltig < 0.5 || std::memcmp(k.koeffFuer, k.p, sizeof(k.p)) != 0;
}

} // namespace

namespace {

// The per-tick values a cycle start reads.
struct ZyklusWerte {
    int N, dist, Q;
    double schrittWeg, abar, sperre;
};

// The Cauchy distribution of verteilung for n draws in place, four at a
// time (the last four padded).
inline __attribute__((always_inline)) void cauchyReihe(double* x, int n)
{
    const Vier grenze = alle(1.3258176636680326); // beyond atan(4) the value is clamped anyway
    for (int k = 0; k < n; k += 4) {
        Vier r = alle(0.5);
        for (int j = 0; j < 4 && k + j < n; ++j) r[j] = x[k + j];
        const Vier w = (r - alle(0.5)) * alle(kPi);
        Vier y = alle(0.25) * tanVier(w);
        y = y < alle(-1) ? alle(-1) : (y > alle(1) ? alle(1) : y);
        y = w > grenze ? alle(1) : (w < -grenze ? alle(-1) : y);
        for (int j = 0; j < 4 && k + j < n; ++j) x[k + j] = y[j];
    }
}

// 1. a new cycle of layer l of voice v: the walk (or the reseed), the layer
// frequency and the durations. f and chaosMul are the voice's.
inline __attribute__((always_inline)) void neuerZyklusRumpf(Kern& kern, Schicht& s, int v, int l,
                                                            const ZyklusWerte& z, double f, double chaosMul)
{
    s.seg = 0;
    const double req = s.neuSaat;
    s.neuSaat = 0;
    if (req <= 0.5) {
        s.A[0] = s.traeger;
        const double as = kern.p[ASTEP] * kern.hubMul * chaosMul;
        const double ds = kern.p[DSTEP] * kern.hubMul * chaosMul;
        // The draws first, in the generator's order; then their distributions,
        // the Cauchy one four at a time. A draw whose step is 0 changes
        // nothing, so its distribution is not evaluated.
        double gezogen[4][kPunkte];
        for (int k = 0; k < z.N; ++k)
            for (int j = 0; j < 4; ++j) gezogen[j][k] = zufall(s.zufall);
        const bool gebraucht[4] = {as != 0, ds != 0, z.schrittWeg != 0, z.schrittWeg != 0};
        for (int j = 0; j < 4; ++j) {
            if (!gebraucht[j])
                for (int k = 0; k < z.N; ++k) gezogen[j][k] = 0;
            else if (z.dist == 1)
                cauchyReihe(gezogen[j], z.N);
            else
                for (int k = 0; k < z.N; ++k) gezogen[j][k] = verteilung(z.dist, gezogen[j][k]);
        }
        for (int k = 0; k < z.N; ++k) {
            const double d1 = gezogen[0][k], d2 = gezogen[1][k], d3 = gezogen[2][k], d4 = gezogen[3][k];
            s.SA[k] = falte(s.SA[k] + d3 * z.schrittWeg);
            s.SD[k] = falte(s.SD[k] + d4 * z.schrittWeg);
            double a = schranke((k == 0 ? s.traeger : s.A[k]) + as * s.SA[k] * d1, z.abar);
            if (kern.zugWert > 0) a += (klemme(kern.ankerA[k], -1, 1) * z.abar - a) * kern.zugWert;
            if (k == 0)
                s.traeger = a;
            else
                s.A[k] = a;
            double e = falte(s.D[k] + ds * s.SD[k] * d2);
            if (kern.zugWert > 0) e += kern.zugWert * (klemme(kern.ankerD[k], 0, 1) - e);
            s.D[k] = e;
        }
    } else {
        const double extra =
            kern.p[RSMODE] < 0.5 ? v * 104729.0 + std::fmod(kern.onset[v], 997.0) * 3571.0 : 0.0;
        s.zufall = std::fmod(l * 7919.0 + (kern.p[SEED] + 1) * 48271.0 + extra + 1, 2147483646.0) + 1;
        const double alt = s.traeger;
        for (int k = 0; k < kPunkte; ++k) {
            s.A[k] = std::sin(k * 2.399963 + l * 1.1 + 0.5) * z.abar * 0.8;
            s.D[k] = 0.5;
            s.SA[k] = s.SD[k] = 1;
        }
        s.traeger = std::sin(l * 1.1 + 0.5) * z.abar * 0.8;
        if (req < 1.5) s.A[0] = alt;
    }
    // layer frequency
    double fL = f;
    if (kern.p[SNAP] > 0.5 && fL > 0) {
        const double per = kern.periode;
        double c = (std::log2(fL / kern.kammerton) * 12 + 69 - kern.grundton) * 100;
        c = c - std::floor(c / per) * per;
        const int n = int(klemme(kern.stufenZahl, 0, kStufen));
        double best = 0;
        bool da = false;
        for (int j = 0; j < n; ++j) {
            const double sj = kern.stufenKopie[j];
            const double kand[3] = {sj - c, sj - per - c, sj + per - c};
            for (double x : kand)
                if (!da || std::fabs(x) < std::fabs(best)) {
                    best = x;
                    da = true;
                }
        }
        fL *= std::exp2(best / 1200);
    }
    if (l == 1) fL *= std::exp2(kern.p[SPREAD] / 1200);
    if (l == 2) fL *= std::exp2(-kern.p[SPREAD] / 1200);
    if (!(fL >= 1)) fL = 1;
    const double P = z.Q * 48000 / fL;
    double S = 0;
    for (int k = 0; k < z.N; ++k) {
        s.W[k] = std::exp2((2 * s.D[k] - 1) * kern.p[DBAR] * 3) * P / z.N;
        S += s.W[k];
    }
    const double fak = std::pow(P / S, z.sperre);
    for (int k = 0; k < z.N; ++k) s.W[k] = mindestens(s.W[k] * fak, 1.0);
}

// Built for each variant (the draws' floors become single instructions).
__attribute__((noinline)) void neuerZyklusBasis(Kern& kern, Schicht& s, int v, int l, const ZyklusWerte& z,
                                                double f, double chaosMul)
{
    neuerZyklusRumpf(kern, s, v, l, z, f, chaosMul);
}

QIV_V3 __attribute__((noinline)) void neuerZyklusV3(Kern& kern, Schicht& s, int v, int l, const ZyklusWerte& z,
                                                    double f, double chaosMul)
{
    neuerZyklusRumpf(kern, s, v, l, z, f, chaosMul);
}

} // namespace

void Kern::blockAnfang()
{
    if (koeffAlt(*this)) koeffNeu(*this);
    koeffFest = 1;
}

template <int Variante>
inline __attribute__((always_inline)) void Kern::rumpf(double phase, double* out)
{
    // the values made from the parameters alone (checked once for a block
    // when the caller says so)
    if (koeffFest < 0.5 && koeffAlt(*this)) koeffNeu(*this);
    // 1. first-tick set-up
    if (init < 0.5) {
        for (auto& s : schicht) {
            s = Schicht{};
            for (int k = 0; k < kPunkte; ++k) s.SA[k] = s.SD[k] = s.W[k] = 1;
        }
        for (auto& s : stimme) s = Stimme{};
        std::memset(letzt, 0, sizeof letzt);
        h23 = {};
        h79 = {};
        ankerZaehler = zugWert = 0;
        hubMul = 1;
        freiUhr = 0;
        letzteTeilung = kKeineTeilung;
        letztePhase = schlaege = 0;
        letzterSchlag = -1;
        anzZaehler = anzIndex = anzStimme = anzCode = 0;
        anzSumme = 1;
        for (int k = 0; k < kPunkte; ++k) ankerA[k] = ankerD[k] = 0;
        for (int k = 0; k < kStufen; ++k) stufenKopie[k] = 0;
        sCut = std::log2(std::fmax(20.0, p[CUTOFF]));
        sReso = p[RESO] / 100;
        saatGesehen = p[SEED];
        init = 1;
    }
    // 2. voice inputs
    for (int v = 0; v < kStimmen; ++v) {
        stimme[v].fEin = freq[v];
        stimme[v].gEin = gate[v];
    }
    // 3. restart after all notes off
    if (neustart > 0.5) {
        letzteTeilung = kKeineTeilung;
        hubMul = 1;
        freiUhr = 0;
        saatGesehen = p[SEED];
        sCut = std::log2(std::fmax(20.0, p[CUTOFF]));
        sReso = p[RESO] / 100;
        for (auto& st : stimme) stimmeLeeren(st);
        std::memset(letzt, 0, sizeof letzt);
        h23 = {};
        h79 = {};
        for (auto& s : schicht) s.offen = 0;
    }
    // 4. anchor pull
    zugWert = klemme(p[PULL] / 100, 0, 1);
    if (zugWert > 0) {
        if (ankerZaehler < 0.5) {
            for (int k = 0; k < kPunkte; ++k) {
                ankerA[k] = p[GA0 + k];
                ankerD[k] = p[GD0 + k];
            }
            ankerZaehler = 32;
        } else {
            ankerZaehler -= 1;
        }
    }
    // 5. key snapshot
    if (p[SNAP] > 0.5)
        for (int k = 0; k < kStufen; ++k) stufenKopie[k] = stufen[k];
    // 6. note starts
    for (int v = 0; v < kStimmen; ++v) {
        Stimme& st = stimme[v];
        if (onset[v] == st.onGesehen) continue;
        st.onGesehen = onset[v];
        if (st.stufe <= 0.5) st.fGlide = st.fEin;
        st.stufe = 1;
        st.vel = st.gEin;
        const double u = std::pow(std::fmax(st.gEin, 0.0), 2.0 / 3.0) * 127 - 95;
        const double c = klemme(u, -7, 7);
        st.vTerm = klemme((u - c) / (u > 0 ? 25.0 : 88.0), -1, 1);
        anzStimme = v;
        st.chaos = rad * p[WHCHAOS] * 0.04 + p[VELCHAOS] * 0.02 * st.vTerm + druck[v] * p[ATCHAOS] * 0.04;
        for (int l = 0; l < kSchichten; ++l) {
            Schicht& s = schicht[v * kSchichten + l];
            s.neuSaat = 2;
            s.seg = 99;
            s.pos = 0;
            s.offen = 0;
        }
        st.dZufall = v * 104729.0 + (p[SEED] + 1) * 69069.0 + 18;
        st.dWeg = st.dGlatt = st.dZaehler = 0;
    }
    // 7. block values
    const int N = int(kN);
    const int nSchichten = int(kSchichtZahl);
    const double ip = kIp;
    const double sperre = kSperre;
    const double c240 = kC240;
    sCut += (kCutZiel - sCut) * c240;
    sReso += (p[RESO] / 100 - sReso) * c240;
    // 8. beat tracking
    if (letztePhase - phase > 0.5) schlaege += 1;
    letztePhase = phase;
    if (phase > 0.2 && phase < 0.8 && ganzerSchlag != letzterSchlag) {
        schlaege = ganzerSchlag;
        letzterSchlag = ganzerSchlag;
    }
    // 9. clocks
    // below twice the modulus one subtraction is the remainder, exactly
    freiUhr += mindestens(tempo, 1.0) / 60 / 48000;
    if (freiUhr >= 64) freiUhr = freiUhr < 128 ? freiUhr - 64 : std::fmod(freiUhr, 64.0);
    const double uhr = spielt > 0.5 ? phase + schlaege : freiUhr;
    // 10. seed change
    if (p[SEED] != saatGesehen) {
        saatGesehen = p[SEED];
        for (auto& s : schicht)
            if (s.neuSaat <= 0.5) s.neuSaat = 1;
    }
    // 11. tempo-synced reseeding
    const int m = int(kRsModus);
    double laenge = 0;
    if (m >= 1 && m <= 4) laenge = (m == 1 ? 0.25 : m == 2 ? 0.5 : m == 3 ? 1.0 : 2.0);
    else if (m >= 5 && m <= 7) laenge = viertelProTakt * (m == 5 ? 1 : m == 6 ? 2 : 4);
    else if (m == 8) laenge = std::fmax(0.25, p[RSFREE]);
    if (laenge <= 0) {
        letzteTeilung = kKeineTeilung;
    } else {
        const double k = std::floor(uhr / laenge);
        if (k != letzteTeilung) {
            letzteTeilung = k;
            for (auto& s : schicht)
                if (s.neuSaat <= 0.5) s.neuSaat = 1;
        }
    }
    // 12. hub (at depth 0 the multiplier is exactly 1)
    if (p[HUB] == 0) {
        hubMul = 1;
    } else {
        const int hr = int(klemme(runde(p[HUBRATE]), 0, 4));
        const double hl = hr == 0 ? 1 : hr == 1 ? 2 : hr == 2 ? viertelProTakt : hr == 3 ? 2 * viertelProTakt
                                                                                         : 4 * viertelProTakt;
        double q = uhr / hl;
        q -= std::floor(q);
        const int hs = int(klemme(runde(p[HUBSHAPE]), 0, 3));
        const double w = hs == 0 ? std::sin(2 * kPi * q)
                       : hs == 1 ? std::fabs(q - 0.5) * 4 - 1
                       : hs == 2 ? 2 * q - 1
                                 : (q < 0.5 ? 1.0 : -1.0);
        hubMul = std::exp2(p[HUB] * 0.03 * w);
    }
    // 13. layer values
    const int dist = int(kDist);
    const double schrittWeg = kSchrittWeg;
    const bool hoch = kHoch > 0.5;
    const int Q = hoch ? 4 : 1;
    const double ausSkala = kAusSkala;
    const double abar = p[ABAR];

    const ZyklusWerte zw = {N, dist, Q, schrittWeg, abar, sperre};
    const double cg = kCg, cd = kCd, cr = kCr, attInk = kAtt, sustain = kSus;
    const double driftHalt = kDHalt, driftGlatt = kDGlatt, G = kG, ks = kK, tks = kTk;
    const int ftyp = int(kFtyp);
    const double daempf = 1.5 - 1.44 * sReso;
    const double cChaos = kCChaos;

    // the voices' chaos targets: the same for all but pressure and velocity
    const double radChaos = rad * p[WHCHAOS] * 0.04, atChaos = p[ATCHAOS], velChaos = p[VELCHAOS];
    double sumL = 0, sumR = 0;
    // Envelope, glide, drift and chaos of every voice first; a voice touches
    // nothing of another, so the filter coefficients of the voices can then
    // be made side by side.
    bool klingt[kStimmen];
    for (int v = 0; v < kStimmen; ++v) {
        Stimme& st = stimme[v];
        klingt[v] = false;
        if (st.stufe <= 0.5) continue;
        if (st.gEin < 0.0001 && (st.stufe == 1 || st.stufe == 2)) st.stufe = 3;
        if (st.stufe == 1) {
            st.pegel += attInk;
            if (st.pegel >= 1) {
                st.pegel = 1;
                st.stufe = 2;
            }
        } else if (st.stufe == 2) {
            st.pegel = (st.pegel - sustain) * cd + sustain;
        } else {
            st.pegel *= cr;
            if (st.pegel < 0.0001) {
                stimmeLeeren(st);
                spurLeeren(*this, v);
                continue;
            }
        }
        if (st.fEin > 0) st.fGlide += (st.fEin - st.fGlide) * (1 - cg);
        if (st.dZaehler + 1 >= driftHalt) {
            const double r = zufall(st.dZufall);
            st.dWeg = schranke(st.dWeg + (2 * r - 1) * p[DRIFT] * 0.5, p[DRIFT]);
            st.dZaehler = 0;
        } else {
            st.dZaehler += 1;
        }
        st.dWeg = klemme(st.dWeg, -p[DRIFT], p[DRIFT]);
        st.dGlatt += (st.dWeg - st.dGlatt) * (1 - driftGlatt);
        st.chaos += (radChaos + druck[v] * atChaos * 0.04 + st.vTerm * velChaos * 0.02 - st.chaos) * cChaos;
        klingt[v] = true;
    }
    if (ftyp != 0) {
        bool neu[kStimmen], eine = false;
        for (int v = 0; v < kStimmen; ++v) {
            const Stimme& st = stimme[v];
            neu[v] = klingt[v] && (st.fcGlide != st.fGlide || st.fcCut != sCut || st.fcTrk != p[KEYTRK] ||
                                   st.fcDaempf != daempf);
            eine = eine || neu[v];
        }
        if (eine) {
            const Vier fg = {stimme[0].fGlide, stimme[1].fGlide, stimme[2].fGlide, stimme[3].fGlide};
            const Vier x = (fg > alle(1.0) ? fg : alle(1.0)) / alle(261.6256);
            const Vier fc = exp2Vier(log2Vier(x) * alle(p[KEYTRK]) / alle(100) + alle(sCut));
            const Vier zc = fc < alle(20) ? alle(20) : (fc < alle(21600.0) ? fc : alle(21600.0));
            const Vier g = tanVier(alle(kPi) * zc / alle(48000));
            const Vier a1 = alle(1) / (alle(1) + g * (g + alle(daempf)));
            const Vier a2 = g * a1;
            for (int v = 0; v < kStimmen; ++v) {
                if (!neu[v]) continue;
                Stimme& st = stimme[v];
                st.fcGlide = st.fGlide;
                st.fcCut = sCut;
                st.fcTrk = p[KEYTRK];
                st.fcDaempf = daempf;
                st.fG = g[v];
                st.fA1 = a1[v];
                st.fA2 = a2[v];
            }
        }
    }
    // Each voice's layers first, then the decimators of all voices side by
    // side, then each voice's channel chain.
    alignas(32) Spuren aktV[4], vorV[4], roh;
    bool eineKlingt = false;
    for (int v = 0; v < kStimmen; ++v) {
        for (int q = 0; q < 4; ++q) aktV[q][v] = vorV[q][v] = Paar{};
        if (!klingt[v]) continue;
        eineKlingt = true;
        Stimme& st = stimme[v];
        // the chaos multiplier and the voice frequency are read at cycle starts only
        double chaosMul = -1, f = -1;
        double gl[kSchichten], gr[kSchichten];
        for (int l = 0; l < kSchichten; ++l) {
            gl[l] = kGl[l][v];
            gr[l] = kGr[l][v];
        }

        // The layers touch nothing of each other, so each runs its Q sub-steps
        // in turn with its state in registers; the sums per sub-step still add
        // the layers in their order. Left and right side by side.
        // sums of readouts and of previous-sample corrections
        const auto akt = [&](int q) -> Paar& { return aktV[q][v]; };
        const auto vor = [&](int q) -> Paar& { return vorV[q][v]; };
        auto schichten = [&](auto qk) {
        constexpr int Qk = decltype(qk)::value;
        for (int l = 0; l < nSchichten; ++l) {
            Schicht& s = schicht[v * kSchichten + l];
            const Paar g = {gl[l], gr[l]};
            int seg = int(s.seg);
            double pos = s.pos;
            bool offen = s.offen > 0.5;
            double yEnde = s.yEnde, mEnde = s.mEnde, ueber = s.ueber;
            if constexpr (Qk == 4) {
                // Mostly the four sub-steps stay inside one segment with
                // nothing pending: their readouts then go at once.
                if (!offen && seg < N) {
                    const double w = s.W[seg];
                    const double p1 = pos + 1, p2 = p1 + 1, p3 = p2 + 1, p4 = p3 + 1;
                    if (p4 < w) {
                        const Vier W4 = {w, w, w, w}, eins = {1, 1, 1, 1};
                        Vier t = Vier{pos, p1, p2, p3} / W4;
                        t = t < eins ? t : eins;
                        Vier y;
                        leseVier(s, seg, N, t, ip, y);
                        for (int q = 0; q < 4; ++q) akt(q) += Paar{y[q], y[q]} * g;
                        s.pos = p4;
                        continue;
                    }
                }
            }
            for (int q = 0; q < Qk; ++q) {
                if (seg >= N) {
                    if (f < 0) {
                        chaosMul = std::exp2(st.chaos);
                        f = st.fGlide * std::exp2(st.dGlatt / 1200);
                    }
                    if constexpr (Variante == 1)
                        neuerZyklusV3(*this, s, v, l, zw, f, chaosMul);
                    else
                        neuerZyklusBasis(*this, s, v, l, zw, f, chaosMul);
                    seg = 0;
                }
                // 2. readout
                const double w = s.W[seg];
                double y, mm;
                const double t = pos / w;
                leseInnen(s, seg, N, t < 1 ? t : 1.0, ip, y, mm);
                if (Qk == 1) {
                    pos += 1;
                    if (pos >= w) {
                        pos -= w;
                        seg += 1;
                    }
                    akt(q) += Paar{y, y} * g;
                    break;
                }
                // a pending step or kink: the current and the previous sub-sample
                // take their residuals
                if (offen) {
                    offen = false;
                    double yS, ms;
                    leseInnen(s, seg, N, 0, ip, yS, ms);
                    ms /= w;
                    const double J = yS - yEnde, dM = ms - mEnde, phi = ueber, d = 1 - phi;
                    y += -J * d * d / 2 + dM * d * d * d / 6;
                    const double vorher = J * phi * phi / 2 + dM * phi * phi * phi / 6;
                    vor(q) += Paar{vorher, vorher} * g;
                }
                if (pos + 1 >= w) {
                    double ye, me;
                    leseInnen(s, seg, N, 1, ip, ye, me);
                    yEnde = ye;
                    mEnde = me / w;
                    ueber = pos + 1 - w;
                    offen = true;
                    pos = ueber;
                    seg += 1;
                } else {
                    pos += 1;
                }
                akt(q) += Paar{y, y} * g;
            }
            s.seg = seg;
            s.pos = pos;
            s.offen = offen ? 1 : 0;
            s.yEnde = yEnde;
            s.mEnde = mEnde;
            s.ueber = ueber;
        }
        };
        if (hoch)
            schichten(std::integral_constant<int, 4>{});
        else
            schichten(std::integral_constant<int, 1>{});

        if (!hoch) roh[v] = akt(0) * Paar{ausSkala, ausSkala};
    }
    if (hoch && eineKlingt) {
        if constexpr (Variante == 1)
            dezimiereV3(*this, aktV, vorV, ausSkala, roh);
        else
            dezimiereBasis(*this, aktV, vorV, ausSkala, roh);
    }
    for (int v = 0; v < kStimmen; ++v) {
        if (!klingt[v]) continue;
        Stimme& st = stimme[v];
        // channel chain, both channels side by side, the same operations per channel
        {
            const Paar x0 = roh[v];
            const Paar Gv = {G, G};
            Paar y = x0 - paarBei(st.dcX) + Paar{0.9993455015305022, 0.9993455015305022} * paarBei(st.dcY);
            std::memcpy(st.dcX, &x0, sizeof x0);
            std::memcpy(st.dcY, &y, sizeof y);
            const Paar g1 = paarBei(st.g1), g2 = paarBei(st.g2);
            Paar vv = (y - g1) * Gv;
            y = g1 + vv;
            const Paar g1n = y + vv;
            std::memcpy(st.g1, &g1n, sizeof g1n);
            vv = (y - g2) * Gv;
            y = g2 + vv;
            const Paar g2n = y + vv;
            std::memcpy(st.g2, &g2n, sizeof g2n);
            y = Paar{tanhS(ks * y[0]), tanhS(ks * y[1])} / Paar{tks, tks};
            if (ftyp != 0) {
                const Paar g = {st.fG, st.fG}, a1 = {st.fA1, st.fA1}, a2 = {st.fA2, st.fA2};
                const Paar s1 = paarBei(st.s1), s2 = paarBei(st.s2), zwei = {2, 2}, dd = {daempf, daempf};
                const Paar band = a1 * s1 + a2 * (y - s2);
                const Paar low = s2 + g * band;
                const Paar s1n = zwei * band - s1, s2n = zwei * low - s2;
                std::memcpy(st.s1, &s1n, sizeof s1n);
                std::memcpy(st.s2, &s2n, sizeof s2n);
                y = ftyp == 1 ? low : ftyp == 2 ? dd * band : y - dd * band - low;
            }
            const double pv = st.pegel * st.vel;
            y *= Paar{pv, pv};
            sumL += y[0];
            sumR += y[1];
        }
    }
    for (double* x : {&sumL, &sumR}) {
        *x *= kGain;
        const double a = std::fabs(*x);
        if (a > 0.8) *x = std::copysign(0.8 + 0.2 * std::tanh((a - 0.8) / 0.2), *x);
    }
    out[0] = sumL;
    out[1] = sumR;
    // display code
    anzZaehler += 1;
    if (anzZaehler >= 512) {
        anzZaehler = 0;
        anzIndex += 1;
        if (anzIndex >= N) anzIndex = 0;
        const Schicht& s = schicht[int(anzStimme) * kSchichten];
        if (anzIndex < 0.5) {
            anzSumme = 0;
            for (int k = 0; k < N; ++k) anzSumme += s.W[k];
        }
        const int j = int(anzIndex);
        const double aa = hoechstens(s.A[j] / mindestens(abar, 0.05) * 0.5 + 0.5, 1.0);
        const double dd = hoechstens(N * s.W[j] / mindestens(anzSumme, 1.0) * 0.25, 1.0);
        const double ac = aa < 0 ? 0 : std::floor(aa * 511);
        const double dc = dd < 0 ? 0 : std::floor(dd * 511);
        anzCode = dc * 16384 + ac * 32 + j;
    }
    out[2] = anzCode;
}

namespace {
using Ausfuehrung = Kern::Ausfuehrung;
void tickBasis(Kern& k, double phase, double* out) { k.rumpf<0>(phase, out); }
QIV_V3 void tickV3(Kern& k, double phase, double* out) { k.rumpf<1>(phase, out); }
const Ausfuehrung kGewaehlt = varianten::waehle<Ausfuehrung>(tickBasis, tickV3);
} // namespace

// Before static initialisation: the baseline.
void Kern::tick(double phase, double* out)
{
    (ausfuehren ? ausfuehren : kGewaehlt ? kGewaehlt : tickBasis)(*this, phase, out);
}

Kern::Ausfuehrung Kern::basis() { return tickBasis; }

} // namespace qivtarn::fdgen
