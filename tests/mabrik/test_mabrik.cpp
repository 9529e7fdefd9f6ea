// Mabrik on its real embedded script through the script engine: the hash,
// the step rules, the row text, the generated rows, and the shared host
// layer's position handling and follower.
#include "JsSeqMotor.h"
#include "SeqProfile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace qivvst;

namespace {

// At 120 bpm a quarter note is 24000 samples, hence 192 ticks; a sixteenth is 48 ticks and a bar
// of 4/4 is 768. The tick numbers in the tests below rest on this.
constexpr int64_t kTick = 125; // samples per tick at 120 bpm and 48 kHz

// Owns one engine, started and checked for readiness. Tests that need a clean state, such as those
// for damaged texts or repeatability, build a new one each time.
struct Mab {
    JsSeqMotor m{Geraet::mabrik};
    Mab()
    {
        EXPECT_TRUE(m.bereit()) << m.letzterFehler();
        m.init();
        EXPECT_EQ(m.js("String(ready)"), "true") << m.letzterFehler();
    }
    void setze(const std::map<std::string, double>& w)
    {
        // The map hands out its entries sorted by name, so parameters are set in that order and
        // not in the order a test writes them.
        for (const auto& [k, v] : w)
            m.setzeParam(k, v);
    }
    void lauf(bool an) { m.rufe("__run", {an ? "1" : "0"}); }
    // Ticks a..b, each at its own sample, as the worker calls them.
    void ticks(int64_t a, int64_t b)
    {
        // Both ends are included. The engine is advanced to the tick's sample plus a fixed 28800
        // before the position is reported: for tick 10 that is 1250 + 28800 = 30050.
        for (int64_t t = a; t <= b; ++t) {
            m.rechneBis(t * kTick + 28800);
            m.rufe("__pos", {std::to_string(t)});
        }
    }
    std::vector<SeqMidi> an()
    {
        // Fetching the MIDI empties the engine's queue, so everything except the note-ons is lost
        // here. Tests also call this and drop the result, to start counting from nothing.
        std::vector<SeqMidi> r;
        for (const auto& x : m.holeMidi())
            if (x.status == 144)
                r.push_back(x);
        return r;
    }
    // Meant for script expressions that yield a whole number. A text such as "null" makes the
    // conversion throw, which fails the test.
    int zahl(const std::string& a) { return std::stoi(m.js(a.c_str())); }
};

// The hash written out once more, independently of the script.
double hashRef(uint32_t seed, uint32_t a, uint32_t b, uint32_t c)
{
    // The products wrap at 32 bits, and that wrapping is part of the result. A script that
    // multiplied them as ordinary doubles would lose low bits and disagree. Multiplication binds
    // tighter than the exclusive or, so the four products are formed first.
    uint32_t x = seed * 0x9E3779B1u ^ a * 0x85EBCA6Bu ^ b * 0xC2B2AE35u ^ c * 0x27D4EB2Fu;
    x ^= x >> 15;
    x *= 0x2C1B3C6Du;
    x ^= x >> 12;
    x *= 0x297A2D39u;
    x ^= x >> 15;
    // Dividing by 2 to the 32nd puts the result in the range from 0 up to but not including 1. A
    // double holds all 32 bits, so nothing is rounded.
    return double(x) / 4294967296.0;
}

// Density at its maximum and the five colours at 0, for the tests that count notes or expect exact
// pitches.
const std::map<std::string, double> kSchlicht = {{"density", 100}, {"phase", 0}, {"slide", 0},
                                                 {"stutter", 0},   {"cluster", 0}, {"radio", 0}};

} // namespace

TEST(Mabrik, HashMatchesAnIndependentImplementation)
{
    Mab a;
    // The first case must give exactly 0, as zeros stay zero through each multiplication, shift
    // and exclusive or. Others go beyond the seed range of the profile, such as 12345.
    const uint32_t faelle[][4] = {{0, 0, 0, 0},    {7, 0, 1, 0},          {7, 123, 5, 1}, {999, 4095, 77, 3},
                                  {1, 2, 3, 4},    {12345, 678, 9, 10},   {3, 0xFFFF, 14, 0}};
    for (const auto& f : faelle) {
        const std::string e = "String(Mabrik.h(" + std::to_string(f[0]) + "," + std::to_string(f[1]) + ","
                              + std::to_string(f[2]) + "," + std::to_string(f[3]) + "))";
        // Script numbers turn into text with enough digits to read the same double back, so going
        // through a string costs no precision.
        EXPECT_DOUBLE_EQ(std::stod(a.m.js(e.c_str())), hashRef(f[0], f[1], f[2], f[3])) << e;
    }
}

TEST(Mabrik, ProfileHasSixteenRowsAndNoPresets)
{
    const SeqProfil* p = seqProfilMabrik();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p, seqProfilMabrik());
    EXPECT_EQ(p->id, "mabrik");
    EXPECT_EQ(p->name, "MABRIK");
    EXPECT_FALSE(p->startPreset);
    EXPECT_TRUE(p->presets.empty());
    struct Z {
        const char* id;
        const char* name;
        double min, max, init;
    };
    const Z z[] = {{"meter", "Meter", 0, 11, 1},       {"rate", "Rate", 0, 4, 1},
                   {"mode", "Mode", 0, 7, 0},          {"root", "Root", 0, 11, 0},
                   {"octave", "Octave", 0, 7, 3},      {"density", "Density", 0, 100, 75},
                   {"phase", "Phase", 0, 100, 20},     {"cluster", "Cluster", 0, 100, 10},
                   {"slide", "Slide", 0, 100, 20},     {"stutter", "Stutter", 0, 100, 10},
                   {"radio", "Radio", 0, 100, 10},     {"fall", "Fall", 0, 7, 0},
                   {"gate", "Gate", 0, 100, 60},       {"seed", "Seed", 0, 999, 7},
                   {"mute", "Mute", 0, 1, 0},          {"g_folgen", "Follow Maestrel", 0, 1, 1}};
    // Stops the test if the count is wrong, because the table is then walked by index on both
    // sides.
    ASSERT_EQ(p->params.size(), 16u);
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(p->params[i].id, z[i].id);
        EXPECT_EQ(p->params[i].name, z[i].name);
        EXPECT_EQ(p->params[i].min, z[i].min);
        EXPECT_EQ(p->params[i].max, z[i].max);
        EXPECT_EQ(p->params[i].vorgabe, z[i].init);
        EXPECT_TRUE(p->params[i].gestuft);
        EXPECT_EQ(p->params[i].gruppe, "MAIN");
    }
}

TEST(Mabrik, GroupStartPlaysTheRowAtTheBasePitch)
{
    Mab a;
    // Step 0 of 3+3+2 begins a group: at the defaults, and for any seed
    // without radio jumps, row value 0 sounds at the base pitch, accented.
    for (int seed : {7, 0, 31, 500, 999}) {
        // Seed 7 is the default and comes first, while radio is still at its default of 10. From
        // the second seed on radio is 0, so the result cannot depend on which seed is chosen.
        if (seed != 7) {
            a.m.setzeParam("radio", 0);
            a.m.setzeParam("seed", seed);
        }
        const std::string e = "JSON.stringify(Mabrik.schritt(settings,row,Mabrik.skala(settings,null),0)"
                              ".filter(function(n){return n.role===0;}))";
        const std::string j = a.m.js(e.c_str());
        EXPECT_NE(j.find("\"p\":48"), std::string::npos) << seed << " " << j;
        EXPECT_NE(j.find("\"value\":0"), std::string::npos) << j;
        const int v = a.zahl("String(Mabrik.schritt(settings,row,Mabrik.skala(settings,null),0)"
                             ".filter(function(n){return n.role===0;})[0].v)");
        EXPECT_GE(v, 82) << seed;
        EXPECT_LE(v, 104) << seed;
    }
    // The groups of 3+3+2 begin at 0, at 0 + 3 = 3 and at 3 + 3 = 6. Step 4 lies inside the second
    // group and must not count as a start.
    EXPECT_EQ(a.m.js("JSON.stringify([0,3,6].map(function(i){return Mabrik.gruppe(1,i).start;}))"),
              "[true,true,true]");
    EXPECT_EQ(a.m.js("String(Mabrik.gruppe(1,4).start)"), "false");
}

TEST(Mabrik, FallShiftsTheRowDownOnEachRepetition)
{
    Mab a;
    a.setze(kSchlicht);
    a.m.setzeParam("fall", 2);
    // Meter 3+3+2 repeats every 8 steps; degree 0 on octatonic H-W from 48:
    // 0, -1, -2, 0 degrees are 48, 46, 45, 48.
    std::vector<int> tone;
    // Steps 0, 8, 16 and 24 are the first steps of four repetitions. With fall at 2 the shift runs
    // through three values and then starts over, so the fourth is back at the top.
    for (int rep = 0; rep < 4; ++rep)
        tone.push_back(a.zahl("String(Mabrik.schritt(settings,row,Mabrik.skala(settings,null)," + std::to_string(rep * 8)
                              + ")[0].p)"));
    // Half-whole from 48 has 57 and 58 as its last two notes below the octave. One and two degrees
    // under 48 are those notes an octave lower, 46 and 45.
    EXPECT_EQ(tone, (std::vector<int>{48, 46, 45, 48}));
}

TEST(Mabrik, RowTextIsCheckedAndSurvivesTheEngineState)
{
    Mab a;
    // The tag is followed by sixteen pairs of hex digits, one for each row value. The pair ff
    // stands for a rest, which the default row has at positions 5 and 12.
    EXPECT_EQ(a.m.js("Mabrik.encode(row)"), "MBR10003050207ff0904060a070cff0b0e08");
    // One digit too few here and one too many in the next check: the length must be exactly 32
    // after the tag.
    EXPECT_EQ(a.m.js("String(Mabrik.decode('MBR1' + '0'.repeat(31)))"), "null");
    EXPECT_EQ(a.m.js("String(Mabrik.decode('MBR1' + '0'.repeat(33)))"), "null");
    EXPECT_EQ(a.m.js("String(Mabrik.decode('MBR1' + '10' + '00'.repeat(15)))"), "null"); // 16 is no degree
    std::string pausen;
    for (int i = 0; i < 16; ++i)
        pausen += i ? ",-1" : "-1";
    // The tag is found even with other characters in front of it, and each ff comes back as -1.
    EXPECT_EQ(a.m.js("String(Mabrik.decode('xxMBR1' + 'ff'.repeat(16)))"), pausen);

    // A generated row replaces the default one, so a state that failed to carry the row would show
    // up in the second engine.
    a.m.rufe("action", {"lorrim"});
    const std::string z = a.m.zustand();
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // test for the prefix: the row comes right after the presets key.
    ASSERT_EQ(z.rfind("{\"v\":1,\"presets\":\"\",\"row\":\"MBR1", 0), 0u) << z;
    Mab b;
    b.m.setzeZustand(z);
    EXPECT_EQ(b.m.js("Mabrik.encode(row)"), a.m.js("Mabrik.encode(row)"));
    // Damaged texts leave the row alone.
    for (const char* d : {"{\"v\":1,\"presets\":\"\",\"row\":\"MBR1ff\"}", "{\"row\":\"MBR1\"}",
                          "{\"row\":\"MBR1zz0000000000000000000000000000\"}", "{\"row\":", "", "{\"row\":\"');x=1;('\"}"}) {
        Mab c;
        c.m.setzeZustand(d);
        EXPECT_EQ(c.m.js("Mabrik.encode(row)"), "MBR10003050207ff0904060a070cff0b0e08") << d;
        // A refused text must also raise no script error, including the one that breaks off behind
        // the key and the one with quotes and script code in its value.
        EXPECT_EQ(c.m.jsFehler(), 0) << d << c.m.letzterFehler();
    }
}

TEST(Mabrik, LorrimRowsDifferAndComeBackAfterAReload)
{
    std::vector<std::string> erste;
    for (int lauf = 0; lauf < 2; ++lauf) {
        Mab a;
        std::vector<std::string> rows;
        for (int i = 0; i < 2; ++i) {
            a.m.rufe("action", {"lorrim"});
            rows.push_back(a.m.js("Mabrik.encode(row)"));
        }
        EXPECT_NE(rows[0], rows[1]);
        // One undo takes back only the latest generated row, so the first generated row returns
        // and not the default.
        a.m.rufe("action", {"undo"});
        EXPECT_EQ(a.m.js("Mabrik.encode(row)"), rows[0]);
        if (lauf == 0)
            erste = rows;
        else
            EXPECT_EQ(rows, erste);
    }
}

TEST(PatternLayer, PositionJumpsResetAndCatchUpIsLimited)
{
    struct Fall {
        int64_t nach;
        int noten; // note-ons after the jump from 1000
    };
    // 1/16 steps are 48 ticks; only a step at most 8 ticks behind plays.
    for (const Fall f : {Fall{1110, 1}, Fall{1150, 0}, Fall{1300, 0}}) {
        // From 1000 the walk passes the steps at 1008, 1056 and 1104. At 1110 only the last is
        // within 8 ticks; at 1150 it is 46 behind. At 1300 the step at 1296 is 4 behind and still
        // silent, as a jump of 300 ticks is taken as a new position with no catching up.
        Mab a;
        a.setze(kSchlicht);
        a.lauf(true);
        a.ticks(1000, 1000);
        // Clears whatever arriving at tick 1000 played, so the count below belongs to the jump
        // alone.
        a.an();
        // The time moves on in one stretch with no positions reported in between, as when the host
        // skips ahead.
        a.m.rechneBis(f.nach * kTick + 28800);
        a.m.rufe("__pos", {std::to_string(f.nach)});
        EXPECT_EQ(int(a.an().size()), f.noten) << f.nach;
        EXPECT_EQ(a.zahl("String(lastTick)"), f.nach);
        // After a jump the walk goes on from there.
        a.ticks(f.nach + 1, 1344);
        // Tick 1344 is 28 * 48, the first step after 1300, so even the longest jump has a step
        // left to play.
        EXPECT_GE(a.an().size(), 1u) << f.nach;
    }
    Mab b;
    b.lauf(true);
    b.ticks(1000, 1000);
    b.m.rufe("__pos", {"1300"});
    EXPECT_EQ(b.zahl("String(stoppedTick)"), 1300);
    b.m.rufe("__pos", {"900"});
    // A jump backwards is followed just like one forwards.
    EXPECT_EQ(b.zahl("String(stoppedTick)"), 900);
    for (const char* x : {"-5", "NaN", "inf"})
        b.m.rufe("__pos", {x});
    // A negative position and the two that are not finite are dropped, so 900 from the last valid
    // call still stands.
    EXPECT_EQ(b.zahl("String(nK)"), 900);
}

TEST(PatternLayer, ValuesAreRoundedClampedAndTempoIsBounded)
{
    Mab a;
    a.m.setzeParam("density", 140.6);
    // Rounding and clamping together: 140.6 ends at the maximum of 100.
    EXPECT_EQ(a.m.wert("density"), 100);
    a.m.rufe("edit", {"fall", "2.6"});
    EXPECT_EQ(a.m.wert("fall"), 3);
    a.m.rufe("p", {"nosuch", "3"});
    a.m.rufe("p", {"fall", "x"});
    // An unknown parameter name and a text that is no number are both ignored, so the 3 from the
    // edit before stays.
    EXPECT_EQ(a.m.wert("fall"), 3);
    for (const char* t : {"20", "999", "300"})
        a.m.setzeTempo(std::stod(t));
    EXPECT_EQ(a.m.js("String(tempoBpm)"), "300");
    // Empties the queue first, so that the single message counted below can come only from the
    // panic call.
    a.m.holeMidi();
    a.m.rufe("panik", {});
    const auto m = a.m.holeMidi();
    ASSERT_EQ(m.size(), 1u);
    // Status 176 is a control change on channel 1, and controller 123 with value 0 is the MIDI
    // message for all notes off.
    EXPECT_EQ(m[0].status, 176);
    EXPECT_EQ(m[0].daten1, 123);
    EXPECT_EQ(m[0].daten2, 0);
}

namespace {

std::vector<std::string> leiter(const std::string& id, const std::string& start, const std::string& rolle,
                                const std::string& anzahl, const std::string& quelle,
                                std::vector<std::string> cents = {"0", "200", "300", "500", "700", "800", "1000"})
{
    // The fields are read by position: id, start and role come first, and index 5 is the lead-in
    // that a later test overwrites. 52 is the root and 1200 the period. The count is passed apart
    // from the cents, so a test can let the two disagree.
    std::vector<std::string> a = {"leiter", id, start, rolle, "1", "0", "52", "1200", anzahl};
    a.insert(a.end(), cents.begin(), cents.end());
    a.push_back(quelle);
    a.push_back("Track_2");
    a.push_back("E_minor");
    return a;
}

} // namespace

TEST(PatternLayer, FollowerChoosesItsLeaderAndReportsIt)
{
    Mab a;
    EXPECT_EQ(a.m.js("folger.statusText()"), "No Maestrel \u00b7 C OCTATONIC H-W");
    a.m.rufe("fern", leiter("501", "10", "3", "0", "QIV_Lorrim", {}));
    a.m.rufe("fern", leiter("502", "10", "3", "129", "QIV_Lorrim"));
    // Neither message counts as a leader: the first announces 0 steps, the second 129 while
    // carrying seven.
    EXPECT_EQ(a.m.js("String(folger.info().leaders)"), "0");

    // Role 3 first, then the earlier start, then the lower id.
    a.m.rufe("fern", leiter("600", "5", "1", "7", "QIV_Zibble"));
    EXPECT_EQ(a.m.js("String(folger.info().leader)"), "600");
    a.m.rufe("fern", leiter("700", "20", "3", "7", "QIV_Lorrim"));
    // Role 3 beats role 1 although 700 starts later, at 20 against 5. Next, 710 wins with start
    // 10, and then 705 wins over 710 on the lower id, since role and start are equal.
    EXPECT_EQ(a.m.js("String(folger.info().leader)"), "700");
    a.m.rufe("fern", leiter("710", "10", "3", "7", "QIV_Lorrim"));
    EXPECT_EQ(a.m.js("String(folger.info().leader)"), "710");
    a.m.rufe("fern", leiter("705", "10", "3", "7", "QIV_Lorrim"));
    EXPECT_EQ(a.m.js("String(folger.info().leader)"), "705");
    // The first E is the name of root 52, four semitones above a C. The rest is the scale name
    // from the message, with its underscore shown as a space.
    EXPECT_EQ(a.m.js("folger.statusText()"), "Follows Lorrim \u00b7 E E minor");
    // The followed aeolian scale on E plays its notes from E.
    EXPECT_EQ(a.m.js("JSON.stringify(mabrikSkala().set)"), "[0,2,3,5,7,8,10]");
    EXPECT_EQ(a.m.js("String(mabrikSkala().base)"), "52");

    a.m.rufe("fern", {"dirigent", "900", "1", "4", "Intro"});
    a.m.rufe("fern", leiter("900", "50", "3", "7", "QIV_Maestrel"));
    // Start 50 is the latest of all, so by the ordinary order 900 would lose to 705. The message
    // naming it as conductor puts it first.
    EXPECT_EQ(a.m.js("String(folger.info().leader)"), "900");
    EXPECT_EQ(a.m.js("folger.statusText()"), "Follows Qiv Maestrel \u00b7 E E minor");

    a.m.rufe("fern", {"stumm", "900", "0", "QIV_Lorrim", "1"});
    // The mute was addressed to another device, so this one ignores it. Its own name or the star,
    // used next, reaches it.
    EXPECT_EQ(a.m.wert("mute"), 0);
    a.m.rufe("fern", {"stumm", "900", "0", "QIV_Mabrik", "1"});
    EXPECT_EQ(a.m.wert("mute"), 1);
    a.m.rufe("fern", {"stumm", "900", "0", "*", "0"});
    EXPECT_EQ(a.m.wert("mute"), 0);

    a.m.rufe("fern", {"weg", "900"});
    // When the leader leaves, the choice is made again among those still known, and 705 is the
    // best of them.
    EXPECT_EQ(a.m.js("String(folger.info().leader)"), "705");
    a.m.setzeParam("g_folgen", 0);
    EXPECT_EQ(a.m.js("folger.statusText()"), "Own scale \u00b7 C OCTATONIC H-W");
    EXPECT_EQ(a.m.jsFehler(), 0) << a.m.letzterFehler();
}

TEST(Mabrik, EveryMeterAndModeRendersRepeatably)
{
    // Eight bars at 120 bpm with every colour on: notes balanced and in range,
    // the same MIDI on a second run.
    for (int meter = 0; meter < 12; ++meter)
        for (int mode = 0; mode < 8; ++mode) {
            std::vector<std::vector<SeqMidi>> laeufe;
            // Only the 12 pairs where mode equals meter modulo 8 run twice, out of 96, which keeps
            // the test short and still repeats every meter and mode at least once.
            for (int lauf = 0; lauf < (mode == meter % 8 ? 2 : 1); ++lauf) {
                Mab a;
                // The octave runs from 7 down to 4, so the upper ones press against the limit of
                // 127 checked below, and the rate takes each of its five values.
                a.setze({{"meter", meter}, {"mode", mode}, {"rate", meter % 5}, {"octave", 7 - mode % 4},
                         {"slide", 50}, {"stutter", 40}, {"cluster", 40}, {"radio", 40}, {"phase", 60}});
                a.lauf(true);
                a.ticks(0, 8 * 768);
                // Stopping comes before the MIDI is fetched, so the notes still held at the end
                // get their note-offs into the same list.
                a.lauf(false);
                laeufe.push_back(a.m.holeMidi());
                EXPECT_EQ(a.m.jsFehler(), 0) << a.m.letzterFehler();
            }
            const auto& m = laeufe[0];
            std::map<int, int> offen;
            int an = 0;
            for (const auto& x : m) {
                ASSERT_LE(x.daten1, 127);
                if (x.status == 144) {
                    ++an;
                    EXPECT_EQ(offen[x.daten1]++, 0) << "note struck twice without an off";
                    // A note-on with velocity 0 counts as a note-off in MIDI, which would upset
                    // the balance kept here.
                    EXPECT_GE(x.daten2, 1);
                } else if (x.status == 128) {
                    EXPECT_EQ(offen[x.daten1]--, 1);
                }
            }
            for (const auto& [n, k] : offen)
                EXPECT_EQ(k, 0) << "note " << n << " left on, meter " << meter;
            EXPECT_GE(an, 16) << meter << " " << mode;
            if (laeufe.size() < 2)
                continue;
            ASSERT_EQ(laeufe[1].size(), m.size());
            for (std::size_t i = 0; i < m.size(); ++i)
                EXPECT_TRUE(laeufe[1][i].zeit == m[i].zeit && laeufe[1][i].daten1 == m[i].daten1
                            && laeufe[1][i].status == m[i].status);
        }
}

TEST(PatternLayer, LeadInDelaysAChangeToItsTickOrTheFallbackTimer)
{
    for (const bool laeuft : {true, false}) {
        Mab a;
        a.lauf(true);
        a.ticks(0, 10);
        auto l = leiter("800", "1", "3", "7", "QIV_Lorrim");
        // Index 5 of the message is the lead-in. 480 units are one quarter, which is 192 ticks:
        // received at tick 10, the change falls due at tick 202, and at 201 it must still be
        // waiting.
        l[5] = "480"; // a quarter note ahead
        a.m.rufe("fern", l);
        a.m.rufe("fern", l); // the same change queues once
        EXPECT_EQ(a.m.js("String(folger.info().leader)"), "null");
        if (laeuft) {
            a.ticks(11, 201);
            EXPECT_EQ(a.m.js("String(folger.info().leader)"), "null");
            a.ticks(202, 202);
        } else {
            // The transport stalls: the timer applies it after 530 ms.
            a.m.rechneBis(a.m.jetzt() + 48000 * 520 / 1000);
            // 520 ms is just short of the timer. The next 20 ms carry the time to 540, past the
            // 530, with no position reported in between.
            EXPECT_EQ(a.m.js("String(folger.info().leader)"), "null");
            a.m.rechneBis(a.m.jetzt() + 48000 * 20 / 1000);
        }
        EXPECT_EQ(a.m.js("String(folger.info().leader)"), "800") << laeuft;
        // Though the message was sent twice, a single leader is known afterwards.
        EXPECT_EQ(a.m.js("String(folger.info().leaders)"), "1");
    }
}

TEST(PatternLayer, RandomPeerMessagesAreDroppedOrTakenWithoutErrors)
{
    // Peer messages come from other programs: random kinds, counts and fields
    // never raise a script error, and the device goes on playing.
    Mab a;
    a.setze(kSchlicht);
    a.lauf(true);
    std::mt19937 z(11);
    const char* arten[] = {"leiter", "dirigent", "wechsel", "grund", "stumm", "weg", "leiterweg", "frage", "stimmung", "x"};
    const char* worte[] = {"0", "1", "3", "7", "-1", "129", "1e9", "NaN", "*", "QIV_Mabrik", "a_b", "", "480", "1200"};
    int64_t t = 0;
    for (int i = 0; i < 3000; ++i) {
        std::vector<std::string> m = {arten[z() % 10]};
        // From 0 to 23 fields follow the kind, so messages may be cut short or carry too many. The
        // fixed seed makes a failure repeat.
        const int n = int(z() % 24);
        for (int k = 0; k < n; ++k)
            m.push_back(worte[z() % 14]);
        a.m.rufe("fern", m);
        if (i % 10 == 0) {
            a.ticks(t, t + 20);
            // Each stretch covers 21 ticks, both ends included, so the next begins right behind it
            // and no jump disturbs the walk.
            t += 21;
        }
    }
    EXPECT_EQ(a.m.jsFehler(), 0) << a.m.letzterFehler();
    // A random mute or a followed scale may be left over from the messages. Both are switched off,
    // so the count below tests only whether the device still plays.
    a.m.setzeParam("mute", 0);
    a.m.setzeParam("g_folgen", 0);
    a.an();
    a.ticks(t, t + 400);
    // 400 more ticks contain at least eight sixteenth steps of 48 ticks. Asking for four leaves
    // room for the rests in the row.
    EXPECT_GE(a.an().size(), 4u);
}
