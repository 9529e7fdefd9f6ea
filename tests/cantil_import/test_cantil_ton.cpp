// Take checks and tone ordering of the Cantil import.
#include "CantilImportIntern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace qivvst;

constexpr double kPi = 3.14159265358979323846;

double tonHz(int note) { return 440.0 * std::exp2((note - 69) / 12.0); }

// A steady sung-like tone: three harmonics at hz.
std::vector<float> take(double hz, long n)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (long i = 0; i < n; ++i) {
        const double t = double(i) / 48000;
        x[size_t(i)] = float(0.3 * std::sin(2 * kPi * hz * t) + 0.15 * std::sin(4 * kPi * hz * t + 0.3) +
                             0.05 * std::sin(6 * kPi * hz * t + 1.1));
    }
    return x;
}

Kand kandidat(int note, std::vector<float> audio)
{
    Kand k;
    k.note = note;
    k.dauerMs = int32_t(audio.size() / 48);
    k.streuCent = 4;
    k.audio = std::move(audio);
    return k;
}

int summe(const Raus& r)
{
    return r.kein_ton + r.oktave + r.cent + r.kurz + r.schleife + r.schleife_pegel + r.schleife_naht + r.lesefehler +
           r.spitze;
}

TEST(CantilTon, LoopOnA4)
{
    Raus r;
    const auto t = pruefeTon(kandidat(69, take(440, 12000)), r);
    ASSERT_TRUE(t);
    EXPECT_EQ(summe(r), 0);
    EXPECT_EQ(t->audio.size(), 11040u); // E = 12000 − 960
    EXPECT_GE(t->schleifeStart, 5968);  // S0 = 6022, searched ±54
    EXPECT_LE(t->schleifeStart, 6076);
    EXPECT_GT(t->naht, 0.99);
    EXPECT_NEAR(t->abweichungCent, 0, 1);
    EXPECT_EQ(t->note, 69);
    EXPECT_EQ(t->vokal, -1); // a plain tone: no vowel
    EXPECT_EQ(t->dauerMs, 250);
    EXPECT_EQ(t->streuCent, 4);
    // the seam continues the signal that preceded the loop start: the last
    // sample of the tone runs into its loop start
    const auto& y = t->audio;
    const double sprung = std::fabs(double(y.back()) - double(y[size_t(t->schleifeStart)]));
    EXPECT_LT(sprung, 0.05);
}

TEST(CantilTon, RejectionsRaiseExactlyOneCounter)
{
    struct Fall {
        const char* was;
        int note;
        double cent;
        long n;
        int Raus::*zaehler;
    };
    const Fall faelle[] = {
        {"10240 samples: one frame", 69, 0, 10240, &Raus::kein_ton},
        {"10241 samples with a pitch", 69, 0, 10241, &Raus::kurz},
        {"11999 samples", 69, 0, 11999, &Raus::kurz},
        {"an octave up", 57, 1200, 30000, &Raus::oktave},
        {"1100 cents", 57, 1100, 30000, &Raus::oktave},
        {"1400 cents", 57, 1400, 30000, &Raus::cent},
        {"a twelfth down", 81, -1902, 30000, &Raus::oktave},
        {"1000 cents", 57, 1000, 30000, &Raus::cent},
        {"31 cents", 69, 31, 30000, &Raus::cent},
        {"-31 cents", 69, -31, 30000, &Raus::cent},
    };
    for (const Fall& f : faelle) {
        Raus r;
        const auto t = pruefeTon(kandidat(f.note, take(tonHz(f.note) * std::exp2(f.cent / 1200), f.n)), r);
        EXPECT_FALSE(t) << f.was;
        EXPECT_EQ(r.*(f.zaehler), 1) << f.was;
        EXPECT_EQ(summe(r), 1) << f.was;
    }
    for (const double cent : {29.5, -29.5}) {
        Raus r;
        EXPECT_TRUE(pruefeTon(kandidat(69, take(440 * std::exp2(cent / 1200), 30000)), r)) << cent;
        EXPECT_EQ(summe(r), 0);
    }
    {
        // silence: no pitch at all
        Raus r;
        EXPECT_FALSE(pruefeTon(kandidat(60, std::vector<float>(40000, 0.0f)), r));
        EXPECT_EQ(r.kein_ton, 1);
        EXPECT_EQ(summe(r), 1);
    }
}

TEST(CantilTon, LoopLevelAndSeamChecks)
{
    const int note = 57;
    const double hz = tonHz(note);
    {
        // the loop region four times as loud as the start: the levels differ
        auto x = take(hz, 72000);
        for (size_t i = 39000; i < x.size(); ++i) x[i] *= 4;
        Raus r;
        EXPECT_FALSE(pruefeTon(kandidat(note, x), r));
        EXPECT_EQ(r.schleife_pegel, 1);
        EXPECT_EQ(summe(r), 1);
    }
    {
        // noise of the same level before the loop end: no seam correlates
        auto x = take(hz, 72000);
        uint32_t z = 5;
        for (size_t i = 67000; i < x.size(); ++i) {
            z = z * 1664525u + 1013904223u;
            x[i] = float((double(z >> 8) / double(1u << 24) - 0.5) * 0.8);
        }
        Raus r;
        EXPECT_FALSE(pruefeTon(kandidat(note, x), r));
        EXPECT_EQ(r.schleife_naht, 1);
        EXPECT_EQ(summe(r), 1);
    }
}

TEST(CantilTon, OnlyTheFirst72000SamplesCount)
{
    const auto lang = take(tonHz(57), 120000);
    const std::vector<float> kurz(lang.begin(), lang.begin() + 72000);
    Raus r1, r2;
    const auto a = pruefeTon(kandidat(57, lang), r1), b = pruefeTon(kandidat(57, kurz), r2);
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_EQ(a->audio, b->audio);
    EXPECT_EQ(a->schleifeStart, b->schleifeStart);
    EXPECT_EQ(a->audio.size(), 71040u);
    // from note 66 on no vowel
    Raus r3;
    const auto c = pruefeTon(kandidat(66, take(tonHz(66), 30000)), r3);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->vokal, -1);
}

std::shared_ptr<Ton> ton(const char* name, int vokal, int datei, int streu = 0, int dauer = 1000)
{
    auto t = std::make_shared<Ton>();
    t->quelle = name;
    t->vokal = vokal;
    t->datei = datei;
    t->streuCent = streu;
    t->dauerMs = dauer;
    return t;
}

std::string namen(const std::vector<std::shared_ptr<Ton>>& v)
{
    std::string s;
    for (const auto& t : v) s += t->quelle;
    return s;
}

TEST(CantilReihenfolge, Cases)
{
    EXPECT_TRUE(reihenfolge({}).empty());
    // fresh files first, then the least-used file among the first three
    EXPECT_EQ(namen(reihenfolge({ton("a", 0, 0), ton("b", 0, 0), ton("c", 0, 0), ton("d", 0, 1)})), "adbc");
    // vowels take turns, −1 last in each pass
    EXPECT_EQ(namen(reihenfolge({ton("x", -1, 0), ton("y", -1, 1), ton("p", 2, 2), ton("q", 2, 3), ton("r", 2, 4)})),
              "pxqyr");
    // use counts are shared across the vowels
    EXPECT_EQ(namen(reihenfolge({ton("a", 0, 0), ton("b", 1, 0), ton("c", 1, 1)})), "acb");
    // steadier first however long; equal spread: the longer first
    EXPECT_EQ(namen(reihenfolge({ton("l", 0, 0, 9, 5000), ton("s", 0, 0, 2, 100), ton("m", 0, 0, 2, 900)})), "msl");
    // a fourth tone of an unused file waits while the first three come from
    // files already used in this pass
    EXPECT_EQ(namen(reihenfolge({ton("p", 0, 1), ton("q", 1, 2), ton("r", 2, 3), ton("a", 3, 1), ton("b", 3, 2),
                                 ton("c", 3, 3), ton("d", 3, 4)})),
              "pqradbc");
}

TEST(CantilReihenfolge, ConsonantOnsetsByClass)
{
    Anlaut a, b, c, d;
    a.klasse = 2;
    b.klasse = 0;
    c.klasse = 2;
    d.klasse = 0;
    std::vector<Anlaut*> v = {&a, &b, &c, &d};
    ordneAnlaute(v);
    EXPECT_EQ(v, (std::vector<Anlaut*>{&b, &d, &a, &c}));
}

} // namespace
