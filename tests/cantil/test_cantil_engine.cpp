// The Cantil engine through its factory, with the real kernels and catalogue
// and synthetic factory set audio.
#include "Cantil.h"
#include "SynthSaetze.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using qivtarn::AudioPuffer;
using qivtarn::Cantil;
using qivtarn::Note;

// Owns one engine with its output buffers and lets the tests run it block by block while reading
// its internals. setzeParam only stores a wanted value; the next block, even one of zero samples,
// copies it to paramWert, plans set changes and handles requests. Most tests therefore set
// something, call block and then look at the state. Zero-length blocks apply changes without
// moving the clock, so due times can be compared exactly. A block may be at most 1024 samples
// long, the size of both buffers.
struct Motor {
    std::unique_ptr<qivtarn::CantilInstrument> e = qivtarn::macheCantilInstrument();
    Cantil& c = static_cast<Cantil&>(*e);
    std::vector<float> l = std::vector<float>(1024), r = std::vector<float>(1024);
    void block(int n = 256) { c.rechne(l.data(), r.data(), n); }
};

// The synthetic audio of set 0, made once for all tests.
const std::vector<float>& satz0()
{
    // The returned reference stays valid until the program ends, so engines can go on pointing
    // into this audio.
    static const std::vector<float> a = cantiltest::synthSatz(0);
    return a;
}

AudioPuffer puffer(const std::vector<float>& a)
{
    // Passes the same samples for both channel pointers and makes no copy here, so the vector has
    // to outlive the use of the buffer.
    return AudioPuffer{a.data(), a.data(), a.size(), 1, 48000.0, "set"};
}

// Reads the wanted value, which changes as soon as setzeParam returns; paramWert follows with the
// next block.
float soll(Motor& m, int i) { return m.c.paramSoll[i].load(); }

TEST(CantilParameter, ClampRangesAndIgnoredCalls)
{
    Motor m;
    struct Fall {
        int i;
        float v, erwartet;
    } faelle[] = {{6, 10, 20}, {13, 10, 6}, {0, -5, 0}, {18, 1500, 999}, {33, 0.0f, 0.05f}, {8, -50, -50}};
    // Values outside the range move to the nearest limit, as 1500 becomes 999 for parameter 18,
    // while the -50 for parameter 8 is inside its range and stays.
    for (const auto& f : faelle) {
        m.c.setzeParam(f.i, f.v);
        EXPECT_EQ(soll(m, f.i), f.erwartet) << f.i;
    }
    float vorher[48];
    for (int i = 0; i < 48; ++i) vorher[i] = soll(m, i);
    // Bad indexes, NaN and infinity must change nothing at all. In particular, infinity is ignored
    // and not clamped to the upper limit.
    m.c.setzeParam(48, 1);
    m.c.setzeParam(-1, 1);
    m.c.setzeParam(6, std::nanf(""));
    m.c.setzeParam(6, INFINITY);
    for (int i = 0; i < 48; ++i) EXPECT_EQ(soll(m, i), vorher[i]) << i;
    EXPECT_EQ(m.c.paramIndex("spcons"), 47);
    EXPECT_EQ(m.c.paramIndex("Cons Group"), -1);
    EXPECT_EQ(m.c.paramIndex(nullptr), -1);
    int n = 0;
    // The list of choices ends with a null pointer, which is what stops this count.
    for (auto p = m.c.paramEnum(16); *p; ++p) ++n;
    EXPECT_EQ(n, 13);
    EXPECT_EQ(m.c.paramEnum(0), nullptr);
    EXPECT_EQ(m.c.paramEnum(48), nullptr);
    EXPECT_EQ(m.c.param(48), nullptr);
    EXPECT_EQ(m.c.param(-1), nullptr);
    EXPECT_EQ(m.c.paramArt(-1), -1);
    EXPECT_EQ(m.c.preset(70), nullptr);
    EXPECT_STREQ(m.c.presetName(-1), "");
    EXPECT_STREQ(m.c.kategorie(7), "");
    EXPECT_EQ(m.c.anzahlParam(), 48);
}

TEST(CantilParameter, RerollDrawsOneSeedPerChange)
{
    Motor m;
    m.block();
    const int32_t z0 = m.c.rerollZaehler.load();
    m.c.setzeParam(32, 1);
    m.c.setzeParam(32, 0);
    // Both directions count, 0 to 1 and 1 to 0, hence two requests.
    EXPECT_EQ(m.c.rerollZaehler.load(), z0 + 2);
    m.block(0);
    EXPECT_EQ(m.c.rerollGesehen, z0 + 2);
    float saat = 0;
    // The drawn seed is a whole number from 1 to 999. It is reported back through leseParam and
    // already in force in paramWert.
    ASSERT_TRUE(m.c.leseParam(18, saat));
    EXPECT_GE(saat, 1);
    EXPECT_LE(saat, 999);
    EXPECT_EQ(saat, std::floor(saat));
    EXPECT_EQ(m.c.paramWert[18], saat);
    float x = -7;
    // Parameter 17 has nothing to report, so the call returns false and leaves x as it was.
    EXPECT_FALSE(m.c.leseParam(17, x));
    EXPECT_EQ(x, -7);
}

TEST(CantilParameter, PresetsLoadAllButReroll)
{
    Motor m;
    // This 1 has to survive ladePreset(0), although the preset lists all 48 values.
    m.c.setzeParam(32, 1);
    float vorher[48];
    for (int i = 0; i < 48; ++i) vorher[i] = soll(m, i);
    m.c.ladePreset(70);
    m.c.ladePreset(-1);
    for (int i = 0; i < 48; ++i) EXPECT_EQ(soll(m, i), vorher[i]);
    m.c.ladePreset(0);
    EXPECT_EQ(soll(m, 18), 1);
    EXPECT_EQ(soll(m, 14), 3);
    EXPECT_EQ(soll(m, 15), 4);
    EXPECT_EQ(soll(m, 32), 1);
    const auto* p = m.c.preset(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->anzahl, 48);
    EXPECT_STREQ(p->name, "Hall Choir");
    EXPECT_STREQ(p->beschreibung, "Four singers per key on A, softly slurred and drenched in a big hall: the classic "
                                  "choir pad. Lower Mix to bring it closer.");
}

TEST(CantilRahmen, EmptyBlockStillAppliesEverything)
{
    Motor m;
    m.block();
    const int32_t z = m.c.blockZaehler.load();
    m.c.setzeParam(12, 60);
    m.c.setzeParam(32, 1);
    m.c.allesAus();
    m.block(0);
    EXPECT_EQ(m.c.paramWert[12], 60);
    EXPECT_DOUBLE_EQ(m.c.hall.mix, 60);
    EXPECT_EQ(m.c.rerollGesehen, m.c.rerollZaehler.load());
    EXPECT_EQ(m.c.ausAnfrage.load(), 0);
    EXPECT_EQ(m.c.blockZaehler.load(), z + 1);
    // The clock still shows the 256 samples of the first block: an empty block counts as a block
    // but takes no time.
    EXPECT_EQ(m.c.jetzt, 256);
}

TEST(CantilRahmen, QueueKeepsOrderAndDropsOverflow)
{
    Motor m;
    for (int i = 0; i < 1025; ++i) {
        Note n;
        n.art = Note::An;
        n.hoehe = uint8_t(i % 128);
        // The first three notes get offset 100, all later ones 50 to 56. Note 1025 has offset 52
        // and would sort ahead of those three, yet it is the one dropped, because the queue is
        // already full when it arrives.
        m.c.note(n, i < 3 ? 100 : 50 + (i % 7));
    }
    EXPECT_EQ(m.c.notenZahl, 1024);
    for (int i = 1; i < m.c.notenZahl; ++i) EXPECT_LE(m.c.notenPuffer[i - 1].zeit, m.c.notenPuffer[i].zeit);
    // the three at offset 100 come last, in arrival order
    EXPECT_EQ(m.c.notenPuffer[1021].n.hoehe, 0);
    EXPECT_EQ(m.c.notenPuffer[1022].n.hoehe, 1);
    EXPECT_EQ(m.c.notenPuffer[1023].n.hoehe, 2);
    // Covers offsets 50 to 56 but not 100; the three late notes are only reached in the second
    // block of 60.
    m.block(60);
    EXPECT_LT(m.c.notenZahl, 1024);
    m.block(60);
    EXPECT_EQ(m.c.notenZahl, 0);
}

// Starts held full-scale voices on layer A directly through its input rows.
void laut(Motor& m, int stimmen)
{
    m.c.eingabe[0][qivtarn::ctgen::kRuheFlagge] = 0;
    for (int v = 0; v < stimmen; ++v) {
        // Each voice reads its own row of kZeilenBreite floats, so the rows lie one after another
        // in the layer's input.
        float* z = m.c.eingabe[0] + v * qivtarn::ctgen::kZeilenBreite;
        z[qivtarn::ctgen::E_TONSTART] = 0;
        // This length and the hold start below are those of the first take of set 0, which the
        // catalogue test also checks.
        z[qivtarn::ctgen::E_TONLAENGE] = 12972;
        z[qivtarn::ctgen::E_HALTESTART] = 6933;
        z[qivtarn::ctgen::E_STIMMPEGEL] = 4;
        z[qivtarn::ctgen::E_GATE] = 1;
        // Raised from its present value instead of being set, so that every call leaves a count
        // that differs from the one before.
        z[qivtarn::ctgen::E_STARTZAEHLER] = z[qivtarn::ctgen::E_STARTZAEHLER] + 1;
    }
}

TEST(CantilRahmen, LimiterHoldsThePeakAndRecoversIn150ms)
{
    Motor m;
    const AudioPuffer p = puffer(satz0());
    m.c.setzePuffer(0, &p);
    m.c.setzeParam(13, 6);
    m.c.setzeParam(12, 0);
    m.c.setzeParam(3, 10);
    // Applies the parameters and the buffer first; laut then writes into the input rows of an
    // engine that is already set up.
    m.block();
    laut(m, 8);
    float spitze = 0;
    for (int b = 0; b < 40; ++b) {
        m.block(1024);
        for (int i = 0; i < 1024; ++i) spitze = std::max({spitze, std::fabs(m.l[size_t(i)]), std::fabs(m.r[size_t(i)])});
    }
    EXPECT_LE(spitze, 0.9441f);
    // The lower bound matters too: the peak must reach the ceiling, otherwise a signal that is
    // merely quiet would pass.
    EXPECT_GT(spitze, 0.94f);
    // Makes sure the limiter is really working and keeps 1 - g0, the divisor below, well away from
    // zero.
    ASSERT_LT(m.c.pegel.limiter, 0.5);
    for (int v = 0; v < 8; ++v) m.c.eingabe[0][v * qivtarn::ctgen::kZeilenBreite + qivtarn::ctgen::E_GATE] = 0;
    // Let the voices' 10 ms release die away, then time the recovery.
    m.block(1024);
    const double g0 = m.c.pegel.limiter;
    // 7200 samples are 150 ms at 48 kHz. After one time constant, 1/e of the gain reduction should
    // remain, so the share must lie between about 0.35 and 0.386.
    for (int i = 0; i < 7200; ++i) m.block(1);
    const double anteil = (1 - m.c.pegel.limiter) / (1 - g0);
    EXPECT_NEAR(anteil, std::exp(-1.0), std::exp(-1.0) * 0.05);
}

TEST(CantilRahmen, DisplayBuffersTooSmallGiveNothing)
{
    Motor m;
    m.block();
    // The -5 marks untouched memory: a buffer one float too short must come back unchanged, not
    // partly filled.
    std::vector<float> aus(132, -5);
    EXPECT_EQ(m.c.anzeigeDaten(aus.data(), 131), 0);
    EXPECT_EQ(aus[0], -5);
    EXPECT_EQ(m.c.anzeigeDaten(aus.data(), 132), 132);
    EXPECT_EQ(aus[0], -1);
    int von = -3, bis = -3;
    const int d = m.c.karteBis.load() - m.c.karteVon.load() + 1;
    ASSERT_EQ(d, 48);
    std::vector<int> k(static_cast<size_t>(d));
    // One entry short returns 0 and leaves von at its marker value. With room for all 48 keys, 39
    // to 86, the call fills everything.
    EXPECT_EQ(m.c.tastenKarte(von, bis, k.data(), d - 1), 0);
    EXPECT_EQ(von, -3);
    EXPECT_EQ(m.c.tastenKarte(von, bis, k.data(), d), d);
    EXPECT_EQ(von, 39);
    EXPECT_EQ(bis, 86);
    // key 39 is played by 41 two semitones down; 41 by itself
    EXPECT_EQ(k[0] & 3, 2);
    // Bits 15 to 21 hold the shift in semitones plus 64, so two down reads 62 and no shift reads
    // 64.
    EXPECT_EQ((k[0] >> 15) & 127, 62);
    EXPECT_EQ(k[2] & 3, 1);
    EXPECT_EQ((k[2] >> 15) & 127, 64);
}

TEST(CantilRahmen, FactoryBufferOfTheWrongLengthStaysSilent)
{
    struct Fall {
        int64_t laenge;
        bool geladen;
    } faelle[] = {{7075426, false}, {7075427, true}};
    // Set 0 has exactly 7075427 frames. One frame fewer is enough for the buffer to be refused.
    for (const auto& f : faelle) {
        Motor m;
        const AudioPuffer p{satz0().data(), satz0().data(), uint64_t(f.laenge), 1, 48000.0, "set"};
        m.c.setzePuffer(0, &p);
        m.block();
        EXPECT_EQ(m.c.satzGeladen(0), f.geladen);
        EXPECT_EQ((m.c.anzeigeFlags >> 4) & 1, f.geladen ? 1 : 0);
        // The key range comes out the same in both cases, so the keyboard display does not depend
        // on the audio being loaded.
        EXPECT_EQ(m.c.karteVon.load(), 39);
        EXPECT_EQ(m.c.karteBis.load(), 86);
        EXPECT_EQ(m.c.kernA.audio != nullptr, f.geladen);
    }
}

TEST(CantilKatalog, RowsAndLayoutOfEveryFactorySet)
{
    struct Zeile {
        const char* name;
        int64_t frames;
        int toene, karte, von, bis, aufgenommen, saenger;
        double pegel;
    } zeilen[] = {
        {"VocalSet", 7075427, 349, 48, 39, 86, 38, 20, -11.86}, {"Female", 2276502, 140, 24, 58, 81, 16, 7, -11.34},
        {"Male", 4756407, 254, 41, 39, 79, 32, 11, -15.96},     {"Breathy", 4990138, 281, 33, 45, 77, 29, 20, -12.63},
        {"Belt", 4296613, 234, 34, 46, 79, 28, 19, -12.22},     {"Vibrato", 6657483, 289, 35, 45, 79, 31, 20, -12.52},
        {"Textures", 6253229, 348, 42, 38, 79, 38, 20, -15.66}, {"World", 2484171, 134, 30, 41, 70, 26, 32, -13.56},
        {"Speech", 5461985, 526, 47, 38, 84, 41, 9, -16.0},
    };
    const auto& kat = qivtarn::katalog();
    for (int s = 0; s < 9; ++s) {
        const auto& z = zeilen[s];
        const qivtarn::CtSatz& c = qivtarn::kCtSaetze[s];
        SCOPED_TRACE(z.name);
        EXPECT_STREQ(c.name, z.name);
        EXPECT_EQ(c.frames, z.frames);
        EXPECT_EQ(c.rate, 48000);
        EXPECT_EQ(c.tonZahl, z.toene);
        EXPECT_EQ(c.notenZahl, z.karte);
        EXPECT_EQ(c.saengerZahl, z.saenger);
        EXPECT_EQ(c.pegel, z.pegel);
        EXPECT_EQ(kat.tastenZahl[s], z.karte);
        EXPECT_TRUE(kat.werk[s].saengerOk);
        // takes in order, 64 frames apart, the last 64 before the end
        int64_t pos = 0;
        bool aufg[128] = {};
        for (int i = 0; i < c.tonZahl; ++i) {
            const auto& t = c.toene[i];
            // Each take has to begin where the previous one ended plus 64 frames. In set 0 the
            // first take is 12972 long, so the second starts at 13036.
            ASSERT_EQ(t.start, pos) << i;
            ASSERT_GE(t.halteStart, 0.51 * t.laenge) << i;
            ASSERT_LE(t.halteStart, 0.62 * t.laenge) << i;
            ASSERT_TRUE(t.vokal <= 4 || t.vokal == 255);
            pos = t.start + t.laenge + 64;
            // Collects the keys that have a recording of their own, for the count and the key map
            // checks below.
            aufg[t.taste] = true;
        }
        EXPECT_EQ(pos, c.frames);
        int zahl = 0;
        for (bool a : aufg) zahl += a;
        EXPECT_EQ(zahl, z.aufgenommen);
        // one unbroken range, shifts within 2, recorded keys map to themselves
        for (int i = 0; i < c.notenZahl; ++i) {
            const auto& n = c.noten[i];
            EXPECT_EQ(n.taste, z.von + i);
            EXPECT_LE(std::abs(n.versatz), 2);
            // The shift leads from the recorded key to the played one: key 39 uses source 41 with
            // -2.
            EXPECT_EQ(n.quelle + n.versatz, n.taste);
            EXPECT_TRUE(aufg[n.quelle]);
            if (aufg[n.taste]) {
                EXPECT_EQ(n.versatz, 0);
            }
        }
        for (int i = 0; i < c.saengerZahl; ++i) EXPECT_GT(std::strlen(c.saengerNamen[i]), 1u);
    }
    const auto& t = qivtarn::kCtSaetze[0].toene;
    EXPECT_EQ(t[0].taste, 41);
    EXPECT_EQ(t[0].laenge, 12972);
    EXPECT_EQ(t[0].halteStart, 6933);
    EXPECT_EQ(t[0].vokal, 1);
    EXPECT_EQ(t[0].periode, 548.67);
    EXPECT_EQ(t[1].start, 13036);
    EXPECT_EQ(t[1].laenge, 14644);
    EXPECT_EQ(t[1].halteStart, 7895);
    EXPECT_EQ(t[1].periode, 519.13);
    const int karte0[][3] = {{39, 41, -2}, {40, 41, -1}, {44, 43, 1}, {45, 46, -1}, {80, 79, 1},
                             {81, 79, 2},  {82, 84, -2}, {83, 84, -1}, {85, 84, 1}, {86, 84, 2}};
    for (const auto& e : karte0) {
        EXPECT_EQ(kat.werk[0].quellTaste[e[0]], e[1]) << e[0];
        EXPECT_EQ(kat.werk[0].halbtonVersatz[e[0]], e[2]) << e[0];
    }
    // The Speech parts and its three speech indexes.
    const auto& sp = qivtarn::kCtSaetze[8];
    ASSERT_EQ(sp.teilZahl, 2);
    EXPECT_STREQ(sp.teile[0].name, "Ads");
    EXPECT_EQ(sp.teile[0].pegel, -15.06);
    EXPECT_STREQ(sp.teile[1].name, "AI");
    EXPECT_EQ(sp.teile[1].saengerZahl, 8);
    EXPECT_EQ(kat.sprachGruppen[2].zahl, 526);
    // Groups 0 and 1 together have as many entries as group 2, which matches the 526 takes of the
    // set.
    EXPECT_EQ(kat.sprachGruppen[0].zahl + kat.sprachGruppen[1].zahl, 526);
    EXPECT_GT(kat.sprachGruppen[0].zahl, 0);
}

TEST(CantilKatalog, NearestKeysAndGains)
{
    const auto& w = qivtarn::katalog().werk[0];
    EXPECT_FALSE(w.hatNote[38]);
    // Keys without a note point to the closest mapped one, so everything below the range leads to
    // 39 and key 87 to 86.
    EXPECT_EQ(w.naechsteTaste[38], 39);
    EXPECT_EQ(w.naechsteTaste[87], 86);
    EXPECT_EQ(w.naechsteTaste[0], 39);
    // The third note lies outside the 128 keys and must be skipped, which is why only two keys are
    // counted below.
    const qivtarn::CtNote n[] = {{60, 60, 0}, {62, 62, 0}, {200, 1, 0}};
    struct Fall {
        double pegel, gain;
    } faelle[] = {{0, 1}, {-30, std::pow(10.0, 12 / 20.0)}, {5, 1}, {-11.86, 1}, {NAN, 1}, {10, 1},
                  {-1, std::pow(10.0, -10.86 / 20.0)}};
    // The gain lifts or lowers a set to -11.86 dB, by 12 dB at most. A level of -1 gives -10.86
    // dB, about 0.286; -30 would need 18.14 dB and gets 12. Zero, positive and NaN levels leave
    // the gain at 1.
    for (const auto& f : faelle) {
        const qivtarn::CtSatz s{"t", 10, 48000, 0, nullptr, 3, n, 1, f.pegel, 0, nullptr, nullptr};
        qivtarn::SatzDaten d;
        int tasten = -1;
        qivtarn::baueSatzDaten(d, s, tasten);
        EXPECT_EQ(tasten, 2);
        // Key 61 is equally far from 60 and 62, and the lower one wins.
        EXPECT_EQ(d.naechsteTaste[61], 60);
        EXPECT_NEAR(d.satzGain, f.gain, 1e-12) << f.pegel;
    }
    const qivtarn::CtSatz leer{"t", 10, 48000, 0, nullptr, 0, nullptr, 0, -5, 0, nullptr, nullptr};
    qivtarn::SatzDaten d;
    int tasten = -1;
    qivtarn::baueSatzDaten(d, leer, tasten);
    EXPECT_EQ(tasten, 0);
    // With no notes at all there is no nearest key, and 65535 stands for that.
    EXPECT_EQ(d.naechsteTaste[64], 65535);
    EXPECT_FALSE(d.saengerOk);
}

// Has takes but no "noten" table. Slot 6 accepts it as a consonant set, while slot 2 refuses it
// because a sung set needs a key map.
const char* kKons = "{\"sr\":48000,\"frames\":1000,\"toene\":[{\"n\":60,\"a\":0,\"l\":100}]}";
const char* kSung = "{\"sr\":48000,\"frames\":1000,\"toene\":[{\"n\":60,\"a\":0,\"l\":100}],\"noten\":{\"60\":[60,0]}}";

TEST(CantilKatalog, RetiredSetsWaitThreeBlocksAndNoUser)
{
    Motor m;
    std::vector<float> a(1000, 0.1f);
    std::string fehler;
    ASSERT_TRUE(m.c.setzeUserSatz(0, "Eins", kSung, a.data(), 1000, fehler)) << fehler;
    m.c.setzeParam(16, 1);
    m.block();
    // User slots follow the nine factory sets, so slot 0 is set 9, slot 2 is set 11 and slot 6 is
    // set 15.
    ASSERT_EQ(m.c.ks[0].geladen, 9);
    const qivtarn::LaufSatz* alt = m.c.userSatz[0].load();
    ASSERT_TRUE(m.c.setzeUserSatz(0, "Zwei", kSung, a.data(), 1000, fehler));
    ASSERT_EQ(m.c.alte.size(), 1u);
    EXPECT_EQ(m.c.alte[0].satz, alt);
    // Five blocks are 1280 samples, well short of the 7200 a layer waits before it changes sets.
    for (int i = 0; i < 5; ++i) m.block();
    {
        // aufraeumen is called with satzMutex held, here and below.
        std::lock_guard<std::mutex> s(m.c.satzMutex);
        m.c.aufraeumen();
    }
    // still fading out on layer A: kept although five blocks have passed
    EXPECT_EQ(m.c.bankSatz[0].load(), alt);
    EXPECT_EQ(m.c.alte.size(), 1u);
    // layer A now plays the new set (the next block re-planned and loaded it)
    for (int i = 0; i < 40; ++i) m.block(1024);
    EXPECT_NE(m.c.bankSatz[0].load(), alt);
    const int32_t z = m.c.blockZaehler.load();
    m.c.alte.push_back({nullptr, z});
    // Gives both entries the current block count as their stamp, so age alone decides from here
    // on. They are kept after two further blocks and freed after the third, and empty blocks count
    // as well.
    m.c.alte[0].stempel = z;
    {
        std::lock_guard<std::mutex> s(m.c.satzMutex);
        m.c.aufraeumen();
    }
    EXPECT_EQ(m.c.alte.size(), 2u);
    m.block(0);
    m.block(0);
    {
        std::lock_guard<std::mutex> s(m.c.satzMutex);
        m.c.aufraeumen();
    }
    EXPECT_EQ(m.c.alte.size(), 2u);
    m.block(0);
    {
        std::lock_guard<std::mutex> s(m.c.satzMutex);
        m.c.aufraeumen();
    }
    EXPECT_TRUE(m.c.alte.empty());
}

TEST(CantilZiele, SelectionsTargetsAndPlans)
{
    Motor m;
    m.block();
    // VocalSet (old) is VocalSet: nothing planned
    m.c.setzeParam(16, 4);
    m.block();
    EXPECT_EQ(m.c.faellig[1], -1);
    m.c.setzeParam(16, 0);
    m.block();
    EXPECT_EQ(m.c.faellig[1], -1);
    // User 3 while its slot is empty: VocalSet with status 1, after the fade
    m.c.setzeParam(16, 11);
    // A block of zero samples leaves the clock alone, so the due time is exactly 7200 samples, or
    // 150 ms, after jetzt.
    m.block(0);
    EXPECT_EQ(m.c.faellig[1], m.c.jetzt + 7200);
    auto t = m.c.zielFuer(0);
    EXPECT_EQ(t.index, 0);
    EXPECT_EQ(t.status, 1);
    // 30 blocks of 256 make 7680 samples, enough to pass the 7200 of the fade.
    for (int i = 0; i < 30; ++i) m.block(256);
    EXPECT_EQ(m.c.ks[0].planStatus, 1);
    EXPECT_EQ(m.c.anzeigePlan.load() & 3, 1);
    // Cons with Female and only user 3's consonant set: set 15
    std::vector<float> a(1000, 0.1f);
    std::string fehler;
    ASSERT_TRUE(m.c.setzeUserSatz(6, "", kKons, a.data(), 1000, fehler)) << fehler;
    m.c.setzeParam(16, 2);
    m.c.setzeParam(40, 4);
    t = m.c.zielFuer(2);
    // Written directly because zielFuer works from the applied values, and no block has run since
    // setzeParam.
    m.c.paramWert[40] = 4;
    m.c.paramWert[16] = 2;
    t = m.c.zielFuer(2);
    EXPECT_EQ(t.index, 15);
    EXPECT_EQ(t.user, m.c.userSatz[6].load());
    EXPECT_EQ(m.c.sprachWahl(), 1003);
    // Speech User with slot 1 empty: nothing, status 3
    m.c.paramWert[40] = 3;
    t = m.c.zielFuer(2);
    EXPECT_EQ(t.index, -1);
    EXPECT_EQ(t.status, 3);
}

TEST(CantilZiele, BlendPlansLayerBOnlyForAnotherSet)
{
    Motor m;
    m.c.setzeParam(23, 50);
    m.c.setzeParam(22, 4);  // VocalSet (old) against VocalSet
    m.block();
    EXPECT_FALSE(m.c.ks[1].geplant);
    EXPECT_EQ(m.c.faellig[2], -1);
    m.c.setzeParam(23, 0);
    // The set differs now but the blend is zero, so layer B must stay unplanned, even when
    // satzLaden is called for it directly.
    m.c.setzeParam(22, 2);
    m.block();
    m.c.anzeigeNeu = false;
    m.c.satzLaden(1, false);
    EXPECT_FALSE(m.c.ks[1].geplant);
    EXPECT_FALSE(m.c.anzeigeNeu);
    m.c.setzeParam(23, 0.5f);
    m.block(0);
    // Layer B is due after only 48 samples, 1 ms, so the block of 256 that follows is long enough
    // to load it.
    EXPECT_EQ(m.c.faellig[2], m.c.jetzt + 48);
    m.block(256);
    EXPECT_TRUE(m.c.ks[1].geplant);
    EXPECT_EQ(m.c.ks[1].geladen, 1);
}

TEST(CantilLfo, RatesShapesAndSeeds)
{
    Motor m;
    m.c.setzeTransport(90, false);
    m.c.setzeParam(34, 6);  // 1 Bar
    m.block();
    // At 90 beats per minute a bar of four beats lasts 2.667 s, which is 0.375 Hz.
    EXPECT_NEAR(m.c.lfoRate, 0.375, 1e-12);
    m.c.setzeParam(34, 0);
    m.c.setzeParam(33, 0.05f);
    m.block();
    EXPECT_NEAR(m.c.lfoRate, 0.05, 1e-7);
    m.c.setzeParam(35, 100);
    m.c.setzeParam(33, 1);
    m.block();
    double lo = 9, hi = -9;
    // Time is given in milliseconds, so 1000 steps at 1 Hz cover one full cycle. At full depth
    // around 3 it has to touch both ends, 1 and 5.
    for (int i = 0; i < 1000; ++i) {
        const double v = m.c.lfoPos(3, 0, m.c.lfoAnker + i);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_NEAR(lo, 1, 1e-4);
    EXPECT_NEAR(hi, 5, 1e-4);
    // A quarter cycle in, starting from the top value 5, the result must not go beyond 5.
    EXPECT_EQ(m.c.lfoPos(5, 0.25, m.c.lfoAnker), 5);

    auto folge = [](int lock) {
        Motor x;
        x.c.setzeParam(31, float(lock));
        x.c.setzeParam(35, 100);
        x.c.setzeParam(36, 3);
        x.c.setzeParam(18, 7);
        x.block();
        std::vector<double> v;
        // Takes one value from the middle of each of 16 cycles. With the lock on, seed 7 gives the
        // same row in every new engine; with it off, two engines must differ.
        for (int c = 0; c < 16; ++c) v.push_back(x.c.lfoPos(3, c + 0.5, x.c.lfoAnker));
        return v;
    };
    EXPECT_EQ(folge(1), folge(1));
    EXPECT_NE(folge(0), folge(0));
}

TEST(CantilLfo, KeysWithoutEntriesBorrowTheNearest)
{
    Motor m;
    m.block();
    Cantil::Liste liste;
    // Key 38 lies below the map. It falls back to 39, which plays 41 two semitones down, so the
    // total shift is -3. The class argument is the catalogue's vowel number plus one.
    m.c.lfoListe(m.c.ks[0], 38, 2, liste);
    ASSERT_GT(liste.zahl, 0);
    const auto& s = qivtarn::kCtSaetze[0];
    for (int i = 0; i < liste.zahl; ++i) {
        EXPECT_EQ(s.toene[liste.e[i].ton].taste, 41);
        EXPECT_EQ(liste.e[i].versatz, -3);
        // key 41's first take is an O: class 2 (O) keeps only the O takes
        EXPECT_EQ(s.toene[liste.e[i].ton].vokal, 1);
    }
}

} // namespace

namespace {

TEST(CantilUser, BrokenMapsKeepTheInstalledSet)
{
    Motor m;
    std::vector<float> a(1000, 0.1f);
    std::string fehler;
    ASSERT_TRUE(m.c.setzeUserSatz(2, "Drei", kSung, a.data(), 1000, fehler));
    const std::string ganz = kSung;
    struct Fall {
        int u;
        std::string json;
        const float* s;
        int64_t n;
    } faelle[] = {{8, ganz, a.data(), 1000}, {-1, ganz, a.data(), 1000}, {2, ganz, nullptr, 1000},
                  {2, ganz, a.data(), 0},    {2, kKons, a.data(), 1000}, {2, "", a.data(), 1000}};
    for (const auto& f : faelle) {
        fehler.clear();
        EXPECT_FALSE(m.c.setzeUserSatz(f.u, "x", f.json, f.s, f.n, fehler));
        EXPECT_FALSE(fehler.empty());
    }
    // Cuts the valid map at every third position. Each such piece is incomplete and must be
    // refused with a message.
    for (size_t cut = 0; cut < ganz.size(); cut += 3) {
        fehler.clear();
        EXPECT_FALSE(m.c.setzeUserSatz(2, "x", ganz.substr(0, cut), a.data(), 1000, fehler)) << cut;
    }
    // After all those refusals the slot must still hold the set installed at the start, with its
    // name, length and key map.
    EXPECT_EQ(m.c.satzName(11), "Drei");
    EXPECT_EQ(m.c.satzFrames(11), 1000);
    int q = 0, v = 0;
    EXPECT_TRUE(m.c.satzTaste(11, 60, q, v));
    EXPECT_EQ(q, 60);
    // filling slot 3 while Sample Set asks for it re-plans layer A
    m.c.entferneUserSatz(2);
    m.c.setzeParam(16, 11);
    m.block();
    // Status 1 shows that layer A is playing VocalSet in place of the empty slot; it returns to 0
    // once the user set is loaded.
    EXPECT_EQ(m.c.ks[0].planStatus, 1);
    ASSERT_TRUE(m.c.setzeUserSatz(2, "Drei", kSung, a.data(), 1000, fehler));
    m.block(0);
    EXPECT_EQ(m.c.faellig[1], m.c.jetzt + 7200);
    for (int i = 0; i < 30; ++i) m.block(256);
    EXPECT_EQ(m.c.ks[0].geladen, 11);
    EXPECT_EQ(m.c.ks[0].planStatus, 0);
}

TEST(CantilLfo, SeedLockedTransportRestartsTheLfo)
{
    for (int lock : {1, 0}) {
        Motor m;
        m.c.setzeParam(31, float(lock));
        m.c.setzeTransport(120, false);
        m.block();
        m.c.setzeTransport(120, true);
        // Lets 10000 samples pass, about 208 ms, so that the LFO is away from its anchor when the
        // transport changes again.
        for (int i = 0; i < 10; ++i) m.block(1000);
        // A planted count: a restart has to clear it to 0, and without the lock it must stay 3.
        m.c.ks[0].drehZaehler[5] = 3;
        m.c.setzeTransport(120, false);
        m.block(0);
        EXPECT_EQ(m.c.lfoPhase == 0 && m.c.lfoAnker == m.c.jetztMs(), lock == 1);
        EXPECT_EQ(m.c.ks[0].drehZaehler[5], lock == 1 ? 0 : 3);
    }
}

} // namespace

namespace {

// The test sets themselves: exact length, a voiced take at its period, and
// a WAV file of that length.
TEST(CantilTestSaetze, VoicedTakesAtTheirPeriodAndWavOfExactLength)
{
    const int satz = 7;
    const auto a = cantiltest::synthSatz(satz);
    const auto& s = qivtarn::kCtSaetze[satz];
    ASSERT_EQ(int64_t(a.size()), s.frames);
    for (int i : {0, s.tonZahl / 2, s.tonZahl - 1}) {
        const auto& t = s.toene[i];
        const int p = int(std::lround(t.periode));
        double kreuz = 0, energie = 0;
        // Starts 1000 samples into the take, past its 240-sample fade-in. Shifting a periodic tone
        // by one period gives nearly the same signal, so the ratio comes close to 1.
        for (int j = t.start + 1000; j < t.start + 5000; ++j) {
            kreuz += double(a[size_t(j)]) * a[size_t(j + p)];
            energie += double(a[size_t(j)]) * a[size_t(j)];
        }
        EXPECT_GT(energie, 1.0) << i;
        EXPECT_GT(kreuz / energie, 0.9) << i;
    }
    const std::string pfad = ::testing::TempDir() + "cantil_satz7.wav";
    ASSERT_TRUE(cantiltest::schreibeWav(pfad, a));
    FILE* f = std::fopen(pfad.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 0, SEEK_END);
    // 44 header bytes and 4 bytes per sample: 2484171 frames make 9936728 bytes.
    EXPECT_EQ(std::ftell(f), long(44 + 4 * s.frames));
    std::fclose(f);
    std::remove(pfad.c_str());
}

} // namespace

namespace {

// Damaged user maps are refused or installed and then played and shown
// without a fault, on every layer that can take them.
TEST(CantilUser, CorruptedMapsNeverBreakTheEngine)
{
    const std::string gut =
        "{\"sr\":48000,\"frames\":4000,\"toene\":[{\"n\":60,\"a\":0,\"l\":900,\"s\":400,\"v\":2,\"k\":1,\"g\":0,"
        "\"p\":183.4},{\"n\":62,\"a\":1000,\"l\":900,\"s\":500,\"v\":-1,\"k\":0,\"g\":1},{\"n\":127,\"a\":2000,"
        "\"l\":900,\"k\":2,\"g\":3}],\"noten\":{\"59\":[60,-1],\"60\":[60,0],\"61\":[62,-1],\"62\":[62,0],"
        "\"127\":[127,0]},\"saenger\":[\"a\",\"b\",\"c\"],\"teile\":[{\"name\":\"T\",\"saenger\":[0,2],"
        "\"ziel_rms_dbfs\":-15},{\"name\":\"U\",\"saenger\":[1],\"ziel_rms_dbfs\":-40}],\"kons\":[0,1],"
        "\"ziel_rms_dbfs\":-18}";
    Motor m;
    std::vector<float> a(4000, 0.2f);
    m.c.setzeParam(16, 1);
    m.c.setzeParam(22, 10);
    m.c.setzeParam(23, 50);
    m.c.setzeParam(41, 50);
    m.c.setzeParam(17, 50);
    uint32_t z = 12345;
    // The fixed start value makes all 300 rounds repeatable, so a failing map comes up again in
    // the next run.
    auto zufall = [&] { return z = z * 1664525u + 1013904223u; };
    const char zeichen[] = "0123456789-.,:[]{}\"e9";
    int angenommen = 0;
    for (int runde = 0; runde < 300; ++runde) {
        std::string t = gut;
        const int n = 1 + int(zufall() % 4);
        // Replaces one to four characters and keeps the length. The - 1 leaves out the terminating
        // zero of zeichen.
        for (int i = 0; i < n; ++i) t[zufall() % t.size()] = zeichen[zufall() % (sizeof(zeichen) - 1)];
        std::string fehler;
        const int u = int(zufall() % 8);
        if (m.c.setzeUserSatz(u, "", t, a.data(), 4000, fehler))
            ++angenommen;
        else
            EXPECT_FALSE(fehler.empty());
        m.c.setzeParam(40, float(3 + runde % 2));
        m.c.setzeParam(47, float(runde % 5));
        m.block(256);
        std::vector<int> k(72);
        int von, bis;
        m.c.tastenKarte(von, bis, k.data(), 72);
        (void)m.c.anzahlSaenger();
        (void)m.c.saengerName(1);
        for (float x : m.l) ASSERT_TRUE(std::isfinite(x));
    }
    // Shows that a fair number of damaged maps were really installed, so the playing above also
    // ran on them and not just on the refusal path.
    EXPECT_GT(angenommen, 10);
}

} // namespace

namespace {

TEST(CantilLfo, ShownVowelFollowsTheLfoOnlyWhileItMoves)
{
    struct Fall {
        float tiefe, vokal, walk;
        bool gezeigt;
    } faelle[] = {{0, 3, 0, false}, {100, 0, 0, false}, {100, 3, 0, true}, {50, 0, 1, true}};
    for (const auto& f : faelle) {
        Motor m;
        m.c.setzeParam(35, f.tiefe);
        m.c.setzeParam(14, f.vokal);
        m.c.setzeParam(20, f.walk);
        m.block();
        m.block();
        const float v = m.c.vokal();
        if (f.gezeigt) {
            EXPECT_GE(v, 1.0f);
            EXPECT_LE(v, 5.0f);
            EXPECT_TRUE(m.c.modLaeuft);
        } else {
            EXPECT_EQ(v, -1.0f);
        }
    }
}

} // namespace

namespace {

TEST(CantilRahmen, VolumeGlidesWithTwentyMilliseconds)
{
    Motor m;
    m.block();
    EXPECT_EQ(m.c.pegel.glatt, 1.0);
    m.c.setzeParam(13, -20);
    m.block(0);
    for (int i = 0; i < 960; ++i) m.block(1);
    // -20 dB is a gain of 0.1. After 960 samples, 20 ms, 1/e of the way from 1 to 0.1 is left,
    // which puts the gain near 0.431.
    EXPECT_NEAR((m.c.pegel.glatt - 0.1) / 0.9, std::exp(-1.0), 1e-3);
    m.c.vorbereiten(512);
    // vorbereiten sets both smoothed gains to 1 at once, without a glide.
    EXPECT_EQ(m.c.pegel.glatt, 1.0);
    EXPECT_EQ(m.c.pegel.limiter, 1.0);
}

} // namespace
