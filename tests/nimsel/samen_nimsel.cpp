// Seeds for fuzz_nimsel: driver programs that load factory presets, set rows
// across their ranges and play held, bent and pressed notes.
#include "FuzzProgramm.h"
#include "FuzzSamen.h"
#include "NimselInstrument.h"

void samenSchreiben()
{
    using fuzzsamen::Programm;
    auto e = qivtarn::macheNimselInstrument();
    const int presets = e->anzahlPresets();
    for (int k : {0, 1, presets / 3, presets / 2, presets - 1}) {
        Programm p;
        // The driver subtracts 60 from this byte, so adding it here selects preset k.
        p.op(10).byte(k + 60);
        p.op(6).zahl(120.0f).zahl(0.0f).zahl(4.0f);
        p.op(1).byte(1).byte(60).byte(100).byte(0).zahl(0.0f).byte(0);
        p.op(1).byte(1).byte(64).byte(90).byte(0).zahl(0.0f).byte(8);
        p.op(13).byte(255);
        p.op(3).zahl(0.5f);
        p.op(8).byte(60).zahl(0.7f);
        // Running bend is read as note - 10, so 70 addresses key 60, while the pressure above
        // takes its key unshifted.
        p.op(7).byte(70).zahl(-0.3f);
        p.op(13).byte(255);
        p.op(1).byte(0).byte(60).byte(0).byte(0).zahl(0.0f).byte(0);
        p.op(13).byte(200);
        fuzzsamen::same("preset" + std::to_string(k), p.b);
    }
    Programm p;
    // Thirteen rows, 0 to 84, get scattered positions: row 7 receives 259 % 256 = 3, close to its
    // minimum.
    for (int k = 0; k < 90; k += 7) p.op(12).byte(k).byte((k * 37) % 256);
    p.op(4).byte(64);
    p.op(1).byte(1).byte(48).byte(127).byte(3).zahl(0.0f).byte(0);
    p.op(13).byte(255).op(13).byte(255);
    fuzzsamen::same("zeilen", p.b);
    // The driver reads these two bytes as operation 13 with a 510-frame block.
    fuzzsamen::wort(std::string("\x0d\xff", 2));
}
