// Trisk kernel: spring chains, their pull and gesture loop, the pendulum, the
// scanned wavetables with the key filter, and the output stage.
#include "TriskKern.h"

#include "GenKern.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace qivtarn::trgen {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kLamString = 0.002335546335346823; // 4 sin²(π/130)
constexpr double kLamRing = 0.009630546655606228;   // 4 sin²(π/64)
constexpr double kOffsetGlatt = 0.0006942033737078468;
constexpr double kDcPol = 0.9993457156679053;

inline double klemme(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }
inline double quadrat(double x) { return x * x; }

// Distance along the chain; on the ring it takes the short way round.
inline double abstand(double d, bool ring)
{
    if (!ring) return d;
    // Wraps into -32 up to but not including 32: d = 40 gives 72 - 64 - 32 = -24, which is 24
    // masses the other way round.
    return (d + 32) - 64 * std::floor((d + 32) / 64) - 32;
}

// Leaves values up to 3 alone and bends larger ones towards 4, with the slope continuous at 3; 5
// becomes 3 + tanh(2), about 3.96.
inline double weichBegrenzt(double x)
{
    const double a = std::fabs(x);
    if (a <= 3) return x;
    const double y = 3 + std::tanh(a - 3);
    return x < 0 ? -y : y;
}

// Cubic read of a cyclic table. n must be a power of two, because the neighbours are wrapped with
// n - 1 as a bit mask; p must not be negative and may equal n, which reads entry 0.
inline double catmullRom(const double* t, int n, double p)
{
    const double i = std::floor(p);
    const double u = p - i;
    const int m = n - 1;
    const int i0 = int(i) & m;
    const double xm = t[(i0 + m) & m], x0 = t[i0], x1 = t[(i0 + 1) & m], x2 = t[(i0 + 2) & m];
    return x0 + u * (0.5 * (x1 - xm) + u * ((xm - 2.5 * x0 + 2 * x1 - 0.5 * x2) + u * (0.5 * (x2 - xm) + 1.5 * (x0 - x1))));
}

// Offset of octave level l within one table half: 0, 128, 192, 224, 240. The offsets are laid out
// for a 128-point level 0, and the 64-point ring table uses the same ones, leaving gaps.
inline int stufeStart(int l) { return 256 - (256 >> l); }

const Kern kStart{};

} // namespace

// Identity up to 0.9, then a tanh knee that stays within 1; an input of 1 gives about 0.976. The
// negated comparison passes NaN through unchanged.
double weichKappe(double y)
{
    const double a = std::fabs(y);
    if (!(a > 0.9)) return y;
    return (y < 0 ? -1 : 1) * (0.9 + 0.1 * std::tanh((a - 0.9) / 0.1));
}

// Splits the squared frequency between a centring force c and the neighbour springs. With no tilt
// the lowest chain mode has c + K * lam = (1 - phi) * w2 + phi * w2 = w2, so Flow changes the
// motion's character while Speed still sets its slowest rate, apart from the small floor on c. The
// result is per control step, at 2000 steps a second.
Kette ketteRechnen(double speed, double flow, double tilt, bool ring, double* krow)
{
    const int L = ring ? 64 : 65;
    const double lam = ring ? kLamRing : kLamString;
    Kette k{};
    k.omega = 2 * kPi * (speed > 0.01 ? speed : 0.01) / 2000;
    const double phi = klemme(flow, 0, 1);
    const double w2 = k.omega * k.omega;
    k.c = (1 - phi > 0.02 ? 1 - phi : 0.02) * w2;
    const double K = phi * w2 / lam;
    double kmax = 0;
    for (int i = 0; i < L; ++i) {
        // Tilt is an exponential slope along the chain: at 1 the first spring is halved and the
        // last doubled, at 0 all are equal.
        krow[i] = K * std::exp2(2 * tilt * (double(i) / double(L - 1) - 0.5));
        if (krow[i] > kmax) kmax = krow[i];
    }
    if (ring) krow[64] = 0;
    // w bounds the highest frequency the chain can hold. The velocity-then-position step is stable
    // only while w * h is below 2, so substeps are added until it is at most 1.5: w = 4 gives 3
    // substeps and w * h of 1.33.
    const double w = std::sqrt(4 * kmax + k.c);
    k.n = klemme(std::ceil(w / 1.5), 1, 6);
    if (w / k.n > 1.5) {
        // Six substeps cover w up to 9. Beyond that the springs are softened until 4 * kmax + c
        // equals 81 again, which keeps the tilt's proportions; if c alone used up the limit they
        // would become 0.
        const double s = ((1.5 * k.n) * (1.5 * k.n) - k.c) / (4 * (kmax > 1e-12 ? kmax : 1e-12));
        const double f = s > 0 ? s : 0;
        for (int i = 0; i < L; ++i) krow[i] *= f;
    }
    k.h = 1 / k.n;
    return k;
}

void Kern::zuruecksetzen()
{
    // The recorded gesture outlives a reset, so it is set aside while the rest of the object is
    // overwritten from kStart.
    float g[kGesteWerte];
    std::memcpy(g, geste, sizeof g);
    *this = kStart;
    std::memcpy(geste, g, sizeof g);
}

// An xorshift generator with a final multiplication; its top 53 bits become a number in [-1, 1),
// and the factor, the square root of 3, gives the uniform noise unit variance. The state must not
// be 0, because the shifts would keep it there.
double Kern::rauschZug()
{
    uint64_t x = rausch;
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    rausch = x;
    const uint64_t r = (x * 0x2545F4914F6CDD1Dull) >> 11;
    return (2 * double(r) * 0x1p-53 - 1) * 1.7320508075688772;
}

void Kern::takt(double bruch)
{
    // bruch is the position inside the beat, so a fall of more than half, such as 0.98 to 0.01, is
    // a new beat; a small step backwards is not counted.
    if (vorBruch - bruch > 0.5) schlagZahl += 1;
    vorBruch = bruch;
    // The host's whole beat is adopted only away from the beat's edges. Taken just before the
    // wrap, a new number would be followed by the increment above and the same beat would count
    // twice.
    if (bruch > 0.2 && bruch < 0.8 && ein[GANZ] != letzterGanzer) schlagZahl = letzterGanzer = ein[GANZ];
}

void Kern::gesteLesen(double bruch)
{
    const double r = std::floor(ein[GLEN] + 0.5);
    // The setting steps in octaves from a quarter bar at 0 through one bar at 2 to four bars at 4.
    // Q is that length in beats, so four beats a bar at setting 3 gives 8.
    const double takte = r < 0 ? 0.25 : std::exp2((r < 4 ? r : 4) - 2);
    const double Q = (ein[TAKT] > 0.25 ? ein[TAKT] : 0.25) * takte;
    // One block of 24 samples at 48000 Hz, so at tempo 120 the free clock gains 0.001 beats a
    // block. It keeps moving while the transport plays, though it is not read then.
    freiPos += 24 * (ein[TEMPO] > 1 ? ein[TEMPO] : 1) / 60 / 48000;
    freiPos -= std::floor(freiPos / Q) * Q;
    const double lauf = ein[PLAYING] > 0.5 ? schlagZahl + bruch : freiPos;
    double phase = lauf / Q;
    phase -= std::floor(phase);
    int j = int(std::floor(phase * 256));
    // Rounding can leave phase at exactly 1 when a tiny negative value is wrapped; the clamp then
    // reads slot 255 with u = 1 instead of running past the array.
    j = j < 0 ? 0 : (j > 255 ? 255 : j);
    const double u = phase * 256 - j;
    const int j2 = (j + 1) & 255;
    // Recording needs a pull by hand (PULLON above 1.5) and overwrites just the slot under the
    // clock, so older slots stay and passes layer. Each slot holds three floats: on, position and
    // amount. Writing comes before reading, so the new slot already counts below.
    if (ein[GREC] >= 0.5 && ein[PULLON] > 1.5) {
        geste[3 * j] = 1;
        geste[3 * j + 1] = float(ein[PULLPOS]);
        geste[3 * j + 2] = float(ein[PULLAMT]);
        gesteGeschrieben += 1;
    }
    const double on1 = geste[3 * j], on2 = geste[3 * j2];
    const double on = on1 + (on2 - on1) * u;
    const bool an1 = on1 > 0.5, an2 = on2 > 0.5;
    double gp, ga;
    if (an1 && an2) {
        const double p1 = geste[3 * j + 1], p2 = geste[3 * j2 + 1];
        // Nearby positions are interpolated. A jump of more than half the chain snaps to the
        // nearer slot instead, since sliding from 0.95 to 0.05 would drag the pull across all the
        // masses between.
        if (std::fabs(p1 - p2) <= 0.5) {
            gp = p1 + (p2 - p1) * u;
            ga = geste[3 * j + 2] + (geste[3 * j2 + 2] - geste[3 * j + 2]) * u;
        } else {
            const int s = u >= 0.5 ? j2 : j;
            gp = geste[3 * s + 1];
            ga = geste[3 * s + 2];
        }
    } else if (an1) {
        gp = geste[3 * j + 1];
        ga = geste[3 * j + 2];
    } else {
        gp = geste[3 * j2 + 1];
        ga = geste[3 * j2 + 2];
    }
    const double g = on * klemme(ein[GAMT], 0, 100) * 0.01;
    // Order of precedence: a pull by hand, then the loop, then the standing pull. The standing
    // pull (PULLON at 1) therefore acts only where the loop is silent.
    if (ein[PULLON] > 1.5) {
        zugStaerke = 1;
        zugPos = ein[PULLPOS];
        zugMenge = ein[PULLAMT];
    } else if (g > 0.001) {
        zugStaerke = g;
        zugPos = gp;
        zugMenge = ga;
    } else {
        zugStaerke = ein[PULLON] > 0.5 ? 1 : 0;
        zugPos = ein[PULLPOS];
        zugMenge = ein[PULLAMT];
    }
    anzeige[92] = float(phase);
    anzeige[93] = float(g);
    anzeige[94] = float(gp);
    anzeige[95] = float(ga);
}

void Kern::blockStart(double bruch)
{
    // The order matters: blockFormen needs the ring flag from blockWerte and the pull position
    // from gesteLesen.
    blockWerte();
    gesteLesen(bruch);
    blockFormen();
}

// A resting kernel's block start: the gesture clock moves on, and the chain's
// coefficients and shapes, which follow from the inputs and the pull position
// alone, are worked out again only when one of those changed.
void Kern::blockStartRuhend(double bruch)
{
    gesteLesen(bruch);
    // A bytewise comparison; a mismatch between equal values, such as 0 and -0, merely costs a
    // recalculation. werteGueltig guards against shapes that a tick has rebuilt without refreshing
    // this key.
    if (werteGueltig && std::memcmp(werteBei, ein, sizeof ein) == 0 && zugBei == zugPos) return;
    blockWerte();
    blockFormen();
    std::memcpy(werteBei, ein, sizeof ein);
    zugBei = zugPos;
    werteGueltig = true;
}

void Kern::blockWerte()
{
    const bool r = ein[PATH] < 0.5;
    ring = r ? 1 : 0;
    links = r ? 64 : 65;
    const Kette kt = ketteRechnen(ein[SPEED], ein[FLOW], ein[TILT], r, k[0]);
    omega = kt.omega;
    zentrier = kt.c;
    substeps = kt.n;
    hSub = kt.h;
    // Loss per substep, so the loss over time does not depend on the substep count. Velocity alone
    // would shrink to about a millionth in DAMP seconds; as an oscillation loses amplitude at half
    // that rate, it falls to about a thousandth.
    daempf = std::exp(-13.82 / ((ein[DAMP] > 0.05 ? ein[DAMP] : 0.05) * 2000 * substeps));
    tonK = 0.05 * quadrat(1 - klemme(ein[TONE], 0, 1)) / substeps;
    rauschK = 3 * omega < 1 ? 3 * omega : 1;
    // The pull force is worked out once per control step and held through the substeps, so its
    // stiffness is bounded here along with its rate.
    zugK = klemme(16 * omega * omega, 0.002, 0.25);
    const double key = klemme(ein[KEY], 0, 1);
    // At KEY 0 the factor is 1 and nothing fades; at 1 it is about 0.986 a control step. The
    // square makes low settings act slowly. Recovery runs at the full rate whatever the setting.
    fadeK = std::exp(-27.64 * key * key / 2000);
    erholK = std::exp(-27.64 / 2000);
    // Attack and release are in milliseconds: 48 samples each, so ATT = 10 closes 1 - exp(-1/480),
    // about 0.2 percent, of the remaining gap per sample.
    attK = 1 - std::exp(-1 / ((ein[ATT] > 0.5 ? ein[ATT] : 0.5) * 48));
    relK = 1 - std::exp(-1 / ((ein[REL] > 1 ? ein[REL] : 1) * 48));
    wp = 2 * kPi * (ein[PRATE] > 0.01 ? ein[PRATE] : 0.01) / 2000;
    pKopp = 0.3 * wp * wp;
    pDaempf = std::exp(-13.82 / ((ein[PDECAY] > 0.05 ? ein[PDECAY] : 0.05) * 2000));
    pTiefe = klemme(ein[PMENGE], 0, 100) * 0.01;
    pZiel = std::floor(ein[PZIEL] + 0.5);
}

void Kern::blockFormen()
{
    const bool r = ring > 0.5;
    const double b = ein[WIDTH] > 0.3 ? ein[WIDTH] : 0.3;
    // Positions 0 to 1 map to masses 0 to 63. The lower bound on the width avoids a division by 0
    // and a bell so narrow that it falls between two masses.
    const double mitte = 63 * ein[POS], zug = 63 * zugPos;
    for (int m = 0; m < kMassen; ++m) {
        const double d = abstand(m - mitte, r) / b;
        S[m] = std::exp(-0.5 * d * d);
        const double e = abstand(m - zug, r) / 3;
        P[m] = std::exp(-0.5 * e * e);
    }
}

void Kern::notenStart(int v)
{
    double* s = st[v];
    s[S_SERIAL] = double(block[v][B_SERIAL]);
    s[S_VEL] = klemme(double(block[v][B_VEL]), 0, 1);
    velGain[v] = 0.25 + 0.75 * std::pow(s[S_VEL], 1.5);
    s[S_PITCH] = double(block[v][B_PITCH]);
    s[S_OFFSET] = double(block[v][B_OFFSET]);
    // Only a silent voice is cleared. A voice that still rings keeps its chain, envelope and
    // tables, and the new strike is added on top.
    if (s[S_KLINGT] < 0.5) {
        s[S_ERST] = 1;
        s[S_ENV] = 0;
        s[S_KEEP] = 1;
        s[S_RAUSCH] = 0;
        std::memset(X[v], 0, sizeof X[v]);
        std::memset(V[v], 0, sizeof V[v]);
        std::memset(tab[v], 0, sizeof tab[v]);
        s[S_X1] = s[S_U1] = s[S_X2] = s[S_U2] = 0;
        // The first note out of silence restarts the free gesture clock, so the loop begins with
        // the phrase; klingende still holds the count from the previous tick.
        if (klingende < 0.5) freiPos = 0;
    }
    // Scaling the kick by wp makes the swing roughly as wide as the velocity at any pendulum rate.
    s[S_U1] += wp * s[S_VEL];
    s[S_KLINGT] = 1;
    // The strike is spread over three control steps; steuerSchritt counts this down and adds a
    // third of the shape each time.
    s[S_SCHLAG] = 3;
    for (double& g : G[v]) g = 1;
    // Harder notes strike narrower: 1.3 times the width at velocity 0, 0.7 times at 1. Width and
    // centre are kept with the voice, so a later re-strike and the reference use the note's shape
    // and not the knob's current position.
    double b = ein[WIDTH] * (1.3 - 0.6 * s[S_VEL]);
    b = b > 0.3 ? b : 0.3;
    const double mitte = 63 * ein[POS];
    s[S_BREITE] = b;
    s[S_MITTE] = mitte;
    const bool r = ring > 0.5;
    double sum = 0, sum2 = 0;
    for (int m = 0; m < kMassen; ++m) {
        const double d = abstand(m - mitte, r) / b;
        const double g = std::exp(-0.5 * d * d);
        sum += g;
        sum2 += g * g;
    }
    const double mw = sum / kMassen;
    // Spread of the bell around its mean, because tabelleBauen removes the mean. Dividing by it
    // gives the three strikes together an RMS of 0.35 for any width; fmax catches a slightly
    // negative rounding result before the root.
    double sigma = std::sqrt(std::fmax(sum2 / kMassen - mw * mw, 0));
    sigma = sigma > 1e-6 ? sigma : 1e-6;
    s[S_GAIN] = 0.35 / sigma / 3;
    anzeigeStimme = v;
}

void Kern::stimmBuchhaltung(int v)
{
    double* s = st[v];
    s[S_GATE] = block[v][B_GATE] > 0.5f ? 1 : 0;
    // STRIKE is compared as a serial number: any change re-strikes the sounding voices. Silent
    // voices note it too, so an old trigger does not fire when they next sound.
    if (ein[STRIKE] != s[S_SSERIAL]) {
        s[S_SSERIAL] = ein[STRIKE];
        if (s[S_KLINGT] > 0.5) s[S_NACH] = 3;
    }
}

void Kern::schlagen(int v, double gain)
{
    const double* s = st[v];
    const bool r = ring > 0.5;
    for (int m = 0; m < kMassen; ++m) {
        const double d = abstand(m - s[S_MITTE], r) / s[S_BREITE];
        X[v][m] += gain * std::exp(-0.5 * d * d);
    }
}

// Discrete energy of a chain state (the invariant of the two-pass step).
static double energieVon(const double* x, const double* vel, const double* kr, double c, double h, bool ring)
{
    double sv = 0, sx = 0, sxv = 0, kx = 0, kxv = 0;
    for (int m = 0; m < kMassen; ++m) {
        sv += vel[m] * vel[m];
        sx += x[m] * x[m];
        sxv += x[m] * vel[m];
    }
    if (ring) {
        // The ring has 64 springs, the last one joining mass 63 to mass 0; the string has 65, with
        // both outer ends tied to walls at 0.
        for (int i = 0; i < kMassen; ++i) {
            const int j = (i + 1) & 63;
            const double dx = x[j] - x[i], dv = vel[j] - vel[i];
            kx += kr[i] * dx * dx;
            kxv += kr[i] * dx * dv;
        }
    } else {
        for (int i = 0; i <= kMassen; ++i) {
            const double xa = i > 0 ? x[i - 1] : 0, xb = i < kMassen ? x[i] : 0;
            const double va = i > 0 ? vel[i - 1] : 0, vb = i < kMassen ? vel[i] : 0;
            const double dx = xb - xa, dv = vb - va;
            kx += kr[i] * dx * dx;
            kxv += kr[i] * dx * dv;
        }
    }
    // Position and velocity are half a step apart in this scheme. The h term corrects for that;
    // without it the energy would ripple within each swing and Keep would follow the ripple.
    return 0.5 * (sv + c * sx + kx) - 0.5 * h * (c * sxv + kxv);
}

double Kern::energie(int v, const double* kr, double c, double h) const
{
    return energieVon(X[v], V[v], kr, c, h, ring > 0.5);
}

// Energy of the voice's full struck shape at rest, measured with the given chain.
double Kern::referenz(int v, const double* kr, double c, double h) const
{
    const double* s = st[v];
    const bool r = ring > 0.5;
    double form[kMassen], ruhe[kMassen] = {};
    for (int m = 0; m < kMassen; ++m) {
        const double e = abstand(m - s[S_MITTE], r) / s[S_BREITE];
        // Three times the gain, because the strike arrives in three parts. The lower bound on the
        // result keeps the divisions by it finite.
        form[m] = 3 * s[S_GAIN] * std::exp(-0.5 * e * e);
    }
    const double e0 = energieVon(form, ruhe, kr, c, h, r);
    return e0 > 1e-9 ? e0 : 1e-9;
}

void Kern::pendelSchritt(int v)
{
    double* s = st[v];
    const double w2 = wp * wp;
    // Both accelerations are taken from the old positions before either pendulum moves, so the
    // coupling stays symmetric. Only the first is kicked by a note; the second swings through the
    // coupling and passes the motion back.
    const double a1 = -w2 * s[S_X1] - pKopp * (s[S_X1] - s[S_X2]);
    const double a2 = -w2 * s[S_X2] - pKopp * (s[S_X2] - s[S_X1]);
    s[S_U1] = (s[S_U1] + a1) * pDaempf;
    s[S_U2] = (s[S_U2] + a2) * pDaempf;
    s[S_X1] += s[S_U1];
    s[S_X2] += s[S_U2];
}

void Kern::steuerSchritt(int v)
{
    double* s = st[v];
    double* x = X[v];
    double* vel = V[v];
    const bool r = ring > 0.5;
    pendelSchritt(v); // 1.
    // 2. modulation of one chain setting
    const double* kr = k[0];
    double om = omega, c = zentrier, n = substeps, h = hSub, d = daempf, t = tonK;
    const double* Sx = S;
    double Smod[kMassen];
    double fExtra = 0;
    if (pTiefe > 0) {
        const double mu = klemme(s[S_X1] * pTiefe, -1, 1);
        const int ziel = int(pZiel);
        if (ziel == 0 || ziel == 1 || ziel == 4) {
            double sp = ein[SPEED], ti = ein[TILT], fl = ein[FLOW];
            if (ziel == 0) sp = klemme(sp * std::exp2(2 * mu), 0.01, 100);
            if (ziel == 1) ti = klemme(ti + mu, -1, 1);
            if (ziel == 4) fl = klemme(klemme(fl, 0, 1) + 0.5 * mu, 0, 1);
            // The modulated springs go to the voice's own row; row 0 is shared by all voices and
            // must stay as blockWerte left it. Damping and smoothing are redone because the
            // substep count may differ.
            const Kette kt = ketteRechnen(sp, fl, ti, r, k[v + 1]);
            kr = k[v + 1];
            om = kt.omega;
            c = kt.c;
            n = kt.n;
            h = kt.h;
            d = std::exp(-13.82 / ((ein[DAMP] > 0.05 ? ein[DAMP] : 0.05) * 2000 * n));
            t = 0.05 * quadrat(1 - klemme(ein[TONE], 0, 1)) / n;
        } else if (ziel == 2) {
            const double p = klemme(63 * ein[POS] + 31.5 * mu, 0, 63);
            const double b = ein[WIDTH] > 0.3 ? ein[WIDTH] : 0.3;
            for (int m = 0; m < kMassen; ++m) {
                const double e = abstand(m - p, r) / b;
                Smod[m] = std::exp(-0.5 * e * e);
            }
            Sx = Smod;
            // The moved shape Sx acts only through the force F, which is 0 without drive. This
            // term, following the pendulum's normalised speed, lets the Position target move the
            // chain even then.
            fExtra = 2 * omega * omega * pTiefe * klemme(s[S_U1] / wp, -3, 3);
        } else if (ziel == 3) {
            t = 0.05 * quadrat(1 - klemme(ein[TONE] + 0.5 * mu, 0, 1)) / n;
        }
    }
    // 3. strike, 4. re-strike
    for (int art = 0; art < 2; ++art) {
        double& zaehler = s[art == 0 ? S_SCHLAG : S_NACH];
        if (zaehler <= 0.5) continue;
        // On the first of the three parts the Keep gain is multiplied into the chain and set back
        // to 1. The table plays x * S_KEEP, so the sound does not jump, and the new strike is
        // added at its own level.
        if (zaehler > 2.5 && std::fabs(s[S_KEEP] - 1) > 1e-6) {
            for (int m = 0; m < kMassen; ++m) {
                x[m] *= s[S_KEEP];
                vel[m] *= s[S_KEEP];
            }
            s[S_KEEP] = 1;
        }
        const double gain = art == 0 ? s[S_GAIN] : s[S_GAIN] * ein[NUDGE];
        schlagen(v, gain);
        if (art == 0 && zaehler > 2.5) {
            s[S_REFE] = referenz(v, kr, c, h);
            merkeReferenz(v);
        }
        zaehler -= 1;
    }
    // The chain may have changed since the strike (a program change, a turned
    // knob): the energy it holds only compares with a reference measured by the
    // same chain, else Keep scales a ringing voice by the ratio of two chains.
    if (s[S_KLINGT] > 0.5 && s[S_SCHLAG] < 0.5 && !referenzPasst(v)) {
        s[S_REFE] = referenz(v, kr, c, h);
        merkeReferenz(v);
    }
    // 5. drive
    const double drive = ein[DRIVE];
    const double druck = double(block[v][B_DRUCK]);
    // Wheel or pressure, whichever is larger, fills what Drive leaves: Drive 0.4 and wheel 0.5
    // give 0.4 + 0.5 * 0.6 = 0.7.
    const double drv = klemme(drive + (ein[WHEEL] > druck ? ein[WHEEL] : druck) * (1 - drive), 0, 1);
    double F = fExtra;
    if (drv > 0) {
        const double u = rauschZug();
        s[S_RAUSCH] += (u - s[S_RAUSCH]) * rauschK;
        // Scaling by the squared frequency matches the chain's restoring force, so the noise
        // pushes it about equally far at slow and fast speeds.
        F += drv * om * om * 4 * s[S_RAUSCH];
    }
    // 6. forces
    const double zug = zugStaerke * zugK;
    for (int m = 0; m < kMassen; ++m) f[m] = Sx[m] * F + P[m] * zug * (zugMenge - x[m]);
    // 7. substeps; the neighbours come from padded copies (walls 0, or the ring's wrap)
    double kL[kMassen], kR[kMassen];
    for (int m = 0; m < kMassen; ++m) {
        // Spring numbering differs by path: on the string kr[m] lies left of mass m, on the ring
        // it lies between m and m + 1. energieVon relies on the same layout.
        kL[m] = r ? kr[(m + 63) & 63] : kr[m];
        kR[m] = r ? kr[m] : kr[m + 1];
    }
    double xp[kMassen + 2], vp[kMassen + 2];
    const int ns = int(n);
    for (int sub = 0; sub < ns; ++sub) {
        std::memcpy(xp + 1, x, sizeof(double) * kMassen);
        xp[0] = r ? x[63] : 0;
        xp[kMassen + 1] = r ? x[0] : 0;
        for (int m = 0; m < kMassen; ++m) {
            const double xm = xp[m + 1];
            vel[m] = (vel[m] + h * (kL[m] * (xp[m] - xm) + kR[m] * (xp[m + 2] - xm) - c * xm + f[m])) * d;
        }
        // The smoothing reads a copy, since in place each mass would see a left neighbour that was
        // already changed.
        std::memcpy(vp + 1, vel, sizeof(double) * kMassen);
        vp[0] = r ? vel[63] : 0;
        vp[kMassen + 1] = r ? vel[0] : 0;
        bool grenze = false;
        for (int m = 0; m < kMassen; ++m) {
            // Damps velocity differences between neighbours, so fine ripples die sooner than broad
            // waves.
            vel[m] += t * (vp[m] - 2 * vp[m + 1] + vp[m + 2]);
            x[m] += h * vel[m];
            grenze |= std::fabs(x[m]) > 3;
        }
        if (grenze)
            for (int m = 0; m < kMassen; ++m) x[m] = weichBegrenzt(x[m]);
    }
    const bool klingt = s[S_KLINGT] > 0.5;
    double E = 0;
    if (klingt) {
        // 8. energy; a chain that went non-finite is cleared
        E = energie(v, kr, c, h);
        if (!std::isfinite(E)) {
            std::memset(X[v], 0, sizeof X[v]);
            std::memset(V[v], 0, sizeof V[v]);
            s[S_KEEP] = 1;
            E = 0;
        }
        // 9. keep
        if (s[S_SCHLAG] < 0.5) {
            double ziel = 1;
            if (ein[KEEP] > 0) {
                // Amplitude goes with the root of energy, hence the 0.5: with KEEP at 1, a chain
                // at a quarter of its reference aims for gain 2. The limit of 30 stops a nearly
                // dead chain from being raised without end, and the gain moves a fifth of the way
                // per step.
                ziel = std::pow(s[S_REFE] / (E > 1e-12 ? E : 1e-12), 0.5 * ein[KEEP]);
                ziel = ziel < 30 ? ziel : 30;
            }
            s[S_KEEP] += (ziel - s[S_KEEP]) * 0.2;
        }
        // 10. the wavetable
        tabelleBauen(v);
    }
    // 11. display
    if (int(anzeigeStimme) == v) {
        for (int m = 0; m < kMassen; ++m) anzeige[m] = float(x[m] * s[S_KEEP]);
        anzeige[64] = float(s[S_ENV]);
        anzeige[65] = float(ring);
        anzeige[66] = float(klingende);
        anzeige[67] = float(substeps);
        const double ref = s[S_REFE] > 1e-9 ? s[S_REFE] : 1e-9;
        anzeige[85] = klingt ? float(E * s[S_KEEP] * s[S_KEEP] / ref) : 0.0f;
        anzeige[86] = klingt ? float(E / ref) : 0.0f;
        anzeige[90] = float(s[S_X1]);
        anzeige[91] = float(s[S_X2]);
    }
}

void Kern::tabelleBauen(int v)
{
    double* s = st[v];
    // Writes the half that holds the older table; stimmeAudio then fades from the other half to
    // this one.
    const int schreib = s[S_HAELFTE] > 0.5 ? 0 : 1;
    double* t = tab[v] + schreib * kHaelfte;
    const double* x = X[v];
    double mittel = 0;
    for (int m = 0; m < kMassen; ++m) mittel += x[m];
    mittel /= kMassen;
    for (int m = 0; m < kMassen; ++m) t[m] = (x[m] - mittel) * s[S_KEEP];
    const bool r = ring > 0.5;
    // the key filter: fade the harmonics that lie outside the scale
    const int maske = int(block[v][B_MASKE]);
    double* G = this->G[v];
    for (int hh = 1; hh <= 16; ++hh) {
        double& g = G[hh - 1];
        // A set bit marks a harmonic to fade out, bit 0 being the fundamental. Clear bits let the
        // gain drift back to 1, and a harmonic close enough to 1 is skipped.
        if ((maske >> (hh - 1)) & 1)
            g *= fadeK;
        else
            g = 1 - (1 - g) * erholK;
        if (!(g < 0.999999)) continue;
        // The squares of a basis row sum to 32 over the 64 masses, so dividing by 32 gives the
        // harmonic's amplitude. Subtracting the share 1 - g of it leaves g times the harmonic and
        // the others untouched.
        const double a = (1 - g) / 32;
        if (r) {
            const double* bc = basisC[hh - 1];
            const double* bs = basisSn[hh - 1];
            double cs[4] = {0, 0, 0, 0}, sn[4] = {0, 0, 0, 0};
            for (int m = 0; m < kMassen; m += 4)
                for (int j = 0; j < 4; ++j) {
                    cs[j] += t[m + j] * bc[m + j];
                    sn[j] += t[m + j] * bs[m + j];
                }
            const double ac = a * ((cs[0] + cs[1]) + (cs[2] + cs[3]));
            const double as = a * ((sn[0] + sn[1]) + (sn[2] + sn[3]));
            for (int m = 0; m < kMassen; ++m) t[m] -= ac * bc[m] + as * bs[m];
        } else {
            const double* b = basisS[hh - 1];
            double cs[4] = {0, 0, 0, 0};
            for (int m = 0; m < kMassen; m += 4)
                for (int j = 0; j < 4; ++j) cs[j] += t[m + j] * b[m + j];
            const double ac = a * ((cs[0] + cs[1]) + (cs[2] + cs[3]));
            for (int m = 0; m < kMassen; ++m) t[m] -= ac * b[m];
        }
    }
    int n = 64;
    int lmax = 3;
    if (!r) {
        // The string's shape is mirrored to 128 points so that it loops without a jump at the
        // seam; this is why its harmonics are plain cosines in basisS.
        for (int i = 0; i < 64; ++i) t[127 - i] = t[i];
        n = 128;
        lmax = 4;
    }
    // octave levels by a 4-point half-band decimator
    for (int l = 1; l <= lmax; ++l) {
        const double* q = t + stufeStart(l - 1);
        double* y = t + stufeStart(l);
        const int mq = n - 1;
        for (int i = 0; i < n / 2; ++i) {
            const int j = 2 * i;
            // The weights add up to 16 + 18 - 2 = 32, so a constant passes unchanged. Each level
            // halves the length, and both paths end at 8 points.
            y[i] = (16 * q[j] + 9 * (q[(j + mq) & mq] + q[(j + 1) & mq]) - (q[(j + n - 3) & mq] + q[(j + 3) & mq])) / 32;
        }
        n /= 2;
    }
    s[S_HAELFTE] = schreib;
    // A first table, or one with a new path, goes into both halves; otherwise the fade would start
    // from silence or from a table of another length. S_PFAD changes here and not with the knob,
    // so playback uses the layout that is really stored.
    if (s[S_ERST] > 0.5 || s[S_PFAD] != ring) {
        std::memcpy(tab[v] + (1 - schreib) * kHaelfte, t, sizeof(double) * kHaelfte);
        s[S_ERST] = 0;
        s[S_PFAD] = ring;
    }
}

double Kern::stimmeAudio(int v, double& l, double& r)
{
    double* s = st[v];
    s[S_OFFSET] += (double(block[v][B_OFFSET]) - s[S_OFFSET]) * kOffsetGlatt;
    const double bend = double(block[v][B_BEND]);
    double* fc = fCache[v];
    // The exponential and logarithm are redone only when bend, pitch, offset or path changes.
    // Pitch 69 gives 440 Hz.
    if (fc[0] != bend || fc[1] != s[S_PITCH] || fc[2] != s[S_OFFSET] || fc[3] != s[S_PFAD]) {
        fc[0] = bend;
        fc[1] = s[S_PITCH];
        fc[2] = s[S_OFFSET];
        fc[3] = s[S_PFAD];
        const double f = 440 * std::exp2((bend + s[S_PITCH] + s[S_OFFSET] - 69) / 12);
        const double x = f * (s[S_PFAD] > 0.5 ? 64 : 128) / 40320;
        fCache[v][4] = f;
        // Picks the octave level so that the table's harmonics shrink as pitch rises, one level
        // per octave. On the ring, 440 Hz gives x = 0.698 and lam = 0.23: level 0 with 23 percent
        // of level 1.
        lamCache[v] = klemme(std::log2(x > 1e-9 ? x : 1e-9) + 0.75, 0, s[S_PFAD] > 0.5 ? 3 : 4);
    }
    const double fq = fc[4];
    double ph = s[S_PHASE] + fq / 48000;
    ph -= std::floor(ph);
    s[S_PHASE] = ph;
    const bool rp = s[S_PFAD] > 0.5;
    const int N = rp ? 64 : 128;
    const int lmax = rp ? 3 : 4;
    const double lam = lamCache[v];
    const int lv = int(lam);
    const double rho = lam - lv;
    // Samples since this voice's own control step, which falls at sample 3 * v of the block. At
    // that sample w is 0 and the former table still plays in full, so swapping halves makes no
    // click.
    int pos = (int(posBlock) - 3 * v) % kBlock;
    if (pos < 0) pos += kBlock;
    const double w = pos / double(kBlock);
    const int cur = s[S_HAELFTE] > 0.5 ? 1 : 0;
    const double* neu = tab[v] + cur * kHaelfte;
    const double* alt = tab[v] + (1 - cur) * kHaelfte;
    auto lies = [&](int lev) {
        const int nl = N >> lev;
        const int o = stufeStart(lev);
        const double p = ph * nl;
        const double yn = catmullRom(neu + o, nl, p), ya = catmullRom(alt + o, nl, p);
        return ya + (yn - ya) * w;
    };
    double y = lies(lv);
    if (rho > 1e-6) {
        const int l2 = lv + 1 < lmax ? lv + 1 : lmax;
        y += rho * (lies(l2) - y);
    }
    double& e = s[S_ENV];
    if (s[S_GATE] > 0.5)
        e += (1 - e) * attK;
    else
        e -= e * relK;
    y *= e * velGain[v];
    // The gains are cached until SPREAD changes. Even voices lean left and odd ones right; the
    // square roots keep the power constant, and at 1 the two groups sit fully at the sides.
    if (ein[SPREAD] != panSpread) {
        panSpread = ein[SPREAD];
        const double sp = klemme(panSpread, 0, 1);
        for (int u = 0; u < 2; ++u) {
            const double p = u ? 0.5 + 0.5 * sp : 0.5 - 0.5 * sp;
            panG[u][0] = std::sqrt(1 - p);
            panG[u][1] = std::sqrt(p);
        }
    }
    l += y * panG[v & 1][0];
    r += y * panG[v & 1][1];
    // A released voice ends once its envelope is inaudible. Setting it to exactly 0 and clearing
    // S_KLINGT makes the next note on it start from a cleared chain.
    if (e < 1e-5 && s[S_GATE] < 0.5) {
        s[S_KLINGT] = 0;
        e = 0;
    }
    return y;
}

void Kern::tick(double bruch, double* aus)
{
    if (gen::ersterTick(init)) {
        for (auto& g : G)
            for (double& x : g) x = 1;
        for (auto& s : st) {
            s[S_KEEP] = 1;
            s[S_PFAD] = 1;
        }
        for (int i = 0; i < 256; ++i) C[i] = std::cos(2 * kPi * i / 256);
        for (int h = 1; h <= 16; ++h)
            for (int m = 0; m < kMassen; ++m) {
                // Cosine and sine rows come from one 256-step table with wrapped integer indices.
                // The string row is cos(pi * h * (m + 0.5) / 64); adding 192, three quarters of a
                // turn, makes a cosine a sine.
                basisS[h - 1][m] = C[(2 * h * m + h) & 255];
                basisC[h - 1][m] = C[(4 * h * m) & 255];
                basisSn[h - 1][m] = C[(4 * h * m + 192) & 255];
            }
    }
    // A real tick changes the chain, the filters and the block shapes, so the shortcuts that ruhe
    // keeps must be dropped.
    ruhtSchon = false;
    werteGueltig = false;
    takt(bruch);
    if (posBlock < 0.5) blockStart(bruch);
    const int pb = int(posBlock);
    double l = 0, r = 0;
    int klingend = 0;
    for (int v = 0; v < kStimmen; ++v) {
        if (double(block[v][B_SERIAL]) != st[v][S_SERIAL]) notenStart(v);
        stimmBuchhaltung(v);
        const bool klingt = st[v][S_KLINGT] > 0.5;
        // Voices take their control step three samples apart, which spreads the load over the
        // block. The display voice is stepped even when silent, so its picture and pendulum go on
        // moving.
        if (pb == 3 * v && (klingt || int(anzeigeStimme) == v)) steuerSchritt(v);
        if (klingt) {
            stimmeAudio(v, l, r);
            ++klingend;
        }
    }
    const double vol = ein[VOL];
    double ch[2] = {l * vol, r * vol};
    for (int c = 0; c < 2; ++c) {
        // Removes any constant offset. The filter remembers the value before the soft cap, so the
        // cap does not disturb its state.
        double y = ch[c] - filt[2 * c] + kDcPol * filt[2 * c + 1];
        filt[2 * c] = ch[c];
        filt[2 * c + 1] = y;
        ch[c] = weichKappe(y);
    }
    klingende = klingend;
    aus[0] = ch[0];
    aus[1] = ch[1];
    aus[2] = 1;
    posBlock = pb + 1 >= kBlock ? 0 : pb + 1;
}

// Tells whether ruhe may stand in for tick: no voice sounds or waits to start, the filters have
// settled, and nothing can push the display voice's chain.
bool Kern::kannRuhen() const
{
    if (init < 0.5 || klingende > 0.5) return false;
    for (int v = 0; v < kStimmen; ++v)
        if (st[v][S_KLINGT] > 0.5 || double(block[v][B_SERIAL]) != st[v][S_SERIAL]) return false;
    for (double z : filt)
        if (!(std::fabs(z) < gen::kSchlafSchwelle)) return false;
    // nothing may push the display voice's chain
    const int a = int(anzeigeStimme);
    if (ein[DRIVE] > 0 || ein[WHEEL] > 0 || block[a][B_DRUCK] > 0 || ein[PULLON] > 0.5 || zugStaerke > 0) return false;
    if (ein[GAMT] > 0)
        for (int i = 0; i < kSlots; ++i)
            if (geste[3 * i] != 0) return false;
    // a swinging pendulum moves the chain only through the Position target
    if ((pTiefe > 0 && int(pZiel) == 2) || (ein[PMENGE] > 0 && std::floor(ein[PZIEL] + 0.5) == 2)) return false;
    for (int m = 0; m < kMassen; ++m)
        if (!(std::fabs(X[a][m]) < gen::kSchlafSchwelle) || !(std::fabs(V[a][m]) < gen::kSchlafSchwelle)) return false;
    return true;
}

void Kern::ruhe(double bruch) { ruhe(1, &bruch); }

// Advances n silent samples, one bruch for each; it relies on kannRuhen having agreed. The
// clearing is done once per stretch, until a tick resets ruhtSchon.
void Kern::ruhe(int n, const double* brueche)
{
    // what is below the threshold becomes exact rest, which a tick keeps as it is
    const int a = int(anzeigeStimme);
    if (!ruhtSchon) {
        std::memset(X[a], 0, sizeof X[a]);
        std::memset(V[a], 0, sizeof V[a]);
        for (double& z : filt) z = 0;
        ruhtSchon = true;
    }
    // the gates and the strike count come from the inputs, which hold still
    // over the stretch
    for (int v = 0; v < kStimmen; ++v) stimmBuchhaltung(v);
    for (int i = 0; i < n; ++i) {
        takt(brueche[i]);
        if (posBlock < 0.5) blockStartRuhend(brueche[i]);
        const int pb = int(posBlock);
        // Same place in the block as in tick, and again only the display voice's pendulum moves,
        // so its phase is right when sound returns.
        if (pb == 3 * a) {
            pendelSchritt(a);
            for (int m = 0; m < kMassen; ++m) anzeige[m] = 0;
            anzeige[64] = float(st[a][S_ENV]);
            anzeige[65] = float(ring);
            anzeige[66] = 0;
            anzeige[67] = float(substeps);
            anzeige[85] = anzeige[86] = 0;
            anzeige[90] = float(st[a][S_X1]);
            anzeige[91] = float(st[a][S_X2]);
        }
        posBlock = pb + 1 >= kBlock ? 0 : pb + 1;
    }
    klingende = 0;
}

} // namespace qivtarn::trgen
