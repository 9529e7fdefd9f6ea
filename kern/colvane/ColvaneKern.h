// The Colvane engine: a partial synthesiser of eight voices with six shapers,
// a 24-band partial lattice, a hysteresis loop, a cascade that hands the
// partials of one note to the next, and a scale-following pitch model that
// retunes through an MTS-ESP master. A plain class without JUCE; it holds the
// state and the pitch, rendering lives beside it.
#pragma once

#include "MtsKlient.h"
#include "QivTarn.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace qivcolvane {

constexpr int kAnzahlParam = 45;
constexpr int kAnzahlPresets = 92;
constexpr int kStimmen = 8;
constexpr int kPartials = 24;
constexpr int kMaxStufen = 72;

// Parameter indexes the engine's own code reads.
enum Param : int {
    P_ROUTING = 0, P_BRONZE, P_COMB, P_RING, P_FOLD, P_VOWEL, P_CHORD, P_COLOR, P_RESO, P_SUB, P_DRIVE,
    P_TRIP, P_HOLD, P_FURY, P_LOOP_POLY, P_SC_DRIVE, P_MAGNET, P_KEY_SNAP, P_CASCADE, P_CAS_SYNC,
    P_ATTACK, P_DECAY, P_SUSTAIN, P_DAMP, P_MONO, P_WIDTH, P_VOL, P_UNISON, P_DETUNE, P_SPREAD,
    P_LFO_RATE, P_LFO_SYNC, P_LFO_SHAPE, P_LFO_COLOR, P_LFO_VOWEL, P_LFO_DAMP, P_ENV_ATTACK, P_ENV_DECAY,
    P_ENV_AMOUNT, P_CHO_MIX, P_CHO_RATE, P_CHO_DEPTH, P_REV_MIX, P_REV_SIZE, P_REV_DECAY
};

struct PresetZeile {
    const char* name;
    const char* kategorie;
    float werte[kAnzahlParam];
    float trimDb;
    int32_t gitter;     // lattice preset 0..4
};

extern const qivtarn::ParamInfo kParamInfos[kAnzahlParam];
extern const PresetZeile kPresets[kAnzahlPresets];

std::array<float, kAnzahlParam> colvaneStartParams();
int colvanePresetCount();
const PresetZeile& colvanePreset(int i);   // i clamped to 0..91

// A built-in scale: steps in cents above the root within one period.
struct ScaleBuiltin {
    const char* name;
    float period;
    const float* steps;
    int count;
};
constexpr int kAnzahlFallback = 10;
// Ten constant rows; no allocation, so any thread may ask first.
const std::array<ScaleBuiltin, kAnzahlFallback>& fallbackScales();

// Beats per LFO cycle for the LFO sync choices 1..6.
constexpr double kBeats[7] = { 0.0, 8.0, 4.0, 2.0, 1.0, 0.5, 0.25 };

// Note lengths of the cascade sync choices 1..5, in quarter notes.
constexpr float kBeatMult[6] = { 0.0f, 0.0625f, 0.125f, 0.1666667f, 0.25f, 0.5f };

// Trapezoidal state-variable filter; one sample per call.
struct CytomicSVF {
    float ic1 = 0.0f, ic2 = 0.0f;
    // Not normalised: the gain at the centre is max(0.5, q).
    float bandpass(float x, float fc, float q, float fs);
    // gain: the linear gain below fc, at least 0.25.
    float lowshelf(float x, float fc, float gain, float fs);
};

// A damped feedback delay of up to 2044 samples with linear reading.
struct CombLine {
    float buf[2048] = {};
    int32_t w = 0;
    float state = 0.0f;
    float process(float x, float delay, float feedback, float damp);
};

// Two chains of six allpass sections that split or join the two half-steps
// of a 96 kHz signal.
struct Halbband {
    // per section the states of chain A and chain B side by side
    alignas(8) float s[6][2] = {};
    // Both chains at once, side by side, each stepped as alone.
    void paar(float xa, float xb, float& ya, float& yb);
    float runter(float erst, float zweit)
    {
        float a, b;
        paar(zweit, erst, a, b);
        return (a + b) * 0.5f;
    }
    void hoch(float x, float& erst, float& zweit) { paar(x, x, erst, zweit); }
};

// Two channels' halfbands side by side: per section the states of chain A
// and B of the left channel, then of the right one.
struct HalbbandPaar {
    alignas(16) float s[6][4] = {};
    // Halbband::paar of both channels: x and y hold (xa, xb) left, then right.
    void paar(const float (&x)[4], float (&y)[4]);
};

// A scale distance as last worked out, with what it was worked out from.
struct SkalaMerk {
    float hz = 0, root = 0, periode = 0;
    int32_t n = 0;
    uint32_t stand = 0;
    float wert = 0;
    bool gueltig = false;
};

struct VoiceState {
    bool active = false;
    bool gate = false;
    int32_t note = 36;
    int32_t channel = 0;
    float pitch = 36.0f;
    float bend = 0.0f;
    float hz = 65.41f;
    float targetHz = 65.41f;
    float velocity = 0.8f;
    float pressure = 0.0f;
    float age = 0.0f;
    float releaseAge = 0.0f;
    float level = 0.0f;
    float releaseLevel = 0.0f;
    float accent = 0.0f;
    float loopLevel = 0.0f;
    float loopGate = 0.0f;
    bool loopLatched = false;
    float loopFury = 0.0f;
    double phaseA[kPartials] = {};
    double phaseB[kPartials] = {};
    float partialCents[kPartials] = {};
    float partialJitter[kPartials] = {};
    float partialStartHz[kPartials] = {};
    float cascadeTime[6] = {};
    bool cascadeArmed[6] = {};
    float ping[6] = {};
    float formantHz[3] = { 300.0f, 780.0f, 1750.0f };
    // Synthesis state: body phases (sub, fundamental, octave, halo) and the
    // last two outputs of the fundamental and octave, unison copies 2 to 4.
    double koerper[4] = {};
    float grundAlt[2] = {}, oktAlt[2] = {};
    double phaseU[3][kPartials] = {};
    bool unisonGesetzt = false;
    Halbband koerperRunter;
    CytomicSVF subShelf;
    CombLine kammA, kammB;
    HalbbandPaar hoch, runter;
    CytomicSVF vokal[6];
    // Accent noise stream of this voice alone, so that the draws do not
    // depend on how a block is cut.
    uint32_t rausch = 1u;
    // Constants of the current 32-sample tick period; a block boundary inside
    // the period keeps them, so block sizes do not change the sound.
    struct Konst {
        float c, La, F, r, eigen, fb, q, S, subLvl, D, DB, kammFb, k, O, Qv, vg0, faltAnteil;
        bool partner, foldAn;
        double kStep[4];
        float a[22];
        double schritt[22], schrittB[22];
        float dreh[2][22], drehB[2][22];   // one sample's rotation: cos row, sin row
        float bp[3][3];                     // vowel band coefficients a1, a2, a3
        float aU[22];                       // unison: amplitude / sqrt(U), 0 when silent
        double schrittU[3][22];             // unison copies' steps, 0 when silent
        double schrittA[22], schrittBU[22]; // unison: first copy's and partners' steps, 0 when silent
        uint32_t hoerbar[22];               // unison: all ones where the partial sounds
    } konst {};
    // Running (cos, sin) of the first copy's partials and their partners, set
    // from the phases at each tick so that sines need no call per sample.
    // Rows of cos and sin: a loop over partials reads them without shuffles.
    float zeiger[2][22] = {}, zeigerB[2][22] = {};
    // The last steps of the first copy and the partners whose rotation was
    // worked out, and those rotations (0: never).
    double drehVon[2][22] = {};
    float drehWert[2][2][22] = {};
    bool konstGueltig = false;
    // The partial spectrum as last worked out and what it was worked out from.
    struct SpektrumMerk {
        bool gueltig = false;
        float c = 0, La = 0, bronze = 0, comb = 0, chord = 0;
        float g[kPartials] = {};
        float spek[22] = {};
        float summe = 0;
    } spektrumMerk;
    // The partials' frequencies and what they were worked out from.
    struct FrequenzMerk {
        float hz = -1, B = -1;
        float cents[22] = {}, f[22] = {};
    } frequenzMerk;
    // The partials' magnet widths and the frequencies they were worked out for.
    float breiteVon[kPartials] = {}, breiteWert[kPartials] = {};
    bool breiteGueltig[kPartials] = {};
    // The scale distances of the partials, then of the three formants.
    SkalaMerk skalaMerk[kPartials + 3];
};

struct DisplaySnapshot {
    float loopX = 0, loopY = 0, trip = 0.56f, ret = 0.18f, hit = 0, sc = 0;
    int32_t latched = 0;
    int32_t note = -1;
    float f0 = 65.41f;
    float dc[kPartials] = {};
    float amp[kPartials] = {};
    float ping[6] = {};
};

class ColvaneKern {
public:
    struct UiCmd {
        uint8_t kind = 0;       // 1 note on, 2 note off, 3 settle loops, 4 release all
        int32_t note = 36;
        float velocity = 0.8f;
    };

    // registerMts: a device's engine registers as an MTS-ESP client; the
    // fitter's engines pass false. The library may be given for tests.
    explicit ColvaneKern(bool registerMts, const MtsKlientBibliothek& mts = MtsKlientBibliothek::standard());
    ~ColvaneKern();
    ColvaneKern(const ColvaneKern&) = delete;
    ColvaneKern& operator=(const ColvaneKern&) = delete;

    const qivtarn::ParamInfo& paramInfo(int i) const;
    bool istGanz(int i) const;

    void setzeParam(int index, float value);
    float param(int i) const { return params[i].load(std::memory_order_relaxed); }
    void ladePreset(int i);
    void setzePresetTrimLin(float g);

    void applyLatticePreset(int type);
    void setzeGitterDb(const std::array<float, kPartials>& db);
    void setzeFitStatus(int s);
    void uebernehmeFitGitter(const std::array<float, kPartials>& db, const std::array<uint8_t, kPartials>& pins,
                             float fine, const std::string& label);

    void vorbereiten(int maxBlock);
    void leeren();
    bool applyPendingPresetReset();
    void settleLoops();
    float nextRand();
    float voiceColor(const VoiceState& v, float base) const;

    // Key, scale, transport and sidechain.
    void setzeFolge(bool follow, int root, int scaleIndex);
    void setzeTonart(int root, const float* cents, int count, float period, double a4);
    void setzeTransport(bool playing, double tempo, double position, double fourth);
    void eingang(const float* left, const float* right, int n);

    float computeNoteHz(int note, int channel, float offset) const;
    // merk: where the last answer of this caller is kept; a call with the
    // same inputs and no scale change since returns it.
    float nearestScaleDeltaCents(float hz, float rootHz, SkalaMerk* merk = nullptr) const;

    void note(const qivtarn::Note& ev);
    // Overwrites n stereo samples at 48 kHz.
    void rechne(float* L, float* R, int n);
    void effekte(float* L, float* R, int n);
    // Renders the voices with the plain x86-64 build even where AVX2 is
    // there (tests compare the two).
    void ohneAvx2() { basisLauf = true; }
    // The control-rate half of the engine, every 32 rendered samples.
    void updateControlTick(float dt);
    float bendLaufend(int note, float semitones);
    float druckLaufend(int note, float value);

    // The page's texts: the state line, commands and the display JSON. They
    // are written and read the same under any process locale.
    std::string zustand() const;
    void setzeZustand(const std::string& text);
    void extra(const std::string& key, const std::string& value);
    // Drops the command while 31 wait for the control tick.
    bool pushCmd(const UiCmd& cmd);
    std::string anzeigeJson() const;

    // The record, in field order; read by the render side, the state text and tests.
    MTSClient* mtsClient = nullptr;
    std::atomic<float> params[kAnzahlParam];
    std::atomic<float> presetTrimLin { 1.0f };
    std::atomic<float> fitFine { 0.0f };
    std::atomic<bool> pendingPresetReset { false };
    mutable std::mutex gitterMutex;
    float gitterDb[kPartials] = {};
    uint8_t gitterPin[kPartials] = {};
    int32_t fbScale = 0;
    int32_t fitState = 0;
    std::string fitLabel;
    bool folgt = true;
    // The display reads these too.
    std::atomic<bool> hatBusSkala { false };
    std::atomic<int32_t> scRoot { 0 };
    float a4Hz = 440.0f;
    // Also written by the message thread's scale choice: whole values only.
    std::atomic<float> scPeriod { 1200.0f };
    std::atomic<int32_t> scCount { 7 };
    std::atomic<float> scCents[kMaxStufen];
    std::atomic<bool> skalaNeu { false };
    std::atomic<uint32_t> skalaStand { 0 }; // counts up after every change of the steps
    double tempoBpm = 120.0;
    bool laeuft = false;
    float scLevel = 0, scSlow = 0, scDiff = 0, scPrev = 0, scAmount = 0, scTransient = 0;
    float loopLevel = 0.0f;
    float loopGate = 0.0f;
    bool loopLatched = false;
    float loopFury = 0.0f;
    float lastDrive = 0.0f;
    float wheelSemis = 0.0f;
    float pressure = 0.0f;
    bool hasPrevNote = false;
    float prevHz = 65.41f;
    float prevPartialHz[kPartials] = {};
    VoiceState voices[kStimmen];
    float panL[kPartials] = {};
    float panR[kPartials] = {};
    float panBreite = __builtin_nanf(""); // the width panL and panR were worked out for
    int32_t tickCountdown = 0;
    uint32_t rngState = 0x13579BDFu;
    float dcL = 0, dcR = 0, dcXL = 0, dcXR = 0;
    double lfoPhase = 0.0;
    float lfoValue = 0.0f, lfoHold = 0.0f;
    uint32_t lfoRand = 0x2545F491u;
    double beatPos = 0.0;
    float lfoColor = 0.0f, lfoVowel = 0.0f, lfoDamp = 0.0f;
    mutable std::mutex displayMutex;
    DisplaySnapshot anzeige;
    UiCmd uiRing[32];
    int32_t uiHead = 0, uiTail = 0;
    // The pins as last copied from the lattice; kept while a writer holds it.
    uint8_t pinKopie[kPartials] = {};
    // Band gains as last copied from the lattice, the same way.
    float gitterGain[kPartials];
    float choL[4096] = {}, choR[4096] = {};
    int32_t choIdx = 0;
    double choPhase = 0.0;
    float revAp1[512] = {}, revAp2[512] = {};
    int32_t revAp1Idx = 0, revAp2Idx = 0;
    float revLinie[4][8192] = {};
    int32_t revIdx[4] = {};
    float revDaempf[4] = {};
    double revPhase = 0.0;

private:
    struct Stueck;
    struct Koerper;
    void bereiteStimme(VoiceState& v, const Stueck& s);
    // The sounding voices over one piece of at most 32 samples.
    void rechneStimmen(VoiceState* const* v, int nv, const Stueck& s, float* L, float* R, int n);
    void rechneKoerper(VoiceState* const* v, int nv, const Stueck& s, Koerper* k, int n);
    void rechneStimmeKern(VoiceState& v, const Stueck& s, const Koerper& k, float* L, float* R, int n);
    friend struct StimmenLauf;
    bool basisLauf = false;
    void ladeFallback(int index);
    void merkeVorigeNote(const VoiceState& v);
    float scaleDelta(float c, float P, int n) const;
};

} // namespace qivcolvane
