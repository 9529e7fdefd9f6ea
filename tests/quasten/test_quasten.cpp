// Quasten on its real embedded script through the script engine: profile,
// pattern table, voicings, hands, the first pattern's first steps, drawn
// cells in the engine state, and every pattern rendered.
#include "JsSeqMotor.h"
#include "SkriptPruefling.h"
#include "SeqProfile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace qivvst;

namespace {

// One beat is 24000 samples at this rate, or 192 ticks, so a bar of four beats has 768 ticks and
// each of its 16 steps has 48.
constexpr int64_t kTick = 125; // samples per tick at 120 bpm and 48 kHz

struct Qst : qivtest::SkriptPruefling {
    Qst() : SkriptPruefling(Geraet::quasten) {}
    // Plays ticks a to b, both included, and returns the MIDI with absolute engine times. Tick t
    // is played at t * 125 + 28800 samples, so tick 0 falls 0.6 s into the engine's time and not
    // at 0.
    std::vector<SeqMidi> spiele(int64_t a, int64_t b)
    {
        m.rufe("__run", {"1"});
        for (int64_t t = a; t <= b; ++t) {
            // The clock moves first, so that the position call for tick t already runs at that
            // tick's time.
            m.rechneBis(t * kTick + 28800);
            m.rufe("__pos", {std::to_string(t)});
        }
        // Stopping before the MIDI is collected puts whatever the stop itself sends into the same
        // batch.
        m.rufe("__run", {"0"});
        return m.holeMidi();
    }
};

// The index is the pattern number, and twelve neighbours share a category: PEDAL is 26, and 26 /
// 12 gives category 2. Moving a name breaks the preset check and mislabels failures in the other
// tests.
const char* const kNamen[108] = {
    "RAISED DOT", "SIXTH SENSE", "TACTILE", "BLACK KEY", "CORNER", "LATE BUS", "HAND OVER", "STATIC", "PORCH",
    "DOT DASH", "CELL BLOCK", "SLOW BURN", "BACKBEAT", "HALF TIME", "SYNCOPATOR", "PUSH AHEAD", "GHOST TOWN",
    "FOUR FLOOR", "UPTOWN", "TIGHT FIST", "MOTOWN WALK", "PINCH", "SECOND LINE", "DEEP POCKET", "ROOT DOWN",
    "WALKING", "PEDAL", "DRAGGING", "FIFTH FALL", "SEVENTH HEAVEN", "HEARTBEAT", "SLIDING FIFTHS", "STOMP",
    "LOCK STEP", "LOW TIDE", "JUMP BACK", "OFFBEAT", "PIANO HOUSE", "SHARP ACCENTS", "SCRATCH", "FOUR HOLDS",
    "COMPING", "STAB TRAIN", "WALL", "SKANK", "SPLASH", "SWELL", "EASY CHAIR", "TRIPLET UP", "BROKEN GRADEL",
    "SPIRAL", "HARP", "FOUNTAIN", "MUSIC BOX", "CASCADE", "DOUBLE TIME", "ARP AND STAB", "PING PONG", "GLASS",
    "ROLLING", "TRESILLO", "THREE VS FOUR", "FIVE FIVE SIX", "SEPTET", "HEMIOLA", "NINE LIVES", "CROSS STICK",
    "SWAY", "FIVE THREE", "SON CLAVE", "GROWING GAP", "LOOPED THREE", "DRONE", "SINGLE BELL", "SLOW TIDE",
    "DRIFTING", "LONG LIGHT", "MOONLIT", "SUSPENDED", "THIN AIR", "DEEP SEA", "HORIZON", "AFTERGLOW",
    "STILL WATER", "CLAV BITE", "THE ONE", "SIXTEEN GRIT", "PUSHED NINE", "RUBBER BAND", "CHICKEN PICK",
    "BREAK NECK", "STUTTER STEP", "SIDE EYE", "FAT THUMB", "HORN PUNCH", "TURNAROUND", "VELVET", "SUNDAY BEST",
    "SLOW JAM", "TENDER CALL", "AMEN CORNER", "WARM KEYS", "LATE SERVICE", "HEART STRING", "GOSPEL LIFT",
    "SWEET TALK", "LOW LIGHTS", "STAY AWHILE"};

// Reads a JavaScript array turned to text: "36,40,43" gives three numbers and an empty text gives
// an empty vector. A piece that does not start with a number makes stoi throw, which fails the
// calling test.
std::vector<int> zahlen(const std::string& s)
{
    std::vector<int> r;
    std::stringstream ss(s);
    std::string x;
    while (std::getline(ss, x, ','))
        if (!x.empty())
            r.push_back(std::stoi(x));
    return r;
}

} // namespace

TEST(Quasten, ProfileRowsAndPatternsAsPresets)
{
    const SeqProfil* p = seqProfilQuasten();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->id, "quasten");
    EXPECT_EQ(p->name, "QUASTEN");
    EXPECT_TRUE(p->startPreset);
    // Expected rows are compared by position, so a reordered parameter fails just like a changed
    // range.
    struct Z {
        const char* id;
        const char* name;
        double min, max, init;
    };
    const Z z[] = {{"ghost", "Ghost", 0, 100, 30},   {"voicing", "Voicing", 0, 17, 0},
                   {"chromatic", "Chromatic", 0, 100, 25}, {"runs", "Runs", 0, 100, 40},
                   {"lift", "Lift", 0, 4, 2},        {"swing", "Swing", 0, 100, 25},
                   {"pocket", "Pocket", 0, 100, 50}, {"gate", "Gate", 0, 100, 50},
                   {"feel", "Feel", 0, 100, 40},     {"hands", "Hands", 0, 2, 0},
                   {"root", "Root", 0, 11, 0},       {"scale", "Scale", 0, 7, 1},
                   {"octave", "Octave", 0, 7, 2},    {"pattern", "Pattern", 0, 107, 0},
                   {"seed", "Seed", 0, 999, 7},      {"mute", "Mute", 0, 1, 0},
                   {"g_folgen", "Follow Maestrel", 0, 1, 1}};
    // Asserted and not merely expected, because the loop below indexes both lists up to 16.
    ASSERT_EQ(p->params.size(), 17u);
    for (std::size_t i = 0; i < 17; ++i) {
        EXPECT_EQ(p->params[i].id, z[i].id);
        EXPECT_EQ(p->params[i].name, z[i].name);
        EXPECT_EQ(p->params[i].min, z[i].min);
        EXPECT_EQ(p->params[i].max, z[i].max);
        EXPECT_EQ(p->params[i].vorgabe, z[i].init);
        EXPECT_TRUE(p->params[i].gestuft);
    }
    ASSERT_EQ(p->presets.size(), 108u);
    for (int i = 0; i < 108; ++i)
        EXPECT_EQ(p->presets[i], kNamen[i]) << i;
}

TEST(Quasten, PatternTableKeepsTheGivenRowsAndItsCategoriesPromises)
{
    Qst a;
    EXPECT_EQ(a.j("Quasten.PATTERNS[0][1]"), "rc . . 7 . c 5 . rc . . 7 ca . 5 .");
    EXPECT_EQ(a.j("Quasten.PATTERNS[26][1]"), "r . r . r . r . r . r . r . r 5");
    EXPECT_EQ(a.j("Quasten.PATTERNS[11][1]"), "rch . . . . . ca . rch . . . . 5 c .");
    // Rows are compared after parsing, so two rows spelled differently but giving the same 16
    // cells would count as one and miss 108.
    EXPECT_EQ(a.j("String(new Set(Quasten.PATTERNS.map(function(x){return Quasten.encode(Quasten.parse(x[1]));})).size)"),
              "108");
    EXPECT_EQ(a.j("String(Quasten.PATTERNS.every(function(x){return x[1].split(' ').length===16 && x[2].length>10;}))"),
              "true");
    // Per category: riff cells, chord cells, filled cells of each row.
    for (int i = 0; i < 108; ++i) {
        // A parsed cell is a bit mask: the low three bits hold the riff part and 8 marks a chord.
        // A cell "rc" therefore counts as riff and as chord, but only once as filled.
        const std::string s = "Quasten.parse(Quasten.PATTERNS[" + std::to_string(i) + "][1])";
        const int riff = std::stoi(a.j("String(" + s + ".filter(function(m){return m&7;}).length)"));
        const int akk = std::stoi(a.j("String(" + s + ".filter(function(m){return m&8;}).length)"));
        const int voll = std::stoi(a.j("String(" + s + ".filter(function(m){return m;}).length)"));
        switch (i / 12) {
        case 2: EXPECT_GE(riff, 5) << kNamen[i]; EXPECT_LE(akk, 1) << kNamen[i]; break; // BASSLINE
        case 3: EXPECT_GE(akk, 4) << kNamen[i]; break;                                    // STABS
        case 4: EXPECT_GE(riff, 7) << kNamen[i]; break;                                   // ARP
        case 6: EXPECT_LE(voll, 3) << kNamen[i]; break;                                   // SPACE
        case 8: EXPECT_GE(akk, 2) << kNamen[i]; break;                                    // YENDLE
        // Categories 0, 1, 5 and 7 promise no particular character, so their rows just must not be
        // empty.
        default: EXPECT_GE(voll, 1) << kNamen[i]; break;
        }
    }
}

TEST(Quasten, VoicingsStabsAndHands)
{
    Qst a;
    // Minor pentatonic: five steps, and still at least one pitch per voicing.
    a.setze({{"scale", 6}});
    for (int v = 0; v < 18; ++v)
        EXPECT_GE(zahlen(a.j("String(Quasten.stab(quastenSkala()," + std::to_string(v) + ",0))")).size(), 1u) << v;
    // At the top, stabs fold down by octaves and stay scale tones.
    a.setze({{"scale", 0}, {"octave", 7}, {"root", 11}});
    // Counting from C2 as 36, octave 7 with root 11 is key 107. Two octaves above that would be
    // 131, past the last key 127, and one fold down gives 119.
    for (int v = 0; v < 18; ++v) {
        const auto ps = zahlen(a.j("String(Quasten.stab(quastenSkala()," + std::to_string(v) + ",0))"));
        ASSERT_FALSE(ps.empty());
        for (int p : ps) {
            EXPECT_LE(p, 127) << v;
            EXPECT_EQ(a.j("String(Quasten.inScale(quastenSkala()," + std::to_string(p) + "))"), "true") << v << " " << p;
        }
    }
    // Right hand alone: neither riff nor ghost notes, over a whole phrase of every pattern row kind.
    a.setze({{"scale", 1}, {"octave", 2}, {"root", 0}, {"hands", 2}, {"ghost", 100}});
    // These are the first rows of categories 0, 2, 4 and 6. Ghost stands at 100, so ghost notes
    // have every chance to show up if the hands setting failed to hold them back.
    for (int pat : {0, 24, 48, 72}) {
        a.m.setzeParam("pattern", pat);
        // Asks the event function directly for 64 steps, four bars of 16, without running the
        // transport, and flattens the per-step lists before counting.
        EXPECT_EQ(a.j("String([].concat.apply([],Array.from({length:64},function(_,g){return Quasten.events(settings,cells,"
                      "quastenSkala(),g);})).filter(function(e){return e.kind==='riff'||e.kind==='ghost';}).length)"),
                  "0")
            << pat;
    }
}

TEST(Quasten, FirstPatternStartsWithRootAndStab)
{
    Qst a;
    const std::string e0 = a.j("JSON.stringify(Quasten.events(settings,cells,quastenSkala(),0).map(function(e){return e.kind+':'+e.p;}))");
    // Root C2 is MIDI 36; the stab sits two octaves above.
    EXPECT_NE(e0.find("riff:36"), std::string::npos) << e0;
    EXPECT_NE(e0.find("stab:"), std::string::npos) << e0;
    // Cell 1 of the first pattern is a rest, so a ghost note is the one thing that may sound
    // there.
    const std::string e1 = a.j("JSON.stringify(Quasten.events(settings,cells,quastenSkala(),1).map(function(e){return e.kind;}))");
    EXPECT_TRUE(e1 == "[]" || e1 == "[\"ghost\"]") << e1;
    a.m.setzeParam("ghost", 100);
    // Counts bars, not notes: the comparison adds 0 or 1 for the same resting cell in each of 16
    // bars (steps 1, 17, 33 and so on). Full ghost need not fill each of them; three are enough.
    int geister = 0;
    for (int rep = 0; rep < 16; ++rep)
        geister += a.j("JSON.stringify(Quasten.events(settings,cells,quastenSkala()," + std::to_string(1 + 16 * rep) + "))")
                       .find("ghost") != std::string::npos;
    EXPECT_GE(geister, 3);
}

TEST(Quasten, DrawnCellsSurviveTheEngineState)
{
    Qst a;
    a.m.setzeParam("pattern", 5);
    // 45 is 32 + 8 + 5: riff value 5, the chord bit and the highest of the six cell bits, so the
    // round trip covers a combined cell.
    a.m.rufe("action", {"cell", "3", "45"});
    a.m.rufe("action", {"cell", "9", "8"});
    const std::string z = a.m.zustand();
    // Searching backwards from position 0 makes this a prefix test, which also fixes the order of
    // the keys in the saved text.
    ASSERT_EQ(z.rfind("{\"v\":1,\"presets\":\"\",\"cells\":\"QST1", 0), 0u) << z;
    Qst b;
    b.m.setzeParam("pattern", 5);
    b.m.setzeZustand(z);
    EXPECT_EQ(b.j("Quasten.encode(cells)"), a.j("Quasten.encode(cells)"));
    // Equal encodings alone would also result if both engines had ignored the edit; this shows
    // that the drawn value arrived.
    EXPECT_EQ(b.j("String(cells[3])"), "45");
    // Old states without the key, and damaged ones, keep the pattern's cells.
    for (const char* d : {"{\"v\":1,\"presets\":\"\"}", "{\"cells\":\"QST1ff\"}", "{\"cells\":\"QST1" "4040404040404040404040404040404040\"}",
                          "{\"cells\":\"QST1zz\"}", "{\"cells\":"}) {
        // A new engine for each text stands on pattern 0, so the expected cells are those of row 0
        // and no earlier text can influence the result.
        Qst c;
        c.m.setzeZustand(d);
        EXPECT_EQ(c.j("Quasten.encode(cells)"), c.j("Quasten.encode(Quasten.parse(Quasten.PATTERNS[0][1]))")) << d;
        EXPECT_EQ(c.m.jsFehler(), 0) << c.m.letzterFehler();
    }
    // Random texts after the key are refused or taken, never a script error.
    std::mt19937 zufall(5);
    // The fixed seed repeats the same 300 texts on every run, so a failure can be reproduced.
    for (int i = 0; i < 300; ++i) {
        std::string t = "{\"cells\":\"QST1";
        const int n = int(zufall() % 40);
        // Codes 32 to 127 include quotes, backslashes and braces, so the JSON itself gets broken
        // as well as the cell text.
        for (int k = 0; k < n; ++k)
            t += char(zufall() % 96 + 32);
        b.m.setzeZustand(t);
    }
    EXPECT_EQ(b.m.jsFehler(), 0) << b.m.letzterFehler();
    // Whatever was taken along the way, there must still be 16 cells of six bits each, 0 to 63.
    EXPECT_EQ(b.j("String(cells.length===16&&cells.every(function(m){return m>=0&&m<=63;}))"), "true");
}

TEST(Quasten, AFollowedPeriodOutsideTheKeyRangeIsRefused)
{
    // A period of 10^9 cents once put the run's notes so far up that folding
    // them back an octave at a time ran into the script's time limit.
    Qst a;
    a.setze({{"g_folgen", 1}, {"runs", 100}});
    // Names 900 as the leader first; the scale messages below carry the same number.
    a.m.rufe("fern", {"dirigent", "900", "1", "4", "Song"});
    // Sends a leader scale with the given period and reports which scale is in force: "true 1200"
    // means the engine's own.
    auto leiter = [&](const char* periode) {
        a.m.rufe("fern", {"leiter", "900", "20", "3", "1", "0", "50", periode, "7", "200", "400", "500", "700", "900",
                          "1100", "1200", "QIV_Maestrel", "T", "D_major"});
        return a.j("quastenSkala().own+' '+quastenSkala().period");
    };
    // The limit is 127 keys of 100 cents, 12700, so 12701 is just outside. 1e400 overflows to
    // infinity when read as a number.
    for (const char* p : {"0.5", "12701", "99999999999", "1e400"})
        EXPECT_EQ(leiter(p), "true 1200") << p;
    EXPECT_EQ(leiter("12700"), "false 12700");
    // The widest accepted period is still in force here, so these two bars play runs at the
    // extreme that must still finish in time.
    const auto m = a.spiele(0, 16 * 96);
    EXPECT_FALSE(m.empty());
    EXPECT_EQ(a.m.jsFehler(), 0) << a.m.letzterFehler();
}

TEST(Quasten, EveryPatternRendersBalancedAndRepeatably)
{
    // One engine per run; each pattern plays eight bars at 120 bpm from tick 0.
    std::vector<std::vector<SeqMidi>> erste(108);
    for (int lauf = 0; lauf < 2; ++lauf) {
        Qst a;
        a.setze({{"g_folgen", 0}, {"ghost", 60}, {"runs", 100}, {"chromatic", 60}});
        for (int pat = 0; pat < 108; ++pat) {
            // The second run plays just 12 of the 108 patterns. Pattern 9 then follows pattern 0
            // and not 8, so a match also shows that a pattern does not depend on what was played
            // before it.
            if (lauf == 1 && pat % 9 != 0)
                continue;
            a.m.setzeParam("pattern", pat);
            // The previous pattern left the position at tick 6144; it goes back to 0 before the
            // start.
            a.m.rufe("__pos", {"0"});
            // The engine clock keeps running from pattern to pattern, so times are taken relative
            // to this point; otherwise the two runs could not be compared.
            const int64_t basis = a.m.jetzt();
            a.m.rufe("__run", {"1"});
            for (int64_t t = 0; t <= 8 * 768; ++t) {
                a.m.rechneBis(basis + t * kTick);
                a.m.rufe("__pos", {std::to_string(t)});
            }
            // Notes still held must get their note-offs from this stop, or the balance check below
            // fails.
            a.m.rufe("__run", {"0"});
            auto m = a.m.holeMidi();
            for (auto& x : m)
                x.zeit -= basis;
            if (lauf == 1) {
                // Sizes must agree before the loop may index both lists.
                ASSERT_EQ(m.size(), erste[pat].size()) << kNamen[pat];
                for (std::size_t i = 0; i < m.size(); ++i)
                    EXPECT_TRUE(m[i].zeit == erste[pat][i].zeit && m[i].daten1 == erste[pat][i].daten1) << kNamen[pat];
                continue;
            }
            std::map<int, int> offen;
            int an = 0;
            for (const auto& x : m) {
                ASSERT_LE(x.daten1, 127);
                if (x.status == 144) {
                    ++an;
                    // The value before the increment must be 0: a key may not be struck again
                    // while it sounds. Likewise a note-off must find exactly one open note, so a
                    // stray one fails too.
                    EXPECT_EQ(offen[x.daten1]++, 0) << kNamen[pat];
                } else if (x.status == 128) {
                    EXPECT_EQ(offen[x.daten1]--, 1) << kNamen[pat];
                }
            }
            for (const auto& [n, k] : offen)
                EXPECT_EQ(k, 0) << kNamen[pat] << " note " << n;
            EXPECT_GE(an, 8) << kNamen[pat];
            // Moved only after the checks above have read it; the second run compares against this
            // copy.
            erste[pat] = std::move(m);
        }
        EXPECT_EQ(a.m.jsFehler(), 0) << a.m.letzterFehler();
    }
}
