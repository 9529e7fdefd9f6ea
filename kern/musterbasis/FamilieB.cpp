/*
 * Keeps a key as whole sixteenths of a cent and a block's events in a queue that is sorted at all
 * times. Both key setters end by storing the step count with release order, after the other fields
 * are written. For events, beginne empties the queue, qPush inserts each one at its place, and
 * ausgeben only has to copy from the front.
 */
#include "FamilieB.h"

#include <algorithm>
#include <cmath>

namespace muster {

namespace {
constexpr int64_t kDur16[7] = { 0, 3200, 6400, 8000, 11200, 14400, 17600 };
}

TonartB::TonartB() { dur(60); }

void TonartB::dur(int grundNote)
{
    for (auto& s : stufen) s = 0;
    for (int i = 0; i < 7; ++i) stufen[i] = kDur16[i];
    anzahl = 7;
    periode = 19200;
    grund = grundNote;
    fein = 0;
    veroeffentlicht.store(7, std::memory_order_release);
}

void TonartB::setzeTonart(int grundNote, const float* cents, int n, double per, double a4)
{
    if (cents == nullptr || n <= 0) {
        // Folds the root into 60 to 71, so 48 becomes 60 and 59 becomes 71; a custom scale keeps
        // its root's octave.
        dur(60 + (((grundNote - 60) % 12) + 12) % 12);
        return;
    }
    const double p = per > 10.0 ? per : 1200.0;
    periode = std::llround(p * 16.0);
    grund = std::clamp(grundNote, 0, 127);
    stufen[0] = 0;
    int held = 1;
    double letzte = 0.0;
    for (int i = 0; i < n && held < 128; ++i) {
        const double v = cents[i];
        // The lower bound drops a leading 0, since stufen[0] already holds the root.
        if (!std::isfinite(v) || v < 0.5 || v > p - 0.5 || !(v > letzte + 0.01)) continue;
        stufen[held++] = std::llround(v * 16.0);
        letzte = v;
    }
    anzahl = held;
    // For 442 Hz this is about 7.85 cents, stored as 126.
    fein = a4 > 100.0 && a4 < 1000.0 && std::fabs(a4 - 440.0) > 0.000001
               ? std::llround(1200.0 * std::log2(a4 / 440.0) * 16.0)
               : 0;
    veroeffentlicht.store(held, std::memory_order_release);
}

void TonartB::setzeFolge(bool, int grundIndex) { dur(60 + ((grundIndex % 12) + 12) % 12); }

void RahmenB::qPush(int64_t zeit, int prio, int status, int d1, int d2)
{
    if (anzahl >= kQueue) return;
    const EreignisB e { zeit, prio, seq++, status, d1, d2, 0 };
    int i = anzahl++;
    // Later or equal entries stay before the new one: ties keep insertion order.
    while (i > 0 && (queue[i - 1].zeit > zeit || (queue[i - 1].zeit == zeit && queue[i - 1].prio > prio))) {
        queue[i] = queue[i - 1];
        --i;
    }
    queue[i] = e;
}

void RahmenB::mpeEinrichten(int64_t t0, int max)
{
    // With too small a max the set-up stays pending for a later call.
    if (mpeAusstehend == 0 || max < 64) return;
    mpeAusstehend = 0;
    for (int k = 1; k <= 15; ++k) {
        // Equal priorities suffice here because qPush keeps ties in the order pushed.
        qPush(t0, -1, 0xB0 + k, 101, 0);
        qPush(t0, -1, 0xB0 + k, 100, 0);
        qPush(t0, -1, 0xB0 + k, 6, 48);
    }
}

int RahmenB::ausgeben(Ereignis* aus, int max, int64_t t0, int n) const
{
    if (n < 1 || max < 1) return 0;
    const int k = std::min(max, int(anzahl));
    for (int i = 0; i < k; ++i) {
        const EreignisB& e = queue[i];
        // An event at t0 + n lands on the last sample, n - 1, and one before t0 on 0.
        const int64_t v = std::clamp<int64_t>(e.zeit - t0, 0, int64_t(n) - 1);
        aus[i] = Ereignis { e.status, e.daten1, e.daten2, int32_t(v) };
    }
    return k;
}

} // namespace muster
