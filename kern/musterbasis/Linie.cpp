/*
 * Holds a sixteen-step line in separate atomics, so one thread stores steps while another loads
 * them without a lock. Both text inputs are parsed in full into a local array first, so a refused
 * text changes nothing. They then pass through setze, which limits the steps and raises the
 * version.
 */
#include "Linie.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace muster {

Linie16::Linie16(const int8_t* start)
{
    for (int i = 0; i < 16; ++i) stufen[i].store(start[i]);
}

void Linie16::setze(const int8_t* neu)
{
    for (int i = 0; i < 16; ++i) {
        const int v = neu[i];
        stufen[i].store(v == kLinienPause ? v : std::clamp(v, -24, 24), std::memory_order_relaxed);
    }
    // Raised after the sixteen stores, so a reader that sees the new version also finds the new
    // steps.
    zaehler.fetch_add(1);
}

void Linie16::hole(int8_t* aus) const
{
    for (int i = 0; i < 16; ++i) aus[i] = int8_t(stufe(i));
}

void Linie16::schreibe(Schreiber& s) const
{
    for (int i = 0; i < 16; ++i) {
        if (i > 0) s.text(",");
        s.ganz(stufe(i));
    }
}

std::string Linie16::zustand(const char* kennung) const
{
    Schreiber s;
    s.text(kennung);
    schreibe(s);
    return s.fertig();
}

bool Linie16::setzeZustand(const char* kennung, const std::string& text)
{
    const size_t n = std::strlen(kennung);
    if (text.compare(0, n, kennung) != 0) return false;
    long long z[16];
    if (!liesGanze(std::string_view(text).substr(n), 16, z)) return false;
    int8_t neu[16];
    for (int i = 0; i < 16; ++i) {
        if (z[i] < -99 || z[i] > 99) return false;
        neu[i] = int8_t(z[i]);
    }
    setze(neu);
    return true;
}

void Linie16::befehl(const std::string& wert)
{
    long long z[16];
    if (!liesGanze(wert, 16, z)) return;
    int8_t neu[16];
    // 150 becomes 99 and so the pause; -150 becomes -99, which setze then lifts to -24.
    for (int i = 0; i < 16; ++i) neu[i] = int8_t(std::clamp<long long>(z[i], -99, 99));
    setze(neu);
}

} // namespace muster
