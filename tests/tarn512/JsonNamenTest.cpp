// Names a user or a file gives (folder and file names, library texts, fit
// labels, parameter names) reach every JSON text the devices write so that a
// strict parser reads it and gets the name back as it was: quotes,
// backslashes, control bytes and UTF-8 of every length.
#include "ColvaneKern.h"
#include "JsonText.h"
#include "KettenGeraet.h"
#include "KommaOrt.h"
#include "SampleIndex.h"
#include "StrengesJson.h"
#include "dev_drubb_user.h"
#include "dev_tamberl.h"
#include "dev_tamberl_intern.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Name {
    const char* fall;
    std::string text;
};

// A name for every kind of byte an escaper must take care of. None holds a
// slash or a NUL, so that each can be a file name too.
const std::vector<Name>& namen()
{
    static const std::vector<Name> n = {
        { "plain", "Kick 01" },
        { "quote and backslash", "a\"b\\c\\\"" },
        { "control bytes", std::string("x\x01\x08\t\n\x0c\r\x1f") + "\x7f" + "y" },
        { "two-byte UTF-8", "Gr\xC3\xBC\xC3\x9F" "e" },
        { "three-byte UTF-8 and separators", "\xE2\x99\xAA\xE2\x80\xA8\xE2\x80\xA9" },
        { "four-byte UTF-8", "\xF0\x9D\x84\x9E clef" },
        { "everything", "\"\\\x01\xC3\xA4\xF0\x9F\x8E\xB5\n\\u0041" },
    };
    return n;
}

bool enthaelt(const std::vector<std::string>& t, const std::string& s)
{
    return std::find(t.begin(), t.end(), s) != t.end();
}

struct Ordner {
    fs::path p = fs::temp_directory_path() / ("json_namen_" + std::to_string(getpid()));
    Ordner() { fs::create_directories(p); }
    ~Ordner()
    {
        std::error_code f;
        fs::remove_all(p, f);
    }
};

} // namespace

// The escapers of each writer family, between quotes: read back strictly.
TEST(JsonNamen, EscaperLiestSichStrengZurueck)
{
    using Escaper = std::string (*)(const std::string&);
    struct Familie {
        const char* name;
        Escaper f;
    };
    const Familie familien[] = {
        { "shared", [](const std::string& s) { return qivtarn::jsonText(s); } },
        { "chain modulation model", [](const std::string& s) { return qivvst::modEscape(s); } },
        { "Tamberl page", [](const std::string& s) { return qivvst::jesc(s); } },
        { "Drubb user library", [](const std::string& s) { return qivvst::drubbuser::esc(s); } },
        { "sample index", [](const std::string& s) {
              std::string a;
              qivvst::ohr::jsonStr(a, s);
              return a.substr(1, a.size() - 2);
          } },
    };
    for (const Familie& f : familien)
        for (const Name& n : namen()) {
            const std::string j = f.f(n.text);
            for (char c : j) ASSERT_GE(static_cast<unsigned char>(c), 0x20u) << f.name << ", " << n.fall;
            std::string zurueck;
            ASSERT_TRUE(pruefjson::liesText(j, zurueck)) << f.name << ", " << n.fall << ": " << j;
            EXPECT_EQ(zurueck, n.text) << f.name << ", " << n.fall;
        }
}

// Bytes that are no UTF-8 reach the display texts as U+FFFD each, as a
// browser decodes them, so that the text stays UTF-8 for a strict reader.
TEST(JsonNamen, KeinUtf8WirdErsatzzeichen)
{
    const std::string f = "\xEF\xBF\xBD";
    struct Fall {
        const char* fall;
        std::string ein, aus;
    };
    const Fall faelle[] = {
        { "Latin-1", "Gr\xFC\xDF" "e", "Gr" + f + f + "e" },
        { "cut short", "a\xE2\x99", "a" + f + f },
        { "overlong", "\xC0\xAF/", f + f + "/" },
        { "surrogate", "\xED\xA0\x80", f + f + f },
        { "past U+10FFFF", "\xF5\x80", f + f },
        { "a lone continuation", "\x80x\xC3\xA4", f + "x\xC3\xA4" },
    };
    for (const Fall& c : faelle)
        for (auto* esc : { +[](const std::string& s) { return qivtarn::jsonText(s); },
                           +[](const std::string& s) { return qivvst::modEscape(s); },
                           +[](const std::string& s) { return qivvst::jesc(s); } }) {
            std::string zurueck;
            ASSERT_TRUE(pruefjson::liesText(esc(c.ein), zurueck)) << c.fall;
            EXPECT_EQ(zurueck, c.aus) << c.fall;
        }
    std::vector<std::string> t;
    EXPECT_FALSE(pruefjson::lies("\"Gr\xFC\"", t)) << "the reader takes UTF-8 only";
}

// Tamberl: a sample folder of any name, in the page's display data and in
// the saved state; the preset list is strict JSON too.
static void tamberlOrdner()
{
    auto k = std::unique_ptr<qivvst::K_tamberl>(static_cast<qivvst::K_tamberl*>(qivvst::macheKern_tamberl().release()));
    k->vorbereiten(512);
    for (const Name& n : namen()) k->extra("tamberl_ordner", "/nirgends/" + n.text);
    std::vector<std::string> t;
    const std::string anzeige = k->anzeige();
    ASSERT_TRUE(pruefjson::lies(anzeige, t)) << anzeige;
    for (const Name& n : namen()) EXPECT_TRUE(enthaelt(t, n.text)) << n.fall << " in the display";
    const std::string zustand = k->zustand();
    ASSERT_TRUE(pruefjson::lies(zustand, t));
    for (const Name& n : namen()) EXPECT_TRUE(enthaelt(t, "/nirgends/" + n.text)) << n.fall << " in the state";
    // The state loads back into a new kernel with the same folders.
    auto b = std::unique_ptr<qivvst::K_tamberl>(static_cast<qivvst::K_tamberl*>(qivvst::macheKern_tamberl().release()));
    b->vorbereiten(512);
    b->setzeZustand(zustand);
    std::vector<std::string> tb;
    ASSERT_TRUE(pruefjson::lies(b->anzeige(), tb));
    for (const Name& n : namen()) EXPECT_TRUE(enthaelt(tb, n.text)) << n.fall << " after a restore";
    const std::string presets = k->hole(1);
    ASSERT_TRUE(pruefjson::lies(presets, t)) << presets.substr(0, 200);
    EXPECT_GT(t.size(), 20u);
}

// Drubb: the user's own sounds and patterns travel as texts inside the
// listing; any bytes in them come back as they were stored.
TEST(JsonNamen, DrubbBibliothekListet)
{
    Ordner o;
    ASSERT_EQ(setenv("QIVDRUBB_USER_WURZEL", o.p.c_str(), 1), 0);
    int i = 0;
    for (const Name& n : namen()) qivvst::drubbuser::befehl("usave", "sounds", "s" + std::to_string(i++), n.text);
    std::vector<std::string> t;
    const std::string liste = qivvst::drubbuser::alleLesen();
    unsetenv("QIVDRUBB_USER_WURZEL");
    ASSERT_TRUE(pruefjson::lies(liste, t)) << liste;
    // The library keeps to ASCII texts (the page writes nothing else) and
    // skips a file with other bytes.
    for (const Name& n : namen()) {
        const bool ascii = std::all_of(n.text.begin(), n.text.end(), [](char c) { return (unsigned char)c < 0x80; });
        EXPECT_EQ(enthaelt(t, n.text), ascii) << n.fall;
    }
}

// Colvane: a fit's label (a file's name) in the display JSON.
static void colvaneFitLabel()
{
    for (const Name& n : namen()) {
        qivcolvane::ColvaneKern k(false);
        {
            std::lock_guard<std::mutex> l(k.gitterMutex);
            k.fitLabel = n.text;
        }
        std::vector<std::string> t;
        const std::string j = k.anzeigeJson();
        ASSERT_TRUE(pruefjson::lies(j, t)) << n.fall;
        EXPECT_TRUE(enthaelt(t, n.text)) << n.fall;
    }
}

// Both with numbers around the names: in the C locale and under a comma
// locale, as a host may set it.
TEST(JsonNamen, TamberlOrdnerInAnzeigeUndZustand) { tamberlOrdner(); }
TEST(JsonNamen, ColvaneFitLabel) { colvaneFitLabel(); }
TEST(JsonNamen, UnterKommaOrt)
{
    const pruefort::KommaOrt ort;
    if (ort.name().empty()) GTEST_SKIP() << "no comma locale here";
    tamberlOrdner();
    colvaneFitLabel();
}

// The reader itself refuses what a browser refuses.
TEST(JsonNamen, StrengerLeserLehntAb)
{
    std::vector<std::string> t;
    for (const char* schlecht : { "", "\"a\x01\"", "{\"a\":1,}", "[1,]", "{'a':1}", "\"\\x41\"", "01", "1.", "nan",
                                  "{\"a\":110,00}", "\"\\ud834\"", "[1] 2" })
        EXPECT_FALSE(pruefjson::lies(schlecht, t)) << schlecht;
    for (const char* gut : { "{}", "[]", "\"\\u00e4\\ud834\\udd1e\"", "-0.5e+3", "{\"a\":[true,false,null]}" })
        EXPECT_TRUE(pruefjson::lies(gut, t)) << gut;
}
