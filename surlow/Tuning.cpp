#include "Tuning.h"

#include <cmath>

namespace murv {

namespace {

// A tuning read from outside never makes us read past its steps.
int stufen(const Tuning& t) { return t.count > 72 ? 72 : t.count; }

} // namespace

float degree(const Tuning& t, int d)
{
    const int n = stufen(t);
    if (n <= 0) return float(d);
    int r = d % n;
    if (r < 0) r += n;
    const int k = (d - r) / n;
    return float(k) * t.period + t.steps[r];
}

float quantize(const Tuning& t, float pitch, float reference)
{
    const int n = stufen(t);
    if (n <= 0 || !std::isfinite(pitch)) return pitch;
    const float base = float(t.root + 60);
    const float rel = pitch - base;
    // A broken period still searches the steps themselves.
    const float lage = rel / t.period;
    int o = 0;
    if (std::isfinite(lage) && std::fabs(lage) < 1.0e6f) o = int(std::floor(lage));

    float besterAbstand = 1.0e8f;
    float bester = 0.0f;
    bool refIstNote = false;
    for (int k = o - 1; k <= o + 1; ++k) {
        for (int j = 0; j < n; ++j) {
            const float c = float(k) * t.period + t.steps[j];
            const float a = std::fabs(c - rel);
            if (a < besterAbstand) {
                besterAbstand = a;
                bester = c;
            }
            if (std::fabs(base + c - reference) < 1.0e-4f) refIstNote = true;
        }
    }
    // The margin keeps a note on its degree under small pitch modulation.
    if (refIstNote && besterAbstand + 0.075f > std::fabs(pitch - reference)) return reference;
    return base + bester;
}

} // namespace murv
