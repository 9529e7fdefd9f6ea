#include "Mockel.h"

namespace mockel {

namespace {
#include "MockelPresets.inc"

const muster::RohZeile* kRoh() { return kRohZeilen; }

} // namespace mockel
