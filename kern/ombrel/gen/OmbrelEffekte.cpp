// Effect programs 1 to 12 of the Ombrel kernel's slots. Each keeps its state
// in the slot's 64 registers (0 to 3 belong to the frame: program, fade, clear
// marker, LFO phase) and its delay lines in the slot's half of the memory.
#include "OmbrelKern.h"
#include "FxLinie.h"
#include "SchnellMathe.h"

#include <algorithm>
#include <cmath>

namespace qivtarn::obgen {

namespace {

using namespace fx;

// Frame registers 0..3; program registers from 4.
enum : int { R_LFO = 3, R0 = 4 };

// Times below a millisecond count as not yet set and take the target at once, so a fresh slot does
// not sweep up from 0. Targets must therefore lie above 0.001.
inline double glaetteZeit(double& z, double ziel, double k)
{
    if (z < 0.001) return z = ziel;
    return z += (ziel - z) * k;
}

const double kZeitGlatt = 1 - std::exp(-1.0 / 7200);

// Halo and Vault: their settings' functions kept per slot, apart for each.
inline __attribute__((always_inline)) double raum(double* reg, double* mem, Merker* merk, double x, bool halo,
                                                  double p1, double p2, double p3)
{
    // registers: 4..14 write positions, 15 B, 16/17 low-pass A/B, 18 shimmer
    // return, 19/20 shimmer ramps
    Linie diff[4] = {{mem + 0, 1770, reg[4]}, {mem + 1770, 2090, reg[5]}, {mem + 3860, 2440, reg[6]},
                     {mem + 6300, 2905, reg[7]}};
    // Offsets are running sums of the lengths, 9205 + 26394 = 35599, so a changed length shifts
    // every line behind it.
    Linie vor{mem + 9205, 26394, reg[8]};
    Linie aDel{mem + 35599, 15722, reg[9]}, aAp{mem + 51321, 6020, reg[10]};
    Linie bDel{mem + 57341, 17662, reg[11]}, bAp{mem + 75003, 6990, reg[12]};
    Linie hoch{mem + 81993, 7960, reg[13]}, tief{mem + 89953, 7960, reg[14]};

    // Halo is the same room with its loop delays and output taps at half length.
    const double G = halo ? 0.5 : 1.0;
    // Halo uses entries 0 to 4 and Vault 5 to 9, because the two apply different functions to the
    // same settings.
    Merker* mm = merk + (halo ? 0 : 5);
    const double T = halo ? mm[0](p1, [](double q) { return (1 + 0.35 * q) * 0.3 * std::pow(30.0, q); })
                          : mm[0](p1, [](double q) { return (1 + 0.35 * q) * std::pow(40.0, q); });
    const double dampf = halo ? 5000.0 : 1500 * mm[1](p2, [](double q) { return std::pow(8.0, q); });
    // Gain of one half of the loop, shrinking as the decay time gets shorter: for Vault, T = 6.45
    // gives 10^-0.1, about 0.79.
    const double g = halo ? mm[2](T, [](double t) { return std::pow(10.0, -0.645 * 0.5 / t); })
                          : mm[2](T, [](double t) { return std::pow(10.0, -0.645 * 1.0 / t); });
    // Evens out the loudness: long decays pile up more sound and are turned down, short ones are
    // raised by at most 1.3.
    const double a = halo ? mm[3](T, [](double t) { return std::min(1.3, std::pow(1.6 / t, 0.2)); })
                          : mm[3](T, [](double t) { return std::min(1.3, std::pow(7.0 / t, 0.2)); });
    const double kd = mm[4](dampf, einpol);

    double u = x;
    if (!halo) {
        const double d = klemm((0.22 * p3 + 0.001) * kSR, 1, 26391);
        u = vor.lies(d);
        vor.schreibe(x);
    } else {
        // The shimmer return comes from the end of the previous tick, so the shifted sound passes
        // through the room again and climbs or sinks further.
        u = x + reg[18];
    }
    const double apD[4] = {297.6, 456, 628.8, 859.2}, apK[4] = {0.75, 0.75, 0.625, 0.625};
    for (int i = 0; i < 4; ++i) {
        const double d = diff[i].lies(apD[i]);
        const double v = u - apK[i] * d;
        diff[i].schreibe(v);
        u = apK[i] * v + d;
    }
    reg[R_LFO] += 0.0000125;
    if (reg[R_LFO] >= 1) reg[R_LFO] -= 1;
    // Moves the all-pass delays by up to 0.4 ms, about 19 samples, with opposite signs in the two
    // halves, which keeps fixed resonances from standing out.
    const double m = 0.0004 * schnell::sinZweiPi(reg[R_LFO]);

    // half A
    double ein = schnell::tanh((reg[15] + u) / 2);
    double d = aAp.lies(klemm((0.04 * G + m) * kSR, 1, 6017));
    // Halving before the tanh and doubling here leaves quiet signals unchanged and bounds loud
    // ones at 2.
    double v = 2 * ein - 0.7 * d;
    aAp.schreibe(v);
    double y = d + 0.7 * v;
    double r = aDel.lies(klemm(0.15 * G * kSR, 1, 15719));
    aDel.schreibe(y);
    reg[16] += kd * (r - reg[16]);
    // Half B takes this value in the same tick, while B's own result waits in register 15 for the
    // next one; the two halves thus form a single loop.
    const double A = reg[16] * g;
    // half B
    ein = schnell::tanh((u + A) / 2);
    d = bAp.lies(klemm((0.048 * G - m) * kSR, 1, 6987));
    v = 2 * ein - 0.7 * d;
    bAp.schreibe(v);
    y = d + 0.7 * v;
    r = bDel.lies(klemm(0.17 * G * kSR, 1, 17659));
    bDel.schreibe(y);
    reg[17] += kd * (r - reg[17]);
    reg[15] = reg[17] * g;

    auto tap = [&](const Linie& l, double s) { return l.lies(std::max(1.0, s * G * kSR)); };
    const double w = a * (tap(aDel, 0.0087) + tap(aDel, 0.0937) - tap(bDel, 0.0121) - tap(bDel, 0.1053)) / 2;

    if (halo) {
        // A delay falling by almost one sample per tick reads at double speed, an octave up; the
        // ramp below rises at half that rate and reads at half speed, an octave down.
        reg[19] -= 1.0 / 2880;
        if (reg[19] < 0) reg[19] += 1;
        reg[20] += 1.0 / 5760;
        if (reg[20] >= 1) reg[20] -= 1;
        const double auf = schiebeTaps(hoch, reg[19], 2878);
        const double ab = schiebeTaps(tief, reg[20], 2878);
        hoch.schreibe(w);
        tief.schreibe(w);
        // Dividing by the sum of both levels once it exceeds 1 caps the total return: with p2 and
        // p3 at 1 each shifter gets 0.08.
        reg[18] = (p2 * auf + p3 * ab) * 0.16 / std::max(1.0, p2 + p3);
    }
    return w;
}

} // namespace

// Built for the baseline and for AVX2 with FMA, chosen once by the loader:
// the rooms' lines and their roundings are cheaper there.
#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("arch=x86-64-v3", "default")))
#endif
double fxNass(Kern& k, int s, int prog, double x, double p1, double p2, double p3)
{
    double* reg = k.fxReg + s * kRegister;
    double* mem = k.fxSpeicher + s * kFxHaelfte;
    const double rho = 1 + 0.037 * s, tau = 1 + 0.029 * s;
    auto lfo = [&](double hz) {
        reg[R_LFO] += hz * rho / kSR;
        reg[R_LFO] -= std::floor(reg[R_LFO]);
        return schnell::sinZweiPi(reg[R_LFO]);
    };
    switch (prog) {
    case 1:
    case 2: return raum(reg, mem, k.mFx[s], x, prog == 1, p1, p2, p3);
    case 3: { // Echo
        Linie l{mem, 122444, reg[R0]};
        const double T = glaetteZeit(reg[R0 + 1], 0.05 * std::pow(20.0, p2) * tau, kZeitGlatt);
        const double d = l.lies(klemm(T * kSR, 1, 122441));
        reg[R0 + 2] += einpol(700 * std::pow(18.0, p3)) * (d - reg[R0 + 2]);
        reg[R0 + 3] += 0.0057 * (reg[R0 + 2] - reg[R0 + 3]);
        const double h = reg[R0 + 2] - reg[R0 + 3];
        // The gain for quiet signals stays at or below 0.985, so the repeats die away even at p1 =
        // 1; the tanh limits loud ones.
        l.schreibe(std::tanh(1.2 * h) * 0.985 * p1 / 1.2 + x);
        return (1 - 0.4 * p1 * p1) * d;
    }
    case 4: { // Rewind
        Linie l{mem, 127295, reg[R0]};
        const double T = glaetteZeit(reg[R0 + 1], 0.12 * std::pow(5.0, p2) * tau, kZeitGlatt);
        // One cycle lasts T seconds while the delay grows by 2 * T, so the taps run backwards at
        // normal speed.
        reg[R0 + 2] += 1 / (T * kSR);
        reg[R0 + 2] -= std::floor(reg[R0 + 2]);
        double w = 0;
        for (double q : {reg[R0 + 2], frac(reg[R0 + 2] + 0.5)})
            w += l.lies(klemm(2 + q * (2 * T * kSR - 2), 1, 127292)) * (0.5 - 0.5 * schnell::cosZweiPi(q));
        reg[R0 + 3] += einpol(600 * std::pow(20.0, p3)) * (w - reg[R0 + 3]);
        l.schreibe(std::tanh(1.2 * reg[R0 + 3]) * 0.97 * p1 / 1.2 + x);
        return w;
    }
    case 5: { // Swirl
        Linie l{mem, 4079, reg[R0]};
        reg[R_LFO] += 0.1 * std::pow(60.0, p2) * rho / kSR;
        reg[R_LFO] -= std::floor(reg[R_LFO]);
        const double ph = reg[R_LFO];
        const double a = l.lies(klemm((0.007 + 0.0055 * p1 * schnell::sinZweiPi(ph)) * kSR, 1, 4076));
        // The second voice swings a third of a cycle later around 9.5 instead of 7 ms; p3 = 1
        // mixes both equally.
        const double b = l.lies(klemm((0.0095 + 0.0055 * p1 * schnell::sinZweiPi(ph + 0.3333)) * kSR, 1, 4076));
        l.schreibe(x);
        return a * (1 - 0.5 * p3) + b * 0.5 * p3;
    }
    case 6: { // Throb
        const double kk = 6 * p3 * p3 + 0.1;
        // Dividing by tanh(kk) keeps the swing at -1 to 1 for any shape, from nearly a sine at kk
        // = 0.1 to nearly a square at 6.1. The 0.1 keeps the divisor from being 0.
        const double l = std::tanh(kk * lfo(0.4 * std::pow(40.0, p2))) / std::tanh(kk);
        return x * (1 - 0.98 * p1 * (0.5 * l + 0.5));
    }
    case 7: { // Phase
        const double f = std::min(700 * std::exp2(2.5 * p1 * lfo(0.05 * std::pow(100.0, p2))), 21600.0);
        const double t = std::tan(kPi * f / kSR);
        const double a = (t - 1) / (t + 1);
        double u = x + 0.9 * p3 * reg[R0 + 6];
        for (int i = 0; i < 6; ++i) {
            double& z = reg[R0 + i];
            const double y = a * u + z;
            z = u - a * y;
            u = y;
        }
        reg[R0 + 6] = std::tanh(u);
        return (u + x) / 2;
    }
    case 8: { // Jet
        Linie l{mem, 3109, reg[R0]};
        // The sweep is exponential, from 0.35 ms up to 0.35 * 17 = 5.95 ms at p1 = 1, so it sounds
        // even across its range.
        const double ms = std::pow(17.0, (0.5 * lfo(0.05 * std::pow(100.0, p2)) + 0.5) * p1) * 0.35;
        const double r = l.lies(klemm(ms * 48, 1, 3106));
        l.schreibe(std::tanh(r) * 0.9 * p3 + x);
        return (r + x) / 2;
    }
    case 9: { // Bell
        reg[R_LFO] += 0.00006458333333333334;
        reg[R_LFO] -= std::floor(reg[R_LFO]);
        reg[R0] += 20 * std::pow(250.0, p1) * rho * (1 + 0.4 * p3 * schnell::sinZweiPi(reg[R_LFO])) / kSR;
        reg[R0] -= std::floor(reg[R0]);
        const double w = kZweiPi * reg[R0];
        // The divisor is the largest sum the two partials can reach, so p2 changes the tone
        // without raising the peak above that of x.
        return x * (std::sin(w) + 0.33 * p2 * std::sin(3 * w)) / (1 + 0.33 * p2);
    }
    case 10: { // Octave
        Linie hoch{mem, 7960, reg[R0]}, tief{mem + 7960, 7960, reg[R0 + 1]};
        reg[R0 + 2] -= 1.0 / 2160;
        if (reg[R0 + 2] < 0) reg[R0 + 2] += 1;
        reg[R0 + 3] += 1.0 / 4320;
        if (reg[R0 + 3] >= 1) reg[R0 + 3] -= 1;
        const double auf = schiebeTaps(hoch, reg[R0 + 2], 2158);
        const double ab = schiebeTaps(tief, reg[R0 + 3], 2158);
        hoch.schreibe(x);
        tief.schreibe(x);
        return p1 * ab + p2 * auf + p3 * x;
    }
    case 11: { // Crush
        const double N = (std::exp2(5.9 * p1) - 1) * rho + 1;
        reg[R0] += 1;
        if (reg[R0] >= N) {
            // The remainder stays in the counter, so fractional hold lengths are met on average.
            reg[R0] -= N;
            const double q = std::exp2(15 - 14 * p2);
            reg[R0 + 1] = std::floor(klemm((1 + 3 * p3) * x, -1, 1) * q + 0.5) / q;
        }
        return reg[R0 + 1] * 0.5 / (0.7 * p3 + 1);
    }
    case 12: { // Strings
        const int n = int(std::floor(24 * p1 + 0.5)) + 28;
        // n is a note number with 69 at 440 Hz; p1 covers 28 to 52, about 41 to 165 Hz.
        const double f = 440 * std::exp2((n - 69) / 12.0) * (1 + 0.003 * s);
        static const int kAkkord[5][4] = {{0, 7, 12, 19}, {0, 4, 7, 12}, {0, 3, 7, 12}, {0, 5, 7, 12}, {0, 7, 14, 19}};
        // The factor 4.999 gives the five chords equal shares and keeps p3 = 1 on the last one.
        const int ch = std::clamp(int(std::floor(4.999 * p3)), 0, 4);
        const double ring = 0.8 + 0.195 * p2;
        const double kL = 1 - std::exp(-1.0 / 1920);
        double summe = 0;
        for (int i = 0; i < 4; ++i) {
            Linie l{mem + 4467 * i, 4467, reg[R0 + i]};
            double& L = reg[R0 + 4 + i];
            // One period of the string, less the 0.667 samples by which the loop's low-pass delays
            // low tones: (1 - 0.6) / 0.6. Without it the strings would sound flat.
            const double ziel = kSR / (f * std::exp2(kAkkord[ch][i] / 12.0)) - 0.667;
            if (L < 1)
                L = ziel;
            else
                L += (ziel - L) * kL;
            const double r = l.lies(klemm(L, 1, 4464));
            double& z = reg[R0 + 8 + i];
            z += 0.6 * (r - z);
            // More ring means less input, from 0.4 * x at ring = 0.8 to 0.01 * x at 0.995, which
            // offsets the stronger build-up in the loop.
            const double v = std::tanh(z) * ring + 2 * (1 - ring) * x;
            l.schreibe(v);
            summe += v;
        }
        return 0.55 * summe;
    }
    // Numbers outside 1 to 51 end up here too and come back as 0.
    default: return fxBank(k, s, prog, x, p1, p2, p3);
    }
}

} // namespace qivtarn::obgen
