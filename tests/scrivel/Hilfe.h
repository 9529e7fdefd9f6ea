// Small tools of the Scrivel tests: rendering, single-bin DFT, pitch search.
#pragma once

#include "ScrivelInstrument.h"

#include <cmath>
#include <vector>

namespace scrivel_test {

inline qivtarn::Note an(int p, int vel = 100, float wert = 0)
{
    qivtarn::Note n;
    n.art = qivtarn::Note::An;
    n.hoehe = uint8_t(p);
    n.staerke = uint8_t(vel);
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

inline void setze(qivtarn::ScrivelInstrument& e, const char* id, float v) { e.setzeParam(e.paramIndex(id), v); }

// Renders n samples in blocks of 256; returns the left channel.
inline std::vector<float> rendere(qivtarn::ScrivelInstrument& e, int n, std::vector<float>* rechts = nullptr)
{
    std::vector<float> L(static_cast<size_t>(n)), R(static_cast<size_t>(n));
    for (int s = 0; s < n; s += 256) {
        const int k = n - s < 256 ? n - s : 256;
        e.rechne(L.data() + s, R.data() + s, k);
    }
    if (rechts != nullptr) *rechts = R;
    return L;
}

// Magnitude of one DFT bin at f Hz over a Hann window, amplitude-normalised.
inline double pegel(const std::vector<float>& x, double f, size_t von = 0, size_t bis = 0)
{
    if (bis == 0 || bis > x.size()) bis = x.size();
    double re = 0, im = 0, w = 0;
    const double n = double(bis - von);
    for (size_t i = von; i < bis; ++i) {
        const double h = 0.5 - 0.5 * std::cos(2 * M_PI * double(i - von) / n);
        const double ph = 2 * M_PI * f * double(i) / 48000;
        re += h * x[i] * std::cos(ph);
        im -= h * x[i] * std::sin(ph);
        w += h;
    }
    return 2 * std::sqrt(re * re + im * im) / w;
}

// The frequency near f0 (within +-3 %) where the DFT peaks.
inline double tonhoehe(const std::vector<float>& x, double f0, size_t von = 0, size_t bis = 0)
{
    // Coarse scan first, so that the fine search starts on the main lobe.
    const double schritt = f0 * 0.001;
    double beste = f0 * 0.97, bp = -1;
    for (double f = f0 * 0.97; f <= f0 * 1.03; f += schritt) {
        const double p = pegel(x, f, von, bis);
        if (p > bp) {
            bp = p;
            beste = f;
        }
    }
    double a = beste - schritt, b = beste + schritt;
    const double phi = 0.6180339887498949;
    double c = b - phi * (b - a), d = a + phi * (b - a);
    double pc = pegel(x, c, von, bis), pd = pegel(x, d, von, bis);
    for (int k = 0; k < 60; ++k) {
        if (pc > pd) {
            b = d;
            d = c;
            pd = pc;
            c = b - phi * (b - a);
            pc = pegel(x, c, von, bis);
        } else {
            a = c;
            c = d;
            pc = pd;
            d = a + phi * (b - a);
            pd = pegel(x, d, von, bis);
        }
    }
    return 0.5 * (a + b);
}

inline double cent(double f, double ziel) { return 1200 * std::log2(f / ziel); }

inline double spitze(const std::vector<float>& x)
{
    double m = 0;
    for (float v : x) m = std::fmax(m, std::fabs(double(v)));
    return m;
}

} // namespace scrivel_test
