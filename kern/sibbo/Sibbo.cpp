/*
 * Turns a short motif into timed MIDI events, one varied pass after another. The block frame is
 * started from holeMidiBlock and calls back: blockEinstellungen prepares the block and publishes
 * the display, then erzeuge hands a sample span to segment, which picks the step numbers for
 * stufe. For each step stufe builds the cycle's variant, fetches the motif, and works out pitch,
 * velocity and end time. The variant follows from the settings and the cycle number alone, so
 * sound and display agree without sharing it. Parameters and display copies are relaxed atomics,
 * while the motif cache and the note ring are plain members.
 */
#include "Sibbo.h"

#include <algorithm>
#include <cmath>

namespace sibbo {

namespace {

// Whole-number parameters: all but dist, reorder, repeat, split, dens, gate and acc.
constexpr uint64_t kGanz = ((1u << kAnzahlParam) - 1u) &
                           ~((1u << pDist) | (1u << pReorder) | (1u << pRepeat) | (1u << pSplit) | (1u << pDens) |
                             (1u << pGate) | (1u << pAcc));

constexpr int8_t kStartLinie[16] = { 0, 2, 4, 2, 5, 4, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
constexpr double kRate[4] = { 1.0, 0.5, 0.25, 0.125 };
constexpr uint64_t kGold = 0x9e3779b97f4a7c15ull;
constexpr uint64_t kZyklusMul = 0xd6e8feb86659fd93ull;

// The C++ remainder takes the sign of a, so negative results are lifted by b: modPos(-1, 8) is 7.
// b must be positive.
int64_t modPos(int64_t a, int64_t b)
{
    const int64_t r = a % b;
    return r < 0 ? r + b : r;
}

// Rounds towards minus infinity, where plain division rounds towards zero: floorDiv(-1, 8) is -1.
// Steps before beat 0 thus fall into cycle -1 and do not share cycle 0.
int64_t floorDiv(int64_t a, int64_t b) { return (a - modPos(a, b)) / b; }

// Eight entries are enough because baueVariante clamps the block length to 1..8.
struct Block {
    Variante::Eintrag e[8];
    int len = 0;
};

} // namespace

double rateViertel(int rate) { return kRate[std::clamp(rate, 0, 3)]; }

uint64_t fmix(uint64_t x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ull;
    x ^= x >> 33;
    return x;
}

void baueVariante(const VP& vp, int64_t c, Variante& out)
{
    const int n = std::clamp(vp.n, 2, 16);
    const int R = std::clamp(vp.ret, 1, 8);
    // Cycle 0 and every R-th cycle from it play the motif unchanged; with R = 1 that is every
    // cycle.
    out.thema = modPos(c, R) == 0;
    out.anzahl = n;
    const int b = std::clamp(vp.b, 1, 8);
    // Rounded up so that a short last block is kept: n = 7 and b = 2 give 4 blocks of lengths 2,
    // 2, 2 and 1. No block is empty, which the modulo by a block length below relies on.
    const int m = (n + b - 1) / b;
    Block bl[16];
    for (int j = 0; j < m; ++j) {
        bl[j].len = std::min(n, (j + 1) * b) - j * b;
        for (int i = 0; i < bl[j].len; ++i) bl[j].e[i] = Variante::Eintrag { int8_t(j * b + i), int8_t(j) };
    }
    const int w1 = std::clamp(vp.reorder, 0, 100), w2 = std::clamp(vp.repeat, 0, 100),
              w3 = std::clamp(vp.split, 0, 100);
    const uint64_t T = uint64_t(w1 + w2 + w3);
    // The number of operations is a share of the block count, rounded up: dist 50 with 4 blocks
    // gives 2, and dist 1 still gives 1. Zero weights or K = 0 leave the motif in order, and the T
    // > 0 test also guards the modulo by T.
    const int K = out.thema ? 0 : (std::clamp(vp.dist, 0, 100) * m + 99) / 100;
    if (T > 0 && K > 0) {
        const uint64_t base = fmix(fmix(uint64_t(c) * kZyklusMul + 17u) ^ (uint64_t(int64_t(vp.seed)) * kGold));
        const uint64_t M = uint64_t(m);
        for (int k = 1; k <= K; ++k) {
            // One hash per operation supplies all its choices from different bit positions. With
            // weights 50, 30 and 20, op 0 to 49 reorders, 50 to 79 repeats and 80 to 99 splits.
            const uint64_t h = fmix(base + uint64_t(k) * kGold);
            const uint64_t op = (h >> 8) % T;
            const int A = int((h >> 24) % M);
            int B = int((h >> 36) % M);
            const bool bit = ((h >> 50) & 1u) != 0;
            if (op < uint64_t(w1) || op < uint64_t(w1 + w2)) {
                if (m < 2) continue;
                if (B == A) B = (A + 1) % m;
                if (op >= uint64_t(w1)) {
                    // Repeat: B keeps its length and takes A's entries cyclically.
                    Block neu;
                    neu.len = bl[B].len;
                    // A source of length 1 fills a target of length 2 twice, and a longer source
                    // is cut off. Keeping B's length keeps the total at n.
                    for (int i = 0; i < neu.len; ++i) neu.e[i] = bl[A].e[i % bl[A].len];
                    bl[B] = neu;
                } else if (bit) {
                    std::swap(bl[A], bl[B]);
                } else {
                    // The shift lies in 1..m-1, so a rotation always moves the blocks. It reads
                    // from a copy because the loop overwrites bl in place.
                    const int d = int((h >> 52) % uint64_t(m - 1)) + 1;
                    Block alt[16];
                    std::copy(bl, bl + m, alt);
                    for (int i = 0; i < m; ++i) bl[i] = alt[(i + d) % m];
                }
                continue;
            }
            // Split: the first half doubled, or the halves swapped.
            const Block alt = bl[A];
            const int L = alt.len;
            if (L < 2) continue;
            const int H = (L + 1) / 2;
            // With L = 5 and H = 3, bit set gives entries 0 1 2 0 1, and bit clear gives 3 4 0 1
            // 2.
            for (int i = 0; i < L; ++i) bl[A].e[i] = bit ? alt.e[i < H ? i : i - H] : alt.e[(i + H) % L];
        }
    }
    // Each operation preserves the sum of the block lengths, so exactly n entries are written here
    // and the rest are zeroed.
    int o = 0;
    for (int j = 0; j < m; ++j)
        for (int i = 0; i < bl[j].len && o < 16; ++i) out.e[o++] = bl[j].e[i];
    for (; o < 16; ++o) out.e[o] = Variante::Eintrag { 0, 0 };
}

SibboKern::SibboKern()
    : linie(kStartLinie)
{
    for (int i = 0; i < kAnzahlParam; ++i) werte[i].store(kInfo[i].start);
    for (int i = 0; i < 16; ++i) {
        anzeigeIndex[i].store(-1);
        anzeigeBlock[i].store(-1);
    }
}

bool SibboKern::istGanz(int i) { return muster::ganzNachMaske(kGanz, i); }

void SibboKern::setzeParam(int i, float v) { muster::setzeParamA(werte, kInfo, kAnzahlParam, kGanz, i, v); }

float SibboKern::wert(int i) const
{
    return i >= 0 && i < kAnzahlParam ? werte[i].load(std::memory_order_relaxed) : 0.0f;
}

VP SibboKern::vp() const
{
    // stufe divides by n and takes a remainder by b, so both must be in range here. The three
    // weights pass through unclamped, as baueVariante clamps them itself.
    VP p;
    p.n = std::clamp(wi(pSteps), 2, 16);
    p.b = std::clamp(wi(pBlock), 1, 8);
    p.dist = std::clamp(wi(pDist), 0, 100);
    p.ret = std::clamp(wi(pRet), 1, 8);
    p.reorder = wi(pReorder);
    p.repeat = wi(pRepeat);
    p.split = wi(pSplit);
    p.seed = wi(pSeed);
    return p;
}

void SibboKern::leeren()
{
    rahmen.leeren();
    cacheZyklus = INT64_MIN;
    // The processor's sample clock starts again at 0 after a prepare; notes
    // from before it would count as played at a time yet to come.
    ringZahl = 0;
}

void SibboKern::setzeTransport(bool spielt, double tempo, double ppq, double bpt)
{
    if (rahmen.transport.setze(spielt, tempo, ppq, bpt)) anzeigeTakt.store(float(bpt), std::memory_order_relaxed);
    anzeigeTempo.store(rahmen.transport.tempo, std::memory_order_relaxed);
}

void SibboKern::midiEin(int64_t zeit, int status, int d1, int d2)
{
    // Only note-ons count, on any channel. A note-on with velocity 0 is a note-off in MIDI and is
    // skipped too.
    if (status < 0x90 || status > 0x9F || d2 <= 0) return;
    // Once 256 notes are held, each new one overwrites the oldest.
    ring[ringZahl % kRing] = Eingang { zeit, d1 & 127 };
    ++ringZahl;
}

const Preset& SibboKern::preset(int i)
{
    static const std::vector<Preset> liste = muster::baueA("Sibbo", kRoh, kAnzahlRoh, kInfo, kAnzahlParam);
    return muster::presetBei(liste, i);
}

void SibboKern::ladePreset(int i)
{
    if (i < 0 || i >= kAnzahlRoh) return;
    const Preset& p = preset(i);
    for (int k = 0; k < kAnzahlParam; ++k) setzeParam(k, p.werte[size_t(k)]);
    setzeLinie(p.linie);
}

void SibboKern::extra(const std::string& key, const std::string& wert)
{
    if (key == "line") linie.befehl(wert);
}

// ---- motif ----

void SibboKern::motivFuer(int64_t c, int n, double stepBeats, Motiv& out)
{
    // Captured notes may fill fewer than 16 positions, and the others must stay rests.
    for (int32_t& v : out.v) v = kPause;
    if (!(w(pSrc) > 0.5)) {
        for (int i = 0; i < 16; ++i) out.v[i] = linie.stufe(i);
        return;
    }
    // The cycle number is the only key, so blockEinstellungen and erzeuge clear the cache when the
    // timeline jumps or wraps.
    if (cacheZyklus == c && c != INT64_MIN) {
        out = cache;
        return;
    }
    const int64_t t = rahmen.probe(stepBeats * double(n) * double(c));
    const bool drums = w(pKind) > 0.5;
    int32_t genommen[kRing];
    int k = 0;
    const uint32_t vorrat = std::min<uint32_t>(ringZahl, kRing);
    for (uint32_t q = ringZahl - vorrat; q != ringZahl; ++q) {
        const Eingang& e = ring[q % kRing];
        // Notes played at or after the start of the cycle wait for a later one, so the motif does
        // not change while it sounds.
        if (e.zeit >= t) continue;
        if (drums) {
            if (e.note >= 36 && e.note <= 40) genommen[k++] = e.note - 36;
        } else {
            // Middle C, note 60, becomes 0, so note 48 gives -12. Notes beyond two octaves either
            // way are held at -24 or 24.
            genommen[k++] = e.note < 36 ? -24 : e.note > 84 ? 24 : e.note - 60;
        }
    }
    const int m = std::min(std::clamp(n, 0, 16), k);
    if (m == 0) {
        for (int i = 0; i < 16; ++i) out.v[i] = linie.stufe(i);
    } else {
        // Takes the newest m notes, oldest first: with 10 captured and m = 8, entries 2 to 9.
        for (int i = 0; i < m; ++i) out.v[i] = genommen[k - m + i];
    }
    cache = out;
    cacheZyklus = c;
}

// ---- steps ----

void SibboKern::tonhoehe(int v, int& note, int& bend) const
{
    const muster::TonartA& ton = tonart.aktuell();
    const int64_t N = std::max<int32_t>(ton.anzahl, 1);
    // Splits the degree into whole periods and a scale position. In a seven-note scale, -1 gives q
    // = -1 and r = 6, the top degree one period down.
    const int64_t q = floorDiv(v, N);
    const int r = int(int64_t(v) - q * N);
    double p = (double(ton.cents[r]) + double(q + wi(pReg)) * ton.periode) / 100.0 + ton.grund + ton.fein;
    const double schritt = ton.periode / 100.0;
    // Folds by whole periods so that the scale degree survives. The cap of 63 rounds ends the loop
    // even when the period is zero or tiny.
    for (int z = 0; z < 63 && p > 115.0; ++z) p -= schritt;
    for (int z = 0; z < 63 && p < 8.0; ++z) p += schritt;
    note = int(std::clamp(std::floor(p + 0.5), 0.0, 127.0));
    // The remainder goes into a 14-bit bend with centre 8192 and a range of 48 semitones. For p =
    // 60.25 the note is 60 and the bend 8192 + 43 = 8235.
    const long b = std::lround((p - note) / 48.0 * 8192.0);
    bend = b < -8192 ? 0 : int(std::min<long>(b, 8191) + 8192);
}

void SibboKern::stufe(int64_t s, int& budget)
{
    const double L = rateViertel(wi(pRate));
    const int64_t t = rahmen.probe(double(s) * L);
    // The span is half open, so a step on the border of two spans plays in the later one only. A
    // pitched step costs 4 and a drum step 2, so asking for 4 up front keeps the budget from going
    // negative.
    if (t < spanVon || t >= spanBis || budget < 4) return;
    const VP p = vp();
    const int64_t c = floorDiv(s, p.n);
    const int o = int(s - c * p.n);
    Variante var;
    baueVariante(p, c, var);
    Motiv mo;
    motivFuer(c, p.n, L, mo);
    const int index = var.e[o].index;
    const int v = mo.v[index];
    if (v == kPause) return;
    const bool drums = w(pKind) > 0.5;
    if (drums && (v < 0 || v > 4)) return;
    // The first step of a cycle is exempt from density. The others compare a hash of seed and step
    // number with the setting, so a given step decides the same way on each replay: at density 70,
    // values below 7000 of 10000 play.
    if (o > 0) {
        const uint64_t x = fmix((uint64_t(int64_t(w(pSeed))) * kGold) ^ (uint64_t(s) * kZyklusMul));
        if (double((x & 0xFFFFFFFFull) % 10000u) >= w(pDens) * 100.0) return;
    }
    double x = w(pVel);
    // The accent follows the motif position and not the place in the cycle, so it moves with a
    // shifted block. At velocity 90 and accent 60, position 0 gets 90 + 0.6 * 37, rounded to 112,
    // and other block starts get 101.
    if (index % p.b == 0) x += w(pAcc) / 100.0 * (127.0 - x) * (index == 0 ? 1.0 : 0.5);
    const int vel = int(std::clamp<long>(std::lround(x), 1, 127));
    // A gate above 100 % overlaps the next step, and each note lasts at least one sample.
    const int64_t e = std::max(t + 1, rahmen.probe(double(s) * L + L * w(pGate) / 100.0));
    if (drums) {
        muster::SlotA& sl = rahmen.slots[muster::kSlots + v];
        // Both the sounding note's end and the new note must fit, or the step
        // is left out whole: no note goes out without its end.
        if (rahmen.anzahl + (sl.aktiv ? 2 : 1) > muster::kQueue) return;
        if (sl.aktiv) rahmen.push(std::max(std::min(t, sl.ende), spanVon), 0, 0x80, sl.hoehe, 0);
        rahmen.push(t, 2, 0x90, 36 + v, vel);
        sl.aktiv = true;
        sl.hoehe = 36 + v;
        sl.ende = e;
        budget -= 2;
        return;
    }
    int note = 0, bend = 8192;
    tonhoehe(v, note, bend);
    // Successive steps rotate over channel numbers 1 to 6, so overlapping notes keep separate
    // bends. Channel number 0 is left out, being the MPE master.
    const int k = int(modPos(s, 6)) + 1;
    muster::SlotA& sl = rahmen.slots[k];
    if (sl.aktiv) {
        // A note still held on this channel must end before the new bend, or its tail would be
        // retuned. The release is moved no later than the new step and no earlier than the span.
        rahmen.push(std::max(std::min(t, sl.ende), spanVon), 0, 0x80 | k, sl.hoehe, 0);
        sl.aktiv = false;
    }
    rahmen.push(t, 1, 0xE0 | k, bend & 127, (bend >> 7) & 127);
    rahmen.push(t, 2, 0x90 | k, note, vel);
    sl.aktiv = true;
    sl.hoehe = note;
    sl.ende = e;
    budget -= 4;
}

void SibboKern::segment(int64_t von, int64_t bis, int& budget)
{
    spanVon = von;
    spanBis = bis;
    if (bis <= von) return;
    const double L = rateViertel(wi(pRate));
    // Widens the search by four samples on each side to absorb rounding between beats and samples;
    // stufe then tests the exact sample time.
    const double rand = 4.0 / rahmen.samplesProSchlag;
    const double a = std::floor((rahmen.schlag(von) - rand) / L), z = std::floor((rahmen.schlag(bis) + rand) / L);
    // Positions too far out for whole step numbers play nothing.
    if (!(a <= z) || !(std::fabs(a) < 1e15) || !(std::fabs(z) < 1e15)) return;
    // At most 64 steps are tried per span, whatever the tempo.
    const int64_t i0 = int64_t(a), i1 = std::min(int64_t(z), i0 + 63);
    for (int64_t i = i0; i <= i1; ++i) stufe(i, budget);
}

// ---- block rendering ----

int SibboKern::holeMidiBlock(Midi* aus, int max, int64_t t0, int n)
{
    rahmen.ohneMpe = w(pKind) > 0.5;
    rahmen.budgetRand = 42;
    return rahmen.block(*this, aus, max, t0, n);
}

void SibboKern::blockEinstellungen(int64_t t0)
{
    blockT0 = t0;
    // The frame anchored anew at this block: a start, a jump or a tempo change.
    if (rahmen.ankerProbe == t0) cacheZyklus = INT64_MIN;
    const VP p = vp();
    const double s = rahmen.schlag(t0) / rateViertel(wi(pRate));
    if (!(std::fabs(s) < 1e15)) return;
    const int64_t c = floorDiv(int64_t(std::floor(s)), p.n);
    Variante var;
    baueVariante(p, c, var);
    for (int i = 0; i < 16; ++i) {
        anzeigeIndex[i].store(i < var.anzahl ? var.e[i].index : -1, std::memory_order_relaxed);
        anzeigeBlock[i].store(i < var.anzahl ? var.e[i].block : -1, std::memory_order_relaxed);
    }
    anzeigeAnzahl.store(var.anzahl, std::memory_order_relaxed);
    anzeigeThema.store(var.thema, std::memory_order_relaxed);
    anzeigeZyklus.store(c, std::memory_order_relaxed);
    // Fraction of the cycle already passed; floor keeps it positive before beat 0, so s = -2 with
    // n = 8 gives 0.75.
    const double q = s / p.n;
    rahmen.anzeigePos.store(float(q - std::floor(q)), std::memory_order_relaxed);
}

void SibboKern::erzeuge(int64_t von, int64_t bis)
{
    // The second span of a block follows a loop wrap.
    if (von != blockT0) cacheZyklus = INT64_MIN;
    segment(von, bis, rahmen.budget);
}

// ---- display ----

std::string SibboKern::anzeigeJson(int undoCount) const
{
    const double pos = rahmen.anzeigePos.load(std::memory_order_relaxed);
    int32_t idx[16], blk[16];
    int anzahl = 0;
    bool thema = true;
    long long zyklus = 0;
    // A negative position means there is no playing cycle to show, so the variant of cycle 0 is
    // built here, which is always the theme.
    if (pos < 0.0) {
        Variante var;
        baueVariante(vp(), 0, var);
        anzahl = var.anzahl;
        for (int i = 0; i < anzahl; ++i) {
            idx[i] = var.e[i].index;
            blk[i] = var.e[i].block;
        }
    } else {
        // The copies are separate atomics and may mix two successive blocks, which affects the
        // picture only. The clamp keeps the loops within the local arrays.
        anzahl = std::clamp<int32_t>(anzeigeAnzahl.load(std::memory_order_relaxed), 0, 16);
        for (int i = 0; i < anzahl; ++i) {
            idx[i] = anzeigeIndex[i].load(std::memory_order_relaxed);
            blk[i] = anzeigeBlock[i].load(std::memory_order_relaxed);
        }
        thema = anzeigeThema.load(std::memory_order_relaxed);
        zyklus = anzeigeZyklus.load(std::memory_order_relaxed);
    }
    muster::Schreiber s;
    s.text("{\"lv\":").vorzeichenlos(linienVersion());
    s.text(",\"pos\":").fest(pos, 5);
    s.text(",\"cyc\":").ganz(zyklus);
    s.text(",\"thema\":").text(thema ? "true" : "false");
    s.text(",\"undo\":").ganz(undoCount);
    s.text(",\"blk\":").ganz(std::clamp(wi(pBlock), 1, 8));
    s.text(",\"line\":[");
    linie.schreibe(s);
    s.text("],\"var\":[");
    for (int i = 0; i < anzahl; ++i) (i > 0 ? s.text(",") : s).ganz(idx[i]);
    s.text("],\"col\":[");
    for (int i = 0; i < anzahl; ++i) (i > 0 ? s.text(",") : s).ganz(blk[i]);
    const muster::TonartA& ton = tonart.anzeige();
    s.text("],");
    muster::schreibeSkala(s, ton, std::clamp<int32_t>(ton.anzahl, 1, 128));
    s.text(",\"bpm\":").fest(anzeigeTempo.load(std::memory_order_relaxed), 2);
    s.text(",\"vpt\":").fest(anzeigeTakt.load(std::memory_order_relaxed), 2);
    s.text("}");
    return s.fertig();
}

} // namespace sibbo
