// Gemmel waveform shaping: outlines, the morph and polygon tables, the
// display outline and the band-limited table read.
#include "GemmelInstrument.h"

#include <algorithm>
#include <cmath>

namespace gemmel {

namespace {
constexpr int N = Tab::N;
constexpr double kPi = 3.14159265358979323846;

struct Stelle {
    int i;
    double t; // distance from sample i, in periods
};

// Wraps x into one period and splits it into sample and remainder: 1.25 gives i = 128, t = 0. For
// a tiny negative x the wrapped value can round up to 1.0, which would index sample 512; the clamp
// keeps it at 511 with t = 1/512.
Stelle stelle(double x) {
    const double f = x - std::floor(x);
    const int i = std::clamp(static_cast<int>(std::floor(f * N)), 0, N - 1);
    return {i, (f * N - i) / N};
}

double mittelwert(const double* t) {
    double s = 0;
    for (int k = 0; k < N; ++k) s += t[k];
    return s / N;
}
} // namespace

// Expects a period whose mean is zero: I1 then returns to 0 at the end, which R and R2 rely on
// when they wrap x. The extra point y[N] closes the loop, and d holds slopes per period. The sums
// are exact for straight segments, not approximations.
void Tab::baue(const double* y512) {
    std::copy(y512, y512 + N, y);
    y[N] = y[0];
    const double h = 1.0 / N;
    I1[0] = 0;
    I2[0] = 0;
    for (int i = 0; i < N; ++i) {
        d[i] = (y[i + 1] - y[i]) * N;
        I1[i + 1] = I1[i] + (y[i] + y[i + 1]) / (2.0 * N);
        I2[i + 1] = I2[i] + h * I1[i] + h * h * y[i] / 2 + h * h * h * d[i] / 6;
    }
    I2tot = I2[N];
    // R2schnell counts t in samples, not periods, so each power of t brings one more division by
    // N.
    for (int i = 0; i < N; ++i) k[i] = {I2[i], I1[i] / N, y[i] / (2.0 * N * N), d[i] / (6.0 * N * N * N)};
}

double Tab::lin(double x) const {
    const Stelle s = stelle(x);
    return y[s.i] + s.t * d[s.i];
}

double Tab::R(double x) const {
    const Stelle s = stelle(x);
    return I1[s.i] + s.t * y[s.i] + s.t * s.t * d[s.i] / 2;
}

// Each full period adds the same I2tot, so the second integral stays continuous where the table
// wraps.
double Tab::R2(double x) const {
    const Stelle s = stelle(x);
    const double t = s.t;
    return I2[s.i] + t * I1[s.i] + t * t * y[s.i] / 2 + t * t * t * d[s.i] / 6 + std::floor(x) * I2tot;
}


// NaN, infinite and negative radii become 0, and larger ones stop at 1.
void GemmelInstrument::setzeKurve(int welche, const float* radien) {
    if ((welche != 0 && welche != 1) || !radien) return;
    for (int i = 0; i < 16; ++i) {
        float v = radien[i];
        if (!std::isfinite(v) || v < 0) v = 0;
        else if (v > 1) v = 1;
        radien_[welche * 16 + i].store(v, std::memory_order_relaxed);
    }
    // Counted up after the stores, so a control step that sees the new number also sees these
    // radii.
    revision_.fetch_add(1, std::memory_order_acq_rel);
}

void GemmelInstrument::holeKurve(int welche, float* aus) const {
    if ((welche != 0 && welche != 1) || !aus) return;
    for (int i = 0; i < 16; ++i) aus[i] = radien_[welche * 16 + i].load(std::memory_order_relaxed);
}

void GemmelInstrument::kurvenVorgabe() {
    for (int i = 0; i < 16; ++i) {
        // Outline A climbs from 0.1 to 1.0 and drops back over the segment from point 15 to point
        // 0. Outline B swings between 0.95 at point 0 and 0.05 at point 8.
        radien_[i].store(static_cast<float>(0.1 + 0.06 * i), std::memory_order_relaxed);
        // In float arithmetic, so that stored states print the same figures.
        const float b = 0.5f + 0.45f * std::cos(2.0f * static_cast<float>(kPi) * static_cast<float>(i) / 16.0f);
        radien_[16 + i].store(b, std::memory_order_relaxed);
    }
    revision_.fetch_add(1, std::memory_order_acq_rel);
}

int GemmelInstrument::anzeigeDaten(float* aus, int n) const {
    if (!aus || n <= 0) return 0;
    const int k = std::min(n, kAnzeige);
    for (int j = 0; j < k; ++j) aus[j] = form_[j].load(std::memory_order_relaxed);
    return k;
}

// Removes the mean and scales the peak to 1. A practically constant shape becomes silence, since
// dividing by its tiny peak would only blow up rounding noise.
void GemmelInstrument::normiere(double* t) {
    const double m = mittelwert(t);
    double spitze = 0;
    for (int k = 0; k < N; ++k) {
        t[k] -= m;
        spitze = std::max(spitze, std::fabs(t[k]));
    }
    if (spitze < 1e-9) {
        std::fill(t, t + N, 0.0);
        return;
    }
    for (int k = 0; k < N; ++k) t[k] /= spitze;
}

// Radius of a regular polygon at turn fraction t, with corners at 1 and side middles at c. For
// four sides t = 0 gives 1 and t = 0.125 gives 0.707. The floor of 0.35 matters for two sides,
// where the cosine is practically 0 and the shape would collapse.
double GemmelInstrument::polyWert(int seiten, double t) {
    const double c = std::max(std::cos(kPi / seiten), 0.35);
    const double u = t * seiten;
    const double theta = (u - std::floor(u) - 0.5) * 2 * std::acos(c);
    return c / std::cos(theta);
}

// The polygon fades as frequency times sides goes from 5000 to 12000: at full pull, 1600 Hz with 5
// sides gives 4/7 of 0.75, about 0.43. The cap of 0.75 leaves the drawn shape at least a quarter.
double GemmelInstrument::polyGewicht(double hz) const {
    const double n = std::clamp(gemmelsS_, 2.0, 16.0);
    return std::clamp((12000 - hz * n) / 7000, 0.0, 1.0) * 0.75 * pullS_;
}

// The copy of the radii may be taken while a writer is midway; its increment
// follows the stores, so the next control step takes a fresh copy.
void GemmelInstrument::baueUmrisse() {
    // Read before the radii: read afterwards, it could already count a change the copy missed, and
    // no rebuild would follow.
    gebaut_ = revision_.load(std::memory_order_acquire);
    for (int i = 0; i < 32; ++i) schnapp_[i] = radien_[i].load(std::memory_order_relaxed);
    for (int o = 0; o < 2; ++o) {
        const float* r = schnapp_ + 16 * o;
        double* T = o ? tB_ : tA_;
        for (int k = 0; k < N; ++k) {
            // 16 points over 512 samples make 32 samples per segment; the last segment runs from
            // point 15 back to point 0.
            const double x = k / 32.0;
            const int i = static_cast<int>(x);
            const double fr = x - i;
            T[k] = r[i] + (static_cast<double>(r[(i + 1) % 16]) - r[i]) * fr;
        }
        normiere(T);
    }
    formDirty_ = true;
}

// A fractional count blends two neighbouring polygons: 5.25 takes three quarters of the five-sided
// one and a quarter of the six-sided one.
void GemmelInstrument::bauePolygon(double n) {
    int s = static_cast<int>(std::floor(n));
    double fr = n - s;
    if (n >= 16) {
        s = 16;
        fr = 0;
    }
    double teil[2][N];
    const int anzahl = fr > 1e-9 ? 2 : 1;
    for (int j = 0; j < anzahl; ++j) {
        const int S = s + j;
        double* p = teil[j];
        for (int k = 0; k < N; ++k) p[k] = polyWert(S, static_cast<double>(k) / N);
        const double m = mittelwert(p);
        // The mean has to go before roh.baue, or the integral differences below would jump at the
        // period's end.
        for (int k = 0; k < N; ++k) p[k] -= m;
        // Rounding averages over r to either side, at most half a side in total: with four sides r
        // reaches 1/16 of a period. Near zero it is skipped, as the division by 2 r would break
        // down.
        const double r = roundS_ * 0.25 / S;
        if (r > 1e-6) {
            Tab roh;
            roh.baue(p);
            for (int k = 0; k < N; ++k) {
                const double t = static_cast<double>(k) / N;
                p[k] = (roh.R(t + r) - roh.R(t - r)) / (2 * r);
            }
        }
        normiere(p);
    }
    if (anzahl == 2) {
        for (int k = 0; k < N; ++k) P_[k] = teil[0][k] * (1 - fr) + teil[1][k] * fr;
        // The two peaks need not coincide, so the blend can fall short of 1 and is scaled again.
        normiere(P_);
    } else {
        std::copy(teil[0], teil[0] + N, P_);
    }
    polyTab_.baue(P_);
    letzteSeiten_ = n;
    letzteRundung_ = roundS_;
    polyDirty_ = false;
}

// Rebuilds only what moved since the last step. The display outline comes last because it mixes
// both finished tables.
void GemmelInstrument::baueForm() {
    bool neu = false;
    if (formDirty_ || std::fabs(morphS_ - letzterMorph_) > 1e-7) {
        double spitze = 0;
        for (int k = 0; k < N; ++k) M_[k] = tA_[k] * (1 - morphS_) + tB_[k] * morphS_;
        const double m = mittelwert(M_);
        for (int k = 0; k < N; ++k) {
            M_[k] -= m;
            spitze = std::max(spitze, std::fabs(M_[k]));
        }
        // A floor instead of zeroing: outlines that cancel stay quiet.
        const double teiler = std::max(spitze, 0.1);
        for (int k = 0; k < N; ++k) M_[k] /= teiler;
        morphTab_.baue(M_);
        letzterMorph_ = morphS_;
        formDirty_ = false;
        neu = true;
    }
    const double n = std::clamp(gemmelsS_, 2.0, 16.0);
    // Without pull the polygon is not built and polyDirty_ stays as it is, so a pending build
    // waits until pull rises.
    if (pullS_ > 1e-6 &&
        (polyDirty_ || std::fabs(n - letzteSeiten_) > 1e-5 || std::fabs(roundS_ - letzteRundung_) > 1e-5)) {
        bauePolygon(n);
        neu = true;
    }
    if (neu || std::fabs(pullS_ - letzterPull_) > 1e-7) {
        // The weight of polyGewicht without its frequency fade, as the display belongs to no
        // single note.
        const double wp = pullS_ > 1e-6 ? 0.75 * pullS_ : 0.0;
        for (int j = 0; j < kAnzeige; ++j)
            form_[j].store(static_cast<float>(M_[4 * j] * (1 - wp) + P_[4 * j] * wp), std::memory_order_relaxed);
        letzterPull_ = pullS_;
    }
}

} // namespace gemmel
