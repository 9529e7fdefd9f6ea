// Transient protection and level matching of the Mammet render.
#include "MammetRenderIntern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace qivtarn::mammet;
using namespace qivtarn::mammet::intern;

constexpr double kPi = 3.14159265358979323846;

// Silence with a decaying 1 kHz burst at each given second.
std::vector<double> schlaege(long n, std::initializer_list<std::pair<double, double>> schlag)
{
    std::vector<double> x(static_cast<size_t>(n), 0.0);
    for (auto [t, pegel] : schlag)
        for (long i = long(t * 48000); i < n; ++i) {
            const double z = double(i - long(t * 48000)) / 48000;
            x[size_t(i)] += pegel * std::exp(-z * 30) * std::sin(2 * kPi * 1000 * z);
        }
    return x;
}

TEST(MammetSchuetzen, OnsetsAndBlend)
{
    {
        // amount 0 only fills the onsets
        const Kanaele quelle = {schlaege(96000, {{0.5, 0.8}})};
        Kanaele aus = {std::vector<double>(96000, 0.25)};
        std::vector<double> onsets = {9};
        schuetzen(aus, quelle, 48000, 0.0, onsets);
        ASSERT_EQ(onsets.size(), 1u);
        EXPECT_NEAR(onsets[0], 0.5, 0.006);
        EXPECT_EQ(aus[0], std::vector<double>(96000, 0.25));
    }
    {
        // shorter than three hops
        Kanaele aus = {std::vector<double>(700, 0.0)};
        std::vector<double> onsets;
        schuetzen(aus, {std::vector<double>(700, 1.0)}, 48000, 1.0, onsets);
        EXPECT_EQ(onsets, std::vector<double>{0.0});
    }
    {
        // full level from the start; two attacks 40 ms apart give the stronger
        const Kanaele quelle = {schlaege(96000, {{0.0, 0.9}, {1.0, 0.3}, {1.04, 0.8}})};
        Kanaele aus = quelle;
        std::vector<double> onsets;
        schuetzen(aus, quelle, 48000, 0.0, onsets);
        ASSERT_EQ(onsets.size(), 2u);
        EXPECT_EQ(onsets[0], 0.0);
        EXPECT_NEAR(onsets[1], 1.04, 0.006);
    }
    {
        // an onset at 1.0 s in an output twice as long
        std::vector<double> q(96000, 0.0);
        for (size_t i = 48000; i < 96000; ++i) q[i] = 1.0;
        Kanaele quelle = {q};
        Kanaele aus = {std::vector<double>(192000, 0.0)};
        std::vector<double> onsets;
        schuetzen(aus, quelle, 48000, 1.0, onsets);
        ASSERT_EQ(onsets.size(), 1u);
        EXPECT_EQ(onsets[0], 1.0);
        const auto& y = aus[0];
        EXPECT_EQ(y[95999], 0.0);
        EXPECT_EQ(y[96000], 0.0); // the fade-in starts at 0
        EXPECT_NEAR(y[96000 + 95], 0.5 * std::cos(kPi * 95 / 3119) + 0.5, 1e-12);
        EXPECT_NEAR(y[96000 + 48], (0.5 * std::cos(kPi * 48 / 3119) + 0.5) * 48 / 95, 1e-12);
        EXPECT_GT(y[96000 + 3118], 0.0);
        EXPECT_EQ(y[96000 + 3120], 0.0);
    }
}

TEST(MammetPegel, LoudnessAndLimiter)
{
    {
        std::vector<double> x(48000);
        for (size_t i = 0; i < x.size(); ++i) x[i] = 0.5 * std::sin(2 * kPi * 500 * double(i) / 48000);
        Kanaele k = {x};
        pegelAnpassen(k, 48000);
        EXPECT_NEAR(k[0][12000] / x[12000], 0.448, 0.001);
        for (size_t i = 1; i < x.size(); ++i) {
            if (std::fabs(x[i]) > 0.1) {
                ASSERT_NEAR(k[0][i] / x[i], k[0][12000] / x[12000], 1e-12);
            }
        }
    }
    {
        // a quiet signal with one click: the click ends at −1 dBFS, samples
        // more than one window away keep the plain gain
        std::vector<double> x(96000);
        for (size_t i = 0; i < x.size(); ++i) x[i] = 0.001 * std::sin(2 * kPi * 300 * double(i) / 48000);
        x[48000] = 0.5;
        const double gain = 1.7782794100389228 / 0.5;
        Kanaele k = {x};
        pegelAnpassen(k, 48000);
        double spitze = 0;
        for (double v : k[0]) spitze = std::max(spitze, std::fabs(v));
        EXPECT_NEAR(spitze, 0.8912509381337456, 1e-12);
        EXPECT_LE(spitze, 0.8912509381337456);
        for (size_t i : {size_t(1000), size_t(48000 - 241), size_t(48000 + 241), size_t(90000)})
            EXPECT_NEAR(k[0][i], x[i] * gain, 1e-15) << i;
    }
    {
        Kanaele k = {std::vector<double>(5000, 0.0), std::vector<double>(5000, 0.0)};
        pegelAnpassen(k, 48000);
        EXPECT_EQ(k[0], std::vector<double>(5000, 0.0));
    }
}

} // namespace
