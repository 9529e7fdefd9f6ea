// Family B of the pattern generators: plain parameters clamped on write and
// rounded when read, one key record in sixteenths of a cent with its published
// count, a reset request, the pending MPE set-up, a queue kept in order by
// insertion and a store of pending note-offs.
#pragma once

#include "MusterBasis.h"

#include <atomic>
#include <cstdint>

namespace muster {

struct TonartB {
    int64_t stufen[128] = {};
    int32_t anzahl = 7;
    int64_t periode = 19200;
    int32_t grund = 60;
    int64_t fein = 0;
    std::atomic<int32_t> veroeffentlicht { 7 }; // the count, written last

    TonartB();
    void setzeTonart(int grund, const float* cents, int n, double periode, double a4);
    // The major scale on 60 plus the root's pitch class, following or not.
    void setzeFolge(bool folgen, int grund);

private:
    void dur(int grundNote);
};

struct TransportB {
    bool spielt = false;
    double tempo = 120.0;
    double ppq = 0.0;
    double schlaegeProTakt = 4.0;
    double rate = 48000.0;
    // The second copy, written by every call.
    std::atomic<double> kopiePos { 0.0 };
    std::atomic<double> kopieTakt { 4.0 };
    std::atomic<int32_t> kopieSpielt { 0 };

    void setze(bool spielt_, double tempo_, double ppq_, double bpt)
    {
        tempo = tempo_ > 1.0 ? tempo_ : 120.0;
        schlaegeProTakt = bpt > 0.0 ? bpt : 4.0;
        ppq = ppq_;
        spielt = spielt_;
        kopiePos.store(ppq, std::memory_order_relaxed);
        kopieTakt.store(schlaegeProTakt, std::memory_order_relaxed);
        kopieSpielt.store(spielt ? 1 : 0, std::memory_order_release);
    }
};

struct EreignisB {
    int64_t zeit;
    int32_t prio;
    int32_t seq;
    int32_t status;
    int32_t daten1;
    int32_t daten2;
    int32_t frei; // always 0
};

struct AbschlagB {
    int64_t zeit;
    uint8_t kanal;
    uint8_t hoehe;
};

class RahmenB {
public:
    TransportB transport;
    std::atomic<uint8_t> rueckstellung { 0 }; // reset request
    int32_t mpeAusstehend = 1;
    bool schleifeAn = false; // written by the adapter
    double schleifeVon = 0.0, schleifeBis = 0.0;
    EreignisB queue[kQueue];
    int32_t anzahl = 0;
    int32_t seq = 0;
    AbschlagB abschlaege[128];
    int32_t anzahlAb = 0;

    void vorbereiten(int) { rueckstellung.store(1); }
    void rueckstellen() { rueckstellung.store(1); }
    // Taken and cleared at the start of a block.
    bool nimmRueckstellung() { return rueckstellung.exchange(0) != 0; }
    void beginne()
    {
        anzahl = 0;
        seq = 0;
    }
    // Inserted in order of time, prio and arrival; dropped when the queue is full.
    void qPush(int64_t zeit, int prio, int status, int d1, int d2);
    // The three set-up controllers on channels 2-16 (45 events), only when the
    // MPE set-up is pending and the caller allows at least 64 events.
    void mpeEinrichten(int64_t t0, int max);
    void ablLegen(int64_t zeit, int kanal, int hoehe)
    {
        if (anzahlAb >= 128) return;
        abschlaege[anzahlAb++] = AbschlagB { zeit, uint8_t(kanal), uint8_t(hoehe) };
    }
    void ablKlemmen(int64_t t)
    {
        for (int i = 0; i < anzahlAb; ++i)
            if (abschlaege[i].zeit > t) abschlaege[i].zeit = t;
    }
    // The first min(max, count) queued events with offsets into the block.
    int ausgeben(Ereignis* aus, int max, int64_t t0, int n) const;
};

} // namespace muster
