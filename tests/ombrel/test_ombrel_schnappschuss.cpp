// Presets loaded on a second thread while blocks render: every block acts on
// one whole preset, never a mixture (run under ThreadSanitizer too).
#include "EngineHelfer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace obengine;

namespace {

TEST(OmbrelSchnappschuss, JederBlockSiehtEinGanzesPreset)
{
    Motor m;
    const int a = 146, b = 147; // "Latched Arp", "Interval Climb": they differ in several rows
    const auto* pa = m->preset(a);
    const auto* pb = m->preset(b);
    m->ladePreset(a);
    m.block();
    std::atomic<bool> fertig{false};
    std::thread t([&] {
        for (int i = 0; !fertig.load(); ++i) m->ladePreset(i % 2 ? a : b);
    });
    int gemischt = 0, gesehenA = 0, gesehenB = 0;
    for (int blk = 0; blk < 400; ++blk) {
        m.block(32);
        bool wieA = true, wieB = true;
        for (int i = 0; i < 218; ++i) {
            const double v = qivtarn::ombrelAngewandt(*m.e, i);
            wieA = wieA && v == double(pa->werte[i]);
            wieB = wieB && v == double(pb->werte[i]);
        }
        gemischt += !(wieA || wieB);
        gesehenA += wieA;
        gesehenB += wieB;
    }
    fertig.store(true);
    t.join();
    EXPECT_EQ(gemischt, 0);
    EXPECT_GT(gesehenA + gesehenB, 0);
}

} // namespace
