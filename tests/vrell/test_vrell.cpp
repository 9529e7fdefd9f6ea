// Vrell on its real embedded script through the script engine: profile and
// presets, the number order and tension against the test's own Collatz and
// prime-factor reference, phrases (number 1, 27 over seven phrases, prime
// clusters, silence), latching at the phrase, walking, the catalogue,
// following a leader, and every preset rendered.
#include "JsSeqMotor.h"
#include "SkriptPruefling.h"
#include "SeqProfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace qivvst;

namespace {

// At 120 bpm a quarter note lasts 24000 samples, and 24000 / 125 makes 192 ticks. A 4/4 bar is
// therefore 768 ticks and a sixteenth step 48. Event times are in samples, so the tests multiply
// their tick positions by this constant.
constexpr int64_t kTick = 125; // samples per tick at 120 bpm and 48 kHz

struct Vr : qivtest::SkriptPruefling {
    Vr() : SkriptPruefling(Geraet::vrell) {}
    // The "number" knob holds a place in the script's order, not the number that gets played.
    // Place 809 holds 27, so a test that wants 997 must set the knob to position(997).
    int position(int n) { return int(zahl("Vrell2.POS_OF[" + std::to_string(n) + "]")); }
    // Ticks 0..bars x 768, one call per tick; times relative to the start.
    std::vector<SeqMidi> spiele(int bars = 8, const std::map<int64_t, std::map<std::string, double>>& knoepfe = {})
    {
        return spieleTakte(bars, kTick, knoepfe);
    }
};

// The result holds both the start and the final 1, so its size is the step count plus one: 5 gives
// 5 16 8 4 2 1, size 6. A start of 1 gives just {1}. The size limit ends the loop even if 1 were
// not reached.
std::vector<int64_t> collatz(int64_t n)
{
    std::vector<int64_t> s{n};
    while (n != 1 && s.size() <= 5000) {
        n = n % 2 == 0 ? n / 2 : 3 * n + 1;
        s.push_back(n);
    }
    return s;
}

// Trial division with rising d, so g ends as the largest prime divided out. What remains above 1
// is itself prime. 9232 loses four twos and leaves 577, which wins over g = 2; 49 is divided down
// to 1, so g = 7 is the answer. An input of 1 returns 1.
int64_t groessterFaktor(int64_t m)
{
    int64_t g = 1;
    for (int64_t d = 2; d * d <= m; ++d)
        while (m % d == 0) {
            g = d;
            m /= d;
        }
    return m > 1 ? std::max(g, m) : g;
}

double tension(int64_t m)
{
    const double g = double(groessterFaktor(m));
    // Numbers built only from 2, 3 and 5 carry no tension. Leaving here also keeps m = 1 away from
    // the division by log(1) = 0 below.
    if (g <= 5)
        return 0;
    // Grows with the octaves of g above 3 and is full from g = 192 on, six octaves up.
    const double size = std::clamp(std::log2(g / 3) / 6, 0.0, 1.0);
    // The share of m that its largest prime makes up, on a log scale: 1 for a prime, 0.5 for a
    // prime squared. So 7 and 49 have the same size, about 0.204, but 7 gets a tension of 0.204
    // and 49 only 0.143.
    const double rough = std::log(g) / std::log(double(m));
    return std::clamp(size * (0.4 + 0.6 * rough), 0.0, 1.0);
}

// Note-ons grouped by time.
std::map<int64_t, std::vector<int>> anschlaege(const std::vector<SeqMidi>& m)
{
    std::map<int64_t, std::vector<int>> g;
    for (const auto& x : m)
        if (x.status == 144)
            g[x.zeit].push_back(x.daten1);
    return g;
}

// Counts the open notes per pitch in event order. A note-on must find 0 open and a note-off
// exactly 1, so a pitch struck again before its release fails, and so does a stray release. When a
// pitch repeats at one instant, the note-off has to come first in the list.
void pruefePaare(const std::vector<SeqMidi>& m, const std::string& was)
{
    std::map<int, int> offen;
    for (const auto& x : m) {
        if (x.status == 144) {
            EXPECT_EQ(offen[x.daten1]++, 0) << was << " note " << int(x.daten1);
        } else if (x.status == 128) {
            EXPECT_EQ(offen[x.daten1]--, 1) << was << " note " << int(x.daten1);
        }
    }
    // A note still sounding when the rendered stretch ends fails here.
    for (const auto& [p, k] : offen)
        EXPECT_EQ(k, 0) << was << " note " << p;
}

// The index is the preset number used by setzePreset and kategorie, so the order has to match the
// script's own list.
const char* const kNamen[72] = {
    "SLOW CLIMB", "RISING TENSION", "ELEVEN STEPS", "DORIAN DRIFT", "SHORT FALL", "PRIME STING", "WIDE LEAP",
    "SPARSE GRADEL", "BUSY CLIMB", "SWUNG WALK", "CHROMATIC ITCH", "BRIGHT LOOP", "OFFBEAT DRIFT", "ROOT PULSE",
    "DENSE CASCADE", "LONG BREATH", "GENTLE RAMP", "HIGH CLIMB", "LONG ASCENT", "QUICK SCALE", "TWO OCTAVES",
    "HAIL STORM", "STAIRWAY", "MOUNTAIN PATH", "FIRST LIGHT", "SLOW SUMMIT", "DAWN RUN", "MINOR MIST", "BRIGHT DAWN",
    "PENTA GARDEN", "PENTA SKY", "DORIAN WALK", "DORIAN NIGHT", "DEEP MINOR", "GLASS MAJOR", "SLOW PENTA",
    "COLD DORIAN", "WARM HAZE", "GLASS SHARDS", "RAZOR WIRE", "TRITONE TWIST", "NERVE ENDS", "SKY JUMP",
    "STACCATO SPIKE", "DARK SPIRAL", "HIGH STRUNG", "STATIC BURST", "FOUR ON FLOOR", "SHUFFLE", "TRIPLET FEEL",
    "LAZY SWING", "SYNCOPATED", "OFF GRID", "TRESILLO", "CLAVE", "CASCARA", "HALF TIME", "DRIVING 8TH",
    "PUSH AND PULL", "PRIME CHORDS", "TWIN PRIMES", "PRIME WALL", "PRIME DUST", "PRIME OCTAVES", "PRIME HOLLOW",
    "PRIME RUSH", "COUNT UP", "COUNT DOWN", "FAST WALK", "BACKWARDS", "LONG TRAVEL", "WANDERER"};

// The category of preset i by its place in the list.
std::string kategorie(int i)
{
    const std::string n = kNamen[i];
    // The first 16 presets mix the categories, hence the single indices; from 16 on each category
    // is one unbroken block.
    if (i <= 1 || i == 7 || i == 8 || i == 14 || (i >= 16 && i <= 26))
        return "CLIMBS";
    if (i == 4 || i == 5 || i == 6 || i == 10 || (i >= 38 && i <= 46))
        return "EDGE";
    if (i == 9 || i == 11 || i == 12 || i == 13 || (i >= 47 && i <= 58))
        return "GROOVE";
    if (i >= 59 && i <= 65)
        return "PRIMES";
    if (i >= 66)
        return "WALKERS";
    // What is left: 2, 3, 15 and 27 to 37.
    return "MODES";
}

} // namespace

TEST(Vrell, ProfileRowsAndPresets)
{
    const SeqProfil* p = seqProfilVrell();
    ASSERT_NE(p, nullptr);
    // A second call must hand back the same object, not a newly built one.
    EXPECT_EQ(p, seqProfilVrell());
    EXPECT_EQ(p->id, "vrell");
    EXPECT_EQ(p->name, "VRELL");
    EXPECT_FALSE(p->startPreset);
    struct Z {
        const char* id;
        const char* name;
        double min, max, init;
    };
    // Rows are compared by position, so the parameter order is checked as well. "number" ends at
    // 998 because it indexes 999 numbers from 0.
    const Z z[] = {{"number", "Number", 0, 998, 809}, {"hits", "Hits", 0, 16, 7},    {"rotate", "Rotate", 0, 15, 0},
                   {"swing", "Swing", 0, 60, 0},       {"range", "Range", 1, 4, 2},   {"octave", "Octave", 0, 7, 3},
                   {"tension", "Tension", 0, 100, 60}, {"walk", "Walk", -16, 16, 0},  {"length", "Length", 0, 1, 1},
                   {"rate", "Rate", 0, 4, 2},          {"gate", "Gate", 5, 95, 70},   {"root", "Root", 0, 11, 0},
                   {"scale", "Scale", 0, 5, 0},        {"mute", "Mute", 0, 1, 0},
                   {"g_folgen", "Follow Maestrel", 0, 1, 1}};
    ASSERT_EQ(p->params.size(), 15u);
    for (std::size_t i = 0; i < 15; ++i) {
        EXPECT_EQ(p->params[i].id, z[i].id);
        EXPECT_EQ(p->params[i].name, z[i].name);
        EXPECT_EQ(p->params[i].min, z[i].min);
        EXPECT_EQ(p->params[i].max, z[i].max);
        EXPECT_EQ(p->params[i].vorgabe, z[i].init);
        EXPECT_EQ(p->params[i].gruppe, "MAIN");
    }
    ASSERT_EQ(p->presets.size(), 72u);
    for (int i = 0; i < 72; ++i)
        EXPECT_EQ(p->presets[i], kategorie(i) + " \u00b7 " + kNamen[i]) << i;
    // The telling rows.
    Vr a;
    // A preset row stores the number itself, here 27, while the knob holds its place in the order.
    EXPECT_EQ(a.j("(function(r){return [r.number,r.hits,r.rotate,r.range,r.tension,r.walk,r.length,r.swing,r.scale]"
                  ".join(' ');})(PRESETS[0])"),
              "27 7 0 2 35 0 1 0 0");
    EXPECT_EQ(a.j("(function(r){return [r.number,r.hits,r.range,r.tension,r.walk,r.length,r.scale].join(' ');})"
                  "(PRESETS[67])"),
              "200 7 2 30 -1 1 0");
}

TEST(Vrell, NumberOrderAndTensionAgainstAReference)
{
    Vr a;
    std::vector<int> ord(999);
    for (int i = 0; i < 999; ++i)
        ord[i] = i + 1;
    // The sort must be stable: numbers with equally long sequences stay in rising order. 5 and 32
    // both have six values, so 5 comes first.
    std::stable_sort(ord.begin(), ord.end(),
                     [](int x, int y) { return collatz(x).size() < collatz(y).size(); });
    std::string erwartet;
    for (int i = 0; i < 999; ++i)
        erwartet += (i ? "," : "") + std::to_string(ord[i]);
    EXPECT_EQ(a.j("VRELL_ORDER.join(',')"), erwartet);
    EXPECT_EQ(a.j("VRELL_ORDER.slice(0,13).join(' ')"), "1 2 4 8 16 5 32 10 64 3 20 21 128");
    EXPECT_EQ(a.zahl("VRELL_ORDER[809]"), 27);
    EXPECT_EQ(a.zahl("Vrell2.collatz(27).length"), 112);
    for (int m : {1, 2, 5, 7, 9, 27, 49, 97, 121, 255, 997, 1000, 9232, 6171, 8191}) {
        EXPECT_EQ(a.zahl("Vrell2.groessterFaktor(" + std::to_string(m) + ")"), m < 2 ? 1 : groessterFaktor(m)) << m;
        // The two sides compute their logarithms separately, so the last digits may differ; the
        // whole-number results above must match exactly.
        EXPECT_NEAR(a.zahl("Vrell2.tension(" + std::to_string(m) + ")"), tension(m), 1e-12) << m;
    }
    // The Euclidean pattern and its rotation.
    EXPECT_EQ(a.j("Vrell2.euclid(4,0).map(Number).join('')"), "1000100010001000");
    for (int k : {5, 7, 16})
        for (int rot : {0, 3}) {
            std::string e;
            // Step i is a hit when i * k mod 16 is below k, which gives exactly k hits; for k = 7
            // they are 0 3 5 7 10 12 14. Adding 16 keeps the index positive for i < rot, as %
            // keeps the sign in C++: with rot 3, step 0 reads pattern step 13.
            for (int i = 0; i < 16; ++i)
                e += ((((i - rot) + 16) % 16) * k) % 16 < k ? '1' : '0';
            EXPECT_EQ(a.j("Vrell2.euclid(" + std::to_string(k) + "," + std::to_string(rot) + ").map(Number).join('')"), e);
        }
}

TEST(Vrell, NumberOneAndTwentySevenAndSilence)
{
    // Number 1: every hit is the root (octave 3: 60).
    {
        Vr a;
        // Place 0 holds the number 1. Its tension is 0, so even with the knob at 100 no extra
        // notes join the hits.
        a.setze({{"g_folgen", 0}, {"number", 0}, {"tension", 100}});
        const auto m = a.spiele(2);
        int n = 0;
        for (const auto& [t, g] : anschlaege(m))
            for (int p : g) {
                EXPECT_EQ(p, 60) << t;
                // Only notes inside the two bars count, 2 x 7 hits = 14, since the render also
                // includes the tick on the closing bar line.
                n += t < 2 * 768 * kTick;
            }
        EXPECT_EQ(n, 14);
    }
    // 27 with length 1: 112 values over 7 phrases, the last hit of phrase 7 on the root.
    Vr b;
    // "number" and "length" keep their defaults, place 809 (the number 27) and 1.
    b.setze({{"g_folgen", 0}, {"tension", 0}});
    EXPECT_EQ(b.zahl("Vrell2.phrasen(27,1)"), 7);
    const auto m = b.spiele(8);
    pruefePaare(m, "27");
    const auto g = anschlaege(m);
    // Hits 7 of 16 at rate 1/16: the last hit is step 14, phrase 7 is bar 7.
    EXPECT_EQ(b.j("Vrell2.euclid(7,0).lastIndexOf(true)"), "14");
    // Six whole phrases and 14 sixteenths are 4608 + 672 = 5280 ticks, or sample 660000. This
    // holds only while swing is at its default of 0.
    const int64_t landung = (6 * 768 + 14 * 48) * kTick;
    ASSERT_TRUE(g.count(landung));
    EXPECT_EQ(g.at(landung), std::vector<int>{60});
    EXPECT_EQ(b.j("(function(){var p=Vrell2.phrase(latch,settings,null,6);return p.j+' '+p.schritte[14].value+' '"
                  "+p.schritte[14].landet;})()"),
              "6 1 true");
    // The peak, 9232, is played by some hit of its phrase.
    std::string peak = b.j("(function(){for(var k=0;k<7;k++){var p=Vrell2.phrase(latch,settings,null,k);"
                           "for(var s=0;s<16;s++)if(p.schritte[s].value===9232)return String(k);}return 'none';})()");
    // Seven phrases of 7 hits give 49 hits for 112 values, so not every value can sound; the peak
    // must be among those that do.
    EXPECT_NE(peak, "none");
    // Hits 0: silent.
    Vr c;
    // Full tension shows that no ghost notes are left over when there are no hits.
    c.setze({{"g_folgen", 0}, {"hits", 0}, {"tension", 100}});
    EXPECT_TRUE(c.spiele(2).empty());
    EXPECT_EQ(c.m.jsFehler(), 0) << c.m.letzterFehler();
}

TEST(Vrell, PrimeWithFullTensionPlaysFourNoteClusters)
{
    Vr a;
    a.setze({{"g_folgen", 0}, {"number", a.position(997)}, {"tension", 100}, {"length", 0}});
    const auto m = a.spiele(2);
    pruefePaare(m, "997");
    int akkorde = 0;
    for (const auto& [t, g] : anschlaege(m)) {
        // A hit that wrongly came out as a single note would be skipped here too, but the count of
        // 14 below would then fall short.
        if (g.size() == 1 || t >= 2 * 768 * kTick)
            continue; // a ghost note before a hit, or the next bar
        ++akkorde;
        ASSERT_EQ(g.size(), 4u) << t;
        const int oben = *std::max_element(g.begin(), g.end());
        std::vector<int> unter;
        for (int p : g)
            if (p != oben)
                unter.push_back(oben - p);
        // Sorted because the order of events within one chord is not fixed. The three entries
        // exist only if the four pitches differ, which the pairing check above covers.
        std::sort(unter.begin(), unter.end());
        // The scale degrees nearest 1, 6 and 11 semitones below the melody.
        EXPECT_LE(unter[0], 2) << t;
        EXPECT_NEAR(unter[1], 6, 1) << t;
        EXPECT_NEAR(unter[2], 11, 1) << t;
    }
    EXPECT_EQ(akkorde, 14);
    // Ghost notes: alone on an empty step, the next hit's melody at 0.42 of its velocity.
    int geister = 0;
    for (std::size_t i = 0; i < m.size(); ++i) {
        if (m[i].status != 144)
            continue;
        int zugleich = 0;
        for (const auto& x : m)
            zugleich += x.status == 144 && x.zeit == m[i].zeit;
        if (zugleich != 1)
            continue;
        // The melody of the hit one step later is its highest note.
        int oben = 0, vel = 0;
        // With swing at 0 the next step lies exactly 48 ticks later, so the times can be compared
        // for equality.
        for (const auto& x : m)
            if (x.status == 144 && x.zeit == m[i].zeit + 48 * kTick && x.daten1 > oben) {
                oben = x.daten1;
                vel = x.daten2;
            }
        // Nothing follows on the next step, so this single note is not a ghost.
        if (oben == 0)
            continue;
        ++geister;
        EXPECT_EQ(m[i].daten1, oben);
        EXPECT_EQ(m[i].daten2, std::lround(0.42 * vel));
    }
    // Keeps the loop from passing without having checked anything.
    EXPECT_GE(geister, 2);
}

TEST(Vrell, KnobMovesTakeEffectAtTheNextPhrase)
{
    Vr a, b;
    a.setze({{"g_folgen", 0}});
    b.setze({{"g_folgen", 0}});
    const int neu = b.position(97);
    const auto ma = a.spiele(2);
    // The change falls inside the first bar, so bar 1 must still match the untouched run and only
    // bar 2 may differ.
    const auto mb = b.spiele(2, {{300, {{"number", neu}, {"range", 4}}}});
    // The latch holds the number itself, not its knob place.
    EXPECT_EQ(b.zahl("latch.start"), 97);
    std::vector<int> vorA, vorB, nachA, nachB;
    for (const auto& x : ma)
        (x.zeit < 768 * kTick ? vorA : nachA).push_back(x.daten1);
    for (const auto& x : mb)
        (x.zeit < 768 * kTick ? vorB : nachB).push_back(x.daten1);
    EXPECT_EQ(vorA, vorB);
    EXPECT_NE(nachA, nachB);
    // While a change waits, the state says so.
    Vr c;
    c.setze({{"g_folgen", 0}});
    c.m.rufe("__run", {"1"});
    c.m.rufe("__pos", {"0"});
    // Range starts at 2, so 3 is a real change, and it arrives after position 0 has been played.
    c.m.setzeParam("range", 3);
    EXPECT_EQ(c.j("String(geraetStatus().pending)"), "true");
}

TEST(Vrell, WalkingPresetsAndCatalogue)
{
    Vr a;
    a.m.setzePreset(67); // COUNT DOWN
    EXPECT_EQ(a.zahl("settings.number"), a.position(200));
    EXPECT_EQ(a.zahl("settings.walk"), -1);
    a.j("latchen()");
    // Sequence q plays number 200 - q; phrases count on from sequence to sequence.
    const int s200 = int(a.zahl("Vrell2.phrasen(200,1)")), s199 = int(a.zahl("Vrell2.phrasen(199,1)"));
    // Phrases count from 0: those below s200 belong to 200, so index s200 is the first one of 199,
    // and s200 + s199 the first of 198.
    EXPECT_EQ(a.zahl("Vrell2.finde(200,-1,1," + std::to_string(s200) + ").n"), 199);
    EXPECT_EQ(a.zahl("Vrell2.finde(200,-1,1," + std::to_string(s200 + s199) + ").n"), 198);
    // Walking wraps at both ends of 1 to 9999, a wider span than the 999 numbers the knob can
    // reach.
    EXPECT_EQ(a.zahl("Vrell2.nummer(1,1,-1)"), 9999);
    EXPECT_EQ(a.zahl("Vrell2.nummer(9999,1,1)"), 1);
    a.m.rufe("action", {"presetstep", "1"});
    EXPECT_EQ(a.zahl("presetNr"), 68);
    a.m.rufe("action", {"presetstep", "-1"});
    a.m.rufe("action", {"presetstep", "-1"});
    EXPECT_EQ(a.zahl("presetNr"), 66);
    a.j("__uiHole(1)");
    a.m.rufe("action", {"browse"});
    const std::string bild = a.j("__uiHole(0)");
    // The figures are those of preset 0, and in the next check those of preset 67.
    EXPECT_NE(bild.find("MELODIES THAT RISE STEP BY STEP. NUMBER 27, 7 HITS, TENSION 35."), std::string::npos);
    EXPECT_NE(bild.find("THE NUMBER MOVES ON EVERY PHRASE. NUMBER 200, 7 HITS, TENSION 30."), std::string::npos);
    EXPECT_NE(bild.find("\"state\""), std::string::npos);
    EXPECT_EQ(a.m.jsFehler(), 0) << a.m.letzterFehler();
}

TEST(Vrell, FollowsALeaderScale)
{
    Vr a;
    a.m.rufe("fern", {"dirigent", "77", "1", "1", ""});
    a.m.rufe("fern", {"leiter", "77", "0", "3", "1", "0", "50", "1200", "7", "200", "400", "500", "700", "900", "1100",
                      "1200", "QIV_Maestrel", "Maestrel_A", "major"});
    // Following is on by default, so the own scale setting must have no effect. Full tension adds
    // clusters, whose lower notes have to stay in the leader's scale as well.
    a.setze({{"scale", 5}, {"tension", 100}});
    // Indexed by pitch class with C = 0: D E F sharp G A B C sharp.
    const bool ddur[12] = {false, true, true, false, true, false, true, true, false, true, false, true};
    const auto m = a.spiele(4);
    int n = 0;
    for (const auto& x : m)
        if (x.status == 144) {
            ++n;
            EXPECT_TRUE(ddur[x.daten1 % 12]) << int(x.daten1);
        }
    EXPECT_GT(n, 20);
    // Follow off: the own chromatic scale again.
    a.setze({{"g_folgen", 0}, {"scale", 0}, {"root", 0}});
    // Scale 0 on root 0 allows C D E flat F G A flat B flat. Tension is still 100, so clusters are
    // checked here too.
    const bool cmoll[12] = {true, false, true, true, false, true, false, true, true, false, true, false};
    for (const auto& x : a.spiele(2)) {
        if (x.status == 144) {
            EXPECT_TRUE(cmoll[x.daten1 % 12]) << int(x.daten1);
        }
    }
}

TEST(Vrell, EveryPresetRendersBalancedDistinctAndRepeatably)
{
    std::vector<std::vector<SeqMidi>> erste(72);
    std::set<std::vector<int64_t>> verschieden;
    // The first round checks and stores each preset, the second compares against it in a new
    // instance. Both go through the presets in the same order, so anything carried from one to the
    // next is alike.
    for (int lauf = 0; lauf < 2; ++lauf) {
        Vr a;
        a.setze({{"g_folgen", 0}});
        for (int pr = 0; pr < 72; ++pr) {
            a.m.setzePreset(pr);
            auto m = a.spiele();
            if (lauf == 1) {
                // Must stop the test on a mismatch, because the loop below indexes both lists by
                // one size.
                ASSERT_EQ(m.size(), erste[pr].size()) << kNamen[pr];
                for (std::size_t i = 0; i < m.size(); ++i)
                    EXPECT_TRUE(m[i].zeit == erste[pr][i].zeit && m[i].daten1 == erste[pr][i].daten1) << kNamen[pr];
                continue;
            }
            pruefePaare(m, kNamen[pr]);
            std::vector<int64_t> folge;
            for (const auto& x : m)
                if (x.status == 144) {
                    EXPECT_GE(x.daten1, 12);
                    EXPECT_LE(x.daten1, 120);
                    // Packs a note into one number: pitch * 8 plus the low three velocity bits
                    // stays below 1024, so it never runs into the tick. Tick 48, pitch 60,
                    // velocity 100 gives 49152 + 480 + 4 = 49636.
                    folge.push_back(x.zeit / kTick * 1024 + x.daten1 * 8 + x.daten2 % 8);
                }
            EXPECT_GE(folge.size(), 8u) << kNamen[pr];
            // insert reports false when an earlier preset already produced the same sequence of
            // notes.
            EXPECT_TRUE(verschieden.insert(folge).second) << kNamen[pr];
            erste[pr] = std::move(m);
        }
        EXPECT_EQ(a.m.jsFehler(), 0) << a.m.letzterFehler();
    }
}
