/*
 * Builds the Knottel kernel and returns it as a plain Kern.
 */
#include "dev_knottel.h"

namespace qivvst {

std::unique_ptr<Kern> macheKern_knottel() { return std::make_unique<K_knottel>(); }

} // namespace qivvst
