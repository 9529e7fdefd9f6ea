// Zibble on its real embedded script through the script engine: profile and
// presets, shuffle, stop bars, the masks text, masks restored against host
// values, the host's preset numbering, and every preset rendered.
#include "JsSeqMotor.h"
#include "SkriptPruefling.h"
#include "SeqProfile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace qivvst;

namespace {

// A beat has 24000 samples, so 192 ticks or three steps of 64; a bar of twelve steps has 768
// ticks.
constexpr int64_t kTick = 125; // samples per tick at 120 bpm and 48 kHz

struct Zbl : qivtest::SkriptPruefling {
    Zbl() : SkriptPruefling(Geraet::zibble) {}
    std::vector<SeqMidi> spiele(int bars = 8) { return spieleTakte(bars, kTick); }
    // Number of events of step g.
    int zahl(int g)
    {
        // Asks the script directly for one step without running the transport, so pattern rules
        // can be tested apart from timing and MIDI output.
        return std::stoi(j("String(Zibble.events(settings,masks," + std::to_string(g) + ",null).length)"));
    }
};

// The order counts: the profile test compares by index, and entry i is the preset that
// setzePreset(i) selects.
const char* const kNamen[72] = {
    "SUNDAY RISE", "BACK PEW", "CORNER PEW", "HALLWAY LIGHT", "RED CARPET", "TAMBOURINE HUSH", "BALCONY CHOIR",
    "STAINED GLASS", "CANDLE ROW", "GOOD MORNING ROOM", "OFFERING PLATE", "HYMNAL STEPS", "BASEMENT LAMP",
    "SMOKE RING", "LATE SET", "VELVET ROPE", "SMALL HOURS", "COAT CHECK", "BRASS DOOR", "BACK BOOTH", "NEON HUM",
    "SPOTLIGHT DUST", "CARDBOARD MOON", "ENCORE HAZE", "NIGHT BUS", "TOUR VAN", "GAS STATION", "DUST HIGHWAY",
    "MOTEL NEON", "LONG HAUL", "REST STOP", "TAIL LIGHTS", "RAIN ON TIN", "DAWN SHIFT", "MILE MARKER", "FLAT TIRE",
    "LINEN LANTERN", "CEDAR STEP", "BRASS THIMBLE", "INK WELL HALL", "COPPER LATCH", "MAPLE CELLAR", "QUIET FERRY",
    "SALT CHAPEL", "VELVET GRAVEL", "CHALK WINDOW", "PINE LANTERN", "SOFT ANVIL", "MORNING DEW", "BEE HUM",
    "WICKER CHAIR", "SPRINKLER TICK", "TRELLIS CLIMB", "PEACH TREE", "GRAVEL PATH", "LEMON WIND", "BIRDBATH",
    "KITE STRING", "PORCH SWING", "CLOVER FIELD", "CRANE SHADOW", "TIDE TABLE", "ROPE BURN", "FOG HORN",
    "RUST BUCKET", "CARGO NET", "SALT LAMP", "NIGHT FERRY", "ANCHOR CHAIN", "WET PLANKS", "LAST WHISTLE",
    "PIER LIGHTS"};

} // namespace

TEST(Zibble, ProfileRowsAndPresets)
{
    const SeqProfil* p = seqProfilZibble();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->id, "zibble");
    EXPECT_EQ(p->name, "ZIBBLE");
    struct Z {
        const char* id;
        const char* name;
        double min, max, init;
    };
    // Rows are compared by position, so order, ranges and defaults are all fixed here. The preset
    // row reaches 72 and not 71 because the script counts presets from 1 and its default is 0.
    const Z z[] = {{"form", "Form", 0, 11, 0},         {"left", "Left Pattern", 0, 9, 0},
                   {"right", "Right Style", 0, 9, 0},  {"feel", "Feel", 0, 1, 0},
                   {"heat", "Heat", 0, 100, 35},       {"crush", "Crush", 0, 100, 40},
                   {"choir", "Choir", 0, 100, 50},     {"layback", "Lay Back", 0, 100, 20},
                   {"dyn", "Dynamics", 0, 100, 60},    {"length", "Length", 10, 100, 70},
                   {"balance", "Balance", 0, 100, 50}, {"octave", "Octave", 0, 4, 2},
                   {"key", "Key", 0, 11, 0},           {"lsemi", "Left Semi", -24, 24, 0},
                   {"rsemi", "Right Semi", -24, 24, 0}, {"preset", "Preset", 0, 72, 0},
                   {"mute", "Mute", 0, 1, 0},          {"g_folgen", "Follow Maestrel", 0, 1, 1}};
    // Stops the test on a wrong count, so the loop cannot read past the end of the list.
    ASSERT_EQ(p->params.size(), 18u);
    for (std::size_t i = 0; i < 18; ++i) {
        EXPECT_EQ(p->params[i].id, z[i].id);
        EXPECT_EQ(p->params[i].name, z[i].name);
        EXPECT_EQ(p->params[i].min, z[i].min);
        EXPECT_EQ(p->params[i].max, z[i].max);
        EXPECT_EQ(p->params[i].vorgabe, z[i].init);
    }
    ASSERT_EQ(p->presets.size(), 72u);
    for (int i = 0; i < 72; ++i)
        EXPECT_EQ(p->presets[i], kNamen[i]) << i;
}

TEST(Zibble, HostPresetIAppliesScriptPresetIPlusOne)
{
    Zbl a;
    a.m.setzePreset(0);
    // Reads the settings back from the script instead of the host, which shows that the preset
    // really arrived there and that host index 0 became script preset 1.
    EXPECT_EQ(a.j("[settings.preset,settings.form,settings.left,settings.right,settings.feel,settings.heat,"
                  "settings.crush,settings.choir,settings.layback].join(' ')"),
              "1 2 4 0 0 45 25 70 30");
    // Answers on 5 and 11 over the STAB calls, stop bar 7.
    EXPECT_EQ(a.j("masks.R.join('')"), "100102100102");
    EXPECT_EQ(a.j("masks.S.join('')"), "0000000100000000");
    // A second index rules out that preset 1 was reached only as a special case of 0: host 13
    // gives 14.
    a.m.setzePreset(13);
    EXPECT_EQ(a.j("String(settings.preset)"), "14");
}

TEST(Zibble, ShuffleSkipsTheMiddleOfEveryBeat)
{
    Zbl a;
    a.setze({{"g_folgen", 0}, {"feel", 1}, {"heat", 100}});
    // Steps 1 and 4 are both middle steps, since 1 % 3 and 4 % 3 are 1. Setting them in the mask
    // gives the shuffle something to suppress; otherwise their silence could come from an empty
    // mask.
    a.m.rufe("action", {"mask", "R", "1", "1"});
    a.m.rufe("action", {"mask", "R", "4", "2"});
    for (int g = 0; g < 96; ++g) {
        if (g % 3 == 1) {
            EXPECT_EQ(a.zahl(g), 0) << g;
        }
    }
    // And in the rendered MIDI no note-on starts a middle step (grace notes of
    // the next step fall in its last 20 ticks).
    for (const auto& x : a.spiele(2))
        if (x.status == 144) {
            // t / 64 is the step and t % 64 the tick within it. A note at tick 70 is tick 6 of
            // step 1 and fails; one at tick 109 is tick 45 of that step and passes as a grace note
            // for step 2.
            const int64_t t = x.zeit / kTick;
            EXPECT_FALSE((t / 64) % 3 == 1 && t % 64 < 40) << t;
        }
}

TEST(Zibble, AStopBarPlaysOnlyItsFirstStep)
{
    Zbl a;
    a.setze({{"g_folgen", 0}, {"left", 7}, {"heat", 100}});
    a.m.rufe("action", {"mask", "S", "2", "1"});
    // Bar 2 begins at step 2 * 12 = 24, counting from 0. Its first step has to sound, or the
    // silence checked after it would prove nothing.
    EXPECT_GT(a.zahl(24), 0);
    for (int s = 1; s < 12; ++s)
        EXPECT_EQ(a.zahl(24 + s), 0) << s;
    // The PEDAL hold on the stop bar's first step: root and octave, a bar and four steps long.
    EXPECT_EQ(a.j("JSON.stringify(Zibble.events(settings,masks,24,null).filter(function(e){return e.hand===0;})"
                  ".map(function(e){return e.len;}))"),
              "[1024,1024]");
    EXPECT_GT(a.zahl(27), -1);
    EXPECT_GT(a.zahl(36), 0); // the next bar plays again
}

TEST(Zibble, MasksTextRoundTripsAndRefusesBadValues)
{
    Zbl a;
    a.m.rufe("action", {"mask", "R", "3", "2"});
    a.m.rufe("action", {"mask", "L", "5", "0"});
    a.m.rufe("action", {"mask", "S", "15", "1"});
    const std::string t = a.j("Zibble.encode(masks)");
    // Four characters of prefix and 13 hex digits: three for twelve on-off steps, six for the
    // twelve R steps at two bits each, four for the 16 bars of S.
    ASSERT_EQ(t.size(), 17u);
    EXPECT_EQ(a.j("Zibble.encode(Zibble.decodeAll('" + t + "'))"), t);
    // An R value of 3 on step 0, a short or long text: refused.
    EXPECT_EQ(a.j("String(Zibble.decodeAll('ZBL1fff0000030000'))"), "null");
    EXPECT_EQ(a.j("String(Zibble.decodeAll('ZBL1fff000002000'))"), "null");
    EXPECT_EQ(a.j("String(Zibble.decodeAll('ZBL1fff00000200000'))"), "null");
    // The counterpart with value 2 and the right length is accepted, so the refusals above come
    // from the one thing changed in each text.
    EXPECT_NE(a.j("String(Zibble.decodeAll('ZBL1fff0000020000'))"), "null");
}

TEST(Zibble, RestoredMasksSurviveHostValuesForLeft)
{
    Zbl a;
    a.m.rufe("action", {"mask", "L", "1", "1"});
    a.m.rufe("action", {"mask", "R", "2", "2"});
    const std::string z = a.m.zustand();
    ASSERT_NE(z.find("\"masks\":\"ZBL1"), std::string::npos) << z;
    Zbl b;
    b.m.setzeZustand(z);
    // The order imitates a host that sends its parameter values after the saved state. As engine c
    // shows below, a new left pattern normally rewrites the left mask; right after a restore it
    // must not, although the setting itself is taken.
    b.m.setzeParam("left", 3);
    b.m.setzeParam("right", 2);
    EXPECT_EQ(b.j("Zibble.encode(masks)"), a.j("Zibble.encode(masks)"));
    EXPECT_EQ(b.j("String(settings.left)"), "3");
    // Without a restore, a new left pattern resets the left mask.
    Zbl c;
    c.m.rufe("action", {"mask", "L", "1", "0"});
    c.m.setzeParam("left", 1);
    EXPECT_EQ(c.j("masks.L.join('')"), "100100100100");
    // Damaged states never raise a script error.
    std::mt19937 zufall(3);
    // Each text is left unclosed and gets 0 to 19 random characters. The quote in the alphabet can
    // end the mask early, and x is no hex digit. The 18 is the length of that alphabet and must
    // change with it.
    for (int i = 0; i < 300; ++i) {
        std::string t = "{\"masks\":\"ZBL1";
        const int n = int(zufall() % 20);
        for (int k = 0; k < n; ++k)
            t += "0123456789abcdef\"x"[zufall() % 18];
        b.m.setzeZustand(t);
    }
    EXPECT_EQ(b.m.jsFehler(), 0) << b.m.letzterFehler();
    // Besides raising no error, a damaged text must not leave values outside 0 to 2 in the mask.
    EXPECT_EQ(b.j("String(masks.R.every(function(v){return v>=0&&v<=2;}))"), "true");
}

TEST(Zibble, EveryPresetRendersBalancedDistinctAndRepeatably)
{
    std::vector<std::vector<SeqMidi>> erste(72);
    std::set<std::vector<int>> verschieden;
    for (int lauf = 0; lauf < 2; ++lauf) {
        for (int pr = 0; pr < 72; ++pr) {
            // The second pass repeats only every seventh preset, eleven of the 72, to keep the run
            // short.
            if (lauf == 1 && pr % 7 != 0)
                continue;
            // Each preset in an engine of its own: what it plays owes nothing to the one before.
            Zbl a;
            a.setze({{"g_folgen", 0}});
            a.m.setzePreset(pr);
            auto m = a.spiele();
            EXPECT_EQ(a.m.jsFehler(), 0) << kNamen[pr] << ": " << a.m.letzterFehler();
            if (lauf == 1) {
                // Sizes are compared first so that the loop cannot index past the stored run.
                // Times and first data bytes must then agree event by event.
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
                    // Packs start tick and key into one number: tick 64 with key 60 gives 64 * 128
                    // + 60 = 8252. Keys stay below 128, so two different pairs cannot share a
                    // number.
                    folge.push_back(int(x.zeit / kTick) * 128 + x.daten1);
                    // The counter is read before it changes: a note-on must find 0 and a note-off
                    // 1. That catches a key struck again while it sounds and a note-off without a
                    // note.
                    EXPECT_EQ(offen[x.daten1]++, 0) << kNamen[pr];
                } else if (x.status == 128) {
                    EXPECT_EQ(offen[x.daten1]--, 1) << kNamen[pr];
                }
            }
            // A count left above 0 would be a note still hanging at the end of the render.
            for (const auto& [n, k] : offen)
                EXPECT_EQ(k, 0) << kNamen[pr] << " note " << n;
            EXPECT_GE(an, 8) << kNamen[pr];
            // insert reports false if the same sequence is already in the set, so two presets that
            // play alike fail here.
            EXPECT_TRUE(verschieden.insert(folge).second) << kNamen[pr];
            erste[pr] = std::move(m);
        }
    }
}

TEST(Zibble, AFailedSaveIsTriedThreeTimesMore)
{
    Zbl a;
    // Past the start's slot reads.
    a.m.rechneBis(a.m.jetzt() + 15 * 48000);
    // A slot that refuses its first two writes, then keeps the text.
    a.j("var __versuche=[],__gehalten='';patcher.getnamed=function(n){__versuche.push(__now);"
        "if(__versuche.length<=2)throw 'busy';return {valid:true,message:function(t){__gehalten=t;}};}");
    const int64_t t0 = a.m.jetzt();
    a.m.setzeParam("left", 3);
    a.m.rechneBis(t0 + 3 * 48000);
    // The clock counts samples at 48 kHz while the script's __now is in milliseconds, hence the
    // division by 48.
    const double ms0 = double(t0) / 48.0;
    // The first write comes 500 ms after the change and each retry 500 ms after the failure before
    // it, so the third attempt, at 1500, succeeds.
    EXPECT_EQ(a.j("__versuche.map(function(t){return Math.round(t-" + std::to_string(ms0) + ");}).join(' ')"),
              "500 1000 1500");
    // The remembered text must match what the slot holds, and it is updated only through a write
    // that succeeded.
    EXPECT_EQ(a.j("String(__gehalten===Zibble.encode(masks)&&gespeichert===__gehalten)"), "true");
    // A slot that never takes it: the first write and three more, then it gives up.
    a.j("__versuche=[];patcher.getnamed=function(n){__versuche.push(__now);return null;}");
    const std::string vorher = a.j("gespeichert");
    a.m.setzeParam("left", 0);
    // Five seconds would leave room for about ten attempts at that pace, so a count of four shows
    // that the script really stopped.
    a.m.rechneBis(a.m.jetzt() + 5 * 48000);
    EXPECT_EQ(a.j("String(__versuche.length)"), "4");
    // After giving up, the remembered text still names the last one stored; otherwise the lost
    // change would look saved.
    EXPECT_EQ(a.j("gespeichert"), vorher);
    // The thrown 'busy' has to be caught within the script and not counted as an error.
    EXPECT_EQ(a.m.jsFehler(), 0) << a.m.letzterFehler();
}
