// Every song template of the page as the plug-in serves it: form, ranges,
// distinctness and what its name promises, checked on the chords the
// Maestrel plays for each section (degree 0 of the section's scale).
#include "MaestrelProcessor.h"
#include "Skalen.h"
#include "WebDateien.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace {

// Reads the template list out of the embedded script and checks its songs against expectations
// derived from their names and labels. A section is an array of label, bar count, scale index and
// root. Chord tests turn labels, numerals or table entries into an Akkord and compare it with what
// gespielt obtains from the processor; the key test compares sets of pitch classes instead.
// istStimmung separates the tuning songs, which are judged by their rows in kSkalen. If the script
// is missing, vorlagen returns an empty var, which the tests stop on through their isArray
// assertion.
juce::var vorlagen()
{
    const auto* d = qivvst::webDatei("/maestrel/vorlagen.js");
    if (d == nullptr) return {};
    const auto text = juce::String::fromUTF8((const char*)d->daten, d->groesse);
    // Everything after the first "=" has to be plain JSON. The whitespace goes first, otherwise a
    // line end after the closing semicolon would keep the semicolon from being removed.
    const auto json = text.fromFirstOccurrenceOf("=", false, false).trim().trimCharactersAtEnd(";");
    return juce::JSON::parse(json);
}

// Pitch class 0 to 11 of a note name with an optional "#" or "b". Adding 12 before the modulo
// keeps "Cb" from going negative: 0 - 1 + 12 = 11. The text must start with a capital A to G,
// since at() throws for other letters.
int tonVon(const std::string& s)
{
    static const std::map<char, int> noten { { 'C', 0 }, { 'D', 2 }, { 'E', 4 }, { 'F', 5 }, { 'G', 7 }, { 'A', 9 }, { 'B', 11 } };
    int t = noten.at(s[0]);
    if (s.size() > 1 && s[1] == '#') ++t;
    if (s.size() > 1 && s[1] == 'b') --t;
    return (t + 12) % 12;
}

} // namespace

TEST(MaestrelVorlagen, GroupsInOrderWithTheirCounts)
{
    const auto v = vorlagen();
    ASSERT_TRUE(v.isArray());
    const std::vector<std::pair<const char*, int>> gruppen = {
        { "Classical", 4 }, { "Traditional", 3 }, { "Progressions", 21 }, { "Song Forms", 15 },
        { "Pattern Journeys", 9 }, { "Afterhours", 12 }, { "Microtonal Journeys", 22 }, { "Temperament Drifts", 19 },
        { "World Tunings", 17 }, { "Piano Rock Opera", 32 }, { "Electro Baroque", 28 }, { "Robot Disco", 28 },
        { "Big Beat Rave", 10 }, { "Art Rock", 10 }, { "Europop", 10 }, { "Epic Score", 10 },
        { "French Filter House", 6 }, { "French Disco Funk", 6 }, { "French Acid and Riffs", 12 },
        { "French Touch 2.0", 6 }, { "French Boogie", 6 }, { "Pedal Drift", 24 },
    };
    std::vector<std::pair<juce::String, int>> gesehen;
    for (const auto& t : *v.getArray()) {
        // A new entry starts whenever the group differs from the one before. A group split over
        // two places in the list would thus appear twice and fail the size check, so songs of a
        // group have to stay together.
        if (gesehen.empty() || gesehen.back().first != t["g"].toString()) gesehen.push_back({ t["g"].toString(), 0 });
        ++gesehen.back().second;
    }
    // Asserted, because the loop below indexes both lists with the same counter.
    ASSERT_EQ(gesehen.size(), gruppen.size());
    for (size_t i = 0; i < gruppen.size(); ++i) {
        EXPECT_EQ(gesehen[i].first, gruppen[i].first);
        EXPECT_EQ(gesehen[i].second, gruppen[i].second) << gruppen[i].first;
    }
    EXPECT_EQ(v.size(), 310);
}

TEST(MaestrelVorlagen, EveryTemplateIsWellFormedAndDistinct)
{
    const auto v = vorlagen();
    ASSERT_TRUE(v.isArray());
    // Names and section lists must be unique over all groups, while the sequence of scales and
    // roots has to be unique just within its group.
    std::set<juce::String> namen, listen;
    std::map<juce::String, std::set<std::string>> folgen; // scale and root per section, by group
    for (const auto& t : *v.getArray()) {
        const auto name = t["n"].toString();
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(namen.insert(name).second);
        EXPECT_TRUE(t["c"].isString());
        const auto* a = t["a"].getArray();
        ASSERT_NE(a, nullptr);
        EXPECT_GE(a->size(), 2);
        EXPECT_LE(a->size(), 15);
        int takte = 0;
        for (const auto& s : *a) {
            // Must stop the test on a wrong size, as the four fields are read by index from here
            // on.
            ASSERT_EQ(s.size(), 4);
            EXPECT_TRUE(s[0].isString() && s[0].toString().isNotEmpty());
            EXPECT_GE((int)s[1], 1);
            EXPECT_GE((int)s[2], 0);
            // The scale index is used without a further check by toene and other tests that read
            // kSkalen.
            EXPECT_LT((int)s[2], kAnzahlSkalen);
            EXPECT_GE((int)s[3], 0);
            EXPECT_LE((int)s[3], 11);
            takte += (int)s[1];
        }
        EXPECT_GE(takte, 6);
        EXPECT_LE(takte, 64);
        // The compared text includes labels and bar counts, so two songs that differ just in a
        // label pass here. The sequence check below catches them if they share a group.
        EXPECT_TRUE(listen.insert(juce::JSON::toString(t["a"], true)).second) << "same sections as another";
        std::string folge;
        for (const auto& s : *a) folge += std::to_string((int)s[2]) + "/" + std::to_string((int)s[3]) + " ";
        EXPECT_TRUE(folgen[t["g"].toString()].insert(folge).second) << "plays the same scales and roots as another song of its group";
    }
}

namespace {

// What a chord name or numeral promises: root, triad above it, and the
// seventh or sixth when written.
struct Akkord {
    // -1 marks a chord that could not be built. Real roots are 0 to 11, so comparing it with an
    // expected chord fails.
    int root = -1;
    int terz = 0, quinte = 0; // semitones above the root
    int zusatz = -1;          // seventh (10, 11) or sixth (9), -1 none
    // Tells erwarte to look for the added note in the scale instead of in the played chord, whose
    // fourth note is a seventh.
    bool sechste = false;
};

const std::set<std::string> kStimmungsGruppen = { "Pattern Journeys", "Microtonal Journeys", "Temperament Drifts",
                                                  "World Tunings" };

bool istStimmung(const juce::var& t)
{
    // A name starting with "Prism" counts as a tuning song whatever its group.
    return kStimmungsGruppen.count(t["g"].toString().toStdString()) > 0 || t["n"].toString().startsWith("Prism");
}

// "C", "Fsm", "Bb7", "Gmaj7", "Bdim", "Caug", "Am6", "Cmmaj7": sharps are written "s".
bool akkordName(const std::string& w, Akkord& a)
{
    // The optional parts rely on backtracking: in "Gmaj7" the "m" is first tried as minor, but
    // "aj7" does not fit after it, so the quality stays empty and "maj7" is taken whole. "Cmmaj7"
    // matches as minor plus "maj7". A word that does not match leaves the chord untouched.
    static const std::regex r(R"(^([A-G])(s|b)?(m|dim|aug)?(maj7|7|6)?$)");
    std::smatch m;
    if (!std::regex_match(w, m, r)) return false;
    // The added 12 keeps a flattened C positive, and the modulo brings a sharpened B from 12 back
    // to 0.
    a.root = (tonVon(m[1].str()) + (m[2] == "s" ? 1 : m[2] == "b" ? -1 : 0) + 12) % 12;
    const auto q = m[3].str();
    // A missing quality means a major triad: third 4, fifth 7. A diminished chord has 3 and 6, an
    // augmented one 4 and 8.
    a.terz = q == "m" || q == "dim" ? 3 : 4;
    a.quinte = q == "dim" ? 6 : q == "aug" ? 8 : 7;
    a.sechste = m[4] == "6";
    a.zusatz = m[4] == "maj7" ? 11 : m[4] == "7" ? 10 : m[4] == "6" ? 9 : -1;
    return true;
}

// Groups are accidental, numeral and addition. The numeral is all upper or all lower case, and
// that case carries major or minor, so it must not be folded before it has been read.
const std::regex kZiffer(R"(^(b|#)?(VII|VI|IV|V|III|II|I|vii|vi|iv|v|iii|ii|i)(maj7|\(maj7\)|7|6|°)?$)");

// A numeral in a key: accidentals count from the major scale, plain numerals
// from the key's own (major or natural minor) scale.
Akkord ausZiffer(const std::string& w, int tonika, bool moll)
{
    static const std::map<std::string, int> stufe { { "i", 0 }, { "ii", 1 }, { "iii", 2 }, { "iv", 3 },
                                                    { "v", 4 }, { "vi", 5 }, { "vii", 6 } };
    static const int dur[7] = { 0, 2, 4, 5, 7, 9, 11 }, molls[7] = { 0, 2, 3, 5, 7, 8, 10 };
    std::smatch m;
    EXPECT_TRUE(std::regex_match(w, m, kZiffer)) << w;
    Akkord a;
    auto num = m[2].str();
    // Read before the numeral is lowered for the lookup, because the case decides the third.
    const bool klein = std::islower((unsigned char)num[0]);
    std::transform(num.begin(), num.end(), num.begin(), ::tolower);
    const int s = stufe.at(num);
    // In C, "bVII" is 11 - 1 = 10, B flat, whatever the mode. A plain "VI" in A minor takes 8 from
    // the minor row and gives (9 + 8) % 12 = 5, F; in A major it would take 9 and give F sharp.
    const int ab = m[1] == "b" ? dur[s] - 1 : m[1] == "#" ? dur[s] + 1 : (moll ? molls[s] : dur[s]);
    a.root = (tonika + ab + 12) % 12;
    a.terz = klein ? 3 : 4;
    a.quinte = m[3] == "°" ? 6 : 7;
    // The degree sign forces the minor third, even over an upper-case numeral.
    if (m[3] == "°") a.terz = 3;
    a.zusatz = m[3] == "maj7" || m[3] == "(maj7)" ? 11 : m[3] == "7" ? 10 : m[3] == "6" ? 9 : -1;
    a.sechste = m[3] == "6";
    return a;
}

// The chord the Maestrel plays for a section: degree 0 of its scale, as a
// triad and, for the seventh, as the chord type "7th".
Akkord gespielt(int skala, int root)
{
    // Built the way a stored section would be, so the check runs through the same chord code the
    // processor offers and not through a second model of it.
    qivvst::Abschn a;
    a.grundton = root;
    a.skala = skala;
    a.stufe = 0;
    a.akkordTyp = 2;
    uint8_t n[8] = {};
    const int k = qivvst::MaestrelProcessor::akkordNoten(a, n, nullptr);
    Akkord g;
    // Scales that yield fewer than four notes return the empty chord with root -1, which makes the
    // caller's comparison fail instead of reading unset notes.
    if (k < 4) return g;
    // The notes are taken in order as root, third, fifth and seventh, and the gaps are measured
    // from the first. A chord matching "Gmaj7" has root 7 and gaps of 4, 7 and 11.
    g.root = n[0] % 12;
    g.terz = n[1] - n[0];
    g.quinte = n[2] - n[0];
    g.zusatz = n[3] - n[0];
    return g;
}

std::set<int> toene(int skala, int root)
{
    std::set<int> t;
    const auto& s = kSkalen[skala];
    // Steps are rounded to the nearest semitone so that just and tempered rows compare alike: 386
    // cents count as 4 and 702 as 7.
    for (int k = 0; k < s.stufen; ++k) t.insert((root + (int)std::lround(s.cents[k] / 100.0)) % 12);
    return t;
}

// The played chord has the promised root and triad, and the promised seventh
// at degree 0 (a sixth must be in the scale).
void erwarte(const Akkord& soll, int skala, int root, const std::string& wo)
{
    // The comparisons do not stop the test, so one run reports every differing part of the chord.
    const auto ist = gespielt(skala, root);
    EXPECT_EQ(ist.root, soll.root) << wo;
    EXPECT_EQ(ist.terz, soll.terz) << wo;
    EXPECT_EQ(ist.quinte, soll.quinte) << wo;
    if (soll.sechste) {
        // For "Cm6" the note (0 + 9) % 12 = 9, A, has to be in the scale. The seventh that is
        // played in its place is not compared.
        EXPECT_TRUE(toene(skala, root).count((soll.root + 9) % 12)) << wo << ": no sixth";
    } else if (soll.zusatz >= 0) {
        // Reached only when a seventh is promised; a plain "C" accepts whatever seventh the scale
        // gives.
        EXPECT_EQ(ist.zusatz, soll.zusatz) << wo;
    }
}

// Keys in the name's last parentheses ("(Am)", "(Eb-F)", "(pedal D#)"): tonic, minor.
std::vector<std::pair<int, bool>> tonarten(const std::string& name)
{
    // Stays empty when the name gives no key, and the callers then choose their own default. A
    // name ending in " in C" is read as major.
    std::vector<std::pair<int, bool>> k;
    std::smatch m;
    // Pieces named by their key, and one whose key every player knows.
    if (std::regex_search(name, m, std::regex(R"( in ([A-G][#b]?)$)"))) return { { tonVon(m[1].str()), false } };
    if (name == "Gymnopedie 1") return { { 2, false } };
    if (!std::regex_search(name, m, std::regex(R"(\(([^()]*)\)$)"))) return k;
    const std::string innen = m[1].str();
    // A key letter counts only at the start or after a hyphen or space. "Am7-D7" therefore gives A
    // minor and D major, "pedal D#" gives D sharp, and "gospel" gives nothing. The lookahead keeps
    // the "m" of "maj" from being read as minor.
    const std::regex teil(R"((?:^|[-\s])([A-G])([#b]?)(m(?!aj))?)");
    for (auto it = std::sregex_iterator(innen.begin(), innen.end(), teil); it != std::sregex_iterator(); ++it) {
        const auto& t = *it;
        k.push_back({ (tonVon(t[1].str() + t[2].str())), t[3].matched });
    }
    return k;
}

// Takes a copy and lowers it, for searches that ignore case. Bytes outside ASCII are not meant to
// be matched by it.
std::string klein(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), ::tolower);
    return s;
}

// The key's notes: mode named in the name, else major or natural minor.
std::set<int> tonvorrat(int tonika, const std::string& name, bool moll)
{
    const auto n = klein(name);
    std::vector<int> h = moll ? std::vector<int> { 0, 2, 3, 5, 7, 8, 10 } : std::vector<int> { 0, 2, 4, 5, 7, 9, 11 };
    // The first word found wins, so the order counts: "mixolydian" contains "lydian" and has to be
    // tried before it. A word found here replaces the major or minor row chosen above, so "Dorian
    // vamp (D)" gets D dorian although its key is written as major.
    const std::vector<std::pair<std::string, std::vector<int>>> modi = {
        { "melodic minor", { 0, 2, 3, 5, 7, 9, 11 } }, { "mixolydian", { 0, 2, 4, 5, 7, 9, 10 } },
        { "phrygian", { 0, 1, 3, 5, 7, 8, 10 } }, { "dorian", { 0, 2, 3, 5, 7, 9, 10 } },
        { "lydian", { 0, 2, 4, 6, 7, 9, 11 } }, { "locrian", { 0, 1, 3, 5, 6, 8, 10 } },
        { "harmonic", { 0, 2, 3, 5, 7, 8, 11 } },
        // Blues and boogie live on the dominant-seventh colour of the tonic.
        { "blues", { 0, 2, 4, 5, 7, 9, 10 } }, { "boogie (", { 0, 2, 4, 5, 7, 9, 10 } },
        { "boogie form", { 0, 2, 4, 5, 7, 9, 10 } }, { "dominant vamp", { 0, 2, 4, 5, 7, 9, 10 } },
        { "chicago", { 0, 2, 4, 5, 7, 9, 10 } },
    };
    for (const auto& [wort, stufen] : modi)
        if (n.find(wort) != std::string::npos) { h = stufen; break; }
    std::set<int> t;
    for (int x : h) t.insert((tonika + x) % 12);
    return t;
}

std::set<int> parallelVorrat(int tonika, bool moll)
{
    // Flips major and minor on the same tonic. The empty name keeps a mode word from overriding
    // the result, so C major always gives C natural minor.
    return tonvorrat(tonika, "", !moll);
}

std::set<int> akkordToene(const Akkord& a)
{
    // A set of pitch classes, so octaves are folded: a seventh of 10 on root 5 becomes 3.
    std::set<int> t { a.root, (a.root + a.terz) % 12, (a.root + a.quinte) % 12 };
    if (a.zusatz >= 0) t.insert((a.root + a.zusatz) % 12);
    return t;
}

bool teilmenge(const std::set<int>& a, const std::set<int>& b1, const std::set<int>& b2)
{
    // Each note may come from either set, so a scale passes when the two together cover it. An
    // empty scale passes too.
    for (int x : a)
        if (!b1.count(x) && !b2.count(x)) return false;
    return true;
}

// The promise a section label makes: a chord name, checked against a numeral beside it.
bool etikettAkkord(const std::string& etikett, Akkord& a)
{
    std::vector<std::string> teile;
    // Labels are split at underscores: "I_C7_b" gives "I", "C7" and "b". The last is just a
    // counter for repeats and matches neither a chord name nor a numeral.
    std::stringstream ss(etikett);
    for (std::string w; std::getline(ss, w, '_');) teile.push_back(w);
    bool gefunden = false;
    // The or stops at the first chord name, so a later part cannot overwrite it.
    for (const auto& w : teile) gefunden = gefunden || akkordName(w, a);
    if (!gefunden) return false;
    for (const auto& w : teile) {
        std::smatch m;
        if (std::regex_match(w, m, kZiffer)) {
            // Upper case has to go with a major third: "V_G7" passes, while "v_G7" would be
            // reported. A diminished chord has a minor third and needs lower case.
            const bool gross = std::isupper((unsigned char)m[2].str()[0]);
            EXPECT_EQ(gross, a.terz == 4) << etikett << ": numeral case against chord quality";
        }
    }
    return true;
}

} // namespace

TEST(MaestrelVorlagen, EveryLabelledChordSoundsAsLabelled)
{
    const auto v = vorlagen();
    ASSERT_TRUE(v.isArray());
    int geprueft = 0;
    for (const auto& t : *v.getArray()) {
        // Tuning sections are labelled by their rows; only the just circle names chords.
        if (istStimmung(t) && t["n"].toString() != "Just Circle of Fifths") continue;
        for (const auto& s : *t["a"].getArray()) {
            const auto etikett = s[0].toString().toStdString();
            Akkord soll;
            if (!etikettAkkord(etikett, soll)) {
                // Only the just circle gets here as a tuning song, so in every other song a
                // section without a chord name is an error.
                EXPECT_TRUE(istStimmung(t)) << t["n"].toString() << " / " << etikett << ": a chord section without a chord label";
                continue;
            }
            ++geprueft;
            // The root stored in the section must be the chord's own root, because the chord is
            // built on degree 0 of a scale starting there.
            EXPECT_EQ((int)s[3], soll.root) << t["n"].toString() << " / " << etikett << ": section root";
            erwarte(soll, (int)s[2], (int)s[3], t["n"].toString().toStdString() + " / " + etikett);
        }
    }
    // Guards against passing without work, for example if labels changed their form and were no
    // longer recognised.
    EXPECT_GT(geprueft, 900);
}

TEST(MaestrelVorlagen, NumeralsInTheNamePlayInOrderInTheKey)
{
    const auto v = vorlagen();
    ASSERT_TRUE(v.isArray());
    int geprueft = 0;
    for (const auto& t : *v.getArray()) {
        const auto name = t["n"].toString().toStdString();
        // Removes just parentheses at the very end, so the key goes but the "(maj7)" inside
        // "i-i(maj7)-i7-i6" stays.
        const auto ohne = std::regex_replace(name, std::regex(R"(\s*\([^()]*\)$)"), "");
        std::vector<std::string> ziffern;
        std::stringstream ss(ohne);
        for (std::string wort; ss >> wort;) {
            std::vector<std::string> teile;
            std::stringstream ws(wort);
            for (std::string z; std::getline(ws, z, '-');) teile.push_back(z);
            // A word counts as a progression only if it has at least two parts and each of them is
            // a numeral. In "Axis I-V-vi-IV (C)" this skips "Axis" and takes the four numerals. If
            // a name held two such words, the last would be used.
            if (teile.size() >= 2 && std::all_of(teile.begin(), teile.end(), [](const std::string& z) { return std::regex_match(z, kZiffer); }))
                ziffern = teile;
        }
        if (ziffern.empty()) continue;
        SCOPED_TRACE(name);
        ++geprueft;
        const auto k = tonarten(name);
        // If several keys are named, the first is the one the numerals refer to; with none, the
        // tonic is C.
        const int tonika = k.empty() ? 0 : k[0].first;
        // Without a key, a song opening on "i" is in C minor.
        const bool moll = k.empty() ? std::regex_match(ziffern[0], std::regex(R"(^i(?![iv]).*)")) : k[0].second;
        const auto& a = *t["a"].getArray();
        // Recorded as a failure and skipped, since the loop below would otherwise read past the
        // last section.
        if (a.size() < (int)ziffern.size()) {
            ADD_FAILURE() << a.size() << " sections for " << ziffern.size() << " numerals";
            continue;
        }
        // The numerals are matched with the opening sections; sections after them are left to the
        // other tests.
        for (size_t i = 0; i < ziffern.size(); ++i) {
            const auto soll = ausZiffer(ziffern[i], tonika, moll);
            EXPECT_EQ((int)a[(int)i][3], soll.root) << ziffern[i];
            erwarte(soll, (int)a[(int)i][2], (int)a[(int)i][3], ziffern[i]);
        }
    }
    // A lower bound, so new songs with numerals need no change here, but a broken name parser is
    // still noticed.
    EXPECT_GE(geprueft, 35);
}

TEST(MaestrelVorlagen, NamedProgressionsFollowWhatTheNameMeans)
{
    const auto v = vorlagen();
    ASSERT_TRUE(v.isArray());
    // Chords in order from the first section (sharps written "s").
    const std::map<std::string, std::string> tabelle = {
        { "Canon in D", "D A Bm Fsm G D G A" },
        { "Gymnopedie 1", "Gmaj7 Dmaj7" },
        { "Prelude in C", "C Dm7 G7 C Am D7 G C" },
        { "La Folia (Dm)", "Dm A Dm C F C Dm A" },
        { "Romanesca (Am)", "C G Am E" },
        { "Passamezzo antico (Am)", "Am G Am E C G Am E" },
        { "Passamezzo moderno (C)", "C F C G C F C G" },
        { "Circle of fifths (C)", "C F Bdim Em Am Dm G C" },
        { "Lament bass (Dm)", "Dm C Bb A" },
        { "Lament Grandioso (Dm)", "Dm C Bb A Dm C Bb A Dm" },
        { "Rhythm changes A (C)", "C Am Dm G C Am Dm G C C7 F Fm C G C" },
        { "12-bar blues (C)", "C7 F7 C7 G7 F7 C7 G7" },
        { "Piano Boogie (Eb)", "Eb7 Ab7 Eb7 Bb7 Ab7 Eb7 Bb7" },
        { "Chicago Seventh (Bb)", "Bb7 Eb7 Bb7 F7 Eb7 Bb7 F7" },
        { "Just Circle of Fifths", "C G D A E B" },
        { "Doo-Wop Grand (A)", "A Fsm D E A Fsm D E" },
        { "Neapolitan Farewell (C)", "C F Db G C" },
        { "Neapolitan Drift (pedal E)", "E F B E" },
        { "Plagal Farewell (Am)", "Am Dm Am Dm Am" },
        { "Plagal I-IV-I (gospel)", "C F C" },
        { "Flat Seven Fanfare (A)", "A G D A" },
        { "Filter House Loop (Am7-D7)", "Am7 D7" },
        { "Phrygian vamp (E)", "Em F Em" },
        { "Dorian vamp (D)", "Dm G Dm" },
        { "Lydian float (C)", "C D C" },
        { "Line cliché i-i(maj7)-i7-i6", "Cm Cmmaj7 Cm7 Cm6" },
        { "One Chord Groove (Em)", "Em Em" },
        { "Filter Arc Four Chords (Cm)", "Cm Ab Eb Bb" },
        { "Acid Two Notes (Gm)", "Gm F Gm F" },
        { "Acid Dominant Vamp (A)", "A7 G A7 D" },
        { "Boogie Form (F)", "F7 Bb7 F7 C7 Bb7 F7 C7" },
        { "Planing Majors (pedal D)", "D C Bb C" },
        // Never on the tonic.
        { "Withheld Home (pedal D)", "G A Bm G A" },
        { "Orbit Without Home (pedal E)", "Csm A Fsm B" },
    };
    int gefunden = 0;
    for (const auto& t : *v.getArray()) {
        const auto it = tabelle.find(t["n"].toString().toStdString());
        // Songs not in the table are passed over here; the label test still checks their chords.
        if (it == tabelle.end()) continue;
        SCOPED_TRACE(it->first);
        ++gefunden;
        std::vector<std::string> folge;
        std::stringstream ss(it->second);
        for (std::string w; ss >> w;) folge.push_back(w);
        const auto& a = *t["a"].getArray();
        // A song may have more sections than the table lists, for instance repeats at its end, but
        // not fewer.
        if (a.size() < (int)folge.size()) {
            ADD_FAILURE() << a.size() << " sections for " << folge.size() << " chords";
            continue;
        }
        for (size_t i = 0; i < folge.size(); ++i) {
            Akkord soll;
            // A failure here means a mistake in the table, not in a song, so the test ends at
            // once.
            ASSERT_TRUE(akkordName(folge[i], soll)) << folge[i];
            // "Cmmaj7" is minor with a major seventh.
            EXPECT_EQ((int)a[(int)i][3], soll.root) << folge[i];
            // The entry "Cm6", for example, expects root 0, a third of 3, a fifth of 7 and the
            // note 9 in the scale.
            erwarte(soll, (int)a[(int)i][2], (int)a[(int)i][3], folge[i]);
        }
    }
    // Every entry of the table must have met its song. Without this a renamed song would silently
    // drop out of the test.
    EXPECT_EQ(gefunden, (int)tabelle.size());
}

TEST(MaestrelVorlagen, PhraseLengthsFollowTheirNames)
{
    const auto v = vorlagen();
    ASSERT_TRUE(v.isArray());
    int gefunden = 0;
    for (const auto& t : *v.getArray()) {
        const auto name = t["n"].toString();
        std::vector<int> takte;
        for (const auto& s : *t["a"].getArray()) takte.push_back((int)s[1]);
        SCOPED_TRACE(name.toStdString());
        if (name == "Five Bar Halo (pedal G)") {
            ++gefunden;
            for (int b : takte) EXPECT_EQ(b, 5);
        } else if (name == "Odd Phrase Circuit") {
            ++gefunden;
            // Bar counts are positive, as another test demands, so a remainder of 1 means odd.
            for (int b : takte) EXPECT_EQ(b % 2, 1);
        } else if (name == "Irregular Chorus (A)") {
            ++gefunden;
            // The set removes repeats, so at least three different lengths are required.
            EXPECT_GT(std::set<int>(takte.begin(), takte.end()).size(), 2u);
        }
    }
    // Each of the three names must turn up once, so a rename is noticed here as well.
    EXPECT_EQ(gefunden, 3);
}

TEST(MaestrelVorlagen, EverySectionStaysInTheSongsKey)
{
    const auto v = vorlagen();
    ASSERT_TRUE(v.isArray());
    for (const auto& t : *v.getArray()) {
        if (istStimmung(t)) continue;
        const auto name = t["n"].toString().toStdString();
        // Symmetric scales: the whole-tone and diminished colours are the point of these names.
        if (name.find("Whole Tone") != std::string::npos || name.find("Diminished") != std::string::npos) continue;
        SCOPED_TRACE(name);
        auto k = tonarten(name);
        // Without a key in the name the song is taken to be in C, and in minor if the name says
        // "minor" or contains a progression that opens with " i-".
        if (k.empty()) k.push_back({ 0, klein(name).find("minor") != std::string::npos || name.find(" i-") != std::string::npos });
        for (const auto& s : *t["a"].getArray()) {
            const auto skala = (int)s[2], root = (int)s[3];
            // The key rows have seven notes, so a song outside the exceptions above must use
            // seven-step scales. A miss ends the whole test.
            ASSERT_EQ(kSkalen[skala].stufen, 7) << s[0].toString();
            const auto noten = toene(skala, root);
            // The chord's own notes: the triad played, and the seventh or sixth the label names.
            Akkord a = gespielt(skala, root), etikett;
            // gespielt always fills in a seventh. It is replaced by what the label names, or by
            // none, so that a foreign seventh nobody asked for is not excused as a chord note.
            a.zusatz = etikettAkkord(s[0].toString().toStdString(), etikett) ? etikett.zusatz : -1;
            const auto akkord = akkordToene(a);
            // The scale is the key's, bent only by the chord's own notes (a chord
            // borrowed from the parallel mode takes that mode's notes).
            bool drin = false;
            // One fitting key is enough. For "(Am7-D7)" a section may follow A minor or D major.
            for (const auto& [tonika, moll] : k) {
                // With several keys the name is left out, since a mode word could not be tied to
                // one of them. Foreign notes pass when they belong to the chord: an E major chord
                // in A minor may bring G sharp, its third, which natural minor lacks. Key and
                // parallel mode are tried separately, so notes from both cannot be mixed to make a
                // scale fit.
                drin = drin || teilmenge(noten, tonvorrat(tonika, k.size() > 1 ? "" : name, moll), akkord)
                    || teilmenge(noten, parallelVorrat(tonika, moll), akkord);
            }
            EXPECT_TRUE(drin) << s[0].toString() << " scale " << kSkalen[skala].name << " on " << root;
        }
    }
}

TEST(MaestrelVorlagen, TuningTemplatesTakeTheRowsTheirNamesName)
{
    const auto v = vorlagen();
    ASSERT_TRUE(v.isArray());
    // Words each of which some row of the template must carry (case-insensitive), in this order.
    const std::map<std::string, std::vector<std::string>> worte = {
        { "Prism Crosslight", { "pattern prism" } },
        { "Spiral 9-13-22", { "orwell" } },
        { "Porcupine Ladder 7-8-15-22", { "porcupine" } }, { "Magic Ladder 10-16-19-22", { "magic" } },
        { "Miracle Climb 10-11-21-31", { "miracle" } }, { "Mavila Mirror 7-9-16", { "mavila" } },
        { "Pajara Split 10-11-17-22", { "pajara" } }, { "Wide-Fifth Stack 7-12-22", { "superpyth" } },
        { "Sensi Crossing", { "sensi" } }, { "Meantone Growth 7-19-31", { "meantone" } },
        { "Temperament Parade", { "meantone", "porcupine", "magic", "miracle", "sensi", "mavila" } },
        { "EDO Grand Tour", { "5tet", "7tet", "12tet", "17-edo", "19-edo", "22tet", "31-edo", "41-edo", "53-edo", "72tet" } },
        { "Odd EDO Tour 13-14-16-18-23", { "13-edo", "14-edo", "16-edo", "18-edo", "23-edo" } },
        { "Zoom In 5-12-24-53-72", { "5tet", "12tet", "24-edo", "53-edo", "72tet" } },
        { "Round Numbers 10-15-20-21", { "10tet", "15tet", "20tet", "21tet" } },
        { "Gateway Major to Miracle", { "major (ionian)", "miracle" } },
        { "Nineteen Ways", {} }, { "Twenty-Two Ways", {} }, { "Thirty-One Ways", {} },
        { "Half-Octave Worlds", { "pajara", "srutal" } },
        { "Porcupine Night Form", { "porcupine" } }, { "Miracle Daylight Form", { "miracle" } },
        // Kleismic temperament is also called hanson.
        { "Kleismic Wave Form", { "hanson" } },
        { "Meantone Home", { "meantone", "meanquar" } }, { "Meantone Fractions", { "1/3-comma", "meanquar", "1/6-comma", "1/10-comma" } },
        { "Fifths to Pure", { "meanquar", "pythagorean" } }, { "Just Circle of Fifths", { "tritriadic 4:5:6" } },
        { "Beating Pad A-B", { "12tet", "just12" } },
        { "Baroque Rooms", { "werckmeister", "kirnberger", "vallotti" } },
        { "Well-Tempered Family", { "werckmeister", "kirnberger ii", "kellner", "young" } },
        { "Circulating Rooms", { "vallotti", "young", "kellner" } }, { "Wide-Fifth Bright", { "superpyth" } },
        { "Blues Gets Septimal", { "blues", "7-limit" } },
        { "Harmonic Series Bloom", { "overtones", "harm16" } }, { "Undertone Shadows", { "undertones" } },
        { "Otonal Utonal Mirror", { "overtones 7", "undertones 7", "overtones 8", "undertones 8" } },
        { "Hexany Orbit", { "hexany" } }, { "Diamond Rooms", { "diamond" } }, { "Eikosany Lights", { "eikosany" } },
        { "Tritriadic Triads", { "tritriad" } }, { "Genus Garden", { "genus" } }, { "Pure-Fifth Chain", { "pythagorean" } },
        { "Gamelan Garden", { "pelog", "slendro" } }, { "Slendro Variants", { "slendro" } }, { "Pelog Shadows", { "pelog" } },
        { "Raga Day Cycle", { "raga" } }, { "Shruti Dawn", { "shrutis", "22tet" } }, { "Maqam Walk", { "maqam" } },
        { "Bayati Nights", { "bayati", "maqam" } }, { "Quarter-Tone Garden", { "24" } },
        { "Tritave Journey", { "tritave", "13-ed 3/1" } }, { "Tritave Lanterns", { "tritave" } }, { "Forty-Three Orbit", {} },
        { "Non-Octave Orbit", { "carlos" } },
        { "Greek Genera Walk", { "greek diatonic", "greek chromatic", "greek enharmonic" } },
        { "Tetrachord Rooms", { "tetrachordal" } }, { "Folk Tunings Atlas", { "japan", "bagpipe", "kora", "ranat" } },
        { "Marwa Purvi Evening", { "marwa", "purvi" } }, { "Renaissance Rooms", { "meanquar", "1/3-comma", "2/7-comma" } },
    };
    // Rows that must hold for every row of the template.
    const std::map<std::string, std::function<bool(const Skala&)>> alle = {
        { "Half-Octave Worlds", [](const Skala& s) { return s.periode == 600.0f; } },
        { "Tritave Journey", [](const Skala& s) { return s.periode == 1902.0f; } },
        { "Tritave Lanterns", [](const Skala& s) { return s.periode == 1902.0f; } },
        { "Non-Octave Orbit", [](const Skala& s) { return s.periode != 1200.0f; } },
        { "Nineteen Ways", [](const Skala& s) { return s.stufen == 19; } },
        { "Twenty-Two Ways", [](const Skala& s) { return s.stufen == 22; } },
        { "Thirty-One Ways", [](const Skala& s) { return s.stufen == 31; } },
        { "Forty-Three Orbit", [](const Skala& s) { return s.stufen == 43; } },
        { "Quarter-Tone Garden", [](const Skala& s) { return s.stufen == 24 || std::string(s.name).find("24-tone") != std::string::npos; } },
    };
    const std::regex muster(R"(^(\d+) Notes - Weave Mirror Spiral$)");
    const std::regex prisma(R"(^Prism Steps (\d+)-(\d+)$)");
    // Needs at least two numbers joined by hyphens at the end of the name, so a single closing
    // number is not read as a list of step counts.
    const std::regex zahlen(R"( (\d+(?:-\d+)+)$)");
    std::map<std::string, std::set<std::string>> listen;
    int geprueft = 0;
    for (const auto& t : *v.getArray()) {
        if (!istStimmung(t)) continue;
        const auto name = t["n"].toString().toStdString();
        SCOPED_TRACE(name);
        std::vector<std::string> reihen;
        std::vector<int> stufen;
        std::string liste;
        for (const auto& s : *t["a"].getArray()) {
            // Lowered once here, which is why the words in the table above have to be written in
            // lower case.
            reihen.push_back(klein(kSkalen[(int)s[2]].name));
            stufen.push_back(kSkalen[(int)s[2]].stufen);
            liste += std::to_string((int)s[2]) + " ";
            // Applies besides the word check: "Half-Octave Worlds" needs its words and also a
            // period of 600 cents in every row.
            if (alle.count(name)) { EXPECT_TRUE(alle.at(name)(kSkalen[(int)s[2]])) << kSkalen[(int)s[2]].name; }
        }
        // Two songs of a group may not use the same rows in the same order, even if roots or
        // lengths differ.
        EXPECT_TRUE(listen[t["g"].toString().toStdString()].insert(liste).second) << "same rows as another template of the group";
        std::smatch m;
        std::vector<std::string> soll;
        if (std::regex_match(name, m, muster)) {
            const auto n = m[1].str();
            // Exactly these three rows in this order. The song is then finished and needs no entry
            // in the word table.
            soll = { "pattern weave " + n, "pattern mirror " + n, "pattern spiral " + n };
            EXPECT_EQ(reihen, soll);
            ++geprueft;
            continue;
        }
        // Has to come before the number list below, whose pattern also fits these names. Here
        // "a-b" is a range with one row for each step count from a to b, not a list of two.
        if (std::regex_match(name, m, prisma)) {
            for (int n = std::stoi(m[1]); n <= std::stoi(m[2]); ++n) soll.push_back("pattern prism " + std::to_string(n));
            EXPECT_EQ(reihen, soll);
            ++geprueft;
            continue;
        }
        if (std::regex_search(name, m, zahlen)) {
            // "7-8-15-22": the step counts, in that order.
            std::vector<int> n;
            std::stringstream ss(m[1].str());
            for (std::string z; std::getline(ss, z, '-');) n.push_back(std::stoi(z));
            // Compares whole lists, so the song must have exactly one section for each number in
            // its name.
            EXPECT_EQ(stufen, n);
        }
        const auto it = worte.find(name);
        // A new tuning song that fits neither fixed pattern has to be entered in the table. An
        // empty list is allowed and leaves the song to the number and row rules.
        ASSERT_NE(it, worte.end()) << "no words listed for this tuning template";
        ++geprueft;
        size_t ab = 0;
        for (const auto& w : it->second) {
            // Each search starts at the row where the last word was found, not after it, so one
            // row may carry two neighbouring words. Words can never be matched backwards, which is
            // what enforces the order.
            size_t i = ab;
            while (i < reihen.size() && reihen[i].find(w) == std::string::npos) ++i;
            EXPECT_LT(i, reihen.size()) << "no row carries \"" << w << "\" (in order)";
            // Moves on only after a hit, so one missing word is reported by itself and does not
            // make the later ones fail.
            if (i < reihen.size() && it->second.size() > 1) ab = i;
        }
        if (it->second.size() == 1) {
            // A single word is a promise about the whole song: each row must carry it, not just
            // one.
            for (const auto& r : reihen) EXPECT_NE(r.find(it->second[0]), std::string::npos) << r;
        }
    }
    // The four tuning groups hold 9 + 22 + 19 + 17 = 67 songs; the other four are "Prism" songs
    // from other groups. Adding a tuning song changes this number.
    EXPECT_EQ(geprueft, 71);
}

TEST(MaestrelVorlagen, TwoKnownRows)
{
    const auto v = vorlagen();
    ASSERT_TRUE(v.isArray());
    // Written out in full, with labels and bar counts, to pin the data itself where the other
    // tests check only its meaning. In the first song, "Am_vi" lasts 2 bars on scale 1 with root
    // 9, which is A.
    std::map<juce::String, juce::String> erwartet = {
        { "Axis I-V-vi-IV (C)", R"([["C_I", 2, 0, 0], ["G_V", 2, 10, 7], ["Am_vi", 2, 1, 9], ["F_IV", 2, 9, 5]])" },
        { "12-bar blues (C)", R"([["I_C7", 4, 10, 0], ["IV_F7", 2, 10, 5], ["I_C7_b", 2, 10, 0], ["V_G7", 1, 10, 7],
            ["IV_F7_b", 1, 10, 5], ["I_C7_c", 1, 10, 0], ["V_G7_b", 1, 10, 7]])" },
    };
    int gefunden = 0;
    for (const auto& t : *v.getArray()) {
        const auto it = erwartet.find(t["n"].toString());
        if (it == erwartet.end()) continue;
        ++gefunden;
        // The expected text is parsed and written again in the same way as the song, so spaces and
        // line breaks in it make no difference.
        EXPECT_EQ(juce::JSON::toString(t["a"], true), juce::JSON::toString(juce::JSON::parse(it->second), true));
    }
    // Both songs must have been compared; one that is missing from the list would otherwise go
    // unnoticed.
    EXPECT_EQ(gefunden, 2);
}
