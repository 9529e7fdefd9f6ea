/*
 * Checks the path from a typed word of chord moves to timed chord entries. parseWort expands the
 * word into single letters, mapScale looks for the thirds of a scale, and schneiden walks the
 * moves from a start chord and cuts the song into entries at bars. The resulting steps hold the
 * harmony, and the entries hold bars and notes. zustand and setzeZustand write and read the
 * program as text. Tests share the read-only scale table, and the limits of 32 moves, 32 steps and
 * 64 entries recur throughout.
 */
#include "Skalen.h"
#include "Tonnetz.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace tarntn;

const Scale* tabelle() { return tabellenSkalen(); }
// Row of the table with twelve equal steps of 100 cents; a row that is not would break the
// semitone arithmetic below.
constexpr int kChromatisch = 42;

std::string zuege(const std::vector<char>& v) { return std::string(v.begin(), v.end()); }

TEST(Tonnetz, WortWirdExpandiert)
{
    struct Fall { const char* text; const char* ops; };
    // A number repeats the item before it, so P2 (LR)3 gives PP and then LRLRLR. Groups nest, so
    // ((P)2L)2 is PPL twice. Case, spaces and commas do not matter, a count of 0 still plays the
    // move once, and four levels of brackets are accepted.
    const Fall faelle[] = {
        {"P2 (LR)3, S", "PPLRLRLRS"},
        {"", ""},
        {"p l r n s h .", "PLRNSH."},
        {"((P)2L)2", "PPLPPL"},
        {"(((( P ))))", "P"},
        {"R0", "R"},
        {"(LR)", "LR"},
    };
    for (const Fall& f : faelle) {
        const Wort w = parseWort(f.text);
        EXPECT_TRUE(w.ok) << f.text;
        EXPECT_EQ(w.fehlerPos, -1) << f.text;
        EXPECT_EQ(zuege(w.ops), f.ops) << f.text;
    }
}

TEST(Tonnetz, FehlerstelleImWort)
{
    struct Fall { const char* text; int pos; };
    // Positions count from 0 and name the first character that cannot be accepted. A missing
    // bracket is reported at the end of the text, so (P gives 2. The fifth opening bracket fails
    // at 4, and a count may have three digits, so P1234 fails at its fourth digit, index 4.
    const Fall faelle[] = {
        {"x", 0}, {"(P", 2}, {"P)", 1}, {"(((((P)))))", 4}, {"PL x", 3}, {"P1234", 4}, {"(P))", 3}, {"((", 2}, {"P;L", 1},
    };
    for (const Fall& f : faelle) {
        const Wort w = parseWort(f.text);
        EXPECT_FALSE(w.ok) << f.text;
        EXPECT_EQ(w.fehlerPos, f.pos) << f.text;
        // Moves read before the error are thrown away, as in PL x, so a bad word yields no half
        // chain.
        EXPECT_TRUE(w.ops.empty()) << f.text;
    }
}

TEST(Tonnetz, WortWirdBei32Zuegenabgeschnitten)
{
    // Too many moves are not an error: 40 are cut to 32 and the word stays ok.
    const Wort w = parseWort("P40");
    EXPECT_TRUE(w.ok);
    EXPECT_EQ(w.ops.size(), 32u);

    std::vector<char> ops;
    // wortSeq advances pos past what it read, so after P123 it is 4, the length of the text.
    int pos = 0;
    bool zuLang = false, fehler = false;
    int fehlerPos = -1;
    EXPECT_TRUE(wortSeq("P123", pos, 0, ops, zuLang, fehler, fehlerPos));
    EXPECT_EQ(pos, 4);
    EXPECT_TRUE(zuLang);
    EXPECT_FALSE(fehler);
    EXPECT_EQ(ops.size(), 32u);

    std::vector<char> kurz;
    // The first call moved pos and set zuLang, so both are put back before the second one. The
    // moves go into a fresh vector for the same reason.
    pos = 0;
    zuLang = false;
    EXPECT_TRUE(wortSeq("(LR)3", pos, 0, kurz, zuLang, fehler, fehlerPos));
    EXPECT_FALSE(zuLang);
    EXPECT_EQ(zuege(kurz), "LRLRLR");
}

TEST(Tonnetz, TerzenInZwoelfStufen)
{
    const Terzen t = mapScale(tabelle()[kChromatisch], 40.0);
    EXPECT_TRUE(t.ok);
    EXPECT_EQ(t.grossTerz, 4);
    EXPECT_EQ(t.kleinTerz, 3);
    // The errors below are signed, scale pitch minus target, while maxFehler is the largest of
    // them by size. Here that is the minor third, which is flat.
    EXPECT_NEAR(t.maxFehler, kKleinTerz - 300.0, 1e-9);
    EXPECT_NEAR(t.fehlerGross, 400.0 - kGrossTerz, 1e-9);
    EXPECT_NEAR(t.fehlerKlein, 300.0 - kKleinTerz, 1e-9);
    EXPECT_NEAR(t.fehlerQuinte, 700.0 - kQuinte, 1e-9);

    const Terzen v = mapScale(tabelle()[347], 40.0); // 0 300 600 900: no major third
    EXPECT_FALSE(v.ok);
    EXPECT_EQ(v.grossTerz, 0);
    EXPECT_EQ(v.maxFehler, 1000000000.0);

    // A tighter tolerance only turns ok off; the step that was found is still reported, unlike the
    // case above, where it is 0.
    const Terzen streng = mapScale(tabelle()[kChromatisch], 10.0);
    EXPECT_FALSE(streng.ok);
    EXPECT_EQ(streng.grossTerz, 4);

    EXPECT_FALSE(mapScale(Scale{}, 40.0).ok);
    const Terzen just = mapScale(tabelle()[343], 40.0); // 53-EDO
    EXPECT_TRUE(just.ok);
    // One step is about 22.64 cents, so 17 steps are about 384.9 and 14 steps about 317.0.
    EXPECT_EQ(just.grossTerz, 17);
    EXPECT_EQ(just.kleinTerz, 14);
}

// Everything but the switch and the word keeps its default: start at bar 1, one bar per chord, one
// pass, root offset 0, major.
Programm programm(const char* wort)
{
    Programm p;
    p.an = true;
    p.wort = wort;
    return p;
}

TEST(Tonnetz, AkkordwegInZwoelfStufen)
{
    const std::vector<SecIn> ab = {{1, 0, kChromatisch}};
    const Ergebnis e = schneiden(programm("PLR"), ab, tabelle(), kAnzahlSkalen);
    ASSERT_FALSE(e.fehler);
    // Three moves give four steps, since the start chord is a step of its own with op 0.
    ASSERT_EQ(e.schritte.size(), 4u);
    const int grund[4] = {0, 0, 8, 5};       // C, C minor, A-flat, F minor
    const int moll[4] = {0, 1, 0, 1};
    const char op[4] = {0, 'P', 'L', 'R'};
    for (int i = 0; i < 4; ++i) {
        const Schritt& s = e.schritte[size_t(i)];
        EXPECT_TRUE(s.gueltig);
        // Roots may lie outside one octave or below zero, and % keeps the sign in C++, so 12 is
        // added before the second reduction.
        EXPECT_EQ(((s.grundton % 12) + 12) % 12, grund[i]) << i;
        EXPECT_EQ(s.moll, moll[i]) << i;
        EXPECT_EQ(s.op, op[i]);
        EXPECT_EQ(s.skala, kChromatisch);
        // The voiced tones are the triad's pitch classes.
        const int terz = moll[i] ? 3 : 4;
        // Voicing may move single tones by octaves, so the intervals are compared modulo 12.
        EXPECT_EQ(((s.toene[1] - s.toene[0]) % 12 + 12) % 12, terz);
        EXPECT_EQ(((s.toene[2] - s.toene[0]) % 12 + 12) % 12, 7);
        EXPECT_NEAR(s.fehler, moll[i] ? kKleinTerz - 300 : 400 - kGrossTerz, 1e-9);
    }
    // The first chord has no predecessor to measure a distance from.
    EXPECT_EQ(e.schritte[0].abstand, 0.0);
    EXPECT_GT(e.schritte[1].abstand, 0.0);

    // Four chords at bars 1 to 4, plus a closing entry at bar 5 where the program ends and the
    // plain section applies again.
    ASSERT_EQ(e.eintraege.size(), 5u);
    const int erwartet[3] = {60, 64, 67};
    for (int j = 0; j < 3; ++j)
        EXPECT_EQ(e.eintraege[0].noten[j], erwartet[j]);
    for (int b = 0; b < 4; ++b) {
        EXPECT_EQ(e.eintraege[size_t(b)].takt, 1 + b);
        EXPECT_TRUE(e.eintraege[size_t(b)].tn);
        EXPECT_EQ(e.eintraege[size_t(b)].schritt, b);
        EXPECT_EQ(e.eintraege[size_t(b)].anzahl, 3);
    }
    EXPECT_EQ(e.eintraege[4].takt, 5);
    EXPECT_FALSE(e.eintraege[4].tn);
    EXPECT_EQ(e.eintraege[4].schritt, -1);
}

TEST(Tonnetz, KetteHoechstens31Zuege)
{
    for (int wdh : {1, 2, 8, 100}) {
        // 36 moves, already more than a word may hold. Together with the start chord the chain may
        // fill 32 steps, so at most 31 moves count, however often the word repeats.
        Programm p = programm("PLRPLRPLRPLRPLRPLRPLRPLRPLRPLRPLRPLR");
        p.wdh = wdh;
        const Ergebnis e = schneiden(p, {{1, 0, kChromatisch}}, tabelle(), kAnzahlSkalen);
        EXPECT_LE(e.schritte.size(), 32u);
    }
    Programm p = programm("PLR");
    p.wdh = 20;
    // The repeat count is held at 8: 3 moves times 8, plus the start chord, make 25 steps rather
    // than 61.
    EXPECT_EQ(schneiden(p, {{1, 0, kChromatisch}}, tabelle(), kAnzahlSkalen).schritte.size(), 25u);
}

TEST(Tonnetz, HalteZuegeGebenZweiSchnitte)
{
    // Three holds after the start chord make four equal chords of 2 bars, filling bars 3 to 10.
    // Equal neighbours are not cut again, so nothing appears at 7 or 9, and the program ends at
    // bar 11.
    Programm p = programm("...");
    p.start = 3;
    p.takte = 2;
    const std::vector<SecIn> ab = {{1, 2, kChromatisch}, {5, 2, kChromatisch}};
    const Ergebnis e = schneiden(p, ab, tabelle(), kAnzahlSkalen);
    std::vector<int> takte;
    for (const auto& en : e.eintraege)
        takte.push_back(en.takt);
    EXPECT_EQ(takte, (std::vector<int>{1, 3, 5, 11}));
    EXPECT_FALSE(e.eintraege[0].tn);
    EXPECT_TRUE(e.eintraege[1].tn);
    EXPECT_EQ(e.eintraege[1].noten[0], 62); // root D
    EXPECT_TRUE(e.eintraege[2].tn);          // a section start keeps its cut
    EXPECT_EQ(e.eintraege[2].abschnitt, 1);
    EXPECT_FALSE(e.eintraege[3].tn);
}

TEST(Tonnetz, ProgrammVorDemErstenAbschnitt)
{
    Programm p = programm("PPPP");
    // The five chords fill bars 1 to 5, but the song only begins at bar 3. Entries before that are
    // left out, and the end at bar 6 does not move.
    const std::vector<SecIn> ab = {{3, 0, kChromatisch}};
    const Ergebnis e = schneiden(p, ab, tabelle(), kAnzahlSkalen);
    ASSERT_FALSE(e.eintraege.empty());
    EXPECT_EQ(e.eintraege.front().takt, 3);
    EXPECT_EQ(e.eintraege.back().takt, 6);
    EXPECT_FALSE(e.eintraege.back().tn);
}

TEST(Tonnetz, SkalenwechselBildetGrundtonAb)
{
    Programm p = programm("PP");
    // The new scale begins at bar 2, exactly where the first P falls, so the root has to be
    // carried over in the same step.
    const std::vector<SecIn> ab = {{1, 0, kChromatisch}, {2, 0, 343}};
    const Ergebnis e = schneiden(p, ab, tabelle(), kAnzahlSkalen);
    ASSERT_EQ(e.schritte.size(), 3u);
    EXPECT_EQ(e.schritte[1].skala, 343);
    // C (0 cents) carried into 53-EDO stays on its step 0, mode flipped by P.
    EXPECT_EQ(e.schritte[1].grundton, 0);
    EXPECT_EQ(e.schritte[1].moll, 1);
    EXPECT_EQ(e.schritte[2].moll, 0);
    EXPECT_TRUE(e.eintraege[1].tn);
    EXPECT_EQ(e.eintraege[1].noten[1], 63); // 14 steps of 53-EDO round to E-flat
}

TEST(Tonnetz, NichtAbbildbareSkalaLaesstAkkordeLeer)
{
    const std::vector<SecIn> ab = {{1, 0, 347}};
    const Ergebnis e = schneiden(programm("PL"), ab, tabelle(), kAnzahlSkalen);
    // The steps are still counted for a scale without a major third, but they are marked invalid
    // and their entries fall back to the plain sections.
    ASSERT_EQ(e.schritte.size(), 3u);
    for (const auto& s : e.schritte)
        EXPECT_FALSE(s.gueltig);
    for (const auto& en : e.eintraege)
        EXPECT_FALSE(en.tn);
}

TEST(Tonnetz, HoechstensVierundsechzigSchnitte)
{
    // Seventy sections need a cut each, more than the 64 entries allowed; the flag reports that
    // some were dropped.
    std::vector<SecIn> ab;
    for (int i = 0; i < 70; ++i)
        ab.push_back({1 + i, i % 12, kChromatisch});
    const Ergebnis e = schneiden(programm("P"), ab, tabelle(), kAnzahlSkalen);
    EXPECT_EQ(e.eintraege.size(), 64u);
    EXPECT_TRUE(e.zuViele);
}

TEST(Tonnetz, LeereUndFehlerhafteEingaben)
{
    // The word is checked even while the program is switched off, so a typing error shows up at
    // once. A correct word that is switched off gives no error and no entries.
    Programm aus = programm("x");
    aus.an = false;
    EXPECT_TRUE(schneiden(aus, {{1, 0, 0}}, tabelle(), kAnzahlSkalen).fehler);
    aus.wort = "P";
    const Ergebnis r = schneiden(aus, {{1, 0, 0}}, tabelle(), kAnzahlSkalen);
    EXPECT_FALSE(r.fehler);
    EXPECT_TRUE(r.eintraege.empty());
    EXPECT_TRUE(schneiden(programm("P"), {}, tabelle(), kAnzahlSkalen).eintraege.empty());
    EXPECT_TRUE(schneiden(programm("P"), {{1, 0, 0}}, nullptr, 0).eintraege.empty());
    // Out-of-range scale indices are clamped.
    const Ergebnis k = schneiden(programm("P"), {{1, 0, 5000}}, tabelle(), kAnzahlSkalen);
    ASSERT_FALSE(k.schritte.empty());
    EXPECT_EQ(k.schritte[0].skala, kAnzahlSkalen - 1);
}

TEST(Tonnetz, StimmenLegtAkkordNahanDenVorigen)
{
    const Scale& s = tabelle()[kChromatisch];
    // Steps 12, 16 and 19 are 1200, 1600 and 1900 cents, an octave above the previous chord. With
    // the flag set they drop by one period to 0, 4 and 7; without it the previous chord is
    // ignored.
    const int toene[3] = {12, 16, 19};
    const double vorher[3] = {0, 400, 700};
    int aus[3];
    stimmen(s, toene, vorher, true, aus);
    EXPECT_EQ(aus[0], 0);
    EXPECT_EQ(aus[1], 4);
    EXPECT_EQ(aus[2], 7);
    stimmen(s, toene, vorher, false, aus);
    EXPECT_EQ(aus[0], 12);
    // Pitches continue past both ends of the scale: step 25 is two periods and one step.
    EXPECT_EQ(tonhoehe(s, -1), -100.0);
    EXPECT_EQ(tonhoehe(s, 25), 2500.0);
}

TEST(Tonnetz, ZustandstextSchreiben)
{
    EXPECT_EQ(zustand(Programm{}), "tn1;0;1;1;1;0;0;");
    Programm p;
    p.an = true;
    p.start = 17;
    p.takte = 2;
    p.wdh = 3;
    p.grad = 4;
    p.moll = true;
    p.wort = "P;L R";
    // Semicolons separate the fields, so the writer takes them out of the word.
    EXPECT_EQ(zustand(p), "tn1;1;17;2;3;4;1;PL R");
}

TEST(Tonnetz, ZustandstextLesen)
{
    struct Fall { const char* text; bool ok; };
    // Accepted ranges are 0 or 1 for the switch and the mode, 1 to 9999 for the start bar, 1 to 16
    // for bars per chord, 1 to 8 for repeats and 0 to 99 for the root offset. Signs, blanks, empty
    // fields and overlong numbers are refused. The word is not checked here, so x is accepted.
    const Fall faelle[] = {
        {"tn1;1;0;1;1;0;0;P", false},   {"tn1;1;1;1;1;0;0", false},    {"tn1;1;1;1;1;0;2;", false},
        {"tn1;1;1;1;1;0;1;", true},     {"tn1;1;1;1;1;0;0;P;L", true}, {"tn2;1;1;1;1;0;0;", false},
        {"tn1", false},                 {"", false},                   {"tn1;1;1;17;1;0;0;", false},
        {"tn1;1;1;1;9;0;0;", false},    {"tn1;1;1;1;1;100;0;", false}, {"tn1;1;10000;1;1;0;0;", false},
        {"tn1;1;9999;16;8;99;1;x", true}, {"tn1;1;+1;1;1;0;0;", false}, {"tn1;1; 1;1;1;0;0;", false},
        {"tn1;1;;1;1;0;0;", false},     {"tn1;1;0000001;1;1;0;0;", false}, {"tn1;2;1;1;1;0;0;", false},
    };
    for (const Fall& f : faelle) {
        Programm p = programm("unchanged");
        // A value that is not in the text. It must survive a failed read, which leaves the program
        // untouched, and go back to -300 on a successful one.
        p.unten = 12.0;
        const bool ok = setzeZustand(f.text, p);
        EXPECT_EQ(ok, f.ok) << f.text;
        if (!ok) {
            EXPECT_EQ(p.wort, "unchanged") << f.text;
            EXPECT_EQ(p.unten, 12.0);
        } else {
            EXPECT_EQ(p.unten, -300.0);
        }
    }
    Programm p;
    ASSERT_TRUE(setzeZustand("tn1;1;1;1;1;0;1;", p));
    EXPECT_TRUE(p.moll);
    EXPECT_TRUE(p.wort.empty());
    // Everything after the seventh semicolon is the word, including further semicolons; only
    // schneiden then reports them as an error.
    ASSERT_TRUE(setzeZustand("tn1;1;1;1;1;0;0;P;L", p));
    EXPECT_EQ(p.wort, "P;L");
    EXPECT_TRUE(schneiden(p, {{1, 0, kChromatisch}}, tabelle(), kAnzahlSkalen).fehler);
    ASSERT_TRUE(setzeZustand("tn1;1;9999;16;8;99;1;x", p));
    EXPECT_EQ(p.start, 9999);
    EXPECT_EQ(p.takte, 16);
    EXPECT_EQ(p.wdh, 8);
    EXPECT_EQ(p.grad, 99);
}

// Damaged state texts never crash the reader or the cutter, and an accepted
// text survives a write and read unchanged.
TEST(Tonnetz, BeschaedigteZustandstexte)
{
    // A fixed seed gives the same 4000 texts on every run, so a failure can be repeated.
    std::mt19937 zufall(7);
    const std::string gut = "tn1;1;3;2;4;5;1;P2 (LR)3, S";
    const std::string zeichen = "tn1;0123456789PLRNSH.() ,x-+\x1e\xff";
    for (int i = 0; i < 4000; ++i) {
        std::string t = gut;
        const int aenderungen = 1 + int(zufall() % 4);
        for (int k = 0; k < aenderungen; ++k) {
            // The position may be one past the end, which suits inserting and cutting; only the
            // replacing case has to skip it.
            const size_t pos = zufall() % (t.size() + 1);
            switch (zufall() % 3) {
            case 0: if (pos < t.size()) t[pos] = zeichen[zufall() % zeichen.size()]; break;
            case 1: t.insert(pos, 1, zeichen[zufall() % zeichen.size()]); break;
            default: t = t.substr(0, pos); break;
            }
        }
        Programm p;
        if (setzeZustand(t, p)) {
            Programm q;
            // Compared with the rewritten text and not with t, because writing may drop semicolons
            // from the word.
            ASSERT_TRUE(setzeZustand(zustand(p), q)) << t;
            EXPECT_EQ(zustand(q), zustand(p));
            // The damaged text may have switched the program off, and then schneiden would cut
            // nothing.
            p.an = true;
            const Ergebnis e = schneiden(p, {{1, 0, kChromatisch}, {3, 7, 343}}, tabelle(), kAnzahlSkalen);
            EXPECT_LE(e.eintraege.size(), 64u);
            EXPECT_LE(e.schritte.size(), 32u);
        }
    }
}

TEST(Tonnetz, WiederverwendetesErgebnis)
{
    Ergebnis e;
    e.schritte.reserve(32);
    e.eintraege.reserve(64);
    // Unchanged addresses show that filling a reserved result does not reallocate. 9 times 3 moves
    // and the start chord are 28 steps, which fit the 32 reserved.
    const auto* s = e.schritte.data();
    const auto* n = e.eintraege.data();
    const SecIn ab[2] = {{1, 0, kChromatisch}, {5, 3, 343}};
    for (int i = 0; i < 3; ++i) {
        schneiden(programm("(PLR)9"), ab, 2, tabelle(), kAnzahlSkalen, e);
        EXPECT_EQ(e.schritte.size(), 28u);
        EXPECT_EQ(e.schritte.data(), s);
        EXPECT_EQ(e.eintraege.data(), n);
    }
}

} // namespace

namespace {

TEST(Tonnetz, ExtremeTakteOhneUeberlauf)
{
    tarntn::Programm p;
    p.an = true;
    p.wort = "PLR";
    p.start = 2147483647;
    p.takte = 2147483647;
    // The lowest int is written as a difference because 2147483648 does not fit an int and would
    // narrow inside the braces.
    const std::vector<tarntn::SecIn> ab = {{-2147483647 - 1, 0, 42}, {2147483647, 0, 42}};
    const tarntn::Ergebnis e = tarntn::schneiden(p, ab, tarntn::tabellenSkalen(), kAnzahlSkalen);
    EXPECT_EQ(e.schritte.size(), 4u);
    EXPECT_LE(e.eintraege.size(), 64u);
}

} // namespace

namespace {

TEST(Tonnetz, EinzelzuegeVonCDur)
{
    struct Fall { const char* wort; int grund; int moll; };
    // From C major the minor chords reached are C, E, A, F, C sharp and A flat; the dot keeps the
    // chord and its mode.
    const Fall faelle[] = {{"P", 0, 1}, {"L", 4, 1}, {"R", 9, 1}, {"N", 5, 1}, {"S", 1, 1}, {"H", 8, 1}, {".", 0, 0}};
    for (const Fall& f : faelle) {
        tarntn::Programm p;
        p.an = true;
        p.wort = f.wort;
        const tarntn::Ergebnis e = tarntn::schneiden(p, {{1, 0, 42}}, tarntn::tabellenSkalen(), kAnzahlSkalen);
        ASSERT_EQ(e.schritte.size(), 2u) << f.wort;
        EXPECT_EQ(((e.schritte[1].grundton % 12) + 12) % 12, f.grund) << f.wort;
        EXPECT_EQ(e.schritte[1].moll, f.moll) << f.wort;
    }
}

} // namespace
