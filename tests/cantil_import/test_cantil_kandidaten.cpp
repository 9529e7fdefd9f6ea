// Tone candidates, consonant clips and set assembly on synthetic takes.
#include "CantilImportIntern.h"
#include "CantilTakes.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace qivvst;
using namespace cantiltest;

std::vector<Kand> kandidaten(const std::vector<float>& x)
{
    std::vector<Kand> k;
    std::vector<Anlaut> a;
    analysiereTake(x, k, a);
    return k;
}

TEST(CantilKandidaten, SteadySharpAndWobblyTones)
{
    const auto gerade = kandidaten(singe({{0.2, -1}, {0.8, 57}, {0.2, -1}}));
    ASSERT_EQ(gerade.size(), 1u);
    EXPECT_EQ(gerade[0].note, 57);
    EXPECT_NEAR(gerade[0].medianCent, 0, 3);
    EXPECT_LE(gerade[0].streuCent, 2);
    // 30 cents sharp: a candidate, resampled down to the semitone
    const auto scharf = kandidaten(singe({{0.2, -1}, {0.8, 57.3}, {0.2, -1}}));
    ASSERT_EQ(scharf.size(), 1u);
    EXPECT_EQ(scharf[0].note, 57);
    EXPECT_NEAR(scharf[0].medianCent, 30, 3);
    // its period is the semitone's (the sung one is 1.7 % shorter)
    EXPECT_NEAR(tonPeriode(scharf[0].audio, 2000, 57), 48000.0 / 220, 0.3);
    // the level is −1 dBFS peak
    float spitze = 0;
    for (float v : scharf[0].audio) spitze = std::max(spitze, std::fabs(v));
    EXPECT_NEAR(spitze, 0.8912509381337456, 1e-6);
    struct Fall {
        const char* was;
        std::vector<Abschnitt> teile;
    };
    const Fall nichts[] = {
        {"40 cents sharp", {{0.2, -1}, {0.8, 57.4}, {0.2, -1}}},
        {"vibrato of 0.3 semitone", {{0.2, -1}, {1.0, 57, 0.3}, {0.2, -1}}},
        {"MIDI 39", {{0.2, -1}, {0.8, 39}, {0.2, -1}}},
        {"MIDI 85", {{0.2, -1}, {0.8, 85}, {0.2, -1}}},
        {"0.2 s", {{0.2, -1}, {0.2, 57}, {0.2, -1}}},
        {"silence", {{1.0, -1}}},
    };
    for (const Fall& f : nichts) EXPECT_TRUE(kandidaten(singe(f.teile)).empty()) << f.was;
}

TEST(CantilKandidaten, StretchesSplitAtANoteChange)
{
    const auto k = kandidaten(singe({{0.2, -1}, {0.7, 57}, {0.7, 59}, {0.2, -1}}));
    ASSERT_EQ(k.size(), 2u);
    EXPECT_EQ(k[0].note, 57);
    EXPECT_EQ(k[1].note, 59);
    EXPECT_LT(k[0].startSek, k[1].startSek);
}

TEST(CantilAnlaut, BurstsBeforeTheVowel)
{
    // vowel A, 15 ms of silence, a 60 ms t-like burst, vowel B
    auto mitStille = singe({{0.5, 57}});
    const size_t stilleAb = mitStille.size();
    mitStille.resize(stilleAb + 720, 0.0f);
    geraeusch(mitStille, 0.06, 0.02, 0.6);
    const int64_t Mt = int64_t(mitStille.size());
    const auto b = singe({{0.6, 57}});
    mitStille.insert(mitStille.end(), b.begin(), b.end());
    const auto a = sucheAnlaut(mitStille.data(), int64_t(mitStille.size()), Mt, 0, 57);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->klasse, 0);
    EXPECT_EQ(a->note, 57);
    EXPECT_GT(a->vokalPegel, 0.1);
    EXPECT_EQ(a->audio.front(), 0.0f); // faded in
    // the same burst right after the vowel: no clean gap, no class 0
    auto ohne = singe({{0.5, 57}});
    geraeusch(ohne, 0.06, 0.02, 0.6);
    const int64_t Mt2 = int64_t(ohne.size());
    ohne.insert(ohne.end(), b.begin(), b.end());
    const auto c = sucheAnlaut(ohne.data(), int64_t(ohne.size()), Mt2, 0, 57);
    EXPECT_TRUE(!c.has_value() || c->klasse != 0);
    // a burst shorter than 30 ms gives nothing
    auto kurz = std::vector<float>(24000, 0.0f);
    geraeusch(kurz, 0.012, 0.003, 0.6);
    const int64_t Mt3 = int64_t(kurz.size());
    kurz.insert(kurz.end(), b.begin(), b.end());
    EXPECT_FALSE(sucheAnlaut(kurz.data(), int64_t(kurz.size()), Mt3, 0, 57).has_value());
    // a tone that starts right at the beginning
    EXPECT_FALSE(sucheAnlaut(b.data(), int64_t(b.size()), 300, 0, 57).has_value());
    // the search never looks back past the previous stretch's end
    EXPECT_FALSE(sucheAnlaut(mitStille.data(), int64_t(mitStille.size()), Mt, Mt - 200, 57).has_value());
}

std::shared_ptr<Ton> ton(int note, int datei, double pegel, float spitze, int streu = 0)
{
    auto t = std::make_shared<Ton>();
    t->note = note;
    t->datei = datei;
    t->pegel = pegel;
    t->streuCent = streu;
    t->quelle = "/takes/Saenger" + std::to_string(datei) + ".wav";
    t->audio.assign(2000, 0.0f);
    t->audio[100] = spitze;
    t->schleifeStart = 1000;
    return t;
}

TEST(CantilZusammenbau, PickLevelKeysAndConsonants)
{
    Raus raus;
    std::array<std::vector<Anlaut>, 4> leer;
    {
        // fifteen tones of one note, T = 12: the first twelve of the order
        std::map<int, std::vector<std::shared_ptr<Ton>>> sp;
        for (int i = 0; i < 15; ++i) sp[60].push_back(ton(60, i % 3, 0.1, 0.5f, i));
        Zusammenbau z;
        ASSERT_TRUE(stelleZusammen(sp, leer, 12, raus, z));
        const auto ordnung = reihenfolge(sp[60]);
        ASSERT_EQ(z.auswahl.size(), 12u);
        for (size_t i = 0; i < 12; ++i) EXPECT_EQ(z.auswahl[i], ordnung[i]);
        EXPECT_EQ(z.saenger, (std::vector<std::string>{"Saenger0", "Saenger1", "Saenger2"}));
        // the set audio: each tone at its "a", then 64 zero frames
        EXPECT_EQ(z.audio.size(), 12u * 2064);
        EXPECT_EQ(z.toene[1].a, 2064);
        EXPECT_EQ(z.audio[size_t(z.toene[1].a) + 100], 0.5f);
    }
    {
        // levels within a factor 1.4: all kept, Z the smallest; one peaky
        // tone: dropped with everything under the 5th percentile
        std::map<int, std::vector<std::shared_ptr<Ton>>> sp;
        for (int i = 0; i < 5; ++i) sp[60].push_back(ton(60, i, 0.1 + 0.01 * i, 0.5f));
        Zusammenbau z;
        Raus r1;
        ASSERT_TRUE(stelleZusammen(sp, leer, 12, r1, z));
        EXPECT_EQ(z.auswahl.size(), 5u);
        EXPECT_NEAR(z.Z, 0.1 * 0.8912509381337456 / 0.5, 1e-12);
        EXPECT_EQ(r1.spitze, 0);
        sp[60].push_back(ton(60, 9, 0.01, 0.9f)); // v ten times smaller
        Zusammenbau z2;
        Raus r2;
        ASSERT_TRUE(stelleZusammen(sp, leer, 12, r2, z2));
        EXPECT_EQ(z2.auswahl.size(), 5u);
        EXPECT_EQ(r2.spitze, 1);
    }
    {
        // tones on 60 and 67 only: keys 58 .. 69 without 63 and 64
        std::map<int, std::vector<std::shared_ptr<Ton>>> sp;
        sp[60].push_back(ton(60, 0, 0.1, 0.5f));
        sp[67].push_back(ton(67, 0, 0.1, 0.5f));
        Zusammenbau z;
        ASSERT_TRUE(stelleZusammen(sp, leer, 12, raus, z));
        EXPECT_EQ(z.noten.size(), 10u);
        EXPECT_EQ(z.noten.count(63) + z.noten.count(64), 0u);
        EXPECT_EQ(z.noten.at(58), std::make_pair(60, -2));
        EXPECT_EQ(z.noten.at(62), std::make_pair(60, 2));
        EXPECT_EQ(z.noten.at(66), std::make_pair(67, -1));
        EXPECT_EQ(z.noten.at(69), std::make_pair(67, 2));
        EXPECT_EQ(z.notenMitToenen, 2);
        EXPECT_TRUE(z.konsAuswahl.empty());
        EXPECT_TRUE(z.konsKarte.empty());
    }
    {
        // clips of one class from three files, 30 + 5 + 5: five rounds of
        // three, then 25 more from the first file
        std::map<int, std::vector<std::shared_ptr<Ton>>> sp;
        sp[60].push_back(ton(60, 0, 0.1, 0.5f));
        std::array<std::vector<Anlaut>, 4> klassen;
        auto clip = [](int datei, int nr) {
            Anlaut a;
            a.klasse = 1;
            a.datei = datei;
            a.note = 60;
            a.vokalPegel = 0.2;
            a.audio.assign(100, 0.1f);
            a.audio[0] = float(nr) / 100;
            return a;
        };
        for (int i = 0; i < 30; ++i) klassen[1].push_back(clip(0, i));
        for (int i = 0; i < 5; ++i) klassen[1].push_back(clip(1, i));
        for (int i = 0; i < 5; ++i) klassen[1].push_back(clip(2, i));
        Zusammenbau z;
        ASSERT_TRUE(stelleZusammen(sp, klassen, 12, raus, z));
        ASSERT_EQ(z.konsAuswahl.size(), 40u);
        EXPECT_EQ(z.kons[1], 40);
        for (size_t i = 0; i < 15; ++i) EXPECT_EQ(z.konsAuswahl[i]->datei, int(i % 3)) << i;
        for (size_t i = 15; i < 40; ++i) EXPECT_EQ(z.konsAuswahl[i]->datei, 0) << i;
        EXPECT_NE(z.konsKarte.find("\"kons\":[0,40,0,0]"), std::string::npos);
        EXPECT_NE(z.konsKarte.find("\"saenger\":[\"consonants\"]"), std::string::npos);
    }
    // an empty store picks nothing
    Zusammenbau z;
    EXPECT_FALSE(stelleZusammen({}, leer, 12, raus, z));
}

TEST(CantilZusammenbau, TonePeriod)
{
    // a loop part of about three periods: the nominal period
    std::vector<float> kurz(400, 0.1f);
    EXPECT_EQ(tonPeriode(kurz, 100, 69), std::floor(48000.0 / 440 * 1000 + 0.5) / 1000);
    // a long loop of a tone 20 cents flat is measured
    const auto x = singe({{0.5, 68.8}});
    const double p = tonPeriode(x, 4000, 69);
    EXPECT_NEAR(p, 48000.0 / (440 * std::exp2(-0.2 / 12)), 0.05);
}

} // namespace
