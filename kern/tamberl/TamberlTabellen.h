// Bessel-zero tables of the Tamberl membrane modes (generated rows).
#pragma once

namespace tamberl {

constexpr int kBesselAnzahl = 36;

extern const double kBesselJ[kBesselAnzahl]; // zeros j(m,n) below 18.1, ascending
extern const double kBesselR[kBesselAnzahl]; // kBesselJ[i] / kBesselJ[0]
extern const int kBesselM[kBesselAnzahl];    // order m of each zero

} // namespace tamberl
