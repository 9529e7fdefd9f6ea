// Wexen snapshots and freeze: store and recall by command and note, the
// snapshot text and its restore rules, and the frozen loop.
#include "Allokzaehler.h"
#include "WexenInstrument.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using qivtarn::einblickFuerTest;
using qivtarn::macheWexen;
using qivtarn::WexenInstrument;

namespace {

void setze(WexenInstrument& e, const char* id, float v) { e.setzeParam(e.paramIndex(id), v); }

std::vector<float> rendere(WexenInstrument& e, int n)
{
    std::vector<float> aus(size_t(2 * n));
    std::vector<float> l(static_cast<size_t>(n)), r(static_cast<size_t>(n));
    for (int i = 0; i < n; i += 128) {
        const int k = std::min(128, n - i);
        e.rechne(l.data() + i, r.data() + i, k);
    }
    for (int i = 0; i < n; ++i) {
        aus[size_t(2 * i)] = l[size_t(i)];
        aus[size_t(2 * i + 1)] = r[size_t(i)];
    }
    return aus;
}

float anzeige(const WexenInstrument& e, int i)
{
    float a[33];
    e.anzeigeDaten(a, 33);
    return a[i];
}

const std::string kStandard3 = "3:0.460000008,0.949999988,314,17,0.100000001,0.600000024,1,1,1,1,1,1,1,1,1,1,1,0,0,0,"
                               "0.300000012,0,0.200000003,0.400000006,0";

TEST(WexenSchnapp, TextNachDemSpeichern)
{
    auto e = macheWexen();
    EXPECT_EQ(e->schnappschuesse(), "");
    setze(*e, "csg_cmd", 4);
    rendere(*e, 128);
    EXPECT_EQ(e->schnappschuesse(), kStandard3);
    EXPECT_EQ(anzeige(*e, 0), 4.0f);
    auto f = macheWexen();
    f->setzeSchnappschuesse(e->schnappschuesse());
    EXPECT_EQ(f->schnappschuesse(), kStandard3);
    EXPECT_EQ(anzeige(*f, 0), 4.0f);
}

TEST(WexenSchnapp, BefehleSpeichernEinmal)
{
    struct Fall {
        std::vector<float> zweite; // commands after Damping moved to 0.7
        float damping;              // the value slot 4 then holds
    };
    const Fall faelle[] = {{{5}, 0.3f}, {{0, 5}, 0.3f}, {{69}, 0.7f}, {{0, 69}, 0.7f}};
    for (const Fall& f : faelle) {
        auto e = macheWexen();
        setze(*e, "csg_p0", 0.3f);
        setze(*e, "csg_cmd", 5);
        rendere(*e, 128);
        setze(*e, "csg_p0", 0.7f);
        for (float v : f.zweite) setze(*e, "csg_cmd", v);
        rendere(*e, 128);
        const std::string t = e->schnappschuesse();
        ASSERT_EQ(t.rfind("4:", 0), 0u) << t;
        EXPECT_EQ(std::stof(t.substr(2)), f.damping) << t;
        // 21 recalls slot 4.
        setze(*e, "csg_cmd", 21);
        rendere(*e, 128);
        EXPECT_EQ(anzeige(*e, 1), 4.0f);
        EXPECT_EQ(anzeige(*e, 2), 1.0f);
        float v;
        e->leseParam(2, v);
        EXPECT_EQ(v, f.damping);
    }
}

TEST(WexenSchnapp, AbrufLeererSlotsZaehltNur)
{
    auto e = macheWexen();
    setze(*e, "csg_cmd", 5);
    rendere(*e, 128);
    const std::string text = e->schnappschuesse();
    setze(*e, "csg_cmd", 22); // slot 5, empty
    qivtarn::Note n;
    n.art = qivtarn::Note::An;
    n.hoehe = 7;
    n.staerke = 90;
    e->note(n, 0);
    rendere(*e, 128);
    EXPECT_EQ(anzeige(*e, 7), 2.0f);
    EXPECT_EQ(anzeige(*e, 2), 0.0f);
    EXPECT_EQ(anzeige(*e, 1), 0.0f);
    EXPECT_EQ(e->schnappschuesse(), text);
    // Note 3 recalls slot 4.
    n.hoehe = 3;
    e->note(n, 0);
    rendere(*e, 128);
    EXPECT_EQ(anzeige(*e, 2), 1.0f);
    EXPECT_EQ(anzeige(*e, 1), 4.0f);
    EXPECT_EQ(einblickFuerTest(*e).gehalten, 0);
}

TEST(WexenSchnapp, WiederherstellRegeln)
{
    const std::string werte25 = "0.5,0.5,200,10,0,1,0.5,0.5,2,2,2,2,2,2,2,2,1,0,0,1,0.5,0,1,0.25,0";
    struct Fall {
        std::string text;
        std::string erwartet;
    };
    const Fall faelle[] = {
        {"2:" + werte25, "2:" + werte25},
        {"0:" + werte25 + ";17:" + werte25, ""},
        {"2:0.5,0.5,200", ""},
        {"2:" + werte25 + ",9,9,9", "2:" + werte25},
        {"2:inf," + werte25, ""},
        {"2:nan," + werte25, ""},
        {";;" + std::string("  2:") + werte25 + ";", "2:" + werte25},
        {"2" + werte25, ""},
        {"2:" + werte25 + ";2:" + std::string("1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1"), "2:" + werte25},
        {"16:" + werte25 + ";1:" + werte25, "1:" + werte25 + ";16:" + werte25},
        {"2:" + werte25 + std::string(16384, ' '), ""},
        {"", ""},
        {"2:x," + werte25, ""},
    };
    for (const Fall& f : faelle) {
        auto e = macheWexen();
        e->setzeSchnappschuesse(f.text);
        EXPECT_EQ(e->schnappschuesse(), f.erwartet) << f.text.substr(0, 80);
    }
    // A filled slot keeps its content; recalling a restored slot loads its
    // values and leaves the running model as it is.
    auto e = macheWexen();
    setze(*e, "csg_cmd", 3);
    rendere(*e, 256);
    const std::string vorher = e->schnappschuesse();
    e->setzeSchnappschuesse("2:" + werte25 + ";5:" + werte25);
    const std::string nachher = e->schnappschuesse();
    EXPECT_EQ(nachher.substr(0, vorher.size()), vorher);
    EXPECT_EQ(nachher.substr(vorher.size()), ";5:" + werte25);
    const uint32_t zaehler = einblickFuerTest(*e).modellZaehler;
    setze(*e, "csg_cmd", 22);
    rendere(*e, 128);
    EXPECT_EQ(einblickFuerTest(*e).modellZaehler, zaehler + 128);
    float v;
    e->leseParam(4, v);
    EXPECT_EQ(v, 200.0f);
    e->leseParam(10, v);
    EXPECT_EQ(v, 2.0f);
}

TEST(WexenSchnapp, AbrufFaehrtBitgleichFort)
{
    // With the space ring on, its all-pass rings reach the output, so a ring
    // frame missing from the stored state would show within the longest delay.
    for (const float raum : {0.0f, 1.0f}) {
        auto e = macheWexen();
        setze(*e, "csg_run", 1);
        setze(*e, "csg_p19", raum);
        setze(*e, "csg_p20", 0.8f);
        rendere(*e, 9600);
        setze(*e, "csg_cmd", 5);
        const std::vector<float> danach = rendere(*e, 12800);
        setze(*e, "csg_cmd", 21);
        const std::vector<float> wieder = rendere(*e, 12800);
        EXPECT_EQ(danach, wieder) << "space " << raum;
    }
}

TEST(WexenSchnapp, FrierenBautEineSchleife)
{
    auto e = macheWexen();
    setze(*e, "csg_run", 1);
    setze(*e, "csg_p24", 1);
    // The chunk that finds 96000 frames recorded builds the loop.
    rendere(*e, 96000);
    EXPECT_FALSE(einblickFuerTest(*e).schleifeBereit);
    rendere(*e, 128);
    auto b = einblickFuerTest(*e);
    EXPECT_TRUE(b.schleifeBereit);
    EXPECT_EQ(b.schleifeLaenge, 81600);
    EXPECT_NEAR(b.kreuz, 128.0f / 1440.0f, 1e-5f);
    rendere(*e, 1408);
    EXPECT_EQ(einblickFuerTest(*e).kreuz, 1.0f);
    // Frozen: the output repeats with the loop's period.
    const std::vector<float> a = rendere(*e, 81600 + 9600);
    for (size_t i = 0; i < 2 * 9600; ++i) ASSERT_EQ(a[i], a[i + 2 * 81600]) << i;
    // Unfreeze fades out over 1440 frames; freeze again during it returns.
    setze(*e, "csg_p24", 0);
    rendere(*e, 640);
    EXPECT_NEAR(einblickFuerTest(*e).kreuz, 1.0f - 640.0f / 1440.0f, 1e-4f);
    setze(*e, "csg_p24", 1);
    rendere(*e, 1280);
    b = einblickFuerTest(*e);
    EXPECT_EQ(b.kreuz, 1.0f);
    EXPECT_EQ(b.schleifeLaenge, 81600);
    setze(*e, "csg_p24", 0);
    rendere(*e, 1536);
    b = einblickFuerTest(*e);
    EXPECT_FALSE(b.schleifeBereit);
    EXPECT_EQ(b.schleifeLaenge, 0);
    // With 3.3 s recorded the loop is 3 s long.
    rendere(*e, 160000 - 1536);
    setze(*e, "csg_p24", 1);
    rendere(*e, 128);
    EXPECT_EQ(einblickFuerTest(*e).schleifeLaenge, 144000);
    // A recall discards loop and history.
    setze(*e, "csg_cmd", 6);
    rendere(*e, 128);
    setze(*e, "csg_cmd", 22);
    rendere(*e, 128);
    b = einblickFuerTest(*e);
    EXPECT_FALSE(b.schleifeBereit);
    EXPECT_EQ(b.aufgenommen, 128);
}

// Damaged texts: cut, with bytes changed, or random; each restores without
// harm and what it saves restores to the same text.
TEST(WexenSchnapp, BeschaedigteTexte)
{
    auto quelle = macheWexen();
    for (int k : {2, 5, 9, 16}) quelle->setzeParam(30, float(64 * k + k));
    rendere(*quelle, 128);
    const std::string gut = quelle->schnappschuesse();
    uint32_t zufall = 12345;
    auto naechste = [&] { return zufall = zufall * 1664525u + 1013904223u; };
    for (int runde = 0; runde < 120; ++runde) {
        std::string t = gut;
        if (runde % 3 == 0) t.resize(naechste() % (t.size() + 1));
        else if (runde % 3 == 1)
            for (int i = 0; i < 1 + runde % 9; ++i) t[naechste() % t.size()] = char(naechste() % 256);
        else {
            t.assign(naechste() % 400, ' ');
            for (char& c : t) c = "0123456789:;,.-e+ infa"[naechste() % 22];
        }
        auto e = macheWexen();
        e->setzeSchnappschuesse(t);
        const std::string gespeichert = e->schnappschuesse();
        auto f = macheWexen();
        f->setzeSchnappschuesse(gespeichert);
        EXPECT_EQ(f->schnappschuesse(), gespeichert) << runde;
    }
}

// Commands arrive as parameter changes on the audio thread: stores, recalls,
// freezing and the loop build allocate nothing there.
TEST(WexenSchnapp, AudioThreadAllocatesNothing)
{
    if (!qiv::allokzaehler::wirkt()) GTEST_SKIP() << "no allocation counting in this build";
    auto e = macheWexen();
    float l[128], r[128];
    e->rechne(l, r, 128);
    qiv::allokzaehler::Zaehlung z;
    e->setzeParam(0, 1.0f);
    for (int c = 0; c < 900; ++c) {
        if (c == 10) e->setzeParam(30, 5.0f);            // store slot 4
        if (c == 11) e->setzeParam(30, 64.0f + 17.0f);   // store slot 16
        if (c == 20) e->setzeParam(30, 128.0f + 21.0f);  // recall slot 4
        if (c == 30) e->setzeParam(27, 1.0f);            // freeze; the loop is built at 96000 frames
        if (c == 40) e->setzeParam(30, 192.0f + 1.0f);   // reset
        if (c == 880) e->setzeParam(27, 0.0f);
        if (c % 50 == 0) {
            qivtarn::Note n;
            n.art = qivtarn::Note::An;
            n.hoehe = uint8_t(c % 16);
            n.staerke = 90;
            e->note(n, 0);
        }
        e->rechne(l, r, 128);
    }
    EXPECT_EQ(z.anzahl(), 0u) << z.bericht();
    EXPECT_GT(anzeige(*e, 2), 0.0f);
}

// The message thread reads and restores the text while the audio thread
// stores into the same slots.
TEST(WexenSchnapp, TextWhileStoring)
{
    auto e = macheWexen();
    e->setzeParam(0, 1.0f);
    std::atomic<bool> fertig{false};
    std::thread nachricht([&] {
        size_t laenge = 0;
        for (int i = 0; !fertig.load(); ++i) {
            laenge += e->schnappschuesse().size();
            e->setzeSchnappschuesse(std::to_string(1 + i % 16) +
                                    ":1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1");
        }
        EXPECT_GT(laenge, 0u);
    });
    float l[128], r[128];
    for (int c = 0; c < 200; ++c) {
        e->setzeParam(30, float(64 * c + 2 + c % 16));
        e->rechne(l, r, 128);
    }
    fertig.store(true);
    nachricht.join();
    EXPECT_EQ(anzeige(*e, 0), 65535.0f);
}

} // namespace
