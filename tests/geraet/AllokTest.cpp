// The device processor allocates nothing on the rendering thread once it
// runs: instruments, effects and MIDI devices, direct and converted, with
// notes, host automation and modulation.
#include "Allokzaehler.h"
#include "QivProcessor.h"
#include "TestKerne.h"

#include "PrivaterBus.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

const auto* const umgebung = ::testing::AddGlobalTestEnvironment(new geraettest::JuceUmgebung);

namespace az = qiv::allokzaehler;

struct Fall {
    const char* name;
    std::unique_ptr<qivvst::Kern> (*kern)();
    bool midi;
    double rate;
};

} // namespace

TEST(GeraetAllokation, KeineImLaufendenBetrieb)
{
    // With a counter that is not hooked in, every count would be 0 and the test would pass without
    // proving a thing.
    ASSERT_TRUE(az::wirkt());
    const Fall faelle[] = {
        { "instrument 48 kHz", &qivtest::macheTestInstrument, true, 48000.0 },
        { "instrument 44.1 kHz", &qivtest::macheTestInstrument, true, 44100.0 },
        { "follower 96 kHz", &qivtest::macheTestFolger, true, 96000.0 },
        { "effect 48 kHz", &qivtest::macheTestEffekt, false, 48000.0 },
        { "effect 44.1 kHz", &qivtest::macheTestEffekt, false, 44100.0 },
        { "MIDI device 44.1 kHz", &qivtest::macheTestMidi, true, 44100.0 },
    };
    // A new processor for each case, so no case profits from storage that an earlier one has
    // already grown.
    for (const auto& f : faelle) {
        qivvst::QivProcessor p(qivvst::GeraetInfo { f.kern, "testgeraet", f.name, f.midi });
        p.prepareToPlay(f.rate, 480);
        juce::AudioBuffer<float> a(2, 480);
        juce::MidiBuffer m;
        // Leaves room for events the processor may add during the counted part; clear() keeps this
        // storage.
        m.ensureSize(4096);
        std::size_t anzahl = 0, erste = 0;
        auto block = [&](int k, bool zaehlen) {
            m.clear();
            if (f.midi) {
                m.addEvent(juce::MidiMessage::noteOn(1, 48 + k % 24, (juce::uint8)100), (k * 37) % 480);
                // Ends the note begun 13 blocks earlier (block 13 ends note 48 from block 0), so
                // several notes overlap.
                m.addEvent(juce::MidiMessage::noteOff(1, 48 + (k + 11) % 24, (juce::uint8)0), (k * 53) % 480);
                m.addEvent(juce::MidiMessage::pitchWheel(1, 8192 + (k % 7) * 500), 200);
                m.addEvent(juce::MidiMessage::controllerEvent(1, 1, k % 128), 300);
            }
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 480; ++i) a.setSample(c, i, 0.1f * (float)((i + k) % 17) / 17.0f);
            // Counting starts only after the test has filled its own MIDI and audio, so their cost
            // stays out.
            az::Zaehlung z;
            // The host's automation arrives on this thread, as a VST3 host delivers it.
            for (int i = 0; i < p.getParameters().size(); ++i)
                p.getParameters()[i]->setValue((float)((k * 13 + i * 7) % 100) / 100.0f);
            // Every eighth block passes NaN, which releases the modulation; the others set 0.0 to
            // 0.9, so both paths are counted.
            p.setzeModulation(0, k % 8 == 7 ? std::numeric_limits<float>::quiet_NaN() : (float)(k % 10) / 10.0f);
            p.processBlock(a, m);
            if (zaehlen) {
                // Keeps the size from the first block that allocated; later blocks must not
                // overwrite it.
                if (z.anzahl() > 0 && erste == 0) erste = z.ersteGroesse();
                anzahl += z.anzahl();
            }
        };
        // Four blocks run uncounted to settle the processor, then 60 are counted.
        for (int k = 0; k < 4; ++k) block(k, false);
        for (int k = 4; k < 64; ++k) block(k, true);
        EXPECT_EQ(anzahl, 0u) << f.name << ": first allocation " << erste << " bytes";
    }
}
