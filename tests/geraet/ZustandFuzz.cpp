// Fuzzes the device state-block reader: whatever it accepts writes back and
// reads again to the same fields. Each input is also tried behind a valid
// head, so that the fuzzer spends its time past the magic and version.
#include "QivZustand.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void pruefe(const uint8_t* daten, size_t groesse)
{
    qivvst::zustand::Block b;
    if (qivvst::zustand::lies(daten, groesse, b) != qivvst::zustand::Ergebnis::Gelesen) return;
    const auto v = qivvst::zustand::schreibe(b);
    qivvst::zustand::Block c;
    if (qivvst::zustand::lies(v.data(), v.size(), c) != qivvst::zustand::Ergebnis::Gelesen) std::abort();
    if (c.geraet != b.geraet || c.programm != b.programm || c.werte.size() != b.werte.size()
        || c.hatFolge != b.hatFolge || c.kernZustand.value_or("") != b.kernZustand.value_or(""))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse)
{
    pruefe(daten, groesse);
    std::vector<uint8_t> mitKopf = { 'V', 'V', 'I', 'Q', 1, 0, 0, 0 };
    mitKopf.insert(mitKopf.end(), daten, daten + groesse);
    pruefe(mitKopf.data(), mitKopf.size());
    return 0;
}
