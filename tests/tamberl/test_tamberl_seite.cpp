// The Tamberl page's side of the kernel: commands through extra, the numbered
// queries and the display text, with real folders, files, loader and scan.
#include "TamberlProben.h"

#include "TamberlPresets.h"
#include "dev_tamberl_klass.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace tamberlprobe;
using qivvst::K_tamberl;

// A parse error is a non-fatal failure: the text is reported and the caller still gets a var, so
// the lookups after it run and may fail too. The length is passed because the text is taken as
// UTF-8 bytes, which the escaping tests depend on.
juce::var json(const std::string& t)
{
    juce::var v;
    EXPECT_TRUE(juce::JSON::parse(juce::String::fromUTF8(t.data(), int(t.size())), v).wasOk()) << t;
    return v;
}

// Reads the track from a freshly written state text on every call. A var fetched before a command
// does not follow later changes, so fetch it again after each one.
juce::var spur(K_tamberl& k, int t) { return json(k.zustand())["ui"]["tracks"][t]; }

// The 512 prepared here matches the block length that block() plays; change both together.
std::unique_ptr<K_tamberl> kern()
{
    auto k = neuerKern();
    k->vorbereiten(512);
    return k;
}

// The sound is thrown away. Tests call this for its side effect: the block takes the waiting
// previews out of the ring.
void block(K_tamberl& k)
{
    std::vector<float> l(512), r(512);
    k.rechne(l.data(), r.data(), 512);
}

// The value is "track:velocity", and what waits is the velocity in thousandths, held to 1..1000:
// 0.9 gives 900, 7 gives 1000, -2 gives 1. Since 0 means that nothing waits, a velocity of 0 or
// 0.0005 still has to leave 1. Numbers are read leniently: text after the digits is ignored, and a
// track that is no number counts as 0.
TEST(TamberlSeite, SimplePreviews)
{
    struct Fall {
        const char* wert;
        int track, pending;
    };
    const Fall faelle[] = {
        { "2:0.9", 2, 900 }, { "2:0", 2, 1 },   { "2:0.0005", 2, 1 }, { "0:1", 0, 1000 }, { " 4:7", 4, 1000 },
        { "3:-2", 3, 1 },    { "1:0.5x", 1, 500 }, { "x:0.25", 0, 250 },
    };
    for (const Fall& f : faelle) {
        // A new kernel for each case, because a waiting preview would otherwise still show in the
        // next one.
        auto k = kern();
        k->extra("preview", f.wert);
        for (int t = 0; t < 5; ++t) EXPECT_EQ(k->wartend(t), t == f.track ? f.pending : 0) << f.wert << " track " << t;
    }
    // Unlike velocities, tracks are not clamped: 7, -1 and 5 drop the preview. So do a missing
    // colon and a NaN of either sign, which no clamping to a range could be relied on to catch.
    for (const char* nichts : { "7:1", "-1:1", "5:0.5", "2", "", "2;0.9", "2:nan", "2:-nan" }) {
        auto k = kern();
        k->extra("preview", nichts);
        for (int t = 0; t < 5; ++t) EXPECT_EQ(k->wartend(t), 0) << nichts;
    }
}

// With a bar after the velocity, the preview goes into a ring of sixteen entries instead of the
// per-track value. Each accepted command takes the next entry, so the indices below follow the
// order of the commands. Velocity and place are clamped to 0..1, and the seed always has its
// lowest bit set: 8 becomes 9.
TEST(TamberlSeite, PreviewsWithPerHitValues)
{
    auto k = kern();
    k->extra("preview", "1:1.5|{\"seed\":8,\"place\":2}");
    const auto& e = k->ringEintrag(0);
    ASSERT_EQ(e.ready.load(), 1);
    EXPECT_EQ(e.track, 1);
    EXPECT_EQ(e.velocity, 1.0f);
    EXPECT_EQ(e.seed, 9u);
    EXPECT_EQ(e.place, 1.0f);
    EXPECT_FALSE(e.hasCtl);
    // Not JSON after the bar: seed 1, place 0.5; a seed beyond 32 bits keeps its low bits.
    k->extra("preview", "3:0.5|nonsense");
    EXPECT_EQ(k->ringEintrag(1).seed, 1u);
    EXPECT_EQ(k->ringEintrag(1).place, 0.5f);
    // 4294967302 is 2^32 + 6; the low 32 bits are 6, and with the lowest bit set the entry holds
    // 7.
    k->extra("preview", "3:0.5|{\"seed\":4294967302,\"place\":-1}");
    EXPECT_EQ(k->ringEintrag(2).seed, 7u);
    EXPECT_EQ(k->ringEintrag(2).place, 0.0f);
    // "x" as an event carries it: the controls come with the entry.
    k->extra("preview", "0:0.8|{\"seed\":5,\"x\":{\"tn\":7,\"bl\":0.4}}");
    const auto& c = k->ringEintrag(3);
    ASSERT_TRUE(c.hasCtl);
    EXPECT_NEAR(c.ctl.tn, 7.0f, 1e-6);
    EXPECT_NEAR(c.ctl.bl, 0.4f, 1e-6);
    // Controls are taken from an object only; an array under "x" leaves the entry without them.
    k->extra("preview", "0:0.8|{\"x\":[1,2]}");
    EXPECT_FALSE(k->ringEintrag(4).hasCtl);
    // The track outside 0..4 takes no entry.
    k->extra("preview", "9:0.8|{\"seed\":5}");
    EXPECT_EQ(k->ringEintrag(5).ready.load(), 0);
    // Nor does a velocity that is no number.
    k->extra("preview", "2:nan|{\"seed\":5}");
    EXPECT_EQ(k->ringEintrag(5).ready.load(), 0);
    block(*k);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(k->ringEintrag(i).ready.load(), 0) << i;

    // Seventeen before a block: sixteen entries, the seventeenth dropped.
    auto n = kern();
    // Even seeds 100, 102 .. 130 are stored as 101, 103 .. 131, so each entry shows which command
    // filled it. The seventeenth would store 133; entry 0 still holding 101 proves that a full
    // ring drops the newest and does not overwrite the oldest.
    for (int i = 0; i < 17; ++i) n->extra("preview", "2:0.7|{\"seed\":" + std::to_string(100 + 2 * i) + "}");
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(n->ringEintrag(i).ready.load(), 1) << i;
        EXPECT_EQ(n->ringEintrag(i).seed, uint32_t(101 + 2 * i)) << i;
    }
    block(*n);
    // After sixteen entries the write position is back at 0. Had the dropped seventeenth moved it,
    // this one would land in entry 1.
    n->extra("preview", "2:0.7|{\"seed\":2}");
    EXPECT_EQ(n->ringEintrag(0).seed, 3u) << "the ring goes on where it was";
}

// Parameters 0..2 are global and survive the command; 3..47 go back to their start values, and
// each of them is echoed once, in rising order. The echo is how the listener outside learns of
// values the kernel changed by itself.
TEST(TamberlSeite, MusterResetsTheSetUpAndReportsIt)
{
    auto k = kern();
    std::vector<std::pair<int, float>> echo;
    k->paramEcho = [&](int i, float v) { echo.emplace_back(i, v); };
    for (int i = 0; i < 48; ++i) k->setzeParam(i, 0.123f);
    k->extra("muster", "");
    ASSERT_EQ(echo.size(), 45u);
    for (int i = 0; i < 45; ++i) {
        EXPECT_EQ(echo[size_t(i)].first, i + 3);
        EXPECT_EQ(echo[size_t(i)].second, k->param(i + 3)->start) << i + 3;
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(k->globalWert(i), 0.123f) << "space, couple and life stay";
    // Knob 0 of track 2 is parameter 13, so the reset must reach the values the kernel plays with
    // and not just the echo.
    EXPECT_EQ(k->knopfWert(2, 0), k->param(3 + 10)->start);
    EXPECT_EQ(k->blend[4].load(), 0.0f);
    const juce::var d = json(k->zustand());
    EXPECT_EQ(int(d["nextId"]), 15);
    EXPECT_EQ(d["tracks"][0]["events"].size(), 4);
    // A document is applied as it is, without the reset.
    std::string s = K_tamberl::beispielMuster();
    // The 21 is the length of the text searched for, and only its first occurrence, the one of
    // track 0, is replaced. If the example pattern is ever written differently, find returns npos
    // and replace throws.
    s.replace(s.find("\"blend\":0,\"level\":0.5"), 21, "\"blend\":0.25,\"level\":0.5");
    echo.clear();
    k->extra("muster", s);
    EXPECT_EQ(k->blend[0].load(), 0.25f);
    EXPECT_TRUE(echo.empty());
    // Query 3 gives the document back byte for byte, so the writer must keep the order of fields
    // and the number format of the example.
    EXPECT_EQ(k->hole(3), s);
    // Text that does not parse leaves the pattern from before in place.
    k->extra("muster", "{broken");
    EXPECT_EQ(k->hole(3), s);
}

// Follows one kernel through folder assignments, drops and folder commands. The steps build on
// each other: the folder list, the selected track and the count of accepted drops carry over, so a
// step inserted in between shifts the numbers expected further down.
TEST(TamberlSeite, FoldersAndDrops)
{
    Ordner o;
    // Two different paths with the same last part, which forces the second one to be shown under a
    // name of its own.
    const std::string hits = o / "x/Hits", hits2 = o / "y/Hits";
    schreibeWav(hits + "/kick 1.wav", ton(4800));
    fs::create_directories(hits2);
    schreibeWav(o / "drop/Snare.WAV", ton(2400));
    {
        std::ofstream f(o / "drop/notes.txt");
        f << "text";
    }
    auto k = kern();
    std::vector<std::pair<int, float>> echo;
    k->paramEcho = [&](int i, float v) { echo.emplace_back(i, v); };

    // spur_ordner: the folder added, a scan started, the track's "ordner" set.
    int scans = k->scanStarts();
    k->extra("spur_ordner", "3|" + hits);
    EXPECT_EQ(k->ordnerListe(), std::vector<std::string>({ hits }));
    EXPECT_EQ(k->scanStarts(), scans + 1);
    EXPECT_EQ(spur(*k, 3)["ordner"].toString(), "Hits");
    EXPECT_EQ(k->abwurfZahl(), 1u);
    EXPECT_EQ(json(k->zustand())["ui"]["folders"][0].toString().toStdString(), hits);
    // No bar, a track outside 0..4, and no path after the bar: none of these adds a folder or
    // counts as a drop.
    for (const char* nichts : { "3", "7|/q", "2|" }) k->extra("spur_ordner", nichts);
    EXPECT_EQ(k->abwurfZahl(), 1u);
    EXPECT_EQ(k->ordnerListe().size(), 1u);

    // A folder dropped on track 0 (the one selected) is the same.
    k->extra("spur", "0");
    k->abwurf(hits2);
    EXPECT_EQ(k->ordnerListe(), std::vector<std::string>({ hits, hits2 }));
    EXPECT_EQ(spur(*k, 0)["ordner"].toString(), "Hits~2");
    EXPECT_EQ(k->abwurfZahl(), 2u);

    // A file dropped on track 4: sample and one-entry kit, blend 0 → 0.5, echoed.
    k->extra("spur", "4");
    // Selecting a track that does not exist keeps the earlier selection, so the drop below goes to
    // track 4.
    k->extra("spur", "9");
    EXPECT_EQ(k->gewaehlteSpur(), 4);
    const std::string datei = o / "drop/Snare.WAV";
    k->extra("abwurf", datei);
    juce::var s = spur(*k, 4);
    EXPECT_EQ(s["sample"]["root"].toString(), "");
    EXPECT_EQ(s["sample"]["path"].toString().toStdString(), datei);
    ASSERT_EQ(s["kit"].size(), 1);
    EXPECT_EQ(s["kit"][0]["path"].toString().toStdString(), datei);
    EXPECT_EQ(double(s["blend"]), 0.5);
    EXPECT_EQ(k->blend[4].load(), 0.5f);
    ASSERT_EQ(echo.size(), 1u);
    // Parameter 45 is the blend of track 4.
    EXPECT_EQ(echo[0], std::make_pair(45, 0.5f));
    EXPECT_EQ(k->abwurfZahl(), 3u);
    EXPECT_EQ(k->hauptKey(4), "\n" + datei);
    // The state names the sample at once, but the file is loaded in the background, so its data
    // has to be waited for.
    ASSERT_TRUE(warte([&] { return k->hauptSample(4) != nullptr; }));
    // Blend 0.3 stays, and nothing is echoed.
    k->extra("spur", "2");
    k->extra("muster", dokument({ hits, hits2 }, {}, {}, [](int t, juce::DynamicObject& x) {
                 if (t == 2) x.setProperty("blend", 0.3);
             }));
    echo.clear();
    k->extra("abwurf", datei);
    // Compared exactly as a double: the state must say 0.3, not the widened float, which is about
    // 0.300000012.
    EXPECT_EQ(double(spur(*k, 2)["blend"]), 0.3);
    EXPECT_TRUE(echo.empty());
    EXPECT_EQ(k->abwurfZahl(), 4u);
    // Not a sample file, missing, empty: nothing.
    const std::string d = k->zustand();
    for (const std::string& p : { o / "drop/notes.txt", o / "drop/fehlt.wav", std::string() }) k->extra("abwurf", p);
    EXPECT_EQ(k->zustand(), d);
    EXPECT_EQ(k->abwurfZahl(), 4u);

    // Folder commands: the second of two equal names goes by "Hits~2".
    scans = k->scanStarts();
    k->extra("tamberl_ordner_weg", "Hits~2");
    EXPECT_EQ(k->ordnerListe(), std::vector<std::string>({ hits }));
    k->extra("tamberl_ordner", hits);
    k->extra("tamberl_ordner", "");
    EXPECT_EQ(k->ordnerListe(), std::vector<std::string>({ hits }));
    k->extra("tamberl_rescan", "whatever");
    k->extra("tamberl_ordner_weg", "Nope");
    // The five are the removal, the folder already listed, the empty path, the rescan and the
    // unknown name. Commands that leave the list as it was count as well.
    EXPECT_EQ(k->scanStarts(), scans + 5) << "each folder command starts a scan";
    // One folder is listed already, so 19 of these 25 fit before the limit of 20 and the rest are
    // dropped.
    for (int i = 0; i < 25; ++i) k->extra("tamberl_ordner", "/nirgends/" + std::to_string(i));
    EXPECT_EQ(k->ordnerListe().size(), 20u);
    // A full list: the track assignment stops after the scan has started.
    const uint32_t ab = k->abwurfZahl();
    k->extra("spur_ordner", "1|/voll/Hits");
    EXPECT_EQ(k->abwurfZahl(), ab);
    EXPECT_EQ(json(k->zustand())["ui"]["folders"].size(), 20);
    k->extra("unbekannt", "x");
}

TEST(TamberlSeite, QueriesAndDisplay)
{
    auto k = kern();
    for (int i : { 0, 6, -1, 99 }) EXPECT_EQ(k->hole(i), "") << i;
    EXPECT_EQ(k->hole(2), "[]");
    EXPECT_EQ(k->hole(4), "[null,null,null,null,null]");
    EXPECT_EQ(k->hole(3), K_tamberl::leeresMuster());
    // rfind with position 0 tests only how the text begins.
    EXPECT_EQ(k->hole(5).rfind("[{\"a\":[", 0), 0u);

    const float werte[] = { 0.5f, 1.0f, 0.25f };
    const auto a = K_tamberl::macheSmp(werte, 3), b = K_tamberl::macheSmp(werte, 2);
    k->setzeSamples(0, a.get(), {});
    k->setzeSamples(3, b.get(), {});
    const std::string h4 = k->hole(4);
    // Each track keeps its place in the list, with null where it has no sample, and the info text
    // of a sample is inserted unchanged.
    EXPECT_EQ(h4, "[" + a->info + ",null,null," + b->info + ",null]");
    const juce::var v4 = json(h4);
    ASSERT_EQ(v4.size(), 5);
    for (int i : { 1, 2, 4 }) EXPECT_TRUE(v4[i].isVoid()) << i;

    // The sound list: every preset, plain texts that need no escaping.
    const std::string h1 = k->hole(1);
    const juce::var v1 = json(h1);
    int n = 0;
    const tamberl::Preset* p = tamberl::presets(n);
    ASSERT_EQ(v1.size(), n);
    for (int i = 0; i < n; ++i) {
        for (const char* text : { p[i].id, p[i].name, p[i].group })
            for (const char* c = text; *c; ++c) {
                const auto u = static_cast<unsigned char>(*c);
                ASSERT_TRUE(u >= 0x20 && u < 0x7F && u != '"' && u != '\\') << text;
            }
        // Leaves the three texts of a row at most 115 characters together; longer names for a new
        // preset fail here.
        EXPECT_LT(std::strlen(p[i].id) + std::strlen(p[i].name) + std::strlen(p[i].group) + 140, 256u);
        EXPECT_EQ(v1[i]["id"].toString(), p[i].id);
        EXPECT_EQ(v1[i]["name"].toString(), p[i].name);
        EXPECT_EQ(int(v1[i]["ct"]), qivvst::tamberlklass::klangTyp(p[i].id));
        // The tolerance just covers a value rounded to four decimals, which is off by at most
        // 0.00005.
        EXPECT_NEAR(double(v1[i]["tune"]), p[i].slot.tune, 0.00006);
        EXPECT_NEAR(double(v1[i]["form"]), p[i].slot.form, 0.00006);
    }

    // The display text, in its order, with escaped folder names.
    EXPECT_EQ(qivvst::jesc("a\tb\"c\\d\xc3\xa9\x01"), "a\\u0009b\\\"c\\\\d\xc3\xa9\\u0001");
    Ordner o;
    const std::string komisch = o / "a\tb\"c\xc3\xa9";
    fs::create_directories(komisch);
    k->extra("tamberl_ordner", komisch);
    k->extra("tamberl_ordner", o / "fehlt/Kicks");
    ASSERT_TRUE(warte([&] { return k->anzeige().find("\"busy\":0") != std::string::npos; }));
    const std::string anz = k->anzeige();
    EXPECT_EQ(anz.rfind("{\"pool\":{\"v\":", 0), 0u) << anz;
    size_t vorher = 0;
    // Each key must be found no earlier than the one before it, so the order of the fields is
    // checked along with their values. The missing folder appears twice: it stays in "folders" and
    // is also named in "missing".
    for (const char* key : { "\"v\":", "\"n\":0,", "\"busy\":0,", "\"ana\":0,", "\"done\":0,", "\"cap\":0,",
                             "\"counts\":[0,0,0,0,0,0,0,0,0,0,0]", "\"folders\":[\"a\\u0009b\\\"c\xc3\xa9\",\"Kicks\"]",
                             "\"missing\":[\"Kicks\"]", "},\"sv\":0,\"ab\":0}" }) {
        const size_t i = anz.find(key);
        ASSERT_NE(i, std::string::npos) << key << " in " << anz;
        EXPECT_GE(i, vorher) << key;
        vorher = i;
    }
    const juce::var va = json(anz);
    EXPECT_EQ(va["pool"]["counts"].size(), 11);
    // Parsing gives back the original name, so the escaping loses nothing.
    EXPECT_EQ(va["pool"]["folders"][0].toString(), juce::String::fromUTF8("a\tb\"c\xc3\xa9"));
}

// The pool rows of a real scan, escaped, and their counts in the display.
TEST(TamberlSeite, PoolRows)
{
    Ordner o;
    const std::string dir = o / "Dr\"ums";
    schreibeWav(dir + "/Kick 01.wav", ton(2400));
    schreibeWav(dir + "/Loops/groove.wav", ton(2400));
    auto k = kern();
    k->extra("tamberl_ordner", dir);
    ASSERT_TRUE(warte([&] { return k->anzeige().find("\"busy\":0") != std::string::npos; }));
    const std::string h2 = k->hole(2);
    const juce::var v = json(h2);
    ASSERT_EQ(v.size(), 2) << h2;
    // A row holds folder name, path within it, class, and how the class was found. Both files are
    // classed by name, hence the 0 at the end: "Kick" gives class 0, the "Loops" folder class 10.
    EXPECT_NE(h2.find("[\"Dr\\\"ums\",\"Kick 01.wav\",0,0]"), std::string::npos) << h2;
    EXPECT_NE(h2.find("[\"Dr\\\"ums\",\"Loops/groove.wav\",10,0]"), std::string::npos) << h2;
    const juce::var a = json(k->anzeige());
    EXPECT_EQ(int(a["pool"]["n"]), 2);
    EXPECT_EQ(int(a["pool"]["done"]), 2);
    EXPECT_EQ(int(a["pool"]["counts"][0]), 1);
    EXPECT_EQ(int(a["pool"]["counts"][10]), 1);
    // A lower bound, since the version rises at the start of a scan, at the end of the walk and at
    // the end, and also for batches of listed files.
    EXPECT_GE(int(a["pool"]["v"]), 3);
}

} // namespace
