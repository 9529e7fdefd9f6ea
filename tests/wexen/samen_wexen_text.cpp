// Seeds for fuzz_wexen_text: snapshot texts the engine saves, after stores
// of different settings into different slots.
#include "FuzzSamen.h"
#include "WexenInstrument.h"

void samenSchreiben()
{
    auto e = qivtarn::macheWexen();
    e->vorbereiten(256);
    const int befehl = e->paramIndex("csg_cmd");
    if (befehl < 0) std::exit(1);
    int n = 0;
    float L[256], R[256];
    // A store is taken by the next rendered chunk.
    auto speichere = [&](int slot) {
        e->setzeParam(befehl, float(64 * ++n + 1 + slot));
        e->rechne(L, R, 256);
    };
    auto stelle = [&](float anteil) {
        for (int i = 0; i < e->anzahlParam(); ++i) {
            const qivtarn::ParamInfo* p = e->param(i);
            if (i == befehl || p == nullptr) continue;
            e->setzeParam(i, p->min + anteil * (p->max - p->min));
        }
        e->rechne(L, R, 256);
    };
    stelle(0.25f);
    speichere(1);
    fuzzsamen::same("ein_platz", e->schnappschuesse());
    stelle(0.75f);
    speichere(5);
    stelle(0.5f);
    speichere(16);
    fuzzsamen::same("drei_plaetze", e->schnappschuesse());
    for (const char* w : {";", ":", ",", "1:", "16:", "e-05", "nan", "inf"}) fuzzsamen::wort(w);
}
