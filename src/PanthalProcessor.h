// The tarn512 host: a chain of up to 8 devices from the device table, 384
// proxy host parameters and the host state block.
#pragma once

#include "Geraete.h"
#include "KettenGeraet.h"
#include "PanthalHubs.h"
#include "SlotParam.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <bitset>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qivvst {

class PanthalProcessor : public juce::AudioProcessor {
public:
    static constexpr int kMaxModule = 8;
    static constexpr int kSlotsJeBlock = 48;
    static constexpr int kAnzahlSlots = 384;

    struct Modul {
        // Forwards changes and gestures of one device parameter to its host parameter.
        struct L : juce::AudioProcessorParameter::Listener {
            PanthalProcessor* host = nullptr;
            Modul* modul = nullptr;
            int slot = 0;         // within its group: 0..31 Slot, 0..15 Extra
            bool extra = false;
            juce::AudioProcessorParameter* parameter = nullptr;

            void parameterValueChanged(int index, float neu) override;
            void parameterGestureChanged(int index, bool beginnt) override;
            int hostIndex() const;
        };

        const ModulDef* def = nullptr;
        std::unique_ptr<juce::AudioProcessor> proc;
        // The chain view of proc (null: a plain processor); huelle owns it
        // when the device does not implement it itself, and goes first.
        KettenGeraet* kette = nullptr;
        std::unique_ptr<KettenGeraet> huelle;
        // Kernel-based device processors take modulation; others are only described.
        bool qiv = false;
        std::atomic<int> position { 0 };
        std::atomic<int> block { 0 };
        std::atomic<bool> aus { false };
        float verstaerkung = 1.0f;
        bool mpeZuletzt = false;        // MIDI devices: the output form of their last block,
        bool verbrauchteZuletzt = false; // and whether they kept their input
        int nachlauf = 0;
        int latenz = 0;
        int uid = 0;
        // Devices that modulate others: the chain after them, built when the chain changes.
        std::string modellBild;
        std::vector<std::unique_ptr<L>> lauscher;
        std::vector<juce::AudioProcessorParameter*> abbildung;
        std::vector<juce::String> namen;

        ~Modul();
        void haenge(PanthalProcessor& host);
        void abbildungBauen();
        // Removes the listeners; done as soon as the entry leaves the chain.
        void loesen();
        ModulArt art() const { return def != nullptr ? def->art : ModulArt::midi; }
    };

    explicit PanthalProcessor(bool midi, ModulTafel tafel = &modulListe);
    ~PanthalProcessor() override;

    // juce::AudioProcessor
    const juce::String getName() const override;
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return midi; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 10.0; }
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return "Default"; }
    void changeProgramName(int, const juce::String&) override {}
    void releaseResources() override {}
    bool isBusesLayoutSupported(const BusesLayout& layout) const override;
    void prepareToPlay(double rate, int block) override;
    void processBlock(juce::AudioBuffer<float>& audio, juce::MidiBuffer& midiPuffer) override;
    void getStateInformation(juce::MemoryBlock& ziel) override;
    void setStateInformation(const void* daten, int groesse) override;

    // Chain operations; any thread except the audio thread.
    bool fuegeEin(const std::string& id, int pos);
    bool fuegeEinGeordnet(const std::string& id, int pos);
    void entferne(int index);
    void verschiebe(int von, int nach);
    bool verschiebeErlaubt(int von, int nach) const;
    bool verschiebeGeprueft(int von, int nach);
    void setzeAus(int index, bool aus);
    // Destroys an entry on the message thread; editorMelden tells the editor
    // first (vorAbbau), which a device that never entered the chain skips.
    void abbauen(std::unique_ptr<Modul> m, bool editorMelden = true);

    // Modulation links: a value for kernel parameter index of the device with
    // this uid (gives up after 20 busy tries), and the description of the
    // devices after the one with this uid ("[]" when none; "" when busy).
    void modSenden(int uid, int index, double wert);
    std::string modellText(int uid);
    // The same text as kept since the chain last changed, handed to `leser`
    // under the chain's lock without copying; false when the chain is busy.
    bool modellLesen(int uid, void (*leser)(void*, std::string_view), void* ctx);

    int anzahl() const;
    std::string idVon(int index) const;
    juce::AudioProcessor* proc(int index) const;
    bool aus(int index) const;
    int blockVon(int index) const;
    int uidVon(int index) const;
    bool hatMidiAusgang() const;
    Modul* modulBlock(int block) const; // caller holds the chain lock
    void namenAktualisieren();
    void latenzNeu();                   // caller holds the chain lock
    void vorbereiten(Modul& m);         // caller holds the chain lock

    // Host parameter access (SlotParam forwards here).
    juce::String slotName(int block, int slot) const;
    float slotWert(int block, int slot) const;
    float slotStandard(int block, int slot) const;
    void latenzZugestellt();
    float slotWertOhneWarten(const SlotParam& p) const;
    void slotSetzen(int block, int slot, float wert);
    juce::String slotText(int block, int slot, float wert) const;
    SlotParam* slotParam(int hostIndex) const;

    ModulTafel tafel() const { return geraeteTafel; }
    std::recursive_mutex& kettenSperre() const { return sperre; }
    const std::shared_ptr<SchlagHub>& holeSchlagHub() const { return schlagHub; }
    const std::shared_ptr<RaskelHub>& holeRaskelHub() const { return raskelHub; }

    std::function<void()> vorAbbau;
    std::function<void()> beiAenderung; // set and cleared under aenderungSperre()
    // Guards only beiAenderung and is never held while calling anything, so
    // the message thread can take it even while a restore holds the chain.
    std::mutex& aenderungSperre() const { return rufSperre; }
    const bool midi;
    std::atomic<int> aktiv { 0 };
    // Set when a MIDI device leaves the chain: the next block releases what the chain held.
    std::atomic<bool> panikVerlangt { false };

private:
    static BusesProperties busse(bool midi);
    bool verschiebeIntern(int von, int nach, bool pruefen);
    void geraetAnbinden(Modul& m);
    void aenderungMelden(bool parameterInfo);
    void aenderungRufen();
    void nummerieren();
    void gehalteneNotenVerfolgen(juce::MidiBuffer& kette, bool panik);

    ModulTafel geraeteTafel;
    std::shared_ptr<SchlagHub> schlagHub;
    std::shared_ptr<RaskelHub> raskelHub;
    std::shared_ptr<std::atomic<bool>> lebt;
    mutable std::recursive_mutex sperre;
    mutable std::mutex rufSperre;
    std::vector<std::unique_ptr<Modul>> module;
    std::vector<SlotParam*> slots;
    double abtastrate = 48000.0;
    int blockGroesse = 512;
    bool vorbereitet = false;

    juce::AudioBuffer<float> kopiePuffer, stillPuffer;
    std::vector<float> rampenPuffer;
    std::bitset<2048> gehalteneNoten;
    // Notes the chain released itself (a switch, an all-notes-off): a later
    // note-off for one of them is not passed on.
    std::bitset<2048> freigegebeneNoten;
    // Accompaniment notes the chain has sent on; released when their source stops delivering.
    std::bitset<2048> begleitNoten;
    bool begleitungLief = false;
    // What the MIDI devices sent last block: their releases are read the same way.
    bool mpeZuletzt = false, sequenzerZuletzt = false;
    void begleitungAusgeben(juce::MidiBuffer& kette, bool sammeln);
    juce::MidiBuffer hilfsMidi, midiSammler, panikMidi;
    juce::MidiBuffer panikAus; // this block's releases of held notes, kept when the output is replaced
    // Input MIDI of skipped blocks, delivered at the start of the next block
    // that runs; bounded, and note-offs are kept over everything else.
    static constexpr int kUebertragBytes = 65536;
    juce::MidiBuffer uebertrag, uebertragNeu;
    int uebertragAnzahl = 0;
    std::vector<Kern::MidiOut> begleitung = std::vector<Kern::MidiOut>(256);
    void uebertragen(const juce::MidiBuffer& ein);
    void begleitungAbholen(KettenGeraet& g, int n, bool sammeln);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PanthalProcessor)
};

} // namespace qivvst
