// The six built-in sources, the analysis of a user sample and the hand-over
// of a new user source to the audio thread.
#include "HettleKern.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace qivhettle {

namespace {

// Fills the six built-in sources from formulas, turns a user sample into the same HettleDNA
// layout, and passes a new user source to the audio thread. extractSampleDNA touches no engine
// state; its result takes effect through setzeUserDNA, which limits the values and parks them in
// pendingUserDna under dnaMutex. nimmUserDNA then copies them into userDna when the audio thread
// finds the flag raised and the lock free. initBuiltinSources seeds both user slots from the first
// built-in source, marked as not valid, so they hold usable numbers before the first load.
float bump(float f, float c, float w)
{
    // The distance is counted in octaves, so w is a width in octaves: the result is 1 at the
    // centre and about 0.37 one width away. Both frequencies must be above zero.
    const float t = std::log2(f / c) / w;
    return std::exp(-t * t);
}

// Geometric grid from 60 Hz at j = 0 to 14000 Hz at j = 31. The built-in curves and the sample
// analysis both use it, so an index of bandEnv means the same frequency in either.
float bandHz(int j) { return 60.0f * powf(233.33333f, (float)j / 31.0f); }

// One trapezoidal SVF step with fixed coefficients.
struct Svf {
    float g, k, ic1 = 0, ic2 = 0;
    float bp = 0, lp = 0;
    void schritt(float x)
    {
        const float a1 = 1.0f / (1.0f + g * (g + k));
        const float a2 = g * a1;
        const float a3 = g * a2;
        const float e = x - ic2;
        bp = a1 * ic1 + a2 * e;
        lp = ic2 + a2 * ic1 + a3 * e;
        ic1 = 2.0f * bp - ic1;
        ic2 = 2.0f * lp - ic2;
    }
    float hochpass(float x)
    {
        schritt(x);
        return x - k * bp - lp;
    }
};

Svf hp125() { return Svf{tanf(0.008181231f), 1.4144272f}; }

struct Beule {
    float gewicht, mitte, breite;
};

// Xorshift noise in about -1 to 1: the 32 bits are read as signed and scaled by 2 to the power
// -31. The state must not be zero, because the shifts would keep it zero.
float zufall(uint32_t& s)
{
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return (float)(int32_t)s * 4.656613e-10f;
}

} // namespace

void HettleKern::initBuiltinSources()
{
    static const char* const kNamen[6] = {"OIL DRUM", "DJENT", "THROAT", "AMEN", "IRON", "PLASMA"};
    static const float kBasis[6] = {0.42f, 0.62f, 0.30f, 0.44f, 0.38f, 0.72f};
    static const std::vector<Beule> kBeulen[6] = {
        {{1.05f, 235, 0.42f}, {0.85f, 1450, 0.38f}, {0.65f, 5600, 0.55f}},
        {{0.65f, 165, 0.45f}, {-0.36f, 410, 0.42f}, {1.05f, 2050, 0.48f}, {0.72f, 6800, 0.55f}},
        {{1.25f, 380, 0.32f}, {1.1f, 1160, 0.30f}, {0.78f, 2680, 0.34f}, {0.52f, 6400, 0.55f}},
        {{1.08f, 202, 0.36f}, {0.9f, 3100, 0.58f}, {0.74f, 8200, 0.60f}},
        {{1.02f, 540, 0.32f}, {0.96f, 2250, 0.30f}, {0.78f, 7400, 0.45f}},
        {{0.55f, 180, 0.55f}, {0.58f, 1100, 0.75f}, {0.62f, 7500, 0.70f}},
    };
    // One generator with a fixed start runs through sources 0 to 3 in turn, so the noise is the
    // same at every start, and a changed number of draws in one source alters the noise of those
    // after it.
    uint32_t rng = 324508639u;
    for (int s = 0; s < 6; ++s) {
        HettleDNA& d = dna[s];
        d.valid = true;
        d.name = kNamen[s];
        d.baseHz = 65.41f;
        for (int j = 0; j < 32; ++j) {
            float v = kBasis[s];
            for (const Beule& b : kBeulen[s])
                v += b.gewicht * bump(bandHz(j), b.mitte, b.breite);
            // A bump with negative weight digs a dip. Near 410 Hz the second source comes to 0.62
            // - 0.36 = 0.26, just above the lower limit.
            d.bandEnv[j] = std::clamp(v, 0.2f, 1.95f);
        }
        for (int p = 0; p < 64; ++p) {
            const int h = partialHarmonicNumber(p);
            const float fh = (float)h;
            float v = 0;
            switch (s) {
            case 0: v = 0.014f * sinf(1.37f * fh); break;
            case 1: v = std::min(0.0001f * fh * fh, 0.03f); break;
            case 2: v = 0.003f * cosf(0.9f * fh); break;
            case 3: v = 0.018f * sinf(2.11f * fh); break;
            case 4: v = h % 2 ? 0.01f : -0.007f; break;
            default: v = 0.0015f * sinf(0.7f * fh); break;
            }
            d.partialDetune[p] = v;
        }
        for (int f = 0; f < 8; ++f) {
            const float t = (float)f / 7.0f;
            float g[64];
            float summe = 0;
            for (int p = 0; p < 64; ++p) {
                const int h = partialHarmonicNumber(p);
                const float fh = (float)h;
                const float F = powf(fh, -((1.0f - t) * 0.24f + 0.54f));
                float v = 0;
                switch (s) {
                case 0: v = F * (0.45f * std::fabs(cosf(fh * (0.4f * t + 0.65f))) + 0.55f); break;
                case 1: v = F * (0.28f * sinf(0.8f * fh + 3.1f * t) + 0.72f) * (h % 5 == 0 ? 0.3f : 1.0f); break;
                case 2: v = F * (0.48f * cosf(fh * (0.55f * t + 0.35f)) + 0.52f); break;
                case 3: v = p >= 7 ? F * (1.35f - 0.5f * t) : F * 0.92f; break;
                case 4: v = h % 2 ? F * 1.28f : F * (0.4f * t + 0.45f); break;
                default: v = powf(fh, -0.64f) * (0.2f * sinf(0.45f * fh - 4.0f * t) + 0.8f); break;
                }
                g[p] = v;
                summe += v * v;
            }
            // Each frame gets a sum of squares close to 1, so the frames differ in colour and not
            // in level.
            const float skal = 1.0f / std::sqrt(1e-5f + summe);
            for (int p = 0; p < 64; ++p)
                d.partialAmp[f][p] = g[p] * skal;
        }
        Svf hp = hp125();
        Svf bpRausch{tanf(0.22252949f), 1.1111112f};
        for (int m = 0; m < 1024; ++m) {
            const float tau = (float)m / 48000.0f;
            const float r = s <= 3 ? zufall(rng) : 0.0f;
            float x = 0;
            switch (s) {
            case 0:
                x = (0.7f * sinf(1947.7875f * tau + 2.2f * sinf(4963.7163f * tau)) + 0.45f * r * expf(-420.0f * tau))
                    * expf(-190.0f * tau);
                break;
            case 1: x = (0.65f * tanhf(3.5f * r) * sinf(10367.256f * tau) + 0.5f * sinf(3015.929f * tau)) * expf(-240.0f * tau); break;
            case 2: x = (1.0f + 0.5f * r) * sinf(3267.2563f * tau) * expf(-170.0f * tau); break;
            case 3: {
                bpRausch.schritt(r);
                const float bpNoise = bpRausch.k * bpRausch.bp;
                // The exponential term in the phase makes a falling pitch: its slope adds 1.624 /
                // 0.0028 = 580 Hz at the start, so the tone drops from 778 Hz towards 198 Hz.
                x = 0.8f * expf(-165.0f * tau)
                        * tanhf(2.2f * sinf(6.2831855f * (198.0f * tau + 1.624f * (1.0f - expf(-tau / 0.0028f)))))
                    + 0.7f * expf(-115.0f * tau) * bpNoise * (1.0f + 0.7f * sinf(1244.0707f * tau));
                break;
            }
            case 4: x = (0.6f * sinf(8042.4775f * tau) + 0.5f * sinf(18661.06f * tau)) * expf(-260.0f * tau); break;
            default:
                x = sinf(6.2831855f * (140.0f * tau + 1.98f * (1.0f - expf(-tau / 0.0022f)))) * expf(-260.0f * tau);
                break;
            }
            // Raised-cosine ends over the first 8 and last 255 samples start the wave at 0 and
            // bring it close to 0 at sample 1023; m = 896 gives 0.5.
            float w = 1.0f;
            if (m <= 7)
                w = (1.0f - cosf(3.1415927f * (float)m / 8.0f)) / 2.0f;
            else if (m >= 769)
                w = (cosf(3.1415927f * (float)(m - 768) / 256.0f) + 1.0f) / 2.0f;
            d.attackWave[m] = hp.hochpass(x) * w;
        }
    }
    userDna.kopiereBlock(dna[0]);
    userDna.name = "DROP WAV";
    userDna.valid = false;
    pendingUserDna.kopiereBlock(userDna);
    pendingUserDna.name = userDna.name;
    pendingUserDna.valid = false;
}

// The steps build on each other: the onset b places the later frames, the pitch sets where step 7
// looks for partials, and step 6 reads the spectrum that step 5 left in X. Unusable input returns
// early with the defaults set at the top, still marked valid.
HettleDNA extractSampleDNA(const float* x, int count, double sampleRate, const std::string& name)
{
    HettleDNA d;
    d.valid = true;
    d.name = name.empty() ? "USER" : name;
    d.baseHz = 110.0f;
    std::fill(std::begin(d.bandEnv), std::end(d.bandEnv), 0.85f);
    if (!x || count < 64 || !(sampleRate > 1000.0) || !std::isfinite(sampleRate))
        return d;

    // 1. At most three seconds, linearly resampled to 48 kHz.
    const int A = (int)std::min<double>(count, std::floor(3.0 * sampleRate));
    const double ratio = sampleRate / 48000.0;
    const int L = (int)(A / ratio);
    const int S = std::max(L, 2048);
    std::vector<float> y(S);
    for (int j = 0; j < S; ++j) {
        const double pos = j * ratio;
        const int i0 = pos >= A - 1 ? A - 1 : (int)pos; // no cast of a huge position
        const int i1 = std::min(i0 + 1, A - 1);
        y[j] = x[i0] + (x[i1] - x[i0]) * (float)(pos - i0);
        if (!std::isfinite(y[j]))
            y[j] = 0.0f; // a damaged sample must not poison the source
    }
    // 2. Peak to 0.9.
    float spitze = 1e-5f;
    for (float v : y)
        spitze = std::max(spitze, std::fabs(v));
    const float skal = 0.9f / spitze;
    for (float& v : y)
        v *= skal;
    // 3. Onset.
    int b = 0;
    // S is at least 2048, so the limit stays positive. The search ends after 24000 samples (half a
    // second) and leaves room for a whole attack wave behind the onset.
    const int grenze = std::min(S, 25024) - 1024;
    for (int j = 0; j < grenze; ++j)
        if (std::fabs(y[j]) > 0.08f) {
            // Steps back 24 samples so that the 12-sample fade-in below is over before the found
            // onset: j = 100 gives b = 76.
            b = j >= 25 ? j - 24 : 0;
            break;
        }
    // 4. Attack wave.
    {
        Svf hp = hp125();
        for (int m = 0; m < 1024; ++m) {
            float w = 1.0f;
            if (m <= 11)
                w = (1.0f - cosf(3.1415927f * (float)m / 12.0f)) / 2.0f;
            else if (m >= 769)
                w = (cosf(3.1415927f * (float)(m - 768) / 256.0f) + 1.0f) / 2.0f;
            d.attackWave[m] = hp.hochpass(y[std::min(b + m, S - 1)]) * w;
        }
    }
    // 5. Pitch from a harmonic-product score.
    std::vector<std::complex<float>> X(2048);
    std::vector<float> mag(1024);
    // Puts a Hann-windowed frame of 2048 samples into X and its magnitudes into mag, overwriting
    // the previous frame. One bin is 48000 / 2048 = 23.4375 Hz.
    auto rahmen = [&](int start) {
        for (int m = 0; m < 2048; ++m)
            X[m] = {y[std::min(start + m, S - 1)] * 0.5f * (1.0f - cosf(6.2831855f * (float)m / 2047.0f)), 0.0f};
        fftRadix2Offline(X, false);
        for (int k = 0; k < 1024; ++k)
            mag[k] = hypotf(X[k].real(), X[k].imag());
    };
    const int p0 = L > 2048 ? std::min(b + 512, S - 2048) : 0;
    rahmen(p0);
    int best = 4;
    float bestScore = 0.0f;
    for (int H = 2; H <= 28; ++H) {
        // The added 0.4 keeps a weak second or third harmonic from wiping out the score. With
        // silence no score exceeds 0 and best stays 4.
        const float sc = mag[H] * (mag[2 * H] + 0.4f) * (mag[3 * H] + 0.4f);
        if (sc > bestScore) {
            bestScore = sc;
            best = H;
        }
    }
    float delta = 0.0f;
    {
        const float a = mag[best - 1], m0 = mag[best], c = mag[best + 1];
        // Curvature of a parabola through the three bins, whose vertex refines the pitch.
        // Magnitudes 2, 4, 3 around bin 4 give den = -3, delta = 0.167 and 97.7 Hz; a flat top
        // keeps delta at 0.
        const float den = a - 2.0f * m0 + c;
        if (std::fabs(den) > 1e-6f)
            delta = std::clamp(0.5f * (a - c) / den, -0.45f, 0.45f);
    }
    d.baseHz = std::clamp(((float)best + delta) * 23.4375f, 45.0f, 600.0f);
    // 6. Cepstrally smoothed envelope.
    {
        std::vector<std::complex<float>> C(2048);
        for (int k = 0; k < 2048; ++k)
            C[k] = {logf(hypotf(X[k].real(), X[k].imag()) + 1e-4f), 0.0f};
        fftRadix2Offline(C, true);
        for (int q = 1; q < 1024; ++q) {
            const float w = q <= 25 ? (1.0f + cosf(3.1415927f * (float)q / 26.0f)) / 2.0f : 0.0f;
            // Fading out the higher cepstral terms removes the fine harmonic ripple and keeps the
            // broad shape; the mirrored term gets the same weight so that the spectrum stays real.
            C[q] *= w;
            C[2048 - q] *= w;
        }
        C[1024] = 0.0f;
        fftRadix2Offline(C, false);
        float Lj[32], M = 0.0f;
        for (int j = 0; j < 32; ++j) {
            float P = std::min(bandHz(j) / 23.4375f, 1022.0f);
            if (P < 1.0f)
                P = 1.0f;
            const int i = (int)P;
            const float fr = P - (float)i;
            Lj[j] = (1.0f - fr) * C[i].real() + fr * C[i + 1].real();
            M += Lj[j];
        }
        M /= 32.0f;
        for (int j = 0; j < 32; ++j) {
            // Only the distance from the mean log level counts, so loudness drops out. One
            // natural-log unit above the mean gives exp(0.58) = 1.79.
            const float dd = 0.58f * (Lj[j] - M);
            const float v = dd < -1.6f ? 0.2018965f : expf(std::min(dd, 1.5f));
            d.bandEnv[j] = std::max(std::min(v, 1.95f), 0.18f);
        }
    }
    // 7. Eight partial frames across the sound.
    const unsigned span = S - b >= 2050 ? (unsigned)(S - b - 2048) : 1u;
    float abwSumme[64] = {};
    for (int f = 0; f < 8; ++f) {
        rahmen(b + (int)((unsigned)f * span / 7u));
        float E = 1e-5f;
        float amp[64];
        for (int p = 0; p < 64; ++p) {
            const int h = partialHarmonicNumber(p);
            const float c = d.baseHz * (float)h / 23.4375f;
            if (c >= 1021.0f) {
                amp[p] = 0.22f / powf((float)h, 0.78f);
                continue;
            }
            int lo = (int)std::floor(0.92f * c);
            if (lo < 2)
                lo = 1;
            const int hi = std::min((int)std::ceil(1.08f * c), 1022);
            int peakBin = (int)std::lround(c);
            float peak = 0.0f;
            for (int k = lo; k <= hi; ++k)
                if (mag[k] > peak) {
                    peak = mag[k];
                    peakBin = k;
                }
            amp[p] = peak;
            abwSumme[p] += std::clamp(((float)peakBin - c) / std::max(c, 1.0f), -0.05f, 0.05f);
            E += peak * peak;
        }
        const float n = 1.0f / std::sqrt(E);
        for (int p = 0; p < 64; ++p)
            d.partialAmp[f][p] = std::clamp(amp[p] * n, 0.002f, 1.0f);
    }
    for (int p = 0; p < 64; ++p)
        d.partialDetune[p] = abwSumme[p] / 8.0f;
    return d;
}

namespace {

// A restored or hand-edited source holds any floats: each field is kept to what
// the render can take (NaN as the field's neutral value), so that a note never
// indexes with NaN nor drives the filters to infinity.
void begrenze(float* w, int n, float lo, float hi, float ersatz)
{
    for (int i = 0; i < n; ++i) w[i] = std::isfinite(w[i]) ? std::clamp(w[i], lo, hi) : ersatz;
}

} // namespace

void HettleKern::setzeUserDNA(const HettleDNA& d)
{
    HettleDNA q;
    q.kopiereBlock(d);
    begrenze(&q.baseHz, 1, 30.0f, 2000.0f, 110.0f);
    begrenze(&q.partialAmp[0][0], 8 * 64, 0.0f, 4.0f, 0.0f);
    begrenze(q.partialDetune, 64, -1.0f, 1.0f, 0.0f);
    begrenze(q.bandEnv, 32, 0.0f, 4.0f, 1.0f);
    begrenze(q.attackWave, 1024, -8.0f, 8.0f, 0.0f);
    {
        std::lock_guard<std::mutex> sperre(dnaMutex);
        pendingUserDna.name = d.name;
        pendingUserDna.kopiereBlock(q);
        pendingUserDna.valid = true;
        loadText = d.name;
        // Room for the name is made here, under the lock, so that the audio thread can copy it
        // without allocating.
        if (nameVorrat.capacity() < d.name.size())
            nameVorrat.reserve(d.name.size());
    }
    loadStatus.store(2);
    userDnaPending.store(true);
}

void HettleKern::nimmUserDNA()
{
    if (!userDnaPending.load(std::memory_order_acquire))
        return;
    // Never wait on the audio thread: a busy lock leaves the flag for the next block.
    std::unique_lock<std::mutex> sperre(dnaMutex, std::try_to_lock);
    if (!sperre.owns_lock())
        return;
    // Cleared while the lock is held, so a source stored afterwards raises the flag again and is
    // not lost.
    userDnaPending.store(false, std::memory_order_relaxed);
    userDna.valid = pendingUserDna.valid;
    userDna.kopiereBlock(pendingUserDna);
    // The reserve holds room for this name; the old name's buffer becomes the next reserve.
    nameVorrat.assign(pendingUserDna.name);
    std::swap(userDna.name, nameVorrat);
}

} // namespace qivhettle
