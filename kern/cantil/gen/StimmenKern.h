// The Cantil voice bank: N sample-playback voices, each playing one take of
// the set's mono audio, transposed, with an ADSR envelope, a state-variable
// filter the envelope can move, balance pan and a grain sustain (four Hann
// grains re-reading the sustain region at correlation-chosen period
// multiples). Voices start delayed, at a level, backwards or once, fade in
// against a partner voice with a correlation-compensated crossfade, and fade
// out on request.
//
// The kernel knows nothing of notes or sets: per voice it reads its row of
// the layer input block on every tick; what all voices share are plain
// fields. 48000 Hz, doubles, no allocation, no lock, never fails.
#pragma once

#include <cstdint>

namespace qivtarn::ctgen {

// Layer input block: 33 rows of 32 floats; rows 0 .. 31 are voice rows, the
// first value of row 32 is the bank's idle flag.
constexpr int kZeilenBreite = 32;
constexpr int kEingabeWerte = 1056;
constexpr int kRuheFlagge = 1024;

// Slots of a voice input row.
enum : int {
    E_TONSTART = 0, E_TONLAENGE = 1, E_HALTESTART = 2, E_HALBTOENE = 3, E_STIMMPEGEL = 4, E_GATE = 5,
    E_VERZOEGERUNG = 6, E_PERIODE = 7, E_DRIFT = 8, E_PAN = 9, E_RUECKWAERTS = 10, E_VERSATZ = 11,
    E_EINBLEND = 12, E_STARTPEGEL = 13, E_EINMAL = 14, E_SAAT = 15, E_AUSBLENDMS = 16, E_AUSBLENDZAEHLER = 17,
    E_PARTNER = 18, E_ENDBLEND = 19, E_STARTZAEHLER = 31
};

// The 52 state doubles of a voice, in their order.
enum : int {
    S_AKTIV = 0, S_POS = 1, S_STARTZ = 2, S_PEGEL = 3, S_STUFE = 4, S_F1 = 5, S_F2 = 6, S_TONSTART = 7,
    S_TONLAENGE = 8, S_HALTESTART = 9, S_VERHAELTNIS = 10, S_GAIN = 11, S_NEUSTART = 12, S_DRIFTTIEFE = 13,
    S_KORNMODUS = 14, S_KORNUHR = 15, S_ZYKLUS = 16, S_PERIODE = 17, S_ANKER = 18, S_KORN0 = 19,
    S_WARTEN = 23, S_PERIODEN = 24, S_KORNLEISTUNG = 25, S_KORREKTUR = 26, S_SUMMENLEISTUNG = 27,
    S_SCHLICHTPOS = 28, S_SCHLICHTLEISTUNG = 29, S_KORNLANGSAM = 30, S_DRIFT = 31, S_EIN = 32,
    S_EINSCHRITT = 33, S_LINKS = 34, S_RECHTS = 35, S_AUSSCHRITT = 36, S_AUS = 37, S_AUSZ = 38,
    S_ZUFALL = 39, S_RUECK = 40, S_EINMAL = 41, S_PARTNER = 42, S_KREUZ = 43, S_LETZTES = 44,
    S_PARTNERLEISTUNG = 45, S_EIGENLEISTUNG = 46, S_XKORREKTUR = 47, S_POLARITAET = 48, S_HALTEN = 49,
    S_ENDBLEND = 50, S_KORREKTURZIEL = 51, kStimmFelder = 52
};

template <int N>
struct StimmenKern {
    static_assert(N > 0 && N <= 32, "a bank has at most the 32 rows of its input block");
    static constexpr int kStimmen = N;

    // --- fields, written by the engine between ticks
    const float* audio = nullptr;
    int64_t audioLaenge = 0;
    const float* eingabe = nullptr;
    int64_t eingabeLaenge = 0;
    double attack = 0;
    double decay = 800;
    double sustain = 0.85;
    double release = 900;
    double ftype = 0;
    double cutoff = 12000;
    double reso = 0.1;
    double envamt = 0;
    double quellRate = 48000;
    double zyklusMs = 60;

    // --- state
    double tonGlatt = 0;
    double tonGestartet = 0;
    double schrittZaehler = 0;
    double st[N * kStimmFelder] = {};

    StimmenKern();
    void reset();
    // out[0] left, out[1] right, out[2] the number of voices that sounded.
    void tick(double* out) { lauf(*this, out); }
    // True when the bank is idle or no voice sounds and none is asked to
    // start: a tick then gives silence and moves only the cutoff glide and
    // the step counter, which ruhe(n) moves by n ticks.
    bool ruhend() const;
    void ruhe(int n) { ruheLauf(*this, n); }
    template <bool V3>
    void ruheRumpf(int n);

    // The tick's body, built once per instruction set.
    template <bool V3>
    void rumpf(double* out);

private:
    // The tick built for the CPU at hand.
    void (*lauf)(StimmenKern&, double*) = nullptr;
    void (*ruheLauf)(StimmenKern&, int) = nullptr;
    // Derived from the fields; recomputed only when they change.
    double mA = -1, mD = -1, mR = -1, attackSchritt = 0, decayKoeff = 0, releaseFaktor = 0;
    double mTon = -1e300, g0 = 0;
};

extern template struct StimmenKern<32>;
extern template struct StimmenKern<16>;

} // namespace qivtarn::ctgen
