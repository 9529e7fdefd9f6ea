// The engine with stand-in scripts: tracks, transport, scheduler, the MIDI
// outlet and note rings, bus delivery, read-back and catalogues.
#include "Fixtur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using qivtarn::Amblet;
using qivtarn::Note;
using qivtarn::Takt;

namespace {

struct Zeile {
    double ms;
    int spur;
    std::string name;
    std::string args;
};

// Reads lines such as "1000.0000", "spur1", "pos", "192", separated by tabs.
std::vector<Zeile> protokoll(const Amblet& a)
{
    std::vector<Zeile> aus;
    std::istringstream in(a.aufrufProtokoll());
    std::string z;
    while (std::getline(in, z)) {
        Zeile r;
        std::istringstream f(z);
        std::string ms, spur;
        std::getline(f, ms, '\t');
        std::getline(f, spur, '\t');
        std::getline(f, r.name, '\t');
        // Read to the end of the line, so tabs inside the arguments survive.
        std::getline(f, r.args);
        r.ms = std::atof(ms.c_str());
        // Skips the four letters of "spur", leaving the number.
        r.spur = std::atoi(spur.c_str() + 4);
        aus.push_back(r);
    }
    return aus;
}

// Engine samples of the "pos" calls of one track, by tick number.
std::vector<int64_t> ticks(const Amblet& a, int spur = 0)
{
    // 48 samples make one millisecond at 48000 Hz. Rounding removes the error of the four printed
    // decimals: 2.6042 ms is 125.0016, so sample 125.
    std::vector<int64_t> aus;
    for (const Zeile& z : protokoll(a))
        if (z.name == "pos" && z.spur == spur)
            aus.push_back(std::llround(z.ms * 48.0));
    return aus;
}

int zaehle(const Amblet& a, const std::string& name, const std::string& args)
{
    int n = 0;
    for (const Zeile& z : protokoll(a))
        n += z.name == name && z.args == args;
    return n;
}

// Callers pass a grenze one past the last time they want: notes written at 0 are fetched with 1.
std::vector<Note> alle(Amblet& a, int spur, int64_t grenze, int max = 512)
{
    std::vector<Note> aus(max);
    const int n = a.hole(spur, grenze, aus.data(), max);
    aus.resize(n);
    return aus;
}

// The base class comes first, so the texts are installed before the engine is built and are put
// back after it is gone.
struct Motor : ambletfixtur::MitFixtur {
    Amblet a;
    Motor() { a.protokollEin(true); }
};

} // namespace

TEST(AmbletSpuren, NinthIsRefusedAndAFreedNumberIsRemovedBeforeItIsMadeAgain)
{
    Motor m;
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(m.a.spurAnlegen(-1), i);
    // All eight numbers are taken, so the answer is -1 and no track is made.
    EXPECT_EQ(m.a.spurAnlegen(-1), -1);
    m.a.rechneBis(0);
    EXPECT_EQ(zaehle(m.a, "bang", ""), 8);
    EXPECT_EQ(m.a.auswerten(3, "__spur"), "3");
    EXPECT_EQ(m.a.auswerten(3, "__rs"), "827851");
    EXPECT_EQ(m.a.auswerten(5, "__tempo + ' ' + __laeuft"), "120 0");

    // The number is free at once for the caller, although the old context ends in the next
    // rechneBis. The log order below shows that notifydeleted runs before the new bang.
    m.a.spurEntfernen(3);
    EXPECT_EQ(m.a.spurAnlegen(-1), 3);
    m.a.rechneBis(0);
    std::vector<std::string> spur3;
    for (const Zeile& z : protokoll(m.a))
        if (z.spur == 3)
            spur3.push_back(z.name);
    EXPECT_EQ(spur3, (std::vector<std::string>{"bang", "notifydeleted", "bang"}));
    EXPECT_EQ(m.a.auswerten(3, "gesehen.join(',')"), "bang"); // a fresh context
    EXPECT_EQ(m.a.statistik().jsFehler, 0);
}

TEST(AmbletSpuren, CataloguesPresetsAndReadBack)
{
    Motor m;
    ASSERT_EQ(m.a.anzahlParam(), 2);
    const qivtarn::AmbletParamInfo* art = m.a.paramInfo(1);
    EXPECT_EQ(art->id, "g_art");
    EXPECT_EQ(art->name, "Kind");
    EXPECT_EQ(art->max, 2.0);
    EXPECT_EQ(art->start, 1.0);
    EXPECT_EQ(art->typ, 1);
    EXPECT_EQ(art->enums, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(m.a.paramInfo(0)->enums.empty());
    // One past the end gives an entry with an empty id, not a null pointer.
    EXPECT_EQ(m.a.paramInfo(2)->id, "");
    ASSERT_EQ(m.a.anzahlPresets(), 3);
    EXPECT_STREQ(m.a.presetName(1), "Two");
    EXPECT_STREQ(m.a.presetGruppe(2), "third");
    EXPECT_STREQ(m.a.presetName(3), "");
    ASSERT_EQ(m.a.anzahlSkalen(), 3);
    EXPECT_STREQ(m.a.skalaName(2), "Dorian");
    EXPECT_STREQ(m.a.skalaName(-1), "");

    // Without a track the start value from the data answers; an unknown or null id gives 0.
    EXPECT_EQ(m.a.paramWert(0, "g_bend"), 2.0); // no read-back yet
    EXPECT_EQ(m.a.paramWert(0, "unbekannt"), 0.0);
    EXPECT_EQ(m.a.paramWert(0, nullptr), 0.0);
    // The argument is a preset to load after creation; the other tests pass -1 for none.
    ASSERT_EQ(m.a.spurAnlegen(1), 0);
    m.a.rechneBis(0);
    EXPECT_EQ(m.a.paramWert(0, "g_art"), 1.0);
    m.a.setzeParam(0, "g_bend", 7.5);
    // Preset numbers are clamped to the list of three: -5 becomes 0 and 99 becomes 2. The script
    // stores the number in g_art, which therefore ends at 2.
    m.a.setzePreset(0, -5);
    m.a.setzePreset(0, 99);
    m.a.rechneBis(0);
    EXPECT_EQ(m.a.paramWert(0, "g_bend"), 7.5);
    EXPECT_EQ(m.a.paramWert(0, "g_art"), 2.0);
    // Track 9 does not exist, so this is the start value and not the 7.5 of track 0.
    EXPECT_EQ(m.a.paramWert(9, "g_bend"), 2.0);
    EXPECT_EQ(zaehle(m.a, "preset", "1"), 1);
    EXPECT_EQ(zaehle(m.a, "preset", "0"), 1);
    EXPECT_EQ(zaehle(m.a, "preset", "2"), 1);
    EXPECT_EQ(zaehle(m.a, "__setp", "g_bend 7.5"), 1);
}

TEST(AmbletTransport, TicksAtTheTempoAndReBasedAtATempoChange)
{
    Motor m;
    m.a.spurAnlegen(-1);
    m.a.start(0);
    m.a.rechneBis(48000);
    std::vector<int64_t> t = ticks(m.a);
    // At 120 BPM a beat is 24000 samples and 192 ticks, so a tick is 125 samples. 48000 / 125 is
    // 384, plus tick 0, and the bound itself is included.
    ASSERT_EQ(t.size(), 385u);
    for (std::size_t n = 0; n < t.size(); ++n)
        ASSERT_EQ(t[n], std::llround(n * 125.0)) << n;
    EXPECT_EQ(zaehle(m.a, "run", "1"), 1);
    EXPECT_EQ(zaehle(m.a, "zeit", "4 4"), 1);

    Takt k;
    // At 60 BPM a tick takes 250 samples. Counting goes on from tick 384 at sample 48000, so tick
    // 385 falls at 48250 and eight more fit up to 50000.
    k.tempo = 60;
    k.position = 48000;
    m.a.taktMelden(k);
    m.a.rechneBis(50000);
    t = ticks(m.a);
    ASSERT_EQ(t.size(), 393u);
    for (std::size_t n = 385; n < t.size(); ++n)
        EXPECT_EQ(t[n], 48000 + static_cast<int64_t>(n - 384) * 250) << n;
    EXPECT_EQ(m.a.auswerten(0, "__tempo"), "60");
    EXPECT_EQ(zaehle(m.a, "tempo", "60"), 1);
}

TEST(AmbletTransport, PosCallLineInTheCallLog)
{
    Motor m;
    m.a.spurAnlegen(-1);
    m.a.spurAnlegen(-1);
    m.a.start(24000);
    m.a.rechneBis(48000);
    const std::string log = m.a.aufrufProtokoll();
    // Tick 192 falls at 24000 + 192 * 125 = 48000, exactly on the bound; tick 193 would be at
    // 48125.
    EXPECT_NE(log.find("1000.0000\tspur1\tpos\t192\n"), std::string::npos);
    EXPECT_EQ(log.find("\tpos\t193\n"), std::string::npos);
}

TEST(AmbletTransport, StartCommandRunsUntilStopOrAReportedStop)
{
    struct Fall {
        const char* name;
        int ende; // 0 stopp, 1 a playing report then a stopped one
    };
    for (const Fall f : {Fall{"stopp", 0}, Fall{"reported stop", 1}}) {
        SCOPED_TRACE(f.name);
        Motor m;
        m.a.spurAnlegen(-1);
        m.a.rechneBis(1000);
        // A start position ahead of the clock waits: nothing ticks up to 90000, and the first tick
        // is exactly at 96000.
        m.a.start(96000);
        m.a.rechneBis(90000);
        EXPECT_TRUE(ticks(m.a).empty());
        m.a.rechneBis(96000);
        ASSERT_EQ(ticks(m.a).size(), 1u);
        EXPECT_EQ(ticks(m.a)[0], 96000);
        Takt k;
        k.position = 100000;
        m.a.taktMelden(k); // not playing, no edge
        m.a.rechneBis(120000);
        // 24000 samples after the start are 192 ticks, plus the one at the start.
        EXPECT_EQ(ticks(m.a).size(), 193u);
        if (f.ende == 0) {
            m.a.stopp();
        } else {
            // A report stops the transport on the change from playing to stopped, so a playing
            // report has to come first.
            k.laeuft = true;
            m.a.taktMelden(k);
            k.laeuft = false;
            m.a.taktMelden(k);
        }
        // The next tick would be at 120125, so this bound lets the stop act before another one can
        // run.
        m.a.rechneBis(120100);
        EXPECT_EQ(zaehle(m.a, "run", "0"), 1);
        m.a.rechneBis(200000);
        EXPECT_EQ(ticks(m.a).size(), 193u);
    }
}

TEST(AmbletTransport, StopHoldsUntilTheHostStopsThenTheNextPlayStartsLater)
{
    Motor m;
    m.a.spurAnlegen(-1);
    Takt k;
    k.laeuft = true;
    k.position = 0;
    m.a.taktMelden(k);
    m.a.rechneBis(8000);
    ASSERT_FALSE(ticks(m.a).empty());
    // A start seen in a report begins 7200 samples, or 150 ms, after the reported position, unlike
    // start(), which ticks right at its own.
    EXPECT_EQ(ticks(m.a)[0], 7200);
    m.a.stopp();
    m.a.rechneBis(20000);
    const std::size_t n = ticks(m.a).size();
    // The host still reports playing, but without a change from stopped to playing this must not
    // undo the stop.
    k.position = 30000;
    m.a.taktMelden(k);
    m.a.rechneBis(40000);
    EXPECT_EQ(ticks(m.a).size(), n);
    k.laeuft = false;
    k.position = 40000;
    m.a.taktMelden(k);
    m.a.rechneBis(45000);
    k.laeuft = true;
    k.position = 50000;
    m.a.taktMelden(k);
    m.a.rechneBis(60000);
    const std::vector<int64_t> t = ticks(m.a);
    ASSERT_GT(t.size(), n);
    // 50000 plus the same 7200 samples.
    EXPECT_EQ(t[n], 57200);
    EXPECT_EQ(zaehle(m.a, "run", "1"), 2);
}

TEST(AmbletTransport, AReportWithoutTempoKeepsTheTempo)
{
    Motor m;
    m.a.spurAnlegen(-1);
    Takt k;
    // Tempo 0 is taken as no tempo, so ticks stay 125 samples apart and tick 2 is 250 after tick
    // 0.
    k.tempo = 0;
    k.laeuft = true;
    m.a.taktMelden(k);
    m.a.rechneBis(8000);
    const std::vector<int64_t> t = ticks(m.a);
    ASSERT_GE(t.size(), 3u);
    EXPECT_EQ(t[0], 7200);
    EXPECT_EQ(t[2], 7450);
    EXPECT_EQ(zaehle(m.a, "tempo", "120"), 1);
    EXPECT_EQ(m.a.auswerten(0, "__tempo"), "120");
}

TEST(AmbletScheduler, TasksBeforeTheTickLowerTracksFirst)
{
    Motor m;
    for (int i = 0; i < 6; ++i)
        m.a.spurAnlegen(-1);
    m.a.rechneBis(0);
    // Empties the bus text, so that what is read below comes from this run alone.
    m.a.busAus();
    // Sample 3000 is 62.5 ms and tick 24 at 120 BPM.
    m.a.rufe(5, "plane", {"62.5", "b"});
    m.a.rufe(2, "plane", {"62.5", "a"});
    m.a.rufe(0, "tu", {"posMelde = 24"});
    m.a.start(0);
    // One sample short of the due time, nothing may have been sent.
    m.a.rechneBis(2999);
    EXPECT_EQ(m.a.busAus(), "");
    m.a.rechneBis(3000);
    EXPECT_EQ(m.a.busAus(), "2\ttask 2 a\n5\ttask 5 b\n0\tpos 0 24\n");
}

TEST(AmbletScheduler, NothingDueStillMovesTheClockAndItNeverGoesBack)
{
    Motor m;
    m.a.spurAnlegen(-1);
    m.a.rechneBis(5000);
    m.a.rufe(0, "tu", {"1"});
    // A bound behind the clock still runs waiting commands, but at the time already reached, 5000
    // / 48 or about 104.1667 ms.
    m.a.rechneBis(100);
    const std::vector<Zeile> p = protokoll(m.a);
    ASSERT_EQ(p.back().name, "tu");
    EXPECT_NEAR(p.back().ms, 5000 / 48.0, 1e-4);
    // A task due later than the bound waits; one due at a bound runs there.
    m.a.rufe(0, "plane", {"10", "x"});
    m.a.rechneBis(5479);
    EXPECT_EQ(m.a.busAus(), "");
    m.a.rechneBis(5480);
    EXPECT_EQ(m.a.busAus(), "0\ttask 0 x\n");
}

TEST(AmbletBruecke, BendRangeVelocityAndPitchOfNotes)
{
    Motor m;
    m.a.spurAnlegen(-1);
    // Bend 12288 on channel 2, a note; RPN 0/0 range 2 + 50/100; a note;
    // velocity 0, 200 and pitch 130.
    m.a.rufe(0, "midi",
             {"226", "0", "96", "146", "60", "100", "178", "101", "0", "178", "100", "0", "178", "6", "2", "178",
              "38", "50", "146", "62", "100", "144", "61", "0", "144", "63", "200", "144", "130", "5"});
    m.a.rechneBis(10);
    // Controllers and bends make no records of their own, so the five notes are all there is.
    const std::vector<Note> n = alle(m.a, 0, 11);
    ASSERT_EQ(n.size(), 5u);
    EXPECT_EQ(n[0].art, Note::An);
    EXPECT_EQ(n[0].kanal, 2);
    // Bend 96 * 128 = 12288 is half way up from the centre 8192, and half of the initial range of
    // 48 is 24. With the range set to 2.5 the same bend gives 1.25.
    EXPECT_FLOAT_EQ(n[0].wert, 24.0f);
    EXPECT_EQ(n[0].zeit, 0);
    EXPECT_FLOAT_EQ(n[1].wert, 1.25f);
    // A note-on with velocity 0 is written as a note-off, which is why four ons and one off are
    // counted.
    EXPECT_EQ(n[2].art, Note::Aus);
    EXPECT_EQ(n[2].hoehe, 61);
    EXPECT_EQ(n[3].staerke, 127);
    EXPECT_EQ(n[4].hoehe, 127);
    EXPECT_EQ(m.a.statistik().notenAn, 4);
    EXPECT_EQ(m.a.statistik().notenAus, 1);
    // Both notes on channel 2 still sound, so this bend is counted; the first one came before
    // them.
    m.a.rufe(0, "midi", {"226", "0", "64"});
    m.a.rechneBis(10);
    EXPECT_EQ(m.a.statistik().bendBeiKlang, 1);
}

TEST(AmbletBruecke, AllNotesOffWritesOneOffPerOutstandingNoteButNoneWhileMuted)
{
    Motor m;
    m.a.spurAnlegen(-1);
    m.a.rufe(0, "midi", {"145", "60", "100", "145", "60", "100", "145", "60", "100", "177", "123", "0"});
    m.a.rechneBis(0);
    std::vector<Note> n = alle(m.a, 0, 1);
    // Three ons of one pitch need three offs, since notes are counted per pitch and channel and
    // not just marked as on.
    ASSERT_EQ(n.size(), 6u);
    for (int i = 3; i < 6; ++i) {
        EXPECT_EQ(n[i].art, Note::Aus);
        EXPECT_EQ(n[i].hoehe, 60);
        EXPECT_EQ(n[i].kanal, 1);
    }
    // While "run 0" runs muted the counts are only cleared.
    m.a.rufe(0, "tu", {"aufNotiz = 2"});
    m.a.rufe(0, "midi", {"145", "60", "100", "145", "62", "100"});
    m.a.start(0);
    m.a.rechneBis(100);
    const int64_t aus = m.a.statistik().notenAus;
    m.a.stopp();
    m.a.rechneBis(200);
    EXPECT_EQ(m.a.statistik().notenAus, aus);
    // The muted stop already cleared the counts, so a second all notes off finds nothing to end.
    m.a.rufe(0, "midi", {"177", "123", "0"});
    m.a.rechneBis(300);
    EXPECT_EQ(m.a.statistik().notenAus, aus);
}

TEST(AmbletBruecke, AStopEndsHandedOutNotesFirstAndAcrossCalls)
{
    Motor m;
    m.a.spurAnlegen(-1);
    m.a.rufe(0, "midi", {"226", "0", "96", "146", "60", "100", "144", "64", "90"});
    m.a.rechneBis(0);
    // Fetching matters here: only notes that were handed out get an off from the stop.
    ASSERT_EQ(alle(m.a, 0, 1000).size(), 2u);
    m.a.rufe(0, "midi", {"144", "70", "90"}); // written before the stop is seen
    m.a.rechneBis(500);
    m.a.stopp();
    // The offs carry the time of the last bound, 1000, and repeat each note's channel and bend, so
    // a receiver can find the voice they end.
    std::vector<Note> n = alle(m.a, 0, 2000);
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0].hoehe, 60);
    EXPECT_EQ(n[0].art, Note::Aus);
    EXPECT_EQ(n[0].zeit, 1000);
    EXPECT_EQ(n[0].kanal, 2);
    EXPECT_FLOAT_EQ(n[0].wert, 24.0f);
    EXPECT_EQ(n[1].hoehe, 64);
    EXPECT_EQ(n[1].kanal, 0);
    EXPECT_FLOAT_EQ(n[1].wert, 0.0f);
    EXPECT_TRUE(alle(m.a, 0, 3000).empty()); // the old note 70 is never handed out
    m.a.rechneBis(2500);

    // Two sounding pitches and max 1: the flush takes two calls before the
    // new note is read.
    m.a.rufe(0, "midi", {"144", "50", "90", "144", "52", "90"});
    m.a.rechneBis(3000);
    ASSERT_EQ(alle(m.a, 0, 4000).size(), 2u);
    m.a.stopp();
    m.a.rechneBis(4000);
    // Written after rechneBis has seen the stop, so unlike note 70 this one must come through,
    // behind both offs.
    m.a.rufe(0, "midi", {"144", "55", "90"});
    m.a.rechneBis(4000);
    Note e;
    ASSERT_EQ(m.a.hole(0, 5000, &e, 1), 1);
    EXPECT_EQ(e.hoehe, 50);
    EXPECT_EQ(e.art, Note::Aus);
    ASSERT_EQ(m.a.hole(0, 5000, &e, 1), 1);
    EXPECT_EQ(e.hoehe, 52);
    EXPECT_EQ(e.zeit, 4000);
    ASSERT_EQ(m.a.hole(0, 5000, &e, 1), 1);
    EXPECT_EQ(e.hoehe, 55);
    EXPECT_EQ(e.art, Note::An);
    EXPECT_EQ(m.a.hole(0, 5000, &e, 1), 0);
}

TEST(AmbletBruecke, AFullRingDropsAndCountsAndLateEventsAreCounted)
{
    Motor m;
    m.a.spurAnlegen(-1);
    // The ring takes 8192 records. The eight beyond are dropped and appear in ueberlauf, not in
    // notenAn.
    m.a.rufe(0, "viele", {"8200"});
    m.a.rechneBis(0);
    EXPECT_EQ(m.a.statistik().ueberlauf, 8);
    EXPECT_EQ(m.a.statistik().notenAn, 8192);
    std::vector<Note> puffer(8192);
    EXPECT_EQ(m.a.hole(0, 1, puffer.data(), 8192), 8192);
    // An event due before the last bound is handed out late.
    m.a.hole(0, 500, puffer.data(), 1);
    m.a.rufe(0, "midi", {"144", "1", "1"});
    m.a.rechneBis(100);
    EXPECT_EQ(m.a.hole(0, 600, puffer.data(), 8), 1);
    // A late event is still delivered and just counted.
    EXPECT_EQ(m.a.statistik().spaet, 1);
    EXPECT_EQ(m.a.hole(-1, 600, puffer.data(), 8), 0);
    EXPECT_EQ(m.a.hole(0, 600, puffer.data(), 0), 0);
}

TEST(AmbletBruecke, BusMessagesReachEveryOtherTrackAndTheirAnswersToo)
{
    Motor m;
    for (int i = 0; i < 4; ++i)
        m.a.spurAnlegen(-1);
    m.a.rechneBis(0);
    m.a.rufe(2, "sende", {"hallo", "1"});
    m.a.rechneBis(0);
    for (int t = 0; t < 4; ++t) {
        const std::string g = m.a.auswerten(t, "gesehen.filter(function(s){return s.indexOf('fern')===0;}).join('|')");
        // The sender does not hear its own message, and the text "1" arrives as a number.
        EXPECT_EQ(g, t == 2 ? "" : "fern hallo #1") << t;
    }
    EXPECT_EQ(m.a.busAus(), "2\thallo 1\n");
    EXPECT_EQ(m.a.busAus(), "");

    // From outside every track hears it; a ping's answers go round too.
    m.a.rufe(0, "tu", {"gesehen = []"});
    m.a.busEin("  ping  2.5 ");
    m.a.rechneBis(0);
    // All four tracks answer the ping, but track 0 hears the three answers of the others.
    EXPECT_EQ(m.a.auswerten(0, "gesehen.join('|')"), "fern ping #2.5|fern pong #1|fern pong #2|fern pong #3");
    // One hallo and four pongs; the ping from outside is not counted.
    EXPECT_EQ(m.a.statistik().busNachrichten, 5);
}

TEST(AmbletFehler, AScriptThatFailsToLoadCountsAndItsTrackStaysAndTheTextIsCapped)
{
    // bang is hoisted and so exists although the script throws, but merke is nowhere defined, so
    // calling bang fails too.
    ambletfixtur::MitFixtur f("function bang() { merke(); }\nthrow new Error('kaputt');");
    Amblet a;
    a.protokollEin(true);
    EXPECT_EQ(a.anzahlParam(), 2); // the data loaded all the same
    EXPECT_EQ(a.anzahlPresets(), 0);
    EXPECT_EQ(a.spurAnlegen(0), 0);
    a.rechneBis(0);
    const Amblet::Statistik s = a.statistik();
    EXPECT_GE(s.jsFehler, 2); // the load, the read-back without KONFIG, bang
    EXPECT_NE(a.jsFehlerText().find("spur 0: laden amblet.js: Error: kaputt\n"), std::string::npos);
    EXPECT_NE(a.aufrufProtokoll().find("\tspur0\tbang\t\n"), std::string::npos);
    EXPECT_EQ(a.auswerten(0, "typeof bang"), "function");
    EXPECT_EQ(a.paramWert(0, "g_bend"), 2.0); // failed read-back: the start values
    // The 300 failing calls must raise the count to at least 600 while the text stays under 4200
    // bytes.
    for (int i = 0; i < 300; ++i)
        a.rufe(0, "bang", {});
    a.rechneBis(0);
    EXPECT_LT(a.jsFehlerText().size(), 4200u);
    EXPECT_GE(a.statistik().jsFehler, 600);
}

TEST(AmbletFehler, MissingTextsAreErrorsAndBadInputsAreIgnored)
{
    // Saved by hand, because MitFixtur takes null as a request for its own texts and cannot
    // install an empty table.
    qivtarn::AmbletTexte alt = qivtarn::ambletTexte();
    qivtarn::ambletTexte() = qivtarn::AmbletTexte{};
    {
        Amblet a;
        EXPECT_EQ(a.anzahlParam(), 0);
        a.spurAnlegen(-1);
        a.rechneBis(0);
        EXPECT_NE(a.jsFehlerText().find("spur 0: laden amblet_daten.json: text missing"), std::string::npos);
        a.setzeParam(0, nullptr, 1);
        a.midiEin(0, 0xE0, 1, 2);
        a.midiEin(9, 0x90, 1, 2);
        a.rufe(0, nullptr, {});
        a.busEin("   ");
        a.spurEntfernen(12);
        a.rechneBis(10);
        // A track without a usable script and a number out of range both give an empty list, so a
        // caller can parse the answer either way.
        EXPECT_EQ(a.bildAus(0), "[]");
        EXPECT_EQ(a.bildAus(8), "[]");
        EXPECT_EQ(a.auswerten(8, "1"), "");
    }
    qivtarn::ambletTexte() = alt;
}

TEST(AmbletFehler, RandomOutsideInputNeitherBreaksNorHoldsTheEngine)
{
    Motor m;
    m.a.protokollEin(false);
    m.a.spurAnlegen(-1);
    m.a.spurAnlegen(-1);
    // A fixed seed makes the sequence repeatable. It must not be 0, because shifts and xor would
    // then give 0 for ever.
    uint32_t x = 12345;
    auto zufall = [&] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    auto wort = [&] {
        std::string w;
        // Up to five bytes of any value, about a quarter of them digits so that some words read as
        // numbers. A zero byte cuts the word short where c_str() is passed on.
        const int n = zufall() % 6;
        for (int i = 0; i < n; ++i)
            w += static_cast<char>(zufall() % 4 == 0 ? '0' + zufall() % 10 : zufall() % 256);
        return w;
    };
    // NaN, infinities and extreme sizes could otherwise turn into an endless or zero tick length.
    const double tempi[] = {0, -120, 1e300, 1e-300, NAN, INFINITY, 5000, 90};
    const char* namen[] = {"midi", "sende", "fern", "pos", "__lauf", "nichts", "viele"};
    int64_t t = 0;
    std::vector<Note> puffer(300);
    for (int i = 0; i < 3000; ++i) {
        // -2 to 9, so numbers below, above and between the two existing tracks all occur.
        const int spur = static_cast<int>(zufall() % 12) - 2;
        switch (zufall() % 8) {
        case 0: m.a.busEin(wort() + " " + wort() + "\t" + wort()); break;
        case 1: m.a.midiEin(spur, static_cast<int>(zufall() % 300) - 20, static_cast<int>(zufall()), static_cast<int>(zufall())); break;
        case 2: {
            std::vector<std::string> w;
            for (int k = zufall() % 8; k > 0; --k)
                w.push_back(zufall() % 2 ? std::to_string(static_cast<int>(zufall() % 400) - 50) : wort());
            m.a.rufe(spur, namen[zufall() % 7], w);
            break;
        }
        case 3: m.a.setzeParam(spur, wort().c_str(), static_cast<double>(zufall()) - 1e9); break;
        case 4: m.a.setzePreset(spur, static_cast<int>(zufall())); break;
        case 5: {
            Takt k;
            k.tempo = tempi[zufall() % 8];
            k.laeuft = zufall() % 2;
            k.zaehler = static_cast<int>(zufall() % 40) - 10;
            k.nenner = static_cast<int>(zufall() % 40) - 10;
            // Up to 50000 samples before or after the clock, so reports also jump backwards.
            k.position = t + static_cast<int64_t>(zufall() % 100000) - 50000;
            m.a.taktMelden(k);
            break;
        }
        case 6: zufall() % 2 ? m.a.start(t + static_cast<int64_t>(zufall() % 20000) - 10000) : m.a.stopp(); break;
        default: m.a.hole(spur, t + static_cast<int64_t>(zufall() % 4000) - 2000, puffer.data(), static_cast<int>(zufall() % 300)); break;
        }
        // Nine of ten rounds just pile up, so commands meet each other before the engine works.
        if (i % 10 == 0) {
            t += zufall() % 2000;
            m.a.rechneBis(t);
        }
    }
    m.a.rechneBis(t + 48000);
    // Both contexts must still answer, and the first entry of track 1 shows that it was not made
    // anew.
    EXPECT_EQ(m.a.auswerten(0, "1 + 1"), "2");
    EXPECT_EQ(m.a.auswerten(1, "gesehen[0]"), "bang");
}

TEST(AmbletBruecke, TheBusTextStopsGrowingPastOneMegabyteButMessagesGoOn)
{
    Motor m;
    m.a.protokollEin(false);
    m.a.spurAnlegen(-1);
    m.a.spurAnlegen(-1);
    // A line is the track, a tab, "w", a space, 999 letters and a newline: 1004 bytes. 1100 of
    // them are 1104400, more than the limit.
    m.a.rufe(0, "tu", {"for (var i = 0; i < 1100; i++) outlet(1, 'w', new Array(1000).join('x'));"});
    m.a.rechneBis(0);
    const std::string text = m.a.busAus();
    EXPECT_GT(text.size(), 1048575u);
    // The line that crosses the limit is still written whole: 1044 lines are 1048176 bytes, and
    // 1045 are 1049180.
    EXPECT_LT(text.size(), 1048575u + 1010u);
    EXPECT_EQ(text.size() % 1004, 0u); // whole lines only
    EXPECT_EQ(m.a.statistik().busNachrichten, 1100);
    // The 1100 messages and the first bang: delivery does not depend on the full text.
    EXPECT_EQ(m.a.auswerten(1, "gesehen.length"), "1101");
}
