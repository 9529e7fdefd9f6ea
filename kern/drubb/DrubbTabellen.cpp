#include "DrubbInstrument.h"

namespace qivtarn::drubb {
#include "DrubbTabellen.inc"
} // namespace qivtarn::drubb
