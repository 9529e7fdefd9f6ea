// Source pitch of the Mammet re-render: the loudest channel at 16 kHz, one
// note per usable frame, then the median of the most frequent semitone.
#include "MammetDehnen.h"
#include "MammetDsp.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace qivtarn::mammet {
namespace {

// Reduces a recording to one fractional MIDI note by one of two routes. The spectral route looks
// for a prominent peak in each short-time spectrum, the time route for the lag at which a window
// best repeats itself. Both return a list of notes that simply lacks the frames they rejected, so
// the list length serves as the measure of confidence before the final vote. The bin, lag and
// window numbers assume 16 kHz input and must change together with that rate.
constexpr const char* kKeinAnker = "No stable source anchor: set SourceNote manually or PitchMode Off";
constexpr const char* kKeinTon =
    "No confident source pitch: set Auto pitch Off and Source note manually, or Pitch Off";

// Takes a copy because it sorts. The list must not be empty, since n / 2 - 1 would wrap around. An
// even count averages the middle pair: 1, 2, 4, 8 gives 3.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

std::vector<double> spektraleNoten(const std::vector<double>& x)
{
    // At 16 kHz a bin is 3.90625 Hz wide and frames follow each other every 64 ms.
    const StftPlan plan(4096, 1024);
    const auto frames = plan.stft(x);
    constexpr long kBins = 2049;
    std::vector<double> noten, m(kBins), fenster;
    for (const auto& frame : frames) {
        double groesste = 0;
        for (long k = 0; k < kBins; ++k) {
            m[size_t(k)] = std::abs(frame[size_t(k)]);
            groesste = std::max(groesste, m[size_t(k)]);
        }
        // The absolute floor keeps the threshold above zero in a silent frame.
        const double schwelle = std::max(1e-6, 0.18 * groesste);
        long anker = -1;
        for (long q : mammetdsp::findPeaks(m.data(), kBins, schwelle, 4)) {
            const double f = double(q) * 16000.0 / 4096.0;
            // These limits correspond to bins 13 to 384, so both neighbours read by the
            // interpolation below exist.
            if (f < 50.0 || f > 1500.0) continue;
            // Up to 41 bins around the peak, without bin 0; the extra 1 makes the end inclusive.
            // For q = 13 that is bins 1 to 33. The peak must stand at three times their median,
            // which rejects bumps in broad noise.
            fenster.assign(m.begin() + std::max(1L, q - 20), m.begin() + std::min(2048L, q + 20) + 1);
            if (m[size_t(q)] > 3.0 * median(fenster)) {
                anker = q;
                break;
            }
        }
        if (anker < 0) continue;
        const double a = std::log(std::max(1e-12, m[size_t(anker - 1)]));
        const double b = std::log(std::max(1e-12, m[size_t(anker)]));
        const double c = std::log(std::max(1e-12, m[size_t(anker + 1)]));
        // A peak curves downwards, so den is held below zero and the division stays defined. With
        // logs 0, 1, 0.5 it is -1.5 and delta is 0.17, towards the stronger neighbour.
        const double den = std::min(-1e-9, a - 2.0 * b + c);
        const double delta = std::clamp((a - c) * 0.5 / den, -0.5, 0.5);
        const double f = (double(anker) + delta) * 16000.0 / 4096.0;
        noten.push_back(12.0 * std::log2(f / 440.0) + 69.0);
    }
    return noten;
}

// d(τ) for τ = 1 .. 321 over 1726 products, four lags at a time; built for
// the baseline and for AVX2 on x86-64 Linux.
#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("default", "arch=x86-64-v3")))
#endif
void differenz(const double* w, double* d)
{
    for (int tau = 1; tau <= 321; tau += 4) {
        double acc[4] = {0, 0, 0, 0};
        // Eighty full rounds cover lags 1 to 320, and the last round has lag 321 alone. The
        // highest index read is 1725 + 321 = 2046, inside the window of 2048.
        const int lanes = std::min(4, 322 - tau);
        if (lanes == 4) {
            for (int i = 0; i < 1726; ++i)
                for (int l = 0; l < 4; ++l) {
                    const double e = w[i] - w[i + tau + l];
                    acc[l] += e * e;
                }
        } else {
            for (int l = 0; l < lanes; ++l)
                for (int i = 0; i < 1726; ++i) {
                    const double e = w[i] - w[i + tau + l];
                    acc[l] += e * e;
                }
        }
        for (int l = 0; l < lanes; ++l) d[tau + l] = acc[l];
    }
}

std::vector<double> zeitNoten(const std::vector<double>& x)
{
    const long n = long(x.size());
    // Lag 321 lies beyond the search range, but the descent and the interpolation at lag 320 read
    // it.
    std::vector<double> noten, w(2048), d(322), e(322);
    for (long j = 0; j <= n / 256; ++j) {
        double energie = 0;
        for (long i = 0; i < 2048; ++i) {
            // Window j is centred on sample j * 256 and padded with zeros past either end; 16000
            // samples give 63 windows.
            const long t = j * 256 - 1024 + i;
            w[size_t(i)] = t >= 0 && t < n ? x[size_t(t)] : 0.0;
            energie += w[size_t(i)] * w[size_t(i)];
        }
        // The negated comparison drops NaN energy as well as quiet windows.
        if (!(std::sqrt(energie / 2048.0) > 0.001)) continue;
        differenz(w.data(), d.data());
        e[0] = 1;
        double s = 0;
        for (int tau = 1; tau <= 321; ++tau) {
            s += d[size_t(tau)];
            // Divides d by its mean over the lags so far, so one threshold fits any loudness. With
            // d = 4, 2 the second value is 2 * 2 / 6 = 0.67. A constant window has s = 0 and gets
            // 1, which means no match.
            e[size_t(tau)] = s > 0 ? d[size_t(tau)] * tau / s : 1.0;
        }
        int tau = -1;
        // Lags 8 to 320 span 2000 down to 50 Hz. Taking the first dip, not the deepest, avoids
        // settling on a multiple of the period.
        for (int t = 8; t <= 320; ++t)
            if (e[size_t(t)] < 0.15) {
                tau = t;
                break;
            }
        // The first value under the threshold is usually still on the slope, so walk down to the
        // bottom of the dip.
        if (tau >= 0) {
            while (tau < 320 && e[size_t(tau)] > e[size_t(tau + 1)]) ++tau;
        } else {
            // Without a clear dip the smallest value is used, the shorter lag on a tie, and it
            // still has to pass the looser limit of 0.3 below.
            tau = 8;
            for (int t = 9; t <= 320; ++t)
                if (e[size_t(t)] < e[size_t(tau)]) tau = t;
        }
        if (e[size_t(tau)] > 0.3) continue;
        const double a = e[size_t(tau - 1)], b = e[size_t(tau + 1)];
        const double den = a - 2.0 * e[size_t(tau)] + b;
        // Refines the lag with a parabola through three points; a flat one keeps the whole lag. A
        // lag of 100 is 160 Hz, or note 51.49.
        const double lag = std::fabs(den) > 1e-12 ? tau + (a - b) * 0.5 / den : double(tau);
        noten.push_back(12.0 * std::log2(16000.0 / lag / 440.0) + 69.0);
    }
    return noten;
}

} // namespace

// Needs at least one channel. Failure shows in meldung, not in the returned 0.0 alone; success
// leaves meldung untouched.
double quellTonMidi(const Kanaele& kanaele, int rate, bool spektral, std::string& meldung)
{
    size_t lautester = 0;
    // Starting below zero lets even a silent channel be chosen; equal energies keep the earlier
    // channel.
    double beste = -1;
    for (size_t c = 0; c < kanaele.size(); ++c) {
        double e = 0;
        for (double v : kanaele[c]) e += v * v;
        if (e > beste) {
            beste = e;
            lautester = c;
        }
    }
    const std::vector<double> x = resample(kanaele[lautester], 16000.0 / rate);
    const std::vector<double> noten = spektral ? spektraleNoten(x) : zeitNoten(x);
    if (noten.size() < (spektral ? 3u : 8u)) {
        meldung = spektral ? kKeinAnker : kKeinTon;
        return 0.0;
    }
    // the most frequent semitone, ties to the lower one, then its median
    std::map<int, int> zahl;
    for (double v : noten) ++zahl[int(std::nearbyint(v))];
    int modus = 0, beste_zahl = 0;
    // The map runs upwards and the comparison is strict, which is what settles ties downwards.
    for (const auto& [ton, z] : zahl)
        if (z > beste_zahl) {
            beste_zahl = z;
            modus = ton;
        }
    // Must round exactly as the count did, so the selection holds the counted notes and is never
    // empty. Notes 59.9, 60.1, 60.2 and 72.0 give semitone 60 and the result 60.1; the octave
    // error has no influence.
    std::vector<double> auswahl;
    for (double v : noten)
        if (int(std::nearbyint(v)) == modus) auswahl.push_back(v);
    return median(auswahl);
}

} // namespace qivtarn::mammet
