// Signal generators, level measurement and the block tests' frame, shared by
// the Glazard tests.
#pragma once

#include "GlazardEffekt.h"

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

// One channel's frame of N points in storage of its own, as the engine hands
// it to a block. Frequencies start at the bin centres unless told otherwise.
struct TestFrameBasis {
    std::vector<float> mag, phase, freq;
    glazard::Frame f;

    TestFrameBasis(int N, glazard::FrameKontext* ktx, int kanal = 0, bool mitten = true)
        : mag(size_t(N / 2 + 1)), phase(size_t(N / 2 + 1)), freq(size_t(N / 2 + 1))
    {
        f.groesse = N;
        f.bins = N / 2 + 1;
        f.kanal = kanal;
        f.hopSek = float(N / 4) / kRate;
        f.binHz = float(kRate) / float(N);
        f.mag = mag.data();
        f.phase = phase.data();
        f.freq = freq.data();
        f.ktx = ktx;
        if (mitten)
            for (int k = 0; k < f.bins; ++k) freq[size_t(k)] = float(k);
    }

    // The engine's transform of N windowed samples into magnitude and phase.
    void transformiere(float* fenster)
    {
        static glazard::Fft fft;
        fft.vor(fenster, f.mag, f.phase, f.groesse);
    }

    // A Hann-windowed frame of noise in -0.5..0.5 from the seed.
    void rauschFrame(uint32_t saat)
    {
        const int N = f.groesse;
        auto x = rauschen(N, 0.5, saat);
        for (int i = 0; i < N; ++i) x[size_t(i)] *= float(0.5 - 0.5 * std::cos(2 * kPi * i / N));
        transformiere(x.data());
    }
};

} // namespace glazardtest
