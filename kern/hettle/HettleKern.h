// The Hettle resynthesis engine: a plain class without virtual operations
// that its device kernel holds by value. 56 parameters, 64 presets, six
// built-in sources and one user source.
#pragma once

#include "HettleDsp.h"
#include "QivTarn.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace qivhettle {

constexpr int kAnzahlParam = 56;
constexpr int kAnzahlPresets = 64;

struct HettlePreset {
    const char* name;
    const char* category;
    float values[kAnzahlParam];
};

int hettlePresetCount();
const HettlePreset* hettlePreset(int index); // index clamped to the table
int partialHarmonicNumber(int slot);          // slot clamped to 0..63

// Spectral fingerprint of a source. The numeric fields from baseHz on form
// one block of kDnaFloats floats, in this order.
struct HettleDNA {
    bool valid = false;
    std::string name = "DROP WAV";
    float baseHz = 110.0f;
    float partialAmp[8][64] = {};
    float partialDetune[64] = {};
    float bandEnv[32] = {};
    float attackWave[1024] = {};

    float* block() { return &baseHz; }
    const float* block() const { return &baseHz; }
    void kopiereBlock(const HettleDNA& q);
};
constexpr int kDnaFloats = 1 + 8 * 64 + 64 + 32 + 1024;
static_assert(sizeof(float) * kDnaFloats
                  == sizeof(HettleDNA::partialAmp) + sizeof(HettleDNA::partialDetune) + sizeof(HettleDNA::bandEnv)
                         + sizeof(HettleDNA::attackWave) + sizeof(float),
              "the numeric block is contiguous");

// Builds a source from a sample (any rate); pure, allocates, never fails:
// unusable input gives the default record.
HettleDNA extractSampleDNA(const float* samples, int count, double sampleRate, const std::string& name);

// One of the ten voices; the render owns the fields marked as its own.
struct Voice {
    bool active = false;
    bool gate = false;
    int32_t key = 36;
    float pitch = 36.0f;
    float bend = 0.0f;
    float pressure = 0.0f;
    float curHz = 55.0f;
    float targetHz = 55.0f;
    float velocity = 0.85f;
    float age = 0.0f;
    float releaseAge = 0.0f;
    float envLevel = 0.0f;
    float releaseLevel = 0.0f;
    float transient = 0.0f;
    float fadeIn = 0.0f;
    float pan = 0.0f;
    double subPhase = 0.0;
    double attackPos = 0.0;
    bool attackDone = false;
    double uniPhaseL[7] = {};
    double uniPhaseR[7] = {};
    double partialPhase[64] = {};
    CytomicSVF attackFilt, sparkFilt4, sparkFilt2;
};

// Fades out the level a cut voice left behind.
struct DeclickTail {
    bool active = false;
    float value = 0.0f;
    float pos = 0.0f;
    float rate = 0.005f;
};

struct HettleScale {
    const char* name;
    float period;
    const float* steps;
    int count;
};
constexpr int kAnzahlScales = 10;
extern const HettleScale kScales[kAnzahlScales];

class HettleKern {
public:
    HettleKern();
    HettleKern(const HettleKern&) = delete;
    HettleKern& operator=(const HettleKern&) = delete;

    void vorbereiten(int maxBlock);
    const qivtarn::ParamInfo* paramInfo(int index) const;
    bool istGanz(int index) const;
    void setzeParam(int index, float value);
    float leseParam(int index) const;
    void ladePreset(int index);
    void leeren();
    // Takes a staged user source, then writes silence until the render exists.
    void rechne(float* left, float* right, int n);
    // Stages a user source; the audio thread takes it at its next block.
    void setzeUserDNA(const HettleDNA& d);

    // Notes, bends, key and transport; all on the audio thread.
    void note(const qivtarn::Note& n);
    void setzeFolge(bool follow, int root, int);
    void setzeTonart(int root, const float* cents, int count, float period, double a4);
    void setzeTransport(bool playing, double bpm, double, double);
    void bendLaufend(int key, float semitones);
    void druckLaufend(int key, float pressure);
    float computeTargetHz(float pitch, float bend) const;
    void triggerNoteOn(int key, float velocity, float offset);
    void triggerNoteOff(int key);
    void triggerAllNotesOff();
    void updateActiveVoicePitch();
    float scaleGravityBoost(float hz, float refHz) const;

    const float* getHann(int size) const;
    float randBipolar();
    const HettleDNA& activeDNA() const;
    void initBuiltinSources();

    // 1. .. 21.: the members in their fixed order (render state follows later).
    std::function<void(int index, float value)> paramEcho;
    std::atomic<float> params[kAnzahlParam];
    std::atomic<bool> presetLoaded{false};
    int32_t controlCounter = 0;
    uint32_t rngState = 0xFE7E2026u;
    double motionPhase = 0, sweepPhase = 0, filterLfoPhase = 0, refOscPhaseL = 0, refOscPhaseR = 0;
    double tempoBpm = 172.0;
    bool playing = false;
    bool follow = true;
    bool hostKey = false;
    int32_t root = 0;
    int32_t scaleIndex = 0;
    float a4Hz = 440.0f;
    float periodCents = 1200.0f;
    int32_t stepCount = 7;
    float stepCents[72] = {0, 100, 300, 500, 700, 800, 1000};
    HettleDNA dna[6];
    HettleDNA userDna;
    std::mutex dnaMutex;
    HettleDNA pendingUserDna;
    std::atomic<bool> userDnaPending{false};
    std::atomic<int32_t> loadStatus{0};
    std::string loadText = "DROP WAV";
    Voice voices[10];
    DeclickTail declick[6];
    float spreadA[64];
    float spreadB[64];
    uint32_t noteCounter = 0;
    float voiceStats[2] = {0.0f, 1.0f};
    float globalBend = 0.0f;
    float expression = 0.0f;
    FastRealFFT fft{8192};
    float hann512[512], hann1024[1024], hann2048[2048], hann4096[4096], hann8192[8192];
    int32_t lastFltMode = 0;
    bool holdOn = false;
    int32_t holdWritePos = 0;
    int32_t holdLoopLen = 40800;
    int32_t holdLoopStart = 0;
    double holdPos = 0.0;
    float holdRefHz = 55.0f;
    float holdFade = 0.0f;
    float holdLevel = 0.0f;
    double glitchPhase = 0.0;
    std::vector<float> holdL, holdR;
    HilbertShifter shifterL, shifterR;

private:
    float paramLesen(int i) const { return params[i].load(std::memory_order_relaxed); }
    void paramSchreiben(int i, float v) { params[i].store(v, std::memory_order_relaxed); }
    void nimmUserDNA();
    void setzePartialPhasen(Voice& v) const;
    // Holds the next user name's bytes, reserved off the audio thread, so the
    // hand-over moves names without allocating.
    std::string nameVorrat;
};

} // namespace qivhettle
