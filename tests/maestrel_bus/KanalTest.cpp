// Channel content: entries, loop passes, override split, step markers, stagger word.
#include "MaestrelBus.h"
#include "Skalen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace qivvst;
using mbus::KanalQuelle;
using LoopPlan = MaestrelProcessor::LoopPlan;

namespace {

Abschn sek(int takt, int grundton, int skala, int stufe, int typ)
{
    Abschn a;
    a.startTakt = takt;
    a.grundton = grundton;
    a.skala = skala;
    a.stufe = stufe;
    a.akkordTyp = typ;
    return a;
}

// Keeps the song alive while the source points into it, and builds into one channel. Each call to
// bau returns a reference to that same channel, so a later build overwrites what an earlier
// reference shows.
struct Bau {
    std::vector<Abschn> song;
    KanalQuelle q;
    std::unique_ptr<BusKanal> k = std::make_unique<BusKanal>();
    explicit Bau(std::vector<Abschn> s) : song(std::move(s))
    {
        q.abschnitte = song.data();
        q.anzahl = (int)song.size();
    }
    const BusKanal& bau(double bpb = 4.0, const LoopPlan* plan = nullptr)
    {
        // Pointer and count are set again on each build, in case a test has changed the song
        // since.
        q.abschnitte = song.data();
        q.anzahl = (int)song.size();
        mbus::bauKanal(*k, q, bpb, plan);
        return *k;
    }
};

std::vector<int> akkord(const BusAbschnitt& a)
{
    return std::vector<int>(a.akkord, a.akkord + busAkkordAnzahl(a));
}

} // namespace

TEST(MaestrelKanal, ZweiTakteInDur)
{
    Bau b({ sek(1, 0, 0, 0, 1), sek(2, 0, 0, 4, 1) });
    const auto& k = b.bau();
    EXPECT_FLOAT_EQ(k.a4, 440.0f);
    ASSERT_EQ(k.abschnittAnzahl, 2);
    EXPECT_EQ(k.abschnitte[0].start, 0.0);
    EXPECT_EQ(k.abschnitte[1].start, 4.0);
    const float dur[] = { 0, 200, 400, 500, 700, 900, 1100 };
    // The base entry carries the same scale as the sections but no chord.
    for (const auto* e : { &k.basis, &k.abschnitte[0], &k.abschnitte[1] }) {
        EXPECT_EQ(e->grundton, 0);
        EXPECT_EQ(e->stufen, 7);
        EXPECT_FLOAT_EQ(e->periode, 1200.0f);
        for (int i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(e->cents[i], dur[i]);
    }
    EXPECT_EQ(k.basis.akkordAnzahl, 0);
    EXPECT_EQ(k.basis.start, 0.0);
    EXPECT_EQ(akkord(k.abschnitte[0]), (std::vector<int> { 60, 64, 67 }));
    EXPECT_EQ(akkord(k.abschnitte[1]), (std::vector<int> { 67, 71, 74 }));
    // Building fills in content only; the sequence number and the heartbeat stay at zero.
    EXPECT_EQ(k.seq, 0);
    EXPECT_EQ(k.herzschlag, 0);
}

TEST(MaestrelKanal, AkkordeUndMarken)
{
    struct Fall {
        Abschn a;
        std::vector<int> noten;
        std::vector<int> marken; // -1 = none
    };
    // In 17-EDO a step is about 70.6 cents. Steps 0, 2 and 4 are 0, 141 and 282 cents, which round
    // to notes 60, 61 and 63, so the markers are needed to recover the exact steps.
    const Fall faelle[] = {
        // Seventh on degree 4 of D major: 12-tone, so no markers.
        { sek(1, 2, 0, 4, 2), { 69, 73, 76, 79 }, { -1, -1, -1, -1 } },
        // 17-EDO triad: microtonal, step numbers in the last bytes.
        { sek(1, 0, 338, 0, 1), { 60, 61, 63 }, { 0, 2, 4 } },
        // 17-EDO from degree 16: steps beyond the period stay unreduced.
        { sek(1, 0, 338, 16, 1), { 71, 73, 74 }, { 16, 18, 20 } },
        // Major pentatonic: 5 steps on the semitone grid, not microtonal.
        { sek(1, 0, 12, 0, 1), { 60, 64, 69 }, { -1, -1, -1, -1 } },
        { sek(1, 0, 0, 0, 0), {}, { -1, -1, -1, -1 } },
    };
    for (const auto& f : faelle) {
        Bau b({ f.a });
        const auto& e = b.bau().abschnitte[0];
        if (!f.noten.empty()) {
            EXPECT_EQ(akkord(e), f.noten) << "scale " << f.a.skala;
        }
        for (size_t k = 0; k < f.marken.size(); ++k)
            EXPECT_EQ(busStufenMarke(e, (int)k), f.marken[k]) << "scale " << f.a.skala << " note " << k;
        // An entry has room for 72 scale steps, so longer scales are reported with that count.
        EXPECT_EQ(e.stufen, std::min((int)skala(f.a.skala).stufen, 72));
    }
}

TEST(MaestrelKanal, LoopPassagen)
{
    Bau b({ sek(1, 0, 0, 0, 1), sek(5, 2, 1, 0, 1), sek(7, 4, 7, 0, 2) });
    LoopPlan plan;
    plan.aktiv = true;
    // Loop values are beats: 16 is the start of bar 5 at four beats per bar.
    plan.start = 16;
    plan.laenge = 16;
    plan.mitVorher = true;
    const auto& k = b.bau(4.0, &plan);
    ASSERT_EQ(k.abschnittAnzahl, 63);
    EXPECT_EQ(k.abschnitte[0].start, 0.0);
    EXPECT_EQ(k.abschnitte[0].grundton, 0);
    for (int p = 0; p < 31; ++p) {
        EXPECT_EQ(k.abschnitte[1 + 2 * p].start, 16.0 + 16 * p);
        EXPECT_EQ(k.abschnitte[1 + 2 * p].grundton, 2);
        EXPECT_EQ(k.abschnitte[2 + 2 * p].start, 24.0 + 16 * p);
        EXPECT_EQ(k.abschnitte[2 + 2 * p].grundton, 4);
    }

    // A later window: no pre-loop sections, passes from the first pass on.
    plan.mitVorher = false;
    // Pass 9 begins at 16 + 9 * 16 = 160. Without the section before the loop, 32 passes of two
    // entries fill the list exactly, and the last one is pass 40.
    plan.erstePassage = 9;
    const auto& w = b.bau(4.0, &plan);
    ASSERT_EQ(w.abschnittAnzahl, 64);
    EXPECT_EQ(w.abschnitte[0].start, 16.0 + 9 * 16);
    EXPECT_EQ(w.abschnitte[63].start, 24.0 + 40 * 16);
}

TEST(MaestrelKanal, LoopOhneAbschnittAmStartBeginntMitBasis)
{
    Bau b({ sek(3, 5, 0, 0, 1) });
    // No section stands at the loop start, so each pass must open with the base root and no chord.
    // Otherwise the section from bar 3 would carry on over the wrap at beat 16.
    b.q.grundton = 7;
    LoopPlan plan { true, 0.0, 16.0, 0, true };
    const auto& k = b.bau(4.0, &plan);
    ASSERT_GE(k.abschnittAnzahl, 4);
    EXPECT_EQ(k.abschnitte[0].start, 0.0);
    EXPECT_EQ(k.abschnitte[0].grundton, 7);
    EXPECT_EQ(k.abschnitte[0].akkordAnzahl, 0);
    EXPECT_EQ(k.abschnitte[1].start, 8.0);
    EXPECT_EQ(k.abschnitte[2].start, 16.0);
    EXPECT_EQ(k.abschnitte[2].grundton, 7);
}

TEST(MaestrelKanal, WartenderOverrideBekommtEigenenEintrag)
{
    // Entries at 16 and 48; override to row 1 (natural minor) pending for beat 32.
    Bau b({ sek(5, 0, 0, 0, 1), sek(13, 0, 0, 4, 1) });
    // The override is the scale row plus one, so 2 selects row 1.
    b.q.wartendOvr = 2;
    b.q.wartendBeat = 32.0;
    const auto& k = b.bau();
    ASSERT_EQ(k.abschnittAnzahl, 3);
    // The section from beat 16 is split at 32. Its first part keeps the major third of 400 cents,
    // while the second part and everything after it use 300.
    EXPECT_EQ(k.abschnitte[0].start, 16.0);
    EXPECT_EQ(k.abschnitte[1].start, 32.0);
    EXPECT_EQ(k.abschnitte[2].start, 48.0);
    EXPECT_FLOAT_EQ(k.abschnitte[0].cents[2], 400.0f);
    EXPECT_FLOAT_EQ(k.abschnitte[1].cents[2], 300.0f); // same section, new scale
    EXPECT_EQ(akkord(k.abschnitte[1]), (std::vector<int> { 60, 63, 67 }));
    EXPECT_FLOAT_EQ(k.abschnitte[2].cents[2], 300.0f);

    // An entry already at the pending beat: nothing inserted.
    b.q.wartendBeat = 48.0;
    EXPECT_EQ(b.bau().abschnittAnzahl, 2);

    // No sections: the base entry alone, plus the split entry.
    Bau leer({});
    EXPECT_EQ(leer.bau().abschnittAnzahl, 0);
    leer.q.wartendOvr = 2;
    leer.q.wartendBeat = 8.0;
    const auto& l = leer.bau();
    ASSERT_EQ(l.abschnittAnzahl, 1);
    EXPECT_EQ(l.abschnitte[0].start, 8.0);
    EXPECT_FLOAT_EQ(l.abschnitte[0].cents[2], 300.0f);
}

TEST(MaestrelKanal, VolleListeVerliertLetztenEintragBeimSplit)
{
    // A full list, so the split has no free slot. Beat 10 falls inside the third section, which
    // starts at 8 with root 2; the new entry repeats that root, and all later ones move back by
    // one.
    std::vector<Abschn> s;
    for (int i = 0; i < 64; ++i) s.push_back(sek(1 + i, i % 12, 0, 0, 1));
    Bau b(s);
    b.q.wartendOvr = 3;
    b.q.wartendBeat = 10.0;
    const auto& k = b.bau();
    ASSERT_EQ(k.abschnittAnzahl, 64);
    EXPECT_EQ(k.abschnitte[2].start, 8.0);
    EXPECT_EQ(k.abschnitte[3].start, 10.0);
    EXPECT_EQ(k.abschnitte[3].grundton, 2);
    EXPECT_EQ(k.abschnitte[4].start, 12.0);
    EXPECT_EQ(k.abschnitte[63].start, 62 * 4.0); // bar 64 dropped
}

TEST(MaestrelKanal, StaffelWortImBasisEintrag)
{
    Bau b({ sek(1, 0, 0, 0, 1), sek(3, 0, 0, 4, 1) });
    b.q.staffel = 2.0;
    b.q.staffelOrd = 4; // free amounts
    b.q.anteile[0] = 1.0;
    b.q.anteile[1] = 0.5;
    const auto& k = b.bau();
    uint8_t w[8];
    // The eight bytes of the base start hold the stagger word instead of a beat, so they are
    // copied out as raw bytes. An amount of 1 on 2 beats gives 8 quarters, and 0.5 gives 4.
    std::memcpy(w, &k.basis.start, 8);
    EXPECT_EQ(w[0], 8);
    EXPECT_EQ(w[1], 4);
    EXPECT_EQ(w[2], 0);
    EXPECT_EQ(w[6], 0x11);
    EXPECT_EQ(w[7], 0x4B);
    StaffelWort sw;
    EXPECT_TRUE(busStaffel(k, sw));
    // The 4 quarters of the second role, converted back to beats.
    EXPECT_DOUBLE_EQ(busStaffelSchlaege(k, 1, 1, 0), 1.0);

    b.q.staffel = 0.0;
    // Without stagger the field is a plain zero beat again.
    EXPECT_EQ(b.bau().basis.start, 0.0);
}
