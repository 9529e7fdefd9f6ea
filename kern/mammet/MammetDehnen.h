// Offline signal operations of the Mammet re-render: band-limited
// resampling, the phase-coherent phase-vocoder time stretch of a channel
// set, the duration-keeping pitch shift, and the source-pitch estimate.
#pragma once

#include <string>
#include <vector>

namespace qivtarn::mammet {

using Kanaele = std::vector<std::vector<double>>;

// ceil(n·r − 1e-9) samples; sample i is x band-limited at position i / r.
std::vector<double> resample(const std::vector<double>& x, double r);
// r input samples per output sample; every channel becomes rint(len0 / r) long.
Kanaele zeitDehnen(const Kanaele& kanaele, double r);
// Pitch moved by s semitones; every channel keeps the length of channel 0.
Kanaele tonVerschieben(const Kanaele& kanaele, double s);
// The source note as a fractional MIDI number, 0 with `meldung` set when no
// stable pitch was found (spektral: the lowest prominent spectral peak,
// else the time-domain difference function).
double quellTonMidi(const Kanaele& kanaele, int rate, bool spektral, std::string& meldung);

} // namespace qivtarn::mammet
