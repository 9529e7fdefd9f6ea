#include "StripelTabellen.h"

namespace qivtarn::stripel {
#include "StripelTabellen.inc"
} // namespace qivtarn::stripel
