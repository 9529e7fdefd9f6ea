#include "Voice.h"

#include "Dezimierung.h"
#include "Traeger.h"
#include "Welle.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

namespace murv {

namespace {

constexpr double kZweiPi = 6.283185307179586;

inline float clamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }
inline int ganz(float x) { return int(x); }

inline uint32_t xorshift(uint32_t x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

inline float einheit(uint32_t x) { return float(x >> 8) * (1.0f / 16777216.0f); }

// Kaiser-windowed sinc, beta 7 over 8 zero crossings, cutoff 0.9.
struct Kern {
    float t[2049];
    Kern()
    {
        const auto i0 = [](double x) {
            double sum = 1.0, term = 1.0;
            for (int k = 1; k < 60; ++k) {
                term *= (x / (2.0 * k)) * (x / (2.0 * k));
                sum += term;
            }
            return sum;
        };
        const double n0 = i0(7.0);
        for (int i = 0; i < 2048; ++i) {
            const double x = 0.9 * double(i) / 256.0;
            const double sinc = i == 0 ? 1.0 : std::sin(3.14159265358979323846 * x) / (3.14159265358979323846 * x);
            const double r = double(i) / 2048.0;
            t[i] = float(0.9 * sinc * i0(7.0 * std::sqrt(1.0 - r * r)) / n0);
        }
        t[2048] = 0.0f;
    }
};
// Built at load time, never on the audio thread.
const Kern kKern;

constexpr float kModalRatio[3][8] = {
    {1, 2.76f, 5.4f, 8.93f, 13.35f, 18.64f, 24.8f, 31.9f},
    {1, 2.01f, 2.4f, 3.05f, 4.19f, 5.43f, 6.79f, 8.21f},
    {1, 1.59f, 2.14f, 2.3f, 2.65f, 2.92f, 3.5f, 3.61f},
};

inline int stringFactor(double r) { return r < 30000.0 ? 4 : r < 60000.0 ? 2 : 1; }

} // namespace

float Voice::kernel(float x)
{
    const float p = x * 256.0f;
    if (!(p >= 0.0f) || p > 2047.0f) return 0.0f;
    const int i = int(p);
    const float f = p - float(i);
    return kKern.t[i] + (kKern.t[i + 1] - kKern.t[i]) * f;
}

float Voice::valueNoise(float t, uint32_t salt) const
{
    t = std::max(t, 0.0f);
    const uint32_t i = uint32_t(t);
    const float u = t - float(i), sm = u * u * (3.0f - 2.0f * u);
    const float a = 2.0f * hash(seed ^ salt ^ (i * 0x9e3779b1u)) - 1.0f;
    const float b = 2.0f * hash(seed ^ salt ^ ((i + 1u) * 0x9e3779b1u)) - 1.0f;
    return a + (b - a) * sm;
}

float Voice::hash(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return einheit(x);
}

void Voice::startNote(uint64_t serial_, int objectIndex_, int note_, int channel_, float pitch_, float velocity_,
                      bool generated_, int64_t endSample_, const float* p, double rate_, uint32_t seed_,
                      float glideFrom, bool legato, const SampleView& sample)
{
    // A stolen voice fades from where it was, so the new note starts without a step.
    heldOut[0] = lastOut[0];
    heldOut[1] = lastOut[1];
    crossfadeLength = std::max(8, int(0.002 * rate_));
    crossfadeLeft = active ? crossfadeLength : 0;
    active = true;
    generated = generated_;
    released = holdMark = detached = frozen = false;
    gateHeld = true;
    detachedRelease = 0.012f;

    serial = serial_;
    objectIndex = objectIndex_;
    note = note_;
    channel = channel_;
    pitch = pitch_;
    velocity = velocity_;
    endSample = endSample_;
    rate = rate_;
    sampleTime = 1.0 / rate;
    sampleStep = float(1.0 / rate);
    levelGlide = float(std::min(1.0, 500.0 / rate));
    sourceType = ganz(p[vrow::kSourceType]);
    modelAlgorithm = ganz(p[vrow::kModelAlgorithm]);
    age = 0.0;
    releaseVelocity = 0.5f;
    pressure = 0.0f;
    slide = 0.5f;
    bend = modWheel = notePitchOffset = channelBend = 0.0f;
    lastQuantised = -200.0f;
    targetPitch = pitch_;

    const int portamento = ganz(p[vrow::kPortamento]);
    if (portamento == 0 || glideFrom <= -150.0f || (!legato && portamento != 2)) glidePitch = pitch_;
    else glidePitch = glideFrom;

    uint32_t x = seed_ | 1u;
    seed = x;
    uint32_t folge[6];
    for (uint32_t& f : folge) f = x = xorshift(x);
    for (int k = 0; k < 4; ++k) noteRandom[k] = einheit(folge[k]);
    lfoStart[0] = double(einheit(folge[4]));
    lfoStart[1] = double(einheit(folge[5]));
    random = folge[5];

    rendered = modelCount = modelWrite = tractIndex = alignIndex = 0;
    voraus.laenge = voraus.stelle = announced = 0; // the source starts afresh
    for (float* a : {routeSum, previous, current, stepped, interpolated}) std::fill(a, a + 24, 0.0f);
    std::fill(routes, routes + 16, 0.0f);
    std::fill(sources, sources + kQuellen + 1, 0.0f);
    std::fill(phase, phase + 4, 0.0);
    oscLow = foldPrevious = foldPiece = 0.0f;
    foldPrimed = false;
    recoilLow[0] = recoilLow[1] = recoilAvg = recoilOut = 0.0f;
    levelSmooth = 0.0f;
    stringLoop = stringNoise = 0.0f;
    tractStep = 0.0;
    tractLast = 0.0f;
    for (float* a : {modeY1, modeY2}) std::fill(a, a + 8, 0.0f);
    std::fill(tractRight, tractRight + 22, 0.0f);
    std::fill(tractLeft, tractLeft + 22, 0.0f);
    std::fill(tractRing, tractRing + 32, 0.0f);
    amp = env1 = env2 = Envelope{};
    filter = FilterPaar{};
    half2[0] = half2[1] = Halfband2{};
    half4[0] = half4[1] = half8[0] = half8[1] = HalfbandFast{};
    std::memset(align, 0, sizeof align);
    rampStart = rampTarget = currentPitch = lastGlide = 0.0f;
    rampDone = 0;
    firstControl = true;
    steady = false;

    sampleStart = p[vrow::kSampleStart];
    sampleEnd = p[vrow::kSampleEnd];
    const double letzter = sample.frames < 2 ? 0.0 : double(sample.frames - 1);
    const bool rueckwaerts = p[vrow::kSampleReverse] >= 0.5f;
    playPosition = letzter * double(rueckwaerts ? std::max(sampleStart, sampleEnd) : std::min(sampleStart, sampleEnd));
}

void Voice::off(float releaseVelocity_, bool force)
{
    gateHeld = false;
    releaseVelocity = releaseVelocity_;
    // A one-shot sample plays out; only the engine's forced release stops it.
    if (sourceType == 4 && endSample == -2 && !force) return;
    if (released) return;
    released = true;
    amp.off();
    env1.off();
    env2.off();
}

void Voice::controls(const float* p, const float* all, const Tuning& tuning, const Body& body,
                     double beat, double seconds, double bpm, float dt, float pitchOffset)
{
    if (!active) return;
    if (!detached) object = body;
    const Body& o = object;
    float* q = sources;
    q[1] = o.pos.x;
    q[2] = o.pos.y;
    q[3] = std::min(1.0f, 1.5f * std::hypot(o.vel.x, o.vel.y) + 0.2f * std::fabs(o.change));
    q[4] = clamp01(o.glow);
    q[5] = clamp01(0.12f * o.age);
    q[6] = o.vel.x < -1.0f ? 0.0f : 0.5f + 0.5f * std::min(1.0f, o.vel.x);
    q[7] = o.vel.y < -1.0f ? 0.0f : 0.5f + 0.5f * std::min(1.0f, o.vel.y);
    q[8] = clamp01(o.level);
    q[9] = 5.0f * o.change < -1.0f ? 0.0f : 0.5f + 0.5f * std::min(1.0f, 5.0f * o.change);
    q[10] = clamp01(o.size);
    q[11] = clamp01(o.generation);
    q[12] = velocity;
    q[13] = releaseVelocity;
    q[14] = pressure;
    q[15] = slide;
    q[16] = 0.5f + 0.5f * bend;
    q[17] = modWheel;

    bool lfoBipolar[2], lfoStufen[2];
    for (int k = 0; k < 2; ++k) {
        const float* l = p + vrow::kLfo + vrow::kLfoStride * k;
        const int form = ganz(l[0]), sync = ganz(l[2]);
        const double periode[6] = {0.25, 0.5, 1.0, 2.0, beatsPerBar, 2.0 * beatsPerBar};
        const bool proNote = ganz(l[4]) == 1;
        double w;
        if (sync >= 1 && sync <= 6) {
            const double per = periode[sync - 1];
            w = proNote ? age * bpm / 60.0 / per + lfoStart[k] : beat / per;
        } else {
            w = proNote ? age * double(l[1]) + lfoStart[k] : seconds * double(l[1]);
        }
        const double wp = w + double(l[3]);
        const float phi = float(bruch(wp));
        const uint32_t n = uint32_t(int64_t(std::floor(wp)));
        const uint32_t salz = k == 0 ? 0x7200131u : 0x7200132u;
        float v;
        switch (form) {
        case 0: v = 0.5f + 0.5f * std::sin(float(kZweiPi) * phi); break;
        case 1: v = 1.0f - std::fabs(2.0f * phi - 1.0f); break;
        case 2: v = phi < 0.5f ? 1.0f : 0.0f; break;
        case 3: v = hash(n ^ salz); break;
        default: {
            const float a = hash(n ^ salz), b = hash((n + 1u) ^ salz);
            v = a + (b - a) * phi * phi * (3.0f - 2.0f * phi);
        }
        }
        lfoBipolar[k] = l[5] >= 0.5f;
        lfoStufen[k] = form == 3;
        if (lfoBipolar[k]) v = 2.0f * v - 1.0f;
        q[kQuelleLfo1 + k] = v;
    }
    Envelope* envs[2] = {&env1, &env2};
    for (int k = 0; k < 2; ++k) {
        const float* e = p + vrow::kEnv + vrow::kEnvStride * k;
        q[20 + k] = envs[k]->advance(dt, e[0], e[1], e[2], e[3], e[4], ganz(e[5]));
    }

    {   // step modulator
        const int n = std::clamp(ganz(p[vrow::kStepCount]), 1, 32);
        double gesamt = 0.0;
        for (int k = 0; k < n; ++k) gesamt += double(p[vrow::kStep + vrow::kStepStride * k + 3]);
        static constexpr double kTeilung[6] = {0.125, 0.25, 0.5, 1.0, 2.0, 1.0 / 3.0};
        const double teil = kTeilung[std::clamp(ganz(p[vrow::kStepDiv]), 0, 5)];
        float v = 0.0f;
        if (gesamt > 0.0) {
            const double pos = std::max(beat, 0.0) / teil;
            const double zyklus = std::fmod(std::floor(pos / gesamt), 1e9);
            double r = std::fmod(pos, gesamt);
            int k = 0;
            for (; k < n - 1; ++k) {
                const double len = double(p[vrow::kStep + vrow::kStepStride * k + 3]);
                if (r < len) break;
                r -= len;
            }
            const float* s = p + vrow::kStep + vrow::kStepStride * k;
            const uint32_t h = uint32_t(int64_t(zyklus)) * 37u + uint32_t(k) + 4291u;
            if (r < double(s[1]) * double(s[3]) && s[2] >= hash(h)) v = s[0];
        }
        q[kQuelleStep] = v;
    }
    for (int k = 0; k < 4; ++k) q[23 + k] = noteRandom[k];
    q[27] = all[vrow::kMacroPull];
    q[28] = all[vrow::kMacroBloom];

    std::fill(routeSum, routeSum + 24, 0.0f);
    std::fill(current, current + 24, 0.0f);
    std::fill(stepped, stepped + 24, 0.0f);
    for (int k = 0; k < 16; ++k) {
        const float* r = p + vrow::kRoute + vrow::kRouteStride * k;
        const int von = ganz(r[0]), nach = ganz(r[1]);
        if (von < 1 || von > kQuellen || nach < 1 || nach > kZiele) continue;
        float v = q[von];
        const bool lfo = von == kQuelleLfo1 || von == kQuelleLfo2;
        if (r[3] >= 0.5f && !(lfo && lfoBipolar[von - kQuelleLfo1])) v = 2.0f * v - 1.0f;
        if (r[4] != 1.0f) v = std::copysign(std::pow(std::fabs(v), r[4]), v);
        v *= r[2];
        v = std::clamp(v, std::min(r[5], r[6]), std::max(r[5], r[6]));
        const float a = rendered > 0 && dt < r[7] ? 1.0f - std::exp(-dt / r[7]) : 1.0f;
        routes[k] += (v - routes[k]) * a;
        routeSum[nach] += routes[k];
        const bool stufe = von == kQuelleStep || (lfo && lfoStufen[von - kQuelleLfo1]);
        (stufe ? stepped : current)[nach] += routes[k];
    }

    const float roh = pitch + 24.0f * routeSum[kZielPitch] + 12.0f * routeSum[kZielFrequency];
    const float quant = quantize(tuning, roh, lastQuantised);
    lastQuantised = tuning.count > 0 ? quant : -200.0f;
    targetPitch = quant + pitchOffset;

    const float glide = p[vrow::kGlide];
    if (ganz(p[vrow::kPortamento]) != 0 && glide >= 0.001f) {
        if (dt > 0.0f) glidePitch += (targetPitch - glidePitch) * (1.0f - std::exp(-5.0f * dt / glide));
    } else {
        glidePitch = targetPitch;
    }

    rampTarget = bend * p[vrow::kBend] + glidePitch + notePitchOffset;
    if (firstControl) {
        rampStart = rampTarget;
        std::copy(current, current + 24, previous);
    } else {
        // On a scale the glide's own steps jump, so quantised notes do not slide.
        rampStart = currentPitch + (tuning.count > 0 ? glidePitch - lastGlide : 0.0f);
        std::copy(interpolated, interpolated + 24, previous);
    }
    lastGlide = glidePitch;
    firstControl = false;
    rampDone = 0;
    rampLength = std::max(64, int(rate / 120.0));

    ampAttack = p[vrow::kAmpAttack];
    ampDecay = p[vrow::kAmpDecay];
    ampSustain = p[vrow::kAmpSustain];
    ampRelease = p[vrow::kAmpRelease] *
                 std::exp2((0.5f - releaseVelocity) * 2.0f * p[vrow::kAmpReleaseVelocity]);
    if (generated && sourceType == 4 && p[vrow::kSampleGrain] >= 0.5f) {
        ampAttack = std::clamp(ampAttack, 0.003f, 0.008f);
        ampRelease = std::clamp(ampRelease, 0.003f, 0.008f);
    }

    // The feedback loop's smoothing and its 38 Hz DC blocker at the oversampled rate.
    const double fs = rate * feedbackFactor(rate);
    recoilA = float(std::pow(0.72 * double(p[vrow::kRecoilDamp]) + 0.12, 96000.0 / fs));
    recoilR = float(std::exp(-238.76105 / fs));

    derive(p, 0.0f);
    if (rampStart == rampTarget && std::equal(previous, previous + 24, current)) steady = true;
}

void Voice::subblock(const float* p, int samples)
{
    announced = samples; // the oscillator may render that far ahead
    if (!active || steady) return;
    rampDone += samples;
    derive(p, std::min(1.0f, float(rampDone) / float(rampLength)));
}

void Voice::derive(const float* p, float x)
{
    settle(); // the block ahead was rendered with the values this changes
    steady = x >= 1.0f;
    if (steady) {
        std::copy(current, current + 24, interpolated);
        currentPitch = rampTarget;
    } else {
        for (int d = 0; d < 24; ++d) interpolated[d] = previous[d] + (current[d] - previous[d]) * x;
        currentPitch = rampStart + (rampTarget - rampStart) * x;
    }
    float m[24];
    for (int d = 0; d < 24; ++d) m[d] = interpolated[d] + stepped[d];

    frequency = std::clamp(440.0f * std::exp2((currentPitch - 69.0f) / 12.0f), 5.0f, float(0.42 * rate));
    const float pan = std::clamp(p[vrow::kPan] + m[kZielPan], -1.0f, 1.0f);
    panLeft = std::sqrt((1.0f - pan) * 0.5f);
    panRight = std::sqrt((1.0f + pan) * 0.5f);
    level = std::clamp(1.0f + m[kZielLevel], 0.0f, 2.0f) * (0.86f * velocity + 0.14f) * 0.48f;
    morph = clamp01(p[vrow::kMorph] + m[kZielMorph]);
    fold = clamp01(p[vrow::kFold] + m[kZielFold]);
    index = clamp01(p[vrow::kIndex] + m[kZielIndex]);
    // Only the oscillator and the sampler pass the voice filter; only the
    // source a voice plays reads its own coefficients.
    if (sourceType == 0 || sourceType == 4) {
        const float schnitt = p[vrow::kCutoff] * std::exp2(6.0f * m[kZielCutoff]);
        SVF eingestellt;
        eingestellt.setup(schnitt, p[vrow::kResonance], rate);
        const auto bits = [](float x) __attribute__((always_inline)) {
            uint32_t u;
            std::memcpy(&u, &x, sizeof u);
            return u;
        };
        for (int c = 0; c < 2; ++c) {
            // New settings, bit for bit, end the filter's rest.
            if (((bits(filter.ziel[c]) ^ bits(eingestellt.ziel)) | (bits(filter.gleiten[c]) ^ bits(eingestellt.gleiten)) |
                 (bits(filter.k[c]) ^ bits(eingestellt.k))) != 0)
                filter.ruht = false;
            filter.ziel[c] = eingestellt.ziel;
            filter.gleiten[c] = eingestellt.gleiten;
            filter.k[c] = eingestellt.k;
        }
    }
    if (sourceType == 1) {
        modelDecay = std::clamp(p[vrow::kModelDecay] * std::exp2(4.0f * m[kZielModelDecay]), 0.025f, 12.0f);
        modelDamp = clamp01(p[vrow::kModelDamp] + m[kZielDamping]);
        modelStrike = clamp01(p[vrow::kModelStrike] + m[kZielStrike]);
        modelPick = clamp01(p[vrow::kModelPick] + m[kZielStrike]);
    } else if (sourceType == 3) {
        tongue = clamp01(p[vrow::kTongue] + m[kZielTongue]);
        constriction = clamp01(p[vrow::kConstriction] + m[kZielConstriction]);
    } else if (sourceType == 4) {
        sampleStart = clamp01(p[vrow::kSampleStart] + m[kZielSampleStart]);
        sampleEnd = clamp01(p[vrow::kSampleEnd]);
        sampleRateFactor = p[vrow::kSampleRate] * std::exp2(3.0f * m[kZielPlaybackRate]);
    }

    if (sourceType == 1 && modelAlgorithm >= 0 && modelAlgorithm <= 2) {
        const float* ratio = kModalRatio[modelAlgorithm];
        const float mat = 0.55f * p[vrow::kModelMaterial] + 0.45f;
        const double fmax = std::min(0.44 * rate, 20500.0);
        const double band = std::max(fmax - 18500.0, 1.0);
        for (int i = 0; i < 8; ++i) {
            const double fi = (double(i + 1) + (double(ratio[i]) - double(i + 1)) * double(mat)) * double(frequency);
            const double rho = std::exp(-6.91 * (1.0 + i * (0.75 * double(modelDamp) + 0.1)) / (double(modelDecay) * rate));
            const double w = kZweiPi * fi / rate;
            modeA1[i] = float(2.0 * rho * std::cos(w));
            modeA2[i] = float(-rho * rho);
            const double q = std::clamp((fmax - fi) / band, 0.0, 1.0);
            modeGain[i] = q == 0.0 ? 0.0f
                                   : float(std::sin(w) * q *
                                           std::sin((i + 1) * (0.85 * double(modelStrike) + 0.1) * 3.14159) /
                                           (0.6 * i + 1.0));
        }
    } else if (sourceType == 1) {
        const double fs = rate * stringFactor(rate);
        const double a = std::pow(0.73 * double(modelDamp) + 0.08, 48000.0 / fs);
        const double w = kZweiPi * double(frequency) / fs;
        stringDamp = float(a);
        stringLength = float(std::clamp(fs / double(frequency) -
                                            std::atan2(a * std::sin(w), 1.0 - a * std::cos(w)) / std::max(w, 0.000001),
                                        2.0, 32764.0));
        stringGain = float(std::exp(-6.91 / (double(frequency) * double(modelDecay))));
        stringNoisePole = float(std::pow(0.58 * double(modelPick) + 0.35, 48000.0 / fs));
    } else if (sourceType == 4) {
        sampleSpeed = std::exp2((double(currentPitch) - double(p[vrow::kSampleRoot])) / 12.0) * double(sampleRateFactor);
    } else if (sourceType == 3) {
        const float t = 0.5f * tongue + 0.25f, c = 1.05f * constriction + 0.2f;
        const float lips = p[vrow::kLips];
        for (int i = 0; i < 22; ++i) {
            const float x = float(i) / 21.0f, z = (x - t) / 0.16f;
            tractArea[i] = std::max(0.055f, x * x * lips + 0.7f + 0.45f * std::sin(7.0f * x - 0.7f) - c * std::exp(-z * z));
        }
        for (int i = 0; i < 21; ++i) tractK[i] = (tractArea[i] - tractArea[i + 1]) / (tractArea[i] + tractArea[i + 1]);
    }
}

namespace {

// Vectors only ever pass between inlined pieces.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#define MURV_RUMPF inline __attribute__((always_inline))

// What the oscillator's set-up gives for one set of its settings (morph,
// fold, increment, ensemble, symmetry and step count): the same values,
// worked out once while the settings stay.
struct OszVorlage {
    Morph lage;
    Mischung<float> mi, eben;      // the carrier's weights (with the fold's depth), the ensemble's
    Mischung<Welle8> eben8;
    WellenForm<Welle8> ensemble[2]; // eight steps: each oscillator's; fewer: both in one
    WellenForm<Welle8> traeger;     // the carrier's without FM
    WellenForm<Welle8> frei;        // any increment with the corner at its plain place
    Welle8 piS;                     // pi times frei's difference of the inverse halves
    WellenForm<float> fa, fbb;      // the ensemble's one step at a time
    Doppel4 schritte[2][4];         // k steps of each phase (four k at a time), the modulator's k + 1
    Doppel4 ende;                   // n steps of each phase
};
static_assert(sizeof(OszVorlage) <= sizeof(Voice::oscSetup) - 32, "set-up buffer too small");

// Everything the oscillator source reads besides its own state.
struct OszEingang {
    float inc, e, fb, ratio, sym, morph, fold, index;
};

MURV_RUMPF OszEingang oszEingang(const Voice& v, const float* p, float inc)
{
    return {inc, p[vrow::kEnsemble], p[vrow::kFeedback], p[vrow::kRatio], p[vrow::kSymmetry], v.morph, v.fold, v.index};
}

template <int n>
MURV_RUMPF const OszVorlage& oszVorlage(Voice& v, const OszEingang& in)
{
    const float inc = in.inc, e = in.e, sym = in.sym, ratio = in.ratio;
    const auto bits = [](float x) __attribute__((always_inline)) {
        uint32_t u;
        std::memcpy(&u, &x, sizeof u);
        return u;
    };
    const uint32_t k[7] = {bits(in.morph), bits(in.fold), bits(inc), bits(e), bits(sym), bits(ratio), uint32_t(n)};
    const uint32_t at = uint32_t((32u - (reinterpret_cast<uintptr_t>(v.oscSetup) & 31u)) & 31u);
    unsigned char* ort = v.oscSetup + at;
    bool gleich = at == v.oscSetupAt;
    for (int j = 0; j < 7; ++j) gleich &= k[j] == v.oscSetupKey[j];
    if (gleich) return *std::launder(reinterpret_cast<const OszVorlage*>(ort));
    OszVorlage* o = new (ort) OszVorlage;
    const double h = double(inc) / n;
    const double ha = h * (1.0 - 0.005 * double(e)), hb = h * (1.0 + 0.006 * double(e));
    const double hm = h * double(ratio);
    for (int j = 0; j < n; j += 4) {
        const Doppel4 s = Doppel4{0, 1, 2, 3} + double(j);
        o->schritte[j / 4][0] = s * h;
        o->schritte[j / 4][1] = s * ha;
        o->schritte[j / 4][2] = s * hb;
        o->schritte[j / 4][3] = (s + 1.0) * hm;
    }
    o->ende = double(n) * Doppel4{h, ha, hb, hm};
    const float fold = in.fold, tiefe = 4.0f * fold + 1.0f;
    o->lage = morphLage(in.morph);
    o->mi = mischung(o->lage, fold > 0.0f ? 0.5f * tiefe : 1.0f);
    o->eben = mischung(o->lage, 1.0f);
    o->eben8 = aufAlle(o->eben);
    const Welle8 a = Welle8{} + float(ha), c = Welle8{} + float(hb), null = Welle8{} + 0.0f;
    if (n == 8) {
        o->ensemble[0] = wellenForm(a, sym);
        o->ensemble[1] = wellenForm(c, sym);
    } else {
        // The second oscillator from lane 4 on.
        const Maske8 spur = {0, 1, 2, 3, 4, 5, 6, 7};
        o->ensemble[0] = o->ensemble[1] = wellenForm(wahl(spur < 4, a, c), sym);
    }
    const Welle8 d = null + float(h);
    o->traeger = wellenForm(wahl(d < 0.000001f, null + 0.000001f, wahl(0.45f < d, null + 0.45f, d)), sym);
    o->frei = wellenForm(null + 0.001f, sym);
    o->piS = 3.14159265358979f * (o->frei.id - o->frei.i1d);
    o->fa = wellenForm(float(ha), sym);
    o->fbb = wellenForm(float(hb), sym);
    std::memcpy(v.oscSetupKey, k, sizeof k);
    v.oscSetupAt = at;
    return *o;
}

// What a sample of the oscillator source works out before its carrier loop,
// none of it waiting on the phase feedback: the carrier's phases with the
// modulator's offset, each step's form and the ensemble's shapes. Apart from
// the loop, so that a block works out the next sample's while the loop of
// this one waits. Holds pointers into itself: never copied.
struct OszVorlauf {
    // The carrier's phases with the modulator's offset, read step by step.
    alignas(32) float traeger[8];
    // The carrier's increments and shapes for all steps (lanes past n unused);
    // the baseline build works them out step by step, as its vectors are narrow.
    // The corner's part (d, id, i1d, hinten) and the increment's part of each
    // step's form, read lane by lane from memory in the loop.
    WellenForm<Welle8> formenHier;
    const WellenForm<Welle8>*formenD, *formenH;
    bool nurH; // formenH holds h alone, its corner part being vl.frei's
    float dt[8];
    // The ensemble's two shapes: the steps at 0..n-1 and from b on.
    alignas(32) float ens[16];
};

// The step count n is known to each loop, so that their steps unroll.
template <bool avx, int n>
MURV_RUMPF void oszVorlauf(double* phase, const OszEingang& in, const OszVorlage& vl, OszVorlauf& o)
{
    const double h = double(in.inc) / n;
    const float e = in.e, ratio = in.ratio;
    const float sym = in.sym;
    const float index = in.index;
    const Morph lage = vl.lage;

    // Everything that does not wait on the phase feedback first, for all
    // steps at once: the phases, the modulator and the ensemble's shapes.
    // Two quantities per step side by side: the first at lanes 0..n-1, the
    // second from lane b on (8 at eight steps, else 4, so that one vector
    // holds both); the other lanes are not read. Kept in registers: a wide
    // load of narrower stores would wait for them to reach the cache.
    const int b = n == 8 ? 8 : 4;
    const Welle4 null4 = Welle4{} + 0.0f;
    const auto paar = [](Welle4 x, Welle4 y) __attribute__((always_inline)) {
        return __builtin_shufflevector(x, y, 0, 1, 2, 3, 4, 5, 6, 7);
    };
    Welle8 traeger8, ens8[2], fm8[2];
    {
        // Each phase at every step as start plus k steps, four steps at a
        // time; the carrier's and the ensemble's stay below two and wrap by
        // comparison, the modulator's (it may step whole periods) in general.
        typedef int32_t Ganz4 __attribute__((vector_size(16)));
        const auto unterEins = [](Doppel4 x) __attribute__((always_inline)) { return wahl(x >= 1.0, x - 1.0, x); };
        const auto bruch4 = [](Doppel4 x) __attribute__((always_inline)) {
            const Doppel4 i = __builtin_convertvector(__builtin_convertvector(x, Ganz4), Doppel4);
            return x - wahl(x < i, i - 1.0, i);
        };
        const auto f4 = [](Doppel4 x) __attribute__((always_inline)) { return __builtin_convertvector(x, Welle4); };
        Welle4 t[2] = {null4, null4}, ea[2] = {null4, null4}, eb[2] = {null4, null4}, fq[2] = {null4, null4};
        for (int j = 0; j < n; j += 4) {
            const Doppel4* k = vl.schritte[j / 4];
            t[j / 4] = f4(unterEins(phase[0] + k[0]));
            ea[j / 4] = f4(unterEins(phase[1] + k[1]));
            eb[j / 4] = f4(unterEins(phase[2] + k[2]));
            fq[j / 4] = f4(bruch4(phase[3] + k[3])); // the modulator moves first
        }
        traeger8 = paar(t[0], t[1]);
        if (n == 8) {
            ens8[0] = paar(ea[0], ea[1]);
            ens8[1] = paar(eb[0], eb[1]);
            fm8[0] = paar(fq[0], fq[1]);
            fm8[1] = fm8[0] + 0.25f; // the cosine's phases
        } else {
            ens8[0] = ens8[1] = paar(ea[0], eb[0]);
            fm8[0] = fm8[1] = paar(fq[0], fq[0] + 0.25f);
        }
        const Doppel4 ende = Doppel4{phase[0], phase[1], phase[2], phase[3]} + vl.ende;
        const Doppel4 neu = bruch4(ende);
        std::memcpy(phase, &neu, sizeof neu);
    }
    const float fmTiefe = 0.3f * 3.14159265f * index * ratio, schub = 0.15f * index;
    // Without FM the modulator's sine and cosine drop out of both terms.
    const bool mitFm = index != 0.0f;
    float* traeger = o.traeger;
    WellenForm<Welle8>& formenHier = o.formenHier;
    const WellenForm<Welle8>*&formenD = o.formenD, *&formenH = o.formenH;
    formenD = formenH = &vl.traeger;
    bool& nurH = o.nurH;
    nurH = false;
    float* dt = o.dt;
    if (avx) {
        const Welle8 null = Welle8{} + 0.0f;
        Welle8 sinus = null, kosinus = null;
        if (mitFm) {
            sinus = sin2pi(fm8[0]);
            if (n == 8) {
                kosinus = sin2pi(fm8[1]);
            } else {
                Welle4 hinten;
                std::memcpy(&hinten, reinterpret_cast<const char*>(&sinus) + sizeof hinten, sizeof hinten);
                kosinus = paar(hinten, null4);
            }
        }
        const Welle8 tt = traeger8 + schub * sinus;
        std::memcpy(traeger, &tt, sizeof tt);
        // Without FM every step has the plain increment: its form is kept.
        if (mitFm || fmTiefe != 0.0f) {
            const Welle8 d = float(h) * (1.0f + fmTiefe * kosinus);
            const Welle8 grenze = wahl(d < 0.000001f, null + 0.000001f, wahl(0.45f < d, null + 0.45f, d));
            formenH = &formenHier;
            // Every lane's increment lies below 0.09 (and so is its own
            // clamped value) wherever the step with the deepest FM does:
            // then the corner is free without testing the lanes.
            const bool sicherFrei = float(h) * (1.0f + 1.001f * std::fabs(fmTiefe)) <= 0.09f;
            if (sicherFrei) {
                formenHier.h = grenze;
                formenD = &vl.frei;
                nurH = true;
            } else if (eckeFrei(grenze)) {
                // Only the increment itself; the rest of its part where a corner is near.
                formenHier.h = wahl(grenze < 0.000001f, null + 0.000001f, wahl(grenze < 0.45f, grenze, null + 0.45f));
                formenD = &vl.frei;
                nurH = true;
            } else {
                formenHier = wellenForm(grenze, sym);
                formenD = &formenHier;
            }
            // Read lane by lane from memory in the loop, not taken apart in registers.
            asm("" : "+r"(formenH), "+r"(formenD));
        }
    } else {
        alignas(32) float fm[16];
        std::memcpy(fm, &fm8[0], sizeof fm8[0]);
        std::memcpy(fm + 8, &fm8[1], sizeof fm8[1]);
        std::memcpy(traeger, &traeger8, sizeof traeger8);
        for (int i = 0; i < n; ++i) {
            const float sinus = mitFm ? sin2pi(fm[i]) : 0.0f, kosinus = mitFm ? sin2pi(fm[b + i]) : 0.0f;
            traeger[i] = traeger[i] + schub * sinus;
            dt[i] = std::clamp(float(h) * (1.0f + fmTiefe * kosinus), 0.000001f, 0.45f);
        }
    }
    // The ensemble's shapes, which wait only on their phases.
    if (e > 0.0f) {
        float* ens = o.ens;
        if (avx) {
            const Mischung<Welle8>& eben8 = vl.eben8;
            const Welle8 x0 = welleMitEcken(ens8[0], vl.ensemble[0], eben8, mitSinus(lage));
            std::memcpy(ens, &x0, sizeof x0);
            if (n == 8) {
                const Welle8 x1 = welleMitEcken(ens8[1], vl.ensemble[1], eben8, mitSinus(lage));
                std::memcpy(ens + 8, &x1, sizeof x1);
            }
        } else {
            std::memcpy(ens, &ens8[0], sizeof ens8[0]);
            std::memcpy(ens + 8, &ens8[1], sizeof ens8[1]);
            for (int i = 0; i < n; ++i) {
                ens[i] = welleMitEcken(ens[i], vl.fa, vl.eben, mitSinus(lage));
                ens[b + i] = welleMitEcken(ens[b + i], vl.fbb, vl.eben, mitSinus(lage));
            }
        }
    }
}

// The carrier's running state from sample to sample, as the voice keeps it;
// a block keeps it in registers meanwhile.
struct OszZustand {
    float oscLow, foldPrevious, foldPiece;
    bool foldPrimed;
    explicit OszZustand(const Voice& v)
        : oscLow(v.oscLow), foldPrevious(v.foldPrevious), foldPiece(v.foldPiece), foldPrimed(v.foldPrimed)
    {
    }
    void zurueck(Voice& v) const
    {
        v.oscLow = oscLow;
        v.foldPrevious = foldPrevious;
        v.foldPiece = foldPiece;
        v.foldPrimed = foldPrimed;
    }
};

// The carrier loop and the mix of a sample whose prologue o holds.
// With vorStufen, the steps before the decimators go to rl[0..n-1], rr[0..n-1] instead.
template <bool avx, int n, bool vorStufen = false>
MURV_RUMPF void oszTraeger(Voice& v, OszZustand& z, const OszEingang& in, const OszVorlage& vl, const OszVorlauf& o,
                           float& l, float& r, float* rl = nullptr, float* rr = nullptr)
{
    const float e = in.e, fb = in.fb;
    const float sym = in.sym;
    const float glatt = float(std::min(1.0, 48000.0 / (v.rate * n)));
    const float fold = in.fold;
    const Morph lage = vl.lage;
    const int b = n == 8 ? 8 : 4;
    const Welle4 null4 = Welle4{} + 0.0f;
    const auto paar = [](Welle4 x, Welle4 y) __attribute__((always_inline)) {
        return __builtin_shufflevector(x, y, 0, 1, 2, 3, 4, 5, 6, 7);
    };
    const float zurueck = 0.12f * fb;
    const float* traeger = o.traeger;
    const WellenForm<Welle8>*formenD = o.formenD, *formenH = o.formenH;
    const bool nurH = o.nurH;
    const float* dt = o.dt;
    // The carrier: each step's phase waits on the previous step's output.
    const float weite = 0.42f * e;
    float links[8], rechts[8]; // steps 0..n-1
    Welle4 aus4 = null4;
    float y = z.oscLow;
    const bool faltAn = fold > 0.0f;
    Faltung<float, bool> falt = {0.5f * z.foldPrevious, z.foldPiece, 1.0f, z.foldPrimed, 0.0f, 0.0f};
    falt.zeichen = (int32_t(falt.stueck) & 1) ? -1.0f : 1.0f;
    grenzen(falt);
    const Mischung<float>& mi = vl.mi;
    // The next phase from the low-pass written out: it waits only on k1 · x.
    const float zg = zurueck * glatt, zr = zurueck * (1.0f - glatt);
    float roh = traeger[0] + zurueck * y;
    // Fold and sine known for the whole loop, so that their tests drop out of it.
    const auto traegerSchleife = [&](auto falten, auto sinus) __attribute__((always_inline)) {
#pragma GCC unroll 8
        for (int i = 0; i < n; ++i) {
            Stufe<float> st;
            if (avx) {
                // The corners' part of the form only where a corner is near.
                const auto voll = [&]() __attribute__((always_inline)) {
                    WellenForm<float> g = {formenH->h[i], 0.0f, formenD->d[i], formenD->id[i], formenD->i1d[i],
                                           0.0f, 0.0f, 0.0f, formenD->hinten[i]};
                    if (nurH) { // what wellenSchritt gives this lane
                        wellenSchritt(g, g, vl.piS[i], g.h);
                    } else {
                        g.ih = formenH->ih[i];
                        g.sinus = formenH->sinus[i];
                        g.dreieck = formenH->dreieck[i];
                        g.saege = formenH->saege[i];
                    }
                    return g;
                };
                const WellenForm<float> f = {formenH->h[i], 0.0f, formenD->d[i], formenD->id[i], formenD->i1d[i],
                                             0.0f, 0.0f, 0.0f, formenD->hinten[i]};
                st = traegerStufe(roh, f, voll, mi, bool(sinus), bool(falten), falt);
            } else {
                st = traegerStufe(roh, wellenForm(dt[i], sym), mi, bool(sinus), bool(falten), falt);
            }
            const float s = st.k0 + st.k1 * st.x;
            if (i + 1 < n)
                roh = (traeger[i + 1] + (zr * y + zg * st.k0)) + (zg * st.k1) * st.x;
            y += (s - y) * glatt;
            links[i] = rechts[i] = s;
            if (n <= 4) aus4[i] = s; // also in a register, for the ensemble's mix
        }
    };
    const std::true_type ja;
    const std::false_type nein;
    if (faltAn) {
        if (mitSinus(lage)) traegerSchleife(ja, ja);
        else traegerSchleife(ja, nein);
    } else {
        if (mitSinus(lage)) traegerSchleife(nein, ja);
        else traegerSchleife(nein, nein);
    }
    z.foldPrevious = 2.0f * falt.vorher;
    z.foldPiece = falt.stueck;
    z.foldPrimed = falt.bereit;
    z.oscLow = y;
    if (e > 0.0f) {
        const float* ens = o.ens;
        if (avx && n <= 4) {
            // Both channels' mix at once: the steps at lanes 0..n-1 and
            // 4..3+n, as the ensemble's two shapes lie.
            Welle8 x0;
            std::memcpy(&x0, ens, sizeof x0);
            const Welle8 c = paar(aus4, aus4);
            const Welle8 m = c + weite * (x0 - c);
            alignas(32) float beide[8];
            std::memcpy(beide, &m, sizeof m);
            if constexpr (vorStufen) {
                std::memcpy(rl, beide, n * sizeof(float));
                std::memcpy(rr, beide + 4, n * sizeof(float));
            } else {
                dezimierePaar(v.half2, v.half4, v.half8, beide, beide + 4, n, l, r);
            }
            return;
        }
        for (int i = 0; i < n; ++i) {
            const float c = links[i];
            links[i] = c + weite * (ens[i] - c);
            rechts[i] = c + weite * (ens[b + i] - c);
        }
    }

    if constexpr (vorStufen) {
        std::memcpy(rl, links, n * sizeof(float));
        std::memcpy(rr, rechts, n * sizeof(float));
    } else {
        dezimierePaar(v.half2, v.half4, v.half8, links, rechts, n, l, r);
    }
}

// One sample of the oscillator source, prologue and carrier loop in turn.
template <bool avx, int n, bool vorStufen = false>
MURV_RUMPF void oszillatorRumpf(Voice& v, const OszEingang& in, const OszVorlage& vl, float& l, float& r,
                                float* rl = nullptr, float* rr = nullptr)
{
    OszVorlauf o;
    oszVorlauf<avx, n>(v.phase, in, vl, o);
    OszZustand z(v);
    oszTraeger<avx, n, vorStufen>(v, z, in, vl, o, l, r, rl, rr);
    z.zurueck(v);
}

template <bool avx, int n>
MURV_RUMPF void rueckkopplungRumpf(Voice& v, const float* p, float inc, float& l, float& r)
{
    const double h = double(inc) / n;
    const float a = v.recoilA, R = v.recoilR, g = 3.0f * p[vrow::kRecoilDrive] + 1.0f, g04 = 0.4f * g;
    const float self1 = p[vrow::kRecoilSelf1], self2 = p[vrow::kRecoilSelf2];
    const float c12 = p[vrow::kRecoilCross12], c21 = p[vrow::kRecoilCross21];
    const double versatz = double(p[vrow::kRecoilPhase]), ratio = double(p[vrow::kRecoilRatio]);
    double* phase = v.phase;
    // Both phases of every step first (four steps at a time), apart from the
    // loop: phasen[i] holds step i's as the loop's four lanes take them.
    Welle4 phasen[16];
    {
        typedef int32_t Ganz4 __attribute__((vector_size(16)));
        const auto bruch4 = [](Doppel4 x) __attribute__((always_inline)) {
            const Doppel4 i = __builtin_convertvector(__builtin_convertvector(x, Ganz4), Doppel4);
            return x - wahl(x < i, i - 1.0, i);
        };
        const double h2 = h * ratio;
        for (int j = 0; j < n; j += 4) {
            const Doppel4 k = Doppel4{0, 1, 2, 3} + double(j);
            const Welle4 eins = __builtin_convertvector(bruch4(phase[0] + k * h), Welle4);
            const Welle4 zwei = __builtin_convertvector(bruch4(phase[1] + k * h2) + versatz, Welle4);
            // lanes 1, 2, 2, 1 of each step
            const Welle4 a = __builtin_shufflevector(eins, zwei, 0, 4, 1, 5);
            const Welle4 b = __builtin_shufflevector(eins, zwei, 2, 6, 3, 7);
            phasen[j] = __builtin_shufflevector(a, a, 0, 1, 1, 0);
            phasen[j + 1] = __builtin_shufflevector(a, a, 2, 3, 3, 2);
            phasen[j + 2] = __builtin_shufflevector(b, b, 0, 1, 1, 0);
            phasen[j + 3] = __builtin_shufflevector(b, b, 2, 3, 3, 2);
        }
        phase[0] = bruch(phase[0] + double(n) * h);
        phase[1] = bruch(phase[1] + double(n) * h2);
    }
    // The next step's phases from the low-pass written out, so that they
    // wait only on the clip of this step's sines. Four lanes: oscillator 1,
    // 2, 2, 1, so that each lane has its own sine and its partner's is one
    // swap away. A lane's own term and the cross term its clipped value gives
    // the partner are each divided by the clip divisor, so that the next
    // phases wait on a division, not a division and a product.
    const auto tausch = [](Welle4 x) __attribute__((always_inline)) { return __builtin_shufflevector(x, x, 1, 0, 3, 2); };
    const float e1 = 0.37f * self1, e2 = 0.37f * self2, q1 = 0.37f * c21, q2 = 0.37f * c12;
    const Welle4 eigen = {e1, e2, e2, e1}, quer = {q1, q2, q2, q1};
    const Welle4 eigenA = a * eigen, querA = a * quer;
    const Welle4 gEigen = g * ((1.0f - a) * eigen);
    const Welle4 gQuer = g * ((1.0f - a) * Welle4{q2, q1, q1, q2}); // what lane k's value adds to its partner
    float x[16] = {};
    Welle4 y = {v.recoilLow[0], v.recoilLow[1], v.recoilLow[1], v.recoilLow[0]};
    float mittel = v.recoilAvg, aus = v.recoilOut;
    const auto phasen4 = [&](int i) __attribute__((always_inline)) { return phasen[i]; };
    Welle4 arg = phasen4(0) + (eigen * y + quer * tausch(y));
    for (int i = 0; i < n; ++i) {
        Welle4 A, q;
        sin2piTeile(arg, A, q, std::bool_constant<avx>());
        const Welle4 teiler = weichTeiler(A, q, g04);
        if (i + 1 < n) {
            const Welle4 selbst = ((gEigen * A) * q) / teiler, partner = ((gQuer * A) * q) / teiler;
            arg = ((phasen4(i + 1) + (eigenA * y + querA * tausch(y))) + selbst) + tausch(partner);
        }
        // The clipped values themselves only feed the low-pass: divided last.
        const Welle4 c = ((g * A) * q) / teiler;
        y = c + a * (y - c);
        const float avg = 0.5f * (y[0] + y[1]);
        aus = avg - mittel + R * aus;
        mittel = avg;
        x[i] = aus;
    }
    v.recoilLow[0] = y[0];
    v.recoilLow[1] = y[1];
    v.recoilAvg = mittel;
    v.recoilOut = aus;
    int m = n;
    if (m == 16) {
        for (int i = 0; i < 8; ++i) x[i] = 0.5f * (x[2 * i] + x[2 * i + 1]);
        m = 8;
    }
    l = r = dezimiereEinfach(v.half2[0], v.half4[0], v.half8[0], x, m) * 0.68f;
}

#undef MURV_RUMPF
#pragma GCC diagnostic pop

// The two oscillator sources are built for the baseline and for AVX2 (the
// shapes of all steps run eight wide); one is chosen once. The file is built
// without contracted multiply-adds, so both loops give the same bits; the
// decimators sum as the plain filters do, a block's calls side by side.
#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define MURV_VARIANTEN 1
#endif

using Quelle = void (*)(Voice&, const float*, float, float&, float&);
template <bool avx>
inline __attribute__((always_inline)) void oszillatorJe(Voice& v, const float* p, float inc, float& l, float& r)
{
    const OszEingang in = oszEingang(v, p, inc);
    switch (Voice::oscillatorFactor(v.rate)) {
    case 8: oszillatorRumpf<avx, 8>(v, in, oszVorlage<8>(v, in), l, r); break;
    case 4: oszillatorRumpf<avx, 4>(v, in, oszVorlage<4>(v, in), l, r); break;
    case 2: oszillatorRumpf<avx, 2>(v, in, oszVorlage<2>(v, in), l, r); break;
    default: oszillatorRumpf<avx, 1>(v, in, oszVorlage<1>(v, in), l, r);
    }
}
// m samples of the oscillator source with the same inputs in one loop: the
// set-up is looked up once, and one sample's tail overlaps the next one's
// lead-in. The same operations as m single calls, so the same bits.
template <bool avx, int n>
inline __attribute__((always_inline)) void oszillatorVoraus(Voice& v, const OszEingang& eingang, int m, float* l,
                                                            float* r)
{
    const OszEingang in = eingang; // a copy of its own: nothing the loop stores can change it
    const OszVorlage& vl = oszVorlage<n>(v, in);
    // Each sample's prologue one sample early, so that it runs while the
    // carrier loop before it waits on its chain.
    OszVorlauf o[2];
    // The phases in registers meanwhile, as the carrier's state.
    double phase[4];
    std::copy(v.phase, v.phase + 4, phase);
    if (m > 0) oszVorlauf<avx, n>(phase, in, vl, o[0]);
    OszZustand z(v);
    if constexpr (n == 1) {
        for (int k = 0; k < m; ++k) {
            if (k + 1 < m) oszVorlauf<avx, n>(phase, in, vl, o[(k + 1) & 1]);
            oszTraeger<avx, n>(v, z, in, vl, o[k & 1], l[k], r[k]);
        }
    } else {
        // The decimators after the whole block, stage by stage.
        alignas(32) float xl[Voice::kVoraus * n], xr[Voice::kVoraus * n];
        float leer;
        for (int k = 0; k < m; ++k) {
            if (k + 1 < m) oszVorlauf<avx, n>(phase, in, vl, o[(k + 1) & 1]);
            oszTraeger<avx, n, true>(v, z, in, vl, o[k & 1], leer, leer, xl + k * n, xr + k * n);
        }
        dezimiereBlock(v.half2, v.half4, v.half8, xl, xr, n, m, l, r);
    }
    z.zurueck(v);
    std::copy(phase, phase + 4, v.phase);
}
using Block = void (*)(Voice&, const OszEingang&, int, float*, float*);
template <bool avx>
inline __attribute__((always_inline)) void oszillatorBlockJe(Voice& v, const OszEingang& in, int m, float* l, float* r)
{
    switch (Voice::oscillatorFactor(v.rate)) {
    case 8: oszillatorVoraus<avx, 8>(v, in, m, l, r); break;
    case 4: oszillatorVoraus<avx, 4>(v, in, m, l, r); break;
    case 2: oszillatorVoraus<avx, 2>(v, in, m, l, r); break;
    default: oszillatorVoraus<avx, 1>(v, in, m, l, r);
    }
}
template <bool avx>
inline __attribute__((always_inline)) void rueckkopplungJe(Voice& v, const float* p, float inc, float& l, float& r)
{
    switch (Voice::feedbackFactor(v.rate)) {
    case 16: rueckkopplungRumpf<avx, 16>(v, p, inc, l, r); break;
    case 8: rueckkopplungRumpf<avx, 8>(v, p, inc, l, r); break;
    case 4: rueckkopplungRumpf<avx, 4>(v, p, inc, l, r); break;
    default: rueckkopplungRumpf<avx, 2>(v, p, inc, l, r);
    }
}

void oszillatorBasis(Voice& v, const float* p, float inc, float& l, float& r) { oszillatorJe<false>(v, p, inc, l, r); }
void oszBlockBasis(Voice& v, const OszEingang& in, int m, float* l, float* r) { oszillatorBlockJe<false>(v, in, m, l, r); }
void rueckkopplungBasis(Voice& v, const float* p, float inc, float& l, float& r) { rueckkopplungJe<false>(v, p, inc, l, r); }
#ifdef MURV_VARIANTEN
__attribute__((target("arch=x86-64-v3"))) void oszillatorV3(Voice& v, const float* p, float inc, float& l, float& r)
{
    oszillatorJe<true>(v, p, inc, l, r);
}
__attribute__((target("arch=x86-64-v3"))) void oszBlockV3(Voice& v, const OszEingang& in, int m, float* l, float* r)
{
    oszillatorBlockJe<true>(v, in, m, l, r);
}
__attribute__((target("arch=x86-64-v3"))) void rueckkopplungV3(Voice& v, const float* p, float inc, float& l,
                                                               float& r)
{
    rueckkopplungJe<true>(v, p, inc, l, r);
}
#endif

bool mitV3()
{
#ifdef MURV_VARIANTEN
    __builtin_cpu_init();
    return __builtin_cpu_supports("x86-64-v3");
#else
    return false;
#endif
}

const bool kV3 = mitV3();
// Chosen at load time; only the tests choose again (waehleAvx2).
#ifdef MURV_VARIANTEN
Quelle kOszillator = kV3 ? oszillatorV3 : oszillatorBasis;
Block kOszBlock = kV3 ? oszBlockV3 : oszBlockBasis;
Quelle kRueckkopplung = kV3 ? rueckkopplungV3 : rueckkopplungBasis;
#else
Quelle kOszillator = oszillatorBasis;
Block kOszBlock = oszBlockBasis;
Quelle kRueckkopplung = rueckkopplungBasis;
#endif

} // namespace

bool Voice::waehleAvx2(bool erlaubt)
{
#ifdef MURV_VARIANTEN
    const bool v3 = erlaubt && kV3;
    kOszillator = v3 ? oszillatorV3 : oszillatorBasis;
    kOszBlock = v3 ? oszBlockV3 : oszBlockBasis;
    kRueckkopplung = v3 ? rueckkopplungV3 : rueckkopplungBasis;
    return v3;
#else
    (void)erlaubt;
    return false;
#endif
}

void Voice::oscillator(const float* p, float inc, float& l, float& r)
{
    settle();
    (kOszillator ? kOszillator : oszillatorBasis)(*this, p, inc, l, r);
}

namespace {

// The oscillator's running state between the voice and the snapshot of a
// block ahead, in either direction: one list, so that both stay complete.
template <class Von, class Nach>
void quellzustand(const Von& a, Nach& b)
{
    std::copy(a.phase, a.phase + 4, b.phase);
    b.oscLow = a.oscLow;
    b.foldPrevious = a.foldPrevious;
    b.foldPiece = a.foldPiece;
    b.foldPrimed = a.foldPrimed;
    // The decimators' rings as whole rows: a copy of each member one by one
    // is a scalar load and store per value.
    static_assert(std::is_trivially_copyable_v<Halfband2> && std::is_trivially_copyable_v<HalfbandFast>);
    static_assert(sizeof(a.half2) == sizeof(b.half2) && sizeof(a.half4) == sizeof(b.half4)
                  && sizeof(a.half8) == sizeof(b.half8));
    // The long stage's ring only once: its second copy is the first again.
    static_assert(std::is_standard_layout_v<Halfband2>);
    constexpr size_t kVorn = offsetof(Halfband2, ungerade) + 32 * sizeof(float);
    static_assert(offsetof(Halfband2, gerade) == 0 && kVorn <= offsetof(Halfband2, zaehler));
    for (int k = 0; k < 2; ++k) {
        std::memcpy(&b.half2[k], &a.half2[k], kVorn);
        if constexpr (std::is_same_v<Nach, Voice>)
            std::memcpy(b.half2[k].ungerade + 32, a.half2[k].ungerade, 32 * sizeof(float));
        b.half2[k].zaehler = a.half2[k].zaehler;
    }
    std::memcpy(b.half4, a.half4, sizeof b.half4);
    std::memcpy(b.half8, a.half8, sizeof b.half8);
}

} // namespace

void Voice::settleAhead()
{
    Voraus& b = voraus;
    const int k = b.stelle; // only called with a block pending
    b.laenge = b.stelle = 0;
    if (k == 0) return;
    // Back to the block's start, then the samples already taken once more.
    quellzustand(b, *this);
    const OszEingang in = {float(double(b.frequency) / rate), b.zeilen[3], b.zeilen[2], b.zeilen[1], b.zeilen[0],
                           b.morph, b.fold, b.index};
    float l[kVoraus], r[kVoraus];
    (kOszBlock ? kOszBlock : oszBlockBasis)(*this, in, k, l, r);
}

__attribute__((noinline)) void Voice::oscillatorAhead(const float* p, float& L, float& R)
{
    Voraus& b = voraus;
    if (vorausNehmen(p, L, R)) return;
    settle();
    const float inc = float(double(frequency) / rate);
    const int m = std::min(announced, int(kVoraus));
    announced = 0;
    if (m < 2) {
        (kOszillator ? kOszillator : oszillatorBasis)(*this, p, inc, L, R);
        return;
    }
    quellzustand(*this, b);
    b.zeilen[0] = p[vrow::kSymmetry];
    b.zeilen[1] = p[vrow::kRatio];
    b.zeilen[2] = p[vrow::kFeedback];
    b.zeilen[3] = p[vrow::kEnsemble];
    b.frequency = frequency;
    b.morph = morph;
    b.fold = fold;
    b.index = index;
    (kOszBlock ? kOszBlock : oszBlockBasis)(*this, oszEingang(*this, p, inc), m, b.l, b.r);
    b.laenge = m;
    b.stelle = 1;
    L = b.l[0];
    R = b.r[0];
}

void Voice::vorausBeginnen(const float* p)
{
    settle();
    Voraus& b = voraus;
    quellzustand(*this, b);
    b.zeilen[0] = p[vrow::kSymmetry];
    b.zeilen[1] = p[vrow::kRatio];
    b.zeilen[2] = p[vrow::kFeedback];
    b.zeilen[3] = p[vrow::kEnsemble];
    b.frequency = frequency;
    b.morph = morph;
    b.fold = fold;
    b.index = index;
}

void Voice::feedbackOscillator(const float* p, float inc, float& l, float& r)
{
    (kRueckkopplung ? kRueckkopplung : rueckkopplungBasis)(*this, p, inc, l, r);
}

void Voice::source(const float* p, const SampleView& sample, float& L, float& R)
{
    L = R = 0.0f;
    const float inc = float(double(frequency) / rate);
    if (sourceType == 1) {
        L = R = physicalModel(p);
        return;
    }
    if (sourceType == 3) {
        L = R = vocalTract(p);
        return;
    }
    if (sourceType == 4) {
        sampler(p, sample, L, R);
        return;
    }
    if (sourceType != 0 && sourceType != 2) return;
    if (sourceType == 0) oscillator(p, inc, L, R);
    else feedbackOscillator(p, inc, L, R);
    alignOscillator(L, R);
}

void Voice::alignRing(float& L, float& R)
{
    // Matches the decimation latency of the other sources at this rate.
    const int i = alignIndex & 31;
    align[0][i] = L;
    align[1][i] = R;
    L = align[0][(i + 16) & 31];
    R = align[1][(i + 16) & 31];
    alignIndex = (alignIndex + 1) & 31;
}

namespace {

// The string loop's cubic read, inlined into the loop that reads it three
// times per oversampled step.
inline __attribute__((always_inline)) float saiteLesen(const Voice& v, float d)
{
    const float* modelBuffer = v.modelBuffer;
    const int modelCount = v.modelCount, modelWrite = v.modelWrite;
    const int i = int(d);
    const float u = d - float(i);
    float x[4];
    if (i >= 2 && i + 2 <= modelCount) {
        // The four samples lie side by side but where the ring wraps among them.
        const int unten = (modelWrite - (i + 2)) & 0x7fff;
        if (unten <= 0x7fff - 3) {
            const float* q = modelBuffer + unten;
            for (int k = 0; k < 4; ++k) x[k] = q[3 - k];
        } else {
            for (int k = 0; k < 4; ++k) x[k] = modelBuffer[(modelWrite - (i - 1 + k)) & 0x7fff];
        }
    } else {
        for (int k = 0; k < 4; ++k) {
            // Only what this note has written counts; the buffer is never cleared.
            const int t = i - 1 + k;
            x[k] = t >= 1 && t <= modelCount ? modelBuffer[(modelWrite - t) & 0x7fff] : 0.0f;
        }
    }
    const float c1 = x[2] - x[0] * (1.0f / 3.0f) - x[1] * 0.5f - x[3] * (1.0f / 6.0f);
    const float c2 = (x[0] + x[2]) * 0.5f - x[1];
    const float c3 = (x[1] - x[2]) * 0.5f + (x[3] - x[0]) * (1.0f / 6.0f);
    return x[1] + u * (c1 + u * (c2 + u * c3));
}

} // namespace

float Voice::stringRead(float d) const { return saiteLesen(*this, d); }

float Voice::physicalModel(const float* p)
{
    const float r = float(rate);
    if (modelAlgorithm >= 0 && modelAlgorithm <= 2) {
        const float a = float(age);
        float e = 0.0f;
        switch (ganz(p[vrow::kModelExciter])) {
        case 0: e = rendered == 0 ? 1.0f : 0.0f; break;
        case 1:
            if (a < 0.01f) e = valueNoise(48000.0f * a, 0x51a39u) * std::exp(-460.0f * a) * 0.35f * 48000.0f / r;
            break;
        case 2:
            if (a < 0.037f) e = std::sin(float(kZweiPi) * 180.0f * a) * std::exp(-95.0f * a) * 0.09f * 48000.0f / r;
            break;
        default: break;
        }
        float sum = 0.0f;
        for (int i = 0; i < 8; ++i) {
            const float y = modeA1[i] * modeY1[i] + modeA2[i] * modeY2[i] + modeGain[i] * e;
            modeY2[i] = modeY1[i];
            modeY1[i] = y;
            sum += y;
        }
        return 0.48f * sum;
    }
    if (modelAlgorithm < 3 || modelAlgorithm > 5) return 0.0f;

    const int n = stringFactor(rate);
    const float fs = r * float(n), skala = 48000.0f / fs;
    const float D = stringLength, a = stringDamp, g = stringGain;
    const float pick = modelPick, strike = modelStrike;
    const float c = stringNoisePole;
    const float P2 = (0.82f * pick + 0.06f) * std::max(D - 1.0f, 0.0f) + 1.0f;
    const float P3 = 0.2896f * std::max(D - 1.0f, 0.0f) + 1.0f;
    const float P4 = std::max((0.7f * pick + 0.15f) * D, 1.0f);
    const bool bogen = modelAlgorithm == 4 && gateHeld;
    float out[4];
    for (int k = 0; k < n; ++k) {
        const float y = saiteLesen(*this, D);
        float exc = 0.0f;
        const float zeitpunkt = float(modelCount) * skala;
        if (float(modelCount) < D) {
            const float v = valueNoise(zeitpunkt, 0x2c917u);
            stringNoise = v + (stringNoise - v) * c;
            exc = std::sin((float(modelCount) + 0.5f) * 3.14159265f / D) * (0.65f * strike + 0.65f) * stringNoise;
        }
        float& s = stringLoop;
        s = y + (s - y) * a;
        if (bogen) {
            const float b = (0.6f * strike + 0.18f) - y;
            exc += (0.13f * b * std::exp(-5.0f * b * b) + 0.0085f * valueNoise(zeitpunkt, 0x91e43u)) * skala;
        }
        if (modelAlgorithm == 5) {
            const float q = saiteLesen(*this, P4);
            s = 0.8f * s + 0.2f * q / (1.0f + 0.4f * std::fabs(q));
        }
        // The guard keeps a runaway bow or extreme settings bounded.
        modelBuffer[modelWrite & 0x7fff] = std::clamp(s * g + exc, -2.5f, 2.5f);
        out[k] = 1.1f * (0.48f * (saiteLesen(*this, P2) - saiteLesen(*this, P3)) + y + 0.32f * exc);
        modelWrite = (modelWrite + 1) & 0x7fff;
        if (modelCount < 0x7fffffff) ++modelCount;
    }
    if (n == 4) {
        out[0] = half4[0].process(out[0], out[1]);
        out[1] = half4[0].process(out[2], out[3]);
    }
    if (n >= 2) return half2[0].process(out[0], out[1]);
    if (rate >= 80000.0 && rate <= 120000.0) {
        const int i = alignIndex & 31;
        align[0][i] = out[0];
        out[0] = align[0][(i + 5) & 31]; // 27 entries back
        alignIndex = (alignIndex + 1) & 31;
    }
    return out[0];
}

float Voice::vocalTract(const float* p)
{
    const float d = std::clamp(frequency / 88000.0f, 0.000001f, 0.45f), id = 1.0f / d;
    const int art = ganz(p[vrow::kMouthExciter]);
    const float voiced = p[vrow::kVoiced], breath = p[vrow::kBreath], lips = p[vrow::kLips];
    const float lippe = -(0.52f + 0.28f * (1.0f - lips));
    tractStep += 44000.0 / rate;
    while (tractStep >= 1.0) {
        tractStep -= 1.0;
        random = xorshift(random);
        const float nz = 2.0f * einheit(random) - 1.0f;
        float ex[2];
        const double ph[2] = {phase[0], bruch(phase[0] + double(d))};
        phase[0] = bruch(ph[1] + double(d));
        for (int k = 0; k < 2; ++k) {
            const float x = float(ph[k]);
            switch (art) {
            case 0: {
                const float gl = x < 0.62f ? 0.5f - 0.5f * std::cos(float(kZweiPi) * x / 0.62f)
                                           : -0.35f * std::sin(3.14159265f * (x - 0.62f) / 0.38f);
                const float x2 = float(bruch(double(x) + 1.0 - 0.62));
                ex[k] = gl - 2.8935f * d * (welleBlamp(x, d, id) + welleBlamp(x2, d, id)) - 0.24f;
                break;
            }
            case 1: ex[k] = 0.43f * nz; break;
            case 2: {
                const float x2 = float(bruch(double(x) + 1.0 - 0.28));
                ex[k] = (x < 0.28f ? 0.72f : -0.28f) + 0.49f * (welleBlep(x, d, id) - welleBlep(x2, d, id));
                break;
            }
            default: ex[k] = 0.0f;
            }
        }
        const float e = half2[0].process(ex[0], ex[1]);
        const float u = e * voiced + nz * breath * 0.5f;
        float R[22], L[22];
        R[0] = 0.34f * u + 0.64f * tractLeft[0];
        for (int i = 0; i < 21; ++i) {
            // Every junction scatters the waves of the previous step, only the
            // glottis end already carries this step's input.
            const float ri = i == 0 ? R[0] : tractRight[i];
            const float w = tractK[i] * (ri + tractLeft[i + 1]);
            R[i + 1] = 0.989f * (ri - w);
            L[i] = 0.989f * (tractLeft[i + 1] + w);
        }
        L[21] = lippe * R[21];
        std::copy(R, R + 22, tractRight);
        std::copy(L, L + 22, tractLeft);
        tractLast = R[21];
        tractRing[tractIndex & 31] = R[21];
        tractIndex = (tractIndex + 1) & 31;
    }
    const float tau = float(tractStep);
    float sw = 0.0f, sum = 0.0f;
    for (int i = 0; i < 16; ++i) {
        const float w = kernel(std::fabs(tau - float(i - 7)));
        sw += w;
        sum += w * tractRing[(tractIndex + 16 + i) & 31];
    }
    return sw > 0.00000001f ? 2.4f * sum / sw : 2.4f * tractLast;
}

void Voice::sampleRead(const SampleView& smp, double position, float k, float& l, float& r) const
{
    const int64_t F = smp.frames - 1;
    position = std::clamp(position, 0.0, double(F));
    const double half = 8.0 * double(k);
    const int64_t j0 = int64_t(std::ceil(position - half)), j1 = int64_t(std::floor(position + half));
    const float* right = smp.right ? smp.right : smp.left;
    // Table steps per frame of distance; the taps walk the table linearly.
    const float schritt = 256.0f / k;
    const float d0 = float(position - double(j0));
    float sw = 0.0f, sl = 0.0f, sr = 0.0f;
    const bool innen = j0 >= 0 && j1 <= F;
    for (int64_t j = j0; j <= j1; ++j) {
        const float x = std::fabs(d0 - float(j - j0)) * schritt;
        if (x > 2047.0f) continue;
        const int i = int(x);
        const float w = kKern.t[i] + (kKern.t[i + 1] - kKern.t[i]) * (x - float(i));
        const size_t f = innen ? size_t(j) : size_t(std::clamp<int64_t>(j, 0, F));
        sw += w;
        sl += w * smp.left[f];
        sr += w * right[f];
    }
    if (sw > 0.00000001f) {
        l = sl / sw;
        r = sr / sw;
    } else {
        l = r = 0.0f;
    }
}

void Voice::sampler(const float* p, const SampleView& smp, float& l, float& r)
{
    l = r = 0.0f;
    // A sample without a usable rate of its own cannot be pitched: treated as empty.
    if (!smp.left || smp.frames < 2 || !(smp.rate > 0.0)) {
        off(0.5f, true);
        return;
    }
    const double F = double(smp.frames - 1);
    const double lo = F * double(std::min(sampleStart, sampleEnd)), hi = F * double(std::max(sampleStart, sampleEnd));
    const double length = hi - lo;
    const bool reverse = p[vrow::kSampleReverse] > 0.5f;
    const int mode = ganz(p[vrow::kSampleMode]);
    if (rendered == 0) {
        if (generated && p[vrow::kSampleGrain] >= 0.5f)
            playPosition = lo + double(object.pos.x) * length +
                           (2.0 * double(noteRandom[0]) - 1.0) * double(p[vrow::kSampleSpray]) * smp.rate;
        else
            playPosition = reverse ? hi : lo;
        playPosition = std::clamp(playPosition, lo, hi);
    }
    double step = sampleSpeed * smp.rate / rate;
    if (reverse) step = -step;
    if (length < 1.0) {
        off(0.5f, true);
        return;
    }
    const double X = std::min(0.45 * length, double(p[vrow::kSampleCrossfade]) * smp.rate);
    if (playPosition > hi || playPosition < lo) {
        if (mode != 2) {
            off(0.5f, true);
            return;
        }
        const double span = std::max(length - X, 1.0);
        if (!reverse) playPosition = playPosition < lo ? lo : lo + X + std::fmod(playPosition - hi, span);
        else playPosition = playPosition > hi ? hi : hi - X - std::fmod(lo - playPosition, span);
    }
    const float k = std::clamp(float(std::fabs(step)) / 0.96f, 1.0f, 24.0f);
    sampleRead(smp, playPosition, k, l, r);
    const double dist = reverse ? playPosition - lo : hi - playPosition;
    if (X > 1.0 && dist < X) {
        const float w = 1.0f - std::min(float(dist / X), 1.0f);
        if (mode == 2) {
            float l2, r2;
            sampleRead(smp, reverse ? hi - X + dist : lo + X - dist, k, l2, r2);
            l += (l2 - l) * w;
            r += (r2 - r) * w;
        } else {
            l *= 1.0f - w;
            r *= 1.0f - w;
        }
    }
    playPosition += step;
}

namespace {

// The voice filter's two channels side by side in one vector: each lane does
// exactly what SVF::sample does for its channel.
// With ruhen, the divisor is kept once the glide has come to rest (a voice
// rendering alone, where the settings stay for long); without, it is worked
// out as always and the rest is forgotten, so that both may take turns on
// one voice.
template <bool ruhen>
inline __attribute__((always_inline)) void filterPair(Voice::FilterPaar& f, int mode, float& L, float& R)
{
    typedef float Paar __attribute__((vector_size(16)));
    typedef int32_t PaarMaske __attribute__((vector_size(16)));
    const auto lade = [](const float* x) __attribute__((always_inline)) {
        double d; // one 8-byte load
        std::memcpy(&d, x, sizeof d);
        typedef double Doppel2 __attribute__((vector_size(16)));
        const Doppel2 v = {d, 0.0};
        Paar p;
        std::memcpy(&p, &v, sizeof p);
        return p;
    };
    const auto lege = [](float* x, Paar v) __attribute__((always_inline)) { std::memcpy(x, &v, 2 * sizeof(float)); };
    const Paar s1 = lade(f.s1), s2 = lade(f.s2), g0 = lade(f.g), ziel = lade(f.ziel);
    const Paar gleiten = lade(f.gleiten), k = lade(f.k);
    const Paar x = {L, R, 0.0f, 0.0f};
    const PaarMaske neu = (g0 < 0.0f) | ((s1 == 0.0f) & (s2 == 0.0f));
    const auto keine = [](PaarMaske m) __attribute__((always_inline)) {
        uint64_t q;
        std::memcpy(&q, &m, sizeof q); // lanes 0 and 1
        return q == 0;
    };
    Paar g, teiler;
    if (!ruhen) {
        g = neu ? ziel : g0 + gleiten * (ziel - g0);
        teiler = 1.0f + g * (g + k);
        f.ruht = false;
        lege(f.g, g);
    } else if (f.ruht && keine(neu)) {
        g = g0;
        teiler = lade(f.teiler);
    } else {
        g = neu ? ziel : g0 + gleiten * (ziel - g0);
        teiler = 1.0f + g * (g + k);
        // At rest where neither lane took its target afresh nor moved.
        PaarMaske gb, g0b;
        std::memcpy(&gb, &g, sizeof gb);
        std::memcpy(&g0b, &g0, sizeof g0b);
        f.ruht = keine(neu | (gb != g0b));
        lege(f.teiler, teiler);
        lege(f.g, g);
    }
    const Paar band = (s1 + g * (x - s2)) / teiler;
    const Paar low = s2 + g * band;
    lege(f.s1, 2.0f * band - s1);
    lege(f.s2, 2.0f * low - s2);
    Paar y;
    switch (mode) {
    case 0: y = low; break;
    case 1: y = band; break;
    case 2: y = x - k * band - low; break;
    default: y = x - k * band;
    }
    L = y[0];
    R = y[1];
}

// The output stage, also inlined into render.
template <bool ruhen = false>
inline __attribute__((always_inline)) void ausgangsstufe(Voice& v, const float* p, float L, float R, float& left,
                                                         float& right)
{
    Voice::FilterPaar& filter = v.filter;
    Envelope& amp = v.amp;
    const float sampleStep = v.sampleStep, ampSustain = v.ampSustain;
    if (v.sourceType == 0 || v.sourceType == 4) filterPair<ruhen>(filter, ganz(p[vrow::kFilter]), L, R);
    float env;
    if (amp.stage == Envelope::kSustain) { // what advance does there, without the call
        amp.time += double(sampleStep);
        env = amp.level = ampSustain;
    } else {
        env = amp.advance(sampleStep, 0.0f, v.ampAttack, v.ampDecay, ampSustain, v.ampRelease, 0);
    }
    float& levelSmooth = v.levelSmooth;
    if (v.rendered == 0) levelSmooth = v.level;
    else levelSmooth += (v.level - levelSmooth) * v.levelGlide;
    float out[2] = {L * env * levelSmooth * v.panLeft, R * env * levelSmooth * v.panRight};
    if (v.crossfadeLeft > 0) {
        const float t = float(v.crossfadeLeft) / float(v.crossfadeLength);
        --v.crossfadeLeft;
        out[0] += (v.heldOut[0] - out[0]) * t;
        out[1] += (v.heldOut[1] - out[1]) * t;
    }
    left += out[0];
    right += out[1];
    v.lastOut[0] = out[0];
    v.lastOut[1] = out[1];
    if (v.rendered < 0x7fffffff) ++v.rendered; // only "has it rendered" matters
    v.age += v.sampleTime;
    if (amp.stage == Envelope::kFinished) v.active = false;
}

} // namespace

void Voice::renderSource(const float* p, float L, float R, float& left, float& right)
{
    ausgangsstufe(*this, p, L, R, left, right);
}

// render apart from a sample taken from the block ahead.
__attribute__((noinline)) void Voice::renderSlow(const float* p, const SampleView& sample, float& left, float& right)
{
    float L, R;
    if (sourceType == 0) {
        // The oscillator source without the detour through source().
        oscillatorAhead(p, L, R);
        alignOscillator(L, R);
    } else if (sourceType == 2) {
        feedbackOscillator(p, float(double(frequency) / rate), L, R);
        alignOscillator(L, R);
    } else {
        source(p, sample, L, R);
    }
    ausgangsstufe<true>(*this, p, L, R, left, right);
}

void Voice::render(const float* p, const SampleView& sample, float& left, float& right)
{
    if (!active) return;
    float L, R;
    // The usual case first, with nothing else in the way.
    if (sourceType == 0 && amp.stage == Envelope::kSustain && !alignsOscillator() &&
        vorausNehmen(p, L, R)) {
        ausgangsstufe<true>(*this, p, L, R, left, right);
        return;
    }
    renderSlow(p, sample, left, right);
}

} // namespace murv
