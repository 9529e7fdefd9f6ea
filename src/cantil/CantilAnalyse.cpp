// Signal routines of the Cantil import: polyphase rate conversion with its
// filter cache, the radix-2 FFT with its plan cache, periodicity, the
// spectral summary and the sinc table.
#include "CantilImportIntern.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <tuple>

namespace qivvst {
namespace {

constexpr double kPi = 3.14159265358979323846;

double sinc(double x) { return x == 0.0 ? 1.0 : std::sin(kPi * x) / (kPi * x); }

using FilterSchluessel = std::tuple<int64_t, int64_t, int32_t, double, double>;

} // namespace

// Sums the power series of the modified Bessel function I0, each term being the previous one times
// (x / 2m)². For x = 2 the terms run 1, 1, 0.25, 0.0278 and so on. The loop ends once a term no
// longer matters at double precision.
double besselI0(double x)
{
    double summe = 1, term = 1;
    for (int m = 1; m <= 59; ++m) {
        const double q = x / (2.0 * m);
        term *= q * q;
        summe += term;
        if (term < 1e-17 * summe) break;
    }
    return summe;
}

// One cache per thread, so no lock is needed; `polyFilterImCache` therefore counts only the
// calling thread's filters.
std::map<FilterSchluessel, std::vector<double>>& filterCache()
{
    thread_local std::map<FilterSchluessel, std::vector<double>> cache;
    return cache;
}

size_t polyFilterImCache() { return filterCache().size(); }

// Builds a Kaiser-windowed sinc of 2H + 1 taps at the `up`-fold input rate. `cutoff` is relative
// to the narrower of the input and output bands, which is why the larger factor M stretches the
// sinc. The returned reference points into the cache and lasts only until a later call on the same
// thread clears it.
const std::vector<double>& polyFilter(int64_t up, int64_t down, int d, double beta, double cutoff)
{
    auto& cache = filterCache();
    const FilterSchluessel schluessel{up, down, d, beta, cutoff};
    if (auto it = cache.find(schluessel); it != cache.end()) return it->second;
    const int64_t M = std::max(up, down), H = int64_t(d) * M, N = 2 * H;
    std::vector<double> h(static_cast<size_t>(N + 1));
    const double i0b = besselI0(beta);
    double summe = 0;
    for (int64_t j = 0; j <= N; ++j) {
        const double x = double(j - H) * cutoff / double(M);
        const double s = cutoff * sinc(x);
        // Runs from -1 to 1 across the taps; with `d` = 0 there is a single tap, and the test
        // avoids dividing by zero.
        const double v = N > 0 ? 2.0 * double(j) / double(N) - 1.0 : 0.0;
        const double fenster = besselI0(beta * std::sqrt(std::max(1.0 - v * v, 0.0))) / i0b;
        h[size_t(j)] = double(up) * (s / double(M)) * fenster;
        summe += h[size_t(j)];
    }
    // The taps are scaled to sum to `up`, since each output meets only about every `up`-th tap and
    // should still see a gain near 1.
    const double norm = summe / double(up);
    for (double& t : h) t /= norm;
    // Clearing comes before the insertion, so the new entry survives and at most seven filters are
    // held.
    if (cache.size() > 6) cache.clear();
    return cache.emplace(schluessel, std::move(h)).first->second;
}

// Computes each output directly from the taps that meet a real input sample, without building the
// zero-stuffed signal. The filter is centred on the output's own time, so the result is not
// delayed, and input beyond either end counts as zero.
template <class T>
std::vector<double> resamplePoly(const T* x, uint64_t n, int64_t up, int64_t down, int d, double beta, double cutoff)
{
    if (up == down) return std::vector<double>(x, x + n);
    // Reduced factors keep the filter short and let equal ratios share a cache entry: 48000 and
    // 44100 become 160 and 147.
    const int64_t g = std::gcd(up, down);
    up /= g;
    down /= g;
    const std::vector<double>& h = polyFilter(up, down, d, beta, cutoff);
    const int64_t H = int64_t(d) * std::max(up, down), letzter = 2 * H;
    // Rounds n·up / down upwards: 100 samples at 160 / 147 give 109.
    const int64_t anzahl = int64_t((n * uint64_t(up) + uint64_t(down) - 1) / uint64_t(down));
    std::vector<double> y(static_cast<size_t>(anzahl), 0.0);
    // Integer division truncates towards zero, so negative values need their own branch to round
    // down: -1 / 160 must give -1, not 0.
    auto abrunden = [](int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    for (int64_t i = 0; i < anzahl; ++i) {
        // the taps H + i·down − j·up that lie in 0 .. 2H
        const int64_t mitte = H + i * down;
        // With `up` 2, `down` 1 and `d` 2, H is 4; for i = 3 the centre is 7, so j runs from 0 to
        // 3 and meets taps 7, 5, 3 and 1, symmetric about tap 4.
        int64_t j0 = -abrunden(-(mitte - letzter), up); // ceil((mitte − 2H) / up)
        int64_t j1 = abrunden(mitte, up);
        j0 = std::max<int64_t>(j0, 0);
        j1 = std::min<int64_t>(j1, int64_t(n) - 1);
        double summe = 0;
        for (int64_t j = j0; j <= j1; ++j) summe += h[size_t(mitte - j * up)] * double(x[j]);
        y[size_t(i)] = summe;
    }
    return y;
}

// The template body is visible only here, so each sample type in use needs its own instantiation.
template std::vector<double> resamplePoly<double>(const double*, uint64_t, int64_t, int64_t, int, double, double);
template std::vector<double> resamplePoly<float>(const float*, uint64_t, int64_t, int64_t, int, double, double);

// Forward transform in place and without scaling; `n` must be a power of two. The plan for a size
// is built on its first use in each thread and then kept.
void fftVor(double* re, double* im, int n)
{
    thread_local std::map<int32_t, FftPlan> plaene;
    auto it = plaene.find(n);
    if (it == plaene.end()) {
        FftPlan p;
        p.n = n;
        const int bits = int(std::lround(std::log2(double(n))));
        p.umkehr.resize(size_t(n));
        for (int k = 0; k < n; ++k) {
            // Mirrors the bits of k: for n = 8, index 3 (011) maps to 6 (110).
            uint32_t r = 0;
            for (int b = 0; b < bits; ++b)
                if (k & (1 << b)) r |= 1u << (bits - 1 - b);
            p.umkehr[size_t(k)] = r;
        }
        p.drehRe.resize(size_t(n / 2));
        p.drehIm.resize(size_t(n / 2));
        for (int k = 0; k < n / 2; ++k) {
            p.drehRe[size_t(k)] = std::cos(2.0 * kPi * k / n);
            p.drehIm[size_t(k)] = -std::sin(2.0 * kPi * k / n);
        }
        it = plaene.emplace(n, std::move(p)).first;
    }
    const FftPlan& p = it->second;
    for (int k = 0; k < n; ++k) {
        const int u = int(p.umkehr[size_t(k)]);
        // Swapping only when k < u handles each pair once; otherwise the second visit would undo
        // the first.
        if (k < u) {
            std::swap(re[k], re[u]);
            std::swap(im[k], im[u]);
        }
    }
    for (int s = 2; s <= n; s *= 2) {
        // Stage s strides through the one table of size n / 2, so no stage needs its own factors.
        const int halb = s / 2, schritt = n / s;
        for (int b = 0; b < n; b += s)
            for (int j = 0; j < halb; ++j) {
                const double wr = p.drehRe[size_t(j * schritt)], wi = p.drehIm[size_t(j * schritt)];
                const int o = b + halb + j, u = b + j;
                const double tr = wr * re[o] - wi * im[o], ti = wr * im[o] + wi * re[o];
                // The lower half must be written first, because it still needs the old value of
                // the upper half.
                re[o] = re[u] - tr;
                im[o] = im[u] - ti;
                re[u] += tr;
                im[u] += ti;
            }
    }
}

// Returns the highest normalised correlation between the stretch and itself shifted by 96 to 640
// samples. An exact repeat gives about 1; silence or purely negative correlation gives 0.
double kperiodik(const float* x, int64_t n, int64_t start, int64_t maxLen)
{
    // Leaves room for the largest shift, so `a[j + tau]` stays inside the `n` samples; fewer than
    // 256 comparable samples count as not periodic.
    const int64_t L = std::min(n - start - 645, maxLen);
    if (L < 256) return 0.0;
    const float* a = x + start;
    double e1 = 0;
    for (int64_t j = 0; j < L; ++j) e1 += double(a[j]) * double(a[j]);
    double beste = 0;
    for (int tau = 96; tau <= 640; ++tau) {
        double num = 0, e2 = 0;
        for (int64_t j = 0; j < L; ++j) {
            const double b = a[j + tau];
            num += double(a[j]) * b;
            e2 += b * b;
        }
        const double r = (e1 > 0 && e2 > 0) ? num / std::sqrt(e1 * e2) : 0.0;
        beste = std::max(beste, r);
    }
    return beste;
}

// Adds up the power of Hann-windowed frames of 1024 samples, half overlapping, and reduces it to
// shares and a centroid that do not depend on level.
SpektrumMerkmale kspektrum(const float* x, int64_t erster, int64_t ende)
{
    static const std::vector<double> fenster = [] {
        std::vector<double> w(1024);
        for (int i = 0; i < 1024; ++i) w[size_t(i)] = 0.5 - 0.5 * std::cos(2.0 * kPi * i / 1023.0);
        return w;
    }();
    std::vector<double> P(512, 0.0), re(1024), im(1024);
    for (int64_t o = erster;; o += 512) {
        for (int j = 0; j < 1024; ++j) {
            // Samples from `ende` on are read as zero, so even a short range fills one whole
            // frame.
            re[size_t(j)] = o + j < ende ? double(x[o + j]) * fenster[size_t(j)] : 0.0;
            im[size_t(j)] = 0;
        }
        fftVor(re.data(), im.data(), 1024);
        for (int k = 0; k < 512; ++k) P[size_t(k)] += re[size_t(k)] * re[size_t(k)] + im[size_t(k)] * im[size_t(k)];
        // Another frame follows only if samples remain behind this one: 1024 samples make one
        // frame, 1025 make two.
        if (!(ende - o >= 1025)) break;
    }
    double total = 0, hoch = 0, schwer = 0, band[5] = {0, 0, 0, 0, 0};
    constexpr double kGrenzen[4] = {400, 800, 1600, 3200};
    // Bins 0 and 1 are left out because a constant offset spreads into both through the window.
    for (int k = 2; k < 512; ++k) {
        // Bins are 46.875 Hz apart, which is 48000 / 1024, so the input has to be at 48 kHz. Bin 8
        // (375 Hz) falls into band 0 and bin 9 (421.875 Hz) into band 1.
        const double f = 46.875 * k, p = P[size_t(k)];
        total += p;
        if (f > 3500) hoch += p;
        schwer += f * p;
        int b = 0;
        while (b < 4 && !(f < kGrenzen[b])) ++b;
        band[b] += p;
    }
    SpektrumMerkmale m;
    // With no power in the bins the result keeps its initial values instead of dividing by zero.
    if (total > 0) {
        m.hochAnteil = hoch / total;
        m.schwerpunkt = schwer / total;
        for (int b = 0; b < 5; ++b) m.baender[b] = band[b] / total;
    }
    return m;
}

// One side of a windowed sinc, 512 entries per zero crossing and 16 crossings long. It is built
// once and shared by all threads.
const std::vector<double>& kernel()
{
    static const std::vector<double> tabelle = [] {
        // The last two entries stay 0, so reading the neighbour of entry 8191 remains inside the
        // table.
        std::vector<double> t(8194, 0.0);
        const double i0b = besselI0(8.6);
        for (int i = 0; i < 8192; ++i) {
            const double u = double(i) / 8192.0;
            t[size_t(i)] = sinc(double(i) / 512.0) * besselI0(8.6 * std::sqrt(1.0 - u * u)) / i0b;
        }
        return t;
    }();
    return tabelle;
}

} // namespace qivvst
