#include "CantilTabellen.h"

#include "CantilSatz.h"

namespace qivtarn {
#include "CantilTabellen.inc"
#include "CantilWerk.inc"
} // namespace qivtarn
