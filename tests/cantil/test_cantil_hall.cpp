// The Cantil reverb ticked directly with impulses, noise, offsets and silence.
#include "HallKern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using qivtarn::ctgen::HallKern;

// The settings the Cantil engine plays with; s = Size / 100.
void cantil(HallKern& h, double size = 50, double daempfung = 40, double mix = 100, double vor = 0)
{
    // Size 50 gives s = 0.5, hence groesse 55 and abklingen 52.5; the default damping of 40 gives
    // helligkeit 60. The decay test below builds its expected time on that 52.5.
    const double s = size / 100;
    h.artA = h.artB = 0;
    h.mengeA = h.mengeB = 0;
    h.mix = mix;
    h.groesse = 10 + 90 * s;
    h.abklingen = 25 + 55 * s;
    h.helligkeit = 100 - daempfung;
    h.vorverzoegerung = vor;
    h.diffusion = 70;
    h.tiefenSchnitt = 100;
    h.hoehenSchnitt = 18000;
}

// Plain network: no diffusion, modulation or output filters, so that first
// arrivals fall on exact samples.
void schlicht(HallKern& h)
{
    // groesse, mix and linien are left as they stand, so a test sets them itself. vorverzoegerung
    // is zeroed here, so a test that needs a predelay must set it after this call.
    h.diffusion = 0;
    h.modTiefe = 0;
    h.tiefenSchnitt = 20;
    h.hoehenSchnitt = 20000;
    h.vorverzoegerung = 0;
}

// Left and right output of one run, equally long. Index 0 is the first tick of that run, not of
// the kernel.
struct Lauf {
    std::vector<double> l, r;
};

// Ticks n frames; the input is `impuls` at frame 0, else `gleich`.
Lauf rendere(HallKern& h, int n, double impuls, double gleich = 0)
{
    // The kernel is not reset here: a run carries on from whatever state earlier ticks left. The
    // clearing test relies on this to listen for a remaining tail.
    Lauf a;
    a.l.resize(size_t(n));
    a.r.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        // Passing the same value for both arguments gives a constant input from the first frame
        // on.
        const double x = i == 0 ? impuls : gleich;
        const double in[2] = {x, x};
        double out[2];
        h.tick(in, out);
        a.l[size_t(i)] = out[0];
        a.r[size_t(i)] = out[1];
    }
    return a;
}

int ersteAnkunft(const std::vector<double>& y)
{
    // The comparison with zero is exact, so it marks a true arrival only where the output before
    // it is exactly zero; an all-zero run gives -1.
    for (size_t i = 0; i < y.size(); ++i)
        if (y[i] != 0.0) return int(i);
    return -1;
}

TEST(CantilHall, ImpulseDecaysAtTheCantilSettings)
{
    auto h = std::make_unique<HallKern>();
    cantil(*h);
    const int n = 6 * 48000;
    const Lauf a = rendere(*h, n, 0.5);
    // The decay rule holds for the loop's low frequencies; the damping takes
    // the highs away faster. Below 500 Hz: backward-integrated energy, the
    // time from -5 to -35 dB, doubled.
    std::vector<double> tief(static_cast<size_t>(n));
    // One-pole coefficient, about 0.937 for 500 Hz at 48 kHz. The filter is run twice in a row
    // below, so the highs fall off twice as steeply as with one pass.
    const double c = std::exp(-2 * 3.14159265358979 * 500 / 48000);
    double s1 = 0, s2 = 0;
    for (int i = 0; i < n; ++i) {
        s1 = s1 * c + (1 - c) * (a.l[size_t(i)] + a.r[size_t(i)]);
        s2 = s2 * c + (1 - c) * s1;
        tief[size_t(i)] = s2;
    }
    // edc[i] is the energy from frame i to the end. The extra last element stays 0, so the
    // backward sum can start at i = n - 1 without a special case.
    std::vector<double> edc(size_t(n) + 1, 0.0);
    for (int i = n - 1; i >= 0; --i) edc[size_t(i)] = edc[size_t(i) + 1] + tief[size_t(i)] * tief[size_t(i)];
    // First time in seconds at which the remaining energy lies below db relative to the whole; a
    // level that is not reached gives the full 6 s.
    auto zeitBei = [&](double db) {
        for (int i = 0; i < n; ++i)
            if (10 * std::log10(edc[size_t(i)] / edc[0]) < db) return i / 48000.0;
        return double(n) / 48000.0;
    };
    const double t60 = 2.0 * (zeitBei(-35) - zeitBei(-5));
    // The exponent is abklingen / 100 from cantil(): 52.5 gives 0.3 * 40^0.525, about 2.08 s. With
    // the 10 % tolerance, roughly 1.87 to 2.29 s pass.
    const double soll = 0.3 * std::pow(40.0, 0.525);
    EXPECT_NEAR(t60, soll, soll * 0.1) << t60;
}

TEST(CantilHall, MixZeroPassesTheInputAndIdles)
{
    auto h = std::make_unique<HallKern>();
    cantil(*h);
    uint32_t z = 1;
    // Unsigned arithmetic wraps at 2^32, and the upper 24 bits are scaled to the range from -0.5
    // up to, but not including, 0.5. The fixed start value makes the noise the same on each run.
    auto rauschen = [&z]() {
        z = z * 1664525u + 1013904223u;
        return double(z >> 8) / double(1u << 24) - 0.5;
    };
    double in[2], out[2];
    for (int i = 0; i < 48000; ++i) {
        in[0] = in[1] = rauschen();
        h->tick(in, out);
    }
    // Mix goes to 0 only after a second of noise, so there is a real tail that has to die before
    // the kernel can idle.
    h->mix = 0;
    // the smoothed mix falls below 0.001 within 12000 ticks, the tail dies,
    // and 1.5 s later the kernel idles
    for (int i = 0; i < 20 * 48000 && h->leerlauf < 72000; ++i) {
        in[0] = in[1] = rauschen();
        h->tick(in, out);
    }
    // The loop above also ends after 20 s without idling; this line tells the two endings apart.
    // 72000 ticks are the 1.5 s at 48 kHz.
    EXPECT_GE(h->leerlauf, 72000);
    for (int i = 0; i < 1000; ++i) {
        in[0] = rauschen();
        // Opposite signs left and right would reveal swapped or summed channels, and the
        // comparison is exact because the input must pass through unaltered.
        in[1] = -in[0];
        h->tick(in, out);
        ASSERT_EQ(out[0], in[0]);
        ASSERT_EQ(out[1], in[1]);
    }
}

TEST(CantilHall, LineLengthsAndTheirCounts)
{
    // at size 0 every line is 64 samples long
    {
        auto h = std::make_unique<HallKern>();
        schlicht(*h);
        h->groesse = 0;
        const Lauf a = rendere(*h, 1000, 1.0);
        EXPECT_EQ(ersteAnkunft(a.l), 64);
        EXPECT_EQ(ersteAnkunft(a.r), 64);
    }
    // four lines take the long base lengths and scale by √2, sixteen by √0.5;
    // compared with a line of the same length in the eight-line network
    struct Fall {
        double linien;
        bool links;
        int ankunft;
        double skala;
    };
    auto acht = std::make_unique<HallKern>();
    schlicht(*acht);
    acht->groesse = 100;
    // linien is not set here, so this run is the eight-line reference. Its first arrivals, 3408
    // left and 5328 right, must hold before they serve as indices below.
    const Lauf a8 = rendere(*acht, 20000, 0.5);
    ASSERT_EQ(ersteAnkunft(a8.l), 3408);
    ASSERT_EQ(ersteAnkunft(a8.r), 5328);
    for (const Fall f : {Fall{0, true, 5328, std::sqrt(2.0)}, Fall{2, true, 3408, std::sqrt(0.5)}}) {
        auto h = std::make_unique<HallKern>();
        schlicht(*h);
        h->groesse = 100;
        h->linien = f.linien;
        const Lauf a = rendere(*h, 20000, 0.5);
        ASSERT_EQ(ersteAnkunft(a.l), f.ankunft);
        // The reference sample is taken from the channel where the eight-line network first
        // answers at the same delay. The expected ratios are √(8/4) for four lines and √(8/16) for
        // sixteen.
        const double bezug = f.ankunft == 3408 ? a8.l[3408] : a8.r[5328];
        EXPECT_NEAR(a.l[size_t(f.ankunft)] / bezug, f.skala, 1e-12) << f.linien;
    }
}

TEST(CantilHall, PredelayIsHeldAt60000Samples)
{
    int ankunft[2];
    const double werte[2] = {1250, 2000};
    for (int i = 0; i < 2; ++i) {
        auto h = std::make_unique<HallKern>();
        schlicht(*h);
        h->groesse = 0;
        // 1250 ms are exactly 60000 samples; 2000 ms would be 96000 and are held at the same
        // 60000. The 64 samples of the shortest line bring both arrivals to 60064, inside the
        // 61000 rendered.
        h->vorverzoegerung = werte[i];
        ankunft[i] = ersteAnkunft(rendere(*h, 61000, 1.0).l);
    }
    EXPECT_EQ(ankunft[0], 60064);
    EXPECT_EQ(ankunft[1], 60064);
}

TEST(CantilHall, ClearingSilencesTheWetPartAtOnce)
{
    auto h = std::make_unique<HallKern>();
    cantil(*h, 80, 20, 50);
    double in[2], out[2];
    uint32_t z = 7;
    for (int i = 0; i < 48000; ++i) {
        z = z * 1664525u + 1013904223u;
        in[0] = in[1] = double(z >> 8) / double(1u << 24) - 0.5;
        h->tick(in, out);
    }
    // Confirms that the reverb is audible before it is cleared; otherwise the dry-only checks that
    // follow would prove nothing.
    EXPECT_NE(out[0], in[0] * 0.5);
    h->loeschen = 1;
    for (int i = 0; i < 48000; ++i) {
        z = z * 1664525u + 1013904223u;
        in[0] = double(z >> 8) / double(1u << 24) - 0.5;
        in[1] = 0.25;
        h->tick(in, out);
        // At mix 50 the dry share is exactly 0.5, so equality from the first tick on means that no
        // wet sample gets through while loeschen is set.
        ASSERT_EQ(out[0], in[0] * 0.5) << i;
        ASSERT_EQ(out[1], in[1] * 0.5) << i;
    }
    // once cleared the network is empty: no tail comes back
    h->loeschen = 0;
    // With silent input the dry part is zero too, so a nonzero sample could come only from what
    // the network still holds.
    const Lauf b = rendere(*h, 48000, 0.0);
    for (double x : b.l) ASSERT_EQ(x, 0.0);
}

TEST(CantilHall, ConstantOffsetDoesNotBuildUp)
{
    for (const double tief : {100.0, 20.0}) { // with and without the output low cut
        auto h = std::make_unique<HallKern>();
        // Size 100 and damping 0 give groesse 100, abklingen 80 and helligkeit 100, the longest
        // decay this helper is used with, where an offset has the best chance to pile up.
        cantil(*h, 100, 0);
        h->tiefenSchnitt = tief;
        const Lauf a = rendere(*h, 10 * 48000, 0.3, 0.3);
        double spitze = 0, mittel = 0;
        // Judged over the last of ten seconds: the peak catches ripple, the mean catches a
        // standing offset. Mix is 100, so the 0.3 input itself has no dry share in the output.
        for (size_t i = a.l.size() - 48000; i < a.l.size(); ++i) {
            spitze = std::max(spitze, std::fabs(a.l[i]));
            mittel += a.l[i] / 48000;
        }
        EXPECT_LT(spitze, 0.02) << tief;
        EXPECT_LT(std::fabs(mittel), 0.002) << tief;
    }
}

TEST(CantilHall, FirstTickAfterResetTakesTheControlsAtOnce)
{
    auto h = std::make_unique<HallKern>();
    schlicht(*h);
    rendere(*h, 5000, 1.0);
    h->mix = 30;
    // mix is set before the reset so that the next tick starts at 0.3 instead of gliding there.
    // The emptied network adds nothing yet, leaving exactly 0.7 of the input.
    h->reset();
    const double in[2] = {1.0, -0.5};
    double out[2];
    h->tick(in, out);
    EXPECT_EQ(out[0], 1.0 * (1.0 - 0.3));
    EXPECT_EQ(out[1], -0.5 * (1.0 - 0.3));
    // later changes glide
    h->mix = 60;
    h->tick(in, out);
    // One tick covers a thousandth of the way: 0.3 + 0.001 * (0.6 - 0.3) = 0.3003.
    EXPECT_NEAR(out[0], 1.0 - 0.3003, 1e-12);
}

TEST(CantilHall, EveryEffectAndNetworkStaysFiniteAndRepeats)
{
    auto lauf = [](HallKern& h, int art, double linien, double matrix) {
        h.reset();
        // A run ends with halten at 1, so it is put back here; otherwise the next run on the same
        // kernel would start frozen and could not repeat.
        h.halten = 0;
        h.artA = art;
        h.artB = (art + 2) % 5;
        h.mengeA = h.mengeB = 60;
        h.linien = linien;
        h.matrix = matrix;
        h.schimmer = 40;
        h.schimmerIntervall = art;
        h.ducken = 50;
        h.globalModTiefe = 50;
        h.lfoZiel = art % 3;
        h.diffusion = 80;
        h.begrenzen = 1;
        h.tonhoehe = -30 + 15 * art;
        std::vector<double> y;
        uint32_t z = 99;
        double in[2], out[2];
        for (int i = 0; i < 24000; ++i) {
            z = z * 1664525u + 1013904223u;
            in[0] = double(z >> 8) / double(1u << 24) - 0.5;
            // The right channel carries a quieter copy for the first half and silence afterwards;
            // at frame 18000 halten is switched on as well, so one run covers differing channels,
            // one-sided input and the held state.
            in[1] = i < 12000 ? in[0] * 0.3 : 0.0;
            if (i == 18000) h.halten = 1;
            h.tick(in, out);
            y.push_back(out[0]);
            y.push_back(out[1]);
        }
        return y;
    };
    auto h = std::make_unique<HallKern>();
    for (int art = 0; art <= 4; ++art)
        for (const double linien : {0.0, 1.0, 2.0})
            for (const double matrix : {0.0, 1.0}) {
                const auto y = lauf(*h, art, linien, matrix);
                for (double x : y) ASSERT_TRUE(std::isfinite(x) && std::fabs(x) < 2.0) << art << " " << linien;
                // The second run uses the same kernel, so exact equality also requires reset() to
                // clear whatever the first run left in it.
                ASSERT_EQ(y, lauf(*h, art, linien, matrix)) << art << " " << linien << " " << matrix;
            }
}

} // namespace

namespace {

// A named setting for the resting test. stelle is a plain function pointer, so the lambdas in the
// table must not capture.
struct RuheEinstellung {
    const char* name;
    void (*stelle)(HallKern&);
};

const RuheEinstellung kRuheEinstellungen[] = {
    {"cantil", [](HallKern& h) { cantil(h); }},
    {"pitch and ring in the loop, shimmer, moving lines, 16 lines",
     [](HallKern& h) {
         // cantil() comes first because it zeroes both effects and their amounts; called last it
         // would undo the lines below.
         cantil(h, 80);
         h.artA = 4;
         h.mengeA = 60;
         h.artB = 2;
         h.mengeB = 40;
         h.schimmer = 30;
         h.schimmerIntervall = 1;
         h.globalModTiefe = 50;
         h.lfoZiel = 2;
         h.linien = 2;
     }},
    {"rectifier and saturation, 4 lines", [](HallKern& h) {
         cantil(h, 20);
         h.artA = 3;
         h.mengeA = 50;
         h.artB = 1;
         h.mengeB = 50;
         h.linien = 0;
     }},
};

} // namespace

// Silent input over a hall that has heard nothing since its reset, and over
// one in its idle bypass, passed over in stretches: against a hall ticked
// through, the same state, and an impulse afterwards gives the same samples
// bit for bit. Controls move during the silence.
TEST(CantilHall, RestingStretchesTickAsTheFullHall)
{
    for (const RuheEinstellung& e : kRuheEinstellungen) {
        SCOPED_TRACE(e.name);
        auto a = std::make_unique<HallKern>(), b = std::make_unique<HallKern>();
        // Both halls get identical settings; a is ticked through all the silence, while b skips
        // with ruhe() whenever it reports idle.
        for (HallKern* h : {a.get(), b.get()}) e.stelle(*h);
        const double still[2] = {0, 0};
        double o[2];
        int ruhte = 0, abweichend = 0;
        // a fresh hall, then an impulse and its tail into the bypass, then
        // an impulse again
        for (int phase = 0; phase < 2; ++phase) {
            for (int blk = 0; blk < (phase == 0 ? 40 : 1200); ++blk) {
                // The size and the modulation rate change in the first phase; in the second these
                // lines write the values that already stand.
                if (blk == 20) a->groesse = b->groesse = 30;
                if (blk == 25) a->globalModRate = b->globalModRate = 80;
                // Lengths run from 150 to 190, so the skipped stretches do not share one size.
                const int n = 150 + blk % 41;
                if (b->imLeerlauf()) {
                    b->ruhe(n);
                    ++ruhte;
                } else {
                    for (int i = 0; i < n; ++i) b->tick(still, o);
                }
                for (int i = 0; i < n; ++i) a->tick(still, o);
            }
            // State is compared before the next impulse, so a skipped stretch that ends in a
            // different state is caught here rather than through the sound it would later cause.
            ASSERT_EQ(a->pos131k, b->pos131k);
            ASSERT_EQ(a->leerlauf, b->leerlauf);
            ASSERT_EQ(a->globalPhase, b->globalPhase);
            ASSERT_EQ(a->schimmerPhase, b->schimmerPhase);
            for (int k = 0; k < qivtarn::ctgen::kHallLinien; ++k)
                for (int f = 0; f < HallKern::kLinienFelder; ++f) ASSERT_EQ(a->linie[k][f], b->linie[k][f]) << k << " " << f;
            for (int i = 0; i < HallKern::kGeglaettet; ++i) ASSERT_EQ(a->glatt[i], b->glatt[i]);
            const Lauf la = rendere(*a, 48000, 0.5), lb = rendere(*b, 48000, 0.5);
            // Written as not-equal by negation, so a NaN on either side counts as a deviation. The
            // impulse rendered here also supplies the tail for the following phase.
            for (size_t i = 0; i < la.l.size(); ++i)
                if (!(la.l[i] == lb.l[i]) || !(la.r[i] == lb.r[i])) ++abweichend;
            EXPECT_GT(std::fabs(la.l[20000]) + std::fabs(la.r[20000]), 0.0);
        }
        EXPECT_EQ(abweichend, 0);
        // The first phase can contribute at most 40 stretches, so passing 500 needs the idle
        // bypass after the tail in the second.
        EXPECT_GT(ruhte, 500);
    }
}
