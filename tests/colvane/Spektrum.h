// Spectral probes for the Colvane tests: the magnitude of a windowed stretch
// at any frequency, and the frequency of the largest one in a range.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

// Magnitude of a Hann-windowed stretch at one frequency, relative to a full
// scale sine of that frequency.
inline double betrag(const std::vector<float>& x, size_t von, size_t n, double f)
{
    double re = 0, im = 0, wsum = 0;
    const double w = 2.0 * M_PI * f / 48000.0;
    for (size_t t = 0; t < n; ++t) {
        const double h = 0.5 - 0.5 * std::cos(2.0 * M_PI * t / (n - 1));
        re += x[von + t] * h * std::cos(w * t);
        im -= x[von + t] * h * std::sin(w * t);
        wsum += h;
    }
    return 2.0 * std::sqrt(re * re + im * im) / wsum;
}

// Frequency of the largest magnitude between lo and hi, on a 0.01 Hz grid.
inline double spitze(const std::vector<float>& x, size_t von, size_t n, double lo, double hi)
{
    double best = lo, bestB = -1;
    for (double f = lo; f <= hi; f += 0.01) {
        const double b = betrag(x, von, n, f);
        if (b > bestB) {
            bestB = b;
            best = f;
        }
    }
    return best;
}
