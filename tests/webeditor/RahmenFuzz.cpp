// Arbitrary pipe bytes: the frame cutter and the field reader never read
// out of bounds, whatever the chunking.
#include "Rahmen.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t n)
{
    using namespace qivweb;
    Zerleger z;
    size_t pos = 0;
    const size_t schritt = n > 0 ? 1 + daten[0] % 37 : 1;
    while (pos < n) {
        const size_t k = pos + schritt <= n ? schritt : n - pos;
        z.fuettere(reinterpret_cast<const char*>(daten) + pos, k);
        pos += k;
    }
    Rahmen r;
    while (z.naechster(r)) {
        Leser l(r.nutzlast);
        uint64_t w = 0;
        std::string t;
        while (l.zahl(w) && l.text(t)) {
        }
    }
    // The bytes as a payload of their own.
    const std::string s(reinterpret_cast<const char*>(daten), n);
    Leser l(s);
    std::string t;
    uint64_t w = 0;
    while (l.text(t) || l.zahl(w)) {
    }
    return 0;
}
