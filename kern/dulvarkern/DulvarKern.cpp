#include "DulvarKern.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace qivtarn::dulvarkern {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Everything that differs between the two sizes.
template <bool Eco>
struct Mass;

template <>
struct Mass<false> {
    static constexpr double fs = 48000.0;
    static constexpr double c2 = 72.25;
    static constexpr double Cmu = 92.25380413543472;
    static constexpr double G = 17.0;
    static constexpr double pickMax = 15.999;
    static constexpr double punktMax = 14.999;
    static constexpr double tuneGleit = 1.0 / 960.0;
    static constexpr double muteTeiler = 7200.0;
    static constexpr double q = 1.0;
    static constexpr double dFaktor = 1.0;
    static constexpr double reibGlatt = 0.0005208333333333333;
    static constexpr double reibRausch = 8.0;
    static constexpr double reibVersatz = 0.004;
    static constexpr double omega = 0.00004581489286485115;
    static constexpr double dcPol = 0.9993455015305022;
};

template <>
struct Mass<true> {
    static constexpr double fs = 24000.0;
    static constexpr double c2 = 36.0;
    static constexpr double Cmu = 46.09932261661719;
    static constexpr double G = 12.0;
    static constexpr double pickMax = 10.999;
    static constexpr double punktMax = 9.999;
    static constexpr double tuneGleit = 1.0 / 480.0;
    static constexpr double muteTeiler = 3600.0;
    static constexpr double q = 2.0;
    static constexpr double dFaktor = 0.5;
    static constexpr double reibGlatt = 0.0010416666666666667;
    static constexpr double reibRausch = 16.0;
    static constexpr double reibVersatz = 0.008;
    static constexpr double omega = 9.16297857297023e-5;
    static constexpr double dcPol = 0.9986910030610042;
};

constexpr double kRuheGrenze = 1e-12; // below this energy the plate counts as silent

inline double begrenze(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }

// Soft clip above 0.6: approaches 0.8913 and never reaches it.
inline double weichBegrenzt(double y)
{
    const double a = std::fabs(y);
    if (a <= 0.6) return y;
    const double m = 0.6 + 0.2913 * std::tanh((a - 0.6) / 0.2913);
    return y < 0 ? -m : m;
}

} // namespace

template <bool Eco>
void KernT<Eco>::tabellen()
{
    auto& s = z;
    const double norm = std::sqrt(2.0 / (N + 1));
    for (int m = 0; m < 4; ++m)
        for (int k = 0; k < N; ++k) s.phi[m][k] = norm * std::sin((m + 1) * (k + 1) * kPi / (N + 1));
    for (int k = 0; k < N; ++k) s.phiT[k] = schnell::V4{s.phi[0][k], s.phi[1][k], s.phi[2][k], s.phi[3][k]};
    for (int m = 0; m < 4; ++m)
        for (int k = 0; k < N; ++k)
            for (int l = 0; l < 4; ++l) s.phi4[m][k][l] = s.phi[m][k];
    for (int m = 0; m < 4; ++m) {
        const double sm = std::sin((m + 1) * kPi / (2.0 * (N + 1)));
        s.lam[m] = 4.0 * sm * sm;
    }
    for (int m = 0; m < 4; ++m)
        for (int n = 0; n < 4; ++n) {
            const double sm = std::sin((m + 1) * kPi / (2.0 * (N + 1)));
            const double sn = std::sin((n + 1) * kPi / (2.0 * (N + 1)));
            const double l = 4.0 * s.r * sm * sm + (4.0 / s.r) * sn * sn;
            s.e[m][n] = -1.0 / (l * l);
        }
}

template <bool Eco>
double KernT<Eco>::zufallswert()
{
    constexpr double m24 = 16777216.0;
    z.zufall = std::fmod(z.zufall * 1664525.0 + 12345.0, m24);
    return 2.0 * z.zufall / m24 - 1.0;
}

template <bool Eco>
double KernT<Eco>::schlagAmplitude(double f, double D, double R, double faktor) const
{
    const double v = std::min(ein[eStaerke], 1.0);
    if (!(v >= 0.0)) return 0.0;
    const double hart = begrenze(ein[eHart], 0.0, 1.0);
    const double lage = std::pow(std::min(f / 70.0, 1.0), 2.5);
    const double a = std::pow(10.0, (3.0 * hart - 8.0) / 20.0) * lage * (6.25 / (R * R)) * (96.0 / D) * faktor
                     * std::pow(v, 1.6) / (z.E / 3.0 + 1.0);
    return std::min(0.6, a);
}

template <bool Eco>
void KernT<Eco>::schlagStarten(double f, double versatzX, double versatzY, double faktor)
{
    using M = Mass<Eco>;
    const double hart = begrenze(ein[eHart], 0.0, 1.0);
    const double ort = begrenze(ein[eOrt], 0.0, 1.0);
    Schlag& sl = z.slot[z.naechster];
    z.naechster = (z.naechster + 1) & 3;
    sl.aktiv = 1.0;
    sl.t = 0.0;
    sl.D = ((1.0 - hart) * 200.0 + 40.0) * M::dFaktor;
    sl.R = 1.0 + 2.2 * (1.0 - hart);
    sl.R2 = sl.R * sl.R;
    sl.x0 = (ort * 0.4 + 0.5) * M::G + 0.35 + versatzX;
    sl.y0 = (ort * 0.3 + 0.5) * M::G + 0.2 + versatzY;
    sl.A = schlagAmplitude(f, sl.D, sl.R, faktor);
}

template <bool Eco>
double KernT<Eco>::ausgabeStufe(int k, double pk)
{
    using M = Mass<Eco>;
    z.dcY[k] = z.dcY[k] * M::dcPol + (3.0 * pk - 3.0 * z.dcX[k]);
    z.dcX[k] = pk;
    if (z.volGueltig == 0.0 || z.volGespeichert != ein[eVol]) {
        z.volGespeichert = ein[eVol];
        z.volFaktor = std::pow(10.0, ein[eVol] / 20.0);
        z.volGueltig = 1.0;
    }
    return weichBegrenzt(z.dcY[k] * z.volFaktor);
}

// On x86-64 Linux the step is built for the baseline and for CPUs with AVX2
// and FMA (a grid vector in one register); one is chosen once. CPUs with
// AVX-512 run the AVX2 step too: on an Ice Lake server core the grid eight
// doubles wide in 512-bit vectors took half as long again (the eco plate
// twice as long), and the AVX2 step built for AVX-512 with its 32 registers
// still took a sixth longer.
#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define QIV_PLATTE_ZWEI 1
#endif

namespace {
template <bool Eco>
void schrittBasis(KernT<Eco>& k, double x) { k.schrittRumpf(x); }
#ifdef QIV_PLATTE_ZWEI
template <bool Eco>
__attribute__((target("arch=x86-64-v3"))) void schrittV3(KernT<Eco>& k, double x) { k.schrittRumpf(x); }
#endif
template <bool Eco>
using SchrittFn = void (*)(KernT<Eco>&, double);
template <bool Eco>
SchrittFn<Eco> waehle()
{
#ifdef QIV_PLATTE_ZWEI
    __builtin_cpu_init();
    if (__builtin_cpu_supports("x86-64-v3")) return &schrittV3<Eco>;
#endif
    return &schrittBasis<Eco>;
}
const SchrittFn<false> kSchrittVoll = waehle<false>();
const SchrittFn<true> kSchrittEco = waehle<true>();
} // namespace

template <bool Eco>
void KernT<Eco>::schritt(double x)
{
    SchrittFn<Eco> f = schrittWahl;
    if (f == nullptr) {
        if constexpr (Eco) f = kSchrittEco;
        else f = kSchrittVoll;
    }
    if (f == nullptr) f = &schrittBasis<Eco>; // a step before static initialisation
    f(*this, x);
}

template <bool Eco>
typename KernT<Eco>::Schritt KernT<Eco>::basisSchritt() { return &schrittBasis<Eco>; }

template <bool Eco>
inline __attribute__((always_inline)) void KernT<Eco>::schrittRumpf(double x)
{
    using M = Mass<Eco>;
    auto& s = z;

    // 1. Tables on the first step.
    if (s.init == 0.0) {
        s.r = 1.0;
        s.ir = 1.0;
        s.s = 4.0;
        s.Kp = 1.0;
        s.muMax = 0.24490982340445228;
        tabellen();
        s.o1 = 1.0;
        s.init = 1.0;
    }

    // 2. Shape and profile glide: in steps of 1/64 every 64 steps while ringing.
    {
        const double zf = begrenze(ein[eForm], 0.0, 1.0);
        const double zp = begrenze(ein[eProfil], 0.0, 1.0);
        if (zf != s.formG || zp != s.profilG) {
            bool neu = false;
            if (s.E > kRuheGrenze) {
                if (++s.gleitZaehler >= 64) {
                    s.gleitZaehler = 0;
                    s.formG += begrenze(zf - s.formG, -1.0 / 64, 1.0 / 64);
                    s.profilG += begrenze(zp - s.profilG, -1.0 / 64, 1.0 / 64);
                    neu = true;
                }
            } else {
                s.formG = zf;
                s.profilG = zp;
                s.gleitZaehler = 0;
                neu = true;
            }
            if (neu) {
                s.r = 1.0 + 0.42999999999999994 * s.formG;
                s.ir = 1.0 / s.r;
                s.s = 2.0 * s.r + 2.0 / s.r;
                const double S2 = 2.0 * s.s;
                s.muMax = 0.98 * std::sqrt(4.0 / (S2 * S2) - 3.68e-4 / S2);
                const double p = s.profilG;
                s.Kp = (((p * 0.00880719 + 0.00884111) * p + 0.06606337) * p + 1.0) * 4.0 / s.s;
                s.ap = 0.5 * p / M::c2;
                tabellen();
            }
        }
    }

    // 3. Tune glide.
    {
        const double ziel = ein[eTune];
        if (ziel != s.tuneG) {
            if (s.tuneG != 0.0 && s.E > kRuheGrenze) {
                s.tuneG += (ziel - s.tuneG) * M::tuneGleit;
                if (std::fabs(ziel - s.tuneG) < 1e-6 * ziel) s.tuneG = ziel;
            } else {
                s.tuneG = ziel;
            }
        }
    }
    const double f = s.tuneG;

    // 4. Losses and stiffness.
    const double tor = ein[eTor];
    const double muteZiel = tor < 0.5 ? ein[eDaempf] : 0.0;
    s.muteS += (muteZiel - s.muteS) * 0.002;
    // They change only with their inputs: a plate ringing on its settings
    // forms them (and their divisions) once.
    const double decay = ein[eDecay], ton = ein[eTon];
    if (s.verlustGueltig == 0 || s.vDecay != decay || s.vMute != s.muteS || s.vTon != ton || s.vProfil != s.profilG
        || s.vTune != f || s.vMuMax != s.muMax || s.vKp != s.Kp) {
        const double sigma0 = 6.9078 / (decay * 0.001 * M::fs) + s.muteS * 6.9078 / M::muteTeiler;
        double sigma1 = (s.muteS * 1e-5 + (1.0 - ton) * (1.0 - ton) * 3e-5) * M::q;
        if (s.profilG > 0.0) {
            const double g = f > 70.0 ? 70.0 / f : 1.0;
            sigma1 += s.profilG * s.profilG * 8e-6 * g * g * M::q;
        }
        sigma1 = std::min(sigma1, 9.2e-5);
        const double mu = std::min(s.muMax, f * M::Cmu * s.Kp / M::fs);
        s.mu = mu;
        s.sigma0 = sigma0;
        s.sigma1 = sigma1;
        s.inv1ps0 = 1.0 / (1.0 + sigma0);
        s.aGrenze = 1.5 * std::max(0.0, s.muMax * s.muMax / (mu * mu) - 1.0);
        s.vDecay = decay;
        s.vMute = s.muteS;
        s.vTon = ton;
        s.vProfil = s.profilG;
        s.vTune = f;
        s.vMuMax = s.muMax;
        s.vKp = s.Kp;
        s.verlustGueltig = 1;
    }
    const double sigma0 = s.sigma0, sigma1 = s.sigma1, mu = s.mu;

    // 5. A new trigger count starts a strike.
    const double reiben = ein[eReiben];
    if (ein[eAusloeser] != s.letzterAusloeser) {
        s.letzterAusloeser = ein[eAusloeser];
        const double faktor = reiben > 0.0 ? 0.04 * (1.0 - std::min(1.0, reiben)) : 0.04;
        schlagStarten(f, 0.0, 0.0, faktor);
        s.halten = 1.0;
        s.wirbelZaehler = 0.0;
        s.wirbelJitter = 0.0;
    }

    // 6. Roll: strokes while the key is held, alternating between two points.
    if (tor < 0.5) {
        s.halten = 0.0;
    } else if (ein[eWirbel] > 0.0 && s.halten != 0.0) {
        if (s.wirbelJitter == 0.0) s.wirbelJitter = 1.0 + 0.12 * zufallswert();
        const double P = M::fs / (4.0 * std::pow(6.0, ein[eWirbel]));
        if (s.wirbelZaehler + 1.0 >= s.wirbelJitter * P) {
            const double seite = 1.0 - 2.0 * s.hand;
            const double faktor = (1.0 + 0.2 * zufallswert()) * std::sqrt(1.0 - std::exp(-2.0 * sigma0 * P)) * 0.04;
            schlagStarten(f, seite * 0.6, seite * -0.4, faktor);
            s.hand = 1 - s.hand;
            s.wirbelZaehler = 0.0;
            s.wirbelJitter = 0.0;
        } else {
            s.wirbelZaehler += 1.0;
        }
    }

    // 7. Audio input force.
    const double Fein = begrenze(x, -1.0, 1.0) * 0.02;

    // (all four looked at without a branch each)
    const auto einerAktiv = [&s] {
        return (s.slot[0].aktiv != 0.0) | (s.slot[1].aktiv != 0.0) | (s.slot[2].aktiv != 0.0) | (s.slot[3].aktiv != 0.0);
    };
    bool aktiv = einerAktiv();

    // 8. Asleep: nothing to integrate until something moves the plate.
    if (s.schlaf != 0.0) {
        if (std::fabs(x) > 1e-6 || s.reibTor > 0.0 || (reiben > 0.0 && s.halten != 0.0) || aktiv) {
            s.schlaf = 0.0;
        } else {
            s.pick[0] = s.pick[1] = 0.0;
            s.E = 0.0;
            return;
        }
    }

    // the grids from their origins
    double* wn = s.w[s.ebene] + A;
    double* wAlt = s.w[1 - s.ebene] + A;
    double* Lwn = s.Lw[s.ebene] + A;
    double* LwAlt = s.Lw[1 - s.ebene] + A;
    double* const Phi = s.Phi + A;
    double* const D = s.D + A;

    // 9.-11. Laplacian, bracket, stress solve and update.
    const double bloom = ein[eBloom];
    const double kopplung = 6.0 * bloom * bloom;
    constexpr int W = P::W;
    typename P::Koeff k;
    k.inv1ps0 = s.inv1ps0;
    k.ems0 = 1.0 - sigma0;
    k.mu2 = mu * mu;
    k.zweiS1 = 2.0 * sigma1;
    double E = 0.0;
    if (s.ap != 0.0 && (s.dGueltig == 0 || s.profilAp != s.ap)) {
        P::steifigkeit(s.ap, D);
        s.profilAp = s.ap;
        s.dGueltig = 1;
    }
    if (kopplung > 0.0) {
        // alpha from the M of the last coupled step; where even the bound
        // leaves the limit above 6 bloom^2, alpha is 6 bloom^2 whatever M is,
        // and M need not be formed.
        const double a = s.aGrenze;
        double alpha = kopplung;
        if (!(s.mOffen != 0 && a / (s.mSchranke + 1e-9) >= kopplung)) {
            if (s.mOffen != 0) s.M = P::kruemmung(Phi);
            s.mOffen = 0;
            alpha = std::min(kopplung, a / (s.M + 1e-9));
        }
        // On the 16-node plate the bracket is one pass; on the 11-node one,
        // whose rows are not whole vectors, separate passes cost less. Both
        // hand the update the second and cross differences of w_n they share
        // (the 16-node plate all but w_jj, which its update forms from L and
        // w_ii). The 16-node plate keeps them in the state (their rings stay zero);
        // the 11-node one forms its products in arrays of its own.
        alignas(32) double WiiA[N % W == 0 ? 1 : G], WjjA[N % W == 0 ? 1 : G];
        alignas(32) double XA[N % W == 0 ? 1 : (N + 1) * (N + 1)];
        double* Wii = WiiA + A;
        double* Wjj = WjjA + A;
        double* X = XA;
        if constexpr (N % W == 0) {
            Wii = s.geteiltWii + A;
            Wjj = nullptr; // (formed by the update from L and w_ii)
            X = s.geteiltX;
        }
        // The 16-node plate's pass projects the bracket onto the modes itself.
        alignas(32) double T[4][N];
        typename P::Geteilt geteilt{Wii, X + A};
        if constexpr (N % W == 0) {
            geteilt.T = &T[0][0];
            geteilt.phi4 = &s.phi4[0][0][0];
            geteilt.phi = &s.phi[0][0];
        }
        // (r is 1 exactly at shape 0)
        const bool quadratisch = s.r == 1.0;
        if constexpr (N % W == 0) {
            if (quadratisch) P::template la_sx_t<true, true>(wn, Lwn, s.B, s.ir, s.r, s.s, &geteilt);
            else P::template la_sx_t<true>(wn, Lwn, s.B, s.ir, s.r, s.s, &geteilt);
        }
        else P::template la_sx_t<true>(wn, Lwn, s.B, s.ir, s.r, s.s, Wii, Wjj, X);
        if (kopplung > 1e-6) {
            double scratch[4 * N];
            double C[4][4];
            P::loesen(s.phi, s.B, scratch, s.e, Phi, C, s.phiT, N % W == 0 ? T : nullptr);
            // Phi = sum c_mn phi_m phi_n, so |Phi_ii| <= sum |c_mn| lam_m max phi^2
            // and |Phi_jj| likewise with lam_n; the second term covers the
            // rounding of the tables and of Phi (about 40 ulps of the sum
            // of |c_mn|), the factor that of max phi^2 and of this sum.
            // (sums of positive terms in whole rows: their order moves them
            // by ulps, far inside the margin)
            using V4 = schnell::V4;
            typedef long long I4 __attribute__((vector_size(32)));
            V4 spalten = schnell::alle(0.0), zeilen = schnell::alle(0.0), lamN;
            __builtin_memcpy(&lamN, s.lam, sizeof lamN);
            for (int m = 0; m < 4; ++m) {
                V4 c;
                __builtin_memcpy(&c, C[m], sizeof c);
                c = V4(I4(c) & (I4{} + ~(1LL << 63)));
                spalten += c;
                zeilen += schnell::alle(s.lam[m]) * c;
            }
            const V4 j4 = spalten * lamN;
            const double zi = (zeilen[0] + zeilen[1]) + (zeilen[2] + zeilen[3]);
            const double zj = (j4[0] + j4[1]) + (j4[2] + j4[3]);
            const double summe = (spalten[0] + spalten[1]) + (spalten[2] + spalten[3]);
            s.mSchranke = (std::max(zi, zj) + 1e-12 * summe) * (2.0 / (N + 1)) * 1.000001;
        }
        k.mu2a = k.mu2 * alpha;
        if constexpr (N % W == 0) {
            if (s.ap != 0.0)
                P::template haupt_t<true>(wn, Lwn, wAlt, LwAlt, Phi, E, s.ap, s.ir, s.r, s.s, k, nullptr, D, &geteilt);
            else if (quadratisch) // an even plate: D is 1 everywhere
                P::template haupt_t<true, false, true>(wn, Lwn, wAlt, LwAlt, Phi, E, s.ap, s.ir, s.r, s.s, k, nullptr,
                                                        nullptr, &geteilt);
            else
                P::template haupt_t<true, false>(wn, Lwn, wAlt, LwAlt, Phi, E, s.ap, s.ir, s.r, s.s, k, nullptr, nullptr,
                                                  &geteilt);
        } else {
            if (s.ap != 0.0)
                P::template haupt_t<true>(wn, Lwn, wAlt, LwAlt, Phi, E, s.ap, s.ir, s.r, s.s, k, nullptr, Wii, Wjj, X,
                                           D);
            else
                P::template haupt_t<true, false>(wn, Lwn, wAlt, LwAlt, Phi, E, s.ap, s.ir, s.r, s.s, k, nullptr, Wii, Wjj,
                                                  X);
        }
        s.mOffen = 1;
    } else {
        P::template la_sx_t<false>(wn, Lwn, nullptr, s.ir, s.r, s.s);
        k.mu2a = 0.0;
        if (s.ap != 0.0)
            P::template haupt_t<false>(wn, Lwn, wAlt, LwAlt, Phi, E, s.ap, s.ir, s.r, s.s, k, nullptr, D);
        else
            P::template haupt_t<false, false>(wn, Lwn, wAlt, LwAlt, Phi, E, s.ap, s.ir, s.r, s.s, k, nullptr);
    }
    double* wNeu = wAlt;

    // 12. Strike slots: a raised-cosine pulse in time and space.
    for (Schlag& sl : s.slot) {
        if (!aktiv) break; // none is active: none has started since the look above
        if (sl.aktiv == 0.0) continue;
        if (sl.t >= sl.D) { sl.aktiv = 0.0; continue; }
        const double zeit = sl.A * (0.5 - 0.5 * std::cos(2.0 * kPi * (sl.t + 0.5) / sl.D));
        const int i0 = std::max(1, int(std::floor(sl.y0 - sl.R)));
        const int i1 = std::min(int(std::floor(sl.y0 + sl.R)) + 1, N);
        const int j0 = std::max(1, int(std::floor(sl.x0 - sl.R)));
        const int j1 = std::min(int(std::floor(sl.x0 + sl.R)) + 1, N);
        for (int i = i0; i <= i1; ++i)
            for (int j = j0; j <= j1; ++j) {
                const double d2 = (i - sl.y0) * (i - sl.y0) + (j - sl.x0) * (j - sl.x0);
                if (d2 < sl.R2) wNeu[i * S + j] += zeit * (0.5 + 0.5 * std::cos(kPi * d2 / sl.R2));
            }
        sl.t += 1.0;
    }

    // 13. Rub and audio force at one point that circles slowly while rubbed.
    {
        const double torZiel = (reiben > 0.0 && s.halten != 0.0) ? 1.0 : 0.0;
        double v = std::min(ein[eStaerke], 1.0);
        if (!(v >= 0.0)) v = 0.0;
        const double pegelZiel = torZiel > 0.0 ? begrenze(reiben, 0.0, 1.0) * std::pow(v, 1.6) : 0.0;
        s.reibTor += (torZiel - s.reibTor) * M::reibGlatt;
        s.reibPegel += (pegelZiel - s.reibPegel) * M::reibGlatt;
        if (s.reibTor < 1e-6 && torZiel == 0.0) s.reibTor = s.reibPegel = 0.0;
        double Freib = 0.0;
        if (s.reibPegel > 0.0) {
            const double hart = begrenze(ein[eHart], 0.0, 1.0);
            const double gr = std::min(0.5, M::reibRausch / ((1.0 - hart) * 200.0 + 40.0));
            const double u = zufallswert();
            s.nu1 += (u - s.nu1) * gr;
            s.nu2 += (s.nu1 - s.nu2) * gr;
            s.nu3 += (s.nu2 - s.nu3) * M::reibVersatz;
            Freib = std::sqrt(sigma0 / 1.79890625e-5) * (s.nu2 - s.nu3) * s.reibPegel * 0.08;
        } else {
            s.nu1 = s.nu2 = s.nu3 = 0.0;
        }
        const double eingang = std::max(0.0, 1.0 - E / 4.0);
        const double F = Freib + eingang * eingang * Fein;
        if (F != 0.0) {
            const double ort = begrenze(ein[eOrt], 0.0, 1.0);
            const double zx = (ort * 0.4 + 0.5) * M::G + 0.35;
            const double zy = (ort * 0.3 + 0.5) * M::G + 0.2;
            if (s.punktX < 1.0) {
                s.punktX = zx;
                s.punktY = zy;
            } else {
                s.punktX += (zx - s.punktX) * 0.002;
                s.punktY += (zy - s.punktY) * 0.002;
            }
            s.o1 += s.o2 * M::omega;
            s.o2 -= s.o1 * M::omega;
            const double zeile = begrenze(s.punktY + 0.5 * s.reibTor * s.o2, 2.0, M::punktMax);
            const double spalte = begrenze(s.punktX + 0.8 * s.reibTor * s.o1, 2.0, M::punktMax);
            if (s.kraftGueltig == 0 || s.kraftTune != f) {
                s.kraftTune = f;
                s.kraftLage = std::pow(std::min(f / 70.0, 1.0), 2.5);
                s.kraftGueltig = 1;
            }
            const double kraft = F * s.kraftLage / (E / 3.0 + 1.0);
            const auto gewichte = [](double fr, double* g) {
                const double sn = std::sin(fr * kPi * 0.5), cs = std::cos(fr * kPi * 0.5);
                g[0] = (1.0 - sn) * 0.25;
                g[1] = (1.0 + cs) * 0.25;
                g[2] = (1.0 + sn) * 0.25;
                g[3] = (1.0 - cs) * 0.25;
            };
            const int kz = int(std::floor(zeile));
            const int ks = int(std::floor(spalte));
            if (s.zeileGueltig == 0 || s.gewZeile != zeile) {
                s.gewZeile = zeile;
                gewichte(zeile - kz, s.gz);
                s.zeileGueltig = 1;
            }
            if (s.spalteGueltig == 0 || s.gewSpalte != spalte) {
                s.gewSpalte = spalte;
                gewichte(spalte - ks, s.gs);
                s.spalteGueltig = 1;
            }
            const double* gz = s.gz;
            const double* gs = s.gs;
            // The four columns of a row as one vector.
            schnell::V4 gsv;
            __builtin_memcpy(&gsv, gs, sizeof gsv);
            for (int a = 0; a < 4; ++a) {
                double* zeileNeu = wNeu + (kz - 1 + a) * S + (ks - 1);
                schnell::V4 wz;
                __builtin_memcpy(&wz, zeileNeu, sizeof wz);
                wz += schnell::alle(kraft * gz[a]) * gsv;
                __builtin_memcpy(zeileNeu, &wz, sizeof wz);
            }
        }
    }

    // 14. Energy guard. M belongs to Phi as the update read it.
    if (s.mOffen != 0 && !(E <= 25.0)) {
        s.M = P::kruemmung(Phi);
        s.mOffen = 0;
    }
    if (!(E < 1e9)) {
        std::fill(std::begin(s.w[0]), std::end(s.w[0]), 0.0);
        std::fill(std::begin(s.w[1]), std::end(s.w[1]), 0.0);
        std::fill(std::begin(s.Lw[0]), std::end(s.Lw[0]), 0.0);
        std::fill(std::begin(s.Lw[1]), std::end(s.Lw[1]), 0.0);
        std::fill(std::begin(s.Phi), std::end(s.Phi), 0.0);
        E = 0.0;
    } else if (E > 25.0) {
        const double kk = std::max(0.99, std::sqrt(25.0 / E));
        for (int l = 0; l < 2; ++l)
            for (int x2 = 0; x2 < G; ++x2) {
                s.w[l][x2] *= kk;
                s.Lw[l][x2] *= kk;
            }
        for (double& p : s.Phi) p *= kk * kk;
        E *= kk * kk;
    }
    s.E = E;

    // 15. Pickups: bilinear velocity at two points, then swap the levels.
    {
        const double b = ein[eBreite];
        // the points change only with the width
        if (s.pickGueltig == 0 || s.pickBreite != b) {
            const double pz[2] = {(0.44 - 0.14 * b) * M::G, (0.44 + 0.14 * b) * M::G};
            const double ps[2] = {(0.37 - 0.22 * b) * M::G, (0.37 + 0.22 * b) * M::G};
            for (int c = 0; c < 2; ++c) {
                const double zi = begrenze(pz[c], 1.0, M::pickMax);
                const double sj = begrenze(ps[c], 1.0, M::pickMax);
                s.pickI[c] = int(zi);
                s.pickJ[c] = int(sj);
                s.pickFi[c] = zi - s.pickI[c];
                s.pickFj[c] = sj - s.pickJ[c];
            }
            s.pickBreite = b;
            s.pickGueltig = 1;
        }
        for (int c = 0; c < 2; ++c) {
            const int i = s.pickI[c], j = s.pickJ[c];
            const double fi = s.pickFi[c], fj = s.pickFj[c];
            const auto v = [&](int a, int bb) { return wNeu[a * S + bb] - wn[a * S + bb]; };
            s.pick[c] = (1 - fi) * ((1 - fj) * v(i, j) + fj * v(i, j + 1)) + fi * ((1 - fj) * v(i + 1, j) + fj * v(i + 1, j + 1));
        }
        s.ebene = 1 - s.ebene;
    }

    // 16. Silence long enough puts the kernel to sleep.
    aktiv = einerAktiv();
    if (E < 1e-14 && std::fabs(x) <= 1e-6 && s.reibTor <= 0.0 && std::fabs(s.dcY[0]) + std::fabs(s.dcY[1]) < 1e-7
        && !aktiv) {
        if (++s.stille >= 2400) {
            s.stille = 0;
            for (int l = 0; l < 2; ++l) {
                std::fill(std::begin(s.w[l]), std::end(s.w[l]), 0.0);
                std::fill(std::begin(s.Lw[l]), std::end(s.Lw[l]), 0.0);
            }
            std::fill(std::begin(s.Phi), std::end(s.Phi), 0.0);
            std::fill(std::begin(s.B), std::end(s.B), 0.0);
            s.E = 0.0;
            s.M = 0.0;
            s.mOffen = 0;
            s.dcY[0] = s.dcY[1] = s.dcX[0] = s.dcX[1] = 0.0;
            s.pick[0] = s.pick[1] = 0.0;
            s.schlaf = 1.0;
        }
    } else {
        s.stille = 0;
    }
}

template <bool Eco>
double KernT<Eco>::eingangsfilter(double x)
{
    // K = tan(5 pi / 24): 10 kHz at 48 kHz.
    constexpr double K = 0.76732698797896042;
    constexpr double w2 = 1.4142135623730951;
    constexpr double nenner = 1.0 + w2 * K + K * K;
    constexpr double b0 = K * K / nenner;
    constexpr double b1 = 2.0 * b0;
    constexpr double a1 = 2.0 * (K * K - 1.0) / nenner;
    constexpr double a2 = (1.0 - w2 * K + K * K) / nenner;
    const double y = b0 * x + z.fz1;
    z.fz1 = b1 * x - a1 * y + z.fz2;
    z.fz2 = b0 * x - a2 * y;
    return y;
}

template <bool Eco>
void KernT<Eco>::tick()
{
    // A non-finite input counts as silence: one NaN would otherwise stay in
    // the DC blockers for good.
    double x = eingangswert;
    if (!std::isfinite(x)) x = 0.0;

    if constexpr (!Eco) {
        schritt(x);
        aus[0] = ausgabeStufe(0, z.pick[0]);
        aus[1] = ausgabeStufe(1, z.pick[1]);
    } else {
        z.phase += 0.5;
        const double schritte = std::floor(z.phase);
        z.phase -= schritte;
        const double vorher = z.gefiltert[3];
        const double jetzt = eingangsfilter(x);
        z.gefiltert[0] = z.gefiltert[1];
        z.gefiltert[1] = z.gefiltert[2];
        z.gefiltert[2] = z.gefiltert[3];
        z.gefiltert[3] = jetzt;
        if (schritte >= 1.0) {
            schritt(vorher);
            for (int c = 0; c < 2; ++c) {
                double* h = z.schritte[c];
                h[0] = h[1];
                h[1] = h[2];
                h[2] = h[3];
                h[3] = ausgabeStufe(c, z.pick[c]);
            }
        }
        const double t = z.phase;
        for (int c = 0; c < 2; ++c) {
            const double* h = z.schritte[c];
            const double y = 0.5 * (2.0 * h[1] + (-h[0] + h[2]) * t + (2.0 * h[0] - 5.0 * h[1] + 4.0 * h[2] - h[3]) * t * t
                                    + (-h[0] + 3.0 * h[1] - 3.0 * h[2] + h[3]) * t * t * t);
            aus[c] = begrenze(y, -0.8912, 0.8912);
        }
    }
}

template struct KernT<false>;
template struct KernT<true>;

Kerne::Kerne() : voll(std::make_unique<KernVoll>()), eco(std::make_unique<KernEco>())
{
    setp(eTune, 70.0);
    setp(eBloom, 0.6);
    setp(eHart, 0.5);
    setp(eDecay, 8000.0);
    setp(eTon, 0.7);
    setp(eBreite, 0.6);
}

} // namespace qivtarn::dulvarkern
