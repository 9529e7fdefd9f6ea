// The device the table's Hazz row builds: its kernel, the key hand-over from
// the host, the display text, and the device snapping a sine to the key.
#include "Geraete.h"
#include "Hazz.h"
#include "KettenPruefstand.h"
#include "QivProcessor.h"
#include "dev_hazz.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Casts twice, from the kernel interface to K_hazz and from its engine to the concrete Hazz,
// because the tests read state such as the pending key and the grid through that type. The tests
// use the reference only while the kernel is alive.
qivtarn::Hazz& engineVon(qivvst::Kern* k)
{
    auto* h = dynamic_cast<qivvst::K_hazz*>(k);
    EXPECT_NE(h, nullptr);
    auto* e = dynamic_cast<qivtarn::Hazz*>(&h->eng());
    EXPECT_NE(e, nullptr);
    return *e;
}

// A linear search by id, giving -1 when no parameter has it. Tests look positions up this way, so
// only KernelTables depends on where a parameter stands.
int index(qivvst::Kern* k, const char* id)
{
    for (int i = 0; i < k->anzahlParam(); ++i)
        if (std::strcmp(k->param(i)->id, id) == 0) return i;
    return -1;
}

// The "st" list of a display text, as written.
std::string stufenText(const std::string& a)
{
    // The 6 used below is the length of the searched text, quotes, colon and bracket included. An
    // empty list gives an empty string, while a missing one gives "?", so a test can tell them
    // apart.
    const auto p = a.find("\"st\":[");
    if (p == std::string::npos) return "?";
    return a.substr(p + 6, a.find(']', p) - p - 6);
}

std::string feld(const std::string& a, const char* name)
{
    // Suits plain numbers only, since the value ends at the first comma or brace: from
    // "root":9,"st":[ it returns 9, but from a list it would return just the first element.
    const std::string k = std::string("\"") + name + "\":";
    const auto p = a.find(k);
    if (p == std::string::npos) return "?";
    const auto e = a.find_first_of(",}", p + k.size());
    return a.substr(p + k.size(), e - p - k.size());
}

TEST(HazzGeraet, KernelTables)
{
    auto k = qivvst::macheKern_hazz();
    EXPECT_FALSE(k->istInstrument());
    EXPECT_TRUE(k->hatFolge());
    EXPECT_FALSE(k->brauchtEingang());
    EXPECT_EQ(k->latenzKern(), 0);
    EXPECT_EQ(k->anzahlParam(), 14);
    EXPECT_EQ(index(k.get(), "grundton"), 9);
    EXPECT_EQ(index(k.get(), "skala"), 10);
    EXPECT_EQ(index(k.get(), "folgen"), 11);
    ASSERT_EQ(k->anzahlPresets(), 72);
    // A preset row has 11 values, which fits parameters 0 to 10, so "skala" is the last one
    // covered and "folgen" at 11 lies beyond it. The pointer comparison requires the kernel to
    // hand out the engine's own table rather than a copy.
    for (int i = 0; i < 72; ++i) {
        int n = 0;
        const float* w = k->presetWerte(i, n);
        ASSERT_EQ(n, 11) << i;
        EXPECT_EQ(w, qivtarn::hazz::kPresets[i].werte) << i;
        EXPECT_STREQ(k->presetName(i), qivtarn::hazz::kPresets[i].name);
    }
}

// What each host key becomes in the engine, and the steps the display shows.
TEST(HazzGeraet, HostKeyReachesTheEngineCleaned)
{
    // One host key and what must come of it. The engine list and the display text are given
    // separately because they differ: the engine gets the cleaned steps closed by the period, the
    // display gets neither the leading 0 nor the period.
    struct Fall {
        const char* name;
        std::vector<float> cents;
        float periode;
        double a4;
        std::vector<float> engine; // steps above the root, period last
        double versatz;
        const char* st;
    };
    // In the falling case 400 is not above 700, so the engine skips it and goes on to 1100, while
    // the display still lists it. Periods 0 and 1 both become 1200. In the tritave case 1901.5
    // lies less than half a cent below the period and vanishes from both lists. A4 442 gives 1200
    // * log2(442 / 440) = 7.851 cents after rounding to three decimals; 100 and 50 leave the
    // offset at 0.
    const Fall faelle[] = {
        { "major", { 0, 200, 400, 500, 700, 900, 1100 }, 1200, 440, { 200, 400, 500, 700, 900, 1100, 1200 }, 0,
          "200.0,400.0,500.0,700.0,900.0,1100.0" },
        { "falling values skipped", { 0, 700, 400, 1100 }, 1200, 440, { 700, 1100, 1200 }, 0, "700.0,400.0,1100.0" },
        { "period 0", { 0, 300, 700 }, 0, 440, { 300, 700, 1200 }, 0, "300.0,700.0" },
        { "period 1", { 0, 300, 700 }, 1, 440, { 300, 700, 1200 }, 0, "300.0,700.0" },
        { "tritave", { 0, 146.3f, 1755.0f, 1901.5f }, 1901.955f, 440, { 146.3f, 1755.0f, 1901.955f }, 0,
          "146.3,1755.0" },
        { "A4 442", { 0, 700 }, 1200, 442, { 700, 1200 }, 7.851, "700.0" },
        { "A4 100", { 0, 700 }, 1200, 100, { 700, 1200 }, 0, "700.0" },
        { "A4 50", { 0, 700 }, 1200, 50, { 700, 1200 }, 0, "700.0" },
    };
    for (const Fall& f : faelle) {
        // A new kernel for each case keeps the key of the case before from standing in for one
        // that was not taken over.
        auto k = qivvst::macheKern_hazz();
        // The display shows the host's key only while "folgen" is on; without this the text checks
        // below would see the table scale.
        k->setzeParam(index(k.get(), "folgen"), 1.0f);
        k->setzeTonart(62, f.cents.data(), int(f.cents.size()), f.periode, f.a4);
        qivtarn::hazz::Tonart t {};
        ASSERT_TRUE(engineVon(k.get()).anstehendeTonart(t)) << f.name;
        EXPECT_EQ(t.grund, 62) << f.name;
        EXPECT_NEAR(t.versatz, f.versatz, 1e-9) << f.name;
        ASSERT_EQ(t.anzahl, int(f.engine.size())) << f.name;
        for (size_t i = 0; i < f.engine.size(); ++i) EXPECT_FLOAT_EQ(t.stufen[i], f.engine[i]) << f.name << i;
        const std::string a = k->anzeige();
        EXPECT_EQ(stufenText(a), f.st) << f.name;
        // The display reduces the root to a pitch class: 62 is two semitones above 60, hence 2.
        EXPECT_EQ(feld(a, "root"), "2") << f.name;
    }
}

// A null list or no steps leave the engine's key and the display as they were.
TEST(HazzGeraet, EmptyKeyChangesNothing)
{
    auto k = qivvst::macheKern_hazz();
    k->setzeParam(index(k.get(), "folgen"), 1.0f);
    const float c[3] = { 0, 300, 700 };
    k->setzeTonart(64, c, 3, 1200, 440);
    const std::string vor = k->anzeige();
    // Each refused call brings a root of its own, 65 to 67. The step list is the same as before or
    // null, so a key wrongly taken over would show in the root.
    k->setzeTonart(65, nullptr, 3, 1200, 440);
    k->setzeTonart(66, c, 0, 1200, 440);
    k->setzeTonart(67, c, -2, 1200, 440);
    EXPECT_EQ(k->anzeige(), vor);
    qivtarn::hazz::Tonart t {};
    ASSERT_TRUE(engineVon(k.get()).anstehendeTonart(t));
    EXPECT_EQ(t.grund, 64);
    // Steps 300 and 700 plus the period; the leading 0 is not counted.
    EXPECT_EQ(t.anzahl, 3);
}

// More steps than the engine holds: 127 rising ones and the period.
TEST(HazzGeraet, LongKeyIsCutToTheEnginesLength)
{
    auto k = qivvst::macheKern_hazz();
    std::vector<float> c(200);
    // The steps run 0, 5, 10 up to 995, all rising and below the period, so nothing but the length
    // limit can remove one.
    for (int i = 0; i < 200; ++i) c[size_t(i)] = float(i) * 5.0f;
    k->setzeTonart(60, c.data(), 200, 1200, 440);
    qivtarn::hazz::Tonart t {};
    ASSERT_TRUE(engineVon(k.get()).anstehendeTonart(t));
    ASSERT_EQ(t.anzahl, 128);
    EXPECT_FLOAT_EQ(t.stufen[0], 5.0f);
    // With the leading 0 gone, index k holds 5 * (k + 1), so index 126 holds 635. The last of the
    // 128 places is kept for the period, which must close the list even when steps are cut.
    EXPECT_FLOAT_EQ(t.stufen[126], 635.0f);
    EXPECT_FLOAT_EQ(t.stufen[127], 1200.0f);
}

// Follow on plays the root's major scale; off clears the engine's key but
// the display keeps the last key while "folgen" is on, and shows the table
// scale while it is off.
TEST(HazzGeraet, FollowAndTheShownKey)
{
    auto k = qivvst::macheKern_hazz();
    auto& e = engineVon(k.get());
    const int folgen = index(k.get(), "folgen"), skala = index(k.get(), "skala"), grundton = index(k.get(), "grundton");
    k->setzeParam(folgen, 1.0f);
    k->setzeFolge(true, 5, 0);
    qivtarn::hazz::Tonart t {};
    ASSERT_TRUE(e.anstehendeTonart(t));
    // The followed root 5 is placed in the octave from 60, giving 65. The seven steps are the six
    // above the root and the octave.
    EXPECT_EQ(t.grund, 65);
    EXPECT_EQ(t.anzahl, 7);
    EXPECT_FLOAT_EQ(t.stufen[0], 200.0f);
    EXPECT_FLOAT_EQ(t.stufen[6], 1200.0f);
    EXPECT_EQ(feld(k->anzeige(), "root"), "5");

    const float c[4] = { 0, 300, 700, 1000 };
    k->setzeTonart(62, c, 4, 1200, 440);
    k->setzeFolge(false, 0, 0);
    // Only the return value counts here: switching follow off removes the pending key, also the
    // one set directly before. The display remembers that key separately, so it still shows root 2
    // and its steps.
    EXPECT_FALSE(e.anstehendeTonart(t));
    std::string a = k->anzeige();
    EXPECT_EQ(feld(a, "root"), "2");
    EXPECT_EQ(stufenText(a), "300.0,700.0,1000.0");

    // "folgen" off: the table row on its root, whatever keys arrive.
    k->setzeParam(folgen, 0.0f);
    // 33.4 is rounded to row 33, the row read back below for the expected text.
    k->setzeParam(skala, 33.4f);
    k->setzeParam(grundton, 3.0f);
    // This key would show as root 1 with steps 300, 700 and 1000, so its absence below proves that
    // the display ignores it while "folgen" is off.
    k->setzeTonart(61, c, 4, 1200, 440);
    a = k->anzeige();
    int n = 0;
    const float* row = e.skalaCents(33, n);
    ASSERT_GT(n, 1);
    std::string soll;
    char z[32];
    // Builds the expected list by the display's rules: one decimal, commas between values, no step
    // at or below half a cent, and no last entry, because that is the period and appears under
    // "per".
    for (int i = 0; i < n - 1; ++i) {
        if (!(row[i] > 0.5f)) continue;
        std::snprintf(z, sizeof z, "%s%.1f", soll.empty() ? "" : ",", double(row[i]));
        soll += z;
    }
    EXPECT_EQ(stufenText(a), soll);
    EXPECT_EQ(feld(a, "root"), "3");
    std::snprintf(z, sizeof z, "%.1f", double(row[n - 1]));
    EXPECT_EQ(feld(a, "per"), z);
}

TEST(HazzGeraet, DisplayTextIsTheGoldenText)
{
    // Entries 1 to 192 hold 64 triples and 193 to 256 one further value for each. The text joins
    // them in fours: for j = 0 it takes d[1], d[2], d[3] and d[193], giving -1200.0, 0.00781,
    // -1100.0 and -1187.5.
    float d[358] = {};
    for (int j = 0; j < 64; ++j) {
        d[1 + 3 * j] = float(-1200 + 37.5 * j);
        d[2 + 3 * j] = float((j + 1) / 128.0);
        d[3 + 3 * j] = float(-1100 + 25 * j);
        d[193 + j] = float(-1187.5 + 37.5 * j);
    }
    // These four entries become "fr", "akt", "ip" and "wp" with 0, 3, 2 and 2 decimals, so 0.40625
    // is shown as 0.406. Entries 259 to 355 stay 0 and do not appear in the text.
    d[257] = 1.0f;
    d[258] = 0.40625f;
    d[356] = 0.8125f;
    d[357] = 0.5f;
    const float st[6] = { 200, 400, 500, 700, 900, 1100 };
    // The second number of each group is an exact binary fraction, so ties round to even: 0.015625
    // prints as 0.01562 and 0.046875 as 0.04688. Another way of formatting would change the text.
    const std::string golden =
    R"({"l":[-1200.0,0.00781,-1100.0,-1187.5,-1162.5,0.01562,-1075.0,-1150.0,-1125.0,0.02344,-1050.0,-1112.)"
    R"(5,-1087.5,0.03125,-1025.0,-1075.0,-1050.0,0.03906,-1000.0,-1037.5,-1012.5,0.04688,-975.0,-1000.0,-97)"
    R"(5.0,0.05469,-950.0,-962.5,-937.5,0.06250,-925.0,-925.0,-900.0,0.07031,-900.0,-887.5,-862.5,0.07812,-)"
    R"(875.0,-850.0,-825.0,0.08594,-850.0,-812.5,-787.5,0.09375,-825.0,-775.0,-750.0,0.10156,-800.0,-737.5,)"
    R"(-712.5,0.10938,-775.0,-700.0,-675.0,0.11719,-750.0,-662.5,-637.5,0.12500,-725.0,-625.0,-600.0,0.1328)"
    R"(1,-700.0,-587.5,-562.5,0.14062,-675.0,-550.0,-525.0,0.14844,-650.0,-512.5,-487.5,0.15625,-625.0,-475)"
    R"(.0,-450.0,0.16406,-600.0,-437.5,-412.5,0.17188,-575.0,-400.0,-375.0,0.17969,-550.0,-362.5,-337.5,0.1)"
    R"(8750,-525.0,-325.0,-300.0,0.19531,-500.0,-287.5,-262.5,0.20312,-475.0,-250.0,-225.0,0.21094,-450.0,-)"
    R"(212.5,-187.5,0.21875,-425.0,-175.0,-150.0,0.22656,-400.0,-137.5,-112.5,0.23438,-375.0,-100.0,-75.0,0)"
    R"(.24219,-350.0,-62.5,-37.5,0.25000,-325.0,-25.0,0.0,0.25781,-300.0,12.5,37.5,0.26562,-275.0,50.0,75.0)"
    R"(,0.27344,-250.0,87.5,112.5,0.28125,-225.0,125.0,150.0,0.28906,-200.0,162.5,187.5,0.29688,-175.0,200.)"
    R"(0,225.0,0.30469,-150.0,237.5,262.5,0.31250,-125.0,275.0,300.0,0.32031,-100.0,312.5,337.5,0.32812,-75)"
    R"(.0,350.0,375.0,0.33594,-50.0,387.5,412.5,0.34375,-25.0,425.0,450.0,0.35156,0.0,462.5,487.5,0.35938,2)"
    R"(5.0,500.0,525.0,0.36719,50.0,537.5,562.5,0.37500,75.0,575.0,600.0,0.38281,100.0,612.5,637.5,0.39062,)"
    R"(125.0,650.0,675.0,0.39844,150.0,687.5,712.5,0.40625,175.0,725.0,750.0,0.41406,200.0,762.5,787.5,0.42)"
    R"(188,225.0,800.0,825.0,0.42969,250.0,837.5,862.5,0.43750,275.0,875.0,900.0,0.44531,300.0,912.5,937.5,)"
    R"(0.45312,325.0,950.0,975.0,0.46094,350.0,987.5,1012.5,0.46875,375.0,1025.0,1050.0,0.47656,400.0,1062.)"
    R"(5,1087.5,0.48438,425.0,1100.0,1125.0,0.49219,450.0,1137.5,1162.5,0.50000,475.0,1175.0],"fr":1,"akt":)"
    R"(0.406,"ip":0.81,"wp":0.50,"per":1200.0,"root":9,"st":[200.0,400.0,500.0,700.0,900.0,1100.0]})";
    const std::string a = qivvst::hazzAnzeigeText(d, 9, 1200.0, st, 6);
    EXPECT_EQ(a, golden);
    const juce::var v = juce::JSON::parse(juce::String(a));
    ASSERT_TRUE(v.isObject());
    ASSERT_TRUE(v["l"].isArray());
    // 64 groups of four numbers.
    EXPECT_EQ(v["l"].size(), 256);
    EXPECT_EQ(int(v["root"]), 9);
    EXPECT_EQ(v["st"].size(), 6);
}

// Through the table row's processor: a fresh device shows the major scale
// on C, its rows and programs, and the live display parses as JSON.
TEST(HazzGeraet, RowBuildsAnEffectAfterHallorn)
{
    // Empties the bus first, so that a key left there by another test cannot replace the root and
    // scale checked below.
    kpruef::busSchreiben({}, false);
    const qivvst::ModulDef* d = qivvst::modulDef("hazz");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->name, "Hazz");
    EXPECT_EQ(d->art, qivvst::ModulArt::effekt);
    const auto& t = qivvst::modulListe();
    const auto hn = std::find_if(t.begin(), t.end(), [](const auto& r) { return r.id == "hallorn"; });
    const auto hz = std::find_if(t.begin(), t.end(), [](const auto& r) { return r.id == "hazz"; });
    ASSERT_NE(hn, t.end());
    EXPECT_EQ(hz - hn, 1);

    auto p = kpruef::neuesGeraet("hazz");
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->acceptsMidi());
    EXPECT_EQ(p->getTotalNumInputChannels(), 2);
    const auto& par = p->getParameters();
    // The kernel's 14 parameters come first, followed by three that the processor adds, so kernel
    // index and processor index agree for 0 to 13.
    ASSERT_EQ(par.size(), 17);
    for (int i = 0; i < 14; ++i) EXPECT_EQ(par[i]->getName(100), juce::String(p->holeKern()->param(i)->name)) << i;
    EXPECT_EQ(par[14]->getName(100), "Follow");
    EXPECT_EQ(par[15]->getName(100), "Root");
    EXPECT_EQ(par[16]->getName(100), "Maestrel Channel");
    ASSERT_EQ(p->getNumPrograms(), 72);
    EXPECT_EQ(p->getProgramName(0), juce::String(qivtarn::hazz::kPresets[0].name));

    p->prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> b(2, 512);
    juce::MidiBuffer m;
    b.clear();
    p->processBlock(b, m);
    const std::string a = p->holeKern()->anzeige();
    EXPECT_EQ(feld(a, "root"), "0");
    EXPECT_EQ(feld(a, "per"), "1200.0");
    EXPECT_EQ(stufenText(a), "200.0,400.0,500.0,700.0,900.0,1100.0");
    EXPECT_TRUE(juce::JSON::parse(juce::String(a)).isObject());
}

// Power at f Hz over x (Goertzel).
double leistung(const std::vector<float>& x, double f)
{
    // w is the angle per sample at 48000 Hz. The result is neither windowed nor divided by the
    // length, so values can be compared only for the same x.
    const double w = 2 * M_PI * f / 48000.0, c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (float v : x) {
        const double s = v + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    // The squared magnitude follows from the last two states alone, without complex arithmetic.
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// Grid 100 on C major pulls a 450 Hz sine onto A 440; the limiter keeps the
// peaks down; Mute reaches silence 960 samples after it is switched on.
TEST(HazzGeraet, SineSnapsToTheKeyAndMuteRamps)
{
    kpruef::busSchreiben({}, false);
    auto p = kpruef::neuesGeraet("hazz");
    ASSERT_NE(p, nullptr);
    auto* k = p->holeKern();
    p->prepareToPlay(48000.0, 480);
    p->setzeRohWert(index(k, "raster"), 100.0f, false);
    // -12 dB, an amplitude of about 0.251.
    const double amp = std::pow(10.0, -12.0 / 20.0);
    juce::AudioBuffer<float> b(2, 480);
    juce::MidiBuffer m;
    std::vector<float> spaet;
    float spitze = 0;
    long n = 0;
    // n keeps counting across calls, so the sine runs on without a jump at block borders. The
    // device writes its output over b. The peak is taken over both channels in every block,
    // including those before the sound has settled, but only the left channel is collected.
    auto block = [&](bool sammeln) {
        for (int i = 0; i < 480; ++i) {
            const float s = float(amp * std::sin(2 * M_PI * 450.0 * double(n + i) / 48000.0));
            b.setSample(0, i, s);
            b.setSample(1, i, s);
        }
        n += 480;
        p->processBlock(b, m);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 480; ++i) spitze = std::max(spitze, std::fabs(b.getSample(c, i)));
        if (sammeln)
            for (int i = 0; i < 480; ++i) spaet.push_back(b.getSample(0, i));
    };
    for (int i = 0; i < 200; ++i) block(false); // 2 s
    for (int i = 0; i < 50; ++i) block(true);   // 0.5 s
    double besteF = 0, beste = -1;
    // 450 Hz lies about 39 cents above 440, with A as the nearest step of C major. Half a second
    // resolves about 2 Hz, enough to tell the two frequencies apart.
    for (double f = 380; f <= 520; f += 0.25) {
        const double l = leistung(spaet, f);
        if (l > beste) { beste = l; besteF = f; }
    }
    EXPECT_NEAR(besteF, 440.0, 1.0);
    EXPECT_LE(spitze, 0.86f);

    p->setzeRohWert(index(k, "stumm"), 1.0f, false);
    std::vector<float> aus;
    for (int i = 0; i < 3; ++i) {
        block(false);
        for (int j = 0; j < 480; ++j) aus.push_back(b.getSample(0, j));
    }
    float vorne = 0, hinten = 0;
    // Sound in the first 400 samples shows that Mute fades instead of cutting. From sample 960 to
    // the end of the 1440 collected ones the output must be exactly 0.
    for (int i = 0; i < 400; ++i) vorne = std::max(vorne, std::fabs(aus[size_t(i)]));
    for (size_t i = 960; i < aus.size(); ++i) hinten = std::max(hinten, std::fabs(aus[i]));
    EXPECT_GT(vorne, 0.01f);
    EXPECT_EQ(hinten, 0.0f);
}

// A live bus channel's key reaches the device with its tuning; the display
// keeps it after the channel goes quiet and Follow is switched off.
TEST(HazzGeraet, BusKeyReachesTheDevice)
{
    auto p = kpruef::neuesGeraet("hazz");
    ASSERT_NE(p, nullptr);
    p->prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> b(2, 512);
    juce::MidiBuffer m;
    // The bus is written anew before each block, so the channel is live whenever the device
    // processes. Root 2 becomes 62, and A4 442 becomes an offset of 7.851 cents.
    for (int i = 0; i < 3; ++i) {
        kpruef::busSchreiben({ 0, 200, 300, 500, 700, 800, 1000 }, true, 442.0f, 2);
        b.clear();
        p->processBlock(b, m);
    }
    auto& e = engineVon(p->holeKern());
    // raster() is the grid in use, so this shows that the key has passed beyond the pending state.
    EXPECT_EQ(e.raster().grund, 62);
    EXPECT_NEAR(e.raster().versatz, 7.851, 1e-9);
    kpruef::busSchreiben({}, false);
    p->setzeFolgeWert(false);
    for (int i = 0; i < 2; ++i) {
        b.clear();
        p->processBlock(b, m);
    }
    const std::string a = p->holeKern()->anzeige();
    EXPECT_EQ(feld(a, "root"), "2");
    // These minor steps differ from the major list a fresh device shows, so they can only come
    // from the bus key.
    EXPECT_EQ(stufenText(a), "200.0,300.0,500.0,700.0,800.0,1000.0");
}

} // namespace
