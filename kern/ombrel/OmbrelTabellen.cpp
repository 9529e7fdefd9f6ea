#include "OmbrelTabellen.h"

namespace qivtarn::ombrel {
#include "OmbrelTabellen.inc"
} // namespace qivtarn::ombrel
