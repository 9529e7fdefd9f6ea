// A context group for one test, released at the end of its scope.
#pragma once

#include "JsZeitlimit.h"

struct Gruppe {
    JSContextGroupRef g;
    explicit Gruppe(bool grenze = true) : g(JSContextGroupCreate())
    {
        if (grenze)
            qivtarn::setzeSkriptGrenze(g);
    }
    ~Gruppe() { JSContextGroupRelease(g); }
    Gruppe(const Gruppe&) = delete;
    Gruppe& operator=(const Gruppe&) = delete;
};
