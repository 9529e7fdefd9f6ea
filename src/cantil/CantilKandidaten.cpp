// Tone candidates of a take: decimation to 16 kHz, levels, YIN pitch on a
// 12 ms grid, held stretches of one semitone, their steady cores corrected
// to the exact semitone; and the consonant clip before each stretch.
#include "CantilImportIntern.h"

#include <algorithm>
#include <cmath>

namespace qivvst {

// One pointer per thread, so runs on different threads each see their own flag. While it is null,
// haltepunkt does nothing and the analysis can also be called outside a run.
thread_local std::atomic<bool>* tlStop = nullptr;

namespace {

// Takes a copy because it sorts. The list must not be empty, since the even branch would then
// index before its start; analysiereTake passes at least 21 values.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// RMS of x[i .. j); NaN when the range leaves the signal.
double rms(const float* x, int64_t N, int64_t i, int64_t j)
{
    // Every comparison with NaN is false, so a block outside the signal counts neither as silent
    // nor as loud enough in the tests below.
    if (i < 0 || j > N || j <= i) return NAN;
    double s = 0;
    for (int64_t k = i; k < j; ++k) s += double(x[k]) * double(x[k]);
    return std::sqrt(s / double(j - i));
}

// 48k position of analysis frame f.
int64_t pos48(int64_t f) { return int64_t(std::floor(double(f) * 0.012 * 48000.0)); }

} // namespace

// Walks back from the stretch start Mt to the nearest silence, takes the sound between that
// silence and the vowel start, trims it and sorts it into one of four classes by level, spectrum
// and periodicity. Any doubt along the way returns nothing. vorEnde, the end of the previous
// stretch, keeps the search out of the preceding tone.
std::optional<Anlaut> sucheAnlaut(const float* x, int64_t N, int64_t Mt, int64_t vorEnde, int note)
{
    // 1. search room
    const int64_t G = std::max(Mt - 28800, vorEnde);
    // Needs at least 8 ms before Mt and 80 ms after it, which also guarantees four blocks to
    // search and one full window for the vowel level.
    if (Mt - G < 384 || Mt + 3840 > N) return std::nullopt;
    // 2. vowel level
    double V = 0;
    // V is the loudest 80 ms window in the first 300 ms, so a vowel that swells slowly is not
    // underrated.
    for (int64_t s = Mt; s + 3840 <= std::min(Mt + 14400, N); s += 960) V = std::max(V, rms(x, N, s, s + 3840));
    if (V < 1e-4) return std::nullopt;
    // 3. silence before the consonant
    auto block = [&](int64_t b) { return rms(x, N, Mt - 96 * b, Mt - 96 * b + 96); };
    const int64_t B = (Mt - G) / 96;
    // Stopping two blocks short keeps block(k + 2) inside the search room.
    const int64_t bmax = B >= 4 ? B - 2 : 1;
    // These lie 54, 42, 32 and 20 dB below the vowel level.
    const double schwellen[4] = {V * 0.001995262314968879, V * 0.007943282347242814, V * 0.025118864315095794, V * 0.1};
    int64_t b = -1;
    double theta = 0;
    // The strictest threshold is tried over the whole room first, so a deep silence further back
    // wins over a shallow dip close to the vowel. Three neighbouring 2 ms blocks must be quiet.
    for (double th : schwellen) {
        for (int64_t k = 1; k <= bmax; ++k)
            if (block(k) < th && block(k + 1) < th && block(k + 2) < th) {
                b = k;
                break;
            }
        if (b >= 0) {
            theta = th;
            break;
        }
    }
    if (b < 0) return std::nullopt;
    // The end of the silent block nearest the vowel. With b = 50 it lies 4704 samples, or 98 ms,
    // before Mt.
    const int64_t O = Mt - 96 * b + 96;
    // 4. gap
    bool luecke = false;
    if (b <= B) {
        int64_t still = 0;
        for (int64_t k = b; k <= B && block(k) < theta; ++k) ++still;
        // Six quiet blocks in a row make 12 ms of silence, which class 0 requires.
        luecke = still >= 6;
    }
    // 5. vowel start
    const int64_t Lv = std::min(Mt + 10560, N - 1200);
    int64_t S = Mt;
    if (O < Lv) {
        for (int64_t p = O; p < Lv; p += 192) {
            // The vowel starts where a 16 ms window is both loud and periodic and the window 8 ms
            // later is still loud, so a brief click does not pass. If no place qualifies, S stays
            // at Mt.
            if (rms(x, N, p, p + 768) >= 0.5 * V && N - 645 - p >= 256 && kperiodik(x, N, p, 768) >= 0.8 &&
                rms(x, N, p + 384, p + 1152) >= 0.5 * V) {
                S = p;
                break;
            }
        }
    }
    // 6. span and measures
    const int64_t D = S - O;
    if (D < 96 || !(D / 48.0 >= 30 && D / 48.0 <= 450)) return std::nullopt;
    std::vector<double> env(static_cast<size_t>(D / 96));
    double P = 0;
    int64_t jP = 0;
    for (size_t j = 0; j < env.size(); ++j) {
        env[j] = rms(x, N, O + 96 * int64_t(j), O + 96 * int64_t(j) + 96);
        if (env[j] > P) {
            P = env[j];
            jP = int64_t(j);
        }
    }
    if (!(P > 0)) return std::nullopt;
    const int64_t w0 = std::max(O - 576, G);
    const double laerm = G < O ? 4.0 * rms(x, N, w0, O) : 0.0;
    // The floor is the highest of an absolute minimum, four times the noise just before O, and 42
    // dB below the peak.
    const double thLo = std::max({1e-5, laerm, P * 0.00794328});
    const double thHi = std::max(P * 0.0316, thLo);
    int64_t j0 = -1, j1 = -1;
    bool ueberLo = false;
    for (size_t j = 0; j < env.size(); ++j) {
        if (env[j] > thLo) ueberLo = true;
        // Only the first and last loud block matter, so quieter blocks between them stay in the
        // clip.
        if (env[j] > thHi) {
            if (j0 < 0) j0 = int64_t(j);
            j1 = int64_t(j);
        }
    }
    if (!ueberLo || j0 < 0) return std::nullopt;
    const int64_t r0 = O + 96 * j0, r1 = O + 96 * (j1 + 1), Lr = r1 - r0;
    if (Lr / 48.0 < 30) return std::nullopt;
    const double dauer = double(Lr) / 48000.0, ms = 1000.0 * dauer;
    double mu = 0;
    for (int64_t i = r0; i < r1; ++i) mu += x[i];
    mu /= double(Lr);
    int64_t zc = 0;
    for (int64_t i = r0; i + 1 < r1; ++i)
        if ((double(x[i]) - mu) * (double(x[i + 1]) - mu) < 0) ++zc;
    const double rate = double(zc) / dauer;
    const SpektrumMerkmale spektrum = kspektrum(x, r0, r1);
    const double h = spektrum.hochAnteil;
    const double p1 = kperiodik(x, N, r0, std::min<int64_t>(Lr, 768));
    const int64_t mitte = (r0 + r1) / 2;
    const int64_t q = std::max(r0, std::min(r1 - 768, mitte - 384));
    const double p2 = kperiodik(x, N, q, 768);
    const double Pt = 20.0 * std::log10(P / V + 1e-9);
    const double Pu = double(jP - j0) * 2.0;
    double Pr = -99;
    // Measures the tail from 30 ms after the peak, relative to the peak. With fewer than three
    // such blocks Pr stays at -99 and the sound counts as decayed.
    if (j1 - jP - 14 >= 3) {
        double s = 0;
        for (int64_t j = jP + 15; j <= j1; ++j) s += env[size_t(j)] * env[size_t(j)];
        Pr = 20.0 * std::log10(std::sqrt(s / double(j1 - jP - 14)) / P + 1e-9);
    }
    // 7. class
    int klasse = -1;
    // The three tests exclude one another through Pr, Pu and h, so their order does not matter.
    // For example, a 60 ms burst after a gap with Pu = 8, Pr = -20 and h = 0.3 becomes class 0.
    if (p1 < 0.5 && p2 < 0.75) {
        if (Pu <= 26 && luecke && Pr <= -9 && ms <= 140 && (h >= 0.15 || rate >= 2000)) klasse = 0;
        else if (h >= 0.45 && ms >= 40 && rate >= 3500 && Pr > -9) klasse = 1;
        else if (Pt <= -6 && h >= 0.02 && h < 0.45 && (Pr > -9 || Pu > 26) && ms >= 40) klasse = 3;
    } else if (p1 >= 0.6 && p2 >= 0.6 && Pt <= -6 && h < 0.1 && ms >= 40) {
        const SpektrumMerkmale vokal = kspektrum(x, Mt + 960, std::min(Mt + 4800, N));
        double abstand = 0;
        for (int k = 0; k < 5; ++k) abstand += std::fabs(spektrum.baender[k] - vokal.baender[k]);
        // A periodic sound is kept only if its band profile differs enough from the vowel that
        // follows; otherwise it would just be the start of that vowel.
        if (0.5 * abstand >= 0.04) klasse = 2;
    }
    if (klasse < 0) return std::nullopt;
    // 8. the clip with its fades
    Anlaut a;
    a.audio.assign(x + r0, x + r1);
    // Lr is at least 1440 here, so the fades have their full 1 ms and 4 ms, and both end samples
    // become zero.
    const int64_t fi = std::min<int64_t>(Lr / 4, 48), fo = std::min<int64_t>(Lr / 4, 192);
    for (int64_t j = 0; j < fi; ++j) a.audio[size_t(j)] *= float(double(j) / double(fi));
    for (int64_t j = 0; j < fo; ++j) a.audio[size_t(Lr - 1 - j)] *= float(double(j) / double(fo));
    a.vokalPegel = V;
    a.klasse = klasse;
    a.note = note;
    a.datei = 0;
    return a;
}

// Finds held notes on a 12 ms grid at 16 kHz, then cuts their cores from the 48 kHz signal and
// retunes them. Results are appended in time order, and a cancel can throw midway with some
// already added.
void analysiereTake(const std::vector<float>& x, std::vector<Kand>& kandidaten, std::vector<Anlaut>& anlaute)
{
    const int64_t N48 = int64_t(x.size());
    // 1., 2. decimation by 3, padding and energies
    const std::vector<double> yd = resamplePoly(x.data(), uint64_t(N48), 1, 3, 10, 8.6, 0.95);
    const int64_t N16 = int64_t(yd.size());
    std::vector<double> z(static_cast<size_t>(N16 + 4096), 0.0);
    for (int64_t i = 0; i < N16; ++i) z[size_t(2048 + i)] = double(float(yd[size_t(i)]));
    // Running sums of squares: the energy of any window is the difference of two entries.
    std::vector<double> E(static_cast<size_t>(N16 + 4097), 0.0);
    for (int64_t j = 0; j < N16 + 4096; ++j) E[size_t(j + 1)] = E[size_t(j)] + z[size_t(j)] * z[size_t(j)];
    const int64_t F = N16 / 192 + 1;
    // 3. levels
    std::vector<double> pegel(static_cast<size_t>(F)), ton(static_cast<size_t>(F), NAN);
    double R = 1e-9;
    for (int64_t f = 0; f < F; ++f) {
        const double e = E[size_t(std::min(2560 + 192 * f, N16 + 4096))] - E[size_t(1536 + 192 * f)];
        // Rounding can make that difference slightly negative, which would turn the square root
        // into NaN.
        pegel[size_t(f)] = std::sqrt(std::max(e, 0.0) / 1024.0);
        R = std::max(R, pegel[size_t(f)]);
    }
    // Levels are relative to the loudest frame of the take, so the limits of -45 and -30 dB below
    // do not depend on the recording gain.
    for (double& p : pegel) p = 20.0 * std::log10(p + 1e-9) - 20.0 * std::log10(R);
    // 4. pitch by the YIN difference function through one FFT pair
    std::vector<double> re(1024), im(1024), d(215), dn(215);
    for (int64_t f = 0; f < F; ++f) {
        if (f % 64 == 0) haltepunkt();
        if (pegel[size_t(f)] < -45) continue;
        const int64_t s = 1618 + 192 * f;
        auto zw = [&](int64_t i) { return i < int64_t(z.size()) ? z[size_t(i)] : 0.0; };
        for (int j = 0; j < 1024; ++j) {
            // Two real signals share one complex transform. The second is longer by the largest
            // lag, 214, and since 768 + 214 = 982 fits into 1024, no wanted lag wraps around.
            re[size_t(j)] = j < 768 ? zw(s + j) : 0.0;
            im[size_t(j)] = j < 982 ? zw(s + j) : 0.0;
        }
        fftVor(re.data(), im.data(), 1024);
        // separate the two spectra, P = conj(Â)·B̂, then back by a forward
        // transform of the conjugate
        std::vector<double> pr(1024), pi(1024);
        for (int j = 0; j < 1024; ++j) {
            const int m = (1024 - j) & 1023;
            const double xr = re[size_t(j)], xi = im[size_t(j)], yr = re[size_t(m)], yi = -im[size_t(m)];
            const double ar = 0.5 * (xr + yr), ai = 0.5 * (xi + yi);
            // (X − conj X[−j]) / 2i
            const double br = 0.5 * (xi - yi), bi = -0.5 * (xr - yr);
            // conj(A)·B, then conjugated for the forward transform
            const double qr = ar * br + ai * bi, qi = ar * bi - ai * br;
            pr[size_t(j)] = qr;
            pi[size_t(j)] = -qi;
        }
        fftVor(pr.data(), pi.data(), 1024);
        const double EA = E[size_t(s + 768)] - E[size_t(s)];
        for (int tau = 1; tau <= 214; ++tau) {
            const double r = pr[size_t(tau)] / 1024.0;
            const double EB = E[size_t(std::min<int64_t>(s + tau + 768, N16 + 4096))] - E[size_t(std::min<int64_t>(s + tau, N16 + 4096))];
            // This equals the summed squared difference between the window and its copy shifted by
            // tau; r is divided by 1024 because fftVor does not normalise.
            d[size_t(tau)] = EA + EB - 2.0 * r;
        }
        dn[0] = 1;
        double S = 0;
        for (int tau = 1; tau <= 214; ++tau) {
            S += d[size_t(tau)];
            // In digital silence S is 0, and the value 1 keeps such a frame without a pitch.
            dn[size_t(tau)] = S > 0 ? d[size_t(tau)] * tau / S : 1.0;
        }
        int best = -1;
        for (int tau = 13; tau <= 213; ++tau)
            if (dn[size_t(tau)] < 0.15) {
                best = tau;
                break;
            }
        if (best < 0) continue;
        while (best < 213 && dn[size_t(best + 1)] < dn[size_t(best)]) ++best;
        const double den = dn[size_t(best - 1)] - 2.0 * dn[size_t(best)] + dn[size_t(best + 1)];
        // The vertex of a parabola through three points: 0.10, 0.04 and 0.06 give 0.5 * 0.04 /
        // 0.08 = 0.25 of a lag towards the lower neighbour.
        double delta = std::fabs(den) > 1e-12 ? 0.5 * (dn[size_t(best - 1)] - dn[size_t(best + 1)]) / den : 0.0;
        delta = std::clamp(delta, -1.0, 1.0);
        // The lag as a fractional MIDI note: lag 80 is 200 Hz, about 55.35.
        ton[size_t(f)] = 69.0 + 12.0 * std::log2(16000.0 / (best + delta) / 440.0);
    }
    // 5., 6. held frames and their stretches
    auto gehalten = [&](int64_t f) {
        const double t = ton[size_t(f)];
        return std::isfinite(t) && std::fabs(t - std::floor(t + 0.5)) < 0.35;
    };
    std::vector<std::pair<int64_t, int64_t>> segmente;
    for (int64_t f = 0; f < F;) {
        if (!gehalten(f)) {
            ++f;
            continue;
        }
        const double note = std::floor(ton[size_t(f)] + 0.5);
        int64_t b = f + 1;
        while (b < F && gehalten(b) && std::floor(ton[size_t(b)] + 0.5) == note) ++b;
        segmente.emplace_back(f, b);
        f = b;
    }
    // 7. each stretch
    int64_t vorEnde = 0;
    for (const auto& [a, b] : segmente) {
        haltepunkt();
        // Two frames at each end are discounted, so a stretch needs at least 25 frames. A shorter
        // one is skipped before vorEnde moves and thus stays inside the search room of the next
        // consonant.
        if (!(double(b - a - 4) * 0.012 >= 0.25)) continue;
        const int64_t ende = pos48(b);
        const int64_t c = std::min(a + 252, b - 2);
        std::vector<double> kern, kernPegel;
        for (int64_t f = a + 2; f < c; ++f) {
            kern.push_back(ton[size_t(f)]);
            kernPegel.push_back(pegel[size_t(f)]);
        }
        double mittel = 0;
        for (double t : kern) mittel += t;
        mittel /= double(kern.size());
        double var = 0;
        for (double t : kern) var += (t - mittel) * (t - mittel);
        const double streu = std::sqrt(var / double(kern.size()));
        // The old end is saved before it advances. Stretches rejected further down still advance
        // it, so their sound is not searched for the next consonant.
        const int64_t vorher = vorEnde;
        vorEnde = ende;
        if (streu > 0.12) continue;
        if (median(kernPegel) < -30) continue;
        const double m = median(kern);
        const int note = int(std::floor(m + 0.5));
        if (note < 40 || note > 84) continue;
        // The search starts from the raw stretch start, not the core. The clip is kept even if
        // this tone later fails its checks.
        if (auto anlaut = sucheAnlaut(x.data(), N48, pos48(a), vorher, note)) anlaute.push_back(std::move(*anlaut));
        const int64_t k0 = pos48(a + 2), k1 = std::min(N48, pos48(c));
        if (k1 - k0 < 64) continue;
        const double off = m - note;
        std::vector<float> aus;
        if (std::fabs(off) > 0.005) {
            // The reading step through the core. A tone 0.2 semitones sharp gives about 0.9885, so
            // it is read more slowly, sounds lower and gets slightly longer.
            const double rho = std::exp2(-off / 12.0);
            const int64_t Lc = k1 - k0;
            const int64_t Lout = int64_t(std::floor(double(Lc - 1) / rho));
            // When the pitch is raised, rho exceeds 1 and the kernel is widened in proportion,
            // which lowers its cutoff and prevents aliasing.
            const double kappa = std::min(1.0 / rho, 1.0) * 0.98, w = 16.0 / kappa;
            const std::vector<double>& tab = kernel();
            for (int64_t qq = 0; qq < Lout; ++qq) {
                const double t = double(qq) * rho;
                const int64_t u0 = std::max<int64_t>(0, int64_t(std::ceil(t - w)));
                const int64_t u1 = std::min<int64_t>(Lc - 1, int64_t(std::floor(t + w)));
                double summe = 0;
                for (int64_t u = u0; u <= u1; ++u) {
                    const double p = 512.0 * kappa * std::fabs(double(u) - t);
                    const int64_t i = int64_t(std::floor(p));
                    if (i + 1 >= int64_t(tab.size())) continue;
                    summe += (tab[size_t(i)] + (p - double(i)) * (tab[size_t(i + 1)] - tab[size_t(i)])) * x[size_t(k0 + u)];
                }
                aus.push_back(float(kappa * summe));
            }
        } else {
            aus.assign(x.begin() + k0, x.begin() + k1);
        }
        // The length check keeps the two 10 ms fades from overlapping.
        if (aus.size() >= 961) {
            for (int j = 0; j < 480; ++j) {
                aus[size_t(j)] *= float(j / 479.0);
                aus[aus.size() - 1 - size_t(j)] *= float(j / 479.0);
            }
        }
        float spitze = 0;
        for (float v : aus) spitze = std::max(spitze, std::fabs(v));
        // Brings the peak to -1 dBFS; an all-zero clip skips the division.
        const double g = spitze > 0 ? 0.8912509381337456 / spitze : 0.8912509381337456;
        for (float& v : aus) v = float(v * g);
        Kand k;
        k.note = note;
        k.startSek = double(k0) / 48000.0;
        // The length after retuning, whereas startSek refers to the original take.
        k.dauerMs = int32_t(std::floor(double(aus.size()) / 48000.0 * 1000.0));
        k.streuCent = int32_t(std::floor(streu * 100.0 + 0.5));
        k.medianCent = off * 100.0;
        k.audio = std::move(aus);
        kandidaten.push_back(std::move(k));
    }
}

} // namespace qivvst
