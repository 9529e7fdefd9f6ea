// Every factory preset's render against a kept copy of it: a phrase played
// through the engine's factory, every `schritt`-th frame of both channels and
// the raw tail of each, so that no constant of the sound can change unseen.
// QIV_ABGLEICH_SCHREIBE=1 writes the copy again after an intended change of
// sound.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace qivtest {

struct PresetRender {
    std::string name;
    std::vector<float> werte;
};

// The frames kept of a stereo render.
inline std::vector<float> auszug(const std::vector<float>& L, const std::vector<float>& R, size_t schritt, size_t roh)
{
    std::vector<float> v;
    for (size_t i = 0; i + roh < L.size(); i += schritt)
        v.insert(v.end(), {L[i], R[i]});
    v.insert(v.end(), L.end() - long(roh), L.end());
    v.insert(v.end(), R.end() - long(roh), R.end());
    return v;
}

// Largest difference against the copy's peak in dB, for each preset; the
// copy must hold exactly one block of the same length per preset.
inline void vergleicheMitKopie(const std::vector<PresetRender>& neu, const char* datei, double grenzeDb)
{
    ASSERT_FALSE(neu.empty());
    if (std::getenv("QIV_ABGLEICH_SCHREIBE")) {
        FILE* d = std::fopen(datei, "wb");
        ASSERT_NE(d, nullptr) << datei;
        for (const PresetRender& p : neu)
            std::fwrite(p.werte.data(), sizeof(float), p.werte.size(), d);
        std::fclose(d);
        GTEST_SKIP() << "written " << datei;
    }
    FILE* d = std::fopen(datei, "rb");
    ASSERT_NE(d, nullptr) << datei;
    for (const PresetRender& p : neu) {
        std::vector<float> alt(p.werte.size());
        ASSERT_EQ(std::fread(alt.data(), sizeof(float), alt.size(), d), alt.size()) << datei << " ends before " << p.name;
        double abw = 0, spitze = 0;
        for (size_t j = 0; j < alt.size(); ++j) {
            ASSERT_TRUE(std::isfinite(p.werte[j])) << p.name << " at " << j;
            abw = std::max(abw, double(std::fabs(p.werte[j] - alt[j])));
            spitze = std::max(spitze, double(std::fabs(alt[j])));
        }
        EXPECT_GT(spitze, 1e-3) << p.name << ": the copy is silent";
        const double db = abw == 0 ? -400.0 : spitze > 0 ? 20 * std::log10(abw / spitze) : 400.0;
        EXPECT_LE(db, grenzeDb) << p.name << ": largest difference " << abw << " against a peak of " << spitze;
    }
    char rest;
    EXPECT_EQ(std::fread(&rest, 1, 1, d), 0u) << datei << " holds more than the presets";
    std::fclose(d);
}

} // namespace qivtest
