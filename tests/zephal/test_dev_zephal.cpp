// The Zephal kernel with its real logic thread, shim and extra shim and a
// stand-in device script: start delay, parameters and transport into the
// script, page commands and files, the script's output taken apart into
// display, dialogs, state, modulation and parameter echoes.
#include "TestSkript.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;
using qivvst::K_zephal;

namespace {

// US separates the fields inside one page word, RS the five parts of one script output. Both are
// std::string rather than char literals, so "u_sel" + US + "3" concatenates instead of doing
// pointer arithmetic.
const std::string US = "\x1F";
const std::string RS = "\x1E";

// Owns a fresh folder under /tmp for one test and deletes it with its contents at the end. It must
// not be copied, since every copy's destructor would remove the same folder.
struct TempOrdner {
    fs::path p;
    TempOrdner()
    {
        // mkdtemp writes the final name over the six X characters in place, so this has to be a
        // writable array and not a pointer to a literal.
        char muster[] = "/tmp/zephal_kern_XXXXXX";
        p = mkdtemp(muster);
    }
    ~TempOrdner()
    {
        // With an error_code remove_all reports a failure instead of throwing, which would end the
        // process if it happened in a destructor.
        std::error_code ec;
        fs::remove_all(p, ec);
    }
    // Returns text, not a path, so the result joins directly with US and word names. Division
    // binds tighter than +, so "open" + US + t / "a.json" builds the file name first.
    std::string operator/(const std::string& n) const { return (p / n).string(); }
};

// A file that cannot be opened reads as an empty string. Comparing the result with non-empty text
// therefore proves as well that the file exists.
std::string lies(const std::string& pfad)
{
    std::ifstream f(pfad, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The script's log entries out of a merged dialog text.
void logEintraege(const std::string& t, std::vector<std::string>& aus)
{
    // An entry runs from behind this head to the next unescaped quote. The search resumes at that
    // closing quote, so several entries in one text come out in order, and an entry without a
    // closing quote ends with the text.
    const std::string kopf = "[\"log\",\"";
    for (std::size_t a = t.find(kopf); a != std::string::npos; a = t.find(kopf, a)) {
        a += kopf.size();
        std::string e;
        while (a < t.size() && t[a] != '"') {
            // A backslash is dropped and the character after it taken as it stands, so an escaped
            // quote does not end the entry. An escaped n becomes the plain letter n, not a line
            // break.
            if (t[a] == '\\' && a + 1 < t.size()) ++a;
            e += t[a++];
        }
        aus.push_back(e);
    }
}

// A kernel with the stand-in script whose log is collected as it runs.
struct Lauf {
    // Declared before the kernel on purpose: members are built in this order and destroyed in
    // reverse, so the test script is in place for the kernel's whole life.
    zephaltest::MitTestSkript skript;
    K_zephal k;
    std::vector<std::string> log;

    // hole(1) hands out the waiting dialog text and empties it, so each entry lands in the log
    // once and a test must not fetch channel 1 beside this. Channel 0 is left alone here because
    // fetching it counts as a page poll and would open the editor.
    void sammle() { logEintraege(k.hole(1), log); }
    // Collects until a log entry starts with `anfang`, at most `ms`.
    bool warteAuf(const std::string& anfang, int ms = 3000)
    {
        // The whole log is searched from its beginning on every round, so an entry collected
        // earlier satisfies the call at once. To wait for a second occurrence, use warte and
        // anzahl instead. The deadline is tested after the search, which gives at least one look
        // even with ms = 0.
        const auto ende = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            sammle();
            for (const auto& e : log)
                if (e.compare(0, anfang.size(), anfang) == 0) return true;
            if (std::chrono::steady_clock::now() > ende) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Unlike a plain sleep this goes on emptying the dialog text. The last fetch lies up to one
    // sleep before the end, so an entry arriving in the final milliseconds is seen only by the
    // next collection.
    void warte(int ms)
    {
        const auto ende = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < ende) {
            sammle();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Compares the whole entry, where anzahl and warteAuf compare only its beginning. The position
    // also serves to check order, as entries are appended in the sequence they were fetched.
    int index(const std::string& e) const
    {
        for (std::size_t i = 0; i < log.size(); ++i)
            if (log[i] == e) return int(i);
        return -1;
    }
    int anzahl(const std::string& anfang) const
    {
        int n = 0;
        // compare clamps the length to the entry, so an entry shorter than the prefix simply does
        // not match. The comparison adds 0 or 1.
        for (const auto& e : log) n += e.compare(0, anfang.size(), anfang) == 0;
        return n;
    }
};

TEST(ZephalKern, TableNamesAndPresets)
{
    zephaltest::MitTestSkript s;
    K_zephal k;
    ASSERT_EQ(k.anzahlParam(), 23);
    EXPECT_STREQ(k.param(0)->id, "o_raster");
    EXPECT_STREQ(k.param(22)->id, "o_morph");
    // Valid indexes are 0 to 22. One past the end gives a null pointer here, while a preset index
    // out of range on either side gives an empty name.
    EXPECT_EQ(k.param(23), nullptr);
    EXPECT_TRUE(k.istInstrument());
    EXPECT_TRUE(k.hatFolge());
    EXPECT_TRUE(k.erzeugtMidi());
    EXPECT_TRUE(k.ganz(5));
    EXPECT_EQ(k.anzahlPresets(), 78);
    EXPECT_STREQ(k.presetName(0), "Slow zirkov");
    EXPECT_STREQ(k.presetName(23), "Euclid 3 of 8");
    EXPECT_STREQ(k.presetName(77), "Bell Peal");
    EXPECT_STREQ(k.presetName(78), "");
    EXPECT_STREQ(k.presetName(-1), "");
    // The buffers start at 1 so that a render which writes nothing is noticed: the sum below would
    // then be 2 instead of 0.
    float l[4] = {1, 1, 1, 1}, r[4] = {1, 1, 1, 1};
    k.rechne(l, r, 4);
    EXPECT_EQ(l[3] + r[0], 0.0f);
}

TEST(ZephalKern, DestroyedBeforeTheStartDelayNeverMakesAContext)
{
    zephaltest::MitTestSkript s;
    // The counter belongs to the class and earlier tests in the same process may have raised it,
    // so only the difference counts.
    const int vorher = K_zephal::kontexteGesamt();
    const auto t0 = std::chrono::steady_clock::now();
    {
        K_zephal k;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        EXPECT_FALSE(k.kontextErzeugt());
    }
    // 250 ms were slept on purpose, which leaves the destructor 140 ms. It has to wake the waiting
    // thread and may not sit out the rest of the start delay.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(390));
    // Gives a thread that outlived its kernel time to pass the start delay and create a context,
    // which the total would then show.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(K_zephal::kontexteGesamt(), vorher);
}

// Live the script's time zero lies the start-up wait after the first block,
// however long the device existed before the host played (offline the logic
// clock stands until blocks come): a song played live then starts the script
// at the same position as its offline render.
TEST(ZephalKern, LiveTheScriptStartsTheStartUpWaitAfterTheFirstBlock)
{
    const auto us = [] {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    // Three ages of the device before its first block. Were time zero tied to construction, the
    // later cases would miss the bounds below by about 150 and 600 ms.
    for (const int vorherMs : { 0, 150, 600 }) {
        Lauf l;
        std::this_thread::sleep_for(std::chrono::milliseconds(vorherMs));
        K_zephal::MidiOut aus[8];
        // The kernel reads the clock somewhere inside the call, so the readings before and after
        // it bracket that moment. Adding the start-up wait to both gives the lowest and highest
        // allowed zero point, with no guessed tolerance.
        const int64_t vor = us();
        l.k.holeMidiBlock(aus, 8, 0, 512, false);
        const int64_t nach = us();
        ASSERT_TRUE(l.warteAuf("bang", 20000)) << vorherMs;
        const int64_t warte = int64_t(K_zephal::kStartMs) * 1000;
        EXPECT_GE(l.k.nullpunktUs(), vor + warte) << vorherMs;
        EXPECT_LE(l.k.nullpunktUs(), nach + warte) << vorherMs;
    }
}

TEST(ZephalKern, StateAndPresetsQueueOnlyWhatCounts)
{
    zephaltest::MitTestSkript s;
    K_zephal k;
    // None of these four calls may leave a trace: the empty and the one-character state are
    // ignored, and 78 and -1 lie just outside the preset range 0 to 77.
    k.setzeZustand("");
    k.setzeZustand("x");
    k.ladePreset(78);
    k.ladePreset(-1);
    EXPECT_EQ(k.zustand(), "");
    EXPECT_EQ(k.befehleWartend(), 0u);
    k.setzeZustand("[\"abc\"]");
    EXPECT_EQ(k.zustand(), "[\"abc\"]");
    EXPECT_EQ(k.hole(3), "[\"abc\"]");
    k.ladePreset(0);
    k.ladePreset(77);
    // One state text and two presets. The state can be read back at once, before the script has
    // taken it from the queue.
    EXPECT_EQ(k.befehleWartend(), 3u);
    EXPECT_EQ(k.hole(2), "");
}

TEST(ZephalKern, FirstCycleSendsParametersAndTransportThenPosEveryTenMs)
{
    Lauf l;
    // Set before the script exists, so the first cycle has to deliver the value as it stands then:
    // n_gate arrives once, as 150, and not first with its default.
    l.k.setzeParam(12, 150.0f);
    l.k.setzeTransport4(true, 90.0, 4.0, 4.0);
    ASSERT_TRUE(l.warteAuf("pos:"));
    EXPECT_EQ(l.index("bang"), 0);
    EXPECT_EQ(l.anzahl("p:"), 23);
    EXPECT_GE(l.index("p:n_gate=150"), 0);
    EXPECT_GE(l.index("p:n_root=48"), 0);
    const int t = l.index("tempo:90"), r = l.index("run:1");
    ASSERT_GE(t, 0);
    ASSERT_GE(r, 0);
    // The tempo has to reach the script before the start, so that the first beat is already
    // planned with it.
    EXPECT_LT(t, r);
    l.warte(300);
    // The position runs on from the update at 90 bpm: 1.5 beats a second.
    std::vector<double> schlag, zeit;
    for (const auto& e : l.log)
        if (e.compare(0, 4, "pos:") == 0) {
            // A position entry reads "pos:", the beat, "@" and the script time in milliseconds;
            // "pos:4.5@320" gives 4.5 and 320.
            const std::size_t at = e.find('@');
            schlag.push_back(std::atof(e.substr(4, at - 4).c_str()));
            zeit.push_back(std::atof(e.substr(at + 1).c_str()));
        }
    ASSERT_GE(schlag.size(), 10u);
    EXPECT_GE(schlag.front(), 4.0);
    for (std::size_t i = 1; i < zeit.size(); ++i) {
        // The spacing is 10 ms; the 0.1 below it absorbs rounding in the printed times.
        EXPECT_GE(zeit[i] - zeit[i - 1], 9.9);
        EXPECT_GT(schlag[i], schlag[i - 1]);
    }
    // The slope over the whole stretch, with milliseconds turned into seconds: 90 / 60 = 1.5 beats
    // a second. Measuring first to last keeps the jitter of single updates out.
    EXPECT_NEAR((schlag.back() - schlag.front()) / ((zeit.back() - zeit.front()) / 1000.0), 1.5, 0.1);
    // Stopping: "run" 0 once, no further positions; an unchanged parameter stays quiet.
    l.k.setzeTransport4(false, 90.0, 5.0, 4.0);
    l.k.setzeParam(12, 150.0f);
    ASSERT_TRUE(l.warteAuf("run:0"));
    // Counted only after "run:0" has arrived. In the 100 ms that follow, about ten positions would
    // come in if the transport were still reported.
    const int pos = l.anzahl("pos:");
    l.warte(100);
    EXPECT_EQ(l.anzahl("pos:"), pos);
    EXPECT_EQ(l.anzahl("p:n_gate"), 1);
    EXPECT_EQ(l.anzahl("tempo:"), 1);
}

TEST(ZephalKern, PagePollOpensTheEditorAndItClosesThreeSecondsLater)
{
    Lauf l;
    ASSERT_TRUE(l.warteAuf("bang"));
    l.k.extra("zirkovBefehl", "u_anzeigen" + US + "1");
    l.warte(100);
    EXPECT_EQ(l.k.anzeigeWartend(), 0u); // nobody polls: nothing is kept
    EXPECT_EQ(l.anzahl("edAll"), 0);
    // This fetch is itself the page poll: it returns an empty list, since nothing was kept, and
    // makes the kernel open the editor, which the script logs as edAll.
    EXPECT_EQ(l.k.hole(0), "[]");
    ASSERT_TRUE(l.warteAuf("edAll", 500));
    l.warte(100);
    EXPECT_EQ(l.anzahl("edAll"), 1);
    const std::string a = l.k.hole(0);
    EXPECT_NE(a.find("[\"mini\",\"dyn\","), std::string::npos);
    EXPECT_EQ(a.front(), '[');
    // Longer than the three seconds without a poll. warte fetches only the dialog channel, which
    // does not keep the editor open.
    l.warte(3200);
    const std::size_t n = l.k.anzeigeWartend();
    EXPECT_GT(n, 0u);
    l.warte(150);
    // What was drawn while the editor was open stays queued, but nothing is added once it has
    // closed.
    EXPECT_EQ(l.k.anzeigeWartend(), n);
    // Polling again after the gap opens it anew.
    l.k.hole(0);
    l.warte(100);
    EXPECT_EQ(l.anzahl("edAll"), 2);
}

TEST(ZephalKern, CommandWordsKeepTheirKind)
{
    Lauf l;
    // A field that reads as a number in full arrives as a number, while "3a" and the empty field
    // stay strings. The fourth word has an unknown kind and is dropped whole, so its 9 must not
    // show up.
    l.k.extra("zirkovBefehl", "u_sel" + US + "3");
    l.k.extra("zirkovBefehl", "u_sel" + US + "3a");
    l.k.extra("zirkovBefehl", "u_sel" + US + "");
    l.k.extra("anders", "u_sel" + US + "9");
    // The prefix also matches "u_sel:string:3a", so this may return before the entry for the empty
    // field has come. The extra 50 ms cover that one.
    ASSERT_TRUE(l.warteAuf("u_sel:string:", 2000));
    l.warte(50);
    EXPECT_GE(l.index("u_sel:number:3"), 0);
    EXPECT_GE(l.index("u_sel:string:3a"), 0);
    EXPECT_GE(l.index("u_sel:string:"), 0);
    EXPECT_EQ(l.index("u_sel:number:9"), -1);
}

TEST(ZephalKern, FilesOpenSaveAndTheOneAllowedWrite)
{
    TempOrdner t;
    const std::string text = "{\"x\":1}";
    {
        std::ofstream(t / "a.json", std::ios::binary) << text;
        // A cut at 600000 bytes would split the two-byte letter: it goes whole.
        std::ofstream(t / "gross.txt", std::ios::binary) << std::string(599999, 'a') << "\xc3\xa9" << "rest";
    }
    Lauf l;
    // No path field and an empty path field both count as no choice and cause no import. That
    // leaves five: a.json twice, two failures and the large file.
    l.k.extra("zirkovDatei", "open");
    l.k.extra("zirkovDatei", "open" + US);
    l.k.extra("zirkovDatei", "open" + US + t / "a.json");
    l.k.extra("zirkovDatei", "open" + US + t / "a.json");
    l.k.extra("zirkovBefehl", "u_dateien");
    l.k.extra("zirkovDatei", "open" + US + t / "fehlt.json");
    l.k.extra("zirkovDatei", "open" + US + t.p.string());
    l.k.extra("zirkovDatei", "open" + US + t / "gross.txt");
    ASSERT_TRUE(l.warteAuf("import:false"));
    // The large file is the last word sent, so once its entry is here the earlier ones have been
    // handled and the counts below are final. Its letter would occupy bytes 600000 and 600001,
    // hence 599999 remain.
    ASSERT_TRUE(l.warteAuf("import:true:599999"));
    EXPECT_EQ(l.anzahl("import:true:7"), 2);
    EXPECT_EQ(l.anzahl("import:false"), 2); // the missing file and the folder
    EXPECT_EQ(l.anzahl("import:"), 5);
    EXPECT_GE(l.index("dateien:0"), 0);

    // Without a choice nothing is written; the script's export goes to the
    // chosen name with ".json", and that path may be written once.
    const std::string ziel = t / "sub/muster";
    // Five words in a fixed order: a write before any choice, the choice, a write to the chosen
    // name without its extension, the permitted write, and a repeat. Only the fourth may reach the
    // disk, and it uses up the permission.
    l.k.extra("zirkovDatei", "write" + US + t / "frei.json" + US + "x");
    l.k.extra("zirkovDatei", "save" + US + ziel);
    l.k.extra("zirkovDatei", "write" + US + ziel + US + "nein");
    l.k.extra("zirkovDatei", "write" + US + ziel + ".json" + US + "a" + US + "b");
    l.k.extra("zirkovDatei", "write" + US + ziel + ".json" + US + "zweimal");
    ASSERT_TRUE(l.warteAuf("export:"));
    l.warte(50);
    EXPECT_GE(l.index("export:" + ziel + ":" + ziel + ".json"), 0);
    EXPECT_FALSE(fs::exists(t / "frei.json"));
    EXPECT_FALSE(fs::exists(ziel));
    // The folder "sub" did not exist, so the write has to create it. Only the first two separators
    // split the word; a later one belongs to the content. "zweimal" did not replace it.
    EXPECT_EQ(lies(ziel + ".json"), "a" + US + "b");
    // A name that has its extension keeps it.
    l.k.extra("zirkovDatei", "save" + US + t / "b.txt");
    l.k.extra("zirkovDatei", "write" + US + t / "b.txt" + US + "ok");
    l.warte(60);
    EXPECT_EQ(lies(t / "b.txt"), "ok");
}

TEST(ZephalKern, KeyMessagesAndTheQuestionReachTheScript)
{
    Lauf l;
    const float dur[7] = {0, 200, 400, 500, 700, 900, 1100};
    l.k.setzeTonart(62, dur, 7, 1200.0f, 440.0);
    ASSERT_TRUE(l.warteAuf("fern:leiter"));
    EXPECT_GE(l.index("fern:dirigent 1990000001 1 1 "), 0);
    // The leading 0 of the scale is not sent. The count 7 is followed by the six other steps and
    // the period 1200 as the last.
    EXPECT_GE(l.index("fern:leiter 1990000001 0 3 1 0 62 1200 7 200 400 500 700 900 1100 1200 QIV_Maestrel "
                      "Maestrel_A Maestrel_scale"),
              0);
    // The script's question makes the kernel send the scale again although nothing changed, hence
    // two "leiter" entries.
    l.k.extra("zirkovBefehl", "u_frage");
    l.warte(60);
    EXPECT_EQ(l.anzahl("fern:leiter"), 2);
    // Switching off twice must announce the departure only once, which the two counts of 1 check.
    l.k.setzeFolge(false, 0, 0);
    l.k.setzeFolge(false, 0, 0);
    ASSERT_TRUE(l.warteAuf("fern:weg"));
    l.warte(40);
    EXPECT_EQ(l.anzahl("fern:leiterweg 1990000001"), 1);
    EXPECT_EQ(l.anzahl("fern:weg 1990000001"), 1);
}

TEST(ZephalKern, EchoesReachTheHostClampedAndNotTheScript)
{
    Lauf l;
    std::mutex m;
    // The callback runs on the kernel's logic thread while the test reads the list, so both sides
    // take the mutex.
    std::vector<std::pair<int, float>> echos;
    l.k.paramEcho = [&](int i, float v) {
        std::lock_guard<std::mutex> g(m);
        echos.emplace_back(i, v);
    };
    l.k.zustand(); // the thread sees the callback from its next lock on
    // o_morph is the last of the 23 parameters. Once it has arrived, the first full report is over
    // and cannot blur the count of n_gate below.
    ASSERT_TRUE(l.warteAuf("p:o_morph"));
    // 500 exceeds the range of n_gate and reaches the host as 200; an unknown id is dropped
    // without a call.
    l.k.extra("zirkovBefehl", "u_echo" + US + "n_gate" + US + "500");
    l.k.extra("zirkovBefehl", "u_echo" + US + "unbekannt" + US + "5");
    l.warte(60);
    {
        std::lock_guard<std::mutex> g(m);
        ASSERT_EQ(echos.size(), 1u);
        EXPECT_EQ(echos[0].first, 12);
        EXPECT_EQ(echos[0].second, 200.0f);
    }
    // The host's update that follows is not sent back either.
    l.k.setzeParam(12, 200.0f);
    l.warte(60);
    EXPECT_EQ(l.anzahl("p:n_gate"), 1);
    // The state blob from the script replaces the state text.
    l.k.extra("zirkovBefehl", "u_blob" + US + "%7B%7D");
    l.warte(60);
    EXPECT_EQ(l.k.zustand(), "[\"%7B%7D\",\"-\"]");
}

TEST(ZephalKern, OutputPartsModulationLinesAndEchoLines)
{
    zephaltest::MitTestSkript s;
    K_zephal k;
    // Before the start delay: the distribution runs alone on this thread.
    std::vector<std::tuple<int, int, double>> mods;
    std::vector<std::pair<int, float>> echos;
    k.modulation = [&](int u, int i, double w) { mods.emplace_back(u, i, w); };
    k.paramEcho = [&](int i, float v) { echos.emplace_back(i, v); };
    JSContextGroupRef g = JSContextGroupCreate();
    {
        // The context lives in its own scope so that it is gone before its group is released.
        qivtarn::JsKontext js(g, 0, 1, 0);
        K_zephal::Lauf lauf(js);
        // Six lines, four calls: "frei" and a "wert" without a number both free the target,
        // reported as NaN; the line with too few fields and the blank one are skipped; the device
        // "x" reads as 0.
        const std::string mod = "frei\t7\t3\nwert\t7\t3\t0.25\nwert\t7\t3\nkurz\t7\n\nwert\tx\t2\t1.5";
        // n_gate is clamped from 500 to 200 and n_okt from -9 to -3. The unknown id, the line
        // without a value and the value that changes nothing produce no echo.
        const std::string par = "n_gate\t500\nn_okt\t-9\nnichts\t1\nn_root\nn_root\t48";
        k.verteile(lauf, "[[\"mini\",1]]" + RS + "[[\"save\"]]" + RS + mod + RS + par + RS + "[\"s\"]");
        // An output without all five parts, and an empty one, must leave the dialog text and the
        // state from the call above as they are.
        k.verteile(lauf, "a" + RS + "b");
        k.verteile(lauf, "");
    }
    JSContextGroupRelease(g);
    ASSERT_EQ(mods.size(), 4u);
    EXPECT_EQ(std::get<0>(mods[0]), 7);
    EXPECT_EQ(std::get<1>(mods[0]), 3);
    EXPECT_TRUE(std::isnan(std::get<2>(mods[0])));
    EXPECT_EQ(std::get<2>(mods[1]), 0.25);
    EXPECT_TRUE(std::isnan(std::get<2>(mods[2])));
    EXPECT_EQ(std::get<0>(mods[3]), 0); // atoi: no number reads as 0
    EXPECT_EQ(std::get<2>(mods[3]), 1.5);
    ASSERT_EQ(echos.size(), 2u); // n_root 48 is its stored value already
    EXPECT_EQ(echos[0], std::make_pair(12, 200.0f));
    EXPECT_EQ(echos[1], std::make_pair(11, -3.0f));
    EXPECT_EQ(k.hole(1), "[[\"save\"]]");
    EXPECT_EQ(k.hole(1), "[]");
    EXPECT_EQ(k.anzeigeWartend(), 0u); // no page polled
    EXPECT_EQ(k.zustand(), "[\"s\"]");
}

TEST(ZephalKern, OneDisplayFetchStaysNearNinetySixKiB)
{
    zephaltest::MitTestSkript s;
    K_zephal k;
    // Builds a list with one string entry of exactly n bytes in total: three for the opening,
    // three for the closing and n - 6 letters.
    const auto text = [](std::size_t n, char c) { return "[[\"" + std::string(n - 6, c) + "\"]]"; };
    for (char c : {'a', 'b', 'c'}) k.anzeigeLegen(text(60000, c));
    std::string h = k.hole(0);
    // Two texts of 60000 bytes would make 120000, beyond 96 KiB (98304), so each fetch returns a
    // single one.
    EXPECT_EQ(h, "[[\"" + std::string(59994, 'a') + "\"]]");
    EXPECT_EQ(k.hole(0), "[[\"" + std::string(59994, 'b') + "\"]]");
    k.hole(0);
    for (char c : {'a', 'b', 'c'}) k.anzeigeLegen(text(40000, c));
    k.anzeigeLegen("[]");
    h = k.hole(0);
    // Two of 40000 bytes fit, a third would not. Joining strips the outer brackets of each text
    // and puts one pair round all entries; the empty list adds neither an entry nor a comma.
    EXPECT_EQ(h, "[[\"" + std::string(39994, 'a') + "\"],[\"" + std::string(39994, 'b') + "\"]]");
    EXPECT_EQ(k.hole(0), "[[\"" + std::string(39994, 'c') + "\"]]");
    EXPECT_EQ(k.hole(0), "[]");
}

TEST(ZephalKern, PolesBecomeModulationThroughTheHost)
{
    Lauf l;
    std::mutex m;
    std::vector<std::tuple<int, int, double>> mods;
    std::atomic<int> modellRufe{0};
    l.k.modulation = [&](int u, int i, double w) {
        std::lock_guard<std::mutex> g(m);
        mods.emplace_back(u, i, w);
    };
    l.k.kettenText = [&] {
        ++modellRufe;
        return std::string("[{\"uid\":7,\"name\":\"Nimsel\",\"inst\":1,\"p\":[[3,\"Filter Cutoff\",0.5]]}]");
    };
    l.k.zustand();
    ASSERT_TRUE(l.warteAuf("bang"));
    // The bound number 107003 comes out at the host as device 7, parameter 3. Binding the same
    // pole to 0 then frees that parameter, which the host sees as NaN.
    l.k.extra("zirkovBefehl", "u_pol" + US + "1" + US + "107003" + US + "0.25");
    l.k.extra("zirkovBefehl", "u_pol" + US + "1" + US + "0" + US + "0.5");
    l.warte(700);
    std::lock_guard<std::mutex> g(m);
    ASSERT_EQ(mods.size(), 2u);
    EXPECT_EQ(mods[0], std::make_tuple(7, 3, 0.25));
    EXPECT_EQ(std::get<1>(mods[1]), 3);
    EXPECT_TRUE(std::isnan(std::get<2>(mods[1])));
    // Asked at start, then every half second.
    EXPECT_GE(modellRufe.load(), 2);
    EXPECT_LE(modellRufe.load(), 4);
}

TEST(ZephalKern, DamagedStateAndPageBytesAreSafe)
{
    Lauf l;
    // A fixed seed, so a failure can be repeated with the same bytes.
    std::mt19937 z(7);
    const std::string gut = "[\"%7B%22pts%22%3A%5B%5D%7D\"]";
    for (int i = 0; i < 200; ++i) {
        // Any prefix of a good state, from empty to whole, with up to three bytes overwritten. A
        // text of two bytes or more is kept unchanged even if it is no valid JSON; shorter ones
        // are ignored, so they are not compared.
        std::string s = gut.substr(0, z() % (gut.size() + 1));
        for (int k = 0; k < 3 && !s.empty(); ++k) s[z() % s.size()] = char(z());
        l.k.setzeZustand(s);
        if (s.size() >= 2) EXPECT_EQ(l.k.zustand(), s);
        std::string w(z() % 12, '\0');
        // About every fourth byte is a field separator, so the words break into many empty and odd
        // fields rather than one long name.
        for (char& c : w) c = char(z() % 4 == 0 ? 0x1F : z());
        l.k.extra(i % 2 ? "zirkovBefehl" : "zirkovDatei", w);
    }
    // Commands are taken in order, so this answer shows that the script got through all the
    // damaged ones and still responds.
    l.k.extra("zirkovBefehl", "u_sel" + US + "1");
    ASSERT_TRUE(l.warteAuf("u_sel:number:1"));
    EXPECT_TRUE(l.k.laeuft());
}

} // namespace
