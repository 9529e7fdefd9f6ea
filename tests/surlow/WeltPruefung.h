// Shared set-up of the world tests: program 0's values as system and global
// blocks, one-tick helpers and a world on the heap (it is 109 kB).
#pragma once

#include "Parameter.h"
#include "Programme.h"
#include "World.h"

#include <memory>

namespace weltpruefung {

struct Lauf {
    murv::Werte werte = murv::factory(0);
    std::unique_ptr<murv::World> w = std::make_unique<murv::World>();
    murv::VideoView video;
    long long zeit = 0;

    float* sys() { return werte.data() + murv::kSystemA; }
    float* glob() { return werte.data(); }
    // No crossing line: only the kinds' own hits remain.
    void ohneLinie()
    {
        glob()[murv::zeile::x2] = glob()[murv::zeile::x1];
        glob()[murv::zeile::y2] = glob()[murv::zeile::y1];
    }
    murv::Hits schritt(float force = 0.35f)
    {
        murv::Hits h;
        w->tick(sys(), glob(), force, 1.0 / 120.0, 48000.0, zeit, video, h);
        zeit += 400;
        return h;
    }
};

inline int eigene(const murv::Hits& h, int object = -1)
{
    int n = 0;
    for (int i = 0; i < h.count; ++i)
        if (!h.hits[i].crossing && (object < 0 || h.hits[i].object == object)) ++n;
    return n;
}

} // namespace weltpruefung
