// Every QIVS factory preset rendered on the real embedded texts: notes,
// matched note-offs, no script error, and the same MIDI on a second run.
#include "QivPruef.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace qivpruef;

namespace {

std::string noten(const std::vector<qivvst::SeqMidi>& m)
{
    std::string s;
    for (const auto& x : m)
        s += std::to_string(x.zeit) + ":" + std::to_string(x.status) + "," + std::to_string(x.daten1) + ","
             + std::to_string(x.daten2) + ";";
    return s;
}

struct Ergebnis {
    int an = 0;
    int offen = 0;
    std::string midi;
};

Ergebnis spiele(int preset, int takte)
{
    Qiv q;
    q.m.setzeParam("g_erststart", 1);
    q.m.setzePreset(preset);
    q.start();
    // A bar per call, the clock and the task queue advanced inside the script
    // as the engine does between ticks: the same calls, without a host round
    // trip per tick (all output of one bar carries the engine time of its call).
    for (int b = 0; b < takte; ++b) {
        const std::string a = std::to_string(b * 768), z = std::to_string(b * 768 + 767);
        q.m.js(("(function(){for (var t = " + a + "; t <= " + z + "; t++) {"
                " __now = t * 125 / 48; __lauf(__now); __pos(t); } return 0;})()")
                   .c_str());
    }
    q.m.rufe("__run", {"0"});
    Ergebnis e;
    const auto m = q.m.holeMidi();
    std::map<int, int> laut;
    for (const auto& x : m) {
        const int k = (x.status & 15) * 128 + x.daten1;
        if ((x.status & 0xF0) == 0x90 && x.daten2 > 0) {
            ++e.an;
            ++laut[k];
        } else if ((x.status & 0xF0) == 0x80 || ((x.status & 0xF0) == 0x90 && x.daten2 == 0)) {
            --laut[k];
        }
    }
    for (const auto& [k, n] : laut)
        e.offen += n != 0 ? 1 : 0;
    EXPECT_EQ(q.jsFehler(), 0) << "preset " << preset << ": " << q.m.letzterFehler();
    e.midi = noten(m);
    return e;
}

} // namespace

TEST(QivPresets, EveryPresetPlaysItsEightBars)
{
    for (int i = 0; i < 337; ++i) {
        const Ergebnis e = spiele(i, 8);
        if (i == 336) {
            EXPECT_EQ(e.an, 0);
            continue;
        }
        EXPECT_GT(e.an, 0) << "preset " << i;
        EXPECT_EQ(e.offen, 0) << "preset " << i;
    }
}

TEST(QivPresets, TwoRunsGiveTheSameMidi)
{
    for (int i : {0, 7, 40, 41, 76, 93, 284}) {
        const Ergebnis a = spiele(i, 4), b = spiele(i, 4);
        EXPECT_EQ(a.midi, b.midi) << "preset " << i;
    }
}

