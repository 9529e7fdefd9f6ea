// The transport-driven run of a Caromel engine shared by its clock, slice
// and event tests.
#pragma once

#include "Allokzaehler.h"
#include "CaromelEffekt.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace caromel_pruef {
// Runs the engine block by block on a generated input, the transport moving
// with it; `nachBlock` sees the engine after each block.
struct Lauf {
    std::unique_ptr<caromel::CaromelEffekt> e = caromel::macheCaromel();
    double ppq = 0;
    double tempo = 120;
    bool spielt = true;
    int64_t t = 0;
    std::vector<float> ein, aus;   // left channel as fed and as returned
    bool zaehlen = false;          // count allocations inside the engine's calls

    explicit Lauf(std::function<float(int64_t)> quelle = nullptr) : quelle_(std::move(quelle))
    {
        e->setzeParam(2, 0.0f);  // Output 0 dB
        e->setzeParam(19, 0.0f); // Echo Mix 0: the slice stage alone is heard
        e->leeren();
    }
    void lanes(int c, float v)
    {
        std::vector<float> w(64, v);
        e->setzeKurve(c, w.data());
    }
    void spiele(int64_t n, int block = 16, const std::function<void()>& nachBlock = nullptr)
    {
        std::vector<float> l(block), r(block);
        for (int64_t f = 0; f < n; f += block) {
            for (int i = 0; i < block; ++i) {
                l[i] = r[i] = quelle_ ? quelle_(t + i) : 0.0f;
                ein.push_back(l[i]);
            }
            if (zaehlen)
                qiv::allokzaehler::scharf();
            e->setzeSongzeit(spielt, tempo, ppq, 4);
            e->rechne(l.data(), r.data(), block);
            if (zaehlen)
                qiv::allokzaehler::ab();
            aus.insert(aus.end(), l.begin(), l.end());
            t += block;
            if (spielt)
                ppq += block * tempo / 60.0 / 48000.0;
            if (nachBlock)
                nachBlock();
        }
    }

private:
    std::function<float(int64_t)> quelle_;
};

inline float rauschen(int64_t i)
{
    uint32_t h = uint32_t(i) * 2654435761u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return (float(h & 0xffff) / 65535.0f - 0.5f) * 0.6f;
}
} // namespace caromel_pruef
