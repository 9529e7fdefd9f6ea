/*
 * Builds one kernel per call, owned by the caller.
 */
#include "dev_pinnet.h"

namespace qivvst {

std::unique_ptr<Kern> macheKern_pinnet() { return std::make_unique<K_pinnet>(); }

} // namespace qivvst
