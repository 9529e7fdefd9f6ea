/*
 * Turns audio into 5 ms frames of RMS and peak, then derives hits, suggested places and display
 * columns from them. analysiere runs the steps in a fixed order, because the later ones read what
 * the earlier ones wrote. Frame numbers become percent of the file through rahmenMs and dateiMs,
 * so both must be known before places are computed. The functions keep no state between calls.
 */
#include "ClippetAnalyse.h"

#include <algorithm>
#include <cmath>

namespace qivtarn::clippetanalyse {

void huellkurve(const float* links, const float* rechts, int64_t frames, double rate, std::vector<float>& rms,
                std::vector<float>& spitze, double& rahmenMs)
{
    const int64_t hop = std::max<int64_t>(1, int64_t(std::floor(0.005 * rate + 0.5)));
    // Rounded up, so a short rest gets its own frame: 1000 samples with a hop of 240 make 5
    // frames, the last of 40 samples. Its RMS is divided by 40.
    const int64_t anzahl = frames > 0 ? (frames + hop - 1) / hop : 0;
    // The real length after rounding: at a rate of 22050 the hop is 110 samples, or 4.989 ms.
    rahmenMs = double(hop) / rate * 1000.0;
    rms.assign(size_t(anzahl), 0.0f);
    spitze.assign(size_t(anzahl), 0.0f);
    if (anzahl < 1 || links == nullptr) return;
    for (int64_t i = 0; i < anzahl; ++i) {
        const int64_t a = i * hop, b = std::min((i + 1) * hop, frames);
        double summe = 0.0, hoch = 0.0;
        for (int64_t k = a; k < b; ++k) {
            double x = rechts ? (double(links[k]) + double(rechts[k])) * 0.5 : double(links[k]);
            if (!std::isfinite(x)) x = 0.0; // a float file may hold NaN; it must not reach the columns

            hoch = std::max(hoch, std::fabs(x));
            summe += x * x;
        }
        spitze[size_t(i)] = float(hoch);
        rms[size_t(i)] = b > a ? float(std::sqrt(summe / double(b - a))) : 0.0f;
    }
}

// A hit must exceed 5 % of the highest frame and 1.8 times the mean of the preceding 200 ms, must
// not be falling, and must come at least 150 ms after the last hit. With 5 ms frames these are 40
// and 30 frames. Frame 0 has no predecessor and cannot be a hit.
std::vector<int> schlaege(const std::vector<float>& h, double rahmenMs)
{
    std::vector<int> aus;
    const int n = int(h.size());
    if (n < 2) return aus;
    const int fenster = std::max(1, int(std::floor(200.0 / rahmenMs + 0.5)));
    const int abstand = std::max(1, int(std::floor(150.0 / rahmenMs + 0.5)));
    double top = 0.0;
    for (float v : h) top = std::max(top, double(v));
    const double schwelle = 0.05 * top;
    int64_t letzter = -1000000000;
    double summe = 0.0; // sum of h[j - fenster .. j - 1], kept running over every j
    for (int j = 1; j < n; ++j) {
        // Must run before the distance test skips a frame, or the running sum would lose it.
        summe += h[size_t(j - 1)];
        if (j - fenster - 1 >= 0) summe -= h[size_t(j - fenster - 1)];
        if (int64_t(j) - letzter < abstand) continue;
        const int lo = std::max(0, j - fenster), hi = j;
        const double basis = hi > lo ? 1.8 * summe / double(hi - lo) : 0.0;
        const double v = h[size_t(j)];
        if (v > schwelle && v > basis && v >= double(h[size_t(j - 1)])) {
            aus.push_back(j);
            letzter = j;
        }
    }
    return aus;
}

void autoOrte(int art, const std::vector<float>& h, const std::vector<int>& schl, double rahmenMs, double dateiMs,
              double (*zufall)(void*), void* kontext, double* aus)
{
    // The even grid is the fallback for each eighth in which the rule finds nothing.
    for (int k = 0; k < 8; ++k) aus[k] = k * 12.5;
    if (art < 1 || art > 4 || h.empty() || !(dateiMs > 0.0)) return;
    const int64_t n = int64_t(h.size());
    auto prozent = [&](double rahmen) { return std::clamp(rahmen * rahmenMs / dateiMs * 100.0, 0.0, 100.0); };
    if (art == 4) {
        if (zufall == nullptr) return;
        for (int k = 0; k < 8; ++k) aus[k] = std::clamp(zufall(kontext) * 12.5 + k * 12.5, 0.0, 100.0);
        return;
    }
    const int64_t fenster = std::max<int64_t>(1, int64_t(std::floor(500.0 / rahmenMs + 0.5)));
    for (int k = 0; k < 8; ++k) {
        const int64_t a = int64_t(double(k) * double(n) / 8.0);
        const int64_t b = int64_t(double(k + 1) * double(n) / 8.0);
        if (art == 1) {
            // The first hit inside the eighth wins.
            for (int o : schl)
                if (o >= a && o < b) {
                    aus[k] = prozent(o);
                    break;
                }
            continue;
        }
        // An eighth shorter than the 500 ms window keeps its grid place. A 2 s file has 50 frames
        // per eighth against a window of 100.
        if (b - a < fenster) continue;
        double summe = 0.0, ganz = 0.0;
        for (int64_t i = a; i < a + fenster; ++i) summe += h[size_t(i)];
        for (int64_t i = a; i < b; ++i) ganz += h[size_t(i)];
        double best = summe;
        int64_t start = a;
        for (int64_t s = a + 1; s + fenster <= b; ++s) {
            summe += double(h[size_t(s + fenster - 1)]) - double(h[size_t(s - 1)]);
            // Rule 2 seeks the loudest window, rule 3 the quietest; on a tie the earlier one
            // stays.
            if (art == 2 ? summe > best : summe < best) {
                best = summe;
                start = s;
            }
        }
        // A silent eighth keeps its grid place.
        if (ganz > 0.0) aus[k] = prozent(double(start));
    }
}

double rastenAuf(const std::vector<int>& schl, double rahmenMs, double dateiMs, double ziel, double toleranz)
{
    if (!(dateiMs > 0.0)) return ziel;
    double best = ziel, bestAbstand = INFINITY;
    for (int o : schl) {
        const double p = double(o) * rahmenMs / dateiMs * 100.0;
        const double d = std::fabs(p - ziel);
        // The small addition admits a hit exactly at the tolerance. With hits at 24 and 27, a
        // target of 25 and a tolerance of 1.5, the result is 24; with none in reach, the target
        // comes back unchanged.
        if (d < toleranz + 0.000000001 && d < bestAbstand) {
            best = p;
            bestAbstand = d;
        }
    }
    return best;
}

std::vector<float> spalten(const std::vector<float>& h, int anzahl)
{
    const int64_t n = int64_t(h.size());
    // No more columns than frames, so no column is empty. With 1000 frames and 400 columns, column
    // 0 covers frames 0 and 1, column 1 frames 2 to 4.
    const int64_t c = std::min<int64_t>(n, std::max(0, anzahl));
    std::vector<float> aus;
    if (c <= 0) return aus;
    aus.assign(size_t(c), 0.0f);
    float top = 0.0f;
    for (int64_t i = 0; i < c; ++i) {
        const int64_t a = i * n / c;
        const int64_t b = std::min(std::max((i + 1) * n / c, a + 1), n);
        float m = 0.0f;
        for (int64_t k = a; k < b; ++k) m = k == a ? h[size_t(k)] : std::max(m, h[size_t(k)]);
        aus[size_t(i)] = m;
        top = std::max(top, m);
    }
    if (top > 0.0f)
        for (float& v : aus) v = float(std::floor(double(v) / double(top) * 1000.0 + 0.5) / 1000.0);
    return aus;
}

void analysiere(const float* links, const float* rechts, int64_t frames, AnalyseDaten& d)
{
    d.rahmenMs = 5.0;
    huellkurve(links, rechts, frames, 48000.0, d.rms, d.spitze, d.rahmenMs);
    d.dateiMs = double(frames) / 48000.0 * 1000.0;
    d.schlaege = schlaege(d.rms, d.rahmenMs);
    // Rule 4 is left out, as it needs a random source.
    for (int art = 1; art <= 3; ++art)
        autoOrte(art, d.rms, d.schlaege, d.rahmenMs, d.dateiMs, nullptr, nullptr, d.orte[art - 1]);
    d.spalten = spalten(d.spitze, 400);
}

} // namespace qivtarn::clippetanalyse
