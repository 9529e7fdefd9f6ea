// Surlow's sound engine: two systems of one world and 16 voices each, their
// mixer strips, the shared sends, the limiter and the runtime picture for the
// editor. Driven at the host's rate one sample frame at a time, or in runs
// of frames up to the next tick that give the same bits. One large
// value object of fixed arrays, allocated once by its owner; nothing in it is
// allocated after construction, and nothing but the constructor and
// `prepare` may run off the audio thread.
//
// Where the work lives: Engine.cpp the frame, mixing, limiter and picture;
// Noten.cpp MIDI input, note starts and ends, voice choice, tuning and hit
// scheduling; EngineSteuerung.cpp the tick-rate control layer, transport
// following, catch-up, commands and program changes.
#pragma once

#include "Ansichten.h"
#include "Bausteine.h"
#include "Effects.h"
#include "Images.h"
#include "Parameter.h"
#include "Runtime.h"
#include "Tuning.h"
#include "Voice.h"
#include "World.h"

#include <array>
#include <cstdint>

namespace murv {

// The host transport of one block, as the processor hands it over.
struct Transport {
    bool host = false;          // the host gave a position for this block
    bool playing = false;
    double bpm = 120.0;
    double beat = 0.0;          // quarter notes; the processor puts the engine's own beat here without a host position
    int64_t sampleTime = 0;
    bool hasSampleTime = false;
    double beatsPerBar = 4.0;
};

// One editor command, executed at the start of a block. 44 bytes.
struct Command {
    int32_t kind = 0;   // see Engine::command
    int32_t system = 0; // B when > 0, otherwise A
    int32_t value = 0;
    Gesture gesture;    // kind 0 only
};
static_assert(sizeof(Command) == 44, "the command record is 44 bytes");

class Engine {
public:
    static constexpr int kStimmen = 16;
    static constexpr int kTasten = 128;
    static constexpr int kKanaele = 17;     // MIDI channels 1..16; 0 is no channel
    static constexpr int kNotenZeiten = 32; // note-time ring per system
    static constexpr int64_t kKeineZeit = -999999999;

    // Command kinds.
    enum : int32_t { kGeste = 0, kNeueWelt = 1, kUndo = 2, kSchritt = 3, kPanik = 4, kAufnahme = 5,
                     kSpielen = 6, kOverdub = 7, kSchleifeLeeren = 8, kTakte = 9, kSaat = 10, kPole = 12,
                     kNoteSpielen = 13, kHalten = 14 };

    // How fast each kind of change takes sound away (seconds): a program
    // change per voice, a world kind, source or model change per voice, and
    // the panic on the whole output. Restores, sample changes and a
    // non-finite output stop at once.
    static constexpr float kAusblendProgramm = 0.008f;
    static constexpr float kAusblendWechsel = 0.012f;
    static constexpr double kAusblendPanik = 0.004;

    // A restart point for re-simulating after a host jump.
    struct Checkpoint {
        World worldA;
        World worldB;
        uint32_t voiceSeeds[2] = {1, 1};
        double beat = -1.0;        // negative: invalid
        double nominalBeat = -1.0; // bar index × beats per bar
        double loopPhase = -1.0;
        int64_t tickRemainder = 0;
        int64_t clock = 0;
    };

    // Per MIDI channel performance state.
    struct Channel {
        float pressure = 0.0f;
        float slide = 0.5f;
        float bend = 0.0f; // −1..1
        float modWheel = 0.0f;
        bool sustain = false;
    };

    // One held key of a system's keyboard.
    struct Key {
        int32_t note = 0;
        int32_t channel = 0;
        float velocity = 0.0f;
        uint64_t serial = 0;
        bool active = false;
    };

    // Re-simulation to a new host position, spread over blocks.
    struct Catchup {
        bool running = false;
        int32_t steps = 0;
        int64_t target = 0;    // sample clock in checkpoint time; moves on with real time
        int64_t clock = 0;     // the re-simulation's sample clock
        int64_t remainder = 0; // its tick remainder
        double beat = 0.0;
        int64_t lastClock = 0; // engine clock at the last accounting
        double budget = 0.0;   // most catch-up ticks allowed
    };

    // Plain semitones: used wherever no bus tuning is active.
    static const Tuning midiPitch;

    // ---- members, in this order ----
    Werte values{};             // in force, after the macro adjustments
    Runtime runtime;
    Images<Runtime> pictures;   // copies of the runtime for the editor
    SampleView samples[2];      // written by the processor every block
    VideoView videos[2];
    double rate = 48000.0;
    Tuning tuning;              // from the bus
    bool tuningActive = false;
    double beatsPerBar = 4.0;
    bool mpe = false;           // copied in by the processor before every block
    bool hold = false;
    float lastKeyboardPitch = -1.0f;
    int32_t collector[2] = {0, 0}; // editor default: 0 average, 1 peak, 2 last voice
    int32_t selected[2] = {-1, -1};
    std::array<Voice, kStimmen> voices[2];
    // A system's last pass found no live voice and none has started since:
    // the passes that follow need not look (only a note start wakes a voice).
    bool stimmenRuhen[2] = {false, false};
    // A system's live voices in array order, kept while no voice starts or
    // ends (whoever sets a voice's active flag clears listeGueltig).
    Voice* lebendListe[2][kStimmen] = {};
    int lebendAnzahl[2] = {0, 0};
    bool listeGueltig[2] = {false, false};
    Channel channels[kKanaele];
    int32_t rpn[kKanaele][2];   // parameter number MSB, LSB
    int32_t bendRange[kKanaele];
    Key keys[2][kTasten];
    float pitchMemory[2][Objects];
    int64_t noteTimes[2][kNotenZeiten];
    int32_t noteTimeIndex[2] = {0, 0};
    int32_t objectCursor[2] = {0, 0};
    int32_t stepRequest[2] = {0, 0};
    int32_t lastSourceType[2] = {0, 0};
    int32_t lastModelAlgorithm[2] = {0, 0};
    bool halted = false;
    bool transportSeen = false;
    bool wasPlaying = false;
    bool hostTimeMoves = false;
    int64_t expectedHostTime = 0;
    int64_t lastHostTime = 0;
    int64_t muteDeadline = -1;
    uint64_t serialWatermark = 0;
    int64_t gestureWindowEnd[2] = {0, 0};
    float panicGain = 1.0f;
    float a4 = 440.0f;
    float tuningOffset = 0.0f;  // semitones, 12 log2(a4 / 440)
    World undoWorlds[2];
    bool undoAvailable[2] = {false, false};
    SVF layerFilters[4];        // A left, A right, B left, B right
    float layerGain[2] = {}, panLeft[2] = {}, panRight[2] = {}, delaySend[2] = {}, reverbSend[2] = {},
          force[2] = {};
    float layerPeak[2] = {};
    float masterPeak = 0.0f;
    float picturePeaks[2] = {};
    float pictureMasterPeak = 0.0f;
    int64_t lastPictureClock = 0;
    // Versions of the picture's large stretches (world A's and B's lattice
    // and flow fields, the gesture loop), raised wherever they may change.
    enum : int { kBildFelderA = 1, kBildFelderB = 2, kBildSchleife = 4, kBildAlles = 7 };
    uint64_t bildStand[3] = {1, 1, 1};
    void bildGeaendert(int stuecke)
    {
        for (int k = 0; k < 3; ++k)
            if (stuecke & (1 << k)) ++bildStand[k];
    }
    bool pictureDue = false;
    float smoothedGains[4] = {}; // A left, B left, A right, B right
    float gainCoefficient = 0.0f;
    Checkpoint checkpoints[3];
    int32_t lastBarStored = -1;
    Effects effects;
    Catchup catchup;
    int32_t blockLength = 0;
    // The sends took a value near the float range since they were last
    // cleared: frames() then goes sample by sample.
    bool grossGesendet = false;

    // ---- core ----
    Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Adopts a rate (clamped to 8000..384000) and a clean, silent state.
    // Sizes the effect lines: not on the audio thread.
    void prepare(double rate);
    // One output sample pair.
    void frame(float& left, float& right);
    // Up to n output pairs, as frame() gives them one by one: a run up to
    // the next tick (at most Effects::kLauf). Returns how many it gave.
    int frames(int n, float* links, float* rechts);
    // Of the next `hoechstens` frames, how many pass at rest (no voice, the
    // sends passed over, no tick, event or fade due, the layer filters at a
    // fixed point or a turn of two steps): those are done here as frame()
    // would do them, frame j giving links[j % 2] and rechts[j % 2]; 0 where
    // frame() has to run.
    int restFrames(int hoechstens, float (&links)[2], float (&rechts)[2]);
    bool ruheErlaubt = true; // off, every frame runs in full (for comparing)
    int64_t framesAtRest = 0; // how many passed so, for the tests
    // Catch-up steps and the picture, at most 50 per second unless forced.
    void blockEnd();
    void publishPicture();
    void log(int system, int object, int note, float value, int kind, long long time);
    // Stops all sound at once.
    void silence();
    void clearPending();
    // The output's soft limit: untouched up to 0.92, never above 1.
    static void limit(float& left, float& right);
    // The limiter, the guard against a numerical fault and the master peak,
    // for one output sample.
    void ausgang(float& left, float& right);

    // ---- notes ----
    void midi(const unsigned char* data, int size);
    void start(int system, int note, int channel, float pitch, float velocity, bool generated, int object,
               bool crossLayer);
    void noteUp(int channel, int note, float releaseVelocity);
    void setTuning(const Tuning& tuning, float a4);
    void updateVoice(int system, Voice& voice, float dt);
    void schedule(int system, int object, const Hit& hit, bool crossLayer, int tickSamples);
    // Both key tables and the channel state back to their defaults.
    void resetChannels();
    void clearKeys();

    // ---- control layer ----
    void setConfig(const Werte& values);
    void tick(bool catchUp);
    void refresh(float dt);
    void dispatch(const Event& e);

    // ---- transport ----
    void setTransport(const Transport& t, int frames);
    void jump(double beat);
    void catchStep(int maxTicks);
    void finishCatchup();
    void stopGenerated();
    // Inside tick: a checkpoint at the first tick of every bar while the host plays.
    void storeCheckpoint();
    // Whether a halted system's hits may make notes this tick.
    bool haltedGateOpen(int system) const;

    // ---- commands and program changes ----
    void command(const Command& c);
    void applyGesture(const Gesture& g, bool live);
    // Inside tick: recorded gestures whose loop positions were passed.
    void replayLoop();
    void resetProgram(int program);
    void restore(const Runtime& runtime, bool rescale);
    void adopt(const Runtime& runtime, int mask, bool shared);
    void assetChanged(int system, bool video);
    void softSilence();
    void panic();
    // Ends a running catch-up without finishing it; the next tick is now.
    void endCatchup();

    // ---- helpers ----
    World& world(int system) { return system > 0 ? runtime.worldB : runtime.worldA; }
    const World& world(int system) const { return system > 0 ? runtime.worldB : runtime.worldA; }
    const float* block(int system) const { return values.data() + (system > 0 ? kSystemB : kSystemA); }
    float param(int system, int row) const { return block(system)[row]; }
    const Tuning& voiceTuning() const { return tuningActive ? tuning : midiPitch; }
    // Samples in the tick that starts now.
    int tickSamples() const;

private:
    // The hold switch: latch the held keyboard notes, or strike a chord.
    void halten(bool an);
    // A gesture's effect alone: the live trigger line or the world's input.
    void geste(const Gesture& g);
    void mixSystem(int system, int sub, float& outLeft, float& outRight);
    // mixSystem's halves: the voices' sum (and the scope), then the mixer strip.
    void stimmenSumme(int system, int sub, float& sumL, float& sumR);
    void streifen(int system, float sumL, float sumR, float& outLeft, float& outRight);
    // m samples of both strips at once, as streifen gives them: the voice
    // sums and the outputs as A left, A right, B left, B right.
    void streifenLauf(const float (*summe)[4], float (*aus)[4], int m);
    void tickFaellig();
    void faelligeEreignisse();
    static bool sendeSicher(float aL, float aR, float bL, float bR);
    // A frame's rest after its mixer strips: sends, panic fade, limit, peaks, clock.
    void nachDenStimmen(float aL, float aR, float bL, float bR, float& left, float& right);
    void releaseSustained(int channel);
    void updateVoices(int kind, int channel, int d1, int d2);
};

// Rows the engine reads: global rows of the whole vector, then rows relative
// to a system block (checked against the parameter table by the tests).
namespace erow {
constexpr int kKeyboardMode = 0, kKeyboardFocus = 1, kKeyboardSplit = 2, kCrossingLink = 3, kCrossingX1 = 4,
              kCrossingGrid = 9, kMacroPull = 10, kMacroBloom = 11, kClockMode = 15, kCrossingMonitor = 31;
constexpr int kMacroEnergy = 864, kMacroBright = 865, kMacroSpace = 866, kMacroShape = 867;
constexpr int kMotionMode = 0, kSourceType = 1, kMotionInput = 2, kMotionReceive = 3, kMotionSend = 4,
              kMotionFreeze = 5, kMotionRate = 6, kMotionForce = 7, kMotionDamping = 8, kMotionDetail = 9,
              kMotionListeners = 14;
constexpr int kTuneRegister = 20, kTuneOctaves = 21, kTuneMono = 26, kTuneBend = 27, kEmitGate = 28,
              kEmitLimit = 29, kAmpAttack = 30, kAmpDecay = 31, kAmpRelease = 33, kVoiceCutoff = 36;
constexpr int kModelAlgorithm = 46, kSampleMode = 71;
constexpr int kMixFilter = 76, kMixCutoff = 77, kMixResonance = 78, kMixGain = 79, kMixPan = 80,
              kMixDelay = 81, kMixReverb = 82, kMixMute = 83, kMixSolo = 84;
constexpr int kRouteCollector = 367, kVelocityDepth = 415;
} // namespace erow

} // namespace murv
