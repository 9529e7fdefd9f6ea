// Driving the Trisk engine through its factory in tests.
#pragma once

#include "TriskInstrument.h"

#include <vector>

namespace trtest {

inline qivtarn::Note noteAn(int p, int vel = 100, int kanal = 0)
{
    qivtarn::Note n;
    n.art = qivtarn::Note::An;
    n.hoehe = uint8_t(p);
    n.staerke = uint8_t(vel);
    n.kanal = uint8_t(kanal);
    return n;
}

inline qivtarn::Note noteAus(int p, int kanal = 0)
{
    qivtarn::Note n;
    n.art = qivtarn::Note::Aus;
    n.hoehe = uint8_t(p);
    n.kanal = uint8_t(kanal);
    return n;
}

inline void setze(qivtarn::TriskInstrument& e, const char* id, float v) { e.setzeParam(e.paramIndex(id), v); }

// n frames in blocks of at most 256, appended to L and R when given.
inline void rendere(qivtarn::TriskInstrument& e, int n, std::vector<float>* L = nullptr,
                    std::vector<float>* R = nullptr)
{
    float l[256], r[256];
    while (n > 0) {
        const int k = n < 256 ? n : 256;
        e.rechne(l, r, k);
        if (L) L->insert(L->end(), l, l + k);
        if (R) R->insert(R->end(), r, r + k);
        n -= k;
    }
}

} // namespace trtest
