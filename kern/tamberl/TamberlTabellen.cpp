#include "TamberlTabellen.h"

namespace tamberl {
#include "TamberlBessel.inc"
} // namespace tamberl
