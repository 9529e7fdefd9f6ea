// Tessaro's voices as MIDI: the plain canon at 120 bpm, the MPE set-up, the
// clock's jumps, swing, entries by bar, roles, the shared channel's cut, the
// reserve for note-offs, a full work list, a 19-tone key and walk.
#include "Tessaro.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

using namespace tessaro;

namespace {

struct Ereignis {
    int64_t zeit;
    int status, d1, d2;
};

// Plays blocks of `block` samples from t0 until `bis`, at this tempo.
std::vector<Ereignis> spiele(TessaroKern& e, int64_t& t0, int64_t bis, int block = 512, double bpm = 120,
                             int max = 256)
{
    std::vector<Ereignis> alle;
    std::vector<Ev> aus(size_t(std::max(max, 1)));
    while (t0 < bis) {
        e.setzeTransport(true, bpm, double(t0) * bpm / 60.0 / 48000.0, 4);
        const int k = e.holeMidiBlock(aus.data(), max, t0, block);
        for (int i = 0; i < k; ++i) alle.push_back({ t0 + aus[size_t(i)].versatz, aus[size_t(i)].status, aus[size_t(i)].daten1, aus[size_t(i)].daten2 });
        t0 += block;
    }
    return alle;
}

std::vector<Ereignis> an(const std::vector<Ereignis>& ev, int status)
{
    std::vector<Ereignis> r;
    for (const auto& e : ev)
        if (e.status == status && e.d2 > 0) r.push_back(e);
    return r;
}

// Every note-off ends a sounding note, and after a stop nothing sounds.
void pruefePaare(const std::vector<Ereignis>& ev)
{
    std::map<std::pair<int, int>, int> klingt;
    for (const auto& e : ev) {
        const int art = e.status & 0xF0;
        const auto schluessel = std::make_pair(e.status & 15, e.d1);
        if (art == 0x90) {
            EXPECT_EQ(klingt[schluessel], 0) << "second note-on at " << e.zeit;
            klingt[schluessel] = 1;
        } else if (art == 0x80) {
            EXPECT_EQ(klingt[schluessel], 1) << "note-off without a note at " << e.zeit;
            klingt[schluessel] = 0;
        }
    }
    for (const auto& [s, n] : klingt) EXPECT_EQ(n, 0) << "hangs: channel " << s.first << " note " << s.second;
}

std::vector<Ereignis> stoppe(TessaroKern& e, int64_t t0)
{
    std::vector<Ev> aus(256);
    e.setzeTransport(false, 120, 0, 4);
    const int k = e.holeMidiBlock(aus.data(), 256, t0, 512);
    std::vector<Ereignis> r;
    for (int i = 0; i < k; ++i) r.push_back({ t0 + aus[size_t(i)].versatz, aus[size_t(i)].status, aus[size_t(i)].daten1, aus[size_t(i)].daten2 });
    return r;
}

} // namespace

TEST(TessaroMidi, KanonMitMpeAufbau)
{
    TessaroKern e;
    int64_t t0 = 0;
    auto ev = spiele(e, t0, 96000 - 512); // two cycles
    ASSERT_GE(ev.size(), 27u);
    for (int i = 0; i < 27; ++i) {
        const int c = 1 + i / 3;
        const int ctl[3][2] = { { 101, 0 }, { 100, 0 }, { 6, 48 } };
        EXPECT_EQ(ev[size_t(i)].zeit, 0);
        EXPECT_EQ(ev[size_t(i)].status, 0xB0 | c);
        EXPECT_EQ(ev[size_t(i)].d1, ctl[i % 3][0]);
        EXPECT_EQ(ev[size_t(i)].d2, ctl[i % 3][1]);
    }
    struct Soll { int status, note; std::vector<int64_t> zeiten; };
    for (const Soll& s : { Soll { 0x91, 60, { 0, 6000, 24000, 30000, 48000, 54000, 72000, 78000 } },
                           Soll { 0x92, 64, { 12000, 18000, 36000, 42000, 60000, 66000, 84000, 90000 } } }) {
        const auto noten = an(ev, s.status);
        ASSERT_EQ(noten.size(), s.zeiten.size());
        for (size_t i = 0; i < noten.size(); ++i) {
            EXPECT_EQ(noten[i].zeit, s.zeiten[i]);
            EXPECT_EQ(noten[i].d1, s.note);
            EXPECT_EQ(noten[i].d2, 96);
        }
    }
    // Each note-on right after its bend of 8192 at the same sample; 80 % of
    // the gap to the voice's next onset.
    for (size_t i = 0; i < ev.size(); ++i) {
        if ((ev[i].status & 0xF0) != 0x90) continue;
        ASSERT_GT(i, 0u);
        EXPECT_EQ(ev[i - 1].status, 0xE0 | (ev[i].status & 15));
        EXPECT_EQ(ev[i - 1].zeit, ev[i].zeit);
        EXPECT_EQ(ev[i - 1].d1 | (ev[i - 1].d2 << 7), 8192);
    }
    std::map<int64_t, int64_t> ende;
    for (const auto& x : ev)
        if (x.status == 0x81) ende[x.zeit] = 1;
    for (int64_t t : { 4800, 6000 + 14400, 24000 + 4800, 30000 + 14400 }) EXPECT_TRUE(ende.count(t)) << t;
    const auto z = e.anzeigeJson();
    EXPECT_NE(z.find("\"act\":3"), std::string::npos) << z;
    EXPECT_EQ(z.find("\"pos\":-1"), std::string::npos) << z;
    auto rest = stoppe(e, t0);
    ev.insert(ev.end(), rest.begin(), rest.end());
    pruefePaare(ev);
    EXPECT_NE(e.anzeigeJson().find("\"pos\":-1"), std::string::npos);
}

TEST(TessaroMidi, SprungBeendetAllesUndSendetAufbauNeu)
{
    TessaroKern e;
    e.setzeParam(pLength, 100);
    int64_t t0 = 0;
    auto ev = spiele(e, t0, 7168); // voice 1's second note sounds
    std::vector<Ev> aus(256);
    e.setzeTransport(true, 120, 0.0, 4); // looped back to the start
    const int k = e.holeMidiBlock(aus.data(), 256, t0, 512);
    ASSERT_GE(k, 28);
    EXPECT_EQ(aus[0].status, 0x81);
    EXPECT_EQ(aus[0].versatz, 0);
    for (int i = 1; i < 28; ++i) {
        EXPECT_EQ(aus[size_t(i)].status & 0xF0, 0xB0) << i;
        EXPECT_EQ(aus[size_t(i)].versatz, 0);
    }
    // A tempo change alone keeps the notes and sends no set-up.
    TessaroKern f;
    int64_t u0 = 0;
    spiele(f, u0, 7168);
    f.setzeTransport(true, 130, double(u0) * 2.0 / 48000.0, 4);
    const int m = f.holeMidiBlock(aus.data(), 256, u0, 512);
    for (int i = 0; i < m; ++i) EXPECT_NE(aus[size_t(i)].status & 0xF0, 0xB0);
}

TEST(TessaroMidi, SwingAufbauUndRollen)
{
    {
        TessaroKern e;
        e.setzeParam(pSwing, 60);
        int64_t t0 = 0;
        const auto v1 = an(spiele(e, t0, 48000), 0x91);
        ASSERT_GE(v1.size(), 4u);
        EXPECT_EQ(v1[0].zeit, 0);
        EXPECT_EQ(v1[1].zeit, 6000 + 2400); // 96 ticks late
        EXPECT_EQ(v1[2].zeit, 24000);
        EXPECT_EQ(v1[3].zeit, 30000 + 2400);
    }
    {
        // Voice 2 enters at bar 1, voice 3 at bar 2; the filler covers them.
        TessaroKern e;
        e.setzeParam(pTiling, 5);
        e.setzeParam(pBuild, 1);
        e.setzeParam(pFill, 50);
        int64_t t0 = 0;
        const auto ev = spiele(e, t0, 4 * 96000);
        const auto v1 = an(ev, 0x91), v2 = an(ev, 0x92), v3 = an(ev, 0x93), fill = an(ev, 0x99);
        ASSERT_FALSE(v1.empty());
        ASSERT_FALSE(v2.empty());
        ASSERT_FALSE(v3.empty());
        EXPECT_LT(v1.front().zeit, 96000);
        EXPECT_GE(v2.front().zeit, 96000);
        EXPECT_LT(v2.front().zeit, 96000 + 12 * 6000);
        EXPECT_GE(v3.front().zeit, 192000);
        EXPECT_LT(v3.front().zeit, 192000 + 12 * 6000);
        ASSERT_FALSE(fill.empty());
        EXPECT_LT(fill.front().zeit, 96000);
        EXPECT_LT(fill.back().zeit, 192000); // the tiling is whole again
        EXPECT_EQ(fill.front().d2, 48);
    }
    struct Fall { int roles; std::vector<int> noten; };
    for (const Fall& f : { Fall { 2, { 60, 60, 60, 60, 60, 60 } }, Fall { 0, { 60, 64, 67, 72, 76, 79 } },
                           Fall { 1, { 67, 64, 60, 79, 76, 72 } }, Fall { 4, { 60, 60, 64, 64, 67, 67 } } }) {
        TessaroKern e;
        e.setzeParam(pTiling, 9); // 12 pulses, six voices
        e.setzeParam(pRoles, float(f.roles));
        int64_t t0 = 0;
        const auto ev = spiele(e, t0, 12 * 6000);
        for (int v = 0; v < 6; ++v) {
            const auto n = an(ev, 0x91 + v);
            ASSERT_FALSE(n.empty()) << v;
            for (const auto& x : n) EXPECT_EQ(x.d1, f.noten[size_t(v)]) << "roles " << f.roles << " voice " << v;
        }
    }
}

TEST(TessaroMidi, GemeinsamerKanalSchneidetGleicheNote)
{
    TessaroKern e;
    e.setzeParam(pOut, 2);
    e.setzeParam(pRoles, 2);
    e.setzeParam(pLength, 100);
    int64_t t0 = 0;
    auto ev = spiele(e, t0, 96000);
    for (const auto& x : ev) EXPECT_TRUE(x.status == 0x90 || x.status == 0x80) << x.status;
    // Voice 1's note from pulse 1 would ring until pulse 4: voice 2 takes it
    // over at pulse 2, its note-off first.
    size_t i = 0;
    while (i < ev.size() && !(ev[i].zeit == 12000 && ev[i].status == 0x90)) ++i;
    ASSERT_LT(i, ev.size());
    ASSERT_GT(i, 0u);
    EXPECT_EQ(ev[i - 1].status, 0x80);
    EXPECT_EQ(ev[i - 1].zeit, 12000);
    auto rest = stoppe(e, t0);
    ev.insert(ev.end(), rest.begin(), rest.end());
    pruefePaare(ev);
}

TEST(TessaroMidi, PlatzFuerNotenEnden)
{
    // Eight voices all at once at 1/32 over thirty seconds: far more onsets
    // than a block holds.
    for (int out : { 0, 1 }) {
        TessaroKern e;
        e.setzeParam(pTiling, 22);
        e.setzeParam(pWeave, 0);
        e.setzeParam(pRate, 0);
        e.setzeParam(pOut, float(out));
        std::vector<Ev> aus(256);
        e.setzeTransport(true, 120, 0, 4);
        const int k = e.holeMidiBlock(aus.data(), 256, 0, 1440000);
        ASSERT_EQ(k, 256);
        for (int i = 247; i < 256; ++i) EXPECT_EQ(aus[size_t(i)].status & 0xF0, 0x80) << out << " " << i;
        int ons = 0;
        for (int i = 0; i < 247; ++i) ons += (aus[size_t(i)].status & 0xF0) == 0x90;
        EXPECT_GT(ons, 60);
    }
}

TEST(TessaroMidi, VolleArbeitslisteLaesstKeineNoteHaengen)
{
    // One block far beyond the work list, seen whole: the list fills, yet every
    // note that started ends, in this block or a later one.
    for (int out : { 0, 1, 2 }) {
        TessaroKern e;
        e.setzeParam(pTiling, 22);
        e.setzeParam(pWeave, 0);
        e.setzeParam(pRate, 0);
        e.setzeParam(pLength, 100);
        e.setzeParam(pFill, 60);
        e.setzeParam(pOut, float(out));
        std::vector<Ev> aus(2000);
        e.setzeTransport(true, 120, 0, 4);
        const int k = e.holeMidiBlock(aus.data(), 2000, 0, 1440000);
        EXPECT_GE(k, TessaroKern::kArbeit - 4) << out;
        EXPECT_LE(k, TessaroKern::kArbeit);
        std::vector<Ereignis> ev;
        for (int i = 0; i < k; ++i) ev.push_back({ aus[size_t(i)].versatz, aus[size_t(i)].status, aus[size_t(i)].daten1, aus[size_t(i)].daten2 });
        int64_t t0 = 1440000;
        auto weiter = spiele(e, t0, 1440000 + 24000, 512, 120, 2000);
        ev.insert(ev.end(), weiter.begin(), weiter.end());
        auto rest = stoppe(e, t0);
        ev.insert(ev.end(), rest.begin(), rest.end());
        pruefePaare(ev);
        for (int v = 0; v < 9; ++v) EXPECT_FALSE(e.stimme(v).an);
    }
}

TEST(TessaroMidi, SchnelleBloeckeMitFuellerLassenNichtsHaengen)
{
    TessaroKern e;
    e.setzeParam(pTiling, 22);
    e.setzeParam(pRate, 0);
    e.setzeParam(pFill, 80);
    e.setzeParam(pWeave, 40);
    e.setzeParam(pLength, 100);
    e.setzeParam(pHuman, 50);
    int64_t t0 = 0;
    auto ev = spiele(e, t0, 8192 * 40, 8192, 300);
    EXPECT_FALSE(an(ev, 0x99).empty());
    EXPECT_FALSE(an(ev, 0x98).empty());
    auto rest = stoppe(e, t0);
    ev.insert(ev.end(), rest.begin(), rest.end());
    pruefePaare(ev);
}

TEST(TessaroMidi, NeunzehnStufenUndWalk)
{
    TessaroKern e;
    float cents[19];
    for (int i = 0; i < 19; ++i) cents[i] = float(i * 1200.0 / 19.0);
    e.setzeTonart(60, cents, 19, 1200, 440);
    EXPECT_EQ(e.akkordStand().stufen[0], 0);
    EXPECT_EQ(e.akkordStand().stufen[1], 6);  // 400 cents: 378.9 is nearer than 442.1
    EXPECT_EQ(e.akkordStand().stufen[2], 11); // 700 cents: 694.7
    EXPECT_EQ(TessaroKern::schrittZuNote(e.tonart(), 72), 19);
    e.setzeParam(pWalk, 1);
    int64_t t0 = 0;
    const auto ev = spiele(e, t0, 6 * 48000 - 512);
    // Voice 1's first note of each cycle: one step higher per cycle, back
    // after four.
    std::vector<int64_t> hoehen;
    for (size_t i = 1; i < ev.size(); ++i)
        if (ev[i].status == 0x91 && ev[i].zeit % 48000 == 0) {
            const int bend = (ev[i - 1].d1 | (ev[i - 1].d2 << 7)) - 8192;
            hoehen.push_back(int64_t(ev[i].d1) * 100000 + std::llround(bend * 4800000.0 / 8192.0));
        }
    ASSERT_EQ(hoehen.size(), 6u);
    for (int y = 0; y < 6; ++y)
        EXPECT_NEAR(double(hoehen[size_t(y)]), 6000000.0 + (y % 4) * 1200000.0 / 19.0, 600.0) << y;
    // The bus chord by step: root plus steps, an octave offset of periods.
    const uint8_t stufen[2] = { 60 + 3, 60 + 8 };
    e.setzeStufig(true);
    e.setzeBusAkkord(stufen, 2, -1);
    EXPECT_EQ(e.akkordStand().stufen[0], 3 - 19);
    EXPECT_EQ(e.akkordStand().stufen[1], 8 - 19);
    e.setzeBusAkkord(nullptr, 0, 2);
    EXPECT_EQ(e.akkordStand().anzahl, 3);
    EXPECT_FALSE(e.akkordStand().stufig);
}

// Voices that start one key at one pulse on the shared channel: two note-ons
// went out and one note-off, and an instrument stacking voices per key kept
// one sounding.
TEST(TessaroMidi, GemeinsamerKanalGleicheNoteZugleich)
{
    for (int rate : { 0, 2 }) {
        TessaroKern e;
        e.setzeParam(pTiling, 22);
        e.setzeParam(pWeave, 0);
        e.setzeParam(pRate, float(rate));
        e.setzeParam(pRoles, 2);
        e.setzeParam(pOut, 2);
        int64_t t0 = 0;
        auto ev = spiele(e, t0, 96000);
        ASSERT_GE(an(ev, 0x90).size(), 2u) << rate;
        auto rest = stoppe(e, t0);
        ev.insert(ev.end(), rest.begin(), rest.end());
        pruefePaare(ev);
    }
}
