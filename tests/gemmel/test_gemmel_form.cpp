// Gemmel waveform shaping: outline, morph and polygon tables, the display
// outline and the band-limited read, checked against the geometry.
#include "GemmelInstrument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

using gemmel::GemmelInstrument;

namespace {

constexpr int N = 512;

// Runs a few control steps so that the tables follow the settings.
void steuere(GemmelInstrument& g) {
    g.vorbereiten(256); // settings reach the smoothed values at once
    float l[256], r[256];
    g.rechne(l, r, 256);
}

std::vector<double> normiert(std::vector<double> t) {
    double m = 0;
    for (double x : t) m += x;
    m /= t.size();
    double s = 0;
    for (double& x : t) {
        x -= m;
        s = std::max(s, std::fabs(x));
    }
    for (double& x : t) x = s < 1e-9 ? 0 : x / s;
    return t;
}

// The closed outline through 16 radii, linear between them.
std::vector<double> umriss(const float* r) {
    std::vector<double> t(N);
    for (int k = 0; k < N; ++k) {
        const int i = k / 32;
        const double fr = (k % 32) / 32.0;
        t[k] = r[i] + (static_cast<double>(r[(i + 1) % 16]) - r[i]) * fr;
    }
    return normiert(t);
}

// Radius of a regular S-gon of circumradius 1 with a vertex at angle 0.
std::vector<double> vieleck(int S) {
    std::vector<double> t(N);
    const double sektor = 2 * M_PI / S;
    for (int k = 0; k < N; ++k) {
        const double phi = 2 * M_PI * k / N;
        const double rest = std::fmod(phi, sektor);
        t[k] = std::cos(M_PI / S) / std::cos(rest - M_PI / S);
    }
    return t;
}

void gleich(const double* ist, const std::vector<double>& soll, double tol, const char* was) {
    double fehler = 0;
    for (int k = 0; k < N; ++k) fehler = std::max(fehler, std::fabs(ist[k] - soll[k]));
    EXPECT_LT(fehler, tol) << was;
}

void mittelfreiMitSpitzeEins(const double* t, const char* was) {
    double m = 0, s = 0;
    for (int k = 0; k < N; ++k) {
        m += t[k];
        s = std::max(s, std::fabs(t[k]));
    }
    EXPECT_NEAR(m / N, 0, 1e-12) << was;
    EXPECT_NEAR(s, 1, 1e-12) << was;
}

std::unique_ptr<GemmelInstrument> polygon(float seiten, float rundung) {
    auto g = gemmel::macheGemmel();
    g->setzeParam(3, 100);
    g->setzeParam(2, seiten);
    g->setzeParam(4, rundung);
    steuere(*g);
    return g;
}

} // namespace

TEST(GemmelForm, MorphEndsArePureOutlines) {
    auto g = gemmel::macheGemmel();
    float a[16], b[16];
    g->holeKurve(0, a);
    g->holeKurve(1, b);
    gleich(g->morphTabelle(), umriss(a), 1e-12, "morph 0 at construction");
    mittelfreiMitSpitzeEins(g->morphTabelle(), "morph 0");
    g->setzeParam(0, 100);
    steuere(*g);
    gleich(g->morphTabelle(), umriss(b), 1e-12, "morph 100");
    mittelfreiMitSpitzeEins(g->morphTabelle(), "morph 100");
    g->setzeParam(0, 50);
    steuere(*g);
    std::vector<double> mitte(N);
    const auto ta = umriss(a), tb = umriss(b);
    for (int k = 0; k < N; ++k) mitte[k] = 0.5 * ta[k] + 0.5 * tb[k];
    gleich(g->morphTabelle(), normiert(mitte), 1e-12, "morph 50");
    // The display without pull is the morph table at every fourth point.
    float anz[128];
    ASSERT_EQ(g->anzeigeDaten(anz, 128), 128);
    for (int j = 0; j < 128; ++j) EXPECT_FLOAT_EQ(anz[j], static_cast<float>(g->morphTabelle()[4 * j]));
}

TEST(GemmelForm, FlatOutlinesAreSilentTables) {
    auto g = gemmel::macheGemmel();
    const float halb[16] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
                            0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    g->setzeKurve(0, halb);
    g->setzeKurve(1, halb);
    g->setzeParam(0, 30);
    steuere(*g);
    for (int k = 0; k < N; ++k) ASSERT_EQ(g->morphTabelle()[k], 0.0) << k;
    for (int k = 0; k <= N; ++k) ASSERT_EQ(g->morphTab().y[k], 0.0) << k;
}

TEST(GemmelForm, OpposedOutlinesStayQuietThroughTheFloor) {
    auto g = gemmel::macheGemmel();
    float a[16], b[16];
    for (int i = 0; i < 16; ++i) {
        a[i] = i < 8 ? 0.8f : 0.2f;
        b[i] = i < 8 ? 0.2f : 0.8f;
    }
    g->setzeKurve(0, a);
    g->setzeKurve(1, b);
    g->setzeParam(0, 49.5f); // nearly cancelling: peak 0.01 of each
    steuere(*g);
    double s = 0;
    for (int k = 0; k < N; ++k) s = std::max(s, std::fabs(g->morphTabelle()[k]));
    EXPECT_NEAR(s, 0.1, 1e-6);
}

TEST(GemmelForm, PolygonShapes) {
    {
        auto g = polygon(16, 0);
        gleich(g->polyTabelle(), normiert(vieleck(16)), 1e-9, "16-gon");
    }
    {
        auto g = polygon(4.5f, 0);
        const auto p4 = normiert(vieleck(4)), p5 = normiert(vieleck(5));
        std::vector<double> mix(N);
        for (int k = 0; k < N; ++k) mix[k] = 0.5 * p4[k] + 0.5 * p5[k];
        gleich(g->polyTabelle(), normiert(mix), 1e-9, "4.5 sides");
        mittelfreiMitSpitzeEins(g->polyTabelle(), "4.5 sides");
    }
    {
        auto g = polygon(7, 0);
        gleich(g->polyTabelle(), normiert(vieleck(7)), 1e-9, "7-gon");
    }
    // The lens: radius 1 at the ends, 0.35 mid-side, never 0.
    EXPECT_DOUBLE_EQ(GemmelInstrument::polyWert(2, 0.0), 1.0);
    EXPECT_NEAR(GemmelInstrument::polyWert(2, 0.25), 0.35, 1e-15);
    EXPECT_NEAR(GemmelInstrument::polyWert(2, 0.75), 0.35, 1e-15);
    double tiefst = 1;
    for (int k = 0; k < N; ++k) tiefst = std::min(tiefst, GemmelInstrument::polyWert(2, k / 512.0));
    EXPECT_NEAR(tiefst, 0.35, 1e-12);
    EXPECT_NEAR(GemmelInstrument::polyWert(6, 1.0 / 12), std::cos(M_PI / 6), 1e-12);
}

TEST(GemmelForm, RoundingAveragesOverAQuarterSide) {
    for (int S : {4, 8, 16}) {
        auto g = polygon(static_cast<float>(S), 100);
        // The sharp outline averaged over +-1/(4S) of a period; the window
        // ends on sample points, so the trapezoid sum is exact.
        auto p = vieleck(S);
        double m = 0;
        for (double x : p) m += x;
        for (double& x : p) x -= m / N;
        const int h = N / (4 * S);
        std::vector<double> glatt(N);
        for (int k = 0; k < N; ++k) {
            double s = 0;
            for (int j = -h; j <= h; ++j) s += p[((k + j) % N + N) % N] * ((j == -h || j == h) ? 0.5 : 1.0);
            glatt[k] = s / (2 * h);
        }
        gleich(g->polyTabelle(), normiert(glatt), 1e-9, "round 100");
        // Round 0 keeps the vertex a corner: its bend is far sharper.
        auto scharf = polygon(static_cast<float>(S), 0);
        auto knick = [](const double* t) { return std::fabs(t[1] + t[N - 1] - 2 * t[0]); };
        EXPECT_GT(knick(scharf->polyTabelle()), 10 * knick(g->polyTabelle())) << S;
    }
}

TEST(GemmelForm, PolygonBuiltOnlyWithPull) {
    auto g = gemmel::macheGemmel();
    g->setzeParam(2, 4);
    steuere(*g);
    EXPECT_FALSE(g->polyGebaut());
    for (int k = 0; k < N; ++k) ASSERT_EQ(g->polyTabelle()[k], 0.0);
    g->setzeParam(3, 0.00005f); // pull 5e-7 of full is below the threshold
    steuere(*g);
    EXPECT_FALSE(g->polyGebaut());
    g->setzeParam(3, 0.02f);
    steuere(*g);
    EXPECT_TRUE(g->polyGebaut());
    g->setzeParam(3, 40);
    steuere(*g);
    float anz[128];
    ASSERT_EQ(g->anzeigeDaten(anz, 128), 128);
    const double wp = 0.75 * 0.4;
    for (int j = 0; j < 128; ++j)
        EXPECT_NEAR(anz[j], g->morphTabelle()[4 * j] * (1 - wp) + g->polyTabelle()[4 * j] * wp, 1e-6) << j;
    // Full weight up to 5000 Hz times the sides, none from 12000 on.
    EXPECT_NEAR(g->polyGewicht(1000), 0.3, 1e-12);
    EXPECT_NEAR(g->polyGewicht(3000), 0.0, 1e-12);
    EXPECT_NEAR(g->polyGewicht(2125), 0.15, 1e-12);
}

TEST(GemmelForm, OutlineValuesAndCommands) {
    auto g = gemmel::macheGemmel();
    float r[16];
    for (int i = 0; i < 16; ++i) r[i] = 0.5f;
    r[0] = -0.3f;
    r[1] = 1.7f;
    r[2] = std::numeric_limits<float>::quiet_NaN();
    r[3] = -std::numeric_limits<float>::infinity();
    const uint32_t rev = g->kurvenRevision();
    g->setzeKurve(1, r);
    EXPECT_EQ(g->kurvenRevision(), rev + 1);
    float aus[16];
    g->holeKurve(1, aus);
    EXPECT_EQ(aus[0], 0.0f);
    EXPECT_EQ(aus[1], 1.0f);
    EXPECT_EQ(aus[2], 0.0f);
    EXPECT_EQ(aus[3], 0.0f);
    EXPECT_EQ(aus[4], 0.5f);
    g->setzeKurve(2, r);
    g->setzeKurve(-1, r);
    g->setzeKurve(0, nullptr);
    EXPECT_EQ(g->kurvenRevision(), rev + 1);
    float vorher[16];
    g->holeKurve(0, vorher);
    g->holeKurve(3, aus); // changes nothing
    g->kurvenVorgabe();
    g->holeKurve(1, aus);
    EXPECT_NEAR(aus[0], 0.95f, 1e-7);
    EXPECT_NEAR(aus[3], 0.6722f, 1e-4);

    float anz[200];
    std::fill(anz, anz + 200, -7.0f);
    EXPECT_EQ(g->anzeigeDaten(anz, 200), 128);
    EXPECT_EQ(anz[128], -7.0f);
    EXPECT_EQ(g->anzeigeDaten(anz, 0), 0);
    EXPECT_EQ(g->anzeigeDaten(anz, -4), 0);
    EXPECT_EQ(g->anzeigeDaten(anz, 5), 5);
}

TEST(GemmelForm, TabIntegralsAndBandLimitedRead) {
    // A triangle wave: piecewise linear, so the integrals are exact.
    std::vector<double> y(N);
    for (int k = 0; k < N; ++k) y[k] = 1 - 4 * std::fabs(k / 512.0 - 0.5);
    gemmel::Tab t;
    t.baue(y.data());
    EXPECT_EQ(t.y[N], t.y[0]);
    EXPECT_NEAR(t.I1[N], 0, 1e-12);
    EXPECT_NEAR(t.lin(0.25 + 1.0 / 1024), 0.0 + 4.0 / 1024, 1e-12);
    EXPECT_NEAR(t.lin(-0.75 + 1.0 / 1024), t.lin(0.25 + 1.0 / 1024), 1e-12);
    // Narrow reads give the waveform back; a read across a period edge is
    // continuous (the second integral grows by I2tot every period).
    for (double p : {0.1, 0.3, 0.77, 1.1, -0.9, 3.3})
        EXPECT_NEAR(t.lies(p, 1e-3), t.lin(p), 1e-6) << p;
    EXPECT_NEAR(t.lies(0.0, 0.01), t.lies(1.0, 0.01), 1e-9);
    // The four-lane read the voices use gives the single read's values exactly.
    for (double p = -1.3; p < 2.3; p += 0.0137)
        for (double w : {1e-4, 3e-3, 0.05, 0.25}) {
            const double x[4] = {p, p + 0.37, -p * 0.5, p + 1e-3};
            double v[4];
            GemmelInstrument::liesVierProbe(t, x, w, v);
            for (int i = 0; i < 4; ++i) ASSERT_EQ(v[i], t.lies(x[i], w)) << x[i] << " " << w;
        }
    EXPECT_NEAR(t.R2(1.0) - t.R2(0.0), t.I2tot, 1e-12);
    // At the peak, a triangle kernel of half-width w over slope 4 loses 4w/3.
    EXPECT_NEAR(t.lies(0.5, 0.05), 1 - 4 * 0.05 / 3, 1e-9);
    EXPECT_NEAR(t.lies(0.5, 0.25), 2.0 / 3, 1e-9);
    EXPECT_NEAR(t.lies(0.25, 0.2), 0.0, 1e-9); // odd about the zero crossing
}

// Every preset, applied as the device applies it, gives a sounding table.
TEST(GemmelForm, EveryPresetShapesAWave) {
    for (int k = 0; k < GemmelInstrument::anzahlPresets(); ++k) {
        const gemmel::GemmelPreset& p = *GemmelInstrument::preset(k);
        auto g = gemmel::macheGemmel();
        for (int i = 0; i < p.anzahl; ++i) g->setzeParam(i, p.werte[i]);
        g->setzeKurve(0, p.radien);
        g->setzeKurve(1, p.radien + 16);
        steuere(*g);
        double s = 0;
        for (int j = 0; j <= N; ++j) {
            ASSERT_TRUE(std::isfinite(g->morphTab().y[j])) << p.name;
            s = std::max(s, std::fabs(g->morphTab().y[j]));
        }
        EXPECT_NEAR(s, 1.0, 1e-12) << p.name;
        EXPECT_EQ(g->polyGebaut(), p.werte[3] > 0) << p.name;
        if (p.werte[3] > 0) mittelfreiMitSpitzeEins(g->polyTabelle(), p.name);
        float anz[128];
        ASSERT_EQ(g->anzeigeDaten(anz, 128), 128);
        float spitze = 0;
        for (float x : anz) spitze = std::max(spitze, std::fabs(x));
        EXPECT_GT(spitze, 0.3f) << p.name;
    }
}

// Outlines written on another thread while the control step reads them: the
// tables always end up built from the last complete write.
TEST(GemmelForm, OutlineHandOverBetweenThreads) {
    auto g = gemmel::macheGemmel();
    float letzte[16] = {};
    std::atomic<bool> fertig{false};
    std::thread schreiber([&] {
        float r[16];
        for (int n = 0; n < 2000; ++n) {
            for (int i = 0; i < 16; ++i) r[i] = static_cast<float>(((n + 1) * (i + 3)) % 17) / 16.0f;
            g->setzeKurve(0, r);
        }
        std::copy(r, r + 16, letzte);
        fertig.store(true);
    });
    float l[64], rr[64];
    while (!fertig.load()) g->rechne(l, rr, 64);
    schreiber.join();
    g->rechne(l, rr, 64);
    gleich(g->morphTabelle(), umriss(letzte), 1e-12, "last outline");
}
