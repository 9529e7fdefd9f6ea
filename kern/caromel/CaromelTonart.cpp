// Key and chord lists, their two-slot mailboxes and the ratio lookups.
#include "CaromelEffekt.h"

#include <algorithm>
#include <cmath>

namespace caromel {

namespace {

// Index of the tone nearest x (ascending list of n >= 2 tones).
int naechster(const float* t, int n, float x)
{
    // Ends at the first tone at or above x, or at the last tone if x lies above them all.
    int lo = 0, hi = n - 1;
    while (lo < hi) {
        const int mitte = (lo + hi) / 2;
        if (t[mitte] >= x)
            hi = mitte;
        else
            lo = mitte + 1;
    }
    const int p = lo;
    // Nearness goes by ratio, not by difference in Hz. Between 400 and 500, an x of 448 gives 500
    // / 448 = 1.116 against 448 / 400 = 1.12, so 500 wins although 400 is fewer Hz away.
    if (p > 0 && t[p] / x > x / t[p - 1])
        return p - 1;
    return p;
}

float begrenzt(float r) { return std::clamp(r, 0.25f, 4.0f); }

} // namespace

// Fills the slot that tonNeu_ does not name, flips tonNeu_, then raises the counter that
// uebernimmPost watches. The release order lets a reader that sees the new count also see the
// slot's contents.
void CaromelEffekt::setzeTonart(int grundton, const float* cents, int anzahl, double versatz)
{
    // A non-finite offset leaves an empty list (no key applies) and is kept as 0.
    const double versatzListe = versatz;
    if (!std::isfinite(versatz))
        versatz = 0;
    TonPost& slot = tonPost_[tonNeu_ ^ 1];
    float stufen[256];
    int n = 0;
    float P = 1200;
    bool gegeben = false;
    if (anzahl > 0 && cents) {
        // The last entry is the period, not a step: 200, 400, 500, 700, 900, 1100, 1200 gives P =
        // 1200 and seven steps including the added 0.
        P = cents[anzahl - 1] > 1.0f ? cents[anzahl - 1] : 1200.0f;
        stufen[n++] = 0;
        // Entries outside 0 to P are dropped. The rest keep their given order, and baueAkkord
        // counts through them in that order.
        for (int i = 0; i + 1 < anzahl && n < 256; ++i)
            if (cents[i] > 0.0f && cents[i] < P)
                stufen[n++] = cents[i];
        gegeben = true;
    } else {
        for (int i = 0; i < 12; ++i)
            stufen[n++] = float(100 * i);
    }
    // Note 69 is 440 Hz, so grundton 60 gives 261.63 Hz, and a versatz of 100 cents raises that to
    // 277.18 Hz.
    const double r = 440.0 * std::exp2((grundton - 69) / 12.0) * std::exp2(versatzListe / 1200.0);
    int zahl = 0;
    // Filled from the lowest period upwards, so a list that reaches 1024 tones loses its highest
    // ones.
    for (int k = -12; k <= 12 && zahl < 1024; ++k)
        for (int s = 0; s < n && zahl < 1024; ++s) {
            const double f = r * std::exp2((stufen[s] + k * double(P)) / 1200.0);
            if (f >= 20.0 && f <= 20000.0)
                slot.ton[zahl++] = float(f);
        }
    // The steps may come unordered, but the binary searches need an ascending list.
    std::sort(slot.ton, slot.ton + zahl);
    slot.anzahl = zahl;
    slot.bezug = float(r);
    slot.gegeben = gegeben ? 1 : 0;
    slot.stufen = n;
    tonNeu_ ^= 1;
    tonGeschrieben_.fetch_add(1, std::memory_order_release);

    // baueAkkord reads these members and the slot just flipped in, so both must be in place before
    // the call.
    versatz_ = versatz;
    periode_ = P;
    grundton_ = grundton;
    stufenN_ = n;
    std::copy(stufen, stufen + n, stufe_);
    baueAkkord();
}

// A null pointer or a count below 1 clears the chord. Notes past the eighth are ignored.
void CaromelEffekt::setzeAkkord(const uint8_t* noten, int anzahl, int oktave)
{
    busAnzahl_ = (anzahl < 1 || !noten) ? 0 : std::min(anzahl, 8);
    for (int i = 0; i < busAnzahl_; ++i)
        busNoten_[i] = noten[i] & 0x7f;
    busOktave_ = std::clamp(oktave, -3, 3);
    baueAkkord();
}

// Snaps each note to the key, folds it into one period above the root, drops doubles and repeats
// the rest over 20 to 20000 Hz. It depends on key and notes alike, so both setters call it.
void CaromelEffekt::baueAkkord()
{
    AkkPost& slot = akkPost_[akkNeu_ ^ 1];
    const TonPost& key = tonPost_[tonNeu_];
    const float* T = key.ton;
    const int nT = key.anzahl;
    const double r = key.bezug;
    const double R = std::exp2(periode_ / 1200.0);
    float gelistet[8];
    int nGel = 0;
    double bezug = 1e30;
    if (busAnzahl_ > 0 && nT >= 2) {
        for (int i = 0; i < busAnzahl_; ++i) {
            const int note = busNoten_[i];
            double f;
            if (akkStufig_ && stufenN_ >= 1) {
                // Here a note counts scale steps from grundton_. With seven steps and grundton_
                // 60, note 69 gives j = 9, one period up plus step 2. Notes below the root count
                // as the root.
                const int j = std::max(note - grundton_, 0);
                f = r * std::exp2(((j / stufenN_ + busOktave_) * double(periode_) + stufe_[j % stufenN_]) / 1200.0);
            } else {
                f = 440.0 * std::exp2((note + 12 * busOktave_ - 69) / 12.0 + versatz_ / 1200.0);
            }
            if (!(f > 20.0 && f < 20000.0))
                continue;
            double ton;
            if (f <= T[0]) {
                ton = T[0];
            } else if (f >= T[nT - 1]) {
                ton = T[nT - 1];
            } else {
                int lo = 0, hi = nT - 1;
                // Keeps T[lo] < f <= T[hi] until the two are neighbours.
                while (hi - lo > 1) {
                    const int mitte = (lo + hi) / 2;
                    if (T[mitte] < f)
                        lo = mitte;
                    else
                        hi = mitte;
                }
                ton = (f / T[lo] < T[hi] / f) ? T[lo] : T[hi];
            }
            // Taken before folding, so it is the lowest snapped tone at its real height.
            bezug = std::min(bezug, ton);
            // Folds into r up to r * R: with r = 261.63 and R = 2, 659.26 becomes 329.63. The 64
            // rounds bound the loop when the period is tiny.
            for (int k = 0; k < 64 && ton >= r * R; ++k)
                ton /= R;
            for (int k = 0; k < 64 && ton < r; ++k)
                ton *= R;
            bool neu = true;
            // Within about 0.17 cents counts as the same tone, so notes an octave apart in an
            // octave scale are listed once.
            for (int k = 0; k < nGel; ++k)
                if (std::fabs(gelistet[k] / ton - 1.0) < 1e-4)
                    neu = false;
            if (neu && nGel < 8)
                gelistet[nGel++] = float(ton);
        }
    }
    int zahl = 0;
    if (nGel > 0) {
        float roh[1024];
        int nRoh = 0;
        for (int g = 0; g < nGel; ++g)
            for (int k = -12; k <= 12 && nRoh < 1024; ++k) {
                const double v = gelistet[g] * std::pow(R, k);
                if (v >= 20.0 && v <= 20000.0)
                    roh[nRoh++] = float(v);
            }
        std::sort(roh, roh + nRoh);
        for (int i = 0; i < nRoh; ++i)
            if (zahl == 0 || roh[i] / slot.ton[zahl - 1] - 1.0f >= 1e-4f)
                slot.ton[zahl++] = roh[i];
    }
    // Readers treat fewer than two tones as no chord, so such a result is published as empty.
    if (zahl >= 2) {
        slot.anzahl = zahl;
        slot.proPeriode = nGel;
        slot.bezug = float(bezug);
    } else {
        slot.anzahl = 0;
        slot.proPeriode = 0;
        slot.bezug = 0;
    }
    akkNeu_ ^= 1;
    akkGeschrieben_.fetch_add(1, std::memory_order_release);
}

// An unusable value leaves the previous one in force. A tempo of 10 is raised to 20, while 0 is
// ignored.
void CaromelEffekt::setzeSongzeit(bool spielt, double tempo, double ppq, double taktBeats)
{
    if (std::isfinite(tempo) && tempo > 1.0)
        tempo_ = std::clamp(tempo, 20.0, 999.0);
    if (std::isnormal(taktBeats) && taktBeats > 0.0)
        taktBeats_ = taktBeats;
    if (std::isfinite(ppq))
        hostPpq_ = ppq;
    spielt_ = spielt ? 1 : 0;
}

// Copies a mailbox when its counter differs from the last one seen, and on the first call. Several
// writes in between collapse into one copy of the newest slot. The result reports a changed chord,
// not a changed key.
bool CaromelEffekt::uebernimmPost()
{
    bool akkNeu = false;
    const int32_t t = tonGeschrieben_.load(std::memory_order_acquire);
    if (t != tonGelesen_ || !tonGenommen_) {
        tonGelesen_ = t;
        tonGenommen_ = true;
        const TonPost& q = tonPost_[tonNeu_];
        std::copy(q.ton, q.ton + q.anzahl, tonA_.ton);
        tonA_.anzahl = q.anzahl;
        tonA_.bezug = q.bezug;
        tonA_.gegeben = q.gegeben;
        tonA_.stufen = std::max(1, q.stufen);
    }
    const int32_t a = akkGeschrieben_.load(std::memory_order_acquire);
    // Setting a key also publishes a chord slot, so a new count alone does not mean a new chord.
    if (a != akkGelesen_ || !akkGenommen_) {
        akkGelesen_ = a;
        akkGenommen_ = true;
        const AkkPost& q = akkPost_[akkNeu_];
        // Replaced only when it is another chord.
        if (q.anzahl != akkA_.anzahl || !std::equal(q.ton, q.ton + q.anzahl, akkA_.ton)) {
            std::copy(q.ton, q.ton + q.anzahl, akkA_.ton);
            akkA_.anzahl = q.anzahl;
            akkA_.proPeriode = q.proPeriode;
            akkA_.bezug = q.bezug;
            akkNeu = true;
        }
    }
    return akkNeu;
}

int CaromelEffekt::idxVonHz(float hz) const
{
    return tonA_.anzahl < 2 ? 0 : naechster(tonA_.ton, tonA_.anzahl, hz);
}

int CaromelEffekt::idxAk(float hz) const
{
    return akkA_.anzahl < 2 ? 0 : naechster(akkA_.ton, akkA_.anzahl, hz);
}

// Ratio from tone i to the place s steps away. Steps past either end stay on the end tone.
float CaromelEffekt::verhaeltnis(int i, float s) const
{
    const int n = tonA_.anzahl;
    if (n < 2)
        return 1.0f;
    const float* T = tonA_.ton;
    i = std::clamp(i, 0, n - 1);
    const float fl = std::floor(s);
    const int j = i + int(fl);
    float ratio = T[std::clamp(j, 0, n - 1)] / T[i];
    const float phi = s - fl;
    // The fraction is interpolated by ratio: half a step between tones 100 cents apart gives 50
    // cents. Negative s works too, as floor(-0.5) = -1 leaves phi = 0.5.
    if (phi > 1e-4f)
        ratio *= std::pow(T[std::clamp(j + 1, 0, n - 1)] / T[i] / ratio, phi);
    return begrenzt(ratio);
}

float CaromelEffekt::verhAk(int i, float s, bool vonTonhoehe, float tonhoehe) const
{
    const int n = akkA_.anzahl, m = akkA_.proPeriode;
    if (n < 2)
        return 1.0f;
    const float* C = akkA_.ton;
    // Measured from the actual pitch, the result lands on the chord tone itself even when the
    // input is off tune.
    const float b = (vonTonhoehe && tonhoehe > 0.0f) ? tonhoehe : C[std::clamp(i, 0, n - 1)];
    const float fl = std::floor(s);
    int j = i + int(fl);
    float u = C[std::clamp(j, 0, n - 1)] / b;
    if (m > 0) {
        // Moving by m places changes the tone by one period and keeps its role in the chord. With
        // an octave period, a ratio of 6 becomes 3 instead of being cut to 4.
        for (int k = 0; k < 8 && u > 4.0f && j - m >= 0; ++k) {
            j -= m;
            u = C[std::min(j, n - 1)] / b;
        }
        for (int k = 0; k < 8 && u < 0.25f && j + m < n; ++k) {
            j += m;
            u = C[std::max(j, 0)] / b;
        }
    }
    const float phi = s - fl;
    if (phi > 1e-4f)
        u *= std::pow(C[std::clamp(j + 1, 0, n - 1)] / b / u, phi);
    return begrenzt(u);
}

} // namespace caromel
