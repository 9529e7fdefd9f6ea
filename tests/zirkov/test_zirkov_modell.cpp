// Parts of the Zirkov script's model through the engine's script context:
// the rhythm against a C++ reference of its hash, masks and patterns; the
// sound zones, rates and sound presets.
#include "Einb.h"
#include "TestSkript.h"
#include "ZirkovIntern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Reference hash the script must match bit for bit. Negative inputs become uint32_t modulo 2^32,
// and all sums and products wrap at 32 bits; a wider type would give other numbers. The same
// arguments give the same value, so the cell and Markov patterns can be recomputed step by step
// without stored random state.
double hashRef(int32_t a, int32_t b, int32_t c)
{
    uint32_t x = uint32_t(a) * 374761393u + uint32_t(b) * 668265263u + uint32_t(c) * 2147483629u;
    x = (x ^ (x >> 13)) * 1274126177u;
    x = x ^ (x >> 16);
    x = x * 2246822519u;
    x = x ^ (x >> 13);
    // The divisor is 2^32, so the largest x, 4294967295, still gives a value below 1: the result
    // lies in [0, 1). A 32-bit integer divided by a power of two is exact in a double, which
    // allows the tests to compare with ASSERT_EQ.
    return x / 4294967296.0;
}

// Remainder that is never negative for n > 0. C++ gives -1 % 8 = -1; adding 8 and reducing again
// gives 7, the last step of the cycle before. n must not be 0.
int modRef(int a, int n) { return ((a % n) + n) % n; }
// Partner of modRef: rounds down, where plain integer division would round toward zero. Step -1 of
// an 8-step cycle lies in cycle -1, not 0, and a = floorDiv(a, n) * n + modRef(a, n) holds for
// negative a too.
int floorDiv(int a, int n) { return int(std::floor(double(a) / n)); }

// The inputs of spieltRef: en is the cycle length in steps, ek the number of Euclid hits, er the
// shift to the right in steps, alg picks the algorithm, and as is the hash seed. ap and aq shape
// the algorithms; their meaning changes with alg.
struct Punkt {
    int en, ek, er, alg, as;
    double ap, aq;
};

// Case i of the table both sides build the same way.
Punkt fall(int i)
{
    // en comes first because ek and er are reduced by it, which keeps ek in 1..en and er in
    // 0..en-1. Case 5 gives en 6, ek 1 + 35 % 6 = 6, er 1, alg 5, ap 0.85, aq 0.65, as 85. As 16
    // and 7 share no factor, 112 cases in a row meet each pair of length and algorithm once.
    Punkt p;
    p.en = 1 + i % 16;
    p.ek = 1 + (i * 7) % p.en;
    p.er = (i / 3) % p.en;
    p.alg = i % 7;
    p.ap = (i * 37 % 100) / 100.0;
    p.aq = (i * 53 % 100) / 100.0;
    // Every third case has seed 0, which zellenRef treats apart by starting from a single cell.
    p.as = i % 3 == 0 ? 0 : (i * 17) % 10000;
    return p;
}

// Must stay in step with fall: a change to one formula needs the same change in the other, or the
// patterns compared belong to different points. Math.floor stands in for C++ integer division. mk
// and swg are set to empty and 0 because Punkt has no counterpart for them.
const char* const kFallJs = R"JS(
function __fall(i) {
    var en = 1 + i % 16;
    return {en: en, ek: 1 + (i * 7) % en, er: Math.floor(i / 3) % en, alg: i % 7, ap: (i * 37 % 100) / 100,
            aq: (i * 53 % 100) / 100, as: i % 3 === 0 ? 0 : (i * 17) % 10000, mk: "", swg: 0};
}
)JS";

// Hits at round(n * (1 - r^j)), so the gaps shrink like those of a bouncing ball. With n = 8 and
// ap = 0, r is 0.45 and k runs 0, 4, 6, 7, then 8 ends the loop. From aq 0.5 on the cycle is
// mirrored and the hits are 0, 1, 2, 4. Several j may round to the same step, which then simply
// stays set.
std::vector<int> bounceRef(int n, double ap, double aq)
{
    std::vector<int> m(n, 0);
    const double r = 0.45 + 0.5 * ap;
    // The limit of 80 is not what ends the loop for the lengths tested: with r = 0.95 and n = 16,
    // 16 * 0.95^80 is about 0.26, below the 0.5 at which k rounds up to n.
    for (int j = 0; j < 80; ++j) {
        const int k = int(std::floor(n * (1 - std::pow(r, j)) + 0.5));
        if (k >= n)
            break;
        // The % n matters for k = 0: mirrored it would be index n, past the end, and is brought
        // back to step 0. Step 0 is therefore set in both directions.
        m[aq >= 0.5 ? (n - k) % n : k] = 1;
    }
    return m;
}

std::vector<int> zellenRef(int n, double ap, int seed, int takt)
{
    static const int regeln[4] = {30, 90, 110, 150};
    const int regel = regeln[std::min(3, int(std::floor(4 * ap)))];
    std::vector<int> z(n);
    for (int c = 0; c < n; ++c)
        z[c] = seed == 0 ? (c == n / 2) : (hashRef(seed, c, 5) < 0.5);
    // The cycle number is taken modulo 128, which bounds the work and also gives cycles before 0 a
    // generation: cycle -1 is generation 127. The row is computed afresh from the start cells on
    // each call.
    for (int g = 0; g < modRef(takt, 128); ++g) {
        std::vector<int> neu(n);
        // Left neighbour, cell and right neighbour form a number from 0 to 7 that selects a bit of
        // the rule. Under rule 30, neighbours 1, 0, 0 give 4, and bit 4 of 30 is set, so the cell
        // lives. The result goes to neu because all cells must still read the old generation.
        for (int c = 0; c < n; ++c)
            neu[c] = (regel >> ((z[(c + n - 1) % n] << 2) | (z[c] << 1) | z[(c + 1) % n])) & 1;
        z = neu;
    }
    // A row that has died out gets a hit on cell 0, so no cycle is silent. This happens after the
    // last generation and is not fed back into the automaton.
    bool leer = true;
    for (int v : z)
        leer = leer && !v;
    if (leer)
        z[0] = 1;
    return z;
}

// Each step depends on the one before. ap sets the density d and aq the tendency g to repeat: ap
// 0.5 and aq 0.75 give d = 0.5 and g = 0.5, hence a chance of 0.725 after a hit and 0.275 after a
// rest. Step 0 is always a hit.
std::vector<int> markovRef(int n, double ap, double aq, int seed)
{
    const double d = 0.15 + 0.7 * ap, g = 2 * aq - 1;
    std::vector<int> m{1};
    for (int j = 1; j < n; ++j) {
        double p = m[j - 1] ? d + 0.45 * g : d - 0.45 * g;
        // The bounds keep both outcomes possible at extreme settings: ap 0.9 and aq 0.9 would
        // otherwise give 0.78 + 0.36 = 1.14 after a hit, and the row could never leave its run of
        // hits.
        p = std::min(0.97, std::max(0.03, p));
        // The third hash argument, 77, differs from the 5 in zellenRef, so the two algorithms draw
        // different numbers from the same seed.
        m.push_back(hashRef(seed, j, 77) < p);
    }
    return m;
}

// Decides whether step i sounds; i may be negative or run past the cycle. Algorithm 3 works on the
// unwrapped step, 2, 4 and 5 look up a row built for one cycle, and the remaining numbers use the
// Euclid formula at the end.
bool spieltRef(const Punkt& p, int i)
{
    const int n = p.en;
    if (p.alg == 3) {
        static const double gs[4] = {0.236068, 0.381966, 0.618034, 0.763932};
        const double s = gs[std::min(3, int(std::floor(4 * p.ap)))];
        const double c = 1 - s + (p.aq - 0.5) * s;
        const int t = i - p.er;
        // A step plays when the line t * s + c crosses a whole number on the way to t + 1, so the
        // density is s and the pattern has no period of en. With s = 0.618034 and aq = 0.75, c is
        // about 0.536 and steps 0 to 4 after the shift read x.xx. and so on.
        return std::floor((t + 1) * s + c) - std::floor(t * s + c) > 0;
    }
    if (p.alg == 2 || p.alg == 4 || p.alg == 5) {
        // Shift first, then split: with er = 1 and n = 8, step 0 becomes t = -1, which is index 7
        // of cycle -1. Only the cell automaton uses the cycle number; the bounce and Markov rows
        // repeat unchanged.
        const int t = i - p.er, takt = floorDiv(t, n), idx = modRef(t, n);
        const std::vector<int> m = p.alg == 2   ? bounceRef(n, p.ap, p.aq)
                                   : p.alg == 4 ? zellenRef(n, p.ap, p.as, takt)
                                                : markovRef(n, p.ap, p.aq, p.as);
        return m[idx] == 1;
    }
    const int j = modRef(i - p.er, n), k = std::min(p.ek, n);
    // Spreads k hits as evenly as possible over n steps. For 3 in 8, j * 3 % 8 runs 0, 3, 6, 1, 4,
    // 7, 2, 5, and the values below 3 sit at j = 0, 3, 6: x..x..x. in all. j = 0 always plays as k
    // is at least 1.
    return (j * k) % n < k;
}

// The stand-in extra shim, plus a log of every ring write in order.
const std::string kZusatzMitLog = std::string(zirkovtest::kZusatz) + R"JS(
var __ringLog = [], __ringEcht = __ringSet;
__ringSet = function (o, v) {
    __ringLog.push(o + ':' + (typeof v === 'number' ? v : 'n' + v.length));
    __ringEcht(o, v);
};
)JS";

struct Motor {
    std::string skript;
    std::unique_ptr<zirkovtest::MitTestSkript> tabelle;
    std::unique_ptr<qivtarn::ZirkovInstrument> z;
    Motor()
    {
        // The modules are joined into one text in this order, each followed by a newline so that a
        // last line without one cannot run into the next module. EXPECT is used since the ASSERT
        // macros return from the function and cannot stand in a constructor.
        for (const char* name : {"zirkov_rhythmus_js", "zirkov_klang_js", "zirkov_schlag_js", "zirkov_karten_js", "zirkov_punkt_js", "zirkov_modell_js", "zirkov_morph_js", "zirkov_zustand_js", "zirkov_muster_js"}) {
            std::size_t n = 0;
            const char* r = qivtarn::einb::finde(name, n);
            EXPECT_NE(r, nullptr) << name;
            skript += std::string(r ? r : "", n) + "\n";
        }
        skript += std::string(kFallJs) + zirkovtest::kSkript;
        tabelle = std::make_unique<zirkovtest::MitTestSkript>(kZusatzMitLog.c_str(), skript.c_str());
        z = qivtarn::macheZirkovInstrument(0, false);
        // Errors raised while the joined script loads show up here with their text, ahead of the
        // puzzling failures they would cause in the test itself.
        EXPECT_EQ(z->jsFehler(), 0) << z->letzterFehler();
    }
};

// Reads a comma-separated list as JavaScript's join writes it. An empty entry, which is how null
// and undefined are joined, reads as 0: "1,,2" gives 1, 0, 2. Text that is no number ends the
// reading, so "12x,3" gives just 12. Callers check the size before they index.
std::vector<double> zahlen(const std::string& t)
{
    std::vector<double> a;
    const char* p = t.c_str();
    while (*p) {
        char* e = nullptr;
        a.push_back(std::strtod(p, &e));
        p = *e == ',' ? e + 1 : e;
        // With no comma to step over, p stays on the unread text. Without this exit strtod would
        // fail there again and again and the loop would never end.
        if (e == p && *p != '\0')
            break;
    }
    return a;
}

// Splits at single spaces. The loop runs while i <= size, so an empty text gives one empty word,
// and two spaces in a row give an empty word between them.
std::vector<std::string> worte(const std::string& t)
{
    std::vector<std::string> w;
    for (std::size_t i = 0, j; i <= t.size(); i = j + 1) {
        j = t.find(' ', i);
        if (j == std::string::npos)
            j = t.size();
        w.push_back(t.substr(i, j - i));
    }
    return w;
}

// The first two arguments run from negative to positive, and the third grows to nearly 100
// million, so both the sign conversion and the 32-bit wrap are exercised. JavaScript prints the
// shortest text that reads back to the same double, so nothing is lost on the way through the
// string.
TEST(ZirkovRhythmus, HashEqualsTheReference)
{
    Motor m;
    const std::string t = m.z->auswerten(
        "var o = []; for (var i = 0; i < 1000; i++) o.push(hash(i * 7919 - 3000000, i * 31 - 500, i % 13 + i * 100003));"
        "o.join(',')");
    const auto v = zahlen(t);
    ASSERT_EQ(v.size(), 1000u);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(v[i], hashRef(i * 7919 - 3000000, i * 31 - 500, i % 13 + i * 100003)) << i;
}

// Compares 4 * en steps per case: one cycle before step 0 and three from there. The negative part
// covers the downward rounding, and the several cycles cover the automaton's changing rows and the
// algorithm that does not repeat with en.
TEST(ZirkovRhythmus, PatternsEqualTheReference)
{
    Motor m;
    const std::string t = m.z->auswerten(
        "var o = []; for (var i = 0; i < 1000; i++) { var p = __fall(i), s = '';"
        "  for (var k = -p.en; k < 3 * p.en; k++) s += schrittSpielt(p, k) ? 'x' : '.'; o.push(s); }"
        "o.join(',')");
    std::size_t pos = 0;
    for (int i = 0; i < 1000; ++i) {
        const Punkt p = fall(i);
        std::string s;
        for (int k = -p.en; k < 3 * p.en; ++k)
            s += spieltRef(p, k) ? 'x' : '.';
        // Cuts the next pattern out of the joined text. For the last case e is npos, the rest of
        // the text is taken, and the wrapped pos is not used again.
        const std::size_t e = t.find(',', pos);
        ASSERT_EQ(t.substr(pos, e == std::string::npos ? std::string::npos : e - pos), s) << "case " << i;
        pos = e + 1;
    }
}

// Fixed patterns readable by eye, independent of the C++ reference. Rotation 1 moves the hits one
// step right, and 9 hits in 4 steps are held to 4. A mask as long as the cycle replaces the
// algorithm; one of length 2 in a cycle of 5 is ignored, leaving the single Euclid hit.
TEST(ZirkovRhythmus, EuclidStepsRotationAndMask)
{
    Motor m;
    struct Fall {
        const char* punkt;
        const char* schritte;
    } faelle[] = {
        {"{en: 8, ek: 3, er: 0, alg: 0}", "x..x..x."},
        {"{en: 8, ek: 3, er: 1, alg: 0}", ".x..x..x"},
        {"{en: 4, ek: 9, er: 0, alg: 6}", "xxxx"},
        {"{en: 5, ek: 1, er: 0, alg: 0, mk: 'x.xx.'}", "x.xx."},
        {"{en: 5, ek: 1, er: 0, alg: 0, mk: 'x.'}", "x...."},
    };
    for (const Fall& f : faelle) {
        const std::string a = std::string("var p = ") + f.punkt + ", s = ''; for (var i = 0; i < p.en; i++) "
                              "s += schrittSpielt(p, i) ? 'x' : '.'; s";
        EXPECT_EQ(m.z->auswerten(a.c_str()), f.schritte) << f.punkt;
    }
}

// ratschen returns 0 for no ratchet, otherwise the number of strokes. n counts the nonzero results
// and drei those equal to 4, so their equality means that no other stroke count occurs at aq 0.9.
// The tolerance allows 320 to 360 ratchets in 400 steps. With ap 0 there is none.
TEST(ZirkovRhythmus, RatchetRepeatsAboutEightyFivePercent)
{
    Motor m;
    const std::string t = m.z->auswerten(
        "var p = {ap: 1, aq: 0.9, as: 4711}, n = 0, drei = 0;"
        "for (var i = 0; i < 400; i++) { var c = ratschen(p, i); if (c) n++; if (c === 4) drei++; }"
        "n + ',' + drei + ',' + ratschen({ap: 0, aq: 1, as: 3}, 5)");
    const auto v = zahlen(t);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_NEAR(v[0] / 400, 0.85, 0.05);
    EXPECT_EQ(v[1], v[0]); // aq 0.9: two more repeats, four in all
    EXPECT_EQ(v[2], 0);
}

TEST(ZirkovRhythmus, KeplerAndSwingMoveSteps)
{
    Motor m;
    // With no warp the phase is unchanged; the orbit keeps step 0 and the
    // cycle length, and bunches the steps near the start of the cycle.
    const auto v = zahlen(m.z->auswerten(
        "var k = {en: 8, alg: 1, ap: 1};"
        "[warpPhase({en: 8, alg: 1, ap: 0}, 3.3), warpPhase(k, 0), warpPhase(k, 8), warpPhase(k, 16.5) - 8,"
        " warpPhase(k, 8.5), keplerTabelle(8, 0.55)[1], warpPhase({en: 4, alg: 0, swg: 0.6}, 1.2),"
        " warpPhase({en: 4, alg: 0, swg: 0.6}, 3.2), warpPhase({en: 1, alg: 1, ap: 1}, 0.7)].join(',')"));
    ASSERT_EQ(v.size(), 9u);
    EXPECT_DOUBLE_EQ(v[0], 3.3);
    EXPECT_DOUBLE_EQ(v[1], 0);
    EXPECT_DOUBLE_EQ(v[2], 8);
    // The warp repeats with the cycle of 8: half a step into the third cycle is moved just as half
    // a step into the second, once the 8 steps between them are taken off.
    EXPECT_NEAR(v[3], v[4], 1e-12);
    // Kepler's equation for step 1 of 8, at an angle of 45 degrees. E is the eccentric anomaly,
    // and E - e * sin(E) grows evenly with time, so scaling it to 8 steps gives the moment the
    // step sounds: about 0.26, well before its unwarped place at 1.
    const double e = 0.55, nu = 2 * M_PI / 8;
    const double E = 2 * std::atan2(std::sqrt(1 - e) * std::sin(nu / 2), std::sqrt(1 + e) * std::cos(nu / 2));
    EXPECT_NEAR(v[5], 8 * (E - e * std::sin(E)) / (2 * M_PI), 1e-12);
    EXPECT_LT(v[5], 1.0);
    EXPECT_DOUBLE_EQ(v[6], 1.2 / 1.2); // swing 0.2: the second step of a pair sounds at 1.2
    // The same swing in the second pair of the cycle: phase 3.2 maps back to step 3.
    EXPECT_DOUBLE_EQ(v[7], 3.0);
    // A cycle of a single step has nothing to bend, so the phase passes through even with the
    // orbit at full strength.
    EXPECT_DOUBLE_EQ(v[8], 0.7);
}

// The free rate is 0.25 * 32^r hits per quarter, which puts 0.25 at the centre and 8 at the rim; r
// = 0.5 gives the square root of 2. The second argument of punktRate pulls this toward a grid
// rate.
TEST(ZirkovKlang, RatesFromRadiusAndRaster)
{
    Motor m;
    const auto v = zahlen(m.z->auswerten(
        "[freieRate(0), freieRate(1), punktRate(0.5, 1), punktRate(0.5, 0), punktRate(0.37, 0),"
        " punktRate(0.9, 1), punktRate(0.5, 0.5), rasterRate(100), rasterRate(0.01)].join(',')"));
    ASSERT_EQ(v.size(), 9u);
    EXPECT_DOUBLE_EQ(v[0], 0.25); // one hit per bar
    EXPECT_DOUBLE_EQ(v[1], 8);
    EXPECT_DOUBLE_EQ(v[2], 1.5);
    EXPECT_NEAR(v[3], std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(v[4], 0.25 * std::pow(32, 0.37), 1e-12);
    EXPECT_DOUBLE_EQ(v[5], 6); // free 5.28: 6 is nearer than 4 in log distance
    // Half raster mixes free and grid rate by their logarithms, so the result is the geometric
    // mean of 1.414 and 1.5, about 1.456.
    EXPECT_NEAR(v[6], std::sqrt(std::sqrt(2.0) * 1.5), 1e-12);
    // Requests beyond the grid take its end values, 8 above and 0.25 below.
    EXPECT_EQ(v[7], 8);
    EXPECT_EQ(v[8], 0.25);
}

// Zone positions count quarter turns from Math.PI / 2 and wrap at 4, so angle 0 is position 3, and
// negative angles or extra full turns fall on the same places. Between two anchors each key has
// its own way of mixing, which the numbers below pin down.
TEST(ZirkovKlang, ZonesMixTheirNeighbours)
{
    Motor m;
    const auto pos = zahlen(m.z->auswerten(
        "[zonenPosition(Math.PI / 2), zonenPosition(Math.PI), zonenPosition(1.5 * Math.PI), zonenPosition(0),"
        " zonenPosition(Math.PI / 2 + Math.PI / 4), zonenPosition(-Math.PI), zonenPosition(Math.PI / 2 + 8 * Math.PI)]"
        ".join(',')"));
    const double erwartet[] = {0, 1, 2, 3, 0.5, 1, 0};
    ASSERT_EQ(pos.size(), 7u);
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(pos[i], erwartet[i], 1e-12) << i;
    // Half-way from Kick to Clap: equal weights; the body comes from the Kick
    // alone, since the Clap has none.
    const auto k = zahlen(m.z->auswerten(
        "var g = zonenGewichte(0.5), o = zonenKlang(0.5);"
        "[g.i, g.j, g.wi, g.wj, o.fe, o.ta, o.nh, o.bl, o.cb, zonenKlang(0.8).cn, o.nl, o.dr, o.kl].join(',')"));
    ASSERT_EQ(k.size(), 13u);
    EXPECT_EQ(k[0], 0);
    EXPECT_EQ(k[1], 1);
    EXPECT_NEAR(k[2], 0.5, 1e-12);
    EXPECT_NEAR(k[3], 0.5, 1e-12);
    EXPECT_EQ(k[4], 48);
    EXPECT_EQ(k[5], 0.45);
    // Frequencies mix by logarithm: 200 and 600 meet at about 346.4, not at 400.
    EXPECT_NEAR(k[6], std::sqrt(200.0 * 600.0), 1e-9);
    EXPECT_NEAR(k[7], std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(k[8], 0.25, 1e-12); // squared weights
    EXPECT_EQ(k[9], 4);             // 0.095 x 1 + 0.905 x 4 rounded
    // Levels mix by power: the weighted squares are added and the root taken, so two equal levels
    // keep their loudness half-way.
    EXPECT_NEAR(k[10], std::sqrt(0.5 * 0.05 * 0.05 + 0.5), 1e-12);
    EXPECT_NEAR(k[11], 6, 1e-12);
    EXPECT_NEAR(k[12], std::sqrt(0.5 * 0.126 * 0.126 + 0.5 * 0.25 * 0.25), 1e-12);
    // At a zone centre the keys are its anchor's, except that a sound without
    // a body takes the body keys of its bodied neighbour (silent there, as
    // the body level stays 0); HiHat wraps back to Kick.
    EXPECT_EQ(m.z->auswerten("var s = ''; for (var z = 0; z < 4; z++) { var o = zonenKlang(z);"
                             " s += o.fe + '/' + o.og + ' '; } s + zonenGewichte(3.5).j"),
              "48/1 190/1.6 190/1.1 48/2.5 0");
    // The eight anchors are the four first sounds in zone order and then the four second ones, so
    // zone z has its second sound at index z + 4: note 36 pairs with 45, 39 with 55, 38 with 37
    // and 42 with 82.
    EXPECT_EQ(m.z->auswerten("ANKER_NOTEN.join() + ' ' + ANKER[5].fe + ' ' + ANKER_FARBEN[7].join()"),
              "36,39,38,42,45,55,37,82 260 215,170,255");
}

// Each p starts with a mute value and a tuning of its own, so a preset that left old offsets in
// place would not be recognised afterwards. -1 means that no preset matches.
TEST(ZirkovKlang, SoundPresetsAreDistinctAndMatchWithinTolerance)
{
    Motor m;
    EXPECT_EQ(m.z->auswerten("KLANG_PRESETS.length + ' ' + KLANG_PRESETS[0][0] + ' ' + KLANG_PRESETS[23][0]"),
              "24 Tight Sizzle");
    // Every preset, applied, is recognised as itself and as no other.
    EXPECT_EQ(m.z->auswerten("var s = []; for (var i = 0; i < 24; i++) { var p = {smu: 4, stn: 0.9};"
                             " klangPresetAnwenden(p, i); s.push(klangPresetVon(p) === i ? 1 : 0); } s.join('')"),
              std::string(24, '1'));
    struct Fall {
        const char* aenderung;
        // Preset 7 is still recognised with sct moved by 0.005, no longer by 0.006, and a changed
        // smu breaks the match. An empty aenderung is the unchanged preset.
        int preset;
    } faelle[] = {{"", 7}, {"p.sct += 0.005", 7}, {"p.sct += 0.006", -1}, {"p.smu = 1", -1},
                  {"p.snt = -0.0051", 7}, {"p.snt = 0.0052", -1}};
    for (const Fall& f : faelle) {
        const std::string a = std::string("var p = {}; klangPresetAnwenden(p, 7); ") + f.aenderung +
                              "; klangPresetVon(p)";
        EXPECT_EQ(m.z->auswerten(a.c_str()), std::to_string(f.preset)) << f.aenderung;
    }
    EXPECT_EQ(m.z->auswerten("klangPresetVon({})"), "-1");
}

// The pitches carry a small random variation per hit, hence the 20 rounds and the narrow bands
// around 48 and 346.4. Ratios between pitches have to be exact, since one factor moves them all.
TEST(ZirkovSchlag, HalfwayKickToClapWithNeutralMaps)
{
    Motor m;
    for (int runde = 0; runde < 20; ++runde) {
        const auto f = zahlen(m.z->auswerten(
            "schlagFelder({th: Math.PI / 2 + Math.PI / 4, dec: 1, pan: 0.5}, 0.75, {}).join(',')"));
        ASSERT_EQ(f.size(), 52u);
        EXPECT_GE(f[17], 345.2);
        EXPECT_LE(f[17], 347.6);
        EXPECT_GE(f[1], 47.8);
        EXPECT_LE(f[1], 48.2);
        EXPECT_NEAR(f[17] / f[1], std::sqrt(200.0 * 600.0) / 48, 1e-9); // one micro pitch for both
        EXPECT_EQ(f[33], 0.75);
        EXPECT_NEAR(f[31], 0.06, 1e-12);
        // The pan of 0.5 is narrowed by a factor of 1 - 0.8 * 0.7071, leaving about 0.217.
        EXPECT_NEAR(f[30], 0.5 * (1 - 0.8 * std::sqrt(0.5)), 1e-9);
        // 6 dB is a factor of about 1.995, and the velocity curve at 0.75 gives 0.8375, together
        // about 1.671.
        EXPECT_NEAR(f[28], std::pow(10, 6.0 / 20) * (0.35 + 0.65 * 0.75), 1e-9);
        EXPECT_NEAR(f[32], f[1] / 48, 1e-12);
        // The fields from 35 on carry the sample playback and stay 0 when no samples are given.
        for (int i = 35; i < 52; ++i)
            EXPECT_EQ(f[i], 0) << i;
    }
}

TEST(ZirkovSchlag, VelocityDecayBrightnessSendAndLength)
{
    Motor m;
    struct Fall {
        const char* punkt;
        double vel;
        const char* modell;
        double velAus, send;
    } faelle[] = {
        {"{th: Math.PI / 2, dec: 1}", 1, "{}", 1, 0.06},
        {"{th: Math.PI / 2, dec: 2}", 0.5, "{fv: 0.5, fh: 0.5, char: 0.4}", 0.7, 0.61},
        {"{th: Math.PI, dec: 0.5}", 0.01, "{fv: -1, fh: -1}", 0.02, 0},
        {"{th: 0, dec: 1}", 0.9, "{char: -1, fd: 0.5}", 0.9, 0},
    };
    for (const Fall& c : faelle) {
        const std::string a = std::string("var p = ") + c.punkt + ", m = " + c.modell +
                              ", f = schlagFelder(p, " + std::to_string(c.vel) + ", m), z = zonenKlang(zonenPosition(p.th));"
                              "[f[33], f[31], f[4] / z.ta, f[34], z.ta, z.bl, z.nl, z.cn, z.cs, z.nd, z.mt, z.md,"
                              " f[6] / z.ix, f[15] / z.nf / f[32], p.dec, m.char || 0, m.fd || 0].join(',')";
        const auto v = zahlen(m.z->auswerten(a.c_str()));
        ASSERT_EQ(v.size(), 17u) << c.punkt;
        const double vel = v[0], ch = v[15], fd = v[16];
        EXPECT_NEAR(vel, c.velAus, 1e-12) << c.punkt;
        EXPECT_NEAR(v[1], c.send, 1e-12) << c.punkt;
        // In the second row, dec 2, ch 0.4 and vel 0.7 give 2 * 2^0.48 * 1.12, about 3.12 times
        // the zone's decay.
        const double dm = v[14] * std::pow(2, 2 * fd) * std::pow(2, 1.2 * ch) * (0.7 + 0.6 * vel);
        EXPECT_GE(v[2], dm * 0.95 - 1e-12) << c.punkt; // decay with its micro variation
        EXPECT_LE(v[2], dm * 1.05 + 1e-12) << c.punkt;
        // The hit lasts as long as its longest part that can be heard; parts at or below their
        // level threshold do not count. Noise made of several bursts adds the gaps between them
        // before its own decay. The margin of 5 percent plus 0.03 comes on top, and 4 is the
        // ceiling.
        double lang = 0.04;
        if (v[5] > 0.01) lang = std::max(lang, v[4] * dm);
        if (v[6] > 0.01) lang = std::max(lang, ((v[7] - 1) * v[8] + v[9]) * dm);
        if (v[10] > 0.02) lang = std::max(lang, v[11] * dm);
        EXPECT_NEAR(v[3], std::min(1.05 * lang + 0.03, 4.0), 1e-9) << c.punkt;
        // The second row gives 1.18 * 2^-0.2, about 1.027. Field 15 follows this exactly once the
        // hit's pitch factor is divided out, while field 6 has its own variation of up to 8
        // percent and therefore gets a band.
        const double hell = (0.55 + 0.9 * vel) * std::pow(2, -0.5 * ch);
        EXPECT_GE(v[12], 0.92 * (0.55 + 0.9 * vel) * std::sqrt(hell) - 1e-12) << c.punkt;
        EXPECT_LE(v[12], 1.08 * (0.55 + 0.9 * vel) * std::sqrt(hell) + 1e-12) << c.punkt;
        EXPECT_NEAR(v[13], hell, 1e-9) << c.punkt;
    }
}

// Applies offsets to four fresh copies of the Kick: a stays plain, b pushes many keys at once to
// reach their limits, c raises noise and decay to add energy, and d sets all four mute bits.
TEST(ZirkovSchlag, OffsetsMutesAndTheEnergyRule)
{
    Motor m;
    const auto v = zahlen(m.z->auswerten(
        "var a = mischeKlang(ANKER[0], ANKER[0], 1, 0, true);"
        "var b = klangOffsetsAnwenden(mischeKlang(ANKER[0], ANKER[0], 1, 0, true), {sbl: -0.5, scl: 1, ssw: 1,"
        "  sdr: 1, stn: 1, snd: -1, smu: 8});"
        "var c = klangOffsetsAnwenden(mischeKlang(ANKER[0], ANKER[0], 1, 0, true), {snl: 1, sbd: 1});"
        "var d = klangOffsetsAnwenden(mischeKlang(ANKER[0], ANKER[0], 1, 0, true), {smu: 15});"
        "[b.bl, b.kl, b.sw, b.dr, b.fe, b.fB, b.nd, b.og, c.nl, c.ta, c.og, __skEnergie(a), __skEnergie(c),"
        " d.bl + d.bB + d.kl + d.nl + d.mt + d.sn].join(',')"));
    ASSERT_EQ(v.size(), 14u);
    EXPECT_NEAR(v[0], 0.5, 1e-12);
    EXPECT_NEAR(v[1], 0.5, 1e-12); // click level capped at 0.5
    EXPECT_NEAR(v[2], 18, 1e-12);  // 4.5 x 4
    EXPECT_NEAR(v[3], 18, 1e-12);  // 9 + 9, held at 18
    EXPECT_NEAR(v[4], 96, 1e-12);
    EXPECT_NEAR(v[5], 192, 1e-12);
    EXPECT_NEAR(v[6], 0.01, 1e-12);
    EXPECT_LE(v[7], 1.0);
    EXPECT_NEAR(v[8], 1, 1e-12);
    EXPECT_NEAR(v[9], 1.8, 1e-12);
    // The output gain drops by the root of the energy ratio, with 1.41 of headroom, and is capped
    // at 1. Four times the energy would give 1.41 * 0.5 = 0.705, while up to about twice the
    // energy leaves the gain practically at 1.
    EXPECT_NEAR(v[10], std::min(1.0, 1.41 * std::sqrt(v[11] / v[12])), 1e-12); // energy grew
    EXPECT_EQ(v[13], 0);
}

// The helper seite stays defined in the context for the later calls. A side's blend moves its
// share of the hit from the synthesised fields to the sample fields, and the sample follows the
// hit's pitch factor and decay.
TEST(ZirkovSchlag, SampleSidesTakeTheirShareOfTheHit)
{
    Motor m;
    m.z->auswerten("function seite(l, b) { return {laenge: l, rate: 44100, norm: 2, blend: b, tune: 12, decay: 0.5}; }");
    // At the Kick anchor with the Kick sample fully blended the synthesised part is silent.
    auto f = zahlen(m.z->auswerten(
        "schlagFelder({th: Math.PI / 2, dec: 1, stn: 0.5}, 0.8, {seiten: [seite(100000, 1), null, null, null],"
        " smpt: [[0.25, 0.75], [0, 1], [0, 1], [0, 1]]}).join(',')"));
    ASSERT_EQ(f.size(), 52u);
    // Pitch and decay vary from hit to hit, so the factors actually used are read back from the
    // hit: 48 and 0.45 are the Kick's own values.
    const double pv = f[32], dv = f[4] / 0.45;
    for (int i : {5, 12, 14, 22, 23, 25, 29})
        EXPECT_EQ(f[i], 0) << i;
    // The trim of 0.25 to 0.75 cuts frames 25000 to 74999 out of 100000. Side decay 0.5 keeps half
    // of that span, 24999.5 frames, as the velocity of 0.8 stretches the hit's decay beyond 1 and
    // the inner min holds it there.
    const double span = 75000 - 1 - 25000, dauer = span * std::min(1.0, std::max(0.01, 0.5 * std::min(1.0, dv)));
    // The tuning offset of 0.5 adds half an octave, and the side's 12 semitones double the rate.
    const double rate = 44100 * pv * std::pow(2, 0.5) * 2;
    EXPECT_EQ(f[35], 0);
    EXPECT_NEAR(f[36], 0.6 * (0.35 + 0.65 * 0.8) * 2, 1e-12);
    EXPECT_EQ(f[37], 0);
    EXPECT_EQ(f[38], 25000);
    EXPECT_NEAR(f[40], rate, 1e-6);
    EXPECT_NEAR(f[44], 25000 + dauer, 1e-6);
    // The fade-out is longer the more of the span is cut off: with half of it played, 441 + 0.5 *
    // 0.5 * 24999.5, about 6691 frames. It can never be longer than what is played.
    EXPECT_NEAR(f[48], std::min(dauer, 441 + 0.5 * (1 - dauer / span) * dauer), 1e-6);
    EXPECT_NEAR(f[34], std::min(dauer / rate + 0.03, 6.0), 1e-9);
    // Half-way Kick to Clap with the Clap sample at half blend: a quarter of the
    // hit is sample, the synthesised part leans 2 : 1 toward the Kick.
    f = zahlen(m.z->auswerten(
        "schlagFelder({th: Math.PI * 3 / 4, dec: 1}, 0.75, {seiten: [null, seite(1000, 0.5), null, null]}).join(',')"));
    ASSERT_EQ(f.size(), 52u);
    EXPECT_EQ(f[35], 64); // Clap's buffer 4 in the second head
    EXPECT_EQ(f[36], 0);
    // The sample's share is 0.5 * 0.5 = 0.25 of the power, so its level takes the root, 0.5.
    EXPECT_NEAR(f[37], 0.6 * (0.35 + 0.65 * 0.75) * 0.5 * 2, 1e-12);
    // What is left of the Clap is 0.25 against 0.5 for the Kick. Scaled to a sum of 1 that is 1/3
    // and 2/3, and the logarithmic mix of 600 and 200 gives about 288.4. The level below it
    // carries the root of the remaining 0.75.
    EXPECT_NEAR(f[17] / f[32], std::exp(2.0 / 3 * std::log(200.0) + 1.0 / 3 * std::log(600.0)), 1e-9);
    EXPECT_NEAR(f[29], 0.6 * 1.0 * std::exp(2.0 / 3 * std::log(1.0) + 1.0 / 3 * std::log(1.6)) * (0.35 + 0.65 * 0.75) *
                           std::sqrt(0.75), 1e-9);
    // A side of 4 frames is not ready: the hit is all synthesised.
    f = zahlen(m.z->auswerten("schlagFelder({th: Math.PI / 2, dec: 1}, 0.8, {seiten: [seite(4, 1), null, null, null]}).join(',')"));
    for (int i = 35; i < 52; ++i)
        EXPECT_EQ(f[i], 0) << i;
    EXPECT_GT(f[5], 0);
    EXPECT_EQ(m.z->jsFehler(), 0) << m.z->letzterFehler();
}

// The standard scale has steps at 0, 300, 500, 700 and 1000 cents from basis. In the table 149
// still falls to 0 while 160 rises to 300, as the middle lies at 150; 1150 goes up to the next
// octave and -100 up to 0. Frequencies of 0 or less and NaN leave the factor at 1.
TEST(ZirkovSchlag, ScaleSnapMovesAllPitchesByOneFactor)
{
    Motor m;
    const double basis = 440 * std::pow(2, -5.0 / 12);
    struct Fall {
        double cent, faktorCent;
    } faelle[] = {{0, 0}, {140, -140}, {149, -149}, {160, 140}, {1150, 50}, {-100, 100}, {2500, -100}, {2460, -60}};
    for (const Fall& fa : faelle) {
        const std::string a = "snapFaktor(SKALA_STANDARD, " + std::to_string(basis * std::pow(2, fa.cent / 1200)) + ")";
        EXPECT_NEAR(std::stod(m.z->auswerten(a.c_str())), std::pow(2, fa.faktorCent / 1200), 1e-6) << fa.cent;
    }
    EXPECT_EQ(m.z->auswerten("[snapFaktor(SKALA_STANDARD, 0), snapFaktor(SKALA_STANDARD, -5), snapFaktor(SKALA_STANDARD, NaN)].join()"),
              "1,1,1");
    const auto f = zahlen(m.z->auswerten("schlagFelder({th: Math.PI / 2, dec: 1}, 0.8, {skala: SKALA_STANDARD}).join(',')"));
    ASSERT_EQ(f.size(), 52u);
    // The Kick lies several octaves below basis, so its distance in cents is negative; adding ten
    // octaves makes it positive before fmod, which keeps the sign of its input. Rounding noise can
    // leave a value just under 1200, hence 1200 in the set beside 0.
    const double c = std::fmod(1200 * std::log2(f[1] / basis) + 12000, 1200);
    EXPECT_TRUE(std::fabs(c - std::round(c / 100) * 100) < 1e-6 && std::set<int>({0, 300, 500, 700, 1000, 1200}).count(int(std::round(c)))) << c;
    EXPECT_NEAR(f[11] / f[1], 96.0 / 48, 1e-9);
    EXPECT_NEAR(f[17] / f[1], 200.0 / 48, 1e-9);
    EXPECT_NEAR(f[27] / f[1], 1500.0 / 48, 1e-9);
    EXPECT_NEAR(f[15] / f[1], 1500.0 * (0.55 + 0.9 * 0.8) / 48, 1e-9);
    EXPECT_NEAR(f[32], f[1] / 48, 1e-12);
    // The scale of a planned change applies from 0.02 beats before it.
    EXPECT_EQ(m.z->auswerten("var mm = {skalen: [{t: 4, skala: 'b'}, {t: 8, skala: 'c'}]};"
                             "[modellSkala(mm, 3.97) === SKALA_STANDARD, modellSkala(mm, 3.98), modellSkala(mm, 9)].join()"),
              "true,b,c");
}

// Maps are 64 x 64 cells over -1..1, so the corner (1, 1) is the last cell, 4095. Two strokes of
// 0.5 and 0.8 add up and are held at 1. The quarter disc of radius 12.6 cells has an area of about
// 125, which the bounds on the cell count enclose.
TEST(ZirkovKarten, PaintReadTurnAndRuns)
{
    Motor m;
    const auto v = zahlen(m.z->auswerten(
        "var k = karteNeu(); kartePinseln(k, 1, 1, 0.5, 0.2); kartePinseln(k, 1, 1, 0.8, 0.2);"
        "var n = 0; for (var i = 0; i < k.length; i++) if (k[i] !== 0) n++;"
        "[k[4095], karteLesen(k, 1, 1, 0), karteLesen(k, -1, -1, 0), n,"
        " karteLesen(k, -1, -1, Math.PI), karteWinkel(1, 2), karteWinkel(-2, 2), karteWinkel(0, 3),"
        " karteLesen(k, 1 - 7.5 / 63, 1, 0)].join(',')"));
    ASSERT_EQ(v.size(), 9u);
    EXPECT_EQ(v[0], 1); // held to 1
    EXPECT_EQ(v[1], 1);
    EXPECT_EQ(v[2], 0);
    // Cells within 2 x 0.2 of the corner: a quarter disc of radius 12.6 cells.
    EXPECT_GT(v[3], 100);
    EXPECT_LT(v[3], 160);
    EXPECT_NEAR(v[4], 1, 1e-9); // half a turn brings the painted corner there
    EXPECT_NEAR(v[5], M_PI, 1e-12); // step 1: one turn per 4 quarters
    // Step 2 turns once per 8 quarters, half as fast as step 1, and the sign reverses the
    // direction.
    EXPECT_NEAR(v[6], -2 * M_PI * 2 / 8, 1e-12);
    EXPECT_EQ(v[7], 0);
    // Adjacent cells are 2/63 apart, so 7.5/63 is 3.75 cells from the corner and the reading has
    // to interpolate.
    EXPECT_GT(v[8], 0.05); // between cells, inside the brush: fainter, not clamped
    EXPECT_LT(v[8], 0.99);
    EXPECT_EQ(m.z->auswerten("JSON.stringify(karteLauflaenge(karteNeu()))"), "null");
    // Runs round-trip at the stored precision; broken runs are skipped.
    EXPECT_EQ(m.z->auswerten("var k = karteNeu(); kartePinseln(k, 0.2, -0.3, -0.7, 0.3);"
                             "var l = karteLauflaenge(k), k2 = karteAusLauflaenge(l);"
                             "JSON.stringify(karteLauflaenge(k2)) === JSON.stringify(l) ? 'gleich' : 'anders'"),
              "gleich");
    // Runs are pairs of value and length, the value in 127ths. -500 is held to -1; the run with
    // value 'x' and the one with length -4 write nothing and do not move the position, so -1 lands
    // in cell 2. The huge last length stops at the end of the map.
    EXPECT_EQ(m.z->auswerten("var k = karteAusLauflaenge([127, 2, 'x', 5, -500, 1, 3, -4, 0, 1e9]);"
                             "[k[0], k[1], k[2], k[3], k.length].join()"),
              "1,1,-1,0,4096");
    EXPECT_EQ(m.z->auswerten("karteAusLauflaenge('kaputt').length"), "4096");
}

TEST(ZirkovSchlag, RecordsGoIntoTheRingTerminatorFieldsTime)
{
    Motor m;
    m.z->auswerten("ready = 1; __ringLog = []; __ringIndex = 127;"
                   "schlagSchreiben(0.5, schlagFelder({th: Math.PI / 2, dec: 1}, 0.9, {}));"
                   "schlagSchreiben(0.75, schlagFelder({th: Math.PI, dec: 1}, 0.9, {}))");
    // A record takes 52 places: the time, then 51 fields. Slot 127 starts at 127 * 52 = 6604, and
    // the record after it wraps to place 0. First the next record's time is set to -1, then the
    // fields go in, and the time comes last, so a slot shows a valid time only when its fields are
    // complete.
    EXPECT_EQ(m.z->auswerten("__ringLog.join(' ')"), "0:-1 6605:n51 6604:0.5 52:-1 1:n51 0:0.75");
    const auto& k = qivtarn::zirkovKernVon(*m.z);
    EXPECT_EQ(k.ring[6604].load(), 0.5f);
    EXPECT_NEAR(k.ring[6605].load(), 48, 0.2);
    EXPECT_NEAR(k.ring[1].load(), 190, 1); // Clap takes the Snare's body keys
    EXPECT_EQ(k.ring[52].load(), -1.f);
    EXPECT_EQ(m.z->auswerten("__ringIndex"), "1");
}

// run and pos are replaced by empty functions and the hit is written by hand at beat 0 before the
// logic step. The lower bound shows that a ring record really becomes sound, the upper one that a
// full-velocity Kick stays below full scale.
TEST(ZirkovSchlag, AWrittenHitSoundsThroughTheEngine)
{
    Motor m;
    m.z->auswerten("ready = 1; run = function () {}; pos = function () {};"
                   "schlagSchreiben(0, schlagFelder({th: Math.PI / 2, dec: 1}, 1, {}))");
    m.z->logikSchritt(0); // running, beat 0
    std::vector<float> l(9600), r(9600);
    m.z->rechne(l.data(), r.data(), 9600);
    float spitze = 0;
    for (int i = 0; i < 9600; ++i)
        spitze = std::max(spitze, std::max(std::fabs(l[i]), std::fabs(r[i])));
    EXPECT_GT(spitze, 0.2f);
    EXPECT_LT(spitze, 1.0f);
}

// Points sharing a zone take turns between its first and second sound. The targets are reached
// gradually: 768 steps of 1/96 make the 8 beats after which the weights are settled enough to pick
// the note.
TEST(ZirkovKlang, LayeringAlternatesFirstAndSecondSound)
{
    Motor m;
    // Three points at the Kick anchor, weights settled over 8 beats.
    EXPECT_EQ(m.z->auswerten(
                  "var pts = [{id: 1, th: Math.PI / 2}, {id: 2, th: Math.PI / 2}, {id: 3, th: Math.PI / 2}];"
                  "var ziele = lagenZiele(pts), s = [];"
                  "for (var i = 0; i < 3; i++) { var w = [0, 0, 0, 0];"
                  "  for (var b = 0; b < 768; b++) lagenGlaetten(w, ziele[i], 1 / 96);"
                  "  s.push(schlagNote(pts[i].th, w).note); } s.join()"),
              "36,45,36");
    // Half-way points count half: a second point at the Kick/Clap border sees
    // n = 0.5 in both zones and so a target of 0.5.
    const auto z = zahlen(m.z->auswerten("var z = lagenZiele([{id: 4, th: Math.PI * 0.75}, {id: 9, th: Math.PI * 0.75},"
                                         " {id: 2, th: Math.PI * 1.5}]); [].concat(z[0], z[1], z[2]).join()"));
    // Three points with four zone weights each. The second point has 0.5 in zones 0 and 1, the two
    // it lies between; the third is alone in zone 2 and keeps its first sound.
    const double zErw[12] = {0, 0, 0, 0, 0.5, 0.5, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(z.size(), 12u);
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(z[i], zErw[i], 1e-9) << i;
    // Without weights a point plays the first sound of its zone; a full weight in zone 3 selects
    // the HiHat's second sound.
    EXPECT_EQ(m.z->auswerten("schlagNote(Math.PI, null).note + ',' + schlagNote(0, [0, 0, 0, 1]).note"), "39,82");
    // A full second-sound weight turns the Kick anchor into the Tom.
    EXPECT_NEAR(std::atof(m.z->auswerten("zonenAnker(0, 1).fe").c_str()), 105, 1e-9);
}

// punktNeu turns any input into a complete point: missing or unreadable fields take defaults,
// numbers out of range go to the nearest limit, and angles wrap into one turn. The second argument
// changes the default velocity from 0.75 to 0.7; the third lists the points whose ids are taken.
TEST(ZirkovPunkt, DefaultsAndRanges)
{
    Motor m;
    EXPECT_EQ(m.z->auswerten("var p = punktNeu({}, false, []);"
                             "[p.id, p.th === Math.PI / 2, p.r, p.vel, p.dec, p.pb, p.vb, p.en, p.ek, p.er, p.alg, p.ap,"
                             " p.aq, p.as, p.clk, p.smu, p.aw, p.rlo, p.rhi, p.mk === '', p.ac === p.th,"
                             " Math.abs(p.pan) <= 0.35, p.pph >= 0 && p.pph < 2 * Math.PI, p.sbl, p.sdr].join()"),
              "1,true,0.5,0.75,1,8,4,1,1,0,0,0.5,0.5,0,0,0,360,0,1,true,true,true,true,0,0");
    EXPECT_EQ(m.z->auswerten("punktNeu({}, true).vel"), "0.7");
    // Limits depend on one another: en is held to 16 first, then ek to en and er to en - 1, and
    // rlo and rhi cannot cross r. A mask needs exactly en characters of x and dot. A number given
    // as text is accepted, a number inside an array is not.
    struct Fall {
        const char* ein;
        const char* feld;
        const char* aus;
    } faelle[] = {
        {"{r: 3}", "r", "1"},
        {"{r: 'x'}", "r", "0.5"},
        {"{vel: 0}", "vel", "0.05"},
        {"{dec: 9}", "dec", "4"},
        {"{th: -Math.PI / 2}", "th.toFixed(6)", "4.712389"},
        {"{th: 7 * Math.PI}", "th.toFixed(6)", "3.141593"},
        {"{en: 40, ek: 99, er: 99}", "en + ',' + p.ek + ',' + p.er", "16,16,15"},
        {"{en: 4.4, ek: 0}", "en + ',' + p.ek", "4,1"},
        {"{en: 4, mk: 'x.x.'}", "mk", "x.x."},
        {"{en: 4, mk: 'x.x'}", "mk", ""},
        {"{en: 2, mk: 'ab'}", "mk", ""},
        {"{alg: 9, as: 1e9, smu: -3}", "alg + ',' + p.as + ',' + p.smu", "6,9999,0"},
        {"{sbl: -4, stn: 0.25, clk: 'ja'}", "sbl + ',' + p.stn + ',' + p.clk", "-1,0.25,0"},
        {"{clk: 2, dec: null, r: [0.1], pb: '16'}", "clk + ',' + p.dec + ',' + p.r + ',' + p.pb", "1,1,0.5,16"},
        {"{r: 0.8, rlo: 0.9, rhi: 0.2}", "rlo + ',' + p.rhi", "0.8,0.8"},
        {"{aw: 0, pan: -7, pd: 2}", "aw + ',' + p.pan + ',' + p.pd", "1,-1,1"},
        {"{id: 5}", "id", "5"},
        {"{id: 2}", "id", "3"},
        {"{id: -4}", "id", "3"},
    };
    for (const Fall& f : faelle) {
        const std::string a = std::string("var p = punktNeu(") + f.ein + ", false, [{id: 1}, {id: 2}]); p." + f.feld;
        EXPECT_EQ(m.z->auswerten(a.c_str()), f.aus) << f.ein;
    }
    // The lowest free id is used, filling gaps: with 1, 2 and 4 taken the next is 3.
    EXPECT_EQ(m.z->auswerten("naechsteId([{id: 2}, {id: 1}, {id: 4}])"), "3");
    EXPECT_EQ(m.z->auswerten("punktNeu(null).id + ',' + punktNeu('kaputt', false, [{id: 1}]).id"), "1,2");
    EXPECT_EQ(m.z->jsFehler(), 0) << m.z->letzterFehler();
}

// Hits of one point over a number of beats, as "count first-time".
std::string zaehle(Motor& m, const std::string& punkt, double raster, int beats)
{
    // Runs a fresh model with one point at 96 steps per beat. The text ends in the expression
    // whose value auswerten returns. erst stays -1 if nothing plays, so a silent point gives "0
    // -1.0000".
    const std::string a = "var m = modellNeu(); m.raster = " + std::to_string(raster) +
                          "; m.punkte = [punktNeu(" + punkt + ")]; var n = 0, erst = -1, zeiten = [];"
                          "for (var s = 0; s < " + std::to_string(beats * 96) + "; s++) {"
                          "  var h = modellSchritt(m, s / 96); n += h.length; if (h.length && erst < 0) erst = h[0].t; }"
                          "n + ' ' + erst.toFixed(4)";
    return m.z->auswerten(a.c_str());
}

// The expected texts end in a space so that a count of 4 cannot match 40. At the free rate 16 *
// 1.414 = 22.6, so 22 hits have come round by the end.
TEST(ZirkovModell, RatesFromRadiusAndRaster)
{
    Motor m;
    struct Fall {
        const char* punkt;
        double raster;
        int beats;
        const char* ergebnis;
    } faelle[] = {
        {"{r: 0}", 1, 16, "4 "},           // one hit per bar
        {"{r: 1}", 1, 4, "32 "},           // eight per quarter
        {"{r: 0.5}", 1, 8, "12 "},         // 1.5 per quarter on the grid
        {"{r: 0.5}", 0, 16, "22 "},        // free rate 1.414 per quarter
        {"{r: 1, en: 8, ek: 3}", 1, 4, "12 "}, // Euclid 3 of 8
        {"{r: 0.6, alg: 6, ap: 1, aq: 0.9}", 1, 8, ""},
    };
    for (const Fall& f : faelle) {
        const std::string e = zaehle(m, f.punkt, f.raster, f.beats);
        if (f.ergebnis[0])
            EXPECT_EQ(e.substr(0, std::strlen(f.ergebnis)), f.ergebnis) << f.punkt << " raster " << f.raster;
        else // ratchets: repeats on top of 2 per quarter (radius 0.6 gives 2.0)
            EXPECT_GT(std::atoi(e.c_str()), 40) << e;
    }
    EXPECT_EQ(m.z->jsFehler(), 0) << m.z->letzterFehler();
}

// Radius 0.4 gives 0.25 * 32^0.4 = 1 hit per quarter. The start itself is not a hit: without
// offset the four hits are 1, 2, 3 and 4, the last one coming from the step that starts at 383/96.
TEST(ZirkovModell, OffsetShiftsTheGridPhase)
{
    Motor m;
    // At raster 100 % a point of 1 per quarter plays on the beat; offset 0.5
    // moves it half a hit later.
    EXPECT_EQ(zaehle(m, "{r: 0.4}", 1, 4), "4 1.0000");
    EXPECT_EQ(zaehle(m, "{r: 0.4, off: 0.5}", 1, 4), "4 0.5000");
}

// Point a circles freely. Point b has a sector of 20 degrees around its start and turns back at
// its edges, 10 degrees either side. Point c begins outside its sector and without any circling
// speed, and is still drawn in: 85 degrees at 45 per bar take under 2 bars, after which it rests
// on the edge.
TEST(ZirkovModell, CirclingAndSectors)
{
    Motor m;
    const auto v = zahlen(m.z->auswerten(
        "var a = punktNeu({th: Math.PI / 2, zirkov: 45}), b = punktNeu({th: Math.PI / 2, zirkov: 90, aw: 20}),"
        " c = punktNeu({th: 0, ac: Math.PI / 2, aw: 10, zirkov: 0});"
        "var lo = 9, hi = -9;"
        "for (var s = 0; s < 96 * 16; s++) { punktBewegen(a, 1, 1 / 96); punktBewegen(b, 1, 1 / 96);"
        "  var u = b.th - Math.PI / 2; lo = Math.min(lo, u); hi = Math.max(hi, u); }"
        "for (var s = 0; s < 96 * 8; s++) punktBewegen(c, 1, 1 / 96);"
        "[a.th, lo, hi, c.th].join()"));
    ASSERT_EQ(v.size(), 4u);
    EXPECT_NEAR(v[0], M_PI / 2 + M_PI, 1e-9); // 45 degrees per bar, 4 bars
    EXPECT_NEAR(v[1], -10 * M_PI / 180, 1e-9);
    EXPECT_NEAR(v[2], 10 * M_PI / 180, 1e-9);
    EXPECT_NEAR(v[3], M_PI / 2 - 5 * M_PI / 180, 1e-9); // moved in at 45 degrees per bar
}

// Frozen, the point keeps angle and radius despite its circling and its pd setting, while the beat
// goes on and frozenBeats counts the time spent frozen.
TEST(ZirkovModell, FreezeAndHoldKeepThePoint)
{
    Motor m;
    EXPECT_EQ(m.z->auswerten("var m = modellNeu(); m.frozen = true;"
                             "m.punkte = [punktNeu({th: 1, zirkov: 90, pd: 0.5, r: 0.5})];"
                             "for (var s = 0; s < 96; s++) modellSchritt(m, s / 96);"
                             "[m.punkte[0].th, m.punkte[0].__rad, m.frozenBeats.toFixed(6), m.beat.toFixed(6)].join()"),
              "1,0.5,1.000000,1.000000");
}

// Slot B is stored first with ids 1, 2 and 3; then the live points are changed and A is stored
// with 1, 2 and 7. Mixing pairs points by id and runs from A at 0 to B at 100. An id found in one
// slot alone stays in the mix and fades through __mw.
TEST(ZirkovMorph, StoreAndMixWithItsStatusTexts)
{
    Motor m;
    EXPECT_EQ(m.z->auswerten("var m = modellNeu(); m.karten = {decay: karteNeu(), vel: karteNeu(), hall: karteNeu(),"
                             " pitch: karteNeu()}; abSpeichern(m, 'A'); m.status"),
              "Add a point before storing A");
    EXPECT_EQ(m.z->auswerten("abMischen(m, 50); m.status"), "Morph needs A and B: store a state in each first");
    EXPECT_EQ(m.z->auswerten("m.punkte = [punktNeu({id: 1, th: 0.1, r: 0.2, dec: 0.5, en: 4}),"
                             " punktNeu({id: 2, r: 0.3}), punktNeu({id: 3, r: 0.4})]; abSpeichern(m, 'B'); m.status"),
              "Stored current state as B (3 points) - store the other slot to use Morph");
    EXPECT_EQ(m.z->auswerten("m.punkte[0].th = 2 * Math.PI - 0.1; m.punkte[0].r = 0.6; m.punkte[0].dec = 2;"
                             " m.punkte[0].en = 8; m.punkte.pop(); m.punkte.push(punktNeu({id: 7}));"
                             " m.karten.vel[5] = 1; m.punkte[0].__ph = 3.25; abSpeichern(m, 'A'); m.status"),
              "Stored current state as A (3 points)");
    const auto v = zahlen(m.z->auswerten(
        "abMischen(m, 40); var p1 = null, p3 = null, p7 = null;"
        "for (var i = 0; i < m.punkte.length; i++) { var q = m.punkte[i]; if (q.id === 1) p1 = q;"
        " if (q.id === 3) p3 = q; if (q.id === 7) p7 = q; }"
        "[m.punkte.length, p1.th, p1.r, p1.dec, p1.en, p1.__ph, p3.__mw, p7.__mw, m.karten.vel[5]].join()"));
    ASSERT_EQ(v.size(), 9u);
    EXPECT_EQ(v[0], 4);
    // The way from 2 * pi - 0.1 to 0.1 is 0.2 forward, not 6.08 back; 40 percent of it gives about
    // 6.263.
    EXPECT_NEAR(v[1], 2 * M_PI - 0.1 + 0.2 * 0.4, 1e-9); // the shorter arc, across 0
    EXPECT_NEAR(v[2], 0.6 + (0.2 - 0.6) * 0.4, 1e-12);
    // Decay mixes by logarithm: 2 * 0.25^0.4 is about 1.149, where a linear mix would give 1.4.
    EXPECT_NEAR(v[3], std::exp(std::log(2.0) + (std::log(0.5) - std::log(2.0)) * 0.4), 1e-12);
    EXPECT_EQ(v[4], 8); // discrete fields switch at 50 %
    EXPECT_EQ(v[5], 3.25); // phases stay
    EXPECT_NEAR(v[6], 0.4, 1e-12); // only in B
    EXPECT_NEAR(v[7], 0.6, 1e-12); // only in A
    EXPECT_NEAR(v[8], 0.6, 1e-12);
    EXPECT_EQ(m.z->auswerten("abMischen(m, 60); var e = 0; for (var i = 0; i < m.punkte.length; i++)"
                             " if (m.punkte[i].id === 1) e = m.punkte[i].en; e"),
              "4");
    EXPECT_EQ(m.z->auswerten("abSpeichern(m, 'B'); m.status"), "Stored current state as B (4 points)");
}

// Within 2 percent of an end an edit is written into that slot; in between it changes the live
// point alone. The test uses the exact value, not the rounded one in the text: 2.4 is shown as 2%
// and 97.6 as 98%, yet both are provisional.
TEST(ZirkovMorph, EditsAtTheEndsAreKeptInBetweenProvisional)
{
    Motor m;
    EXPECT_EQ(m.z->auswerten("var m = modellNeu(); m.punkte = [punktNeu({id: 1, r: 0.2})]; abBearbeitet(m) + '|' + m.status"),
              "|"); // no A and B: nothing to keep
    m.z->auswerten("abSpeichern(m, 'A'); m.punkte[0].r = 0.8; abSpeichern(m, 'B');");
    struct Fall {
        double mo;
        const char* erwartet;
    } faelle[] = {
        {0, "A|Edit stored in A|0.5|0.8"},
        {2, "A|Edit stored in A|0.5|0.8"},
        {2.4, "|Morph 2%: edits are provisional - move Morph to A or B to keep them|0.2|0.8"},
        {50, "|Morph 50%: edits are provisional - move Morph to A or B to keep them|0.2|0.8"},
        {97.6, "|Morph 98%: edits are provisional - move Morph to A or B to keep them|0.2|0.8"},
        {98, "B|Edit stored in B|0.2|0.5"},
        {100, "B|Edit stored in B|0.2|0.5"},
    };
    for (const Fall& f : faelle) {
        // Both slots are set back for each row, since the rows at the ends overwrite one of them.
        const std::string a = "m.A.pts[0].r = 0.2; m.B.pts[0].r = 0.8; abMischen(m, " + std::to_string(f.mo) +
                              "); m.punkte[0].r = 0.5; [abBearbeitet(m), m.status, m.A.pts[0].r, m.B.pts[0].r].join('|')";
        EXPECT_EQ(m.z->auswerten(a.c_str()), f.erwartet) << f.mo;
    }
    // A provisional edit is gone with the next Morph move (A 0.2, B 0.5).
    EXPECT_EQ(m.z->auswerten("abMischen(m, 50); m.punkte[0].r = 0.9; abBearbeitet(m); abMischen(m, 50); m.punkte[0].r"),
              "0.35");
    EXPECT_EQ(m.z->jsFehler(), 0) << m.z->letzterFehler();
}

// The state is JSON in percent encoding, cut into parts of at most 3000 characters; the apostrophe
// is encoded as well. Points omit fields at their default: sbl is missing from point 0, where it
// is 0, and present in point 1.
TEST(ZirkovZustand, PartsRoundTripAndBrokenPartsAreRefused)
{
    Motor m;
    EXPECT_EQ(m.z->auswerten(
                  "var pts = []; for (var i = 0; i < 16; i++) pts.push(zustandPunkt(punktNeu({r: i / 16, sbl: i % 3 ? 0.5 : 0,"
                  " mk: '', pan: 0.1}, false, pts)));"
                  "var k = karteNeu(); kartePinseln(k, 0.3, 0.1, 0.9, 0.4);"
                  "var o = {v: 1, S: {raster: 1, motion: 1, char: 0, brush: 0.2, layer: 1}, pts: pts,"
                  " maps: {vel: karteLauflaenge(k)}, name: \"it's \u00e9\"};"
                  "var t = zustandTeile(o), lang = 0; for (var i = 0; i < t.length; i++) lang = Math.max(lang, t[i].length);"
                  "[t.length > 1, lang <= 3000, t.join('').indexOf(\"'\") < 0, t.join('').indexOf('%27') > 0,"
                  " JSON.stringify(zustandAusTeilen(t)) === JSON.stringify(o), 'sbl' in pts[0], 'sbl' in pts[1],"
                  " 'aw' in pts[0], 'smu' in pts[0]].join()"),
              "true,true,true,true,true,false,true,false,false");
    // Rejected with null and without a script error: no list, parts that are not text, JSON cut
    // off, an incomplete escape sequence, valid JSON that is a list instead of an object, and no
    // parts at all.
    struct Fall {
        const char* teile;
    } faelle[] = {{"null"}, {"'x'"}, {"[1, 2]"}, {"['%7B%22v']"}, {"['%E0%A4%A']"}, {"['%5B1%5D']"}, {"[]"}};
    for (const Fall& f : faelle) {
        const std::string a = std::string("zustandAusTeilen(") + f.teile + ") === null";
        EXPECT_EQ(m.z->auswerten(a.c_str()), "true") << f.teile;
    }
    EXPECT_EQ(m.z->jsFehler(), 0) << m.z->letzterFehler();
}

// Loads the saved text into a fresh model and saves that again; equal texts mean that nothing was
// lost or reordered. Mo is kept to two decimals, 37.12. Empty maps are left out. The expected text
// ends in a comma because the unset K[0] joins as an empty entry.
TEST(ZirkovZustand, WholeStateRoundTripsExactly)
{
    Motor m;
    EXPECT_EQ(m.z->auswerten(
                  "var m = modellNeu(); m.raster = 0.4; m.motion = 1.5; m.char = -0.25; m.brush = 0.3; m.layer = 1;"
                  "m.spin = [0, -3, 0, 6];"
                  "m.punkte = [punktNeu({id: 1, th: 1, r: 0.3, sbl: 0.5, smu: 2, aw: 90, mk: 'x.x.', en: 4}),"
                  " punktNeu({id: 4, th: 2.5, r: 0.8, pan: -0.2, clk: 1})];"
                  "kartePinseln(m.karten.vel, 0.2, -0.1, 0.8, 0.3); kartePinseln(m.karten.pitch, -0.5, 0.5, -0.6, 0.2);"
                  "abSpeichern(m, 'A'); m.punkte[1].r = 0.5; kartePinseln(m.karten.hall, 0, 0, 1, 0.5); abSpeichern(m, 'B');"
                  "m.mo = 37.123456; m.K[2] = {sbl: 0.25, stn: 0, ssw: 0, sst: 0, sbd: 0, sfm: 0, srt: 0, scl: 0, sct: 0,"
                  " snl: 0, snt: 0, snd: 0, sml: 0, smd: 0, sdr: -1, smu: 5};"
                  "m.smp = ['', 'a/b.wav', '', '']; m.smpt[1] = [0.1, 0.75]; m.clkAus = ['x:1', 'y:2'];"
                  "var t1 = zustandText(m), o1 = zustandObjekt(m), n = modellNeu();"
                  "[zustandAusText(n, t1), zustandText(n) === t1, o1.mo, o1.S.spin.join(':'), 'vel' in o1.maps,"
                  " 'decay' in o1.maps, n.punkte[0].aw, n.punkte[0].smu, n.A.pts[1].r, n.B.pts[1].r, n.K[2].sdr,"
                  " n.smpt[1].join(':'), n.clkAus.join(':'), n.K[0]].join()"),
              "true,true,37.12,0:-3:0:6,true,false,90,2,0.8,0.5,-1,0.1:0.75,x:1:y:2,");
    // A plain model leaves out spin, mo, smp and smpt.
    EXPECT_EQ(m.z->auswerten("var o = zustandObjekt(modellNeu());"
                             "['spin' in o.S, 'mo' in o, 'smp' in o, 'smpt' in o, 'A' in o, o.fein, o.K.length, o.v].join()"),
              "false,false,false,false,false,1,8,1");
}

// Two grades of damage. Text that cannot be decoded, has another version or lacks a list of points
// is refused whole, with the model unchanged. In a readable state, bad fields are repaired one by
// one: non-object points are dropped, r 9 becomes 1, th -1 becomes 5.2832, and of 31 usable points
// sharing id 2 the first 16 stay and get distinct ids.
TEST(ZirkovZustand, CorruptStateTextsChangeNothing)
{
    Motor m;
    // gut is the reference taken before any attempt; comparing the full saved text catches even a
    // partial change.
    m.z->auswerten("var m = modellNeu(); m.punkte = [punktNeu({id: 3, r: 0.7})]; var gut = zustandText(m);"
                   "function teile(o) { return JSON.stringify(zustandTeile(o)); }");
    const char* const faelle[] = {
        "'not json'", "'{\"v\": 1}'", "'[\"%7B%22v\"]'", "'[1]'", "'null'", "''", "gut.substring(0, gut.length / 2)",
        "teile({v: 2, pts: []})", "teile({v: 1})", "teile({v: 1, pts: {}})", "teile([1, 2])",
        "gut.replace('%22', '%2')"};
    for (const char* f : faelle) {
        const std::string a = std::string("[zustandAusText(m, ") + f + "), zustandText(m) === gut].join()";
        EXPECT_EQ(m.z->auswerten(a.c_str()), "false,true") << f;
    }
    // Readable but broken fields take their defaults or ranges; at most 16 points.
    EXPECT_EQ(m.z->auswerten(
                  "var pts = [7, null, 'x', {id: 2, r: 9, vel: 'a', th: -1, en: 99, mk: 5}];"
                  "for (var i = 0; i < 30; i++) pts.push({id: 2, r: i / 30});"
                  "var b = [zustandAusText(m, teile({v: 1, S: {raster: 5, motion: -1, char: 'q', spin: [9, 'z']},"
                  " pts: pts, maps: {vel: [127, 1e9], hall: 'x', nah: [1, 2]}, A: {pts: 3}, B: 'b', mo: 500,"
                  " K: [1, {sbl: 7, smu: 99}], smp: [3, 'p'], smpt: [[0.9, 0.1], [-1, 2], 'x'], clkAus: [1, 'k', 'k']}))];"
                  "var p = m.punkte[0]; b.push(m.punkte.length, p.id, p.r, p.vel, p.th.toFixed(4), p.en, p.mk,"
                  " m.raster, m.motion, m.char, m.spin.join(':'), m.karten.vel[4095], m.karten.hall[0], m.A, m.mo,"
                  " m.K[0], m.K[1].sbl, m.K[1].smu, m.smp.join(':'), m.smpt[0].join(':'), m.smpt[1].join(':'),"
                  " m.clkAus.join(':'), new Set(m.punkte.map(function (q) { return q.id; })).size); b.join()"),
              "true,16,2,1,0.75,5.2832,16,,1,0,0,6:0:0:0,1,0,,0,,1,15,:p::,0:1,0:1,k,16");
    EXPECT_EQ(m.z->jsFehler(), 0) << m.z->letzterFehler();
}

TEST(ZirkovZustand, PatternAndSoundFiles)
{
    Motor m;
    EXPECT_EQ(m.z->auswerten("musterDatei({v: 1, pts: [], K: [], fein: 1, smp: [], clkAus: [], smpt: [], n: '\u00e9\u007f~'})"),
              "{\n \"format\": \"qiv-zirkov-pattern\",\n \"version\": 1,\n \"device\": \"Qiv Zirkov 1.20.1\",\n"
              " \"pattern\": {\n  \"v\": 1,\n  \"pts\": [],\n  \"n\": \"\\u00e9\\u007f~\"\n }\n}");
    const std::string k = m.z->auswerten("klangDatei({sbl: 0.5, smu: 3})");
    // rfind with start position 0 can match only at the very beginning, so a result of 0 means
    // that the text starts with this header.
    EXPECT_EQ(k.rfind("{\n \"format\": \"qiv-zirkov-sound\",\n \"version\": 1,\n \"device\": \"Qiv Zirkov 1.20.1\",\n"
                      " \"sound\": {\n  \"sbl\": 0.5,\n  \"stn\": 0,", 0),
              0u)
        << k;
    EXPECT_NE(k.find("\"smu\": 3\n }\n}"), std::string::npos) << k;
}

// Checks the factory patterns from the outside in: names and categories, then that each loads and
// plays, then a few rows by hand, and last the whole list against the expectation table.
TEST(ZirkovMuster, FiftyOneFactoryPatternsLoadAndPlayTrueToTheirNames)
{
    Motor m;
    static const char* const namen[] = {
        "Base kit", "Sparse", "Four on the floor", "Tresillo", "Clave", "7 against 8", "Random", "Init", "Backbeat",
        "Half time", "Breakbeat", "Swung hats", "Triplet shuffle", "Bossa grid", "Samba drive", "Seven of sixteen",
        "Nine of sixteen", "Three against four", "Five against four", "Slow polyrhythm", "Sparse pulse",
        "Single heartbeat", "Hat only", "Kick and clap", "Snare roll", "Tom walk", "Rim ticks", "Clap stack",
        "Machine gun hats", "Rolling kicks", "Dub step", "Four on the floor plus", "Offbeat hats", "Kepler bend",
        "Bounce ball", "Golden steps", "Cell grid", "Markov drift", "Ratchet burst", "Zirkoving hats",
        "Breathing pulse", "Drifting tempo", "Slow carousel", "Swirl", "Wide field", "Dense grid", "Minimal two",
        "Late snare", "Hat triplets over four", "Electro bounce", "Metal clang pattern"};
    std::string erwartet;
    for (const char* n : namen)
        erwartet += std::string(erwartet.empty() ? "" : "|") + n;
    EXPECT_EQ(m.z->auswerten("MUSTER.map(function (z) { return z.name; }).join('|')"), erwartet);
    EXPECT_EQ(m.z->auswerten("MUSTER_KATEGORIEN.join('|')"),
              "Basics|Grooves|Latin & Euclid|Polyrhythm|Minimal|Fills & Singles|Algorithmic|Motion|Sounds: Body|"
              "Sounds: Tone|Sounds: Grit");
    // Every category used; distinct descriptions and point lists.
    EXPECT_EQ(m.z->auswerten(
                  "var k = {}, d = {}, l = {}; MUSTER.forEach(function (z) { k[z.kat] = 1; d[z.info] = 1;"
                  " l[JSON.stringify(z.pts)] = 1; }); [Object.keys(k).length, Object.keys(d).length,"
                  " Object.keys(l).length].join()"),
              "11,51,51");
    // Each loads 1..16 points and plays over 8 bars at 120 BPM (32 beats).
    const std::string t = m.z->auswerten(
        "var o = []; for (var i = 0; i < MUSTER.length; i++) { var mm = modellNeu(); musterLaden(mm, i);"
        " var n = mm.punkte.length, g = planen(mm, 32); o.push(n >= 1 && n <= 16 && g.length > 0 ? 1 : 0); } o.join('')");
    EXPECT_EQ(t, std::string(51, '1'));
    // Rows true to their names: per point its starting zone, hits per bar,
    // algorithm and circling.
    m.z->auswerten(
        "function probe(name) { var i = MUSTER.map(function (z) { return z.name; }).indexOf(name), mm = modellNeu();"
        " musterLaden(mm, i); var th0 = mm.punkte.map(function (p) { return p.th; }), g = planen(mm, 32), n = {};"
        " g.forEach(function (h) { if (!h.ratsche) n[h.id] = (n[h.id] || 0) + 1; });"
        " return mm.punkte.map(function (p, k) { return Math.floor(zonenPosition(th0[k]) + 0.5) % 4 + ':' + (n[p.id] || 0) / 8"
        "  + ':' + p.alg + (p.zirkov ? ':zirkov' : ''); }).join(' '); }");
    struct Fall {
        const char* name;
        const char* punkte;
    } faelle[] = {
        {"Init", "0:4:0"},
        {"Base kit", "0:4:0 2:2:0 3:8:0 1:5.25:0:zirkov 1:4:0"}, // the fourth point breathes
        {"Tresillo", "0:6:0 3:8:0"}, // 3 of 8 sixteenths, twice a bar
        {"Seven of sixteen", "2:7:0 0:4:0"},
        {"Hat only", "3:8:0 3:16:0"},
        {"7 against 8", "1:7:0 3:8:0 0:4:0"},
        {"Three against four", "0:4:0 1:3:0 3:8:0"},
        {"Kepler bend", "3:16:1 0:4:0"},
        {"Swirl", "0:8:0:zirkov 1:8:0:zirkov 2:16:0:zirkov 0:4:0"},
    };
    for (const Fall& f : faelle) {
        const std::string a = std::string("probe('") + f.name + "')";
        EXPECT_EQ(m.z->auswerten(a.c_str()), f.punkte) << f.name;
    }
    // Every row against the generator's expectations: zone, algorithm, and
    // hits per bar where the rhythm is a plain count (one hit of slack over 8 bars).
    static const struct {
        const char* name;
        const char* punkte;
    } erwartung[] = {
#include "ZirkovMusterErwartung.inc"
    };
    ASSERT_EQ(sizeof erwartung / sizeof erwartung[0], 51u);
    for (const auto& e : erwartung) {
        // Random draws new points at each load, so no fixed row can describe it; the loop after
        // this one checks its number of points.
        if (std::string(e.name) == "Random")
            continue;
        const std::string ist = m.z->auswerten((std::string("probe('") + e.name + "')").c_str());
        const std::vector<std::string> a = worte(ist), b = worte(e.punkte);
        ASSERT_EQ(a.size(), b.size()) << e.name;
        for (std::size_t k = 0; k < a.size(); ++k) {
            int za = 0, zb = 0, aa = 0, ab = 0;
            double ta = 0, tb = 0;
            // Reads the three numbers and leaves a trailing ":zirkov" unread, so circling is not
            // compared here.
            ASSERT_EQ(std::sscanf(a[k].c_str(), "%d:%lf:%d", &za, &ta, &aa), 3) << a[k];
            ASSERT_EQ(std::sscanf(b[k].c_str(), "%d:%lf:%d", &zb, &tb, &ab), 3) << b[k];
            EXPECT_EQ(za, zb) << e.name << " point " << k;
            EXPECT_EQ(aa, ab) << e.name << " point " << k;
            // A negative count in the table marks a rhythm whose hits per bar are not fixed. For
            // the others one hit more or less over 8 bars is 1/8 = 0.125 per bar, and 1e-9 absorbs
            // rounding.
            if (tb >= 0) {
                EXPECT_NEAR(ta, tb, 0.125 + 1e-9) << e.name << " point " << k;
            }
        }
    }
    // Random makes 4 to 8 new points each time.
    EXPECT_EQ(m.z->auswerten("var ok = 1; for (var i = 0; i < 20; i++) { var mm = modellNeu(); musterLaden(mm, 6);"
                             " if (mm.punkte.length < 4 || mm.punkte.length > 8) ok = 0; } ok"),
              "1");
    EXPECT_EQ(m.z->jsFehler(), 0) << m.z->letzterFehler();
}

// Loading a pattern brings points and maps but leaves the receiving model's own samples alone:
// eigen.wav stays, k.wav does not arrive, and neither does clkAus. datei and z remain as globals
// for the checks that follow.
TEST(ZirkovZustand, PatternAndSoundFilesReadBackAndBrokenOnesAreRefused)
{
    Motor m;
    EXPECT_EQ(m.z->auswerten(
                  "var q = modellNeu(); q.punkte = [punktNeu({id: 2, r: 0.3, sbl: 0.5}), punktNeu({id: 5, th: 1})];"
                  "kartePinseln(q.karten.decay, 0, 0, 0.5, 0.3); q.smp = ['k.wav', '', '', '']; q.clkAus = ['a'];"
                  "var datei = musterDatei(zustandObjekt(q)), z = modellNeu(); z.smp = ['', '', 'eigen.wav', ''];"
                  "var ok = musterDateiLesen(z, datei), a = zustandObjekt(z), b = zustandObjekt(q);"
                  "[ok, JSON.stringify(a.pts) === JSON.stringify(b.pts), JSON.stringify(a.maps) === JSON.stringify(b.maps),"
                  " z.smp.join(':'), z.clkAus.length].join()"),
              "true,true,true,::eigen.wav:,0");
    EXPECT_EQ(m.z->auswerten("var s = klangDateiLesen(klangDatei({sbl: 0.5, sdr: -0.25, smu: 9})); [s.sbl, s.sdr, s.smu, s.stn].join()"),
              "0.5,-0.25,9,0");
    // Covers empty and cut-off text, JSON of the wrong shape, a sound file given to the pattern
    // reader, another version, and a pattern without points. Each must return false and leave the
    // saved text of z as it was.
    const char* const faelle[] = {
        "''", "'{'", "'[]'", "'{\"format\": \"qiv-zirkov-sound\", \"version\": 1, \"sound\": {}}'",
        "'{\"format\": \"qiv-zirkov-pattern\", \"version\": 2, \"pattern\": {\"v\": 1, \"pts\": []}}'",
        "'{\"format\": \"qiv-zirkov-pattern\", \"version\": 1, \"pattern\": 5}'",
        "'{\"format\": \"qiv-zirkov-pattern\", \"version\": 1, \"pattern\": {\"v\": 1}}'",
        "datei.substring(0, datei.length - 3)"};
    for (const char* f : faelle) {
        const std::string a = std::string("var vor = zustandText(z); [musterDateiLesen(z, ") + f +
                              "), zustandText(z) === vor].join()";
        EXPECT_EQ(m.z->auswerten(a.c_str()), "false,true") << f;
    }
    // The sound reader returns null for a failure, and three nulls join to two commas. A valid
    // pattern file is refused here too, as is a sound that is a list.
    EXPECT_EQ(m.z->auswerten("[klangDateiLesen('x'), klangDateiLesen(datei), klangDateiLesen('{\"format\": \"qiv-zirkov-sound\","
                             " \"version\": 1, \"sound\": [1]}')].join()"),
              ",,");
    EXPECT_EQ(m.z->jsFehler(), 0) << m.z->letzterFehler();
}

TEST(ZirkovModell, PlanningWritesAudibleHitsIntoTheRing)
{
    Motor m;
    // The 400 steps end at beat 399/96, about 4.16, so the last call reaches to about 5.17 and
    // returns just the hits on beat 5; the earlier ones were handed out by the calls before. The
    // log is cut to its last three writes, which make up one record.
    const std::string t = m.z->auswerten(
        "__ringLog = []; __ringIndex = 0; var m = modellNeu(); m.layer = 1;"
        "m.punkte = [punktNeu({id: 1, r: 0.4, th: Math.PI / 2}), punktNeu({id: 2, r: 0.4, th: Math.PI / 2}),"
        " punktNeu({id: 3, r: 0.4, th: Math.PI})]; m.punkte[2].__mw = 0.1;"
        "for (var s = 0; s < 400; s++) planen(m, s / 96);" // settle the layering weights
        "var g = planen(m, m.beat + 1.01), n = [];"
        "for (var i = 0; i < g.length; i++) n.push(g[i].id + ':' + g[i].note + ':' + g[i].t.toFixed(3));"
        "n.join(' ') + ' | ' + __ringLog.slice(-3).join(' ')");
    // Both Kick points play on the beat, the second as the Tom; the faded
    // point stays silent. Two hits on each of beats 1..5: the last record
    // is slot 9, its time written last.
    EXPECT_EQ(t, "1:36:5.000 2:45:5.000 | 520:-1 469:n51 468:5");
    EXPECT_EQ(m.z->jsFehler(), 0) << m.z->letzterFehler();
}

} // namespace
