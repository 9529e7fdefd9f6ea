// Cantil set files: writers, take search, set names and placement in real
// temporary folders.
#include "CantilImportIntern.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <fstream>
#include <sstream>

namespace {

using namespace qivvst;
namespace fs = std::filesystem;

// Owns one fresh folder under /tmp for as long as the object lives, so tests never share files.
// Keep it as a local or a member, because every path built from p is dead once it goes out of
// scope.
struct TempOrdner {
    fs::path p;
    TempOrdner()
    {
        // mkdtemp overwrites the six X in place, so this must be a writable array and not a
        // pointer to a literal.
        char muster[] = "/tmp/cantil_satz_XXXXXX";
        p = mkdtemp(muster);
    }
    ~TempOrdner()
    {
        std::error_code ec;
        // Gives the folder its rights back first, since remove_all cannot empty one it may not
        // write to. Both calls take an error code because a destructor must not throw.
        fs::permissions(p, fs::perms::all, fs::perm_options::add, ec);
        fs::remove_all(p, ec);
    }
};

std::string lies(const fs::path& p)
{
    // Binary mode keeps every byte for exact comparison. A file that cannot be opened yields an
    // empty string, not an error.
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void leg(const fs::path& p, const std::string& inhalt = "x")
{
    // An ofstream creates no folders, so the parents come first. The unnamed stream closes at the
    // end of its statement, so the file is complete when the function returns.
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << inhalt;
}

std::string bytes(const std::string& s, size_t von, size_t n)
{
    std::string h;
    char b[4];
    for (size_t i = von; i < von + n; ++i) {
        // Without the cast a byte such as 0xFF could be negative and print as FFFFFFFF, cut to fit
        // the buffer. The caller keeps von + n within the string.
        std::snprintf(b, sizeof b, "%02X", static_cast<unsigned char>(s[i]));
        h += b;
    }
    return h;
}

TEST(CantilDateien, WavImage)
{
    const std::string w = wavPCM24({1.0f, -1.0f, 2.0f, -2.0f, NAN});
    // Five mono samples of 3 bytes each follow the 44-byte header.
    ASSERT_EQ(w.size(), 44u + 15);
    EXPECT_EQ(w.substr(0, 4), "RIFF");
    // Sizes are little-endian: 36 + 15 = 51 = 0x33, so the low byte comes first.
    EXPECT_EQ(bytes(w, 4, 4), "33000000"); // 36 + 15
    EXPECT_EQ(w.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(bytes(w, 16, 4), "10000000");
    EXPECT_EQ(bytes(w, 20, 4), "01000100");
    EXPECT_EQ(bytes(w, 24, 4), "80BB0000"); // 48000
    EXPECT_EQ(bytes(w, 28, 4), "80320200"); // 144000
    // 3 bytes per frame, then 24 bits per sample, each as a 16-bit field.
    EXPECT_EQ(bytes(w, 32, 4), "03001800");
    EXPECT_EQ(w.substr(36, 4), "data");
    EXPECT_EQ(bytes(w, 40, 4), "0F000000");
    // Full scale is 8388607: 1.0 gives FFFF7F and -1.0 gives 010080. Beyond that range 2.0 stops
    // at the same maximum, while -2.0 reaches -8388608 (000080). NaN becomes a zero sample.
    EXPECT_EQ(bytes(w, 44, 15), "FFFF7F010080FFFF7F000080000000");
    const std::string leer = wavPCM24({});
    EXPECT_EQ(leer.size(), 44u);
    EXPECT_EQ(bytes(leer, 4, 4), "24000000");
    EXPECT_EQ(bytes(leer, 40, 4), "00000000");
    TempOrdner t;
    // The writer does not create a missing parent folder; it reports false.
    EXPECT_FALSE(schreibeDatei(t.p / "fehlt" / "a.wav", leer));
    EXPECT_TRUE(schreibeDatei(t.p / "a.wav", leer));
    EXPECT_EQ(lies(t.p / "a.wav"), leer);
}

// Run by its own test with a decimal-comma locale built for it; elsewhere
// the C locale shows the same.
TEST(CantilDateien, NumbersInEveryLocale)
{
    // setlocale returns null and changes nothing when the locale is not installed. Only the
    // environment variable turns that into a failure.
    const char* gesetzt = std::setlocale(LC_ALL, "de_DE.UTF-8");
    if (std::getenv("CANTIL_LOCALE_PFLICHT") != nullptr) {
        ASSERT_NE(gesetzt, nullptr);
        ASSERT_EQ(*std::localeconv()->decimal_point, ',');
    }
    EXPECT_EQ(jsonZahl(0.5), "0.5");
    // Negative zero loses its sign, and the non-finite values below become null because JSON has
    // no number for them.
    EXPECT_EQ(jsonZahl(-0.0), "0");
    EXPECT_EQ(jsonZahl(NAN), "null");
    EXPECT_EQ(jsonZahl(INFINITY), "null");
    EXPECT_EQ(jsonZahl(-INFINITY), "null");
    EXPECT_EQ(jsonZahl(-18.37), "-18.37");
    EXPECT_EQ(jsonZahl(183.416), "183.416");
    EXPECT_EQ(jsonZahl(0.00001), "1e-05");
    const std::string drittel = jsonZahl(1.0 / 3.0);
    EXPECT_EQ(drittel, "0.3333333333333333");
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_ALL, "C");
}

TEST(CantilDateien, TimeStamps)
{
    // 2024-03-05 14:07:09.042 UTC
    const int64_t t = int64_t(1709647629) * 1000000 + 42000;
    // The input counts microseconds, so the extra 42000 show as 042 milliseconds. Dashes stand
    // where a clock time has colons, and the fixed width makes stamps sort by time as plain text.
    EXPECT_EQ(stempelZeitAus(t), "2024-03-05T14-07-09-042Z");
    EXPECT_EQ(stempelZeitAus(int64_t(1709647629) * 1000000), "2024-03-05T14-07-09-000Z");
    // This one reads the real clock, so only its length can be checked: 10 + 1 + 8 + 1 + 3 + 1
    // characters.
    EXPECT_EQ(stempelZeit().size(), 24u);
}

TEST(CantilDateien, MapText)
{
    std::vector<KartenTon> toene(2);
    // The values follow the order of the map's keys n, a, l, s, q, v, p, k, g. A last value of -1
    // leaves "g" out of the text. The second tone starts at 1064, which is 1000 frames plus a gap
    // of 64, and 1064 + 900 + 64 gives the total of 2028.
    toene[0] = {60, 0, 1000, 400, "user", 2, 183.416, 0, -1};
    toene[1] = {62, 1064, 900, 300, "user", -1, 163.5, 1, -1};
    // Each key names the tone note it plays and the shift in semitones: 59 plays the tone of 60
    // one step down.
    const std::map<int, std::pair<int, int>> noten = {{59, {60, -1}}, {60, {60, 0}}, {61, {60, 1}}};
    EXPECT_EQ(karteJson(2028, toene, noten, {"alt", "tenor"}, -18.37, nullptr),
              "{\"sr\":48000,\"frames\":2028,\"toene\":[{\"n\":60,\"a\":0,\"l\":1000,\"s\":400,\"q\":\"user\",\"v\":2,"
              "\"p\":183.416,\"k\":0},{\"n\":62,\"a\":1064,\"l\":900,\"s\":300,\"q\":\"user\",\"v\":-1,\"p\":163.5,"
              "\"k\":1}],\"noten\":{\"59\":[60,-1],\"60\":[60,0],\"61\":[60,1]},\"vokale\":[\"u\",\"o\",\"a\",\"e\","
              "\"i\"],\"saenger\":[\"alt\",\"tenor\"],\"ziel_rms_dbfs\":-18.37}");
    std::vector<KartenTon> kons = {{64, 0, 500, 0, "cons", -1, 0, 0, 3}};
    // A non-null count array adds the "kons" list at the end of the map; the null pointer above
    // leaves it out.
    const int anzahl[4] = {0, 0, 0, 1};
    EXPECT_EQ(karteJson(564, kons, {}, {"consonants"}, -18.37, anzahl),
              "{\"sr\":48000,\"frames\":564,\"toene\":[{\"n\":64,\"a\":0,\"l\":500,\"s\":0,\"q\":\"cons\",\"v\":-1,"
              "\"p\":0,\"k\":0,\"g\":3}],\"noten\":{},\"vokale\":[\"u\",\"o\",\"a\",\"e\",\"i\"],\"saenger\":["
              "\"consonants\"],\"ziel_rms_dbfs\":-18.37,\"kons\":[0,0,0,1]}");
    const std::string name = std::string("a\"b\\c\nd\re\tf\x01g") + "\xc3\xbc";
    const std::string text = karteJson(0, {}, {}, {name}, 0, nullptr);
    EXPECT_NE(text.find("\"toene\":[]"), std::string::npos);
    EXPECT_NE(text.find("[\"a\\\"b\\\\c\\nd\\re\\tf\\u0001g\xc3\xbc\"]"), std::string::npos) << text;
}

TEST(CantilDateien, TakeSearch)
{
    TempOrdner t;
    // Only the last extension counts, in either case, so take.wav.bak is left out. Dot files and
    // the __MACOSX folder are skipped as well.
    for (const char* n : {"b.wav", "A.WAV", "a.aif", "notes.txt", ".x.wav", "__MACOSX/y.wav", "Sub/z.flac", "take.Mp3",
                          "take.AIFC", "take.ogg", "take", "take.", "take.wav.bak"})
        leg(t.p / n);
    std::vector<std::string> liste;
    dateienSuchen(t.p, liste);
    // The order is by byte value, capitals first: A.WAV and Sub come before a.aif, and take.AIFC
    // before take.Mp3.
    const std::vector<std::string> soll = {(t.p / "A.WAV").string(),    (t.p / "Sub" / "z.flac").string(),
                                           (t.p / "a.aif").string(),    (t.p / "b.wav").string(),
                                           (t.p / "take.AIFC").string(), (t.p / "take.Mp3").string()};
    EXPECT_EQ(liste, soll);

    // links: to a folder (descended), to a file (under the link's path),
    // broken (skipped), and a cycle that ends
    TempOrdner u;
    leg(u.p / "echt" / "e.wav");
    leg(u.p / "d.wav");
    fs::create_directory_symlink(u.p / "echt", u.p / "link");
    fs::create_symlink(u.p / "d.wav", u.p / "f.wav");
    fs::create_symlink(u.p / "nirgends.wav", u.p / "kaputt.wav");
    // This link leads from echt back to the root, so a search that did not remember visited
    // folders would go round through echt/zurueck/echt.
    fs::create_directory_symlink(u.p, u.p / "echt" / "zurueck");
    liste.clear();
    dateienSuchen(u.p, liste);
    // e.wav is listed once, under echt, although link leads to the same folder. f.wav counts as a
    // file of its own because only folders are tracked by identity.
    const std::vector<std::string> soll2 = {(u.p / "d.wav").string(), (u.p / "echt" / "e.wav").string(),
                                            (u.p / "f.wav").string()};
    EXPECT_EQ(liste, soll2);
    // an unreadable or missing folder adds nothing
    liste.clear();
    dateienSuchen(u.p / "fehlt", liste);
    EXPECT_TRUE(liste.empty());
}

TEST(CantilDateien, SetNames)
{
    // The last path part counts, with either slash. Other characters become blanks, runs of blanks
    // shrink to one, and the result is cut to 10 characters and trimmed. The extension is not
    // stripped: "Alto take wav" is cut to "Alto take " and loses its last blank. Accented letters
    // fall back to their base letter, but those without one turn into blanks.
    const std::pair<const char*, const char*> faelle[] = {
        {"/Users/x/Music/Alto Takes/", "Alto Takes"},
        {"C:\\Recordings\\Chor_2024", "Chor 2024"},
        {"/Users/x/Alto take.wav", "Alto take"},
        {"My Takes (2024)", "My Takes 2"},
        {"Caf\xc3\xa9  M\xc3\xbcller", "Cafe Mulle"},
        {"\xc3\x86r\xc3\xb8", "r"},
        {"\xc5\x92uvre", "uvre"},
        {"Alto Soli A", "Alto Soli"},
        {"\xe5\x90\x88\xe5\x94\xb1", ""},
        {"/", ""},
        {"Ab\xc3(cd", "Ab cd"},      // a broken sequence is a blank
        {"x\xc0\xaf" "y", "x y"},    // an overlong form too
    };
    for (const auto& [pfad, name] : faelle) EXPECT_EQ(cantilSatzName(pfad), name) << pfad;
}

// Each TEST_F gets a new object and so a new temporary folder. The slot itself is not created
// here, so the first placement starts from a missing folder.
struct Platz : ::testing::Test {
    TempOrdner t;
    fs::path slot() const { return t.p / "slot"; }
    // The kennung goes into both map texts, so a test can tell from the content which import wrote
    // a file.
    PlatzAuftrag auftrag(bool kons, const std::string& kennung = "neu")
    {
        PlatzAuftrag a;
        a.ordner = "/takes/Alto Takes";
        a.ziel = slot();
        a.setAudio = {0.5f, -0.5f};
        a.setKarte = "{\"set\":\"" + kennung + "\"}";
        a.mitKons = kons;
        if (kons) {
            a.konsAudio = {0.25f};
            a.konsKarte = "{\"kons\":\"" + kennung + "\"}";
        }
        return a;
    }
    // Lists files and folders at every depth, relative to p. Sorting is needed because directory
    // iteration has no fixed order.
    std::vector<std::string> inhalt(const fs::path& p) const
    {
        std::vector<std::string> v;
        for (const auto& e : fs::recursive_directory_iterator(p)) v.push_back(fs::relative(e.path(), p).string());
        std::sort(v.begin(), v.end());
        return v;
    }
    std::vector<fs::path> frueher() const
    {
        std::vector<fs::path> v;
        // directory_iterator throws on a missing path, so a slot without earlier sets returns an
        // empty list here. The sorted names begin with a stamp, which puts the oldest set first.
        if (!fs::exists(slot() / kOrdnerFrueher)) return v;
        for (const auto& e : fs::directory_iterator(slot() / kOrdnerFrueher)) v.push_back(e.path());
        std::sort(v.begin(), v.end());
        return v;
    }
};

TEST_F(Platz, EmptySlotAndSecondImport)
{
    std::string fehler;
    ASSERT_TRUE(platziereSatz(auftrag(false, "eins"), fehler)) << fehler;
    // The expected names stand in sorted order, as inhalt returns them. A first import leaves no
    // folder for previous sets.
    EXPECT_EQ(inhalt(slot()), (std::vector<std::string>{kDateiName, kDateiSetJson, kDateiSetWav}));
    EXPECT_EQ(lies(slot() / kDateiName), "Alto Takes\n");
    EXPECT_EQ(lies(slot() / kDateiSetWav), wavPCM24({0.5f, -0.5f}));
    ASSERT_TRUE(platziereSatz(auftrag(true, "zwei"), fehler)) << fehler;
    EXPECT_EQ(lies(slot() / kDateiSetJson), "{\"set\":\"zwei\"}");
    EXPECT_EQ(lies(slot() / kDateiKonsJson), "{\"kons\":\"zwei\"}");
    const auto alt = frueher();
    ASSERT_EQ(alt.size(), 1u);
    EXPECT_EQ(alt[0].filename().string().size(), 24u); // a plain stamp
    EXPECT_EQ(lies(alt[0] / kDateiSetJson), "{\"set\":\"eins\"}");
    // a new set without consonants moves every old file, the old consonants too
    ASSERT_TRUE(platziereSatz(auftrag(false, "drei"), fehler));
    EXPECT_FALSE(fs::exists(slot() / kDateiKonsWav));
    EXPECT_FALSE(fs::exists(slot() / kDateiKonsJson));
    const auto alt2 = frueher();
    ASSERT_EQ(alt2.size(), 2u);
    // The newer folder holds the name file, the set pair and the consonant pair of the second
    // import.
    EXPECT_EQ(inhalt(alt2[1]).size(), 5u);
    for (const auto& e : fs::recursive_directory_iterator(slot()))
        EXPECT_EQ(e.path().string().find(".tmp-"), std::string::npos) << e.path();
}

TEST_F(Platz, OnlyConsonantsMoveIntoAKFolderAndNamesClash)
{
    leg(slot() / kDateiKonsWav, "kw");
    leg(slot() / kDateiKonsJson, "kj");
    // the first stamp is taken; the next try gets "-2" with a fresh stamp
    int64_t uhr = int64_t(1709647629) * 1000000;
    DateiNaht naht;
    // Each reading moves the clock on by 1 ms. The first stamp ends in 001 and meets the folder
    // made below; the second ends in 002 and gets the suffix.
    naht.uhr = [&uhr] { return uhr += 1000; };
    dateiNaht = &naht;
    fs::create_directories(slot() / kOrdnerFrueher / (stempelZeitAus(uhr + 1000) + "-k"));
    std::string fehler;
    const bool ok = platziereSatz(auftrag(false), fehler);
    // The global pointer refers to a local object, so it is cleared before an ASSERT can leave the
    // function.
    dateiNaht = nullptr;
    ASSERT_TRUE(ok) << fehler;
    const auto alt = frueher();
    ASSERT_EQ(alt.size(), 2u);
    EXPECT_EQ(alt[1].filename().string(), stempelZeitAus(int64_t(1709647629) * 1000000 + 2000) + "-k-2");
    EXPECT_EQ(lies(alt[1] / kDateiKonsWav), "kw");
}

TEST_F(Platz, FailuresLeaveTheSlotAsItWas)
{
    std::string fehler;
    ASSERT_TRUE(platziereSatz(auftrag(true, "alt"), fehler));
    // Taken after a first import into an empty slot: five files and no folder for previous sets.
    // The comparison in the loop therefore also catches a leftover stamp folder or temporary file.
    const auto vorher = inhalt(slot());
    const std::string altKarte = lies(slot() / kDateiSetJson);
    struct Fall {
        const char* text;
        std::function<bool(const fs::path&)> schreiben;
        std::function<bool(const fs::path&, const fs::path&)> umbenennen;
    };
    // One case for each stage: writing the temporary files, moving the old set away, and renaming
    // the new files into place. The last one fails with the old set already moved, so that set has
    // to be brought back.
    const Fall faelle[] = {
        {"import: cannot write target files",
         [](const fs::path& p) { return p.string().find("Kons.json.tmp-") != std::string::npos; }, nullptr},
        {"import: cannot move the previous set", nullptr,
         [](const fs::path& von, const fs::path&) { return von.filename() == kDateiSetJson; }},
        {"import: cannot place the new set", nullptr,
         [](const fs::path& von, const fs::path&) { return von.string().find("Kons.wav.tmp-") != std::string::npos; }},
    };
    for (const Fall& f : faelle) {
        DateiNaht naht;
        naht.schreibenScheitert = f.schreiben;
        naht.umbenennenScheitert = f.umbenennen;
        dateiNaht = &naht;
        fehler.clear();
        const bool ok = platziereSatz(auftrag(true, "neu"), fehler);
        dateiNaht = nullptr;
        EXPECT_FALSE(ok);
        EXPECT_EQ(fehler, f.text);
        EXPECT_EQ(inhalt(slot()), vorher) << f.text;
        EXPECT_EQ(lies(slot() / kDateiSetJson), altKarte);
    }
    // the previous-set folder cannot be made: "Previous sets" is a file
    TempOrdner u;
    PlatzAuftrag a = auftrag(false);
    a.ziel = u.p / "slot";
    ASSERT_TRUE(platziereSatz(a, fehler));
    // A plain file now holds the name, so no folder can be created there. The slot already
    // contains a set, which is why this second run needs that folder.
    leg(a.ziel / kOrdnerFrueher, "kein Ordner");
    EXPECT_FALSE(platziereSatz(a, fehler));
    EXPECT_EQ(fehler, "import: cannot create Previous sets folder");
    // the target folder cannot be made
    a.ziel = u.p / "slot" / kDateiName / "drin";
    EXPECT_FALSE(platziereSatz(a, fehler));
    EXPECT_EQ(fehler, "import: cannot create target folder");
}

TEST_F(Platz, CancelWhileWritingRemovesWhatThisRunMade)
{
    PlatzAuftrag a = auftrag(true);
    int fragen = 0;
    // The first question is answered no and the second yes.
    a.abgebrochen = [&fragen] { return ++fragen >= 2; }; // at the cancel point after the writes
    std::string fehler;
    EXPECT_FALSE(platziereSatz(a, fehler));
    // A cancel returns false with no message, which sets it apart from a failure.
    EXPECT_TRUE(fehler.empty());
    EXPECT_FALSE(fs::exists(slot())); // made by this run, empty again
    // into an existing slot: left as it was
    ASSERT_TRUE(platziereSatz(auftrag(false, "alt"), fehler));
    const auto vorher = inhalt(slot());
    // Without the reset the first question would already be answered yes, and the run would stop
    // before the writes.
    fragen = 0;
    EXPECT_FALSE(platziereSatz(a, fehler));
    EXPECT_EQ(inhalt(slot()), vorher);
}

} // namespace
