// Synthetic stand-ins for the Cantil factory set audio, for tests only: from
// the catalogue rows, mono 48 kHz audio of each set's exact length in which
// every take is a voiced tone at its key and period, coloured by its vowel.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "CantilSatz.h"

namespace cantiltest {

inline std::vector<float> synthSatz(int satz)
{
    const qivtarn::CtSatz& s = qivtarn::kCtSaetze[satz];
    std::vector<float> a(size_t(s.frames), 0.0f);
    // Partial weights that lean towards each vowel's formants (U dark .. I bright).
    static const float farbe[5][6] = {{1, .5f, .1f, .05f, .02f, .01f}, {1, .7f, .4f, .1f, .05f, .02f},
                                      {1, .8f, .7f, .5f, .3f, .1f}, {1, .4f, .6f, .5f, .5f, .3f},
                                      {1, .2f, .3f, .4f, .6f, .5f}};
    constexpr double kPi = 3.14159265358979323846;
    for (int i = 0; i < s.tonZahl; ++i) {
        const qivtarn::CtTon& t = s.toene[i];
        const double periode =
            t.periode >= 2 ? t.periode : 48000.0 / (440.0 * std::pow(2.0, (t.taste - 69) / 12.0));
        const float* w = farbe[t.vokal <= 4 ? t.vokal : 0];
        const double schritt = 2.0 * kPi / periode;
        for (int j = 0; j < t.laenge; ++j) {
            const double ph = j * schritt;
            double x = 0;
            for (int k = 0; k < 6; ++k) x += w[k] * std::sin((k + 1) * ph);
            const double rand = std::min({1.0, j / 240.0, (t.laenge - j) / 240.0});
            a[size_t(t.start + j)] = float(0.25 * x * rand);
        }
    }
    return a;
}

// The set as a mono float WAV file; false when it cannot be written.
inline bool schreibeWav(const std::string& pfad, const std::vector<float>& a)
{
    FILE* f = std::fopen(pfad.c_str(), "wb");
    if (!f) return false;
    auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
    const uint32_t bytes = uint32_t(a.size() * 4);
    std::fwrite("RIFF", 1, 4, f);
    u32(36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(3);
    u16(1);
    u32(48000);
    u32(48000 * 4);
    u16(4);
    u16(32);
    std::fwrite("data", 1, 4, f);
    u32(bytes);
    const bool ok = std::fwrite(a.data(), 4, a.size(), f) == a.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace cantiltest
