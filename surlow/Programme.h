// Surlow's 106 factory programs: six written out, a hundred generated from a
// category profile and one row of numbers each. Every program is a complete
// value vector over the parameter table.
#pragma once

#include "Parameter.h"

namespace murv {

int programCount();
// "" for an index outside the programs.
const char* programName(int p);
const char* programCategory(int p);
// "factory:wood", "factory:water" or "factory:teeth"; system 0 is A, any
// other value B.
const char* programSample(int p, int system);
// Any p is accepted: one outside the programs gives program 0.
std::array<float, kParamAnzahl> factory(int p);

} // namespace murv
