// The Cantil device kernel through its factory: state tags, notes held back
// until the factory sets are in, the page's commands, factory and user sets
// from disk, the import run and its folder search, and threads that fail to
// start.
#include "Allokzaehler.h"
#include "CantilTakes.h"
#include "SynthSaetze.h"
#include "dev_cantil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace qivvst {

// Reads the kernel's bookkeeping for the tests.
struct CantilKernBlick {
    // The view holds a plain reference, so it must not outlive its kernel. The tests declare it
    // after the kernel, and locals are destroyed in reverse order.
    K_cantil& k;
    bool werkGestartet() const { return k.werkGestartet.load(); }
    bool werkFertig() const { return k.werkFertig.load(); }
    bool userAktiv() const { return k.userAktiv.load(); }
    int satzWahl() const { return k.satzWahl.load(); }
    int setbWahl() const { return k.setbWahl.load(); }
    // Read without load(), like the held note below. The tests call both from the thread that also
    // calls note and rechne.
    int wartend() const { return k.wartendeZahl; }
    const qivtarn::Note& gehalten(int i) const { return k.wartendeNoten[i]; }
    bool importLaeuft() const { return k.importLaeuft.load(); }
    void setzeLaeuft(bool j) { k.importLaeuft = j; }
    int importPlatz() const { return k.importPlatz.load(); }
    // Slots count from 1 and the array from 0, so fehler(2) reads platzFehler[1] and n must be at
    // least 1. The text is copied while the lock is held, so the caller's string stays as it is
    // when the kernel later writes a new error.
    std::string fehler(int n) const
    {
        std::lock_guard<std::mutex> l(k.importMutex);
        return k.platzFehler[n - 1];
    }
    struct Import {
        std::string fehler;
        int fertig, ziel, zahl;
    };
    // The four values are copied under one lock and so belong to the same moment. Reading them one
    // at a time could mix the error of one import with the target of the next.
    Import import() const
    {
        std::lock_guard<std::mutex> l(k.importMutex);
        return { k.importFehler, k.importFertig, k.importZiel, k.importZahl };
    }
    qivtarn::CantilInstrument& e() { return k.eng(); }
    // Looks the index up by id, so the tests do not depend on the order of the parameters.
    int index(const char* id) { return k.eng().paramIndex(id); }
};

} // namespace qivvst

namespace {

namespace fs = std::filesystem;
using qivvst::CantilKernBlick;
using qivvst::K_cantil;

// A fresh temporary root per test, with the environment pointing there.
struct Umgebung {
    fs::path wurzel;
    // With werkLeer false, QIVCANTIL_WERKSATZ keeps whatever an earlier test left in it, so the
    // test has to set or unset it before a factory loader starts.
    explicit Umgebung(bool werkLeer = true)
    {
        // Process id and test name keep parallel runs apart. Two Umgebung objects in one test
        // share the same path, so the first must be gone before the second is built; FactorySets
        // does this with an inner block.
        wurzel = fs::temp_directory_path() /
                 ("cantil_kern_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a run that ended without its destructor may have left under the same name.
        fs::remove_all(wurzel);
        fs::create_directories(wurzel / "home");
        ::setenv("QIVCANTIL_USER_WURZEL", (wurzel / "user").c_str(), 1);
        ::setenv("HOME", (wurzel / "home").c_str(), 1);
        if (werkLeer) ::setenv("QIVCANTIL_WERKSATZ", "", 1);
    }
    // Removes the folder but leaves the environment variables set. The next Umgebung overwrites
    // its own ones; a variable it does not know, such as XDG_CONFIG_HOME, has to be unset by the
    // test. Declare the Umgebung before the kernel, so that the folder outlives the kernel.
    ~Umgebung() { fs::remove_all(wurzel); }
};

// The factory hands out the base type. release() gives up its ownership, and the new pointer takes
// the same object over as K_cantil, so there is one owner throughout. The static_cast makes no
// check at run time.
std::unique_ptr<K_cantil> neu()
{
    auto k = qivvst::macheKern_cantil();
    return std::unique_ptr<K_cantil>(static_cast<K_cantil*>(k.release()));
}

// Polls f about every 5 ms on the calling thread until it returns true or ms have passed. f may
// run many times, so it should only look and change nothing. The steady clock keeps the limit
// independent of changes to the system time.
template <class F> bool warte(F&& f, int ms)
{
    const auto ende = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < ende) {
        if (f()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last look after the deadline, for a condition that came true during the final sleep.
    // With ms = 0 this is the one check made.
    return f();
}

// Key and channel are cut to eight bits. The tests build a note-off from the same note by changing
// art, so key and channel match the note-on.
qivtarn::Note an(int taste, int kanal = 0)
{
    qivtarn::Note n;
    n.art = qivtarn::Note::An;
    n.hoehe = uint8_t(taste);
    n.staerke = 100;
    n.kanal = uint8_t(kanal);
    return n;
}

// Renders bloecke blocks of 256 samples and returns the largest magnitude of the left channel; the
// right one is rendered but not measured. It moves the kernel on in time: 40 blocks are 10240
// samples.
double spitze(K_cantil& k, int bloecke)
{
    float l[256], r[256];
    double m = 0;
    for (int b = 0; b < bloecke; ++b) {
        k.rechne(l, r, 256);
        for (int i = 0; i < 256; ++i) m = std::max(m, double(std::fabs(l[i])));
    }
    return m;
}

TEST(CantilKern, StateTags)
{
    Umgebung u;
    {
        auto k = neu();
        CantilKernBlick b { *k };
        EXPECT_EQ(k->zustand(), "@leer");
        k->vorbereiten(256);
        float l[8], r[8];
        k->note(an(60));
        k->rechne(l, r, 8);
        // note() puts the note into the waiting list first; rechne empties it at once, because no
        // factory loader has been started.
        EXPECT_EQ(b.wartend(), 0) << "a fresh device renders at once";
    }
    struct Fall {
        const char* text;
        int spsrc;
        bool werk, user;
        const char* danach;
    };
    // The tag alone does not decide. "@geladen:" gives "@leer" with spsrc 0, but switches the user
    // sets on with spsrc 3 or 4, while "@leer" stays empty even with 3. A text the kernel does not
    // recognise, such as "kaputt", counts as both kinds loaded.
    for (const Fall& f : { Fall { "@leer", 3, false, false, "@leer" }, Fall { "@geladen:w", 0, true, false, "@geladen:w" },
                           Fall { "@geladen:u", 0, false, true, "@geladen:u" },
                           Fall { "@geladen:wu", 0, true, true, "@geladen:wu" },
                           Fall { "@geladen:", 0, false, false, "@leer" }, Fall { "@geladen:", 3, false, true, "@geladen:u" },
                           Fall { "@geladen:", 4, false, true, "@geladen:u" }, Fall { "", 0, true, true, "@geladen:wu" },
                           Fall { "kaputt", 0, true, true, "@geladen:wu" } }) {
        auto k = neu();
        CantilKernBlick b { *k };
        // Switches the user sets on beforehand, so the rows that expect user = false show that
        // setzeZustand also switches them off.
        k->extra("meine", "");
        // Has to come before setzeZustand, whose result depends on the source parameter.
        k->zustandParam(b.index("spsrc"), float(f.spsrc));
        k->setzeZustand(f.text);
        EXPECT_EQ(b.werkGestartet(), f.werk) << f.text;
        EXPECT_EQ(b.userAktiv(), f.user) << f.text << " " << f.spsrc;
        EXPECT_EQ(k->zustand(), f.danach) << f.text;
    }
}

TEST(CantilKern, EarlyNotesAreHeldUntilTheFactoryLoaderEnds)
{
    // The factory variable is set further down, once the folder it names has its file.
    Umgebung u(false);
    // the factory folder holds set 0 of the right length, so loading takes a while
    const fs::path werk = u.wurzel / "werk";
    fs::create_directories(werk);
    ASSERT_TRUE(cantiltest::schreibeWav((werk / "Qiv Cantil Set.wav").string(), cantiltest::synthSatz(0)));
    ::setenv("QIVCANTIL_WERKSATZ", werk.c_str(), 1);
    auto k = neu();
    CantilKernBlick b { *k };
    k->vorbereiten(256);
    // Keys 30 to 99 are sent, 70 notes, but the list takes 64. Keys 30 to 93 stay, so index 63
    // holds key 93, and the last six are dropped. No block may be rendered before the loader
    // starts, since that would empty the list.
    for (int i = 0; i < 70; ++i) k->note(an(30 + i));
    EXPECT_EQ(b.wartend(), 64);
    EXPECT_EQ(b.gehalten(63).hoehe, 93);
    qivtarn::Note aus = an(40);
    aus.art = qivtarn::Note::Aus;
    // A note-off for a held note takes that note out instead of joining the list, so a key
    // released during loading does not sound afterwards.
    k->note(aus);
    ASSERT_EQ(b.wartend(), 63);
    for (int i = 0; i < 63; ++i) EXPECT_NE(b.gehalten(i).hoehe, 40);
    // Key 41 is still held, but on channel 0. Key and channel must both match for a note to be
    // taken out.
    aus.kanal = 3;
    aus.hoehe = 41;
    k->note(aus);
    EXPECT_EQ(b.wartend(), 63) << "another channel's note-off removes nothing";

    // Loading a preset also starts the factory loader, just as the "werk" command does.
    k->ladePreset(0);
    ASSERT_TRUE(b.werkGestartet());
    float l[256], r[256];
    int bloecke = 0;
    while (!b.werkFertig()) {
        k->rechne(l, r, 256);
        ++bloecke;
        ASSERT_EQ(b.wartend(), 63) << "held while the loader runs";
    }
    // At least one block must have run while the loader was busy; otherwise the check inside the
    // loop was never made.
    EXPECT_GT(bloecke, 0);
    EXPECT_TRUE(k->eng().satzGeladen(0));
    // The first block after the loader's end hands the held notes to the engine, which then has
    // key 60 down but not key 40.
    k->rechne(l, r, 256);
    EXPECT_EQ(b.wartend(), 0);
    EXPECT_TRUE(k->eng().tasteGehalten(60));
    EXPECT_FALSE(k->eng().tasteGehalten(40));
}

TEST(CantilKern, Commands)
{
    Umgebung u;
    auto k = neu();
    CantilKernBlick b { *k };
    // Numbers are rounded, so 10.6 becomes 11. Text that is no number, a 4, and 1e400, which is
    // too large for a double, all end at 0.
    for (auto [text, soll] : { std::pair { "10.6", 11 }, std::pair { "abc", 0 }, std::pair { "4", 0 },
                               std::pair { "12", 12 }, std::pair { "1e400", 0 } }) {
        // Sets 9 first, so that an expected 0 must come from the command under test and not from
        // the starting value.
        k->extra("satzwahl", "9");
        k->extra("satzwahl", text);
        EXPECT_EQ(b.satzWahl(), soll) << text;
    }
    k->extra("import", "");
    k->extra("importname", "");
    k->extra("abwurf", "");
    k->extra("importstop", "");
    k->extra("unbekannt", "x");
    EXPECT_FALSE(b.importLaeuft());
    EXPECT_FALSE(b.userAktiv());
    // Target slot 0 means that no import has been set up; the slots themselves start at 1.
    EXPECT_EQ(b.import().ziel, 0);
    k->extra("werk", "");
    EXPECT_TRUE(b.werkGestartet());
    k->extra("meine", "");
    EXPECT_TRUE(b.userAktiv());

    // "VocalSet (old)" counts as 0 here but reaches the engine as 4
    k->setzeParam(b.index("setb"), 4.0f);
    EXPECT_EQ(b.setbWahl(), 0);
}

TEST(CantilKern, FactorySets)
{
    {
        Umgebung u;
        auto k = neu();
        CantilKernBlick b { *k };
        k->extra("werk", "");
        // The loader reports its end even when it has found no set, so notes held back for it are
        // still let go.
        ASSERT_TRUE(warte([&] { return b.werkFertig(); }, 10000));
        for (int i = 0; i < 9; ++i) EXPECT_FALSE(k->eng().satzGeladen(i));
    }
    // the factory folders in their order: the support folder, the system
    // folder (absent here) and the outside DAW's user library below HOME
    Umgebung u(false);
    ::unsetenv("QIVCANTIL_WERKSATZ");
    ::setenv("XDG_CONFIG_HOME", (u.wurzel / "cfg").c_str(), 1);
    const fs::path o1 = u.wurzel / "cfg/QIV/Cantil/Samples";
    const fs::path o3 = u.wurzel / "home/Music/Ableton/User Library/Presets/Instruments/Max Instrument/Qiv Cantil/Samples";
    fs::create_directories(o1 / "Presets" / "Female");
    fs::create_directories(o3 / "Presets" / "World");
    ASSERT_TRUE(cantiltest::schreibeWav((o1 / "Qiv Cantil Set.wav").string(), cantiltest::synthSatz(0)));
    // folder 3's set 0 is a file of the wrong length: taking it would leave set 0 absent
    auto kurz = cantiltest::synthSatz(0);
    kurz.resize(1000);
    ASSERT_TRUE(cantiltest::schreibeWav((o3 / "Qiv Cantil Set.wav").string(), kurz));
    ASSERT_TRUE(cantiltest::schreibeWav((o3 / "Presets/World/Qiv Cantil Set.wav").string(), cantiltest::synthSatz(7)));
    kurz = cantiltest::synthSatz(1);
    // Just 100 samples are missing here, against a nearly empty file above: a slightly short file
    // is refused too.
    kurz.resize(kurz.size() - 100);
    ASSERT_TRUE(cantiltest::schreibeWav((o1 / "Presets/Female/Qiv Cantil Set.wav").string(), kurz));
    {
        auto k = neu();
        CantilKernBlick b { *k };
        // Chosen before the loader starts. The choice must survive the load, because its set,
        // engine index 7, is found in the third folder.
        k->setzeParam(b.index("satz"), 9.0f);
        k->extra("werk", "");
        ASSERT_TRUE(warte([&] { return b.werkFertig(); }, 20000));
        EXPECT_TRUE(k->eng().satzGeladen(0)) << "set 0 from the first folder";
        EXPECT_FALSE(k->eng().satzGeladen(1)) << "a file of the wrong length counts as absent";
        EXPECT_TRUE(k->eng().satzGeladen(7)) << "World from the third folder";
        EXPECT_EQ(b.satzWahl(), 9);
    }
    // "World" missing: kept while loading, then the engine gets VocalSet
    fs::remove(o3 / "Presets/World/Qiv Cantil Set.wav");
    {
        auto k = neu();
        CantilKernBlick b { *k };
        k->vorbereiten(256);
        const int satz = b.index("satz");
        k->setzeParam(satz, 9.0f);
        // As long as the loader has not ended, nobody knows that the set is missing, so the choice
        // stands.
        EXPECT_EQ(b.satzWahl(), 9);
        k->extra("werk", "");
        ASSERT_TRUE(warte([&] { return b.werkFertig(); }, 20000));
        EXPECT_FALSE(k->eng().satzGeladen(7));
        // With the loader's end the choice falls back to 0 by itself, and a later attempt to pick
        // 9 ends at 0 as well.
        EXPECT_EQ(b.satzWahl(), 0);
        k->setzeParam(satz, 9.0f);
        EXPECT_EQ(b.satzWahl(), 0) << "World missing plays VocalSet";
    }
    ::unsetenv("XDG_CONFIG_HOME");
}

TEST(CantilKern, UnreadableSlotAudioKeepsAnError)
{
    Umgebung u;
    const std::string ordner = K_cantil::platzOrdner(2);
    ASSERT_TRUE(cantiltest::schreibeUserPlatz(ordner, "Zwei"));
    // Overwrites just the audio of a complete slot. The map stays readable, so the error can come
    // from the WAV alone.
    std::ofstream(ordner + "/QIV Cantil Set.wav", std::ios::binary) << "RIFF kaputt";
    auto k = neu();
    CantilKernBlick b { *k };
    k->extra("satzwahl", "10");
    k->extra("meine", "");
    ASSERT_TRUE(warte([&] { return b.fehler(2) == "set audio unreadable"; }, 10000));
    // Slot n sits at engine index 8 + n, so slot 2 is set 10, the same number that satzwahl picked
    // above.
    EXPECT_FALSE(k->eng().satzGeladen(10));
}

TEST(CantilKern, UserSlotFolders)
{
    Umgebung u;
    ::unsetenv("QIVCANTIL_USER_WURZEL");
    ::setenv("HOME", "/Users/a", 1);
    // Slot 1 has no number in its folder name; the others append theirs. The test compares text,
    // so these folders need not exist.
    EXPECT_EQ(K_cantil::platzOrdner(1), "/Users/a/Music/Qiv Cantil/User");
    EXPECT_EQ(K_cantil::platzOrdner(3), "/Users/a/Music/Qiv Cantil/User 3");
    ::setenv("QIVCANTIL_USER_WURZEL", "", 1);
    EXPECT_EQ(K_cantil::platzOrdner(2), "/Users/a/Music/Qiv Cantil/User 2");
    ::setenv("QIVCANTIL_USER_WURZEL", "/r", 1);
    EXPECT_EQ(K_cantil::platzOrdner(4), "/r/User 4");
}

TEST(CantilKern, UserSetIsInstalledReloadedAndRemoved)
{
    Umgebung u;
    // platzOrdner reads the environment, so it must be called after the Umgebung has set it.
    const std::string ordner = K_cantil::platzOrdner(1);
    ASSERT_TRUE(cantiltest::schreibeUserPlatz(ordner, "Chor"));
    auto k = neu();
    CantilKernBlick b { *k };
    k->vorbereiten(256);
    // Choosing a user set is enough to switch the user sets on before the call returns. The set
    // itself arrives later, hence the wait.
    k->setzeParam(b.index("satz"), 1.0f);
    ASSERT_TRUE(b.userAktiv());
    ASSERT_TRUE(warte([&] { return k->eng().satzGeladen(9); }, 10000));
    EXPECT_EQ(k->eng().satzName(9), "Chor");
    k->note(an(60));
    EXPECT_GT(spitze(*k, 40), 0.01);

    // only the name file changes: the whole set comes again with the new name
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The temporary stream is flushed and closed at the end of this statement, before the waiting
    // starts. A name of nothing but spaces and line ends falls back to "User 1".
    std::ofstream(ordner + "/QIV Cantil Name.txt", std::ios::binary) << "  \n\r\n ";
    ASSERT_TRUE(warte([&] { return k->eng().satzName(9) == "User 1"; }, 10000));

    // a map without key map is refused and the old set stays
    std::string json;
    {
        // The inner block closes the reader before the same file is written again.
        std::ifstream f(ordner + "/QIV Cantil Set.json", std::ios::binary);
        json.assign(std::istreambuf_iterator<char>(f), {});
    }
    // Finds the key map from its leading comma to the first closing brace after it, which works as
    // long as the map has no nested braces. Both ends are removed: with a = 10 and e = 30, e + 1 -
    // a = 21 characters go, and the rest remains valid JSON.
    const auto a = json.find(",\"noten\":{"), e = json.find('}', a);
    std::string ohne = json;
    ohne.erase(a, e + 1 - a);
    std::ofstream(ordner + "/QIV Cantil Set.json", std::ios::binary) << ohne;
    ASSERT_TRUE(warte([&] { return b.fehler(1) == "set has no key map"; }, 10000));
    EXPECT_TRUE(k->eng().satzGeladen(9));

    // the same map as consonants is accepted
    fs::copy_file(ordner + "/QIV Cantil Set.wav", ordner + "/QIV Cantil Kons.wav");
    std::ofstream(ordner + "/QIV Cantil Kons.json", std::ios::binary) << ohne;
    // Source 4 brings in the consonants of the slot, which land at engine index 13 for slot 1,
    // next to the main set at 9.
    k->setzeParam(b.index("spsrc"), 4.0f);
    ASSERT_TRUE(warte([&] { return k->eng().satzGeladen(13); }, 10000));

    // Unlike a refused map, which leaves the old set playing, a missing map takes the set out and
    // also clears the error left by the refusal.
    fs::remove(ordner + "/QIV Cantil Set.json");
    ASSERT_TRUE(warte([&] { return !k->eng().satzGeladen(9); }, 10000));
    EXPECT_EQ(b.fehler(1), "");

    qivtarn::CantilInstrument::SatzInfo info;
    // Filled with odd values first, to show that a failed query writes the defaults into the
    // struct rather than leaving it untouched. satzTaste below does the same with zeros; key 128
    // lies just past the MIDI range of 0 to 127.
    info.rate = 1;
    info.satzGain = 3;
    EXPECT_FALSE(k->eng().satzInfo(17, info));
    EXPECT_EQ(info.rate, 48000);
    EXPECT_EQ(info.satzGain, 1.0);
    int q = 5, v = 5;
    EXPECT_FALSE(k->eng().satzTaste(9, 128, q, v));
    EXPECT_EQ(q, 0);
    EXPECT_EQ(v, 0);
}

// A slot holding the import's set and stray files under the device's own
// spelling plays the imported set; the next import moves both spellings aside.
TEST(CantilKern, BothSpellingsInOneSlot)
{
    Umgebung u;
    const std::string ordner = K_cantil::platzOrdner(1);
    ASSERT_TRUE(cantiltest::schreibeUserPlatz(ordner, "Chor"));
    // The stray audio is pure silence, so the level check below passes only if the other spelling
    // is played. The two names differ in case alone, so the test needs a file system that tells
    // them apart.
    ASSERT_TRUE(cantiltest::schreibeWav(ordner + "/Qiv Cantil Set.wav", std::vector<float>(7 * 72000, 0.0f)));
    std::ofstream(ordner + "/Qiv Cantil Name.txt", std::ios::binary) << "Stray\n";
    auto k = neu();
    CantilKernBlick b { *k };
    k->vorbereiten(256);
    k->setzeParam(b.index("satz"), 1.0f);
    ASSERT_TRUE(warte([&] { return k->eng().satzGeladen(9); }, 10000));
    EXPECT_EQ(k->eng().satzName(9), "Chor");
    k->note(an(60));
    EXPECT_GT(spitze(*k, 40), 0.01);
    k->leeren();

    const fs::path takes = u.wurzel / "Alto Takes";
    fs::create_directories(takes);
    std::vector<cantiltest::Abschnitt> teile = { { 0.15, -1 } };
    for (double n : { 55.0, 57.0, 59.0, 60.0, 62.0 }) {
        teile.push_back({ 0.7, n });
        teile.push_back({ 0.12, -1 });
    }
    cantiltest::schreibeWav((takes / "a.wav").string(), cantiltest::singe(teile), 48000);
    k->extra("import", takes.string());
    // This wait relies on importLaeuft being set before extra returns; otherwise it would end at
    // once.
    ASSERT_TRUE(warte([&] { return !b.importLaeuft(); }, 60000));
    ASSERT_EQ(b.import().fehler, "");
    // The end of the import and the new set's arrival in the engine are two separate steps, so
    // this needs a wait of its own. The set is named after the takes folder.
    ASSERT_TRUE(warte([&] { return k->eng().satzName(9) == "Alto Takes"; }, 10000));
    std::vector<std::string> oben, frueher;
    for (const auto& e : fs::directory_iterator(ordner)) oben.push_back(e.path().filename().string());
    for (const auto& e : fs::recursive_directory_iterator(fs::path(ordner) / "Previous sets"))
        if (e.is_regular_file()) frueher.push_back(e.path().filename().string());
    // Directory iterators promise no order. Sorting goes by byte value, which puts "QIV" before
    // "Qiv".
    std::sort(oben.begin(), oben.end());
    std::sort(frueher.begin(), frueher.end());
    EXPECT_EQ(oben, (std::vector<std::string> { "Previous sets", "QIV Cantil Name.txt", "QIV Cantil Set.json",
                                                "QIV Cantil Set.wav" }));
    // Three files of the old set plus the two strays make five. Only the names are compared,
    // whatever subfolder they were moved into.
    EXPECT_EQ(frueher, (std::vector<std::string> { "QIV Cantil Name.txt", "QIV Cantil Set.json", "QIV Cantil Set.wav",
                                                   "Qiv Cantil Name.txt", "Qiv Cantil Set.wav" }));
    k->note(an(57));
    EXPECT_GT(spitze(*k, 40), 0.01);
}

TEST(CantilKern, ImportTargetSlotAndOutcome)
{
    Umgebung u;
    struct Fall {
        float satz;
        int ziel;
    };
    // Choices 10 and 11 are user slots and give choice - 8, so 11 imports into slot 3. Choices 1
    // and 2 go to slot 1.
    for (const Fall& f : { Fall { 11, 3 }, Fall { 2, 1 }, Fall { 10, 2 }, Fall { 1, 1 } }) {
        auto k = neu();
        CantilKernBlick b { *k };
        k->setzeParam(b.index("satz"), f.satz);
        k->extra("import", (u.wurzel / "gibtsnicht").string());
        // Checked without waiting: the target is fixed before extra returns, while the missing
        // folder is reported later by the running import.
        EXPECT_EQ(b.import().ziel, f.ziel);
        ASSERT_TRUE(warte([&] { return !b.importLaeuft(); }, 5000));
        EXPECT_EQ(b.importPlatz(), 0);
        const auto i = b.import();
        EXPECT_FALSE(i.fehler.empty());
        EXPECT_EQ(i.fertig, 0) << "a failed import keeps the last success";
        EXPECT_EQ(i.zahl, 0);
        // The import switches the user sets on even when it fails.
        EXPECT_TRUE(b.userAktiv());
    }
    auto k = neu();
    CantilKernBlick b { *k };
    // a command while an import runs is dropped
    b.setzeLaeuft(true);
    k->extra("satzwahl", "12");
    k->extra("import", (u.wurzel / "auch").string());
    EXPECT_EQ(b.import().ziel, 0);
    EXPECT_EQ(b.importPlatz(), 0);
    // The flag has to be taken back by hand, since no import is there to clear it, and the next
    // command would be dropped too.
    b.setzeLaeuft(false);
    k->extra("importname", "NirgendsZuFinden");
    ASSERT_TRUE(warte([&] { return !b.importLaeuft(); }, 5000));
    EXPECT_EQ(b.import().fehler, "folder not found - use SCAN FOLDER");
}

TEST(CantilKern, FolderSearchByName)
{
    Umgebung u;
    const fs::path h = u.wurzel / "home";
    // The times lie 100 hours back and are counted in seconds from there, so the order does not
    // depend on how fast the test creates its folders.
    const auto basis = fs::file_time_type::clock::now() - std::chrono::hours(100);
    auto setze = [basis](const fs::path& p, int sekunden) {
        // Create first, then date: creating the folder sets its time to now.
        fs::create_directories(p);
        fs::last_write_time(p, basis + std::chrono::seconds(sekunden));
    };
    qivvst::CantilEinleseLauf lauf;
    setze(h / "Music/Takes/Alto", 10);
    setze(h / "Documents/Takes/Alto", 20);
    EXPECT_EQ(K_cantil::ordnerSuchen("Alto", lauf), (h / "Documents/Takes/Alto").string());
    setze(h / "Documents/Takes/Alto", 10);
    EXPECT_EQ(K_cantil::ordnerSuchen("Alto", lauf), (h / "Music/Takes/Alto").string()) << "earlier root on ties";
    setze(h / "Desktop/a/b/c/Sopran", 50);
    setze(h / "Desktop/.versteckt/Sopran", 60);
    setze(h / "Downloads/.Sopran", 70);
    setze(h / "Movies/x/y/Sopran", 5);
    // The oldest candidate wins because the newer ones do not count: Desktop/a/b/c/Sopran lies
    // four levels below its root, one more than this one, another sits in a hidden folder, and
    // ".Sopran" is a different name.
    EXPECT_EQ(K_cantil::ordnerSuchen("Sopran", lauf), (h / "Movies/x/y/Sopran").string());
    fs::create_symlink(h / "Movies", h / "Desktop/verweis");
    setze(h / "Movies/x/y/Sopran", 5);
    EXPECT_EQ(K_cantil::ordnerSuchen("Sopran", lauf), (h / "Movies/x/y/Sopran").string()) << "links are not followed";
    std::ofstream(h / "Music/Bass.txt") << "x";
    // A plain file is found by its name as well, not just a folder.
    EXPECT_EQ(K_cantil::ordnerSuchen("Bass.txt", lauf), (h / "Music/Bass.txt").string());
    EXPECT_EQ(K_cantil::ordnerSuchen("sopran", lauf), "");
    // The folder is still there, but a cancelled run returns an empty result.
    lauf.abbrechen = true;
    EXPECT_EQ(K_cantil::ordnerSuchen("Sopran", lauf), "");
}

TEST(CantilKern, ThreadsThatCannotStartLeaveTheStateAsBefore)
{
    Umgebung u;
    auto k = neu();
    CantilKernBlick b { *k };
    // A switch shared by all kernels in the process, so it must be set back before any other test
    // starts a thread.
    K_cantil::fadenVerweigern() = true;
    k->extra("werk", "");
    k->ladePreset(3);
    k->setzeZustand("@geladen:w");
    k->extra("satzwahl", "11");
    k->extra("import", "/irgendwo");
    K_cantil::fadenVerweigern() = false;
    EXPECT_FALSE(b.werkGestartet());
    EXPECT_FALSE(b.importLaeuft());
    EXPECT_EQ(b.importPlatz(), 0);
    // Choice 11 would have meant slot 3; the target is taken back together with the running flag.
    EXPECT_EQ(b.import().ziel, 0);
    EXPECT_EQ(k->zustand(), "@leer");
    k->vorbereiten(64);
    k->note(an(60));
    float l[64], r[64];
    k->rechne(l, r, 64);
    EXPECT_EQ(b.wartend(), 0) << "the first block does not wait for a loader that never ran";
    k->extra("werk", "");
    EXPECT_TRUE(b.werkGestartet()) << "a later start is tried again";
}

TEST(CantilKern, RenderingAllocatesNothing)
{
    Umgebung u;
    const std::string ordner = K_cantil::platzOrdner(1);
    ASSERT_TRUE(cantiltest::schreibeUserPlatz(ordner, "Chor"));
    auto k = neu();
    CantilKernBlick b { *k };
    k->vorbereiten(512);
    k->setzeParam(b.index("satz"), 1.0f);
    // Wait until the set is installed, so its loading does not fall into the counted stretch.
    ASSERT_TRUE(warte([&] { return k->eng().satzGeladen(9); }, 10000));
    float l[512], r[512];
    k->rechne(l, r, 512);
    // Without a working counter the 0 at the end would prove nothing.
    ASSERT_TRUE(qiv::allokzaehler::wirkt());
    const std::size_t n = qiv::allokzaehler::zaehle([&] {
        for (int t : { 48, 55, 60, 64, 67, 72, 76, 79 }) k->note(an(t));
        for (int i = 0; i < 200; ++i) {
            // Sets the same value again before each block, so repeated parameter changes are
            // covered by the count too.
            k->setzeParam(b.index("satz"), 1.0f);
            k->rechne(l, r, 512);
        }
        qivtarn::Note aus = an(60);
        aus.art = qivtarn::Note::Aus;
        k->note(aus);
        k->rechne(l, r, 512);
        k->leeren();
        k->rechne(l, r, 512);
    });
    EXPECT_EQ(n, 0u);
}

} // namespace
