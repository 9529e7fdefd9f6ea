/*
 * Sets up the engine's tables and state and holds its parameter, preset and source lookups. The
 * constructor fills the parameters first, then windows, pan spreads and random jump tables, then
 * the sources, and ends in vorbereiten, which sizes the hold buffers and calls leeren. That order
 * matters because leeren reads parameters back. Parameters are relaxed atomics, and presets go
 * through the same checked setter as single changes.
 */
#include "HettleKern.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qivhettle {

namespace {

#include "HettleTabellen.inc"

int rundeInt(float v) { return (int)std::lround(v); } // halves away from zero

// Divides by n rather than n - 1, so the window is periodic: for n = 512, w[0] is 0, w[256] is 1,
// and the closing zero is left out.
void fuelleHann(float* w, int n)
{
    for (int i = 0; i < n; ++i)
        w[i] = 0.5f * (1.0f - std::cos(2.0f * 3.1415927f * (float)i / (float)n));
}

// Must keep the same shifts as randBipolar, since the jump tables are built from this step and
// applied to the same state.
uint32_t xorshift(uint32_t x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// A linear map of 32 bits: column b is the image of bit b alone.
uint32_t bilde(const uint32_t* spalten, uint32_t x)
{
    // XOR is addition for such a map: x = 5 gives spalten[0] ^ spalten[2].
    uint32_t y = 0;
    for (int b = 0; b < 32; ++b)
        if (x >> b & 1u)
            y ^= spalten[b];
    return y;
}

void verkette(const uint32_t* a, const uint32_t* b, uint32_t* aNachB)
{
    // Built in a temporary because the constructor passes the output array as an input too.
    uint32_t t[32];
    for (int i = 0; i < 32; ++i)
        t[i] = bilde(a, b[i]);
    std::memcpy(aNachB, t, sizeof t);
}

} // namespace

int hettlePresetCount() { return kAnzahlPresets; }

const HettlePreset* hettlePreset(int index) { return &kPresets[std::clamp(index, 0, kAnzahlPresets - 1)]; }

int partialHarmonicNumber(int slot) { return kHarmTable[std::clamp(slot, 0, 63)]; }

// Leaves valid and name as they are, so no string is touched.
void HettleDNA::kopiereBlock(const HettleDNA& q) { std::memcpy(block(), q.block(), sizeof(float) * kDnaFloats); }

HettleKern::HettleKern()
{
    for (int i = 0; i < kAnzahlParam; ++i)
        params[i].store(kParamInfos[i].start, std::memory_order_relaxed);
    fft.init();
    fuelleHann(hann512, 512);
    fuelleHann(hann1024, 1024);
    fuelleHann(hann2048, 2048);
    fuelleHann(hann4096, 4096);
    fuelleHann(hann8192, 8192);
    for (int i = 0; i < 64; ++i) {
        // Slots 0 to 2 stay centred, then sides alternate and widen: slot 3 gets -1/22, slot 4
        // gets 2/22, and full width is reached at slot 24.
        spreadA[i] = i < 3 ? 0.0f : (i % 2 == 0 ? 1.0f : -1.0f) * std::min((float)(i - 2) / 22.0f, 1.0f);
        spreadB[i] = -spreadA[i];
    }
    // Jumps of 2 (N/2 - 1) draws by square and multiply of the one-draw map.
    for (int i = 0; i < 4; ++i) {
        uint32_t basis[32], ergebnis[32];
        for (int b = 0; b < 32; ++b) {
            basis[b] = xorshift(1u << b);
            ergebnis[b] = 1u << b;
        }
        // For i = 0, k is 1022; basis holds the map of 1, 2, 4 ... draws as k is halved.
        for (unsigned k = 2u * ((512u << i) - 1u); k; k >>= 1) {
            if (k & 1u)
                verkette(basis, ergebnis, ergebnis);
            verkette(basis, basis, basis);
        }
        std::memcpy(zufallSprung[i], ergebnis, sizeof ergebnis);
    }
    initBuiltinSources();
    tonSicht = jetzigeTonart();
    vorbereiten(0);
}

void HettleKern::vorbereiten(int)
{
    holdL.assign(96000, 0.0f);
    holdR.assign(96000, 0.0f);
    holdLoopLen = 40800;
    shifterL.prepare(48000.0);
    shifterR.prepare(48000.0);
    leeren();
}

const qivtarn::ParamInfo* HettleKern::paramInfo(int index) const
{
    return &kParamInfos[std::clamp(index, 0, kAnzahlParam - 1)];
}

bool HettleKern::istGanz(int index) const { return index >= 0 && index < kAnzahlParam && kGanz[index]; }

void HettleKern::setzeParam(int index, float value)
{
    // A non-finite value would survive the clamp as NaN.
    if (index < 0 || index >= kAnzahlParam || !std::isfinite(value))
        return;
    // Clamps before rounding.
    float v = std::clamp(value, kParamInfos[index].min, kParamInfos[index].max);
    if (kGanz[index])
        v = (float)rundeInt(v);
    paramSchreiben(index, v);
}

float HettleKern::leseParam(int index) const
{
    return index >= 0 && index < kAnzahlParam ? paramLesen(index) : 0.0f;
}

void HettleKern::ladePreset(int index)
{
    const HettlePreset& p = *hettlePreset(index);
    // A non-finite table value would leave that parameter unchanged.
    for (int i = 0; i < kAnzahlParam; ++i)
        setzeParam(i, p.values[i]);
    // Stored last with the default ordering, so a thread that reads true this way also sees the
    // relaxed parameter writes before it.
    presetLoaded.store(true);
}

void HettleKern::leeren()
{
    for (auto& v : voices)
        v = Voice{};
    for (auto& t : declick)
        t = DeclickTail{};
    shifterL.reset();
    shifterR.reset();
    lastFltMode = rundeInt(paramLesen(12));
    controlCounter = 0;
    // A fixed seed makes the noise repeat after each reset; it must not be zero, where xorshift
    // would stay.
    rngState = 0xFE7E2026u;
    motionPhase = sweepPhase = filterLfoPhase = refOscPhaseL = refOscPhaseR = 0.0;
    noteCounter = 0;
    voiceStats[0] = 0.0f;
    voiceStats[1] = 1.0f;
    globalBend = 0.0f;
    expression = 0.0f;
    holdWritePos = 0;
    holdPos = 0.0;
    glitchPhase = 0.0;
    holdLevel = 0.0f;
    holdOn = paramLesen(42) >= 0.5f;
    // Starts at the end value for the switch, so no fade is pending.
    holdFade = holdOn ? 1.0f : 0.0f;
    std::fill(holdL.begin(), holdL.end(), 0.0f);
    std::fill(holdR.begin(), holdR.end(), 0.0f);
    leereKette();
}

const float* HettleKern::getHann(int size) const
{
    switch (size) {
    case 512: return hann512;
    case 1024: return hann1024;
    case 2048: return hann2048;
    case 4096: return hann4096;
    default: return hann8192;
    }
}

void HettleKern::springeZufall(int N)
{
    for (int i = 0; i < 4; ++i)
        if (N == (1024 << i)) {
            rngState = bilde(zufallSprung[i], rngState);
            return;
        }
    // Other sizes step through the same number of draws: N = 512 takes 510.
    for (int k = 1; k < N / 2; ++k) {
        randBipolar();
        randBipolar();
    }
}


const HettleDNA& HettleKern::activeDNA() const
{
    const int s = rundeInt(paramLesen(0));
    if (s < 6)
        return dna[std::max(s, 0)];
    // Selections from 6 up mean the user source, with the first built-in one standing in until it
    // is valid.
    return userDna.valid ? userDna : dna[0];
}

} // namespace qivhettle
