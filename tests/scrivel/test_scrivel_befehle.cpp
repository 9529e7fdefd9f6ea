// Editing commands through the hidden-parameter handshake, undo, and the
// state text.
#include "Hilfe.h"
#include "ScrivelRezepte.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>

using namespace scrivel_test;
using qivtarn::ScrivelInstrument;

namespace {

// Drives an engine the way a control surface does: befehl writes arguments and a command into
// parameters, and a new sequence number sets it off. lies and kopf then fetch the published tables
// and display values, so each test checks what a reader outside the engine would see. The state
// tests pass the engine's text to a second Pult and compare the two table images.
struct Pult {
    std::unique_ptr<ScrivelInstrument> e = qivtarn::macheScrivelInstrument();
    int seq = 0;
    // Two tables of 512 frames by 64 values fill the first 65536 places; the cell gains start
    // right after them.
    std::vector<float> t = std::vector<float>(65600);
    int frames = 0;
    float hop = 0;

    void befehl(int nr, std::initializer_list<double> args = {})
    {
        int i = 0;
        for (double a : args) e->setzeParam(e->paramIndex("ca0") + i++, float(a));
        // Clears the arguments not given, so that none is left over from the command before.
        for (; i < 7; ++i) e->setzeParam(e->paramIndex("ca0") + i, 0);
        setze(*e, "cmd", float(nr));
        // Goes last, after arguments and command are in place, because this write makes the engine
        // run the command.
        setze(*e, "cseq", float(++seq));
        setze(*e, "cmd", 0);
    }
    // Returns the shared buffer, which the next read overwrites; a test that needs the old values
    // must copy them.
    const std::vector<float>& lies()
    {
        e->tabellenLesen(t.data(), frames, hop);
        return t;
    }
    // Published value: table, quantity, cell, frame.
    float wert(int tab, int q, int c, int f) { return lies()[size_t((tab * 512 + f) * 64 + q * 32 + c)]; }
    // The tests use value 14 as a counter of published changes, 3 as the last sequence number, 7
    // as the example index and 9 as the mark of an edited table.
    float kopf(int i)
    {
        float a[80];
        e->anzeigeDaten(a, 80);
        return a[i];
    }
};

TEST(ScrivelBefehle, LineIntoOneTrack)
{
    Pult p;
    // The ends may come in reverse: frame 10 gets 0.2 and frame 3 gets 0.8. Frame 5 lies 2/7 of
    // the way from 3 to 10, hence about 0.629.
    p.befehl(1, {0, 0, 2, 10, 3, 0.2, 0.8});
    EXPECT_FLOAT_EQ(p.wert(0, 0, 2, 3), 0.8f);
    EXPECT_FLOAT_EQ(p.wert(0, 0, 2, 10), 0.2f);
    EXPECT_FLOAT_EQ(p.wert(0, 0, 2, 5), float(0.8 - 2.0 / 7 * 0.6));
    EXPECT_EQ(p.kopf(9), 1.0f);
    p.befehl(1, {1, 1, 4, 7, 7, 3, 70}); // one frame takes y1, ratios stop at 64
    EXPECT_EQ(p.wert(1, 1, 4, 7), 64.0f);
    p.befehl(1, {0, 0, 32, 0, 5, 1, 1}); // no such cell
    // The sequence is acknowledged even though the command changed nothing.
    EXPECT_EQ(p.kopf(3), float(p.seq));
    EXPECT_EQ(p.wert(0, 0, 2, 3), 0.8f);
}

TEST(ScrivelBefehle, GainsByCellAndPattern)
{
    Pult p;
    // Cell -1 asks for a pattern instead of a single gain; pattern 3 keeps the cells with odd
    // index.
    p.befehl(2, {-1, 0, 3});
    for (int c = 0; c < 32; ++c) EXPECT_EQ(p.lies()[65536 + c], c % 2 ? 1.0f : 0.0f) << c;
    const float zaehler = p.kopf(14);
    // Cells end at 31, so this one publishes nothing. The gain of 2 further down is held at 1.
    p.befehl(2, {32, 0.5, 0});
    EXPECT_EQ(p.kopf(14), zaehler);
    p.befehl(2, {5, 2, 0});
    EXPECT_EQ(p.lies()[65536 + 5], 1.0f);
    p.befehl(2, {-1, 0, 2});
    EXPECT_EQ(p.lies()[65536 + 0], 1.0f);
    EXPECT_EQ(p.lies()[65536 + 1], 0.0f);
}

TEST(ScrivelBefehle, UndoHoldsTwelveStepsAndNothingOnAnEmptyStack)
{
    Pult p;
    const float vorher = p.kopf(14);
    p.befehl(6);
    EXPECT_EQ(p.kopf(14), vorher);
    for (int i = 0; i < 13; ++i) p.befehl(5);
    EXPECT_EQ(p.kopf(14), vorher); // snapshots publish nothing
    // Thirteen snapshots were taken but twelve are kept, so the last undo finds the stack empty
    // and the counter rises by 12.
    for (int i = 0; i < 13; ++i) p.befehl(6);
    EXPECT_EQ(p.kopf(14), vorher + 12);
    // Commands 7 to 11 take their snapshot even for a cell that does not exist.
    for (int nr : {7, 8, 9, 10}) {
        p.befehl(nr, {0, 0, 40, 0, 5});
        const float z = p.kopf(14);
        p.befehl(6);
        EXPECT_EQ(p.kopf(14), z + 1) << nr;
    }
}

TEST(ScrivelBefehle, ExamplesStepAndShortTablesGrow)
{
    Pult p;
    std::vector<float> amp(10 * 32, 0.5f), ratio(10 * 32, 2.0f);
    p.e->tabelleSetzen(amp.data(), ratio.data(), 10, 10);
    // Stepping back with no example chosen goes to the last of the ten, number 9, "rise".
    p.befehl(11, {0, -1});
    EXPECT_EQ(p.kopf(7), 9.0f);
    p.lies();
    EXPECT_EQ(p.frames, 128);
    EXPECT_EQ(p.hop, 20.0f);
    auto ref = std::make_unique<qivtarn::scrivel::Tab>();
    qivtarn::scrivel::werkFuellen(*ref, 0, qivtarn::scrivel::rezeptSuchen("rise"), 128, 20);
    for (int f = 0; f < 128; ++f) ASSERT_EQ(p.t[size_t(f * 64 + 3)], ref->amp[0][f][3]) << f;
    // The frame count is shared: it has grown to 128, and rows past the old end of table B are
    // silent.
    EXPECT_EQ(p.t[size_t((512 + 50) * 64)], 0.0f); // table B keeps its 10 frames
    EXPECT_EQ(p.t[size_t((512 + 5) * 64)], 0.5f);
    // Undo brings the rows back and keeps 128 frames at 20 ms.
    p.befehl(6);
    p.lies();
    EXPECT_EQ(p.frames, 128);
    EXPECT_EQ(p.hop, 20.0f);
    EXPECT_EQ(p.t[size_t(5 * 64)], 0.5f);
    EXPECT_EQ(p.t[size_t(50 * 64)], 0.0f);
    // A neutral ratio is the cell index plus one, so cell 7 gives 8.
    EXPECT_EQ(p.t[size_t(50 * 64 + 32 + 7)], 8.0f);
    // Forward from 9 wraps to "saw"; a long table keeps its frame count.
    p.befehl(11, {1, 1});
    EXPECT_EQ(p.kopf(7), 0.0f);
    p.lies();
    EXPECT_EQ(p.frames, 128);
    qivtarn::scrivel::werkFuellen(*ref, 1, qivtarn::scrivel::rezeptSuchen("saw"), 128, 20);
    EXPECT_EQ(p.t[size_t((512 + 100) * 64 + 1)], ref->amp[1][100][1]);
    EXPECT_EQ(p.t[size_t((512 + 200) * 64 + 1)], 0.0f);
    EXPECT_EQ(p.t[size_t((512 + 200) * 64 + 32 + 1)], 2.0f);
}

TEST(ScrivelBefehle, TrackToolsCopyClearAndSmooth)
{
    Pult p;
    p.befehl(1, {0, 0, 0, 0, 0, 0, 1}); // one spike in frame 0 .. 0
    p.befehl(1, {0, 0, 1, 0, 20, 0, 0});
    // A line from frame 10 to frame 10 sets a single spike in the track just zeroed.
    p.befehl(1, {0, 0, 1, 10, 10, 0, 1});
    p.befehl(7, {0, 0, 1, 0, 20});
    // Two passes of (1 2 1) / 4 over a single spike: 1/16, 4/16, 6/16, 4/16, 1/16.
    EXPECT_FLOAT_EQ(p.wert(0, 0, 1, 10), 6.0f / 16);
    EXPECT_FLOAT_EQ(p.wert(0, 0, 1, 8), 1.0f / 16);
    p.befehl(8, {0, 0, 1, 0, 20});
    EXPECT_FLOAT_EQ(p.wert(0, 0, 1, 12), 1.0f / 16);
    // Copies track 1 of table A to track 7 of table B.
    p.befehl(10, {0, 1, 1, 7});
    EXPECT_FLOAT_EQ(p.wert(1, 0, 7, 10), 6.0f / 16);
    p.befehl(9, {1, 1, 7});
    EXPECT_EQ(p.wert(1, 1, 7, 100), 8.0f);
    p.befehl(4, {1});
    EXPECT_EQ(p.wert(1, 0, 7, 10), 0.0f);
    p.befehl(3, {0}); // A onto B
    EXPECT_FLOAT_EQ(p.wert(1, 0, 1, 10), p.wert(0, 0, 1, 10));
}

TEST(ScrivelBefehle, HandshakeRunsEachSequenceOnce)
{
    Pult p;
    auto& e = *p.e;
    const float z0 = p.kopf(14);
    setze(e, "ca0", 3);
    setze(e, "ca1", 0.25f);
    setze(e, "cmd", 2);
    setze(e, "cseq", 7);
    // Repeating a number does not run the command again, so the counter rises just once.
    setze(e, "cseq", 7);
    EXPECT_EQ(p.kopf(14), z0 + 1);
    EXPECT_EQ(e.befehlsQuittung(), 7u);
    setze(e, "cseq", 0);
    setze(e, "cmd", 0);
    // Neither the return to 0 nor a new number with command 0 moves the receipt on from 7.
    setze(e, "cseq", 8);
    EXPECT_EQ(p.kopf(14), z0 + 1);
    EXPECT_EQ(e.befehlsQuittung(), 7u);
    setze(e, "cmd", 14); // panic: nothing published
    setze(e, "cseq", 9);
    EXPECT_EQ(p.kopf(14), z0 + 1);
    EXPECT_EQ(e.befehlsQuittung(), 9u);
}

int zeilen(const std::string& s, const char* tag)
{
    std::istringstream in(s);
    std::string z;
    int n = 0;
    while (std::getline(in, z))
        if (z.rfind(tag, 0) == 0) ++n;
    return n;
}

TEST(ScrivelZustand, OnlyChangedRowsAndAllRowsForAnotherFrameCount)
{
    Pult p;
    setze(*p.e, "werk", 3);
    // An engine that still holds its unedited factory table has nothing to store.
    EXPECT_EQ(p.e->zustand(), "");
    p.befehl(1, {1, 1, 5, 2, 6, 3, 4});
    const std::string s = p.e->zustand();
    EXPECT_EQ(s.rfind("QIVSV1 3 192 15 -1\nM", 0), 0u) << s.substr(0, 40);
    EXPECT_EQ(zeilen(s, "M "), 1);
    EXPECT_EQ(zeilen(s, "R "), 1);
    // A row number is table * 64 + quantity * 32 + cell, here 64 + 32 + 5 = 101.
    EXPECT_EQ(zeilen(s, "R 101 "), 1);

    Pult q;
    q.e->setzeZustand("QIVSV1 3 20 50 -1\n");
    // With 20 frames instead of 192 no row can be left to the factory table, so all 2 * 2 * 32
    // rows are written.
    EXPECT_EQ(zeilen(q.e->zustand(), "R "), 128);
}

TEST(ScrivelZustand, RoundTripIsBitExact)
{
    Pult p;
    setze(*p.e, "werk", 46);
    std::mt19937 zufall(5);
    std::uniform_real_distribution<double> u(0, 1);
    for (int i = 0; i < 40; ++i)
        p.befehl(1, {double(i % 2), double(i / 2 % 2), double(i % 32), u(zufall) * 200, u(zufall) * 200,
                     u(zufall) * 64, u(zufall) * 64});
    p.befehl(2, {4, 0.3, 0});
    p.befehl(11, {1, -1});
    const std::string s = p.e->zustand();
    // A copy, since p.lies() fills the same buffer again.
    const std::vector<float> vorher = p.lies();
    Pult q;
    q.e->setzeZustand(s);
    EXPECT_EQ(std::memcmp(q.lies().data(), vorher.data(), sizeof(float) * 65600), 0);
    EXPECT_EQ(q.frames, p.frames);
    EXPECT_EQ(q.hop, p.hop);
    EXPECT_EQ(q.kopf(7), 9.0f);
    EXPECT_EQ(q.e->zustand(), s);
}

TEST(ScrivelZustand, BadTextsLeaveTheEngineAlone)
{
    // Each text breaks the head in one place: version, table number, frame count outside 1 to 512,
    // or a hop that is not finite or out of range.
    const char* schlecht[] = {"", "QIVSV2 0 10 10 -1\n", "QIVSV1 75 10 10 -1\n", "QIVSV1 0 0 10 -1\n",
                              "QIVSV1 0 513 10 -1\n", "QIVSV1 0 10 nan -1\n", "QIVSV1 0 10 inf -1\n",
                              "QIVSV1 0 10 0 -1\n", "QIVSV1 0 10 20000 -1\n", "QIVSV1 -1 10 10 -1\n"};
    for (const char* text : schlecht) {
        Pult p;
        const std::vector<float> vorher = p.lies();
        p.e->setzeZustand(text);
        EXPECT_EQ(std::memcmp(p.lies().data(), vorher.data(), sizeof(float) * 65600), 0) << text;
        EXPECT_EQ(p.kopf(9), 0.0f) << text;
    }
}

TEST(ScrivelZustand, PatternsShortLinesAndExampleIndex)
{
    Pult p;
    // Values are the bits of floats in hex: 3f000000 is 0.5, 40000000 is 2 and 42c80000 is 100.
    // Row 35 is the ratio of cell 3. Row 200 lies past the last row, 127, and is skipped like the
    // X line.
    p.e->setzeZustand("QIVSV1 1 4 12.5 12\nM 3f000000 7f800000 7fc00000 40000000\nR 3 3f800000 ff800000 bf800000\n"
                      "R 200 3f800000\nX whatever\nR 35 42c80000\n");
    p.lies();
    EXPECT_EQ(p.frames, 4);
    EXPECT_EQ(p.hop, 12.5f);
    EXPECT_EQ(p.kopf(7), -1.0f); // 12 is no example
    EXPECT_EQ(p.t[65536 + 0], 0.5f);
    EXPECT_EQ(p.t[65536 + 1], 0.0f); // infinity
    EXPECT_EQ(p.t[65536 + 2], 0.0f); // NaN
    EXPECT_EQ(p.t[65536 + 3], 1.0f); // clamped
    EXPECT_EQ(p.t[65536 + 4], 0.0f); // missing
    EXPECT_EQ(p.t[3], 1.0f);
    EXPECT_EQ(p.t[64 + 3], 0.0f);
    EXPECT_EQ(p.t[128 + 3], -1.0f); // restored rows keep their values
    EXPECT_EQ(p.t[192 + 3], 0.0f);
    EXPECT_EQ(p.t[35], 100.0f);
    EXPECT_EQ(p.t[64 + 35], 0.0f);
    EXPECT_EQ(p.t[size_t(10 * 64 + 32 + 3)], 4.0f); // rows past 4 frames are neutral
    // Loading a state is no command and leaves the receipt at 0.
    EXPECT_EQ(p.e->befehlsQuittung(), 0u);
    // The sound plays whatever the rows hold.
    p.e->note(an(60), 0);
    const auto x = rendere(*p.e, 9600);
    for (float v : x) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= 1.0f);
}

TEST(ScrivelZustand, CorruptedTextsNeverBreakTheEngine)
{
    Pult p;
    setze(*p.e, "werk", 20);
    for (int i = 0; i < 20; ++i) p.befehl(1, {double(i % 2), double(i % 3 == 0), double(i), 0, 60, 0.3, 9});
    const std::string gut = p.e->zustand();
    std::mt19937 zufall(11);
    for (int runde = 0; runde < 300; ++runde) {
        std::string s = gut.substr(0, zufall() % gut.size());
        for (int k = 0; k < 8 && !s.empty(); ++k) s[zufall() % s.size()] = char(zufall() % 256);
        // Every third text gets an intact head back, so the damage reaches the rows behind it. The
        // min keeps substr from throwing on texts shorter than seven characters.
        if (runde % 3 == 0) s = "QIVSV1 " + s.substr(std::min<size_t>(s.size(), 7));
        Pult q;
        q.e->setzeZustand(s);
        q.lies();
        // Whether a text is taken or refused, the frame count stays in range and every table value
        // finite.
        EXPECT_GE(q.frames, 1);
        EXPECT_LE(q.frames, 512);
        EXPECT_TRUE(std::isfinite(q.hop));
        for (size_t i = 0; i < 65600; ++i) ASSERT_TRUE(std::isfinite(q.t[i]));
    }
}

} // namespace
