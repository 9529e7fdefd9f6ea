// Signals and a small spectrum helper for the Stripel tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace sptest {

constexpr double kPi = 3.14159265358979323846;

// Uniform noise in [-a, a) from a fixed seed.
inline std::vector<float> rauschen(int n, double a, uint32_t saat = 7)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (auto& s : x) {
        saat = saat * 1664525u + 1013904223u;
        s = float(a * (double(saat) / 2147483648.0 - 1.0));
    }
    return x;
}

// Magnitude of the discrete Fourier sum of x at f Hz (48 kHz), Hann-windowed.
inline double betrag(const std::vector<double>& x, double f)
{
    double re = 0, im = 0;
    const size_t n = x.size();
    for (size_t i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * kPi * double(i) / double(n));
        const double ph = 2 * kPi * f * double(i) / 48000.0;
        re += w * x[i] * std::cos(ph);
        im -= w * x[i] * std::sin(ph);
    }
    return std::hypot(re, im);
}

// The frequency of the strongest component between lo and hi, on a grid of
// 1/48 octave.
inline double spitzenFrequenz(const std::vector<double>& x, double lo, double hi)
{
    double best = lo, bestB = -1;
    for (double f = lo; f <= hi; f *= std::exp2(1.0 / 48.0)) {
        const double b = betrag(x, f);
        if (b > bestB) {
            bestB = b;
            best = f;
        }
    }
    return best;
}

// A speech-like program: noise bursts and buzzy vowels shaped by two formant
// resonators that move from syllable to syllable.
inline std::vector<float> sprache(int n)
{
    std::vector<float> x(static_cast<size_t>(n));
    uint32_t z = 11;
    const double formanten[4][2] = {{700, 1200}, {300, 2300}, {350, 800}, {500, 1700}};
    double s1[2] = {}, s2[2] = {}, ph = 0;
    for (int i = 0; i < n; ++i) {
        const int silbe = i / 7200; // 150 ms syllables
        const int posInSilbe = i % 7200;
        const bool zisch = (silbe % 3) == 2;
        z = z * 1664525u + 1013904223u;
        const double weiss = double(z) / 2147483648.0 - 1.0;
        ph += 120.0 / 48000.0;
        if (ph >= 1) ph -= 1;
        const double quelle = zisch ? weiss : (2 * ph - 1) + 0.1 * weiss;
        const double huell = posInSilbe < 5400 ? std::sin(kPi * posInSilbe / 5400.0) : 0.0;
        double y = 0;
        for (int k = 0; k < 2; ++k) {
            const double f = zisch ? 4000.0 + 1500.0 * k : formanten[silbe % 4][k];
            const double g = std::tan(kPi * f / 48000.0), kk = 0.2;
            const double a1 = 1 / (1 + g * (g + kk)), a2 = g * a1, a3 = g * a2;
            const double v3 = quelle - s2[k], v1 = a1 * s1[k] + a2 * v3, v2 = s2[k] + a2 * s1[k] + a3 * v3;
            s1[k] = 2 * v1 - s1[k];
            s2[k] = 2 * v2 - s2[k];
            y += kk * v1;
        }
        x[size_t(i)] = float(0.5 * huell * y);
    }
    return x;
}

} // namespace sptest
