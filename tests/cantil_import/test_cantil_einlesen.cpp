// The Cantil import run end to end on folders of synthetic takes.
#include "CantilEinlesen.h"
#include "CantilImportIntern.h"
#include "CantilSatzLesen.h"
#include "CantilTakes.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using namespace qivvst;
using namespace cantiltest;
namespace fs = std::filesystem;

// The unnamed namespace keeps this type apart from others of the same name in the test program.
// The folder and everything in it go when the object does.
struct TempOrdner {
    fs::path p;
    TempOrdner()
    {
        char muster[] = "/tmp/cantil_lauf_XXXXXX";
        p = mkdtemp(muster);
    }
    ~TempOrdner()
    {
        std::error_code ec;
        fs::remove_all(p, ec);
    }
};

std::string lies(const fs::path& p)
{
    // A missing file reads as an empty string, so a comparison of two reads means something only
    // when the file is known to exist.
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// A take of held notes with short rests, at the given rate.
std::vector<float> take(std::vector<double> noten, double rate)
{
    // A pitch of -1 is a rest. The rest after each note keeps neighbouring tones apart, even equal
    // ones. Four notes last 0.15 + 4 × 0.82 = 3.43 s.
    std::vector<Abschnitt> teile = {{0.15, -1}};
    for (double n : noten) {
        teile.push_back({0.7, n});
        teile.push_back({0.12, -1});
    }
    return singe(teile, rate);
}

// The keys of the top-level object, in order.
std::vector<std::string> schluessel(const std::string& json)
{
    // A small scanner for compact JSON, not a parser: it expects no blank before a colon and no
    // escaped quotes. For {"a":1,"b":{"c":2}} it returns a and b, because c lies at depth 2.
    std::vector<std::string> k;
    int tiefe = 0;
    for (size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '{' || c == '[') ++tiefe;
        if (c == '}' || c == ']') --tiefe;
        if (c == '"') {
            const size_t e = json.find('"', i + 1);
            if (tiefe == 1 && json[e + 1] == ':') k.push_back(json.substr(i + 1, e - i - 1));
            // Jumping to the closing quote keeps brackets inside strings from changing the depth.
            i = e;
        }
    }
    return k;
}

TEST(CantilEinlesen, FolderToSetAndReport)
{
    TempOrdner t;
    const fs::path takes = t.p / "Alto Takes";
    fs::create_directories(takes);
    // The two good takes share note 55, so the set ends up with six different notes: 52, 53, 55,
    // 57, 59 and 60.
    schreibeWav((takes / "eins.wav").string(), take({52, 55, 57, 60}, 48000), 48000);
    schreibeWav((takes / "zwei.wav").string(), take({53, 55, 59}, 44100), 44100);
    schreibeWav((takes / "kurz.wav").string(), singe({{0.2, 57}}), 48000); // no candidate, no error
    std::ofstream(takes / "kaputt.wav") << "not a wave file";
    CantilEinleseLauf lauf;
    std::atomic<bool> fertig{false};
    float groesster = 0;
    bool faellt = false, sah985 = false;
    // Polls the run from a second thread, as a display would. The flag fertig is atomic because
    // both threads use it; the plain variables are read here only after the join.
    std::thread beobachter([&] {
        while (!fertig.load()) {
            const float f = lauf.fortschritt.load();
            if (f < groesster) faellt = true;
            groesster = std::max(groesster, f);
            if (lauf.statusKopie() == "writing" && f >= 0.985f) sah985 = true;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::string fehler;
    const bool ok = cantilEinlesen(takes.string(), (t.p / "slot").string(), lauf, fehler, CantilEinleseOptionen{});
    // The thread must be stopped and joined before the first ASSERT, since destroying a joinable
    // std::thread ends the program.
    fertig = true;
    beobachter.join();
    ASSERT_TRUE(ok) << fehler;
    EXPECT_EQ(tlStop, nullptr);
    EXPECT_FALSE(faellt);
    // The writing phase can fall between two polls, so the final value is accepted instead.
    EXPECT_TRUE(sah985 || lauf.fortschritt.load() == 1.0f);
    EXPECT_EQ(lauf.fortschritt.load(), 1.0f);
    EXPECT_EQ(lauf.statusKopie(), "done");
    // All four files count, including the one too short for a tone and the one that cannot be
    // read.
    EXPECT_EQ(lauf.dateien.load(), 4);
    const std::string bericht = lauf.berichtKopie();
    EXPECT_EQ(schluessel(bericht),
              (std::vector<std::string>{"dateien", "kandidaten", "toene", "noten_mit_toenen", "noten_spielbar", "raus",
                                        "lesefehler", "bereich", "kons", "kons_gefunden", "ziel_rms_dbfs", "dauer_s",
                                        "laufzeit_s"}));
    EXPECT_NE(bericht.find("\"bereich\":\"52-60 (MIDI)\""), std::string::npos) << bericht;
    // The count of read errors appears twice in the report: inside the nested object, followed by
    // "spitze", and again at the top level, right after that object closes.
    EXPECT_NE(bericht.find("\"lesefehler\":1,\"spitze\""), std::string::npos) << bericht;
    EXPECT_NE(bericht.find("},\"lesefehler\":1,"), std::string::npos) << bericht;
    EXPECT_EQ(lauf.notenImSatz.load(), 6);
    // the written map reads back against the written audio
    const std::string karte = lies(t.p / "slot" / kDateiSetJson);
    const std::string wav = lies(t.p / "slot" / kDateiSetWav);
    // The header takes 44 bytes and each mono frame 3, so this is the frame count the map has to
    // match.
    const int64_t frames = int64_t(wav.size() - 44) / 3;
    qivtarn::CantilSatzRoh roh;
    ASSERT_TRUE(qivtarn::cantilSatzLesen(karte, frames, roh, fehler)) << fehler;
    EXPECT_EQ(int(roh.toene.size()), lauf.imSatz.load());
    EXPECT_EQ(roh.frames, frames);
    for (const auto& ton : roh.toene) {
        // 64 zero frames after each tone
        for (int64_t i = ton.a + ton.l; i < ton.a + ton.l + 64; ++i)
            ASSERT_EQ(wav.substr(size_t(44 + 3 * i), 3), std::string(3, '\0')) << ton.a;
        // The middle of the tone must carry sound; otherwise a silent file would pass the check
        // for zero frames.
        EXPECT_NE(wav.substr(size_t(44 + 3 * (ton.a + ton.l / 2)), 3), std::string(3, '\0'));
    }
    // Singers are named after the files that gave tones, so kurz and kaputt are missing.
    EXPECT_EQ(roh.saenger, (std::vector<std::string>{"eins", "zwei"}));
    EXPECT_EQ(lies(t.p / "slot" / kDateiName), "Alto Takes\n");
}

TEST(CantilEinlesen, EarlyEndsAndLimits)
{
    TempOrdner t;
    CantilEinleseLauf lauf;
    std::string fehler;
    EXPECT_FALSE(cantilEinlesen((t.p / "fehlt").string(), (t.p / "slot").string(), lauf, fehler, {}));
    EXPECT_EQ(fehler, "import: folder not found");
    // After an early end the status keeps the name of the stage that was reached.
    EXPECT_EQ(lauf.statusKopie(), "scanning folder");
    fs::create_directories(t.p / "leer");
    CantilEinleseLauf l2;
    EXPECT_FALSE(cantilEinlesen((t.p / "leer").string(), (t.p / "slot").string(), l2, fehler, {}));
    EXPECT_EQ(fehler, "no audio files in that folder");
    // only an unreadable file
    fs::create_directories(t.p / "kaputt");
    std::ofstream(t.p / "kaputt" / "a.wav") << "RIFF nonsense";
    CantilEinleseLauf l3;
    EXPECT_FALSE(cantilEinlesen((t.p / "kaputt").string(), (t.p / "slot").string(), l3, fehler, {}));
    // The unreadable file still counts as one of the files searched; the run goes on to selecting
    // and ends there for lack of tones.
    EXPECT_EQ(fehler, "no straight sung tones in 1 files");
    EXPECT_EQ(l3.statusKopie(), "selecting");
    // None of the three failed runs may have created the target folder.
    EXPECT_FALSE(fs::exists(t.p / "slot"));
    // a file limit of three of five; a single file as the folder
    fs::create_directories(t.p / "fuenf");
    const auto x = take({57}, 48000);
    for (const char* n : {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav"}) schreibeWav((t.p / "fuenf" / n).string(), x, 48000);
    CantilEinleseLauf l4;
    CantilEinleseOptionen drei;
    drei.dateiGrenze = 3;
    ASSERT_TRUE(cantilEinlesen((t.p / "fuenf").string(), (t.p / "slot").string(), l4, fehler, drei)) << fehler;
    EXPECT_EQ(l4.dateien.load(), 3);
    EXPECT_NE(l4.berichtKopie().find("{\"dateien\":3,"), std::string::npos);
    CantilEinleseLauf l5;
    ASSERT_TRUE(cantilEinlesen((t.p / "fuenf" / "a.wav").string(), (t.p / "slot2").string(), l5, fehler, {})) << fehler;
    EXPECT_EQ(l5.dateien.load(), 1);
    // The name comes from the whole file name with the dot turned into a blank, so the extension
    // stays.
    EXPECT_EQ(lies(t.p / "slot2" / kDateiName), "a wav\n");
    EXPECT_EQ(tlStop, nullptr);
}

TEST(CantilEinlesen, CancelWhileCheckingLeavesTheSlot)
{
    TempOrdner t;
    fs::create_directories(t.p / "takes");
    schreibeWav((t.p / "takes" / "a.wav").string(), take({55, 57, 59, 60, 62}, 48000), 48000);
    // a slot that holds a set already
    CantilEinleseLauf l0;
    std::string fehler;
    // The first run has to succeed so that the cancelled one finds a set to preserve.
    ASSERT_TRUE(cantilEinlesen((t.p / "takes").string(), (t.p / "slot").string(), l0, fehler, {})) << fehler;
    const std::string vorher = lies(t.p / "slot" / kDateiSetJson);
    CantilEinleseLauf lauf;
    std::atomic<bool> fertig{false};
    std::thread abbrecher([&] {
        while (!fertig.load()) {
            // rfind with position 0 tests for a prefix, so the status may carry more text after
            // the word.
            if (lauf.statusKopie().rfind("checking", 0) == 0) lauf.abbrechen = true;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    const bool ok = cantilEinlesen((t.p / "takes").string(), (t.p / "slot").string(), lauf, fehler, {});
    // Set on every outcome, so the polling loop ends even if the run was never cancelled.
    fertig = true;
    abbrecher.join();
    EXPECT_FALSE(ok);
    EXPECT_EQ(fehler, "import cancelled");
    EXPECT_EQ(lauf.statusKopie(), "cancelled");
    EXPECT_EQ(lies(t.p / "slot" / kDateiSetJson), vorher);
    // Both runs read the same takes, so an equal map alone would not prove much. A finished second
    // import would have moved the first set into this folder.
    EXPECT_FALSE(fs::exists(t.p / "slot" / kOrdnerFrueher));
    EXPECT_EQ(tlStop, nullptr);
}

TEST(CantilEinlesen, M4aTakeLikeItsWavTwin)
{
    // The encoder is an outside program, so the test is skipped where the shell cannot find it.
    if (std::system("command -v ffmpeg > /dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg not installed";
    TempOrdner t;
    fs::create_directories(t.p / "wav");
    fs::create_directories(t.p / "m4a");
    schreibeWav((t.p / "wav" / "a.wav").string(), take({55, 57, 60}, 48000), 48000);
    // The single quotes keep the shell from splitting the paths.
    const std::string befehl = "ffmpeg -loglevel error -y -i '" + (t.p / "wav" / "a.wav").string() + "' -c:a aac -b:a 192k '" +
                               (t.p / "m4a" / "a.m4a").string() + "'";
    ASSERT_EQ(std::system(befehl.c_str()), 0);
    CantilEinleseLauf a, b;
    std::string fehler;
    ASSERT_TRUE(cantilEinlesen((t.p / "wav").string(), (t.p / "s1").string(), a, fehler, {})) << fehler;
    ASSERT_TRUE(cantilEinlesen((t.p / "m4a").string(), (t.p / "s2").string(), b, fehler, {})) << fehler;
    // AAC is lossy, so the twins are compared by their number of tones and notes and not by their
    // samples.
    EXPECT_EQ(a.imSatz.load(), b.imSatz.load());
    EXPECT_EQ(a.notenImSatz.load(), b.notenImSatz.load());
}

} // namespace
