// Presets with their locks, undo, the bar-long glide, the state text and the
// display block of the Clippet engine.
#include "ClippetPresets.h"
#include "Pruefling.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

using cltest::Lauf;
using cltest::Puffer;
namespace cl = qivtarn::clippet;

namespace {

constexpr int kN = 434;

std::vector<float> alleWerte(qivtarn::ClippetInstrument& e)
{
    std::vector<float> v(kN);
    for (int j = 0; j < kN; ++j) e.leseParam(j, v[size_t(j)]);
    return v;
}

// An unknown id leads to index -1, which leaves v alone. The NaN then equals nothing, so a
// mistyped id fails the comparison and can't pass as 0.
float wert(qivtarn::ClippetInstrument& e, const char* id)
{
    float v = NAN;
    e.leseParam(e.paramIndex(id), v);
    return v;
}

// Fills zone and, if given, stage into the pattern. The pattern must hold one %d when s is left
// out and two otherwise, since snprintf can't check this for a pattern passed at run time.
std::string sid(const char* f, int z, int s = -1)
{
    char b[48];
    if (s < 0)
        std::snprintf(b, sizeof b, f, z);
    else
        std::snprintf(b, sizeof b, f, z, s);
    return b;
}

// Sets every parameter 0..433 to a value that no preset holds (within range
// where it matters little), so that a preset's effect shows everywhere.
void verstelle(qivtarn::ClippetInstrument& e)
{
    // Puts each row at three quarters of its range, for example 75 in a row from 0 to 100.
    for (int j = 0; j < kN; ++j) {
        const qivtarn::ParamInfo* p = e.param(j);
        e.setzeParam(j, p->max - (p->max - p->min) * 0.25f);
    }
    // The locks themselves stay open.
    for (const char* f : {"sperre_steps%d", "sperre_sound%d", "schloss%d"})
        for (int z = 0; z < 4; ++z) e.setzeParam(e.paramIndex(sid(f, z).c_str()), 0);
    // With an open global lock and no glide, a preset loaded afterwards can write each of its
    // values at once. The loop above has set both to something else.
    e.setzeParam(e.paramIndex("sperre_global"), 0);
    e.setzeParam(e.paramIndex("g_gleiten"), 0);
}

} // namespace

TEST(ClippetPresets, TabelleUndNamen)
{
    auto e = qivtarn::macheClippetInstrument();
    ASSERT_EQ(e->anzahlPresets(), 90);
    const struct {
        int i;
        const char *de, *en;
    } faelle[] = {{0, "Hier anfangen", "Start here"},          {4, "Würfelorte", "Dice spots"},
                  {15, "Shuffle", "Shuffle"},                   {40, "Nur Schlagzeug", "Drums Only"},
                  {54, "Polyrhythmus", "Polyrhythm"},           {74, "Lautstärke-Puls", "Volume Pump"},
                  {79, "Puls-Metamorphose", "Pulse Morph"},     {80, "Strenger Zuhörer", "Strict Listener"},
                  {85, "Schlagzeug-Rollen", "Drum Roles"},      {89, "Freie Rollen", "Free Roles"}};
    for (const auto& f : faelle) {
        const char* const* t = e->preset(f.i);
        EXPECT_STREQ(t[0], f.de);
        EXPECT_STREQ(t[1], f.en);
    }
    EXPECT_STREQ(e->preset(0)[3], "One zone, eight even spacings, every stage one pulse. Load a file and press play.");
    EXPECT_STREQ(e->preset(90)[0], "");
    EXPECT_STREQ(e->preset(-1)[1], "");

    // Counts the English names. The old count must be 0, so a second row with the same name fails.
    std::map<std::string, int> namen;
    for (int r = 0; r < 90; ++r) {
        const cl::PresetZeile& z = cl::kPresets[r];
        EXPECT_GT(std::strlen(z.text), 20u) << r;
        EXPECT_GT(std::strlen(z.textEn), 20u) << r;
        EXPECT_EQ(namen[z.nameEn]++, 0) << z.nameEn;
        // These four belong to the user's setup and not to a sound, so no row may carry a value
        // for them; loading a preset leaves them as they are.
        for (const char* nie : {"g_vol", "g_tasten", "g_gleiten", "g_ohr"})
            EXPECT_TRUE(cl::nichtGesetzt(z.werte[e->paramIndex(nie)])) << r << nie;
        for (int j = 0; j < cl::kPresetWerte; ++j) {
            // The marker for "not set" isn't a value of the row, so it has to be passed over
            // before the range check.
            if (cl::nichtGesetzt(z.werte[j])) continue;
            EXPECT_GE(z.werte[j], e->param(j)->min) << r << " " << e->param(j)->id;
            EXPECT_LE(z.werte[j], e->param(j)->max) << r << " " << e->param(j)->id;
        }
        // Rows 80 to 89 are the ones with extra pairs. Pairs address parameters from 404 on,
        // beyond the part that the row's own values cover.
        EXPECT_EQ(z.nPaare == 0, r < 80) << r;
        for (int k = 0; k < z.nPaare; ++k) EXPECT_GE(z.paare[k].index, 404) << r;
    }
}

// The rows whose content is fixed, loaded on a fresh engine while stopped:
// every parameter below 404 is the row's value or else its default.
TEST(ClippetPresets, FesteZeilenGenau)
{
    // Expected values by preset row, holding just what differs from the defaults. An empty map
    // still counts: it makes the loop below visit the row and demand defaults throughout.
    std::map<int, std::map<std::string, float>> soll;
    soll[0] = {};
    // Sets one value for consecutive stages of a zone. NaN leaves a stage at its default: in row
    // 10 only stages 4 and 8 get gate 3 and ratchet 4.
    auto stufen = [](std::map<std::string, float>& m, int z, const char* k, std::vector<float> v) {
        for (size_t s = 0; s < v.size(); ++s)
            if (!std::isnan(v[s])) m["a" + std::to_string(z) + "_s" + std::to_string(s + 1) + "_" + k] = v[s];
    };
    soll[4]["a0_order"] = 3;
    stufen(soll[4], 0, "pos", {7, 91, 33, 58, 14, 77, 45, 66});
    stufen(soll[4], 0, "prob", {90, 60, 80, 70, 90, 60, 80, 70});
    stufen(soll[10], 0, "gate", {NAN, NAN, NAN, 3, NAN, NAN, NAN, 3});
    stufen(soll[10], 0, "ratchet", {NAN, NAN, NAN, 4, NAN, NAN, NAN, 4});
    soll[15]["g_swing"] = 64;
    soll[24] = {{"a0_mode", 1}, {"a0_gsize", 120}, {"a0_gdens", 20}, {"a0_gsprO", 300}, {"a0_gsprT", 1}};
    stufen(soll[24], 0, "pos", {5, 15, 28, 40, 52, 64, 78, 90});
    stufen(soll[24], 0, "pulse", {4, 4, 4, 4, 4, 4, 4, 4});
    stufen(soll[24], 0, "gate", {2, 2, 2, 2, 2, 2, 2, 2});
    soll[64] = {{"a0_auto", 1}, {"a0_snap", 1}};
    soll[72] = {{"m_dest", 1}, {"m_ramp", 1}, {"m_s2", 40}, {"m_s3", 80}, {"m_s4", 40}, {"m_s6", -40},
                {"m_s7", -80}, {"m_s8", -40}};
    soll[80] = {{"a1_mute", 0}, {"a2_mute", 0}, {"a3_mute", 0}, {"a1_vol", 70}, {"a2_vol", 60}, {"a3_vol", 60}};
    stufen(soll[80], 1, "pulse", {2, 2, 2, 2, 2, 2, 2, 2});
    stufen(soll[80], 1, "gate", {2, 2, 2, 2, 2, 2, 2, 2});
    stufen(soll[80], 3, "pulse", {2, 2, 2, 2, 2, 2, 2, 2});
    stufen(soll[80], 3, "gate", {2, 2, 2, 2, 2, 2, 2, 2});
    const std::map<int, std::map<std::string, float>> paare = {
        {80, {{"strenge", 90}, {"umstimm", 1}, {"tempotol", 2}}},
        {83, {{"auto", 1}, {"wann", 1}}},
        {84, {{"auto", 0}, {"wann", 2}}},
        {85, {{"rolle0", 3}, {"rolle1", 3}, {"rolle2", 3}, {"rolle3", 3}}}};
    // operator[] creates the empty entries, so these rows are checked too, although their own part
    // holds defaults and only their pairs differ.
    for (int r : {83, 84, 85}) soll[r];

    for (const auto& [r, werte] : soll) {
        auto e = qivtarn::macheClippetInstrument();
        // Moves the values away from their defaults first. On an untouched engine, a preset that
        // forgot to write a default would go unnoticed.
        verstelle(*e);
        const std::vector<float> vorher = alleWerte(*e);
        e->ladePreset(r);
        for (int j = 0; j < kN; ++j) {
            const qivtarn::ParamInfo* p = e->param(j);
            float ist = 0;
            e->leseParam(j, ist);
            // The expectation is built in layers, and the order counts: the value from before the
            // load, then the row's value or the default below 404 except for the four protected
            // ids, and last the pairs, which reach the rows from 404 on.
            float erwartet = vorher[size_t(j)];
            const std::string id = p->id;
            const bool nie = id == "g_vol" || id == "g_tasten" || id == "g_gleiten" || id == "g_ohr";
            if (j < 404 && !nie) erwartet = werte.count(id) ? werte.at(id) : p->start;
            if (paare.count(r) && paare.at(r).count(id)) erwartet = paare.at(r).at(id);
            EXPECT_EQ(ist, erwartet) << "row " << r << " " << id;
        }
    }
}

TEST(ClippetPresets, GestopptWirktSofortAuchMitGleiten)
{
    auto e = qivtarn::macheClippetInstrument();
    // A glide is asked for but the transport stands still. No tick would ever move it on, so the
    // preset has to take effect within the call.
    e->setzeParam(e->paramIndex("g_gleiten"), 2);
    e->setzeParam(e->paramIndex("g_vol"), 33);
    e->ladePreset(15);
    EXPECT_EQ(wert(*e, "g_swing"), 64.0f);
    EXPECT_EQ(wert(*e, "g_gleiten"), 2.0f);
    EXPECT_EQ(wert(*e, "g_vol"), 33.0f);
}

TEST(ClippetPresets, UngueltigeZeileMachtNichts)
{
    auto e = qivtarn::macheClippetInstrument();
    e->setzeParam(e->paramIndex("g_swing"), 70);
    e->ladePreset(90);
    e->ladePreset(-1);
    e->rueckgaengig(); // nothing to undo: no set was made
    EXPECT_EQ(wert(*e, "g_swing"), 70.0f);
}

TEST(ClippetPresets, Sperren)
{
    // One lock with the ids it must hold and samples of ids it must let through. The second list
    // catches a lock that reaches too far, into another zone or another group of the same zone.
    struct Fall {
        const char* sperre;
        std::vector<std::string> bleiben, aendern;
    };
    std::vector<std::string> stufenA, stufenB;
    for (int s = 1; s <= 8; ++s)
        for (const char* k : {"pos", "pulse", "gate", "ratchet", "prob", "stem", "pitch", "rev", "vel", "skip"}) {
            stufenA.push_back("a0_s" + std::to_string(s) + "_" + k);
            stufenB.push_back("a1_s" + std::to_string(s) + "_" + k);
        }
    Fall schritte{"sperre_steps0", stufenA, stufenB};
    for (const char* k : {"order", "len", "div", "auto", "snap"}) {
        schritte.bleiben.push_back(std::string("a0_") + k);
        schritte.aendern.push_back(std::string("a1_") + k);
    }
    schritte.aendern.insert(schritte.aendern.end(), {"a0_mode", "a0_vol", "a0_mute"});
    const Fall faelle[] = {
        schritte,
        {"sperre_sound2",
         {"a2_mode", "a2_vol", "a2_semi", "a2_gsize", "a2_gdens", "a2_gsprO", "a2_gsprT", "a2_genv", "a2_gdir"},
         {"a2_order", "a2_mute", "a2_s1_pos", "a3_vol"}},
        {"schloss1", {"a1_mute", "a1_solo"}, {"a1_vol", "a0_mute", "a1_s3_gate"}},
        {"sperre_global",
         {"g_swing", "g_teiler", "m_dest", "m_area", "m_len", "m_div", "m_ramp", "m_s1", "m_s8", "g_decay"},
         {"a0_vol", "a3_order"}},
    };
    for (const Fall& f : faelle) {
        auto e = qivtarn::macheClippetInstrument();
        verstelle(*e);
        e->setzeParam(e->paramIndex(f.sperre), 1);
        const std::vector<float> vorher = alleWerte(*e);
        // Row 0 consists of defaults, so what passes the lock must equal the parameter's start
        // value, while what is held keeps the shifted value from verstelle().
        e->ladePreset(0);
        for (const std::string& id : f.bleiben)
            EXPECT_EQ(wert(*e, id.c_str()), vorher[size_t(e->paramIndex(id.c_str()))]) << f.sperre << " " << id;
        for (const std::string& id : f.aendern)
            EXPECT_EQ(wert(*e, id.c_str()), e->param(e->paramIndex(id.c_str()))->start) << f.sperre << " " << id;
    }
    // The pairs of a row pass every lock.
    auto e = qivtarn::macheClippetInstrument();
    e->setzeParam(e->paramIndex("sperre_global"), 1);
    // Set to 0 beforehand, so the 1 read afterwards can only come from the pair of row 83.
    e->setzeParam(e->paramIndex("auto"), 0);
    e->ladePreset(83);
    EXPECT_EQ(wert(*e, "auto"), 1.0f);
    EXPECT_EQ(wert(*e, "wann"), 1.0f);
}

TEST(ClippetPresets, RueckgaengigZweimal)
{
    auto e = qivtarn::macheClippetInstrument();
    verstelle(*e);
    const std::vector<float> a = alleWerte(*e);
    e->ladePreset(24);
    const std::vector<float> b = alleWerte(*e);
    e->setzeParam(e->paramIndex("tuning"), 1); // from 404 on: never touched
    e->setzeParam(e->paramIndex("strenge"), 12);
    e->rueckgaengig();
    for (int j = 0; j < 404; ++j) EXPECT_EQ(alleWerte(*e)[size_t(j)], a[size_t(j)]) << e->param(j)->id;
    EXPECT_EQ(wert(*e, "tuning"), 1.0f);
    EXPECT_EQ(wert(*e, "strenge"), 12.0f);
    // Undo exchanges the current and the stored values, so the second call brings back the preset.
    // The rows from 404 on take no part in either direction.
    e->rueckgaengig();
    for (int j = 0; j < 404; ++j) EXPECT_EQ(alleWerte(*e)[size_t(j)], b[size_t(j)]) << e->param(j)->id;
    EXPECT_EQ(wert(*e, "tuning"), 1.0f);
}

namespace {

// A running engine with zone A's file; "g_gleiten" 2 and every stage
// position away from its default, zone A in "Pendel" order.
struct Gleitlauf : Lauf {
    Puffer datei{cltest::sinus(96000, 220)};
    Gleitlauf()
    {
        e->setzePuffer(0, &datei.p);
        setze("g_gleiten", 2);
        setze("a0_order", 2);
        for (int z = 0; z < 4; ++z)
            for (int s = 1; s <= 8; ++s) setze(sid("a%d_s%d_pos", z, s).c_str(), 99.0f);
        e->setzeTransport(120, true);
        rendere(125 * 10, 125); // one tick per block at 120 BPM
    }
};

} // namespace

TEST(ClippetGleiten, PositionenInSchrittenVon24Ticks)
{
    Gleitlauf g;
    g.e->ladePreset(0);
    // Nothing moves before the first glide step.
    EXPECT_EQ(wert(*g.e, "a0_s1_pos"), 99.0f);
    // Collects each new value of one position and the block it came in. One block is one tick
    // here, so differences between blocks are distances in ticks.
    std::vector<float> folge{99.0f};
    std::vector<int> wechsel;
    int orderWechsel = -1;
    for (int t = 0; t < 1600; ++t) {
        g.rendere(125, 125);
        const float v = wert(*g.e, "a2_s5_pos");
        if (v != folge.back()) {
            folge.push_back(v);
            wechsel.push_back(t);
        }
        if (orderWechsel < 0 && wert(*g.e, "a0_order") == 0.0f) orderWechsel = t;
        // All 32 positions stand at the same fraction of their way.
        const double f = (double(v) - 99.0) / (50.0 - 99.0);
        for (int z = 0; z < 4; ++z)
            for (int s = 1; s <= 8; ++s)
                ASSERT_NEAR(wert(*g.e, sid("a%d_s%d_pos", z, s).c_str()), 99.0 + f * (12.5 * (s - 1) - 99.0), 1e-3)
                    << z << " " << s << " at " << t;
    }
    ASSERT_EQ(folge.size(), 65u); // 63 interpolated steps and the end
    EXPECT_EQ(folge.back(), 50.0f);
    // 64 changes have 63 gaps of 24 ticks, 1512 in all. With a first change within 24 ticks, the
    // 1600 ticks rendered cover the whole glide.
    for (size_t k = 1; k < wechsel.size(); ++k) EXPECT_EQ(wechsel[k] - wechsel[k - 1], 24) << k;
    EXPECT_EQ(wechsel.back() - wechsel.front(), 63 * 24);
    // "order" is not interpolated: it switches with the glide's end.
    EXPECT_EQ(orderWechsel, wechsel.back());
}

TEST(ClippetGleiten, StopSetztDieZiele)
{
    Gleitlauf g;
    g.e->ladePreset(0);
    g.rendere(125 * 200, 125);
    // 200 ticks are only part of the glide, so the position must not have arrived yet; otherwise
    // the stop would have nothing left to finish.
    EXPECT_NE(wert(*g.e, "a0_s2_pos"), 12.5f);
    g.e->setzeTransport(120, false);
    g.rendere(125, 125);
    EXPECT_EQ(wert(*g.e, "a0_s2_pos"), 12.5f);
    EXPECT_EQ(wert(*g.e, "a0_order"), 0.0f);
    // Further blocks check that the glide is really over and writes nothing more after the jump to
    // its targets.
    g.rendere(125 * 50, 125);
    EXPECT_EQ(wert(*g.e, "a0_s2_pos"), 12.5f);
}

TEST(ClippetGleiten, ZweitesPresetBeendetDasErste)
{
    Gleitlauf g;
    g.e->ladePreset(0);
    g.rendere(125 * 100, 125);
    g.e->ladePreset(4); // the first glide ends first: zone B lands on its defaults
    g.rendere(125, 125);
    // The first glide had done only 100 of its 1536 ticks, so the exact 12.5 can't come from
    // gliding. Ending it first gives the second glide the finished first preset as its starting
    // point.
    EXPECT_EQ(wert(*g.e, "a1_s2_pos"), 12.5f);
    EXPECT_EQ(wert(*g.e, "a0_order"), 0.0f); // then glides towards 3
    g.rendere(125 * 1600, 125);
    EXPECT_EQ(wert(*g.e, "a0_order"), 3.0f);
    EXPECT_EQ(wert(*g.e, "a0_s2_pos"), 91.0f);
}

TEST(ClippetGleiten, GestopptOderOhneGleitenSofort)
{
    Gleitlauf g;
    g.setze("g_gleiten", 0);
    g.e->ladePreset(0);
    EXPECT_EQ(wert(*g.e, "a0_s2_pos"), 12.5f);
    // A direct set while a glide runs cancels it where it stands.
    g.setze("g_gleiten", 1);
    // Position 2 of zone A is now on its way from 12.5 to 91. After 300 ticks it has to lie in
    // between, which proves that the undo below interrupts a running glide.
    g.e->ladePreset(4);
    g.rendere(125 * 300, 125);
    const float mitte = wert(*g.e, "a0_s2_pos");
    EXPECT_GT(mitte, 12.5f);
    EXPECT_LT(mitte, 91.0f);
    g.setze("g_gleiten", 0);
    // With "g_gleiten" at 0 the undo writes its values directly and must drop the running glide.
    // Otherwise the 1000 ticks rendered next would still carry the position to 91 and the order to
    // 3.
    g.e->rueckgaengig();
    g.rendere(125 * 1000, 125);
    EXPECT_EQ(wert(*g.e, "a0_s2_pos"), 12.5f);
    EXPECT_EQ(wert(*g.e, "a0_order"), 0.0f);
}
