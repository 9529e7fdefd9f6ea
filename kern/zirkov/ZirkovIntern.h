// Inside views of the Zirkov engine for its tests and benchmark.
#pragma once

#include "ZirkovInstrument.h"
#include "gen/ZirkovKern.h"

namespace qivtarn {

// The engine's kernel as the last block left it.
const zkgen::Kern& zirkovKernVon(const ZirkovInstrument& z);

} // namespace qivtarn
