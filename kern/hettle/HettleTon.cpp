// Tone stages: the source envelope gain, the sculpt filter and the
// oversampled mid distortion. The constants assume the 48 kHz engine rate.
#include "HettleKern.h"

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
    const float g = tanf(kPi * fc / 48000.0f);
    const float r = reso;
    CytomicSVF& A = sculptSvfA[ch];
    CytomicSVF& B = sculptSvfB[ch];
    CytomicSVF& C = sculptSvfC[ch];
    float bp, lp;
    switch (mode) {
    case 1: {
        svf(A, x * (1.0f + 0.3f * r), g, kAus(0.71f + 2.4f * r), bp, lp);
        const float y = tanhSchnell(1.12f * lp) * 0.89285713f;
        svf(B, y, g, kAus(0.71f + 4.8f * r * r), bp, lp);
        return lp;
    }
    case 2: svf(A, x * (1.0f + 0.22f * r), g, kAus(0.71f + 6.2f * r * r), bp, lp); return lp;
    case 3: {
        const float k = kAus(0.85f + 6.4f * r * r);
        svf(A, x, g, k, bp, lp);
        return (1.5f + 1.05f * r) * k * bp;
    }
    case 4: {
        const float k = kAus(0.71f + 5.5f * r * r);
        svf(A, x, g, k, bp, lp);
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
        midOsOuter[ch].upsample2x(x, u0, u1);
        midOsInner[ch].upsample2x(u0, s[0], s[1]);
        midOsInner[ch].upsample2x(u1, s[2], s[3]);
    }
    // At rest the integral follows drive and pitch only; kept while both stay.
    if (still && amount == midRuheDrive[ch] && noteHz == midRuheHz[ch])
        return 0.0f;
    const float t2 = (noteHz - 320.0f) / 580.0f;
    const float t3 = (noteHz - 500.0f) / 1400.0f;
    const float w3 = std::max(t3, 0.0f);
    const float U = 1.0f + 3.4f * amount * std::clamp(1.0f - 0.65f * w3, 0.3f, 1.0f);
    const float S = 0.58f * amount * amount * std::clamp(t2 > 0.0f ? 1.0f - t2 : 1.0f, 0.0f, 1.0f);
    const float sU = S / (2.2f * U);
    if (still) {
        static const float ln2 = log1pf(expf(0.0f)); // the integral's term at 0
        adaaF[ch] = (ln2 + 0.0f - 0.6931472f) / U - sU * 1.0f;
        midRuheDrive[ch] = amount;
        midRuheHz[ch] = noteHz;
        return 0.0f;
    }
    midRuheDrive[ch] = -1.0f;
    const float t1 = (noteHz - 320.0f) / 480.0f;
    const float Qf = 1.0f + 2.0f * amount * std::clamp(1.0f - 0.55f * w3, 0.35f, 1.0f);
    const float bias = 0.22f * amount * std::clamp(t1 > 0.0f ? 1.0f - t1 : 1.0f, 0.0f, 1.0f);
    const float tb = tanhSchnell(bias); // the same tanh as the shaper, so a 0 input gives exactly 0
    auto integral = [&](float xi) {
        const float y = std::clamp(U * xi, -9.0f, 9.0f);
        const float ay = std::fabs(y);
        return (log1pf(expf(-2.0f * ay)) + ay - 0.6931472f) / U - sU * cosf(2.2f * y);
    };
    float y[4];
    for (int j = 0; j < 4; ++j) {
        const float xi = std::clamp(s[j], -4.5f, 4.5f);
        const float Ai = integral(xi);
        float D;
        if (std::fabs(xi - adaaX[ch]) > 1e-4f) {
            D = (Ai - adaaF[ch]) / (xi - adaaX[ch]);
        } else {
            const float mid = std::clamp(U * (xi + adaaX[ch]) * 0.5f, -9.0f, 9.0f);
            D = tanhSchnell(mid) + S * sinf(2.2f * mid);
        }
        y[j] = xi + amount * (tanhSchnell(Qf * D + bias) - tb - xi);
        adaaX[ch] = xi;
        adaaF[ch] = Ai;
    }
    const float a = midOsInner[ch].downsample2x(y[0], y[1]);
    const float b = midOsInner[ch].downsample2x(y[2], y[3]);
    return midOsOuter[ch].downsample2x(a, b);
}

} // namespace qivhettle
