// The sample classifier: name rules, features and the forest's table.
#include "TamberlPresets.h"
#include "dev_tamberl_klass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

namespace kl = qivvst::tamberlklass;
namespace wald = qivvst::tamberlforest;

namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(TamberlKlass, WordRules)
{
    struct Fall {
        std::vector<std::string> tokens;
        int klasse;
    };
    const Fall faelle[] = {
        { { "hh", "kick" }, 3 },
        { { "oh", "hh" }, 4 },
        { { "open", "x", "hat" }, 3 },
        { { "open", "hat" }, 4 },
        { { "hi", "hat", "reopen" }, 4 },
        { { "hi", "hats" }, 3 },
        { { "bass", "drums" }, -1 },
        { { "bass", "drum" }, 0 },
        { { "hih", "at" }, 3 },
        { { "loop", "kick" }, 10 },
        { { "snare", "fills" }, 10 },
        { {}, -1 },
        { { "snare", "clap" }, 1 },
        { { "ride", "tom" }, 5 },
        { { "shaker", "conga" }, 8 },
        { { "kicks" }, 0 },
        { { "crashes" }, 5 },
        { { "maracas" }, 8 },
        { { "percussionist" }, 7 },
        { { "hihats" }, 3 },
        { { "offene", "hihat" }, 4 },
        { { "klatsch" }, 2 },
        { { "floortom" }, 6 },
        { { "sticks" }, 7 },
        { { "x" }, -1 },
    };
    for (const Fall& f : faelle) {
        std::string text;
        for (const std::string& t : f.tokens) text += t + " ";
        EXPECT_EQ(kl::typAusTokens(f.tokens), f.klasse) << text;
    }
}

TEST(TamberlKlass, NamesOfRelativePaths)
{
    const std::pair<const char*, int> faelle[] = {
        { "Kicks/808/x.wav", 0 },
        { "Kicks/a/b/c/x.wav", -1 },
        { "Kicks/a/b/x.wav", 0 },
        { "Kicks/Snare/x.wav", 1 },
        { "Loops/x.wav", 10 },
        { "Drums/Loops/x.wav", 10 },
        { "Hi Hat Open.wav", 4 },
        { "HiHat-Open.wav", 3 },
        { "OH 01.aif", 4 },
        { "x.kick", -1 },           // an ending is cut before the words are read
        { "hat.w-v", 3 },           // not an ending: the name stays whole
        { "Snares/Claps/x.wav", 2 }, // the nearest folder first
        { "Kicks//x.wav", 0 },       // an empty part is a folder of no words
        { "", -1 },
    };
    for (const auto& [pfad, klasse] : faelle) EXPECT_EQ(kl::nameType(pfad), klasse) << pfad;
}

TEST(TamberlKlass, Tokens)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(kl::toks("BD-Heavy 808"), (V { "bd", "heavy" }));
    EXPECT_EQ(kl::toks("closed_HH2"), (V { "closed", "hh" }));
    EXPECT_EQ(kl::toks("Snare \xC3\x84 \xC3\x96\xC3\x9C\xC3\x9F"), (V { "snare", "\xC3\xA4", "\xC3\xB6\xC3\xBC\xC3\x9F" }));
    EXPECT_EQ(kl::toks("caf\xC3\xA9"), (V { "caf" }));
    EXPECT_EQ(kl::toks(""), V {});
    // A sequence cut short at the end, and stray continuation bytes.
    EXPECT_EQ(kl::toks("ab\xE2\x82"), (V { "ab" }));
    EXPECT_EQ(kl::toks("a\x80" "b\xF0"), (V { "a", "b" }));
    EXPECT_TRUE(kl::has("anything", ""));
}

TEST(TamberlKlass, SoundPresetClasses)
{
    const std::pair<const char*, int> faelle[] = {
        { "hat_offen", 4 }, { "hat_zu", 3 },     { "holz_trommel", 6 }, { "clap_dicht", 2 },
        { "fremd_pfeifbecken", 5 }, { "conga_rand", 7 }, { "glocke", 7 },   { "kick_sub", 0 },
        { "snare_fett", 1 }, { "ride", 5 },          { "shaker_grob", 8 }, { "fremd_floetenfell", 6 },
        { "xohat", 4 },
    };
    for (const auto& [id, klasse] : faelle) EXPECT_EQ(kl::klangTyp(id), klasse) << id;
    // The training material covers every class the forest chooses from.
    int n = 0;
    const tamberl::Preset* p = tamberl::presets(n);
    std::set<int> klassen;
    for (int i = 0; i < n; ++i) klassen.insert(kl::klangTyp(p[i].id));
    EXPECT_EQ(klassen, (std::set<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8 }));
}

// Ties go to the lowest class; a value that is not a number goes right.
TEST(TamberlKlass, VoteOfATable)
{
    std::vector<wald::Knoten> knoten;
    std::vector<int32_t> start;
    auto blatt = [&](int c) {
        start.push_back(int32_t(knoten.size()));
        knoten.push_back({ -1, 0.0, int16_t(c) });
    };
    for (int i = 0; i < 12; ++i) blatt(4);
    for (int i = 0; i < 12; ++i) blatt(3);
    blatt(7);
    start.push_back(int32_t(knoten.size()));
    double F[kl::kMerkmale] = {};
    EXPECT_EQ(wald::abstimmen(knoten.data(), start.data(), 25, F), 3);

    // One split on F[2] <= 0.5: left leaf 1, right leaf 6; the other 24
    // trees vote 3 and 5 alike, so this tree decides.
    knoten.clear();
    start.clear();
    start.push_back(0);
    knoten.push_back({ 2, 0.5, 2 });
    knoten.push_back({ -1, 0.0, 1 });
    knoten.push_back({ -1, 0.0, 6 });
    for (int i = 0; i < 12; ++i) blatt(3);
    for (int i = 0; i < 12; ++i) blatt(5);
    start.push_back(int32_t(knoten.size()));
    F[2] = 0.5;
    EXPECT_EQ(wald::abstimmen(knoten.data(), start.data(), 25, F), 3);
    knoten[1].kind = 3;
    EXPECT_EQ(wald::abstimmen(knoten.data(), start.data(), 25, F), 3);
    knoten[1].kind = 5;
    EXPECT_EQ(wald::abstimmen(knoten.data(), start.data(), 25, F), 5); // 13 for 5
    F[2] = std::nan("");
    knoten[2].kind = 5;
    knoten[1].kind = 3;
    EXPECT_EQ(wald::abstimmen(knoten.data(), start.data(), 25, F), 5); // NaN went right
}

// The committed table: 25 trees, each exactly one pre-ordered tree, leaves
// 0..8, splits on features 0..17 only, children inside the tree, at most 10
// splits from root to leaf.
TEST(TamberlKlass, ForestLayout)
{
    ASSERT_EQ(wald::kStart[0], 0);
    for (int t = 0; t < wald::kBaeume; ++t) {
        const int32_t anfang = wald::kStart[t], groesse = wald::kStart[t + 1] - anfang;
        ASSERT_GT(groesse, 0) << "tree " << t;
        const wald::Knoten* baum = wald::kNodes + anfang;
        int tiefste = 0;
        // Returns the index after the subtree at i; pre-order puts the left
        // subtree right after its split and the right one after that.
        std::function<int32_t(int32_t, int)> gehe = [&](int32_t i, int tiefe) -> int32_t {
            if (i < 0 || i >= groesse) {
                ADD_FAILURE() << "tree " << t << ": node " << i << " outside";
                return groesse;
            }
            const wald::Knoten& k = baum[i];
            if (k.merkmal < 0) {
                EXPECT_EQ(k.merkmal, -1);
                EXPECT_GE(k.kind, 0);
                EXPECT_LE(k.kind, 8);
                EXPECT_EQ(k.schwelle, 0.0);
                tiefste = std::max(tiefste, tiefe);
                return i + 1;
            }
            EXPECT_LE(k.merkmal, 17) << "tree " << t << " node " << i;
            EXPECT_TRUE(std::isfinite(k.schwelle));
            const int32_t nachLinks = gehe(i + 1, tiefe + 1);
            EXPECT_EQ(k.kind, nachLinks) << "tree " << t << " node " << i << ": right child not after the left subtree";
            return gehe(k.kind, tiefe + 1);
        };
        EXPECT_EQ(gehe(0, 0), groesse) << "tree " << t << " has nodes outside its tree";
        EXPECT_LE(tiefste, 10) << "tree " << t;
    }
}

// A 50 ms burst of noise: its end and length.
TEST(TamberlKlass, FeaturesOfANoiseBurst)
{
    std::vector<float> x(2400);
    uint32_t z = 7;
    for (float& v : x) {
        z = z * 1664525u + 1013904223u;
        v = float(int32_t(z) / 2147483648.0);
    }
    const kl::Merkmale F = kl::merkmale(x, 48000.0, 0);
    EXPECT_NEAR(F[15], 0.05, 0.01);
    EXPECT_DOUBLE_EQ(F[18], 0.05);
    // White noise spreads its power by bandwidth, and about half the
    // neighbouring samples change sign.
    EXPECT_NEAR(F[4], 16000.0 / 24000.0, 0.05);
    EXPECT_NEAR(F[5], 12000.0, 600.0);
    EXPECT_GT(F[6], 0.4);
    EXPECT_NEAR(F[17], 0.5, 0.05);
    // The body frame starts at 2400, past the end: silent.
    for (int i = 7; i < 14; ++i) EXPECT_EQ(F[size_t(i)], 0.0) << i;
    EXPECT_NEAR(F[14], 20.0 * std::log10(1e-6 / (1e-6 + std::sqrt(1.0 / 3.0))), 1.0);
}

// A sine through both frames: its band, centroid and crossings; a decay
// through the blocks of the envelope.
TEST(TamberlKlass, FeaturesOfADecayingSine)
{
    const double f = 1000.0;
    std::vector<float> x(48000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = float(std::sin(2.0 * kPi * f * double(i) / 48000.0) * std::exp(-double(i) / 4800.0));
    const kl::Merkmale F = kl::merkmale(x, 48000.0, 0);
    EXPECT_GT(F[2], 0.99);
    EXPECT_NEAR(F[5], f, 30.0);
    EXPECT_GT(F[9], 0.99);
    EXPECT_NEAR(F[12], f, 30.0);
    EXPECT_LT(F[6], 0.01); // a pure tone is anything but flat
    // The rms of e^(-t/0.1 s) over 0..21.3 ms against 50..92.7 ms.
    const double a = std::sqrt((1.0 - std::exp(-20.0 * 1024 / 48000)) / (20.0 * 1024 / 48000));
    const double b = std::sqrt((std::exp(-1.0) - std::exp(-20.0 * 4448 / 48000)) / (20.0 * 2048 / 48000));
    EXPECT_NEAR(F[14], 20.0 * std::log10(b / a), 0.3);
    // Blocks stay above 3 % of the first until t = 0.1 s ln(1/0.03) = 0.35 s,
    // and fall below 10 % at 0.23 s.
    EXPECT_NEAR(F[15], 0.36, 0.015);
    EXPECT_NEAR(F[16], 0.24, 0.015);
    EXPECT_NEAR(F[17], 2.0 * f / 48000.0, 0.002);
    EXPECT_DOUBLE_EQ(F[18], 1.0);
    // From a later start only what follows it counts.
    const kl::Merkmale G = kl::merkmale(x, 48000.0, 24000);
    EXPECT_DOUBLE_EQ(G[18], 0.5);

    // Nothing to measure: no blocks, no pairs.
    const float eins[1] = { 0.5f };
    const kl::Merkmale H = kl::merkmale(eins, 1, 48000.0, 0);
    EXPECT_EQ(H[15], 0.01);
    EXPECT_EQ(H[16], 0.0);
    EXPECT_EQ(H[17], 0.0);
    for (double v : H) EXPECT_TRUE(std::isfinite(v));
}

TEST(TamberlKlass, BandsOfAFrame)
{
    // 100 Hz, 1 kHz and 10 kHz at equal amplitude land in three bands.
    std::vector<float> x(1024);
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = double(i) / 48000.0;
        x[i] = float((std::sin(2 * kPi * 4687.5 * t) + std::sin(2 * kPi * 9984.375 * t)) * 0.5);
    }
    const kl::Baender b = kl::baender(x.data(), x.size(), 48000.0, 0, 1024);
    EXPECT_NEAR(b.anteil[3], 0.5, 0.01);
    EXPECT_NEAR(b.anteil[4], 0.5, 0.01);
    EXPECT_NEAR(b.schwerpunkt, 0.5 * (4687.5 + 9984.375), 50.0);
    EXPECT_NEAR(b.rms, 0.5, 0.01);
    const kl::Baender leer = kl::baender(x.data(), x.size(), 48000.0, 5000, 1024);
    EXPECT_EQ(leer.rms, 0.0);
    EXPECT_EQ(leer.schwerpunkt, 0.0);
    EXPECT_EQ(leer.flachheit, 0.0);
}

// The audio the features are meant for: trimmed at the onset, peak 1,
// at most 5.9 s.
TEST(TamberlKlass, PreparedAudio)
{
    std::vector<float> x(300000, 0.0f);
    for (size_t i = 0; i < 1000; ++i) x[i] = (i % 2 ? 0.0025f : -0.0025f); // 0.5 % of the peak: not yet the onset
    x[1000] = -0.2f;
    x[1001] = 0.5f;
    const std::vector<float> y = kl::bereite(x.data(), x.size());
    ASSERT_EQ(y.size(), kl::kAnalyseMax - 1000);
    EXPECT_FLOAT_EQ(y[0], -0.4f);
    EXPECT_FLOAT_EQ(y[1], 1.0f);
    const std::vector<float> still(1000, 0.000009f);
    EXPECT_TRUE(kl::bereite(still.data(), still.size()).empty());
    EXPECT_TRUE(kl::bereite(x.data(), 0).empty());
}

} // namespace
