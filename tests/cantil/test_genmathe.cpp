// The inlined sin, cos and tanh against the library's.
#include "GenMathe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace qivtarn::gen;

TEST(GenMathe, AgreesWithTheLibrary)
{
    // the reference in long double: the library's sin(2π t) carries the
    // rounding of 2π t itself
    const long double kZweiPi = 6.283185307179586476925286766559L;
    auto sinRef = [&](double t) { return double(std::sin(kZweiPi * t)); };
    auto cosRef = [&](double t) { return double(std::cos(kZweiPi * t)); };
    double fSin = 0, fCos = 0, fPaar = 0, fTanh = 0;
    for (int i = -200000; i <= 200000; ++i) {
        const double t = i * 0.0000731 + (i % 7) * 0.125; // phases of several turns, quarter points included
        double s, c;
        sinCosUmlauf(t, s, c);
        fPaar = std::max({fPaar, std::fabs(s - sinRef(t)), std::fabs(c - cosRef(t))});
        fSin = std::max(fSin, std::fabs(sinUmlauf(t) - sinRef(t)));
        fCos = std::max(fCos, std::fabs(cosUmlauf(t) - cosRef(t)));
        const double x = i * 0.00013;
        fTanh = std::max(fTanh, std::fabs(tanhSchnell(x) - std::tanh(x)) / std::max(std::fabs(std::tanh(x)), 1e-300));
    }
    EXPECT_LT(fSin, 2e-15);
    EXPECT_LT(fCos, 1e-14); // t + 1/4 rounds at the turn count's ulp
    EXPECT_LT(fPaar, 2e-15);
    EXPECT_LT(fTanh, 5e-15);
    for (const double x : {1e-300, 1e-9, -3e-5, 5e-4, 0.049, 0.051}) EXPECT_NEAR(tanhSchnell(x) / std::tanh(x), 1.0, 3e-15) << x;
    EXPECT_EQ(tanhSchnell(25.0), 1.0);
    EXPECT_EQ(tanhSchnell(-1e300), -1.0);
    EXPECT_TRUE(std::isnan(tanhSchnell(NAN)));
    EXPECT_EQ(sinUmlauf(0.0), 0.0);
    double s, c;
    sinCosUmlauf(0.25, s, c);
    EXPECT_EQ(s, 1.0);
    EXPECT_EQ(c, 0.0);
}

} // namespace
