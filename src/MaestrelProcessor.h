// The processor of both Maestrel bundles: plays a song of sections in step
// with the host transport and sends the current chord as MIDI notes.
#pragma once

#include "Abschn.h"
#include "Diamant.h"
#include "Mos.h"
#include "tonnetz/Tonnetz.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace qivvst {

struct BusKanal;
struct BusRaum;
class MtsMeister;
namespace mbus {
class Schreiber;
struct KanalQuelle;
}

class MaestrelProcessor : public juce::AudioProcessor {
public:
    // Host parameters in the order the host indexes them.
    enum Param {
        pChannel, pRoot, pScale, pA4, pChords, pMidiCh, pOctave, pLoop, pLoopStart, pLoopEnd,
        pScaleOverride, pMosOn, pMosGen, pMosBend, pMosSize, pMosMode, pMosPeriod, pMosGlide,
        pDiaOn, pDiaLimit, pDiaAxis, pDiaRow, pDiaCol, pDiaSpan, pDiaVoicing, pDiaBars, pTn,
        pStagger, pStaggerOrd, pStaggerBass, pStaggerHarm, pStaggerMel, pStaggerRhy, pStaggerTex,
        pStaggerFx, kAnzahlParam
    };

    // The stereo bundle has one silent stereo output; the MIDI bundle has no
    // audio buses and reports itself as a MIDI effect.
    explicit MaestrelProcessor(bool alsMidiEffekt = false);
    ~MaestrelProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return midiEffekt; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return "Default"; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override;
    void setStateInformation(const void* data, int size) override;
    bool isBusesLayoutSupported(const BusesLayout&) const override;

    // Effective scale and chord of one section.
    struct Wirk {
        int32_t anzahl = 0;
        float periode = 1200.0f;
        float cents[72] = {};
        int32_t notenAnzahl = 0;
        uint8_t noten[8] = {};
        uint8_t stufen[8] = {};
        bool mikrotonal = false;
        bool gueltig = false;
    };

    // The loop handed to the bus writer; the driver fills the first three.
    struct LoopPlan {
        bool aktiv = false;
        double start = 0.0;
        double laenge = 0.0;
        int32_t erstePassage = 0;
        bool mitVorher = false;
    };

    // Song list of the page (message thread).
    std::vector<Abschn> abschnitte() const;
    void setzeAbschnitte(std::vector<Abschn> liste);

    // Plain chord of a section in its own scale; up to 8 keys.
    static int akkordNoten(const Abschn& a, uint8_t* noten, uint8_t* stufen);
    Wirk wirksam(const Abschn& a, int override, const diamant::Zustand& dia, const mos::Skala* mosSkala) const;
    static int wirkMidi(const Wirk& w, int grundton, uint8_t* aus);
    // The keys the chord output plays for an effective entry (audio thread).
    int wirkAkkordMidi(const Abschn& a, int override, uint8_t* aus) const;

    // Rebuilds the effective section list (audio thread).
    void listeNeu(double);
    int loopPassen(double beatsProTakt, double loopStart, double loopLaenge, bool mitVorher, int* vorher) const;

    // Bus channel content: the effective list, the global key, a pending Scale
    // Override as an entry of its own, loop passes when plan is active (audio thread).
    void bauKanal(BusKanal& kanal, double beatsPerBar, const LoopPlan* plan) const;
    // Scale Override timing once per block: a change waits for the next bar line.
    void ueberAktualisieren(double hostBeats, double beatsPerBar, bool playing);

    // Tuning of keys 0..127 for a section id (song index, diamond entry + 1000, or -1).
    std::array<double, 128> stimmung(int abschnittId) const;
    // The MTS-ESP master switch (saved with the state) and whether the role is held.
    bool mtsAn() const { return mtsSchalter.load(); }
    void setzeMts(bool an) { mtsSchalter.store(an); }
    bool mtsRegistriert() const;
    // Runs one tick of the master now (the timer does it every 100 ms).
    void mtsTakt();
    // Editor size in percent: 75, 100, 125 or 150.
    int editorGroesse() const { return editorProzent.load(); }
    void setzeEditorGroesse(int prozent);
    // Stagger record as last written to the bus (mode, six delays); page copy.
    std::array<uint8_t, 7> staffelUi() const;
    // The page's song library (JSON text) and the UI revision it polls for.
    juce::String songs() const { const juce::SpinLock::ScopedLockType sl(uiSperre); return songsText; }
    void setzeSongs(juce::String t) { { const juce::SpinLock::ScopedLockType sl(uiSperre); songsText.swapWith(t); } }
    int64_t uiGen() const { return uiRevision.load(); }

    diamant::Zustand diaZustand() const;
    void setzeDiamantPfad(const diamant::Punkt* punkte, int anzahl);
    void setzeTonnetz(const tarntn::Programm& p);
    tarntn::Programm tonnetz() const;
    mos::Skala mosSkalaUi() const;
    // The stagger record as the bus writer last wrote it: mode and six role
    // delays in quarter beats. With mode 1 the chord output delays its own
    // changes like the harmony role. Audio thread.
    void setzeStaffel(uint8_t modus, const uint8_t* verzoegerungen);
    void extraAktualisieren(double ppq, double bpm, double beatsProTakt, bool spielt, int numSamples);

    // Values the audio thread publishes for the page; plain on purpose, a
    // stale read only delays a display.
    struct Anzeige {
        double songPos = 0.0;
        double tempo = 120.0;
        double beatsProTakt = 4.0;
        bool spielt = false;
        int abschnittId = -1;
        int override = 0;
    };
    Anzeige anzeige() const { return anz; }

    juce::RangedAudioParameter* parameter(int index) const { return params[(size_t)index]; }
    static constexpr uint8_t kVelocity = 90;

private:
    friend diamant::Zustand diaVonParam(const MaestrelProcessor&, int, const diamant::Punkt*);
    float wert(int index) const { return params[(size_t)index]->convertFrom0to1(params[(size_t)index]->getValue()); }
    int rund(int index) const;
    void setzeWert(int index, float wert);

    void modiVorbereiten();
    void snapshot();
    void listeAktualisieren();
    void busAktualisieren(double beatsProTakt, double ppq, const LoopPlan& plan);
    uint32_t stimmHash() const;
    void kanalQuelle(mbus::KanalQuelle& q) const;
    struct MtsQuelle;
    void akkordeImBlock(juce::MidiBuffer& midi, int n, double p, double songPos, double bpm, double bpb,
                        const LoopPlan& plan);

    const bool midiEffekt;
    std::array<juce::RangedAudioParameter*, kAnzahlParam> params {};

    // Guards the UI song list; the audio thread only tries it.
    mutable juce::SpinLock uiSperre;
    std::atomic<int32_t> uiRevision { 1 };
    std::vector<Abschn> uiListe;
    juce::String songsText { "[]" };
    int uiPfadAnzahl = 0;
    diamant::Punkt uiPfad[diamant::kMaxPfad] = {};
    tarntn::Programm uiTonnetz;
    mos::Skala uiMos;

    // Audio side.
    Abschn songKopie[kMaxAbschnitte];
    int songAnzahl = 0;
    Abschn liste[kMaxAbschnitte];
    int listeAnzahl = 0;
    int32_t revisionKopiert = 0;
    bool neuBauen = false;
    int32_t neuZaehler = 0;
    uint32_t abgeleitetHash = 0;
    bool abgeleitet = false;
    uint32_t extraHash = 0;
    int pfadAnzahl = 0;
    diamant::Punkt pfad[diamant::kMaxPfad] = {};
    tarntn::Programm tnProgramm;
    tarntn::SecIn tnEin[kMaxAbschnitte];
    tarntn::Ergebnis tnErgebnis;
    diamant::Zustand dia;
    mos::Folger mosFolger;
    bool mosLaeuft = false;
    mos::Skala mosSkala;
    uint32_t mosHashUi = 0;
    bool mosWechselWartet = false;
    // Stagger record as the bus writer last wrote it: mode, six role delays.
    uint8_t staffelModus = 0;
    uint8_t staffelVerz[6] = {};
    uint8_t uiStaffel[7] = {};

    // Bus channel writer and MTS-ESP master.
    BusRaum* bus = nullptr;
    std::unique_ptr<mbus::Schreiber> busSchreiber;
    std::atomic<bool> mtsSchalter { false };
    std::atomic<int> editorProzent { 100 };
    std::unique_ptr<MtsQuelle> mtsQuelle;
    std::unique_ptr<MtsMeister> mts;
    // What the message-thread master reads of the audio thread's state.
    std::atomic<int32_t> mtsAbschnitt { -1 }, mtsOverride { 0 };
    std::atomic<uint32_t> mtsExtra { 0 };

    // Chord output.
    int letzterAkkord = -2;
    int32_t aufgenRev = 0;
    uint32_t aufgenExtra = 0;
    int aufgenOvr = 0;
    uint8_t gehalten[8] = {};
    int gehaltenAnzahl = 0;
    int gehaltenKanal = 1;
    bool akkordSpielte = false;

    // Transport.
    OverrideZeit ovr;
    bool letztSpielend = false;
    double letztePos = 0.0;
    std::atomic<bool> resetWunsch { true };
    double rate = 48000.0;
    Anzeige anz;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MaestrelProcessor)
};

// Diamond state from the parameters and a path of up to 32 cells.
diamant::Zustand diaVonParam(const MaestrelProcessor& p, int anzahl, const diamant::Punkt* punkte);

} // namespace qivvst
