// Signal generators and level measurement shared by the Glazard tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace glazardtest {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 48000;

inline std::vector<float> sinus(int n, double hz, double amp, double phase = 0)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[size_t(i)] = float(amp * std::sin(2 * kPi * hz * i / kRate + phase));
    return v;
}

// Deterministic white noise in -amp..amp.
inline std::vector<float> rauschen(int n, double amp, uint32_t saat)
{
    std::vector<float> v(static_cast<size_t>(n));
    uint32_t x = saat | 1u;
    for (auto& s : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s = float(amp * (double(x >> 8) / 8388608.0 - 1.0));
    }
    return v;
}

// Amplitude of the component at hz over v[a, b), by correlation in double.
inline double pegel(const std::vector<float>& v, size_t a, size_t b, double hz)
{
    double re = 0, im = 0;
    for (size_t i = a; i < b; ++i) {
        const double w = 2 * kPi * hz * double(i) / kRate;
        re += v[i] * std::cos(w);
        im += v[i] * std::sin(w);
    }
    return 2 * std::hypot(re, im) / double(b - a);
}

inline double rms(const std::vector<float>& v, size_t a, size_t b)
{
    double s = 0;
    for (size_t i = a; i < b; ++i) s += double(v[i]) * v[i];
    return std::sqrt(s / double(b - a));
}

} // namespace glazardtest
