// Tone stages: the source envelope gain, the sculpt filter and the
// oversampled mid distortion. The constants assume the 48 kHz engine rate.
#include "HettleKern.h"
#include "HettleLanen.h"

#include <algorithm>
#include <cmath>

namespace qivhettle {

namespace {

constexpr float kPi = 3.1415927f;

// One trapezoidal SVF step; returns bp and lp.
inline void svf(CytomicSVF& s, float x, float g, float k, float& bp, float& lp)
{
    const float a1 = 1.0f / (1.0f + g * (g + k));
    const float a2 = g * a1;
    const float a3 = g * a2;
    const float e = x - s.ic2eq;
    bp = a1 * s.ic1eq + a2 * e;
    lp = s.ic2eq + a2 * s.ic1eq + a3 * e;
    s.ic1eq = 2.0f * bp - s.ic1eq;
    s.ic2eq = 2.0f * lp - s.ic2eq;
}

inline float kAus(float d) { return 1.0f / std::max(d, 0.25f); }

// The step of svf with its coefficients taken once.
inline void svfMit(CytomicSVF& s, float x, const float* c, float& bp, float& lp)
{
    const float e = x - s.ic2eq;
    bp = c[1] * s.ic1eq + c[2] * e;
    lp = s.ic2eq + c[2] * s.ic1eq + c[3] * e;
    s.ic1eq = 2.0f * bp - s.ic1eq;
    s.ic2eq = 2.0f * lp - s.ic2eq;
}

// lanen's tanKern with its two series side by side in one register, the
// sine's in lane 0 and the cosine's in lane 1: the same operations (a - c
// taken as a + (-c), which is the same), half the instructions.
inline double tanPaar(double x)
{
    const double zs = x * x;
    const __m128d z = _mm_set1_pd(zs);
    __m128d p = _mm_setr_pd(2.8114572543455206e-15, 1.5619206968586225e-16 * zs - 4.779477332387385e-14);
    auto schritt = [&](double s, double c) { p = _mm_add_pd(_mm_mul_pd(p, z), _mm_setr_pd(s, c)); };
    schritt(-7.647163731819816e-13, 1.1470745597729725e-11);
    schritt(1.6059043836821613e-10, -2.08767569878681e-9);
    schritt(-2.505210838544172e-8, 2.755731922398589e-7);
    schritt(2.7557319223985893e-6, -2.48015873015873e-5);
    schritt(-1.984126984126984e-4, 1.388888888888889e-3);
    schritt(8.333333333333333e-3, -4.1666666666666664e-2);
    schritt(-0.16666666666666666, 0.5);
    const __m128d m = _mm_mul_pd(_mm_setr_pd(x * zs, zs), p);
    const double sinus = x + _mm_cvtsd_f64(m);
    const double cosinus = 1.0 - _mm_cvtsd_f64(_mm_unpackhi_pd(m, m));
    return sinus / cosinus;
}

const float kVokale[5][3] = {
    {730, 1090, 2440}, {530, 1840, 2480}, {270, 2290, 3010}, {570, 840, 2410}, {300, 870, 2240},
};

} // namespace

float HettleKern::evalCepstralGain(const HettleDNA& d, float freqHz, float shiftSemis, float amount,
                                   float rootHz) const
{
    if (amount <= 0.001f)
        return 1.0f;
    const float f = freqHz * exp2f(shiftSemis / -12.0f);
    const float u = f < 60.0f ? 0.0f : logf(std::min(14000.0f, f) / 60.0f) / 5.452468f;
    const float x = 31.0f * std::min(u, 1.0f);
    const int i = std::min(31, (int)x);
    const int i2 = std::min(30, (int)x) + 1;
    const float fr = x - (float)i;
    const float env = (1.0f - fr) * d.bandEnv[i] + fr * d.bandEnv[i2];
    const float gs = scaleGravityBoost(freqHz, rootHz);
    return 1.0f + amount * (env * gs - 1.0f);
}

void HettleKern::processSculptFilterStereo(float* y, int mode, float cutL, float cutR, float reso, float noteHz,
                                           bool paare)
{
    auto ruht = [&](int ch) {
        return y[ch] == 0.0f && sculptSvfA[ch].ic1eq == 0.0f && sculptSvfA[ch].ic2eq == 0.0f
               && sculptSvfB[ch].ic1eq == 0.0f && sculptSvfB[ch].ic2eq == 0.0f && sculptSvfC[ch].ic1eq == 0.0f
               && sculptSvfC[ch].ic2eq == 0.0f;
    };
    if (!paare || mode < 1 || mode > 4 || !(cutL == cutR) || ruht(0) || ruht(1)) {
        y[0] = processSculptFilterChannel(y[0], 0, mode, cutL, reso, noteHz);
        y[1] = processSculptFilterChannel(y[1], 1, mode, cutR, reso, noteHz);
        return;
    }
    sculptKoeffizienten(mode, std::clamp(cutL, 24.0f, 20000.0f), reso);
    const float r = reso;
    const __m128 x = _mm_setr_ps(y[0], y[1], 0.0f, 0.0f);
    auto k = [](const float* c, int i) { return _mm_set1_ps(c[i]); };
    const float* cA = sculptKA;
    __m128 bp, lp, v;
    switch (mode) {
    case 1: {
        svfPaarSchritt(sculptSvfA, _mm_mul_ps(x, _mm_set1_ps(1.0f + 0.3f * r)), k(cA, 1), k(cA, 2), k(cA, 3), bp, lp);
        float l[4];
        _mm_storeu_ps(l, lp);
        const __m128 t = _mm_setr_ps(tanhSchnell(1.12f * l[0]) * 0.89285713f, tanhSchnell(1.12f * l[1]) * 0.89285713f,
                                     0.0f, 0.0f);
        svfPaarSchritt(sculptSvfB, t, k(sculptKB, 1), k(sculptKB, 2), k(sculptKB, 3), bp, lp);
        v = lp;
        break;
    }
    case 2:
        svfPaarSchritt(sculptSvfA, _mm_mul_ps(x, _mm_set1_ps(1.0f + 0.22f * r)), k(cA, 1), k(cA, 2), k(cA, 3), bp, lp);
        v = lp;
        break;
    case 3:
        svfPaarSchritt(sculptSvfA, x, k(cA, 1), k(cA, 2), k(cA, 3), bp, lp);
        v = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(1.5f + 1.05f * r), k(cA, 0)), bp);
        break;
    default:
        svfPaarSchritt(sculptSvfA, x, k(cA, 1), k(cA, 2), k(cA, 3), bp, lp);
        v = _mm_sub_ps(_mm_sub_ps(x, _mm_mul_ps(k(cA, 0), bp)), lp);
        break;
    }
    float o[4];
    _mm_storeu_ps(o, v);
    y[0] = o[0];
    y[1] = o[1];
}

// The cutoff's tangent, and for the one-frequency modes their coefficients,
// kept while cutoff, resonance and mode stay (both channels mostly ask with
// the same).
void HettleKern::sculptKoeffizientenNeu(int mode, float fc, float r)
{
    if (fc != sculptFc) {
        sculptFc = fc;
        sculptG = (float)tanPaar((double)(kPi * fc / 48000.0f));
    }
    const float g = sculptG;
    if (mode > 4)
        return;
    // The dampings follow resonance and mode only (within a block they stay).
    if (r != sculptKR || mode != sculptKMode) {
        sculptKR = r;
        sculptKMode = mode;
        sculptKG = -1.0f;
        const float dA = mode == 1 ? 0.71f + 2.4f * r
                         : mode == 2 ? 0.71f + 6.2f * r * r
                         : mode == 3 ? 0.85f + 6.4f * r * r
                                     : 0.71f + 5.5f * r * r;
        const __m128 k = _mm_div_ps(_mm_set1_ps(1.0f), _mm_max_ps(_mm_setr_ps(dA, 0.71f + 4.8f * r * r, 1.0f, 1.0f),
                                                                 _mm_set1_ps(0.25f)));
        sculptKA[0] = _mm_cvtss_f32(k);
        sculptKB[0] = _mm_cvtss_f32(_mm_shuffle_ps(k, k, _MM_SHUFFLE(1, 1, 1, 1)));
    }
    // Both filters' a1 = 1 / (1 + g (g + k)), a2 = g a1, a3 = g a2 by one division.
    if (g != sculptKG) {
        sculptKG = g;
        const __m128 gv = _mm_set1_ps(g);
        const __m128 k = _mm_setr_ps(sculptKA[0], sculptKB[0], 0.0f, 0.0f);
        const __m128 a1 = _mm_div_ps(_mm_set1_ps(1.0f), _mm_add_ps(_mm_set1_ps(1.0f), _mm_mul_ps(gv, _mm_add_ps(gv, k))));
        const __m128 a2 = _mm_mul_ps(gv, a1);
        const __m128 a3 = _mm_mul_ps(gv, a2);
        float w[3][4];
        _mm_storeu_ps(w[0], a1);
        _mm_storeu_ps(w[1], a2);
        _mm_storeu_ps(w[2], a3);
        for (int j = 0; j < 3; ++j) {
            sculptKA[j + 1] = w[j][0];
            sculptKB[j + 1] = w[j][1];
        }
    }
}

float HettleKern::processSculptFilterChannel(float x, int ch, int mode, float cutoffHz, float reso, float noteHz)
{
    if (mode < 1)
        return x;
    // Zero in, zero state: every filter mode gives 0 and stays at rest.
    if (x == 0.0f && mode < 7 && sculptSvfA[ch].ic1eq == 0.0f && sculptSvfA[ch].ic2eq == 0.0f
        && sculptSvfB[ch].ic1eq == 0.0f && sculptSvfB[ch].ic2eq == 0.0f && sculptSvfC[ch].ic1eq == 0.0f
        && sculptSvfC[ch].ic2eq == 0.0f)
        return 0.0f;
    const float fc = std::clamp(cutoffHz, 24.0f, 20000.0f);
    sculptKoeffizienten(mode, fc, reso);
    const float r = reso;
    CytomicSVF& A = sculptSvfA[ch];
    CytomicSVF& B = sculptSvfB[ch];
    CytomicSVF& C = sculptSvfC[ch];
    float bp, lp;
    switch (mode) {
    case 1: {
        svfMit(A, x * (1.0f + 0.3f * r), sculptKA, bp, lp);
        const float y = tanhSchnell(1.12f * lp) * 0.89285713f;
        svfMit(B, y, sculptKB, bp, lp);
        return lp;
    }
    case 2: svfMit(A, x * (1.0f + 0.22f * r), sculptKA, bp, lp); return lp;
    case 3: {
        const float k = sculptKA[0];
        svfMit(A, x, sculptKA, bp, lp);
        return (1.5f + 1.05f * r) * k * bp;
    }
    case 4: {
        const float k = sculptKA[0];
        svfMit(A, x, sculptKA, bp, lp);
        return x - k * bp - lp;
    }
    case 5: {
        const float q = 1.22f + 0.36f * r;
        const float k = kAus(0.9f + 4.2f * r);
        const float gA = tanf(kPi * std::clamp(fc / q, 28.0f, 19500.0f) / 48000.0f);
        const float gB = tanf(kPi * std::clamp(fc * q, 36.0f, 20000.0f) / 48000.0f);
        svf(A, x, gA, k, bp, lp);
        const float n1 = x - k * bp;
        svf(B, n1, gB, k, bp, lp);
        return n1 - k * bp;
    }
    case 6: {
        const float v = 4.0f * std::clamp(logf(fc / 80.0f) / 4.6051702f, 0.0f, 1.0f);
        const int i = std::min((int)v, 4);
        const int i2 = std::min(i, 3) + 1;
        const float fr = v - (float)i;
        float F[3];
        for (int j = 0; j < 3; ++j)
            F[j] = (1.0f - fr) * kVokale[i][j] + fr * kVokale[i2][j];
        const float qv = 6.5f * r + 3.0f;
        const float k1 = kAus(0.85f * qv), k2 = kAus(qv), k3 = kAus(1.1f * qv);
        float b1, b2, b3;
        svf(A, x, tanf(kPi * F[0] / 48000.0f), k1, b1, lp);
        svf(B, x, tanf(kPi * F[1] / 48000.0f), k2, b2, lp);
        svf(C, x, tanf(kPi * F[2] / 48000.0f), k3, b3, lp);
        return (1.15f * k1 * b1 + 0.95f * k2 * b2 + 0.65f * k3 * b3) * (1.15f + 0.45f * r) + 0.2f * x;
    }
    default: {
        const float ratio = noteHz / 110.0f;
        const float H = ratio < 0.25f ? 0.3895823f : powf(std::min(ratio, 8.0f), 0.68f);
        const float fcomb = 0.35f * fc * H;
        float D = fcomb < 26.0f ? 1846.1538f : 48000.0f / std::min(fcomb, 6200.0f);
        D = std::clamp(D, 7.5f, 2043.0f);
        const int i = (int)D;
        const float f = D - (float)i;
        float* L = combLine[ch];
        const int P = combWrite;
        const float ym = L[(P - i + 1) & 2047];
        const float y0 = L[(P - i) & 2047];
        const float y1 = L[(P - i - 1) & 2047];
        const float y2 = L[(P - i - 2) & 2047];
        const float c1 = 0.5f * (y1 - ym);
        const float c3 = 0.5f * (y2 - ym) + 1.5f * (y0 - y1);
        const float c2 = ym - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
        const float d = ((c3 * f + c2) * f + c1) * f + y0;
        combDamp[ch] = 0.28f * combDamp[ch] + 0.72f * d;
        const float w = tanhSchnell(0.95f * (0.82f * x + 0.88f * r * combDamp[ch])) * 1.0526316f;
        L[P] = w;
        return 0.86f * w + 0.28f * x;
    }
    }
}

namespace {

using lanen::D1;
using lanen::D4;

// The drive's antiderivative at four oversampled inputs xi (already clamped):
// log cosh(U xi) / U - sU cos(2.2 U xi), from exp, log1p and cos in double,
// each rounded to float where the float chain takes it.
void integralSchmal(const float* xi, float U, float sU, float* A)
{
    for (int j = 0; j < 4; ++j) {
        const float y = std::clamp(U * xi[j], -9.0f, 9.0f);
        const float ay = std::fabs(y);
        const float e = (float)lanen::schmal::expKern<D1>((double)(-2.0f * ay)).v;
        const float l = (float)lanen::schmal::log1pKern<D1, bool>((double)e).v;
        const float c = (float)lanen::schmal::cosKern<D1, bool>((double)(2.2f * y)).v;
        A[j] = (l + ay - 0.6931472f) / U - sU * c;
    }
}

// tanh(x) = 1 - 2 / (e^2x + 1), the shaper's tanh.
float tanhEins(float x)
{
    const float e = (float)lanen::schmal::expKern<D1>((double)(2.0f * std::clamp(x, -40.0f, 40.0f))).v;
    return 1.0f - 2.0f / (e + 1.0f);
}

// What the shaper takes from drive and pitch.
struct MitteWerte {
    float U, S, sU, Qf, bias, tb, amount;
};

// The slope where two inputs nearly meet: the derivative at their middle.
float mitteNah(float xi, float px, const MitteWerte& m)
{
    const float mid = std::clamp(m.U * (xi + px) * 0.5f, -9.0f, 9.0f);
    const float s = (float)lanen::schmal::cosKern<D1, bool, true>((double)(2.2f * mid)).v;
    return tanhEins(mid) + m.S * s;
}

// Four oversampled inputs xi (clamped) after px with its integral pf: the
// integrals A, the difference quotients and the shaped outputs y.
void mitteSchmal(const float* xi, float px, float pf, const MitteWerte& m, float* A, float* y)
{
    integralSchmal(xi, m.U, m.sU, A);
    for (int j = 0; j < 4; ++j) {
        const float vx = j == 0 ? px : xi[j - 1];
        const float vf = j == 0 ? pf : A[j - 1];
        const float D = std::fabs(xi[j] - vx) > 1e-4f ? (A[j] - vf) / (xi[j] - vx) : mitteNah(xi[j], vx, m);
        const float th = tanhEins(m.Qf * D + m.bias);
        y[j] = xi[j] + m.amount * (th - m.tb - xi[j]);
    }
}

// The same four lanes at once, operation for operation.
__attribute__((target("avx2"))) void mitteAvx2(const float* xi, float px, float pf, const MitteWerte& m, float* A,
                                                float* y)
{
    const __m128 betrag = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 x = _mm_loadu_ps(xi);
    const __m128 u = _mm_max_ps(_mm_min_ps(_mm_mul_ps(_mm_set1_ps(m.U), x), _mm_set1_ps(9.0f)), _mm_set1_ps(-9.0f));
    const __m128 au = _mm_and_ps(u, betrag);
    const __m128 e = _mm256_cvtpd_ps(lanen::breit::expKern<D4>(_mm256_cvtps_pd(_mm_mul_ps(_mm_set1_ps(-2.0f), au))).v);
    const __m128 l = _mm256_cvtpd_ps(lanen::breit::log1pKern<D4, __m256d>(_mm256_cvtps_pd(e)).v);
    const __m128 c =
        _mm256_cvtpd_ps(lanen::breit::cosKern<D4, __m256d>(_mm256_cvtps_pd(_mm_mul_ps(_mm_set1_ps(2.2f), u))).v);
    const __m128 a = _mm_sub_ps(_mm_div_ps(_mm_sub_ps(_mm_add_ps(l, au), _mm_set1_ps(0.6931472f)), _mm_set1_ps(m.U)),
                                _mm_mul_ps(_mm_set1_ps(m.sU), c));
    _mm_storeu_ps(A, a);
    // Each lane's predecessor: px, x0, x1, x2 (and pf, A0, A1, A2).
    const __m128 vx = _mm_move_ss(_mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(x), 4)), _mm_set_ss(px));
    const __m128 vf = _mm_move_ss(_mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(a), 4)), _mm_set_ss(pf));
    const __m128 dx = _mm_sub_ps(x, vx);
    const __m128 weit = _mm_cmpgt_ps(_mm_and_ps(dx, betrag), _mm_set1_ps(1e-4f));
    __m128 D = _mm_div_ps(_mm_sub_ps(a, vf), dx);
    const int maske = _mm_movemask_ps(weit);
    if (maske != 15) {
        float d[4], vx4[4];
        _mm_storeu_ps(d, D);
        _mm_storeu_ps(vx4, vx);
        for (int j = 0; j < 4; ++j)
            if (!(maske >> j & 1))
                d[j] = mitteNah(xi[j], vx4[j], m);
        D = _mm_loadu_ps(d);
    }
    const __m128 arg = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(m.Qf), D), _mm_set1_ps(m.bias));
    const __m128 v = _mm_max_ps(_mm_min_ps(arg, _mm_set1_ps(40.0f)), _mm_set1_ps(-40.0f));
    const __m128 e2 = _mm256_cvtpd_ps(lanen::breit::expKern<D4>(_mm256_cvtps_pd(_mm_mul_ps(_mm_set1_ps(2.0f), v))).v);
    const __m128 th = _mm_sub_ps(_mm_set1_ps(1.0f), _mm_div_ps(_mm_set1_ps(2.0f), _mm_add_ps(e2, _mm_set1_ps(1.0f))));
    const __m128 r = _mm_add_ps(x, _mm_mul_ps(_mm_set1_ps(m.amount), _mm_sub_ps(_mm_sub_ps(th, _mm_set1_ps(m.tb)), x)));
    _mm_storeu_ps(y, r);
    _mm256_zeroupper();
}

// Eight floats to two registers of doubles and back.
__attribute__((target("avx2"), always_inline)) inline lanen::D8 breit(__m256 v)
{
    return lanen::D8(_mm256_cvtps_pd(_mm256_castps256_ps128(v)), _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1)));
}
__attribute__((target("avx2"), always_inline)) inline __m256 schmal(lanen::D8 v)
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(v.a)), _mm256_cvtpd_ps(v.b), 1);
}

// Both channels' four lanes at once (left in the low half, right in the
// high half), operation for operation as mitteSchmal; px, pf per channel.
__attribute__((target("avx2"))) void mitteAvx2Paar(const float* xi, const float* px, const float* pf,
                                                    const MitteWerte& m, float* A, float* y)
{
    using lanen::D8;
    using lanen::M8;
    const __m256 betrag = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    // xi comes as two halves just stored: one load each.
    const __m256 x = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(xi)), _mm_loadu_ps(xi + 4), 1);
    const __m256 u =
        _mm256_max_ps(_mm256_min_ps(_mm256_mul_ps(_mm256_set1_ps(m.U), x), _mm256_set1_ps(9.0f)), _mm256_set1_ps(-9.0f));
    const __m256 au = _mm256_and_ps(u, betrag);
    const __m256 e = schmal(lanen::breit::expKern<D8>(breit(_mm256_mul_ps(_mm256_set1_ps(-2.0f), au))));
    const __m256 c = schmal(lanen::breit::cosKern<D8, M8>(breit(_mm256_mul_ps(_mm256_set1_ps(2.2f), u))));
    const __m256 l = schmal(lanen::breit::log1pKern<D8, M8>(breit(e)));
    const __m256 a = _mm256_sub_ps(
        _mm256_div_ps(_mm256_sub_ps(_mm256_add_ps(l, au), _mm256_set1_ps(0.6931472f)), _mm256_set1_ps(m.U)),
        _mm256_mul_ps(_mm256_set1_ps(m.sU), c));
    _mm256_storeu_ps(A, a);
    // Each lane's predecessor within its channel: px, x0, x1, x2.
    const __m256 vorX = _mm256_setr_ps(px[0], 0, 0, 0, px[1], 0, 0, 0);
    const __m256 vorF = _mm256_setr_ps(pf[0], 0, 0, 0, pf[1], 0, 0, 0);
    const __m256 vx = _mm256_blend_ps(_mm256_castsi256_ps(_mm256_slli_si256(_mm256_castps_si256(x), 4)), vorX, 0x11);
    const __m256 vf = _mm256_blend_ps(_mm256_castsi256_ps(_mm256_slli_si256(_mm256_castps_si256(a), 4)), vorF, 0x11);
    const __m256 dx = _mm256_sub_ps(x, vx);
    const __m256 weit = _mm256_cmp_ps(_mm256_and_ps(dx, betrag), _mm256_set1_ps(1e-4f), _CMP_GT_OS);
    __m256 D = _mm256_div_ps(_mm256_sub_ps(a, vf), dx);
    const int maske = _mm256_movemask_ps(weit);
    if (maske != 255) {
        // mitteNah on all eight lanes, taken where the inputs nearly meet
        const __m256 mid = _mm256_max_ps(
            _mm256_min_ps(_mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(m.U), _mm256_add_ps(x, vx)), _mm256_set1_ps(0.5f)),
                          _mm256_set1_ps(9.0f)),
            _mm256_set1_ps(-9.0f));
        const __m256 en = schmal(lanen::breit::expKern<D8>(breit(_mm256_mul_ps(_mm256_set1_ps(2.0f), mid))));
        const __m256 sn = schmal(lanen::breit::cosKern<D8, M8, true>(breit(_mm256_mul_ps(_mm256_set1_ps(2.2f), mid))));
        const __m256 tn =
            _mm256_sub_ps(_mm256_set1_ps(1.0f), _mm256_div_ps(_mm256_set1_ps(2.0f), _mm256_add_ps(en, _mm256_set1_ps(1.0f))));
        D = _mm256_blendv_ps(_mm256_add_ps(tn, _mm256_mul_ps(_mm256_set1_ps(m.S), sn)), D, weit);
    }
    const __m256 arg = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(m.Qf), D), _mm256_set1_ps(m.bias));
    const __m256 v = _mm256_max_ps(_mm256_min_ps(arg, _mm256_set1_ps(40.0f)), _mm256_set1_ps(-40.0f));
    const __m256 e2 = schmal(lanen::breit::expKern<D8>(breit(_mm256_mul_ps(_mm256_set1_ps(2.0f), v))));
    const __m256 th =
        _mm256_sub_ps(_mm256_set1_ps(1.0f), _mm256_div_ps(_mm256_set1_ps(2.0f), _mm256_add_ps(e2, _mm256_set1_ps(1.0f))));
    const __m256 r =
        _mm256_add_ps(x, _mm256_mul_ps(_mm256_set1_ps(m.amount), _mm256_sub_ps(_mm256_sub_ps(th, _mm256_set1_ps(m.tb)), x)));
    _mm256_storeu_ps(y, r);
    _mm256_zeroupper();
}

// The inner stage's two upsamplings (of u0, then u1) of both channels in one
// register, lanes u0 left, u0 right, u1 left, u1 right, each operation as
// upsample2xPaar; then the four samples of each channel clamped into xi.
// u1 is written to the ring's upper copy first, so that u0's taps still see
// the old sample in the lower one (the ring must not stand at its last place).
void innenDoppelt(HalfbandPaar& h, __m128 v0, __m128 v1, float* xi)
{
    const uint32_t p = h.upPos[0];
    paarSchreiben(h.up[p], v0);
    paarSchreiben(h.up[p + 8], v0);
    paarSchreiben(h.up[p + 9], v1);
    // The two newest taps from the registers, not through the stores just made.
    const __m128 z0 = _mm_movelh_ps(v0, v1), z1 = _mm_movelh_ps(paarLaden(h.up[p + 7]), v0);
    auto z = [&](int d) { return d == 0 ? z0 : d == 1 ? z1 : _mm_loadu_ps(h.up[p + 8 - d]); };
    const __m128 a = _mm_mul_ps(_mm_set1_ps(0.312596f), _mm_add_ps(z(3), z(4)));
    const __m128 b = _mm_mul_ps(_mm_set1_ps(0.091021f), _mm_add_ps(z(2), z(5)));
    const __m128 c = _mm_mul_ps(_mm_set1_ps(0.035162f), _mm_add_ps(z(1), z(6)));
    const __m128 d = _mm_mul_ps(_mm_set1_ps(0.006737f), _mm_add_ps(z(0), z(7)));
    const __m128 y0 = _mm_mul_ps(_mm_set1_ps(2.0f), _mm_sub_ps(_mm_add_ps(_mm_sub_ps(a, b), c), d));
    const __m128 y1 = z(3);
    paarSchreiben(h.up[p + 1], v1);
    h.upPos[0] = h.upPos[1] = (p + 2) & 7;
    // s0 .. s3 of the left channel, then of the right
    const __m128 lo = _mm_unpacklo_ps(y0, y1), hi = _mm_unpackhi_ps(y0, y1);
    auto klemme = [](__m128 v) { return _mm_min_ps(_mm_max_ps(v, _mm_set1_ps(-4.5f)), _mm_set1_ps(4.5f)); };
    _mm_storeu_ps(xi, klemme(_mm_movelh_ps(lo, hi)));
    _mm_storeu_ps(xi + 4, klemme(_mm_movehl_ps(hi, lo)));
}

} // namespace

// What the shaper takes from drive and pitch, kept while both stay (both
// channels ask with the same).
void HettleKern::mitteWerteFuer(float amount, float noteHz)
{
    if (amount != midWerteMenge || noteHz != midWerteHz) {
        midWerteMenge = amount;
        midWerteHz = noteHz;
        const float t2 = (noteHz - 320.0f) / 580.0f;
        const float t3 = (noteHz - 500.0f) / 1400.0f;
        const float w3 = std::max(t3, 0.0f);
        const float U = 1.0f + 3.4f * amount * std::clamp(1.0f - 0.65f * w3, 0.3f, 1.0f);
        const float S = 0.58f * amount * amount * std::clamp(t2 > 0.0f ? 1.0f - t2 : 1.0f, 0.0f, 1.0f);
        const float t1 = (noteHz - 320.0f) / 480.0f;
        const float Qf = 1.0f + 2.0f * amount * std::clamp(1.0f - 0.55f * w3, 0.35f, 1.0f);
        const float bias = 0.22f * amount * std::clamp(t1 > 0.0f ? 1.0f - t1 : 1.0f, 0.0f, 1.0f);
        // the same tanh as the shaper, so a 0 input gives exactly 0
        const float tb = tanhEins(bias);
        const float w[7] = {U, S, S / (2.2f * U), Qf, bias, tb, amount};
        std::copy(w, w + 7, midWerte);
    }
}

float HettleKern::processMidDistortionChannel(float x, int ch, float amount, float noteHz)
{
    if (amount <= 0.005f)
        return x;
    // After 64 exact zeros every buffer holds zeros and the shaper gives 0;
    // only the integral at 0 must follow the current drive.
    midStill[ch] = x == 0.0f ? std::min(midStill[ch] + 1, 1 << 20) : 0;
    const bool still = midStill[ch] > 64 && adaaX[ch] == 0.0f;
    float u0 = 0, u1 = 0, s[4] = {};
    if (!still) {
        midOsOuter.upsample2x(ch, x, u0, u1);
        midOsInner.upsample2x(ch, u0, s[0], s[1]);
        midOsInner.upsample2x(ch, u1, s[2], s[3]);
    }
    // At rest the integral follows drive and pitch only; kept while both stay.
    if (still && amount == midRuheDrive[ch] && noteHz == midRuheHz[ch])
        return 0.0f;
    mitteWerteFuer(amount, noteHz);
    const MitteWerte m{midWerte[0], midWerte[1], midWerte[2], midWerte[3], midWerte[4], midWerte[5], midWerte[6]};
    if (still) {
        // the integral at 0, as the lanes give it
        const float nullen[4] = {};
        float A0[4];
        integralSchmal(nullen, m.U, m.sU, A0);
        adaaF[ch] = A0[0];
        midRuheDrive[ch] = amount;
        midRuheHz[ch] = noteHz;
        return 0.0f;
    }
    midRuheDrive[ch] = -1.0f;
    // The wide lanes where the FFT runs wide; both give the same bits.
    const bool breit = fft.istBreit();
    float xi[4], A[4], y[4];
    for (int j = 0; j < 4; ++j)
        xi[j] = std::clamp(s[j], -4.5f, 4.5f);
    if (breit)
        mitteAvx2(xi, adaaX[ch], adaaF[ch], m, A, y);
    else
        mitteSchmal(xi, adaaX[ch], adaaF[ch], m, A, y);
    adaaX[ch] = xi[3];
    adaaF[ch] = A[3];
    const float a = midOsInner.downsample2x(ch, y[0], y[1]);
    const float b = midOsInner.downsample2x(ch, y[2], y[3]);
    return midOsOuter.downsample2x(ch, a, b);
}

void HettleKern::processMidDistortionStereo(const float* x, float amount, float noteHz, float* y)
{
    if (amount <= 0.005f) {
        y[0] = x[0];
        y[1] = x[1];
        return;
    }
    // A channel at rest has only zeros in its rings: where they stand does
    // not matter, so it joins the other channel's place.
    for (int ch = 0; ch < 2; ++ch)
        if (midStill[ch] > 64 && adaaX[ch] == 0.0f)
            for (HalfbandPaar* h : {&midOsOuter, &midOsInner}) {
                h->upPos[ch] = h->upPos[1 - ch];
                h->downPos[ch] = h->downPos[1 - ch];
            }
    // A channel coming to rest, or rings apart: one channel at a time.
    bool einzeln = !midOsOuter.gleichauf() || !midOsInner.gleichauf();
    for (int ch = 0; ch < 2; ++ch) {
        const int n = x[ch] == 0.0f ? std::min(midStill[ch] + 1, 1 << 20) : 0;
        einzeln = einzeln || (n > 64 && adaaX[ch] == 0.0f);
    }
    if (einzeln) {
        for (int ch = 0; ch < 2; ++ch)
            y[ch] = processMidDistortionChannel(x[ch], ch, amount, noteHz);
        return;
    }
    for (int ch = 0; ch < 2; ++ch) {
        midStill[ch] = x[ch] == 0.0f ? std::min(midStill[ch] + 1, 1 << 20) : 0;
        midRuheDrive[ch] = -1.0f;
    }
    float u0[2], u1[2], s[4][2];
    float xi[8], A[8], w[8]; // left lanes 0 .. 3, right 4 .. 7
    const bool doppelt = fft.istBreit() && midOsInner.upPos[0] != 7;
    if (doppelt) {
        __m128 v0, v1;
        midOsOuter.upsample2xPaar(_mm_setr_ps(x[0], x[1], 0.0f, 0.0f), v0, v1);
        innenDoppelt(midOsInner, v0, v1, xi);
    } else {
        midOsOuter.upsample2xPaar(x, u0, u1);
        midOsInner.upsample2xPaar(u0, s[0], s[1]);
        midOsInner.upsample2xPaar(u1, s[2], s[3]);
        for (int ch = 0; ch < 2; ++ch)
            for (int j = 0; j < 4; ++j)
                xi[4 * ch + j] = std::clamp(s[j][ch], -4.5f, 4.5f);
    }
    mitteWerteFuer(amount, noteHz);
    const MitteWerte m{midWerte[0], midWerte[1], midWerte[2], midWerte[3], midWerte[4], midWerte[5], midWerte[6]};
    if (fft.istBreit()) {
        mitteAvx2Paar(xi, adaaX, adaaF, m, A, w);
    } else {
        mitteSchmal(xi, adaaX[0], adaaF[0], m, A, w);
        mitteSchmal(xi + 4, adaaX[1], adaaF[1], m, A + 4, w + 4);
    }
    for (int ch = 0; ch < 2; ++ch) {
        adaaX[ch] = xi[4 * ch + 3];
        adaaF[ch] = A[4 * ch + 3];
    }
    // left and right side by side again, (w[j], w[4 + j]) in the low lanes;
    // the three stages down in registers
    const __m128 l = _mm_loadu_ps(w), r = _mm_loadu_ps(w + 4);
    const __m128 lo = _mm_unpacklo_ps(l, r), hi = _mm_unpackhi_ps(l, r);
    const __m128 a = midOsInner.downsample2xPaar(lo, _mm_movehl_ps(lo, lo));
    const __m128 b = midOsInner.downsample2xPaar(hi, _mm_movehl_ps(hi, hi));
    paarSchreiben(y, midOsOuter.downsample2xPaar(a, b));
}

} // namespace qivhettle
