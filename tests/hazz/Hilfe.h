// Shared helpers of the Hazz engine tests: the engine from its factory with
// its own record, signals and levels.
#pragma once

#include "Hazz.h"

#include <cmath>
#include <memory>
#include <vector>

namespace hazztest {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 48000;

struct Engine {
    std::unique_ptr<qivtarn::HazzEffekt> e = qivtarn::macheHazzEffekt();
    qivtarn::Hazz& h = dynamic_cast<qivtarn::Hazz&>(*e);
    Engine() { e->vorbereiten(512); }
    void setze(const char* id, float v) { e->setzeParam(e->paramIndex(id), v); }
    // Runs n samples of f(t) (mono on both sides) in blocks of 512 and keeps the output.
    template <class F>
    std::vector<float> spiele(int64_t n, F&& f, int64_t& t)
    {
        std::vector<float> aus;
        aus.reserve(size_t(n) * 2);
        float l[512], r[512];
        for (int64_t s = 0; s < n; s += 512) {
            const int m = int(std::min<int64_t>(512, n - s));
            for (int i = 0; i < m; ++i) l[i] = r[i] = float(f(t + i));
            e->rechne(l, r, m);
            for (int i = 0; i < m; ++i) {
                aus.push_back(l[i]);
                aus.push_back(r[i]);
            }
            t += m;
        }
        return aus;
    }
    void leer(int n = 512)
    {
        std::vector<float> l(size_t(n), 0.0f), r(size_t(n), 0.0f);
        e->rechne(l.data(), r.data(), n);
    }
};

inline double rms(const std::vector<float>& v, size_t von = 0)
{
    double s = 0;
    for (size_t i = von; i < v.size(); ++i) s += double(v[i]) * v[i];
    return v.size() > von ? std::sqrt(s / double(v.size() - von)) : 0.0;
}

inline double db(double a) { return 20 * std::log10(std::max(a, 1e-12)); }

// A sustained chord of five sines.
inline double akkord(int64_t t)
{
    static const double f[] = {220.0, 277.18, 329.63, 440.0, 554.37};
    double v = 0;
    for (double x : f) v += 0.08 * std::sin(2 * kPi * x * double(t) / kRate);
    return v;
}

} // namespace hazztest
