// The analysis context through its natives and prelude, on real files.
#include "Dateien.h"
#include "Einb.h"
#include "Fixturen.h"
#include "SampleScan.h"
#include "Weckverzug.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using qivvst::ohr::Eingebettet;
using qivvst::ohr::Kontext;
using qivvst::ohr::Modultabelle;

namespace {

constexpr double kZweiPi = 6.283185307179586476925286766559;

// Runs one expression and returns the message it throws, or "kein Fehler". The script catches its
// own exceptions, so auswerten() still succeeds for them; the "Abbruch: " prefix marks a script
// that did not run to its end or could not be run.
std::string fehlerVon(Kontext& k, const std::string& ausdruck)
{
    std::string r;
    const bool gut = k.auswerten("try { " + ausdruck + "; return 'kein Fehler'; } catch (e) { return e.message; }", r);
    return gut ? r : "Abbruch: " + r;
}

// The text is a function body and needs its own return. The value travels as JSON text, because
// auswerten() hands back a string.
juce::var json(Kontext& k, const std::string& text)
{
    std::string r;
    EXPECT_TRUE(k.auswerten("return JSON.stringify((function(){ " + text + " })());", r)) << r;
    return juce::JSON::parse(juce::String(r));
}

// Builds a script body for json() that reads the file once and returns its figures, four samples
// and a peak. The index 777777 is taken modulo the length so that it exists in short windows too.
// The peak leaves out 4800 samples at each end, 0.1 s at 48 kHz, where codecs ring; a window too
// short for that gives 0.
std::string lies(const std::string& pfad, double sek)
{
    return "const a = __nat.readAudio('" + pfad + "', " + std::to_string(sek)
           + "); const m = a.mono; return {sr: a.sr, ch: a.ch, frames: a.frames, total: a.total, n: m.length,"
             " s: [m[0], m[1], m[777777 % m.length], m[m.length - 1]], peak: m.subarray(4800, m.length - 4800).reduce((p, v) => Math.max(p, Math.abs(v)), 0)};";
}

float links(long i) { return static_cast<float>(0.5 * std::sin(kZweiPi * 440.0 * double(i) / 48000.0)); }
// A slow cosine with an offset, unlike the left channel in every way, so that reading one channel
// alone or mixing with wrong weights shows up in the sample checks.
float rechts(long i) { return static_cast<float>(0.25 * std::cos(kZweiPi * 3.0 * double(i) / 48000.0) + 0.1); }

const std::string& dreiMinuten()
{
    // 8640000 frames are 180 s at 48 kHz. The static makes the large file once, on first use, for
    // the tests that share it; the path is empty if the writer could not be made.
    static const std::string p = fixtur::wav("drei.wav", 48000, 2, 8640000,
                                             [](int c, long i) { return c == 0 ? links(i) : rechts(i); });
    return p;
}

// A table of our own: the built-in one with some texts replaced.
struct EigeneTabelle {
    // The texts are owned here and the table t refers to their buffers. They are declared before t
    // so that they are filled first, and the object has to stay alive and in place while a Kontext
    // uses the table.
    std::string vorspann, kern, ml;
    Modultabelle t;
    EigeneTabelle(std::string v, std::string kernText, std::string mlText)
        : vorspann(std::move(v)), kern(std::move(kernText)), ml(std::move(mlText)), t(qivvst::ohr::eingebauteTabelle())
    {
        // An empty text means that the built-in one is kept. The changes go into this object's own
        // copy of the table, so other contexts are not affected.
        if (!vorspann.empty())
            t.vorspann = Eingebettet{"ohr-vorspann", vorspann.data(), vorspann.size()};
        for (auto& m : t.module) {
            if (!kern.empty() && std::string(m.name) == "analyse_kern.js")
                m = Eingebettet{m.name, kern.data(), kern.size()};
            if (!ml.empty() && std::string(m.name) == "ml_kern.js")
                m = Eingebettet{m.name, ml.data(), ml.size()};
        }
    }
};

// The made files go with the test run.
struct Aufraeumen : ::testing::Environment {
    void TearDown() override { juce::File(fixtur::ordner()).deleteRecursively(); }
};
// The initialiser runs before main and registers the clean-up; googletest takes ownership of the
// object, so nothing here deletes it.
const auto* const kAufraeumen = ::testing::AddGlobalTestEnvironment(new Aufraeumen);

} // namespace

TEST(Kontext, NativesFailWithTheirTexts)
{
    Kontext k(nullptr);
    ASSERT_EQ(k.fehler(), "");
    const std::string fehlt = fixtur::ordner() + "/fehlt.wav";
    const std::string text = fixtur::ordner() + "/text.wav";
    // The name ends in .wav but the content is plain text, so the reader has to refuse it by
    // content.
    juce::File(text).replaceWithText("kein Klang");
    // The texts are compared exactly. lese() names just the last part of the path, groesse() the
    // whole path. readAudio() without a second argument is a wrong call and is reported before the
    // missing file is; with the argument, a missing file, plain text, a relative path and a device
    // all get the same text.
    struct Fall {
        std::string ausdruck, erwartet;
    } faelle[] = {
        {"__nat.quelle()", "quelle: Name fehlt"},
        {"__nat.quelle('x')", "unbekanntes Modul: x"},
        {"__nat.lese()", "lese: Pfad fehlt"},
        {"__nat.lese('foo.bin')", "Datei nicht eingebettet: foo.bin"},
        {"__nat.lese('/a/b/foo.bin')", "Datei nicht eingebettet: foo.bin"},
        {"__nat.groesse()", "groesse: Pfad fehlt"},
        {"__nat.groesse('/nix/da.wav')", "ENOENT: /nix/da.wav"},
        {"__nat.readAudio('" + fehlt + "')", "readAudio: falscher Aufruf"},
        {"__nat.readAudio('" + fehlt + "', 0)", "unsupported or unreadable format"},
        {"__nat.readAudio('" + text + "', 0)", "unsupported or unreadable format"},
        {"__nat.readAudio('relativ.wav', 0)", "unsupported or unreadable format"},
        {"__nat.readAudio('/dev/null', 0)", "unsupported or unreadable format"},
        {"require('qiv_mp3.js')", "mp3 decoder missing"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(fehlerVon(k, f.ausdruck), f.erwartet) << f.ausdruck;
}

TEST(Kontext, EmbeddedTextsAndTables)
{
    Kontext k(nullptr);
    const auto& t = qivvst::ohr::eingebauteTabelle();
    for (const auto& m : t.module) {
        std::string r;
        ASSERT_TRUE(k.auswerten(std::string("return __nat.quelle('") + m.name + "');", r)) << r;
        // Compared with an explicit length, so a cut or lengthened text is noticed as well.
        EXPECT_EQ(r, std::string(m.daten, m.groesse)) << m.name;
    }
    for (const auto& d : t.tabellen) {
        // Embedded tables are found by their last path part, whatever folder stands in front, so a
        // script may ask for them under any path.
        for (const std::string vorne : {"", "/a/b/", "/ohr/", "x/y/z/"}) {
            auto v = json(k, "const b = new Uint8Array(__nat.lese('" + vorne + d.name + "')); return {n: b.length,"
                             " g: __nat.groesse('" + vorne + d.name + "'), s: Array.from(b.subarray(0, 8))};");
            ASSERT_EQ(int(v["n"]), int(d.groesse)) << d.name;
            EXPECT_EQ(int(v["g"]), int(d.groesse));
            // The script sees bytes from 0 to 255, while char may be signed here; without the
            // cast, values above 127 would compare as negative.
            for (int i = 0; i < 8; ++i)
                EXPECT_EQ(int(v["s"][i]), static_cast<unsigned char>(d.daten[i]));
        }
    }
    // The size of a file on disk.
    const std::string p = fixtur::ordner() + "/sieben.txt";
    juce::File(p).replaceWithText("sieben!");
    std::string r;
    ASSERT_TRUE(k.auswerten("return __nat.groesse('" + p + "');", r));
    EXPECT_EQ(r, "7");
}

TEST(Kontext, WritesIntoATableStayInTheirContext)
{
    // Relies on tonart_cqt.bin being the first table, since the scripts below ask for it by name
    // while the comparison goes by index.
    const auto& cqt = qivvst::ohr::eingebauteTabelle().tabellen[0];
    const int vorher = static_cast<unsigned char>(cqt.daten[5]);
    {
        Kontext k(nullptr);
        std::string r;
        ASSERT_TRUE(k.auswerten("const b = new Uint8Array(__nat.lese('/x/tonart_cqt.bin')); b.fill(201);"
                                "return new Uint8Array(__nat.lese('tonart_cqt.bin'))[5];", r)) << r;
        EXPECT_EQ(r, "201"); // the same copy within the context
    }
    Kontext k2(nullptr);
    std::string r;
    // A second context has to see the original byte, and the check after it shows that the
    // built-in data itself was not written either.
    ASSERT_TRUE(k2.auswerten("return new Uint8Array(__nat.lese('tonart_cqt.bin'))[5];", r));
    EXPECT_EQ(r, std::to_string(vorher));
    EXPECT_EQ(static_cast<unsigned char>(cqt.daten[5]), vorher);
}

TEST(Kontext, ReadAudioWindows)
{
    const std::string p = dreiMinuten();
    ASSERT_FALSE(p.empty());
    Kontext k(nullptr);
    // A length of 0 asks for the middle minute. Of 180 s that is 60 s to 120 s, so the window
    // starts at frame 2880000 and has 2880000 samples, while frames still gives the whole file.
    auto mitte = json(k, lies(p, 0));
    EXPECT_EQ(double(mitte["sr"]), 48000.0);
    EXPECT_EQ(int(mitte["ch"]), 2);
    EXPECT_EQ(int(mitte["frames"]), 8640000);
    EXPECT_EQ(int(mitte["total"]), 8640000);
    ASSERT_EQ(int(mitte["n"]), 2880000);
    const long ab = 2880000;
    // The same four positions that lies() picks; 777777 is below the window length, so its modulo
    // changes nothing.
    const long idx[] = {0, 1, 777777, 2880000 - 1};
    for (int j = 0; j < 4; ++j) {
        const long i = ab + idx[j];
        // The mono signal is the mean of both channels.
        EXPECT_NEAR(double(mitte["s"][j]), (double(links(i)) + double(rechts(i))) / 2.0, 1e-7) << idx[j];
    }
    // Fractions truncate: 0.9 is the middle minute too.
    EXPECT_EQ(int(json(k, lies(p, 0.9))["n"]), 2880000);

    // A positive length reads from the start of the file: 10.7 is cut to 10 s, or 480000 frames.
    // Here frames is the length of the window and only total is that of the file. Sample 1
    // matching frame 1 proves where the window begins.
    auto anfang = json(k, lies(p, 10.7));
    EXPECT_EQ(int(anfang["n"]), 480000);
    EXPECT_EQ(int(anfang["frames"]), 480000);
    EXPECT_EQ(int(anfang["total"]), 8640000);
    EXPECT_NEAR(double(anfang["s"][1]), (double(links(1)) + double(rechts(1))) / 2.0, 1e-7);

    const std::string kurz = fixtur::wav("kurz.wav", 48000, 1, 1440000, [](int, long i) { return links(i); });
    // The file lasts 30 s, shorter than both the middle minute and the 45 s asked for, so each
    // call returns all of it.
    for (double sek : {0.0, 45.0}) {
        auto ganz = json(k, lies(kurz, sek));
        EXPECT_EQ(int(ganz["n"]), 1440000);
        EXPECT_EQ(int(ganz["frames"]), 1440000);
        EXPECT_EQ(int(ganz["ch"]), 1);
    }
}

TEST(Kontext, RatesOutsideTheRangeHaveNoFrames)
{
    Kontext k(nullptr);
    // Both files hold 1000 real frames, yet they fail with the same text as the empty file below,
    // because their rates are outside the accepted range.
    for (double rate : {4000.0, 400000.0}) {
        const std::string p = fixtur::wav("rate.wav", rate, 1, 1000, [](int, long) { return 0.1f; });
        EXPECT_EQ(fehlerVon(k, "__nat.readAudio('" + p + "', 0)"), "no audio frames") << rate;
    }
    const std::string leer = fixtur::wav("leer.wav", 48000, 1, 0, [](int, long) { return 0.0f; });
    EXPECT_EQ(fehlerVon(k, "__nat.readAudio('" + leer + "', 0)"), "no audio frames");
}

TEST(Kontext, CompressedFormatsDecode)
{
    struct Fall {
        const char* name;
        const char* optionen;
        // A tolerance of 0 asks for exactly 96000 frames, 2 s at 48 kHz.
        int toleranz; // frames: one codec frame plus the encoder delay when unstated
    } faelle[] = {
        {"sinus.mp3", "-c:a libmp3lame -b:a 192k", 1152 + 1105},
        {"sinus_aac.m4a", "-c:a aac -b:a 192k", 1024 + 2112},
        {"sinus_alac.m4a", "-c:a alac", 0},
        {"sinus_pcm.caf", "-c:a pcm_s16le", 0},
        {"sinus_alac.caf", "-c:a alac", 4096},
        {"sinus.flac", "-c:a flac", 0},
        {"sinus.ogg", "-c:a libvorbis -q:a 6", 0},
        {"sinus.aiff", "-c:a pcm_s16be", 0},
    };
    Kontext k(nullptr);
    for (const auto& f : faelle) {
        const std::string p = fixtur::kodiert(f.name, f.optionen);
        ASSERT_FALSE(p.empty()) << "ffmpeg could not write " << f.name;
        auto v = json(k, lies(p, 10));
        EXPECT_EQ(double(v["sr"]), 48000.0) << f.name;
        EXPECT_NEAR(int(v["n"]), 96000, f.toleranz) << f.name;
        // The steady part: a codec may overshoot at the sudden start.
        const double db = 20.0 * std::log10(double(v["peak"]) / 0.5);
        EXPECT_NEAR(db, 0.0, 0.5) << f.name;

        // Reads the same file through the second reader, the one that keeps left and right apart
        // when its flag is false. Its length and level have to agree with what the script saw.
        qivvst::GeladeneDatei d;
        ASSERT_TRUE(d.laden(p, false)) << f.name << ": " << d.fehler();
        EXPECT_NEAR(double(d.links.size()), 96000.0, f.toleranz) << f.name;
        float spitze = 0.0f;
        // The margin is added to i and not taken from size(), which is unsigned and would wrap to
        // a huge number for a short result.
        for (size_t i = 4800; i + 4800 < d.rechts.size(); ++i)
            spitze = std::max(spitze, std::abs(d.rechts[i]));
        EXPECT_NEAR(20.0 * std::log10(spitze / 0.5), 0.0, 0.5) << f.name;
    }
    EXPECT_TRUE(qivvst::ohr::Scanner::oggLesbar());
}

TEST(Kontext, ResampledCompressedFileKeepsItsLength)
{
    const std::string p = fixtur::kodiert("sinus44.mp3", "-c:a libmp3lame -b:a 192k", 3.0, 44100);
    ASSERT_FALSE(p.empty());
    qivvst::GeladeneDatei d;
    ASSERT_TRUE(d.laden(p, true)) << d.fehler();
    // 3 s at 44100 Hz are 132300 frames and become 144000 at 48000 Hz. The codec frame of 1152
    // grows to about 1254 by the same ratio, so some 2450 frames of difference are allowed in all.
    EXPECT_NEAR(double(d.links.size()), 144000.0, 1152.0 * 48000 / 44100 + 1200);
    EXPECT_TRUE(d.rechts.empty());
}

TEST(Kontext, CancelEndsAnEndlessScriptAtOnce)
{
    std::atomic<bool> abbruch{false};
    Kontext k(&abbruch);
    std::chrono::steady_clock::time_point gesetzt;
    pruefzeit::Weckverzug verzug;
    std::thread t([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        // The time is stored before the flag is set. The main thread comes out of auswerten()
        // because it saw the flag, so it then reads a finished value even though the join comes
        // later.
        gesetzt = std::chrono::steady_clock::now();
        abbruch = true;
    });
    std::string r;
    EXPECT_FALSE(k.auswerten("while (true) {}", r));
    const double nach = std::chrono::duration<double>(std::chrono::steady_clock::now() - gesetzt).count();
    t.join();
    // The measurement of late wake-ups is stopped before its largest value is used to widen the
    // limit below.
    verzug.halte();
    // The engine notices the flag on its own clock; a busy machine wakes it that much later.
    EXPECT_LT(nach, 0.5 + verzug.groessteMs() / 1000.0) << "a thread woke up to " << verzug.groessteMs() << " ms late";
    // The reader stops after one block when cancelled.
    EXPECT_EQ(fehlerVon(k, "__nat.readAudio('" + dreiMinuten() + "', 0)"), "abgebrochen");
}

// Four minutes of wall clock: run with QIV_LANGSAM=1.
TEST(Kontext, EndlessScriptEndsAfterTheCallLimitAndTheNextCallStartsAfresh)
{
    if (std::getenv("QIV_LANGSAM") == nullptr)
        GTEST_SKIP() << "slow: set QIV_LANGSAM=1";
    Kontext k(nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    std::string r;
    EXPECT_FALSE(k.auswerten("while (true) {}", r));
    const double dauer = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The limit for one call is 240 s; the upper bound leaves ten seconds for the engine to notice
    // it.
    EXPECT_GE(dauer, 240.0);
    EXPECT_LT(dauer, 250.0);
    // Spins for 2 s in the same context. If the time used up by the first call still counted, this
    // one would be ended too.
    ASSERT_TRUE(k.auswerten("const t = Date.now(); while (Date.now() - t < 2000) {} return 'fertig';", r)) << r;
    EXPECT_EQ(r, "fertig");
}

TEST(Kontext, PreludeAndResultFailures)
{
    const std::string p = fixtur::wav("eins.wav", 48000, 1, 48000, [](int, long i) { return links(i); });
    const std::string mlOhne = "exports.laden = function(){}; exports.ml = {};";
    // Faults in the prelude or in ml_kern.js show when the context is made, and analysing then
    // repeats them. Faults in the core's answer show only once a file is analysed.
    // Float32Array(101) has 404 bytes, the right size, but is refused for its type, while a byte
    // array of 403 is refused for its length.
    struct Fall {
        std::string vorspann, kern, ml, kontextFehler, dateiFehler;
    } faelle[] = {
        {"var x = 1;", "", "", "Analysefunktion fehlt", "Analysefunktion fehlt"},
        {"throw new Error('kaputt');", "", "", "kaputt", "kaputt"},
        {"", "", mlOhne, "ml_kern.js: unerwartete Fassung", "ml_kern.js: unerwartete Fassung"},
        {"", "", mlOhne + "// let x = a.mono; const n = x.length;", "ml_kern.js: unerwartete Fassung", ""},
        {"", "exports.analysiere = function(){ return [1, 2]; };", "", "", "keine Antwort"},
        {"", "exports.analysiere = function(){ return new Uint8Array(403); };", "", "", "falsche Satzlaenge"},
        {"", "exports.analysiere = function(){ return new Float32Array(101); };", "", "", "keine Antwort"},
        {"", "exports.analysiere = function(){ throw new Error('leer'); };", "", "", "leer"},
    };
    for (const auto& f : faelle) {
        // Declared before the context so that it is destroyed after it; the context works on the
        // texts held here.
        EigeneTabelle t(f.vorspann, f.kern, f.ml);
        Kontext k(nullptr, &t.t);
        EXPECT_EQ(k.fehler(), f.kontextFehler) << f.vorspann << f.kern << f.ml;
        std::vector<uint8_t> satz;
        std::string fehler;
        EXPECT_FALSE(k.analysiere(p, satz, fehler));
        // An empty dateiFehler in a row means that the same text as kontextFehler is expected.
        EXPECT_EQ(fehler, f.dateiFehler.empty() ? f.kontextFehler : f.dateiFehler);
    }
    // A record's bytes come through, from a subarray too; the key-model texts were replaced.
    EigeneTabelle gut("",
                      "exports.analysiere = function(p, ml){ const a = require('./qiv_audio.js').readAudio(p, {maxSec: 1});"
                      " const b = Buffer.alloc(410); b[3] = a.ch; b[4] = a.frames / 1000;"
                      " b[5] = require('ml_kern.js').fenster({mono: [1, 2], frames: 7, sr: 1}).n; return b.subarray(2, 406); };",
                      "");
    Kontext k(nullptr, &gut.t);
    ASSERT_EQ(k.fehler(), "");
    std::vector<uint8_t> satz;
    std::string fehler;
    // The answer is bytes 2 to 405 of a 410-byte buffer, exactly 404, so an ignored subarray
    // offset would shift every value. b[3], b[4] and b[5] arrive as 1, 2 and 3: one channel, 48000
    // / 1000 = 48, and 7, the frames passed to fenster() although mono has two entries.
    ASSERT_TRUE(k.analysiere(p, satz, fehler)) << fehler;
    ASSERT_EQ(satz.size(), 404u);
    EXPECT_EQ(satz[1], 1);
    EXPECT_EQ(satz[2], 48);
    EXPECT_EQ(satz[3], 7);
}

TEST(Kontext, PreludeShims)
{
    Kontext k(nullptr);
    // writeFloatLE returns the offset after the four bytes, 2 + 4 = 6, and 1.5 as a float is
    // 0x3FC00000. Bytes 72 and 105 spell "Hi". A leading dot and a dot in a folder name give no
    // extension. existsSync answers true even for a path that does not exist, so scripts learn of
    // a missing file only on reading it.
    auto v = json(k, "const path = require('path'), fs = require('./fs'); const b = Buffer.alloc(8);"
                     " const e = b.writeFloatLE(1.5, 2); b[0] = 72; b[1] = 105;"
                     " return {j: path.join('/a/', '/b//c', 'd'), b: path.basename('/x/y/Kick 02.wav', '.wav'),"
                     " e1: path.extname('/x/y/a.b.WAV'), e2: path.extname('/x/.rc'), e3: path.extname('/x.y/z'),"
                     " off: e, f: new DataView(b.buffer).getFloat32(2, true), u: b.readUInt32LE(2),"
                     " t: b.toString('latin1', 0, 2), ex: fs.existsSync('/nirgends'),"
                     " st: fs.statSync('/q/tonart_modell.bin').size, rf: fs.readFileSync('tonart_modell.bin') instanceof Buffer,"
                     " gleich: require('./qiv_audio.js') === require('qiv_audio.js')};");
    EXPECT_EQ(v["j"].toString(), "/a/b/c/d");
    EXPECT_EQ(v["b"].toString(), "Kick 02");
    EXPECT_EQ(v["e1"].toString(), ".WAV");
    EXPECT_EQ(v["e2"].toString(), "");
    EXPECT_EQ(v["e3"].toString(), "");
    EXPECT_EQ(int(v["off"]), 6);
    EXPECT_EQ(double(v["f"]), 1.5);
    EXPECT_EQ(static_cast<juce::int64>(v["u"]), 0x3FC00000);
    EXPECT_EQ(v["t"].toString(), "Hi");
    EXPECT_TRUE(bool(v["ex"]));
    EXPECT_EQ(int(v["st"]), int(qivvst::ohr::eingebauteTabelle().tabellen[1].groesse));
    EXPECT_TRUE(bool(v["rf"]));
    // Both spellings have to give the same object; otherwise a function replaced on one of them
    // would be missed by code that loaded the other.
    EXPECT_TRUE(bool(v["gleich"]));
}

TEST(Kontext, AnalyseDateiInAFreshContext)
{
    const std::string p = fixtur::wav("zwei.wav", 44100, 2, 88200, [](int, long i) { return links(i); });
    std::vector<uint8_t> satz;
    std::string fehler;
    ASSERT_TRUE(qivvst::ohr::Scanner::analysiereDatei(p, satz, fehler)) << fehler;
    EXPECT_EQ(satz.size(), 404u);
    EXPECT_FALSE(qivvst::ohr::Scanner::analysiereDatei("/nix/da.wav", satz, fehler));
    EXPECT_EQ(fehler, "unsupported or unreadable format");
}

TEST(Kontext, FourContextsOnFourThreads)
{
    std::string pfade[4];
    // All files are written before the threads start. Their lengths run from 1 to 4 s, so a result
    // that got into the wrong thread has the wrong frame count.
    for (int t = 0; t < 4; ++t)
        pfade[t] = fixtur::wav("faden" + std::to_string(t) + ".wav", 48000, 1, 48000 * (t + 1),
                               [t](int, long i) { return 0.1f * float(t + 1) * links(i); });
    std::atomic<bool> abbruch{false};
    std::atomic<int> gut{0};
    std::vector<std::thread> faeden;
    for (int t = 0; t < 4; ++t)
        faeden.emplace_back([&, t] {
            Kontext k(&abbruch);
            for (int r = 0; r < 5; ++r) {
                std::vector<uint8_t> satz;
                std::string fehler;
                std::string ergebnis;
                const bool a = k.analysiere(pfade[t], satz, fehler) && satz.size() == 404;
                // Each thread writes its own number into byte 9 of the same table and reads it
                // back in a later call. If the contexts shared the table, another thread's number
                // could turn up there.
                const bool b = k.auswerten("const b = new Uint8Array(__nat.lese('tonart_cqt.bin')); b[9] = " + std::to_string(t)
                                               + " + b[9] * 0; return __nat.readAudio('" + pfade[t] + "', 0).frames;",
                                           ergebnis)
                               && ergebnis == std::to_string(48000 * (t + 1));
                std::string neun;
                const bool c = k.auswerten("return new Uint8Array(__nat.lese('tonart_cqt.bin'))[9];", neun)
                               && neun == std::to_string(t);
                // The threads only count successes, and the comparison happens after the joins: 4
                // threads with 5 rounds make 20.
                if (a && b && c)
                    gut.fetch_add(1);
            }
        });
    for (auto& f : faeden)
        f.join();
    EXPECT_EQ(gut.load(), 20);
}

// Cut and damaged files: a clear error or a result, never a crash or hang.
TEST(Kontext, DamagedFilesFailCleanly)
{
    struct Quelle {
        const char* name;
        const char* optionen;
    } quellen[] = {{"heil.mp3", "-c:a libmp3lame"}, {"heil.m4a", "-c:a aac"}, {"heil_alac.m4a", "-c:a alac"},
                   {"heil.caf", "-c:a alac"}, {"heil.flac", "-c:a flac"}, {"heil.ogg", "-c:a libvorbis"}};
    Kontext k(nullptr);
    // A fixed start value repeats the same sequence of flips in each run. It runs on across the
    // files, so they are not damaged in the same places.
    uint32_t zufall = 12345;
    for (const auto& q : quellen) {
        const std::string p = fixtur::kodiert(q.name, q.optionen, 1.0);
        ASSERT_FALSE(p.empty());
        juce::MemoryBlock heil;
        ASSERT_TRUE(juce::File(p).loadFileAsData(heil));
        const std::string ext = juce::File(p).getFileExtension().toStdString();
        // Cases 0 to 3 keep one to four fifths of the file. Cases 4 to 11 keep the length and flip
        // 8 * (fall - 3) bits, from 8 up to 64.
        for (int fall = 0; fall < 12; ++fall) {
            juce::MemoryBlock b(heil);
            // The pointer is used only in the branch that leaves the size alone; setSize() may
            // move the block and make it stale.
            auto* d = static_cast<uint8_t*>(b.getData());
            if (fall < 4) {
                b.setSize(heil.getSize() * size_t(fall + 1) / 5); // cut
            } else {
                for (int i = 0; i < 8 * (fall - 3); ++i) {
                    zufall = zufall * 1664525u + 1013904223u;
                    // The upper bits choose the byte and the low three bits the bit in it. The
                    // modulo keeps the position inside the block.
                    d[(zufall >> 8) % b.getSize()] ^= static_cast<uint8_t>(1u << (zufall % 8));
                }
            }
            // The extension is kept so that a reader chosen by file name is still the one that
            // gets the damaged data.
            const std::string kaputt = fixtur::ordner() + "/kaputt" + ext;
            ASSERT_TRUE(juce::File(kaputt).replaceWithData(b.getData(), b.getSize()));
            qivvst::GeladeneDatei g;
            // Both outcomes are allowed, but a refusal has to bring a text and a success at least
            // one frame.
            if (!g.laden(kaputt, false))
                EXPECT_FALSE(g.fehler().empty());
            else
                EXPECT_GT(g.links.size(), 0u);
            // One context takes all 72 damaged files in turn, so a failure must leave it able to
            // read the next one.
            const std::string f = fehlerVon(k, "__nat.readAudio('" + kaputt + "', 0)");
            EXPECT_TRUE(f == "kein Fehler" || f == "unsupported or unreadable format" || f == "no audio frames"
                        || f == "read failed")
                << q.name << " " << fall << ": " << f;
        }
    }
}
