#pragma once
// Counts heap allocations made on the threads that armed it, so a test can
// show that the rendering thread allocates nothing in its steady state.
//
// Link the CMake target `qiv_allokzaehler` (an object library: its malloc,
// calloc, realloc, aligned allocation and operator new replacements must land
// in the test executable). Under AddressSanitizer and ThreadSanitizer it uses
// the sanitizer's allocation hooks instead of replacing anything
// (ThreadSanitizer's hooks miss aligned_alloc and posix_memalign).
//
// Usage, on the thread that calls processBlock:
//
//   proc.processBlock(puffer, midi);              // warm-up: first blocks may
//   proc.processBlock(puffer, midi);              // set up lazily
//   {
//     qiv::allokzaehler::Zaehlung z;              // arms this thread only
//     for (int i = 0; i < 10; ++i) proc.processBlock(puffer, midi);
//     EXPECT_EQ(z.anzahl(), 0u) << z.bericht();
//   }
//
// or in one line: EXPECT_EQ(qiv::allokzaehler::zaehle([&] { ... }), 0u);
//
// Allocations by other threads (message thread, timers, test helpers running
// elsewhere) are never counted. Deallocations are counted apart (`freigaben`).
// `wirkt()` is false only if neither way of counting is in place; tests may
// then skip rather than pass silently.
#include <cstddef>
#include <string>
#include <utility>

namespace qiv::allokzaehler {

// Arms or disarms counting on the calling thread (nests: two scharf, two ab).
void scharf() noexcept;
void ab() noexcept;

// Totals over all armed threads since the last `zuruecksetzen`.
std::size_t anzahl() noexcept;
std::size_t freigaben() noexcept;
std::size_t bytes() noexcept;
void zuruecksetzen() noexcept;

// Size of the first allocation counted since the last reset (0 if none):
// enough to tell which buffer grew when a test fails.
std::size_t ersteGroesse() noexcept;

// True if allocations are really seen in this build (checked once by allocating).
bool wirkt() noexcept;

// Arms the calling thread for its lifetime and counts that thread's
// allocations from zero (the totals above are left alone).
class Zaehlung {
public:
    Zaehlung() noexcept;
    ~Zaehlung();
    Zaehlung(const Zaehlung&) = delete;
    Zaehlung& operator=(const Zaehlung&) = delete;

    // Read on the thread that made it.
    std::size_t anzahl() const noexcept;
    std::size_t freigaben() const noexcept;
    std::size_t ersteGroesse() const noexcept;
    // Text for a failing assertion; its own allocations are not counted.
    std::string bericht() const;

private:
    std::size_t anfangAnz, anfangFrei;
};

// Runs f on the calling thread, armed, and returns how many allocations it made.
template <class F>
std::size_t zaehle(F&& f) {
    Zaehlung z;
    std::forward<F>(f)();
    return z.anzahl();
}

}  // namespace qiv::allokzaehler
