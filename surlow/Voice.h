// One Surlow synthesis voice: note start and release, the control-rate
// modulation (world object, performance, LFOs, envelopes, step modulator,
// 16 routes, tuning and glide), the ramps between control steps and the
// sound sources with their output stage. A fixed record without heap memory,
// so that the engine keeps all its voices in one preallocated array.
#pragma once

#include "Ansichten.h"
#include "Bausteine.h"
#include "Tuning.h"
#include "World.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace murv {

// Rows of a system block the voice reads (relative to the block's start).
namespace vrow {
constexpr int kSourceType = 1, kPortamento = 24, kGlide = 25, kBend = 27;
constexpr int kAmpAttack = 30, kAmpDecay = 31, kAmpSustain = 32, kAmpRelease = 33, kAmpReleaseVelocity = 34;
constexpr int kPan = 35, kCutoff = 36, kResonance = 37, kFilter = 38;
constexpr int kMorph = 39, kSymmetry = 40, kRatio = 41, kIndex = 42, kFold = 43, kFeedback = 44, kEnsemble = 45;
constexpr int kModelAlgorithm = 46, kModelExciter = 47, kModelMaterial = 48, kModelDecay = 49, kModelStrike = 50, kModelDamp = 51, kModelPick = 52;
constexpr int kRecoilSelf1 = 53, kRecoilSelf2 = 54, kRecoilCross12 = 55, kRecoilCross21 = 56;
constexpr int kRecoilRatio = 57, kRecoilPhase = 58, kRecoilDamp = 59, kRecoilDrive = 60;
constexpr int kMouthExciter = 61, kTongue = 62, kConstriction = 63, kLips = 64, kBreath = 65, kVoiced = 66;
constexpr int kSampleRoot = 67, kSampleStart = 68, kSampleEnd = 69, kSampleReverse = 70, kSampleMode = 71, kSampleRate = 72,
              kSampleCrossfade = 73, kSampleGrain = 74, kSampleSpray = 75;
constexpr int kLfo = 85, kLfoStride = 6;   // shape, rate, sync, phase, reset, bipolar
constexpr int kEnv = 97, kEnvStride = 6;   // delay, attack, decay, sustain, release, repeat
constexpr int kStepCount = 109, kStepDiv = 110, kStep = 111, kStepStride = 4; // value, gate, prob, length
constexpr int kRoute = 239, kRouteStride = 8; // from, to, depth, bipolar, curve, floor, ceil, smooth
// Global rows of the whole vector.
constexpr int kMacroPull = 10, kMacroBloom = 11;
} // namespace vrow

// Route sources and destinations by number (0 is "Off").
enum : int { kQuelleLfo1 = 18, kQuelleLfo2 = 19, kQuelleStep = 22, kQuellen = 28 };
enum : int { kZielPitch = 1, kZielFrequency, kZielPan, kZielCutoff, kZielMorph, kZielFold, kZielIndex,
             kZielModelDecay, kZielDamping, kZielStrike, kZielTongue, kZielConstriction, kZielSampleStart,
             kZielPlaybackRate, kZielLevel, kZiele = 23 };

struct Voice {
    static constexpr int kModellPuffer = 32768;

    // flags
    bool active = false;
    bool generated = false;
    bool crossLayer = false;
    bool released = false;
    bool holdMark = false;
    bool gateHeld = false;
    bool detached = false;

    // note identity
    uint64_t serial = 0;
    int32_t objectIndex = -1;
    int32_t note = 0;
    int32_t channel = 0;
    int32_t sourceType = 0;
    int32_t modelAlgorithm = 0;
    int64_t endSample = -1; // -1 MIDI note, -2 MIDI note of a one-shot sampler

    // performance
    float velocity = 0.0f, releaseVelocity = 0.5f, pressure = 0.0f, slide = 0.5f;
    float bend = 0.0f, modWheel = 0.0f, notePitchOffset = 0.0f, channelBend = 0.0f;

    // timing
    double rate = 48000.0;
    double age = 0.0;
    double sampleTime = 1.0 / 48000.0;              // 1 / rate
    float sampleStep = float(1.0 / 48000.0);        // the same as a float
    float levelGlide = float(std::min(1.0, 500.0 / 48000.0)); // the level's smoothing per sample

    // pitch
    float pitch = 60.0f, lastQuantised = -200.0f, glidePitch = 60.0f, targetPitch = 60.0f, frequency = 440.0f;

    // output
    float panLeft = 0.70710678f, panRight = 0.70710678f, level = 0.0f;
    float ampAttack = 0.01f, ampDecay = 0.1f, ampSustain = 1.0f, ampRelease = 0.1f;

    // declick
    float lastOut[2] = {}, heldOut[2] = {};
    int32_t crossfadeLeft = 0, crossfadeLength = 8;

    Envelope amp, env1, env2;
    uint32_t random = 0;
    Body object; // the world body it follows, as last seen
    float noteRandom[4] = {};

    // modulation by destination
    float routeSum[24] = {}, previous[24] = {}, current[24] = {}, stepped[24] = {}, interpolated[24] = {};

    // pitch ramp
    float rampStart = 0.0f, rampTarget = 0.0f, currentPitch = 0.0f, lastGlide = 0.0f;
    int32_t rampDone = 0, rampLength = 64;
    bool firstControl = true, steady = false;

    float routes[16] = {};
    float sources[kQuellen + 1] = {}; // by source number, 0 unused

    // source state
    double phase[4] = {}; // carrier, second, third, FM modulator
    double lfoStart[2] = {};
    double playPosition = 0.0;
    uint32_t seed = 0;
    int32_t rendered = 0, modelCount = 0, modelWrite = 0, tractIndex = 0, alignIndex = 0;

    // derived coefficients
    float morph = 0.0f, fold = 0.0f, index = 0.0f;
    float modelDecay = 0.0f, modelDamp = 0.0f, modelStrike = 0.0f, modelPick = 0.0f;
    float tongue = 0.0f, constriction = 0.0f;
    float sampleStart = 0.0f, sampleEnd = 1.0f, sampleRateFactor = 1.0f;

    // oscillator running state
    float oscLow = 0.0f;       // low-passed output, the phase feedback
    float foldPrevious = 0.0f;
    float foldPiece = 0.0f; // the fold's linear piece at the previous input
    bool foldPrimed = false;
    float recoilLow[2] = {};
    float recoilAvg = 0.0f, recoilOut = 0.0f;
    float recoilA = 0.0f, recoilR = 1.0f; // loop smoothing and DC blocker, set by controls
    float levelSmooth = 0.0f;
    // The oscillator's set-up for its current settings (shape weights, the
    // ensemble's and the unmodulated carrier's forms), kept while the
    // settings it comes from stay bit for bit the same.
    uint32_t oscSetupKey[7] = {}; // the settings' bits; none before a first set-up
    uint32_t oscSetupAt = 0;      // where in the buffer it lies (aligned there)
    unsigned char oscSetup[2048 + 32];

    // The oscillator source rendered ahead to the next ramp step (announced
    // by subblock): its outputs, the inputs it was rendered with and the
    // source state at its start. Meanwhile the voice's own source state
    // stands at the block's end: whoever reads or writes it (or the
    // frequency, morph, fold, index) outside render calls settle() first;
    // the rows it reads are compared at every sample.
    static constexpr int kVoraus = 32;
    struct Voraus {
        float l[kVoraus] = {}, r[kVoraus] = {};
        float zeilen[4] = {}; // the rows symmetry, ratio, feedback, ensemble
        float frequency = 0.0f, morph = 0.0f, fold = 0.0f, index = 0.0f;
        int32_t laenge = 0, stelle = 0; // samples rendered, taken
        double phase[4] = {};
        float oscLow = 0.0f, foldPrevious = 0.0f, foldPiece = 0.0f;
        bool foldPrimed = false;
        Halfband2 half2[2];
        HalfbandFast half4[2], half8[2];
    } voraus;
    int32_t announced = 0; // samples to the next ramp step, from subblock

    // physical model: string loop and its derived coefficients
    float stringLoop = 0.0f, stringNoise = 0.0f;
    float stringLength = 2.0f, stringGain = 0.0f, stringDamp = 0.0f, stringNoisePole = 0.0f;
    // vocal tract
    double tractStep = 0.0;
    double sampleSpeed = 1.0; // sampler: playback speed before the two rates, derived
    float tractLast = 0.0f;

    // buffers
    float modelBuffer[kModellPuffer];
    // The voice filter: an SVF per channel, side by side (lane 0 left, 1 right).
    struct FilterPaar {
        float s1[2] = {}, s2[2] = {};
        float g[2] = {-1.0f, -1.0f}, ziel[2] = {0.1f, 0.1f}, gleiten[2] = {0.05f, 0.05f}, k[2] = {1.0f, 1.0f};
        // Once the glide no longer moves g for these coefficients, it never
        // will: then the divisor 1 + g (g + k) is kept instead of worked out.
        float teiler[2] = {};
        bool ruht = false;
        // 32 bytes beyond the six pairs: the decimators behind keep their alignment.
        unsigned char luecke_[23] = {};
    } filter;
    static_assert(sizeof(FilterPaar) - 12 * sizeof(float) == 32);
    Halfband2 half2[2];
    HalfbandFast half4[2], half8[2]; // 4:2 and 8:4 stages, one per channel
    float align[2][32] = {};
    // modal bank: two states and three coefficients per mode
    float modeY1[8] = {}, modeY2[8] = {}, modeA1[8] = {}, modeA2[8] = {}, modeGain[8] = {};
    // vocal tract waves, junctions, areas (also for the display) and output ring
    float tractRight[22] = {}, tractLeft[22] = {}, tractK[21] = {}, tractArea[22] = {};
    float tractRing[32] = {};

    // tail
    bool frozen = false;
    float detachedRelease = 0.012f;
    double beatsPerBar = 4.0;

    void startNote(uint64_t serial, int objectIndex, int note, int channel, float pitch, float velocity,
                   bool generated, int64_t endSample, const float* params, double rate, uint32_t seed,
                   float glideFrom, bool legato, const SampleView& sample);
    void off(float releaseVelocity, bool force);
    void controls(const float* params, const float* all, const Tuning& tuning, const Body& body,
                  double beat, double seconds, double bpm, float dt, float pitchOffset);
    void subblock(const float* params, int samples);
    void derive(const float* params, float x);
    void render(const float* params, const SampleView& sample, float& left, float& right);

    // The source alone, before the output stage (render's first half; also
    // what the tests measure): adds nothing, writes l and r.
    void source(const float* params, const SampleView& sample, float& l, float& r);
    void oscillator(const float* params, float inc, float& l, float& r);
    // The oscillator source as render takes it: from a block rendered ahead
    // while its inputs stay, else one sample.
    void oscillatorAhead(const float* params, float& l, float& r);
    // The next sample of the block rendered ahead, while the rows it was
    // rendered with still hold.
    bool vorausNehmen(const float* p, float& l, float& r)
    {
        static_assert(vrow::kRatio == vrow::kSymmetry + 1 && vrow::kEnsemble == vrow::kFeedback + 1, "rows in pairs");
        Voraus& b = voraus;
        if (b.laenge == 0) return false;
        uint64_t a[2], z[2];
        std::memcpy(&a[0], p + vrow::kSymmetry, 8);
        std::memcpy(&a[1], p + vrow::kFeedback, 8);
        std::memcpy(z, b.zeilen, sizeof z);
        if (((a[0] ^ z[0]) | (a[1] ^ z[1])) != 0) return false;
        const int i = b.stelle;
        l = b.l[i];
        r = b.r[i];
        if (i + 1 == b.laenge) b.laenge = b.stelle = 0;
        else b.stelle = i + 1;
        return true;
    }
    // Before voices side by side render a block ahead (up to the announced
    // ramp step): the source state and inputs it starts from, as the voice
    // alone keeps them.
    void vorausBeginnen(const float* p);
    // After it: m samples lie ahead, the first of them due now.
    void vorausGerendert(int m, float& l, float& r)
    {
        voraus.laenge = m;
        voraus.stelle = 1;
        announced = 0;
        l = voraus.l[0];
        r = voraus.r[0];
    }
    // Brings the source state back to the sample that is due.
    void settle()
    {
        if (voraus.laenge != 0) settleAhead();
    }
    // The oscillator sources (type 0) of voices of one system at once, side
    // by side: l[k], r[k] get what source() gives voices[k], bit for bit.
    static void oscillatorGroup(Voice* const* voices, int count, const float* params, float* l, float* r);
    // The same for feedback oscillator sources (type 2).
    static void feedbackGroup(Voice* const* voices, int count, const float* params, float* l, float* r);
    // The output stage after the source (render's second half): adds to left, right.
    void renderSource(const float* params, float l, float r, float& left, float& right);
    // Where the oscillator sources decimate less, their output waits to match the others.
    void alignOscillator(float& l, float& r)
    {
        if (alignsOscillator()) alignRing(l, r);
    }
    bool alignsOscillator() const { return rate >= 60000.0 && rate < 120000.0; }
    void feedbackOscillator(const float* params, float inc, float& l, float& r);
    float physicalModel(const float* params);
    float vocalTract(const float* params);
    void sampler(const float* params, const SampleView& sample, float& l, float& r);

    // Oversampling of the two oscillator sources at a host rate.
    static int oscillatorFactor(double rate)
    {
        return rate < 30000.0 ? 8 : rate < 60000.0 ? 4 : rate < 120000.0 ? 2 : 1;
    }
    static int feedbackFactor(double rate)
    {
        return rate < 30000.0 ? 16 : rate < 60000.0 ? 8 : rate < 120000.0 ? 4 : 2;
    }
    // The single voice's oscillator sources in their AVX2 build where the
    // processor has it and erlaubt is set, else in the baseline build (the
    // same bits either way); true when AVX2 is in use. For the tests, which
    // compare both: not while voices render.
    static bool waehleAvx2(bool erlaubt);
    // lowbias32 of x mapped to [0, 1).
    static float hash(uint32_t x);
    // The shared windowed-sinc kernel, 8 zero crossings at 256 entries each.
    static float kernel(float x);

private:
    void settleAhead();
    void renderSlow(const float* params, const SampleView& sample, float& left, float& right);
    void alignRing(float& l, float& r);
    float stringRead(float d) const;
    float valueNoise(float t, uint32_t salt) const;
    void sampleRead(const SampleView& s, double position, float k, float& l, float& r) const;
};

} // namespace murv
