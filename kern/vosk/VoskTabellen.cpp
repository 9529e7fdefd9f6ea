#include "VoskTabellen.h"

namespace qivtarn::vosk {
#include "VoskTabellen.inc"
} // namespace qivtarn::vosk
