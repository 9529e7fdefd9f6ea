// Cantil's hand-overs between threads: factory buffers and presets arrive
// while the audio thread renders.
#include "Cantil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// Runs a loader thread against the rendering test thread: 400 rounds alternate the two buffers for
// set 1 and walk through presets 0 to 69, while the blocks rendered meanwhile must stay finite.
TEST(CantilFaeden, BuffersAndPresetsWhileRendering)
{
    auto e = qivtarn::macheCantilInstrument();
    const auto& s = qivtarn::kCtSaetze[1];
    // Right and wrong lengths over the same samples.
    std::vector<float> a(size_t(s.frames), 0.0f);
    const qivtarn::AudioPuffer gut{a.data(), a.data(), uint64_t(s.frames), 1, 48000.0, "Female"};
    const qivtarn::AudioPuffer kurz{a.data(), a.data(), uint64_t(s.frames - 1), 1, 48000.0, "Female"};
    e->setzeParam(16, 2);
    std::atomic<bool> fertig{false};
    std::thread laden([&] {
        for (int i = 0; i < 400; ++i) {
            e->setzePuffer(1, (i & 1) ? &kurz : &gut);
            e->ladePreset(i % 70);
            e->setzeParam(16, 2);
            (void)e->satzGeladen(1);
            (void)e->preset(i % 70);
        }
        fertig = true;
    });
    std::vector<float> l(256), r(256);
    int bloecke = 0;
    // Rendering goes on until the loader is done and at least 50 blocks have passed, so a quick
    // loader still leaves blocks to check.
    while (!fertig.load() || bloecke < 50) {
        e->rechne(l.data(), r.data(), 256);
        for (float x : l) ASSERT_TRUE(std::isfinite(x));
        ++bloecke;
    }
    laden.join();
    // Round 399 is odd and hands over the short buffer last, so the right one is given again and
    // one block rendered before the set must count as loaded.
    e->setzePuffer(1, &gut);
    e->rechne(l.data(), r.data(), 256);
    EXPECT_TRUE(e->satzGeladen(1));
}

} // namespace
