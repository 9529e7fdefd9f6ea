// The whole Zirkov script with its extra shim, in the real engine with the
// real shim, driven by logicSchritt: start, parameters, transport, hits on
// MIDI and bus, scales, the clock source, samples, files and the browser.
#include "ZirkovIntern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

using qivtarn::JsWert;
using qivtarn::ZirkovInstrument;

namespace {

// What the device installs for file access: texts handed in by path, and
// written files coming back as display messages.
const char* const kDateiShim = R"JS(
var __dateien = {}, __erlaubt = "", __geschrieben = {};
File = function (p, modus) {
    this.p = String(p); this.modus = modus; this.position = 0; this.__w = ""; this.__r = "";
    if (modus === "read") {
        if (typeof __dateien[this.p] === "string") { this.__r = __dateien[this.p]; this.isopen = true; this.eof = this.__r.length; }
        else { this.isopen = __fileOk(this.p); this.eof = 0; }
    } else { this.isopen = this.p === __erlaubt; this.eof = 0; }
};
File.prototype.readstring = function (n) { var s = this.__r.substr(this.position, n); this.position += s.length; return s; };
var __stuecke = [];
File.prototype.writestring = function (s) { __stuecke.push(String(s).length); this.__w += String(s); };
File.prototype.readbytes = function () { return []; };
File.prototype.writebytes = function () {};
File.prototype.close = function () {
    if (this.modus !== "read" && this.isopen) { __anz.push(["__datei", this.p, this.__w]); __geschrieben[this.p] = this.__w; __erlaubt = ""; }
};
)JS";

// MIDI bytes with their time, next to the engine's own count.
const char* const kMidiLog = R"JS(
var __midi = [], __echtOut = __outletHost;
__outletHost = function (n, b) { if (n === 0) __midi.push([__now, b]); return Function.prototype.apply.call(__echtOut, null, arguments); };
)JS";

// Drives one engine for one test. Only bis moves time on, so parameters, commands and bus messages
// handed to z are followed by a bis of a few milliseconds before their effect is checked. js runs
// its text at once, between two steps, and variables it declares stay global in the engine for
// later calls.
struct Skript {
    std::unique_ptr<ZirkovInstrument> z;
    // Outgoing bus messages pile up here in the order they were sent. A test that counts them
    // clears the list first.
    std::vector<std::vector<JsWert>> bus;
    // Simulated time in milliseconds, handed to logikSchritt as an absolute value, so no test
    // waits for real time.
    double ms = 0;

    // At 120 BPM a beat lasts 500 ms and a 16th 125 ms; the waiting times in the tests build on
    // this. With spielt left false the transport stands still.
    explicit Skript(bool spielt = false) : z(qivtarn::macheZirkovInstrument(0, false))
    {
        EXPECT_EQ(z->jsFehler(), 0) << z->letzterFehler();
        z->setzeTransport(120, spielt);
        // The lambda holds this, so a Skript has to stay where it was built. In a moved one,
        // messages would still go to the old object's bus.
        z->busAus = [this](const std::vector<JsWert>& l) { bus.push_back(l); };
        // Both shims go in before the first step, so File and __outletHost are already replaced
        // when the script does its start work.
        js(kDateiShim);
        // Must run once per engine: a second run would store the wrapper itself in __echtOut, and
        // the wrapper would then call itself without end.
        js(kMidiLog);
    }
    std::string js(const std::string& a) { return z->auswerten(a.c_str()); }
    // atof gives 0 for text that is not a number, so an expression that yields undefined reads as
    // 0. Checks against 0 are therefore safer through js and a text comparison.
    double zahl(const std::string& a) { return std::atof(js(a).c_str()); }
    // Steps in 4 ms and stops at the first step on or past ende: bis(ms + 8) makes two steps,
    // while bis(ms + 5) also ends 8 ms ahead. An ende already reached makes no step.
    void bis(double ende)
    {
        while (ms < ende) {
            ms += 4;
            z->logikSchritt(ms);
        }
    }
    // The script needs between 396 and 420 ms to get ready. A failed ASSERT here leaves only this
    // function, so the calling test runs on and shows further failures.
    void bereit()
    {
        bis(ms + 420);
        ASSERT_EQ(js("ready"), "1");
    }
    std::string status() { return js("M.status"); }
    // Picks the messages whose first entry is the word art and skips empty ones and those that
    // begin with a number. The result is a copy and survives a later bus.clear().
    std::vector<std::vector<JsWert>> busArt(const std::string& art)
    {
        std::vector<std::vector<JsWert>> a;
        for (auto& l : bus)
            if (!l.empty() && !l[0].istZahl && l[0].wort == art)
                a.push_back(l);
        return a;
    }
};

struct TempOrdner {
    std::filesystem::path p;
    TempOrdner()
    {
        // mkdtemp writes the final name over the six X, so the template has to be a writable array
        // and not a pointer to a literal.
        char vorlage[] = "/tmp/zirkov_skriptXXXXXX";
        p = mkdtemp(vorlage);
    }
    ~TempOrdner()
    {
        // With an error code remove_all reports failure without throwing, which a destructor must
        // not do.
        std::error_code ec;
        std::filesystem::remove_all(p, ec);
    }
};

TEST(ZirkovSkript, StartsWithInitAndAppliesAHeldState)
{
    {
        Skript s;
        EXPECT_EQ(s.js("ready"), "0");
        EXPECT_GE(s.z->anzahlPresets(), 51);
        EXPECT_STREQ(s.z->presetName(0), "Base kit");
        s.bis(396);
        EXPECT_EQ(s.js("ready"), "0");
        s.bereit();
        EXPECT_EQ(s.js("M.punkte.length"), "1");
        EXPECT_EQ(s.status(), "Scale off: original drum tuning");
        EXPECT_EQ(s.js("M.punkte[0].clk"), "1");
    }
    {
        // A held state that cannot be read leaves the one-point start circle in place and says so,
        // instead of an empty circle.
        Skript kaputt;
        kaputt.z->zustandSetze("[\"%7B%22v%22%3A2\"]");
        kaputt.bereit();
        EXPECT_EQ(kaputt.status(), "stored pattern unreadable");
        EXPECT_EQ(kaputt.js("M.punkte.length"), "1");
    }
    // A state given before ready is applied at ready; commands queued before
    // ready then run in their order.
    Skript a;
    a.bereit();
    a.js("u_add(1, 0.3); u_add(2, 0.6)");
    // Saves at once, without the wait that follows an edit in normal use, so __blobHole already
    // holds all three points.
    a.js("speichern()");
    const std::string teile = a.js("__blobHole()");
    ASSERT_GT(teile.size(), 10u);

    Skript b;
    b.z->zustandSetze(teile);
    b.z->befehl("u_del", {JsWert(1)});
    b.z->befehl("u_add", {JsWert(3.0), JsWert(0.5)});
    b.bis(100);
    EXPECT_EQ(b.js("M.punkte.length"), "0"); // nothing applied before ready
    b.bereit();
    // The held circle has ids 1, 2 and 3. Deleting 1 first frees that id, and the added point
    // takes it but goes to the end of the list. Had the add run before the delete, or the state
    // come last, the list would look different.
    b.bis(b.ms + 8);
    // Held state: Init's point, 1 and 2 from the state; u_del 1, then u_add.
    EXPECT_EQ(b.js("M.punkte.map(function (q) { return q.id + ':' + q.th.toFixed(2); }).join(',')"), "2:1.00,3:2.00,1:3.00");
}

TEST(ZirkovSkript, PresetParameterLoadsAPatternAndEchoesZero)
{
    Skript s;
    s.bereit();
    // The parameter counts patterns from 1, because 0 means no choice: 3 loads MUSTER[2], and 1
    // loads the pattern that presetName(0) names.
    s.z->setzeParam(8, 3);
    s.bis(s.ms + 8);
    // Starts at -1 so that a value leseParam never wrote cannot pass for the expected 0.
    float v = -1;
    EXPECT_TRUE(s.z->leseParam(8, v));
    EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(s.status(), "Four on the floor");
    EXPECT_EQ(s.js("M.punkte.length"), s.js("MUSTER[2].pts.length"));
}

TEST(ZirkovSkript, PositionJumpsRestartPlanning)
{
    Skript s(true);
    s.bereit();
    s.bis(s.ms + 400);
    // The counter's start value depends on what happened before, so the checks below look only at
    // how far it has moved from here.
    const double rp = s.zahl("__rpZaehler");
    // Half a beat forward: no restart.
    s.js("pos(posB + 0.5)");
    EXPECT_EQ(s.zahl("__rpZaehler"), rp);
    // Two beats: restart with a new counter, an empty ring and the model beat there.
    s.js("var __ziel = posB + 2; pos(__ziel)");
    EXPECT_EQ(s.zahl("__rpZaehler"), rp + 1);
    // The kernel restarts its ring reading with the new counter.
    float l[16], r[16];
    // The kernel takes the counter over while it renders, so one short block has to run before
    // resetEin can show the new value.
    s.z->rechne(l, r, 16);
    EXPECT_EQ(qivtarn::zirkovKernVon(*s.z).resetEin, rp + 1);
    EXPECT_EQ(s.js("__ringIndex"), "0");
    // M.beat need only lie within one 96th of a beat of the target, not meet it exactly.
    EXPECT_NEAR(s.zahl("M.beat"), s.zahl("__ziel"), 1.0 / 96);
    // A jump back over 0.05 restarts too.
    s.js("pos(posB - 0.1)");
    // The limits differ by direction: half a beat forward was accepted as normal progress, while a
    // tenth of a beat back already counts as a jump.
    EXPECT_EQ(s.zahl("__rpZaehler"), rp + 2);
    s.js("__zkTeile.length");
}

TEST(ZirkovSkript, HitsGiveNotesOffsAndBusHits)
{
    Skript s(true);
    s.bereit();
    s.z->setzeParam(8, 1); // Base kit
    s.bis(s.ms + 8);
    // The bus list and the MIDI log are emptied with no step between them, so both cover the same
    // 4000 ms and their hits can be counted against each other.
    s.bus.clear();
    s.js("__midi = []");
    s.bis(s.ms + 4000);
    const int n = static_cast<int>(s.zahl("__midi.length"));
    // The log has one entry per byte, so more than 30 entries means more than ten messages of
    // three bytes.
    ASSERT_GT(n, 30);
    // Note-ons with velocity 1..127; each note-off 90 ms after its note-on.
    const std::string t = s.js(
        "var fehler = [], an = [], offs = 0;"
        "for (var i = 0; i + 2 < __midi.length; i += 3) {"
        "  var st = __midi[i][1], no = __midi[i + 1][1], ve = __midi[i + 2][1];"
        "  if (st === 144) { if (!(ve >= 1 && ve <= 127)) fehler.push('vel ' + ve); an.push([__midi[i][0], no]); }"
        "  else if (st === 128) { offs++; var k = -1; for (var j = 0; j < an.length; j++) if (an[j][1] === no) { k = j; break; }"
        "    if (k < 0) fehler.push('off without on'); else { var d = __midi[i][0] - an[k][0];"
        "      if (d < 90 || d > 96) fehler.push('off after ' + d); an.splice(k, 1); } }"
        "  else fehler.push('status ' + st); }"
        "fehler.join(';') + '|' + offs");
    // The script above reads status, note and velocity from three entries at a time. Each note-off
    // is paired with the oldest open note-on of the same note, which is then removed, so repeated
    // notes pair up in order. An on at 1000 and an off at 1092 give 92 and pass; the room up to 96
    // covers the step width. Errors stand before the bar. The globals an and offs are used again
    // for the bus count below.
    EXPECT_EQ(t.substr(0, t.find('|')), "");
    auto schlaege = s.busArt("schlag");
    ASSERT_GT(schlaege.size(), 10u);
    for (auto& l : schlaege) {
        ASSERT_EQ(l.size(), 8u);
        EXPECT_EQ(l[1].zahl, s.zahl("EIGEN_ID"));
        EXPECT_GE(l[3].zahl, 0); EXPECT_LE(l[3].zahl, 15);
        EXPECT_GE(l[4].zahl, 1); EXPECT_LE(l[4].zahl, 127);
        EXPECT_GE(l[5].zahl, 0); EXPECT_LE(l[5].zahl, 359);
        EXPECT_GE(l[7].zahl, 0); EXPECT_LE(l[7].zahl, 1000);
    }
    // One bus hit per note-on.
    EXPECT_EQ(static_cast<int>(schlaege.size()), static_cast<int>(s.zahl("an.length + offs")) > 0 ?
              static_cast<int>(s.zahl("__midi.filter(function (m, i) { return i % 3 === 0 && m[1] === 144; }).length")) : -1);
    // The clock point (Base kit's kick) sends puls ahead of its hits.
    auto pulse = s.busArt("puls");
    // Demands several pulses first, since the loop below would pass without checking anything on
    // an empty list.
    ASSERT_GT(pulse.size(), 4u);
    for (auto& l : pulse) {
        ASSERT_EQ(l.size(), 6u);
        EXPECT_GE(l[2].zahl, 120);
        EXPECT_EQ(l[3].zahl, 0);
    }
    // A listener gets an addressed clock.
    s.bus.clear();
    s.z->busEin({JsWert("takthoerer"), JsWert(777), JsWert("QIVS_Trommel"), JsWert("Spur_2")});
    s.bis(s.ms + 8);
    // The answer names its receiver in the last entry, here the 777 the listener announced itself
    // with, and carries 1 for a clock that is given.
    auto tg = s.busArt("taktgeber");
    ASSERT_EQ(tg.size(), 1u);
    ASSERT_EQ(tg[0].size(), 4u);
    EXPECT_EQ(tg[0][2].zahl, 1);
    EXPECT_EQ(tg[0][3].zahl, 777);
    EXPECT_NE(s.js("JSON.stringify(__hoererKeys)").find("Batterel · Track 2"), std::string::npos);
    // Withheld: an addressed 0.
    s.bus.clear();
    // The page names a listener by source and track joined with a bar, not by its number 777.
    // Source and track therefore have to match what takthoerer sent.
    s.z->befehl("u_hoerer", {JsWert("QIVS_Trommel|Spur_2"), JsWert(0)});
    s.bis(s.ms + 8);
    tg = s.busArt("taktgeber");
    ASSERT_EQ(tg.size(), 1u);
    EXPECT_EQ(tg[0][2].zahl, 0);
}

// Folds a frequency into the octave above E, in cents from 0 to below 1200; note 64 is the E used
// as base. fmod keeps the sign, so tones below the base need 1200 added and a second fmod. For 220
// Hz c is -700, which becomes 500, the A above E. f has to be above 0.
double centsUeberE(double f)
{
    const double basis = 440 * std::pow(2.0, (64 - 69) / 12.0);
    const double c = 1200 * std::log2(f / basis);
    return std::fmod(std::fmod(c, 1200) + 1200, 1200);
}

// True when f lies on E, G, A, B or D in some octave. 1200 is in the list beside 0 because a root
// that rounding puts a hair too low folds to just under 1200 instead of 0.
bool aufPentatonik(double f)
{
    const double c = centsUeberE(f);
    for (double st : {0.0, 300.0, 500.0, 700.0, 1000.0, 1200.0})
        if (std::fabs(c - st) < 0.01)
            return true;
    return false;
}

TEST(ZirkovSkript, ScaleSnapsHitsAndFollowsTheMaestrel)
{
    Skript s(true);
    s.bereit();
    s.z->setzeParam(6, 0); // Follow off
    s.z->setzeParam(10, 1);
    s.z->setzeParam(8, 1);
    s.bis(s.ms + 8);
    // The status shows the latest event. The pattern was loaded after the scale was switched on,
    // so its name stands there, and the scale has to be set again below to bring its own text
    // back.
    EXPECT_EQ(s.status(), "Base kit");
    s.js("p('o_scale', 1)");
    EXPECT_EQ(s.status(), "Tuned to E minor pentatonic (no Maestrel)");
    // Field 1 of every record the planner writes.
    s.js("var __f1 = [], __rs0 = __ringSet; __ringSet = function (o, v) { if (typeof v === 'object' && v.length === 51) __f1.push([M.beat, v[0]]); __rs0(o, v); }");
    s.bis(s.ms + 2000);
    const int n = static_cast<int>(s.zahl("__f1.length"));
    // The wrapper above notes the model beat and the first value of each 51-value record and then
    // passes the write on, so planning goes on unchanged. More than 20 records are required so
    // that the loop has something to check.
    ASSERT_GT(n, 20);
    for (int i = 0; i < n; ++i)
        ASSERT_TRUE(aufPentatonik(s.zahl("__f1[" + std::to_string(i) + "][1]"))) << i;

    // Following: a Maestrel announces itself and sends D major pentatonic-like
    // steps with a delay of one beat while running.
    s.z->setzeParam(6, 1);
    s.bis(s.ms + 8);
    s.z->busEin({JsWert("dirigent"), JsWert(55), JsWert(1), JsWert(4), JsWert("M")});
    s.bis(s.ms + 8);
    EXPECT_EQ(s.js("__gefolgt"), "55");
    ASSERT_FALSE(s.busArt("folger").empty());
    EXPECT_TRUE(s.busArt("folger").back()[1].istZahl);
    EXPECT_EQ(s.busArt("folger").back()[1].zahl, 55);
    // This is also the name under which remote commands can address this script.
    EXPECT_EQ(s.busArt("folger").back()[3].text(), "QIV_Zirkov");
    // Empties the record log and notes the beat just before the scale message, so the time of the
    // change can be measured from here.
    s.js("__f1 = []; var __b0 = schaetzBeat()");
    // After the delay of 480 come the root note 62, the octave size in cents, the number of steps
    // and then that many steps in rising order, the last one equal to the octave. Names follow the
    // steps, so the count has to be right for them to be found.
    std::vector<JsWert> leiter = {JsWert("leiter"), JsWert(55), JsWert(0), JsWert(0), JsWert(0), JsWert(480),
                                  JsWert(62), JsWert(1200), JsWert(4), JsWert(200), JsWert(400), JsWert(700),
                                  JsWert(1200), JsWert("maestrel"), JsWert("Spur_1"), JsWert("D"), JsWert("four")};
    s.z->busEin(leiter);
    s.bis(s.ms + 8);
    // The new scale is stored with the beat it starts at, not applied on arrival: 480 is one beat,
    // so it has to start near b0 + 1. The tenth on either side allows for the estimated beat and
    // the steps until the message is handled.
    const double ab = s.zahl("M.skalen[M.skalen.length - 1].t"), b0 = s.zahl("__b0");
    EXPECT_GT(ab, b0 + 0.9);
    EXPECT_LT(ab, b0 + 1.1);
    // 2500 ms are five beats, so the change one beat in leaves hits to check on both sides of it.
    s.bis(s.ms + 2500);
    EXPECT_EQ(s.status(), "Tuned to Maestrel · D four D");
    // Hits before the change keep E minor pentatonic, later ones D's steps.
    const std::string neu = s.js(
        "var f = []; for (var i = 0; i < __f1.length; i++) f.push(__f1[i][0] + ':' + __f1[i][1]); f.join(',')");
    int alt = 0, spaeter = 0;
    // Cuts the text into beat:frequency pairs. After the last pair j is the text length, so i = j
    // + 1 lies past the end and the loop stops.
    for (std::size_t i = 0, j; i < neu.size(); i = j + 1) {
        j = neu.find(',', i);
        if (j == std::string::npos)
            j = neu.size();
        const std::string e = neu.substr(i, j - i);
        const double beat = std::atof(e.c_str()), f = std::atof(e.substr(e.find(':') + 1).c_str());
        // Cents above D, note 62. Adding 120000, which is 100 octaves, makes the value positive
        // before fmod, so the result is the same as with the double fmod in centsUeberE.
        const double c = std::fmod(1200 * std::log2(f / (440 * std::pow(2.0, (62 - 69) / 12.0))) + 120000, 1200);
        bool aufD = false;
        for (double st : {0.0, 200.0, 400.0, 700.0, 1200.0})
            aufD = aufD || std::fabs(c - st) < 0.01;
        // Records within 0.05 beats of the change count for neither side, because there the noted
        // model beat does not tell clearly which scale applied.
        if (beat < ab - 0.05) {
            EXPECT_TRUE(aufPentatonik(f)) << e;
            ++alt;
        } else if (beat > ab + 0.05) {
            EXPECT_TRUE(aufD) << e;
            ++spaeter;
        }
    }
    // Without these two checks the loop would also pass if all hits fell on one side of the
    // change.
    EXPECT_GT(alt, 0);
    EXPECT_GT(spaeter, 0);
    // A new root on the same steps keeps the name and moves the root.
    s.z->busEin({JsWert("grund"), JsWert(55), JsWert(0), JsWert(9), JsWert(3)});
    s.bis(s.ms + 8);
    EXPECT_EQ(s.status(), "Tuned to Maestrel · D four A");
    // The message gives the root as 9 and the script ends on note 69, the A in the octave from 60.
    // The earlier D was note 62 in the same octave.
    EXPECT_EQ(s.js("skalaJetzt().root"), "69");
    // The Maestrel leaves: back to E minor pentatonic.
    s.z->busEin({JsWert("weg"), JsWert(55)});
    s.bis(s.ms + 8);
    EXPECT_EQ(s.status(), "Tuned to E minor pentatonic (no Maestrel)");
    EXPECT_FALSE(s.busArt("folgeweg").empty());
}

// A mono buffer handed to a sample slot the way the device loader does.
struct Puffer {
    // a points into l and name, so a Puffer has to stay in place: the view inside a copy would
    // still point at the first object's memory.
    std::vector<float> l;
    std::string name;
    qivtarn::AudioPuffer a{};
    // Fills the buffer with a sine of peak wert; 0 gives silence. The sine first peaks near sample
    // 31, so even the 100-sample buffer used further down contains a full peak.
    Puffer(int n, float wert, const char* nm) : l(n, wert), name(nm)
    {
        for (int i = 0; i < n; ++i)
            l[i] = wert * std::sin(i * 0.05f);
        a.links = l.data();
        a.rechts = nullptr;
        a.laenge = n;
        a.kanaele = 1;
        a.name = name.c_str();
    }
};

TEST(ZirkovSkript, SampleSides)
{
    Skript s;
    s.bereit();
    // Not delivered: reported after 4 s.
    s.z->befehl("u_sample", {JsWert(0), JsWert("x.wav")});
    // Stops just short of the 4 s limit. State 3 means the side still waits for its sample;
    // further down 2 means missing and 1 ready.
    s.bis(s.ms + 3900);
    EXPECT_EQ(s.js("SEITEN[0].zustand"), "3");
    // Fetching the wish list also empties it: the next fetch below holds only the side asked for
    // after this one.
    EXPECT_EQ(s.z->sampleWunschHole(), "[[0,\"x.wav\"]]");
    s.bis(s.ms + 200);
    EXPECT_EQ(s.status(), "Kick sample not found: x.wav - samples are linked by path, not collected");
    EXPECT_EQ(s.js("SEITEN[0].zustand"), "2");
    // A silent buffer.
    Puffer stumm(2000, 0.0f, "x.wav");
    // The side has already given up waiting, yet a buffer that arrives late is still taken and
    // examined.
    s.z->setzePuffer(0, &stumm.a);
    s.bis(s.ms + 8);
    EXPECT_EQ(s.status(), "Kick sample is silent: x.wav");
    // A sound: ready with its normaliser; then removed.
    Puffer laut(4800, 0.5f, "y.wav");
    // Side 1 never asked for a sample. A delivered buffer is enough, and its name becomes the name
    // of the side's sample.
    s.z->setzePuffer(1, &laut.a);
    s.bis(s.ms + 8);
    EXPECT_EQ(s.status(), "Clap sample: y.wav");
    EXPECT_EQ(s.js("SEITEN[1].zustand"), "1");
    // The normaliser brings the peak to 1: a peak of 0.5 gives 1 / 0.5 = 2.
    EXPECT_NEAR(s.zahl("SEITEN[1].norm"), 2.0, 0.01);
    s.z->befehl("u_strim", {JsWert(1), JsWert(0.5), JsWert(0.505)});
    s.bis(s.ms + 8);
    // A trim keeps a width of at least 0.01. 0.5 to 0.505 is too narrow, so the end stays at 0.505
    // and the start moves back to 0.495.
    EXPECT_EQ(s.js("M.smpt[1].join(',')"), "0.495,0.505");
    s.z->befehl("u_sclear", {JsWert(0)});
    s.bis(s.ms + 8);
    EXPECT_EQ(s.status(), "Kick sample removed: synth plays this side");
    // A state's side keeps its trims when the host delivers the sample.
    s.js("__zustandSetzen(zustandTeile({v: 1, pts: [{th: 1, r: 0.4}], smp: ['', '', '/s/z.wav', ''],"
         " smpt: [[0, 1], [0, 1], [0.25, 0.75], [0, 1]]}))");
    EXPECT_EQ(s.js("SEITEN[2].zustand"), "3");
    EXPECT_EQ(s.z->sampleWunschHole(), "[[2,\"/s/z.wav\"]]");
    Puffer z(4800, 0.25f, "/s/z.wav");
    s.z->setzePuffer(2, &z.a);
    s.bis(s.ms + 8);
    EXPECT_EQ(s.status(), "Snare sample: z.wav");
    EXPECT_EQ(s.js("M.smpt[2].join(',')"), "0.25,0.75");
    // A file the device cannot read comes back as its built-in sound: the
    // side keeps the path and reports it missing at once.
    s.z->befehl("u_sample", {JsWert(3), JsWert("/weg/h.wav")});
    s.bis(s.ms + 8);
    Puffer ersatz(4800, 0.5f, "(eingebaut)");
    s.z->setzePuffer(3, &ersatz.a);
    s.bis(s.ms + 8);
    // The buffer is a proper sound of full length, so its name alone tells the script that the
    // wanted file was not loaded. The message comes after a few milliseconds, without the 4 s
    // wait.
    EXPECT_EQ(s.status(), "HiHat sample not found: h.wav - samples are linked by path, not collected");
    EXPECT_EQ(s.js("M.smp[3] + ' ' + SEITEN[3].zustand"), "/weg/h.wav 2");
    // An older state with four paths per side keeps the first of each.
    s.js("__zustandSetzen(zustandTeile({v: 1, pts: [{th: 1, r: 0.4}], smp: ['a.wav', 'b.wav', '', '', 'c.wav', '', '', '',"
         " '', '', '', '', '', '', '', 'd.wav']}))");
    EXPECT_EQ(s.status(), "Older set: 2 extra samples dropped - one sample per side since 1.11.0");
    // Entries 0 to 3 belong to side 0, 4 to 7 to side 1 and so on. The first place of each four
    // counts, not the first filled one: b.wav in place 1 and d.wav in place 15 are the two
    // dropped, and side 3 ends up empty.
    EXPECT_EQ(s.js("M.smp.join(',')"), "a.wav,c.wav,,");
}

TEST(ZirkovSkript, ImportAndExport)
{
    Skript s;
    s.bereit();
    // Twenty points: sixteen kept.
    s.js("var __z = []; for (var i = 0; i < 20; i++) __z.push({th: i * 0.3, r: 0.5});"
         "__dateien['/m/zwanzig.json'] = JSON.stringify({format: 'qiv-zirkov-pattern', version: 1, pattern: {v: 1, pts: __z}})");
    s.z->befehl("u_importpfad", {JsWert("/m/zwanzig.json")});
    s.bis(s.ms + 8);
    EXPECT_EQ(s.status(), "Imported 16 points from zwanzig.json");
    EXPECT_EQ(s.js("M.punkte.length"), "16");
    // Each row is a file's text and the status it must lead to. The rows also fix what is
    // tolerated: a leading byte order mark is skipped, and a bare state with v and pts is accepted
    // without the format wrapper.
    struct Fall {
        const char* inhalt;
        const char* meldung;
    } faelle[] = {
        {"{\"format\": \"qiv-zirkov-sound\", \"version\": 1, \"sound\": {}}", "Import failed: not a Qiv Zirkov pattern file"},
        {"kein json", "Import failed: not a Qiv Zirkov pattern file"},
        {"{\"format\": \"qiv-zirkov-pattern\", \"version\": 2, \"pattern\": {\"pts\": [{}]}}",
         "Import failed: file is from a newer Qiv Zirkov"},
        {"{\"format\": \"qiv-zirkov-pattern\", \"version\": 1, \"pattern\": {\"pts\": []}}", "Import failed: no points in the file"},
        {"\xEF\xBB\xBF{\"v\": 1, \"pts\": [{\"th\": 2, \"r\": 0.1}]}", "Imported 1 points from f.json"},
        {"{\"v\": 3, \"pts\": [{\"th\": 2, \"r\": 0.1}]}", "Import failed: file is from a newer Qiv Zirkov"},
        {"[1, 2]", "Import failed: not a Qiv Zirkov pattern file"},
    };
    for (const Fall& f : faelle) {
        // jstr turns the text into a quoted JavaScript string, so quotes and other special
        // characters in a row reach the script unchanged.
        s.js(std::string("__dateien['/m/f.json'] = ") + qivtarn::jstr(f.inhalt));
        s.z->befehl("u_importpfad", {JsWert("/m/f.json")});
        s.bis(s.ms + 8);
        EXPECT_EQ(s.status(), f.meldung) << f.inhalt;
    }
    // Joining 400002 empty entries with blanks gives a text of 400001 characters.
    s.js("__dateien['/m/gross.json'] = new Array(400002).join(' ')");
    s.z->befehl("u_importpfad", {JsWert("/m/gross.json")});
    s.bis(s.ms + 8);
    EXPECT_EQ(s.status(), "Import failed: file too large");
    // No text is held for this path, so the File shim asks __fileOk and the file stays closed.
    // This gives another message than a file with bad content.
    s.z->befehl("u_importpfad", {JsWert("/m/fehlt.json")});
    s.bis(s.ms + 8);
    EXPECT_EQ(s.status(), "Import failed: cannot read fehlt.json");

    // Export, then the written text imports back to the same points.
    s.z->setzeParam(8, 11); // Breakbeat
    s.bis(s.ms + 8);
    const std::string vorher = s.js("JSON.stringify(M.punkte.map(zustandPunkt))");
    // The shim opens just this one path for writing and clears the permission on close, so each
    // export needs it set anew. The name has its ending already, because the script adds .json to
    // the chosen path.
    s.js("__erlaubt = '/m/aus.json'");
    s.z->befehl("u_exportpfad", {JsWert("/m/aus")});
    s.bis(s.ms + 8);
    const std::string text = s.js("var d = Object.keys(__geschrieben); d.length ? d[0] + '|' + __geschrieben[d[0]] : ''");
    ASSERT_EQ(text.substr(0, 12), "/m/aus.json|");
    const std::string inhalt = text.substr(12);
    // The export carries the device version as text, so this check has to move along with the
    // version number.
    EXPECT_NE(inhalt.find("\"device\": \"Qiv Zirkov 1.20.1\""), std::string::npos);
    // Another pattern is loaded in between, so the comparison below cannot succeed merely because
    // the import left the old points alone.
    s.z->setzeParam(8, 8); // Init
    s.bis(s.ms + 8);
    s.js("__dateien['/m/aus.json'] = " + qivtarn::jstr(inhalt));
    s.z->befehl("u_importpfad", {JsWert("/m/aus.json")});
    s.bis(s.ms + 8);
    EXPECT_EQ(s.js("JSON.stringify(M.punkte.map(zustandPunkt))"), vorher);
}

TEST(ZirkovSkript, BrowserListsFoldersFirstAndAtMost2000)
{
    TempOrdner t;
    for (int i = 0; i < 2500; ++i)
        std::ofstream(t.p / ("s" + std::to_string(i) + ".WAV")) << "x";
    std::ofstream(t.p / "notiz.txt") << "x";
    std::ofstream(t.p / ".versteckt.wav") << "x";
    std::filesystem::create_directory(t.p / "Bb");
    std::filesystem::create_directory(t.p / "aa");
    Skript s;
    s.bereit();
    const std::string r = s.js("var __r = browserListe(" + qivtarn::jstr(t.p.string()) + "); __r.eintraege.length + '|' + __r.voll");
    EXPECT_EQ(r, "2000|true");
    // Folders that came within the listing stand first, sorted without case.
    const std::string kopf = s.js("__r.eintraege.slice(0, 3).map(function (e) { return e.d + e.n; }).join(',')");
    const int ordner = static_cast<int>(s.zahl("__r.eintraege.filter(function (e) { return e.d; }).length"));
    // The order in which a directory is read is up to the file system, so one or both folders may
    // lie beyond the first 2000 entries. Their order is checked only when both made it into the
    // list.
    if (ordner == 2)
        EXPECT_EQ(kopf.substr(0, 8), "1aa,1Bb,");
    // Neither the text file nor the hidden sound file is listed, while the files ending in capital
    // .WAV are, so the ending is compared without case.
    EXPECT_EQ(s.js("__r.eintraege.filter(function (e) { return /txt$|^\\./.test(e.n); }).length"), "0");
    s.js("__anz = []");
    s.js("u_bdir(" + qivtarn::jstr(t.p.string()) + ")");
    const std::string anz = s.js("JSON.stringify(__anz)");
    // Blanks travel as underscores in display messages, so the search text has to be written that
    // way too.
    EXPECT_NE(anz.find("Only_the_first_2000_entries_are_shown"), std::string::npos);
    // The list leaves in 34 pieces instead of one message, which makes about 59 entries in each.
    EXPECT_EQ(s.zahl("__anz.filter(function (e) { return e[0] === 'browser' && e[1] === 'lteil'; }).length"), 34);
    // Going into a folder and closing remembers it; the browser starts there.
    s.js("u_bch('aa'); u_bclose(); BR.zuletzt = ''");
    // BR.zuletzt was emptied above, so the folder has to come from what closing the browser
    // stored.
    EXPECT_EQ(s.js("brMerkLesen()"), (t.p / "aa").string());
    EXPECT_EQ(s.js("browserStart(0)"), (t.p / "aa").string());
    s.js("u_bup()");
    EXPECT_EQ(s.js("BR.dir"), t.p.string());
}

TEST(ZirkovSkript, MorphEndsKeepEditsAndTheMiddleIsProvisional)
{
    Skript s;
    s.bereit();
    s.z->befehl("u_ab", {JsWert("b")});
    s.bis(s.ms + 8);
    // One slot alone is stored but gives Morph nothing to move between, so the message asks for
    // the other one.
    EXPECT_EQ(s.status(), "Stored current state as B (1 points) - store the other slot to use Morph");
    s.z->befehl("u_add", {JsWert(2.0), JsWert(0.5)});
    s.z->befehl("u_ab", {JsWert("a")});
    s.bis(s.ms + 8);
    EXPECT_EQ(s.status(), "Stored current state as A (2 points)");
    // 0 stands for A and 100 for B. At 50 the circle is a mixture of both, so an edit there
    // belongs to neither slot.
    s.z->setzeParam(23, 50);
    s.bis(s.ms + 8);
    s.z->befehl("u_move", {JsWert(1), JsWert(3.0), JsWert(0.2)});
    s.bis(s.ms + 8);
    EXPECT_EQ(s.status(), "Morph 50%: edits are provisional - move Morph to A or B to keep them");
    s.z->setzeParam(23, 100);
    // Parameter and command wait for the same step. The move has to find Morph already at B, so
    // the parameter must be applied before the command runs.
    s.z->befehl("u_move", {JsWert(1), JsWert(3.0), JsWert(0.2)});
    s.bis(s.ms + 8);
    EXPECT_EQ(s.status(), "Edit stored in B");
    EXPECT_EQ(s.js("M.B.pts[0].th"), "3");
    // Emptied directly in the model to reach a state with only one slot filled. Morph then refuses
    // to move and asks for both.
    s.js("M.A = null");
    s.z->setzeParam(23, 20);
    s.bis(s.ms + 8);
    EXPECT_EQ(s.status(), "Morph needs A and B: store a state in each first");
    s.js("M.punkte = []");
    s.z->befehl("u_ab", {JsWert("a")});
    s.bis(s.ms + 8);
    EXPECT_EQ(s.status(), "Add a point before storing A");
}

TEST(ZirkovSkript, RedrawAtMostEvery50ms)
{
    Skript s;
    s.bereit();
    // Throws away what the start put in the display queue, so that only messages caused by the
    // drag are counted.
    s.z->anzeigeHole();
    // A drag: a move every 4 ms for 200 ms gives at most one point list per 50 ms.
    int punkte = 0;
    for (int i = 0; i < 50; ++i) {
        s.z->befehl("u_move", {JsWert(1), JsWert(1.0 + i * 0.01), JsWert(0.4)});
        s.bis(s.ms + 4);
        const std::string a = s.z->anzeigeHole();
        for (std::size_t k = 0; (k = a.find("[\"mini\",\"pts\"", k)) != std::string::npos; ++k)
            ++punkte;
    }
    s.bis(s.ms + 60);
    const std::string rest = s.z->anzeigeHole();
    // 200 ms hold four slots of 50 ms. One more or one fewer is allowed, because the drag does not
    // start exactly on a slot.
    EXPECT_GE(punkte, 3);
    EXPECT_LE(punkte, 5);
    // The last position is drawn once the slot comes.
    EXPECT_NE(rest.find("[\"mini\",\"pts\""), std::string::npos);
    // The last move was to 1.0 + 49 * 0.01. The model follows each move, and only the drawing is
    // held back.
    EXPECT_EQ(s.js("M.punkte[0].th.toFixed(2)"), "1.49");
}

TEST(ZirkovSkript, StopAndMuteEndNotes)
{
    Skript s(true);
    s.bereit();
    s.z->setzeParam(8, 1);
    s.bis(s.ms + 1000);
    // The log is emptied between two steps, when no message is half written, so each third entry
    // is still a status byte for the filters below.
    s.js("__midi = []");
    s.z->setzeTransport(120, false);
    s.bis(s.ms + 8);
    // Every note still sounding got its note-off at once; nothing more plays.
    s.bis(s.ms + 500);
    EXPECT_EQ(s.js("__midi.filter(function (m, i) { return i % 3 === 0 && m[1] === 144; }).length"), "0");
    // Both lists have to be empty after the stop, since an entry left in either would still be
    // waiting to go out.
    EXPECT_EQ(s.js("__aus.length + __feuer.length"), "0");
    s.z->setzeTransport(120, true);
    // Transport and mute change before the same step, so no hit may slip out between them. The log
    // was not cleared, so the zero below covers the stop and the mute together.
    s.z->setzeParam(7, 1); // Mute
    s.bis(s.ms + 1000);
    EXPECT_EQ(s.js("__midi.filter(function (m, i) { return i % 3 === 0 && m[1] === 144; }).length"), "0");
    s.z->setzeParam(7, 0);
    s.bis(s.ms + 1000);
    // Shows that the pattern does play once unmuted, and that the same filter finds note-ons when
    // there are some.
    EXPECT_NE(s.js("__midi.filter(function (m, i) { return i % 3 === 0 && m[1] === 144; }).length"), "0");
}

TEST(ZirkovSkript, RemoteCommandsAndTheSilentMaestrel)
{
    Skript s(true);
    s.bereit();
    s.bis(s.ms + 500);
    s.z->busEin({JsWert("dirigent"), JsWert(9), JsWert(1), JsWert(2), JsWert("M")});
    s.bis(s.ms + 8);
    // From the followed Maestrel while running: after its delay (480 = one
    // beat = 500 ms at 120 BPM) plus 30 ms; a newer one replaces the first.
    s.z->busEin({JsWert("preset"), JsWert(9), JsWert(480), JsWert("*"), JsWert(3)});
    s.z->busEin({JsWert("preset"), JsWert(9), JsWert(480), JsWert("QIV_Zirkov"), JsWert(2)});
    // Addressed to another name, so it is ignored here; the star addresses all receivers.
    s.z->busEin({JsWert("stumm"), JsWert(9), JsWert(0), JsWert("andere"), JsWert(1)});
    // At 400 ms the delay of 530 ms is still running and Init's single point remains; 200 ms later
    // it is over. Remote presets count from 0, so the 2 here is the pattern that parameter 8
    // selects with 3.
    s.bis(s.ms + 400);
    EXPECT_EQ(s.js("M.punkte.length"), "1");
    s.bis(s.ms + 200);
    EXPECT_EQ(s.status(), "Four on the floor");
    // Sent by number 4, which is not the followed Maestrel, with delay 0: it takes effect within
    // the next steps and reaches both the script's P and the engine's parameter.
    s.z->busEin({JsWert("stumm"), JsWert(4), JsWert(0), JsWert("*"), JsWert(1)});
    s.bis(s.ms + 8);
    EXPECT_EQ(s.js("P.o_stumm"), "1");
    float v = 0;
    s.z->leseParam(7, v);
    EXPECT_EQ(v, 1.0f);
    // A question that no Maestrel answers within 3 s drops the followed one.
    s.bus.clear();
    s.z->setzeParam(6, 0);
    s.bis(s.ms + 8);
    // Switching Follow off takes leave of the followed Maestrel with exactly one message.
    EXPECT_EQ(s.busArt("folgeweg").size(), 1u);
    s.z->setzeParam(6, 1);
    s.z->busEin({JsWert("dirigent"), JsWert(9), JsWert(1), JsWert(2), JsWert("M")});
    s.bis(s.ms + 8);
    EXPECT_EQ(s.js("__gefolgt"), "9");
    s.bus.clear();
    s.js("fragen()");
    // The question went out unanswered. At 2.9 s the Maestrel is still followed, and only past 3 s
    // is it dropped, again with one farewell.
    s.bis(s.ms + 2900);
    EXPECT_EQ(s.js("__gefolgt"), "9");
    s.bis(s.ms + 200);
    EXPECT_EQ(s.js("__gefolgt"), "null");
    EXPECT_EQ(s.busArt("folgeweg").size(), 1u);
}

// Bus messages, states and page commands from outside: broken ones change
// nothing they should not, never throw, and the script plays on.
TEST(ZirkovSkript, BrokenInputIsHarmless)
{
    Skript s(true);
    s.bereit();
    s.z->setzeParam(8, 1);
    s.bis(s.ms + 8);
    // Kept to compare with the circle after all the broken input; the text covers the id, radius
    // and velocity of each point.
    const std::string vorher = s.js("M.punkte.map(function (q) { return q.id + ':' + q.r + ':' + q.vel; }).join()");
    // Besides messages that are too short, the rows hold a scale announcing 500 steps but bringing
    // none, a negative octave, a root that is text, a step that does not rise, an unknown sender,
    // pattern numbers out of range and a message that starts with a number.
    const std::vector<std::vector<JsWert>> bus = {
        {},
        {JsWert("dirigent")},
        {JsWert("dirigent"), JsWert(1), JsWert(0), JsWert(0)},
        {JsWert("takthoerer")},
        {JsWert("leiter"), JsWert(5), JsWert(0), JsWert(0), JsWert(0), JsWert(0), JsWert(60), JsWert(1200), JsWert(500)},
        {JsWert("leiter"), JsWert(5), JsWert(0), JsWert(0), JsWert(0), JsWert(0), JsWert(60), JsWert(-1), JsWert(1), JsWert(100)},
        {JsWert("leiter"), JsWert(5), JsWert(0), JsWert(0), JsWert(0), JsWert(0), JsWert("x"), JsWert(1200), JsWert(1), JsWert(0)},
        {JsWert("grund"), JsWert(77), JsWert(0), JsWert(2), JsWert(3)},
        {JsWert("wechsel"), JsWert(5), JsWert(0)},
        {JsWert("preset"), JsWert(1), JsWert(0), JsWert("*"), JsWert(999)},
        {JsWert("preset"), JsWert(1), JsWert(0), JsWert("*"), JsWert("x")},
        {JsWert("weg")},
        {JsWert(17), JsWert("leiterweg")},
    };
    for (const auto& b : bus)
        s.z->busEin(b);
    const char* const zustaende[] = {"", "x", "[", "[1,2]", "{\"v\":1}", "[\"%E0%A4%A\"]", "[\"set\",\"-\"]", "null"};
    for (const char* t : zustaende)
        s.z->zustandSetze(t);
    // Missing arguments, text in place of numbers, unknown point ids, slots and sides out of
    // range, and field names that may not be set from the page.
    const std::vector<std::pair<const char*, std::vector<JsWert>>> befehle = {
        {"u_add", {}}, {"u_add", {JsWert("a"), JsWert("b")}}, {"u_move", {JsWert(99), JsWert(1), JsWert(1)}},
        {"u_set", {JsWert(1), JsWert("__ph"), JsWert(3)}}, {"u_set", {JsWert(1), JsWert("vel"), JsWert("x")}},
        {"u_paint", {JsWert(7), JsWert(0), JsWert(0), JsWert(1)}}, {"u_spin", {JsWert("decay")}},
        {"u_strim", {JsWert(9), JsWert(0), JsWert(1)}}, {"u_ssr", {JsWert(0), JsWert(100)}},
        {"u_krecall", {JsWert(1), JsWert(9)}}, {"u_klang", {JsWert(1), JsWert(99)}},
        {"u_importpfad", {}}, {"u_bch", {JsWert("../..")}}, {"u_sample", {JsWert(-1), JsWert("a.wav")}},
        {"u_glob", {JsWert("tempo"), JsWert(1)}}, {"u_hoerer", {}}, {"u_movem", {JsWert(1)}},
    };
    for (const auto& b : befehle)
        s.z->befehl(b.first, b.second);
    s.bis(s.ms + 100);
    EXPECT_EQ(s.z->jsFehler(), 0) << s.z->letzterFehler();
    EXPECT_EQ(s.js("M.punkte.map(function (q) { return q.id + ':' + q.r + ':' + q.vel; }).join()"), vorher);
    // An unchanged circle is not enough, because the script might have stopped working. The MIDI
    // count has to keep growing as well.
    const int n = s.z->midiAnzahl();
    s.bis(s.ms + 1000);
    EXPECT_GT(s.z->midiAnzahl(), n);
}

TEST(ZirkovSkript, ExtraShimRoutesOutletsBuffersAndQueues)
{
    Skript s;
    s.bereit();
    // Outlet 2 sets the kernel's gain, reverb and ring counter.
    s.z->setzeParam(3, -10);
    s.z->setzeParam(4, 50);
    s.bis(s.ms + 8);
    s.js("outlet(2, 'rpset', 7); outlet(2, 'anders', 1)");
    float l[8], r[8];
    // The kernel takes the values over while rendering. The percentage 50 arrives as 0.5, and the
    // unknown word anders changes nothing.
    s.z->rechne(l, r, 8);
    const auto& k = qivtarn::zirkovKernVon(*s.z);
    EXPECT_EQ(k.gainDb, -10);
    EXPECT_EQ(k.hall, 0.5);
    EXPECT_EQ(k.resetEin, 7);
    // Outlet 3 asks for dialogs.
    s.z->dialogeHole();
    s.z->befehl("u_export", {});
    s.z->befehl("u_sopen", {JsWert(2)});
    s.bis(s.ms + 120);
    // Both requests sit in one list in the order of their commands, and the side number comes
    // along for sopen.
    EXPECT_EQ(s.z->dialogeHole(), "[[[\"save\"],[\"sopen\",2]]]");
    // Buffers: the ring, a side, anything else refused.
    EXPECT_EQ(s.js("var b = new Buffer('zkring'); b.framecount() + ',' + b.peek(0, 5)"), "6656,0");
    Puffer p(100, 0.5f, "a.wav");
    s.z->setzePuffer(1, &p.a);
    s.bis(s.ms + 8);
    // Asking for 4 values from frame 98 of a 100-frame buffer runs past its end and still returns
    // 4.
    EXPECT_EQ(s.js("SEITEN[1].puffer.framecount() + ',' + SEITEN[1].puffer.peek(0, 98, 4).length"), "100,4");
    EXPECT_EQ(s.js("try { new Buffer('irgendwas'); 'nein' } catch (e) { 'abgelehnt' }"), "abgelehnt");
    EXPECT_EQ(s.js("browserListe('/gibt/es/nicht')"), "null");
    EXPECT_EQ(s.js("new File('/gibt/es/nicht', 'read').isopen"), "false");
    // The display queue keeps the newest when nobody collects.
    EXPECT_EQ(s.js("__anz = []; for (var i = 0; i < 4001; i++) __anzLege(['mini', 'x', i]); __anz.length + ':' + __anz[0][2]"),
              "2001:2000");
    // Echoed values reach the engine's stored value, not the script again.
    s.js("__getnamed('o_scale').message('set', 1)");
    float v = 0;
    s.z->leseParam(10, v);
    EXPECT_EQ(v, 1.0f);
}

TEST(ZirkovSkript, RemovedScriptSaysGoodbyeAndStops)
{
    Skript s(true);
    s.bereit();
    s.z->setzeParam(8, 1);
    s.bis(s.ms + 600);
    s.bus.clear();
    s.js("__midi = []");
    s.z->befehl("notifydeleted", {});
    s.bis(s.ms + 8);
    ASSERT_EQ(s.busArt("weg").size(), 1u);
    EXPECT_EQ(s.busArt("weg")[0][1].zahl, s.zahl("EIGEN_ID"));
    // -1 means that no task is waiting any more, so later steps find nothing to run.
    EXPECT_EQ(s.js("__naechste()"), "-1");
    EXPECT_EQ(s.js("__aus.length"), "0");
    // Counted after the farewell step, so note-offs sent while leaving are included and nothing
    // may follow them.
    const int n = s.z->midiAnzahl();
    s.bis(s.ms + 1000);
    EXPECT_EQ(s.z->midiAnzahl(), n);
}

TEST(ZirkovSkript, ExportNamesAndPieces)
{
    Skript s;
    s.bereit();
    // Painted maps make a file of several pieces.
    s.js("for (var i = 0; i < 300; i++) kartePinseln(M.karten.pitch, Math.sin(i) * 0.9, Math.cos(i * 1.3) * 0.9, (i % 7 - 3) / 10, 0.07)");
    // The rows fix when .json is added: a short ending such as .pat is kept, one of six or more
    // characters does not count as an ending, and a dot in a folder name is ignored.
    struct Fall {
        const char* pfad;
        const char* datei;
    } faelle[] = {{"/m/a", "/m/a.json"}, {"/m/b.pat", "/m/b.pat"}, {"/m/c.zu_lang", "/m/c.zu_lang.json"},
                  {"/m/d.sechsz", "/m/d.sechsz.json"}, {"/m.x/e", "/m.x/e.json"}};
    for (const Fall& f : faelle) {
        // Only the expected name may be written. If the script picked another one, nothing would
        // be recorded and the list of written files would stay empty.
        s.js(std::string("__geschrieben = {}; __stuecke = []; __erlaubt = ") + qivtarn::jstr(f.datei));
        s.z->befehl("u_exportpfad", {JsWert(f.pfad)});
        s.bis(s.ms + 8);
        EXPECT_EQ(s.js("Object.keys(__geschrieben).join()"), f.datei) << f.pfad;
    }
    const std::string stuecke = s.js("__stuecke.join()");
    EXPECT_GT(s.zahl("__stuecke.length"), 1) << stuecke;
    // The lengths are those of the last row's file. Text is written in pieces of 16000 characters,
    // and only the last piece may be shorter.
    EXPECT_EQ(s.js("__stuecke.slice(0, -1).every(function (n) { return n === 16000; }) && __stuecke[__stuecke.length - 1] <= 16000"),
              "true") << stuecke;
    // A sound file for one point after u_kexport.
    s.js("__geschrieben = {}; __erlaubt = '/m/k.json'; M.punkte[0].sct = 0.5");
    // Chooses the sound of point 1 for the export that follows. Without this command before it,
    // u_exportpfad writes the pattern, as in the rows above.
    s.z->befehl("u_kexport", {JsWert(1)});
    s.z->befehl("u_exportpfad", {JsWert("/m/k")});
    s.bis(s.ms + 8);
    const std::string k = s.js("__geschrieben['/m/k.json'] || ''");
    EXPECT_NE(k.find("\"format\": \"qiv-zirkov-sound\""), std::string::npos) << k;
    EXPECT_NE(k.find("\"sct\": 0.5"), std::string::npos) << k;
}

TEST(ZirkovSkript, SavesSixHundredMsAfterTheLastEdit)
{
    Skript s;
    s.bereit();
    const std::string vorher = s.js("__blobHole()");
    s.z->befehl("u_add", {JsWert(2.0), JsWert(0.5)});
    s.bis(s.ms + 300);
    s.z->befehl("u_move", {JsWert(2), JsWert(2.5), JsWert(0.5)});
    // This is 800 ms after the first edit but only 500 ms after the second. The save comes in the
    // next wait, which reaches 650 ms after the second.
    s.bis(s.ms + 500);
    EXPECT_EQ(s.js("__blobHole()"), vorher); // the second edit restarted the wait
    s.bis(s.ms + 150);
    const std::string nachher = s.js("__blobHole()");
    EXPECT_NE(nachher, vorher);
    EXPECT_EQ(s.js("zustandAusTeilen(JSON.parse(__blobHole())).pts.length"), "2");
    // The engine hands the same parts to its owner; an edit back and forth
    // that ends where it began sends nothing new.
    s.bis(s.ms + 200);
    EXPECT_EQ(s.z->zustandHole(), nachher);
    // Counts how often the script looks up p_zirkov, the object it needs to hand over its state,
    // and leaves the lookup itself unchanged.
    s.js("__sets = 0; var __gn = __getnamed; __getnamed = function (n) { var o = __gn(n); if (n === 'p_zirkov') __sets++; return o; }");
    s.z->befehl("u_move", {JsWert(2), JsWert(3.0), JsWert(0.5)});
    s.z->befehl("u_move", {JsWert(2), JsWert(2.5), JsWert(0.5)});
    // Long enough for the save wait to run out. The point is back at 2.5, so the text equals the
    // saved one and is not sent again.
    s.bis(s.ms + 700);
    EXPECT_EQ(s.js("__sets"), "0");
}

TEST(ZirkovSkript, ClockListenerLabels)
{
    Skript s;
    // No bereit is needed, since the labels depend only on the two names. Underscores become
    // blanks, known source names are replaced with or without capitals, and Spur_ becomes Track
    // only at the start of the track name: Meine_Spur_1 keeps its word.
    struct Fall {
        const char* quelle;
        const char* spur;
        const char* label;
    } faelle[] = {
        {"QIVS_Trommel", "Spur_1", "Batterel · Track 1"}, {"QIVS", "x", "QIVS · x"},
        {"QivAmblet", "Spur_2", "Amblet · Track 2"},      {"der_mund", "a_b", "Mumbel · a b"},
        {"Mumbel3", "t", "Mumbel · t"},                   {"drubb", "t", "Drubb · t"},
        {"kinetra_a", "t", "Kinetra · t"},                {"alte_trommel", "t", "Batterel · t"},
        {"batterel", "t", "Batterel · t"},                {"Mein_Synth", "Meine_Spur_1", "Mein Synth · Meine Spur 1"},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(s.js(std::string("hoererLabel(") + qivtarn::jstr(f.quelle) + "," + qivtarn::jstr(f.spur) + ")"), f.label);
}

// Page commands against the model: each row runs one command on a fresh
// three-point circle and checks what it changed.
TEST(ZirkovSkript, PageCommands)
{
    // ausdruck is evaluated after the command has run, and its text has to equal erwartet.
    struct Fall {
        const char* befehl;
        std::vector<JsWert> args;
        const char* ausdruck;
        const char* erwartet;
    };
    // Many rows give values outside the range to fix the limits: a radius of 2 becomes 1, an en of
    // 40 becomes 16, a spin of 9 becomes 6 and a brush of 0.01 becomes 0.05. Angles wrap round the
    // circle, so 7.0 becomes 7 - 6.2832 = 0.7168 and an arc of -1 becomes 5.2832. Unknown
    // patterns, text in place of an angle and unknown ids change nothing. User slots count from 1,
    // so slot 8 is M.K[7].
    const std::vector<Fall> faelle = {
        {"u_add", {JsWert(1.0), JsWert(2.0)}, "M.punkte.length + ':' + M.punkte[3].r + ':' + M.punkte[3].vel + ':' + M.sel", "4:1:0.7:4"},
        {"u_move", {JsWert(2), JsWert(7.0), JsWert(0.25)}, "__pt(2).th.toFixed(4) + ':' + __pt(2).r", "0.7168:0.25"},
        {"u_movem", {JsWert(1), JsWert(1.0), JsWert(0.1), JsWert(3), JsWert(2.0), JsWert(0.2)}, "__pt(1).r + ':' + __pt(3).r", "0.1:0.2"},
        {"u_del", {JsWert(2)}, "M.punkte.map(function (q) { return q.id; }).join()", "1,3"},
        {"u_wheel", {JsWert(1), JsWert(5), JsWert(-5)}, "__pt(1).vel.toFixed(3) + ':' + __pt(1).dec.toFixed(3)", "0.650:0.600"},
        {"u_set", {JsWert(1), JsWert("en"), JsWert(40)}, "__pt(1).en + ':' + __pt(1).ek", "16:1"},
        {"u_set", {JsWert(1), JsWert("mk"), JsWert("x.x")}, "__pt(1).mk + ':' + __pt(1).en", ":1"},
        {"u_setm", {JsWert("alg"), JsWert(3), JsWert(1), JsWert(3)}, "__pt(1).alg + ':' + __pt(2).alg + ':' + __pt(3).alg", "3:0:3"},
        {"u_arcm", {JsWert(1), JsWert(-1.0)}, "__pt(1).ac.toFixed(4)", "5.2832"},
        {"u_clk", {JsWert(2)}, "__pt(2).clk + ':' + __pt(1).clk", "1:0"},
        {"u_paint", {JsWert(1), JsWert(0.0), JsWert(0.0), JsWert(0.5), JsWert(0.2)}, "M.karten.vel[32 * 64 + 32].toFixed(2)", "0.49"},
        {"u_spin", {JsWert(3), JsWert(9)}, "M.spin.join()", "0,0,0,6"},
        {"u_brush", {JsWert(0.01)}, "M.brush", "0.05"},
        {"u_glob", {JsWert("motion"), JsWert(1.5)}, "M.motion + ':' + P.o_motion", "1.5:150"},
        {"u_klang", {JsWert(2), JsWert(0)}, "__pt(2).sbd + ':' + klangPresetVon(__pt(2))", "-0.6:0"},
        {"u_zone", {JsWert(1)}, "__pt(1).snl + ':' + __pt(3).snl + ':' + __pt(2).snl", "0.3:0.3:0"},
        {"u_freeze", {JsWert(1)}, "M.frozen + ':' + P.o_freeze", "true:1"},
        {"u_halt", {JsWert(1), JsWert(3), JsWert(99)}, "M.halten + ':' + M.gruppe.join()", "1:1,3"},
        {"u_preset", {JsWert(2)}, "M.punkte.length + ':' + M.status", "3:Four on the floor"},
        {"u_preset", {JsWert(99)}, "M.punkte.length", "3"},
        {"u_ksave", {JsWert(1), JsWert(8)}, "JSON.stringify(M.K[7].snl) + ':' + (M.K[0] === null)", "0.3:true"},
        {"u_add", {JsWert("x"), JsWert(0.2)}, "M.punkte.length", "3"},
    };
    for (const Fall& f : faelle) {
        // A new engine for each row, so no row depends on what an earlier one changed.
        Skript s;
        s.bereit();
        // Points 1 and 3 lie only 0.2 apart in angle and point 2 a quarter turn from point 1,
        // which is why u_zone passes the sound of point 1 to 3 but not to 2.
        s.js("M.punkte = [punktNeu({id: 1, th: Math.PI / 2, r: 0.4, vel: 0.5, dec: 1, snl: 0.3}, false, []),"
             " punktNeu({id: 2, th: Math.PI, r: 0.5}, false, [{id: 1}]), punktNeu({id: 3, th: Math.PI / 2 + 0.2, r: 0.6}, false, [{id: 1}, {id: 2}])];"
             "M.status = ''");
        s.z->befehl(f.befehl, f.args);
        s.bis(s.ms + 8);
        EXPECT_EQ(s.js(f.ausdruck), f.erwartet) << f.befehl;
        EXPECT_EQ(s.z->jsFehler(), 0) << f.befehl << s.z->letzterFehler();
    }
    // Sounds copied between points and user slots.
    Skript s;
    s.bereit();
    s.js("M.punkte = [punktNeu({id: 1, th: 1, r: 0.4, sml: 0.4, smu: 2}, false, []), punktNeu({id: 2, th: 2, r: 0.4}, false, [{id: 1}])]");
    s.z->befehl("u_kopier", {JsWert(1)});
    s.z->befehl("u_einfueg", {JsWert(2)});
    s.z->befehl("u_ksave", {JsWert(1), JsWert(3)});
    // -1 sets the sound back to its plain values. All four commands run in order within the same
    // wait, so the pasted sound and the saved slot must be copies, or this reset would reach them
    // too.
    s.z->befehl("u_klang", {JsWert(1), JsWert(-1)});
    s.bis(s.ms + 8);
    EXPECT_EQ(s.js("__pt(2).sml + ':' + __pt(2).smu + ':' + __pt(1).sml + ':' + __pt(1).smu"), "0.4:2:0:0");
    s.z->befehl("u_krecall", {JsWert(1), JsWert(3)});
    s.bis(s.ms + 8);
    EXPECT_EQ(s.js("__pt(1).sml + ':' + __pt(1).smu"), "0.4:2");
    // Sound import onto chosen points.
    s.js("__dateien['/k.json'] = JSON.stringify({format: 'qiv-zirkov-sound', version: 1, sound: {sdr: -0.5, smu: 4}})");
    s.z->befehl("u_kimport", {JsWert(1), JsWert(2)});
    // The target points from u_kimport are remembered until this path arrives, and they decide
    // that the file is read as a sound and not as a pattern.
    s.z->befehl("u_importpfad", {JsWert("/k.json")});
    s.bis(s.ms + 8);
    // The file names only sdr and smu. Point 2 had an sml of 0.4 and now has 0, so an import
    // replaces the whole sound and does not merge into the old one.
    EXPECT_EQ(s.js("__pt(1).sdr + ':' + __pt(2).smu + ':' + __pt(2).sml"), "-0.5:4:0");
    EXPECT_EQ(s.status(), "Imported sound from k.json");
    s.js("__dateien['/k.json'] = JSON.stringify({format: 'qiv-zirkov-pattern', version: 1, pattern: {}})");
    s.z->befehl("u_kimport", {JsWert(1)});
    s.z->befehl("u_importpfad", {JsWert("/k.json")});
    s.bis(s.ms + 8);
    EXPECT_EQ(s.status(), "Import failed: not a Qiv Zirkov sound file");
    // Too many points.
    s.js("while (M.punkte.length < 16) M.punkte.push(punktNeu({th: 1, r: 0.5}, true, M.punkte))");
    // The circle is already full, so the add is refused with a message and no old point is pushed
    // out.
    s.z->befehl("u_add", {JsWert(1.0), JsWert(0.5)});
    s.bis(s.ms + 8);
    EXPECT_EQ(s.status(), "16 points at most");
    EXPECT_EQ(s.js("M.punkte.length"), "16");
}

TEST(ZirkovSkript, EditorGetsMessagesWhileItLives)
{
    Skript s(true);
    s.bereit();
    s.z->anzeigeHole();
    s.z->befehl("editoroffen", {});
    s.bis(s.ms + 8);
    const std::string offen = s.z->anzeigeHole();
    EXPECT_NE(offen.find("[\"editor\",\"pst\",\"Base_kit_|_"), std::string::npos);
    EXPECT_NE(offen.find("[\"mini\",\"edstat\",1]"), std::string::npos);
    s.z->befehl("u_halt", {JsWert(1)});
    // A sign of life each second stays inside the 1.5 s limit, so after three seconds the editor
    // still gets messages and the point is still held.
    for (int i = 0; i < 3; ++i) {
        s.z->befehl("editorlebt", {});
        s.bis(s.ms + 1000);
    }
    EXPECT_NE(s.z->anzeigeHole().find("[\"editor\",\"dyn\""), std::string::npos);
    EXPECT_EQ(s.js("M.halten"), "1");
    // No sign of life for 1.5 s: the editor is dropped, held points released.
    s.bis(s.ms + 1600);
    // Fetching empties the display queue, so the next fetch shows only what was sent after the
    // editor was dropped.
    const std::string still = s.z->anzeigeHole();
    EXPECT_NE(still.find("[\"mini\",\"edstat\",0]"), std::string::npos);
    EXPECT_EQ(s.js("M.halten"), "-1");
    s.bis(s.ms + 200);
    const std::string danach = s.z->anzeigeHole();
    EXPECT_EQ(danach.find("[\"editor\""), std::string::npos);
    // Only the editor's messages stop; the small display still gets its own.
    EXPECT_NE(danach.find("[\"mini\",\"dyn\""), std::string::npos);
}

} // namespace

// A pattern chosen while the transport already runs, here at load before
// the script is ready: the hits the old pattern had planned ahead do not
// play, so every note-on lies on the 16th grid of the new one.
TEST(ZirkovSkript, APatternChosenAtLoadAddsNoStrayHit)
{
    Skript s(true);
    // Set before the first step, so the script starts with its initial pattern, and the chosen one
    // replaces it while the transport is already running.
    s.z->setzeParam(8, 1); // Base kit
    s.bis(3000);
    const std::string t =
        s.js("__midi.filter(function (m) { return m[1] === 144; }).map(function (m) { return m[0]; }).join(' ')");
    std::vector<double> an;
    // strtod skips the blank in front of a number and leaves e behind it, so each pass goes on
    // where the last one ended. An e equal to p means that nothing could be read and ends the
    // loop.
    for (const char* p = t.c_str(); *p != '\0';) {
        char* e = nullptr;
        an.push_back(std::strtod(p, &e));
        if (e == p) break;
        p = e;
    }
    ASSERT_GT(an.size(), 10u) << t;
    // Hits leave on the 5 ms task grid; a 16th at 120 BPM is 125 ms.
    for (double x : an) {
        // Measured from the first hit, so a hit slightly early shows up near 125 rather than near
        // 0: with the first at 505, one at 625 leaves 120 and is still on the grid.
        const double rest = std::fmod(x - an[0], 125.0);
        EXPECT_TRUE(rest < 6.0 || rest > 119.0) << x << " in " << t;
    }
}
