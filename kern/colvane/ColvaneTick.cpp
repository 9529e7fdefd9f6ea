// The control tick: everything that moves slower than audio, 1500 times a
// second. Transcendental work lives here so the render only runs phases.
#include "ColvaneKern.h"

#include <algorithm>
#include <cmath>

namespace qivcolvane {

namespace {

constexpr float kPi = 3.14159265358979323846f;

// A NaN comes out as lo, because std::max keeps its first argument when the comparison is false.
float klemme(float x, float lo, float hi) { return std::min(hi, std::max(lo, x)); }

// Cascade group of partial k (k = 2..23).
int gruppe(int k) { return std::min(5, (6 * k - 12) / 22); }

// One loop detector, engine-wide or a voice's own.
void detektor(float dt, float z, float trip, float ret, float holdF, float fury, bool langsam, float& level,
              float& gate, bool& latched, float& loopFury, float& lastDrive)
{
    // Level is a peak follower: it jumps up to z, ignores anything at or below 0.04, and decays
    // below. Latching at trip but letting go only under the lower ret keeps the gate from
    // chattering around one threshold.
    if (z > 0.04f) {
        level = std::max(level, z);
        if (level >= trip && !latched) {
            latched = true;
            // Latching kicks loopFury up to at least 0.92 of fury, letting go to at least 0.6;
            // either kick then dies away with a 15 ms time constant.
            loopFury = std::max(loopFury, 0.92f * fury);
            lastDrive = z;
        }
    }
    // Slow decay while held: with holdF 0 the level falls with a time constant of about 0.26 s,
    // with 1 about 20 s. The fast branch runs from 85 ms to about 1.9 s.
    if (langsam) level *= std::exp(-dt * (3.8f * (1.0f - holdF) + 0.05f));
    else level *= std::exp(-dt / (1.8f * holdF + 0.085f));
    float F = loopFury, ziel = 0.0f, tau = 0.013f;
    if (latched) {
        if (level < ret) {
            latched = false;
            F = std::max(0.6f * fury, loopFury);
        } else {
            ziel = 1.0f;
            tau = 0.005f;
        }
    }
    // The gate opens with 5 ms and closes with 13 ms. The cap at 1 keeps a large dt from
    // overshooting the target.
    gate += (ziel - gate) * std::min(1.0f, dt / tau);
    loopFury = F * std::exp(-dt / 0.015f);
}

} // namespace

// The order of the steps matters: the scale must be loaded before the cascade is armed, the
// detectors set the gates that steps 10 and 11 use, and step 9 fixes the pitches the detune is
// measured against. Shared data behind a mutex is only tried for, never waited for.
void ColvaneKern::updateControlTick(float dt)
{
    const bool scope = param(P_LOOP_POLY) >= 0.5f;

    // 1. Page commands: the producer publishes uiHead after its entry.
    const int32_t kopf = __atomic_load_n(&uiHead, __ATOMIC_ACQUIRE);
    // The head was read once, so commands arriving during the loop wait for the next tick and the
    // loop stays bounded.
    while (uiTail != kopf) {
        const UiCmd c = uiRing[uiTail & 31];
        // Published after the slot is read, so the page may reuse it.
        __atomic_store_n(&uiTail, uiTail + 1, __ATOMIC_RELEASE);
        switch (c.kind) {
        case 1:
        case 2: {
            if (c.note < 0 || c.note > 127) break;   // not a key
            qivtarn::Note ev;
            ev.art = c.kind == 1 ? qivtarn::Note::An : qivtarn::Note::Aus;
            ev.hoehe = static_cast<uint8_t>(c.note);
            // A NaN velocity plays the softest key rather than an undefined one.
            const float v = std::isnan(c.velocity) ? 1.0f : klemme(c.velocity * 127.0f, 1.0f, 127.0f);
            // Note-on velocity is cut to a whole key velocity from 1 to 127: 0.8 gives 101.
            // Note-off carries a fixed 64.
            ev.staerke = c.kind == 1 ? static_cast<uint8_t>(v) : 64;
            note(ev);
            break;
        }
        case 3: settleLoops(); break;
        case 4:
            // Voices are not switched off here. Their release starts from the level they have now,
            // so there is no jump.
            for (VoiceState& v : voices) {
                v.gate = false;
                v.releaseAge = 0.0f;
                v.releaseLevel = v.level;
            }
            break;
        default: break;
        }
    }

    // 2. Built-in scale while no key is supplied.
    if (!folgt && !hatBusSkala) ladeFallback(fbScale);

    // 3. LFO.
    const float lc = param(P_LFO_COLOR), lv = param(P_LFO_VOWEL), ld = param(P_LFO_DAMP);
    // With all three depths at exactly 0 the phase stands still and continues from there once a
    // depth is raised.
    if (lc == 0.0f && lv == 0.0f && ld == 0.0f) {
        lfoValue = lfoColor = lfoVowel = lfoDamp = 0.0f;
    } else {
        const double tempo = std::clamp(tempoBpm, 30.0, 300.0);
        const int sync = static_cast<int>(std::lround(param(P_LFO_SYNC)));
        // Kept so that the random shape can tell when the phase has wrapped.
        const double vorher = lfoPhase;
        if (sync < 1) {
            lfoPhase += dt * static_cast<double>(param(P_LFO_RATE));
        } else {
            const double beats = kBeats[std::min(sync, 6)];
            // While the transport runs, the phase is derived from the beat position; when it
            // stands, the phase moves on at the same tempo from where it is.
            if (laeuft) {
                beatPos += tempo * dt / 60.0;
                lfoPhase = beatPos / beats;
            } else {
                lfoPhase += dt * tempo / 60.0 / beats;
            }
        }
        lfoPhase -= std::floor(lfoPhase);
        const float p = static_cast<float>(lfoPhase);
        // Smooths the jumps of the square and random shapes over about 4 ms.
        const float glide = std::min(1.0f, dt / 0.004f);
        switch (static_cast<int>(std::lround(param(P_LFO_SHAPE)))) {
        case 0: lfoValue = std::sin(2.0f * kPi * p); break;
        case 1: lfoValue = p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p; break;
        case 2: lfoValue = 2.0f * p - 1.0f; break;
        case 3: lfoValue += ((p < 0.5f ? 1.0f : -1.0f) - lfoValue) * glide; break;
        default:
            // A phase smaller than before means a new cycle, and only then is a new value drawn.
            // The xorshift below would stay at 0 forever if lfoRand were ever 0.
            if (lfoPhase < vorher) {
                uint32_t x = lfoRand;
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                lfoRand = x;
                // Scales the signed 32-bit number to the range -1 to 1.
                lfoHold = static_cast<float>(static_cast<int32_t>(x) * (1.0 / 2147483648.0));
            }
            lfoValue += (lfoHold - lfoValue) * glide;
            break;
        }
        // A depth of 100 moves the target by at most 0.5 either way.
        lfoColor = lfoValue * lc * 0.005f;
        lfoVowel = lfoValue * lv * 0.005f;
        lfoDamp = ld == 0.0f ? 0.0f : lfoValue * ld * 0.005f;
    }

    // 4. Partial placement; harmonics 1 and 2 stay in the middle.
    const float w = param(P_WIDTH) * 0.01f;
    panL[0] = panR[0] = panL[1] = panR[1] = 0.70710677f;
    // the same width places them where they were
    if (!(w == panBreite))
        for (int k = 2; k < kPartials; ++k) {
            // Cosine and sine of one angle keep the power of each partial constant. At width 0 the
            // angle is pi/4, the middle; at 100 it stays between 0.16 and 1.84 times pi/4, so
            // neither gain turns negative. Higher partials spread further.
            const float th = kPi / 4.0f * (1.0f + 0.84f * w * (1.0f - std::exp(-(k - 1) / 4.0f)) * std::sin(1.73f * (k + 1)));
            panL[k] = std::cos(th);
            panR[k] = std::sin(th);
        }
    panBreite = w;

    // 5. Engine loop detector.
    const float scDrive = param(P_SC_DRIVE) * 0.01f;
    const float trip = param(P_TRIP) * 0.01f;
    const float holdF = param(P_HOLD) * 0.01f;
    const float fury = param(P_FURY) * 0.01f;
    // Hold lowers the release point: with trip 0.6 and hold 0.5, ret is 0.6 * 0.57 = 0.342. At
    // hold 0 both thresholds coincide.
    const float ret = trip * (1.0f - 0.86f * holdF);
    // With little side-chain drive a held key alone keeps the slow decay. From 0.25 on, the driven
    // side chain must also stay above ret.
    const bool scHaelt = scDrive < 0.25f || scAmount * scDrive > ret;
    bool einerGehalten = false;
    for (const VoiceState& v : voices) einerGehalten = einerGehalten || (v.active && v.gate);
    detektor(dt, std::max(scAmount * scDrive, 0.92f * pressure), trip, ret, holdF, fury, einerGehalten && scHaelt,
             loopLevel, loopGate, loopLatched, loopFury, lastDrive);

    // 6. Each voice's own detector.
    for (VoiceState& v : voices)
        if (v.active)
            detektor(dt, std::max(scAmount * scDrive, 0.92f * v.pressure), trip, ret, holdF, fury, v.gate && scHaelt,
                     v.loopLevel, v.loopGate, v.loopLatched, v.loopFury, lastDrive);

    // 7. Cascade step; a scale change re-arms the cascade of sounding voices.
    const float cascade = param(P_CASCADE) * 0.01f;
    // The flag is cleared even when the cascade is off, so an old scale change does not fire later
    // when the control is turned up.
    if (skalaNeu.exchange(false)) {
        if (cascade > 0.02f) {
            const int cs = static_cast<int>(std::lround(param(P_CAS_SYNC)));
            float T;
            if (cs < 1) {
                // Spacing between groups: 85 ms at full cascade.
                T = 0.085f * cascade;
            } else {
                const double tempo = std::clamp(tempoBpm, 30.0, 300.0);
                // In sync the cascade control stretches the spacing from a quarter to the whole of
                // the chosen beat length.
                T = static_cast<float>((0.75 * cascade + 0.25) * (60.0 / tempo) * kBeatMult[std::min(cs, 5)]);
            }
            for (VoiceState& v : voices) {
                if (!v.active) continue;
                // Stores the frequency each partial has now, before step 9 can move hz. Step 11
                // holds the partial there until its group is released.
                for (int k = 2; k < kPartials; ++k) v.partialStartHz[k] = v.hz * (k + 1) * std::exp2(v.partialCents[k] / 1200.0f);
                for (int g = 0; g < 6; ++g) {
                    // Groups let go one after another: with T at 85 ms the first after 85 ms, the
                    // sixth after 510 ms.
                    v.cascadeTime[g] = (g + 1) * T;
                    v.cascadeArmed[g] = true;
                }
            }
        }
    }

    // 8. Pins. A writer holding the lattice must not stall the audio thread:
    // the last copy is kept and the next tick, 0.67 ms on, tries again.
    {
        std::unique_lock<std::mutex> l(gitterMutex, std::try_to_lock);
        if (l.owns_lock()) std::copy(std::begin(gitterPin), std::end(gitterPin), pinKopie);
    }

    // 9. Pitch and glide; a master's retuning replaces the equal-tempered pitch.
    const bool snap = param(P_KEY_SNAP) >= 0.5f;
    const bool meister = snap && mtsClient && MTS_HasMaster(mtsClient);
    const bool mono = param(P_MONO) >= 0.5f;
    const float fine = fitFine.load(std::memory_order_relaxed);
    int liste[kStimmen];
    float listeHz[kStimmen][10];
    int anzahlAktiv = 0;
    for (int i = 0; i < kStimmen; ++i) {
        VoiceState& v = voices[i];
        if (!v.active) continue;
        // All terms in the exponent are semitones, with note 69 sounding at a4Hz. The fine tune
        // and the wheel act only on this branch.
        v.targetHz = meister ? computeNoteHz(v.note, v.channel, v.bend)
                             : a4Hz * std::exp2((v.pitch + v.bend + wheelSemis + fine - 69.0f) / 12.0f);
        if (mono) v.hz += (v.targetHz - v.hz) * std::min(1.0f, dt / 0.02f);
        else v.hz = v.targetHz;
        // Taken for all voices before step 11 changes any detune, so the result does not depend on
        // the order in which voices are processed.
        for (int n = 1; n <= 10; ++n) listeHz[anzahlAktiv][n - 1] = v.hz * n * std::exp2(v.partialCents[n - 1] / 1200.0f);
        liste[anzahlAktiv++] = i;
    }

    // 10. Loudest voice, colour, formant targets, cascade timers and pings.
    const float m = param(P_MAGNET) * 0.01f;
    // Root 9 is A and gives a4Hz itself; with 440 Hz, root 0 gives about 261.6 Hz.
    const float rootHz = std::max(8.0f, a4Hz * std::exp2((scRoot - 9) / 12.0f));
    const float basis = klemme(param(P_COLOR) * 0.01f + 0.35f * scDrive * scTransient, 0.0f, 1.0f);
    float stimmeL[kStimmen] = {}, stimmeC[kStimmen] = {};
    int lauteste = -1;
    for (int i = 0; i < kStimmen; ++i) {
        VoiceState& v = voices[i];
        if (!v.active) continue;
        // On equal levels the later voice wins. The display in step 12 follows this voice.
        if (lauteste < 0 || v.level >= voices[lauteste].level) lauteste = i;
        const float L = (scope ? v.loopGate : loopGate) * fury;
        const float c = voiceColor(v, basis);
        stimmeL[i] = L;
        stimmeC[i] = c;
        // Each formant is kept at or above harmonic 2, 4 or 6 of the voice. At 220 Hz with L and c
        // at 0, the targets are 440, 880 and 1320 Hz rather than 220, 580 and 1280.
        const float ziele[3] = { std::max(2.0f * v.hz, 200.0f * L + 360.0f * c + 220.0f),
                                 std::max(4.0f * v.hz, 540.0f * L + 900.0f * c + 580.0f),
                                 std::max(6.0f * v.hz, 920.0f * L + 1700.0f * c + 1280.0f) };
        for (int f = 0; f < 3; ++f) {
            // Formants 0, 1 and 2 wait for cascade groups 1, 3 and 5.
            if (v.cascadeArmed[2 * f + 1]) continue;   // the group still holds
            float F = ziele[f];
            if (std::fabs(m) > 0.02f) {
                const float Q = nearestScaleDeltaCents(F, rootHz, &v.skalaMerk[kPartials + f]);
                // A positive magnet moves the formant by the share m of the distance Q to the
                // scale. A negative one goes to the scale tone and then off it by up to 36 Hz at m
                // = -1, the middle formant down, the outer two up.
                if (m > 0.0f) F *= std::exp2(Q * m / 1200.0f);
                else F = F * std::exp2(Q / 1200.0f) + (f == 1 ? 36.0f * m : -36.0f * m);
            }
            v.formantHz[f] += (F - v.formantHz[f]) * std::min(1.0f, dt / 0.009f);
        }
        for (int g = 0; g < 6; ++g) {
            v.ping[g] *= std::exp(-dt / 0.045f);
            if (v.cascadeArmed[g]) {
                // Counted down before step 11 runs, so partials of a group released now start
                // moving in this same tick. The ping reaches 1.0 at full cascade.
                v.cascadeTime[g] -= dt;
                if (v.cascadeTime[g] <= 0.0f) {
                    v.cascadeArmed[g] = false;
                    v.ping[g] = 0.58f + 0.42f * cascade;
                }
            }
        }
    }

    // 11. Partial detune: stiffness, magnet to other voices and to the scale,
    // the frozen start of a cascade; pinned partials fade to true.
    const float bronze = param(P_BRONZE) * 0.01f;
    for (int a = 0; a < anzahlAktiv; ++a) {
        const int i = liste[a];
        VoiceState& v = voices[i];
        const float B = 0.0036f * stimmeL[i] + 0.0042f * bronze * (0.4f + 0.6f * stimmeC[i]);
        for (int k = 2; k < kPartials; ++k) {
            if (pinKopie[k]) {
                // Halving per tick takes 100 cents below 1 in seven ticks, about 5 ms. Pinned
                // partials skip the cascade and the magnet altogether.
                v.partialCents[k] *= 0.5f;
                continue;
            }
            const int n = k + 1;
            // Stiffness stretches the higher partials more: at 100 Hz with B = 0.0036, n = 3 lands
            // at about 302.7 Hz instead of 300.
            const float fn = v.hz * n * std::sqrt(1.0f + B * std::max(0, n * n - 4));
            // A held partial keeps its frequency from tick to tick, and so its width.
            if (!(v.breiteGueltig[k] && __builtin_bit_cast(uint32_t, fn) == __builtin_bit_cast(uint32_t, v.breiteVon[k]))) {
                const float fw = std::max(20.0f, fn) / 1000.0f;
                v.breiteVon[k] = fn;
                // The usual critical bandwidth formula with the frequency in kHz, about 162 Hz
                // wide at 1 kHz. Caching it spares a pow per partial and tick while fn stays the
                // same.
                v.breiteWert[k] = 25.0f + 75.0f * std::pow(1.0f + 1.4f * fw * fw, 0.69f);
                v.breiteGueltig[k] = true;
            }
            const float W = v.breiteWert[k];
            float ziel = 0.0f, tau = 0.0065f;
            if (v.cascadeArmed[gruppe(k)]) {
                // The frozen frequency expressed in cents from the new fn: an old 330 Hz against a
                // new 300 Hz is about +165. The sound therefore stays put although the voice's
                // pitch or scale has changed.
                ziel = klemme(1200.0f * std::log2(std::max(20.0f, v.partialStartHz[k]) / fn), -650.0f, 650.0f);
                tau = 0.018f;
            } else if (std::fabs(m) > 0.01f) {
                // Largest detune allowed, in cents: 28 for k = 2, 121 for k = 3, and 240 from k =
                // 13 on.
                const float D = k == 2 ? 28.0f : std::min(240.0f, 12.0f * k + 85.0f);
                // S sums the weights of all pulls and V their weighted cents.
                float S = 0.0f, V = 0.0f;
                if (anzahlAktiv >= 2) {
                    // The distances first, then the first of the nearest in
                    // the same order: |d| compared by its bits (never negative,
                    // so ordered as integers), in loops that vectorise.
                    float abstand[kStimmen * 10];
                    uint32_t betrag[kStimmen * 10];
                    const float* kandidat[kStimmen];
                    int nk = 0;
                    for (int b = 0; b < anzahlAktiv; ++b) {
                        if (b == a) continue;
                        kandidat[nk] = listeHz[b];
                        float* d = abstand + 10 * nk++;
                        for (int p = 0; p < 10; ++p) d[p] = (listeHz[b][p] - fn) / W;
                    }
                    const int nd = 10 * nk;
                    // Starting at 99 widths means that anything farther away is ignored. A NaN has
                    // larger bits than 99 and so never wins either.
                    uint32_t kleinster = __builtin_bit_cast(uint32_t, 99.0f);
                    for (int j = 0; j < nd; ++j) {
                        betrag[j] = __builtin_bit_cast(uint32_t, abstand[j]) & 0x7FFFFFFFu;
                        kleinster = std::min(kleinster, betrag[j]);
                    }
                    float bestD = 99.0f, bestF = 0.0f;
                    if (kleinster < __builtin_bit_cast(uint32_t, 99.0f))
                        for (int j = 0; j < nd; ++j)
                            if (betrag[j] == kleinster) {
                                bestD = abstand[j];
                                // Ten distances per candidate voice: j = 23 is the third
                                // candidate's partial at index 3.
                                bestF = kandidat[j / 10][j % 10];
                                break;
                            }
                    const float ad = std::fabs(bestD);
                    if (m > 0.0f && ad < 0.5f) {
                        // The pull is m when the partials coincide and falls to 0 at half a width;
                        // at a quarter width it is about 0.64 m.
                        const float wt = m * std::pow(1.0f - 2.0f * ad, 0.65f);
                        S += wt;
                        V += wt * 1200.0f * std::log2(std::max(20.0f, bestF + v.partialJitter[k]) / fn);
                    } else if (m < 0.0f && ad < 0.45f) {
                        const float wt = -m * std::pow(1.0f - ad / 0.45f, 0.65f);
                        // A negative magnet aims 0.21 widths short of the neighbour, on the side
                        // where this partial already lies, so they beat instead of merging.
                        const float ft = bestD >= 0.0f ? bestF - 0.21f * W : bestF + 0.21f * W;
                        S += wt;
                        V += wt * 1200.0f * std::log2(std::max(20.0f, ft) / fn);
                    }
                }
                // A scale without degrees has nothing to pull towards.
                const bool skala = scCount.load(std::memory_order_relaxed) > 0;
                const float Q = skala ? nearestScaleDeltaCents(fn, rootHz, &v.skalaMerk[k]) : 0.0f;
                if (skala && m > 0.0f && std::fabs(Q) < 220.0f) {
                    const float wt = m * (anzahlAktiv >= 2 ? 0.82f : 1.0f);
                    S += wt;
                    V += wt * Q;
                } else if (skala && m < 0.0f && std::fabs(Q) < 180.0f) {
                    // Same 0.21 width offset as for a neighbouring voice, here beside the scale
                    // tone.
                    const float ft = fn * std::exp2(Q / 1200.0f) + W * (Q >= 0.0f ? -0.21f : 0.21f);
                    const float wt = -0.9f * m;
                    S += wt;
                    V += wt * 1200.0f * std::log2(std::max(20.0f, ft) / fn);
                }
                // Weights adding up to more than 1 are averaged: 10 cents at 1.0 and 30 at 0.82
                // give about 19. Below 1 the sum stays as it is, so a weak magnet pulls only part
                // of the way.
                if (S > 1.0f) V /= S;
                ziel = klemme(V, -D, D);
            }
            // With the magnet near 0 and no cascade the target is 0, so the partial drifts back to
            // true within a few ticks.
            v.partialCents[k] += (ziel - v.partialCents[k]) * std::min(1.0f, dt / tau);
        }
    }

    // 12. Display snapshot; a busy page only skips this tick's copy.
    std::unique_lock<std::mutex> l(displayMutex, std::try_to_lock);
    // Leaves the whole method, so work that must run on every tick has to stand before this point.
    if (!l.owns_lock()) return;
    anzeige.trip = trip;
    anzeige.ret = ret;
    anzeige.hit = lastDrive;
    anzeige.sc = klemme(scAmount, 0.0f, 1.0f);
    // Voices at or below 0.001 count as silent for the display.
    if (lauteste >= 0 && voices[lauteste].level > 0.001f) {
        const VoiceState& v = voices[lauteste];
        anzeige.loopX = scope ? v.loopLevel : loopLevel;
        anzeige.loopY = scope ? v.loopGate : loopGate;
        anzeige.latched = (scope ? v.loopLatched : loopLatched) ? 1 : 0;
        anzeige.note = v.note;
        anzeige.f0 = v.hz;
        std::copy(std::begin(v.ping), std::end(v.ping), anzeige.ping);
        std::copy(std::begin(v.partialCents), std::end(v.partialCents), anzeige.dc);
    } else {
        // With nothing sounding, the engine-wide detector is shown even in per-voice mode. The
        // bars shrink to about 17 percent in ten ticks, while f0 and dc keep their last values.
        anzeige.loopX = loopLevel;
        anzeige.loopY = loopGate;
        anzeige.latched = loopLatched ? 1 : 0;
        anzeige.note = -1;
        for (float& x : anzeige.amp) x *= 0.84f;
        for (float& x : anzeige.ping) x *= 0.84f;
    }
}

} // namespace qivcolvane
