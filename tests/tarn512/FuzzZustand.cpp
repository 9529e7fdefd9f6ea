// Feeds arbitrary bytes to the host state reader. Whatever it accepts must
// lie inside the input and must survive being written and read again.
#include "PanthalZustand.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse)
{
    qivvst::PnthInhalt inhalt;
    if (!qivvst::liesPnth(daten, groesse, inhalt)) return 0;
    // volatile makes the compiler keep the reads below, so a sanitizer build sees an access for
    // every byte a record claims.
    volatile uint8_t summe = 0;
    for (const auto& s : inhalt.saetze) {
        // An empty record may carry any pointer, so its address is not looked at.
        if (s.groesse > 0 && (s.daten < daten || s.daten + s.groesse > daten + groesse)) std::abort();
        for (size_t i = 0; i < s.groesse; ++i) summe = summe + s.daten[i];
    }
    // A negative anzahl counts as zero: -3 demands an empty list, 4 one of exactly four entries.
    if (inhalt.bloeckeDa && inhalt.bloecke.size() != (size_t)(inhalt.anzahl > 0 ? inhalt.anzahl : 0)) std::abort();
    if (inhalt.ausDa && inhalt.aus.size() != (size_t)(inhalt.anzahl > 0 ? inhalt.anzahl : 0)) std::abort();

    // Write back what was read; it must read the same.
    const int32_t n = (int32_t)inhalt.saetze.size();
    qivvst::PnthSchreiber w;
    w.zahl(qivvst::kPnthMagie);
    w.zahl(qivvst::kPnthVersion);
    w.zahl(n);
    for (const auto& s : inhalt.saetze) {
        if (std::memchr(s.id.data(), 0, s.id.size()) != nullptr) std::abort();
        w.text(s.id);
        w.zahl((int32_t)s.groesse);
        w.roh(s.daten, s.groesse);
    }
    w.zahl(qivvst::kPnthAktiv);
    // Written even when the input set none, so the value aktiv then holds must survive the round
    // trip too.
    w.zahl(inhalt.aktiv);
    w.zahl(qivvst::kPnthBloecke);
    w.zahl(n);
    // The two lists are made up, 0 to n - 1 here and 0, 1, 0, 1 below, so only their presence is
    // checked afterwards.
    for (int32_t i = 0; i < n; ++i) w.zahl(i);
    w.zahl(qivvst::kPnthAus);
    w.zahl(n);
    for (int32_t i = 0; i < n; ++i) w.zahl(i & 1);
    qivvst::PnthInhalt wieder;
    if (!qivvst::liesPnth(w.bytes().data(), w.bytes().size(), wieder)) std::abort();
    if (wieder.saetze.size() != inhalt.saetze.size() || !wieder.aktivDa || wieder.aktiv != inhalt.aktiv) std::abort();
    if (!wieder.bloeckeDa || !wieder.ausDa) std::abort();
    for (size_t i = 0; i < wieder.saetze.size(); ++i) {
        const auto& a = inhalt.saetze[i];
        const auto& b = wieder.saetze[i];
        // Sizes are compared first, which keeps memcmp inside both records.
        if (a.id != b.id || a.groesse != b.groesse || (a.groesse && std::memcmp(a.daten, b.daten, a.groesse) != 0))
            std::abort();
    }
    return 0;
}
