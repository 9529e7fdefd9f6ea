/*
 * Turns a pulse index into a scaffold, mid or fast note and keeps the parameters, line and presets
 * behind it. snapMit copies the atomics and the line into a Snap, and the pulse functions then
 * work on that copy alone. zPm gives the zoom of a group of 16 pulses, abstandS turns it into a
 * slot width, vorS counts the slots before the group, and pulsS picks two neighbouring line tones
 * and derives degree, duration and strength. A Snap has to be filled by snapInto or snapMit first,
 * since vorS reads its table P.
 */
#include "Latticor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace latticor {

namespace {

// The masks with 7 rely on the three layer entries of pOn and pOct being neighbours in the enum.
constexpr uint64_t kGanz = (1ull << pRate) | (1ull << pZmode) | (1ull << pMove) | (1ull << pMbars) | (1ull << pLen) |
                           (1ull << pRoot) | (1ull << pFig) | (1ull << pReach) | (1ull << pMidsplit) |
                           (7ull << pOn0) | (7ull << pOct0) | (1ull << pSeed) | (1ull << pVel) | (1ull << pOut);

// Thresholds of the smooth widths, near 1000 * log2(k + 1/2).
constexpr int kSchwellen[15] = { 585, 1322, 1807, 2170, 2459, 2700, 2907, 3087, 3248, 3392, 3524, 3644, 3755, 3858, 3954 };

// Rounds toward minus infinity where plain division rounds toward zero: -7 / 2 gives -4. Callers
// add half the divisor first, so ties go up for negative values too.
int64_t bodenDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

int64_t modPos(int64_t a, int64_t b)
{
    const int64_t r = a % b;
    return r < 0 ? r + b : r;
}

// Slots that cover 16 pulses, rounded up: width 5 gives 20 / 5 = 4, the last one a single pulse
// long.
int slots(int w) { return (w + 15) / w; }

struct PresetTab {
    std::vector<LatticorPreset> zeilen;
    std::vector<float> werte;
};

const PresetTab& presetTab()
{
    static const PresetTab tab = [] {
        PresetTab t;
        t.zeilen.resize(kAnzahlPresets);
        // Both tables get their full size before the loop, because each preset keeps a raw pointer
        // into werte that later growth would break.
        t.werte.resize(size_t(kAnzahlPresets) * kAnzahlParam);
        for (int r = 0; r < kAnzahlPresets; ++r) {
            const Spec& z = kSpecs()[r];
            float* w = t.werte.data() + size_t(r) * kAnzahlParam;
            for (int k = 0; k < kAnzahlParam; ++k) w[k] = kInfo[k].start;
            for (int k = 0; k < z.anzahlPaare; ++k) {
                const int i = muster::paramIndex(kInfo, kAnzahlParam, z.paare[k].id);
                if (i < 0) {
                    std::fprintf(stderr, "Latticor-Preset %s: Parameter %s fehlt\n", z.name, z.paare[k].id);
                    continue;
                }
                w[i] = std::clamp(float(z.paare[k].wert), kInfo[i].min, kInfo[i].max);
            }
            const int L = std::clamp(int(z.anzahlLinie), 2, 16);
            // The length of the written line wins over a length override in the row. A row with
            // one integer gets length 2, with 0 as its second tone.
            w[pLen] = float(L);
            LatticorPreset& p = t.zeilen[size_t(r)];
            p.name = z.name;
            p.kategorie = z.kategorie;
            p.anzahl = kAnzahlParam;
            p.werte = w;
            for (int i = 0; i < 16; ++i) {
                const int v = i % L < z.anzahlLinie ? z.linie[i % L] : 0;
                p.linie[i] = int8_t(std::clamp(v, -24, 24));
            }
            p.laenge = L;
        }
        return t;
    }();
    return tab;
}

} // namespace

// Each step can be undone, so different inputs give different outputs, and 0 stays 0. A changed
// constant would change every seeded figure, rest, jitter and roll.
uint32_t mische(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

int figurAbweichung(int fig, int R, int o, int n, uint32_t r)
{
    if (R <= 0 || n < 2 || fig < 1 || fig > 6) return 0;
    const bool ungerade = (o & 1) != 0;
    switch (fig) {
    // An arch that peaks at R in mid-slot: R 3, n 8, o 2 gives (8 + 24) / 16 = 2.
    case 1: return int(bodenDiv(int64_t(n) + 4 * int64_t(R) * std::min(n - o, o), 2 * int64_t(n)));
    case 2: return ungerade ? R : 0;
    case 3: return ungerade ? R : -R;
    case 4: {
        static constexpr int kArp[4] = { 0, 1, 2, 1 };
        return R * kArp[modPos(o, 4)];
    }
    case 5: {
        // The swing shrinks toward the next tone and flips sign with each pulse: R 4, n 8 gives 4
        // at offset 1 and -3 at offset 2.
        const int v = int(bodenDiv(int64_t(n) + 2 * int64_t(R) * (n - o), 2 * int64_t(n)));
        return ungerade ? v : -v;
    }
    // The guard above leaves just figure 6 for this branch; the draw lands in -R to R.
    default: return int((r >> 16) % uint32_t(2 * R + 1)) - R;
    }
}

// Pulls a + D toward c by aim percent of the distance, scaled by o / n. With a 0, c 4, D 2, o 4, n
// 8 and aim 50 the pull is (800 + 800) / 1600 = 1, so the result is 3.
int ausgestalte(int a, int c, int D, int o, int n, int aim)
{
    return a + D + int(bodenDiv(int64_t(n) * 100 + 2 * int64_t(o) * aim * (c - a - D), int64_t(n) * 200));
}

LatticorKern::LatticorKern() : line(kStartLinie)
{
    for (int i = 0; i < kAnzahlParam; ++i) werte[i].store(kInfo[i].start);
    for (auto& h : hits) h.store(0);
}

bool LatticorKern::istGanz(int i) { return i < kAnzahlParam && muster::ganzNachMaske(kGanz, i); }

void LatticorKern::setzeParam(int i, float v)
{
    // NaN has to be refused here, since clamp would let it pass.
    if (i < 0 || i >= kAnzahlParam || !std::isfinite(v)) return;
    werte[i].store(std::clamp(v, kInfo[i].min, kInfo[i].max), std::memory_order_relaxed);
}

float LatticorKern::wert(int i) const
{
    return i >= 0 && i < kAnzahlParam ? werte[i].load(std::memory_order_relaxed) : 0.0f;
}

// ---- snapshot and lattice ----

void LatticorKern::snapInto(Snap& s) const { snapMit(s, rahmen.transport.schlaegeProTakt); }

void LatticorKern::snapMit(Snap& s, double bpb) const
{
    const auto r = [this](int i) { return muster::rundeInt(werte[i].load(std::memory_order_relaxed)); };
    s.rate = r(pRate);
    s.zmode = r(pZmode);
    s.move = r(pMove);
    s.mbars = r(pMbars);
    s.root = r(pRoot);
    s.fig = r(pFig);
    s.reach = r(pReach);
    s.aim = r(pAim);
    s.rests = r(pRests);
    s.midsplit = r(pMidsplit);
    for (int k = 0; k < 3; ++k) {
        s.on[k] = r(pOn0 + k);
        s.lvl[k] = r(pLvl0 + k);
        s.oct[k] = r(pOct0 + k);
        s.gate[k] = r(pGate0 + k);
    }
    s.accent = r(pAccent);
    s.seed = r(pSeed);
    s.vel = r(pVel);
    s.jitter = r(pJitter);
    s.out = r(pOut);
    s.zoom = int(std::llround(double(werte[pZoom].load(std::memory_order_relaxed)) * 1000.0));
    s.to = int(std::llround(double(werte[pTo].load(std::memory_order_relaxed)) * 1000.0));
    s.len = std::clamp(r(pLen), 2, 16);
    s.schlaegeProTakt = bpb;
    s.pl = kPuls[std::clamp(s.rate, 0, 5)];
    for (int i = 0; i < 16; ++i) s.linie[i] = int8_t(line.stufe(i));
    s.C = 0;
    s.P[0] = 0;
    if (s.move != 0) {
        // Groups per cycle: 4 beats a bar, 4 bars and a pulse of 0.25 beats give 16 / 4 = 4.
        const double c = bpb * kTBars[std::clamp(s.mbars, 0, 5)] / (s.pl * 16.0);
        // The upper bound keeps the loop below inside P, which has kMaxZyklus + 1 entries.
        s.C = int(std::clamp<double>(std::round(std::isfinite(c) ? c : 1.0), 1.0, double(kMaxZyklus)));
        // abstandS reads zoom, to, zmode, move and C from s, so all of them must be set before
        // this running sum. Entries past P[C] are left as they were.
        for (int i = 0; i < s.C; ++i) s.P[i + 1] = s.P[i] + slots(abstandS(s, i));
    }
}

// The share f of the way from zoom to to runs from 0 to 1000. Move 1 goes there and back, move 2
// jumps back at each cycle, and other moves travel once and then hold. With zoom 1000, to 3000, C
// 4 and g 1, move 2 gives f 250 and 1500, move 1 gives f 500 and 2000.
int LatticorKern::zPm(const Snap& s, int64_t g)
{
    if (s.move == 0 || s.C <= 0) return s.zoom;
    const int64_t gg = std::max<int64_t>(g, 0);
    const int64_t C = s.C;
    int64_t f;
    if (s.move == 2) {
        f = (modPos(gg, C) * 1000) / C;
    } else if (s.move == 1) {
        const int64_t u = (modPos(gg, C) * 2000) / C;
        f = u <= 1000 ? u : 2000 - u;
    } else {
        f = (std::min(gg, C) * 1000) / C;
    }
    return s.zoom + int(bodenDiv(2 * int64_t(s.to - s.zoom) * f + 1000, 2000));
}

int LatticorKern::abstandS(const Snap& s, int64_t g)
{
    const int z = zPm(s, g);
    // Rounds to the nearest power of two from 1 to 16: 1499 gives width 2, 1500 gives 4.
    if (s.zmode == 0) return 1 << ((std::clamp(z, 0, 4000) + 500) / 1000);
    int w = 1;
    for (int t : kSchwellen) w += z >= t ? 1 : 0;
    return w;
}

int64_t LatticorKern::vorS(const Snap& s, int64_t g)
{
    if (g < 1) return 0;
    if (s.move == 0 || s.C <= 0) return g * slots(abstandS(s, 0));
    const int64_t C = s.C;
    // A repeating cycle needs no loop over earlier groups: whole cycles times their slot total,
    // plus the slots before g within its own cycle.
    if (s.move == 1 || s.move == 2) return (g / C) * s.P[C] + s.P[g % C];
    if (g <= C) return s.P[g];
    return s.P[C] + (g - C) * slots(abstandS(s, C));
}

Puls LatticorKern::pulsS(const Snap& s, int64_t t)
{
    Puls p;
    if (t < 0) return p;
    p.gueltig = true;
    const int64_t g = t / 16;
    const int u = int(t % 16);
    const int w = abstandS(s, g);
    const int64_t B = t < 16 ? 0 : vorS(s, g);
    const int k = u / w;
    const int start = k * w;
    // Slots restart at every group, so the last may be cut short: width 5 starts slots at 0, 5, 10
    // and 15 with lengths 5, 5, 5 and 1.
    const int n = std::min(16 - start, w);
    const int64_t b = B + k;
    const int o = u - start;
    const int a = s.linie[modPos(b, s.len)];
    const int c = s.linie[modPos(b + 1, s.len)];
    p.breite = w;
    p.versatz = o;
    p.slotLaenge = n;
    p.slot = b;
    p.ton = a;
    p.naechster = c;

    const uint32_t lo = mische(uint32_t(uint64_t(t)) + 0x7F4A7C15u);
    const uint32_t hi = mische(uint32_t(uint64_t(t) >> 32) + 0x2545F491u);
    const uint32_t sk = uint32_t(s.seed) * 0x9E3779B1u;
    int d;
    if (o == 0) {
        p.ebene = 0;
        d = a;
        p.dauer = n;
    } else {
        int Q = 0;
        if (s.midsplit == 0 || s.midsplit == 1) {
            // Mid notes fall on multiples of Q inside the slot, at least 2 apart: width 12 gives Q
            // 3 for midsplit 0 and Q 6 for midsplit 1.
            Q = s.midsplit == 0 ? w >> 2 : w >> 1;
            if (Q < 3) Q = 2;
            p.ebene = o % Q == 0 ? 1 : 2;
        } else {
            p.ebene = 2;
        }
        const uint32_t r = s.fig == 6 ? mische(mische(mische(sk + 0x7813355Du) ^ lo) ^ hi) : 0u;
        const int D = figurAbweichung(s.fig, s.reach, o, n, r);
        d = ausgestalte(a, c, D, o, n, s.aim);
        // A mid note stops at the slot's end, so it does not reach into the next scaffold tone
        // before its gate is applied.
        p.dauer = p.ebene == 1 ? std::min(n - o, Q) : 1;
    }
    p.stufe = std::clamp(d, -36, 36) + s.root;
    const int G = s.gate[p.ebene];
    p.gate = G < 5 ? 50 : std::min(G * 10, 2000);
    // A silent pulse still carries its degree, duration and gate, which the display lists with
    // strength 0.
    if (s.on[p.ebene] == 0) return p;
    const uint32_t ek = sk + uint32_t(p.ebene) * 0x85EBCA6Bu;
    if (p.ebene > 0 && s.rests > 0) {
        const uint32_t R = mische(mische(mische(ek + 0x8688A1D1u) ^ lo) ^ hi);
        // The draw is 0 to 65535, so rests at 100 silences every mid and fast pulse. The scaffold
        // has no rests.
        if (int64_t(R >> 16) * 100 < int64_t(s.rests) * 65536) return p;
    }
    const int64_t W = int64_t(s.vel) * s.lvl[p.ebene] / 100;
    const int64_t A = p.ebene == 0 ? 30 : t % 4 == 0 ? 20 : t % 2 == 0 ? 8 : 0;
    // Accent is a percentage of the weight A: W 90, accent 100 and A 30 give 90 + 27 = 117.
    int64_t V = W + int64_t(s.accent) * A * W / 10000;
    if (s.jitter > 0) {
        const uint32_t J = mische(mische(mische(ek + 0x493B5006u) ^ lo) ^ hi);
        V += W * s.jitter * (int64_t(J >> 16) - 32768) / 3276800;
    }
    // The floor of 1 matters because MIDI reads a note-on with velocity 0 as a note-off.
    p.staerke = int(std::clamp<int64_t>(V, 1, 127));
    p.klingt = true;
    return p;
}

int LatticorKern::abstand(int64_t g, double bpb) const
{
    // One large Snap per thread is refilled on each call, which keeps it off the stack.
    thread_local Snap s;
    snapMit(s, bpb);
    return abstandS(s, g);
}

int64_t LatticorKern::geruestVor(int64_t g, double bpb) const
{
    thread_local Snap s;
    snapMit(s, bpb);
    return vorS(s, g);
}

std::vector<Puls> LatticorKern::fenster(int64_t t, int anzahl, double bpb) const
{
    thread_local Snap s;
    snapMit(s, bpb);
    std::vector<Puls> v;
    for (int i = 0; i < anzahl; ++i) v.push_back(pulsS(s, t + i));
    return v;
}

int LatticorKern::geruestWert(int64_t i) const
{
    const int len = std::clamp(muster::rundeInt(werte[pLen].load(std::memory_order_relaxed)), 2, 16);
    return line.stufe(int(modPos(i, len)));
}

std::pair<int, double> LatticorKern::pulsLaenge() const
{
    const int r = std::clamp(muster::rundeInt(werte[pRate].load(std::memory_order_relaxed)), 0, 5);
    return { r, kPuls[r] };
}

// ---- presets, state and commands ----

const LatticorPreset& LatticorKern::preset(int i)
{
    return presetTab().zeilen[size_t(std::clamp(i, 0, kAnzahlPresets - 1))];
}

void LatticorKern::ladePreset(int i)
{
    if (i < 0 || i >= kAnzahlPresets) return;
    const LatticorPreset& p = preset(i);
    for (int k = 0; k < kAnzahlParam; ++k)
        if (std::isfinite(p.werte[k])) setzeParam(k, p.werte[k]);
    ladeLinie(i);
}

void LatticorKern::ladeLinie(int i)
{
    if (i < 0 || i >= kAnzahlPresets) return;
    line.setze(preset(i).linie);
    rahmen.rueckstellen();
}

std::string LatticorKern::zustand() const { return line.zustand("latticor1;"); }

// All sixteen numbers are parsed and checked before the line is touched, so a refused text leaves
// the old line in place. Values out of range are refused here, not clamped as in extra.
bool LatticorKern::setzeZustand(const std::string& text)
{
    static constexpr char kTag[] = "latticor1;";
    if (text.compare(0, sizeof(kTag) - 1, kTag) != 0) return false;
    long long z[16];
    if (!muster::liesGanze(std::string_view(text).substr(sizeof(kTag) - 1), 16, z)) return false;
    int8_t neu[16];
    for (int i = 0; i < 16; ++i) {
        if (z[i] < -24 || z[i] > 24) return false;
        neu[i] = int8_t(z[i]);
    }
    line.setze(neu);
    return true;
}

void LatticorKern::extra(const std::string& key, const std::string& wert)
{
    int8_t l[16];
    if (key == "scaf") {
        const char* p = wert.data();
        const char* ende = p + wert.size();
        long long i = 0, v = 0;
        // Expects index and value as in "3,-5", which sets entry 3 to -5; a bad index or a missing
        // comma changes nothing.
        if (!muster::liesGanz(p, ende, i) || p >= ende || *p != ',') return;
        ++p;
        if (!muster::liesGanz(p, ende, v) || i < 0 || i > 15) return;
        line.hole(l);
        l[i] = int8_t(std::clamp<long long>(v, -24, 24));
        line.setze(l);
    } else if (key == "roll") {
        const long s = std::strtol(wert.c_str(), nullptr, 10);
        const uint32_t h = mische(uint32_t(s) * 0x9E3779B1u + 0xD96B6544u);
        int c = 0;
        for (int i = 0; i < 16; ++i) {
            l[i] = int8_t(c);
            const uint32_t r = (mische(mische(mische(uint32_t(i) + 0x7F4A7C15u) ^ h) ^ 0x8F9A5FB1u) >> 16) % 5u;
            int t = c + int(r) - 2;
            // Steps of -2 to 2 are folded back at the edges, so the walk stays in -7 to 7: from 7,
            // a step of 2 reaches 9 and becomes 7.
            if (t >= 8) t -= 2;
            if (t < -7) t += 2;
            c = t;
        }
        line.setze(l);
    } else if (key == "scaf_clear") {
        for (auto& v : l) v = 0;
        line.setze(l);
    }
}

} // namespace latticor
