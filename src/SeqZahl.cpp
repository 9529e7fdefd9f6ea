/*
 * Formats a double as script text: 3.0 becomes "3", 0.1 + 0.2 becomes "0.3".
 */
#include "SeqMotor.h"

#include <cmath>
#include <cstdio>
#include "ZahlText.h"

namespace qivvst {

std::string zahl(double v)
{
    char puffer[40];
    const double r = std::round(v);
    // The magnitude test also keeps the cast below in range.
    if (std::fabs(v) < 1e15 && std::fabs(v - r) <= 1e-9) {
        std::snprintf(puffer, sizeof puffer, "%lld", static_cast<long long>(r));
        return puffer;
    }
    qivtarn::formatC(puffer, sizeof puffer, "%.10g", v);
    return puffer;
}

} // namespace qivvst
