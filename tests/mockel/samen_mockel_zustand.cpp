// Seeds for fuzz_mockel_zustand: the state texts of the 32 built-in phrases
// and of an empty memory, as the engine writes them.
#include "FuzzSamen.h"
#include "Mockel.h"

#include <memory>

void samenSchreiben()
{
    auto k = std::make_unique<mockel::MockelKern>();
    fuzzsamen::same("leer", k->zustand());
    for (int i = 0; i < mockel::anzahlPhrasen(); ++i) {
        k->modell.ladePhrase(i);
        k->veroeffentliche();
        fuzzsamen::same("phrase" + std::to_string(i), k->zustand());
    }
    fuzzsamen::wort("mockel1;");
    fuzzsamen::wort("000;");
    fuzzsamen::wort("200;");
}
