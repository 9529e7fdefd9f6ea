/*
 * Computes the amplitude and ratio tables of the factory sounds from closed formulas. A recipe
 * function receives one cell and one frame and writes a raw level and a frequency ratio into a
 * two-element array. werkFuellen runs a recipe over the frames and cells of table A or B and
 * scales the levels, while presetBasis looks up a preset's recipes by name and leaves both tables,
 * the gains, the frame count and the hop filled. The recipes keep no state between calls, so the
 * same preset gives the same tables each time.
 */
#include "ScrivelRezepte.h"

#include <cmath>
#include <cstring>

namespace qivtarn::scrivel {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kZweiPi = 6.283185307179586;

inline double klemme(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }
inline double frac(double x) { return x - std::floor(x); }
inline double glatt(double x) { return x * x * (3 - 2 * x); }
// Repeatable pseudo-random value from 0 up to 1: the large factor leaves only the scrambled low
// digits of the sine. Equal k gives equal results, so a rebuilt table does not change.
inline double h(double k) { return frac(std::sin(127.1 * k + 311.7) * 43758.5453); }
// Bell curve around f: 1 at x = f and about 0.61 at a distance of w.
inline double g(double x, double f, double w)
{
    const double u = (x - f) / w;
    return std::exp(-0.5 * u * u);
}
// Exponential decay with tau in milliseconds, down to about 0.37 at ms = tau. The floor of 1 ms
// keeps the division away from zero.
inline double abkl(double ms, double tau) { return std::exp(-ms / std::fmax(tau, 1)); }
// Silences a cell but still gives it its plain harmonic ratio, so the ratio table holds a usable
// value there.
inline void still(int c, double* o)
{
    o[0] = 0;
    o[1] = c + 1;
}

const double BELL_A[14] = {0.7, 1.0, 0.6, 0.5, 0.8, 0.6, 0.35, 0.3, 0.4, 0.2, 0.25, 0.12, 0.1, 0.08};
const double BELL_R[14] = {0.5, 1.0, 1.19, 1.56, 2.0, 2.76, 3.4, 4.1, 5.4, 6.6, 8.93, 10.4, 12.2, 14.1};
const double ORGEL[9][2] = {{0.5, 0.6}, {1.0, 1.0}, {1.5, 0.45}, {2.0, 0.8}, {3.0, 0.5},
                            {4.0, 0.55}, {5.0, 0.25}, {6.0, 0.2}, {8.0, 0.3}};
const double VOKALE[5][3] = {{800, 1150, 2900}, {400, 2000, 2550}, {270, 2300, 3000}, {450, 800, 2830}, {325, 700, 2530}};
// Each row holds ratio, level and decay time in ms, as zMarimba reads them.
const double T[4][3] = {{1, 1, 700}, {4, 0.45, 280}, {10, 0.2, 90}, {3, 0.05, 40}};

void zGlass(int c, int, double ms, double, double* o)
{
    if (c >= 12) return still(c, o);
    o[0] = abkl(ms, 2200 / (0.4 * c + 1)) * (1 + 0.25 * std::sin((0.37 * c + 1.3) * kZweiPi * ms / 1000 + c)) /
           (1 + 0.5 * c);
    // The divisor is the formula's own value at m = 2, 6 / sqrt(5), so cell 0 lands on ratio 1;
    // cell 1 (m = 3) gets about 2.83.
    const double m = c + 2;
    o[1] = m * (m * m - 1) / std::sqrt(m * m + 1) / 2.6832815729997477;
}

void zBell(int c, int, double ms, double, double* o)
{
    if (c >= 14) return still(c, o);
    o[0] = BELL_A[c] * abkl(ms, c == 0 ? 6000 : 4200 / (0.55 * c + 1));
    o[1] = BELL_R[c];
}

void zChoir(int c, int, double ms, double, double* o)
{
    // e is the cell's frequency for a 220 Hz root. The resonances sit at fixed Hz values, and the
    // lowest two drift 60 Hz in opposite directions over a 4 s cycle.
    const double n = c + 1, v = std::sin(kZweiPi * ms / 4000), e = 220 * n;
    o[0] = (1 + 0.12 * std::sin(0.7 * c + 33.3008821280518 * ms / 1000)) *
           (0.015 / n + std::pow(n, -0.9) * (g(e, 800 + 60 * v, 90) + 0.5 * g(e, 1150 - 60 * v, 110) +
                                             0.3 * g(e, 2900, 190) + 0.15 * g(e, 3500, 260)));
    o[1] = n;
}

void zOrgan(int c, int i, double, double, double* o)
{
    if (c <= 8) {
        o[0] = ORGEL[c][1];
        o[1] = ORGEL[c][0];
    } else if (c == 9) {
        // Decays by frame index and not by time, so the hop length stretches it: 0.5 at frame 0,
        // about 0.15 at frame 1.
        o[0] = 0.5 * std::exp(-1.2 * i);
        o[1] = 12;
    } else if (c == 10) {
        o[0] = 0.35 * std::exp(-1.6 * i);
        o[1] = 16;
    } else {
        still(c, o);
    }
}

void zString(int c, int, double ms, double, double* o)
{
    if (c >= 28) return still(c, o);
    const double n = c + 1;
    o[0] = abkl(ms, 1800 / (0.12 * n * n + 1)) * std::fabs(std::sin(0.17 * kPi * n)) / n;
    // Stiffness stretches the upper partials: n = 28 sits near 30.6 instead of 28.
    o[1] = n * std::sqrt(1 + 0.00025 * n * n);
}

void zBrass(int c, int, double, double t, double* o)
{
    const double n = c + 1, d = klemme(t / 0.55, 0, 1), b = klemme(2 * t, 0, 1);
    // The roll-off exponent moves from -2.4 to -0.7 by t = 0.55, so the upper cells come in later
    // than the overall level, which is full at t = 0.5.
    o[0] = (1 + 1.2 * g(233 * n, 1200, 500)) * std::pow(n, -(2.4 - 1.7 * glatt(d))) * (0.25 + 0.75 * glatt(b));
    o[1] = n;
}

void zGlide(int c, int, double, double t, double* o)
{
    const double n = c + 1;
    // Stopping just short of 1 keeps k at 3 or below, so row k + 1 stays inside the five rows of
    // VOKALE. At t = 1, x is 3.9996 and the blend has practically reached the last row.
    const double x = std::fmin(std::fmax(t, 0), 0.9999) * 4;
    const int k = int(std::floor(x));
    const double w = glatt(klemme(x - k, 0, 1));
    double F[3];
    for (int j = 0; j < 3; ++j) F[j] = VOKALE[k][j] + (VOKALE[k + 1][j] - VOKALE[k][j]) * w;
    const double e = 130 * n;
    o[0] = std::pow(n, -0.8) * (g(e, F[0], 0.06 * F[0] + 70) + 0.01 + 0.5 * g(e, F[1], 0.06 * F[1] + 70) +
                                0.25 * g(e, F[2], 0.06 * F[2] + 70));
    o[1] = n;
}

void zRainbow(int c, int, double, double t, double* o)
{
    const double n = c + 1;
    // The exponent swings between 0.82 and 1.18. Cell 31 at 1.18 would reach about 60, so it is
    // capped at 48, and the next line mutes a cell sitting on the cap.
    const double r = std::fmin(std::pow(n, 1 + 0.18 * std::sin(kZweiPi * (c / 32.0 + 2 * t))), 48);
    o[0] = r >= 48 ? 0 : std::pow(n, -0.9) * (0.8 + 0.2 * std::sin(kZweiPi * (h(c) + 3 * t)));
    o[1] = r;
}

void zPad(int c, int, double, double t, double* o)
{
    if (c >= 24) return still(c, o);
    const double n = c + 1;
    // Each cell pulses with its own phase and 1.5 to 3.8 cycles over the table; the 0.08 floor
    // keeps it from vanishing.
    o[0] = (0.08 + 0.92 * (0.5 + 0.5 * std::sin(kZweiPi * (h(c + 40) + t * (1.5 + 2.3 * h(c)))))) * std::pow(n, -1.1);
    o[1] = n;
}

void zMetal(int c, int, double ms, double, double* o)
{
    const double r = 1 + 0.82 * std::pow(double(c), 1.35) + 0.17 * std::sin(1.9 * c);
    // Ratios pass 50 from cell 21 on; those cells are muted and their ratio is capped below.
    o[0] = r > 50 ? 0 : std::pow(c + 1.0, -0.65) * abkl(ms, 1200 / (0.35 * c + 1));
    o[1] = std::fmin(r, 50);
}

void zBass(int c, int, double ms, double, double* o)
{
    if (c >= 20) return still(c, o);
    const double n = c + 1;
    if (c == 0) {
        o[0] = 1;
        // The fundamental starts 10 % sharp and falls to pitch with a 40 ms time constant, while
        // its level stays constant.
        o[1] = 1 + 0.1 * std::exp(-ms / 40);
    } else {
        o[0] = std::pow(n, -1.4) * (0.3 + 0.7 * abkl(ms, 400 / n + 150));
        o[1] = n;
    }
}

void zPluckSoft(int c, int, double ms, double, double* o)
{
    const double n = c + 1;
    o[0] = abkl(ms, 300 / (0.5 * c + 1)) / (n * n);
    o[1] = n;
}

void zPluckBright(int c, int, double ms, double, double* o)
{
    const double n = c + 1;
    o[0] = abkl(ms, 700 / (0.25 * c + 1)) / n;
    o[1] = n;
}

void zClarinet(int c, int, double ms, double, double* o)
{
    const double q = 1 + 0.06 * std::sin(29.530970943744055 * ms / 1000);
    // Cells 0 to 15 take the odd harmonics 1 to 31, cells 16 to 31 the even ones 2 to 32 at 4 %
    // strength. Ratios therefore do not rise with the cell index.
    const double r = c <= 15 ? 2 * c + 1 : 2 * c - 30;
    o[0] = (c <= 15 ? q : 0.04 * q) / r;
    o[1] = r;
}

void zSawsweep(int c, int, double, double t, double* o)
{
    // The corner k travels from harmonic 2 up to 24 and back. A harmonic at n = k is halved, and
    // those far above fall with the fourth power.
    const double n = c + 1, k = 2 + 22 * (0.5 - 0.5 * std::cos(kZweiPi * t));
    const double q = n / k;
    o[0] = (1 / n) / (q * q * q * q + 1);
    o[1] = n;
}

void zSiren(int c, int, double, double t, double* o)
{
    if (c >= 8) return still(c, o);
    const double n = c + 1;
    o[0] = 1 / n;
    // All partials rise together by one octave, from half their ratio to the full one at t = 0.6.
    o[1] = n * (0.5 + 0.5 * glatt(klemme(t / 0.6, 0, 1)));
}

void zCloud(int c, int, double ms, double, double* o)
{
    const double r = 1 + 8 * h(3.7 * c);
    const double u = 0.5 + 0.5 * std::sin(6.2832 * h(c + 3) + kZweiPi * (ms / 1000) * (0.4 + 2.5 * h(c + 9)));
    o[0] = (0.4 + 0.6 * h(c + 20)) * u * u / (1 + 0.3 * r);
    o[1] = r;
}

void zMarimba(int c, int, double ms, double, double* o)
{
    if (c > 3) return still(c, o);
    o[0] = T[c][1] * abkl(ms, T[c][2]);
    o[1] = T[c][0];
}

void zBowed(int c, int, double ms, double, double* o)
{
    const double n = c + 1;
    // Higher cells speak later: the fade-in lasts 145 ms for n = 1 and 920 ms for n = 32.
    o[0] = glatt(klemme(ms / (25 * n + 120), 0, 1)) * std::pow(n, -0.9) *
           (0.85 + 0.15 * std::sin(32.67256359733385 * ms / 1000 + n));
    o[1] = n;
}

void zSaw(int c, int, double, double, double* o)
{
    o[0] = 1.0 / (c + 1);
    o[1] = c + 1;
}

void zSquare(int c, int, double, double, double* o)
{
    o[0] = (c % 2 == 0) ? 1.0 / (c + 1) : 0;
    o[1] = c + 1;
}

void zTriangle(int c, int, double, double, double* o)
{
    const double n = c + 1;
    o[0] = (c % 2 == 0) ? 1 / (n * n) : 0;
    o[1] = n;
}

void zPluck(int c, int, double ms, double, double* o)
{
    const double n = c + 1;
    o[0] = abkl(ms, 900 / (0.35 * n + 1)) / n;
    o[1] = n;
}

void zSwell(int c, int, double, double t, double* o)
{
    const double n = c + 1;
    o[0] = (0.15 + 0.85 * glatt(klemme(1.6 * t, 0, 1))) * std::pow(n, -(2.6 - 2.1 * glatt(klemme(t, 0, 1))));
    o[1] = n;
}

void zHollow(int c, int, double, double t, double* o)
{
    const double n = c + 1, w = (c % 2 == 0) ? 1 : 0.04;
    o[0] = w / n * (0.6 + 0.4 * std::sin(kZweiPi * (h(c) + 2 * t)));
    o[1] = n;
}

void zSweep(int c, int, double, double t, double* o)
{
    const double n = c + 1;
    o[0] = (g(130 * n, 300 + 1900 * glatt(klemme(t, 0, 1)), 160) + 0.05) * std::pow(n, -0.8);
    o[1] = n;
}

void zStretch(int c, int, double ms, double, double* o)
{
    const double n = c + 1;
    o[0] = abkl(ms, 1500 / (0.2 * n + 1)) / std::sqrt(n);
    o[1] = n * std::sqrt(1 + 0.0009 * n * n);
}

void zRise(int c, int, double, double t, double* o)
{
    const double n = c + 1;
    // A narrow window slides over the harmonics, its centre moving from n = 1 to n = 19.
    o[0] = g(n, 1 + 18 * t, 1.6) / std::sqrt(n);
    o[1] = n;
}

} // namespace

const Rezept kWerk[19] = {
    {"glass", 240, 15, zGlass},          {"bell", 256, 20, zBell},
    {"choir", 128, 40, zChoir},          {"organ", 16, 50, zOrgan},
    {"string", 160, 15, zString},        {"brass", 128, 25, zBrass},
    {"glide", 200, 30, zGlide},          {"rainbow", 256, 40, zRainbow},
    {"pad", 200, 50, zPad},              {"metal", 192, 15, zMetal},
    {"bass", 96, 10, zBass},             {"pluck_soft", 128, 12, zPluckSoft},
    {"pluck_bright", 128, 12, zPluckBright}, {"clarinet", 64, 30, zClarinet},
    {"sawsweep", 200, 20, zSawsweep},    {"siren", 128, 30, zSiren},
    {"cloud", 256, 20, zCloud},          {"marimba", 96, 8, zMarimba},
    {"bowed", 160, 25, zBowed},
};

// Zero frames and hop mean that these recipes bring no table size of their own. The preset row has
// to supply the count, because werkFuellen writes no frames for a count below 1.
const Rezept kBsp[10] = {
    {"saw", 0, 0, zSaw},     {"square", 0, 0, zSquare}, {"triangle", 0, 0, zTriangle}, {"pluck", 0, 0, zPluck},
    {"swell", 0, 0, zSwell}, {"hollow", 0, 0, zHollow}, {"sweep", 0, 0, zSweep},       {"bell", 0, 0, zBell},
    {"stretch", 0, 0, zStretch}, {"rise", 0, 0, zRise},
};

#include "ScrivelPresets.inc"

const Rezept* rezeptSuchen(const char* name)
{
    // A null name and an unknown name give the same null result, which presetBasis takes as "no
    // recipe".
    if (name == nullptr) return nullptr;
    for (const Rezept& r : kWerk)
        if (std::strcmp(r.name, name) == 0) return &r;
    // The examples' own "bell" is never reached: the factory bell wins.
    for (const Rezept& r : kBsp)
        if (std::strcmp(r.name, name) == 0) return &r;
    return nullptr;
}

void werkFuellen(Tab& tab, int welche, const Rezept* rezept, int frames, double hopMs)
{
    if (rezept == nullptr) return;
    const int w = welche != 0 ? 1 : 0;
    // Clears all 512 frames, so nothing of a longer earlier sound stays audible behind the new
    // end. Ratios past the end keep their old values.
    std::memset(tab.amp[w], 0, sizeof tab.amp[w]);
    if (frames < 1) return;
    if (frames > kFrames) frames = kFrames;
    double groesste = 0;
    for (int i = 0; i < frames; ++i) {
        // Dividing by frames - 1 puts the last frame exactly at t = 1; a single frame would give 0
        // / 0 and uses 0.
        const double t = frames == 1 ? 0.0 : double(i) / (frames - 1);
        const double ms = i * hopMs;
        double summe = 0;
        for (int c = 0; c < kZellen; ++c) {
            double o[2] = {0, double(c + 1)};
            rezept->fuellen(c, i, ms, t, o);
            // A non-finite level becomes silence here, before it can spoil the sum and with it the
            // scaling of the whole table.
            double a = std::isfinite(o[0]) ? klemme(o[0], 0, 1e9) : 0.0;
            tab.amp[w][i][c] = float(a);
            tab.ratio[w][i][c] = float(klemme(o[1], 0, 64));
            summe += a;
        }
        if (summe > groesste) groesste = summe;
    }
    // One divisor serves all frames, so their relative loudness survives: with frame sums of 2 and
    // 4, both are divided by 4 and end at 0.5 and 1. A silent table skips the division.
    if (groesste > 0) {
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < kZellen; ++c)
                tab.amp[w][i][c] = float(std::fmin(double(tab.amp[w][i][c]) / groesste, 1.0));
    }
}

void presetBasis(int k, Tab& tab, int& frames, double& hopMs)
{
    std::memset(tab.amp, 0, sizeof tab.amp);
    for (int w = 0; w < 2; ++w)
        for (int r = 0; r < kFrames; ++r)
            for (int c = 0; c < kZellen; ++c) tab.ratio[w][r][c] = float(c + 1);
    if (k < 0) k = 0;
    if (k >= kPresets) k = kPresets - 1;
    const PresetZeile& z = kPresetZeilen[k];
    const Rezept* A = rezeptSuchen(z.rezeptA);
    int F = z.frames;
    double hop = 10;
    // With neither a count nor a recipe there is nothing to render, so table A stays one silent
    // frame.
    if (F == 0 && A == nullptr) {
        F = 1;
        hop = z.hopMs != 0 ? double(z.hopMs) : 10.0;
    } else {
        // A cannot be null when F is 0 here, because the branch above took that case.
        if (F == 0) F = A->frames;
        hop = z.hopMs != 0 ? double(z.hopMs) : (A != nullptr ? A->hopMs : 10.0);
        if (A != nullptr) werkFuellen(tab, 0, A, F, hop);
    }
    const Rezept* B = rezeptSuchen(z.rezeptB);
    if (B != nullptr) {
        // B is rendered with the frame count and hop chosen for A, since both tables share one
        // playhead.
        werkFuellen(tab, 1, B, F, hop);
    } else {
        // Must follow the filling of A. With equal tables, blending between them changes nothing.
        std::memcpy(tab.amp[1], tab.amp[0], sizeof tab.amp[0]);
        std::memcpy(tab.ratio[1], tab.ratio[0], sizeof tab.ratio[0]);
    }
    for (float& x : tab.gain) x = 1;
    frames = F < 1 ? 1 : (F > kFrames ? kFrames : F);
    hopMs = hop;
}

} // namespace qivtarn::scrivel
