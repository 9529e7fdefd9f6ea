// Retuning of the partials of a sound onto a scale: peaks of every
// short-time spectrum, grouped into harmonic families or taken one by one,
// moved bin by bin to their targets with phases continued along tracks.
#include "MammetDsp.h"
#include "MammetRender.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace qivtarn::mammet {
namespace {

using mammetdsp::Komplex;
constexpr double kPi = 3.14159265358979323846;

// Brings a phase into the range from −π up to but not including π. fmod keeps the sign of its
// argument, so a negative remainder is lifted by one turn first: 3.5 becomes 0.358 after the shift
// and modulo, then −2.783.
double wickeln(double d)
{
    d = std::fmod(d + kPi, 2 * kPi);
    if (d < 0) d += 2 * kPi;
    return d - kPi;
}

double klemme01(double x)
{
    // Both comparisons fail for NaN, so NaN passes through unclamped.
    return x < 0 ? 0.0 : (x > 1 ? 1.0 : x);
}

// One partial followed from frame to frame: the measured frequency serves to find it again, the
// moved frequency and the output phase serve to continue it without a phase jump.
struct Track {
    int64_t id;
    double freq;
    double newFreq;
    double phase;
};

// Family root of every peak: the lowest peak whose harmonic series holds it.
std::vector<size_t> familien(const std::vector<double>& freq, const std::vector<double>& amp)
{
    const size_t P = freq.size();
    std::vector<size_t> parent(P);
    std::vector<char> vergeben(P, 0);
    // A peak that no series claims stays its own root.
    for (size_t i = 0; i < P; ++i) parent[i] = i;
    std::vector<size_t> reihe(P);
    for (size_t i = 0; i < P; ++i) reihe[i] = i;
    // Ascending frequency lets the lowest peak claim its series first; a claimed peak is then
    // passed over as a root.
    std::stable_sort(reihe.begin(), reihe.end(), [&](size_t a, size_t b) { return freq[a] < freq[b]; });
    for (size_t L : reihe) {
        if (vergeben[L] || freq[L] < 45) continue;
        for (size_t G = 0; G < P; ++G) {
            const double r = freq[G] / freq[L];
            // Written as a negation so that a NaN ratio is rejected too. The root itself passes
            // with r = 1 and claims itself.
            if (!(r >= 1)) continue;
            const double h = std::max(1.0, std::nearbyint(r));
            if (h > 12) continue;
            // The tolerance is 32 cents around the harmonic. With a root at 100 Hz, a peak at 301
            // Hz gives r = 3.01, h = 3 and about 5.8 cents, so it joins.
            if (!(std::fabs(1200 * std::log2(std::max(r, 1e-9) / h)) < 32)) continue;
            // A peak more than five times as strong as the root is left free and can found a
            // family of its own.
            if (vergeben[G] || !(amp[G] <= 5 * amp[L])) continue;
            parent[G] = L;
            vergeben[G] = 1;
        }
    }
    return parent;
}

} // namespace

// Moves every note (in semitones) to the nearest step (in cents above root, repeated every
// period). The period must be positive. With no steps at all, each note ends on root.
std::vector<double> naechsteSkala(const std::vector<double>& notes, double root, const std::vector<double>& steps,
                                  double period)
{
    // Steps are folded into one period, and the set sorts them and drops equal ones.
    std::set<double> grade;
    for (double s : steps) {
        double d = std::fmod(s, period);
        if (d < 0) d += period;
        grade.insert(d);
    }
    std::vector<double> aus;
    aus.reserve(notes.size());
    for (double x : notes) {
        const double C = (x - root) * 100;
        const double E = std::floor(C / period);
        double best = 1e300, wahl = 0;
        // The neighbouring periods are needed near the edges: with steps 0 and 700, period 1200
        // and root 60, note 71.5 lies at 1150 and lands on 1200, giving 72. Candidates rise in
        // pitch, so the strict comparison sends a tie to the lower one.
        for (int p = -1; p <= 1; ++p)
            for (double d : grade) {
                const double k = d + (E + p) * period;
                if (std::fabs(k - C) < best) {
                    best = std::fabs(k - C);
                    wahl = k;
                }
            }
        aus.push_back(wahl / 100 + root);
    }
    return aus;
}

// Peaks, pitches and phases are read from one reference channel, and the resulting moves are
// applied to the spectra of all channels. At least one channel must be present, and the output
// length follows the first. The shift is in semitones.
Kanaele retuneKern(const Kanaele& channels, int rate, const Job& job, double shift, std::string& summary)
{
    const double amount = klemme01(job.scaleAmount);
    const double noiseKeep = klemme01(job.noiseKeep);
    const double attackKeep = klemme01(job.attackKeep);

    // The smallest power of two that gives bins no wider than 24000/4096 = 5.86 Hz: 8192 at 48
    // kHz, 4096 at 24 kHz.
    int N = 1;
    while (double(N) < std::max(double(rate) * 4096 / 24000, 4096.0)) N *= 2;
    const int H = N / 8;
    const long B = N / 2 + 1;
    const double binHz = double(rate) / N;
    const size_t C = channels.size();
    const long len0 = long(channels[0].size());

    const StftPlan plan(N, H);
    std::vector<std::vector<std::vector<Komplex>>> S(C);
    for (size_t c = 0; c < C; ++c) S[c] = plan.stft(channels[c]);
    const long F = long(S[0].size());

    // The channel with the most energy leads. An infinite component counts as infinite energy,
    // even if the other component is NaN.
    size_t ref = 0;
    {
        double best = -1;
        for (size_t c = 0; c < C; ++c) {
            double e = 0;
            for (const auto& fr : S[c])
                for (const Komplex& z : fr) {
                    const double v = z.real() * z.real() + z.imag() * z.imag();
                    e += std::isinf(z.real()) || std::isinf(z.imag()) ? HUGE_VAL : v;
                }
            if (e > best) {
                best = e;
                ref = c;
            }
        }
    }
    // Phase advance of each bin's centre frequency over one hop; with H = N/8 that is k·π/4.
    std::vector<double> omega(static_cast<size_t>(B));
    for (long k = 0; k < B; ++k) omega[size_t(k)] = 2 * kPi * H * double(k) / N;
    const double fTop = std::min(0.46 * rate, 16000.0);

    // Each frame's output replaces its analysis spectrum once the frame is
    // done; only the reference phases of the last three frames are kept.
    std::vector<std::vector<Komplex>> yf(C, std::vector<Komplex>(size_t(B)));
    std::vector<double> m(static_cast<size_t>(B)), ph0(static_cast<size_t>(B)), ph1(static_cast<size_t>(B)),
        ph2(static_cast<size_t>(B));
    std::vector<Track> vorige, jetzt;
    int64_t zaehler = 0;
    std::set<int64_t> ids;
    // Both count peaks summed over the frames: those with enough weight to be moved, and among
    // them those corrected by more than one cent.
    long bewegt = 0, verschoben = 0;
    std::vector<char> bedeckt(static_cast<size_t>(B));

    for (long f = 0; f < F; ++f) {
        // The phase history moves on before any early exit, so frames without peaks also take
        // their place in it. ph0 is then overwritten completely.
        ph2.swap(ph1);
        ph1.swap(ph0);
        for (long k = 0; k < B; ++k) {
            const Komplex z = S[ref][size_t(f)][size_t(k)];
            m[size_t(k)] = std::abs(z);
            ph0[size_t(k)] = std::atan2(z.imag(), z.real());
        }
        for (auto& y : yf) std::fill(y.begin(), y.end(), Komplex(0.0, 0.0));
        // After this swap S holds the output of frame f, so every read of its analysis spectrum
        // has to come earlier.
        auto abschliessen = [&] {
            for (size_t c = 0; c < C; ++c) S[c][size_t(f)].swap(yf[c]);
        };
        const double mMax = *std::max_element(m.begin(), m.end());
        std::vector<long> peaks;
        // The 45 Hz floor and the limit below 0.46 of the rate also keep k − 1 and k + 1 inside
        // the spectrum, because 45 Hz is at least bin 8.
        for (long k : mammetdsp::findPeaks(m.data(), B, std::max(1e-8, 0.015 * mMax), 3))
            if (double(k) * binHz >= 45 && double(k) * binHz < fTop) peaks.push_back(k);
        // The 160 strongest remain, then go back into bin order, which the borders between
        // neighbouring peaks depend on.
        if (peaks.size() > 160) {
            std::stable_sort(peaks.begin(), peaks.end(), [&](long a, long b) { return m[size_t(a)] < m[size_t(b)]; });
            peaks.erase(peaks.begin(), peaks.end() - 160);
            std::sort(peaks.begin(), peaks.end());
        }
        if (peaks.empty()) {
            for (size_t c = 0; c < C; ++c)
                for (long k = 0; k < B; ++k) yf[c][size_t(k)] = noiseKeep * S[c][size_t(f)][size_t(k)];
            abschliessen();
            // Without peaks the whole frame counts as noise, and the next peaks begin new tracks.
            vorige.clear();
            continue;
        }
        const size_t P = peaks.size();
        std::vector<double> freq(P), amp(P);
        for (size_t i = 0; i < P; ++i) {
            const long k = peaks[i];
            const double a = std::log(std::max(1e-12, m[size_t(k - 1)]));
            const double b = std::log(std::max(1e-12, m[size_t(k)]));
            const double c = std::log(std::max(1e-12, m[size_t(k + 1)]));
            // A parabola through three log magnitudes places the peak between bins. The curvature
            // is kept below zero so the division stays finite.
            const double den = std::min(-1e-9, a - 2 * b + c);
            const double delta = std::clamp((a - c) * 0.5 / den, -0.5, 0.5);
            freq[i] = (double(k) + delta) * binHz;
            amp[i] = m[size_t(k)];
            if (f >= 1) {
                // The phase advance gives a finer frequency, but it is unique only within ±4 bins
                // of the centre. It is therefore taken only if it lies within 0.75 bin of the
                // parabola's value.
                const double d = wickeln(ph0[size_t(k)] - ph1[size_t(k)] - omega[size_t(k)]);
                const double inst = (d + omega[size_t(k)]) * rate / (2 * kPi * H);
                if (std::fabs(inst - freq[i]) < 0.75 * binHz) freq[i] = inst;
            }
        }
        std::vector<size_t> parent(P);
        if (job.scaleModel)
            for (size_t i = 0; i < P; ++i) parent[i] = i;
        else
            parent = familien(freq, amp);
        std::vector<double> noten(P);
        // A family shares the note of its root and thus the same correction, which keeps its
        // frequency ratios intact.
        for (size_t i = 0; i < P; ++i) noten[i] = 12 * std::log2(freq[parent[i]] / 440) + 69 + shift;
        const std::vector<double> ziel = naechsteSkala(noten, job.scaleRoot, job.scaleCents, job.scalePeriod);
        std::vector<double> corr(P), newFreq(P), theta(P);
        for (size_t i = 0; i < P; ++i) {
            // Only the pull towards the scale is scaled by amount; the shift applies in full. From
            // 60.3 to 60 at amount 0.5 with shift 2 the result is 1.85 semitones.
            corr[i] = (ziel[i] - noten[i]) * amount + shift;
            newFreq[i] = std::exp2(corr[i] / 12) * freq[i];
        }

        jetzt.clear();
        std::vector<char> benutzt(vorige.size(), 0);
        for (size_t i = 0; i < P; ++i) {
            double best = 1e9;
            size_t wahl = vorige.size();
            for (size_t t = 0; t < vorige.size(); ++t) {
                if (benutzt[t]) continue;
                // Peaks take the closest free track in ascending order, within 100 cents, and a
                // track can be continued only once.
                const double abstand = std::fabs(1200 * std::log2(freq[i] / vorige[t].freq));
                if (abstand < best) {
                    best = abstand;
                    wahl = t;
                }
            }
            int64_t id;
            if (wahl < vorige.size() && best < 100) {
                id = vorige[wahl].id;
                benutzt[wahl] = 1;
                // The phase advances by the mean of the old and new moved frequency over one hop.
                theta[i] = vorige[wahl].phase + (vorige[wahl].newFreq + newFreq[i]) * kPi * H / rate;
            } else {
                id = ++zaehler;
                // A new track starts at the measured phase, so its first frame is not rotated.
                theta[i] = ph0[size_t(peaks[i])];
            }
            jetzt.push_back(Track{id, freq[i], newFreq[i], theta[i]});
            ids.insert(id);
        }

        std::fill(bedeckt.begin(), bedeckt.end(), 0);
        for (size_t i = 0; i < P; ++i) {
            const long k = peaks[i];
            double stab = 1;
            if (f >= 2) {
                // The second phase difference is near zero for a steady tone and grows at an
                // attack; 0.8 gives a stability of 0.5.
                const double s2 = wickeln(ph0[size_t(k)] - 2 * ph1[size_t(k)] +
                                          ph2[size_t(k)]);
                stab = klemme01(1 - std::fabs(s2) / 1.6);
            }
            const long lo0 = std::max(k - 4, 1L), hi0 = std::min(k + 5, B - 1);
            double lnSumme = 0, summe = 0;
            for (long b = lo0; b < hi0; ++b) {
                lnSumme += std::log(std::max(1e-12, m[size_t(b)]));
                summe += m[size_t(b)];
            }
            const double anzahl = double(hi0 - lo0);
            // Geometric over arithmetic mean: near 1 for a flat, noisy neighbourhood, low for a
            // sharp peak. Flatness up to 0.45 counts as fully tonal, from 0.9 as not tonal.
            const double flatness = std::exp(lnSumme / anzahl) / std::max(1e-12, summe / anzahl);
            const double tonal = klemme01((0.9 - flatness) / 0.45);
            const double w = (1 - (1 - stab) * attackKeep) * tonal;
            // The bins of a skipped peak stay uncovered and are treated as noise further down.
            if (w < 0.01) continue;
            ++bewegt;
            if (std::fabs(corr[i]) > 0.01) ++verschoben;

            long lo = lo0, hi = hi0;
            // Neighbours split their bins at the midpoint, so no bin is moved twice: with peaks at
            // 20 and 25, bin 22 belongs to the lower and 23 to the upper.
            if (i > 0) lo = std::max(lo, (peaks[i - 1] + k) / 2 + 1);
            if (i + 1 < P) hi = std::min(hi, (k + peaks[i + 1]) / 2 + 1);
            // One rotation for all bins and channels keeps the phase relations around the peak and
            // between channels.
            const double rot = theta[i] - ph0[size_t(k)];
            const Komplex dreh = w * Komplex(std::cos(rot), std::sin(rot));
            const double versatz = (newFreq[i] - freq[i]) / binHz;
            for (long b = lo; b < hi; ++b) {
                const double pos = versatz + double(b);
                const double Pf = std::floor(pos);
                const double u = pos - Pf;
                // Also drops NaN, and bounds the value before it becomes an integer.
                if (!(Pf >= 0) || Pf > double(N)) continue;
                const long Pi = long(Pf);
                for (size_t c = 0; c < C; ++c) {
                    const Komplex v = dreh * S[c][size_t(f)][size_t(b)];
                    auto& y = yf[c];
                    if (Pi >= 1) {
                        // A fractional position is shared by two bins: 10.25 puts 0.75 into bin 10
                        // and 0.25 into bin 11. Bin 0 and bin N/2 receive nothing from moved
                        // peaks.
                        if (Pi < N / 2) y[size_t(Pi)] += (1 - u) * v;
                        if (Pi + 1 < N / 2) y[size_t(Pi + 1)] += u * v;
                    } else {
                        y[1] += u * v;
                    }
                }
            }
            for (long b = lo; b < hi; ++b) {
                // What the weight did not move stays in place unchanged.
                for (size_t c = 0; c < C; ++c) yf[c][size_t(b)] += (1 - w) * S[c][size_t(f)][size_t(b)];
                bedeckt[size_t(b)] = 1;
            }
        }
        for (long j = 0; j < B; ++j)
            if (!bedeckt[size_t(j)])
                for (size_t c = 0; c < C; ++c) yf[c][size_t(j)] += noiseKeep * S[c][size_t(f)][size_t(j)];
        abschliessen();
        vorige.swap(jetzt);
    }

    Kanaele aus(C);
    for (size_t c = 0; c < C; ++c) aus[c] = plan.istft(S[c], len0);
    char text[160];
    std::snprintf(text, sizeof text, "%s, tracks %ld, frames %ld, shifted %ld",
                  job.scaleModel ? "individual partials" : "harmonic families", long(ids.size()), bewegt, verschoben);
    summary = text;
    return aus;
}

} // namespace qivtarn::mammet
