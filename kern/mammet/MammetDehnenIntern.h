// What the stretch source file keeps to itself, for the tests.
#pragma once

#include "MammetDehnen.h"

namespace qivtarn::mammet::intern {

Kanaele stretchKanaele(const Kanaele& kanaele, double r);

} // namespace qivtarn::mammet::intern
