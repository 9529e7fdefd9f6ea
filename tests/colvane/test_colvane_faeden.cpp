// A writer that keeps the lattice lock busy never holds up the render: the
// engine keeps its last copy of gains and pins and renders on.
#include "ColvaneKern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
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
    const double frei = median(*k, 200);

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
    const double belegt = median(*k, 200);
    halt = true;
    schreiber.join();
    EXPECT_GT(schreibvorgaenge.load(), 0);
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(belegt, 2.0 * frei) << "uncontended " << frei * 1e6 << " us, contended " << belegt * 1e6 << " us";
#else
    (void)frei;
    (void)belegt;
#endif

    // Once the writer is gone the next block takes its last lattice.
    std::vector<float> l(256), r(256);
    k->rechne(l.data(), r.data(), 256);
    std::lock_guard<std::mutex> g(k->gitterMutex);
    for (int b = 0; b < kPartials; ++b)
        EXPECT_EQ(k->gitterGain[b], k->gitterDb[b] <= -17.5f ? 0.0f : std::pow(10.0f, k->gitterDb[b] / 20.0f));
}
