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

// The display block of one render block; copied whole into the two slots.
struct DisplayFrame {
    float f0 = 55.0f;
    int32_t note = -1;
    int32_t vox = 0;
    float focusZ = 0.0f;
    float tameDb = 0.0f;
    float scanPos = 0.36f;
    float sweepPh = 0.0f;
    float fltCut = 6500.0f;
    float envNow = 0.0f;
    float corr = 1.0f;
    int32_t capOn = 0;
    float capHead = 0.0f;
    int32_t lat = 0;
    float ceps[32] = {};
    float spec[64] = {};
    float tame[64] = {};
    float sweep[64] = {};
    float stem[64] = {};
    float lissL[32] = {};
    float lissR[32] = {};
};
static_assert(sizeof(DisplayFrame) == 1460, "the display block has a fixed layout");

struct UiCmd {
    int32_t type = 0; // 1 note on, 2 note off, 3 pitch bend, 4 all notes off, 5 clear stem
    int32_t key = 0;
    float value = 0.0f;
};

// A whole key state, handed to the audio thread in one piece.
struct Tonart {
    bool follow = true;
    bool hostKey = false;
    int32_t root = 0;
    int32_t scaleIndex = 0;
    float a4Hz = 440.0f;
    float periodCents = 1200.0f;
    int32_t stepCount = 7;
    float stepCents[72] = {};
};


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
    void rechne(float* left, float* right, int n);
    void pushUiCmd(const UiCmd& c);
    void drainUiCmds();
    // Message thread: stages a complete key state for the next block (any
    // number of writers; the audio thread never waits).
    void reicheTonart(const Tonart& t);
    DisplayFrame leseAnzeige() const; // the slot last published

    // Message thread: state text, page commands, load status, display JSON.
    std::string zustand();
    void setzeZustand(const std::string& text);
    void extra(const std::string& key, const std::string& value);
    void setzeLoadStatus(int status, const std::string& text);
    std::string anzeigeJson();
    // The key state as the message thread last staged or saw it.
    Tonart sichtTonart();

    float evalCepstralGain(const HettleDNA& dna, float freqHz, float shiftSemis, float amount, float rootHz) const;
    float processSculptFilterChannel(float x, int ch, int mode, float cutoffHz, float reso, float noteHz);
    // Both channels of one sample (y in place); with `paare` the one-frequency
    // modes take both in the lanes of one register while the cutoffs agree,
    // each operation as the channel step.
    void processSculptFilterStereo(float* y, int mode, float cutL, float cutR, float reso, float noteHz, bool paare);
    float processMidDistortionChannel(float x, int ch, float amount, float noteHz);
    // Both channels' drive at once (their oversampling side by side), the
    // bits of two channel calls.
    void processMidDistortionStereo(const float* x, float amount, float noteHz, float* y);
    void processStageAHop(int N, float focusMix, float focusAmt, float refHz, float sweepDepth, float combCount,
                          float combPos, float sweepScale, float sweepBlur, float width);
    void processStageBHop(int N, float amount, int mode, bool hold, float gate, float attackMs, float releaseMs,
                          float lowHz, float highHz);

    // The resynthesis partials of one voice one sample on: phases advanced
    // and wrapped, wert = sine * gain * fade (zeros from anz up to the next
    // eighth partial, at least to the sixteenth), and their
    // sums summe = {wert * spL, wert * spR, wert * spL * body, wert * spR *
    // body} (body: 16 weights), each taken in eight lanes of every eighth
    // partial and then added pairwise; with `breit` in AVX2 (where the CPU
    // has it, as the FFT chooses), the same bits either way.
    static void teiltoene(bool breit, double* ph, const double* inc, const float* gain, const float* fade,
                          const float* spL, const float* spR, const float* body, float* wert, int anz, float* summe);
    // One oscillator-bank sample at phase phi (already advanced by dt); the
    // saw's hard-synced partner keeps its phase in syncPhase.
    static float bankWelle(int wave, double phi, double& syncPhase, double dt, bool wrapped, float shape, float pw);
    // The render's body, plain and built for AVX2; rechne takes the AVX2 one
    // where the FFT runs wide. The same bits either way.
    void rechneSchmal(float* left, float* right, int n);
    void rechneBreit(float* left, float* right, int n);

    struct HopA {
        float focusMix, focusAmt, refHz, sweepDepth, combCount, combPos, sweepScale, sweepBlur, width;
    };
    struct HopB {
        float amount;
        int mode;
        bool hold;
        float gate, attackMs, releaseMs, lowHz, highHz;
    };
    // One sample through a stage (write, maybe hop, read once, fade).
    void tauscheA(float iL, float iR, float rL, float rR, float& oL, float& oR, const HopA& h);
    void tauscheB(float iL, float iR, float& oL, float& oR, const HopB& h);

    struct SpectralStageA {
        int32_t fftSize = 2048;
        int32_t writePos = 0;
        int32_t hopCounter = 0;
        float wetFade = 1.0f;
        float inL[16384], inR[16384], refL[16384], refR[16384], outL[16384], outR[16384];
        float smearL[4097], smearR[4097];
        int32_t stille = 0; // exact zero input pairs in a row: a silent frame skips its transforms
        void reset(int n);
    };
    struct SpectralStageB {
        int32_t fftSize = 512;
        int32_t writePos = 0;
        int32_t hopCounter = 0;
        float wetFade = 1.0f;
        bool frozen = false;
        int32_t freezeHops = 0;
        float lastPeak = 0.0f;
        float inL[16384], inR[16384], outL[16384], outR[16384];
        float detect[1025], held[1025];
        int32_t stille = 0;
        bool ruhig = true; // detect and held all zero after the last hop
        void reset(int n);
        void loeseFrost();
    };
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
    // xorshift32, in the header so that the stages' loops inline it.
    float randBipolar()
    {
        uint32_t x = rngState;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        rngState = x;
        return (float)(int32_t)x * (1.0f / 2147483648.0f);
    }
    // The generator after the 2 (N/2 - 1) draws of a silent Stage A frame of
    // size N = 1024 << i, in one step: the generator is linear in its bits.
    void springeZufall(int N);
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
    uint32_t zufallSprung[4][32]; // per frame size: the state after the jump from each bit alone

    // Tone stages, per channel.
    CytomicSVF sculptSvfA[2], sculptSvfB[2], sculptSvfC[2];
    float sculptFc = -1.0f, sculptG = 0.0f; // the last cutoff and its tangent
    float sculptKG = -1.0f, sculptKR = -1.0f, sculptKA[4] = {}, sculptKB[4] = {}; // coefficients for them
    int32_t sculptKMode = -1;
    float combLine[2][2048];
    float combDamp[2] = {};
    int32_t combWrite = 0;
    HalfbandPaar midOsOuter, midOsInner;
    float adaaX[2] = {}, adaaF[2] = {};
    int32_t midStill[2] = {}; // exact zeros in a row at the distortion input
    float midRuheDrive[2] = {-1.0f, -1.0f}, midRuheHz[2] = {}; // what the integral at rest was set for
    // what the shaper took from drive and pitch last: U, S, S / 2.2U, Qf, bias, tanh(bias), drive
    float midWerteMenge = -1.0f, midWerteHz = -1.0f, midWerte[7] = {};

    // Render.
    float liveAmp[64] = {};
    float liveFormant[64] = {};
    float liveGain[64] = {}; // liveAmp * liveFormant
    float haloHz[10][5] = {}, haloSchwere[10][5] = {};
    float subNennerPp[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1}, subNenner[10] = {}; // the sub's tanh(1 + 0.9 p) for p
    struct PartialCache {
        float hz = -1.0f;
        int32_t anz = 0;
        double inc[64] = {};
        float fade[64] = {};
    } partialCache[10];
    float unisonRatio[7] = {}, unisonGainL[7] = {}, unisonGainR[7] = {}; // this block's unison table
    float bodyW[16] = {};    // body weight of the first twelve partials, zeros after
    // What the source envelope gains were computed from: the bands, shift,
    // amount, root, sparkle and the key state. While it stays, the block's
    // bands and peaks, the partials' formant gains (also for their pitch
    // formantFb) and the Halo weights stay too.
    struct FormantSchluessel {
        float band[32];
        float sigma, shift, formant, rootHz, sparkle, period;
        int32_t follow, stepCount;
        float steps[72];
    };
    FormantSchluessel formantSchluessel{};
    bool formantGueltig = false;
    float cepsF1 = 240.0f, cepsF2 = 1250.0f, cepsMitte = 1.0f;
    float formantFb = -1.0f;
    float sparkLift[64] = {};
    DisplayFrame display;
    // Three slots: the render fills its own and swaps it with the middle one
    // (bit 4 marks it fresh); a reader swaps the middle one out for its own,
    // so neither side ever copies a slot the other is writing.
    DisplayFrame published[3];
    mutable std::atomic<int32_t> publishIndex{1};
    int32_t schreibSlot = 0;
    mutable int32_t leseSlot = 2;
    mutable std::mutex leseMutex; // readers on the message thread only
    UiCmd uiRing[64];
    std::atomic<uint32_t> uiWrite{0}, uiRead{0};

    // Spectral stages and their shared scratch.
    SpectralStageA stageA;
    SpectralStageB stageB;
    float fftIn[8192], fftOut[8192];
    float magL[4097], phaseL[4097], magR[4097], phaseR[4097], refMag[4097], refPhaseL[4097], refPhaseR[4097],
        binTemp[4097], binMittel[4097];

    // Output chain.
    CytomicSVF grainFilt[2], rumbleHp[2], bodyHp[2], formantF1[2], formantF2[2], emphasisShelf[2], dryLp[2],
        pocketBp[2], holdHp[2], excite3k1[2], excite5k1[2], excite6k4[2], excite11k6[2], keyHp[2];
    float subDelay[16384];
    int32_t subDelayWrite = 0;
    float subDelaySmooth = 0.0f;
    int32_t subNull = 1 << 20; // exact zeros in a row written into the sub delay
    struct DcBlocker {
        float lastIn = 0.0f;
        float out = 0.0f;
    } dcL, dcR;
    float limitL[64], limitR[64];
    int32_t limitPos = 0;
    float limitGain = 1.0f;
    float scopeRing[1024];
    int32_t scopeCount = 0;
    int32_t scopeNull = 0; // exact zeros in a row written into the scope ring
    int32_t spectrumCounter = 0;
    float spectrumDb[64];
    int32_t lissaPos = 0;
    float correlation = 1.0f;
    // A block at rest (no voice, every filter at zero, both stages past their
    // last output) only carries on what moves without sound; tests switch
    // that off to compare it with the full render.
    bool ruhePfad = true;
    uint32_t ruheBloecke = 0; // blocks rendered that way

private:
    float paramLesen(int i) const { return params[i].load(std::memory_order_relaxed); }
    void paramSchreiben(int i, float v) { params[i].store(v, std::memory_order_relaxed); }
    void nimmUserDNA();
    void mitteWerteFuer(float amount, float noteHz); // fills midWerte
    // sculptG, and sculptKA/KB for modes 1 .. 4; asked mostly twice a sample
    // with the same, which needs no call
    void sculptKoeffizienten(int mode, float fc, float reso)
    {
        if (fc == sculptFc && (mode > 4 || (reso == sculptKR && mode == sculptKMode && sculptG == sculptKG)))
            return;
        sculptKoeffizientenNeu(mode, fc, reso);
    }
    void sculptKoeffizientenNeu(int mode, float fc, float reso);
    void setzePartialPhasen(Voice& v) const;
    void nimmTonart();
    Tonart jetzigeTonart() const;
    void veroeffentlicheTonart(); // audio thread: the key state back to the message thread
    void waehleSkala(int index);
    void leereKette();
    void analysiere(const float* ring, int P, int N, float* mag, float* phase);
    void synthetisiere(const float* mag, const float* phase, float* ring, int P, int N);
    // Key-state hand-over: three slots; the writer fills the spare one and
    // swaps it into the middle, the audio thread swaps the middle out when it
    // is marked fresh.
    Tonart tonSlots[3];
    std::atomic<uint32_t> tonMitte{1};
    uint32_t tonSchreib = 0, tonLese = 2;
    std::mutex tonSchreibMutex;
    Tonart tonSicht;
    Tonart tonAusSlots[3];
    std::atomic<uint32_t> tonAusMitte{1};
    uint32_t tonAusSchreib = 0, tonAusLese = 2;
    // Holds the next user name's bytes, reserved off the audio thread, so the
    // hand-over moves names without allocating.
    std::string nameVorrat;
};

} // namespace qivhettle
