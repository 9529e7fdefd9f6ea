// The Mammet engine through its factory: parameter table, job building, the
// stored source, when renders are requested and what their outcomes show.
#include "MammetMotorHilfe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

namespace {

using namespace mammettest;

// Drives a whole engine through its public calls and checks it from three sides: the job built
// from the parameters, the renders a recorder logs, and the numbers in the display block. Renders
// run beside the test, so a test changes something, waits until the display or the recorder shows
// the effect, and only then inspects. Display slot 0 counts published renders, and slot 1 holds
// the state: 0 empty, 1 rendering, 2 done, 3 failed. Parameter changes start a render after about
// 350 ms and tempo changes after about 500 ms, while a new source starts one at once. To show that
// no render comes, a test must therefore outwait the delay concerned.
TEST(MammetMotor, TabelleUndGrundwerte)
{
    auto m = motor(Art::Echo);
    EXPECT_STREQ(m->name(), "mammet");
    ASSERT_EQ(m->anzahlParam(), 108);
    EXPECT_EQ(m->anzahlPufferSlots(), 1);
    EXPECT_EQ(m->param(-1), nullptr);
    EXPECT_EQ(m->param(108), nullptr);
    struct Zeile {
        int i;
        const char* id;
        const char* name;
        float min, max, start;
        const char* einheit;
    };
    // The rows sample both ends of the repeated blocks: key steps fill 44 to 75 and group shifts
    // 76 to 107, 32 each. A row inserted before them would shift these indices.
    const Zeile zeilen[] = {
        {0, "mode", "Mode", 0, 1, 0, ""},          {2, "thresh", "Thresh", -60, -10, -40, "dB"},
        {8, "spacing", "Spacing", 0.01f, 2, 0.25f, "s"}, {22, "swing", "Swing", -0.49f, 0.49f, 0, ""},
        {25, "crossfade", "Crossfade", 5, 2000, 40, "ms"}, {32, "spread", "Spread", -1, 1, 0.3f, ""},
        {34, "tune", "Tune", 0, 1, 0, ""},         {35, "seed", "Seed", 0, 1000000, 1, ""},
        {37, "solo1", "Solo 16-31", 0, 65535, 0, ""}, {41, "c_period", "Mstl Period", 1, 4800, 1200, ""},
        {43, "c_bar", "Mstl Bar", 1, 16, 4, ""},   {44, "c_c0", "Mstl Cent 0", 0, 4800, 0, ""},
        {75, "c_c31", "Mstl Cent 31", 0, 4800, 0, ""}, {76, "sh0", "Shift 0", -16, 16, 0, ""},
        {107, "sh31", "Shift 31", -16, 16, 0, ""},
    };
    for (const auto& z : zeilen) {
        const auto* r = m->param(z.i);
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(r->id, z.id);
        EXPECT_STREQ(r->name, z.name);
        EXPECT_EQ(r->min, z.min) << z.id;
        EXPECT_EQ(r->max, z.max) << z.id;
        EXPECT_EQ(r->start, z.start) << z.id;
        EXPECT_STREQ(r->einheit, z.einheit);
    }
    for (int i = 0; i < 108; ++i) {
        EXPECT_EQ(m->param(i)->exp, 1.0f) << i;
        for (int j = 0; j < i; ++j) EXPECT_STRNE(m->param(i)->id, m->param(j)->id);
    }
    // A second engine reads the same rows.
    auto m2 = motor(Art::Echo);
    EXPECT_EQ(m2->param(60), m->param(60));
    const auto d = anzeige(*m);
    // Before a source arrives the state is empty, no excerpt start is known (-1) and the tempo is
    // 120.
    EXPECT_EQ(d[1], 0.0f);
    EXPECT_EQ(d[13], -1.0f);
    EXPECT_EQ(d[14], 120.0f);
}

TEST(MammetMotor, JobAusParametern)
{
    struct Fall {
        const char* name;
        std::vector<std::pair<int, float>> werte;
        double tempo;
        std::function<void(const mammet::Job&)> pruefe;
    };
    // Each case starts from a fresh engine, so parameters it does not list keep their start
    // values. The job is built directly, without a source or a render.
    const Fall faelle[] = {
        {"defaults", {}, 120,
         [](const mammet::Job& j) {
             EXPECT_EQ(j.width, 30);
             // Follow needs something to follow: it stays false here, although the same start
             // value of parameter 11 gives true once bars or a key are set.
             EXPECT_FALSE(j.follow);
             EXPECT_EQ(j.pitchMode, 0);
             EXPECT_TRUE(j.scaleModel);
             EXPECT_FLOAT_EQ(float(j.spread), 0.3f);
             EXPECT_EQ(j.scaleRoot, 60);
             EXPECT_EQ(j.scaleCents, (std::vector<double>{0, 1200}));
             EXPECT_EQ(j.scaleAmount, 0);
             EXPECT_EQ(j.targetDuration, 0);
             EXPECT_EQ(j.seed, 1u);
             EXPECT_TRUE(j.edits.empty());
             EXPECT_TRUE(j.solo.empty());
         }},
        {"echo follows the tempo", {{33, 1.f}, {7, 2.f}, {8, 1.5f}}, 121,
         [](const mammet::Job& j) {
             // With Echo on, the copies and spacing parameters (2 and 1.5) are overridden by one
             // copy a beat later, 60 / 121 = 0.496 s.
             EXPECT_EQ(j.copies, 1);
             EXPECT_DOUBLE_EQ(j.spacing, 60.0 / 121);
         }},
        {"copies and spacing without echo", {{7, 2.4f}, {8, 1.5f}}, 121,
         [](const mammet::Job& j) {
             EXPECT_EQ(j.copies, 2);
             EXPECT_EQ(j.spacing, 1.5);
         }},
        {"halves round away from zero", {{4, 1.5f}, {29, 0.5f}, {35, 7.9f}}, 120,
         [](const mammet::Job& j) {
             // Rounding to even would turn 0.5 into 0 and fail here. The seed is cut instead of
             // rounded: 7.9 becomes 7.
             EXPECT_EQ(j.order, 2);
             EXPECT_EQ(j.renderEngine, 1);
             EXPECT_EQ(j.seed, 7u);
         }},
        {"solo bits and group shifts", {{36, 5.f}, {37, 2.f}, {79, 1.5f}, {107, -16.f}}, 120,
         [](const mammet::Job& j) {
             // Parameter 36 holds groups 0 to 15 and 37 groups 16 to 31: 5 sets bits 0 and 2, and
             // 2 sets bit 1, which means group 17. The order shows that each bit position is
             // handled in both words before the next one.
             EXPECT_EQ(j.solo, (std::vector<int32_t>{0, 17, 2}));
             ASSERT_EQ(j.edits.size(), 2u);
             // Shift parameters start at 76, so 79 belongs to group 3 and 107 to group 31. Groups
             // with a zero shift get no entry.
             EXPECT_EQ(j.edits.at(3).shift, 1.5);
             EXPECT_EQ(j.edits.at(31).shift, -16);
         }},
        {"grid in beats", {{20, 3.f}}, 120, [](const mammet::Job& j) { EXPECT_DOUBLE_EQ(j.grid, 0.125); }},
        {"tune turns retune on with a key", {{39, 1.f}, {34, 0.3f}}, 120,
         [](const mammet::Job& j) {
             EXPECT_TRUE(j.follow);
             EXPECT_EQ(j.pitchMode, 2);
             EXPECT_FLOAT_EQ(float(j.scaleAmount), 0.3f);
         }},
        {"pitch mode 2 takes the larger amount", {{39, 1.f}, {12, 2.f}, {17, 0.8f}, {34, 0.3f}}, 120,
         [](const mammet::Job& j) { EXPECT_FLOAT_EQ(float(j.scaleAmount), 0.8f); }},
        {"no key: no pitch mode", {{12, 1.f}}, 120, [](const mammet::Job& j) { EXPECT_EQ(j.pitchMode, 0); }},
        {"key steps", {{39, 1.f}, {42, 3.f}, {44, 0.f}, {45, 350.f}, {46, 700.f}, {41, 1100.f}, {40, 62.f}}, 120,
         [](const mammet::Job& j) {
             // Parameter 42 gives the number of steps, so just 44 to 46 are read; the period comes
             // from 41 and the root from 40.
             EXPECT_EQ(j.scaleCents, (std::vector<double>{0, 350, 700}));
             EXPECT_EQ(j.scalePeriod, 1100);
             EXPECT_EQ(j.scaleRoot, 62);
         }},
        {"fallback steps keep the root only with a key", {{40, 62.f}, {41, 700.f}}, 120,
         [](const mammet::Job& j) {
             // Without a key the set root 62 and period 700 are both ignored in favour of 60 and
             // 1200.
             EXPECT_EQ(j.scaleRoot, 60);
             EXPECT_EQ(j.scalePeriod, 1200);
         }},
        {"fallback steps with a key", {{40, 62.f}, {39, 1.f}}, 120, [](const mammet::Job& j) { EXPECT_EQ(j.scaleRoot, 62); }},
        {"bars give a target length", {{13, 4.f}, {43, 3.f}}, 100,
         [](const mammet::Job& j) {
             EXPECT_TRUE(j.follow);
             // Choice 4 stands for two bars here: 2 bars · 3 beats · 0.6 s = 3.6 s.
             EXPECT_DOUBLE_EQ(j.targetDuration, 2 * 3 * 60.0 / 100);
         }},
        {"bars without follow", {{13, 4.f}, {11, 0.f}}, 100,
         [](const mammet::Job& j) {
             EXPECT_FALSE(j.follow);
             EXPECT_EQ(j.targetDuration, 0);
         }},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        auto m = motor(Art::Echo);
        for (auto [i, w] : f.werte) m->setzeParam(i, w);
        f.pruefe(mammet::pruef::baueJob(*m, f.tempo));
    }
}

TEST(MammetMotor, ParameterWerteWerdenGeklemmtUndUngueltigesVerworfen)
{
    auto m = motor(Art::Echo);
    m->setzeParam(1, 1000);
    EXPECT_EQ(mammet::pruef::baueJob(*m, 120).width, 200);
    // NaN compares false with both bounds, so clamping alone would let it through. Non-finite
    // values have to be dropped before that, leaving the last good value.
    m->setzeParam(1, std::numeric_limits<float>::quiet_NaN());
    m->setzeParam(1, std::numeric_limits<float>::infinity());
    EXPECT_EQ(mammet::pruef::baueJob(*m, 120).width, 200);
    m->setzeParam(108, 1);
    m->setzeParam(-1, 1);
    // setzeGrundtonSkala: more than 32 steps are cut, a null list zeroes all.
    std::vector<double> c(40);
    // The steps are 10, 20 and so on up to 400, so the last one kept after the cut, index 31, is
    // 320.
    for (int k = 0; k < 40; ++k) c[size_t(k)] = 10.0 * (k + 1);
    m->setzeGrundtonSkala(true, 62, 1300, 40, c.data(), 3);
    auto j = mammet::pruef::baueJob(*m, 120);
    ASSERT_EQ(j.scaleCents.size(), 32u);
    EXPECT_EQ(j.scaleCents[31], 320);
    EXPECT_EQ(j.scalePeriod, 1300);
    EXPECT_EQ(j.scaleRoot, 62);
    m->setzeGrundtonSkala(true, 62, 1300, 40, nullptr, 3);
    j = mammet::pruef::baueJob(*m, 120);
    // A null list keeps the step count, still cut to 32, and does not mean an empty scale.
    EXPECT_EQ(j.scaleCents, std::vector<double>(32, 0.0));
}

// Source storage, observed through the frames the render receives.
TEST(MammetMotor, QuelleUndLautestesFenster)
{
    // The limit is 30 s at 48 kHz, 1440000 frames. A single frame more already forces the engine
    // to choose an excerpt.
    struct Fall {
        const char* name;
        int64_t frames;
        bool spaeterLauter;
        int64_t erwarteterAnfang; // -1: stored whole
    };
    const Fall faelle[] = {
        {"exactly 30 s", 1440000, false, -1},
        {"one frame more, even level", 1440001, false, 0},
        {"one frame more, louder from second 1", 1440001, true, 1},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        auto m = motor(Art::Echo);
        // The expected start is in frames. An excerpt from second 1 would run past the end, so it
        // is pulled back to the last start that leaves a full 30 s: 1440001 - 1440000 = 1.
        const int64_t anfang = std::max<int64_t>(f.erwarteterAnfang, 0);
        float erwartet;
        {
            std::vector<float> x(size_t(f.frames));
            // The level is the same in every second, so the candidate windows tie and the earliest
            // one has to win.
            for (int64_t i = 0; i < f.frames; ++i) x[size_t(i)] = float(i % 1000) * 1e-4f + 0.1f;
            if (f.spaeterLauter) {
                // A quiet first second and a loud last frame: seconds 1 to 30 win.
                for (int64_t i = 0; i < 48000; ++i) x[size_t(i)] = 1e-3f * float(i % 7);
                x.back() = 1.0f;
            }
            // Read while x still exists. In the loud case frame 0 is 0 and frame 1 is 0.001, so
            // the first sample received tells the two starts apart.
            erwartet = x[size_t(anfang)];
            AudioPuffer p{x.data(), nullptr, uint64_t(f.frames), 1, 48000, nullptr};
            m->setzePuffer(0, &p);
        } // the caller's buffer is gone before the render reads the copy
        ASSERT_TRUE(warte([&] { return anzeige(*m)[1] == 2.0f; }));
        const auto a = Aufnahme::die().kopie();
        ASSERT_EQ(a.size(), 1u);
        EXPECT_EQ(a[0].frames, 1440000);
        EXPECT_EQ(a[0].kanaele, 1);
        EXPECT_EQ(a[0].erste[0], erwartet);
        const auto d = anzeige(*m);
        // The display reports the start in seconds, 1/48000 for frame 1, and -1 when the source
        // was kept whole.
        EXPECT_FLOAT_EQ(d[13], f.erwarteterAnfang < 0 ? -1.0f : float(double(anfang) / 48000));
        EXPECT_FLOAT_EQ(d[12], 30.0f);
    }
}

TEST(MammetMotor, KurzeQuelleLeertDenMotor)
{
    auto m = motor(Art::Echo);
    // 65 frames is the shortest source that still renders; the 64 used further down empties the
    // engine.
    std::vector<float> l(65, 0.25f), r(65, -0.25f);
    AudioPuffer p{l.data(), r.data(), 65, 2, 48000, nullptr};
    m->setzePuffer(0, &p);
    ASSERT_TRUE(warte([&] { return anzeige(*m)[1] == 2.0f; }));
    auto a = Aufnahme::die().kopie();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].frames, 65);
    EXPECT_EQ(a[0].kanaele, 2);
    // Two channels announced without a right channel: mono.
    AudioPuffer halb{l.data(), nullptr, 65, 2, 48000, nullptr};
    m->setzePuffer(0, &halb);
    // The state may still read 2 from the first render, so the test waits for the second entry in
    // the recorder before it looks at the state.
    ASSERT_TRUE(warte([&] { return Aufnahme::die().anzahl() == 2; }));
    ASSERT_TRUE(warte([&] { return anzeige(*m)[1] == 2.0f; }));
    EXPECT_EQ(Aufnahme::die().kopie()[1].kanaele, 1);
    // Slot 1 is not a source slot.
    m->setzePuffer(1, nullptr);
    EXPECT_EQ(anzeige(*m)[1], 2.0f);

    AudioPuffer kurz{l.data(), r.data(), 64, 2, 48000, nullptr};
    m->setzePuffer(0, &kurz);
    EXPECT_EQ(anzeige(*m)[1], 0.0f);
    // A source render would start without delay, so 150 ms is enough to show that none does.
    schlafe(150);
    EXPECT_EQ(Aufnahme::die().anzahl(), 2u);
    EXPECT_EQ(anzeige(*m)[1], 0.0f);
    // The audio thread drops the played render.
    m->setzeParam(0, 1);
    m->setzeParam(38, 1);
    float L[64], R[64];
    m->rechne(L, R, 64);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(L[i], 0.0f);
}

// Parameters that only shape playback never ask for a render, nor does a
// value set to what it already is, nor a move and a move back.
TEST(MammetMotor, AnfragenOhneRender)
{
    auto m = motor(Art::Echo);
    setzeSinus(*m, 4800);
    ASSERT_TRUE(warte([&] { return anzeige(*m)[0] == 1.0f; }));
    m->setzeParam(31, 0.5f);
    m->setzeParam(25, 100);
    m->setzeParam(0, 1);
    m->setzeParam(38, 1);
    m->setzeParam(26, 0);
    m->setzeParam(28, 2);
    m->setzeParam(1, 30);  // unchanged
    m->setzeParam(2, 10);  // clamped to -10 ...
    m->setzeParam(2, -40); // ... and back before the delay ran out
    // About twice the parameter delay, so a request still pending would have turned into a second
    // render by now.
    schlafe(700);
    EXPECT_EQ(Aufnahme::die().anzahl(), 1u);
    EXPECT_EQ(anzeige(*m)[0], 1.0f);
}

TEST(MammetMotor, ZehnAenderungenEinRender)
{
    auto m = motor(Art::Echo);
    setzeSinus(*m, 4800);
    ASSERT_TRUE(warte([&] { return anzeige(*m)[0] == 1.0f; }));
    Uhr::time_point letzte;
    // Every change comes 100 ms after the one before and starts the delay again, so ten changes
    // spread over a second end in one render. It carries the last width, 31 + 9 = 40.
    for (int k = 0; k < 10; ++k) {
        // Taken before the change: the device's delay starts no earlier.
        letzte = Uhr::now();
        m->setzeParam(1, float(31 + k));
        schlafe(100);
    }
    ASSERT_TRUE(warte([&] { return anzeige(*m)[0] == 2.0f; }));
    // Leaves time for a surplus render to appear before the entries are counted.
    schlafe(500);
    const auto a = Aufnahme::die().kopie();
    ASSERT_EQ(a.size(), 2u);
    EXPECT_GE(msSeit(letzte, a[1].beginn), 349.0);
    EXPECT_LT(msSeit(letzte, a[1].beginn), 1000.0);
    EXPECT_EQ(a[1].job.width, 40);
}

TEST(MammetMotor, AenderungWaehrendDesRendersBrichtAb)
{
    auto m = motor(Art::Langsam);
    setzeSinus(*m, 4800);
    ASSERT_TRUE(warte([&] { return Aufnahme::die().laeuft.load() == 1; }));
    schlafe(40);
    EXPECT_EQ(anzeige(*m)[1], 1.0f);
    EXPECT_GE(anzeige(*m)[10], 35.0f); // milliseconds since the render began
    const auto t = Uhr::now();
    m->setzeParam(1, 50);
    ASSERT_TRUE(warte([&] { return Aufnahme::die().anzahl() == 2; }));
    auto a = Aufnahme::die().kopie();
    EXPECT_TRUE(a[0].abgebrochen);
    // Cancelling happens at once, but the replacement still waits out the delay, counted from the
    // change.
    EXPECT_GE(msSeit(t, a[1].beginn), 349.0);
    EXPECT_EQ(a[1].job.width, 50);
    EXPECT_EQ(anzeige(*m)[1], 1.0f);
    // A cancelled render is never published, so the count stays at zero.
    EXPECT_EQ(anzeige(*m)[0], 0.0f);

    // A new source cancels the running render and renders at once.
    const auto t2 = Uhr::now();
    setzeSinus(*m, 9600);
    ASSERT_TRUE(warte([&] { return Aufnahme::die().anzahl() == 3; }));
    a = Aufnahme::die().kopie();
    EXPECT_TRUE(a[1].abgebrochen);
    EXPECT_EQ(a[2].frames, 9600);
    // The bound lies below the parameter delay, which proves that a new source does not wait for
    // it.
    EXPECT_LT(msSeit(t2, a[2].beginn), 300.0);
}

TEST(MammetMotor, TempoAenderungen)
{
    auto m = motor(Art::Echo);
    setzeSinus(*m, 4800);
    ASSERT_TRUE(warte([&] { return anzeige(*m)[0] == 1.0f; }));
    // Unlike parameters, a tempo outside the range is discarded and not clamped: after 20, 400 and
    // NaN it still reads 120.
    m->setzeTransport(20, false);
    m->setzeTransport(400, false);
    m->setzeTransport(std::numeric_limits<double>::quiet_NaN(), false);
    EXPECT_EQ(anzeige(*m)[14], 120.0f);
    // No tempo-bound setting: stored, no render.
    m->setzeTransport(133, true);
    EXPECT_EQ(anzeige(*m)[14], 133.0f);
    EXPECT_EQ(anzeige(*m)[15], 1.0f);
    // Back to 120, so that the Echo render further down is built at this tempo and the later steps
    // are measured from it.
    m->setzeTransport(120, false);
    schlafe(700);
    ASSERT_EQ(Aufnahme::die().anzahl(), 1u);

    m->setzeParam(33, 1); // Echo: one render for the parameter itself
    ASSERT_TRUE(warte([&] { return anzeige(*m)[0] == 2.0f; }));
    // Echo depends on the tempo, yet a change of 0.005 is too small to ask for a render. The new
    // value is stored all the same.
    m->setzeTransport(120.005, false);
    EXPECT_FLOAT_EQ(anzeige(*m)[14], 120.005f);
    schlafe(700);
    ASSERT_EQ(Aufnahme::die().anzahl(), 2u);

    const auto t = Uhr::now();
    m->setzeTransport(121, false);
    ASSERT_TRUE(warte([&] { return Aufnahme::die().anzahl() == 3; }));
    const auto a = Aufnahme::die().kopie();
    // Tempo changes wait longer than parameter changes, about 500 ms.
    EXPECT_GE(msSeit(t, a[2].beginn), 499.0);
    EXPECT_LT(msSeit(t, a[2].beginn), 1200.0);
    EXPECT_DOUBLE_EQ(a[2].job.spacing, 60.0 / 121);
}

TEST(MammetMotor, FehlschlagBehaeltDenAlten)
{
    // The order matters: the recorder is reset before the engine exists, and the render function
    // is replaced before a source is set, because a source starts a render at once.
    Aufnahme::die().zuruecksetzen(Art::Echt);
    auto m = macheMammetInstrument();
    mammet::pruef::setzeRender(*m, &stellvertreter);
    setzeSinus(*m, 24000, 330, 0.4);
    ASSERT_TRUE(warte([&] { return anzeige(*m)[1] == 2.0f; }, 60000));
    const auto d = anzeige(*m);
    EXPECT_EQ(d[0], 1.0f);
    EXPECT_EQ(d[2], 0.0f);
    EXPECT_NEAR(d[3], 0.5f, 1e-6);
    EXPECT_EQ(d[5], 48000.0f);
    EXPECT_GT(d[11], 0.0f);
    // Slots 144 to 207 hold the 64 overview values.
    float maxUebersicht = 0;
    for (int i = 144; i < 208; ++i) maxUebersicht = std::max(maxUebersicht, d[size_t(i)]);
    EXPECT_GT(maxUebersicht, 0.5f);
    m->setzeParam(0, 1);
    m->setzeParam(38, 1);
    // Slot 4 is the length of the render in seconds, so the block covers one pass through the
    // loop.
    const size_t n0 = size_t(d[4] * 48000);
    ASSERT_GT(n0, 20000u);
    std::vector<float> L(n0), R(n0);
    m->rechne(L.data(), R.data(), int(n0));
    const std::vector<float> vorher = L;
    double e = 0;
    for (float v : vorher) e += double(v) * v;
    // Without audible sound here, the comparison after the failure would also pass for two silent
    // blocks.
    EXPECT_GT(e, 1.0);

    // A silent source fails to render; the last render keeps playing.
    std::vector<float> still(4800, 0.0f);
    AudioPuffer p{still.data(), nullptr, 4800, 1, 48000, nullptr};
    m->setzePuffer(0, &p);
    ASSERT_TRUE(warte([&] { return anzeige(*m)[1] == 3.0f; }, 60000));
    // Slot 2 goes from 0 to 2 on a failed render, while the count of published renders keeps its
    // old value.
    EXPECT_EQ(anzeige(*m)[2], 2.0f);
    EXPECT_EQ(anzeige(*m)[0], 1.0f);
    m->setzeTransport(120, true); // restarts the loop from its beginning
    m->rechne(L.data(), R.data(), int(n0));
    EXPECT_EQ(L, vorher);

    // The same settings render again when asked.
    const size_t n = Aufnahme::die().anzahl();
    // Moving a value away and back normally cancels the request. Here the last attempt failed, so
    // the same settings must be tried again.
    m->setzeParam(1, 31);
    m->setzeParam(1, 30);
    ASSERT_TRUE(warte([&] { return Aufnahme::die().anzahl() == n + 1 && Aufnahme::die().laeuft.load() == 0; }));
    ASSERT_TRUE(warte([&] { return anzeige(*m)[1] == 3.0f; }));
}

TEST(MammetMotor, EinSampleZaehltAlsFehlschlag)
{
    // A result of one sample and a render that fails must look the same from outside: state 3 and
    // nothing published.
    for (Art art : {Art::Eins, Art::Fehl}) {
        auto m = motor(art);
        setzeSinus(*m, 4800);
        ASSERT_TRUE(warte([&] { return anzeige(*m)[1] == 3.0f; }));
        EXPECT_EQ(anzeige(*m)[2], 2.0f);
        EXPECT_EQ(anzeige(*m)[0], 0.0f);
    }
}

TEST(MammetMotor, LeereQuelleWaehrendDesRenders)
{
    auto m = motor(Art::Langsam);
    setzeSinus(*m, 4800);
    ASSERT_TRUE(warte([&] { return Aufnahme::die().laeuft.load() == 1; }));
    m->setzePuffer(0, nullptr);
    ASSERT_TRUE(warte([&] { return Aufnahme::die().laeuft.load() == 0; }));
    // Gives a late result the chance to arrive; it must not overwrite the empty state.
    schlafe(150);
    EXPECT_EQ(anzeige(*m)[1], 0.0f);
    EXPECT_EQ(Aufnahme::die().anzahl(), 1u);
}

TEST(MammetMotor, GruppenImAnzeigeblock)
{
    auto m = motor(Art::Echo);
    mammet::Result r = ergebnis({std::vector<float>(100, 0.1f)});
    // Groups 0..32 with levels: group g at -g dB, except 5 and 6 tie with 4
    // (-4 dB) and group 40 has no weight at all.
    for (int g = 0; g <= 32; ++g) {
        mammet::SegInfo s;
        s.group = g;
        // A segment weighs 10^(dB/20), so a group's weight is a sum of amplitudes. Equal weights
        // are ordered by group number, which puts 4, 5 and 6 in a row.
        s.levelDb = g == 5 || g == 6 ? -4.0 : -double(g);
        s.freqHz = 100.0 * (g + 1);
        s.newTime = 0.1 * g;
        r.segments.push_back(s);
    }
    mammet::SegInfo zweite; // a second, louder segment of group 2 (+20 clamps)
    zweite.group = 2;
    zweite.levelDb = 90;
    zweite.freqHz = 10; // below 20 Hz counts as 20
    zweite.newTime = 1.0;
    r.segments.push_back(zweite);
    mammet::SegInfo still;
    still.group = 40;
    still.levelDb = -1000;
    r.segments.push_back(still); // -120 dB clamps but still weighs
    r.overview.assign(10, 0.5f);
    r.shiftSemitones = -0.4;
    r.sourceNote = 60.4;
    r.sourceSeconds = 2;
    mammet::pruef::veroeffentliche(*m, std::move(r));
    const auto d = anzeige(*m);
    EXPECT_EQ(d[0], 1.0f);
    EXPECT_EQ(d[1], 2.0f);
    EXPECT_EQ(d[3], 2.0f);
    EXPECT_EQ(d[5], 48000.0f);
    // 34 groups exist, 0 to 32 and 40, but the block has room for 32.
    EXPECT_EQ(d[7], 32.0f);
    // Order: 2 (heaviest), 0, 1, 3, 4, 5, 6, 7, ... 31; 32 and 40 fall off.
    std::vector<int> ordnung = {2, 0, 1, 3, 4, 5, 6};
    for (int g = 7; g <= 31; ++g) ordnung.push_back(g);
    // Each group takes four slots from 16 on: number, log frequency, weight and time. 16 + 4 · 32
    // = 144 is where the overview begins.
    for (size_t i = 0; i < 32; ++i) EXPECT_EQ(d[16 + 4 * i], float(ordnung[i])) << i;
    // Group 2 has two segments: -2 dB weighs 0.794, and 90 dB is clamped to 20 and weighs 10,
    // together 10.794.
    const double a1 = std::pow(10.0, -2 / 20.0), a2 = 10.0;
    EXPECT_NEAR(d[18], a1 + a2, 1e-5);
    // Frequencies are averaged as logarithms: (0.794 · ln 300 + 10 · ln 20) / 10.794 = 3.195,
    // about 24.4 Hz. The weighted time in the next slot is 0.941 by the same rule.
    EXPECT_NEAR(d[17], (a1 * std::log(300.0) + a2 * std::log(20.0)) / (a1 + a2), 1e-5);
    EXPECT_NEAR(d[19], (a1 * 0.2 + a2 * 1.0) / (a1 + a2), 1e-5);
    EXPECT_EQ(d[144 + 9], 0.5f);
    EXPECT_EQ(d[144 + 10], 0.0f);
    EXPECT_FLOAT_EQ(d[208], -0.4f);
    EXPECT_FLOAT_EQ(d[209], 60.4f);

    // One float short of the 210 the block needs: the call returns 0 and must not write even part
    // of it.
    std::vector<float> klein(209, 7.0f);
    EXPECT_EQ(m->anzeigeDaten(klein.data(), 209), 0);
    EXPECT_EQ(klein, std::vector<float>(209, 7.0f));
}

} // namespace
