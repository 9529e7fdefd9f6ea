// Amblet on the devices' bus: two real facades whose bus words the test
// carries between them, and the host key's words as the kernel sends them.
#include "Amblet.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using qivtarn::AmbletNotes;
using qivtarn::JsWert;

namespace {

using Worte = std::vector<JsWert>;

const char* const kHilfen = R"(
function fahre(von, bis) { for (var t = von; t <= bis; t++) { __now = t * 60000 / (bpm * 192); pos(t); } }
function grundAkkord() { return akkordVon(0, 0, false).noten.map(function (x) { return Math.round(klingt(x) * 100) / 100; }).join(','); }
)";

struct Geraet {
    AmbletNotes f{0, 48000.0};
    std::vector<Worte> raus;
    Geraet()
    {
        f.aufBus = [this](const Worte& w) { raus.push_back(w); };
        f.auswerten(kHilfen);
    }
    std::string js(const std::string& a) { return f.auswerten(a.c_str()); }
    // The first outgoing message with this head, as text.
    std::string gesendet(const std::string& kopf)
    {
        for (const Worte& w : raus)
            if (!w.empty() && w[0].text() == kopf) {
                std::string s;
                for (const JsWert& x : w)
                    s += (s.empty() ? "" : " ") + x.text();
                return s;
            }
        return "";
    }
};

// Carries bus words both ways until both are quiet.
void tausche(Geraet& a, Geraet& b)
{
    for (int runde = 0; runde < 20 && (!a.raus.empty() || !b.raus.empty()); ++runde) {
        std::vector<Worte> va, vb;
        va.swap(a.raus);
        vb.swap(b.raus);
        for (const Worte& w : va)
            b.f.bus(0, w);
        for (const Worte& w : vb)
            a.f.bus(0, w);
    }
}

Worte worte(std::initializer_list<std::string> l)
{
    Worte w;
    for (const std::string& s : l)
        w.emplace_back(s);
    return w;
}

// The host key as the kernel announces it: A natural minor.
const char* const kHost = "1990000001";
Worte hostLeiter()
{
    return worte({"leiter", kHost, "0", "3", "1", "0", "69", "1200", "7", "200", "300", "500", "700", "800", "1000",
                  "1200", "QIV_Maestrel", "Maestrel_A", "Maestrel_scale"});
}
Worte hostDirigent() { return worte({"dirigent", kHost, "1", "1", ""}); }

} // namespace

TEST(AmbletVerbund, LeaderElection)
{
    struct Fall {
        int rolleA, rolleB;
        int t0A, t0B;
        int idA, idB;
        bool aGewinnt;
    } faelle[] = {
        {1, 3, 5, 9, 1, 2, false}, // role 3 wins over role 1
        {3, 1, 9, 5, 2, 1, true},
        {1, 1, 5, 9, 2, 1, true}, // equal roles: the earlier start
        {1, 1, 9, 9, 2, 1, false}, // then the smaller id
    };
    for (const Fall& c : faelle) {
        Geraet a, b;
        ASSERT_TRUE(a.f.bereit() && b.f.bereit());
        // Both share their scales ("Scale to QIV"), so role 1 sends too.
        a.js("ICH.t0 = " + std::to_string(c.t0A) + "; ICH.id = " + std::to_string(c.idA) + "; p('g_skala', 12); p('g_vleiter', 1);");
        b.js("ICH.t0 = " + std::to_string(c.t0B) + "; ICH.id = " + std::to_string(c.idB) + "; p('g_skala', 13); p('g_vleiter', 1);");
        a.raus.clear();
        b.raus.clear();
        a.f.setzeParam(0, "g_sync", c.rolleA);
        b.f.setzeParam(0, "g_sync", c.rolleB);
        a.js("linkNeu();");
        b.js("linkNeu();");
        tausche(a, b);
        EXPECT_EQ(a.js("gewinner().ich === true"), c.aGewinnt ? "true" : "false") << c.rolleA << c.rolleB;
        EXPECT_EQ(b.js("gewinner().ich === true"), c.aGewinnt ? "false" : "true") << c.rolleA << c.rolleB;
        // A receiving loser plays the winner's scale; followers are known.
        Geraet& verlierer = c.aGewinnt ? b : a;
        Geraet& sieger = c.aGewinnt ? a : b;
        const int r = c.aGewinnt ? c.rolleB : c.rolleA;
        if (r == 1) {
            EXPECT_EQ(verlierer.js("skala.name"), sieger.js("skala.name"));
            EXPECT_EQ(sieger.js("Object.keys(folger).length"), "1");
        }
        EXPECT_EQ(a.f.jsFehler() + b.f.jsFehler(), 0) << a.f.letzterFehler() << b.f.letzterFehler();
    }
}

TEST(AmbletVerbund, BrokenLeaderMessagesChangeNothing)
{
    Geraet a;
    a.js("p('g_sync', 2);");
    Worte lang = worte({"leiter", "77", "1", "3", "1", "0", "60", "1200", "129"});
    for (int i = 0; i < 129; ++i)
        lang.emplace_back(std::to_string(9 * (i + 1)));
    Worte art2 = hostLeiter();
    art2[1] = JsWert("78");
    art2[4] = JsWert("2");
    Worte text = hostLeiter();
    text[1] = JsWert("79");
    text[10] = JsWert("x");
    // A root, period or step far past the keys: notes that far out took a
    // step per octave to fold back.
    Worte wurzel = hostLeiter(), periode = hostLeiter(), stufe = hostLeiter();
    wurzel[1] = JsWert("80");
    wurzel[6] = JsWert("99999999999");
    periode[1] = JsWert("81");
    periode[7] = JsWert("99999999999");
    stufe[1] = JsWert("82");
    stufe[12] = JsWert("99999999999");
    for (const Worte& w : {lang, art2, text, wurzel, periode, stufe})
        a.f.bus(0, w);
    EXPECT_EQ(a.js("Object.keys(leiter).length + ' ' + skala.name"), "0 Major (Ionian)");
    EXPECT_EQ(a.f.jsFehler(), 0);
}

TEST(AmbletVerbund, HostKeyBecomesTheScaleWhileFollowing)
{
    Geraet a;
    a.js("p('g_leiterwahl', 0);");
    a.f.bus(0, hostLeiter());
    a.f.bus(0, hostDirigent());
    EXPECT_EQ(a.js("skala.c.join(' ')"), "200 300 500 700 800 1000 1200");
    EXPECT_EQ(a.js("grundAkkord()"), "69,72,76"); // A C E
    // The Maestrel's base tuning, clamped and in steps of 0.001 cent.
    a.f.bus(0, worte({"stimmung", kHost, "-1500.12345", "440"}));
    EXPECT_EQ(a.js("maestro.stimmung + ' ' + basisStimmung"), "-1200 -12");
    a.f.bus(0, worte({"stimmung", kHost, "12.34567", "440"}));
    EXPECT_EQ(a.js("maestro.stimmung"), "12.346");
    // A new voice carries it in its bend: 69 + 0.12346 semitones.
    EXPECT_EQ(a.js("var v = stimmeAn(stimmen, klingt(0), 100, {stufe: 0, k: 0, n: 1, roh: 0}); "
                   "Math.round((v.note + v.dev) * 1000) / 1000"),
              "69.123");
    a.f.bus(0, worte({"stimmung", kHost, "0", "440"}));
    a.f.setzeParam(0, "g_skala", 12);
    a.js("");
    EXPECT_EQ(a.js("hinweisLetzt"),
              "Ladder from the link applies \xe2\x80\x93 the scale takes over as soon as the leader is silent");
    // Off: the own scale and root again, the Maestrel stays registered.
    a.f.setzeParam(0, "g_folgen", 0);
    a.js("");
    EXPECT_EQ(a.js("grundAkkord() + ' ' + (maestro !== null)"), "60,64,69 true");
    a.f.bus(0, hostLeiter());
    EXPECT_EQ(a.js("grundAkkord()"), "60,64,69");
    a.f.setzeParam(0, "g_folgen", 1);
    a.js("");
    EXPECT_EQ(a.js("grundAkkord()"), "69,72,76");
    // Withdrawn, as the kernel does when the host key goes.
    a.f.bus(0, worte({"leiterweg", kHost}));
    a.f.bus(0, worte({"weg", kHost}));
    EXPECT_EQ(a.js("grundAkkord() + ' ' + skala.name"), "60,64,69 Major pentatonic");
    EXPECT_EQ(a.f.jsFehler(), 0) << a.f.letzterFehler();
}

TEST(AmbletVerbund, ChangeAtItsBoundaryOrByTheTimer)
{
    Geraet a;
    const Worte wechsel = worte({"wechsel", "55", "960", "2", "9", "3", "-1", "2", "0"});
    a.js("tempo(120); run(1); fahre(0, 100);");
    a.f.bus(0, wechsel);
    EXPECT_EQ(a.js("maestro.id + ' ' + wechselBald.length + ' ' + wechselBald[0].tick"), "55 1 484");
    a.js("fahre(101, 483);");
    EXPECT_EQ(a.js("linkWurzel"), "null");
    a.js("fahre(484, 484);");
    EXPECT_EQ(a.js("linkWurzel + ' ' + W.g_stumm + ' ' + skala.name"), "69 1 Major (Ionian)");

    // With the ticks stalled the timer applies it 1030 ms later.
    Geraet b;
    b.js("tempo(120); run(1); fahre(0, 100); var t0 = __now; fern('wechsel', '55', 960, 2, 9, 3, -1, 2, 0);");
    b.js("__lauf(t0 + 1029);");
    EXPECT_EQ(b.js("linkWurzel"), "null");
    b.js("__lauf(t0 + 1031);");
    EXPECT_EQ(b.js("linkWurzel"), "69");
    EXPECT_EQ(a.f.jsFehler() + b.f.jsFehler(), 0) << a.f.letzterFehler() << b.f.letzterFehler();
}

TEST(AmbletVerbund, ClockQuestionsAndRandomWords)
{
    Geraet a;
    a.raus.clear();
    a.f.bus(0, worte({"taktfrage", "5"}));
    EXPECT_EQ(a.gesendet("takthoerer"), "takthoerer " + a.js("ICH.id") + " QIVS_Amblet Tarn_1");
    a.f.bus(0, worte({"taktgeber", "5", "1"}));
    EXPECT_EQ(a.js("taktLeiter + ' ' + extAktiv"), "5 true");
    a.f.bus(0, worte({"weg", "5"}));
    EXPECT_EQ(a.js("taktLeiter + ' ' + extAktiv"), "null false");

    std::mt19937 zufall(11);
    const char* koepfe[] = {"leiter", "leiterweg", "weg", "fremd", "dirigent", "wechsel", "stimmung", "grund",
                            "preset", "stumm", "taktgeber", "puls", "frage", "folger", "folgeweg", "ton",
                            "tonweg", "akkordstand", "akkordweg", "muster_hol", "xyz"};
    const size_t nKoepfe = sizeof(koepfe) / sizeof(koepfe[0]);
    // Playing, accompanying, with the chord link on.
    a.js("p('g_begleiten', 1); tempo(120); run(1);");
    a.f.setzeParam(0, "g_sync", 1);
    for (int i = 0; i < 3000; ++i) {
        if (i % 50 == 0) a.js("fahre(" + std::to_string(i) + ", " + std::to_string(i + 49) + ");");
        Worte w{JsWert(koepfe[zufall() % nKoepfe])};
        const int n = zufall() % 14;
        for (int k = 0; k < n; ++k) {
            switch (zufall() % 4) {
            case 0: w.emplace_back(static_cast<double>(static_cast<int>(zufall() % 300) - 100)); break;
            case 1: w.emplace_back(std::string(k == 0 ? kHost : "*")); break;
            case 2: w.emplace_back(std::string("x_y")); break;
            default: w.emplace_back(static_cast<double>(zufall() % 3)); break;
            }
        }
        a.f.bus(i, w);
    }
    EXPECT_EQ(a.f.jsFehler(), 0) << a.f.letzterFehler();
}

TEST(AmbletVerbund, ScaleCommandsOfThePage)
{
    Geraet a;
    a.js("text('zahm'); wahl(0);");
    // Only tame scales, the tamest first.
    EXPECT_EQ(a.js("var l = skListe(); Math.round(W.g_skala) === l[0].i && l.length > 20 && l.every(function (e, i) { "
                   "return e.fremd < 40 && (i === 0 || l[i - 1].fremd <= e.fremd); })"),
              "true");
    a.js("text('phrygian'); kategorie(0); wahl(0);");
    EXPECT_EQ(a.js("skala.name"), "Phrygian");
    a.js("sk(1);");
    EXPECT_NE(a.js("skala.name"), "Phrygian");
    a.js("szuletzt(2);");
    EXPECT_EQ(a.js("skala.name"), "Phrygian");
    // While the host key leads, picks are refused with a notice.
    a.f.bus(0, hostLeiter());
    a.f.bus(0, hostDirigent());
    a.js("wahl(0);");
    EXPECT_EQ(a.js("hinweisLetzt"), "follows QIV Maestrel\xe2\x80\xa6: scale and scale sequence come from there");
    EXPECT_EQ(a.js("skala.c.join(' ')"), "200 300 500 700 800 1000 1200");
    a.js("vwahl(2);");
    EXPECT_EQ(a.js("W.g_sync + ' ' + W.g_begleiten"), "1 1");
    EXPECT_EQ(a.f.jsFehler(), 0) << a.f.letzterFehler();
}

TEST(AmbletVerbund, PatternExport)
{
    Geraet a;
    a.f.setzePreset(0, 0);
    a.js("");
    const std::string id = a.js("ICH.id");
    a.raus.clear();
    a.f.bus(0, worte({"muster_hol", "9", "12345", "0"}));
    a.f.bus(0, worte({"muster_hol", "9", id, "1"}));
    EXPECT_EQ(a.gesendet("muster"), "");
    a.f.bus(0, worte({"muster_frage", "9"}));
    EXPECT_EQ(a.gesendet("muster_da"), "muster_da " + id + " 9 0 QIVS_Amblet Tarn_1 1");
    a.f.bus(0, worte({"muster_hol", "9", id, "0"}));
    ASSERT_FALSE(a.raus.empty());
    const Worte& m = a.raus.back();
    ASSERT_GE(m.size(), 7u);
    EXPECT_EQ(m[0].text(), "muster");
    const double laenge = m[4].zahl, n = m[5].zahl;
    EXPECT_TRUE(laenge >= 192 && laenge <= 6144) << laenge;
    EXPECT_EQ(laenge, 192); // four sixteenths: one quarter
    ASSERT_EQ(m.size(), 6 + 5 * size_t(n) + 1);
    EXPECT_EQ(n, 12);                        // four triads
    EXPECT_EQ(m[6 + 2].zahl, 60);            // C at the start
    EXPECT_EQ(m[6 + 5 * 3 + 0].zahl, 48);    // the second chord a sixteenth later
    EXPECT_EQ(m[6 + 5 * 3 + 2].zahl, 65);    // on F
    EXPECT_EQ(m.back().zahl, 0);             // root C
    // Long stages: at most 6144 ticks, at most 512 notes.
    a.js("p('a_len', 16); p('a_teiler', 0); for (var i = 1; i <= 16; i++) { p('s' + i + '_pulse', 8); "
         "p('s' + i + '_gate', 3); p('s' + i + '_ratchet', 4); }");
    a.raus.clear();
    a.f.bus(0, worte({"muster_hol", "9", id, "0"}));
    ASSERT_FALSE(a.raus.empty());
    EXPECT_EQ(a.raus.back()[4].zahl, 6144);
    a.js("p('a_teiler', 3);"); // 1536 notes over 3072 ticks
    a.raus.clear();
    a.f.bus(0, worte({"muster_hol", "9", id, "0"}));
    ASSERT_FALSE(a.raus.empty());
    EXPECT_EQ(a.raus.back()[4].zahl, 3072);
    EXPECT_EQ(a.raus.back()[5].zahl, 512);
    // The pass draws its dice like play (a stage at chance 0 stays silent)
    // and leaves the play state as it was.
    a.js("p('a_len', 4); for (var i = 1; i <= 4; i++) { p('s' + i + '_pulse', 1); p('s' + i + '_gate', 1); }"
         "p('s2_chance', 0); p('s3_akku', 5); besucht[2] = true; var vorPass = JSON.stringify([akku, besucht, ord, stufe]);");
    a.raus.clear();
    a.f.bus(0, worte({"muster_hol", "9", id, "0"}));
    ASSERT_FALSE(a.raus.empty());
    EXPECT_EQ(a.raus.back()[5].zahl, 9);
    EXPECT_EQ(a.js("JSON.stringify([akku, besucht, ord, stufe]) === vorPass"), "true");
    EXPECT_EQ(a.f.jsFehler(), 0) << a.f.letzterFehler();
}

TEST(AmbletVerbund, AnswerWatchDropsASilentMaestrel)
{
    Geraet a;
    a.js("p('g_leiterwahl', 0);");
    a.f.bus(0, hostLeiter());
    a.f.bus(0, hostDirigent());
    // Questions counted as the script sends them.
    a.js("var FR = 0; (function () { var b = busAus; busAus = function () { if (arguments[0] === 'frage') FR++; "
         "return b.apply(null, arguments); }; })();");
    const auto fragen = [&a] { return std::stoi(a.js("FR")); };
    // Answered within 3 s: asked once.
    a.js("var t0 = __now; run(1); __lauf(t0 + 2000); fern('stimmung', '1990000001', 0, 440); __lauf(t0 + 3500);");
    EXPECT_EQ(fragen(), 1);
    // Silent: asked again three times, then dropped and looked for every 4 s.
    a.js("run(0); FR = 0;");
    a.js("t0 = __now; run(1); __lauf(t0 + 11900);");
    EXPECT_EQ(fragen(), 4);
    EXPECT_EQ(a.js("maestro !== null"), "true");
    a.js("__lauf(t0 + 12100);");
    EXPECT_EQ(a.js("(maestro === null) + ' ' + hinweisLetzt + ' ' + grundAkkord()"), "true Maestrel gone 60,64,67");
    a.js("__lauf(t0 + 12000 + 4000 * 40);");
    EXPECT_EQ(fragen(), 4 + 30);
    EXPECT_EQ(a.f.jsFehler(), 0) << a.f.letzterFehler();
}

TEST(AmbletVerbund, SectionsMoveOnEachHostAnnouncement)
{
    Geraet a;
    a.js("p('a_akvon', 3); p('t_len', 3); tempo(120); run(1); fahre(0, 10);");
    a.f.bus(0, hostLeiter());
    a.f.bus(0, hostDirigent());
    a.js("fahre(11, 2000);");
    EXPECT_EQ(a.js("folge.platz"), "0"); // bars no longer move it
    for (const char* z : {"2", "3", "4"})
        a.f.bus(0, worte({"dirigent", kHost, z, "1", ""}));
    EXPECT_EQ(a.js("folge.platz"), "0"); // three slots, three announcements
    a.f.bus(0, worte({"dirigent", kHost, "5", "1", ""}));
    EXPECT_EQ(a.js("folge.platz"), "1");
    a.f.bus(0, worte({"dirigent", kHost, "5", "1", ""}));
    EXPECT_EQ(a.js("folge.platz"), "1"); // the same counter again only answers
    EXPECT_EQ(a.f.jsFehler(), 0) << a.f.letzterFehler();
}

TEST(AmbletVerbund, LeaderSharesItsScaleSequence)
{
    Geraet a, b;
    a.js("ICH.id = 1; ICH.t0 = 1; p('f_len', 3); p('f1_skala', 0); p('f1_root', 0); p('f1_takte', 1);"
         "p('f2_skala', 12); p('f2_root', 2); p('f2_takte', 1); p('f3_skala', 13); p('f3_root', 4);");
    b.js("ICH.id = 2; ICH.t0 = 2;");
    a.f.setzeParam(0, "g_sync", 3);
    b.f.setzeParam(0, "g_sync", 2);
    tausche(a, b);
    a.raus.clear();
    a.f.setzeParam(0, "f3_takte", 2);
    EXPECT_EQ(a.gesendet("folge"), "folge 1 0 3 0 0 1 12 2 1 13 4 2 0 0 4 0 0 4 0 0 4 0 0 4 0 0 4 0 0 0 0");
    a.f.setzeParam(0, "f_an", 1);
    a.raus.clear();
    a.f.bus(0, worte({"frage", "77"}));
    const std::string stand = a.gesendet("stand");
    EXPECT_EQ(stand.substr(0, 9), "stand 77 ");
    EXPECT_NE(stand.find(" 1 1 3 0 0 1 12 2 1 13 4 2 0 0 4"), std::string::npos) << stand;

    // 96 ticks before the second row the coming scale goes out ahead; the
    // follower takes it at the bar line, and the bar line sends it no more.
    const std::string spiel = "tempo(120); zeit(4, 4); run(1); fahre(0, 671);";
    a.js(spiel);
    b.js(spiel);
    a.raus.clear();
    a.js("fahre(672, 672);");
    b.js("fahre(672, 672);");
    a.f.rechneBis(0);
    const std::string vorab = a.gesendet("leiter");
    EXPECT_EQ(vorab.substr(0, 21), "leiter 1 1 3 1 96 62 ");
    EXPECT_NE(vorab.find("Major_pentatonic"), std::string::npos) << vorab;
    EXPECT_EQ(a.js("skala.name"), "Major (Ionian)");
    tausche(a, b);
    b.js("fahre(673, 767);");
    EXPECT_EQ(b.js("skala.name"), "Major (Ionian)");
    a.js("fahre(673, 768);");
    b.js("fahre(768, 768);");
    a.f.rechneBis(0);
    EXPECT_EQ(b.js("skala.name + ' ' + wurzel()"), "Major pentatonic 62");
    EXPECT_EQ(a.js("skala.name + ' ' + wurzel()"), "Major pentatonic 62");
    EXPECT_EQ(a.gesendet("leiter"), "") << "the row change announced twice";
    EXPECT_EQ(a.gesendet("lage"), "lage 1 2 1 0");
    EXPECT_EQ(a.f.jsFehler() + b.f.jsFehler(), 0) << a.f.letzterFehler() << b.f.letzterFehler();
}

namespace {

// Announcements with the tick they left at, and each stage start with the
// chord it then plays, written the way it is announced.
const char* const kAnsagen = R"(
var ANS = [], STARTS = [];
(function () {
    var b = busAus, s = stufeStarten;
    busAus = function () {
        var a = Array.prototype.slice.call(arguments);
        if (a[0] === 'akkord') ANS.push({ t: tickJetzt, w: a });
        return b.apply(null, arguments);
    };
    stufeStarten = function (k, st) {
        var r = s.apply(null, arguments);
        STARTS.push({ t: k, w: ansageWorte(st, stufeKlingt, 0) });
        return r;
    };
})();
function gleich(a, b) { return a.slice(6).join(' ') === b.slice(6).join(' '); }
function pruefeAnsagen() {
    var fehler = [], vorab = 0;
    ANS.forEach(function (x) {
        if (x.w[5] === 0 || x.t + x.w[5] > tickJetzt) return;
        vorab++;
        var st = STARTS.filter(function (y) { return y.t === x.t + x.w[5]; })[0];
        if (!st) fehler.push('no start at ' + (x.t + x.w[5]));
        else if (!gleich(st.w, x.w)) fehler.push(x.t + ': ' + x.w.slice(6).join(' ') + ' / ' + st.w.slice(6).join(' '));
        if (x.w[5] > 96) fehler.push('too early ' + x.w[5]);
    });
    return vorab + ' ' + fehler.slice(0, 3).join('; ');
}
)";

} // namespace

TEST(AmbletVerbund, ChordAnnouncementsComeTrueAhead)
{
    // Random order, chance dice and random accumulator steps: the plan must
    // decide them ahead and the live sequence must keep to it.
    Geraet a;
    a.js(kAnsagen);
    a.js("ICH.id = 7; p('a_len', 5); p('a_ordnung', 3); p('a_akkuzufall', 1); p('a_teiler', 2);"
         "for (var i = 1; i <= 5; i++) { p('s' + i + '_stufe', i * 2); p('s' + i + '_chance', 60); p('s' + i + '_akku', 3);"
         "p('s' + i + '_pulse', 1 + i % 3); }");
    a.raus.clear();
    a.js("tempo(120); run(1);");
    a.f.rechneBis(0);
    EXPECT_EQ(a.gesendet("akkordstand"), "akkordstand 7 " + a.js("ICH.t0") + " 3 1 0");
    a.js("fahre(0, 768 * 8);");
    const std::string r = a.js("pruefeAnsagen()");
    EXPECT_GT(std::atoi(r.c_str()), 40) << r;
    EXPECT_EQ(r.substr(r.find(' ')), " ") << r;
    EXPECT_EQ(a.js("ANS.filter(function (x) { return x.w[5] === 0; }).length"), "0");
    EXPECT_EQ(a.js("ANS.some(function (x) { return x.w[6] === 0 && x.w[9] === '-'; })"), "true"); // a silent stage

    // A planned stage's octave moved after its announcement: announced
    // again when it starts, and the plan drawn anew.
    a.js("ANS = []; var e = plan.filter(function (x) { return x.gesagt && x.klingt; })[0];"
         "var ziel = e.start; p('s' + (e.s + 1) + '_okt', 1);");
    a.js("fahre(768 * 8 + 1, ziel);");
    EXPECT_EQ(a.js("ANS.filter(function (x) { return x.w[5] === 0 && x.t === ziel; }).length"), "1");
    EXPECT_EQ(a.js("gleich(ANS.filter(function (x) { return x.t === ziel && x.w[5] === 0; })[0].w, STARTS[STARTS.length - 1].w)"),
              "true");
    a.js("ANS = []; STARTS = []; fahre(ziel + 1, ziel + 768 * 2);");
    EXPECT_EQ(a.js("pruefeAnsagen()").substr(a.js("pruefeAnsagen()").find(' ')), " ");

    // Stop, a question, leaving.
    a.raus.clear();
    a.js("run(0);");
    a.f.rechneBis(0);
    EXPECT_EQ(a.gesendet("akkordweg"), "akkordweg 7");
    a.f.bus(0, worte({"frage", "99"}));
    EXPECT_EQ(a.gesendet("akkordstand").substr(0, 14), "akkordstand 7 ");
    a.raus.clear();
    a.js("notifydeleted();");
    a.f.rechneBis(0);
    EXPECT_EQ(a.gesendet("akkordweg"), "akkordweg 7");
    EXPECT_EQ(a.f.jsFehler(), 0) << a.f.letzterFehler();
}

TEST(AmbletVerbund, AccompaniesTheMelodyOfARegisteredSequencer)
{
    Geraet b;
    b.js(kAnsagen);
    b.js("ICH.id = 8; p('a_len', 1); p('s1_stufe', 0); p('s1_pulse', 4);");
    b.f.setzeParam(0, "g_sync", 1);
    b.f.setzeParam(0, "g_begleiten", 1);
    // Notes from a sender not registered do not count.
    b.js("tempo(120); run(1);");
    b.f.bus(0, worte({"ton", "500", "3", "1", "0", "0", "62", "0"}));
    b.js("fahre(0, 800);");
    EXPECT_EQ(b.js("begleitWahl"), "null");
    b.f.bus(0, worte({"akkordstand", "500", "3", "1", "0", "0"}));
    b.f.bus(0, worte({"ton", "500", "3", "1", "0", "0", "62", "0"}));
    b.js("ANS = []; fahre(801, 768 * 2);");
    // The stage at 1536 plays the chord around D, nearest its own slot.
    const std::string e = b.js("String(begleitWahl.t)");
    EXPECT_EQ(e, b.js("String(tasteImAkkord(0, 62))"));
    EXPECT_NE(e, "0");
    EXPECT_EQ(b.js("akkordVon(0, wertVon(0), false).noten.some(function (c) { return Math.round(wurzel() + c / 100) % 12 === 2; })"),
              "true");
    EXPECT_EQ(b.js("ANS.length"), "0") << "an accompanying device announces nothing";
    // A note far past the keys is refused.
    b.f.bus(0, worte({"ton", "500", "3", "1", "0", "0", "99999999999", "0"}));
    EXPECT_EQ(b.js("String(melodie['500'][melodie['500'].length - 1].key)"), "62");
    // A later note replaces what follows; "tonweg" leaves the stage its own.
    b.f.bus(0, worte({"ton", "500", "3", "1", "0", "0", "69", "0"}));
    b.js("fahre(768 * 2 + 1, 768 * 3);");
    EXPECT_EQ(b.js("String(begleitWahl.t)"), b.js("String(tasteImAkkord(0, 69))"));
    b.f.bus(0, worte({"tonweg", "500"}));
    b.js("fahre(768 * 3 + 1, 768 * 4);");
    EXPECT_EQ(b.js("begleitWahl"), "null");
    EXPECT_EQ(b.js("wertVon(0)"), "0");
    // Strangers cannot grow the sender lists without bound.
    b.js("for (var i = 0; i < 100; i++) { akkordstandEmpfangen(['x' + i, 1, 1, 0, 0]); tonEmpfangen(['y' + i, 1, 1, 0, 0, 60, 0]); }");
    EXPECT_EQ(b.js("Object.keys(melodieVon).length + ' ' + Object.keys(melodie).length"), "64 64");
    EXPECT_EQ(b.f.jsFehler(), 0) << b.f.letzterFehler();
}
