// The audio thread's acquisition and end-of-block release against the
// publications of the message and load threads.
#include "Media.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using murv::Media;

namespace {
std::shared_ptr<murv::Asset const> neu(float v)
{
    auto a = std::make_shared<murv::Asset>();
    a->path = "/x/" + std::to_string(v) + ".wav";
    a->left.assign(64, v);
    return a;
}
} // namespace

TEST(SurlowHazard, SamePointerUntilAPublication)
{
    Media m;
    const murv::Asset* erst = m.acquire(0);
    m.release();
    for (int block = 0; block < 5; ++block) {
        EXPECT_EQ(m.acquire(0), erst);
        m.release();
    }
    m.bind(0, neu(1.0f));
    EXPECT_NE(m.acquire(0), erst);
    m.release();
}

TEST(SurlowHazard, ReplacedAssetLivesUntilTheBlockHasEnded)
{
    Media m;
    std::weak_ptr<murv::Asset const> alt;
    {
        auto a = neu(1.0f);
        alt = a;
        m.bind(0, a);
    }
    const murv::Asset* p = m.acquire(0);  // a block starts
    ASSERT_EQ(p, alt.lock().get());
    m.bind(0, neu(2.0f));                  // replaced inside the block
    ASSERT_FALSE(alt.expired());
    EXPECT_EQ(p->left[0], 1.0f);
    m.release();                           // the block ends
    EXPECT_FALSE(alt.expired());           // still retired until the next publication
    m.bind(0, neu(3.0f));
    EXPECT_TRUE(alt.expired());
    // Replaced between blocks: freed at once.
    std::weak_ptr<murv::Asset const> zwischen = m.refs()[0];
    m.bind(0, neu(4.0f));
    EXPECT_TRUE(zwischen.expired());
}

TEST(SurlowHazard, TwoThreadStress)
{
    Media m;
    std::atomic<bool> fertig{false};
    std::thread audio([&] {
        double summe = 0.0;
        while (!fertig.load()) {
            for (int s = 0; s < 4; ++s)
                if (const murv::Asset* a = m.acquire(s))
                    if (!a->left.empty()) summe += a->left.front() + a->left.back();
            m.release();
        }
        EXPECT_GE(summe, 0.0);
    });
    for (int i = 0; i < 4000; ++i) m.bind(i % 4, neu(float(i)));
    fertig = true;
    audio.join();
}
