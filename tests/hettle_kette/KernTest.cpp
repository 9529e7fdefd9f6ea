// The Hettle device kernel on its own: the loader thread with real files
// (names, parameter echoes, replaced and failed loads, destruction during a
// load), the browser's part of the state text and the routing of page keys.
#include "dev_hettle.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using qivvst::K_hettle;

// The factory returns the general kernel type; the cast gives tests access to the engine, the echo
// callback and ladenAbwarten. Blocks passed to rechne later must not exceed the 512 frames
// prepared here.
std::unique_ptr<K_hettle> neu()
{
    auto k = qivvst::macheKern_hettle();
    auto* h = dynamic_cast<K_hettle*>(k.release());
    h->vorbereiten(512);
    return std::unique_ptr<K_hettle>(h);
}

// A temporary folder of its own for each test, removed with its files at the end. Tests declare it
// before their kernels, so that a kernel, and with it a running loader, is gone before the files
// are.
struct Ordner {
    fs::path p;
    Ordner()
    {
        p = fs::temp_directory_path() / ("hettle_kern_" + std::to_string(::getpid()) + "_" + std::to_string(std::rand()));
        fs::create_directories(p);
    }
    ~Ordner() { fs::remove_all(p); }
};

// A saw of frequency f as a 16-bit file in the format of the extension.
void schreibe(const fs::path& ziel, double f, double sekunden, double rate = 48000.0)
{
    const int n = int(sekunden * rate);
    // The channels differ on purpose of content: a saw on the left and a quieter sine of the same
    // frequency on the right.
    juce::AudioBuffer<float> b(2, n);
    for (int i = 0; i < n; ++i) {
        // The phase runs from 0 to 1, so 2 * ph - 1 rises from -1 to 1 before it is halved.
        const double ph = std::fmod(f * i / rate, 1.0);
        b.setSample(0, i, float(0.5 * (2 * ph - 1)));
        b.setSample(1, i, float(0.3 * std::sin(2 * M_PI * f * i / rate)));
    }
    std::unique_ptr<juce::AudioFormat> fmt;
    if (ziel.extension() == ".flac") fmt = std::make_unique<juce::FlacAudioFormat>();
    else fmt = std::make_unique<juce::WavAudioFormat>();
    // The writer takes over the stream, so it is not deleted here. The file is complete once the
    // writer is destroyed on return.
    auto* aus = new juce::FileOutputStream(juce::File(ziel.string()));
    std::unique_ptr<juce::AudioFormatWriter> w(fmt->createWriterFor(aus, rate, 2u, 16, {}, 0));
    // ASSERT macros need a function returning void, and a failure leaves only this function, not
    // the calling test.
    ASSERT_NE(w, nullptr) << ziel;
    w->writeFromAudioSampleBuffer(b, 0, n);
}

// Reads one field of the display text: a quoted value without its quotes, anything else up to the
// next comma or closing brace. A missing field gives a question mark. Arrays are not handled, as
// they would end at their first comma.
std::string feld(K_hettle& k, const std::string& name)
{
    const std::string j = k.anzeige();
    // The quotes and the colon belong to the search text, so that a field whose name merely ends
    // in the same letters is not found.
    const std::string key = "\"" + name + "\":";
    const size_t p = j.find(key);
    if (p == std::string::npos) return "?";
    size_t a = p + key.size(), e = a;
    if (j[a] == '"') {
        e = j.find('"', a + 1);
        return j.substr(a + 1, e - a - 1);
    }
    while (e < j.size() && j[e] != ',' && j[e] != '}') ++e;
    return j.substr(a, e - a);
}

// The lock covers echoes that arrive from another thread. Tests read the list without it, but only
// after ladenAbwarten or the kernel's destructor has ended the load.
struct Echos {
    std::mutex m;
    std::vector<std::pair<int, float>> liste;
    void an(K_hettle& k)
    {
        k.paramEcho = [this](int i, float v) {
            std::lock_guard<std::mutex> l(m);
            liste.emplace_back(i, v);
        };
    }
};

TEST(HettleKern, DisplayNamesOfFiles)
{
    // Folder and last extension go, then quotes, semicolons, equals signs, backslashes and bytes
    // outside ASCII; the rest is put in capitals and cut to ten characters. A dot in a folder name
    // is no extension, and only the last one counts, hence ABCD.E. If nothing is left the name is
    // SAMPLE.
    struct Fall { const char* pfad; const char* name; } faelle[] = {
        { "/tmp/x/my bass loop 01.wav", "MY BASS LO" },
        { "/tmp/x/\"\";;==\\\\.wav", "SAMPLE" },
        { "/tmp/a.b/kick", "KICK" },
        { "/tmp/x/\xc3\xa9t\xc3\xa9.flac", "T" },
        { "/tmp/x/a=b;c\"d.e.wav", "ABCD.E" },
        { "/tmp/x/.wav", "SAMPLE" },
    };
    for (const auto& f : faelle) EXPECT_EQ(K_hettle::anzeigeName(f.pfad), f.name) << f.pfad;
}

TEST(HettleKern, LoadInstallsTheSourceAndLiftsLowHarmonics)
{
    Ordner o;
    const fs::path datei = o.p / "my bass loop 01.wav";
    schreibe(datei, 110.0, 1.0);
    // A value of 0.3 is lifted to 0.88 and echoed, so two echoes arrive. 0.6 is high enough to
    // stay, which leaves the echo of parameter 0 alone.
    struct Fall { float harm; float harmDanach; size_t echos; } faelle[] = { { 0.3f, 0.88f, 2 }, { 0.6f, 0.6f, 1 } };
    for (const auto& f : faelle) {
        auto k = neu();
        Echos e;
        e.an(*k);
        // Set after the callback is attached: the echo counts below show that setzeParam itself
        // does not echo.
        k->setzeParam(3, f.harm);
        k->extra("sample", datei.string());
        k->ladenAbwarten();
        EXPECT_EQ(feld(*k, "loadState"), "2");
        EXPECT_EQ(feld(*k, "userName"), "MY BASS LO");
        EXPECT_EQ(feld(*k, "userValid"), "1");
        EXPECT_EQ(k->kern.leseParam(0), 6.0f);
        EXPECT_FLOAT_EQ(k->kern.leseParam(3), f.harmDanach);
        ASSERT_EQ(e.liste.size(), f.echos);
        EXPECT_EQ(e.liste[0], std::make_pair(0, 6.0f));
        if (f.echos == 2) {
            EXPECT_EQ(e.liste[1], std::make_pair(3, 0.88f));
        }
        // The source plays: a note renders finite, audible samples.
        k->extra("note_on", "45:1");
        std::vector<float> l(512), r(512);
        float spitze = 0;
        for (int b = 0; b < 40; ++b) {
            k->rechne(l.data(), r.data(), 512);
            for (int i = 0; i < 512; ++i) {
                // Checked before the peak is taken, because std::max would pass over a NaN and
                // hide it.
                ASSERT_TRUE(std::isfinite(l[size_t(i)]) && std::isfinite(r[size_t(i)]));
                spitze = std::max(spitze, std::fabs(l[size_t(i)]));
            }
        }
        EXPECT_GT(spitze, 0.001f);
        const std::string z = k->zustand();
        EXPECT_NE(z.find(";un=MY BASS LO;"), std::string::npos) << z.substr(0, 80);
    }
}

TEST(HettleKern, SecondQuickLoadWaitsForTheFirstAndOnlyItBecomesTheSource)
{
    Ordner o;
    const fs::path a = o.p / "first.wav", b = o.p / "second.flac";
    // Twenty seconds of audio keep the first load busy long enough for the status checks and for
    // the second request to arrive during it.
    schreibe(a, 55.0, 20.0);
    schreibe(b, 220.0, 0.5);
    auto k = neu();
    k->extra("sample", a.string());
    EXPECT_EQ(feld(*k, "loadState"), "1");
    EXPECT_EQ(feld(*k, "userName"), "LOADING...");
    // This key starts a load just as sample does.
    k->extra("datei", b.string());
    // The first loader has ended without a word: the status is the second load's.
    const std::string zwischen = feld(*k, "userName");
    // The second file is short and may already be done, so both its states are accepted. The name
    // FIRST would mean that the replaced load still got through.
    EXPECT_TRUE(zwischen == "LOADING..." || zwischen == "SECOND") << zwischen;
    k->ladenAbwarten();
    EXPECT_EQ(feld(*k, "userName"), "SECOND");
    // The same as a kernel that only ever loaded the second file.
    auto nur = neu();
    nur->extra("sample", b.string());
    nur->ladenAbwarten();
    const std::string za = k->zustand(), zb = nur->zustand();
    // Only the part before the separator is compared. It belongs to the engine, while the
    // browser's part behind it may differ between the two kernels.
    EXPECT_EQ(za.substr(0, za.find('\x1e')), zb.substr(0, zb.find('\x1e')));
}

TEST(HettleKern, CorruptEmptyOrMissingFilesShowLoadErrAndChangeNothing)
{
    Ordner o;
    const fs::path gut = o.p / "good.wav";
    schreibe(gut, 110.0, 0.5);
    const fs::path leer = o.p / "empty.wav", kaputt = o.p / "broken.wav", kurz = o.p / "cut.flac";
    std::ofstream(leer).close();
    {
        std::ofstream f(kaputt, std::ios::binary);
        f << "RIFF\x10\0\0\0WAVEfmt garbage that is no audio at all";
    }
    {
        // A FLAC header with its audio cut away.
        schreibe(o.p / "full.flac", 110.0, 0.5);
        std::ifstream in(o.p / "full.flac", std::ios::binary);
        std::string s((std::istreambuf_iterator<char>(in)), {});
        std::ofstream(kurz, std::ios::binary) << s.substr(0, 40);
    }
    // Besides the damaged files, a missing one and a path that is not absolute take the same error
    // path.
    for (const fs::path& p : { leer, kaputt, kurz, o.p / "missing.wav", fs::path("relative.wav") }) {
        auto k = neu();
        // A good source is loaded first, so that the comparison of state texts can show it
        // survives the failure.
        k->extra("sample", gut.string());
        k->ladenAbwarten();
        // Both values differ from what a successful load leaves behind, 6 and 0.88, so a failed
        // load that touched them would be noticed.
        k->setzeParam(0, 2.0f);
        k->setzeParam(3, 0.3f);
        // Attached after the good load, whose own echoes would otherwise fill the list.
        Echos e;
        e.an(*k);
        const std::string vorher = k->zustand();
        k->extra("sample", p.string());
        k->ladenAbwarten();
        EXPECT_EQ(feld(*k, "loadState"), "3") << p;
        EXPECT_EQ(feld(*k, "userName"), "LOAD ERR") << p;
        EXPECT_EQ(k->kern.leseParam(0), 2.0f);
        EXPECT_FLOAT_EQ(k->kern.leseParam(3), 0.3f);
        EXPECT_TRUE(e.liste.empty());
        const std::string nachher = k->zustand();
        EXPECT_EQ(nachher.substr(0, nachher.find('\x1e')), vorher.substr(0, vorher.find('\x1e'))) << p;
    }
}

TEST(HettleKern, EmptySampleValueIsIgnoredAndOtherKeysReachTheEngine)
{
    auto k = neu();
    // An empty path must not start a load, or the status would change to 1 or 3.
    k->extra("sample", "");
    k->extra("datei", "");
    EXPECT_EQ(feld(*k, "loadState"), "0");
    EXPECT_EQ(feld(*k, "userName"), "DROP WAV");
    k->extra("note_on", "45:1");
    std::vector<float> l(512), r(512);
    // Page commands wait for the next block, so the display is read only after rendering one.
    k->rechne(l.data(), r.data(), 512);
    EXPECT_EQ(feld(*k, "note"), "45");
    k->extra("scale", "5");
    k->rechne(l.data(), r.data(), 512);
    EXPECT_EQ(feld(*k, "fbScale"), "5");
}

TEST(HettleKern, DestroyingDuringALoadWaitsAndInstallsNothing)
{
    Ordner o;
    const fs::path a = o.p / "long.wav";
    schreibe(a, 55.0, 20.0);
    int abgebrochen = 0;
    // Thread timing varies, so the immediate destruction is tried three times and one cut-off load
    // is enough. The longer delays hit later stages of the load, and there either outcome is
    // allowed.
    for (int ms : { 0, 0, 0, 2, 20, 200 }) {
        // Declared before the kernel, so the list still exists if an echo arrives while the
        // destructor waits for the loader.
        Echos e;
        auto k = neu();
        e.an(*k);
        k->extra("sample", a.string());
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        k.reset();
        // Cut short, a load echoes nothing; one that ended before has echoed
        // its whole result (Source first).
        if (e.liste.empty()) {
            // Counts only loads cut off without a delay; the comparison adds 1 or 0.
            abgebrochen += ms == 0;
        } else {
            EXPECT_EQ(e.liste[0], std::make_pair(0, 6.0f)) << ms;
        }
    }
    // A 20-second file does not load in the moment before the destructor runs.
    EXPECT_GE(abgebrochen, 1);
}

TEST(HettleKern, BrowserPartOfTheStateText)
{
    Ordner o;
    const fs::path a = o.p / "loop.wav";
    schreibe(a, 110.0, 0.5);
    // True once the condition has held: the folder browser works on, so a second look may differ.
    auto warte = [](const std::function<bool()>& f) {
        // Looks again each millisecond and gives up after 5000 tries, at least five seconds.
        for (int i = 0; i < 5000; ++i) {
            if (f()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    };
    auto k = neu();
    k->extra("sample", a.string());
    k->ladenAbwarten();
    // The fields are separated by the character 1f. The literal is split before the 0, which would
    // otherwise be read as a further digit of the hex escape.
    k->extra("ordner", "scan\x1f" "0\x1f" + o.p.string());
    // The browser's part is whole once its scan has marked the loaded file.
    ASSERT_TRUE(warte([&] {
        // One text serves both searches, and the file name must stand behind the separator, since
        // the engine's part could not prove that the scan is done.
        const std::string t = k->zustand();
        const size_t s = t.find('\x1e');
        return s != std::string::npos && t.find("loop.wav", s) != std::string::npos;
    }));
    const std::string z = k->zustand();
    const size_t trenner = z.find('\x1e');
    EXPECT_EQ(z.compare(0, 6, "HETL4;"), 0);
    EXPECT_NE(z.find(o.p.string(), trenner), std::string::npos);
    // Both parts come back.
    auto b = neu();
    b->setzeZustand(z);
    // The whole text has to match, browser part included. That part is rebuilt in its own time,
    // hence the polling.
    EXPECT_TRUE(warte([&] { return b->zustand() == z; })) << b->zustand().substr(0, 40);
    b->ladenAbwarten();
    EXPECT_EQ(feld(*b, "userName"), "LOOP");
    // Without the separator the engine restores and the browser slot empties.
    b->setzeZustand(z.substr(0, trenner));
    // The saved text now ends without a separator as well, so an empty browser slot leaves no
    // trace in it.
    EXPECT_EQ(b->zustand(), z.substr(0, trenner));
    EXPECT_EQ(feld(*b, "userName"), "LOOP");
}

// The audio thread renders while loads, page commands, display and state
// reads run on the message thread (run under ThreadSanitizer in CI).
TEST(HettleKern, LoadsWhileTheAudioThreadRenders)
{
    Ordner o;
    const fs::path a = o.p / "one.wav", b = o.p / "two.flac";
    schreibe(a, 110.0, 0.5);
    schreibe(b, 82.5, 0.5);
    auto k = neu();
    std::atomic<bool> halt { false };
    // The audio thread only notes a bad sample here; the check itself is made on the test's thread
    // after the join.
    std::atomic<bool> endlich { true };
    std::thread audio([&] {
        std::vector<float> l(256), r(256);
        int n = 0;
        while (!halt.load()) {
            // A new note every 40 blocks. n % 12 is then 0, 4 or 8, so the keys are 45, 49 and 53.
            if (n % 40 == 0) {
                qivtarn::Note e;
                e.art = qivtarn::Note::An;
                e.hoehe = uint8_t(45 + n % 12);
                e.staerke = 100;
                k->note(e);
            }
            // Notes, bends and rendering stay on this one thread; the loop below uses only the
            // calls meant for the message thread.
            k->bendLaufend(45, float(n % 5) * 0.1f);
            k->rechne(l.data(), r.data(), 256);
            for (float x : l)
                if (!std::isfinite(x)) endlich.store(false);
            ++n;
        }
    });
    // The files alternate without waiting, so a request can arrive while the load before it is
    // still running. The last one, i = 5, is two.flac, which decides the name expected at the end.
    for (int i = 0; i < 6; ++i) {
        k->extra("sample", (i % 2 ? b : a).string());
        k->extra("note_on", "50:0.7");
        k->extra("scale", std::to_string(i));
        EXPECT_FALSE(k->anzeige().empty());
        EXPECT_EQ(k->zustand().compare(0, 6, "HETL4;"), 0);
    }
    k->ladenAbwarten();
    // The thread must be joined before the test returns, because it uses the kernel and both flags
    // by reference.
    halt.store(true);
    audio.join();
    EXPECT_TRUE(endlich.load());
    EXPECT_EQ(feld(*k, "userName"), "TWO");
}

} // namespace
