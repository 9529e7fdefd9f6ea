/*
 * Builds the Latticor kernel and returns it as a plain Kern.
 */
#include "dev_latticor.h"

namespace qivvst {

std::unique_ptr<Kern> macheKern_latticor() { return std::make_unique<K_latticor>(); }

} // namespace qivvst
