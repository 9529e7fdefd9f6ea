// The Terrin device kernel, as the device table's factory builds it: fixed
// answers, rate threshold, played notes reaching the engine (also after a new
// prepare), preset names and lines, and an audio thread that allocates nothing.
#include "KernPruefung.h"
#include "dev_terrin.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::unique_ptr<qivvst::K_terrin> neu()
{
    return kernpruef::alsGeraet<qivvst::K_terrin>(qivvst::macheKern_terrin());
}

std::vector<int> linie(const qivvst::K_terrin& k)
{
    int8_t l[16];
    k.eng().holeLinie(l);
    return std::vector<int>(l, l + 16);
}

} // namespace

TEST(TerrinKern, FesteAntwortenUndTafel)
{
    auto k = neu();
    ASSERT_NE(k, nullptr);
    EXPECT_STREQ(qivvst::kGeraeteId_terrin, "terrin");
    EXPECT_STREQ(qivvst::kGeraeteName_terrin, "Terrin");
    kernpruef::pruefeAntworten(*k, 18, true, true, true);
    EXPECT_STREQ(k->param(17)->id, "src");
    EXPECT_FALSE(k->ganz(3));
    EXPECT_TRUE(k->ganz(17));
    EXPECT_EQ(k->zustand(), "terrin1;0,2,4,2,0,0,0,0,0,0,0,0,0,0,0,0");
    kernpruef::pruefeRaten(*k, { { 4000, 4000 }, { 1001, 1001 }, { 1000, 48000 }, { 0, 48000 }, { 6000, 6000 }, { 44100, 44100 } },
                           [&] { return k->eng().rate(); });
    k->midiEin(10, 0x90, 64, 90);
    EXPECT_EQ(k->eng().eingangsZahl(), 1u);
    k->setzeParam(0, 3);
    EXPECT_EQ(k->eng().wert(0), 2.0f);
}

TEST(TerrinKern, PresetNamenUndLinien)
{
    auto k = neu();
    EXPECT_EQ(k->anzahlPresets(), 64);
    EXPECT_STREQ(k->presetName(-1), "Classic \xC2\xB7 Home Run");
    EXPECT_STREQ(k->presetName(35), "Chord \xC2\xB7 Octave Terrin");
    EXPECT_STREQ(k->presetName(1000), "Fixed \xC2\xB7 One Bar Three");
    int n = 0;
    const float* w = k->presetWerte(35, n);
    ASSERT_EQ(n, 18);
    EXPECT_EQ(w[11], 3.0f);
    const auto vorher = linie(*k);
    for (int i : { 64, -1, 1000 }) k->ladePreset(i);
    EXPECT_EQ(linie(*k), vorher);
    // The kernel applies only the line; the host sets the values.
    k->ladePreset(35);
    EXPECT_EQ(linie(*k), (std::vector<int> { 0, 0, 4, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }));
    EXPECT_EQ(k->eng().wert(11), 0.0f);
    k->extra("line", "7,6,5,4,3,2,1,0,0,0,0,0,0,0,0,0");
    EXPECT_EQ(k->zustand(), "terrin1;7,6,5,4,3,2,1,0,0,0,0,0,0,0,0,0");
    EXPECT_NE(k->anzeige().find("\"line\":[7,6,5"), std::string::npos);
}

// After a long run and a new prepare the processor's clock starts at 0 again;
// played notes must still be stored and shape the next figure.
TEST(TerrinKern, NachZehnMinutenUndNeuemVorbereitenZaehlenGespielteNoten)
{
    auto k = neu();
    k->setzeAbtastrate(48000);
    k->vorbereiten(512);
    k->setzeParam(terrin::pSrc, 1);
    k->setzeParam(terrin::pGround, 0);
    std::vector<qivvst::Kern::MidiOut> aus(256);
    const int64_t zehnMinuten = 48000LL * 600;
    for (int64_t t = zehnMinuten - 512 * 20; t < zehnMinuten; t += 512) {
        k->midiEin(t, 0x90, 72, 100);
        k->setzeTransport4(true, 120, double(t) / 24000.0, 4);
        k->holeMidiBlock(aus.data(), 256, t, 512, false);
    }
    k->vorbereiten(512);
    k->leeren();
    // Notes played before the first figure (beats 16..32) of the new run.
    k->midiEin(1000, 0x90, 62, 100);
    k->midiEin(2000, 0x90, 64, 100);
    k->midiEin(3000, 0x90, 67, 100);
    EXPECT_EQ(k->eng().eingangsZahl(), 3u);
    std::vector<int> figur;
    for (int64_t t = 0; t < 48000LL * 17; t += 512) {
        k->setzeTransport4(true, 120, double(t) / 24000.0, 4);
        const int m = k->holeMidiBlock(aus.data(), 256, t, 512, false);
        for (int i = 0; i < m; ++i)
            if ((aus[size_t(i)].status & 0xF0) == 0x90 && t + aus[size_t(i)].versatz == 16 * 24000)
                figur.push_back(aus[size_t(i)].daten1);
    }
    // The figure's first note is the first played note: 62 is degree 2, E over C.
    ASSERT_EQ(figur.size(), 1u);
    EXPECT_EQ(figur[0], 64);
    ASSERT_TRUE(k->eng().motiv().valid);
    EXPECT_EQ(k->eng().motiv().count, 3);
    EXPECT_EQ(k->eng().motiv().degrees[2], 7);
}

TEST(TerrinKern, AudioThreadAllokiertNichts)
{
    auto k = neu();
    kernpruef::Warmlauf w;
    w.notenSpanne = 12;
    w.bereit = [](qivvst::Kern& kk) { kk.setzeParam(terrin::pSrc, 1); };
    w.nachNote = [](qivvst::Kern& kk, int b) {
        if (b % 37 == 0) kk.extra("terrin", "");
    };
    kernpruef::pruefeOhneAllokation(*k, w);
}
