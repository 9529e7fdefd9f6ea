// The Ruckvel kernel as it was while its lines' saturation took the
// library's expm1, kept to compare renders with.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qivtarn::rkgen_vorher {

constexpr int kEingaenge = 31;
constexpr int kLinienMax = 16;
constexpr int kGlatt = 22;

// Buffer regions (start in doubles; every region is a ring of its length).
constexpr int64_t kLinienLaenge = 131072;
constexpr int64_t kVorLaenge = 65536;
constexpr int64_t kRingLaenge = 4096;
constexpr int64_t kAllpassLaenge = 2048;
constexpr int64_t kVorL = 2097152;
constexpr int64_t kVorR = 2162688;
constexpr int64_t kShiftA = 2228224;
constexpr int64_t kShimL = 2293760;
constexpr int64_t kShimR = 2297856;
constexpr int64_t kAllpass = 2301952;
constexpr int64_t kShiftB = 2318336;
constexpr int64_t kPufferLaenge = 2383872;

// One delay line's running state.
struct Linie {
    double daempf;      // damping low-pass
    double dcEin;       // DC blocker, last input
    double dcAus;       // DC blocker, last output
    double rectA;       // first stage, rectifier's last input
    double ringA;       // first stage, ring phase
    double shiftA;      // first stage, shift phase
    double modPhase;    // modulation LFO phase
    double rectB;       // second stage, rectifier's last input
    double rectBTief;   // second stage, the rectifier's high-pass state
    double ringB;       // second stage, ring phase
    double shiftB;      // second stage, shift phase
};

struct Kern {
    // --- inputs, slots 0 .. 30 (slot 19 unused), written by the engine
    double mode = 0, amount = 50, mode2 = 0, amount2 = 50, ring_hz = 220, ring_hz2 = 220, shape = 50,
           shift = 12, matrix = 0, wet = 100, size = 60, decay = 50, tone = 60, predelay = 10, width = 100,
           moddepth = 20, freeze = 0, gain = 0, limit = 0, frei19 = 0, lines = 1, lfo_rate = 40,
           lfo_depth = 0, lfo_target = 1, shimmer = 0, shim_st = 0, duck = 0, duck_rel = 300,
           diffusion = 0, lowcut = 20, highcut = 20000;

    // --- state
    double gestartet = 0;
    double posLinie = 0, posVor = 0, posRing = 0;
    // smoothed inputs, in the order of kGlattSlot
    double glatt[kGlatt] = {};
    double lfoPhase = 0, shimPhase = 0;
    double letztL = 0, letztR = 0;
    double posDiff = 0;
    double huelle = 0;
    double filt[8] = {};
    Linie linie[kLinienMax] = {};
    // Zeros written in a row to each line's ring; a whole ring's worth means
    // the line is silent throughout.
    int64_t stillLinie[kLinienMax] = {};

    double* puffer = nullptr;
    int64_t pufferLaenge = kPufferLaenge;

    // Set by tick: a reset of an untouched kernel need not clear the buffer.
    bool beruehrt = false;

    // Per-frame values cached while their inputs stay the same.
    struct Merker {
        double fuerGain = -1e300, G = 1;
        double fuerLfoRate = -1e300, fL = 0;
        double fuerShift = -1e300, shiftInc = 0;
        double fuerTone = -1e300, aD = 0;
        double fuerDecay = -1e300, rt = 0;
        double fuerShimSt = -1e300, shimInc = 0;
        double fuerDuckRel = -1e300, kR = 0;
        double fuerLow = -1e300, aLo = 0;
        double fuerHigh = -1e300, aHi = 0;
        double fuerL[kLinienMax], fuerRt[kLinienMax], fuerF[kLinienMax], g[kLinienMax];
        // The size, decay and freeze all of the first fuerN lines were last
        // worked out for (0: none).
        double fuerZ = -1e300, fuerRtAlle = -1e300, fuerFAlle = -1e300;
        int fuerN = 0;
    } merk;

    Kern();
    ~Kern();
    Kern(const Kern&) = delete;
    Kern& operator=(const Kern&) = delete;

    // The address of input slot k (0 .. 30); null outside.
    double* zeiger(int k);
    // Running state back to its constructor values, the buffer zeroed.
    void zuruecksetzen();
    void tick(const double* in, double* out);
    // The tick's body, built once for the baseline and once for AVX2 (the
    // same bits: the file is built without contracted multiply-adds).
    using Ausfuehrung = void (*)(Kern&, const double* in, double* out);
    // Empty: the tick chosen for this CPU; the tests set the baseline's.
    Ausfuehrung ausfuehren = nullptr;
    static Ausfuehrung basis();
    template <int Variante>
    void rumpf(const double* in, double* out);

private:
    void startwerte();
};

} // namespace qivtarn::rkgen_vorher
