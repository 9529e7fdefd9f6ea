// Every host rate and block size through the built tarn512, offline: the
// devices that follow the transport or send notes give the notes (in seconds,
// less the reported latency) and the level over time of the 48 kHz render in
// 512-frame blocks, never pass full scale, and report the delay they have.
#include "RatenPruefung.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

KPRUEF_UMGEBUNG("raten");

using namespace kraten;

const double kRaten[] = { 44100.0, 48000.0, 88200.0, 96000.0 };
const int kBloecke[] = { 64, 441, 512, 1000, 2048, 4096 };

// Each setting against the 48 kHz render in 512-frame blocks.
void pruefeMatrix(const Fall& f)
{
    const Bild ref = spieleFall(f, 48000.0, 512);
    ASSERT_FALSE(ref.leer) << f.name;
    if (f.noten) {
        ASSERT_GE(ref.notenAn.size(), 1u) << f.name << ": the reference sends notes";
    }
    if (f.audio) {
        ASSERT_GT(ref.spitze, 1e-3f) << f.name << ": the reference sounds";
    }
    for (double rate : kRaten) {
        // Glazard's spectral frames sit differently on the converted input: its
        // level is compared at each rate against that rate's own 512-frame render.
        const Bild eigene = f.jeRate && rate != 48000.0 ? spieleFall(f, rate, 512) : Bild {};
        const Bild& pegelRef = f.jeRate && rate != 48000.0 ? eigene : ref;
        for (int block : kBloecke) {
            if (rate == 48000.0 && block == 512) continue;
            const Bild b = spieleFall(f, rate, block);
            const std::string wo = f.name + " at " + std::to_string(int(rate)) + "/" + std::to_string(block);
            ASSERT_FALSE(b.leer) << wo;
            EXPECT_LE(b.spitze, 1.0f) << wo;
            if (f.noten) {
                std::string grund;
                EXPECT_TRUE(gleicheNoten(ref, b, grund)) << wo << ": " << grund;
            }
            if (f.audio) {
                std::string grund;
                EXPECT_TRUE(gleicheHuelle(pegelRef, b, f.huelleDb, grund)) << wo << ": " << grund;
                // The reported latency is the delay the audio has: both cross a tenth
                // of the reference's peak at the same time once it is taken off.
                const float schwelle = 0.1f * ref.spitze;
                EXPECT_NEAR(einsatz(b, schwelle) - b.latenz / rate,
                            einsatz(pegelRef, schwelle) - pegelRef.latenz / pegelRef.rate,
                            3.0 / rate + 2.0 / 48000.0 + f.einsatzToleranz)
                    << wo << " onset";
            }
        }
    }
}

class Matrix : public ::testing::TestWithParam<Fall> {};

TEST_P(Matrix, EveryRateAndBlockSizeMatchesTheReferenceRender) { pruefeMatrix(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Geraete, Matrix, ::testing::ValuesIn(alleFaelle()),
                         [](const ::testing::TestParamInfo<Fall>& i) { return i.param.name; });

} // namespace
