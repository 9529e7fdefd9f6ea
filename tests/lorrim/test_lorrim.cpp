// Lorrim on its real embedded script through the script engine: profile and
// presets, the default line, gates, clouds, the save text in both forms, the
// colour standing in for a followed scale, the line in the engine state, and
// every preset rendered.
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

// At 48 kHz and 120 bpm a quarter note lasts 24000 samples, so 125 samples per tick gives 192
// ticks per quarter and 768 per bar of 4/4.
constexpr int64_t kTick = 125; // samples per tick at 120 bpm and 48 kHz

struct Lor : qivtest::SkriptPruefling {
    Lor() : SkriptPruefling(Geraet::lorrim) {}
    // Eight bars from tick 0, times relative to the start.
    std::vector<SeqMidi> spiele(int bars = 8) { return spieleTakte(bars, kTick); }
};

// The index is the preset number. The same table checks the profile's preset list and labels
// failures in the render test, so its order has to match the profile's.
const char* const kNamen[42] = {
    "Default Lorrim", "Still Water", "Glass Rain", "Floating Line", "Moon Garden", "Open Moonlight",
    "Falling Pairs", "Small Answer", "Long Arc", "Pagoda Bells", "Gamelan Night", "Slendro Drift",
    "Nine Ripples", "Seven Steps", "Whole Tone Mist", "Floating Fifths", "Deep Pedal", "Cathedral Tide",
    "Slow Tide", "Rising Tide", "Octatonic Mirror", "Ninth Haze", "Seventh Dusk", "Triad Clouds",
    "Sparse Clouds", "Dense Clouds", "Wide Breath", "Rubato Lake", "Tight Pulse", "Dry Mallets",
    "Triplet Dew", "Sixteenth Triplets", "Echo Reflets", "Mirror Sky", "Low Mixolydian", "Night Aeolian",
    "Bright Lydian", "High Shimmer", "Sub Drone", "Waves of Six", "Quiet Arabesque", "Lorrim Seed 999"};

// Melody notes of step g (role 0) as JSON, for the current line and gates.
std::string melodie(Lor& a, int g)
{
    // Evaluates the step against the engine's current settings, so callers set parameters and
    // gates first. A step without melody notes leaves an empty array, which is why the tests
    // compare with the text "[]".
    return a.j("JSON.stringify(Ferovin.step(settings,line,gates,lorrimSkala()," + std::to_string(g)
               + ").filter(function(n){return n.role===0;}).map(function(n){return n.p;}))");
}

} // namespace

TEST(Lorrim, ProfileRowsAndPresets)
{
    const SeqProfil* p = seqProfilLorrim();
    ASSERT_NE(p, nullptr);
    // A second call has to hand back the same object, so a pointer to the profile can be compared
    // or kept.
    EXPECT_EQ(p, seqProfilLorrim());
    EXPECT_EQ(p->id, "lorrim");
    EXPECT_EQ(p->name, "LORRIM");
    EXPECT_FALSE(p->startPreset);
    struct Z {
        const char* id;
        const char* name;
        double min, max, init;
    };
    // Rows are compared by index below, so the order of the parameters is checked along with their
    // names, ranges and defaults.
    const Z z[] = {{"color", "Color", 0, 7, 0},        {"root", "Root", 0, 11, 0},
                   {"octave", "Octave", 0, 7, 3},      {"rate", "Rate", 0, 4, 1},
                   {"planing", "Planing", 0, 5, 3},    {"pedal", "Pedal", 0, 8, 2},
                   {"gamelan", "Gamelan", 0, 100, 25}, {"cycle", "Cycle", 0, 2, 1},
                   {"breath", "Breath", 0, 100, 40},   {"haze", "Haze", 0, 100, 50},
                   {"clouds", "Clouds", 0, 100, 70},   {"tide", "Tide", 0, 100, 30},
                   {"reflets", "Reflets", 0, 100, 20}, {"seed", "Seed", 0, 999, 7},
                   {"mute", "Mute", 0, 1, 0},          {"g_folgen", "Follow Maestrel", 0, 1, 1},
                   {"arp", "Arp", 0, 3, 0},            {"notes", "Notes", 0, 3, 1}};
    // A fatal check, because the loop after it indexes eighteen entries and would read past the
    // end of a shorter list.
    ASSERT_EQ(p->params.size(), 18u);
    for (std::size_t i = 0; i < 18; ++i) {
        EXPECT_EQ(p->params[i].id, z[i].id);
        EXPECT_EQ(p->params[i].name, z[i].name);
        EXPECT_EQ(p->params[i].min, z[i].min);
        EXPECT_EQ(p->params[i].max, z[i].max);
        EXPECT_EQ(p->params[i].vorgabe, z[i].init);
        EXPECT_EQ(p->params[i].gruppe, "MAIN");
    }
    ASSERT_EQ(p->presets.size(), 42u);
    for (int i = 0; i < 42; ++i)
        EXPECT_EQ(p->presets[i], kNamen[i]) << i;
}

TEST(Lorrim, GivenPresetsApplyTheirValues)
{
    Lor a;
    a.m.setzePreset(1);
    // The values are read in one string, in the order written here. The last number is presetNr,
    // so the text also proves that the engine remembers which preset it applied.
    EXPECT_EQ(a.j("[settings.color,settings.octave,settings.rate,settings.planing,settings.pedal,settings.gamelan,"
                  "settings.cycle,settings.breath,settings.haze,settings.clouds,settings.tide,settings.reflets,"
                  "settings.seed,settings.arp,settings.notes,presetNr].join(' ')"),
              "4 3 1 0 0 0 1 30 60 55 10 0 11 0 1 1");
    // Going back to preset 0 must put back each value that preset 1 moved: clouds, for one, goes
    // from 55 to 70 and seed from 11 to 7. The expected numbers equal the defaults in the profile
    // table.
    a.m.setzePreset(0);
    EXPECT_EQ(a.j("[settings.color,settings.octave,settings.rate,settings.planing,settings.pedal,settings.gamelan,"
                  "settings.cycle,settings.breath,settings.haze,settings.clouds,settings.tide,settings.reflets,"
                  "settings.seed,settings.arp,settings.notes].join(' ')"),
              "0 3 1 3 2 25 1 40 50 70 30 20 7 0 1");
}

TEST(Lorrim, DefaultLineFollowsItsFormula)
{
    Lor a;
    for (int i = 0; i < 48; ++i) {
        // Recomputes the line without the script's help. At column 0 the first sine is 0 and the
        // second is sin(1), so the height is 50 + 9.26, rounded to 59.
        int w = int(std::lround(50 + 30 * std::sin(3 * M_PI * i / 48) + 11 * std::sin(8 * M_PI * i / 48 + 1)));
        w = std::max(4, std::min(95, w));
        // Three columns make one step, so 21 to 23 are step 7 and 45 to 47 are step 15. The value
        // -1 marks a column with nothing drawn.
        if ((i >= 21 && i <= 23) || i >= 45)
            w = -1;
        EXPECT_EQ(a.j("String(line[" + std::to_string(i) + "])"), std::to_string(w)) << i;
    }
    // 65535 has all sixteen low bits set, one for each step: every gate starts on, even over the
    // two empty steps.
    EXPECT_EQ(a.j("String(gates)"), "65535");
}

TEST(Lorrim, GatesCloudsAndDrawingOverEmptySteps)
{
    Lor a;
    // Following is switched off so that the device's own scale is used, and the two density
    // settings are put where they hold back no step.
    a.setze({{"g_folgen", 0}, {"clouds", 100}, {"tide", 0}});
    // Clouds 100 and tide 0: every gated step with a height plays.
    for (int g = 0; g < 64; ++g) {
        // The step number runs on past the pattern, which repeats every 16 steps. Only steps 7 and
        // 15 have no height in the default line, so 23 and 31 are silent as well.
        const bool leer = (g % 16) == 7 || (g % 16) == 15;
        EXPECT_EQ(melodie(a, g) == "[]", leer) << g;
    }
    // A gate off silences its step whatever is drawn.
    a.m.rufe("action", {"gate", "4", "0"});
    // These three numbers are the same pattern step, 4, in its first, second and third pass, so
    // one gate has to silence all of them.
    for (int g : {4, 20, 36})
        EXPECT_EQ(melodie(a, g), "[]") << g;
    EXPECT_NE(melodie(a, 5), "[]");
    // On over an empty step: its columns take the nearest drawn height.
    a.m.rufe("action", {"gate", "7", "0"});
    // The gate was on from the start, so it is switched off first. The filling of empty columns is
    // tested on the change from off to on.
    a.m.rufe("action", {"gate", "7", "1"});
    // Columns 21 to 23 belong to step 7. Column 20, the last one of step 6, is the drawn neighbour
    // whose height they take.
    EXPECT_EQ(a.j("line.slice(21,24).join(' ')"), a.j("String(line[20])") + " " + a.j("String(line[20])") + " "
                                                       + a.j("String(line[20])"));
    EXPECT_NE(melodie(a, 7), "[]");
    // With nothing drawn at all it is 50.
    a.m.rufe("action", {"clear"});
    // Step 2 covers columns 6 to 8. After the clear there is no neighbour to copy from, which
    // leaves the middle height.
    a.m.rufe("action", {"gate", "2", "0"});
    a.m.rufe("action", {"gate", "2", "1"});
    EXPECT_EQ(a.j("line.slice(6,9).join(' ')"), "50 50 50");
    // Low clouds thin the line out, but not to nothing.
    Lor b;
    b.setze({{"g_folgen", 0}, {"clouds", 30}, {"tide", 0}});
    int gespielt = 0;
    for (int g = 0; g < 160; ++g)
        gespielt += melodie(b, g) != "[]";
    // Of the 160 steps 20 are empty in the line, so 140 could sound. The bounds demand at least 16
    // and allow at most 69, just under half.
    EXPECT_GT(gespielt, 15);
    EXPECT_LT(gespielt, 70);
}

TEST(Lorrim, SaveTextsOldAndNew)
{
    Lor a;
    const std::string t = a.j("Ferovin.encode(line,gates)");
    // Four characters of tag, then two hex digits for each of the 48 columns, then four hex digits
    // for the sixteen gates: 104 in all.
    EXPECT_EQ(t.size(), 4u + 96 + 4);
    EXPECT_EQ(t.substr(0, 4), "FRV2");
    // Position 100 is just behind the tag and the 96 line digits, where the gates begin. The text
    // ffff is 65535, all gates on.
    EXPECT_EQ(t.substr(100), "ffff");
    // The older text without gates loads with every gate on.
    a.m.rufe("action", {"gate", "3", "0"});
    // Gate 3 was switched off just before, so the loading has something to undo: the old form
    // carries no gates and must set them all, not keep the ones in use.
    EXPECT_EQ(a.j("String(geraetLaden('FRV1'+'" + t.substr(4, 96) + "'))"), "true");
    EXPECT_EQ(a.j("String(gates)"), "65535");
    EXPECT_EQ(a.j("Ferovin.encode(line,gates)"), t);
    // Damaged texts are refused and change nothing.
    for (const char* d : {"FRV2", "FRV3", "FRV1ff", "FRV2zz", "FRV1646464"})
        EXPECT_EQ(a.j(std::string("String(geraetLaden('") + d + "'))"), "false") << d;
    // This text has the right tag and the right length, so only the range check can refuse it.
    std::string hoch = "FRV1";
    for (int i = 0; i < 48; ++i)
        hoch += "64"; // 100 is above the range
    EXPECT_EQ(a.j("String(geraetLaden('" + hoch + "'))"), "false");
    // Comparing the whole encoded text after all refusals shows that none of them left a partly
    // loaded line or changed gates behind.
    EXPECT_EQ(a.j("Ferovin.encode(line,gates)"), t);
}

TEST(Lorrim, FollowedScalesAndTheirStandIns)
{
    Lor a;
    // D major followed as a 12-tone scale: used as it stands.
    EXPECT_EQ(a.j("JSON.stringify(Ferovin.scale(settings,{root:50,period:1200,stufen:[0,200,400,500,700,900,1100,1200],"
                  "name:'major'}))"),
              "{\"set\":[0,2,4,5,7,9,11],\"base\":50,\"name\":\"major\",\"mapped\":false,\"color\":-1}");
    // A 19-step scale: the colour most like its rounded classes plays, marked as mapped.
    std::string st = "[";
    // Step i lies at i * 1200 / 19 cents, rounded to three decimals: 63.158 for step 1. The loop
    // includes step 19, the octave at 1200, as the followed message does for its other scales.
    for (int i = 0; i <= 19; ++i)
        st += (i ? "," : "") + std::to_string(std::lround(i * 1200.0 / 19 * 1000) / 1000.0);
    st += "]";
    const std::string sk = a.j("JSON.stringify(Ferovin.scale(settings,{root:48,period:1200,stufen:" + st + ",name:'19'}))");
    EXPECT_NE(sk.find("\"mapped\":true"), std::string::npos) << sk;
    // Brute force: the Jaccard best of the eight colours against the same classes.
    const std::string best = a.j(
        "(function(){var st=" + st + ".slice(0,19),pcs=[];st.forEach(function(c){var p=Math.round(c/100)%12;"
        "if(pcs.indexOf(p)<0)pcs.push(p);});var b=0,bw=-1;for(var c=0;c<8;c++){var s=Ferovin.COLORS[c][2],n=0;"
        "s.forEach(function(x){if(pcs.indexOf(x)>=0)n++;});var w=n/(pcs.length+s.length-n);if(w>bw){bw=w;b=c;}}"
        "return String(b);})()");
    // The closing brace ties the match to the end of the object, where the colour is written.
    EXPECT_NE(sk.find("\"color\":" + best + "}"), std::string::npos) << sk << " " << best;
    // A colour with a pentatonic leader is that set, not a stand-in.
    EXPECT_NE(a.j("JSON.stringify(Ferovin.scale(settings,{root:48,period:1200,stufen:[0,200,400,700,900,1200],name:'p'}))")
                  .find("\"mapped\":false"),
              std::string::npos);
}

TEST(Lorrim, ShapesMotifsAndGrowingLines)
{
    Lor a;
    const std::string vorher = a.j("Ferovin.encode(line,gates)");
    // Shape 1 is its own inverse: applied twice it must give back the line and the gates exactly.
    a.m.rufe("action", {"shape", "1"});
    a.m.rufe("action", {"shape", "1"});
    EXPECT_EQ(a.j("Ferovin.encode(line,gates)"), vorher);
    a.m.rufe("action", {"gate", "0", "0"});
    a.m.rufe("action", {"shape", "3"});
    // Bit g belongs to step g. Gate 0 off is 65534, and shape 3 moves the gap on by one step,
    // giving 65533. The gates have to travel with the line.
    EXPECT_EQ(a.j("String(gates)"), std::to_string(0xffff & ~2));
    a.m.rufe("action", {"undo"});
    // Undo brings back the gates from before the shape, with the gap at step 0 again, so an undo
    // step holds more than the line.
    EXPECT_EQ(a.j("String(gates)"), std::to_string(0xffff & ~1));
    a.m.rufe("action", {"motif", "0"});
    EXPECT_EQ(a.j("line.slice(0,6).join(' ')"), "-1 -1 -1 84 84 84");
    a.m.rufe("action", {"lorrim"});
    const std::string l1 = a.j("line.join(',')");
    a.m.rufe("action", {"lorrim"});
    EXPECT_NE(a.j("line.join(',')"), l1);
    EXPECT_EQ(a.j("String(line.every(function(v){return v===-1||(v>=3&&v<=96);}))"), "true");
    // A shape that changes nothing leaves the undo step alone.
    a.m.rufe("action", {"clear"});
    // Taken after the clear, when the line is already empty and shape 0 has nothing to alter.
    // Storing an undo step for it would overwrite the one that can bring the cleared line back.
    const std::string u = a.j("JSON.stringify(undoLine)");
    a.m.rufe("action", {"shape", "0"});
    EXPECT_EQ(a.j("JSON.stringify(undoLine)"), u);
    EXPECT_EQ(a.m.jsFehler(), 0) << a.m.letzterFehler();
}

TEST(Lorrim, DrawnLineSurvivesTheEngineState)
{
    Lor a;
    a.m.rufe("action", {"motif", "3"});
    // The gate makes the state differ from the default 65535, so a state that saved only the line
    // would be noticed below.
    a.m.rufe("action", {"gate", "5", "0"});
    const std::string z = a.m.zustand();
    ASSERT_NE(z.find("\"line\":\"FRV2"), std::string::npos) << z;
    Lor b;
    b.m.setzeZustand(z);
    EXPECT_EQ(b.j("Ferovin.encode(line,gates)"), a.j("Ferovin.encode(line,gates)"));
    // States without the key, and damaged ones, keep the default line.
    for (const char* d : {"{\"v\":1,\"presets\":\"\"}", "{\"line\":\"FRV2ff\"}", "{\"line\":\"FRV2\\\"+x\"}",
                          "{\"line\":\"FRV9zz\"}", "{\"line\":"}) {
        Lor c;
        // A new engine for each text, so that a value taken over from one of them cannot hide
        // behind the next.
        c.m.setzeZustand(d);
        EXPECT_EQ(c.j("Ferovin.encode(line,gates)"), c.j("Ferovin.encode(Ferovin.defaultLine(),65535)")) << d;
        EXPECT_EQ(c.m.jsFehler(), 0) << c.m.letzterFehler();
    }
    std::mt19937 zufall(9);
    for (int i = 0; i < 300; ++i) {
        // Up to 109 random characters follow the tag. That range includes the two valid lengths,
        // 96 for the first form and 100 for the second, as well as texts too short or too long.
        // The fixed seed repeats the same 300 texts.
        std::string t = "{\"line\":\"FRV" + std::string(zufall() % 2 ? "1" : "2");
        const int n = int(zufall() % 110);
        for (int k = 0; k < n; ++k)
            t += char(zufall() % 2 ? "0123456789abcdef"[zufall() % 16] : char(zufall() % 96 + 32));
        b.m.setzeZustand(t);
    }
    EXPECT_EQ(b.m.jsFehler(), 0) << b.m.letzterFehler();
    // Some texts may be accepted, so the test asks only for what must hold afterwards: 48 columns
    // between -1 and 99 and gates that fit sixteen bits.
    EXPECT_EQ(b.j("String(line.length===48&&line.every(function(v){return v>=-1&&v<=99;})&&gates>=0&&gates<=65535)"),
              "true");
}

TEST(Lorrim, EveryPresetRendersBalancedDistinctAndRepeatably)
{
    std::vector<std::vector<SeqMidi>> erste(42);
    std::set<std::vector<int>> verschieden;
    for (int lauf = 0; lauf < 2; ++lauf) {
        for (int pr = 0; pr < 42; ++pr) {
            // The second run repeats only presets 0, 5, 10 and so on up to 40, nine of them, to
            // keep the test short.
            if (lauf == 1 && pr % 5 != 0)
                continue;
            // Each preset in an engine of its own: what it plays owes nothing to the one before.
            Lor a;
            a.setze({{"g_folgen", 0}});
            a.m.setzePreset(pr);
            auto m = a.spiele();
            EXPECT_EQ(a.m.jsFehler(), 0) << kNamen[pr] << ": " << a.m.letzterFehler();
            if (lauf == 1) {
                // Fatal on purpose, since the loop below indexes the first run's notes by the
                // second run's count.
                ASSERT_EQ(m.size(), erste[pr].size()) << kNamen[pr];
                for (std::size_t i = 0; i < m.size(); ++i)
                    EXPECT_TRUE(m[i].zeit == erste[pr][i].zeit && m[i].daten1 == erste[pr][i].daten1) << kNamen[pr];
                continue;
            }
            std::map<int, int> offen;
            std::vector<int> folge;
            int an = 0;
            for (const auto& x : m) {
                ASSERT_LE(x.daten1, 127);
                if (x.status == 144) {
                    ++an;
                    // Packs tick and pitch into one number, which stays unambiguous because
                    // pitches are below 128: note 60 on tick 48 becomes 6204.
                    folge.push_back(int(x.zeit / kTick) * 128 + x.daten1);
                    // The postfix increment returns the count before this note, so anything but 0
                    // means the pitch was struck again while still sounding.
                    EXPECT_EQ(offen[x.daten1]++, 0) << kNamen[pr];
                } else if (x.status == 128) {
                    // Here the count before must be 1. A note-off with no note-on before it would
                    // find 0.
                    EXPECT_EQ(offen[x.daten1]--, 1) << kNamen[pr];
                }
            }
            for (const auto& [n, k] : offen)
                EXPECT_EQ(k, 0) << kNamen[pr] << " note " << n;
            EXPECT_GE(an, 8) << kNamen[pr];
            // The insert reports false when an earlier preset already produced the same ticks and
            // pitches, so two presets that sound alike fail here.
            EXPECT_TRUE(verschieden.insert(folge).second) << kNamen[pr];
            erste[pr] = std::move(m);
        }
    }
}
