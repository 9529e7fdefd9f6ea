// The Mammet offline render's closing stages: transient protection and
// level matching.
#include "MammetDsp.h"
#include "MammetRenderIntern.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace qivtarn::mammet::intern {
namespace {
constexpr double kPi = 3.14159265358979323846;
}

void schuetzen(Kanaele& aus, const Kanaele& quelle, int rate, double amount, std::vector<double>& onsets)
{
    const long lenSrc = long(quelle[0].size());
    const long lenOut = long(aus[0].size());
    const long hop = std::max(1L, long(std::nearbyint(0.005 * rate)));
    const long M = lenSrc / hop;
    std::vector<double> neu;
    if (M <= 2) {
        neu.push_back(0.0);
    } else {
        std::vector<double> rms(static_cast<size_t>(M)), flux(static_cast<size_t>(M));
        const double teiler = double(quelle.size()) * double(hop);
        for (long j = 0; j < M; ++j) {
            double s = 0;
            for (const auto& kanal : quelle)
                for (long t = j * hop; t < (j + 1) * hop; ++t) s += kanal[size_t(t)] * kanal[size_t(t)];
            rms[size_t(j)] = std::sqrt(s / teiler);
        }
        flux[0] = std::max(rms[0], 0.0);
        double groesste = flux[0];
        for (long j = 1; j < M; ++j) {
            flux[size_t(j)] = std::max(rms[size_t(j)] - rms[size_t(j - 1)], 0.0);
            groesste = std::max(groesste, flux[size_t(j)]);
        }
        if (flux[0] > 0.001) neu.push_back(0.0);
        for (long p : mammetdsp::findPeaks(flux.data(), M, std::max(0.001, 0.15 * groesste), 12))
            neu.push_back(double(p) * double(hop) / rate);
    }
    onsets = neu;
    if (!(amount > 0.0)) return;
    Kanaele kopie = aus;
    const long S = std::min(lenSrc, long(std::nearbyint(0.065 * rate)));
    const long r = std::max(1L, long(std::nearbyint(0.002 * rate)));
    std::vector<double> g;
    for (double t : onsets) {
        const long a = std::max(0L, long(std::nearbyint(t * rate)));
        const long b = std::max(0L, long(std::nearbyint(t * rate * double(lenOut) / double(lenSrc))));
        const long L = std::min({lenSrc - a, S, lenOut - b});
        if (L < 2) continue;
        g.resize(size_t(L));
        for (long j = 0; j < L; ++j) g[size_t(j)] = (0.5 * std::cos(kPi * double(j) / double(L - 1)) + 0.5) * amount;
        const long m = std::min(r, L);
        if (m < 2) {
            g[0] = 0;
        } else {
            for (long j = 0; j < m; ++j) g[size_t(j)] *= double(j) / double(m - 1);
        }
        for (size_t c = 0; c < kopie.size(); ++c)
            for (long j = 0; j < L; ++j)
                kopie[c][size_t(b + j)] = g[size_t(j)] * quelle[c][size_t(a + j)] + (1.0 - g[size_t(j)]) * kopie[c][size_t(b + j)];
    }
    aus = std::move(kopie);
}

void pegelAnpassen(Kanaele& kanaele, int rate)
{
    const long len0 = long(kanaele[0].size());
    const double C = double(kanaele.size());
    const long block = std::max(1L, long(std::floor(0.05 * rate)));
    const long anzahl = std::max(1L, len0 / block);
    // blocks of sizes differing by at most one, the longer ones first
    std::vector<double> ms(static_cast<size_t>(anzahl));
    double msMax = 0;
    long start = 0;
    for (long i = 0; i < anzahl; ++i) {
        const long groesse = len0 / anzahl + (i < len0 % anzahl ? 1 : 0);
        double s = 0;
        for (const auto& k : kanaele)
            for (long t = start; t < start + groesse; ++t) s += k[size_t(t)] * k[size_t(t)];
        ms[size_t(i)] = groesse > 0 ? s / (C * double(groesse)) : 0.0;
        msMax = std::max(msMax, ms[size_t(i)]);
        start += groesse;
    }
    double rms = 0;
    if (msMax > 0) {
        double s = 0;
        long z = 0;
        for (double v : ms)
            if (v >= msMax * 1e-4) {
                s += v;
                ++z;
            }
        rms = std::sqrt(s / double(z));
    }
    double spitze = 0;
    for (const auto& k : kanaele)
        for (double v : k) spitze = std::max(spitze, std::fabs(v));
    if (!(rms > 1e-9) || !(spitze > 1e-9)) return;
    const double gain = std::min({0.15848931924611134 / rms, 31.622776601683793, 1.7782794100389228 / spitze});
    for (auto& k : kanaele)
        for (double& v : k) v *= gain;
    constexpr double kDecke = 0.8912509381337456;
    if (!(spitze * gain > kDecke)) return;
    const long W = std::max(3L, long(std::floor(0.005 * rate)));
    const long h = W / 2;
    std::vector<double> g(static_cast<size_t>(len0));
    for (long j = 0; j < len0; ++j) {
        double a = 0;
        for (const auto& k : kanaele) a = std::max(a, std::fabs(k[size_t(j)]));
        g[size_t(j)] = std::min(1.0, kDecke / std::max(1e-12, a));
    }
    auto bei = [&](const std::vector<double>& v, long i) { return v[size_t(std::clamp(i, 0L, len0 - 1))]; };
    // sliding minimum over k - h .. k + h by a monotonic queue of indices
    // (indices outside the signal read the nearest end)
    std::vector<double> m(static_cast<size_t>(len0));
    std::deque<long> q;
    for (long i = -h; i < len0 + h; ++i) {
        const double v = bei(g, i);
        while (!q.empty() && bei(g, q.back()) >= v) q.pop_back();
        q.push_back(i);
        const long k = i - h;
        if (k < 0) continue;
        while (q.front() < k - h) q.pop_front();
        if (k < len0) m[size_t(k)] = bei(g, q.front());
    }
    // box smoothing by a running sum
    double summe = 0;
    for (long i = -h; i <= h; ++i) summe += bei(m, i);
    for (long a = 0; a < len0; ++a) {
        const double s = summe / double(2 * h + 1);
        for (auto& k : kanaele) k[size_t(a)] *= s;
        summe += bei(m, a + h + 1) - bei(m, a - h);
    }
}

} // namespace qivtarn::mammet::intern
