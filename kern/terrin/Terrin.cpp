/*
 * Turns the transport position into MIDI notes, one audio block at a time. holeMidiBlock takes
 * over a waiting figure request and hands control to the block frame, which calls back
 * blockEinstellungen and then erzeuge for a span of samples. segment picks the figures that touch
 * the span and passes them to geste, then lets grund fill the beats outside figures; both send
 * their notes through spiele, which tunes them and pushes events into the frame. Note times are
 * reckoned in beats, but spanVon and spanBis, set in segment, decide in samples what belongs to
 * the span. Parameters, the request and the display values are atomics, so that editor and audio
 * thread can share them.
 */
#include "Terrin.h"

#include <algorithm>
#include <cmath>

namespace terrin {

namespace {

// Whole-number parameters: all but gap, dens, build, gate, acc and ground.
constexpr uint64_t kGanz = ((1u << kAnzahlParam) - 1u) &
                           ~((1u << pGap) | (1u << pDens) | (1u << pBuild) | (1u << pGate) | (1u << pAcc) |
                             (1u << pGround));

constexpr int8_t kStartLinie[16] = { 0, 2, 4, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
constexpr double kPhrase[8] = { 0.0, 0.5, 0.75, 1.0, 1.5, 2.0, 3.0, 4.0 };
constexpr double kGrund[4] = { 1.0, 0.5, 0.25, 0.125 };

// Nearest of four values, a tie going to the smaller.
float schnappe(float v, const float (&ziele)[4])
{
    float best = ziele[0];
    // The strict comparison keeps the earlier value on a tie, so the targets must be listed in
    // ascending order: 3 lies between 2 and 4 and becomes 2.
    for (float z : ziele)
        if (std::fabs(v - z) < std::fabs(v - best)) best = z;
    return best;
}

// Remainder that is never negative for positive b, needed because beats before the song start give
// negative step numbers: -1 with b = 4 gives 3.
int64_t modPos(int64_t a, int64_t b)
{
    const int64_t r = a % b;
    return r < 0 ? r + b : r;
}

// The lower bound is 1 because a note-on with velocity 0 means note-off in MIDI.
int staerke(double v) { return int(std::clamp<long>(std::lround(v), 1, 127)); }

} // namespace

double phraseWert(int i) { return kPhrase[std::clamp(i, 0, 7)]; }
double grundSchritt(int i) { return kGrund[std::clamp(i, 0, 3)]; }

uint64_t fmix(uint64_t x)
{
    // Each step can be inverted (a shifted xor, or an odd factor modulo 2^64), so different inputs
    // never collapse into one before the result is shortened. Zero stays zero.
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ull;
    x ^= x >> 33;
    return x;
}

uint32_t notenHash(int64_t id, int i, int j, int64_t seed)
{
    // 32 * i + j gives each note of a figure its own number as long as j stays below 32; geste
    // uses at most 16 steps. The draw depends on nothing but its arguments, so the same figure
    // chooses the same notes however the blocks are cut.
    const uint64_t x = (uint64_t(id) * 0xd6e8feb86659fd93ull) ^ (uint64_t(32 * i + j) * 0x2545f4914f6cdd1dull) ^
                       (uint64_t(seed) * 0x9e3779b97f4a7c15ull);
    return uint32_t(fmix(x) & 0xFFFFFFFFull) % 10000u;
}

TerrinKern::TerrinKern()
    : linie(kStartLinie)
{
    for (int i = 0; i < kAnzahlParam; ++i) werte[i].store(kInfo[i].start);
}

bool TerrinKern::istGanz(int i) { return i >= 16 || muster::ganzNachMaske(kGanz, i); }

void TerrinKern::setzeParam(int i, float v)
{
    muster::setzeParamA(werte, kInfo, kAnzahlParam, kGanz, i, v);
    static constexpr float kTerrin[4] = { 1, 2, 4, 8 };
    static constexpr float kEvery[4] = { 0, 4, 8, 16 };
    // Snapping works on the value setzeParamA has stored, so it has to come second. For pEvery a
    // stored 2 ties between 0 and 4 and becomes 0, which turns automatic figures off.
    if (i == pTerrin) werte[i].store(schnappe(werte[i].load(), kTerrin));
    if (i == pEvery) werte[i].store(schnappe(werte[i].load(), kEvery));
}

float TerrinKern::wert(int i) const
{
    return i >= 0 && i < kAnzahlParam ? werte[i].load(std::memory_order_relaxed) : 0.0f;
}

void TerrinKern::leeren()
{
    rahmen.leeren();
    motivCache.valid = false;
    // The processor's sample clock starts again at 0 after a prepare; old
    // entries would make every new note look older than the newest.
    ringZahl = 0;
}

void TerrinKern::setzeTransport(bool spielt, double tempo, double ppq, double bpt)
{
    // The displayed bar length changes only if the transport reports true, while the tempo is read
    // back from the transport rather than from the argument.
    if (rahmen.transport.setze(spielt, tempo, ppq, bpt)) anzeigeTakt.store(float(bpt), std::memory_order_relaxed);
    anzeigeTempo.store(rahmen.transport.tempo, std::memory_order_relaxed);
}

void TerrinKern::midiEin(int64_t zeit, int status, int d1, int d2)
{
    // Note-ons of any channel count; velocity 0 is a note-off and is ignored.
    if (status < 0x90 || status > 0x9F || d2 <= 0) return;
    // Refusing entries older than the newest keeps the ring in time order, which holeMotiv relies
    // on when it walks backwards. Equal times are accepted, so chords get in whole.
    if (ringZahl > 0 && ring[(ringZahl - 1) % kRing].zeit > zeit) return;
    ring[ringZahl % kRing] = Eingang { zeit, d1 };
    ++ringZahl;
}

const Preset& TerrinKern::preset(int i)
{
    static const std::vector<Preset> liste = muster::baueA("Terrin", kRoh, kAnzahlRoh, kInfo, kAnzahlParam);
    return muster::presetBei(liste, i);
}

void TerrinKern::ladePreset(int i)
{
    if (i < 0 || i >= kAnzahlRoh) return;
    const Preset& p = preset(i);
    // Going through setzeParam gives preset values the same snapping as values set by hand.
    for (int k = 0; k < kAnzahlParam; ++k) setzeParam(k, p.werte[size_t(k)]);
    setzeLinie(p.linie);
}

void TerrinKern::setzeLinie(const int8_t* stufen) { linie.setze(stufen); }

void TerrinKern::holeLinie(int8_t* aus) const { linie.hole(aus); }

// Only the line is in this text, not the parameters. setzeZustand has to pass the same prefix.
std::string TerrinKern::zustand() const { return linie.zustand("terrin1;"); }

bool TerrinKern::setzeZustand(const std::string& text) { return linie.setzeZustand("terrin1;", text); }

void TerrinKern::extra(const std::string& key, const std::string& wert)
{
    if (key == "terrin") {
        // This is a flag, not a counter: several requests before the next block make one figure.
        anfrage.store(1);
        return;
    }
    if (key == "line") linie.befehl(wert);
}

// ---- figures ----

Geste TerrinKern::bauGeste(double start, double end, int64_t id) const
{
    Geste f;
    f.start = start;
    f.end = end;
    f.id = id;
    const double D = end - start;
    // Written as a negation so that NaN is refused too; the figure then stays invalid and geste
    // skips it.
    if (!(D > 0.0)) return f;
    const int k = wi(pPhrase);
    if (k != 0) {
        f.p = phraseWert(k);
        // Three phrases and two gaps must fill D exactly. With D = 8 a phrase of 1 leaves gaps of
        // 2.5, while a phrase of 4 would need 12 beats and is cut to 8/3 with no gap.
        if (3.0 * f.p > D) f.p = D / 3.0;
        f.g = (D - 3.0 * f.p) / 2.0;
    } else {
        const double r = w(pGap) / 100.0;
        // Solves 3p + 2rp = D, where r is the gap as a share of the phrase: D = 8 and r = 0.5 give
        // p = 2 and g = 1.
        f.p = D / (3.0 + 2.0 * r);
        f.g = r * f.p;
    }
    f.valid = true;
    return f;
}

Geste TerrinKern::autoGeste(int64_t k, double vpt) const
{
    const int every = wi(pEvery);
    if (every <= 0) return Geste {};
    const double end = double(k + 1) * every * vpt;
    // The length is capped at the period, so a figure never starts before the previous one has
    // ended. With every = 8, pTerrin = 4 and 4 beats per bar, figure 0 runs from beat 16 to 32.
    const double start = end - double(std::min(every, wi(pTerrin))) * vpt;
    return bauGeste(start, end, k);
}

Geste TerrinKern::manuelleGeste(double pos, double vpt)
{
    // Starts on the next whole beat and ends on a bar line, counted from the bar holding the
    // start: pos 5.3 with 4 beats per bar and pTerrin = 2 gives 6 to 12.
    const double s = std::ceil(pos);
    double e = (double(wi(pTerrin)) + std::floor(s / vpt)) * vpt;
    // Bars of fractional length can leave less than a beat: start 3 with 3.5 beats per bar and
    // pTerrin = 1 would end at 3.5, so the end moves to 7.
    if (e - s < 1.0) e += vpt;
    ++manZahl;
    return bauGeste(s, e, 1000000 + manZahl);
}

bool TerrinKern::inGeste(double x, double vpt) const
{
    if (manGeste.valid && manGeste.start <= x && x <= manGeste.end) return true;
    const int every = wi(pEvery);
    if (every <= 0) return false;
    const double P = every * vpt, L = double(std::min(every, wi(pTerrin))) * vpt;
    const double c = std::floor(x / P);
    // Both the bar line at or before x and the next one are tested, since x may be the arrival
    // itself or lie in the run-up to the next. With P = 16 and L = 8, beats 16 and 24 are inside
    // and 20 is not.
    return (c * P - L <= x && x <= c * P) || ((c + 1) * P - L <= x && x <= (c + 1) * P);
}

void TerrinKern::holeMotiv(const Geste& f, Motiv& m) const
{
    // A figure keeps its motif across blocks, so notes played or line edits made meanwhile do not
    // change it halfway. Clearing valid forces a new reading.
    if (m.valid && m.gesteId == f.id && m.start == f.start) return;
    m.valid = true;
    m.gesteId = f.id;
    m.start = f.start;
    m.count = 0;
    const int n = std::clamp(wi(pSteps), 2, 16);
    if (wi(pSrc) == 1) {
        const int64_t t = rahmen.probe(f.start);
        int8_t genommen[16];
        int k = 0;
        const uint32_t vorrat = std::min<uint32_t>(ringZahl, kRing);
        for (uint32_t q = 0; q < vorrat && k < n; ++q) {
            const Eingang& e = ring[(ringZahl - 1 - q) % kRing];
            // Notes at or after the figure's start do not count; the walk goes on to older ones.
            if (e.zeit >= t) continue;
            // Note 60 becomes degree 0 and each key one degree, limited to -24 and 24: 62 gives 2,
            // 30 gives -24.
            genommen[k++] = int8_t(e.note < 36 ? -24 : e.note >= 84 ? 24 : e.note - 60);
        }
        if (k >= 2) {
            // The notes were gathered newest first and are turned back into playing order. With
            // fewer than two, the drawn line is used instead.
            for (int i = 0; i < k; ++i) m.degrees[i] = genommen[k - 1 - i];
            m.count = k;
            return;
        }
    }
    for (int i = 0; i < n; ++i) m.degrees[i] = int8_t(linie.stufe(i));
    m.count = n;
}

void TerrinKern::geste(const Geste& f, double b0, double b1)
{
    if (!f.valid || b0 > f.end || f.start > b1) return;
    holeMotiv(f, motivCache);
    const int n = motivCache.count;
    // Below, the spacing divides by n - 1, so a motif needs at least two notes.
    if (n < 2) return;
    const double B = w(pBuild) / 100.0, A = w(pAcc) / 100.0, G = w(pGate) / 100.0;
    const int reg = wi(pReg), rise = wi(pRise), chord = wi(pChord), hold = wi(pHold);
    const double dens = w(pDens), vel = w(pVel);
    const int64_t seed = int64_t(w(pSeed));
    const int N = std::max<int32_t>(tonart.aktuell().anzahl, 1);
    for (int i = 0; i < 3; ++i) {
        const double P = f.start + i * (f.p + f.g);
        // Build raises density and loudness from phrase to phrase. With dens 60 and build 50 the
        // thresholds are 6000, 7000 and 8000 of 10000, and the velocity factors 0.75, 0.875 and 1.
        const double T = 100.0 * (dens + (100.0 - dens) * B * i / 2.0);
        const double H = 1.0 - (2 - i) * B / 4.0;
        for (int j = 0; j < n; ++j) {
            const bool ankunft = i == 2 && j == n - 1;
            // Without a gap this note would fall on the same beat as the first note of the next
            // phrase, so it is left out.
            if (i < 2 && j == n - 1 && !(f.g > 0.0)) continue;
            // The arrival takes f.end itself, not a sum of phrase lengths, so rounding cannot move
            // it off the bar line.
            const double t = ankunft ? f.end : P + j * f.p / (n - 1);
            if (t < b0 || t > b1) continue;
            const int64_t s = rahmen.probe(t);
            // The beat test above is only a coarse filter. This half-open sample test gives a note
            // on a span border to exactly one of the two spans.
            if (s < spanVon || s >= spanBis) continue;
            int m = motivCache.degrees[j];
            if (m == kPause) {
                if (!ankunft) continue;
                // A pause on the last step must not swallow the arrival, which then plays degree
                // 0.
                m = 0;
            }
            if (j != 0 && !ankunft && !(double(notenHash(f.id, i, j, seed)) < T)) continue;
            double v = vel * H;
            // The accent moves the velocity towards 127: from 80 with A = 0.5 the arrival gets
            // 104, a phrase's first note only a quarter of that lift, 86.
            if (ankunft) v += (127.0 - v) * A;
            else if (j == 0) v += (127.0 - v) * A / 4.0;
            const int vi = staerke(v);
            const int d = m + i * rise;
            const double len = std::min(2.0, f.p / (n - 1)) * G;
            int64_t e = rahmen.probe(t + len);
            if (ankunft) {
                if (hold > 0) e = rahmen.probe(f.end + hold);
                spiele(9, d, reg, vi, s, e, true);
                if (chord >= 1) spiele(10, d + 2, reg, vi - 10, s, e, true);
                if (chord >= 2) spiele(11, d + 4, reg, vi - 10, s, e, true);
                if (chord >= 3) spiele(12, d + N, reg, vi - 10, s, e, true);
            } else {
                // Figure notes rotate through slots 4 to 8, the arrival and its chord use 9 to 12
                // and the ground 1 to 3, so the parts never cut each other off.
                spiele(4 + (i * n + j) % 5, d, reg, vi, s, e, false);
            }
        }
    }
}

void TerrinKern::grund(double b0, double b1)
{
    const double L = w(pGround) / 100.0;
    if (!(L > 0.0)) return;
    const double step = grundSchritt(wi(pRate));
    const int n = std::clamp(wi(pSteps), 2, 16);
    const double kLo = std::ceil(b0 / step), kHi = std::floor(b1 / step);
    // Positions too far out for whole step numbers play nothing.
    if (!(kLo <= kHi) || !(std::fabs(kLo) < 1e15) || !(std::fabs(kHi) < 1e15)) return;
    // At most 4096 steps are handled per span, which bounds the work in one call.
    const int64_t k0 = int64_t(kLo), k1 = std::min(int64_t(kHi), k0 + 4095);
    const double vpt = rahmen.transport.schlaegeProTakt;
    const uint64_t S = uint64_t(int64_t(w(pSeed)));
    const double dens = w(pDens), vel = w(pVel), G = w(pGate) / 100.0;
    const int reg = wi(pReg);
    for (int64_t k = k0; k <= k1; ++k) {
        const double t = double(k) * step;
        if (inGeste(t, vpt)) continue;
        const int64_t s = rahmen.probe(t);
        if (s < spanVon || s >= spanBis) continue;
        // The step comes from the absolute position, so the ground stays locked to the song after
        // jumps and needs no counter.
        const int i = int(modPos(k, n));
        const int m = linie.stufe(i);
        if (m == kPause) continue;
        double faktor = 1.0;
        if (i != 0) {
            const uint32_t h2 =
                uint32_t(fmix((S * 0x9e3779b97f4a7c15ull) ^ (uint64_t(k) * 0xa24baed4963ee407ull)) & 0xFFFFFFFFull) %
                10000u;
            // The first step of the line always sounds; the others depend on a draw fixed by seed
            // and step number, so a loop repeats the same choice.
            if (!(double(h2) < dens * 100.0)) continue;
            faktor = 0.8;
        }
        spiele(1 + int(modPos(k, 3)), m, reg, staerke(vel * L * faktor), s, rahmen.probe(t + G * step), false);
    }
}

void TerrinKern::segment(int64_t s0, int64_t s1)
{
    if (s1 <= s0) return;
    spanVon = s0;
    spanBis = s1;
    // A margin of four samples on each side keeps rounding in the beat conversion from losing a
    // border note.
    const double rand = 4.0 / rahmen.samplesProSchlag;
    const double b0 = rahmen.schlag(s0) - rand, b1 = rahmen.schlag(s1) + rand;
    if (manGeste.valid) geste(manGeste, b0, b1);
    const int every = wi(pEvery);
    if (every > 0) {
        const double vpt = rahmen.transport.schlaegeProTakt;
        const double P = every * vpt;
        const double fLo = std::floor(b0 / P), fHi = std::floor(b1 / P);
        if (std::fabs(fLo) < 1e15 && std::fabs(fHi) < 1e15) {
            const int64_t cLo = int64_t(fLo), cHi = std::min(int64_t(fHi), cLo + 6);
            // Figure c - 1 ends at c * P, so the range runs one further to catch the figure whose
            // bar line is still ahead: for beat 20 with P = 16, the one ending at 32.
            for (int64_t c = cLo; c <= cHi + 1; ++c) {
                const Geste f = autoGeste(c - 1, vpt);
                // The requested figure wins: an automatic one that overlaps or merely touches it
                // is skipped whole.
                if (manGeste.valid && manGeste.start <= f.end && f.start <= manGeste.end) continue;
                geste(f, b0, b1);
            }
        }
    }
    grund(b0, b1);
}

// ---- block rendering ----

int TerrinKern::holeMidiBlock(Midi* aus, int max, int64_t t0, int n)
{
    anfrageGenommen = false;
    // The request is consumed only by a block that can produce output; otherwise it waits. With
    // the transport stopped it is dropped below.
    if (n >= 1 && max >= 1) anfrageGenommen = anfrage.exchange(0) != 0;
    if (!rahmen.transport.spielt) {
        manGeste.valid = false;
        anzeigeManGueltig.store(false, std::memory_order_relaxed);
        anzeigePos.store(-1.0, std::memory_order_relaxed);
        anfrageGenommen = false;
    }
    return rahmen.block(*this, aus, max, t0, n);
}

void TerrinKern::blockEinstellungen(int64_t t0)
{
    blockT0 = t0;
    // The frame anchored anew at this block: a start, a jump or a tempo change.
    if (rahmen.ankerProbe == t0) motivCache.valid = false;
    const double pos = rahmen.schlag(t0);
    anzeigePos.store(pos, std::memory_order_relaxed);
    rahmen.anzeigePos.store(float(pos), std::memory_order_relaxed);
    if (anfrageGenommen) {
        anfrageGenommen = false;
        manGeste = manuelleGeste(pos, rahmen.transport.schlaegeProTakt);
        anzeigeManStart.store(manGeste.start, std::memory_order_relaxed);
        anzeigeManEnde.store(manGeste.end, std::memory_order_relaxed);
        anzeigeManGueltig.store(manGeste.valid, std::memory_order_relaxed);
    }
}

void TerrinKern::erzeuge(int64_t von, int64_t bis)
{
    // The second span of a block follows a loop wrap.
    if (von != blockT0) motivCache.valid = false;
    // After a wrap the same figure can return with the same id and start, which would match the
    // cache, hence the reset before this call.
    segment(von, bis);
}

void TerrinKern::spiele(int slot, int stufe, int oktave, int v, int64_t start, int64_t ende, bool forced)
{
    // Each note books 4 from the budget, more than the three events at most pushed here. Forced
    // notes, the arrival and its chord, skip the check but still book.
    if (!forced && rahmen.budget < 4) return;
    int note = 0, bend = 8192;
    tonhoehe(stufe, oktave, note, bend);
    const int64_t neuEnde = std::max(start + 1, ende);
    muster::SlotA& sl = rahmen.slots[slot];
    if (sl.aktiv) {
        // A slot holds one note, so the old one ends no later than the new start and not before
        // the span. Priorities 0, 1 and 2 stand for off, bend and on, so the new pitch is set
        // before its note begins.
        rahmen.push(std::max(spanVon, std::min(sl.ende, start)), 0, 0x80 + slot, sl.hoehe, 0);
        sl.aktiv = false;
    }
    rahmen.push(start, 1, 0xE0 + slot, bend & 0x7F, (bend >> 7) & 0x7F);
    rahmen.push(start, 2, 0x90 + slot, note, std::clamp(v, 1, 127));
    sl.aktiv = true;
    sl.hoehe = note;
    sl.ende = neuEnde;
    rahmen.budget -= 4;
}

void TerrinKern::tonhoehe(int stufe, int oktave, int& note, int& bend) const
{
    const muster::TonartA& ton = tonart.aktuell();
    const int64_t N = std::max<int32_t>(ton.anzahl, 1);
    const int64_t d = stufe;
    int64_t q = d / N;
    // Turns truncating division into floor division: degree -1 in a scale of 7 gives q = -1 and r
    // = 6, the top degree one period down.
    if (d % N != 0 && d < 0) --q;
    const int r = int(d - q * N);
    double x = (double(ton.cents[r]) + double(oktave + q) * ton.periode) / 100.0 + ton.grund + ton.fein;
    const double schritt = ton.periode / 100.0;
    // Pitches out of range move by whole periods, which keeps their place in the scale; the count
    // of 64 bounds the loop for tiny periods.
    for (int z = 0; z < 64 && x > 115.0; ++z) x -= schritt;
    for (int z = 0; z < 64 && x < 8.0; ++z) x += schritt;
    note = int(std::clamp(std::floor(x + 0.5), 0.0, 127.0));
    // The rest goes into the bend, scaled for a receiver range of 48 semitones: 0.25 semitone
    // above the note gives 43, so bend is 8235.
    const long b = std::lround((x - note) / 48.0 * 8192.0);
    bend = b < -8192 ? 0 : int(std::min<long>(b, 8191) + 8192);
}

// ---- display ----

std::string TerrinKern::anzeigeJson() const
{
    const double takt = anzeigeTakt.load(std::memory_order_relaxed);
    const double vpt = takt >= 1.0 ? takt : 4.0;
    const double pos = anzeigePos.load(std::memory_order_relaxed);
    Geste f;
    bool man = false;
    const double manEnde = anzeigeManEnde.load(std::memory_order_relaxed);
    if (anzeigeManGueltig.load(std::memory_order_relaxed) && manEnde > pos) {
        f = bauGeste(anzeigeManStart.load(std::memory_order_relaxed), manEnde, 0);
        man = true;
    } else if (wi(pEvery) > 0) {
        const double P = wi(pEvery) * vpt;
        // On a bar line the display already turns to the next figure; when stopped, pos is -1 and
        // the first one is shown.
        double c = pos >= 0.0 ? std::floor(pos / P) + 1.0 : 1.0;
        const double L = double(std::min(wi(pEvery), wi(pTerrin))) * vpt;
        if (pos >= 0.0 && pos > c * P) c += 1.0;
        f = bauGeste(c * P - L, c * P, 0);
    } else {
        f = bauGeste(0.0, wi(pTerrin) * vpt, 0);
    }
    const double D = f.end - f.start;
    muster::Schreiber s;
    s.text("{\"lv\":").vorzeichenlos(linienVersion());
    s.text(",\"D\":").fest(D, 4);
    s.text(",\"p\":").fest(f.p, 4);
    s.text(",\"g\":").fest(f.g, 4);
    // Progress is 0 at the start and 1 at the arrival, and negative while the figure is still
    // ahead: pos 12 for a figure from 16 to 32 gives -0.25.
    s.text(",\"ph\":").fest(pos >= 0.0 && D > 0.0 ? (pos - f.start) / D : -1.0, 5);
    s.text(",\"left\":").fest(pos >= 0.0 ? f.end - pos : 0.0, 4);
    s.text(",\"vpt\":").fest(takt, 2);
    s.text(",\"man\":").ganz(man ? 1 : 0);
    s.text(",\"line\":[");
    linie.schreibe(s);
    const muster::TonartA& ton = tonart.anzeige();
    s.text("],");
    muster::schreibeSkala(s, ton, std::clamp<int32_t>(ton.anzahl, 1, 128));
    s.text(",\"bpm\":").fest(anzeigeTempo.load(std::memory_order_relaxed), 2);
    s.text("}");
    return s.fertig();
}

} // namespace terrin
