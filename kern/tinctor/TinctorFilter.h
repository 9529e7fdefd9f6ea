// Tinctor's filter primitives, always for 48000 Hz.
#pragma once

#include <algorithm>
#include <cmath>

namespace tinctor {

// State-variable filter in the trapezoidal (zero-delay-feedback) form.
struct Svf {
    float a1 = 0, a2 = 0, a3 = 0;
    float k = 1.414f;  // damping, 1/Q
    float ic1 = 0, ic2 = 0;

    struct Aus {
        float lp, bp, hp;
    };

    void setzeK(float hz, float kk)
    {
        const float f = std::clamp(hz, 10.0f, 21600.0f);
        const float g = std::tan(3.14159265358979f * f / 48000.0f);
        k = kk;
        a1 = 1.0f / (1.0f + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }
    void setze(float hz, float q) { setzeK(hz, 1.0f / std::max(q, 0.05f)); }
    Aus tick(float x)
    {
        const float d = x - ic2;
        const float bp = a1 * ic1 + a2 * d;
        const float lp = ic2 + a2 * ic1 + a3 * d;
        ic1 = 2 * bp - ic1;
        ic2 = 2 * lp - ic2;
        return {lp, bp, x - k * bp - lp};
    }
    void null() { ic1 = ic2 = 0; }
};

// Linkwitz-Riley crossover of 4th order: two Butterworth sections per band.
struct Weiche {
    Svf tief1, tief2, hoch1, hoch2;

    void setze(float hz)
    {
        for (Svf* s : {&tief1, &tief2, &hoch1, &hoch2}) s->setzeK(hz, 1.4142135f);
    }
    void tick(float x, float& tief, float& hoch)
    {
        tief = tief2.tick(tief1.tick(x).lp).lp;
        hoch = hoch2.tick(hoch1.tick(x).hp).hp;
    }
    // The same input through both bands: an all-pass in phase with the split.
    float allpass(float x)
    {
        float t, h;
        tick(x, t, h);
        return t + h;
    }
    void null()
    {
        for (Svf* s : {&tief1, &tief2, &hoch1, &hoch2}) s->null();
    }
};

// Two all-pass chains whose outputs stay 90 degrees apart over the audio band.
struct Hilbert {
    struct Glied {
        float c, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        float tick(float x)
        {
            const float y = c * (x + y2) - x2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
    };
    Glied a[4] = {{0.4794009f}, {0.8762185f}, {0.97659755f}, {0.9974992f}};
    Glied b[4] = {{0.1617585f}, {0.7330289f}, {0.94534963f}, {0.99059916f}};
    float verzoegert = 0;

    void tick(float x, float& re, float& im)
    {
        float ya = x, yb = x;
        for (auto& g : a) ya = g.tick(ya);
        for (auto& g : b) yb = g.tick(yb);
        re = verzoegert;
        verzoegert = ya;
        im = yb;
    }
    void null()
    {
        for (auto* k : {a, b})
            for (int i = 0; i < 4; ++i) k[i].x1 = k[i].x2 = k[i].y1 = k[i].y2 = 0;
        verzoegert = 0;
    }
};

} // namespace tinctor
