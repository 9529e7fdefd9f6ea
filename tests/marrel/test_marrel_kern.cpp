// The Marrel device kernel as the factory builds it: fixed answers, its rate
// threshold, the converted parameter rows, bare preset names, the key and bus
// chord passed on, Follow, and an audio thread that allocates nothing once warm.
#include "KernPruefung.h"
#include "dev_marrel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Runs qivvst::K_marrel through the shared kernpruef checks and through direct calls, with neu
// turning the factory's result into the concrete type so that tests can also reach eng(). The
// middle test drives one kernel through presets, Follow and a bus chord, and each step starts from
// the state the last one left, so its order matters. The last test changes the chord between
// blocks while allocations are watched.
std::unique_ptr<qivvst::K_marrel> neu()
{
    return kernpruef::alsGeraet<qivvst::K_marrel>(qivvst::macheKern_marrel());
}

// Room for max events is made first, then the vector shrinks to the count holeMidiBlock returns. A
// negative count becomes an empty vector, since the cast to size_t would turn it into a huge size.
std::vector<qivvst::Kern::MidiOut> block(qivvst::K_marrel& k, double ppq, int n, int max = 256)
{
    k.setzeTransport4(true, 120, ppq, 4);
    std::vector<qivvst::Kern::MidiOut> v(static_cast<size_t>(max));
    v.resize(size_t(std::max(0, k.holeMidiBlock(v.data(), max, 0, n, false))));
    return v;
}

} // namespace

TEST(MarrelKern, AntwortenZeilenUndRate)
{
    auto k = neu();
    ASSERT_NE(k, nullptr);
    kernpruef::pruefeAntworten(*k, 27, true, true, true);
    for (int i = 0; i < 27; ++i) {
        const auto* p = k->param(i);
        EXPECT_STREQ(p->id, marrel::kPar[i].id);
        EXPECT_STREQ(p->name, marrel::kPar[i].label);
        EXPECT_EQ(p->min, marrel::kPar[i].min);
        EXPECT_EQ(p->max, marrel::kPar[i].max);
        EXPECT_EQ(p->start, marrel::kPar[i].standard);
        EXPECT_EQ(p->exp, 1.0f);
        EXPECT_STREQ(p->einheit, marrel::kPar[i].einheit);
        EXPECT_EQ(k->ganz(i), marrel::kPar[i].ganz);
    }
    EXPECT_STREQ(k->param(-3)->id, "meter");
    EXPECT_STREQ(k->param(27)->id, "rise_depth");
    // Each pair is the rate given and the rate kept: 1000 falls back to 48000, while 1001 is taken
    // as it is.
    kernpruef::pruefeRaten(*k, { { 1000, 48000 }, { 4000, 4000 }, { 1001, 1001 }, { 6000, 6000 }, { 44100, 44100 } },
                           [&] { return k->eng().abtastrate(); });
    float l[4] = { 1, 1, 1, 1 }, r[4] = { 1, 1, 1, 1 };
    // Zero frames must leave the buffers alone, so the ones survive; four frames overwrite them
    // with silence.
    k->rechne(l, r, 0);
    EXPECT_EQ(l[0], 1.0f);
    k->rechne(l, r, 4);
    EXPECT_EQ(l[3] + r[3], 0.0f);
}

TEST(MarrelKern, PresetsFolgeUndBusAkkord)
{
    auto k = neu();
    EXPECT_EQ(k->anzahlPresets(), 85);
    EXPECT_STREQ(k->presetName(0), "Bare Triple");
    EXPECT_STREQ(k->presetName(81), "Full Thirty Two");
    EXPECT_STREQ(k->presetName(1000), "Twenty Back");
    int n = 0;
    const float* w = k->presetWerte(7, n);
    EXPECT_EQ(n, 27);
    EXPECT_EQ(w[marrel::pMeter], 22.0f);
    k->extra("sculpt", "5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5");
    EXPECT_NE(k->zustand(), "marrel1;0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
    k->ladePreset(3);
    EXPECT_EQ(k->zustand(), "marrel1;0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");

    // Follow with root D: major on 62; without it the keyless state
    k->setzeFolge(true, 2, 5);
    auto ev = block(*k, 0, 256);
    ASSERT_EQ(ev.size(), 15u);
    // Relative to root 62 the last three notes lie at -12, +7 and +12.
    EXPECT_EQ(ev[12].daten1, 50);
    EXPECT_EQ(ev[13].daten1, 69);
    EXPECT_EQ(ev[14].daten1, 74);
    // a bus chord in steps
    const uint8_t stufen[3] = { 62 + 1, 62 + 3, 62 + 5 };
    k->setzeBusAkkordStufig(true);
    k->setzeBusAkkord(stufen, 3, 0);
    // In steps, each chord number counts scale degrees from 62, so 63 gives 1 and 67 gives 5.
    EXPECT_EQ(k->eng().akkordGrad(0), 1);
    EXPECT_EQ(k->eng().akkordGrad(2), 5);
    k->setzeFolge(false, 2, 0);
    EXPECT_EQ(k->eng().akkordGrad(2), 4);
    EXPECT_EQ(k->eng().stufeVonMidi(62), 1);
    // midi in is taken and dropped
    k->midiEin(0, 0x90, 60, 100);
    k->leeren();
    EXPECT_EQ(k->eng().klingtGerade(), 0);
}

TEST(MarrelKern, AudioThreadAllokiertNichts)
{
    auto k = neu();
    const uint8_t akk[3] = { 60, 63, 67 };
    kernpruef::Warmlauf w;
    w.werte = 5;
    // The count cycles through 0, 1, 2 and 3, so it stays within the three notes of akk and
    // includes the empty chord.
    w.vorTransport = [&akk](qivvst::Kern& kk, int b) { kk.setzeBusAkkord(akk, b % 4, 0); };
    kernpruef::pruefeOhneAllokation(*k, w);
}
