// The engine's per-sample path: tick scheduling, due events, voices, mixer
// strips, sends, the panic fade, the limiter; and the picture for the editor.
#include "Engine.h"

#include "Programme.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace murv {

const Tuning Engine::midiPitch{};

namespace {

// The mixer's filter choices LP, HP, BP, Notch in the state-variable
// filter's own numbering (0 low, 1 band, 2 high, 3 notch).
constexpr int kFilterModus[4] = {0, 2, 1, 3};

int ganz(float v) { return int(v); }

} // namespace

Engine::Engine()
{
    for (auto& z : noteTimes) std::fill(z, z + kNotenZeiten, kKeineZeit);
    for (auto& m : pitchMemory) std::fill(m, m + Objects, -200.0f);
    values = factory(0);
    for (int s = 0; s < 2; ++s) {
        lastSourceType[s] = ganz(param(s, erow::kSourceType));
        lastModelAlgorithm[s] = ganz(param(s, erow::kModelAlgorithm));
    }
    prepare(48000.0);
}

int Engine::tickSamples() const
{
    return int((std::llround(rate) + runtime.tickRemainder) / 120);
}

void Engine::prepare(double r)
{
    rate = std::clamp(std::isfinite(r) ? r : 48000.0, 8000.0, 384000.0);
    catchup.running = false;
    gainCoefficient = float(1.0 - std::exp(-1.0 / (0.005 * rate)));
    effects.prepare(rate);

    resetChannels();
    silence();

    runtime.beat = 0.0;
    runtime.clock = 0;
    runtime.nextTick = 0;
    runtime.tickRemainder = 0;
    halted = transportSeen = wasPlaying = hostTimeMoves = false;
    expectedHostTime = lastHostTime = 0;
    muteDeadline = -1;
    panicGain = 1.0f;

    bildGeaendert(kBildAlles);
    for (int s = 0; s < 2; ++s) {
        world(s).reset(ganz(param(s, erow::kMotionMode)), unsigned(runtime.worldSeeds[s]),
                       ganz(param(s, erow::kMotionListeners)));
        std::fill(pitchMemory[s], pitchMemory[s] + Objects, -200.0f);
        lastSourceType[s] = ganz(param(s, erow::kSourceType));
        lastModelAlgorithm[s] = ganz(param(s, erow::kModelAlgorithm));
    }
    refresh(0.0f);
    publishPicture();
}

void Engine::mixSystem(int s, int laenge, float& outLeft, float& outRight)
{
    float sumL = 0.0f, sumR = 0.0f;
    stimmenSumme(s, laenge, sumL, sumR);
    streifen(s, sumL, sumR, outLeft, outRight);
}

void Engine::stimmenSumme(int s, int laenge, float& sumL, float& sumR)
{
    const float* p = block(s);
    const SampleView& sample = samples[s];
    const bool nurKreuz = ganz(values[erow::kCrossingMonitor]) == 1;
    // laenge is a power of two: its low bits tell, without a 64-bit division per sample.
    const bool teilblock = (runtime.clock & int64_t(laenge - 1)) == 0;
    const int64_t jetzt = runtime.clock;
    // The oscillator voices' sources render together; the output stages
    // then sum in voice order as ever.
    Voice* oszillatoren[kStimmen];
    Voice* rueck[kStimmen];
    float oszL[kStimmen], oszR[kStimmen], rueckL[kStimmen], rueckR[kStimmen];
    int anzahl = 0, anzahlRueck = 0, lebend = 0;
    if (!stimmenRuhen[s]) {
        // The live voices in order, found again only after a voice started or
        // ended: a voice's record is large, so a walk over the whole array
        // touches a line of each one.
        if (!listeGueltig[s]) {
            int n = 0;
            for (Voice& v : voices[s])
                if (v.active) lebendListe[s][n++] = &v;
            lebendAnzahl[s] = n;
            listeGueltig[s] = true;
        }
        for (int i = 0; i < lebendAnzahl[s]; ++i) {
            Voice& v = *lebendListe[s][i];
            ++lebend;
            if (teilblock && !v.frozen) v.subblock(p, laenge);
            // The gate of a generated note has run out.
            if (v.generated && !v.released && jetzt >= v.endSample) v.off(0.5f, true);
            if (v.sourceType == 0) oszillatoren[anzahl++] = &v;
            else if (v.sourceType == 2) rueck[anzahlRueck++] = &v;
        }
        stimmenRuhen[s] = lebend == 0;
    }
    // A system without voices has nothing to render.
    if (lebend > 0) {
        Voice::oscillatorGroup(oszillatoren, anzahl, p, oszL, oszR);
        Voice::feedbackGroup(rueck, anzahlRueck, p, rueckL, rueckR);
        int j = 0, jr = 0;
        // Only a voice's own output stage ends it, so those live above still are.
        for (int i = 0; i < lebend; ++i) {
            Voice& v = *lebendListe[s][i];
            float L, R;
            if (v.sourceType == 0) {
                L = oszL[j];
                R = oszR[j++];
            } else if (v.sourceType == 2) {
                L = rueckL[jr];
                R = rueckR[jr++];
            } else {
                v.source(p, sample, L, R);
            }
            float wegL = 0.0f, wegR = 0.0f;
            if (nurKreuz && !v.crossLayer) v.renderSource(p, L, R, wegL, wegR);
            else v.renderSource(p, L, R, sumL, sumR);
            if (!v.active) listeGueltig[s] = false;
        }
    }
    (s == 0 ? runtime.scopeA : runtime.scopeB)[jetzt % 128] = (sumL + sumR) * 0.5f;
}

void Engine::streifen(int s, float sumL, float sumR, float& outLeft, float& outRight)
{
    const float* p = block(s);
    float& gl = smoothedGains[s];
    float& gr = smoothedGains[2 + s];
    gl += (panLeft[s] * layerGain[s] - gl) * gainCoefficient;
    gr += (panRight[s] * layerGain[s] - gr) * gainCoefficient;
    const int modus = kFilterModus[std::clamp(ganz(p[erow::kMixFilter]), 0, 3)];
    outLeft = layerFilters[2 * s].sample(sumL * gl, modus);
    outRight = layerFilters[2 * s + 1].sample(sumR * gr, modus);
    const float spitze = std::max(std::fabs(outLeft), std::fabs(outRight));
    if (spitze > layerPeak[s]) layerPeak[s] = spitze;
}

void Engine::streifenLauf(const float (*summe)[4], float (*aus)[4], int m)
{
    // The four layer filters side by side (A left, A right, B left, B right),
    // each lane with SVF::sample's operations and the gain smoothing's.
    typedef float V4 __attribute__((vector_size(16)));
    typedef int32_t M4 __attribute__((vector_size(16)));
    alignas(16) float zielG[4], gain[4], s1[4], s2[4], g[4], ziel[4], gleiten[4], k[4];
    alignas(16) int32_t modus[4];
    for (int f = 0; f < 4; ++f) {
        const int s = f / 2, gi = f % 2 == 0 ? s : 2 + s;
        zielG[f] = (f % 2 == 0 ? panLeft[s] : panRight[s]) * layerGain[s];
        gain[f] = smoothedGains[gi];
        const SVF& F = layerFilters[f];
        s1[f] = F.s1;
        s2[f] = F.s2;
        g[f] = F.g;
        ziel[f] = F.ziel;
        gleiten[f] = F.gleiten;
        k[f] = F.k;
        modus[f] = kFilterModus[std::clamp(ganz(block(s)[erow::kMixFilter]), 0, 3)];
    }
    const auto lade = [](const float* x) {
        V4 v;
        std::memcpy(&v, x, sizeof v);
        return v;
    };
    const V4 Z = lade(zielG), C = V4{} + gainCoefficient, ZF = lade(ziel), GL = lade(gleiten), K = lade(k);
    M4 M;
    std::memcpy(&M, modus, sizeof M);
    V4 G = lade(gain), S1 = lade(s1), S2 = lade(s2), Gf = lade(g);
    for (int t = 0; t < m; ++t) {
        G += (Z - G) * C;
        const V4 x = lade(summe[t]) * G;
        const M4 neu = (Gf < 0.0f) | ((S1 == 0.0f) & (S2 == 0.0f));
        Gf = neu ? ZF : Gf + GL * (ZF - Gf);
        const M4 still = (x == 0.0f) & (S1 == 0.0f) & (S2 == 0.0f);
        const V4 zaehler = S1 + Gf * (x - S2);
        const V4 band = still ? zaehler : zaehler / (1.0f + Gf * (Gf + K));
        const V4 low = S2 + Gf * band;
        S1 = 2.0f * band - S1;
        S2 = 2.0f * low - S2;
        const V4 y = M == 0 ? low : M == 1 ? band : M == 2 ? x - K * band - low : x - K * band;
        std::memcpy(aus[t], &y, sizeof y);
        for (int s = 0; s < 2; ++s) {
            const float spitze = std::max(std::fabs(y[2 * s]), std::fabs(y[2 * s + 1]));
            if (spitze > layerPeak[s]) layerPeak[s] = spitze;
        }
    }
    std::memcpy(gain, &G, sizeof gain);
    std::memcpy(s1, &S1, sizeof s1);
    std::memcpy(s2, &S2, sizeof s2);
    std::memcpy(g, &Gf, sizeof g);
    for (int f = 0; f < 4; ++f) {
        const int s = f / 2, gi = f % 2 == 0 ? s : 2 + s;
        smoothedGains[gi] = gain[f];
        layerFilters[f].s1 = s1[f];
        layerFilters[f].s2 = s2[f];
        layerFilters[f].g = g[f];
    }
}

void Engine::tickFaellig()
{
    Runtime& r = runtime;
    if (!catchup.running && r.clock >= r.nextTick) {
        tick(false);
        const int64_t a = std::llround(rate) + r.tickRemainder;
        r.nextTick += a / 120;
        r.tickRemainder = a % 120;
    }
}

void Engine::faelligeEreignisse()
{
    // Due events in the order they were scheduled; the rest keep theirs.
    Runtime& r = runtime;
    for (int i = 0; i < r.pendingCount;) {
        if (r.pending[i].time > r.clock) {
            ++i;
            continue;
        }
        const Event e = r.pending[i];
        std::memmove(static_cast<void*>(&r.pending[i]), &r.pending[i + 1],
                     sizeof(Event) * size_t(r.pendingCount - i - 1));
        --r.pendingCount;
        dispatch(e);
    }
}

void Engine::frame(float& left, float& right)
{
    tickFaellig();
    faelligeEreignisse();
    const int laenge = rate < 80000.0 ? 8 : rate < 160000.0 ? 16 : 32;
    float aL = 0.0f, aR = 0.0f, bL = 0.0f, bR = 0.0f;
    mixSystem(0, laenge, aL, aR);
    mixSystem(1, laenge, bL, bR);
    if (!sendeSicher(aL, aR, bL, bR)) grossGesendet = true;
    nachDenStimmen(aL, aR, bL, bR, left, right);
}

bool Engine::sendeSicher(float aL, float aR, float bL, float bR)
{
    // Far under the float range, and finite: the sends' sums then stay finite.
    constexpr float kGross = 1e20f;
    return std::fabs(aL) < kGross && std::fabs(aR) < kGross && std::fabs(bL) < kGross && std::fabs(bR) < kGross;
}

void Engine::nachDenStimmen(float aL, float aR, float bL, float bR, float& left, float& right)
{
    Runtime& r = runtime;
    left = aL + bL;
    right = aR + bR;

    effects.process(aL * delaySend[0] + bL * delaySend[1], aR * delaySend[0] + bR * delaySend[1],
                    aL * reverbSend[0] + bL * reverbSend[1], aR * reverbSend[0] + bR * reverbSend[1], left,
                    right);

    if (muteDeadline >= 0) {
        const float g = float(std::clamp(double(muteDeadline - r.clock) / (rate * kAusblendPanik), 0.0, 1.0));
        panicGain = g;
        left *= g;
        right *= g;
        if (r.clock >= muteDeadline) {
            silence();
            muteDeadline = -1;
            panicGain = 1.0f;
        }
    }

    ausgang(left, right);
    r.clock += 1;
    r.beat += r.bpm / (rate * 60.0);
}

void Engine::ausgang(float& left, float& right)
{
    limit(left, right);
    if (!std::isfinite(left) || !std::isfinite(right)) {
        // A numerical fault anywhere ends in silence rather than noise.
        silence();
        left = right = 0.0f;
        layerPeak[0] = layerPeak[1] = 0.0f;
    }
    masterPeak = std::max({masterPeak, std::fabs(left), std::fabs(right)});
}

int Engine::frames(int n, float* links, float* rechts)
{
    if (n <= 0) return 0;
    Runtime& r = runtime;
    tickFaellig();
    // A panic's fade, or sends that were given values near the float range
    // since they were last cleared, go sample by sample.
    int m = std::min(n, Effects::kLauf);
    // (in 64 bits: a restored clock far past its next tick must not wrap
    // into a run longer than the run's buffers)
    if (!catchup.running) {
        const int64_t bisTick = r.nextTick - r.clock;
        if (bisTick < m) m = bisTick < 1 ? 1 : int(bisTick);
    }
    // At rest only the tick's own sample needs the full path: the caller's
    // restFrames() takes the ones after it.
    if (stimmenRuhen[0] && stimmenRuhen[1] && ruheErlaubt && effects.passesOver()) m = 1;
    if (muteDeadline >= 0 || grossGesendet || m <= 1) {
        faelligeEreignisse();
        const int laenge = rate < 80000.0 ? 8 : rate < 160000.0 ? 16 : 32;
        float aL = 0.0f, aR = 0.0f, bL = 0.0f, bR = 0.0f;
        mixSystem(0, laenge, aL, aR);
        mixSystem(1, laenge, bL, bR);
        if (!sendeSicher(aL, aR, bL, bR)) grossGesendet = true;
        nachDenStimmen(aL, aR, bL, bR, links[0], rechts[0]);
        return 1;
    }
    // The voices sample by sample up to the next tick, then the mixer strips
    // over all those samples at once, then the sends, then limit and peaks:
    // each stage's state is its own, and nothing a later stage does reaches
    // the voices of the samples after it. A sample whose voices sum to values
    // far past audio ends the run and goes on as frame() would.
    const int laenge = rate < 80000.0 ? 8 : rate < 160000.0 ? 16 : 32;
    alignas(16) float summe[Effects::kLauf][4], streifenAus[Effects::kLauf][4];
    alignas(32) float eL[Effects::kLauf], eR[Effects::kLauf], hL[Effects::kLauf], hR[Effects::kLauf];
    const double schritt = r.bpm / (rate * 60.0);
    int t = 0;
    bool gross = false;
    for (; t < m; ++t) {
        faelligeEreignisse();
        float* z = summe[t];
        z[0] = z[1] = z[2] = z[3] = 0.0f;
        stimmenSumme(0, laenge, z[0], z[1]);
        stimmenSumme(1, laenge, z[2], z[3]);
        constexpr float kGross = 1e15f;
        if (!(std::fabs(z[0]) < kGross && std::fabs(z[1]) < kGross && std::fabs(z[2]) < kGross
              && std::fabs(z[3]) < kGross)) {
            gross = true;
            break;
        }
        r.clock += 1;
        r.beat += schritt;
    }
    streifenLauf(summe, streifenAus, t);
    for (int k = 0; k < t; ++k) {
        const float aL = streifenAus[k][0], aR = streifenAus[k][1], bL = streifenAus[k][2], bR = streifenAus[k][3];
        links[k] = aL + bL;
        rechts[k] = aR + bR;
        eL[k] = aL * delaySend[0] + bL * delaySend[1];
        eR[k] = aR * delaySend[0] + bR * delaySend[1];
        hL[k] = aL * reverbSend[0] + bL * reverbSend[1];
        hR[k] = aR * reverbSend[0] + bR * reverbSend[1];
    }
    effects.processBlock(eL, eR, hL, hR, links, rechts, t);
    for (int k = 0; k < t; ++k) ausgang(links[k], rechts[k]);
    if (gross) {
        float aL = 0.0f, aR = 0.0f, bL = 0.0f, bR = 0.0f;
        streifen(0, summe[t][0], summe[t][1], aL, aR);
        streifen(1, summe[t][2], summe[t][3], bL, bR);
        grossGesendet = true;
        nachDenStimmen(aL, aR, bL, bR, links[t], rechts[t]);
        ++t;
    }
    return t;
}

int Engine::restFrames(int hoechstens, float (&links)[2], float (&rechts)[2])
{
    if (!stimmenRuhen[0] || !stimmenRuhen[1] || !ruheErlaubt || hoechstens <= 0) return 0;
    Runtime& r = runtime;
    if (catchup.running || muteDeadline >= 0 || !effects.passesOver()) return 0;
    int64_t bis = std::min<int64_t>(hoechstens, r.nextTick - r.clock);
    for (int i = 0; i < r.pendingCount; ++i) bis = std::min(bis, r.pending[i].time - r.clock);
    if (bis <= 0) return 0;
    // No voice sums a positive zero, which a finite gain of positive sign
    // leaves one. A layer filter that two steps on it bring back to its state
    // (a zero state with its target taken, or a remainder too small to decay
    // that only turns over) repeats its output every other step.
    float aus[2][4];
    SVF nachEinem[4];
    for (int k = 0; k < 4; ++k) {
        SVF f = layerFilters[k];
        const float* p = block(k / 2);
        const int modus = kFilterModus[std::clamp(ganz(p[erow::kMixFilter]), 0, 3)];
        aus[0][k] = f.sample(0.0f, modus);
        nachEinem[k] = f;
        aus[1][k] = f.sample(0.0f, modus);
        if (std::memcmp(&f, &layerFilters[k], sizeof f) != 0) return 0;
    }
    float paar[2][2];
    for (int j = 0; j < 2; ++j) {
        const float aL = aus[j][0], aR = aus[j][1], bL = aus[j][2], bR = aus[j][3];
        // The sends must be silence for the effects to pass over.
        if (aL * delaySend[0] + bL * delaySend[1] != 0.0f || aR * delaySend[0] + bR * delaySend[1] != 0.0f
            || aL * reverbSend[0] + bL * reverbSend[1] != 0.0f || aR * reverbSend[0] + bR * reverbSend[1] != 0.0f)
            return 0;
        float left = aL + bL, right = aR + bR;
        left = (0.0f * effects.reverbReturn() + 0.0f * effects.delayReturn() + left) * effects.master();
        right = (0.0f * effects.reverbReturn() + 0.0f * effects.delayReturn() + right) * effects.master();
        limit(left, right);
        if (!std::isfinite(left) || !std::isfinite(right)) return 0;
        paar[j][0] = left;
        paar[j][1] = right;
    }

    const double schritt = r.bpm / (rate * 60.0);
    float ziele[4];
    for (int s = 0; s < 2; ++s) {
        ziele[s] = panLeft[s] * layerGain[s];
        ziele[2 + s] = panRight[s] * layerGain[s];
    }
    int n = 0;
    for (; n < int(bis); ++n) {
        float g[4];
        bool gut = true;
        for (int k = 0; k < 4; ++k) {
            g[k] = smoothedGains[k] + (ziele[k] - smoothedGains[k]) * gainCoefficient;
            gut = gut && std::isfinite(g[k]) && !std::signbit(g[k]);
        }
        if (!gut) break;
        std::copy(g, g + 4, smoothedGains);
        r.scopeA[r.clock % 128] = 0.0f;
        r.scopeB[r.clock % 128] = 0.0f;
        r.clock += 1;
        r.beat += schritt;
    }
    if (n == 0) return 0;
    for (int j = 0; j < std::min(n, 2); ++j) {
        for (int s = 0; s < 2; ++s) {
            const float spitze = std::max(std::fabs(aus[j][2 * s]), std::fabs(aus[j][2 * s + 1]));
            if (spitze > layerPeak[s]) layerPeak[s] = spitze;
        }
        masterPeak = std::max({masterPeak, std::fabs(paar[j][0]), std::fabs(paar[j][1])});
    }
    if (n % 2 != 0) std::copy(nachEinem, nachEinem + 4, layerFilters);
    effects.passOver(n);
    framesAtRest += n;
    for (int j = 0; j < 2; ++j) {
        links[j] = paar[j][0];
        rechts[j] = paar[j][1];
    }
    return n;
}

void Engine::limit(float& left, float& right)
{
    const float m = std::max(std::fabs(left), std::fabs(right));
    if (m > 0.92f) {
        const float k = (0.92f + 0.08f * std::tanh((m - 0.92f) / 0.08f)) / m;
        left *= k;
        right *= k;
    }
}

void Engine::blockEnd()
{
    if (catchup.running) {
        const int64_t d = runtime.clock - catchup.lastClock;
        catchup.lastClock = runtime.clock;
        catchup.target += d;
        catchup.budget += double(d) * 120.0 / rate;
        catchStep(blockLength < 60 ? 6 : std::min(blockLength / 10, 120));
    }

    runtime.sampleRate = rate;
    for (int s = 0; s < 2; ++s) {
        picturePeaks[s] = std::max(picturePeaks[s], layerPeak[s]);
        layerPeak[s] = 0.0f;
    }
    pictureMasterPeak = std::max(pictureMasterPeak, masterPeak);
    runtime.levels[3] = std::max(runtime.levels[3], masterPeak);
    masterPeak = 0.0f;

    const int64_t abstand = runtime.clock - lastPictureClock;
    if (pictureDue || runtime.clock < lastPictureClock || abstand >= std::llround(rate / 50.0)) publishPicture();
}

void Engine::publishPicture()
{
    runtime.levels[0] = picturePeaks[0];
    runtime.levels[1] = picturePeaks[1];
    runtime.levels[2] = pictureMasterPeak;
    picturePeaks[0] = picturePeaks[1] = pictureMasterPeak = 0.0f;
    // Most of the runtime (the worlds' unused fields, the gesture loop) stays
    // as it was from one picture to the next: its versions tell where.
    using Strecke = Images<Runtime>::Strecke;
    constexpr size_t kFelder = offsetof(World, line) - offsetof(World, lattice);
    static constexpr Strecke kStrecken[3] = {{offsetof(Runtime, worldA) + offsetof(World, lattice), kFelder},
                                             {offsetof(Runtime, worldB) + offsetof(World, lattice), kFelder},
                                             {offsetof(Runtime, loop), sizeof(Runtime::loop)}};
    static_assert(offsetof(World, lattice) + kFelder == offsetof(World, line));
    pictures.publishMarked(runtime, kStrecken, bildStand);
    lastPictureClock = runtime.clock;
    pictureDue = false;
}

void Engine::log(int system, int object, int note, float value, int kind, long long time)
{
    Runtime& r = runtime;
    // A serial at its limit starts again rather than overflow.
    r.logSerial = r.logSerial >= (int64_t(1) << 52) || r.logSerial < 0 ? 1 : r.logSerial + 1;
    const int platz = int(uint32_t(r.logIndex) % uint32_t(kLogPlaetze));
    r.logIndex = r.logIndex == 0x7fffffff ? platz + 1 : r.logIndex + 1;
    NoteLogEntry& e = r.noteLog[platz];
    e.serial = r.logSerial;
    e.system = system;
    e.object = object;
    e.note = note;
    e.kind = kind;
    e.value = value;
    e.time = time;
}

void Engine::silence()
{
    hold = false;
    for (auto& system : voices)
        for (Voice& v : system) {
            v.active = false;
            v.lastOut[0] = v.lastOut[1] = 0.0f;
        }
    listeGueltig[0] = listeGueltig[1] = false;
    clearKeys();
    gestureWindowEnd[0] = gestureWindowEnd[1] = 0;
    serialWatermark = runtime.serialCounter;
    runtime.pendingCount = 0;
    for (auto& z : noteTimes) std::fill(z, z + kNotenZeiten, kKeineZeit);
    noteTimeIndex[0] = noteTimeIndex[1] = 0;
    for (SVF& f : layerFilters) f.s1 = f.s2 = 0.0f;
    effects.clear();
    grossGesendet = false;
}

void Engine::clearPending()
{
    runtime.pendingCount = 0;
    runtime.worldA.clearSides();
    runtime.worldB.clearSides();
}

} // namespace murv
