// The script-device frame: queue, host key announcement and withdrawal, the
// script's bus output through two real connections, pulse correction, numbers.
#include "JsKontext.h"
#include "SkriptRahmen.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The command type the frame template is instantiated with. The tests read art, a and worte.
struct Cmd {
    int32_t art = 0;
    int64_t zeit = 0;
    int32_t a = 0;
    bool spielt = false;
    double tempo = 0;
    double position = 0;
    std::string text;
    std::vector<std::string> worte;
};

using Rahmen = qivvst::SkriptRahmen<Cmd>;
using Worte = std::vector<std::string>;

// Takes the word lists out of the frame's queue under its lock and leaves the queue empty, so a
// call sees only what arrived since the previous one. Each command must have art 3.
std::vector<Worte> nimm(Rahmen& r)
{
    std::vector<Worte> v;
    std::lock_guard<std::mutex> g(r.haupt);
    for (Cmd& c : r.schlange) {
        EXPECT_EQ(c.art, 3);
        v.push_back(std::move(c.worte));
    }
    r.schlange.clear();
    return v;
}

const float kDur[7] = {0, 200, 400, 500, 700, 900, 1100};

TEST(SkriptRahmen, HostKeyAnnouncement)
{
    Rahmen r;
    r.setzeTonart(60, kDur, 7, 1200);
    // The root 60 stands at index 6, followed by the period 1200 and the step count 7. The step
    // list leaves out the leading 0 of kDur and closes with the period, which again makes seven
    // numbers.
    const Worte leiter = {"leiter", "1990000001", "0", "3", "1", "0", "60", "1200", "7", "200", "400", "500",
                          "700", "900", "1100", "1200", "QIV_Maestrel", "Maestrel_A", "Maestrel_scale"};
    const Worte dirigent = {"dirigent", "1990000001", "1", "1", ""};
    EXPECT_EQ(nimm(r), (std::vector<Worte>{leiter, dirigent}));
    r.setzeTonart(60, kDur, 7, 1200);
    EXPECT_EQ(nimm(r)[1][2], "2");
    r.setzeTonart(47, kDur, 7, 1200);
    // The root is moved by octaves into 60 to 71: 47 + 24 = 71, and 72 - 12 = 60.
    EXPECT_EQ(nimm(r)[0][6], "71");
    r.setzeTonart(72, kDur, 7, 1200);
    EXPECT_EQ(nimm(r)[0][6], "60");
    // No steps or no array: nothing at all, the counter included.
    r.setzeTonart(60, kDur, 0, 1200);
    r.setzeTonart(60, nullptr, 7, 1200);
    EXPECT_TRUE(nimm(r).empty());
    r.setzeTonart(60, kDur, 7, 1200);
    // Four announcements came before, so this is number 5; the two refused calls did not use up a
    // number.
    EXPECT_EQ(nimm(r)[1][2], "5");
}

TEST(SkriptRahmen, WithdrawalOnlyAfterAnAnnouncementAndOnce)
{
    Rahmen r;
    // Nothing has been announced yet, so there is nothing to withdraw. After the announcement
    // below, the first call sends both messages and the second adds none.
    r.setzeFolge();
    EXPECT_TRUE(nimm(r).empty());
    r.setzeTonart(60, kDur, 7, 1200);
    nimm(r);
    r.setzeFolge();
    r.setzeFolge();
    EXPECT_EQ(nimm(r), (std::vector<Worte>{{"leiterweg", "1990000001"}, {"weg", "1990000001"}}));
}

TEST(SkriptRahmen, Numbers)
{
    // Numbers get at most ten significant digits, without trailing zeros. The float nearest
    // 386.3137 is slightly smaller and shows it once widened, while the tiny excess in
    // 1200.0000000001 disappears. Negative zero loses its sign, and 1e15 needs the exponent form.
    EXPECT_EQ(Rahmen::zahl(double(386.3137f)), "386.3136902");
    EXPECT_EQ(Rahmen::zahl(700), "700");
    EXPECT_EQ(Rahmen::zahl(-7), "-7");
    EXPECT_EQ(Rahmen::zahl(0), "0");
    EXPECT_EQ(Rahmen::zahl(-0.0), "0");
    EXPECT_EQ(Rahmen::zahl(701.955), "701.955");
    EXPECT_EQ(Rahmen::zahl(386.31371386), "386.3137139");
    EXPECT_EQ(Rahmen::zahl(1200.0000000001), "1200");
    EXPECT_EQ(Rahmen::zahl(1e15), "1e+15");
}

TEST(SkriptRahmen, FullQueueDropsTheNewest)
{
    Rahmen r;
    // One more than the queue holds. The command with a = 20000 is refused, so the last one kept
    // is 19999.
    for (int i = 0; i < 20001; ++i) {
        Cmd c;
        c.art = 9;
        c.a = i;
        r.leg(std::move(c));
    }
    std::lock_guard<std::mutex> g(r.haupt);
    ASSERT_EQ(r.schlange.size(), 20000u);
    EXPECT_EQ(r.schlange.back().a, 19999);
}

// A second participant on the bus that records what it receives. The connection is the last
// member, so the mutex and the list exist before its callback can run and are destroyed after it.
struct Gegenstelle {
    std::mutex m;
    std::vector<Worte> post;
    qivvst::taktfunk::Anschluss a{[this](Worte&& w) {
        std::lock_guard<std::mutex> g(m);
        post.push_back(std::move(w));
    }};
};

TEST(SkriptRahmen, ScriptBusOutputForwardsAndAnswersFrage)
{
    Rahmen r;
    auto eigen = std::make_shared<qivvst::taktfunk::Anschluss>([&r](Worte&& w) { r.legBus(std::move(w)); });
    r.setzeAnschluss(eigen);
    Gegenstelle andere;
    r.setzeTonart(60, kDur, 7, 1200);
    // Kept for comparison: asking the bus makes the frame put the same two messages into its own
    // queue again, with the counter unchanged.
    const auto gespeichert = nimm(r);
    r.busAus(std::vector<qivtarn::JsWert>{qivtarn::JsWert("frage"), qivtarn::JsWert(123)});
    {
        std::lock_guard<std::mutex> g(andere.m);
        ASSERT_EQ(andere.post.size(), 1u);
        // The 123 from the script is replaced by the id of the frame's own connection.
        EXPECT_EQ(andere.post[0], (Worte{"frage", std::to_string(eigen->holeKennung())}));
    }
    EXPECT_EQ(nimm(r), gespeichert);
    // A number first, or an unknown head, goes nowhere.
    r.busAus(std::vector<qivtarn::JsWert>{qivtarn::JsWert(5), qivtarn::JsWert("frage")});
    r.busAus(std::vector<qivtarn::JsWert>{qivtarn::JsWert("leiter"), qivtarn::JsWert("x")});
    r.busAus(std::vector<qivtarn::JsWert>{});
    EXPECT_TRUE(nimm(r).empty());
    std::lock_guard<std::mutex> g(andere.m);
    EXPECT_EQ(andere.post.size(), 1u);
}

TEST(SkriptRahmen, PulseFromAnotherInstanceIsCorrected)
{
    Rahmen r;
    r.ausVerzoegerung = 2400;
    r.uhr.aktualisiere(true, 0, 120, 512);
    auto eigen = std::make_shared<qivvst::taktfunk::Anschluss>([&r](Worte&& w) { r.legBus(std::move(w)); });
    r.setzeAnschluss(eigen);
    Gegenstelle andere;
    // The queue is read without waiting, so delivery has to be complete when aus returns. The
    // second message lacks the tick and must come through with its two words, uncorrected.
    andere.a.aus({"puls", "x", "9600"});
    andere.a.aus({"puls", "x"});
    const auto v = nimm(r);
    ASSERT_EQ(v.size(), 2u);
    // 2400 samples at 120 BPM are 0.1 beats, 48 ticks; the rest of the block
    // lowers it further.
    const long tick = std::stol(v[0][2]);
    EXPECT_LE(tick, 9600 - 48);
    // At this rate a block of 512 samples is only about 10 ticks, so 256 leaves ample room below
    // the expected value.
    EXPECT_GE(tick, 9600 - 48 - 256);
    EXPECT_EQ(v[1].size(), 2u);
}

} // namespace
