// Builds host state blocks byte by byte for the tests.
#pragma once

#include "PanthalZustand.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace pruef {

using Bytes = std::vector<uint8_t>;

// Writes the low byte first whatever the machine's byte order. The cast to unsigned turns a
// negative value into its bit pattern before the shift, so -1 becomes four 0xFF bytes.
inline void le(Bytes& b, int32_t v)
{
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}

inline void text(Bytes& b, const std::string& s)
{
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
}

struct Satz {
    std::string id;
    Bytes daten;
};

// Nothing is checked: aktiv may lie outside the list, and bloecke and aus may differ in length
// from saetze, since each list is written with its own count.
inline Bytes block(const std::vector<Satz>& saetze, int32_t aktiv, const std::vector<int32_t>& bloecke,
                   const std::vector<int32_t>& aus)
{
    Bytes b;
    le(b, qivvst::kPnthMagie);
    le(b, 1);
    le(b, (int32_t)saetze.size());
    for (const auto& s : saetze) {
        text(b, s.id);
        le(b, (int32_t)s.daten.size());
        b.insert(b.end(), s.daten.begin(), s.daten.end());
    }
    le(b, qivvst::kPnthAktiv);
    le(b, aktiv);
    le(b, qivvst::kPnthBloecke);
    le(b, (int32_t)bloecke.size());
    for (auto v : bloecke) le(b, v);
    le(b, qivvst::kPnthAus);
    le(b, (int32_t)aus.size());
    for (auto v : aus) le(b, v);
    return b;
}

// The test devices' own state: "PRGT", count, float values.
inline Bytes geraeteWerte(const std::vector<float>& werte)
{
    Bytes b;
    le(b, 0x54475250);
    le(b, (int32_t)werte.size());
    for (float f : werte) {
        // Carries the float's bit pattern, not its rounded number: 1.0f goes out as 00 00 80 3F.
        int32_t i;
        static_assert(sizeof(f) == sizeof(i), "");
        std::memcpy(&i, &f, 4);
        le(b, i);
    }
    return b;
}

} // namespace pruef
