// Random operation streams against the engine, with the fuzz target's driver.
#include "Treiber.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

TEST(NimselZufall, BeliebigeAufrufeBleibenEndlichUndBegrenzt)
{
    std::mt19937 zufall(20261221);
    for (int lauf = 0; lauf < 300; ++lauf) {
        std::vector<uint8_t> d(200 + zufall() % 1200);
        for (auto& b : d) b = uint8_t(zufall());
        ASSERT_TRUE(nmtest::treibe(d.data(), d.size())) << "run " << lauf;
    }
}
