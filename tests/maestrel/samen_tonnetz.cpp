// Seeds for fuzz_tonnetz_zustand: Tonnetz state texts as the device saves
// them, with plain, repeated and nested words.
#include "FuzzSamen.h"
#include "Tonnetz.h"

void samenSchreiben()
{
    struct Fall {
        const char* name;
        bool an, moll;
        int32_t start, takte, wdh, grad;
        const char* wort;
    };
    // The first case is switched off with an empty word, the shortest text the writer gives; the
    // last one nests groups.
    const Fall faelle[] = {
        {"aus", false, false, 1, 1, 1, 0, ""},
        {"plr", true, false, 1, 2, 1, 0, "P L R"},
        {"gruppe", true, true, 5, 1, 3, 4, "2(PL) N,S"},
        {"tief", true, false, 9, 4, 2, 6, "H 3(R 2(P .)) L"},
    };
    for (const Fall& f : faelle) {
        tarntn::Programm p;
        p.an = f.an;
        p.moll = f.moll;
        p.start = f.start;
        p.takte = f.takte;
        p.wdh = f.wdh;
        p.grad = f.grad;
        p.wort = f.wort;
        // Going through the writer keeps the seeds in step with the field order of the format.
        fuzzsamen::same(f.name, tarntn::zustand(p));
    }
    // Fragments for the fuzzer: the header, a complete default text, brackets and the single
    // moves.
    for (const char* w : {"tn1;", "tn1;1;1;1;1;0;0;", "(", ")", "P", "L", "R", "N", "S", "H", "."}) fuzzsamen::wort(w);
}
