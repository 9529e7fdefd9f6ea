// The render's own stages, reached by the tests through this header.
#pragma once

#include "MammetDsp.h"
#include "MammetRender.h"

#include <atomic>
#include <utility>

namespace qivtarn::mammet::intern {

// Onsets of the source (seconds) into `onsets`; with amount > 0 the source
// is blended back into `aus` over 65 ms at every onset.
void schuetzen(Kanaele& aus, const Kanaele& quelle, int rate, double amount, std::vector<double>& onsets);
// Gated loudness to −16 dBFS RMS (at most +30 dB, peaks at most +5 dBFS),
// then a look-around limiter at −1 dBFS.
void pegelAnpassen(Kanaele& kanaele, int rate);

// Smallest length ≥ l with no prime factor above 5, made even.
int64_t transformLaenge(int64_t l);

// What the whole-signal analysis leaves for the later stages.
struct Analyse {
    std::vector<double> mag, smooth, g; // g folded into one buffer period
    double S = 0;
    std::vector<Seg> segs;
    int32_t G = 0;
    bool keineSegmente = true;
    int64_t w = 4; // smoothing width in bins
};

// Event groups by onset: a gap strictly above `abstand` opens the next one.
int32_t gruppieren(std::vector<Seg>& segs, double abstand);

// False when `cancel` was set once the group delays were known.
bool analysieren(const std::vector<double>& a, int64_t H, int64_t n, int r, const Job& job,
                 const mammetdsp::RFFT& fft, const std::atomic<bool>* cancel, Analyse& an);

// (frequency Hz, offset s) points of the spread delay curve; empty when off.
std::vector<std::pair<double, double>> verzoegerungsKurve(double spread, double dauer);
double kurvenWert(const std::vector<std::pair<double, double>>& kurve, double f);

struct Umordnung {
    std::vector<double> shift, gain;
    std::vector<char> frozen;
    std::vector<double> mittel; // mean time per group
    std::vector<int32_t> soloSet;
    std::vector<char> owned;
    std::vector<double> binShift, binSpacing, binGain;
};

void umordnen(const Analyse& an, int64_t H, int r, int64_t n, const Job& job,
              const std::vector<std::pair<double, double>>& kurve, Umordnung& u);

struct Resynthese {
    Kanaele kanaele; // the audible span
    double M = 0;
    int64_t start = 0;
};

// False when `cancel` was set after a rebuilt channel.
bool resynthese(const Kanaele& quelle, int64_t H, int64_t n, int r, const Umordnung& u, const Job& job,
                const mammetdsp::RFFT& fft, const std::atomic<bool>* cancel, Resynthese& aus);

// Phase of each channel's own spectrum scaled by `skala`.
void phasenSkala(Kanaele& kanaele, double skala);

} // namespace qivtarn::mammet::intern
