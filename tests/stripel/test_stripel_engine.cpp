// The Stripel engine through its factory: interface, scale mode, key,
// trigger, dry/wet, reset, safety and the audio thread's rules.
#include "Allokzaehler.h"
#include "Hilfe.h"
#include "StripelEffekt.h"
#include "StripelSkala.h"
#include "StripelTabellen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using qivtarn::StripelEffekt;

namespace {

void setze(StripelEffekt& e, const char* id, float v)
{
    const int i = e.paramIndex(id);
    ASSERT_GE(i, 0) << id;
    e.setzeParam(i, v);
}

void rendere(StripelEffekt& e, std::vector<float>& l, std::vector<float>& r)
{
    for (size_t f = 0; f < l.size(); f += 512) {
        const int n = int(std::min<size_t>(512, l.size() - f));
        e.rechne(l.data() + f, r.data() + f, n);
    }
}

std::vector<float> baender(StripelEffekt& e)
{
    std::vector<float> b(21);
    EXPECT_EQ(e.baender(b.data(), 21), 21);
    return b;
}

void einBlock(StripelEffekt& e, float wert = 0)
{
    std::vector<float> l(512, wert), r(512, wert);
    e.rechne(l.data(), r.data(), 512);
}

const float kDur[] = {0, 200, 400, 500, 700, 900, 1100};

} // namespace

TEST(StripelEngine, Schnittstelle)
{
    auto e = qivtarn::macheStripelEffekt();
    EXPECT_STREQ(e->name(), "Qiv Stripel");
    EXPECT_STREQ(qivtarn::macheStripel()->name(), "Qiv Stripel");
    ASSERT_EQ(e->anzahlParam(), 38);
    EXPECT_STREQ(e->param(0)->id, "vmode");
    EXPECT_STREQ(e->param(37)->id, "g_folgen");
    EXPECT_EQ(e->paramIndex("sstep"), 30);
    EXPECT_EQ(e->paramIndex("sste"), -1);
    EXPECT_EQ(e->paramIndex(nullptr), -1);
    EXPECT_EQ(e->paramArt(30), 1);
    EXPECT_EQ(e->paramArt(29), 2);
    EXPECT_EQ(e->paramArt(2), 0);
    EXPECT_EQ(e->paramArt(38), 0);
    EXPECT_STREQ(e->enumNamen(29)[4], "Minor Pent.");
    EXPECT_EQ(e->enumNamen(29)[8], nullptr);
    EXPECT_EQ(e->enumNamen(2), nullptr);
    EXPECT_EQ(e->enumNamen(-1), nullptr);
    EXPECT_EQ(e->anzahlPresets(), 72);

    float aus[40];
    EXPECT_EQ(e->anzeigeDaten(aus, 32), 0);
    EXPECT_EQ(e->anzeigeDaten(aus, 40), 33);
    // Nothing computed yet: the band display is all zeros.
    EXPECT_EQ(aus[12], 0.0f);
    EXPECT_EQ(aus[32], 0.0f);
    EXPECT_EQ(e->messwerte(aus, 40), 12);
    EXPECT_EQ(e->baender(aus, 3), 3);

    // Each thread has its own preset record.
    const qivtarn::PresetInfo* p = e->preset(4);
    EXPECT_STREQ(p->name, "Telephone");
    EXPECT_EQ(p->anzahl, 34);
    std::thread t([&] { EXPECT_STREQ(e->preset(7)->name, "Deep Monster"); });
    t.join();
    EXPECT_STREQ(p->name, "Telephone");
}

TEST(StripelEngine, ParameterWerdenGeklemmtNichtEndlicheVerworfen)
{
    // A NaN would pass the clamp and freeze the filters at NaN: the wet
    // part would be gone for good. Both engines must render alike.
    auto a = qivtarn::macheStripelEffekt();
    auto b = qivtarn::macheStripelEffekt();
    for (int i = 0; i < 38; ++i) {
        a->setzeParam(i, std::nanf(""));
        a->setzeParam(i, INFINITY);
        a->setzeParam(i, -INFINITY);
    }
    a->setzeParam(-1, 1);
    a->setzeParam(38, 1);
    a->setzeStimmung(std::nan(""));
    a->setzeStimmung(INFINITY);
    auto la = sptest::sprache(9600), ra = la, lb = la, rb = la;
    rendere(*a, la, ra);
    rendere(*b, lb, rb);
    EXPECT_EQ(la, lb);
    EXPECT_EQ(ra, rb);
    double summe = 0;
    for (float s : la) summe += std::fabs(s);
    EXPECT_GT(summe, 1.0);

    // Clamping to the row's range.
    a->setzeParam(a->paramIndex("cfreq"), 1e6f);
    a->setzeParam(a->paramIndex("scal"), 0);
    einBlock(*a);
    EXPECT_EQ(baender(*a)[20], 2000.0f);
}

TEST(StripelEngine, SkalenModusRastetBaenderUndTraegerEin)
{
    auto e = qivtarn::macheStripelEffekt();
    setze(*e, "scal", 1);
    setze(*e, "skind", 0);
    setze(*e, "root", 0);
    setze(*e, "g_folgen", 0);
    setze(*e, "shft", 12); // no effect in scale mode
    einBlock(*e);
    const double analyse[10] = {220.00, 329.63, 587.33, 783.99, 1174.66, 1760.00, 2349.32, 3135.96, 4698.64, 5274.04};
    auto b = baender(*e);
    for (int k = 0; k < 10; ++k) {
        EXPECT_NEAR(b[k], analyse[k], 0.01) << k;
        EXPECT_NEAR(b[10 + k], analyse[k], 0.01) << k;
    }
    EXPECT_NEAR(b[20], 110.0, 1e-4);

    setze(*e, "sstep", 2);
    einBlock(*e);
    const double synthese[10] = {261.63, 392.00, 698.46, 987.77, 1396.91, 2093.00, 2793.83, 3951.07, 5587.65, 6271.93};
    b = baender(*e);
    for (int k = 0; k < 10; ++k) {
        EXPECT_NEAR(b[k], analyse[k], 0.01) << k;
        EXPECT_NEAR(b[10 + k], synthese[k], 0.01) << k;
    }

    // Fixed mode, not following: bands at their centres, moved by the shift;
    // the carrier stays where it is set.
    setze(*e, "scal", 0);
    setze(*e, "cfreq", 115);
    einBlock(*e);
    b = baender(*e);
    EXPECT_EQ(b[0], 230.0f);
    EXPECT_NEAR(b[10], 460.0, 1e-3);
    EXPECT_NEAR(b[20], 115.0, 1e-4);
}

TEST(StripelEngine, TabelleAkkordUndKandidaten)
{
    using namespace qivtarn::stripel;
    SkalaEingang ein;
    ein.skalenModus = true;
    ein.stufen = kSkala[0];
    ein.anzahl = kSkalaN[0];
    SkalaTabelle t{};
    berechneTabelle(ein, t);
    EXPECT_EQ(t.kandidaten, 119);
    EXPECT_NEAR(t.traeger, 110.0, 1e-9);
    EXPECT_NEAR(t.terz, 1.18921, 1e-5);
    EXPECT_NEAR(t.quinte, 1.49831, 1e-5);
    EXPECT_NEAR(t.septime, 1.78180, 1e-5);
    EXPECT_EQ(t.shift, 0.0);
    for (int b = 1; b < 10; ++b) EXPECT_GT(t.analyse[b], t.analyse[b - 1]);

    // One note per octave: 230 and 320 Hz both lie nearest to C4, so the
    // upper band takes the next candidate.
    const double nurC[1] = {0};
    ein.stufen = nurC;
    ein.anzahl = 1;
    berechneTabelle(ein, t);
    EXPECT_EQ(t.kandidaten, 17);
    EXPECT_NEAR(t.analyse[0], 261.63, 0.01);
    EXPECT_NEAR(t.analyse[1], 523.25, 0.01);
    for (int b = 1; b < 8; ++b) EXPECT_NEAR(t.analyse[b], 2 * t.analyse[b - 1], 1e-6);
    // Past the top candidate the bands stay on it.
    EXPECT_EQ(t.analyse[8], t.analyse[7]);
    EXPECT_EQ(t.analyse[9], t.analyse[7]);

    // Fixed mode: the carrier is snapped only while following, the chord
    // always comes from the scale around it.
    ein = SkalaEingang{};
    ein.stufen = kSkala[0];
    ein.anzahl = 7;
    ein.traeger = 115;
    berechneTabelle(ein, t);
    EXPECT_EQ(t.traeger, 115.0);
    EXPECT_NEAR(t.terz, 1.18921, 1e-5);
    ein.folgt = true;
    berechneTabelle(ein, t);
    EXPECT_NEAR(t.traeger, 110.0, 1e-9);
}

TEST(StripelEngine, TonartFolgen)
{
    auto folgend = qivtarn::macheStripelEffekt();
    auto fest = qivtarn::macheStripelEffekt();
    for (auto* e : {folgend.get(), fest.get()}) setze(*e, "scal", 1);

    // A key on A: the same as the internal major scale with root A.
    folgend->setzeTonart(57, kDur, 7, 1200);
    setze(*fest, "root", 9);
    setze(*fest, "g_folgen", 0);
    einBlock(*folgend);
    einBlock(*fest);
    EXPECT_EQ(baender(*folgend), baender(*fest));

    // A trailing period is not a second octave; a period <= 0 keeps the root.
    const float mitOktave[] = {0, 200, 400, 500, 700, 900, 1100, 1200};
    folgend->setzeTonart(57, mitOktave, 8, 1200);
    einBlock(*folgend);
    EXPECT_EQ(baender(*folgend), baender(*fest));
    folgend->setzeTonart(57, kDur, 7, 0);
    einBlock(*folgend);
    EXPECT_EQ(baender(*folgend), baender(*fest));

    // A key of the root alone: one candidate per octave, never the root
    // twice, so the bands still take rising frequencies.
    const float nurGrund[] = {0};
    folgend->setzeTonart(57, nurGrund, 1, 1200);
    einBlock(*folgend);
    const auto b1 = baender(*folgend);
    for (int k = 1; k < 8; ++k) EXPECT_NEAR(b1[k], 2 * b1[k - 1], 1e-2) << k;

    // A minor key is followed.
    const float moll[] = {0, 200, 300, 500, 700, 800, 1000};
    folgend->setzeTonart(57, moll, 7, 1200);
    einBlock(*folgend);
    setze(*fest, "skind", 1);
    einBlock(*fest);
    EXPECT_EQ(baender(*folgend), baender(*fest));

    // The tuning offset moves everything; following off ignores the key.
    folgend->setzeStimmung(50);
    einBlock(*folgend);
    EXPECT_NEAR(baender(*folgend)[0] / baender(*fest)[0], std::exp2(50.0 / 1200.0), 1e-5);
    setze(*folgend, "g_folgen", 0);
    setze(*folgend, "root", 9);
    setze(*folgend, "skind", 1);
    einBlock(*folgend);
    EXPECT_EQ(baender(*folgend), baender(*fest));
}

TEST(StripelEngine, ZweiAusloesungenFeuernEinmal)
{
    auto e = qivtarn::macheStripelEffekt();
    setze(*e, "vcam", 1);
    setze(*e, "vdec", 6000);
    float m[12];
    einBlock(*e);
    e->messwerte(m, 12);
    EXPECT_EQ(m[11], 0.0f);
    e->ausloesen();
    e->ausloesen();
    einBlock(*e);
    e->messwerte(m, 12);
    const float e1 = m[11];
    EXPECT_GT(e1, 0.5f);
    einBlock(*e);
    e->messwerte(m, 12);
    EXPECT_LT(m[11], e1); // the second request did not fire again
    const float e2 = m[11];
    e->ausloesen();
    einBlock(*e);
    e->messwerte(m, 12);
    EXPECT_GT(m[11], e2);
    // A reset drops pending requests.
    e->ausloesen();
    e->leeren();
    einBlock(*e);
    e->messwerte(m, 12);
    EXPECT_EQ(m[11], 0.0f);
}

TEST(StripelEngine, OhneWetBleibtDerEingang)
{
    auto e = qivtarn::macheStripelEffekt();
    setze(*e, "drywet", 0);
    auto l = sptest::rauschen(4800, 0.9, 3), r = sptest::rauschen(4800, 0.9, 4);
    auto l0 = l, r0 = r;
    rendere(*e, l, r);
    EXPECT_EQ(l, l0);
    EXPECT_EQ(r, r0);
}

TEST(StripelEngine, StummeBaenderUndLautstaerke)
{
    struct Fall {
        const char* name;
        bool alleBaender;
        float vol;
    };
    const Fall faelle[] = {{"all bands at -60 dB", true, -9}, {"volume -60 in the filter bank", false, -60}};
    for (const Fall& f : faelle) {
        auto e = qivtarn::macheStripelEffekt();
        setze(*e, "vmode", 0);
        setze(*e, "cmix", 0.5f);
        setze(*e, "vol", f.vol);
        if (f.alleBaender)
            for (int b = 1; b <= 10; ++b) setze(*e, ("lv" + std::to_string(b)).c_str(), -60);
        auto l = sptest::rauschen(4800, 0.5), r = l;
        rendere(*e, l, r);
        for (size_t j = 0; j < l.size(); ++j) {
            ASSERT_EQ(l[j], 0.0f) << f.name << " " << j;
            ASSERT_EQ(r[j], 0.0f) << f.name << " " << j;
        }
    }
    // One band at -60 dB: that band alone is gone, the rest still sounds.
    auto e = qivtarn::macheStripelEffekt();
    setze(*e, "vmode", 0);
    setze(*e, "lv3", -60);
    auto l = sptest::rauschen(4800, 0.5), r = l;
    rendere(*e, l, r);
    double s = 0;
    for (float v : l) s += std::fabs(v);
    EXPECT_GT(s, 1.0);
}

TEST(StripelEngine, DryWetRampeUeber480Samples)
{
    auto e = qivtarn::macheStripelEffekt();
    setze(*e, "vmode", 0);
    for (int b = 1; b <= 10; ++b) setze(*e, ("lv" + std::to_string(b)).c_str(), -60);
    std::vector<float> l(1024, 0.5f), r(1024, 0.5f);
    e->rechne(l.data(), r.data(), 512); // first block: wet only, no ramp
    for (int j = 0; j < 512; ++j) ASSERT_EQ(l[j], 0.0f) << j;
    setze(*e, "drywet", 0);
    std::fill(l.begin(), l.end(), 0.5f);
    e->rechne(l.data(), r.data(), 1024);
    for (int j = 0; j < 480; ++j) ASSERT_NEAR(l[j], 0.5 * (j + 1) / 480.0, 1e-6) << j;
    for (int j = 480; j < 1024; ++j) ASSERT_EQ(l[j], 0.5f) << j;
}

TEST(StripelEngine, LeerenStilltDenNachhallUndBehaeltDieTonart)
{
    auto e = qivtarn::macheStripelEffekt();
    setze(*e, "scal", 1);
    setze(*e, "reso", 1);
    const float moll[] = {0, 200, 300, 500, 700, 800, 1000};
    e->setzeTonart(62, moll, 7, 1200);
    auto l = sptest::sprache(9600), r = l;
    rendere(*e, l, r);
    const auto vorher = baender(*e);

    // Without a reset the limiter still holds 110 samples of wet sound.
    auto ohne = qivtarn::macheStripelEffekt();
    setze(*ohne, "scal", 1);
    ohne->setzeTonart(62, moll, 7, 1200);
    auto lo = sptest::sprache(9600), ro = lo;
    rendere(*ohne, lo, ro);
    std::vector<float> sl(512, 0.0f), sr(512, 0.0f);
    ohne->rechne(sl.data(), sr.data(), 512);
    double rest = 0;
    for (float v : sl) rest += std::fabs(v);
    EXPECT_GT(rest, 0.0);

    e->leeren();
    std::fill(sl.begin(), sl.end(), 0.0f);
    std::fill(sr.begin(), sr.end(), 0.0f);
    e->rechne(sl.data(), sr.data(), 512);
    for (int j = 0; j < 512; ++j) {
        ASSERT_EQ(sl[j], 0.0f) << j;
        ASSERT_EQ(sr[j], 0.0f) << j;
    }
    EXPECT_EQ(baender(*e), vorher);
}

TEST(StripelEngine, ZufaelligeEinstellungenBleibenBegrenzt)
{
    // 60 s of loud noise and bursts under settings that change every block.
    auto e = qivtarn::macheStripelEffekt();
    uint32_t z = 5;
    auto zufall = [&z] {
        z = z * 1664525u + 1013904223u;
        return float(double(z) / 4294967296.0);
    };
    std::vector<float> l(512), r(512);
    float hoechste = 0;
    for (int blk = 0; blk < 60 * 48000 / 512; ++blk) {
        for (int k = 0; k < 3; ++k) {
            const int i = int(zufall() * 38) % 38;
            const auto* p = e->param(i);
            e->setzeParam(i, p->min + (p->max - p->min) * zufall());
        }
        if (blk % 50 == 0) e->ausloesen();
        if (blk % 200 == 0) e->setzeTonart(40 + int(zufall() * 40), kDur, 1 + int(zufall() * 7), 1200);
        if (blk % 997 == 0) e->leeren();
        const float pegel = (blk / 40) % 3 == 0 ? 4.0f : 0.7f;
        for (int j = 0; j < 512; ++j) {
            l[j] = pegel * (2 * zufall() - 1);
            r[j] = j % 64 == 0 ? 8.0f : pegel * (2 * zufall() - 1);
        }
        e->rechne(l.data(), r.data(), 512);
        for (int j = 0; j < 512; ++j) {
            ASSERT_TRUE(std::isfinite(l[j]) && std::isfinite(r[j])) << blk;
            hoechste = std::max({hoechste, std::fabs(l[j]), std::fabs(r[j])});
        }
    }
    EXPECT_LE(hoechste, 0.98f);
}

TEST(StripelEngine, RechnetOhneAllokationUndStelltFtzZurueck)
{
    auto e = qivtarn::macheStripelEffekt();
    auto l = sptest::rauschen(512, 0.5), r = l;
    e->rechne(l.data(), r.data(), 512);
    const uint64_t vorher = qivtarn::gen::FtzSchutz::zustand();
    const bool zaehlt = qiv::allokzaehler::wirkt();
    qiv::allokzaehler::Zaehlung zaehlung;
    for (int b = 0; b < 50; ++b) {
        e->setzeParam(b % 38, float(b % 3));
        if (b == 10) e->leeren();
        if (b == 20) e->setzeTonart(60, kDur, 7, 1200);
        if (b == 30) e->ladePreset(58);
        if (b == 40) e->ausloesen();
        e->rechne(l.data(), r.data(), 512);
    }
    if (zaehlt) {
        EXPECT_EQ(zaehlung.anzahl(), 0u) << zaehlung.bericht();
    }
    EXPECT_EQ(qivtarn::gen::FtzSchutz::zustand(), vorher);
}

TEST(StripelEngine, PresetLadenSetztDieErsten34Werte)
{
    auto e = qivtarn::macheStripelEffekt();
    setze(*e, "drywet", 0.25f);
    e->ladePreset(72);
    e->ladePreset(-1);
    e->ladePreset(58); // "Chord Choir": scale mode, seventh chord
    setze(*e, "g_folgen", 0);
    einBlock(*e);
    const auto b = baender(*e);
    EXPECT_NEAR(b[0], 220.0, 0.01);
    // "drywet" kept its value: a quarter wet keeps much of the dry input.
    auto l = std::vector<float>(512, 0.3f), r = l;
    e->rechne(l.data(), r.data(), 512);
    EXPECT_NEAR(l[0], 0.3 * std::cos(0.25 * sptest::kPi / 2), 0.02);
}

TEST(StripelEngine, TonartAusAnderemThreadKommtGanzAn)
{
    // Another thread publishes two keys in turn while blocks render: every
    // block sees one of them whole, never a mix.
    const float moll[] = {0, 200, 300, 500, 700, 800, 1000};
    const float pent[] = {0, 300, 500, 700, 1000};
    // A block whose key read fails four times uses the internal scale.
    std::vector<float> erwartet[3];
    for (int k = 0; k < 3; ++k) {
        auto ref = qivtarn::macheStripelEffekt();
        setze(*ref, "scal", 1);
        if (k == 0) ref->setzeTonart(62, moll, 7, 1200);
        if (k == 1) ref->setzeTonart(55, pent, 5, 1200);
        einBlock(*ref);
        erwartet[k] = baender(*ref);
    }
    auto e = qivtarn::macheStripelEffekt();
    setze(*e, "scal", 1);
    e->setzeTonart(62, moll, 7, 1200);
    std::atomic<bool> fertig{false};
    std::thread schreiber([&] {
        for (int i = 0; !fertig.load(); ++i) {
            if (i % 2) e->setzeTonart(55, pent, 5, 1200);
            else e->setzeTonart(62, moll, 7, 1200);
        }
    });
    std::vector<float> l(64), r(64);
    int ganz = 0;
    for (int b = 0; b < 400; ++b) {
        e->rechne(l.data(), r.data(), 64);
        const auto jetzt = baender(*e);
        if (jetzt == erwartet[0] || jetzt == erwartet[1]) ++ganz;
        else EXPECT_EQ(jetzt, erwartet[2]) << b;
    }
    fertig = true;
    schreiber.join();
    EXPECT_GT(ganz, 0);
}
