/*
 * Turns a sample buffer into a grid of at most 512 time frames by 32 columns, holding a level and
 * a frequency ratio to one common root. The entry point windows each frame, transforms frames in
 * pairs and reduces every spectrum to a short peak list. Those lists then feed two consumers: the
 * root estimate, which must come first because all ratios divide by it, and the column filling,
 * either by harmonic number or by tracks followed through time. Levels are scaled last, by one
 * factor for the whole grid.
 */
#include "ScrivelAnalyse.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace qivtarn {

namespace analyse_detail {

namespace {

constexpr double kZweiPi = 6.283185307179586;

// In-place radix-2 transform with negative exponent and no scaling. The length must be a power of
// two and both arrays equally long, because the bit-reversed reordering and the doubling of block
// lengths rely on it.
void fft(std::vector<double>& re, std::vector<double>& im)
{
    const int n = int(re.size());
    // j runs through the bit-reversed counterpart of i; swapping only when i < j keeps a pair from
    // being exchanged twice, which would undo it.
    for (int i = 1, j = 0; i < n; ++i) {
        int bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) {
            std::swap(re[size_t(i)], re[size_t(j)]);
            std::swap(im[size_t(i)], im[size_t(j)]);
        }
    }
    for (int len = 2; len <= n; len <<= 1) {
        const int h = len / 2;
        for (int k = 0; k < h; ++k) {
            const double w = -kZweiPi * k / len;
            const double wr = std::cos(w), wi = std::sin(w);
            for (int i = 0; i < n; i += len) {
                const size_t a = size_t(i + k), b = size_t(i + k + h);
                const double xr = re[b] * wr - im[b] * wi;
                const double xi = re[b] * wi + im[b] * wr;
                re[b] = re[a] - xr;
                im[b] = im[a] - xi;
                re[a] += xr;
                im[a] += xi;
            }
        }
    }
}

// Indices 0..n-1 ordered by value descending; equal values keep their order.
std::vector<size_t> absteigend(const std::vector<double>& v)
{
    std::vector<size_t> o(v.size());
    std::iota(o.begin(), o.end(), size_t(0));
    std::stable_sort(o.begin(), o.end(), [&v](size_t a, size_t b) { return v[a] > v[b]; });
    return o;
}

} // namespace

// Gets two real spectra from one complex transform: a goes into the real part, b into the
// imaginary part, and the symmetry between bins k and M - k separates them again. Both inputs must
// hold M values, M a power of two; a null b counts as silence. Results have M / 2 + 1 unscaled
// magnitudes.
void paarSpektren(const double* a, const double* b, int M, std::vector<double>& betragA, std::vector<double>& betragB)
{
    std::vector<double> re(a, a + M), im(static_cast<size_t>(M), 0.0);
    if (b != nullptr) std::copy(b, b + M, im.begin());
    fft(re, im);
    const int N = M / 2;
    betragA.assign(size_t(N + 1), 0.0);
    betragB.assign(size_t(N + 1), 0.0);
    for (int k = 0; k <= N; ++k) {
        // The modulo maps bin 0 onto itself, since M - 0 would lie one past the end.
        const size_t i = size_t(k), j = size_t((M - k) % M);
        betragA[i] = 0.5 * std::hypot(re[i] + re[j], im[i] - im[j]);
        betragB[i] = 0.5 * std::hypot(im[i] + im[j], re[j] - re[i]);
    }
}

// Finds local maxima in M / 2 + 1 magnitudes and returns them by ascending frequency, at most
// maxSpitzen of them. skala converts a magnitude to an amplitude. A spectrum whose scaled maximum
// is below 1e-7 yields an empty result.
Spitzen spitzen(const double* mag, int M, double rate, double skala, int maxSpitzen)
{
    Spitzen aus;
    if (mag == nullptr || M < 4) return aus;
    const double b = rate / M;
    double G = 0;
    for (int i = 1; i <= M / 2 - 1; ++i) G = std::max(G, mag[i]);
    if (skala * G < 1e-7) return aus;
    std::vector<double> f, a;
    // The search starts at 20 Hz, but not below bin 2, so the left neighbour is never bin 0.
    const int von = std::max(2, int(std::ceil(20 / b)));
    for (int i = von; i <= M / 2 - 2; ++i) {
        // The relative floor is about 75 dB below the maximum. Strict on the left and non-strict
        // on the right, the test reports two equal neighbouring bins once, at the first.
        if (!(mag[i] > G * 1.778e-4 && mag[i] > mag[i - 1] && mag[i] >= mag[i + 1])) continue;
        const double al = std::log(mag[i - 1] + 1e-30), be = std::log(mag[i]), ga = std::log(mag[i + 1] + 1e-30);
        const double d = al - 2 * be + ga;
        // Vertex of a parabola through three log magnitudes, as an offset in bins. With al = -1,
        // be = 0, ga = -2, d is -3 and p is -0.167, so the peak leans toward the louder left bin.
        double p = d < 0 ? 0.5 * (al - ga) / d : 0;
        p = std::clamp(p, -0.5, 0.5);
        f.push_back((i + p) * b);
        a.push_back(std::exp(be - 0.25 * (al - ga) * p) * skala);
    }
    std::vector<size_t> behalten;
    // Going from loudest to quietest means a peak is compared only with kept peaks at least as
    // strong. Within 10 bins, anything under 6 % of such a peak is dropped, which covers the side
    // lobes of a Hann window, roughly 3 % at most.
    for (size_t k : absteigend(a)) {
        if (int(behalten.size()) >= maxSpitzen) break;
        bool verdeckt = false;
        for (size_t q : behalten)
            if (std::fabs(f[q] - f[k]) < 10 * b && a[k] < 0.06 * a[q]) {
                verdeckt = true;
                break;
            }
        if (!verdeckt) behalten.push_back(k);
    }
    std::sort(behalten.begin(), behalten.end(), [&f](size_t x, size_t y) { return f[x] < f[y]; });
    for (size_t k : behalten) {
        aus.freq.push_back(f[k]);
        aus.amp.push_back(a[k]);
    }
    return aus;
}

// Links peaks of successive frames into tracks. Louder peaks choose first, and each takes the free
// track nearest in relative frequency; a peak without a match starts a new track. Frames within a
// track therefore ascend strictly, which the gap filling in scrivelAnalyse relies on.
std::vector<Spur> spurenVerfolgen(const std::vector<Spitzen>& sp)
{
    std::vector<Spur> spuren;
    const int nfr = int(sp.size());
    // Holds indices, not pointers, because spuren reallocates as it grows.
    std::vector<size_t> aktiv;
    for (int f = 0; f < nfr; ++f) {
        std::vector<size_t> bleibt;
        for (size_t t : aktiv)
            if (spuren[t].letzterFrame >= f - 4) bleibt.push_back(t);
        aktiv.swap(bleibt);
        std::vector<char> genommen(aktiv.size(), 0);
        const Spitzen& s = sp[size_t(f)];
        std::vector<size_t> po(s.amp.size());
        std::iota(po.begin(), po.end(), size_t(0));
        std::stable_sort(po.begin(), po.end(), [&](size_t a, size_t b) { return s.amp[a] > s.amp[b]; });
        for (size_t i : po) {
            const double fr = s.freq[i], am = s.amp[i];
            int beste = -1;
            double bd = 0;
            for (size_t k = 0; k < aktiv.size(); ++k) {
                if (genommen[k]) continue;
                const Spur& t = spuren[aktiv[k]];
                const double d = std::fabs(fr - t.letzteFreq) / t.letzteFreq;
                // The tolerance is 3 % of the track's last frequency: from 440 Hz, a peak at 453
                // Hz fits and one at 454 Hz does not.
                if (d <= 0.03 && (beste < 0 || d < bd)) {
                    beste = int(k);
                    bd = d;
                }
            }
            if (beste >= 0) {
                Spur& t = spuren[aktiv[size_t(beste)]];
                t.frames.push_back(f);
                t.freq.push_back(fr);
                t.amp.push_back(am);
                t.energie += am * am;
                t.letzterFrame = f;
                t.letzteFreq = fr;
                genommen[size_t(beste)] = 1;
            } else {
                Spur t;
                t.frames.push_back(f);
                t.freq.push_back(fr);
                t.amp.push_back(am);
                t.energie = am * am;
                t.letzterFrame = f;
                t.letzteFreq = fr;
                spuren.push_back(std::move(t));
                aktiv.push_back(spuren.size() - 1);
                // Keeps genommen parallel to aktiv and stops a later peak of the same frame from
                // joining the new track.
                genommen.push_back(1);
            }
        }
    }
    return spuren;
}

// Estimates the fundamental of one frame by scoring candidates on the share of peak energy their
// harmonics explain; 0 means no estimate. Equal peaks at 200, 300 and 400 Hz give candidate 100
// the score (0.97 + 0.94 + 0.91) / 3 - 0.15 = 0.79, against 0.66 for 200, so 100 is returned
// although no peak lies there.
double grundton(const Spitzen& s)
{
    if (s.freq.empty()) return 0;
    const std::vector<size_t> ord = absteigend(s.amp);
    const size_t n = std::min<size_t>(ord.size(), 24);
    std::vector<double> f(n), a(n);
    double E = 0;
    for (size_t i = 0; i < n; ++i) {
        f[i] = s.freq[ord[i]];
        a[i] = s.amp[ord[i]];
        E += a[i] * a[i];
    }
    if (E <= 0) return 0;
    std::vector<double> kand;
    // Dividing strong peaks by 1 to 8 also proposes fundamentals that are absent from the
    // spectrum.
    for (size_t i = 0; i < std::min<size_t>(n, 8); ++i)
        for (int u = 1; u <= 8; ++u) {
            const double c = f[i] / u;
            if (c < 40 || c > 2000) continue;
            bool doppelt = false;
            for (double k : kand)
                if (std::fabs(k - c) < 0.01 * c) doppelt = true;
            if (!doppelt) kand.push_back(c);
        }
    if (kand.empty()) return 0;
    auto harmonische = [&](double c, size_t i, double& h) {
        h = std::nearbyint(f[i] / c);
        return h >= 1 && h <= 12 && std::fabs(f[i] - h * c) <= 0.012 * f[i];
    };
    // Peaks are in descending amplitude, so the first hit is the strongest one near c.
    auto nahe = [&](double c) {
        for (size_t i = 0; i < n; ++i)
            if (std::fabs(f[i] - c) <= 0.015 * c) return int(i);
        return -1;
    };
    std::vector<double> wert(kand.size());
    double best = -1e300;
    for (size_t k = 0; k < kand.size(); ++k) {
        double sum = 0, h = 0;
        for (size_t i = 0; i < n; ++i)
            if (harmonische(kand[k], i, h)) sum += (1 - 0.03 * (h - 1)) * a[i] * a[i];
        // The deduction holds back subharmonics: for a lone peak at 440 Hz, candidate 220 would
        // otherwise score 0.97, right at the edge of the tolerance applied below.
        wert[k] = sum / E - (nahe(kand[k]) < 0 ? 0.15 : 0.0);
        best = std::max(best, wert[k]);
    }
    double G = 1e300;
    for (size_t k = 0; k < kand.size(); ++k)
        if (wert[k] >= best - 0.03) G = std::min(G, kand[k]);
    const int i0 = nahe(G);
    if (i0 >= 0) return f[size_t(i0)];
    // Without a peak at G, an energy-weighted least-squares fit of f = h * c refines it from the
    // matching harmonics.
    double z = 0, q = 0, h = 0;
    for (size_t i = 0; i < n; ++i)
        if (harmonische(G, i, h)) {
            z += f[i] * h * a[i] * a[i];
            q += h * h * a[i] * a[i];
        }
    return q != 0 ? z / q : G;
}

} // namespace analyse_detail

using analyse_detail::Spitzen;
using analyse_detail::Spur;

// An unusable rate returns the default result. A null or empty buffer still produces one silent
// frame with root 220 and zero levels. modus 0 assigns columns by harmonic number, any other value
// by track.
AnalyseErgebnis scrivelAnalyse(const float* x, int64_t anzahl, double rate, int modus, double hopMs)
{
    AnalyseErgebnis e;
    if (!(rate > 0) || !std::isfinite(rate)) return e;
    if (x == nullptr || anzahl < 0) anzahl = 0;
    // A NaN hop counts as the shortest one.
    const double hop = !(hopMs > 5) ? 5.0 : (hopMs >= 40 ? 40.0 : hopMs);
    // Limits the input to 512 hops; at 48000 Hz and a 10 ms hop that is 245760 samples.
    const double grenze = std::floor(hop * 512 * rate / 1000);
    if (double(anzahl) > grenze) {
        e.gekuerzt = true;
        anzahl = int64_t(grenze);
    }
    e.hopMs = hop;
    e.dauerMs = double(anzahl) / rate * 1000;
    // The small subtraction keeps rounding noise in an exact quotient from adding a frame.
    const int nfr = std::clamp(int(std::ceil(e.dauerMs / hop - 1e-9)), 1, 512);
    e.nfr = nfr;
    const double schritt = rate * hop / 1000;
    // Above 48 kHz the window grows with the rate to keep its duration near 85 ms: 96000 Hz gives
    // 8160, rounded to 8192.
    const int N = rate <= 48000 ? 4096 : (1 << int(std::nearbyint(std::log2(0.085 * rate))));
    const int M = 2 * N;
    std::vector<double> w(static_cast<size_t>(N));
    double sw = 0;
    for (int m = 0; m < N; ++m) {
        w[size_t(m)] = 0.5 - 0.5 * std::cos(6.283185307179586 * m / N);
        sw += w[size_t(m)];
    }
    // A sine of amplitude A peaks at A * sw / 2 in the windowed spectrum, so this factor restores
    // A.
    const double skala = 2 / sw;

    std::vector<Spitzen> sp(static_cast<size_t>(nfr));
    if (anzahl > 0) {
        std::vector<double> fa(static_cast<size_t>(M)), fb(static_cast<size_t>(M)), ba, bb;
        auto fuelle = [&](int f, std::vector<double>& ziel) {
            std::fill(ziel.begin(), ziel.end(), 0.0);
            // The window is centred on the frame time, so the first frame starts N / 2 samples
            // before the buffer; positions outside count as zero. The upper half of ziel stays
            // zero as padding, which halves the bin spacing.
            const int64_t start = int64_t(std::llround(f * schritt)) - N / 2;
            for (int m = 0; m < N; ++m) {
                const int64_t i = start + m;
                if (i >= 0 && i < anzahl) ziel[size_t(m)] = double(x[i]) * w[size_t(m)];
            }
        };
        for (int f = 0; f < nfr; f += 2) {
            fuelle(f, fa);
            const bool paar = f + 1 < nfr;
            if (paar) fuelle(f + 1, fb);
            analyse_detail::paarSpektren(fa.data(), paar ? fb.data() : nullptr, M, ba, bb);
            sp[size_t(f)] = analyse_detail::spitzen(ba.data(), M, rate, skala, 64);
            if (paar) sp[size_t(f + 1)] = analyse_detail::spitzen(bb.data(), M, rate, skala, 64);
        }
    }

    // Root: upper median of the estimates of the loudest half of the frames.
    std::vector<double> energie(static_cast<size_t>(nfr), 0.0);
    for (int f = 0; f < nfr; ++f)
        for (double a : sp[size_t(f)].amp) energie[size_t(f)] += a * a;
    std::vector<size_t> ord(static_cast<size_t>(nfr));
    std::iota(ord.begin(), ord.end(), size_t(0));
    std::stable_sort(ord.begin(), ord.end(), [&](size_t a, size_t b) { return energie[a] > energie[b]; });
    const int K = std::min(nfr, std::max(1, int(std::ceil(nfr / 2.0))));
    std::vector<double> schaetz;
    for (int i = 0; i < K; ++i) {
        const size_t f = ord[size_t(i)];
        if (!(energie[f] > 0)) continue;
        const double g = analyse_detail::grundton(sp[f]);
        if (g > 0) schaetz.push_back(g);
    }
    double root = 220;
    if (!schaetz.empty()) {
        std::sort(schaetz.begin(), schaetz.end());
        root = schaetz[schaetz.size() / 2];
    }
    e.grundtonHz = root;

    // Row-major, 32 columns per frame. Columns that receive no peak keep level 0 and the plain
    // harmonic ratio c + 1.
    std::vector<double> roh(static_cast<size_t>(nfr) * 32, 0.0), rat(static_cast<size_t>(nfr) * 32);
    for (int f = 0; f < nfr; ++f)
        for (int c = 0; c < 32; ++c) rat[size_t(f * 32 + c)] = c + 1;

    if (modus == 0) {
        double groesste = 0;
        for (const Spitzen& s : sp)
            for (double a : s.amp) groesste = std::max(groesste, a);
        const double boden = std::pow(10.0, -3.5) * groesste;
        for (int f = 0; f < nfr; ++f) {
            const Spitzen& s = sp[size_t(f)];
            for (int h = 1; h <= 32; ++h) {
                // The ranges of neighbouring harmonics do not overlap, so a peak fills at most one
                // column. With root 100, harmonic 2 takes 165 to 235 Hz, and a peak at 240 Hz is
                // ignored.
                const double lo = h * root - 0.35 * root, hi = h * root + 0.35 * root;
                int beste = -1;
                for (size_t i = 0; i < s.freq.size(); ++i)
                    if (s.freq[i] >= lo && s.freq[i] <= hi && (beste < 0 || s.amp[i] > s.amp[size_t(beste)]))
                        beste = int(i);
                if (beste >= 0 && s.amp[size_t(beste)] > boden && s.amp[size_t(beste)] > 0) {
                    roh[size_t(f * 32 + h - 1)] = s.amp[size_t(beste)];
                    rat[size_t(f * 32 + h - 1)] = s.freq[size_t(beste)] / root;
                }
            }
        }
    } else {
        std::vector<Spur> spuren = analyse_detail::spurenVerfolgen(sp);
        std::vector<size_t> so(spuren.size());
        std::iota(so.begin(), so.end(), size_t(0));
        std::stable_sort(so.begin(), so.end(), [&](size_t a, size_t b) { return spuren[a].energie > spuren[b].energie; });
        std::vector<size_t> gewaehlt;
        for (size_t t : so) {
            // so is sorted by energy, so the first track below a millionth of the strongest ends
            // the selection. The cap of 32 matches the column count.
            if (gewaehlt.size() >= 32 || spuren[t].energie < 1e-6 * spuren[so[0]].energie) break;
            gewaehlt.push_back(t);
        }
        for (size_t t : gewaehlt) {
            Spur& s = spuren[t];
            s.mittelFreq = std::accumulate(s.freq.begin(), s.freq.end(), 0.0) / double(s.freq.size());
        }
        std::stable_sort(gewaehlt.begin(), gewaehlt.end(),
                         [&](size_t a, size_t b) { return spuren[a].mittelFreq < spuren[b].mittelFreq; });
        for (size_t j = 0; j < gewaehlt.size(); ++j) {
            const Spur& s = spuren[gewaehlt[j]];
            const size_t m = s.frames.size();
            for (int f = 0; f < nfr; ++f) {
                // Before its first and after its last frame a track stays silent but holds its end
                // frequency, so the ratio does not jump when the level sets in or fades.
                if (f < s.frames[0]) rat[size_t(f) * 32 + j] = s.freq[0] / root;
                else if (f > s.frames[m - 1]) rat[size_t(f) * 32 + j] = s.freq[m - 1] / root;
            }
            for (size_t k = 0; k < m; ++k) {
                const int f = s.frames[k];
                roh[size_t(f) * 32 + j] = s.amp[k];
                rat[size_t(f) * 32 + j] = s.freq[k] / root;
                if (k + 1 < m && s.frames[k + 1] - f > 1) {
                    const int f1 = s.frames[k + 1];
                    // Missed frames are interpolated linearly: levels 0.2 in frame 10 and 0.8 in
                    // frame 13 put 0.4 and 0.6 in between.
                    for (int g = f + 1; g < f1; ++g) {
                        const double u = double(g - f) / (f1 - f);
                        roh[size_t(g) * 32 + j] = s.amp[k] + (s.amp[k + 1] - s.amp[k]) * u;
                        rat[size_t(g) * 32 + j] = (s.freq[k] + (s.freq[k + 1] - s.freq[k]) * u) / root;
                    }
                }
            }
        }
    }

    // The largest frame sum scales all frames alike, so loudness differences between them survive:
    // sums of 0.5 and 0.25 become 1 and 0.5. In silence S stays 0 and the division is skipped.
    double S = 0;
    for (int f = 0; f < nfr; ++f) {
        double sum = 0;
        for (int c = 0; c < 32; ++c) sum += roh[size_t(f * 32 + c)];
        S = std::max(S, sum);
    }
    e.pegel.resize(size_t(nfr) * 32);
    e.verhaeltnis.resize(size_t(nfr) * 32);
    for (size_t i = 0; i < roh.size(); ++i) {
        e.pegel[i] = S > 0 ? float(std::min(roh[i] / S, 1.0)) : 0.0f;
        e.verhaeltnis[i] = float(rat[i]);
    }
    return e;
}

} // namespace qivtarn
