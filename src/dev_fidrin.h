// The Fidrin device kernel: macros, an XY morph between four stored corners
// and an orbit of the XY point around the stochastic synthesiser.
#pragma once

#include "Kern.h"

#include <memory>
#include <string>

namespace qivvst {

inline constexpr const char* kGeraeteId_fidrin = "fidrin";
inline constexpr const char* kGeraeteName_fidrin = "Fidrin";

std::unique_ptr<Kern> macheKern_fidrin();

// The corner table: 4 corners (A X0 Y0, B X1 Y0, C X0 Y1, D X1 Y1) of
// chaos, tone, motion, space and normalised points.
struct FidrinEcken {
    float w[4][5];
};

const FidrinEcken& fidrinVorgabeEcken();

// Reads the "ecke" member of a UI text into e; false (e untouched) when the
// text holds no four whole corners of five numbers.
bool fidrinLeseEcken(const std::string& text, FidrinEcken& e);

// The corner table the audio thread works with at the moment; for tests.
FidrinEcken fidrinEckenImBlock(const Kern& k);

} // namespace qivvst
