// The Wexen engine through its factory: run and keyed gating, notes and
// pitch, commands, the event queue, the fault guard, input and output.
#include "WexenInstrument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>
#include <xmmintrin.h>

using qivtarn::einblickFuerTest;
using qivtarn::macheWexen;
using qivtarn::Note;
using qivtarn::WexenInstrument;

namespace {

void setze(WexenInstrument& e, const char* id, float v) { e.setzeParam(e.paramIndex(id), v); }

Note taste(int hoehe, bool an, int staerke = 100)
{
    Note n;
    n.art = an ? Note::An : Note::Aus;
    n.hoehe = uint8_t(hoehe);
    n.staerke = uint8_t(staerke);
    return n;
}

struct Spur {
    std::vector<float> L, R;
};
Spur rendere(WexenInstrument& e, int n, int block = 128)
{
    Spur s;
    s.L.resize(size_t(n));
    s.R.resize(size_t(n));
    for (int i = 0; i < n; i += block) {
        const int k = std::min(block, n - i);
        e.rechne(s.L.data() + i, s.R.data() + i, k);
    }
    return s;
}

float spitze(const Spur& s, size_t von = 0, size_t bis = SIZE_MAX)
{
    float m = 0;
    for (size_t i = von; i < std::min(bis, s.L.size()); ++i) m = std::max({m, std::fabs(s.L[i]), std::fabs(s.R[i])});
    return m;
}

float anzeige(const WexenInstrument& e, int i)
{
    float a[33];
    EXPECT_EQ(e.anzeigeDaten(a, 33), 33);
    return a[i];
}

TEST(WexenEngine, Grunddaten)
{
    auto e = macheWexen();
    EXPECT_STREQ(e->name(), "QIV Wexen");
    EXPECT_EQ(e->anzahlParam(), 31);
    EXPECT_EQ(e->param(0)->start, 0.0f);
    EXPECT_STREQ(e->param(30)->id, "csg_cmd");
    EXPECT_STREQ(e->param(99)->id, "csg_cmd");
    EXPECT_TRUE(e->brauchtEingang());
    float a[33];
    EXPECT_EQ(e->anzeigeDaten(a, 32), 0);
    EXPECT_EQ(e->anzeigeDaten(nullptr, 33), 0);
    EXPECT_EQ(e->anzeigeDaten(a, 33), 33);
    EXPECT_EQ(a[8], 0.46f);
    EXPECT_EQ(a[10], 314.0f);
    float v;
    ASSERT_TRUE(e->leseParam(0, v));
    EXPECT_EQ(v, 0.0f);
    // Stopped: silent, though the model runs.
    const Spur s = rendere(*e, 4800);
    EXPECT_EQ(spitze(s), 0.0f);
    EXPECT_EQ(einblickFuerTest(*e).modellZaehler, 4864u);
}

// Renders in 128-frame calls and reads back the run gain of every frame as
// output over model output (output gain 1 at 0 dB).
std::vector<double> gainVerlauf(WexenInstrument& e, int chunks, Spur* spur = nullptr)
{
    std::vector<double> g;
    for (int c = 0; c < chunks; ++c) {
        float l[128], r[128];
        e.rechne(l, r, 128);
        const float* x = einblickFuerTest(e).modellAus;
        for (int i = 0; i < 128; ++i) {
            g.push_back(std::fabs(x[2 * i]) > 1e-6f ? double(l[i]) / double(x[2 * i]) : -1.0);
            if (spur) {
                spur->L.push_back(l[i]);
                spur->R.push_back(r[i]);
            }
        }
    }
    return g;
}

TEST(WexenEngine, LaufBlendetEinUndAus)
{
    auto e = macheWexen();
    setze(*e, "csg_output", 0);
    e->vorbereiten(128);
    // The engine starts stopped; the first chunk after "Run" 1 starts the ramp
    // (the model's own output starts after its 480-frame look-ahead).
    setze(*e, "csg_run", 1);
    const std::vector<double> erst = gainVerlauf(*e, 8);
    for (int i = 480; i < 960; ++i)
        if (erst[size_t(i)] >= 0) {
            EXPECT_NEAR(erst[size_t(i)], double(i + 1) / 960.0, 1e-5) << i;
        }
    // Stopped and started again on a running model: 1/960 per frame, 0.5 at frame 480.
    setze(*e, "csg_run", 0);
    rendere(*e, 2048);
    setze(*e, "csg_run", 1);
    const std::vector<double> g = gainVerlauf(*e, 20);
    int geprueft = 0;
    for (int i = 0; i < int(g.size()); ++i) {
        if (g[size_t(i)] < 0) continue;
        ++geprueft;
        ASSERT_NEAR(g[size_t(i)], std::min(1.0, double(i + 1) / 960.0), 1e-5) << i;
    }
    EXPECT_GT(geprueft, 2000);
    EXPECT_NEAR(g[480], 0.5, 1.5 / 960.0);

    // Run 0: silent after 960 frames.
    setze(*e, "csg_run", 0);
    const Spur aus = rendere(*e, 4800);
    EXPECT_GT(spitze(aus, 0, 128), 0.0f);
    EXPECT_EQ(spitze(aus, 960), 0.0f);
    // Run 1 fades in the model that kept evolving, not a restarted one.
    setze(*e, "csg_run", 1);
    const Spur wieder = rendere(*e, 9600);
    auto frisch = macheWexen();
    setze(*frisch, "csg_output", 0);
    frisch->vorbereiten(128);
    setze(*frisch, "csg_run", 1);
    const Spur neu = rendere(*frisch, 9600);
    EXPECT_GT(spitze(wieder, 960), 1e-3f);
    EXPECT_NE(wieder.L, neu.L);
}

TEST(WexenEngine, GespieltStartetUndStopptMitDenTasten)
{
    auto e = macheWexen();
    setze(*e, "csg_mode", 1);
    setze(*e, "csg_run", 0);
    EXPECT_EQ(spitze(rendere(*e, 4800)), 0.0f);
    e->note(taste(60, true), 0);
    const Spur an = rendere(*e, 4800);
    EXPECT_GT(spitze(an, 960), 1e-3f);
    EXPECT_TRUE(einblickFuerTest(*e).laeuft);
    e->note(taste(64, true), 0);
    e->note(taste(60, false), 0);
    EXPECT_GT(spitze(rendere(*e, 2400), 960), 1e-3f);
    e->note(taste(64, false), 0);
    const Spur los = rendere(*e, 2400);
    EXPECT_GT(spitze(los, 0, 128), 0.0f);
    EXPECT_EQ(spitze(los, 960 + 128), 0.0f);
    EXPECT_FALSE(einblickFuerTest(*e).laeuft);
    // All notes off stops it too.
    e->note(taste(70, true), 0);
    EXPECT_GT(spitze(rendere(*e, 2400), 960), 1e-3f);
    e->allesAus();
    const Spur weg = rendere(*e, 2400);
    EXPECT_EQ(spitze(weg, 960 + 128), 0.0f);
    EXPECT_EQ(einblickFuerTest(*e).gehalten, 0);
}

TEST(WexenEngine, TonhoeheFolgtDerLetztenGehaltenenTaste)
{
    struct Schritt {
        int hoehe;
        bool an;
        float verhaeltnis;
        int gehalten;
    };
    const std::vector<std::vector<Schritt>> folgen = {
        {{60, true, 1, 1}, {72, true, 2, 2}, {72, false, 1, 1}, {60, false, 1, 0}},
        {{72, true, 2, 1}, {72, false, 2, 0}},
        {{72, true, 2, 1}, {3, true, 2, 1}, {15, true, 2, 1}, {0, false, 2, 1}, {48, false, 2, 1}},
        {{48, true, 0.5f, 1}, {84, true, 4, 2}, {60, true, 1, 3}, {60, false, 4, 2}, {84, false, 0.5f, 1}},
        {{200, true, 1, 0}, {5, true, 1, 0}},
    };
    for (const auto& f : folgen) {
        auto e = macheWexen();
        for (const Schritt& s : f) {
            e->note(taste(s.hoehe, s.an), 0);
            rendere(*e, 128);
            const auto b = einblickFuerTest(*e);
            EXPECT_FLOAT_EQ(b.tonVerhaeltnis, s.verhaeltnis) << s.hoehe;
            EXPECT_EQ(b.gehalten, s.gehalten) << s.hoehe;
        }
    }
    // Two note-ons before one chunk: both held, the later sets ratio and impulse.
    auto e = macheWexen();
    e->note(taste(72, true, 127), 0);
    e->note(taste(48, true, 127), 0);
    rendere(*e, 128);
    auto b = einblickFuerTest(*e);
    EXPECT_EQ(b.gehalten, 2);
    EXPECT_FLOAT_EQ(b.tonVerhaeltnis, 0.5f);
    EXPECT_FLOAT_EQ(b.frequenzZone, 157.0f);
    EXPECT_EQ(b.impulsZone, 1.5f);
    rendere(*e, 128);
    EXPECT_EQ(einblickFuerTest(*e).impulsZone, 0.0f);
    e->note(taste(50, true, 0), 0);
    rendere(*e, 128);
    EXPECT_FLOAT_EQ(einblickFuerTest(*e).impulsZone, 1.5f / 127.0f);
}

TEST(WexenEngine, Befehle)
{
    struct Fall {
        std::vector<float> werte;
        float resets;
        float leereAbrufe;
    };
    const Fall faelle[] = {
        {{1}, 1, 0},          {{65, 65}, 1, 0},       {{65, 0, 65}, 1, 0},    {{65, 129}, 2, 0},
        {{34, 63, 98}, 0, 0}, {{21}, 0, 1},           {{21, 85}, 0, 2},       {{-5, 0, 0.4f}, 0, 0},
        {{1.5f}, 0, 0},       {{1e30f}, 0, 0},        {{16777215.0f + 1e9f, 1}, 1, 0}, {{64 + 33}, 0, 1},
    };
    for (const Fall& f : faelle) {
        auto e = macheWexen();
        for (float v : f.werte) setze(*e, "csg_cmd", v);
        EXPECT_EQ(anzeige(*e, 6), f.resets) << f.werte[0];
        EXPECT_EQ(anzeige(*e, 7), f.leereAbrufe) << f.werte[0];
        float v;
        EXPECT_FALSE(e->leseParam(30, v));
    }
    // A note-on of 0..15 asks for a slot too; none is filled.
    auto e = macheWexen();
    e->note(taste(3, true), 0);
    e->note(taste(3, false), 0);
    rendere(*e, 128);
    EXPECT_EQ(anzeige(*e, 7), 1.0f);
    EXPECT_EQ(anzeige(*e, 0), 0.0f);
}

TEST(WexenEngine, ResetKlaertDasModellBeiStillstandDerRampe)
{
    auto e = macheWexen();
    setze(*e, "csg_run", 1);
    rendere(*e, 9600);
    setze(*e, "csg_cmd", 1);
    int chunks = 0;
    uint32_t zaehler = einblickFuerTest(*e).modellZaehler;
    // The model keeps running while the gain ramps down, then restarts.
    while (chunks < 40) {
        rendere(*e, 128);
        ++chunks;
        const auto b = einblickFuerTest(*e);
        if (b.modellZaehler < zaehler) break;
        zaehler = b.modellZaehler;
    }
    EXPECT_EQ(chunks, 9); // 960 frames down in 7.5 chunks, cleared in the first chunk at exactly 0
    const auto b = einblickFuerTest(*e);
    EXPECT_EQ(b.modellZaehler, 128u);
    EXPECT_FALSE(b.resetAussteht);
    EXPECT_GT(spitze(rendere(*e, 4800), 960), 1e-3f);
}

TEST(WexenEngine, SchlangeUndZeitpunkt)
{
    auto e = macheWexen();
    e->note(taste(60, true), 0);
    for (int i = 0; i < 512; ++i) e->note(taste(72, i % 2 == 0), 0);
    // The 513th note pushed the first out, applied at once.
    EXPECT_EQ(einblickFuerTest(*e).gehalten, 1);
    rendere(*e, 128);
    EXPECT_EQ(einblickFuerTest(*e).gehalten, 1); // 72 on and off 256 times, 60 still held

    for (int block : {1, 37, 128, 300, 1000}) {
        for (int vorlauf : {0, 5, 127, 128, 200}) {
            auto f = macheWexen();
            rendere(*f, vorlauf * 7 + 13, block);
            const int64_t G = int64_t(vorlauf * 7 + 13);
            f->note(taste(72, true), 0);
            int64_t t = G;
            while (einblickFuerTest(*f).tonVerhaeltnis != 2.0f) {
                float l, r;
                f->rechne(&l, &r, 1);
                ++t;
                ASSERT_LT(t, G + 2000);
            }
            // The chunk holding the change starts at t - 1 (rendered in the
            // call that asked for frame t - 1), at most 127 frames late; a
            // block that rendered past G already covers it with the next chunk.
            const int64_t spaet = (t - 1) - G;
            EXPECT_GE(spaet, 0) << block << " " << vorlauf;
            EXPECT_LE(spaet, 127) << block << " " << vorlauf;
        }
    }
}

TEST(WexenEngine, FehlerschutzMitRueckzug)
{
    auto e = macheWexen();
    setze(*e, "csg_run", 1);
    rendere(*e, 4864); // whole chunks, so calls and chunks line up
    const int erwartet[] = {2400, 4800, 9600, 19200, 38400, 76800, 96000, 96000};
    for (int n = 0; n < 8; ++n) {
        qivtarn::vergifteWexenFuerTest(*e);
        // The poisoned state reaches the output after the look-ahead.
        Spur s;
        int chunks = 0;
        while (anzeige(*e, 3) == float(n)) {
            s = rendere(*e, 128);
            ASSERT_LT(++chunks, 10);
        }
        EXPECT_EQ(anzeige(*e, 3), float(n + 1));
        EXPECT_TRUE(einblickFuerTest(*e).stumm);
        // The rest of the fault chunk is silent: the last frames are zero.
        EXPECT_EQ(s.L[127], 0.0f);
        // Muted chunks until the model is cleared and runs again.
        int stumm = 0;
        for (;;) {
            const Spur t = rendere(*e, 128);
            if (!einblickFuerTest(*e).stumm) {
                EXPECT_EQ(einblickFuerTest(*e).modellZaehler, 128u);
                break;
            }
            EXPECT_EQ(spitze(t), 0.0f);
            ++stumm;
            ASSERT_LT(stumm, 2000);
        }
        EXPECT_EQ(stumm, (erwartet[n] + 127) / 128 - 1) << n;
        if (n < 7) {
            const Spur w = rendere(*e, 4864);
            EXPECT_GT(spitze(w, 960), 1e-3f); // faded in again
        }
    }
    EXPECT_EQ(einblickFuerTest(*e).rueckzug, 2.0);
    // 240000 healthy frames (1875 chunks, counting the one that cleared the
    // model) return the back-off to 0.05 s.
    int gesund = 1;
    while (einblickFuerTest(*e).rueckzug != 0.05) {
        rendere(*e, 128);
        ++gesund;
        ASSERT_LT(gesund, 3000);
    }
    EXPECT_EQ(gesund, 1875);
    qivtarn::vergifteWexenFuerTest(*e);
    while (anzeige(*e, 3) == 8.0f) rendere(*e, 128);
    EXPECT_EQ(einblickFuerTest(*e).stummRest, 2400);
}

TEST(WexenEngine, Eingang)
{
    auto e = macheWexen();
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    std::vector<float> l = {1.0f, nan, inf, -inf, 20.0f, -20.0f, 0.25f}, r = {-1.0f, 2.0f, 3.0f, nan, inf, 8.5f, -7.0f};
    l.resize(256, 0.0f);
    r.resize(256, 0.0f);
    e->eingang(l.data(), r.data(), 256);
    rendere(*e, 128);
    for (int i = 0; i < 128; ++i) ASSERT_EQ(einblickFuerTest(*e).dspEinL[i], 0.0f); // the queued silence
    rendere(*e, 128);
    const auto b = einblickFuerTest(*e);
    const float sollL[] = {1, 0, 0, 0, 8, -8, 0.25f}, sollR[] = {-1, 2, 3, 0, 0, 8, -7};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(b.dspEinL[i], sollL[i]) << i;
        EXPECT_EQ(b.dspEinR[i], sollR[i]) << i;
    }
    // Null pointers: a missing right copies the left, a missing left is silent.
    e->eingang(l.data(), nullptr, 1);
    e->eingang(nullptr, r.data(), 1);
    e->eingang(nullptr, nullptr, 1);
    e->eingang(l.data(), r.data(), 0);
    e->eingang(l.data(), r.data(), -4);
    rendere(*e, 256);
    const auto c = einblickFuerTest(*e);
    const float pL[] = {1, 0, 0}, pR[] = {1, -1, 0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(c.dspEinL[i], pL[i]) << i;
        EXPECT_EQ(c.dspEinR[i], pR[i]) << i;
    }
    EXPECT_EQ(c.dspEinL[3], 0.0f); // empty ring: silence

    // A full ring drops the rest of the call: 65535 frames fit, 128 of them queued silence.
    auto f = macheWexen();
    std::vector<float> rampe(70000);
    for (size_t i = 0; i < rampe.size(); ++i) rampe[i] = float(i + 1) / 100000.0f;
    f->eingang(rampe.data(), rampe.data(), 70000);
    f->eingang(rampe.data(), rampe.data(), 10);
    float letzter = 0;
    int nichtNull = 0;
    for (int c = 0; c < 600; ++c) {
        rendere(*f, 128);
        for (int i = 0; i < 128; ++i) {
            const float v = einblickFuerTest(*f).dspEinL[i];
            if (v != 0.0f) {
                ++nichtNull;
                letzter = v;
            }
        }
    }
    EXPECT_EQ(nichtNull, 65535 - 128);
    EXPECT_EQ(letzter, float(65535 - 128) / 100000.0f);
}

TEST(WexenEngine, AusgabeBegrenztUndFpZustandBleibt)
{
    auto e = macheWexen();
    setze(*e, "csg_run", 1);
    setze(*e, "csg_output", 6);
    setze(*e, "csg_p19", 1);
    setze(*e, "csg_p20", 1);
    setze(*e, "csg_p5", 2);
    const unsigned vorher = _mm_getcsr();
    _mm_setcsr((vorher & ~0x8040u) | 0x6000u); // round toward zero, no flushing
    const unsigned gesetzt = _mm_getcsr();
    const Spur s = rendere(*e, 48000, 333);
    EXPECT_EQ(_mm_getcsr(), gesetzt);
    _mm_setcsr(vorher);
    EXPECT_LE(spitze(s), 1.0f);
    EXPECT_GT(spitze(s), 0.1f);
    float a[33];
    e->anzeigeDaten(a, 33);
    EXPECT_LE(a[4], 1.0f);
    EXPECT_GT(a[4], 0.0f);
}

} // namespace
