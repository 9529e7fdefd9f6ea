// How far apart two presets of an instrument sound: each render becomes its
// third-octave band levels and its level in quarter-second frames (all in dB),
// and the distance of two renders is the root mean square of the differences.
// Two presets nearer than a dB or two are the same sound under two names.
#pragma once

#include "QivTarn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace presetabstand {

constexpr double kRate = 48000;
constexpr double kBoden = -100; // dB: silence and near-silence count as equal

inline double dB(double leistung) { return std::max(kBoden, 10 * std::log10(leistung + 1e-30)); }

inline void fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2 * M_PI / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> u(1, 0);
            for (size_t k = 0; k < len / 2; ++k) {
                const auto x = a[i + k], y = a[i + k + len / 2] * u;
                a[i + k] = x + y;
                a[i + k + len / 2] = x - y;
                u *= w;
            }
        }
    }
}

// Band levels (centres 10^(k/10) Hz for k = 14 .. 42, 25 Hz to 16 kHz) of the
// mono sum, from Hann-windowed 8192-sample frames, then the frame levels.
inline std::vector<double> klangbild(const std::vector<float>& L, const std::vector<float>& R)
{
    const size_t N = 8192;
    std::vector<double> spektrum(N / 2, 0.0);
    std::vector<std::complex<double>> a(N);
    int rahmen = 0;
    for (size_t s = 0; s + N <= L.size(); s += N / 2, ++rahmen) {
        for (size_t i = 0; i < N; ++i) {
            const double h = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(N));
            a[i] = h * 0.5 * (double(L[s + i]) + double(R[s + i]));
        }
        fft(a);
        for (size_t k = 0; k < N / 2; ++k) spektrum[k] += std::norm(a[k]);
    }
    std::vector<double> m;
    for (int b = 14; b <= 42; ++b) {
        const double mitte = std::pow(10.0, b / 10.0);
        const double lo = mitte / std::pow(2.0, 1.0 / 6), hi = mitte * std::pow(2.0, 1.0 / 6);
        double e = 0;
        for (size_t k = 1; k < N / 2; ++k) {
            const double f = double(k) * kRate / double(N);
            if (f >= lo && f < hi) e += spektrum[k];
        }
        m.push_back(dB(e / (double(std::max(rahmen, 1)) * double(N) * double(N) / 4)));
    }
    const size_t v = size_t(kRate / 4);
    for (size_t s = 0; s + v <= L.size(); s += v) {
        double e = 0;
        for (size_t i = s; i < s + v; ++i) e += 0.5 * (double(L[i]) * L[i] + double(R[i]) * R[i]);
        m.push_back(dB(e / double(v)));
    }
    return m;
}

inline double abstand(const std::vector<double>& a, const std::vector<double>& b)
{
    double s = 0;
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) s += (a[i] - b[i]) * (a[i] - b[i]);
    return n > 0 ? std::sqrt(s / double(n)) : 0.0;
}

// What each preset plays: note 60 at velocity 100, held for 1.5 s, then
// 0.5 s of release.
inline std::vector<double> spiele(qivtarn::Instrument& e)
{
    auto note = [](uint8_t art) {
        qivtarn::Note n;
        n.art = art;
        n.hoehe = 60;
        n.staerke = 100;
        return n;
    };
    e.note(note(qivtarn::Note::An), 0);
    std::vector<float> L, R;
    float l[240], r[240];
    for (int b = 0; b < 400; ++b) {
        if (b == 300) e.note(note(qivtarn::Note::Aus), 0);
        e.rechne(l, r, 240);
        L.insert(L.end(), l, l + 240);
        R.insert(R.end(), r, r + 240);
    }
    return klangbild(L, R);
}

struct Paar {
    int a = -1, b = -1;
    double abstand = 1e300;
};

// Every pair nearer than `grenze`, nearest first, for a report.
inline std::vector<Paar> nahePaare(int n, const std::function<std::vector<double>(int)>& bild, double grenze)
{
    std::vector<std::vector<double>> bilder;
    for (int i = 0; i < n; ++i) bilder.push_back(bild(i));
    std::vector<Paar> v;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const double d = abstand(bilder[size_t(i)], bilder[size_t(j)]);
            if (d < grenze) v.push_back({i, j, d});
        }
    std::sort(v.begin(), v.end(), [](const Paar& x, const Paar& y) { return x.abstand < y.abstand; });
    return v;
}

// Fails the running test for each pair of the factory presets of the
// instrument `mache()` builds that lie nearer than `grenze`.
template <class Mache>
void pruefeVerschieden(const Mache& mache, double grenze = 1.5)
{
    auto namen = mache();
    const auto nahe = nahePaare(namen->anzahlPresets(), [&](int i) {
        auto e = mache();
        e->ladePreset(i);
        return spiele(*e);
    }, grenze);
    for (const auto& p : nahe)
        ADD_FAILURE() << namen->presetName(p.a) << " and " << namen->presetName(p.b) << " lie " << p.abstand
                      << " dB apart";
}

} // namespace presetabstand
