// Mockel's walk over its memory and the block renderer: counter-based draws,
// restarts aligned to the transport, steps and jumps through the oracle's
// suffix links, voices, pass-through and the input queue. All on the audio
// thread, in fixed arrays.
#include "Mockel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace mockel {

namespace {

// End time of a held pass-through voice: it does not fall due until a note-off or a repeat of the
// key lowers it.
constexpr int64_t kOffen = std::numeric_limits<int64_t>::max();

int64_t bodenDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

int32_t modulo(int32_t a, int32_t m) { return int32_t(a - bodenDiv(a, m) * m); }

// Gaps and lengths are kept as 16-bit patterns; the walk reads them unsigned.
int64_t ticks(int16_t v) { return int64_t(uint16_t(v)); }

} // namespace

// ---- draws ----

uint32_t MockelKern::mische(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    return x;
}

// A draw depends only on seed, salt, step count and bar; there is no generator state to advance.
// Two draws with one salt in the same step are therefore equal, and a restart in the same bar with
// the same seed repeats the earlier draws.
uint32_t MockelKern::wurf(uint32_t salt) const
{
    const uint32_t a = mische(uint32_t(sn.w[pSeed]) * 0x9E3779B1u + salt);
    const uint32_t c = mische(uint32_t(uint64_t(g.schritte)) + 0x7F4A7C15u);
    uint32_t x = a ^ c;
    x ^= x >> 16;
    const uint32_t c2 = mische(x);
    const uint32_t d = mische(uint32_t(uint64_t(g.takt)) + 0x2545F491u);
    uint32_t y = c2 ^ d;
    y ^= y >> 16;
    return mische(y);
}

int32_t MockelKern::gewicht(int32_t kontext, int32_t bias)
{
    // A context of 4 is neutral and weighs 16. With bias 50 a context of 6 gives u = 100 and
    // weight 48. The result is at least 1, which springe needs for a sum above 0.
    const int32_t u = (kontext - 4) * bias;
    if (u < -49) return 1;
    return 16 + std::min(16 * u / 50, 4080);
}

// ---- time ----

int64_t MockelKern::dtSmp(int64_t t) const
{
    return std::llround(dtGenau(t));
}

double MockelKern::dtGenau(int64_t t) const
{
    // At speed 1/1 a tick is spq / 96 samples: with spq 24000, 48 ticks take 12000 samples, and at
    // index 0 (speed 1/2) they take 24000.
    const int sp = std::clamp(sn.w[pSpeed], 0, 4);
    return double(t) * g.spq * double(kSpeedDen[sp]) / (double(kSpeedNum[sp]) * 96.0);
}

int64_t MockelKern::ausrichten(int64_t t) const
{
    // Moves t to the next sixteenth. At position 1.1 with spq 24000 the target is 1.25, so 3600
    // samples are added. The small tolerances keep a position that misses the grid only by
    // rounding from slipping a whole sixteenth.
    const double p = g.segPos + double(t - g.segStart) / g.spq;
    return t + int64_t(std::ceil((std::ceil(4.0 * p - 0.000001) / 4.0 - p) * g.spq - 0.000001));
}

// ---- the walk ----

void MockelKern::neuStart(int64_t t)
{
    g.schritte = 0;
    g.lauf = 0;
    g.stillstand = 0;
    const double p = g.segPos + double(t - g.segStart) / g.spq;
    // The bar number feeds wurf, so restarts in different bars draw differently although schritte
    // begins at 0 each time.
    g.takt = int64_t(std::floor(p / rahmen.transport.schlaegeProTakt));
    const int32_t n = modell.anzahl;
    if (n <= 0) {
        g.gestartet = false;
        return;
    }
    g.pos = modulo(sn.w[pStart], n) + 1;
    g.naechste = g.rasterZeit = ausrichten(t);
    g.rasterRest = 0.0;
    g.gap = int32_t(ticks(modell.noten[g.pos].gap));
    g.gestartet = true;
}

void MockelKern::spieleAnstehende()
{
    const int64_t t = g.naechste;
    const int32_t p = std::clamp(g.pos, 1, std::max(modell.anzahl, 1));
    faellige(t);
    bool still = sn.w[pRests] > 0 && promille(wurf(kSaltPause)) < sn.w[pRests] * 10;
    // When the queue is nearly full the step is silent but still counts, so position, draws and
    // time advance as if it had sounded.
    if (!still && rahmen.anzahl > std::min(maxBlock, muster::kQueue) - 19) still = true;
    if (!still && modell.anzahl > 0) spieleNote(p, t);
    letztePos.store(p, std::memory_order_relaxed);
    gespielt.fetch_add(1, std::memory_order_relaxed);
    // Raised in the middle of a step: the rest and velocity draws use the old count, the jump and
    // timing draws the new one. Moving this line changes what a given seed plays.
    ++g.schritte;
    waehleNaechste();
    // A memory whose gaps are all 0 (or a tempo so high that they round to
    // no time) would hold the walk at one instant for ever: after a cycle of
    // the whole memory in place, move on by a sixteenth.
    if (g.naechste <= t) {
        if (++g.stillstand > Modell::kMax) {
            g.naechste = g.rasterZeit = t + std::max<int64_t>(1, dtSmp(24));
            g.rasterRest = 0.0;
            g.stillstand = 0;
        }
    } else {
        g.stillstand = 0;
    }
}

void MockelKern::waehleNaechste()
{
    const int32_t n = modell.anzahl;
    const int32_t pos = g.pos;
    ++g.lauf;
    int32_t next = 1;
    bool sprung = false;
    if (pos < n) {
        next = pos + 1;
        // lauf counts the notes since the last jump or restart, so pRun is the shortest run after
        // which a jump is drawn at all.
        if (sn.w[pJump] > 0 && g.lauf >= sn.w[pRun] && promille(wurf(kSaltSprung)) < sn.w[pJump] * 10) {
            const int32_t j = springe(pos);
            if (j >= 0) {
                // State j ends in the same symbol as pos, so going on at j + 1 continues the way
                // the memory itself went on from there.
                next = j + 1;
                sprung = true;
            }
        }
    } else if (sn.w[pJump] == 0) {
        next = 1;
        g.lauf = 0;
    } else {
        // At the end of the memory a jump is tried whatever the run length or chance; without a
        // candidate the walk restarts at a drawn note.
        const int32_t j = springe(pos);
        if (j >= 0) {
            next = j + 1;
            sprung = true;
        } else {
            next = int32_t(roh(wurf(kSaltNeustart)) % uint32_t(std::max(n, 1))) + 1;
            g.lauf = 0;
        }
    }
    if (sprung) {
        g.lauf = 0;
        const uint32_t k = nSpruenge.load(std::memory_order_relaxed);
        // Both positions share one word, so a reader gets a matching pair. Both are at least 1,
        // which leaves 0 free to mean an empty entry.
        ring[k % 24].store(uint32_t(pos) * 65536u + uint32_t(next), std::memory_order_relaxed);
        nSpruenge.store(k + 1, std::memory_order_relaxed);
    }
    if (next > n) next = 1;
    const int64_t gn = ticks(modell.noten[next].gap);
    // The grid runs in exact time; only each step's sample is rounded, so the
    // rounding never adds up over a long walk.
    const double genau = g.rasterRest + dtGenau(gn);
    // With 1000.4 samples per step, the first step is 1000 and leaves 0.4; the second, 1000.8,
    // becomes 1001 and leaves -0.2.
    const int64_t schritt = std::llround(genau);
    g.rasterZeit += schritt;
    g.rasterRest = genau - double(schritt);
    int64_t schub = 0;
    if (sn.w[pHuman] > 0 && gn != 0 && g.gap > 0) {
        const int64_t spanne = std::min<int64_t>(g.gap, gn);
        // The shift goes into naechste and not into rasterZeit, so it does not build up. It is
        // bounded by pHuman / 200 of the smaller of the two gaps: 24 ticks at 50 give m = 6. Chord
        // notes, with gap 0, are not shifted.
        const int64_t m = spanne * sn.w[pHuman] / 200;
        const int64_t v = vorzeichen(wurf(kSaltZeit));
        schub = dtSmp(v * m / 32768);
    }
    g.naechste = g.rasterZeit + schub;
    g.pos = next;
    g.gap = int32_t(gn);
}

int32_t MockelKern::springe(int32_t pos)
{
    const Orakel& o = modell.orakel;
    const int32_t n = modell.anzahl;
    ++stempelZaehler;
    const int32_t c = sn.w[pCtx];
    int32_t zustaende[64];
    int32_t kontexte[64];
    int32_t anzahl = 0;
    const auto pruefe = [&](int32_t q) {
        // State n is refused because the walk goes on at q + 1, which must exist. The stamp keeps
        // a state reached by two routes from counting twice, without clearing an array for each
        // jump.
        if (q < 0 || q >= n || q == pos || q > Modell::kMax || stempel[q] == stempelZaehler || anzahl >= 64) return;
        stempel[q] = stempelZaehler;
        const int32_t L = o.kontext(q, pos);
        if (L >= c) {
            zustaende[anzahl] = q;
            kontexte[anzahl] = L;
            ++anzahl;
        }
    };
    if (pos < 1 || pos > o.n) return -1;
    // Climbs the suffix links towards the root, taking each ancestor and its children, which all
    // end in the same symbol as pos. State 0 holds no note and ends the climb.
    int32_t q = o.sfx[pos];
    for (int ebene = 0; q > 0 && ebene < 12; ++ebene) {
        pruefe(q);
        for (int32_t k = o.kid[q]; k != 0; k = o.sib[k]) pruefe(k);
        q = o.sfx[q];
    }
    for (int32_t k = o.kid[pos]; k != 0; k = o.sib[k]) pruefe(k);
    if (anzahl == 0) return -1;
    int64_t summe = 0;
    int32_t gewichte[64];
    for (int32_t i = 0; i < anzahl; ++i) {
        gewichte[i] = gewicht(kontexte[i], sn.w[pBias]);
        summe += gewichte[i];
    }
    // Picks in proportion to weight: with weights 16 and 48 and r = 20, the first leaves 4 and the
    // second takes it below 0, so the second is chosen.
    int64_t r = int64_t(roh(wurf(kSaltZiel)) % uint64_t(summe));
    for (int32_t i = 0; i < anzahl; ++i) {
        r -= gewichte[i];
        if (r < 0) return zustaende[i];
    }
    return zustaende[anzahl - 1];
}

void MockelKern::hakenKuerzen(void* z, int32_t d)
{
    auto* k = static_cast<MockelKern*>(z);
    // kuerzen has already lowered anzahl when it calls this, so the bound is the new count; a
    // position among the dropped notes becomes 1.
    k->g.pos = std::clamp(k->g.pos - d, 1, std::max(k->modell.anzahl, 1));
    k->letztePos.store(std::max(0, k->letztePos.load(std::memory_order_relaxed) - d), std::memory_order_relaxed);
    // A pair that would point before note 1 goes.
    for (auto& e : k->ring) {
        const uint32_t w = e.load(std::memory_order_relaxed);
        if (w == 0) continue;
        const int32_t von = int32_t(w >> 16) - d, nach = int32_t(w & 0xFFFFu) - d;
        // With d = 17 the pair 20 to 30 becomes 3 to 13, while 10 to 30 becomes 0, the empty mark.
        e.store(von < 1 || nach < 1 ? 0u : uint32_t(von) * 65536u + uint32_t(nach), std::memory_order_relaxed);
    }
}

// Stopping the walk is enough: while the transport runs, spielen or lauf starts it afresh once the
// memory holds a note.
void MockelKern::hakenErsetzt(void* z) { static_cast<MockelKern*>(z)->g.gestartet = false; }

// ---- notes and voices ----

int32_t MockelKern::stufeImBereich(int32_t symbol, int32_t bereich, int32_t faltung)
{
    const int32_t R = std::max(bereich, 3);
    const int32_t h = R / 2;
    // Shifts the range so that it is centred on degree 0. For range 7, symbol 5 gives v = 8:
    // mirrored it ends as 2, wrapped as -2, held at the edge as 3.
    const int32_t v = symbol + h;
    int32_t w = 0;
    if (faltung == 0) {
        w = modulo(v, 2 * R);
        if (w >= R) w = 2 * R - 1 - w;
    } else if (faltung == 1) {
        w = modulo(v, R);
    } else {
        w = std::clamp(v, 0, R - 1);
    }
    return w - h;
}

void MockelKern::tonS(int64_t x, bool einzeln, int32_t& note, int32_t& bend) const
{
    const int64_t s = std::max(skala.anzahl, 1);
    // Floor division puts degrees below the root into the period beneath: x = -1 with 7 degrees
    // gives q = -1 and k = 6.
    const int64_t q = bodenDiv(x, s);
    const int64_t k = std::clamp<int64_t>(x - q * s, 0, 127);
    int64_t c = skala.stufen[k] + q * skala.periode;
    if (einzeln) c += skala.fein;
    const int64_t m = bodenDiv(2 * c + 1600, 3200);
    int64_t ton = skala.grund + m;
    // Folds by whole octaves so that the pitch class is kept: 130 becomes 118 and -3 becomes 9.
    if (ton > 127) ton -= ((ton - 127 + 11) / 12) * 12;
    if (ton < 0) ton += ((-ton + 11) / 12) * 12;
    note = int32_t(ton);
    // With einzeln the fine offset has already taken part in choosing the note; otherwise it goes
    // into the bend alone and cannot change the note number.
    const int64_t rest = c + (einzeln ? 0 : skala.fein) - 1600 * m;
    // A semitone is 1600 units and the 14-bit range spans 96 of them around 8192: a rest of 800,
    // half a semitone, gives b = 85 and bend 8277.
    const int64_t b = bodenDiv(rest * 16384 + 76800, 153600);
    bend = b < -8192 ? 0 : int32_t(std::min<int64_t>(b, 8191) + 8192);
}

void MockelKern::spieleNote(int32_t p, int64_t t)
{
    const Note& nt = modell.noten[p];
    const bool einzeln = sn.w[pOut] == 1;
    const int32_t d = stufeImBereich(nt.symbol, sn.w[pRange], sn.w[pFold]);
    const int64_t s = std::max(skala.anzahl, 1);
    int32_t note = 0, bend = 8192;
    tonS(int64_t(sn.w[pOct]) * s + sn.w[pRoot] + d, einzeln, note, bend);
    const int32_t dyn = sn.w[pDyn];
    int32_t basis = (int32_t(nt.velocity) * dyn + (100 - dyn) * sn.w[pVel]) / 100;
    if (sn.w[pHuman] > 0)
        basis += int32_t(int64_t(sn.w[pHuman]) * basis * vorzeichen(wurf(kSaltStaerke)) / 13107200);
    const int32_t staerke = std::clamp(basis, 1, 127);
    const int sp = sn.w[pSpeed];
    const double dauer = double(kSpeedDen[sp]) * double(ticks(nt.length)) * g.spq / (double(kSpeedNum[sp]) * 96.0);
    const int64_t laenge = std::max<int64_t>(1, std::llround(double(sn.w[pGate]) * dauer / 100.0));
    const int i = stimmeHolen(t, note);
    Stimme& v = stimmen[i];
    // In multi-channel output voice i owns channel i + 1, so its bend touches no other voice's
    // note. Single-channel output puts them all on channel 0 and sends no bend.
    v = Stimme { true, t + laenge, t, uint8_t(note), uint8_t(einzeln ? 0 : i + 1), -1 };
    if (!einzeln) {
        if (rahmen.anzahl >= muster::kQueue) return;
        rahmen.qPush(t, 1, 0xE0 + i + 1, bend & 0x7F, (bend >> 7) & 0x7F);
    }
    rahmen.qPush(t, 2, 0x90 + v.kanal, note, staerke);
}

int MockelKern::stimmeHolen(int64_t t, int note)
{
    faellige(t);
    // On one channel a note-off could not tell two notes of the same number apart, so the older
    // one ends before the new one starts.
    if (sn.w[pOut] == 1)
        for (int i = 0; i < 15; ++i)
            if (stimmen[i].aktiv && stimmen[i].note == note) freigeben(i, t);
    for (int k = 0; k < 15; ++k) {
        const int i = (cursor + k) % 15;
        if (!stimmen[i].aktiv) {
            cursor = (i + 1) % 15;
            return i;
        }
    }
    int alt = 0;
    for (int i = 1; i < 15; ++i)
        if (stimmen[i].start < stimmen[alt].start) alt = i;
    freigeben(alt, t);
    cursor = (alt + 1) % 15;
    return alt;
}

void MockelKern::freigeben(int i, int64_t t)
{
    Stimme& v = stimmen[i];
    if (!v.aktiv) return;
    // A voice ended at the sample it started leaves after its own note-on.
    const int64_t zeit = std::max(blockStart, t);
    rahmen.qPush(zeit, v.start >= zeit ? 2 : 0, 0x80 + v.kanal, v.note, 64);
    // The key may already belong to a newer voice, so the link is cleared only if it still points
    // here.
    if (v.taste >= 0 && v.taste < 128 && durch[v.taste] == i) durch[v.taste] = -1;
    v.aktiv = false;
    v.taste = -1;
}

void MockelKern::faellige(int64_t t)
{
    for (int i = 0; i < 15; ++i)
        if (stimmen[i].aktiv && stimmen[i].ende <= t) freigeben(i, stimmen[i].ende);
}

void MockelKern::alleAus(int64_t t)
{
    for (int i = 0; i < 15; ++i) freigeben(i, t);
}

// ---- input ----

void MockelKern::midiEin(int64_t zeit, int status, int d1, int d2)
{
    const bool note = (status & 0xE0) == 0x80;
    const bool regler = (status & 0xF0) == 0xB0 && (d1 == 120 || d1 == 123);
    if (!note && !regler) return;
    if (schreiben >= 256) {
        if (lesen == 0) return;
        std::copy(eingang + lesen, eingang + schreiben, eingang);
        schreiben -= lesen;
        lesen = 0;
    }
    eingang[schreiben++] = In { zeit, status, d1, d2 };
}

void MockelKern::verarbeiteEingang(const In& e)
{
    const int64_t t = std::max(e.zeit, blockStart);
    const int32_t stufen = std::max(skala.anzahl, 1);
    modell.eingang(uint8_t(e.status), uint8_t(e.daten1), uint8_t(e.daten2), t, sn.w[pLearn], skala.grund, stufen,
                   sn.w[pMemory], sn.w[pGrid], rahmen.transport.rate, g.spq);
    const int art = e.status & 0xF0;
    const int k = e.daten1 & 0x7F;
    if (art == 0xB0) {
        alleAus(t);
        return;
    }
    const bool an = art == 0x90 && e.daten2 > 0;
    if (!an) {
        const int v = durch[k];
        if (v >= 0 && stimmen[v].aktiv) stimmen[v].ende = std::min(stimmen[v].ende, t);
        return;
    }
    if (sn.w[pThru] == 0 || rahmen.anzahl > std::min(maxBlock, muster::kQueue) - 19) return;
    if (durch[k] >= 0) stimmen[durch[k]].ende = std::min(stimmen[durch[k]].ende, t);
    faellige(t);
    const bool einzeln = sn.w[pOut] == 1;
    int32_t note = 0, bend = 8192;
    tonS(int64_t(sn.w[pOct]) * stufen + Modell::symbolVonTaste(k, skala.grund, stufen) + sn.w[pRoot], einzeln, note,
         bend);
    const int i = stimmeHolen(t, note);
    Stimme& v = stimmen[i];
    v = Stimme { true, kOffen, t, uint8_t(note), uint8_t(einzeln ? 0 : i + 1), k };
    durch[k] = i;
    if (!einzeln) {
        if (rahmen.anzahl >= muster::kQueue) return;
        rahmen.qPush(t, 1, 0xE0 + i + 1, bend & 0x7F, (bend >> 7) & 0x7F);
    }
    rahmen.qPush(t, 2, 0x90 + v.kanal, note, std::clamp(e.daten2, 1, 127));
}

void MockelKern::lauf(int64_t bis, bool spielend)
{
    if (spielend) {
        for (;;) {
            const bool nachricht = lesen < schreiben && eingang[lesen].zeit < bis;
            const bool schritt = g.gestartet && g.naechste < bis;
            if (!nachricht && !schritt) break;
            // Merges steps and messages by time. On a tie the message goes first, so what it
            // teaches or trims is in place before the step plays.
            if (schritt && (!nachricht || g.naechste < eingang[lesen].zeit)) {
                spieleAnstehende();
                continue;
            }
            const In e = eingang[lesen++];
            verarbeiteEingang(e);
            if (!g.gestartet && modell.anzahl > 0) neuStart(std::max(e.zeit, g.segStart));
        }
    } else {
        while (lesen < schreiben && eingang[lesen].zeit < bis) verarbeiteEingang(eingang[lesen++]);
    }
    if (lesen >= schreiben) lesen = schreiben = 0;
}

// ---- one block ----

int MockelKern::holeMidiBlock(Ev* aus, int max, int64_t t0, int n)
{
    rahmen.beginne();
    maxBlock = max;
    if (n < 1 || max < 1) return 0;
    sn = snap();
    const muster::TransportB& tr = rahmen.transport;
    g.spq = tr.rate * 60.0 / tr.tempo;
    blockStart = t0;
    blockEnde = t0 + n;

    bool neustart = uebernimmZustand();
    const bool reset = nimmRuecksetzen();
    if (nimmNeuladen()) geladenePhrase = -1;
    if (geladenePhrase != sn.w[pPhrase]) {
        // With learn at 2 a memory that holds notes is kept; the phrase still counts as loaded, so
        // it is not fetched in a later block.
        if (!(sn.w[pLearn] == 2 && modell.anzahl > 0)) {
            modell.ladePhrase(sn.w[pPhrase]);
            neustart = true;
        }
        geladenePhrase = sn.w[pPhrase];
    }
    if (nimmLoeschen()) {
        // Comes after the phrase load, so a clear requested for the same block wins.
        modell.modellLeer();
        neustart = true;
    }
    if (sn.w[pOut] == 1)
        rahmen.mpeAusstehend = 1;
    else
        rahmen.mpeEinrichten(t0, max);
    if (reset) alleAus(t0);

    if (tr.spielt) {
        spielen(t0, n, neustart, reset);
    } else {
        if (warSpielend) alleAus(t0);
        warSpielend = false;
        g.gestartet = false;
        g.segPos = tr.ppq;
        g.segStart = t0;
        lauf(blockEnde, false);
    }
    for (int i = 0; i < 15; ++i)
        if (stimmen[i].aktiv && stimmen[i].ende < blockEnde) freigeben(i, std::max(t0, stimmen[i].ende));
    veroeffentlichen(modell.version != letzteVersion);
    return rahmen.ausgeben(aus, max, t0, n);
}

void MockelKern::spielen(int64_t t0, int n, bool neustart, bool reset)
{
    const muster::TransportB& tr = rahmen.transport;
    bool resync = neustart || reset || !warSpielend;
    if (!resync) {
        // Allowed drift in samples: 12.24 after a block of 512, and 3 at the least. Beyond that
        // the position has jumped and the walk restarts.
        const double toleranz = std::max(double(letzteLaenge) * 0.02 + 2.0, 3.0);
        if (std::fabs(tr.ppq - vorhergesagt) * g.spq > toleranz) resync = true;
    }
    if (resync && warSpielend) alleAus(t0);
    int64_t o = 0, r = n;
    double P = tr.ppq;
    for (int segment = 1; segment <= 6; ++segment) {
        int64_t L = r;
        bool wickelt = false;
        if (rahmen.schleifeAn && rahmen.schleifeVon - 0.000000001 <= P && P < rahmen.schleifeBis - 0.000000001) {
            const double x = (rahmen.schleifeBis - P) * g.spq;
            if (double(r) > x) {
                // At least 1 sample, so each segment makes progress. With the loop end 240 samples
                // away in a block of 512, this segment is 240 long and the next begins at the loop
                // start with 272 left.
                L = std::max<int64_t>(1, int64_t(std::ceil(x - 0.000001)));
                wickelt = L < r;
            }
        }
        g.segPos = P;
        g.segStart = t0 + o;
        if (resync || (!g.gestartet && modell.anzahl > 0)) neuStart(g.segStart);
        lauf(t0 + o + L, true);
        if (!wickelt) {
            vorhergesagt = P + double(r) / g.spq;
            break;
        }
        alleAus(std::max(t0, t0 + o + L));
        if (segment == 6) break;
        o += L;
        r -= L;
        P = rahmen.schleifeVon;
        resync = true;
        if (r <= 0) break;
    }
    warSpielend = true;
    letzteLaenge = n;
}

} // namespace mockel
