/*
 * Looks up an embedded file by binary search; it relies on webDateien() returning rows in strcmp
 * order, each path once, and gives null for null or unknown paths.
 */
#include "WebDateien.h"

#include <cstring>

namespace qivvst {

const WebDatei* webDatei(const char* pfad)
{
    if (pfad == nullptr)
        return nullptr;
    int n = 0;
    const WebDatei* t = webDateien(n);
    int lo = 0, hi = n - 1;
    while (lo <= hi) {
        const int mitte = lo + (hi - lo) / 2;
        const int c = std::strcmp(t[mitte].pfad, pfad);
        if (c == 0)
            return &t[mitte];
        if (c < 0)
            lo = mitte + 1;
        else
            hi = mitte - 1;
    }
    return nullptr;
}

} // namespace qivvst
