// Small helpers of the Brontal tests: the engine with read access, notes,
// rendering and a DTFT peak search.
#pragma once

#include "BrontalIntern.h"
#include "BrontalTabellen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace brtest {

using qivtarn::brontal::Brontal;
constexpr double kPi = 3.14159265358979323846;

struct Motor {
    std::unique_ptr<qivtarn::BrontalInstrument> e = qivtarn::macheBrontalInstrument();
    Brontal& b = dynamic_cast<Brontal&>(*e);
    Brontal* operator->() { return &b; }
};

inline void setze(qivtarn::BrontalInstrument& e, const char* id, float v)
{
    const int i = e.paramIndex(id);
    if (i < 0) ADD_FAILURE() << "no parameter " << id;
    e.setzeParam(i, v);
}

inline qivtarn::Note an(int p, int v = 100, float wert = 0)
{
    qivtarn::Note n;
    n.art = qivtarn::Note::An;
    n.hoehe = uint8_t(p);
    n.staerke = uint8_t(v);
    n.wert = wert;
    return n;
}

inline qivtarn::Note aus(int p)
{
    qivtarn::Note n;
    n.art = qivtarn::Note::Aus;
    n.hoehe = uint8_t(p);
    return n;
}

// Renders n frames in blocks of up to `block`, appending to L (and R).
inline void rendere(qivtarn::BrontalInstrument& e, int n, std::vector<float>& L, std::vector<float>* R = nullptr,
                    int block = 256)
{
    float l[1024], r[1024];
    while (n > 0) {
        const int k = n < block ? n : block;
        e.rechne(l, r, k);
        L.insert(L.end(), l, l + k);
        if (R) R->insert(R->end(), r, r + k);
        n -= k;
    }
}

// Magnitude of the Hann-windowed DTFT of x at f (Hz, 48 kHz).
inline double dtft(const std::vector<float>& x, double f, double rate = 48000.0)
{
    double re = 0, im = 0;
    const size_t n = x.size();
    const double w = 2 * kPi * f / rate;
    for (size_t i = 0; i < n; ++i) {
        const double h = 0.5 - 0.5 * std::cos(2 * kPi * double(i) / double(n - 1));
        re += h * x[i] * std::cos(w * double(i));
        im -= h * x[i] * std::sin(w * double(i));
    }
    return std::sqrt(re * re + im * im);
}

// The strongest partial between lo and hi: a coarse scan, then a golden-section search.
inline double spitze(const std::vector<float>& x, double lo, double hi, double rate = 48000.0)
{
    const double schritt = rate / double(x.size()) * 0.5;
    double best = lo, bestWert = -1;
    for (double f = lo; f <= hi; f += schritt) {
        const double m = dtft(x, f, rate);
        if (m > bestWert) {
            bestWert = m;
            best = f;
        }
    }
    double a = best - schritt, b = best + schritt;
    const double phi = 0.6180339887498949;
    double c = b - phi * (b - a), d = a + phi * (b - a);
    double fc = dtft(x, c, rate), fd = dtft(x, d, rate);
    for (int i = 0; i < 60; ++i) {
        if (fc > fd) {
            b = d, d = c, fd = fc, c = b - phi * (b - a), fc = dtft(x, c, rate);
        } else {
            a = c, c = d, fc = fd, d = a + phi * (b - a), fd = dtft(x, d, rate);
        }
    }
    return 0.5 * (a + b);
}

inline double cent(double f, double ziel) { return 1200.0 * std::log2(f / ziel); }

inline double rms(const std::vector<float>& x, size_t von = 0, size_t bis = 0)
{
    if (bis == 0) bis = x.size();
    double s = 0;
    for (size_t i = von; i < bis; ++i) s += double(x[i]) * x[i];
    return std::sqrt(s / double(bis - von));
}

inline double spitzenwert(const std::vector<float>& x)
{
    double m = 0;
    for (float v : x) m = std::max(m, double(std::fabs(v)));
    return m;
}

// Decay time constant of mode i of a block: the pole radius is sqrt(s^2 + (1 - a)^2).
inline double tau(const float* block, int i)
{
    const double a = block[5 * i], s = block[5 * i + 1];
    const double rr = std::sqrt(s * s + (1 - a) * (1 - a));
    return -1.0 / (48000.0 * std::log(rr));
}

inline double frequenz(const float* block, int i)
{
    const double a = block[5 * i], s = block[5 * i + 1];
    return std::atan2(s, 1 - a) * 48000.0 / (2 * kPi);
}

inline qivtarn::brontal::PS standardPS()
{
    const auto* t = qivtarn::brontal::kParamPlus;
    qivtarn::brontal::PS ps;
    double* f = &ps.body;
    for (int i = 0; i < 16; ++i) f[i] = t[i].kopf.start;
    return ps;
}

} // namespace brtest
