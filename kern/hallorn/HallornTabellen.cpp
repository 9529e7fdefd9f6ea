#include "HallornTabellen.h"

namespace qivtarn::hallorn {
#include "HallornTabellen.inc"
} // namespace qivtarn::hallorn
