// Groups, system copy and swap, and the capture mix on a real processor.
#include "ProzessorFixtur.h"

#include "Mischung.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace surlowpruefung;

namespace {

// The tolerance grows with the value: 0.0777 at 777, but never less than 0.0001, so values near
// zero do not demand an exact match.
void nahe(float ist, float soll, const std::string& was)
{
    EXPECT_NEAR(ist, soll, 1e-4f * std::max(1.0f, std::fabs(soll))) << was;
}

// The editor node of a system in a tree.
juce::ValueTree systemKnoten(juce::ValueTree baum, int s)
{
    // A node without an "s" reads as -1 and matches neither system. The tree returned is a handle
    // to the same data, so setting a property on it changes the caller's tree.
    for (auto c : baum.getChildWithName("Editor"))
        if ((int)c.getProperty("s", -1) == s) return c;
    return {};
}

} // namespace

// Pairs of row and expected group. The sums are a system's first row plus a row within it: 32 for
// A, 448 for B. Several pairs sit on both sides of a border, such as 66 and 67, 84 and 85, or 382
// and 383.
TEST(SurlowGruppen, Tabelle)
{
    Geraet g;
    const std::vector<std::pair<int, int>> faelle = {
        {14, 2}, {16, 6}, {17, 5}, {0, 6}, {31, 5}, {32, 0}, {33, 1}, {32 + 20, 2}, {32 + 28, 0},
        {32 + 66, 1}, {32 + 67, 4}, {448 + 70, 4}, {448 + 84, 5}, {448 + 85, 3}, {448 + 382, 3},
        {448 + 383, 0}, {448 + 415, 0}, {864, 0}, {865, 1}, {866, 0}, {867, 0}};
    for (auto [i, grp] : faelle) EXPECT_EQ(g.p->groupFor(i), grp) << i;
}

// Copying with value 1 takes the sound from A to B: source, sampler rows and the sample in slot 0,
// which lands in slot 2. Motion rows and the film stay behind.
TEST(SurlowKopie, KlangMitProbenZeilenAberOhneFilm)
{
    Geraet g;
    const float typB = g.wert("b.source.type");
    g.p->set(zeile("a.source.type"), 4.0f);
    g.p->set(zeile("a.source.sample.root"), 40.0f);
    g.p->set(zeile("a.voice.cutoff"), 777.0f);
    g.p->set(zeile("a.motion.mode"), 3.0f);
    // Different from A's 3, so a motion row copied by mistake would show; slot 3 is emptied for
    // the same reason.
    g.p->set(zeile("b.motion.mode"), 9.0f);
    g.p->media().set(0, "factory:wood", {}, {});
    g.p->media().set(1, "factory:film", {}, {});
    g.p->media().set(3, {}, {}, {});
    g.p->action("copy", 0, 1);
    EXPECT_FLOAT_EQ(g.wert("b.source.type"), 4.0f);
    EXPECT_FLOAT_EQ(g.wert("b.source.sample.root"), 40.0f);
    nahe(g.wert("b.voice.cutoff"), 777.0f, "cutoff");
    EXPECT_FLOAT_EQ(g.wert("b.motion.mode"), 9.0f);
    EXPECT_EQ(g.p->media().path(2), "factory:wood");
    EXPECT_EQ(g.p->media().path(3), "");
    // The state before is one undo away.
    g.p->action("undo", 0, {});
    EXPECT_FLOAT_EQ(g.wert("b.source.type"), typB);
}

// Copying with value 0 is the counterpart: motion rows, film, tool, learned controllers and the
// world itself go over, while B keeps its source type.
TEST(SurlowKopie, BewegungMitWeltFilmUndReglern)
{
    Geraet g;
    g.p->set(zeile("a.motion.mode"), 3.0f);
    g.p->set(zeile("a.motion.rate"), 2.5f);
    g.p->set(zeile("a.source.type"), 2.0f);
    g.p->set(zeile("b.source.type"), 1.0f);
    g.p->media().set(1, "factory:film", {}, {});
    g.p->media().set(3, {}, {}, {});
    g.p->action("tool", 0, 9);
    // The controllers are set through the saved state: take a snapshot, edit A's node, load it
    // back.
    auto baum = g.p->snapshot(false, true);
    systemKnoten(baum, 0).setProperty("ccx", 30, nullptr);
    systemKnoten(baum, 0).setProperty("ccy", 31, nullptr);
    ASSERT_TRUE(g.p->load(baum, true));
    const auto vorher = laufzeit(g.p->snapshot(false, true));
    g.p->action("copy", 0, 0);
    EXPECT_FLOAT_EQ(g.wert("b.motion.mode"), 3.0f);
    nahe(g.wert("b.motion.rate"), 2.5f, "rate");
    EXPECT_FLOAT_EQ(g.wert("b.source.type"), 1.0f);
    EXPECT_EQ(g.p->media().path(3), "factory:film");
    EXPECT_EQ(g.p->settings().tool[1], 9);
    EXPECT_EQ((int)g.system(1, "ccx"), 30);
    EXPECT_EQ((int)g.system(1, "ccy"), 31);
    const auto nachher = laufzeit(g.p->snapshot(false, true));
    // Both have to exist before they are dereferenced below.
    ASSERT_TRUE(vorher && nachher);
    // Compared byte for byte, padding included, so the world has to go over as a whole and not
    // field by field.
    EXPECT_EQ(std::memcmp(&vorher->worldA, &nachher->worldB, sizeof(murv::World)), 0);
    EXPECT_EQ(nachher->worldSeeds[1], vorher->worldSeeds[0]);
}

TEST(SurlowKopie, TauschAllesHinUndZurueck)
{
    Geraet g;
    g.p->setCurrentProgram(2);
    g.p->set(zeile("a.voice.cutoff"), 300.0f);
    g.p->set(zeile("b.voice.cutoff"), 3000.0f);
    g.p->media().set(0, "factory:wood", {}, {});
    g.p->media().set(2, "factory:teeth", {}, {});
    g.p->action("collector", 0, 2);
    const auto w0 = g.p->current();
    const auto r0 = laufzeit(g.p->snapshot(false, true));
    // System and value differ from those of the swap back further down, yet both calls are
    // expected to exchange everything.
    g.p->action("swap", 1, -7);
    const auto w1 = g.p->current();
    for (int r = 0; r < murv::kSystemGroesse; ++r) {
        const size_t a = (size_t)(murv::kSystemA + r), b = (size_t)(murv::kSystemB + r);
        nahe(w1[b], w0[a], "b " + std::to_string(r));
        nahe(w1[a], w0[b], "a " + std::to_string(r));
    }
    EXPECT_EQ(g.p->media().path(0), "factory:teeth");
    EXPECT_EQ(g.p->media().path(2), "factory:wood");
    // A had collector 2 and B still 0; the settings change sides along with the rows.
    EXPECT_EQ(g.p->settings().collector[1], 2);
    EXPECT_EQ(g.p->settings().collector[0], 0);
    const auto r1 = laufzeit(g.p->snapshot(false, true));
    EXPECT_EQ(std::memcmp(&r0->worldA, &r1->worldB, sizeof(murv::World)), 0);
    EXPECT_EQ(std::memcmp(&r0->worldB, &r1->worldA, sizeof(murv::World)), 0);
    g.p->action("swap", 0, -1);
    // The second swap has to restore all rows from the start of system A up to the macros.
    for (int i = murv::kSystemA; i < murv::kMakros; ++i) nahe(g.p->current()[(size_t)i], w0[(size_t)i], std::to_string(i));
}

TEST(SurlowKopie, GruppeDerSystemzeileNichtDerGlobalenZeile)
{
    // Relative rows 0 and 1 are motion.mode and source.type, though global
    // rows 0 and 1 belong to the keyboard.
    Geraet g;
    // If the group were looked up by the relative row, motion.mode would be found as global row 0,
    // which is in group 6 and not 0, and the copy would leave it out.
    g.p->set(zeile("a.motion.mode"), 7.0f);
    g.p->set(zeile("a.source.type"), 3.0f);
    g.p->set(zeile("a.amp.attack"), 1.5f);
    g.p->action("copy", 0, 0);
    EXPECT_FLOAT_EQ(g.wert("b.motion.mode"), 7.0f);
    EXPECT_NE(g.wert("b.source.type"), 3.0f);
    g.p->action("copy", 0, 1);
    EXPECT_FLOAT_EQ(g.wert("b.source.type"), 3.0f);
    nahe(g.wert("b.amp.attack"), 1.5f, "attack");
}

// Each capture is built from a few values that give away its side. A filter of 0 or 2 also sets
// the sample rate to 1 or 3, and B's cutoff is twice A's, so blended and switched rows can be told
// apart later.
struct MischFixtur : ::testing::Test {
    Geraet g;
    void fange(float cutoff, float filter, float typ, const char* probe, int slot)
    {
        g.p->set(zeile("a.voice.cutoff"), cutoff);
        g.p->set(zeile("a.voice.filter"), filter);
        g.p->set(zeile("a.source.type"), typ);
        g.p->set(zeile("a.source.sample.rate"), filter + 1.0f);
        g.p->set(zeile("b.voice.cutoff"), cutoff * 2.0f);
        g.p->media().set(0, probe, {}, {});
        g.p->action("capture", 0, slot);
    }
};

TEST_F(MischFixtur, SchieberMitHysterese)
{
    g.p->mix(0.5f, false); // no captures: nothing happens
    fange(200.0f, 0.0f, 1.0f, "factory:wood", 0);
    fange(2000.0f, 2.0f, 1.0f, "factory:teeth", 1);
    struct Schritt {
        float t;
        float filter;
        const char* probe;
    };
    // At 0.5 the filter is 0 on the way up and 2 on the way down: a switched row keeps its side
    // near the middle. It changes somewhere above 0.5 and by 0.56 when rising, and below 0.5 and
    // by 0.45 when falling.
    const std::vector<Schritt> weg = {{0.3f, 0.0f, "factory:teeth"}, {0.5f, 0.0f, "factory:teeth"},
                                      {0.56f, 2.0f, "factory:teeth"}, {0.5f, 2.0f, "factory:teeth"},
                                      {0.45f, 0.0f, "factory:wood"}, {0.0f, 0.0f, "factory:wood"},
                                      {1.0f, 2.0f, "factory:teeth"}};
    // The media were left on Y's sample by the last capture; they follow
    // only when the side changes.
    for (const auto& s : weg) {
        g.p->mix(s.t, false);
        // The cutoff blends in the logarithm, so 0.5 between 200 and 2000 gives about 632, not
        // 1100.
        const float log = std::exp(std::log(200.0f) + (std::log(2000.0f) - std::log(200.0f)) * s.t);
        nahe(g.wert("a.voice.cutoff"), log, "cutoff at " + std::to_string(s.t));
        EXPECT_FLOAT_EQ(g.wert("a.voice.filter"), s.filter) << s.t;
        EXPECT_EQ(g.p->media().path(0), s.probe) << s.t;
    }
}

TEST_F(MischFixtur, EndenGebenDieFaengeGenau)
{
    fange(200.0f, 0.0f, 1.0f, "factory:wood", 0);
    const auto x = g.p->current();
    // Another program between the captures makes the two differ in far more rows than fange sets.
    g.p->setCurrentProgram(5);
    fange(2000.0f, 2.0f, 3.0f, "factory:teeth", 1);
    const auto y = g.p->current();
    // Going back to 0 shows that the visit to the other end left nothing behind.
    for (float t : {0.0f, 1.0f, 0.0f}) {
        g.p->mix(t, false);
        const auto w = g.p->current();
        // Row 14 is left out of the comparison.
        for (int i = 0; i < murv::kParamAnzahl; ++i)
            if (i != 14) nahe(w[(size_t)i], (t == 0.0f ? x : y)[(size_t)i], std::to_string(i) + " at " + std::to_string(t));
    }
}

TEST_F(MischFixtur, ProbenSperreUndAndereQuelle)
{
    fange(200.0f, 0.0f, 0.0f, "factory:wood", 0);
    fange(2000.0f, 2.0f, 2.0f, "factory:teeth", 1);
    // Different source types: A's sound rows switch, B's cutoff blends.
    g.p->mix(0.3f, false);
    // The source types are 0 and 2, so A's cutoff stays at 200; a blend would give about 399 at
    // 0.3. B's type is the same in both captures, and its cutoff does blend, to about 798.
    nahe(g.wert("a.voice.cutoff"), 200.0f, "switched cutoff");
    nahe(g.wert("a.source.sample.rate"), 1.0f, "switched sample rate");
    nahe(g.wert("b.voice.cutoff"), std::exp(std::log(400.0f) + (std::log(4000.0f) - std::log(400.0f)) * 0.3f), "b");
    g.p->mix(0.7f, false);
    nahe(g.wert("a.voice.cutoff"), 2000.0f, "switched cutoff");
    // The sample-file lock keeps the sample slots and the sampler rows.
    g.p->action("lock", 0, 4);
    // Neither capture holds this sample, nor the rate of 5 set next (theirs are 1 and 3), so
    // anything the mix wrote would be seen.
    g.p->media().set(0, "factory:water", {}, {});
    g.p->set(zeile("a.source.sample.rate"), 5.0f);
    for (float t : {0.0f, 1.0f, 0.2f}) {
        // The positions make the side change twice, which without the lock would bring in a
        // captured sample.
        g.p->action("mix", 0, t);
        EXPECT_EQ(g.p->media().path(0), "factory:water") << t;
        EXPECT_FLOAT_EQ(g.wert("a.source.sample.rate"), 5.0f) << t;
    }
}

TEST(SurlowMischung, ZufallsZugUndWerte)
{
    bool y[murv::kGruppenZahl];
    murv::ziehe(0, 1.0f, y);
    for (bool b : y) EXPECT_TRUE(b);
    murv::ziehe(0, 0.0f, y);
    for (bool b : y) EXPECT_FALSE(b);
    // The first draws from seed 1 by hand.
    uint32_t x = 1;
    // Shifts of 13, 17 and 5 take 1 to 8193, leave it there, then add the bits of 262176, which
    // gives 270369.
    x = murv::xorshift(x);
    EXPECT_EQ(x, 270369u);
    // A group is taken when its draw lies strictly below the amount: just above the draw it is in,
    // exactly at the draw it is out. That is also why an amount of 0 takes none.
    murv::ziehe(1, murv::einheit(x) + 1e-6f, y);
    EXPECT_TRUE(y[0]);
    murv::ziehe(1, murv::einheit(x), y);
    EXPECT_FALSE(y[0]);
}
