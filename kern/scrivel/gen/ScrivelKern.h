// The Scrivel per-sample kernel: eight voices of 32 sine cells read from a
// two-table spectrum, a low-pass per voice, gain and soft clip. One plain
// record of doubles: engine inputs first, then the state only tick writes.
#pragma once

#include <cstdint>
#include <cstring>

namespace qivtarn::svgen {

constexpr int kGroesse = 1856;
constexpr int kStimmen = 8;
constexpr int kZellen = 32;
constexpr int kPufferFloats = 65600;
constexpr int kAnzeigeFloats = 36;

// Record indexes.
enum : int {
    E_PUFFER = 0, E_ANZEIGE = 1,
    E_SPEED = 2, E_START, E_LMODE, E_LSTART, E_LEND, E_BLEND, E_VELDUAL, E_HARM, E_BEAT, E_TILT,
    E_PARTS, E_SPREAD, E_VRATE, E_VDEPTH, E_SRATE, E_SDEPTH, E_CUTOFF, E_RESO, E_AATK, E_ADEC,
    E_ASUS, E_AREL, E_VELSENS, E_GLIDE, E_GAIN,
    E_FRAMES = 27, E_HOP = 28, E_RESET = 29, E_VF = 30, E_VV = 38, E_VT = 46,
    G_ZAEHLER = 54, G_RESETALT = 55, G_NOTEN = 56, G_ANZEIGESTIMME = 57, G_AKTIV = 58, G_SPREAD = 59,
    G_PAN = 60, OSZ = 64, STIMME = 1600
};

// Voice slot fields.
enum : int {
    S_AKTIV = 0, S_GATE, S_VEL, S_KOPF, S_RICHTUNG, S_VIB, S_SCAN, S_FREQ, S_PEGEL, S_STUFE, S_RELSCHRITT,
    S_ZELLEN, S_TRIGGER, S_L1, S_L2, S_R1, S_R2, S_A1, S_A2, S_A3, S_BYPASS, S_ORDNUNG
};

// Byte offsets of the voice frequency, velocity and trigger inputs.
extern const int kVf[kStimmen];
extern const int kVv[kStimmen];
extern const int kVt[kStimmen];

struct Kern {
    double w[kGroesse];

    Kern() { zuruecksetzen(); }

    // Inputs at their defaults, state zero (display voice and spread -1).
    void zuruecksetzen();
    void tick(double* out);

    // Pointers travel in their input slots as raw bits.
    void setzePuffer(const float* p) { std::memcpy(&w[E_PUFFER], &p, sizeof p); }
    void setzeAnzeige(float* p) { std::memcpy(&w[E_ANZEIGE], &p, sizeof p); }
    const float* puffer() const
    {
        const float* p;
        std::memcpy(&p, &w[E_PUFFER], sizeof p);
        return p;
    }
    float* anzeige() const
    {
        float* p;
        std::memcpy(&p, &w[E_ANZEIGE], sizeof p);
        return p;
    }
    // Voice input by byte offset, as the engine writes it.
    double& anVersatz(int bytes) { return *reinterpret_cast<double*>(reinterpret_cast<char*>(w) + bytes); }
};

} // namespace qivtarn::svgen
