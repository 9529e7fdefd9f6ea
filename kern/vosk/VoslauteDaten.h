// The front end's constant tables (written by tools/vosk/vosk_daten.py) and
// the row types they use. Private to kern/vosk.
#pragma once

#include "Voslaute.h"

#include <string_view>

namespace qivtarn::voslaute::tab {

struct LexPaar {
    std::string_view schluessel;
    std::u32string_view laute;
    std::string_view schrift;
};
struct VokalZeile {
    char32_t laut;
    int f1, f2, f3;
};
struct BuchstabeLaut {
    char32_t von, zu;
};
struct VokalPaar {
    std::u32string_view buchstaben;
    char32_t laut, gleit;
};
struct Gruppe {
    std::u32string_view buchstaben;
    std::u32string_view laute;
};
// Frame values overlaid on the neutral frame: count, then (index, value).
struct Werte {
    int n;
    struct {
        int index;
        int wert;
    } w[8];
};
struct PlosivZeile {
    char32_t laut;
    bool stimmhaft;
    int ort; // 0 labial, 1 alveolar, 2 velar
};
struct FrikativZeile {
    char32_t laut;
    bool stimmhaft;
    int f2, f3;
    Werte amp;
};
struct NasalZeile {
    char32_t laut;
    int f2, f3, fnz;
};
struct SonorantZeile {
    char32_t laut;
    Werte werte;
};

#include "VoslauteTabellen.inc"

} // namespace qivtarn::voslaute::tab
