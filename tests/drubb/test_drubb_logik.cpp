// The Drubb logic thread with a script in it, rendered offline so that runs
// repeat exactly: the clock handed to the script, context restarts, the
// script's notes and bends, stopping, bus words, a runaway script, and the
// figure script's own playing.
#include "dev_drubb.h"
#include "dev_drubb_intern.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <map>
#include <mutex>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using qivvst::K_drubb;

// Records every call in its status line, which the display carries.
const char* const kSpur = R"JS(
var KONFIG = { params: Object.keys(__PRESETS.std), std: __PRESETS.std };
var __log = [];
function log(t) { __log.push(t); sag("bild", "rt", "status", __log.join(" ")); }
function p() {}
function bang() { log("bang"); }
function run(v) { log("run:" + v); }
function tempo() {}
function pos(n) { log("pos:" + n); }
function panik() { log("panik"); }
function msg_int(b) { log("midi:" + b); }
function pwahl(n) { log("pwahl:" + n); }
function fern() {
    var a = Array.prototype.slice.call(arguments);
    log("fern:" + a.map(function (x) { return typeof x === "number" ? "#" + x : x; }).join(","));
}
function waehle(n) { log("waehle:" + n); }
// A bend then a note on and off, at the first tick.
function noten() { outlet(0, 226); outlet(0, 0); outlet(0, 80); outlet(0, 146); outlet(0, 50); outlet(0, 90);
                   outlet(0, 130); outlet(0, 50); outlet(0, 0); }
)JS";

// Drives one device the way a host would: it hands over the transport, renders, and moves its own
// song position on, counted in quarter notes. It also puts a script in place for the time the
// device lives.
struct Lauf {
    std::unique_ptr<K_drubb> k;
    std::vector<float> L, R;
    double pos = 0;
    explicit Lauf(const std::string& skript, int m = 480)
    {
        // The replacement script is a static member shared by all devices, so it must be set
        // before the device is made.
        K_drubb::ersatzFigur = skript;
        auto kern = qivvst::macheKern_drubb();
        // Ownership moves from the pointer to the general interface into one of the concrete type,
        // which the tests need for the calls that only this device has.
        k.reset(static_cast<K_drubb*>(kern.release()));
        k->vorbereiten(m);
        k->setzeOffline(true);
        k->extra("log", "1");
        L.assign(size_t(m), 0.0f);
        R.assign(size_t(m), 0.0f);
    }
    ~Lauf()
    {
        // The device goes first, so that it is gone before the shared script is emptied for the
        // next test.
        k.reset();
        K_drubb::ersatzFigur.clear();
    }
    // The position handed over is that of the block's first frame, so it moves on only after
    // rendering. At 120 bpm 480 frames add 0.02 quarter notes. It advances with the transport
    // stopped too, and n must not exceed the size given to the constructor.
    void block(int n = 480, bool spielt = true, double bpm = 120)
    {
        k->setzeTransport4(spielt, bpm, pos, 4);
        k->rechne(L.data(), R.data(), n);
        pos += double(n) / 48000.0 * bpm / 60.0;
    }
    std::string status() const
    {
        const std::string a = k->anzeige();
        const size_t s = a.find("\"status\":\"");
        if (s == std::string::npos) return {};
        // The key with its quotes and colon is 10 characters long, so the text starts right behind
        // it and runs to the next quote. Status texts must therefore contain no quote of their
        // own.
        return a.substr(s + 10, a.find('"', s + 10) - s - 10);
    }
};

// The search goes on one character after each hit, so overlapping matches count too: \"aa\" occurs
// twice in \"aaa\".
int zaehle(const std::string& t, const std::string& w)
{
    int n = 0;
    for (size_t p = t.find(w); p != std::string::npos; p = t.find(w, p + 1)) ++n;
    return n;
}

// Note log records: time, on, pitch, velocity, channel, bend.
struct Eintrag {
    double t, an, h, v, kanal, b;
};

// Parses the note log from its text form. Reading also takes the entries out of the log, so a
// second call returns just what was played since; some tests call it only to start from an empty
// log.
std::vector<Eintrag> noten(K_drubb& k)
{
    std::vector<Eintrag> r;
    const std::string s = k.hole(1);
    // The search starts at index 1 to pass over the outer bracket, and a record counts only if all
    // six numbers can be read.
    for (size_t p = s.find("[", 1); p != std::string::npos; p = s.find("[", p + 1)) {
        Eintrag e{};
        if (std::sscanf(s.c_str() + p, "[%lf,%lf,%lf,%lf,%lf,%lf]", &e.t, &e.an, &e.h, &e.v, &e.kanal, &e.b) == 6)
            r.push_back(e);
    }
    return r;
}

TEST(DrubbLogik, TicksPerBlockAndJumps)
{
    Lauf l(kSpur);
    l.block();
    // The first block runs the ticks up to its end, one output delay on and
    // the two ticks each note of the figure comes after its own.
    std::string soll = "bang run:1";
    // A quarter note has 192 ticks and lasts 24000 frames at 120 bpm, so a block of 480 frames
    // spans 3.84 ticks. The output delay and the two ticks are added on top, which means the bound
    // follows the delay the device reports.
    for (int n = 0; double(n) < double(480 + l.k->verzoegerung()) * 192.0 / 24000.0 + 2; ++n)
        soll += " pos:" + std::to_string(n);
    EXPECT_EQ(l.status(), soll);
    for (int i = 0; i < 5; ++i) l.block();
    // Both searches must hit the same place: the first pos:3 has to open an unbroken run of ticks,
    // with none left out or repeated at the block borders.
    EXPECT_EQ(l.status().find("pos:3 pos:4 pos:5 pos:6 pos:7 pos:8"), l.status().find("pos:3")) << l.status();
    // 30 quarter notes ahead: the count restarts at the new place.
    l.pos += 30;
    // Six blocks and the jump put the position at 30.12 quarter notes, or 5783.04 ticks. The first
    // whole tick there is 5784, and 5783 must not be played.
    const double S = l.pos * 192;
    for (int i = 0; i < 5; ++i) l.block();
    const std::string t = l.status();
    const std::string neu = "pos:" + std::to_string(int64_t(std::ceil(S)));
    EXPECT_NE(t.find(neu), std::string::npos) << t;
    // The trailing space ends the number, so that a longer tick number beginning with the same
    // digits does not match.
    EXPECT_EQ(t.find("pos:" + std::to_string(int64_t(std::ceil(S)) - 1) + " "), std::string::npos);
    // 1.5 ticks back: it goes on where it was.
    const std::string letzt = t.substr(t.rfind("pos:") + 4);
    l.pos -= 1.5 / 192 + 480.0 / 48000.0 * 2; // the block after this starts 1.5 ticks before the last tick's end
    // If the last tick was 100, this gives 99.5 ticks: 1.5 before tick 101, which is due next. So
    // small a step back must not count as a jump.
    l.pos = (std::stod(letzt) - 1.5 + 1) / 192;
    for (int i = 0; i < 5; ++i) l.block();
    // The last tick must be followed directly by its successor, which shows that nothing was
    // played twice after the step back.
    EXPECT_NE(l.status().find("pos:" + letzt + " pos:" + std::to_string(std::stoll(letzt) + 1)), std::string::npos);
}

TEST(DrubbLogik, EarlierBlockTimeRestartsTheContext)
{
    Lauf l(kSpur);
    for (int i = 0; i < 6; ++i) l.block();
    EXPECT_EQ(zaehle(l.status(), "bang"), 1);
    l.k->vorbereiten(480); // block time back to 0: a fresh context
    l.pos = 0;
    for (int i = 0; i < 6; ++i) l.block();
    // The log lives in the script's context, so a fresh context starts it over. Searching
    // backwards from index 0 tests that the status begins with this text.
    EXPECT_EQ(l.status().rfind("bang run:1 pos:0 pos:1", 0), 0u) << l.status();
}

TEST(DrubbLogik, BendThenNotesAndStopping)
{
    // The added code replaces the script's own pos function by one that still logs and also sends
    // the MIDI bytes at tick 0.
    Lauf l(std::string(kSpur) + "var __n = 0; pos = function (n) { log('pos:' + n); if (n === 0) noten(); };");
    for (int i = 0; i < 6; ++i) l.block();
    const auto e = noten(*l.k);
    // The bend makes no record of its own; it is carried by the note-on that follows it on the
    // same channel.
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].an, 1);
    EXPECT_EQ(e[0].h, 50);
    EXPECT_EQ(e[0].kanal, 2);
    // The bend bytes 0 and 80 give 80 * 128 = 10240, which is 2048 above the centre of 8192, or a
    // quarter of the way up. Twelve semitones thus correspond to a full range of 48.
    EXPECT_NEAR(e[0].b, 12.0, 1e-4);
    EXPECT_EQ(e[1].an, 0);
    EXPECT_EQ(e[1].b, 0);
    // The figure switch off while playing stops the script and silences the engine.
    l.k->setzeParam(qivtarn::drubb::kPatAn, 0);
    // These ten blocks give the script time to stop and the voice time to fade before the silence
    // is measured.
    for (int i = 0; i < 10; ++i) l.block();
    EXPECT_NE(l.status().find("run:0 panik"), std::string::npos) << l.status();
    double s = 0;
    for (int i = 0; i < 20; ++i) {
        l.block();
        for (float x : l.L) s += std::fabs(x);
    }
    EXPECT_LT(s, 1e-3);
}

TEST(DrubbLogik, BusWordsAndPageCalls)
{
    Lauf l(kSpur);
    l.k->busEin({"leiter", "1990000001", "0", "3", "-2.5", "", "QIV_Maestrel"});
    l.k->extra("fn", "waehle 3");
    for (int i = 0; i < 6; ++i) l.block();
    const std::string t = l.status();
    // Words that read as numbers reach the script as numbers, which it logs with a #. The empty
    // word stays an empty text in its place, so the words after it keep their positions.
    EXPECT_NE(t.find("fern:leiter,#1990000001,#0,#3,#-2.5,,QIV_Maestrel"), std::string::npos) << t;
    EXPECT_NE(t.find("waehle:3"), std::string::npos) << t;
}

// The limit counts the script's CPU time, so the check does too: a busy
// machine must not make the test fail.
double prozessSekunden()
{
    // This clock adds up the CPU time of all threads in the process, so it includes the script
    // although that runs on the logic thread.
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

TEST(DrubbLogik, RunawayScriptIsStopped)
{
    // The endless loop waits for swing to be exactly 5, so the script starts normally and hangs
    // only when the test sets that value.
    Lauf l(std::string(kSpur) + "p = function (id, v) { if (id === 'swing' && v === 5) for (;;) {} };");
    l.block();
    const double a = prozessSekunden();
    l.k->setzeParam(qivtarn::drubb::kMusterAb + 2, 5); // swing
    l.block();
    const double s = prozessSekunden() - a;
    EXPECT_LT(s, 2.0) << s;
    for (int i = 0; i < 5; ++i) l.block();
    // Ticks must still reach the script afterwards: only the call that hung is cut off, and the
    // figure goes on.
    EXPECT_NE(l.status().find("pos:8"), std::string::npos) << l.status();
}

// The built-in figure script with its defaults.
TEST(DrubbFigur, DefaultsPlayTheRootOnEveryEighth)
{
    Lauf l("");
    for (int i = 0; i < 200; ++i) l.block(); // 2 s
    const auto e = noten(*l.k);
    std::vector<Eintrag> an;
    for (const auto& x : e)
        if (x.an == 1) an.push_back(x);
    // Two seconds at 120 bpm are four quarter notes, hence eight eighths.
    ASSERT_EQ(an.size(), 8u);
    for (size_t i = 0; i < an.size(); ++i) {
        EXPECT_EQ(an[i].t, 12000.0 * double(i)); // on the beat: its two ticks run early
        EXPECT_EQ(an[i].h, 40);
        EXPECT_EQ(an[i].v, 96);
        // The notes take channels 1 to 8 in turn, so that neighbouring notes do not share one.
        EXPECT_EQ(an[i].kanal, double(1 + i));
        EXPECT_EQ(an[i].b, 0);
    }
    for (size_t i = 0; i + 1 < e.size(); i += 2) {
        EXPECT_EQ(e[i + 1].an, 0);
        // A tick lasts 24000 / 192 = 125 frames, so each note is held for 77 of the 96 ticks in an
        // eighth.
        EXPECT_EQ(e[i + 1].t - e[i].t, 9625);
    }
    double s = 0;
    // The buffer holds only the last block rendered, so this checks that the synth is still
    // audible at the end of the two seconds.
    for (float x : l.L) s += std::fabs(x);
    EXPECT_GT(s, 0);
    EXPECT_EQ(l.status().find("Error"), std::string::npos) << l.status();
}

// One setting of the figure and what it must play. The number of pitches decides how many notes
// are compared, and the distances are one fewer.
struct Fall {
    const char* name;
    std::vector<std::pair<const char*, float>> werte;
    std::vector<double> hoehen;   // the first note-ons
    std::vector<double> abstaende; // samples between them
};

// Looks a parameter up by id, so the tests do not depend on row numbers. An unknown id marks the
// test as failed, but the test goes on with -1.
int zeile(const K_drubb& k, const char* id)
{
    for (int i = 0; i < k.anzahlParam(); ++i)
        if (std::string(k.param(i)->id) == id) return i;
    ADD_FAILURE() << id;
    return -1;
}

TEST(DrubbFigur, StepsOfTheFigure)
{
    // At 120 bpm an eighth is 12000 frames. Full swing splits a pair of 24000 into 16000 and 8000.
    // Bounce plays the turning note twice where wrap jumps back to the start. A slide after a note
    // gets no attack of its own, while after a rest it starts one, so both cases show one note
    // every 24000 frames.
    const std::vector<Fall> faelle = {
        {"degrees 1 5 8", {{"len", 3}, {"s2_stufe", 5}, {"s3_stufe", 8}, {"root_note", 36}},
         {36, 43, 48, 36, 43, 48}, {12000, 12000, 12000, 12000, 12000}},
        {"3/16 steps", {{"div", 4}}, {40, 40, 40}, {18000, 18000}},
        {"swing", {{"swing", 100}}, {40, 40, 40, 40}, {16000, 8000, 16000}},
        {"narrow fence", {{"root_note", 43}, {"s1_stufe", 8}, {"fence_lo", 40}, {"fence_hi", 45}}, {43, 43}, {12000}},
        {"wrap", {{"len", 1}, {"g_acc", 2}, {"g_acc_rng", 3}}, {40, 44, 40, 44}, {12000, 12000, 12000}},
        {"bounce", {{"len", 1}, {"g_acc", 2}, {"g_acc_rng", 3}, {"g_acc_mode", 1}}, {40, 44, 44, 40},
         {12000, 12000, 12000}},
        {"slide after a note", {{"len", 2}, {"s2_slide", 1}}, {40, 40, 40}, {24000, 24000}},
        {"slide after a rest", {{"len", 2}, {"s1_stufe", 0}, {"s2_slide", 1}}, {40, 40}, {24000}},
    };
    for (const Fall& f : faelle) {
        Lauf l("");
        for (const auto& [id, v] : f.werte) l.k->setzeParam(zeile(*l.k, id), v);
        for (int i = 0; i < 400; ++i) l.block();
        std::vector<double> h, t;
        // Notes beyond the expected number are ignored, but too few still fail, because vectors of
        // different length compare unequal.
        for (const auto& x : noten(*l.k))
            if (x.an == 1 && h.size() < f.hoehen.size()) {
                h.push_back(x.h);
                t.push_back(x.t);
            }
        EXPECT_EQ(h, f.hoehen) << f.name;
        std::vector<double> d;
        for (size_t i = 1; i < t.size(); ++i) d.push_back(t[i] - t[i - 1]);
        EXPECT_EQ(d, f.abstaende) << f.name;
    }
}

} // namespace

namespace {

// Collects every value the device reports back. The mutex lets echoes arrive from another thread
// while the test is searching.
struct Echos {
    std::mutex m;
    std::vector<std::pair<int, float>> v;
    // Searches the whole history, so a value counts even if a later echo has replaced it. The
    // comparison is exact.
    bool hat(int i, float w)
    {
        std::lock_guard<std::mutex> g(m);
        for (const auto& e : v)
            if (e.first == i && e.second == w) return true;
        return false;
    }
};

std::vector<double> anHoehen(K_drubb& k)
{
    std::vector<double> h;
    for (const auto& x : noten(k))
        if (x.an == 1) h.push_back(x.h);
    return h;
}

void spiele(Lauf& l, double sekunden)
{
    // A block of 480 frames is 10 ms, so 100 blocks make a second; 0.5 gives 50 blocks.
    for (int i = 0; i < int(sekunden * 100); ++i) l.block();
}

// The host's key arrives as a Maestrel's: the root follows it, the scale is
// named, it stays followed when the script asks around, and withdrawing it
// gives the device its own root back.
TEST(DrubbLink, FollowsTheHostKey)
{
    Lauf l("");
    Echos e;
    l.k->echo = [&](int i, float v) {
        std::lock_guard<std::mutex> g(e.m);
        e.v.emplace_back(i, v);
    };
    const int modus = zeile(*l.k, "scale_mode");
    // The mode starts at 3, so an echo of 0 can only be the result of the host's key.
    l.k->setzeParam(modus, 3);
    const float dur[7] = {0, 200, 400, 500, 700, 900, 1100};
    l.k->setzeTonart(62, dur, 7, 1200, 440); // D: the root word is 62
    spiele(l, 5.0);                           // past the script's own question and its 3 s check
    EXPECT_TRUE(e.hat(modus, 0)) << "scale_mode echoed as Major";
    auto h = anHoehen(*l.k);
    ASSERT_GE(h.size(), 16u);
    // The first two notes are left out, since they may be played before the key has taken hold.
    // Two octaves below 62 is 38, the D nearest to 40.
    for (size_t i = 2; i < h.size(); ++i) EXPECT_EQ(h[i], 38) << i; // D folded near root note 40
    l.k->setzeFolge(false, 0, 0);
    spiele(l, 1.0);
    h = anHoehen(*l.k);
    ASSERT_GE(h.size(), 3u);
    // Only the last note is checked, as notes from before the withdrawal may still be in the log
    // with the old root.
    EXPECT_EQ(h.back(), 40);
    EXPECT_EQ(l.status(), "Left the Link: the device's own scale applies again.");
}

// A chord or tone far past the keys is refused, as if never sent: folding
// its notes back onto a key took a step per octave.
TEST(DrubbLink, ChordsAndTonesFarPastTheKeysChangeNothing)
{
    std::vector<double> ohne;
    {
        Lauf l("");
        spiele(l, 1.0);
        // The pitches of an undisturbed device serve as the reference for each damaged message.
        ohne = anHoehen(*l.k);
        ASSERT_GE(ohne.size(), 3u);
    }
    // Each kind of message comes twice, once with the huge number as its base pitch and once with
    // it in a later word, so both must be checked before use.
    for (const auto& w : std::vector<std::vector<std::string>>{
             {"akkord", "77", "0", "1", "0", "0", "99999999999", "1200", "3", "0", "300", "700", "Am"},
             {"akkord", "77", "0", "1", "0", "0", "45", "1200", "3", "0", "300", "99999999999", "Am"},
             {"ton", "77", "0", "1", "0", "0", "99999999999", "0"},
             {"ton", "77", "0", "1", "0", "0", "45", "99999999999"}}) {
        Lauf l("");
        l.k->busEin(w);
        spiele(l, 1.0);
        EXPECT_EQ(anHoehen(*l.k), ohne) << w[0] << " " << w[6];
        EXPECT_EQ(l.status().find("Error"), std::string::npos) << l.status();
    }
}

TEST(DrubbLink, ChordsAndRootSources)
{
    const std::vector<std::string> akkord = {"akkord", "77", "0", "1", "0", "0", "45", "1200", "3", "0", "300", "700", "Am"};
    {
        Lauf l("");
        l.k->busEin(akkord);
        spiele(l, 1.0);
        auto h = anHoehen(*l.k);
        ASSERT_GE(h.size(), 3u);
        // The chord's base of 45 replaces the device's own root of 40.
        EXPECT_EQ(h.back(), 45);
    }
    {
        Lauf l("");
        l.k->setzeParam(zeile(*l.k, "s1_stufe"), 3);
        // With a single step on degree 3, every note of the figure is the chord's second tone: 45
        // plus 300 cents is 48. A major scale would give 49.
        l.k->setzeParam(zeile(*l.k, "len"), 1);
        l.k->busEin(akkord);
        spiele(l, 1.0);
        auto h = anHoehen(*l.k);
        ASSERT_GE(h.size(), 3u);
        EXPECT_EQ(h.back(), 48); // the chord's minor third
    }
    {
        Lauf l("");
        l.k->setzeParam(zeile(*l.k, "root_quelle"), 1); // Link, and nothing to follow
        spiele(l, 4.0);
        EXPECT_TRUE(anHoehen(*l.k).empty());
    }
    // The same message is sent with g_sync off and on. Off, the root stays at 40 and nothing is
    // echoed; on, it moves to 45.
    for (const float link : {0.0f, 1.0f}) {
        Lauf l("");
        Echos e;
        l.k->echo = [&](int i, float v) {
            std::lock_guard<std::mutex> g(e.m);
            e.v.emplace_back(i, v);
        };
        l.k->setzeParam(zeile(*l.k, "g_sync"), link);
        spiele(l, 0.5);
        // The word 9 is a pitch class, an A. The A nearest to the root of 40 is 45, five semitones
        // up, while 33 would be seven down.
        l.k->busEin({"grund", "77", "0", "9", "1"});
        spiele(l, 1.0);
        EXPECT_EQ(e.hat(zeile(*l.k, "root_note"), 45), link > 0.5f) << link;
        EXPECT_EQ(anHoehen(*l.k).back(), link > 0.5f ? 45 : 40) << link;
    }
}

// A Zirkov device giving the clock: each pulse starts one step, and a pulse
// repeated one tick later does not start another.
TEST(DrubbLink, PulsesFromAClockGiver)
{
    Lauf l("");
    spiele(l, 0.4); // between two grid steps
    // Takes the notes of the first 0.4 s out of the log, so that the counts below cover only what
    // the pulses start.
    noten(*l.k);
    l.k->busEin({"taktgeber", "55", "1"});
    l.k->busEin({"puls", "55", "480", "3", "100", "0"});
    l.k->busEin({"puls", "55", "482", "3", "100", "0"}); // under one tick later
    // Bus words wait for the logic thread's next wake; let them in before
    // the next block.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    spiele(l, 1.5);
    // On its own clock the device would play about six eighths in this time. A single note shows
    // that the grid is silent and that the second pulse started nothing.
    EXPECT_EQ(anHoehen(*l.k).size(), 1u);
    // The time is the same 480 as before, but the word after it has moved from 3 to 4, and one
    // more note is expected.
    l.k->busEin({"puls", "55", "480", "4", "100", "0"});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    spiele(l, 1.0);
    EXPECT_EQ(anHoehen(*l.k).size(), 1u);
}

// Damaged messages of every kind the script reads change nothing for good:
// afterwards the figure plays as before and the script reports no error.
TEST(DrubbLink, DamagedMessagesAreHarmless)
{
    Lauf l("");
    const char* const arten[] = {"leiter", "leiterweg", "dirigent", "stimmung", "wechsel", "grund", "preset",
                                 "stumm", "akkord", "akkordstand", "akkordweg", "ton", "tonweg", "taktgeber",
                                 "taktfrage", "puls", "frage", "weg", "muster_frage", "muster_hol", "x"};
    const char* const worte[] = {"", "0", "-1", "1", "3", "7", "12", "129", "1e308", "nan", "inf", "-0.5", "abc",
                                 "QIV_Drubb", "*", "1200", "300", "60", "1990000001"};
    // The fixed seed makes the same 1500 messages come up on each run, so a failure can be
    // repeated.
    uint32_t z = 12345;
    auto r = [&](uint32_t n) {
        z = z * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so they are dropped before
        // the remainder is taken.
        return (z >> 8) % n;
    };
    for (int i = 0; i < 1500; ++i) {
        // The bounds 21 and 19 are the lengths of the two word lists and must change with them. A
        // message carries 0 to 15 words after its kind.
        std::vector<std::string> w = {arten[r(21)]};
        const uint32_t n = r(16);
        for (uint32_t j = 0; j < n; ++j) w.push_back(worte[r(19)]);
        l.k->busEin(w);
        // A block after every 50th message lets the script work through them while it is playing,
        // not just in one heap at the end.
        if (i % 50 == 0) l.block();
    }
    // Whatever was taken over, the device's own key comes back with no link.
    for (const char* kind : {"weg", "akkordweg", "tonweg", "leiterweg"})
        for (const char* id : {"0", "1", "3", "7", "12", "60", "300", "1200", "1990000001", "129", "-1"})
            l.k->busEin({kind, id});
    // The messages may have muted the device or moved its root and scale, so these are put back
    // before the figure is judged.
    l.k->setzeParam(zeile(*l.k, "g_stumm"), 0);
    l.k->setzeParam(zeile(*l.k, "root_note"), 40);
    l.k->setzeParam(zeile(*l.k, "scale_mode"), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    noten(*l.k);
    spiele(l, 2.0);
    const auto h = anHoehen(*l.k);
    // Two seconds hold eight eighths; six are enough, because the first may be lost while the
    // changes take hold.
    EXPECT_GE(h.size(), 6u);
    if (!h.empty()) EXPECT_EQ(h.back(), 40);
    EXPECT_EQ(l.status().find("Error"), std::string::npos) << l.status();
}

} // namespace


// Editing through the page's calls: presets, padlocks, undo, figure tools,
// dice and keyboard input, watched through the echoes and the display.
namespace {

// Keeps the parameter values as a page would see them, from the device's echoes and the test's own
// changes. A parameter that neither has touched counts as being at its start value.
struct Spiegel {
    std::mutex m;
    std::map<int, float> w;
    K_drubb* k = nullptr;
    explicit Spiegel(Lauf& l) : k(l.k.get())
    {
        k->echo = [this](int i, float v) {
            std::lock_guard<std::mutex> g(m);
            w[i] = v;
        };
    }
    float operator()(const char* id)
    {
        const int i = zeile(*k, id);
        std::lock_guard<std::mutex> g(m);
        const auto e = w.find(i);
        return e == w.end() ? k->param(i)->start : e->second;
    }
    void setze(const char* id, float v)
    {
        const int i = zeile(*k, id);
        // The device is called before the lock is taken: the echo takes the same mutex, so an echo
        // sent from within this call would otherwise block for good.
        k->setzeParam(i, v);
        std::lock_guard<std::mutex> g(m);
        w[i] = v;
    }
    std::vector<float> schritte(const char* feld, int n)
    {
        std::vector<float> r;
        // Step ids count from 1 and the result from 0, so index 0 holds step 1.
        for (int i = 1; i <= n; ++i) r.push_back((*this)(("s" + std::to_string(i) + "_" + feld).c_str()));
        return r;
    }
};

// Lets the logic thread serve what was queued and the display catch up.
void warte(Lauf& l)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The transport is stopped in these blocks, so time passes for the device without the figure
    // playing.
    for (int i = 0; i < 8; ++i) l.block(480, false);
}

void fn(Lauf& l, const std::string& f)
{
    l.k->extra("fn", f);
    warte(l);
}

std::string feldText(const Lauf& l, const char* name)
{
    const std::string a = l.k->anzeige(), s = std::string("\"") + name + "\":";
    const size_t p = a.find(s);
    if (p == std::string::npos) return {};
    // A value in brackets is read up to the comma or brace after its closing bracket; otherwise
    // the comma inside [1,0] would cut it to [1.
    const size_t b = p + s.size();
    return a.substr(b, a.find_first_of(",}", a[b] == '[' ? a.find(']', b) : b) - b);
}

// The pattern settings besides the steps that the first preset must bring back to their start
// values.
const char* const kMusterIds[] = {"len", "div", "swing", "fence_lo", "fence_hi", "wippe", "wippe_neu", "human",
                                  "vel_ghost", "vel_norm", "vel_akz", "root_note", "root_quelle", "scale_mode",
                                  "learn_neu"};

TEST(DrubbBearbeiten, PresetsAndPadlocks)
{
    Lauf l("");
    Spiegel s(l);
    warte(l);
    EXPECT_EQ(l.status(), "Ready. Start the transport; the figure plays the built-in synth on the root note from "
                          "the link.  Archive: 768 songs.");
    // Three changes away from the start values, so that the checks after loading show a real
    // reset.
    s.setze("swing", 30);
    s.setze("s3_stufe", 4);
    s.setze("scale_mode", 2);
    warte(l);
    l.k->extra("pwahl", "0");
    warte(l);
    EXPECT_EQ(l.status(), "Preset loaded: Basics \xc2\xb7 Root 8ths");
    for (const char* id : kMusterIds)
        EXPECT_EQ(s(id), l.k->param(zeile(*l.k, id))->start) << id;
    for (int i = 1; i <= 32; ++i)
        for (const char* f : {"stufe", "okt", "gate", "slide", "akz"}) {
            const std::string id = "s" + std::to_string(i) + "_" + f;
            // The first preset differs from the start values in one place only: step 1 has accent
            // 2.
            EXPECT_EQ(s(id.c_str()), i == 1 && std::string(f) == "akz" ? 2 : l.k->param(zeile(*l.k, id.c_str()))->start)
                << id;
        }
    // The pair counts what can be undone and what can be redone. Loading the preset made one
    // entry, while the values set directly before it made none.
    EXPECT_EQ(feldText(l, "undo"), "[1,0]");

    s.setze("lock_time", 1);
    s.setze("len", 5);
    warte(l);
    l.k->extra("pwahl", "1"); // Walking
    warte(l);
    EXPECT_EQ(l.status(), "Preset loaded: Figures \xc2\xb7 Walking (3 locked values kept)");
    EXPECT_EQ(s("len"), 5);
    EXPECT_EQ(s("swing"), 0);
    EXPECT_EQ(s.schritte("stufe", 8), (std::vector<float>{1, 3, 5, 6, 5, 3, 2, 10}));
    // Neither index names a preset here, so the status must still be that of the last one loaded.
    l.k->extra("pwahl", "135");
    l.k->extra("pwahl", "-1");
    warte(l);
    EXPECT_EQ(l.status(), "Preset loaded: Figures \xc2\xb7 Walking (3 locked values kept)");

    // Padlocks refuse the figure tools, the dice and the reroll.
    s.setze("lock_figur", 1);
    s.setze("lock_seed", 1);
    warte(l);
    const std::vector<std::pair<const char*, const char*>> zu = {
        {"nwuerfeln", "Dice notes: FIGURE padlock is closed, nothing changed."},
        {"rwuerfeln", "Dice rhythm: FIGURE padlock is closed, nothing changed."},
        {"folge_umkehren", "Reverse figure: FIGURE padlock is closed, nothing changed."},
        {"folge_schieben", "Move figure: FIGURE padlock is closed, nothing changed."},
        {"neuwurf", "Reroll locked (REROLL lock closed)."},
    };
    for (const auto& [f, t] : zu) {
        fn(l, f);
        EXPECT_EQ(l.status(), t) << f;
    }
    // The messages alone would not prove the refusal, so the steps are compared with those the
    // preset wrote.
    EXPECT_EQ(s.schritte("stufe", 8), (std::vector<float>{1, 3, 5, 6, 5, 3, 2, 10}));
}

TEST(DrubbBearbeiten, UndoRedoAndTheRings)
{
    Lauf l("");
    Spiegel s(l);
    warte(l);
    fn(l, "rueckgaengig");
    EXPECT_EQ(l.status(), "Nothing to undo.");
    // An octave other than zero makes sure that undo restores the octaves along with the degrees.
    s.setze("s3_okt", 1);
    warte(l);
    const auto stufen = s.schritte("stufe", 8), okt = s.schritte("okt", 8);
    fn(l, "nwuerfeln");
    EXPECT_EQ(l.status(), "New notes, same rhythm.");
    const auto wurf = s.schritte("stufe", 8), wurfOkt = s.schritte("okt", 8);
    EXPECT_NE(wurf, stufen);
    // The dice leave the first step on degree 1, so the figure still begins on the root.
    EXPECT_EQ(wurf[0], 1);
    fn(l, "rueckgaengig");
    EXPECT_EQ(l.status(), "Undone: Dice notes");
    EXPECT_EQ(s.schritte("stufe", 8), stufen);
    EXPECT_EQ(s.schritte("okt", 8), okt);
    EXPECT_EQ(feldText(l, "undo"), "[0,1]");
    fn(l, "wieder");
    EXPECT_EQ(l.status(), "Redone: Dice notes");
    EXPECT_EQ(s.schritte("stufe", 8), wurf);
    EXPECT_EQ(s.schritte("okt", 8), wurfOkt);
    fn(l, "rueckgaengig");
    fn(l, "folge_umkehren");
    // A new edit after an undo drops what could have been redone: one entry to undo, none to redo.
    EXPECT_EQ(feldText(l, "undo"), "[1,0]");
    fn(l, "wieder");
    EXPECT_EQ(l.status(), "Nothing to redo.");
    // Together with the edit above this makes 22, but the history keeps only the latest 20. The
    // calls are queued without waiting in between.
    for (int i = 0; i < 21; ++i) l.k->extra("fn", "folge_umkehren");
    warte(l);
    EXPECT_EQ(feldText(l, "undo"), "[20,0]");
}

TEST(DrubbBearbeiten, MoveReverseAndRhythmDice)
{
    struct Fall {
        const char* aufruf;
        int len;
        std::vector<float> danach;
        const char* status;
    };
    // Only the steps within the length take part. With length 3, the degrees 1 5 8 become 8 1 5 to
    // the right and 5 8 1 to the left; with length 1 there is nothing to move.
    const std::vector<Fall> faelle = {
        {"folge_schieben", 3, {8, 1, 5}, "Figure moved one step to the right."},
        {"folge_schieben -1", 3, {5, 8, 1}, "Figure moved one step to the left."},
        {"folge_schieben 1", 1, {1, 5, 8}, "Figure moved one step to the right.: nothing to change."},
        {"folge_umkehren", 3, {8, 5, 1}, "Figure reversed."},
    };
    for (const Fall& f : faelle) {
        Lauf l("");
        Spiegel s(l);
        s.setze("len", float(f.len));
        s.setze("s2_stufe", 5);
        s.setze("s3_stufe", 8);
        warte(l);
        fn(l, f.aufruf);
        EXPECT_EQ(s.schritte("stufe", 3), f.danach) << f.aufruf;
        EXPECT_EQ(l.status(), f.status) << f.aufruf;
    }
    Lauf l("");
    Spiegel s(l);
    s.setze("len", 16);
    warte(l);
    fn(l, "rwuerfeln");
    EXPECT_EQ(l.status(), "New rhythm, same notes.");
    const auto g = s.schritte("gate", 16), a = s.schritte("akz", 16), st = s.schritte("stufe", 16);
    EXPECT_EQ(st[0], 1);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(std::fmod(g[size_t(i)], 5.0f), 0) << i;
        // The steps held degree 1 before, so the rhythm dice may leave that note or turn the step
        // into a rest, but not bring in a new degree.
        EXPECT_TRUE(st[size_t(i)] == 0 || st[size_t(i)] == 1) << i;
        // The first step of each group of four is a strong one, with a long gate and an accent;
        // the others stay at 80 or below.
        if (i % 4 == 0) {
            EXPECT_GE(g[size_t(i)], 55);
            EXPECT_GE(a[size_t(i)], 1);
        } else {
            EXPECT_LE(g[size_t(i)], 80);
        }
    }
}

TEST(DrubbBearbeiten, KeyboardStepAndRoot)
{
    Lauf l("");
    Spiegel s(l);
    s.setze("g_sync", 0);
    warte(l);
    // Plays one key into the device and waits until the script has dealt with it, so that the
    // checks after it see the result.
    auto taste = [&](int h, int v) {
        qivtarn::Note n;
        n.art = qivtarn::Note::An;
        n.hoehe = uint8_t(h);
        n.staerke = uint8_t(v);
        l.k->note(n);
        warte(l);
    };
    taste(47, 100); // PLAY writes nothing
    EXPECT_EQ(s("s1_stufe"), 1);
    fn(l, "tasten");
    EXPECT_EQ(l.status(), "KEYS STEP: each note goes into the selected step, then the next step.");
    EXPECT_EQ(feldText(l, "keys"), "1");
    fn(l, "waehle 2");
    // A note-on with velocity 0 counts as a release: it writes nothing and the selection stays
    // where it is.
    taste(47, 0);
    EXPECT_EQ(feldText(l, "sel"), "2");
    taste(47, 100);
    // The selection counts from 0, so 2 is step 3. Note 47 lies seven semitones above the root of
    // 40, which is degree 5 in the same octave.
    EXPECT_EQ(s("s3_stufe"), 5);
    EXPECT_EQ(s("s3_okt"), 0);
    EXPECT_EQ(l.status(), "Step 3 set.");
    EXPECT_EQ(feldText(l, "sel"), "3");
    taste(28, 100); // an octave below the root
    EXPECT_EQ(s("s4_stufe"), 1);
    EXPECT_EQ(s("s4_okt"), -1);
    // The call goes round the three modes: from PLAY to STEP, to ROOT and back to PLAY.
    fn(l, "tasten");
    EXPECT_EQ(l.status(), "KEYS ROOT: a note sets the root.");
    taste(45, 0);
    EXPECT_EQ(s("root_note"), 40);
    taste(45, 100);
    EXPECT_EQ(s("root_note"), 45);
    EXPECT_EQ(l.status(), "Root set.");
    s.setze("lock_key", 1);
    // The lock has to reach the script before the next key does, or the root would still move.
    warte(l);
    taste(43, 100);
    EXPECT_EQ(s("root_note"), 45);
    EXPECT_EQ(l.status(), "KEY padlock is closed: root not changed.");
    fn(l, "tasten");
    EXPECT_EQ(l.status(), "KEYS PLAY: the keyboard writes nothing.");
}

TEST(DrubbBearbeiten, RandomSoundAndReroll)
{
    Lauf l("");
    Spiegel s(l);
    warte(l);
    fn(l, "klangwurf");
    EXPECT_EQ(l.status(), "Random sound. Save it with SAVE if you like it.");
    // The random sound stays within narrower limits than the parameters themselves allow, which
    // the bounds here pin down.
    EXPECT_GE(s("y_cut"), 250);
    EXPECT_LE(s("y_cut"), 5000);
    EXPECT_LE(s("y_shape"), 70);
    s.setze("lock_sound", 1);
    warte(l);
    // The value drawn first is kept for an exact comparison, since a second draw would almost
    // surely give another.
    const float cut = s("y_cut");
    fn(l, "klangwurf");
    EXPECT_EQ(l.status(), "Sound locked: random sound not applied.");
    EXPECT_EQ(s("y_cut"), cut);
    fn(l, "neuwurf");
    EXPECT_EQ(l.status(), "New random draw for Seesaw and Learned.");
    s.setze("g_stumm", 1);
    warte(l);
    EXPECT_EQ(l.status(), "Muted.");
}

} // namespace
