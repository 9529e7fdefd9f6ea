// The pattern generators' shared pieces, through two toy engines built from
// them: keys, parameters, the family A block frame (MPE set-up, stop, jumps,
// tempo changes, loop wrap, queue and output limits), family B's queue order,
// set-up, note-off store and transport, the preset builder and the texts.
#include "FamilieA.h"
#include "FamilieB.h"
#include "MusterBasis.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Index 0 is the parameter that family A rounds and index 1 the one it leaves fractional. Their
// defaults, 0 and 0.5, are also the starting values in ToyA and in the preset test.
const qivtarn::ParamInfo kToyInfo[2] = {
    { "ganz", "Whole", -5, 5, 0, 1, "" },
    { "frei", "Free", 0, 1, 0.5f, 1, "" },
};

// Family A toy: one note per beat on channel 2, half a beat long.
struct ToyA {
    // Set by hand to the defaults from kToyInfo in the constructor, since setzeParam changes one
    // value at a time.
    std::atomic<float> werte[2];
    muster::TonartPaarA tonart;
    muster::RahmenA rahmen;
    // Counts how often the frame reaches blockEinstellungen, so a test can prove that an unusable
    // block returns before any engine code runs.
    int blockAufrufe = 0;
    // Extra events pushed at the start of each erzeuge call; only the queue limit test sets it, to
    // overfill the queue.
    int pushesJeBlock = 0;
    ToyA()
    {
        werte[0].store(0);
        werte[1].store(0.5f);
    }
    void setzeParam(int i, float v) { muster::setzeParamA(werte, kToyInfo, 2, 1u, i, v); }
    // The frame drives the block and calls back into blockEinstellungen and erzeuge of this
    // object, so both must stay accessible to it.
    int block(muster::Ereignis* aus, int max, int64_t t0, int n) { return rahmen.block(*this, aus, max, t0, n); }
    void blockEinstellungen(int64_t) { ++blockAufrufe; }
    // Covers the half-open sample range from von up to but not including bis. A beat exactly on
    // bis belongs to the next range, otherwise it would sound twice.
    void erzeuge(int64_t von, int64_t bis)
    {
        for (int i = 0; i < pushesJeBlock; ++i) rahmen.push(von, 5, 0x91, 60, 1);
        const double b0 = rahmen.schlag(von), b1 = rahmen.schlag(bis);
        // The 1e-12 keeps a beat that lies on von but comes out a hair above its whole number
        // through rounding. From position 0.75 the first beat is 1.
        for (double b = std::ceil(b0 - 1e-12); b < b1; b += 1.0) {
            const int64_t s = rahmen.probe(b);
            // Converting the beat back to a sample can land just outside the range, so it is
            // tested again. A beat is also dropped whole when fewer than 4 events of budget
            // remain, never half sent.
            if (s < von || s >= bis || rahmen.budget < 4) continue;
            auto& sl = rahmen.slots[1];
            // A note still held from an earlier beat is ended before its slot is overwritten, or
            // its note-off would be lost. The off carries rank 0 and the new note rank 2.
            if (sl.aktiv) {
                rahmen.push(s, 0, 0x81, sl.hoehe, 0);
                sl.aktiv = false;
            }
            rahmen.push(s, 2, 0x91, 60 + int(b) % 12, 100);
            // The slot stores the pitch and the end, half a beat on (12000 samples at 120 BPM). No
            // off is pushed for that time here; ending the note is left to the frame.
            sl = { true, 60 + int(b) % 12, rahmen.probe(b + 0.5) };
            rahmen.budget -= 4;
        }
    }
};

struct Ev {
    int status, d1, d2, versatz;
};

// Runs one block and copies the events out. The buffer has at least one element, so its pointer
// stays usable when max is 0, while the engine still gets the real max.
std::vector<Ev> lauf(ToyA& t, int64_t t0, int n, int max = 256)
{
    std::vector<muster::Ereignis> puffer(size_t(std::max(max, 1)));
    const int k = t.block(puffer.data(), max, t0, n);
    std::vector<Ev> v;
    for (int i = 0; i < k; ++i) v.push_back({ puffer[size_t(i)].status, puffer[size_t(i)].daten1, puffer[size_t(i)].daten2, puffer[size_t(i)].versatz });
    return v;
}

// Masks out the channel, so art 0x90 counts 0x91 as well.
int zaehle(const std::vector<Ev>& v, int art)
{
    int n = 0;
    for (const auto& e : v) n += (e.status & 0xF0) == art ? 1 : 0;
    return n;
}

} // namespace

TEST(MusterKonventionen, TonartenBeiderFamilien)
{
    // One input with the outcome for both families. Family A keeps degrees as float cents, family
    // B as integers in sixteenths of a cent: 200 cents become 3200, a period of 1200 becomes
    // 19200.
    struct Fall {
        const char* was;
        std::vector<float> cents;
        int grund;
        double periode, a4;
        std::vector<float> stufenA;
        int grundA;
        double feinA;
        std::vector<int64_t> stufenB;
        int grundB;
        int64_t periodeB;
    };
    const std::vector<float> dur = { 0, 200, 400, 500, 700, 900, 1100 };
    const std::vector<int64_t> dur16 = { 0, 3200, 6400, 8000, 11200, 14400, 17600 };
    // Degrees that do not rise are dropped, so 0, 200, 200, 150, 700 leaves 0, 200, 700. With
    // period 5, family A also drops 300 for lying beyond the period, while family B falls back to
    // 1200 and keeps it. An A4 of 440.0000005 would give about 2e-8 semitones, far above the
    // tolerance below, so it has to come out as zero.
    const std::vector<Fall> faelle = {
        { "repeated and falling cents", { 0, 200, 200, 150, 700 }, 62, 1200, 440, { 0, 200, 700 }, 62, 0,
          { 0, 3200, 11200 }, 62, 19200 },
        { "no cents", {}, 67, 1200, 440, dur, 67, 0, dur16, 67, 19200 },
        { "no cents, low root", {}, 50, 1200, 440, dur, 50, 0, dur16, 62, 19200 },
        { "A4 a hair off 440", { 0, 700 }, 60, 1200, 440.0000005, { 0, 700 }, 60, 0, { 0, 11200 }, 60, 19200 },
        { "A4 442", { 0, 700 }, 60, 1200, 442, { 0, 700 }, 60, 12.0 * std::log2(442.0 / 440.0), { 0, 11200 }, 60,
          19200 },
        { "A4 90", { 0, 700 }, 60, 1200, 90, { 0, 700 }, 60, 0, { 0, 11200 }, 60, 19200 },
        { "period 0.5", { 0, 300 }, 60, 0.5, 440, { 0, 300 }, 60, 0, { 0, 4800 }, 60, 19200 },
        { "period 5", { 0, 300 }, 60, 5, 440, { 0 }, 60, 0, { 0, 4800 }, 60, 19200 },
        { "root beyond the keyboard", { 0, 100 }, 140, 1900, 440, { 0, 100 }, 127, 0, { 0, 1600 }, 127, 30400 },
    };
    for (const Fall& f : faelle) {
        muster::TonartPaarA a;
        a.setzeTonart(f.grund, f.cents.empty() ? nullptr : f.cents.data(), int(f.cents.size()), f.periode, f.a4);
        const muster::TonartA& t = a.aktuell();
        ASSERT_EQ(t.anzahl, int(f.stufenA.size())) << f.was;
        for (size_t i = 0; i < f.stufenA.size(); ++i) EXPECT_EQ(t.cents[i], f.stufenA[i]) << f.was << " " << i;
        EXPECT_EQ(t.grund, f.grundA) << f.was;
        EXPECT_NEAR(t.fein, f.feinA, 1e-12) << f.was;
        EXPECT_EQ(t.periode, f.periode > 1 ? f.periode : 1200.0) << f.was;

        muster::TonartB b;
        b.setzeTonart(f.grund, f.cents.empty() ? nullptr : f.cents.data(), int(f.cents.size()), f.periode, f.a4);
        ASSERT_EQ(b.veroeffentlicht.load(), int(f.stufenB.size())) << f.was;
        for (size_t i = 0; i < f.stufenB.size(); ++i) EXPECT_EQ(b.stufen[i], f.stufenB[i]) << f.was << " " << i;
        EXPECT_EQ(b.grund, f.grundB) << f.was;
        // Family B's period is compared only when cents were given.
        if (!f.cents.empty()) EXPECT_EQ(b.periode, f.periodeB) << f.was;
    }
    muster::TonartPaarA a;
    a.setzeTonart(60, nullptr, 0, 1200, 442);
    // Family A holds the A4 offset in semitones: 442 Hz gives 12 * log2(442 / 440), about 0.0785.
    EXPECT_NEAR(a.aktuell().fein, 0.0785, 1e-4);
    muster::TonartB b;
    const float c[2] = { 0, 700 };
    b.setzeTonart(60, c, 2, 1200, 442);
    // Family B holds the same offset in sixteenths of a cent: about 7.85 cents times 16, rounded
    // to 126.
    EXPECT_EQ(b.fein, std::llround(1200.0 * std::log2(442.0 / 440.0) * 16.0));
    // Following: family A keeps 60 when not following, family B takes the root anyway.
    a.setzeFolge(false, 5);
    EXPECT_EQ(a.aktuell().grund, 60);
    a.setzeFolge(true, 17);
    // The followed root is folded into one octave above 60: 17 becomes 5, hence 65.
    EXPECT_EQ(a.aktuell().grund, 65);
    EXPECT_EQ(a.aktuell().anzahl, 7);
    b.setzeFolge(false, 5);
    EXPECT_EQ(b.grund, 65);
    EXPECT_EQ(b.periode, 19200);
}

TEST(MusterKonventionen, TonartWechseltDenDatensatz)
{
    muster::TonartPaarA a;
    // Points into a, at the record that is current before the change. It must still show its 7
    // degrees afterwards, because a reader may be holding it while the new record is published.
    const muster::TonartA* vorher = &a.aktuell();
    const float c[3] = { 0, 300, 700 };
    a.setzeTonart(57, c, 3, 1200, 440);
    EXPECT_NE(&a.aktuell(), vorher); // never written in place
    EXPECT_EQ(vorher->anzahl, 7);
    EXPECT_EQ(a.aktuell().anzahl, 3);
}

TEST(MusterKonventionen, ParameterBeiderFamilien)
{
    std::atomic<float> a[2];
    a[0].store(0);
    a[1].store(0.5f);
    float b[2] = { 0, 0.5f };
    // The rows run in order on the same values. NAN and INFINITY are ignored, so their rows expect
    // what the row before left, -3 and -2.5. Family A rounds 2.5 to 3, family B keeps the
    // fraction, and both clamp 99 to 5.
    struct Fall {
        int i;
        float v, erwartetA, erwartetB;
    } faelle[] = {
        { 0, 2.5f, 3, 2.5f }, { 0, -2.5f, -3, -2.5f }, { 0, NAN, -3, -2.5f }, { 0, INFINITY, -3, -2.5f },
        { 0, 99, 5, 5 }, { 1, 0.25f, 0.25f, 0.25f }, { 1, -3, 0, 0 }, { 2, 1, -1, -1 }, { -1, 1, -1, -1 },
    };
    for (const Fall& f : faelle) {
        muster::setzeParamA(a, kToyInfo, 2, 1u, f.i, f.v);
        muster::setzeParamB(b, kToyInfo, 2, f.i, f.v);
        // Indices 2 and -1 must only be survived; the -1 expected in those rows is never compared.
        if (f.i < 0 || f.i > 1) continue;
        EXPECT_EQ(a[f.i].load(), f.erwartetA) << f.i << " " << f.v;
        EXPECT_EQ(b[f.i], f.erwartetB) << f.i << " " << f.v;
    }
}

TEST(MusterRahmenA, ErsterBlockBeginntMitDerMpeEinrichtung)
{
    ToyA t;
    t.rahmen.transport.setze(true, 120, 0, 4);
    const auto v = lauf(t, 0, 512);
    ASSERT_GE(v.size(), 37u);
    // Three groups of twelve messages, one per channel from 2 to 13: controllers 101 and 100
    // select the pitch bend range, then controller 6 sets it to 48 semitones. The selection has to
    // come first for the data to reach that parameter. Index 25, for example, is controller 6 with
    // value 48 on channel 3.
    for (int i = 0; i < 36; ++i) {
        const int gruppe = i / 12;
        EXPECT_EQ(v[size_t(i)].status, 0xB1 + i % 12) << i;
        EXPECT_EQ(v[size_t(i)].d1, gruppe == 0 ? 101 : gruppe == 1 ? 100 : 6) << i;
        EXPECT_EQ(v[size_t(i)].d2, gruppe == 2 ? 48 : 0) << i;
        EXPECT_EQ(v[size_t(i)].versatz, 0);
    }
    EXPECT_EQ(v[36].status, 0x91); // the note at the same sample comes after
    EXPECT_EQ(v[36].versatz, 0);
    // The set-up is sent once and becomes due again only after leeren.
    EXPECT_EQ(zaehle(lauf(t, 512, 512), 0xB0), 0);
    t.rahmen.leeren();
    EXPECT_EQ(zaehle(lauf(t, 1024, 512), 0xB0), 36);
}

TEST(MusterRahmenA, NichtsOhneProbenOderPlatz)
{
    ToyA t;
    t.rahmen.transport.setze(true, 120, 0, 4);
    muster::Ereignis e[4] = {};
    EXPECT_EQ(t.block(e, 0, 0, 512), 0);
    EXPECT_EQ(t.block(e, 4, 0, 0), 0);
    // An unusable block must not use up the set-up or fix the anchor, or the first real block
    // would start without them.
    EXPECT_FALSE(t.rahmen.mpeGesendet);
    EXPECT_FALSE(t.rahmen.verankert);
    EXPECT_EQ(t.blockAufrufe, 0);
    EXPECT_EQ(e[0].status, 0);
}

TEST(MusterRahmenA, HaltLoestAllesAmErstenSample)
{
    ToyA t;
    t.rahmen.transport.setze(true, 120, 0, 4);
    lauf(t, 0, 512);
    EXPECT_EQ(t.rahmen.klingend(), 1);
    t.rahmen.transport.setze(false, 120, 512.0 / 24000.0, 4);
    const auto v = lauf(t, 512, 512);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].status, 0x81);
    EXPECT_EQ(v[0].versatz, 0);
    EXPECT_EQ(t.rahmen.klingend(), 0);
    EXPECT_EQ(t.rahmen.anzeigePos.load(), -1.0f);
    // The release happens once; a further stopped block stays silent.
    EXPECT_TRUE(lauf(t, 1024, 512).empty());
}

TEST(MusterRahmenA, SpruengeUndTempowechsel)
{
    struct Fall {
        const char* was;
        double tempo, versatzProben; // the second block's position off by this many samples
        bool loest, neuVerankert;
    } faelle[] = {
        { "same tempo, 3 samples off", 120, 3, true, true },
        { "same tempo, 1 sample off", 120, 1, false, false },
        { "same tempo, 3 samples back", 120, -3, true, true },
        { "tempo changed, 0.005 beats off", 121, 120, false, true },
        { "tempo changed, 0.02 beats off", 121, 480, true, true },
    };
    for (const Fall& f : faelle) {
        ToyA t;
        t.rahmen.transport.setze(true, 120, 0, 4);
        lauf(t, 0, 512);
        ASSERT_EQ(t.rahmen.klingend(), 1) << f.was;
        t.rahmen.transport.setze(true, f.tempo, (512.0 + f.versatzProben) / 24000.0, 4);
        const auto v = lauf(t, 512, 512);
        // The toy note would last until sample 12000, so an off in this block can come only from
        // the jump. The count is tested first, which keeps v[0] from being read when v is empty.
        EXPECT_EQ(zaehle(v, 0x80) == 1 && v[0].versatz == 0, f.loest) << f.was;
        EXPECT_EQ(t.rahmen.ankerProbe == 512, f.neuVerankert) << f.was;
    }
}

TEST(MusterRahmenA, SchleifeSpringtZumAnfang)
{
    ToyA t;
    // A loop of beats 0..1: the wrap falls inside the block at 24000.
    t.rahmen.transport.setze(true, 120, 0.75, 4);
    t.rahmen.transport.setzeSchleife(true, 0.0, 1.0);
    const auto v = lauf(t, 0, 12000, 256);
    // From 0.75 to the loop end is a quarter beat, 0.25 * 24000 = 6000 samples. There the frame
    // anchors anew at position 0.
    EXPECT_EQ(t.rahmen.ankerProbe, 6000);
    EXPECT_EQ(t.rahmen.ankerPos, 0.0);
    // The loop start's note sounds at the wrap.
    bool an = false;
    for (const auto& e : v) an |= e.status == 0x91 && e.versatz == 6000;
    EXPECT_TRUE(an);
}

TEST(MusterRahmenA, QueueUndAusgabeBleibenInIhrenGrenzen)
{
    ToyA t;
    t.rahmen.transport.setze(true, 120, 0, 4);
    // One more than the queue holds, so the last push must be dropped.
    t.pushesJeBlock = 2049;
    lauf(t, 0, 512, 4096);
    EXPECT_EQ(t.rahmen.anzahl, 2048);
    // Up to 2048 the caller's max is the limit; with 5000 the queue is.
    for (int max : { 1, 37, 256, 2048, 5000 }) {
        const auto v = lauf(t, 512 * (max + 1), 512, max);
        EXPECT_LE(int(v.size()), max);
        EXPECT_EQ(int(v.size()), std::min(max, 2048));
    }
}

TEST(MusterRahmenA, BudgetLaesstPlatzFuerFreigaben)
{
    ToyA t;
    t.rahmen.transport.setze(true, 120, 0, 4);
    lauf(t, 0, 512, 256);
    // From the 256 places go 36 for the set-up, 32 held back for releases and 4 for the beat at
    // sample 0, which leaves 184.
    EXPECT_EQ(t.rahmen.budget, 256 - 36 - 32 - 4);
    t.rahmen.transport.setze(true, 120, 512.0 / 24000.0, 4);
    lauf(t, 512, 512, 5000);
    // The offered 5000 is capped at the queue's 2048. No set-up and no beat fall into this block,
    // so only the reserve of 32 is taken off.
    EXPECT_EQ(t.rahmen.budget, 2048 - 32);
}

TEST(MusterRahmenB, QueueOrdnungEinrichtungUndAbschlaege)
{
    muster::RahmenB r;
    r.beginne();
    // The first data byte numbers the pushes, so the output shows how they were sorted.
    r.qPush(10, 1, 0x90, 1, 1);
    r.qPush(5, 2, 0x90, 2, 1);
    r.qPush(5, 1, 0x90, 3, 1);
    r.qPush(10, 1, 0x80, 4, 0);
    r.qPush(5, 1, 0x90, 5, 1);
    muster::Ereignis aus[8];
    ASSERT_EQ(r.ausgeben(aus, 8, 0, 64), 5);
    // Sorted by time, then by rank, then by order of pushing: at time 5 the pushes 3 and 5 share
    // rank 1 and come before push 2 with rank 2.
    const int erwartet[5] = { 3, 5, 2, 1, 4 };
    for (int i = 0; i < 5; ++i) EXPECT_EQ(aus[i].daten1, erwartet[i]) << i;
    EXPECT_EQ(r.ausgeben(aus, 0, 0, 64), 0);
    EXPECT_EQ(r.ausgeben(aus, 8, 0, 0), 0);

    r.beginne();
    // With 63 places the set-up is put off whole and stays pending. With 64 its 45 messages are
    // queued, and a later call adds none.
    r.mpeEinrichten(0, 63);
    EXPECT_EQ(r.anzahl, 0);
    EXPECT_EQ(r.mpeAusstehend, 1);
    r.mpeEinrichten(0, 64);
    EXPECT_EQ(r.anzahl, 45);
    EXPECT_EQ(r.queue[44].status, 0xBF);
    r.mpeEinrichten(0, 256);
    EXPECT_EQ(r.anzahl, 45);
    for (int i = 0; i < 2100; ++i) r.qPush(1, 0, 0x80, 0, 0);
    EXPECT_EQ(r.anzahl, 2048);

    // The store takes 128 note-offs; the last two of the 130 are not added.
    for (int i = 0; i < 130; ++i) r.ablLegen(100 + i, 2, 60);
    EXPECT_EQ(r.anzahlAb, 128);
    // Pulls later ends back to 150 and leaves earlier ones alone: entry 10 stays at 110, entry 100
    // moves from 200 to 150.
    r.ablKlemmen(150);
    EXPECT_EQ(r.abschlaege[10].zeit, 110);
    EXPECT_EQ(r.abschlaege[100].zeit, 150);

    // Preparing raises a reset request that can be taken once, so the second query is false.
    r.vorbereiten(1024);
    EXPECT_TRUE(r.nimmRueckstellung());
    EXPECT_FALSE(r.nimmRueckstellung());
}

TEST(MusterRahmenB, TransportMitZweiterKopie)
{
    muster::TransportB t;
    // Tempo 0.5 and a bar of 0 beats are not accepted; a fresh TransportB ends up with 120 and 4.
    t.setze(true, 0.5, 3.25, 0);
    EXPECT_EQ(t.tempo, 120);
    EXPECT_EQ(t.schlaegeProTakt, 4);
    EXPECT_EQ(t.kopiePos.load(), 3.25);
    EXPECT_EQ(t.kopieSpielt.load(), 1);
    muster::TransportA a;
    a.setze(true, 90, 1, 3);
    // Family A instead keeps the earlier 90 and 3 when given unusable values, yet still takes the
    // position and the stop.
    a.setze(false, 0.5, 2, 0.5);
    EXPECT_EQ(a.tempo, 90);
    EXPECT_EQ(a.schlaegeProTakt, 3);
    EXPECT_EQ(a.ppq, 2);
    EXPECT_FALSE(a.spielt);
}

TEST(MusterPresets, RohzeilenMitFehlendemParameter)
{
    // "nicht" is not in kToyInfo. The builder reports it on stderr and goes on with the remaining
    // values.
    const muster::RohPaar paare[] = { { "ganz", 2 }, { "nicht", 1 } };
    const int32_t linie[] = { 1, -2, 300 };
    const muster::RohZeile roh[] = { { "Erste", "Kat", paare, 2, linie, 3 }, { "Zweite", "Kat", nullptr, 0, nullptr, 0 } };
    testing::internal::CaptureStderr();
    const auto p = muster::baueA("Toy", roh, 2, kToyInfo, 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Toy-Preset Erste: Parameter nicht fehlt\n");
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].werte, (std::vector<float> { 2, 0.5f }));
    EXPECT_EQ(p[0].linie[0], 1);
    EXPECT_EQ(p[0].linie[1], -2);
    // The line is stored in 8 bits, so 300 wraps to 44.
    EXPECT_EQ(p[0].linie[2], int8_t(300));
    EXPECT_EQ(p[0].linie[15], 0);
    // A row without pairs or line, given as null with count 0, yields the plain defaults.
    EXPECT_EQ(p[1].werte, (std::vector<float> { 0, 0.5f }));
}

TEST(MusterTexte, ZahlenMitPunktInJederSprache)
{
    // A locale with a decimal comma, where the system has one.
    const bool komma = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    muster::Schreiber s;
    // NAN is written as zero, and 0.0785 is rounded to two places.
    s.fest(-1.0, 5).text(";").fest(0.0785, 2).text(";").ganz(-42).text(";").fest(NAN, 2).text(";").vorzeichenlos(7);
    EXPECT_EQ(s.fertig(), "-1.00000;0.08;-42;0.00;7");
    // The locale is global to the process, so it is put back for the tests that follow.
    std::setlocale(LC_ALL, "C");
    (void)komma;

    long long z[4];
    // Comma, spaces or both separate numbers, and a plus sign is allowed. Too few numbers, an
    // empty field or a lone sign make the call fail.
    EXPECT_TRUE(muster::liesGanze("1,-2, +3 4", 4, z));
    EXPECT_EQ(z[0], 1);
    EXPECT_EQ(z[1], -2);
    EXPECT_EQ(z[2], 3);
    EXPECT_EQ(z[3], 4);
    EXPECT_FALSE(muster::liesGanze("1,2,3", 4, z));
    EXPECT_FALSE(muster::liesGanze("1,,2,3,4", 4, z));
    EXPECT_FALSE(muster::liesGanze("1,-,2,3", 4, z));
    // A number too large for long long does not fail; it has to stay large and positive.
    EXPECT_TRUE(muster::liesGanze("99999999999999999999999,0,0,0", 4, z));
    EXPECT_GT(z[0], 99);
}
