// Brontal's sound: the per-sample voice step, bend and glide following, and
// the output chain (distance low-pass, cabinet with drive, limiter, clipper).
#include "BrontalIntern.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// A second build of the mode loop for AVX2 machines, chosen once at start.
// Both builds compute the same operations in the same order (no FMA).
#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
#define QIV_BRONTAL_AVX2 1
#endif

namespace qivtarn::brontal {

namespace {

// Renders the engine's sound sample by sample, one stretch of a buffer per call of teil.
// blockEinstellungen turns parameters and link values into the constants teil reads, so a change
// is heard only once it has run. For each sample teil moves pending bends, lets stimmeTick add the
// voices to a stereo sum, and sends that sum through distance, cabinet, drive, limiter and
// clipper. Bend and glide both go through neuModen, which swaps a voice's mode coefficients while
// its resonators keep ringing. The voices draw from one noise state, so their order is part of the
// result.
constexpr double kPi = 3.14159265358979323846;

double klemme(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }

struct Entwurf {
    int art; // 0 high-pass, 1 low-pass, 2 peak
    double f, q, db;
};

// Sections 1..6 (Wood) and 7..13 (Clean or Amp), in processing order.
constexpr Entwurf kHolz[6] = {{0, 72, 0.75, 0},    {2, 102, 2.4, 4.2},  {2, 204, 2.6, 3.6},
                              {2, 560, 1.5, -3.2}, {2, 1150, 1.6, 1.8}, {2, 3400, 1.2, 2.8}};
// The order matters: teil runs the first two entries of this table and of kAmp before the drive
// stage and the rest after it.
constexpr Entwurf kKlar[5] = {{0, 95, 0.8, 0}, {2, 3250, 1.85, 5.2}, {1, 5800, 0.9, 0}, {2, 480, 1.3, -2.2},
                              {2, 130, 1.3, 2.8}};
constexpr Entwurf kAmp[7] = {{0, 105, 0.75, 0}, {2, 950, 1.1, 3.5},  {1, 3900, 0.95, 0}, {1, 4800, 0.75, 0},
                             {2, 1350, 2, -3.5}, {2, 118, 1.45, 4.5}, {2, 2500, 1.4, 2.5}};

} // namespace

// Divides by a0 so that Sektion::tick needs only five coefficients; q must not be zero. db counts
// only for the peak. There the centre gain is A squared, hence the 40: 4.2 dB gives A = 1.274 and
// a gain of 1.622.
Sektion kochbuch(int art, double f, double q, double db)
{
    const double w0 = 2.0 * kPi * f / kRate;
    const double c = std::cos(w0), al = std::sin(w0) / (2.0 * q);
    double b0, b1, b2, a0, a1, a2;
    if (art == 0) {
        b0 = (1 + c) / 2, b1 = -(1 + c), b2 = (1 + c) / 2, a0 = 1 + al, a1 = -2 * c, a2 = 1 - al;
    } else if (art == 1) {
        b0 = (1 - c) / 2, b1 = 1 - c, b2 = (1 - c) / 2, a0 = 1 + al, a1 = -2 * c, a2 = 1 - al;
    } else {
        const double A = std::pow(10.0, db / 40.0);
        b0 = 1 + al * A, b1 = -2 * c, b2 = 1 - al * A, a0 = 1 + al / A, a1 = -2 * c, a2 = 1 - al / A;
    }
    Sektion s;
    s.b0 = b0 / a0;
    s.b1 = b1 / a0;
    s.b2 = b2 / a0;
    s.a1 = a1 / a0;
    s.a2 = a2 / a0;
    return s;
}

// Wood uses sections 0 to 5, Clean 6 to 10 and Amp 6 to 12; choice 0 loads none. The states of all
// sections are cleared, also of those the new cabinet does not run, because ruhtStill demands
// zeros in every one and a leftover would keep the rest path shut.
void Brontal::ladeKabinett(int k)
{
    for (auto& s : sek) s.s1[0] = s.s1[1] = s.s2[0] = s.s2[1] = 0;
    dc = driveLp[0] = driveLp[1] = 0;
    if (k == 1)
        for (int i = 0; i < 6; ++i) sek[i] = kochbuch(kHolz[i].art, kHolz[i].f, kHolz[i].q, kHolz[i].db);
    else if (k == 2)
        for (int i = 0; i < 5; ++i) sek[6 + i] = kochbuch(kKlar[i].art, kKlar[i].f, kKlar[i].q, kKlar[i].db);
    else if (k == 3)
        for (int i = 0; i < 7; ++i) sek[6 + i] = kochbuch(kAmp[i].art, kAmp[i].f, kAmp[i].q, kAmp[i].db);
    letztesKabinett = k;
}

void Brontal::blockEinstellungen()
{
    const double dist = p[10];
    // Distance 0 gives 18000 Hz and distance 1 gives 1500 Hz. A NaN passes through std::min and
    // pow, and the next line turns it into 18000.
    double fc = dist < 0 ? 18000.0 : 18000.0 * std::pow(12.0, -std::min(dist, 1.0));
    if (!(fc == fc)) fc = 18000.0;
    fc = std::min(fc, kFMax);
    distA = klemme(1.0 - std::exp(-2.0 * kPi * fc / kRate), 0.0001, 1.0);

    const double vol = p[14];
    // The constant is -36 dB as a factor, so the level has a floor and not a mute. NaN lands there
    // too; the top is +6 dB, about 1.995.
    gain = vol < -36 || vol != vol ? 0.015848931924611134 : std::pow(10.0, std::min(vol, 6.0) / 20.0);

    int k = std::clamp(rund(p[20]), 0, 3);
    // The engine's own cabinet wins; the linked one is taken only while the own choice is 0.
    if (k == 0 && verbunden) k = std::clamp(linkKabinett, 0, 3);
    kabinett = k;
    // Reloading clears the filter states, so it is done only on a real change and not on each
    // call.
    if (k != letztesKabinett) ladeKabinett(k);

    double dr = p[19] > 0 ? std::min<double>(p[19], 1.0) : 0.0;
    if (verbunden) dr = klemme(dr + double(linkDrive), 0.0, 1.0);
    drive = dr;
    // dG is at least 1, so dTanhG is at least 0.76 and teil can divide by it. With Wood and dr =
    // 0.5, dG is 3.
    if (k == 1) dG = 1 + 4 * dr;
    else if (k == 2) dG = 1 + 3.5 * dr;
    else dG = 1 + 9 * std::pow(dr, 1.4);
    dTanhG = std::tanh(dG);
    // The Amp cabinet distorts even with drive at 0: ampD stays at 0.15, which gives ampU of about
    // 1.64 and ampM of 1.27.
    ampD = std::max(dr, 0.15);
    ampU = 1 + 7.5 * std::pow(ampD, 1.3);
    ampM = 1 + 1.8 * ampD;
}

// Lehmer generator modulo 2^31 - 1, kept in a double: the product stays below 2^53 and is
// therefore exact. From the start value 12345 the state becomes 207482415 and the result about
// -0.807. Each call moves the state shared by all voices, so one added or dropped draw changes all
// noise after it.
double Brontal::zufall()
{
    const double t = 16807.0 * rausch;
    rausch = t - std::floor(t / 2147483647.0) * 2147483647.0;
    return rausch / 1073741823.5 - 1.0;
}

// v must be a live voice, since satz has no entry for tail slots. Bend and glide are added to a
// copy of the parameters, so repeated calls do not pile up.
void Brontal::neuModen(int v)
{
    Stimme& s = st[v];
    const NotenSatz& ns = satz[v];
    PS ps = ns.ps;
    ps.tune += ns.bend + s.glide;
    if (s.gitarre) moden.slotGitarre(ps, s.tonhoehe, ns.vel, ns.eco, kratz, ns.pan, ns.chuck, ns.palm);
    else moden.slot(ps, s.tonhoehe, ns.vel, ns.eco, kratz);
    // Only the mode floats are taken over; the rest of the voice's block keeps its values from
    // note start. x and y stay as they are, which lets the note ring on at the new pitch.
    std::memcpy(s.block, kratz, sizeof(float) * kModenFloats);
    ableitenModen(s);
}

namespace {

typedef double V4 __attribute__((vector_size(32)));

// Loading through memcpy puts no alignment demand on the rows in Stimme.
inline V4 lade(const double* p)
{
    V4 v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
inline void speichere(double* p, V4 v) { __builtin_memcpy(p, &v, sizeof v); }

// The resonator bank of one voice for one sample, four modes per step. The
// two sums are kept in four lanes and added at the end, the same way on every
// target, so the result does not depend on the instruction set.
template <bool Daempfen>
__attribute__((always_inline)) inline void modenKern(Stimme& s, int M, double e, double c, double& L, double& R)
{
    V4 l = {0, 0, 0, 0}, r = {0, 0, 0, 0};
    const V4 ev = {e, e, e, e};
    // M has to be a multiple of four; stimmeTick passes 64 or 128.
    for (int i = 0; i < M; i += 4) {
        const V4 x = lade(s.x + i), y = lade(s.y + i), a = lade(s.rA + i), sn = lade(s.rS + i);
        V4 xn = lade(s.rG + i) * ev + a * x - sn * y;
        // Uses the old x and not xn, so that the pair (x, y) is turned and shrunk as one complex
        // number.
        V4 yn = a * y + sn * x;
        if (Daempfen) {
            V4 g;
            for (int j = 0; j < 4; ++j) {
                // Higher modes are damped harder, with a floor of 0.88 per sample. At c = 0.00139
                // mode 0 is scaled by 0.9986 and mode 100 by 0.976.
                const double gi = 1.0 - (1.0 + 0.16 * (i + j)) * c;
                g[j] = gi < 0.88 ? 0.88 : (gi > 1.0 ? 1.0 : gi);
            }
            xn *= g;
            yn *= g;
        }
        speichere(s.x + i, xn);
        speichere(s.y + i, yn);
        l += lade(s.rGl + i) * xn;
        r += lade(s.rGr + i) * xn;
    }
    L = (l[0] + l[1]) + (l[2] + l[3]);
    R = (r[0] + r[1]) + (r[2] + r[3]);
}

void modenEinfach(Stimme& s, int M, double e, double c, double& L, double& R)
{
    if (c > 0) modenKern<true>(s, M, e, c, L, R);
    else modenKern<false>(s, M, e, c, L, R);
}

#ifdef QIV_BRONTAL_AVX2
__attribute__((target("avx2"))) void modenAvx2(Stimme& s, int M, double e, double c, double& L, double& R)
{
    if (c > 0) modenKern<true>(s, M, e, c, L, R);
    else modenKern<false>(s, M, e, c, L, R);
}
#endif

ModenSchritt waehleModen()
{
#ifdef QIV_BRONTAL_AVX2
    __builtin_cpu_init(); // runs during static initialisation
    if (__builtin_cpu_supports("avx2")) return &modenAvx2;
#endif
    return &modenEinfach;
}

const ModenSchritt kModen_ = waehleModen();

} // namespace

ModenSchritt modenSchrittEinfach() { return &modenEinfach; }
ModenSchritt modenSchrittSchnell() { return kModen_; }

// Adds one sample of the voice to links and rechts. Tail slots come with index -1 and skip the
// glide, as neuModen needs a satz entry. An idle voice returns before it draws any noise.
void Brontal::stimmeTick(Stimme* sp, int index, double kl, double& links, double& rechts)
{
    Stimme& s = *sp;
    if (s.aktiv <= 0) return;
    // 1. guitar glide
    if (index >= 0 && s.gitarre) {
        if (std::fabs(s.glide) > 0.0001) {
            // The glide shrinks every sample, but the costly rebuild runs only every 64th, by
            // which time about 5 percent of the glide is gone. Below 0.0001 it snaps to 0 with one
            // last rebuild at the exact pitch.
            s.glide *= 0.9992;
            if (++s.glideZaehler % 64 == 0) neuModen(index);
        } else if (s.glide != 0) {
            s.glide = 0;
            neuModen(index);
        }
    }
    // 2. pick burst
    double b = 0;
    if (s.burstAmp > 0.001) {
        const double u = zufall();
        // burstState is a low-pass of the noise; subtracting it leaves the bright part for the
        // burst.
        s.burstState += 0.38 * (u - s.burstState);
        b = (u - s.burstState) * s.burstAmp * s.burstGain;
        s.burstAmp *= s.burstDecay;
    }
    // 3. excitation
    const double k = s.art;
    double e;
    // art is a whole number held as a double, so the tests sit halfway between values. Art 0 uses
    // one low-pass and art 1 two in series, which is what h2Aus reckons with when the gains are
    // set.
    if (k < 1.5) {
        s.st1 += s.hc * (b + s.impuls - s.st1);
        e = s.st1;
        if (k >= 0.5) {
            s.st2 += s.hc * (s.st1 - s.st2);
            e = s.st2;
        }
    } else {
        const double u = zufall();
        // Art 3 just dies away from its start value. Art 2 follows the gate, rising at bowRate and
        // falling at 0.0006 per sample, a time constant of about 35 ms.
        if (k >= 2.5) s.treiber *= s.brushDecay;
        else s.treiber += (s.gate - s.treiber) * (s.gate > s.treiber ? s.bowRate : 0.0006);
        s.st1 += s.hc * (u * s.treiber - s.st1);
        e = s.st1;
    }
    // The impulse lasts a single sample; left standing it would drive the modes as a constant.
    s.impuls = 0;
    // 5. bed envelope
    s.bedHuelle *= s.bedDecay;
    // While bowed, the bed is lifted to the bow envelope, so it does not fade under a held note.
    if (k > 1.5 && k < 2.5 && s.treiber > s.bedHuelle) s.bedHuelle = s.treiber;
    // 6. modes
    const int M = s.anzahl > 64.5 ? 128 : 64;
    double L = 0, R = 0;
    // Extra damping is for released voices that neither follow the gate nor are already fading
    // out. The time constant runs from 75 ms down to 15 ms at daempfung 1.
    if (!s.gehalten && !s.gateFolgt && s.daempfung > 0.001 && s.ausZaehler < 0) {
        const double c =
            1.0 - std::exp(-1.0 / (std::pow(0.2, std::min(s.daempfung, 1.0)) * 0.075 * kRate));
        s.bedHuelle *= 1.0 - 2.0 * c;
        kModen_(s, M, e, c, L, R);
    } else {
        kModen_(s, M, e, 0, L, R);
    }
    // 7. noise bed
    if (s.bedAmp > 0) {
        const double ul = zufall(), ur = zufall();
        s.bedL += s.bedHp * (ul - s.bedL);
        s.bedR += s.bedHp * (ur - s.bedR);
        L += s.bedAmp * s.bedHuelle * (ul - s.bedL);
        R += s.bedAmp * s.bedHuelle * (ur - s.bedR);
    }
    // 8. fades
    double f = 1;
    if (s.einZaehler < s.einLaenge) {
        // Counting first makes the last step exactly 1. An einLaenge of 0 never gets here, so
        // there is no division by zero.
        ++s.einZaehler;
        f = (1.0 - std::cos(kPi * s.einZaehler / s.einLaenge)) / 2;
    }
    if (s.ausZaehler >= 0) {
        // -1 means no fade-out. From 0 the factor falls to exactly 0 at count 192, the same sample
        // on which the end test below lets the voice go.
        ++s.ausZaehler;
        f *= (1.0 + std::cos(kPi * s.ausZaehler / kAusblenden)) / 2;
    }
    // 9. output
    s.spitze = std::max(std::fabs(f * L) + std::fabs(f * R), 0.9995 * s.spitze);
    // The silence test below waits until this count is 0, and max makes it land there exactly.
    // spitze sinks by only 0.05 percent per sample, so a zero crossing does not pass for the end
    // of a note.
    s.halt = std::max(s.halt - 1, 0.0);
    links += f * L;
    rechts += f * R;
    // 10. end
    if (s.ausZaehler > kAusblenden - 1 || kl > 0 ||
        (s.ausZaehler < 0 && s.halt == 0 && s.spitze < 0.00001 && s.gate < 0.5)) {
        // Reached after a full fade-out, on kill, or when the voice has become inaudible with its
        // gate closed. The states go to exact zero so that nothing of this note rings into the
        // next.
        s.aktiv = 0;
        s.treiber = s.bedHuelle = s.st1 = s.st2 = s.bedL = s.bedR = s.spitze = s.impuls = 0;
        std::memset(s.x, 0, sizeof s.x);
        std::memset(s.y, 0, sizeof s.y);
        s.daempfung = s.glide = s.burstAmp = s.burstState = s.burstGain = 0;
        s.glideZaehler = 0;
        // Equal counters mean that no fade-in is running.
        s.einZaehler = s.einLaenge = 48;
        s.ausZaehler = -1;
        s.saite = -1;
        s.gitarre = false;
    }
}

namespace {

// Value and slope match at 0.75, so the bend has no corner; an input of 1.0 gives about 0.929.
inline double weich(double x) // the clipper: above 0.75 towards 0.97
{
    const double a = std::fabs(x);
    if (a <= 0.75) return x;
    const double y = 0.22 * std::tanh((a - 0.75) / 0.22) + 0.75;
    return x < 0 ? -y : y;
}

} // namespace

// No voice, every filter of the output stage at exact zero and the limiter
// and its envelope where a tick of silence leaves them: such ticks give
// silence and change nothing.
bool Brontal::ruhtStill() const
{
    // A pending bend has counters to advance and a pending kill has to be consumed, so both need
    // full ticks.
    if (!ruhePfad || bendAnstehend || kill != 0) return false;
    for (const Stimme& s : st)
        if (s.aktiv > 0) return false;
    if (distL != 0 || distR != 0 || dc != 0 || driveLp[0] != 0 || driveLp[1] != 0) return false;
    for (const Sektion& k : sek)
        if (k.s1[0] != 0 || k.s1[1] != 0 || k.s2[0] != 0 || k.s2[1] != 0) return false;
    if (huelle != 0.75 || haltZaehler != 0 || !(std::fabs(gain) < 1e300)) return false;
    const double t = 1.0;
    // Repeats the limiter step of teil with its constants and must change along with it. Rounding
    // can stop limS just short of 1, so the test is that the step no longer moves it, not that it
    // equals 1.
    const double neu = t < limS ? limS + 0.03 * (t - limS) : limS + 0.0005 * (1 - limS);
    return neu == limS;
}

void Brontal::teil(float* links, float* rechts, int von, int bis)
{
    // One test covers the whole stretch, because silent ticks change nothing and no voice is
    // started inside teil.
    if (von < bis && ruhtStill()) {
        std::fill(links + von, links + bis, 0.0f);
        std::fill(rechts + von, rechts + bis, 0.0f);
        ++ruheTeile;
        return;
    }
    for (int n = von; n < bis; ++n) {
        // 1. bend following
        if (bendAnstehend) {
            // One counter serves all voices: bends move every 16 samples, modes are rebuilt every
            // 256 or on arrival. At 0.0645 a step, about 66 percent of the way is done after 256
            // samples.
            ++bendZaehler;
            if (bendZaehler % 16 == 0) {
                bool offen = false;
                for (int v = 0; v < kLive; ++v) {
                    NotenSatz& ns = satz[v];
                    if (ns.bend == ns.bendZiel) continue;
                    // The approach would never quite arrive; the snap makes the equality tests
                    // below come true and lets bendAnstehend go off.
                    if (std::fabs(ns.bendZiel - ns.bend) < 0.0001) ns.bend = ns.bendZiel;
                    else ns.bend += 0.0645 * (ns.bendZiel - ns.bend);
                    if (st[v].aktiv > 0 && (bendZaehler % 256 == 0 || ns.bend == ns.bendZiel)) neuModen(v);
                    if (ns.bend != ns.bendZiel) offen = true;
                }
                if (!offen) bendAnstehend = false;
            }
        }
        // 2., 3. voices
        double L = 0, R = 0;
        const double kl = kill;
        // Cleared before the voices run, so a kill raised further down acts on the next sample and
        // for that one only.
        kill = 0;
        for (int v = 0; v < kLive; ++v) stimmeTick(&st[v], v, kl, L, R);
        for (int v = kLive; v < kStimmen; ++v) stimmeTick(&st[v], -1, kl, L, R);
        // 4. distance
        distL += distA * (L - distL);
        distR += distA * (R - distR);
        L = distL;
        R = distR;
        // 5. cabinet and drive
        if (kabinett > 0 || drive > 0.0005) {
            const bool dr = drive > 0.0005;
            if (kabinett == 1) {
                for (int i = 0; i < 6; ++i) {
                    L = sek[i].tick(L, 0);
                    R = sek[i].tick(R, 1);
                }
                if (dr) {
                    // Dividing by dTanhG keeps an input of 1 at 0.9 whatever the drive, while
                    // quiet signals gain: at dG = 3 by about 2.7.
                    L = 0.9 * std::tanh(dG * L) / dTanhG;
                    R = 0.9 * std::tanh(dG * R) / dTanhG;
                }
            } else if (kabinett == 2) {
                for (int i = 6; i < 8; ++i) {
                    L = sek[i].tick(L, 0);
                    R = sek[i].tick(R, 1);
                }
                if (dr) {
                    L = 0.88 * std::tanh(dG * L) / dTanhG;
                    R = 0.88 * std::tanh(dG * R) / dTanhG;
                }
                for (int i = 8; i < 11; ++i) {
                    L = sek[i].tick(L, 0);
                    R = sek[i].tick(R, 1);
                }
            } else if (kabinett == 3) {
                for (int i = 6; i < 8; ++i) {
                    L = sek[i].tick(L, 0);
                    R = sek[i].tick(R, 1);
                }
                // Only the mid signal is distorted; the side passes by at 0.4. L = 1 and R = 0
                // give M = 0.5 and S = 0.2.
                const double M = (L + R) / 2, S = 0.4 * (L - R) / 2;
                const double u = ampU * M;
                // The squared term makes the curve lopsided: u = 1 becomes 1.075 and u = -1
                // becomes -0.925. That shifts the mean, which dc tracks and the second stage
                // subtracts.
                const double t = std::tanh(u + 0.15 * u * u / (std::fabs(u) + 1));
                dc += 0.003 * (t - dc);
                const double M2 = 0.58 * std::tanh((t - dc) * ampM);
                L = M2 + S;
                R = M2 - S;
                for (int i = 8; i < 13; ++i) {
                    L = sek[i].tick(L, 0);
                    R = sek[i].tick(R, 1);
                }
            } else {
                // Low-pass at about 135 Hz. Most of the bass is kept out of the tanh and partly
                // added back undistorted.
                driveLp[0] += 0.01751623414343939 * (L - driveLp[0]);
                driveLp[1] += 0.01751623414343939 * (R - driveLp[1]);
                L = 0.75 * std::tanh(dG * (L - 0.72 * driveLp[0])) / dTanhG + 0.35 * driveLp[0];
                R = 0.75 * std::tanh(dG * (R - 0.72 * driveLp[1])) / dTanhG + 0.35 * driveLp[1];
            }
        }
        // 6. limiter, level, clipper
        double oL = 0, oR = 0;
        // Written so that NaN fails it as well and takes the else branch, which puts out silence
        // for this sample.
        if (std::fabs(L) < 1000 && std::fabs(R) < 1000) {
            const double pk = std::max(std::fabs(L), std::fabs(R));
            // Peaks above 1.4 are bent towards 2.0: a peak of 2 asks for a factor of 0.928. limS
            // drops quickly, in about 33 samples, and recovers over about 2000.
            const double t = pk > 1.4 ? (0.6 * std::tanh((pk - 1.4) / 0.6) + 1.4) / pk : 1.0;
            if (t < limS) limS += 0.03 * (t - limS);
            else limS += 0.0005 * (1 - limS);
            oL = std::tanh(limS * L) * gain;
            oR = std::tanh(limS * R) * gain;
            if (!std::isfinite(oL) || !std::isfinite(oR)) oL = oR = 0;
            const double m = std::max(std::fabs(oL), std::fabs(oR));
            // Peak envelope with a hold of 2880 samples, 60 ms, before it falls, so the gain does
            // not ripple within a low note's cycle.
            if (m >= huelle) {
                huelle += 0.03 * (m - huelle);
                haltZaehler = haltLaenge;
            } else if (haltZaehler > 0) {
                --haltZaehler;
            } else {
                huelle *= huelleDecay;
            }
            if (huelle > 0.75) {
                // Same curve as weich, but applied as a gain to both channels. weich then catches
                // peaks the envelope has not yet reached.
                const double k = (0.22 * std::tanh((huelle - 0.75) / 0.22) + 0.75) / huelle;
                oL *= k;
                oR *= k;
            } else {
                // Pinned to exactly 0.75, the value ruhtStill compares with.
                huelle = 0.75;
            }
            oL = weich(oL);
            oR = weich(oR);
        } else {
            distL = distR = 0;
            kill = 1;
            limS = 1;
            huelle = 0.75;
            haltZaehler = 0;
        }
        links[n] = float(oL);
        rechts[n] = float(oR);
    }
}

} // namespace qivtarn::brontal
