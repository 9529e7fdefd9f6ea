// The processor of every sequencer device: its host parameters (profile
// rows, or the QIVS engine's table), the worker that runs its engine, and
// its "QIVSEQ" state. The audio itself is silence; the device's output is MIDI.
#pragma once

#include "KettenGeraet.h"
#include "SeqEinschub.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <bitset>
#include <memory>
#include <vector>

namespace qivvst {

class QivSeqProcessor : public juce::AudioProcessor, public KettenGeraet {
public:
    explicit QivSeqProcessor(const SeqProfil* profil);
    ~QivSeqProcessor() override;

    const juce::String getName() const override { return "tarn512"; }
    void prepareToPlay(double rate, int block) override;
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override;
    void processBlock(juce::AudioBuffer<double>& audio, juce::MidiBuffer& midi) override;
    bool isBusesLayoutSupported(const BusesLayout& l) const override;
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0; }
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int i) override;
    const juce::String getProgramName(int i) override;
    void changeProgramName(int, const juce::String&) override {}

    void getStateInformation(juce::MemoryBlock& ziel) override;
    void setStateInformation(const void* daten, int laenge) override;

    // Page input: a plain value for parameter index.
    void setzeWert(int index, double wert);

    const SeqProfil* profil() const { return profil_; }
    SeqEinschub* einschub() { return einschub_.get(); }
    int groesse() const { return groesse_.load(); }
    void setzeGroesse(int g) { groesse_ = g; }
    // The host parameters of the rows, in row order (the bus parameter follows them).
    const std::vector<juce::AudioParameterFloat*>& zeilenParameter() const { return params_; }
    juce::AudioParameterChoice* busParameter() const { return bus_; }

    // The editor of an image that carries the web pages; without one, the generic editor.
    using EditorFabrik = std::unique_ptr<juce::AudioProcessorEditor> (*)(QivSeqProcessor&);
    static void setzeEditorFabrik(EditorFabrik f);

    // KettenGeraet
    void setzeKettenKontext(int index, int laenge, int ebene) override;
    void setzeVorlauf(bool, bool) override {}
    bool verbrauchtMidi() const override;
    bool istSequenzer() const override { return profil_ == nullptr; }
    void modSetze(int, double) override {}
    std::string modModell(int uid) const override;
    void setzeModRufe(Kern::ModFn, Kern::KettenTextFn) override {}

private:
    const SeqProfil* profil_;
    std::unique_ptr<SeqEinschub> einschub_;
    // The notes it sent that still sound: a stopping transport ends them.
    std::bitset<2048> klingend_;
    bool liefZuletzt_ = false;
    void stoppBeendet(juce::MidiBuffer& midi, bool laeuft, int n);
    std::vector<juce::AudioParameterFloat*> params_;
    juce::AudioParameterChoice* bus_ = nullptr;
    std::atomic<int> groesse_{100};
    int durchlass_ = -1;
    int stumm_ = -1; // the device's Mute, when it has one
};

} // namespace qivvst
