// Pitch of a rendered signal at any rate, without JUCE: a windowed DTFT and
// a peak search around the expected frequency.
#pragma once

#include <cmath>
#include <vector>

namespace nkette {

constexpr double kPi = 3.14159265358979323846;

inline double dtft(const std::vector<float>& x, double f, double rate)
{
    double re = 0, im = 0;
    const size_t n = x.size();
    const double w = 2 * kPi * f / rate;
    for (size_t i = 0; i < n; ++i) {
        const double h = 0.5 - 0.5 * std::cos(2 * kPi * double(i) / double(n - 1));
        re += h * x[i] * std::cos(w * double(i));
        im -= h * x[i] * std::sin(w * double(i));
    }
    return std::sqrt(re * re + im * im);
}

// Strongest partial between lo and hi: a coarse scan, then a golden-section search.
inline double spitze(const std::vector<float>& x, double lo, double hi, double rate)
{
    const double schritt = rate / double(x.size()) * 0.5;
    double best = lo, bestWert = -1;
    for (double f = lo; f <= hi; f += schritt) {
        const double m = dtft(x, f, rate);
        if (m > bestWert) { bestWert = m; best = f; }
    }
    double a = best - schritt, b = best + schritt;
    const double phi = 0.6180339887498949;
    double c = b - phi * (b - a), d = a + phi * (b - a);
    double fc = dtft(x, c, rate), fd = dtft(x, d, rate);
    for (int i = 0; i < 60; ++i) {
        if (fc > fd) { b = d; d = c; fd = fc; c = b - phi * (b - a); fc = dtft(x, c, rate); }
        else { a = c; c = d; fc = fd; d = a + phi * (b - a); fd = dtft(x, d, rate); }
    }
    return 0.5 * (a + b);
}

inline double cent(double f, double ziel) { return 1200.0 * std::log2(f / ziel); }

} // namespace nkette
