// Building blocks of the Harlume preset recipes: a preset under
// construction (38 global values, 960 table values) and the few spectral,
// envelope and formant shapes the recipes are made of.
#pragma once

#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace hlbau {

constexpr int kGlobal = 40;
constexpr int kWerte = 38;
constexpr int kTabelle = 960;
constexpr double kPi = 3.14159265358979323846;

using F = std::function<double(double n)>; // of the harmonic number n = 1 .. 64

enum Block : int {
    SOFT = 0, LOUD = 64, M1 = 128, M2 = 192, M3 = 256, M4 = 320, ATK_T = 384, ATK_L = 448, D1_T = 512,
    D1_L = 576, D2_T = 640, D2_L = 704, REL_T = 768, FORMANT = 832
};

struct Zeile {
    const char* id;
    const char* label;
    double min, max, start;
    const char* einheit;
    int art; // 0 continuous, 1 integer, 2 choice
    std::vector<const char*> wahl;
};
const std::vector<Zeile>& globaleZeilen();
double tabellenStart(int i); // default of table value i

// A formant bump: peak gain at a semitone position, width in semitones.
struct Buckel {
    double pos, gain, breite;
};

// Semitone position of a frequency on the formant curve (70 = 440 Hz).
inline double posVon(double hz) { return 70 + 12 * std::log2(hz / 440.0); }

struct Preset {
    std::string name, kategorie, text;
    double w[kGlobal];
    double t[kTabelle];
    bool gainFest = false; // true: the recipe or the resynthesis set the gain

    Preset();
    void set(const char* id, double v);
    double get(const char* id) const;

    // spectra
    void spek(int block, const F& f);
    // loud = f, soft = f thinned above the fundamental, morph spectra = f
    void klang(const F& f, double weichRolloff = 6);
    void morph(const F& m1, const F& m2, const F& m3, const F& m4);

    // partial envelope: per-harmonic attack time and level, both decays, release
    void huelle(const F& atk, const F& d1t, const F& d1l, const F& d2t, const F& sus, const F& rel,
                const F& atkl = nullptr);
    // the whole formant curve: floor with bumps (the largest wins)
    void formant(double boden, std::initializer_list<Buckel> b);
    void formantF(const F& f); // of the position 0 .. 127
};

// shapes of n
inline F K(double x) { return [x](double) { return x; }; }
inline double saege(double n) { return 1 / n; }
inline double rechteck(double n) { return (int(n) & 1) ? 1 / n : 0; }
inline double dreieck(double n) { return (int(n) & 1) ? 1 / (n * n) : 0; }
inline double puls(double n, double d) { return std::fabs(std::sin(kPi * n * d)) / n; }
inline double abfall(double n, double r) { return std::exp(-(n - 1) / r); }
// explicit levels for harmonics 1 .. size, 0 above
inline F liste(std::vector<double> v)
{
    return [v](double n) {
        const size_t i = size_t(n) - 1;
        return i < v.size() ? v[i] : 0.0;
    };
}

struct Rezept {
    const char* name;
    const char* kategorie;
    const char* text;
    std::function<void(Preset&)> bau;
};
std::vector<Rezept> rezepte();

// The eight resynthesised presets: signals synthesised here, then analysed
// by the engine's resynthesis.
std::vector<Preset> resynPresets();

} // namespace hlbau
