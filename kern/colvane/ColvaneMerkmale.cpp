// The fitter's features (three spectra, Bark bands, a 10 ms envelope, RMS)
// and its analysis of the target (pitch, stretch, harmonic levels, envelope
// statistics, lattice shape, shaper estimates).
#include "ColvaneFitIntern.h"

#include <algorithm>
#include <cmath>

namespace qivcolvane {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Periodic window: dividing by n rather than n - 1 makes entry 0 zero and entry n/2 exactly 1,
// with no second zero at the end.
std::vector<float> hann(int n)
{
    std::vector<float> w(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) w[size_t(k)] = float(0.5 - 0.5 * std::cos(2.0 * kPi * k / n));
    return w;
}

float klemmeF(float v, float lo, float hi) { return std::min(hi, std::max(lo, v)); }

} // namespace

float rundeWeg(float v) { return std::round(v); }

FeatureExtractor::FeatureExtractor()
    : hann512(hann(512)), hann2048(hann(2048)), hann4096(hann(4096)), fft512(512), fft2048(2048), fft4096(4096)
{
    // Maps bins of the 2048-point transform, 23.4375 Hz apart, to 24 bands; -1 keeps a bin out of
    // the sum. Bin 2 (46.9 Hz) is the first mapped, bin 768 (18000 Hz) the last. There z reaches
    // about 24.4, so the clamp to 23 keeps the index inside the band array.
    barkBand[0] = -1;
    for (int k = 1; k <= 1024; ++k) {
        const float f = float(k) * 48000.0f / 2048.0f;
        if (f >= 35.0f && f <= 18000.0f) {
            const float q = f / 7500.0f;
            const float z = 13.0f * std::atan(0.00076f * f) + 3.5f * std::atan(q * q);
            barkBand[k] = std::min(23, std::max(0, int(z)));
        } else {
            barkBand[k] = -1;
        }
    }
}

// Writes F rows of K - 1 log magnitudes, bin 1 first. barkOut fits only N = 2048, because barkBand
// is indexed by that transform's bins.
void FeatureExtractor::computeScale(const std::vector<float>& x, int N, int hop, const std::vector<float>& window,
                                    std::vector<float>& out, std::vector<float>* barkOut) const
{
    const int count = int(x.size());
    const int q = (count - N) / hop;
    // Samples after the last full frame are dropped: 48000 samples with N = 2048 and hop = 512
    // give 89 + 1 = 90 frames. Input shorter than N still gives one frame, padded with zeros
    // below.
    const int F = q < 1 ? 1 : q + 1;
    // Cuts the spectrum near 18.5 kHz: N = 2048 gives K = 789, so 788 values per frame once DC is
    // left out.
    const int K = std::min(N / 2 + 1, int(N * 0.3854166666666667));
    const ReellFft& fft = N == 512 ? fft512 : N == 2048 ? fft2048 : fft4096;

    std::vector<float> rahmen(static_cast<size_t>(N)), betrag(static_cast<size_t>(N / 2 + 1));
    std::vector<float> arbeit;
    std::vector<float> M(size_t(F) * size_t(K - 1));
    // The tiny start value keeps the norm finite for silence, which then yields all-zero features.
    double Q = 1e-9;
    for (int f = 0; f < F; ++f) {
        const int start = f * hop;
        const int voll = std::max(0, std::min(N, count - start));
        const float* xs = x.data() + start;
        for (int j = 0; j < voll; ++j) rahmen[size_t(j)] = xs[j] * window[size_t(j)];
        std::fill(rahmen.begin() + voll, rahmen.end(), 0.0f);
        fft.betraege(rahmen.data(), betrag.data(), K - 1, arbeit);
        float* m = &M[size_t(f) * size_t(K - 1)];
        std::copy(betrag.begin() + 1, betrag.begin() + K, m);
        // four partial sums: one long chain of dependent adds is the slow part here
        double q[4] = {0, 0, 0, 0};
        int k = 0;
        for (; k + 4 <= K - 1; k += 4)
            for (int u = 0; u < 4; ++u) q[u] += double(m[k + u]) * m[k + u];
        // Takes the rest of the division by four: 196 and 788 bins leave none, the 1577 bins of N
        // = 4096 leave one.
        for (; k < K - 1; ++k) q[0] += double(m[k]) * m[k];
        Q += (q[0] + q[1]) + (q[2] + q[3]);
    }
    // One factor for the whole clip, from the mean frame energy: overall level drops out while the
    // level differences between frames stay. The absolute level survives only in rms.
    const float norm = float(1.0 / std::sqrt(Q / F));
    out.resize(M.size());
    for (size_t i = 0; i < M.size(); ++i) out[i] = std::log1p(18.0f * norm * M[i]);

    if (barkOut) {
        barkOut->assign(size_t(24) * size_t(F), 0.0f);
        for (int f = 0; f < F; ++f) {
            const float* m = &M[size_t(f) * size_t(K - 1)];
            float* b = &(*barkOut)[size_t(24) * size_t(f)];
            for (int k = 1; k < K; ++k)
                if (barkBand[k] >= 0) {
                    const float v = norm * m[k - 1];
                    b[barkBand[k]] += v * v;
                }
            for (int j = 0; j < 24; ++j) b[j] = std::log1p(12.0f * std::sqrt(b[j]));
        }
    }
}

SpectralFeatures FeatureExtractor::extract(const std::vector<float>& x) const
{
    SpectralFeatures s;
    const size_t count = x.size();
    double e = 0.0;
    for (float v : x) e += double(v) * v;
    s.rms = float(std::sqrt(e / double(std::max<size_t>(1, count))));
    computeScale(x, 512, 256, hann512, s.spec512, nullptr);
    computeScale(x, 2048, 512, hann2048, s.spec2048, &s.bark);
    computeScale(x, 4096, 1024, hann4096, s.spec4096, nullptr);
    // Counts whole blocks of 480 samples and ignores the remainder. Shorter input leaves the
    // envelope empty, which huellenWerte answers with fixed values.
    if (count >= 480) {
        const size_t B = count / 480;
        s.envelope.resize(B);
        float top = 1e-6f;
        for (size_t b = 0; b < B; ++b) {
            double q = 0.0;
            for (size_t j = 0; j < 480; ++j) q += double(x[b * 480 + j]) * x[b * 480 + j];
            s.envelope[b] = float(std::sqrt(q / 480.0));
            top = std::max(top, s.envelope[b]);
        }
        // Relative to the loudest block, which becomes log1p(16), about 2.83. Readers of the
        // envelope therefore work on compressed values, not amplitudes.
        for (float& v : s.envelope) v = std::log1p(16.0f * v / top);
    }
    return s;
}

// YIN-style estimate: compares the loudest early window with itself shifted by tau and turns the
// best lag into Hz. The longest lag, 2400 samples, corresponds to 20 Hz.
float yinPitch(const std::vector<float>& x)
{
    const int n = int(x.size());
    const int maxLag = std::min(n / 2, 2400);
    const int W = std::min(n - maxLag, 2048);
    if (maxLag < 1 || W < 1) return 110.0f;
    // Limits the window start to the first part of the clip and keeps o + W + maxLag within n, so
    // the shifted reads below stay in bounds. Short clips try offset 0 alone.
    const int grenze = std::max(1, int(0.6 * n) - maxLag - W);
    int b = 0;
    double besteEnergie = -1.0;
    for (int o = 0; o < grenze; o += 1024) {
        double e = 0.0;
        for (int j = 0; j < W; ++j) e += double(x[size_t(o + j)]) * x[size_t(o + j)];
        if (e > besteEnergie) { besteEnergie = e; b = o; }
    }
    // At least 12 entries, preset to 1, so that the searches from lag 9 may read their neighbours
    // even when maxLag is smaller.
    const int hi = std::max(maxLag, 11);
    std::vector<float> dn(size_t(hi + 1), 1.0f);
    double cum = 0.0;
    const float* a = &x[size_t(b)];
    for (int tau = 1; tau <= maxLag; ++tau) {
        double d = 0.0;
        for (int j = 0; j < W; ++j) {
            const double u = double(a[j]) - a[j + tau];
            d += u * u;
        }
        cum += d;
        // Difference at this lag over the mean difference of the lags so far. This keeps the
        // naturally small values at short lags from passing as a period; silence counts as 1, no
        // match.
        dn[size_t(tau)] = cum > 1e-12 ? float(d * tau / cum) : 1.0f;
    }
    int tau0 = -1;
    // Takes the first dip under 0.14 rather than the deepest, since multiples of the period dip as
    // well and would give a pitch octaves too low.
    for (int tau = 9; tau <= hi - 2; ++tau)
        if (dn[size_t(tau)] < 0.14f && dn[size_t(tau + 1)] >= dn[size_t(tau)]) { tau0 = tau; break; }
    if (tau0 < 0) {
        tau0 = 9;
        for (int tau = 10; tau <= hi - 1; ++tau)
            if (dn[size_t(tau)] < dn[size_t(tau0)]) tau0 = tau;
    }
    float t = float(tau0);
    // Refines the lag with a parabola through three points. Values 0.2, 0.1, 0.16 around lag 100
    // give 0.5 * 0.04 / 0.16 = 0.125, so 48000 / 100.125 = 479.4 Hz.
    if (tau0 >= 10 && tau0 < maxLag) {
        const float l = dn[size_t(tau0 - 1)], c = dn[size_t(tau0 + 1)];
        const float den = l - 2.0f * dn[size_t(tau0)] + c;
        if (std::fabs(den) > 1e-7f) t += klemmeF(0.5f * (l - c) / den, -0.5f, 0.5f);
    }
    return klemmeF(48000.0f / t, 20.0f, 5000.0f);
}

namespace {

struct Peak {
    float freqHz;
    float weight;
};

// |X[k]| for k = 0..4096 of an 8192-point frame built by fuelle.
template <class Fuelle>
void betraege8192(std::vector<float>& betrag, Fuelle fuelle)
{
    // Built on first use and then kept; being in a template, there is one per type of fuelle. The
    // frame starts at zero, so fuelle need write only the samples it has.
    static const ReellFft fft(8192);
    std::vector<float> rahmen(8192, 0.0f);
    fuelle(rahmen);
    std::vector<float> arbeit;
    betrag.resize(4097);
    fft.betraege(rahmen.data(), betrag.data(), 4096, arbeit);
}

} // namespace

// Start offsets with their nominal times. Starts are clamped so the frame fits, and repeats, which
// are always adjacent, are dropped: n = 12000 gives 0, 2160 and 3808. Up to 8192 samples give the
// single start 0.
std::vector<std::pair<int, float>> harmonischeRahmen(int n)
{
    const int L = std::min(n, 8192);
    const float zeiten[5] = {0.0f, 0.045f, 0.11f, 0.2f, 0.34f};
    std::vector<std::pair<int, float>> r;
    for (float t : zeiten) {
        const int o = std::min(int(t * 48000.0f), n - L);
        if (r.empty() || r.back().first != o) r.push_back({o, t});
    }
    return r;
}

float harmonicPitch(const std::vector<float>& x, float f0Start)
{
    const int n = int(x.size());
    const int L = std::min(n, 8192);
    std::vector<float> S(4097, 0.0f), X;
    for (const auto& rahmen : harmonischeRahmen(n)) {
        const int o = rahmen.first;
        const float t = rahmen.second;
        betraege8192(X, [&](std::vector<float>& r) {
            for (int k = 0; k < L; ++k)
                r[size_t(k)] = x[size_t(o + k)] * float(0.5 - 0.5 * std::cos(2.0 * kPi * k / L));
        });
        float m = 0.0f;
        for (int k = 1; k <= 4096; ++k) m = std::max(m, X[size_t(k)]);
        // Skips near-silent frames, which the division by their own peak would otherwise raise to
        // full weight.
        if (m < 1e-5f) continue;
        // Each frame is scaled to its peak, then later ones count less: the frame at 0.34 s has a
        // weight of 1 / 2.02.
        const float teiler = (3.0f * t + 1.0f) * m;
        for (int k = 1; k <= 4096; ++k) S[size_t(k)] += X[size_t(k)] / teiler;
    }
    const float Smax = *std::max_element(S.begin(), S.end());
    if (Smax <= 0.0f) return f0Start;

    std::vector<Peak> peaks;
    for (int k = 3; k <= 4095; ++k) {
        // Strict on the left and not on the right, so a flat top yields one peak, at its left
        // edge.
        if (!(S[size_t(k - 1)] < S[size_t(k)] && S[size_t(k)] >= 0.025f * Smax && S[size_t(k + 1)] <= S[size_t(k)]))
            continue;
        const float lnL = std::log(std::max(1e-12f, S[size_t(k - 1)]));
        const float lnM = std::log(S[size_t(k)]);
        const float lnR = std::log(std::max(1e-12f, S[size_t(k + 1)]));
        const float den = lnL - 2.0f * lnM + lnR;
        const float delta = std::fabs(den) < 1e-8f ? 0.0f : klemmeF(0.5f * (lnL - lnR) / den, -0.5f, 0.5f);
        // The exponent lifts weak peaks: a tenth of the maximum weighs 0.22.
        peaks.push_back({(float(k) + delta) * 48000.0f / 8192.0f, std::pow(S[size_t(k)] / Smax, 0.65f)});
    }
    std::sort(peaks.begin(), peaks.end(), [](const Peak& a, const Peak& b) { return a.weight > b.weight; });
    if (peaks.size() > 48) peaks.resize(48);

    // Rates f by how closely the peaks sit on its harmonics 1 to 16, with a tolerance of 1.2 % but
    // at least 2 Hz. Dividing by sqrt(h) holds back subharmonics: a lone 440 Hz peak counts fully
    // for f = 440, but only 0.71 for f = 220, where it is the second harmonic.
    auto score = [&](float f) {
        float s = 0.0f;
        for (const Peak& p : peaks) {
            const float h = rundeWeg(p.freqHz / f);
            if (h < 1.0f || h > 16.0f) continue;
            const float dev = (p.freqHz - h * f) / std::max(0.012f * p.freqHz, 2.0f);
            if (std::fabs(dev) < 2.5f) s += std::exp(-0.5f * dev * dev) * p.weight / std::sqrt(h);
        }
        return s;
    };
    // The start pitch is scored first and gives way only to a strictly better candidate.
    // Candidates read each peak as harmonic 1 to 8 of an unknown fundamental.
    float best = f0Start, bestScore = score(f0Start);
    for (const Peak& p : peaks)
        for (int v = 1; v <= 8; ++v) {
            const float c = p.freqHz / float(v);
            if (c < 20.0f || c > 5000.0f) continue;
            const float sc = score(c);
            if (sc > bestScore) { best = c; bestScore = sc; }
        }
    return best;
}

// Splits a pitch into the nearest note and a remainder in semitones: 445 Hz gives m = 69.196, so
// note 69 and 0.196.
void noteAusHz(float f0Hz, int32_t& midiNote, float& fineSemis)
{
    const float m = 12.0f * std::log2(f0Hz / 440.0f) + 69.0f;
    midiNote = int32_t(std::min(127.0f, std::max(0.0f, rundeWeg(m))));
    fineSemis = klemmeF(m - float(midiNote), -0.5f, 0.5f);
}

float harmonischeAnalyse(const std::vector<float>& x, float f0Hz, SampleAnalysis& a)
{
    const int n = int(x.size());
    // Starts an eighth into the clip, past the onset, or earlier if a full frame would not fit:
    // 48000 samples start at 6000, 9000 at 808.
    const int s = std::min(std::max(0, n - 8192), n / 8);
    const int laenge = std::min(n - s, 8192);
    std::vector<float> X;
    betraege8192(X, [&](std::vector<float>& r) {
        for (int k = 0; k < laenge; ++k)
            r[size_t(k)] = x[size_t(s + k)] * float(0.5 - 0.5 * std::cos(2.0 * kPi * k / 8192.0));
    });
    auto peakAt = [&](float f) {
        if (f >= 22560.0f) return 0.0f;
        const int b = int(rundeWeg(f * 8192.0f / 48000.0f));
        // Looks three bins, about 17.6 Hz, to either side to forgive small pitch errors; the
        // limits keep DC out and the index in range.
        const int lo = std::max(b, 4) - 3, hi = std::min(b, 4092) + 3;
        float m = 0.0f;
        for (int k = lo; k <= hi; ++k) m = std::max(m, X[size_t(k)]);
        return m;
    };
    auto partial = [&](int h, float B) {
        // Harmonics 1 and 2 stay unstretched, which is why the search below sums from 3. With B =
        // 0.0042 harmonic 10 lies at 10 * sqrt(1.4032) = 11.85 times f0.
        return float(h) * f0Hz * std::sqrt(1.0f + B * std::max(0.0f, float(h * h - 4)));
    };
    float bestB = 0.0f, bestScore = -1.0f;
    for (int j = 0; j <= 12; ++j) {
        const float B = 0.00035f * float(j);
        // Thirteen stretches are tried upwards from 0; ties, silence included, keep the smaller
        // one.
        float sc = 0.0f;
        for (int h = 3; h <= 24; ++h) sc += peakAt(partial(h, B));
        if (sc > bestScore) { bestScore = sc; bestB = B; }
    }
    for (int h = 1; h <= 24; ++h) a.harmonicLevel[h - 1] = peakAt(partial(h, bestB));
    a.subAmp = peakAt(0.5f * f0Hz);
    return bestB;
}

void huellenWerte(const std::vector<float>& env, SampleAnalysis& a)
{
    const int E = int(env.size());
    // The same values the formulas below give for a peak in the first block and r = 0.
    if (E < 1) {
        a.attackMs = 7.5f;
        a.sustainPct = 5.0f;
        a.decayMs = 220.0f;
        return;
    }
    const int d = int(std::max_element(env.begin(), env.end()) - env.begin());
    a.attackMs = klemmeF(float(std::max(d, 1)) * 10.0f * 0.75f, 1.5f, 650.0f);
    // Mean of the envelope at two thirds and at the end, relative to its peak. With 1.4, 0.2 and a
    // peak of 2.83, r is 0.28, giving about 25 % sustain and 672 ms decay.
    const float r = (env[size_t(2 * E / 3)] + env[size_t(E - 1)]) * 0.5f / std::max(0.01f, env[size_t(d)]);
    a.sustainPct = klemmeF(88.0f * r, 5.0f, 95.0f);
    a.decayMs = klemmeF(1600.0f * r + 220.0f, 80.0f, 4200.0f);
}

void gitterZiele(SampleAnalysis& a)
{
    const float* H = a.harmonicLevel;   // H[h] is entry h-1
    float upper = 1e-6f;
    for (int h = 3; h <= 24; ++h) upper = std::max(upper, H[h - 1]);
    // Falls back on the upper harmonics when the fundamental is weak, so that a faint one does not
    // push the other targets to the ceiling.
    const float ref = std::max(0.6f * upper, H[0]);
    for (int k = 0; k < kPartials; ++k) {
        const int h = k + 1;
        // Measures against a slope of h^-0.9: a second harmonic at half of ref gives 0.933, or
        // -0.39 dB after the 0.65 scaling. The 0.02 floor acts before the slope, so a silent
        // harmonic 24 ends near -5.9 dB while a silent first one reaches the -15 dB limit.
        const float v = std::max(0.02f, H[k] / ref) / std::pow(float(h), -0.9f);
        a.latticeTarget[k] = klemmeF(0.65f * 20.0f * std::log10(v), -15.0f, 10.0f);
    }
}

void formerSchaetzung(float inharmonicity, SampleAnalysis& a)
{
    const float* H = a.harmonicLevel;
    // Reaches the cap from a stretch of about 0.0036, so the two largest steps of the search both
    // give 95.
    a.bronzeEst = std::min(95.0f, 100.0f * inharmonicity / 0.0038f);
    float odd = 1e-6f, even = 1e-6f;
    for (int h = 3; h <= 13; h += 2) odd += H[h - 1];
    for (int h = 4; h <= 14; h += 2) even += H[h - 1];
    const float q = (odd - even) / (odd + even);
    // Only a surplus of odd harmonics counts: q = 0.5 gives 47.5, a surplus of even ones gives 0.
    a.combEst = q < 0.0f ? 0.0f : std::min(92.0f, 95.0f * std::min(1.0f, q));
}

// The order matters: the harmonic levels are read at the pitch found first, and the lattice and
// shaper estimates need those levels. Pitch, note and stretch go into r, the rest is returned.
SampleAnalysis analyseSample(const std::vector<float>& target, const SpectralFeatures& features, FitResult& r)
{
    SampleAnalysis a;
    r.f0Hz = harmonicPitch(target, yinPitch(target));
    noteAusHz(r.f0Hz, r.midiNote, r.fineSemis);
    r.inharmonicity = harmonischeAnalyse(target, r.f0Hz, a);
    huellenWerte(features.envelope, a);
    gitterZiele(a);
    formerSchaetzung(r.inharmonicity, a);
    return a;
}

} // namespace qivcolvane
