/*
 * Builds the Walsh ordering tables once, on the first call of ordnungen(), and hands out a
 * reference to that shared, constant copy.
 */
#include "QuillonTabellen.h"

namespace qivtarn::quillon {
#include "QuillonTabellen.inc"

namespace {
int umkehr6(int x)
{
    int r = 0;
    for (int b = 0; b < 6; ++b)
        if (x & (1 << b)) r |= 1 << (5 - b);
    return r;
}

Ordnungen baue()
{
    Ordnungen o{};
    for (int k = 0; k < 64; ++k) {
        o.gray[k] = k ^ (k >> 1);
        // For k = 3 the Gray code is 2 and its six-bit reversal is 16.
        o.ord[0][k] = umkehr6(o.gray[k]);
        o.ord[1][k] = umkehr6(k);
        o.ord[2][k] = k;
    }
    return o;
}
} // namespace

const Ordnungen& ordnungen()
{
    static const Ordnungen o = baue();
    return o;
}

} // namespace qivtarn::quillon
