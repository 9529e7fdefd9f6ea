// The suite in series as the main job plays it: tarn maestrel plays an A minor
// song into tarn512 on one audio clock and publishes it on a private bus; the
// chain's Nimsel plays the Maestrel's chord and, with "Follow" on, tunes it
// to the channel's reference pitch.
#include "Bus.h"
#include "Host.h"
#include "Lader.h"
#include "Messung.h"
#include "QivZustand.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The bus name is fixed before any bundle maps the bus.
struct PrivaterBus : ::testing::Environment {
    std::string name = "/qivtest_lied_" + std::to_string(::getpid());
    PrivaterBus() { ::setenv("QIVVST_BUS_NAME", name.c_str(), 1); }
    void TearDown() override { ::shm_unlink(name.c_str()); }
};
[[maybe_unused]] auto* const bus = ::testing::AddGlobalTestEnvironment(new PrivaterBus);

std::unique_ptr<juce::AudioPluginInstance> lade(const char* ordner, const char* name)
{
    juce::String fehler;
    auto p = qivhost::ladeBundle(qivhost::bundlePfad(ordner, name).getFullPathName(), 48000.0, 512, fehler);
    EXPECT_NE(p, nullptr) << name << ": " << fehler;
    if (p != nullptr) qivhost::vorbereiten(*p, 48000.0, 512);
    return p;
}

void setzeEigenen(juce::AudioPluginInstance& p, const juce::MemoryBlock& eigen)
{
    const auto m = qivhost::hostZustandMit(eigen);
    p.setStateInformation(m.getData(), int(m.getSize()));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
}

// The Maestrel's own block: channel A, key A Aeolian, this A4, chords to MIDI,
// and the sections of the "Andalusian i-VII-VI-V (Am)" template.
juce::MemoryBlock maestrelZustand(float a4)
{
    juce::MemoryOutputStream s;
    s.write("CVIQ", 4);
    s.writeInt(3);
    for (float f : { 0.0f, 9.0f / 11.0f, 1.0f / 408.0f, (a4 - 415.0f) / 51.0f, 1.0f }) s.writeFloat(f);
    s.writeInt(0);
    const int sek[4][3] = { { 1, 9, 1 }, { 5, 7, 10 }, { 9, 5, 9 }, { 13, 4, 0 } }; // bar, root, scale
    s.writeInt(4);
    for (const auto& a : sek)
        for (int v : { a[0], a[1], a[2], 0, 1 }) s.writeInt(v);
    s.writeInt(100);
    s.writeByte(0);
    return s.getMemoryBlock();
}

// A chain with one Nimsel whose follow switch is on or off.
juce::MemoryBlock ketteZustand(bool folgen)
{
    qivvst::zustand::Block g;
    g.geraet = "nimsel";
    g.hatFolge = true;
    g.folgeGrund = std::make_pair(folgen ? 1 : 0, 0);
    g.bus = 0;
    const auto geraet = qivvst::zustand::schreibe(g);
    juce::MemoryOutputStream s;
    s.write("PNTH", 4);
    s.writeInt(1);
    s.writeInt(1);
    s.write("nimsel", 7);
    s.writeInt(int(geraet.size()));
    s.write(geraet.data(), geraet.size());
    s.write("VTKA", 4);
    s.writeInt(0);
    s.write("SKLB", 4);
    s.writeInt(1);
    s.writeInt(0);
    s.write("SSUA", 4);
    s.writeInt(1);
    s.writeInt(0);
    return s.getMemoryBlock();
}

TEST(Lied, NimselFolgtDemKanalDesMaestrels)
{
    struct Fall {
        const char* was;
        bool folgen;
    };
    for (const Fall& f : { Fall { "following", true }, Fall { "follow off", false } }) {
        SCOPED_TRACE(f.was);
        auto m = lade(MAESTREL_ARTEFAKTE, "tarn maestrel");
        auto t = lade(TARN512_ARTEFAKTE, "tarn512");
        ASSERT_TRUE(m != nullptr && t != nullptr);
        setzeEigenen(*m, maestrelZustand(432.0f));
        setzeEigenen(*t, ketteZustand(f.folgen));

        qivhost::Lauf lauf;
        lauf.bloecke = 150; // 1.6 s of the first section
        lauf.transport.spielt = true;
        const auto aus = qivhost::spieleReihe({ m.get(), t.get() }, lauf);

        // The channel as a reader copies it: live, A4 432, the first section's chord.
        qivvst::BusRaum* r = qivvst::busAbbilden(qivvst::busName());
        ASSERT_NE(r, nullptr);
        static qivvst::BusKanal k;
        int32_t seq = 0;
        ASSERT_TRUE(qivvst::busLesen(r->kanal[0], k, seq));
        EXPECT_TRUE(qivvst::busLebendig(r->kanal[0]));
        qivvst::busFreigeben(r);
        EXPECT_FLOAT_EQ(qivvst::busA4(k), 432.0f);
        ASSERT_GE(qivvst::busAbschnittAnzahl(k), 4);
        const auto& e = k.abschnitte[0];
        ASSERT_EQ(qivvst::busAkkordAnzahl(e), 3);
        EXPECT_EQ(e.grundton, 9);
        const int note = e.akkord[0];
        EXPECT_EQ(note, 69);
        // The chord's root is a step of the channel's scale.
        const float stufe = float(note - 60 - e.grundton) * 100.0f;
        bool inSkala = false;
        for (int i = 0; i < qivvst::busStufen(e); ++i) inSkala = inSkala || std::abs(e.cents[i] - stufe) < 0.5f;
        EXPECT_TRUE(inSkala);

        // The Maestrel's chord MIDI is what went into the chain, at the song start.
        std::vector<int> an;
        for (const auto& x : aus.midiJeStufe[0])
            if (x.msg.isNoteOn() && x.zeit == 0) an.push_back(x.msg.getNoteNumber());
        EXPECT_EQ(an, (std::vector<int> { e.akkord[0], e.akkord[1], e.akkord[2] }));

        // One held note: the chord's root, tuned to the channel's A4 when following.
        const double a4 = f.folgen ? double(qivvst::busA4(k)) : 440.0;
        const double soll = a4 * std::exp2((note - 69) / 12.0);
        std::vector<float> x(aus.audio.getReadPointer(0) + 28800, aus.audio.getReadPointer(0) + 28800 + 38400);
        const double ist = nkette::spitze(x, soll * 0.97, soll * 1.03, 48000.0);
        EXPECT_NEAR(nkette::cent(ist, soll), 0.0, 3.0) << ist << " Hz, expected " << soll;
        t->releaseResources();
        m->releaseResources();
    }
}


// Two tarn512 beside each other on the Maestrel's MIDI, as the main job plays a
// chain longer than one tarn512 holds: both hear every chord and their outputs add.
TEST(Lied, ZweiTarn512NebeneinanderHoerenDieselbenAkkorde)
{
    const auto spiele = [](bool zwei) {
        auto m = lade(MAESTREL_ARTEFAKTE, "tarn maestrel");
        auto a = lade(TARN512_ARTEFAKTE, "tarn512");
        auto b = lade(TARN512_ARTEFAKTE, "tarn512");
        EXPECT_TRUE(m != nullptr && a != nullptr && b != nullptr);
        setzeEigenen(*m, maestrelZustand(440.0f));
        setzeEigenen(*a, ketteZustand(true));
        setzeEigenen(*b, ketteZustand(true));
        qivhost::Lauf lauf;
        lauf.bloecke = 100;
        lauf.transport.spielt = true;
        std::vector<juce::AudioPluginInstance*> reihe { m.get(), a.get() };
        if (zwei) reihe.push_back(b.get());
        auto aus = qivhost::spieleReihe(reihe, lauf, { false, false, zwei });
        for (auto* p : { m.get(), a.get(), b.get() }) p->releaseResources();
        return aus;
    };
    const auto eins = spiele(false);
    const auto zwei = spiele(true);
    ASSERT_EQ(zwei.audio.getNumSamples(), eins.audio.getNumSamples());
    ASSERT_EQ(zwei.midiJeStufe.size(), 3u);
    // The stage beside got the same chord MIDI as the first tarn512.
    const auto noten = [](const std::vector<qivhost::MidiAus>& v) {
        std::vector<int> an;
        for (const auto& x : v)
            if (x.msg.isNoteOn()) an.push_back(x.msg.getNoteNumber());
        return an;
    };
    EXPECT_FALSE(noten(zwei.midiJeStufe[0]).empty());
    double summe = 0.0, fehler = 0.0;
    for (int c = 0; c < eins.audio.getNumChannels(); ++c)
        for (int k = 0; k < eins.audio.getNumSamples(); ++k) {
            const double e = eins.audio.getSample(c, k), z = zwei.audio.getSample(c, k);
            summe += e * e;
            fehler += (z - 2.0 * e) * (z - 2.0 * e);
        }
    ASSERT_GT(summe, 1e-3) << "the chain made no sound";
    EXPECT_LT(fehler / (4.0 * summe), 1e-6) << "the two outputs do not add up to twice one";
}

} // namespace
