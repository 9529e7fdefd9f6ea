/*
 * Plays a seeded chaotic step sequence as MIDI notes with per-channel pitch bend. For each block
 * holeMidiBlock freezes the settings into one Cfg, ties sample time to the beat in ankern, and
 * lets segment find the steps that fall inside; schritt then takes each step from the running walk
 * or from the captured loop and queues its events. setzeTransport has to run before the block it
 * describes, because the anchor is checked against its position. Settings, the captured loop and
 * the display values are atomics, so the state and display methods can read them while blocks are
 * rendered.
 */
#include "Knottel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace knottel {

namespace {

// rate sync beat seed taps steps off octs reg span renew thr lock loop vel
constexpr uint64_t kGanz = (1u << pRate) | (1u << pSync) | (1u << pBeat) | (1u << pSeed) | (1u << pTaps) |
                           (1u << pSteps) | (1u << pOff) | (1u << pOcts) | (1u << pReg) | (1u << pSpan) |
                           (1u << pRenew) | (1u << pThr) | (1u << pLock) | (1u << pLoop) | (1u << pVel);

// Both constants enter the hashes that seed the walk, so changing either gives other notes for the
// same seed.
constexpr uint64_t K1 = 0xD6E8FEB86659FD93ull;
constexpr uint64_t G = 0x9E3779B97F4A7C15ull;

// Mixes 64 bits so that neighbouring inputs give unrelated outputs. Each operation can be undone,
// so different inputs never collide; 0 stays 0.
uint64_t M(uint64_t z)
{
    z ^= z >> 33;
    z *= 0xFF51AFD7ED558CCDull;
    z ^= z >> 33;
    z *= 0xC4CEB9FE1A85EC53ull;
    z ^= z >> 33;
    return z;
}

// 1 when an odd number of bits is set.
int paritaet(uint64_t v) { return __builtin_parityll(v); }

// Division rounding down, where the language rounds toward zero: -1 by 8 gives -1, not 0. Steps
// before 0 thus land in segment -1, which a capture near the start needs.
int64_t bodenDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Remainder in 0..b-1 for positive b, also for negative a: -3 and 8 give 5.
int64_t modPos(int64_t a, int64_t b)
{
    const int64_t r = a % b;
    return r < 0 ? r + b : r;
}

// The threshold bit, flipped by a square wave over the step index. With 1/4, steps 0 to 3 leave it
// alone and 4 to 7 invert it. A numerator of 0 turns the wave off.
int schwellBit(const Walk& w, const Cfg& c, int64_t i)
{
    int b = w.x > c.split ? 1 : 0;
    if (c.zaehler != 0) b ^= int(bodenDiv(i * c.zaehler, c.nenner) & 1);
    return b;
}

void schritt1(Walk& w, const Cfg& c, int64_t i, int64_t s)
{
    // Both bits are taken before anything moves, so the register is fed from the old x. With
    // register and taps 0x81 the parity is 0, and a threshold bit of 1 makes the register 0x03.
    const int b = schwellBit(w, c, i);
    const int f = paritaet(w.reg & c.taps);
    w.reg = uint8_t(((unsigned(w.reg) << 1) | unsigned(f ^ b)) & 0xFFu);
    w.x = (c.r * w.x) * (1.0 - w.x);
    // Near 0 or 1 the map would stick at 0, so x restarts between 0.3 and 0.7. The new value is
    // hashed from step, segment and seed, which keeps a replay identical; the negated test catches
    // NaN too.
    if (!(w.x > 0.0000001 && w.x < 0.9999999)) {
        const uint64_t h = M((uint64_t(i) + 1000003u) ^ (uint64_t(s) * K1) ^ (uint64_t(c.seed) * G));
        w.x = double((h & 0xFFFFFFFFull) % 1000u) * 0.4 / 1000.0 + 0.3;
    }
}

} // namespace

double abbildung(double r, double x) { return r * x * (1.0 - x); }

// Packs rest in bit 0, accent in bit 1, octave in bits 2 to 4 and degree plus 64 above. An
// accented degree 3 in octave 1 is 2 + 4 + 32 * 67 = 2150. The octave must stay within 0..7 or it
// spills into the degree.
int code(const Schritt& s)
{
    return (s.pause ? 1 : 0) + 2 * (s.akzent ? 1 : 0) + 4 * s.oktave + 32 * (s.stufe + 64);
}

// Inverse of code; x and naechstesReg are not part of the code and keep their defaults.
Schritt ausCode(int c)
{
    Schritt s;
    s.pause = (c & 1) != 0;
    s.akzent = (c & 2) != 0;
    s.oktave = (c >> 2) & 7;
    s.stufe = (c >> 5) - 64;
    return s;
}

// Brings the walk to step k and reads the step there without moving past it. Rising k within a
// segment only costs the steps between; another segment, a changed signature or a step backwards
// reseeds and replays from the segment's start, so the result does not depend on which steps were
// asked for before.
Schritt erzeuge(Walk& w, const Cfg& c, int64_t k)
{
    const int64_t L = std::max<int64_t>(c.L, 1);
    const int64_t g = bodenDiv(k, L);
    const int64_t p = k - g * L;
    // The hash index repeats every renew segments: renew 2 gives 0, 1, 0, 1. With 0 each segment
    // has its own.
    const int64_t s = c.renew >= 1 ? modPos(g, c.renew) : g;
    if (!w.gueltig || w.signatur != c.signatur || w.segment != g || w.position > p) {
        const uint64_t h = M((uint64_t(s + 1) * K1) ^ (uint64_t(c.seed) * G));
        const uint32_t u = uint32_t(h);
        w.x = double(u % 100000u) * 0.6 / 100000.0 + 0.2;
        uint64_t y = (uint64_t(u) ^ 0xABCDEF1261Bull) * 0xFF51AFD7ED558CCDull;
        y ^= y >> 33;
        y *= 0xC4CEB9FE1A85EC53ull;
        w.reg = uint8_t((y ^ (y >> 33)) & 0xFFu);
        // The walk runs 2000 to 2007 steps before step 0 to forget its start value; the extra
        // comes from the low three bits of L times g, so L = 12 in segment 1 gives 2004.
        const int64_t warm = 2000 + int64_t(uint64_t(L) * uint64_t(g) & 7u);
        for (int64_t i = -warm; i <= -1; ++i) schritt1(w, c, i, s);
        w.gueltig = true;
        w.signatur = c.signatur;
        w.segment = g;
        w.position = 0;
    }
    for (int64_t i = w.position; i < p; ++i) {
        schritt1(w, c, i, s);
        w.position = i + 1;
    }
    Schritt e;
    const int b = schwellBit(w, c, p);
    // The register as schritt1 will leave it after this step, worked out without advancing the
    // walk.
    e.naechstesReg = ((w.reg & 0x7F) << 1) | (paritaet(w.reg & c.taps) ^ b);
    // With 8 steps, x = 0.4 gives floor(3.2) = 3.
    e.stufe = std::clamp(int(std::floor(double(c.steps) * w.x)), 0, c.steps - 1);
    e.oktave = ((w.reg >> 4) & 7) % (c.octs + 1);
    e.akzent = (w.reg & 0x0C) == 0x0C;
    const uint64_t d = M((uint64_t(p) * K1) ^ (uint64_t(s) * 0x9FB21C651E98DF25ull + 0x5DDEC6C3D62E1A03ull) ^
                         (uint64_t(c.seed) * 0xA24BAED4963EE407ull)) &
                       0xFFFFFFFFull;
    // The rest draw is hashed apart from the walk, so density thins the sequence without changing
    // its pitches. At 1.0 no draw reaches 10000 and nothing rests; at 0.75 draws from 7500 up are
    // rests.
    e.pause = c.dichte * 10000.0 <= double(d % 10000u);
    e.x = w.x;
    return e;
}

KnottelKern::KnottelKern()
{
    for (int i = 0; i < kAnzahlParam; ++i) werte[i].store(kInfo[i].start);
    for (auto& a : codes) a.store(0);
    for (auto& a : ring) a.store(0);
}

bool KnottelKern::istGanz(int i) { return muster::ganzNachMaske(kGanz, i); }

void KnottelKern::setzeParam(int i, float v) { muster::setzeParamA(werte, kInfo, kAnzahlParam, kGanz, i, v); }

float KnottelKern::wert(int i) const
{
    return i >= 0 && i < kAnzahlParam ? werte[i].load(std::memory_order_relaxed) : 0.0f;
}

// Forgets the anchors, so the next playing block starts afresh and sends the bend range again.
// Settings and the captured loop stay.
void KnottelKern::leeren()
{
    lief = false;
    verankert = false;
    freiVerankert = false;
    mpeGesendet = false;
}

void KnottelKern::setzeTransport(bool spielt, double tempo, double ppq, double bpt)
{
    if (transport.setze(spielt, tempo, ppq, bpt)) anzeigeTakt.store(float(bpt), std::memory_order_relaxed);
    // Publishes the tempo the transport holds after the call, which need not be the argument.
    anzeigeTempo.store(transport.tempo, std::memory_order_relaxed);
}

// Builds a full snapshot from the atomics, clamping what is used later as a count or divisor.
Cfg KnottelKern::cfg(double schlaegeProTakt) const
{
    Cfg k;
    const auto w = [&](int i) { return double(werte[i].load(std::memory_order_relaxed)); };
    const auto ganz = [&](int i) { return int(std::lround(w(i))); };
    const double bpt = schlaegeProTakt < 1.0 ? 4.0 : schlaegeProTakt;
    k.synced = w(pSync) < 0.5;
    k.rate = rateTabelle(ganz(pRate));
    k.freiRate = w(pFree);
    k.r = w(pChaos);
    k.split = w(pThr) / 100.0;
    k.seed = ganz(pSeed);
    k.taps = uint32_t(ganz(pTaps)) & 0xFFu;
    beatBruch(ganz(pBeat), k.zaehler, k.nenner);
    k.steps = std::clamp(ganz(pSteps), 3, 16);
    k.offset = ganz(pOff);
    k.octs = std::clamp(ganz(pOcts), 0, 3);
    k.reg = ganz(pReg);
    k.renew = std::clamp(ganz(pRenew), 0, 8);
    k.loop = std::clamp(ganz(pLoop), 2, 32);
    const int span = std::clamp(ganz(pSpan), 1, 16);
    // Segment length in steps: rate 4, span 2 and 4 beats per bar give 32. Synced segments have at
    // least 8 steps; free ones count 16 per span unit.
    k.L = k.synced ? std::max<int64_t>(8, std::llround(k.rate * span * bpt)) : int64_t(span) * 16;
    k.dichte = w(pDens) / 100.0;
    k.gate = w(pGate) / 100.0;
    k.akzent = w(pAcc) / 100.0;
    k.vel = w(pVel);
    uint64_t h = 0x243F6A8885A308D3ull;
    // The signature covers what the walk's state depends on. Steps, octaves and density are left
    // out because they only apply when a step is read, so turning them does not restart the walk.
    // A new setting used in schritt1 or in the seeding has to be fed in here, or an old walk would
    // run on with it.
    const auto rein = [&](uint64_t v) { h = M(h ^ (v + G + (h << 6) + (h >> 2))); };
    uint64_t rb;
    std::memcpy(&rb, &k.r, 8);
    uint64_t sb;
    std::memcpy(&sb, &k.split, 8);
    rein(uint64_t(k.seed));
    rein(rb);
    rein(sb);
    rein(k.taps);
    rein(uint64_t(k.zaehler) << 32 | uint32_t(k.nenner));
    rein(uint64_t(k.L));
    rein(uint64_t(k.renew));
    k.signatur = h;
    return k;
}

Schritt KnottelKern::noteBei(int64_t k) const
{
    // A walk of its own leaves the playing one alone, at the price of a full warm-up per call.
    Walk w;
    return erzeuge(w, cfg(), k);
}

const Preset& KnottelKern::preset(int i)
{
    static const std::vector<Preset> liste = muster::baueA("Knottel", kRoh, kAnzahlRoh, kInfo, kAnzahlParam);
    return muster::presetBei(liste, i);
}

// Clearing the length matters as much as the flag: with codes left over, fange would lock the old
// loop again instead of capturing.
void KnottelKern::loesen()
{
    locked.store(false, std::memory_order_release);
    laenge.store(0, std::memory_order_release);
}

void KnottelKern::ladePreset(int i)
{
    if (i < 0 || i >= kAnzahlRoh) return;
    const Preset& p = preset(i);
    // A value that is not finite marks a setting the preset leaves as it is.
    for (int k = 0; k < kAnzahlParam; ++k)
        if (std::isfinite(p.werte[size_t(k)])) setzeParam(k, p.werte[size_t(k)]);
    loesen();
}

// Writes length, start step and codes, as in "knottel1;2;16;2150,2049". The locked flag is not
// saved; after loading, the lock setting makes fange take up the codes again.
std::string KnottelKern::zustand() const
{
    const int n = laenge.load(std::memory_order_acquire);
    muster::Schreiber s;
    s.text("knottel1;").ganz(n).text(";").ganz(loopStartStep.load(std::memory_order_relaxed)).text(";");
    for (int i = 0; i < n; ++i) {
        if (i > 0) s.text(",");
        s.ganz(codes[i].load(std::memory_order_relaxed));
    }
    return s.fertig();
}

bool KnottelKern::setzeZustand(const std::string& text)
{
    static constexpr char kTag[] = "knottel1;";
    if (text.compare(0, sizeof(kTag) - 1, kTag) != 0) return false;
    const char* p = text.data() + sizeof(kTag) - 1;
    const char* ende = text.data() + text.size();
    long long n = 0, start = 0;
    if (!muster::liesGanz(p, ende, n) || p >= ende || *p != ';' || n < 0 || n > kMaxLoop) return false;
    ++p;
    if (!muster::liesGanz(p, ende, start) || p >= ende || *p != ';') return false;
    ++p;
    // Everything is parsed into a local array first, so a text that is refused changes nothing.
    int neu[kMaxLoop] = {};
    for (long long i = 0; i < n; ++i) {
        long long v = 0;
        if (!muster::liesGanz(p, ende, v) || v < 0 || v > 100000) return false;
        neu[i] = int(v);
        if (p < ende && *p == ',') ++p;
    }
    // The loop is withdrawn before its codes change, and the length is released last, so a reader
    // that acquires the new length sees the new codes.
    locked.store(false, std::memory_order_release);
    laenge.store(0, std::memory_order_release);
    for (int i = 0; i < int(n); ++i) codes[i].store(neu[i], std::memory_order_relaxed);
    loopStartStep.store(start, std::memory_order_relaxed);
    laenge.store(int(n), std::memory_order_release);
    return true;
}

void KnottelKern::extra(const std::string& key, const std::string&)
{
    // With the lock setting still on, the next playing block captures a new loop.
    if (key == "unlock") loesen();
}

// ---- rendering ----

void KnottelKern::ankern(int64_t t0)
{
    // Ties sample t0 to the host's beat position; schrittPos and schrittS count from this pair.
    const auto setze = [&] {
        ankerProbe = t0;
        ankerPos = transport.ppq;
        ankerTempo = transport.tempo;
        verankert = true;
    };
    if (!verankert) {
        toeten(t0);
        if (c.synced) freiVerankert = false;
        setze();
    } else if (c.synced) {
        freiVerankert = false;
        // How far the host's beat is from the one the anchor predicts for this sample.
        const double abw = std::fabs(transport.ppq - (double(t0 - ankerProbe) / W + ankerPos));
        // W already follows the new tempo, so the anchor must be renewed even without a jump;
        // notes are cut only when the position is off by more than 0.01 beat.
        if (transport.tempo != ankerTempo) {
            if (abw > 0.01) toeten(t0);
            setze();
        } else if (abw > 2.0 / W) {
            toeten(t0);
            setze();
        }
    }
    if (!c.synced) {
        // Free steps count from the first free block, and freiAnker stays put while the beat
        // anchor is renewed with each block.
        if (!freiVerankert) {
            freiAnker = t0;
            freiVerankert = true;
        }
        setze();
    }
    lief = true;
}

double KnottelKern::schrittPos(int64_t t) const
{
    if (c.synced) return (double(t - ankerProbe) / W + ankerPos) * c.rate;
    return double(t - freiAnker) * c.freiRate / transport.rate;
}

// Counterpart of schrittPos, rounded to a whole sample. With 24000 samples per beat, rate 4 and an
// anchor at beat 0, step 3 lies 18000 samples after the anchor.
int64_t KnottelKern::schrittS(int64_t k) const
{
    if (c.synced) return ankerProbe + std::llround((double(k) / c.rate - ankerPos) * W);
    return freiAnker + std::llround(double(k) * transport.rate / c.freiRate);
}

void KnottelKern::fange(int64_t t0)
{
    const int n = laenge.load(std::memory_order_acquire);
    // Codes already present, for instance from a loaded state, are locked as they are.
    if (n > 0) {
        locked.store(true, std::memory_order_release);
        return;
    }
    // The small allowance keeps a position a hair above a whole step from being rounded up to the
    // next one.
    const int64_t v = int64_t(std::ceil(schrittPos(t0) - 1e-9));
    Walk w;
    // Captures the steps just before v. With v = 16 and a loop of 8 these are 8 to 15, and step 16
    // replays the first of them.
    for (int i = 0; i < c.loop; ++i) codes[i].store(code(erzeuge(w, c, v - c.loop + i)), std::memory_order_relaxed);
    loopStartStep.store(v, std::memory_order_relaxed);
    laenge.store(c.loop, std::memory_order_release);
    locked.store(true, std::memory_order_release);
}

void KnottelKern::segment(int64_t von, int64_t bis)
{
    if (von >= bis) return;
    segVon = von;
    segBis = bis;
    int64_t lo, hi;
    if (c.synced) {
        // The range is widened by 4 samples on both sides because step times are rounded; the
        // exact test below decides, so each step falls into one of two adjoining segments.
        lo = int64_t(std::floor(((ankerPos + double(von - ankerProbe) / W) - 4.0 / W) * c.rate));
        hi = int64_t(std::ceil((double(bis - ankerProbe) / W + ankerPos + 4.0 / W) * c.rate));
    } else {
        lo = int64_t(std::floor(double(von - freiAnker) * c.freiRate / transport.rate));
        hi = int64_t(std::ceil(double(bis - freiAnker) * c.freiRate / transport.rate));
    }
    int schritte = 0;
    // Starts no lower than step 0, and the step count caps the work of one call.
    for (int64_t k = std::max<int64_t>(lo, 1) - 1; k <= hi + 1 && schritte < 4097; ++k, ++schritte) {
        const int64_t t = schrittS(k);
        if (t >= von && t < bis) schritt(k, t);
    }
}

void KnottelKern::schritt(int64_t k, int64_t t)
{
    Schritt e;
    if (locked.load(std::memory_order_relaxed)) {
        const int n = std::max(laenge.load(std::memory_order_acquire), 1);
        const int i = int(modPos(k - loopStartStep.load(std::memory_order_relaxed), n));
        e = ausCode(codes[i].load(std::memory_order_relaxed));
        loopPos.store(i, std::memory_order_relaxed);
    } else {
        e = erzeuge(walk, c, k);
        loopPos.store(-1, std::memory_order_relaxed);
        letztesX.store(float(e.x), std::memory_order_relaxed);
        letztesReg.store(e.naechstesReg, std::memory_order_relaxed);
    }
    zaehler.fetch_add(1, std::memory_order_relaxed);
    const int rz = ringZaehler.load(std::memory_order_relaxed);
    ring[rz & 31].store(e.pause ? -1 : c.steps * e.oktave + e.stufe, std::memory_order_relaxed);
    ringZaehler.store(rz + 1, std::memory_order_relaxed);
    // A note may need an off for its channel, a bend, an on and later its own off, hence 4. The
    // display has already been fed, so it moves on even when no note fits.
    if (e.pause || budget < 4) return;

    const muster::TonartA& ton = tonart.aktuell();
    const int cnt = std::max(ton.anzahl, 1);
    // The offset may leave the scale: with 7 tones, 9 becomes tone 2 one period up and -1 becomes
    // tone 6 one period down.
    const int j = e.stufe + c.offset;
    const int i = int(modPos(j, cnt));
    const int q = int(bodenDiv(j, cnt));
    double H = (double(ton.cents[i]) + double(q + e.oktave + c.reg) * ton.periode) / 100.0 + ton.grund + ton.fein;
    const double P = ton.periode / 100.0;
    // Folds by whole periods into 8..115 semitones, keeping the scale tone; the count ends the
    // loop even if the period is 0.
    for (int z = 0; z < 64 && H > 115.0; ++z) H -= P;
    for (int z = 0; z < 64 && H < 8.0; ++z) H += P;
    const int note = std::clamp(int(std::floor(H + 0.5)), 0, 127);
    // Scaled to the 48 semitones announced at the start: 60.5 becomes note 61 with -85, sent as
    // 8107 around the centre 8192.
    const long b = std::lround((H - note) / 48.0 * 8192.0);
    const int bend = b < -8192 ? 0 : int(std::min<long>(b, 8191) + 8192);
    double v = c.vel;
    // An accent covers a share of the way to 127: 90 with 0.6 gives 112.
    if (e.akzent) v += (127.0 - v) * c.akzent;
    const int vel = std::clamp(int(std::lround(v)), 1, 127);
    const int64_t len = std::max<int64_t>(1, std::llround(double(schrittS(k + 1) - t) * c.gate));
    // Channels rotate through four, so a new bend does not pull at the neighbouring notes still
    // sounding.
    const int ch = int(modPos(k, 4)) + 1;
    auto& s = slots[ch];
    if (s.aktiv) {
        // The off goes to the note's own end or to the new onset if that is earlier, but not
        // before the current segment.
        push(std::max(segVon, std::min(t, s.ende)), 0, 0x80 + ch, s.hoehe, 0);
        s.aktiv = false;
    }
    push(t, 1, 0xE0 + ch, bend & 0x7F, (bend >> 7) & 0x7F);
    push(t, 2, 0x90 + ch, note, vel);
    s.aktiv = true;
    s.hoehe = note;
    s.ende = t + len;
    budget -= 4;
}

int KnottelKern::holeMidiBlock(Midi* aus, int max, int64_t t0, int n)
{
    anzahl = 0;
    seq = 0;
    if (max < 1 || n < 1) return 0;
    if (transport.schlaegeProTakt < 1.0) transport.schlaegeProTakt = 4.0;
    if (!mpeGesendet) {
        mpeGesendet = true;
        for (int k = 1; k <= 12; ++k) {
            // Controllers 101 and 100 at 0 select the pitch bend range and controller 6 sets it to
            // 48 semitones. It is sent once until leeren, ahead of the notes.
            push(t0, -3, 0xB0 + k, 101, 0);
            push(t0, -2, 0xB0 + k, 100, 0);
            push(t0, -1, 0xB0 + k, 6, 48);
        }
    }
    budget = std::min(max, muster::kQueue) - anzahl - 32;
    // Samples per beat, 24000 at 48 kHz and tempo 120; ankern and the step times depend on it.
    W = transport.rate * 60.0 / transport.tempo;
    c = cfg();
    if (werte[pLock].load(std::memory_order_relaxed) < 0.5f && locked.load(std::memory_order_relaxed)) loesen();
    const int64_t t1 = t0 + n;
    if (!transport.spielt) {
        if (lief || klingt()) toeten(t0);
        lief = false;
        verankert = false;
        freiVerankert = false;
    } else {
        // Anchoring comes before the capture, since fange asks schrittPos where the block stands.
        ankern(t0);
        if (werte[pLock].load(std::memory_order_relaxed) >= 0.5f && !locked.load(std::memory_order_relaxed))
            fange(t0);
        int64_t w = t1;
        bool wrap = false;
        const double von = transport.schleifeVon, bis = transport.schleifeBis;
        if (c.synced && transport.schleifeAn && bis > von + 1e-9) {
            const double p0 = double(t0 - ankerProbe) / W + ankerPos;
            const double p1 = double(t1 - ankerProbe) / W + ankerPos;
            // The loop end lies inside this block, so the block is split at that sample.
            if (bis > p0 && p1 > bis) {
                w = std::clamp<int64_t>(ankerProbe + std::llround((bis - ankerPos) * W), t0, t1);
                wrap = true;
            }
        }
        segment(t0, w);
        freigeben(w, t0);
        if (!wrap) {
            freigeben(t1, t0);
        } else {
            // Notes are ended at the jump and the anchor moves to the loop start, so the rest of
            // the block plays from there.
            toeten(w);
            ankerProbe = w;
            ankerPos = von;
            segment(w, t1);
            freigeben(t1, w);
        }
    }
    return ausgeben(aus, max, t0, n);
}

std::string KnottelKern::anzeigeJson() const
{
    muster::Schreiber s;
    const Cfg k = cfg(anzeigeTakt.load(std::memory_order_relaxed));
    s.text("{\"x\":").fest(letztesX.load(std::memory_order_relaxed), 5);
    s.text(",\"reg\":").ganz(letztesReg.load(std::memory_order_relaxed));
    s.text(",\"r\":").fest(werte[pChaos].load(std::memory_order_relaxed), 4);
    s.text(",\"n\":").ganz(zaehler.load(std::memory_order_relaxed));
    s.text(",\"idx\":").ganz(loopPos.load(std::memory_order_relaxed));
    s.text(",\"hist\":[");
    const int rz = ringZaehler.load(std::memory_order_relaxed);
    const int h = std::min(32, rz);
    // Oldest entry first: after 40 steps it begins with entry 8 and ends with 39.
    for (int i = 0; i < h; ++i) {
        if (i > 0) s.text(",");
        s.ganz(ring[(rz - h + i) & 31].load(std::memory_order_relaxed));
    }
    const int n = laenge.load(std::memory_order_acquire);
    s.text("],\"lock\":").ganz(locked.load(std::memory_order_relaxed) ? 1 : 0);
    s.text(",\"L\":").ganz(n);
    s.text(",\"cap\":[");
    for (int i = 0; i < n; ++i) {
        if (i > 0) s.text(",");
        const Schritt e = ausCode(codes[i].load(std::memory_order_relaxed));
        // Same numbering as the history: degree 3 in octave 1 with 8 steps is 11, and a rest is
        // -1.
        s.ganz(e.pause ? -1 : e.stufe + k.steps * e.oktave);
    }
    const muster::TonartA& ton = tonart.anzeige();
    s.text("],");
    muster::schreibeSkala(s, ton, ton.anzahl);
    s.text(",\"bpm\":").fest(anzeigeTempo.load(std::memory_order_relaxed), 2);
    s.text(",\"vpt\":").fest(anzeigeTakt.load(std::memory_order_relaxed), 2);
    s.text("}");
    return s.fertig();
}

} // namespace knottel
