// A scripted host for the Maestrel bundles: transport, blocks, MIDI capture.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace mtest {

// The transport the next block sees.
struct Transport : juce::AudioPlayHead {
    bool spielt = false;
    double ppq = 0.0;
    double bpm = 120.0;
    int zaehler = 4, nenner = 4;
    bool loop = false;
    double loopStart = 0.0, loopEnde = 0.0;
    bool mitPosition = true;

    juce::Optional<PositionInfo> getPosition() const override;
};

struct Ereignis {
    int block;
    int offset;
    bool an;
    int kanal; // 1..16
    int note;
    int velocity;
    bool operator==(const Ereignis& o) const
    {
        return block == o.block && offset == o.offset && an == o.an && kanal == o.kanal && note == o.note
               && velocity == o.velocity;
    }
};
std::ostream& operator<<(std::ostream& os, const Ereignis& e);

// One page-editable section: bar, root, scale, degree, chord type.
struct Sektion {
    int takt, grundton, skala, stufe, typ;
};

// A saved-state block that carries a song and optionally the loop.
juce::MemoryBlock zustandMitSong(const std::vector<Sektion>& song);

class Gast {
public:
    // midi: the MIDI-effect bundle instead of the stereo one.
    Gast(bool midi, double rate, int block);
    juce::AudioPluginInstance& instanz() { return *inst; }
    Transport transport;

    // Runs one block; the transport then advances by the block when playing.
    std::vector<Ereignis> block();
    // Runs blocks and collects what they sent.
    std::vector<Ereignis> bloecke(int anzahl);
    int blockNummer() const { return nummer; }

    // The plug-in's own parameters in host order (no Bypass, no MIDI CC).
    std::vector<juce::AudioProcessorParameter*> parameter();
    juce::AudioProcessorParameter* parameter(const juce::String& name);
    // Sets a parameter to a plain value of its range (choice index, bar, ...).
    void setze(const juce::String& name, float wert, float min, float max);
    void song(const std::vector<Sektion>& s);
    // Hands the bundle a raw state block of its own format.
    void zustand(const juce::MemoryBlock& roh);

private:
    std::unique_ptr<juce::AudioPluginInstance> inst;
    double rate;
    int groesse;
    int nummer = 0;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
};

juce::File bundle(bool midi);

} // namespace mtest
