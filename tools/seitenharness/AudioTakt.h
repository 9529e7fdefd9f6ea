// The stand-in audio thread both harness modes run: one block every 10 ms of
// wall time, as a host at 48 kHz with 480-sample blocks calls it.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace qivseiten {

class AudioTakt {
public:
    static constexpr double kRate = 48000.0;
    static constexpr int kBlock = 480;
    // Gets a cleared stereo buffer and an empty MIDI buffer each block.
    using Block = std::function<void(juce::AudioBuffer<float>&, juce::MidiBuffer&)>;

    ~AudioTakt() { stoppe(); }

    void starte(Block block)
    {
        stoppe();
        laeuft.store(true);
        faden = std::thread([this, block = std::move(block)] {
            juce::AudioBuffer<float> puffer(2, kBlock);
            juce::MidiBuffer midi;
            auto naechster = std::chrono::steady_clock::now();
            while (laeuft.load()) {
                midi.clear();
                puffer.clear();
                block(puffer, midi);
                naechster += std::chrono::milliseconds(10);
                std::this_thread::sleep_until(naechster);
            }
        });
    }

    // Returns once the last block has finished.
    void stoppe()
    {
        laeuft.store(false);
        if (faden.joinable())
            faden.join();
    }

private:
    std::atomic<bool> laeuft { false };
    std::thread faden;
};

// A host transport (120 bpm unless told) that advances with the blocks played. Until
// it is first started or stopped it reports no position, as a host without
// a transport does.
class Kopf : public juce::AudioPlayHead {
public:
    explicit Kopf(bool an) : spielt(an), gemeldet(an) {}
    void spiele(bool an)
    {
        spielt.store(an);
        gemeldet.store(true);
    }
    void tempo(double b)
    {
        if (b > 0.0)
            bpm.store(b);
    }
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (!gemeldet.load())
            return {};
        PositionInfo p;
        p.setIsPlaying(spielt.load());
        p.setBpm(bpm.load());
        p.setPpqPosition(ppq.load());
        p.setTimeSignature(TimeSignature { 4, 4 });
        return p;
    }
    void weiter(int samples)
    {
        if (spielt.load())
            ppq.store(ppq.load() + samples / AudioTakt::kRate * bpm.load() / 60.0);
    }
    std::atomic<bool> spielt;
    std::atomic<bool> gemeldet;
    std::atomic<double> ppq { 0 };
    std::atomic<double> bpm { 120.0 };
};

} // namespace qivseiten
