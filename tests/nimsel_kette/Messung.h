// Shared fixture of the Nimsel chain tests: a private bus the test writes as
// the Maestrel would, pitch measurement at any rate, device blocks.
#pragma once

#include "Bus.h"
#include "QivProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace nkette {

constexpr double kPi = 3.14159265358979323846;

// Channel A of the test's own bus; null when shared memory is unavailable.
qivvst::BusRaum* bus();
// A live channel A with this reference pitch, or (0) a channel without writer.
void busSchreiben(float a4);
// Renews the heartbeat of a live channel; called before every block.
void busAuffrischen();

inline double dtft(const std::vector<float>& x, double f, double rate)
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

// Strongest partial between lo and hi: a coarse scan, then a golden-section search.
inline double spitze(const std::vector<float>& x, double lo, double hi, double rate)
{
    const double schritt = rate / double(x.size()) * 0.5;
    double best = lo, bestWert = -1;
    for (double f = lo; f <= hi; f += schritt) {
        const double m = dtft(x, f, rate);
        if (m > bestWert) { bestWert = m; best = f; }
    }
    double a = best - schritt, b = best + schritt;
    const double phi = 0.6180339887498949;
    double c = b - phi * (b - a), d = a + phi * (b - a);
    double fc = dtft(x, c, rate), fd = dtft(x, d, rate);
    for (int i = 0; i < 60; ++i) {
        if (fc > fd) { b = d; d = c; fd = fc; c = b - phi * (b - a); fc = dtft(x, c, rate); }
        else { a = c; c = d; fc = fd; d = a + phi * (b - a); fd = dtft(x, d, rate); }
    }
    return 0.5 * (a + b);
}

inline double cent(double f, double ziel) { return 1200.0 * std::log2(f / ziel); }

// Pitch of the left channel from 0.25 s on, searched within 15 % of the target.
inline double tonhoehe(const juce::AudioBuffer<float>& a, double rate, double ziel)
{
    const int von = int(rate / 4);
    std::vector<float> x(a.getReadPointer(0) + von, a.getReadPointer(0) + a.getNumSamples());
    return spitze(x, ziel * 0.85, ziel * 1.15, rate);
}

// The state block of a Nimsel device built by the table row, after `anpassen`.
std::vector<uint8_t> geraeteZustand(const std::function<void(qivvst::QivProcessor&)>& anpassen);

} // namespace nkette
