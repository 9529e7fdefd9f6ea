#include "SlabbeEffekt.h"

namespace qivtarn {
#include "SlabbeTabellen.inc"
} // namespace qivtarn
