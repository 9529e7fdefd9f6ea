// How late this machine wakes a sleeping thread while a test runs: a probe
// thread sleeps 2 ms at a time and records how far past each deadline it
// woke. A bound on a wall-clock timer (a script's cycle, a task's firing)
// holds on a quiet machine; on a busy one the timer's thread is woken just as
// late as the probe, and the bound grows by that much.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace pruefzeit {

class Weckverzug {
public:
    Weckverzug()
        : faden([this] {
              using Uhr = std::chrono::steady_clock;
              while (!ende.load()) {
                  const auto soll = Uhr::now() + std::chrono::milliseconds(2);
                  std::this_thread::sleep_until(soll);
                  const int64_t v = std::chrono::duration_cast<std::chrono::microseconds>(Uhr::now() - soll).count();
                  if (v > groesste.load()) groesste.store(v);
                  summe.fetch_add(v);
                  anzahl.fetch_add(1);
              }
          })
    {
    }
    ~Weckverzug() { halte(); }
    Weckverzug(const Weckverzug&) = delete;
    Weckverzug& operator=(const Weckverzug&) = delete;

    // Ends the probe; the figures stay.
    void halte()
    {
        ende.store(true);
        if (faden.joinable()) faden.join();
    }
    double groessteMs() const { return double(groesste.load()) / 1000.0; }
    double mittelMs() const
    {
        const int64_t n = anzahl.load();
        return n > 0 ? double(summe.load()) / double(n) / 1000.0 : 0.0;
    }

private:
    std::atomic<bool> ende{false};
    std::atomic<int64_t> groesste{0}, summe{0}, anzahl{0};
    std::thread faden;
};

} // namespace pruefzeit
