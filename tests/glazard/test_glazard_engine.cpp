// The Glazard frame engine through its factory at 48000 Hz: transform,
// transparency and latency, tilt, slot rules, carrier, LFO, sanitising,
// display and the audio thread's allocations.
#include "Allokzaehler.h"
#include "GlazardEffekt.h"
#include "Hilfe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace glazardtest;

namespace {

constexpr int kGroesse = 20, kTilt = 21, kMix = 23, kAusgang = 24;
int typ(int s) { return s * 5; }
int pA(int s) { return s * 5 + 1; }
int pB(int s) { return s * 5 + 2; }
int pC(int s) { return s * 5 + 3; }
int pMix(int s) { return s * 5 + 4; }
int lfoRate(int s) { return 25 + 2 * s; }
int lfoTiefe(int s) { return 26 + 2 * s; }

std::unique_ptr<glazard::GlazardEffekt> leer(int groesse)
{
    auto e = glazard::macheGlazard();
    for (int s = 0; s < 4; ++s) e->setzeParam(typ(s), 0);
    e->setzeParam(kGroesse, float(groesse));
    e->vorbereiten(1024);
    return e;
}

struct Stereo {
    std::vector<float> l, r;
};

// Renders in blocks of `block` samples; the same input on both channels unless r is given.
Stereo spiele(glazard::GlazardEffekt& e, const std::vector<float>& ein, int block = 512,
              const std::vector<float>* rechts = nullptr)
{
    Stereo o{ein, rechts ? *rechts : ein};
    for (size_t i = 0; i < ein.size(); i += size_t(block)) {
        const int n = int(std::min<size_t>(size_t(block), ein.size() - i));
        e.rechne(o.l.data() + i, o.r.data() + i, n);
    }
    return o;
}

// Error energy of out against in delayed by d and scaled by g, relative to the input, in dB.
double fehlerDb(const std::vector<float>& ein, const std::vector<float>& aus, int d, double g, size_t ab)
{
    double fehler = 0, signal = 0;
    for (size_t i = ab; i < aus.size(); ++i) {
        const double soll = g * ein[i - size_t(d)];
        fehler += (aus[i] - soll) * (aus[i] - soll);
        signal += soll * soll;
    }
    return 10 * std::log10(fehler / signal + 1e-300);
}

TEST(GlazardFft, VorUndRueckGebenDenFrameZurueck)
{
    glazard::Fft fft;
    for (int n : {1024, 2048, 4096}) {
        const auto x = rauschen(n, 1.0, uint32_t(n));
        std::vector<float> mag(size_t(n / 2 + 1)), ph(size_t(n / 2 + 1)), y(static_cast<size_t>(n));
        fft.vor(x.data(), mag.data(), ph.data(), n);
        fft.rueck(mag.data(), ph.data(), y.data(), n);
        double hoechst = 0;
        for (int i = 0; i < n; ++i) hoechst = std::max(hoechst, double(std::fabs(y[size_t(i)] - x[size_t(i)])));
        EXPECT_LT(hoechst, 1e-5) << "n " << n;
    }
}

TEST(GlazardFft, VorIstDieUnskalierteDft)
{
    glazard::Fft fft;
    const int n = 1024;
    const auto x = rauschen(n, 1.0, 7);
    std::vector<float> mag(n / 2 + 1), ph(n / 2 + 1);
    fft.vor(x.data(), mag.data(), ph.data(), n);
    for (int k : {0, 1, 2, 37, 255, 256, 511, 512}) {
        double re = 0, im = 0;
        for (int i = 0; i < n; ++i) {
            re += x[size_t(i)] * std::cos(2 * kPi * k * i / n);
            im -= x[size_t(i)] * std::sin(2 * kPi * k * i / n);
        }
        EXPECT_NEAR(mag[size_t(k)], std::hypot(re, im), 1e-3) << "bin " << k;
        if (std::hypot(re, im) > 1) {
            const double d = std::remainder(ph[size_t(k)] - std::atan2(im, re), 2 * kPi);
            EXPECT_NEAR(d, 0, 1e-4) << "bin " << k;
        }
    }
}

TEST(GlazardEngine, LeereSlotsSindDurchsichtigUmGenau4160Verzoegert)
{
    for (int g = 0; g < 3; ++g) {
        auto e = leer(g);
        const auto ein = rauschen(24000, 0.5, 11 + uint32_t(g));
        const auto aus = spiele(*e, ein, 480);
        EXPECT_LT(fehlerDb(ein, aus.l, glazard::kLatenz, 1.0, glazard::kLatenz), -100) << "Size " << g;
        EXPECT_LT(fehlerDb(ein, aus.r, glazard::kLatenz, 1.0, glazard::kLatenz), -100) << "Size " << g;
        for (int i = 0; i < glazard::kLatenz - 1; ++i) ASSERT_LT(std::fabs(aus.l[size_t(i)]), 1e-6f) << i;
    }
}

TEST(GlazardEngine, MixNullGibtDenTrockenenEingangMalAusgang)
{
    for (int g = 0; g < 3; ++g) {
        auto e = glazard::macheGlazard();  // slot 1 keeps its Smear: the wet path is not heard
        e->setzeParam(kGroesse, float(g));
        e->setzeParam(kMix, 0);
        e->setzeParam(kAusgang, -6);
        e->vorbereiten(1024);
        const auto ein = rauschen(16000, 0.5, 3);
        const auto aus = spiele(*e, ein);
        EXPECT_LT(fehlerDb(ein, aus.l, glazard::kLatenz, std::pow(10.0, -6.0 / 20), glazard::kLatenz), -120) << g;
    }
}

TEST(GlazardEngine, GroessenwechselImLaufBehaelt4160)
{
    auto e = leer(1);
    const auto ein = rauschen(48000, 0.5, 5);
    Stereo aus{ein, ein};
    const int wechsel[] = {12000, 24000, 36000};
    const int ziel[] = {2, 0, 1};
    size_t pos = 0;
    for (int w = 0; w <= 3; ++w) {
        const size_t ende = w < 3 ? size_t(wechsel[w]) : ein.size();
        for (; pos < ende; pos += 500) {
            const int n = int(std::min<size_t>(500, ende - pos));
            e->rechne(aus.l.data() + pos, aus.r.data() + pos, n);
        }
        if (w < 3) e->setzeParam(kGroesse, float(ziel[w]));
        // settled: every frame covering this stretch was made at the new size
        const size_t ab = (w == 0 ? 0 : size_t(wechsel[w - 1])) + 2 * 4096 + glazard::kLatenz;
        if (ab + 1000 < ende) {
            std::vector<float> stueck(aus.l.begin(), aus.l.begin() + long(ende));
            EXPECT_LT(fehlerDb(ein, stueck, glazard::kLatenz, 1.0, ab), -100) << "stretch " << w;
        }
    }
    EXPECT_EQ(e->groesseN(), 2048);
}

// A size change while a steady tone plays neither bumps nor dips its level:
// the windows of both sizes, which overlap without summing to one, are
// divided out, and a smaller frame fills in behind the last large ones.
TEST(GlazardEngine, GroessenwechselHaeltDenPegelEinesStehendenTons)
{
    for (auto [von, nach] : {std::pair{2, 0}, std::pair{0, 2}, std::pair{2, 1}, std::pair{1, 2}, std::pair{1, 0}, std::pair{0, 1}}) {
        auto e = leer(von);
        e->leeren();
        auto ein = sinus(72000, 1000, 0.5);
        Stereo aus{ein, ein};
        for (size_t i = 0; i < ein.size(); i += 480) {
            if (i == 24000) e->setzeParam(kGroesse, float(nach));
            e->rechne(aus.l.data() + i, aus.r.data() + i, 480);
        }
        double hoch = -100, tief = 100;
        for (size_t a = 12000; a + 480 <= aus.l.size(); a += 96) {
            const double db = 20 * std::log10(rms(aus.l, a, a + 480) / (0.5 / std::sqrt(2.0)));
            hoch = std::max(hoch, db);
            tief = std::min(tief, db);
        }
        EXPECT_LT(hoch, 0.1) << von << " to " << nach;
        EXPECT_GT(tief, -0.1) << von << " to " << nach;
    }
}

// Every preset that freezes (a Smear at 98 % and above) holds a chord that
// starts with its first sample after a clear as loud as one that comes half a
// second later: a clear leaves the freeze armed for the first sound.
TEST(GlazardEngine, FrierendePresetsHaltenAuchEinenAkkordAbSampleNull)
{
    auto pegelDb = [](int preset, int start) {
        auto e = glazard::macheGlazard();
        for (int k = 0; k < 33; ++k) e->setzeParam(k, e->preset(preset)->werte[k]);
        for (int c = 0; c < 5; ++c) e->setzeKurve(c, e->presetKurven(preset) + 64 * c);
        e->vorbereiten(512);
        e->leeren();
        std::vector<float> ein(size_t(3 * kRate), 0.0f);
        for (size_t i = size_t(start); i < ein.size(); ++i)
            for (double f : {261.63, 329.63, 392.0}) ein[i] += float(0.15 * std::sin(2 * kPi * f * double(i - size_t(start)) / kRate));
        const Stereo aus = spiele(*e, ein);
        return 20 * std::log10(rms(aus.l, ein.size() - kRate, ein.size()) + 1e-30);
    };
    auto e = glazard::macheGlazard();
    int frierend = 0;
    for (int p = 0; p < e->anzahlPresets(); ++p) {
        bool friert = false;
        for (int s = 0; s < 4; ++s)
            if (e->preset(p)->werte[typ(s)] == 1 && e->preset(p)->werte[pA(s)] >= 98) friert = true;
        if (!friert) continue;
        ++frierend;
        const double sofort = pegelDb(p, 0), spaeter = pegelDb(p, kRate / 2);
        EXPECT_GT(spaeter, -24) << e->preset(p)->name;
        EXPECT_NEAR(sofort, spaeter, 3) << e->preset(p)->name;
    }
    EXPECT_GE(frierend, 3);
}

TEST(GlazardEngine, TiltHebt2000HzUm6dBUndBehandeltTiefeBinsAls20Hz)
{
    {
        auto e = leer(2);
        e->setzeParam(kTilt, 6);
        e->vorbereiten(1024);
        const auto ein = sinus(48000, 2000, 0.1);
        const auto aus = spiele(*e, ein);
        const double db = 20 * std::log10(rms(aus.l, 20000, 48000) / rms(ein, 20000, 48000));
        EXPECT_NEAR(db, 6.0, 0.05);
    }
    {
        // at 4096 points bins 0 and 1 (0 and 11.7 Hz) carry all of a constant input
        auto e = leer(2);
        e->setzeParam(kTilt, 6);
        e->vorbereiten(1024);
        const std::vector<float> ein(48000, 0.25f);
        const auto aus = spiele(*e, ein);
        const double db = 20 * std::log10(rms(aus.l, 20000, 48000) / 0.25);
        EXPECT_NEAR(db, 6 * std::log2(20.0 / 1000.0), 0.01);
        EXPECT_NEAR(db, -33.9, 0.05);
    }
}

// Bin Delay at A 100 % echoes about 0.7 s later. Half a second of tone, then
// silence until the analysis has let go of it, then the change; what comes
// back afterwards is only what the line recorded of the tone.
double echoNachTon(glazard::GlazardEffekt& e, const std::function<void()>& beimStopp)
{
    spiele(e, sinus(24000, 1000, 0.5));
    spiele(e, std::vector<float>(8192, 0.0f));
    beimStopp();
    const auto aus = spiele(e, std::vector<float>(72000, 0.0f));
    return rms(aus.l, glazard::kLatenz + 14400, glazard::kLatenz + 48000);
}

TEST(GlazardEngine, SlotMitMixHoechstensEinPromilleWirdUebersprungen)
{
    struct Fall {
        float mix;
        bool echo;
    };
    for (const Fall fall : {Fall{0.05f, false}, Fall{0.1f, false}, Fall{0.2f, true}}) {
        auto e = leer(1);
        e->setzeParam(typ(0), 2);
        e->setzeParam(pA(0), 100);
        e->setzeParam(pB(0), 0);
        e->setzeParam(pC(0), 0);
        e->setzeParam(pMix(0), fall.mix);
        e->vorbereiten(1024);
        const double r = echoNachTon(*e, [&] { e->setzeParam(pMix(0), 100); });
        if (fall.echo) EXPECT_GT(r, 0.05) << fall.mix;
        else EXPECT_LT(r, 1e-5) << fall.mix;
    }
}

TEST(GlazardEngine, TypwechselLeertNurDenNeuGewaehltenBlock)
{
    struct Fall {
        int wechselSlot;  // -1: no change
        bool echo;
    };
    // slot 1 Smear at A 0 (no change), slot 2 Bin Delay
    for (const Fall fall : {Fall{-1, true}, Fall{0, true}, Fall{1, false}}) {
        auto e = leer(1);
        e->setzeParam(typ(0), 1);
        e->setzeParam(pA(0), 0);
        e->setzeParam(pC(0), 0);
        e->setzeParam(typ(1), 2);
        e->setzeParam(pA(1), 100);
        e->setzeParam(pB(1), 0);
        e->setzeParam(pC(1), 0);
        e->vorbereiten(1024);
        const int alt = fall.wechselSlot == 0 ? 1 : 2;
        const double r = echoNachTon(*e, [&] {
            if (fall.wechselSlot < 0) return;
            e->setzeParam(typ(fall.wechselSlot), 8);
            std::vector<float> l(2048, 0.0f), rr(2048, 0.0f);
            e->rechne(l.data(), rr.data(), 2048);
            e->setzeParam(typ(fall.wechselSlot), float(alt));
        });
        if (fall.echo) EXPECT_GT(r, 0.05) << fall.wechselSlot;
        else EXPECT_LT(r, 1e-5) << fall.wechselSlot;
    }
}

TEST(GlazardEngine, VocoderMitMixNullSchaltetDenTraegerAbUndStartetLeer)
{
    auto e = leer(1);
    e->setzeParam(typ(1), 14);
    e->setzeParam(pMix(1), 100);
    e->vorbereiten(1024);
    const int hop = 512;
    std::vector<float> l(hop), r(hop);
    auto hopWeiter = [&] {
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(r.begin(), r.end(), 0.0f);
        e->rechne(l.data(), r.data(), hop);
    };
    auto traegerSumme = [&] {
        const auto& k = e->kontext();
        double s = 0;
        for (int i = 0; i < 1025; ++i) s += k.traegerMag[i];
        return s;
    };
    hopWeiter();
    ASSERT_TRUE(e->traegerAn());
    ASSERT_NE(e->kontext().traegerMag, nullptr);
    EXPECT_EQ(traegerSumme(), 0.0);  // the ring was cleared when the carrier came on
    for (int i = 0; i < 20; ++i) hopWeiter();
    EXPECT_GT(traegerSumme(), 1.0);  // the default chord C-E-G plays
    EXPECT_EQ(e->kontext().akkordAnzahl, 3);

    e->setzeParam(pMix(1), 0);
    for (int i = 0; i < 30; ++i) hopWeiter();
    EXPECT_FALSE(e->traegerAn());
    EXPECT_EQ(e->kontext().traegerMag, nullptr);
    EXPECT_EQ(e->kontext().traegerFreq, nullptr);

    e->setzeParam(pMix(1), 100);
    hopWeiter();
    ASSERT_TRUE(e->traegerAn());
    EXPECT_EQ(traegerSumme(), 0.0);
    hopWeiter();
    EXPECT_GT(traegerSumme(), 0.0);
}

TEST(GlazardEngine, LfoTiefeHundertBeiAFuenfzigFaehrtAUeberNullBisEins)
{
    auto e = leer(1);
    e->setzeParam(pA(0), 50);
    e->setzeParam(lfoRate(0), 2);  // a quarter bar: 0.5 s at 120 BPM
    e->setzeParam(lfoTiefe(0), 100);
    e->setzeParam(pA(1), 50);      // slot 2 without depth stays put
    e->vorbereiten(1024);
    std::vector<float> l(512), r(512);
    float lo = 1, hi = 0;
    for (int i = 0; i < 300; ++i) {
        e->rechne(l.data(), r.data(), 512);
        if (i < 30) continue;  // the depth settles
        lo = std::min(lo, e->aWirksam(0));
        hi = std::max(hi, e->aWirksam(0));
        ASSERT_EQ(e->aWirksam(1), 0.5f);
    }
    EXPECT_LT(lo, 0.01f);
    EXPECT_GT(hi, 0.99f);
}

TEST(GlazardEngine, SongzeitSetztPositionUndTempoNurWennGueltig)
{
    auto e = leer(1);
    std::vector<float> l(512), r(512);
    e->setzeSongzeit(true, 60, 8.0, 3);
    e->rechne(l.data(), r.data(), 512);  // one hop: one frame at its end
    const double sek = 512.0 / 48000;
    EXPECT_NEAR(e->kontext().songBeat, 8.0 + sek - 1024.0 / 48000, 1e-9);
    // stopped: the position is kept and runs on; bad tempo and bar are ignored
    e->setzeSongzeit(false, std::nan(""), 100.0, -1);
    e->rechne(l.data(), r.data(), 512);
    EXPECT_NEAR(e->kontext().songBeat, 8.0 + 2 * sek - 1024.0 / 48000, 1e-9);
    e->setzeSongzeit(true, 5000, 0, 4);  // clamped to 999 BPM
    e->rechne(l.data(), r.data(), 512);
    EXPECT_NEAR(e->kontext().songBeat, (sek - 1024.0 / 48000) * 999 / 60, 1e-9);
}

TEST(GlazardEngine, NichtEndlicherEingangZaehltAlsNull)
{
    auto a = glazard::macheGlazard();
    auto b = glazard::macheGlazard();
    a->vorbereiten(1024);
    b->vorbereiten(1024);
    auto ein = sinus(24000, 440, 0.3);
    auto sauber = ein;
    const float schlecht[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity()};
    for (int i = 0; i < 300; ++i) {
        ein[size_t(1000 + i * 70)] = schlecht[i % 3];
        sauber[size_t(1000 + i * 70)] = 0;
    }
    const auto x = spiele(*a, ein), y = spiele(*b, sauber);
    for (size_t i = 0; i < ein.size(); ++i) {
        ASSERT_TRUE(std::isfinite(x.l[i])) << i;
        ASSERT_EQ(x.l[i], y.l[i]) << i;
    }
}

// A block that overflows (Smear's blur squares a huge magnitude) is repaired
// bin by bin, the output stays finite and every block starts afresh: a
// frozen Smear in slot 2 takes the next input instead of what it held.
TEST(GlazardEngine, NanAusEinemBlockLeertAlleBloecke)
{
    for (bool stoss : {false, true}) {
        auto e = leer(1);
        e->setzeParam(typ(0), 1);
        e->setzeParam(pA(0), 0);
        e->setzeParam(pC(0), 50);
        e->setzeParam(typ(1), 1);
        e->setzeParam(pA(1), 100);
        e->vorbereiten(1024);
        std::vector<float> ein = sinus(48000, 1000, 0.3);
        const auto zwei = sinus(48000, 3000, 0.3);
        ein.insert(ein.end(), zwei.begin(), zwei.end());
        if (stoss) ein[60000] = 1e26f;
        const auto aus = spiele(*e, ein);
        for (float v : aus.l) ASSERT_TRUE(std::isfinite(v));
        const size_t a = 60000 + glazard::kLatenz + 10000, b = a + 20000;
        const double p1 = pegel(aus.l, a, b, 1000), p3 = pegel(aus.l, a, b, 3000);
        if (stoss) EXPECT_GT(p3, 10 * p1) << p1 << " " << p3;
        else EXPECT_GT(p1, 10 * p3) << p1 << " " << p3;
    }
}

TEST(GlazardEngine, AnzeigeDatenMitUndOhneGroesse)
{
    auto e = leer(2);
    std::vector<float> l = sinus(16384, 1000, 0.5), r = l;
    e->rechne(l.data(), r.data(), 16384);
    float aus[100];
    EXPECT_EQ(e->anzeigeDaten(aus, 97), 97);
    EXPECT_EQ(aus[96], 4096.0f);
    const float spitze = *std::max_element(aus, aus + 96);
    EXPECT_NEAR(spitze, 20 * std::log10(0.5), 1.5);  // a sine of amplitude A reads about A
    EXPECT_EQ(e->anzeigeDaten(aus, 10), 10);
    EXPECT_EQ(e->anzeigeDaten(aus, 200), 97);
    EXPECT_EQ(e->anzeigeDaten(aus, 0), 0);
    EXPECT_EQ(e->anzeigeDaten(nullptr, 97), 0);
    e->leeren();
    EXPECT_EQ(e->anzeigeDaten(aus, 96), 96);
    EXPECT_EQ(aus[40], -120.0f);
}

TEST(GlazardEngine, ParameterWerdenGeklemmtUndGelesen)
{
    auto e = glazard::macheGlazard();
    EXPECT_STREQ(e->name(), "Glazard");
    EXPECT_EQ(e->anzahlParam(), 33);
    EXPECT_STREQ(e->param(40)->id, "s4_lfo_tiefe");
    EXPECT_STREQ(e->param(-3)->id, "s1_typ");
    float v = 0;
    EXPECT_TRUE(e->leseParam(0, v));
    EXPECT_EQ(v, 1.0f);  // slot 1 starts with Smear
    e->setzeParam(kAusgang, 99);
    EXPECT_TRUE(e->leseParam(kAusgang, v));
    EXPECT_EQ(v, 12.0f);
    e->setzeParam(kTilt, -99);
    EXPECT_TRUE(e->leseParam(kTilt, v));
    EXPECT_EQ(v, -6.0f);
    e->setzeParam(33, 1);
    EXPECT_FALSE(e->leseParam(33, v));
    EXPECT_FALSE(e->leseParam(-1, v));
}

// One case per block type through the whole engine: the signal runs through
// an empty slot first, then the block is switched in (so the output phases
// start from the analysis, as when a user turns a block on), then a property
// of the output is checked.
TEST(GlazardEngine, JederBlockImGanzenEngine)
{
    struct Fall {
        const char* name;
        int typ;
        float a, b, c;
        std::function<std::vector<float>()> signal;
        std::function<void(const Stereo&, const std::vector<float>&)> pruefe;
    };
    const size_t ab = glazard::kLatenz + 24000, bis = ab + 24000;
    auto sinus1k = [] { return sinus(72000, 1000, 0.2); };
    auto durchsichtig = [&](const Stereo& o, const std::vector<float>& ein) {
        std::vector<float> stueck(o.l.begin(), o.l.begin() + long(bis));
        EXPECT_LT(fehlerDb(ein, stueck, glazard::kLatenz, 1.0, ab), -60);
    };
    const Fall faelle[] = {
        {"Shift up 500 Hz", 3, 75, 50, 0, sinus1k,
         [&](const Stereo& o, const std::vector<float>&) {
             // moved energy meets the target bins' own phase history, so its
             // level is not the input's; where it sits is what counts
             EXPECT_GT(pegel(o.l, ab, bis, 1500), 0.02);
             EXPECT_LT(pegel(o.l, ab, bis, 1000), 0.1 * pegel(o.l, ab, bis, 1500));
         }},
        {"Snap to A4", 5, 100, 0, 0, [] { return sinus(72000, 452, 0.2); },
         [&](const Stereo& o, const std::vector<float>&) {
             EXPECT_GT(pegel(o.l, ab, bis, 440), 0.1);
             EXPECT_LT(pegel(o.l, ab, bis, 452), 0.05);
         }},
        {"Chord in octaves", 10, 75, 100, 0, sinus1k,
         [&](const Stereo& o, const std::vector<float>&) {
             // the images take the phase history of the bins they land in, so
             // their level is not the dry one's; they must stand out of the empty bins
             const double leer = std::max(pegel(o.l, ab, bis, 1500), pegel(o.l, ab, bis, 3000));
             for (double hz : {500.0, 1000.0, 2000.0, 4000.0}) EXPECT_GT(pegel(o.l, ab, bis, hz), 10 * leer) << hz;
         }},
        {"Phase robot repeats every hop", 7, 100, 0, 0, sinus1k,
         [&](const Stereo& o, const std::vector<float>&) {
             double d = 0, e = 0;
             for (size_t i = ab; i < bis; ++i) {
                 d += std::fabs(o.l[i] - o.l[i - 512]);
                 e += std::fabs(o.l[i]);
             }
             EXPECT_GT(e, 1.0);
             EXPECT_LT(d, 1e-3 * e);  // every frame has phase 0: a buzz at the frame rate
             EXPECT_GT(std::fabs(pegel(o.l, ab, bis, 1000) - 0.2), 0.02);
         }},
        {"Scramble sorts the octave", 4, 30, 0, 100, sinus1k,
         [&](const Stereo& o, const std::vector<float>&) {
             EXPECT_GT(pegel(o.l, ab, bis, 742.2), 0.1);
             EXPECT_LT(pegel(o.l, ab, bis, 1000), 0.02);
         }},
        {"Trace keeps the loudest peak", 6, 0, 0, 0,
         [] {
             auto a = sinus(72000, 1000, 0.3), b = sinus(72000, 3000, 0.1);
             for (size_t i = 0; i < a.size(); ++i) a[i] += b[i];
             return a;
         },
         [&](const Stereo& o, const std::vector<float>&) {
             EXPECT_GT(pegel(o.l, ab, bis, 1000), 0.15);
             EXPECT_LT(pegel(o.l, ab, bis, 3000), 0.005);
         }},
        {"Crush at rest", 9, 0, 0, 0, sinus1k, durchsichtig},
        {"Dynamics at the centre", 13, 50, 50, 50, sinus1k, durchsichtig},
        {"Filter on its flat curve", 16, 100, 50, 0, sinus1k, durchsichtig},
        {"Formant at the centre", 12, 50, 50, 0, sinus1k, durchsichtig},
        {"Vocoder plays the chord", 14, 0, 50, 50, [] { return rauschen(72000, 0.2, 8); },
         [&](const Stereo& o, const std::vector<float>&) {
             EXPECT_GT(pegel(o.l, ab, bis, 261.63 * 0.99597), 3 * pegel(o.l, ab, bis, 290));
         }},
        {"Spread sweep: lows left", 11, 100, 100.0f * 2 / 3, 0, [] { return sinus(72000, 100, 0.2); },
         [&](const Stereo& o, const std::vector<float>&) {
             EXPECT_GT(pegel(o.l, ab, bis, 100), 0.2);
             EXPECT_LT(pegel(o.r, ab, bis, 100), 0.002);
         }},
        {"Spread sweep: highs right", 11, 100, 100.0f * 2 / 3, 0, [] { return sinus(72000, 15000, 0.2); },
         [&](const Stereo& o, const std::vector<float>&) {
             EXPECT_GT(pegel(o.r, ab, bis, 15000), 0.2);
             EXPECT_LT(pegel(o.l, ab, bis, 15000), 0.002);
         }},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.name);
        auto e = leer(1);
        e->setzeParam(pA(0), fall.a);
        e->setzeParam(pB(0), fall.b);
        e->setzeParam(pC(0), fall.c);
        e->vorbereiten(1024);
        const auto ein = fall.signal();
        Stereo aus{ein, ein};
        for (size_t i = 0; i < ein.size(); i += 512) {
            if (i == 12288) e->setzeParam(typ(0), float(fall.typ));
            e->rechne(aus.l.data() + i, aus.r.data() + i, int(std::min<size_t>(512, ein.size() - i)));
        }
        for (float v : aus.l) ASSERT_TRUE(std::isfinite(v));
        fall.pruefe(aus, ein);
    }
}

TEST(GlazardEngine, JederTypInAllenVierSlotsAlloziertNichts)
{
    for (int t = 1; t <= 16; ++t) {
        auto e = glazard::macheGlazard();
        for (int s = 0; s < 4; ++s) e->setzeParam(typ(s), float(t));
        e->vorbereiten(1024);
        std::vector<float> l = rauschen(2048, 0.3, uint32_t(t)), r = l;
        e->rechne(l.data(), r.data(), 2048);
        qiv::allokzaehler::Zaehlung z;
        for (int i = 0; i < 8; ++i) e->rechne(l.data(), r.data(), 1024);
        EXPECT_EQ(z.anzahl(), 0u) << "type " << t << " " << z.bericht();
        for (float v : l) ASSERT_TRUE(std::isfinite(v)) << t;
    }
}

TEST(GlazardEngine, RechneAlloziertNichtsAuchBeiGroessenUndTypwechsel)
{
    auto e = glazard::macheGlazard();
    e->vorbereiten(1024);
    std::vector<float> l = rauschen(1024, 0.3, 9), r = l;
    e->rechne(l.data(), r.data(), 1024);
    qiv::allokzaehler::Zaehlung z;
    const int typen[] = {1, 2, 8, 15, 14, 0, 3, 16};
    for (int i = 0; i < 64; ++i) {
        if (i % 8 == 0) e->setzeParam(kGroesse, float((i / 8) % 3));
        e->setzeParam(typ(i % 4), float(typen[i % 8]));
        e->rechne(l.data(), r.data(), 1024);
    }
    EXPECT_EQ(z.anzahl(), 0u) << z.bericht();
}

} // namespace
