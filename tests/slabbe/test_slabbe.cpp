// The Slabbe engine through its factory on synthetic buffers.
#include "SlabbeEffekt.h"

#include "DulvarKern.h"
#include "GenKern.h"
#include "PlattenAnalyse.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

using qivtarn::SlabbeEffekt;
namespace dk = qivtarn::dulvarkern;

namespace {

// The id must match the table exactly, including case; paramIndex gives -1 for anything else, and
// that would go straight to setzeParam.
void setze(SlabbeEffekt& e, const char* id, float v) { e.setzeParam(e.paramIndex(id), v); }

// Processes n frames of a constant (or silent) signal in pieces of `stueck`.
void verarbeite(SlabbeEffekt& e, int n, float wert = 0.0f, int stueck = 512)
{
    // One pair of buffers serves all pieces. They are refilled on each pass because rechne writes
    // its output over its input.
    std::vector<float> l(static_cast<size_t>(stueck)), r(static_cast<size_t>(stueck));
    while (n > 0) {
        // The last piece takes what is left: 1000 frames with the default size run as 512 and then
        // 488.
        const int k = std::min(n, stueck);
        std::fill(l.begin(), l.end(), wert);
        std::fill(r.begin(), r.end(), wert);
        e.rechne(l.data(), r.data(), k);
        n -= k;
    }
}

// Pink noise (Paul Kellet's refined filter) at about -12 dBFS.
struct Rosa {
    // The fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 g {7};
    std::uniform_real_distribution<float> u {-1.0f, 1.0f};
    float b[7] {};
    float operator()()
    {
        const float w = u(g);
        b[0] = 0.99886f * b[0] + w * 0.0555179f;
        b[1] = 0.99332f * b[1] + w * 0.0750759f;
        b[2] = 0.96900f * b[2] + w * 0.1538520f;
        b[3] = 0.86650f * b[3] + w * 0.3104856f;
        b[4] = 0.55000f * b[4] + w * 0.5329522f;
        b[5] = -0.7616f * b[5] - w * 0.0168980f;
        // b[6] is read here before the next statement replaces it, so it contributes the white
        // sample of the previous call. Swapping the two would change the filter.
        const float p = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + w * 0.5362f;
        b[6] = w * 0.115926f;
        return p * 0.05f;
    }
};

// Returns the tune in effect for one setting. A new engine per call keeps earlier follow notes out
// of the result, and the short silent block runs before the value is read.
double folgeTune(float tune, int note, float cents)
{
    auto e = qivtarn::macheSlabbe();
    setze(*e, "tune", tune);
    e->setzeFolge(note, cents);
    verarbeite(*e, 16);
    return e->tuneWirksam();
}

} // namespace

TEST(Slabbe, Tabellen)
{
    auto e = qivtarn::macheSlabbe();
    EXPECT_STREQ(e->name(), "QIV Slabbe");
    ASSERT_EQ(e->anzahlParam(), 12);
    const char* ids[] = {"tune", "shape", "profile", "bloom", "decay", "tone", "spot", "width", "drive", "mix", "vol", "eco"};
    for (int i = 0; i < 12; ++i) {
        EXPECT_STREQ(e->param(i)->id, ids[i]);
        EXPECT_EQ(e->paramIndex(ids[i]), i);
    }
    // Lookup is case-sensitive, and an empty id is simply not found.
    EXPECT_EQ(e->paramIndex("Tune"), -1);
    EXPECT_EQ(e->paramIndex(""), -1);
    EXPECT_EQ(e->param(12), nullptr);
    EXPECT_EQ(e->param(-1), nullptr);
    const auto* t = e->param(0);
    EXPECT_EQ(t->min, 40);
    EXPECT_EQ(t->max, 110);
    EXPECT_EQ(t->start, 70);
    EXPECT_EQ(t->exp, 2);
    EXPECT_STREQ(t->einheit, "Hz");
    EXPECT_EQ(e->param(2)->exp, 0.5f);
    EXPECT_EQ(e->param(4)->exp, 5);
    EXPECT_EQ(e->param(9)->start, 1);
    EXPECT_EQ(e->param(10)->min, -36);
    // Maps each row to its kernel input, so "bloom" in row 3 goes to input 1 and "spot" in row 6
    // to input 15. The -1 rows have no input of their own: "drive" and "mix" act through gewichte,
    // and "eco" picks the kernel.
    const int kern[] = {0, 9, 10, 1, 3, 4, 15, 6, -1, -1, 8, -1};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(qivtarn::kSlabbeKern[i], kern[i]);
}

TEST(Slabbe, Presets)
{
    auto e = qivtarn::macheSlabbe();
    ASSERT_EQ(e->anzahlPresets(), 72);
    // The order counts as well as the names, because i runs straight through the groups: 4 + 2 + 2
    // rows, then eight groups of eight, make 72. A row inserted in the middle would shift the
    // indices used by the other tests.
    const std::vector<std::pair<std::string, std::vector<std::string>>> soll = {
        {"Rooms", {"Steel Room", "Dark Sheet", "Bright Sheet", "Linear Plate"}},
        {"Driven", {"Driven Bloom", "Short Slap"}},
        {"Plates", {"Gong Drone", "Long Rim"}},
        {"Small Rooms", {"Tin Booth", "Metal Closet", "Steel Box", "Locker Room", "Tiny Plate", "Dry Tank", "Wide Booth", "Close Rattle"}},
        {"Big Halls", {"Grand Plate", "Cathedral Sheet", "Endless Hall", "Warm Hall", "Bright Hall", "Distant Plate", "Hangar", "Vast Shimmer"}},
        {"Mix Plates", {"Vocal Plate", "Air Vocal", "Piano Sheet", "Guitar Sheet", "Snare Plate", "Kick Space", "Pad Glue", "Soft Halo"}},
        {"Dark", {"Black Sheet", "Subterranean", "Muddy Tank", "Low Rumble", "Night Plate", "Velvet Wall", "Deep Well", "Coal Room"}},
        {"Bright", {"Glass Sheet", "Silver Room", "Spark Plate", "Crystal Hall", "Tinsel", "Cold Air", "Chrome Plate", "Halo Bloom"}},
        {"Hot Drive", {"Hot Sheet", "Crunch Room", "Blown Plate", "Pump Slap", "Edge Bloom", "Heavy Sheet", "Gate Crash", "Pressure"}},
        {"Textures", {"Rod Room", "Thin Rim Hall", "Twisted Metal", "Bell Room", "Skewed Plate", "Rubber Sheet", "Warped Hall", "Shatter"}},
        {"Plate Beds", {"Drone Bed", "Metal Cloud", "Singing Wall", "Resonant Body", "Cavern Tone", "Bell Bed", "Rough Choir", "Whisper Plate"}},
    };
    int i = 0;
    // Collects the value vectors. Two presets with equal values would collapse into one entry and
    // leave the size below 72.
    std::set<std::vector<float>> verschieden;
    for (const auto& [kat, namen] : soll)
        for (const auto& n : namen) {
            const auto* p = e->preset(i++);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->name, n);
            EXPECT_EQ(p->kategorie, kat);
            EXPECT_EQ(p->anzahl, 11) << n; // "eco" in none
            ASSERT_NE(p->beschreibung, nullptr);
            EXPECT_GT(std::strlen(p->beschreibung), 10u);
            verschieden.insert(std::vector<float>(p->werte, p->werte + p->anzahl));
        }
    EXPECT_EQ(i, 72);
    EXPECT_EQ(verschieden.size(), 72u);
    EXPECT_EQ(e->preset(72), nullptr);
    EXPECT_EQ(e->preset(-1), nullptr);

    // Four rows are checked in full by index. The values compare exactly, since both sides are
    // floats; index 50, for example, is the third entry of "Hot Drive", which starts at 48.
    struct Gegeben { int index; std::vector<float> werte; const char* text; };
    const Gegeben gegeben[] = {
        {0, {72, 0, 0, 0.3f, 2500, 0.7f, 0.4f, 0.8f, 0, 0.35f, 3.7f}, "Medium plate behind the signal: a short metallic room."},
        {3, {80, 0, 0, 0, 3000, 0.8f, 0.5f, 0.6f, 0, 0.4f, 2.4f}, "Bloom off: a plain linear plate for comparison."},
        {50, {56, 0, 0, 1, 6000, 0.5f, 0.5f, 0.8f, 21, 0.5f, -5}, "Pushed as hard as it goes: the plate sings and smears."},
        {71, {80, 0, 0, 0, 28000, 0.6f, 0.5f, 1, -6, 1, 1.2f}, "Input turned down and plate fully wet: a faint, wide, very long breath."},
    };
    for (const auto& g : gegeben) {
        const auto* p = e->preset(g.index);
        EXPECT_EQ(std::vector<float>(p->werte, p->werte + 11), g.werte) << p->name;
        EXPECT_STREQ(p->beschreibung, g.text);
    }

    // ladePreset writes the row's values; index 72 is ignored.
    setze(*e, "eco", 1);
    e->ladePreset(50);
    verarbeite(*e, 64);
    // The pointer is fetched once and read again after later blocks, so the engine has to keep
    // this array in place and update it there.
    const double* ein = e->kernEingaenge(true);
    EXPECT_EQ(ein[dk::eTune], 56);
    EXPECT_EQ(ein[dk::eBloom], 1);
    // The kernel's level input is "vol" plus 7, so the preset's -5 arrives as 2.
    EXPECT_EQ(ein[dk::eVol], 2.0);
    e->ladePreset(72);
    e->ladePreset(-1);
    verarbeite(*e, 64);
    // The ignored indices must leave the values of preset 50 standing, even after another block
    // has run.
    EXPECT_EQ(ein[dk::eTune], 56);
}

TEST(Slabbe, JedesPresetAufRosaRauschen)
{
    // The generator is shared by all presets, so each one receives the next stretch of the noise
    // and not the same samples.
    Rosa rosa;
    for (int p = 0; p < 72; ++p) {
        auto e = qivtarn::macheSlabbe();
        e->ladePreset(p);
        std::vector<float> l(1024), r(1024);
        double energie = 0;
        for (int b = 0; b < 24; ++b) { // about half a second
            for (int k = 0; k < 1024; ++k) { l[size_t(k)] = rosa(); r[size_t(k)] = rosa(); }
            e->rechne(l.data(), r.data(), 1024);
            for (int k = 0; k < 1024; ++k) {
                // Checked before the magnitude so that a NaN or infinity is reported as such. The
                // first bad frame ends the whole test, with the preset's index in the message.
                ASSERT_TRUE(std::isfinite(l[size_t(k)]) && std::isfinite(r[size_t(k)])) << p;
                ASSERT_LE(std::fabs(l[size_t(k)]), 1.0f) << p;
                ASSERT_LE(std::fabs(r[size_t(k)]), 1.0f) << p;
                // Only the left channel is summed, which is enough to show that the preset is not
                // silent.
                energie += double(l[size_t(k)]) * l[size_t(k)];
            }
        }
        EXPECT_GT(energie, 0.0) << e->preset(p)->name;
    }
}

TEST(Slabbe, TonartFolgen)
{
    // With following off the tune must come through unchanged.
    EXPECT_EQ(folgeTune(70, -1, 0), 70.0);
    EXPECT_NEAR(folgeTune(93.5f, -1, 0), 93.5, 1e-9);
    struct Fall { float tune; int note; float cents; double soll; };
    // The target is limited to 107 Hz before the nearest octave is chosen, and the result must not
    // exceed that limit either. From 110, C at 130.8 Hz would be nearer but is out of range, so
    // 65.406 remains; likewise A from 100 drops to 55. Notes 0 and 60 must agree because only the
    // pitch class counts.
    const Fall faelle[] = {
        {70, 0, 0, 65.406},  // C
        {110, 0, 0, 65.406}, // target clamped to 107
        {70, 60, 0, 65.406}, // any C
        {100, 9, 0, 55.0},   // A: 110 lies above 107
        {100, 69, 0, 55.0},
    };
    for (const Fall& f : faelle) EXPECT_NEAR(folgeTune(f.tune, f.note, f.cents), f.soll, 1e-3) << f.tune << " " << f.note;
    // 50 cents are 1/24 of an octave. Taking the ratio of two results removes the base pitch and
    // so allows a much tighter margin than the rounded values above.
    EXPECT_NEAR(folgeTune(70, 0, 50) / folgeTune(70, 0, 0), std::pow(2.0, 1.0 / 24), 1e-9);
    // Runs the twelve pitch classes against tunes from 40 to 110 in steps of 5. The span from 40
    // to 107 is wider than an octave, so each class has at least one pitch inside it.
    for (int k = 0; k < 12; ++k)
        for (float t = 40; t <= 110; t += 5) {
            const double w = folgeTune(t, k, 0);
            EXPECT_GE(w, 40.0);
            EXPECT_LE(w, 107.0);
        }
    // Following off again returns to "tune"; the kernels get the effective tune.
    auto e = qivtarn::macheSlabbe();
    setze(*e, "tune", 80);
    e->setzeFolge(0, 0);
    verarbeite(*e, 16);
    // Both kernels must hold the followed tune, not just the one in use, so a change of "eco"
    // finds the right pitch already there.
    EXPECT_NEAR(e->kernEingaenge(false)[dk::eTune], 65.406, 1e-3);
    EXPECT_NEAR(e->kernEingaenge(true)[dk::eTune], 65.406, 1e-3);
    e->setzeFolge(-1, 0);
    verarbeite(*e, 16);
    // Following overrides the stored "tune" without overwriting it, so the 80 returns exactly.
    EXPECT_EQ(e->kernEingaenge(false)[dk::eTune], 80.0);
}

TEST(Slabbe, DriveUndMischung)
{
    struct Fall { float drive; double soll; };
    // The drive weight is 0.5 times the decibel gain: 0 dB gives 0.5, and 24 dB gives 0.5 * 15.849
    // = 7.924. A single frame is enough, because the first values of a new engine are taken over
    // without a ramp.
    for (const Fall& f : {Fall{-24, 0.031547867224009665}, Fall{24, 7.924465962305566}, Fall{0, 0.5}}) {
        auto e = qivtarn::macheSlabbe();
        setze(*e, "drive", f.drive);
        verarbeite(*e, 1);
        double d, t, n;
        e->gewichte(d, t, n);
        EXPECT_NEAR(d, f.soll, 1e-12) << f.drive;
    }
    auto e = qivtarn::macheSlabbe();
    setze(*e, "mix", 0.5f);
    verarbeite(*e, 1);
    double d, t, n;
    e->gewichte(d, t, n);
    // The two mix weights keep their squares summing to 1, so the middle position gives the square
    // root of 0.5 for both.
    EXPECT_NEAR(t, 0.70710678, 1e-8);
    EXPECT_NEAR(n, 0.70710678, 1e-8);

    // Later changes ramp over exactly 480 frames and land exactly.
    setze(*e, "mix", 0.0f);
    setze(*e, "drive", 12.0f);
    const double zielDrive = 0.5 * std::pow(10.0, 12.0 / 20.0);
    // Advancing one frame at a time exposes each step of the ramp. The weight moves in a straight
    // line from 0.7071 to 1 and stands at about 0.8536 after 240 frames.
    for (int k = 1; k <= 480; ++k) {
        verarbeite(*e, 1);
        e->gewichte(d, t, n);
        if (k < 480) {
            EXPECT_LT(t, 1.0) << k;
            EXPECT_GT(n, 0.0) << k;
            EXPECT_NEAR(t, std::sqrt(0.5) + (1 - std::sqrt(0.5)) * k / 480.0, 1e-9);
        }
    }
    // Exact equality is intended: the last step has to set the target itself, since added-up steps
    // could miss it by a rounding error.
    EXPECT_EQ(t, 1.0);
    EXPECT_EQ(n, 0.0);
    EXPECT_EQ(d, zielDrive);

    // After vorbereiten the next change jumps again.
    e->vorbereiten(1024);
    setze(*e, "mix", 1.0f);
    verarbeite(*e, 1);
    e->gewichte(d, t, n);
    EXPECT_EQ(t, 0.0);
    EXPECT_EQ(n, 1.0);
}

TEST(Slabbe, SignalGrenzen)
{
    // 10 on both channels, mix 0: only the soft-clipped dry signal.
    auto e = qivtarn::macheSlabbe();
    setze(*e, "mix", 0);
    float l[4] = {10, 10, 10, 10}, r[4] = {10, 10, 10, 10};
    e->rechne(l, r, 4);
    // The clipper bends above 0.95 and has 0.05 of headroom left: (10 - 0.95) / 0.05 = 181 is the
    // tanh argument, and the result rounds to 1.
    EXPECT_FLOAT_EQ(l[0], float(0.95 + 0.05 * std::tanh(181.0)));
    EXPECT_FLOAT_EQ(r[3], float(0.95 + 0.05 * std::tanh(181.0)));

    // Random input up to +-100, mix 0.5, bloom 1: within +-1.
    auto g = qivtarn::macheSlabbe();
    setze(*g, "mix", 0.5f);
    setze(*g, "bloom", 1);
    setze(*g, "drive", 24);
    std::mt19937 z(3);
    std::uniform_real_distribution<float> u(-100, 100);
    std::vector<float> a(1000), b(1000);
    for (int block = 0; block < 48; ++block) {
        for (size_t k = 0; k < a.size(); ++k) { a[k] = u(z); b[k] = u(z); }
        g->rechne(a.data(), b.data(), int(a.size()));
        for (size_t k = 0; k < a.size(); ++k) {
            // This also catches NaN, because a comparison with NaN is false. The assertion leaves
            // the test at the first bad sample.
            ASSERT_LE(std::fabs(a[k]), 1.0f);
            ASSERT_LE(std::fabs(b[k]), 1.0f);
        }
    }
}

TEST(Slabbe, NichtEndlicheEingabe)
{
    auto e = qivtarn::macheSlabbe();
    setze(*e, "mix", 0.5f);
    // Long decay and loud noise fill the plate with energy, so that the silent block further down
    // still has something to ring.
    setze(*e, "decay", 30000);
    Rosa rosa;
    std::vector<float> l(4800), r(4800);
    for (size_t k = 0; k < l.size(); ++k) { l[k] = rosa() * 8; r[k] = rosa() * 8; }
    e->rechne(l.data(), r.data(), int(l.size()));
    const float schlecht[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity()};
    for (float s : schlecht) {
        // The three frames put the bad value on the left only, on the right only and on both
        // channels.
        float a[3] = {s, 0, s}, b[3] = {0, s, s};
        e->rechne(a, b, 3);
        for (int k = 0; k < 3; ++k) {
            EXPECT_TRUE(std::isfinite(a[k]) && std::isfinite(b[k]));
            EXPECT_LE(std::fabs(a[k]), 1.0f);
            EXPECT_LE(std::fabs(b[k]), 1.0f);
        }
    }
    // Silence afterwards: the plate rings on.
    std::fill(l.begin(), l.end(), 0.0f);
    std::fill(r.begin(), r.end(), 0.0f);
    e->rechne(l.data(), r.data(), int(l.size()));
    double s = 0;
    for (float x : l) { ASSERT_TRUE(std::isfinite(x)); s += std::fabs(x); }
    // The sum shows that the bad samples did not wipe the plate's state: an engine that cleared
    // itself in response would give finite output but fall below this threshold.
    EXPECT_GT(s, 1e-3);

    // A non-finite parameter value is ignored.
    const double vorher = e->kernEingaenge(false)[dk::eDecay];
    setze(*e, "decay", std::numeric_limits<float>::quiet_NaN());
    setze(*e, "decay", std::numeric_limits<float>::infinity());
    e->rechne(l.data(), r.data(), 16);
    EXPECT_EQ(e->kernEingaenge(false)[dk::eDecay], vorher);
}

// The piece's saturation in both forms against the scalar tanh: every
// length's tail, the values around its turns (zero, the series range, the
// flat top, the largest inputs) within 4 ulp, and nothing past the piece
// touched.
TEST(Slabbe, SaettigungWieTanh)
{
    std::mt19937 g(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    // Lengths below 15 use only the front of this list; 1023 and 1024 go through all of it before
    // the random values begin.
    const double fest[] = {0.0, -0.0, 1e-300, -3e-17, 1e-8, 0.01, -0.3, 0.5493, 1.0, -2.5, 19.0, 22.0, -40.0, 1e30,
                           -1.7e308};
    for (bool vier : {false, true})
        for (int n : {1, 2, 3, 5, 7, 1023, 1024}) {
            std::vector<double> x(size_t(n) + 1);
            std::vector<double> soll(static_cast<size_t>(n));
            for (int k = 0; k < n; ++k) {
                // The random exponent spreads the magnitudes from about 1000 down to well below
                // 0.001, which covers both the nearly linear and the flat part of the curve.
                const double v = k < int(std::size(fest)) ? fest[k] : u(g) * std::pow(10.0, 3.0 * u(g));
                x[size_t(k)] = v;
                soll[size_t(k)] = std::tanh(v);
            }
            // The buffer has one element more than is processed. This marker must survive, or the
            // routine has written past its length, for instance by rounding n up to a full group.
            x[size_t(n)] = 123.0;
            qivtarn::slabbeTanhReihe(x.data(), n, vier);
            for (int k = 0; k < n; ++k) {
                const double a = x[size_t(k)], b = soll[size_t(k)];
                // The bound is relative to the expected value, so for an input of zero it becomes
                // 0 and the result must be exact.
                ASSERT_LE(std::fabs(a - b), 4.0 * std::numeric_limits<double>::epsilon() * std::fabs(b))
                    << vier << " " << n << " " << k << " " << a << " " << b;
                // The difference between 0.0 and -0.0 is zero, so only the sign bit shows whether
                // negative zero was kept.
                EXPECT_EQ(std::signbit(a), std::signbit(b)) << k;
            }
            EXPECT_EQ(x[size_t(n)], 123.0) << vier << " " << n;
        }
}

TEST(Slabbe, KernEingaenge)
{
    auto e = qivtarn::macheSlabbe();
    setze(*e, "vol", -10);
    setze(*e, "spot", 0.8f);
    Rosa rosa;
    std::vector<float> l(2048), r(2048);
    // Checks the inputs of both kernels each time, whichever is active. "vol" at -10 must arrive
    // as -10 + 7 = -3, and "spot" needs a small margin because 0.8f is not exactly 0.8 as a
    // double.
    auto pruefe = [&](const char* wann) {
        for (bool eco : {false, true}) {
            const double* ein = e->kernEingaenge(eco);
            for (int i : {7, 11, 12, 16, 17}) EXPECT_EQ(ein[i], 0.0) << wann << " input " << i;
            EXPECT_EQ(ein[14], 0.0) << wann;
            EXPECT_EQ(ein[8], -3.0) << wann;
            EXPECT_NEAR(ein[15], 0.8, 1e-7) << wann;
        }
    };
    for (size_t k = 0; k < l.size(); ++k) { l[k] = rosa(); r[k] = rosa(); }
    e->rechne(l.data(), r.data(), 2048);
    pruefe("start");
    setze(*e, "eco", 1);
    e->rechne(l.data(), r.data(), 2048);
    pruefe("eco");
    e->leeren();
    e->ladePreset(5);
    // The preset has just overwritten "vol" and "spot", so both are set again to the values that
    // pruefe expects.
    setze(*e, "vol", -10);
    setze(*e, "spot", 0.8f);
    e->rechne(l.data(), r.data(), 2048);
    pruefe("leeren");
}

TEST(Slabbe, LeerenUndEco)
{
    for (bool eco : {false, true}) {
        auto e = qivtarn::macheSlabbe();
        setze(*e, "eco", eco ? 1.0f : 0.0f);
        Rosa rosa;
        std::vector<float> l(4096), r(4096);
        for (size_t k = 0; k < l.size(); ++k) { l[k] = rosa() * 4; r[k] = l[k]; }
        e->rechne(l.data(), r.data(), 4096);
        // After this the silent input must give exact zeros, not just a quiet tail, for whichever
        // kernel the pass has selected.
        e->leeren();
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(r.begin(), r.end(), 0.0f);
        e->rechne(l.data(), r.data(), 4096);
        for (size_t k = 0; k < l.size(); ++k) {
            ASSERT_EQ(l[k], 0.0f) << eco << " frame " << k;
            ASSERT_EQ(r[k], 0.0f);
        }
    }

    // Switching eco clears only the newly chosen kernel.
    auto e = qivtarn::macheSlabbe();
    Rosa rosa;
    std::vector<float> l(4096), r(4096);
    for (size_t k = 0; k < l.size(); ++k) { l[k] = rosa() * 4; r[k] = l[k]; }
    e->rechne(l.data(), r.data(), 4096); // the full kernel rings
    setze(*e, "eco", 1);
    std::fill(l.begin(), l.end(), 0.0f);
    std::fill(r.begin(), r.end(), 0.0f);
    // Only the first 1024 frames are processed; the rest of the buffer keeps the zeros from the
    // fill, so checking all of it is still valid.
    e->rechne(l.data(), r.data(), 1024);
    for (float x : l) ASSERT_EQ(x, 0.0f); // the fresh eco kernel is silent
    setze(*e, "eco", 0);
    // The buffers need no refill, as the output just checked was all zeros and serves as silent
    // input again.
    e->rechne(l.data(), r.data(), 1024);
    for (float x : l) ASSERT_EQ(x, 0.0f); // and the full one was cleared on the way back
}

TEST(Slabbe, FtzWirdZurueckgesetzt)
{
    auto e = qivtarn::macheSlabbe();
    // The floating-point mode belongs to the calling thread, so a setting left behind by rechne
    // would change the arithmetic of code that has nothing to do with the engine.
    const uint64_t vorher = qivtarn::gen::FtzSchutz::zustand();
    float l[64] = {}, r[64] = {};
    e->rechne(l, r, 64);
    EXPECT_EQ(qivtarn::gen::FtzSchutz::zustand(), vorher);
}

TEST(Slabbe, FolgeVonAnderemFaden)
{
    auto e = qivtarn::macheSlabbe();
    setze(*e, "tune", 70);
    // The tunes every final pair gives.
    const std::pair<int, float> paare[] = {{0, 0}, {4, 30}, {7, -40}, {9, 10}, {-1, 0}};
    // Holds the exact tunes that whole pairs can give. A note combined with the cents of another
    // pair falls outside the set: note 0 with the 30 cents of note 4 would give about 66.55 Hz,
    // not 65.406.
    std::set<double> erlaubt = {70.0};
    for (const auto& p : paare) erlaubt.insert(folgeTune(70, p.first, p.second));
    std::atomic<bool> fertig {false};
    std::thread t([&] {
        for (int i = 0; i < 20000 && !fertig.load(); ++i) {
            // The 5 must match the number of pairs above.
            const auto& p = paare[i % 5];
            e->setzeFolge(p.first, p.second);
        }
    });
    float l[64] = {}, r[64] = {};
    for (int i = 0; i < 3000; ++i) {
        e->rechne(l, r, 64);
        const double w = e->tuneWirksam();
        // The lookup compares doubles exactly, which works because the allowed values come from
        // the same engine calculation in folgeTune.
        ASSERT_TRUE(erlaubt.count(w) == 1) << w;
    }
    // Ends the writer early if it is still running. The join must come before the engine leaves
    // scope, since the thread uses it by reference.
    fertig = true;
    t.join();
}
