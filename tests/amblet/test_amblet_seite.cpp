// The editor page's command table against the real script: every command,
// with the smallest and largest words of each kind, runs without a script
// error, the way the kernel hands page calls on (numbers as numbers), and
// "editoroffen" answers with the full picture, "holen" first.
#include "Amblet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using qivtarn::AmbletNotes;
using qivtarn::JsWert;

namespace {

// Reads the table from the page's own data, so a command added there is tested without a change
// here. The whole table has to stand on one line; if the file or the table is not found, the map
// comes back empty.
std::map<std::string, std::vector<std::string>> befehle()
{
    std::ifstream in(AMBLET_SEITE_DATEN);
    std::stringstream s;
    s << in.rdbuf();
    const std::string t = s.str();
    std::map<std::string, std::vector<std::string>> aus;
    const auto a = t.find("BEFEHLE: {");
    if (a == std::string::npos) return aus;
    const std::string zeile = t.substr(a, t.find('\n', a) - a);
    // An entry looks like "name":["kind","kind"]; an empty list gives a command without words.
    // Command names may hold only lower-case letters and underscores, kinds also digits.
    const std::regex eintrag("\"([a-z_]+)\":\\[([^\\]]*)\\]"), wort("\"([a-z0-9]+)\"");
    for (std::sregex_iterator i(zeile.begin(), zeile.end(), eintrag), e; i != e; ++i) {
        std::vector<std::string> arten;
        // A named copy, because the inner iterator keeps pointing into the string it walks and a
        // temporary would be gone.
        const std::string w = (*i)[2];
        for (std::sregex_iterator j(w.begin(), w.end(), wort), f; j != f; ++j) arten.push_back((*j)[1]);
        aus[(*i)[1]] = arten;
    }
    return aus;
}

// The kernel's rule: a word strtod takes whole is a number.
JsWert alsWert(const std::string& t)
{
    // "16" is used up to its end and becomes a number, while "tame major" stops at its first
    // letter and stays a word. The empty text needs its own test, since there the end pointer
    // equals the end as well.
    char* e = nullptr;
    const double d = std::strtod(t.c_str(), &e);
    return !t.empty() && e == t.c_str() + t.size() ? JsWert(d) : JsWert(t);
}

// Two examples for each kind of word; the test's first round uses the left ones, the second the
// right ones.
const std::map<std::string, std::vector<std::string>> kBeispiele = {
    { "stufe0", { "0", "15" } }, { "stufe1", { "1", "16" } }, { "reihe", { "1", "8" } }, { "ganz", { "-1", "200" } },
    { "richtung", { "-1", "1" } }, { "text", { "warm", "tame major" } }, { "schloss", { "ton", "mod" } },
};

} // namespace

TEST(AmbletSeite, EveryCommandOfThePageRunsInTheScript)
{
    const auto t = befehle();
    // With an empty table the loops below would check nothing and still pass.
    ASSERT_GE(t.size(), 40u) << "the command table of the page data";
    AmbletNotes f(0, 48000.0);
    ASSERT_TRUE(f.bereit()) << f.letzterFehler();
    int64_t zeit = 0;
    for (int variante = 0; variante < 2; ++variante) {
        for (const auto& [name, arten] : t) {
            std::vector<JsWert> worte;
            for (const std::string& k : arten) {
                const auto b = kBeispiele.find(k);
                // A new kind in the page data stops the test here until it gets examples.
                ASSERT_NE(b, kBeispiele.end()) << name << ": unknown word kind " << k;
                worte.push_back(alsWert(b->second[size_t(variante)]));
            }
            ASSERT_EQ(f.auswerten(("typeof " + name).c_str()), "function") << name;
            // Every command gets a later time than the last, and half of the 480 samples are
            // computed after it, so that work it leaves for later runs under its own name.
            zeit += 480;
            f.roh(zeit, name.c_str(), worte);
            f.rechneBis(zeit + 240);
            EXPECT_EQ(f.jsFehler(), 0) << name << " (" << variante << "): " << f.letzterFehler();
        }
    }
}

TEST(AmbletSeite, EditorOpenBringsTheFullPictureHolenFirst)
{
    AmbletNotes f(0, 48000.0);
    ASSERT_TRUE(f.bereit()) << f.letzterFehler();
    std::string bild;
    // A second passes before the callback is attached, so earlier pictures do not end up in front
    // of the answer.
    f.rechneBis(48000);
    f.aufBild = [&](const std::string& b) { bild += b; };
    f.roh(48000, "editoroffen", {});
    f.rechneBis(96000);
    ASSERT_FALSE(bild.empty());
    // The pieces are joined in the order they come, so this also proves that nothing was sent
    // before "holen".
    EXPECT_EQ(bild.rfind("[[\"holen\"]", 0), 0u) << bild.substr(0, 80);
    for (const char* art : { "\"run\"", "\"bpm\"", "\"stand\"", "\"undo\"", "\"afnamen\"", "\"klang\"" })
        EXPECT_NE(bild.find(art), std::string::npos) << art;
}
