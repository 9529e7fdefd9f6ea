// Seeds for fuzz_hazz_eingabe: the engine's own scales as keys, the rows of
// its factory presets as parameter values, and blocks of a plain tone.
#include "FuzzProgramm.h"
#include "FuzzSamen.h"
#include "HazzEffekt.h"

#include <cmath>

namespace {

using fuzzsamen::Programm;

// The fuzzer reads the length as 1 + byte, so n - 1 is written and 256 samples still fit in one
// byte.
void block(Programm& p, int n, float pegel)
{
    p.byte(2).byte(n - 1);
    for (int i = 0; i < n; ++i) p.zahl(pegel * float(std::sin(0.05 * i)));
}

// Follows the fuzzer's reading order: operation 0, count, steps, offset, null flag, root. It
// subtracts 4 from the count byte, hence the + 4.
void tonart(Programm& p, const float* cents, int anzahl, int grund, double versatz)
{
    p.byte(0).byte(anzahl + 4);
    for (int k = 0; k < anzahl; ++k) p.zahl(cents[k]);
    char o[8];
    std::memcpy(o, &versatz, 8);
    p.text(std::string(o, 8)).byte(0).byte(grund);
}

} // namespace

void samenSchreiben()
{
    auto e = qivtarn::macheHazzEffekt();
    const int presets = e->anzahlPresets(), skalen = e->anzahlSkalen();
    for (int k : {0, presets / 2, presets - 1}) {
        const qivtarn::PresetInfo& info = e->preset(k);
        Programm p;
        int anzahl = 0;
        const float* cents = e->skalaCents((k * 7) % skalen, anzahl);
        tonart(p, cents, std::min(anzahl, 140), k % 12, k == 0 ? 0.0 : 13.5);
        // Operation 1 takes the parameter index plus one, since the fuzzer subtracts 1 to reach -1
        // too.
        for (int i = 0; i < info.anzahl && i < 15; ++i) p.byte(1).byte(i + 1).zahl(info.werte[i]);
        block(p, 256, 0.5f);
        block(p, 64, 0.05f);
        fuzzsamen::same("preset" + std::to_string(k), p.b);
    }
    // Operation 2 with length byte 255: a full block of 256 samples.
    fuzzsamen::wort(std::string("\x02\xff", 2));
}
