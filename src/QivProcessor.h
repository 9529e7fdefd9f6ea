// The audio processor of every kernel-based device: host parameters from the
// kernel's rows, programs from its presets, buses by the MIDI flag, the state
// block, and the block processing that feeds the kernel at 48000 Hz.
#pragma once

#include "Folge.h"
#include "Kern.h"
#include "QivFloat.h"
#include "Umsetzer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <bitset>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qivvst {

// What a device-table row hands to the device processor.
struct GeraetInfo {
    std::function<std::unique_ptr<Kern>()> fabrik;
    std::string id;
    std::string name;
    bool midi = false; // MIDI devices and instruments: MIDI in, stereo out only
};

class QivProcessor : public juce::AudioProcessor {
public:
    explicit QivProcessor(const GeraetInfo& info);
    ~QivProcessor() override;

    // One event of a block.
    struct Ev {
        enum : int32_t { Aus = 0, An = 1, AllesAus = 2, Tonart = 3, Rad = 4, Regler = 5, Bend = 6, Druck = 7 };
        int32_t versatz = 0;
        int32_t art = -1;
        int32_t hoehe = 0;
        int32_t staerke = 0;
        int32_t kanal = 0;
        int64_t zeit48 = 0;
        float wert = 0.0f;
    };

    static constexpr int kStueck = 1024;      // largest kernel call
    static constexpr int kRing = 2048;        // scope ring length
    static_assert((kRing & (kRing - 1)) == 0, "the scope ring wraps with a mask");
    static constexpr int kMaxEvents = 4096;
    static constexpr int kMaxMidiAus = 256;
    static constexpr int kMaxMisch = 8192;

    // juce::AudioProcessor
    const juce::String getName() const override;
    bool acceptsMidi() const override { return info.midi; }
    bool producesMidi() const override { return kern != nullptr && kern->erzeugtMidi(); }
    bool isMidiEffect() const override { return false; }
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    // The deliverable that embeds the web pages installs the web editor here;
    // images without a web-file table (unit tests) keep the generic editor.
    using EditorFabrik = std::unique_ptr<juce::AudioProcessorEditor> (*)(QivProcessor&);
    static void setzeEditorFabrik(EditorFabrik f);
    double getTailLengthSeconds() const override { return schwanzSekunden; }
    void releaseResources() override {}
    int getNumPrograms() override;
    int getCurrentProgram() override { return aktuellesProgramm.load(); }
    void setCurrentProgram(int p) override;
    const juce::String getProgramName(int i) override;
    void changeProgramName(int, const juce::String&) override {}
    bool isBusesLayoutSupported(const BusesLayout& layout) const override;
    void prepareToPlay(double rate, int maxBlock) override;
    void reset() override;
    void processBlock(juce::AudioBuffer<float>& puffer, juce::MidiBuffer& midi) override;
    void getStateInformation(juce::MemoryBlock& ziel) override;
    void setStateInformation(const void* daten, int groesse) override;

    // Editor and host operations (message thread).
    float rohWert(int i) const;
    void setzeRohWert(int i, float v, bool geste);
    void griff(int i, bool an);
    void setzeFolgeWert(bool an);
    void setzeRootWert(int r);

    const GeraetInfo& geraet() const { return info; }
    Kern* holeKern() const { return kern.get(); }
    QivFloat* hostParam(int i) const { return i >= 0 && i < int(hostParams.size()) ? hostParams[size_t(i)] : nullptr; }
    juce::AudioParameterBool* folgeParam() const { return folge; }
    juce::AudioParameterChoice* grundParam() const { return grund; }
    juce::AudioParameterChoice* busParam() const { return bus; }

    int zoom() const { return zoomProzent.load(); }
    void setzeZoom(int z) { zoomProzent.store(juce::jlimit(50, 200, z)); }
    bool startFlag() const { return startMarke.load(); }
    void loescheStartFlag() { startMarke.store(false); }

    // Display values, written by the audio thread.
    float pegel() const { return ausgangsPegel.load(std::memory_order_relaxed); }
    bool hostSpielt() const { return spielt.load(); }
    double hostTempo() const { return tempo.load(); }
    double hostPosition() const { return position.load(); }
    void scopeLesen(float* aus, float* ein, int n) const;
    void notenLesen(uint8_t* ziel) const;
    bool istDirekt() const { return direkt; }
    // The device follows a live Maestrel channel in this block.
    bool busFolgt() const { return folger != nullptr && folger->lebendig(); }
    int busAkkordAnzahl() const { return folger != nullptr ? folger->akkordAnzahl() : 0; }
    // The notes the kernel played along with its sound in the block just
    // processed, each at the host time of its kernel frame; those the kernel
    // rendered ahead of the block wait for the block they fall in.
    int begleitungHolen(Kern::MidiOut* aus, int max, int n);
    bool begleitungWartet() const { return begleitWarteZahl > 0; }
    // Host samples the converters add (0 in direct mode and for MIDI devices).
    int umsetzerLatenz() const { return wandlerLatenz.load(); }

    // Installed by the host: called after the reported latency changed.
    std::function<void()> latenzGeaendert;
    // Written by the host before each block.
    bool upstreamMpe = false;
    bool upstreamSequenzer = false;
    // Chain position, chain length and layer override (-1 none), for the stagger
    // of bus following; also handed to the kernel.
    void setzeKettenKontext(int index, int laenge, int ebene);
    // Modulation target of kernel parameter i, normalised 0..1; not finite: released.
    void setzeModulation(int i, float normalisiert);
    float modulation(int i) const;

private:
    class EchoUpd;
    class LatUpd;
    class BusOeffner;
    class WandlerZiel;

    static BusesProperties busseFuer(const GeraetInfo& info);

    void parameterUebergabe(int n);
    void transportUebergabe();
    void midiGeraet(juce::AudioBuffer<float>& puffer, juce::MidiBuffer& midi, int n);
    void instrument(juce::AudioBuffer<float>& puffer, juce::MidiBuffer& midi, int n);
    void effekt(juce::AudioBuffer<float>& puffer, juce::MidiBuffer& midi, int n);
    void midiAnzeige(const juce::MidiBuffer& midi);
    void midiZuEvents(const juce::MidiBuffer& midi);
    void rechneInstrumentDirekt(float* l, float* r, int n);
    void rechneEffektDirekt(float* l, float* r, int n);
    void rechneStuecke(float* l, float* r, int von, int bis);
    void busPlanen(int n);
    void mischen();
    void abgeben(int32_t art, int32_t hoehe, int32_t staerke, int32_t kanal, float wert, int64_t zeit);
    void sendeEvent(const Ev& e) { abgeben(e.art, e.hoehe, e.staerke, e.kanal, e.wert, hostZaehler + e.versatz); }
    void perNote(int32_t art, int versatz, int hoehe, int staerke, float wert);
    void gemeinsamesEnde(juce::AudioBuffer<float>& puffer, juce::MidiBuffer& midi, int n);
    void echoVomKern(int i, float v);
    void echoAbholen();
    void latenzAbholen();
    void latenzNachZustand();
    int berechneLatenz() const;

    GeraetInfo info;
    std::unique_ptr<Kern> kern;
    int anzahlKern = 0;
    std::vector<QivFloat*> hostParams;
    juce::AudioParameterBool* folge = nullptr;
    juce::AudioParameterChoice* grund = nullptr;
    juce::AudioParameterChoice* bus = nullptr;

    std::vector<float> letzteGesendet;
    std::unique_ptr<std::atomic<float>[]> echoSlots;
    int blockLaenge = 0;
    std::atomic<int> kernLatenz { 0 };
    int letzterFolgeCode = -2;
    std::unique_ptr<EchoUpd> echoUpd;
    std::unique_ptr<LatUpd> latUpd;

    // MIDI bookkeeping: octave shift used at each note-on (0 none, 1 dropped,
    // 100 + shift), the held notes for the display, the block's events.
    std::array<std::array<uint8_t, 128>, 16> oktaveBeiAn {};
    std::array<std::array<uint8_t, 128>, 16> kanalBeiAn {}; // the kernel channel + 1 of each sounding note-on
    std::array<std::atomic<uint8_t>, 128> gehalten {};
    std::vector<Ev> events;
    std::vector<Ev> misch;
    std::vector<Ev> tonartEvents;
    std::vector<Kern::MidiOut> midiAus;
    int busOktave() const { return folger != nullptr ? folger->oktave() : 0; }

    // Per MIDI channel: registered-parameter number, bend range (semitones), the
    // wheel now and at the last note-on, the note of a per-note channel.
    struct KanalZustand {
        int rpnMsb = 127, rpnLsb = 127, bereich = 48, rad = 8192, radBeiAn = 8192, aktiv = -1;
    };
    std::array<KanalZustand, 16> kanaele {};

    // Modulation targets (normalised, NaN none) and the glide towards them.
    std::unique_ptr<std::atomic<float>[]> modWerte;
    std::vector<float> geglaettet;
    int tuningIndex = -1; // parameter held at 1 while a sequencer plays into Nimsel

    std::unique_ptr<Folge> folger;
    std::unique_ptr<BusOeffner> busOeffner;
    std::atomic<int> kettenPosition { 0 }, kettenLaenge { 1 }, kettenEbene { -1 };

    Umsetzer umsetzer;
    std::unique_ptr<WandlerZiel> wandlerZiel;
    std::atomic<int> wandlerLatenz { 0 };

    std::atomic<float> ausgangsPegel { 0.0f };
    std::atomic<bool> spielt { false };
    std::atomic<double> tempo { 120.0 };
    std::atomic<double> position { 0.0 };
    std::atomic<int> aktuellesProgramm { 0 };
    std::atomic<int> zoomProzent { 100 };
    std::atomic<bool> startMarke { true };

    // The editor reads the rings while the audio thread writes them.
    std::unique_ptr<std::atomic<float>[]> ringAus, ringEin;
    std::atomic<int> ringIndex { 0 };

    static constexpr int kBegleitWarte = 2048;
    std::array<Kern::MidiOut, kBegleitWarte> begleitWarte {};
    std::array<int64_t, kBegleitWarte> begleitKernZeit {};
    int begleitWarteZahl = 0;
    int64_t begleitKernAb = 0; // kernel frames rendered at the previous fetch
    void begleitungSammeln();
    int64_t kernUhrJetzt() const { return direkt ? hostZaehler : umsetzer.kernUhr(); }
    // The host block's transport, and where the kernel stood when it came: each
    // kernel call gets the position of its own first frame (the converter and
    // the chunking call the kernel several times per host block).
    struct BlockTransport {
        bool laeuft = false, schleife = false;
        double tempo = 120.0, ppq = 0.0, takt = 4.0, schleifeStart = 0.0, schleifeEnde = 0.0;
        double gegeben = 0.0; // the position the kernel has now
    };
    BlockTransport blockTransport;
    // A MIDI device's notes that still sound: a stopping transport or the
    // device's Mute ends them in that block, whenever its script gets to it.
    std::bitset<2048> gesendetKlingt;
    bool spielteZuletzt = false, stummZuletzt = false;
    QivFloat* stummParam = nullptr;
    int64_t kernAmBlockAnfang = 0, kernImBlock = 0;
    double kernPosition(int64_t kernRahmen) const;
    void kernRechne(float* l, float* r, int n);

    double hostRate = 48000.0;
    int groessterBlock = 512;
    bool direkt = true;
    bool vorbereitet = false;
    double schwanzSekunden = 8.0;
    int64_t hostZaehler = 0;
};

} // namespace qivvst
