/*
 * Tests the messages that endpoints in one process send each other as lists of words, and the
 * clock that corrects pulse messages. A sent list is checked for its head and its length, gets the
 * sender's id as second word, is joined with the separator 0x1F and posted; each receiver splits
 * and checks it before its callback runs. Delivery happens inside the sending call, so the tests
 * look at the mailboxes right after aus without waiting. A Teilnehmer is an endpoint with such a
 * mailbox, which nimm empties.
 */
#include "Taktfunk.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <stdexcept>
#include <thread>

using namespace qivvst::taktfunk;
using Worte = std::vector<std::string>;

namespace {

// An endpoint that records what it receives.
struct Teilnehmer {
    // Guards post, since the callback runs on whichever thread is sending.
    std::mutex m;
    std::vector<Worte> post;
    // Declared last, so it is built after and destroyed before the mutex and the mailbox its
    // callback uses.
    std::unique_ptr<Anschluss> a;

    Teilnehmer()
        : a(std::make_unique<Anschluss>([this](Worte&& w) {
              std::lock_guard<std::mutex> g(m);
              post.push_back(std::move(w));
          }))
    {
    }
    std::string id() const { return std::to_string(a->holeKennung()); }
    // Returns what has arrived since the last call. The clear is needed because a moved-from
    // vector has no guaranteed content.
    std::vector<Worte> nimm()
    {
        std::lock_guard<std::mutex> g(m);
        auto r = std::move(post);
        post.clear();
        return r;
    }
};

} // namespace

TEST(Taktfunk, NachrichtErreichtAlleAnderenAberNichtDenSender)
{
    Teilnehmer a, b, c;
    ASSERT_TRUE(a.a->aus({"puls", "x", "96"}));
    EXPECT_TRUE(a.nimm().empty());
    for (Teilnehmer* t : {&b, &c}) {
        auto p = t->nimm();
        ASSERT_EQ(p.size(), 1u);
        // The receiver sees A's id where A wrote "x".
        EXPECT_EQ(p[0], (Worte{"puls", a.id(), "96"}));
    }
    // A keeps "x" as its sender word: an addressed reply shows it in place of A's id.
    ASSERT_TRUE(b.a->aus({"taktgeber", "b", "y", a.id()}));
    auto p = a.nimm();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0], (Worte{"taktgeber", b.id(), "y", "x"}));
    EXPECT_TRUE(c.nimm().empty());
}

TEST(Taktfunk, UnbekannteKoepfeUndKurzeListenWerdenNichtGesendet)
{
    Teilnehmer a, b;
    // Too short, empty, wrong case, unknown head, empty head, and a head with a trailing space:
    // heads are compared exactly.
    const Worte falsch[] = {{"puls"}, {}, {"Puls", "x"}, {"tempo", "x", "1"}, {"", "x"}, {"weg "}};
    for (const auto& w : falsch)
        EXPECT_FALSE(a.a->aus(w));
    EXPECT_TRUE(b.nimm().empty());
    for (const char* k : {"taktgeber", "taktfrage", "puls", "takthoerer", "frage", "weg", "folgeweg"})
        EXPECT_TRUE(a.a->aus({k, "x"})) << k;
    EXPECT_EQ(b.nimm().size(), 7u);
}

TEST(Taktfunk, LeereWoerterUndTrennzeichen)
{
    Teilnehmer a, b;
    a.a->aus({"frage", "x", "", "3"});
    // The separator is not escaped, so a word that contains it arrives as two. The literal is
    // split because \x1Fb would be read as one longer hex escape.
    a.a->aus({"frage", "x", "a\x1F" "b"});
    auto p = b.nimm();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0], (Worte{"frage", a.id(), "", "3"}));
    EXPECT_EQ(p[1], (Worte{"frage", a.id(), "a", "b"}));
}

TEST(Taktfunk, TaktgeberAnAlleOderAnEinen)
{
    Teilnehmer a, b, c;
    // Without a fourth word a "taktgeber" message goes to everyone; with one, it goes to the
    // endpoint with that id.
    a.a->aus({"taktgeber", "x", "y"});
    EXPECT_EQ(b.nimm(), (std::vector<Worte>{{"taktgeber", a.id(), "y"}}));
    EXPECT_EQ(c.nimm(), (std::vector<Worte>{{"taktgeber", a.id(), "y"}}));

    // B has never sent: an addressed message for it is dropped.
    a.a->aus({"taktgeber", "x", "y", b.id()});
    EXPECT_TRUE(b.nimm().empty());
    EXPECT_TRUE(c.nimm().empty());

    // Sending makes B remember "meins" as its own sender word, so from now on it can be addressed.
    // The resulting messages to A and C are thrown away.
    b.a->aus({"takthoerer", "meins"});
    a.nimm();
    c.nimm();
    a.a->aus({"taktgeber", "x", "y", b.id(), "rest"});
    EXPECT_EQ(b.nimm(), (std::vector<Worte>{{"taktgeber", a.id(), "y", "meins", "rest"}}));
    EXPECT_TRUE(c.nimm().empty());
}

TEST(Taktfunk, AbschiedSendetDreiNachrichtenInDieserFolge)
{
    Teilnehmer a, b;
    // Taken beforehand, because the endpoint no longer exists when the messages are compared.
    const std::string id = b.id();
    b.a.reset();
    EXPECT_EQ(a.nimm(), (std::vector<Worte>{{"taktgeber", id, "0"}, {"folgeweg", id}, {"weg", id}}));
    a.a->aus({"puls", "x", "1"});
    EXPECT_TRUE(b.post.empty());
}

// Another thread keeps sending while an endpoint is destroyed: once its destructor
// has returned, none of its callbacks may run (ThreadSanitizer watches the flags).
TEST(Taktfunk, NachDemAbbauLaeuftKeinRueckrufMehr)
{
    for (int runde = 0; runde < 100; ++runde) {
        // The flags are shared and captured by value, so a callback that ran too late would still
        // find valid memory and be counted instead of crashing.
        auto tot = std::make_shared<std::atomic<bool>>(false);
        auto spaet = std::make_shared<std::atomic<int>>(0);
        auto zaehler = std::make_shared<int>(0);   // touched only inside the callback
        auto b = std::make_unique<Anschluss>([tot, spaet, zaehler](Worte&&) {
            ++*zaehler;
            if (tot->load())
                spaet->fetch_add(1);
        });
        Teilnehmer c;
        std::atomic<bool> halt{false};
        std::thread sender([&] {
            while (!halt.load())
                c.a->aus({"puls", "x", "5"});
        });
        // The wait grows from 200 to 1190 microseconds, which moves the destruction to different
        // points of the sender's loop.
        std::this_thread::sleep_for(std::chrono::microseconds(200 + runde * 10));
        b.reset();
        // Set after the destructor has returned; a callback that sees true has therefore run too
        // late.
        tot->store(true);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        halt.store(true);
        // The thread uses c and halt, so it must end before they go out of scope.
        sender.join();
        EXPECT_EQ(spaet->load(), 0);
    }
}

TEST(Taktfunk, SendenAusEinemRueckrufBlockiertNicht)
{
    Teilnehmer c;
    std::unique_ptr<Anschluss> b;
    // The callback sends while A's own send is still running. If a plain lock were held during
    // delivery, this would deadlock.
    b = std::make_unique<Anschluss>([&](Worte&& w) {
        if (w[0] == "frage")
            b->aus({"taktgeber", "b", "antwort"});
    });
    Teilnehmer a;
    a.a->aus({"frage", "x"});
    // The reply arrives before the outer send returns.
    auto p = a.nimm();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0], (Worte{"taktgeber", std::to_string(b->holeKennung()), "antwort"}));
    // C hears both the question and the answer, as neither is addressed.
    EXPECT_EQ(c.nimm().size(), 2u);
}

TEST(Taktfunk, EinWerfenderRueckrufLegtDenFadenNichtLahm)
{
    Teilnehmer c;
    {
        // Throws for "frage" alone. The farewell messages that A sends from its destructor reach
        // this callback too, and an exception there would end the program.
        Anschluss werfer([](Worte&& w) {
            if (w[0] == "frage")
                throw std::runtime_error("callback failed");
        });
        Teilnehmer a;
        EXPECT_THROW(a.a->aus({"frage", "x"}), std::runtime_error);
        c.nimm();
    }
    // Empties the farewells of both endpoints, so that the count below covers the new message
    // alone.
    c.nimm();
    // Later sends from this thread are delivered at once, not parked.
    Teilnehmer a;
    a.a->aus({"puls", "x", "1"});
    EXPECT_EQ(c.nimm().size(), 1u);
}

TEST(Taktfunk, RoheBenachrichtigungenWerdenGeprueft)
{
    Teilnehmer a;
    // Bypasses aus and its checks: no dictionary, a dictionary without the key "w", and a foreign
    // notification name must all be ignored.
    innen::posten(kName, nullptr);
    innen::Woerterbuch ohneW{{"x", "puls\x1F" "1\x1F" "2"}};
    innen::posten(kName, &ohneW);
    innen::Woerterbuch fremd{{"w", "puls\x1F" "1\x1F" "2"}};
    innen::posten("com.andere", &fremd);
    EXPECT_TRUE(a.nimm().empty());
    // The length 9 keeps the NUL as last byte: 4 + 1 + 1 + 1 + 1 + 1. The receiver must cut the
    // text there and deliver "2" without it.
    innen::Woerterbuch mitNul{{"w", std::string("puls\x1F" "1\x1F" "2\0\x1F" "3", 9)}};
    innen::posten(kName, &mitNul);
    EXPECT_EQ(a.nimm(), (std::vector<Worte>{{"puls", "1", "2"}}));

    // Random texts never crash a receiver; anything delivered has a known head.
    std::mt19937 z(3);
    for (int i = 0; i < 2000; ++i) {
        std::string t(z() % 40, ' ');
        for (auto& ch : t)
            ch = static_cast<char>(z() % 4 == 0 ? 0x1F : z() % 256);
        // Purely random text hardly ever starts with a known head, so a third of the texts get one
        // and pass the first check.
        if (i % 3 == 0)
            t = "puls\x1F" + t;
        innen::Woerterbuch w{{"w", t}};
        innen::posten(kName, &w);
    }
    for (const auto& w : a.nimm()) {
        ASSERT_GE(w.size(), 2u);
        EXPECT_TRUE(erlaubt(w[0]));
    }
}

TEST(Taktfunk, VerbindenUndTrennen)
{
    struct {
        std::string text;
        Worte worte;
    } faelle[] = {
        {"", {""}},
        {"a", {"a"}},
        {"a\x1F", {"a", ""}},
        {"\x1F", {"", ""}},
        {"a\x1F\x1F" "b", {"a", "", "b"}},
        {"puls\x1F" "123\x1F" "96", {"puls", "123", "96"}},
    };
    // Both directions must agree: n separators always mean n + 1 words, so an empty text is one
    // empty word.
    for (const auto& f : faelle) {
        EXPECT_EQ(trennen(f.text), f.worte);
        EXPECT_EQ(verbinden(f.worte), f.text);
    }
    // The one case that does not reverse: an empty list joins to the same text as a single empty
    // word.
    EXPECT_EQ(verbinden({}), "");
}

TEST(Taktfunk, KennungenHabenZehnStellen)
{
    for (int i = 0; i < 2000; ++i) {
        const int64_t k = neueKennung();
        // The range is 2^30 to 2^31 - 1, which fits a positive 32-bit integer and always has ten
        // digits.
        ASSERT_GE(k, 1073741824);
        ASSERT_LE(k, 2147483647);
        ASSERT_EQ(std::to_string(k).size(), 10u);
    }
}

TEST(Taktfunk, PulsWirdUmDenVorlaufGekuerzt)
{
    BlockUhr uhr;
    Worte w{"puls", "1", "100"};
    uhr.kuerze(w, 512, 48000);
    // With no block or a stopped transport there is nothing to measure against, so the word stays
    // as it is.
    EXPECT_EQ(w[2], "100");   // before the first block

    uhr.aktualisiere(false, 0.0, 120.0, 512);
    uhr.kuerze(w, 512, 48000);
    EXPECT_EQ(w[2], "100");   // transport stopped

    // A block whose end has already been reached in real time.
    const int64_t blockNs = static_cast<int64_t>(512.0 / 48000.0 * 1e9);
    struct {
        std::string ein, aus;
        double tempo;
    } faelle[] = {{"100", "90", 120.0}, {"5", "0", 120.0}, {"abc", "0", 120.0},
                  {"100", "90", 0.0},   {"1e300", "1000000000000000", 120.0}};
    // The start time lies one block and 1 ms in the past. 512 frames at 48000 Hz last 10.67 ms,
    // and 100 drops by 10 to 90. Results stop at 0, text that is no number counts as 0, and huge
    // values are capped at 10^15.
    for (const auto& f : faelle) {
        uhr.aktualisiere(true, 4.0, f.tempo, 512, BlockUhr::jetztNs() - blockNs - 1000000);
        Worte p{"puls", "1", f.ein};
        uhr.kuerze(p, 512, 48000);
        EXPECT_EQ(p[2], f.aus) << f.ein;
    }
    // Other heads stay unchanged, and a "puls" without a third word must not be read past its end.
    Worte andere{"weg", "1", "100"};
    uhr.kuerze(andere, 512, 48000);
    EXPECT_EQ(andere[2], "100");
    Worte kurz{"puls", "1"};
    uhr.kuerze(kurz, 512, 48000);
    EXPECT_EQ(kurz.size(), 2u);
}
