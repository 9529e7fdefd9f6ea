// Eight threads make the first call of the parameter table at the same
// moment: all of them see one finished table.
#include "Parameter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(SurlowErstaufruf, AchtThreadsSehenEineTafel)
{
    constexpr int kThreads = 8;
    std::atomic<int> bereit{0};
    std::vector<const std::vector<murv::Spec>*> gesehen(kThreads, nullptr);
    std::vector<size_t> zeilen(kThreads, 0);
    std::vector<std::string> letzte(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            bereit.fetch_add(1);
            while (bereit.load() < kThreads) std::this_thread::yield();
            const auto& t = murv::specs();
            gesehen[size_t(i)] = &t;
            zeilen[size_t(i)] = t.size();
            letzte[size_t(i)] = t.back().id;
        });
    }
    for (auto& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(gesehen[size_t(i)], gesehen[0]);
        EXPECT_EQ(zeilen[size_t(i)], 868u);
        EXPECT_EQ(letzte[size_t(i)], "macro.shape");
    }
    EXPECT_EQ(&murv::specs(), gesehen[0]);
}
