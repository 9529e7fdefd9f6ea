#include "CaromelTabellen.h"

namespace caromel {
#include "CaromelTabellen.inc"
} // namespace caromel
