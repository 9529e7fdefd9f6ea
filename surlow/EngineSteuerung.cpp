// The engine's tick-rate control layer: parameter intake with the four macros,
// the world tick that turns hits into timed note events, the dispatch of due
// events and the control refresh of voices, layer modulation and mixer.
#include "Engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace murv {

namespace {

// Row ranges the macros must not leave, read once from the table before any
// audio thread runs (the table allocates on its first call).
struct Bereich {
    float min = 0.0f, max = 1.0f;
};
struct Bereiche {
    Bereich zeile[kSystemGroesse];
};
// Copies the limits of system A's rows alone. setConfig clamps B's rows with them too, so both
// blocks have to keep the same row order and ranges.
Bereiche baueBereiche()
{
    Bereiche b;
    const auto& t = specs();
    for (int r = 0; r < kSystemGroesse; ++r) b.zeile[r] = {t[size_t(kSystemA + r)].min, t[size_t(kSystemA + r)].max};
    return b;
}
const Bereiche kBereiche = baueBereiche();

constexpr double kGitter[7] = {0.0, 0.125, 0.25, 0.5, 1.0, 1.0 / 3.0, 0.75};

int ganz(float v) { return int(v); }

// Puts a macro's rest position 0.5 at 0 and its ends at -1 and 1, so 0.75 becomes 0.5.
float bipolar(float v) { return std::clamp(2.0f * v - 1.0f, -1.0f, 1.0f); }

} // namespace

void Engine::setConfig(const Werte& neu)
{
    // A moved line parameter takes its coordinate back from a gesture's live line.
    for (int i = 0; i < 4; ++i)
        if (neu[size_t(erow::kCrossingX1 + i)] != values[size_t(erow::kCrossingX1 + i)])
            runtime.liveLineMask &= ~(1 << i);
    // The line comparison above needs the previous values, so the overwrite comes after it.
    // Starting again from the plain parameters also keeps the macro offsets below from piling up
    // over repeated calls.
    values = neu;

    const float e = bipolar(values[erow::kMacroEnergy]), g = bipolar(values[erow::kMacroBright]),
                n = bipolar(values[erow::kMacroSpace]), q = bipolar(values[erow::kMacroShape]);
    for (int s = 0; s < 2; ++s) {
        float* p = values.data() + (s > 0 ? kSystemB : kSystemA);
        const auto setze = [&](int r, float v) { p[r] = std::clamp(v, kBereiche.zeile[r].min, kBereiche.zeile[r].max); };
        // At rest a macro skips its rows entirely, so they aren't even clamped. At 0.75, e is 0.5:
        // force gains 0.15, damping loses 0.1 and the rate is multiplied by about 1.41.
        if (e != 0.0f) {
            setze(erow::kMotionForce, p[erow::kMotionForce] + 0.3f * e);
            setze(erow::kMotionDamping, p[erow::kMotionDamping] - 0.2f * e);
            setze(erow::kMotionDetail, p[erow::kMotionDetail] + 0.25f * e);
            setze(erow::kMotionRate, p[erow::kMotionRate] * std::exp2(e));
        }
        if (g != 0.0f) {
            setze(erow::kMixCutoff, p[erow::kMixCutoff] * std::exp2(2.0f * g));
            setze(erow::kVoiceCutoff, p[erow::kVoiceCutoff] * std::exp2(2.0f * g));
        }
        if (n != 0.0f) {
            setze(erow::kMixDelay, p[erow::kMixDelay] + 18.0f * n);
            setze(erow::kMixReverb, p[erow::kMixReverb] + 18.0f * n);
        }
        if (q != 0.0f) {
            // The negative exponents make a raised macro shorten the envelope: at q = 1 the attack
            // falls to a quarter and decay and release to about 0.35 of their set times.
            setze(erow::kAmpAttack, p[erow::kAmpAttack] * std::exp2(-2.0f * q));
            setze(erow::kAmpDecay, p[erow::kAmpDecay] * std::exp2(-1.5f * q));
            setze(erow::kAmpRelease, p[erow::kAmpRelease] * std::exp2(-1.5f * q));
        }
    }

    for (int s = 0; s < 2; ++s) {
        World& w = world(s);
        const int art = ganz(param(s, erow::kMotionMode));
        const int typ = ganz(param(s, erow::kSourceType));
        const int algorithmus = ganz(param(s, erow::kModelAlgorithm));
        const bool artNeu = art != w.kind;
        // The algorithm counts only while the source type is 1. A change made under another type
        // isn't recorded, but switching to type 1 later enters this branch anyway.
        if (artNeu || typ != lastSourceType[s] || (typ == 1 && algorithmus != lastModelAlgorithm[s])) {
            // The old sound fades briefly instead of jumping into the new engine.
            for (Voice& v : voices[s]) {
                if (!v.active) continue;
                v.detached = true;
                v.detachedRelease = kAusblendWechsel;
                v.off(0.5f, true);
                // Written after off(), so that the switch fade is the release that stands,
                // whatever off() does to it.
                v.ampRelease = v.detachedRelease;
            }
            // Only a new kind restarts the world. After a mere change of source the bodies move on
            // undisturbed, while the pitch memory and object cursor would refer to objects that a
            // reset has replaced.
            if (artNeu) {
                w.reset(art, unsigned(runtime.worldSeeds[s]), ganz(param(s, erow::kMotionListeners)));
                bildGeaendert(s == 0 ? kBildFelderA : kBildFelderB);
                std::fill(pitchMemory[s], pitchMemory[s] + Objects, -200.0f);
                objectCursor[s] = 0;
            }
            lastSourceType[s] = typ;
            lastModelAlgorithm[s] = algorithmus;
        }
        // Lets the listener count change while the world runs, without the reset above; 20 is held
        // to 16.
        if (w.kind >= 6 && w.kind <= 11) w.count = std::clamp(ganz(param(s, erow::kMotionListeners)), 1, 16);
    }
}

// Advances both worlds by 1/120 s and then refreshes the controls. With catchUp set the worlds
// move just the same, but no checkpoint is stored and no hit is logged or scheduled.
void Engine::tick(bool catchUp)
{
    // Stored before anything moves, so a later jump resumes from the state at the start of this
    // tick.
    if (!catchUp) storeCheckpoint();
    const int n = tickSamples();
    const float spread = n < 2 ? 0.0f : float(n - 1);

    replayLoop();

    // The trigger line a gesture holds replaces the parameters' coordinates.
    float global[32];
    // Works on a copy, so the gesture's coordinates reach the worlds without overwriting the
    // parameters in values.
    std::memcpy(global, values.data(), sizeof(global));
    const float live[4] = {runtime.liveLine[0].x, runtime.liveLine[0].y, runtime.liveLine[1].x, runtime.liveLine[1].y};
    for (int i = 0; i < 4; ++i)
        if (runtime.liveLineMask & (1 << i)) global[erow::kCrossingX1 + i] = live[i];

    const int link = ganz(values[erow::kCrossingLink]);
    for (int s = 0; s < 2; ++s) {
        World& w = world(s);
        // A frozen world is left unstepped, yet a pending step request lets it through for one
        // tick. The request is cleared below, so the world sleeps again on the next one.
        if (stepRequest[s] == 0 && param(s, erow::kMotionFreeze) > 0.5f) {
            w.asleep = true;
            continue;
        }
        if (w.asleep) {
            w.clearSides();
            w.asleep = false;
        }
        stepRequest[s] = 0;
        Hits hits;
        hits.count = 0;
        // force[s] comes from the last refresh(), so layer modulation of the force acts one tick
        // late.
        w.tick(block(s), global, force[s], 1.0 / 120.0, rate, runtime.clock, videos[s], hits);
        if (felderImTick(w.kind)) bildGeaendert(s == 0 ? kBildFelderA : kBildFelderB);

        // The gate sits after the world's tick: a halted or muted system keeps moving and merely
        // loses its notes.
        if (catchUp || muteDeadline >= 0 || !haltedGateOpen(s)) continue;
        const int input = ganz(param(s, erow::kMotionInput));
        const int anderes = 1 - s;
        // Routing needs three consents: the link pointing away from this system (1 sends A to B, 2
        // sends B to A), this side's send and the other side's receive.
        const bool routen = link == s + 1 && param(s, erow::kMotionSend) >= 0.5f &&
                            param(anderes, erow::kMotionReceive) >= 0.5f;
        const int count = std::min(hits.count, kTreffer);
        for (int i = 0; i < count; ++i) {
            const Hit& h = hits.hits[i];
            if (h.crossing) {
                // A Gravity world played from the keyboard crosses only with a
                // played or held body.
                if (w.kind == 0 && input == 0) {
                    bool gefolgt = h.object >= 0 && h.object < Objects && w.bodies[h.object].held;
                    for (const Voice& v : voices[s])
                        if (v.active && !v.released && !v.generated && v.objectIndex == h.object) gefolgt = true;
                    if (!gefolgt) continue;
                }
                // The hit's offset within the tick becomes a sample time: with n = 400, an offset
                // of 0.5 lands 199 samples after the clock and 1.0 on the tick's last sample.
                log(s, h.object, -1, h.strength, 0, runtime.clock + (long long)(h.offset * spread));
                if (w.kind == 0 && input != 0) schedule(s, h.object, h, false, n);
            } else {
                if (input != 0) schedule(s, h.object, h, false, n);
                // For hits that aren't crossings, only these kinds go on to the routing below; the
                // others end here, having played at most in their own system.
                if (w.kind != 12 && w.kind != 13 && w.kind != 14 && w.kind != 16 && w.kind != 21) continue;
            }
            if (routen) schedule(anderes, h.object, h, true, n);
        }
    }
    refresh(1.0f / 120.0f);
}

void Engine::dispatch(const Event& e)
{
    const int s = e.system > 0 ? 1 : 0;
    const int64_t sekunde = int64_t(rate);
    // The limit can't exceed the ring of stored note times, as a fuller second couldn't be
    // counted. An event over the limit is dropped before its time is stored, so refused notes
    // don't use up the allowance.
    const int grenze = std::clamp(ganz(param(s, erow::kEmitLimit)), 1, kNotenZeiten);
    int juengst = 0;
    for (int64_t t : noteTimes[s])
        if (runtime.clock - t < sekunde) ++juengst;
    if (juengst >= grenze) return;
    noteTimes[s][noteTimeIndex[s] % kNotenZeiten] = runtime.clock;
    // Wrapping at a multiple of kNotenZeiten keeps the slot order unbroken when the index returns
    // to 0.
    noteTimeIndex[s] = (noteTimeIndex[s] + 1) % (kNotenZeiten * 1024);

    const Tuning& t = voiceTuning();
    const int stufen = std::max(1, (t.count > 0 ? t.count : 12) * std::max(1, ganz(param(s, erow::kTuneOctaves))));
    // Spreads position over the steps available: with 24 steps, 0.5 picks step 12, and 1.0 would
    // give 24 and is held to 23.
    const int k = std::clamp(int(float(stufen) * e.position), 0, stufen - 1);
    // Register 4 is neutral; each register above or below shifts by one full period of the tuning.
    // The fractional pitch goes to start() beside the rounded note, so microtonal steps survive.
    const float pitch = degree(t, k) + (param(s, erow::kTuneRegister) - 4.0f) * t.period + float(t.root) + 60.0f;
    const int note = int(std::lround(pitch));
    // Depth 0 gives a fixed 0.65 and depth 1 the hit's own strength; a strength of 0.85 at depth
    // 0.5 gives 0.75.
    const float velocity = 0.65f + (e.strength - 0.65f) * param(s, erow::kVelocityDepth);
    const int anzahl = std::max(1, int(world(s).count));
    // Wraps into the world's current count, negative numbers included: -1 among 5 objects becomes
    // 4. The log below keeps the number as it came.
    const int objekt = ((e.object % anzahl) + anzahl) % anzahl;
    start(s, note, 0, pitch, velocity, true, objekt, e.crossSystem != 0);
    log(s, e.object, note, velocity, 1 + (e.crossSystem != 0 ? 1 : 0), runtime.clock);
}

void Engine::refresh(float dt)
{
    float m[2][24] = {};
    const Tuning& t = voiceTuning();
    for (int s = 0; s < 2; ++s) {
        const float* p = block(s);
        std::fill(runtime.objectNotes[s], runtime.objectNotes[s] + Objects, -1);
        int n = 0;
        const Voice* neueste = nullptr;
        const Voice* gewaehlt = nullptr;
        for (Voice& v : voices[s]) {
            if (!v.active) continue;
            if (!v.released && v.objectIndex >= 0 && v.objectIndex < Objects) runtime.objectNotes[s][v.objectIndex] = v.note;
            // A frozen voice keeps its last route values, which still enter the collection below.
            if (!v.frozen) updateVoice(s, v, dt);
            ++n;
            if (neueste == nullptr || v.serial > neueste->serial) neueste = &v;
            if (selected[s] >= 0 && v.objectIndex == selected[s] && (gewaehlt == nullptr || v.serial > gewaehlt->serial))
                gewaehlt = &v;
        }

        // The display follows the newest voice on the selected object, or the newest voice overall
        // when that object has none.
        const Voice* gezeigt = gewaehlt != nullptr ? gewaehlt : neueste;
        if (gezeigt != nullptr) {
            std::copy(gezeigt->sources, gezeigt->sources + 29, runtime.inspectedSources[s]);
            std::copy(gezeigt->tractArea, gezeigt->tractArea + 22, runtime.tractAreas[s]);
        } else {
            std::fill(runtime.inspectedSources[s], runtime.inspectedSources[s] + 29, 0.0f);
            std::fill(runtime.tractAreas[s], runtime.tractAreas[s] + 22, 0.0f);
        }

        float* M = m[s];
        for (int k = 0; k < 16; ++k) {
            const float* r = p + vrow::kRoute + vrow::kRouteStride * k;
            const int von = ganz(r[0]), nach = ganz(r[1]);
            // Targets 16 to 23 belong to the layer as a whole; source 0 means the slot is unused.
            if (nach < 16 || nach > 23 || von == 0) continue;
            const int eigen = ganz(p[erow::kRouteCollector + k]);
            // A route's own collector is stored one higher, so that 0 can mean the layer's
            // setting. Mode 1 takes the value of greatest magnitude with its sign (-0.6 beats
            // 0.4), 2 the newest voice's, anything else the mean.
            const int modus = eigen != 0 ? eigen - 1 : collector[s];
            float u = 0.0f;
            if (n > 0) {
                if (modus == 1) {
                    bool erste = true;
                    for (const Voice& v : voices[s]) {
                        if (!v.active) continue;
                        if (erste || std::fabs(v.routes[k]) > std::fabs(u)) u = v.routes[k];
                        erste = false;
                    }
                } else if (modus == 2) {
                    u = neueste->routes[k];
                } else {
                    for (const Voice& v : voices[s])
                        if (v.active) u += v.routes[k];
                    u /= float(n);
                }
            } else if (von == 27 || von == 28) {
                // The macros sound through the layer even with no voice playing.
                float x = values[size_t(von == 27 ? erow::kMacroPull : erow::kMacroBloom)];
                if (r[3] >= 0.5f) x = 2.0f * x - 1.0f;
                // The curve bends the magnitude and keeps the sign: -0.5 with exponent 2 and depth
                // 0.8 gives -0.2. The limits may stand in either order, hence the min and max
                // below.
                u = std::copysign(std::pow(std::fabs(x), r[4]), x) * r[2];
                u = std::clamp(u, std::min(r[5], r[6]), std::max(r[5], r[6]));
            }
            M[nach] += u;
        }
        std::copy(M, M + 24, runtime.appliedModulation[s]);
        runtime.activeVoices[s] = n;

        force[s] = std::clamp(p[erow::kMotionForce] + M[16], 0.0f, 1.0f);
        const float cutoff = p[erow::kMixCutoff] * std::exp2(6.0f * M[17]);
        layerFilters[2 * s].setup(cutoff, p[erow::kMixResonance], rate);
        layerFilters[2 * s + 1].setup(cutoff, p[erow::kMixResonance], rate);
        const float pan = std::clamp(p[erow::kMixPan] + M[19], -1.0f, 1.0f);
        // Panning only lowers the far side and leaves the near one at full level: pan 0.75 gives
        // 0.5 left and 1 right, the centre 1 on both.
        panLeft[s] = std::sqrt(1.0f - std::max(pan, 0.0f));
        panRight[s] = std::sqrt(1.0f + std::min(pan, 0.0f));
        // Mute wins over the layer's own solo; the other layer's solo silences this one unless it
        // is soloed as well.
        const bool stumm = p[erow::kMixMute] >= 0.5f ||
                           (p[erow::kMixSolo] < 0.5f && param(1 - s, erow::kMixSolo) >= 0.5f);
        const auto pegel = [](float db, float hoechstens) {
            const float x = std::clamp(db, -72.0f, hoechstens);
            // The bottom of the range is true silence, not the small remainder that -72 dB would
            // leave.
            return x <= -72.0f ? 0.0f : std::pow(10.0f, x / 20.0f);
        };
        layerGain[s] = stumm ? 0.0f : pegel(p[erow::kMixGain] + 48.0f * M[18], 6.0f);
        delaySend[s] = pegel(p[erow::kMixDelay] + 48.0f * M[20], 0.0f);
        reverbSend[s] = pegel(p[erow::kMixReverb] + 48.0f * M[21], 0.0f);

        (s == 0 ? runtime.busTuningA : runtime.busTuningB) = t;
    }
    // The effects are shared, so they wait until both layers have collected their modulation, and
    // the two sums are added.
    effects.control(values, runtime.bpm, m[0][22] + m[1][22], m[0][23] + m[1][23]);
}

} // namespace murv
