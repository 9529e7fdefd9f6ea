// Knottel inside the built tarn512 bundle: a chain Knottel -> Nimsel restored
// from its saved block plays with the transport running; Nimsel sounds, the
// chain's MIDI is exactly what the kernel alone sends from its first program;
// the device from its table row starts in program 0.
#include "KettenPruefstand.h"
#include "QivProcessor.h"
#include "dev_knottel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

namespace {

KPRUEF_UMGEBUNG("knottel");

using Note = std::tuple<int64_t, int, int, int>; // sample, channel, note, velocity

// The kernel alone, fed as the device processor feeds it: program 0, Follow
// on at root C, the transport at 120 bpm from 0, blocks of 512 at 48 kHz.
std::vector<Note> kernAllein(int bloecke)
{
    auto k = qivvst::macheKern_knottel();
    int n = 0;
    const float* w = k->presetWerte(0, n);
    for (int i = 0; i < n; ++i) k->setzeParam(i, w[i]);
    k->ladePreset(0);
    k->setzeAbtastrate(48000);
    k->vorbereiten(1024);
    k->leeren();
    k->setzeFolge(true, 0, 0);
    std::vector<qivvst::Kern::MidiOut> aus(2048);
    std::vector<Note> noten;
    for (int b = 0; b < bloecke; ++b) {
        const int64_t t0 = int64_t(b) * 512;
        k->setzeTransport4(true, 120, double(t0) / 24000.0, 4);
        k->setzeSchleife(false, 0, 0);
        const int m = k->holeMidiBlock(aus.data(), 2048, t0, 512, false);
        for (int i = 0; i < m; ++i) {
            const auto& e = aus[size_t(i)];
            if ((e.status & 0xF0) == 0x90 && e.daten2 > 0)
                noten.emplace_back(t0 + e.versatz, (e.status & 15) + 1, e.daten1, e.daten2);
        }
    }
    return noten;
}

} // namespace

TEST(KnottelKette, GeraetBeginntMitProgrammNull)
{
    auto g = kpruef::neuesGeraet("knottel");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getCurrentProgram(), 0);
    EXPECT_EQ(g->getNumPrograms(), 69);
    EXPECT_EQ(g->getProgramName(0), juce::String::fromUTF8("Loop \xC2\xB7 Init"));
    EXPECT_EQ(g->getProgramName(68), juce::String::fromUTF8("Locked \xC2\xB7 Taped Drift"));
    EXPECT_EQ(g->holeKern()->zustand(), "knottel1;0;0;");
}

TEST(KnottelKette, SpieltInNimselAusDemGespeichertenBlock)
{
    kpruef::busSchreiben({}, false);
    auto p = kpruef::ladeTarn512(48000.0);
    ASSERT_NE(p, nullptr);
    kpruef::setze(*p, pruef::block({ { "knottel", {} }, { "nimsel", {} } }, 0, { 0, 1 }, {}));
    qivhost::Lauf lauf;
    lauf.rate = 48000.0;
    lauf.block = 512;
    lauf.bloecke = 750; // 8 s
    lauf.transport.spielt = true;
    lauf.transport.tempo = 120;
    const qivhost::Ausgabe aus = qivhost::spiele(*p, lauf);
    ASSERT_TRUE(kpruef::endlich(aus.audio));
    EXPECT_GT(aus.audio.getRMSLevel(0, 0, aus.audio.getNumSamples()), 1e-4f);
    std::vector<Note> kette;
    for (const qivhost::MidiAus& m : aus.midi)
        if (m.msg.isNoteOn())
            kette.emplace_back(m.zeit, m.msg.getChannel(), m.msg.getNoteNumber(), m.msg.getVelocity());
    const std::vector<Note> allein = kernAllein(lauf.bloecke);
    ASSERT_GT(allein.size(), 20u);
    EXPECT_EQ(kette, allein);
}
