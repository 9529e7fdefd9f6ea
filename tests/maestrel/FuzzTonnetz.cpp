// Arbitrary bytes as a Tonnetz state text: read, write back, parse and cut.
#include "Skalen.h"
#include "Tonnetz.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse)
{
    // Odd first byte: the rest is a word behind a valid head, so the cutter
    // sees many programs; otherwise the bytes are the whole text.
    std::string text(reinterpret_cast<const char*>(daten), groesse);
    if (groesse > 0 && (daten[0] & 1))
        text = "tn1;1;2;1;3;4;0;" + text.substr(1);
    tarntn::Programm p;
    const tarntn::Wort w = tarntn::parseWort(text);
    if (!w.ok && (w.fehlerPos < 0 || size_t(w.fehlerPos) > groesse))
        std::abort();
    if (w.ops.size() > size_t(tarntn::kMaxZuege))
        std::abort();
    if (tarntn::setzeZustand(text, p)) {
        tarntn::Programm q;
        if (!tarntn::setzeZustand(tarntn::zustand(p), q))
            std::abort();
        p.an = true;
        const int skala = groesse > 0 ? daten[0] * 2 : 42;
        const tarntn::Ergebnis e = tarntn::schneiden(p, {{1, 0, skala}, {3, 5, 42}, {6, 2, skala + 1}},
                                                     tarntn::tabellenSkalen(), kAnzahlSkalen);
        if (e.eintraege.size() > size_t(tarntn::kMaxEintraege) || e.schritte.size() > 32)
            std::abort();
    }
    return 0;
}
