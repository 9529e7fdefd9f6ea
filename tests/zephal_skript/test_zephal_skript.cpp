// The Zephal script on virtual time: rates and the beat grid, patterns and
// ratchets against a reference written here, transport jumps, legato and
// gates, echo tails, chords, muting, the point limit and random editor input.
#include "ZephalSkript.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <sstream>

using zephaltest::Note;
using zephaltest::Skript;

namespace {

// Works in uint32_t throughout, so a negative argument converts modulo 2^32 and the products wrap;
// signed arithmetic would overflow. Dividing by 2^32 puts the result in [0, 1), and because a
// double holds every 32-bit integer exactly, the test can compare for equality instead of within a
// tolerance.
double hash3Ref(int a, int b, int c)
{
    uint32_t x = uint32_t(a) * 374761393u + uint32_t(b) * 668265263u + uint32_t(c) * 2147483629u;
    x = (x ^ (x >> 13)) * 1274126177u;
    x ^= x >> 16;
    x *= 2246822519u;
    x ^= x >> 13;
    return x / 4294967296.0;
}

// Places hit i at n * (1 - rho^i), rounded, so the gaps shrink by the factor rho like a ball
// coming to rest. With n = 8 and ap = 0, rho is 0.45 and the hits fall on 0, 4, 6 and 7:
// "x...x.xx". From aq = 0.5 on the steps are mirrored around step 0, which gives "xxx.x...".
std::string bounceRef(int n, double ap, double aq)
{
    std::string m(n, '.');
    const double rho = 0.45 + 0.5 * ap;
    for (int i = 0; i < 80; i++) {
        const int t = int(std::floor(n * (1 - std::pow(rho, i)) + 0.5));
        // t never falls as i grows, so the first t that reaches n ends the pattern, and the index
        // below stays inside the string. For n up to 16 and the largest rho, 0.95, this happens by
        // i = 68, before the loop's own limit.
        if (t >= n)
            break;
        m[aq >= 0.5 ? (n - t) % n : t] = 'x';
    }
    return m;
}

// Empty pieces are skipped, so an empty script result gives an empty vector, and a trailing comma
// adds no value. Text that is no number becomes 0 through atof, so callers check the count as well
// as the values.
std::vector<double> zahlen(const std::string& t)
{
    std::vector<double> v;
    std::stringstream s(t);
    std::string w;
    while (std::getline(s, w, ','))
        if (!w.empty())
            v.push_back(std::atof(w.c_str()));
    return v;
}

// One point at the top of the disc; more fields as a script object text.
void einPunkt(Skript& s, const std::string& felder = "")
{
    // The extra fields come last in the object literal, so one that repeats r, pph or vph replaces
    // the value given here. reset(0) follows the swap of the points so that the run begins at beat
    // 0 with the new point.
    s.js("M.pts = [punktNeu({r: 0.4, pph: 0, vph: 0" + std::string(felder.empty() ? "" : ", ") + felder +
         "}, false, [])]; reset(0);");
}

// Keeps the order of the input and compares the whole status byte, so only note-ons on the first
// MIDI channel count.
std::vector<Note> an(const std::vector<Note>& m)
{
    std::vector<Note> a;
    for (const auto& n : m)
        if (n.status == 0x90)
            a.push_back(n);
    return a;
}

} // namespace

TEST(ZephalSkript, RatesAndGrid)
{
    Skript s;
    ASSERT_EQ(s.js("VERSION"), "1.1.0");
    // Raster 1: one hit per beat, on the beat.
    einPunkt(s);
    // Stopping half a beat after the last expected hit keeps rounding from deciding whether it is
    // included: beats 0 to 7 make eight hits.
    auto t = zahlen(s.js("stepTo(7.5).map(function (h) { return h.t; }).join(',')"));
    ASSERT_EQ(t.size(), 8u);
    // The tolerance has to be wider than 1e-6, the amount by which a phase starts short of its
    // position, as the check of p further down shows.
    for (std::size_t i = 0; i < t.size(); i++)
        EXPECT_NEAR(t[i], double(i), 1e-5);

    // Raster 0: the free rate and no pull; raster 0.5: the geometric mean.
    struct Fall {
        double raster, rate;
    } faelle[] = { { 0, std::pow(32, 0.5) / 4 }, { 50, std::sqrt(std::pow(32, 0.5) / 4 * 1.5) } };
    // The parameter is in percent, so 50 means raster 0.5. The free rate at r = 0.5 is 32^0.5 / 4
    // = 1.4142 hits per beat; halfway to the grid rate 1.5 the geometric mean is sqrt(1.4142 *
    // 1.5) = 1.4565.
    for (const auto& f : faelle) {
        s.p("o_raster", f.raster);
        s.js("M.pts = [punktNeu({r: 0.5, pph: 0}, false, [])]; reset(0); stepTo(1);");
        EXPECT_NEAR(s.zahl("M.pts[0].rate"), f.rate, 1e-12) << f.raster;
        // From 0 to beat 1 an unpulled phase grows by exactly the rate, less the 1e-6 it starts
        // short. This holds only at raster 0, so the other case is left out.
        if (f.raster == 0) {
            EXPECT_NEAR(s.zahl("M.pts[0].p"), f.rate - 1e-6, 1e-12);
        }
    }
    // By the same formula r = 0.4 gives 32^0.4 / 4 = 4 / 4 = 1. That is already a grid rate, so
    // snapping must leave it alone, and it is why einPunkt's point hits once per beat.
    EXPECT_EQ(s.zahl("snapHpb(hpb(0.4))"), 1);
    EXPECT_NEAR(s.zahl("rOfHpb(hpb(0.37))"), 0.37, 1e-12);
    // An angle halfway between two zone centres must share its weight equally between those two
    // and give the other two nothing.
    EXPECT_EQ(s.js("zoneW(Math.PI / 2 + Math.PI / 4).map(function (x) { return x.toFixed(3); }).join(',')"),
              "0.500,0.500,0.000,0.000");
}

TEST(ZephalSkript, EuclidSteps)
{
    struct Fall {
        int er;
        std::set<int> schritte;
    } faelle[] = { { 0, { 0, 3, 6 } }, { 1, { 1, 4, 7 } } };
    // The point makes one step per beat, so 24 steps are three rounds of the eight-step pattern
    // with three hits each, nine in all. The second case expects the same pattern moved one step
    // later: 0, 3, 6 becomes 1, 4, 7.
    for (const auto& f : faelle) {
        Skript s;
        einPunkt(s, "en: 8, ek: 3, er: " + std::to_string(f.er));
        auto t = zahlen(s.js("stepTo(23.5).map(function (h) { return h.t; }).join(',')"));
        ASSERT_EQ(t.size(), 9u) << f.er;
        // Rounding comes before the modulo because a hit time can lie a hair below its beat;
        // truncating 2.999999 would name step 2 instead of 3.
        for (double x : t)
            EXPECT_EQ(f.schritte.count(int(std::lround(x)) % 8), 1u) << x;
    }
}

TEST(ZephalSkript, HashAndBounceMatchReference)
{
    Skript s;
    std::mt19937 g(7);
    std::uniform_int_distribution<int> z(-100000, 100000);
    std::string aufruf = "[";
    std::vector<double> ref;
    std::vector<std::string> masken;
    std::string maskAufruf = "[";
    for (int i = 0; i < 1000; i++) {
        // Every third case uses the small running number for a, and every odd one uses 17 for c.
        // The ratchet test calls the hash with such arguments, so they are covered beside the
        // large and negative random ones.
        const int a = i % 3 == 0 ? i : z(g), b = z(g), c = i % 2 ? 17 : z(g);
        aufruf += "hash3(" + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + "),";
        ref.push_back(hash3Ref(a, b, c));
        const int n = 1 + i % 16;
        // 37 and 53 share no factor with 101, so both values run through all of 0.00 to 1.00 in
        // scattered order, while n cycles through 1 to 16.
        const double ap = (i * 37 % 101) / 100.0, aq = (i * 53 % 101) / 100.0;
        masken.push_back(bounceRef(n, ap, aq));
        std::ostringstream o;
        // Seventeen digits carry a double through text unchanged. With fewer, the script could get
        // a slightly different ap and round a hit onto another step than the reference.
        o.precision(17);
        o << "bounceMaske(" << n << "," << ap << "," << aq << ").map(function (x) { return x ? 'x' : '.'; }).join(''),";
        maskAufruf += o.str();
    }
    // The list ends in a comma, which a JavaScript array literal ignores, so it adds no element.
    // Numbers print there with enough digits to read back exactly, which the equality check below
    // needs.
    auto js = zahlen(s.js(aufruf + "].join(',')"));
    ASSERT_EQ(js.size(), ref.size());
    for (std::size_t i = 0; i < ref.size(); i++)
        ASSERT_EQ(js[i], ref[i]) << i;
    std::string m = s.js(maskAufruf + "].join(',')");
    std::string erwartet;
    for (const auto& x : masken)
        erwartet += (erwartet.empty() ? "" : ",") + x;
    EXPECT_EQ(m, erwartet);
}

TEST(ZephalSkript, RatchetRepeats)
{
    Skript s;
    einPunkt(s, "alg: 6, ap: 1, aq: 0.9");
    // Collects 400 beats in pieces of ten, each ending half a beat before the next block, so no
    // ratchet group is split between two calls. Time and velocity alternate in the text, hence the
    // check for an even count.
    auto h = zahlen(s.js("var H = []; for (var b = 10; b <= 400; b += 10) H = H.concat(stepTo(b - 0.5));"
                     "H.map(function (h) { return h.t + ',' + h.vel; }).join(',')"));
    ASSERT_EQ(h.size() % 2, 0u);
    std::vector<std::vector<std::pair<double, double>>> schritte(400);
    // The added 0.001 lifts a hit lying just below its beat into the right step. It cannot push a
    // repeat into the next one, since the last repeat comes 0.375 beats after the first hit.
    for (std::size_t i = 0; i < h.size(); i += 2)
        schritte[std::size_t(std::floor(h[i] + 1e-3))].push_back({ h[i], h[i + 1] });
    int vier = 0;
    for (int i = 0; i < 400; i++) {
        const auto& g = schritte[std::size_t(i)];
        // Whether a step repeats depends only on the hash of its number, so the reference predicts
        // it step by step: below 0.85 four hits, otherwise one.
        const std::size_t soll = hash3Ref(0, i, 17) < 0.85 ? 4 : 1;
        ASSERT_EQ(g.size(), soll) << i;
        if (soll == 4)
            vier++;
        // Repeats are an eighth of a beat apart and each has 0.78 times the velocity before it:
        // 0.75, 0.585, 0.456, 0.356.
        for (std::size_t m = 1; m < g.size(); m++) {
            EXPECT_NEAR(g[m].first - g[0].first, 0.125 * double(m), 1e-9);
            EXPECT_NEAR(g[m].second, 0.75 * std::pow(0.78, double(m)), 1e-12);
        }
    }
    // Accepts 320 to 360 repeating steps of 400. As the groups already match the hash, this checks
    // that the hash itself spreads evenly enough over consecutive step numbers.
    EXPECT_NEAR(vier / 400.0, 0.85, 0.05);
}

TEST(ZephalSkript, TransportJumps)
{
    Skript s;
    einPunkt(s);
    s.start(8);
    s.bis(2000);
    // Back by a bar: every phase restarts at the new position.
    s.springe(8);
    EXPECT_EQ(s.zahl("M.b"), 8);
    // The phase restarts 1e-6 short of the new position, so a hit lying exactly on beat 8 is still
    // ahead and gets played.
    EXPECT_NEAR(s.zahl("M.pts[0].p"), 8 - 1e-6, 1e-12);
    // Hits planned for the old position must not survive the jump, or they would sound at the
    // wrong place.
    EXPECT_EQ(s.zahl("FQ.length"), 0);
    s.bis(3000);
    // Forward by half a beat: the model runs on.
    const double bi = s.zahl("M.bi");
    // The position is read from the running clock and then moved, so the jump is half a beat
    // whatever the time is. An unchanged M.bi right after it shows that no restart took place.
    s.springe(s.beatBei(s.ms) + 0.5);
    EXPECT_EQ(s.zahl("M.bi"), bi);
    // Forward by two beats: restart there.
    s.springe(s.beatBei(s.ms) + 2);
    // A restart lands on the nearest 96th of a beat: 14.503 * 96 is 1392.29, which rounds to 1392
    // and gives 14.5.
    EXPECT_EQ(s.zahl("M.b"), std::round(s.beat0 * 96) / 96);
}

TEST(ZephalSkript, TempoValues)
{
    Skript s;
    struct Fall {
        qivtarn::JsWert v;
        double bpm;
    } faelle[] = { { 90.0, 90 }, { 0.0, 120 }, { "schnell", 120 }, { -5.0, 120 } };
    // The order of the cases matters: 0 follows 90, so a script that merely kept its last tempo
    // would show 90 here and fail.
    for (const auto& f : faelle) {
        s.ruf("tempo", { f.v });
        EXPECT_EQ(s.zahl("bpm"), f.bpm);
    }
}

TEST(ZephalSkript, LegatoAndGate)
{
    for (int legato : { 1, 0 }) {
        Skript s;
        einPunkt(s);
        s.p("n_walk", 100);
        s.p("n_gravity", 0);
        s.p("n_legato", legato);
        s.start(0);
        // 5200 ms at 120 BPM are 10.4 beats, enough for the nine note-ons asked for below.
        s.bis(5200);
        const auto& m = s.midi;
        ASSERT_GE(an(m).size(), 9u) << legato;
        if (legato) {
            // Each hit after the first: its note on, then the previous note's
            // off; the same key again is released first and struck again.
            int vorher = m[0].key, anders = 0;
            ASSERT_EQ(m[0].status, 0x90);
            // After the opening note-on the messages come in pairs with one time stamp. Which of
            // the two comes first is part of the test, so they are told apart by status.
            for (std::size_t i = 1; i + 1 < m.size(); i += 2) {
                ASSERT_EQ(m[i].ms, m[i + 1].ms) << i;
                const Note& on = m[i].status == 0x90 ? m[i] : m[i + 1];
                const Note& off = m[i].status == 0x80 ? m[i] : m[i + 1];
                ASSERT_EQ(on.status, 0x90) << i;
                ASSERT_EQ(off.status, 0x80) << i;
                EXPECT_EQ(off.key, vorher) << i;
                // Comparing addresses asks whether the note-on came first. With different keys the
                // notes overlap; with the same key the old note has to end first, because a later
                // note-off would cut the note just struck.
                EXPECT_EQ(&on == &m[i], on.key != vorher) << i;
                anders += on.key != vorher;
                vorher = on.key;
            }
            // Without enough key changes the overlapping order would hardly be tested.
            EXPECT_GE(anders, 4);
        } else {
            // Gate 80 % of a beat at 120 BPM: 400 ms.
            for (std::size_t i = 0; i < m.size(); i++) {
                // A note struck after 4500 ms may still be sounding when the run ends at 5200 ms:
                // one at 5000 would end at 5400. Such notes are left out.
                if (m[i].status != 0x90 || m[i].ms > 4500)
                    continue;
                bool aus = false;
                for (std::size_t j = i + 1; j < m.size() && !aus; j++)
                    if (m[j].status == 0x80 && m[j].key == m[i].key) {
                        EXPECT_NEAR(m[j].ms - m[i].ms, 400, 1) << i;
                        aus = true;
                    }
                // A note that never ends would skip the length check above, so the missing
                // note-off has to fail here.
                EXPECT_TRUE(aus) << i;
            }
        }
    }
}

TEST(ZephalSkript, EchoTails)
{
    struct Fall {
        const char* vel;
        std::vector<int> echos;
    } faelle[] = { { "0.75", { 62, 40, 26 } }, { "0.1", { 8 } } };
    // The expected velocities follow a factor of 0.65: 0.75 * 127 = 95.25, then 61.9, 40.2 and
    // 26.2. At velocity 0.1 the first echo comes to 8.3 and is played; the next would be 5.4, and
    // the tail ends before it.
    for (const auto& f : faelle) {
        Skript s;
        einPunkt(s, std::string("en: 4, vel: ") + f.vel);
        s.p("n_tail", 3);
        s.p("n_tzeit", 2);
        s.start(0);
        // Ends at beat 3.8, before the pattern's next round starts at beat 4, so the notes are one
        // hit and its echoes.
        s.bis(1900);
        auto a = an(s.midi);
        ASSERT_EQ(a.size(), 1 + f.echos.size()) << f.vel;
        EXPECT_EQ(a[0].key, 48);
        const int keys[] = { 52, 55, 59 };
        for (std::size_t i = 0; i < f.echos.size(); i++) {
            // The echoes come a quarter beat apart, 125 ms at 120 BPM, and climb from 48 in thirds
            // of the scale: 52, 55, 59.
            EXPECT_NEAR(a[i + 1].ms, 125.0 * double(i + 1), 5) << i;
            EXPECT_EQ(a[i + 1].vel, f.echos[i]) << i;
            EXPECT_EQ(a[i + 1].key, keys[i]) << i;
        }
        EXPECT_EQ(s.zahl("__art('mini', 'ec').length"), double(f.echos.size()));
    }
}

TEST(ZephalSkript, Chords)
{
    struct Fall {
        int chord;
        const char* mehr;
        std::vector<int> keys;
    } faelle[] = {
        { 0, "", { 48 } },
        { 1, "", { 48, 52, 55 } },
        { 2, "", { 48, 52, 55, 59, 62 } },
        { 2, "oct: 2", { 127 } },
    };
    // In the last case root 120 plus two octaves is 144, above the MIDI range. The whole chord has
    // to end as a single note on 127, not as five strikes of the same key.
    for (const auto& f : faelle) {
        Skript s;
        einPunkt(s, "chord: " + std::to_string(f.chord) + (*f.mehr ? std::string(", ") + f.mehr : ""));
        if (*f.mehr)
            s.p("n_root", 120);
        s.start(0);
        s.bis(100);
        std::vector<int> k;
        for (const auto& n : an(s.midi))
            k.push_back(n.key);
        EXPECT_EQ(k, f.keys) << f.chord << f.mehr;
    }
}

TEST(ZephalSkript, MutedDropsEverything)
{
    Skript s;
    einPunkt(s, "en: 1");
    s.start(0);
    // At 1250 ms the note struck at 1000 is still sounding, since it lasts 400 ms, and later hits
    // are already planned. Muting therefore has both to clear, at once and without waiting for the
    // next tick.
    s.bis(1250);
    ASSERT_GT(s.zahl("FQ.length"), 0);
    s.p("o_stumm", 1);
    EXPECT_EQ(s.zahl("FQ.length"), 0);
    EXPECT_EQ(s.zahl("klingend.length"), 0);
    const std::size_t n = an(s.midi).size();
    s.bis(4000);
    EXPECT_EQ(an(s.midi).size(), n);
    EXPECT_EQ(s.zahl("FQ.length"), 0);
    s.p("o_stumm", 0);
    s.bis(6000);
    EXPECT_GT(an(s.midi).size(), n);
}

TEST(ZephalSkript, SeventeenthPointRefused)
{
    Skript s;
    for (int i = 0; i < 17; i++)
        s.ruf("u_add", { 0.3 * i, 0.5 });
    EXPECT_EQ(s.zahl("M.pts.length"), 16);
    EXPECT_EQ(s.js("__art('status', 'set').pop()[2]"), "16 points at most");
    EXPECT_EQ(s.zahl("M.pts[0].vel"), 0.7);
    // The refused point used up no id, and the ids follow the order of adding.
    EXPECT_EQ(s.js("M.pts.map(function (p) { return p.id; }).join(',')"), "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16");
    // Text where numbers belong leaves the points alone.
    s.ruf("u_move", { 1, "links", 0.2 });
    s.ruf("u_set", { 1, "r", "weit" });
    EXPECT_EQ(s.zahl("M.pts[0].r"), 0.5);
    // Values outside the allowed set end differently: the unknown alg 3 reads 0, the mask without
    // usable characters becomes empty, and octave 9 is limited to 2.
    s.ruf("u_set", { 1, "alg", 3 });
    s.ruf("u_set", { 2, "mk", "-" });
    s.ruf("u_set", { 3, "oct", 9 });
    EXPECT_EQ(s.js("[M.pts[0].alg, M.pts[1].mk, M.pts[2].oct].join(',')"), "0,,2");
}

TEST(ZephalSkript, RandomEditorInput)
{
    Skript s;
    // The first 3 keeps its id; the duplicate, the invalid ids and even the entries that are no
    // objects become points with the next free numbers, 4 to 8.
    s.js("M.pts = punkteSaubern([{id: 3}, {id: 3}, {id: -1}, {id: 'x'}, null, 7]); reset(0);");
    EXPECT_EQ(s.js("M.pts.map(function (p) { return p.id; }).join(',')"), "3,4,5,6,7,8");
    const char* befehle[] = { "u_add", "u_move", "u_movem", "u_del", "u_sel", "u_freeze", "u_halt", "u_wheel",
                              "u_set", "u_setm", "u_paint", "u_clear", "u_brush", "u_glob", "u_preset", "u_pole",
                              "u_ab", "u_melodie", "u_export", "u_import", "u_rescan", "editoroffen", "editorlebt",
                              "p", "run", "pos", "tempo", "fern" };
    // Real field and parameter names are mixed with text that is hard to convert: "NaN" and
    // "1e309", which overflows a double to infinity as a number.
    const char* worte[] = { "r", "th", "vel", "mk", "alg", "en", "ek", "er", "oct", "chord", "aw", "rlo", "raster",
                            "n_tail", "o_stumm", "o_freeze", "x.x", "", "NaN", "1e309" };
    std::mt19937 g(11);
    s.start(0);
    for (int i = 0; i < 3000; i++) {
        std::vector<qivtarn::JsWert> a;
        const int n = int(g() % 6);
        for (int j = 0; j < n; j++) {
            // Whole numbers from -1000 to 1000 divided by a power of two up to 128: this yields
            // indices, fractions and negative values, all exact in binary.
            if (g() % 2)
                a.emplace_back(std::ldexp(double(int(g() % 2001) - 1000), -int(g() % 8)));
            else
                a.emplace_back(worte[g() % (sizeof worte / sizeof *worte)]);
        }
        s.ruf(befehle[g() % (sizeof befehle / sizeof *befehle)], a);
        // Time moves on only now and then, so commands pile up between ticks and the timed work
        // then meets whatever state they left.
        if (i % 50 == 0)
            s.bis(s.ms + 30);
    }
    EXPECT_EQ(s.k->fehlerZahl, 0) << s.k->fehlerLog;
    // NaN fails every comparison, so the range checks also catch it. The phase p.p has no range
    // and needs isFinite of its own.
    EXPECT_EQ(s.js(R"(M.pts.every(function (p) {
        return p.r >= 0 && p.r <= 1 && p.vel >= 0.05 && p.vel <= 1 && p.en >= 1 && p.en <= 16 && p.ek <= p.en &&
            p.er < p.en && [0, 2, 6].indexOf(p.alg) >= 0 && p.oct >= -2 && p.oct <= 2 && p.rlo <= p.r &&
            p.rhi >= p.r && p.th >= 0 && p.th < TAU && isFinite(p.p);
    }) && M.pts.length <= 16 && LAYK.every(function (k) { return M.maps[k].every(function (v) { return v >= -1 && v <= 1; }); }))"),
              "true");
}

TEST(ZephalSkript, MotifRepeatsAndEveryStartReplays)
{
    Skript s;
    einPunkt(s);
    s.p("n_walk", 100);
    s.p("n_gravity", 0);
    s.p("n_vary", 0);
    s.p("n_motiv", 1); // two hits long
    std::vector<int> lauf[3];
    for (int i = 0; i < 3; i++) {
        // The first two runs share their settings and must match; the third turns the motif off as
        // a counter-check.
        if (i == 2)
            s.p("n_motiv", 0);
        s.midi.clear();
        s.start(0);
        s.bis(s.ms + 4100);
        // The run is stopped before the next start, so each start is a real one from beat 0 and
        // not a continuation.
        s.spielt = false;
        s.ruf("run", { 0 });
        for (const auto& n : an(s.midi))
            lauf[i].push_back(n.key);
    }
    // Compares each key with the one two places before. A list shorter than three passes without
    // any comparison, hence the size check before it is used.
    auto zweiLang = [](const std::vector<int>& l) {
        for (std::size_t i = 2; i < l.size(); i++)
            if (l[i] != l[i - 2])
                return false;
        return true;
    };
    ASSERT_GE(lauf[0].size(), 8u);
    EXPECT_TRUE(zweiLang(lauf[0]));
    // Without the motif the line must not repeat; otherwise a melody stuck on one or two keys
    // would pass the check above.
    EXPECT_FALSE(zweiLang(lauf[2]));
    EXPECT_EQ(lauf[0], lauf[1]);
}

TEST(ZephalSkript, FiringRules)
{
    Skript s;
    einPunkt(s, "en: 1");
    s.start(0);
    s.bis(300);
    // More than a quarter beat late: dropped.
    const std::size_t n = an(s.midi).size();
    // 0.3 beats in the past is just beyond the quarter beat allowed. The entry is pushed straight
    // in because normal planning would not make one this late.
    s.js("FQ.push({t: schaetzBeat() - 0.3, id: 1, vel: 0.5, th: 0, w: 0, oct: 0, chord: 0, gateB: 0.5, chance: 0, mod: true});");
    s.bis(320);
    EXPECT_EQ(an(s.midi).size(), n);
    // With legato, hits of a point deleted after planning are dropped.
    s.p("n_legato", 1);
    s.bis(1250);
    ASSERT_GT(s.zahl("FQ.length"), 0);
    s.ruf("u_del", { 1 });
    s.bis(2000);
    // Only the hits at 500 and 1000 ms were added after n was taken. The one planned for 1500 ms
    // went with its point.
    EXPECT_EQ(an(s.midi).size(), n + 2);
    // "fl" id velocity played firstKey.
    EXPECT_EQ(s.js("__art('mini', 'fl')[0].slice(2).join(' ')"), "1 0.75 1 48");
}

TEST(ZephalSkript, SectorBounceAndCircling)
{
    for (int zirkov : { 3600, -3600 }) {
        Skript s;
        // 90 degree sector around the top; 3600 degrees per 4 beats.
        einPunkt(s, "aw: 90, zirkov: " + std::to_string(zirkov));
        // At 900 degrees per beat the point crosses the 90 degree sector ten times in one beat. It
        // must stay within 45 degrees of the top yet cover nearly the full width, 1.5 of 1.571
        // radians. On failure the script returns all the angles, so the message shows the path.
        const std::string w = s.js(
            "var W = []; for (var i = 0; i < 96; i++) { stepTo((i + 1) / 96); W.push(M.pts[0].th); }"
            "var ok = W.every(function (t) { return Math.abs(wrapHalf((t - Math.PI / 2) / TAU) * TAU) <= Math.PI / 4 + 1e-9; });"
            "var lo = Math.min.apply(null, W), hi = Math.max.apply(null, W);"
            "ok && hi - lo > 1.5 ? 'ok' : W.join(',')");
        EXPECT_EQ(w, "ok") << zirkov;
    }
    // Free circling: 90 degrees per 4 beats at motion 1.
    Skript s;
    einPunkt(s, "zirkov: 90");
    s.js("stepTo(4);");
    // A quarter turn from the top, pi / 2, ends at pi. With motion 0 the next four beats must
    // leave it there.
    EXPECT_NEAR(s.zahl("M.pts[0].th"), M_PI, 1e-9);
    s.p("o_motion", 0);
    s.js("stepTo(8);");
    EXPECT_NEAR(s.zahl("M.pts[0].th"), M_PI, 1e-9);
}

TEST(ZephalSkript, MapsShapeHits)
{
    struct Fall {
        const char* aufbau;
        int notes;    // note-ons in the first 1.2 s
        double vel;   // velocity of the first "fl"
        double gateMs;
    } faelle[] = {
        { "", 3, 0.75, 400 },
        { "M.maps.vel = M.maps.vel.map(function () { return 0.5; });", 3, 0.975, 400 },
        { "p('o_char', -100);", 3, 0.45, 400 },
        { "M.maps.gate = M.maps.gate.map(function () { return -1; });", 3, 0.75, 200 },
        { "M.maps.chance = M.maps.chance.map(function () { return -1; });", 0, 0.75, 0 },
    };
    // The velocity map at 0.5 raises 0.75 by a factor of 1.3 to 0.975, and character -100 lowers
    // it by 0.6 to 0.45. A gate map of -1 halves the 400 ms. A chance map of -1 silences the hits,
    // but "fl" is still sent, so its velocity is checked even without notes.
    for (const auto& f : faelle) {
        Skript s;
        einPunkt(s);
        s.js(f.aufbau);
        s.start(0);
        s.bis(1200);
        auto a = an(s.midi);
        ASSERT_EQ(int(a.size()), f.notes) << f.aufbau;
        EXPECT_NEAR(s.zahl("__art('mini', 'fl')[0][3]"), f.vel, 1e-9) << f.aufbau;
        if (f.notes) {
            EXPECT_EQ(s.midi[1].status, 0x80);
            EXPECT_NEAR(s.midi[1].ms - s.midi[0].ms, f.gateMs, 1) << f.aufbau;
        }
    }
    // Painting: a soft spot around the brush, read back bilinearly; the
    // display's run-length code covers every cell.
    Skript s;
    s.ruf("u_paint", { 0, 0.0, 0.0, 0.5, 0.2 });
    // With 64 cells per side the centre lies between four cells, each 1/63 away on both axes.
    // Their squared distance is 2 / 63^2 and the brush radius squared is 0.04; the four are equal,
    // so the bilinear reading returns their common value.
    EXPECT_NEAR(s.zahl("karteLesen(M.maps.vel, 0, -0.12 / 0.88)"), 0.5 * std::exp(-2.0 / (63.0 * 63.0) / 0.04), 1e-9);
    // Exactly 0, not just small: a plain bell curve would still leave about 1e-11 at distance 1,
    // so the brush has to end before the rim.
    EXPECT_EQ(s.zahl("karteLesen(M.maps.vel, 0, 1)"), 0);
    // Values and run lengths alternate, so the odd entries are the lengths, and they add up to 64
    // * 64 cells.
    EXPECT_EQ(s.zahl("JSON.parse(decodeURIComponent(__art('mini', 'karte').pop()[3])).filter(function (x, i) { return i % 2; })"
                     ".reduce(function (a, b) { return a + b; }, 0)"),
              4096);
    s.ruf("u_clear", { 0 });
    EXPECT_EQ(s.zahl("Math.max.apply(null, M.maps.vel)"), 0);
}

TEST(ZephalSkript, DisplayMessages)
{
    Skript s;
    einPunkt(s, "en: 8, ek: 3, th: 1.23456");
    s.ruf("editoroffen");
    EXPECT_EQ(s.js("__art('editor', 'glob')[0].slice(2).join(' ')"), "1 1 0 0.2");
    EXPECT_EQ(s.js("var P0 = JSON.parse(decodeURIComponent(__art('editor', 'pts')[0][3]))[0]; P0.pm + ' ' + P0.th"),
              "x..x..x. 1.235");
    EXPECT_EQ(s.js("__art('editor', 'mel')[0].slice(2).join(' ')"), "0 48 2 0 80 0 0 30 0 25 0 0 2");
    // The scale is sent in cents above the root: 200 400 500 700 900 1100 is major, and the blues
    // scale below reads 300 500 600 700 1000.
    EXPECT_EQ(s.js("__art('editor', 'leiter')[0].slice(2).join(' ')"), "48 1200 2 0 200 400 500 700 900 1100");
    s.p("n_skala", 11);
    s.p("n_root", 50);
    EXPECT_EQ(s.js("__art('status', 'set').pop()[2]"), "Own scale \u00b7 D Blues");
    EXPECT_EQ(s.js("__art('editor', 'leiter').pop().slice(2).join(' ')"), "50 1200 2 0 300 500 600 700 1000");
    // The editor sends raster as a fraction, while the host parameter o_raster counts in percent.
    s.ruf("u_glob", { "raster", 0.25 });
    EXPECT_EQ(s.js("__art('mini', 'glob').pop().slice(2).join(' ')"), "0.25 1 0 0.2");
    s.start(0);
    s.bis(100);
    EXPECT_EQ(s.js("__art('mini', 'lauf').pop()[2]"), "1");
    EXPECT_EQ(s.js("var D = __art('mini', 'dyn').pop(); D.length + ' ' + D[2] + ' ' + D[3]"), "7 1 1.235");
    // The page stops answering: the editor gets nothing after 3 s.
    s.bis(4000);
    const double n = s.zahl("__art('editor', 'dyn').length");
    s.bis(5000);
    EXPECT_EQ(s.zahl("__art('editor', 'dyn').length"), n);
    s.spielt = false;
    s.ruf("run", { 0 });
    EXPECT_EQ(s.js("__art('mini', 'lauf').pop()[2]"), "0");
    EXPECT_EQ(s.zahl("FQ.length + klingend.length"), 0);
}

TEST(ZephalSkript, FreezeAndHoldKeepPoints)
{
    struct Fall {
        const char* wie;
    } faelle[] = { { "p('o_freeze', 1);" }, { "u_halt(1);" } };
    for (const auto& f : faelle) {
        Skript s;
        einPunkt(s, "zirkov: 360, pd: 0.3, pb: 1");
        s.js("stepTo(1);");
        // At 360 degrees per four beats the point would turn half a circle between beats 1 and 3.
        // The exact comparison shows that it did not move at all.
        s.js(std::string("var th0 = M.pts[0].th, rc0 = M.pts[0].rc;") + f.wie + "stepTo(3);");
        EXPECT_EQ(s.js("M.pts[0].th === th0 && M.pts[0].rc === rc0"), "true") << f.wie;
        // Both holds are released whichever was set, and within the next beat the angle has to
        // change again.
        s.js("p('o_freeze', 0); u_halt(0); stepTo(4);");
        EXPECT_EQ(s.js("M.pts[0].th !== th0"), "true") << f.wie;
    }
}
