/*
 * Checks the Bessel tables: the zeros against a power series summed here, their orders against a
 * written sequence, and the ratios against the zeros divided by the first one.
 */
#include "TamberlTabellen.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// J_m(x) by its power series in long double: enough below 18.1 to tell a zero
// written to 9 decimals from a neighbour 1e-8 away.
long double besselJ(int m, long double x) {
  long double term = 1.0L;
  // Forms (x/2)^m / m!; for m = 0 the loop does not run and the term stays 1.
  for (int i = 1; i <= m; ++i) term *= (x / 2.0L) / i;
  long double summe = term;
  for (int k = 1; k < 100; ++k) {
    // Each term follows from the one before, so no large factorial is formed. For m = 0 and x =
    // 18.1 the terms shrink from k = 10 on (81.9 / 100).
    term *= -(x / 2.0L) * (x / 2.0L) / (static_cast<long double>(k) * (k + m));
    summe += term;
  }
  return summe;
}

TEST(TamberlTabellen, ZerosAscendInTheirOrderAndAreZeros) {
  const int ordnung[tamberl::kBesselAnzahl] = {0, 1, 2, 0, 3, 1, 4, 2, 0, 5, 3, 6, 1, 4, 7, 2, 0, 8,
                                               5, 3, 1, 9, 6, 4, 2, 7, 0, 5, 8, 3, 1, 6, 9, 4, 2, 0};
  EXPECT_DOUBLE_EQ(tamberl::kBesselJ[0], 2.404825558);
  EXPECT_DOUBLE_EQ(tamberl::kBesselJ[tamberl::kBesselAnzahl - 1], 18.071063968);
  for (int i = 0; i < tamberl::kBesselAnzahl; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(tamberl::kBesselM[i], ordnung[i]);
    if (i > 0) {
      EXPECT_LT(tamberl::kBesselJ[i - 1], tamberl::kBesselJ[i]);
    }
    EXPECT_LT(tamberl::kBesselJ[i], 18.1);
    const int m = tamberl::kBesselM[i];
    const long double j = tamberl::kBesselJ[i];
    // A sign change within the last written decimal.
    EXPECT_LE(besselJ(m, j - 6e-10L) * besselJ(m, j + 6e-10L), 0.0L);
  }
}

TEST(TamberlTabellen, RatiosAreTheZerosOverTheFirst) {
  EXPECT_DOUBLE_EQ(tamberl::kBesselR[0], 1.0);
  EXPECT_DOUBLE_EQ(tamberl::kBesselR[1], 1.593341);
  EXPECT_DOUBLE_EQ(tamberl::kBesselR[2], 2.135549);
  EXPECT_DOUBLE_EQ(tamberl::kBesselR[tamberl::kBesselAnzahl - 1], 7.514501);
  // Six written decimals allow an error of half a unit, 5e-7; the small excess absorbs rounding.
  for (int i = 0; i < tamberl::kBesselAnzahl; ++i)
    EXPECT_NEAR(tamberl::kBesselR[i], tamberl::kBesselJ[i] / 2.404825558, 5.000001e-7) << i;
}

} // namespace
