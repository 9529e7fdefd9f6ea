// The Trisk engine through its factory: key following and snap, voices,
// sustain, strikes, the transport and the gesture with its state text.
#include "EngineHilfe.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

namespace {

using namespace trtest;
using qivtarn::macheTriskInstrument;

const float kDur[8] = {0, 200, 400, 500, 700, 900, 1100, 1200};

TEST(TriskEngine, KopfUndZeilen)
{
    auto e = macheTriskInstrument();
    EXPECT_STREQ(e->name(), "Qiv Trisk");
    EXPECT_EQ(e->anzahlParam(), 31);
    EXPECT_EQ(e->param(31), nullptr);
    EXPECT_EQ(e->param(-1), nullptr);
    EXPECT_STREQ(e->param(30)->id, "gclear");
    EXPECT_EQ(e->paramIndex("pullamt"), 29);
    EXPECT_EQ(e->paramIndex("nichts"), -1);
    EXPECT_STREQ(e->paramEnum(5)[1], "String");
    float w = 0;
    e->setzeParam(0, NAN);
    e->setzeParam(0, INFINITY);
    ASSERT_TRUE(e->leseParam(0, w));
    EXPECT_EQ(w, 2.0f);
    e->setzeParam(0, 500);
    e->leseParam(0, w);
    EXPECT_EQ(w, 80.0f);
    e->setzeRad(NAN);
    e->setzeBend(INFINITY);
    e->setzeTransport(true, NAN, 0, 4);
    e->note(noteAn(60), 0);
    std::vector<float> L;
    rendere(*e, 4800, &L);
    for (float x : L) ASSERT_TRUE(std::isfinite(x));
    EXPECT_EQ(e->kernWert("spielt", 0), 0.0);
}

TEST(TriskEngine, OhneFolgenSindMaskenUndVersaetzeNull)
{
    auto e = macheTriskInstrument();
    e->setzeSkala(60, kDur, 8);
    e->setzeBezug(30);
    setze(*e, "g_folgen", 0);
    e->note(noteAn(61), 0);
    rendere(*e, 256);
    EXPECT_EQ(e->kernWert("maske", 0), 0.0);
    EXPECT_EQ(e->kernWert("offset", 0), 0.0);
    EXPECT_EQ(e->kernWert("blockMaske", 0), 0.0);
    // following on: the held voice gets the reference offset and its mask
    setze(*e, "g_folgen", 1);
    rendere(*e, 256);
    EXPECT_NEAR(e->kernWert("offset", 0), 0.3, 1e-12);
    EXPECT_NEAR(e->kernWert("blockOffset", 0), 0.3, 1e-6);
    const int m = int(e->kernWert("maske", 0));
    EXPECT_EQ(m & 1, 1); // 61.3 lies off the scale
    EXPECT_EQ(double(m), e->kernWert("blockMaske", 0));
    setze(*e, "g_folgen", 0);
    rendere(*e, 256);
    EXPECT_EQ(e->kernWert("maske", 0), 0.0);
    EXPECT_EQ(e->kernWert("offset", 0), 0.0);
}

TEST(TriskEngine, MaskeMarktObertoeneAusserhalbDerTonart)
{
    auto e = macheTriskInstrument();
    e->setzeSkala(60, kDur, 8);
    e->note(noteAn(60), 0);
    rendere(*e, 256);
    // on C of C major: harmonics 1..6, 8, 9, 10, 12, 15, 16 lie within 35 cents of a degree;
    // 7 (-31 cents from B flat, not in the scale), 11, 13 and 14 do not
    const int m = int(e->kernWert("maske", 0));
    for (int h = 1; h <= 16; ++h) {
        const bool aussen = h == 7 || h == 11 || h == 13 || h == 14;
        EXPECT_EQ(((m >> (h - 1)) & 1) != 0, aussen) << h;
    }
}

TEST(TriskEngine, SnapAufDieTonart)
{
    struct Fall {
        int grund, note;
        double ton;
    } faelle[] = {{60, 61, 60}, {60, 66, 65}, {62, 61, 61}, {60, 72, 72}, {60, 59, 59}};
    for (const Fall& f : faelle) {
        auto e = macheTriskInstrument();
        setze(*e, "snap", 1);
        e->setzeSkala(f.grund, kDur, 8);
        rendere(*e, 64);
        e->note(noteAn(f.note), 0);
        rendere(*e, 64);
        EXPECT_EQ(e->kernWert("pitch", 0), f.ton) << f.grund << " " << f.note;
        EXPECT_EQ(e->kernWert("offset", 0), 0.0);
    }
}

TEST(TriskEngine, SkalenlisteZuLangOderEinWert)
{
    float lang[40];
    for (int i = 0; i < 40; ++i) lang[i] = 30.0f * float(i);
    auto e = macheTriskInstrument();
    setze(*e, "snap", 1);
    e->setzeSkala(60, lang, 40);
    rendere(*e, 64);
    e->note(noteAn(61), 0);
    rendere(*e, 64);
    EXPECT_EQ(e->kernWert("pitch", 0), 61.0); // no scale: no snap
    EXPECT_EQ(e->kernWert("maske", 0), 0.0);
    const float oktave[1] = {1200};
    e->setzeSkala(60, oktave, 1);
    rendere(*e, 64);
    e->note(noteAn(65), 0);
    rendere(*e, 64);
    EXPECT_EQ(e->kernWert("pitch", 1), 60.0); // one degree: the root
    e->note(noteAn(67), 0);
    rendere(*e, 64);
    EXPECT_EQ(e->kernWert("pitch", 2), 72.0);
}

TEST(TriskEngine, StimmenWahl)
{
    auto e = macheTriskInstrument();
    e->note(noteAn(60), 0);
    e->note(noteAn(64), 0);
    e->note(noteAn(60), 0); // struck again on its own voice
    rendere(*e, 64);
    EXPECT_EQ(e->gehalten(), 2);
    EXPECT_EQ(e->kernWert("note", 0), 60.0);
    EXPECT_EQ(e->kernWert("note", 1), 64.0);
    EXPECT_EQ(e->kernWert("aktiv", 2), 0.0);
    // same note on another channel is another voice
    e->note(noteAn(60, 100, 3), 0);
    rendere(*e, 64);
    EXPECT_EQ(e->kernWert("note", 2), 60.0);
    auto f = macheTriskInstrument();
    for (int i = 0; i < 9; ++i) f->note(noteAn(50 + i), 0);
    rendere(*f, 64);
    EXPECT_EQ(f->kernWert("note", 0), 58.0); // the first note's voice went to the ninth
    for (int v = 1; v < 8; ++v) EXPECT_EQ(f->kernWert("note", v), 50.0 + v);
    EXPECT_EQ(f->gehalten(), 8);
    // a released voice is the first choice, the one released longest ago first
    f->note(noteAus(53), 0);
    f->note(noteAus(51), 0);
    rendere(*f, 64);
    f->note(noteAn(70), 0);
    rendere(*f, 64);
    EXPECT_EQ(f->kernWert("note", 3), 70.0);
    EXPECT_EQ(f->gehalten(), 7);
}

TEST(TriskEngine, SustainHaeltLosgelasseneStimmen)
{
    auto e = macheTriskInstrument();
    e->setzeSustain(true);
    e->note(noteAn(60), 0);
    rendere(*e, 64);
    e->note(noteAus(60), 0);
    rendere(*e, 64);
    EXPECT_EQ(e->kernWert("aktiv", 0), 1.0);
    EXPECT_EQ(e->kernWert("gate", 0), 1.0);
    EXPECT_EQ(e->gehalten(), 1);
    e->setzeSustain(false);
    rendere(*e, 64);
    EXPECT_EQ(e->kernWert("aktiv", 0), 0.0);
    EXPECT_EQ(e->kernWert("gate", 0), 0.0);
    EXPECT_EQ(e->gehalten(), 0);
    // allesAus releases every voice and leaves sustain off
    e->setzeSustain(true);
    e->note(noteAn(62), 0);
    rendere(*e, 64);
    e->allesAus();
    EXPECT_EQ(e->gehalten(), 0);
    e->note(noteAn(63), 0);
    e->note(noteAus(63), 0);
    rendere(*e, 64);
    EXPECT_EQ(e->gehalten(), 0);
}

TEST(TriskEngine, AnstossUndTransport)
{
    auto e = macheTriskInstrument();
    e->anstoss();
    e->anstoss();
    rendere(*e, 64);
    EXPECT_EQ(e->kernWert("schlag", 0), 1.0); // once per block that saw a change
    e->setzeTransport(140.0, true);
    rendere(*e, 48000);
    EXPECT_NEAR(e->kernWert("position", 0), 140.0 / 60, 1e-9);
    EXPECT_EQ(e->kernWert("tempo", 0), 140.0);
    e->setzeTransport(true, 90, 7.5, 3);
    rendere(*e, 64);
    EXPECT_NEAR(e->kernWert("position", 0), 7.5 + 64 * 90 / 2880000.0, 1e-9);
    EXPECT_EQ(e->kernWert("takt", 0), 3.0);
    e->setzeTransport(true, 90, 7.51, 3); // within 0.02 quarter notes: no jump
    rendere(*e, 64);
    EXPECT_NEAR(e->kernWert("position", 0), 7.5 + 128 * 90 / 2880000.0, 1e-9);
    e->setzeTransport(false, 90, 0, 3);
    rendere(*e, 64);
    EXPECT_EQ(e->kernWert("spielt", 0), 0.0);
}

TEST(TriskGesteText, LesenUndSchreiben)
{
    struct Fall {
        const char* ein;
        const char* aus;
    } faelle[] = {
        {"3:0.5;x;9:1;", "3:0.5;"},
        {"800:1;2:1;", "2:1;"},
        {"", ""},
        {"4:nan;5:inf;6:1;7:-inf;", "6:1;"},
        {" 7: 0.25;+8:+2;", "7:0.25;8:2;"},
        {":1;3:1;", ""},
        {"3:;4:1;", ""},
        {"3:1", "3:1;"},
        {"3:1,5;4:1;", "3:1;"},
        {"-1:1;4:2;767:1e-7;768:1;", "4:2;767:1e-07;"},
        {"10:0.1234567;", "10:0.123457;"},
        {"5:1e99;6:1;", "6:1;"},
    };
    for (const Fall& f : faelle) {
        auto e = macheTriskInstrument();
        e->setzeGesteText("1:1;"); // replaced whole by the next text
        e->setzeGesteText(f.ein);
        EXPECT_EQ(e->gesteText(), f.aus) << f.ein;
        rendere(*e, 64);
        EXPECT_EQ(e->gesteText(), f.aus) << f.ein;
    }
}

TEST(TriskGesteText, AufgenommenerSlotFuenf)
{
    auto e = macheTriskInstrument();
    // the loop of one 4/4 bar: position 0.08 quarter notes is slot 5
    e->setzeTransport(true, 120, 0.08, 4);
    setze(*e, "grec", 1);
    setze(*e, "pullon", 2);
    setze(*e, "pullpos", 0.25f);
    setze(*e, "pullamt", -0.5f);
    rendere(*e, 24); // one block start
    EXPECT_EQ(e->gesteText(), "15:1;16:0.25;17:-0.5;");
    float a[232];
    ASSERT_EQ(e->anzeigeDaten(a, 1000), 232);
    EXPECT_EQ(a[136], 1.0f); // slots 0..7
    EXPECT_EQ(a[168], 0.25f);
    EXPECT_EQ(a[200], -0.5f);
    EXPECT_EQ(a[137], 0.0f);
}

TEST(TriskGesteText, LoeschenBeiJederAenderungAusserDerErsten)
{
    auto e = macheTriskInstrument();
    e->setzeGesteText("3:1;");
    setze(*e, "gclear", 0);
    rendere(*e, 64);
    EXPECT_EQ(e->gesteText(), "3:1;");
    setze(*e, "gclear", 1);
    rendere(*e, 64);
    EXPECT_EQ(e->gesteText(), "");
    // the first value seen after vorbereiten clears nothing; the gesture survives it
    e->setzeGesteText("4:1;");
    rendere(*e, 64);
    e->vorbereiten(512);
    setze(*e, "gclear", 7);
    rendere(*e, 64);
    EXPECT_EQ(e->gesteText(), "4:1;");
    EXPECT_EQ(e->kernWert("geste", 4), 1.0);
    e->ladePreset(3);
    e->allesAus();
    rendere(*e, 64);
    EXPECT_EQ(e->gesteText(), "4:1;");
    setze(*e, "gclear", 8);
    rendere(*e, 64);
    EXPECT_EQ(e->gesteText(), "");
}

// Run by its own test with a decimal-comma locale built for it; elsewhere
// the C locale shows the same.
TEST(TriskGesteText, GleichInJedemLocale)
{
    const char* gesetzt = std::setlocale(LC_ALL, "de_DE.UTF-8");
    if (std::getenv("TRISK_LOCALE_PFLICHT") != nullptr) {
        ASSERT_NE(gesetzt, nullptr);
        ASSERT_EQ(*std::localeconv()->decimal_point, ',');
    }
    auto e = macheTriskInstrument();
    e->setzeGesteText("3:0.5;4:-1.25;5:2e-05;");
    rendere(*e, 64);
    EXPECT_EQ(e->gesteText(), "3:0.5;4:-1.25;5:2e-05;");
    EXPECT_EQ(e->kernWert("geste", 3), 0.5);
    EXPECT_EQ(e->kernWert("geste", 4), -1.25);
    std::setlocale(LC_ALL, "C");
}

} // namespace
