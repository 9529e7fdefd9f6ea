// Synthetic sung takes for the import tests: harmonic tones on chosen notes
// (steady, sharp, with vibrato), noise bursts, and WAV files of them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace cantiltest {

constexpr double kPi = 3.14159265358979323846;

struct Abschnitt {
    double sekunden;
    double note;          // fractional MIDI; below 0: silence
    double vibrato = 0;   // semitones of depth (sine at 5.5 Hz)
    double pegel = 0.3;
};

// Phase-continuous harmonic tone through the given stretches, at `rate`.
inline std::vector<float> singe(const std::vector<Abschnitt>& teile, double rate = 48000)
{
    std::vector<float> x;
    double phase = 0;
    for (const Abschnitt& a : teile) {
        const long n = long(a.sekunden * rate);
        for (long i = 0; i < n; ++i) {
            if (a.note < 0) {
                x.push_back(0.0f);
                continue;
            }
            const double t = double(i) / rate;
            const double hz = 440.0 * std::exp2((a.note + a.vibrato * std::sin(2 * kPi * 5.5 * t) - 69) / 12.0);
            phase += hz / rate;
            const double p = 2 * kPi * phase;
            // a soft attack and release of 20 ms keeps the stretches clean
            const double rand = std::min({1.0, double(i) / (0.02 * rate), double(n - i) / (0.02 * rate)});
            x.push_back(float(a.pegel * rand * (std::sin(p) + 0.5 * std::sin(2 * p + 0.4) + 0.25 * std::sin(3 * p + 1.2))));
        }
    }
    return x;
}

// Appends a noise burst: fast rise, exponential decay with time constant tau.
inline void geraeusch(std::vector<float>& x, double sekunden, double tau, double pegel, double rate = 48000)
{
    uint32_t z = 12345;
    const long n = long(sekunden * rate);
    for (long i = 0; i < n; ++i) {
        z = z * 1664525u + 1013904223u;
        const double r = double(z >> 8) / double(1u << 24) * 2 - 1;
        const double t = double(i) / rate;
        const double huelle = std::min(1.0, t / 0.002) * std::exp(-t / tau);
        x.push_back(float(pegel * huelle * r));
    }
}

// 16-bit PCM mono WAV at any rate.
inline void schreibeWav(const std::string& pfad, const std::vector<float>& x, uint32_t rate)
{
    std::ofstream f(pfad, std::ios::binary);
    auto u32 = [&f](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&f](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t daten = uint32_t(x.size() * 2);
    f.write("RIFF", 4);
    u32(36 + daten);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    f.write("data", 4);
    u32(daten);
    for (float v : x) {
        const int16_t s = int16_t(std::lround(std::clamp(double(v), -1.0, 1.0) * 32767));
        f.write(reinterpret_cast<const char*>(&s), 2);
    }
}

} // namespace cantiltest
