// Seeds for fuzz_ombrel: driver programs that load factory presets, set rows
// across their ranges, change the scale and play notes with wheel and bend.
#include "FuzzProgramm.h"
#include "FuzzSamen.h"
#include "OmbrelInstrument.h"

void samenSchreiben()
{
    using fuzzsamen::Programm;
    auto e = qivtarn::macheOmbrelInstrument();
    const int presets = e->anzahlPresets();
    for (int k : {0, 1, presets / 3, presets / 2, presets - 1}) {
        Programm p;
        p.op(8).byte(k + 60);
        p.op(6).byte(1).zahl(120.0f).zahl(0.0f).zahl(4.0f);
        p.op(1).byte(1).byte(57).byte(100).byte(0).byte(0);
        p.op(1).byte(1).byte(64).byte(80).byte(1).byte(16);
        p.op(13).byte(255);
        p.op(4).zahl(0.5f).op(3).zahl(-0.25f).op(2).zahl(0.8f);
        p.op(13).byte(255);
        p.op(1).byte(0).byte(57).byte(0).byte(0).byte(0);
        p.op(13).byte(128);
        fuzzsamen::same("preset" + std::to_string(k), p.b);
    }
    Programm p;
    for (int k = 0; k < e->anzahlParam(); k += 11) p.op(11).byte(k % 256).byte((k * 53) % 256);
    p.op(7).byte(11); // seven steps
    for (int c : {20, 40, 50, 70, 90, 110, 120}) p.byte(1).byte(c);
    p.byte(2);
    p.op(12).byte(104);
    p.op(1).byte(1).byte(60).byte(127).byte(0).byte(0);
    p.op(13).byte(255).op(13).byte(255);
    fuzzsamen::same("zeilen", p.b);
    fuzzsamen::wort(std::string("\x0d\xff", 2));
}
