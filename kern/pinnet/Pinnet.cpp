/*
 * Turns the transport's beat position into MIDI notes on layers whose pulses double in length from
 * one to the next. What a pulse plays is computed from its layer, its number and a snapshot of the
 * parameters, so holeMidiBlock and anzeigeJson both ask entscheideS and no random state is carried
 * along. holeMidiBlock finds the onsets inside a block, sorts them and sends them with the due
 * note-offs through rahmen; it remembers where the next block should begin and treats a larger
 * difference as a jump. Parameters, cut masks and hit counters are atomics shared by setters,
 * block and display.
 */
#include "Pinnet.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace pinnet {

namespace {

// One bit per parameter index that counts as a whole number; 0x1F covers five consecutive indices.
// snap rounds others as well, such as pGate and pLvl0.
constexpr uint64_t kGanz = (1ull << pRate) | (1ull << pSeries) | (1ull << pCell) | (1ull << pStart) |
                           (1ull << pCycle) | (1ull << pVary) | (0x1Full << pOn0) | (0x1Full << pOct0) |
                           (1ull << pRange) | (1ull << pFold) | (1ull << pRoot) | (1ull << pSeed) |
                           (1ull << pVel) | (1ull << pTbars) | (1ull << pTshape) | (1ull << pOut);

// Rounds toward minus infinity, where C++ division rounds toward zero: -1 by 7 gives -1, not 0.
// stufeZuTon needs this to get a valid scale index for negative degrees.
int64_t bodenDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

template <class T> T klemme(T v, T lo, T hi) { return v < lo ? lo : v > hi ? hi : v; }

} // namespace

// Each step can be undone, so different inputs give different results. Zero maps to zero.
uint32_t mische32(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// Writes index in base 2 (series 0), 4 (series 3) or 3 and works through the digits from the
// highest down: 0 flips the sign, the others add, subtract or reflect with c. For series 0 and c
// 1, index 6 is binary 110 and goes 1, 2, -2. No earlier element is needed, so a pulse can be
// asked for directly.
int64_t reihe(int64_t index, int series, int c)
{
    if (index <= 0) return 0;
    const int basis = series == 0 ? 2 : series == 3 ? 4 : 3;
    int ziffern[64];
    int n = 0;
    for (int64_t v = index; v > 0 && n < 64; v /= basis) ziffern[n++] = int(v % basis);
    int64_t x = 0;
    for (int i = n - 1; i >= 0; --i) {
        const int d = ziffern[i];
        if (d == 0) x = -x;
        else if (d == 1) x = x + c;
        else if (d == 2) x = series == 1 ? x - c : series == 2 ? x + 2 * c : c - x;
        else x = x + 2 * c;
    }
    return x;
}

PinnetKern::PinnetKern()
{
    for (int i = 0; i < kAnzahlParam; ++i) werte[i].store(kInfo[i].start);
    for (int k = 0; k < kEbenen; ++k) {
        maskeA[k].store(0);
        letzterPuls[k].store(0);
        treffer[k].store(0);
    }
}

bool PinnetKern::istGanz(int i) { return muster::ganzNachMaske(kGanz, i) && i < kAnzahlParam; }

void PinnetKern::setzeParam(int i, float v)
{
    if (i < 0 || i >= kAnzahlParam || !std::isfinite(v)) return;
    werte[i].store(std::clamp(v, kInfo[i].min, kInfo[i].max), std::memory_order_relaxed);
}

float PinnetKern::wert(int i) const
{
    return i >= 0 && i < kAnzahlParam ? werte[i].load(std::memory_order_relaxed) : 0.0f;
}

// Each value is loaded on its own, but the copy then stays put: the decisions of a block agree
// even if a setter runs meanwhile.
PinnetKern::Snap PinnetKern::snap(double schlaegeProTakt) const
{
    Snap s;
    const auto r = [this](int i) { return muster::rundeInt(werte[i].load(std::memory_order_relaxed)); };
    s.rate = r(pRate);
    s.series = r(pSeries);
    s.cell = r(pCell);
    s.start = r(pStart);
    s.cycle = r(pCycle);
    s.vary = r(pVary);
    for (int k = 0; k < kEbenen; ++k) {
        s.lvl[k] = r(pLvl0 + k);
        s.on[k] = r(pOn0 + k);
        s.oct[k] = r(pOct0 + k);
        s.cut[k] = maskeA[k].load(std::memory_order_relaxed);
    }
    s.range = r(pRange);
    s.fold = r(pFold);
    s.root = r(pRoot);
    s.gate = r(pGate);
    s.tilt = r(pTilt);
    s.accent = r(pAccent);
    s.swing = r(pSwing);
    s.rests = r(pRests);
    s.seed = r(pSeed);
    s.vel = r(pVel);
    s.jitter = r(pJitter);
    s.tbars = r(pTbars);
    s.tshape = r(pTshape);
    s.out = r(pOut);
    s.focus = werte[pFocus].load(std::memory_order_relaxed);
    s.spread = werte[pSpread].load(std::memory_order_relaxed);
    s.travel = werte[pTravel].load(std::memory_order_relaxed);
    s.schlaegeProTakt = schlaegeProTakt;
    return s;
}

// An enabled layer gets its level times a triangle around the focus, times ten. With focus 2,
// spread 2 and level 80, layer 3 gets 80 * 0.5 * 10 = 400, which entscheideS reads as a chance in
// thousandths.
void PinnetKern::gewichte(const Snap& s, double position, int* w, float* fokus)
{
    float f = s.focus;
    if (s.travel > 0.0f) {
        const double lang = double(kTBars[klemme(s.tbars, 0, 5)]) * s.schlaegeProTakt;
        double phase = lang > 0.0 ? position / lang : 0.0;
        phase -= std::floor(phase);
        // The shapes run between -1 and 1: falling, rising, or up to the middle and back. A travel
        // of 1 moves the focus one layer either way, before the clamp.
        const double form = s.tshape == 2 ? 1.0 - 2.0 * phase
                            : s.tshape == 1 ? 2.0 * phase - 1.0
                            : phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;
        f = float(double(s.focus) + double(s.travel) * form);
    }
    f = std::clamp(f, 0.0f, 4.0f);
    if (fokus != nullptr) *fokus = f;
    const float breite = std::max(s.spread, 1.0f);
    for (int k = 0; k < kEbenen; ++k) {
        const float g = float(s.lvl[k]) * std::max(0.0f, 1.0f - std::fabs(f - float(k)) / breite) * 10.0f;
        w[k] = s.on[k] != 0 ? int(std::lround(g)) : 0;
    }
}

// The fields are filled before the tests that can silence a pulse, so anzeigeJson can show the
// degree and gate of a silent one. klingt alone marks a note to play.
PinnetKern::Entscheidung PinnetKern::entscheideS(const Snap& s, int k, int64_t n) const
{
    Entscheidung e;
    if (k < 0 || k >= kEbenen || n < 0) return e;
    const double L = double(int64_t(1) << k) * kStepQ[klemme(s.rate, 0, 5)];
    e.laenge = L;
    // Odd pulses come late by swing / 200 of a pulse: swing 50 delays by a quarter. holeMidiBlock
    // repeats this formula to find onsets, so the two must change together.
    e.einsatz = double(n) * L + ((n & 1) ? double(s.swing) * L / 200.0 : 0.0);
    // start counts pulses of layer 0: a start of 8 is 2 pulses on layer 2.
    int64_t u = n + (int64_t(std::max(s.start, 0)) >> k);
    int64_t c = 0;
    if (s.cycle >= 1) {
        // c is the number of the pass and u the place within it. Draws and cuts use u and so
        // repeat with each pass, while vary can invert or shift the sequence.
        const int64_t len = std::max<int64_t>(1, int64_t(kCycle[klemme(s.cycle, 0, 6)]) >> k);
        c = u / len;
        u = u % len;
    }
    int64_t a = reihe(u, s.series, s.cell);
    if (s.vary == 1 && (c & 1)) a = -a;
    if (s.vary == 2) a = a + c;
    const int64_t G = std::max(s.range, 3);
    // Centres the value in a window of G degrees; past an edge it wraps (1), stops (2) or turns
    // back, repeating the edge degree. With G 7 and a 5, h is 8: wrapping gives degree -2,
    // stopping 3, turning back 2, root aside.
    const int64_t h = a + G / 2;
    int64_t N;
    if (s.fold == 1) N = ((h % G) + G) % G;
    else if (s.fold == 2) N = klemme<int64_t>(h, 0, G - 1);
    else {
        const int64_t m = ((h % (2 * G)) + 2 * G) % (2 * G);
        N = m < G ? m : 2 * G - 1 - m;
    }
    e.stufe = int(N - G / 2 + s.root);
    int w[kEbenen];
    gewichte(s, e.einsatz, w);
    e.gewicht = w[k];
    // tilt scales the gate per layer by a factor of 0.1 to 3, held in thousandths. Gate 50 with
    // tilt 40 on layer 2: Q 80, faktor 1200, S 600000, e.gate 600, or 0.6 of the pulse length.
    const int64_t Q = int64_t(k) * s.tilt;
    const int64_t faktor = Q < -360 ? 100 : std::min<int64_t>(5 * Q / 2, 2000) + 1000;
    const int64_t S = faktor * s.gate * 10;
    e.gate = S < 50000 ? 50 : int(std::min<int64_t>(S / 1000, 2000));
    if (e.gewicht <= 0) return e;

    // The draws hash seed, layer, u and a salt per question to 0..65535, so they come out the same
    // whatever the block size and however often they are asked.
    const uint32_t K = uint32_t(s.seed) * 0x9E3779B1u + uint32_t(k) * 0x85EBCA6Bu + 0x01234567u;
    const uint32_t lo = mische32(uint32_t(uint64_t(u)) + 0x7F4A7C15u);
    const uint32_t hi = mische32(uint32_t(uint64_t(u) >> 32) + 0x2545F491u);
    const auto D = [&](uint32_t salz) { return int64_t(mische32(mische32(mische32(K + salz) ^ lo) ^ hi) >> 16); };
    // Weight 1000 always passes, since D * 1000 stays below 65536000; weight 400 passes for D up
    // to 26214, about 40 %.
    if (D(0xC2B2AE35u) * 1000 >= int64_t(e.gewicht) * 65536) return e;
    if (s.rests > 0 && D(0x85655C6Au) * 100 < int64_t(s.rests) * 65536) return e;
    if ((s.cut[k] >> (u % 16)) & 1u) return e;

    // Half of the velocity depends on the weight: at vel 100, weight 1000 gives 100 and weight 400
    // gives 70.
    const int64_t basis = (int64_t(e.gewicht) / 2 + 500) * s.vel / 1000;
    // Metric rank, taken from n and not u, so accents follow the timeline whatever start and cycle
    // do: 0 for odd pulses, 3 for multiples of 8. With basis 100 and accent 50, rank 3 on layer 0
    // adds 15.
    const int m = n == 0 ? 3 : (n & 1) ? 0 : n % 4 == 2 ? 1 : n % 8 == 4 ? 2 : 3;
    const int64_t akz = int64_t(s.accent) * basis * 10 / 1000;
    int64_t v = basis + (akz * (125 * k + 500 * m / 3) / 1000 * 6) / 10;
    if (s.jitter > 0) v = v + basis * s.jitter * (D(0x48180A9Fu) - 32768) / 3276800;
    e.staerke = int(klemme<int64_t>(v, 1, 127));
    e.klingt = true;
    return e;
}

void PinnetKern::stufeZuTon(const Snap& s, int stufe, int k, int& note, int& bend) const
{
    const int anz = skala.anzahl < 2 ? 1 : skala.anzahl;
    const int64_t j = int64_t(anz) * s.oct[klemme(k, 0, 4)] + stufe;
    const int64_t q = bodenDiv(j, anz);
    const int i = int(j - q * anz);
    int64_t p = skala.stufen[i] + q * skala.periode;
    // With out 1 holeMidiBlock sends no bends, so the fine tuning has to help choose the note;
    // with out 0 it goes into the bend. At p 0, a fein of 900 gives the next semitone in the first
    // case and bend 8288 in the second.
    if (s.out == 1) p += skala.fein;
    const int64_t halbton = bodenDiv(p + 800, 1600);
    int64_t nt = skala.grund + halbton;
    while (nt > 127) nt -= 12;
    while (nt < 0) nt += 12;
    note = int(nt);
    const int64_t dev = p - halbton * 1600 + (s.out == 0 ? skala.fein : 0);
    // 153600 is 96 semitones, a bend range of 48 each way; adding half of it before the floor
    // rounds to the nearest step. A remainder of 800 gives 8277.
    bend = int(klemme<int64_t>(bodenDiv(dev * 16384 + 76800, 153600), -8192, 8191)) + 8192;
}

int PinnetKern::holeMidiBlock(Ev* aus, int max, int64_t t0, int n)
{
    rahmen.beginne();
    anzahlNoten = 0;
    if (max <= 0 || n <= 0) return 0;
    muster::TransportB& tr = rahmen.transport;
    const Snap s = snap();
    // Samples per beat: 24000 at 48000 Hz and tempo 120.
    const double Z = tr.rate * 60.0 / tr.tempo;
    const bool rueck = rahmen.nimmRueckstellung();
    int u = 0;
    // While out is 1 the channel setup stays pending for a change back. It waits for a block with
    // max of at least 64 and is booked as 45 events in u, the count held against max.
    if (s.out == 1) {
        rahmen.mpeAusstehend = 1;
    } else if (rahmen.mpeAusstehend != 0 && max >= 64) {
        rahmen.mpeEinrichten(t0, max);
        u = 45;
    }
    const bool bruch = rueck || !warSpielend;
    // Positions too far out for whole pulse numbers play nothing.
    if (tr.spielt && std::fabs(tr.ppq) < 1e12) {
        // Compares the position with the one the last block foresaw, in samples. After a block of
        // 512 a difference up to 12.24 passes as rounding; more is a jump.
        if (bruch || std::fabs(tr.ppq - erwartet) * Z > std::max(3.0, letzteLaenge * 0.02 + 2.0)) rahmen.ablKlemmen(t0);
        double p = tr.ppq;
        int d = n, o = 0;
        for (int teil = 0; teil < 6; ++teil) {
            int v = d;
            bool wrap = false;
            const double von = rahmen.schleifeVon, bis = rahmen.schleifeBis;
            // Cuts the block where the loop ends inside it; the next round continues from the loop
            // start with the samples left, up to six parts in all.
            if (rahmen.schleifeAn && p < bis - 1e-9 && p >= von - 1e-9 && double(d) > (bis - p) * Z) {
                v = std::max(1, int(std::ceil((bis - p) * Z - 1e-6)));
                wrap = v < d;
                if (!wrap) v = d;
            }
            const double pe = p + double(v) / Z;
            for (int k = 0; k < kEbenen; ++k) {
                if (s.on[k] == 0) continue;
                const double L = double(int64_t(1) << k) * kStepQ[klemme(s.rate, 0, 5)];
                // Starts one pulse early, since swing may push that pulse's onset into this part.
                // Surplus candidates fail the test on sp.
                const int64_t j0 = std::max<int64_t>(int64_t(std::floor(p / L)), 1) - 1;
                const int64_t j1 = int64_t(std::floor(pe / L)) + 1;
                for (int64_t j = j0; j <= j1; ++j) {
                    const double einsatz = double(j) * L + ((j & 1) ? double(s.swing) * L / 200.0 : 0.0);
                    // The first sample at or after the onset, with slack for rounding. An onset
                    // exactly at the end gives sp equal to v and is left to what follows.
                    const int64_t sp = int64_t(std::ceil((einsatz - p) * Z - 1e-6));
                    if (sp < 0 || sp >= v) continue;
                    const Entscheidung e = entscheideS(s, k, j);
                    if (!e.klingt || anzahlNoten >= 512) continue;
                    Note& nt = noten[anzahlNoten++];
                    nt.start = t0 + o + sp;
                    nt.ende = t0 + o +
                              std::max<int64_t>(sp + 1, int64_t(std::ceil((double(e.gate) / 1000.0 * L + einsatz - p) * Z - 1e-6)));
                    nt.ebene = k;
                    nt.puls = j;
                    stufeZuTon(s, e.stufe, k, nt.hoehe, nt.bend);
                    nt.staerke = e.staerke;
                    // Each layer takes turns on three channels, 1 to 3 for layer 0 up to 13 to 15
                    // for layer 4. A gate lasts at most two pulse lengths, so overlapping notes
                    // keep separate bends.
                    nt.kanal = s.out == 1 ? 0 : 1 + 3 * k + int(j % 3);
                    treffer[k].fetch_add(1, std::memory_order_relaxed);
                    letzterPuls[k].store(j, std::memory_order_relaxed);
                }
            }
            if (!wrap) {
                erwartet = p + double(d) / Z;
                break;
            }
            const int64_t w = t0 + o + v;
            rahmen.ablKlemmen(w);
            for (int i = 0; i < anzahlNoten; ++i)
                if (noten[i].ende > w) noten[i].ende = std::max(noten[i].start + 1, w);
            if (teil == 5) break;
            d -= v;
            o += v;
            p = von;
        }
        warSpielend = true;
        letzteLaenge = n;
    } else if (tr.spielt) {
        rahmen.ablKlemmen(t0);
        warSpielend = true;
        letzteLaenge = n;
    } else {
        rahmen.ablKlemmen(t0);
        warSpielend = false;
    }
    // Stable, by start and then layer: merged through a buffer of its own,
    // since std::stable_sort asks the heap for one.
    const auto vor = [](const Note& a, const Note& b) { return a.start != b.start ? a.start < b.start : a.ebene < b.ebene; };
    for (int breite = 1; breite < anzahlNoten; breite *= 2) {
        for (int a = 0; a < anzahlNoten; a += 2 * breite) {
            const int m = std::min(a + breite, anzahlNoten), e = std::min(a + 2 * breite, anzahlNoten);
            std::merge(noten + a, noten + m, noten + m, noten + e, notenHilfe + a, vor);
        }
        std::copy(notenHilfe, notenHilfe + anzahlNoten, noten);
    }
    const int64_t t1 = t0 + n;
    int bleiben = 0;
    // Offs due before t1 go out, at t0 if their time has passed; the others move up in place.
    for (int i = 0; i < rahmen.anzahlAb; ++i) {
        const muster::AbschlagB a = rahmen.abschlaege[i];
        if (a.zeit < t1) {
            if (rahmen.anzahl < muster::kQueue) {
                rahmen.qPush(std::max(t0, a.zeit), 0, 0x80 | a.kanal, a.hoehe, 64);
                ++u;
            }
        } else {
            rahmen.abschlaege[bleiben++] = a;
        }
    }
    rahmen.anzahlAb = bleiben;
    for (int i = 0; i < anzahlNoten; ++i) {
        const Note& nt = noten[i];
        const bool endetHier = nt.ende < t1;
        // A note is queued whole or not at all: a note-on without room for its off, here or in the
        // list of later ones, would hang.
        const int braucht = (s.out == 1 ? 1 : 2) + (endetHier ? 1 : 0);
        if (u + braucht > max || rahmen.anzahl + braucht > muster::kQueue || (!endetHier && rahmen.anzahlAb >= 128))
            continue;
        // The bend must reach the channel before its note-on. It goes as two 7-bit bytes, low
        // first: the middle, 8192, is 0 and 64.
        if (s.out != 1) rahmen.qPush(nt.start, 1, 0xE0 | nt.kanal, nt.bend & 0x7F, (nt.bend >> 7) & 0x7F);
        rahmen.qPush(nt.start, 2, 0x90 | nt.kanal, nt.hoehe, nt.staerke);
        if (endetHier) rahmen.qPush(nt.ende, 0, 0x80 | nt.kanal, nt.hoehe, 64);
        else rahmen.ablLegen(nt.ende, nt.kanal, nt.hoehe);
        u += braucht;
    }
    return rahmen.ausgeben(aus, max, t0, n);
}

const Preset& PinnetKern::preset(int i)
{
    struct PresetTab {
        std::vector<std::vector<float>> werte;
        std::vector<Preset> zeilen;
    };
    // Built once on first use; other threads wait for it meanwhile. Parameters a row does not name
    // keep their start value.
    static const PresetTab tafel = [] {
        PresetTab t;
        t.werte.resize(kAnzahlPresets);
        for (int r = 0; r < kAnzahlPresets; ++r) {
            auto& w = t.werte[size_t(r)];
            for (int k = 0; k < kAnzahlParam; ++k) w.push_back(kInfo[k].start);
            const muster::RohZeile& z = kRoh()[r];
            for (int k = 0; k < z.anzahlPaare; ++k) {
                const int idx = paramIndex(z.paare[k].id);
                if (idx < 0) {
                    std::fprintf(stderr, "Pinnet-Preset %s: Parameter %s fehlt\n", z.name, z.paare[k].id);
                    continue;
                }
                w[size_t(idx)] = std::clamp(float(z.paare[k].wert), kInfo[idx].min, kInfo[idx].max);
            }
        }
        // The rows point into the vectors of werte, so they are made once those are full;
        // returning t keeps the buffers where they are.
        for (int r = 0; r < kAnzahlPresets; ++r)
            t.zeilen.push_back({ kRoh()[r].name, kRoh()[r].kategorie, kAnzahlParam, t.werte[size_t(r)].data() });
        return t;
    }();
    return tafel.zeilen[size_t(klemme(i, 0, kAnzahlPresets - 1))];
}

void PinnetKern::ladePreset(int i)
{
    if (i < 0 || i >= kAnzahlPresets) return;
    const Preset& p = preset(i);
    for (int k = 0; k < p.anzahl && k < kAnzahlParam; ++k)
        if (std::isfinite(p.werte[k])) werte[k].store(std::clamp(p.werte[k], kInfo[k].min, kInfo[k].max));
    for (auto& m : maskeA) m.store(0);
    rahmen.rueckstellen();
}

std::string PinnetKern::zustand() const
{
    char b[64];
    std::snprintf(b, sizeof b, "pinnet1;%04x,%04x,%04x,%04x,%04x", unsigned(maskeA[0].load()), unsigned(maskeA[1].load()),
                  unsigned(maskeA[2].load()), unsigned(maskeA[3].load()), unsigned(maskeA[4].load()));
    return b;
}

bool PinnetKern::setzeZustand(const std::string& text)
{
    if (text.compare(0, 8, "pinnet1;") != 0) return false;
    const char* p = text.c_str() + 8;
    // The masks are all read before one is stored, so text that fails halfway leaves the current
    // cuts as they were.
    unsigned long w[kEbenen];
    for (int k = 0; k < kEbenen; ++k) {
        char* ende = nullptr;
        w[k] = std::strtoul(p, &ende, 16);
        if (ende == p || w[k] >= 0x10000ul) return false;
        p = ende;
        if (k < kEbenen - 1 && *p == ',') ++p;
    }
    for (int k = 0; k < kEbenen; ++k) maskeA[k].store(uint16_t(w[k]));
    return true;
}

void PinnetKern::extra(const std::string& key, const std::string& wert)
{
    if (key == "cut_clear") {
        for (auto& m : maskeA) m.store(0);
        return;
    }
    if (key != "cut") return;
    int ebene = 0;
    long long puls = 0;
    if (std::sscanf(wert.c_str(), "%d,%lld", &ebene, &puls) != 2 || ebene < 0 || ebene > 4 || puls < 0) return;
    puls = std::min<long long>(puls, INT64_MAX / 2); // a pulse past any song still toggles a bit
    const int start = std::max(0, muster::rundeInt(werte[pStart].load()));
    const int zyklus = muster::rundeInt(werte[pCycle].load());
    // Repeats the arithmetic on u in entscheideS, so the bit toggled is the one tested for that
    // pulse. Start 8, layer 1 and pulse 5 without a cycle give 5 + 4, bit 9.
    int64_t pos = int64_t(puls) + (int64_t(start) >> ebene);
    if (zyklus >= 1) pos = pos % std::max<int64_t>(1, int64_t(kCycle[klemme(zyklus, 0, 6)]) >> ebene);
    const uint16_t bit = uint16_t(1u << (pos % 16));
    uint16_t alt = maskeA[ebene].load();
    // A failed exchange reloads alt, so the flip is tried again on the current mask and a change
    // made meanwhile is kept.
    while (!maskeA[ebene].compare_exchange_weak(alt, uint16_t(alt ^ bit))) {
    }
}

std::string PinnetKern::anzeigeJson() const
{
    const double takt = rahmen.transport.kopieTakt.load(std::memory_order_relaxed);
    const Snap s = snap(takt);
    const double pos = rahmen.transport.kopiePos.load(std::memory_order_relaxed);
    const double bq = kStepQ[klemme(s.rate, 0, 5)];
    int w[kEbenen];
    float fe = 0.0f;
    gewichte(s, std::max(pos, 0.0), w, &fe);
    muster::Schreiber t;
    const auto liste = [&t](const auto& werteListe, int n) {
        t.text("[");
        for (int i = 0; i < n; ++i) {
            if (i > 0) t.text(",");
            t.ganz((long long)werteListe[i]);
        }
        t.text("]");
    };
    t.text("{\"play\":").ganz(rahmen.transport.kopieSpielt.load(std::memory_order_relaxed) != 0 ? 1 : 0);
    t.text(",\"pos\":").fest(pos, 4).text(",\"bq\":").fest(bq, 6).text(",\"fe\":").fest(fe, 3);
    t.text(",\"R\":").ganz(s.range).text(",\"root\":").ganz(s.root);
    t.text(",\"m\":").ganz(skala.veroeffentlicht.load(std::memory_order_relaxed));
    t.text(",\"w\":");
    liste(w, kEbenen);
    int g[kEbenen], cut[kEbenen], hit[kEbenen];
    long long lk[kEbenen], ko[kEbenen];
    for (int k = 0; k < kEbenen; ++k) {
        // The gate does not depend on the pulse number, so pulse 0 stands for the layer.
        g[k] = entscheideS(s, k, 0).gate;
        cut[k] = s.cut[k];
        // Wraps to 0 after 65535, so a reader can look for a change but not for growth.
        hit[k] = treffer[k].load(std::memory_order_relaxed) & 0xFFFF;
        lk[k] = letzterPuls[k].load(std::memory_order_relaxed);
        // The first pulse shown lies 16 steps before the position: at pos 40 and bq 0.25, pulse
        // 144 on layer 0 and 36 on layer 2. The 64 >> k pulses listed below then span 64 steps on
        // each layer.
        ko[k] = (long long)std::floor((pos - 16.0 * bq) / (bq * double(1 << k)));
    }
    t.text(",\"g\":");
    liste(g, kEbenen);
    t.text(",\"cut\":");
    liste(cut, kEbenen);
    t.text(",\"hit\":");
    liste(hit, kEbenen);
    t.text(",\"lk\":");
    liste(lk, kEbenen);
    t.text(",\"ko\":");
    liste(ko, kEbenen);
    for (int art = 0; art < 2; ++art) {
        t.text(art == 0 ? ",\"s\":[" : ",\"v\":[");
        for (int k = 0; k < kEbenen; ++k) {
            if (k > 0) t.text(",");
            t.text("[");
            for (int i = 0; i < (64 >> k); ++i) {
                if (i > 0) t.text(",");
                const int64_t puls = ko[k] + i;
                const Entscheidung e = puls < 0 ? Entscheidung {} : entscheideS(s, k, puls);
                t.ganz(art == 0 ? (puls < 0 ? 0 : e.stufe) : (e.klingt ? e.staerke : 0));
            }
            t.text("]");
        }
        t.text("]");
    }
    t.text("}");
    return t.fertig();
}

} // namespace pinnet
