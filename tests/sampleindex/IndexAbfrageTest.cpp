// Queries of an index written into a temporary folder: the drum formula, the
// two tonal passes and their preselection, one-shots, the key test, the name
// bonus, the register penalty and the single-entry transposition.
#include "IndexFixtur.h"
#include "SampleIndex.h"
#include "SampleIndexIntern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

using namespace qivvst::ohr;
using namespace indexfixtur;

namespace {

const std::vector<double> kDur = {0, 200, 400, 500, 700, 900, 1100};

// Renders pitch classes (cents above C) into the two distributions of a record:
// partials 8 cents wide in the 5-cent histogram, largest bin 255, and their
// weights summed into the nearest 50-cent bin, normalised to 1.
Satz& zeichne(Satz& s, const std::vector<double>& tonklassen)
{
    double hist[240] = {};
    double grob[24] = {};
    for (double c : tonklassen) {
        for (int b = 0; b < 240; ++b) {
            double d = std::fmod(std::abs(5.0 * b - c), 1200.0);
            d = std::min(d, 1200.0 - d);
            hist[b] += std::exp(-0.5 * (d / 8.0) * (d / 8.0));
        }
        grob[static_cast<int>(std::lround(c / 50.0)) % 24] += 1.0;
    }
    const double groesstes = *std::max_element(hist, hist + 240);
    for (int b = 0; b < 240; ++b)
        s.u8(feld::hist + b, static_cast<uint8_t>(std::lround(hist[b] / groesstes * 255.0)));
    for (int k = 0; k < 24; ++k)
        s.f(feld::grob + 4 * k, static_cast<float>(grob[k] / tonklassen.size()));
    return s;
}

std::vector<double> tonleiter(double grundCents, const std::vector<double>& stufen)
{
    std::vector<double> r;
    for (double s : stufen)
        r.push_back(std::fmod(grundCents + s, 1200.0));
    return r;
}

// A loop keyed by its file name (usable, source 2).
Satz schleife(int ton, int modus, const std::vector<double>& tonklassen)
{
    Satz s;
    s.u8(feld::klasse, 2).u8(feld::tquelle, 2).u8(feld::ton, static_cast<uint8_t>(ton)).u8(feld::tmodus, static_cast<uint8_t>(modus)).u8(feld::tkonf, 255);
    zeichne(s, tonklassen);
    return s;
}

struct Offen {
    TempOrdner t;
    std::shared_ptr<Index> idx;
    explicit Offen(const std::vector<Satz>& saetze)
    {
        std::vector<Eintrag> liste(saetze.size());
        for (size_t i = 0; i < saetze.size(); ++i) {
            liste[i].pfad = "/s/" + std::to_string(i) + ".wav";
            liste[i].satz = saetze[i].b;
        }
        std::string fehler;
        if (!schreibeIndex(t.pfad(), liste, {}, 0.0, fehler))
            throw std::runtime_error(fehler);
        idx = Index::oeffnen(t.pfad(), true, fehler, nullptr);
        if (!idx)
            throw std::runtime_error(fehler);
    }
};

Regler regler(double maxHalbtoene)
{
    Regler r;
    r.maxHalbtoene = maxHalbtoene;
    return r;
}

const Treffer* finde(const std::vector<Treffer>& t, int eintrag)
{
    for (const auto& x : t)
        if (x.eintrag == eintrag)
            return &x;
    return nullptr;
}

} // namespace

TEST(IndexAbfrage, OhneZielOderRolleLeer)
{
    Offen o({schleife(0, 1, tonleiter(0, kDur)), Satz().u8(feld::klasse, 0).f(feld::dauer, 0.3f)});
    const Ziel dur{0, 1200, kDur};
    const Ziel leer{0, 1200, {}};
    EXPECT_TRUE(o.idx->rangliste(2, nullptr, 120, Regler()).empty());
    EXPECT_TRUE(o.idx->rangliste(2, &leer, 120, Regler()).empty());
    EXPECT_EQ(o.idx->rangliste(2, &dur, 120, Regler()).size(), 1u);
    for (int rolle : {-1, 11})
        EXPECT_TRUE(o.idx->rangliste(rolle, &dur, 120, Regler()).empty()) << rolle;
    for (int rolle : {3, 10}) {
        const auto a = o.idx->rangliste(rolle, nullptr, 120, Regler());
        const auto b = o.idx->rangliste(rolle, &dur, 120, Regler());
        ASSERT_EQ(a.size(), 1u);
        ASSERT_EQ(b.size(), 1u);
        EXPECT_EQ(a[0].punkte, b[0].punkte);
        EXPECT_EQ(a[0].cents, 0.0f);
    }
    // A target that cannot be divided by gives nothing, and no transposition.
    for (const Ziel& kaputt : {Ziel{0, 0, kDur}, Ziel{0, NAN, kDur}, Ziel{0, -1200, kDur}, Ziel{0, 1200, {0, NAN}},
                               Ziel{NAN, 1200, kDur}}) {
        EXPECT_TRUE(o.idx->rangliste(2, &kaputt, 120, Regler()).empty());
        double c = 5;
        EXPECT_FALSE(o.idx->verschiebung(0, 2, kaputt, c));
    }
}

TEST(IndexAbfrage, SchlagFormelUndGleichstand)
{
    auto trommel = [](float spitze, float tempo) {
        return Satz().u8(feld::klasse, 0).f(feld::dauer, 0.3f).f(feld::spitze, spitze).f(feld::tempo, tempo);
    };
    Offen o({trommel(-3, 0), trommel(-3, 0), trommel(-13, 121), trommel(-33, 90), trommel(NAN, INFINITY)});
    auto jitter = [](uint32_t i) {
        uint32_t h = i * 0x9E3779B1u;
        h ^= h >> 15;
        h *= 0x85EBCA77u;
        h ^= h >> 13;
        return h / 4294967296.0 * 0.05;
    };
    // Level, match and penalty by hand for the query tempo 120, tolerance 4 %.
    const double erwartet[5] = {
        0.45 + 0.3 * 0.5 + 0.2 * 1.0 + jitter(0) - 0.5 * 0.05,
        0.45 + 0.3 * 0.5 + 0.2 * 1.0 + jitter(1) - 0.5 * 0.05,
        0.45 + 0.3 * (1 - (1.0 / 120) / 0.2) + 0.2 * (1 - 10.0 / 30) + jitter(2),
        0.45 + 0.3 * std::max(0.0, 1 - 0.25 / 0.2) + 0.2 * 0.0 + jitter(3) - 0.5 * 0.2,
        0.45 + 0.3 * 0.5 + 0.2 * 0.0 + jitter(4) - 0.5 * 0.05, // non-finite peak and tempo count as none
    };
    const auto a = o.idx->rangliste(3, nullptr, 120, Regler());
    ASSERT_EQ(a.size(), 5u);
    for (const auto& t : a)
        EXPECT_NEAR(t.punkte, std::clamp(erwartet[t.eintrag], 0.0, 1.0), 1e-6) << t.eintrag;
    for (size_t k = 1; k < a.size(); ++k)
        EXPECT_GE(a[k - 1].punkte, a[k].punkte);
    // The two equal drums come in their tie-breaker order, on every run.
    const auto pos = [&a](int e) { return std::find_if(a.begin(), a.end(), [e](const Treffer& t) { return t.eintrag == e; }) - a.begin(); };
    EXPECT_EQ(pos(0) < pos(1), jitter(0) > jitter(1));
    const auto b = o.idx->rangliste(3, nullptr, 120, Regler());
    for (size_t k = 0; k < a.size(); ++k)
        EXPECT_EQ(a[k].eintrag, b[k].eintrag);
    // Without a query tempo: match 0.5 and no penalty.
    const auto c = o.idx->rangliste(3, nullptr, 0, Regler());
    EXPECT_NEAR(finde(c, 2)->punkte, 0.45 + 0.15 + 0.2 * (2.0 / 3) + jitter(2), 1e-6);
}

TEST(IndexAbfrage, VerschiebungUmEinenHalbton)
{
    const Ziel dur{0, 1200, kDur};
    Offen o({schleife(0, 1, tonleiter(0, kDur)), schleife(1, 1, tonleiter(100, kDur))});
    const auto t = o.idx->rangliste(2, &dur, 0, regler(1));
    const Treffer* c = finde(t, 0);
    const Treffer* cis = finde(t, 1);
    ASSERT_TRUE(c && cis);
    EXPECT_EQ(c->cents, 0.0f);
    EXPECT_EQ(cis->cents, -100.0f);
    // The same shape one semitone up: only the distance term differs.
    EXPECT_NEAR(cis->punkte, c->punkte - 0.03, 1e-5);
    EXPECT_GT(c->punkte, 0.5f);

    double cents = 0;
    ASSERT_TRUE(o.idx->verschiebung(1, 2, dur, cents));
    EXPECT_EQ(cents, -100.0);
    EXPECT_FALSE(o.idx->verschiebung(1, 3, dur, cents));
    EXPECT_FALSE(o.idx->verschiebung(2, 2, dur, cents));
    EXPECT_FALSE(o.idx->verschiebung(-1, 2, dur, cents));
    EXPECT_FALSE(o.idx->verschiebung(1, 2, Ziel{0, 1200, {}}, cents));

    // Only shift 0 with no transposition allowed: C sharp then fails the key test.
    const auto null = o.idx->rangliste(2, &dur, 0, regler(0));
    ASSERT_EQ(null.size(), 1u);
    EXPECT_EQ(null[0].eintrag, 0);
    EXPECT_EQ(null[0].cents, 0.0f);
}

TEST(IndexAbfrage, VerschiebungOhneNutzbareTonart)
{
    Satz ohne = zeichne(Satz().u8(feld::klasse, 2), tonleiter(0, kDur));
    Offen o({ohne});
    double cents = 0;
    EXPECT_FALSE(o.idx->verschiebung(0, 2, Ziel{0, 1200, kDur}, cents));
    const Ziel dur{0, 1200, kDur};
    EXPECT_TRUE(o.idx->rangliste(2, &dur, 0, Regler()).empty()) << "filtered without a key";
    Regler alle;
    alle.ohneTonartFilter = 1;
    EXPECT_EQ(o.idx->rangliste(2, &dur, 0, alle).size(), 1u);
}

TEST(IndexAbfrage, EinzeltoeneAufDieNaechsteStufe)
{
    auto ton = [](float f0, float lage) {
        return Satz().u8(feld::klasse, 1).f(feld::f0, f0).f(feld::stab, 10).f(feld::lage, lage);
    };
    const Ziel dur{0, 1200, kDur};
    Offen o({ton(62, 62), ton(61.5f, 61.5f), ton(58, 70), ton(58, 60), ton(NAN, 60)});
    // Any role, no transposition: D sits on a step, 61.5 on none.
    const auto any = o.idx->rangliste(6, &dur, 0, regler(0));
    ASSERT_TRUE(finde(any, 0));
    EXPECT_EQ(finde(any, 0)->cents, 0.0f);
    EXPECT_NEAR(finde(any, 0)->punkte, 1.0 - 0.1 * 0.1, 1e-6);
    EXPECT_FALSE(finde(any, 1));
    // Tone moves to the root only: B flat up 200 cents. With its register at 70
    // the top is 72, five semitones over the limit: 0.15 less.
    const auto tone = o.idx->rangliste(5, &dur, 0, regler(2));
    const Treffer* hoch = finde(tone, 2);
    const Treffer* tief = finde(tone, 3);
    ASSERT_TRUE(hoch && tief);
    EXPECT_EQ(hoch->cents, 200.0f);
    const double ohneStrafe = 1.0 - 0.6 * 200 / 200 - 0.1 * 0.1;
    EXPECT_NEAR(tief->punkte, ohneStrafe, 1e-6);
    EXPECT_NEAR(hoch->punkte, ohneStrafe - 0.15, 1e-6);
    EXPECT_EQ(finde(tone, 0)->cents, -200.0f); // D down to the root
    // A non-finite fundamental counts as none: the entry goes by its histogram
    // (and, with no key of its own, only without the key filter).
    EXPECT_FALSE(finde(o.idx->rangliste(6, &dur, 0, regler(2)), 4));
    Regler alle = regler(2);
    alle.ohneTonartFilter = 1;
    const auto ohneFilter = o.idx->rangliste(6, &dur, 0, alle);
    const Treffer* nan = finde(ohneFilter, 4);
    ASSERT_TRUE(nan);
    EXPECT_EQ(std::fmod(nan->cents, 5.0f), 0.0f);
}

// A damaged record's huge finite fundamental ends the query (the nearest-step
// search once counted in steps too small to move it), and what it gives is in range.
TEST(IndexAbfrage, RiesigerGrundtonEndetDieAbfrage)
{
    const Ziel dur{0, 1200, kDur};
    Offen o({Satz().u8(feld::klasse, 1).f(feld::f0, 3e38f).f(feld::stab, 10).f(feld::lage, 60),
             Satz().u8(feld::klasse, 1).f(feld::f0, -1e30f).f(feld::stab, 10).f(feld::lage, 60),
             Satz().u8(feld::klasse, 1).f(feld::f0, 62).f(feld::stab, 10).f(feld::lage, 62)});
    for (int rolle : {5, 6}) {
        const auto t = o.idx->rangliste(rolle, &dur, 0, regler(2));
        EXPECT_TRUE(finde(t, 2)) << rolle;
        for (const Treffer& x : t)
            EXPECT_TRUE(std::isfinite(x.cents) && x.punkte >= 0.0f && x.punkte <= 1.0f) << rolle;
    }
}

TEST(IndexAbfrage, TonartTestUndLockerung)
{
    Offen o({schleife(2, 1, tonleiter(200, kDur)), schleife(0, 1, tonleiter(0, kDur)), schleife(9, 2, tonleiter(900, {0, 200, 300, 500, 700, 800, 1000}))});
    const Ziel dur{0, 1200, kDur};
    const Ziel penta{0, 1200, {0, 200, 400, 700, 900}};
    Rechner r(*o.idx, &dur, 0, Regler());
    EXPECT_FALSE(r.passtTon(0, 0));
    EXPECT_TRUE(r.passtTon(0, -200));
    EXPECT_TRUE(r.passtTon(1, 0));
    EXPECT_TRUE(r.passtTon(2, 0)); // A minor has the degrees of C major
    EXPECT_FALSE(r.passtTon(1, 100));
    r.gelockert = true;
    EXPECT_TRUE(r.passtTon(0, 0));
    Rechner p(*o.idx, &penta, 0, Regler());
    EXPECT_TRUE(p.passtTon(1, 0));
    EXPECT_FALSE(p.passtTon(0, 0));
    // Octave-free targets skip the test.
    const Ziel bp{0, 1900, {0, 300, 600}};
    Rechner b(*o.idx, &bp, 0, Regler());
    EXPECT_TRUE(b.passtTon(0, 0));

    // Every candidate fails at the allowed shifts: the relaxed run stands.
    Offen nurD({schleife(2, 1, tonleiter(200, kDur))});
    const auto t = nurD.idx->rangliste(2, &dur, 0, regler(0));
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].eintrag, 0);
    EXPECT_EQ(t[0].cents, 0.0f);
    // Non-octave targets run through register bands.
    EXPECT_FALSE(o.idx->rangliste(2, &bp, 0, regler(12)).empty());
}

TEST(IndexAbfrage, NamensBonus)
{
    // nkey 0 (C), mode in bits 0-1, hint in bits 2-3.
    auto mitName = [](int modus, int hinweis) {
        return Satz().u8(feld::klasse, 2).u8(feld::nkey, 0).u8(feld::nmode, static_cast<uint8_t>(modus | (hinweis << 2)));
    };
    Offen o({mitName(1, 1), mitName(0, 1), mitName(1, 2), mitName(1, 0),
             Satz().u8(feld::klasse, 2).u8(feld::nkey, 0).u8(feld::nmode, 1).u8(feld::tquelle, 1).u8(feld::tkonf, 204)
                 .u8(feld::ton, 0).u8(feld::tmodus, 1),
             Satz().u8(feld::klasse, 2)});
    const Ziel dur{0, 1200, kDur};
    Rechner r(*o.idx, &dur, 0, Regler());
    struct Fall {
        int eintrag;
        double verschiebung;
        double bonus;
    };
    const Fall faelle[] = {
        {0, 0, 0.08},                 // all eight hits
        {0, 100, 2.0 / 8 * 0.08},     // C sharp major: only F and B sharp match
        {0, 700, 7.0 / 8 * 0.08},     // G major: F sharp misses
        {1, 0, 0.08 * 0.5},           // root only, no mode
        {2, 0, 0.0},                  // the audio contradicts the name
        {3, 0, 0.08 * 0.7},           // no hint
        {4, 0, 0.08 * 0.8 * 0.7},     // the usable audio key, confidence 0.8
        {5, 0, 0.0},                  // no name key
    };
    for (const auto& f : faelle) {
        const double b = r.nameBonus(f.eintrag, f.verschiebung);
        EXPECT_NEAR(b, f.bonus, 1e-9) << f.eintrag << " " << f.verschiebung;
        EXPECT_LE(b, 0.08);
    }
    Regler aus;
    aus.mitNamen = 0;
    Rechner ohne(*o.idx, &dur, 0, aus);
    EXPECT_EQ(ohne.nameBonus(0, 0), 0.0);
}

TEST(IndexAbfrage, VorauswahlDerBesten300MitGleichstand)
{
    // A: best coarse distribution, poor histogram; B: 50 tied at the 300th coarse
    // score, good histogram; C: a little worse coarse, good histogram. Only what
    // reaches the fine pass can score there, so no C may be a hit.
    auto satz = [](double grobC, int histBin) {
        Satz s = Satz().u8(feld::klasse, 2).u8(feld::tquelle, 2).u8(feld::ton, 0).u8(feld::tmodus, 1).u8(feld::hist, 0);
        s.u8(feld::hist + histBin, 255);
        s.f(feld::grob, static_cast<float>(grobC)).f(feld::grob + 4, static_cast<float>(1 - grobC));
        return s;
    };
    std::vector<Satz> alle;
    std::set<int> b, c;
    // 250 A, 50 B, 200 C, interleaved.
    for (int i = 0; i < 500; ++i) {
        const int r = i % 10;
        if (r < 5) {
            alle.push_back(satz(1.0, 10));
        } else if (r == 5) {
            b.insert(i);
            alle.push_back(satz(0.8, 0));
        } else {
            c.insert(i);
            alle.push_back(satz(0.7, 0));
        }
    }
    ASSERT_EQ(b.size(), 50u);
    ASSERT_EQ(c.size(), 200u);
    Offen o(alle);
    const Ziel dur{0, 1200, kDur};
    const auto t = o.idx->rangliste(2, &dur, 0, regler(0));
    ASSERT_EQ(t.size(), 64u);
    std::set<int> gesehen;
    for (const auto& x : t) {
        EXPECT_EQ(c.count(x.eintrag), 0u) << x.eintrag;
        gesehen.insert(x.eintrag);
    }
    for (int i : b)
        EXPECT_EQ(gesehen.count(i), 1u) << i;
}

TEST(IndexAuswahl, GewichteteWahlOhneWiederholung)
{
    const std::vector<Treffer> fuenf = {{10, 1.0f, 0}, {11, 0.5f, 0}, {12, 0.5f, 0}, {13, 0.0f, 0}, {14, 0.0f, 0}};
    int aufrufe = 0;
    auto zaehle = [&aufrufe](int) {
        ++aufrufe;
        return true;
    };
    {
        Auswahl a(1);
        const auto vorher = a.zufall;
        EXPECT_EQ(waehleAusRangliste({}, {}, a, 40, zaehle).eintrag, -1);
        EXPECT_EQ(waehleAusRangliste(fuenf, {10, 11, 12, 13, 14}, a, 40, zaehle).eintrag, -1);
        EXPECT_EQ(aufrufe, 0);
        EXPECT_TRUE(a.zufall == vorher) << "no number drawn";
    }
    {
        Auswahl a(2);
        EXPECT_EQ(waehleAusRangliste(fuenf, {}, a, 1, zaehle).eintrag, 10);
        EXPECT_EQ(waehleAusRangliste(fuenf, {}, a, 1, zaehle).eintrag, 11);
        EXPECT_EQ(waehleAusRangliste(fuenf, {11}, a, 1, zaehle).eintrag, 12);
        EXPECT_EQ(a.zuletzt, (std::vector<int32_t>{10, 11, 12}));
        // All recent: drawn as if none were.
        const std::vector<Treffer> zwei = {{10, 1.0f, 0}, {11, 0.5f, 0}};
        EXPECT_EQ(waehleAusRangliste(zwei, {}, a, 1, zaehle).eintrag, 10);
    }
    {
        // A test that rejects everything sees each of at most 64 hits once.
        std::vector<Treffer> viele;
        for (int i = 0; i < 100; ++i)
            viele.push_back({i, 0.5f, 0});
        Auswahl a(3);
        std::set<int> gefragt;
        int n = 0;
        EXPECT_EQ(waehleAusRangliste(viele, {}, a, 100, [&](int e) {
                      gefragt.insert(e);
                      ++n;
                      return false;
                  }).eintrag,
                  -1);
        EXPECT_EQ(n, 64);
        EXPECT_EQ(gefragt.size(), 64u);
        EXPECT_TRUE(a.zuletzt.empty());
    }
    {
        // 17 accepted picks: the first is forgotten and may come again.
        std::vector<Treffer> liste;
        for (int i = 0; i < 17; ++i)
            liste.push_back({i, 1.0f - i * 0.01f, 0});
        Auswahl a(4);
        for (int k = 0; k < 17; ++k)
            EXPECT_EQ(waehleAusRangliste(liste, {}, a, 1, zaehle).eintrag, k);
        EXPECT_EQ(a.zuletzt.size(), 16u);
        EXPECT_EQ(a.zuletzt.front(), 1);
        EXPECT_EQ(waehleAusRangliste(liste, {}, a, 1, zaehle).eintrag, 0);
    }
    {
        // Frequencies follow score squared plus 0.001 (with nothing remembered).
        Auswahl a(5);
        int zahl[5] = {};
        constexpr int kZuege = 20000;
        for (int k = 0; k < kZuege; ++k) {
            a.zuletzt.clear();
            const auto t = waehleAusRangliste(fuenf, {}, a, 40, zaehle);
            ++zahl[t.eintrag - 10];
        }
        const double w[5] = {1.001, 0.251, 0.251, 0.001, 0.001};
        const double summe = 1.505;
        for (int k = 0; k < 5; ++k)
            EXPECT_NEAR(zahl[k] / double(kZuege), w[k] / summe, 0.02) << k;
    }
    // The default seed comes from the random device: two generators differ.
    Auswahl x, y;
    EXPECT_FALSE(x.zufall == y.zufall);
}
