// When the Zephal logic thread runs: it sleeps while nothing can be due,
// wakes at once for a page command or the page opening, and its script's
// tasks still fire on time. Wall-time bounds, so not run under the
// sanitizers.
#include "TestSkript.h"
#include "Weckverzug.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using qivvst::K_zephal;

namespace {

const char* const kStill = R"JS(
var ready = 0, zug = 0;
function bang() { ready = 1; }
function edAll() { outlet(3, "edAll"); }
function u_ping(n) { outlet(3, "ping", n); }
function pos() { if (ready === 3) outlet(3, "pos"); }
function u_haenge() {
    var t = new Task(function () { ready = 3; for (;;) {} });
    t.schedule(0);
}
function u_zug() {
    ready = 2;
    outlet(2, "li", 1, "id", 107003);
    var t = new Task(function () { outlet(2, "lv", 1, __now); });
    t.interval = 40; t.repeat();
}
)JS";

int64_t jetztUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Wach : ::testing::Test {
    zephaltest::MitTestSkript skript { kStill };
    K_zephal k;
    void SetUp() override
    {
        k.kettenText = [] { return std::string("[{\"uid\":7,\"name\":\"N\",\"inst\":1,\"p\":[[3,\"Cutoff\",0.5]]}]"); };
        const auto bis = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!k.laeuft() && std::chrono::steady_clock::now() < bis)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_TRUE(k.laeuft());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Microseconds until the script's dialog output holds `text`, -1 when
    // it does not within `frist`.
    int64_t bisAntwort(const std::string& text, int64_t beginn, int64_t frist = 2000000)
    {
        while (jetztUs() - beginn < frist) {
            if (k.hole(1).find(text) != std::string::npos) return jetztUs() - beginn;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return -1;
    }
};

TEST_F(Wach, StoppedAndIdleItSleepsMostOfTheTime)
{
    const long z0 = k.zyklenBisher();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long n = k.zyklenBisher() - z0;
    // Only the look at parameters and keys every 10 ms (about 50 looks); it
    // used to be 250 (two). A busy machine wakes the thread late, so fewer
    // looks than 50 come; 15 still tells the one from the other.
    EXPECT_LE(n, 70);
    EXPECT_GE(n, 15);
}

TEST_F(Wach, CommandsAndTheOpeningPageAreAnsweredAtOnce)
{
    std::vector<int64_t> dauer;
    for (int i = 0; i < 9; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(23));
        const int64_t t0 = jetztUs();
        k.extra("zirkovBefehl", "u_ping\x1F" + std::to_string(100 + i));
        dauer.push_back(bisAntwort("[\"ping\"," + std::to_string(100 + i) + "]", t0));
        ASSERT_GE(dauer.back(), 0);
    }
    std::sort(dauer.begin(), dauer.end());
    EXPECT_LT(dauer[dauer.size() / 2], 5000);
    // The first fetch of the display counts as the page opening.
    const int64_t t0 = jetztUs();
    k.hole(0);
    const int64_t offen = bisAntwort("[\"edAll\"]", t0);
    ASSERT_GE(offen, 0);
    EXPECT_LT(offen, 8000);
}

TEST_F(Wach, PoleTasksFireOnTimeWhilePlaying)
{
    std::mutex m;
    std::vector<std::pair<int64_t, double>> werte;
    k.modulation = [&](int uid, int ix, double w) {
        if (uid != 7 || ix != 3 || w != w) return;
        std::lock_guard<std::mutex> g(m);
        werte.emplace_back(jetztUs(), w);
    };
    pruefzeit::Weckverzug verzug;
    k.setzeTransport4(true, 120.0, 0.0, 4.0);
    k.extra("zirkovBefehl", "u_zug");
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    verzug.halte();
    std::lock_guard<std::mutex> g(m);
    ASSERT_GE(werte.size(), 20u);
    std::vector<double> spaet;
    for (const auto& [wand, ms] : werte) {
        spaet.push_back(double(wand - k.nullpunktUs()) / 1000.0 - ms);
        EXPECT_GE(spaet.back(), 0.0);
    }
    std::sort(spaet.begin(), spaet.end());
    // A busy machine wakes the task thread as late as it wakes the probe; a
    // few firings it switches out for longer say nothing of the cycle, so the
    // median is judged (a task that waited for the 10 ms look came ~5 ms late).
    EXPECT_LT(spaet[spaet.size() / 2], 2.5 + verzug.mittelMs())
        << "latest " << spaet.back() << " ms; the machine woke a thread " << verzug.mittelMs() << " ms late on average";
}

// A task that never ends is cut off by the time limit, and the thread goes
// on sending positions and answering commands. Positions are sent only once
// the task has begun, so the first one comes after the cut.
TEST_F(Wach, AnEndlessTaskCostsOneCycleNotTheThread)
{
    k.setzeTransport4(true, 120.0, 0.0, 4.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    k.extra("zirkovBefehl", "u_haenge");
    const int64_t t0 = jetztUs();
    // The limit counts the runtime's time, which a busy machine stretches.
    const int64_t pos = bisAntwort("[\"pos\"]", t0, 8000000);
    ASSERT_GE(pos, 0);
    EXPECT_GT(pos, 1000000);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const int64_t t1 = jetztUs();
    k.extra("zirkovBefehl", "u_ping\x1F" "7");
    EXPECT_GE(bisAntwort("[\"ping\",7]", t1, 8000000), 0);
}

} // namespace
