// Brontal's mode synthesis: from a parameter snapshot, a pitch and a velocity
// to the coefficient block of one voice (128 modes and 8 header values).
#pragma once

#include <cstdint>

namespace qivtarn::brontal {

constexpr double kRate = 48000.0;
constexpr double kFMax = 21600.0; // 0.45 * rate: the highest mode allowed
constexpr int kModen = 128;
constexpr int kBlock = 648;       // 128 * {a, s, gl, gr, g}, then 8 header values
constexpr int kModenFloats = 640;
constexpr int kKandidaten = 1024;

// Header of the coefficient block.
enum : int { H_ART = 640, H_HC, H_BOW, H_BED, H_BEDDECAY, H_BRUSH, H_BEDHP, H_N };

// The first 16 parameters, read at note start.
struct PS {
    double body, material, decay, stiff, tone, exc, hard, pos, pick, press, dist, bed, voices, width, vol, tune;
};

struct Mode {
    double f;
    double ws;
    double wp;
    double c;  // decay factor
    int32_t index;
};

// x + 0.5 rounded down: how choices and whole numbers are read. Rows are
// stored as they come, so a huge value is held to the int range first.
inline int rund(double x)
{
    if (x != x) return 0;
    const double r = __builtin_floor(x + 0.5);
    return r <= -2147483648.0 ? INT32_MIN : (r >= 2147483647.0 ? INT32_MAX : int(r));
}

// J_m(j(m, k) * x) for m = 0..20, k = 1..12 into table[m * 12 + k - 1];
// nothing is done when the table already holds x.
void besselTab(double x, double* table, bool& valid, double& cachedX);

// Work areas of the two slots and the two Bessel caches (position, pickup).
class ModenRechner {
public:
    ModenRechner();
    void slot(const PS& ps, double pitch, double velocity, bool eco, float* block);
    void slotGitarre(const PS& ps, double pitch, double velocity, bool eco, float* block, double pan, bool chuck,
                     bool palmMute);
    void vergiss(); // both Bessel caches invalid

    // Read by tests: the candidates of the last call, before and after the filter.
    int kandidatenErzeugt = 0;
    int kandidatenBehalten = 0;
    const Mode* kandidaten() const { return kand; }
    int besselRechnungen = 0; // tables actually computed
    double js[21 * 12], jp[21 * 12];
    bool jsGueltig = false, jpGueltig = false;
    double jsX = -1, jpX = -1;

private:
    struct Zeile {
        double f, sh, ch, tau, gin, gl, gr, pw, pe;
    };
    void tab(double x, double* t, bool& g, double& cx);
    Mode kand[kKandidaten];
    Zeile zeile[kKandidaten];
};

} // namespace qivtarn::brontal
