// Voices and pitch: note events, voice allocation and stealing, de-click
// tails, the key state with its microtonal key mapping, bends and transport.
#include "HettleKern.h"

#include <algorithm>
#include <cmath>

namespace qivhettle {

namespace {

// Step offsets in cents above the root. Each table starts at 0 and stays below its period, because
// the step one period up is left out.
const float kPhrygian[] = {0, 100, 300, 500, 700, 800, 1000};
const float kMinor[] = {0, 200, 300, 500, 700, 800, 1000};
const float kHarmMin[] = {0, 200, 300, 500, 700, 800, 1100};
const float kHijaz[] = {0, 100, 400, 500, 700, 800, 1000};
const float kDorian[] = {0, 200, 300, 500, 700, 900, 1000};
const float kMajor[] = {0, 200, 400, 500, 700, 900, 1100};
const float kLocrian[] = {0, 100, 300, 500, 600, 800, 1000};
const float kPelog[] = {0, 120, 270, 670, 790};
const float k7Edo[] = {0, 171.4f, 342.9f, 514.3f, 685.7f, 857.1f, 1028.6f};
const float kBohlenP[] = {0, 146.3f, 292.6f, 438.9f, 585.2f, 731.5f, 877.8f, 1024.1f, 1170.4f, 1316.7f, 1463, 1609.3f, 1755.6f};

const double kUniSeed[7] = {0.0, 0.37, 0.71, 0.19, 0.83, 0.53, 0.09};
const float kPanTable[8] = {-0.5f, 0.5f, -0.25f, 0.25f, -0.66f, 0.66f, -0.12f, 0.12f};

// C++ % keeps the sign of the dividend, so 12 is added back: -1 gives 11, not -1.
int modulo12(int r) { return ((r % 12) + 12) % 12; }

} // namespace

// The count comes from sizeof, so s must be a real array; a pointer would give a wrong count.
#define HETTLE_SKALA(n, p, s) {n, p, s, (int)(sizeof(s) / sizeof(s[0]))}
const HettleScale kScales[kAnzahlScales] = {
    HETTLE_SKALA("PHRYGIAN", 1200, kPhrygian), HETTLE_SKALA("MINOR", 1200, kMinor),
    HETTLE_SKALA("HARM MIN", 1200, kHarmMin),  HETTLE_SKALA("HIJAZ", 1200, kHijaz),
    HETTLE_SKALA("DORIAN", 1200, kDorian),     HETTLE_SKALA("MAJOR", 1200, kMajor),
    HETTLE_SKALA("LOCRIAN", 1200, kLocrian),   HETTLE_SKALA("PELOG", 1200, kPelog),
    HETTLE_SKALA("7-EDO", 1200, k7Edo),        HETTLE_SKALA("BOHLEN-P", 1902, kBohlenP),
};
#undef HETTLE_SKALA

// Only scales whose period is not an octave are remapped, and only for whole-number pitches:
// successive keys then play successive steps. Everything else stays in twelve-tone equal
// temperament, so a 1200-cent scale does not retune the keys.
float HettleKern::computeTargetHz(float pitch, float bend) const
{
    const float g = globalBend;
    const double base = (a4Hz > 300.0f && a4Hz < 600.0f) ? a4Hz : 440.0;
    double hz;
    const float nah = std::round(pitch);
    if (std::fabs(pitch - nah) <= 1e-4f && std::fabs(periodCents - 1200.0f) > 1.5f && stepCount >= 5) {
        const int k = (int)std::lround(pitch) - (root + 60);
        // floor rather than integer division keeps r in range below the root. With root 0 and 13
        // steps, key 59 gives k = -1, q = -1, r = 12, so with period 1902 it lands at -1902 +
        // 1755.6 = -146.4 cents.
        const int q = (int)std::floor((double)k / stepCount);
        const int r = k - q * stepCount;
        const double cents = (double)q * periodCents + stepCents[r] + ((double)bend + g) * 100.0;
        hz = base * std::exp2((root + 60 - 69) / 12.0) * std::exp2(cents / 1200.0);
    } else {
        hz = base * std::exp2(((double)pitch + bend + g - 69.0) / 12.0);
    }
    return (float)std::clamp(hz, 18.0, 12000.0);
}

void HettleKern::setzePartialPhasen(Voice& v) const
{
    // In this mode partials with an odd harmonic number start half a turn in, which flips their
    // sign; all others start at zero.
    const bool saege = (int)std::lround(leseParam(1)) == 0;
    for (int i = 0; i < 64; ++i)
        v.partialPhase[i] = (saege && partialHarmonicNumber(i) % 2) ? (double)3.1415927f : 0.0;
}

void HettleKern::triggerNoteOn(int key, float velocity, float offset)
{
    const float p = (float)key + offset;
    const float f = computeTargetHz(p, 0.0f);
    const float vel = std::clamp(velocity, 0.05f, 1.0f);
    const float sub = leseParam(11);
    if (leseParam(55) >= 0.5f) {
        Voice& v = voices[0];
        // A legato note keeps phases, envelope and curHz running and only moves targetHz, so no
        // restart and no de-click tail is needed.
        const bool legato = v.active && v.gate && v.envLevel > 0.08f;
        v.active = v.gate = true;
        // The new key replaces the old one, so a later note-off for the earlier key no longer
        // matches this voice.
        v.key = key;
        v.pitch = p;
        v.bend = 0.0f;
        v.pressure = 0.0f;
        v.targetHz = f;
        v.velocity = vel;
        v.pan = 0.0f;
        if (legato) {
            v.transient = std::max(0.72f, v.transient);
        } else {
            // The tail samples the sub oscillator's last level, so it must be taken before
            // envLevel and subPhase are zeroed below.
            if (v.envLevel > 0.005f) {
                DeclickTail& t = declick[0];
                t.active = true;
                t.value = v.envLevel * std::sin(2.0f * 3.1415927f * (float)v.subPhase) * sub * 0.45f;
                t.pos = 0.0f;
                t.rate = 1.0f / 192.0f;
            }
            v.curHz = f;
            v.age = v.releaseAge = v.envLevel = 0.0f;
            v.transient = 1.0f;
            v.fadeIn = 0.0f;
            v.subPhase = v.attackPos = 0.0;
            v.attackDone = false;
            v.attackFilt = v.sparkFilt4 = v.sparkFilt2 = CytomicSVF{};
            for (int j = 0; j < 7; ++j)
                v.uniPhaseL[j] = v.uniPhaseR[j] = kUniSeed[j];
            setzePartialPhasen(v);
        }
        for (int i = 1; i < 10; ++i)
            voices[i].gate = false;
        return;
    }
    int n = -1;
    // A voice in release still counts as active, so it is not free here and can only be taken by
    // stealing.
    for (int i = 0; i < 10 && n < 0; ++i)
        if (!voices[i].active)
            n = i;
    if (n < 0) {
        float best = 0.0f;
        for (int i = 0; i < 10; ++i) {
            // Held voices get a 0.5 bonus, so a released voice at 0.6 is stolen before a held one
            // at 0.2 (score 0.7). On a tie the lower index wins.
            float score = voices[i].envLevel + (voices[i].gate ? 0.5f : 0.0f);
            if (i == 0)
                score = std::min(score, 999.0f);
            if (n < 0 || score < best) {
                best = score;
                n = i;
            }
        }
        // Uses the first idle tail slot, read before the stolen voice is reset. If all are busy,
        // the steal goes ahead without a tail.
        for (auto& t : declick)
            if (!t.active) {
                t.active = true;
                t.value = std::sin(2.0f * 3.1415927f * (float)voices[n].subPhase) * voices[n].envLevel * sub * 0.35f;
                t.pos = 0.0f;
                t.rate = 1.0f / 192.0f;
                break;
            }
    }
    Voice& v = voices[n];
    v.pan = kPanTable[noteCounter % 8];
    noteCounter += 1;
    v.bend = v.pressure = v.age = v.releaseAge = v.envLevel = v.releaseLevel = v.fadeIn = 0.0f;
    v.subPhase = v.attackPos = 0.0;
    v.attackDone = false;
    v.attackFilt = v.sparkFilt4 = v.sparkFilt2 = CytomicSVF{};
    v.active = v.gate = true;
    v.key = key;
    v.pitch = p;
    v.curHz = v.targetHz = f;
    v.velocity = vel;
    v.transient = 1.0f;
    for (int j = 0; j < 7; ++j) {
        // Shifting the seeds by voice index keeps equal notes on different voices from starting in
        // phase. Voice 5 with seed 0.83 gives 1.48, wrapped to 0.48.
        const double ph = kUniSeed[j] + 0.13 * n;
        v.uniPhaseL[j] = v.uniPhaseR[j] = ph - std::floor(ph);
    }
    setzePartialPhasen(v);
}

void HettleKern::triggerNoteOff(int key)
{
    // Several voices may hold the same key, so the loop releases all of them. They stay active,
    // and releaseLevel records where the release starts.
    for (auto& v : voices)
        if (v.active && v.gate && v.key == key) {
            v.gate = false;
            v.releaseAge = 0.0f;
            v.releaseLevel = v.envLevel;
        }
}

void HettleKern::triggerAllNotesOff()
{
    // Voices already in release are skipped so that their releaseAge does not start again.
    for (auto& v : voices)
        if (v.active && v.gate) {
            v.gate = false;
            v.releaseAge = 0.0f;
            v.releaseLevel = v.envLevel;
        }
}

void HettleKern::updateActiveVoicePitch()
{
    for (auto& v : voices)
        if (v.active)
            v.targetHz = computeTargetHz(v.pitch, v.bend);
}

void HettleKern::note(const qivtarn::Note& n)
{
    switch (n.art) {
    case qivtarn::Note::Aus: triggerNoteOff(n.hoehe); break;
    case qivtarn::Note::An: triggerNoteOn(n.hoehe, n.staerke / 127.0f, n.wert); break;
    case qivtarn::Note::Rad:
        // Two 7-bit halves form a 14-bit value centred on 8192, scaled to 12 semitones either way:
        // staerke 96 with hoehe 0 gives 12288, thus +6.
        globalBend = (float)(((n.staerke << 7) | n.hoehe) - 8192) / 8192.0f * 12.0f;
        updateActiveVoicePitch();
        break;
    case qivtarn::Note::Regler:
        if (n.hoehe == 1 || n.hoehe == 74)
            expression = n.staerke / 127.0f;
        break;
    default: break;
    }
}

void HettleKern::bendLaufend(int key, float semitones)
{
    const float s = std::clamp(semitones, -48.0f, 48.0f);
    // Voices in release also follow the bend, as only active is tested, not gate.
    for (auto& v : voices)
        if (v.active && v.key == key) {
            v.bend = s;
            v.targetHz = computeTargetHz(v.pitch, v.bend);
        }
}

void HettleKern::druckLaufend(int key, float pressure)
{
    const float p = std::clamp(pressure, 0.0f, 1.0f);
    for (auto& v : voices)
        if (v.active && v.key == key)
            v.pressure = p;
    // Expression is shared by the whole kernel and is set even when no voice matches the key.
    expression = p;
}

void HettleKern::setzeFolge(bool f, int r, int)
{
    follow = f;
    hostKey = false;
    root = modulo12(r);
    const HettleScale& s = kScales[std::clamp(scaleIndex, 0, kAnzahlScales - 1)];
    a4Hz = 440.0f;
    periodCents = s.period;
    stepCount = s.count;
    std::copy(s.steps, s.steps + std::min(s.count, 72), stepCents);
    // Must follow the root, period and step changes, since sounding voices are retuned from those
    // fields.
    updateActiveVoicePitch();
    veroeffentlicheTonart();
}

void HettleKern::setzeTonart(int r, const float* cents, int count, float period, double a4)
{
    hostKey = true;
    root = modulo12(r);
    a4Hz = (a4 > 250.0 && a4 < 650.0) ? (float)a4 : 440.0f;
    periodCents = period > 100.0f ? period : 1200.0f;
    stepCount = std::clamp(count, 1, 72);
    // With null cents the stored steps remain, while count and period still change.
    if (cents)
        std::copy(cents, cents + stepCount, stepCents);
    updateActiveVoicePitch();
    veroeffentlicheTonart();
}

void HettleKern::setzeTransport(bool p, double bpm, double, double)
{
    playing = p;
    // A tempo outside this range is ignored and the previous one kept.
    if (bpm > 20.0 && bpm < 400.0)
        tempoBpm = bpm;
}

float HettleKern::scaleGravityBoost(float hz, float refHz) const
{
    if (!follow || stepCount <= 0 || periodCents < 100.0f)
        return 1.0f;
    const float period = periodCents;
    float c = 1200.0f * std::log2(std::max(hz, 20.0f) / std::max(refHz, 20.0f));
    c = std::fmod(c, period);
    if (c < 0.0f)
        c += period;
    float d = period;
    for (int i = 0; i < stepCount; ++i) {
        const float s = stepCents[i];
        // Comparing one period up and down catches the wrap: at 1190 cents in a 1200 period, step
        // 0 is 10 cents away, not 1190.
        d = std::min({d, std::fabs(c - s), std::fabs(c - (s + period)), std::fabs(c - (s - period))});
    }
    // A bell curve 36 cents wide (2592 = 2 * 36 * 36): 1.22 on a step, about 1.05 at 36 cents off,
    // falling towards 0.78 far away.
    return 0.78f + 0.44f * std::exp(-d * d / 2592.0f);
}

} // namespace qivhettle
