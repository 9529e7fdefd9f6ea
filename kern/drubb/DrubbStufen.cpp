/*
 * Two stereo effect stages that process a block in place, with filter and timing constants tied to
 * 48 kHz. The first splits the signal, keeps the lows mono, treats the highs with chorus and
 * saturation, then compresses, pumps and limits the sum. The second filters along per-sample
 * cutoff curves and bounds the result by the input's own level. Both share one life cycle: they
 * wake with cleared memories, fade in, fade out when no longer wanted, and then sleep, leaving the
 * buffers untouched.
 */
#include "DrubbStufen.h"

#include <cmath>
#include <cstring>

namespace qivtarn {

namespace drubbgewicht {

// The order is that of the weight array w: the split in Hz at 0, then five percentages.
const Info kInfo[6] = {{"wt_split", "Weight Split"}, {"wt_reese", "Weight Reese"}, {"wt_grit", "Weight Grit"},
                       {"wt_comp", "Weight Comp"},   {"wt_punch", "Weight Punch"}, {"wt_pump", "Weight Pump"}};

namespace {
constexpr double kPi = 3.141592653589793;
// Equals 1 - exp(-1/480), a one-pole smoother with a time constant of 480 samples.
constexpr double kGlatt10ms = 0.002081164700700744;
constexpr double kFade = 1.0 / 480;

// Takes one step towards the target and stops exactly on it, so tests such as mix <= 0 do come
// true.
inline double naeher(double x, double ziel, double schritt)
{
    if (x < ziel) return x + schritt < ziel ? x + schritt : ziel;
    return x - schritt > ziel ? x - schritt : ziel;
}
} // namespace

Stufe::Stufe()
{
    bauH();
    for (Biquad& b : sek) b = Biquad{};
    entwerfe(120);
    leere();
    schlaf = 1;
}

// Builds a 23-tap low-pass for the doubled rate, a sinc under a Blackman window. Its cutoff is
// 0.23 of 96 kHz, about 22 kHz.
void Stufe::bauH()
{
    double s[23];
    double summe = 0;
    for (int i = 0; i < 23; ++i) {
        const double m = i - 11;
        // The centre tap is the limit of the sinc, where the formula would divide zero by zero.
        const double si = i == 11 ? 0.46 : std::sin(0.46 * kPi * m) / (kPi * m);
        const double w = 0.42 - 0.5 * std::cos(2 * kPi * i / 22) + 0.08 * std::cos(4 * kPi * i / 22);
        s[i] = si * w;
        summe += s[i];
    }
    // Scaled to a sum of 1 so that a constant input keeps its level.
    for (int i = 0; i < 23; ++i) h[i] = s[i] / summe;
}

// Sections 0 and 1 are the low-pass, 2 and 3 the left high-pass, 4 and 5 the right one. Two equal
// Butterworth sections in series make bands whose sum is flat in level. The filter memories are
// kept, so the split can move while sound runs.
void Stufe::entwerfe(double fc)
{
    const double K = std::tan(kPi * fc / 48000);
    const double Q = 0.70710678;
    const double norm = 1 / (1 + K / Q + K * K);
    const double a1 = 2 * (K * K - 1) * norm;
    const double a2 = (1 - K / Q + K * K) * norm;
    for (int i = 0; i < 6; ++i) {
        Biquad& b = sek[i];
        if (i < 2) {
            b.b0 = K * K * norm;
            b.b1 = 2 * b.b0;
            b.b2 = b.b0;
        } else {
            b.b0 = norm;
            b.b1 = -2 * norm;
            b.b2 = norm;
        }
        b.a1 = a1;
        b.a2 = a2;
    }
    splitFc = fc;
}

// Clears signal memories only; coefficients, smoothed weights and mix stay. Both gains rest at 1,
// meaning no reduction.
void Stufe::leere()
{
    for (Biquad& b : sek) b.z1 = b.z2 = 0;
    std::memset(os, 0, sizeof os);
    std::memset(chorL, 0, sizeof chorL);
    std::memset(chorR, 0, sizeof chorR);
    chorPos = 0;
    chorPhase = 0;
    std::memset(tief, 0, sizeof tief);
    tiefPos = 0;
    kompEnv = 0;
    limGain = 1;
    pumpGain = 1;
}

// Stops at once, without the fade that verarbeite makes.
void Stufe::schlafen()
{
    leere();
    mix = 0;
    schlaf = 1;
}

// Saturates at twice the sample rate to hold down aliasing. The even taps give one in-between
// sample and the odd taps the other; both are shaped, and the same filter brings them back to one
// output. The two passes delay the signal by 11 + 11 half-samples, 11 samples in all, even with
// menge at 0.
double Stufe::grit(Os& o, double x, double drive, double menge)
{
    o.einPos = (o.einPos + 1) & 31;
    o.ein[o.einPos] = x;
    double e = 0, od = 0;
    for (int k = 0; k < 12; ++k) e += h[2 * k] * o.ein[(o.einPos - k) & 31];
    for (int k = 0; k < 11; ++k) od += h[2 * k + 1] * o.ein[(o.einPos - k) & 31];
    // Doubling makes up for each phase using only about half of the filter's sum.
    e *= 2;
    od *= 2;
    if (drive != wurzelVon) {
        wurzelVon = drive;
        wurzel = std::sqrt(drive);
    }
    // Dividing by the root balances gain and ceiling: a drive of 4 doubles quiet input and caps
    // loud input at 0.5.
    e = e + (std::tanh(drive * e) / wurzel - e) * menge;
    od = od + (std::tanh(drive * od) / wurzel - od) * menge;
    // Output history: e enters now at 2n, o at 2n + 1 (used from the next sample on).
    o.ausPos = (o.ausPos + 1) & 31;
    o.aus[o.ausPos] = e;
    double y = 0;
    for (int j = 0; j < 23; ++j) y += h[j] * o.aus[(o.ausPos - j) & 31];
    o.ausPos = (o.ausPos + 1) & 31;
    o.aus[o.ausPos] = od;
    return y;
}

// Gain t seconds after a beat: a straight fall over 4 ms to 1 - 0.9p, then a smooth rise lasting
// 0.45 of a beat. At p = 1 and tempo 120 it drops to 0.1 and is back at 1 after 0.229 s.
double Stufe::pumpZiel(double t, double p, double tempo)
{
    const double f = 1 - 0.9 * p;
    if (t < 0.004) return 1 - t * (1 - f) / 0.004;
    double u = (t - 0.004) / (27 / tempo);
    if (u > 1) u = 1;
    return f + (1 - f) * u * u * (3 - 2 * u);
}

void Stufe::verarbeite(float* L, float* R, int n, const float* w, double beat, double tempo, bool spielt)
{
    // Punch is left out because it only shapes the compressor's attack and does nothing alone.
    const bool gewollt = w[1] > 0 || w[2] > 0 || w[3] > 0 || w[5] > 0;
    double zielMix;
    if (gewollt) {
        if (schlaf) {
            // On waking, the smoothed weights jump to their targets; the fade from mix 0 hides the
            // jump.
            leere();
            reese = w[1] / 100.0;
            gritA = w[2] / 100.0;
            komp = w[3] / 100.0;
            punch = w[4] / 100.0;
            pump = w[5] / 100.0;
            schlaf = 0;
        }
        zielMix = 1;
    } else {
        if (mix <= 0) {
            schlaf = 1;
            return;
        }
        zielMix = 0;
    }
    double fc = w[0];
    // Written as a negation so that NaN also becomes 60.
    if (!(fc >= 60)) fc = 60;
    if (fc > 250) fc = 250;
    if (fc != splitFc) entwerfe(fc);

    const double zReese = w[1] / 100.0, zGrit = w[2] / 100.0, zKomp = w[3] / 100.0, zPunch = w[4] / 100.0,
                 zPump = w[5] / 100.0;
    const bool pumpt = spielt && tempo > 0;
    for (int i = 0; i < n; ++i) {
        const double x = L[i], y = R[i];
        reese += (zReese - reese) * kGlatt10ms;
        gritA += (zGrit - gritA) * kGlatt10ms;
        komp += (zKomp - komp) * kGlatt10ms;
        punch += (zPunch - punch) * kGlatt10ms;
        pump += (zPump - pump) * kGlatt10ms;
        mix = naeher(mix, zielMix, kFade);

        const double tiefB = sek[1].lauf(sek[0].lauf((x + y) / 2));
        const double hochL = sek[3].lauf(sek[2].lauf(x));
        const double hochR = sek[5].lauf(sek[4].lauf(y));

        // 0.45 cycles per second at 48 kHz.
        chorPhase += 9.375e-6;
        if (chorPhase >= 1) chorPhase -= 1;
        chorL[chorPos] = hochL;
        chorR[chorPos] = hochR;
        // The delay swings between 8 and 88 samples, well inside the 256-sample ring; the phase
        // offset on the right makes the sides drift apart.
        const double dL = 48 + 40 * std::sin(2 * kPi * chorPhase);
        const double dR = 48 + 40 * std::sin(2 * kPi * chorPhase + 2.5);
        auto lies = [this](const double* ring, double d) {
            const double fl = std::floor(d);
            const double fr = d - fl;
            const int a = (int(chorPos) - int(fl)) & 255;
            const int b = (a - 1) & 255;
            // Linear interpolation: a delay of 48.25 takes 0.75 of the sample 48 back and 0.25 of
            // the one 49 back.
            return ring[a] * (1 - fr) + ring[b] * fr;
        };
        const double verzL = lies(chorL, dL);
        const double verzR = lies(chorR, dR);
        chorPos = uint8_t(chorPos + 1);
        const double r = reese / 2;
        const double cL = (1 - r) * hochL + r * verzL;
        const double cR = (1 - r) * hochR + r * verzR;

        double drive, menge;
        gritWerte(gritA, drive, menge);
        const double oL = grit(os[0], cL, drive, menge);
        const double oR = grit(os[1], cR, drive, menge);

        tief[tiefPos] = tiefB;
        // Five slots ahead in a ring of 16 is 11 back, which matches the delay of grit. Without it
        // the bands would not line up around the split.
        const double tiefV = tief[(tiefPos + 5) & 15];
        tiefPos = (tiefPos + 1) & 15;
        double pL = oL + tiefV, pR = oR + tiefV;

        if (komp > 0.0005) {
            if (punch != angriffVon) {
                angriffVon = punch;
                // The attack runs from 0.8 ms at punch 0 to 29.8 ms at punch 1, so more punch lets
                // more of each onset through.
                angriff = std::exp(-1 / ((0.029 * std::pow(punch, 1.5) + 0.0008) * 48000));
            }
            const double a = angriff;
            // The louder side drives one gain for both, so the stereo image does not shift.
            const double spitze = std::fmax(std::fabs(pL), std::fabs(pR));
            if (spitze > kompEnv)
                kompEnv += (1 - a) * (spitze - kompEnv);
            else
                kompEnv += (spitze - kompEnv) * 0.0001893760054939575;
            const double pegel = 20 * std::log10(std::fmax(kompEnv, 0.000001));
            // At full komp the threshold is -24 dB and the ratio 8, so s = 0.875. The knee spans 4
            // dB either side, where its curve meets both neighbours: at +4 it gives 4s.
            const double T = -21 * komp - 3;
            const double ueber = pegel - T;
            const double s = 1 - 1 / (6.5 * komp + 1.5);
            double red;
            if (2 * ueber < -8)
                red = 0;
            else if (2 * ueber > 8)
                red = s * ueber;
            else
                red = s * (ueber + 4) * (ueber + 4) / 16;
            // Half of the reduction a 0 dB peak would get is added back: 10.5 dB at full komp.
            const double gk = std::pow(10.0, (-0.5 * T * s - red) / 20);
            pL *= gk;
            pR *= gk;
        }

        double zielP = 1;
        if (pumpt && pump > 0.0005) {
            const double b = beat + tempo / 60 / 48000 * i;
            const double t = (b - std::floor(b)) * 60 / tempo;
            zielP = pumpZiel(t, pump, tempo);
        }
        // Runs with pumping off as well, so the gain glides back to 1 instead of jumping.
        pumpGain += (zielP - pumpGain) * 0.01036260108500342;
        pL *= pumpGain;
        pR *= pumpGain;

        const double spitze = std::fmax(std::fabs(pL), std::fabs(pR));
        // The gain drops at once when a peak needs it and recovers slowly, capped by what the
        // current sample allows. A peak of 1.64 gives 0.5, which lands on 0.82.
        const double zielL = spitze > 0.82 ? 0.82 / spitze : 1;
        if (zielL < limGain) {
            limGain = zielL;
        } else {
            limGain += (1 - limGain) * 0.000416579873166234;
            if (limGain > zielL) limGain = zielL;
        }
        const double outL = pL * limGain, outR = pR * limGain;

        L[i] = float(x + (outL - x) * mix);
        R[i] = float(y + (outR - y) * mix);
    }
    if (!gewollt && mix <= 0) schlaf = 1;
}

} // namespace drubbgewicht

namespace drubbpost {

namespace {
constexpr double kFadeSchritt = 1.0 / 480;
}

void Stufe::verarbeite(float* L, float* R, int n, bool an, const float* cutoff, const float* daempfung,
                       const float* flanke)
{
    double ziel;
    if (an) {
        if (schlaf) {
            for (double& x : s) x = 0;
            spitze = 0;
            schlaf = 0;
        }
        ziel = 1;
    } else {
        if (mix <= 0) {
            schlaf = 1;
            return;
        }
        ziel = 0;
    }
    constexpr double kPi = 3.141592653589793;
    // State-variable low-pass; s1 and s2 are its two integrator memories, and the division
    // resolves the feedback within the same sample, so cutoff may change at every sample.
    auto svf = [](double in, double g, double k, double& s1, double& s2) {
        const double hp = (in - (g + k) * s1 - s2) / (1 + g * (g + k));
        const double bp = s1 + g * hp;
        const double lp = s2 + g * bp;
        s1 = bp + g * hp;
        s2 = lp + g * bp;
        return lp;
    };
    for (int i = 0; i < n; ++i) {
        const double x = L[i], y = R[i];
        double fc = cutoff[i];
        if (!(fc >= 20)) fc = 20;
        // Staying below 24 kHz keeps the tangent finite and positive.
        if (fc > 20000) fc = 20000;
        const double g = std::tan(kPi * fc / 48000);
        const double k = 1 + double(daempfung[i]) / 2;
        double fl = svf(x, g, k, s[0], s[1]);
        double fr = svf(y, g, k, s[4], s[5]);
        // The second pass adds another 12 dB per octave; its memories stand still while the flag
        // is low.
        if (flanke[i] > 0.5) {
            fl = svf(fl, g, 1.414214, s[2], s[3]);
            fr = svf(fr, g, 1.414214, s[6], s[7]);
        }
        const double p = std::fmax(std::fabs(x), std::fabs(y));
        if (p > spitze)
            spitze = p;
        else
            spitze = spitze * 0.9999583342013768 + p * 0.00004166579862319164;
        // The bound follows the unfiltered input, so resonance cannot run far above it. A peak of
        // 0.5 gives m = 0.625, and louder output bends towards 1.0, twice the peak. The floor
        // keeps wk from being zero in the division.
        const double m = std::fmax(0.0001, 1.25 * spitze);
        const double wk = 0.6 * m;
        auto weich = [m, wk](double v) {
            const double a = std::fabs(v);
            if (a <= m) return v;
            const double r = m + wk * std::tanh((a - m) / wk);
            return v < 0 ? -r : r;
        };
        fl = weich(fl);
        fr = weich(fr);
        if (mix < ziel)
            mix = mix + kFadeSchritt < ziel ? mix + kFadeSchritt : ziel;
        else if (mix > ziel)
            mix = mix - kFadeSchritt > ziel ? mix - kFadeSchritt : ziel;
        L[i] = float(x + (fl - x) * mix);
        R[i] = float(y + (fr - y) * mix);
    }
    if (!an && mix <= 0) schlaf = 1;
}

} // namespace drubbpost

} // namespace qivtarn
