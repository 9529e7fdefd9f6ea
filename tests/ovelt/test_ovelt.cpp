// Tilvane on its real embedded script through the script engine: profile and
// presets, the staircase kernel (wrapping, night, glint, horizon, morph
// against reference formulas, statelessness), live input, the step table in
// the engine state, and every preset rendered.
#include "JsSeqMotor.h"
#include "SkriptPruefling.h"
#include "SeqProfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace qivvst;

namespace {

// A beat is 24000 samples and so 192 ticks; a bar of four beats is 768. The tests count in these
// units.
constexpr int64_t kTick = 125; // samples per tick at 120 bpm and 48 kHz

// Holds one device and the tick it has reached. Tests either call the script's kernel through j or
// run the transport with spiele; tick stays where a run ended, so a key sent between two runs
// carries the tick at which the next begins.
struct Ov : qivtest::SkriptPruefling {
    int64_t tick = 0;
    Ov() : SkriptPruefling(Geraet::ovelt)
    {
        m.setzeParam("o_folgen", 0);
    }
    // The script's midi entry takes one byte per call, so it has to put the three bytes together
    // itself.
    void taste(int status, int key, int vel)
    {
        for (int b : {status, key, vel})
            m.rufe("midi", {std::to_string(b), std::to_string(tick)});
    }
    // Plays from tick `von` for `ticks` ticks; times relative to the start.
    std::vector<SeqMidi> spiele(int64_t von, int64_t ticks)
    {
        m.rufe("__pos", {std::to_string(von)});
        // Engine time runs on from call to call; subtracting this start makes the times of a
        // second run count from 0 again.
        const int64_t basis = m.jetzt();
        m.rufe("__run", {"1"});
        // Both ends are included. The clock is moved first and the position told after it, so the
        // script never hears of a position ahead of its own time.
        for (int64_t t = 0; t <= ticks; ++t) {
            tick = von + t;
            m.rechneBis(basis + t * kTick);
            m.rufe("__pos", {std::to_string(von + t)});
        }
        // Stopped before the events are fetched, so that note-offs from the stop are in the
        // result; the balance check over the presets needs them.
        m.rufe("__run", {"0"});
        auto r = m.holeMidi();
        for (auto& x : r)
            x.zeit -= basis;
        return r;
    }
};

// The index is the preset number used by the stored state and the remote preset message, so the
// order counts as much as the spelling.
const char* const kNamen[92] = {
    "Tilvane Climb", "Infinite Ascent", "Descent Spiral", "Shepard Glass", "Mirror Stair", "Cathedral Climb",
    "Quick Staircase", "Falling Stars", "Moebius Walk", "Golden Spiral", "Round Table", "Canon In Thirds", "Echo Pair",
    "Triple Canon", "Fugue Entry", "Mirror Canon", "Crab Canon", "Stretto", "Three Against Four", "Five Four Drift",
    "Seven Eight Wheel", "Clockwork", "Phase Garden", "Eight Over Seven", "Brass Gears", "Slow Orbit", "Triplet Cross",
    "Sub Stair", "Walking Low", "Pulse Root", "Gamma Floor", "Pedal Drone", "Moving Bass", "Dub Root", "Octave Bounce",
    "Rolling Minor", "Open Arp", "Broken Triad", "Pendulum Arp", "Jumper Arp", "Fast Cascade", "Rain Arp", "Minor Fan",
    "Gate Arp", "Chromatic Run", "Phrygian Wave", "Slow Drift", "Glass Hall", "Float", "Long Fold", "Aurora",
    "Still Water", "Cloud Chords", "Deep Space", "Moonlit Rests", "Nocturne", "Inverted Sky", "Dusk Pairs",
    "Lantern Walk", "Owl Call", "Starlit Room", "After Hours", "Slow Morph", "Mirror Flip", "Swap Garden",
    "Return Trip", "Tide Change", "Shuffle Machine", "Slow Rotation", "Twin Faces", "Zeno Fall", "Zeno Roll",
    "Closing Door", "Horizon Run", "Zeno Spiral", "Final Approach", "Ratchet Rise", "Shelvor Split Channels",
    "Shelvor Octaves", "Shelvor Trio", "Shelvor Bass Lead", "Shelvor Pad Pluck", "Shelvor Four Voices",
    "Shelvor Drums Of Gradel", "Play Root", "Latch Climb", "Hold To Run", "Thru Shadow", "Play Pedal Bass",
    "Latch Cloud", "Gate Chatter", "Thru Halo"};

// The hash as written out: two products, then the mixing steps.
double khash(int i, int r)
{
    // Unsigned arithmetic wraps at 32 bits by definition, which the hash depends on; signed
    // overflow would be undefined.
    uint32_t x = uint32_t(i + 1) * 0x9E3779B1u ^ uint32_t(r + 7) * 0x85EBCA6Bu;
    x ^= x >> 15;
    x *= 0x2C1B3C6Du;
    x ^= x >> 12;
    x *= 0x297A2D39u;
    x ^= x >> 15;
    // The result lies from 0 up to but not including 1, so int(h * len) is at most len - 1 and can
    // index without a clamp.
    return double(x) / 4294967296.0;
}

// The morph permutation of round q, built round by round.
std::vector<int> morph(int len, int seed, int staerke, int art, int kette, int q)
{
    std::vector<int> p(len);
    for (int i = 0; i < len; ++i)
        p[i] = i;
    // Round e rearranges what round e - 1 left, so round 9 needs the eight before it, while round
    // 0 is the plain order 0, 1, 2 and so on.
    for (int e = 1; e <= q; ++e) {
        // One draw decides for the whole round. At strength 100 it passes each time, as the hash
        // stays below 1; at 0 it never does.
        if (!(khash(seed, 31 * e + 1) * 100 < staerke))
            continue;
        for (int c = 0; c < kette; ++c) {
            const double h1 = khash(3 * seed + c, 17 * e + 5), h2 = khash(5 * seed + c + 1, 29 * e + 3),
                         h3 = khash(seed + 9, 5 * e + c);
            // Mode 0 draws the operation, modes 1 to 3 fix it to rotate, reverse or swap. A draw
            // of 0.7 gives 2.1, cut to 2, a swap.
            const int op = art == 0 ? int(h3 * 3) : art - 1;
            if (op == 0) {
                // Left or right by one place: 0 1 2 3 becomes 1 2 3 0 or, through the reverse
                // iterators, 3 0 1 2.
                if (h1 < 0.5)
                    std::rotate(p.begin(), p.begin() + 1, p.end());
                else
                    std::rotate(p.rbegin(), p.rbegin() + 1, p.rend());
            } else if (op == 1) {
                int a = int(h1 * len), b = int(h2 * len);
                if (a > b)
                    std::swap(a, b);
                // Reversing a single entry would change nothing, so the span grows by one, upwards
                // where there is room. With len 16, a = b = 15 becomes 14 to 15.
                if (a == b)
                    (b < len - 1) ? ++b : --a;
                std::reverse(p.begin() + a, p.begin() + b + 1);
            } else {
                const int i1 = int(h1 * len);
                int i2 = int(h2 * len);
                // Likewise a swap needs two places: with len 9, 8 and 8 become 8 and 0.
                if (i1 == i2)
                    i2 = (i1 + 1) % len;
                std::swap(p[i1], p[i2]);
            }
        }
    }
    return p;
}

std::string liste(const std::vector<int>& v)
{
    std::string s;
    for (std::size_t i = 0; i < v.size(); ++i)
        s += (i ? "," : "") + std::to_string(v[i]);
    return s;
}

} // namespace

TEST(Ovelt, ProfileRowsAndPresets)
{
    const SeqProfil* p = seqProfilOvelt();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p, seqProfilOvelt());
    EXPECT_EQ(p->id, "ovelt");
    EXPECT_EQ(p->name, "TILVANE");
    ASSERT_EQ(p->params.size(), 65u);
    for (const auto& r : p->params)
        EXPECT_EQ(r.gruppe, "MAIN") << r.id;
    struct Z {
        std::size_t i;
        const char* id;
        const char* name;
        double min, max, init;
    };
    // Rows are picked by position: a parameter added or removed shifts those behind it, and the
    // next id checked here fails.
    const Z z[] = {{0, "o_stair", "Stair", -7, 7, 1},          {3, "o_voices", "Voices", 1, 5, 3},
                   {24, "n_skala", "Scale", 0, 23, 0},         {25, "n_root", "Root", 0, 127, 48},
                   {27, "o_stumm", "Mute", 0, 1, 0},           {28, "wa_on", "Alpha On", 0, 1, 1},
                   {41, "wb_path", "Beta Path", 0, 4, 1},      {46, "wb_tr", "Beta Transform", 0, 3, 2},
                   {59, "wg_oct", "Gamma Octave", -3, 3, -2},  {63, "wg_tp", "Gamma Transpose", -24, 24, 0},
                   {64, "o_pedal", "Pedal", 0, 100, 0}};
    for (const auto& r : z) {
        EXPECT_EQ(p->params[r.i].id, r.id);
        EXPECT_EQ(p->params[r.i].name, r.name);
        EXPECT_EQ(p->params[r.i].min, r.min);
        EXPECT_EQ(p->params[r.i].max, r.max);
        EXPECT_EQ(p->params[r.i].vorgabe, r.init);
    }
    ASSERT_EQ(p->presets.size(), 92u);
    for (int i = 0; i < 92; ++i)
        EXPECT_EQ(p->presets[i], kNamen[i]) << i;
}

TEST(Ovelt, DefaultTableAndTellingPreset)
{
    Ov a;
    EXPECT_EQ(a.j("stufen.deg.slice(0,18).join(' ')"), "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 0 1");
    EXPECT_EQ(a.j("stufen.on.slice(0,16).join('')"), "1101101011011010");
    a.m.setzePreset(0);
    // A preset replaces the step table along with the parameters: the default pattern with its
    // gaps becomes sixteen steps on.
    EXPECT_EQ(a.j("[P.o_stair,P.o_voices,P.o_rate,P.wa_on,P.o_glint,stufen.on.slice(0,16).join(''),"
                  "stufen.vel.slice(0,8).join(' '),stufen.gate[5],presetNr].join('|')"),
              "1|3|5|1|0|1111111111111111|100 80 90 80 100 80 90 80|90|0");
}

TEST(Ovelt, OneVoiceStairWrapsIntoTheRange)
{
    Ov a;
    a.setze({{"o_voices", 1}, {"o_lo", 36}, {"o_hi", 84}, {"o_stair", 7}, {"wa_on", 1}});
    // Forty rounds of a stair of seven climb far above 84; every note stays inside.
    const std::string r = a.j("(function(){var c=konfig(),lo=200,hi=0,n=0;for(var j=0;j<640;j++){var e=ovTick(c,0,j);"
                              "e.noten.forEach(function(x){lo=Math.min(lo,x.p);hi=Math.max(hi,x.p);n++;});}"
                              "return [lo,hi,n].join(' ');})()");
    int lo = 0, hi = 0, n = 0;
    ASSERT_EQ(std::sscanf(r.c_str(), "%d %d %d", &lo, &hi, &n), 3) << r;
    EXPECT_GE(lo, 36);
    EXPECT_LT(hi, 84);
    // Of 640 steps 400 are on. Without any note lo would stay 200 and hi 0, and both range checks
    // would pass.
    EXPECT_GT(n, 300);
    // Round 3 of step 0 is 21 scale steps up, three octaves above 48: folded back to the bottom.
    EXPECT_EQ(a.j("String(ovTick(konfig(),0,48).noten[0].p)"), "36");
}

TEST(Ovelt, NightBetaNeverSoundsWhereAlphaDoes)
{
    for (int inv : {0, 1}) {
        Ov a;
        a.setze({{"o_dn", 1}, {"o_ninv", inv}, {"o_night", 100}, {"wb_on", 1}, {"wb_div", 3}, {"wb_poly", 2}});
        // Beta's steps have another length than Alpha's, so each one's start time is turned into
        // the Alpha step running then. The 1e-9 keeps a quotient just below a whole number from
        // being floored to the step before.
        const std::string r = a.j(
            "(function(){var c=konfig(),mit=0,ohne=0;for(var j=0;j<300;j++){if(!klingt(c,1,j))continue;"
            "var t=j*wTakt(c,1),ja=Math.floor(t/wTakt(c,0)+1e-9);if(klingt(c,0,ja))mit++;else ohne++;}"
            "return mit+' '+ohne;})()");
        int mit = 0, ohne = 0;
        ASSERT_EQ(std::sscanf(r.c_str(), "%d %d", &mit, &ohne), 2);
        // A silent Beta would also give the zero, so the other counter must pass 20.
        if (inv == 0) {
            EXPECT_EQ(mit, 0);
            EXPECT_GT(ohne, 20);
        } else {
            EXPECT_GT(mit, 20);
            EXPECT_EQ(ohne, 0);
        }
    }
}

TEST(Ovelt, MorphTablesEqualTheReference)
{
    Ov a;
    struct F {
        int len, seed, staerke, art, kette;
    };
    // The four sets go through modes 0 to 3 and chains of 1 to 4 on one instance, so a table kept
    // from the set before would show.
    for (const F& f : {F{16, 5, 70, 0, 2}, F{12, 77, 100, 1, 1}, F{9, 3, 90, 2, 3}, F{32, 999, 60, 3, 4}}) {
        a.setze({{"o_len", f.len}, {"o_seed", f.seed}, {"o_morph", f.staerke}, {"o_mmode", f.art},
                 {"o_mchain", f.kette}});
        for (int q : {0, 1, 2, 5, 9}) {
            EXPECT_EQ(a.j("morphPerm(konfig()," + std::to_string(q) + ").join(',')"),
                      liste(morph(f.len, f.seed, f.staerke, f.art, f.kette, q)))
                << f.len << " " << f.seed << " round " << q;
        }
    }
    // With a return of 3 round 4 is round 1 again.
    a.setze({{"o_mret", 3}});
    // Here the script is compared with itself, as the reference knows no return; the last set of
    // the loop still applies.
    EXPECT_EQ(a.j("morphPerm(konfig(),4).join(',')"), a.j("morphPerm(konfig(),1).join(',')"));
}

TEST(Ovelt, HorizonAndGlintFollowTheirFormulas)
{
    Ov a;
    // Horizon: the ratchet count of every step of a 4-bar phrase at 1/8.
    a.setze({{"o_hor", 80}, {"o_voices", 1}});
    // A step that is off has no notes and would give 0 in place of its ratchet count.
    a.j("stufen.on=stufen.on.map(function(){return 1;})");
    for (int j = 0; j < 32; ++j) {
        const double u = std::fmod(j * 0.5, 16.0) / 16.0;
        // For step 31, u is 0.96875 and 1 - u + 1/64 is 0.046875; log2 of the inverse is 4.42,
        // times 0.8 plus 1 makes 4.53, rounded to 5. The 1/64 keeps the logarithm finite as u
        // nears 1.
        const int soll = std::clamp(int(std::lround(1 * (1 + 0.8 * std::log2(1 / (1 - u + 1.0 / 64))))), 1, 8);
        EXPECT_EQ(a.j("String(ovTick(konfig(),0," + std::to_string(j) + ").noten.length)"), std::to_string(soll)) << j;
    }
    // Glint: Alpha and Beta on the same position and clock; Alpha, the lower, takes it.
    Ov b;
    b.setze({{"o_dn", 0}, {"wb_on", 1}, {"wb_path", 0}, {"wb_div", 1}, {"wb_poly", 1}, {"wb_tr", 0}, {"o_voices", 1},
             {"o_glint", 60}, {"o_gint", 0}});
    const std::string g = b.j("JSON.stringify(ovTick(konfig(),0,0).noten.map(function(n){return [n.p,n.v];}))");
    // base velocity 100 x 1.24 = 124, plus an octave above at 50 + 0.7 x 60 = 92
    EXPECT_EQ(g, "[[48,124],[60,92]]");
    // Beta reports the meeting through hit but adds no extra note, or the glint would sound twice.
    EXPECT_EQ(b.j("String(ovTick(konfig(),1,0).noten.length)"), "1");
    EXPECT_EQ(b.j("String(ovTick(konfig(),1,0).hit)"), "true");
    for (const auto& [art, soll] : std::vector<std::pair<int, const char*>>{
             {1, "[[48,124],[55,92]]"}, {2, "[[48,124],[52,92]]"}, {3, "[[48,124],[49,92],[50,92]]"}}) {
        b.setze({{"o_gint", art}});
        EXPECT_EQ(b.j("JSON.stringify(ovTick(konfig(),0,0).noten.map(function(n){return [n.p,n.v];}))"), soll) << art;
    }
}

TEST(Ovelt, PlayingAndJumpingGiveTheSameNotes)
{
    // Times are taken relative to von, so runs that started at different places can be compared by
    // value.
    auto ab = [](const std::vector<SeqMidi>& m, int64_t von) {
        std::vector<std::tuple<int64_t, int, int, int>> r;
        for (const auto& x : m)
            if (x.zeit >= von)
                r.emplace_back(x.zeit - von, x.status, x.daten1, x.daten2);
        return r;
    };
    const std::map<std::string, double> w = {{"wb_on", 1}, {"wg_on", 1}, {"o_morph", 50}, {"o_hor", 30},
                                             {"o_swing", 20}};
    Ov a;
    a.setze(w);
    const auto ganz = a.spiele(0, 32 * 192);
    Ov b;
    b.setze(w);
    // Twelve beats later, on the same clock phase.
    b.m.rechneBis(b.m.jetzt() + 12 * 192 * kTick);
    const auto teil = b.spiele(12 * 192, 20 * 192);
    // Both cuts lie at beat 14, which is 2 beats after the jump to beat 12. The beats between are
    // left out because the full run still ends notes there that began before the jump point.
    const auto x = ab(ganz, 14 * 192 * kTick), y = ab(teil, 2 * 192 * kTick);
    ASSERT_GT(x.size(), 40u);
    EXPECT_EQ(x, y);
}

TEST(Ovelt, TransposeInputShiftsByKeyMinusSixty)
{
    Ov a;
    a.setze({{"o_voices", 1}, {"o_in", 1}});
    const std::string vorher = a.j("String(ovTick(konfig(),0,1).noten[0].p)");
    a.taste(0x90, 67, 100);
    EXPECT_EQ(a.j("String(eingangShift)"), "7");
    EXPECT_EQ(a.j("String(ovTick(konfig(),0,1).noten[0].p)"), std::to_string(std::stoi(vorher) + 7));
    a.taste(0x80, 67, 0);
    // Letting go of the key keeps the shift; the next key replaces it, here with 55 - 60 = -5.
    EXPECT_EQ(a.j("String(eingangShift)"), "7");
    a.taste(0x90, 55, 100);
    EXPECT_EQ(a.j("String(eingangShift)"), "-5");
    // Nothing of the input comes out of the device itself.
    EXPECT_TRUE(a.m.holeMidi().empty());
    // Thru: notes, controllers, real-time and system exclusive bytes all stay with the host.
    Ov t;
    t.setze({{"o_in", 4}});
    for (int b : {0x90, 60, 100, 0xB0, 7, 90, 0xF8, 0xF0, 1, 2, 0xF7, 0x80, 60, 0})
        t.m.rufe("midi", {std::to_string(b), "0"});
    EXPECT_TRUE(t.m.holeMidi().empty());
    // Random bytes raise nothing and leave the shift in range.
    std::mt19937 zufall(11);
    // Values run from -20 to 279, so some are no MIDI bytes at all; the fixed seed makes a failure
    // repeatable.
    for (int i = 0; i < 3000; ++i)
        a.m.rufe("midi", {std::to_string(int(zufall() % 300) - 20), "0"});
    EXPECT_EQ(a.m.jsFehler(), 0) << a.m.letzterFehler();
    // Keys 0 to 127 minus 60 give these two limits.
    EXPECT_EQ(a.j("String(eingangShift>=-60&&eingangShift<=67)"), "true");
    // Gate mode runs only while a key is held.
    Ov g;
    g.setze({{"o_in", 3}});
    EXPECT_TRUE(g.spiele(0, 4 * 192).empty());
    g.taste(0x90, 60, 100);
    EXPECT_FALSE(g.spiele(4 * 192, 4 * 192).empty());
}

TEST(Ovelt, StateKeepsStepTableAndPresetNumber)
{
    Ov a;
    a.m.setzePreset(17);
    // Edits after the preset, one at step 31, the last: the state must carry the table itself, not
    // just the preset number.
    a.m.rufe("u_step", {"3", "deg", "-9"});
    a.m.rufe("u_step", {"31", "mic", "44"});
    const std::string z = a.m.zustand();
    ASSERT_NE(z.find("\"blob\":\""), std::string::npos) << z;
    Ov b;
    b.m.setzeZustand(z);
    EXPECT_EQ(b.j("JSON.stringify(stufen)"), a.j("JSON.stringify(stufen)"));
    EXPECT_EQ(b.j("String(presetNr)"), "17");
    // The save slot gets the same text, in pieces of 3000 characters at most.
    a.m.rechneBis(a.m.jetzt() + 48000);
    EXPECT_EQ(a.j("String(decodeURIComponent(__werte.p_ovelt)===JSON.stringify(blobDaten()))"), "true");
}

TEST(Ovelt, DamagedStoredStepsAreRefused)
{
    Ov a;
    const std::string gut = a.j("JSON.stringify(stufen)");
    struct Fall {
        const char* name;
        const char* aendern;
    };
    const Fall faelle[] = {{"no field", "delete o.st.tie"},
                           {"short", "o.st.vel.length=31"},
                           {"not a number", "o.st.deg[4]='x'"},
                           {"old version", "o.v=1"},
                           {"no table", "o.st=7"}};
    for (const Fall& f : faelle) {
        // The JSON round trip makes a deep copy, so the damage stays off the live table. Step 0
        // gets degree 5 where the table has 0, so even a partial takeover would show in the last
        // comparison.
        const std::string r = a.j(std::string("(function(){var o=blobDaten();o=JSON.parse(JSON.stringify(o));o.st.deg[0]=5;")
                                  + f.aendern + ";return String(zustandLaden([encodeURIComponent(JSON.stringify(o))]));})()");
        EXPECT_EQ(r, "false") << f.name;
        EXPECT_EQ(a.j("edStatus"), "stored steps unreadable") << f.name;
        EXPECT_EQ(a.j("JSON.stringify(stufen)"), gut) << f.name;
    }
    std::mt19937 zufall(5);
    // The characters encodeURIComponent can put out. None is a quote or backslash, so the JSON
    // around the blob stays whole and the damage reaches the step data.
    const std::string kUri = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789%-_.!~*'()";
    const std::string echt = a.j("encodeURIComponent(JSON.stringify(blobDaten()))");
    for (int i = 0; i < 200; ++i) {
        // At least one character is cut off and the rest may be empty, hence the test before the
        // modulo.
        std::string t = echt.substr(0, zufall() % echt.size());
        for (int k = 0; k < 3; ++k)
            if (!t.empty())
                t[zufall() % t.size()] = kUri[zufall() % kUri.size()];
        a.m.setzeZustand("{\"blob\":\"" + t + "\"}");
    }
    EXPECT_EQ(a.m.jsFehler(), 0) << a.m.letzterFehler();
    // A damaged text might still decode, so only the limits are checked here: 32 steps, degrees
    // from -24 to 24.
    EXPECT_EQ(a.j("String(stufen.deg.length===32&&stufen.deg.every(function(d){return d>=-24&&d<=24;}))"), "true");
}

TEST(Ovelt, EveryPresetRendersBalancedAndRepeatably)
{
    std::vector<std::vector<SeqMidi>> erste(92);
    for (int lauf = 0; lauf < 2; ++lauf) {
        for (int pr = 0; pr < 92; ++pr) {
            Ov a;
            a.m.setzePreset(pr);
            // Presets that listen to the input can stay silent without a key, as gate mode does,
            // so a chord is held from the start.
            const bool eingang = a.j("String(P.o_in)") != "0";
            if (eingang)
                for (int k : {60, 64, 67})
                    a.taste(0x90, k, 100);
            // The channels this preset may use: Alpha's and Beta's when they are on, Gamma's in
            // either case.
            std::set<int> kanaele;
            for (const char* w : {"wa_", "wb_", "wg_"})
                if (a.j(std::string("String(P.") + w + "on)") == "1" || std::string(w) == "wg_")
                    kanaele.insert(std::stoi(a.j(std::string("String(P.") + w + "ch)")));
            auto m = a.spiele(0, 8 * 768);
            EXPECT_EQ(a.m.jsFehler(), 0) << kNamen[pr] << a.m.letzterFehler();
            if (lauf == 1) {
                ASSERT_EQ(m.size(), erste[pr].size()) << kNamen[pr];
                for (std::size_t i = 0; i < m.size(); ++i)
                    EXPECT_TRUE(m[i].zeit == erste[pr][i].zeit && m[i].daten1 == erste[pr][i].daten1) << kNamen[pr];
                continue;
            }
            std::map<int, int> offen;
            int an = 0;
            for (const auto& x : m) {
                // Pitches stay below 128, so each pair gets its own number: note 60 on channel 1
                // is 188.
                const int ch = (x.status & 15) + 1, key = ch * 128 + x.daten1;
                EXPECT_TRUE(kanaele.count(ch)) << kNamen[pr] << " channel " << ch;
                if ((x.status & 0xF0) == 0x90) {
                    ++an;
                    // The count before the step is tested: 0 at a note-on, 1 at a note-off. A
                    // pitch may not start again before its end, nor end twice.
                    EXPECT_EQ(offen[key]++, 0) << kNamen[pr];
                } else if ((x.status & 0xF0) == 0x80) {
                    EXPECT_EQ(offen[key]--, 1) << kNamen[pr];
                }
            }
            for (const auto& [n, k] : offen)
                EXPECT_EQ(k, 0) << kNamen[pr] << " note " << n;
            EXPECT_GE(an, 8) << kNamen[pr];
            erste[pr] = std::move(m);
        }
    }
}

TEST(Ovelt, FollowsOnlyTheMaestrel)
{
    Ov a;
    a.setze({{"o_folgen", 1}});
    auto fern = [&](std::vector<std::string> w) { a.m.rufe("fern", w); };
    // A pattern device announcing D major: not the Maestrel, not followed.
    fern({"leiter", "500", "10", "0", "1", "0", "50", "1200", "7", "0", "200", "400", "500", "700", "900", "1100",
          "QIV_Quasten", "T", "D_major"});
    EXPECT_EQ(a.j("edStatus"), "Own scale: C3 Major (no Maestrel)");
    EXPECT_EQ(a.j("String(konfig().sk.root)"), "48");
    fern({"dirigent", "900", "1", "4", "Song"});
    fern({"leiter", "900", "20", "3", "1", "0", "50", "1200", "8", "0", "200", "300", "500", "700", "900", "1000",
          "1200", "QIV_Maestrel", "T", "D__Dorian"});
    EXPECT_EQ(a.j("edStatus"), "Tuned to Maestrel \u00b7 D Dorian D");
    // Of the eight cent values sent, the 1200 equals the period, the root an octave up, and is no
    // step of its own.
    EXPECT_EQ(a.j("konfig().sk.root+' '+konfig().sk.c.join(',')"), "50 0,200,300,500,700,900,1000");
    // Mute and preset from the Maestrel, when meant for this device.
    fern({"stumm", "900", "0", "QIV_Mabrik", "1"});
    EXPECT_EQ(a.j("String(P.o_stumm)"), "0");
    fern({"stumm", "900", "0", "*", "1"});
    EXPECT_EQ(a.j("String(P.o_stumm)"), "1");
    fern({"preset", "500", "0", "QIV_Ovelt3", "9"});
    // Right address but from sender 500, which is not being followed; -1 means no preset was
    // loaded.
    EXPECT_EQ(a.j("String(presetNr)"), "-1");
    fern({"preset", "900", "0", "QIV_Ovelt3", "9"});
    EXPECT_EQ(a.j("String(presetNr)"), "9");
    // The Maestrel gone: the own scale again.
    fern({"leiterweg", "900"});
    EXPECT_EQ(a.j("String(konfig().sk.root)"), "48");
    EXPECT_EQ(a.m.jsFehler(), 0) << a.m.letzterFehler();
}

TEST(Ovelt, ALaterPlannedScaleChangeReplacesTheOnesAfterIt)
{
    Ov a;
    a.setze({{"o_folgen", 1}});
    auto fern = [&](std::vector<std::string> w) { a.m.rufe("fern", w); };
    fern({"dirigent", "900", "1", "4", "Song"});
    fern({"leiter", "900", "20", "3", "1", "0", "50", "1200", "7", "200", "400", "500", "700", "900", "1100", "1200",
          "QIV_Maestrel", "T", "D_major"});
    ASSERT_EQ(a.j("String(konfig().sk.root)"), "50");
    a.m.rufe("__pos", {"0"});
    const int64_t basis = a.m.jetzt();
    a.m.rufe("__run", {"1"});
    // Ov::spiele written out, since messages have to arrive in the middle of the run.
    for (int64_t t = 0; t <= 4 * 192; ++t) {
        a.m.rechneBis(basis + t * kTick);
        a.m.rufe("__pos", {std::to_string(t)});
        // Four beats ahead to G, then two beats ahead to A: the G change never comes.
        if (t == 96)
            fern({"wechsel", "900", "1920", "1", "7", "2", "0", "0", "7", "200", "400", "500", "700", "900", "1100",
                  "1200"});
        // Distances count 480 to the beat: 960 from tick 192 is due at tick 576. The G change,
        // 1920 from tick 96, was due at 864 and is later, so it is dropped.
        if (t == 192)
            fern({"wechsel", "900", "960", "1", "9", "2", "0", "0", "7", "200", "400", "500", "700", "900", "1100",
                  "1200"});
        // The A change lands on beat 3 (192 ticks a beat), not before.
        if (t == 3 * 192 - 2) {
            EXPECT_EQ(a.j("String(konfig().sk.root)"), "50");
        }
    }
    EXPECT_EQ(a.j("String(konfig().sk.root)"), "57");
    // Runs on past tick 864, or the missing G change would prove nothing.
    for (int64_t t = 4 * 192 + 1; t <= 8 * 192; ++t) {
        a.m.rechneBis(basis + t * kTick);
        a.m.rufe("__pos", {std::to_string(t)});
    }
    EXPECT_EQ(a.j("String(konfig().sk.root)"), "57");
    EXPECT_EQ(a.m.jsFehler(), 0) << a.m.letzterFehler();
}
