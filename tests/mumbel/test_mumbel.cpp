// Mumbel on its real scripts through its engine: the byte assembler, the
// track text and the engine state, the MPE voices, recording, the loop
// window, the profile and the data text, and every factory preset played.
#include "MumbelMotor.h"
#include "SeqProfile.h"
#include "Skalen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace qivvst;

namespace {

// A quarter note is 192 ticks (768 to a bar) and 24000 samples at this tempo, so 24000 / 192 =
// 125. Lateness follows from it: 12 ticks are 1500 samples, about 31 ms.
constexpr int64_t kTick = 125; // samples per tick at 120 bpm and 48 kHz
// Tick 0 lies this many samples into engine time, so tick k is reached at k * 125 + 28800, and
// tick 96 at sample 40800.
constexpr int64_t kStart = 28800;

// A started engine whose start-up MIDI has already been fetched, so a test counts only the events
// it causes itself. Tests use a fresh one wherever earlier state could hide a result.
struct Mum {
    MumbelMotor m;
    int64_t t = 0; // the last tick given
    Mum()
    {
        // EXPECT rather than ASSERT, because a fatal gtest assertion returns from its function and
        // cannot be used in a constructor.
        EXPECT_TRUE(m.bereit()) << m.letzterFehler();
        m.init();
        EXPECT_EQ(m.js("String(bereitet)"), "true") << m.letzterFehler();
        // Fetching empties the queue. Without this the 95 zone messages sent by init would come
        // first in each test's list and shift every index.
        m.holeMidi();
    }
    void lauf(bool an) { m.rufe("__run", {an ? "1" : "0"}); }
    // Ticks a..b, every `schritt`-th given, as the worker gives them.
    void ticks(int64_t a, int64_t b, int64_t schritt = 1)
    {
        // With a step above 1 the end tick may not be given: ticks(0, 6143, 4) stops at 6140, and
        // t then holds 6140. An empty range leaves t alone.
        for (int64_t k = a; k <= b; k += schritt) {
            // The engine time has to move before the position is given, since MIDI is stamped with
            // the engine time at the moment the script sends it.
            m.rechneBis(k * kTick + kStart);
            m.rufe("__pos", {std::to_string(k)});
            t = k;
        }
    }
    void harfe(const char* art, double x, double y, bool shift = false)
    {
        m.rufe("harfe", {art, std::to_string(x), std::to_string(y), shift ? "1" : "0"});
    }
    std::string status() { return m.js("String(__bild.status)"); }
    // Evaluates a script expression and returns its text. Callers wrap numbers, null and objects
    // in String() or JSON.stringify() to get a text they can compare.
    std::string s(const std::string& a) { return m.js(a.c_str()); }
};

// Compares the upper four bits only, so events of one kind are kept from all channels and in their
// order. A note-on with velocity 0 would still count as 0x90 here.
std::vector<SeqMidi> nur(const std::vector<SeqMidi>& l, int art)
{
    std::vector<SeqMidi> r;
    for (const auto& x : l)
        if ((x.status & 0xF0) == art)
            r.push_back(x);
    return r;
}

// Every note-on has its note-off on its channel, and no channel holds two notes.
void pruefeMpe(const std::vector<SeqMidi>& l, const std::string& wer)
{
    // Keys are channel numbers from 0, as in the status byte. The messages below add 1 to show
    // them as MIDI channels 1 to 16.
    std::map<int, int> klingt; // channel -> note
    for (const auto& x : l) {
        const int k = x.status & 0x0F, art = x.status & 0xF0;
        if (art == 0x90 && x.daten2 > 0) {
            // Channel index 0 is MIDI channel 1, the master channel of the MPE zone, which must
            // carry no notes. ASSERT leaves only this helper; the calling test runs on.
            ASSERT_GE(k, 1) << wer;
            EXPECT_EQ(klingt.count(k), 0u) << wer << " channel " << k + 1 << " holds two notes";
            klingt[k] = x.daten1;
        } else if (art == 0x80 || (art == 0x90 && x.daten2 == 0)) {
            // Has to stop here, because klingt[k] on a silent channel would create an entry with
            // note 0 and the next check would compare against that.
            ASSERT_EQ(klingt.count(k), 1u) << wer << " note-off without note on channel " << k + 1;
            EXPECT_EQ(klingt[k], x.daten1) << wer;
            klingt.erase(k);
        }
    }
    // Holds only if the caller stopped playback, released the harp or called panic() before
    // fetching the list; a note still held at that moment is reported here.
    EXPECT_TRUE(klingt.empty()) << wer << ": " << klingt.size() << " notes left sounding";
}

// A gesture of three separate notes and a legato glide on the current track,
// recorded over one 1-bar loop without count-in, starting from tick 0.
void nimmAuf(Mum& a, int64_t ab)
{
    // The fixed tick offsets below depend on these two settings: a loop of 768 ticks, and a take
    // that begins at the next bar line.
    a.m.setzeParam("v_laenge", 0);
    a.m.setzeParam("v_vorz", 0);
    // The transport must run before "aufnehmen" is called, otherwise the script refuses to record
    // and only sets a status text.
    a.lauf(true);
    a.ticks(ab, ab);
    a.m.rufe("aufnehmen", {});
    // The first bar line strictly after ab: 100 gives 768, and 0 also gives 768, because a tick on
    // a bar line counts as inside the bar it opens.
    const int64_t start = (ab / 768 + 1) * 768;
    a.ticks(ab + 1, start + 10);
    a.harfe("down", 0.10, 0.8);
    a.ticks(start + 11, start + 150);
    a.harfe("up", 0.10, 0.0);
    a.ticks(start + 151, start + 200);
    a.harfe("down", 0.30, 0.5);
    a.ticks(start + 201, start + 300);
    a.harfe("drag", 0.45, 0.6);
    a.ticks(start + 301, start + 400);
    a.harfe("up", 0.45, 0.0);
    a.ticks(start + 401, start + 450);
    a.harfe("down", 0.2, 0.6);
    // Ten drags with shift, 12 ticks apart, move x from 0.22 to 0.40 between start + 450 and start
    // + 570. The release below is at the x where the last drag ended.
    for (int i = 1; i <= 10; ++i) {
        a.ticks(a.t + 1, a.t + 12);
        a.harfe("drag", 0.2 + i * 0.02, 0.6, true);
    }
    a.harfe("up", 0.4, 0.0);
    // Runs 12 ticks past the loop end at start + 768, so the take closes by itself and callers
    // find the finished track.
    a.ticks(a.t + 1, start + 780);
}

} // namespace

TEST(Mumbel, ByteAssemblerKeepsRunningStatusAndSkipsRealTime)
{
    struct Fall {
        std::vector<int> bytes;
        std::vector<std::vector<int>> records;
    };
    // In order: data bytes without a new status reuse 0x90; a program change is complete after one
    // data byte; a lone clock byte gives nothing; data before the first status is dropped, and
    // 0xD1 then repeats with one byte each; real-time bytes inside a message do not disturb it; a
    // new status discards the half-finished 0x80 message.
    const Fall faelle[] = {
        {{0x90, 60, 100, 62, 90}, {{0x90, 60, 100}, {0x90, 62, 90}}},
        {{0xC0, 5}, {{0xC0, 5}}},
        {{0xF8}, {}},
        {{60, 100, 0xD1, 40, 41}, {{0xD1, 40}, {0xD1, 41}}},
        {{0xB0, 0xF8, 7, 0xFE, 100}, {{0xB0, 7, 100}}},
        {{0x80, 60, 0x90, 61, 5}, {{0x90, 61, 5}}},
    };
    for (const auto& f : faelle) {
        MidiSammler x;
        std::vector<SeqMidi> l;
        for (int b : f.bytes) {
            SeqMidi m;
            if (x.nimm(b, m))
                l.push_back(m);
        }
        ASSERT_EQ(l.size(), f.records.size()) << f.bytes.size();
        for (std::size_t i = 0; i < l.size(); ++i) {
            EXPECT_EQ(l[i].laenge, f.records[i].size());
            EXPECT_EQ(l[i].status, f.records[i][0]);
            EXPECT_EQ(l[i].daten1, f.records[i][1]);
            // Two-byte messages have no second data byte, so daten2 is compared only for records
            // of three.
            if (f.records[i].size() == 3) {
                EXPECT_EQ(l[i].daten2, f.records[i][2]);
            }
        }
    }
    // The script's outlet 0 goes through it, stamped with the engine time.
    Mum a;
    a.m.rechneBis(96000);
    // In hex these are 90 3C 64, then 3E 5A under running status, a clock byte F8, and C0 05. That
    // makes three messages, the clock byte adding none.
    a.m.js("outlet(0,144);outlet(0,60);outlet(0,100);outlet(0,62);outlet(0,90);outlet(0,248);outlet(0,192);outlet(0,5);");
    const auto l = a.m.holeMidi();
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[1].daten1, 62);
    EXPECT_EQ(l[2].laenge, 2);
    EXPECT_EQ(l[2].zeit, 96000);
}

TEST(Mumbel, TrackTextRoundTripsAndRejectsDamage)
{
    Mum a;
    // The points sit on the edges of the number format. x is stored as (x + 16) * 16 in two
    // base-64 digits, so -16 becomes 0 and 239.9375 becomes 4095, the largest value two digits
    // hold. Tick 767 is the last one of a one-bar loop.
    const char* spuren[] = {
        "{laenge:768,punkte:[]}",
        "{laenge:768,punkte:[{t:0,x:0,d:1,an:true,leg:false},{t:300,x:2.5,d:0.5,an:true,leg:true},"
        "{t:767,x:-16,d:0,an:false,leg:false}]}",
        "{laenge:6144,punkte:[{t:6000,x:239.9375,d:0.25,an:true,leg:false},{t:6100,x:12,d:0,an:false,leg:false}]}",
    };
    EXPECT_EQ(a.s("spurText(" + std::string(spuren[0]) + ")"), "M10000");
    for (const char* sp : spuren) {
        const std::string t = a.s("spurText(" + std::string(sp) + ")");
        EXPECT_EQ(a.s("spurText(spurLesen('" + t + "'))"), t) << sp;
        // Reading back gives rounded values, so the expected points are rounded the same way: x to
        // sixteenths and d to 63 steps. A d of 0.5 is 31.5 steps and comes back as 32/63.
        EXPECT_EQ(a.s("JSON.stringify(spurLesen('" + t + "').punkte)"),
                  a.s("JSON.stringify((" + std::string(sp) + ").punkte.map(function(q){return {t:q.t,"
                      "x:Math.round((q.x+16)*16)/16-16,d:Math.round(q.d*63)/63,an:q.an,leg:q.leg};}))"))
            << sp;
    }
    const std::string gut = a.s("spurText(" + std::string(spuren[1]) + ")");
    // Six characters of header, then seven for each of the three points: three for the tick, two
    // for x, one for d and one for the flags.
    ASSERT_EQ(gut.size(), 6u + 7 * 3);
    // The damage in turn: one character short, one too many, a character outside the alphabet in
    // the second x digit of the first point, another version mark, and a header cut after its
    // mark. Each must give null, not a partly read track.
    for (const std::string& kaputt : {gut.substr(0, gut.size() - 1), gut + "0", gut.substr(0, 10) + "!" + gut.substr(11),
                                      std::string("M2") + gut.substr(2), std::string("M1")})
        EXPECT_EQ(a.s("String(spurLesen('" + kaputt + "'))"), "null") << kaputt;
}

TEST(Mumbel, StateCarriesTheRecordedTrackAndRestoresItsNotes)
{
    Mum a;
    // With no track recorded the "tracks" key is left out altogether, not written as an empty
    // list.
    EXPECT_EQ(a.m.zustand(), "{\"v\":1,\"presets\":\"\"}");
    // The parameter counts from 0, so 1 selects the second track, which is kept in sdat2.
    a.m.setzeParam("v_spur", 1);
    nimmAuf(a, 100);
    EXPECT_NE(a.status().find("recorded"), std::string::npos) << a.status();
    const std::string z = a.m.zustand();
    const std::string spur = a.s("__SDAT.sdat2");
    ASSERT_GT(spur.size(), 6u);
    // The list has four comma-separated places. Empty tracks keep their commas, which is how track
    // 2 is still track 2 after loading.
    EXPECT_EQ(z, "{\"v\":1,\"presets\":\"\",\"tracks\":\"," + spur + ",,\"}");

    // The recorded loop plays back; a fresh engine with the state plays the same.
    auto spiel = [](Mum& x) {
        // Drops what the recording itself sent, so that only the notes of the played loop are
        // compared.
        x.m.holeMidi();
        x.lauf(false);
        x.ticks(x.t + 1, x.t + 1);
        x.lauf(true);
        // 3072 is 4 * 768, a bar line, so exactly one whole pass of the one-bar loop is played,
        // from its first tick to its last.
        x.ticks(3072, 3072 + 768 - 1);
        std::vector<std::vector<int>> r;
        for (const auto& n : nur(x.m.holeMidi(), 0x90))
            r.push_back({n.status, n.daten1, n.daten2});
        return r;
    };
    const auto eins = spiel(a);
    EXPECT_GE(eins.size(), 3u);
    Mum b;
    b.m.setzeZustand(z);
    EXPECT_EQ(b.s("__SDAT.sdat2"), spur);
    EXPECT_EQ(b.m.zustand(), z);
    b.t = 5000;
    const auto zwei = spiel(b);
    ASSERT_EQ(zwei.size(), eins.size());
    for (std::size_t i = 0; i < eins.size(); ++i)
        EXPECT_EQ(zwei[i][1], eins[i][1]) << i; // the same keys in the same order

    // Texts that fail the character check change nothing.
    for (const char* d : {"{\"tracks\":\"M1\\\"');x=1;('\"}", "{\"tracks\":\"M1 0000\"}", "{\"tracks\":\"\"}",
                          "{\"tracks\":\"M10", "", "{\"v\":1}"}) {
        // A new engine for each text, so that a state taken over from one cannot pass for the
        // result of the next.
        Mum c;
        c.m.setzeZustand(d);
        EXPECT_EQ(c.m.zustand(), "{\"v\":1,\"presets\":\"\"}") << d;
        EXPECT_EQ(c.m.jsFehler(), 0) << d << c.m.letzterFehler();
    }
    // Damaged copies of a good state: cut short or with bytes changed, each
    // is taken or refused whole, never a script error.
    std::mt19937 zufall(7);
    // The fixed seed gives the same damage in every run. Every third copy is cut to a random
    // length, possibly zero; the others get one to four random bytes written over them, so quotes
    // and control characters turn up too.
    for (int i = 0; i < 60; ++i) {
        std::string d = z;
        if (i % 3 == 0)
            d.resize(zufall() % d.size());
        else
            for (int k = 0; k < 1 + i % 4; ++k)
                d[zufall() % d.size()] = char(zufall() % 256);
        Mum c;
        c.m.setzeZustand(d);
        EXPECT_EQ(c.m.jsFehler(), 0) << c.m.letzterFehler();
        const std::string n = c.m.zustand();
        // rfind at position 0 tests the prefix only, since a damaged copy may or may not still
        // yield tracks after it.
        EXPECT_EQ(n.rfind("{\"v\":1,\"presets\":\"\"", 0), 0u) << n;
    }
    // A track that fails the length check stays empty; the others load.
    Mum c;
    // "M1000" is one character shorter than the header, so slot 1 is refused. The intact text
    // after the comma must still land in slot 2, and a list with fewer than four places is
    // accepted.
    c.m.setzeZustand("{\"tracks\":\"M1000," + spur + "\"}");
    EXPECT_EQ(c.s("String(spuren[1])"), "null");
    EXPECT_NE(c.s("String(spuren[2])"), "null");
}

TEST(Mumbel, TrackCountsFromOneInsideAndTheLoopWindowKeepsFivePercent)
{
    Mum a;
    a.m.setzeParam("v_spur", 2);
    // The script holds the value plus one, while wert() and the JSON below give the outer value.
    // Mixing the two addresses the neighbouring track.
    EXPECT_EQ(a.s("String(V.v_spur)"), "3");
    EXPECT_EQ(a.m.wert("v_spur"), 2);
    a.m.setzeParam("v_fa", 50);
    a.m.setzeParam("v_fb", 52);
    EXPECT_EQ(a.m.wert("v_fb"), 52); // the end just moved stays
    // An end of 52 leaves only 2 percent after a start of 50, so the start gives way: 52 - 5 = 47.
    EXPECT_EQ(a.m.wert("v_fa"), 47);
    // Here the start is the one moved, but 99 + 5 would pass 100. The end stops at 100 and the
    // start is held at 95.
    a.m.setzeParam("v_fa", 99);
    EXPECT_EQ(a.m.wert("v_fa"), 95);
    EXPECT_EQ(a.m.wert("v_fb"), 100);
    const std::string j = a.m.werteJson();
    EXPECT_NE(j.find("\"v_spur\":2"), std::string::npos) << j;
    EXPECT_NE(j.find("\"v_fa\":95"), std::string::npos) << j;
}

TEST(Mumbel, SixteenNotesUseChannelsTwoToSixteenAndStealTheOldest)
{
    Mum a;
    // A zone has 15 member channels, so the sixteenth note finds none free and has to take one
    // over.
    a.m.js("for (var i = 0; i < 16; i++) stimmeAn(60 + i, 0.5, 'p');");
    const auto l = a.m.holeMidi();
    const auto an = nur(l, 0x90);
    ASSERT_EQ(an.size(), 16u);
    std::set<int> kanaele;
    for (int i = 0; i < 15; ++i)
        kanaele.insert(an[i].status & 0x0F);
    EXPECT_EQ(kanaele.size(), 15u);
    EXPECT_EQ(*kanaele.begin(), 1);
    EXPECT_EQ(*kanaele.rbegin(), 15);
    EXPECT_EQ(an[15].status, an[0].status); // the oldest's channel
    const auto aus = nur(l, 0x80);
    // The single note-off belongs to the note that lost its channel; the other fifteen are still
    // sounding.
    ASSERT_EQ(aus.size(), 1u);
    EXPECT_EQ(aus[0].status & 0x0F, an[0].status & 0x0F);
    EXPECT_EQ(aus[0].daten1, 60);
    EXPECT_EQ(aus[0].daten2, 0);

    // Bend and velocity: a quarter tone at 48 semitones range, half pressure.
    struct Fall {
        double ton, druck;
        int bend, staerke;
    };
    // Bend is 8192 + offset / 48 * 8192 from the nearest key: 60.25 gives 42.7, so 8235; 59.6 is
    // key 60 less 0.4, so 8124; 61.0 needs none. The velocities fit 20 + 107 * druck, with 73.5
    // rounded to 74.
    for (const Fall f : {Fall{60.25, 0.5, 8235, 74}, Fall{61.0, 0.0, 8192, 20}, Fall{59.6, 1.0, 8124, 127}}) {
        Mum b;
        b.m.js(("stimmeAn(" + std::to_string(f.ton) + "," + std::to_string(f.druck) + ",'p')").c_str());
        const auto m = b.m.holeMidi();
        ASSERT_EQ(m.size(), 2u);
        // The bend goes out before the note-on, so the note starts at its own pitch instead of
        // sliding there from the channel's last bend.
        EXPECT_EQ(m[0].status & 0xF0, 0xE0);
        EXPECT_EQ(m[0].daten1 | (m[0].daten2 << 7), f.bend) << f.ton;
        EXPECT_EQ(m[1].daten2, f.staerke) << f.druck;
    }
    Mum c;
    c.m.setzeParam("v_bend", 0); // 12 semitones: a bend beyond it clamps
    // Drops anything the change of range sent, so the list below starts with the bend and note-on
    // of the new voice.
    c.m.holeMidi();
    c.m.js("var s = stimmeAn(60, 1, 'p'); s.leg = true; stimmeBend(s, 80);");
    const auto m = c.m.holeMidi();
    // Bend, note-on, second bend. From 60 to 80 is 20 semitones, beyond the range of 12, so the
    // 14-bit value stops at 16383 and does not wrap round.
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[2].daten1 | (m[2].daten2 << 7), 16383);
}

TEST(Mumbel, StartSendsTheMpeZoneAndPanicEndsEveryChannel)
{
    // Uses the engine directly, because Mum fetches and drops the very messages checked here.
    MumbelMotor m;
    ASSERT_TRUE(m.bereit()) << m.letzterFehler();
    m.init();
    const auto l = m.holeMidi();
    // Channel 1: RPN 6 with 15 members; channels 2..16: RPN 0 with 48; each closed.
    ASSERT_EQ(l.size(), 5u + 15 * 6);
    // The third of the five messages for channel 1 is controller 6, data entry, and carries the
    // number of member channels.
    EXPECT_EQ(l[2].status, 0xB0);
    EXPECT_EQ(l[2].daten1, 6);
    EXPECT_EQ(l[2].daten2, 15);
    for (int k = 1; k < 16; ++k) {
        // Six messages per member channel follow the first five: channel index 1 starts at 5,
        // index 15 at 89, and its last message is number 94 of 0 to 94.
        const SeqMidi* r = &l[5 + (k - 1) * 6];
        EXPECT_EQ(r[0].status, 0xB0 | k);
        EXPECT_EQ(r[1].daten2, 0);
        EXPECT_EQ(r[2].daten1, 6);
        EXPECT_EQ(r[2].daten2, 48);
        // Parameter number 127/127 is the null RPN. Sending it last keeps a later data entry from
        // changing the bend range by accident.
        EXPECT_EQ(r[4].daten2, 127);
        EXPECT_EQ(r[5].daten2, 127);
    }
    // The letter marks where a voice comes from: the "panik" command ends the 'p' voices and
    // leaves 'h' ones, while the script's panic() ends both and adds controller 123 on all 16
    // channels.
    m.js("stimmeAn(60, 1, 'p'); stimmeAn(64, 1, 'h');");
    m.holeMidi();
    m.rufe("panik", {});
    EXPECT_EQ(nur(m.holeMidi(), 0x80).size(), 1u); // the harp note stays
    m.js("panic()");
    const auto p = m.holeMidi();
    EXPECT_EQ(nur(p, 0x80).size(), 1u);
    int cc123 = 0;
    for (const auto& x : nur(p, 0xB0))
        cc123 += x.daten1 == 123;
    EXPECT_EQ(cc123, 16);
}

TEST(Mumbel, RecordingNeedsTheTransportAndKeepsAnEmptyTake)
{
    Mum a;
    a.m.rufe("aufnehmen", {});
    EXPECT_EQ(a.status(), "Start the transport first (Play in Live), then Record.");
    EXPECT_EQ(a.s("String(aufnahme)"), "null");

    // A take without a pressed point leaves the old track.
    nimmAuf(a, 0);
    const std::string alt = a.s("__SDAT.sdat1");
    a.m.rufe("aufnehmen", {});
    a.ticks(a.t + 1, a.t + 2 * 768);
    EXPECT_EQ(a.status(), "Nothing recorded: the track stays as it was.");
    EXPECT_EQ(a.s("__SDAT.sdat1"), alt);

    // Undo swaps with the previous content; clear empties; overdub takes the next empty track.
    a.m.rufe("clear", {});
    EXPECT_EQ(a.s("__SDAT.sdat1"), "");
    a.m.rufe("undo", {});
    EXPECT_EQ(a.s("__SDAT.sdat1"), alt);
    a.m.rufe("overdub", {});
    // 1 outside and 2 in the script are the same track, the second.
    EXPECT_EQ(a.m.wert("v_spur"), 1);
    EXPECT_EQ(a.s("String(aufnahme.spur)"), "2");

    a.m.rufe("speichern", {});
    EXPECT_EQ(a.status(), "Presets not saved: device path unknown.");
}

TEST(Mumbel, CountInAndTouchWhileWaiting)
{
    // Count-in: the take begins one bar after the next bar line; a touch
    // while waiting starts it at the current bar instead.
    Mum a;
    a.lauf(true);
    a.ticks(100, 100);
    a.m.rufe("aufnehmen", {});
    // From tick 100 the next bar line is 768, and the count-in bar puts the start at 1536. This
    // engine keeps its default settings, so count-in is on.
    EXPECT_EQ(a.s("String(aufnahme.start)"), "1536");
    a.ticks(101, 200);
    a.harfe("down", 0.5, 0.5);
    // Tick 200 lies in the bar from 0 to 767, so the start moves back to 0 and the touch is stored
    // at 200 - 0 = 200.
    EXPECT_EQ(a.s("String(aufnahme.start)"), "0");
    EXPECT_EQ(a.s("String(aufnahme.punkte[0].t)"), "200");
}

TEST(Mumbel, ProfileRowsPresetsAndScaleLibrary)
{
    const SeqProfil* p = seqProfilMumbel();
    ASSERT_NE(p, nullptr);
    // Each call returns the same object, so pointers into the profile can be compared.
    EXPECT_EQ(p, seqProfilMumbel());
    EXPECT_EQ(p->id, "mumbel");
    EXPECT_EQ(p->name, "MUMBEL");
    EXPECT_FALSE(p->startPreset);
    EXPECT_FALSE(p->grundSenden);
    // The order matters as well as the names: the groups and limits below are checked by position,
    // so a parameter inserted here shifts them all.
    const char* ids[] = {"v_lauf",    "v_laenge",   "v_spur",     "v_grundton", "v_folgen",  "v_vorz",   "v_haelt",
                         "v_eingang", "v_taste",    "v_bend",     "v_tuning",   "v_stumm1",  "v_stumm2", "v_stumm3",
                         "v_stumm4",  "v_versatz",  "v_weite",    "v_dehnen",   "v_richtung", "v_raster", "v_spiegel",
                         "v_glaetten", "v_streuen", "v_fa",       "v_fb",       "v_skala",   "v_okt"};
    ASSERT_EQ(p->params.size(), 27u);
    for (std::size_t i = 0; i < 27; ++i) {
        EXPECT_EQ(p->params[i].id, ids[i]);
        EXPECT_TRUE(p->params[i].gestuft);
        EXPECT_EQ(p->params[i].gruppe, i >= 11 && i <= 14 ? "TRACKS" : (i >= 15 && i <= 24 ? "PLAY" : "MAIN")) << i;
    }
    EXPECT_EQ(p->params[15].min, -24);
    EXPECT_EQ(p->params[24].vorgabe, 100);
    // The highest scale index, one less than the 409 names counted below.
    EXPECT_EQ(p->params[25].max, 408);
    EXPECT_EQ(p->params[26].min, -3);
    // The engine's own table agrees with the profile.
    Mum a;
    for (const auto& q : p->params) {
        EXPECT_EQ(a.s("SPEC['" + q.id + "'].name"), q.name);
        EXPECT_EQ(a.m.wert(q.id), q.vorgabe) << q.id;
    }

    ASSERT_EQ(p->presets.size(), 72u);
    EXPECT_EQ(p->presets[0], "Melodies \u00b7 Climb");
    EXPECT_EQ(p->presets[1], "Melodies \u00b7 Question and answer");
    EXPECT_EQ(p->presets[2], "Melodies \u00b7 Minor song");
    // A set drops duplicates, so the full size proves that no two presets share a name.
    EXPECT_EQ(std::set<std::string>(p->presets.begin(), p->presets.end()).size(), 72u);

    ASSERT_EQ(a.s("String(skalen.namen.length)"), "409");
    for (int i = 0; i < kAnzahlSkalen; ++i) {
        const Skala& s = kSkalen[i];
        const std::string k = std::to_string(i);
        ASSERT_EQ(a.s("new Dict('skalen').get('" + k + "::n')"), s.name) << i;
        // One entry more than the scale has steps: the last holds the period, which is compared on
        // its own after the loop.
        ASSERT_EQ(a.s("String(skalen.cents[" + k + "].length)"), std::to_string(s.stufen + 1)) << i;
        for (int j = 0; j < s.stufen; ++j)
            ASSERT_NEAR(std::stod(a.s("String(skalen.cents[" + k + "][" + std::to_string(j) + "])")), s.cents[j], 2e-3)
                << i;
        ASSERT_NEAR(std::stod(a.s("String(skalen.cents[" + k + "][" + std::to_string(s.stufen) + "])")), s.periode,
                    2e-3);
        ASSERT_FALSE(a.s("new Dict('skalen').get('" + k + "::b')").empty());
    }
    EXPECT_EQ(a.s("String(new Dict('skalen').get('409::n'))"), "null");
}

TEST(Mumbel, PresetSetsItsValuesAndTracks)
{
    Mum a;
    a.m.setzeParam("v_glaetten", 55);
    a.m.setzePreset(0);
    EXPECT_EQ(a.status(), "Preset loaded: Climb");
    EXPECT_EQ(a.m.wert("v_glaetten"), 0); // missing values take the defaults
    EXPECT_NE(a.s("__SDAT.sdat1"), "");
    a.m.setzePreset(2);
    EXPECT_EQ(a.m.wert("v_skala"), 1);
    // An index outside the list is ignored: preset 2 stays loaded, its status text stays, and no
    // script error is raised.
    a.m.setzePreset(999);
    EXPECT_EQ(a.status(), "Preset loaded: Minor song");
    EXPECT_EQ(a.m.jsFehler(), 0) << a.m.letzterFehler();
}

TEST(Mumbel, EveryPresetPlaysMpeNotesTheSameTwice)
{
    const int n = static_cast<int>(seqProfilMumbel()->presets.size());
    ASSERT_EQ(n, 72);
    for (int i = 0; i < n; ++i) {
        std::vector<std::vector<int>> runs[2];
        for (int lauf = 0; lauf < 2; ++lauf) {
            // A new engine for each run, so both start from the same state. Nothing left over from
            // the first run can make the second differ or agree.
            Mum a;
            a.m.setzePreset(i);
            a.m.holeMidi();
            a.lauf(true);
            a.ticks(0, 8 * 768 - 1, 4); // 8 bars at 120 bpm, four ticks per call
            // Stopping before the fetch lets the last note-offs into the list; pruefeMpe would
            // otherwise report the notes still held.
            a.lauf(false);
            const auto l = a.m.holeMidi();
            const std::string wer = seqProfilMumbel()->presets[i];
            pruefeMpe(l, wer);
            EXPECT_GE(nur(l, 0x90).size(), 4u) << wer;
            EXPECT_EQ(a.m.jsFehler(), 0) << wer << a.m.letzterFehler();
            EXPECT_EQ(a.status().rfind("Error", 0), std::string::npos) << wer << a.status();
            for (const auto& x : l)
                runs[lauf].push_back({int(x.zeit), x.status, x.daten1, x.daten2});
        }
        // The rows contain the sample time as well, so a note that only shifts between the runs
        // fails too.
        EXPECT_EQ(runs[0], runs[1]) << i;
    }
}

TEST(Mumbel, PlanTransformsThePass)
{
    // One track of two notes, degrees 0 and 4, at ticks 0 and 384 of a bar.
    const std::string spur = "{laenge:768,punkte:[{t:0,x:0,d:0.5,an:true,leg:false},{t:300,x:0,d:0,an:false,"
                             "leg:false},{t:384,x:4,d:0.5,an:true,leg:false},{t:700,x:4,d:0,an:false,leg:false}]}";
    struct Fall {
        std::map<std::string, double> werte;
        int pass;
        const char* plan; // [start, degree, length] of each note
    };
    // Mirroring swaps degrees 0 and 4. Width 2 and offset -3 turn 4 into 4 * 2 - 3 = 5. The
    // v_dehnen row halves all times. Backwards, a note starts at 768 less its old end, 768 - 700 =
    // 68; v_richtung 2 does this in pass 1 but not in pass 2. A window from 50 percent opens at
    // tick 384 and counts from there, so the second note starts at 0; one ending at 40 percent,
    // tick 307, excludes it.
    const Fall faelle[] = {
        {{}, 0, "[[0,0,300],[384,4,316]]"},
        {{{"v_spiegel", 1}}, 0, "[[0,4,300],[384,0,316]]"},
        {{{"v_weite", 2}, {"v_versatz", -3}}, 0, "[[0,-3,300],[384,5,316]]"},
        {{{"v_dehnen", 0}}, 0, "[[0,0,150],[192,4,158]]"},
        {{{"v_richtung", 1}}, 0, "[[68,4,316],[468,0,300]]"},
        {{{"v_richtung", 2}}, 1, "[[68,4,316],[468,0,300]]"},
        {{{"v_richtung", 2}}, 2, "[[0,0,300],[384,4,316]]"},
        {{{"v_fa", 50}}, 0, "[[0,4,316]]"},
        {{{"v_fb", 40}}, 0, "[[0,0,300]]"},
    };
    for (const auto& f : faelle) {
        Mum a;
        for (const auto& [k, v] : f.werte)
            a.m.setzeParam(k, v);
        // The track is put straight into the script's array, so neither recording nor the text
        // format plays a part in the result.
        const std::string e = "spuren[1]=" + spur + ";JSON.stringify(planen(1," + std::to_string(f.pass)
                              + ").liste.map(function(n){return [n.s,n.g,n.len];}))";
        EXPECT_EQ(a.s(e), f.plan) << e;
    }
    // Scatter is the same for a track and pass, different for another pass.
    Mum b;
    b.m.setzeParam("v_streuen", 100);
    const std::string e = "spuren[1]=" + spur + ";JSON.stringify([planen(1,0).liste,planen(1,0).liste,planen(1,1).liste])";
    const std::string j = b.s(e);
    const std::string p0 = b.s("spuren[1]=" + spur + ";JSON.stringify(planen(1,0).liste)");
    // j is a list of three plans, so its first plan begins after the opening bracket and must
    // equal the plan computed in a separate call.
    EXPECT_EQ(j.substr(1, p0.size()), p0);
    EXPECT_NE(b.s("JSON.stringify(planen(1,1).liste)"), p0);
}

TEST(Mumbel, MidiInputStartsAndStopsPlayback)
{
    Mum a;
    a.m.setzeParam("v_eingang", 1);
    a.m.setzeParam("v_taste", 1);
    a.m.setzeParam("v_lauf", 0);
    // The script receives MIDI one byte per call, and acts when the third byte completes the note.
    for (int b : {0x90, 64, 100})
        a.m.rufe("midi", {std::to_string(b)});
    EXPECT_EQ(a.m.wert("v_lauf"), 1);
    // The offset is counted from key 60, so key 64 gives 4.
    EXPECT_EQ(a.s("String(tasteVersatz)"), "4");
    for (int b : {0x80, 64, 0})
        a.m.rufe("midi", {std::to_string(b)});
    EXPECT_EQ(a.m.wert("v_lauf"), 0);
    a.m.setzeParam("v_haelt", 1);
    // The last three bytes are a note-on with velocity 0, which means release. With v_haelt on,
    // playback goes on after it.
    for (int b : {0x90, 30, 1, 0x90, 30, 0})
        a.m.rufe("midi", {std::to_string(b)});
    EXPECT_EQ(a.m.wert("v_lauf"), 1);
    // Key 30 is 30 below 60, and the offset is held at -24.
    EXPECT_EQ(a.s("String(tasteVersatz)"), "-24");
}

TEST(Mumbel, PositionCatchesUpAtMostSixteenTicksAndDropsLateNotes)
{
    Mum a;
    a.m.setzePreset(12); // Sixteenth pulse: a note every 48 ticks
    a.lauf(true);
    a.ticks(0, 0);
    a.m.holeMidi();
    // A jump of 40 ticks is more than is caught up, yet the count must end at 40. No note falls
    // between 1 and 40, so nothing is lost here.
    a.m.rechneBis(40 * kTick + kStart);
    a.m.rufe("__pos", {"40"});
    EXPECT_EQ(a.s("String(letzterT)"), "40");
    // Stops one tick short of the note at 48, so the next call is the one that has to deal with
    // it.
    a.ticks(41, 47);
    a.m.rufe("__pos", {"60"}); // tick 48 is 12 ticks (31 ms) late: dropped
    EXPECT_EQ(nur(a.m.holeMidi(), 0x90).size(), 0u);
    EXPECT_EQ(a.s("String(verloren)"), "1");
    // 36 ticks on from 60, but only the last sixteen, 81 to 96, are worked through; the note at 96
    // is among them.
    a.m.rufe("__pos", {"96"}); // 96 itself is on time
    EXPECT_EQ(nur(a.m.holeMidi(), 0x90).size(), 1u);
    // Backwards: the count keeps growing.
    a.m.rufe("__pos", {"10"});
    // The jump back to 10 counts as one further tick, 96 + 1 = 97. Negative and non-finite
    // positions below do not even do that.
    EXPECT_EQ(a.s("String(letzterT)"), "97");
    for (const char* x : {"-5", "NaN", "inf"})
        a.m.rufe("__pos", {x});
    EXPECT_EQ(a.s("String(letzterT)"), "97");
}

TEST(Mumbel, FollowsALeaderScaleOnlyWhileFollowing)
{
    Mum a;
    // The second word identifies the leader, the eighth is the period in cents and the ninth the
    // number of steps, here five, which follow it. The step at 0 is not sent; the script adds it.
    const std::vector<std::string> leiter = {"leiter", "1990000001", "0", "3", "1", "0", "50", "1200", "5",
                                             "200",    "400",        "700", "900", "1200", "QIV_Maestrel",
                                             "Maestrel_A", "Major_pentatonic"};
    a.m.rufe("fern", leiter);
    EXPECT_EQ(a.s("JSON.stringify(skala().stufen)"), "[0,200,400,700,900,1200]");
    // Degree 5 is a full 1200 cents above degree 0, which puts degree 0 at key 50. In the device's
    // own scale below, degree 1 is 62, a whole tone above 60.
    EXPECT_EQ(a.s("String(tonhoehe(5))"), "62");
    a.m.setzeParam("v_folgen", 0);
    EXPECT_EQ(a.s("String(skala().fremd)"), "false");
    EXPECT_EQ(a.s("String(tonhoehe(1))"), "62");
    a.m.setzeParam("v_folgen", 1);
    a.m.rufe("fern", {"leiterweg", "1990000001"});
    EXPECT_EQ(a.s("String(skala().fremd)"), "false");
    // Step counts of 0 and 129 are refused, as are messages with too few words. None of them may
    // leave a foreign scale in place.
    for (const auto& kaputt : std::vector<std::vector<std::string>>{{"leiter", "5", "0", "3", "1", "0", "50", "1200", "0"},
                                                                     {"leiter", "5", "0", "3", "1", "0", "50", "1200", "129"},
                                                                     {"leiter", "x"}, {"puls"}, {"taktgeber"}}) {
        a.m.rufe("fern", kaputt);
        EXPECT_EQ(a.s("String(skala().fremd)"), "false");
    }
    // A period beyond the key range would send the harp's pitches far out and
    // fold them back an octave at a time (for 1e400 without end): refused.
    auto mitPeriode = [&](const char* p) {
        std::vector<std::string> w = leiter;
        // Word 7, counted from 0, is the period; all other words stay valid, so a refusal can only
        // come from it.
        w[7] = p;
        return w;
    };
    for (const char* p : {"0", "-1200", "0.5", "12701", "99999999999", "1e400", "NaN"}) {
        a.m.rufe("fern", mitPeriode(p));
        EXPECT_EQ(a.s("String(skala().fremd)"), "false") << p;
        a.harfe("down", 1.0, 0.5);
        a.harfe("up", 1.0, 0.5);
    }
    // 12700 cents is 127 semitones, the whole key range, and the largest period taken; 12701 is
    // refused above. As the steps end at 1200, the period is appended as a further step.
    a.m.rufe("fern", mitPeriode("12700"));
    EXPECT_EQ(a.s("JSON.stringify(skala().stufen)"), "[0,200,400,700,900,1200,12700]");
    a.harfe("down", 1.0, 0.5);
    a.harfe("up", 1.0, 0.5);
    // This is the first fetch in the test, so it covers every harp touch above, those after
    // refused periods included.
    pruefeMpe(a.m.holeMidi(), "periods");
    EXPECT_EQ(a.m.jsFehler(), 0) << a.m.letzterFehler();
}

TEST(Mumbel, ClockPulsesPlayTheNextNoteGroup)
{
    Mum a;
    a.m.setzePreset(0); // Climb: sixteen notes per two bars on track 1
    // Silences the second track, so each pulse is answered by notes of track 1 alone and the count
    // below is exact.
    a.m.setzeParam("v_stumm2", 1);
    a.lauf(true);
    a.ticks(0, 10);
    a.m.rufe("fern", {"taktgeber", "4242", "1"});
    a.m.holeMidi();
    // At sixteen notes per two bars the grid would play at ticks 96, 192, 288 and 384 here, so
    // silence shows that the clock has taken over.
    a.ticks(11, 400);
    EXPECT_EQ(nur(a.m.holeMidi(), 0x90).size(), 0u); // the tick grid is off
    for (int i = 0; i < 3; ++i) {
        a.m.rufe("fern", {"puls", "4242", "240", "0", "100"});
        a.ticks(a.t + 1, a.t + 120);
    }
    const auto an = nur(a.m.holeMidi(), 0x90);
    ASSERT_EQ(an.size(), 3u);
    EXPECT_LT(an[0].daten1, an[1].daten1); // the climb goes on, pulse by pulse
    EXPECT_LT(an[1].daten1, an[2].daten1);
    // With its clock gone the device returns to the tick grid by itself, without a new start.
    a.m.rufe("fern", {"taktgeber", "4242", "0"});
    a.ticks(a.t + 1, a.t + 400);
    EXPECT_GE(nur(a.m.holeMidi(), 0x90).size(), 2u);
}

TEST(Mumbel, ForeignWordsAndGesturesNeverBreakTheScript)
{
    // Peer messages and page commands with random kinds and words.
    const char* arten[] = {"leiter", "dirigent", "leiterweg", "weg", "frage", "wechsel", "stimmung", "grund",
                           "preset", "stumm", "taktgeber", "puls", "taktfrage", "muster_frage", "muster_hol",
                           "takthoerer", "folgeweg", "x"};
    const char* worte[] = {"", "0", "1", "-1", "3", "129", "1e400", "NaN", "*", "QIV_Mumbel", "abc", "1200", "700",
                           "0.5", "99999999999", "-24"};
    std::mt19937 zufall(11);
    Mum a;
    a.lauf(true);
    for (int i = 0; i < 400; ++i) {
        // 18 and the 16 below are the lengths of the two lists. A word added to a list is never
        // drawn until its number is raised as well.
        std::vector<std::string> w = {arten[zufall() % 18]};
        const int n = int(zufall() % 14);
        for (int k = 0; k < n; ++k)
            w.push_back(worte[zufall() % 16]);
        a.m.rufe("fern", w);
        const char* gesten[] = {"down", "drag", "up", "x"};
        // Touches come in any order, so a drag or release without a press and a second press
        // without a release occur too. x and y cover 0 to 1 with both ends.
        a.harfe(gesten[zufall() % 4], double(zufall() % 1000) / 999.0, double(zufall() % 1000) / 999.0, zufall() % 2);
        a.ticks(a.t + 1, a.t + 3);
    }
    EXPECT_EQ(a.m.jsFehler(), 0) << a.m.letzterFehler();
    EXPECT_EQ(a.status().rfind("Error", 0), std::string::npos) << a.status();
    // Ends whatever the random touches left sounding; the fetch that follows returns the MIDI of
    // all 400 rounds for the channel check.
    a.m.js("panic()");
    pruefeMpe(a.m.holeMidi(), "fuzz");
}
