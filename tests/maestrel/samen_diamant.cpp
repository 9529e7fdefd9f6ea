// Seeds for fuzz_diamant_ints: the saved ints of diamond states, written by
// inInts.
#include "Diamant.h"
#include "FuzzSamen.h"

void samenSchreiben()
{
    using namespace qivvst::diamant;
    struct Fall {
        const char* name;
        int32_t limit;
        bool utonal;
        int32_t spanne, lage, takte, pfad;
    };
    const Fall faelle[] = {{"fuenf", 5, false, Kreuz, Fokus, 0, 0},
                           {"sieben_pfad", 7, true, Akkord, Gegruendet, 2, 3},
                           {"elf_voll", 11, false, Voll, Eng, 8, 32}};
    for (const Fall& f : faelle) {
        Zustand z;
        z.an = true;
        z.limit = f.limit;
        z.utonal = f.utonal;
        z.spanne = f.spanne;
        z.lage = f.lage;
        z.takte = f.takte;
        // The highest index depends on the limit, so the focus and the path points are derived
        // from it. Taking the remainder by m + 1 keeps both path coordinates within 0..m, and
        // every second point is utonal.
        const Ids ids = idsFuer(f.limit);
        z.zeile = int8_t(ids.m / 2);
        z.spalte = int8_t(ids.m);
        z.pfadAnzahl = f.pfad;
        for (int i = 0; i < f.pfad; ++i)
            z.pfad[i] = Punkt{int8_t(i % (ids.m + 1)), int8_t((i * 3) % (ids.m + 1)), i % 2 == 1};
        // Must run before inInts, so that the saved ints are those of a normalised state.
        normalisiere(z);
        int32_t ints[kAnzahlInts];
        inInts(z, ints);
        fuzzsamen::same(f.name, std::string(reinterpret_cast<const char*>(ints), sizeof ints));
    }
    // Single values for the fuzzer to splice in, written as four little-endian bytes.
    for (int32_t w : {5, 7, 9, 11, 1 << 16}) fuzzsamen::wort(fuzzsamen::le32(w));
}
