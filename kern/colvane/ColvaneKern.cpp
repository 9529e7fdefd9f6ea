/*
 * Turns notes, key and tempo, sidechain audio and presets into the pitch, voice and loop state of
 * the engine. Setters put parameters and scale steps in atomics, while the lattice gains, pins and
 * fit label change under gitterMutex. A preset or an accepted fit raises pendingPresetReset, and
 * the next note clears the loops before it does anything else. A note-on then finds its frequency,
 * picks a voice, sets up the partial glide from the note before and drives two feedback loops, the
 * global one and the voice's own. leeren returns the running state to a fixed start but leaves
 * parameters, lattice and scale alone.
 */
#include "ColvaneKern.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qivcolvane {

#include "ColvaneTabellen.inc"

namespace {

constexpr float kZweiPi = 6.28318530717958647692f;

// Lattice preset 3: bands 4..23.
constexpr float kGitterTyp3[20] = { 2.7176242f, 4.3916793f, 3.8493137f, 3.3997517f, 4.7253914f, 2.1820722f,
                                    5.287686f,  0.8194905f, 5.4988613f, 0.59750336f, 5.34489f,  1.974821f,
                                    4.836f,     3.221012f,  4.005983f,  4.2533007f, 2.909955f, 5.0031686f,
                                    1.6206857f, 5.420804f };

// The argument order matters for NaN: max(lo, NaN) gives lo, so a NaN comes out as the lower
// bound. With the arguments of both calls swapped it would pass through.
float klemme(float x, float lo, float hi) { return std::min(hi, std::max(lo, x)); }

// One of the three loop rules at note-on, for the global loop or a slot's.
void treibeSchleife(float drive, float K, float H, float F, float R, float& level, bool& latched, float& fury)
{
    // At or above the trip point K the level can rise but not fall. Fury is lifted to at least F
    // at the moment of latching, not again while the latch stays set.
    if (drive >= K) {
        level = std::max(drive, level);
        if (!latched) {
            latched = true;
            fury = std::max(F, fury);
        }
    } else if (latched && H > 0.04f) {
        // A latched loop whose drive has dropped below K is held at R or higher, which keeps it
        // sounding through softer notes. With H at 0.04 or less there is no hold and the rule
        // below applies.
        level = std::max(R, level);
    } else {
        // Without a hold, each note takes the level down to 55 percent at most: level 0.8 and
        // drive 0.3 give max(0.3, 0.44) = 0.44. The latch itself is not cleared here.
        level = std::max(drive, 0.55f * level);
    }
}

} // namespace

std::array<float, kAnzahlParam> colvaneStartParams()
{
    std::array<float, kAnzahlParam> a {};
    for (int k = 0; k < kAnzahlParam; ++k) a[k] = kParamInfos[k].start;
    return a;
}

int colvanePresetCount() { return kAnzahlPresets; }

// An index out of range gives the first or last preset, so the table needs at least one row.
const PresetZeile& colvanePreset(int i) { return kPresets[std::clamp(i, 0, kAnzahlPresets - 1)]; }

const std::array<ScaleBuiltin, kAnzahlFallback>& fallbackScales()
{
    // Steps are cents above the root, ascending and below the period. The arrays are static
    // because the table keeps pointers to them, and each count in the table must match its array's
    // length, since loaders read that many steps.
    static constexpr float dur[] = { 0, 200, 400, 500, 700, 900, 1100 };
    static constexpr float moll[] = { 0, 200, 300, 500, 700, 800, 1000 };
    static constexpr float dorisch[] = { 0, 200, 300, 500, 700, 900, 1000 };
    static constexpr float phrygisch[] = { 0, 100, 300, 500, 700, 800, 1000 };
    static constexpr float hijaz[] = { 0, 100, 400, 500, 700, 800, 1000 };
    static constexpr float lydisch[] = { 0, 200, 400, 600, 700, 900, 1100 };
    static constexpr float harmMoll[] = { 0, 200, 300, 500, 700, 800, 1100 };
    static constexpr float pelog[] = { 0, 120, 270, 670, 790 };
    static constexpr float edo7[] = { 0, 171.4f, 342.9f, 514.3f, 685.7f, 857.1f, 1028.6f };
    static constexpr float bohlen[] = { 0, 146.3f, 292.6f, 438.9f, 585.2f, 731.5f, 877.8f,
                                        1024.1f, 1170.4f, 1316.7f, 1463, 1609.3f, 1755.6f };
    static const std::array<ScaleBuiltin, kAnzahlFallback> skalen = { {
        { "MAJOR", 1200, dur, 7 },
        { "MINOR", 1200, moll, 7 },
        { "DORIAN", 1200, dorisch, 7 },
        { "PHRYGIAN", 1200, phrygisch, 7 },
        { "HIJAZ", 1200, hijaz, 7 },
        { "LYDIAN", 1200, lydisch, 7 },
        { "HARM MIN", 1200, harmMoll, 7 },
        { "PELOG", 1200, pelog, 5 },
        { "7-EDO", 1200, edo7, 7 },
        { "BOHLEN-P", 1902, bohlen, 13 },
    } };
    return skalen;
}

ColvaneKern::ColvaneKern(bool registerMts, const MtsKlientBibliothek& mts)
{
    std::fill(std::begin(gitterGain), std::end(gitterGain), 1.0f);
    // Zeroing every slot first gives the steps beyond the major scale's seven a defined value.
    for (int k = 0; k < kMaxStufen; ++k) scCents[k].store(0.0f, std::memory_order_relaxed);
    const auto& dur = fallbackScales()[0];
    for (int k = 0; k < dur.count; ++k) scCents[k].store(dur.steps[k], std::memory_order_relaxed);
    if (registerMts) mtsClient = MTS_RegisterClient(mts);
    const PresetZeile& z = kPresets[0];
    for (int k = 0; k < kAnzahlParam; ++k)
        params[k].store(klemme(z.werte[k], kParamInfos[k].min, kParamInfos[k].max), std::memory_order_relaxed);
    // -1.2 dB is a factor of about 0.871.
    presetTrimLin.store(std::pow(10.0f, -1.2f / 20.0f));
    {
        std::lock_guard<std::mutex> l(gitterMutex);
        std::fill(std::begin(gitterDb), std::end(gitterDb), 0.0f);
        std::fill(std::begin(gitterPin), std::end(gitterPin), uint8_t(0));
        fitState = 0;
        fitLabel.clear();
        fitFine.store(0.0f);
    }
    leeren();
}

ColvaneKern::~ColvaneKern()
{
    if (mtsClient) {
        MTS_DeregisterClient(mtsClient);
        mtsClient = nullptr;
    }
}

const qivtarn::ParamInfo& ColvaneKern::paramInfo(int i) const
{
    return kParamInfos[std::clamp(i, 0, kAnzahlParam - 1)];
}

bool ColvaneKern::istGanz(int i) const
{
    // The numbers are positions in the parameter table, so reordering that table means changing
    // this list too.
    switch (i) {
    case 0: case 14: case 17: case 19: case 24: case 27: case 31: case 32: return true;
    default: return false;
    }
}

void ColvaneKern::setzeParam(int index, float value)
{
    // The cast turns a negative index into a huge one, so a single comparison rejects both ends.
    // paramInfo differs: it clamps a bad index to the nearest row.
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(kAnzahlParam)) return;
    // A NaN would pass the clamp and reach every voice.
    if (!std::isfinite(value)) return;
    const auto& r = kParamInfos[index];
    params[index].store(klemme(value, r.min, r.max), std::memory_order_relaxed);
}

void ColvaneKern::ladePreset(int i)
{
    const PresetZeile& z = colvanePreset(i);
    for (int k = 0; k < kAnzahlParam; ++k)
        params[k].store(klemme(z.werte[k], kParamInfos[k].min, kParamInfos[k].max), std::memory_order_relaxed);
    presetTrimLin.store(std::pow(10.0f, z.trimDb / 20.0f));
    // This call locks gitterMutex itself. The mutex is not recursive, so the block below must take
    // its own lock afterwards and not enclose this call.
    applyLatticePreset(z.gitter);
    {
        std::lock_guard<std::mutex> l(gitterMutex);
        fitState = 0;
        fitLabel.clear();
        fitFine.store(0.0f);
    }
    // Raised last, so a note that consumes the flag also sees the preset values stored before it.
    pendingPresetReset.store(true);
}

void ColvaneKern::setzePresetTrimLin(float g)
{
    // Dropped here because the clamp would turn a NaN into 0.25, a cut of about 12 dB, instead of
    // keeping the present trim.
    if (std::isnan(g)) return;
    presetTrimLin.store(klemme(g, 0.25f, 4.0f));
}

void ColvaneKern::applyLatticePreset(int type)
{
    std::lock_guard<std::mutex> l(gitterMutex);
    // Clearing gains and pins first means that types 1 to 4 need to write just the bands they
    // change, and any other type gives a flat lattice without pins.
    std::fill(std::begin(gitterDb), std::end(gitterDb), 0.0f);
    std::fill(std::begin(gitterPin), std::end(gitterPin), uint8_t(0));
    switch (type) {
    case 1:
        for (int b = 2; b <= 22; b += 2) gitterDb[b] = 4.5f;
        for (int b = 3; b <= 23; b += 2) gitterDb[b] = -11.0f;
        break;
    case 2:
        for (int b = 2; b <= 7; ++b) gitterDb[b] = -6.5f;
        for (int b = 8; b <= 17; ++b) gitterDb[b] = 3.5f;
        break;
    case 3:
        // kPartials must be exactly 24: the table has 20 values for the bands from 4 up, and type
        // 1 writes band 23.
        for (int b = 4; b < kPartials; ++b) gitterDb[b] = kGitterTyp3[b - 4];
        break;
    case 4:
        for (int b : { 2, 3, 5, 7, 11 }) {
            gitterDb[b] = 3.5f;
            gitterPin[b] = 1;
        }
        break;
    default: break;
    }
}

void ColvaneKern::setzeGitterDb(const std::array<float, kPartials>& db)
{
    std::lock_guard<std::mutex> l(gitterMutex);
    // A NaN entry leaves that band's gain as it was; the others are limited to -18..12 dB. Pins
    // are not touched.
    for (int k = 0; k < kPartials; ++k)
        if (!std::isnan(db[k])) gitterDb[k] = klemme(db[k], -18.0f, 12.0f);
}

void ColvaneKern::setzeFitStatus(int s)
{
    std::lock_guard<std::mutex> l(gitterMutex);
    fitState = s;
    if (s == 0) {
        fitLabel.clear();
        fitFine.store(0.0f);
    }
}

void ColvaneKern::uebernehmeFitGitter(const std::array<float, kPartials>& db, const std::array<uint8_t, kPartials>& pins,
                                      float fine, const std::string& label)
{
    // Gains, pins, label and state change under one lock, so whoever reads them under gitterMutex
    // never gets half of an old fit and half of a new one. The gains are copied without the clamp
    // of setzeGitterDb.
    std::lock_guard<std::mutex> l(gitterMutex);
    std::copy(db.begin(), db.end(), gitterDb);
    std::copy(pins.begin(), pins.end(), gitterPin);
    // Unity gain, so the trim of the preset loaded before does not colour the fitted sound.
    presetTrimLin.store(1.0f);
    fitFine.store(fine);
    fitLabel = label;
    fitState = 2;
    pendingPresetReset.store(true);
}

void ColvaneKern::vorbereiten(int) { leeren(); }

void ColvaneKern::leeren()
{
    // A waiting reset can be dropped, because the clearing below also covers the loop levels and
    // latches.
    pendingPresetReset.store(false);
    lastDrive = wheelSemis = pressure = 0.0f;
    hasPrevNote = false;
    // The fixed seed makes every reset give the same phases and jitter. It must not be 0, a state
    // nextRand could never leave.
    rngState = 0x13579BDFu;
    // Drops whatever is queued by moving the tail up to the head. The head is not written here.
    __atomic_store_n(&uiTail, __atomic_load_n(&uiHead, __ATOMIC_ACQUIRE), __ATOMIC_RELEASE);
    loopFury = 0.0f;
    // The followers must be exactly 0, as that is the state in which eingang can skip silent
    // input.
    scLevel = scSlow = scDiff = scPrev = scAmount = scTransient = 0.0f;
    loopLevel = loopGate = 0.0f;
    loopLatched = false;
    dcL = dcR = dcXL = dcXR = 0.0f;
    lfoPhase = 0.0;
    lfoValue = lfoHold = 0.0f;
    lfoColor = lfoVowel = lfoDamp = 0.0f;
    beatPos = 0.0;
    lfoRand = 0x2545F491u;
    tickCountdown = 0;
    std::fill(std::begin(choL), std::end(choL), 0.0f);
    std::fill(std::begin(choR), std::end(choR), 0.0f);
    choIdx = 0;
    choPhase = 0.0;
    std::fill(std::begin(revAp1), std::end(revAp1), 0.0f);
    std::fill(std::begin(revAp2), std::end(revAp2), 0.0f);
    revAp1Idx = revAp2Idx = 0;
    for (auto& l : revLinie) std::fill(std::begin(l), std::end(l), 0.0f);
    std::fill(std::begin(revIdx), std::end(revIdx), 0);
    std::fill(std::begin(revDaempf), std::end(revDaempf), 0.0f);
    revPhase = 0.0;
    for (VoiceState& v : voices) {
        v = VoiceState {};
        // This draw order fixes the phases a reset produces.
        v.phaseA[0] = (nextRand() * 0.5 + 0.5) * kZweiPi;
        v.phaseB[0] = (nextRand() * 0.5 + 0.5) * kZweiPi;
        v.phaseA[1] = (nextRand() * 0.5 + 0.5) * kZweiPi;
        v.phaseB[1] = (nextRand() * 0.5 + 0.5) * kZweiPi;
        for (int k = 2; k < kPartials; ++k) {
            v.phaseA[k] = (nextRand() * 0.5 + 0.5) * kZweiPi;
            v.phaseB[k] = (nextRand() * 0.5 + 0.5) * kZweiPi;
            v.partialJitter[k] = 1.35f * nextRand();
        }
    }
    // The multiplier is odd, so each voice gets a different product and no two voices start with
    // the same noise seed.
    for (int i = 0; i < kStimmen; ++i) voices[i].rausch = 0x2545F491u ^ (0x9E3779B9u * static_cast<uint32_t>(i + 1));
}

bool ColvaneKern::applyPendingPresetReset()
{
    // The exchange reads and clears the flag in one step, so a request is handled once, and one
    // that arrives afterwards waits for the next call.
    const bool war = pendingPresetReset.exchange(false);
    if (war) settleLoops();
    return war;
}

void ColvaneKern::settleLoops()
{
    // Levels and latches go, but fury, gates and pitches stay, so sounding voices are not cut off.
    loopLevel = 0.0f;
    loopLatched = false;
    for (VoiceState& v : voices) {
        v.loopLevel = 0.0f;
        v.loopLatched = false;
    }
}

float ColvaneKern::nextRand()
{
    // A 32-bit xorshift whose state is read as a signed number and scaled to -1..1: 0x40000000
    // gives 0.5 and 0x80000000 gives -1.
    uint32_t x = rngState;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    rngState = x;
    return static_cast<float>(static_cast<int32_t>(x) * (1.0 / 2147483648.0));
}

float ColvaneKern::voiceColor(const VoiceState& v, float base) const
{
    float c = base + lfoColor;
    const float amount = param(P_ENV_AMOUNT);
    if (amount != 0.0f) {
        const float a = param(P_ENV_ATTACK) * 0.001f;
        const float t = v.age;
        // The envelope climbs linearly to 1 during the attack, then falls exponentially with a
        // time constant of at least 20 ms. An amount of 50 thus adds 50 x 1 x 0.006 = 0.3 at the
        // peak. With zero attack it starts at 1.
        const float e = t < a ? t / std::max(0.0001f, a)
                              : std::exp(-(t - a) / std::max(0.02f, param(P_ENV_DECAY) * 0.001f));
        c += amount * e * 0.006f;
    }
    return klemme(c, 0.0f, 1.0f);
}

// ---- key, scale, transport, sidechain

void ColvaneKern::ladeFallback(int index)
{
    const ScaleBuiltin& s = fallbackScales()[std::clamp(index, 0, kAnzahlFallback - 1)];
    scPeriod.store(s.period, std::memory_order_relaxed);
    for (int k = 0; k < s.count; ++k) scCents[k].store(s.steps[k], std::memory_order_relaxed);
    // The count is stored after period and steps, with release order: a reader that loads this
    // count with acquire also sees them. The change counter comes last and makes memos held by
    // callers of nearestScaleDeltaCents stale.
    scCount.store(s.count, std::memory_order_release);
    skalaStand.fetch_add(1, std::memory_order_acq_rel);
}

void ColvaneKern::setzeFolge(bool follow, int root, int scaleIndex)
{
    folgt = follow;
    scRoot = std::clamp(root, 0, 11);
    // A scale index out of range keeps the earlier choice.
    if (scaleIndex >= 0 && scaleIndex < kAnzahlFallback) fbScale = scaleIndex;
    if (!follow) {
        // Forgetting the bus scale makes the next setzeTonart count as a change, even if it brings
        // the same key as before.
        hatBusSkala = false;
        ladeFallback(fbScale);
        skalaNeu.store(true, std::memory_order_release);
    }
}

void ColvaneKern::setzeTonart(int root, const float* cents, int count, float period, double a4)
{
    int r = root % 12;
    // The remainder of a negative root is negative in C++: -1 becomes 11.
    if (r < 0) r += 12;
    const float p = period > 100.0f ? period : 1200.0f;
    const int n = std::clamp(count, 1, kMaxStufen);
    // This comparison has to run before the stores below overwrite the old values. Differences up
    // to half a cent count as equal, so a repeated key is stored again but does not raise
    // skalaNeu.
    bool gleich = hatBusSkala && r == scRoot && n == scCount.load(std::memory_order_relaxed)
                  && std::fabs(p - scPeriod.load(std::memory_order_relaxed)) <= 0.5f;
    if (gleich && cents)
        for (int i = 0; i < n && gleich; ++i)
            gleich = std::fabs(cents[i] - scCents[i].load(std::memory_order_relaxed)) <= 0.5f;
    hatBusSkala = true;
    scRoot = r;
    a4Hz = (a4 > 250.0 && a4 < 650.0) ? static_cast<float>(a4) : 440.0f;
    scPeriod.store(p, std::memory_order_relaxed);
    if (cents)
        for (int i = 0; i < n; ++i) scCents[i].store(cents[i], std::memory_order_relaxed);
    scCount.store(n, std::memory_order_release);
    skalaStand.fetch_add(1, std::memory_order_acq_rel);
    if (!gleich) skalaNeu.store(true, std::memory_order_release);
}

void ColvaneKern::setzeTransport(bool playing, double tempo, double position, double)
{
    laeuft = playing;
    beatPos = position;
    // A tempo outside 20..400, or NaN, keeps the last good one, which the synced cascade in note
    // divides by.
    if (tempo > 20.0 && tempo < 400.0) tempoBpm = tempo;
}

void ColvaneKern::eingang(const float* left, const float* right, int n)
{
    if (!left || n <= 0) return;
    // Silence on followers at rest leaves every one of them at 0: only the
    // check runs (an instrument first in the chain hears nothing).
    bool ruht = scPrev == 0.0f && scDiff == 0.0f && scLevel == 0.0f && scSlow == 0.0f;
    if (ruht) {
        int laut = 0; // anything but ±0, NaN too
        for (int i = 0; i < n; ++i) laut |= !(left[i] == 0.0f);
        if (right)
            for (int i = 0; i < n; ++i) laut |= !(right[i] == 0.0f);
        ruht = laut == 0;
    }
    for (int i = 0; i < n && !ruht; ++i) {
        const float x = right ? (left[i] + right[i]) * 0.5f : left[i];
        const float d = std::fabs(x - scPrev);
        // Both followers rise quickly and fall slowly: scDiff tracks sample-to-sample change and
        // scLevel the magnitude, which fades with a time constant of about 555 samples.
        if (d > scDiff) scDiff += (d - scDiff) * 0.06f;
        else scDiff *= 0.998f;
        const float a = std::fabs(x);
        if (a > scLevel) scLevel += (a - scLevel) * 0.08f;
        else scLevel *= 0.9982f;
        // The slow average lags far behind scLevel; the gap between them marks a fresh hit.
        scSlow += (a - scSlow) * 0.0006f;
        scPrev = x;
    }
    // The second term rewards onsets. At level 0.2 a fresh hit with scSlow near 0 gives 0.286 +
    // 0.308 = 0.594, while a steady sound with scSlow at 0.2 gives about 0.332.
    const float amt = 0.65f * 2.2f * scLevel + 0.55f * 2.8f * std::max(0.0f, scLevel - 0.85f * scSlow);
    scAmount = amt > 0.0f ? std::min(1.2f, amt) : 0.0f;
    // The floor of 0.015 keeps faint noise from looking like a strong transient: a change of 0.006
    // at level 0.002 gives 0.4 and not 3.
    const float tr = scDiff / std::max(0.015f, scLevel);
    scTransient = tr > 0.0f ? std::min(1.5f, tr) : 0.0f;
}

// ---- pitch

float ColvaneKern::scaleDelta(float c, float P, int n) const
{
    // The periods below and above are searched too, so a pitch just under the root finds it: in
    // major, 1190 cents gives +10 to the next root, not -90 to the seventh. On a tie the lower
    // candidate found first wins, and n = 0 returns 0.
    float best = 0.0f, bestAbs = 1e30f;
    for (int kopie = -1; kopie <= 1; ++kopie)
        for (int i = 0; i < n; ++i) {
            const float kand = scCents[i].load(std::memory_order_relaxed) + kopie * P;
            const float d = kand - c;
            if (std::fabs(d) < bestAbs) {
                bestAbs = std::fabs(d);
                best = d;
            }
        }
    return best;
}

float ColvaneKern::computeNoteHz(int note, int channel, float offset) const
{
    float e = note + offset + wheelSemis;
    // A note that brings its own offset is already tuned and is not snapped. Otherwise an MTS
    // master takes precedence over the scale, and seven-step scales with a period within a cent of
    // 1200 leave the note in equal temperament.
    if (std::fabs(offset) < 0.0001f && param(P_KEY_SNAP) >= 0.5f) {
        const int n = scCount.load(std::memory_order_acquire);
        const float period = scPeriod.load(std::memory_order_relaxed);
        if (mtsClient && MTS_HasMaster(mtsClient)) {
            e += static_cast<float>(MTS_RetuningInSemitones(mtsClient, static_cast<char>(std::clamp(note, 0, 127)),
                                                            static_cast<char>(channel & 15)));
        } else if (n > 0 && !(n == 7 && std::fabs(period - 1200.0f) <= 1.0f)) {
            // Root 9 is A, so root 0 lies nine semitones below a4Hz: 261.6 Hz at 440.
            const float rootHz = a4Hz * std::exp2((scRoot - 9) / 12.0f);
            const float f = a4Hz * std::exp2((e - 69.0f) / 12.0f);
            const float P = std::max(100.0f, period);
            float c = 1200.0f * std::log2(std::max(12.0f, f) / std::max(8.0f, rootHz));
            c -= std::floor(c / P) * P;
            const float delta = scaleDelta(c, P, std::min(n, kMaxStufen));
            // Steps 85 cents or more away are ignored. In pelog on C, note 62 lies at 200 cents
            // and moves +70 to 270, but note 65 at 500 is 170 from the nearest step and stays.
            if (std::fabs(delta) < 85.0f) e += delta / 100.0f;
        }
    }
    // The fine tune of a fit is added after snapping, so it cannot change which step is chosen.
    return a4Hz * std::exp2((e + fitFine.load(std::memory_order_relaxed) - 69.0f) / 12.0f);
}

float ColvaneKern::nearestScaleDeltaCents(float hz, float rootHz, SkalaMerk* merk) const
{
    // The count of scale changes first: a change while this reads counts up
    // after it, so the next call works the answer out again.
    const uint32_t stand = skalaStand.load(std::memory_order_acquire);
    const int n = scCount.load(std::memory_order_acquire);
    if (n < 1) return 0.0f;
    const float roh = scPeriod.load(std::memory_order_relaxed);
    // Comparing bits demands exactly the same inputs and lets a NaN match itself, which == would
    // not.
    const auto bits = [](float x) { return __builtin_bit_cast(uint32_t, x); };
    if (merk && merk->gueltig && merk->stand == stand && merk->n == n && bits(merk->hz) == bits(hz)
        && bits(merk->root) == bits(rootHz) && bits(merk->periode) == bits(roh))
        return merk->wert;
    const float P = std::max(100.0f, roh);
    float c = 1200.0f * std::log2(std::max(12.0f, hz) / std::max(8.0f, rootHz));
    c -= std::floor(c / P) * P;
    const float wert = scaleDelta(c, P, std::min(n, kMaxStufen));
    // The memo keeps the raw period, because the test above compares against the raw value and not
    // the floored P.
    if (merk) *merk = { hz, rootHz, roh, n, stand, wert, true };
    return wert;
}

// ---- notes

void ColvaneKern::merkeVorigeNote(const VoiceState& v)
{
    hasPrevNote = true;
    prevHz = v.hz;
    // Stores where each partial really is, its present glide offset included, so the next cascade
    // starts from what was sounding.
    for (int k = 0; k < kPartials; ++k) prevPartialHz[k] = v.hz * (k + 1) * std::exp2(v.partialCents[k] / 1200.0f);
}

void ColvaneKern::note(const qivtarn::Note& ev)
{
    // Must come before the loops are driven, or a pending reset would wipe this note's own level
    // and latch at the next event.
    applyPendingPresetReset();
    switch (ev.art) {
    case qivtarn::Note::Regler:
        if (ev.hoehe == 74 || ev.hoehe == 1) pressure = ev.staerke / 127.0f;
        return;
    case qivtarn::Note::Rad:
        // Two 7-bit halves form a 14-bit value: 64 and 0 make 8192, the centre, and the ends lie
        // at -2 and just under +2 semitones.
        wheelSemis = ((ev.staerke * 128 + ev.hoehe) - 8192) / 8192.0f * 2.0f;
        return;
    case qivtarn::Note::Aus:
        // Releases every held voice with this note number, whatever its channel. The voice stays
        // active, and the level it had is kept as the start of its release.
        for (VoiceState& v : voices)
            if (v.active && v.gate && v.note == ev.hoehe) {
                merkeVorigeNote(v);
                v.gate = false;
                v.releaseAge = 0.0f;
                v.releaseLevel = v.level;
            }
        return;
    default: break;
    }

    const float wert = std::isfinite(ev.wert) ? ev.wert : 0.0f;
    const float hz = computeNoteHz(ev.hoehe, ev.kanal, wert);
    const float vel = klemme(ev.staerke / 127.0f, 0.04f, 1.0f);

    int slot = 0;
    bool legato = false;
    if (param(P_MONO) >= 0.5f) {
        // Mono plays on voice 0 alone, so voices left over from poly playing lose their gate. It
        // is legato if voice 0 is still held.
        for (int i = 1; i < kStimmen; ++i) voices[i].gate = false;
        legato = voices[0].active && voices[0].gate;
    } else {
        slot = -1;
        for (int i = 0; i < kStimmen; ++i)
            if (!voices[i].active) {
                slot = i;
                break;
            }
        if (slot < 0) {
            // With no free voice the quietest one is taken, the lowest index on a tie.
            slot = 0;
            for (int i = 1; i < kStimmen; ++i)
                if (voices[i].level < voices[slot].level) slot = i;
        }
    }
    VoiceState& v = voices[slot];
    // Has to run before the voice is overwritten, while its old pitch and partial offsets are
    // still there.
    if (v.active && v.level > 0.01f) merkeVorigeNote(v);

    v.active = v.gate = true;
    v.konstGueltig = false;
    v.note = ev.hoehe;
    v.channel = ev.kanal & 15;
    v.pitch = ev.hoehe + wert;
    v.bend = 0.0f;
    v.targetHz = hz;
    v.velocity = vel;
    // Legato keeps hz and age, so pitch and envelope carry on from the old note; targetHz already
    // holds the new pitch.
    if (legato) {
        v.accent = 0.35f * vel;
    } else {
        v.hz = hz;
        v.age = 0.0f;
        v.releaseAge = 0.0f;
        v.accent = vel;
    }

    const float c = param(P_CASCADE) * 0.01f;
    const int s = static_cast<int>(std::lround(param(P_CAS_SYNC)));
    float d;
    if (s < 1) {
        // The unsynced step is at most 88 ms at full cascade. Synced, it is a beat times the table
        // factor, scaled from a quarter to the whole: 120 bpm and c = 0.5 give 0.3125 s times the
        // factor.
        d = 0.088f * c;
    } else {
        const double T = std::clamp(tempoBpm, 30.0, 300.0);
        d = static_cast<float>((0.75 * c + 0.25) * (60.0 / T) * kBeatMult[std::min(s, 5)]);
    }
    // Pitch changes of 12 cents or less start no cascade, so a repeated note does not glide.
    if (hasPrevNote && c > 0.02f && std::fabs(1200.0f * std::log2(hz / std::max(16.0f, prevHz))) > 12.0f) {
        for (int k = 2; k < kPartials; ++k) {
            // The offset from the new partial back to the old one, limited to 650 cents. From 220
            // to 330 Hz the third partial would start 702 cents low; it is held to -650 and starts
            // near 680 Hz instead of 660.
            const float h = klemme(1200.0f * std::log2(std::max(20.0f, prevPartialHz[k]) / ((k + 1) * hz)), -650.0f, 650.0f);
            v.partialCents[k] = h;
            v.partialStartHz[k] = (k + 1) * hz * std::exp2(h / 1200.0f);
        }
        for (int g = 0; g < 6; ++g) {
            // The six groups follow one another at equal distances: d = 0.044 gives 0.044, 0.088
            // and so on up to 0.264 s.
            v.cascadeTime[g] = (g + 1) * d;
            v.cascadeArmed[g] = true;
        }
    } else if (!legato) {
        // A reused voice may still carry offsets from its last note. Legato skips this, so a
        // cascade under way can finish.
        std::fill(std::begin(v.cascadeArmed), std::end(v.cascadeArmed), false);
        std::fill(std::begin(v.partialCents), std::end(v.partialCents), 0.0f);
    }

    // Replaces the remembered pitches with the new note's, so it must follow the cascade setup
    // that reads the old ones.
    hasPrevNote = true;
    prevHz = hz;
    for (int k = 0; k < kPartials; ++k) prevPartialHz[k] = (k + 1) * hz;

    const float drive = klemme(0.01f * param(P_SC_DRIVE) * scAmount + 0.92f * vel + 0.4f * pressure, 0.0f, 1.0f);
    lastDrive = drive;
    const float K = param(P_TRIP) * 0.01f;
    const float H = param(P_HOLD) * 0.01f;
    const float F = param(P_FURY) * 0.01f * 0.95f;
    // The hold level: more H lessens the weight of K. Drive 0.5, H 0.5 and K 0.6 give 0.09 + 0.07
    // + 0.342 = 0.502.
    const float R = 0.18f * drive + 0.14f * H + (1.0f - 0.86f * H) * K;
    treibeSchleife(drive, K, H, F, R, loopLevel, loopLatched, loopFury);
    // A fresh note does not inherit the fading loop level of the voice it reuses, unless that loop
    // is latched.
    if (!legato && !v.loopLatched) v.loopLevel = 0.0f;
    treibeSchleife(drive, K, H, F, R, v.loopLevel, v.loopLatched, v.loopFury);
}

float ColvaneKern::bendLaufend(int n, float semitones)
{
    // Released voices still sounding with this number are bent too, since the gate is not tested.
    for (VoiceState& v : voices)
        if (v.active && v.note == n) v.bend = semitones;
    return semitones;
}

float ColvaneKern::druckLaufend(int n, float value)
{
    const float p = value > 0.0f ? std::min(1.0f, value) : 0.0f;   // NaN too gives 0
    // Also kept for the whole engine, where it adds to the drive of later notes.
    pressure = p;
    const float K = param(P_TRIP) * 0.01f;
    for (VoiceState& v : voices)
        if (v.active && v.note == n) {
            v.pressure = p;
            // Pressure alone can trip both loops in mid-note. Easing off does not unlatch them,
            // and fury is left as it was.
            if (p >= K) {
                v.loopLevel = std::max(p, v.loopLevel);
                v.loopLatched = true;
                loopLevel = std::max(p, loopLevel);
                loopLatched = true;
            }
        }
    return p;
}

} // namespace qivcolvane
