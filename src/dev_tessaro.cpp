/*
 * Creates Tessaro kernels, handed over as Kern and never null.
 */
#include "dev_tessaro.h"

namespace qivvst {

std::unique_ptr<Kern> macheKern_tessaro() { return std::make_unique<K_tessaro>(); }

} // namespace qivvst
