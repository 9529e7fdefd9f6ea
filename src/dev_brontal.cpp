/*
 * Builds the Brontal kernel for callers that only know Kern.
 */
#include "dev_brontal.h"

namespace qivvst {

std::unique_ptr<Kern> macheKern_brontal() { return std::make_unique<K_brontal>(); }

} // namespace qivvst
