// The Drubb per-sample kernel: one monophonic bass voice (morphing oscillator,
// sub, phase-modulation operator, noise burst, click), a 12/24 dB
// state-variable low-pass, drive, console saturation, six LFOs and a widener
// for the upper band. One stereo frame per tick at 48000 Hz, double precision.
#pragma once

#include "GenKern.h"

#include <cstdint>

namespace qivtarn::drubbgen {

// Parameter inputs in table order (one double per row).
enum Eingang : int {
    y_pitch = 0, y_keytrk, y_bend, y_bendt, y_decay, y_sustain, y_release, y_glide, y_shape, y_body,
    y_sub, y_fmfreq, y_fmamt, y_fmfb, y_fmatk, y_fmdec, y_nlvl, y_natk, y_ndec, y_nfilt,
    y_nreso, y_nmode, y_clvl, y_cllen, y_cut, y_res, y_fenv, y_fdec, y_drive, y_console,
    y_out, yv_bend, yv_decay, yv_shape, yv_cut, yv_fmamt, yv_nlvl, yv_clvl, yv_drive, yv_out,
    l1_rate = 40, // LFO n: 40 + 7 (n - 1) + one of the offsets below
    y_fmkeytrk = 82, y_slope, y_width,
    kAnzahlEingaenge = 85
};
enum LfoFeld : int { L_RATE = 0, L_SYNC, L_DIV, L_FORM, L_DEPTH, L_TGT, L_RTG };

constexpr int kVerzoegerung = 4096;

// Caches one exp-like result per call site; a pure shortcut, never part of
// what the kernel computes.
struct Merk {
    double arg;
    double wert;
    bool gueltig;
};

struct Kern {
    uint32_t seed = 12345;
    double in[kAnzahlEingaenge];
    // Note inputs, written by the engine.
    double presetGen, trigger, gate, velocity, pitch, glide, tempo;
    // State.
    double init, gesehenGen, gesehenTrig, latchVel, curPitch, pitchInit, penv;
    double amp, ampStufe, fenv, fm, fmStufe, nz, nzStufe, clk, clkPhase;
    double phase, subPhase, fmPhase, fmLetzt;
    double f1s1, f1s2, ns1, ns2, dcEin, dcAus, f2s1, f2s2;
    double wHp, wEin, wLp, wPos;
    struct Lfo {
        double phase, shVor, shJetzt, glatt, hist[4];
    } lfo[6];
    double teilung[20];
    double verz[kVerzoegerung];

    // Resting (not part of the signal flow): watches what reaches the
    // output memories so that a silent voice can sleep.
    gen::StilleWaechter waechter{432};
    bool ruhig;
    bool schlaeft;
    Merk mGlide, mPenv, mAmpD, mAmpR, mFenv, mFmD, mNzD, mClk, mOut, mNg, mTon, mCut, mG;
    bool fmOffen;
    double fmOffenPhase;
    // What the LFOs derive from their inputs and the tempo (increment,
    // form, target or -1), kept while the bits of those stand.
    struct LfoPlan {
        double schluessel[6 * 7 + 1];
        double inc[6];
        int form[6], ziel[6];
    } lfoPlan;
    bool lfoPlanGueltig = false;
    static constexpr int kLfoRing = 4096;
    int32_t lfoAufschub[6];
    int32_t ringPos;
    double lfoRing[6][kLfoRing];
    void holeNach(int l);

    // Writes the initial state and inputs: parameters from `vorgabe` (already
    // divided by 100 where the table says so).
    void anfang(const double* vorgabe);
    void tick(double* out);
    // The tick's body, built once for the baseline and once for AVX2 (the
    // same bits: the file is built without contracted multiply-adds).
    using Ausfuehrung = void (*)(Kern&, double* out);
    // Empty: the tick chosen for this CPU; the tests set the baseline's.
    Ausfuehrung ausfuehren = nullptr;
    static Ausfuehrung basis();
    // n ticks in one call: left and right into L and R, cut, damping and
    // slope into the side arrays where cut is given. The same as n ticks.
    void ticks(int n, float* L, float* R, float* cut = nullptr, float* damp = nullptr, float* slope = nullptr);

    // The LFOs' sine of 2 pi p, one phase at a time and four side by side
    // (a tick forms the six together; the two give the same bits).
    static double lfoSinus(double p);
    static void lfoSinusVier(const double* p, double* aus);

    // True when nothing sounds and nothing can start without an input change.
    bool kannRuhen() const;
    // Advances a sleeping voice by n samples: LFOs, noise seed, glide,
    // envelopes and phases exactly as tick would; optional side outputs.
    void ruhe(int n, float* cut = nullptr, float* damp = nullptr, float* slope = nullptr);
};

} // namespace qivtarn::drubbgen
