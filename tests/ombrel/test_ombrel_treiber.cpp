// Random operation streams against the engine (the fuzz driver in an
// ordinary build): the output stays finite and below the limiter's ceiling.
#include "Treiber.h"

#include <gtest/gtest.h>

#include <vector>

TEST(OmbrelTreiber, ZufaelligeFolgenBleibenEndlichUndBegrenzt)
{
    uint32_t z = 99;
    for (int runde = 0; runde < 40; ++runde) {
        std::vector<uint8_t> b(1500);
        for (auto& x : b) {
            z = z * 1664525u + 1013904223u;
            x = uint8_t(z >> 24);
        }
        ASSERT_TRUE(obtreiber::treibe(b.data(), b.size())) << runde;
    }
}
