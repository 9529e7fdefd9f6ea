// The pull of a partial ratio toward the nearest pitch of the scale.
#pragma once

#include <cmath>

namespace qivtarn::hallorn {

// Ratio rho moved by the fraction P (in cents) toward the nearest of the
// scale's pitches (steps `cents[0..n-1]` and the period, one period below to
// one above); the first of equally near pitches wins. Ratio 1 and P = 0
// leave it unchanged.
inline double zieheRatio(double rho, double P, const double* cents, int n, double periode)
{
    if (rho <= 1.0001 || P == 0) return rho;
    const double c = 1200 * std::log2(rho);
    const double k0 = std::floor(c / periode);
    double best = 0, abst = 1e300;
    for (int dk = -1; dk <= 1; ++dk) {
        const double k = k0 + dk;
        for (int j = 0; j <= n; ++j) {
            const double kand = (j < n ? cents[j] : periode) + k * periode;
            const double a = std::fabs(kand - c);
            if (a < abst) {
                abst = a;
                best = kand;
            }
        }
    }
    return std::exp2((c + (best - c) * P) / 1200);
}

} // namespace qivtarn::hallorn
