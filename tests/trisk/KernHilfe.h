// Driving the Trisk kernel directly in tests and benchmarks.
#pragma once

#include "gen/TriskKern.h"

#include <memory>
#include <vector>

namespace trtest {

using namespace qivtarn::trgen;

// A kernel with the engine's default inputs: ring, tempo 120, 4/4, stopped.
inline std::unique_ptr<Kern> neuerKern()
{
    auto k = std::make_unique<Kern>();
    k->zuruecksetzen();
    double* e = k->ein;
    e[SPEED] = 2;
    e[FLOW] = 0.7;
    e[DAMP] = 4;
    e[TONE] = 0.6;
    e[TILT] = 0;
    e[PATH] = 0;
    e[POS] = 0.3;
    e[WIDTH] = 3;
    e[ATT] = 3;
    e[REL] = 400;
    e[SPREAD] = 0.3;
    e[PZIEL] = 0;
    e[PRATE] = 0.5;
    e[PDECAY] = 4;
    e[VOL] = 0.7;
    e[KEY] = 0.6;
    e[NUDGE] = 0.5;
    e[GLEN] = 2;
    e[GAMT] = 100;
    e[PULLPOS] = 0.5;
    e[TEMPO] = 120;
    e[TAKT] = 4;
    return k;
}

inline void an(Kern& k, int v, double pitch, double vel = 1.0)
{
    float* b = k.block[v];
    b[B_PITCH] = float(pitch);
    b[B_VEL] = float(vel);
    b[B_GATE] = 1;
    b[B_SERIAL] += 1;
}

inline void aus(Kern& k, int v) { k.block[v][B_GATE] = 0; }

// n ticks; the frames go to L and R when given.
inline void ticks(Kern& k, int n, std::vector<float>* L = nullptr, std::vector<float>* R = nullptr)
{
    double o[3];
    for (int i = 0; i < n; ++i) {
        k.tick(0, o);
        if (L) L->push_back(float(o[0]));
        if (R) R->push_back(float(o[1]));
    }
}

} // namespace trtest
