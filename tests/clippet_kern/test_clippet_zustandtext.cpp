// The Clippet device's state text: what it writes, what each kind of line
// restores or is ignored, the fold of other zones into zone A, a restore of
// the text just written reloading nothing, and random damage.
#include "dev_clippet.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

namespace fs = std::filesystem;
using qivvst::K_clippet;

namespace {

// The factory returns an owner of the base type. Releasing it and casting gives the tests the
// concrete class; the cast is unchecked, so it holds only while the factory builds a K_clippet.
std::unique_ptr<K_clippet> neu()
{
    auto k = qivvst::macheKern_clippet();
    return std::unique_ptr<K_clippet>(static_cast<K_clippet*>(k.release()));
}

// Returns the sel line without its newlines. The search needs a line in front of sel, which the
// clippetA header provides. With no sel line, npos + 1 wraps to 0 and the first line comes back,
// so a comparison fails instead of throwing.
std::string selDerEngine(K_clippet& k)
{
    const std::string z = k.zustand();
    const size_t p = z.find("\nsel ");
    return z.substr(p + 1, z.find('\n', p + 1) - p - 1);
}

// Polls every 2 ms for up to 20 s. The condition is evaluated once more after the loop, so one
// that turns true during the last sleep still counts. It runs at least twice and must be
// repeatable.
bool bis(const std::function<bool()>& f)
{
    const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!f() && std::chrono::steady_clock::now() < ende) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return f();
}

struct Ordner {
    fs::path wurzel;
    Ordner()
    {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
        char muster[] = "/tmp/clippet_zustand_XXXXXX";
        wurzel = mkdtemp(muster);
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the constructor returns.
        std::ofstream(wurzel / "a.wav") << "not audio";
    }
    ~Ordner()
    {
        // With an error code, remove_all reports a failed deletion there instead of throwing out
        // of the destructor.
        std::error_code ec;
        fs::remove_all(wurzel, ec);
    }
};

// Drops the lines that begin with "ordner "; scanordner lines stay, because the prefix must match
// at position 0. The text is expected to end in a newline, as the loop moves on from the one it
// found.
std::string ohneOrdnerZeilen(const std::string& s)
{
    std::string r;
    size_t a = 0;
    while (a < s.size()) {
        const size_t e = s.find('\n', a);
        const std::string z = s.substr(a, e - a);
        if (z.rfind("ordner ", 0) != 0) r += z + "\n";
        a = e + 1;
    }
    return r;
}

} // namespace

TEST(ClippetZustandText, SchreibtDieVorgaben)
{
    auto k = neu();
    const std::string z = k->zustand();
    EXPECT_EQ(z.rfind("clippetA\nsel 0 0 0 0\nhid g_gleiten 00000000\nhid g_ohr 3f800000\n", 0), 0u) << z;
    EXPECT_NE(z.find("\nhid umstimm 40400000\n"), std::string::npos);
    int hid = 0;
    // Each match begins at the newline before its line, so going on from p + 1 still finds the
    // line directly after it.
    for (size_t p = z.find("\nhid "); p != std::string::npos; p = z.find("\nhid ", p + 1)) ++hid;
    EXPECT_EQ(hid, 17);
    EXPECT_EQ(z.find("pfad "), std::string::npos);
    EXPECT_EQ(z.find("art "), std::string::npos);
    // The hidden lines follow the catalogue's hidden rows.
    std::string erwartet;
    for (const auto& zeile : K_clippet::katalog())
        if (zeile.versteckt) erwartet += "hid " + zeile.id + " ";
    std::string gelesen;
    for (size_t p = z.find("hid "); p != std::string::npos; p = z.find("\nhid ", p + 1)) {
        // The first search has no leading newline and the later ones do, so the start of the word
        // differs by one. a + 4 skips "hid ", and the cut ends before the value.
        const size_t a = z[p] == '\n' ? p + 1 : p;
        gelesen += z.substr(a, z.find(' ', a + 4) - a) + " ";
    }
    EXPECT_EQ(gelesen, erwartet);
}

// Slots count five to a zone. With zone A empty, the first zone holding a path moves into it with
// its selection: pfad 7 is zone 1, slot 2, so its path lands in slot 2 and sel 1 5 0 0 becomes 5 5
// 0 0. With paths in 12 and 16, zone 2 wins. A path already in slot 0 stops the move, and slot 7
// is dropped.
TEST(ClippetZustandText, Zeilenarten)
{
    struct Fall {
        std::string text;
        std::string sel;              // the engine's selection afterwards
        std::vector<std::string> pfad; // slots 0..4
        int art;
        float strenge;
    } faelle[] = {
        { "", "sel 0 0 0 0", { "", "", "", "", "" }, 6, 50 },
        { "clippetA\nsel 1 5 0 0\npfad 7 /x/b.wav\n", "sel 5 5 0 0", { "", "", "/x/b.wav", "", "" }, 6, 50 },
        { "pfad 12 /x/c.wav\npfad 16 /x/d.wav\nsel 1 2 3", "sel 3 2 3 0", { "", "", "/x/c.wav", "", "" }, 6, 50 },
        { "pfad 0 /a\npfad 7 /b\nsel 2 3 0 0\n", "sel 2 3 0 0", { "/a", "", "", "", "" }, 6, 50 },
        { "pfad 20 /x\npfad -1 /x\npfad 123456789012345678901234567890 /x\npfad 3/x\npfad  /x\nordner 5 /d\t/f\n",
          "sel 0 0 0 0", { "", "", "", "", "" }, 6, 50 },
        { "pfad 4 \npfad 1 /mit blank/und mehr.wav", "sel 0 0 0 0", { "", "/mit blank/und mehr.wav", "", "", "" }, 6, 50 },
        { "hid g_vol 00000000\nhid strenge 42480000\nhid strenge\nhid x 0\n", "sel 0 0 0 0", { "", "", "", "", "" }, 6, 50 },
        { "hid strenge 41a00000\nhid g_gleiten 40000000\n", "sel 0 0 0 0", { "", "", "", "", "" }, 6, 20 },
        { "art frei\n", "sel 0 0 0 0", { "", "", "", "", "" }, 6, 50 },
        { "art hit\nart unbekannt\n", "sel 0 0 0 0", { "", "", "", "", "" }, 10, 50 },
        { "clippet1\nsel 2 0 0 0\npfad 0 /e.wav\n", "sel 2 0 0 0", { "/e.wav", "", "", "", "" }, 6, 50 },
    };
    for (const auto& f : faelle) {
        auto k = neu();
        k->setzeZustand(f.text);
        EXPECT_EQ(selDerEngine(*k), f.sel) << f.text;
        for (int s = 0; s < 5; ++s) EXPECT_EQ(k->pfadJetzt(s), f.pfad[size_t(s)]) << f.text << " slot " << s;
        // Paths given for slots 7, 12 or 16 must not remain there after the fold.
        for (int s = 5; s < 20; ++s) EXPECT_EQ(k->pfadJetzt(s), "") << f.text;
        EXPECT_EQ(k->artJetzt(), f.art) << f.text;
        EXPECT_FLOAT_EQ(k->engineWert("strenge"), f.strenge) << f.text;
        // One case writes 40000000, the bits of 2.0, for this id, and the engine still reads 0.
        EXPECT_FLOAT_EQ(k->engineWert("g_gleiten"), 0.0f) << f.text;
        EXPECT_FLOAT_EQ(k->engineWert("g_vol"), 80.0f) << f.text;
        const std::string z = k->zustand();
        // Kind 6 is what a text without an art line gives, so it is written as no line.
        EXPECT_EQ(z.find("\nart ") != std::string::npos, f.art != 6) << f.text;
        if (f.art != 6) EXPECT_NE(z.find("\nart " + qivvst::ohr::rolleId(f.art) + "\n"), std::string::npos);
    }
}

TEST(ClippetZustandText, LeererTextLeertAlles)
{
    Ordner o;
    auto k = neu();
    const std::string dir = o.wurzel.string();
    // A tab separates the folder from the file in an ordner line, so blanks in either need no
    // quoting.
    k->setzeZustand("clippetA\nsel 3 0 0 0\npfad 0 @start\nscanordner /s1\nscanordner /s2\nart bass\nordner 1 " + dir
                    + "\t" + dir + "/a.wav\n");
    ASSERT_TRUE(bis([&] { return k->ladeStatus(0) == 2; }));
    EXPECT_EQ(k->scanOrdnerJetzt(), (std::vector<std::string> { "/s1", "/s2" }));
    EXPECT_EQ(k->artJetzt(), 0);
    EXPECT_EQ(k->ordnerRef().stand(1).ordner, dir);
    const std::string z = k->zustand();
    EXPECT_NE(z.find("\nscanordner /s1\nscanordner /s2\nart bass\nordner 1 " + dir + "\t" + dir + "/a.wav\n"),
              std::string::npos)
        << z;

    // An empty text resets the device; it does not mean "leave as is".
    k->setzeZustand("");
    EXPECT_EQ(selDerEngine(*k), "sel 0 0 0 0");
    EXPECT_TRUE(k->scanOrdnerJetzt().empty());
    EXPECT_EQ(k->artJetzt(), 6);
    EXPECT_EQ(k->pfadJetzt(0), "");
    EXPECT_EQ(k->ordnerRef().stand(1).ordner, "");
    EXPECT_TRUE(bis([&] { return k->ladeStatus(0) == 0; }));
}

TEST(ClippetZustandText, WiederherstellenDesEigenenTextesLaedtNichts)
{
    Ordner o;
    auto k = neu();
    k->setzeZustand("sel 4 0 0 0\npfad 0 @start\npfad 1 @start\npfad 3 " + (o.wurzel / "fehlt.wav").string()
                    + "\nhid strenge 42000000\nart schlag\nscanordner /s\n");
    // The three loads must have settled, two at 2 and the missing file at 3, before the text is
    // saved and restored.
    ASSERT_TRUE(bis([&] { return k->ladeStatus(0) == 2 && k->ladeStatus(1) == 2 && k->ladeStatus(3) == 3; }));
    const std::string z = k->zustand();
    k->setzeZustand(z);
    // Read straight after the restore without bis(), since waiting would give a reload time to
    // finish and go unnoticed.
    EXPECT_EQ(k->ladeStatus(0), 2);
    EXPECT_EQ(k->ladeStatus(1), 2);
    EXPECT_EQ(k->zustand(), z);
    EXPECT_FLOAT_EQ(k->engineWert("strenge"), 32.0f);
}

TEST(ClippetZustandText, BeschaedigteTexte)
{
    // Pieces without a newline run into the next one and form mixed lines. ffffffff and 7f800000
    // are the float bits of a NaN and of infinity.
    const std::vector<std::string> teile = { "clippetA\n", "sel 1 2 3 4\n", "sel 99999999999 -3\n", "pfad 0 /a\n",
                                             "pfad 9 /b\n", "pfad 19 \n", "hid strenge 42480000\n",
                                             "hid x_hoer_n ffffffff\n", "hid umstimm 7f800000\n", "scanordner /s\n",
                                             "art loop\n", "art \n", "ordner 0 /nirgends\tx\n", "ordner 4 \t\n",
                                             "\n", "\r\n", "pfad ", "hid ", "sel ", "ordner 3 x" };
    std::mt19937 z(7);
    // One device takes the whole series, so anything a text fails to clear is carried into the
    // next round.
    auto k = neu();
    for (int i = 0; i < 1500; ++i) {
        std::string t;
        const int n = int(z() % 12);
        for (int j = 0; j < n; ++j) t += teile[z() % teile.size()];
        // Overwrites up to three bytes with arbitrary values, which may be a zero byte or a
        // newline.
        for (int j = int(z() % 4); j > 0 && !t.empty(); --j) t[z() % t.size()] = char(z() & 0xff);
        if (!t.empty() && z() % 3 == 0) t.resize(z() % t.size());
        k->setzeZustand(t);
        const std::string eins = k->zustand();
        ASSERT_EQ(eins.rfind("clippetA\nsel ", 0), 0u);
        k->setzeZustand(eins);
        // Whatever survived the damage must be stable: restoring the written text and writing
        // again gives the same lines, folder lines aside.
        ASSERT_EQ(ohneOrdnerZeilen(k->zustand()), ohneOrdnerZeilen(eins)) << t;
    }
}
