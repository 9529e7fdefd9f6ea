// What the import writes, the instrument's reader reads back.
#include "CantilImportIntern.h"
#include "CantilSatzLesen.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

// Writes three tones, a key map, singer names and a consonant table with karteJson, parses the
// text with cantilSatzLesen and compares the fields. Doubles are compared exactly, so rounding
// while writing or a decimal comma would show up.
TEST(CantilRundreise, WriterToReaderKeepsEverything)
{
    // under a decimal-comma locale when the test runs with one
    const char* gesetzt = std::setlocale(LC_ALL, "de_DE.UTF-8");
    // Without this variable a missing locale is tolerated: setlocale then returns null and leaves
    // the current locale in force.
    if (std::getenv("CANTIL_LOCALE_PFLICHT") != nullptr) {
        ASSERT_NE(gesetzt, nullptr);
    }
    // Each start leaves 64 frames after the previous tone: 0 + 1000 + 64 = 1064, and 2028 + 500 +
    // 64 = 2592, the total.
    std::vector<qivvst::KartenTon> toene = {{60, 0, 1000, 400, "user", 2, 183.416, 0, -1},
                                            {62, 1064, 900, 300, "user", -1, 1.0 / 3.0, 1, -1},
                                            {64, 2028, 500, 0, "cons", -1, 0, 0, 3}};
    // Played key to recorded key and shift: 63 = 62 + 1. The map sorts by key, so 63 comes back at
    // index 2.
    const std::map<int, std::pair<int, int>> noten = {{58, {60, -2}}, {60, {60, 0}}, {63, {62, 1}}};
    const std::vector<std::string> saenger = {"Alt \"1\"", "b\\c\n\r\t\x01\x7f\xc3\xbc", ""};
    const int kons[4] = {4, 0, 2, 1};
    const std::string text = qivvst::karteJson(2592, toene, noten, saenger, -18.37, kons);
    qivtarn::CantilSatzRoh roh;
    std::string fehler;
    ASSERT_TRUE(qivtarn::cantilSatzLesen(text, 2592, roh, fehler)) << fehler;
    EXPECT_EQ(roh.frames, 2592);
    ASSERT_EQ(roh.toene.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(roh.toene[i].n, toene[i].n);
        EXPECT_EQ(roh.toene[i].a, toene[i].a);
        EXPECT_EQ(roh.toene[i].l, toene[i].l);
        EXPECT_EQ(roh.toene[i].s, toene[i].s);
        EXPECT_EQ(roh.toene[i].v, toene[i].v);
        EXPECT_EQ(roh.toene[i].p, toene[i].p);
        EXPECT_EQ(roh.toene[i].k, toene[i].k);
        EXPECT_EQ(roh.toene[i].g, toene[i].g);
    }
    ASSERT_EQ(roh.noten.size(), 3u);
    EXPECT_EQ(roh.noten[2].note, 63);
    EXPECT_EQ(roh.noten[2].verschiebung, 1);
    EXPECT_EQ(roh.saenger, saenger);
    EXPECT_EQ(roh.ziel_rms_dbfs, -18.37);
    EXPECT_EQ(roh.kons, (std::vector<int32_t>{4, 0, 2, 1}));
    std::setlocale(LC_ALL, "C");
}

} // namespace
