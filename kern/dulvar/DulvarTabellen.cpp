#include "DulvarInstrument.h"

namespace qivtarn {
#include "DulvarTabellen.inc"
} // namespace qivtarn
