// Arbitrary bytes as the saved diamond ints: read and compute every cell.
#include "Diamant.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse)
{
    int32_t ints[64] = {};
    // Up to three trailing bytes are dropped. Room for 64 ints lets blocks that are too long reach
    // the length check as well; 176 bytes give exactly the 44 it accepts.
    const size_t n = groesse / 4 > 64 ? 64 : groesse / 4;
    std::memcpy(ints, daten, n * 4);
    qivvst::diamant::Zustand z;
    if (!qivvst::diamant::ausInts(ints, int(n), z))
        return 0;
    if (z.pfadAnzahl < 0 || z.pfadAnzahl > 32)
        std::abort();
    for (int i = 0; i < z.pfadAnzahl; ++i) {
        const auto e = qivvst::diamant::berechne(z, z.pfad[i], ints[9] % 12);
        // Equal neighbours pass here; only a falling note aborts.
        for (int k = 1; k < e.notenAnzahl; ++k)
            if (e.noten[k] < e.noten[k - 1])
                std::abort();
    }
    qivvst::diamant::berechne(z, z.zelle(), ints[10]);
    return 0;
}
