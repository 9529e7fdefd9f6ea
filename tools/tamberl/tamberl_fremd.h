// Drum hits made without the Tamberl engine, for the sample classifier: two
// families that share no code but the random numbers and the file's end.
//
//   werkstatt  noise through filters, swept sines, layered bursts, and the
//              marks of a recording (lead, low-pass, room, clipping, 16-bit
//              steps, hiss); the training learns from it.
//   fremd      other means: square banks, FM, resonators fed with clicks,
//              grains, sample-and-hold and a diffuser; held out, never
//              learnt from, it shows how the forest does on a stranger's
//              sounds.
//   blind      a third family (damped sine banks, rung resonators, ring-
//              modulated noise, beads, tape), only reported.
//
// Plain double arithmetic and the standard functions, no library
// distributions, no threads: the same numbers on every machine.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tamberlfremd {

// Every conversion between seconds and samples uses this rate; one second is 48000 samples and the
// cap of 1.95 seconds is about 93600.
constexpr double kRate = 48000.0;
constexpr double kPi = 3.14159265358979323846;
constexpr double kMaxLaenge = 1.95; // a sound that rings longer is faded out here

// SplitMix64.
struct Zufall {
    // The whole state. Any start value works, zero included, because a constant is added before
    // mixing. All generators draw from one running state, so adding, removing or moving a draw
    // changes every value drawn after it.
    std::uint64_t s;
    std::uint64_t next()
    {
        std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Takes the upper 53 bits, as many as a double holds exactly, and scales them by 2^-53. The
    // result can be 0 but never 1.
    double gleich() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    double zwischen(double a, double b) { return a + (b - a) * gleich(); }
    // Spread evenly on a log scale.
    double log(double a, double b) { return a * std::pow(b / a, gleich()); }
    // Gives 0 to n - 1, so 3 + unter(3) is 3, 4 or 5. n must not be 0.
    std::size_t unter(std::size_t n) { return std::size_t(next() % n); }
    // One noise sample from -1 up to, but not including, 1. Each call uses one draw, so noise in a
    // loop advances the state once per sample.
    double weiss() { return 2.0 * gleich() - 1.0; }
};

// The per-sample factor of a decay that falls by 60 dB in t60 seconds.
inline double abfall(double t60) { return std::exp(-6.907755278982137 / (t60 * kRate)); }

// A sine by a turning pointer: sin(2π f n / rate) without a call per sample.
struct Zeiger {
    // (re, im) is the pointer, starting at angle 0, and (c, s) the turn made per sample. A default
    // pointer has no turn and stays silent.
    double re = 1.0, im = 0.0, c = 1.0, s = 0.0;
    explicit Zeiger(double f = 0.0) : c(std::cos(2.0 * kPi * f / kRate)), s(std::sin(2.0 * kPi * f / kRate)) {}
    double next()
    {
        // The new real part waits in r because the next line still needs the old one. The pointer
        // turns before it is read, so the first value is the sine of one step, not 0.
        const double r = re * c - im * s;
        im = re * s + im * c;
        re = r;
        return im;
    }
};

// RBJ biquads, direct form I.
struct Biquad {
    // The defaults pass the input through unchanged: b0 is 1 and everything else 0. The
    // coefficients are already divided by a0, so run needs no division.
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double run(double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        // The older value must be moved before the newer one overwrites it; swapping the lines
        // would make both memories equal.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
    static Biquad mache(int art, double f, double q)
    {
        // Frequencies are held between 10 Hz and 21600 Hz, below half the rate, where the formulas
        // stop being usable. q must not be 0, since the next line divides by it.
        f = std::clamp(f, 10.0, 0.45 * kRate);
        const double w = 2.0 * kPi * f / kRate, c = std::cos(w), a = std::sin(w) / (2.0 * q);
        double b0, b1, b2;
        if (art == 0) { // low-pass
            b0 = (1.0 - c) / 2.0;
            b1 = 1.0 - c;
            b2 = b0;
        } else if (art == 1) { // high-pass
            b0 = (1.0 + c) / 2.0;
            b1 = -(1.0 + c);
            b2 = b0;
        } else { // band-pass, 0 dB peak
            // With this form the gain at the centre is 1 whatever q is; a higher q only narrows
            // the band. Callers therefore scale the output themselves, since a narrow band lets
            // little noise through.
            b0 = a;
            b1 = 0.0;
            b2 = -a;
        }
        const double a0 = 1.0 + a;
        Biquad b;
        b.b0 = b0 / a0;
        b.b1 = b1 / a0;
        b.b2 = b2 / a0;
        b.a1 = -2.0 * c / a0;
        b.a2 = (1.0 - a) / a0;
        return b;
    }
};
// The default q of 0.7071 gives the Butterworth shape, flat up to the cutoff without a bump.
inline Biquad tiefpass(double f, double q = 0.7071) { return Biquad::mache(0, f, q); }
inline Biquad hochpass(double f, double q = 0.7071) { return Biquad::mache(1, f, q); }
inline Biquad bandpass(double f, double q) { return Biquad::mache(2, f, q); }

// A sound of `lang` seconds (at most kMaxLaenge) with the last 30 % faded
// out when it would ring past its end, as a trimmed sample file is.
inline void beende(std::vector<float>& x, bool klingtNoch)
{
    if (!klingtNoch) return;
    // For 48000 samples the last 14400 are faded in a straight line, and the very last becomes
    // exactly 0. Fewer than four samples give a fade of length 0 and the loop does nothing, so
    // there is no division by zero.
    const std::size_t n = x.size(), blende = n * 3 / 10;
    for (std::size_t i = 0; i < blende; ++i) x[n - 1 - i] *= float(double(i) / double(blende));
}

// Turns a decay time into a sample count, with one draw to vary it. A t60 of 0.5 seconds gives
// 0.35 to 0.6 seconds, or 16800 to 28800 samples. The rest is added after the variation, and the
// cap applies to the sum.
inline std::size_t laenge(double t60, Zufall& z, double rest = 0.0)
{
    const double t = std::min(t60 * z.zwischen(0.7, 1.2) + rest, kMaxLaenge);
    return std::size_t(t * kRate);
}

// ---- werkstatt: the family the forest learns from -------------------------

namespace werkstatt {

inline std::vector<float> kick(Zufall& z)
{
    // hoch is where the pitch starts and f0 where it settles, with tau as the time constant of the
    // fall. The click is high-passed noise with its own, much shorter decay.
    const double f0 = z.zwischen(38.0, 75.0), hoch = f0 * z.zwischen(2.5, 8.0), tau = z.zwischen(0.008, 0.045);
    const double t60 = z.zwischen(0.25, 1.0), klick = z.zwischen(0.0, 0.35), antrieb = z.zwischen(1.0, 4.0);
    std::vector<float> x(laenge(t60, z));
    Biquad hp = hochpass(z.zwischen(1500.0, 5000.0));
    double phase = 0.0, amp = 1.0, kAmp = 1.0;
    const double g = abfall(t60), gk = abfall(z.zwischen(0.004, 0.015));
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = double(i) / kRate;
        // The phase is summed step by step, so the falling pitch causes no jump in the wave. With
        // f0 50 and hoch 200, the pitch after one tau is 50 + 150 * 0.368, about 105 Hz.
        phase += 2.0 * kPi * (f0 + (hoch - f0) * std::exp(-t / tau)) / kRate;
        double v = amp * std::sin(phase) + klick * kAmp * hp.run(z.weiss());
        amp *= g;
        kAmp *= gk;
        // Dividing by tanh(antrieb) keeps an input of 1 at 1 while smaller values are lifted: with
        // a drive of 2, 0.5 becomes about 0.79. The drive is at least 1, so the divisor is never
        // 0.
        x[i] = float(std::tanh(antrieb * v) / std::tanh(antrieb));
    }
    return x;
}

inline std::vector<float> snare(Zufall& z)
{
    const double f = z.zwischen(150.0, 280.0), f2 = f * z.zwischen(1.5, 1.95);
    // Tone and noise decay separately. The length follows the noise, which may outlast the tone.
    const double tTon = z.zwischen(0.06, 0.2), tRausch = z.zwischen(0.12, 0.45), mischung = z.zwischen(0.35, 0.9);
    std::vector<float> x(laenge(tRausch, z));
    Biquad bp = bandpass(z.zwischen(1800.0, 6500.0), z.zwischen(0.5, 1.3)), hp = hochpass(z.zwischen(500.0, 1200.0));
    double p1 = 0, p2 = 0, aT = 1, aR = 1;
    const double gT = abfall(tTon), gR = abfall(tRausch);
    for (std::size_t i = 0; i < x.size(); ++i) {
        p1 += 2.0 * kPi * f / kRate;
        p2 += 2.0 * kPi * f2 / kRate;
        const double ton = aT * (std::sin(p1) + 0.5 * std::sin(p2));
        const double rausch = aR * hp.run(bp.run(z.weiss()) * 2.0 + 0.3 * z.weiss());
        // mischung fades between tone and noise; at its lowest, 0.35, the tone still has the
        // larger weight, 0.65 against 0.56.
        x[i] = float((1.0 - mischung) * ton + mischung * 1.6 * rausch);
        aT *= gT;
        aR *= gR;
    }
    return x;
}

inline std::vector<float> clap(Zufall& z)
{
    // Three to five bursts, so the arrays of six below have room.
    const int stoesse = 3 + int(z.unter(3));
    const double abstand = z.zwischen(0.006, 0.016), tStoss = z.zwischen(0.004, 0.015), tSchweif = z.log(0.1, 1.3);
    // The time taken by the bursts is passed as the rest, so the tail keeps its own decay time
    // after them.
    std::vector<float> x(laenge(tSchweif, z, abstand * stoesse));
    Biquad bp = bandpass(z.zwischen(800.0, 2200.0), z.zwischen(0.8, 3.0)), hp = hochpass(400.0);
    const double gS = abfall(tStoss), gT = abfall(tSchweif);
    std::size_t beginn[6];
    double staerke[6];
    for (int k = 0; k < stoesse; ++k) {
        // The first burst starts exactly at sample 0 and makes no draw for its position. Later
        // ones shift by up to 15 percent: burst 2 at a gap of 0.01 seconds falls between samples
        // 816 and 1104 instead of at 960.
        beginn[k] = std::size_t(double(k) * abstand * kRate * (k > 0 ? z.zwischen(0.85, 1.15) : 1.0));
        staerke[k] = z.zwischen(0.6, 1.0);
    }
    // The tail begins one full gap after the last nominal start. Even with the largest shift, the
    // fifth burst starts at 4.6 gaps, before the tail at 5.
    const std::size_t schweifBeginn = std::size_t(double(stoesse) * abstand * kRate);
    double a = 0.0, schweif = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        // A burst sets the envelope to its strength rather than adding to it, so whatever is left
        // of the one before is replaced.
        for (int k = 0; k < stoesse; ++k)
            if (i == beginn[k]) a = staerke[k];
        if (i == schweifBeginn) schweif = 0.7;
        const double v = (a + schweif) * hp.run(bp.run(z.weiss()));
        a *= gS;
        schweif *= gT;
        x[i] = float(3.0 * v);
    }
    return x;
}

// Noise through high-passes, with a band of sheen; closed or open.
inline std::vector<float> hat(Zufall& z, bool offen)
{
    // The decay time is drawn on a log scale, so short and long hats are equally likely per octave
    // of time. The two ranges do not overlap.
    const double t60 = offen ? z.log(0.35, 1.6) : z.log(0.03, 0.25);
    std::vector<float> x(laenge(t60, z, offen ? 0.0 : z.zwischen(0.0, 0.15)));
    Biquad h1 = hochpass(z.zwischen(4500.0, 9000.0)), h2 = hochpass(z.zwischen(4500.0, 9000.0));
    Biquad bp = bandpass(z.zwischen(7000.0, 13000.0), z.zwischen(0.7, 2.5));
    // Now and then narrow bands ring in the noise: a metallic hiss.
    const int baender = z.gleich() < 0.5 ? 0 : 2 + int(z.unter(3));
    // Only the first baender entries, none or two to four, are set up and run.
    Biquad ring[4];
    for (int k = 0; k < baender; ++k) ring[k] = bandpass(z.zwischen(3000.0, 12000.0), z.zwischen(8.0, 40.0));
    const double glanz = z.zwischen(0.0, 1.0), g = abfall(t60), anstieg = z.zwischen(0.0, 0.002) * kRate;
    double a = 1.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double n = z.weiss();
        double v = h2.run(h1.run(n)) + glanz * bp.run(n) * 2.0;
        for (int k = 0; k < baender; ++k) v += 4.0 * ring[k].run(n);
        // The attack lasts up to 96 samples. An attack of one sample or less is skipped, which
        // also avoids dividing by zero.
        const double an = anstieg > 1.0 ? std::min(1.0, double(i) / anstieg) : 1.0;
        x[i] = float(a * an * v);
        a *= g;
    }
    beende(x, double(x.size()) / kRate < t60 * 0.7);
    return x;
}

inline std::vector<float> becken(Zufall& z)
{
    const double t60 = z.log(1.4, 5.0);
    std::vector<float> x(laenge(t60, z));
    Biquad bp = bandpass(z.zwischen(2500.0, 7000.0), z.zwischen(0.35, 0.9)), hp = hochpass(z.zwischen(300.0, 1200.0));
    // Six to thirteen partials, within the fourteen places of the arrays.
    const int teile = 6 + int(z.unter(8));
    Zeiger sinus[14];
    double w[14];
    for (int k = 0; k < teile; ++k) {
        sinus[k] = Zeiger(z.log(300.0, 9000.0));
        w[k] = z.zwischen(0.05, 0.25);
    }
    const int baender = z.gleich() < 0.5 ? 0 : 2 + int(z.unter(3));
    Biquad ring[4];
    for (int k = 0; k < baender; ++k) ring[k] = bandpass(z.log(800.0, 9000.0), z.zwischen(8.0, 40.0));
    // The bell partials decay in half the time of the noise, so the end of the sound is mostly
    // noise.
    const double g = abfall(t60), gGlocke = abfall(t60 * 0.5), glocke = z.zwischen(0.2, 1.0);
    double a = 1.0, b = 1.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        double s = 0.0;
        // Without bands, this noise value is not drawn at all, so the number of draws per sample
        // depends on the choice made above.
        if (baender > 0) {
            const double n = z.weiss();
            for (int k = 0; k < baender; ++k) s += 3.0 * ring[k].run(n);
        }
        for (int k = 0; k < teile; ++k) s += w[k] * sinus[k].next();
        x[i] = float(a * hp.run(1.5 * bp.run(z.weiss()) + 0.4 * z.weiss()) + glocke * b * s);
        a *= g;
        b *= gGlocke;
    }
    // Always faded, because the length is often cut far before the decay ends: with a t60 of 5
    // seconds the cap at 1.95 seconds comes after a fall of only 23 dB.
    beende(x, true);
    return x;
}

inline std::vector<float> tom(Zufall& z)
{
    const double f0 = z.zwischen(70.0, 320.0), glide = z.zwischen(1.05, 1.5), tau = z.zwischen(0.02, 0.09);
    const double t60 = z.zwischen(0.2, 0.9), zweite = z.zwischen(0.0, 0.4), klick = z.zwischen(0.0, 0.2);
    std::vector<float> x(laenge(t60, z));
    Biquad bp = bandpass(z.zwischen(1500.0, 4000.0), 1.0);
    double p1 = 0, p2 = 0, a = 1, k = 1;
    const double g = abfall(t60), g2 = abfall(t60 * 0.5), gk = abfall(0.01);
    double a2 = 1.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        // The pitch starts at f0 * glide and falls towards f0. With f0 100 and glide 1.5 it begins
        // at 150 Hz and is near 118 Hz after one tau.
        const double t = double(i) / kRate, f = f0 * (1.0 + (glide - 1.0) * std::exp(-t / tau));
        p1 += 2.0 * kPi * f / kRate;
        // The second partial follows the same glide at a fixed ratio, so both fall together. It
        // decays twice as fast as the first.
        p2 += 2.0 * kPi * f * 1.59 / kRate;
        x[i] = float(a * std::sin(p1) + zweite * a2 * std::sin(p2) + klick * k * bp.run(z.weiss()) * 3.0);
        a *= g;
        a2 *= g2;
        k *= gk;
    }
    return x;
}

inline std::vector<float> perc(Zufall& z)
{
    // One kind is drawn first, and it then decides decay time, base frequency and the way each
    // sample is made.
    const int art = int(z.unter(6));
    double t60 = 0.1;
    if (art == 0) t60 = z.zwischen(0.1, 0.45);       // cowbell
    else if (art == 1) t60 = z.zwischen(0.025, 0.09); // clave
    else if (art == 2) t60 = z.zwischen(0.02, 0.07);  // rim
    else if (art == 3) t60 = z.zwischen(0.05, 0.16);  // wood block
    else if (art == 4) t60 = z.zwischen(0.6, 1.8);    // triangle
    else t60 = z.zwischen(0.1, 0.3);                  // conga
    std::vector<float> x(laenge(t60, z));
    const double g = abfall(t60);
    double a = 1.0, p1 = 0.0, p2 = 0.0;
    const double s = z.zwischen(0.85, 1.2);
    // All filters are built for every kind, but a kind runs only those it needs. The wood block
    // tunes b1 lower and much narrower, so that it rings as a pitch.
    Biquad b1 = bandpass(s * (art == 3 ? 800.0 : 1700.0), art == 3 ? 25.0 : 8.0), b2 = bandpass(s * 450.0, 10.0);
    Biquad bp = bandpass(s * 2000.0, 1.5);
    const double fc = s * (art == 1 ? 2500.0 : art == 4 ? 5200.0 : art == 5 ? 300.0 : 540.0);
    for (std::size_t i = 0; i < x.size(); ++i) {
        // A noise burst of 48 samples, one millisecond, fading in a straight line. It is drawn for
        // every kind, also for those that do not use it.
        const double anstoss = i < 48 ? z.weiss() * (1.0 - double(i) / 48.0) : 0.0;
        double v = 0.0;
        if (art == 0) {
            // Here the phase counts cycles, not radians; its fraction below 0.5 is the high half
            // of a square wave.
            p1 += fc / kRate;
            p2 += fc * 1.48 / kRate;
            v = bp.run((std::fmod(p1, 1.0) < 0.5 ? 1.0 : -1.0) + (std::fmod(p2, 1.0) < 0.5 ? 0.8 : -0.8));
        } else if (art == 1 || art == 4) {
            p1 += 2.0 * kPi * fc / kRate;
            // The phase is never wrapped at 2π. 2.76 is not a whole number, so wrapping would make
            // the second partial jump.
            v = std::sin(p1) + (art == 4 ? 0.3 * std::sin(2.76 * p1) : 0.0);
        } else if (art == 2) {
            v = 6.0 * (b1.run(anstoss) + b2.run(anstoss)) + 0.4 * anstoss;
        } else if (art == 3) {
            // The sound is the filter ringing after the short burst; the envelope at the end of
            // the loop only shortens it.
            v = 12.0 * b1.run(anstoss);
        } else {
            const double t = double(i) / kRate;
            // The pitch starts 15 percent above fc and settles with a time constant of 20
            // milliseconds.
            p1 += 2.0 * kPi * fc * (1.0 + 0.15 * std::exp(-t / 0.02)) / kRate;
            v = std::sin(p1) + 0.5 * anstoss;
        }
        x[i] = float(a * v);
        a *= g;
    }
    return x;
}

inline std::vector<float> shaker(Zufall& z)
{
    // A stroke swells and fades: early or late peak, soft or straight
    // flanks, dense or sparse grains of noise.
    const double an = z.log(0.006, 0.12), halt = z.zwischen(0.0, 0.04), ab = z.log(0.03, 0.2);
    const int form = int(z.unter(3));
    const double dichte = z.gleich() < 0.5 ? 1.0 : z.zwischen(0.08, 0.6);
    // The decay gets 1.4 times its 60 dB time, so it has died away before the sound ends and no
    // fade is needed.
    std::vector<float> x(std::size_t((an + halt + ab * 1.4 + z.zwischen(0.0, 0.1)) * kRate));
    Biquad hp = hochpass(z.zwischen(2500.0, 6000.0)), bp = bandpass(z.zwischen(5000.0, 11000.0), z.zwischen(0.6, 2.0));
    const double g = abfall(ab);
    double a = 1.0;
    const int koerner = 1 + int(z.unter(3));
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = double(i) / kRate;
        double h;
        if (t < an) {
            const double u = t / an;
            // The swell is a raised cosine, a straight line or a square; all three go from 0 to 1,
            // so the hold joins without a step.
            h = form == 0 ? 0.5 - 0.5 * std::cos(kPi * u) : form == 1 ? u : u * u;
        } else if (t < an + halt) h = 1.0;
        else {
            // a changes only in this branch, so the decay starts from 1 whenever the swell and
            // hold are over.
            h = a;
            a *= g;
        }
        // With two or three grains the level swings between 0.2 and 1 that many times over the
        // stroke; with one it stays even.
        const double korn = koerner > 1 ? 0.6 + 0.4 * std::sin(2.0 * kPi * double(koerner) * t / (an + halt + ab)) : 1.0;
        // Sparse noise is raised to keep its power. At a density of 0.25 a quarter of the samples
        // remain, each doubled, and 0.25 * 4 is 1 again.
        const double n = dichte >= 1.0 ? z.weiss() : (z.gleich() < dichte ? z.weiss() / std::sqrt(dichte) : 0.0);
        x[i] = float(h * korn * (hp.run(n) + 1.5 * bp.run(n)));
    }
    return x;
}

// What a recording leaves on a hit: a lead-in, a low-pass, a little room,
// clipping, 16-bit steps and hiss, each now and then.
inline void aufnahme(std::vector<float>& x, Zufall& z)
{
    // Each mark has its own draw, so a hit can carry any mixture of them. The filter and the room
    // come before levelling, which then sees their effect on the peak.
    if (z.gleich() < 0.5) {
        Biquad lp = tiefpass(z.zwischen(9000.0, 20000.0));
        for (float& v : x) v = float(lp.run(v));
    }
    if (z.gleich() < 0.35) {
        // Three combs: a small room.
        const std::size_t d[3] = {std::size_t(z.zwischen(300, 700)), std::size_t(z.zwischen(700, 1300)),
                                  std::size_t(z.zwischen(1300, 2100))};
        const double r = z.zwischen(0.2, 0.55), nass = z.zwischen(0.05, 0.3);
        // The extra 2400 samples let echoes sound past the end of the hit; the longest delay is
        // below 2100.
        std::vector<double> y(x.size() + 2400, 0.0);
        for (std::size_t i = 0; i < y.size(); ++i) {
            const double ein = i < x.size() ? x[i] : 0.0;
            double s = 0.0;
            // The taps read the output, so echoes feed back. The three together return at most r,
            // no more than 0.55, so the sum dies away. Every delay is at least 300 samples, so the
            // value read is already computed.
            for (std::size_t k = 0; k < 3; ++k) s += i >= d[k] ? y[i - d[k]] : 0.0;
            y[i] = ein + r * s / 3.0;
        }
        x.resize(y.size());
        for (std::size_t i = 0; i < x.size(); ++i) x[i] = float((1.0 - nass) * x[i] + nass * y[i]);
    }
    float spitze = 0.0f;
    for (float v : x) spitze = std::max(spitze, std::fabs(v));
    // A silent or empty sound stops here, before the division by its peak. It then gets no
    // lead-in, hiss or steps.
    if (spitze <= 0.0f) return;
    // Scales the peak to a random level between 0.1 and 1, so loudness says nothing about the
    // class.
    const double pegel = z.zwischen(0.1, 1.0) / spitze;
    const bool klippen = z.gleich() < 0.25, stufen = z.gleich() < 0.5;
    const double treiben = z.zwischen(1.2, 3.0), rausch = z.log(0.00003, 0.003);
    // Up to 1199 samples of lead-in, under 25 milliseconds, and up to 4799 after the hit, under
    // 100. Hiss fills both.
    const std::size_t vorlauf = z.unter(1200), nachlauf = z.unter(4800);
    std::vector<float> y(vorlauf + x.size() + nachlauf);
    for (std::size_t i = 0; i < y.size(); ++i) {
        double v = i >= vorlauf && i < vorlauf + x.size() ? x[i - vorlauf] * pegel : 0.0;
        // Raised, cut and lowered again: with a drive of 2, 0.8 becomes 1.6, is cut to 1 and ends
        // as 0.5, while 0.3 stays 0.3.
        if (klippen) v = std::clamp(v * treiben, -1.0, 1.0) / treiben;
        v += rausch * z.weiss();
        // The rounding comes last, after the hiss, as in a real converter. Anything below half a
        // step becomes 0.
        if (stufen) v = std::round(v * 32767.0) / 32767.0;
        y[i] = float(v);
    }
    x.swap(y);
}

// One hit of class 0..8 (the classifier's numbering).
inline std::vector<float> schlag(int klasse, Zufall& z)
{
    std::vector<float> x;
    switch (klasse) {
    case 0: x = kick(z); break;
    case 1: x = snare(z); break;
    case 2: x = clap(z); break;
    case 3: x = hat(z, false); break;
    case 4: x = hat(z, true); break;
    case 5: x = becken(z); break;
    case 6: x = tom(z); break;
    case 7: x = perc(z); break;
    // Takes class 8 and every other number not listed above.
    default: x = shaker(z); break;
    }
    // The recording marks go on with the same random state, so they depend on how many draws the
    // hit has used.
    aufnahme(x, z);
    return x;
}

} // namespace werkstatt

// ---- fremd: the family the forest never learns from -----------------------

namespace fremd {

// A state-variable filter in trapezoidal form (stable up to half the
// rate): low, band and high at once.
struct Zustandsfilter {
    // ic1 and ic2 are the filter's memory; tief, band and hoch hold the outputs of the latest run.
    // Callers run one sample and then read the output they want.
    double a1, a2, a3, k, ic1 = 0.0, ic2 = 0.0, tief = 0.0, band = 0.0, hoch = 0.0;
    Zustandsfilter(double hz, double resonanz)
    {
        // The clamp keeps the angle under a quarter turn, where the tangent would run away. The
        // resonance must be above 0, since k is its inverse.
        const double g = std::tan(kPi * std::clamp(hz, 10.0, 0.45 * kRate) / kRate);
        k = 1.0 / resonanz;
        a1 = 1.0 / (1.0 + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }
    void run(double x)
    {
        const double v3 = x - ic2, v1 = a1 * ic1 + a2 * v3, v2 = ic2 + a2 * ic1 + a3 * v3;
        // The states are mirrored around the new outputs, which is the trapezoidal step; v1 and v2
        // must therefore be computed from the old states first.
        ic1 = 2.0 * v1 - ic1;
        ic2 = 2.0 * v2 - ic2;
        tief = v2;
        band = v1;
        // The high output is what the other two leave over. Unlike bandpass, the band output peaks
        // at a gain equal to the resonance, so sharp settings get louder.
        hoch = x - k * v1 - v2;
    }
};

// A decay written as a power law, not an exponential.
inline double huelle(double t, double tau) { return 1.0 / ((1.0 + t / tau) * (1.0 + t / tau)); }

inline std::vector<float> kick(Zufall& z)
{
    const double fEnde = z.zwischen(42.0, 70.0), fAnfang = z.zwischen(150.0, 420.0), tau = z.zwischen(0.015, 0.05);
    const double lang = z.zwischen(0.3, 0.9), index = z.zwischen(0.0, 2.0), klick = z.zwischen(0.05, 0.5);
    std::vector<float> x(std::size_t(lang * kRate));
    double ph = 0.0, klickPh = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = double(i) / kRate, r = std::exp(-t / tau);
        // The cubed factor makes the pitch fall three times as fast as the modulation index, which
        // uses the plain one. The sound keeps its edge after the pitch has settled.
        ph += 2.0 * kPi * (fEnde + (fAnfang - fEnde) * r * r * r) / kRate;
        klickPh += 2.0 * kPi * 3200.0 / kRate;
        const double fm = index * r * std::sin(ph);
        // The straight line reaches 0 at the end of the sound and is squared below, so halfway
        // through the level is 0.25 and no fade is needed.
        const double a = std::max(0.0, 1.0 - t / lang);
        const double v = a * a * std::sin(ph + fm) + klick * std::exp(-t / 0.003) * std::sin(klickPh);
        // The gain of 1.3 pushes loud peaks into the limit and flattens them.
        x[i] = float(std::clamp(1.3 * v, -0.95, 0.95));
    }
    return x;
}

inline std::vector<float> snare(Zufall& z)
{
    const double f = z.zwischen(170.0, 250.0), tau = z.zwischen(0.01, 0.03), tauR = z.zwischen(0.03, 0.09);
    std::vector<float> x(std::size_t(z.zwischen(0.25, 0.6) * kRate));
    Zustandsfilter bp(z.zwischen(3000.0, 7000.0), z.zwischen(0.7, 1.5)), hp(z.zwischen(700.0, 1500.0), 0.7);
    double ph = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = double(i) / kRate;
        ph += (f * (1.0 + 0.3 * std::exp(-t / 0.01))) / kRate;
        // A triangle from a phase in cycles: 1 at the start of a cycle, 0 at a quarter, -1 at the
        // half.
        const double dreieck = 4.0 * std::fabs(std::fmod(ph, 1.0) - 0.5) - 1.0;
        const double n = z.weiss();
        bp.run(n);
        // The second filter takes the first one's band output plus some raw noise, so the first
        // must run before it.
        hp.run(bp.band + 0.4 * n);
        // Both levels follow the power law, which is 0.25 after one time constant and then falls
        // ever more slowly, leaving a longer tail than an exponential.
        x[i] = float(0.6 * huelle(t, tau) * dreieck + 0.9 * huelle(t, tauR) * hp.hoch);
    }
    return x;
}

inline std::vector<float> clap(Zufall& z)
{
    const double abstand = z.zwischen(0.008, 0.013), tau = z.zwischen(0.05, 0.2);
    const int wieder = 2 + int(z.unter(3));
    std::vector<float> x(std::size_t(z.zwischen(0.25, 0.7) * kRate));
    Zustandsfilter bp(z.zwischen(900.0, 1700.0), z.zwischen(1.5, 4.0));
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = double(i) / kRate;
        double a;
        // Each gap holds one ramp from 1 down to nearly 0. With gaps of 0.01 seconds the level at
        // 0.015 seconds is 0.5. After the last ramp a single tail starts at 0.8.
        if (t < abstand * wieder) a = 1.0 - std::fmod(t, abstand) / abstand; // saw-tooth bursts
        else a = 0.8 * std::exp(-(t - abstand * wieder) / tau);
        bp.run(z.weiss());
        x[i] = float(a * bp.band);
    }
    return x;
}

// Six square waves at a metal's ratios, band-passed high.
inline std::vector<float> metall(Zufall& z, double tau, double lang, double tiefe)
{
    static const double kFaktoren[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    // One factor moves all six frequencies, so their ratios stay the same from hit to hit.
    const double s = z.zwischen(0.9, 1.25);
    std::vector<float> x(std::size_t(lang * kRate));
    Zustandsfilter bp(z.zwischen(7000.0, 10500.0), z.zwischen(1.0, 3.0));
    Biquad hp = hochpass(z.zwischen(tiefe, tiefe * 1.6));
    double ph[6] = {};
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = double(i) / kRate;
        double v = 0.0;
        for (int k = 0; k < 6; ++k) {
            // Phases count cycles, and each sample adds six values of 1 or -1, so the raw sum lies
            // between -6 and 6 before filtering.
            ph[k] += kFaktoren[k] * s / kRate;
            v += std::fmod(ph[k], 1.0) < 0.5 ? 1.0 : -1.0;
        }
        bp.run(v);
        x[i] = float(std::exp(-t / tau) * hp.run(bp.band));
    }
    return x;
}

inline std::vector<float> hatZu(Zufall& z)
{
    const double tau = z.log(0.006, 0.035);
    // After seven time constants the level is about 61 dB down, so this length needs no fade.
    return metall(z, tau, std::min(kMaxLaenge, tau * 7.0 + z.zwischen(0.02, 0.2)), 5000.0);
}

inline std::vector<float> hatOffen(Zufall& z)
{
    const double tau = z.log(0.07, 0.3);
    auto x = metall(z, tau, std::min(kMaxLaenge, tau * z.zwischen(5.0, 8.0)), 4500.0);
    // 6.9 time constants are a fall of 60 dB. At tau 0.1 a sound of 0.5 seconds is faded, while
    // one of 0.8 seconds has died away by itself.
    beende(x, tau * 6.9 > double(x.size()) / kRate);
    return x;
}

// FM pairs at inharmonic ratios over a wash of noise.
inline std::vector<float> becken(Zufall& z)
{
    const double tau = z.log(0.3, 0.9);
    // tau is at least 0.3 seconds, and seven times that is above the cap, so the cap always sets
    // the length here. This is why the fade at the end is unconditional.
    std::vector<float> x(std::size_t(std::min(kMaxLaenge, tau * 7.0) * kRate));
    double tr[3], mo[3], idx[3], pt[3] = {}, pm[3] = {};
    for (int k = 0; k < 3; ++k) {
        tr[k] = z.log(400.0, 3500.0);
        mo[k] = tr[k] * z.zwischen(1.3, 3.7);
        idx[k] = z.zwischen(1.5, 6.0);
    }
    Zustandsfilter hp(z.zwischen(800.0, 2500.0), 0.7), rausch(z.zwischen(4000.0, 9000.0), 0.8);
    const double wasch = z.zwischen(0.2, 0.8);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = double(i) / kRate;
        double v = 0.0;
        for (int k = 0; k < 3; ++k) {
            pt[k] += 2.0 * kPi * tr[k] / kRate;
            pm[k] += 2.0 * kPi * mo[k] / kRate;
            // The modulation fades with twice the time constant of the level, so the sound grows
            // duller as it gets quieter.
            v += std::sin(pt[k] + idx[k] * std::exp(-t / (2.0 * tau)) * std::sin(pm[k]));
        }
        rausch.run(z.weiss());
        hp.run(v / 3.0 + wasch * 2.0 * rausch.band);
        x[i] = float(std::exp(-t / tau) * hp.hoch);
    }
    beende(x, true);
    return x;
}

// A resonator rung by a short noise burst, with a sine that falls in pitch.
inline std::vector<float> tom(Zufall& z)
{
    const double f0 = z.zwischen(80.0, 280.0), tau = z.zwischen(0.05, 0.18);
    std::vector<float> x(std::size_t(std::min(kMaxLaenge, tau * 7.0) * kRate));
    Zustandsfilter res(f0, z.zwischen(20.0, 60.0));
    double ph = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = double(i) / kRate;
        // Noise is fed in for the first 4 milliseconds only; afterwards the resonator rings on
        // with no input and no further draws are made.
        const double stoss = t < 0.004 ? z.weiss() : 0.0;
        res.run(stoss);
        ph += 2.0 * kPi * f0 * (1.0 + 0.25 * std::exp(-t / 0.04)) / kRate;
        x[i] = float(std::exp(-t / tau) * std::sin(ph) + 0.3 * res.band);
    }
    return x;
}

inline std::vector<float> perc(Zufall& z)
{
    const int art = int(z.unter(5));
    double tau = 0.05, f = 1000.0;
    if (art == 0) { tau = z.zwischen(0.03, 0.12); f = z.zwischen(800.0, 1000.0); }        // agogo
    else if (art == 1) { tau = z.zwischen(0.02, 0.06); f = z.zwischen(300.0, 620.0); }    // bongo
    else if (art == 2) { tau = z.zwischen(0.03, 0.1); f = z.zwischen(560.0, 620.0); }     // pulse cowbell
    else if (art == 3) { tau = z.zwischen(0.006, 0.02); f = z.zwischen(2100.0, 2900.0); } // claves
    else { tau = z.zwischen(0.04, 0.12); f = z.zwischen(180.0, 240.0); }                  // tabla, rising
    std::vector<float> x(std::size_t((tau * 7.0 + z.zwischen(0.0, 0.1)) * kRate));
    // Both filters are built for each kind, but only the claves run the resonator and only the
    // pulse cowbell the band-pass.
    Zustandsfilter res(f, 45.0), bp(1800.0, 2.0);
    double p1 = 0.0, p2 = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = double(i) / kRate, h = std::exp(-t / tau);
        double v;
        if (art == 0) {
            p1 += 2.0 * kPi * f / kRate;
            p2 += 2.0 * kPi * f * 1.5 / kRate;
            v = std::sin(p1 + 0.5 * std::sin(p2)) + 0.6 * std::sin(p2);
        } else if (art == 1) {
            p1 += 2.0 * kPi * f / kRate;
            v = std::sin(p1) + (t < 0.002 ? z.weiss() : 0.0);
        } else if (art == 2) {
            p1 += f / kRate;
            p2 += f * 1.44 / kRate;
            // Each pulse is high for 30 percent of its cycle. The unequal levels, 1 and -0.4, keep
            // its average near 0.
            bp.run((std::fmod(p1, 1.0) < 0.3 ? 1.0 : -0.4) + (std::fmod(p2, 1.0) < 0.3 ? 1.0 : -0.4));
            v = 2.0 * bp.band;
        } else if (art == 3) {
            // A single unit sample starts the filter, and its ringing is the whole sound.
            res.run(i == 0 ? 1.0 : 0.0);
            v = 8.0 * res.band;
            // Up to 0.2 seconds the filter's own decay is the envelope. After that h, by then
            // e^-10 or less, all but mutes the rest. The continue keeps the common envelope from
            // being applied as well.
            x[i] = float(v * (t < 0.2 ? 1.0 : h));
            continue;
        } else {
            // The pitch rises instead of falling, from f towards 1.3 times f.
            p1 += 2.0 * kPi * f * (1.0 + 0.3 * (1.0 - std::exp(-t / 0.03))) / kRate;
            v = std::sin(p1);
        }
        x[i] = float(h * v);
    }
    return x;
}

// Grains: clicks scattered under a swell, high-passed.
inline std::vector<float> shaker(Zufall& z)
{
    const double lang = z.zwischen(0.07, 0.28), gipfel = z.zwischen(0.25, 0.6), dichte = z.zwischen(0.15, 0.5);
    std::vector<float> x(std::size_t((lang + z.zwischen(0.0, 0.08)) * kRate));
    Zustandsfilter hp(z.zwischen(3500.0, 6500.0), 1.2);
    for (std::size_t i = 0; i < x.size(); ++i) {
        // Time is measured in strokes, so 1 is the end of the swell and what follows gets the
        // level 0.
        const double t = double(i) / kRate / lang;
        // The peak lies between 0.25 and 0.6 of the stroke, so neither slope divides by zero.
        const double h = t >= 1.0 ? 0.0 : t < gipfel ? t / gipfel : (1.0 - t) / (1.0 - gipfel);
        // A grain costs two draws, one for whether it falls and one for its value; a gap costs
        // one.
        const double korn = z.gleich() < dichte ? z.weiss() : 0.0;
        hp.run(korn);
        x[i] = float(h * hp.hoch);
    }
    return x;
}

// Another recording's marks: sample-and-hold at half rate now and then, a
// diffuser of allpasses, 12-bit steps and a hum-free, brown hiss.
inline void aufnahme(std::vector<float>& x, Zufall& z)
{
    // Every second sample repeats the one before it, which halves the rate without changing the
    // length.
    if (z.gleich() < 0.3)
        for (std::size_t i = 1; i < x.size(); i += 2) x[i] = x[i - 1];
    if (z.gleich() < 0.3) {
        const std::size_t d[2] = {std::size_t(z.zwischen(150, 400)), std::size_t(z.zwischen(400, 900))};
        const double g = 0.5;
        for (std::size_t k = 0; k < 2; ++k) {
            std::vector<double> puffer(d[k], 0.0);
            std::size_t p = 0;
            for (float& v : x) {
                // Each stage reads the value from d[k] samples ago before overwriting its place.
                // The same gain is used forwards and backwards, which spreads the hit in time but
                // leaves its spectrum's level unchanged. The sound is not lengthened, so echoes
                // past its end are lost.
                const double alt = puffer[p];
                const double w = v + g * alt;
                v = float(alt - g * w);
                puffer[p] = w;
                p = (p + 1) % d[k];
            }
        }
    }
    float spitze = 0.0f;
    for (float v : x) spitze = std::max(spitze, std::fabs(v));
    // Leaves a silent sound alone, since the next line divides by the peak.
    if (spitze <= 0.0f) return;
    const double pegel = z.zwischen(0.2, 0.9) / spitze, rausch = z.log(0.00002, 0.001);
    const bool stufen = z.gleich() < 0.4;
    const std::size_t vorlauf = z.unter(600);
    double braun = 0.0;
    std::vector<float> y(vorlauf + x.size());
    for (std::size_t i = 0; i < y.size(); ++i) {
        // A leaky sum of white noise: each value keeps 98 percent of the last, so low frequencies
        // build up and high ones stay small.
        braun = 0.98 * braun + 0.2 * z.weiss();
        double v = (i >= vorlauf ? x[i - vorlauf] * pegel : 0.0) + rausch * braun;
        // 2047 steps on either side of 0, sixteen times coarser than the 16-bit rounding in the
        // first family.
        if (stufen) v = std::round(v * 2047.0) / 2047.0;
        y[i] = float(v);
    }
    x.swap(y);
}

inline std::vector<float> schlag(int klasse, Zufall& z)
{
    std::vector<float> x;
    switch (klasse) {
    case 0: x = kick(z); break;
    case 1: x = snare(z); break;
    case 2: x = clap(z); break;
    // Unlike the other families, closed and open hats have their own functions here; both build on
    // metall.
    case 3: x = hatZu(z); break;
    case 4: x = hatOffen(z); break;
    case 5: x = becken(z); break;
    case 6: x = tom(z); break;
    case 7: x = perc(z); break;
    default: x = shaker(z); break;
    }
    aufnahme(x, z);
    return x;
}

} // namespace fremd

// ---- blind: a third family, written after the training was settled and
// measured once, never tuned against; only reported ---------------------------

namespace blind {

// A damped sine bank: each partial its ratio, level and decay time.
struct Teil {
    // The ratio is a multiple of the base frequency, the level is the starting amplitude, and t60
    // is in seconds.
    double verhaeltnis, pegel, t60;
};

// Adds to what x already holds, so the caller must size it first and may mix in other parts
// before. At most eight partials fit the arrays.
inline void baenke(std::vector<float>& x, double f0, const Teil* teile, int n, double biegung, double tauBiegung)
{
    double ph[8] = {}, a[8], g[8];
    for (int k = 0; k < n; ++k) {
        a[k] = teile[k].pegel;
        g[k] = abfall(teile[k].t60);
    }
    for (std::size_t i = 0; i < x.size(); ++i) {
        // The pitch starts at f0 * (1 + biegung) and falls to f0. All partials share the bend and
        // keep their ratios. With no bend the time constant has no effect, but it must still not
        // be 0.
        const double t = double(i) / kRate, f = f0 * (1.0 + biegung * std::exp(-t / tauBiegung));
        double v = 0.0;
        for (int k = 0; k < n; ++k) {
            ph[k] += 2.0 * kPi * f * teile[k].verhaeltnis / kRate;
            v += a[k] * std::sin(ph[k]);
            a[k] *= g[k];
        }
        x[i] += float(v);
    }
}

inline std::vector<float> kick(Zufall& z)
{
    // A resonator at the drum's pitch rung by a low noise burst, and the beater.
    const double f0 = z.zwischen(48.0, 85.0), t60 = z.zwischen(0.3, 0.8);
    std::vector<float> x(laenge(t60, z));
    Biquad res = bandpass(f0, z.zwischen(6.0, 14.0)), tief = tiefpass(300.0), schlaeger = hochpass(z.zwischen(2000.0, 4000.0));
    for (std::size_t i = 0; i < x.size(); ++i) {
        // The burst lasts 480 samples, 10 milliseconds, and the beater's noise 96 samples, 2
        // milliseconds. After both, the filters ring without input.
        const double burst = i < 480 ? z.weiss() * (1.0 - double(i) / 480.0) : 0.0;
        x[i] = float(14.0 * res.run(tief.run(burst)) + 0.6 * schlaeger.run(i < 96 ? z.weiss() : 0.0));
    }
    const Teil t[] = {{1.0, 0.4, t60}};
    // The sine is laid over the resonator at the same base pitch, but only the sine bends.
    baenke(x, f0, t, 1, z.zwischen(0.3, 1.2), 0.02);
    return x;
}

inline std::vector<float> snare(Zufall& z)
{
    const double f0 = z.zwischen(170.0, 250.0), t60 = z.zwischen(0.15, 0.4);
    std::vector<float> x(laenge(t60, z));
    const Teil t[] = {{1.0, 0.5, 0.12}, {1.59, 0.35, 0.09}, {2.14, 0.25, 0.07}, {2.30, 0.2, 0.06}, {2.65, 0.15, 0.05}};
    // The drum head must be written before the noise loop, which reads each sample as the tone and
    // replaces it with the mixture.
    baenke(x, f0, t, 5, 0.05, 0.01);
    // The wires: noise following the heads' level through two one-poles.
    double hp = 0.0, lp = 0.0, vor = 0.0, a = 1.0;
    const double g = abfall(t60), ka = std::exp(-2.0 * kPi * z.zwischen(9000.0, 15000.0) / kRate);
    const double mischung = z.zwischen(0.4, 0.9);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double n = z.weiss();
        // Passes on changes and lets constant input leak away, so low frequencies drop out. The
        // last noise value must be stored only after it has been used here.
        hp = 0.95 * (hp + n - vor);
        vor = n;
        // ka near 0 follows the input closely. At 9000 Hz it is about 0.31 and at 15000 Hz about
        // 0.14, so the higher cutoff is brighter.
        lp = ka * lp + (1.0 - ka) * hp;
        x[i] = float((1.0 - mischung) * x[i] + mischung * 1.5 * a * lp);
        a *= g;
    }
    return x;
}

inline std::vector<float> clap(Zufall& z)
{
    // Many hands: micro-bursts at uneven gaps, each rung through a band.
    const int haende = 6 + int(z.unter(5));
    std::vector<float> x(std::size_t(z.zwischen(0.15, 0.5) * kRate));
    Biquad band = bandpass(z.zwischen(1000.0, 2400.0), z.zwischen(1.5, 3.5));
    std::size_t stelle = 0;
    std::vector<std::size_t> beginn;
    for (int h = 0; h < haende; ++h) {
        beginn.push_back(stelle);
        // Gaps run from 96 to 432 samples. After the loop stelle lies one gap behind the last
        // burst, and the tail starts there. Ten hands take at most 0.09 seconds, so this falls
        // inside even the shortest sound of 0.15 seconds.
        stelle += std::size_t(z.zwischen(0.002, 0.009) * kRate);
    }
    const double t60 = z.zwischen(0.05, 0.3);
    for (std::size_t i = 0; i < x.size(); ++i) {
        double a = 0.0;
        // All bursts already begun add up, so closely spaced hands make a louder patch than
        // scattered ones.
        for (std::size_t b : beginn)
            if (i >= b) a += std::exp(-double(i - b) / (0.003 * kRate)) * 0.5;
        // Falls by 60 dB in t60 seconds, like abfall, but computed directly from the distance to
        // the start.
        if (i >= stelle) a += 0.3 * std::pow(10.0, -3.0 * double(i - stelle) / (t60 * kRate));
        x[i] = float(a * 3.0 * band.run(z.weiss()));
    }
    return x;
}

inline std::vector<float> hat(Zufall& z, bool offen)
{
    // Noise ring-modulated by two high sines, then high-passed.
    const double t60 = offen ? z.zwischen(0.4, 1.2) : z.zwischen(0.04, 0.2);
    std::vector<float> x(laenge(t60, z, offen ? 0.0 : z.zwischen(0.02, 0.12)));
    const double f1 = z.zwischen(3000.0, 4200.0), f2 = z.zwischen(4800.0, 6200.0), g = abfall(t60);
    Biquad h1 = hochpass(z.zwischen(6000.0, 8000.0)), h2 = hochpass(6500.0);
    double p1 = 0.0, p2 = 0.0, a = 1.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        p1 += 2.0 * kPi * f1 / kRate;
        p2 += 2.0 * kPi * f2 / kRate;
        // The product of the two sines moves this factor between 0 and 1, so the noise swells and
        // closes at the sum and difference of their frequencies.
        const double v = z.weiss() * (0.5 + 0.5 * std::sin(p1) * std::sin(p2));
        x[i] = float(a * h2.run(h1.run(v)));
        a *= g;
    }
    beende(x, double(x.size()) / kRate < 0.7 * t60);
    return x;
}

inline std::vector<float> becken(Zufall& z)
{
    // Forty partials spread from 500 Hz to 12 kHz, each with its own decay.
    std::vector<float> x(std::size_t(z.zwischen(1.4, kMaxLaenge) * kRate));
    Zeiger sinus[40];
    double a[40], g[40];
    for (int k = 0; k < 40; ++k) {
        sinus[k] = Zeiger(z.log(500.0, 12000.0));
        // Forty partials may add up to more than 1. That is allowed here, because aufnahme scales
        // by the peak afterwards.
        a[k] = z.zwischen(0.02, 0.08);
        g[k] = abfall(z.zwischen(0.8, 3.5));
    }
    Biquad hp = hochpass(3000.0);
    double r = 1.0;
    const double gr = abfall(z.zwischen(1.0, 2.5));
    for (std::size_t i = 0; i < x.size(); ++i) {
        double v = 0.0;
        for (int k = 0; k < 40; ++k) {
            v += a[k] * sinus[k].next();
            a[k] *= g[k];
        }
        x[i] = float(v + 0.3 * r * hp.run(z.weiss()));
        r *= gr;
    }
    // Partials with a t60 of up to 3.5 seconds are still sounding when the sound ends, at 1.95
    // seconds at the latest, so it is always faded.
    beende(x, true);
    return x;
}

inline std::vector<float> tom(Zufall& z)
{
    const double f0 = z.zwischen(80.0, 250.0), t60 = z.zwischen(0.3, 0.9);
    std::vector<float> x(laenge(t60, z));
    // Higher partials are weaker and shorter, so the tone becomes purer as it dies away.
    const Teil t[] = {{1.0, 0.7, t60}, {1.5, 0.25, t60 * 0.6}, {1.98, 0.12, t60 * 0.4}};
    baenke(x, f0, t, 3, z.zwischen(0.1, 0.4), z.zwischen(0.03, 0.1));
    return x;
}

inline std::vector<float> perc(Zufall& z)
{
    const int art = int(z.unter(4));
    std::vector<float> x;
    if (art == 0) { // a marimba bar
        const double f0 = z.zwischen(300.0, 900.0), t60 = z.zwischen(0.3, 0.9);
        // Each kind sizes the buffer itself, since its length depends on its decay. It must be
        // filled with zeros, because baenke adds to it.
        x.assign(laenge(t60, z), 0.0f);
        const Teil t[] = {{1.0, 0.7, t60}, {3.93, 0.2, t60 * 0.3}, {9.2, 0.06, t60 * 0.1}};
        baenke(x, f0, t, 3, 0.0, 1.0);
    } else if (art == 1) { // a wood block: two resonators
        const double t60 = z.zwischen(0.06, 0.15);
        // The extra 0.05 seconds leave room after a very short decay.
        x.assign(laenge(t60, z, 0.05), 0.0f);
        const double f0 = z.zwischen(700.0, 1400.0);
        const Teil t[] = {{1.0, 0.8, t60}, {2.7, 0.3, t60 * 0.5}};
        baenke(x, f0, t, 2, 0.0, 1.0);
    } else if (art == 2) { // a triangle
        const double t60 = z.zwischen(0.8, 1.9);
        x.assign(laenge(t60, z), 0.0f);
        const double f0 = z.zwischen(1200.0, 2000.0);
        const Teil t[] = {{1.0, 0.3, t60}, {2.76, 0.3, t60}, {5.4, 0.2, t60 * 0.8}, {8.9, 0.1, t60 * 0.6}};
        baenke(x, f0, t, 4, 0.0, 1.0);
    } else { // a cowbell of two detuned partials
        const double t60 = z.zwischen(0.15, 0.5);
        x.assign(laenge(t60, z), 0.0f);
        const double f0 = z.zwischen(520.0, 620.0);
        // The first two partials have nearly the same level, so neither stands out as the single
        // pitch.
        const Teil t[] = {{1.0, 0.5, t60}, {1.51, 0.45, t60 * 0.8}, {2.9, 0.15, t60 * 0.4}};
        baenke(x, f0, t, 3, 0.0, 1.0);
    }
    return x;
}

inline std::vector<float> shaker(Zufall& z)
{
    // Beads: many tiny high pings at random times under a swell.
    const double lang = z.zwischen(0.1, 0.3), gipfel = z.zwischen(0.2, 0.5);
    // Beads begin before lang and last at most 0.016 seconds, so the extra 0.03 seconds hold the
    // last one completely.
    std::vector<float> x(std::size_t((lang + 0.03) * kRate), 0.0f);
    const int perlen = 60 + int(z.unter(120));
    for (int k = 0; k < perlen; ++k) {
        const double t0 = lang * z.gleich(), u = t0 / lang;
        // The level is taken once, at the bead's start, so each bead keeps its own height however
        // the swell goes on.
        const double h = u < gipfel ? u / gipfel : (1.0 - u) / (1.0 - gipfel);
        const double f = z.zwischen(5000.0, 12000.0), tau = z.zwischen(0.0005, 0.002);
        const std::size_t b = std::size_t(t0 * kRate);
        // Stops after eight time constants, where a bead is down to about 0.0003 of its start.
        // Beads may overlap and are added together.
        for (std::size_t i = b; i < x.size() && i < b + std::size_t(8.0 * tau * kRate); ++i) {
            const double t = double(i - b) / kRate;
            x[i] += float(h * std::exp(-t / tau) * std::sin(2.0 * kPi * f * t));
        }
    }
    return x;
}

// Tape: a soft saturation, a gentle low-pass and a tail of silence.
inline void aufnahme(std::vector<float>& x, Zufall& z)
{
    float spitze = 0.0f;
    for (float v : x) spitze = std::max(spitze, std::fabs(v));
    if (spitze <= 0.0f) return;
    // The peak is first scaled to between 0.5 and 2, so how strongly a hit saturates does not
    // depend on its original loudness.
    const double treiben = z.zwischen(0.5, 2.0) / spitze, ka = std::exp(-2.0 * kPi * z.zwischen(8000.0, 16000.0) / kRate);
    double lp = 0.0;
    for (float& v : x) {
        const double s = treiben * v;
        // s / (1 + |s|) stays below 1 for any input: 0.5 becomes 0.33 and 2 becomes 0.67. The
        // low-pass then smooths the bent wave.
        lp = ka * lp + (1.0 - ka) * s / (1.0 + std::fabs(s));
        v = float(lp);
    }
    // Adds up to 2399 samples of pure silence, under 50 milliseconds. Unlike the other two
    // families, no hiss is laid over it.
    x.resize(x.size() + z.unter(2400), 0.0f);
}

inline std::vector<float> schlag(int klasse, Zufall& z)
{
    std::vector<float> x;
    switch (klasse) {
    case 0: x = kick(z); break;
    case 1: x = snare(z); break;
    case 2: x = clap(z); break;
    case 3: x = hat(z, false); break;
    case 4: x = hat(z, true); break;
    case 5: x = becken(z); break;
    case 6: x = tom(z); break;
    case 7: x = perc(z); break;
    // Takes class 8 and any number not listed, as in the other two families, so the class numbers
    // mean the same in all three.
    default: x = shaker(z); break;
    }
    aufnahme(x, z);
    return x;
}

} // namespace blind

} // namespace tamberlfremd
