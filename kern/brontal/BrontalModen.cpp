// Mode candidates of the four bodies and of the guitar string, their decays,
// gains and stereo place, and the noise bed that stands in for the modes that
// are not rendered.
#include "BrontalModen.h"

#include "BrontalTabellen.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qivtarn::brontal {

namespace {

// Turns note parameters into a block of up to 128 resonator modes plus a header that the voice
// step reads. slot lists candidate partials for the chosen body, sorts them by frequency, and
// gives each a decay, gains and a stereo place; slotGitarre does the same for a guitar string,
// without sorting or noise bed. Gains depend on the summed power of the modes, so both first fill
// zeile and write the block in a second pass. The Bessel tables are kept between calls and
// recomputed only when a position changes.
constexpr double kPi = 3.14159265358979323846;

// NaN fails both comparisons and comes back unchanged, so grund tests for it before calling.
double klemme(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }

// J_m(z) by Miller's backward recurrence, normalised with
// J0 + 2 (J2 + J4 + ...) = 1. It matches the 200-point trapezoid sum of the
// Bessel integral to rounding for these orders and arguments, at a fraction
// of its cost (252 values per table at every membrane note start).
double besselJ(int m, double z)
{
    if (z == 0) return m == 0 ? 1.0 : 0.0;
    // The recurrence works on the absolute value; for odd m the sign is put back at the end, as
    // J_m(-z) = -J_m(z) there.
    const bool neg = z < 0;
    const double az = std::fabs(z);
    if (az < 1e-8) { // first term of the series; the recurrence would overflow
        double t = 1;
        for (int k = 1; k <= m; ++k) t *= az / (2.0 * k);
        const double r = m == 0 ? 1.0 - az * az / 4 : t;
        return neg && (m & 1) ? -r : r;
    }
    const double groesste = std::max(double(m), az);
    // Starts far enough above order and argument for the arbitrary seed to die out: m = 20 and z =
    // 1 start at 72. Downwards is the stable direction for this recurrence.
    int start = 2 * ((int(groesste) + 30 + int(8 * std::cbrt(groesste + 1))) / 2);
    const double zwei = 2.0 / az;
    // The seed's size does not matter, since the division by summe removes it.
    double jp = 0, j = 1e-300, summe = 0, ergebnis = 0;
    for (int k = start; k > 0; --k) {
        const double jm = k * zwei * j - jp;
        jp = j;
        j = jm;
        if (std::fabs(j) > 1e250) {
            // All four values are scaled together, as only their ratios count; scaling some of
            // them would spoil the result.
            j *= 1e-250;
            jp *= 1e-250;
            summe *= 1e-250;
            ergebnis *= 1e-250;
        }
        // j now holds J_{k-1}
        if ((k - 1) % 2 == 0 && k - 1 > 0) summe += j;
        if (k - 1 == m) ergebnis = j;
    }
    summe = 2 * summe + j; // j is J_0
    double r = ergebnis / summe;
    if (neg && (m & 1)) r = -r;
    return r;
}

} // namespace

// table must hold 252 doubles, 12 for each order from 0 to 20. The cache hits only on exactly the
// same x.
void besselTab(double x, double* table, bool& valid, double& cachedX)
{
    if (valid && cachedX == x) return;
    for (int m = 0; m <= 20; ++m)
        for (int k = 0; k < 12; ++k) table[m * 12 + k] = besselJ(m, BESSEL0[m][k] * x);
    valid = true;
    cachedX = x;
}

ModenRechner::ModenRechner() { std::memset(kand, 0, sizeof kand); }

// Drops both tables, so the next membrane note within hearing range computes them afresh.
void ModenRechner::vergiss()
{
    jsGueltig = jpGueltig = false;
    jsX = jpX = -1;
}

void ModenRechner::tab(double x, double* t, bool& g, double& cx)
{
    // Repeats the test in besselTab so that besselRechnungen counts real computations only.
    if (g && cx == x) return;
    besselTab(x, t, g, cx);
    ++besselRechnungen;
}

namespace {

// Pitch counts in semitones with 69 at 440 Hz, and tune is added in the same unit: 57 gives 220
// Hz. NaN becomes 8 Hz, the lower limit.
double grund(const PS& ps, double pitch)
{
    const double f0 = 440.0 * std::pow(2.0, (pitch + ps.tune - 69.0) / 12.0);
    return f0 != f0 ? 8.0 : klemme(f0, 8.0, 19200.0);
}

// Coefficient of a one-pole low-pass: 1000 Hz gives about 0.123.
double hcAus(double fc) { return klemme(1.0 - std::exp(-2.0 * kPi * std::min(fc, kFMax) / kRate), 0.0001, 1.0); }

// Squared response of the excitation low-pass at one mode's phase step, 1 at zero frequency. A
// pluck passes two such filters in stimmeTick, hence the square. If the filters there change, this
// has to follow or the loudness drifts.
double h2Aus(double hc, double cosTh, bool pluck)
{
    const double q = 1.0 - hc;
    double h2 = hc * hc / (1.0 - 2.0 * q * cosTh + q * q);
    return pluck ? h2 * h2 : h2;
}

// Mode i of the block from its frequency step (as sine and cosine of half
// of it), decay and gains.
void schreibeMode(float* block, int i, double sh, double ch, double tau, double gl, double gr, double g)
{
    // The radius is capped below 1, so a mode rings with a time constant of at most about 2.08 s,
    // whatever tau asks for.
    const double rr = std::min(std::exp(-1.0 / (tau * kRate)), 0.99999);
    // This is 1 - rr * cos of the phase step, written with the half-angle sine. For low modes that
    // cosine is close to 1, and storing the small difference keeps digits a float would lose.
    block[5 * i + 0] = float((1.0 - rr) + 2.0 * rr * sh * sh);
    block[5 * i + 1] = float(rr * 2.0 * sh * ch);
    block[5 * i + 2] = float(gl);
    block[5 * i + 3] = float(gr);
    block[5 * i + 4] = float(g);
}

// Since the first value is stored as a difference from 1, an empty mode needs 1 there. Zero would
// mean a resonator that never decays.
void leereModen(float* block, int von)
{
    for (int i = von; i < kModen; ++i) block[5 * i] = 1.0f;
}

} // namespace

void ModenRechner::slot(const PS& ps, double pitch, double velocity, bool eco, float* block)
{
    // Clears header and gains, so modes beyond the last one written add nothing to the sound.
    std::memset(block, 0, sizeof(float) * kBlock);
    const double f0 = grund(ps, pitch);
    const int body = std::clamp(rund(ps.body), 0, 3);
    const int exc = std::clamp(rund(ps.exc), 0, 3);
    int nk = 0;
    // Returns false once the list is full. The index records the order of creation and settles
    // ties in the sort below.
    auto neu = [&](double f, double ws, double wp) {
        if (nk >= kKandidaten) return false;
        kand[nk] = Mode{f, ws, wp, 1.0, nk};
        ++nk;
        return true;
    };
    switch (body) {
    case 0: {
        // Positions 0 to 1 map to 0.03 to 0.5 of the string. At 0.5 the even partials drop out,
        // since sin(pi * n / 2) is 0 for them.
        const double ps_ = 0.03 + 0.47 * ps.pos, pp = 0.03 + 0.47 * ps.pick;
        for (int n = 1; n <= 700; ++n) {
            // Stiffness stretches the series: at stiff = 1 partial 10 lies at about 11.8 times f0.
            // Frequencies rise with n, so the first one above kFMax ends the loop.
            const double f = f0 * n * std::sqrt(1.0 + 0.004 * ps.stiff * double(n) * n);
            if (f > kFMax) break;
            neu(f, std::fabs(std::sin(kPi * n * ps_)), std::fabs(std::sin(kPi * n * pp)));
        }
        break;
    }
    case 1: {
        const double B = 0.002 * ps.stiff;
        double f[21][12];
        bool hoerbar = false;
        for (int m = 0; m <= 20; ++m)
            for (int k = 0; k < 12; ++k) {
                // Relative to the first zero of J0, so the lowest mode has ratio 1.
                const double r = BESSEL0[m][k] / 2.404826;
                f[m][k] = f0 * r * std::sqrt(1.0 + B * r * r);
                if (f[m][k] <= kFMax) hoerbar = true;
            }
        // With no mode in range the tables are not needed: the loop below then skips each entry
        // before it uses them.
        if (hoerbar) {
            // The factor 0.92 keeps the position off the rim, where every mode shape is zero and
            // the note would be silent.
            tab(0.92 * ps.pos, js, jsGueltig, jsX);
            tab(0.92 * ps.pick, jp, jpGueltig, jpX);
        }
        for (int m = 0; m <= 20; ++m)
            for (int k = 0; k < 12; ++k) {
                if (f[m][k] > kFMax) continue;
                const double s = js[m * 12 + k], p = jp[m * 12 + k];
                // Modes with m above 0 come in two orientations, cosine and sine, slightly apart
                // so that they beat: 200 Hz becomes 199.88 and 200.12. The second is added only if
                // the first found room.
                if (m == 0) {
                    neu(f[m][k], std::fabs(s), std::fabs(p));
                } else if (neu(0.9994 * f[m][k], std::fabs(std::cos(0.7 * m) * s), std::fabs(std::cos(2.0 * m) * p))) {
                    neu(1.0006 * f[m][k], std::fabs(std::sin(0.7 * m) * s), std::fabs(std::sin(2.0 * m) * p));
                }
            }
        break;
    }
    case 2: {
        const double b = 1.0 + 2.0 * ps.stiff;
        // pos and pick count outwards from the centre of the plate; at 0 the modes with an even m
        // or n are silent.
        const double xs = 0.5 - 0.45 * ps.pos * std::cos(0.8), ys = 0.5 - 0.45 * ps.pos * std::sin(0.8);
        const double xp = 0.5 + 0.45 * ps.pick * std::cos(2.2), yp = 0.5 + 0.45 * ps.pick * std::sin(2.2);
        // Scales the series so that mode (1, 1) lies exactly at f0.
        const double nenner = 1.0 + 1.0 / (b * b);
        for (int m = 1; m <= 24; ++m)
            for (int n = 1; n <= 24; ++n) {
                const double nb = n / b;
                const double f = f0 * (double(m) * m + nb * nb) / nenner;
                if (f > kFMax) continue;
                neu(f, std::fabs(std::sin(m * kPi * xs) * std::sin(n * kPi * ys)),
                    std::fabs(std::sin(m * kPi * xp) * std::sin(n * kPi * yp)));
            }
        break;
    }
    default: {
        for (int k = 0; k < 4; ++k)
            for (int j = 0; j < 16; ++j) {
                // The 16 partials are laid down four times, each copy 1.16 times higher and half
                // as strong, and each partial as a close pair around f.
                const double r = BELL[j][0] * std::pow(1.16, k);
                const double r2 = r * (1.0 + 0.03 * ps.stiff * (r - 1.0));
                const double f = f0 * r2;
                if (f > kFMax) continue;
                const double w = BELL[j][1] * std::pow(0.5, k);
                const double ws = 0.7 * w * (0.35 + 0.65 * std::fabs(std::sin((j + 1) * kPi * (0.04 + 0.46 * ps.pos))));
                const double wp = 0.35 + 0.65 * std::fabs(std::sin((j + 1.3) * kPi * (0.04 + 0.46 * ps.pick)));
                if (neu(0.999 * f, ws, wp)) neu(1.001 * f, ws, wp);
            }
        break;
    }
    }
    kandidatenErzeugt = nk;
    // std::sort is not stable, so the index decides between equal frequencies and the result is
    // repeatable. The order matters: the lowest ncap modes are rendered and the others go into the
    // noise bed.
    std::sort(kand, kand + nk, [](const Mode& a, const Mode& b) {
        return a.f < b.f || (a.f == b.f && a.index < b.index);
    });
    // Compacts in place, which works because m never overtakes i. The test is needed again because
    // the upper partner of a pair can lie above kFMax.
    int m = 0;
    for (int i = 0; i < nk; ++i)
        if (kand[i].f > 0 && kand[i].f <= kFMax) kand[m++] = kand[i];
    kandidatenBehalten = m;

    const double decay = ps.decay;
    // Milliseconds to seconds, held between 0.05 and 12; NaN takes the lower limit.
    const double tau1 = decay < 50 || decay != decay ? 0.05 : std::min(decay, 12000.0) / 1000.0;
    // Velocity 64 gives about 0.36.
    const double velg = std::pow(klemme(velocity, 1.0, 127.0) / 127.0, 1.5);
    const double pm = exc < 2 ? 1.0 : 0.5 + 0.5 * ps.press;
    const double f1 = m > 0 ? kand[0].f : f0;
    const int ncap = eco ? 64 : 128;
    const double tilt = 2.2 * (1.0 - ps.tone) + (exc == 2 ? 0.9 : 0.0);
    double fc;
    if (exc == 1) fc = 200.0 * std::pow(30.0, ps.hard);
    else if (exc == 0) fc = 300.0 * std::pow(40.0, ps.hard);
    else fc = 300.0 * std::pow(40.0, ps.hard) * (0.4 + 1.2 * ps.press);
    const double hc = hcAus(fc);
    const bool pluck = exc == 1, stoss = exc < 2;
    // Sets how much faster high modes die: an octave above f1 the decay shrinks to 0.33 at
    // material 0, but only to 0.93 at material 1.
    const double expo = 1.6 - 1.5 * ps.material;
    const double tb = 0.03 + 0.25 * (1.0 - ps.press);
    // Mean of the brush envelope over 0.6 s; tb is also the time constant written to the header.
    const double brushFaktor = tb / 0.6 * (1.0 - std::exp(-0.6 / tb));
    double P = 0, D = 0, DT = 0;
    for (int i = 0; i < m; ++i) {
        Zeile& z = zeile[i];
        const double f = kand[i].f;
        z.f = f;
        const double halb = kPi * f / kRate; // half the phase step
        z.sh = std::sin(halb);
        z.ch = std::cos(halb);
        // (f1 / f)^expo and (f / f1)^-tilt from one logarithm
        const double lf = std::log(f / f1);
        z.tau = std::max(0.02, tau1 * std::exp(-expo * lf));
        z.gin = kand[i].ws * std::exp(-tilt * lf);
        // Successive modes step by the golden angle, which scatters neighbours across the stereo
        // field. Width 0 puts them all in the middle. Cosine and sine keep the power of left plus
        // right constant.
        const double p = 0.5 + 0.5 * ps.width * std::sin(2.399963 * i);
        z.gl = kand[i].wp * std::cos(p * kPi / 2);
        z.gr = kand[i].wp * std::sin(p * kPi / 2);
        const double h2 = h2Aus(hc, 1.0 - 2.0 * z.sh * z.sh, pluck);
        z.pw = (z.gl * z.gl + z.gr * z.gr) / 2 * z.gin * z.gin * h2 / 2;
        // For a struck or plucked mode this is its mean power over the first 0.3 s. Bowed and
        // brushed modes are fed all the time, so theirs grows with the decay time.
        if (stoss) z.pe = z.pw * z.tau / 2 * (1.0 - std::exp(-0.6 / z.tau)) / 0.3;
        else z.pe = z.pw * z.tau * kRate / 6;
        if (exc == 3) z.pe *= brushFaktor;
        if (i < ncap) {
            P += z.pe;
        } else {
            // Power of the modes beyond ncap is collected for the noise bed, along with its
            // weighted decay time.
            const double q = stoss ? z.pw : z.pw * z.tau * kRate / 6;
            D += q;
            DT += q * z.tau;
        }
    }
    double dk = 1.0;
    if (exc == 2) dk = std::pow(std::max(1.0, decay / 900.0), 0.35);
    else if (exc == 3) dk = std::pow(std::max(1.0, decay / 900.0), 0.46);
    // Dividing by the root of the power keeps loudness steady however many modes there are.
    // Without power, or without modes, the gains become 0 instead of infinite.
    const double norm = P > 0 ? 0.1 * velg * pm * dk * KAL[4 * body + exc] / std::sqrt(P) : 0.0;
    const int n = std::min(m, ncap);
    leereModen(block, n);
    for (int i = 0; i < n; ++i) {
        const Zeile& z = zeile[i];
        schreibeMode(block, i, z.sh, z.ch, z.tau, z.gl, z.gr, z.gin * norm);
    }
    block[H_ART] = float(exc);
    block[H_HC] = float(hc);
    block[H_BOW] = float(1.0 - std::exp(-1.0 / ((0.12 - 0.09 * ps.press) * kRate)));
    // Uses the same norm as the modes, so the bed keeps its proportion to them. The factor 3
    // offsets the mean square of 1/3 that uniform noise from -1 to 1 has. With D at 0, stimmeTick
    // skips the bed.
    block[H_BED] = float(D > 0 ? ps.bed * std::sqrt(3.0 * D) * norm : 0.0);
    const double taub = D > 0 ? DT / D : 0.1;
    block[H_BEDDECAY] = float(taub < 0.02 ? 0.9989588756797245 : std::exp(-1.0 / (std::min(taub, 20.0) * kRate)));
    block[H_BRUSH] = float(std::exp(-1.0 / (tb * kRate)));
    // The bed starts a little below the first mode left out: if that lies at 4000 Hz, the
    // high-pass sits at 2800.
    const double fb = n < m ? kand[n].f : kFMax;
    block[H_BEDHP] = float(klemme(1.0 - std::exp(-2.0 * kPi * std::max(30.0, 0.7 * fb) / kRate), 0.0001, 1.0));
    block[H_N] = float(n);
}

// String model with its own loudness rule. Candidates stay in the order they are made, with no
// sort, and modes beyond the limit are dropped without a noise bed to replace them.
void ModenRechner::slotGitarre(const PS& ps, double pitch, double velocity, bool eco, float* block, double pan,
                               bool chuck, bool palmMute)
{
    std::memset(block, 0, sizeof(float) * kBlock);
    int exc = rund(ps.exc);
    // Only excitations 0 and 1 exist for the guitar; others fall back to 0.
    if (exc > 1 || exc < 0) exc = 0;
    const double f0 = grund(ps, pitch);
    int nk = 0;
    const double ps_ = 0.03 + 0.47 * ps.pos, pp = 0.03 + 0.47 * ps.pick;
    for (int n = 1; n <= 400; ++n) {
        double f = f0 * n * std::sqrt(1.0 + 0.004 * ps.stiff * double(n) * n);
        // A chuck bends the partials by up to 1.7 percent, which blurs the pitch, and the ws line
        // below weakens the lowest three to 0.12, 0.24 and 0.36.
        if (chuck) f *= 1.0 + 0.017 * std::sin(2.1 * n);
        if (f > kFMax) break;
        double ws = std::fabs(std::sin(kPi * n * ps_));
        if (chuck && n < 4) ws *= 0.12 * n;
        const double wp = std::fabs(std::sin(kPi * n * pp));
        if (!chuck && n < 29) {
            // The first 28 partials are close pairs, one dying fast (0.3) and one slowly (1.15),
            // so the tone drops quickly and then lingers. They make 56 modes; single partials then
            // fill up to 64 at n = 36 or to 128 at n = 100.
            const double d = 0.00026 + 0.000012 * (n % 5);
            kand[nk] = Mode{f * (1.0 - d), 0.78 * ws, wp, 0.3, nk};
            ++nk;
            kand[nk] = Mode{f * (1.0 + d), 0.62 * ws, wp, 1.15, nk};
            ++nk;
        } else {
            kand[nk] = Mode{f, ws, wp, 1.0, nk};
            ++nk;
        }
        if (nk > 1021) break;
        // Only the first ncap candidates are used (no bed here): the rest need not be made.
        if (nk >= (eco ? 64 : 128)) break;
    }
    kandidatenErzeugt = kandidatenBehalten = nk;

    const double decay = ps.decay;
    // The lower limit is 14 ms, shorter than the 50 ms in slot.
    const double tau1 = decay < 14 || decay != decay ? 0.014 : std::min(decay, 12000.0) / 1000.0;
    double velg = velocity >= 1 ? std::pow(std::min(velocity, 127.0) / 127.0, 1.35) : std::pow(1.0 / 127.0, 1.35);
    // A chuck takes precedence when both flags are set; the two factors are not combined.
    if (chuck) velg *= 0.48;
    else if (palmMute) velg *= 0.86;
    const double f1 = nk > 0 ? kand[0].f : f0;
    const double fc = exc == 1 ? 250.0 * std::pow(28.0, ps.hard) : 450.0 * std::pow(2.0, 5.0 * ps.hard);
    const double hc = hcAus(fc);
    const int ncap = eco ? 64 : 128;
    const double tilt = 1.05 + 1.4 * (1.0 - ps.tone);
    const double expo = 1.6 - 1.5 * ps.material;
    const int n = std::min(nk, ncap);
    double P = 0;
    for (int i = 0; i < n; ++i) {
        Zeile& z = zeile[i];
        const double f = kand[i].f, c = kand[i].c;
        const double halb = kPi * f / kRate;
        z.sh = std::sin(halb);
        z.ch = std::cos(halb);
        const double lf = std::log(f / f1);
        // c is applied after the floor, so a fast partner can end up below 6 ms.
        z.tau = std::max(0.006, tau1 * std::exp(-expo * lf)) * c;
        // Loudness is reckoned with a fixed decay of 2 s at f1 instead of z.tau. A shorter decay
        // setting therefore does not push the gain up, as it would with the rule in slot.
        const double taue = std::max(0.006, 2.0 * std::exp(-0.73 * lf)) * c;
        z.gin = kand[i].ws * std::exp(-tilt * lf);
        // The limits keep each mode audible on both sides even with full width and pan.
        const double p = klemme(0.5 + 0.25 * ps.width * std::sin(2.399963 * i) + 0.22 * pan, 0.1, 0.9);
        z.gl = kand[i].wp * std::cos(p * kPi / 2);
        z.gr = kand[i].wp * std::sin(p * kPi / 2);
        const double h2 = h2Aus(hc, 1.0 - 2.0 * z.sh * z.sh, exc == 1);
        z.pw = (z.gl * z.gl + z.gr * z.gr) / 2 * z.gin * z.gin * h2 / 2;
        P += z.pw * taue / 2 * (1.0 - std::exp(-0.6 / taue)) / 0.3;
    }
    // Uses the same KAL entries as body 0 in slot, so changing them shifts both.
    const double norm = P > 0 ? 0.1 * velg * KAL[exc] / std::sqrt(P) : 0.0;
    leereModen(block, n);
    for (int i = 0; i < n; ++i) {
        const Zeile& z = zeile[i];
        schreibeMode(block, i, z.sh, z.ch, z.tau, z.gl, z.gr, z.gin * norm);
    }
    block[H_ART] = float(exc);
    block[H_HC] = float(hc);
    block[H_BOW] = float(1.0 - std::exp(-1.0 / ((0.12 - 0.09 * ps.press) * kRate)));
    // A bed of 0 makes stimmeTick skip the noise and its two draws, so the other bed values are
    // not heard.
    block[H_BED] = 0.0f;
    block[H_BEDDECAY] = 0.99f;
    block[H_BRUSH] = 0.99f;
    block[H_BEDHP] = 0.1f;
    block[H_N] = float(n);
}

} // namespace qivtarn::brontal
