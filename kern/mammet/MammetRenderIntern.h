// The render's own stages, reached by the tests through this header.
#pragma once

#include "MammetDehnen.h"

namespace qivtarn::mammet::intern {

// Onsets of the source (seconds) into `onsets`; with amount > 0 the source
// is blended back into `aus` over 65 ms at every onset.
void schuetzen(Kanaele& aus, const Kanaele& quelle, int rate, double amount, std::vector<double>& onsets);
// Gated loudness to −16 dBFS RMS (at most +30 dB, peaks at most +5 dBFS),
// then a look-around limiter at −1 dBFS.
void pegelAnpassen(Kanaele& kanaele, int rate);

} // namespace qivtarn::mammet::intern
