/*
 * Turns a sparse preset into a full value row by matching its ids against the parameter table with
 * a linear search; a preset that names an id twice keeps the later value.
 */
#include "SorvelTabellen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace sorvel {

#include "SorvelTabellen.inc"

int paramIndex(const char* id)
{
    if (!id) return -1;
    for (int i = 0; i < kAnzahlParam; ++i)
        if (std::strcmp(kInfo[i].id, id) == 0) return i;
    return -1;
}

void baueVoreinstellung(const PresetQuelle& q, float* werte)
{
    // Each row gets a value here, so werte must have room for kAnzahlParam floats.
    for (int i = 0; i < kAnzahlParam; ++i) werte[i] = kInfo[i].start;
    for (int k = 0; k < q.anzahl; ++k) {
        const PresetPaar& p = q.paare[k];
        const int i = paramIndex(p.id);
        if (i < 0) {
            std::fprintf(stderr, "Sorvel-Preset %s: Parameter %s fehlt\n", q.name, p.id ? p.id : "");
            continue;
        }
        werte[i] = std::clamp(p.wert, kInfo[i].min, kInfo[i].max);
    }
}

} // namespace sorvel
