// The Wexen kernel: its own "Run" row, the display text, the table row, and
// chain audio at host rates converted to the engine's 48000 Hz.
#include "Geraete.h"
#include "KernAdapter.h"
#include "WexenInstrument.h"
#include "dev_wexen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Adapter = qivvst::KernInstrumentT<qivtarn::WexenInstrument, qivtarn::Instrument>;

// The cast is on a reference, so a kernel built on another adapter throws std::bad_cast instead of
// returning a wrong engine. The result points into the kernel and lives no longer than it does.
qivtarn::WexenInstrument& engineVon(qivvst::Kern& k) { return dynamic_cast<Adapter&>(k).eng(); }

TEST(WexenKern, ZeileUndParameter)
{
    auto k = qivvst::macheKern_wexen();
    ASSERT_NE(k, nullptr);
    EXPECT_TRUE(k->istInstrument());
    EXPECT_EQ(k->anzahlParam(), 31);
    EXPECT_STREQ(k->param(0)->id, "csg_run");
    EXPECT_STREQ(k->param(0)->name, "Run");
    // The kernel's own row 0 starts at 1 while the engine's row 0 starts at 0, so both are read to
    // show that the adapter's value is the one a host sees.
    EXPECT_EQ(k->param(0)->start, 1.0f);
    EXPECT_EQ(engineVon(*k).param(0)->start, 0.0f);
    EXPECT_EQ(k->param(0)->min, 0.0f);
    EXPECT_EQ(k->param(0)->max, 1.0f);
    EXPECT_STREQ(k->param(30)->id, "csg_cmd");
    EXPECT_EQ(k->anzahlPresets(), 0);
    // Starting at -1 shows that the call itself writes the 0.
    int n = -1;
    EXPECT_EQ(k->presetWerte(0, n), nullptr);
    EXPECT_EQ(n, 0);
    EXPECT_STREQ(k->presetName(0), "");
    EXPECT_FALSE(k->nimmtRad());
    EXPECT_TRUE(k->brauchtEingang());
    EXPECT_EQ(k->anzeige(), "{\"mask\":0,\"recall\":0}");
    for (int i = 0; i < 31; ++i) EXPECT_FALSE(k->ganz(i)) << i;

    // The row sits before Nimsel's.
    const auto& tafel = qivvst::modulListe();
    // With -1 for "not found", a missing Nimsel row also fails the order check, since wexen is
    // known to be 0 or more by then.
    int wexen = -1, nimsel = -1;
    for (int i = 0; i < int(tafel.size()); ++i) {
        if (tafel[size_t(i)].id == "wexen") wexen = i;
        if (tafel[size_t(i)].id == "nimsel") nimsel = i;
    }
    ASSERT_GE(wexen, 0);
    EXPECT_LT(wexen, nimsel);
    const qivvst::ModulDef* d = qivvst::modulDef("wexen");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->name, "Wexen");
    EXPECT_EQ(d->art, qivvst::ModulArt::instrument);
}

TEST(WexenKern, ZustandIstDerSchnappschussText)
{
    auto k = qivvst::macheKern_wexen();
    k->vorbereiten(1024);
    EXPECT_EQ(k->zustand(), "");
    k->setzeParam(30, 69.0f);
    float l[128], r[128];
    // The command set on row 30 shows up in the state text and in the mask after one block has
    // been rendered.
    k->rechne(l, r, 128);
    const std::string text = k->zustand();
    // rfind with position 0 can match at the very start only, so this is a prefix test.
    EXPECT_EQ(text.rfind("4:0.460000008,", 0), 0u) << text;
    EXPECT_EQ(k->anzeige(), "{\"mask\":8,\"recall\":0}");
    auto b = qivvst::macheKern_wexen();
    b->setzeZustand(text);
    // No block is rendered between setting and reading, so the restored text has to be readable at
    // once.
    EXPECT_EQ(b->zustand(), text);
    qivtarn::Note n;
    n.art = qivtarn::Note::An;
    // Note 3 belongs to mask bit 3 (1 << 3 = 8), the entry whose text begins with 4.
    n.hoehe = 3;
    n.staerke = 100;
    b->note(n);
    b->rechne(l, r, 128);
    EXPECT_EQ(b->anzeige(), "{\"mask\":8,\"recall\":1}");
}

// Collects the model input chunk by chunk.
struct Sammler {
    std::unique_ptr<qivvst::Kern> k;
    std::vector<float> modell;
    explicit Sammler(double rate)
    {
        k = qivvst::macheKern_wexen();
        k->setzeAbtastrate(rate);
        k->vorbereiten(1024);
    }
    // Renders one chunk and copies the engine's 128 input samples right after it, so call c (from
    // 0) fills modell[128 * c] to modell[128 * c + 127]. The rendered audio itself is dropped.
    void chunk()
    {
        float l[128], r[128];
        k->rechne(l, r, 128);
        const auto b = qivtarn::einblickFuerTest(engineVon(*k));
        modell.insert(modell.end(), b.dspEinL, b.dspEinL + 128);
    }
};

// Hann-windowed Goertzel filter: the unscaled power of x near hz, comparable only between calls
// with the same n. It assumes 48000 Hz samples, and the caller must keep von + n within x, which
// is not checked.
double goertzel(const std::vector<float>& x, size_t von, size_t n, double hz)
{
    const double w = 2.0 * M_PI * hz / 48000.0, c = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < n; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(n));
        const double s = double(x[von + i]) * hann + c * s1 - s2;
        // s2 has to take the old s1 before s1 is overwritten.
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

TEST(WexenKern, KettenaudioErreichtDasModellLueckenlos)
{
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        Sammler s(rate);
        // 10 ms of host audio: 441, 480 or 960 frames.
        const int hostBlock = int(rate / 100.0);
        std::vector<float> ein(static_cast<size_t>(hostBlock), 0.0f);
        // hostFrame runs on across blocks, which keeps the sine's phase continuous; restarting it
        // per block would add clicks.
        int64_t hostFrame = 0, modellFrames = 0;
        const double hz = 1000.0;
        for (int b = 0; b < 1000; ++b) { // 10 s
            for (int i = 0; i < hostBlock; ++i, ++hostFrame)
                ein[size_t(i)] = float(0.5 * std::sin(2.0 * M_PI * hz * double(hostFrame) / rate));
            s.k->eingang(ein.data(), ein.data(), hostBlock);
            // The engine consumes 480 frames per 10 ms, in whole chunks.
            while (modellFrames + 128 <= int64_t(b + 1) * 480) {
                s.chunk();
                modellFrames += 128;
            }
        }
        // After the start-up, no gap: no run of more than two zero samples.
        int lauf = 0, laengster = 0;
        // The first 100 ms are skipped. A sine may touch zero for a sample at a crossing, which is
        // why short runs are tolerated.
        for (size_t i = 4800; i < s.modell.size(); ++i) {
            lauf = s.modell[i] == 0.0f ? lauf + 1 : 0;
            laengster = std::max(laengster, lauf);
        }
        EXPECT_LE(laengster, 2) << rate;
        // The spectral peak stays at 1 kHz.
        const size_t n = 48000 * 8;
        double bestHz = 0, best = -1;
        for (double f = 990.0; f <= 1010.0; f += 0.25) {
            // Reads the last 8 of the 10 seconds. Bins are 48000 / 384000 = 0.125 Hz apart, so the
            // 0.25 Hz steps fall on whole bins.
            const double p = goertzel(s.modell, s.modell.size() - n, n, f);
            if (p > best) {
                best = p;
                bestHz = f;
            }
        }
        EXPECT_NEAR(bestHz, 1000.0, 1.0) << rate;
        // And the level is the chain's, with no drop-outs.
        float spitze = 0;
        for (size_t i = 4800; i < s.modell.size(); ++i) spitze = std::max(spitze, std::fabs(s.modell[i]));
        EXPECT_NEAR(spitze, 0.5f, 0.02f) << rate;
    }
}

TEST(WexenKern, BeiAchtundvierzigKilohertzUnveraendert)
{
    Sammler s(48000.0);
    std::vector<float> ein(300, 0.0f);
    ein[0] = 0.75f;
    ein[299] = -0.25f;
    s.k->eingang(ein.data(), nullptr, 300);
    // Four chunks give 512 samples, enough to reach index 427; three would end at 384.
    s.chunk();
    s.chunk();
    s.chunk();
    s.chunk();
    // Chain frame 0 is model frame 128.
    EXPECT_EQ(s.modell[128], 0.75f);
    EXPECT_EQ(s.modell[128 + 299], -0.25f);
    for (size_t i = 0; i < s.modell.size(); ++i)
        if (i != 128 && i != 427) {
            ASSERT_EQ(s.modell[i], 0.0f) << i;
        }
}

TEST(WexenKern, LangeAufrufeWerdenGeteilt)
{
    Sammler s(96000.0);
    std::vector<float> ein(20000);
    for (size_t i = 0; i < ein.size(); ++i) ein[i] = float(0.3 * std::sin(2.0 * M_PI * 440.0 * double(i) / 96000.0));
    // One call hands over 20000 frames although the kernel was prepared with 1024.
    s.k->eingang(ein.data(), ein.data(), 20000);
    // Null channels and a zero length must be accepted. 500 frames would be about 250 at 48 kHz,
    // so any signal made from them would exceed the tolerance of 80.
    s.k->eingang(nullptr, nullptr, 500);
    s.k->eingang(ein.data(), ein.data(), 0);
    // 90 chunks are 11520 samples, which leaves room for the delay in front of the roughly 10000
    // expected.
    for (int c = 0; c < 90; ++c) s.chunk();
    // 20000 frames at 96 kHz are about 10000 at 48 kHz, all of them delivered.
    int nichtNull = 0;
    for (float v : s.modell) nichtNull += v != 0.0f;
    EXPECT_NEAR(nichtNull, 10000, 80);
}

} // namespace
