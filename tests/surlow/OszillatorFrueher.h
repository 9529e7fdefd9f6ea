// The two oscillator sources as the voice computed them before their
// arithmetic was shortened (same formulas, other roundings): the faster form
// must stay close to it where the sound is not chaotic. The fold's quotient is
// taken in double here: in float its cancellation near equal inputs is a noise
// of its own, larger than the difference to be bounded.
#pragma once

#include "Bausteine.h"
#include "OszillatorWelle.h"
#include "Voice.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace oszfrueher {

namespace vr = murv::vrow;

using oszwelle::sin2pi;
using oszwelle::blep;
using oszwelle::blamp;
using oszwelle::wave;
using oszwelle::bruch;

// Maps x + 1 into the range from 0 up to, but not including, 4, which is one period of the fold.
inline float faltRest(float x)
{
    const float y = x + 1.0f;
    const float u = y - 4.0f * std::floor(y * 0.25f);
    // Rounding can give exactly 4: for y = -1e-9, floor yields -1 and y + 4 rounds to 4.0f. That
    // point is the start of the next period.
    return u >= 4.0f ? 0.0f : u;
}
// A triangle that leaves -1 to 1 unchanged and reflects beyond it: x = 1.5 gives u = 2.5 and the
// result 0.5.
inline float falte(float x) { return 1.0f - std::fabs(faltRest(x) - 2.0f); }
// Both branches give 0 at u = 2, and the ends u = 0 and u = 4 also agree at 0, so the integral has
// no jump between periods.
inline float falteIntegral(float x)
{
    const float u = faltRest(x);
    if (u < 2.0f) return 0.5f * (u - 1.0f) * (u - 1.0f) - 0.5f;
    return -0.5f * (u - 3.0f) * (u - 3.0f) + 0.5f;
}

// The fold's antiderivative in double.
inline double genau(float x)
{
    // No guard for u = 4 is needed here, since the second branch gives 0 there, the same value as
    // at u = 0.
    const double y = double(x) + 1.0, u = y - 4.0 * std::floor(y * 0.25);
    if (u < 2.0) return 0.5 * (u - 1.0) * (u - 1.0) - 0.5;
    return -0.5 * (u - 3.0) * (u - 3.0) + 0.5;
}

struct Oszillator {
    // Phases in cycles: carrier, the two ensemble voices, modulator. The feedback source uses the
    // first two for its pair of oscillators, so one instance should serve only one source.
    double phase[4] = {};
    float y = 0, vorher = 0, integral = 0;
    bool geprimt = false;
    float tief[2] = {}, avg = 0, aus = 0;
    murv::Halfband2 h2[2];
    murv::HalfbandFast h4[2], h8[2];
    float ring[2][32] = {};
    int ringIndex = 0;

    // Halves the rate stage by stage, in place: each result lands at or below the inputs just
    // read. The filters keep state, so every channel needs its own set and its samples in order.
    float dezimiere(int c, float* x, int n)
    {
        if (n >= 8) {
            for (int i = 0; i < 4; ++i) x[i] = h8[c].process(x[2 * i], x[2 * i + 1]);
            n = 4;
        }
        if (n == 4) {
            x[0] = h4[c].process(x[0], x[1]);
            x[1] = h4[c].process(x[2], x[3]);
            n = 2;
        }
        if (n == 2) return h2[c].process(x[0], x[1]);
        return x[0];
    }

    void welle(const murv::Voice& v, const float* p, float& l, float& r)
    {
        const int n = murv::Voice::oscillatorFactor(v.rate);
        // The step is rounded to float before it is divided, so this rounding is part of the
        // result.
        const double h = double(float(double(v.frequency) / v.rate)) / n;
        const float e = p[vr::kEnsemble], fb = p[vr::kFeedback], ratio = p[vr::kRatio], sym = p[vr::kSymmetry];
        const float glatt = float(std::min(1.0, 48000.0 / (v.rate * n)));
        const float tiefe = 4.0f * v.fold + 1.0f;
        // Full ensemble detunes one side voice by -0.5 % and the other by +0.6 %.
        const double ha = h * (1.0 - 0.005 * double(e)), hb = h * (1.0 + 0.006 * double(e));
        float L[8], R[8];
        for (int i = 0; i < n; ++i) {
            // The modulator moves before it is read, while the other phases move at the end of the
            // step.
            phase[3] = bruch(phase[3] + h * double(ratio));
            const float fm = float(phase[3]);
            const float sinus = v.index != 0.0f ? sin2pi(fm) : 0.0f;
            const float kosinus = v.index != 0.0f ? sin2pi(fm + 0.25f) : 0.0f;
            const float ph = float(bruch(phase[0] + double(0.15f * v.index * sinus + 0.12f * fb * y)));
            // The slope of the modulated phase, as 0.15 × 2π = 0.3π. The clamp keeps the width
            // positive even where the modulation runs the phase backwards.
            const float d =
                std::clamp(float(h) * (1.0f + 0.3f * 3.14159265f * v.index * ratio * kosinus), 0.000001f, 0.45f);
            float s = wave(ph, v.morph, sym, d);
            if (v.fold > 0.0f) {
                const float x = s * tiefe;
                // The first folded step has no earlier input to form a difference with, so it
                // takes the plain fold.
                if (!geprimt) {
                    s = falte(x);
                    integral = falteIntegral(x);
                    geprimt = true;
                } else {
                    const float dx = x - vorher;
                    // The mean of the fold between two inputs is the difference of its integral
                    // over dx. For a tiny dx that quotient breaks down, and the fold at the
                    // midpoint replaces it.
                    if (std::fabs(dx) > 0.0001f) {
                        const float fx = falteIntegral(x);
                        s = float((genau(x) - genau(vorher)) / (double(x) - double(vorher)));
                        integral = fx;
                    } else {
                        s = falte(0.5f * (x + vorher));
                        integral = falteIntegral(x);
                    }
                }
                vorher = x;
            }
            y += (s - y) * glatt;
            if (e > 0.0f) {
                const float a = wave(float(phase[1]), v.morph, sym, float(ha));
                const float b = wave(float(phase[2]), v.morph, sym, float(hb));
                L[i] = s + 0.42f * e * (a - s);
                R[i] = s + 0.42f * e * (b - s);
            } else {
                L[i] = R[i] = s;
            }
            phase[0] = bruch(phase[0] + h);
            phase[1] = bruch(phase[1] + ha);
            phase[2] = bruch(phase[2] + hb);
        }
        l = dezimiere(0, L, n);
        r = dezimiere(1, R, n);
        ausrichten(v.rate, l, r);
    }

    void rueckkopplung(const murv::Voice& v, const float* p, float& l, float& r)
    {
        const int n = murv::Voice::feedbackFactor(v.rate);
        const double fs = v.rate * n;
        // The coefficient is defined at 96000 Hz and raised to 96000 / fs, so the low-pass keeps
        // its time constant at any oversampled rate.
        const float a = float(std::pow(0.72 * double(p[vr::kRecoilDamp]) + 0.12, 96000.0 / fs));
        const float R = float(std::exp(-238.76105 / fs));
        const double h = double(float(double(v.frequency) / v.rate)) / n;
        const float g = 3.0f * p[vr::kRecoilDrive] + 1.0f;
        const float self1 = p[vr::kRecoilSelf1], self2 = p[vr::kRecoilSelf2];
        const float c12 = p[vr::kRecoilCross12], c21 = p[vr::kRecoilCross21];
        const double versatz = double(p[vr::kRecoilPhase]), ratio = double(p[vr::kRecoilRatio]);
        float x[16];
        for (int i = 0; i < n; ++i) {
            float &y1 = tief[0], &y2 = tief[1];
            // Both sines are taken before either low-pass moves, so each oscillator hears the
            // other's previous step.
            const float s[2] = {sin2pi(float(phase[0]) + 0.37f * (c21 * y2 + self1 * y1)),
                                sin2pi(float(phase[1] + versatz) + 0.37f * (c12 * y1 + self2 * y2))};
            for (int k = 0; k < 2; ++k) {
                float c = g * s[k];
                // Soft clipping that stays below 2.5 in size: an input of 4 gives 4 / 2.6, about
                // 1.54.
                c = c / (1.0f + 0.4f * std::fabs(c));
                tief[k] = c + a * (tief[k] - c);
            }
            const float mittel = 0.5f * (y1 + y2);
            const float o = mittel - avg + R * aus;
            avg = mittel;
            aus = o;
            x[i] = o;
            phase[0] = bruch(phase[0] + h);
            phase[1] = bruch(phase[1] + h * ratio);
        }
        int m = n;
        // The half-band chain takes at most 8 values, so 16 are first averaged in pairs.
        if (m == 16) {
            for (int i = 0; i < 8; ++i) x[i] = 0.5f * (x[2 * i] + x[2 * i + 1]);
            m = 8;
        }
        l = r = dezimiere(0, x, m) * 0.68f;
        ausrichten(v.rate, l, r);
    }

    void ausrichten(double rate, float& l, float& r)
    {
        if (rate < 60000.0 || rate >= 120000.0) return;
        const int i = ringIndex & 31;
        ring[0][i] = l;
        ring[1][i] = r;
        // Slot i + 16 was written 16 calls ago, so this band of rates is delayed by 16 samples.
        // The first 16 outputs are zero.
        l = ring[0][(i + 16) & 31];
        r = ring[1][(i + 16) & 31];
        ringIndex = (ringIndex + 1) & 31;
    }
};

} // namespace oszfrueher
