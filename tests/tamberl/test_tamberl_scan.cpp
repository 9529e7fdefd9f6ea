// The Tamberl folder scan through the kernel, on folder trees of WAV files
// written here: listing and skipping, classes by name, classes by sound of
// rendered engine hits, silence and a long swell, the pool limit, the
// analysis limit, the counters, and a restart during the analysis.
#include "TamberlProben.h"

#include "TamberlEngine.h"
#include "TamberlPresets.h"
#include "dev_tamberl_klass.h"
#include "tamberl_fremd.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace tamberlprobe;
using qivvst::K_tamberl;
namespace kl = qivvst::tamberlklass;

// Bytes no decoder takes: a file that is named but must never be decoded.
void schreibeMuell(const std::string& pfad)
{
    fs::create_directories(fs::path(pfad).parent_path());
    std::ofstream(pfad, std::ios::binary) << "not audio at all";
}

// One hit of a sound preset, 1 s, mono as the scan reads it.
std::vector<float> schlag(const char* id)
{
    int n = 0;
    const tamberl::Preset* p = tamberl::presets(n);
    tamberl::Engine e;
    e.prepare(48000.0, 1000);
    e.setSlot(0, p[tamberl::presetIndex(id)].slot);
    e.trigger(0, 300, 0.9f, 0.5f, 11, nullptr);
    std::vector<float> mono;
    float l[1000], r[1000];
    for (int b = 0; b < 48; ++b) {
        e.process(l, r, 1000);
        for (int i = 0; i < 1000; ++i) mono.push_back(0.5f * (l[i] + r[i]));
    }
    return mono;
}

// Noise of n values at a level that rises from `von` to 1; the first value
// is loud, so the onset is the file's start.
std::vector<float> rauschen(int n, float von = 1.0f)
{
    std::vector<float> v(static_cast<size_t>(n));
    uint32_t z = 99;
    for (int i = 0; i < n; ++i) {
        z = z * 1664525u + 1013904223u;
        const float pegel = von + (1.0f - von) * float(i) / float(n);
        v[size_t(i)] = 0.5f * pegel * float(int32_t(z) / 2147483648.0);
    }
    v[0] = 0.5f * von;
    return v;
}

void warteAufEnde(const K_tamberl& k)
{
    ASSERT_TRUE(warte([&] { return !k.scanBeschaeftigt(); }, 60.0));
}

std::map<std::string, K_tamberl::Item> nachPfad(const std::vector<K_tamberl::Item>& pool)
{
    std::map<std::string, K_tamberl::Item> m;
    for (const auto& e : pool) m[e.root + "|" + e.rel] = e;
    return m;
}

void zahlenStimmen(const K_tamberl& k)
{
    std::vector<int32_t> soll(11, 0);
    for (const auto& e : k.scanPool()) ++soll[size_t(e.type)];
    EXPECT_EQ(k.scanZahlen(), soll);
}

TEST(TamberlScan, AudioEndings)
{
    const std::pair<const char*, bool> faelle[] = {
        { "Kick 01.WAV", true }, { "x.wave", true }, { "x.aif", true },  { "x.AIFF", true },   { "x.flac", true },
        { "x.Mp3", true },       { "x.ogg", true },  { "x.m4a", true },  { ".wav", true },     { "a.b.wav", true },
        { "x.caf", false },      { "x.aifc", false }, { "wav", false },  { "x.wav.txt", false }, { "x.", false },
        { "", false },           { "x.wav ", false },
    };
    for (const auto& [name, ja] : faelle) EXPECT_EQ(qivvst::audioDatei(name), ja) << name;
}

TEST(TamberlScan, EmptyListStartsAndEnds)
{
    auto k = neuerKern();
    EXPECT_FALSE(k->scanBeschaeftigt());
    const int32_t v = k->poolVersion();
    k->startScan();
    warteAufEnde(*k);
    EXPECT_EQ(k->poolVersion(), v + 3); // start, end of the walk, end
    EXPECT_TRUE(k->scanPool().empty());
    EXPECT_TRUE(k->scanFehlend().empty());
    EXPECT_FALSE(k->scanAnalyse());
    EXPECT_EQ(k->scanGelistet(), 0);
}

// What is listed, under which folder name and class, and what is skipped.
TEST(TamberlScan, ListsAndClassesAFolderTree)
{
    Ordner o;
    const std::string a = o / "x/A/Kicks", b = o / "x/B/Kicks";
    // Named files carry bytes no decoder reads: their class comes from the
    // name alone.
    schreibeMuell(a + "/Kick 01.WAV");
    schreibeMuell(a + "/Drums/Loops/x.wav");
    schreibeMuell(a + "/Hi Hat Open.wav");
    schreibeMuell(a + "/Snares/Claps/y.aif");
    schreibeMuell(a + "/x.caf");
    schreibeMuell(a + "/x.aifc");
    schreibeMuell(a + "/._x.wav");
    schreibeMuell(a + "/.wav");
    schreibeMuell(a + "/.git/snare.wav");
    schreibeMuell(a + "/__MACOSX/snare.wav");
    schreibeMuell(a + "/sub/__MACOSX/snare.wav");
    fs::create_directories(a + "/ordner.wav"); // a directory with an audio name
    schreibeMuell(a + "/ordner.wav/snare 2.wav");
    // Unnamed files: analysed by their sound.
    schreibeMuell(b + "/kaputt.wav");
    schreibeWav(b + "/stille.wav", std::vector<float>(4800, 0.000004f));
    schreibeWav(b + "/anschwellen.wav", rauschen(5 * 48000, 0.1f));
    schreibeWav(b + "/zwei.wav", rauschen(96000));        // ends exactly at 2.0 s: the forest
    schreibeWav(b + "/laenger.wav", rauschen(96480)); // one block more: a loop
    // Engine hits under names that tell nothing.
    const std::pair<const char*, int> schlaege[] = {
        { "kick_tief", 0 }, { "snare_klassik", 1 }, { "clap", 2 }, { "hat_zu", 3 }, { "shaker", 8 },
    };
    for (const auto& [id, klasse] : schlaege) schreibeWav(b + "/hits/q" + std::to_string(klasse) + ".wav", schlag(id));

    auto k = neuerKern();
    k->muster(dokument({ a, b, o / "fehlt" }, {}), false);
    warteAufEnde(*k);
    const auto pool = k->scanPool();
    const auto m = nachPfad(pool);
    auto hat = [&](const std::string& key, int type, int how) {
        const auto it = m.find(key);
        ASSERT_NE(it, m.end()) << key;
        EXPECT_EQ(it->second.type, type) << key;
        EXPECT_EQ(it->second.how, how) << key;
    };
    hat("Kicks|Kick 01.WAV", 0, 0);
    hat("Kicks|Drums/Loops/x.wav", 10, 0);
    hat("Kicks|Hi Hat Open.wav", 4, 0);
    hat("Kicks|Snares/Claps/y.aif", 2, 0);
    hat("Kicks|ordner.wav/snare 2.wav", 1, 0);
    hat("Kicks~2|kaputt.wav", 10, 3);
    hat("Kicks~2|stille.wav", 10, 3);
    hat("Kicks~2|anschwellen.wav", 10, 2);
    hat("Kicks~2|laenger.wav", 10, 2);
    {
        const auto it = m.find("Kicks~2|zwei.wav");
        ASSERT_NE(it, m.end());
        EXPECT_EQ(it->second.how, 1);
        EXPECT_LE(it->second.type, 8);
    }
    for (const auto& [id, klasse] : schlaege) hat("Kicks~2|hits/q" + std::to_string(klasse) + ".wav", klasse, 1);
    EXPECT_EQ(pool.size(), 5u + 5u + 5u) << "skipped names were listed";
    EXPECT_EQ(k->scanGelistet(), int(pool.size()));
    // Only the missing folder is named, by its display name.
    EXPECT_EQ(k->scanFehlend(), std::vector<std::string> { "fehlt" });
    EXPECT_FALSE(k->scanKappe());
    zahlenStimmen(*k);
}

// The first 600 entries of class 9 are analysed; the rest stay unknown.
// Every step that changes the pool raises the version exactly as often as
// the page expects.
TEST(TamberlScan, AnalysesTheFirst600)
{
    Ordner o;
    const std::vector<float> kurz = rauschen(2400);
    for (int i = 0; i < 700; ++i) schreibeWav(o / ("viele/n" + std::to_string(i) + ".wav"), kurz);
    auto k = neuerKern();
    const int32_t v = k->poolVersion();
    k->muster(dokument({ o / "viele" }, {}), false);
    warteAufEnde(*k);
    const auto pool = k->scanPool();
    ASSERT_EQ(pool.size(), 700u);
    int analysiert = 0, offen = 0;
    for (size_t i = 0; i < pool.size(); ++i) {
        if (i < 600) {
            EXPECT_EQ(pool[i].how, 1) << i;
            EXPECT_LE(pool[i].type, 8) << i;
            analysiert += pool[i].type <= 8;
        } else {
            EXPECT_EQ(pool[i].type, 9) << i;
            EXPECT_EQ(pool[i].how, 1) << i;
            offen += pool[i].type == 9;
        }
    }
    EXPECT_EQ(analysiert, 600);
    EXPECT_EQ(offen, 100);
    EXPECT_EQ(k->scanZahlen()[9], 100);
    zahlenStimmen(*k);
    // Start, two batches (500 and 200), end of the walk, indices 0, 32 .. 576
    // (19), end.
    EXPECT_EQ(k->poolVersion() - v, 1 + 2 + 1 + 19 + 1);
}

// The pool limit, lowered for the test: the first file beyond it sets the
// cap and ends the walk; later folders are neither scanned nor reported
// missing. Exactly the limit ends the walk without the cap.
TEST(TamberlScan, PoolLimit)
{
    Ordner o;
    for (int i = 0; i < 4; ++i) schreibeMuell(o / ("eins/kick " + std::to_string(i) + ".wav"));
    for (int i = 0; i < 3; ++i) schreibeMuell(o / ("zwei/snare " + std::to_string(i) + ".wav"));
    schreibeMuell(o / "drei/clap.wav");
    struct Fall {
        int grenze;
        size_t pool;
        bool kappe;
    };
    for (const Fall f : { Fall { 5, 5, true }, Fall { 7, 7, false }, Fall { 8, 8, false } }) {
        auto k = neuerKern();
        k->setzePoolGrenze(f.grenze);
        k->muster(dokument({ o / "eins", o / "zwei", o / "fehlt", o / "drei" }, {}), false);
        warteAufEnde(*k);
        EXPECT_EQ(k->scanPool().size(), f.pool) << f.grenze;
        EXPECT_EQ(k->scanGelistet(), int(f.pool)) << f.grenze;
        EXPECT_EQ(k->scanKappe(), f.kappe) << f.grenze;
        EXPECT_EQ(k->scanFehlend().empty(), f.grenze < 8) << f.grenze;
        zahlenStimmen(*k);
    }
}

// A new folder list during the analysis stops the running scan before its
// next file and scans the new list from an empty pool.
TEST(TamberlScan, RestartDuringAnalysis)
{
    Ordner o;
    const std::vector<float> kurz = rauschen(2400);
    for (int i = 0; i < 200; ++i) schreibeWav(o / ("A/n" + std::to_string(i) + ".wav"), kurz);
    schreibeMuell(o / "B/kick.wav");
    schreibeMuell(o / "B/snare.wav");
    schreibeWav(o / "B/unbenannt.wav", kurz);
    auto k = neuerKern();
    K_tamberl* kern = k.get();
    std::mutex sperre;
    std::map<std::string, int> analysiert; // by folder name
    k->setzeNachAnalyse([&, kern](int i) {
        const std::string root = kern->scanPool().at(size_t(i)).root;
        {
            std::lock_guard<std::mutex> l(sperre);
            ++analysiert[root];
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    auto zahl = [&](const char* root) {
        std::lock_guard<std::mutex> l(sperre);
        return analysiert[root];
    };
    k->muster(dokument({ o / "A" }, {}), false);
    ASSERT_TRUE(warte([&] { return zahl("A") >= 3; }));
    EXPECT_TRUE(k->scanAnalyse());
    k->muster(dokument({ o / "B" }, {}), false); // joins the running scan
    const int vorher = zahl("A");
    warteAufEnde(*k);
    EXPECT_EQ(zahl("A"), vorher) << "the first scan went on";
    EXPECT_LT(vorher, 200);
    EXPECT_EQ(zahl("B"), 1);
    const auto pool = k->scanPool();
    ASSERT_EQ(pool.size(), 3u);
    for (const auto& e : pool) EXPECT_EQ(e.root, "B");
    const auto m = nachPfad(pool);
    EXPECT_EQ(m.at("B|kick.wav").type, 0);
    EXPECT_EQ(m.at("B|snare.wav").type, 1);
    EXPECT_EQ(m.at("B|unbenannt.wav").how, 1);
    EXPECT_EQ(k->scanGelistet(), 3);
    zahlenStimmen(*k);

    // A kernel destroyed during the analysis stops its scan at the next file.
    k->muster(dokument({ o / "A" }, {}), false);
    ASSERT_TRUE(warte([&] { return zahl("A") >= vorher + 3; }));
    const auto t0 = std::chrono::steady_clock::now();
    k.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
}

// The host's thread (a restored state) and the page's (a folder command)
// may start scans at once: each start stops the scan before it, and the
// last one's pool is whole.
TEST(TamberlScan, StartsFromTwoThreads)
{
    Ordner o;
    schreibeMuell(o / "K/kick.wav");
    schreibeMuell(o / "K/snare.wav");
    const std::vector<float> kurz = rauschen(2400);
    for (int i = 0; i < 30; ++i) schreibeWav(o / ("K/n" + std::to_string(i) + ".wav"), kurz);
    auto k = neuerKern();
    k->muster(dokument({ o / "K" }, {}), false);
    auto starte = [&] {
        for (int i = 0; i < 40; ++i) {
            k->startScan();
            std::this_thread::sleep_for(std::chrono::microseconds(300 * (i % 7)));
        }
    };
    std::thread a(starte), b(starte);
    a.join();
    b.join();
    warteAufEnde(*k);
    EXPECT_EQ(k->scanPool().size(), 32u);
    EXPECT_EQ(k->scanGelistet(), 32);
    zahlenStimmen(*k);
}

// Hits made by means the classifier never learnt from (square banks, FM,
// rung resonators, grains), under names that tell nothing: nine of each
// class, and the scan names most of each class right.
TEST(TamberlScan, ClassesHitsMadeElsewhere)
{
    Ordner o;
    const std::string b = o / "x/Ohne";
    constexpr int kJe = 9;
    tamberlfremd::Zufall z { 0x51A7E5EEDull };
    for (int c = 0; c < kl::kWaldKlassen; ++c)
        for (int k = 0; k < kJe; ++k)
            schreibeWav(b + "/" + std::to_string(c) + "_" + std::to_string(k) + ".wav", tamberlfremd::fremd::schlag(c, z));
    auto k = neuerKern();
    k->muster(dokument({ b }, {}), false);
    warteAufEnde(*k);
    int richtig[kl::kWaldKlassen] = {}, alle = 0;
    for (const auto& e : k->scanPool()) {
        ASSERT_EQ(e.how, 1) << e.rel;
        const int c = e.rel[0] - '0';
        richtig[c] += e.type == c;
        alle += e.type == c;
    }
    ASSERT_EQ(k->scanPool().size(), size_t(kl::kWaldKlassen * kJe));
    for (int c = 0; c < kl::kWaldKlassen; ++c) EXPECT_GE(richtig[c], 5) << "class " << c << ": " << richtig[c] << " of " << kJe;
    EXPECT_GE(alle, kl::kWaldKlassen * kJe * 3 / 4);
}

} // namespace
