// The grid kinds: the automaton, waves, the film and the scan points reading
// the lattice.
#include "WeltPruefung.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using weltpruefung::eigene;
using weltpruefung::Lauf;
namespace zeile = murv::zeile;

namespace {

// A film of frames that each hold one luminance, and optional start times.
struct Film {
    std::vector<uint8_t> bytes;
    std::vector<double> zeiten;
    // The view only points into bytes and zeiten: the Film must outlive it, and neither vector may
    // grow while it is in use. Overwriting bytes in place is fine and shows through the view.
    murv::VideoView sicht(double dauer, bool mitZeiten)
    {
        murv::VideoView v;
        v.frames = bytes.data();
        // Whole frames only; the integer division drops an incomplete last one.
        v.count = int32_t(bytes.size() / murv::VideoView::kBildBytes);
        v.times = mitZeiten ? zeiten.data() : nullptr;
        v.duration = dauer;
        return v;
    }
};

// Start times are running sums from 0: four values at 0.5 apart start at 0, 0.5, 1 and 1.5.
Film gleichmaessig(std::initializer_list<uint8_t> werte, double abstand)
{
    Film f;
    double t = 0.0;
    for (uint8_t w : werte) {
        f.bytes.insert(f.bytes.end(), murv::VideoView::kBildBytes, w);
        f.zeiten.push_back(t);
        t += abstand;
    }
    return f;
}

// Tests change further settings after this call, so those act on the next steps but not on the
// reset.
Lauf gitter(int kind)
{
    Lauf l;
    l.ohneLinie();
    l.sys()[zeile::rate] = 1.0f;
    l.sys()[zeile::rearm] = 0.0f;
    l.w->reset(kind, 7, 3);
    return l;
}

// Under rule 90 a single cell grows into Pascal's triangle modulo 2: after g generations, offset d
// holds C(g, k) with k = (g + d) / 2. That is odd exactly when the bits of k all occur in g. For g
// = 3, d = 1, k = 2 and C(3, 2) = 3 is odd; for g = 2, d = 0, k = 1 and C(2, 1) = 2 is even.
bool pascalUngerade(int g, int d)
{
    if (d < -g || d > g || ((g + d) & 1) != 0) return false;
    const int k = (g + d) / 2;
    return (k & g) == k;
}

TEST(SurlowGitter, Regel90ZeichnetSierpinskiNachUnten)
{
    Lauf l = gitter(6);
    l.sys()[zeile::rule] = 90.0f;
    // The reset's own pattern must go, or its cells would mix with the triangle of the one cell
    // set below.
    for (auto& zeileL : l.w->lattice)
        for (float& z : zeileL) z = 0.0f;
    l.w->lattice[0][48] = 1.0f;
    for (int t = 1; t <= 120; ++t) {
        l.schritt();
        // One new row per tenth of world time: the first generation sits in row n.
        const int n = int(std::floor(10.0 * l.w->clock + 1e-7));
        ASSERT_EQ(l.w->lattice[n][48], 1.0f) << t;
        for (int c = 0; c < 96; ++c) ASSERT_EQ(l.w->lattice[n + 1][c], 0.0f) << t;
    }
    // The clock is a sum of small steps and may end just under a tenth; the 1e-7 keeps such a
    // value from flooring to 9.
    const int n = int(std::floor(10.0 * l.w->clock + 1e-7));
    ASSERT_EQ(n, 10);
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 96; ++c) {
            // Row 0 is the newest generation and row r is n - r generations old in growth. With n
            // = 10, row 10 has only column 48, and row 8 (g = 2) has columns 46 and 50. Ten
            // generations reach columns 38 to 58, so the edges play no part.
            const bool an = r <= n && pascalUngerade(n - r, c - 48);
            ASSERT_EQ(l.w->lattice[r][c], an ? 1.0f : 0.0f) << r << " " << c;
        }
}

TEST(SurlowGitter, Regel255UndRegel0)
{
    for (float regel : {255.0f, 0.0f}) {
        Lauf l = gitter(6);
        l.sys()[zeile::rule] = regel;
        const float alteZeile = l.w->lattice[0][5];
        // Twelve ticks at rate 1 are a tenth of world time, hence one generation: row 0 is new and
        // the old row 0 has moved to row 1. Rules 255 and 0 give the same result for every
        // neighbourhood, so the starting pattern does not matter.
        for (int t = 0; t < 12; ++t) l.schritt();
        for (int c = 0; c < 96; ++c) EXPECT_EQ(l.w->lattice[0][c], regel == 255.0f ? 1.0f : 0.0f) << c;
        EXPECT_EQ(l.w->lattice[1][5], alteZeile);
    }
}

TEST(SurlowGitter, WellenRuhenUndBreitenSichAus)
{
    Lauf l = gitter(9);
    for (int t = 0; t < 300; ++t) l.schritt();
    for (auto& zeileL : l.w->lattice)
        for (float z : zeileL) ASSERT_EQ(z, 0.0f);

    // Borders of both layers carry a value the step must leave alone.
    for (auto* schicht : {l.w->lattice, l.w->priorLattice})
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 96; ++c)
                if (r == 0 || r == 63 || c == 0 || c == 95) schicht[r][c] = 0.3f;
    l.w->input({0, 4, 0, -1, 0.5f, 0.5f, 0, 0});
    l.w->input({0, 4, 2, -1, 0.5f, 0.5f, 0, 0});
    // Read after the drop is placed, so a later difference comes from the wave travelling and not
    // from the drop itself.
    const float fern = l.w->lattice[31][67];
    for (int t = 0; t < 120; ++t) l.schritt();
    EXPECT_NE(l.w->lattice[31][67], fern);  // 20 columns out, far beyond the drop's radius
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 96; ++c)
            if (r == 0 || r == 63 || c == 0 || c == 95) {
                ASSERT_EQ(l.w->lattice[r][c], 0.3f) << r << " " << c;
            }
}

TEST(SurlowGitter, RauschfeldFolgtDemAnker)
{
    Lauf l = gitter(10);
    l.w->anchors[0] = {0.61f, 0.2f};
    for (int t = 0; t < 4; ++t) l.schritt();
    const auto& w = *l.w;
    for (int r = 0; r < 64; r += 3)
        for (int c = 0; c < 96; ++c) {
            // The mix of double and float must match the step's own arithmetic, because the
            // comparison is exact. Anchor and clock are read after the last step, so the lattice
            // has to belong to that same state.
            const float F = float(0.045 * r - 3.0 * (double(w.anchors[0].y) - 0.52));
            const float u = float(0.19 * w.clock + 0.05 * c - 5.0 * (double(w.anchors[0].x) - 0.36));
            const float soll = 0.55f * murv::gitterRauschen(u, F) + 0.3f * murv::gitterRauschen(2.2f * u, 3.3f * F) +
                               0.15f * murv::gitterRauschen(4.0f * u, 7.0f * F);
            ASSERT_EQ(w.lattice[r][c], soll) << r << " " << c;
        }
}

TEST(SurlowGitter, FraktalNachZoomUndStruktur)
{
    for (float detail : {1.0f, 0.0f}) {
        Lauf l = gitter(7);
        l.sys()[zeile::detail] = detail;
        // Detail 1 gives a budget of 36 iterations, detail 0 gives 16.
        const int m = int(std::floor(20.0f * detail)) + 16;
        for (int t = 0; t < 8; ++t) l.schritt();
        EXPECT_EQ(l.w->lattice[32][48], 1.0f);  // (−0.52, 0.05) lies in the set
        // The corner point escapes: the share of the budget it took.
        const float cr = 3.3f * (0.0f - 0.5f) - 0.52f, ci = 2.2f * (0.0f - 0.5f) + 0.05f;
        float zr = 0, zi = 0;
        int it = 0;
        // Here c is about (-2.17, -1.05). The first pass sets z = c, whose squared length 5.81 is
        // past 4, so it ends at 1 and the cell holds 1/36 or 1/16.
        while (it < m && zr * zr + zi * zi < 4.0f) {
            // The new real part waits in t because the next line still needs the old zr.
            const float t = zr * zr - zi * zi + cr;
            zi = 2.0f * zr * zi + ci;
            zr = t;
            ++it;
        }
        EXPECT_LT(it, m);
        EXPECT_EQ(l.w->lattice[0][0], float(it) / float(m)) << detail;
    }
}

TEST(SurlowGitter, FluidVerblasstGleichmaessig)
{
    Lauf l = gitter(8);
    // A field of one value stays uniform when it is carried along, so only the fading shows.
    for (auto& z : l.w->lattice)
        for (float& v : z) v = 0.5f;
    const float fx = l.w->flowX[10][10];
    // Two ticks make one grid step: the expected values contain 0.997 and 0.998 once each, not
    // squared.
    l.schritt();
    l.schritt();
    for (int r = 0; r < 64; r += 7)
        for (int c = 0; c < 96; c += 5) ASSERT_FLOAT_EQ(l.w->lattice[r][c], 0.997f * 0.5f) << r << " " << c;
    EXPECT_EQ(l.w->flowX[10][10], fx * 0.998f);
}

TEST(SurlowGitter, FilmOhneBildLeertUndSchweigt)
{
    Lauf l = gitter(11);
    l.sys()[zeile::threshold] = 0.0f;
    Film leer = gleichmaessig({200}, 1.0);
    // Three ways to have no picture: an empty view, a duration of zero, and a null frame pointer
    // despite a count of 1.
    const murv::VideoView faelle[] = {{}, leer.sicht(0.0, true), {nullptr, leer.zeiten.data(), 1, 2.0}};
    for (const auto& v : faelle) {
        // Filled with ones before each case, so the zeros checked below must come from the step
        // and not from the case before.
        for (auto& zeileL : l.w->lattice)
            for (float& z : zeileL) z = 1.0f;
        l.video = v;
        // Hits in these two ticks are not counted, as the lattice is still changing from ones to
        // zeros.
        l.schritt();
        l.schritt();
        int treffer = 0;
        for (int t = 0; t < 20; ++t) treffer += eigene(l.schritt());
        EXPECT_EQ(treffer, 0);
        for (auto& zeileL : l.w->lattice)
            for (float z : zeileL) ASSERT_EQ(z, 0.0f);
    }
}

TEST(SurlowGitter, FilmBildNachUhr)
{
    Film f = gleichmaessig({10, 20, 30, 40}, 0.5);
    for (bool mitZeiten : {true, false}) {
        Lauf l = gitter(11);
        l.video = f.sicht(2.0, mitZeiten);
        l.sys()[zeile::rate] = 0.0f;  // the clock stays at 5: frame time 1
        // With a duration of 2, clock 5 wraps to 1. By start times that is exactly where the third
        // frame begins, so a start belongs to its own frame; without times, 1 / 2 * 4 = 2 picks
        // the same one.
        l.w->clock = 5.0;
        l.schritt();
        l.schritt();
        EXPECT_EQ(l.w->lattice[10][10], 30.0f / 255.0f) << mitZeiten;
    }
}

TEST(SurlowGitter, LesartUndFensterDerScanpunkte)
{
    // Top half dark, bottom half bright; the window 0.5 about 0.5 sees rows 16..48.
    Film f;
    f.bytes.assign(murv::VideoView::kBildBytes, 0);
    std::fill(f.bytes.begin() + 32 * 96, f.bytes.end(), uint8_t(255));
    f.zeiten = {0.0};
    // Rows 16..48 are 33 rows, of which 32..48, 17 rows, are bright: Average 17/33. The Centroid
    // is their middle row, (32 + 48) / 2 = 40 of 63. Rows 24..40 hold 9 bright out of 17.
    const struct {
        float lesart, ueber, fenster, fensterUeber, wert;
    } faelle[] = {
        {0, 0, 0.5f, 0, 17.0f / 33.0f},            // override 0: the layer's Average
        {1, 0, 0.5f, 0, 1.0f},                     // Peak
        {0, 3, 0.5f, 0, 40.0f / 63.0f},            // override 3: Centroid
        {2, 1, 0.5f, 0, 17.0f / 33.0f},            // override 1: Average over the layer's Centroid
        {0, 0, 0.5f, 0.25f, 9.0f / 17.0f},         // window override: rows 24..40
        {0, 0, 0.25f, 0, 9.0f / 17.0f},            // window from the layer
    };
    for (const auto& fall : faelle) {
        Lauf l = gitter(11);
        l.video = f.sicht(10.0, true);
        l.sys()[zeile::readout] = fall.lesart;
        // Override 0 takes the layer's readout and v above 0 means readout v - 1, so 1 is Average
        // although the layer's Average is 0. The slot after it overrides the window, again with 0
        // for the layer's value.
        l.sys()[zeile::pointReadout] = fall.ueber;
        l.sys()[zeile::window] = fall.fenster;
        l.sys()[zeile::pointReadout + 1] = fall.fensterUeber;
        l.schritt();
        l.schritt();
        EXPECT_FLOAT_EQ(l.w->bodies[0].level, fall.wert) << fall.lesart << " " << fall.ueber << " " << fall.fensterUeber;
    }
}

TEST(SurlowGitter, LeeresFensterBehaeltDieMitte)
{
    // Without a film there is no brightness to take a centre from. The point then stays at the
    // centre kept in aux[1], and 0 there counts as none yet, which gives 0.5.
    for (float mitte : {0.0f, 0.3f}) {
        Lauf l = gitter(11);
        l.w->aux[1] = mitte;
        l.schritt();
        l.schritt();
        EXPECT_EQ(l.w->bodies[1].pos.y, mitte > 0.0f ? mitte : 0.5f);
    }
}

TEST(SurlowGitter, SchwelleMitRueckstellung)
{
    Film f = gleichmaessig({0}, 0.0);
    // At 0.5, 128/255 = 0.502 fires and 127/255 = 0.498 does not. After firing, the level must
    // fall far enough to arm again: 99 is still too high, so the 140 after it stays silent, while
    // 98 suffices for the last 128.
    const struct {
        uint8_t wert;
        bool feuert;
    } folge[] = {{128, true}, {120, false}, {140, false}, {99, false}, {140, false},
                 {98, false}, {127, false}, {128, true}};
    Lauf l = gitter(11);
    l.sys()[zeile::threshold] = 0.5f;
    l.sys()[zeile::readout] = 1.0f;
    l.sys()[zeile::listeners] = 1.0f;
    l.video = f.sicht(100.0, true);
    for (const auto& s : folge) {
        std::fill(f.bytes.begin(), f.bytes.end(), s.wert);
        int n = eigene(l.schritt());
        // The hit may come in either of the two ticks, so both are summed.
        n += eigene(l.schritt());
        EXPECT_EQ(n, s.feuert ? 1 : 0) << int(s.wert);
    }
}

// Eco worlds use 48 columns and 32 rows: nothing beyond them changes.
TEST(SurlowGitter, EcoSchreibtNurImFeld)
{
    Film f = gleichmaessig({50, 200}, 0.5);
    for (int kind = 6; kind <= 11; ++kind) {
        Lauf l = gitter(kind);
        l.glob()[zeile::eco] = 1.0f;
        l.video = f.sicht(1.0, false);
        l.sys()[zeile::detail] = 1.0f;
        l.schritt();  // the tick sets the eco width the tools then use
        // The vector holds pointers to the world's own layers, so writing through it marks the
        // world itself.
        auto schichten = [&](murv::World& w) {
            return std::vector<float (*)[96]>{w.lattice, w.priorLattice, w.flowX, w.flowY};
        };
        for (auto* s : schichten(*l.w))
            for (int r = 0; r < 64; ++r)
                for (int c = 0; c < 96; ++c)
                    if (r >= 32 || c >= 48) s[r][c] = 7.0f;
        l.w->input({0, 4, 0, -1, 0.5f, 0.5f, 0, 0});
        l.w->input({0, 4, 2, -1, 0.5f, 0.5f, 0, 0});
        for (int t = 0; t < 200; ++t) l.schritt();
        for (auto* s : schichten(*l.w))
            for (int r = 0; r < 64; ++r)
                for (int c = 0; c < 96; ++c)
                    if (r >= 32 || c >= 48) {
                        ASSERT_EQ(s[r][c], 7.0f) << kind << " " << r << " " << c;
                    }
    }
}

// A 4-second stand-in for a real film: a bright bar moving across dark frames.
TEST(SurlowGitter, FilmLaesstDieWeltSpielen)
{
    Film f;
    for (int b = 0; b < 40; ++b) {
        std::vector<uint8_t> bild(murv::VideoView::kBildBytes, 12);
        // The bar moves 96 / 40 = 2.4 columns a frame, rounded down: 0, 2, 4, 7. In frame 39 it
        // starts at column 93 and wraps to columns 0..4.
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 8; ++c) bild[size_t(r * 96 + (b * 96 / 40 + c) % 96)] = 230;
        f.bytes.insert(f.bytes.end(), bild.begin(), bild.end());
        f.zeiten.push_back(0.1 * b);
    }
    Lauf l = gitter(11);
    // This replaces all settings made by gitter, so the line and the rate are set again, and the
    // world is reset to start from them.
    l.werte = murv::factory(0);
    l.ohneLinie();
    l.sys()[zeile::rate] = 1.0f;
    l.w->reset(11, 11, 3);
    l.video = f.sicht(4.0, true);
    int treffer = 0;
    // 480 ticks at rate 1 are 4 seconds of world time, one full pass of the film.
    for (int t = 0; t < 480; ++t) treffer += eigene(l.schritt());
    EXPECT_GT(treffer, 0);
}

} // namespace
