// Seeds for fuzz_maestrel_natives: page calls in the target's tagged form,
// with the keys the page sets and the song list a saved state carries.
#include "FuzzProgramm.h"
#include "FuzzSamen.h"

namespace {

using fuzzsamen::Programm;

// Indices into the target's key list.
enum { kKanal, kRoot, kSkala, kA4, kAkk, kMidi, kOkt, kLoop, kOvr, kLoopRange, kTnOp };

Programm& schluessel(Programm& p, int k) { return p.byte(2).byte(k); }
Programm& ganz(Programm& p, int32_t v)
{
    p.byte(0);
    char c[4];
    std::memcpy(c, &v, 4);
    return p.text(std::string(c, 4));
}
Programm& kommazahl(Programm& p, double v)
{
    p.byte(1);
    char c[8];
    std::memcpy(c, &v, 8);
    return p.text(std::string(c, 8));
}
Programm& text(Programm& p, const std::string& t) { return p.byte(3).byte(int(t.size())).text(t); }

} // namespace

void samenSchreiben()
{
    struct Satz {
        int schluessel;
        int32_t wert;
    };
    for (const Satz& s : {Satz{kRoot, 5}, Satz{kSkala, 3}, Satz{kKanal, 2}, Satz{kAkk, 1}, Satz{kOkt, -1}}) {
        Programm p;
        p.byte(0).byte(2);
        schluessel(p, s.schluessel);
        ganz(p, s.wert);
        fuzzsamen::same("set" + std::to_string(s.schluessel), p.b);
    }
    {
        Programm p;
        p.byte(0).byte(2);
        schluessel(p, kA4);
        kommazahl(p, 442.5);
        fuzzsamen::same("set_a4", p.b);
    }
    for (int wahl : {5, 6}) {
        Programm p;
        p.byte(wahl).byte(0);
        fuzzsamen::same(wahl == 5 ? "get" : "poll", p.b);
    }
    {
        // sections: one list of two sections, each a list of start, root, scale, step, chord
        Programm p;
        p.byte(1).byte(1).byte(4).byte(2);
        for (int i = 0; i < 2; ++i) {
            p.byte(4).byte(5);
            for (int32_t v : {1 + 8 * i, 7 * i, 4, i, 1}) ganz(p, v);
        }
        fuzzsamen::same("sections", p.b);
    }
    {
        Programm p;
        p.byte(2).byte(1);
        text(p, "{\"songs\":[{\"name\":\"Eins\",\"abschnitte\":[[1,0,4,0,1],[9,7,4,2,2]]}]}");
        fuzzsamen::same("songs", p.b);
    }
    {
        Programm p;
        p.byte(7).byte(1);
        text(p, "2(PL) R");
        fuzzsamen::same("tonnetz", p.b);
    }
}
