// Table hand-over under load: the audio thread renders while an analysis
// thread publishes tables and a message thread reads them back, rebuilds
// factory sounds and asks for the display block.
#include "Hilfe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace scrivel_test;

namespace {

constexpr float kHopAnalyse = 7.0f; // marks the tables the analysis thread made

TEST(ScrivelFaden, PublicationsDuringRenderingStayWhole)
{
    auto e = qivtarn::macheScrivelInstrument();
    e->vorbereiten(256);
    std::atomic<bool> halt{false};
    // kaputt counts tables that mixed two publications, gelesen the tables that were checked at
    // all.
    std::atomic<int> kaputt{0}, gelesen{0};

    std::thread analyse([&] {
        std::vector<float> amp(512 * 32), ratio(512 * 32);
        int frames = 1;
        while (!halt.load()) {
            // Runs 2, 3 and so on up to 512, then wraps to 1, so short and long tables follow each
            // other.
            frames = frames % 512 + 1;
            // Every value of a table names its frame count.
            std::fill(amp.begin(), amp.end(), float(frames) / 1024);
            // The values reach at most 0.5 for amplitude and 32 for ratio. Dividing by a power of
            // two is exact in float, which is what allows the reader to compare with ==.
            std::fill(ratio.begin(), ratio.end(), float(frames) / 16);
            e->tabelleSetzen(amp.data(), ratio.data(), frames, kHopAnalyse);
        }
    });
    std::thread nachricht([&] {
        std::vector<float> t(65600), anz(80 + 65 * 6);
        int k = 0;
        while (!halt.load()) {
            int frames = 0;
            float hop = 0;
            e->tabellenLesen(t.data(), frames, hop);
            // Factory tables do not follow the rule that values name the frame count, so only
            // tables with the analysis hop are checked.
            if (hop == kHopAnalyse) {
                const float a = float(frames) / 1024, r = float(frames) / 16;
                bool heil = true;
                // Each row is sampled at its first amplitude and first ratio in one table and its
                // last amplitude in the other. A row from another publication with a different
                // frame count would not match.
                for (int z = 0; z < frames && heil; ++z)
                    heil = t[size_t(z) * 64] == a && t[size_t(z) * 64 + 32] == r &&
                           t[size_t(512 + z) * 64 + 31] == a;
                if (!heil) kaputt.fetch_add(1);
                gelesen.fetch_add(1);
            }
            e->anzeigeDaten(anz.data(), int(anz.size()));
            if (++k % 50 == 0) e->setzeParam(e->paramIndex("werk"), float(k % 75));
            e->setzeMod(double(k % 10) / 10);
            if (k % 97 == 0) e->panik();
        }
    });

    std::vector<float> L(256), R(256);
    bool endlich = true;
    int bloecke = 0;
    const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < ende) {
        // Note-on at block 0 of each 40 and note-off at block 20 use the same key, because the
        // division by 40 gives the same result for both. Keys walk from 48 to 71.
        if (bloecke % 40 == 0) e->note(an(48 + bloecke / 40 % 24), 0);
        if (bloecke % 40 == 20) e->note(aus(48 + bloecke / 40 % 24), 0);
        e->rechne(L.data(), R.data(), 256);
        for (int s = 0; s < 256; ++s) endlich = endlich && std::isfinite(L[s]) && std::fabs(L[s]) <= 1.0f;
        ++bloecke;
    }
    halt = true;
    analyse.join();
    nachricht.join();
    EXPECT_TRUE(endlich);
    EXPECT_EQ(kaputt.load(), 0);
    // Without this check, kaputt == 0 would also pass if no analysis table had ever been read
    // back.
    EXPECT_GT(gelesen.load(), 0);
    EXPECT_GT(bloecke, 100);
}

} // namespace
