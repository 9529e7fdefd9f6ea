// Resampling, time stretch and pitch shift.
#include "MammetDehnenIntern.h"
#include "MammetDsp.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>

namespace qivtarn::mammet {
namespace {

using mammetdsp::Komplex;

constexpr double kPi = 3.14159265358979323846;

// std::polar's formula, without its assertion on a NaN magnitude.
inline Komplex polar(double rho, double theta) { return Komplex(rho * std::cos(theta), rho * std::sin(theta)); }

// Modified Bessel function of order 0 by its power series.
double besselI0(double x)
{
    double summe = 1, term = 1;
    // Each term is the one before times (x / d)²: for x = 2 the series runs 1, 1, 0.25 and so on,
    // until a term no longer changes the sum.
    for (int d = 2; d <= 118; d += 2) {
        const double q = x / d;
        term *= q * q;
        summe += term;
        if (term < summe * 1e-16) break;
    }
    return summe;
}

} // namespace

// Convolves x with a sinc under a Kaiser window, 24 zero crossings to each side. The kernel is
// tabulated at 256 points per input sample and read with linear interpolation.
std::vector<double> resample(const std::vector<double>& x, double r)
{
    const int64_t n = int64_t(x.size());
    // The small subtraction keeps a product that rounding left just above a whole number from
    // adding a sample.
    const int64_t M = int64_t(std::ceil(double(n) * r - 1e-9));
    if (M <= 0) return {};
    std::vector<double> aus(static_cast<size_t>(M), 0.0);
    // When shortening, the cutoff sinks with r to prevent aliasing, and the kernel widens to
    // match: r = 0.5 gives a = 0.5 and 48 input samples to each side.
    const double a = std::min(r, 1.0);
    const double W = 24.0 / a;
    const int64_t L = int64_t(std::ceil(256.0 * W));
    // Interpolation at k = L reads h[k + 1], hence two entries more than L.
    std::vector<double> h(static_cast<size_t>(L + 2));
    const double i0b = besselI0(9.0);
    for (int64_t i = 0; i <= L + 1; ++i) {
        const double t = double(i) / 256.0, u = t / W;
        const double v = u >= 1.0 ? 0.0 : besselI0(9.0 * std::sqrt(1.0 - u * u)) / i0b;
        const double pat = kPi * a * t;
        h[size_t(i)] = v * a * (t == 0.0 ? 1.0 : std::sin(pat) / pat);
    }
    for (int64_t i = 0; i < M; ++i) {
        const double c = double(i) / r;
        const int64_t lo = std::max<int64_t>(0, int64_t(std::ceil(c - W)));
        const int64_t hi = std::min<int64_t>(n - 1, int64_t(std::floor(c + W)));
        double summe = 0;
        for (int64_t j = lo; j <= hi; ++j) {
            const double d = std::fabs(c - double(j)) * 256.0;
            const int64_t k = int64_t(d);
            if (k > L) continue;
            const double e = d - double(k);
            summe += ((1.0 - e) * h[size_t(k)] + e * h[size_t(k + 1)]) * x[size_t(j)];
        }
        aus[size_t(i)] = summe;
    }
    return aus;
}

namespace intern {

Kanaele stretchKanaele(const Kanaele& kanaele, double r)
{
    // From here on at least one channel is needed, and since the frame count of channel 0 indexes
    // them all, no channel may have fewer frames than that one.
    if (std::fabs(r - 1.0) < 1e-12) return kanaele;
    const size_t C = kanaele.size();
    const StftPlan plan(2048, 256);
    std::vector<std::vector<std::vector<Komplex>>> S(C);
    for (size_t c = 0; c < C; ++c) S[c] = plan.stft(kanaele[c]);
    const long len0 = long(kanaele[0].size());
    const long F = long(S[0].size());
    constexpr int kBins = 1025;
    // the reference: the largest energy, ties to the lower channel
    size_t ref = 0;
    double besteEnergie = -1;
    for (size_t c = 0; c < C; ++c) {
        double e = 0;
        for (const auto& frame : S[c])
            for (const Komplex& z : frame) {
                if (std::isinf(z.real()) || std::isinf(z.imag())) e = HUGE_VAL;
                else e += z.real() * z.real() + z.imag() * z.imag();
            }
        if (e > besteEnergie) {
            besteEnergie = e;
            ref = c;
        }
    }
    long M = long(std::ceil(double(F) / r - 1e-12));
    // Every output frame p must read at a position p · r below F; 10 frames at r = 2 give 5, read
    // at 0, 2, 4, 6 and 8.
    if (double(M - 1) * r >= double(F)) --M;
    M = std::max(M, 0L);
    const auto& Sr = S[ref];
    std::vector<double> omega(kBins), phi(kBins);
    for (int k = 0; k < kBins; ++k) {
        // The phase that bin k gains over one hop of 256 samples when its tone sits exactly on the
        // bin centre, k · π / 4.
        omega[size_t(k)] = k * kPi / 1024.0 * 256.0;
        phi[size_t(k)] = F > 0 ? std::arg(Sr[0][size_t(k)]) : 0.0;
    }
    // reference pass: only the phase of its output bins is kept
    std::vector<std::vector<double>> psi(static_cast<size_t>(M), std::vector<double>(kBins));
    const Komplex null(0.0, 0.0);
    for (long p = 0; p < M; ++p) {
        const double Q = double(p) * r;
        const long i = long(std::floor(Q));
        const double f = Q - std::floor(Q);
        for (int k = 0; k < kBins; ++k) {
            const Komplex X0 = i < F ? Sr[size_t(i)][size_t(k)] : null;
            const Komplex X1 = i + 1 < F ? Sr[size_t(i + 1)][size_t(k)] : null;
            const Komplex Y = polar(std::abs(X0) * (1.0 - f) + std::abs(X1) * f, phi[size_t(k)]);
            psi[size_t(p)][size_t(k)] = std::arg(Y);
            // The deviation from that expected gain is wrapped to ±π and added back, which gives
            // the true advance per hop. phi grows by it once per output frame, whatever r is, so
            // tones keep their frequency while time changes.
            const double d = std::arg(X1) - std::arg(X0) - omega[size_t(k)];
            phi[size_t(k)] += omega[size_t(k)] + (d - 2.0 * kPi * std::nearbyint(d / (2.0 * kPi)));
        }
    }
    // channel pass: every channel placed relative to the reference
    const long laenge = long(std::nearbyint(double(len0) / r));
    Kanaele aus(C);
    std::vector<std::vector<Komplex>> Y(static_cast<size_t>(M), std::vector<Komplex>(kBins));
    for (size_t c = 0; c < C; ++c) {
        const auto& Sc = S[c];
        for (long p = 0; p < M; ++p) {
            const double Q = double(p) * r;
            const long i0 = std::min(F - 1, long(std::floor(Q)));
            const long i1 = std::min(F - 1, i0 + 1);
            const double f = Q - double(i0);
            for (int k = 0; k < kBins; ++k) {
                const Komplex R0 = Sr[size_t(i0)][size_t(k)], R1 = Sr[size_t(i1)][size_t(k)];
                const Komplex C0 = Sc[size_t(i0)][size_t(k)], C1 = Sc[size_t(i1)][size_t(k)];
                // Phase of this channel against the reference at both frames. It is interpolated
                // along the shorter way round and added to the reference phase, which preserves
                // the phase relations between channels; for the reference itself it is 0.
                const double d0 = std::arg(C0 * std::conj(R0)), d1 = std::arg(C1 * std::conj(R1));
                const double delta = std::atan2(std::sin(d1 - d0), std::cos(d1 - d0));
                Y[size_t(p)][size_t(k)] =
                    polar(std::abs(C0) * (1.0 - f) + std::abs(C1) * f, psi[size_t(p)][size_t(k)] + d0 + f * delta);
            }
        }
        aus[c] = plan.istft(Y, laenge);
    }
    return aus;
}

} // namespace intern

Kanaele zeitDehnen(const Kanaele& kanaele, double r) { return intern::stretchKanaele(kanaele, r); }

// Stretches by a, then resamples by a: for s = 12, a is 0.5, the stretch doubles the length and
// the resampling halves it again, an octave higher. The final resize evens out rounding of the
// length.
Kanaele tonVerschieben(const Kanaele& kanaele, double s)
{
    if (std::fabs(s) < 0.001) return kanaele;
    const double a = std::exp2(-s / 12.0);
    const size_t len0 = kanaele[0].size();
    Kanaele T = intern::stretchKanaele(kanaele, a);
    Kanaele aus(T.size());
    for (size_t c = 0; c < T.size(); ++c) {
        aus[c] = resample(T[c], a);
        aus[c].resize(len0, 0.0);
    }
    return aus;
}

} // namespace qivtarn::mammet
