// Terrin inside the built tarn512 bundle: a chain Terrin -> Nimsel restored
// from its saved block plays with the transport running and notes played in;
// Nimsel sounds, the chain's MIDI is exactly what the kernel alone sends from
// its first program with the same notes, and the device starts in program 0.
#include "KettenPruefstand.h"
#include "QivProcessor.h"
#include "dev_terrin.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

KPRUEF_UMGEBUNG("terrin");

using Note = std::tuple<int64_t, int, int, int>; // sample, channel, note, velocity

// Played into the chain: three notes in the first two seconds.
const int64_t kGespielt[3] = { 24000, 48000, 72000 };
const int kGespieltNote[3] = { 64, 67, 71 };

std::vector<Note> kernAllein(int bloecke)
{
    auto k = qivvst::macheKern_terrin();
    int n = 0;
    const float* w = k->presetWerte(0, n);
    for (int i = 0; i < n; ++i) k->setzeParam(i, w[i]);
    k->ladePreset(0);
    k->setzeAbtastrate(48000);
    k->vorbereiten(1024);
    k->leeren();
    k->setzeFolge(true, 0, 0);
    std::vector<qivvst::Kern::MidiOut> aus(256);
    std::vector<Note> noten;
    for (int b = 0; b < bloecke; ++b) {
        const int64_t t0 = int64_t(b) * 512;
        for (int i = 0; i < 3; ++i)
            if (kGespielt[i] >= t0 && kGespielt[i] < t0 + 512) k->midiEin(kGespielt[i], 0x90, kGespieltNote[i], 100);
        k->setzeTransport4(true, 120, double(t0) / 24000.0, 4);
        k->setzeSchleife(false, 0, 0);
        const int m = k->holeMidiBlock(aus.data(), 256, t0, 512, false);
        for (int i = 0; i < m; ++i) {
            const auto& e = aus[size_t(i)];
            if ((e.status & 0xF0) == 0x90 && e.daten2 > 0)
                noten.emplace_back(t0 + e.versatz, (e.status & 15) + 1, e.daten1, e.daten2);
        }
    }
    return noten;
}

} // namespace

TEST(TerrinKette, GeraetBeginntMitProgrammNull)
{
    auto g = kpruef::neuesGeraet("terrin");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getCurrentProgram(), 0);
    EXPECT_EQ(g->getNumPrograms(), 64);
    EXPECT_EQ(g->getProgramName(0), juce::String::fromUTF8("Classic \xC2\xB7 Home Run"));
    EXPECT_EQ(g->getProgramName(63), juce::String::fromUTF8("Fixed \xC2\xB7 One Bar Three"));
    const auto& p = g->getParameters();
    ASSERT_GE(p.size(), 18);
    const auto plain = [&](int i) {
        auto* r = dynamic_cast<juce::RangedAudioParameter*>(p[i]);
        return r != nullptr ? r->convertFrom0to1(r->getValue()) : -1.0f;
    };
    EXPECT_FLOAT_EQ(plain(3), 15.0f);
    EXPECT_FLOAT_EQ(plain(6), 88.0f);
    EXPECT_FLOAT_EQ(plain(15), 55.0f);
    EXPECT_EQ(g->holeKern()->zustand(), "terrin1;0,2,4,2,0,0,0,0,0,0,0,0,0,0,0,0");
}

TEST(TerrinKette, SpieltInNimselAusDemGespeichertenBlock)
{
    kpruef::busSchreiben({}, false);
    auto p = kpruef::ladeTarn512(48000.0);
    ASSERT_NE(p, nullptr);
    kpruef::setze(*p, pruef::block({ { "terrin", {} }, { "nimsel", {} } }, 0, { 0, 1 }, {}));
    qivhost::Lauf lauf;
    lauf.rate = 48000.0;
    lauf.block = 512;
    lauf.bloecke = 1520; // just over 16 s: the first figure lands on beat 32
    lauf.transport.spielt = true;
    lauf.transport.tempo = 120;
    for (int i = 0; i < 3; ++i) {
        qivhost::Ereignis e;
        e.zeit = kGespielt[i];
        e.midi = juce::MidiMessage::noteOn(1, kGespieltNote[i], juce::uint8(100));
        lauf.ereignisse.push_back(e);
    }
    const qivhost::Ausgabe aus = qivhost::spiele(*p, lauf);
    ASSERT_TRUE(kpruef::endlich(aus.audio));
    EXPECT_GT(aus.audio.getRMSLevel(0, 0, aus.audio.getNumSamples()), 1e-4f);
    std::vector<Note> kette;
    for (const qivhost::MidiAus& m : aus.midi)
        if (m.msg.isNoteOn())
            kette.emplace_back(m.zeit, m.msg.getChannel(), m.msg.getNoteNumber(), m.msg.getVelocity());
    const std::vector<Note> allein = kernAllein(lauf.bloecke);
    ASSERT_GT(allein.size(), 20u);
    // The arrival note of the first figure on channel 10 at beat 32.
    bool ankunft = false;
    for (const Note& n : allein) ankunft = ankunft || (std::get<0>(n) == 32 * 24000 && std::get<1>(n) == 10);
    EXPECT_TRUE(ankunft);
    EXPECT_EQ(kette, allein);
}
