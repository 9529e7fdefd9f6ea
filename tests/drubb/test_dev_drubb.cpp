// The Drubb device kernel on its own: the flat parameter list and presets,
// restore echoes, display and note-log texts, and the timing of the script's
// notes (output delay, the figure's MIDI for the chain).
#include "Allokzaehler.h"
#include "dev_drubb.h"
#include "dev_drubb_intern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using qivvst::K_drubb;

std::unique_ptr<K_drubb> neu()
{
    auto k = qivvst::macheKern_drubb();
    return std::unique_ptr<K_drubb>(static_cast<K_drubb*>(k.release()));
}

qivtarn::Note an(int h, int v = 100, int kanal = 0)
{
    qivtarn::Note n;
    n.art = qivtarn::Note::An;
    n.hoehe = uint8_t(h);
    n.staerke = uint8_t(v);
    n.kanal = uint8_t(kanal);
    return n;
}

qivtarn::Note aus(int h)
{
    qivtarn::Note n;
    n.art = qivtarn::Note::Aus;
    n.hoehe = uint8_t(h);
    return n;
}

double rms(const std::vector<float>& a)
{
    double s = 0;
    for (float x : a) s += double(x) * x;
    return std::sqrt(s / double(a.size()));
}

TEST(DrubbGeraet, ListPresetsAndRanges)
{
    auto k = neu();
    EXPECT_TRUE(k->istInstrument());
    EXPECT_TRUE(k->hatFolge());
    ASSERT_EQ(k->anzahlParam(), 285);
    EXPECT_EQ(k->param(285), nullptr);
    EXPECT_EQ(k->param(-1), nullptr);
    EXPECT_STREQ(k->param(0)->id, "y_pitch");
    EXPECT_STREQ(k->param(277)->id, "pat_an");
    EXPECT_STREQ(k->param(278)->id, "wt_split");
    EXPECT_STREQ(k->param(284)->id, "y_fpost");
    ASSERT_EQ(k->anzahlPresets(), qivtarn::drubb::kAnzahlPresets + 20);
    for (int i = 0; i < k->anzahlPresets(); ++i) {
        int n = 0;
        ASSERT_NE(k->presetWerte(i, n), nullptr) << i;
        EXPECT_EQ(n, 285);
        EXPECT_STRNE(k->presetName(i), "");
    }
    int n = 7;
    EXPECT_EQ(k->presetWerte(k->anzahlPresets(), n), nullptr);
    EXPECT_EQ(n, 0);
    for (int i = -1; i <= 285; ++i) EXPECT_EQ(k->ganz(i), (i >= 85 && i <= 277) || i == 284) << i;
    EXPECT_EQ(k->zustand(), "BM1WP");
}

TEST(DrubbGeraet, RestoreEchoesWhatOlderTextsLacked)
{
    struct Fall {
        const char* text;
        std::vector<std::pair<int, float>> echos;
    };
    const std::vector<std::pair<int, float>> alle = {{277, 0}, {284, 0}, {278, 120}, {279, 0},
                                                     {280, 0}, {281, 0}, {282, 30}, {283, 0}};
    const std::vector<Fall> faelle = {
        {"", alle},
        {"BM1", {alle.begin() + 1, alle.end()}},
        {"BM1W", {{284, 0}}},
        {"BM1WP anything", {}},
    };
    for (const Fall& f : faelle) {
        auto k = neu();
        std::vector<std::pair<int, float>> gehoert;
        k->echo = [&](int i, float v) { gehoert.emplace_back(i, v); };
        k->setzeParam(277, 1);
        k->setzeZustand(f.text);
        EXPECT_EQ(gehoert, f.echos) << '"' << f.text << '"';
        EXPECT_EQ(k->patAn(), std::strncmp(f.text, "BM1", 3) == 0) << f.text;
    }
    // Without a hook the values are still reset.
    auto k = neu();
    k->setzeParam(277, 1);
    k->setzeZustand("");
    EXPECT_FALSE(k->patAn());
}

TEST(DrubbGeraet, DisplayAndNoteLogTexts)
{
    auto k = neu();
    // The user library lists itself once at start; the display shows it as
    // it is, here held at the initial text.
    for (int i = 0; i < 400 && k->anzeige().find("sounds") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    {
        std::lock_guard<std::mutex> g(k->userSperre);
        k->userJson = "{}";
    }
    EXPECT_EQ(k->anzeige(), "{\"kopf\":null,\"figur\":null,\"wurzel\":null,\"user\":{}}");
    EXPECT_EQ(k->hole(0), k->anzeige());
    EXPECT_EQ(k->hole(2), "");
    k->anzeigeText.clear();
    EXPECT_EQ(k->anzeige(), "{\"user\":{}}");

    k->vorbereiten(1024);
    k->extra("log", "1");
    ASSERT_TRUE(k->ringLeg(48000, an(40, 100, 2)));
    std::vector<float> L(1024), R(1024);
    for (int b = 0; b < 49; ++b) k->rechne(L.data(), R.data(), 1024);
    EXPECT_EQ(k->hole(1), "[[48000,1,40,100,2,0.00000]]");
    EXPECT_EQ(k->hole(1), "[]");
}

// A script note at engine time t sounds in the block holding t + D; its
// figure MIDI carries the offset inside that block.
// The output delay is the script's lead: a note it made for 700 leaves at 700.
TEST(DrubbGeraet, ScriptNotesLeaveAtTheirTime)
{
    for (int m : {512, 1024}) {
        auto k = neu();
        k->vorbereiten(m);
        EXPECT_EQ(k->verzoegerung(), m);
        k->setzeParam(277, 1);
        const int64_t t = 700;
        ASSERT_TRUE(k->ringLeg(t, an(36)));
        std::vector<float> L(256), R(256);
        int64_t gefunden = -1;
        for (int b = 0; b < 16 && gefunden < 0; ++b) {
            const int64_t s = k->blockStart();
            k->rechne(L.data(), R.data(), 256);
            qivvst::Kern::MidiOut o[8];
            const int z = k->holeBegleitMidi(o, 8, 256);
            if (z > 0) {
                ASSERT_EQ(z, 1);
                EXPECT_EQ(o[0].status, 144);
                EXPECT_EQ(o[0].daten1, 36);
                gefunden = s + o[0].versatz;
            }
        }
        EXPECT_EQ(gefunden, t) << m;
    }
}

TEST(DrubbGeraet, FigureMidiOrderAndEngineFrames)
{
    auto k = neu();
    k->vorbereiten(512);
    k->setzeParam(277, 1);
    EXPECT_TRUE(k->hatBegleitMidi());
    // Due at 240: two note-ons of one pitch, then a release; each at its
    // engine frame (the device maps frames to host time).
    ASSERT_TRUE(k->ringLeg(240, an(50, 0)));
    ASSERT_TRUE(k->ringLeg(240, an(50, 90)));
    ASSERT_TRUE(k->ringLeg(300, aus(50)));
    ASSERT_TRUE(k->ringLeg(310, aus(50)));
    std::vector<float> L(480), R(480);
    k->rechne(L.data(), R.data(), 480);
    qivvst::Kern::MidiOut o[8];
    ASSERT_EQ(k->holeBegleitMidi(o, 8, 480), 4);
    const int32_t soll[4][4] = {{144, 50, 1, 240}, {128, 50, 0, 240}, {144, 50, 90, 240}, {128, 50, 0, 300}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(o[i].status, soll[i][0]) << i;
        EXPECT_EQ(o[i].daten1, soll[i][1]) << i;
        EXPECT_EQ(o[i].daten2, soll[i][2]) << i;
        EXPECT_EQ(o[i].versatz, soll[i][3]) << i;
    }
    EXPECT_EQ(k->holeBegleitMidi(o, 8, 480), 0);
}

// With the figure off the chain's notes play the synthesiser; with it on
// they belong to the script and the engine stays silent.
TEST(DrubbGeraet, ChainNotesPlayOnlyWithTheFigureOff)
{
    for (float pat : {0.0f, 1.0f}) {
        auto k = neu();
        k->vorbereiten(1024);
        k->setzeParam(277, pat);
        k->setzeParam(284, 1); // post stage on as well
        k->setzeParam(-1, 1);
        k->setzeParam(285, 1);
        k->note(an(36));
        std::vector<float> L(1024), R(1024), alle;
        for (int b = 0; b < 24; ++b) {
            k->rechne(L.data(), R.data(), 1024);
            alle.insert(alle.end(), L.begin(), L.end());
        }
        for (float x : alle) ASSERT_TRUE(std::isfinite(x));
        if (pat < 0.5f) EXPECT_GT(rms(alle), 0.01) << pat;
        else EXPECT_EQ(rms(alle), 0.0) << pat;
    }
}

// A figure that plays a note on or off at every tick, so that the logic
// thread keeps writing notes while the audio thread renders.
const char* const kTickNoten = R"JS(
var KONFIG = { params: Object.keys(__PRESETS.std), std: __PRESETS.std };
function p() {} function bang() {} function run() {} function tempo() {} function panik() {}
function msg_int() {} function pwahl() {} function fern() {} function waehle() {}
function pos(n) { outlet(0, n % 2 ? 128 : 144); outlet(0, 40 + n % 3); outlet(0, n % 2 ? 0 : 90); }
)JS";

// The audio-thread calls allocate nothing and take no lock: script notes
// with the figure's MIDI and the log, both stages, key changes, chain notes.
// The notes come from the logic thread, the ring's one writer, as they do in use.
TEST(DrubbGeraet, AudioThreadCallsDoNotAllocate)
{
    // Every fresh context loads the figure, so it stays set until the kernel is gone.
    struct Figur {
        Figur() { K_drubb::ersatzFigur = kTickNoten; }
        ~Figur() { K_drubb::ersatzFigur.clear(); }
    } figur;
    auto k = neu();
    k->vorbereiten(1024);
    k->leeren();
    k->setzeParam(277, 1);
    k->setzeParam(284, 1);
    for (int i = 0; i < 6; ++i) k->setzeParam(278 + i, 50);
    k->extra("log", "1");
    std::vector<float> L(1024), R(1024);
    const float c[7] = {0, 200, 400, 500, 700, 900, 1100};
    double viertel = 0;
    const auto block = [&] {
        k->setzeTransport4(true, 124, viertel, 4);
        k->rechne(L.data(), R.data(), 1024);
        viertel += 1024.0 / 48000.0 * 124.0 / 60.0;
    };
    block();
    qivvst::Kern::MidiOut o[256];
    int gespielt = 0;
    const size_t n = qiv::allokzaehler::zaehle([&] {
        // A busy machine may start the script late: the figure stays on until it has played.
        for (int b = 0; b < 20 || (gespielt == 0 && b < 1000); ++b) {
            k->setzeTonart(60 + b % 20, c, 7, 1200, 440);
            k->setzeFolge(b % 2 == 0, 0, 0);
            k->note(an(36));
            k->setzeParam(277, b < 10 || gespielt == 0 ? 1.0f : 0.0f);
            block();
            gespielt += k->holeBegleitMidi(o, 256, 1024);
            // Paced as a live callback, so that the logic thread's notes arrive meanwhile.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    if (qiv::allokzaehler::wirkt()) {
        EXPECT_EQ(n, 0u);
    }
    EXPECT_GT(gespielt, 0);
    EXPECT_NE(k->hole(1), "[]");
}

using Worte = std::vector<std::string>;

// What the logic thread served, without its own block commands.
std::vector<K_drubb::Cmd> schlange(K_drubb& k)
{
    std::lock_guard<std::mutex> g(k.rahmen.haupt);
    std::vector<K_drubb::Cmd> v;
    for (const auto& c : k.protokoll)
        if (c.art != 0 && c.art != 5 && c.art != 6) v.push_back(c);
    return v;
}

// Waits until the queue holds `n` commands (the logic thread builds the key's words).
std::vector<K_drubb::Cmd> warte(K_drubb& k, size_t n)
{
    for (int i = 0; i < 400 && schlange(k).size() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return schlange(k);
}

// The key given on the audio thread reaches the queue from the logic thread
// as the announcement words; a change of follow withdraws it once.
TEST(DrubbGeraet, KeyWordsAreBuiltOffTheAudioThread)
{
    auto k = neu();
    k->mitschreiben = true;
    const float c[7] = {0, 200, 400, 500, 700, 900, 1100};
    k->setzeTonart(60, c, 7, 1200, 440);
    k->setzeTonart(60, nullptr, 7, 1200, 440);
    k->setzeTonart(60, c, 0, 1200, 440);
    auto q = warte(*k, 2);
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0].worte, (Worte{"leiter", "1990000001", "0", "3", "1", "0", "60", "1200", "7", "200", "400", "500",
                                 "700", "900", "1100", "1200", "QIV_Maestrel", "Maestrel_A", "Maestrel_scale"}));
    EXPECT_EQ(q[1].worte, (Worte{"dirigent", "1990000001", "1", "1", ""}));
    k->setzeFolge(false, 0, 0);
    k->setzeFolge(true, 0, 0);
    q = warte(*k, 4);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    q = schlange(*k);
    ASSERT_EQ(q.size(), 4u);
    EXPECT_EQ(q[2].worte, (Worte{"leiterweg", "1990000001"}));
    EXPECT_EQ(q[3].worte, (Worte{"weg", "1990000001"}));
    k->setzeTonart(47, c, 7, 1200, 440);
    q = warte(*k, 6);
    ASSERT_EQ(q.size(), 6u);
    EXPECT_EQ(q[4].worte[6], "71");
    EXPECT_EQ(q[5].worte[2], "2");
}

TEST(DrubbGeraet, PageCommandsForTheScript)
{
    auto k = neu();
    k->mitschreiben = true;
    k->extra("fn", "waehle 3");
    k->extra("fn", "tempo 5");
    k->extra("fn", "panik");
    k->extra("pwahl", "12");
    k->extra("usave", "name");
    k->extra("anything", "1");
    const auto q = warte(*k, 3);
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[0].art, 7);
    EXPECT_EQ(q[0].text, "waehle");
    EXPECT_EQ(q[0].worte, Worte{"3"});
    EXPECT_EQ(q[1].text, "panik");
    EXPECT_TRUE(q[1].worte.empty());
    EXPECT_EQ(q[2].art, 2);
    EXPECT_EQ(q[2].ganz, 12);
}

// With the figure on, chain note-ons go to the script as MIDI bytes; each
// block is announced, and offline rendering waits until the logic thread
// has served it.
TEST(DrubbGeraet, BlocksAndMidiReachTheLogicThread)
{
    auto k = neu();
    k->mitschreiben = true;
    k->vorbereiten(512);
    k->setzeParam(277, 1);
    k->setzeOffline(true);
    k->note(an(45, 77, 18));
    k->note(aus(45));
    std::vector<float> L(512), R(512);
    k->setzeTransport4(true, 120, 2.0, 4);
    k->rechne(L.data(), R.data(), 480);
    {
        std::lock_guard<std::mutex> g(k->rahmen.haupt);
        EXPECT_EQ(k->verarbeitet, 480); // the offline wait returned after the block was served
        std::vector<int> arten;
        for (const auto& c : k->protokoll) arten.push_back(c.art);
        EXPECT_EQ(arten, (std::vector<int>{6, 1, 0}));
        ASSERT_EQ(k->protokoll.size(), 3u);
        const auto& m = k->protokoll[1];
        EXPECT_EQ(m.ganz, 0x90 + 2);
        EXPECT_EQ(m.zeit, 45);
        EXPECT_EQ(m.tempo, 77.0);
        const auto& b = k->protokoll[2];
        EXPECT_EQ(b.zeit, 0);
        EXPECT_EQ(b.ganz, 480);
        EXPECT_TRUE(b.spielt);
        EXPECT_EQ(b.tempo, 120.0);
        EXPECT_EQ(b.position, 2.0);
    }
    k->rechne(L.data(), R.data(), 480);
    std::lock_guard<std::mutex> g(k->rahmen.haupt);
    EXPECT_EQ(k->verarbeitet, 960);
    EXPECT_DOUBLE_EQ(k->protokoll.back().position, 2.02); // 480 samples at 120 BPM after 2.0
}

// Offline, words another thread queued before a block are served right after
// that block (so they land at the same point of every bounce), and handing
// them over costs the audio thread no allocation.
TEST(DrubbGeraet, OfflineWordsFromOtherThreadsFollowTheirBlock)
{
    auto k = neu();
    k->mitschreiben = true;
    k->vorbereiten(512);
    k->setzeOffline(true);
    k->setzeTransport4(true, 120, 0, 4);
    std::vector<float> L(512), R(512);
    k->rechne(L.data(), R.data(), 480);
    size_t allokiert = 0;
    for (int b = 0; b < 6; ++b) {
        std::thread t([&] { k->busEin({"akkordweg", std::to_string(b)}); });
        t.join();
        allokiert += qiv::allokzaehler::zaehle([&] { k->rechne(L.data(), R.data(), 480); });
    }
    if (qiv::allokzaehler::wirkt()) {
        EXPECT_EQ(allokiert, 0u);
    }
    std::lock_guard<std::mutex> g(k->rahmen.haupt);
    std::vector<std::string> folge;
    for (const auto& c : k->protokoll) {
        if (c.art == 0) folge.push_back("block " + std::to_string(c.zeit));
        else if (c.art == 3 && c.worte.size() == 2) folge.push_back(c.worte[1]);
    }
    // A block is logged once what came with it is served, so each word stands before it.
    EXPECT_EQ(folge, (std::vector<std::string>{"block 0", "0", "block 480", "1", "block 960", "2", "block 1440", "3",
                                               "block 1920", "4", "block 2400", "5", "block 2880"}));
}

} // namespace

namespace {

// Other devices of the same host reach the script through the host's hub,
// until the kernel is gone.
TEST(DrubbGeraet, HubWordsReachTheLogicThread)
{
    auto hub = std::make_shared<qivvst::SchlagHub>();
    std::unique_ptr<K_drubb> k;
    {
        qivvst::HubVeroeffentlichung v(hub, nullptr);
        k = neu();
    }
    k->mitschreiben = true;
    hub->sende({"akkordweg", "5"});
    bool da = false;
    for (int i = 0; i < 400 && !da; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::lock_guard<std::mutex> g(k->rahmen.haupt);
        for (const auto& c : k->protokoll) da |= c.art == 3 && c.worte == std::vector<std::string>{"akkordweg", "5"};
    }
    EXPECT_TRUE(da);
    k.reset();
    hub->sende({"akkordweg", "6"}); // no subscriber left
}

} // namespace
