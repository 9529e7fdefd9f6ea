#include "BrontalTabellen.h"

namespace qivtarn::brontal {
#include "BrontalTabellen.inc"
} // namespace qivtarn::brontal
