// Clippet engine: the step sequencer, triggers, slices, grain clouds, the
// continuous zone values, the modulation lane, the scale and silencing.
#include "ClippetImpl.h"

#include <algorithm>

namespace qivtarn {

using namespace clippet;

namespace {
// Ticks of one pulse, with 192 ticks to a quarter note, in the order of the g_teiler choices 1/4,
// 1/8, 1/16 and 1/32.
constexpr int kTeiler[4] = {192, 96, 48, 24};
// Length factors in the order of a zone's divider choices: x2 halves the step, /8 makes it eight
// times as long. schrittTicks clamps its indexes to the size of both tables, so a new entry needs
// a wider clamp too.
constexpr double kFaktor[6] = {0.5, 1, 2, 3, 4, 8};

// The state moves by one fixed addend per call and the mixing works on a copy, so n draws can be
// skipped by adding n times the addend. stufeWaehlen relies on that.
uint32_t mulberry32(uint32_t& s)
{
    s += 0x6D2B79F5u;
    uint32_t t = s;
    t = (t ^ (t >> 15)) * (t | 1u);
    t = (t + ((t ^ (t >> 7)) * (t | 61u))) ^ t;
    return t ^ (t >> 14);
}

// Dividing by 2^32 gives 0 up to but not including 1, so a product with len stays below len.
double einheit(uint32_t v) { return double(v) / 4294967296.0; }
} // namespace

uint32_t ClippetImpl::zufall32() { return mulberry32(seqZufall); }

int ClippetImpl::schrittTicks(int z) const
{
    const double t = kTeiler[ganz(gTeiler, 0, 3)] * kFaktor[ganz(bereichIndex(z, bDiv), 0, 5)];
    return std::max(1, int(std::floor(t + 0.5)));
}

// Exponential curve in milliseconds: 0 gives 10, 50 gives about 224, and values just under 100
// come close to 5000. At 100 the curve is left and 0 is returned instead.
double ClippetImpl::decayZeit() const
{
    const double g = w(gDecay);
    if (g >= 100) return 0;
    if (g < 0) return 10;
    return 10.0 * std::pow(500.0, g / 100.0);
}

double ClippetImpl::bendFuer() const
{
    return ganz(gTuning, 0, 2) != 0 ? bend.load(std::memory_order_relaxed) : 0.0;
}

// The order inside a tick matters. The glide and the lane come first, because steps and triggers
// read their values. Due queue events come before a new step, so an old note end is handled before
// the step's own trigger. The 12-tick refresh comes last; koernerAn does its own refresh and need
// not wait for it.
void ClippetImpl::tick(int64_t t)
{
    aktTick = t;
    gleitenSchritt(t);
    // Without an origin the lane keeps its last value.
    if (taktUrsprung >= 0) {
        int s = 0;
        laneWert = laneBerechnen(t - taktUrsprung, s);
        laneSchritt = s + 1;
    }
    for (int z = 0; z < 4; ++z) {
        Bereich& b = bz[z];
        while (b.nWarte > 0 && b.warte[0].tick <= t) {
            // Copied before the queue moves up, since ausloesen may insert a new note end into the
            // same array. That end lies at least one tick after the event, so the loop terminates.
            const Warte e = b.warte[0];
            std::copy(b.warte + 1, b.warte + b.nWarte, b.warte);
            --b.nWarte;
            // A note end counts only if its id is still the zone's current trigger. The end of an
            // earlier note therefore cannot cut off a cloud that a later trigger has started.
            if (e.art == 0)
                ausloesen(z, e.tick, e.laenge);
            else if (e.id == b.triggerId && b.klingt)
                wolkeAus(z);
            else if (e.id == b.triggerId)
                b.wolke = false;
        }
        if (t >= b.naechster) schritt(z, t);
    }
    if (t % 12 == 0)
        for (int z = 0; z < 4; ++z) kontinuierlich(z);
}

void ClippetImpl::schritt(int z, int64_t t)
{
    Bereich& b = bz[z];
    const int K = schrittTicks(z);
    const double sw = w(gSwing);
    // Swing 50 gives 0 and the upper limit 78 gives 0.56, so a short step never reaches zero
    // length through swing alone.
    const double wf = sw < 50 ? 0.0 : std::min(78.0, sw) / 50.0 - 1.0;
    const int vorz = b.schrittZ % 2 == 0 ? 1 : -1;
    // Steps alternate long and short, and a pair keeps its total. With K = 96 and swing 66 the
    // shift is floor(30.72 + 0.5) = 31, giving 127 and then 65 ticks, together 192.
    const int64_t S = std::max<int64_t>(1, K + vorz * int64_t(std::floor(K * wf + 0.5)));
    b.schrittStart = t;
    b.naechster = t + S;
    b.schrittLaenge = S;
    b.schrittZ += 1;
    // A sequence step is held for its number of pulses; only after the last one, or when no step
    // is current, is the next chosen.
    if (b.stufe < 0 || b.pulsZ + 1 >= b.pulse)
        stufeWaehlen(z);
    else
        b.pulsZ += 1;
    if (b.stufe >= 0 && !b.still) gateAus(z, t);
}

// Picks the next step that is not skipped and fixes everything that must stay constant over its
// pulses: lane offsets, pulse count, gate and the outcome of the probability draw. The result -2
// means that all steps within the length are skipped.
void ClippetImpl::stufeWaehlen(int z)
{
    Bereich& b = bz[z];
    const int len = ganz(bereichIndex(z, bLen), 1, 8);
    const int ordnung = ganz(bereichIndex(z, bOrder), 0, 3);
    bool ueber[8] = {};
    bool alle = true;
    for (int i = 0; i < len; ++i) {
        ueber[i] = naechst(stufeW(z, i, sSkip)) != 0.0;
        alle = alle && ueber[i];
    }
    int st = -2;
    if (!alle) {
        const int P = b.ordPos;
        if (ordnung == 3) {
            // Draws run on a copy, and the state is taken over at the first hit, so exactly the
            // draws used are consumed.
            uint32_t kopie = seqZufall;
            for (int j = 0; j < 64; ++j) {
                const int i = std::min(len - 1, int(einheit(mulberry32(kopie)) * len));
                if (!ueber[i]) {
                    st = i;
                    seqZufall = kopie;
                    b.ordPos = P + j + 1;
                    break;
                }
            }
            if (st < 0) {
                // After 64 misses the state is advanced as if those draws had been committed, and
                // the first step that is not skipped is taken.
                seqZufall += 64u * 0x6D2B79F5u;
                for (int i = 0; i < len; ++i)
                    if (!ueber[i]) {
                        st = i;
                        break;
                    }
                b.ordPos = P + 1;
            }
        } else {
            // Pendulum order plays the end steps once per round: length 4 has period 6 and gives
            // 0, 1, 2, 3, 2, 1. Length 1 needs its own case, as the formula would give 0 and the
            // modulo would divide by it.
            const int T = ordnung == 2 ? (len == 1 ? 1 : 2 * len - 2) : len;
            for (int j = 0; j < 64; ++j) {
                const int i = (((j + P) % T) + T) % T;
                int k = i;
                if (ordnung == 1) k = len - 1 - i;
                if (ordnung == 2) k = i < len ? i : T - i;
                if (!ueber[k]) {
                    st = k;
                    b.ordPos = P + j + 1;
                    break;
                }
            }
        }
    }
    b.stufe = st;
    gespielt[z].store(st >= 0 ? st : -1, std::memory_order_relaxed);
    b.pulsZ = 0;
    // Pending ratchet repeats belong to the step that is ending and are dropped. Note ends stay,
    // in order, or a running cloud would lose its stop.
    int n = 0;
    for (int i = 0; i < b.nWarte; ++i)
        if (b.warte[i].art == 1) b.warte[n++] = b.warte[i];
    b.nWarte = n;

    const int ziel = ganz(mDest, 0, 9);
    const int bereich = ganz(mArea, 0, 4);
    const double L = (bereich == 4 || bereich == z) ? laneWert : 0.0;
    // Full lane travel of 100 shifts the place by 50 percent points, the pitch by 12 semitones,
    // the pulses by 3 and the probability by 50.
    b.posOff = ziel == 1 ? L / 100.0 * 50.0 : 0.0;
    b.halbOff = ziel == 2 ? int(naechst(L / 100.0 * 12.0)) : 0;
    b.pulsOff = ziel == 8 ? int(naechst(L / 100.0 * 3.0)) : 0;
    b.probOff = ziel == 7 ? L / 100.0 * 50.0 : 0.0;

    if (st == -2) {
        b.pulse = 1;
        b.gate = 0;
        b.still = true;
        return;
    }
    b.pulse = std::clamp(ganz(stufenIndex(z, st, sPulse), 1, 8) + b.pulsOff, 1, 8);
    b.gate = ganz(stufenIndex(z, st, sGate), 0, 3);
    const double p = std::clamp(std::clamp(stufeW(z, st, sProb), 0.0, 100.0) + b.probOff, 0.0, 100.0);
    // Drawn even when the probability is 0 or 100, so changing a probability does not shift the
    // random numbers that follow.
    const double r = einheit(zufall32());
    b.still = p <= 0 || (p < 100 && r * 100.0 >= p);
}

// Gate 1 triggers on each pulse. Gate 2 triggers on the first pulse only and lasts for all pulses,
// counted in unswung ticks.
void ClippetImpl::gateAus(int z, int64_t t)
{
    Bereich& b = bz[z];
    const int64_t S = b.schrittLaenge;
    switch (b.gate) {
    case 1: ausloesen(z, t, S); break;
    case 2:
        if (b.pulsZ == 0) ausloesen(z, t, int64_t(schrittTicks(z)) * b.pulse);
        break;
    case 3: {
        const int n = ganz(stufenIndex(z, b.stufe, sRatchet), 1, 4);
        const double d = double(S) / n;
        // Each repeat sounds for 90 percent of its share. With S = 96 and n = 3 the hits fall at
        // 0, 32 and 64 and last 29 ticks.
        const int64_t h = std::max<int64_t>(1, int64_t(std::floor(d * 0.9 + 0.5)));
        ausloesen(z, t, h);
        for (int i = 1; i < n; ++i) warteEin(z, {t + int64_t(std::floor(d * i + 0.5)), 0, 0, h});
        break;
    }
    default: break;
    }
}

// Keeps the queue ascending by tick, which tick needs because it looks only at the front. Events
// with equal ticks keep their order of arrival; a full queue drops the new one.
void ClippetImpl::warteEin(int z, const Warte& e)
{
    Bereich& b = bz[z];
    if (b.nWarte >= kWarteMax) return;
    int i = b.nWarte;
    while (i > 0 && b.warte[i - 1].tick > e.tick) {
        b.warte[i] = b.warte[i - 1];
        --i;
    }
    b.warte[i] = e;
    ++b.nWarte;
}

// Reads the step's parameters at the moment of the trigger, so a queued repeat follows changes
// made since the step began.
void ClippetImpl::ausloesen(int z, int64_t tick, int64_t laenge)
{
    Bereich& b = bz[z];
    if (b.stufe < 0) return;
    const int s = b.stufe;
    const double pos = std::clamp(std::clamp(stufeW(z, s, sPos), 0.0, 100.0) + b.posOff, 0.0, 100.0);
    double halb = b.halbOff + ganz(stufenIndex(z, s, sPitch), -12, 12) + ganz(bereichIndex(z, bSemi), -24, 24);
    if (naechst(w(gTasten)) != 0.0) halb += tastenVersatz;
    // The bend is added after the scale, otherwise it would be pulled to the nearest scale step.
    halb = skaliere(halb) + bendFuer();
    const bool rueck = naechst(stufeW(z, s, sRev)) != 0.0;
    const int stem = ganz(stufenIndex(z, s, sStem), 0, 4);
    const double vel = ganz(stufenIndex(z, s, sVel), 1, 127);
    // Ticks to milliseconds: at 120 BPM one tick is 60000 / 23040, about 2.6 ms, so 96 ticks last
    // 250 ms.
    const double dauer = 60000.0 / (std::max(20.0, tempoInUse) * 192.0) * double(laenge);
    if (b.aktiv) {
        b.triggerAnz += 1;
        const double lt[5] = {pos, halb, rueck ? 1.0 : 0.0, vel, dauer};
        std::copy(lt, lt + 5, b.letzterTrigger);
    }
    if (!koernigModus(z)) {
        ereignis(z, 0, pos, halb, rueck ? 1 : 0, vel, dauer);
        schnittAn(z, pos, halb, rueck, vel, stem, dauer);
    } else {
        koernerAn(z, pos, halb, rueck, vel, stem, tick);
        // The id rises before the note end is queued, so this end matches the new cloud and older
        // ends no longer do.
        b.triggerId += 1;
        warteEin(z, {tick + std::max<int64_t>(1, laenge), 1, b.triggerId, 0});
    }
}

// Voices 0 and 1 take turns, so that the old slice fades out while the new one starts.
void ClippetImpl::schnittAn(int z, double pos, double halb, bool rueck, double vel, int stem, double dauerMs)
{
    Bereich& b = bz[z];
    const int st = (stem >= 1 && stem <= 4 && b.stemDa[stem]) ? stem : 0;
    b.sHalb = halb;
    b.sRueck = rueck;
    b.sStart = std::clamp(pos / 100.0, 0.0, 1.0);
    b.sAmp = std::clamp(vel / 127.0, 0.0, 1.0);
    b.sDauer = std::max(0.0, dauerMs);
    b.sStem = st;
    b.basisRate = 1.0;
    b.decayMs = decayZeit();
    Stimme& v0 = b.st[0];
    Stimme& v1 = b.st[1];
    const bool an0 = v0.an, an1 = v1.an;
    // A voice already in release is left alone; restarting its fade would lengthen it. 240 samples
    // are 5 ms at 48000 Hz.
    for (Stimme* v : {&v0, &v1})
        if (v->an && v->rel < 0) {
            v->rel = 0;
            v->release = 240;
        }
    // A free voice wins; if both are busy the older one is replaced, and equal ages go to voice 1.
    int wahl = 0;
    if (an0 && !an1)
        wahl = 1;
    else if (an0 && an1 && v1.alter >= v0.alter)
        wahl = 1;
    Stimme& v = b.st[wahl];
    v.an = true;
    v.pos = b.sStart * double(b.stems[st].frames);
    v.rate = std::exp2(halb / 12.0) * (rueck ? -1.0 : 1.0);
    v.alter = 0;
    v.laenge = b.sDauer * 0.001 * 48000.0;
    v.attack = 240;
    v.release = 240;
    v.gain = b.sAmp;
    v.stem = st;
    v.rel = -1;
    v.form = 1;
    v.pan = 0.5;
    b.letzte = wahl;
}

// Sets up the cloud but starts no voice; grains come from kornStarten.
void ClippetImpl::koernerAn(int z, double pos, double halb, bool rueck, double vel, int stem, int64_t)
{
    Bereich& b = bz[z];
    const int st = (stem >= 1 && stem <= 4 && b.stemDa[stem]) ? stem : 0;
    b.kHalb = halb;
    b.richtung = 0;
    b.kRueck = rueck || ganz(bereichIndex(z, bGdir), 0, 2) == 1;
    b.kMitte = std::clamp(pos / 100.0, 0.0, 1.0);
    b.kVol = std::clamp(vel / 127.0, 0.0, 1.0);
    b.kStem = st;
    b.basisRate = 1.0;
    // Size, density and scatter are refreshed now, since the regular refresh may be up to 12 ticks
    // away.
    kontinuierlich(z);
    ereignis(z, 1, pos, halb, b.kRueck ? 1 : 0, vel, 0);
    b.seitTrigger = 0;
    b.wolke = true;
    b.klingt = true;
    gdirZeit = beidesKlingt() ? jetzt + 1200 : -1;
}

void ClippetImpl::kornStarten(int z)
{
    Bereich& b = bz[z];
    int frei = -1;
    // Grains use voices 2 and up, leaving the slice pair untouched. With none free the grain is
    // left out and no random number is used.
    for (int v = 2; v < kStimmen; ++v)
        if (!b.st[v].an) {
            frei = v;
            break;
        }
    if (frei < 0) return;
    // Xorshift with a result from -1 to just under 1. The state must not be 0, since 0 stays 0.
    auto schritt = [&] {
        uint32_t x = b.xs;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b.xs = x;
        return double(x) * (1.0 / 2147483648.0) - 1.0;
    };
    const double u1 = schritt(), u2 = schritt(), u3 = schritt();
    Stimme& s = b.st[frei];
    s.an = true;
    s.pos = std::clamp(b.kMitte + u1 * b.streuOrt, 0.0, 1.0) * double(b.stems[b.kStem].frames);
    s.rate = std::exp2((b.kHalb + u2 * b.streuTon) / 12.0) * b.basisRate * (b.kRueck ? -1.0 : 1.0);
    s.pan = 0.5 + u3 * 0.35 * std::min(1.0, 4.0 * b.streuOrt + 0.1 * b.streuTon);
    s.laenge = b.kGroesse * 0.001 * 48000.0;
    s.attack = s.release = std::max(1.0, b.kGroesse * 0.25 * 0.001 * 48000.0);
    // Loudness falls with the root of the expected overlap: 50 grains per second of 80 ms overlap
    // 4 times, which halves the gain. Below one overlap nothing changes.
    s.gain = b.kVol * 1.5 / std::sqrt(std::max(1.0, b.dichte * b.kGroesse / 1000.0));
    s.form = b.fenster == 0 ? 2 : 1;
    const double winkel = 2.0 * M_PI / std::max(1.0, s.laenge);
    s.kw = 1;
    s.sw = 0;
    s.kd = std::cos(winkel);
    s.sd = std::sin(winkel);
    s.alter = 0;
    s.rel = -1;
    s.stem = b.kStem;
    b.letzte = frei;
}

void ClippetImpl::kontinuierlich(int z)
{
    Bereich& b = bz[z];
    const int bereich = ganz(mArea, 0, 4);
    const double L = (bereich == 4 || bereich == z) ? laneWert : 0.0;
    const int ziel = ganz(mDest, 0, 9);
    auto Ln = [&](int n) { return ziel == n ? L : 0.0; };
    b.kGroesse = std::clamp((1.0 + Ln(4) / 100.0) * zoneW(z, bGsize), 10.0, 500.0);
    b.dichte = std::clamp((1.0 + Ln(5) / 100.0) * zoneW(z, bGdens), 1.0, 100.0);
    // Scatter is set in milliseconds but used as a fraction of the buffer: 500 ms in a 4000 ms
    // buffer is 0.125.
    b.streuOrt = b.dateiMs > 0
                     ? std::clamp(std::clamp(Ln(6) / 100.0 * 2000.0 + zoneW(z, bGsprO), 0.0, 2000.0) / b.dateiMs, 0.0, 1.0)
                     : 0.0;
    b.streuTon = std::clamp(zoneW(z, bGsprT), 0.0, 12.0);
    b.fenster = naechst(zoneW(z, bGenv)) != 0.0 ? 1 : 0;
    bool stumm = naechst(zoneW(z, bMute)) != 0.0;
    // A zone's own mute beats its solo; its solo protects it from the solos of others.
    const bool selbstSolo = naechst(zoneW(z, bSolo)) != 0.0;
    for (int k = 0; k < 4 && !stumm && !selbstSolo; ++k)
        if (naechst(zoneW(k, bSolo)) != 0.0) stumm = true;
    if (stumm) {
        b.gainZiel = 0;
    } else {
        const double L3 = Ln(3);
        // The lane can raise the volume by half at 100 and take it to zero at -100.
        const double m = 1.0 + (L3 >= 0 ? 0.5 * L3 / 100.0 : L3 / 100.0);
        b.gainZiel = std::clamp(w(gVol) / 100.0 * zoneW(z, bVol) / 100.0 * m, 0.0, 1.5);
    }
    // The first computed gain is taken at once: a muted zone is never heard
    // gliding down from full gain after construction.
    if (!b.gainGesetzt) {
        b.gainGesetzt = true;
        b.gainGl = b.gainZiel;
    }
    b.decayMs = decayZeit();
    if (!spurAn.load(std::memory_order_relaxed)) return;
    const double neu[6] = {b.gainZiel, b.kGroesse, b.dichte, b.streuOrt, b.streuTon, b.decayMs};
    if (std::equal(neu, neu + 6, b.gemerkt)) return;
    std::copy(neu, neu + 6, b.gemerkt);
    ereignis(z, 4, neu[0], neu[1], neu[2], neu[3], neu[5]);
}

double ClippetImpl::laneBerechnen(int64_t x, int& schrittAus) const
{
    const int len = ganz(mLen, 1, 8);
    const int64_t e = 48 * int64_t(ganz(mDiv, 1, 16));
    // Rounds down for negative x too, so tick -1 falls in the last lane step and not in the first.
    const int64_t s = (((x / e) - (x % e != 0 && x < 0 ? 1 : 0)) % len + len) % len;
    schrittAus = int(s);
    double v = std::clamp(w(mS1 + int(s)), -100.0, 100.0);
    if (naechst(w(mRamp)) != 0.0) {
        const double nx = std::clamp(w(mS1 + int((s + 1) % len)), -100.0, 100.0);
        // With 192 ticks per lane step, x = 240 lies in step 1 at f = 0.25; values 0 and 100 then
        // give 25. The last step ramps towards the first.
        const double f = std::clamp(double(((x % e) + e) % e) / double(e), 0.0, 1.0);
        v += f * (nx - v);
    }
    return v;
}

// An unusable scale switches scaling off and does not keep the previous one in force.
void ClippetImpl::setzeSkala(int grundton, const float* cents, int n)
{
    if (n < 1 || cents == nullptr) {
        skalaAn = false;
        return;
    }
    const int m = std::min(n, kSkalaMax);
    for (int i = 0; i < m; ++i)
        if (!std::isfinite(cents[i])) {
            skalaAn = false;
            return;
        }
    int von = 0, anzahl = m;
    // A leading 0 is the root itself. It is passed over because skala[0] already holds it; a list
    // of one entry is the period alone.
    if (n != 1 && cents[0] == 0.0f) {
        von = 1;
        anzahl = std::min(n - 1, kSkalaMax - 1);
    }
    if (anzahl < 1) {
        skalaAn = false;
        return;
    }
    const double periode = cents[von + anzahl - 1];
    if (!(periode > 0.0)) {
        skalaAn = false;
        return;
    }
    skalaPeriode = periode;
    skalaGrund = double(grundton) * 100.0;
    skala[0] = 0.0;
    for (int i = 0; i < anzahl - 1; ++i) skala[i + 1] = cents[von + i];
    skalaN = anzahl;
    skalaAn = true;
}

// Moves the pitch to the nearest scale step, searching the neighbouring periods as well, because
// the nearest step may lie across a period border. For root 0 and steps 0, 200, 400 a pitch of 1
// semitone gives x = 6100, equally far from 6000 and 6200; the strict comparison keeps the first,
// so the result is 0.
double ClippetImpl::skaliere(double halb) const
{
    if (!skalaAn) return halb;
    const double x = halb * 100.0 - skalaGrund + 6000.0;
    const double o = std::floor(x / skalaPeriode);
    double best = 0, abstand = INFINITY;
    for (int q = -1; q <= 1; ++q)
        for (int i = 0; i < skalaN; ++i) {
            const double kand = skala[i] + skalaPeriode * (o + q);
            const double d = std::fabs(kand - x);
            if (d < abstand) {
                abstand = d;
                best = kand;
            }
        }
    return (skalaGrund + best - 6000.0) / 100.0;
}

// Stops new grains only; voices that already sound are not touched here.
void ClippetImpl::wolkeAus(int z)
{
    Bereich& b = bz[z];
    b.wolke = false;
    b.klingt = false;
    ereignis(z, 2);
}

bool ClippetImpl::beidesKlingt() const
{
    for (int z = 0; z < 4; ++z)
        if (bz[z].klingt && ganz(bereichIndex(z, bGdir), 0, 2) == 2) return true;
    return false;
}

// Turns only the direction for grains still to come, since kornStarten copies it into each voice's
// rate. The next turn is due 1200 samples later, 25 ms at 48000 Hz, while a zone set to both
// directions sounds.
void ClippetImpl::richtungsWechsel()
{
    for (int z = 0; z < 4; ++z) {
        Bereich& b = bz[z];
        if (!b.klingt || ganz(bereichIndex(z, bGdir), 0, 2) != 2) continue;
        b.richtung ^= 1;
        b.kRueck = b.richtung != 0;
    }
    gdirZeit = beidesKlingt() ? jetzt + 1200 : -1;
}

// Fades all voices over 960 samples, 20 ms at 48000 Hz. Emptying the queue and raising the id
// ensure that nothing from before retriggers or ends a later cloud.
void ClippetImpl::bereichStill(int z)
{
    Bereich& b = bz[z];
    ereignis(z, 3);
    ereignis(z, 2);
    for (Stimme& s : b.st)
        if (s.an && s.rel < 0) {
            s.rel = 0;
            s.release = 960;
        }
    b.wolke = false;
    b.klingt = false;
    b.triggerId += 1;
    b.nWarte = 0;
    b.hoerStop = -1;
}

} // namespace qivtarn
