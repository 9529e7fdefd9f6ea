// The page's view of the device, from crafted runtime pictures: the page
// description, the world objects of the display snapshot and the voice-shape
// preview with its cache, checked as the JSON text the page parses.
#include "Programme.h"
#include "Seite.h"
#include "Voice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

using namespace murv;
namespace sd = murv::seite;

// The property names of an object, in order.
juce::StringArray namen(const juce::var& v)
{
    juce::StringArray n;
    // A var that holds no object gives a null pointer and so an empty list: the callers' size
    // checks fail, and nothing is read through the pointer.
    auto* d = const_cast<juce::DynamicObject*>(v.getDynamicObject());
    if (d != nullptr)
        for (const auto& p : d->getProperties()) n.add(p.name.toString());
    return n;
}

// Makes a fresh picture on the heap for each call, so a test sets just the fields it is about and
// nothing carries over from another case.
std::unique_ptr<Runtime> bild()
{
    auto r = std::make_unique<Runtime>();
    return r;
}

// System 0 reads worldA and system 1 reads worldB; a test has to fill the world that matches the
// number it passes.
juce::var welt(const Runtime& r, int s = 0, sd::WeltWahl w = {})
{
    return sd::weltObjekt(r, s, w);
}

// Compares the description with the tables it is built from, specs() and programName(), so a row
// added there without a new count here fails the fixed numbers below.
TEST(SurlowSeite, DescriptionHoldsEveryRowProgramAndKindInOrder)
{
    sd::Layout l;
    l.focus = 1;
    l.page = 2;
    l.size = 125;
    l.expert = true;
    const auto o = sd::beschreibung(l);
    const auto n = namen(o);
    const char* ordnung[] = {"presetCategories", "params", "fieldTools", "presets", "focus", "page", "size",
                             "reduced", "expert"};
    // Asserted and not just expected, since the loop below indexes by this count.
    ASSERT_EQ(n.size(), 9);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(n[i], ordnung[i]);

    const auto* params = o["params"].getArray();
    ASSERT_EQ(params->size(), kParamAnzahl);
    const auto& sp = specs();
    int leer = 0;
    for (int i = 0; i < kParamAnzahl; ++i) {
        const auto& p = (*params)[i];
        EXPECT_EQ(p["id"].toString(), juce::String::fromUTF8(sp[i].id.c_str()));
        // Rows without an id still get a descriptor with empty texts. That keeps a row's place in
        // the array equal to its parameter index.
        if (sp[i].id.empty()) {
            ++leer;
            EXPECT_EQ(p["name"].toString(), "");
            EXPECT_EQ(p["unit"].toString(), "");
        }
        // A float widens to double without loss, so the comparison can be exact.
        EXPECT_EQ(double(p["initial"]), double(sp[i].initial));
        EXPECT_EQ(p["choices"].getArray()->size(), int(sp[i].choices.size()));
    }
    EXPECT_EQ(leer, 10);
    // Keys of one descriptor in the page's order.
    const char* schluessel[] = {"id", "name", "group", "unit", "min", "max", "step", "initial", "log", "choices"};
    // One row stands for the rest here: the key names are read from the descriptor at kSystemA.
    const auto p0 = namen((*params)[kSystemA]);
    ASSERT_EQ(p0.size(), 10);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(p0[i], schluessel[i]);

    EXPECT_EQ(o["presets"].getArray()->size(), 106);
    EXPECT_EQ(o["presetCategories"].getArray()->size(), 106);
    EXPECT_EQ(o["presets"][3].toString(), juce::String::fromUTF8(programName(3)));
    const auto* tools = o["fieldTools"].getArray();
    ASSERT_EQ(tools->size(), kWeltArten);
    // The list for a kind is ordered, and its first entry matters: ToolIsOneTheKindOffers expects
    // 5 for kind 11 when the stored tool is 0.
    EXPECT_EQ(juce::JSON::toString((*tools)[11], true), "[5, 2]");
    EXPECT_EQ(juce::JSON::toString((*tools)[6], true), "[12, 5, 2]");
    EXPECT_EQ(int(o["focus"]), 1);
    EXPECT_EQ(int(o["size"]), 125);
    EXPECT_TRUE(bool(o["expert"]));
}

TEST(SurlowSeite, FloatsArriveWidenedExactly)
{
    // The float nearest to 0.29 is 0.28999999165534973 as a double. A comparison with the double
    // 0.29 would fail although nothing was lost.
    Spec s;
    s.min = 0.29f;
    // The value itself is the float's; how many digits the JSON text prints is the writer's.
    EXPECT_EQ(double(sd::parameterBeschreibung(s)["min"]), 0.28999999165534973);
}

// A count outside the array must not lead to a read past it: 100 is cut to the 64 bodies there
// are, and −3 gives empty lists. The graph follows the same clamped count.
TEST(SurlowSeite, BodiesAreClampedToTheWorld)
{
    auto r = bild();
    r->worldA.count = 100;
    r->worldA.bodies[63].tag = 7;
    r->worldA.bodies[63].held = true;
    auto o = welt(*r);
    ASSERT_EQ(o["p"].getArray()->size(), 64);
    EXPECT_EQ(o["graph"].getArray()->size(), 64);
    const auto& e = o["p"][63];
    ASSERT_EQ(e.getArray()->size(), 11);
    // The types are checked as well as the value, because JSON writes an integer, a double and a
    // bool differently and the page sees that text.
    EXPECT_TRUE(e[8].isInt());
    EXPECT_EQ(int(e[8]), 7);
    EXPECT_TRUE(e[10].isBool());
    r->worldA.count = -3;
    o = welt(*r);
    EXPECT_EQ(o["p"].getArray()->size(), 0);
    EXPECT_EQ(o["graph"].getArray()->size(), 0);
}

// Kinds 4, 0 and 2 have a fixed number of anchors whatever the count says: 5 still gives 2, and 7
// gives 1. Kind 17 takes the count, held to 0..8, so −2 gives none and 99 gives 8.
TEST(SurlowSeite, AnchorsFollowTheKind)
{
    struct Fall {
        int kind, anzahl, erwartet;
    } faelle[] = {{4, 5, 2}, {0, 0, 2}, {2, 7, 1}, {17, 0, 0}, {17, -2, 0}, {17, 3, 3}, {17, 99, 8}};
    for (auto f : faelle) {
        auto r = bild();
        r->worldA.kind = f.kind;
        r->worldA.anchorCount = f.anzahl;
        EXPECT_EQ(welt(*r)["anchors"].getArray()->size(), f.erwartet) << f.kind << " " << f.anzahl;
    }
}

// A stored tool is kept if the kind offers it, otherwise a tool of that kind takes its place. With
// mode 11, which offers 5 and 2, a stored 2 stays and a stored 0 becomes 5. Modes outside the
// range and NaN must still end in a tool.
TEST(SurlowSeite, ToolIsOneTheKindOffers)
{
    struct Fall {
        float mode;
        int gespeichert, erwartet;
    } faelle[] = {{0, -1, 0}, {0, 4, 0}, {0, 2, 2}, {11.7f, 2, 2}, {11, 0, 5}, {40, 3, 3}, {-5, 9, 0},
                  {NAN, 1, 1}};
    for (auto f : faelle) {
        sd::WeltWahl w;
        w.motionMode = f.mode;
        w.tool = f.gespeichert;
        auto r = bild();
        EXPECT_EQ(int(welt(*r, 0, w)["tool"]), f.erwartet) << f.mode << " " << f.gespeichert;
    }
}

TEST(SurlowSeite, LatticeBytesAndWidths)
{
    // The lattice is indexed row first, so lattice[0][n] becomes byte n and lattice[1][n] becomes
    // byte 96 + n at full width.
    auto r = bild();
    r->worldA.kind = 9;  // Ripple: v × 0.5 + 0.5
    r->worldA.lattice[0][0] = -1.0f;
    r->worldA.lattice[0][1] = 1.0f;
    r->worldA.lattice[0][2] = 0.0f;
    r->worldA.lattice[0][3] = NAN;
    r->worldA.lattice[0][4] = INFINITY;
    auto o = welt(*r);
    juce::MemoryOutputStream m;
    ASSERT_TRUE(juce::Base64::convertFromBase64(m, o["grid"].toString()));
    ASSERT_EQ(m.getDataSize(), 96u * 64u);
    const auto* b = static_cast<const uint8_t*>(m.getData());
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[1], 255);
    // 0 maps to 0.5, and 0.5 × 255 = 127.5 is cut to 127, not rounded to 128.
    EXPECT_EQ(b[2], 127);
    // NaN and infinity both become 0. Infinity is therefore not treated as a large value, which
    // would have given 255.
    EXPECT_EQ(b[3], 0);
    EXPECT_EQ(b[4], 0);
    EXPECT_EQ(int(o["width"]), 96);

    // Kind 7 takes the value as it is, without the half scale and offset of kind 9: 1.7 is held at
    // 1 and gives 255, 0.5 gives 127 and −0.1 is held at 0.
    r->worldA.kind = 7;
    r->worldA.lattice[1][0] = 1.7f;
    r->worldA.lattice[1][1] = 0.5f;
    r->worldA.lattice[1][2] = -0.1f;
    o = welt(*r);
    // The stream appends, so without the reset the second grid would land behind the first. The
    // data pointer is fetched again afterwards because writing may move the block.
    m.reset();
    ASSERT_TRUE(juce::Base64::convertFromBase64(m, o["grid"].toString()));
    b = static_cast<const uint8_t*>(m.getData());
    EXPECT_EQ(b[96], 255);
    EXPECT_EQ(b[97], 127);
    EXPECT_EQ(b[98], 0);
    EXPECT_FALSE(o.hasProperty("vectors"));

    // The height shrinks with the width. 96 × 64 = 6144 bytes make 8192 Base64 characters, and 48
    // × 32 = 1536 bytes make 2048. Width 1 leaves no full row and gives an empty text, as do 0 and
    // −4, while 500 is held at 96.
    struct Fall {
        int breite, zeichen;
    } faelle[] = {{96, 8192}, {48, 2048}, {1, 0}, {0, 0}, {-4, 0}, {500, 8192}};
    for (auto f : faelle) {
        r->worldA.width = f.breite;
        o = welt(*r);
        EXPECT_EQ(o["grid"].toString().length(), f.zeichen) << f.breite;
    }
    // A kind without a lattice leaves the keys out altogether; it does not send an empty grid.
    r->worldA.kind = 0;
    EXPECT_FALSE(welt(*r).hasProperty("grid"));
    EXPECT_FALSE(welt(*r).hasProperty("width"));
}

// The samples span the lattice from corner to corner: 9 × 14 = 126 pairs, row by row. The last,
// 125, is cell [63][95], and pair 15 = 1 × 14 + 1 is row 1, column 1, which reads cell [7][7].
TEST(SurlowSeite, VectorsSampleTheFlowOnNineRowsOfFourteen)
{
    auto r = bild();
    r->worldB.kind = 3;
    r->worldB.flowX[63][95] = 0.25f;
    r->worldB.flowY[63][95] = -0.5f;
    r->worldB.flowX[7][7] = 0.125f;  // row 1 (floor(63 / 8)), column 1 (floor(95 / 13))
    const auto o = welt(*r, 1);
    const auto* v = o["vectors"].getArray();
    ASSERT_EQ(v->size(), 126);
    EXPECT_EQ(double((*v)[125][0]), 0.25);
    EXPECT_EQ(double((*v)[125][1]), -0.5);
    EXPECT_EQ(double((*v)[15][0]), 0.125);
    r->worldB.width = 1;  // nothing to sample from: the corner cell, never outside
    EXPECT_EQ(welt(*r, 1)["vectors"].getArray()->size(), 126);
}

TEST(SurlowSeite, WorldKeysInOrderAndReadoutSizes)
{
    auto r = bild();
    r->worldA.kind = 5;
    r->worldSeeds[0] = -1;
    r->clock = 130;
    r->scopeA[2] = 0.5f;
    // The choice w holds the addresses of these two, so they have to stay alive until welt() has
    // returned.
    juce::var form(juce::String("f")), welle(juce::Array<juce::var>{});
    sd::WeltWahl w;
    w.form = &form;
    w.welle = &welle;
    const auto o = welt(*r, 0, w);
    const char* ordnung[] = {"mode", "seed", "voices", "clock", "tick", "tool", "lineHandle", "selected",
                             "collector", "active", "ccx", "ccy", "bindings", "scope", "shape", "wave",
                             "scaleSteps", "root", "period", "p", "anchors", "edges", "graph", "values",
                             "tract", "applied", "grid", "width", "vectors"};
    const auto n = namen(o);
    // Kind 5 is used because it sends grid, width and vectors too, so the longest key list can be
    // checked in one go.
    ASSERT_EQ(n.size(), 29);
    for (int i = 0; i < 29; ++i) EXPECT_EQ(n[i], ordnung[i]);
    // The seed reaches the page unsigned: −1 arrives as 2^32 − 1 = 4294967295, which needs the
    // 64-bit integer here.
    EXPECT_EQ(juce::int64(o["seed"]), juce::int64(4294967295LL));
    EXPECT_EQ(o["values"].getArray()->size(), 29);
    EXPECT_EQ(o["tract"].getArray()->size(), 22);
    EXPECT_EQ(o["applied"].getArray()->size(), 24);
    EXPECT_EQ(o["bindings"].getArray()->size(), 64);
    EXPECT_EQ(int(o["bindings"][0]), 0);
    // The place the engine writes next comes first.
    EXPECT_EQ(double(o["scope"][0]), 0.5);
    // No scale was put into this picture; the page then gets no steps but still a period of 12.
    EXPECT_EQ(o["scaleSteps"].getArray()->size(), 0);
    EXPECT_EQ(double(o["period"]), 12.0);
    EXPECT_EQ(o["wave"].getArray()->size(), 0);
}

TEST(SurlowSeite, EventsInRingOrderSkippingEmptyPlaces)
{
    auto r = bild();
    // The places are filled out of order and the serials fall from 100 to 91 along this list. Each
    // note repeats its place, so rising notes in the answer show the order of the ring and not
    // that of writing.
    const int plaetze[] = {40, 3, 7, 0, 47, 12, 20, 21, 30, 5};
    for (int i = 0; i < 10; ++i) {
        auto& e = r->noteLog[plaetze[i]];
        e.serial = 100 - i;
        e.note = plaetze[i];
        e.value = 0.29f;
        // Larger than 32 bits can hold, so a time narrowed on its way would not come back equal.
        e.time = 5000000000LL;
    }
    const auto o = sd::ereignisse(*r);
    ASSERT_EQ(o.getArray()->size(), 10);
    int vorher = -1;
    for (const auto& e : *o.getArray()) {
        ASSERT_EQ(e.getArray()->size(), 7);
        EXPECT_GT(int(e[3]), vorher);
        vorher = int(e[3]);
        EXPECT_EQ(double(e[5]), double(0.29f));
        EXPECT_EQ(juce::int64(e[6]), 5000000000LL);
    }
}

TEST(SurlowSeite, SegmentTakesLiveEndsPerCoordinate)
{
    auto r = bild();
    r->liveLine[0] = {0.1f, 0.2f};
    r->liveLine[1] = {0.3f, 0.4f};
    // Bit k stands for coordinate k in the order x1, y1, x2, y2. With bits 1 and 3 set, both y
    // values come from the live line (0.2 and 0.4) and both x values from p (0.5 and 0.7).
    r->liveLineMask = 0b1010;
    const float p[4] = {0.5f, 0.6f, 0.7f, 0.8f};
    const auto s = sd::segment(*r, p);
    EXPECT_EQ(double(s[0]), double(0.5f));
    EXPECT_EQ(double(s[1]), double(0.2f));
    EXPECT_EQ(double(s[2]), double(0.7f));
    EXPECT_EQ(double(s[3]), double(0.4f));
}

// --- voice-shape preview ---

struct Schluessel {
    int typ;
    float w[sd::kFormWerte];
};

// Builds the key for a render from program 0: a run of kFormWerte values starting at row
// kFormErste of system A. A negative algorithm leaves the program's own choice in place.
Schluessel programmNull(int typ, int algorithmus = -1)
{
    Schluessel k{typ, {}};
    const auto v = factory(0);
    for (int i = 0; i < sd::kFormWerte; ++i) k.w[i] = v[kSystemA + sd::kFormErste + i];
    // The values in w start at row kFormErste, so a voice row has to be shifted by that much to
    // find its place.
    if (algorithmus >= 0) k.w[vrow::kModelAlgorithm - sd::kFormErste] = float(algorithmus);
    return k;
}

// Every 48th kept value of each side, from the render of program 0's source
// controls (and the named model algorithm).
struct Golden {
    const char* name;
    int typ, algorithmus;
    // Entry i belongs to sample i × 48 of a side: 8 × 48 = 384, the full length.
    float links[8], rechts[8];
};

#include "SeiteGolden.inc"

// With SURLOW_FORM_DRUCKEN set, the test prints each row in the layout of the table and skips the
// comparison. Only the key order and the lengths are checked then.
TEST(SurlowForm, GoldenSidesForEachEngine)
{
    const bool drucken = std::getenv("SURLOW_FORM_DRUCKEN") != nullptr;
    for (const auto& g : kGolden) {
        const auto k = programmNull(g.typ, g.algorithmus);
        const auto f = sd::formRendern(k.typ, k.w);
        EXPECT_EQ(namen(f).joinIntoString(","), "left,right,modes");
        ASSERT_EQ(f["left"].getArray()->size(), 384) << g.name;
        ASSERT_EQ(f["right"].getArray()->size(), 384) << g.name;
        if (drucken) {
            // Nine significant digits are enough to identify a float exactly.
            std::printf("    {\"%s\", %d, %d, {", g.name, g.typ, g.algorithmus);
            for (int i = 0; i < 8; ++i) std::printf("%.9gf%s", double(f["left"][i * 48]), i < 7 ? ", " : "}, {");
            for (int i = 0; i < 8; ++i) std::printf("%.9gf%s", double(f["right"][i * 48]), i < 7 ? ", " : "}},\n");
            continue;
        }
        // Eight samples near zero could match a silent render within the tolerance, so the whole
        // left side must also carry some level.
        double energie = 0.0;
        for (int i = 0; i < 384; ++i) energie += std::fabs(double(f["left"][i]));
        EXPECT_GT(energie, 1e-3) << g.name;
        for (int i = 0; i < 8; ++i) {
            EXPECT_NEAR(double(f["left"][i * 48]), g.links[i], 1e-4) << g.name << " " << i;
            EXPECT_NEAR(double(f["right"][i * 48]), g.rechts[i], 1e-4) << g.name << " " << i;
        }
    }
}

// Engine 1 sends eight modes for algorithms 0, 1 and 2 and an empty list for 3 and 5. The other
// engines send none even with algorithm 1, so the answer depends on both numbers. The sides keep
// their full length in each case.
TEST(SurlowForm, ModesOnlyForTheModalAlgorithms)
{
    struct Fall {
        int typ, algorithmus, modes;
    } faelle[] = {{1, 1, 8}, {1, 0, 8}, {1, 2, 8}, {1, 3, 0}, {1, 5, 0}, {0, 1, 0}, {2, 1, 0}, {3, 1, 0},
                  {4, 1, 0}};
    for (auto f : faelle) {
        const auto k = programmNull(f.typ, f.algorithmus);
        const auto s = sd::formRendern(k.typ, k.w);
        EXPECT_EQ(s["modes"].getArray()->size(), f.modes) << f.typ << " " << f.algorithmus;
        EXPECT_EQ(s["left"].getArray()->size(), 384);
    }
    // The Bell's first mode sits near the fundamental.
    const auto k = programmNull(1, 1);
    const auto s = sd::formRendern(k.typ, k.w);
    // Modes are given as ratios to the fundamental, so the first one has to lie between 0.5 and
    // 1.5.
    EXPECT_NEAR(double(s["modes"][0]), 1.0, 0.5);
    for (const auto& m : *s["modes"].getArray()) EXPECT_TRUE(std::isfinite(double(m)));
}

TEST(SurlowForm, FeedbackOscillatorSendsItsTwoLowPassedStates)
{
    const auto k = programmNull(2);
    const auto s = sd::formRendern(2, k.w);
    // The orbit's two coordinates differ: they are the two oscillators, not one output twice.
    bool verschieden = false;
    // One differing sample is enough; the flag stays set once it is true.
    for (int i = 0; i < 384; ++i) verschieden |= double(s["left"][i]) != double(s["right"][i]);
    EXPECT_TRUE(verschieden);
    for (int i = 0; i < 384; ++i) EXPECT_LE(std::fabs(double(s["left"][i])), 2.6);
}

TEST(SurlowForm, RenderIsDeterministic)
{
    // Fixed note, seed and settings: the same key gives the same sides.
    const auto k = programmNull(0);
    // Comparing the JSON text covers left, right and modes in one step.
    const auto a = juce::JSON::toString(sd::formRendern(0, k.w), true);
    const auto b = juce::JSON::toString(sd::formRendern(0, k.w), true);
    EXPECT_EQ(a, b);
}

} // namespace

namespace {

// The angle θ comes from the first two arguments and the frequency it stands for is divided by the
// third, f. At −3 and f = 200 that is 24000 / 200 = 120.
TEST(SurlowForm, ModeOfClampedCoefficients)
{
    // x above 1 reads as 1 (θ = 0), below −1 as −1 (θ = π: 24000 / f).
    EXPECT_EQ(murv::seite::modus(3.0f, -1.0f, 200.0), 0.0f);
    EXPECT_FLOAT_EQ(murv::seite::modus(-3.0f, -1.0f, 200.0), 120.0f);
    // With a second coefficient of 0 the answer is 0, although the same first coefficient with −1
    // gives a mode on the next line.
    EXPECT_EQ(murv::seite::modus(0.0f, 0.0f, 200.0), 0.0f);
    EXPECT_FLOAT_EQ(murv::seite::modus(0.0f, -1.0f, 100.0), 120.0f);  // θ = π/2: 12000 / f
}

} // namespace
