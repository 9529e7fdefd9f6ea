// Compressed files whose header claims far more audio than they hold, and
// files that hold only their header: every loader sizes its memory by the
// audio that really decodes, and a file without a single frame is unreadable.
// Each load runs in a child process so that its peak memory can be measured.
#include "CantilEinlesen.h"
#include "Dateien.h"
#include "FfmpegFormat.h"
#include "SampleScan.h"
#include "LuegenKoepfe.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qivvst;
using namespace luegen;

namespace {

struct TempOrdner {
    juce::File ordner;
    TempOrdner()
        : ordner(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getNonexistentChildFile("qivkopflaenge", "", false))
    {
        ordner.createDirectory();
    }
    ~TempOrdner() { ordner.deleteRecursively(); }
    std::string pfad(const std::string& name) const { return ordner.getChildFile(name).getFullPathName().toStdString(); }
};

struct Ergebnis {
    bool ok = false;
    int64_t frames = 0;
    double sekunden = 0;
    double spitzeMB = 0;   // the child's peak resident memory
    char text[256] = {};
};

// Runs arbeit in a child process and reports what it returned, its time and peak memory.
Ergebnis imKind(const std::function<bool(int64_t&, std::string&)>& arbeit)
{
    int rohr[2];
    EXPECT_EQ(::pipe(rohr), 0);
    const pid_t kind = ::fork();
    if (kind == 0) {
        ::close(rohr[0]);
        Ergebnis e;
        std::string text;
        const auto t0 = std::chrono::steady_clock::now();
        e.ok = arbeit(e.frames, text);
        e.sekunden = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::snprintf(e.text, sizeof e.text, "%s", text.c_str());
        const ssize_t n = ::write(rohr[1], &e, sizeof e);
        ::_exit(n == ssize_t(sizeof e) ? 0 : 1);
    }
    ::close(rohr[1]);
    Ergebnis e;
    const ssize_t n = ::read(rohr[0], &e, sizeof e);
    ::close(rohr[0]);
    int status = 0;
    rusage nutzung{};
    EXPECT_EQ(::wait4(kind, &status, 0, &nutzung), kind);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(n, ssize_t(sizeof e));
    e.spitzeMB = double(nutzung.ru_maxrss) / 1024.0;
    return e;
}

Ergebnis lade(const std::string& pfad, bool mono)
{
    return imKind([&](int64_t& frames, std::string& text) {
        GeladeneDatei g;
        const bool ok = g.laden(pfad, mono);
        frames = int64_t(g.links.size());
        text = g.fehler();
        return ok;
    });
}

} // namespace

// Each lying file against its honest original: the same audio, no more memory.
TEST(KopfLaenge, LuegendeKoepfeKostenNurIhrenEchtenTon)
{
    TempOrdner t;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    struct Fall {
        const char* name;
        std::string ehrlich;
        std::function<void(std::vector<uint8_t>&)> luege;
        double sekunden;    // the real length
        int64_t toleranz;   // frames: a codec's start and end padding
    };
    const std::vector<Fall> faelle = {
        {"FLAC", mitJuce(t.pfad("ehrlich.flac"), flac, 16, 96000),
         [](std::vector<uint8_t>& b) { setzeFlacFrames(b, (uint64_t(1) << 28) - 16); }, 2.0, 0},
        {"FLAC past 2^32", mitJuce(t.pfad("ehrlich2.flac"), flac, 16, 96000),
         [](std::vector<uint8_t>& b) { setzeFlacFrames(b, (uint64_t(1) << 32) + 96000); }, 2.0, 0},
        {"Ogg Vorbis", mitJuce(t.pfad("ehrlich.ogg"), ogg, 16, 96000),
         [](std::vector<uint8_t>& b) { setzeOggEnde(b, (uint64_t(1) << 28) - 16); }, 2.0, 2048},
        {"MP3", mitFfmpeg(t.pfad("ehrlich.mp3"), "-c:a libmp3lame -b:a 128k", 3.0),
         [](std::vector<uint8_t>& b) { setzeMp3Frames(b, 200000); }, 3.0, 1152 + 2 * 1105},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        ASSERT_FALSE(f.ehrlich.empty());
        auto bytes = lies(f.ehrlich);
        f.luege(bytes);
        const std::string luegner = f.ehrlich + ".luege" + juce::File(f.ehrlich).getFileExtension().toStdString();
        schreibe(luegner, bytes);
        for (bool mono : {false, true}) {
            const Ergebnis e = lade(f.ehrlich, mono), l = lade(luegner, mono);
            ASSERT_TRUE(e.ok) << e.text;
            ASSERT_TRUE(l.ok) << l.text;
            const double soll = f.sekunden * 48000.0;
            EXPECT_NEAR(double(e.frames), soll, double(f.toleranz) + 1.0);
            EXPECT_NEAR(double(l.frames), soll, double(f.toleranz) + 1.0);
            EXPECT_LT(l.spitzeMB, e.spitzeMB + 50.0) << "honest " << e.spitzeMB << " MB";
            EXPECT_LT(l.sekunden, std::max(1.0, 3.0 * e.sekunden));
            std::printf("%-15s mono %d: honest %.0f MB %.3f s, lying %.0f MB %.3f s\n", f.name, int(mono),
                        e.spitzeMB, e.sekunden, l.spitzeMB, l.sekunden);
        }
        // The sample index analyses the real audio: its length, and its pitch as the honest file's.
        std::vector<uint8_t> se, sl;
        std::string fe, fl;
        ASSERT_TRUE(ohr::Scanner::analysiereDatei(f.ehrlich, se, fe)) << fe;
        ASSERT_TRUE(ohr::Scanner::analysiereDatei(luegner, sl, fl)) << fl;
        EXPECT_NEAR(ohr::leseF32(sl.data(), ohr::feld::dauer), f.sekunden, 0.05);
        EXPECT_NEAR(ohr::leseF32(sl.data(), ohr::feld::f0), ohr::leseF32(se.data(), ohr::feld::f0), 0.01);
        EXPECT_EQ(sl[ohr::feld::klasse], se[ohr::feld::klasse]);
        // The reader itself reports the decoded length, whoever opens it.
        juce::AudioFormatManager formate;
        registriereFormate(formate);
        std::unique_ptr<juce::AudioFormatReader> r(formate.createReaderFor(juce::File(luegner)));
        ASSERT_NE(r, nullptr);
        EXPECT_NEAR(double(r->lengthInSamples), f.sekunden * r->sampleRate, double(f.toleranz) + 1.0);
    }
}

// A header with no frames after it is an unreadable file to the loader and a
// defect to the sample index, like a cut MP3 or Ogg file.
TEST(KopfLaenge, NurKopfIstUnlesbar)
{
    TempOrdner t;
    juce::FlacAudioFormat flac;
    const std::string voll = mitJuce(t.pfad("voll.flac"), flac, 16, 96000);
    ASSERT_FALSE(voll.empty());
    auto bytes = lies(voll);
    const size_t kopf = flacMetadatenEnde(bytes);
    ASSERT_LT(kopf, bytes.size());
    struct Fall {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Fall> faelle;
    faelle.push_back({"kopf.flac", std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(kopf))});
    // STREAMINFO alone, marked as the last block, with and without a length.
    std::vector<uint8_t> info(bytes.begin(), bytes.begin() + 42);
    info[4] |= 0x80;
    faelle.push_back({"info.flac", info});
    setzeFlacFrames(info, 0);
    faelle.push_back({"info_ohne_laenge.flac", info});
    // A few bytes of the first frame: its header, no whole frame.
    faelle.push_back({"angeschnitten.flac", std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(kopf) + 12)});
    t.ordner.getChildFile("text.flac").replaceWithText("not audio, only named so");

    GeladeneDatei g;
    ASSERT_FALSE(g.laden(t.pfad("text.flac"), false));
    const std::string unlesbar = g.fehler();
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        schreibe(t.pfad(f.name), f.bytes);
        GeladeneDatei d;
        EXPECT_FALSE(d.laden(t.pfad(f.name), false));
        EXPECT_EQ(d.fehler(), unlesbar);
        EXPECT_TRUE(d.links.empty());
        std::vector<uint8_t> satz;
        std::string fehler;
        EXPECT_FALSE(ohr::Scanner::analysiereDatei(t.pfad(f.name), satz, fehler));
        EXPECT_FALSE(fehler.empty());
    }
    // The whole file still loads and indexes.
    GeladeneDatei d;
    ASSERT_TRUE(d.laden(voll, false)) << d.fehler();
    EXPECT_EQ(d.links.size(), 96000u);
    std::vector<uint8_t> satz;
    std::string fehler;
    EXPECT_TRUE(ohr::Scanner::analysiereDatei(voll, satz, fehler)) << fehler;
}

// The voice-set import with a lying file in its folder: as fast and as small
// as with the honest one.
TEST(KopfLaenge, ImportMitLuegendemKopf)
{
    TempOrdner t;
    juce::FlacAudioFormat flac;
    juce::File(t.pfad("ehrlich")).createDirectory();
    juce::File(t.pfad("luege")).createDirectory();
    const std::string ehrlich = mitJuce(t.pfad("ehrlich/take.flac"), flac, 16, 96000);
    ASSERT_FALSE(ehrlich.empty());
    auto bytes = lies(ehrlich);
    setzeFlacFrames(bytes, (uint64_t(1) << 28) - 16);
    schreibe(t.pfad("luege/take.flac"), bytes);
    auto importiere = [&](const std::string& ordner) {
        return imKind([&](int64_t&, std::string& text) {
            CantilEinleseLauf lauf;
            return cantilEinlesen(t.pfad(ordner), t.pfad(ordner + "_slot"), lauf, text, {});
        });
    };
    const Ergebnis e = importiere("ehrlich"), l = importiere("luege");
    EXPECT_EQ(l.ok, e.ok);
    EXPECT_EQ(std::string(l.text), std::string(e.text));
    EXPECT_LT(l.spitzeMB, e.spitzeMB + 100.0) << "honest " << e.spitzeMB << " MB";
    EXPECT_LT(l.sekunden, std::max(1.0, 3.0 * e.sekunden));
    std::printf("import: honest %.0f MB %.3f s, lying %.0f MB %.3f s (%s)\n", e.spitzeMB, e.sekunden, l.spitzeMB,
                l.sekunden, l.text);
}
