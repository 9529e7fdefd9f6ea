// Vosk's formant kernel, ticked directly on buffers from the real front end.
#include "Voslaute.h"
#include "gen/VoskKern.h"
#include "GenKern.h"

#include "Analyse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace vl = qivtarn::voslaute;
using qivtarn::vsgen::Kern;
namespace vg = qivtarn::vsgen;

namespace {

struct Lauf {
    std::unique_ptr<vl::Silben> puffer = std::make_unique<vl::Silben>();
    std::unique_ptr<Kern> k = std::make_unique<Kern>();
    double out[vg::kAusgaben]{};

    explicit Lauf(const char* text, bool jetzt = true)
    {
        vl::textZuPuffer(text, *puffer);
        k->puffer = puffer->bloecke;
        k->p[vg::ERA] = jetzt ? 1 : 0;
        k->tick(out); // initialise, so that the next trigger counts
    }
    // Note on voice v at f Hz, singing syllable s.
    void an(int v, double f, int s = 0, double amp = 1)
    {
        k->freq[v] = f;
        k->gateAmp[v] = amp;
        k->noteAn[v] += 1;
        k->silbe = s;
        k->ausloeser += 1;
        k->gate = 1;
    }
    std::vector<float> rendere(int n, std::vector<double>* phase = nullptr)
    {
        std::vector<float> y(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            k->tick(out);
            EXPECT_EQ(out[0], out[1]);
            y[std::size_t(i)] = float(out[0]);
            if (phase) phase->push_back(out[5]);
        }
        return y;
    }
};

double spitzenbetrag(const std::vector<float>& y)
{
    double m = 0;
    for (float v : y) m = std::max(m, double(std::fabs(v)));
    return m;
}

// The strongest harmonic of f0 between lo and hi.
double staerksteHarmonische(const std::vector<float>& y, double f0, double lo, double hi)
{
    double best = 0, wert = -1;
    for (double f = std::ceil(lo / f0) * f0; f <= hi; f += f0) {
        const double m = nmtest::dtft(y, f);
        if (m > wert) wert = m, best = f;
    }
    return best;
}

} // namespace

TEST(VoskKern, OhnePufferOderAusserhalbStille)
{
    for (int fall = 0; fall < 2; ++fall) {
        Lauf l("la");
        if (fall == 0) l.k->puffer = nullptr;
        l.an(0, 220, fall == 0 ? 0 : 100); // index 100 lies beyond the buffer
        const auto y = l.rendere(4800);
        EXPECT_EQ(spitzenbetrag(y), 0.0) << fall;
    }
}

TEST(VoskKern, AhInNowFormantenUndSpektrum)
{
    Lauf l("ah");
    l.an(0, 110);
    l.rendere(9600);
    EXPECT_NEAR(l.out[2], 750, 1);
    EXPECT_NEAR(l.out[3], 1300, 1);
    EXPECT_NEAR(l.out[4], 2500, 1);
    EXPECT_EQ(l.out[5], 2); // nucleus
    const auto y = l.rendere(9600);
    EXPECT_GT(nmtest::rms(y, 0, y.size()), 0.01);
    EXPECT_NEAR(staerksteHarmonische(y, 110, 450, 1000), 750, 0.15 * 750);
    EXPECT_NEAR(staerksteHarmonische(y, 110, 1050, 1900), 1300, 0.15 * 1300);
}

TEST(VoskKern, KernHaeltSechzigMillisekunden)
{
    Lauf l("ab");
    l.an(0, 200);
    std::vector<double> ph;
    l.rendere(480, &ph); // 10 ms
    l.k->gate = 0;
    l.rendere(24000, &ph);
    int kernStart = -1, kodaStart = -1;
    for (int i = 0; i < int(ph.size()); ++i) {
        if (kernStart < 0 && ph[std::size_t(i)] == 2) kernStart = i;
        if (kodaStart < 0 && ph[std::size_t(i)] == 3) kodaStart = i;
    }
    ASSERT_GE(kernStart, 0);
    ASSERT_GT(kodaStart, kernStart);
    EXPECT_NEAR(kodaStart - kernStart, 2880, 1); // held until it exceeds 60 ms
    EXPECT_EQ(ph.back(), 0); // coda and release ran out
}

TEST(VoskKern, TempoViertelt)
{
    // "pa": onset of 45 + 12 + 45 ms.
    for (const double speed : {1.0, 4.0, 0.1}) {
        Lauf l("pa");
        l.k->p[vg::SPEED] = speed;
        l.an(0, 200);
        std::vector<double> ph;
        l.rendere(1, &ph);
        const double sigma = std::max(0.25, speed);
        // the closure's transitions: ft 5 ms, at 5 ms
        EXPECT_DOUBLE_EQ(l.k->kf, 1 - std::exp(-1 / (std::max(1.0, 5 / sigma) * 16)));
        EXPECT_DOUBLE_EQ(l.k->ka, 1 - std::exp(-1 / (std::max(1.0, 5 / sigma) * 16)));
        l.rendere(24000, &ph);
        int n = 0;
        while (ph[std::size_t(n)] == 1) ++n;
        EXPECT_NEAR(n, 102 * 48 / sigma, 3) << speed;
    }
}

TEST(VoskKern, GroesseTeiltFormanten)
{
    Lauf l("ah");
    l.k->p[vg::SIZE] = 1.4;
    l.an(0, 110);
    l.rendere(9600);
    EXPECT_NEAR(l.out[2], 750 / 1.4, 1);
    EXPECT_NEAR(l.out[3], 1300 / 1.4, 1);
    EXPECT_NEAR(l.out[4], 2500 / 1.4, 1);
    // Cascade and nasal scaled, the sixth parallel formant not.
    Lauf m("ah");
    m.an(0, 110);
    m.rendere(9600);
    EXPECT_NE(l.k->r[0].b, m.k->r[0].b);
    EXPECT_NE(l.k->rnz.b, m.k->rnz.b);
    EXPECT_EQ(l.k->rp[5].b, m.k->rp[5].b);
}

TEST(VoskKern, ObereGrenzeJeEra)
{
    // F4 of 4700 Hz: in "1980" above 4500 Hz and faded out; in "NOW" far
    // below 21600 Hz. F5 3750 × 1.4 stays as it is in NOW.
    for (const bool jetzt : {false, true}) {
        Lauf l("ah", jetzt);
        l.puffer->bloecke[vl::kSegStart + vl::kSegFloats + 3 + vl::F4] = 4700;
        l.an(0, 110);
        l.rendere(9600);
        if (jetzt) {
            EXPECT_EQ(l.k->blende[3], 1.0);
            EXPECT_EQ(l.k->blende[4], 1.0);
            // F5 at 19000 Hz puts R8 (F5 + 3300) above 21600 Hz: limited, faded out.
            Lauf h("ah", true);
            h.puffer->bloecke[vl::kSegStart + vl::kSegFloats + 3 + vl::F5] = 19000;
            h.an(0, 110);
            h.rendere(9600);
            EXPECT_EQ(h.k->blende[7], 0.0);
            EXPECT_GT(h.k->blende[5], 0.0); // R6 at 20100 Hz: fading
            EXPECT_LT(h.k->blende[5], 1.0);
            EXPECT_NEAR(h.k->r[7].b, 2 * std::exp(-3.14159265358979323846 * 600 / 48000.0) *
                                         std::cos(2 * 3.14159265358979323846 * 21600 / 48000.0), 1e-12);
        } else {
            EXPECT_EQ(l.k->blende[3], 0.0);
            EXPECT_NEAR(l.k->r[3].b, 2 * std::exp(-3.14159265358979323846 * 250 / 10000.0) *
                                         std::cos(2 * 3.14159265358979323846 * 4500 / 10000.0), 1e-12); // limited
        }
    }
}

TEST(VoskKern, OhneStimmeNurHauchUndReibung)
{
    Lauf a("ah");
    a.k->p[vg::VOICING] = 0;
    a.an(0, 150);
    EXPECT_EQ(spitzenbetrag(a.rendere(9600)), 0.0);
    Lauf s("sa");
    s.k->p[vg::VOICING] = 0;
    s.an(0, 150);
    EXPECT_GT(spitzenbetrag(s.rendere(4800)), 0.001); // the s
    Lauf h("ah");
    h.k->p[vg::VOICING] = 0;
    h.k->p[vg::BREATH] = 60;
    h.an(0, 150);
    h.rendere(2400);
    EXPECT_GT(nmtest::rms(h.rendere(4800), 0, 4800), 0.0005); // aspiration
    // Breath belongs to a sounding voice: an idle kernel stays silent.
    Lauf still("ah");
    still.k->p[vg::BREATH] = 60;
    EXPECT_EQ(spitzenbetrag(still.rendere(4800)), 0.0);
}

TEST(VoskKern, VierStimmenLautBleibenUnterEins)
{
    for (const bool jetzt : {false, true}) {
        Lauf l("ah", jetzt);
        l.k->p[vg::GAIN] = 12;
        l.k->p[vg::ENS] = 50;
        for (int v = 0; v < 4; ++v) l.an(v, 110 * (v + 1), 0, 1.0);
        const auto y = l.rendere(48000);
        EXPECT_LT(spitzenbetrag(y), 1.0);
        EXPECT_GT(spitzenbetrag(y), 0.3);
        for (float v : y) ASSERT_TRUE(std::isfinite(v));
    }
}

TEST(VoskKern, ZweiLaeufeBitgleich)
{
    for (const bool jetzt : {false, true}) {
        std::vector<float> y[2];
        double zufall[2];
        for (int r = 0; r < 2; ++r) {
            Lauf l("hello world", jetzt);
            l.k->p[vg::JITTER] = 2;
            l.k->p[vg::SHIMMER] = 10;
            l.k->p[vg::ENS] = 20;
            l.k->p[vg::BREATH] = 30;
            l.an(0, 147);
            l.an(1, 220);
            y[r] = l.rendere(24000);
            zufall[r] = double(l.k->zufall);
        }
        EXPECT_EQ(y[0], y[1]);
        EXPECT_EQ(zufall[0], zufall[1]);
    }
}

TEST(VoskKern, ResetSchweigtSofort)
{
    Lauf l("ah");
    l.an(0, 110);
    l.rendere(4800);
    l.k->reset = 1;
    l.rendere(1);
    EXPECT_EQ(l.out[5], 0);
    EXPECT_LT(l.k->st[0].pegel, 0.01); // restarted from 0
    l.k->reset = 0;
    l.k->gateAmp[0] = 0;
    const auto y = l.rendere(4800);
    EXPECT_LT(spitzenbetrag(std::vector<float>(y.begin() + 2400, y.end())), 1e-3);
}

TEST(VoskKern, SchlafenAendertNichts)
{
    // One kernel ticks every sample, the other sleeps whenever it can; under
    // flush-to-zero, as in the engine, both draw the same random numbers and
    // their samples differ by no more than the cleared residue.
    for (const bool jetzt : {false, true}) {
        qivtarn::gen::FtzSchutz ftz;
        Lauf a("la li", jetzt), b("la li", jetzt);
        int geschlafen = 0;
        std::vector<float> ya, yb;
        for (Lauf* l : {&a, &b}) {
            l->k->p[vg::BREATH] = 20;
            l->k->p[vg::ENS] = 30;
            l->k->p[vg::JITTER] = 1;
            l->k->p[vg::RELEASE] = 10; // amplitudes reach exact zero within seconds
        }
        auto schritt = [&](int bloecke) {
            for (int i = 0; i < bloecke; ++i) {
                const auto y = a.rendere(256);
                ya.insert(ya.end(), y.begin(), y.end());
                if (b.k->kannRuhen()) {
                    b.k->ruhe(256);
                    yb.insert(yb.end(), 256, 0.f);
                    ++geschlafen;
                } else {
                    const auto z = b.rendere(256);
                    yb.insert(yb.end(), z.begin(), z.end());
                }
            }
        };
        for (int ton = 0; ton < 2; ++ton) {
            for (Lauf* l : {&a, &b}) l->an(0, 196, ton);
            schritt(40);
            for (Lauf* l : {&a, &b}) l->k->gate = 0;
            schritt(40);
            for (Lauf* l : {&a, &b}) l->k->gateAmp[0] = 0; // as the engine does once idle
            schritt(900);
        }
        EXPECT_GT(geschlafen, 100) << jetzt;
        ASSERT_EQ(ya.size(), yb.size());
        double abw = 0, spitze = 0;
        for (std::size_t i = 0; i < ya.size(); ++i) {
            abw = std::max(abw, double(std::fabs(ya[i] - yb[i])));
            spitze = std::max(spitze, double(std::fabs(ya[i])));
        }
        EXPECT_LT(abw, 1e-6) << jetzt;
        EXPECT_GT(spitze, 0.01);
        EXPECT_EQ(a.k->zufall, b.k->zufall);
        EXPECT_EQ(a.k->vibPhase, b.k->vibPhase);
        // What a sleeping block leaves for the next note: the glides, voice
        // levels and the latest renewal's coefficients, bit for bit.
        for (int i = 0; i < vg::kWerte; ++i) EXPECT_EQ(a.k->cur[i], b.k->cur[i]) << i;
        for (int v = 0; v < vg::kStimmen; ++v) {
            EXPECT_EQ(a.k->st[v].pegel, b.k->st[v].pegel);
            EXPECT_EQ(a.k->st[v].sf, b.k->st[v].sf);
            EXPECT_EQ(a.k->st[v].seitNote, b.k->st[v].seitNote);
        }
        for (int r = 0; r < 8; ++r) {
            EXPECT_EQ(a.k->r[r].a, b.k->r[r].a);
            EXPECT_EQ(a.k->r[r].b, b.k->r[r].b);
            EXPECT_EQ(a.k->r[r].c, b.k->r[r].c);
        }
        EXPECT_EQ(a.k->rnp.b, b.k->rnp.b);
        EXPECT_EQ(a.k->zaehler16, b.k->zaehler16);
        EXPECT_EQ(a.k->phase10k, b.k->phase10k);
        EXPECT_EQ(a.k->rausch, b.k->rausch);
    }
}
