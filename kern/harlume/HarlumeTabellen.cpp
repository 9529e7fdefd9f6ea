#include "HarlumeTabellen.h"

namespace qivtarn::harlume {
#include "HarlumeTabellen.inc"
} // namespace qivtarn::harlume
