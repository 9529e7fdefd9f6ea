// Harlume's resynthesis: a recorded tone turned into a partial table (onset,
// pitch, harmonic tracking, five-segment envelope per harmonic). Offline
// work: it allocates and must never run on the audio thread.
#pragma once

#include "QivTarn.h"

#include <string>
#include <vector>

namespace qivtarn::harlume::rs {

constexpr int kTabelle = 960;

// One analysed harmonic's course reduced to the table's envelope.
struct Huelle {
    double spitze = 0;
    double atkT = 0;
    double atkL = 1;
    double d1T = 100;
    double d1L = 1;
    double d2T = 100;
    double sus = 1;
};

struct Ergebnis {
    bool ok = false;
    std::string meldung;
    double tabelle[kTabelle]{};
    double f0 = 0;
    bool tonGefunden = false;
    int hoerbar = 0;
    int oktave = 0;
    double gainDb = 0;
};

// Hann window of length L, w[i] = 0.5 - 0.5 cos(2 pi (i + 0.5) / L); kept per
// thread and rebuilt only when L changes.
const std::vector<double>& hann(long L);

// "A3" for 440 Hz, "C3" for middle C.
std::string noteName(double hz);

// Analyses a mono signal at 48000 Hz (at most 288000 samples are used).
Ergebnis analysiere(const std::vector<double>& x);

// The analysis signal of a buffer: channel 0, or the mean of both channels
// when there are two channels and a second pointer; at most 288000 samples.
std::vector<double> signal(const AudioPuffer& p);

// The status text of a successful result.
std::string text(const Ergebnis& e);

} // namespace qivtarn::harlume::rs
