// Small signal pieces shared by Surlow's voices, effects and engine: plain
// value types on single float samples, nothing allocated while running.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace murv {

// Trapezoidal state-variable filter whose coefficient glides towards its
// target so that cutoff changes at the control rate do not click.
struct SVF {
    float s1 = 0.0f;
    float s2 = 0.0f;
    float ziel = 0.1f;     // target coefficient
    float g = -1.0f;       // coefficient in use; negative: none yet
    float gleiten = 0.05f; // glide per sample
    float k = 1.0f;        // damping, 2 without resonance

    void setup(float frequency, float resonance, double rate)
    {
        const float f = float(double(std::min(frequency, 21000.0f)) / rate);
        ziel = f < 0.0001f ? std::tan(0.00031415926f) : std::tan(3.14159265f * std::min(f, 0.44f));
        gleiten = float(std::min(1600.0 / rate, 1.0));
        k = resonance < 0.0f ? 2.0f : 2.0f - 1.85f * std::min(resonance, 1.0f);
    }

    float sample(float x, int mode)
    {
        // After a reset the target applies at once; gliding from nothing would sweep.
        if (g < 0.0f || (s1 == 0.0f && s2 == 0.0f)) g = ziel;
        else g += gleiten * (ziel - g);
        // Silence through a silent filter: the numerator is a signed zero,
        // which the divisor (above 1) leaves as it is.
        const bool still = x == 0.0f && s1 == 0.0f && s2 == 0.0f;
        const float band = still ? s1 + g * (x - s2) : (s1 + g * (x - s2)) / (1.0f + g * (g + k));
        const float low = s2 + g * band;
        s1 = 2.0f * band - s1;
        s2 = 2.0f * low - s2;
        switch (mode) {
        case 0: return low;
        case 1: return band;
        case 2: return x - k * band - low;
        default: return x - k * band;
        }
    }
};

// 2:1 decimator, 55 taps; the odd taps carry the half-band coefficients.
struct Halfband2 {
    float gerade[16] = {};
    // The odd samples' ring (its first 32 entries), and behind it the same
    // ring again as process() writes it, so that process() reads the history
    // at fixed distances from one place, without wrapping each index (and a
    // block of calls at once reads it as one row). Whoever writes one copy
    // writes both.
    float ungerade[64] = {};
    int32_t zaehler = 0;

    static constexpr float h[14] = {0.31698388f, -0.1021109f, 0.05719041f, -0.03679577f, 0.02483448f,
                                    -0.01694642f, 0.01145569f, -0.00756226f, 0.0048134f, -0.00291344f,
                                    0.00164678f, -0.00084512f, 0.0003735f, -0.00012422f};

    float process(float earlier, float later)
    {
        const uint32_t c = uint32_t(zaehler);
        gerade[c & 15] = earlier;
        ungerade[c & 31] = later;
        ungerade[(c & 31) + 32] = later;
        const float* jetzt = ungerade + (c & 31) + 32; // o(n) = jetzt[-n], n < 32
        const auto o = [&](uint32_t n) { return jetzt[-int32_t(n)]; };
        float y = 0.5f * gerade[(c - 13) & 15];
        for (uint32_t j = 1; j <= 14; ++j) y += h[j - 1] * (o(14 - j) + o(13 + j));
        zaehler = int32_t(c + 1);
        return y;
    }
};

// 2:1 decimator, 11 taps, for the higher steps where the image band lies far
// above the audio band.
struct HalfbandFast {
    static constexpr float h[3] = {0.30086032f, -0.06271465f, 0.01185434f};

    float gerade[4] = {};
    float ungerade[8] = {};
    int32_t zaehler = 0;

    float process(float earlier, float later)
    {
        const uint32_t c = uint32_t(zaehler);
        gerade[c & 3] = earlier;
        ungerade[c & 7] = later;
        const auto o = [&](uint32_t n) { return ungerade[(c - n) & 7]; };
        const float y =
            0.5f * gerade[(c - 2) & 3] + h[0] * (o(2) + o(3)) + h[1] * (o(1) + o(4)) + h[2] * (o(0) + o(5));
        zaehler = int32_t(c + 1);
        return y;
    }
};

// Delay, attack, decay, sustain, release; attack and decay may repeat.
struct Envelope {
    enum : int32_t { kDelay, kAttack, kDecay, kSustain, kRelease, kFinished };
    static constexpr int kImmer = 17; // repeat count meaning forever

    int32_t stage = kDelay;
    int32_t loops = 0;
    float level = 0.0f;
    float releaseStart = 0.0f;
    double time = 0.0;

    float advance(float dt, float delay, float attack, float decay, float sustain, float release, int repeat)
    {
        time += double(dt);
        switch (stage) {
        case kDelay:
            if (time < double(delay)) return 0.0f;
            time -= double(delay);
            stage = kAttack;
            [[fallthrough]];
        case kAttack:
            level = std::clamp(float(time / double(attack)), 0.0f, 1.0f);
            if (time >= double(attack)) {
                time -= double(attack);
                stage = kDecay;
            }
            return level;
        case kDecay: {
            const float x = std::clamp(float(time / double(decay)), 0.0f, 1.0f);
            level = 1.0f + (sustain - 1.0f) * x;
            if (time >= double(decay)) {
                time = 0.0;
                if (repeat == kImmer || loops < repeat) {
                    ++loops;
                    stage = kAttack;
                } else {
                    stage = kSustain;
                }
            }
            return level;
        }
        case kSustain:
            level = sustain;
            return level;
        case kRelease: {
            const float x = float(time / double(release));
            level = releaseStart * (1.0f - std::min(x, 1.0f));
            if (time >= double(release)) {
                stage = kFinished;
                level = 0.0f;
                return 0.0f;
            }
            return level;
        }
        default:
            return 0.0f;
        }
    }

    void off()
    {
        if (stage < kDelay || stage > kSustain) return;
        stage = kRelease;
        time = 0.0;
        releaseStart = level;
    }
};

// Fractional delay; its owner sizes the buffer once, when the rate is known.
struct DelayLine {
    std::vector<float> buf;
    int32_t pos = 0;
    float tief = 0.0f; // the owner's low-pass state in the feedback path
    float hoch = 0.0f; // and its high-pass state

    float read(float delay) const
    {
        const int n = int(buf.size());
        const float d = std::clamp(delay, 1.0f, float(n - 2));
        const int i = int(d);
        int idx = pos - i;
        if (idx < 0) idx += n;
        const float a = buf[size_t(idx)];
        const float b = buf[size_t(idx == 0 ? n - 1 : idx - 1)];
        return a + (b - a) * (d - float(i));
    }

    void put(float x)
    {
        buf[size_t(pos)] = x;
        if (++pos >= int(buf.size())) pos = 0;
    }

    void clear()
    {
        std::fill(buf.begin(), buf.end(), 0.0f);
        pos = 0;
        tief = hoch = 0.0f;
    }
};

} // namespace murv
