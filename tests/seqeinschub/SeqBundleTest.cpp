// The sequencer device inside the built tarn512 host bundle, in the headless
// VST3 host: restored from a host state block, its engine's notes land on
// their samples at 48 and 44.1 kHz, and the input passes through once
// unless the pass-through parameter makes the device consume it.
#include "HostZustand.h"
#include "Lader.h"
#include "PnthBau.h"
#include "SeqPruef.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Builds the saved state for the test device and runs the bundle block by block, collecting
// note-ons with their absolute sample time. The engine's notes and the one input note are told
// apart by note number alone. The state has to be set after prepareToPlay and before the first
// block, and each case loads and releases its own instance.
pruef::Bytes seqZustand(bool direkt)
{
    pruef::Bytes b;
    // An empty state leaves the device at its defaults, where the input passes through.
    if (!direkt)
        return b;
    juce::MemoryBlock m;
    juce::AudioProcessor::copyXmlToBinary(*juce::parseXML("<QIVSEQ><P direct=\"1\"/></QIVSEQ>"), m);
    b.assign(static_cast<const uint8_t*>(m.getData()), static_cast<const uint8_t*>(m.getData()) + m.getSize());
    return b;
}

} // namespace

TEST(SeqBundle, NotesOnTheirSamplesAndInputPassThrough)
{
    struct Fall {
        double rate;
        bool direkt;
    };
    for (const Fall f : {Fall{48000, false}, Fall{44100, false}, Fall{48000, true}}) {
        const auto pfad = qivhost::bundlePfad(SEQPRUEF_ARTEFAKTE, "seqpruef");
        juce::String fehler;
        auto p = qivhost::ladeBundle(pfad.getFullPathName(), f.rate, 256, fehler);
        ASSERT_NE(p, nullptr) << fehler.toStdString();
        // Offline, so that a block waits for the engine's result and the note times do not depend
        // on machine speed.
        p->setNonRealtime(true);
        p->setPlayConfigDetails(0, 2, f.rate, 256);
        p->prepareToPlay(f.rate, 256);
        const auto b = pruef::block({{"seqtest", seqZustand(f.direkt)}}, 0, {0}, {0});
        pruef::setzeGastZustand(*p, b.data(), b.size());
        juce::MessageManager::getInstance()->runDispatchLoopUntil(100);

        juce::AudioBuffer<float> audio(2, 256);
        std::vector<std::pair<int64_t, int>> an, eingang;
        for (int blk = 0; blk < 400; ++blk) {
            juce::MidiBuffer midi;
            // Block 3, offset 17 is absolute sample 3 * 256 + 17 = 785.
            if (blk == 3)
                midi.addEvent(juce::MidiMessage::noteOn(5, 40, static_cast<juce::uint8>(77)), 17);
            audio.clear();
            p->processBlock(audio, midi);
            for (const auto m : midi) {
                const auto msg = m.getMessage();
                const int64_t t = int64_t(blk) * 256 + m.samplePosition;
                if (msg.isNoteOn() && msg.getNoteNumber() == seqpruef::kNote)
                    an.emplace_back(t, msg.getChannel());
                if (msg.isNoteOn() && msg.getNoteNumber() == 40)
                    eingang.emplace_back(t, msg.getChannel());
            }
        }
        // Without a minimum count the loop below would also pass on no notes at all.
        ASSERT_GE(an.size(), 5u) << f.rate;
        // Note times are counted at 48 kHz and scaled to the host rate: 24000 becomes 22050 at
        // 44.1 kHz.
        for (std::size_t k = 0; k < an.size(); ++k)
            EXPECT_EQ(an[k].first, std::llround(f.rate * double(seqpruef::notenZeit(int(k))) / 48000.0))
                << f.rate << " note " << k;
        if (f.direkt) {
            EXPECT_TRUE(eingang.empty());
        } else {
            // Exactly one: a second copy would mean that both host and device had passed the note
            // on.
            ASSERT_EQ(eingang.size(), 1u);
            EXPECT_EQ(eingang[0].first, 3 * 256 + 17);
        }
        p->releaseResources();
        p.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    }
}
