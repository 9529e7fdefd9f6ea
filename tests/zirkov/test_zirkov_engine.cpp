// The Zirkov engine through its factory, with the real shim and small
// stand-in scripts; ticks driven by hand.
#include "StrengesJson.h"
#include "TestSkript.h"
#include "ZirkovIntern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

using qivtarn::JsWert;
using qivtarn::ZirkovInstrument;
using zirkovtest::MitTestSkript;

namespace {

// Drives one engine on a made-up clock. Member order matters: skript is built before z because the
// factory loads the scripts while it constructs the engine, and it is destroyed after z.
struct Motor {
    MitTestSkript skript;
    std::unique_ptr<ZirkovInstrument> z;
    double ms = 0;

    // The false passed to the factory keeps the logic thread out, so the script advances through
    // tick() alone. With bereit false the script stays unready, and a test can watch what is held
    // back until then.
    explicit Motor(bool bereit = true) : z(qivtarn::macheZirkovInstrument(0, false))
    {
        if (bereit)
            z->auswerten("ready = 1");
    }
    // The clock lives in ms and carries on between calls: the first step sees 0, the next 4. Three
    // steps therefore span 8 ms of playing time, not 12.
    void tick(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            z->logikSchritt(ms);
            ms += 4;
        }
    }
    // The calls logged since the last look, as one text per call.
    std::vector<std::string> log()
    {
        // Reading and emptying the log happen in one evaluation, whose last expression __t is the
        // result. Each look therefore starts where the previous one ended.
        const std::string t = z->auswerten("var __t = __log.join('\\n'); __log = []; __t");
        std::vector<std::string> a;
        std::size_t i = 0;
        // An empty log must give no entries rather than one empty entry. For "a\nb" the loop takes
        // "a" at 0, moves i to 2, finds no further break and ends with "b".
        while (!t.empty() && i <= t.size()) {
            const std::size_t j = t.find('\n', i);
            a.push_back(t.substr(i, j == std::string::npos ? std::string::npos : j - i));
            if (j == std::string::npos)
                break;
            i = j + 1;
        }
        return a;
    }
    // Keeps the calls that start with anfang, but the whole log is emptied by the inner log(). The
    // calls filtered out are gone, so two filters in a row cannot look at the same ticks.
    std::vector<std::string> log(const std::string& anfang)
    {
        std::vector<std::string> a;
        for (auto& s : log())
            if (s.rfind(anfang, 0) == 0)
                a.push_back(s);
        return a;
    }
    // Renders n frames and drops the sound. Tests call it for its side effect: parameter,
    // transport and sample changes are handed to the kernel during a render.
    void rechne(int n = 64)
    {
        std::vector<float> l(n), r(n);
        z->rechne(l.data(), r.data(), n);
    }
};

TEST(ZirkovEngine, ParameterTableAndClamping)
{
    Motor m;
    EXPECT_STREQ(m.z->name(), "Qiv Zirkov");
    EXPECT_EQ(m.z->anzahlParam(), 25);
    // Indices outside the table are pulled to its ends, so a lookup by number yields an entry even
    // for -3 or 99. The lookup by name is strict about case and answers -1.
    EXPECT_STREQ(m.z->param(-3)->id, "o_raster");
    EXPECT_STREQ(m.z->param(99)->id, "o_freeze");
    EXPECT_EQ(m.z->paramIndex("o_sd3"), 22);
    EXPECT_EQ(m.z->paramIndex("o_SD3"), -1);
    float v = -1;
    m.z->setzeParam(3, 10);
    // A false result does not mean failure here: v is still filled, with 10 clamped to 6. For
    // index 25, one past the last, v keeps its old value instead.
    EXPECT_FALSE(m.z->leseParam(3, v));
    EXPECT_EQ(v, 6);
    m.z->setzeParam(4, 50);
    m.z->setzeParam(25, 3);
    m.rechne();
    EXPECT_EQ(qivtarn::zirkovKernVon(*m.z).gainDb, 6);
    // The parameter counts in percent and the kernel in fractions, so 50 arrives as 0.5.
    EXPECT_EQ(qivtarn::zirkovKernVon(*m.z).hall, 0.5);
    v = -1;
    EXPECT_FALSE(m.z->leseParam(25, v));
    EXPECT_EQ(v, -1);
}

TEST(ZirkovEngine, FirstTickSendsAllButThePreset)
{
    Motor m(false);
    EXPECT_EQ(m.log(), std::vector<std::string>{"bang"});
    m.tick();
    const auto p = m.log("p:");
    // 25 parameters less o_preset. They go out on the first tick even though the script has not
    // reported ready; later changes do wait.
    ASSERT_EQ(p.size(), 24u);
    EXPECT_EQ(p[0], "p:o_raster=100");
    EXPECT_EQ(p[3], "p:o_vol=-2");
    for (auto& s : p)
        EXPECT_EQ(s.find("o_preset"), std::string::npos);
    // Not ready: later changes wait.
    m.z->setzeParam(0, 50);
    m.tick();
    EXPECT_TRUE(m.log("p:").empty());
    m.z->auswerten("ready = 1");
    m.tick(2);
    EXPECT_EQ(m.log("p:"), std::vector<std::string>{"p:o_raster=50"});
}

TEST(ZirkovEngine, PresetRequestBecomesACallOnTheNextTick)
{
    Motor m;
    m.tick();
    m.log();
    m.z->ladePreset(0);
    float v = 0;
    // Presets count from 0 in ladePreset but from 1 in the parameter, where preset 0 reads as 1.
    // The untouched o_raster still reads its default, 100.
    EXPECT_TRUE(m.z->leseParam(8, v));
    EXPECT_EQ(v, 1);
    EXPECT_FALSE(m.z->leseParam(0, v));
    EXPECT_EQ(v, 100);
    // Queued after the preset request on purpose: the tick sets the order in which the script sees
    // them, not the order of these calls.
    m.z->befehl("u_x", {JsWert(7)});
    m.tick();
    const auto l = m.log();
    const auto x = std::find(l.begin(), l.end(), "u_x:7");
    const auto p = std::find(l.begin(), l.end(), "p:o_preset=1");
    // Needed before the comparison below: if the preset call were missing, p would be the end and
    // x would pass as earlier.
    ASSERT_NE(p, l.end());
    EXPECT_LT(x, p); // after the queued commands
    m.tick();
    EXPECT_TRUE(m.log("p:o_preset").empty());
    ASSERT_EQ(m.z->anzahlPresets(), 3);
    EXPECT_STREQ(m.z->presetName(2), "Quo\"te");
    // Outside 0 to 2 the name is an empty text, not a null pointer.
    EXPECT_STREQ(m.z->presetName(3), "");
    EXPECT_STREQ(m.z->presetName(-1), "");
}

TEST(ZirkovEngine, CommandsWaitForReadyAndKeepTheirOrder)
{
    Motor m(false);
    m.tick();
    for (int i = 0; i < 3; ++i)
        m.z->befehl("u_x", {JsWert(i)});
    // Bus input shares the queue with the commands, so it must come out behind the three u_x
    // calls.
    m.z->busEin({JsWert("puls"), JsWert(2)});
    m.tick(3);
    EXPECT_TRUE(m.log("u_x").empty());
    m.z->auswerten("ready = 1");
    m.tick(2);
    std::vector<std::string> l;
    // Both prefixes are filtered in one pass, since a second log() would find the log already
    // emptied and the order between the two kinds would be lost.
    for (auto& s : m.log())
        if (s.rfind("u_x", 0) == 0 || s.rfind("fern", 0) == 0)
            l.push_back(s);
    EXPECT_EQ(l, (std::vector<std::string>{"u_x:0", "u_x:1", "u_x:2", "fern:puls,2"}));
}

TEST(ZirkovEngine, SecondPlayStartResetsThePosition)
{
    Motor m;
    m.tick(3);
    m.z->setzeTransport(100, false);
    m.tick(2);
    m.log();
    m.z->setzeTransport(100, true);
    m.tick();
    std::vector<std::string> l;
    for (auto& s : m.log())
        if (s.rfind("pos", 0) == 0 || s.rfind("run", 0) == 0 || s.rfind("tempo", 0) == 0)
            l.push_back(s);
    // Tempo lines are filtered in as well, so the count of three also shows that the unchanged 100
    // is not sent again. The position is 0.008 s at 2 beats per second, 0.016, plus about 0.0067
    // for this tick; the two stopped ticks add nothing.
    ASSERT_EQ(l.size(), 3u);
    // 4 ms at 100 BPM on top of the 8 ms played at 120.
    EXPECT_EQ(l[0], "pos:" + JsWert(0.016 + 0.004 * 100 / 60.0).text());
    EXPECT_EQ(l[1], "pos:0");
    EXPECT_EQ(l[2], "run:1");
    EXPECT_EQ(qivtarn::zirkovKernVon(*m.z).laeuft, 0); // kernel values reach it at rechne
    m.rechne();
    EXPECT_EQ(qivtarn::zirkovKernVon(*m.z).laeuft, 1);
    EXPECT_EQ(qivtarn::zirkovKernVon(*m.z).tempo, 100);
}

TEST(ZirkovEngine, SampleSlots)
{
    Motor m;
    m.tick();
    std::vector<float> l(480000), r(480000);
    for (std::size_t i = 0; i < l.size(); ++i) {
        l[i] = 0.25f;
        r[i] = i % 2 ? 0.75f : -0.25f;
    }
    qivtarn::AudioPuffer p{l.data(), r.data(), 480000, 2, 48000, nullptr};
    m.z->setzePuffer(1, &p);
    // The 480000 frames are cut to 283200, which is 5.9 s at 48 kHz.
    EXPECT_EQ(m.z->auswerten("__bufFrames(1)"), "283200");
    // Stereo is averaged to mono: frame 0 gives (0.25 - 0.25) / 2 = 0 and frame 1 gives (0.25 +
    // 0.75) / 2 = 0.5.
    EXPECT_EQ(m.z->auswerten("__bufHole(1, 0, 2).join(',')"), "0,0.5");
    EXPECT_EQ(m.z->auswerten("__bufPfad(1)"), "sample.wav");
    // One fetch returns at most 65536 values. Positions outside the sample, or a slot that does
    // not exist, read as zeros, so a start at -1 gives one zero ahead of frame 0.
    EXPECT_EQ(m.z->auswerten("__bufHole(1, 10, 100000).length"), "65536");
    EXPECT_EQ(m.z->auswerten("JSON.stringify(__bufHole(5, 0, 3))"), "[0,0,0]");
    EXPECT_EQ(m.z->auswerten("JSON.stringify(__bufHole(1, -1, 3))"), "[0,0,0.5]");
    EXPECT_EQ(m.z->auswerten("__bufHole(1, 0, 0).length"), "0");
    m.rechne();
    EXPECT_EQ(qivtarn::zirkovKernVon(*m.z).pufferLaenge[4], 283200);

    // Too short, or no left channel: the slot empties and the script clears it.
    qivtarn::AudioPuffer kurz{l.data(), nullptr, 8, 1, 48000, "kurz.wav"};
    qivtarn::AudioPuffer links{nullptr, r.data(), 1000, 2, 48000, "x.wav"};
    qivtarn::AudioPuffer mono{l.data(), nullptr, 100, 1, 48000, "eins.wav"};
    m.z->setzePuffer(0, &mono);
    m.z->setzePuffer(1, &kurz);
    m.z->setzePuffer(2, &links);
    m.z->setzePuffer(7, &mono);
    EXPECT_EQ(m.z->auswerten("[__bufFrames(0), __bufFrames(1), __bufFrames(2), __bufFrames(7)].join()"),
              "100,0,0,0");
    EXPECT_EQ(m.z->auswerten("__bufPfad(0) + '|' + __bufPfad(1) + '|' + __bufPfad(9)"), "eins.wav||");
    m.tick();
    // No tick ran since the first load, so the script now gets the events in call order. Slot 1 is
    // reported loaded and later cleared, slot 2 is cleared though it never held anything, and slot
    // 7 is ignored.
    const auto c = m.log("u_s");
    EXPECT_EQ(c, (std::vector<std::string>{"u_sample:1:sample.wav", "u_sample:0:eins.wav", "u_sclear:1",
                                           "u_sclear:2"}));
}

TEST(ZirkovEngine, RingWritesStayInsideTheRing)
{
    Motor m;
    const auto& k = qivtarn::zirkovKernVon(*m.z);
    EXPECT_EQ(k.ring[52].load(), -1);
    EXPECT_EQ(k.ring[53].load(), 0);
    // 6655 is the last cell of 128 records of 52 fields. The second value has no cell left and is
    // dropped; it does not wrap round to cell 0, which keeps its -1.
    m.z->auswerten("__ringSet(6655, [1, 2])");
    EXPECT_EQ(k.ring[6655].load(), 1);
    EXPECT_EQ(k.ring[0].load(), -1);
    // A made-up length must not run the loop past the ring.
    m.z->auswerten("__ringSet(6650, {length: 1e12, 0: 3, 5: 4})");
    // Cells -2 and -1 are skipped and the list still advances, so 9 lands in cell 0.
    m.z->auswerten("__ringSet(-2, [7, 8, 9])");
    m.z->auswerten("__ringSet(100000, 5); __ringSet(-1, 5); __ringSet(3)");
    EXPECT_EQ(k.ring[6650].load(), 3);
    EXPECT_EQ(k.ring[6655].load(), 4);
    EXPECT_EQ(k.ring[0].load(), 9);
    EXPECT_EQ(k.ring[3].load(), 0);
    EXPECT_EQ(m.z->jsFehler(), 0) << m.z->letzterFehler();
}

TEST(ZirkovEngine, ScriptHitsSoundAndGoOut)
{
    Motor m;
    std::vector<std::string> bus;
    m.z->busAus = [&](const std::vector<JsWert>& l) {
        std::string s;
        for (auto& w : l)
            s += w.text() + " ";
        bus.push_back(s);
    };
    // busAus has to be set before these ticks, because the hit is passed to it while the script
    // runs.
    m.tick(2); // run(1) follows the first pos(), so the second writes a hit
    EXPECT_EQ(m.z->jsFehler(), 0) << m.z->letzterFehler();
    EXPECT_EQ(m.z->midiAnzahl(), 1);
    ASSERT_EQ(bus.size(), 1u);
    EXPECT_EQ(bus[0], "schlag 0 ");
    std::vector<float> l(4096), r(4096);
    m.z->rechne(l.data(), r.data(), 4096);
    float spitze = 0;
    for (float x : l)
        spitze = std::max(spitze, std::fabs(x));
    EXPECT_GT(spitze, 0.05f);
    m.z->allesAus();
    // allesAus takes effect at the next render, and a single frame is enough to clear the voices.
    m.rechne(1);
    for (auto& v : qivtarn::zirkovKernVon(*m.z).stimme)
        EXPECT_EQ(v[0], 0);
}

TEST(ZirkovEngine, GenParamNative)
{
    Motor m;
    // Native values are taken in kernel units: 0.8 stays 0.8, unlike the percent parameter. Index
    // 9 is ignored.
    m.z->auswerten("__genParam(0, -12); __genParam(1, 0.8); __genParam(2, 3); __genParam(9, 5)");
    m.rechne(1);
    const auto& k = qivtarn::zirkovKernVon(*m.z);
    EXPECT_EQ(k.gainDb, -12);
    EXPECT_EQ(k.hall, 0.8);
    EXPECT_EQ(k.resetEin, 3);
    // Missing arguments count as 0, so the first call sets the hall to 0 and the second sets index
    // 0, the gain, to 0.
    m.z->auswerten("__genParam(1); __genParam()");
    m.rechne(1);
    EXPECT_EQ(k.gainDb, 0);
    EXPECT_EQ(k.hall, 0);
}

TEST(ZirkovEngine, EchoStoresWithoutSendingBack)
{
    Motor m;
    m.tick();
    // Clears the first tick's parameter calls, which would otherwise hide whether the echo was
    // sent back.
    m.log();
    m.z->auswerten("__echo('o_morph', 42); __echo('nichts', 1); __echo('o_char')");
    float v = 0;
    m.z->leseParam(23, v);
    EXPECT_EQ(v, 42);
    m.tick();
    EXPECT_TRUE(m.log("p:").empty());
}

TEST(ZirkovEngine, FilesFoldersAndSampleWishes)
{
    namespace fs = std::filesystem;
    const fs::path d = fs::temp_directory_path() / ("zirkov_test_" + std::to_string(::getpid()));
    fs::create_directories(d / "unter");
    std::ofstream(d / "a\"b.wav") << "x";
    Motor m;
    const std::string liste = m.z->auswerten(("__dirList(" + qivtarn::jstr(d.string()) + ")").c_str());
    // The second value of an entry is 1 for a folder and 0 for a file. A folder that cannot be
    // found gives an empty text, not an empty list.
    EXPECT_NE(liste.find("[\"a\\\"b.wav\",0]"), std::string::npos) << liste;
    EXPECT_NE(liste.find("[\"unter\",1]"), std::string::npos) << liste;
    EXPECT_EQ(m.z->auswerten("__dirList('/gibt/es/nicht')"), "");
    EXPECT_EQ(m.z->auswerten(("__fileOk(" + qivtarn::jstr((d / "a\"b.wav").string()) + ")").c_str()), "true");
    EXPECT_EQ(m.z->auswerten(("__fileOk(" + qivtarn::jstr(d.string()) + ")").c_str()), "false");
    // The slot number is cut, not rounded, so 2.7 becomes 2, and a wish without a path is dropped.
    // Fetching the wishes empties the list.
    m.z->auswerten("__smpWunsch(2.7, '/x/\"y\\\\z'); __smpWunsch(1)");
    EXPECT_EQ(m.z->sampleWunschHole(), "[[2,\"/x/\\\"y\\\\z\"]]");
    EXPECT_EQ(m.z->sampleWunschHole(), "[]");
    fs::remove_all(d);
}

// File names of any bytes and a script's sample wishes reach the listing and
// the wish list as strict JSON, each name as it was.
TEST(ZirkovEngine, NamesOfAnyBytesInTheListingAndTheWishes)
{
    namespace fs = std::filesystem;
    const fs::path d = fs::temp_directory_path() / ("zirkov_namen_" + std::to_string(::getpid()));
    fs::create_directories(d);
    // The last name is split before the "e" because a hex escape takes every hex digit that
    // follows, and \x9Fe would be one escape.
    const std::string namen[] = { "a\"b\\c.wav", std::string("x\x01\x1f\t\ny") + "\x7f" + ".wav",
                                  "Gr\xC3\xBC\xC3\x9F" "e \xE2\x80\xA8\xF0\x9D\x84\x9E.wav" };
    for (const auto& n : namen) std::ofstream(d / n) << "x";
    Motor m;
    std::vector<std::string> t;
    const std::string liste = m.z->auswerten(("__dirList(" + qivtarn::jstr(d.string()) + ")").c_str());
    ASSERT_TRUE(pruefjson::lies(liste, t)) << liste;
    for (const auto& n : namen) EXPECT_NE(std::find(t.begin(), t.end(), n), t.end()) << n;
    for (const auto& n : namen) {
        m.z->auswerten(("__smpWunsch(1," + qivtarn::jstr((d / n).string()) + ")").c_str());
        const std::string w = m.z->sampleWunschHole();
        ASSERT_TRUE(pruefjson::lies(w, t)) << w;
        // lies starts t afresh on each call and gathers texts alone, so the slot number is not
        // counted and one wish leaves one entry.
        ASSERT_EQ(t.size(), 1u) << w;
        EXPECT_EQ(t[0], (d / n).string());
    }
    fs::remove_all(d);
}

TEST(ZirkovEngine, DisplayDialogAndStateTexts)
{
    Motor m;
    m.tick(30);
    EXPECT_EQ(m.z->anzeigeHole(), "[]");
    EXPECT_EQ(m.z->dialogeHole(), "[]");
    EXPECT_EQ(m.z->zustandHole(), "{\"n\":0}");
    m.z->befehl("u_zeige", {JsWert("a")});
    m.z->zustandSetze("{\"n\":5,\"s\":\"x\\\"\"}");
    m.tick(25);
    EXPECT_EQ(m.z->anzeigeHole(), "[[[\"anz\",\"a\"]]]");
    EXPECT_EQ(m.z->dialogeHole(), "[[[\"dlg\",\"a\"]]]");
    EXPECT_EQ(m.z->zustandHole(), "{\"n\":5,\"s\":\"x\\\"\"}");
    // Broken state texts change nothing and throw nothing.
    for (const char* t : {"", "{", "{\"n\":", "\x01\xff", "nul", "[1,"})
        m.z->zustandSetze(t);
    m.z->befehl("__zustand", {});
    m.tick(25);
    EXPECT_EQ(m.z->zustandHole(), "{\"n\":5,\"s\":\"x\\\"\"}");
    EXPECT_EQ(m.z->jsFehler(), 0) << m.z->letzterFehler();
    // The script text travels through the command queue and runs in a tick, so the new state is
    // read after ticking.
    m.z->befehl("__auswerten", {JsWert("zustand = {n: 9}")});
    m.tick(25);
    EXPECT_EQ(m.z->zustandHole(), "{\"n\":9}");
}

TEST(ZirkovEngine, ScriptThatFailsToLoad)
{
    // The syntax error must not escape the factory. The engine still exists, names the failing
    // file, offers no presets, accepts commands and ticks, and renders silence.
    MitTestSkript kaputt(zirkovtest::kZusatz, "var = ;");
    auto z = qivtarn::macheZirkovInstrument(1, false);
    EXPECT_GT(z->jsFehler(), 0);
    EXPECT_NE(z->letzterFehler().find("zirkov.js"), std::string::npos);
    EXPECT_EQ(z->anzahlPresets(), 0);
    z->befehl("u_x", {JsWert(1)});
    z->logikSchritt(0);
    z->logikSchritt(4);
    EXPECT_EQ(z->anzeigeHole(), "[]");
    std::vector<float> l(64), r(64);
    z->rechne(l.data(), r.data(), 64);
    for (float x : l)
        EXPECT_EQ(x, 0);
    MitTestSkript ohne(nullptr, zirkovtest::kSkript);
    auto z2 = qivtarn::macheZirkovInstrument(0, false);
    EXPECT_NE(z2->letzterFehler().find("zirkov_zusatz.js"), std::string::npos);
}

TEST(ZirkovEngine, SeedAndTrackFollowTheSlot)
{
    MitTestSkript s;
    auto z = qivtarn::macheZirkovInstrument(2, false);
    // For slot 2 the seed is 864199 + 87109 = 951308. It is read without a tick, so both values
    // are in place once the factory returns.
    EXPECT_EQ(z->auswerten("__rs + ',' + __spur"), std::to_string(7 * 123457 + 87109) + ",2");
}

} // namespace
