// Seeds for fuzz_trisk: gesture texts as the engine writes them back.
#include "EngineHilfe.h"
#include "FuzzSamen.h"

#include <cmath>

// Passes short gesture texts and one long one through fresh instruments and stores what gesteText
// returns, so the seeds have the written-back form; the words are raw fragments.
void samenSchreiben()
{
    const std::string roh[] = {"0:0.5;", "0:0;383:1;767:0.25;", "", "5:-1;6:1e-07;700:0.999;"};
    int n = 0;
    for (const std::string& r : roh) {
        auto e = qivtarn::macheTriskInstrument();
        e->setzeGesteText(r);
        fuzzsamen::same("geste" + std::to_string(n++), e->gesteText());
    }
    std::string lang;
    // Every third of 768 slots, 256 entries with values of both signs.
    for (int i = 0; i < 768; i += 3) lang += std::to_string(i) + ":" + std::to_string(std::sin(i * 0.05)) + ";";
    auto e = qivtarn::macheTriskInstrument();
    e->setzeGesteText(lang);
    fuzzsamen::same("welle", e->gesteText());
    for (const char* w : {":", ";", "767:", "0:", "e-", "nan", "inf"}) fuzzsamen::wort(w);
}
