// Logrith on its real embedded script through the script engine: profile and
// presets, the solver against an independent reference of its score, blocked
// and broken phrases, repeatability, the actions on rules, the cost of one
// solve, and every preset rendered in an engine of its own.
#include "JsSeqMotor.h"
#include "SkriptPruefling.h"
#include "SeqProfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace qivvst;

namespace {

// A quarter note is 192 ticks, or 24000 samples, so a 4/4 bar is the 768 ticks that spiele counts
// and a sixteenth step of 48 ticks lasts 6000 samples.
constexpr int64_t kTick = 125; // samples per tick at 120 bpm and 48 kHz

// One engine running the embedded script, driven by hand: parameters go in, virtual time is moved
// on with rechneBis, and MIDI is collected at the end. Each test builds its own, so no history or
// solver cache carries over between tests.
struct Log : qivtest::SkriptPruefling {
    Log() : SkriptPruefling(Geraet::logrith)
    {
        // The profile default is 1. Switched off here, so root and scale come from the script's
        // own parameters.
        m.setzeParam("g_folgen", 0);
    }
    // Sets the rule of step k (0 to 15) and, if given, its reference A. With a left at -1 the old
    // reference stays, and reference B is not touched in either case, so the binary rules 4 to 6
    // keep the B they had.
    void regel(int k, int op, int a = -1)
    {
        m.setzeParam("s" + std::to_string(k) + "_op", op);
        if (a >= 0)
            m.setzeParam("s" + std::to_string(k) + "_a", a);
    }
    // Bars from tick 0 at the default rate (one phrase per bar), times relative to the start.
    std::vector<SeqMidi> spiele(int bars = 8)
    {
        m.rechneBis(m.jetzt() + 4800); // the 12 ms solve after the last change
        m.rufe("__pos", {"0"});
        // Taken after the waiting time, so tick 0 falls on this sample and the times returned
        // below start at 0 however long the engine has already run.
        const int64_t basis = m.jetzt();
        m.rufe("__run", {"1"});
        for (int64_t t = 0; t < bars * 768; ++t) {
            // The clock reaches the tick's sample before the position is announced. In the other
            // order the script would hear of tick t while its time still stood at t - 1, and note
            // times would come out one tick early.
            m.rechneBis(basis + t * kTick);
            m.rufe("__pos", {std::to_string(t)});
        }
        // Stopping comes before the collection, so whatever the script sends on stop, such as
        // releases of sounding notes, is part of the result.
        m.rufe("__run", {"0"});
        auto r = m.holeMidi();
        for (auto& x : r)
            x.zeit -= basis;
        return r;
    }
};

// Reduces a recording to (time, pitch, velocity) of its note starts. The mask 0xF0 drops the
// channel, and a 0x90 with velocity 0 is left out because MIDI defines it as a note-off. Tuples
// compare field by field, so two lists are equal only if all three agree for each note.
std::vector<std::tuple<int64_t, int, int>> noteOns(const std::vector<SeqMidi>& v)
{
    std::vector<std::tuple<int64_t, int, int>> r;
    for (const auto& e : v)
        if ((e.status & 0xF0) == 0x90 && e.daten2 > 0)
            r.emplace_back(e.zeit, e.daten1, e.daten2);
    return r;
}

// ---- an independent reference of the solver's choice ----

int pop16(uint32_t x)
{
    int n = 0;
    for (int i = 0; i < 16; ++i)
        n += (x >> i) & 1;
    return n;
}

// Mixes a mask and the seed into a scattered but repeatable number. The arithmetic must stay
// unsigned 32 bit, since the multiplications rely on wrapping; other shifts or constants would
// give other scores and with them other winners.
uint32_t hash32(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

// The rule of one step. a and b are step numbers from 0 to 15 and are used directly as shift
// amounts on the mask.
struct Regel {
    int op, a, b;
};

// Returns a mask with bit i set where step i of phrase m breaks its rule; prev is the phrase
// before and matters only to rule 7. r must hold 16 rules. Rules may refer to their own step: rule
// 3 with a = i wants the bit to be its own opposite, so it is broken whether the step plays or
// rests.
uint32_t verstoesse(const std::vector<Regel>& r, uint32_t m, uint32_t prev)
{
    uint32_t v = 0;
    for (int i = 0; i < 16; ++i) {
        const uint32_t A = (m >> r[i].a) & 1, B = (m >> r[i].b) & 1, bit = (m >> i) & 1;
        int w;
        switch (r[i].op) {
        case 0: w = 1; break;
        case 1: w = 0; break;
        case 2: w = int(A); break;
        case 3: w = int(!A); break;
        case 4: w = int(A != B); break;
        case 5: w = int(A && B); break;
        case 6: w = int(A || B); break;
        case 7: w = int((prev >> r[i].a) & 1); break;
        // An open step accepts both values. The continue belongs to the for loop, so the
        // comparison below, which would read an unset w, is skipped.
        default: continue;
        }
        if (int(bit) != w)
            v |= 1u << i;
    }
    return v;
}

// The settings that enter the choice. density is the wanted number of playing steps, memory a
// percentage, and doubt the highest number of broken rules a phrase may have.
struct Wahl {
    int world, density, memory, drift, doubt;
};

// -1 when no mask keeps within doubt.
int referenz(const std::vector<Regel>& r, const Wahl& s, uint32_t prev, int64_t cycle)
{
    // drift sets how often the seed moves on. At drift 23, cycle 7 gives floor(6.44) = 6, while at
    // drift 0 the term stays 0 and the seed depends on world alone. At 100 it advances by 4 with
    // each cycle.
    const uint32_t seed
        = hash32(uint32_t(int64_t(s.world + 1) * 104729 + int64_t(std::floor(double(cycle) * s.drift / 25)) * 7919));
    int best = -1;
    double bs = 1e300;
    for (uint32_t m = 0; m < 65536; ++m) {
        const int v = pop16(verstoesse(r, m, prev));
        if (v > s.doubt)
            continue;
        // Each step away from the wanted density costs 2.1, more than the hash part, which stays
        // below 1, can make up. Each step changed against prev costs up to 0.32, at memory 55 for
        // instance 0.176, and each broken rule 0.18. The hash then decides among phrases that are
        // otherwise alike.
        const double sc = std::abs(pop16(m) - s.density) * 2.1 + pop16(m ^ prev) * double(s.memory) / 100 * 0.32
                          + v * 0.18 + hash32(m ^ seed) / 4294967296.0;
        // Strictly less, so on an equal score the lower mask stays. The script has to settle ties
        // the same way to give the same answer.
        if (sc < bs) {
            bs = sc;
            best = int(m);
        }
    }
    return best;
}

// Writes the 16 rules as a JavaScript array literal for the script's solver. degree and vel are
// fixed fillers, as the reference score does not use them.
std::string regelnJs(const std::vector<Regel>& r)
{
    std::string s = "[";
    for (int i = 0; i < 16; ++i)
        s += std::string(i ? "," : "") + "{op:" + std::to_string(r[i].op) + ",a:" + std::to_string(r[i].a)
             + ",b:" + std::to_string(r[i].b) + ",degree:0,vel:100}";
    return s + "]";
}

// CPU time of the calling thread in milliseconds. Time during which the thread is not scheduled
// does not count, which a wall clock would include.
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// The order is the preset number, and the tests below load by number: 1 is THE LIAR, 7 NIGHT
// AXIOMS, 15 TRIPLET FEEL. Moving an entry changes what those tests expect.
const char* const kNamen[78] = {
    "STRANGE LOOP", "THE LIAR", "MANY WORLDS", "COUNTERPOINT", "PALIMPSEST", "OPEN SYSTEM", "MIRROR PROOF",
    "NIGHT AXIOMS", "FOUR ON FLOOR", "OFFBEAT PULSE", "TRESILLO", "SON CLAVE", "SHUFFLE GRID", "SYNCOPATION",
    "GALLOP", "TRIPLET FEEL", "HALF TIME", "DOUBLE TIME", "BROKEN BEAT", "OPEN PULSE", "CANON EIGHT", "CANON FOUR",
    "CANON TWO", "CANON THREE", "CANON FIVE", "CANON SIX", "NEGATIVE CANON", "CANON TWELVE", "MIRROR HALVES",
    "INVERTED MIRROR", "TWIN NOTES", "ALTERNATOR", "SIX CYCLE", "DOUBLE ALTERNATE", "XOR PARITY", "XOR DIFFERENCE",
    "AND GATES", "OR UNION", "RARE AND", "WIDE OR", "XOR RIPPLE", "MIXED LOGIC", "SHIFT REGISTER", "DELAY TWO",
    "DELAY FOUR", "DELAY SEVEN", "RIPPLE BACK", "MEMORY HOLD", "ROTATE EIGHT", "DRIFTING DOTS", "PULSE AND SHADOW",
    "SELF AND NOT", "OPEN ARPEGGIO", "OPEN LEAPS", "OPEN LOW", "OPEN SPARKLE", "OPEN FIFTHS", "OPEN CLIMB",
    "OPEN FALL", "OPEN CHROMATIC", "OPEN WAVE", "OPEN GALLERY", "TWO DROPS", "DENSE RUN", "OFF SYNC", "FRONT BURST",
    "BACK BURST", "BOOKENDS", "TWIN HITS", "ACCELERANDO", "SLOWING DOWN", "DELAY FIVE", "OR FOUR", "XOR FAR",
    "XOR EIGHTS", "CANON SEVEN", "OPEN HEAVY", "OPEN SPIRAL"};

} // namespace

TEST(Logrith, ProfileRowsAndPresets)
{
    const SeqProfil* p = seqProfilLogrith();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->id, "logrith");
    EXPECT_EQ(p->name, "LOGRITH");
    EXPECT_FALSE(p->startPreset);
    struct Z {
        const char* id;
        const char* name;
        double min, max, init;
    };
    const Z haupt[] = {{"world", "World", 0, 127, 31},     {"density", "Density", 0, 16, 8},
                       {"memory", "Memory", 0, 100, 55},   {"drift", "Drift", 0, 100, 23},
                       {"doubt", "Doubt", 0, 4, 0},        {"rate", "Rate", 0, 4, 2},
                       {"gate", "Gate", 5, 95, 70},        {"swing", "Swing", 0, 60, 0},
                       {"root", "Root", 0, 11, 0},         {"scale", "Scale", 0, 5, 0},
                       {"octave", "Octave", 0, 7, 3},      {"mute", "Mute", 0, 1, 0},
                       {"g_folgen", "Follow Maestrel", 0, 1, 1}};
    // 13 main parameters and 16 statements of 5 each: 13 + 80 = 93.
    ASSERT_EQ(p->params.size(), 93u);
    for (std::size_t i = 0; i < 13; ++i) {
        EXPECT_EQ(p->params[i].id, haupt[i].id);
        EXPECT_EQ(p->params[i].name, haupt[i].name);
        EXPECT_EQ(p->params[i].min, haupt[i].min);
        EXPECT_EQ(p->params[i].max, haupt[i].max);
        EXPECT_EQ(p->params[i].vorgabe, haupt[i].init);
        EXPECT_EQ(p->params[i].gruppe, "MAIN");
    }
    const int ops[16] = {0, 2, 2, 3, 0, 2, 2, 8, 2, 2, 2, 3, 2, 2, 2, 8};
    const int deg[16] = {0, 7, 2, 4, 9, 3, 6, 2, 7, 4, 11, 6, 2, 9, 4, 7};
    const int vel[16] = {110, 85, 92, 99, 110, 89, 96, 79, 110, 93, 100, 83, 110, 97, 80, 87};
    for (int k = 0; k < 16; ++k) {
        char nr[4];
        std::snprintf(nr, sizeof nr, "%02d", k + 1);
        // Ids count from 0 and names from 1, so k = 3 gives the id "s3_op" and the name "Statement
        // 04 Rule".
        const std::string s = "s" + std::to_string(k) + "_", n = std::string("Statement ") + nr + " ";
        const Z z[5] = {{"op", "Rule", 0, 8, double(ops[k])},
                        {"a", "Reference A", 0, 15, double((k + 8) % 16)},
                        {"b", "Reference B", 0, 15, double((k + 5) % 16)},
                        {"degree", "Degree", -14, 21, double(deg[k])},
                        {"vel", "Velocity", 1, 127, double(vel[k])}};
        for (int f = 0; f < 5; ++f) {
            // Statements follow the main block without gaps, five rows per step in the order of z;
            // the rule of step 3 is therefore row 13 + 15 = 28.
            const auto& r = p->params[std::size_t(13 + 5 * k + f)];
            EXPECT_EQ(r.id, s + z[f].id);
            EXPECT_EQ(r.name, n + z[f].name);
            EXPECT_EQ(r.min, z[f].min);
            EXPECT_EQ(r.max, z[f].max);
            EXPECT_EQ(r.vorgabe, z[f].init) << r.id;
            EXPECT_EQ(r.gruppe, "STATEMENTS");
        }
    }
    ASSERT_EQ(p->presets.size(), 78u);
    for (int i = 0; i < 78; ++i)
        EXPECT_EQ(p->presets[std::size_t(i)], kNamen[i]) << i;
}

TEST(Logrith, PresetsWriteTheirStatements)
{
    Log a;
    // The given stored system, and the base phrase of the built ones.
    a.m.setzePreset(15);
    // Rules run from 0 to 8, so each step gives exactly one character. References reach 15 and are
    // written in hex below for the same reason.
    EXPECT_EQ(a.j("regeln().map(function(r){return r.op;}).join('')"), "0111101111011110");
    EXPECT_EQ(a.j("regeln().map(function(r){return r.a.toString(16);}).join('')"), "89abcdef01234567");
    EXPECT_EQ(a.j("regeln().map(function(r){return r.b.toString(16);}).join('')"), "56789abcdef01234");
    EXPECT_EQ(a.j("regeln().map(function(r){return r.degree;}).join(' ')"), "0 2 4 6 8 10 12 0 2 4 6 8 10 12 0 2");
    std::string sechsundneunzig = "96";
    for (int i = 1; i < 16; ++i)
        sechsundneunzig += " 96";
    EXPECT_EQ(a.j("regeln().map(function(r){return r.vel;}).join(' ')"), sechsundneunzig);
    EXPECT_EQ(a.j("systemName"), "TRIPLET FEEL");
    EXPECT_EQ(a.j("getParam('s3_op')+' '+getParam('density')"), "1 8");
    a.m.setzePreset(1);
    // The leading 3 together with reference A = 0, checked next, makes step 0 deny itself.
    EXPECT_EQ(a.j("regeln().map(function(r){return r.op;}).join('')"), "3222022202220222");
    EXPECT_EQ(a.j("String(getParam('s0_a'))"), "0");
    EXPECT_EQ(a.j("regeln().map(function(r){return r.vel;}).join(' ')"),
              "110 85 92 99 110 89 96 79 110 93 100 83 110 97 80 87");
    a.m.setzePreset(7);
    EXPECT_EQ(a.j("regeln().map(function(r){return r.op;}).join('')"), "0110101101011010");
    EXPECT_EQ(a.j("regeln().map(function(r){return r.degree;}).join(' ')"), "-7 0 -5 -3 2 -4 -1 -5 0 -3 4 -1 -5 2 -3 0");
    // The host heard every statement.
    EXPECT_EQ(a.m.wert("s4_degree"), 2);
    // Undo brings back the system before.
    a.m.rufe("action", {"undo"});
    EXPECT_EQ(a.j("systemName"), "THE LIAR");
    EXPECT_EQ(a.j("regeln().map(function(r){return r.op;}).join('')"), "3222022202220222");
    // A host edit of a statement makes a custom system.
    a.m.setzeParam("s5_op", 8);
    EXPECT_EQ(a.j("systemName"), "CUSTOM SYSTEM");
    // Three presets loaded make three entries, undo takes one away, and the host edit adds one
    // again.
    EXPECT_EQ(a.j("String(rueckgaengig.length)"), "3");
}

// With all rules open nothing can be broken, so density alone pulls towards the full mask. Each
// added step saves 2.1 while the default memory of 55 charges only 0.176 for changing it, so even
// after an empty phrase all 16 steps win, which is mask 65535.
TEST(Logrith, AllOpenAtDensity16PlaysEveryStep)
{
    // Swing delays the odd steps by that share of a step (48 ticks at the default rate).
    for (const int swing : {0, 50}) {
        Log a;
        for (int k = 0; k < 16; ++k)
            a.regel(k, 8);
        a.setze({{"density", 16}, {"swing", double(swing)}});
        const auto n = noteOns(a.spiele(2));
        ASSERT_EQ(n.size(), 32u);
        // With swing 50 the odd steps move by 48 * 50 / 100 = 24 ticks: step 1 sounds at tick 72,
        // sample 9000, instead of tick 48, sample 6000.
        for (std::size_t i = 0; i < n.size(); ++i)
            EXPECT_EQ(std::get<0>(n[i]), (int64_t(i) * 48 + (i % 2 ? 48 * swing / 100 : 0)) * kTick) << i;
        EXPECT_EQ(a.j("String(loesung.mask)"), "65535");
    }
}

TEST(Logrith, ASelfContradictionBlocksUntilDoubtAllowsIt)
{
    for (const int doubt : {0, 1}) {
        Log a;
        a.regel(0, 3, 0); // step 0 plays if step 0 rests
        for (int k = 1; k < 16; ++k)
            a.regel(k, 8);
        a.setze({{"density", 16}, {"doubt", double(doubt)}});
        const auto n = noteOns(a.spiele(2));
        if (doubt == 0) {
            EXPECT_TRUE(n.empty());
            EXPECT_EQ(a.j("String(loesung.blocked)"), "true");
            // The state names the nearest mask and its broken rule.
            EXPECT_EQ(a.j("String(geraetStatus().broken)"), "1");
            continue;
        }
        const int vel[16] = {110, 85, 92, 99, 110, 89, 96, 79, 110, 93, 100, 83, 110, 97, 80, 87};
        ASSERT_EQ(n.size(), 32u);
        // Step 0 breaks its rule in each bar, whether it plays or rests, and density 16 makes it
        // play. A step sounding against its rule is 18 softer, so it comes at 92 instead of 110;
        // the others keep their stored velocity.
        for (std::size_t i = 0; i < n.size(); ++i)
            EXPECT_EQ(std::get<2>(n[i]), i % 16 == 0 ? 110 - 18 : vel[i % 16]) << i;
    }
}

TEST(Logrith, TheChoiceEqualsAReferenceOfTheScore)
{
    // A fixed seed, so the random systems are the same in each run and a failure can be repeated
    // by its number.
    std::mt19937 zufall(20261227);
    std::vector<std::vector<Regel>> systeme;
    systeme.push_back({});
    for (int i = 0; i < 16; ++i) // the defaults
        systeme.back().push_back({std::vector<int>{0, 2, 2, 3, 0, 2, 2, 8, 2, 2, 2, 3, 2, 2, 2, 8}[i], (i + 8) % 16,
                                  (i + 5) % 16});
    for (int s = 0; s < 4; ++s) {
        systeme.push_back({});
        // The modulo keeps op in 0 to 8 and the references in 0 to 15. Braced initialisers are
        // evaluated from left to right, so op, a and b draw from the generator in a fixed order.
        for (int i = 0; i < 16; ++i)
            systeme.back().push_back({int(zufall() % 9), int(zufall() % 16), int(zufall() % 16)});
    }
    const Wahl wahlen[] = {{31, 8, 55, 23, 0}, {0, 3, 100, 0, 1}, {127, 12, 0, 100, 2}, {64, 16, 30, 50, 4}};
    Log a;
    int verglichen = 0;
    for (const auto& r : systeme)
        for (const auto& w : wahlen)
            for (const auto& [prev, cycle] : std::vector<std::pair<uint32_t, int>>{{0, 0}, {0xA5C3, 7}, {0x0F0F, 130}}) {
                const int soll = referenz(r, w, prev, cycle);
                const std::string s = "{world:" + std::to_string(w.world) + ",density:" + std::to_string(w.density)
                                      + ",memory:" + std::to_string(w.memory) + ",drift:" + std::to_string(w.drift)
                                      + ",doubt:" + std::to_string(w.doubt) + "}";
                // A blocked solve is turned into -1, the value referenz returns when no mask
                // qualifies, so both outcomes go through the same comparison.
                const std::string ist = a.j("(function(){var l=Logrith.solve(" + regelnJs(r) + "," + s + ","
                                            + std::to_string(prev) + "," + std::to_string(cycle)
                                            + ");return l.blocked?'-1':String(l.mask);})()");
                EXPECT_EQ(ist, std::to_string(soll)) << verglichen;
                ++verglichen;
            }
    // 5 systems by 4 settings by 3 pairs of previous phrase and cycle. This catches a loop that
    // silently runs short.
    EXPECT_EQ(verglichen, 60);
}

TEST(Logrith, TheSameSettingsChooseTheSameMasks)
{
    Log a, b;
    for (Log* x : {&a, &b})
        x->setze({{"world", 77}, {"drift", 60}, {"doubt", 2}, {"memory", 20}});
    const auto ma = a.spiele(8), mb = b.spiele(8);
    EXPECT_EQ(noteOns(ma), noteOns(mb));
    EXPECT_EQ(a.j("JSON.stringify(verlauf)"), b.j("JSON.stringify(verlauf)"));
    // A fresh enumeration in the same cycle gives the same mask again.
    const std::string z = a.j("String(loese(zyklus,vorher).mask)");
    a.j("Logrith.forget()");
    EXPECT_EQ(a.j("String(loese(zyklus,vorher).mask)"), z);
    // The cache is only rebuilt when rules or doubt change.
    const std::string e = a.j("String(Logrith.enumerations())");
    // Only the cycle changes here. It enters the score through the seed but not the question of
    // which masks keep the rules, so the candidates already listed must be used again.
    a.j("loese(zyklus+5,vorher)");
    EXPECT_EQ(a.j("String(Logrith.enumerations())"), e);
}

TEST(Logrith, ActionsRebuildTheRules)
{
    Log a;
    a.setze({{"doubt", 2}});
    a.spiele(1);
    // Step 6 denies itself, so no phrase can satisfy it; doubt 2 keeps the solve from being
    // blocked. The time run afterwards lets the new solution arrive before its mask is read.
    a.regel(6, 3, 6); // a broken rule in the current solution
    a.m.rechneBis(a.m.jetzt() + 4800);
    // Kept as text, because the later checks measure each new set of rules against this one
    // phrase: escape and reflect must leave it without a violation, and seal must spell it out.
    const std::string mask = a.j("String(loesung.mask)");
    EXPECT_NE(a.j("String(loesung.broken)"), "0");
    a.m.rufe("action", {"escape"});
    EXPECT_EQ(a.j("systemName"), "COUNTEREXAMPLE");
    EXPECT_EQ(a.j("String(Logrith.violations(regeln()," + mask + ",vorher))"), "0");
    a.m.rufe("action", {"undo"});
    a.m.rufe("action", {"reflect"});
    EXPECT_EQ(a.j("systemName"), "REFLECTED");
    EXPECT_EQ(a.j("String(Logrith.violations(regeln()," + mask + ",vorher))"), "0");
    // Reflected rules copy or deny a playing step, b five steps on.
    EXPECT_EQ(a.j("regeln().every(function(r){return r.op<2||r.op===8||((r.op===2||r.op===3)&&(" + mask
                  + ">>r.a)&1&&r.b===(r.a+5)%16);})"),
              "true");
    a.m.rufe("action", {"seal"});
    EXPECT_EQ(a.j("systemName"), "SEALED WORLD");
    // Seal fixes each step as it stands: rule 0 where the bit is set, rule 1 where it is not. Mask
    // 5 would read 0101 followed by twelve ones.
    EXPECT_EQ(a.j("regeln().map(function(r){return r.op;}).join('')"),
              a.j("(function(){var s='';for(var i=0;i<16;i++)s+=(" + mask + ">>i)&1?'0':'1';return s;})()"));
    a.m.rufe("action", {"openrule", "3"});
    EXPECT_EQ(a.j("systemName"), "OPENED SYSTEM");
    EXPECT_EQ(a.m.wert("s3_op"), 8);
    // The edit of step 6 counts twice, for its rule and its reference. Escape adds one and undo
    // removes it, then reflect, seal and openrule add one each, which makes 5.
    EXPECT_EQ(a.j("String(rueckgaengig.length)"), "5");
    // Browsing sends the catalogue with categories.
    EXPECT_EQ(a.j("JSON.parse(katalog()).length"), "78");
    EXPECT_EQ(a.j("JSON.parse(katalog())[0].category+' '+JSON.parse(katalog())[20].category+' '"
                  "+JSON.parse(katalog())[77].category"),
              "SYSTEMS CANON OPEN");
    EXPECT_EQ(a.m.jsFehler(), 0) << a.m.letzterFehler();
}

TEST(Logrith, OneSolveStaysWithinItsBudget)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "timing under a sanitizer";
#endif
    Log a;
    double laengste = 0;
    for (int runde = 0; runde < 6; ++runde) {
        // The worst case: all rules open, every mask a candidate, a fresh enumeration.
        const std::string r = runde % 2 ? "regeln()" : "regeln().map(function(x){x.op=8;return x;})";
        // A busy machine only ever adds time (shared caches, a sibling core): the fastest
        // of three solves of the same case is its cost.
        double t = 1e9;
        for (int versuch = 0; versuch < 3; ++versuch) {
            // Needed before each try: with the candidates still cached, the second and third solve
            // would skip the enumeration and the minimum would measure only the scoring.
            a.j("Logrith.forget()");
            const double t0 = cpuMs();
            a.j("Logrith.solve(" + r + ",{world:1,density:8,memory:50,drift:10,doubt:4}," + std::to_string(runde) + ",3)");
            t = std::min(t, cpuMs() - t0);
        }
        // Round 0 runs but does not count, which keeps one-time costs of the first calls out of
        // the figure. The result is the slowest round, each taken at its fastest try.
        if (runde > 0)
            laengste = std::max(laengste, t);
    }
    EXPECT_LT(laengste, 12.0);
    std::printf("longest solve: %.2f ms\n", laengste);
}

TEST(Logrith, EveryPresetRendersInAnEngineOfItsOwn)
{
    // Holds the note starts of each preset so far. Inserting an equal list fails, which is how two
    // presets that sound the same are found.
    std::set<std::vector<std::tuple<int64_t, int, int>>> alle;
    for (int i = 0; i < 78; ++i) {
        // Every sixth preset is played twice, in two fresh engines.
        std::vector<std::tuple<int64_t, int, int>> laeufe[2];
        for (int lauf = 0; lauf < (i % 6 == 0 ? 2 : 1); ++lauf) {
            auto& l = laeufe[lauf];
            Log a;
            a.m.setzePreset(i);
            // The liar contradicts itself: it only plays once a rule may break.
            if (i == 1)
                a.setze({{"doubt", 1}});
            const auto midi = a.spiele(8);
            // Sounding notes per pitch. A release without a start before it fails at once, and a
            // pitch not back at 0 after the stop is a hanging note.
            std::map<int, int> offen;
            for (const auto& e : midi) {
                const bool an = (e.status & 0xF0) == 0x90 && e.daten2 > 0;
                const bool aus = (e.status & 0xF0) == 0x80 || ((e.status & 0xF0) == 0x90 && e.daten2 == 0);
                EXPECT_LE(e.daten1, 127);
                if (an)
                    ++offen[e.daten1];
                else if (aus) {
                    EXPECT_GT(offen[e.daten1], 0) << kNamen[i];
                    --offen[e.daten1];
                }
            }
            for (const auto& [n, z] : offen)
                EXPECT_EQ(z, 0) << kNamen[i] << " note " << n;
            EXPECT_EQ(a.m.jsFehler(), 0) << kNamen[i] << ": " << a.m.letzterFehler();
            l = noteOns(midi);
            EXPECT_GE(l.size(), 4u) << kNamen[i];
        }
        // For the other presets the second list stays empty, so comparing it would fail.
        if (i % 6 == 0) {
            EXPECT_EQ(laeufe[0], laeufe[1]) << kNamen[i];
        }
        EXPECT_TRUE(alle.insert(laeufe[0]).second) << kNamen[i] << " plays like another preset";
    }
}

TEST(Logrith, DamagedHostInputChangesNothingAndBreaksNothing)
{
    Log a;
    const std::string vorher = a.j("JSON.stringify(regeln())");
    for (const auto& [id, w] : std::vector<std::pair<std::string, double>>{
             {"s0_op", NAN}, {"s1_a", INFINITY}, {"zzz", 1}, {"s99_op", 3}, {"s2_op", -5}})
        a.m.setzeParam(id, w);
    // Out of range values are clamped, the rest ignored.
    EXPECT_EQ(a.j("String(getParam('s2_op'))"), "0");
    // 2 is the default rule of this step, so after the clamped value is undone the rules must
    // match the start exactly; any trace of the other four inputs would show in the comparison.
    a.m.setzeParam("s2_op", 2);
    EXPECT_EQ(a.j("JSON.stringify(regeln())"), vorher);
    for (const char* aktion : {"preset", "openrule", "select"})
        for (const char* arg : {"-1", "999", "x", ""})
            a.m.rufe("action", {aktion, arg});
    EXPECT_EQ(a.j("JSON.stringify(regeln())"), vorher);
    EXPECT_FALSE(noteOns(a.spiele(1)).empty());
    EXPECT_EQ(a.m.jsFehler(), 0) << a.m.letzterFehler();
}
