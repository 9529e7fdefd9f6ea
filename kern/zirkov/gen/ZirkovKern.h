// The Zirkov per-sample sound kernel: eight drum voices started from hit
// records in a shared ring, a stereo comb/allpass reverb, a look-ahead
// limiter and a soft clipper. One stereo frame per tick at 48000 Hz.
#pragma once

#include <atomic>
#include <cstdint>

namespace qivtarn::zkgen {

constexpr int kSatzLaenge = 52;
constexpr int kSaetze = 128;
constexpr int kRingLaenge = kSatzLaenge * kSaetze; // 6656
constexpr int kStimmen = 8;
constexpr int kStimmFelder = 152;
constexpr int kPuffer = 16;
constexpr int kKammSpeicher = 8192;
constexpr int kAllpassSpeicher = 4096;
constexpr int kVorschauSpeicher = 2048;
constexpr int kVorschau = 288;
constexpr int kMaxLaenge = 288000;

// Voice fields; record field k lives in voice field 10 + k.
enum Feld : int {
    AKTIV = 0, ALTER = 1, LAENGE = 2, ANSCHLAG = 3, DRIVE_NORM = 4,
    D_KOERPER = 62, D_ZWEITER = 63, D_SWEEP = 64, D_INDEX = 65, D_RAUSCH = 66, D_METALL = 67,
    D_BURST = 68,
    PH_MOD = 70, PH_TRAEGER = 71, PH_ZWEITER = 72,
    E_SWEEP = 73, E_INDEX = 74, E_KOERPER = 75, E_ZWEITER = 76,
    MOD1 = 77, MOD2 = 78, E_RAUSCH = 79,
    KL_NAECHSTE = 80, KL_INDEX = 81, KL_HUELLE = 82, KL_LETZTE = 83,
    E_METALL = 84, DC_EIN = 85, DC_AUS = 86,
    PH_METALL = 88, BURST_ZEIT = 94, BURST_AMP = 102,
    PAN_L = 110, PAN_R = 111,
    FILTER = 112, // six sections of a1, a2, a3, k, ic1, ic2
    KOPF_POS = 148
};

// Filter sections in the voice.
enum Filter : int { F_RBAND = 0, F_RHOCH = 1, F_MBAND1 = 2, F_MBAND2 = 3, F_MHOCH = 4, F_KLICK = 5 };

struct Kern {
    uint32_t rausch = 2463534242u;
    // The engine's ring; times (value 0 of each record) are read with
    // acquire so that a record's fields are complete when its time shows.
    const std::atomic<float>* ring = nullptr;
    int64_t ringLaenge = kRingLaenge;
    const float* puffer[kPuffer] = {};
    int64_t pufferLaenge[kPuffer] = {};

    // --- inputs, written by the engine before every block
    double gainDb = -2, hall = 0.35, laeuft = 0, tempo = 120, beatEin = 0, resetEin = 0;

    // --- clock and ring
    double beat = 0, letzterBeat = -999, letzterReset = 0, leseIndex = 0, stehlen = 0, hallZaehler = 0;

    double eingerichtet = 0, dcKoef = 0, hallLp = 0, hallKoef = 0;

    // --- limiter
    double limBlock = 0, limZustand = 1, limAus = 1, limHalt = -1, limSchritt = 1, limZiel = 1,
           limSchreib = 0;

    double stimme[kStimmen][kStimmFelder] = {};

    double kamm[8][kKammSpeicher] = {};
    double kammFb[8] = {};
    double kammLaenge[8] = {};
    double allpass[4][kAllpassSpeicher] = {};
    double allpassLaenge[4] = {};
    double vorschau[2][kVorschauSpeicher] = {};

    void tick(double* aus);

    // Rest: without a voice and once the reverb and look-ahead memory hold
    // only values under 1e-33 (cleared then), a tick moves only the clock,
    // the ring, the positions and the limiter. Tests switch it off.
    bool ruhePfad = true;
    bool ruhend = false;
    int64_t leise = kKammSpeicher; // ticks in a row that left the memory under the floor
    uint64_t ruheTicks = 0;
    static constexpr double kRuheSpur = 1e-33;
    // The only part a clear request empties.
    void stimmenLeeren();

private:
    void begrenzer(double p);
    void ruhe(double* aus);
};

} // namespace qivtarn::zkgen
