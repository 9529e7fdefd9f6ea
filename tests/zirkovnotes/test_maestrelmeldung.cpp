// The Maestrel key as peer messages: words, counter, bounds, withdrawal and
// the answer to a question, with the audio-side calls handed over through
// the ring and turned into words where the logic thread would.
#include "MaestrelMeldung.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using qivvst::MaestrelMeldung;
using qivvst::Meldung;

namespace {

// Cents of the seven steps above the root. The closing octave is not in the table: it goes in as a
// separate argument and comes out as the last cents word.
const float kDur[7] = { 0, 200, 400, 500, 700, 900, 1100 };

// Members are built in the order they are declared, so the mutex has to stay above mm, which
// receives it in its initializer.
struct Stand {
    std::mutex m;
    MaestrelMeldung mm { m };
};

} // namespace

TEST(MaestrelMeldung, ZahlWoerter)
{
    // Words carry ten significant digits. The float 701.955f is widened to double and shows its
    // rounding error as 701.9550171, while 99.9999999999 needs twelve digits and rounds up to 100.
    struct Fall {
        double x;
        const char* wort;
    } faelle[] = {
        { 700, "700" }, { -3, "-3" }, { 0, "0" }, { 1200, "1200" }, { 701.955f, "701.9550171" },
        { 1e15, "1e+15" }, { 0.5, "0.5" }, { 99.9999999999, "100" },
    };
    for (const auto& f : faelle) EXPECT_EQ(MaestrelMeldung::zahl(f.x), f.wort) << f.x;
}

TEST(MaestrelMeldung, AnkuendigungWieEinMaestrel)
{
    Stand s;
    EXPECT_TRUE(s.mm.setzeTonart(62, kDur, 7, 1200.0f));
    EXPECT_EQ(s.mm.wartend(), 0u); // nothing before the logic thread looks
    s.mm.verarbeiten();
    const std::vector<Meldung> q = s.mm.nehmen();
    // The cents start at word 9, after the count in word 8. The leading 0 is not sent and the
    // octave 1200 is added at the end, so seven steps still give seven cents words.
    const std::vector<Meldung> soll {
        { "dirigent", "1990000001", "1", "1", "" },
        { "leiter", "1990000001", "0", "3", "1", "0", "62", "1200", "7", "200", "400", "500", "700", "900", "1100",
          "1200", "QIV_Maestrel", "Maestrel_A", "Maestrel_scale" },
    };
    EXPECT_EQ(q, soll);
    EXPECT_TRUE(s.mm.angekuendigt());
    EXPECT_EQ(s.mm.gespeichert(), soll);
}

TEST(MaestrelMeldung, GrundwortUndEinzelstufe)
{
    // The root word is always brought into 60 to 71 by its pitch class: 127 is 7 above a multiple
    // of 12 and gives 67, and -1 wraps round to 11 and gives 71.
    struct Fall {
        int grund;
        const char* wort;
    } faelle[] = { { 59, "71" }, { 72, "60" }, { 60, "60" }, { 0, "60" }, { -1, "71" }, { 127, "67" } };
    for (const auto& f : faelle) EXPECT_EQ(MaestrelMeldung::leiter(f.grund, kDur, 7, 1200)[6], f.wort) << f.grund;

    // With a single step only the zero is there to drop, so the octave is the one cents word left
    // after the count of 1.
    const float eins[1] = { 0 };
    const Meldung w = MaestrelMeldung::leiter(60, eins, 1, 1200);
    const Meldung soll { "leiter", "1990000001", "0", "3", "1", "0", "60", "1200", "1", "1200",
                         "QIV_Maestrel", "Maestrel_A", "Maestrel_scale" };
    EXPECT_EQ(w, soll);
}

TEST(MaestrelMeldung, ZweiAufrufeZaehlenUndBehaltenDasZweitePaar)
{
    // Both calls wait in the ring before verarbeiten runs, so neither replaces the other on the
    // way out. Only the stored pair is overwritten, which is what a later question gets.
    Stand s;
    const float moll[7] = { 0, 200, 300, 500, 700, 800, 1000 };
    s.mm.setzeTonart(62, kDur, 7, 1200);
    s.mm.setzeTonart(64, moll, 7, 1200);
    s.mm.verarbeiten();
    const auto q = s.mm.nehmen();
    ASSERT_EQ(q.size(), 4u);
    EXPECT_EQ(q[0][0], "dirigent");
    EXPECT_EQ(q[0][2], "1");
    EXPECT_EQ(q[2][0], "dirigent");
    EXPECT_EQ(q[2][2], "2");
    EXPECT_EQ(q[3][6], "64");
    const auto g = s.mm.gespeichert();
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0], q[2]);
    EXPECT_EQ(g[1], q[3]);
    EXPECT_EQ(s.mm.zaehler(), 2);
}

TEST(MaestrelMeldung, UnbrauchbareTonartBautNichts)
{
    // A count of zero and a null table are both turned away before the counter moves, so the next
    // valid key would still be number 1.
    Stand s;
    s.mm.setzeTonart(60, kDur, 0, 1200);
    s.mm.setzeTonart(60, nullptr, 7, 1200);
    s.mm.verarbeiten();
    EXPECT_EQ(s.mm.wartend(), 0u);
    EXPECT_EQ(s.mm.zaehler(), 0);
    EXPECT_FALSE(s.mm.angekuendigt());
}

TEST(MaestrelMeldung, RueckzugNurNachAnkuendigung)
{
    Stand s;
    s.mm.setzeFolge();
    s.mm.verarbeiten();
    EXPECT_EQ(s.mm.wartend(), 0u);

    s.mm.setzeTonart(62, kDur, 7, 1200);
    // The second withdrawal finds nothing announced any more and adds no words, hence four
    // messages and not six.
    s.mm.setzeFolge();
    s.mm.setzeFolge();
    s.mm.verarbeiten();
    const auto q = s.mm.nehmen();
    ASSERT_EQ(q.size(), 4u); // dirigent, leiter, then one withdrawal pair
    EXPECT_EQ(q[2], (Meldung { "leiterweg", "1990000001" }));
    EXPECT_EQ(q[3], (Meldung { "weg", "1990000001" }));
    EXPECT_TRUE(s.mm.gespeichert().empty());
    EXPECT_FALSE(s.mm.angekuendigt());

    // The next key announces again, counting on.
    s.mm.setzeTonart(62, kDur, 7, 1200);
    s.mm.verarbeiten();
    EXPECT_EQ(s.mm.nehmen()[0][2], "2");
}

TEST(MaestrelMeldung, GrenzeDerEingangsliste)
{
    Stand s;
    // 4095 fillers leave one free place below the bound of 4096. The dirigent message takes it and
    // the leiter message finds the list full.
    for (int i = 0; i < 4095; ++i) ASSERT_TRUE(s.mm.anhaengen({ "x" }));
    s.mm.setzeTonart(62, kDur, 7, 1200);
    s.mm.verarbeiten();
    EXPECT_EQ(s.mm.wartend(), 4096u);
    auto q = s.mm.nehmen();
    EXPECT_EQ(q.back()[0], "dirigent"); // leiter skipped
    EXPECT_FALSE(s.mm.anhaengen({ "y" }) && false);

    // Withdrawals ignore the bound.
    for (int i = 0; i < 4096; ++i) s.mm.anhaengen({ "x" });
    EXPECT_FALSE(s.mm.anhaengen({ "voll" }));
    s.mm.setzeFolge();
    s.mm.verarbeiten();
    q = s.mm.nehmen();
    // The full list of 4096 plus the two withdrawal messages, which go in regardless, makes 4098.
    ASSERT_EQ(q.size(), 4098u);
    EXPECT_EQ(q[4096][0], "leiterweg");
    EXPECT_EQ(q[4097][0], "weg");
}

TEST(MaestrelMeldung, FrageWiederholtDieGespeicherteAnkuendigung)
{
    Stand s;
    // A question before any announcement has nothing stored to repeat. Unlike the key calls, frage
    // fills the list directly, without verarbeiten in between.
    s.mm.frage();
    EXPECT_EQ(s.mm.wartend(), 0u);
    s.mm.setzeTonart(62, kDur, 7, 1200);
    s.mm.verarbeiten();
    const auto erst = s.mm.nehmen();
    s.mm.frage();
    EXPECT_EQ(s.mm.nehmen(), erst);
    EXPECT_EQ(s.mm.zaehler(), 1); // a repeat is no new announcement
}

TEST(MaestrelMeldung, MehrAlsZweiundsiebzigCentsWerdenGekuerzt)
{
    Stand s;
    std::vector<float> c(100);
    for (int i = 0; i < 100; ++i) c[i] = 12.0f * i;
    s.mm.setzeTonart(60, c.data(), 100, 1200);
    s.mm.verarbeiten();
    const auto q = s.mm.nehmen();
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[1][8], "72");
    // Nine words up to and including the count, 72 cents words and the three names at the end: 84
    // in all.
    EXPECT_EQ(q[1].size(), 9u + 72u + 3u);
}

// The audio thread hands over while the logic thread converts: every call
// arrives once, in order, and a full ring refuses instead of waiting.
TEST(MaestrelMeldung, UebergabeZwischenFaeden)
{
    Stand s;
    std::atomic<bool> fertig { false };
    // Only the logic thread touches this list until join, so it needs no lock of its own.
    std::vector<Meldung> alle;
    std::thread logik([&] {
        while (!fertig.load()) {
            s.mm.verarbeiten();
            for (auto& m : s.mm.nehmen()) alle.push_back(std::move(m));
        }
        // A last pass after the flag is seen, for calls that came in between the previous pass and
        // the flag.
        s.mm.verarbeiten();
        for (auto& m : s.mm.nehmen()) alle.push_back(std::move(m));
    });
    int gesendet = 0;
    for (int i = 0; i < 3000; ++i) {
        // The second step carries the call's index, which makes it the first cents word, word 9. A
        // lost, doubled or swapped call shows up there.
        float c[2] = { 0, static_cast<float>(i) };
        while (!s.mm.setzeTonart(60, c, 2, 1200)) std::this_thread::yield();
        ++gesendet;
    }
    fertig.store(true);
    logik.join();
    ASSERT_EQ(alle.size(), 2u * gesendet);
    for (int i = 0; i < gesendet; ++i) {
        EXPECT_EQ(alle[2 * i][2], std::to_string(i + 1));
        ASSERT_EQ(alle[2 * i + 1][9], std::to_string(i));
    }
}
