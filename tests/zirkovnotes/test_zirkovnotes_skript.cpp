// The Zirkov Notes script in its engine with the real shims, on virtual
// time: start-up, the hit-to-note path in the own scale, the hit filter,
// retriggered notes, repeatable melodies and following an announced key.
#include "ZirkovNotes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using qivtarn::JsWert;
using qivtarn::ZirkovNotes;
using qivtarn::ZirkovNotesNote;

namespace {

// Engine time counts samples at 48 kHz, 48 to the millisecond: 2000 ms become 96000. Rounding to
// the nearest sample keeps fractions from being cut off.
int64_t ms(double m)
{
    return std::llround(m * 48.0);
}

// A word becomes a number only if strtod uses it up to the last character: "1200" is a number,
// "QIV_Maestrel" stays text. The empty word needs its own check, because there strtod stops at the
// end at once and it would pass as 0.
std::vector<JsWert> worte(const std::vector<std::string>& w)
{
    std::vector<JsWert> aus;
    for (const auto& x : w) {
        char* e = nullptr;
        const double z = std::strtod(x.c_str(), &e);
        if (!x.empty() && e == x.c_str() + x.size()) aus.emplace_back(z);
        else aus.emplace_back(x);
    }
    return aus;
}

// The two messages of one announcement share the sender id 1990000001. Tests send them in this
// order, dirigent first.
const std::vector<std::string> kDirigent { "dirigent", "1990000001", "1", "1", "" };
const std::vector<std::string> kLeiterD { "leiter", "1990000001", "0", "3", "1", "0", "62", "1200", "7", "200", "400",
                                          "500", "700", "900", "1100", "1200", "QIV_Maestrel", "Maestrel_A",
                                          "Maestrel_scale" };

// One engine on virtual time together with everything it puts out. The clock t moves only through
// bis and schlag, so runs do not depend on the machine's speed.
struct Lauf {
    ZirkovNotes e { 0, 48000.0, nullptr };
    std::vector<ZirkovNotesNote> noten;
    std::vector<std::vector<JsWert>> bus;
    std::vector<std::string> anzeigen;
    int64_t t = 0;

    explicit Lauf(const std::map<std::string, double>& p = {})
    {
        EXPECT_TRUE(e.ok()) << e.kontext().fehlerLog;
        // The callbacks capture this, so a Lauf has to stay where it was built. What the engine
        // puts out while it is being constructed is not collected.
        e.nachNote = [this](const ZirkovNotesNote& n) { noten.push_back(n); };
        e.nachBus = [this](const std::vector<JsWert>& m) { bus.push_back(m); };
        e.nachAnzeige = [this](const std::string& s) { anzeigen.push_back(s); };
        for (const auto& [id, v] : p) e.setzeParam(0, id.c_str(), v);
        bis(400); // past the start-up delay
    }
    // The argument is an absolute time in milliseconds since the engine's start, not a step
    // forward from t.
    void bis(double m)
    {
        t = ms(m);
        e.rechneBis(t);
    }
    // Moves the clock on by 10 ms before each hit, so successive hits have rising times. The first
    // one after construction falls at 410 ms.
    void schlag(int winkel, int punkt = 0, int vel = 100, int radius = -1)
    {
        t += ms(10);
        e.schlag(t, 7, punkt, vel, winkel, radius);
    }
    // Note numbers of the note-ons only, in order of arrival; releases are left out.
    std::vector<int> an() const
    {
        std::vector<int> v;
        for (const auto& n : noten)
            if (n.status == 0x90) v.push_back(n.daten1);
        return v;
    }
    std::string alleAnzeigen() const
    {
        std::string s;
        for (const auto& a : anzeigen) s += a;
        return s;
    }
    // Asks the script directly, so the answer is its present state and not the last text sent to
    // the display.
    std::string status()
    {
        return e.kontext().auswerten("statusText()");
    }
};

// Settings under which the angle alone picks the step: walk, gravity and pause are at 0 and angle
// is at 100. This is what lets the tests name exact notes.
const std::map<std::string, double> kEigen { { "skala", 0 }, { "root", 60 }, { "range", 2 }, { "walk", 0 },
                                             { "angle", 100 }, { "gravity", 0 }, { "zone", 0 }, { "pause", 0 } };

// The base map is taken by value, so kEigen itself stays unchanged; entries in dazu replace or
// extend the copy.
std::map<std::string, double> mit(std::map<std::string, double> p, const std::map<std::string, double>& dazu)
{
    for (const auto& [k, v] : dazu) p[k] = v;
    return p;
}

} // namespace

TEST(ZirkovNotesSkript, KontextUndSaat)
{
    Lauf l;
    EXPECT_EQ(l.e.kontext().kontextNr, 300);
    EXPECT_EQ(l.e.kontext().fehlerZahl, 0) << l.e.kontext().fehlerLog;
    // The own identity is the first draw of the shim's generator from the
    // engine's seed, mixed with the virtual clock at the start.
    int32_t x = 425804;
    // The left shifts go through uint32_t because overflowing a signed value is not portable, and
    // the right shift does so to fill with zeros instead of the sign bit.
    x ^= static_cast<int32_t>(static_cast<uint32_t>(x) << 13);
    x ^= static_cast<int32_t>(static_cast<uint32_t>(x) >> 17);
    x ^= static_cast<int32_t>(static_cast<uint32_t>(x) << 5);
    // Dividing by 2 to the 32nd gives a value from 0 up to but not including 1.
    const double r = static_cast<uint32_t>(x) / 4294967296.0;
    // The product stays below 1e9 and only the low 16 bits of the clock are mixed in, so the id
    // cannot turn negative.
    const long long id = static_cast<long long>(std::floor(r * 1e9)) ^ (1795000000000LL & 0xFFFF);
    EXPECT_EQ(l.e.kontext().auswerten("MEINE_ID"), std::to_string(id));
    EXPECT_EQ(l.e.kontext().auswerten("VERSION"), "1.1.1");
}

TEST(ZirkovNotesSkript, WinkelWaehltDieStufe)
{
    // Two octaves of a seven-step scale make 14 steps round the circle. Angle 180 is step 7, an
    // octave up at 72, and 359 is 13.96, cut to step 13, which is 83. With leap 2 each note may
    // move only two steps from the one before, so the same angles give 60, 64 and 67.
    struct Fall {
        std::map<std::string, double> p;
        std::vector<int> winkel;
        std::vector<int> noten;
    } faelle[] = {
        { mit(kEigen, { { "leap", 7 } }), { 0, 180, 359 }, { 60, 72, 83 } },
        { mit(kEigen, { { "leap", 2 } }), { 0, 180, 359 }, { 60, 64, 67 } },
        { mit(kEigen, { { "leap", 7 }, { "skala", 10 }, { "root", 57 }, { "range", 1 } }), { 0, 90, 300 }, { 57, 60, 67 } },
        { mit(kEigen, { { "leap", 7 }, { "okt", -1 } }), { 0, 180 }, { 48, 60 } },
        // Radius 100 %: the rim lifts two octaves, the centre lowers them.
        { mit(kEigen, { { "leap", 7 }, { "radius", 100 } }), { 180 }, { 96 } },
    };
    for (const auto& f : faelle) {
        Lauf l(f.p);
        // Only the radius case sends a radius, with 1000 as the rim. There step 7 gives 72 and two
        // octaves more make 96.
        for (int w : f.winkel) l.schlag(w, 0, 100, f.p.count("radius") ? 1000 : -1);
        EXPECT_EQ(l.an(), f.noten);
        EXPECT_EQ(l.e.kontext().fehlerZahl, 0) << l.e.kontext().fehlerLog;
    }
}

TEST(ZirkovNotesSkript, StaerkeFolgtDerTiefe)
{
    // The depth scales the distance from 100: at 50 %, velocity 127 becomes 100 + 13.5, rounded to
    // 114, and at 0 every hit plays at 100. A soll of -1 marks a hit that must give no note, here
    // velocity 0 at full depth.
    struct Fall {
        double tiefe;
        int vel;
        int soll;
    } faelle[] = { { 100, 40, 40 }, { 0, 40, 100 }, { 50, 127, 114 }, { 100, 0, -1 } };
    for (const auto& f : faelle) {
        Lauf l(mit(kEigen, { { "veltiefe", f.tiefe } }));
        l.schlag(0, 0, f.vel);
        if (f.soll < 0) {
            EXPECT_TRUE(l.noten.empty());
        } else {
            ASSERT_EQ(l.noten.size(), 1u);
            EXPECT_EQ(l.noten[0].daten2, f.soll);
        }
    }
}

TEST(ZirkovNotesSkript, AussortierteSchlaegeBleibenStill)
{
    // Points run from 0 to 15, so 16 and -1 fall just outside. The setting quelle counts from 1: 3
    // lets only point 2 through and drops point 0.
    struct Fall {
        std::map<std::string, double> p;
        int punkt;
    } faelle[] = {
        { kEigen, 16 }, { kEigen, -1 }, { mit(kEigen, { { "g_stumm", 1 } }), 0 },
        { mit(kEigen, { { "quelle", 3 } }), 0 },
    };
    for (const auto& f : faelle) {
        Lauf l(f.p);
        // Drops the start-up messages, so the search below sees only what came after the hit.
        l.anzeigen.clear();
        l.schlag(90, f.punkt);
        // Runs on for several seconds so that a note or display sent late would be caught as well.
        l.bis(5000);
        EXPECT_TRUE(l.noten.empty()) << f.punkt;
        EXPECT_EQ(l.alleAnzeigen().find("\"hit\""), std::string::npos) << l.alleAnzeigen();
    }
    // The chosen point itself does play.
    Lauf l(mit(kEigen, { { "quelle", 3 } }));
    l.schlag(90, 2);
    EXPECT_EQ(l.an().size(), 1u);
    // Hits before the start-up delay are ignored.
    ZirkovNotes frueh(0, 48000.0, nullptr);
    int n = 0;
    frueh.nachNote = [&](const ZirkovNotesNote&) { ++n; };
    frueh.schlag(ms(100), 7, 0, 100, 0, -1);
    EXPECT_EQ(n, 0);
}

TEST(ZirkovNotesSkript, NeuerAnschlagLoestDieAlteNote)
{
    Lauf l(mit(kEigen, { { "gate", 2000 } }));
    // The second hit comes 10 ms after the first, well inside the 2000 ms gate. The release has to
    // precede the new note-on, or it would end the note just started.
    l.schlag(0);
    l.schlag(0);
    ASSERT_EQ(l.noten.size(), 3u);
    EXPECT_EQ(l.noten[0].status, 0x90);
    EXPECT_EQ(l.noten[1].status, 0x80);
    EXPECT_EQ(l.noten[1].daten1, 60);
    EXPECT_EQ(l.noten[1].daten2, 0);
    EXPECT_EQ(l.noten[2].status, 0x90);
    // The gate ends the note 2000 ms later, at its engine time.
    const int64_t an = l.noten[2].zeit;
    l.bis(10000);
    // Exactly one more release: the gate of the first note, due 10 ms earlier, must not fire for a
    // note already ended.
    ASSERT_EQ(l.noten.size(), 4u);
    EXPECT_EQ(l.noten[3].status, 0x80);
    EXPECT_EQ(l.noten[3].zeit - an, ms(2000));
}

TEST(ZirkovNotesSkript, HoechstensVierundsechzigNotenKlingen)
{
    Lauf l(mit(kEigen, { { "gate", 2000 }, { "skala", 13 }, { "range", 3 }, { "leap", 7 } }));
    // All 72 hits fall within 710 ms, shorter than the gate, so no note runs out by itself while
    // they are played.
    for (int i = 0; i < 36; ++i) l.schlag(i * 10);
    l.e.setzeParam(l.t, "okt", 3);
    for (int i = 0; i < 36; ++i) l.schlag(i * 10);
    EXPECT_EQ(l.e.kontext().auswerten("klingend.length"), "64");
    int aus = 0;
    for (const auto& n : l.noten) aus += n.status == 0x80;
    // Each of the 72 hits starts a note. With 64 still sounding, the other 8 must have been
    // released.
    EXPECT_EQ(aus, 72 - 64);
}

TEST(ZirkovNotesSkript, GleicheSaatGleicheMelodie)
{
    const auto p = mit(kEigen, { { "walk", 60 }, { "gravity", 40 }, { "motiv", 3 }, { "vary", 50 }, { "pause", 20 },
                                 { "leap", 3 }, { "zone", 1 }, { "seed", 77 } });
    Lauf l(p);
    const int winkel[] = { 0, 45, 90, 135, 180, 225, 270, 315, 20, 200, 340, 100, 10, 190, 280, 60 };
    std::vector<std::vector<int>> laeufe;
    for (int runde = 0; runde < 2; ++runde) {
        // A transport start at position 0 begins the melody afresh, which is why both rounds can
        // match although the engine runs on.
        l.e.takt(l.t, true, 120, 0);
        const std::size_t vorher = l.noten.size();
        for (int w : winkel) l.schlag(w, 0, 60 + w % 60);
        std::vector<int> noten;
        // Packs note and velocity into one number, for example note 60 at velocity 100 as 60100.
        // Velocity stays below 1000, so different pairs cannot collide.
        for (std::size_t i = vorher; i < l.noten.size(); ++i)
            if (l.noten[i].status == 0x90) noten.push_back(l.noten[i].daten1 * 1000 + l.noten[i].daten2);
        laeufe.push_back(noten);
        // Ends whatever still sounds and lets three seconds pass, so nothing of this round reaches
        // into the next.
        l.e.alleAus(l.t + ms(5));
        l.bis((l.t + ms(3000)) / 48.0);
    }
    // Keeps the comparison below from succeeding on two empty or nearly empty lists; with pause at
    // 20, not all 16 hits need to give a note.
    EXPECT_GE(laeufe[0].size(), 6u);
    EXPECT_EQ(laeufe[0], laeufe[1]);
    // Another seed gives another line.
    l.e.setzeParam(l.t, "seed", 78);
    // The same start as in both rounds, which leaves the seed as the only setting that differs.
    l.e.takt(l.t, true, 120, 0);
    std::vector<int> anders;
    const std::size_t vorher = l.noten.size();
    for (int w : winkel) l.schlag(w, 0, 60 + w % 60);
    for (std::size_t i = vorher; i < l.noten.size(); ++i)
        if (l.noten[i].status == 0x90) anders.push_back(l.noten[i].daten1 * 1000 + l.noten[i].daten2);
    EXPECT_NE(anders, laeufe[0]);
}

TEST(ZirkovNotesSkript, FolgtDerAngekuendigtenTonart)
{
    Lauf l(mit(kEigen, { { "leap", 7 } }));
    EXPECT_EQ(l.status(), "Waiting for a Maestrel \u00b7 own scale C Major");
    l.bis(800);
    ASSERT_FALSE(l.bus.empty()); // the start asks for a leader
    EXPECT_EQ(l.bus[0][0].wort, "frage");
    l.e.bus(l.t, worte(kDirigent));
    l.e.bus(l.t, worte(kLeiterD));
    EXPECT_EQ(l.status(), "Follows Qiv Maestrel \u00b7 D Maestrel scale");
    EXPECT_NE(l.alleAnzeigen().find("Follows Qiv Maestrel \u00b7 D Maestrel scale"), std::string::npos);
    l.schlag(0);
    l.schlag(180);
    // The angles now count from the announced root 62; the own scale would give 60 and 72.
    EXPECT_EQ(l.an(), (std::vector<int> { 62, 74 }));

    // Follow off: the own scale again, and the announcement is forgotten.
    l.e.setzeParam(l.t, "g_folgen", 0);
    EXPECT_EQ(l.status(), "Own scale \u00b7 C Major");
    // Withdrawn: waiting again.
    l.e.setzeParam(l.t, "g_folgen", 1);
    l.e.bus(l.t, worte(kDirigent));
    l.e.bus(l.t, worte(kLeiterD));
    EXPECT_EQ(l.status(), "Follows Qiv Maestrel \u00b7 D Maestrel scale");
    // Withdrawal takes the same two messages, in the same order, as MaestrelMeldung sends.
    l.e.bus(l.t, worte({ "leiterweg", "1990000001" }));
    l.e.bus(l.t, worte({ "weg", "1990000001" }));
    EXPECT_EQ(l.status(), "Waiting for a Maestrel \u00b7 own scale C Major");
}

// Every source word of the name table shows its name when another device
// of the family leads.
TEST(ZirkovNotesSkript, NamenDerQuellwoerter)
{
    Lauf l;
    const std::string tafel = l.e.kontext().auswerten("JSON.stringify(Object.keys(QUELLNAMEN))");
    std::vector<std::string> woerter;
    // Reads the names between pairs of quotes and goes on behind each closing one. This relies on
    // keys without escaped quotes.
    for (std::size_t i = 0; (i = tafel.find('"', i)) != std::string::npos;) {
        const std::size_t e = tafel.find('"', i + 1);
        woerter.push_back(tafel.substr(i + 1, e - i - 1));
        i = e + 1;
    }
    ASSERT_GE(woerter.size(), 10u);
    for (const char* noetig : { "QIV_Maestrel", "QIV_Zirkov", "QIV_Zephal", "QIV_Drubb", "QIV_Gradel" })
        EXPECT_NE(std::find(woerter.begin(), woerter.end(), noetig), woerter.end()) << noetig;
    std::vector<std::string> gesehen;
    int id = 5000;
    for (const auto& w : woerter) {
        // A fresh engine for each word, so no earlier leader can influence the status.
        Lauf f;
        const std::string name = f.e.kontext().auswerten(("QUELLNAMEN[" + qivtarn::jstr(w) + "]").c_str());
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test.
        EXPECT_EQ(name.rfind("Qiv ", 0), 0u) << w;
        EXPECT_EQ(std::find(gesehen.begin(), gesehen.end(), name), gesehen.end()) << name;
        gesehen.push_back(name);
        // A leiter message is enough to be followed, without a dirigent before it. Root 64 shows
        // as E, and the last word is the scale's name.
        f.e.bus(f.t, worte({ "leiter", std::to_string(++id), "5", "1", "1", "0", "64", "1200", "5", "200", "400", "700",
                             "900", "1200", w, "Tarn_2", "Pent" }));
        EXPECT_EQ(f.status(), "Follows " + name + " \u00b7 E Pent") << w;
    }
}

TEST(ZirkovNotesSkript, FremdeWorteStoerenNicht)
{
    Lauf l(kEigen);
    // Among these are messages that end early, ids that are no number, a scale that claims 200
    // steps but brings one cents word, and one with text among its cents.
    const std::vector<std::vector<std::string>> kaputt {
        { "leiter" }, { "leiter", "x", "0" }, { "leiter", "9", "0", "3", "1", "0", "62", "1200", "200", "1" },
        { "leiter", "9", "0", "3", "1", "0", "62", "1200", "2", "abc", "1200" }, { "dirigent", "0", "1", "1" },
        { "schlag", "7", "0", "0", "100" }, { "schlag", "x", "0", "0", "100", "10", "0" }, { "wechsel", "1" },
        { "grund", "1990000001" }, { "stumm" }, { "unbekannt", "1", "2" }, { "schlag", "7", "0", "3", "100", "90", "0", "" },
    };
    for (const auto& m : kaputt) l.e.bus(l.t, worte(m));
    EXPECT_EQ(l.e.kontext().fehlerZahl, 0) << l.e.kontext().fehlerLog;
    EXPECT_EQ(l.an().size(), 1u); // only the last hit, without a radius
    // None of the damaged scales may have been taken for a leader.
    EXPECT_EQ(l.status(), "Waiting for a Maestrel \u00b7 own scale C Major");
}
