/*
 * Checks the scale table kSkalen against values worked out here by other means: semitone lists,
 * integer ratios, equal divisions, a tetrachord, a tempered chain of fifths and the builder in
 * Mos.h. Many checks name rows by number, so inserting or moving a row breaks them even if its
 * contents are right. The accessors skala and skalaAnzeigeName are tested for clamping and for
 * cutting the name prefix. The tables are only read, so the tests may run in any order. Mos.h has
 * its own Skala, which is why that one is written with its full namespace.
 */
#include "Mos.h"
#include "Skalen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <numeric>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// Taking doubles lets the integer pairs below be passed directly without an integer division.
double centsVon(double z, double n) { return 1200.0 * std::log2(z / n); }

TEST(Skalen, ZeilenprofilStimmt)
{
    // Counts rows by number of steps. A size that no row has reads as 0 from the map, so a lost
    // row shows up as a wrong count.
    std::map<int, int> stufen;
    // The start values lie outside the range of real rows, so the first row replaces both.
    int p1200 = 0, kleinste = 1000, groesste = 0;
    for (int i = 0; i < kAnzahlSkalen; ++i) {
        const Skala& s = kSkalen[i];
        ++stufen[s.stufen];
        kleinste = std::min(kleinste, s.stufen);
        groesste = std::max(groesste, s.stufen);
        if (s.periode == 1200.0f)
            ++p1200;
    }
    EXPECT_EQ(stufen[7], 102);
    EXPECT_EQ(stufen[12], 56);
    EXPECT_EQ(stufen[72], 1);
    EXPECT_EQ(groesste, 72);
    EXPECT_EQ(kleinste, 3);
    // 372 rows with a period of 1200 and the 37 exceptions listed in the next test add up to 409
    // rows, the last of them 408.
    EXPECT_EQ(p1200, 372);
}

TEST(Skalen, AbweichendePeriodenExakt)
{
    // Rows missing from this map must have exactly 1200. The periods reach from 600 to 3629, so
    // code that reads the table must take the period from the row and not assume an octave. The
    // literals are floats like the field, which allows an exact comparison.
    const std::map<int, float> erwartet = {
        {108, 1902.f}, {146, 1902.f}, {147, 1902.f}, {169, 1902.f}, {170, 1902.f}, {171, 1902.f},
        {211, 1902.f}, {212, 1902.f}, {332, 1902.f}, {333, 1902.f}, {334, 1902.f}, {406, 1902.f},
        {318, 600.f}, {319, 600.f}, {320, 600.f}, {321, 600.f}, {203, 1206.5f}, {204, 1206.5f},
        {220, 1088.3f}, {230, 1088.3f}, {70, 2380.8f}, {69, 1193.f}, {77, 1215.f}, {78, 1208.f},
        {80, 1412.f}, {87, 3629.f}, {94, 1698.f}, {96, 1199.f}, {99, 2127.5f}, {150, 1404.f},
        {151, 1403.6f}, {152, 1228.5f}, {202, 1198.7f}, {205, 696.6f}, {344, 1169.5f},
        {345, 1212.8f}, {346, 1193.4f}};
    for (int i = 0; i < kAnzahlSkalen; ++i) {
        const auto it = erwartet.find(i);
        EXPECT_EQ(kSkalen[i].periode, it == erwartet.end() ? 1200.0f : it->second) << "row " << i;
    }
}

TEST(Skalen, JedeZeileAufsteigendUnterIhrerPeriode)
{
    for (int i = 0; i < kAnzahlSkalen; ++i) {
        const Skala& s = kSkalen[i];
        // These checks use ASSERT because the loops below read through the pointers and up to
        // stufen; going on after a failure would read bad memory.
        ASSERT_NE(s.name, nullptr);
        ASSERT_NE(s.cents, nullptr);
        ASSERT_GE(s.stufen, 3);
        ASSERT_LE(s.stufen, 72);
        EXPECT_EQ(s.cents[0], 0.0f) << "row " << i;
        for (int k = 1; k < s.stufen; ++k)
            EXPECT_GT(s.cents[k], s.cents[k - 1]) << "row " << i << " step " << k;
        // The period itself is not stored as a last step; it belongs to the next round of the
        // scale. A row that listed it would sound that tone twice.
        EXPECT_LT(s.cents[s.stufen - 1], s.periode) << "row " << i;
        for (int k = 0; k < s.stufen; ++k)
            EXPECT_TRUE(std::isfinite(s.cents[k]));
    }
}

TEST(Skalen, AbletonZeilenUndEindeutigeAnzeigenamen)
{
    std::set<int> ableton;
    std::set<std::string> namen;
    for (int i = 0; i < kAnzahlSkalen; ++i) {
        const std::string n = kSkalen[i].name;
        // Searching backwards from position 0 can only match at the start, so this tests for a
        // prefix.
        const bool mitVorsatz = n.rfind("Ableton/", 0) == 0;
        if (mitVorsatz)
            ableton.insert(i);
        const std::string anzeige = qivvst::skalaAnzeigeName(i);
        // The prefix has eight characters, and substr(8) keeps what follows it.
        EXPECT_EQ(anzeige, mitVorsatz ? n.substr(8) : n);
        EXPECT_FALSE(anzeige.empty());
        // Uniqueness is checked on the display name, since two different table names can become
        // equal once the prefix is cut. insert reports false in second for a name already seen.
        EXPECT_TRUE(namen.insert(anzeige).second) << "duplicate display name " << anzeige;
    }
    // Rows 64 to 87 together with 114 and 115 make 26 prefixed rows.
    std::set<int> erwartet = {114, 115};
    for (int i = 64; i <= 87; ++i)
        erwartet.insert(i);
    EXPECT_EQ(ableton, erwartet);
    EXPECT_STREQ(qivvst::skalaAnzeigeName(69), "Bulgarian Bagpipe");
    EXPECT_STREQ(qivvst::skalaAnzeigeName(87), "Zimbabwe Mbira");
    EXPECT_STREQ(kSkalen[0].name, "Major (Ionian)");
    EXPECT_STREQ(kSkalen[42].name, "Chromatic");
    // The literal is split after the escape because a hex escape takes in all hex digits that
    // follow, so the 8 would otherwise become part of it. The next line splits before 3 and 5 for
    // the same reason.
    EXPECT_STREQ(kSkalen[214].name, "Overtones 4\xE2\x80\x93" "8");
    EXPECT_STREQ(kSkalen[231].name, "Diamond 1\xC2\xB7" "3\xC2\xB7" "5");
}

TEST(Skalen, IndexWirdGeklemmt)
{
    // 409 is the first index past the end. Comparing addresses shows that skala returns the table
    // row itself and not a copy.
    EXPECT_EQ(&qivvst::skala(409), &kSkalen[408]);
    EXPECT_EQ(&qivvst::skala(-1), &kSkalen[0]);
    EXPECT_EQ(&qivvst::skala(100000), &kSkalen[408]);
    EXPECT_EQ(&qivvst::skala(17), &kSkalen[17]);
    EXPECT_STREQ(qivvst::skalaAnzeigeName(-5), kSkalen[0].name);
}

struct HalbtonZeile {
    int zeile;
    // Steps in whole semitones above the root, starting with 0; times 100 they give cents.
    std::vector<int> halbtoene;
};

TEST(Skalen, HalbtonZeilenSindHundertfach)
{
    const std::vector<HalbtonZeile> tabelle = {
    {0, {0, 2, 4, 5, 7, 9, 11}},
    {1, {0, 2, 3, 5, 7, 8, 10}},
    {2, {0, 2, 3, 5, 7, 8, 11}},
    {3, {0, 2, 3, 5, 7, 9, 11}},
    {4, {0, 2, 4, 5, 7, 8, 11}},
    {5, {0, 2, 4, 5, 7, 9}},
    {6, {0, 2, 3, 5, 7, 10}},
    {7, {0, 2, 3, 5, 7, 9, 10}},
    {8, {0, 1, 3, 5, 7, 8, 10}},
    {9, {0, 2, 4, 6, 7, 9, 11}},
    {10, {0, 2, 4, 5, 7, 9, 10}},
    {11, {0, 1, 3, 5, 6, 8, 10}},
    {12, {0, 2, 4, 7, 9}},
    {13, {0, 3, 5, 7, 10}},
    {14, {0, 2, 5, 7, 10}},
    {15, {0, 2, 4, 7, 10}},
    {16, {0, 3, 5, 8, 10}},
    {17, {0, 2, 3, 7, 8}},
    {18, {0, 1, 5, 7, 10}},
    {19, {0, 1, 5, 6, 10}},
    {20, {0, 2, 3, 7, 9}},
    {21, {0, 2, 5, 7, 9}},
    {22, {0, 3, 5, 6, 7, 10}},
    {23, {0, 2, 3, 4, 7, 9}},
    {24, {0, 2, 3, 5, 6, 7, 10}},
    {25, {0, 2, 3, 4, 5, 6, 7, 9, 10}},
    {26, {0, 1, 3, 5, 7, 9, 10}},
    {27, {0, 2, 4, 6, 8, 9, 11}},
    {28, {0, 2, 4, 6, 7, 9, 10}},
    {29, {0, 2, 4, 5, 7, 8, 10}},
    {30, {0, 2, 3, 5, 6, 8, 10}},
    {31, {0, 1, 3, 4, 6, 8, 10}},
    {32, {0, 1, 3, 5, 6, 9, 10}},
    {33, {0, 2, 4, 5, 8, 9, 11}},
    {34, {0, 2, 3, 6, 7, 9, 10}},
    {35, {0, 1, 4, 5, 7, 8, 10}},
    {36, {0, 3, 4, 6, 7, 9, 11}},
    {37, {0, 1, 3, 4, 6, 8, 9}},
    {38, {0, 2, 4, 5, 7, 9, 10, 11}},
    {39, {0, 2, 4, 5, 7, 8, 9, 11}},
    {40, {0, 2, 3, 4, 5, 7, 9, 10}},
    {41, {0, 2, 3, 5, 7, 8, 9, 11}},
    {42, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    {43, {0, 2, 4, 6, 8, 10}},
    {44, {0, 2, 3, 5, 6, 8, 9, 11}},
    {45, {0, 1, 3, 4, 6, 7, 9, 10}},
    {46, {0, 3, 4, 7, 8, 11}},
    {47, {0, 1, 4, 6, 7, 10}},
    {48, {0, 2, 3, 4, 6, 7, 8, 10, 11}},
    {49, {0, 1, 2, 5, 6, 7, 8, 11}},
    {50, {0, 1, 5, 6, 7, 11}},
    {51, {0, 2, 4, 5, 6, 8, 10, 11}},
    {52, {0, 1, 2, 3, 5, 6, 7, 8, 9, 11}},
    {53, {0, 2, 3, 6, 7, 8, 11}},
    {54, {0, 3, 4, 6, 7, 9, 10}},
    {55, {0, 1, 4, 5, 7, 8, 11}},
    {56, {0, 1, 3, 5, 7, 8, 11}},
    {57, {0, 1, 3, 5, 7, 9, 11}},
    {58, {0, 1, 4, 5, 6, 8, 11}},
    {59, {0, 1, 4, 5, 6, 9, 10}},
    {60, {0, 1, 4, 6, 8, 10, 11}},
    {61, {0, 1, 3, 4, 5, 7, 8, 10}},
    {62, {0, 2, 4, 5, 6, 8, 10}},
    {63, {0, 2, 4, 6, 9, 10}},
    {347, {0, 3, 6, 9}},
    {348, {0, 4, 6, 10}},
    {349, {0, 5, 7, 10}},
    {350, {0, 4, 8, 11}},
    {351, {0, 4, 8, 10}},
    {352, {0, 4, 7, 10}},
    {353, {0, 4, 7, 11}},
    {354, {0, 3, 7, 10}},
    {355, {0, 3, 6, 10}},
    {356, {0, 3, 7, 11}},
    {357, {0, 1, 2, 3, 6, 7, 8, 9}},
    {358, {0, 1, 4, 7, 9}},
    {359, {0, 1, 4, 6, 7, 9, 11}},
    {360, {0, 2, 4, 6, 7, 8, 11}}};
    // Rows 0 to 63 and 347 to 360 make 64 + 14 = 78, so a line dropped from the list is noticed.
    ASSERT_EQ(tabelle.size(), 78u);
    for (const auto& z : tabelle) {
        const Skala& s = kSkalen[z.zeile];
        // The loop below runs to the table's step count but indexes the list here, so the sizes
        // must agree first.
        ASSERT_EQ(s.stufen, int(z.halbtoene.size())) << "row " << z.zeile;
        EXPECT_EQ(s.periode, 1200.0f);
        for (int k = 0; k < s.stufen; ++k)
            EXPECT_EQ(s.cents[k], 100.0f * z.halbtoene[size_t(k)]) << "row " << z.zeile;
    }
}

TEST(Skalen, GelisteteCentsUndGleichstufige)
{
    // Values with one decimal, compared exactly, so a row recomputed with more digits fails here.
    // Row 334 divides 1902 into 13 equal parts: its last step is 1902 * 12 / 13 = 1755.69, listed
    // as 1755.7.
    const std::map<int, std::vector<float>> gelistet = {
        {214, {0, 386.3f, 702, 968.8f}},
        {220, {0, 203.9f, 386.3f, 551.3f, 702, 840.5f, 968.8f}},
        {231, {0, 315.6f, 386.3f, 498, 702, 813.7f, 884.4f}},
        {318, {0, 39.6f, 106.6f, 146.2f, 213.2f, 252.8f, 319.8f, 359.4f, 426.4f, 466, 533}},
        {334, {0, 146.3f, 292.6f, 438.9f, 585.2f, 731.5f, 877.8f, 1024.1f, 1170.4f, 1316.7f, 1463, 1609.3f, 1755.7f}},
        {335, {0, 92.3f, 184.6f, 276.9f, 369.2f, 461.5f, 553.8f, 646.2f, 738.5f, 830.8f, 923.1f, 1015.4f, 1107.7f}},
    };
    for (const auto& [zeile, werte] : gelistet) {
        ASSERT_EQ(kSkalen[zeile].stufen, int(werte.size()));
        for (size_t k = 0; k < werte.size(); ++k)
            EXPECT_EQ(kSkalen[zeile].cents[k], werte[k]) << "row " << zeile;
    }
    // Rows 335 to 343 follow this order, one equal division of 1200 each. Both loop and row offset
    // depend on it.
    const int edo[] = {13, 14, 16, 17, 18, 23, 24, 41, 53};
    for (int i = 0; i < 9; ++i) {
        const Skala& s = kSkalen[335 + i];
        ASSERT_EQ(s.stufen, edo[i]);
        // Scaling by ten before rounding gives tenths of a cent: step 7 of 13 is 84000 / 13 =
        // 6461.5, rounded to 6462, so 646.2.
        for (int k = 0; k < s.stufen; ++k)
            EXPECT_EQ(s.cents[k], float(std::round(k * 12000.0 / edo[i]) / 10.0)) << "row " << 335 + i;
    }
}

// Rows fixed by a rule, rebuilt here from integer ratios.
struct VerhZeile {
    int zeile;
    // Numerator and denominator of each step in rising order. They need not be in lowest terms,
    // since only their cents are used.
    std::vector<std::pair<int, int>> verh;
};

// Gives von/von up to (bis - 1)/von. bis is left out because with bis = 2 * von it would be the
// octave, which is the period and not a step. 5 and 10 give 5/5, 6/5, 7/5, 8/5, 9/5.
std::vector<std::pair<int, int>> harmonische(int von, int bis)
{
    std::vector<std::pair<int, int>> v;
    for (int h = von; h < bis; ++h)
        v.push_back({h, von});
    return v;
}

// The mirror image: a fixed numerator over falling denominators, which makes the ratios rise. 8
// and 4 give 8/8, 8/7, 8/6, 8/5; 8/4 is the octave and stays out.
std::vector<std::pair<int, int>> untertoene(int oben, int unten)
{
    std::vector<std::pair<int, int>> v;
    for (int k = oben; k > unten; --k)
        v.push_back({oben, k});
    return v;
}

TEST(Skalen, RegelzeilenAusGanzzahligenVerhaeltnissen)
{
    // Row 232 holds the seven ratios that 1, 3 and 7 form with each other. The ratios of row 173
    // are all harmonics over 16, from 16 to 30 with some left out.
    const std::vector<VerhZeile> tabelle = {
        {215, harmonische(5, 10)},
        {219, harmonische(9, 18)},
        {183, harmonische(16, 32)},
        {221, untertoene(8, 4)},
        {229, untertoene(32, 16)},
        {232, {{1, 1}, {8, 7}, {7, 6}, {4, 3}, {3, 2}, {12, 7}, {7, 4}}},
        {242, {{1, 1}, {7, 6}, {5, 4}, {35, 24}, {5, 3}, {7, 4}}},  // hexany 1 3 5 7 over 1*3
        {263, {{1, 1}, {9, 8}, {5, 4}, {45, 32}, {3, 2}, {15, 8}}},     // divisors of 45
        {173, {{1, 1}, {17, 16}, {9, 8}, {19, 16}, {5, 4}, {21, 16}, {11, 8}, {3, 2}, {13, 8}, {27, 16}, {7, 4}, {15, 8}}},
        {106, {{1, 1}, {16, 15}, {6, 5}, {4, 3}, {3, 2}, {8, 5}, {9, 5}}},
    };
    for (const auto& z : tabelle) {
        const Skala& s = kSkalen[z.zeile];
        ASSERT_EQ(s.stufen, int(z.verh.size())) << "row " << z.zeile;
        for (size_t k = 0; k < z.verh.size(); ++k)
            EXPECT_NEAR(s.cents[k], centsVon(z.verh[k].first, z.verh[k].second), 0.002) << "row " << z.zeile;
    }
}

// Rows built from a named construction, recomputed from it here.
TEST(Skalen, AristoxenischesDiatonischUndZwoelftelKomma)
{
    // Aristoxenus' diatonic with the hemiolic parhypate: 4.5 + 13.5 + 12 parts
    // of a 30-part 4/3, two tetrachords disjoined by 9/8.
    const double quarte = centsVon(4, 3), quinte = centsVon(3, 2), teil = quarte / 30.0;
    // Running sums of the parts: 4.5, then 4.5 + 13.5 = 18. The remaining 12 parts lead to the
    // fourth at 30, which is step 3 of the row.
    const double unten[] = {0.0, 4.5 * teil, 18.0 * teil};
    const Skala& h = kSkalen[68];
    ASSERT_EQ(h.stufen, 7);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(h.cents[k], unten[k], 0.002);
        // The second tetrachord repeats the first from 3/2, which lies 9/8 above 4/3, so it fills
        // steps 4 to 6.
        EXPECT_NEAR(h.cents[4 + k], quinte + unten[k], 0.002);
    }
    EXPECT_NEAR(h.cents[3], quarte, 0.002);
    // The upper step of each tetrachord is a whole tone of 12 parts: diatonic, not chromatic.
    EXPECT_NEAR(h.cents[3] - h.cents[2], 12.0 * teil, 0.002);

    // 1/12-comma: every fifth of the chain Eb..G# is 3/2 narrowed by a twelfth of 81/80.
    const double fuenfte = quinte - centsVon(81, 80) / 12.0;
    // 81/80 is 21.506 cents, and a twelfth of it is 1.792, which leaves a fifth of about 700.163.
    EXPECT_NEAR(quinte - fuenfte, 1.792, 0.0005);
    const Skala& z = kSkalen[207];
    ASSERT_EQ(z.stufen, 12);
    for (int k = -3; k <= 8; ++k) {
        // The remainder of a negative number is negative in C++, so 12 is added and the remainder
        // taken again. For k = -3, -21 % 12 is -9, which becomes key 3.
        const int taste = ((7 * k) % 12 + 12) % 12;
        // Ten octaves are added to keep fmod positive: -3 fifths are -2100.49, plus 12000 is
        // 9899.51, which leaves 299.51.
        const double c = std::fmod(k * fuenfte + 12000.0, 1200.0);
        EXPECT_NEAR(z.cents[taste], c, 0.002) << "fifth " << k;
    }
}

TEST(Skalen, DiamantZeilenHabenIhreAnzahl)
{
    // The diamond of identities holds every ratio a/b, octave-reduced.
    auto anzahl = [](std::vector<int> ids) {
        std::set<std::pair<int, int>> r;
        for (int a : ids)
            for (int b : ids) {
                // The first loop doubles n until the ratio is below 2, the second doubles z until
                // it is at least 1. The ids must be positive, because a 0 would never leave the
                // loops.
                long z = a, n = b;
                while (z >= 2 * n) n *= 2;
                while (z < n) z *= 2;
                // Reducing makes equal ratios the same pair, so the set counts them once: 9/3
                // becomes 9/6 and then 3/2, just like 3/1.
                const long g = std::gcd(z, n);
                r.insert({int(z / g), int(n / g)});
            }
        return int(r.size());
    };
    EXPECT_EQ(kSkalen[233].stufen, anzahl({1, 3, 5, 7}));
    EXPECT_EQ(kSkalen[235].stufen, anzahl({1, 3, 5, 7, 9}));
    // Five ids without 9 give 21 ratios, while the row above with 9 gives only 19, since 9 and 3
    // repeat the ratios of 3 and 1.
    EXPECT_EQ(kSkalen[236].stufen, anzahl({1, 3, 5, 7, 11}));
    EXPECT_EQ(kSkalen[111].stufen, anzahl({1, 3, 5, 7, 9, 11}));
    EXPECT_EQ(kSkalen[176].stufen, anzahl({1, 3, 5, 7, 11, 13, 17}));
}

TEST(Skalen, MosZeilenZeigenIhreSchrittzahlen)
{
    std::set<int> gebaut;
    // Reads the counts of large and small steps out of the row name, as in "(5L 2s)". Renaming a
    // row can therefore break this test.
    const std::regex ls(R"(\((\d+)L (\d+)s\))");
    for (int i = 0; i < kAnzahlSkalenMosBau; ++i) {
        const SkalaMosBau& b = kSkalenMosBau[i];
        const Skala& s = kSkalen[b.zeile];
        gebaut.insert(b.zeile);
        std::cmatch m;
        ASSERT_TRUE(std::regex_search(s.name, m, ls)) << s.name;
        const int L = std::stoi(m[1]), kl = std::stoi(m[2]);
        ASSERT_EQ(L + kl, s.stufen) << s.name;
        // The period is split into equal parts and the same pattern is repeated in each, so the
        // steps must divide evenly before one part can be built.
        ASSERT_EQ(s.stufen % b.teile, 0);
        const double teil = b.periode / b.teile;
        // Only one part is built, with the part as its period; the step counts are then multiplied
        // by the number of parts.
        const qivvst::mos::Skala t = qivvst::mos::bauen(b.generator, teil, s.stufen / b.teile, b.modus);
        EXPECT_TRUE(t.gueltig) << s.name;
        EXPECT_EQ(t.anzahlL * b.teile, L) << s.name;
        EXPECT_EQ(t.anzahlS * b.teile, kl) << s.name;
        EXPECT_EQ(double(s.periode), b.periode);
        for (int k = 0; k < s.stufen; ++k) {
            // j is the step inside a part, and k / t.n is the number of the part. With two parts
            // of 600 and five steps each, step 7 is cents[2] + 600.
            const int j = k % t.n;
            const double erwartet = t.cents[j] + (k / t.n) * teil;
            EXPECT_NEAR(s.cents[k], erwartet, 0.06) << s.name << " step " << k;
        }
    }
    // The loop above only sees rows that have a build entry. This one goes the other way, so a row
    // named as MOS but without an entry cannot go unchecked.
    for (int i = 0; i < kAnzahlSkalen; ++i)
        if (std::strncmp(kSkalen[i].name, "MOS ", 4) == 0) {
            EXPECT_TRUE(gebaut.count(i)) << kSkalen[i].name;
        }
}

} // namespace
