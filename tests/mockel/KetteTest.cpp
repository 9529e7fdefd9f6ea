// Mockel inside the built tarn512 bundle: the device from its table row, a
// chain Mockel -> Nimsel playing its default phrase (and notes played into
// it) exactly as the kernel alone does, with Nimsel sounding, and a saved
// device that restores the same memory.
#include "GeneratorKette.h"
#include "dev_mockel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Compares what the plugin chain plays with what a bare kernel plays for the same blocks, note for
// note. Both sides need equal input, so the Thru setting and the played notes go into the chain as
// device bytes and events, and into the kernel through a callback before each block. The last test
// feeds a device's kernel directly and carries its memory to a second device through the plugin
// state.
KPRUEF_UMGEBUNG("mockel");

// Notes played into the chain: a short figure every half second.
std::vector<qivhost::Ereignis> gespielt()
{
    std::vector<qivhost::Ereignis> v;
    for (int i = 0; i < 12; ++i) {
        const int64_t t = 24000 + int64_t(i) * 24000 + 100;
        qivhost::Ereignis an;
        an.zeit = t;
        // Since 5 and 17 share no factor, the twelve pitches all differ (55, 60, 65, 70, 58 and so
        // on), so no note-off can end another note of the figure.
        an.midi = juce::MidiMessage::noteOn(1, 55 + (i * 5) % 17, juce::uint8(90));
        qivhost::Ereignis aus;
        aus.zeit = t + 3000;
        aus.midi = juce::MidiMessage::noteOff(1, 55 + (i * 5) % 17);
        v.push_back(an);
        v.push_back(aus);
    }
    return v;
}

} // namespace

TEST(MockelKette, GeraetBeginntMitProgrammNull)
{
    auto g = kpruef::neuesGeraet("mockel");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getCurrentProgram(), 0);
    EXPECT_EQ(g->getNumPrograms(), 72);
    EXPECT_EQ(g->getProgramName(0), juce::String("Straight"));
    EXPECT_EQ(g->getProgramName(71), juce::String("Odd Start"));
    // No block has run yet, so the text still reports a count of 000.
    EXPECT_EQ(g->holeKern()->zustand(), "mockel1;000;");
}

TEST(MockelKette, SpieltInNimselWieDerKernAllein)
{
    kpruef::busSchreiben({}, false);
    const int bloecke = 750; // 8 s
    const qivhost::Ausgabe aus = kpruef::spieleVorNimsel("mockel", bloecke);
    ASSERT_TRUE(kpruef::klingt(aus));
    const std::vector<kpruef::Note> kette = kpruef::notenDerKette(aus);
    const std::vector<kpruef::Note> allein = kpruef::kernAllein(qivvst::macheKern_mockel(), bloecke);
    // Guards the comparison below, which two empty lists would also pass.
    ASSERT_GT(allein.size(), 20u);
    EXPECT_EQ(kette, allein);
}

TEST(MockelKette, ReichtGespielteNotenDurchUndLerntSie)
{
    kpruef::busSchreiben({}, false);
    const int bloecke = 750;
    const auto ein = gespielt();
    const pruef::Bytes geraet = kpruef::geraetBytes("mockel", [](qivvst::QivProcessor& g) {
        auto* p = dynamic_cast<juce::RangedAudioParameter*>(g.getParameters()[mockel::pThru]);
        ASSERT_NE(p, nullptr);
        // JUCE takes parameter values from 0 to 1 here, so the plain value 1 has to be converted
        // first.
        p->setValueNotifyingHost(p->convertTo0to1(1.0f));
    });
    const qivhost::Ausgabe aus = kpruef::spieleVorNimsel("mockel", bloecke, geraet, ein);
    ASSERT_TRUE(kpruef::klingt(aus));
    int gelernt = 0;
    const auto vorBlock = [&](qivvst::Kern& k, int64_t t0) {
        k.setzeParam(mockel::pThru, 1);
        // The half-open window hands each event to exactly one block. The first note, at 24100,
        // goes into the block that starts at 24064, with its absolute time and not an offset.
        for (const qivhost::Ereignis& e : ein)
            if (e.zeit >= t0 && e.zeit < t0 + 512)
                k.midiEin(e.zeit, e.midi.getRawData()[0], e.midi.getRawData()[1], e.midi.getRawData()[2]);
        auto* m = dynamic_cast<qivvst::K_mockel*>(&k);
        if (m != nullptr) gelernt = m->eng().modell.anzahl;
    };
    const auto allein = kpruef::kernAllein(qivvst::macheKern_mockel(), bloecke, 256, vorBlock);
    EXPECT_EQ(kpruef::notenDerKette(aus), allein);
    // Each played note sounds at its time (velocity 90) and joins the memory.
    for (const qivhost::Ereignis& e : ein)
        if (e.midi.isNoteOn())
            EXPECT_TRUE(std::any_of(allein.begin(), allein.end(), [&](const kpruef::Note& n) {
                return std::get<0>(n) == e.zeit && std::get<3>(n) == 90;
            })) << e.zeit;
    // The count is read before each block. The last note starts at 288100, well before the final
    // block at 383488, so the last reading includes all twelve.
    EXPECT_EQ(gelernt, mockel::phrase(0).anzahl + 12);
}

TEST(MockelKette, GespeichertesGeraetHatDasselbeGedaechtnis)
{
    auto g = kpruef::neuesGeraet("mockel");
    ASSERT_NE(g, nullptr);
    qivvst::Kern& k = *g->holeKern();
    std::vector<qivvst::Kern::MidiOut> aus(256);
    k.setzeAbtastrate(48000);
    for (int b = 0; b < 40; ++b) {
        const int64_t t0 = int64_t(b) * 512;
        k.setzeTransport4(true, 120, double(t0) / 24000.0, 4);
        k.midiEin(t0 + 5, 0x90, 50 + b % 20, 70 + b);
        k.midiEin(t0 + 400, 0x80, 50 + b % 20, 0);
        k.holeMidiBlock(aus.data(), 256, t0, 512, false);
    }
    const std::string z = k.zustand();
    // Twelve characters of header and twelve per note: a text longer than 492 holds more than 40
    // notes.
    ASSERT_GT(z.size(), 8u + 4u + 12u * 40u);
    juce::MemoryBlock m;
    g->getStateInformation(m);
    auto h = kpruef::neuesGeraet("mockel");
    h->setStateInformation(m.getData(), int(m.getSize()));
    // The second device renders nothing in between, so the restored text has to be readable before
    // any block runs.
    EXPECT_EQ(h->holeKern()->zustand(), z);
}
