// Helpers of the Fidrin tests: rendering and events through the engine.
#pragma once

#include "FidrinInstrument.h"

#include <cmath>
#include <vector>

namespace fdtest {

// Builds note events, sets parameters by id and pulls audio out of a FidrinInstrument, so that
// tests can speak in keys, ids and sample counts.
inline qivtarn::Note an(int p, int v = 100, int kanal = 0)
{
    qivtarn::Note n;
    n.art = qivtarn::Note::An;
    n.hoehe = uint8_t(p);
    n.staerke = uint8_t(v);
    n.kanal = uint8_t(kanal);
    return n;
}

inline qivtarn::Note aus(int p, int kanal = 0)
{
    qivtarn::Note n;
    n.art = qivtarn::Note::Aus;
    n.hoehe = uint8_t(p);
    n.kanal = uint8_t(kanal);
    return n;
}

// Renders in pieces of at most 256 samples, the size of the stack buffers: n = 600 gives 256, 256
// and 88. Output is appended to L and R, and an n of zero or less renders nothing.
inline void rendere(qivtarn::FidrinInstrument& e, int n, std::vector<float>* L = nullptr,
                    std::vector<float>* R = nullptr)
{
    float l[256], r[256];
    while (n > 0) {
        const int m = n < 256 ? n : 256;
        e.rechne(l, r, m);
        if (L) L->insert(L->end(), l, l + m);
        if (R) R->insert(R->end(), r, r + m);
        n -= m;
    }
}

inline void setze(qivtarn::FidrinInstrument& e, const char* id, float v) { e.setzeParam(e.paramIndex(id), v); }

inline double hz(double note, double a = 440.0) { return a * std::pow(2.0, (note - 69.0) / 12.0); }

} // namespace fdtest
