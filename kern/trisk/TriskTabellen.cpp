#include "TriskTabellen.h"

namespace qivtarn::trisk {
#include "TriskTabellen.inc"
} // namespace qivtarn::trisk
