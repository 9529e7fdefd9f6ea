// Vowel classes of sung takes: the first two formants frame by frame from
// a linear-prediction polynomial, then the nearest of five centroids.
#include "CantilImportIntern.h"

#include <algorithm>
#include <cmath>

namespace qivvst {
namespace {

constexpr double kPi = 3.14159265358979323846;
// 48000 * 147 / 640 = 11025, so this must agree with the resampling ratio in vokalEinordnen.
constexpr double kRate = 11025.0;
using Komplex = std::complex<double>;

// Lower and higher reference singer, F1 and F2 in Hz, per class.
constexpr double kZentren[5][4] = {
    {378, 997, 459, 1105}, {500, 880, 580, 1000}, {768, 1333, 936, 1551}, {500, 1900, 560, 2250}, {342, 2322, 437, 2761}};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Standard deviation of the logarithms, so a spread of the same ratio counts alike at 300 Hz and
// 2500 Hz. Needs a non-empty list of positive values.
double streuung(const std::vector<double>& v)
{
    double m = 0;
    for (double x : v) m += std::log(x);
    m /= double(v.size());
    double s = 0;
    for (double x : v) s += (std::log(x) - m) * (std::log(x) - m);
    return std::sqrt(s / double(v.size()));
}

int vorzeichen(double x) { return (x > 0) - (x < 0); }

// 1 / z, with a zero |z|² counted as 1e-300.
Komplex kehrwert(Komplex z)
{
    double n = std::norm(z);
    if (n == 0.0) n = 1e-300;
    return std::conj(z) / n;
}

// Burg's method: fits the prediction coefficients straight to the samples, raising the order by
// one per round. The result has p + 1 entries and starts with 1.
std::vector<double> burg(const std::vector<double>& y, int p)
{
    std::vector<double> a(static_cast<size_t>(p) + 1, 0.0);
    a[0] = 1;
    const int laenge = int(y.size()) - 1; // 440
    // Forward and backward errors start as the frame without its first and without its last
    // sample, so b lags f by one.
    std::vector<double> f(y.begin() + 1, y.end()), b(y.begin(), y.end() - 1);
    double D = 0;
    for (int i = 0; i < laenge; ++i) D += f[size_t(i)] * f[size_t(i)] + b[size_t(i)] * b[size_t(i)];
    // A frame without energy gives 1 followed by zeros and avoids a division by zero.
    if (D <= 0) return a;
    for (int m = 0; m < p; ++m) {
        const int N = laenge - m;
        double s = 0;
        for (int i = 0; i < N; ++i) s += b[size_t(i)] * f[size_t(m + i)];
        const double rho = -2.0 * s / D;
        // The update reads the old coefficients from both ends at once, so it needs an untouched
        // copy.
        const std::vector<double> alt = a;
        for (int i = 1; i <= m; ++i) a[size_t(i)] = alt[size_t(i)] + rho * alt[size_t(m + 1 - i)];
        a[size_t(m + 1)] = rho;
        for (int i = 0; i < N; ++i) {
            // The backward error needs the forward error as it was before this round.
            const double t = f[size_t(m + i)];
            f[size_t(m + i)] = t + rho * b[size_t(i)];
            b[size_t(i)] = b[size_t(i)] + rho * t;
        }
        // Gets the next round's energy from this one by taking off the two end terms that drop
        // out, without summing again.
        D = (1.0 - rho * rho) * D - b[size_t(N - 1)] * b[size_t(N - 1)] - f[size_t(m)] * f[size_t(m)];
        if (D <= 0) break;
    }
    return a;
}

// Fits the polynomial to a smooth curve over the harmonics instead of the raw frame, as widely
// spaced harmonics would otherwise pull the formants onto themselves. f0 must be above zero and p
// at most 13, the last row of cosTab.
std::vector<double> ausHuellkurve(const std::vector<double>& y, double f0, int p)
{
    // power spectrum of the frame, 4096 points
    std::vector<double> re(4096, 0.0), im(4096, 0.0);
    for (size_t i = 0; i < y.size() && i < 4096; ++i) re[i] = y[i];
    fftVor(re.data(), im.data(), 4096);
    std::vector<double> P(2049);
    for (int k = 0; k <= 2048; ++k) P[size_t(k)] = re[size_t(k)] * re[size_t(k)] + im[size_t(k)] * im[size_t(k)];
    // the envelope points: DC, each harmonic's strongest bin, Nyquist
    const int H = int(std::floor(4800.0 / f0));
    std::vector<std::pair<double, double>> punkte;
    punkte.emplace_back(0.0, std::max({P[0], P[1], P[2]}));
    for (int h = 1; h <= H; ++h) {
        int best = -1;
        for (int k = 0; k <= 2048; ++k) {
            const double f = k * kRate / 4096.0;
            // Searches 4 percent either side of the harmonic, which allows for slight detuning. If
            // no bin falls inside, the harmonic is left out.
            if (f > 0.96 * h * f0 && f < 1.04 * h * f0 && (best < 0 || P[size_t(k)] > P[size_t(best)])) best = k;
        }
        if (best >= 0) punkte.emplace_back(best * kRate / 4096.0, P[size_t(best)]);
    }
    punkte.emplace_back(5512.5, punkte.back().second);
    std::stable_sort(punkte.begin(), punkte.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<double> x, L;
    for (const auto& [f, w] : punkte) {
        // From the 13th harmonic on neighbouring windows overlap and can pick the same bin. Two
        // points at one frequency would give a zero step and a division by zero in
        // pchipSteigungen.
        if (!x.empty() && f == x.back()) continue;
        x.push_back(f);
        L.push_back(w);
    }
    const double pmax = *std::max_element(L.begin(), L.end());
    // The small share of the maximum keeps empty bins from reaching log(0), about 120 dB below the
    // peak.
    for (double& v : L) v = std::log(v + 1e-12 * pmax);
    const std::vector<double> d = pchipSteigungen(x, L);
    std::vector<double> E(2049);
    size_t j = 0;
    for (int k = 0; k <= 2048; ++k) {
        const double xq = k == 2048 ? 5512.5 : k * kRate / 4096.0;
        while (j + 2 < x.size() && xq > x[j + 1]) ++j;
        const double hj = x[j + 1] - x[j], t = (xq - x[j]) / hj, t2 = t * t, t3 = t2 * t;
        // Cubic Hermite interpolation on the logarithm; the exp afterwards keeps the power
        // positive.
        const double v = (2 * t3 - 3 * t2 + 1) * L[j] + (t3 - 2 * t2 + t) * hj * d[j] + (3 * t2 - 2 * t3) * L[j + 1] +
                         (t3 - t2) * hj * d[j + 1];
        E[size_t(k)] = std::exp(v);
    }
    // its autocorrelation, then Levinson–Durbin
    const auto& c = cosTab();
    std::vector<double> R(static_cast<size_t>(p) + 1);
    for (int m = 0; m <= p; ++m) {
        double s = 0;
        for (int k = 1; k < 2048; ++k) s += E[size_t(k)] * c[size_t(m)][size_t(k)];
        // Inverse transform of a symmetric spectrum: inner bins stand for two mirrored ones and
        // count twice, DC and Nyquist once.
        R[size_t(m)] = (E[0] + (m % 2 == 0 ? 1.0 : -1.0) * E[2048] + 2.0 * s) / 4096.0;
    }
    // Acts like a trace of white noise and keeps the recursion stable when the envelope has deep
    // gaps.
    R[0] *= 1.0001;
    std::vector<double> a(static_cast<size_t>(p) + 1, 0.0);
    a[0] = 1;
    double e = R[0];
    for (int m = 1; m <= p; ++m) {
        double s = R[size_t(m)];
        for (int i = 1; i < m; ++i) s += a[size_t(i)] * R[size_t(m - i)];
        const double rho = -s / e;
        const std::vector<double> alt = a;
        for (int i = 1; i < m; ++i) a[size_t(i)] = alt[size_t(i)] + rho * alt[size_t(m - i)];
        a[size_t(m)] = rho;
        // The remaining error shrinks with each order; if it reaches zero, the higher coefficients
        // stay 0.
        e *= 1.0 - rho * rho;
        if (e <= 0) break;
    }
    return a;
}

} // namespace

const std::vector<std::vector<double>>& cosTab()
{
    // Built once on first use and then shared. The 14 rows serve lags 0 to 13, matching the order
    // 13 used by vokalEinordnen.
    static const std::vector<std::vector<double>> tabelle = [] {
        std::vector<std::vector<double>> t(14, std::vector<double>(2049));
        for (int m = 0; m < 14; ++m)
            for (int k = 0; k <= 2048; ++k) t[size_t(m)][size_t(k)] = std::cos(kPi * k * m / 2048.0);
        return t;
    }();
    return tabelle;
}

// Slopes for a cubic curve that does not overshoot its points. x must rise strictly; fewer than
// two points give zeros.
std::vector<double> pchipSteigungen(const std::vector<double>& x, const std::vector<double>& y)
{
    const size_t n = x.size();
    std::vector<double> d(n, 0.0);
    if (n < 2) return d;
    std::vector<double> h(n - 1), delta(n - 1);
    for (size_t i = 0; i + 1 < n; ++i) {
        h[i] = x[i + 1] - x[i];
        delta[i] = (y[i + 1] - y[i]) / h[i];
    }
    if (n == 2) {
        d[0] = d[1] = delta[0];
        return d;
    }
    for (size_t i = 1; i + 1 < n; ++i) {
        // At a peak, a dip or a flat step the slope stays 0, which keeps the curve between its
        // neighbours.
        if (delta[i - 1] * delta[i] > 0) {
            const double w1 = 2 * h[i] + h[i - 1], w2 = h[i] + 2 * h[i - 1];
            // Weighted harmonic mean, which leans to the flatter side: steps of 1 with slopes 1
            // and 3 give 6 / (3 + 1) = 1.5.
            d[i] = (w1 + w2) / (w1 / delta[i - 1] + w2 / delta[i]);
        }
    }
    // End slope from the nearest two segments, set to 0 if it points against the nearest one and
    // capped at three times that one if the curve turns. Steps of 1 with slopes 1 and -5 give 4,
    // capped to 3.
    auto rand = [](double h0, double h1, double m0, double m1) {
        double s = ((2 * h0 + h1) * m0 - h0 * m1) / (h0 + h1);
        if (vorzeichen(s) != vorzeichen(m0)) s = 0;
        else if (vorzeichen(m0) != vorzeichen(m1) && std::fabs(s) > std::fabs(3 * m0)) s = 3 * m0;
        return s;
    };
    d[0] = rand(h[0], h[1], delta[0], delta[1]);
    d[n - 1] = rand(h[n - 2], h[n - 3], delta[n - 2], delta[n - 3]);
    return d;
}

std::vector<double> lpcHuellkurve(const std::vector<double>& rahmen, double f0, int p)
{
    // Low voices have harmonics dense enough for a direct fit; from 140 Hz up the envelope takes
    // over.
    return f0 < 140.0 ? burg(rahmen, p) : ausHuellkurve(rahmen, f0, p);
}

// Finds all roots of the polynomial together by the Aberth method. The leading coefficient is
// taken as 1 and a[0] is not read.
std::vector<Komplex> aberthWurzeln(const std::vector<double>& a)
{
    const int n = int(a.size()) - 1; // 13
    std::vector<Komplex> z(static_cast<size_t>(n));
    // The product of the roots has the size of the last coefficient, so this is their mean radius.
    // The 0.4 turn below keeps the starting points off mirror symmetry about the real axis, which
    // could hold them in place.
    const double r = a[size_t(n)] == 0.0 ? 1.0 : std::pow(std::fabs(a[size_t(n)]), 1.0 / n);
    for (int j = 0; j < n; ++j) z[size_t(j)] = std::polar(r, 2.0 * kPi * j / n + 0.4);
    for (int sweep = 0; sweep < 200; ++sweep) {
        double groesste = 0;
        for (int j = 0; j < n; ++j) {
            Komplex pw(1.0, 0.0), dp(0.0, 0.0);
            for (int i = 1; i <= n; ++i) {
                // Horner's scheme for value and derivative together; the derivative must be
                // updated first because it uses the old value.
                dp = dp * z[size_t(j)] + pw;
                pw = pw * z[size_t(j)] + a[size_t(i)];
            }
            if (std::norm(dp) < 1e-300) continue;
            const Komplex w = pw * std::conj(dp) / std::norm(dp);
            Komplex S(0.0, 0.0);
            for (int l = 0; l < n; ++l)
                if (l != j) S += kehrwert(z[size_t(j)] - z[size_t(l)]);
            // A Newton step corrected by the distances to the other roots, which keeps two
            // estimates from settling on the same root.
            const Komplex delta = w * kehrwert(Komplex(1.0, 0.0) - w * S);
            z[size_t(j)] -= delta;
            groesste = std::max(groesste, std::abs(delta));
        }
        if (groesste < 1e-12) break;
    }
    return z;
}

// Returns the class, or -1 when the take is too short or gives no clear answer. Four usable frames
// are needed, thus more than 441 + 3 * 165 = 936 samples after resampling.
int32_t vokalEinordnen(const float* x, int64_t anzahl, int note)
{
    const double f0 = 440.0 * std::exp2((note - 69) / 12.0);
    const std::vector<double> v = resamplePoly(x, uint64_t(std::max<int64_t>(anzahl, 0)), 147, 640, 10, 8.6, 0.95);
    if (v.size() < 441) return -1;
    std::vector<double> f1, f2, y(441);
    // Frames of 40 ms, started every 15 ms.
    for (size_t s = 0; s + 441 < v.size(); s += 165) {
        y[0] = v[s];
        // Lifts the high frequencies to offset the natural fall of the voice's spectrum, so the
        // upper formants weigh in.
        for (int k = 1; k <= 440; ++k) y[size_t(k)] = v[s + size_t(k)] - 0.97 * v[s + size_t(k) - 1];
        double spitze = 0;
        for (int k = 0; k <= 440; ++k) {
            y[size_t(k)] *= 0.54 - 0.46 * std::cos(2.0 * kPi * k / 440.0);
            spitze = std::max(spitze, std::fabs(y[size_t(k)]));
        }
        if (spitze < 1e-6) continue;
        const std::vector<double> a = lpcHuellkurve(y, f0, 13);
        if (!std::all_of(a.begin(), a.end(), [](double w) { return std::isfinite(w); })) continue;
        std::vector<double> formanten;
        for (const Komplex& z : aberthWurzeln(a)) {
            // Complex roots come in mirrored pairs; one of each is enough, and real roots are no
            // resonance.
            if (!(z.imag() > 0.01)) continue;
            const double F = std::atan2(z.imag(), z.real()) * kRate / (2.0 * kPi);
            // The nearer a root lies to the unit circle, the narrower its resonance: a radius of
            // 0.95 gives about 180 Hz.
            const double B = -std::log(std::abs(z)) * kRate / kPi;
            if (formantZaehlt(F, B, f0)) formanten.push_back(F);
        }
        std::sort(formanten.begin(), formanten.end());
        double F1 = -1, F2 = -1;
        for (double F : formanten)
            if (F >= 200 && F <= 1000) {
                F1 = F;
                break;
            }
        // A frame counts only with both formants, so f1 and f2 keep equal length and belong
        // together by index.
        if (F1 < 0) continue;
        for (double F : formanten)
            if (F >= 500 && F <= 3200 && F > 1.25 * F1) {
                F2 = F;
                break;
            }
        if (F2 < 0) continue;
        f1.push_back(F1);
        f2.push_back(F2);
    }
    return vokalAusFormanten(f1, f2, f0);
}

bool formantZaehlt(double F, double B, double f0)
{
    // Written as a negated whole so that NaN is refused too. The bound of 1.15 * f0 shuts out the
    // fundamental.
    if (!(F >= 1.15 * f0 && F >= 180 && F <= 3600 && B <= 450)) return false;
    if (f0 >= 180) {
        // a formant on a harmonic is the harmonic
        const double r = std::max(1.0, std::floor(F / f0 + 0.5));
        // At f0 = 220 a peak at 450 lies 10 Hz from the second harmonic, inside the 17.6 Hz limit,
        // and is dropped if narrower than 77 Hz. A broad one stays, as a real formant may lie
        // there.
        if (std::fabs(F - r * f0) < 0.08 * f0 && B < 0.35 * f0) return false;
    }
    return true;
}

int32_t vokalAusFormanten(const std::vector<double>& f1, const std::vector<double>& f2, double f0)
{
    if (f1.size() < 4) return -1;
    const double M1 = median(f1), M2 = median(f2);
    const double spread = 0.5 * (streuung(f1) + streuung(f2));
    // Slides from the lower to the higher reference singer: 0 up to 140 Hz, 0.5 at 180, 1 from
    // 220.
    const double w = std::clamp((f0 - 140.0) / 80.0, 0.0, 1.0);
    std::vector<std::pair<double, int>> abstand;
    for (int c = 0; c < 5; ++c) {
        const double z1 = (1 - w) * std::log(kZentren[c][0]) + w * std::log(kZentren[c][2]);
        const double z2 = (1 - w) * std::log(kZentren[c][1]) + w * std::log(kZentren[c][3]);
        // Distances are taken between logarithms, so F1 and F2 count by ratio and not by Hz.
        const double a1 = std::log(M1) - z1, a2 = std::log(M2) - z2;
        abstand.emplace_back(std::sqrt(a1 * a1 + a2 * a2), c);
    }
    std::stable_sort(abstand.begin(), abstand.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // How clearly the nearest class beats the second: distances 0.10 and 0.25 give 0.6, a tie
    // gives 0.
    const double rand = std::clamp(1.0 - abstand[0].first / std::max(1e-9, abstand[1].first), 0.0, 1.0);
    // Above 240 Hz the harmonics show the formants less well, so a clearer lead and a smaller
    // spread are asked for.
    const double minRand = f0 <= 240 ? 0.3 : 0.5, maxStreu = f0 <= 240 ? 0.3 : 0.2;
    if (rand < minRand || abstand[0].first > 0.4 || spread > maxStreu) return -1;
    return abstand[0].second;
}

} // namespace qivvst
