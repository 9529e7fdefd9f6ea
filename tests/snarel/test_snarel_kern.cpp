// The Snarel device kernel: key conversion and following, bus chord, the
// page's pattern commands with their undo list, presets with masks, the
// display text, and 32 voices with every effect rendering without allocating.
#include "Allokzaehler.h"
#include "dev_snarel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using qivvst::K_snarel;

namespace {

// Drives the Snarel kernel through its host-facing calls and checks the engine state, masks,
// echoes and text that result. Each test builds a fresh Aufbau, so nothing carries over from one
// test to the next. Calls go in through kern, results are read through k, which is the same object
// under its concrete type, and echos collects the parameter changes the kernel reports back. The
// constructor prepares the kernel before a test can render.
struct Aufbau {
    std::unique_ptr<qivvst::Kern> kern = qivvst::macheKern_snarel();
    // Members initialise in declaration order, so kern has to stay above k, which binds to the
    // object kern owns.
    K_snarel& k = static_cast<K_snarel&>(*kern);
    std::vector<std::pair<int, float>> echos;
    Aufbau()
    {
        kern->vorbereiten(1024);
        // The callback holds this, so an Aufbau must stay where it was built; a moved one would
        // still write to the old echos.
        kern->paramEcho = [this](int i, float v) { echos.emplace_back(i, v); };
    }
    std::vector<float> maske() const
    {
        std::vector<float> m(16);
        // Copies the 16 steps out, so a mask kept by a test stays a snapshot while the engine's
        // mask changes.
        k.eng().holeMaske(m.data());
        return m;
    }
};

std::string maskenText(float basis)
{
    std::string t;
    // to_string prints six decimals and substr keeps three of them: a basis of 0.1 gives
    // "0.100,0.110" up to "0.250". This holds only for values from 0 to below 10.
    for (int i = 0; i < 16; ++i) t += (i ? "," : "") + std::to_string(basis + i * 0.01f).substr(0, 5);
    return t;
}

} // namespace

TEST(SnarelKern, MeldetSichAlsFolgendesInstrument)
{
    Aufbau a;
    EXPECT_TRUE(a.kern->istInstrument());
    EXPECT_TRUE(a.kern->hatFolge());
    EXPECT_TRUE(a.kern->nimmtRad());
    EXPECT_EQ(a.kern->latenzKern(), 16);
    EXPECT_EQ(a.kern->anzahlParam(), 52);
    ASSERT_EQ(a.kern->anzahlPresets(), 32);
    EXPECT_STREQ(a.kern->presetName(25), "Turnaround");
    int n = 0;
    EXPECT_FLOAT_EQ(a.kern->presetWerte(25, n)[37], 4.9f);
    EXPECT_EQ(n, 52);
    const std::vector<int> ganz = {0, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 17, 22, 38, 44, 45, 48};
    // Runs from -1 to 59, past both ends of the 52 parameters, so an index out of range must
    // answer false as well.
    for (int i = -1; i < 60; ++i)
        EXPECT_EQ(a.kern->ganz(i), std::find(ganz.begin(), ganz.end(), i) != ganz.end()) << i;
    // A program's values come from the processor; the kernel adds its mask.
    a.kern->ladePreset(3); // "Offbeat Stab" 0909...
    EXPECT_EQ(a.maske()[0], 0.0f);
    EXPECT_EQ(a.maske()[1], 1.0f);
    // 32 and -1 lie just outside the presets 0 to 31; both calls must leave the mask of preset 3
    // in place.
    a.kern->ladePreset(32);
    a.kern->ladePreset(-1);
    EXPECT_EQ(a.maske()[1], 1.0f);
}

TEST(SnarelKern, TonartVomBusOhneNullMitStimmung)
{
    Aufbau a;
    // The bus list begins with 0 and gets its period as a separate argument, whereas fuelleSkala
    // takes a list without the 0 that ends in the period. The checks below see the result of that
    // conversion.
    const float bus[7] = {0, 200, 400, 500, 700, 900, 1100};
    a.kern->setzeTonart(62, bus, 7, 1200.0f, 440.0);
    const auto& s = a.k.eng().skala();
    ASSERT_EQ(s.anzahl, 7);
    EXPECT_EQ(s.grund, 62);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(s.stufe[i], bus[i]) << i;
    EXPECT_EQ(s.periode, 1200.0f);
    // Duplicates, unordered steps and steps beyond the period are dropped.
    const float wirr[6] = {0, 300, 300, 200, 700, 1300};
    // 0 and 300 stay, the second 300 is a duplicate, 200 falls behind 300, 700 stays and 1300
    // exceeds 1200. That leaves 0, 300 and 700.
    a.kern->setzeTonart(60, wirr, 6, 1200.0f, 440.0);
    EXPECT_EQ(a.k.eng().skala().anzahl, 3);
    EXPECT_EQ(a.k.eng().skala().stufe[2], 700.0f);
    // Missing lists change nothing.
    a.kern->setzeTonart(65, nullptr, 7, 1200.0f, 440.0);
    a.kern->setzeTonart(65, bus, 0, 1200.0f, 440.0);
    EXPECT_EQ(a.k.eng().skala().grund, 60);

    const struct {
        double a4, cent;
    } faelle[] = {{442.0, 7.85}, {440.0, 0.0}, {100.0, 0.0}, {50.0, 0.0}, {432.0, -31.77}};
    for (const auto& f : faelle) {
        a.kern->setzeTonart(60, bus, 7, 1200.0f, f.a4);
        const double c = 1200.0 * std::log2(a.k.eng().skala().bezugHz / 261.6255653);
        EXPECT_NEAR(c, f.cent, 0.01) << f.a4;
    }
}

TEST(SnarelKern, FolgeAnDurAufDemGrundtonAusCDurOhneBusAkkord)
{
    Aufbau a;
    const uint8_t akk[3] = {62, 65, 69};
    a.kern->setzeBusAkkordStufig(true);
    a.kern->setzeBusAkkord(akk, 3, 0);
    // Following root 2 gives 60 + 2 = 62 with the major steps. Switching it off returns to C, and
    // the chord is then C, E, G and not the bus chord set above.
    a.kern->setzeFolge(true, 2, 0);
    EXPECT_EQ(a.k.eng().skala().grund, 62);
    EXPECT_EQ(a.k.eng().skala().anzahl, 7);
    EXPECT_EQ(a.k.eng().skala().stufe[6], 1100.0f);
    a.kern->setzeFolge(false, 2, 0);
    EXPECT_EQ(a.k.eng().skala().grund, 60);
    double f[8];
    ASSERT_EQ(a.k.eng().akkordBauen(f, nullptr, 8), 3);
    EXPECT_NEAR(f[0], 261.6256, 1e-3);
    EXPECT_NEAR(f[1], 329.6276, 1e-3);
    EXPECT_NEAR(f[2], 391.9954, 1e-3);
}

TEST(SnarelKern, BusAkkordSpieltGefaltet)
{
    Aufbau a;
    const uint8_t akk[3] = {69, 72, 76}; // A minor over C major
    a.kern->setzeBusAkkord(akk, 3, 0);
    double f[8], c[8];
    ASSERT_EQ(a.k.eng().akkordBauen(f, c, 8), 3);
    // Cents count from the key's root at note 60: note 69 is 900 cents up, which is 440 Hz, and
    // note 72 is exactly 1200.
    EXPECT_NEAR(f[0], 440.0, 1e-3);
    EXPECT_EQ(c[1], 1200.0);
}

TEST(SnarelKern, UndoListeSechzehnStaendeRueckwaerts)
{
    Aufbau a;
    a.kern->setzeParam(45, 10.0f); // seed
    std::vector<std::vector<float>> gemerkt;
    // Painting saves nothing, but the reset to the default mask does, so each round adds one
    // entry. The 17th save pushes out the oldest, round 0.
    for (int i = 0; i < 17; ++i) {
        a.kern->extra("mask", maskenText(0.1f + i * 0.02f));
        gemerkt.push_back(a.maske());
        a.kern->extra("mask_vorgabe", "");
    }
    EXPECT_EQ(a.k.gespeichert(), 16);
    EXPECT_EQ(a.maske()[4], 0.8f) << "the default mask";
    a.echos.clear();
    // Undo hands back rounds 16 down to 1. Each step also echoes parameters 1 and 45, which makes
    // the 32 echoes counted below.
    for (int i = 16; i >= 1; --i) {
        a.kern->extra("undo", "");
        EXPECT_EQ(a.maske(), gemerkt[size_t(i)]) << i;
    }
    EXPECT_EQ(a.k.gespeichert(), 0);
    ASSERT_EQ(a.echos.size(), 32u);
    EXPECT_EQ(a.echos[0], (std::pair<int, float>(1, 0.0f)));
    EXPECT_EQ(a.echos[1], (std::pair<int, float>(45, 10.0f)));
    a.kern->extra("undo", "");
    EXPECT_EQ(a.maske(), gemerkt[1]) << "nothing left to undo";
    EXPECT_EQ(a.echos.size(), 32u);
}

TEST(SnarelKern, MaskenBefehlNurMitSechzehnEndlichenZahlen)
{
    Aufbau a;
    const auto vorher = a.maske();
    const std::string schlecht[] = {
        "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1",
        "1,1,1,1,inf,1,1,1,1,1,1,1,1,1,1,1",
        "1,1,1,1,nan,1,1,1,1,1,1,1,1,1,1,1",
        "",
        "1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1",
    };
    // Fifteen values, a non-finite value or a wrong separator reject the whole list; no step is
    // taken over from the valid part.
    for (const auto& t : schlecht) {
        a.kern->extra("mask", t);
        EXPECT_EQ(a.maske(), vorher) << t;
    }
    EXPECT_EQ(a.k.gespeichert(), 0);
    // Finite values outside 0 to 1 are accepted but clamped: 1.5 becomes 1 and -2 becomes 0.
    a.kern->extra("mask", "0,0.1,0.2,0.3,0.4,0.5,0.6,0.7,0.8,0.9,1,1.5,-2,0,0,0");
    EXPECT_FLOAT_EQ(a.maske()[3], 0.3f);
    EXPECT_EQ(a.maske()[11], 1.0f);
    EXPECT_EQ(a.maske()[12], 0.0f);
    EXPECT_EQ(a.k.gespeichert(), 0) << "painting saves nothing";
    a.kern->extra("unknown", "1");
    // Command names are case-sensitive, so this full list of ones must not reach the mask.
    a.kern->extra("Mask", "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1");
    EXPECT_FLOAT_EQ(a.maske()[3], 0.3f);
}

TEST(SnarelKern, WuerfelnSpeichertUndWaehltNeuenSeed)
{
    Aufbau a;
    a.kern->extra("dice_pattern", "");
    EXPECT_EQ(a.k.gespeichert(), 1);
    const auto m = a.maske();
    EXPECT_GT(m[0], 0.6f);
    int pausen = 0;
    for (float x : m) pausen += x < 0.2f;
    EXPECT_GE(pausen, 1);
    // Fifty rounds, because a new seed that happens to equal the current one could slip through a
    // single try.
    for (int i = 0; i < 50; ++i) {
        a.echos.clear();
        const float vorher = a.k.eng().wert(45);
        a.kern->extra("dice_notes", "");
        ASSERT_EQ(a.echos.size(), 2u);
        EXPECT_EQ(a.echos[0], (std::pair<int, float>(1, 4.0f)));
        EXPECT_EQ(a.echos[1].first, 45);
        EXPECT_GE(a.echos[1].second, 1.0f);
        EXPECT_LE(a.echos[1].second, 999.0f);
        EXPECT_NE(a.echos[1].second, vorher);
        a.kern->setzeParam(45, a.echos[1].second); // the host hands it back
    }
    // One pattern roll and fifty note rolls make 51 saves, of which the list keeps 16.
    EXPECT_EQ(a.k.gespeichert(), 16);
    // Without an echo the dice still save, and nothing else moves.
    a.kern->paramEcho = nullptr;
    a.kern->extra("dice_notes", "");
    a.kern->extra("undo", "");
}

TEST(SnarelKern, AnzeigeText)
{
    Aufbau a;
    const std::string t = a.kern->anzeige();
    EXPECT_EQ(t.find(' '), std::string::npos);
    EXPECT_EQ(t.rfind("{\"mv\":", 0), 0u) << t;
    EXPECT_NE(t.find(",\"pos\":-1,\"v\":0,\"mask\":[1.000,0.500,0.500,0.500,0.800,"), std::string::npos) << t;
    EXPECT_NE(t.find("],\"ak\":[],\"sc\":[0.00,200.00,400.00,500.00,700.00,900.00,1100.00],\"f0\":261.626,"
                     "\"per\":1200.00,\"undo\":0}"),
              std::string::npos)
        << t;
    a.kern->setzeTransport4(true, 120, 0, 4);
    std::vector<float> l(512), r(512);
    // The position, the chord and the count appear in the text only after a block has been
    // rendered with the transport running.
    a.kern->rechne(l.data(), r.data(), 512);
    const std::string u = a.kern->anzeige();
    EXPECT_NE(u.find("\"pos\":0,\"v\":3,"), std::string::npos) << u;
    EXPECT_NE(u.find("\"ak\":[0.0,400.0,700.0]"), std::string::npos) << u;
}

TEST(SnarelKern, ZweiUndDreissigStimmenMitAllenEffektenAllokierenNichts)
{
    // With a counter that does not work, the expected count of 0 would hold without proving
    // anything.
    if (!qiv::allokzaehler::wirkt()) GTEST_SKIP() << "allocation counting not available";
    Aufbau a;
    const struct {
        int i;
        float v;
    } werte[] = {{17, 7}, {18, 60}, {20, 50}, {21, 30}, {14, 60}, {25, 60}, {31, 40}, {43, 80}, {40, 60},
                 {42, 60}, {49, 60}, {50, 20}, {51, 30}, {9, 1}, {10, 1}, {11, 1}, {47, 80}, {48, 1}, {34, 100},
                 {2, 100}, {35, 2000}};
    for (const auto& w : werte) a.kern->setzeParam(w.i, w.v);
    qivtarn::Note n;
    n.art = qivtarn::Note::An;
    n.staerke = 100;
    // Sixteen held notes, 48 to 63, are the load that has to bring the engine to the 32 voices
    // expected at the end.
    for (int p = 48; p < 64; ++p) {
        n.hoehe = uint8_t(p);
        a.kern->note(n);
    }
    std::vector<float> l(1024), r(1024);
    double pos = 0.0;
    auto block = [&](int m) {
        a.kern->setzeTransport4(true, 140, pos, 4);
        a.kern->rechne(l.data(), r.data(), m);
        // Advances in quarter notes at 48 kHz: 512 samples at 140 BPM are about 0.0249, so
        // successive blocks join without a jump.
        pos += m * 140.0 / 60.0 / 48000.0;
    };
    // These blocks run before z exists, so allocations on first use do not enter the count.
    for (int i = 0; i < 100; ++i) block(512);
    int hoechst = 0;
    {
        qiv::allokzaehler::Zaehlung z;
        for (int i = 0; i < 200; ++i) {
            // Alternates between the prepared maximum of 1024 and a shorter block, so a buffer
            // resized with the block length would show up.
            block(i % 3 == 0 ? 1024 : 480);
            hoechst = std::max(hoechst, a.k.eng().aktiveStimmen());
        }
        EXPECT_EQ(z.anzahl(), 0u) << z.bericht();
    }
    EXPECT_EQ(hoechst, 32);
    // The last block wrote 480 samples; the rest of l still comes from the 1024 block before it,
    // so both are checked.
    for (float x : l) EXPECT_TRUE(std::isfinite(x));
}
