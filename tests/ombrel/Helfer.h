// Shared set-up for the Ombrel kernel tests: a kernel on the heap with every
// voice closed, a flat output stage and both effect slots on Bypass.
#pragma once

#include "gen/OmbrelKern.h"

#include <cmath>
#include <memory>

namespace obtest {

using qivtarn::obgen::Kern;
namespace ob = qivtarn::obgen;

inline std::unique_ptr<Kern> stillerKern()
{
    auto k = std::make_unique<Kern>();
    k->s1hold = 0;
    k->gain = 0;
    k->flf = 20000;
    k->frf = 20000;
    k->flr = 0;
    k->frr = 0;
    k->drgain = 0;
    return k;
}

// One unmuted, undrifted oscillator of swarm 1; the other four stand still.
inline std::unique_ptr<Kern> einOszillator(double hz, int welle = 3)
{
    auto k = stillerKern();
    k->s1hold = 1;
    k->sattk = 5;
    k->drift = 0;
    k->s1wave = welle;
    k->s1t1 = hz;
    k->s1t2 = k->s1t3 = k->s1t4 = k->s1t5 = 0;
    k->s1mu = 30;
    return k;
}

inline void ticke(Kern& k, long n, double* out)
{
    for (long i = 0; i < n; ++i) k.tick(0, 0, out);
}

} // namespace obtest
