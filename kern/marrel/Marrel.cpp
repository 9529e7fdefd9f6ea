/*
 * Plays up to three voices over a metric cycle and writes them as MIDI with a pitch bend for each
 * note. The steps of a meter are ranked by prime factors, baueZyklus blends two such rankings with
 * the sculpted offsets and seeded jitter, and a voice sounds the steps whose rank lies within its
 * level. Chord degrees come from the scale and the chord, so akkordNeu runs after either changes.
 * holeMidiBlock does not advance the position itself: setzeTransport has to supply it before every
 * block. The display rebuilds its cycle with the same functions and therefore shows the pattern
 * that is played.
 */
#include "Marrel.h"
#include "WirtsGrenzen.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace marrel {

namespace {

// The major scale in cents, used until a scale is set.
const float kDur[7] = { 0, 200, 400, 500, 700, 900, 1100 };

// Halves go away from zero: 2.5 becomes 3 and −2.5 becomes −3.
int64_t rundeAbs(double x) { return int64_t(x < 0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5)); }

// Division rounding towards minus infinity. With b = 16, a = −1 gives −1 instead of 0, so that
// positions before a cycle start still have a remainder from 0 to 15. b must not be zero.
int64_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

struct RangTab {
    // Zeroed first, so positions beyond a meter's length read as 0. A meter may have at most 32
    // steps.
    int32_t z[kAnzahlStrata][32] {};
    RangTab()
    {
        for (int s = 0; s < kAnzahlStrata; ++s) rangBerechnen(kStratTab[s].faktoren, kStratTab[s].anzahl, z[s]);
    }
};

const RangTab& tab()
{
    // Computed on the first call and only read afterwards.
    static const RangTab t;
    return t;
}

// Reads 32 integers the way strtol does, one "," skipped after each; false
// when a number is missing.
bool lies32(const char* p, int* aus)
{
    for (int i = 0; i < 32; ++i) {
        char* ende = nullptr;
        errno = 0;
        long v = std::strtol(p, &ende, 10);
        // No digits were consumed, so a number is missing; text after the thirty-second number is
        // ignored.
        if (ende == p) return false;
        // strtol saturates on overflow, and such values end at ±100 like any other that is too
        // large.
        aus[i] = int(std::clamp(v, -100L, 100L));
        p = ende;
        if (*p == ',') ++p;
    }
    return true;
}

} // namespace

// Every step is split into one digit per factor, outermost first, and the prime rankings of these
// digits are summed with growing weights. If each prime ranking holds 0 to p − 1 once, the result
// holds 0 to n − 1 once. The output needs room for the product of the factors.
void rangBerechnen(const int* faktoren, int anzahl, int* aus)
{
    if (anzahl <= 0 || !faktoren) {
        aus[0] = 0;
        return;
    }
    int64_t n = 1;
    for (int f = 0; f < anzahl; ++f) n *= faktoren[f];
    for (int64_t j = 0; j < n; ++j) {
        int64_t a = n, b = 1, summe = 0;
        for (int f = 0; f < anzahl; ++f) {
            const int p = faktoren[f];
            a /= p;
            // The division rounds up, which counts the step from the end of its group. For factors
            // 2, 2 the steps 0 to 3 get the digit pairs (0,0), (1,1), (1,0) and (0,1).
            const int64_t pos = ((j + a - 1) / a) % p;
            const int32_t* psi = psiPrim(p);
            summe += b * (psi ? psi[pos] : 0);
            b *= p;
        }
        aus[j] = int(summe);
    }
}

int rang(int s, int j) { return tab().z[std::clamp(s, 0, kAnzahlStrata - 1)][std::clamp(j, 0, 31)]; }

// Level 0 still leaves one step. With n = 16 and level 50, 7.5 rounds up to 8 and nine steps
// sound.
int klingendeAnzahl(double level, int n)
{
    const double l = std::clamp(level, 0.0, 100.0);
    return int(std::floor((n - 1) * l / 100.0 + 0.5)) + 1;
}

// Weights are fixed point with 65536 as one. The result depends only on the parameters, the cycle
// number and the voice, so a repeated call gives the same pattern. Both meters need at least two
// steps because of the division by n − 1.
void baueZyklus(const Pars& p, int64_t zyklus, int stimme, Zyklus& aus)
{
    const int sa = std::clamp(p.meter, 0, kAnzahlStrata - 1), sb = std::clamp(p.meterB, 0, kAnzahlStrata - 1);
    const int na = kStratTab[sa].n, nb = kStratTab[sb].n;
    aus.n = na;
    const uint32_t h0 = (uint32_t(uint64_t(zyklus)) * 0x85EBCA6Bu + 0xCA516EC7u) ^
                        (uint32_t(stimme) * 0x2545F491u + 0xD3B2F630u);
    int64_t schluessel[32];
    for (int i = 0; i < na; ++i) {
        const int64_t a = int64_t(rang(sa, i)) * 65536 / (na - 1);
        // A shorter second meter repeats within the cycle; of a longer one only the first na steps
        // count.
        const int64_t b = int64_t(rang(sb, i % nb)) * 65536 / (nb - 1);
        const int64_t m = (a * (100 - p.morph) + b * p.morph) / 100;
        // At 100 the weights are inverted. At 50 every step gets 32768, and only sculpture, jitter
        // and position decide the order.
        const int64_t g = ((100 - p.against) * m + p.against * (65536 - m)) / 100;
        const int64_t s = int64_t(p.skulptur[i]) * 65536 / 100;
        const int64_t u = g + s;
        // Only the published weight is limited. The order below uses the unlimited sum, so
        // strongly sculpted steps remain distinguishable.
        aus.gewicht[i] = int32_t(std::clamp<int64_t>(u, 0, 65536));
        const uint32_t salz = 0x956FC5A5u + uint32_t(i) * 0xC2B2AE35u;
        uint32_t x = h0 ^ salz ^ (uint32_t(p.seed) * 0x9E3779B1u);
        x ^= x >> 16;
        x *= 0x7FEB352Du;
        x ^= x >> 15;
        x *= 0x846CA68Bu;
        // The mixed halves give 0 to 65535, centred to −32768 to 32767. At edge 100 this moves a
        // weight by up to about 0.4.
        const int64_t d = int64_t((x & 0xFFFFu) ^ (x >> 16)) - 32768;
        const int64_t j = u + (d * p.edge) / 125;
        aus.gejittert[i] = int32_t(j);
        // The low part breaks ties in favour of the earlier step and makes all keys distinct, so
        // the ranks are a permutation.
        schluessel[i] = j * 64 + (63 - i);
    }
    for (int i = 0; i < na; ++i) {
        // Counts the steps with a larger key: rank 0 is the strongest step.
        int r = 0;
        for (int k = 0; k < na; ++k) r += schluessel[k] > schluessel[i];
        aus.rang[i] = r;
    }
    for (int i = na; i < 32; ++i) aus.gewicht[i] = aus.gejittert[i] = aus.rang[i] = 0;
}

MarrelKern::MarrelKern()
{
    for (int i = 0; i < kAnzahlParam; ++i) werte[i].store(kPar[i].standard);
    for (auto& s : skulptur) s.store(0);
    for (int i = 0; i < 3; ++i) {
        letztePos[i].store(-1);
        zaehler[i].store(0);
    }
    // Sets up a scale and a chord at once, so akkordStufe finds at least one degree.
    ohneTonart();
}

void MarrelKern::setzeParam(int i, float v)
{
    // An unknown index or a non-finite value leaves the parameter as it was; clamp alone would let
    // NaN through.
    if (i < 0 || i >= kAnzahlParam || !std::isfinite(v)) return;
    const ParamDef& d = kPar[i];
    float w = std::clamp(v, d.min, d.max);
    if (d.ganz) w = float(rundeAbs(double(w)));
    werte[i].store(w);
}

float MarrelKern::leseParamRoh(int i) const { return i >= 0 && i < kAnzahlParam ? werte[i].load() : 0.0f; }

void MarrelKern::ladePreset(int i)
{
    if (i < 0 || i >= kAnzahlPresets) return;
    // Preset values pass through the same limits as single changes. The sculpture is not touched.
    for (int k = 0; k < kAnzahlParam; ++k) setzeParam(k, kPresets[i].werte[k]);
}

// Copies the parameters once so that a whole block works with the same numbers. The values are
// loaded one by one, so a change made meanwhile may appear only in part.
Pars MarrelKern::snapshot() const
{
    auto g = [this](int i) { return int32_t(rundeAbs(double(werte[i].load()))); };
    Pars p {};
    p.meter = g(pMeter);
    p.meterB = g(pMeterB);
    p.morph = g(pMorph);
    p.rate = g(pRate);
    p.shift = g(pShift);
    p.against = g(pAgainst);
    p.edge = g(pEdge);
    p.seed = g(pSeed);
    p.level = g(pLevel);
    for (int v = 0; v < 3; ++v) {
        // The parameters of the three voices are interleaved with a stride of three, and this
        // order must be kept.
        p.rolle[v] = g(pLowRole + 3 * v);
        p.trim[v] = g(pLowTrim + 3 * v);
        p.okt[v] = g(pLowOct + 3 * v);
    }
    p.pass = g(pPass);
    p.swing = g(pSwing);
    p.gate = g(pGate);
    p.lenRank = g(pLenRank);
    p.vel = g(pVel);
    p.velRank = g(pVelRank);
    p.riseMode = g(pRiseMode);
    p.riseBars = g(pRiseBars);
    p.riseDepth = g(pRiseDepth);
    for (int i = 0; i < 32; ++i) p.skulptur[i] = skulptur[i].load();
    return p;
}

void MarrelKern::setzeTransport(bool s, double t, double pos, double b)
{
    spielt = s;
    tempoBpm = std::isfinite(t) ? std::clamp(t, 20.0, 400.0) : 120.0;
    ppq = qivtarn::sicherePosition(pos);
    bpt = std::isfinite(b) ? std::clamp(b, 1.0, 16.0) : 4.0;
}

void MarrelKern::setzeTonart(int g, const float* c, int anzahl, float per, double a4)
{
    // An unusable scale is ignored and the previous one stays in force.
    if (!c || anzahl <= 0 || !qivtarn::tonartBrauchbar(c, std::min(anzahl, 72), double(per))) return;
    stufenN = std::min(anzahl, 72);
    for (int i = 0; i < stufenN; ++i) cents[i] = c[i];
    // A period of 10 cents or less is replaced by the octave.
    periode = per > 10.0f ? double(per) : 1200.0;
    grund = g;
    if (a4 > 100.0 && a4 < 1000.0 && std::fabs(a4 - 440.0) > 0.000001)
        fein = double(rundeAbs(1200.0 * std::log2(a4 / 440.0) * 1000.0)) / 1000.0;
    else
        fein = 0.0;
    akkordNeu();
}

void MarrelKern::ohneTonart()
{
    stufenN = 7;
    std::fill(std::begin(cents), std::end(cents), 0.0f);
    std::copy(std::begin(kDur), std::end(kDur), cents);
    periode = 1200.0;
    grund = 60;
    fein = 0.0;
    busAnzahl = 0;
    busOktave = 0;
    stufig = false;
    akkordNeu();
}

// An empty or null chord clears the old one, and akkordNeu then falls back to degrees derived from
// the scale.
void MarrelKern::setzeAkkord(const uint8_t* noten, int anzahl, int oktave)
{
    busAnzahl = 0;
    busOktave = std::clamp(oktave, -3, 3);
    if (noten && anzahl > 0) {
        busAnzahl = std::min(anzahl, 8);
        for (int i = 0; i < busAnzahl; ++i) busNoten[i] = uint8_t(noten[i] & 0x7F);
    }
    akkordNeu();
}

void MarrelKern::akkordNeu()
{
    int d[8];
    int k = 0;
    if (busAnzahl > 0) {
        for (int i = 0; i < busAnzahl; ++i) d[k++] = stufeVonMidi(busNoten[i]);
    } else {
        d[k++] = 0;
        // Spreads a triad in proportion to the scale size: degrees 0, 2, 4 with seven steps and 0,
        // 3, 7 with twelve.
        d[k++] = (2 * stufenN + 3) / 7;
        d[k++] = (4 * stufenN + 3) / 7;
    }
    std::sort(d, d + k);
    // akkordStufe relies on the degrees being sorted and free of duplicates; at least one remains.
    stufenAnzahl = int32_t(std::unique(d, d + k) - d);
    std::copy(d, d + stufenAnzahl, stufen);
}

// Finds the degree nearest to a MIDI note, counted on across periods, so it can be negative: in
// the major scale on 60, note 59 is degree −1.
int MarrelKern::stufeVonMidi(int note) const
{
    if (stufig) return std::max(0, note - grund);
    if (stufenN <= 0) return 0;
    const double c = double(note - grund) * 100.0;
    const int64_t o = int64_t(std::floor(c / periode));
    double best = 1e18;
    int stufe = 0;
    for (int64_t q = o - 1; q <= o + 1; ++q)
        for (int s = 0; s < stufenN; ++s) {
            const double d = std::fabs(double(cents[s]) + double(q) * periode - c);
            // The small margin keeps the first, lower candidate when two distances are equal up to
            // rounding.
            if (d < best - 0.000000001) {
                best = d;
                stufe = int(q * stufenN + s);
            }
        }
    return stufe;
}

int MarrelKern::akkordStufe(int rolle, int position) const
{
    const int m = std::max<int>(1, stufenAnzahl);
    switch (rolle) {
    case 1: return stufen[0];
    case 2: return m == 1 ? stufen[0] : stufen[1];
    // With only two chord degrees the index wraps to the lowest one.
    case 3: return stufen[2 % m];
    case 4: return stufen[position % m];
    // Climbs the scale from the lowest chord degree with the step position, starting again after
    // one period.
    case 5: return stufen[0] + position % std::max<int>(1, stufenN);
    default: return stufen[0];
    }
}

// Turns a degree into the nearest MIDI note plus the bend that makes up the difference to the
// exact pitch.
void MarrelKern::tonhoehe(int stufe, int& note, int& bend) const
{
    const int n = std::max<int>(1, stufenN);
    double x = 0.0;
    auto rechne = [&] {
        const int64_t o = floorDiv(stufe, n);
        const int s = int(stufe - o * n);
        x = (double(o) * periode + double(cents[s])) / 100.0;
        note = grund + int(std::floor(x + 0.5));
    };
    rechne();
    // Notes outside 12 to 115 are folded back by whole periods, so the scale degree is kept; the
    // limit of eight rounds ends the loop for tiny periods.
    for (int i = 0; i < 8 && note > 115; ++i) {
        stufe -= n;
        rechne();
    }
    for (int i = 0; i < 8 && note < 12; ++i) {
        stufe += n;
        rechne();
    }
    note = std::clamp(note, 0, 127);
    // The bend spans ±48 semitones, matching the range sent at the start of playback. A pitch 0.02
    // semitones above its note gives 3, sent as 8195 around the centre 8192.
    const int64_t b = rundeAbs((fein / 100.0 + x - double(note - grund)) / 48.0 * 8192.0);
    bend = (b < -8192 ? 0 : int(std::min<int64_t>(b, 8191)) + 8192);
}

double MarrelKern::stimmenPegel(const Pars& p, int stimme, int64_t tick, int64_t taktTicks) const
{
    double l = double(p.level) + double(p.trim[std::clamp(stimme, 0, 2)]);
    if (p.riseMode > 0 && p.riseDepth > 0) {
        const int64_t per = std::max<int64_t>(1, int64_t(p.riseBars) * std::max<int64_t>(1, taktTicks));
        int64_t r = tick % per;
        // Ticks before zero would give a negative remainder and a phase outside 0 to 1.
        if (r < 0) r += per;
        const double phase = double(r) / double(per);
        // Mode 1 rises over the period, mode 2 falls, and any higher one rises to the middle and
        // falls again. Depth 40 in mode 1 adds 10 after a quarter of the period.
        if (p.riseMode == 1) l += p.riseDepth * phase;
        else if (p.riseMode == 2) l += p.riseDepth * (1.0 - phase);
        else l += p.riseDepth * (1.0 - std::fabs(2.0 * phase - 1.0));
    }
    return std::clamp(l, 0.0, 100.0);
}

// Held notes are forgotten without a note-off being written. The bend range is sent again when
// playback next runs.
void MarrelKern::leeren()
{
    for (auto& h : halt) h = Halt {};
    mpeGesendet = false;
    warSpielend = false;
    verankert = false;
    aktTick.store(-1);
    laeuft.store(0);
}

int MarrelKern::klingtGerade() const
{
    int k = 0;
    for (const auto& h : halt) k += h.klingt;
    return k;
}

// Writes the events of the next n samples, ordered by offset, and returns their number. Notes that
// outlast the block are kept in halt and ended by a later call.
int MarrelKern::holeMidiBlock(MidiEv* aus, int max, int64_t, int n)
{
    if (n <= 0 || max <= 0) return 0;
    Ev ev[kMaxEreignisse];
    int anz = 0;
    // Room is counted against what the caller takes, so every note-on sent
    // keeps its note-off.
    const int platz = std::min(kMaxEreignisse, max);
    auto dazu = [&](int versatz, int prio, int stimme, int status, int d1, int d2) {
        if (anz < kMaxEreignisse) ev[anz++] = Ev { versatz, prio, stimme, status, d1, d2 };
    };
    auto alleAus = [&] {
        for (int v = 0; v < 3; ++v)
            if (halt[v].klingt) {
                dazu(0, 0, v, 0x80 + 1 + v, halt[v].note, 0);
                halt[v].klingt = false;
            }
    };

    if (!spielt) {
        if (warSpielend) {
            alleAus();
            warSpielend = false;
            verankert = false;
            laeuft.store(0);
        }
    } else {
        // Samples per tick; at 48 kHz and 120 BPM a beat lasts 24000 samples.
        const double spt = rate * 60.0 / (tempoBpm * kTicksProSchlag);
        // After a jump of more than 0.05 beats the stored end ticks belong to the old position, so
        // held notes are ended at once.
        if (verankert && std::fabs(ppq - erwartet) > 0.05) alleAus();
        warSpielend = true;
        laeuft.store(1);
        const Pars p = snapshot();
        const double startTick = ppq * kTicksProSchlag;
        erwartet = ppq + double(n) / spt / kTicksProSchlag;
        verankert = true;
        const int64_t start0 = int64_t(std::floor(startTick));
        aktTick.store(start0);
        if (!mpeGesendet) {
            mpeGesendet = true;
            for (int v = 0; v < 3; ++v) {
                // Selects the pitch bend range and sets it to 48 semitones. The three messages
                // share offset, priority and voice, so only a stable sort keeps them in this
                // order.
                dazu(0, -1, v, 0xB0 + 1 + v, 101, 0);
                dazu(0, -1, v, 0xB0 + 1 + v, 100, 0);
                dazu(0, -1, v, 0xB0 + 1 + v, 6, 48);
            }
        }
        const double endTick = startTick + double(n) / spt;
        const int64_t R = rateTicks(p.rate);
        const int N = strat(p.meter).n;
        // Odd steps are delayed by swing/150 of a step: with R = 240 and swing 50 by 80 ticks.
        const int64_t swingT = (R * p.swing) / 150;
        const int64_t taktT = std::max<int64_t>(1, rundeAbs(bpt * kTicksProSchlag));
        // Reaches back far enough to catch a delayed step that began before the block, but not
        // before step 0. The exact choice follows from the sample offset below.
        const int64_t erst = std::max<int64_t>(0, floorDiv(start0 - swingT - 2, R));
        const int64_t letzt = floorDiv(int64_t(std::floor(endTick)) + 2, R);

        struct Kand {
            int32_t versatz, note, bend, vel;
            int64_t ende, start;
            int32_t pos;
        };
        Kand kand[3][kMaxKandidaten];
        int kanz[3] = { 0, 0, 0 };
        Zyklus zyk[3];
        int64_t gebaut[3];
        bool hatZyk[3] = { false, false, false };
        (void)gebaut;
        const int64_t shift = p.shift;
        for (int64_t k = erst; k <= letzt; ++k) {
            const int64_t tick = k * R + ((k & 1) ? swingT : 0);
            const int64_t versatz = rundeAbs((double(tick) - startTick) * spt);
            // A tick 0.4 samples before the block end rounds to n here and to 0 in the next block,
            // so it is played once while the position runs on evenly.
            if (versatz < 0 || versatz >= n) continue;
            const int64_t c = floorDiv(k - shift, N);
            // The shift moves the pattern against the grid: with N = 16, shift 2 and k = 1 this is
            // position 15 of cycle −1.
            const int i = int((k - shift) - c * N);
            for (int v = 0; v < 3; ++v) {
                if (p.rolle[v] == 0) continue;
                // The cycle is built only when its number changes; a block may touch more than
                // one.
                if (!hatZyk[v] || gebaut[v] != c) {
                    baueZyklus(p, c, v, zyk[v]);
                    hatZyk[v] = true;
                    gebaut[v] = c;
                }
                const double L = stimmenPegel(p, v, tick, taktT);
                // The same rounding as in klingendeAnzahl. Ranks 0 to T sound, so a voice with a
                // role plays at least its strongest step, even at level 0.
                const int T = int(std::floor(L / 100.0 * (N - 1) + 0.5));
                if (zyk[v].rang[i] > T) continue;
                if (kanz[v] >= kMaxKandidaten) continue;
                int stufe = akkordStufe(p.rolle[v], i) + (busOktave + p.okt[v]) * stufenN;
                const int64_t w = zyk[v].gewicht[i];
                // Steps weaker than the pass threshold move to a neighbouring degree, up on odd
                // grid steps and down on even ones.
                if (w * 100 < int64_t(p.pass) * 65536) stufe += (k & 1) ? 1 : -1;
                Kand& kd = kand[v][kanz[v]++];
                tonhoehe(stufe, kd.note, kd.bend);
                // A middle weight leaves the velocity unchanged. Full weight at velRank 100 adds
                // 30, zero weight subtracts 30.
                kd.vel = int32_t(std::clamp<int64_t>(p.vel + ((w - 32768) * p.velRank * 60) / 6553600, 1, 127));
                // Length in thousandths: without lenRank 1000, at lenRank 100 between 200 and 1000
                // depending on the weight.
                const int64_t f = 1000 - 10 * p.lenRank + ((200 + (w * 800) / 65536) * 10 * p.lenRank) / 1000;
                const int64_t dauer = std::max<int64_t>(20, (int64_t(p.gate) * R * f) / 100000);
                kd.versatz = int32_t(versatz);
                kd.start = tick;
                kd.ende = tick + dauer;
                kd.pos = i;
            }
        }
        auto endVersatz = [&](int64_t endeTick) { return rundeAbs((double(endeTick) - startTick) * spt); };
        for (int v = 0; v < 3; ++v) {
            // The low status digit counts from zero, so the voices use channels 2 to 4, and a bend
            // affects only its own voice.
            const int kanal = 1 + v;
            for (int j = 0; j < kanz[v]; ++j) {
                const Kand& kd = kand[v][j];
                int spaeter = 0;
                for (int w = v + 1; w < 3; ++w) spaeter += halt[w].klingt;
                // bend, note-on and its own note-off, the cut of this voice's
                // held note and the ends of the voices still to come
                if (anz + 3 + (halt[v].klingt ? 1 : 0) + spaeter > platz) break;
                if (halt[v].klingt) {
                    const int64_t e = endVersatz(halt[v].ende);
                    // A voice holds one note at a time. The old one ends at its own end or at the
                    // new note, whichever comes first.
                    dazu(int(std::max<int64_t>(0, std::min<int64_t>(kd.versatz, e))), 0, v, 0x80 + kanal, halt[v].note, 0);
                    halt[v].klingt = false;
                }
                // The priorities give note-off, bend, note-on at the same offset: the bend must
                // not reach the old note and must be in place before the new one. The value is
                // split into seven low and seven high bits, 8195 into 3 and 64.
                dazu(kd.versatz, 1, v, 0xE0 + kanal, kd.bend & 0x7F, (kd.bend >> 7) & 0x7F);
                dazu(kd.versatz, 2, v, 0x90 + kanal, kd.note, kd.vel);
                halt[v] = Halt { true, kd.note, kd.ende };
                letztePos[v].store(kd.pos);
                zaehler[v].fetch_add(1);
            }
            if (halt[v].klingt) {
                const int64_t e = endVersatz(halt[v].ende);
                // An end beyond the block stays stored for a later call.
                if (e < n) {
                    dazu(int(std::max<int64_t>(0, e)), 0, v, 0x80 + kanal, halt[v].note, 0);
                    halt[v].klingt = false;
                }
            }
        }
    }
    // A stable merge sort through a buffer of its own: std::stable_sort may
    // allocate.
    auto vor = [](const Ev& a, const Ev& b) {
        if (a.versatz != b.versatz) return a.versatz < b.versatz;
        if (a.prio != b.prio) return a.prio < b.prio;
        return a.stimme < b.stimme;
    };
    Ev hilf[kMaxEreignisse];
    Ev* von = ev;
    Ev* nach = hilf;
    for (int breite = 1; breite < anz; breite *= 2) {
        // Merges runs of doubling length. The right run is chosen only if its event is strictly
        // earlier, which keeps equal events in order; after each pass von points to the merged
        // result.
        for (int lo = 0; lo < anz; lo += 2 * breite) {
            const int mi = std::min(lo + breite, anz), hi = std::min(lo + 2 * breite, anz);
            int a = lo, b = mi, o = lo;
            while (a < mi && b < hi) nach[o++] = vor(von[b], von[a]) ? von[b++] : von[a++];
            while (a < mi) nach[o++] = von[a++];
            while (b < hi) nach[o++] = von[b++];
        }
        std::swap(von, nach);
    }
    const int k = std::min(anz, max);
    for (int i = 0; i < k; ++i) aus[i] = MidiEv { von[i].status, von[i].d1, von[i].d2, von[i].versatz };
    return k;
}

std::string MarrelKern::anzeigeJson() const
{
    const Pars p = snapshot();
    const int64_t R = rateTicks(p.rate);
    const int N = strat(p.meter).n, NB = strat(p.meterB).n;
    const int64_t akt = aktTick.load();
    const bool lauf = laeuft.load() != 0 && akt >= 0;
    int64_t zyklus = 0, cur = -1;
    if (lauf) {
        // The step is derived from the plain grid without swing. akt is not negative here, so
        // ordinary division suffices.
        const int64_t q = akt / R - p.shift;
        zyklus = floorDiv(q, N);
        cur = q - zyklus * N;
    }
    const int64_t taktT = std::max<int64_t>(1, rundeAbs(bpt * kTicksProSchlag));
    Zyklus z[3];
    double L[3];
    for (int v = 0; v < 3; ++v) {
        baueZyklus(p, zyklus, v, z[v]);
        L[v] = stimmenPegel(p, v, lauf ? akt : 0, taktT);
    }
    std::string s;
    s.reserve(600);
    auto zahl = [&s](int64_t x) { s += std::to_string(x); };
    s += "{\"n\":";
    zahl(N);
    s += ",\"nb\":";
    zahl(NB);
    s += ",\"cur\":";
    zahl(cur);
    s += ",\"run\":";
    zahl(lauf ? 1 : 0);
    s += ",\"cyc\":";
    zahl(zyklus);
    s += ",\"t\":[";
    for (int i = 0; i < N; ++i) {
        if (i) s += ',';
        // Voice 0 can stand for all of them: the voice number enters only the jitter, not the
        // weight.
        zahl(int64_t(z[0].gewicht[i]) * 1000 / 65536);
    }
    s += "],\"m\":[";
    for (int v = 0; v < 3; ++v) {
        const int T = int(std::floor(L[v] / 100.0 * (N - 1) + 0.5));
        // Bit i is set when step i sounds, by the same threshold as in holeMidiBlock; a voice
        // without a role shows an empty mask.
        uint32_t m = 0;
        if (p.rolle[v] != 0)
            for (int i = 0; i < N; ++i)
                if (z[v].rang[i] <= T) m |= 1u << i;
        if (v) s += ',';
        zahl(m);
    }
    s += "],\"lv\":[";
    for (int v = 0; v < 3; ++v) {
        if (v) s += ',';
        zahl(rundeAbs(L[v]));
    }
    s += "],\"k\":[";
    for (int v = 0; v < 3; ++v) {
        if (v) s += ',';
        zahl(int(std::floor(L[v] / 100.0 * (N - 1) + 0.5)) + 1);
    }
    s += "],\"hit\":[";
    for (int v = 0; v < 3; ++v) {
        if (v) s += ',';
        zahl(zaehler[v].load());
    }
    s += "],\"hi\":[";
    for (int v = 0; v < 3; ++v) {
        if (v) s += ',';
        zahl(letztePos[v].load());
    }
    s += "],\"sc\":[";
    for (int i = 0; i < N; ++i) {
        if (i) s += ',';
        zahl(p.skulptur[i]);
    }
    s += "]}";
    return s;
}

// Only the sculpture is written here, behind a tag that setzeZustand checks; the parameters are
// not part of this text.
std::string MarrelKern::zustand() const
{
    std::string s = "marrel1;";
    for (int i = 0; i < 32; ++i) {
        if (i) s += ',';
        s += std::to_string(skulptur[i].load());
    }
    return s;
}

bool MarrelKern::setzeZustand(const std::string& text)
{
    static const char kTag[] = "marrel1;";
    if (text.compare(0, sizeof(kTag) - 1, kTag) != 0) return false;
    int w[32];
    // Numbers are read into a local array first, so incomplete text leaves the present sculpture
    // untouched.
    if (!lies32(text.c_str() + sizeof(kTag) - 1, w)) return false;
    setzeSkulptur(w);
    return true;
}

void MarrelKern::extra(const std::string& key, const std::string& wert)
{
    if (key == "sculpt") {
        int w[32];
        if (lies32(wert.c_str(), w)) setzeSkulptur(w);
    } else if (key == "sculpt_reset") {
        skulpturZurueck();
    }
}

void MarrelKern::setzeSkulptur(const int* w)
{
    // baueZyklus scales these values as percentages and does not limit them itself, so the range
    // is enforced here for every caller.
    for (int i = 0; i < 32; ++i) skulptur[i].store(std::clamp(w[i], -100, 100));
}

void MarrelKern::holeSkulptur(int* aus) const
{
    for (int i = 0; i < 32; ++i) aus[i] = skulptur[i].load();
}

void MarrelKern::skulpturZurueck()
{
    for (auto& s : skulptur) s.store(0);
}

} // namespace marrel
