// Damaged copies of a good stored text for the tests of a state parser: every
// cut of it, then copies with one to four bytes changed by a seeded generator,
// the same texts on every run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace verdorben {

// The cuts are 0 .. size-1 bytes long, and the whole text too when `mitGanzem`.
inline std::vector<std::string> texte(const std::string& gut, uint32_t saat, bool mitGanzem, int geaendert = 4000)
{
    uint32_t zufall = saat;
    const auto naechste = [&] { return zufall = zufall * 1664525u + 1013904223u; };
    std::vector<std::string> v;
    for (size_t n = 0; n < gut.size() + (mitGanzem ? 1 : 0); ++n) v.push_back(gut.substr(0, n));
    for (int r = 0; r < geaendert; ++r) {
        std::string t = gut;
        for (int k = 0, m = 1 + int(naechste() % 4); k < m; ++k) t[naechste() % t.size()] = char(naechste() >> 24);
        v.push_back(t);
    }
    return v;
}

} // namespace verdorben
