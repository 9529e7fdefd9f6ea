/*
 * Turns a stretch of samples into bend and note-on events for up to four voices, whose step counts
 * follow a quadratic curve in time through one shared meeting beat. blockEinstellungen must run
 * first, since segment and note work from the figures it leaves in z. segment finds the cycles and
 * steps that might fall in the stretch and hands each candidate to note, which makes the exact
 * decision, works out pitch, strength and length, and fills a slot in rahmen. note also leaves its
 * progress in atomics that anzeigeJson reads.
 */
#include "Pursel.h"

#include <algorithm>
#include <cmath>

namespace pursel {

namespace {

// voices, set, length, rate, side, steps, off, vreg, reg, mode1-4, vel, seed
constexpr uint64_t kGanz = (1u << pVoices) | (1u << pSet) | (1u << pLength) | (1u << pRate) | (1u << pSide) |
                           (1u << pSteps) | (1u << pOff) | (1u << pVreg) | (1u << pReg) | (1u << pMode1) |
                           (1u << pMode2) | (1u << pMode3) | (1u << pMode4) | (1u << pVel) | (1u << pSeed);

constexpr int8_t kStartLinie[16] = { 0, 1, 2, 4, 2, 1, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0 };

// Ends on a multiplication, so dichteHash folds the high bits down after each call.
uint64_t mische(uint64_t x)
{
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    x *= 0xC4CEB9FE1A85EC53ull;
    return x;
}

// Rounds down where plain division cuts toward zero: -1 by 7 gives -1, not 0, so degree -1 lands
// in the period below.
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

} // namespace

// Solves f*t + a*t*t = j in the form that divides by f plus the root, so a = 0 needs no case of
// its own: f = 2, a = 0, j = 3 gives 6 / 4 = 1.5 beats. Step 0 gives time 0 for every voice, which
// makes them meet. On false, t is left untouched.
bool tau(double f, double a, int64_t j, double& t)
{
    const double d = f * f + 4.0 * a * double(j);
    if (!(d > 0.0)) return false;
    t = 2.0 * double(j) / (f + std::sqrt(d));
    return true;
}

uint32_t dichteHash(int64_t seed, int64_t k, int64_t c, int64_t j)
{
    // k + 8c is distinct for each pair of voice and cycle, as voices run from 0 to 3.
    const uint64_t x = mische(uint64_t(k) + 8u * uint64_t(c));
    const uint64_t y = (x & 0xFFFFFFFFull) ^ (x >> 33);
    uint64_t zz = (uint64_t(j) * 0xD6E8FEB86659FD93ull) ^ (uint64_t(seed) * 0x9E3779B97F4A7C15ull) ^ (y << 20);
    zz = mische(zz);
    return uint32_t(zz ^ (zz >> 33));
}

PurselKern::PurselKern()
    : linie(kStartLinie)
{
    for (int i = 0; i < kAnzahlParam; ++i) werte[i].store(kInfo[i].start);
    for (int k = 0; k < 4; ++k) {
        letztePos[k].store(-1);
        notenZahl[k].store(0);
        letzterSchritt[k].store(0);
    }
}

bool PurselKern::istGanz(int i) { return i >= kAnzahlParam - 1 || muster::ganzNachMaske(kGanz, i); }

void PurselKern::setzeParam(int i, float v) { muster::setzeParamA(werte, kInfo, kAnzahlParam, kGanz, i, v); }

float PurselKern::wert(int i) const
{
    return i >= 0 && i < kAnzahlParam ? werte[i].load(std::memory_order_relaxed) : 0.0f;
}

// Only the shown line positions go back to -1, meaning no note yet; note counts and last steps
// carry on.
void PurselKern::leeren()
{
    rahmen.leeren();
    for (auto& p : letztePos) p.store(-1, std::memory_order_relaxed);
}

void PurselKern::setzeTransport(bool spielt, double tempo, double ppq, double bpt)
{
    if (rahmen.transport.setze(spielt, tempo, ppq, bpt)) anzeigeTakt.store(float(bpt), std::memory_order_relaxed);
    anzeigeTempo.store(rahmen.transport.tempo, std::memory_order_relaxed);
}

int PurselKern::anzahlPresets() { return kAnzahlRoh; }

const Preset& PurselKern::preset(int i)
{
    static const std::vector<Preset> liste = muster::baueA("Pursel", kRoh, kAnzahlRoh, kInfo, kAnzahlParam);
    return muster::presetBei(liste, i);
}

void PurselKern::setzeLinie(const int8_t* stufen) { linie.setze(stufen); }

void PurselKern::holeLinie(int8_t* aus) const { linie.hole(aus); }

std::string PurselKern::zustand() const { return linie.zustand("pursel1;"); }

bool PurselKern::setzeZustand(const std::string& text) { return linie.setzeZustand("pursel1;", text); }

void PurselKern::extra(const std::string& key, const std::string& wert)
{
    if (key == "line") linie.befehl(wert);
}

Zyklus PurselKern::zyklus(double schlaegeProTakt) const
{
    Zyklus y;
    const auto w = [this](int i) { return double(werte[i].load(std::memory_order_relaxed)); };
    const int stimmenRoh = muster::rundeInt(w(pVoices));
    y.stimmen = std::clamp(stimmenRoh, 1, 4);
    y.laenge = double(std::clamp(muster::rundeInt(w(pLength)), 1, 16)) * schlaegeProTakt;
    y.treffpunkt = w(pConv) / 100.0;
    y.grundschritt = kRaten[std::clamp(muster::rundeInt(w(pRate)), 0, 5)];
    y.gate = w(pGate) / 100.0;
    const double* q = kVerhaeltnisse[std::clamp(muster::rundeInt(w(pSet)), 0, 15)];
    const double spread = w(pSpread) / 100.0, kurve = w(pCurve) / 100.0;
    for (int k = 0; k < 4; ++k) {
        // Spread blends from equal rates at 0 to the full ratio at 1: a ratio of 5/4 at half
        // spread gives 1.125. The floor keeps every rate above zero, so f can be divided by later.
        y.rate[k] = std::max(0.05, 1.0 + spread * (q[k] / q[0] - 1.0));
        y.f[k] = y.rate[k] / y.grundschritt;
        // Weights run evenly from 1 for the first voice to -1 for the last, so three voices get 1,
        // 0, -1. A single voice gets 0, which also avoids dividing by zero.
        const double gewicht = stimmenRoh >= 2 ? 1.0 - 2.0 * k / double(y.stimmen - 1) : 0.0;
        // Scaled so that the pace f + 2at changes by the share gewicht * kurve at one full cycle
        // length from the meeting.
        y.a[k] = gewicht * kurve * y.f[k] / (2.0 * y.laenge);
    }
    return y;
}

void PurselKern::blockEinstellungen(int64_t t0)
{
    z = zyklus();
    const double x = rahmen.schlag(t0) / z.laenge;
    rahmen.anzeigePos.store(float(x - std::floor(x)), std::memory_order_relaxed);
}

void PurselKern::segment(int64_t von, int64_t bis)
{
    if (bis <= von) return;
    segVon = von;
    segBis = bis;
    // Four samples of margin on both sides, so rounding between beats and samples loses no step at
    // an edge; note drops the surplus.
    const double rand = 4.0 / rahmen.samplesProSchlag;
    const double b0 = rahmen.schlag(von) - rand, b1 = rahmen.schlag(bis) + rand;
    const double S = z.laenge;
    const double fc0 = std::floor(b0 / S), fc1 = std::floor(b1 / S);
    // Positions too far out for whole cycle numbers play nothing.
    if (!(fc0 <= fc1) || !(std::fabs(fc0) < 1e15) || !(std::fabs(fc1) < 1e15)) return;
    const int64_t c0 = int64_t(fc0), c1 = int64_t(fc1);
    for (int64_t c = c0; c <= std::min(c1, c0 + 7); ++c) {
        // The meeting beat of cycle c: with S = 16 and a meeting point of 0.5, cycle 2 meets at
        // beat 40. lo and hi count from it.
        const double m = double(c) * S + z.treffpunkt * S;
        const double lo = std::max(double(c) * S, b0) - m, hi = std::min(double(c + 1) * S, b1) - m;
        for (int k = 0; k < z.stimmen; ++k) {
            const double a = z.a[k], f = z.f[k];
            double lo2 = lo, hi2 = hi;
            // Only the rising branch of the phase curve.
            if (a > 0.0) lo2 = std::max(lo, -f / (2.0 * a));
            else if (a < 0.0) hi2 = std::min(hi, -f / (2.0 * a));
            if (hi2 <= lo2) continue;
            const double pLo = std::floor(f * lo2 + a * lo2 * lo2), pHi = std::ceil(f * hi2 + a * hi2 * hi2);
            // Bounds the step loop; the negated test also skips the voice when a limit is not a
            // number.
            if (!(pHi + 1.0 - (pLo - 1.0) <= 100000.0)) continue;
            const int64_t jlo = int64_t(pLo), jhi = int64_t(pHi);
            for (int64_t j = jlo - 1; j <= jhi + 1; ++j) {
                double t;
                if (tau(f, a, j, t)) note(c, k, j, m, t);
            }
        }
    }
}

void PurselKern::note(int64_t c, int k, int64_t j, double m, double tt)
{
    const double S = z.laenge;
    const double t = m + tt;
    // Half-open, so a step right on a cycle boundary belongs to the later cycle alone.
    if (!(double(c) * S <= t && t < double(c + 1) * S)) return;
    const auto w = [this](int i) { return double(werte[i].load(std::memory_order_relaxed)); };
    const int seite = muster::rundeInt(w(pSide));
    if ((seite == 1 && tt > 0.0) || (seite == 2 && tt < 0.0)) return;
    const int64_t s = rahmen.probe(t);
    if (s < segVon || s >= segBis) return;

    const int steps = std::clamp(muster::rundeInt(w(pSteps)), 2, 16);
    // Relies on the four mode parameters being consecutive in the enum. Bit 1 walks the line
    // backwards, bit 0 mirrors its degrees.
    const int dir = muster::rundeInt(w(pMode1 + k));
    const int64_t i = (dir & 2) ? -j : j;
    const int p = int(modPos(i, steps));
    int v = linie.stufe(p);
    if (v == kPause) return;
    // Checked before any slot is touched, so a note is either sent whole or not at all.
    if (rahmen.budget < 4) return;
    // The meeting step skips the density draw. For other steps, 100 % compares against 10000,
    // which the remainder never reaches, so none is dropped.
    if (j != 0) {
        const uint32_t h = dichteHash(int64_t(w(pSeed)), k, c, j);
        if (double(h % 10000u) >= w(pDens) * 100.0) return;
    }
    if (dir & 1) {
        const int l0 = linie.stufe(0);
        // Mirrors around step 0, which therefore keeps its own degree: with 0 there, 4 becomes -4.
        v = 2 * (l0 == kPause ? 0 : l0) - v;
    }
    const muster::TonartA& ton = tonart.aktuell();
    const int64_t deg = int64_t(muster::rundeInt(w(pOff))) * k + v;
    const int64_t nStufen = std::max<int32_t>(ton.anzahl, 1);
    const int64_t qd = bodenDiv(deg, nStufen);
    const int r = int(deg - qd * nStufen);
    const int64_t o = int64_t(muster::rundeInt(w(pVreg))) * k + muster::rundeInt(w(pReg)) + qd;
    double x = (double(ton.cents[r]) + double(o) * ton.periode) / 100.0 + ton.grund + ton.fein;
    const double schritt = ton.periode / 100.0;
    // Folds by whole periods, which keeps the scale degree; the count of 64 ends the loop even if
    // the period is zero.
    if (x > 115.0)
        for (int z64 = 0; z64 < 64 && x > 115.0; ++z64) x -= schritt;
    else if (x < 8.0)
        for (int z64 = 0; z64 < 64 && x < 8.0; ++z64) x += schritt;
    const int hoehe = int(std::clamp(std::floor(x + 0.5), 0.0, 127.0));
    // Full bend stands for 48 semitones, which the receiver must match. For x = 60.5 the key is 61
    // and the bend -85, sent as 8107.
    const long bend = std::lround((x - hoehe) / 48.0 * 8192.0);
    const int bendWert = int(std::clamp<long>(bend + 8192, 0, 16383));

    double u = w(pVel) * (1.0 - k * w(pVtilt) / 600.0);
    if (j == 0) u += w(pAcc) / 100.0 * (127.0 - u);
    else if (p == 0) u += w(pAcc) / 100.0 * (127.0 - u) * 0.25;
    const int staerke = int(std::clamp<long>(std::lround(u), 1, 127));

    // Each voice rotates through three channels of its own, 1 to 12 overall, so a new bend leaves
    // its two preceding steps alone. Voice 2 at step -1 takes 6 + 2 + 1 = 9.
    const int slot = 3 * k + int(modPos(j, 3)) + 1;
    double luecke = 1.0 / z.f[k];
    double tn;
    // On a curved voice the gap differs from step to step, so the real distance to the next one
    // replaces the steady 1/f.
    if (tau(z.f[k], z.a[k], j + 1, tn) && tn > tt) luecke = tn - tt;
    const double dauer = std::min(8.0, luecke) * z.gate;
    const int64_t e = std::max(rahmen.probe(t + dauer), s + 1);

    muster::SlotA& sl = rahmen.slots[slot];
    if (sl.aktiv) {
        // The old note must end before its channel is bent and reused, hence no later than s, but
        // not before this segment either.
        rahmen.push(std::max(segVon, std::min(sl.ende, s)), 0, 0x80 + slot, sl.hoehe, 0);
        sl.aktiv = false;
    }
    rahmen.push(s, 1, 0xE0 + slot, bendWert & 0x7F, (bendWert >> 7) & 0x7F);
    rahmen.push(s, 2, 0x90 + slot, hoehe, staerke);
    sl.aktiv = true;
    sl.hoehe = hoehe;
    // Only the end sample is kept here; no note-off is pushed for the new note.
    sl.ende = e;
    rahmen.budget -= 4;
    letztePos[k].store(p, std::memory_order_relaxed);
    notenZahl[k].fetch_add(1, std::memory_order_relaxed);
    letzterSchritt[k].store(int32_t(std::clamp<int64_t>(j, -99999, 99999)), std::memory_order_relaxed);
}

std::string PurselKern::anzeigeJson() const
{
    // The cycle length from the beats per bar last received.
    const double takt = anzeigeTakt.load(std::memory_order_relaxed);
    // Beats per bar below 1 are replaced by 4 for the cycle length only; vpt still reports the
    // stored value.
    const Zyklus y = zyklus(takt >= 1.0 ? takt : 4.0);
    muster::Schreiber s;
    s.text("{\"lv\":").vorzeichenlos(linienVersion());
    s.text(",\"pos\":").fest(rahmen.anzeigePos.load(std::memory_order_relaxed), 5);
    s.text(",\"S\":").fest(y.laenge, 3);
    s.text(",\"v\":[");
    for (int k = 0; k < y.stimmen; ++k) {
        if (k > 0) s.text(",");
        s.text("[").ganz(letztePos[k].load(std::memory_order_relaxed)).text(",");
        s.ganz(notenZahl[k].load(std::memory_order_relaxed)).text(",");
        s.ganz(letzterSchritt[k].load(std::memory_order_relaxed)).text("]");
    }
    s.text("],\"line\":[");
    linie.schreibe(s);
    const muster::TonartA& ton = tonart.anzeige();
    s.text("],");
    muster::schreibeSkala(s, ton, std::clamp<int32_t>(ton.anzahl, 1, 128));
    s.text(",\"bpm\":").fest(anzeigeTempo.load(std::memory_order_relaxed), 2);
    s.text(",\"vpt\":").fest(takt, 2);
    s.text("}");
    return s.fertig();
}

} // namespace pursel
