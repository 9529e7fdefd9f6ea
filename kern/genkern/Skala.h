// A key handed over from the Maestrel bus (root, degrees of one period that
// need not be 1200 cents, tuning), the bus chord, the degree and chord-tone
// functions over them, and the 2:1 decimation low-pass that the oversampled
// voices share. Header-only: Snarel, Sorvel and Tinctor include it.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

namespace snarel {

constexpr int kMaxStufen = 128;
constexpr int kMaxAkkord = 8;

struct Skala {
    float stufe[kMaxStufen];  // cents above the root; stufe[0] is 0
    int32_t anzahl;           // valid degrees per period, 1..128
    float periode;            // cents of one period
    int32_t grund;            // MIDI note of the root
    double bezugHz;           // frequency of the root, tuning included
};

// C major at middle C, A4 = 440 Hz.
inline void skalaVorgabe(Skala& s)
{
    static constexpr float kDur[7] = {0, 200, 400, 500, 700, 900, 1100};
    std::fill(s.stufe, s.stufe + kMaxStufen, 0.0f);
    std::copy(kDur, kDur + 7, s.stufe);
    s.anzahl = 7;
    s.periode = 1200.0f;
    s.grund = 60;
    s.bezugHz = 261.6256;
}

// `stufen` lists the degrees above the root ascending; its last entry is the
// period. Without degrees the key is C major's pattern on the given root.
inline void fuelleSkala(Skala& s, int grund, const float* stufen, int anzahl, double stimmungCent)
{
    if (stufen == nullptr || anzahl < 1) {
        skalaVorgabe(s);
    } else {
        const int m = std::min(anzahl, kMaxStufen);
        std::fill(s.stufe, s.stufe + kMaxStufen, 0.0f);
        for (int i = 1; i < m; ++i) s.stufe[i] = stufen[i - 1];
        s.anzahl = m;
        const float p = stufen[anzahl - 1];
        // A period of 1 cent or less (or not a number) would fold every tone onto the root.
        s.periode = p > 1.0f ? p : 1200.0f;
    }
    s.grund = grund;
    s.bezugHz = 440.0 * std::pow(2.0, (grund - 69) / 12.0) * std::pow(2.0, stimmungCent / 1200.0);
}

// Two records, one active: a key change writes the other and then switches,
// so a reader on another thread always sees a whole record.
struct SkalaPaar {
    Skala satz[2];
    std::atomic<int32_t> aktiv{0};

    SkalaPaar()
    {
        skalaVorgabe(satz[0]);
        skalaVorgabe(satz[1]);
        for (Skala& s : seite) skalaVorgabe(s);
    }
    const Skala& jetzt() const { return satz[aktiv.load(std::memory_order_acquire)]; }
    void setze(int grund, const float* stufen, int anzahl, double stimmungCent)
    {
        const int32_t ziel = 1 - aktiv.load(std::memory_order_relaxed);
        fuelleSkala(satz[ziel], grund, stufen, anzahl, stimmungCent);
        schalte(ziel);
    }
    // Makes the record the writer filled the active one.
    void schalte(int32_t ziel)
    {
        aktiv.store(ziel, std::memory_order_release);
        seite[hinten] = satz[ziel];
        hinten = mitte.exchange(hinten | 4, std::memory_order_acq_rel) & 3;
    }
    // The display thread's view (one display reader at a time): the newest key
    // handed over through three records that writer and reader own in turn, so
    // that neither reads what the other is writing. Valid until the next call.
    const Skala& anzeige() const
    {
        if (mitte.load(std::memory_order_acquire) & 4) vorne = mitte.exchange(vorne, std::memory_order_acq_rel) & 3;
        return seite[vorne];
    }

private:
    mutable Skala seite[3];
    int32_t hinten = 0;
    mutable int32_t vorne = 2;
    mutable std::atomic<int32_t> mitte{1}; // index, 4 while it holds a key the reader has not taken
};

// The bus chord: MIDI notes, or in step-wise mode 60 + root + degree number.
struct BusAkkord {
    int32_t anzahl = 0;
    int32_t oktave = 0;
    int32_t noten[kMaxAkkord] = {};
    bool stufig = false;

    void setze(const uint8_t* n, int k, int okt)
    {
        k = n == nullptr ? 0 : std::clamp(k, 0, kMaxAkkord);
        for (int i = 0; i < k; ++i) noten[i] = n[i];
        oktave = okt;
        anzahl = k;
    }
};

// Cents of a global degree number; negative numbers count down whole periods.
inline double stufeCent(const Skala& s, int d)
{
    const int n = std::max<int>(s.anzahl, 1);
    const int o = int(std::floor(double(d) / n));
    const int i = std::clamp(d - o * n, 0, kMaxStufen - 1);
    return double(o) * s.periode + s.stufe[i];
}

// The global degree nearest to c cents; the lower degree wins a tie, the next
// period's root only when strictly nearer than every degree.
inline int naechsteStufe(const Skala& s, float c)
{
    const int n = std::max<int>(s.anzahl, 1);
    const float o = std::floor(c / s.periode);
    const float r = c - o * s.periode;
    float best = 1e9f;
    int wahl = 0;
    for (int i = 0; i < n && i < kMaxStufen; ++i) {
        const float d = std::fabs(s.stufe[i] - r);
        if (d < best) {
            best = d;
            wahl = i;
        }
    }
    if (std::fabs(s.periode - r) < best) wahl = n;
    return int(o) * n + wahl;
}

// Cents above the root of one bus chord note. A MIDI note is snapped to the
// nearest degree unless it lies more than 50 cents from every degree.
inline double akkTonCent(const Skala& s, bool stufig, int note, int oktave)
{
    if (stufig) {
        const int d = std::max(note - s.grund, 0);
        return double(oktave) * s.periode + stufeCent(s, d);
    }
    const double c = double(note + 12 * oktave - s.grund) * 100.0;
    const double v = stufeCent(s, naechsteStufe(s, float(c)));
    return std::fabs(v - c) > 50.0 ? c : v;
}

// The 65-tap low-pass (cut-off 0.225 of the rate, Kaiser window) that brings
// a voice from 96000 Hz back to 48000 Hz; its delay is 32 input samples.
struct FirTab {
    static constexpr int kTaps = 65;
    float tap[kTaps];

    FirTab()
    {
        auto i0 = [](double y) {
            double summe = 1.0, t = 1.0;
            for (int k = 1; k < 50; ++k) {
                const double q = y / (2.0 * k);
                t *= q * q;
                summe += t;
            }
            return summe;
        };
        constexpr double kBeta = 7.5;
        const double pi = std::acos(-1.0);
        double roh[kTaps];
        double summe = 0.0;
        for (int i = 0; i < kTaps; ++i) {
            const int m = i - 32;
            const double x = 2.0 * i / 64.0 - 1.0;
            const double h = m == 0 ? 0.45 : std::sin(0.45 * pi * m) / (pi * m);
            const double w = i0(kBeta * std::sqrt(std::max(0.0, 1.0 - x * x))) / i0(kBeta);
            roh[i] = h * w;
            summe += roh[i];
        }
        for (int i = 0; i < kTaps; ++i) tap[i] = float(roh[i] / summe);
    }
};

// Built once per process at its first use, read-only afterwards.
inline const float* firTab()
{
    static const FirTab t;
    return t.tap;
}

} // namespace snarel
