// Fuzzes the device state-block reader: whatever it accepts writes back and
// reads again to the same fields.
#include "QivZustand.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse)
{
    qivvst::zustand::Block b;
    if (qivvst::zustand::lies(daten, groesse, b) != qivvst::zustand::Ergebnis::Gelesen) return 0;
    const auto v = qivvst::zustand::schreibe(b);
    qivvst::zustand::Block c;
    if (qivvst::zustand::lies(v.data(), v.size(), c) != qivvst::zustand::Ergebnis::Gelesen) std::abort();
    if (c.geraet != b.geraet || c.werte.size() != b.werte.size() || c.hatFolge != b.hatFolge) std::abort();
    return 0;
}
