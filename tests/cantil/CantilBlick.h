// Test-only view into a Cantil engine's voice places and the input rows the
// scheduler wrote for them, so tests can check its decisions directly.
#pragma once

#include <algorithm>
#include <vector>

#include "Cantil.h"

namespace cantiltest {

struct Stimme {
    int nummer;
    const qivtarn::Cantil::Platz* platz;
    const float* zeile;
    float operator[](int slot) const { return zeile[slot]; }
};

inline Stimme stimme(const qivtarn::Cantil& c, int schicht, int p)
{
    return Stimme{p, &c.ks[schicht].platz[p], c.eingabe[schicht] + p * qivtarn::ctgen::kZeilenBreite};
}

// The held voices of a layer (of one key, or of all keys for -1), in start order.
inline std::vector<Stimme> gehalten(const qivtarn::Cantil& c, int schicht, int taste = -1)
{
    std::vector<Stimme> v;
    for (int p = 0; p < c.ks[schicht].plaetze; ++p) {
        const auto& pl = c.ks[schicht].platz[p];
        if (pl.gehalten && (taste < 0 || pl.taste == taste)) v.push_back(stimme(c, schicht, p));
    }
    std::sort(v.begin(), v.end(), [](const Stimme& a, const Stimme& b) { return a.platz->reihe < b.platz->reihe; });
    return v;
}

// Sum of the start stamps of a layer: grows by one with every started voice.
inline long startSumme(const qivtarn::Cantil& c, int schicht)
{
    long s = 0;
    for (int p = 0; p < c.ks[schicht].plaetze; ++p) s += c.ks[schicht].platz[p].startStempel;
    return s;
}

} // namespace cantiltest
