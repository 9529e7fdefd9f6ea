// Windowed-sinc sample-rate converter for one direction (host rate <-> 48000 Hz).
// No JUCE: the device processor, tests and benchmarks use it directly.
//
// Use:
//     Resampler r;
//     r.init(512, 44100.0, 48000.0);          // prepare: allocates the table and history
//     int k = r.push(inL, inR, n, outL, outR, maxOut);   // audio thread: no allocation
//
// The filter is a Kaiser window (beta 9) over a sinc low-pass with unit gain at
// 0 Hz, cut off at 0.95 of the lower Nyquist frequency, tabulated with 512
// entries per input sample and read with linear interpolation; each output frame
// sums the 2 * halb input frames inside the window.
#pragma once

#include <cstdint>
#include <vector>

namespace qivvst {

class Resampler {
public:
    // Builds the filter table and empties the history. block: the largest input
    // block push() is given. Rates that are not finite and positive count as 48000;
    // ratios beyond 1:256 are limited to it.
    // zeilenErlaubt = false always interpolates the table per frame (for tests).
    void init(int block, double inputRate, double outputRate, bool zeilenErlaubt = true);

    // Consumes all n input frames and writes as many output frames as the history
    // allows, at most maxOut; returns how many it wrote. Input that cannot be taken
    // because maxOut is too small for it is dropped rather than looped on.
    int push(const float* left, const float* right, int n, float* outLeft, float* outRight, int maxOut);

    // Zeroes the history; the read position returns to the start.
    void reset();

    // At most this many output frames come out of the next push of m input frames.
    int hoechstensAus(int m) const;

    double verhaeltnis = 1.0;   // input rate / output rate
    double pos = 0.0;           // read position in the history, input samples
    double schnitt = 0.95;      // cut-off as a fraction of the input Nyquist frequency
    int32_t halb = 0;           // filter half-length in input samples
    int32_t fuellung = 0;       // valid input samples in the history
    int32_t block = 0;
    std::vector<float> tabelle; // 512 entries per input sample
    std::vector<float> verlaufL, verlaufR;

    // Uses the plain x86-64 build of the inner loop even where AVX2 is there
    // (tests compare the two).
    void ohneAvx() { mitAvx = false; }

    // Read phases with ready coefficients; 0 when every frame interpolates.
    int32_t phasenPeriode() const { return periode; }

    // Modified Bessel function of the first kind, order 0 (40-term series).
    static double besselI0(double z);

private:
    using FrameFn = void (*)(const float* hl, const float* hr, const float* zeile, int taps, float f, float& ol,
                             float& orr);
    using DotFn = void (*)(const float* hl, const float* hr, const float* g, int taps, float& ol, float& orr);
    template <DotFn DOT, FrameFn FRAME>
    int schieben(const float* left, const float* right, int n, float* outLeft, float* outRight, int maxOut);
    int schiebenAvx(const float* left, const float* right, int n, float* outLeft, float* outRight, int maxOut);
    static bool avxDa();
    bool mitAvx = false;

    // The table rearranged by phase: for each of the 513 phases (and one more)
    // the taps in order, so one output frame reads two adjacent rows instead of
    // striding through the table.
    int32_t taps = 0;
    std::vector<float> phasen;
    // For rates in a whole-number ratio: the coefficients of each of the
    // `periode` read phases (0 when the ratio has no short period).
    int32_t periode = 0;
    int32_t schrittGanz = 0, schrittRest = 0; // one output frame's move: whole and periode-th parts
    std::vector<float> zeilen;
};

} // namespace qivvst
