// The Zirkov device kernel on its own: hits from the script's bus outlet
// become accompaniment notes and reach the host's hit hub, clock words reach
// other endpoints, the composite state, the sample-wish parser, the loader,
// drops into the slots, the browser memo and the page's file exchange.
#include "dev_zirkov_intern.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using qivtarn::JsWert;
using qivvst::K_zirkov;

namespace {

// Separates the fields of a command string handed to extra(). As its own string it can stand
// before any text, whereas "\x1F" written straight before a hex digit in a literal would be read
// as one longer escape.
const std::string US = "\x1F";

// Owns a fresh folder whose whole tree is removed on destruction. Declare it before whatever uses
// its files, since locals are destroyed in reverse order and the folder must go last.
struct TempOrdner {
    fs::path p;
    TempOrdner()
    {
        // mkdtemp writes the unique name over the X characters, so the template has to be a
        // writable array and not a string literal.
        char muster[] = "/tmp/zirkov_kern_XXXXXX";
        p = mkdtemp(muster);
    }
    ~TempOrdner()
    {
        std::error_code ec;
        fs::remove_all(p, ec);
    }
    std::string operator/(const std::string& n) const { return (p / n).string(); }
};

// The support folder points into a folder of the test's own.
struct Umgebung {
    // Create this before a kernel, because the variables must be set by the time the kernel looks
    // up its paths. BrowserMemo relies on it: the memo is expected at QIV/Zirkov browser.json
    // below this folder.
    TempOrdner t;
    Umgebung()
    {
        setenv("XDG_CONFIG_HOME", t.p.c_str(), 1);
        // The home is a subfolder that differs from the config folder, which lets BrowserMemo test
        // the home folder as a case of its own.
        setenv("HOME", (t / "heim").c_str(), 1);
        fs::create_directories(t / "heim");
    }
};

// Creates missing parent folders and writes the bytes unchanged. The stream closes on return, so a
// kernel can read the file right after the call.
void schreibe(const std::string& pfad, const std::string& inhalt)
{
    fs::create_directories(fs::path(pfad).parent_path());
    std::ofstream f(pfad, std::ios::binary);
    f << inhalt;
}

// A file that can't be opened reads as an empty string, so a comparison with expected text fails
// instead of crashing.
std::string lese(const std::string& pfad)
{
    std::ifstream f(pfad, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// A mono 16-bit WAV of a few thousand samples of a sine.
void wav(const std::string& pfad, int frames = 4800)
{
    std::string d;
    // Both helpers write the low byte first, as WAV wants, whatever the byte order of the machine.
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) d += char((v >> (8 * i)) & 0xFF); };
    auto u16 = [&](uint16_t v) { d += char(v & 0xFF); d += char(v >> 8); };
    d += "RIFF";
    // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the format chunk and 8 for
    // the data header make 36, plus 2 bytes per frame. With 4800 frames that is 9636.
    u32(36 + frames * 2);
    d += "WAVEfmt ";
    // Format chunk: 16 bytes long, PCM, one channel, 48000 Hz, 96000 bytes per second (48000 * 2),
    // 2 bytes per frame, 16 bits.
    u32(16); u16(1); u16(1); u32(48000); u32(96000); u16(2); u16(16);
    d += "data";
    u32(frames * 2);
    for (int i = 0; i < frames; ++i) u16(uint16_t(int16_t(12000 * std::sin(i * 0.05))));
    schreibe(pfad, d);
}

// Polls about every 10 ms on the calling thread and stops at the first true. Many conditions here
// drain the message queue as a side effect, so it matters that none is called again after it has
// succeeded.
bool warte(const std::function<bool()>& ok, int ms = 6000)
{
    const auto ende = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < ende) {
        if (ok()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last look after the deadline catches a condition that came true during the final sleep.
    return ok();
}

// A kernel wired to a hub that records what it hears. The kernel is declared last and so is
// destroyed first, while the list and mutex used by the callback still exist.
struct MitHub {
    std::shared_ptr<qivvst::SchlagHub> hub = std::make_shared<qivvst::SchlagHub>();
    std::mutex m;
    std::vector<std::vector<std::string>> gehoert;
    std::unique_ptr<K_zirkov> k;
    MitHub()
    {
        // The callback can run on the script's logic thread while a test reads the list, hence the
        // lock here and in the tests that read it.
        hub->anmelden([this](const std::vector<std::string>& w) {
            std::lock_guard<std::mutex> g(m);
            gehoert.push_back(w);
        });
        // The hub is published for as long as this object lives, so the kernel has to be built
        // before the constructor ends.
        qivvst::HubVeroeffentlichung h(hub, nullptr);
        k = std::make_unique<K_zirkov>();
    }
    // Puts a hit on the bus as the script would, without running the script. Word 3 is the lane
    // and word 4 the strength; the rest is fixed filler for these tests.
    void schlag(int punkt, int staerke)
    {
        k->eng().busAus({JsWert("schlag"), JsWert(7), JsWert(0), JsWert(punkt), JsWert(staerke), JsWert(90),
                         JsWert(0), JsWert(500)});
    }
};

// Copies the waiting events without taking them. The copy stays valid when holeBegleitMidi empties
// the kernel's list afterwards.
std::vector<qivvst::Kern::MidiOut> ereignisse(K_zirkov& k)
{
    return std::vector<qivvst::Kern::MidiOut>(k.begleitListe(), k.begleitListe() + k.begleitZahl());
}

// Renders one piece and throws the audio away. What counts is that engine time moves on by n
// samples and that waiting hits turn into events.
void rechne(K_zirkov& k, int n)
{
    std::vector<float> l(static_cast<size_t>(n)), r(static_cast<size_t>(n));
    k.rechne(l.data(), r.data(), n);
}

TEST(ZirkovKern, HitsBecomeNotesAndReachTheHub)
{
    MitHub h;
    h.k->vorbereiten(1024);
    h.k->setzeTransport4(true, 120, 0, 4);
    // Lanes are clamped to 0..3 and added to 36, strengths to 1..127. So lane 7 gives 36 + 3 = 39
    // and lane -2 gives 36, while strength 200 becomes 127 and 0 becomes 1, since a note-on with
    // velocity 0 would mean a note-off.
    const struct { int punkt, staerke, note, aus; } faelle[] = {
        {7, 200, 39, 127}, {-2, 64, 36, 64}, {1, 0, 37, 1}, {2, 127, 38, 127}};
    for (const auto& f : faelle) {
        h.schlag(f.punkt, f.staerke);
        rechne(*h.k, 256);
        const auto e = ereignisse(*h.k);
        ASSERT_FALSE(e.empty());
        EXPECT_EQ(e.back().status, 144);
        EXPECT_EQ(e.back().daten1, f.note);
        EXPECT_EQ(e.back().daten2, f.aus);
        qivvst::Kern::MidiOut aus[256];
        // Fetching empties the list, so the next case starts without this one's note.
        h.k->holeBegleitMidi(aus, 256, 256);
    }
    {
        std::lock_guard<std::mutex> g(h.m);
        ASSERT_EQ(h.gehoert.size(), 4u);
        EXPECT_EQ(h.gehoert[0][0], "schlag");
        EXPECT_EQ(h.gehoert[0][3], "7");
    }
    // A short "schlag" still goes to the hub but gives no note.
    h.k->eng().busAus({JsWert("schlag"), JsWert(1)});
    // By now 5 * 256 = 1280 samples have been rendered, short of the 1919 after which the first
    // note's off is due. An event here could therefore only come from the short word.
    rechne(*h.k, 256);
    EXPECT_EQ(h.k->begleitZahl(), 0);
    std::lock_guard<std::mutex> g(h.m);
    EXPECT_EQ(h.gehoert.size(), 5u);
}

TEST(ZirkovKern, NoteOffsWhilePlayingAndStopped)
{
    MitHub h;
    h.k->vorbereiten(1024);
    // Playing: the off lands 1919 samples after its on, across pieces.
    h.k->setzeTransport4(true, 120, 0, 4);
    // Moves the clock first, so the hit lands at offset 100 and not at a trivial 0. Its off is due
    // at 2019, inside the second of the 1000-sample pieces, which spans 1100 to 2099.
    rechne(*h.k, 100);
    h.schlag(0, 90);
    for (int i = 0; i < 4; ++i) rechne(*h.k, 1000);
    auto e = ereignisse(*h.k);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].versatz, 100);
    EXPECT_EQ(e[1].status, 128);
    EXPECT_EQ(e[1].versatz - e[0].versatz, 1919);
    qivvst::Kern::MidiOut aus[256];
    // Offsets count from the last fetch, so the next hit starts at 0 again.
    h.k->holeBegleitMidi(aus, 256, 512);

    // Two hits of one lane within 40 ms: off then on at the piece start.
    h.schlag(1, 90);
    rechne(*h.k, 300);
    h.schlag(1, 80);
    rechne(*h.k, 300);
    e = ereignisse(*h.k);
    // The order on, off, on is the point. If the off followed the new on of the same pitch, it
    // would cut the new note short.
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[1].status, 128);
    EXPECT_EQ(e[1].versatz, 300);
    EXPECT_EQ(e[2].status, 144);
    EXPECT_EQ(e[2].versatz, 300);
    h.k->holeBegleitMidi(aus, 256, 512);

    // Stopped: the off comes at the start of the next piece.
    h.k->setzeTransport4(false, 120, 0, 4);
    // Lets the stop release the off still owed to lane 1. The fetch below discards it, otherwise
    // it would be counted with the two events of the next hit.
    rechne(*h.k, 64);
    h.k->holeBegleitMidi(aus, 256, 64);
    h.schlag(2, 90);
    rechne(*h.k, 64);
    rechne(*h.k, 64);
    e = ereignisse(*h.k);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].versatz, 0);
    EXPECT_EQ(e[1].status, 128);
    EXPECT_EQ(e[1].versatz, 64);
}

TEST(ZirkovKern, EventsMapOntoTheHostBlockAndTheBufferIsBounded)
{
    MitHub h;
    h.k->vorbereiten(1024);
    h.k->setzeTransport4(true, 120, 0, 4);
    qivvst::Kern::MidiOut aus[256];
    // 534 + 533 + 1 = 1068 engine samples stand for one host block of 512. The hit at 534 maps to
    // 534 * 512 / 1068 = 256, and the one at 1067 to 511.5, cut to 511, the last valid offset.
    rechne(*h.k, 534);
    h.schlag(0, 90);
    rechne(*h.k, 533);
    h.schlag(1, 90);
    rechne(*h.k, 1);
    ASSERT_EQ(h.k->holeBegleitMidi(aus, 256, 512), 2);
    EXPECT_EQ(aus[0].versatz, 256);
    EXPECT_EQ(aus[1].versatz, 511);

    // 64 hits fill the ring; pieces take them until 256 events wait.
    for (int runde = 0; runde < 5; ++runde) {
        // Five rounds offer 320 note-ons, more than the 256 places, so the limit has to take
        // effect.
        for (int i = 0; i < 64; ++i) h.schlag(i % 4, 90);
        rechne(*h.k, 16);
    }
    EXPECT_EQ(h.k->begleitZahl(), 256);
    // The caller's array takes 100 events. The other 156 are dropped and not kept for the next
    // fetch, as the count of 0 below shows.
    EXPECT_EQ(h.k->holeBegleitMidi(aus, 100, 512), 100);
    EXPECT_EQ(h.k->begleitZahl(), 0);
    // Nobody fetches: after 8192 engine samples the events are dropped.
    h.schlag(0, 90);
    // Nine pieces make 9216 samples, which is past the limit.
    for (int i = 0; i < 9; ++i) rechne(*h.k, 1024);
    EXPECT_LE(h.k->begleitZahl(), 1);
}

TEST(ZirkovKern, ClockWordsLeaveTheProcessOthersDoNot)
{
    MitHub h;
    std::mutex m;
    std::vector<std::vector<std::string>> drauss;
    // A second endpoint in the same process stands in for a foreign one. It is declared after the
    // mutex and list it writes to, so it is gone before they are.
    qivvst::taktfunk::Anschluss fremd([&](std::vector<std::string>&& w) {
        std::lock_guard<std::mutex> g(m);
        drauss.push_back(w);
    });
    h.k->eng().busAus({JsWert("puls"), JsWert(5), JsWert(240), JsWert(0), JsWert(90), JsWert(0)});
    h.schlag(0, 90);
    h.k->eng().busAus({JsWert("folger"), JsWert(1), JsWert(5), JsWert("QIV_Zirkov"), JsWert("Track")});
    // There is no wait before the check, so the test counts on busAus having delivered before it
    // returns. Of the three words the endpoint gets just "puls" and the hub just "schlag";
    // "folger" reaches neither.
    std::lock_guard<std::mutex> g(m);
    ASSERT_EQ(drauss.size(), 1u);
    EXPECT_EQ(drauss[0][0], "puls");
    EXPECT_EQ(drauss[0][2], "240");
    std::lock_guard<std::mutex> g2(h.m);
    ASSERT_EQ(h.gehoert.size(), 1u);
    EXPECT_EQ(h.gehoert[0][0], "schlag");
}

TEST(ZirkovKern, WordsAndLiterals)
{
    // A word is a number only if the whole text parses. Hex and a leading blank are accepted,
    // "12a" is not, and the empty text stays a word instead of becoming 0.
    const struct { const char* w; bool zahl; double z; } faelle[] = {
        {"12", true, 12}, {"0.5", true, 0.5}, {"1e3", true, 1000}, {"0x10", true, 16}, {" 7", true, 7},
        {"vel", false, 0}, {"12a", false, 0}, {"", false, 0}};
    for (const auto& f : faelle) {
        const JsWert v = qivvst::zirkovWort(f.w);
        EXPECT_EQ(v.istZahl, f.zahl) << f.w;
        if (f.zahl) EXPECT_EQ(v.zahl, f.z) << f.w;
        else EXPECT_EQ(v.wort, f.w);
    }
    EXPECT_EQ(qivvst::jstr("a\"b\\c\nd\x01\te"), "\"a\\\"b\\\\c\\nd\\u0001\\te\"");

    // .json is added unless the last path part already ends in a short alphanumeric extension. Six
    // letters are too long, a hyphen or nothing after the dot doesn't count, and neither does a
    // dot in a folder name.
    const struct { const char* ein; const char* aus; } namen[] = {
        {"/m/muster", "/m/muster.json"}, {"/m/muster.json", "/m/muster.json"}, {"/m/a.txt", "/m/a.txt"},
        {"/m/a.abcdef", "/m/a.abcdef.json"}, {"/m/a.", "/m/a..json"}, {"/m.d/name", "/m.d/name.json"},
        {"/m/a.b-c", "/m/a.b-c.json"}, {"/m/.json", "/m/.json"}};
    for (const auto& n : namen) EXPECT_EQ(qivvst::zirkovExportName(n.ein), n.aus) << n.ein;

    // The cut never splits a sequence.
    EXPECT_EQ(qivvst::zirkovSchnitt("abc", 5), "abc");
    // The limit counts bytes. The é fills bytes 3 and 4, so a limit of 3 falls back to 2, while a
    // limit of 4 in the next case keeps it whole.
    EXPECT_EQ(qivvst::zirkovSchnitt("ab\xC3\xA9", 3), "ab");
    EXPECT_EQ(qivvst::zirkovSchnitt("ab\xC3\xA9x", 4), "ab\xC3\xA9");
    EXPECT_EQ(qivvst::zirkovSchnitt("a\xE2\x82\xAC", 3), "a");
    EXPECT_EQ(qivvst::zirkovSchnitt("a\xF0\x9F\x8E\xB5z", 5), "a\xF0\x9F\x8E\xB5");
}

TEST(ZirkovKern, WishListParser)
{
    using L = std::vector<std::pair<int, std::string>>;
    const struct { const char* text; L erwartet; } faelle[] = {
        {"[]", {}},
        {"", {}},
        {"[[5,\"/a.wav\"],[1,\"/b.wav\"]]", {{5, "/a.wav"}, {1, "/b.wav"}}},
        {"[[0,\"\"]]", {{0, ""}}},
        {"[[2,\"/caf\\u00e9.wav\"]]", {{2, "/caf\xC3\xA9.wav"}}},
        {"[[3,\"a\\\"b\\\\c\\td\\ne\\/f\"]]", {{3, "a\"b\\c\td\ne/f"}}},
        {"[[ -1,\"/x\"]]", {{-1, "/x"}}},
        {"[[1,\"/ohne ende", {{1, "/ohne ende"}}},
        {"[[1,\"/a\"],[2", {{1, "/a"}}},
        {"[[1,\"\\u20ac\\uZZ\"]]", {{1, "\xE2\x82\xACuZZ"}}},
    };
    for (const auto& f : faelle) EXPECT_EQ(K_zirkov::lies(f.text), f.erwartet) << f.text;

    // Cut or damaged lists: never more entries than brackets, never a crash.
    const std::string gut = "[[0,\"/a\\u00e9.wav\"],[3,\"/b\\\\c.wav\"]]";
    for (std::size_t n = 0; n <= gut.size(); ++n) EXPECT_LE(K_zirkov::lies(gut.substr(0, n)).size(), 2u) << n;
    uint32_t z = 12345;
    for (int runde = 0; runde < 3000; ++runde) {
        std::string t = gut;
        for (int k = 0; k < 4; ++k) {
            // A fixed seed and unsigned wraparound give the same damaged texts on each run, so a
            // failure can be repeated.
            z = z * 1664525u + 1013904223u;
            t[(z >> 8) % t.size()] = char(z >> 24);
        }
        // Damage may add or remove brackets, so the bound is counted anew for each text.
        std::size_t klammern = 0;
        for (char c : t) klammern += c == '[';
        EXPECT_LE(K_zirkov::lies(t).size(), klammern);
    }
}

TEST(ZirkovKern, StateWithAndWithoutFolders)
{
    Umgebung u;
    MitHub h;
    const std::string e = h.k->eng().zustandHole();
    // Without folders the state is the engine's text alone. With folders, \x1E and the folder part
    // follow it.
    EXPECT_EQ(h.k->zustand(), e);
    EXPECT_EQ(h.k->zustand().find('\x1E'), std::string::npos);

    fs::create_directories(u.t / "proben/a");
    wav(u.t / "proben/a/k.wav");
    K_zirkov ziel;
    ziel.extra("zirkovOrdner", "scan" + US + "1" + US + (u.t / "proben/a"));
    // The scan runs in the background, so the state is read only after the slot shows its folder.
    ASSERT_TRUE(warte([&] { return !ziel.ordnerRef().stand(1).ordner.empty(); }));
    const std::string voll = ziel.zustand();
    ASSERT_NE(voll.find('\x1E'), std::string::npos);
    const std::string ordnerTeil = voll.substr(voll.find('\x1E'));
    // Only the folders come back; the engine's part stays.
    h.k->setzeZustand(ordnerTeil);
    EXPECT_TRUE(warte([&] { return h.k->ordnerRef().stand(1).ordner == u.t / "proben/a"; }));
    EXPECT_EQ(h.k->eng().zustandHole(), e);
    // Damaged states never throw.
    for (const char* t : {"\x1E", "\x1E\x1E\x1E", "[", "\x1Egarbage\x1F\x1F", "[\"x\"]\x1E{"}) h.k->setzeZustand(t);
}

TEST(ZirkovKern, DropsFillFreeSlotsThenTakeTurns)
{
    Umgebung u;
    {
        K_zirkov k;
        for (int i = 0; i < 6; ++i) fs::create_directories(u.t / ("d" + std::to_string(i)));
        for (int i = 0; i < 4; ++i) k.extra("abwurf", u.t / ("d" + std::to_string(i)));
        // One bit per taken slot, 1 + 2 + 4 + 8 = 15. The bits are expected at once, before the
        // scans have finished, so that quick drops in a row don't land in the same slot.
        EXPECT_EQ(k.maske(), 15);
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(warte([&] { return k.ordnerRef().stand(i).ordner == u.t / ("d" + std::to_string(i)); })) << i;
        // With no slot free the turn starts at slot 0, so d4 replaces d0 and d5 replaces d1.
        k.extra("abwurf", u.t / "d4");
        k.extra("abwurf", u.t / "d5");
        EXPECT_TRUE(warte([&] { return k.ordnerRef().stand(0).ordner == u.t / "d4"; }));
        EXPECT_TRUE(warte([&] { return k.ordnerRef().stand(1).ordner == u.t / "d5"; }));
    }
    K_zirkov k;
    wav(u.t / "a.wav");
    schreibe(u.t / "notiz.txt", "x");
    // An empty path, a file that isn't audio and a missing file must not use up a slot.
    k.extra("abwurf", "");
    k.extra("abwurf", u.t / "notiz.txt");
    k.extra("abwurf", u.t / "fehlt.wav");
    EXPECT_EQ(k.maske(), 0);
    k.extra("abwurf", u.t / "a.wav");
    EXPECT_EQ(k.maske(), 1);
    // A single file takes a slot without giving it a folder. Dropping the same file again is not
    // treated as a duplicate and takes the next slot, so the mask becomes 1 + 2 = 3.
    EXPECT_TRUE(k.ordnerRef().stand(0).ordner.empty());
    k.extra("abwurf", u.t / "a.wav");
    EXPECT_EQ(k.maske(), 3);
}

TEST(ZirkovKern, BrowserMemo)
{
    Umgebung u;
    fs::create_directories(u.t / "x/y");
    // Trailing slashes are stripped. The home folder, the root and a folder that doesn't exist all
    // give an empty result.
    const struct { std::string dir; std::string erwartet; } faelle[] = {
        {u.t / "x/y/", u.t / "x/y"},
        {u.t / "x/y///", u.t / "x/y"},
        {u.t / "heim", ""},
        {"/", ""},
        {u.t / "fehlt", ""},
    };
    EXPECT_EQ(K_zirkov::browserDatei(), u.t / "QIV/Zirkov browser.json");
    {
        K_zirkov k;
        EXPECT_EQ(k.hole(4), "");
    }
    // A cut memo gives nothing or a folder that exists, never a crash.
    const std::string memo = "{\"version\":1,\"dir\":" + qivvst::jstr(u.t / "x/y") + "}";
    for (std::size_t n = 0; n < memo.size(); n += 9) {
        schreibe(K_zirkov::browserDatei(), memo.substr(0, n));
        // A fresh kernel per memo, so that nothing remembered from an earlier one can answer.
        K_zirkov k;
        const std::string h = k.hole(4);
        EXPECT_TRUE(h.empty() || fs::is_directory(h)) << n << " " << h;
    }
    for (const auto& f : faelle) {
        schreibe(K_zirkov::browserDatei(),
                 "{\"version\":1,\"dir\":" + qivvst::jstr(f.dir) + ",\"stand\":\"2026-01-01T00:00:00.000Z\"}");
        K_zirkov k;
        EXPECT_EQ(k.hole(4), f.erwartet) << f.dir;
    }
}

TEST(ZirkovKern, FileWritesOnlyWhereAllowed)
{
    Umgebung u;
    K_zirkov k;
    const std::string nie = u.t / "nie.json";
    // No save has named this path, so the write must be ignored.
    k.extra("zirkovDatei", "write" + US + nie + US + "x");
    EXPECT_FALSE(fs::exists(nie));
    k.extra("zirkovDatei", "save");
    k.extra("zirkovDatei", "save" + US);
    EXPECT_EQ(k.exportErlaubnis(), "");

    const std::string ziel = u.t / "aus/muster";
    // Naming a target grants one write to it, under the completed name. The first write uses the
    // grant up, which is why the text "zweiter" further down doesn't arrive.
    k.extra("zirkovDatei", "save" + US + ziel);
    EXPECT_EQ(k.exportErlaubnis(), ziel + ".json");
    // Separators inside the content must survive: the command is split at the first two, and the
    // rest is content.
    const std::string inhalt = "a" + US + "b" + US + "c";
    k.extra("zirkovDatei", "write" + US + ziel + ".json" + US + inhalt);
    EXPECT_EQ(lese(ziel + ".json"), inhalt);
    k.extra("zirkovDatei", "write" + US + ziel + ".json" + US + "zweiter");
    EXPECT_EQ(lese(ziel + ".json"), inhalt);
    // The memo path is always writable.
    k.extra("zirkovDatei", "write" + US + K_zirkov::browserDatei() + US + "{}");
    EXPECT_EQ(lese(K_zirkov::browserDatei()), "{}");
    EXPECT_EQ(k.hole(2), "");
    EXPECT_EQ(k.hole(7), "");
    EXPECT_EQ(k.hole(-1), "");
}

// The whole exchange through the real script: the page's save and open,
// the script's export through the file shim, the page's write.
TEST(ZirkovKern, ExportAndImportThroughTheScript)
{
    Umgebung u;
    K_zirkov k;
    k.vorbereiten(1024);
    std::string alles;
    // Reading takes the messages out of the queue, and "Ready" may come in any batch, so the
    // batches are joined.
    ASSERT_TRUE(warte([&] { alles += k.hole(0); return alles.find("Ready") != std::string::npos; }));
    EXPECT_EQ(k.hole(0), "[]");
    EXPECT_EQ(k.hole(0), "[]");

    const std::string ziel = u.t / "muster";
    k.extra("zirkovDatei", "save" + US + ziel);
    ASSERT_TRUE(warte([&] {
        // Replaces the text instead of appending, so the path and pattern checks below look at the
        // very batch that held "__datei".
        alles = k.hole(0);
        return alles.find("__datei") != std::string::npos;
    }));
    const std::string erwartet = qivvst::jstr(ziel + ".json");
    ASSERT_NE(alles.find(erwartet), std::string::npos) << alles.substr(0, 300);
    EXPECT_NE(alles.find("qiv-zirkov-pattern"), std::string::npos);

    // Import of a pattern with four points, with an é at the 600000-byte cut.
    const std::string gross = u.t / "gross.json";
    // The é sits at bytes 599999 and 600000, counted from 0, so a plain cut after 600000 bytes
    // would leave half of it. The file is mere filler and no JSON, which is why the reason for the
    // refusal is checked too.
    schreibe(gross, std::string(599999, ' ') + "\xC3\xA9" + std::string(1000, ' '));
    k.extra("zirkovDatei", "open" + US + gross);
    ASSERT_TRUE(warte([&] {
        alles = k.hole(0);
        return alles.find("Import_failed") != std::string::npos;
    }));
    // Cut before the é, the text is whole and long enough to be refused as such.
    EXPECT_NE(alles.find("file_too_large"), std::string::npos) << alles.substr(0, 400);
}

TEST(ZirkovKern, FolderCommandsStayInTheKernel)
{
    Umgebung u;
    K_zirkov k;
    k.vorbereiten(1024);
    fs::create_directories(u.t / "p");
    for (const char* n : {"a.wav", "b.wav", "c.wav"}) wav(u.t / (std::string("p/") + n));
    k.extra("zirkovOrdner", "scan" + US + "2" + US + (u.t / "p"));
    // Positions count from 1. Waiting for the first of three files makes the step below start from
    // a known place.
    ASSERT_TRUE(warte([&] { return k.ordnerRef().stand(2).anzahl == 3 && k.ordnerRef().stand(2).pos == 1; }));
    // One step back from position 1 wraps around to 3, which is c.wav.
    k.extra("zirkovBefehl", "__ordner" + US + "step" + US + "2" + US + "-1");
    EXPECT_TRUE(warte([&] { return k.ordnerRef().stand(2).pos == 3; }));
    // The slot's file reaches the script, which asks the loader for it.
    std::string alles;
    EXPECT_TRUE(warte([&] {
        alles += k.hole(0);
        return alles.find("ordnerEin") != std::string::npos && alles.find("c.wav") != std::string::npos;
    }));
}

} // namespace

namespace {

// What the engine holds in its slots, read on the logic thread.
std::string slotsProbe(K_zirkov& k)
{
    // The js code queues the answer as a message, which the loop then fishes out of hole(0). Other
    // messages fetched on the way are lost to the caller, and a timeout returns an empty string.
    k.js("__anz.push(['probe',__bufPfad(0),__bufFrames(0),__bufPfad(1),__bufFrames(1),__bufPfad(2),__bufFrames(2),"
         "__bufPfad(3),__bufFrames(3)]);");
    std::string letzte;
    warte([&] {
        const std::string t = k.hole(0);
        // Searching from the back finds the newest probe if a batch holds several.
        const std::size_t p = t.rfind("[\"probe\"");
        if (p == std::string::npos) return false;
        // Cuts at the first closing bracket, which relies on no path in the slots containing one.
        letzte = t.substr(p, t.find(']', p) - p + 1);
        return true;
    });
    return letzte;
}

TEST(ZirkovKern, LoaderTakesTheScriptsWishes)
{
    Umgebung u;
    const std::string b = u.t / "caf\xC3\xA9.wav";
    wav(b, 4800);
    std::string mp3 = u.t / "ton.mp3";
    const std::string befehl = "ffmpeg -loglevel quiet -f lavfi -i sine=frequency=440:duration=0.3 -ac 1 -ar 44100 '" +
                               mp3 + "' > /dev/null 2>&1";
    // Without a working ffmpeg the path is cleared, and the mp3 checks below are skipped instead
    // of failing.
    if (std::system(befehl.c_str()) != 0 || !fs::exists(mp3)) mp3.clear();

    K_zirkov k;
    k.vorbereiten(1024);
    std::string alles;
    ASSERT_TRUE(warte([&] { alles += k.hole(0); return alles.find("Ready") != std::string::npos; }));
    // Slot 5 lies outside the four slots and must be ignored. The empty path for slot 2 asks for
    // the built-in sample.
    std::string w = "__smpWunsch(5," + qivvst::jstr(b) + ");__smpWunsch(1," + qivvst::jstr(b) + ");__smpWunsch(2,'');";
    if (!mp3.empty()) w += "__smpWunsch(3," + qivvst::jstr(mp3) + ");";
    k.js(w);
    std::string p;
    ASSERT_TRUE(warte([&] {
        // Loading ends at some unknown later time, so each round sends a new probe; an old answer
        // would not change.
        p = slotsProbe(k);
        return p.find("(eingebaut)") != std::string::npos && p.find("caf") != std::string::npos &&
               (mp3.empty() || p.find("ton.mp3") != std::string::npos);
    })) << p;
    // Slot 0 stays empty: the wish for slot 5 went nowhere.
    EXPECT_EQ(p.find("[\"probe\",\"\",0,"), 0u) << p;
    // The probe is JSON text, so the path is compared in its escaped form. A file already at 48
    // kHz keeps its 4800 frames.
    EXPECT_NE(p.find(qivvst::jstr(b) + ",4800,"), std::string::npos) << p;
    EXPECT_NE(p.find("\"(eingebaut)\",283200"), std::string::npos) << p;
    if (!mp3.empty()) {
        // 0.3 s at 44.1 kHz becomes 14400 frames at 48 kHz, plus padding.
        const std::size_t q = p.find("ton.mp3\",");
        ASSERT_NE(q, std::string::npos);
        // Skips the 9 characters of ton.mp3", to reach the frame count; atol stops at the comma
        // after it.
        const long frames = std::atol(p.c_str() + q + 9);
        EXPECT_GT(frames, 14000) << p;
        EXPECT_LT(frames, 18000) << p; // the encoder pads a little
    }
}

} // namespace

namespace {

// The script's own hits on its logic thread against an audio thread that
// renders and fetches, while the message thread reads and commands.
TEST(ZirkovKern, ScriptHitsReachTheHubAndTheAudioThread)
{
    Umgebung u;
    MitHub h;
    K_zirkov& k = *h.k;
    k.vorbereiten(1024);
    int basis = -1;
    for (int i = 0; i < k.anzahlPresets(); ++i)
        if (std::string(k.presetName(i)) == "Base kit") basis = i;
    // Must stay ahead of the thread. A failed ASSERT returns from the test, and destroying a
    // thread that hasn't been joined ends the whole program.
    ASSERT_GE(basis, 0);
    std::atomic<bool> fertig{false};
    std::atomic<int> noten{0};
    std::thread audio([&] {
        std::vector<float> l(512), r(512);
        qivvst::Kern::MidiOut aus[256];
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; !fertig.load(); ++b) {
            k.setzeTransport4(true, 120, 0, 4);
            k.rechne(l.data(), r.data(), 512);
            const int n = k.holeBegleitMidi(aus, 256, 512);
            for (int i = 0; i < n; ++i)
                if (aus[i].status == 144 && aus[i].daten1 >= 36 && aus[i].daten1 <= 39) noten.fetch_add(1);
            // Each deadline is counted from the start and not from the last block, so delays don't
            // add up. A block lasts 512 / 48000 s, about 10.7 ms.
            std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t((b + 1) * 512 * 1e6 / 48000)));
        }
    });
    std::string alles;
    warte([&] { alles += k.hole(0); return alles.find("Ready") != std::string::npos; });
    k.ladePreset(basis);
    // Besides waiting, the condition makes this thread read messages and state and send a command
    // in each round, while the audio thread renders.
    const bool gehoert = warte([&] {
        k.hole(0);
        k.zustand();
        k.extra("zirkovBefehl", "editorlebt");
        return noten.load() >= 4;
    });
    // Stop and join come before the checks, so the audio thread no longer uses the kernel or these
    // locals.
    fertig.store(true);
    audio.join();
    EXPECT_TRUE(gehoert) << noten.load();
    // The script may still be sending hits from its logic thread, so the list is read under the
    // lock.
    std::lock_guard<std::mutex> g(h.m);
    EXPECT_GE(h.gehoert.size(), 4u);
}

} // namespace
