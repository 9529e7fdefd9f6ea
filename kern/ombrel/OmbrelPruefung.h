// Looks into an Ombrel engine for tests and checking tools: kernel inputs by
// row id (and "beat", "tempo", "playing"), and the values applied in the last
// block. Not for the device.
#pragma once

#include "OmbrelInstrument.h"

namespace qivtarn {

double ombrelKernWert(const OmbrelInstrument& e, const char* glied); // NaN when unknown
double ombrelAngewandt(const OmbrelInstrument& e, int zeile);         // NaN outside the table

} // namespace qivtarn
