/*
 * Turns a simulated plucked string into MIDI notes, one string step per musical tick. For a block
 * of samples, holeMidiBlock checks the transport against the anchor that ties samples to beats,
 * turns waiting keys and wishes into plucks, and has segment call schritt for the ticks that fall
 * inside. schritt gets the string's state from recAt, which replays it from the last pluck when it
 * isn't at hand, and derives pitch, bend and velocity from the pickup readings. Parameters, wishes
 * and display values are atomics.
 */
#include "Twangel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace twangel {

namespace {

// every shape voices cells rate range rest reg repeat vel seed vreg in
constexpr uint64_t kGanz = (1u << pEvery) | (1u << pShape) | (1u << pVoices) | (1u << pCells) | (1u << pRate) |
                           (1u << pRange) | (1u << pRest) | (1u << pReg) | (1u << pRepeat) | (1u << pVel) |
                           (1u << pSeed) | (1u << pVreg) | (1u << pIn);

constexpr uint64_t kGold = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kZyklus = 0xD6E8FEB86659FD93ull;
constexpr uint64_t kForm = 0xA24BAED4963EE407ull;
constexpr int64_t kKlingt = 4097; // a twang rings for at most 4096 ticks

// Rounds down where / rounds toward zero, so ticks before beat 0 group correctly: -1 by 16 gives
// -1, with modPos giving the matching remainder 15.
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

// Metric weight of a tick in its group of 16: odd ticks 0, tick 4 gets 2, tick 8 gets 3, the first
// 4. Zero needs its own case because counting its trailing zeros is undefined.
int gewicht(int64_t t)
{
    const int64_t m = modPos(t, 16);
    if (m == 0) return 4;
    if (m & 1) return 0;
    return __builtin_ctzll(uint64_t(m));
}

bool liesZahl(const char*& p, const char* ende, double& v)
{
    const auto r = std::from_chars(p, ende, v);
    if (r.ec != std::errc() || !std::isfinite(v)) return false;
    p = r.ptr;
    return true;
}

} // namespace

TwangelKern::TwangelKern()
{
    for (int i = 0; i < kAnzahlParam; ++i) werte[i].store(kInfo[i].start);
    for (auto& a : anzBild) a.store(0.0f);
    for (auto& a : anzGrad) a.store(0.0f);
    double ruhe[kZellen] = {};
    s.zupf(16, ruhe);
}

bool TwangelKern::istGanz(int i) { return muster::ganzNachMaske(kGanz, i); }

void TwangelKern::setzeParam(int i, float v)
{
    if (i < 0 || i >= kAnzahlParam || !std::isfinite(v)) return;
    v = std::clamp(v, kInfo[i].min, kInfo[i].max);
    // Rounds halves away from zero. Adding a full 0.5 would turn 0.49999997 into 1, because the
    // float sum itself rounds up to 1.0.
    if (istGanz(i)) v = std::trunc(v + std::copysign(0.49999997f, v));
    werte[i].store(v, std::memory_order_relaxed);
}

float TwangelKern::wert(int i) const
{
    return i >= 0 && i < kAnzahlParam ? werte[i].load(std::memory_order_relaxed) : 0.0f;
}

int TwangelKern::g(int i) const { return int(std::lround(w(i))); }

void TwangelKern::leeren()
{
    verankert = false;
    mpeGesendet = false;
    aktiv = false;
    cursorGueltig = false;
    nZupfe = 0;
    nEingang = 0;
}

void TwangelKern::setzeTransport(bool spielt, double tempo, double ppq, double bpt)
{
    if (transport.setze(spielt, tempo, ppq, bpt)) anzeigeTakt.store(float(bpt), std::memory_order_relaxed);
    anzeigeTempo.store(transport.tempo, std::memory_order_relaxed);
}

const Preset& TwangelKern::preset(int i)
{
    static const std::vector<Preset> liste = muster::baueA("Twangel", kRoh, kAnzahlRoh, kInfo, kAnzahlParam);
    return muster::presetBei(liste, i);
}

void TwangelKern::ladePreset(int i)
{
    if (i < 0 || i >= kAnzahlRoh) return;
    const Preset& p = preset(i);
    for (int k = 0; k < kAnzahlParam; ++k) setzeParam(k, p.werte[size_t(k)]);
}

// Takes a pluck wish as position and optional strength in percent. A position of 25 is stored as
// 2500, which holeMidiBlock divides by 10000 to get 0.25 of the ring.
void TwangelKern::extra(const std::string& key, const std::string& wert)
{
    if (key != "twangel") return;
    const char* p = wert.data();
    const char* ende = p + wert.size();
    double pos = 0.0, staerke = 100.0;
    if (!liesZahl(p, ende, pos)) return;
    if (p < ende && *p == ',') {
        ++p;
        double v = 0.0;
        if (liesZahl(p, ende, v)) staerke = v;
    }
    wunschStaerke.store(float(std::clamp(staerke, 0.0, 100.0)), std::memory_order_relaxed);
    // The position goes last with release order: the exchange in holeMidiBlock that sees it also
    // sees the strength stored above.
    wunschPos.store(int32_t(std::lround(std::clamp(pos, 0.0, 100.0) * 100.0)), std::memory_order_release);
}

// ---- the string ----

int64_t TwangelKern::tickAuto() const
{
    const int e = g(pEvery);
    if (e <= 0) return 0;
    const double bpt = transport.schlaegeProTakt < 1.0 ? 4.0 : transport.schlaegeProTakt;
    // Every 2 bars of 4 beats, with ticks of 0.25 beat, gives 32 ticks. The minimum of 1 keeps a
    // result rounded to 0 from reading as no automatic plucks.
    return std::max<int64_t>(1, std::llround(e * bpt / d0()));
}

// Finds the pluck in force at tick t, the latest one at or before it. The random part of an
// automatic pluck comes from its number k and the seed alone, so replaying a tick draws the same
// values again.
Zupf TwangelKern::zupfFuer(int64_t t) const
{
    Zupf z;
    const int64_t W = tickAuto();
    if (W > 0) {
        const int64_t k = bodenDiv(t, W);
        z.gueltig = true;
        z.tick = k * W;
        z.id = k;
        const double vary = w(pVary) / 100.0;
        const uint64_t h1 = fmix((uint64_t(int64_t(std::trunc(w(pSeed)))) * kGold) ^ (uint64_t(k) * kZyklus));
        z.pos = w(pPos) / 100.0 + (double(h1 % 20001u) / 10000.0 - 1.0) * 0.25 * vary;
        const uint64_t h2 = fmix(h1 + 1);
        const double st =
            (1.0 - ((double(h2 % 20001u) / 10000.0 - 1.0) * 0.5 + 0.5) * w(pVary) / 200.0) * w(pStr) / 100.0;
        z.staerke = std::max(0.0, std::min(1.0, st));
    }
    for (int i = 0; i < nZupfe; ++i) {
        const Zupf& e = zupfe[i];
        if (e.tick > t) continue;
        // On equal ticks the later entry wins: a played pluck replaces an automatic one, and the
        // last key on a tick counts.
        if (!z.gueltig || e.tick >= z.tick) z = e;
    }
    return z;
}

void TwangelKern::fuegeZupf(const Zupf& z)
{
    if (nZupfe >= kZupfe) {
        for (int i = 1; i < nZupfe; ++i) zupfe[i - 1] = zupfe[i];
        --nZupfe;
    }
    int at = nZupfe;
    while (at > 0 && zupfe[at - 1].tick > z.tick) {
        zupfe[at] = zupfe[at - 1];
        --at;
    }
    zupfe[at] = z;
    ++nZupfe;
}

void TwangelKern::simNaechster()
{
    const int64_t f = letzter + 1;
    TickRec& r = ring[modPos(f, kRing)];
    r = TickRec {};
    r.tick = f;
    letzter = f;
    const int A = std::clamp(g(pCells), 4, kZellen);
    r.zellen = A;
    const Zupf d = zupfFuer(f);
    if (!d.gueltig || f - d.tick >= kKlingt) {
        gezupft = false;
        return;
    }
    const double c = std::clamp(w(pTension) / 100.0, 0.05, 4.0);
    if (f == d.tick) {
        const double breite = std::max(0.75, w(pWidth) / 100.0 * 0.5 * A);
        const uint64_t saat = fmix(uint64_t(int64_t(std::trunc(w(pSeed)))) ^ (uint64_t(d.id) * kForm));
        double form[kZellen] = {};
        bildeForm(g(pShape), A, d.pos * A, breite, saat, form);
        for (int j = 0; j < A; ++j) form[j] *= d.staerke;
        s.zupf(A, form);
        // Only lambda is wanted here; the next tick compares it with its own to notice a change of
        // tension.
        teilschritte(c, s.lambda);
        E0 = s.energie();
        gezupft = true;
        saitenZupf = f;
    } else {
        if (!gezupft || saitenZupf != d.tick) return;
        double lam = 0.0;
        teilschritte(c, lam);
        // Tension changes the potential energy of an unchanged shape. Scaling the reference E0 by
        // the same ratio keeps amp from jumping: with u equal to p, lambda going from 0.4 to 0.8
        // makes both four times as large.
        if (lam != s.lambda) {
            const double alt = s.energieMit(s.lambda);
            if (alt > 1e-300) E0 *= s.energieMit(lam) / alt;
        }
        s.schritt(c, 0.15 * (w(pDamp) / 100.0) * (w(pDamp) / 100.0),
                  0.2 * (w(pSmooth) / 100.0) * (w(pSmooth) / 100.0));
        ++schrittZaehler;
    }
    r.zupfTick = d.tick;
    r.staerke = d.staerke;
    r.still = false;
    r.zellen = s.N;
    r.amp = E0 > 1e-12 ? std::min(1.0, std::sqrt(std::max(0.0, s.energie()) / E0)) : 0.0;
    for (int j = 0; j < kZellen; ++j) r.bild[j] = float(s.u[j]);
    const int v = std::clamp(g(pVoices), 1, 4);
    for (int k = 0; k < v; ++k) {
        // With 16 cells, pick 25 and spread 100, the pickups sit at 4, 8, 12 and 16, which wraps
        // to 0.
        double x = (w(pSpread) / 100.0 * 0.25 * k + w(pPick) / 100.0) * A;
        for (int z = 0; z < 8 && x >= A; ++z) x -= A;
        r.abnehmer[k] = s.lesen(x);
    }
}

// Steps on from letzter, reads the ring, or replays from the pluck. The returned reference points
// into the ring, whose slots later calls may reuse, so schritt copies a record it needs across
// further calls.
const TickRec& TwangelKern::recAt(int64_t t)
{
    if (cursorGueltig && letzter < t && t - letzter <= 64) {
        while (letzter < t) simNaechster();
        return ring[modPos(t, kRing)];
    }
    if (cursorGueltig && ring[modPos(t, kRing)].tick == t) return ring[modPos(t, kRing)];
    // Asking for the pluck at t - 1 rather than t makes the replay include the previous tick,
    // which the repeat check in schritt reads. Without a ringing pluck only t - 1 and t are
    // simulated.
    const Zupf d = zupfFuer(t - 1);
    letzter = d.gueltig && t - 1 - d.tick < kKlingt ? d.tick - 1 : t - 2;
    cursorGueltig = true;
    gezupft = false;
    while (letzter < t) simNaechster();
    return ring[modPos(t, kRing)];
}

// ---- decisions ----

bool TwangelKern::loest(const TickRec& r, int64_t t) const
{
    if (r.still) return false;
    if (t == r.zupfTick) return true;
    // The threshold rises as the string fades: thin 100 and amp 0.5 give 2, so only ticks
    // divisible by 4 pass. At thin 100 the factor 4.999 stops it at 4, the highest weight.
    return r.amp * 100.0 >= w(pFloor) && gewicht(t) >= int(std::floor(w(pThin) / 100.0 * (1.0 - r.amp) * 4.999));
}

double TwangelKern::grad(const TickRec& r, int k) const
{
    return std::clamp(w(pRange) * r.abnehmer[k] + w(pRest), -48.0, 48.0);
}

void TwangelKern::ankern(int64_t t0, double pos)
{
    ankerProbe = t0;
    ankerPos = pos;
    ankerTempo = transport.tempo;
    verankert = true;
}

void TwangelKern::zuruecksetzen()
{
    cursorGueltig = false;
    nZupfe = 0;
}

int64_t TwangelKern::probe(double beat) const
{
    // At 48000 Hz and 120 BPM spq is 24000, so a beat 0.25 past the anchor lies 6000 samples after
    // ankerProbe.
    return ankerProbe + int64_t(std::llround((beat - ankerPos) * spq));
}

void TwangelKern::schritt(int64_t t)
{
    const TickRec r = recAt(t);
    for (int j = 0; j < kZellen; ++j) anzBild[j].store(r.bild[j], std::memory_order_relaxed);
    anzN.store(r.zellen, std::memory_order_relaxed);
    anzAmp.store(r.amp, std::memory_order_relaxed);
    anzTick.store(t, std::memory_order_relaxed);
    const int v = std::clamp(g(pVoices), 1, 4);
    anzNv.store(v, std::memory_order_relaxed);
    const int rep = g(pRepeat);
    const double dd0 = d0();
    for (int k = 0; k < v; ++k) {
        const double d = grad(r, k);
        anzGrad[k].store(float(d), std::memory_order_relaxed);
        if (!loest(r, t)) continue;
        const double rd = muster::runde(d);
        if (rep > 0) {
            const TickRec& vr = recAt(t - 1);
            if (!vr.still && (t - 1 == vr.zupfTick || loest(vr, t - 1)) && vr.zupfTick == r.zupfTick &&
                muster::runde(grad(vr, k)) == rd)
                continue;
        }
        // A note queues up to three events here and needs a note-off later, hence four per note.
        // When fewer remain, this tick's remaining voices are left out.
        if (budget < 4) return;
        int64_t F = 1;
        // Mode 2 looks ahead and stretches the note over the following ticks that would only
        // repeat it, to 9 ticks at most. Degrees 3, 3, 3, 5 give F = 3.
        if (rep == 2) {
            while (F <= 8) {
                const TickRec vor = recAt(t + F - 1);
                const TickRec& nach = recAt(t + F);
                if (nach.zupfTick == vor.zupfTick && loest(nach, t + F) &&
                    muster::runde(grad(nach, k)) == muster::runde(grad(vor, k)))
                    ++F;
                else
                    break;
            }
        }
        // Snap pulls the degree toward its whole value: 4.3 at snap 50 becomes 4.15, and the pitch
        // then lies 15 percent of the way from degree 4 to degree 5.
        const double H = (d - rd) * (1.0 - w(pSnap) / 100.0) + rd;
        const muster::TonartA& ton = tonart.aktuell();
        const int n = std::max<int>(ton.anzahl, 1);
        const double P = ton.periode;
        // Degrees outside the scale shift by whole periods: with 7 notes and a period of 1200,
        // degree -1 is cents[6] - 1200.
        const auto cents = [&](int64_t m) { return double(ton.cents[modPos(m, n)]) + double(bodenDiv(m, n)) * P; };
        const double D = std::floor(H), fr = H - D;
        const double c = (1.0 - fr) * cents(int64_t(D)) + fr * cents(int64_t(D) + 1);
        double x = ((double(g(pVreg)) * k + g(pReg)) * P + c) / 100.0 + ton.grund + ton.fein;
        for (int z = 0; z < 64 && x > 115.0; ++z) x -= P / 100.0;
        for (int z = 0; z < 64 && x < 8.0; ++z) x += P / 100.0;
        const int note = std::clamp(int(std::floor(x + 0.5)), 0, 127);
        // The bend carries what the whole note leaves over: x = 67.3 gives note 67 and 0.3 / 48 *
        // 8192 = 51, sent as 8243 because 8192 is the centre.
        const long b = std::lround((x - note) / 48.0 * 8192.0);
        const int bend = b < -8192 ? 0 : int(std::min<long>(b, 8191) + 8192);
        double y = (r.staerke * 0.4 + 0.6) * (r.amp * 0.7 + 0.3) * w(pVel) * (1.0 - 0.12 * k);
        if (t == r.zupfTick) y += w(pAcc) / 100.0 * (127.0 - y);
        const int vel = std::clamp(int(std::lround(y)), 1, 127);
        const int64_t start = probe(double(t) * dd0);
        int64_t ende = probe(double(t + F - 1) * dd0 + w(pGate) / 100.0 * dd0);
        if (ende <= start) ende = start + 1;
        // Each voice rotates through three channels, so a note can sound on through the next two
        // ticks without catching their bends. The highest, 1 + 2 + 9 = 12, is also the last
        // channel given a bend range in holeMidiBlock.
        const int ch = 1 + int(modPos(t, 3)) + 3 * k;
        auto& sl = slots[ch];
        if (sl.aktiv) {
            // The channel's earlier note ends at its own end or at the new start, whichever is
            // first, but not before segVon, where the current segment begins.
            push(std::max(std::min(start, sl.ende), segVon), 0, 0x80 + ch, sl.hoehe, 0);
            sl.aktiv = false;
        }
        push(start, 1, 0xE0 + ch, bend & 0x7F, (bend >> 7) & 0x7F);
        push(start, 2, 0x90 + ch, note, vel);
        sl.aktiv = true;
        sl.hoehe = note;
        sl.ende = ende;
        budget -= 4;
    }
}

// Plays the ticks whose sample lies in [a, b). The search is widened by 4 samples on both sides
// because probe rounds; the exact test in the loop then gives a tick on a border to one segment
// only.
void TwangelKern::segment(int64_t a, int64_t b)
{
    segVon = a;
    segBis = b;
    const double dd0 = d0();
    const int64_t lo = int64_t(std::floor((q(a) - 4.0 / spq) / dd0));
    const int64_t hi = int64_t(std::floor((q(b) + 4.0 / spq) / dd0));
    if (hi < lo || hi - lo + 1 > 4096) return;
    for (int64_t i = lo; i <= hi; ++i) {
        const int64_t st = probe(double(i) * dd0);
        if (st >= a && st < b) schritt(i);
    }
}

void TwangelKern::midiEin(int64_t zeit, int status, int note, int vel)
{
    if (vel <= 0 || (status & 0xF0) != 0x90 || w(pIn) < 0.5 || nEingang >= kEingang) return;
    eingang[nEingang++] = Eingang { zeit, int32_t(note), int32_t(vel) };
}

int TwangelKern::holeMidiBlock(Midi* aus, int max, int64_t t0, int n)
{
    anzahl = 0;
    seq = 0;
    if (n < 1 || max < 1) {
        nEingang = 0;
        return 0;
    }
    if (transport.schlaegeProTakt < 1.0) transport.schlaegeProTakt = 4.0;
    if (!mpeGesendet) {
        mpeGesendet = true;
        // A pitch-bend range of 48 semitones on channels 2..13.
        for (int k = 1; k <= 12; ++k) {
            // Controllers 101 and 100 must select parameter 0, the bend range, before controller 6
            // sets it. The 48 has to match the divisor used for bends in schritt.
            push(t0, -3, 0xB0 + k, 101, 0);
            push(t0, -2, 0xB0 + k, 100, 0);
            push(t0, -1, 0xB0 + k, 6, 48);
        }
    }
    budget = std::min(max, muster::kQueue) - anzahl - 32;
    spq = transport.rate * 60.0 / transport.tempo;
    const int64_t t1 = t0 + n;
    if (transport.spielt) {
        if (verankert) {
            const double abw = std::fabs(transport.ppq - q(t0));
            const bool gleich = transport.tempo == ankerTempo;
            // At an unchanged tempo, being more than two samples off counts as a jump; after a
            // tempo change the limit is 0.01 beat. A jump drops the plucks and the simulated
            // string, while a tempo change within the limit moves only the anchor.
            if (gleich ? abw > 2.0 / spq : abw > 0.01) {
                toeten(t0);
                zuruecksetzen();
                ankern(t0, transport.ppq);
            } else if (!gleich) {
                ankern(t0, transport.ppq);
            }
        } else {
            toeten(t0);
            zuruecksetzen();
            ankern(t0, transport.ppq);
        }
        aktiv = true;
        const double dd0 = d0();
        for (int i = 0; i < nEingang; ++i) {
            const Eingang& e = eingang[i];
            Zupf z;
            z.gueltig = true;
            z.explizit = true;
            // A key plucks at the next tick, not an earlier one: beat 1.1 with ticks of 0.25 gives
            // 4.4, so tick 5. The 1e-9 keeps a key exactly on a tick from slipping to the
            // following one through rounding.
            z.tick = int64_t(std::ceil(q(std::max(e.zeit, t0)) / dd0 - 1e-9));
            z.id = z.tick;
            z.pos = double(modPos(e.note, 24)) / 24.0;
            z.staerke = std::clamp(w(pStr) / 100.0 * (e.vel * 0.7 / 127.0 + 0.3), 0.0, 1.0);
            z.quelle = e.note;
            fuegeZupf(z);
            // Ticks may already be simulated ahead without this pluck, so the string has to be
            // replayed.
            cursorGueltig = false;
        }
        nEingang = 0;
        // The exchange takes a wish just once. Nothing reads it while the transport is stopped, so
        // it waits for the next playing block.
        const int32_t wp = wunschPos.exchange(-1, std::memory_order_acq_rel);
        if (wp >= 0) {
            Zupf z;
            z.gueltig = true;
            z.explizit = true;
            z.tick = int64_t(std::ceil(q(t0) / dd0 - 1e-9));
            z.id = z.tick;
            z.pos = wp / 10000.0;
            z.staerke = std::clamp(double(wunschStaerke.load(std::memory_order_relaxed)) / 100.0, 0.0, 1.0);
            z.quelle = -1;
            fuegeZupf(z);
            cursorGueltig = false;
        }
        const int64_t W = tickAuto();
        const double ph = q(t0) / (dd0 * double(W > 0 ? W : 1));
        anzPhase.store(float(ph - std::floor(ph)), std::memory_order_relaxed);
        int64_t split = t1;
        bool wrap = false;
        const double von = transport.schleifeVon, bis = transport.schleifeBis;
        if (transport.schleifeAn && bis > von + 1e-9 && q(t0) < bis && bis < q(t1)) {
            split = std::clamp(probe(bis), t0, t1);
            wrap = true;
        }
        segment(t0, split);
        freigeben(split, t0);
        if (wrap) {
            toeten(split);
            // The second segment converts beats through the anchor, so the loop start must be tied
            // to the split sample before it runs; otherwise its ticks would carry on past the loop
            // end.
            ankern(split, von);
            zuruecksetzen();
            segment(split, t1);
            freigeben(t1, split);
        }
    } else {
        if (aktiv || klingt()) toeten(t0);
        aktiv = false;
        verankert = false;
        zuruecksetzen();
        nEingang = 0;
        anzPhase.store(-1.0f, std::memory_order_relaxed);
    }
    return ausgeben(aus, max, t0, n);
}

std::string TwangelKern::anzeigeJson() const
{
    muster::Schreiber t;
    const int N = std::clamp<int>(anzN.load(std::memory_order_relaxed), 4, kZellen);
    const int nv = std::clamp<int>(anzNv.load(std::memory_order_relaxed), 1, 4);
    t.text("{\"N\":").ganz(N);
    t.text(",\"nv\":").ganz(nv);
    t.text(",\"e\":").fest(anzAmp.load(std::memory_order_relaxed), 4);
    t.text(",\"tk\":").ganz(anzTick.load(std::memory_order_relaxed));
    t.text(",\"ph\":").fest(anzPhase.load(std::memory_order_relaxed), 5);
    t.text(",\"u\":[");
    for (int i = 0; i < N; ++i) {
        if (i > 0) t.text(",");
        t.fest(anzBild[i].load(std::memory_order_relaxed), 4);
    }
    t.text("],\"d\":[");
    for (int i = 0; i < nv; ++i) {
        if (i > 0) t.text(",");
        t.fest(anzGrad[i].load(std::memory_order_relaxed), 3);
    }
    const muster::TonartA& ton = tonart.anzeige();
    t.text("],");
    muster::schreibeSkala(t, ton, ton.anzahl);
    t.text(",\"bpm\":").fest(anzeigeTempo.load(std::memory_order_relaxed), 2);
    t.text(",\"vpt\":").fest(anzeigeTakt.load(std::memory_order_relaxed), 2);
    t.text("}");
    return t.fertig();
}

} // namespace twangel
