// Family A of the pattern generators: atomic parameters rounded on write, two
// key records behind an index flip, 16 voice slots on channels 1-16 (and five
// more on channel 1 for a drum kit), a queue of 2048 events and the common block frame (timing anchor, jump detection, loop
// wrap, release of ending notes, ordering and output).
#pragma once

#include "MusterBasis.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

namespace muster {

struct TonartA {
    float cents[128] = {};
    int32_t anzahl = 7;
    double periode = 1200.0;
    int32_t grund = 60;
    double fein = 0.0; // semitones added to every pitch

    TonartA();
};

// The key for a page: the first `anzahl` steps' cents as "sc", then the period as "per".
inline void schreibeSkala(Schreiber& s, const TonartA& ton, int anzahl)
{
    s.text("\"sc\":[");
    for (int i = 0; i < anzahl; ++i) (i > 0 ? s.text(",") : s).fest(ton.cents[i], 2);
    s.text("],\"per\":").fest(ton.periode, 2);
}

// The writer fills the record that is not current and then flips the index;
// readers take the record the index names.
class TonartPaarA {
public:
    void setzeTonart(int grund, const float* cents, int n, double periode, double a4);
    void setzeFolge(bool folgen, int grund);
    const TonartA& aktuell() const { return rec[index.load(std::memory_order_acquire) & 1]; }
    // The display thread's view (one display reader at a time): the newest key
    // handed over through three records that writer and reader own in turn, so
    // that neither reads what the other is writing. Valid until the next call.
    const TonartA& anzeige() const;

private:
    void schreibe(const TonartA& neu);
    TonartA rec[2];
    std::atomic<int32_t> index { 0 };
    mutable TonartA seite[3];
    int32_t hinten = 0;
    mutable int32_t vorne = 2;
    mutable std::atomic<int32_t> mitte { 1 }; // index, 4 while it holds a key the reader has not taken
};

struct TransportA {
    bool spielt = false;
    double tempo = 120.0;
    double ppq = 0.0;
    double schlaegeProTakt = 4.0;
    bool schleifeAn = false;
    double schleifeVon = 0.0, schleifeBis = 0.0;
    double rate = 48000.0;

    // Playing and position always; tempo only above 1, beats per bar only from 1.
    // Answers whether a beats-per-bar value was stored.
    bool setze(bool spielt_, double tempo_, double ppq_, double bpt)
    {
        spielt = spielt_;
        ppq = ppq_;
        if (tempo_ > 1.0) tempo = tempo_;
        if (bpt >= 1.0) {
            schlaegeProTakt = bpt;
            return true;
        }
        return false;
    }
    void setzeSchleife(bool an, double von, double bis)
    {
        schleifeAn = an;
        schleifeVon = von;
        schleifeBis = bis;
    }
};

struct SlotA {
    bool aktiv = false;
    int32_t hoehe = 0;
    int64_t ende = 0;
};

struct EreignisA {
    int64_t zeit;
    int32_t prio;
    int32_t seq;
    int32_t status;
    int32_t daten1;
    int32_t daten2;
};

// Sorts the block's queue (time, then priority, status, data, order queued)
// and writes at most `max` of it as events at offsets within the block of n.
int gibAus(EreignisA* queue, int32_t anzahl, Ereignis* aus, int max, int64_t t0, int n);

// The voice slots and event queue of an engine that keeps its own block frame:
// 16 slots on channels 1-16, no drum slots.
struct StimmenA {
    SlotA slots[kSlots];
    EreignisA queue[kQueue];
    int32_t anzahl = 0, seq = 0, budget = 0;

    // Dropped without report when the queue is full.
    void push(int64_t zeit, int prio, int status, int d1, int d2)
    {
        if (anzahl >= kQueue) return;
        queue[anzahl++] = EreignisA { zeit, prio, seq++, status, d1, d2 };
    }
    // Releases every sounding slot at t, in channel order.
    void toeten(int64_t t)
    {
        for (int k = 0; k < kSlots; ++k) {
            if (!slots[k].aktiv) continue;
            push(t, 0, 0x80 + k, slots[k].hoehe, 0);
            slots[k].aktiv = false;
        }
    }
    bool klingt() const
    {
        for (const auto& s : slots)
            if (s.aktiv) return true;
        return false;
    }
    // Slots whose end lies before `grenze` stop at their end, not before `frueh`.
    void freigeben(int64_t grenze, int64_t frueh)
    {
        for (int k = 0; k < kSlots; ++k) {
            if (!slots[k].aktiv || slots[k].ende >= grenze) continue;
            push(std::max(frueh, slots[k].ende), 0, 0x80 + k, slots[k].hoehe, 0);
            slots[k].aktiv = false;
        }
    }
    int ausgeben(Ereignis* aus, int max, int64_t t0, int n) { return gibAus(queue, anzahl, aus, max, t0, n); }
};

// The block frame of family A. The engine G provides
//   void blockEinstellungen(int64_t t0)   its per-block settings and display position,
//   void erzeuge(int64_t von, int64_t bis) the notes that start in [von, bis),
// and queues with push(), keeping within `budget`.
class RahmenA {
public:
    TransportA transport;
    // Timing anchor.
    int64_t ankerProbe = 0;
    double ankerPos = 0.0;
    double ankerTempo = 120.0;
    double samplesProSchlag = 24000.0;
    bool warSpielend = false, verankert = false, mpeGesendet = false;
    // Set by an engine that sends no MPE set-up while it plays drums only.
    bool ohneMpe = false;
    // Places of the queue kept free of new notes for the frame's own releases.
    int32_t budgetRand = 32;
    // Slots 0-15 sound on channels 1-16, the drum slots after them on channel 1.
    SlotA slots[kSlots + kDrumSlots];
    // The queue of this block.
    EreignisA queue[kQueue];
    int32_t anzahl = 0;
    int32_t seq = 0;
    // Notes the engine may still start this block (4 places per note).
    int32_t budget = 0;
    // Fraction of the cycle or other display position; -1 while stopped.
    std::atomic<float> anzeigePos { -1.0f };

    void leeren()
    {
        warSpielend = false;
        verankert = false;
        mpeGesendet = false;
    }
    // Dropped without report when the queue is full.
    void push(int64_t zeit, int prio, int status, int d1, int d2)
    {
        if (anzahl >= kQueue) return;
        queue[anzahl++] = EreignisA { zeit, prio, seq++, status, d1, d2 };
    }
    // Releases every sounding slot at t, in channel order.
    void toeten(int64_t t)
    {
        for (int k = 0; k < kSlots + kDrumSlots; ++k) {
            if (!slots[k].aktiv) continue;
            push(t, 0, 0x80 + slotKanal(k), slots[k].hoehe, 0);
            slots[k].aktiv = false;
        }
    }
    int klingend() const
    {
        int n = 0;
        for (const auto& s : slots) n += s.aktiv ? 1 : 0;
        return n;
    }
    static int slotKanal(int k) { return k < kSlots ? k : 0; }
    // Beat position of a sample on the anchor's clock.
    double schlag(int64_t s) const { return ankerPos + double(s - ankerProbe) / samplesProSchlag; }
    // Sample of a beat position, to the nearest sample.
    int64_t probe(double beat) const { return ankerProbe + int64_t(std::llround((beat - ankerPos) * samplesProSchlag)); }

    template <class G>
    int block(G& g, Ereignis* aus, int max, int64_t t0, int n);

private:
    void mpeEinrichten(int64_t t0);
    void ankern(int64_t t0);
    // Slots whose end lies before `grenze` stop at their end, not before `frueh`.
    void freigeben(int64_t grenze, int64_t frueh);
    int ausgeben(Ereignis* aus, int max, int64_t t0, int n);
};

template <class G>
int RahmenA::block(G& g, Ereignis* aus, int max, int64_t t0, int n)
{
    anzahl = 0;
    seq = 0;
    if (n < 1 || max < 1) return 0;
    if (transport.schlaegeProTakt < 1.0) transport.schlaegeProTakt = 4.0;
    if (!mpeGesendet && !ohneMpe) {
        mpeGesendet = true;
        mpeEinrichten(t0);
    }
    budget = std::min(max, kQueue) - anzahl - budgetRand;
    samplesProSchlag = transport.rate * 60.0 / transport.tempo;
    const int64_t t1 = t0 + n;
    if (!transport.spielt) {
        if (warSpielend || klingend() > 0) toeten(t0);
        warSpielend = false;
        verankert = false;
        anzeigePos.store(-1.0f, std::memory_order_relaxed);
        return ausgeben(aus, max, t0, n);
    }
    ankern(t0);
    g.blockEinstellungen(t0);
    int64_t w = t1;
    bool wrap = false;
    const double von = transport.schleifeVon, bis = transport.schleifeBis;
    if (transport.schleifeAn && bis > von + 0.000000001 && schlag(t0) < bis && schlag(t1) > bis) {
        w = std::clamp(probe(bis), t0, t1);
        wrap = true;
    }
    g.erzeuge(t0, w);
    freigeben(w, t0);
    if (wrap) {
        toeten(w);
        ankerProbe = w;
        ankerPos = von;
        g.erzeuge(w, t1);
        freigeben(t1, w);
    }
    return ausgeben(aus, max, t0, n);
}

} // namespace muster
