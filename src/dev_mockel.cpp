/*
 * Creates the kernel on the heap and passes ownership to the caller.
 */
#include "dev_mockel.h"

namespace qivvst {

std::unique_ptr<Kern> macheKern_mockel() { return std::make_unique<K_mockel>(); }

} // namespace qivvst
