// The parameter rows and the preset building operations.
#include "Bau.h"

#include <cstring>
#include <stdexcept>

namespace hlbau {

// The row order fixes the index of each value in Preset::w, and the constructor reads kGlobal rows
// unchecked, so the number of rows must match that constant. The list is built once, on the first
// call. A choice row has one label for each step from min to max, as loop has three labels for 0
// to 2.
const std::vector<Zeile>& globaleZeilen()
{
    static const std::vector<Zeile> z = {
        {"hrange", "Harm Range", 0, 1, 0, "", 2, {"1-64", "65-128"}},
        {"velsens", "Vel Sens", 0, 1, 0.7, "", 0, {}},
        {"velcurve", "Vel Curve", 0.25, 4, 1, "", 0, {}},
        {"loop", "Env Loop", 0, 2, 0, "", 2, {"Off", "Loop 1", "Loop 2"}},
        {"envspeed", "Env Time", 0.25, 4, 1, "", 0, {}},
        {"morph", "Morph", 0, 1, 0, "", 2, {"Off", "On"}},
        {"mt1", "Morph T1", 1, 10000, 800, "ms", 0, {}},
        {"mt2", "Morph T2", 1, 10000, 1200, "ms", 0, {}},
        {"mt3", "Morph T3", 1, 10000, 600, "ms", 0, {}},
        {"mloop", "Morph Loop", 0, 1, 1, "", 2, {"Off", "On"}},
        {"fbias", "Formant Bias", -63, 63, 0, "", 0, {}},
        {"fmode", "Formant Mod", 0, 1, 0, "", 2, {"Env", "LFO"}},
        {"fdepth", "Formant Depth", -63, 63, 0, "", 0, {}},
        {"fatk", "Formant Atk", 1, 10000, 10, "ms", 0, {}},
        {"fdec", "Formant Dec", 1, 10000, 400, "ms", 0, {}},
        {"fsus", "Formant Sus", 0, 1, 0.5, "", 0, {}},
        {"frel", "Formant Rel", 1, 10000, 400, "ms", 0, {}},
        {"frate", "LFO Rate", 0.01, 20, 0.5, "Hz", 0, {}},
        {"fshape", "LFO Shape", 0, 2, 0, "", 2, {"Tri", "Saw", "Rnd"}},
        {"hlo", "Low Harms", -24, 12, 0, "dB", 0, {}},
        {"hhi", "High Harms", -24, 12, 0, "dB", 0, {}},
        {"evenodd", "Even/Odd", -1, 1, 0, "", 0, {}},
        {"ksgain", "Key Tilt", -12, 12, 0, "dB", 0, {}},
        {"stretch", "Stretch", 0, 0.001, 0, "", 0, {}},
        {"drift", "Drift", 0, 30, 0, "", 0, {}},
        {"spread", "Spread", 0, 1, 0.3, "", 0, {}},
        {"ftype", "Filter", 0, 2, 0, "", 2, {"Off", "LP", "HP"}},
        {"cutoff", "Cutoff", 20, 20000, 8000, "Hz", 0, {}},
        {"reso", "Resonance", 0, 1, 0, "", 0, {}},
        {"aatk", "Attack", 0.5, 10000, 5, "ms", 0, {}},
        {"adec", "Decay", 1, 10000, 300, "ms", 0, {}},
        {"asus", "Sustain", 0, 1, 1, "", 0, {}},
        {"arel", "Release", 1, 20000, 300, "ms", 0, {}},
        {"glide", "Glide", 0, 2000, 0, "ms", 0, {}},
        {"gain", "Gain", -36, 12, 0, "dB", 0, {}},
        {"voices", "Voices", 1, 8, 8, "", 1, {}},
        {"octave", "Octave", -2, 2, 0, "", 1, {}},
        {"bend", "Bend Range", 0, 24, 2, "", 1, {}},
        {"follow", "Follow", 0, 1, 1, "", 2, {"Off", "On"}},
        {"tuning", "Tuning", 0, 1, 0, "", 2, {"Bend", "MTS synth"}},
    };
    return z;
}

double tabellenStart(int i)
{
    // Indices below 832 split into thirteen blocks of 64 in the order of the Block enum, and the
    // 128 formant values share case 13. Index 65 gives b = 1, k = 1, n = 2 and so a LOUD level of
    // 0.5.
    const int b = i < 832 ? i / 64 : 13;
    const int k = i < 832 ? i % 64 : i - 832;
    const double n = k + 1;
    switch (b) {
    case 0: return std::exp(-(n - 1) / 6) / n;
    case 1: return 1 / n;
    case 2: return std::exp(-(n - 1) / 3) / n;
    case 3: return std::exp(-(n - 1) / 11) / n;
    case 4: return std::exp(-(n - 1) / 19) / n;
    case 5: return std::exp(-(n - 1) / 27) / n;
    case 6: return 10;
    case 7: return 1;
    case 8: return 200;
    case 9: return 0.8;
    case 10: return 800;
    case 11: return 0.6;
    case 12: return 300;
    default: return 1;
    }
}

// Fills both arrays with defaults, so a recipe needs to write only what differs; gainFest stays
// false here.
Preset::Preset()
{
    const auto& z = globaleZeilen();
    for (int i = 0; i < kGlobal; ++i) w[i] = z[size_t(i)].start;
    for (int i = 0; i < kTabelle; ++i) t[i] = tabellenStart(i);
}

// Compares text, not pointers, and throws on an unknown id, so a misspelt parameter stops the
// build of the preset.
static int index(const char* id)
{
    const auto& z = globaleZeilen();
    for (size_t i = 0; i < z.size(); ++i)
        if (std::strcmp(z[i].id, id) == 0) return int(i);
    throw std::runtime_error(std::string("unknown parameter ") + id);
}

void Preset::set(const char* id, double v)
{
    const int i = index(id);
    const Zeile& z = globaleZeilen()[size_t(i)];
    // Both limits are allowed, and the negated test also rejects NaN. Fractions on integer or
    // choice rows are not rounded. The message uses the preset's name, so that should be set
    // first.
    if (!(v >= z.min && v <= z.max)) throw std::runtime_error(name + ": " + id + " out of range");
    w[i] = v;
    if (std::strcmp(id, "gain") == 0) gainFest = true;
}

double Preset::get(const char* id) const { return w[index(id)]; }

// The block is a start offset into t and is not checked; f sees harmonic numbers from 1, not table
// indices.
void Preset::spek(int block, const F& f)
{
    for (int k = 0; k < 64; ++k) t[block + k] = f(k + 1);
}

void Preset::klang(const F& f, double r)
{
    for (int k = 0; k < 64; ++k) {
        const double n = k + 1, v = f(n);
        t[LOUD + k] = v;
        // The fundamental keeps its level and a smaller r darkens faster: with r = 3, harmonic 4
        // drops to exp(-1), about 0.37 of its loud level.
        t[SOFT + k] = v * std::exp(-(n - 1) / r);
        for (int b = M1; b <= M4; b += 64) t[b + k] = v;
    }
}

// Leaves SOFT and LOUD as they are and turns the morph switch on, which klang does not do.
void Preset::morph(const F& m1, const F& m2, const F& m3, const F& m4)
{
    spek(M1, m1);
    spek(M2, m2);
    spek(M3, m3);
    spek(M4, m4);
    set("morph", 1);
}

void Preset::huelle(const F& atk, const F& d1t, const F& d1l, const F& d2t, const F& sus, const F& rel,
                    const F& atkl)
{
    spek(ATK_T, atk);
    spek(D1_T, d1t);
    spek(D1_L, d1l);
    spek(D2_T, d2t);
    spek(D2_L, sus);
    spek(REL_T, rel);
    // An omitted atkl arrives as an empty function, which would throw when called, so a constant 1
    // takes its place.
    spek(ATK_L, atkl ? atkl : K(1));
}

void Preset::formant(double boden, std::initializer_list<Buckel> b)
{
    for (int i = 0; i < 128; ++i) {
        double v = boden;
        for (const Buckel& u : b) {
            const double x = (i - u.pos) / u.breite;
            // Overlapping bumps do not add up, so the curve stays within the highest gain or the
            // floor. A bump at 79 with width 2.2 and gain 1 gives about 0.66 at position 81. The
            // width must not be zero.
            v = std::fmax(v, u.gain * std::exp(-0.5 * x * x));
        }
        t[FORMANT + i] = v;
    }
}

void Preset::formantF(const F& f)
{
    // Positions count from 0 here, unlike the harmonics in spek.
    for (int i = 0; i < 128; ++i) t[FORMANT + i] = f(i);
}

} // namespace hlbau
