// The Nimsel engine before the cheaper voice path and sleeping stages.
#pragma once

#include "NimselInstrument.h"

#include <memory>

namespace qivtarn {
std::unique_ptr<NimselInstrument> macheNimselVorher();
}
