// Pitch of the input for Track mode: a decimated mono ring, a normalised
// difference function over it, the nearest key degree and a confirmation
// over two analyses.
#pragma once

#include "Skala.h"
#include "TinctorFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tinctor {

// Degree within the period (0..N-1) nearest to `cent` above the root; on a
// tie the lower step stays, the period wins only when strictly nearer.
inline int stufeAusCent(const snarel::Skala& s, double cent)
{
    const int N = std::max<int>(s.anzahl, 1);
    const double P = s.periode;
    const double o = std::floor(cent / P);
    const double r = cent - o * P;
    int beste = 0;
    double abstand = std::fabs(double(s.stufe[0]) - r);
    for (int i = 1; i < N; ++i) {
        const double d = std::fabs(double(s.stufe[i]) - r);
        if (d < abstand) {
            abstand = d;
            beste = i;
        }
    }
    if (std::fabs(P - r) < abstand) beste = N;
    const int64_t g = int64_t(o) * N + beste;
    return int(((g % N) + N) % N);
}

struct Tonhoehe {
    static constexpr int kRing = 1024;
    static constexpr int kFenster = 992;
    static constexpr int kMaxLag = 480;

    Svf lp1, lp2;
    float ring[kRing] = {};
    int32_t pos = 0, dezimiert = 0, neu = 0;
    float dStrich[kMaxLag + 1] = {};
    int32_t kandidat = -1, wiederholt = 0;
    int32_t erkannt = 0;
    bool gueltig = false;
    float letzteHz = 0;  // last measured frequency, 0 before any

    Tonhoehe()
    {
        lp1.setzeK(2500.0f, 1.4142271f);
        lp2.setzeK(2500.0f, 1.4142271f);
    }

    // One input sample (mono mean of the raw input) at 48000 Hz.
    void eingang(float x)
    {
        const float y = lp2.tick(lp1.tick(x).lp).lp;
        if (dezimiert++ < 3) return;
        dezimiert = 0;
        ring[pos] = y;
        pos = (pos + 1) & (kRing - 1);
        if (neu < 1 << 30) ++neu;
    }

    // A degree result of one analysis: a new degree counts at its second
    // consecutive result.
    void bestaetige(int stufe)
    {
        if (stufe == kandidat) {
            if (wiederholt++ > 0) {
                erkannt = stufe;
                gueltig = true;
            }
        } else {
            kandidat = stufe;
            wiederholt = 1;
        }
    }

    void analysiere(const snarel::Skala& s)
    {
        float x[kFenster];
        for (int j = 0; j < kFenster; ++j) x[j] = ring[(pos + 32 + j) & (kRing - 1)];
        float e = 0;
        for (int j = 0; j < 512; ++j) e += x[j] * x[j];
        if (e / 512.0f < 1e-6f) return;
        dStrich[0] = 1.0f;
        float S = 0;
        for (int tau = 1; tau <= kMaxLag; ++tau) {
            float d = 0;
            for (int j = 0; j < 512; ++j) {
                const float u = x[j] - x[j + tau];
                d += u * u;
            }
            S += d;
            dStrich[tau] = S > 0.0f ? d * float(tau) / S : 1.0f;
        }
        int tau = -1;
        for (int t = 12; t <= 479; ++t)
            if (dStrich[t] < 0.2f) {
                tau = t;
                break;
            }
        if (tau < 0) return;
        while (tau < 479 && dStrich[tau + 1] < dStrich[tau]) ++tau;
        const float a = dStrich[tau - 1], b = dStrich[tau], c = dStrich[tau + 1];
        const float den = a - 2 * b + c;
        const float t2 = std::fabs(den) > 1e-9f ? float(tau) + 0.5f * (a - c) / den : float(tau);
        letzteHz = 12000.0f / t2;
        bestaetige(stufeAusCent(s, 1200.0 * std::log2(double(letzteHz) / s.bezugHz)));
    }

    void null()
    {
        lp1.null();
        lp2.null();
        std::fill(ring, ring + kRing, 0.0f);
        pos = dezimiert = neu = 0;
        kandidat = -1;
        wiederholt = 0;
        erkannt = 0;
        gueltig = false;
        letzteHz = 0;
    }
};

} // namespace tinctor
