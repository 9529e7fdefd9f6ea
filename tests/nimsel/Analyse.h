// Small signal measurements for the Nimsel tests.
#pragma once

#include "NimselInstrument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace nmtest {

constexpr double kPi = 3.14159265358979323846;

// Magnitude of the Hann-windowed DTFT of x at frequency f (Hz, 48 kHz).
inline double dtft(const std::vector<float>& x, double f)
{
    double re = 0, im = 0;
    const size_t n = x.size();
    const double w = 2 * kPi * f / 48000.0;
    for (size_t i = 0; i < n; ++i) {
        const double h = 0.5 - 0.5 * std::cos(2 * kPi * double(i) / double(n - 1));
        re += h * x[i] * std::cos(w * double(i));
        im -= h * x[i] * std::sin(w * double(i));
    }
    return std::sqrt(re * re + im * im);
}

// Frequency of the strongest partial between lo and hi: a coarse scan, then a
// golden-section search on the window's main lobe.
inline double spitze(const std::vector<float>& x, double lo, double hi)
{
    // Half a DFT bin: 0.5 Hz for one second of signal.
    const double schritt = 48000.0 / double(x.size()) * 0.5;
    double best = lo, bestWert = -1;
    for (double f = lo; f <= hi; f += schritt) {
        const double m = dtft(x, f);
        if (m > bestWert) {
            bestWert = m;
            best = f;
        }
    }
    // One scan step to either side, which stays within the Hann main lobe of four bins when best
    // is near the peak.
    double a = best - schritt, b = best + schritt;
    const double phi = 0.6180339887498949;
    double c = b - phi * (b - a), d = a + phi * (b - a);
    double fc = dtft(x, c), fd = dtft(x, d);
    for (int i = 0; i < 60; ++i) {
        // The peak lies left of d, so d becomes the new right end and c is reused as the new d.
        // Each round needs just one new transform and shrinks the interval to about 0.618 of its
        // width.
        if (fc > fd) {
            b = d;
            d = c;
            fd = fc;
            c = b - phi * (b - a);
            fc = dtft(x, c);
        } else {
            a = c;
            c = d;
            fc = fd;
            d = a + phi * (b - a);
            fd = dtft(x, d);
        }
    }
    return 0.5 * (a + b);
}

// Positive when f is above ziel; 880 against 440 gives 1200. Both must be greater than zero.
inline double cent(double f, double ziel) { return 1200.0 * std::log2(f / ziel); }

// Covers von up to but not including bis; the range must not be empty and must lie inside x.
inline double rms(const std::vector<float>& x, size_t von, size_t bis)
{
    double s = 0;
    for (size_t i = von; i < bis; ++i) s += double(x[i]) * x[i];
    return std::sqrt(s / double(bis - von));
}

// For amplitudes, not powers: 0.5 gives about -6 dB, and 0 gives minus infinity.
inline double db(double v) { return 20.0 * std::log10(v); }

// Renders n frames in blocks of up to 512 into left (and right).
inline void rendere(qivtarn::NimselInstrument& e, int n, std::vector<float>& L, std::vector<float>* R = nullptr)
{
    // The engine gets both buffers even when the caller wants only the left channel. Output is
    // appended, so 1000 frames arrive as 512 and then 488.
    float l[512], r[512];
    while (n > 0) {
        const int k = n < 512 ? n : 512;
        e.rechne(l, r, k);
        L.insert(L.end(), l, l + k);
        if (R) R->insert(R->end(), r, r + k);
        n -= k;
    }
}

inline qivtarn::Note an(int p, int v = 100, float wert = 0, int kanal = 0)
{
    qivtarn::Note n;
    n.art = qivtarn::Note::An;
    n.hoehe = uint8_t(p);
    n.staerke = uint8_t(v);
    n.kanal = uint8_t(kanal);
    n.wert = wert;
    return n;
}

inline qivtarn::Note aus(int p, int kanal = 0)
{
    qivtarn::Note n;
    n.art = qivtarn::Note::Aus;
    n.hoehe = uint8_t(p);
    n.staerke = 64;
    n.kanal = uint8_t(kanal);
    return n;
}

inline void setze(qivtarn::NimselInstrument& e, const char* id, float v)
{
    const int i = e.paramIndex(id);
    if (i < 0) ADD_FAILURE() << "no parameter " << id;
    e.setzeParam(i, v);
}

// Fractional notes are allowed; 69 gives a itself and 81 twice that.
inline double hz(double note, double a = 440.0) { return a * std::pow(2.0, (note - 69.0) / 12.0); }

} // namespace nmtest
