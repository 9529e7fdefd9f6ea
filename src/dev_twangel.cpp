/*
 * Makes a fresh Twangel kernel per call; the caller owns it.
 */
#include "dev_twangel.h"

namespace qivvst {

std::unique_ptr<Kern> macheKern_twangel() { return std::make_unique<K_twangel>(); }

} // namespace qivvst
