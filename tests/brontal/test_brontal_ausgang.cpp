// The output chain: ceiling, runaway guard, distance, cabinets, drive, presets load.
#include "Hilfe.h"

#include <cmath>
#include <cstring>

using brtest::an;
using brtest::Motor;
using brtest::rendere;
using brtest::setze;
using namespace qivtarn::brontal;

// Drives six voices at velocity 127 with full drive through each cabinet for one second. The upper
// bound alone would also pass for a quiet engine, so the lower bound on the left channel proves
// that the ceiling was really tested.
TEST(BrontalAusgang, VolleLautstaerkeBleibtUnter097)
{
    for (int cab = 0; cab < 4; ++cab) {
        Motor m;
        setze(*m.e, "vol", 6);
        setze(*m.e, "voices", 6);
        setze(*m.e, "cab", float(cab));
        setze(*m.e, "drive", 1);
        setze(*m.e, "exc", 3);
        setze(*m.e, "body", 2);
        for (int k = 0; k < 6; ++k) m.e->note(an(36 + 5 * k, 127), 0);
        std::vector<float> L, R;
        rendere(*m.e, 48000, L, &R);
        EXPECT_LT(brtest::spitzenwert(L), 0.97) << cab;
        EXPECT_LT(brtest::spitzenwert(R), 0.97) << cab;
        EXPECT_GT(brtest::spitzenwert(L), 0.75) << cab; // the test does reach the clipper
    }
}

TEST(BrontalAusgang, DurchgehenderResonatorWirdStill)
{
    Motor m;
    m.e->note(an(48), 0);
    std::vector<float> L;
    rendere(*m.e, 256, L);
    // Writes straight into the first voice's mode state, since only a huge value there stands for
    // a resonator that has run away.
    m->st[0].x[0] = 1e7; // a mode driven unstable
    float l[64], r[64];
    m.e->rechne(l, r, 64);
    // The block that meets the runaway must itself be silent from its first sample, not just the
    // one after it.
    EXPECT_EQ(l[0], 0.0f);
    EXPECT_EQ(r[0], 0.0f);
    for (int k = 0; k < kStimmen; ++k) EXPECT_EQ(m->st[k].aktiv, 0);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(l[i], 0.0f) << i;
    // The guard must clear the state rather than lock the engine: a new note has to sound again,
    // at a normal level.
    m.e->note(an(48), 0);
    std::vector<float> neu;
    rendere(*m.e, 4800, neu);
    EXPECT_GT(brtest::rms(neu), 1e-3);
    EXPECT_LT(brtest::spitzenwert(neu), 0.97);
}

// Cabinet Off, Drive 0: the voice sum passes the distance low-pass, the limiter and the clipper only.
TEST(BrontalAusgang, OhneKabinettNurTiefpassUndBegrenzer)
{
    Motor m;
    setze(*m.e, "dist", 0.3f);
    m.e->note(an(52, 60), 0);
    float l[1], r[1];
    // One frame puts the parameters into effect and starts the note before the copy is taken, so
    // engine and twin continue from the same state.
    m.e->rechne(l, r, 1);
    auto zwilling = std::make_unique<Brontal>(m.b);
    // One-pole coefficient for a cutoff of 18000 * 12^-dist Hz, here about 8540 Hz. The exponent
    // goes through 0.3f because the engine receives a float; a double 0.3 would miss the 1e-15
    // tolerance.
    const double a = 1 - std::exp(-2 * brtest::kPi * 18000 * std::pow(12.0, -double(0.3f)) / 48000);
    EXPECT_NEAR(m->distA, a, 1e-15);
    double yl = zwilling->distL, yr = zwilling->distR;
    for (int n = 0; n < 4000; ++n) {
        double L = 0, R = 0;
        // Ticking the twin's voices directly yields the bare voice sum; the two lines below then
        // stand in for its output chain.
        for (int v = 0; v < kStimmen; ++v) zwilling->stimmeTick(&zwilling->st[v], v < 6 ? v : -1, 0, L, R);
        yl += a * (L - yl);
        yr += a * (R - yr);
        m.e->rechne(l, r, 1);
        ASSERT_LT(std::fabs(yl), 0.5);
        // Rendering one frame at a time lets limS be read right after the sample it is compared
        // with.
        ASSERT_NEAR(l[0], std::tanh(m->limS * yl), 1e-6) << n;
        ASSERT_NEAR(r[0], std::tanh(m->limS * yr), 1e-6) << n;
    }
}

// Distance 1 gives 18000 / 12 = 1500 Hz. A distance of -1 must act like 0 and give 18000 Hz; put
// into the formula unlimited, it would ask for 216000 Hz.
TEST(BrontalAusgang, AbstandEinsIst1500Hz)
{
    Motor m;
    setze(*m.e, "dist", 1);
    float l[1], r[1];
    m.e->rechne(l, r, 1);
    EXPECT_NEAR(m->distA, 1 - std::exp(-2 * brtest::kPi * 1500 / 48000), 1e-12);
    setze(*m.e, "dist", -1);
    m.e->rechne(l, r, 1);
    EXPECT_NEAR(m->distA, 1 - std::exp(-2 * brtest::kPi * 18000 / 48000), 1e-12);
}

namespace {

// Renders half a second of a six-note chord on a fresh engine, so no filter or limiter state
// carries over between the levels being compared. Only the left channel is returned.
std::vector<float> akkord(int cab, float drive, int vel)
{
    Motor m;
    setze(*m.e, "cab", float(cab));
    setze(*m.e, "drive", drive);
    setze(*m.e, "voices", 6);
    setze(*m.e, "bed", 0);
    for (int k = 0; k < 6; ++k) m.e->note(an(40 + 4 * k, vel), 0);
    std::vector<float> L;
    rendere(*m.e, 24000, L);
    return L;
}

// Leaves out the first 2400 frames, 50 ms, so that the attack does not weigh on the level.
double pegel(int cab, int vel) { return brtest::rms(akkord(cab, 0, vel), 2400, 24000); }

} // namespace

TEST(BrontalAusgang, AmpSaettigtAuchOhneDrive)
{
    {
        Motor m;
        setze(*m.e, "cab", 3);
        float l[1], r[1];
        m.e->rechne(l, r, 1);
        EXPECT_EQ(m->ampD, 0.15); // drive 0 acts as 0.15
    }
    // Velocity is expected to act with the power 1.5: (127 / 32)^1.5 is about 7.91. Comparing
    // ratios of loud to soft cancels each cabinet's fixed gain, so a smaller ratio for the amp can
    // only come from compression.
    const double linear = std::pow(127.0 / 32.0, 1.5);
    const double ohne = pegel(0, 127) / pegel(0, 32), amp = pegel(3, 127) / pegel(3, 32);
    EXPECT_NEAR(ohne, linear, 0.05 * linear);
    EXPECT_LT(amp, 0.95 * ohne);
}

namespace {

// The cookbook's formulas, written out again here.
void formel(int art, double f, double q, double db, double* c)
{
    // The value of art picks the shape: 0 is a high-pass, 1 a low-pass, anything else a peak.
    const double w = 2 * brtest::kPi * f / 48000, cs = std::cos(w), al = std::sin(w) / (2 * q);
    // Only the peak uses A. It multiplies al above and divides it below, so the gain at f is A
    // squared, hence the 40: 4.2 dB gives A = 1.274 and a gain of 1.622.
    const double A = std::pow(10, db / 40);
    double b[3], a[3];
    if (art == 0) {
        b[0] = (1 + cs) / 2; b[1] = -(1 + cs); b[2] = (1 + cs) / 2; a[0] = 1 + al; a[1] = -2 * cs; a[2] = 1 - al;
    } else if (art == 1) {
        b[0] = (1 - cs) / 2; b[1] = 1 - cs; b[2] = (1 - cs) / 2; a[0] = 1 + al; a[1] = -2 * cs; a[2] = 1 - al;
    } else {
        b[0] = 1 + al * A; b[1] = -2 * cs; b[2] = 1 - al * A; a[0] = 1 + al / A; a[1] = -2 * cs; a[2] = 1 - al / A;
    }
    // Dividing by a[0] leaves five coefficients in the order b0, b1, b2, a1, a2, which the test
    // compares one by one.
    c[0] = b[0] / a[0]; c[1] = b[1] / a[0]; c[2] = b[2] / a[0]; c[3] = a[1] / a[0]; c[4] = a[2] / a[0];
}

// One expected section: the cabinet, the index into the engine's sek array, the shape for formel,
// then frequency in Hz, quality and gain in dB.
struct Soll {
    int kab, sektion, art;
    double f, q, db;
};

// Cabinet 1 uses sections 0 to 5, while cabinets 2 and 3 share the slots from 6 on with different
// values.
const Soll kSoll[] = {
    {1, 0, 0, 72, 0.75, 0}, {1, 1, 2, 102, 2.4, 4.2}, {1, 2, 2, 204, 2.6, 3.6}, {1, 3, 2, 560, 1.5, -3.2},
    {1, 4, 2, 1150, 1.6, 1.8}, {1, 5, 2, 3400, 1.2, 2.8},
    {2, 6, 0, 95, 0.8, 0}, {2, 7, 2, 3250, 1.85, 5.2}, {2, 8, 1, 5800, 0.9, 0}, {2, 9, 2, 480, 1.3, -2.2},
    {2, 10, 2, 130, 1.3, 2.8},
    {3, 6, 0, 105, 0.75, 0}, {3, 7, 2, 950, 1.1, 3.5}, {3, 8, 1, 3900, 0.95, 0}, {3, 9, 1, 4800, 0.75, 0},
    {3, 10, 2, 1350, 2, -3.5}, {3, 11, 2, 118, 1.45, 4.5}, {3, 12, 2, 2500, 1.4, 2.5},
};

} // namespace

TEST(BrontalAusgang, KabinettSektionenNachKochbuch)
{
    Motor m;
    float l[1], r[1];
    for (int kab = 1; kab <= 3; ++kab) {
        setze(*m.e, "cab", float(kab));
        // The block makes the engine take over the new cabinet; because slots are shared, the
        // coefficients must be checked before the next cabinet is set.
        m.e->rechne(l, r, 1);
        for (const Soll& s : kSoll) {
            if (s.kab != kab) continue;
            double c[5];
            formel(s.art, s.f, s.q, s.db, c);
            const Sektion& k = m->sek[s.sektion];
            EXPECT_NEAR(k.b0, c[0], 1e-9) << kab << " " << s.sektion;
            EXPECT_NEAR(k.b1, c[1], 1e-9);
            EXPECT_NEAR(k.b2, c[2], 1e-9);
            EXPECT_NEAR(k.a1, c[3], 1e-9);
            EXPECT_NEAR(k.a2, c[4], 1e-9);
        }
    }
}

TEST(BrontalAusgang, KabinettWechselLeertZustaende)
{
    Motor m;
    setze(*m.e, "cab", 3);
    m.e->note(an(40, 127), 0);
    std::vector<float> L;
    rendere(*m.e, 2048, L);
    // Section 6 belongs to cabinet 3, so it must hold signal here; otherwise the zeros checked
    // later would prove nothing.
    EXPECT_NE(m->sek[6].s1[0], 0.0);
    EXPECT_NE(m->dc, 0.0);
    setze(*m.e, "cab", 1);
    EXPECT_NE(m->sek[6].s1[0], 0.0); // only at the next block
    float l[1], r[1];
    // An empty block is enough to carry out the switch, and since it runs no sample, the cleared
    // states can be read as exact zeros.
    m.e->rechne(l, r, 0);
    for (const auto& s : m->sek) EXPECT_EQ(s.s1[0] + s.s1[1] + s.s2[0] + s.s2[1], 0.0);
    EXPECT_EQ(m->dc, 0.0);
    EXPECT_EQ(m->letztesKabinett, 1);
}

TEST(BrontalAusgang, LadePresetLaesstKlingendeNotenUndEco)
{
    Motor m;
    setze(*m.e, "g_eco", 1);
    for (const char* id : {"damp", "snap", "drive"}) setze(*m.e, id, 0.5f);
    setze(*m.e, "cab", 2);
    m.e->note(an(50), 0);
    std::vector<float> L;
    rendere(*m.e, 256, L);
    // A sounding note works from its own parameter set and mode block, so both are kept here and
    // must be the same bytes after the preset load.
    const NotenSatz vorher = m->satz[0];
    float block[kBlock];
    std::memcpy(block, m->st[0].block, sizeof block);
    m.e->ladePreset(36); // "Mountain Bell"
    EXPECT_EQ(0, std::memcmp(&vorher, &m->satz[0], sizeof vorher));
    EXPECT_EQ(0, std::memcmp(block, m->st[0].block, sizeof block));
    EXPECT_EQ(m->p[16], 1);
    // A preset writes rows 0 to 15 and sets 17 to 20 back to zero; only row 16, set through g_eco
    // above, survives.
    for (int i = 17; i <= 20; ++i) EXPECT_EQ(m->p[i], 0) << i;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m->p[i], m.e->preset(36)->werte[i]);
    float p[21];
    std::memcpy(p, m->p, sizeof p);
    // Indices outside the preset list must leave the parameters as they are.
    m.e->ladePreset(74);
    m.e->ladePreset(-1);
    EXPECT_EQ(0, std::memcmp(p, m->p, sizeof p));
    EXPECT_STREQ(m.e->presetName(74), "");
    EXPECT_STREQ(m.e->presetName(-1), "");
    EXPECT_EQ(m.e->preset(74), nullptr);
    EXPECT_EQ(m.e->preset(-1), nullptr);
}

TEST(BrontalAusgang, ParameterZeilen)
{
    Motor m;
    EXPECT_STREQ(m.e->name(), "QIV Brontal");
    EXPECT_EQ(m.e->anzahlParam(), 21);
    // Row lookups by index are limited to the nearest end: -5 gives the first row and 99 the last.
    EXPECT_STREQ(m.e->param(-5)->id, "body");
    EXPECT_STREQ(m.e->param(99)->id, "cab");
    EXPECT_EQ(m.e->paramIndex("cab"), 20);
    EXPECT_EQ(m.e->paramIndex("nope"), -1);
    const int ganz[] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 2};
    for (int i = 0; i < 21; ++i) {
        EXPECT_EQ(m.e->paramArt(i), ganz[i]) << i;
        // Exactly the rows of kind 2 carry a list of names.
        EXPECT_EQ(m.e->paramEnum(i) != nullptr, ganz[i] == 2) << i;
    }
    EXPECT_STREQ(m.e->paramEnum(20)[3], "Amp");
    // The name list ends with a null pointer, here after the four cabinets 0 to 3.
    EXPECT_EQ(m.e->paramEnum(20)[4], nullptr);
    m.e->setzeParam(21, 5);
    m.e->setzeParam(-1, 5);
    m.e->setzeParam(14, 17); // stored unchanged; the use limits it
    EXPECT_EQ(m->p[14], 17);
}

// Finite values far outside every row are stored as they come; the choice
// and count rows read them as their nearest end, without an overflowing
// conversion (the sanitizer build would stop on one), and the sound stays finite.
TEST(BrontalAusgang, RiesigeWerteLesenAlsRand)
{
    // Both values are finite floats but far beyond the range of int, so limiting has to happen
    // before any conversion.
    for (float v : {3.4e37f, -3.4e37f}) {
        Motor m;
        for (int i = 0; i < m.e->anzahlParam(); ++i) m.e->setzeParam(i, v);
        m.e->note(an(60), 0);
        std::vector<float> L(4800), R(4800);
        m.e->rechne(L.data(), R.data(), 4800);
        for (float x : L) ASSERT_TRUE(std::isfinite(x)) << v;
    }
}

// Once no voice sounds and the output stage has settled on exact zeros, the
// blocks pass over it; beside an engine ticking every sample, notes, their
// end, the silence and the next notes give the same samples bit for bit, in
// every cabinet.
TEST(BrontalAusgang, RuheGibtDieselbenProbenWieVolleTicks)
{
    for (const int kab : {0, 1, 2, 3}) {
        SCOPED_TRACE(kab);
        Motor a, b;
        // Engine b is the reference that never takes the shortcut; the arrow on a Motor object
        // reaches the engine inside it.
        b->ruhePfad = false;
        for (Motor* m : {&a, &b}) {
            m->e->vorbereiten(512);
            m->b.setzeRaskelLink(true, kab, 0.3f, 0.5f, true);
        }
        std::vector<float> la, lb, ra, rb;
        uint64_t ruhteVorher = 0;
        for (int blk = 0; blk < 500; ++blk) {
            for (Motor* m : {&a, &b}) {
                if (blk == 2) m->e->note(brtest::an(48), 17);
                if (blk == 20) m->e->note(brtest::aus(48), 0);
                if (blk == 30) m->e->allesAus();
                if (blk == 450) m->e->note(brtest::an(55, 90), 100);
            }
            // Read before the second note is rendered, so the count covers the long silence after
            // block 30.
            if (blk == 450) ruhteVorher = a->ruheTeile;
            // Lengths run from 200 to 236 frames and then start over, so rest begins and ends at
            // varying places in a block. Passing n as the block size as well makes it a single
            // render call.
            const int n = 200 + blk % 37;
            rendere(*a.e, n, la, &ra, n);
            rendere(*b.e, n, lb, &rb, n);
        }
        EXPECT_GT(ruhteVorher, 100u);
        EXPECT_EQ(b->ruheTeile, 0u);
        ASSERT_EQ(la.size(), lb.size());
        int abweichend = 0;
        for (size_t i = 0; i < la.size(); ++i)
            if (!(la[i] == lb[i]) || !(ra[i] == rb[i])) ++abweichend;
        EXPECT_EQ(abweichend, 0);
        // The last 4800 samples lie after the second note, which shows that the engines agree on
        // sound and not just on silence.
        EXPECT_GT(brtest::rms(std::vector<float>(la.end() - 4800, la.end())), 1e-4);
    }
}
