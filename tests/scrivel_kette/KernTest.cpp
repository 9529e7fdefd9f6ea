// The Scrivel device kernel on its own: the table display and its change
// detection, the command channel, the analysis thread with real files, the
// state text and the factory-sound hand-off away from the audio thread.
#include "Hilfe.h"
#include "dev_scrivel.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

using qivvst::K_scrivel;

std::unique_ptr<K_scrivel> neu()
{
    auto k = qivvst::macheKern_scrivel();
    return std::unique_ptr<K_scrivel>(dynamic_cast<K_scrivel*>(k.release()));
}

juce::var json(const std::string& s)
{
    juce::var v;
    const auto r = juce::JSON::parse(juce::String::fromUTF8(s.c_str(), int(s.size())), v);
    EXPECT_TRUE(r.wasOk()) << s.substr(0, 200);
    return v;
}

float lies(K_scrivel& k, int i)
{
    float w = -12345;
    k.eng().leseParam(i, w);
    return w;
}

struct Ordner {
    fs::path p;
    Ordner()
    {
        p = fs::temp_directory_path() / ("scrivel_kern_" + std::to_string(::getpid()) + "_" + std::to_string(std::rand()));
        fs::create_directories(p);
    }
    ~Ordner() { fs::remove_all(p); }
};

// A sine (or silence at f 0) as a 16-bit file in the format of the extension.
void schreibe(const fs::path& ziel, double f, double sekunden, double rate, int kanaele = 1)
{
    const int n = int(sekunden * rate);
    juce::AudioBuffer<float> b(kanaele, n);
    for (int c = 0; c < kanaele; ++c)
        for (int i = 0; i < n; ++i) b.setSample(c, i, float(0.5 * std::sin(2 * M_PI * f * i / rate)));
    std::unique_ptr<juce::AudioFormat> fmt;
    if (ziel.extension() == ".flac") fmt = std::make_unique<juce::FlacAudioFormat>();
    else fmt = std::make_unique<juce::WavAudioFormat>();
    auto* aus = new juce::FileOutputStream(juce::File(ziel.string()));
    std::unique_ptr<juce::AudioFormatWriter> w(fmt->createWriterFor(aus, rate, unsigned(kanaele), 16, {}, 0));
    ASSERT_NE(w, nullptr) << ziel;
    w->writeFromAudioSampleBuffer(b, 0, n);
}

void warteFrei(K_scrivel& k)
{
    for (int i = 0; i < 30000 && k.analyseLaeuft(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(k.analyseLaeuft());
}

// FNV-style content hash of the display, recomputed from the bytes the
// test expects and the masks the answer carries.
uint64_t hash(int nfr, int T, int A, double fms, const std::vector<std::vector<int>>& bytes, const int* masken)
{
    const uint64_t P = 0x100000001b3ULL;
    uint64_t h = (uint64_t(nfr) ^ 0x14650fb0739d0383ULL) * P;
    h = (h ^ uint64_t(2 * T + A)) * P;
    h = (h ^ uint64_t(int64_t(fms * 100))) * P;
    const int nc = int(bytes[0].size());
    for (int q = 0; q < 32; ++q)
        for (int c = 0; c < nc; ++c) h = (h ^ (uint64_t(7 * (q * nc + c)) + uint64_t(bytes[size_t(q)][size_t(c)]))) * P;
    for (int q = 0; q < 32; ++q) h = (h ^ (uint64_t(q) | uint64_t(masken[q]) * 8)) * P;
    return h;
}

TEST(ScrivelGeraetKern, ByteScalesOfTheDisplay)
{
    struct Fall { float v; bool ratio; int byte; } faelle[] = {
        { 0.0004f, true, 0 }, { 0.0625f, true, 1 }, { 64.0f, true, 255 }, { 100.0f, true, 255 }, { 0.001f, true, 1 },
        { 1.0f, true, 103 }, { 0.5f, false, 128 }, { 0.0f, false, 0 }, { 1.0f, false, 255 }, { 2.0f, false, 255 },
        { -1.0f, false, 0 }, { NAN, false, 0 }, { NAN, true, 0 },
    };
    for (const auto& f : faelle) {
        const int b = f.ratio ? qivvst::scrivel_anzeige::verhaeltnisByte(f.v) : qivvst::scrivel_anzeige::pegelByte(f.v);
        EXPECT_EQ(b, f.byte) << f.v << " " << f.ratio;
    }
}

// A one-frame table: two columns both from frame 0, the bytes of the cases,
// the revision equal to the hash over the expected bytes; the second poll
// says "gleich" and carries no data; "sicht" and a status change make it full.
TEST(ScrivelGeraetKern, DisplayOfOneFrameAndChangeDetection)
{
    auto k = neu();
    EXPECT_EQ(k->anzeige(), "");
    std::vector<float> amp(32, 0.0f), ratio(32, 1.0f);
    amp[0] = 0.5f;
    ratio[0] = 0.0004f, ratio[1] = 0.0625f, ratio[2] = 64.0f, ratio[3] = 100.0f;
    k->eng().tabelleSetzen(amp.data(), ratio.data(), 1, 12.5);
    for (int A = 0; A < 2; ++A) {
        k->extra("sicht", A ? "1 0 1" : "1 0 0");
        const std::string s = k->anzeige();
        const juce::var v = json(s);
        EXPECT_EQ(int(v["k"]), 0);
        EXPECT_EQ(int(v["art"]), A);
        EXPECT_EQ(int(v["nfr"]), 1);
        EXPECT_EQ(int(v["nc"]), 2);
        EXPECT_NEAR(double(v["fms"]), 12.5, 1e-9);
        EXPECT_EQ(v["busy"].toString(), "0");
        const auto* d = v["d"].getArray();
        const auto* m = v["mask"].getArray();
        ASSERT_TRUE(d != nullptr && m != nullptr);
        ASSERT_EQ(d->size(), 32);
        ASSERT_EQ(m->size(), 32);
        std::vector<std::vector<int>> bytes(32, std::vector<int>(2));
        for (int q = 0; q < 32; ++q) {
            int b = 0;
            if (A == 0) b = q == 0 ? 128 : 0;
            else b = q == 0 ? 0 : q == 1 ? 1 : (q == 2 || q == 3) ? 255 : qivvst::scrivel_anzeige::verhaeltnisByte(1.0f);
            bytes[size_t(q)] = { b, b };
            char hex[8];
            std::snprintf(hex, sizeof hex, "%02x%02x", b, b);
            EXPECT_EQ((*d)[q].toString().toStdString(), hex) << q;
        }
        int masken[32];
        for (int q = 0; q < 32; ++q) masken[q] = int((*m)[q]);
        const uint64_t h = hash(1, 0, A, 12.5, bytes, masken);
        EXPECT_EQ(v["rev"].toString().toStdString(), std::to_string(h % 1000000007ULL));

        const juce::var zwei = json(k->anzeige());
        EXPECT_EQ(int(zwei["gleich"]), 1);
        EXPECT_FALSE(zwei.hasProperty("d"));
        EXPECT_FALSE(zwei.hasProperty("k"));
        EXPECT_EQ(zwei["rev"].toString(), v["rev"].toString());
    }
    k->statusSetzen("x");
    const juce::var nachStatus = json(k->anzeige());
    EXPECT_TRUE(nachStatus.hasProperty("d"));
    EXPECT_EQ(int(nachStatus["stn"]), 1);
    k->extra("sicht", "0 0 0");
    EXPECT_EQ(k->anzeige(), "");
}

TEST(ScrivelGeraetKern, LongTablesSendAtMost192Columns)
{
    auto k = neu();
    for (const auto [frames, nc] : { std::pair<int, int> { 2, 2 }, { 3, 3 }, { 191, 191 }, { 500, 192 }, { 512, 192 } }) {
        std::vector<float> amp(size_t(frames) * 32), ratio(size_t(frames) * 32, 1.0f);
        for (int f = 0; f < frames; ++f) amp[size_t(f) * 32] = float(f) / float(frames - 1);
        k->eng().tabelleSetzen(amp.data(), ratio.data(), frames, 10);
        k->extra("sicht", "1 1 0");
        const juce::var v = json(k->anzeige());
        EXPECT_EQ(int(v["nfr"]), frames);
        EXPECT_EQ(int(v["nc"]), nc);
        EXPECT_EQ(int(v["k"]), 1);
        const std::string z = (*v["d"].getArray())[0].toString().toStdString();
        ASSERT_EQ(z.size(), size_t(2 * nc));
        EXPECT_EQ(z.substr(0, 2), "00");
        EXPECT_EQ(z.substr(z.size() - 2), "ff") << frames; // the last column is the last frame
    }
}

TEST(ScrivelGeraetKern, StatusLineIsAlwaysValidJson)
{
    EXPECT_EQ(qivvst::scrivel_anzeige::jsonText(std::string("a\"b\\c\n\x01 d")), "a\\\"b\\\\c d");
    EXPECT_EQ(qivvst::scrivel_anzeige::jsonText("\xC3\xA4 \xE2\x82\xAC \xF0\x9F\x8E\xB5"), "\xC3\xA4 \xE2\x82\xAC \xF0\x9F\x8E\xB5");
    const std::string fffd = "\xEF\xBF\xBD";
    EXPECT_EQ(qivvst::scrivel_anzeige::jsonText("a\xFF" "b"), "a" + fffd + "b");
    EXPECT_EQ(qivvst::scrivel_anzeige::jsonText("\xC3"), fffd);                 // cut short
    EXPECT_EQ(qivvst::scrivel_anzeige::jsonText("\xC0\xAF"), fffd + fffd);      // overlong
    EXPECT_EQ(qivvst::scrivel_anzeige::jsonText("\xED\xA0\x80"), fffd + fffd + fffd); // surrogate
    auto k = neu();
    k->extra("sicht", "1");
    k->statusSetzen("Analysing: b\xE9t\xFF\"\\.wav");
    const juce::var v = json(k->anzeige());
    EXPECT_EQ(v["st"].toString(), juce::String::fromUTF8("Analysing: b\xEF\xBF\xBDt\xEF\xBF\xBD\"\\.wav"));
}

// Commands: a bad op writes nothing; a good one writes the seven arguments,
// the op, the next sequence number and the op back to 0, and the engine acts once.
TEST(ScrivelGeraetKern, CommandChannel)
{
    auto k = neu();
    const int cmd = k->idxCmd, ca0 = k->idxCa0, cseq = k->idxCseq;
    k->eng().setzeParam(ca0, 3.0f);
    for (const char* schlecht : { "0", "256", "abc", "", "nan 1 2", "1e30", "-3", "inf", "255.6" }) {
        k->extra("cmd", schlecht);
        EXPECT_EQ(lies(*k, ca0), 3.0f) << schlecht;
        EXPECT_EQ(lies(*k, cmd), 0.0f) << schlecht;
        EXPECT_EQ(lies(*k, cseq), 0.0f) << schlecht;
        EXPECT_EQ(k->befehlsNummer(), 0) << schlecht;
    }
    k->extra("cmd", "6");
    for (int i = 0; i < 7; ++i) EXPECT_EQ(lies(*k, ca0 + i), 0.0f) << i;
    EXPECT_EQ(lies(*k, cmd), 0.0f);
    EXPECT_EQ(lies(*k, cseq), 1.0f);
    EXPECT_EQ(k->eng().befehlsQuittung(), 1u);
    // A number that does not parse ends the arguments; the rest count as 0.
    k->extra("cmd", "2 3 0.25 x 9");
    EXPECT_EQ(lies(*k, ca0), 3.0f);
    EXPECT_EQ(lies(*k, ca0 + 1), 0.25f);
    EXPECT_EQ(lies(*k, ca0 + 2), 0.0f);
    EXPECT_EQ(k->eng().befehlsQuittung(), 2u);
    // Cell 3's mask now reads 25 %.
    k->extra("sicht", "1 0 0");
    EXPECT_EQ(int((*json(k->anzeige())["mask"].getArray())[3]), 25);
    // The sequence number wraps to 1 after 16000000 and the engine still acts.
    k->befehlsNummerSetzen(15999999);
    k->extra("cmd", "6");
    EXPECT_EQ(k->eng().befehlsQuittung(), 16000000u);
    k->extra("cmd", "6");
    EXPECT_EQ(lies(*k, cseq), 1.0f);
    EXPECT_EQ(k->eng().befehlsQuittung(), 1u);
}

TEST(ScrivelGeraetKern, AnalysisStatusTexts)
{
    Ordner o;
    schreibe(o.p / "a.wav", 440, 2.0, 48000);
    schreibe(o.p / "lang.wav", 440, 10.0, 48000);
    schreibe(o.p / "b.flac", 440, 2.0, 44100, 2);
    schreibe(o.p / "langsam.wav", 100, 2.0, 800);
    juce::File((o.p / "text.wav").string()).replaceWithText("not audio at all");
    struct Fall { std::string pfad, status; float hop; } faelle[] = {
        { (o.p / "a.wav").string(), "Analysed: 2.0 s, root 440.0 Hz", 10 },
        { (o.p / "b.flac").string(), "Analysed: 2.0 s, root 440.0 Hz", 10 },
        { (o.p / "lang.wav").string(), "Sample cut to 5.1 s (512 frames)", 10 },
        { "", "Sample could not be read", 10 },
        { (o.p / "fehlt.wav").string(), "Sample could not be read", 10 },
        { (o.p / "text.wav").string(), "Sample could not be read", 10 },
        { (o.p / "langsam.wav").string(), "Sample could not be read", 10 },
    };
    for (const auto& f : faelle) {
        auto k = neu();
        k->setzeParam(k->idxAhop, f.hop);
        k->extra("sicht", "1 0 0");
        k->extra("sample", f.pfad);
        warteFrei(*k);
        EXPECT_EQ(k->statusText(), f.status) << f.pfad;
        const juce::var v = json(k->anzeige());
        EXPECT_EQ(int(v["stn"]), 2) << f.pfad;
        EXPECT_EQ(v["st"].toString().toStdString(), f.status);
        if (f.status.rfind("Analysed", 0) == 0) EXPECT_EQ(int(v["nfr"]), 200) << f.pfad;
    }
}

TEST(ScrivelGeraetKern, M4aAnalysesLikeItsWavTwin)
{
    if (std::system("command -v ffmpeg > /dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg not installed";
    Ordner o;
    schreibe(o.p / "a.wav", 330, 2.0, 48000);
    const std::string befehl = "ffmpeg -loglevel error -y -i '" + (o.p / "a.wav").string() + "' -c:a aac -b:a 192k '" +
                               (o.p / "a.m4a").string() + "'";
    ASSERT_EQ(std::system(befehl.c_str()), 0);
    std::vector<float> bild[2];
    std::string status[2];
    int i = 0;
    for (const char* name : { "a.wav", "a.m4a" }) {
        auto k = neu();
        k->extra("sample", (o.p / name).string());
        warteFrei(*k);
        status[i] = k->statusText();
        bild[i].assign(65600, 0.0f);
        int nfr = 0;
        float hop = 0;
        k->eng().tabellenLesen(bild[i].data(), nfr, hop);
        ++i;
    }
    EXPECT_EQ(status[0].substr(0, 10), "Analysed: ");
    EXPECT_EQ(status[1].substr(status[1].find("root")), status[0].substr(status[0].find("root")));
    // The first cell (the fundamental) holds the level in the middle frames.
    for (int f = 50; f < 150; f += 25) EXPECT_NEAR(bild[1][size_t(f * 64)], bild[0][size_t(f * 64)], 0.05) << f;
}

// Three requests during one analysis: the first and the third run, the
// second is replaced while it waits.
TEST(ScrivelGeraetKern, OnlyTheNewestWaitingRequestRuns)
{
    Ordner o;
    schreibe(o.p / "lang.wav", 440, 10.0, 48000);
    schreibe(o.p / "b.wav", 220, 2.0, 48000);
    schreibe(o.p / "c.wav", 330, 2.0, 48000);
    auto k = neu();
    k->sampleAnalysieren((o.p / "lang.wav").string());
    k->sampleAnalysieren((o.p / "b.wav").string());
    k->sampleAnalysieren((o.p / "c.wav").string());
    EXPECT_TRUE(k->analyseLaeuft());
    warteFrei(*k);
    EXPECT_EQ(k->statusText(), "Analysed: 2.0 s, root 330.0 Hz");
    k->extra("sicht", "1 0 0");
    EXPECT_EQ(int(json(k->anzeige())["stn"]), 4);
}

// Destroying the kernel during an analysis waits for it; the waiting request
// never starts.
TEST(ScrivelGeraetKern, DestroyDuringAnalysis)
{
    Ordner o;
    schreibe(o.p / "lang.wav", 440, 10.0, 48000);
    for (int r = 0; r < 3; ++r) {
        auto k = neu();
        k->sampleAnalysieren((o.p / "lang.wav").string());
        k->sampleAnalysieren((o.p / "lang.wav").string());
        std::this_thread::sleep_for(std::chrono::milliseconds(5 * r));
        const auto t0 = std::chrono::steady_clock::now();
        k.reset();
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 20.0);
    }
}

std::vector<float> bildVon(K_scrivel& k)
{
    std::vector<float> b(65600);
    int nfr = 0;
    float hop = 0;
    k.eng().tabellenLesen(b.data(), nfr, hop);
    b.push_back(float(nfr));
    b.push_back(hop);
    return b;
}

// A restored "QIVSV1 12" state is not rebuilt by its own factory-sound echo;
// another value is passed on (and reaches the engine off the calling thread).
TEST(ScrivelGeraetKern, RestoredFactorySoundIgnoresItsEcho)
{
    auto a = neu();
    a->ladePreset(12);
    a->extra("cmd", "9 0 0 0");   // reset cell 0 of table A: an edit the state keeps
    a->extra("cmd", "1 0 0 0 0 30 0.9 0.9");
    const std::string text = a->zustand();
    ASSERT_EQ(text.compare(0, 10, "QIVSV1 12 "), 0) << text.substr(0, 20);
    const auto bearbeitet = bildVon(*a);

    auto b = neu();
    b->setzeZustand(text);
    EXPECT_EQ(bildVon(*b), bearbeitet);
    b->setzeParam(b->idxWerk, 12.0f);
    b->werkAbwarten();
    EXPECT_EQ(bildVon(*b), bearbeitet);
    b->setzeParam(b->idxWerk, 13.0f);
    b->werkAbwarten();
    auto c = neu();
    c->ladePreset(13);
    EXPECT_EQ(bildVon(*b), bildVon(*c));
}

// Host automation of the factory sound while another thread holds the
// engine's table lock: the call returns at once, the newest value wins later.
TEST(ScrivelGeraetKern, FactorySoundChangeNeverWaitsForTheTableLock)
{
    auto k = neu();
    std::vector<float> L(256), R(256);
    k->vorbereiten(256);
    std::atomic<bool> gehalten { false };
    std::thread halter([&] {
        auto sperre = k->eng().tabellenSperreHalten();
        gehalten = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    });
    while (!gehalten) std::this_thread::yield();
    const auto t0 = std::chrono::steady_clock::now();
    for (float w : { 3.0f, 7.0f, 5.0f }) {
        k->setzeParam(k->idxWerk, w);
        k->rechne(L.data(), R.data(), 256);
    }
    const double dauer = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(dauer, 0.1);
    halter.join();
    k->werkAbwarten();
    auto c = neu();
    c->ladePreset(5);
    EXPECT_EQ(bildVon(*k), bildVon(*c));
    float w = 0;
    k->eng().leseParam(k->idxWerk, w);
    EXPECT_EQ(w, 5.0f);
}

TEST(ScrivelGeraetKern, RoutingHiddenRowsAndFollow)
{
    auto k = neu();
    EXPECT_TRUE(k->hatFolge());
    EXPECT_EQ(k->anzahlParam(), 40);
    EXPECT_EQ(k->anzahlPresets(), 75);
    int versteckt = 0;
    for (int i = 0; i < 40; ++i) versteckt += k->paramVersteckt(i) ? 1 : 0;
    EXPECT_EQ(versteckt, 10);
    EXPECT_TRUE(k->paramVersteckt(29));
    EXPECT_FALSE(k->paramVersteckt(26));
    EXPECT_FALSE(k->paramVersteckt(39));
    // Analysis settings reach the engine as well.
    k->setzeParam(k->idxAhop, 25.0f);
    EXPECT_EQ(lies(*k, k->idxAhop), 25.0f);
}

// Only the key's A4 reaches the engine: kept within 300..600 Hz, else 440.
TEST(ScrivelGeraetKern, KeyGivesOnlyTheConcertPitch)
{
    for (const auto [a4, hz] : { std::pair<double, double> { 450, 450 }, { 700, 440 }, { 300, 300 } }) {
        auto k = neu();
        const float cents[3] = { 0, 300, 700 };
        k->setzeTonart(5, cents, 3, 1200, a4);
        k->note(scrivel_test::an(69));
        const auto x = scrivel_test::rendere(k->eng(), 24000);
        EXPECT_NEAR(scrivel_test::cent(scrivel_test::tonhoehe(x, hz, 2400), hz), 0.0, 1.0) << a4;
    }
}

} // namespace
