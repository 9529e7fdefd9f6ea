// The Hazz per-sample kernel: a spectral tracker. Once per hop of 1024
// samples it captures the last 4096 input samples and spreads a windowed FFT
// and its peak picking over the following samples; a 293-step tracking cycle
// matches the peaks to 64 persistent tracks, lets unmatched ones decay (Freeze),
// snaps them to the grid, merges tracks on one grid degree and keeps the
// strongest (Density); two tracks per sample get their glide, amplitude and
// rotation updates; a bank of complex rotators resynthesises them. Every
// machine does a bounded slice of work per sample, so no sample is expensive.
// 48000 Hz, double precision, a plain record without allocation.
#pragma once

#include <cstdint>

namespace qivtarn::hzgen {

constexpr int kFenster = 4096;       // FFT size
constexpr int kBins = 2049;          // bins 0 .. 2048
constexpr int kRing = 8192;          // mono input ring
constexpr int kHop = 1024;
constexpr int kKandidatenMax = 1000;
constexpr int kSpuren = 64;          // tracks, and selected peaks
constexpr int kSkalaMax = 128;       // scale steps
constexpr int kSpalten = 96;         // display spectrum columns
constexpr int kZyklus = 293;         // tracking steps per cycle
constexpr int kAnzeige = 358;

// Display layout.
constexpr int kAnzeigeAktiv = 0;
constexpr int kAnzeigeSpur = 1;      // 1 + 3j: pitch, 2 + 3j: level, 3 + 3j: target
constexpr int kAnzeigeFrei = 193;    // 193 + j: analysed pitch
constexpr int kAnzeigeGefroren = 257;
constexpr int kAnzeigeAktivitaet = 258;
constexpr int kAnzeigeSpektrum = 260;
constexpr int kAnzeigePeakEin = 356;
constexpr int kAnzeigePeakNass = 357;

// Analysis states.
enum : int32_t { Ruhe = 0, Betraege = 1, Maxima = 2, Auswahl = 3, Interpolation = 4 };

struct Kandidat {
    int32_t bin;
    double mag, re, im;
};

struct Gewaehlt {
    int32_t kandidat;
    double mag;
};

struct Kern {
    // --- inputs, written by the engine between ticks
    double frost, raster, glide, mix, rasterRevision, nebel, dichte, lock, pegel, hold, octave, grundCent,
        tremoloBasis;
    // Scale: step count, period, then the steps in cents above the root (the period last).
    float skala[2 + kSkalaMax];

    // --- tables, built on the first tick after a reset
    double tabellenFertig;
    double fenster[kFenster];
    int32_t bitrev[kFenster];
    double twRe[kFenster / 2], twIm[kFenster / 2];
    int32_t stufeHalb[12], stufeSchritt[12];
    double stufeKehr[12];
    int32_t spalteVon[kSpalten], spalteBis[kSpalten];

    // --- analysis
    double ring[kRing];
    double fftRe[kFenster], fftIm[kFenster];
    double mag[kBins];
    Kandidat kand[kKandidatenMax];
    Gewaehlt gewaehlt[kSpuren];
    double peakFreq[kSpuren], peakAmp[kSpuren], peakPhase[kSpuren];

    int32_t schreibIndex, hopPos, analyseLaeuft, analyseSchritt, frameStart, analyseZustand, unterIndex;
    int32_t kandAnzahl, auswahlPos, auswahlAnzahl;
    double groessterBetrag, schwelle;
    int32_t frameBereit;   // peaks + 1, 0 = none
    int32_t frameAlter;    // samples since capture when the frame became ready

    // --- tracking cycle
    int32_t verfolgSchritt; // 0 idle, else the step about to run + 1
    int32_t zyklusPeaks;    // peaks the cycle takes from its frame
    int32_t zyklusSeit;     // samples since the cycle's frame was captured
    int32_t gefroren, gefrorenMerker;
    double zerfall;         // per-hop decay factor of unmeasured amplitudes
    double groessteAmp;
    double behalten;        // tracks to keep
    double keptEnergie, totalEnergie;
    int32_t aktivAnzahl;

    // --- tracks
    uint8_t aktiv[kSpuren], beansprucht[kSpuren], phaseGueltig[kSpuren], neu[kSpuren], klingt[kSpuren];
    int32_t alter[kSpuren], grad[kSpuren];
    double freq[kSpuren], amp[kSpuren], gemessen[kSpuren], letztePhase[kSpuren];
    double tonhoehe[kSpuren], freiGlatt[kSpuren], ziel[kSpuren], abstand[kSpuren], revisionGesehen[kSpuren];
    double stufe1[kSpuren], stufe2[kSpuren], mergeGain[kSpuren], mergeGlatt[kSpuren];
    double effAmp[kSpuren], dichteGewicht[kSpuren];
    double ampZiel[kSpuren], ampJetzt[kSpuren], ampSchritt[kSpuren];
    double x[kSpuren], y[kSpuren], rotC[kSpuren], rotS[kSpuren];
    double stereoC[kSpuren], stereoS[kSpuren];
    double tremRate[kSpuren], tremPhase[kSpuren];
    double obX[kSpuren], obY[kSpuren], obC[kSpuren], obS[kSpuren]; // upper side rotator
    double unX[kSpuren], unY[kSpuren], unC[kSpuren], unS[kSpuren]; // lower side rotator

    // --- counters and smoothers
    int32_t aktivCountdown, spektrumGeloescht, pegelGeloescht, updateZaehler;
    double octaveGlatt, rasterGlatt, frostGlatt, zeit;
    int32_t geburten;
    double nebelGlatt, kompensation, glideK, mergeK, detune, tremoloTiefe;
    double ausgangGain, aktivitaet;
    double mixWert, mixCos, mixSin;
    double peakEin, peakNass;
    double pegelFuer, pegelFaktor; // level cached with its linear factor

    float anzeige[kAnzeige];

    Kern() { zuruecksetzen(); }

    // Inputs to their reset values, everything else to zero; the tables are
    // rebuilt by the next tick.
    void zuruecksetzen();
    void tick(double inL, double inR, double* out);

private:
    void baueTabellen();
    void analyse();
    void verfolge(int schritt);
    void geburt(int p, double f);
    void rasterSchritt(int j);
    void mergeSchritt(int j);
    void spurUpdate(int j);
};

} // namespace qivtarn::hzgen
