// Zephal's poles on virtual time: controller, bend and parameter sending with
// depth, range and base rules, hit and continuous mode end to end, forgetting
// on restart and mode change, and the edit rules of the pole records.
#include "ZephalSkript.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using zephaltest::Note;
using zephaltest::Skript;

namespace {

std::vector<Note> art(const std::vector<Note>& m, int status)
{
    std::vector<Note> a;
    for (const auto& n : m)
        if (n.status == status)
            a.push_back(n);
    return a;
}

// A point at pole k (pole k sits at a quarter turn k past the top).
void punktAmPol(Skript& s, int k, double vel)
{
    s.js("M.pts = [punktNeu({th: Math.PI / 2 + " + std::to_string(k) + " * Math.PI / 2, r: 0.4, pph: 0, vph: 0, vel: " +
         std::to_string(vel) + "}, false, [])]; reset(0);");
}

TEST(ZephalPole, ControllerAndBendValues)
{
    struct Fall {
        const char* aufbau;
        double wert;
        int status, a, b;
    } faelle[] = {
        { "", 1.0, 0xB0, 74, 127 },
        { "", 0.0, 0xB0, 74, 0 },
        { "p('m_tiefe', 50);", 1.0, 0xB0, 74, 95 },         // 0.75 of the range
        { "u_pole(0, 'lo', 0.2); u_pole(0, 'hi', 0.6);", 1.0, 0xB0, 74, 76 },
        { "u_pole(0, 'cc', 300);", 1.0, 0xB0, 127, 127 },     // controller number held to 127
        { "u_pole(0, 'art', 3);", 0.5, 0xE0, -1, 64 },         // bend centre, low byte by the range check
        { "u_pole(0, 'art', 3);", 1.0, 0xE0, 127, 127 },
    };
    for (const auto& f : faelle) {
        Skript s(true);
        s.js(f.aufbau);
        s.midi.clear();
        s.js("poleAlle([" + std::to_string(f.wert) + ", 0.5, 0.5, 0.5])");
        auto m = art(s.midi, f.status);
        // Pole 0 first; the other three controller poles sit at the middle.
        ASSERT_EQ(m.size(), f.status == 0xB0 ? 4u : 1u) << f.aufbau;
        if (f.a >= 0) {
            EXPECT_EQ(m[0].key, f.a) << f.aufbau;
        }
        EXPECT_EQ(m[0].vel, f.b) << f.aufbau;
        if (f.status == 0xE0) {
            const int v = m[0].key | (m[0].vel << 7);
            EXPECT_NEAR(v, f.wert == 1.0 ? 16383 : 8192, 2) << f.aufbau;
        }
        // The same values again send nothing.
        s.midi.clear();
        s.js("poleAlle([" + std::to_string(f.wert) + ", 0.5, 0.5, 0.5])");
        EXPECT_TRUE(s.midi.empty()) << f.aufbau;
    }
}

TEST(ZephalPole, ParameterSpanFollowsTheBase)
{
    struct Fall {
        double basis;
        const char* name;
        double lo, hi; // range of the values sent over the full sweep
    } faelle[] = {
        { 0.01, "Tone", 0.01, 0.51 },       // at the bottom: only upwards
        { 0.99, "Tone", 0.49, 0.99 },       // at the top: only downwards
        { 0.5, "Tone", 0.25, 0.75 },
        { 0.5, "Filter GLIDE", 0.4, 0.6 },  // glide narrows the span
    };
    for (const auto& f : faelle) {
        Skript s(true);
        s.js(std::string("u_pole(0, 'ziel', '") + f.name + "'); u_pole(0, 'basis', " + std::to_string(f.basis) +
             "); poleBinden(0, 77); __o2 = [];");
        double mn = 2, mx = -2;
        for (int i = 0; i <= 20; i++) {
            s.js("poleAlle([" + std::to_string(i / 20.0) + ", 0.5, 0.5, 0.5])");
            const double v = s.zahl("__o2.length ? __o2[__o2.length - 1][2] : -1");
            mn = std::min(mn, v);
            mx = std::max(mx, v);
        }
        EXPECT_NEAR(mn, f.lo, 1e-3) << f.basis << f.name;
        EXPECT_NEAR(mx, f.hi, 1e-3) << f.basis << f.name;
        EXPECT_EQ(s.js("__o2.every(function (w) { return w[0] === 'lv' && w[1] === 1; })"), "true");
    }
    // Without a base value the pole is left alone and shows 0.
    Skript s(true);
    s.js("u_pole(1, 'ziel', 'Tone'); poleBinden(1, 5); u_pole(1, 'basis', -1); __o2 = []; poleAlle([0.5, 1, 0.5, 0.5]);");
    EXPECT_EQ(s.js("__o2.length"), "0");
    EXPECT_EQ(s.zahl("PANZ[1]"), 0);
}

TEST(ZephalPole, HitModeSendsBeforeTheNoteAndForgetsOnRestart)
{
    Skript s(true);
    punktAmPol(s, 0, 1.0);
    s.start(0);
    s.bis(2100);
    auto cc = art(s.midi, 0xB0), on = art(s.midi, 0x90);
    ASSERT_GE(on.size(), 3u);
    // One message per pole: pole 0 pulled fully to the hit's size, the
    // others untouched at the middle; nothing repeats while unchanged.
    ASSERT_EQ(cc.size(), 4u);
    EXPECT_EQ(cc[0].key, 74);
    EXPECT_EQ(cc[0].vel, 127);
    for (int k = 1; k < 4; k++)
        EXPECT_EQ(cc[k].vel, 64) << k;
    EXPECT_LE(cc[0].ms, on[0].ms);
    EXPECT_GE(cc[0].ms, on[0].ms - 20);
    s.ruf("run", { 0 });
    s.midi.clear();
    s.start(0);
    s.bis(s.ms + 600);
    EXPECT_EQ(art(s.midi, 0xB0).size(), 4u);
}

TEST(ZephalPole, ContinuousModeEvery40msOnChange)
{
    Skript s(true);
    s.p("m_modus", 1);
    punktAmPol(s, 1, 0.8);
    s.start(0);
    s.bis(500);
    auto cc = art(s.midi, 0xB0);
    ASSERT_EQ(cc.size(), 4u);
    EXPECT_EQ(cc[0].vel, 0);                              // no weight at pole 0
    EXPECT_EQ(cc[1].vel, int(std::lround(std::round(0.8 * 4095) / 4095 * 127)));
    EXPECT_LE(cc[0].ms, 60);
    s.midi.clear();
    s.js("M.pts[0].vel = 0.4;");
    const double t0 = s.ms;
    s.bis(t0 + 100);
    cc = art(s.midi, 0xB0);
    ASSERT_EQ(cc.size(), 1u);
    EXPECT_EQ(cc[0].key, 71);
    EXPECT_LE(cc[0].ms - t0, 41);
    // Muted: nothing; a mode change forgets and sends everything again.
    s.midi.clear();
    s.p("o_stumm", 1);
    s.js("M.pts[0].vel = 0.9;");
    s.bis(s.ms + 200);
    EXPECT_TRUE(art(s.midi, 0xB0).empty());
    s.p("o_stumm", 0);
    s.p("m_modus", 0);
    s.p("m_modus", 1);
    s.bis(s.ms + 100);
    EXPECT_EQ(art(s.midi, 0xB0).size(), 4u);
}

TEST(ZephalPole, EditRulesAndRelease)
{
    Skript s(true);
    s.js("u_pole(2, 'u', 0); u_pole(2, 'auto', 1); u_pole(7, 'cc', 5); u_pole(2, 'rg', 'x');");
    EXPECT_EQ(s.js("JSON.stringify(POLE[2])"), s.js("JSON.stringify(poleNeu(2))"));
    s.js("u_pole(2, 'ziel', 'Filter%20Cutoff'); u_pole(2, 'basis', 0.3); poleBinden(2, 40); __o2 = [];");
    EXPECT_EQ(s.js("POLE[2].art + '|' + POLE[2].on + '|' + POLE[2].u + POLE[2].auto"), "1|Filter Cutoff|10");
    // Binding again to the same id is quiet; a move to a controller pole
    // releases the target and forgets the base value.
    s.js("poleBinden(2, 40); u_pole(2, 'art', 2);");
    EXPECT_EQ(s.js("JSON.stringify(__o2)"), "[[\"li\",3,\"id\",0]]");
    EXPECT_EQ(s.zahl("POLE[2].basis"), -1);
    s.js("u_pole(2, 'on', '-'); u_pole(2, 'lo', 5); u_pole(2, 'art', -4);");
    EXPECT_EQ(s.js("POLE[2].on + '|' + POLE[2].lo + '|' + POLE[2].art"), "|1|0");
    // A stored record from outside is held to its ranges.
    EXPECT_EQ(s.js("var r = poleSauber({art: 9, cc: -3, on: 5, lo: 'a', u: 1, auto: 1, basis: 7, rg: 2}, 3);"
                   "[r.art, r.cc, r.on, r.lo, r.u, r.auto, r.basis, r.rg].join(',')"),
              "3,0,,0,1,0,1,1");
    // The display values go out only when their percentages change.
    s.js("__anz = []; poleAlle([0.5, 0.5, 0.5, 0.5]); poleAlle([0.501, 0.5, 0.5, 0.5]);");
    EXPECT_EQ(s.zahl("__art('mini', 'pv').length"), 1);
}

} // namespace
