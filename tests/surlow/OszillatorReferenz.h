// The two oscillator sources written plainly, one oversampled step after the
// other: the reference the voice's vectorised form is held to. The carrier's
// step itself is the voice's own (its arithmetic is bounded against the
// earlier form elsewhere); phases, modulator, ensemble, decimation and
// alignment are written out here. Reads the voice's derived values, keeps its
// own running state.
#pragma once

#include "Bausteine.h"
#include "Traeger.h"
#include "OszillatorWelle.h"
#include "Voice.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// Internal like the voice's own step pieces it uses.
namespace {
namespace oszref {

namespace vr = murv::vrow;

using oszwelle::sin2pi;
using oszwelle::blep;
using oszwelle::blamp;
using oszwelle::wave;
using oszwelle::bruch;

struct Oszillator {
    double phase[4] = {};
    float y = 0;
    // The fold's memory lives across calls, since traegerStufe receives it at every step.
    murv::Faltung<float, bool> falt = {0, 0, 1, false, 3.0e38f, -3.0e38f};
    float tief[2] = {}, avg = 0, aus = 0;
    murv::Halfband2 h2[2];
    murv::HalfbandFast h4[2], h8[2];
    float ring[2][32] = {};
    int ringIndex = 0;

    float dezimiere(int c, float* x, int n)
    {
        // Eight values pass through all three stages, two through the last one alone. A single
        // value comes back unfiltered.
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

    // Produces one output sample per call. The test calls it just before the voice's own source,
    // so both work from the same ramped values.
    void welle(const murv::Voice& v, const float* p, float& l, float& r)
    {
        const int n = murv::Voice::oscillatorFactor(v.rate);
        const double h = double(float(double(v.frequency) / v.rate)) / n;
        const float e = p[vr::kEnsemble], fb = p[vr::kFeedback], ratio = p[vr::kRatio], sym = p[vr::kSymmetry];
        const float glatt = float(std::min(1.0, 48000.0 / (v.rate * n)));
        const float tiefe = 4.0f * v.fold + 1.0f;
        const double ha = h * (1.0 - 0.005 * double(e)), hb = h * (1.0 + 0.006 * double(e));
        // The smoothed feedback y is the old y times (1 - glatt) plus the last output times glatt.
        // These two weights let a step use both parts directly, without waiting for y.
        const float zurueck = 0.12f * fb, zg = zurueck * glatt, zr = zurueck * (1.0f - glatt);
        const bool an = v.fold > 0.0f;
        const murv::Morph lage = murv::morphLage(v.morph);
        // With the fold on, the mix is scaled by half the fold depth; at fold 0.5 the depth is 3
        // and the factor 1.5.
        const murv::Mischung<float> mi = murv::mischung(lage, an ? 0.5f * tiefe : 1.0f);
        float L[8], R[8];
        murv::Stufe<float> st{};
        float vorY = 0;
        // Each phase at a step as its start plus so many steps, as the voice does.
        const double start[4] = {phase[0], phase[1], phase[2], phase[3]};
        for (int i = 0; i < n; ++i) {
            const double k = double(i);
            // Start plus k steps avoids the rounding that repeated addition would gather, and
            // wraps once per value.
            phase[0] = bruch(start[0] + k * h);
            phase[1] = bruch(start[1] + k * ha);
            phase[2] = bruch(start[2] + k * hb);
            // The modulator runs one step ahead of the carrier, hence k + 1: the first step
            // already sees it moved.
            const float fm = float(bruch(start[3] + (k + 1.0) * (h * double(ratio))));
            const float sinus = v.index != 0.0f ? sin2pi(fm) : 0.0f;
            const float kosinus = v.index != 0.0f ? sin2pi(fm + 0.25f) : 0.0f;
            const float t = float(phase[0]) + 0.15f * v.index * sinus;
            // The first step has no st from this call and takes y as the last call left it. Later
            // steps insert the previous output as k0 + k1 × x, which equals zurueck × y apart from
            // rounding.
            const float roh = i == 0 ? t + zurueck * y : (t + (zr * vorY + zg * st.k0)) + (zg * st.k1) * st.x;
            const float d =
                std::clamp(float(h) * (1.0f + 0.3f * 3.14159265f * v.index * ratio * kosinus), 0.000001f, 0.45f);
            // The output comes back in parts so that the next step can weight k0 and k1
            // separately. The fold state in falt moves on with each call, so the steps must run in
            // order.
            st = murv::traegerStufe(roh, murv::wellenForm(d, sym), mi, murv::mitSinus(lage), an, falt);
            const float s = st.k0 + st.k1 * st.x;
            // vorY has to be taken before y is updated, because the next step needs the value
            // without this output in it.
            vorY = y;
            y += (s - y) * glatt;
            if (e > 0.0f) {
                // The side voices are plain waves without modulation, feedback or fold. At full
                // ensemble, 0.42 of each replaces the same share of the carrier.
                const float a = wave(float(phase[1]), v.morph, sym, float(ha));
                const float b = wave(float(phase[2]), v.morph, sym, float(hb));
                L[i] = s + 0.42f * e * (a - s);
                R[i] = s + 0.42f * e * (b - s);
            } else {
                L[i] = R[i] = s;
            }
        }
        const double hs[4] = {h, ha, hb, h * double(ratio)};
        // The loop leaves the first three phases at step n - 1 and never writes the modulator's.
        // All four are therefore set from their starts, n steps on.
        for (int k = 0; k < 4; ++k) phase[k] = bruch(start[k] + double(n) * hs[k]);
        l = dezimiere(0, L, n);
        r = dezimiere(1, R, n);
        ausrichten(v.rate, l, r);
    }

    void rueckkopplung(const murv::Voice& v, const float* p, float& l, float& r)
    {
        const int n = murv::Voice::feedbackFactor(v.rate);
        const double fs = v.rate * n;
        const float a = float(std::pow(0.72 * double(p[vr::kRecoilDamp]) + 0.12, 96000.0 / fs));
        const float R = float(std::exp(-238.76105 / fs));
        const double h = double(float(double(v.frequency) / v.rate)) / n;
        const float g = 3.0f * p[vr::kRecoilDrive] + 1.0f;
        const float self1 = p[vr::kRecoilSelf1], self2 = p[vr::kRecoilSelf2];
        const float c12 = p[vr::kRecoilCross12], c21 = p[vr::kRecoilCross21];
        const double versatz = double(p[vr::kRecoilPhase]), ratio = double(p[vr::kRecoilRatio]);
        // The next step's phases with the low-pass written out, as the voice does.
        const float e1 = 0.37f * self1, e2 = 0.37f * self2, q1 = 0.37f * c21, q2 = 0.37f * c12;
        // The clip's factor 0.4 is merged with the drive, so weichTeiler can form the divisor
        // directly from the two parts of the sine.
        const float g04 = 0.4f * g;
        float x[16], c[2] = {}, A[2] = {}, Q[2] = {}, d[2] = {}, w[2] = {}; // w: the low-pass before the previous step
        float &y1 = tief[0], &y2 = tief[1];
        for (int i = 0; i < n; ++i) {
            const float f1 = float(bruch(phase[0] + double(i) * h));
            // The offset is added after wrapping, so f2 may lie outside 0 to 1.
            const float f2 = float(bruch(phase[1] + double(i) * (h * ratio)) + versatz);
            float a1, a2;
            // Only the first step can read the low-pass outputs directly. The divisors d are still
            // zero here, and the other branch would divide by them.
            if (i == 0) {
                a1 = f1 + (e1 * y1 + q1 * y2);
                a2 = f2 + (e2 * y2 + q2 * y1);
            } else {
                // Each weighted clip term divided by its own divisor.
                const float t11 = ((g * ((1.0f - a) * e1)) * A[0]) * Q[0] / d[0];
                const float t22 = ((g * ((1.0f - a) * e2)) * A[1]) * Q[1] / d[1];
                const float t12 = ((g * ((1.0f - a) * q1)) * A[1]) * Q[1] / d[1];
                const float t21 = ((g * ((1.0f - a) * q2)) * A[0]) * Q[0] / d[0];
                // Stands for f1 + e1 × y1 + q1 × y2, with each y written as a × w + (1 - a) × c.
                // The w terms are the older low-pass values, and t11 and t12 are the clipped
                // parts.
                a1 = ((f1 + ((a * e1) * w[0] + (a * q1) * w[1])) + t11) + t12;
                a2 = ((f2 + ((a * e2) * w[1] + (a * q2) * w[0])) + t22) + t21;
            }
            // The sine comes as two factors, A and Q, whose product is the value.
            murv::sin2piTeile(a1, A[0], Q[0]);
            murv::sin2piTeile(a2, A[1], Q[1]);
            for (int k = 0; k < 2; ++k) {
                d[k] = murv::weichTeiler(A[k], Q[k], g04);
                c[k] = ((g * A[k]) * Q[k]) / d[k];
            }
            for (int k = 0; k < 2; ++k) {
                // w must be saved before tief moves, since the next step rebuilds the low-pass
                // output from it.
                w[k] = tief[k];
                tief[k] = c[k] + a * (tief[k] - c[k]);
            }
            const float mittel = 0.5f * (y1 + y2);
            // Removes the constant part: the change of the mean plus a decaying share of the last
            // output. avg and aus carry this across calls.
            const float o = mittel - avg + R * aus;
            avg = mittel;
            aus = o;
            x[i] = o;
        }
        phase[0] = bruch(phase[0] + double(n) * h);
        phase[1] = bruch(phase[1] + double(n) * (h * ratio));
        int m = n;
        if (m == 16) {
            // Writing in place works because x[i] is never ahead of the pair being read.
            for (int i = 0; i < 8; ++i) x[i] = 0.5f * (x[2 * i] + x[2 * i + 1]);
            m = 8;
        }
        l = r = dezimiere(0, x, m) * 0.68f;
        ausrichten(v.rate, l, r);
    }

    void ausrichten(double rate, float& l, float& r)
    {
        // The delay has to match the voice's in the same band, or the test would compare samples
        // 16 apart. Below 60000 Hz and from 120000 Hz on, the values pass straight through.
        if (rate < 60000.0 || rate >= 120000.0) return;
        const int i = ringIndex & 31;
        ring[0][i] = l;
        ring[1][i] = r;
        l = ring[0][(i + 16) & 31];
        r = ring[1][(i + 16) & 31];
        ringIndex = (ringIndex + 1) & 31;
    }
};

} // namespace oszref
} // namespace
