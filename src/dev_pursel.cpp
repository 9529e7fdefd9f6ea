/*
 * Returns a new kernel that the caller owns.
 */
#include "dev_pursel.h"

namespace qivvst {

std::unique_ptr<Kern> macheKern_pursel() { return std::make_unique<K_pursel>(); }

} // namespace qivvst
