// Shared set-up of the source tests: one voice of program 0's values driven
// as the engine drives it (ramps every 16 samples, controls at 120 Hz), and
// the sampler's read kernel written down on its own.
#pragma once

#include "Programme.h"
#include "Voice.h"

#include "../gemeinsam/Tonhoehe.h"

#include <cmath>
#include <memory>
#include <vector>

namespace quellenpruefung {

namespace vr = murv::vrow;

struct Quelle {
    murv::Werte w = murv::factory(0);
    float* p = w.data() + murv::kSystemA;
    murv::Tuning tuning;
    murv::Body body;
    murv::SampleView sample;
    std::unique_ptr<murv::Voice> v = std::make_unique<murv::Voice>();
    double rate;
    double zeit = 0.0;
    int n = 0;

    explicit Quelle(int typ, double rate_ = 48000.0) : rate(rate_)
    {
        for (int k = 0; k < 16; ++k) p[vr::kRoute + vr::kRouteStride * k] = p[vr::kRoute + vr::kRouteStride * k + 1] = 0;
        p[vr::kSourceType] = float(typ);
        p[vr::kAmpAttack] = 0.001f;
        p[vr::kAmpSustain] = 1.0f;
        p[vr::kAmpRelease] = 0.05f;
    }
    void start(float pitch = 57.0f, bool generated = false)
    {
        v->startNote(1, 0, int(pitch), 0, pitch, 1.0f, generated, -1, p, rate, 777, -200.0f, false, sample);
        v->controls(p, w.data(), tuning, body, 0, 0, 120, 0, 0);
    }
    // One sample of the source alone, with render's own bookkeeping.
    float eins(float* rechts = nullptr)
    {
        if (n % 16 == 0) v->subblock(p, 16);
        float l = 0, r = 0;
        v->source(p, sample, l, r);
        ++v->rendered;
        v->age += 1.0 / rate;
        if (rechts) *rechts = r;
        const int schritt = int(rate / 120.0);
        if (++n % schritt == 0) {
            zeit += schritt / rate;
            v->controls(p, w.data(), tuning, body, zeit * 2, zeit, 120, float(schritt / rate), 0);
        }
        return l;
    }
    void route(int k, int von, int nach, float depth)
    {
        float* r = p + vr::kRoute + vr::kRouteStride * k;
        r[0] = float(von);
        r[1] = float(nach);
        r[2] = depth;
        r[3] = 0;
        r[4] = 1;
        r[5] = -1;
        r[6] = 1;
        r[7] = 0;
    }
    std::vector<float> spiele(int k)
    {
        std::vector<float> x;
        for (int i = 0; i < k; ++i) x.push_back(eins());
        return x;
    }
};

// The kernel as written down, built on its own.
inline double kaiser(double x)
{
    if (x >= 8.0) return 0.0;
    const auto i0 = [](double y) {
        double s = 1, t = 1;
        for (int k = 1; k < 50; ++k) { t *= (y / (2 * k)) * (y / (2 * k)); s += t; }
        return s;
    };
    const double a = 0.9 * x;
    const double sinc = a == 0 ? 1 : std::sin(nkette::kPi * a) / (nkette::kPi * a);
    return 0.9 * sinc * i0(7 * std::sqrt(1 - (x / 8) * (x / 8))) / i0(7);
}

} // namespace quellenpruefung
