#include "Resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QIV_AVX2 1
#else
#define QIV_AVX2 0
#endif

namespace qivvst {

namespace {

constexpr int kProSample = 512;          // table entries per input sample
constexpr int kPhasen = kProSample + 1;  // the first tap's distance lies in (0, 512]
constexpr double kI0Beta = 1093.5883545113745; // I0(9)
constexpr double kPi = 3.14159265358979323846;
constexpr int kLaengstePeriode = 2048;            // output frames
constexpr size_t kMeisteZeilenWerte = 1u << 18;   // coefficients kept for them

bool brauchbar(double r) { return std::isfinite(r) && r > 0.0; }

typedef float v4 __attribute__((vector_size(16)));

} // namespace

double Resampler::besselI0(double z)
{
    double summe = 0.0, glied = 1.0;
    const double h = z * 0.5;
    for (int k = 0; k < 40; ++k) {
        if (k > 0)
            glied *= h / k;
        summe += glied * glied;
    }
    return summe;
}

void Resampler::init(int blockGroesse, double inputRate, double outputRate, bool zeilenErlaubt)
{
    if (!brauchbar(inputRate))
        inputRate = 48000.0;
    if (!brauchbar(outputRate))
        outputRate = 48000.0;
    // Beyond 1:256 the filter would grow without bound; no device needs that.
    if (inputRate > outputRate * 256.0)
        inputRate = outputRate * 256.0;
    if (outputRate > inputRate * 256.0)
        outputRate = inputRate * 256.0;
    verhaeltnis = inputRate / outputRate;
    const double c = 0.95 * std::min(1.0, outputRate / inputRate);
    schnitt = c;
    const int d = static_cast<int>(std::ceil(16.0 / c));
    halb = d + 1;
    const double h = halb;

    tabelle.assign(static_cast<size_t>(1024) * d + 1028, 0.0f);
    for (int i = 0; i <= 1024 * d + 1026; ++i) {
        const double x = static_cast<double>(i) / kProSample - h;
        const double u = x / h;
        if (std::fabs(u) < 1.0) {
            const double s = std::fabs(x) < 1e-12 ? c : std::sin(kPi * c * x) / (kPi * x);
            const double w = besselI0(9.0 * std::sqrt(1.0 - u * u)) / kI0Beta;
            tabelle[static_cast<size_t>(i)] = static_cast<float>(s * w);
        }
    }

    // The window spans (pos - halb, pos + halb): 2 * halb input frames lie inside
    // it. Leaving out the last one would make the output jump whenever the read
    // position crosses a whole sample; the table already reaches that far.
    taps = 2 * halb;
    mitAvx = avxDa();
    // One row more than there are phases: the row after a phase holds each tap's
    // next table entry, the other end of its interpolation.
    phasen.assign(static_cast<size_t>(kPhasen + 1) * taps, 0.0f);
    for (int p = 0; p <= kPhasen; ++p)
        for (int m = 0; m < taps; ++m)
            phasen[static_cast<size_t>(p) * taps + m] = tabelle[static_cast<size_t>(p) + static_cast<size_t>(kProSample) * m];

    // Rates in a whole-number ratio with a short period (44100 : 48000 repeats
    // every 147 or 160 output frames) get each phase's coefficients computed
    // here, by the same interpolation, instead of for every frame.
    periode = 0;
    zeilen.clear();
    for (int q = 1; zeilenErlaubt && q <= kLaengstePeriode; ++q) {
        const double x = verhaeltnis * q;
        if (std::fabs(x - std::round(x)) < 1e-9 * std::max(1.0, x)) {
            if (static_cast<size_t>(q) * static_cast<size_t>(taps) <= kMeisteZeilenWerte)
                periode = q;
            break;
        }
    }
    if (periode > 0) {
        const long schritt = std::lround(verhaeltnis * periode);
        schrittGanz = static_cast<int32_t>(schritt / periode);
        schrittRest = static_cast<int32_t>(schritt % periode);
        zeilen.assign(static_cast<size_t>(periode) * taps, 0.0f);
        for (int k = 0; k < periode; ++k) {
            const double t0 = (1.0 - static_cast<double>(k) / periode) * kProSample;
            int phase = static_cast<int>(t0);
            if (phase > kProSample)
                phase = kProSample;
            const float f = static_cast<float>(t0 - phase);
            const float* p = phasen.data() + static_cast<size_t>(phase) * taps;
            const float* n = p + taps;
            for (int m = 0; m < taps; ++m)
                zeilen[static_cast<size_t>(k) * taps + m] = p[m] + (n[m] - p[m]) * f;
        }
    }

    block = std::max(1, blockGroesse);
    const size_t laenge = static_cast<size_t>(block) + 2 * static_cast<size_t>(halb) + 4104;
    verlaufL.assign(laenge, 0.0f);
    verlaufR.assign(laenge, 0.0f);
    fuellung = halb;
    pos = halb;
}

int Resampler::hoechstensAus(int m) const
{
    // A frame needs floor(pos) + halb < fuellung, and pos grows by verhaeltnis per frame.
    const double frei = static_cast<double>(fuellung) + m - halb - pos;
    return frei > 0.0 ? static_cast<int>(frei / verhaeltnis) + 1 : 0;
}

void Resampler::reset()
{
    std::fill(verlaufL.begin(), verlaufL.end(), 0.0f);
    std::fill(verlaufR.begin(), verlaufR.end(), 0.0f);
    fuellung = halb;
    pos = halb;
}

namespace {

// One output frame of both channels. Row p holds the taps' table entries at the
// frame's phase and row p + taps the next ones; each coefficient is interpolated
// once and used for both channels. The plain build runs on any x86-64; the AVX2
// build is chosen at init where the processor has it.
void frame4(const float* hl, const float* hr, const float* p, int taps, float f, float& ol, float& orr)
{
    const float* q = p + taps;
    const v4 fv = {f, f, f, f};
    v4 al = {}, ar = {};
    int m = 0;
    for (; m + 4 <= taps; m += 4) {
        v4 pv, qv, lv, rv;
        std::memcpy(&pv, p + m, sizeof pv);
        std::memcpy(&qv, q + m, sizeof qv);
        std::memcpy(&lv, hl + m, sizeof lv);
        std::memcpy(&rv, hr + m, sizeof rv);
        const v4 g = pv + (qv - pv) * fv;
        al += lv * g;
        ar += rv * g;
    }
    float sl = (al[0] + al[1]) + (al[2] + al[3]);
    float sr = (ar[0] + ar[1]) + (ar[2] + ar[3]);
    for (; m < taps; ++m) {
        const float g = p[m] + (q[m] - p[m]) * f;
        sl += hl[m] * g;
        sr += hr[m] * g;
    }
    ol = sl;
    orr = sr;
}

void dot4(const float* hl, const float* hr, const float* g, int taps, float& ol, float& orr)
{
    v4 al = {}, ar = {};
    int m = 0;
    for (; m + 4 <= taps; m += 4) {
        v4 gv, lv, rv;
        std::memcpy(&gv, g + m, sizeof gv);
        std::memcpy(&lv, hl + m, sizeof lv);
        std::memcpy(&rv, hr + m, sizeof rv);
        al += lv * gv;
        ar += rv * gv;
    }
    float sl = (al[0] + al[1]) + (al[2] + al[3]);
    float sr = (ar[0] + ar[1]) + (ar[2] + ar[3]);
    for (; m < taps; ++m) {
        sl += hl[m] * g[m];
        sr += hr[m] * g[m];
    }
    ol = sl;
    orr = sr;
}

#if QIV_AVX2
__attribute__((target("avx2,fma"))) inline void summen(__m256 al, __m256 ar, float& sl, float& sr)
{
    // Both sums at once: [l01 l23 r01 r23 | l45 l67 r45 r67] -> [l r l r].
    __m256 h = _mm256_hadd_ps(al, ar);
    h = _mm256_hadd_ps(h, h);
    const __m128 x = _mm_add_ps(_mm256_castps256_ps128(h), _mm256_extractf128_ps(h, 1));
    sl = _mm_cvtss_f32(x);
    sr = _mm_cvtss_f32(_mm_shuffle_ps(x, x, 1));
}

// Lanes 0 .. n - 1 of 8 set, for the taps left after whole groups of 8.
__attribute__((target("avx2,fma"))) inline __m256i rest(int n)
{
    static const int32_t quelle[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0};
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(quelle + 8 - n));
}

__attribute__((target("avx2,fma"))) void dot8(const float* hl, const float* hr, const float* g, int taps, float& ol,
                                          float& orr)
{
    __m256 al = _mm256_setzero_ps(), ar = _mm256_setzero_ps();
    int m = 0;
    for (; m + 8 <= taps; m += 8) {
        const __m256 gv = _mm256_loadu_ps(g + m);
        al = _mm256_fmadd_ps(_mm256_loadu_ps(hl + m), gv, al);
        ar = _mm256_fmadd_ps(_mm256_loadu_ps(hr + m), gv, ar);
    }
    if (m < taps) {
        // The last few taps in one masked step: masked lanes read nothing and count 0.
        const __m256i mk = rest(taps - m);
        const __m256 gv = _mm256_maskload_ps(g + m, mk);
        al = _mm256_fmadd_ps(_mm256_maskload_ps(hl + m, mk), gv, al);
        ar = _mm256_fmadd_ps(_mm256_maskload_ps(hr + m, mk), gv, ar);
    }
    summen(al, ar, ol, orr);
}

__attribute__((target("avx2,fma"))) void frame8(const float* hl, const float* hr, const float* p, int taps, float f,
                                            float& ol, float& orr)
{
    const float* q = p + taps;
    const __m256 fv = _mm256_set1_ps(f);
    __m256 al = _mm256_setzero_ps(), ar = _mm256_setzero_ps();
    int m = 0;
    for (; m + 8 <= taps; m += 8) {
        const __m256 pv = _mm256_loadu_ps(p + m);
        const __m256 g = _mm256_add_ps(pv, _mm256_mul_ps(_mm256_sub_ps(_mm256_loadu_ps(q + m), pv), fv));
        al = _mm256_fmadd_ps(_mm256_loadu_ps(hl + m), g, al);
        ar = _mm256_fmadd_ps(_mm256_loadu_ps(hr + m), g, ar);
    }
    if (m < taps) {
        const __m256i mk = rest(taps - m);
        const __m256 pv = _mm256_maskload_ps(p + m, mk);
        const __m256 g = _mm256_add_ps(pv, _mm256_mul_ps(_mm256_sub_ps(_mm256_maskload_ps(q + m, mk), pv), fv));
        al = _mm256_fmadd_ps(_mm256_maskload_ps(hl + m, mk), g, al);
        ar = _mm256_fmadd_ps(_mm256_maskload_ps(hr + m, mk), g, ar);
    }
    summen(al, ar, ol, orr);
}
#endif

} // namespace

template <Resampler::DotFn DOT, Resampler::FrameFn FRAME>
inline int Resampler::schieben(const float* left, const float* right, int n, float* outLeft, float* outRight, int maxOut)
{
    const int laenge = static_cast<int>(verlaufL.size());
    float* hl = verlaufL.data();
    float* hr = verlaufR.data();
    int geschrieben = 0, genommen = 0;

    while (genommen < n) {
        bool weiter = false;
        const int platz = laenge - fuellung;
        if (platz > 0) {
            const int m = std::min(platz, n - genommen);
            std::memcpy(hl + fuellung, left + genommen, sizeof(float) * static_cast<size_t>(m));
            std::memcpy(hr + fuellung, right + genommen, sizeof(float) * static_cast<size_t>(m));
            fuellung += m;
            genommen += m;
            weiter = true;
        }
        if (periode > 0 && geschrieben < maxOut) {
            // Whole-number ratio of rates: the read position only ever takes
            // `periode` fractional values, whose coefficients are ready. It moves
            // in whole steps of 1 / periode, so no rounding adds up and the next
            // frame never waits for a floating-point division.
            int i0 = static_cast<int>(pos); // pos >= halb > 0: truncation is the floor
            int k = static_cast<int>((pos - i0) * periode + 0.5);
            if (k >= periode) {
                k -= periode;
                ++i0;
            }
            while (geschrieben < maxOut && i0 + halb < fuellung) {
                const int k0 = i0 - halb + 1;
                DOT(hl + k0, hr + k0, zeilen.data() + static_cast<size_t>(k) * static_cast<size_t>(taps), taps,
                    outLeft[geschrieben], outRight[geschrieben]);
                ++geschrieben;
                weiter = true;
                i0 += schrittGanz;
                k += schrittRest;
                if (k >= periode) {
                    k -= periode;
                    ++i0;
                }
            }
            pos = i0 + static_cast<double>(k) / periode;
        }
        while (periode == 0 && geschrieben < maxOut) {
            const int i0 = static_cast<int>(pos); // pos >= halb > 0: truncation is the floor
            if (i0 + halb >= fuellung)
                break;
            // All taps share one fractional table position: the first tap lies
            // (i0 + 1 - pos) input samples inside the window's far edge.
            const double t0 = (i0 + 1.0 - pos) * kProSample;
            int phase = static_cast<int>(t0);
            if (phase > kProSample)
                phase = kProSample;
            const size_t zeile = static_cast<size_t>(phase) * static_cast<size_t>(taps);
            const int k0 = i0 - halb + 1;
            FRAME(hl + k0, hr + k0, phasen.data() + zeile, taps, static_cast<float>(t0 - phase), outLeft[geschrieben],
                  outRight[geschrieben]);
            pos += verhaeltnis;
            ++geschrieben;
            weiter = true;
        }
        const int weg = static_cast<int>(pos) - halb;
        if (weg > 0) {
            const int rest = fuellung - weg;
            std::memmove(hl, hl + weg, sizeof(float) * static_cast<size_t>(std::max(0, rest)));
            std::memmove(hr, hr + weg, sizeof(float) * static_cast<size_t>(std::max(0, rest)));
            fuellung -= weg;
            pos -= weg;
            weiter = true;
        }
        if (!weiter)
            break; // maxOut full and no room: the caller gave too little output space
    }
    return geschrieben;
}


int Resampler::push(const float* left, const float* right, int n, float* outLeft, float* outRight, int maxOut)
{
    if (left == nullptr || right == nullptr || n <= 0 || verlaufL.empty())
        return 0;
#if QIV_AVX2
    if (mitAvx)
        return schiebenAvx(left, right, n, outLeft, outRight, maxOut);
#endif
    return schieben<dot4, frame4>(left, right, n, outLeft, outRight, maxOut);
}

#if QIV_AVX2
// The whole loop in the AVX2 and FMA build, so that the frame sums inline into it.
__attribute__((target("avx2,fma"), flatten)) int Resampler::schiebenAvx(const float* left, const float* right, int n,
                                                                     float* outLeft, float* outRight, int maxOut)
{
    return schieben<dot8, frame8>(left, right, n, outLeft, outRight, maxOut);
}
#endif

bool Resampler::avxDa()
{
#if QIV_AVX2
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

} // namespace qivvst
