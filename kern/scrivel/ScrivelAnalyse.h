// Analysis of a mono sample into Scrivel tables: per frame a level and a
// frequency ratio against the root for each of 32 cells. Pure function,
// no state, no locks.
#pragma once

#include <cstdint>
#include <vector>

namespace qivtarn {

struct AnalyseErgebnis {
    int32_t nfr = 1;
    double hopMs = 10;
    double grundtonHz = 220;
    double dauerMs = 0;
    bool gekuerzt = false;
    std::vector<float> pegel;       // nfr x 32, frame-major
    std::vector<float> verhaeltnis; // nfr x 32, frame-major
};

namespace analyse_detail {

// Peaks of one frame in ascending frequency.
struct Spitzen {
    std::vector<double> freq;
    std::vector<double> amp;
};

// One partial track of the free mode.
struct Spur {
    std::vector<int32_t> frames;
    std::vector<double> freq;
    std::vector<double> amp;
    double energie = 0;
    double mittelFreq = 0;
    int32_t letzterFrame = 0;
    double letzteFreq = 0;
};

Spitzen spitzen(const double* betrag, int fftGroesse, double rate, double skala, int maxSpitzen);
double grundton(const Spitzen& s);

// The free mode's tracks over a sequence of frames, in order of creation.
std::vector<Spur> spurenVerfolgen(const std::vector<Spitzen>& frames);

// Magnitudes (bins 0..M/2) of two real frames of length M through one
// complex FFT; b may be null for an unpaired frame.
void paarSpektren(const double* a, const double* b, int M, std::vector<double>& betragA, std::vector<double>& betragB);

} // namespace analyse_detail

// mode 0: harmonic cells of the root; any other: the 32 strongest tracks.
AnalyseErgebnis scrivelAnalyse(const float* samples, int64_t anzahl, double rate, int modus, double hopMs);

} // namespace qivtarn
