// The device kernel on the audio thread (parameters, keys, blocks) while the
// editor's poll builds the display text on another thread: no data race, and
// every text is whole.
#include "dev_hazz.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

TEST(HazzGeraetNebenlaeufig, AnzeigeWaehrendBloecken)
{
    auto k = qivvst::macheKern_hazz();
    k->vorbereiten(256);
    std::atomic<bool> fertig { false };
    std::thread poll([&] {
        int n = 0;
        while (!fertig.load(std::memory_order_relaxed) || n < 10) {
            const std::string a = k->anzeige();
            ASSERT_EQ(a.rfind("{\"l\":[", 0), 0u);
            ASSERT_EQ(a.substr(a.size() - 2), "]}");
            ++n;
        }
    });
    std::vector<float> l(256), r(256);
    float st[8];
    for (int b = 0; b < 400; ++b) {
        for (int i = 0; i < 256; ++i) l[size_t(i)] = r[size_t(i)] = 0.2f * float((b * 256 + i) % 109) / 109.0f - 0.1f;
        k->setzeParam(11, float(b / 50 % 2));
        k->setzeParam(10, float(b % 409));
        const int n = 2 + b % 6;
        for (int s = 0; s < n; ++s) st[s] = float(s * (100 + b % 50));
        k->setzeTonart(48 + b % 24, st, n, 1200.0f, 440.0 + b % 5);
        if (b % 97 == 0) k->setzeFolge(b % 2 == 0, b % 12, 0);
        k->rechne(l.data(), r.data(), 256);
    }
    fertig = true;
    poll.join();
}
