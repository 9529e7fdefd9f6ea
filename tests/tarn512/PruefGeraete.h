// Devices built by the tests, and a device table of them, so that chain,
// parameter and state logic can be tested before real devices exist.
#pragma once

#include "Geraete.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <string>
#include <vector>

namespace pruef {

struct Bauart {
    qivvst::ModulArt art = qivvst::ModulArt::instrument;
    int parameter = 4;
    int latenz = 0;
    int zustandWarteMs = 0;   // getStateInformation sleeps this long
    bool wirft = false;       // the constructor throws
    bool zustandWirft = false; // getStateInformation throws
};

// MIDI devices transpose notes by +12; instruments write the value of
// parameter 0 on both channels while a note is held and set parameter 1 to
// the velocity of each note-on, later on the message thread as an editor
// would; effects halve the audio.
class Geraet : public juce::AudioProcessor, private juce::AsyncUpdater {
public:
    Geraet(std::string id, const Bauart& b);
    ~Geraet() override;

    const juce::String getName() const override { return id; }
    bool acceptsMidi() const override { return bauart.art != qivvst::ModulArt::effekt; }
    bool producesMidi() const override { return bauart.art == qivvst::ModulArt::midi; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void prepareToPlay(double rate, int block) override;
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override;
    void getStateInformation(juce::MemoryBlock& ziel) override;
    void setStateInformation(const void* daten, int groesse) override;

    juce::AudioParameterFloat* param(int i) const;

    const std::string id;
    const Bauart bauart;
    std::atomic<int> setzeZustandAufrufe { 0 };
    std::atomic<int> vorbereitetMit { 0 };
    std::vector<uint8_t> zuletztEmpfangen;
    std::atomic<int> bloecke { 0 };
    std::vector<std::pair<int, juce::MidiMessage>> letzteMidi; // what the last block brought

private:
    static BusesProperties busse(qivvst::ModulArt art);
    void handleAsyncUpdate() override;
    std::atomic<float> editorWert { 0.0f };
    int gehalten = 0;
};

// How many test devices exist, how many were destroyed on the message
// thread and how many factory calls were made.
extern std::atomic<int> lebende;
extern std::atomic<int> aufNachrichtenThreadZerstoert;
extern std::atomic<int> fabrikAufrufe;

// Rows: "pmidi" (0, 4 parameters), "pinst" (1, 40), "pfx" (2, 8),
// "pgross" (1, 60), "plang" (1, 40, slow state), "pwirf" (1, throws),
// "plat" (2, latency 64), "pzwirf" (1, 4, state writer throws),
// "nimsel" (1, 4), "surlow" (1, 4), "slabbe" (2, 4).
const std::vector<qivvst::ModulDef>& tafel();

} // namespace pruef
