/*
 * Each call builds a separate Terrin kernel, owned by the caller.
 */
#include "dev_terrin.h"

namespace qivvst {

std::unique_ptr<Kern> macheKern_terrin() { return std::make_unique<K_terrin>(); }

} // namespace qivvst
