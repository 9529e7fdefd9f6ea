/*
 * Builds key records and hands them to readers, and carries out the timing, release and output
 * steps of a pattern generator's block. Each key setter fills a local record and passes it to
 * schreibe, which publishes it both to aktuell and to anzeige. RahmenA::block drives the rest: it
 * empties the queue, anchors the clock, releases ended notes and finally has gibAus sort and copy
 * the events.
 */
#include "FamilieA.h"

namespace muster {

namespace {
constexpr float kDur[7] = { 0.0f, 200.0f, 400.0f, 500.0f, 700.0f, 900.0f, 1100.0f };

void dur(TonartA& t)
{
    for (float& c : t.cents) c = 0.0f;
    for (int i = 0; i < 7; ++i) t.cents[i] = kDur[i];
    t.anzahl = 7;
    t.periode = 1200.0;
}
} // namespace

TonartA::TonartA() { dur(*this); }

void TonartPaarA::schreibe(const TonartA& neu)
{
    const int frei = (index.load(std::memory_order_relaxed) & 1) ^ 1;
    rec[frei] = neu;
    index.store(frei, std::memory_order_release);
    seite[hinten] = neu;
    // Swaps the filled page for the middle one, with 4 marking it as new. On the first call hinten
    // is 0, so mitte goes from 1 to 4 and page 1 is written next.
    hinten = mitte.exchange(hinten | 4, std::memory_order_acq_rel) & 3;
}

const TonartA& TonartPaarA::anzeige() const
{
    // Handing vorne back without the 4 keeps the same key from being taken twice.
    if (mitte.load(std::memory_order_acquire) & 4) vorne = mitte.exchange(vorne, std::memory_order_acq_rel) & 3;
    return seite[vorne];
}

void TonartPaarA::setzeTonart(int grund, const float* cents, int n, double periode, double a4)
{
    TonartA t;
    for (float& c : t.cents) c = 0.0f;
    t.grund = std::clamp(grund, 0, 127);
    t.periode = periode > 1.0 ? periode : 1200.0;
    if (cents != nullptr && n > 0) {
        const double grenze = t.periode - 0.5;
        int held = 1;
        for (int i = 0; i < n && held < 127; ++i) {
            const double v = cents[i];
            // Step 0 is already the root at 0 cents, so a leading 0 is skipped: 0, 200, 400 gives
            // three steps, not four.
            if (i == 0) {
                if (std::fabs(v) >= 0.0001 && v > 0.0 && v < grenze) t.cents[held++] = float(v);
                continue;
            }
            if (v > 0.0 && v > double(t.cents[held - 1]) && v < grenze) t.cents[held++] = float(v);
        }
        t.anzahl = held;
    } else {
        // This also resets the period to 1200, whatever was passed in.
        dur(t);
    }
    // In semitones: 442 Hz gives about 0.0785.
    t.fein = a4 > 100.0 && std::fabs(a4 - 440.0) > 0.000001 ? 12.0 * std::log2(a4 / 440.0) : 0.0;
    schreibe(t);
}

void TonartPaarA::setzeFolge(bool folgen, int grund)
{
    TonartA t;
    // The double modulo keeps negative roots in range: -1 gives 71.
    t.grund = folgen ? 60 + ((grund % 12) + 12) % 12 : 60;
    t.fein = 0.0;
    schreibe(t);
}

void RahmenA::mpeEinrichten(int64_t t0)
{
    // A pitch-bend range of 48 semitones on channels 2..13.
    for (int k = 1; k <= 12; ++k) {
        // Rising priorities keep 101, 100, 6 in order; with equal ones gibAus would sort
        // controller 6 first.
        push(t0, -3, 0xB0 + k, 101, 0);
        push(t0, -2, 0xB0 + k, 100, 0);
        push(t0, -1, 0xB0 + k, 6, 48);
    }
}

void RahmenA::ankern(int64_t t0)
{
    const auto setze = [&] {
        ankerProbe = t0;
        ankerPos = transport.ppq;
        ankerTempo = transport.tempo;
        verankert = true;
    };
    if (verankert) {
        const double erwartet = schlag(t0);
        const double abstand = std::fabs(transport.ppq - erwartet);
        const bool gleichesTempo = transport.tempo == ankerTempo;
        // At 24000 samples per beat, two samples are about 0.00008 beats. Smaller deviations leave
        // the anchor alone, so the clock runs on evenly.
        const bool sprung = gleichesTempo ? abstand > 2.0 / samplesProSchlag : abstand > 0.01;
        if (sprung) {
            toeten(t0);
            setze();
        } else if (!gleichesTempo) {
            setze();
        }
    } else {
        if (klingend() > 0) toeten(t0);
        setze();
    }
    warSpielend = true;
}

void RahmenA::freigeben(int64_t grenze, int64_t frueh)
{
    for (int k = 0; k < kSlots + kDrumSlots; ++k) {
        SlotA& s = slots[k];
        // A note ending exactly at grenze stays active for the next call.
        if (!s.aktiv || s.ende >= grenze) continue;
        push(std::max(s.ende, frueh), 0, 0x80 + slotKanal(k), s.hoehe, 0);
        s.aktiv = false;
    }
}

int gibAus(EreignisA* queue, int32_t anzahl, Ereignis* aus, int max, int64_t t0, int n)
{
    std::sort(queue, queue + anzahl, [](const EreignisA& a, const EreignisA& b) {
        if (a.zeit != b.zeit) return a.zeit < b.zeit;
        if (a.prio != b.prio) return a.prio < b.prio;
        if (a.status != b.status) return a.status < b.status;
        if (a.daten1 != b.daten1) return a.daten1 < b.daten1;
        if (a.daten2 != b.daten2) return a.daten2 < b.daten2;
        // std::sort is not stable, so the queueing number settles full ties.
        return a.seq < b.seq;
    });
    const int k = std::min(max, int(anzahl));
    for (int i = 0; i < k; ++i) {
        const EreignisA& e = queue[i];
        const int64_t v = std::clamp<int64_t>(e.zeit - t0, 0, int64_t(n) - 1);
        aus[i] = Ereignis { e.status, e.daten1, e.daten2, int32_t(v) };
    }
    return k;
}

int RahmenA::ausgeben(Ereignis* aus, int max, int64_t t0, int n) { return gibAus(queue, anzahl, aus, max, t0, n); }

} // namespace muster
