// Signal measurements shared by the plate kernel, Dulvar and Slabbe tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace plattentest {

constexpr double kPi = 3.14159265358979323846;

// Magnitude of the Hann-windowed DTFT of x[von, bis) at f (Hz); the
// oscillator is a rotation, so long windows stay cheap.
inline double dtft(const std::vector<float>& x, size_t von, size_t bis, double f, double rate = 48000.0)
{
    const size_t n = bis - von;
    const double w = 2 * kPi * f / rate, h = 2 * kPi / double(n - 1);
    double c = 1, s = 0, hc = 1, hs = 0;
    const double cw = std::cos(w), sw = std::sin(w), ch = std::cos(h), sh = std::sin(h);
    double re = 0, im = 0;
    for (size_t i = 0; i < n; ++i) {
        const double fen = 0.5 - 0.5 * hc;
        re += fen * x[von + i] * c;
        im -= fen * x[von + i] * s;
        const double c2 = c * cw - s * sw;
        s = s * cw + c * sw;
        c = c2;
        const double hc2 = hc * ch - hs * sh;
        hs = hs * ch + hc * sh;
        hc = hc2;
        if ((i & 4095) == 4095) { // keep both rotations on the unit circle
            const double a = 1.0 / std::sqrt(c * c + s * s), b = 1.0 / std::sqrt(hc * hc + hs * hs);
            c *= a; s *= a; hc *= b; hs *= b;
        }
    }
    return std::sqrt(re * re + im * im);
}

// The peak within f0 +- halb: a fine scan, then a golden-section search on
// the main lobe.
inline double verfeinere(const std::vector<float>& x, size_t von, size_t bis, double f0, double halb,
                         double rate = 48000.0)
{
    const double schritt = halb / 20.0;
    double best = f0, bestWert = -1;
    for (double f = f0 - halb; f <= f0 + halb; f += schritt) {
        const double v = dtft(x, von, bis, f, rate);
        if (v > bestWert) { bestWert = v; best = f; }
    }
    double a = best - schritt, b = best + schritt;
    const double g = 0.6180339887498949;
    double c = b - g * (b - a), d = a + g * (b - a);
    double fc = dtft(x, von, bis, c, rate), fd = dtft(x, von, bis, d, rate);
    for (int i = 0; i < 40; ++i) {
        if (fc > fd) { b = d; d = c; fd = fc; c = b - g * (b - a); fc = dtft(x, von, bis, c, rate); }
        else { a = c; c = d; fc = fd; d = a + g * (b - a); fd = dtft(x, von, bis, d, rate); }
    }
    return 0.5 * (a + b);
}

// The lowest spectral peak in lo..hi: the lowest local maximum of a coarse
// scan (over the first second of the window) that reaches a tenth of the
// strongest, refined over the whole window.
inline double tiefsteSpitze(const std::vector<float>& x, size_t von, size_t bis, double lo, double hi,
                            double rate = 48000.0)
{
    const size_t grob = std::min(bis, von + size_t(rate));
    const double schritt = 0.5;
    std::vector<double> m;
    for (double f = lo; f <= hi; f += schritt) m.push_back(dtft(x, von, grob, f, rate));
    const double gross = *std::max_element(m.begin(), m.end());
    for (size_t k = 1; k + 1 < m.size(); ++k)
        if (m[k] >= m[k - 1] && m[k] >= m[k + 1] && m[k] >= 0.1 * gross)
            return verfeinere(x, von, bis, lo + double(k) * schritt, 2.0, rate);
    return -1;
}

inline double cent(double f, double ziel) { return 1200.0 * std::log2(f / ziel); }

inline double rms(const std::vector<float>& x, size_t von, size_t bis)
{
    double s = 0;
    for (size_t i = von; i < bis; ++i) s += double(x[i]) * x[i];
    return std::sqrt(s / double(bis - von));
}

inline double db(double v) { return 20.0 * std::log10(v); }

} // namespace plattentest
