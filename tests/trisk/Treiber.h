// Outside bytes as a gesture state text: parsed, rendered with, written back.
#pragma once

#include "EngineHilfe.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace trtest {

// False when the engine misbehaves: a stored value that is not finite, a text
// that does not read back to itself, or a frame that is not finite.
inline bool treibe(const uint8_t* d, size_t n)
{
    auto e = qivtarn::macheTriskInstrument();
    setze(*e, "gamt", 100);
    e->setzeGesteText(std::string(reinterpret_cast<const char*>(d), n));
    e->note(noteAn(60), 0);
    float l[64], r[64];
    e->rechne(l, r, 64);
    for (int i = 0; i < 64; ++i)
        if (!std::isfinite(l[i]) || !std::isfinite(r[i])) return false;
    for (int i = 0; i < 768; ++i)
        if (!std::isfinite(e->kernWert("geste", i))) return false;
    const std::string t = e->gesteText();
    auto f = qivtarn::macheTriskInstrument();
    f->setzeGesteText(t);
    return f->gesteText() == t;
}

} // namespace trtest
