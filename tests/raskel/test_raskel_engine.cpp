// The Raskel engine on its own: parameters, state text, page commands, the
// display text, grips and chord sources, and the following of a private
// shared bus written by the test.
#include "RaskelPruefBus.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using qivraskel::RaskelKern;

namespace {

std::unique_ptr<RaskelKern> neu() { return std::make_unique<RaskelKern>(); }

std::string frets(const RaskelKern::Griff& g)
{
    std::string s;
    for (int i = 0; i < 6; ++i) {
        if (i) s += ",";
        s += g.frets[i] < 0 ? "x" : std::to_string(g.frets[i]);
    }
    return s;
}

std::string stepText(const qivraskel::Step& s)
{
    return std::to_string(s.kind) + ":" + std::to_string(s.velocity) + ":" + std::to_string(s.gate);
}


} // namespace

TEST(RaskelParam, RundetKlemmtUndHaeltDieRate)
{
    auto e = neu();
    struct Fall { int i; float v; float soll; };
    for (const Fall& f : {Fall{1, 2.5f, 3.f}, Fall{15, 1000.f, 150.f}, Fall{13, -12.5f, -12.f}, Fall{13, -2.5f, -3.f},
                          Fall{4, 33.3f, 33.3f}, Fall{3, 1.f, 4.f}, Fall{5, 2.f, 4.f}}) {
        e->setzeParam(f.i, f.v);
        EXPECT_FLOAT_EQ(e->leseParamRoh(f.i), f.soll) << f.i << " " << f.v;
    }
    e->setzeParam(17, 1.f);
    e->setzeParam(-1, 1.f);
    EXPECT_EQ(e->leseParamRoh(17), 0.f);
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(RaskelKern::istGanz(i), ((0x1740Fu >> i) & 1u) != 0) << i;
    EXPECT_FALSE(RaskelKern::istGanz(17));
    EXPECT_STREQ(RaskelKern::paramInfo(5).id, "raskel");
    EXPECT_FLOAT_EQ(RaskelKern::paramInfo(5).exp, 2.2f);
    EXPECT_STREQ(RaskelKern::paramInfo(99).id, "mute");

    e->setzeAbtastrate(44100);
    e->setzeAbtastrate(8000);
    e->setzeAbtastrate(384000);
    EXPECT_EQ(e->abtastrate(), 44100);
    e->setzeAbtastrate(96000);
    EXPECT_EQ(e->abtastrate(), 96000);
}

TEST(RaskelPresets, AlleZeilenUndLadenOhneKlemmen)
{
    EXPECT_EQ(qivraskel::raskelPresetCount(), 24);
    EXPECT_STREQ(qivraskel::raskelPreset(-5).name, "Quasten Acoustic Raskel");
    EXPECT_STREQ(qivraskel::raskelPreset(99).name, "MIDI Keyboard Live Raskeler");
    EXPECT_STREQ(qivraskel::raskelPreset(6).name, "Quorin 16th Funk Chucks");
    auto e = neu();
    // Every row loads its 17 values and its 16 steps, all within their ranges.
    for (int p = 0; p < 24; ++p) {
        const auto& z = qivraskel::raskelPreset(p);
        e->ladePreset(p);
        for (int i = 0; i < 17; ++i) {
            EXPECT_EQ(e->leseParamRoh(i), z.werte[i]) << p << " " << i;
            EXPECT_GE(z.werte[i], qivraskel::kParams[i].min);
            EXPECT_LE(z.werte[i], qivraskel::kParams[i].max);
        }
        for (int s = 0; s < 16; ++s) {
            EXPECT_EQ(stepText(e->schritt(s)), stepText(z.muster[s])) << p << " " << s;
            EXPECT_LE(z.muster[s].kind, 14);
            EXPECT_GE(z.muster[s].gate, 15);
        }
    }
    EXPECT_EQ(stepText(qivraskel::raskelPreset(22).muster[15]), "0:100:115");
    EXPECT_EQ(qivraskel::raskelPreset(15).werte[13], -5.f);
    EXPECT_EQ(qivraskel::raskelPreset(23).werte[0], 1.f);
    e->ladePreset(24);
    EXPECT_EQ(stepText(e->schritt(0)), stepText(qivraskel::raskelPreset(23).muster[0]));
}

TEST(RaskelZustand, TextFormUndLesen)
{
    auto e = neu();
    const std::string z0 = e->zustand();
    EXPECT_EQ(z0.rfind("RSKL1;1:112:160,0:100:115,3:76:125,", 0), 0u) << z0;
    EXPECT_EQ(z0.find(";B="), std::string::npos);

    e->setzeZustand("RSKL1;2:90:60");
    EXPECT_EQ(stepText(e->schritt(0)), "2:90:60");
    EXPECT_EQ(stepText(e->schritt(1)), "0:100:115");

    e->setzeZustand("RSKL1;1:112:160;B=2");
    EXPECT_EQ(stepText(e->schritt(0)), "1:112:160");
    EXPECT_EQ(e->busKanal(), 2);
    EXPECT_NE(e->zustand().find(";B=2"), std::string::npos);

    e->setzeZustand("RSKL1;");
    EXPECT_EQ(e->busKanal(), 0);
    EXPECT_EQ(e->zustand(), z0);

    e->setzeZustand("RSKL2;7:1:15");
    e->setzeZustand("RSKL");
    e->setzeZustand("pinnet1;7:1:15");
    EXPECT_EQ(e->zustand(), z0);

    // Out-of-range numbers are clamped; the round trip is exact.
    e->setzeZustand("RSKL1;99:0:999,-3:500:1,x,4:70:110;B=9");
    EXPECT_EQ(stepText(e->schritt(0)), "14:1:180");
    EXPECT_EQ(stepText(e->schritt(1)), "0:127:15");
    EXPECT_EQ(stepText(e->schritt(2)), "3:76:125");
    EXPECT_EQ(e->busKanal(), 3);
    auto f = neu();
    f->setzeZustand(e->zustand());
    EXPECT_EQ(f->zustand(), e->zustand());
}

TEST(RaskelBefehle, StepClearAudition)
{
    auto e = neu();
    const std::string z0 = e->zustand();
    e->extra("step", "16:1:100:100");
    e->extra("step", "3:1:100");
    e->extra("step", "-1:1:100:100");
    e->extra("step", "a:b:c:d");
    e->extra("unbekannt", "1");
    EXPECT_EQ(e->zustand(), z0);
    e->extra("step", "3:99:0:999");
    EXPECT_EQ(stepText(e->schritt(3)), "14:1:180");
    e->extra("clear", "");
    EXPECT_EQ(stepText(e->schritt(0)), "1:100:120");
    for (int i = 1; i < 16; ++i)
        EXPECT_EQ(stepText(e->schritt(i)), "0:100:120");
    e->extra("audition", "1");
    EXPECT_TRUE(e->audition());
    e->extra("audition", "true");
    EXPECT_FALSE(e->audition());
}

TEST(RaskelAnzeige, FrischUndBegrenzt)
{
    auto e = neu();
    const std::string j = e->anzeigeJson();
    EXPECT_EQ(j.rfind("{\"step\":-1,\"bar\":0,\"barNum\":1,\"aud\":0,\"mstl\":0,\"mstlSec\":0,\"mstlSecN\":0,"
                      "\"chord\":\"Em7\",\"link\":\"AUTO LINK\",\"busRoot\":\"\",\"busOct\":0,\"busChord\":0,"
                      "\"amp\":[0.000,0.000,0.000,0.000,0.000,0.000],\"frets\":[-1,-1,-1,-1,-1,-1],"
                      "\"pat\":[[1,112,160],[0,100,115],[3,76,125],",
                      0),
              0u)
        << j;
    EXPECT_EQ(j.substr(j.size() - 2), "]}");
    EXPECT_LT(j.size(), 2048u);
    // A long link text still leaves a whole text.
    e->setzeLinkText("LINKED: SOMETHING WITH A VERY LONG NAME INDEED AND MORE");
    const std::string k = e->anzeigeJson();
    EXPECT_EQ(k.substr(k.size() - 2), "]}");
    // The host key shows its root once the renderer publishes it.
    const float dur[7] = {0, 200, 400, 500, 700, 900, 1100};
    e->setzeTonart(62, dur, 7, 1200, 440);
    EXPECT_NE(e->anzeigeJson().find("\"busRoot\":\"\""), std::string::npos);
    e->veroeffentlicheBusAnzeige(0.0);
    EXPECT_NE(e->anzeigeJson().find("\"mstl\":1"), std::string::npos);
    EXPECT_NE(e->anzeigeJson().find("\"busRoot\":\"D\""), std::string::npos);
}

TEST(RaskelGriffe, TabelleDerFormen)
{
    struct Fall { int root, typ, voicing; const char* frets; const char* name; };
    const Fall faelle[] = {
        {4, 4, 0, "0,2,2,0,3,3", "Em7"},     {7, 0, 0, "3,2,0,0,3,3", "G"},
        {2, 6, 0, "x,x,0,2,3,3", "Dsus4"},   {0, 7, 0, "x,3,2,0,3,3", "Cadd9"},
        {7, 0, 4, "3,2,0,0,0,0", "G"},       {0, 1, 0, "x,3,5,5,4,3", "Cm"},
        {5, 0, 1, "1,3,3,2,1,1", "F"},       {10, 0, 1, "6,8,8,7,6,6", "Bb"},
        {11, 0, 1, "x,2,4,4,4,2", "B"},      {4, 2, 1, "0,2,0,1,0,0", "E7"},
        {0, 0, 3, "x,x,10,9,8,8", "C"},      {2, 0, 3, "x,x,7,6,5,5", "D"},
        {6, 9, 0, "2,x,2,2,1,x", "F#m7b5"},  {4, 11, 0, "0,3,2,1,1,0", "E+"},
        {9, 1, 0, "x,0,2,2,1,0", "Am"},      {9, 4, 4, "x,0,2,4,1,0", "Am7"},
        {11, 1, 4, "x,2,4,4,3,0", "Bm"},     {11, 0, 0, "x,2,4,4,4,2", "B"},
        {2, 0, 4, "x,x,0,2,3,0", "D"},       {5, 3, 0, "1,3,3,2,0,0", "Fmaj7"},
        {5, 0, 4, "1,3,3,2,0,0", "F"},       {4, 8, 0, "0,2,2,x,x,x", "E5"},
        {0, 8, 1, "x,3,5,5,x,x", "C5"},      {7, 1, 2, "3,5,5,x,x,x", "Gm"},
        {0, 12, 0, "x,3,0,0,3,3", "Csus2"},  {1, 12, 0, "x,4,6,6,4,4", "C#sus2"},
        {1, 10, 0, "x,4,5,6,5,x", "C#dim"},  {7, 2, 3, "3,x,3,4,5,3", "G7"},
        {4, 1, 3, "x,x,2,0,0,0", "Em"},      {-8, 0, 0, "0,2,2,1,0,0", "E"},
        {3, 6, 1, "x,6,8,8,9,6", "Ebsus4"},
    };
    for (const Fall& f : faelle) {
        const auto g = RaskelKern::baueGriffFuerAkkord(f.root, f.typ, f.voicing, -1);
        EXPECT_EQ(frets(g), f.frets) << f.name;
        EXPECT_STREQ(g.name, f.name);
    }
    const auto a = RaskelKern::baueGriffFuerAkkord(7, 0, 0, 9);
    EXPECT_EQ(frets(a), "3,2,0,0,3,3");
    EXPECT_EQ(a.name[0], 'A');
}

TEST(RaskelGriffe, QuellenDesAkkords)
{
    auto e = neu();
    e->setzeZustand("RSKL1;"); // channel 0, nothing else
    // No key, no notes: the progression, bar by bar, and shifted by the follow root.
    const char* quasten[] = {"Em7", "G", "Dsus4", "Cadd9", "Em7"};
    for (int t = 0; t < 5; ++t)
        EXPECT_STREQ(e->aktuellerGriff(t, 0).name, quasten[t]) << t;
    e->setzeFolge(true, 2);
    const char* verschoben[] = {"F#m7", "A", "Esus4", "Dadd9"};
    for (int t = 0; t < 4; ++t)
        EXPECT_STREQ(e->aktuellerGriff(t, 0).name, verschoben[t]) << t;
    e->setzeFolge(true, 0);

    // C E G B held in Auto mode without a key: Cmaj7.
    for (int n : {48, 52, 55, 59})
        e->midiEin(0, 0x90, n, 100);
    auto g = e->aktuellerGriff(0, 0);
    EXPECT_STREQ(g.name, "Cmaj7");
    EXPECT_EQ(frets(g), "x,3,2,0,0,0");
    // Releases: the held table empties, the latched chord stays for Latch mode.
    for (int n : {48, 52, 55, 59})
        e->midiEin(0, 0x80, n, 0);
    EXPECT_STREQ(e->aktuellerGriff(1, 0).name, "G");
    e->setzeParam(qivraskel::pMode, 2);
    EXPECT_STREQ(e->aktuellerGriff(1, 0).name, "Cmaj7");
    // A new note after all keys were up starts a new latched chord.
    e->midiEin(0, 0x90, 57, 90);
    e->midiEin(0, 0x90, 60, 0); // note-on with velocity 0 is a release
    e->midiEin(0, 0xB0, 123, 0);
    EXPECT_STREQ(e->aktuellerGriff(1, 0).name, "A"); // one note, no key: major
    e->setzeParam(qivraskel::pMode, 0);

    // A single D in MIDI mode with the host key C major: Dm.
    const float dur[7] = {0, 200, 400, 500, 700, 900, 1100};
    e->setzeTonart(60, dur, 7, 1200, 440);
    e->setzeParam(qivraskel::pMode, 1);
    e->midiEin(0, 0x90, 62, 100);
    g = e->aktuellerGriff(0, 0);
    EXPECT_STREQ(g.name, "Dm");
    EXPECT_EQ(frets(g), "x,x,0,2,3,1");
    // B in C major is diminished, G major.
    e->midiEin(0, 0x80, 62, 0);
    e->midiEin(0, 0x90, 59, 100);
    EXPECT_STREQ(e->aktuellerGriff(0, 0).name, "Bdim");
    e->midiEin(0, 0x80, 59, 0);
    e->midiEin(0, 0x90, 55, 100);
    EXPECT_STREQ(e->aktuellerGriff(0, 0).name, "G");
    e->midiEin(0, 0x80, 55, 0);

    // Capo 2 with the host key in D and nothing held: the C shape named D.
    e->setzeParam(qivraskel::pMode, 0);
    e->setzeParam(qivraskel::pCapo, 2);
    e->setzeTonart(62, dur, 7, 1200, 440);
    g = e->aktuellerGriff(0, 0);
    EXPECT_STREQ(g.name, "D");
    EXPECT_EQ(frets(g), "x,3,2,0,1,0");
    // Power voicing takes type 5 from any key; a minor key gives a minor chord.
    e->setzeParam(qivraskel::pCapo, 0);
    const float moll[7] = {0, 200, 300, 500, 700, 800, 1000};
    e->setzeTonart(57, moll, 7, 1200, 440);
    EXPECT_STREQ(e->aktuellerGriff(0, 0).name, "Am");
    e->setzeParam(qivraskel::pVoicing, 2);
    EXPECT_STREQ(e->aktuellerGriff(0, 0).name, "A5");
    e->setzeParam(qivraskel::pVoicing, 0);
    // The framework's chord wins over the key's own triad.
    const int akk[3] = {62, 65, 69};
    e->setzeBusAkkord(akk, 3, 0);
    EXPECT_STREQ(e->aktuellerGriff(0, 0).name, "Dm");
    // Without the bus, setzeFolge forgets the key: back to the progression.
    e->setzeFolge(true, 0);
    EXPECT_FALSE(e->tonartErhalten());
    EXPECT_STREQ(e->aktuellerGriff(1, 0).name, "G");
}

TEST(RaskelGriffe, MaskeAusCents)
{
    const float dur[7] = {0, 200, 400, 500, 700, 900, 1100};
    EXPECT_EQ(qivraskel::maskAusCents(dur, 7, 1200), 2741);
    const float moll[7] = {0, 200, 300, 500, 700, 800, 1000};
    EXPECT_EQ(qivraskel::maskAusCents(moll, 7, 1200), 1 | 4 | 8 | 32 | 128 | 256 | 1024);
    EXPECT_EQ(qivraskel::maskAusCents(moll, 7, 1225), 2741);
    EXPECT_EQ(qivraskel::maskAusCents(moll, 7, 1176), 1 | 4 | 8 | 32 | 128 | 256 | 1024);
    EXPECT_EQ(qivraskel::maskAusCents(moll, 0, 1200), 1);
    const float hoch[2] = {1300, -100};
    EXPECT_EQ(qivraskel::maskAusCents(hoch, 2, 1200), 1 | 2 | 2048);
}

TEST(RaskelBus, LebenOktaveStaffelUndFeinstimmung)
{
    PrivaterBus& b = bus();
    ASSERT_NE(b.raum, nullptr);
    auto e = neu();
    e->setzeZustand("RSKL1;;B=1");
    auto& k = *b.kanal;
    PrivaterBus::dur(k.basis, 0, 0);
    k.abschnittAnzahl = 3;
    PrivaterBus::dur(k.abschnitte[0], 0, 0);
    PrivaterBus::dur(k.abschnitte[1], 4, 7);
    PrivaterBus::dur(k.abschnitte[2], 8, 9);

    // The heartbeat's age is checked within one clock millisecond.
    auto lebtBeiAlter = [&](int64_t alter) {
        for (;;) {
            const int64_t t = qivvst::busJetztMs();
            b.schreibe(1, alter);
            e->busAktualisieren();
            if (qivvst::busJetztMs() == t)
                return e->busLebt();
        }
    };
    EXPECT_TRUE(lebtBeiAlter(1499));
    EXPECT_FALSE(lebtBeiAlter(1500));
    EXPECT_TRUE(lebtBeiAlter(0));
    EXPECT_FALSE(lebtBeiAlter(1500));
    EXPECT_EQ(e->busAbschnittIndexBei(5), -2);

    b.schreibe(1);
    struct Okt { uint8_t byte; int soll; };
    for (const Okt& o : {Okt{0xFD, -3}, Okt{0x04, 0}, Okt{0x03, 3}, Okt{0x80, 0}}) {
        b.raum->oktave[1] = int8_t(o.byte);
        e->busAktualisieren();
        EXPECT_EQ(e->busOktave(), o.soll) << int(o.byte);
    }
    b.raum->oktave[1] = 0;

    // Sections without a stagger word.
    EXPECT_EQ(e->busAbschnittIndexBei(-1), -1);
    EXPECT_EQ(e->busAbschnittIndexBei(0), 0);
    EXPECT_EQ(e->busAbschnittIndexBei(3.9), 0);
    EXPECT_EQ(e->busAbschnittIndexBei(4 - 1e-10), 1);
    EXPECT_EQ(e->busAbschnittIndexBei(8), 2);

    // Stagger per layer: byte 6 = 0x11, byte 1 = 6, layer 1 → 1.5 beats.
    qivvst::StaffelWort w{{0, 6, 0, 0, 0, 0}, 0x11, 75};
    std::memcpy(&k.basis, &w, sizeof w);
    b.schreibe(1);
    e->busAktualisieren();
    EXPECT_DOUBLE_EQ(e->staffelVerzoegerung(), 1.5);
    EXPECT_EQ(e->busAbschnittIndexBei(0), 0);   // section 0 is not delayed
    EXPECT_EQ(e->busAbschnittIndexBei(8), 1);
    EXPECT_EQ(e->busAbschnittIndexBei(9.4), 1);
    EXPECT_EQ(e->busAbschnittIndexBei(9.5), 2);
    // The chain context's layer wins over the device's own.
    e->setzeKettenKontext(0, 1, 3);
    e->busAktualisieren();
    EXPECT_DOUBLE_EQ(e->staffelVerzoegerung(), 0.0);
    // Mode 3, chain length 4, position 0, byte 0 = 8 → 2 beats.
    qivvst::StaffelWort w3{{8, 0, 0, 0, 0, 0}, 0x13, 75};
    std::memcpy(&k.basis, &w3, sizeof w3);
    b.schreibe(1);
    e->setzeKettenKontext(0, 4, -1);
    e->busAktualisieren();
    EXPECT_DOUBLE_EQ(e->staffelVerzoegerung(), 2.0);
    // A wrong check byte means no stagger.
    w3.pruef = 74;
    std::memcpy(&k.basis, &w3, sizeof w3);
    b.schreibe(1);
    e->busAktualisieren();
    EXPECT_DOUBLE_EQ(e->staffelVerzoegerung(), 0.0);
    PrivaterBus::dur(k.basis, 0, 0);

    // Fine tuning: 12-tone with A4 442, then the 150-cent scale.
    k.a4 = 442.f;
    k.abschnitte[0].stufen = 12;
    for (int i = 0; i < 12; ++i)
        k.abschnitte[0].cents[i] = float(100 * i);
    b.schreibe(1);
    e->busAktualisieren();
    for (int n : {40, 61, 64, 90})
        EXPECT_NEAR(e->busFeinSemi(n, 1), 12 * std::log2(442.0 / 440.0), 1e-9) << n;
    EXPECT_NEAR(e->busFeinSemi(61, 1), 0.0785, 0.0001);
    k.a4 = 440.f;
    const float c150[7] = {0, 150, 350, 500, 700, 850, 1050};
    std::memcpy(k.abschnitte[0].cents, c150, sizeof c150);
    k.abschnitte[0].stufen = 7;
    b.schreibe(1);
    e->busAktualisieren();
    EXPECT_NEAR(e->busFeinSemi(61, 1), 0.5, 1e-9);
    EXPECT_NEAR(e->busFeinSemi(60, 1), 0.0, 1e-9);
    EXPECT_NEAR(e->busFeinSemi(61, 5), 0.0, 1e-9); // section 1 is plain
    // A target that retunes itself gets nothing in Auto.
    e->setzeZielStimmtSelbst(true);
    EXPECT_EQ(e->busFeinSemi(61, 1), 0.0);
    e->setzeParam(qivraskel::pOut, 1);
    EXPECT_NEAR(e->busFeinSemi(61, 1), 0.5, 1e-9);

    // The bus in force: sections' chords and keys give the grip.
    e->setzeParam(qivraskel::pOut, 0);
    EXPECT_STREQ(e->aktuellerGriff(0, 5).name, "G");
    k.abschnitte[2].akkordAnzahl = 3;
    const uint8_t am7[3] = {57, 60, 67};
    std::memcpy(k.abschnitte[2].akkord, am7, 3);
    b.schreibe(1);
    e->busAktualisieren();
    EXPECT_STREQ(e->aktuellerGriff(0, 9).name, "Am7");
    e->veroeffentlicheBusAnzeige(9);
    const std::string j = e->anzeigeJson();
    EXPECT_NE(j.find("\"mstl\":1,\"mstlSec\":3,\"mstlSecN\":3,"), std::string::npos) << j;
    EXPECT_NE(j.find("\"busRoot\":\"A\",\"busOct\":0,\"busChord\":1"), std::string::npos) << j;

    // Once the channel dies the engine falls back and forgets the key.
    const float dur[7] = {0, 200, 400, 500, 700, 900, 1100};
    e->setzeTonart(62, dur, 7, 1200, 440);
    b.schreibe(1, 5000);
    e->busAktualisieren();
    EXPECT_FALSE(e->busLebt());
    EXPECT_FALSE(e->tonartErhalten());
}

TEST(RaskelBus, TonartUndKanalWahl)
{
    PrivaterBus& b = bus();
    auto e = neu();
    const float c[3] = {0, 400, 700};
    e->setzeTonart(60, c, 3, 5, 90);
    EXPECT_EQ(e->tonartPeriode(), 1200);
    EXPECT_EQ(e->tonartA4(), 440);
    EXPECT_TRUE(e->tonartPlain12());
    e->setzeTonart(60, c, 3, 1200, 1000);
    EXPECT_EQ(e->tonartA4(), 440);
    e->setzeTonart(60, c, 3, 1200, 442);
    EXPECT_FALSE(e->tonartPlain12());
    // A non-12-tone host key tunes notes off the bus.
    const float c150[7] = {0, 150, 350, 500, 700, 850, 1050};
    e->setzeTonart(60, c150, 7, 1200, 440);
    EXPECT_NEAR(e->busFeinSemi(61, 0), 0.5, 1e-9);
    EXPECT_NEAR(e->busFeinSemi(73, 0), 0.5, 1e-9);
    // Nothing happens without cents.
    e->setzeTonart(40, nullptr, 7, 1200, 440);
    e->setzeTonart(40, c, 0, 1200, 440);
    EXPECT_NEAR(e->busFeinSemi(61, 0), 0.5, 1e-9);

    // Channel pick: the selected channel 0 is dead, channel 2 lives.
    for (int k = 0; k < 4; ++k)
        b.schreibe(k, 10000);
    b.schreibe(2);
    e->setzeZustand("RSKL1;");
    e->setzeTonart(60, c, 3, 1200, 440);
    EXPECT_EQ(e->busKanal(), 2);
    b.schreibe(2, 10000);
    e->setzeTonart(60, c, 3, 1200, 440);
    EXPECT_EQ(e->busKanal(), 2);

    // Stepped chords over the major scale on 60.
    const float dur[7] = {0, 200, 400, 500, 700, 900, 1100};
    const int ein[3] = {60, 62, 64};
    int aus[8];
    ASSERT_EQ(qivraskel::stufenAkkordNoten(ein, 3, 60, 1200, dur, 7, aus), 3);
    EXPECT_EQ(aus[0], 60);
    EXPECT_EQ(aus[1], 64);
    EXPECT_EQ(aus[2], 67);
    const int weit[2] = {67, 55};
    qivraskel::stufenAkkordNoten(weit, 2, 60, 1200, dur, 7, aus);
    EXPECT_EQ(aus[0], 72); // step 7 is the octave
    EXPECT_EQ(aus[1], 60); // below the root counts as step 0
    qivraskel::stufenAkkordNoten(ein, 3, 60, 1200, nullptr, 0, aus);
    EXPECT_EQ(aus[1], 62);
}
