#include "FidrinTabellen.h"

namespace qivtarn::fidrin {
#include "FidrinTabellen.inc"
} // namespace qivtarn::fidrin
