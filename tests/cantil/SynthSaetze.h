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
#include <filesystem>
#include <fstream>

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

// A user slot folder as the import leaves it: set audio, set map and name
// file ("QIV Cantil ..."). Seven takes on keys 48 .. 72, one singer, 1.5 s
// each; with `karte` every key from 36 to 96 plays the nearest take. With
// `kons` the same audio and map go in as the slot's consonant files instead.
inline bool schreibeUserPlatz(const std::string& ordner, const std::string& name, bool karte = true,
                              bool kons = false)
{
    static const int tasten[7] = {48, 52, 55, 60, 64, 67, 72};
    constexpr int kLaenge = 72000;
    constexpr double kPi = 3.14159265358979323846;
    std::vector<float> a(size_t(7 * kLaenge), 0.0f);
    std::string toene;
    for (int i = 0; i < 7; ++i) {
        const double f = 440.0 * std::pow(2.0, (tasten[i] - 69) / 12.0);
        for (int j = 0; j < kLaenge; ++j) {
            const double ph = 2.0 * kPi * f * j / 48000.0;
            const double rand = std::min({1.0, j / 240.0, (kLaenge - j) / 240.0});
            a[size_t(i * kLaenge + j)] =
                float(0.3 * rand * (std::sin(ph) + 0.4 * std::sin(2 * ph) + 0.2 * std::sin(3 * ph)));
        }
        char z[160];
        std::snprintf(z, sizeof z, "%s{\"n\":%d,\"a\":%d,\"l\":%d,\"s\":%d,\"v\":2,\"p\":%.6f,\"k\":0,\"g\":0}",
                      i ? "," : "", tasten[i], i * kLaenge, kLaenge, kLaenge / 2, 48000.0 / f);
        toene += z;
    }
    std::string j = "{\"sr\":48000,\"frames\":" + std::to_string(a.size()) + ",\"toene\":[" + toene + "]";
    if (karte) {
        j += ",\"noten\":{";
        for (int k = 36; k <= 96; ++k) {
            int best = tasten[0];
            for (int t : tasten)
                if (std::abs(t - k) < std::abs(best - k)) best = t;
            j += (k > 36 ? "," : "") + ("\"" + std::to_string(k) + "\":[") + std::to_string(best) + "," +
                 std::to_string(k - best) + "]";
        }
        j += "}";
    }
    j += ",\"saenger\":[\"Alma\"],\"teile\":[{\"name\":\"Alma\",\"saenger\":[0]}]}";
    std::error_code ec;
    std::filesystem::create_directories(ordner, ec);
    const std::string stamm = ordner + (kons ? "/QIV Cantil Kons" : "/QIV Cantil Set");
    if (!schreibeWav(stamm + ".wav", a)) return false;
    std::ofstream(stamm + ".json", std::ios::binary) << j;
    if (!kons) std::ofstream(ordner + "/QIV Cantil Name.txt", std::ios::binary) << name << "\n";
    return true;
}

} // namespace cantiltest
