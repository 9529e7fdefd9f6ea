// The Surlow device of the tarn512 chain: a complete audio processor of its
// own around the engine, the media slots, the parameter tree and programs, a
// two-slot sample-folder browser and the stored state trees. It is the only
// bridge between the message thread and the audio thread: values cross
// through the parameter cells and a change counter, settings and requests
// through latest-value exchanges, commands through a FIFO.
//
// Where the work lives: Processor.cpp construction, parameters, programs,
// preparation and the block; BusFolge.cpp the bus; Zustand.cpp the state
// tree and the host block; Midi.cpp MIDI input and controller gestures;
// ProcessorSpaeter.cpp the page description, poll, editor, page commands,
// shape preview and system copy / morph.
#pragma once

#include "Engine.h"
#include "Images.h"
#include "Media.h"
#include "Parameter.h"
#include "Runtime.h"

#include "Bus.h"
#include "KettenGeraet.h"
#include "SampleOrdner.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace murv {

// The 48 host macro slots of the chain, in slot order.
struct PanthalRegler {
    const char* id;
    const char* label;
};
extern const PanthalRegler kPanthalRegler[48];

class Processor : public juce::AudioProcessor, public qivvst::KettenGeraet {
public:
    // Editor selections the engine needs, per system (0 A, 1 B).
    struct Settings {
        int32_t collector[2] = {0, 0};
        int32_t lineHandle[2] = {0, 0};
        int32_t tool[2] = {2, 7};
        int32_t selected[2] = {-1, -1};
    };

    // One engine state request.
    struct Request {
        Runtime runtime;
        bool restore = false;
        bool adopt = false;
        bool adoptShared = false;
        int32_t adoptMask = 0;
        int32_t program = 0;
        int64_t number = 0;
    };

    // A section change due inside the current block.
    struct Wechsel {
        int32_t frame = 0;
        int32_t section = 0;
    };

    static constexpr int kBefehle = 1024;
    static constexpr int kGruppen = 7;
    static constexpr int kHoechsterZustand = 201326592;  // 192 MiB

    explicit Processor(qivvst::BusRaum* bus);
    ~Processor() override;

    // ---- juce::AudioProcessor, in the order of its slots ----
    const juce::String getName() const override { return "Qiv Surlow"; }
    void prepareToPlay(double rate, int block) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override;
    void processBlockBypassed(juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool supportsMPE() const override { return true; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override;
    int getCurrentProgram() override { return program_.load(); }
    void setCurrentProgram(int program) override;
    const juce::String getProgramName(int i) override;
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock& block) override;
    void setStateInformation(const void* data, int size) override;
    bool isBusesLayoutSupported(const BusesLayout& layout) const override;

    // ---- qivvst::KettenGeraet ----
    void setzeKettenKontext(int, int, int) override {}
    // Surlow plays MPE exactly when an MPE-producing sequencer feeds it.
    void setzeVorlauf(bool mpeDavor, bool sequenzerDavor) override;
    void modSetze(int, double) override {}
    std::string modModell(int uid) const override;
    void setzeModRufe(qivvst::Kern::ModFn, qivvst::Kern::KettenTextFn) override {}

    // ---- parameters, programs, requests ----
    static juce::AudioProcessorValueTreeState::ParameterLayout layout();
    void set(int index, float value);
    void grip(int index, bool begin);
    Werte current() const;
    void apply(const Werte& values);
    void request(Request& r);
    void enqueue(const Command& c);
    std::unique_ptr<Runtime> picture() const;

    // ---- bus following (audio thread) ----
    int busRead(const Transport& t, int frames);
    void applySection(const qivvst::BusAbschnitt& e);
    // The stagger role of the device; found once, at construction.
    static int busRolle();

    // ---- state tree (message thread, under the editor lock) ----
    juce::ValueTree snapshot(bool portable, bool full) const;
    bool load(const juce::ValueTree& tree, bool full);
    void storeUndo();
    void ordnerSetzen(const juce::String (&dirs)[2], const juce::String (&curs)[2]);
    juce::String mediaPfad(int slot) const;
    void ordnerNachziehen(int system);
    // Whether bytes are a value-tree stream whose counts and nesting fit in
    // them; a block that fails is refused before it is parsed.
    static bool baumGeprueft(const void* data, size_t size);

    // ---- MIDI input (audio thread) ----
    void shiftNote(uint8_t* message);

    // ---- page, editor, commands, morph (built elsewhere) ----
    juce::var init() const;
    juce::var poll() const;
    juce::var sourceShape(int system) const;
    juce::var action(const juce::String& name, int system, const juce::var& value);
    bool fileAction(const juce::String& kind, int system, const juce::File& file);
    int groupFor(int index) const;
    void changeSystem(int from, int to, int part, bool swap);
    void mix(float t, bool random);
    // The commands waiting for the audio thread, oldest first (for tests).
    std::vector<Command> queued() const;

    // ---- accessors for the editor, the page code and tests ----
    std::recursive_mutex& editorLock() const { return editorLock_; }
    juce::AudioProcessorValueTreeState& tree() { return tree_; }
    Engine& engine() { return *engine_; }
    const Engine& engine() const { return *engine_; }
    Media& media() { return media_; }
    qivvst::SampleOrdner& ordner() { return ordner_; }
    juce::RangedAudioParameter* parameter(int index) const;
    Settings settings() const { return settings_; }
    void publishSettings();
    bool mpeFlag() const { return mpe_; }
    int octaveShift() const { return busOktave_; }
    float referencePitch() const { return busA4_; }
    int64_t requestRevision() const { return requestRevision_.load(); }
    int64_t appliedRevision() const { return appliedRevision_.load(); }
    // The editor's layout and the start card's flag (message thread).
    int editorSize() const { return size_.load(); }
    void setEditorSize(int percent) { size_.store(percent); }
    int editorFocus() const { return focus_; }
    bool startFlag() const { return startFlag_.load(); }
    void clearStartFlag() { startFlag_.store(false); }
    const std::array<Wechsel, 64>& busPlan() const { return busPlan_; }
    bool capture(int slot) const { return (slot > 0 ? captureY_ : captureX_).isValid(); }

private:
    struct ShapeCache {
        int32_t sourceType = -1;
        float keys[22] = {};
        juce::var shape;
    };
    struct Geste {
        int32_t tool = 0;
        int32_t object = 0;
        float x = 0.5f, y = 0.5f;
        float vx = 0.0f, vy = 0.0f;
        int64_t time = -1;
    };
    struct OffeneLinie {
        float line[4] = {};
        bool pending = false;
    };
    void readBlockSettings();
    void midiEvent(const uint8_t* data, int size);
    void gestureStep(int system, int axis, float v);
    void endStaleGestures();
    void sendGesture(int system, int phase);
    void clearCaptureMedia();
    juce::var matchSample(int system, int role);
    void mutate();

    void writeRuntime(juce::ValueTree& node, const Runtime& r) const;
    bool getRuntime(const juce::ValueTree& node, Runtime& r) const;
    Werte getValues(const juce::ValueTree& tree, int program) const;
    void tellProgramChanged();

    // ---- members, in this order ----
    juce::AudioProcessorValueTreeState tree_;
    std::atomic<int32_t> size_{100};
    int32_t focus_ = 0;
    int32_t page_ = 0;
    bool reduced_ = false, expert_ = false;
    std::atomic<bool> startFlag_{true};
    bool mpe_ = false;
    std::unique_ptr<Engine> engine_;
    Media media_;
    const Asset* assetMemory_[4] = {nullptr, nullptr, nullptr, nullptr};
    std::array<std::atomic<float>*, kParamAnzahl> cells_{};
    std::array<juce::RangedAudioParameter*, kParamAnzahl> params_{};
    std::atomic<int32_t> program_{0};
    std::atomic<int64_t> changeCounter_{0};
    std::atomic<int64_t> requestRevision_{0};
    std::atomic<int64_t> appliedRevision_{0};
    mutable std::recursive_mutex editorLock_;
    mutable ShapeCache shapeCache_;
    mutable Images<Request> requests_;
    std::unique_ptr<Request> requestCopy_;
    Images<Settings> settingsExchange_;
    Settings settings_;
    Settings audioSettings_;
    juce::AbstractFifo commandFifo_{kBefehle};
    std::array<Command, kBefehle> commands_{};
    std::atomic<bool> allNotesOff_{false};
    qivvst::BusRaum* bus_ = nullptr;
    // Bus follower.
    qivvst::BusKanal busKopie_{};
    int32_t busSeq_ = 0;
    bool busKopieGanz_ = false; // the copy is a whole read of busKanal_ at busSeq_
    int32_t busKanal_ = -1;
    int64_t busHerz_ = 0;
    bool busLebte_ = false;     // busKanal_ was live at the last block
    int32_t busOktave_ = 0;
    float busA4_ = 440.0f;
    std::array<Wechsel, 64> busPlan_{};
    uint8_t noteMemory_[16][128] = {};
    bool bypassed_ = false;
    bool prepared_ = false;
    double preparedRate_ = 0.0;
    int32_t preparedBlock_ = 0;
    std::array<std::array<std::shared_ptr<Asset const>, 4>, 2> captureMedia_{};
    juce::ValueTree captureX_, captureY_;
    juce::ValueTree undoTree_, auditionTree_;
    bool locks_[kGruppen] = {};
    int32_t parent_ = 0;
    float mix_ = 0.0f;
    uint32_t seed_ = 821543;
    float amount_ = 0.18f;
    std::atomic<int32_t> learn_{-1}, learned_{-1};
    std::atomic<int32_t> controllers_[2][2] = {{{16}, {17}}, {{18}, {19}}};
    Geste gesten_[2];
    OffeneLinie linien_[2];
    qivvst::SampleOrdner ordner_;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Processor)
};

} // namespace murv
