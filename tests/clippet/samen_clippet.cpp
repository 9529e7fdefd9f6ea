// Seeds for fuzz_clippet: driver programs that restore the engine's own state
// text, load factory presets, play notes over filled buffers, glide and undo.
#include "ClippetInstrument.h"
#include "FuzzProgramm.h"
#include "FuzzSamen.h"

#include <cmath>

namespace {

using fuzzsamen::Programm;

// Renders 1 + 4 * 255 frames without stopping the voices.
Programm& block(Programm& p) { return p.op(11).byte(255).byte(0); }

// A buffer of 400 stereo frames of a decaying tone into slot s.
Programm& puffer(Programm& p, int slot)
{
    p.op(6).byte(1).byte(10);
    for (int i = 0; i < 800; ++i) {
        int v = 128 + int(100.0 * std::sin(0.07 * i) * std::exp(-0.004 * i));
        if (v % 16 == 0) ++v; // a multiple of 16 would read a raw float
        p.byte(v);
    }
    return p.byte(1).byte(slot + 1);
}

} // namespace

void samenSchreiben()
{
    auto e = qivtarn::macheClippetInstrument();
    e->setzeZustand("clippet1\nsel 1 2 3 4\n");
    const std::string zustand = e->zustand();
    {
        Programm p;
        p.op(14).byte(int(zustand.size())).text(zustand);
        block(p);
        fuzzsamen::same("zustand", p.b);
    }
    const int presets = e->anzahlPresets();
    for (int k : {0, 1, presets / 2, presets - 1}) {
        Programm p;
        puffer(p, k % 4);
        p.op(12).byte(k + 20);
        p.op(4).zahl(0.0f).byte(1);
        p.op(2).byte(qivtarn::Note::An).byte(60).byte(100).byte(4);
        block(p);
        block(p);
        p.op(1).byte(0).byte(12);
        p.op(13);
        block(p);
        fuzzsamen::same("preset" + std::to_string(k), p.b);
    }
    {
        Programm p;
        puffer(p, 0);
        puffer(p, 2);
        p.op(3).byte(7);
        for (int c : {20, 40, 50, 70, 90, 110, 120}) p.byte(1).byte(c); // c * 10 cents
        p.byte(128 + 2);
        p.op(5).byte(3).zahl(0.25f);
        block(p);
        p.op(15).byte(40);
        fuzzsamen::same("vorhoeren", p.b);
    }
    for (const char* w : {"clippet1\n", "sel ", "pfad ", "\n"}) fuzzsamen::wort(w);
}
