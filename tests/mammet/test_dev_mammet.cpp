// The Mammet device kernel on its own: sound choice and loading, the newest
// file of its folder, key forwarding, state text and the display JSON.
#include "Allokzaehler.h"
#include "MammetMotorIntern.h"
#include "MammetMotorPruef.h"
#include "dev_mammet.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using qivvst::K_mammet;

namespace {

// Ownership moves from the factory's pointer to one of the concrete type, so that the tests can
// reach the members of K_mammet itself.
std::unique_ptr<K_mammet> neu()
{
    auto k = qivvst::macheKern_mammet();
    return std::unique_ptr<K_mammet>(static_cast<K_mammet*>(k.release()));
}

// A temporary configuration folder for the support folder.
struct Heim {
    fs::path wurzel;
    Heim()
    {
        char muster[] = "/tmp/mammet_dev_XXXXXX";
        wurzel = mkdtemp(muster);
        // The variable holds for the whole process and is read by code under test, so each test
        // makes its Heim before its kernel. Declared first, it is also destroyed last, and the
        // folder outlives the kernel.
        setenv("XDG_CONFIG_HOME", (wurzel / "cfg").c_str(), 1);
    }
    ~Heim()
    {
        std::error_code ec;
        fs::remove_all(wurzel, ec);
    }
    // Creates the folder on demand. A test that wants no such folder must not call this.
    fs::path mammet() const
    {
        const fs::path p = wurzel / "cfg" / "QIV" / "Mammet";
        fs::create_directories(p);
        return p;
    }
};

// Writes a 16-bit mono sine at 48 kHz. For 0.5 s that is 24000 samples, 48000 data bytes and a
// RIFF size of 48036.
void schreibeWav(const fs::path& p, double sekunden, double hz)
{
    const int rate = 48000;
    const int n = int(sekunden * rate);
    std::ofstream f(p, std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4);
    u32(36 + uint32_t(n) * 2);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    f.write("data", 4);
    u32(uint32_t(n) * 2);
    for (int i = 0; i < n; ++i) u16(uint16_t(int16_t(std::lround(16000.0 * std::sin(2 * M_PI * hz * i / rate)))));
}

// Sets the file time to a fixed base plus a few seconds, so the age order comes from the test's
// numbers and not from the order of writing.
void setzeZeit(const fs::path& p, int sekunden)
{
    fs::last_write_time(p, fs::file_time_type(std::chrono::seconds(1700000000 + sekunden)));
}

// The condition is tested before the clock, so it is tried at least once however short the limit.
bool warte(const std::function<bool()>& fertig, double sekunden)
{
    const auto ende = std::chrono::steady_clock::now() + std::chrono::duration<double>(sekunden);
    while (!fertig()) {
        if (std::chrono::steady_clock::now() > ende) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Parses the display text afresh on each call. A parse error is recorded as a failure but does not
// stop the test.
juce::var json(const K_mammet& k)
{
    const std::string t = k.anzeige();
    juce::var v;
    const auto r = juce::JSON::parse(juce::String::fromUTF8(t.c_str()), v);
    EXPECT_TRUE(r.wasOk()) << t;
    EXPECT_TRUE(v.isObject()) << t;
    return v;
}

// A field that is missing reads as 0, the same as a real zero, so where absence matters the tests
// ask hasProperty.
int feld(const K_mammet& k, const char* name) { return int(json(k)[name]); }

// An unknown id is reported as a test failure and then answered with 0, which keeps the index
// valid for the caller.
int index(const K_mammet& k, const std::string& id)
{
    for (int i = 0; i < k.anzahlParam(); ++i)
        if (id == k.param(i)->id) return i;
    ADD_FAILURE() << id;
    return 0;
}

// Reads the value the engine holds, using the position in the kernel's parameter list as the
// engine's index. Both must keep the same order.
float wert(K_mammet& k, const std::string& id)
{
    return static_cast<qivtarn::Mammet&>(k.eng()).p(index(k, id));
}

// Renders the given number of 256-sample blocks and returns the highest absolute value of both
// channels. The engine moves on by that much, so a second call hears what comes next.
float spitze(K_mammet& k, int bloecke)
{
    std::vector<float> l(256), r(256);
    float s = 0;
    for (int b = 0; b < bloecke; ++b) {
        k.rechne(l.data(), r.data(), 256);
        for (int i = 0; i < 256; ++i) s = std::max({s, std::fabs(l[size_t(i)]), std::fabs(r[size_t(i)])});
    }
    return s;
}

qivtarn::Note an(int h)
{
    qivtarn::Note n;
    n.art = qivtarn::Note::An;
    n.hoehe = uint8_t(h);
    n.staerke = 100;
    return n;
}

// The start of the display JSON, with its field order and number of decimals: as a comma follows
// each number, "dau":0.500 matches and "dau":0.5 does not. The page data after the opening of "g"
// is left to the tests.
const std::regex kKopf(R"(^\{"rev":\d+,"st":\d,"fe":\d,"dau":-?\d+\.\d{3},"dn":-?\d+\.\d{3},"md":-?\d+\.\d{3},)"
                       R"("fr":-?\d+\.\d{4},"sp":[01],"bpm":-?\d+\.\d,"lauf":[01],"qs":-?\d+\.\d{2},"bett":[01],"g":\[)");

} // namespace

TEST(MammetGeraet, NeuLeerUndWiederherstellen)
{
    Heim h;
    auto k = neu();
    k->vorbereiten(256);
    EXPECT_TRUE(k->istInstrument());
    EXPECT_TRUE(k->hatFolge());
    EXPECT_EQ(k->anzahlPresets(), 0);
    EXPECT_EQ(k->anzahlParam(), 108);
    // A new kernel has no sound chosen and says so with the word @leer, which differs from an
    // empty head.
    EXPECT_EQ(k->zustand(), "@leer");
    auto j = json(*k);
    EXPECT_EQ(int(j["leer"]), 1);
    EXPECT_EQ(int(j["bett"]), 0);
    EXPECT_EQ(int(j["alt"]), 0);
    EXPECT_FALSE(j.hasProperty("od"));
    k->note(an(60));
    EXPECT_EQ(spitze(*k, 20), 0.0f);

    k->setzeZustand("@leer");
    k->warteLader();
    // Gives a render started by mistake time to show in "st", which has to stay 0.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(feld(*k, "st"), 0);
    EXPECT_EQ(k->zustand(), "@leer");

    // An empty head is the built-in drone.
    k->setzeZustand("");
    k->warteLader();
    j = json(*k);
    EXPECT_EQ(int(j["bett"]), 1);
    EXPECT_EQ(int(j["leer"]), 0);
    EXPECT_EQ(k->zustand(), "");

    // The path already loaded is not loaded again.
    const fs::path wav = h.wurzel / "ton.wav";
    schreibeWav(wav, 0.5, 220);
    k->setzeZustand(wav.string());
    // State 2 alone could still belong to the drone of the step before, so the wait also asks for
    // the file's length of 0.5 s.
    ASSERT_TRUE(warte([&] { return feld(*k, "st") == 2 && std::fabs(double(json(*k)["dau"]) - 0.5) < 0.01; }, 60));
    // The revision rises with each published result. If it is unchanged after the same path is set
    // again, nothing was rendered a second time.
    const int rev = feld(*k, "rev");
    k->setzeZustand(wav.string());
    k->warteLader();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(feld(*k, "rev"), rev);
    EXPECT_EQ(feld(*k, "st"), 2);
    EXPECT_EQ(k->zustand(), wav.string());
}

TEST(MammetGeraet, NeuesteDateiDesOrdners)
{
    struct Fall {
        const char* name;
        std::vector<std::pair<const char*, int>> dateien; // name, time
        const char* erwartet;                             // "" none, "*" first of the listing
    };
    // Endings are matched by case, so A.WAV is passed over, and the newest file loses if its
    // ending is foreign, as c.txt does. At equal times the first file of the directory listing
    // wins, not the first by name.
    const Fall faelle[] = {
        {"kein Ordner", {}, ""},
        {"nur fremde Endungen", {{"A.WAV", 5}, {"b.ogg", 9}}, ""},
        {"neuere flac", {{"a.wav", 1}, {"b.flac", 2}, {"c.txt", 9}}, "b.flac"},
        {"gleiche Zeit", {{"x.aiff", 3}, {"y.caf", 3}, {"z.mp3", 3}}, "*"},
    };
    for (const auto& f : faelle) {
        Heim h;
        std::string erwartet;
        // Without files mammet() is not called, so this case runs with the folder absent rather
        // than empty.
        if (!f.dateien.empty()) {
            const fs::path o = h.mammet();
            for (const auto& [n, t] : f.dateien) {
                std::ofstream(o / n) << "x";
                setzeZeit(o / n, t);
            }
            fs::create_directory(o / "sub.wav"); // a folder is never chosen
            // Makes the folder newer than the files, whose times end at 9, so age alone would
            // choose it.
            setzeZeit(o / "sub.wav", 100);
            if (std::string(f.erwartet) == "*") {
                // The order of a directory listing is not specified, so the expected file is read
                // from a listing of the same folder instead of being written into the table.
                for (const auto& e : fs::directory_iterator(o))
                    if (e.is_regular_file()) { erwartet = e.path().string(); break; }
            } else if (*f.erwartet) {
                erwartet = (o / f.erwartet).string();
            }
        }
        EXPECT_EQ(K_mammet::neueste(), erwartet) << f.name;
        auto k = neu();
        // "alt" tells whether there is a newest file to offer, before any sound is loaded.
        EXPECT_EQ(feld(*k, "alt"), erwartet.empty() ? 0 : 1) << f.name;
        k->extra("neueste", "");
        k->warteLader();
        // The files hold a single letter and are no valid sounds, yet the chosen path is kept as
        // the state.
        EXPECT_EQ(k->zustand(), erwartet.empty() ? std::string("@leer") : erwartet) << f.name;
    }
    // A link counts by its target.
    Heim h;
    const fs::path o = h.mammet();
    std::ofstream(h.wurzel / "ziel") << "x";
    setzeZeit(h.wurzel / "ziel", 50);
    std::ofstream(o / "alt.wav") << "x";
    setzeZeit(o / "alt.wav", 10);
    // The link's name supplies the ending, which the target lacks, and the target supplies the
    // time: 50 against 10 for alt.wav.
    fs::create_symlink(h.wurzel / "ziel", o / "link.flac");
    EXPECT_EQ(K_mammet::neueste(), (o / "link.flac").string());
}

TEST(MammetGeraet, DateiOrdnerUndAbwurf)
{
    Heim h;
    auto k = neu();
    k->vorbereiten(256);
    // An unreadable file plays the drone and keeps its path.
    const std::string falsch = (h.wurzel / "fehlt.wav").string();
    k->extra("datei", falsch);
    k->warteLader();
    EXPECT_EQ(k->zustand(), falsch);
    // The drone sounds only in place of the missing file. The chosen sound is still that file, so
    // "bett" stays 0.
    EXPECT_EQ(feld(*k, "bett"), 0);
    ASSERT_TRUE(warte([&] { return feld(*k, "st") == 2; }, 60));
    // 6 s is the length of the built-in drone, which tells its render from those of the short
    // files below.
    EXPECT_NEAR(double(json(*k)["dau"]), 6.0, 0.01);
    k->note(an(60));
    EXPECT_GT(spitze(*k, 40), 0.001f);

    // A dropped text file changes nothing; a dropped folder is scanned into
    // slot 0 and its first file loaded.
    const fs::path dir = h.wurzel / "klaenge";
    fs::create_directories(dir);
    schreibeWav(dir / "a.wav", 0.3, 330);
    schreibeWav(dir / "b.wav", 0.4, 440);
    std::ofstream(dir / "notiz.txt") << "x";
    k->extra("abwurf", (dir / "notiz.txt").string());
    // An unknown command is ignored even though its argument names a readable sound.
    k->extra("unbekannt", (dir / "b.wav").string());
    k->warteLader();
    EXPECT_EQ(k->zustand(), falsch);
    k->extra("abwurf", dir.string());
    // The state is the path, the separator \x1e and then the folder part. rfind at position 0
    // tests for that beginning without fixing what follows.
    ASSERT_TRUE(warte([&] { return k->zustand().rfind((dir / "a.wav").string() + "\x1e", 0) == 0; }, 20))
        << k->zustand();
    // The count holds the two WAV files and leaves out notiz.txt. It is compared as text.
    ASSERT_TRUE(warte([&] { return json(*k)["od"]["n"].toString() == "2"; }, 20));
    ASSERT_TRUE(warte([&] { return std::fabs(double(json(*k)["dau"]) - 0.3) < 0.01; }, 60));

    // Folder words go to the browser as they are: "step" moves to the next file.
    k->extra("ordner", "step\x1f" "0\x1f" "1");
    ASSERT_TRUE(warte([&] { return k->zustand().rfind((dir / "b.wav").string() + "\x1e", 0) == 0; }, 20))
        << k->zustand();

    // The state restores the folder slot with the path.
    const std::string z = k->zustand();
    auto k2 = neu();
    // A second kernel that gets the text must return it unchanged, folder part included.
    k2->setzeZustand(z);
    k2->warteLader();
    EXPECT_EQ(k2->zustand(), z);
}

TEST(MammetGeraet, TonartOhneAllokation)
{
    Heim h;
    auto k = neu();
    k->vorbereiten(256);
    // Forty steps of 10, 20 up to 400 cents, eight more than the engine has places for.
    std::vector<float> cents(40);
    for (int i = 0; i < 40; ++i) cents[size_t(i)] = 10.0f * float(i + 1);
    std::vector<float> l(256), r(256);
    struct Fall {
        int n;
        double a4;
        int c_n;
    };
    // The case with no steps passes null and follows the full one, so it also shows that the old
    // steps are cleared. The third changes the reference pitch alone and must give the same scale
    // values.
    for (const Fall& f : {Fall{40, 440, 32}, Fall{0, 440, 0}, Fall{40, 415, 32}}) {
        size_t allok;
        {
            // The inner block limits the count to the key change and the blocks after it; the
            // strings built for the checks below would allocate too.
            qiv::allokzaehler::Zaehlung z;
            k->setzeTonart(62, f.n > 0 ? cents.data() : nullptr, f.n, 1300.0f, f.a4);
            // Rendering belongs to the measurement, so work the engine puts off until its next
            // block is counted as well.
            for (int b = 0; b < 8; ++b) k->rechne(l.data(), r.data(), 256);
            allok = z.anzahl();
        }
        // The count means something only where the counter is in effect, so the check is left out
        // elsewhere.
        if (qiv::allokzaehler::wirkt()) EXPECT_EQ(allok, 0u) << f.n;
        EXPECT_EQ(wert(*k, "c_on"), 1.0f);
        EXPECT_EQ(wert(*k, "c_root"), 62.0f);
        EXPECT_EQ(wert(*k, "c_period"), 1300.0f);
        EXPECT_EQ(wert(*k, "c_bar"), 4.0f);
        EXPECT_EQ(wert(*k, "c_n"), float(f.c_n));
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ(wert(*k, "c_c" + std::to_string(i)), f.n > 0 ? 10.0f * float(i + 1) : 0.0f) << f.n << " " << i;
    }
}

TEST(MammetGeraet, AnzeigeJson)
{
    Heim h;
    auto k = neu();
    EXPECT_TRUE(std::regex_search(k->anzeige(), kKopf)) << k->anzeige();
    auto& m = k->eng();
    // With the result published below this makes 1000, the revision expected later.
    for (int i = 0; i < 999; ++i) {
        qivtarn::mammet::Result r;
        r.audio = {std::vector<float>(100, 0.1f)};
        qivtarn::mammet::pruef::veroeffentliche(m, std::move(r));
    }
    qivtarn::mammet::Result r;
    r.audio = {std::vector<float>(size_t(150 * 48000), 0.1f)};
    r.outputSeconds = 150;
    r.sourceSeconds = 30;
    // Forty groups with falling level, frequencies of 100 to 4000 Hz and new times half a second
    // apart. The display lists just the 32 loudest, which here are the first 32.
    for (int g = 0; g < 40; ++g) {
        qivtarn::mammet::SegInfo s;
        s.group = g;
        s.levelDb = -double(g);
        s.freqHz = 100.0 * (g + 1);
        s.newTime = 0.5 * g;
        r.segments.push_back(s);
    }
    r.groupCount = 40;
    r.overview.assign(64, 0.25f);
    qivtarn::mammet::pruef::veroeffentliche(m, std::move(r));
    const std::string t = k->anzeige();
    EXPECT_TRUE(std::regex_search(t, kKopf)) << t;
    const auto j = json(*k);
    EXPECT_EQ(int(j["rev"]), 1000);
    EXPECT_NEAR(double(j["md"]), 150.0, 0.001);
    ASSERT_TRUE(j["g"].isArray());
    ASSERT_EQ(j["g"].size(), 32);
    EXPECT_EQ(j["g"][0].size(), 4);
    EXPECT_EQ(int(j["g"][0][0]), 0);
    // Frequencies are sent as natural logarithms: 100 Hz becomes about 4.605.
    EXPECT_NEAR(double(j["g"][0][1]), std::log(100.0), 0.001);
    // The last of the four values is the group's new time: group 31 lies at 0.5 * 31 = 15.5 s.
    EXPECT_NEAR(double(j["g"][31][3]), 15.5, 0.0001);
    ASSERT_EQ(j["te"].size(), 64);
    EXPECT_NEAR(double(j["te"][0]), 0.25, 1e-9);
    EXPECT_NE(t.find("],\"te\":[0.250,"), std::string::npos);
    // The last 19 characters close the JSON. "leer" is still 1, as the results came in through the
    // test hook and no sound was chosen.
    EXPECT_EQ(t.substr(t.size() - 19), "],\"leer\":1,\"alt\":0}");
}

TEST(MammetGeraet, FehlgeschlagenerRenderZeigtFe2)
{
    Heim h;
    auto k = neu();
    // The replacement render fails at once, so the test does not depend on a source the real
    // render would refuse.
    qivtarn::mammet::pruef::setzeRender(k->eng(), [](const float* const*, int, int64_t, int,
                                                     const qivtarn::mammet::Job&, qivtarn::mammet::Result& r,
                                                     const std::atomic<bool>*) {
        r.message = "no";
        return false;
    });
    k->extra("bett", "");
    ASSERT_TRUE(warte([&] { return feld(*k, "st") == 3; }, 20));
    EXPECT_EQ(feld(*k, "fe"), 2);
    // The drone stays the chosen sound although its render failed.
    EXPECT_EQ(feld(*k, "bett"), 1);
}

// Damaged state texts (cut, stray separators, random bytes) restore without a
// crash, and the head before the first separator is the path that is kept.
TEST(MammetGeraet, BeschaedigterZustand)
{
    Heim h;
    const fs::path wav = h.wurzel / "kurz.wav";
    schreibeWav(wav, 0.2, 440);
    const std::string gut = wav.string() + "\x1e" + h.wurzel.string() + "\t3\tkurz";
    // The text with zero bytes is given its length, as it would otherwise end at the first one.
    // The cut text lacks the separator, and the last one has tabs only.
    std::vector<std::string> texte = {gut, "\x1e", "\x1e\x1e\t", "@leer\x1e\t\t\t", std::string("\0\x1e\0", 3),
                                      gut.substr(0, gut.size() / 2), std::string(5000, '\t')};
    // A fixed start value gives the same forty damaged texts in each run, so a failure can be
    // repeated.
    uint32_t z = 12345;
    for (int k = 0; k < 40; ++k) {
        std::string t = gut;
        for (int j = 0; j < 6; ++j) {
            z = z * 1664525u + 1013904223u;
            // The upper bits choose the position and the top eight the new byte. A hit may remove
            // or add a separator, so the expected head is worked out from the damaged text.
            t[size_t(z >> 8) % t.size()] = char(z >> 24);
        }
        texte.push_back(t);
    }
    auto k = neu();
    std::string erwartet;
    for (const auto& t : texte) {
        k->setzeZustand(t);
        // Without a separator find returns npos and substr takes the whole text, which then counts
        // as the path.
        const std::string kopf = t.substr(0, t.find('\x1e'));
        // The word @leer does not replace a path that is already set, so the expectation carries
        // over from the text before.
        if (kopf != "@leer") erwartet = kopf;
        const std::string s = k->zustand();
        EXPECT_EQ(s.substr(0, s.find('\x1e')), erwartet);
        EXPECT_FALSE(k->anzeige().empty());
    }
    // Lets the loads started by the loop run out, so that a crash while loading still falls within
    // this test.
    k->warteLader();
}
