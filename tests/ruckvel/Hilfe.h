// Signals and measurements shared by the Ruckvel tests.
#pragma once

#include "RuckvelKern.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace rvtest {

constexpr double kPi = 3.14159265358979323846;

// Deterministic white noise in -1 .. 1.
class Rauschen {
public:
    explicit Rauschen(uint32_t s = 12345) : z(s) {}
    double operator()()
    {
        z = z * 1664525u + 1013904223u;
        return double(int32_t(z)) / 2147483648.0;
    }

private:
    uint32_t z;
};

inline double db(double v) { return 20.0 * std::log10(v); }

inline double rms(const std::vector<double>& x, size_t von, size_t bis)
{
    double s = 0;
    for (size_t i = von; i < bis; ++i) s += x[i] * x[i];
    return std::sqrt(s / double(bis - von));
}

// A kernel whose inputs are set by slot, ticked frame by frame.
struct KernLauf {
    qivtarn::rkgen::Kern k;
    void setze(int slot, double v) { *k.zeiger(slot) = v; }
    void tick(double l, double r, double& ol, double& orr)
    {
        const double in[2] = {l, r};
        double out[2];
        k.tick(in, out);
        ol = out[0];
        orr = out[1];
    }
    // Mono input, left output.
    double tick(double x)
    {
        double l, r;
        tick(x, x, l, r);
        return l;
    }
};

// Kernel slots by name.
enum Slot : int {
    MODE = 0, AMOUNT = 1, MODE2 = 2, AMOUNT2 = 3, RING = 4, RING2 = 5, SHAPE = 6, SHIFT = 7, MATRIX = 8,
    WET = 9, SIZE = 10, DECAY = 11, TONE = 12, PREDELAY = 13, WIDTH = 14, MODDEPTH = 15, FREEZE = 16,
    GAIN = 17, LIMIT = 18, LINES = 20, LFORATE = 21, LFODEPTH = 22, LFOTARGET = 23, SHIMMER = 24,
    SHIMST = 25, DUCK = 26, DUCKREL = 27, DIFFUSION = 28, LOWCUT = 29, HIGHCUT = 30
};

} // namespace rvtest
