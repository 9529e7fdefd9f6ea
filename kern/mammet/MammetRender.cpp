// The Mammet offline render: whole-signal analysis, rearrangement of the
// found components in time, resynthesis of every channel, the follow stages
// and the closing transient protection and level matching.
#include "MammetDsp.h"
#include "MammetDehnenIntern.h"
#include "MammetRenderIntern.h"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <deque>
#include <set>
#include <stdexcept>

namespace qivtarn::mammet::intern {
namespace {
constexpr double kPi = 3.14159265358979323846;
}

// Onset times are measured on the source and written to onsets whatever the amount; only then does
// a positive amount blend source attacks back into aus. Both signals need the same channel order,
// and the source must not be empty, because output positions are scaled by the ratio of the two
// lengths.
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
        // The first hop has no predecessor to rise from, so its whole level counts as its rise. It
        // is tested on its own further down, which lets a sound that starts at full level get an
        // onset at 0.
        flux[0] = std::max(rms[0], 0.0);
        double groesste = flux[0];
        for (long j = 1; j < M; ++j) {
            flux[size_t(j)] = std::max(rms[size_t(j)] - rms[size_t(j - 1)], 0.0);
            groesste = std::max(groesste, flux[size_t(j)]);
        }
        if (flux[0] > 0.001) neu.push_back(0.0);
        // The height limit is relative to the strongest rise but never below 0.001, so near
        // silence yields no onsets. With a strongest rise of 0.2 the limit is 0.03; with 0.004 it
        // stays at 0.001.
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
        // The output may have been stretched since the source was read, so the onset is moved in
        // proportion: at 1.0 s in a 2 s source it lands at 2.0 s in a 4 s output. The attack
        // itself is copied at its original speed.
        const long b = std::max(0L, long(std::nearbyint(t * rate * double(lenOut) / double(lenSrc))));
        // The window ends where the source, the output or the 65 ms span runs out, whichever comes
        // first. Fewer than two samples are skipped, since the curve below divides by L - 1.
        const long L = std::min({lenSrc - a, S, lenOut - b});
        if (L < 2) continue;
        g.resize(size_t(L));
        // Source share: a half cosine falling from amount to 0 over the window. The 2 ms linear
        // ramp that follows forces it to start at 0, so the blend enters and leaves without a
        // step. At 48000 Hz the window is 3120 samples and the ramp 96.
        for (long j = 0; j < L; ++j) g[size_t(j)] = (0.5 * std::cos(kPi * double(j) / double(L - 1)) + 0.5) * amount;
        const long m = std::min(r, L);
        if (m < 2) {
            g[0] = 0;
        } else {
            for (long j = 0; j < m; ++j) g[size_t(j)] *= double(j) / double(m - 1);
        }
        // Overlapping windows build on each other: a later onset mixes the source into what an
        // earlier one already left in the copy, not into the untouched output.
        for (size_t c = 0; c < kopie.size(); ++c)
            for (long j = 0; j < L; ++j)
                kopie[c][size_t(b + j)] = g[size_t(j)] * quelle[c][size_t(a + j)] + (1.0 - g[size_t(j)]) * kopie[c][size_t(b + j)];
    }
    aus = std::move(kopie);
}

// Applies one gain for all channels, chosen from the gated loudness, then a look-ahead limiter if
// the peaks still exceed the ceiling. Sharing the gain and the limiter curve between channels
// keeps the stereo balance. Silence returns unchanged.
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
    // Only blocks within 40 dB of the loudest one count (a power ratio of 1e-4), so pauses and
    // long tails don't drag the mean down and provoke too much gain. The loudest block passes its
    // own gate, so z is at least 1.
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
    // The smallest of three limits wins: reaching the target RMS, a maximum boost, and a cap on
    // the peak after the gain. With RMS 0.01 and peak 0.1 they are 15.85, 31.62 and 17.78; 15.85
    // is taken, the peak becomes 1.585 and the limiter below has to run.
    const double gain = std::min({0.15848931924611134 / rms, 31.622776601683793, 1.7782794100389228 / spitze});
    for (auto& k : kanaele)
        for (double& v : k) v *= gain;
    constexpr double kDecke = 0.8912509381337456;
    if (!(spitze * gain > kDecke)) return;
    const long W = std::max(3L, long(std::floor(0.005 * rate)));
    const long h = W / 2;
    std::vector<double> g(static_cast<size_t>(len0));
    // Gain each sample needs to stay under the ceiling, taken from the louder channel at that
    // instant. Samples already below it get exactly 1.
    for (long j = 0; j < len0; ++j) {
        double a = 0;
        for (const auto& k : kanaele) a = std::max(a, std::fabs(k[size_t(j)]));
        g[size_t(j)] = std::min(1.0, kDecke / std::max(1e-12, a));
    }
    auto bei = [&](const std::vector<double>& v, long i) { return v[size_t(std::clamp(i, 0L, len0 - 1))]; };
    // sliding minimum over k - h .. k + h by a monotonic queue of indices
    // (indices outside the signal read the nearest end)
    std::vector<double> m(static_cast<size_t>(len0));
    // Values in the queue rise from front to back, so the front is the minimum of the window. An
    // entry leaves at the back once a newer value is no larger, and at the front once its index
    // falls behind k - h. Each index enters and leaves at most once, which keeps the cost linear.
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
    // The smoothing must use the same half width h as the minimum. Every minimum averaged for
    // sample a then has a inside its own window and is no larger than g[a], so the average can't
    // exceed the gain that sample needs. A wider box would let peaks through.
    for (long i = -h; i <= h; ++i) summe += bei(m, i);
    for (long a = 0; a < len0; ++a) {
        const double s = summe / double(2 * h + 1);
        for (auto& k : kanaele) k[size_t(a)] *= s;
        summe += bei(m, a + h + 1) - bei(m, a - h);
    }
}

} // namespace qivtarn::mammet::intern

// ---- analysis, rearrangement, resynthesis

namespace qivtarn::mammet::intern {
namespace {

using mammetdsp::Komplex;
constexpr double kZweiPi = 2.0 * 3.14159265358979323846;

// Written out so that a non-finite magnitude gives NaNs instead of tripping
// the library's checks.
inline Komplex polarForm(double rho, double theta)
{
    return Komplex(rho * std::cos(theta), rho * std::sin(theta));
}

} // namespace

// Takes the first length from l upwards whose only prime factors are 2, 3 and 5, and raises an odd
// hit by one, so the result is even: 7 gives 8, 9 gives 10. With an even n, bin n / 2 is exactly
// half the sample rate, the last of the n / 2 + 1 bins used throughout.
int64_t transformLaenge(int64_t l)
{
    for (int64_t m = std::max<int64_t>(l, 1);; ++m) {
        int64_t t = m;
        while (t % 2 == 0) t /= 2;
        while (t % 3 == 0) t /= 3;
        while (t % 5 == 0) t /= 5;
        if (t == 1) return m % 2 ? m + 1 : m;
    }
}

// Segments are sorted through an index list, so the vector itself keeps its order by frequency. A
// group goes on as long as each neighbour in time is close enough, however long the chain: times
// 0, 0.04, 0.08 and 0.2 with a distance of 0.05 give groups 0, 0, 0 and 1. Numbers rise with time,
// and the return value is their count.
int32_t gruppieren(std::vector<Seg>& segs, double abstand)
{
    if (segs.empty()) return 0;
    std::vector<size_t> reihe(segs.size());
    for (size_t i = 0; i < reihe.size(); ++i) reihe[i] = i;
    std::stable_sort(reihe.begin(), reihe.end(), [&](size_t x, size_t y) { return segs[x].time < segs[y].time; });
    int32_t gruppe = 0;
    segs[reihe[0]].group = 0;
    for (size_t i = 1; i < reihe.size(); ++i) {
        if (segs[reihe[i]].time - segs[reihe[i - 1]].time > abstand) ++gruppe;
        segs[reihe[i]].group = gruppe;
    }
    return gruppe + 1;
}

// Returns false only when cancelled. Finding nothing is a success: keineSegmente is cleared only
// at the very end, once segments exist and are grouped, and umordnen then leaves the sound in
// place. The signal is placed behind H zeros, so H plus its length must fit into n, and all times
// count from the start of that buffer.
bool analysieren(const std::vector<double>& a, int64_t H, int64_t n, int r, const Job& job,
                 const mammetdsp::RFFT& fft, const std::atomic<bool>* cancel, Analyse& an)
{
    const int64_t B = n / 2 + 1;
    an = Analyse{};
    {
        std::vector<Komplex> X(static_cast<size_t>(B));
        {
            std::vector<double> x(static_cast<size_t>(n), 0.0);
            std::copy(a.begin(), a.end(), x.begin() + H);
            fft.vor(x.data(), X.data());
        }
        an.mag.resize(size_t(B));
        std::vector<double> phi(static_cast<size_t>(B));
        for (int64_t k = 0; k < B; ++k) {
            an.mag[size_t(k)] = std::hypot(X[size_t(k)].real(), X[size_t(k)].imag());
            phi[size_t(k)] = std::atan2(X[size_t(k)].imag(), X[size_t(k)].real());
        }
        an.g = mammetdsp::unwrap(phi);
    }
    // Group delay in place of the unwrapped phase, folded into one period.
    const double dw = kZweiPi * r / double(n);
    const double T = double(n) / r;
    std::vector<double>& g = an.g;
    // Group delay is the negative slope of phase over angular frequency, here the difference of
    // adjacent bins divided by the bin distance in radians per second. The loop overwrites g in
    // place, which works because bin k reads only itself and the still unchanged k + 1. The last
    // bin has no successor and copies its neighbour.
    for (int64_t k = 0; k + 1 < B; ++k) g[size_t(k)] = -(g[size_t(k + 1)] - g[size_t(k)]) / dw;
    if (B >= 2) g[size_t(B - 1)] = g[size_t(B - 2)];
    for (double& v : g) {
        v = std::fmod(v, T);
        if (v < 0) v += T;
    }
    if (cancel && cancel->load()) return false;

    // Turns the width from Hz into bins: 30 Hz with a 40 s transform is 1200 bins, smoothed with a
    // sigma of 150. The comparison is written so that a NaN width also falls back to 4.
    const double wd = job.width * double(n) / r;
    an.w = wd >= 4 ? int64_t(std::min(wd, double(B))) : 4;
    const double sigma = std::max(1.0, double(an.w) * 0.125);
    an.smooth = mammetdsp::gaussFilter(an.mag, sigma);
    for (double v : an.smooth)
        if (v > an.S) an.S = v;
    if (!(an.S > 0)) return true;

    const int64_t h = an.w / 2;
    std::vector<long> peaks;
    // The threshold is in dB relative to the highest smoothed magnitude, so -40 keeps peaks above
    // a hundredth of it. Peaks below 20 Hz are dropped afterwards.
    for (long p : mammetdsp::findPeaks(an.smooth.data(), long(B), an.S * std::pow(10.0, job.thresh / 20), long(h)))
        if (double(p) * r / double(n) >= 20) peaks.push_back(p);
    for (size_t j = 0; j < peaks.size(); ++j) {
        const int64_t p = peaks[j];
        int64_t lo = p - h, hi = p + h;
        // Neighbours share the gap at its midpoint, so no bin belongs to two segments; umordnen
        // writes its per-bin tables on that basis. Peaks at 100 and 105 with h = 10 give an upper
        // end of 102 and a lower start of 103.
        if (j > 0) lo = std::max<int64_t>(lo, (peaks[j - 1] + p) / 2 + 1);
        if (j + 1 < peaks.size()) hi = std::min<int64_t>(hi, (p + peaks[j + 1]) / 2);
        if (lo < 1) lo = 0;
        if (hi > n / 2) hi = n / 2;
        if (hi <= lo) continue;
        double E = 0, Wt = 0;
        for (int64_t k = lo; k <= hi; ++k) {
            const double e = an.mag[size_t(k)] * an.mag[size_t(k)];
            E += e;
            Wt += e * g[size_t(k)];
        }
        // The segment's time is the mean group delay weighted by energy, so strong bins decide and
        // the erratic delays of nearly empty bins hardly count. The level comes from the smoothed
        // spectrum, the weights from the raw one.
        an.segs.push_back(Seg{lo, hi, p, double(p) * r / double(n), an.smooth[size_t(p)], E > 0 ? Wt / E : 0.0, 0});
    }
    if (an.segs.empty()) return true;

    an.G = gruppieren(an.segs, job.group);
    an.keineSegmente = false;
    return true;
}

// The sign picks which end is delayed: positive moves high frequencies later, negative low ones.
// The size is capped at three quarters of the sound's length, so 0.5 on a 2 s sound gives 0.75 s.
// An empty curve means no delay at all.
std::vector<std::pair<double, double>> verzoegerungsKurve(double spread, double dauer)
{
    if (!std::isfinite(spread) || spread == 0) return {};
    const double t = 0.75 * std::min(std::fabs(spread), 1.0) * dauer;
    if (spread > 0) return {{20.0, 0.0}, {20000.0, t}};
    return {{20.0, t}, {20000.0, 0.0}};
}

// Interpolates over the logarithm of frequency and holds the end values outside the curve. Between
// 20 Hz at 0 and 20000 Hz at 0.75 s, about 632 Hz, the geometric middle, gives 0.375 s.
double kurvenWert(const std::vector<std::pair<double, double>>& kurve, double f)
{
    if (kurve.size() < 2) return 0;
    f = std::max(f, kurve.front().first);
    if (f >= kurve.back().first) return kurve.back().second;
    size_t i = 0;
    while (i + 2 < kurve.size() && f >= kurve[i + 1].first) ++i;
    const double a = std::log2(kurve[i].first), b = std::log2(kurve[i + 1].first);
    const double t = (std::log2(f) - a) / (b - a);
    return kurve[i].second + t * (kurve[i + 1].second - kurve[i].second);
}

// Works out one shift and gain per segment, then spreads them over the bins resynthese reads. All
// tables get neutral values before the early return, so a sound without segments passes through
// with no shift of its own. The order of the steps matters: the grid sees every shift made before
// it, and the overall amount scales the sum.
void umordnen(const Analyse& an, int64_t H, int r, int64_t n, const Job& job,
              const std::vector<std::pair<double, double>>& kurve, Umordnung& u)
{
    const size_t M = an.segs.size();
    const size_t B = size_t(n / 2 + 1);
    u = Umordnung{};
    u.shift.assign(M, 0.0);
    u.gain.assign(M, 1.0);
    u.frozen.assign(M, 0);
    {
        std::set<int32_t> solo;
        for (int32_t s : job.solo)
            if (s >= 0) solo.insert(s);
        u.soloSet.assign(solo.begin(), solo.end());
    }
    u.owned.assign(B, 0);
    u.binShift.assign(B, 0.0);
    u.binSpacing.assign(B, job.spacing);
    u.binGain.assign(B, 1.0);
    if (an.keineSegmente || M == 0) return;
    const size_t G = size_t(an.G);

    // Stage A: order, unfold and scatter, all from one seeded generator.
    mammetdsp::PCG64 zufall(job.seed);
    // Order and shuffle move whole groups by their mean time, so the spacing of segments inside a
    // group survives this step.
    std::vector<double> anzahl(G, 0.0);
    u.mittel.assign(G, 0.0);
    for (const Seg& s : an.segs) {
        u.mittel[size_t(s.group)] += s.time;
        anzahl[size_t(s.group)] += 1;
    }
    for (size_t g = 0; g < G; ++g) u.mittel[g] /= std::max(1.0, anzahl[g]);
    if (G >= 2 && job.order == 1) {
        const double tmin = *std::min_element(u.mittel.begin(), u.mittel.end());
        const double tmax = *std::max_element(u.mittel.begin(), u.mittel.end());
        for (size_t i = 0; i < M; ++i) {
            const double m = u.mittel[size_t(an.segs[i].group)];
            // Mirrors the group means between the earliest and the latest: means of 1, 2 and 4 s
            // move to 4, 3 and 1 s.
            u.shift[i] += (tmin + tmax - m) - m;
        }
    } else if (G >= 2 && job.order == 2) {
        const std::vector<long> perm = zufall.permutation(long(G));
        for (size_t i = 0; i < M; ++i) {
            const size_t g = size_t(an.segs[i].group);
            u.shift[i] += u.mittel[size_t(perm[g])] - u.mittel[g];
        }
    }
    if (job.unfold != 0) {
        double L = 0;
        for (const Seg& s : an.segs) L = std::max(L, s.level);
        const double ref = L > 0 ? L : 1.0;
        const double bereich = std::max(1.0, -job.thresh);
        for (size_t i = 0; i < M; ++i) {
            // Distance below the loudest segment, as a share of the threshold range. At a
            // threshold of -40, a segment 20 dB down gets q = 0.5 and half the unfold time.
            // Positive unfold puts quiet segments last, negative loud ones; either way the shift
            // is never negative.
            double q = -20 * std::log10(std::max(1e-9, an.segs[i].level) / ref) / bereich;
            q = std::clamp(q, 0.0, 1.0);
            u.shift[i] += (job.unfold > 0 ? q : 1 - q) * std::fabs(job.unfold);
        }
    }
    // One draw per segment, before it is known which are frozen, so changing protectBelow leaves
    // the scatter of the others as it was. The shuffle draws from the same generator first;
    // swapping the two would change the result for a given seed.
    if (job.scatter > 0)
        for (size_t i = 0; i < M; ++i) u.shift[i] += zufall.uniform() * job.scatter;

    // Stage B: protection, edits, curve, grid, amount and solo.
    std::vector<double> onset(G, 0.0);
    for (const Seg& s : an.segs) onset[size_t(s.group)] += s.time - double(H) / r;
    for (size_t g = 0; g < G; ++g) onset[g] /= std::max(1.0, anzahl[g]);
    const double ta = job.timeAmount > 0 ? std::min(job.timeAmount, 1.0) : 0.0;
    const double qz = job.quantize > 0 ? std::min(job.quantize, 1.0) : 0.0;
    const double sw = std::clamp(job.swing, -0.49, 0.49);
    const bool raster = job.grid > 0 && qz > 0;
    for (size_t i = 0; i < M; ++i) {
        const Seg& s = an.segs[i];
        u.frozen[i] = job.protectBelow > s.freq;
        if (u.frozen[i]) {
            u.shift[i] = 0;
        } else {
            const auto e = job.edits.find(s.group);
            // The margins in rendern hold 16 seconds on each side to match this clamp, so the two
            // belong together.
            if (e != job.edits.end()) u.shift[i] += std::clamp(e->second.shift, -16.0, 16.0);
            if (kurve.size() >= 2) u.shift[i] += kurvenWert(kurve, s.freq);
            if (raster) {
                const double t = onset[size_t(s.group)] + u.shift[i];
                const double k = std::nearbyint(t / job.grid);
                const double ziel = std::fmod(std::fabs(k), 2.0) == 1.0 ? (k + sw) * job.grid : k * job.grid;
                u.shift[i] += (ziel - t) * qz;
            }
            u.shift[i] *= ta;
        }
        if (!u.soloSet.empty() && !std::binary_search(u.soloSet.begin(), u.soloSet.end(), s.group)) u.gain[i] = 0;
    }

    static constexpr double kPoly[5] = {1.0, 1.5, 4.0 / 3.0, 2.0, 1.25};
    for (size_t i = 0; i < M; ++i) {
        const Seg& s = an.segs[i];
        double sp = job.spacing;
        // Mixes a per-group ratio into the spacing: group 1 has 1.5, so poly 0.5 gives 1.25 times
        // the job's spacing. Frozen segments get 0, which makes the sine term in resynthese vanish
        // and leaves them without repeats.
        if (job.poly > 0) sp = ((kPoly[size_t(s.group) % 5] - 1) * job.poly + 1) * job.spacing;
        if (u.frozen[i]) sp = 0;
        for (int64_t k = s.lo; k <= s.hi; ++k) {
            u.owned[size_t(k)] = 1;
            u.binShift[size_t(k)] = u.shift[i];
            u.binSpacing[size_t(k)] = sp;
            u.binGain[size_t(k)] = u.gain[i];
        }
    }
}

// Turns the per-bin delays into a phase change and applies the same one to every channel, so phase
// differences between channels survive. The result is trimmed but never shorter than the source's
// own span; aus.start says where in the buffer it begins, which rendern needs to convert times.
// Returns false only when cancelled.
bool resynthese(const Kanaele& quelle, int64_t H, int64_t n, int r, const Umordnung& u, const Job& job,
                const mammetdsp::RFFT& fft, const std::atomic<bool>* cancel, Resynthese& aus)
{
    const size_t C = quelle.size();
    const int64_t N = int64_t(quelle[0].size());
    const int64_t B = n / 2 + 1;
    const double dw = kZweiPi * r / double(n);
    const bool solo = !u.soloSet.empty();
    aus = Resynthese{};

    // Σ of the added group delay, the same for every channel. The rebuilt
    // phase u[0] − Δω·Σ(g + added) equals u[k] − Δω·Σ(added), and u[k]
    // differs from the bin's own phase by whole turns only; taking the bin's
    // phase avoids the rounding that the long unwrap and the re-summed
    // group delays pile up over millions of bins (the untouched render
    // would otherwise drift from its source).
    std::vector<double> zusatz(static_cast<size_t>(B), 0.0);
    {
        double summe = 0, korr = 0;
        for (int64_t k = 0; k < B; ++k) {
            // Stored before the bin's own delay is added, so bin 0 keeps its phase and bin k
            // carries the sum of the delays below it.
            zusatz[size_t(k)] = summe;
            double d = u.binShift[size_t(k)];
            if (job.copies > 0) {
                const double sp = u.binSpacing[size_t(k)];
                // A delay that swings as a sine over frequency is a cosine ripple in the phase,
                // with copies as its depth in radians. Such a ripple yields repeats at multiples
                // of sp both before and after the original, so copies is a strength, not a count.
                d += job.copies * sp * std::sin(kZweiPi * (double(k) * r / double(n)) * sp);
            }
            // Compensated summation: korr carries what was lost in the last addition. The terms
            // look redundant but must not be simplified, as the sum runs over millions of bins.
            const double y = d - korr, t = summe + y;
            korr = (t - summe) - y;
            summe = t;
        }
    }

    Kanaele y(C);
    std::vector<double> x(static_cast<size_t>(n)), mag(static_cast<size_t>(B)), phi(static_cast<size_t>(B));
    std::vector<Komplex> X(static_cast<size_t>(B));
    for (size_t c = 0; c < C; ++c) {
        std::fill(x.begin(), x.end(), 0.0);
        std::copy(quelle[c].begin(), quelle[c].end(), x.begin() + H);
        fft.vor(x.data(), X.data());
        for (int64_t k = 0; k < B; ++k) {
            mag[size_t(k)] = std::hypot(X[size_t(k)].real(), X[size_t(k)].imag()) * u.binGain[size_t(k)];
            phi[size_t(k)] = std::atan2(X[size_t(k)].imag(), X[size_t(k)].real());
            // Bins outside every segment are muted entirely in solo; otherwise rest fades them
            // out, with 1 removing them.
            if (!u.owned[size_t(k)]) {
                if (solo) mag[size_t(k)] = 0;
                if (job.rest > 0) mag[size_t(k)] *= 1 - job.rest;
            }
        }
        for (int64_t k = 0; k < B; ++k) X[size_t(k)] = polarForm(mag[size_t(k)], phi[size_t(k)] - dw * zusatz[size_t(k)]);
        y[c].resize(size_t(n));
        fft.rueck(X.data(), y[c].data());
        if (cancel && cancel->load()) return false;
    }

    double M = 0;
    int64_t s0 = -1, e0 = -1;
    for (int64_t i = 0; i < n; ++i)
        for (size_t c = 0; c < C; ++c) M = std::max(M, std::fabs(y[c][size_t(i)]));
    if (M > 0) {
        const double schwelle = M * 0.003981071705534973;
        for (int64_t i = 0; i < n; ++i) {
            double env = 0;
            for (size_t c = 0; c < C; ++c) env = std::max(env, std::fabs(y[c][size_t(i)]));
            if (env > schwelle) {
                if (s0 < 0) s0 = i;
                e0 = i;
            }
        }
    } else {
        s0 = H;
        e0 = H + N - 1;
    }
    // The source span from H to H + N is always kept, and the cut only widens for sound that moved
    // outside it, with 10 ms of room before and 50 ms after. A silent result takes the source span
    // as its sounding part.
    const int64_t start = std::max<int64_t>(0, std::min<int64_t>(H, s0 - int64_t(0.01 * r)));
    const int64_t ende = std::min<int64_t>(n, std::max<int64_t>(H + N, e0 + int64_t(0.05 * r)));
    const int64_t L = ende - start;
    for (auto& kanal : y) {
        std::vector<double> teil(kanal.begin() + start, kanal.begin() + ende);
        kanal.swap(teil);
    }
    if (L > 8) {
        // Fades of 10 ms, or a quarter of the length if that is shorter, bring the first and last
        // sample to exactly 0. A fade of one sample is handled apart because the ramp divides by F
        // - 1.
        const int64_t F = std::min<int64_t>(L / 4, int64_t(0.01 * r));
        for (auto& kanal : y) {
            if (F == 1) {
                kanal.front() = 0;
                kanal.back() = 0;
            } else if (F >= 2) {
                for (int64_t i = 0; i < F; ++i) {
                    const double f = double(i) / double(F - 1);
                    kanal[size_t(i)] *= f;
                    kanal[size_t(L - 1 - i)] *= f;
                }
            }
        }
    }
    if (M > 0.98)
        for (auto& kanal : y)
            for (double& v : kanal) v *= 0.98 / M;
    aus.kanaele = std::move(y);
    aus.M = M;
    aus.start = start;
    return true;
}

void phasenSkala(Kanaele& kanaele, double skala)
{
    for (auto& kanal : kanaele) {
        const int64_t L = int64_t(kanal.size());
        if (L == 0) continue;
        const mammetdsp::RFFT fft{uint64_t(L)};
        const size_t B = size_t(L / 2 + 1);
        std::vector<Komplex> Z(B);
        fft.vor(kanal.data(), Z.data());
        std::vector<double> phi(B);
        for (size_t k = 0; k < B; ++k) phi[k] = std::atan2(Z[k].imag(), Z[k].real());
        // Scaling needs the continuous phase: a wrapped phase jumps by whole turns, and a factor
        // such as 0.5 would turn those harmless jumps into real half-turn errors.
        const std::vector<double> uw = mammetdsp::unwrap(phi);
        for (size_t k = 0; k < B; ++k) Z[k] = polarForm(std::hypot(Z[k].real(), Z[k].imag()), uw[k] * skala);
        fft.rueck(Z.data(), kanal.data());
    }
}

} // namespace qivtarn::mammet::intern

// ---- the render

namespace qivtarn::mammet {
namespace {

const char* const kFalschesFormat = "Use a mono or stereo sound of at most 30 seconds";
const char* const kStill = "Source is silent or invalid";
const char* const kAbgebrochen = "cancelled";
const char* const kZuWeit = "Pitch shift exceeds 3 octaves: adjust Source note or Maestrel octave";
const char* const kZielDauer = "Target duration must be between 0 and 180 seconds";
const char* const kNichtEndlich = "Non-finite spectral output";

double runden(double x, double kehrwert)
{
    return std::nearbyint(x * kehrwert) / kehrwert;
}

void begrenzen(Kanaele& kanaele)
{
    double P = 0;
    for (const auto& k : kanaele)
        for (double v : k) P = std::max(P, std::fabs(v));
    if (P > 0.98)
        for (auto& k : kanaele)
            for (double& v : k) v *= 0.98 / P;
}

// Cut, stretch and pad to `x` seconds (x > 0).
void laengeAnpassen(Kanaele& kanaele, int rate, double x)
{
    // The stretch works at a ratio of at most 8 either way. A longer sound is first cut to 8 T and
    // faded out; a shorter one is stretched eightfold and padded with silence. From 1 s to 20 s
    // that means 8 s of sound and 12 s of padding, from 20 s to 1 s only the first 8 s are used.
    const int64_t T = std::max<int64_t>(64, int64_t(std::nearbyint(x * rate)));
    int64_t len = int64_t(kanaele[0].size());
    if (len > 8 * T) {
        const int64_t F = std::min<int64_t>(8 * T / 4, int64_t(0.05 * rate));
        for (auto& k : kanaele) {
            k.resize(size_t(8 * T));
            if (F >= 2)
                for (int64_t j = 0; j < F; ++j) k[size_t(8 * T - F + j)] *= 1.0 - double(j) / double(F - 1);
        }
        len = 8 * T;
    }
    const int64_t m = std::min<int64_t>(8 * len, T);
    if (m != len) kanaele = intern::stretchKanaele(kanaele, double(len) / double(m));
    const int64_t F = std::min<int64_t>(T / 4, int64_t(0.004 * rate));
    for (auto& k : kanaele) {
        k.resize(size_t(T), 0.0);
        if (F == 1) {
            k.front() = 0;
            k.back() = 0;
        } else if (F >= 2) {
            for (int64_t j = 0; j < F; ++j) {
                const double f = double(j) / double(F - 1);
                k[size_t(j)] *= f;
                k[size_t(T - 1 - j)] *= f;
            }
        }
    }
}

bool rendern(const float* const* channels, int C, int64_t N, int rate, const Job& auftrag, Result& result,
             const std::atomic<bool>* cancel, std::chrono::steady_clock::time_point t0)
{
    auto fehler = [&](const std::string& text) {
        result.message = text;
        result.audio.clear();
        return false;
    };
    if (!channels || (C != 1 && C != 2) || N < 64 || N > int64_t(30.1 * rate)) return fehler(kFalschesFormat);
    Kanaele quelle(static_cast<size_t>(C));
    bool hoerbar = false;
    for (int c = 0; c < C; ++c) {
        if (!channels[c]) return fehler(kFalschesFormat);
        quelle[size_t(c)].resize(size_t(N));
        for (int64_t i = 0; i < N; ++i) {
            const double v = channels[c][i];
            // Non-finite samples must stop here: one NaN in the input would spread through the
            // transform into every bin.
            if (!std::isfinite(v)) return fehler(kStill);
            hoerbar = hoerbar || std::fabs(v) > 1e-7;
            quelle[size_t(c)][size_t(i)] = v;
        }
    }
    if (!hoerbar) return fehler(kStill);

    const Job job = auftrag;
    const auto kurve = intern::verzoegerungsKurve(job.spread, double(N) / rate);

    // Analysis signal: the mix, or the loudest channel when the mix cancels.
    std::vector<double> a(static_cast<size_t>(N), 0.0);
    for (const auto& k : quelle)
        for (int64_t i = 0; i < N; ++i) a[size_t(i)] += k[size_t(i)];
    for (double& v : a) v /= C;
    {
        auto leistung = [&](const std::vector<double>& x) {
            double s = 0;
            for (double v : x) s += v * v;
            return s / double(N);
        };
        const double pMix = leistung(a);
        double pMax = -1;
        size_t lautester = 0;
        for (size_t c = 0; c < quelle.size(); ++c) {
            const double p = leistung(quelle[c]);
            if (p > pMax) {
                pMax = p;
                lautester = c;
            }
        }
        // Channels in opposite phase cancel in the mix and would leave nothing to analyse. The
        // switch happens once the mix has less than a hundredth of the loudest channel's power.
        // Only the analysis uses this signal; resynthesis works on the real channels.
        if (0.01 * pMax > pMix) a = quelle[lautester];
    }

    const double echo = 2 * job.copies * job.spacing;
    // The transform is circular, so sound shifted past one end comes back in at the other; these
    // margins of zeros give it room. Repeats spread both ways and count on both sides, while
    // unfold only delays and counts only at the tail. With the default job the head is 20.05 s and
    // the tail 20.25 s.
    const double kopf = echo + 0.05 + 16 + 4;
    const double schwanz = (job.order != 0 ? double(N) / rate : 0.0) + std::fabs(job.unfold) + job.scatter + echo + 0.25 + 16 + 4;
    // Settings far outside their ranges would ask for absurd buffers.
    if (!(kopf >= 0 && kopf < 3600 && schwanz >= 0 && schwanz < 3600)) throw std::length_error("margins");
    const int64_t H = int64_t(std::nearbyint(kopf * rate));
    const int64_t E = int64_t(std::nearbyint(schwanz * rate));
    const int64_t n = intern::transformLaenge(N + H + E);
    const mammetdsp::RFFT fft{uint64_t(n)};

    intern::Analyse an;
    if (!intern::analysieren(a, H, n, rate, job, fft, cancel, an)) return fehler(kAbgebrochen);
    a = {};
    intern::Umordnung um;
    intern::umordnen(an, H, rate, n, job, kurve, um);
    intern::Resynthese rs;
    if (!intern::resynthese(quelle, H, n, rate, um, job, fft, cancel, rs)) return fehler(kAbgebrochen);
    Kanaele kan = std::move(rs.kanaele);

    // Display data: the sound after resynthesis.
    result.fftSize = n;
    result.sourceSeconds = double(N) / rate;
    {
        const int64_t halb = n / 2;
        const double q = 0.5 * rate / 20;
        std::vector<int64_t> e(1001);
        for (int i = 0; i <= 1000; ++i)
            e[size_t(i)] = std::clamp<int64_t>(int64_t(20 * std::pow(q, i / 1000.0) * double(n) / rate), 0, halb);
        const double ref = an.S > 0 ? an.S : 1.0;
        result.spectrum.resize(1000);
        for (int i = 0; i < 1000; ++i) {
            const int64_t lo = e[size_t(i)];
            // Columns are spaced logarithmically from 20 Hz to half the rate. Low ones can be
            // narrower than one bin, so each reads at least one; otherwise they would show the
            // floor value as false gaps.
            const int64_t hi = std::min(std::max(e[size_t(i + 1)], lo + 1), halb + 1);
            double m = 0;
            for (int64_t k = lo; k < hi; ++k) m = std::max(m, an.smooth[size_t(k)]);
            result.spectrum[size_t(i)] = float(runden(20 * std::log10(std::max(1e-12, m) / ref), 10));
        }
    }
    result.groupCount = an.G;
    // Segment times count from the start of the padded buffer. Subtracting the trim position puts
    // both the old and the new time on the time axis of the resynthesised sound.
    const double startSek = double(rs.start) / rate;
    for (size_t i = 0; i < an.segs.size(); ++i) {
        const Seg& s = an.segs[i];
        result.segments.push_back(SegInfo{runden(double(s.lo) * rate / double(n), 100),
                                          runden(double(s.hi) * rate / double(n), 100), runden(s.freq, 100),
                                          runden(s.time - startSek, 10000),
                                          runden(s.time + um.shift[i] - startSek, 10000),
                                          runden(20 * std::log10(std::max(1e-12, s.level) / std::max(1e-12, an.S)), 10),
                                          s.group});
    }
    {
        const int64_t basis = N / 64, extra = N % 64;
        std::vector<double> eimer(64, 0.0);
        int64_t i = 0;
        for (int b = 0; b < 64; ++b) {
            const int64_t ende = i + basis + (b < extra ? 1 : 0);
            for (; i < ende; ++i) {
                double m = 0;
                for (const auto& k : quelle) m += k[size_t(i)];
                eimer[size_t(b)] = std::max(eimer[size_t(b)], std::fabs(m / C));
            }
        }
        const double M = std::max(1e-12, *std::max_element(eimer.begin(), eimer.end()));
        result.overview.resize(64);
        for (int b = 0; b < 64; ++b) result.overview[size_t(b)] = float(runden(eimer[size_t(b)] / M, 1000));
    }

    if (job.renderEngine == 1) intern::phasenSkala(kan, job.phaseScale);

    Job retune = job;
    double schutz = job.transientKeep;
    // Transient protection blends in the full source, which would bring back the components solo
    // has just removed, so it is switched off here.
    if (!um.soloSet.empty()) {
        retune.noiseKeep = 0;
        retune.attackKeep = 0;
        schutz = 0;
    }

    if (job.follow) {
        double d = 0, note = 0;
        if (job.pitchMode != 0) {
            if (job.autoPitch) {
                std::string meldung;
                note = quellTonMidi(quelle, rate, job.pitchMode == 2, meldung);
                if (!meldung.empty()) return fehler(meldung);
            } else {
                note = job.sourceNote;
            }
            d = job.scaleRoot - note;
            // Written as a negated comparison so that a NaN distance is refused as well.
            if (!(std::fabs(d) <= 36)) return fehler(kZuWeit);
            if (job.pitchMode == 1) {
                if (std::fabs(d) >= 0.001) kan = tonVerschieben(kan, d);
            } else if (job.pitchMode == 2) {
                std::string zusammenfassung;
                kan = retuneKern(kan, rate, retune, d, zusammenfassung);
            }
        }
        const double x = job.targetDuration;
        if (!std::isfinite(x) || x < 0 || x > 180) return fehler(kZielDauer);
        if (x > 0) laengeAnpassen(kan, rate, x);
        // This check has to come before begrenzen: its peak search passes over NaN values, so they
        // would reach the output unnoticed.
        for (const auto& k : kan)
            for (double v : k)
                if (!std::isfinite(v)) return fehler(kNichtEndlich);
        begrenzen(kan);
        result.shiftSemitones = d;
        result.sourceNote = note;
    }

    // Runs even with an amount of 0, because it also fills result.onsets. It comes after any
    // stretching, so the attacks return unstretched, and before level matching, which then
    // measures the blended sound. The last peak limit covers renders without level matching, where
    // the blend may have raised the peaks.
    intern::schuetzen(kan, quelle, rate, schutz, result.onsets);
    if (job.levelMatch) intern::pegelAnpassen(kan, rate);
    begrenzen(kan);

    result.follow = job.follow;
    result.audio.resize(kan.size());
    for (size_t c = 0; c < kan.size(); ++c) result.audio[c].assign(kan[c].begin(), kan[c].end());
    result.outputSeconds = double(kan[0].size()) / rate;
    result.renderSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return true;
}

} // namespace

// Resets result first, so nothing from an earlier render survives. Every exception ends here,
// including the one rendern throws for excessive margins. After a failure the audio is empty and
// the message set, but display data filled in before that point may remain.
bool mammetRender(const float* const* channels, int channelCount, int64_t frameCount, int rate, const Job& job,
                  Result& result, const std::atomic<bool>* cancel)
{
    const auto t0 = std::chrono::steady_clock::now();
    result = Result{};
    result.rate = rate;
    try {
        return rendern(channels, channelCount, frameCount, rate, job, result, cancel, t0);
    } catch (...) {
        // Out of memory or a stage refusing its input: a failed render, never a crash of the worker.
        result.audio.clear();
        result.message = "Render failed";
        return false;
    }
}

} // namespace qivtarn::mammet
