// A writer that keeps the lattice lock busy never holds up the render: the
// engine keeps its last copy of gains and pins and renders on.
#include "ColvaneKern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace qivcolvane;

namespace {

void an(ColvaneKern& k, int note)
{
    qivtarn::Note n;
    n.art = qivtarn::Note::An;
    n.hoehe = static_cast<uint8_t>(note);
    n.staerke = 110;
    k.note(n);
}

// Median time of one 256-sample block over `n` blocks.
double median(ColvaneKern& k, int n)
{
    std::vector<float> l(256), r(256);
    std::vector<double> zeiten;
    for (int b = 0; b < n; ++b) {
        const auto t0 = std::chrono::steady_clock::now();
        k.rechne(l.data(), r.data(), 256);
        zeiten.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        for (float x : l) EXPECT_LE(std::fabs(x), 0.65f);
    }
    std::nth_element(zeiten.begin(), zeiten.begin() + n / 2, zeiten.end());
    return zeiten[n / 2];
}

} // namespace

TEST(ColvaneFaeden, LatticeWriterNeverStallsTheRender)
{
    auto k = std::make_unique<ColvaneKern>(false);
    k->ladePreset(64);
    for (int i = 0; i < 8; ++i) an(*k, 40 + 5 * i);
    median(*k, 20);

    // A writer caught inside its write holds the lock for as long as it
    // likes: the render goes on meanwhile, with the copy it has. Judged
    // by the blocks finishing while the lock is held, not by their times,
    // which a busy machine stretches either way.
    {
        std::unique_lock<std::mutex> g(k->gitterMutex);
        std::atomic<bool> fertig { false };
        std::thread render([&] {
            median(*k, 50);
            fertig.store(true);
        });
        const auto bis = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!fertig.load() && std::chrono::steady_clock::now() < bis)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(fertig.load()) << "the render waited on the lattice lock";
        g.unlock(); // a render that did wait finishes now, so the join returns
        render.join();
    }

    // A writer that keeps taking the lock: every block still renders, in
    // bounds, and the writes get through.
    std::atomic<bool> halt { false };
    std::atomic<long> schreibvorgaenge { 0 };
    std::thread schreiber([&] {
        std::array<float, kPartials> g {};
        for (long i = 0; !halt.load(); ++i) {
            for (int b = 0; b < kPartials; ++b) g[b] = static_cast<float>((i + b) % 30) - 18.0f;
            k->setzeGitterDb(g);
            k->applyLatticePreset(static_cast<int>(i % 5));
            schreibvorgaenge.fetch_add(1, std::memory_order_relaxed);
        }
    });
    median(*k, 200);
    while (schreibvorgaenge.load() == 0) std::this_thread::yield();
    halt = true;
    schreiber.join();

    // Once the writer is gone the next block takes its last lattice.
    std::vector<float> l(256), r(256);
    k->rechne(l.data(), r.data(), 256);
    std::lock_guard<std::mutex> g(k->gitterMutex);
    for (int b = 0; b < kPartials; ++b)
        EXPECT_EQ(k->gitterGain[b], k->gitterDb[b] <= -17.5f ? 0.0f : std::pow(10.0f, k->gitterDb[b] / 20.0f));
}
