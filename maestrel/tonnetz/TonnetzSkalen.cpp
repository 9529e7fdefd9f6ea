#include "Skalen.h"
#include "Tonnetz.h"

namespace tarntn {

namespace {

struct Tabelle {
    Scale s[kAnzahlSkalen];
    Tabelle()
    {
        for (int i = 0; i < kAnzahlSkalen; ++i)
            s[i] = Scale{kSkalen[i].stufen, double(kSkalen[i].periode), kSkalen[i].cents};
    }
};

} // namespace

const Scale* tabellenSkalen()
{
    static const Tabelle t; // no heap: safe even when first used on the audio thread
    return t.s;
}

int anzahlTabellenSkalen() { return kAnzahlSkalen; }

} // namespace tarntn
