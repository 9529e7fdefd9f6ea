// The Cantil kernel's display text: the exact line of a fresh kernel, the
// same digits under a decimal-comma locale, the quoting of names and errors,
// the shown set's detail and its cached tone list, and the import members.
#include "SynthSaetze.h"
#include "dev_cantil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace qivvst {

// Drives a K_cantil kernel through parameters, notes and rendered blocks, and compares the JSON
// line from anzeige() with expected text. Each test sets up Umgebung first, then builds the kernel
// with neu(), and uses warte() where a set is loaded in the background. gueltig() checks the
// syntax of a whole line, glied() cuts out one member, and bandVon() rebuilds the tone list from
// the engine as a reference. CantilKernBlick reaches into the kernel to plant import states and a
// marker in the cached list, taking importMutex for the import fields and slot errors.
struct CantilKernBlick {
    K_cantil& k;
    void importFehler(const std::string& t)
    {
        std::lock_guard<std::mutex> l(k.importMutex);
        k.importFehler = t;
    }
    void importLaeuft(int ziel)
    {
        std::lock_guard<std::mutex> l(k.importMutex);
        k.importZiel = ziel;
        k.importLaeuft = ziel != 0;
    }
    std::string& bandText() { return k.bandText; }
    std::string fehler(int n)
    {
        std::lock_guard<std::mutex> l(k.importMutex);
        // Slots count from 1, the array from 0: slot 4 is entry 3.
        return k.platzFehler[n - 1];
    }
};

} // namespace qivvst

namespace {

namespace fs = std::filesystem;
using qivvst::CantilKernBlick;
using qivvst::K_cantil;

// Calls f about every 5 ms until it holds or the time is up. f may do work of its own, such as
// rendering a block, and must bear repeated calls.
template <class F> bool warte(F&& f, int ms)
{
    const auto ende = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < ende) {
        if (f()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last try after the deadline, so a condition that came true during the final sleep still
    // counts.
    return f();
}

// Gives a test its own user root and home folder through environment variables. It needs a running
// test, because the folder name uses current_test_info(). Declare it before the kernel: locals are
// destroyed in reverse order, so the kernel is gone before its folders are deleted.
struct Umgebung {
    fs::path wurzel;
    Umgebung()
    {
        wurzel = fs::temp_directory_path() /
                 ("cantil_anz_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier process with the same id may have left behind.
        fs::remove_all(wurzel);
        fs::create_directories(wurzel / "home");
        ::setenv("QIVCANTIL_USER_WURZEL", (wurzel / "user").c_str(), 1);
        ::setenv("HOME", (wurzel / "home").c_str(), 1);
        ::setenv("QIVCANTIL_WERKSATZ", "", 1);
    }
    ~Umgebung() { fs::remove_all(wurzel); }
};

// Hands ownership from the factory's pointer to one of the concrete type, so that tests can reach
// eng() and the other K_cantil members.
std::unique_ptr<K_cantil> neu()
{
    auto k = qivvst::macheKern_cantil();
    return std::unique_ptr<K_cantil>(static_cast<K_cantil*>(k.release()));
}

// Strict JSON syntax: one value and nothing after it.
struct Json {
    // Only a reference: the text must outlive the parser.
    const std::string& s;
    size_t i = 0;
    void leer() { while (i < s.size() && (s[i] == ' ' || s[i] == '\n' || s[i] == '\t' || s[i] == '\r')) ++i; }
    // Recursive descent: on success i stands just behind the value, on failure its position means
    // nothing.
    bool wert()
    {
        leer();
        if (i >= s.size()) return false;
        const char c = s[i];
        if (c == '{' || c == '[') {
            const char zu = c == '{' ? '}' : ']';
            ++i;
            leer();
            // An empty container is accepted only here. After a comma the loop demands another
            // entry, so "[1,]" fails when wert() meets the bracket.
            if (i < s.size() && s[i] == zu) return ++i, true;
            for (;;) {
                if (c == '{') {
                    leer();
                    if (!text()) return false;
                    leer();
                    if (i >= s.size() || s[i++] != ':') return false;
                }
                if (!wert()) return false;
                leer();
                if (i >= s.size()) return false;
                if (s[i] == zu) return ++i, true;
                if (s[i++] != ',') return false;
            }
        }
        if (c == '"') return text();
        for (const char* w : {"true", "false", "null"})
            if (s.compare(i, std::strlen(w), w) == 0) return i += std::strlen(w), true;
        const size_t a = i;
        if (s[i] == '-') ++i;
        if (i >= s.size() || !std::isdigit((unsigned char)s[i])) return false;
        // A leading zero ends the integer part. For "01" the 1 is left over, and the caller
        // rejects it as neither a comma nor a closing bracket.
        if (s[i] == '0') ++i;
        else while (i < s.size() && std::isdigit((unsigned char)s[i])) ++i;
        // Only a point starts the fraction. With a decimal comma, "x":0,500000 ends the value at
        // 0, and the object then expects a quoted key and fails.
        if (i < s.size() && s[i] == '.') {
            ++i;
            if (i >= s.size() || !std::isdigit((unsigned char)s[i])) return false;
            while (i < s.size() && std::isdigit((unsigned char)s[i])) ++i;
        }
        return i > a;
    }
    bool text()
    {
        if (i >= s.size() || s[i] != '"') return false;
        for (++i; i < s.size(); ++i) {
            const unsigned char c = s[i];
            if (c == '"') return ++i, true;
            // A raw tab or newline inside a string is invalid JSON, so a name the kernel left
            // unfiltered is caught here.
            if (c < 0x20) return false;
            if (c == '\\') {
                if (++i >= s.size() || std::string("\"\\/bfnrtu").find(s[i]) == std::string::npos) return false;
            }
        }
        return false;
    }
};

bool gueltig(const std::string& s)
{
    Json j{s};
    if (!j.wert()) return false;
    // Trailing blanks are allowed, any other remaining character makes the line invalid.
    j.leer();
    return j.i == s.size();
}

// The text of one member's value (up to the next key at this level).
std::string glied(const std::string& a, const std::string& key, bool letztes = false)
{
    // "tasten" occurs twice, as a number inside "si" and later as the list of held keys. The first
    // match gives the number, letztes gives the list.
    const auto p = letztes ? a.rfind("\"" + key + "\":") : a.find("\"" + key + "\":");
    if (p == std::string::npos) return "<fehlt>";
    // The 3 covers the two quotes around the key and the colon.
    size_t i = p + key.size() + 3, tiefe = 0;
    bool inText = false;
    const size_t start = i;
    for (; i < a.size(); ++i) {
        const char c = a[i];
        if (inText) {
            // Skips the escaped character, so that \" does not end the string.
            if (c == '\\') ++i;
            else if (c == '"') inText = false;
            continue;
        }
        if (c == '"') inText = true;
        else if (c == '[' || c == '{') ++tiefe;
        else if (c == ']' || c == '}') {
            // A closing bracket at depth 0 belongs to the enclosing object and ends the value.
            // Testing before the decrement also keeps the unsigned depth from wrapping.
            if (tiefe == 0) break;
            --tiefe;
        } else if (c == ',' && tiefe == 0) break;
    }
    return a.substr(start, i - start);
}

int eintraege(const std::string& band)
{
    // Starts behind the outer bracket, so each further '[' is one tone: "[]" gives 0,
    // "[[1,2,3,4,5]]" gives 1.
    int n = 0;
    for (size_t i = 1; i < band.size(); ++i) n += band[i] == '[';
    return n;
}

// The tone list of a set built from the engine's own answers.
std::string bandVon(K_cantil& k, int satz)
{
    qivtarn::CantilInstrument::SatzInfo info;
    k.eng().satzInfo(satz, info);
    std::string b = "[";
    // The display lists at most 700 tones, so the reference stops there too.
    for (int i = 0; i < std::min(info.tonZahl, 700); ++i) {
        int t, s, l, h, v, g;
        double p;
        if (!k.eng().satzTon(satz, i, t, s, l, h, v, g, p)) continue;
        // The comma depends on the text so far, not on i, because a tone the engine refuses is
        // skipped. Start and length go from samples to whole milliseconds, cut off: 960 at 48000
        // Hz gives 20.
        b += (b.size() > 1 ? ",[" : "[") + std::to_string(t) + "," +
             std::to_string(int64_t(double(s) * 1000.0 / info.rate)) + "," +
             std::to_string(int64_t(double(l) * 1000.0 / info.rate)) + "," + std::to_string(v) + "," +
             std::to_string(g) + "]";
    }
    return b + "]";
}

// A slot folder with `n` short tones, every 50th without a vowel.
void schreibeViele(const std::string& ordner, int n, int laenge = 960)
{
    std::vector<float> a(size_t(n) * laenge, 0.05f);
    std::string j = "{\"sr\":48000,\"frames\":" + std::to_string(a.size()) + ",\"toene\":[";
    for (int i = 0; i < n; ++i)
        j += (i ? "," : "") + ("{\"n\":" + std::to_string(48 + i % 24) + ",\"a\":" + std::to_string(i * laenge) +
                               ",\"l\":" + std::to_string(laenge) + ",\"s\":" + std::to_string(laenge / 2) +
                               ",\"v\":" + std::to_string(i % 50 == 7 ? -1 : i % 5) + ",\"p\":100,\"k\":0}");
    // A single key in the map and no singers, which is why the detail later shows "tasten":1 and
    // "saenger":0.
    j += "],\"noten\":{\"60\":[60,0]}}";
    fs::create_directories(ordner);
    // ASSERT_TRUE returns from this helper only, and that works only in a function returning void.
    ASSERT_TRUE(cantiltest::schreibeWav(ordner + "/QIV Cantil Set.wav", a));
    std::ofstream(ordner + "/QIV Cantil Set.json", std::ios::binary) << j;
}

TEST(CantilAnzeige, FreshKernelGivesTheExactLineUnderAnyLocale)
{
    Umgebung u;
    auto k = neu();
    qivtarn::CantilInstrument::SatzInfo info;
    ASSERT_TRUE(k->eng().satzInfo(0, info));
    char sek[64];
    // Formatted before the locale changes, so the expected seconds carry a decimal point.
    std::snprintf(sek, sizeof sek, "%f", double(info.frames) / info.rate);
    const std::string erwartet =
        "{\"vokal\":-1.000000,\"stimmen\":0,\"gehalten\":0,\"geladen\":[0,0,0,0,0,0,0,0,0],\"werk\":0,\"uda\":0,"
        "\"uan\":0,\"status\":\"Loading\",\"user\":[0,0,0,0],\"kons\":[0,0,0,0],\"satz\":0,\"si\":{\"da\":1,"
        "\"toene\":349,\"tasten\":48,\"saenger\":" + std::to_string(info.saengerZahl) + ",\"sek\":" + sek +
        "},\"namen\":[],\"band\":" + bandVon(*k, 0) + ",\"tasten\":[],\"imp\":{\"aktiv\":0,\"anteil\":0.000000,"
        "\"zeile\":\"\",\"fehler\":\"\",\"fertig\":0,\"zaehler\":0,\"platz\":1}}";
    const std::string a = k->anzeige();
    EXPECT_EQ(a, erwartet);
    EXPECT_TRUE(gueltig(a));
    // 349 is below the limit of 700, so the whole set is listed.
    EXPECT_EQ(eintraege(glied(a, "band")), 349);

    // a host that sets a decimal-comma locale changes nothing
    const fs::path orte = u.wurzel / "orte";
    fs::create_directories(orte);
    // Builds the locale in the test's own folder, so none has to be installed. LOCPATH then points
    // the C library to it.
    const std::string befehl = "localedef -i de_DE -f UTF-8 '" + (orte / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(befehl.c_str()) != 0) GTEST_SKIP() << "no German locale can be built here";
    ::setenv("LOCPATH", orte.c_str(), 1);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    char probe[32];
    std::snprintf(probe, sizeof probe, "%f", 0.5);
    // Proves that the comma locale is really active; otherwise the comparison below would show
    // nothing.
    EXPECT_STREQ(probe, "0,500000");
    const std::string deutsch = k->anzeige();
    // The locale applies to the whole process, so it is put back before the result is checked and
    // later tests run.
    std::setlocale(LC_ALL, "C");
    ::unsetenv("LOCPATH");
    EXPECT_EQ(deutsch, erwartet);
}

TEST(CantilAnzeige, NamesAndErrorsAreQuotedByteByByte)
{
    Umgebung u;
    const std::string ordner = K_cantil::platzOrdner(1);
    ASSERT_TRUE(cantiltest::schreibeUserPlatz(ordner, "Q\"B\\T\tL\nX\xc3\xa4"));
    {
        // a singer name with the same troubles (escaped in the file's JSON)
        std::ifstream f(ordner + "/QIV Cantil Set.json", std::ios::binary);
        std::string j((std::istreambuf_iterator<char>(f)), {});
        const std::string alt = "\"saenger\":[\"Alma\"]";
        // After C++ unescaping the file holds S\"i\\n\tg\r, which JSON reads as a quote, a
        // backslash followed by a plain n, a tab and a carriage return.
        j.replace(j.find(alt), alt.size(), "\"saenger\":[\"S\\\"i\\\\n\\tg\\r\"]");
        std::ofstream(ordner + "/QIV Cantil Set.json", std::ios::binary) << j;
    }
    auto k = neu();
    k->vorbereiten(256);
    k->setzeParam(k->eng().paramIndex("satz"), 1.0f);
    ASSERT_TRUE(warte([&] { return k->eng().satzGeladen(9); }, 1000));
    float l[256], r[256];
    // Each poll renders a block before asking, since loading alone does not yet give the engine
    // its singer.
    ASSERT_TRUE(warte([&] { k->rechne(l, r, 256); return k->eng().anzahlSaenger() == 1; }, 1000));
    for (int i = 0; i < 40; ++i) k->rechne(l, r, 256);
    CantilKernBlick b{*k};
    b.importFehler("a\"b\\c\td\ne\x01");
    const std::string a = k->anzeige();
    EXPECT_TRUE(gueltig(a)) << a;
    // Quote and backslash are escaped, tab and newline become blanks, and the two UTF-8 bytes pass
    // unchanged. The 16 counts bytes, including the opening quote and the bar.
    EXPECT_EQ(glied(a, "status").substr(0, 16), "\"Q\\\"B\\\\T L X\xc3\xa4 |");
    EXPECT_EQ(glied(a, "namen"), "[\"S\\\"i\\\\n g \"]");
    EXPECT_EQ(glied(a, "fehler"), "\"a\\\"b\\\\c d e \"");
    EXPECT_EQ(glied(a, "satz"), "9");
    EXPECT_EQ(glied(a, "uan"), "1");
    EXPECT_EQ(glied(a, "uda"), "1");
    EXPECT_EQ(glied(a, "user"), "[1,0,0,0]");
}

TEST(CantilAnzeige, SlotErrorsChoiceAndImportTarget)
{
    Umgebung u;
    for (int n : {2, 4}) {
        ASSERT_TRUE(cantiltest::schreibeUserPlatz(K_cantil::platzOrdner(n), "x"));
        // Only the audio is overwritten; the slot's JSON stays valid, so the error must come from
        // the WAV.
        std::ofstream(K_cantil::platzOrdner(n) + "/QIV Cantil Set.wav", std::ios::binary) << "RIFF kaputt";
    }
    auto k = neu();
    CantilKernBlick b{*k};
    // slots are read while a layer names them
    k->setzeParam(k->eng().paramIndex("satz"), 10.0f);
    k->setzeParam(k->eng().paramIndex("setb"), 12.0f);
    // Waits for both slots, so that the line below is tested while two errors compete: slot 4's is
    // shown.
    ASSERT_TRUE(warte([&] { return b.fehler(2) != "" && b.fehler(4) != ""; }, 1000));
    std::string a = k->anzeige();
    EXPECT_EQ(glied(a, "fehler"), "\"User 4: set audio unreadable\"");
    b.importFehler("import failed");
    // An import error takes precedence over the slot errors that are still set.
    EXPECT_EQ(glied(k->anzeige(), "fehler"), "\"import failed\"");
    b.importFehler("");

    struct Fall {
        float wahl;
        int satz, platz;
    };
    // Choice 1 means set 9 and choices 10 to 12 mean the sets of the same number. These are user
    // slots 1 to 4, so platz is satz - 8; with the other choices listed here it stays 1.
    for (const Fall& f : {Fall{0, 0, 1}, Fall{1, 9, 1}, Fall{2, 1, 1}, Fall{4, 0, 1}, Fall{9, 7, 1},
                          Fall{10, 10, 2}, Fall{11, 11, 3}, Fall{12, 12, 4}}) {
        k->setzeParam(k->eng().paramIndex("satz"), f.wahl);
        a = k->anzeige();
        EXPECT_EQ(glied(a, "satz"), std::to_string(f.satz)) << f.wahl;
        EXPECT_EQ(glied(a, "platz"), std::to_string(f.platz)) << f.wahl;
    }
    // an import into slot 2 while "User 4" is chosen
    b.importLaeuft(2);
    a = k->anzeige();
    EXPECT_EQ(glied(a, "aktiv"), "1");
    // Choice 12 alone would give slot 4; a running import shows its own target instead.
    EXPECT_EQ(glied(a, "platz"), "2");
    b.importLaeuft(0);
}

TEST(CantilAnzeige, SetDetailAndItsCachedToneList)
{
    Umgebung u;
    auto k = neu();
    CantilKernBlick b{*k};
    k->vorbereiten(256);
    float l[256], r[256];
    k->rechne(l, r, 256);

    // an empty user slot
    k->setzeParam(k->eng().paramIndex("satz"), 10.0f);
    std::string a = k->anzeige();
    EXPECT_EQ(glied(a, "si"), "{\"da\":0,\"toene\":0,\"tasten\":0,\"saenger\":0,\"sek\":0.000000}");
    EXPECT_EQ(glied(a, "band"), "[]");
    EXPECT_EQ(glied(a, "tasten", true), "[]");

    // 800 tones in slot 3: 700 listed, vowel-less ones as -1
    const std::string ordner = K_cantil::platzOrdner(3);
    schreibeViele(ordner, 800);
    k->setzeParam(k->eng().paramIndex("satz"), 11.0f);
    ASSERT_TRUE(warte([&] { return k->eng().satzGeladen(11); }, 2000));
    a = k->anzeige();
    // 800 tones of 960 samples are 768000 frames, or 16 s at 48000 Hz.
    EXPECT_EQ(glied(a, "si"), "{\"da\":1,\"toene\":800,\"tasten\":1,\"saenger\":0,\"sek\":16.000000}");
    const std::string band = glied(a, "band");
    EXPECT_EQ(eintraege(band), 700);
    EXPECT_EQ(band, bandVon(*k, 11).substr(0, band.size() - 1) + "]");
    EXPECT_EQ(band.substr(0, 36), "[[48,0,20,0,0],[49,20,20,1,0],[50,40");
    // Tone 7 is the first without a vowel: key 48 + 7 = 55, start 7 * 20 = 140 ms.
    EXPECT_NE(band.find("[55,140,20,-1,0]"), std::string::npos);

    // the next poll takes the cached list
    b.bandText() = "[[1,2,3,4,5]]";
    EXPECT_EQ(glied(k->anzeige(), "band"), "[[1,2,3,4,5]]");
    // same tone count and length: still cached
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ofstream(ordner + "/QIV Cantil Name.txt", std::ios::binary) << "Neu";
    // The new name shows that the folder was read again, so the marker below survived a real
    // change.
    ASSERT_TRUE(warte([&] { return k->eng().satzName(11) == "Neu"; }, 2000));
    EXPECT_EQ(glied(k->anzeige(), "band"), "[[1,2,3,4,5]]");
    // another tone count: built again
    schreibeViele(ordner, 801);
    ASSERT_TRUE(warte([&] { return glied(k->anzeige(), "toene") == "801"; }, 2000));
    EXPECT_EQ(eintraege(glied(k->anzeige(), "band")), 700);
    // another length with the same count: built again
    b.bandText() = "[[1,2,3,4,5]]";
    // Still 801 tones, but half as long: only the total length tells the kernel that its list is
    // out of date.
    schreibeViele(ordner, 801, 480);
    ASSERT_TRUE(warte([&] { return glied(k->anzeige(), "band") != "[[1,2,3,4,5]]"; }, 2000));
    // 480 samples are 10 ms, so the second tone now starts at 10 instead of 20.
    EXPECT_EQ(glied(k->anzeige(), "band").substr(0, 30), "[[48,0,10,0,0],[49,10,10,1,0],");
}

TEST(CantilAnzeige, HeldKeysShowTheirRecordedKeyAndShift)
{
    Umgebung u;
    ASSERT_TRUE(cantiltest::schreibeUserPlatz(K_cantil::platzOrdner(1), "Chor"));
    auto k = neu();
    k->vorbereiten(256);
    k->setzeParam(k->eng().paramIndex("satz"), 1.0f);
    ASSERT_TRUE(warte([&] { return k->eng().satzGeladen(9); }, 1000));
    float l[256], r[256];
    for (int i = 0; i < 40; ++i) k->rechne(l, r, 256);
    // Key 30 is held but has no recorded key in this set, so it counts in "gehalten" and is absent
    // from "tasten".
    for (int t : {30, 60, 62}) {
        qivtarn::Note n;
        n.art = qivtarn::Note::An;
        n.hoehe = uint8_t(t);
        n.staerke = 100;
        k->note(n);
    }
    for (int i = 0; i < 4; ++i) k->rechne(l, r, 256);
    const std::string a = k->anzeige();
    EXPECT_EQ(glied(a, "gehalten"), "3");
    // Each entry is played key, recorded key and shift: 62 is sung from 60, raised by 2.
    EXPECT_EQ(glied(a, "tasten", true), "[[60,60,0],[62,60,2]]");
    EXPECT_EQ(glied(a, "namen"), "[\"Alma\"]");
}

} // namespace
