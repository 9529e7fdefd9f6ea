// The Twangel engine called directly: the string model's reference cases,
// substeps, silence and continuity; parameters, key, transport and the page
// command; the notes of whole blocks (accent and thinning, set-up controllers,
// played notes, repeats and ties, pickups on their channels, bends, loop wrap,
// stop) and the preset table.
#include "Twangel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using twangel::TwangelKern;

namespace {

struct Ev {
    int64_t zeit;
    int status, d1, d2;
};

// Blocks of 512 at 48 kHz, 120 bpm from position 0 (24000 samples a quarter).
struct Lauf {
    TwangelKern e;
    int64_t t0 = 0;
    std::vector<Ev> alle;

    std::vector<Ev> block(int n = 512, bool spielt = true, int max = 2048)
    {
        std::vector<muster::Ereignis> aus(size_t(std::max(max, 1)));
        e.setzeTransport(spielt, 120, double(t0) / 24000.0, 4);
        const int m = e.holeMidiBlock(aus.data(), max, t0, n);
        std::vector<Ev> r;
        for (int i = 0; i < m; ++i) r.push_back({ t0 + aus[size_t(i)].versatz, aus[size_t(i)].status,
                                                  aus[size_t(i)].daten1, aus[size_t(i)].daten2 });
        alle.insert(alle.end(), r.begin(), r.end());
        t0 += n;
        return r;
    }
    void bis(int64_t ende)
    {
        while (t0 < ende) block();
    }
    std::vector<Ev> an() const
    {
        std::vector<Ev> r;
        for (const Ev& x : alle)
            if ((x.status & 0xF0) == 0x90) r.push_back(x);
        return r;
    }
};

int kernAn(const std::vector<muster::Ereignis>& aus, int m)
{
    int an = 0;
    for (int i = 0; i < m; ++i) an += (aus[size_t(i)].status & 0xF0) == 0x90;
    return an;
}

double energieNach(int form, int n, double pos, double breite, uint64_t saat, double c, double loss, double glatt,
                   std::vector<double>* zellen = nullptr)
{
    double f[32] = {};
    twangel::bildeForm(form, n, pos, breite, saat, f);
    if (zellen) zellen->assign(f, f + n);
    twangel::Saite s;
    s.zupf(n, f);
    for (int i = 0; i < 7; ++i) s.schritt(c, loss, glatt);
    return s.energie();
}

} // namespace

TEST(TwangelSaite, ReferenzFaelle)
{
    std::vector<double> z;
    EXPECT_NEAR(energieNach(0, 16, 4.8, 3.2, 0, 1.0, 0.01, 0.02, &z), 0.0883365, 1e-7);
    const double dreieck[6] = { -0.2698, -0.2698, -0.1005, 0.3228, 0.7460, 1.0 };
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(z[size_t(i)], dreieck[i], 1e-4) << i;
    EXPECT_NEAR(energieNach(3, 12, 2, 5, 0, 2.5, 0, 0.05, &z), 0.1280441, 1e-7);
    const double hammer[6] = { -0.1768, 0.4972, 1.0, 0.4972, -0.1768, -0.2344 };
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(z[size_t(i)], hammer[i], 1e-4) << i;
    EXPECT_NEAR(energieNach(5, 32, 9.7, 6, 0, 4.0, 0.02, 0.1), 0.1173336, 1e-7);
    EXPECT_NEAR(energieNach(4, 20, 0, 3, 4242, 0.4, 0.003, 0, &z), 0.2204430, 1e-7);
    double summe = 0, spitze = 0;
    for (double v : z) summe += v, spitze = std::max(spitze, std::fabs(v));
    EXPECT_NEAR(summe, 0.0, 1e-12);
    EXPECT_DOUBLE_EQ(spitze, 1.0);
}

TEST(TwangelSaite, TeilschritteLesenUndFormen)
{
    const struct {
        double c;
        int n;
        double lam;
    } faelle[] = { { 4.0, 5, 0.8 }, { 0.8, 1, 0.8 }, { 1.0, 2, 0.5 }, { 9.0, 5, 0.8 }, { 0.0, 1, 0.0 } };
    for (const auto& f : faelle) {
        double lam = -1;
        EXPECT_EQ(twangel::teilschritte(f.c, lam), f.n) << f.c;
        EXPECT_DOUBLE_EQ(lam, f.lam) << f.c;
        twangel::Saite s;
        s.schritt(f.c, 0, 0);
        EXPECT_DOUBLE_EQ(s.lambda, f.lam);
    }
    twangel::Saite s;
    const double f[4] = { 1, 2, 3, 4 };
    s.zupf(2, f); // clamped to 4 cells
    EXPECT_EQ(s.N, 4);
    EXPECT_DOUBLE_EQ(s.lesen(3.5), 2.5);  // wraps from the last cell to the first
    EXPECT_DOUBLE_EQ(s.lesen(-0.5), 2.5);
    EXPECT_DOUBLE_EQ(s.lesen(1.25), 2.25);
    EXPECT_STREQ(twangel::formName(4), "Random");
    EXPECT_STREQ(twangel::formName(-3), "Triangle");
    EXPECT_STREQ(twangel::formName(9), "Dipole");
    // Every shape: zero mean and peak 1; a shape with nothing left is all 0.
    for (int form = 0; form < 6; ++form) {
        double v[32] = {};
        twangel::bildeForm(form, 13, 11.5, 2.5, 99, v);
        double m = 0, p = 0;
        for (int j = 0; j < 13; ++j) m += v[j], p = std::max(p, std::fabs(v[j]));
        EXPECT_NEAR(m, 0.0, 1e-12) << form;
        EXPECT_DOUBLE_EQ(p, 1.0) << form;
    }
    double flach[32];
    twangel::bildeForm(1, 8, 0, 100, 1, flach); // a pulse over the whole ring
    for (int j = 0; j < 8; ++j) EXPECT_EQ(flach[j], 0.0);
}

TEST(TwangelSaite, StilleUndStetigkeit)
{
    // Strength 0: E0 is 0 and every amplitude stays 0.
    {
        TwangelKern e;
        e.setzeParam(twangel::pStr, 0);
        for (int64_t t = 0; t < 40; ++t) {
            const auto& r = e.recAt(t);
            EXPECT_FALSE(r.still);
            EXPECT_EQ(r.amp, 0.0);
        }
    }
    // Every 0 and no explicit twang: silent throughout.
    {
        TwangelKern e;
        e.setzeParam(twangel::pEvery, 0);
        EXPECT_EQ(e.tickAuto(), 0);
        EXPECT_FALSE(e.zupfFuer(5).gueltig);
        for (int64_t t = 0; t < 40; ++t) EXPECT_TRUE(e.recAt(t).still);
    }
    // One explicit twang: it rings for 4096 ticks and is silent from 4097 on.
    {
        TwangelKern e;
        e.setzeParam(twangel::pEvery, 0);
        e.setzeParam(twangel::pDamp, 0);
        e.setzeParam(twangel::pSmooth, 0);
        twangel::Zupf z;
        z.gueltig = z.explizit = true;
        z.tick = z.id = 10;
        z.pos = 0.3;
        z.staerke = 1;
        e.fuegeZupf(z);
        EXPECT_TRUE(e.recAt(9).still);
        EXPECT_DOUBLE_EQ(e.recAt(10).amp, 1.0);
        EXPECT_FALSE(e.recAt(10 + 4096).still);
        EXPECT_TRUE(e.recAt(10 + 4097).still);
        EXPECT_TRUE(e.recAt(10 + 5000).still);
        e.cursorUngueltig();
        EXPECT_FALSE(e.recAt(10 + 4096).still); // rebuilt from its twang
    }
    // A tension change while ringing: no jump in the amplitude.
    {
        TwangelKern e;
        e.setzeParam(twangel::pDamp, 0);
        e.setzeParam(twangel::pSmooth, 0);
        double vorher = 0;
        for (int64_t t = 0; t < 6; ++t) vorher = e.recAt(t).amp;
        e.setzeParam(twangel::pTension, 400);
        const double nachher = e.recAt(6).amp;
        EXPECT_NEAR(nachher, vorher, 0.02);
        EXPECT_GT(vorher, 0.9);
        EXPECT_DOUBLE_EQ(e.saite().lambda, 0.8);
    }
}

TEST(TwangelSaite, AutomatischeZupfeUndExpliziteVorrang)
{
    TwangelKern e; // Every 2 bars of 4/4 at eighths: 16 ticks
    EXPECT_EQ(e.tickAuto(), 16);
    const auto z = e.zupfFuer(-1);
    EXPECT_EQ(z.tick, -16);
    EXPECT_EQ(z.id, -1);
    EXPECT_DOUBLE_EQ(e.zupfFuer(20).pos, 0.3);
    EXPECT_DOUBLE_EQ(e.zupfFuer(20).staerke, 0.8);
    twangel::Zupf x;
    x.gueltig = x.explizit = true;
    x.tick = x.id = 16;
    x.pos = 0.75;
    x.staerke = 0.5;
    e.fuegeZupf(x);
    EXPECT_TRUE(e.zupfFuer(16).explizit); // wins over the automatic one of its tick
    EXPECT_FALSE(e.zupfFuer(15).explizit);
    EXPECT_FALSE(e.zupfFuer(32).explizit);
    // A full list drops its oldest entry.
    for (int i = 0; i < 40; ++i) {
        x.tick = x.id = 100 + i;
        e.fuegeZupf(x);
    }
    EXPECT_EQ(e.zupfAnzahl(), 32);
    EXPECT_EQ(e.zupfFuer(120).tick, 120);
    // Vary spreads position and strength of each cycle, by its seed.
    e.setzeParam(twangel::pVary, 100);
    std::set<double> orte;
    for (int64_t k = 0; k < 8; ++k) {
        const auto a = e.zupfFuer(200 * 16 + k * 16);
        orte.insert(a.pos);
        EXPECT_GE(a.staerke, 0.0);
        EXPECT_LE(a.staerke, 1.0);
        EXPECT_LE(std::fabs(a.pos - 0.3), 0.25 + 1e-12);
    }
    EXPECT_EQ(orte.size(), 8u);
}

TEST(TwangelKern, ParameterTonartTransportUndBefehl)
{
    TwangelKern e;
    const struct {
        int i;
        float v, erwartet;
    } faelle[] = { { 3, 2.6f, 3.0f }, { 1, 33.3f, 33.3f }, { 5, 1000.0f, 400.0f }, { 14, -2.5f, -3.0f },
                   { 0, 1.4f, 1.0f } };
    for (const auto& f : faelle) {
        e.setzeParam(f.i, f.v);
        EXPECT_FLOAT_EQ(e.wert(f.i), f.erwartet) << f.i;
    }
    const float vorher = e.wert(26);
    e.setzeParam(27, 1);
    e.setzeParam(2, std::numeric_limits<float>::quiet_NaN());
    e.setzeParam(2, std::numeric_limits<float>::infinity());
    EXPECT_EQ(e.wert(26), vorher);
    EXPECT_FLOAT_EQ(e.wert(2), 80.0f);
    EXPECT_EQ(TwangelKern::paramIndex("in"), 26);
    EXPECT_EQ(TwangelKern::paramIndex("nope"), -1);
    EXPECT_STREQ(TwangelKern::paramInfo(99).id, "in");
    const std::set<int> ganz { 0, 3, 9, 11, 12, 13, 14, 15, 19, 21, 24, 25, 26 };
    for (int i = 0; i < 27; ++i) EXPECT_EQ(TwangelKern::istGanz(i), ganz.count(i) == 1) << i;

    e.setzeTransport(true, 90, 3, 3);
    e.setzeTransport(true, 0.5, 8, 0.5);
    EXPECT_DOUBLE_EQ(e.holeTransport().tempo, 90);
    EXPECT_DOUBLE_EQ(e.holeTransport().schlaegeProTakt, 3);
    EXPECT_DOUBLE_EQ(e.holeTransport().ppq, 8);

    const float c[3] = { 0, 700, 400 };
    e.setzeTonart(62, c, 3, 1200, 440);
    EXPECT_EQ(e.aktuelleTonart().anzahl, 2);
    EXPECT_EQ(e.aktuelleTonart().cents[1], 700.0f);
    e.setzeFolge(true, -3);
    EXPECT_EQ(e.aktuelleTonart().grund, 69);
    EXPECT_EQ(e.aktuelleTonart().anzahl, 7);
    e.setzeFolge(false, 5);
    EXPECT_EQ(e.aktuelleTonart().grund, 60);

    const struct {
        const char* key;
        const char* wert;
        int pos;
        float staerke;
    } befehle[] = { { "twangel", "50,70", 5000, 70 }, { "twangel", "150", 10000, 100 }, { "twangel", "x", -1, 100 },
                    { "twangel", "nan,3", -1, 100 }, { "Twangel", "20", -1, 100 }, { "twangel", "-5,250", 0, 100 },
                    { "twangel", "12.34,", 1234, 100 } };
    for (const auto& b : befehle) {
        TwangelKern k;
        k.extra(b.key, b.wert);
        EXPECT_EQ(k.seitenWunsch(), b.pos) << b.wert;
        EXPECT_FLOAT_EQ(k.seitenStaerke(), b.staerke) << b.wert;
    }
}

TEST(TwangelKern, AnzeigeJson)
{
    TwangelKern e;
    const std::string frisch = e.anzeigeJson();
    EXPECT_EQ(frisch.rfind("{\"N\":16,\"nv\":1,\"e\":0.0000,\"tk\":0,\"ph\":-1.00000,\"u\":[0.0000,", 0), 0u) << frisch;
    EXPECT_NE(frisch.find("],\"d\":[0.000],\"sc\":[0.00,200.00,400.00,500.00,700.00,900.00,1100.00],\"per\":1200.00,"
                          "\"bpm\":120.00,\"vpt\":4.00}"),
              std::string::npos)
        << frisch;
    Lauf l;
    l.e.setzeParam(twangel::pVoices, 3);
    l.block();
    l.block(); // from sample 512: beat 0.0213 of a period of 8 beats
    const std::string j = l.e.anzeigeJson();
    EXPECT_NE(j.find("\"nv\":3,\"e\":1.0000,\"tk\":0,\"ph\":0.00267,"), std::string::npos) << j;
    l.block(512, false);
    EXPECT_NE(l.e.anzeigeJson().find("\"ph\":-1.00000"), std::string::npos);
}

TEST(TwangelAusgabe, AutomatischAkzentDannAusduennen)
{
    Lauf l;
    const auto erste = l.block();
    ASSERT_GE(erste.size(), 38u);
    const int cc[3] = { 101, 100, 6 };
    for (int i = 0; i < 36; ++i) {
        EXPECT_EQ(erste[size_t(i)].zeit, 0);
        EXPECT_EQ(erste[size_t(i)].status, 0xB0 + 1 + i % 12);
        EXPECT_EQ(erste[size_t(i)].d1, cc[i / 12]);
        EXPECT_EQ(erste[size_t(i)].d2, i / 12 == 2 ? 48 : 0);
    }
    l.bis(12000 * 64); // 4 cycles of 16 eighths
    const auto an = l.an();
    std::map<int64_t, Ev> proTick;
    for (const Ev& x : an) {
        EXPECT_EQ(x.zeit % 12000, 0);
        proTick[x.zeit / 12000] = x;
    }
    for (int64_t z = 0; z < 4; ++z) {
        ASSERT_TRUE(proTick.count(z * 16)) << z;
        // On the twang tick: (0.8 * 0.4 + 0.6) * 1.0 * 90 = 82.8, then the accent of 50 %.
        EXPECT_EQ(proTick[z * 16].d2, 105);
    }
    // A note exactly where the rule holds: on the twang tick, or at Floor and a
    // metric weight of at least floor(Thin * (1 - amplitude) * 4.999).
    TwangelKern frisch;
    const double thin = frisch.wert(twangel::pThin) / 100.0;
    for (int64_t t = 0; t < 64; ++t) {
        const twangel::TickRec r = frisch.recAt(t);
        const int64_t m = t % 16;
        const int gewicht = m == 0 ? 4 : (m & 1) ? 0 : __builtin_ctzll(uint64_t(m));
        const bool regel = t % 16 == 0 || (r.amp >= 0.04 && gewicht >= int(std::floor(thin * (1 - r.amp) * 4.999)));
        EXPECT_EQ(proTick.count(t) == 1, regel) << t << " " << r.amp;
    }
    // The default burst thins out before the next twang: the first half of each
    // cycle plays every eighth, the last quarter drops the off-beats.
    for (int64_t z = 0; z < 4; ++z) {
        int erste = 0, letzte = 0;
        for (int64_t t = 0; t < 8; ++t) erste += int(proTick.count(z * 16 + t));
        for (int64_t t = 12; t < 16; ++t) letzte += int(proTick.count(z * 16 + t));
        EXPECT_EQ(erste, 8) << z;
        EXPECT_LE(letzte, 2) << z;
    }
    // Channels 2..4 by tick mod 3.
    for (const auto& [t, x] : proTick) EXPECT_EQ(x.status, 0x90 + 1 + int(t % 3)) << t;

    // Over a cycle of 16 bars the decaying string keeps only the stronger places.
    Lauf lang;
    lang.e.setzeParam(twangel::pEvery, 16);
    lang.bis(12000 * 128);
    int frueh = 0, spaet = 0, ungerade = 0;
    for (const Ev& x : lang.an()) {
        const int64_t t = x.zeit / 12000;
        (t < 64 ? frueh : spaet)++;
        ungerade += t >= 64 && t % 2 == 1;
    }
    EXPECT_GT(frueh, spaet);
    EXPECT_GT(spaet, 0);
    EXPECT_EQ(ungerade, 0);
}

TEST(TwangelAusgabe, GespielteNoteUndSeitenZupf)
{
    Lauf l;
    l.e.setzeParam(twangel::pEvery, 0);
    l.block();
    EXPECT_TRUE(l.an().empty());
    l.e.midiEin(l.t0 + 100, 0x93, 66, 127); // any channel
    l.e.midiEin(l.t0 + 100, 0x80, 60, 100); // not a note-on
    l.e.midiEin(l.t0 + 100, 0x90, 61, 0);   // note-on of velocity 0
    EXPECT_EQ(l.e.eingangAnzahl(), 1);
    l.bis(12000 * 3);
    // Played at sample 612: it twangs at the next tick, 12000, at 18/24 of the string.
    const auto z = l.e.zupfFuer(1);
    ASSERT_TRUE(z.gueltig && z.explizit);
    EXPECT_EQ(z.tick, 1);
    EXPECT_DOUBLE_EQ(z.pos, 0.75);
    EXPECT_EQ(z.quelle, 66);
    EXPECT_DOUBLE_EQ(z.staerke, 0.8);
    ASSERT_FALSE(l.an().empty());
    EXPECT_EQ(l.an()[0].zeit, 12000);
    // With Note Twangel off notes are not taken.
    l.e.setzeParam(twangel::pIn, 0);
    l.e.midiEin(l.t0, 0x90, 60, 100);
    EXPECT_EQ(l.e.eingangAnzahl(), 0);
    // At most 32 notes wait for a block.
    l.e.setzeParam(twangel::pIn, 1);
    for (int i = 0; i < 40; ++i) l.e.midiEin(l.t0, 0x90, 60, 100);
    EXPECT_EQ(l.e.eingangAnzahl(), 32);
    l.block();
    EXPECT_EQ(l.e.eingangAnzahl(), 0);
    // The page's twang: at the next tick boundary.
    l.e.extra("twangel", "50,70");
    const int64_t vorher = l.t0;
    l.block();
    const auto s = l.e.zupfFuer((vorher + 12000) / 12000);
    EXPECT_EQ(s.quelle, -1);
    EXPECT_DOUBLE_EQ(s.pos, 0.5);
    EXPECT_DOUBLE_EQ(s.staerke, 0.7);
    EXPECT_EQ(l.e.seitenWunsch(), -1);
}

TEST(TwangelAusgabe, WiederholungAuslassenUndBinden)
{
    // A slow, undamped string read where it barely moves: its degree holds over ticks.
    const auto lauf = [](int repeat) {
        Lauf l;
        l.e.setzeParam(twangel::pTension, 5);
        l.e.setzeParam(twangel::pDamp, 0);
        l.e.setzeParam(twangel::pSmooth, 0);
        l.e.setzeParam(twangel::pThin, 0);
        l.e.setzeParam(twangel::pFloor, 0);
        l.e.setzeParam(twangel::pRange, 2);
        l.e.setzeParam(twangel::pRepeat, float(repeat));
        l.bis(12000 * 16);
        return std::make_pair(l.an(), l.alle);
    };
    const auto [a0, alle0] = lauf(0);
    const auto [a1, alle1] = lauf(1);
    const auto [a2, alle2] = lauf(2);
    EXPECT_EQ(a0.size(), 16u); // every tick of the cycle
    ASSERT_LT(a1.size(), a0.size());
    // Skip: no two neighbouring notes share a degree.
    for (size_t i = 1; i < a1.size(); ++i)
        if (a1[i].zeit - a1[i - 1].zeit == 12000) {
            EXPECT_NE(a1[i].d1, a1[i - 1].d1);
        }
    // Tie: the same onsets as skipping, each note held until the degree changes
    // (at most 9 ticks) plus 80 % of a tick.
    ASSERT_EQ(a2.size(), a1.size());
    std::map<int, int64_t> offen;
    int64_t laengste = 0;
    for (const Ev& x : alle2) {
        const int ch = x.status & 15;
        if ((x.status & 0xF0) == 0x90) offen[ch] = x.zeit;
        if ((x.status & 0xF0) == 0x80 && offen.count(ch)) {
            laengste = std::max(laengste, x.zeit - offen[ch]);
            offen.erase(ch);
        }
    }
    EXPECT_GT(laengste, 12000 * 2);
    EXPECT_LE(laengste, 12000 * 8 + 9600);
    EXPECT_EQ((laengste - 9600) % 12000, 0);
}

TEST(TwangelAusgabe, AbnehmerKanaeleUndBends)
{
    Lauf l;
    l.e.setzeParam(twangel::pVoices, 2);
    l.e.setzeParam(twangel::pThin, 0);
    l.e.setzeParam(twangel::pFloor, 0);
    l.bis(12000 * 16);
    std::set<int> zweite;
    for (const Ev& x : l.an()) {
        const int ch = x.status & 15;
        const int64_t t = x.zeit / 12000;
        EXPECT_TRUE(ch == 1 + t % 3 || ch == 4 + t % 3) << t << " " << ch;
        if (ch >= 4) zweite.insert(ch);
    }
    EXPECT_EQ(zweite, (std::set<int> { 4, 5, 6 })); // MIDI channels 5-7

    const auto bends = [](float snap, double a4 = 440) {
        Lauf b;
        b.e.setzeTonart(60, nullptr, 0, 1200, a4);
        b.e.setzeParam(twangel::pSnap, snap);
        b.e.setzeParam(twangel::pThin, 0);
        b.e.setzeParam(twangel::pFloor, 0);
        b.bis(12000 * 16);
        std::set<int> w;
        for (const Ev& x : b.alle)
            if ((x.status & 0xF0) == 0xE0) w.insert(x.d1 | x.d2 << 7);
        return w;
    };
    EXPECT_EQ(bends(100), (std::set<int> { 8192 })); // whole degrees of 12-tone equal steps
    EXPECT_GT(bends(0).size(), 4u);
    // Tuned a quarter tone up: Snap 100 bends every note by that much only.
    const auto gestimmt = bends(100, 440 * std::pow(2.0, 0.25 / 12.0));
    ASSERT_EQ(gestimmt.size(), 1u);
    EXPECT_EQ(*gestimmt.begin(), 8192 + 43); // round(0.25 / 48 * 8192)
}

TEST(TwangelAusgabe, SchleifeUndStopp)
{
    Lauf l;
    l.e.setzeParam(twangel::pThin, 0);
    l.e.setzeParam(twangel::pFloor, 0);
    l.e.setzeParam(twangel::pGate, 200);
    l.e.setzeSchleife(true, 1.0, 3.5); // wraps at sample 84000, inside the block at 83968
    l.bis(83968);
    l.e.midiEin(l.t0, 0x90, 66, 100); // an explicit twang, forgotten at the wrap
    const auto w = l.block();
    int aus = 0;
    for (const Ev& x : w)
        if ((x.status & 0xF0) == 0x80 && x.zeit == 84000) ++aus;
    EXPECT_GE(aus, 1);
    EXPECT_EQ(l.e.zupfAnzahl(), 0);
    // After the wrap the clock reads the loop start: the note at 84000 is tick 2, from the cycle's twang.
    bool tick2 = false;
    for (const Ev& x : w) tick2 = tick2 || ((x.status & 0xF0) == 0x90 && x.zeit == 84000 && (x.status & 15) == 3);
    EXPECT_TRUE(tick2);
    EXPECT_EQ(l.e.recAt(2).zupfTick, 0);
    // A stopped block ends what sounds, at its start.
    l.e.setzeSchleife(false, 0, 0);
    l.bis(l.t0 + 24000);
    const int64_t stopp = l.t0;
    const auto s = l.block(512, false);
    int offen = 0;
    for (const Ev& x : s) {
        EXPECT_EQ(x.status & 0xF0, 0x80);
        EXPECT_EQ(x.zeit, stopp);
        ++offen;
    }
    EXPECT_GE(offen, 1);
    EXPECT_TRUE(l.block(512, false).empty());
}

TEST(TwangelAusgabe, BudgetUndLeereBloecke)
{
    Lauf l;
    l.e.setzeParam(twangel::pRate, 5);
    l.e.setzeParam(twangel::pThin, 0);
    l.e.setzeParam(twangel::pFloor, 0);
    l.e.setzeParam(twangel::pVoices, 4);
    std::vector<muster::Ereignis> aus(64);
    l.e.setzeTransport(true, 120, 0, 4);
    EXPECT_EQ(l.e.holeMidiBlock(aus.data(), 64, 0, 0), 0);
    const int m = l.e.holeMidiBlock(aus.data(), 64, 0, 48000);
    EXPECT_EQ(m, 36); // 64 - 36 set-up - 32 held back leaves no room for a note
    const int k = l.e.holeMidiBlock(aus.data(), 64, 48000, 3000 * 8);
    EXPECT_EQ(kernAn(aus, k), 8); // 32 places: eight notes
    // A segment of more than 4096 ticks is skipped.
    EXPECT_EQ(l.e.holeMidiBlock(aus.data(), 64, 72000, 3000 * 5000), 0);
}

TEST(TwangelPresets, TafelUndWerte)
{
    ASSERT_EQ(TwangelKern::anzahlPresets(), 63);
    const char* kat[9] = { "Twangel", "Decay", "Tension", "Pickup", "Shape", "Rhythm", "Pitch", "Cycle", "Play" };
    std::set<std::vector<float>> verschieden;
    for (int i = 0; i < 63; ++i) {
        const auto& p = TwangelKern::preset(i);
        EXPECT_EQ(p.kategorie, kat[i / 7]) << i;
        ASSERT_EQ(p.werte.size(), 27u);
        verschieden.insert(p.werte);
    }
    EXPECT_EQ(verschieden.size(), 63u);
    EXPECT_EQ(TwangelKern::preset(0).name, "Classic");
    EXPECT_EQ(TwangelKern::preset(62).name, "Dark Bow");
    EXPECT_EQ(TwangelKern::preset(99).name, "Dark Bow");
    for (int i = 0; i < 27; ++i) EXPECT_EQ(TwangelKern::preset(0).werte[size_t(i)], twangel::kInfo[i].start);
    const auto wert = [](const std::string& name, const std::string& id) {
        for (int i = 0; i < 63; ++i) {
            const auto& p = TwangelKern::preset(i);
            if (p.name == name) return p.werte[size_t(TwangelKern::paramIndex(id.c_str()))];
        }
        return -999.0f;
    };
    // The telling rows: every pair, the rest at its default.
    const std::pair<const char*, const char*> fest[] = {
        { "Needle", "shape 1 width 4 str 100 tension 140 damp 30 range 10" },
        { "Long Ring", "every 8 damp 4 smooth 12 thin 30 floor 3 range 9" },
        { "Fast Orbit", "tension 380 cells 12 range 7 damp 20 rate 2 smooth 15" },
        { "Four Chord", "voices 4 spread 100 pick 5 range 5 tension 70 rate 2" },
        { "Seeded Chaos", "shape 4 range 12 seed 321 smooth 8 damp 20 every 3 tension 160" },
        { "Tied Waves", "rate 3 every 2 repeat 2 range 5 tension 50 smooth 60 gate 95 damp 12" },
        { "Free Glide", "snap 0 range 9 smooth 65 tension 50 damp 10 every 4 rate 3" },
        { "Drifting", "every 3 vary 80 shape 4 seed 12 smooth 30 damp 20 voices 2 spread 60 range 8" },
        { "Held Chord", "every 4 in 1 voices 4 spread 100 range 5 damp 15 tension 70 rate 2" },
    };
    for (const auto& [name, paare] : fest) {
        std::map<std::string, float> gesetzt;
        std::istringstream in(paare);
        std::string id;
        float v = 0;
        while (in >> id >> v) gesetzt[id] = v;
        for (int i = 0; i < 27; ++i) {
            const std::string pid = twangel::kInfo[i].id;
            const float soll = gesetzt.count(pid) ? gesetzt[pid] : twangel::kInfo[i].start;
            EXPECT_EQ(wert(name, pid), soll) << name << " " << pid;
        }
    }
    TwangelKern e;
    e.ladePreset(63);
    e.ladePreset(-1);
    EXPECT_EQ(e.wert(twangel::pVoices), 1.0f);
    e.ladePreset(26);
    EXPECT_EQ(e.wert(twangel::pVoices), 4.0f);
    EXPECT_EQ(e.wert(twangel::pPick), 5.0f);
}
