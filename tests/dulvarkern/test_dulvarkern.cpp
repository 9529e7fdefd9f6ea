// The plate kernel records ticked directly, with read access to their state.
#include "DulvarKern.h"
#include "PlattenAnalyse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

using namespace qivtarn::dulvarkern;
using namespace plattentest;

namespace {

// Builds a kernel with a common set of inputs that each test then changes. Inputs not set here
// keep the kernel's own initial values. Nothing is derived from them until the first step.
template <class K>
std::unique_ptr<K> neuerKern()
{
    auto k = std::make_unique<K>();
    // The owners' starting inputs.
    k->ein[eTune] = 70;
    k->ein[eBloom] = 0.6;
    k->ein[eHart] = 0.5;
    k->ein[eDecay] = 8000;
    k->ein[eTon] = 0.7;
    k->ein[eBreite] = 0.6;
    return k;
}

// The trigger is a counter, not a gate: a strike is signalled by its value going up by one. Place
// and strength are written first and the kernel takes all three when it next steps, so a strike
// without a following tick has no effect yet.
template <class K>
void schlage(K& k, double staerke, double ort = 0.5)
{
    k.ein[eOrt] = ort;
    k.ein[eStaerke] = staerke;
    k.ein[eAusloeser] += 1;
}

// Returns n ticks of the left output and, if `rechts` is given, resizes it to n and fills it with
// the right one. The state carries on, so a second call continues the same sound.
template <class K>
std::vector<float> tickeLinks(K& k, size_t n, std::vector<float>* rechts = nullptr)
{
    std::vector<float> l(n);
    if (rechts) rechts->resize(n);
    for (size_t i = 0; i < n; ++i) {
        k.tick();
        l[i] = float(k.aus[0]);
        if (rechts) (*rechts)[i] = float(k.aus[1]);
    }
    return l;
}

// Steps per second of each size.
template <class K>
constexpr int schrittRate() { return K::N == 16 ? 48000 : 24000; }

template <class K>
int aktiveSlots(const K& k)
{
    int n = 0;
    for (const auto& s : k.z.slot) n += s.aktiv != 0.0;
    return n;
}

// Ticks until the kernel has taken one more step (KernEco steps every second tick).
template <class K>
void einSchritt(K& k)
{
    k.tick();
    // For the 11-node kernel one tick is enough when it brings the phase back to 0; otherwise a
    // second tick completes the pair.
    if (K::N == 11 && k.z.phase != 0.0) k.tick();
}

} // namespace

TEST(PlattenKern, KonstantenNachDemErstenSchritt)
{
    auto v = neuerKern<KernVoll>();
    auto e = neuerKern<KernEco>();
    einSchritt(*v);
    einSchritt(*e);
    EXPECT_NEAR(v->z.mu, 0.134537, 1e-6);
    EXPECT_NEAR(e->z.mu, 0.134456, 1e-6);
    EXPECT_DOUBLE_EQ(v->z.muMax, 0.24490982340445228);

    auto h = neuerKern<KernVoll>();
    h->ein[eTune] = 110;
    h->ein[eProfil] = 1;
    einSchritt(*h);
    // Tune 110 with profile 1 brings mu to about 94 percent of muMax, and it must still stay below
    // it.
    EXPECT_NEAR(h->z.mu / h->z.muMax, 0.9355, 0.001);
    EXPECT_LT(h->z.mu, h->z.muMax);
}

// Measures the pitch for twelve settings per size. Bloom and damping are off and the decay is
// long, so that the ring lasts through the window from 2 to 6 s with its pitch unshifted. The
// search ends at 1.6 times the tune, for example 112 Hz for 70 Hz. One cent at 70 Hz is only about
// 0.04 Hz, hence the four-second window.
template <class K>
void pruefeStimmung()
{
    for (double tune : {40.0, 70.0, 110.0})
        for (double form : {0.0, 1.0})
            for (double profil : {0.0, 1.0}) {
                auto k = neuerKern<K>();
                k->ein[eBloom] = 0;
                k->ein[eTon] = 1;
                k->ein[eDaempf] = 0;
                k->ein[eDecay] = 60000;
                k->ein[eTune] = tune;
                k->ein[eForm] = form;
                k->ein[eProfil] = profil;
                schlage(*k, 0.5);
                const auto x = tickeLinks(*k, 6 * 48000);
                const double f = tiefsteSpitze(x, 2 * 48000, 6 * 48000, 25, tune * 1.6);
                EXPECT_NEAR(cent(f, tune), 0.0, 1.0)
                    << "N " << K::N << " tune " << tune << " shape " << form << " profile " << profil << " f " << f;
            }
}

TEST(PlattenKern, TiefsteSpitzeIstTuneBeideGroessen)
{
    pruefeStimmung<KernVoll>();
    pruefeStimmung<KernEco>();
}

// Decay is the time in milliseconds for a fall of 60 dB. The two windows are centred on samples
// 24000 and 120000, which is 2 s apart at 48000 Hz, so a decay of 2000 must give 60 dB between
// them.
template <class K>
void pruefeAbklingen()
{
    auto k = neuerKern<K>();
    k->ein[eBloom] = 0;
    k->ein[eTon] = 1;
    k->ein[eDaempf] = 0;
    k->ein[eProfil] = 0;
    k->ein[eDecay] = 2000;
    schlage(*k, 0.3);
    const auto x = tickeLinks(*k, 3 * 48000);
    const size_t fenster = 4800; // 0.1 s around each point
    const double a = rms(x, 24000 - fenster / 2, 24000 + fenster / 2);
    const double b = rms(x, 120000 - fenster / 2, 120000 + fenster / 2);
    EXPECT_NEAR(db(a) - db(b), 60.0, 1.0) << "N " << K::N;
}

TEST(PlattenKern, AbklingenFolgtDecay)
{
    pruefeAbklingen<KernVoll>();
    pruefeAbklingen<KernEco>();
}

// Checks a strike's length D in steps and its radius R at both ends of the hardness range. The
// lengths differ by size but the times agree: 40 steps at 48000 per second and 20 at 24000 are
// both 0.83 ms, and 240 and 120 are both 5 ms.
template <class K>
void pruefeSchlaege(int dHart, int dWeich)
{
    struct Fall { double hart; int D; double R; };
    for (const Fall& fall : {Fall{1.0, dHart, 1.0}, Fall{0.0, dWeich, 3.2}}) {
        auto k = neuerKern<K>();
        k->ein[eHart] = fall.hart;
        schlage(*k, 1.0);
        einSchritt(*k);
        EXPECT_DOUBLE_EQ(k->z.slot[0].D, fall.D) << K::N;
        EXPECT_NEAR(k->z.slot[0].R, fall.R, 1e-12) << K::N;
        // The slot stays active for exactly D steps of adding.
        int schritte = 1;
        // The count starts at 1 for the step that took the strike. The limit of 1000 ends the loop
        // if a slot never turns inactive.
        while (aktiveSlots(*k) > 0 && schritte < 1000) { einSchritt(*k); ++schritte; }
        // One more than D, because the slot is cleared in the step after its last addition: D = 40
        // gives 41.
        EXPECT_EQ(schritte, fall.D + 1) << K::N;
    }
}

TEST(PlattenKern, SchlagdauerUndRadius)
{
    pruefeSchlaege<KernVoll>(40, 240);
    pruefeSchlaege<KernEco>(20, 120);
}

TEST(PlattenKern, SchlagAmplitudeUndSlots)
{
    auto k = neuerKern<KernVoll>();
    k->ein[eHart] = 0.5;
    schlage(*k, 1.0);
    einSchritt(*k);
    EXPECT_NEAR(k->z.slot[0].A, 0.0183927, 1e-6);

    // Slots rotate 0, 1, 2, 3, 0.
    std::vector<int> folge;
    for (int i = 0; i < 5; ++i) {
        // Noted before the strike, so this is the slot that the strike is about to take.
        folge.push_back(k->z.naechster);
        schlage(*k, 0.5);
        einSchritt(*k);
    }
    // Starts at 1 because the amplitude check above has already used slot 0.
    EXPECT_EQ(folge, (std::vector<int>{1, 2, 3, 0, 1}));
    auto r = neuerKern<KernVoll>();
    for (int i = 0; i < 5; ++i) {
        const int vorher = r->z.naechster;
        schlage(*r, 0.5);
        einSchritt(*r);
        // A count of one step shows that this very slot was filled anew. The fifth strike comes
        // back to slot 0 and must restart it as well.
        EXPECT_EQ(r->z.slot[vorher].t, 1.0);
        EXPECT_EQ(vorher, i % 4);
    }

    // Rubbing fully: a strike adds nothing.
    auto g = neuerKern<KernVoll>();
    g->ein[eReiben] = 1;
    schlage(*g, 1.0);
    einSchritt(*g);
    EXPECT_EQ(g->z.slot[0].A, 0.0);
}

// Holds the gate with the roll fully on and finds each stroke by the change of the next-slot
// index. The first strike moves that index from 0 to 1 at step 0, so `letzter` starts at 1 and
// only the repeated strokes are counted.
template <class K>
void pruefeWirbel()
{
    auto k = neuerKern<K>();
    k->ein[eWirbel] = 1;
    k->ein[eTor] = 1;
    schlage(*k, 0.8);
    std::vector<long> zeiten;
    std::vector<double> orte;
    int letzter = 1;
    const int rate = schrittRate<K>();
    for (long s = 0; s < 2L * rate; ++s) {
        einSchritt(*k);
        if (k->z.naechster != letzter) {
            zeiten.push_back(s);
            // The slot just filled is the one before the next, modulo 4: with naechster 0 this is
            // 3.
            const int slot = (k->z.naechster + 3) & 3;
            orte.push_back(k->z.slot[slot].x0);
            letzter = k->z.naechster;
        }
    }
    // 24 strokes per second over 2 s.
    EXPECT_NEAR(double(zeiten.size()), 48.0, 4.0) << K::N;
    // The mean period in steps, 2000 for the large size and 1000 for the small. Each gap may
    // differ by the 12 percent jitter plus one step for rounding, so by 241 steps at 2000.
    const double P = rate / 24.0;
    ASSERT_FALSE(zeiten.empty());
    EXPECT_NEAR(double(zeiten[0]), P, 0.12 * P + 1) << K::N; // one period after the strike at step 0
    for (size_t i = 1; i < zeiten.size(); ++i) {
        EXPECT_NEAR(double(zeiten[i] - zeiten[i - 1]), P, 0.12 * P + 1) << K::N << " stroke " << i;
        // Strokes alternate between two places: each differs from the one before and equals the
        // one before that.
        EXPECT_NE(orte[i], orte[i - 1]);
        if (i >= 2) {
            EXPECT_DOUBLE_EQ(orte[i], orte[i - 2]);
        }
    }

    // Nearly off: about four strokes per second.
    auto l = neuerKern<K>();
    l->ein[eWirbel] = 0.001;
    l->ein[eTor] = 1;
    schlage(*l, 0.8);
    int n = 0;
    // A new kernel starts over at slot 0, so its first strike leaves the index at 1 again.
    letzter = 1;
    for (long s = 0; s < 2L * rate; ++s) {
        einSchritt(*l);
        if (l->z.naechster != letzter) { ++n; letzter = l->z.naechster; }
    }
    EXPECT_NEAR(n, 8, 1) << K::N;
}

TEST(PlattenKern, WirbelBeiGehaltenerTaste)
{
    pruefeWirbel<KernVoll>();
    pruefeWirbel<KernEco>();
}

// With rubbing at 1 the strike itself adds nothing, so the sound must come from the held gate. The
// first second is left out of the level check because the plate starts at rest. After release the
// fourth second must have less than half the level of the first.
template <class K>
void pruefeReiben()
{
    auto k = neuerKern<K>();
    k->ein[eReiben] = 1;
    k->ein[eTor] = 1;
    schlage(*k, 1.0);
    const auto x = tickeLinks(*k, 5 * 48000);
    for (int s = 1; s < 5; ++s) EXPECT_GT(db(rms(x, s * 48000, (s + 1) * 48000)), -40.0) << K::N << " s " << s;
    k->ein[eTor] = 0;
    const auto y = tickeLinks(*k, 4 * 48000);
    EXPECT_LT(rms(y, 3 * 48000, 4 * 48000), 0.5 * rms(y, 0, 48000)) << K::N;
}

TEST(PlattenKern, ReibenKlingtBisZumLoslassen)
{
    pruefeReiben<KernVoll>();
    pruefeReiben<KernEco>();
}

// Checks the stress solve against its known answer for single modes, then the bracket on surfaces
// whose differences are exact.
template <int N>
void pruefeOperatoren()
{
    using P = schnell::Platte<N>;
    constexpr int S = P::S;
    // Projection onto the lowest 4 x 4 modes.
    double phi[4][N];
    // With this factor the sine modes are orthonormal over the N inner nodes, and they vanish at
    // nodes 0 and N + 1.
    const double norm = std::sqrt(2.0 / (N + 1));
    auto modus = [&](int m, int k) { return norm * std::sin(m * k * kPi / (N + 1)); };
    for (int m = 0; m < 4; ++m)
        for (int k = 0; k < N; ++k) phi[m][k] = modus(m + 1, k + 1);
    double e[4][4];
    // Every mode pair gets its own weight, so swapped indices show: e[0][1] is -1/11 but e[1][0]
    // is -1/2.
    for (int m = 0; m < 4; ++m)
        for (int n = 0; n < 4; ++n) e[m][n] = -1.0 / (1.0 + m + 10.0 * n);
    // m runs to 5 on purpose. The solve projects onto four modes per direction, so the fifth must
    // give zero.
    for (int m = 1; m <= 5; ++m)
        for (int n = 1; n <= 4; ++n) {
            double B[N * N], scratch[4 * N], Phi[S * S] = {};
            for (int i = 0; i < N; ++i)
                for (int j = 0; j < N; ++j) B[i * N + j] = modus(m, i + 1) * modus(n, j + 1);
            P::loesen(phi, B, scratch, e, Phi);
            for (int i = 0; i < N; ++i)
                for (int j = 0; j < N; ++j) {
                    const double soll = m <= 4 ? e[m - 1][n - 1] * B[i * N + j] : 0.0;
                    EXPECT_NEAR(Phi[(i + 1) * S + j + 1], soll, 1e-12) << N << " m " << m << " n " << n;
                }
        }
    // The bracket with the ring filled.
    struct Fall { double (*f)(int, int); double soll; };
    // The bracket is w_xx * w_yy - w_xy^2. For i^2 + j^2 that is 2 * 2 - 0 = 4, for i * j it is 0
    // - 1 = -1, and for i^2 it is 2 * 0 = 0. Differences of such low powers have no grid error.
    const Fall faelle[] = {{[](int i, int j) { return double(i * i + j * j); }, 4.0},
                           {[](int i, int j) { return double(i * j); }, -1.0},
                           {[](int i, int) { return double(i * i); }, 0.0}};
    for (const Fall& fall : faelle) {
        double w[S * S], Lw[S * S], B[N * N];
        // The outermost nodes are filled too, since the differences at the first and last inner
        // nodes reach into them.
        for (int i = 0; i < S; ++i)
            for (int j = 0; j < S; ++j) w[i * S + j] = fall.f(i, j);
        P::template la_sx_t<true>(w, Lw, B, 1.0, 1.0, 4.0);
        for (double b : B) EXPECT_NEAR(b, fall.soll, 1e-9);
    }
}

TEST(PlattenKern, GitterOperatoren)
{
    pruefeOperatoren<11>();
    pruefeOperatoren<16>();
}

// The bracket pass that projects the bracket onto the modes as it goes must
// give the stress solve the very sums it would form from the stored bracket,
// and hand the update the same differences.
template <int N>
void pruefeProjektionImDurchgang()
{
    using P = schnell::Platte<N>;
    constexpr int S = P::S, G = P::G, A = P::A;
    std::mt19937 g(7);
    std::uniform_real_distribution<double> u(-1e-3, 1e-3);
    // The S-wide grid starts at offset A of each padded array, which is why the calls get w + A.
    // Only nodes 1 to N are filled; the border and the padding stay zero.
    alignas(32) double w[G] = {}, Lw1[G] = {}, Lw2[G] = {};
    for (int i = 1; i <= N; ++i)
        for (int j = 1; j <= N; ++j) w[A + i * S + j] = u(g);
    double phi[4][N], phi4[4][N][4];
    for (int m = 0; m < 4; ++m)
        for (int k = 0; k < N; ++k) {
            phi[m][k] = std::sqrt(2.0 / (N + 1)) * std::sin((m + 1) * (k + 1) * kPi / (N + 1));
            // phi4 repeats each value of phi four times in a row, the form in which the pass takes
            // it beside the plain table.
            for (int l = 0; l < 4; ++l) phi4[m][k][l] = phi[m][k];
        }
    double e[4][4];
    for (int m = 0; m < 4; ++m)
        for (int n = 0; n < 4; ++n) e[m][n] = -1.0 / (1.0 + m + 10.0 * n);
    // r stretches the grid and s is the weight derived from it: 2.4 + 1.667 = 4.067 here, and 4 at
    // r = 1. An uneven r keeps the two directions from being confused.
    const double r = 1.2, ir = 1.0 / r, s = 2.0 * r + 2.0 / r;

    alignas(32) double B[N * N];
    alignas(32) double Wii1[G] = {}, X1[G] = {}, Wii2[G] = {}, X2[G] = {};
    const typename P::Geteilt mitB{Wii1 + A, X1 + A};
    P::template la_sx_t<true>(w + A, Lw1 + A, B, ir, r, s, &mitB);
    alignas(32) double T[4][N];
    typename P::Geteilt mitT{Wii2 + A, X2 + A};
    mitT.T = &T[0][0];
    mitT.phi4 = &phi4[0][0][0];
    mitT.phi = &phi[0][0];
    // No array for the bracket this time: the pass has to sum the projection into T instead.
    P::template la_sx_t<true>(w + A, Lw2 + A, nullptr, ir, r, s, &mitT);
    for (int m = 0; m < 4; ++m)
        for (int j = 0; j < N; ++j) {
            double t = 0.0;
            // Summed from row 0 upward starting at 0.0. The comparison is bit for bit, and another
            // order of additions would round differently.
            for (int i = 0; i < N; ++i) t += phi[m][i] * B[i * N + j];
            EXPECT_EQ(T[m][j], t) << N << " nodes, mode " << m << ", column " << j;
        }
    for (int x = 0; x < G; ++x) {
        EXPECT_EQ(Lw1[x], Lw2[x]) << x;
        EXPECT_EQ(Wii1[x], Wii2[x]) << x;
        EXPECT_EQ(X1[x], X2[x]) << x;
    }
    alignas(32) double Phi1[G] = {}, Phi2[G] = {}, leer[N * N] = {}, scratch[4 * N];
    P::loesen(phi, B, scratch, e, Phi1 + A);
    // The bracket handed in is all zeros, so the right result can only come from T.
    P::loesen(phi, leer, scratch, e, Phi2 + A, nullptr, nullptr, T);
    for (int x = 0; x < G; ++x) EXPECT_EQ(Phi1[x], Phi2[x]) << x;
}

TEST(PlattenKern, ProjektionImDurchgangWieAusDerKlammer)
{
    pruefeProjektionImDurchgang<11>();
    pruefeProjektionImDurchgang<16>();
}

// At shape 0 (r = 1) the 16-node plate's bracket pass forms L as the plain
// sum of the second differences, and the update gives L(L(w_n))'s four
// neighbours one factor: the pass hands on the same values bit for bit, and
// the step is the general one's to rounding.
TEST(PlattenKern, QuadratischesGitterWieDasAllgemeine)
{
    constexpr int N = 16;
    using P = schnell::Platte<N>;
    constexpr int S = P::S, G = P::G, A = P::A;
    // A fixed seed gives every run of the test the same plate.
    std::mt19937 g(5);
    std::uniform_real_distribution<double> u(-1e-2, 1e-2);
    alignas(32) double w[G] = {}, wAlt[G] = {}, LwAlt[G] = {}, Phi[G] = {};
    for (int i = 1; i <= N; ++i)
        for (int j = 1; j <= N; ++j) {
            w[A + i * S + j] = u(g);
            wAlt[A + i * S + j] = u(g);
            LwAlt[A + i * S + j] = u(g);
            Phi[A + i * S + j] = 1e-3 * u(g);
        }
    double phi[4][N], phi4[4][N][4];
    for (int m = 0; m < 4; ++m)
        for (int k = 0; k < N; ++k) {
            phi[m][k] = std::sqrt(2.0 / (N + 1)) * std::sin((m + 1) * (k + 1) * kPi / (N + 1));
            for (int l = 0; l < 4; ++l) phi4[m][k][l] = phi[m][k];
        }
    const typename P::Koeff k{1.0 / 1.001, 0.999, 0.05, 2e-5, 0.05 * 0.3};
    struct Lauf {
        alignas(32) double Lw[G] = {}, Wii[G] = {}, X[G] = {}, neu[G] = {};
        alignas(32) double T[4][N] = {};
        double E = 0.0;
    };
    auto a = std::make_unique<Lauf>(), b = std::make_unique<Lauf>();
    for (Lauf* l : {a.get(), b.get()}) {
        typename P::Geteilt gt{l->Wii + A, l->X + A};
        gt.T = &l->T[0][0];
        gt.phi4 = &phi4[0][0][0];
        gt.phi = &phi[0][0];
        // The older layer enters through `neu`, the same array from which the result is read
        // afterwards, so each run needs its own fresh copy.
        std::copy(std::begin(wAlt), std::end(wAlt), l->neu);
        // The first run uses the general code with r = 1 and s = 4, the second the variant for the
        // square grid. All other inputs are the same.
        if (l == a.get()) {
            P::template la_sx_t<true>(w + A, l->Lw + A, nullptr, 1.0, 1.0, 4.0, &gt);
            P::template haupt_t<true, false>(w + A, l->Lw + A, l->neu + A, LwAlt + A, Phi + A, l->E, 0.0, 1.0, 1.0, 4.0,
                                             k, nullptr, nullptr, &gt);
        } else {
            P::template la_sx_t<true, true>(w + A, l->Lw + A, nullptr, 1.0, 1.0, 4.0, &gt);
            P::template haupt_t<true, false, true>(w + A, l->Lw + A, l->neu + A, LwAlt + A, Phi + A, l->E, 0.0, 1.0,
                                                   1.0, 4.0, k, nullptr, nullptr, &gt);
        }
    }
    for (int x = 0; x < G; ++x) {
        EXPECT_EQ(b->Lw[x], a->Lw[x]) << x;
        EXPECT_EQ(b->Wii[x], a->Wii[x]) << x;
        EXPECT_EQ(b->X[x], a->X[x]) << x;
        // The update may group its sums differently, so it is held to rounding only, unlike the
        // values handed over by the pass.
        EXPECT_NEAR(b->neu[x], a->neu[x], 1e-15) << x;
    }
    for (int m = 0; m < 4; ++m)
        for (int j = 0; j < N; ++j) EXPECT_EQ(b->T[m][j], a->T[m][j]);
    EXPECT_NEAR(b->E, a->E, 1e-13 * a->E);
    // With zero energy the relative tolerance above would be zero as well and the comparison would
    // say nothing.
    EXPECT_GT(a->E, 0.0);
}

// The stress curvature M is left unformed while its bound keeps the
// coupling limit from binding, so the bound must hold for every Phi the
// solve gives, also where the plate is driven hardest and the limit binds.
template <class K>
void pruefeKruemmungsSchranke()
{
    using P = schnell::Platte<K::N>;
    struct Fall { double tune, form, profil, audio; };
    // The first two rows rely on strikes alone; the last two also feed noise into the input at a
    // peak of 0.9 and 1.
    const Fall faelle[] = {{110, 1, 1, 0}, {40, 0, 0, 0}, {70, 0.5, 0.3, 0.9}, {110, 0, 1, 1}};
    for (const Fall& f : faelle) {
        auto k = neuerKern<K>();
        k->ein[eTune] = f.tune;
        k->ein[eForm] = f.form;
        k->ein[eProfil] = f.profil;
        k->ein[eBloom] = 1;
        k->ein[eHart] = 1;
        k->ein[eDecay] = 60000;
        k->ein[eTor] = 1;
        std::mt19937 g(3);
        std::uniform_real_distribution<double> u(-1, 1);
        double groesstes = 0;
        for (int t = 0; t < 12000; ++t) {
            // Six strikes over the 12000 ticks, at 0, 2000 and so on up to 10000, each at full
            // strength and at place 0.1.
            if (t % 2000 == 0) schlage(*k, 1.0, 0.1);
            k->eingangswert = f.audio * u(g);
            k->tick();
            // Forms the curvature from the stored Phi directly and compares it with the bound in
            // the kernel's state after every tick.
            const double m = P::kruemmung(k->z.Phi + P::A);
            ASSERT_LE(m, k->z.mSchranke) << K::N << " nodes, tune " << f.tune << ", tick " << t;
            groesstes = std::max(groesstes, m);
        }
        EXPECT_GT(groesstes, 0.0) << K::N; // the plate was moved
    }
}

TEST(PlattenKern, KruemmungsSchrankeHaelt)
{
    pruefeKruemmungsSchranke<KernVoll>();
    pruefeKruemmungsSchranke<KernEco>();
}

// Shape and profile move in small steps while the plate rings, but jump to their targets when it
// is silent.
template <class K>
void pruefeGleiten()
{
    // Ringing: 1/64 every 64 steps.
    auto k = neuerKern<K>();
    schlage(*k, 1.0);
    // 200 is no multiple of 64. The changes expected at 64, 128 and 192 therefore count from the
    // new target, not from the kernel's start.
    for (int i = 0; i < 200; ++i) einSchritt(*k);
    k->ein[eForm] = 1;
    k->ein[eProfil] = 0.5;
    std::vector<int> wechsel;
    double letzte = k->z.formG;
    for (int i = 1; i <= 64 * 3; ++i) {
        einSchritt(*k);
        if (k->z.formG != letzte) {
            // At this pace a full sweep from 0 to 1 takes 64 * 64 = 4096 steps, about 85 ms at
            // 48000 steps per second.
            EXPECT_NEAR(k->z.formG - letzte, 1.0 / 64, 1e-15);
            wechsel.push_back(i);
            letzte = k->z.formG;
        }
    }
    EXPECT_EQ(wechsel, (std::vector<int>{64, 128, 192})) << K::N;
    EXPECT_NEAR(k->z.profilG, 3.0 / 64, 1e-15);
    // r follows the glided shape, not the input: 1 + 0.43 * 0.046875 is about 1.0202.
    EXPECT_NEAR(k->z.r, 1 + 0.43 * 3.0 / 64, 1e-12);

    // Silent: at once.
    auto s = neuerKern<K>();
    // One step without any strike, so the new targets meet a kernel that has already run but whose
    // plate is at rest.
    einSchritt(*s);
    s->ein[eForm] = 1;
    s->ein[eProfil] = 0.5;
    einSchritt(*s);
    EXPECT_EQ(s->z.formG, 1.0);
    EXPECT_EQ(s->z.profilG, 0.5);
    EXPECT_NEAR(s->z.r, 1.43, 1e-12);
}

TEST(PlattenKern, FormUndProfilGleiten)
{
    pruefeGleiten<KernVoll>();
    pruefeGleiten<KernEco>();
}

// The energy guard has two ranges. From 1e9 on, or when the energy is not a number, the plate is
// cleared; between 25 and 1e9 it is only scaled down a little in each step.
template <class K>
void pruefeWaechter()
{
    constexpr int G = K::G;
    for (double gross : {1e9, std::numeric_limits<double>::quiet_NaN()}) {
        auto k = neuerKern<K>();
        schlage(*k, 1.0);
        for (int i = 0; i < 50; ++i) einSchritt(*k);
        // Scale the plate until its energy reaches the test value.
        const double f = std::isnan(gross) ? gross : std::sqrt(gross / std::max(k->z.E, 1e-30)) * 2;
        // Energy grows with the square of the deflection, so the root reaches the test value and
        // the factor 2 goes to about four times that. In the second case every node becomes NaN.
        for (int l = 0; l < 2; ++l)
            for (double& w : k->z.w[l]) w *= f;
        einSchritt(*k);
        EXPECT_EQ(k->z.E, 0.0) << K::N;
        // Both time layers must be cleared, as the next step is formed from the two of them.
        for (int l = 0; l < 2; ++l)
            for (double w : k->z.w[l]) ASSERT_EQ(w, 0.0);
    }
    // 25 < E < 1e9: scaled by exactly max(0.99, sqrt(25 / E)).
    auto k = neuerKern<K>();
    k->ein[eBloom] = 0;
    schlage(*k, 1.0);
    for (int i = 0; i < 300; ++i) einSchritt(*k);
    for (double ziel : {30.0, 1e4}) {
        // With bloom 0 and no strike running the step is linear, so a copy
        // scaled down far below the guard gives the unguarded step.
        auto a = std::make_unique<K>(*k);
        // A slot still adding force would be the same size in both copies and break the scaling
        // between them.
        for (auto& sl : a->z.slot) sl.aktiv = 0;
        const double f = std::sqrt(ziel / a->z.E);
        // Lw is kept in the state beside w and depends on it linearly, so both need the same
        // factor to stay consistent.
        for (int l = 0; l < 2; ++l)
            for (int i = 0; i < G; ++i) { a->z.w[l][i] *= f; a->z.Lw[l][i] *= f; }
        auto d = std::make_unique<K>(*a);
        for (int l = 0; l < 2; ++l)
            for (int i = 0; i < G; ++i) { d->z.w[l][i] *= 1e-3; d->z.Lw[l][i] *= 1e-3; }
        einSchritt(*a);
        einSchritt(*d);
        // The copy is 1e-3 as large, so its energy is 1e-6 as large: about 3e-5 instead of 30,
        // well under the threshold of 25. Multiplying by 1e6 gives the energy the larger plate
        // would have had.
        const double frei = d->z.E * 1e6;
        ASSERT_GT(frei, 25.0);
        // Near E = 30 the root is about 0.91 and near 1e4 it is 0.05, so 0.99 is taken both times.
        // The root takes over only below about 25.5, where it brings the energy back to just 25.
        const double faktor = std::max(0.99, std::sqrt(25.0 / frei));
        EXPECT_NEAR(a->z.E, frei * faktor * faktor, 1e-9 * frei) << K::N << " E " << ziel;
        for (int i = 0; i < G; ++i) {
            // `ebene` names the newest layer; each kernel is read through its own.
            const double soll = d->z.w[d->z.ebene][i] * 1e3 * faktor;
            EXPECT_NEAR(a->z.w[a->z.ebene][i], soll, 1e-9 * (std::fabs(soll) + 1e-12));
        }
    }
}

TEST(PlattenKern, EnergieWaechter)
{
    pruefeWaechter<KernVoll>();
    pruefeWaechter<KernEco>();
}

// Returns the largest output of either channel over 10 s at full hardness and bloom, with a full
// strike every 960 ticks, or 50 per second. It uses EXPECT because gtest's ASSERT macros need a
// function returning void.
template <class K>
double groessterAusschlag()
{
    auto k = neuerKern<K>();
    k->ein[eHart] = 1;
    k->ein[eBloom] = 1;
    double m = 0;
    for (int s = 0; s < 10 * 48000; ++s) {
        if (s % 960 == 0) schlage(*k, 1.0);
        k->tick();
        for (double a : k->aus) {
            EXPECT_TRUE(std::isfinite(a));
            m = std::max(m, std::fabs(a));
        }
    }
    return m;
}

TEST(PlattenKern, AusgangBleibtBegrenzt)
{
    EXPECT_LT(groessterAusschlag<KernVoll>(), 0.8913);
    EXPECT_LE(groessterAusschlag<KernEco>(), 0.8912);

    // Width 0: both pickups at one point.
    auto k = neuerKern<KernVoll>();
    auto e = neuerKern<KernEco>();
    k->ein[eBreite] = 0;
    e->ein[eBreite] = 0;
    schlage(*k, 1.0);
    schlage(*e, 1.0);
    for (int i = 0; i < 48000; ++i) {
        k->tick();
        e->tick();
        ASSERT_EQ(k->aus[0], k->aus[1]);
        ASSERT_EQ(e->aus[0], e->aus[1]);
    }
}

// Follows a kernel through sleep and waking: it must doze off after a short damped ring, give
// exact zeros while asleep, and sound again after a new strike.
template <class K>
void pruefeSchlaf()
{
    auto k = neuerKern<K>();
    k->ein[eDecay] = 300;
    k->ein[eDaempf] = 1;
    schlage(*k, 0.5);
    long bisSchlaf = -1;
    for (long i = 0; i < 10 * 48000; ++i) {
        k->tick();
        if (k->schlaeft()) { bisSchlaf = i; break; }
    }
    ASSERT_GT(bisSchlaf, 0) << K::N;
    for (int i = 0; i < 8; ++i) k->tick(); // the interpolation history empties
    // Exact zeros are required for a whole second, not merely small values.
    for (int i = 0; i < 48000; ++i) {
        k->tick();
        ASSERT_EQ(k->aus[0], 0.0);
        ASSERT_EQ(k->aus[1], 0.0);
    }
    schlage(*k, 0.5);
    einSchritt(*k);
    EXPECT_FALSE(k->schlaeft());
    bool laut = false;
    for (int i = 0; i < 200; ++i) { k->tick(); laut = laut || k->aus[0] != 0.0; }
    EXPECT_TRUE(laut);

    // Exactly 2400 silent steps: 0.05 s (KernVoll) or 0.1 s (KernEco).
    auto f = neuerKern<K>();
    // The silence is counted in steps, and the small kernel steps every second tick: 2400 steps
    // are 2400 ticks there or 4800 here, depending on the size.
    const int proSchritt = K::N == 16 ? 1 : 2;
    long t = 0;
    // A kernel that was never struck is silent from its first step, so t is the waiting time
    // alone. The limit ends the loop if it never sleeps.
    while (!f->schlaeft() && t < 100000) { f->tick(); ++t; }
    EXPECT_EQ(t, 2400L * proSchritt) << K::N;
}

TEST(PlattenKern, SchlafNachStille)
{
    pruefeSchlaf<KernVoll>();
    pruefeSchlaf<KernEco>();
}

TEST(PlattenKern, EcoEingangsfilterBei10kHz)
{
    KernEco k;
    double s = 0;
    const int n = 48000;
    for (int i = 0; i < n; ++i) {
        const double y = k.eingangsfilter(std::sin(2 * kPi * 10000.0 * i / 48000.0));
        // The first half second lets the filter settle. The second half holds exactly 5000 periods
        // of 10 kHz, so the mean square has no remainder from a cut period.
        if (i >= n / 2) s += y * y;
    }
    // The root of 2 turns the RMS value into the sine's amplitude. -3.01 dB is an amplitude of
    // 0.707, so 10 kHz is the filter's corner.
    EXPECT_NEAR(db(std::sqrt(s / (n / 2)) * std::sqrt(2.0)), -3.01, 0.05);
}

template <class K>
void pruefeNichtEndlich()
{
    auto k = neuerKern<K>();
    k->ein[eDecay] = 60000;
    schlage(*k, 0.8);
    for (int i = 0; i < 4800; ++i) k->tick();
    // One tick for each value; three in a row also reach both phases of the kernel that steps
    // every second tick.
    for (double x : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()}) {
        k->eingangswert = x;
        k->tick();
    }
    k->eingangswert = 0;
    double summe = 0;
    for (int i = 0; i < 4800; ++i) {
        k->tick();
        ASSERT_TRUE(std::isfinite(k->aus[0]) && std::isfinite(k->aus[1]));
        summe += std::fabs(k->aus[0]);
    }
    // A NaN that got into the plate would trip the energy guard, which clears it, and the output
    // would be finite but silent. A sum above zero shows that the input was dropped and the ring
    // survived.
    EXPECT_GT(summe, 0.0) << "the plate rings on";
}

TEST(PlattenKern, NichtEndlicheEingabeZaehltAlsStille)
{
    pruefeNichtEndlich<KernVoll>();
    pruefeNichtEndlich<KernEco>();
}

TEST(PlattenKern, ZufallsgeneratorUndDeterminismus)
{
    // Two runs of one build agree bit for bit.
    auto a = neuerKern<KernVoll>();
    auto b = neuerKern<KernVoll>();
    // Rubbing with the gate held keeps both kernels sounding, and both get exactly the same
    // inputs.
    for (auto* k : {a.get(), b.get()}) {
        k->ein[eReiben] = 0.7;
        k->ein[eTor] = 1;
        schlage(*k, 0.9);
    }
    for (int i = 0; i < 20000; ++i) {
        a->tick();
        b->tick();
        ASSERT_EQ(a->aus[0], b->aus[0]);
    }
    // The generator: x <- (x * 1664525 + 12345) mod 2^24.
    auto c = neuerKern<KernVoll>();
    c->ein[eWirbel] = 1;
    c->ein[eTor] = 1;
    schlage(*c, 0.5);
    einSchritt(*c);
    // The state starts at 0, so the first draw gives 0 * 1664525 + 12345. With x below 2^24 the
    // product stays below 2^45, which a double holds exactly.
    EXPECT_EQ(c->z.zufall, 12345.0);
    // The draw is mapped from 0..2^24 to a factor between 0.88 and 1.12. 12345 is close to the
    // lower end and gives about 0.8802.
    EXPECT_NEAR(c->z.wirbelJitter, 1 + 0.12 * (2 * 12345.0 / 16777216.0 - 1), 1e-15);
}
