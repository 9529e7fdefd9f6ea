// Tessaro's voices: the key and chord as scale steps, the beat clock locked
// to the host timeline, and the pulses of each block played as notes.
#include "Tessaro.h"
#include "WirtsGrenzen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tessaro {

namespace {

// Added before each mixing round; mische maps zero to zero, so a zero input would otherwise stay
// zero.
constexpr uint64_t kG = 0x9E3779B97F4A7C15ull;

// Division rounding towards minus infinity, where C++ truncates: -1 by 12 gives -1, not 0. Steps
// below the root need this to land in the period beneath.
int64_t bodenDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Remainder in 0 to b - 1 for positive b, so -1 modulo 12 is 11.
int64_t modPos(int64_t a, int64_t b)
{
    const int64_t r = a % b;
    return r < 0 ? r + b : r;
}

// The step whose pitch is nearest a MIDI note; on a tie the lowest.
int32_t naechsteStufe(const TessaroKern::Skala& k, int u)
{
    if (k.N <= 0) return 0;
    const int64_t ziel = int64_t(u) * 100000;
    int64_t best = 0, abstand = -1;
    // Tries every step within 14 periods of the root, 337 of them for 12 notes, and so does not
    // need the scale's pitches to ascend.
    for (int64_t s = -14 * int64_t(k.N); s <= 14 * int64_t(k.N); ++s) {
        const int64_t d = std::llabs(TessaroKern::schrittMc(k, s) - ziel);
        if (abstand < 0 || d < abstand) {
            abstand = d;
            best = s;
        }
    }
    return int32_t(best);
}

// One queued MIDI message at an absolute sample time. The numeric order of art is also the sending
// order at equal times, and seq keeps messages of one slot and kind in the order they were queued.
struct Arbeit {
    int64_t zeit;
    int32_t art; // 0 note-off, 1 set-up controller, 2 pitch bend, 3 note-on
    int32_t slot;
    int32_t seq;
    int32_t status, d1, d2;
};

} // namespace

// Splits a step into whole periods and a degree. With 12 equal notes and root 60, step -1 gives
// period -1 and degree 11: -1200000 + 6000000 + 1100000 = 5900000, which is note 59. An empty
// scale yields the root's pitch.
int64_t TessaroKern::schrittMc(const Skala& k, int64_t s)
{
    if (k.N <= 0) return int64_t(k.root) * 100000 + k.fine;
    const int64_t q = bodenDiv(s, k.N);
    const int64_t r = s - q * k.N;
    return q * k.period + int64_t(k.root) * 100000 + k.pitch[r] + k.fine;
}

int TessaroKern::schrittZuNote(const Skala& k, int note) { return naechsteStufe(k, note); }

// Scrambles 64 bits with no state, so the values drawn from it depend on the inputs alone.
uint64_t TessaroKern::mische(uint64_t x)
{
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    return x;
}

uint64_t TessaroKern::rollenWert(int seed, int i)
{
    const uint64_t S = uint64_t(int64_t(seed)) * 0x100000001B3ull;
    uint64_t h = mische(uint64_t(int64_t(i)) + kG + 12344);
    h = mische((h ^ 0x22CD93F4BF5ull) + kG);
    return mische((h ^ S) + kG);
}

// Keyed by the absolute pulse number, so the filler's choice is the same however the host divides
// time into blocks or wherever playback starts.
uint64_t TessaroKern::fuellWert(int seed, int64_t puls)
{
    const uint64_t S = uint64_t(int64_t(seed)) * 0x100000001B3ull;
    const uint64_t Q = uint64_t(puls) * 0x9E3779B1ull;
    uint64_t h = mische((Q ^ 0xDDA933ED0406E7E9ull) + kG);
    return mische((h ^ S) + kG);
}

uint64_t TessaroKern::menschWert(int seed, int slot, int64_t puls)
{
    const uint64_t S = uint64_t(int64_t(seed)) * 0x100000001B3ull;
    const uint64_t Q = uint64_t(puls) * 0x9E3779B1ull;
    uint64_t h = mische(uint64_t(int64_t(slot)) + kG + 12350);
    h = mische((h ^ Q) + kG);
    return mische((h ^ S) + kG);
}

// Forgets sounding notes without queuing note-offs. The next playing block takes a fresh anchor
// and, for output 0, sends the bend range again.
void TessaroKern::leeren()
{
    hatAnker = false;
    aktiv = false;
    mpeGesendet = false;
    for (auto& s : slots) s.an = false;
    position.store(-1);
}

void TessaroKern::setzeTransport(bool sp, double t, double p, double bpt)
{
    spielt = sp;
    // Values of 1 or less, and NaN because the comparison fails, fall back to 120; the bar length
    // below falls back to 4 in the same way.
    tempo = t > 1.0 ? t : 120.0;
    ppq = qivtarn::sicherePosition(p);
    schlaegeProTakt = bpt > 0.1 ? bpt : 4.0;
}

// An unusable scale leaves the previous one in place. Cents become milli-cents, and the tuning of
// A is rounded to a tenth of a cent: 442 Hz gives 79 tenths, stored as 7900. The chord is
// recomputed last because its steps refer to the scale.
void TessaroKern::setzeTonart(int root, const float* cents, int n, double period, double a4)
{
    if (n <= 0 || cents == nullptr || !qivtarn::tonartBrauchbar(cents, std::min(n, 72), period)) return;
    skala.N = std::min(n, 72);
    for (int i = 0; i < skala.N; ++i) skala.pitch[i] = std::llround(double(cents[i]) * 1000.0);
    skala.period = std::llround((period > 10.0 ? period : 1200.0) * 1000.0);
    skala.fine = a4 > 100.0 && a4 < 1000.0 ? 100 * std::llround(std::log2(a4 / 440.0) * 12000.0) : 0;
    skala.root = root;
    akkordNeu();
}

// Takes at most eight notes. With none, it falls back to 60, 64, 67 at octave 0 and turns stufig
// off, so the chord is never empty when steps are computed.
void TessaroKern::setzeBusAkkord(const uint8_t* noten, int anzahl, int oktave)
{
    akkord.anzahl = 0;
    akkord.oktave = std::clamp(oktave, -3, 3);
    if (noten != nullptr && anzahl > 0)
        for (int i = 0; i < anzahl && akkord.anzahl < 8; ++i) akkord.noten[akkord.anzahl++] = noten[i] & 127;
    if (akkord.anzahl == 0) {
        akkord.noten[0] = 60;
        akkord.noten[1] = 64;
        akkord.noten[2] = 67;
        akkord.anzahl = 3;
        akkord.oktave = 0;
        akkord.stufig = false;
    }
    akkordNeu();
}

// With stufig set, a note's distance above the root counts directly as scale steps: root 60, note
// 64, octave 1 and 12 notes give 12 + 4 = 16, and notes below the root become 0. Otherwise the
// nearest pitch is searched. Since setzeStufig only sets the flag, a change takes effect when this
// runs again.
void TessaroKern::akkordNeu()
{
    for (int i = 0; i < akkord.anzahl && i < 8; ++i) {
        if (akkord.stufig) {
            akkord.stufen[i] = skala.N * akkord.oktave + std::max(0, akkord.noten[i] - skala.root);
        } else {
            const int u = std::clamp(akkord.noten[i] + 12 * akkord.oktave, 0, 127);
            akkord.stufen[i] = naechsteStufe(skala, u);
        }
    }
}

// Produces the events for samples t0 to t0 + n - 1 and returns how many were written. Parameters
// are read once, so the whole block uses one setting. Messages are queued in a fixed stack array,
// sorted, then written with offsets relative to t0.
int TessaroKern::holeMidiBlock(Ev* aus, int max, int64_t t0, int n)
{
    Snap s;
    schnappschuss(s);
    Arbeit liste[kArbeit];
    int k = 0;
    int32_t seq = 0;
    const auto reihe = [&](int64_t zeit, int art, int slot, int status, int d1, int d2) {
        if (k >= kArbeit) return false;
        liste[k++] = Arbeit { zeit, art, slot, seq++, status, d1, d2 };
        return true;
    };
    // A slot whose note-off finds no room stays on: a later block ends it.
    const auto beende = [&](int v, int64_t zeit) {
        Stimme& st = slots[v];
        if (st.an && reihe(zeit, 0, v, 0x80 | st.kanal, st.note, 0)) st.an = false;
    };
    const auto alleBeenden = [&](int64_t zeit) {
        for (int v = 0; v < 9; ++v) beende(v, zeit);
    };

    if (!spielt) {
        if (aktiv) {
            alleBeenden(t0);
            aktiv = false;
        }
        hatAnker = false;
        mpeGesendet = false;
        position.store(-1);
    } else {
        // Clock: a host position more than four samples off the prediction is
        // a jump; a tempo change alone only re-anchors.
        double b = ankerTempo / 60.0 / rate;
        // Projects the anchor forward at the anchored tempo. At 120 and 48000 Hz, b is 1/24000 of
        // a quarter, so the tolerance is 1/6000 of a quarter.
        const double vorhersage = ankerPos + double(t0 - ankerSample) * b;
        if (!hatAnker || std::fabs(ppq - vorhersage) > 4.0 * b) {
            alleBeenden(t0);
            mpeGesendet = false;
            hatAnker = true;
            ankerPos = ppq;
            ankerSample = t0;
            ankerTempo = tempo;
        } else if (tempo != ankerTempo) {
            // Re-anchoring at the current position makes the new tempo count from here on instead
            // of from the old anchor; sounding notes continue.
            ankerPos = ppq;
            ankerSample = t0;
            ankerTempo = tempo;
        }
        aktiv = true;
        b = ankerTempo / 60.0 / rate;
        // Converts ticks to the nearest sample. With the anchor at position 0 and sample 0, 120
        // and 48000 Hz, tick 240 is a quarter of a beat and lands on sample 6000.
        const auto zeitVon = [&](int64_t T) {
            return ankerSample + int64_t(std::floor((double(T) / 960.0 - ankerPos) / b + 0.5));
        };

        const Tiling& til = tiling(s.w[pTiling]);
        Gitter g;
        gitterRechnen(til, s.w[pWeave], s.w[pRot], s.w[pMirror], s.w[pTwist], g);
        const int nPuls = std::max(1, g.n);
        const int nv = std::min(g.nv, 8);
        const int64_t P = kPulsTicks[std::clamp(s.w[pRate], 0, 6)];
        // Delay for odd pulses of the cycle: swing 60 on a 240-tick pulse gives 96 ticks, two
        // fifths of a pulse.
        const int64_t W = (P * s.w[pSwing]) / 150;
        const int out = s.w[pOut];

        if (out == 0 && !mpeGesendet) {
            mpeGesendet = true;
            // Controllers 101 and 100 select pitch bend sensitivity and controller 6 sets it to 48
            // semitones, the range the bend calculation below relies on. They must arrive in this
            // order, which seq preserves through the sort.
            for (int c = 1; c <= 9; ++c) {
                reihe(t0, 1, c - 1, 0xB0 | c, 101, 0);
                reihe(t0, 1, c - 1, 0xB0 | c, 100, 0);
                reihe(t0, 1, c - 1, 0xB0 | c, 6, 48);
            }
        } else if (out != 0) {
            mpeGesendet = false;
        }

        // Roles: which chord tone and octave each voice takes.
        const int c = std::max(1, akkord.anzahl);
        int perm[8] = { 0, 1, 2, 3, 4, 5, 6, 7 };
        // A seeded shuffle of the voices in use, so one seed and voice count always give the same
        // order.
        if (s.w[pRoles] == 3 && nv > 1)
            for (int i = nv; i >= 2; --i) std::swap(perm[i - 1], perm[rollenWert(s.w[pSeed], i) % uint64_t(i)]);
        int tonIndex[8], oktIndex[8];
        // By default voices climb through the chord and move up a period when it runs out: with
        // three tones, voice 4 takes tone 1, one period higher. Role 1 reverses the tones, 2 gives
        // everyone the first, 3 uses the shuffled order and 4 pairs neighbouring voices.
        for (int v = 0; v < 8; ++v) {
            const int m = s.w[pRoles] == 3 ? perm[v] : s.w[pRoles] == 4 ? v / 2 : v;
            tonIndex[v] = m % c;
            oktIndex[v] = m / c;
            if (s.w[pRoles] == 1) tonIndex[v] = c - 1 - (v % c);
            if (s.w[pRoles] == 2) tonIndex[v] = oktIndex[v] = 0;
        }
        int maxLift = 0;
        for (int v = 0; v < nv; ++v) maxLift = std::max(maxLift, s.w[pLift1 + v]);

        const int64_t B = std::max<int64_t>(1, std::llround(schlaegeProTakt * 960.0));
        const double Ts = (double(t0 - ankerSample) * b + ankerPos) * 960.0;
        const double Te = (double(t0 + n - ankerSample) * b + ankerPos) * 960.0;
        position.store(int32_t(modPos(std::max<int64_t>(0, int64_t(std::floor(Ts / double(P)))), nPuls)));
        const int64_t takt0 = std::max<int64_t>(0, int64_t(std::floor(Ts))) / B;
        // Voice v enters at bar v times Build, so with Build 2 voice 3 starts at bar 6, counted
        // from 0.
        int32_t m = 0;
        for (int v = 0; v < nv; ++v)
            if (s.w[pPull1 + v] == 0 && int64_t(v) * s.w[pBuild] <= takt0) m |= 1 << v;
        maske.store(m);

        const auto anzahlAn = [&] {
            int a = 0;
            for (const auto& st : slots) a += st.an ? 1 : 0;
            return a;
        };

        // Starts early enough to catch a swung pulse whose straight position lies before the
        // block, and never below pulse 0. The range is deliberately generous; the sample test
        // inside the loop decides.
        const int64_t pVon = std::max<int64_t>(1, int64_t(std::floor((Ts - double(W)) / double(P)))) - 1;
        const int64_t pBis = int64_t(std::ceil(Te / double(P))) + 1;
        for (int64_t p = pVon; p <= pBis; ++p) {
            const int x = int(modPos(p, nPuls));
            const int64_t y = bodenDiv(p, nPuls);
            const int64_t T = p * P + ((x & 1) ? W : 0);
            const int64_t t = zeitVon(T);
            if (t < t0 || t >= t0 + n) continue;
            const int64_t takt = bodenDiv(T, B);
            // Shifts by Walk scale steps per cycle and returns after four: Walk 2 gives 0, 2, 4,
            // 6, then 0 again.
            const int64_t w = modPos(y, 4) * s.w[pWalk];
            bool gespielt = false;

            const auto spiele = [&](int slot, int64_t stufe) {
                const int64_t mc = schrittMc(skala, stufe + w);
                // Pitches that would round outside notes 0 to 127 are dropped, not folded back
                // into range.
                if (mc < -50000 || mc + 50000 > 12799999) return;
                const int note = int((mc + 50000) / 100000);
                int vel;
                int64_t gap = 1;
                if (slot < 8) {
                    const int lift = s.w[pLift1 + slot];
                    const int acc = s.w[pAccent];
                    // Velocity factor in thousandths. With accent 50, a voice at lift 100 gets
                    // 1200, while one at lift 0 beside it loses 15 and gets 985; at velocity 96
                    // that makes 115 and 94.
                    int f = 1000 + (lift * acc) / 25 - ((100 - lift) * maxLift * acc) / 33333;
                    if (f < 101) f = 100;
                    vel = (f * s.w[pVel]) / 1000;
                    gap = nPuls;
                    // Finds the distance to this voice's next onset, wrapping round the cycle, so
                    // Length scales with the voice's own rhythm. With onsets 0 and 5 in 12 pulses,
                    // the gap from 5 is 7. A lone onset finds itself after the full cycle.
                    for (int d = 1; d <= nPuls; ++d)
                        if (g.zellen[slot][(x + d) % nPuls]) {
                            gap = d;
                            break;
                        }
                } else {
                    vel = (s.w[pVel] * s.w[pFill]) / 100;
                }
                const int human = s.w[pHuman];
                if (human > 0) vel += int((human * int64_t(menschWert(s.w[pSeed], slot, p) % 201)) / 400) - human / 8;
                // The lower bound matters because a note-on with velocity 0 means note-off in
                // MIDI.
                vel = std::clamp(vel, 1, 127);
                const int64_t L = std::max<int64_t>(1, (gap * s.w[pLength] * P) / 100);
                const int64_t ende = std::max(zeitVon(T + L), t + 1);

                // Every slot that is on holds a place for its note-off: an
                // onset goes ahead only when its bend, its note-on and its own
                // later note-off still have room.
                Stimme& st = slots[slot];
                if (k + anzahlAn() + (out == 0 ? 1 : 0) + 1 + (st.an ? 0 : 1) > kArbeit) return;
                // A slot holds one note, so the old one ends at its due time or at this onset,
                // whichever is earlier. At equal times the sort puts the note-off first.
                if (st.an) beende(slot, std::min(t, st.ende));
                if (st.an) return;
                int kanal;
                if (out == 0) {
                    kanal = slot + 1;
                    const int64_t r = mc - int64_t(note) * 100000;
                    // The remainder to the nearest note becomes a 14-bit bend around 8192. A
                    // remainder of 25000 milli-cents gives 43, so 8235 is sent as low part 43 and
                    // high part 64. Bends sort before note-ons, so the note starts in tune.
                    const int64_t bend = std::llround(double(r) * 8192.0 / 4800000.0);
                    const int wert = int(8192 + std::clamp<int64_t>(bend, -8192, 8191));
                    reihe(t, 2, slot, 0xE0 | kanal, wert & 127, (wert >> 7) & 127);
                } else if (out == 1) {
                    kanal = slot;
                } else {
                    kanal = 0;
                    // Two voices starting one key together on the shared
                    // channel sound as one note that lasts as long as both.
                    for (int u = 0; u < 9; ++u)
                        if (u != slot && slots[u].an && slots[u].note == note && slots[u].beginn == t) {
                            slots[u].ende = std::max(slots[u].ende, ende);
                            treffer[slot].fetch_add(1);
                            return;
                        }
                    // A key still sounding from an earlier onset is ended first, so its later
                    // note-off cannot cut the new note on the shared channel.
                    for (int u = 0; u < 9; ++u)
                        if (u != slot && slots[u].an && slots[u].note == note) beende(u, t);
                }
                reihe(t, 3, slot, 0x90 | kanal, note, vel);
                st = Stimme { true, note, kanal, ende, t };
                treffer[slot].fetch_add(1);
            };

            for (int v = 0; v < nv; ++v) {
                if (!g.zellen[v][x] || s.w[pPull1 + v] != 0) continue;
                if (s.w[pBuild] != 0 && int64_t(v) * s.w[pBuild] > takt) continue;
                // Set before spiele decides, so a note dropped for its pitch still keeps the
                // filler silent on this pulse.
                gespielt = true;
                spiele(v, int64_t(s.w[pOct] + s.w[pReg1 + v] + oktIndex[v]) * skala.N + akkord.stufen[tonIndex[v]]);
            }
            if (s.w[pFill] > 0 && !gespielt)
                spiele(8, int64_t(s.w[pOct] + s.w[pFillreg]) * skala.N +
                              akkord.stufen[fuellWert(s.w[pSeed], p) % uint64_t(c)]);
        }

        // Ends notes due inside this block. One due exactly at t0 + n waits for the next block,
        // and longer notes stay on in their slots.
        for (int v = 0; v < 9; ++v)
            if (slots[v].an && slots[v].ende < t0 + n) beende(v, std::max(slots[v].ende, t0));
    }

    // Ordered by time, then note-offs, set-up, bends, note-ons; the last nine
    // places are kept for note-offs.
    std::sort(liste, liste + k, [](const Arbeit& a, const Arbeit& b) {
        if (a.zeit != b.zeit) return a.zeit < b.zeit;
        if (a.art != b.art) return a.art < b.art;
        if (a.slot != b.slot) return a.slot < b.slot;
        return a.seq < b.seq;
    });
    int geschrieben = 0;
    const int64_t letzter = std::max(n, 1) - 1;
    for (int i = 0; i < k && geschrieben < max; ++i) {
        const Arbeit& a = liste[i];
        // With max 64, other messages stop once 55 are written, while note-offs may still use the
        // rest.
        if (a.art != 0 && max - geschrieben < 10) continue;
        aus[geschrieben++] = Ev { a.status, a.d1, a.d2, int32_t(std::clamp<int64_t>(a.zeit - t0, 0, letzter)) };
    }
    return geschrieben;
}

} // namespace tessaro
