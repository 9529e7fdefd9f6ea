#include "RuckvelTabellen.h"

namespace qivtarn::ruckvel {
#include "RuckvelTabellen.inc"
} // namespace qivtarn::ruckvel
