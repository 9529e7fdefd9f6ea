// The device the table's Gemmel row builds: key forwarding from the bus, the
// outline commands, the display text, presets and rendering without
// allocation.
#include "Allokzaehler.h"
#include "GemmelInstrument.h"
#include "KettenPruefstand.h"
#include "QivProcessor.h"
#include "dev_gemmel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Tests the Gemmel device at two levels: the bare kernel from macheKern_gemmel(), driven directly,
// and the full processor from neuesGeraet(), whose kernel kernVon() fetches. Scale tests pass a
// key or a follow setting to the kernel and read the result through stufenAb(), which renders a
// short block before it looks at the engine's scale. The outline tests send text commands and
// compare the display text before and after. The last tests cover presets, the state text and a
// rendering loop under the allocation counter.
qivvst::K_gemmel& kernVon(qivvst::QivProcessor& p)
{
    auto* k = dynamic_cast<qivvst::K_gemmel*>(p.holeKern());
    EXPECT_NE(k, nullptr);
    return *k;
}

// The steps of the engine's scale within one period from its lowest entry at
// or above the root, in cents, once the audio side has taken it over.
std::vector<double> stufenAb(gemmel::GemmelInstrument& g, double grundHz)
{
    float l[32], r[32];
    g.rechne(l, r, 32);
    // The factor 0.9999 allows about 0.17 cent, so that an entry a rounding error below the root
    // still counts as the root.
    int a = 0;
    while (a < g.skalaAnzahl() && g.skalaEintrag(a) < grundHz * 0.9999) ++a;
    std::vector<double> c;
    for (int i = a; i < g.skalaAnzahl(); ++i) {
        const double v = 1200 * std::log2(g.skalaEintrag(i) / double(g.skalaEintrag(a)));
        // The extra 0.01 cent keeps an octave that rounding has pushed just above 1200. With a
        // period of 1170 the list ends at 1170, as the next entry is already past the octave.
        if (v > 1200.01) break;
        // Rounding to hundredths of a cent removes float noise, so that whole-cent scales can be
        // compared with ==.
        c.push_back(std::round(v * 100) / 100);
    }
    return c;
}

// Equal temperament with note 69 at 440 Hz; note 60 gives about 261.63.
double hz(double note) { return 440 * std::pow(2.0, (note - 69) / 12); }

TEST(GemmelGeraet, TableRowBuildsTheKernel)
{
    auto p = kpruef::neuesGeraet("gemmel");
    ASSERT_NE(p, nullptr);
    auto& k = kernVon(*p);
    EXPECT_TRUE(k.istInstrument());
    EXPECT_TRUE(k.hatFolge());
    EXPECT_EQ(k.latenzKern(), 32);
    EXPECT_EQ(k.anzahlParam(), 25);
    EXPECT_EQ(k.anzahlPresets(), 24);
    // Rows 7 to 11 are the whole-number ones; row 11 is step4.
    for (int i = 0; i < 25; ++i) EXPECT_EQ(k.ganz(i), i >= 7 && i <= 11) << i;
    EXPECT_STREQ(qivvst::kGeraeteName_gemmel, "Gemmel");
}

TEST(GemmelGeraet, BusStepsAreCleanedUpBeforeTheEngine)
{
    auto k = qivvst::macheKern_gemmel();
    auto& g = dynamic_cast<qivvst::K_gemmel&>(*k);
    struct Fall {
        std::vector<float> cents;
        float periode;
        std::vector<double> soll; // steps from the root, the period last
    };
    // Expected clean-up: a root step of 0 is added when absent, a step below its predecessor is
    // dropped (400 after 700), and so are steps beyond the period, below 0 or almost on the period
    // (1199.7 against 1200).
    const Fall faelle[] = {
        {{0, 100, 300, 500, 700, 1000}, 1200, {0, 100, 300, 500, 700, 1000, 1200}},
        {{700, 400}, 1200, {0, 700, 1200}},
        {{0, 250, 1199.7f, 1500, -10}, 0, {0, 250, 1200}},  // period 0 counts as 1200
        {{0, 233.3f, 466.7f, 700, 933.3f}, 1170, {0, 233.3, 466.7, 700, 933.3, 1170}},
    };
    for (const Fall& f : faelle) {
        g.setzeTonart(62, f.cents.data(), int(f.cents.size()), f.periode, 440.0);
        const auto c = stufenAb(g.eng(), hz(62));
        ASSERT_EQ(c.size(), f.soll.size()) << f.cents.size();
        for (size_t i = 0; i < c.size(); ++i) EXPECT_NEAR(c[i], f.soll[i], 0.02) << i;
    }
    // Without steps the engine keeps its scale.
    const auto vorher = stufenAb(g.eng(), hz(62));
    // A null pointer with a count of 3 and a valid pointer with a count of 0 both mean no steps.
    // Neither call may move the root to 60 either, as the scale is still compared from note 62.
    g.setzeTonart(60, nullptr, 3, 1200, 440.0);
    const float eins[] = {100};
    g.setzeTonart(60, eins, 0, 1200, 440.0);
    EXPECT_EQ(stufenAb(g.eng(), hz(62)), vorher);
}

TEST(GemmelGeraet, ReferencePitchBecomesAnOffset)
{
    const std::vector<float> dur = {0, 200, 400, 500, 700, 900, 1100};
    // The offset is 1200·log2(a4/440): 432 gives -31.77 and 466.1638 gives 100. The values 0 and
    // 100 are expected to act like 440.
    const struct {
        double a4, cent;
    } faelle[] = {{432, -31.77}, {0, 0}, {100, 0}, {440, 0}, {466.1638, 100.0}};
    for (auto f : faelle) {
        // A new kernel for each case, so that no offset carries over from the one before.
        auto k = qivvst::macheKern_gemmel();
        auto& g = dynamic_cast<qivvst::K_gemmel&>(*k);
        g.vorbereiten(512);
        g.setzeTonart(60, dur.data(), 7, 1200, f.a4);
        qivtarn::Note n{};
        n.art = qivtarn::Note::An;
        // Key 69 is the 900-cent degree above root 60, so it lies on the scale and only the
        // reference pitch can move it.
        n.hoehe = 69;
        n.staerke = 100;
        g.note(n);
        // Read straight after note(), without rendering: the voice has its frequency from the
        // start of the note.
        EXPECT_NEAR(1200 * std::log2(g.eng().stimme(0).hz / 440.0), f.cent, 0.01) << f.a4;
    }
}

TEST(GemmelGeraet, FollowingPlaysTheRootsMajorScale)
{
    auto k = qivvst::macheKern_gemmel();
    auto& g = dynamic_cast<qivvst::K_gemmel&>(*k);
    // Root 2 is D, hence the comparison from note 62.
    g.setzeFolge(true, 2, 0);
    g.vorbereiten(512);
    const std::vector<double> d = {0, 200, 400, 500, 700, 900, 1100, 1200};
    EXPECT_EQ(stufenAb(g.eng(), hz(62)), d);
    // The widest step of a major scale is 200 cents, so the first entry at or above 8 Hz lies at
    // most that far up.
    EXPECT_LE(g.eng().skalaEintrag(0), 8.0f * std::pow(2.0f, 200 / 1200.0f));
    EXPECT_GE(g.eng().skalaEintrag(0), 8.0f);
    EXPECT_LE(g.eng().skalaEintrag(g.eng().skalaAnzahl() - 1), 24000.0f);
    // step2 = 2 adds a diatonic third above each key's nearest degree.
    g.setzeParam(7, 2);
    g.setzeParam(9, 2);
    g.vorbereiten(512);
    const struct {
        // Two degrees up the D major scale are four semitones from D and A (62 to 66, 69 to 73)
        // but three from E and B (64 to 67, 71 to 74).
        int key, third;
    } faelle[] = {{62, 66}, {64, 67}, {69, 73}, {71, 74}};
    for (auto f : faelle) {
        qivtarn::Note n{};
        n.art = qivtarn::Note::An;
        n.hoehe = uint8_t(f.key);
        n.staerke = 100;
        // Clears the previous key, so that stimme(0) below belongs to this one.
        g.leeren();
        g.note(n);
        EXPECT_NEAR(1200 * std::log2(g.eng().stimme(0).subHz[1] / hz(f.third)), 0, 0.01) << f.key;
    }
    g.setzeFolge(false, 2, 0);
    std::vector<float> l(64), r(64);
    g.rechne(l.data(), r.data(), 64);
    // Thirteen entries are twelve steps and the octave: with following off, the major scale is
    // gone.
    EXPECT_EQ(stufenAb(g.eng(), hz(60)).size(), 13u);
}

// Repeats one number n times with commas between: radien("0.5", 3) is "0.5,0.5,0.5".
std::string radien(const char* r, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i) s += std::string(i ? "," : "") + r;
    return s;
}

TEST(GemmelGeraet, OutlineCommandsAndDisplayText)
{
    auto k = qivvst::macheKern_gemmel();
    // The silent default: no voices, the default outlines.
    const std::string t = k->anzeige();
    const juce::var d = juce::JSON::parse(juce::String(t));
    EXPECT_EQ(int(d["v"]), 0);
    ASSERT_EQ(d["form"].getArray()->size(), 128);
    ASSERT_EQ(d["k"].getArray()->size(), 2);
    EXPECT_NE(t.find("\"k\":[[0.100,0.160,"), std::string::npos) << t;
    EXPECT_NE(t.find(",1.000],[0.950,"), std::string::npos) << t;
    EXPECT_NE(t.find(",0.916]]}"), std::string::npos) << t;
    EXPECT_EQ(t.find(' '), std::string::npos);
    EXPECT_EQ(t.rfind("{\"kv\":", 0), 0u);

    // Kept as text to compare later; a valid outline command must change kv.
    const std::string kv0 = d["kv"].toString().toStdString();
    // Malformed commands change nothing.
    for (const std::string& w : {"2:" + radien("0.5", 16), "1;" + radien("0.5", 16), "1:" + radien("0.5", 15),
                                 "1:" + radien("0.5", 15) + ",nan", "1:" + radien("0.5", 15) + ",inf",
                                 ":" + radien("0.5", 16), "x1:" + radien("0.5", 16), std::string()}) {
        k->extra("kurve", w);
        // Compares the whole text, kv included, so a refused command may not even count as a
        // change.
        EXPECT_EQ(k->anzeige(), t) << w;
    }
    // The payload is valid here, so only the unknown command name can cause the refusal.
    k->extra("unbekannt", "1:" + radien("0.5", 16));
    EXPECT_EQ(k->anzeige(), t);

    k->extra("kurve", "1:" + radien("0.5", 16));
    const std::string t2 = k->anzeige();
    const juce::var d2 = juce::JSON::parse(juce::String(t2));
    EXPECT_NE(d2["kv"].toString().toStdString(), kv0);
    EXPECT_NE(t2.find(",[" + radien("0.500", 16) + "]]}"), std::string::npos) << t2;
    // Radii are clamped to 0..1; spaces between numbers are read.
    k->extra("kurve", "0: 2, -1," + radien("0.25", 14));
    // 2 becomes 1.000 and -1 becomes 0.000; index 0 addresses the first list under "k".
    EXPECT_NE(k->anzeige().find("[[1.000,0.000,0.250,"), std::string::npos) << k->anzeige();

    k->extra("kurven_vorgabe", "");
    const std::string t3 = k->anzeige();
    EXPECT_NE(t3.find("\"k\":[[0.100,0.160,"), std::string::npos);
    EXPECT_NE(t3.find(",0.916]]}"), std::string::npos);
}

TEST(GemmelGeraet, PresetsBringTheirOutlinesAndStateKeepsThem)
{
    auto p = kpruef::neuesGeraet("gemmel");
    ASSERT_NE(p, nullptr);
    p->prepareToPlay(48000.0, 512);
    auto& k = kernVon(*p);
    for (int i = 0; i < 24; ++i) {
        p->setCurrentProgram(i);
        const auto& pr = *gemmel::GemmelInstrument::preset(i);
        float a[16], b[16];
        k.eng().holeKurve(0, a);
        k.eng().holeKurve(1, b);
        for (int j = 0; j < 16; ++j) {
            // Exact equality, as the radii must arrive unchanged; the preset holds outline 0 in
            // its first 16 values and outline 1 in the next 16.
            ASSERT_EQ(a[j], pr.radien[j]) << i;
            ASSERT_EQ(b[j], pr.radien[16 + j]) << i;
        }
        EXPECT_STREQ(k.presetName(i), pr.name);
    }
    const std::string vorher = k.zustand();
    // The kernel ignores an index outside 0 to 23, whereas GemmelInstrument::preset() holds it to
    // the nearest end.
    k.ladePreset(-1);
    k.ladePreset(24);
    EXPECT_EQ(k.zustand(), vorher);
    // A damaged state text changes nothing.
    for (const std::string& s : {std::string("gemmel2;0.5"), std::string("gemmel1;0.5,0.5"), std::string("")}) {
        // The three texts have a wrong tag, too few numbers and nothing at all.
        k.setzeZustand(s);
        EXPECT_EQ(k.zustand(), vorher) << s;
    }
    // The second device has had no preset chosen, so the match must come from the loaded text.
    auto q = kpruef::neuesGeraet("gemmel");
    kernVon(*q).setzeZustand(vorher);
    EXPECT_EQ(kernVon(*q).zustand(), vorher);
}

TEST(GemmelGeraet, HeldChordRendersWithoutAllocatingAfterPrepare)
{
    auto p = kpruef::neuesGeraet("gemmel");
    ASSERT_NE(p, nullptr);
    p->setPlayConfigDetails(0, 2, 44100.0, 512);
    p->prepareToPlay(44100.0, 512);
    p->setzeRohWert(7, 4.0f, false);
    juce::AudioBuffer<float> b(2, 512);
    juce::MidiBuffer m;
    // Twelve keys from 48 to 81, one sample apart, exceed the eight voices expected below.
    for (int i = 0; i < 12; ++i) m.addEvent(juce::MidiMessage::noteOn(1, 48 + 3 * i, juce::uint8(100)), i);
    p->processBlock(b, m);
    m.clear();
    // Four more blocks, 2048 samples, give the released voices time to end before they are
    // counted.
    for (int i = 0; i < 4; ++i) p->processBlock(b, m);
    ASSERT_TRUE(kpruef::endlich(b));
    EXPECT_GT(b.getMagnitude(0, 512), 0.0f);
    // The ninth and later held keys put the oldest into quick release.
    EXPECT_EQ(kernVon(*p).eng().aktiveStimmen(), 8);
    if (!qiv::allokzaehler::wirkt()) GTEST_SKIP() << "allocation counting not available in this build";
    // Counting begins here, after the first blocks, so what they allocate is not held against the
    // loop.
    qiv::allokzaehler::Zaehlung z;
    for (int i = 0; i < 40; ++i) {
        // All eight voices are held, so this key must take one over. JUCE's clear() keeps the
        // buffer's storage, so adding one event needs no new memory.
        if (i == 20) m.addEvent(juce::MidiMessage::noteOn(1, 90, juce::uint8(90)), 100); // steals a slot
        p->processBlock(b, m);
        m.clear();
    }
    EXPECT_EQ(z.anzahl(), 0u) << z.bericht();
}

} // namespace
