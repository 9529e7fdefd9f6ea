// Devices built by the tests, and a device table of them, so that chain,
// parameter and state logic can be tested before real devices exist.
#pragma once

#include "Geraete.h"
#include "KettenGeraet.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pruef {

struct Bauart {
    qivvst::ModulArt art = qivvst::ModulArt::instrument;
    int parameter = 4;
    int latenz = 0;
    int zustandWarteMs = 0;   // getStateInformation sleeps this long
    bool wirft = false;       // the constructor throws
    bool zustandWirft = false; // getStateInformation throws
    // Chain behaviour:
    bool verbraucht = false;  // MIDI device that consumes its input
    bool mpe = false;         // MIDI device reporting MPE output
    bool sequenzer = false;   // MIDI device counted as a family sequencer
    bool begleitung = false;  // instrument with accompaniment events at -5 and 900
    bool eingang = false;     // instrument that wants the chain audio before it
    bool moduliert = false;   // gets the host's modulation callbacks
    bool dauerton = false;    // instrument sounding parameter 0 without notes
};

// MIDI devices transpose notes by +12; instruments write the value of
// parameter 0 on both channels while a note is held and set parameter 1 to
// the velocity of each note-on, later on the message thread as an editor
// would; effects halve the audio.
// Instruments wanting the chain audio add its first sample to their output.
class Geraet : public juce::AudioProcessor, public qivvst::KettenGeraet, private juce::AsyncUpdater {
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

    // qivvst::KettenGeraet
    void setzeKettenKontext(int index, int laenge, int ebene) override;
    void setzeVorlauf(bool mpeDavor, bool sequenzerDavor) override;
    bool verbrauchtMidi() const override { return bauart.verbraucht; }
    bool mpe() const override { return bauart.mpe; }
    bool istSequenzer() const override { return bauart.sequenzer; }
    bool brauchtEingang() const override { return bauart.eingang; }
    void eingang(const float* l, const float* r, int n) override;
    bool hatBegleitMidi() const override { return bauart.begleitung; }
    int holeBegleitMidi(qivvst::Kern::MidiOut* aus, int max, int n) override;
    void modSetze(int index, double wert) override;
    std::string modModell(int uid) const override;
    bool moduliert() const override { return bauart.moduliert; }
    void setzeModRufe(qivvst::Kern::ModFn senden, qivvst::Kern::KettenTextFn text) override;

    // What the chain wrote: index, length, layer; upstream MPE and sequencer.
    std::atomic<int> kontextIndex { -9 }, kontextLaenge { -9 }, kontextEbene { -9 };
    std::atomic<bool> vorMpe { false }, vorSequenzer { false };
    std::atomic<int> begleitAbrufe { 0 };
    // Modulation values received, in order (the last one per index wins).
    std::vector<std::pair<int, double>> modEmpfangen;
    qivvst::Kern::ModFn modSenden;
    qivvst::Kern::KettenTextFn kettenText;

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
    float eingangWert = 0.0f;
    mutable std::mutex modSperre;
};

// How many test devices exist, how many were destroyed on the message
// thread and how many factory calls were made.
extern std::atomic<int> lebende;
extern std::atomic<int> aufNachrichtenThreadZerstoert;
extern std::atomic<int> fabrikAufrufe;

// Rows: "pmidi" (0, 4 parameters), "pinst" (1, 40), "pfx" (2, 8),
// "pgross" (1, 60), "plang" (1, 40, slow state), "pwirf" (1, throws),
// "plat" (2, latency 64), "pzwirf" (1, 4, state writer throws),
// "nimsel" (1, 4), "surlow" (1, 4), "slabbe" (2, 4), "pverb" (0, consumes,
// MPE), "pseq" (0, sequencer), "pbegl" (1, accompaniment), "pein" (1, wants
// the chain audio), "pmod" (0, modulates), "pton" (1, sounds without notes).
const std::vector<qivvst::ModulDef>& tafel();

// Holds a lock on another thread from construction until freigeben() or the
// end of scope, as a busy message thread holds the chain while blocks run.
class FremdGehalten {
public:
    explicit FremdGehalten(std::recursive_mutex& sperre)
        : faden([this, &sperre] {
              std::lock_guard<std::recursive_mutex> l(sperre);
              gehalten = true;
              while (!los) std::this_thread::yield();
          })
    {
        while (!gehalten) std::this_thread::yield();
    }
    ~FremdGehalten() { freigeben(); }
    void freigeben()
    {
        los = true;
        if (faden.joinable()) faden.join();
    }

private:
    std::atomic<bool> gehalten { false }, los { false }; // before the thread that reads them
    std::thread faden;
};

} // namespace pruef
