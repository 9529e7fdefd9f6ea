// Script device profiles built from stand-in scripts: rows, groups, steps,
// presets, the preludes of Yendle and Kobrast, scripts that fail or hang
// while loading, and the once-per-process accessors.
#include "SeqProfile.h"
#include "StandIn.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace qivvst;

TEST(SeqProfile, GroupRuleAndLines)
{
    // A numbered group needs one of the letters n, v or s, then digits, an underscore and at least
    // one more character. So n1_on is a step, while n1, s1_ and n_root fall back to MAIN, as does
    // x1_a with its other letter. For corners the beginning of the word is enough.
    const std::vector<std::pair<std::string, std::string>> faelle = {
        {"n12_degree", "STEPS"}, {"v0_rate", "VOICES"},     {"corner", "CORNERS"}, {"corner2", "CORNERS"},
        {"s1_", "MAIN"},         {"s1_a", "STATEMENTS"},    {"n1_on", "STEPS"},    {"n_root", "MAIN"},
        {"wa_on", "MAIN"},       {"v_folgen", "MAIN"},      {"n1", "MAIN"},        {"corne", "MAIN"},
        {"s15_degree", "STATEMENTS"}, {"x1_a", "MAIN"},     {"", "MAIN"},
    };
    for (const auto& [id, gruppe] : faelle)
        EXPECT_EQ(gruppeVon(id), gruppe) << id;
    // Empty lines are dropped, wherever they stand, so line numbers of the text are not kept.
    EXPECT_EQ(zeilen("a\n\nb\n"), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(zeilen("").empty());
    EXPECT_TRUE(zeilen("\n\n").empty());
}

TEST(SeqProfile, RowsStepsAndPresetsFromTheScriptsOwnTables)
{
    // The fourth row carries a line break inside its id, a text as minimum and '1e0' as default,
    // to show how rows are read when a field does not fit.
    const char* skript = R"JS(
var PARAMS = [
  {id: 'n12_degree', name: 'Step 13 Degree', min: -7, max: 14, init: 3},
  {id: 'x', name: 'X', min: 0, max: 1, init: 0.5},
  {id: 'y', name: 'Y', min: 0, max: 10, init: 3},
  {id: 'kurz\nz', name: 'Z', min: 'a', max: 2, init: '1e0'},
  {id: 'corner', name: 'C', min: 0, max: 3, init: 1.0000000001}
];
var FACTORY_RECIPES = [{name: 'Eins'}, {name: ''}, {name: 'Zwei'}];
)JS";
    const SeqProfil p = profilAusSkript(Geraet::gradel, "gradel", "GRADEL", standIn(skript));
    EXPECT_EQ(p.id, "gradel");
    EXPECT_EQ(p.name, "GRADEL");
    EXPECT_TRUE(p.startPreset);
    EXPECT_TRUE(p.grundSenden);
    ASSERT_EQ(p.params.size(), 5u);
    const auto& n = p.params[0];
    EXPECT_EQ(n.id, "n12_degree");
    EXPECT_EQ(n.name, "Step 13 Degree");
    EXPECT_EQ(n.gruppe, "STEPS");
    EXPECT_EQ(n.min, -7);
    EXPECT_EQ(n.max, 14);
    EXPECT_EQ(n.vorgabe, 3);
    // Stepped means that minimum, maximum and default are whole numbers: -7, 14 and 3 here. The
    // 0.5 of row x makes that one continuous.
    EXPECT_TRUE(n.gestuft);
    EXPECT_FALSE(p.params[1].gestuft);
    EXPECT_TRUE(p.params[2].gestuft);
    // "kurz" alone is a line of one field: skipped; a field that is no number reads as 0.
    EXPECT_EQ(p.params[3].id, "z");
    EXPECT_EQ(p.params[3].min, 0);
    EXPECT_EQ(p.params[3].vorgabe, 1);
    // The default 1.0000000001 still counts as whole, so a tiny rounding error does not turn a
    // stepped row into a continuous one.
    EXPECT_TRUE(p.params[4].gestuft);
    EXPECT_EQ(p.params[4].gruppe, "CORNERS");
    // The recipe without a name is left out and the next one moves up, so "Zwei" has index 1 here
    // but 2 in the script's table.
    EXPECT_EQ(p.presets, (std::vector<std::string>{"Eins", "Zwei"}));

    // Other devices read their presets by their own expression, or have none.
    const char* vrell = "var PARAMS = []; var CAT_OF = {B: 'DARK'};"
                        "var PRESETS = [{name: 'A'}, {name: 'B'}];";
    // The category comes from CAT_OF: B is listed there as DARK, while A has no entry and falls
    // back to MODES. The bytes C2 B7 are the middle dot in UTF-8.
    const SeqProfil v = profilAusSkript(Geraet::vrell, "vrell", "VRELL", standIn(vrell));
    EXPECT_EQ(v.presets, (std::vector<std::string>{"MODES \xC2\xB7 A", "DARK \xC2\xB7 B"}));
    EXPECT_FALSE(v.startPreset);
    const char* mabrik = "var PARAMS = [{id: 'a', name: 'A', min: 0, max: 1, init: 0}]; var PRESETS = [{n: 'x'}];";
    const SeqProfil m = profilAusSkript(Geraet::mabrik, "mabrik", "MABRIK", standIn(mabrik));
    EXPECT_EQ(m.params.size(), 1u);
    // This script does have a PRESETS table, but for Mabrik it is not read.
    EXPECT_TRUE(m.presets.empty());
    const char* ovelt = "var PDEF = [{k: 'n_root', n: 'Root', mn: 0, mx: 127, d: 48}]; var PRESETS = [{n: 'x'}];";
    // Ovelt's rows come from PDEF with its short keys, and its presets take their name from n
    // instead of name.
    const SeqProfil o = profilAusSkript(Geraet::ovelt, "ovelt", "TILVANE", standIn(ovelt));
    ASSERT_EQ(o.params.size(), 1u);
    EXPECT_EQ(o.params[0].gruppe, "MAIN");
    EXPECT_EQ(o.presets, (std::vector<std::string>{"x"}));

    // The factory runs the same script.
    auto motor = p.fabrik();
    ASSERT_TRUE(motor->bereit());
    // The script's own table still has its five entries; splitting into lines touches only the
    // profile.
    EXPECT_EQ(motor->js("String(PARAMS.length)"), "5");
}

TEST(SeqProfile, PreludesOfYendleAndKobrast)
{
    struct Fall {
        Geraet g;
        std::size_t zeilen;
        std::string erste, letzte;
        double min, max, vorgabe;
    };
    for (const Fall& f : {Fall{Geraet::yendle, 23, "style", "fills", 0, 100, 0},
                          Fall{Geraet::kobrast, 14, "bias", "g_folgen", 0, 1, 1}}) {
        // The script is empty, so the rows can only come from the prelude that vorspannFuer gives
        // for the device.
        const SeqProfil p = profilAusSkript(f.g, geraetId(f.g), "X", standIn(""));
        ASSERT_EQ(p.params.size(), f.zeilen);
        EXPECT_EQ(p.params.front().id, f.erste);
        EXPECT_EQ(p.params.back().id, f.letzte);
        EXPECT_EQ(p.params.back().min, f.min);
        EXPECT_EQ(p.params.back().max, f.max);
        EXPECT_EQ(p.params.back().vorgabe, f.vorgabe);
        EXPECT_TRUE(p.presets.empty());
        for (const auto& r : p.params) {
            EXPECT_TRUE(r.gestuft) << r.id;
            EXPECT_EQ(r.gruppe, "MAIN") << r.id;
        }
        EXPECT_TRUE(vorspannFuer(f.g).find("var PDEF") != std::string::npos);
    }
    const SeqProfil y = profilAusSkript(Geraet::yendle, "yendle", "YENDLE", standIn(""));
    EXPECT_EQ(y.params[1].name, "Yendlify");
    // These checks go by position, so a row inserted or moved in the prelude shows up here even if
    // the first and last row stay the same.
    EXPECT_EQ(y.params[16].id, "seed");
    EXPECT_EQ(y.params[16].max, 9999);
    const SeqProfil k = profilAusSkript(Geraet::kobrast, "kobrast", "KOBRAST", standIn(""));
    EXPECT_EQ(k.params[0].name, "Kobrast");
    EXPECT_EQ(k.params[0].min, -100);
    EXPECT_EQ(k.params[1].max, 512);
    EXPECT_TRUE(vorspannFuer(Geraet::gradel).empty());
}

TEST(SeqProfile, ScriptThatThrowsOrHangsWhileLoadingGivesNoRows)
{
    // The first script throws before PARAMS gets its value. The second fills both tables
    // completely and then hangs, so it shows that finished tables are dropped too when loading
    // does not come to an end.
    for (const char* s : {"throw new Error('kaputt'); var PARAMS = [{id: 'a', name: 'A', min: 0, max: 1, init: 0}];",
                          "var PARAMS = [{id: 'a', name: 'A', min: 0, max: 1, init: 0}];"
                          "var FACTORY_RECIPES = [{name: 'x'}]; while (true) {}"}) {
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = threadSekunden();
        const SeqProfil p = profilAusSkript(Geraet::gradel, "gradel", "GRADEL", standIn(s));
        // The narrow bound is in CPU time, which a busy machine does not stretch; the wide one in
        // wall-clock time only catches a real hang.
        EXPECT_LE(threadSekunden() - c0, 2.0);
        EXPECT_LE(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 15.0);
        EXPECT_TRUE(p.params.empty()) << s;
        EXPECT_TRUE(p.presets.empty()) << s;
        // The factory is set even when loading failed, so it can be called without testing for an
        // empty function.
        ASSERT_TRUE(p.fabrik);
    }
}

TEST(SeqProfile, AccessorBuildsOncePerProcessAlsoFromTwoThreads)
{
    const SeqProfil* a = nullptr;
    const SeqProfil* b = nullptr;
    // Both threads may be the first to ask. Equal addresses show that they got one and the same
    // profile, and the joins come first so that a and b are written before they are read.
    std::thread t1([&] { a = skriptProfil(Geraet::logrith); });
    std::thread t2([&] { b = skriptProfil(Geraet::logrith); });
    t1.join();
    t2.join();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(skriptProfil(Geraet::logrith), a);
    EXPECT_NE(skriptProfil(Geraet::vrell), a);
    EXPECT_EQ(a->id, "logrith");
    EXPECT_EQ(a->name, "LOGRITH");
    // The shown name need not match the id: Ovelt goes by TILVANE.
    EXPECT_EQ(skriptProfil(Geraet::ovelt)->name, "TILVANE");
    // Until its script is built in, the device has no rows and a dead engine.
    if (eingebautesSkript(Geraet::logrith).text == nullptr) {
        EXPECT_TRUE(a->params.empty());
        // Even without a script the factory returns an engine object, and bereit() tells that it
        // cannot play.
        EXPECT_FALSE(a->fabrik()->bereit());
    }
}
