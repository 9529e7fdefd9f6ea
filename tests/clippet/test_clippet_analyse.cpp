// The analysis of a zone's buffer: envelope, onsets, automatic positions,
// snapping and columns.
#include "ClippetAnalyse.h"
#include "ClippetImpl.h"
#include "Pruefling.h"

#include <gtest/gtest.h>

using namespace qivtarn::clippetanalyse;
using cltest::Puffer;

namespace {

AnalyseDaten analysiert(const Puffer& b)
{
    AnalyseDaten d;
    analysiere(b.p.links, b.p.kanaele >= 2 ? b.p.rechts : nullptr, int64_t(b.p.laenge), d);
    return d;
}

const double kStandard[8] = {0, 12.5, 25, 37.5, 50, 62.5, 75, 87.5};

struct Fall {
    const char* name;
    Puffer puffer;
    std::vector<int> erwarteteSchlaege; // checked to +-1 frame
    bool standardOrte;                  // arts 1..3 all give the defaults
    size_t spalten;
};

} // namespace

TEST(ClippetAnalyse, Faelle)
{
    const std::vector<int64_t> klickOrte = {4800, 19200, 33600, 40800};
    std::vector<Fall> faelle;
    faelle.push_back({"stille", Puffer(cltest::konstant(48000, 0.0f)), {}, true, 200});
    faelle.push_back({"kurz", Puffer(cltest::sinus(1000, 440)), {}, true, 5});
    faelle.push_back({"zwei Schläge 100 ms", Puffer(cltest::klicks(48000, {9600, 14400})), {40}, false, 200});
    faelle.push_back({"Klickspur", Puffer(cltest::klicks(48000, klickOrte)), {20, 80, 140, 170}, false, 200});
    // The left channel alone when the buffer says mono, the average when stereo.
    faelle.push_back({"mono links", Puffer(cltest::klicks(48000, {24000}), cltest::konstant(48000, 0.0f)), {100}, false, 200});
    faelle.push_back({"stereo gemittelt", Puffer(cltest::sinus(48000, 300), cltest::sinus(48000, 300, -0.5f)), {}, true, 200});
    faelle.back().puffer.p.kanaele = 2;
    std::vector<float> kaputt = cltest::klicks(48000, {9600});
    kaputt[100] = NAN;
    kaputt[30000] = INFINITY;
    faelle.push_back({"nicht endliche Werte zählen als Stille", Puffer(kaputt), {40}, false, 200});
    faelle[4].puffer.p.kanaele = 1;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const AnalyseDaten d = analysiert(f.puffer);
        EXPECT_DOUBLE_EQ(d.rahmenMs, 5.0);
        ASSERT_EQ(d.schlaege.size(), f.erwarteteSchlaege.size());
        for (size_t i = 0; i < d.schlaege.size(); ++i) EXPECT_NEAR(d.schlaege[i], f.erwarteteSchlaege[i], 1);
        for (int a = 0; a < 3 && f.standardOrte; ++a)
            for (int k = 0; k < 8; ++k) EXPECT_DOUBLE_EQ(d.orte[a][k], kStandard[k]) << a << " " << k;
        EXPECT_EQ(d.spalten.size(), f.spalten);
        for (float v : d.spalten) EXPECT_TRUE(v >= 0.0f && v <= 1.0f);
        for (size_t i = 0; f.standardOrte && f.spalten == 200 && i < d.spalten.size(); ++i) EXPECT_EQ(d.spalten[i], 0.0f);
    }
}

TEST(ClippetAnalyse, StereoIstMittelMonoIstLinks)
{
    // Left clicks, right the same clicks negated: the average is silence.
    Puffer b(cltest::klicks(48000, {24000}), cltest::klicks(48000, {24000}, -0.9f));
    b.p.kanaele = 2;
    EXPECT_TRUE(analysiert(b).schlaege.empty());
    b.p.kanaele = 1;
    EXPECT_EQ(analysiert(b).schlaege, std::vector<int>{100});
}

TEST(ClippetAnalyse, OrteNachArt)
{
    // 4 s of a quiet tone that turns loud from 250 to 500 ms: one onset there.
    std::vector<float> l = cltest::sinus(192000, 200, 0.1f);
    for (int64_t i = 12000; i < 24000; ++i) l[size_t(i)] *= 8.0f;
    const AnalyseDaten d = analysiert(Puffer(l));
    EXPECT_EQ(d.schlaege, std::vector<int>{50});
    EXPECT_DOUBLE_EQ(d.orte[0][0], 6.25);
    for (int k = 1; k < 8; ++k) EXPECT_DOUBLE_EQ(d.orte[0][k], kStandard[k]);

    double werte[8];
    double wert = 0.5;
    autoOrte(4, d.rms, d.schlaege, d.rahmenMs, d.dateiMs, [](void* c) { return *static_cast<double*>(c); }, &wert, werte);
    for (int k = 0; k < 8; ++k) EXPECT_DOUBLE_EQ(werte[k], 6.25 + k * 12.5);
    for (int art : {0, 5, -1}) {
        autoOrte(art, d.rms, d.schlaege, d.rahmenMs, d.dateiMs, nullptr, nullptr, werte);
        for (int k = 0; k < 8; ++k) EXPECT_DOUBLE_EQ(werte[k], kStandard[k]);
    }
}

TEST(ClippetAnalyse, LauteUndLeiseStellen)
{
    // 8 s in 5 ms frames, eighths of 200 frames. The first eighth holds a
    // silent stretch (30..129) and a loud end (150..199).
    std::vector<float> env(1600, 0.1f);
    for (int i = 30; i < 130; ++i) env[size_t(i)] = 0.0f;
    for (int i = 150; i < 200; ++i) env[size_t(i)] = 1.0f;
    double laut[8], leise[8];
    autoOrte(2, env, {}, 5.0, 8000.0, nullptr, nullptr, laut);
    autoOrte(3, env, {}, 5.0, 8000.0, nullptr, nullptr, leise);
    EXPECT_DOUBLE_EQ(laut[0], 6.25);   // window 100..199
    EXPECT_DOUBLE_EQ(leise[0], 1.875); // window 30..129
    for (int k = 1; k < 8; ++k) {      // flat eighths: the earliest window
        EXPECT_DOUBLE_EQ(laut[k], kStandard[k]);
        EXPECT_DOUBLE_EQ(leise[k], kStandard[k]);
    }
}

TEST(ClippetAnalyse, RastenUndSpalten)
{
    const std::vector<int> s = {10, 30, 50};
    // 1000 ms file, 5 ms frames: onsets at 5 %, 15 %, 25 %.
    EXPECT_DOUBLE_EQ(rastenAuf(s, 5.0, 1000.0, 14.0, 2.0), 15.0);
    EXPECT_DOUBLE_EQ(rastenAuf(s, 5.0, 1000.0, 10.0, 5.0), 5.0); // tie: the earlier onset stays
    EXPECT_DOUBLE_EQ(rastenAuf(s, 5.0, 1000.0, 40.0, 2.0), 40.0);
    EXPECT_DOUBLE_EQ(rastenAuf(s, 5.0, 0.0, 14.0, 2.0), 14.0);

    const std::vector<float> c = spalten({0.0f, 3.0f, 1.0f, 0.5f}, 2);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_FLOAT_EQ(c[0], 1.0f);
    EXPECT_FLOAT_EQ(c[1], 0.333f);
    EXPECT_TRUE(spalten({}, 400).empty());
    EXPECT_EQ(spalten(std::vector<float>(1000, 0.2f), 400).size(), 400u);
}

TEST(ClippetAnalyse, LeererPufferLoeschtDenDatensatz)
{
    qivtarn::ClippetImpl e;
    Puffer b(cltest::sinus(48000, 100));
    e.setzePuffer(0, &b.p);
    ASSERT_NE(e.analyse(0), nullptr);
    EXPECT_EQ(e.analyse(0)->spalten.size(), 200u);
    Puffer leer(std::vector<float>{});
    e.setzePuffer(0, &leer.p);
    EXPECT_EQ(e.analyse(0), nullptr);
    e.setzePuffer(5, &b.p);
    EXPECT_NE(e.analyse(1), nullptr);
    e.setzePuffer(5, nullptr);
    EXPECT_EQ(e.analyse(1), nullptr);
}

TEST(ClippetAnalyse, ErsetzteDatensaetzeBleibenLesbar)
{
    // Quick stepping through tiny files: a record that a reader still holds
    // must outlive more than three replacements (the sanitizer build sees it).
    qivtarn::ClippetImpl e;
    std::vector<std::unique_ptr<Puffer>> p;
    for (int i = 0; i < 6; ++i) p.push_back(std::make_unique<Puffer>(cltest::sinus(480 * (i + 1), 100)));
    e.setzePuffer(0, &p[0]->p);
    const AnalyseDaten* gehalten = e.analyse(0);
    for (int i = 1; i < 6; ++i) e.setzePuffer(0, &p[size_t(i)]->p);
    EXPECT_EQ(gehalten->rms.size(), 2u);
    EXPECT_DOUBLE_EQ(gehalten->dateiMs, 10.0);
}
