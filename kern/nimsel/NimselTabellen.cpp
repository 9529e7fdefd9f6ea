#include "NimselTabellen.h"

namespace qivtarn::nimsel {
#include "NimselTabellen.inc"
} // namespace qivtarn::nimsel
