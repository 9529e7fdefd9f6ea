// Rules every Glazard block shares: what counts as a magnitude or a usable
// frequency, the per-bin noise and the accumulator that relocates energy.
#pragma once

#include "GlazardEffekt.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace glazard::regeln {

inline float klemme01(float v) { return v > 0 ? (v < 1 ? v : 1) : 0; }  // NaN gives 0

// A magnitude counts only when it is a plausible, finite level.
inline float sauber(float m) { return (m >= 0 && m < 1e30f) ? m : 0.0f; }

inline float brauchbar(float f, int k) { return (f >= 0 && std::isfinite(f)) ? f : float(k); }

inline uint32_t seedVon(const Frame& f) { return f.ktx ? f.ktx->zufall : 1u; }

// Hashed noise per bin in [-1, 1).
inline float binRauschen(uint32_t u, int k)
{
    uint32_t h = u + uint32_t(k) * 0x9e3779b9u;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    const uint32_t r = (h >> 8) ^ (h >> 24);
    return float(r) * (1.0f / 8388608.0f) - 1.0f;
}

inline float groesste(const Frame& f)
{
    float m = 0;
    for (int k = 0; k < f.bins; ++k) m = std::max(m, sauber(f.mag[k]));
    return m;
}

// Energy moved between bins adds up as power; the loudest contribution names
// the bin's frequency.
class Umlagerung {
public:
    void vorbereiten()
    {
        leistung_.assign(kMaxBins, 0.0f);
        lautest_.assign(kMaxBins, 0.0f);
        ziel_.assign(kMaxBins, 0.0f);
    }
    bool bereit() const { return !leistung_.empty(); }

    void beginne(int bins)
    {
        bins_ = bins;
        for (int k = 0; k < bins; ++k) leistung_[size_t(k)] = lautest_[size_t(k)] = ziel_[size_t(k)] = 0;
    }

    void trage(int t, float m, float f)
    {
        if (t < 0 || t >= bins_) return;
        leistung_[size_t(t)] += m * m;
        if (m > lautest_[size_t(t)]) {
            lautest_[size_t(t)] = m;
            ziel_[size_t(t)] = f;
        }
    }

    void schreibe(Frame& f) const
    {
        for (int t = 0; t < bins_; ++t) {
            f.mag[t] = std::sqrt(leistung_[size_t(t)]);
            f.freq[t] = lautest_[size_t(t)] > 0 ? ziel_[size_t(t)] : float(t);
        }
    }

private:
    std::vector<float> leistung_, lautest_, ziel_;
    int bins_ = 0;
};

// Nearest integer, ties to even; false when out of the int range.
inline bool naechste(double x, int& aus)
{
    if (!(x > -1e9 && x < 1e9)) return false;
    aus = int(std::nearbyint(x));
    return true;
}

} // namespace glazard::regeln
