// The audio thread allocates nothing in verarbeite once the insert is
// prepared: every operator new on that thread is counted while it runs.
#include "FakeMotor.h"

// The replaced operators pair malloc with free themselves.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
thread_local bool tZaehlen = false;
std::atomic<long> gZuteilungen{0};
} // namespace

void* operator new(std::size_t n)
{
    if (tZaehlen)
        gZuteilungen.fetch_add(1);
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

TEST(SeqEinschubZuteilung, NoAllocationInVerarbeite)
{
    Aufbau a(48000, [](Protokoll& p) {
        // 16 events per 64-frame block, half of them note-offs.
        for (int64_t z = 0; z < 48000 * 4; z += 4)
            p.plan.push_back({z, 3, uint8_t((z / 4) % 2 ? 0x80 : 0x90), uint8_t(36 + (z / 8) % 48), 100});
    });
    ASSERT_TRUE(a.e->warteBereit(3000));
    juce::MidiBuffer midi;
    midi.ensureSize(64 * 1024);
    long ereignisse = 0;
    for (int b = 0; b < 3000; ++b) {
        midi.clear();
        midi.addEvent(juce::MidiMessage::noteOn(1, 70, 0.5f), 3);
        SeqTransport t;
        t.laeuft = b >= 10;
        t.ppq = (b - 10) * 64 * 2.0 / 48000;
        tZaehlen = true;
        a.e->verarbeite(t, true, 64, midi);
        tZaehlen = false;
        ereignisse += midi.getNumEvents();
    }
    EXPECT_EQ(gZuteilungen.load(), 0);
    EXPECT_GT(ereignisse, 3000);
    // The hook itself sees allocations.
    tZaehlen = true;
    auto* v = new std::vector<int>(100);
    tZaehlen = false;
    delete v;
    EXPECT_GT(gZuteilungen.load(), 0);
}
