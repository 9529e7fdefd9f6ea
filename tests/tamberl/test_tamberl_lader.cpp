// The Tamberl sample loader with its real thread: records made from WAV
// files in temporary folders, folder names and resolving, the failed set,
// the 5 s pass, eviction with its 30 s grace, and stopping.
#include "TamberlProben.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace tamberlprobe;
using qivvst::K_tamberl;
using qivvst::Smp;
using Uhr = std::chrono::steady_clock;

int punkte(const std::string& info)
{
    const auto a = info.find('['), b = info.find(']');
    if (a == std::string::npos || b == std::string::npos || b <= a + 1) return 0;
    int n = 1;
    for (auto i = a; i < b; ++i) n += info[i] == ',';
    return n;
}

TEST(TamberlLader, RecordsFromFiles)
{
    Ordner o;
    // 1000 values: two envelope points of 10 ms, the last 40 values unmeasured.
    std::vector<float> kurz(1000, 0.25f);
    for (int i = 480; i < 960; ++i) kurz[size_t(i)] = 0.125f;
    kurz[970] = 0.5f; // beyond the last point: it sets the peak but is not measured
    schreibeWav(o / "kurz.wav", kurz);
    auto s = K_tamberl::macheSmp(o / "kurz.wav");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->pcm.size(), 1000u);
    EXPECT_EQ(s->info, "{\"a\":[1.000,0.500],\"dt\":0.0100,\"dur\":0.0208}");
    EXPECT_FLOAT_EQ(s->pcm[970], 1.0f);
    EXPECT_FLOAT_EQ(s->pcm[0], 0.5f);
    EXPECT_DOUBLE_EQ(s->srcDur, 1000.0 / 48000.0);

    // 283200 values: 590 blocks, two per point.
    schreibeWav(o / "lang.wav", ton(283200));
    s = K_tamberl::macheSmp(o / "lang.wav");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->pcm.size(), 283200u);
    EXPECT_EQ(punkte(s->info), 295);
    EXPECT_NE(s->info.find("],\"dt\":0.0200,\"dur\":5.9000}"), std::string::npos) << s->info.substr(s->info.size() - 40);
    EXPECT_EQ(s->info.rfind("{\"a\":[1.000,", 0), 0u);

    // 10 s: the decoded length is kept as srcDur; pcm stops at 5.9 s.
    std::vector<float> zehn(480000, 0.0f);
    for (int i = 0; i < 480000; ++i) zehn[size_t(i)] = i < 300 ? 0.0f : 0.5f * std::sin(i * 0.01f + 0.3f);
    schreibeWav(o / "zehn.wav", zehn);
    s = K_tamberl::macheSmp(o / "zehn.wav");
    ASSERT_TRUE(s);
    EXPECT_DOUBLE_EQ(s->srcDur, 10.0);
    EXPECT_LE(s->dur, 5.9);
    EXPECT_LT(s->pcm.size(), 283200u - 300u + 1u);
    EXPECT_GT(s->pcm.size(), 283200u - 400u);
    EXPECT_DOUBLE_EQ(s->dur, double(s->pcm.size()) / 48000.0);

    // Trimming: 1000 values at or under 0.5 % of the peak go, the next stays.
    std::vector<float> leise = ton(20000, 0.5f);
    leise[1500] = -0.9f; // the peak
    for (int i = 0; i < 1000; ++i) leise[size_t(i)] = (i % 2 ? -1.0f : 1.0f) * 0.9f * 0.0049f * float(i % 7) / 6.0f;
    leise[999] = 0.9f * 0.005f;
    leise[1000] = 0.9f * 0.0051f;
    schreibeWav(o / "leise.wav", leise);
    s = K_tamberl::macheSmp(o / "leise.wav");
    ASSERT_TRUE(s);
    ASSERT_EQ(s->pcm.size(), 19000u);
    EXPECT_NEAR(s->pcm[0], 0.0051f, 1e-6f);
    float spitze = 0.0f;
    for (float v : s->pcm) spitze = std::max(spitze, std::fabs(v));
    EXPECT_FLOAT_EQ(spitze, 1.0f);

    // No record: too quiet, empty, not audio, missing, a folder.
    schreibeWav(o / "still.wav", std::vector<float>(4800, 0.000005f));
    schreibeWav(o / "leer.wav", {});
    {
        std::ofstream f(o / "kaputt.wav", std::ios::binary);
        f << "RIFF\x10\0\0\0WAVEdata nothing";
    }
    for (const char* n : { "still.wav", "leer.wav", "kaputt.wav", "fehlt.wav", "" })
        EXPECT_FALSE(K_tamberl::macheSmp(o / n)) << n;
    EXPECT_FALSE(K_tamberl::macheSmp(nullptr, 0));
    // A single frame is a record; a voice ends it at once.
    const float eins = 0.3f;
    s = K_tamberl::macheSmp(&eins, 1);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->info, "{\"a\":[1.000],\"dt\":0.0100,\"dur\":0.0000}");
}

// Values of a float file that are no numbers count as 0: the record is
// finite, normalised by the loudest real value, and sounds.
TEST(TamberlLader, ValuesThatAreNoNumbersCountAsZero)
{
    Ordner o;
    const struct {
        const char* name;
        int stelle;
        float wert;
    } faelle[] = {
        { "nan.wav", 300, std::nanf("") }, { "inf.wav", 300, INFINITY }, { "minf.wav", 0, -INFINITY },
    };
    for (const auto& f : faelle) {
        std::vector<float> x = ton(4800, 0.5f);
        x[size_t(f.stelle)] = f.wert;
        schreibeWav(o / f.name, x);
        const auto s = K_tamberl::macheSmp(o / f.name);
        ASSERT_TRUE(s) << f.name;
        float spitze = 0.0f;
        bool endlich = true;
        for (float v : s->pcm) {
            endlich = endlich && std::isfinite(v);
            spitze = std::max(spitze, std::fabs(v));
        }
        EXPECT_TRUE(endlich) << f.name;
        EXPECT_FLOAT_EQ(spitze, 1.0f) << f.name;
        EXPECT_GE(s->pcm.size(), 4799u) << f.name;
    }
}

TEST(TamberlLader, FolderNames)
{
    struct Fall {
        std::vector<std::string> ordner;
        std::vector<std::string> namen;
    };
    const Fall faelle[] = {
        { { "/a/Kicks", "/b/Kicks", "/c/", "/d/Kicks", "/" }, { "Kicks", "Kicks~2", "root", "Kicks~3", "root~2" } },
        { { "/x/Hits", "/y/Snares", "/z/Hits/" }, { "Hits", "Snares", "root" } },
        { { "/x/root", "/q/" }, { "root", "root~2" } },
        { { "/caf\xc3\xa9/T\xc3\xb6ne" }, { "T\xc3\xb6ne" } },
    };
    for (const Fall& f : faelle)
        for (size_t i = 0; i < f.ordner.size(); ++i)
            EXPECT_EQ(K_tamberl::rootNameIn(f.ordner, int(i)), f.namen[i]) << f.ordner[i];
    EXPECT_EQ(K_tamberl::rootNameIn({ "/a" }, 1), "");
}

TEST(TamberlLader, Resolving)
{
    Ordner o;
    const std::string a = o / "a/Kicks", b = o / "b/Kicks";
    schreibeWav(a + "/k/1.wav", ton(100));
    schreibeWav(b + "/k/1.wav", ton(100));
    schreibeWav(o / "c/Snares/k/2.wav", ton(100));
    auto k = neuerKern();
    k->muster(dokument({ a, b, o / "c/Snares" }, {}), false);
    EXPECT_EQ(k->loeseAuf("Kicks~2\nk/1.wav"), b + "/k/1.wav");
    EXPECT_EQ(k->loeseAuf("Kicks\nk/1.wav"), a + "/k/1.wav");
    // A folder of another name serves when the named one lacks the file.
    EXPECT_EQ(k->loeseAuf("Kicks~2\nk/2.wav"), o / "c/Snares/k/2.wav");
    EXPECT_EQ(k->loeseAuf("Weg\nk/1.wav"), a + "/k/1.wav");
    fs::remove(b + "/k/1.wav");
    EXPECT_EQ(k->loeseAuf("Kicks~2\nk/1.wav"), a + "/k/1.wav");
    // An empty root with an absolute path tries only that path.
    EXPECT_EQ(k->loeseAuf("\n" + a + "/k/1.wav"), a + "/k/1.wav");
    EXPECT_EQ(k->loeseAuf("\n/k/1.wav"), "");
    schreibeWav(o / "c/Snares/x/y.wav", ton(100));
    EXPECT_EQ(k->loeseAuf("\n/x/y.wav"), "");
    EXPECT_EQ(k->loeseAuf("Snares\nx/y.wav"), o / "c/Snares/x/y.wav");
    // An empty root with a relative path looks in every folder.
    EXPECT_EQ(k->loeseAuf("\nk/1.wav"), a + "/k/1.wav");
    for (const char* key : { "", "Kicks", "Kicks\nk/9.wav", "\nk/9.wav" })
        EXPECT_EQ(k->loeseAuf(key), std::string()) << key;
    // Published through the loader; a missing kit place stays null but counts.
    k->muster(dokument({ a, b, o / "c/Snares" }, { "Kicks~2\nk/1.wav", "", "Snares\nk/2.wav" },
                       { {}, {}, { "Kicks\nk/1.wav", "Kicks\nk/7.wav", "\n" + o / "c/Snares/k/2.wav" } }),
              false);
    ASSERT_TRUE(warte([&] { return k->hauptSample(0) && k->hauptSample(2) && k->kitSample(2, 2); }));
    EXPECT_EQ(k->hauptSample(0), k->imCache(a + "/k/1.wav").get());
    EXPECT_EQ(k->hauptSample(1), nullptr);
    EXPECT_EQ(k->kitAnzahl(2), 3);
    EXPECT_EQ(k->kitSample(2, 0), k->hauptSample(0)) << "one record per file";
    EXPECT_EQ(k->kitSample(2, 1), nullptr);
    EXPECT_EQ(k->kitSample(2, 2), k->hauptSample(2));
    EXPECT_EQ(k->cacheGroesse(), 2);
    EXPECT_NE(k->hauptSample(0)->info.find("\"dt\":0.0100"), std::string::npos);
}

// A silent file fails for good; a missing one is looked for in every pass
// and, with no wake-up, picked up within 5 s of being copied in.
TEST(TamberlLader, FailedAndMissingFiles)
{
    Ordner o;
    const std::string dir = o / "Hits";
    schreibeWav(dir + "/still.wav", std::vector<float>(4800, 0.000005f));
    auto k = neuerKern();
    const std::string doc = dokument({ dir }, { "Hits\nstill.wav", "Hits\nspaeter.wav" });
    const int v0 = k->sampleVersion();
    k->muster(doc, false);
    ASSERT_TRUE(warte([&] { return k->gescheitert(dir + "/still.wav"); }));
    ASSERT_TRUE(warte([&] { return k->sampleVersion() == v0 + 1; }));
    EXPECT_EQ(k->hauptSample(0), nullptr);

    // Replaced on disk: still failed, and not tried again.
    schreibeWav(dir + "/still.wav", ton(4800));
    const int d = k->laderDurchgaenge();
    k->muster(doc, false);
    ASSERT_TRUE(warte([&] { return k->laderDurchgaenge() > d; }));
    EXPECT_EQ(k->sampleVersion(), v0 + 1);
    EXPECT_EQ(k->hauptSample(0), nullptr);
    EXPECT_TRUE(k->gescheitert(dir + "/still.wav"));

    // Copied in now; nobody wakes the loader.
    const int weck = k->laderWeckrufe();
    schreibeWav(dir + "/spaeter.wav", ton(4800));
    const auto da = Uhr::now();
    ASSERT_TRUE(warte([&] { return k->hauptSample(1) != nullptr; }, 8.0));
    EXPECT_LE(Uhr::now() - da, std::chrono::milliseconds(5300));
    EXPECT_EQ(k->laderWeckrufe(), weck);
    EXPECT_FALSE(k->gescheitert(dir + "/spaeter.wav"));

    // A new kernel tries the mended file again.
    auto neu = neuerKern();
    neu->muster(doc, false);
    ASSERT_TRUE(warte([&] { return neu->hauptSample(0) && neu->hauptSample(1); }));
}

// Over 300 records the pass keeps what the references want; the rest live
// 30 s in the retired list, then the first later pass frees them.
TEST(TamberlLader, EvictionAndRetirement)
{
    Ordner o;
    const std::string dir = o / "Pool";
    for (int i = 0; i < 301; ++i) schreibeWav(dir + "/" + std::to_string(i) + ".wav", ton(480, 0.5f + 0.001f * i));
    auto k = neuerKern();
    // Load all 301, 85 references at a time (5 main, 5 x 16 kit).
    int geladen = 0;
    while (geladen < 301) {
        std::vector<std::string> haupt;
        std::vector<std::vector<std::string>> kits(5);
        for (int t = 0; t < 5 && geladen < 301; ++t) {
            haupt.push_back("Pool\n" + std::to_string(geladen++) + ".wav");
            for (int j = 0; j < 16 && geladen < 301; ++j) kits[size_t(t)].push_back("Pool\n" + std::to_string(geladen++) + ".wav");
        }
        k->muster(dokument({ dir }, haupt, kits), false);
        ASSERT_TRUE(warte([&] { return k->cacheGroesse() == geladen; })) << k->cacheGroesse() << " of " << geladen;
    }
    EXPECT_EQ(k->ausgemustertZahl(), 0);
    std::weak_ptr<Smp> weg = k->imCache(dir + "/7.wav"), bleibt = k->imCache(dir + "/3.wav");
    const std::vector<std::string> fuenf = { "Pool\n1.wav", "Pool\n2.wav", "Pool\n3.wav", "Pool\n4.wav", "Pool\n5.wav" };
    k->muster(dokument({ dir }, fuenf), false);
    ASSERT_TRUE(warte([&] { return k->ausgemustertZahl() == 296; }));
    EXPECT_EQ(k->cacheGroesse(), 5);
    EXPECT_FALSE(weg.expired()) << "retired, not yet freed";
    EXPECT_EQ(k->hauptSample(2), bleibt.lock().get());

    auto durchgang = [&] {
        const int d = k->laderDurchgaenge();
        k->muster(dokument({ dir }, fuenf), false);
        return warte([&] { return k->laderDurchgaenge() > d; });
    };
    k->uhrVorstellen(std::chrono::seconds(29));
    ASSERT_TRUE(durchgang());
    EXPECT_EQ(k->ausgemustertZahl(), 296);
    EXPECT_FALSE(weg.expired());
    k->uhrVorstellen(std::chrono::seconds(2));
    ASSERT_TRUE(durchgang());
    EXPECT_EQ(k->ausgemustertZahl(), 0);
    EXPECT_TRUE(weg.expired());
    EXPECT_FALSE(bleibt.expired());
    EXPECT_EQ(k->cacheGroesse(), 5);
}

// An evicting pass republishes even when it loads nothing: a reference that
// now resolves to another cached file must not keep naming the evicted record,
// which is freed 30 s later.
TEST(TamberlLader, EvictionRepublishes)
{
    Ordner o;
    const std::string a = o / "A", b = o / "B";
    schreibeWav(a + "/x.wav", ton(480, 0.9f));
    schreibeWav(b + "/x.wav", ton(480, 0.4f));
    for (int i = 0; i < 299; ++i) schreibeWav(a + "/f" + std::to_string(i) + ".wav", ton(480));
    auto k = neuerKern();
    int geladen = 0;
    while (geladen < 299) {
        std::vector<std::vector<std::string>> kits(5);
        for (int t = 0; t < 5; ++t)
            for (int j = 0; j < 16 && geladen < 299; ++j) kits[size_t(t)].push_back("A\nf" + std::to_string(geladen++) + ".wav");
        k->muster(dokument({ a, b }, {}, kits), false);
        ASSERT_TRUE(warte([&] { return k->cacheGroesse() == geladen; }));
    }
    k->muster(dokument({ a, b }, { "A\nx.wav" }, { { "B\nx.wav" } }), false);
    ASSERT_TRUE(warte([&] { return k->cacheGroesse() == 301 && k->hauptSample(0) == k->imCache(a + "/x.wav").get(); }));
    fs::remove(a + "/x.wav"); // the reference now finds B's file, already cached
    const int d = k->laderDurchgaenge();
    k->stoesseLaderAn();
    ASSERT_TRUE(warte([&] { return k->laderDurchgaenge() > d; }));
    EXPECT_EQ(k->cacheGroesse(), 1);
    EXPECT_EQ(k->ausgemustertZahl(), 300);
    EXPECT_EQ(k->hauptSample(0), k->imCache(b + "/x.wav").get());
    EXPECT_NE(k->hauptSample(0), nullptr);
}

// The stop flag set while a pass works through its files ends the thread
// before the next file; the destructor then has nothing left to wait for.
TEST(TamberlLader, StopEndsThePassBeforeTheNextFile)
{
    Ordner o;
    const std::string dir = o / "Hits";
    for (int i = 0; i < 4; ++i) schreibeWav(dir + "/" + std::to_string(i) + ".wav", ton(4800));
    auto k = neuerKern();
    ASSERT_TRUE(k->laderLaeuft());
    std::atomic<int> versucht { 0 };
    k->setzeNachDatei([&](const std::string&) {
        if (versucht++ == 0) k->halteLader();
    });
    k->muster(dokument({ dir }, { "Hits\n0.wav", "Hits\n1.wav", "Hits\n2.wav", "Hits\n3.wav" }), false);
    ASSERT_TRUE(warte([&] { return !k->laderLaeuft(); }));
    EXPECT_EQ(versucht.load(), 1);
    EXPECT_EQ(k->cacheGroesse(), 1);
    EXPECT_EQ(k->sampleVersion(), 0) << "a pass that ended early publishes nothing";
}

// A kernel destroyed in the middle of loading joins its loader quickly.
TEST(TamberlLader, DestructionWhileLoading)
{
    Ordner o;
    const std::string dir = o / "Hits";
    for (int i = 0; i < 20; ++i) schreibeWav(dir + "/" + std::to_string(i) + ".wav", ton(48000));
    std::vector<std::string> kit;
    for (int i = 0; i < 16; ++i) kit.push_back("Hits\n" + std::to_string(i) + ".wav");
    for (int runde = 0; runde < 3; ++runde) {
        auto k = neuerKern();
        k->muster(dokument({ dir }, { "Hits\n19.wav" }, { kit, kit, kit }), false);
        std::this_thread::sleep_for(std::chrono::milliseconds(runde * 3));
        const auto t0 = Uhr::now();
        k.reset();
        EXPECT_LT(Uhr::now() - t0, std::chrono::seconds(1));
    }
}

} // namespace
