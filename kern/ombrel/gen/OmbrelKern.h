// The Ombrel per-sample kernel: four drone swarms, two buzz voices, two
// keyboard tones, two saturating filters, drive, two effect slots and the
// output stage. One stereo frame per tick at 48000 Hz, double precision.
// The structure is about 5.5 MB (effect memory): keep it on the heap.
#pragma once

#include "GenKern.h"

#include <cmath>
#include <cstdint>

namespace qivtarn::obgen {

constexpr int kBlock = 96;        // doubles per voice block
constexpr int kFxHaelfte = 344273; // effect memory per slot
constexpr int kRegister = 64;     // effect registers per slot

// Places inside a voice block.
enum BlockPlatz : int {
    B_PHASE = 0, B_DRIFT = 5, B_ZIEL = 10, B_COUNT = 15, B_LETZT = 20,
    B_STUFE = 25, B_WERT, B_LOOP, B_TOR, B_PEGEL, B_PAN, B_OSZ, B_SUB, B_GLEIT, B_ONC, B_TON,
    B_HIST = 36, B_MODQ = 55
};

// A function value kept with the bits of its argument and formed again only
// when they change: a settled control costs a compare, and the value is the
// function's own. Until the first argument it holds the bits of a signalling
// NaN, which no arithmetic yields and no input carries.
struct Merker {
    uint64_t bits = 0x7ff0dead00000001u;
    double wert = 0;

    template <class F>
    double operator()(double x, F f)
    {
        uint64_t b;
        __builtin_memcpy(&b, &x, sizeof b);
        if (b != bits) setze(x, f(x));
        return wert;
    }
    void setze(double x, double w)
    {
        __builtin_memcpy(&bits, &x, sizeof bits);
        wert = w;
    }
};

struct Kern {
    uint32_t zufall = 1;

    // --- inputs: swarms (tune 1..5, mute, mod, sag, mod source, mod amount, release, hold, level, pan)
    double s1t1 = 37.9, s1t2 = 42.6, s1t3 = 53, s1t4 = 74.4, s1t5 = 75.8;
    double s1mu = 0, s1mo = 31, s1sag = 0, s1ms = 0, s1ma = 0, s1rel = 2500, s1hold = 1, s1lev = 0.7, s1pan = -0.6;
    double s2t1 = 41.2, s2t2 = 61.8, s2t3 = 82.7, s2t4 = 124.3, s2t5 = 125.4;
    double s2mu = 0, s2mo = 31, s2sag = 0, s2ms = 0, s2ma = 0, s2rel = 2500, s2hold = 0, s2lev = 0.7, s2pan = 0.6;
    double s3t1 = 66.6, s3t2 = 97.1, s3t3 = 133.3, s3t4 = 199.9, s3t5 = 201.2;
    double s3mu = 0, s3mo = 31, s3sag = 0, s3ms = 0, s3ma = 0, s3rel = 2500, s3hold = 0, s3lev = 0.7, s3pan = -0.2;
    double s4t1 = 35.6, s4t2 = 71.3, s4t3 = 142, s4t4 = 213.5, s4t5 = 284.7;
    double s4mu = 0, s4mo = 31, s4sag = 0, s4ms = 0, s4ma = 0, s4rel = 2500, s4hold = 0, s4lev = 0.7, s4pan = 0.2;
    double sattk = 1800, drift = 0.12;
    // buzz voices
    double b1rate = 0.35, b1rr = 0, b1pit = 12, b1pr = 0, b1fm = 0, b1am = 1, b1hold = 0, b1lev = 0.5;
    double b2rate = 0.5, b2rr = 0, b2pit = 19, b2pr = 0, b2fm = 0, b2am = 1, b2hold = 0, b2lev = 0.5;
    double bnoi = 0, bpan = 0.3, tsub = 0, batk = 40, brel = 600;
    // tones
    double t1wave = 1, t1shape = 0.5, t1oct = 0, t1tune = 0, t1fm = 0, t1hold = 0, t1lev = 0.6, t1pan = -0.25;
    double t2wave = 1, t2shape = 0.5, t2oct = 0, t2tune = 0, t2fm = 0, t2hold = 0, t2lev = 0.6, t2pan = 0.25;
    double tfmsrc = 2, tfmmode = 1, tsync = 0, txmod = 0;
    double tatt = 8, tdec = 600, tsus = 0.7, trel = 400, tloop = 0;
    double tkey = 0, tsplit = 60, tglide = 0, tvel = 0.5;
    double tkeys = 0;
    // filters, drive, effects
    double flf = 450, flr = 0.25, flm = 0, frf = 520, frr = 0.25, frm = 0, flink = 0;
    double drgain = 0, drdirt = 0.5;
    double fxl = 0, fxr = 0, fxp1 = 0.5, fxp2 = 0.5, fxp3 = 0.5, fxmix = 0.3, fxlev = 1;
    // control layer
    double light = 0, l1rate = 0.12, l1shape = 1, l2rate = 4, l2shape = 1, r1clk = 0, r2clk = 2, stkx = 0, stky = 0;
    double sv1 = 0.2, sv2 = 0.55, sv3 = 0.35, sv4 = 0.8, sv5 = 0.5, sgate = 31, sstages = 2, srate = 5, srun = 0,
           strig = 0;
    double m1src = 0, m1dst = 0, m1amt = 0, m2src = 0, m2dst = 0, m2amt = 0, m3src = 0, m3dst = 0, m3amt = 0;
    double m4src = 0, m4dst = 0, m4amt = 0, m5src = 0, m5dst = 0, m5amt = 0, m6src = 0, m6dst = 0, m6amt = 0;
    double gain = -10;
    double follow = 1;
    double bfmd = 5.9, b2noi = 0, b2atk = 40, b2rel = 600, b2fmd = 5.9, b1pan = 0, b2pan = 0;
    double t2att = 8, t2dec = 600, t2sus = 0.7, t2rel = 400;
    double stkxo = 0, stkyo = 0, pulse = 2;
    double xlev = 0, xpan = 0, plev = 0, ppan = 0, pgain = 12, fatk = 5, frel = 200, pthr = 0.2;
    double kvs = 5, kvd = 0, kvl = 0, kvp = 0, kpm = 0, kpr = 100, kpf = 400;
    double s1wave = 0, s1oct = 0, s2wave = 0, s2oct = 0, s3wave = 0, s3oct = 0, s4wave = 0, s4oct = 0;
    double b1wave = 0, b1oct = 0, b2wave = 0, b2oct = 0;
    // per-block controls from the engine
    double press = 0, wheel = 0, tempo = 120, beat = 0, playing = 0, bend = 0;
    double gate1 = 0, gate2 = 0, gate3 = 0, gate4 = 0, gate5 = 0, gate6 = 0, gate7 = 0, gate8 = 0;
    double vf7 = 0, vg7 = 1, onc7 = 0;
    double vf8 = 0, vg8 = 1, onc8 = 0;

    // --- state
    double init = 0, cGlatt = 0, dcPol = 0, cDrift = 0;
    // smoothed controls
    double gCutL = 0, gCutR = 0, gResL = 0, gResR = 0, gGain = 0, gDrive = 0, gDirt = 0, gMix = 0, gFxLev = 0,
           gLight = 0, gP1 = 0, gP2 = 0, gP3 = 0;
    double dcX[2]{}, dcY[2]{}, drU[2]{};
    // control layer
    double buzzRateAlt = 0;
    double folger = 0, tor = 0, preamp = 0, pulsPhase = 0;
    double lfoPhase[2]{}, lfoWert[2]{}, modPhase[2]{};
    double schrittPos = 0, schrittBeat = 0, schrittBeatAlt = 0, schrittPegel = 0, schrittK = 0, schrittWert = 0,
           schrittTor = 0;
    double zufHalt[2]{}, zufWert[2]{};
    double oncSumme = 0, notenZeit = 0, vibPhase = 0, vibrato = 0;
    double pressWert = 0, pressSteigt = 0;
    double schrittLaenge[12]{};
    // voices: swarms 1-4, buzz 1-2, tones 1-2
    double vb[8][kBlock]{};
    double mod[24]{};
    double quelle[32]{};
    double sync[6]{}; // per sub-step of tone 2: wrapped, phase, increment
    // filters, drive, effects
    double filt[2][2]{};
    double nachDrive[2]{};
    double fxReg[2 * kRegister]{};
    double fxSpeicher[2 * kFxHaelfte]{};
    // function values of slowly moving arguments, kept (see Merker)
    Merker mBuzzRate[2], mPanC[8], mPanS[8], mVerhaeltnis[4][5], mBuzzVersatz[2], mTon[2], mTonFm[2], mFilterG[2],
        mKv, mLogcosh[2], mGain;
    // the same for the effect programs: per slot, one per place in a program
    Merker mFx[2][16];
    // per voice: 1 while its decimator history went unfilled (closed voice)
    double verlaufAlt[8]{};

    // The engine counts the blocks whose inputs it wrote; while the count
    // stands, what a tick derives from the parameter inputs alone is kept in
    // the plan. A count of 0 (a caller that writes inputs between any two
    // ticks) derives it every tick.
    double eingabeStand = 0;
    double planStand = 0;
    struct Plan {
        int trig, N, srun, srate, sgate, rclk[2], kpm, tfm;
        int mQuelle[6], mZiel[6]; // source index, or -1 for a slot that is off
        int swMo[4], swMu[4], swWelle[4], swQuelle[4];
        double swMj[4][5]; // 1 for a partial drift and modulation reach, else 0
        int bzWelle[2], tnWelle[2];
        double modBasis[2], bzBasis[2], bzTon[2], bzPan[2], tnO[2];
        bool tonKopplung; // tone 1 synced to tone 2, or tone 2 cross-modulated by tone 1
        double tiefe, pgain, folger[2], ppanC, ppanS, freigabe[8], tonAbfall[2], gleit, stick[2], cut[2];
    } plan{};
    void planen();

    // Computes one frame; out gets left, right, left cutoff (log2 Hz),
    // sounding-voice mask, 0.
    void tick(double inLeft, double inRight, double* out) { (ausfuehren ? ausfuehren : gewaehlt())(*this, inLeft, inRight, out); }

    // The tick as built for one instruction set (the baseline, AVX2, AVX-512;
    // all round alike, since none contracts multiply-adds); empty: the one
    // chosen for this CPU. Tests set the baseline to compare the two.
    using Ausfuehrung = void (*)(Kern&, double, double, double*);
    Ausfuehrung ausfuehren = nullptr;
    static Ausfuehrung basis();
    static Ausfuehrung gewaehlt();
    // n frames without input, left and right into L and R; out gets the
    // last frame's five values. The same as n ticks; with the tick chosen
    // for this CPU they run in one call.
    void ticks(int n, float* L, float* R, double* out);
    template <bool Vektor>
    void rumpf(double inLeft, double inRight, double* out);

    // One draw of the shared generator, in [-1, 1).
    double ziehe()
    {
        zufall = zufall * 1664525u + 1013904223u;
        return double(zufall) * (1.0 / 2147483648.0) - 1.0;
    }
};

// Soft limiter: above 0.6 the peaks bend toward a ceiling of 0.8913, just
// below -1 dBFS.
inline double weichBegrenzt(double v)
{
    const double a = v < 0 ? -v : v;
    if (a <= 0.6) return v;
    const double y = 0.6 + 0.2913 * std::tanh((a - 0.6) / 0.2913);
    return v < 0 ? -y : y;
}

// Memory length a program uses in its slot's half (what a switch clears).
int fxLaenge(int programm);

} // namespace qivtarn::obgen

namespace qivtarn::obgen {
// Wet signal of program prog (1..51) in slot s for dry input x; programs
// without an algorithm yet give 0.
double fxNass(Kern& k, int s, int prog, double x, double p1, double p2, double p3);
// Programs 13 to 51: the configurable bank chain; 0 for anything else.
double fxBank(Kern& k, int s, int prog, double x, double p1, double p2, double p3);
} // namespace qivtarn::obgen
