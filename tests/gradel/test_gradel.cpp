// Gradel on its real embedded script through the script engine: profile and
// presets, the built-in presets, the walkers at fold 0 and at full rise, the
// endless Shepard rise, shared pitches, the restart on a jump, following the
// Maestrel, and every preset rendered.
#include "JsSeqMotor.h"
#include "SkriptPruefling.h"
#include "SeqProfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace qivvst;

namespace {

// Plays the sequencer script tick by tick and checks its parameter table, its internal state and
// the MIDI it sends. Each test sets values or a preset on a Gra, starts the transport and moves
// the position on, mostly in strides of 12 host ticks, which make one engine tick, while the
// sample clock advances by kTick per host tick. Script state is read back through JavaScript
// expressions; notes come from holeMidi, which empties the queue. pruefePaare then checks that no
// pitch is doubled or left sounding. Values meant for the first notes must be set before start,
// because start already plays engine tick 0.
constexpr int64_t kTick = 125; // samples per host tick at 120 bpm and 48 kHz

// Keeps two clocks in step: t is the last host tick sent to the script, m.jetzt() the engine's
// time in samples. The position may jump back, but the methods here only move the sample time
// forward, so one Gra can play many runs in a row.
struct Gra : qivtest::SkriptPruefling {
    int64_t t = 0;
    Gra() : SkriptPruefling(Geraet::gradel) {}
    void start()
    {
        t = 0;
        m.rufe("__run", {"1"});
        pos(0);
    }
    void pos(int64_t h)
    {
        // A forward move lets the matching time pass first, so notes due before h are sent before
        // the script sees the new position: from 12 to 24 that is 12 x 125 = 1500 samples. A
        // repeated or backward position, and the first one at 0, still advances one sample.
        m.rechneBis(m.jetzt() + (h - t > 0 ? (h - t) * kTick : 1));
        t = h;
        m.rufe("__pos", {std::to_string(h)});
    }
    // Host ticks 0..bars x 768 in engine-tick strides; times relative to the start.
    std::vector<SeqMidi> spiele(int bars = 8)
    {
        // Taken before start, so event times count from this run and not from the engine's
        // creation. Without it two presets with the same notes would seem different just because
        // one was played later.
        const int64_t basis = m.jetzt();
        start();
        for (int64_t h = 12; h <= bars * 768; h += 12)
            pos(h);
        // The stop has to come before the queue is read: notes still held at the last bar get
        // their note-offs here, and pruefePaare accepts no pitch that stays open.
        m.rufe("__run", {"0"});
        auto r = m.holeMidi();
        for (auto& x : r)
            x.zeit -= basis;
        return r;
    }
};

// Note-ons matched by note-offs, never a second note-on on a sounding pitch.
void pruefePaare(const std::vector<SeqMidi>& m, const std::string& was, int* an = nullptr)
{
    // Maps each pitch to its number of open note-ons. The count before a note-on must be 0 and
    // before a note-off 1, so a doubled note, a stray note-off and a hanging note each fail. Only
    // status 144 and 128, note-on and note-off on the first channel, are counted; other messages
    // pass by.
    std::map<int, int> offen;
    int n = 0;
    for (const auto& x : m) {
        ASSERT_LE(x.daten1, 127) << was;
        if (x.status == 144) {
            ++n;
            EXPECT_EQ(offen[x.daten1]++, 0) << was << " note " << int(x.daten1);
        } else if (x.status == 128) {
            EXPECT_EQ(offen[x.daten1]--, 1) << was << " note " << int(x.daten1);
        }
    }
    for (const auto& [p, k] : offen)
        EXPECT_EQ(k, 0) << was << " note " << p;
    if (an)
        *an = n;
}

// Step numbers in names start at 1 and have two digits: index 8 gives "09", index 9 gives "10".
std::string vier(int i) { return (i < 9 ? "0" : "") + std::to_string(i + 1); }

} // namespace

TEST(Gradel, ProfileRowsAndPresets)
{
    const SeqProfil* p = seqProfilGradel();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p, seqProfilGradel());
    EXPECT_EQ(p->id, "gradel");
    EXPECT_EQ(p->name, "GRADEL");
    EXPECT_TRUE(p->startPreset);
    // The total is made of 22 leading rows, 24 steps of three rows each and 8 trailing rows: 22 +
    // 72 + 8 = 102. The index arithmetic below rests on this order.
    ASSERT_EQ(p->params.size(), 102u);
    struct Z {
        const char* id;
        const char* name;
        double min, max, init;
        const char* gruppe;
    };
    const Z z[] = {{"enabled", "Run", 0, 1, 1, "MAIN"},
                   {"g_folgen", "Follow Maestrel", 0, 1, 1, "MAIN"},
                   {"root", "Root Note", 0, 11, 2, "MAIN"},
                   {"scale", "Scale", 0, 4, 0, "MAIN"},
                   {"fold", "Fold", 0, 100, 72, "MAIN"},
                   {"rise", "Rise", 0, 7, 2, "MAIN"},
                   {"gate", "Gate Length", 5, 95, 72, "MAIN"},
                   {"transpose", "Transpose", -24, 24, 0, "MAIN"},
                   {"seed", "Random Seed", 0, 999999, 260113, "MAIN"},
                   {"preset", "Pattern", 0, 101, 0, "MAIN"},
                   {"v0_rate", "Ascent Rate", 0, 4, 0, "VOICES"},
                   {"v0_mute", "Ascent Mute", 0, 1, 0, "VOICES"},
                   {"v0_oct", "Ascent Octave", 0, 4, 0, "VOICES"},
                   {"v1_rate", "Reflection Rate", 0, 4, 1, "VOICES"},
                   {"v1_mute", "Reflection Mute", 0, 1, 0, "VOICES"},
                   {"v1_oct", "Reflection Octave", 0, 4, 1, "VOICES"},
                   {"v2_rate", "Drift Rate", 0, 4, 2, "VOICES"},
                   {"v2_mute", "Drift Mute", 0, 1, 0, "VOICES"},
                   {"v2_oct", "Drift Octave", 0, 4, 2, "VOICES"},
                   {"corner0", "Corner 1 Rule", 0, 3, 1, "CORNERS"},
                   {"corner1", "Corner 2 Rule", 0, 3, 2, "CORNERS"},
                   {"corner2", "Corner 3 Rule", 0, 3, 0, "CORNERS"}};
    // Rows are compared by position as well as by content, so inserting or moving a parameter
    // fails here even if all ids still exist.
    for (std::size_t i = 0; i < std::size(z); ++i) {
        EXPECT_EQ(p->params[i].id, z[i].id) << i;
        EXPECT_EQ(p->params[i].name, z[i].name) << i;
        EXPECT_EQ(p->params[i].min, z[i].min) << i;
        EXPECT_EQ(p->params[i].max, z[i].max) << i;
        EXPECT_EQ(p->params[i].vorgabe, z[i].init) << i;
        EXPECT_EQ(p->params[i].gruppe, z[i].gruppe) << i;
        EXPECT_TRUE(p->params[i].gestuft) << i;
    }
    const int grad[24] = {0, 2, 4, 6, 4, 3, 1, 2, 0, 4, 2, 5, 7, 4, 2, 1, 0, 1, 4, 2, 6, 4, 3, 1};
    const int vel[24] = {103, 85, 92, 79, 103, 93, 80, 87, 103, 81, 88, 95,
                         103, 89, 96, 83, 103, 97, 84, 91, 103, 85, 92, 79};
    for (int i = 0; i < 24; ++i) {
        // Step i takes three neighbouring rows from 22 + 3 * i: degree, active, velocity. The last
        // step, i = 23, ends at row 93, which is why the trailing rows start at 94.
        const auto& d = p->params[22 + 3 * i];
        const auto& a = p->params[23 + 3 * i];
        const auto& v = p->params[24 + 3 * i];
        EXPECT_EQ(d.id, "n" + std::to_string(i) + "_degree");
        EXPECT_EQ(d.name, "Step " + vier(i) + " Degree");
        EXPECT_EQ(d.min, -7);
        EXPECT_EQ(d.max, 14);
        EXPECT_EQ(d.vorgabe, grad[i]) << i;
        EXPECT_EQ(a.name, "Step " + vier(i) + " Active");
        EXPECT_EQ(a.vorgabe, 1);
        EXPECT_EQ(v.name, "Step " + vier(i) + " Velocity");
        EXPECT_EQ(v.vorgabe, vel[i]) << i;
        EXPECT_EQ(v.gruppe, "STEPS");
    }
    const char* rest[] = {"endless", "climb", "v0_role", "v1_role", "v2_role", "v0_div", "v1_div", "v2_div"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(p->params[94 + i].id, rest[i]);
    EXPECT_EQ(p->params[95].min, -14);
    EXPECT_EQ(p->params[98].name, "Drift Role");
    EXPECT_EQ(p->params[101].name, "Drift Division");
    EXPECT_EQ(p->params[101].max, 8);
    ASSERT_EQ(p->presets.size(), 102u);
    EXPECT_EQ(p->presets[0], "TILVANE LOOP");
    EXPECT_EQ(p->presets[3], "FIBONACCI RINGS");
    EXPECT_EQ(p->presets[11], "EUCLID FIVE");
    EXPECT_EQ(p->presets[101], "SLOW TIDES");
    // A set drops duplicates, so a size of 102 means that no two presets share a name.
    EXPECT_EQ(std::set<std::string>(p->presets.begin(), p->presets.end()).size(), 102u);
}

TEST(Gradel, BuiltInPresetsAndRecipeRules)
{
    Gra a;
    struct B {
        const char* grad;
        int root, scale, fold, rise;
        const char* ecken;
    };
    const B b[3] = {{"0 2 4 6 4 3 1 2 0 4 2 5 7 4 2 1 0 1 4 2 6 4 3 1", 2, 0, 72, 2, "1 2 0"},
                    {"0 1 2 3 4 5 6 7 0 2 4 6 8 6 4 2 7 6 5 4 3 2 1 0", 0, 2, 100, 1, "0 0 0"},
                    {"0 4 1 6 2 8 3 5 7 3 6 2 5 1 4 0 2 5 1 4 0 6 3 7", 5, 1, 86, 3, "2 1 2"}};
    const std::string knoten = "(function(s){var r=[];for(var i=0;i<24;i++)r.push(VALUES['n'+i+'_'+s]);"
                               "return r.join(' ');})";
    // Counts down so that preset 0 is loaded last. Its root, scale, fold, rise and seed equal the
    // profile defaults, and on a fresh engine they would match even if loading did nothing; after
    // presets 2 and 1 they must really be written.
    for (int k = 2; k >= 0; --k) {
        a.m.setzePreset(k);
        EXPECT_EQ(a.j(knoten + "('degree')"), b[k].grad) << k;
        EXPECT_EQ(a.j("[VALUES.root,VALUES.scale,VALUES.fold,VALUES.rise,VALUES.gate,VALUES.seed,VALUES.preset].join(' ')"),
                  std::to_string(b[k].root) + " " + std::to_string(b[k].scale) + " " + std::to_string(b[k].fold) + " "
                      + std::to_string(b[k].rise) + " 72 " + std::to_string(260113 + k) + " " + std::to_string(k));
        EXPECT_EQ(a.j("[VALUES.corner0,VALUES.corner1,VALUES.corner2].join(' ')"), b[k].ecken);
        EXPECT_EQ(a.j("[0,1,2].map(function(v){return stimmePeriode(v)+'/'+VALUES['v'+v+'_oct'];}).join(' ')"),
                  "4/0 6/1 7/2");
        std::string vel, an;
        for (int i = 0; i < 24; ++i) {
            // Every fourth node is accented with 103; the others follow 78 + 7i mod 20, so node 3
            // gives 78 + 21 mod 20 = 79. Preset 2 also switches off nodes 2, 7, 12, 17 and 22.
            vel += (i ? " " : "") + std::to_string(i % 4 == 0 ? 103 : 78 + (7 * i) % 20);
            an += (i ? " " : "") + std::string(k == 2 && i % 5 == 2 ? "0" : "1");
        }
        EXPECT_EQ(a.j(knoten + "('vel')"), vel);
        EXPECT_EQ(a.j(knoten + "('on')"), an);
    }
    // Recipe rules against the test's own arithmetic.
    EXPECT_EQ(a.j("gradRegel('fibonacci').slice(0,10).join(' ')"), "0 1 1 2 3 5 1 6 0 6");
    // Number sequences are folded into one octave of seven degrees by taking them mod 7: the Lucas
    // numbers 7, 11, 18 and 29 become 0, 4, 4 and 1.
    EXPECT_EQ(a.j("gradRegel('lucas').slice(0,8).join(' ')"), "2 1 3 4 0 4 4 1");
    EXPECT_EQ(a.j("gradRegel('prime').slice(0,8).join(' ')"), "2 3 5 0 4 6 3 5");
    EXPECT_EQ(a.j("gradRegel('pascal').slice(0,4).join(' ')"), "-1 0 -1 -2"); // 1, 23, 253, 1771 mod 7, minus 2
    EXPECT_EQ(a.j("gradRegel('thue').slice(0,8).join(' ')"), "0 4 4 0 4 0 0 4");
    EXPECT_EQ(a.j("gradRegel('reverse').slice(0,4).join(' ')"), "0 2 1 3"); // 0, 16, 8, 24 mod 7
    // Squares mod 7, lowered by 3: 0, 1, 4, 9 and 16 give 0, 1, 4, 2 and 2, then -3, -2, 1, -1 and
    // -1.
    EXPECT_EQ(a.j("gradRegel('square').slice(0,5).join(' ')"), "-3 -2 1 -1 -1");
    // The mirror lies between nodes 11 and 12, so the slice across it reads the same both ways.
    EXPECT_EQ(a.j("gradRegel('palindrome').slice(10,14).join(' ')"), "3 4 4 3");
    EXPECT_EQ(a.j("gradRegel('sine').slice(0,7).join(' ')"), "3 4 5 5 6 6 6");
    // A plain list instead of a rule name is repeated from its start when it runs out.
    EXPECT_EQ(a.j("gradRegel([1,2]).slice(0,5).join(' ')"), "1 2 1 2 1");
    // Seeds of the recipe presets, and EUCLID FIVE's five active nodes.
    a.m.setzePreset(11);
    EXPECT_EQ(a.zahl("VALUES.seed"), (260113 + 7919 * 11) % 1000000);
    EXPECT_EQ(a.zahl("[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23].filter(function(i){"
                     "return VALUES['n'+i+'_on'];}).length"),
              5);
    // ENDLESS GRADEL rows are endless; CHORD GRADEL rows move all voices together.
    for (int k = 0; k < 102; ++k) {
        const std::string kat = a.j("FACTORY_RECIPES[" + std::to_string(k) + "].category");
        a.m.setzePreset(k);
        if (kat == "ENDLESS GRADEL") {
            EXPECT_GT(a.zahl("VALUES.endless"), 0) << k;
        }
        if (kat == "CHORD GRADEL") {
            EXPECT_EQ(a.j("String(stimmePeriode(0)===stimmePeriode(1)&&stimmePeriode(1)===stimmePeriode(2))"), "true");
        }
        EXPECT_NE(a.j("FACTORY_RECIPES[" + std::to_string(k) + "].text"), "") << k;
    }
    EXPECT_EQ(a.m.jsFehler(), 0) << a.m.letzterFehler();
}

TEST(Gradel, FoldZeroCirclesAndFullRiseFoldsBack)
{
    Gra a;
    // With fold 0 the corners leave the pitch alone, so height and fold count must stay 0 while
    // the walkers go round. Following is off so that no leader can affect the result.
    a.setze({{"g_folgen", 0}, {"fold", 0}});
    a.start();
    // Engine ticks 0..84: walker 0 (period 4) steps 22 times, walker 1 (6) 15, walker 2 (7) 13.
    for (int64_t h = 12; h <= 84 * 12; h += 12)
        a.pos(h);
    // Each group is position, direction, polarity, height and folds. The positions fit starts at
    // 0, 8 and 16 on a ring of 24: 0 + 22 = 22, 8 - 15 = -7 which wraps to 17, and 16 + 13 = 29
    // which wraps to 5. The second walker runs backwards.
    EXPECT_EQ(a.j("walker.map(function(w){return [w.pos,w.dir,w.pol,w.hoehe,w.folds].join(',');}).join(' ')"),
              "22,1,1,0,0 17,-1,1,0,0 5,1,1,0,0");
    a.m.rufe("__run", {"0"});

    // Preset 1: every corner after the first tick lifts walker 0 by one degree; after 13 it is back at 0.
    Gra b;
    b.setze({{"g_folgen", 0}});
    b.m.setzePreset(1);
    b.start();
    std::vector<int> hoehen;
    int letzte = -1;
    // Four engine ticks per step, 8 nodes between corners, 15 corners and 12 host ticks per engine
    // tick: 5760 host ticks, enough to see the height reach 13 and return to 0.
    for (int64_t h = 12; h <= 4 * 15 * 8 * 12; h += 12) {
        b.pos(h);
        const int pos = int(b.zahl("walker[0].pos"));
        // The position already points to the next node, so 1, 9 and 17 mean that a corner at 0, 8
        // or 16 was just played. The walker stays there for four engine ticks; the comparison with
        // letzte records each corner once.
        if (pos % 8 == 1 && pos != letzte)
            hoehen.push_back(int(b.zahl("walker[0].hoehe")));
        letzte = pos;
    }
    ASSERT_GE(hoehen.size(), 15u);
    for (std::size_t i = 0; i < 15; ++i)
        EXPECT_EQ(hoehen[i], int(i) % 14) << i;
    EXPECT_EQ(b.m.jsFehler(), 0) << b.m.letzterFehler();
}

TEST(Gradel, EndlessChromaticRisesWithoutEnd)
{
    Gra a;
    // Leaves the climb as the only source of pitch change: one voice, no folding, all degrees set
    // to 0 below, and a chromatic scale in which one degree is one semitone.
    a.setze({{"g_folgen", 0}, {"fold", 0}, {"scale", 4}, {"endless", 100}, {"climb", 1}, {"v1_mute", 1},
             {"v2_mute", 1}, {"v0_oct", 1}, {"gate", 50}});
    for (int i = 0; i < 24; ++i)
        a.m.setzeParam("n" + std::to_string(i) + "_degree", 0);
    // 30 wraps of walker 0: 30 x 24 nodes x 4 engine ticks.
    const int bars = 30 * 24 * 4 * 12 / 768 + 1;
    const auto m = a.spiele(bars);
    pruefePaare(m, "endless");
    // Group note-ons by time; the loudest of each group is the shown note.
    std::map<int64_t, std::vector<std::pair<int, int>>> gruppen;
    // Layers of one step carry the same time stamp, so the map gathers them into a chord and also
    // returns the chords in playing order.
    for (const auto& x : m)
        if (x.status == 144)
            gruppen[x.zeit].push_back({x.daten1, x.daten2});
    std::vector<int> klassen;
    for (const auto& [z, g] : gruppen) {
        int best = -1, bv = -1;
        for (const auto& [p, v] : g) {
            // Every layer lies under the bell at a gain of at least 0.04.
            const double sigma = 1.25 * 12 * 1.0, gain = std::exp(-0.5 * std::pow((p - 60.0) / sigma, 2));
            // The bell is centred on key 60 with a width of 15 semitones. A gain of 0.04 is
            // reached about 38 semitones away, so the layers must stay between keys 22 and 98. The
            // tiny tolerance covers rounding at the edge.
            EXPECT_GE(gain, 0.04 - 1e-9) << p;
            if (v > bv) {
                bv = v;
                best = p;
            }
        }
        EXPECT_GE(g.size(), 2u);
        // The pitch stays the same for a whole round of 24 nodes. Only changes are kept, so the
        // list holds one entry per climb and neighbours must differ by exactly one semitone, with
        // 11 going on to 0.
        if (klassen.empty() || klassen.back() != best % 12)
            klassen.push_back(best % 12);
    }
    ASSERT_GE(klassen.size(), 30u);
    for (std::size_t i = 1; i < klassen.size(); ++i)
        EXPECT_EQ(klassen[i], (klassen[i - 1] + 1) % 12) << i;
    EXPECT_EQ(a.m.jsFehler(), 0) << a.m.letzterFehler();
}

TEST(Gradel, SharedPitchSoundsOnceUntilTheLastHolderLetsGo)
{
    Gra a;
    // Equal octaves, fold 0 and equal degrees put both voices on the same key wherever their
    // walkers stand. Different rates with the same gate make them let go at different times.
    a.setze({{"g_folgen", 0}, {"fold", 0}, {"v2_mute", 1}, {"v0_oct", 1}, {"v1_oct", 1}, {"v0_rate", 0},
             {"v1_rate", 3}, {"gate", 50}});
    for (int i = 0; i < 24; ++i)
        a.m.setzeParam("n" + std::to_string(i) + "_degree", 0);
    a.start();
    for (int64_t h = 12; h <= 60; h += 12)
        a.pos(h);
    const auto m = a.m.holeMidi();
    // Voice 0 lasts 2 engine ticks, voice 1 four: one note-on at 0, its note-off at tick 4.
    ASSERT_GE(m.size(), 3u);
    EXPECT_EQ(m[0].status, 144);
    EXPECT_EQ(m[0].daten1, 48 + 2 + 12);
    EXPECT_EQ(m[1].status, 128);
    // Voice 0 lets go after 24 host ticks, but voice 1 still holds the key, so the only note-off
    // comes at 48 host ticks, 6000 samples after the start.
    EXPECT_EQ(m[1].zeit - m[0].zeit, 48 * kTick);
    // The note-off at tick 4 must precede the new note-on of voice 0 at the same tick; the other
    // order would cut the new note at once.
    EXPECT_EQ(m[2].status, 144);
}

TEST(Gradel, AJumpRestartsTheWalkers)
{
    Gra a;
    a.setze({{"g_folgen", 0}});
    a.start();
    for (int64_t h = 12; h <= 1200; h += 12)
        a.pos(h);
    // 1200 host ticks / 12 = 100 engine ticks, counted from the start.
    EXPECT_EQ(a.zahl("eTick"), 100);
    a.pos(1200 + 768); // at the limit: the walkers go on
    EXPECT_EQ(a.zahl("eTick"), 164);
    // One tick more than a bar of 768 counts as a jump. The engine count goes back to 0 and the
    // first step is played at once, so walker 0 already points to node 1.
    a.pos(1200 + 768 + 769);
    EXPECT_EQ(a.zahl("eTick"), 0);
    EXPECT_EQ(a.zahl("walker[0].pos"), 1);
    a.pos(2000); // backwards
    EXPECT_EQ(a.zahl("eTick"), 0);
    // After a restart engine ticks count from the position jumped to, not from the song's
    // beginning.
    EXPECT_EQ(a.zahl("ursprung"), 2000);
}

TEST(Gradel, MutateAndPanicActions)
{
    Gra a;
    a.m.rufe("action", {"mutate"});
    EXPECT_EQ(a.zahl("VALUES.seed"), 260113 + 7919);
    const std::string knoten = "[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23]";
    EXPECT_EQ(a.j("String(" + knoten + ".every(function(i){var d=VALUES['n'+i+'_degree'],v=VALUES['n'+i+'_vel'];"
                  "return d>=0&&d<=8&&v>=70&&v<=109;}))"),
              "true");
    const double an = a.zahl(knoten + ".filter(function(i){return VALUES['n'+i+'_on'];}).length");
    EXPECT_GE(an, 16);
    const std::string eins = a.j("JSON.stringify(VALUES)");
    a.m.setzeParam("seed", 999990);
    a.m.rufe("action", {"mutate"});
    // The seed wraps below one million: 999990 + 7919 = 1007909 becomes 7909.
    EXPECT_EQ(a.zahl("VALUES.seed"), (999990 + 7919) % 1000000);
    EXPECT_NE(a.j("JSON.stringify(VALUES)"), eins);
    // Panic ends the notes and stops the device.
    a.start();
    a.pos(12);
    // Empties the queue, so the messages examined below come from the panic action alone.
    a.m.holeMidi();
    a.m.rufe("action", {"panic"});
    EXPECT_EQ(a.zahl("VALUES.enabled"), 0);
    // The table of held pitches must be empty too; a leftover holder would block the note-off of a
    // later note on that key.
    EXPECT_EQ(a.j("JSON.stringify(zaehler)"), "{}");
    const auto m = a.m.holeMidi();
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m.back().status, 176);
    // The transport goes on for 39 more engine ticks. Silence here shows that panic switched the
    // device off and did not just end the notes that were sounding.
    for (int64_t h = 24; h <= 480; h += 12)
        a.pos(h);
    EXPECT_TRUE(a.m.holeMidi().empty());
}

TEST(Gradel, FollowsTheMaestrelOnly)
{
    Gra a;
    // The own scale is chromatic and would leave D major, so notes inside it prove that the
    // leader's scale is used. Following is on by default.
    a.setze({{"fold", 0}, {"scale", 4}});
    for (int i = 0; i < 24; ++i)
        a.m.setzeParam("n" + std::to_string(i) + "_degree", i % 15 - 3);
    // A scale message from sender 77: root key 50, period 1200 cents, then seven steps above the
    // root. The script adds the 0 in front and drops the closing 1200, as the stored mSkala below
    // shows.
    const std::vector<std::string> dmoll = {"leiter", "77", "0", "3", "1", "0", "50", "1200", "7", "200", "400", "500",
                                            "700", "900", "1100", "1200", "QIV_Maestrel", "Maestrel_A", "major"};
    // A leader that is not the Maestrel is not followed.
    a.m.rufe("fern", dmoll);
    EXPECT_EQ(a.j("String(mSkala)"), "null");
    // Names sender 77 as the leader. The same scale message that was ignored above is accepted
    // from here on.
    a.m.rufe("fern", {"dirigent", "77", "1", "1", ""});
    // A root without a scale moves the own scale there: G (55) instead of D (50).
    a.m.rufe("fern", {"grund", "77", "0", "7", "2"});
    // Degree 2 in octave 1 of the chromatic scale on G: 55 + 12 + 2 = 69.
    EXPECT_EQ(a.zahl("grundTon(2,1)"), 55 + 12 + 2);
    a.m.rufe("fern", dmoll);
    EXPECT_EQ(a.j("JSON.stringify(mSkala)"), "{\"root\":50,\"per\":1200,\"a\":[0,200,400,500,700,900,1100]}");
    const bool ddur[12] = {false, true, true, false, true, false, true, true, false, true, false, true};
    auto m = a.spiele(4);
    int an = 0;
    pruefePaare(m, "follow", &an);
    EXPECT_GT(an, 20);
    for (const auto& x : m) {
        if (x.status == 144) {
            EXPECT_TRUE(ddur[x.daten1 % 12]) << int(x.daten1);
        }
    }
    // A mute from the Maestrel for another device changes nothing; for this one it silences.
    a.m.rufe("fern", {"stumm", "77", "0", "QIV_Vrell", "1"});
    EXPECT_EQ(a.j("String(mStumm)"), "false");
    a.m.rufe("fern", {"stumm", "77", "0", "QIV_Gradel", "1"});
    EXPECT_EQ(a.j("String(mStumm)"), "true");
    // Broken peer messages are dropped.
    std::mt19937 z(5);
    const char* arten[] = {"leiter", "wechsel", "grund", "stumm", "dirigent", "stimmung", "weg", "x"};
    for (int i = 0; i < 400; ++i) {
        std::vector<std::string> w = {arten[z() % 8], z() % 3 ? "77" : "abc"};
        const int n = int(z() % 24);
        for (int k = 0; k < n; ++k)
            w.push_back(z() % 4 ? std::to_string(int(z() % 2000) - 500) : std::string("q_") + char('a' + z() % 26));
        a.m.rufe("fern", w);
    }
    EXPECT_EQ(a.m.jsFehler(), 0) << a.m.letzterFehler();
    // Periods under a cent or past the key range are refused: the scale stays.
    a.m.rufe("fern", {"dirigent", "77", "1", "1", ""});
    a.m.rufe("fern", dmoll);
    ASSERT_EQ(a.j("JSON.stringify(mSkala)"), "{\"root\":50,\"per\":1200,\"a\":[0,200,400,500,700,900,1100]}");
    // Two periods lie under one cent and two above 12700 cents, which is 127 keys of 100 cents.
    for (const char* p : {"0.5", "1e-300", "12701", "99999999999"}) {
        auto w = dmoll;
        w[7] = p;
        a.m.rufe("fern", w);
        EXPECT_EQ(a.j("String(mSkala.per)"), "1200") << p;
    }
    // "frage" every five seconds while following.
    int fragen = 0;
    a.m.nachBus = [&](const std::vector<qivtarn::JsWert>& l) { fragen += !l.empty() && l[0].wort == "frage"; };
    // Eleven seconds pass without any transport; questions at 5 and 10 seconds make two.
    a.m.rechneBis(a.m.jetzt() + 48000 * 11);
    EXPECT_EQ(fragen, 2);
}

TEST(Gradel, EveryPresetRendersBalancedDistinctAndRepeatably)
{
    std::vector<std::vector<SeqMidi>> erste(102);
    std::set<std::vector<int64_t>> verschieden;
    // The first pass checks and stores each preset, the second replays all of them on a new engine
    // in the same order. Times and pitches must agree, so nothing may depend on chance outside the
    // seed.
    for (int lauf = 0; lauf < 2; ++lauf) {
        Gra a;
        a.setze({{"g_folgen", 0}});
        for (int pr = 0; pr < 102; ++pr) {
            a.m.setzePreset(pr);
            auto m = a.spiele();
            if (lauf == 1) {
                ASSERT_EQ(m.size(), erste[pr].size()) << pr;
                for (std::size_t i = 0; i < m.size(); ++i)
                    EXPECT_TRUE(m[i].zeit == erste[pr][i].zeit && m[i].daten1 == erste[pr][i].daten1) << pr;
                continue;
            }
            int an = 0;
            pruefePaare(m, std::to_string(pr), &an);
            EXPECT_GE(an, 8) << pr;
            std::vector<int64_t> folge;
            for (const auto& x : m)
                if (x.status == 144)
                    folge.push_back(x.zeit / kTick * 1024 + x.daten1 * 8 + x.daten2 % 8);
            // insert reports false when an equal sequence is already in the set, so two presets
            // that play the same notes fail here.
            EXPECT_TRUE(verschieden.insert(folge).second) << pr;
            erste[pr] = std::move(m);
        }
        EXPECT_EQ(a.m.jsFehler(), 0) << a.m.letzterFehler();
    }
}
