// The Hallorn kernel ticked directly: a mode's pitch and ring time, the grid
// clock, the accumulator modes, the hit detector, the dry path, the upper
// frequency limit and a NaN beat position.
#include "HallornKern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

using qivtarn::hrgen::Kern;

namespace {

constexpr double kPi = 3.14159265358979323846;

std::unique_ptr<Kern> neu() { return std::make_unique<Kern>(); }

double tick(Kern& k, double x, double bf = 0)
{
    double o[2];
    k.tick(x, x, bf, o);
    return o[0];
}

// Voice A alone, all its partials at one ratio, wet only, a linear body.
std::unique_ptr<Kern> eineStimme(double f0, double ratio)
{
    auto k = neu();
    k->mix = 1;
    k->body = 0;
    k->damp = 0;
    k->spread = 0;
    k->v[0].f0 = f0;
    for (double& r : k->v[0].r) r = ratio;
    // The smoothers start at their construction values: let them settle first.
    for (int i = 0; i < 4800; ++i) tick(*k, 0);
    return k;
}

double dtft(const std::vector<double>& x, double f)
{
    double re = 0, im = 0;
    const size_t n = x.size();
    for (size_t i = 0; i < n; ++i) {
        const double h = 0.5 - 0.5 * std::cos(2 * kPi * double(i) / double(n - 1));
        re += h * x[i] * std::cos(2 * kPi * f * double(i) / 48000.0);
        im -= h * x[i] * std::sin(2 * kPi * f * double(i) / 48000.0);
    }
    return std::hypot(re, im);
}

double spitze(const std::vector<double>& x, double lo, double hi)
{
    double best = lo, bw = -1;
    for (double f = lo; f <= hi; f += 0.05) {
        const double m = dtft(x, f);
        if (m > bw) { bw = m; best = f; }
    }
    return best;
}

// Successive values of voice A's current accumulator position at each trigger.
std::vector<double> schritte(Kern& k, int anzahl)
{
    std::vector<double> v;
    for (int i = 0; i < 48000 * 60 && int(v.size()) < anzahl; ++i) {
        tick(k, 0);
        if (k.letzterRaster) v.push_back(k.aktuell[0]);
    }
    return v;
}

} // namespace

TEST(HallornKern, EinModusKlingtAufF0UndFaelltInDecayMs)
{
    struct Fall {
        double f0, decayMs;
    };
    for (const Fall& f : {Fall{110, 600}, Fall{440, 300}, Fall{1000, 1200}}) {
        auto k = eineStimme(f.f0, 1);
        k->decay = f.decayMs;
        for (int i = 0; i < 32; ++i) tick(*k, 0); // the control ticks take the decay
        std::vector<double> o;
        const int n = int(f.decayMs * 48 * 1.3);
        for (int i = 0; i < n; ++i) o.push_back(tick(*k, i == 0 ? 0.01 : 0.0));
        const std::vector<double> anfang(o.begin() + 480, o.begin() + 480 + 9600);
        EXPECT_NEAR(spitze(anfang, f.f0 - 3, f.f0 + 3), f.f0, 0.5) << f.f0;
        // Peak level over one period at 10 ms and at 10 ms + decay.
        auto pegel = [&](int von) {
            double m = 0;
            for (int i = von; i < von + int(48000 / f.f0) + 2; ++i) m = std::max(m, std::fabs(o[size_t(i)]));
            return m;
        };
        const int t0 = 480, t1 = 480 + int(f.decayMs * 48);
        const double fall = 20 * std::log10(pegel(t1) / pegel(t0));
        EXPECT_NEAR(fall, -60.0, 3.0) << f.f0; // 5 % of the time is 3 dB of the fall
    }
}

TEST(HallornKern, RasterLaeuftBeiGestopptemHostMitDessenTempo)
{
    auto k = neu();
    k->acc_trig = 2;
    k->acc_rate = 2; // 1/4
    k->tempo = 120;
    std::vector<int> zeiten;
    for (int i = 0; i < 48000 * 3 + 10; ++i) {
        tick(*k, 0);
        if (k->letzterRaster) zeiten.push_back(i);
    }
    ASSERT_GE(zeiten.size(), 5u);
    for (size_t i = 1; i < zeiten.size(); ++i) EXPECT_NEAR(zeiten[i] - zeiten[i - 1], 24000, 1) << i;
}

TEST(HallornKern, AkkumulatorFolgen)
{
    struct Fall {
        const char* name;
        double modus, acc, range;
        std::vector<double> folge;
    };
    const Fall faelle[] = {
        {"wrap 1/4", 0, 1, 4, {1, 2, 3, 4, 0, 1}},
        {"bounce 1/3", 1, 1, 3, {1, 2, 3, 2, 1, 0, 1}},
        {"reset 2/4", 2, 2, 4, {2, 4, 0, 2, 4}},
        {"reset -1/4", 2, -1, 4, {4, 3, 2, 1, 0, 4}},
    };
    for (const Fall& f : faelle) {
        auto k = neu();
        k->acc_trig = 2;
        k->acc_rate = 0; // 1/16
        k->tempo = 960;  // a trigger every 750 samples
        k->acc_mode = f.modus;
        k->acc_range = f.range;
        k->v[0].acc = f.acc;
        EXPECT_EQ(schritte(*k, int(f.folge.size())), f.folge) << f.name;
    }
}

TEST(HallornKern, TrefferMitSperrzeitUndNurEinerBeiDauerton)
{
    auto zaehle = [](const std::vector<double>& x) {
        auto k = neu();
        k->acc_trig = 1;
        int n = 0;
        for (double s : x) {
            tick(*k, s);
            n += k->letzterTreffer ? 1 : 0;
        }
        return n;
    };
    auto klicks = [](std::vector<int> wo) {
        std::vector<double> x(48000, 0.0);
        for (int w : wo)
            for (int i = 0; i < 48; ++i) x[size_t(w + i)] = 0.5;
        return x;
    };
    EXPECT_EQ(zaehle(klicks({1000})), 1);
    EXPECT_EQ(zaehle(klicks({1000, 2500})), 1);  // 1500 samples later: within the hold-off
    EXPECT_EQ(zaehle(klicks({1000, 12000})), 2); // 250 ms later: a second hit
    std::vector<double> dauer(96000, 0.0);
    for (size_t i = 4800; i < dauer.size(); ++i) dauer[i] = 0.4 * std::sin(2 * kPi * 300.0 * double(i) / 48000.0);
    EXPECT_EQ(zaehle(dauer), 1);
}

TEST(HallornKern, MixNullLaesstDenEingangDurch)
{
    auto k = neu();
    k->mix = 0;
    for (int i = 0; i < 48000 * 4; ++i) tick(*k, 0.1 * std::sin(i * 0.01));
    double abw = 0;
    for (int i = 0; i < 4800; ++i) {
        const double x = 0.3 * std::sin(i * 0.05);
        double o[2];
        k->tick(x, -x, 0, o);
        abw = std::max({abw, std::fabs(o[0] - x), std::fabs(o[1] + x)});
    }
    EXPECT_LT(abw, 1e-12);
}

TEST(HallornKern, TeiltonUeber21600HzSchweigt)
{
    // Against the same kernel with voice A muted: what is left is the dry leak
    // of the mix, the same in both.
    auto beitrag = [](double ratio) {
        auto k = eineStimme(1000, ratio);
        auto still = eineStimme(1000, ratio);
        still->v[0].lvl = 0;
        still->gLvl[0] = 0;
        double m = 0;
        for (int i = 0; i < 9600; ++i) {
            const double x = i == 100 ? 1.0 : 0.0;
            m = std::max(m, std::fabs(tick(*k, x) - tick(*still, x)));
        }
        return m;
    };
    EXPECT_EQ(beitrag(30), 0.0); // 30 kHz
    EXPECT_GT(beitrag(15), 1e-4); // 15 kHz rings
}

TEST(HallornKern, NanSchlagbruchZaehltAlsNull)
{
    auto a = neu(), b = neu();
    for (auto* k : {a.get(), b.get()}) {
        k->laeuft = 1;
        k->acc_trig = 2;
        k->acc_rate = 0;
        k->v[0].acc = 1;
        k->v[0].lvl = 1;
        k->mix = 1;
    }
    for (int i = 0; i < 20000; ++i) {
        const double sch = std::floor(i / 3000.0);
        a->schlag = b->schlag = sch;
        double oa[2], ob[2];
        const double x = i % 4000 == 10 ? 0.5 : 0.0;
        a->tick(x, x, std::nan(""), oa);
        b->tick(x, x, 0.0, ob);
        ASSERT_TRUE(std::isfinite(oa[0]));
        ASSERT_EQ(oa[0], ob[0]) << i;
        ASSERT_EQ(a->aktuell[0], b->aktuell[0]) << i;
    }
}

// The baseline tick and the one for this CPU's vector instructions give the
// same bits (where a CPU has just the baseline, both are it): noise bursts
// through every voice with shimmer, cross modulation and a bent gong.
TEST(HallornKern, BasisUndVektorGebenDieselbenBits)
{
    auto vektor = neu(), basis = neu();
    basis->ausfuehren = Kern::basis();
    for (Kern* k : {vektor.get(), basis.get()}) {
        k->xmod = 0.4;
        k->gong_shim = 0.5;
        k->gong_bend = 0.6;
        k->beef = 0.5;
    }
    uint32_t z = 1;
    double d = 0, e = 0;
    bool gleich = true;
    for (int i = 0; i < 24000; ++i) {
        z = z * 1664525u + 1013904223u;
        const double x = i % 4800 < 960 ? (double(z >> 8) / double(1 << 24) - 0.5) * 0.6 : 0.0;
        const double bf = double(i % 24000) / 24000.0;
        double a[2], b[2];
        vektor->tick(x, -0.5 * x, bf, a);
        basis->tick(x, -0.5 * x, bf, b);
        gleich = gleich && a[0] == b[0] && a[1] == b[1];
        d += std::fabs(a[0] - b[0]);
        e += std::fabs(b[0]);
    }
    EXPECT_GT(e, 1.0);
    EXPECT_TRUE(gleich) << "summed difference " << d;
}

// A voice whose tuning stands keeps its modes between control ticks; it
// sounds as a kernel that tunes every voice afresh at each tick, through
// changes of the base frequency (partials leaving the range and coming
// back), decay, damping, strike point, tilt and a ratio.
TEST(HallornKern, StehendeStimmungWieJedesMalNeu)
{
    auto bleibt = neu(), neuGestimmt = neu();
    for (Kern* k : {bleibt.get(), neuGestimmt.get()})
        for (int v = 0; v < qivtarn::hrgen::kStimmen; ++v) k->v[v].lvl = 0.5 + 0.2 * v;
    uint32_t z = 3;
    bool gleich = true;
    double e = 0;
    for (int i = 0; i < 48000; ++i) {
        const int stufe = i / 6000;
        for (Kern* k : {bleibt.get(), neuGestimmt.get()}) {
            k->v[0].f0 = stufe == 2 ? 3000 : 110;
            k->decay = stufe == 3 ? 900 : 600;
            k->damp = stufe == 4 ? 0.6 : 0.35;
            k->point = stufe == 5 ? 0.45 : 0.3;
            k->v[1].neig = stufe == 6 ? 0.5 : 0;
            k->v[2].r[3] = stufe == 7 ? 4.5 : 4;
        }
        for (auto& s : neuGestimmt->merk.stimme) s.gueltig = false;
        z = z * 1664525u + 1013904223u;
        const double x = i % 3000 < 300 ? (double(z >> 8) / double(1 << 24) - 0.5) * 0.5 : 0.0;
        double a[2], b[2];
        bleibt->tick(x, 0.5 * x, 0.0, a);
        neuGestimmt->tick(x, 0.5 * x, 0.0, b);
        gleich = gleich && a[0] == b[0] && a[1] == b[1];
        e += std::fabs(b[0]);
    }
    EXPECT_GT(e, 1.0);
    EXPECT_TRUE(gleich);
}
