// Hands the newest whole value of a plain record from one thread to another
// without locks: three slots, each with a lock word (0 free, −1 being written,
// n > 0 readers copying), and the index of the newest complete slot. A value
// overwritten before anybody read it is simply lost, which is what settings,
// numbered requests and display pictures want.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace murv {

template <class T>
class Images {
    static_assert(std::is_trivially_copyable_v<T>, "values are copied byte for byte");

public:
    Images() = default;
    Images(const Images&) = delete;
    Images& operator=(const Images&) = delete;

    // Writer side; one writer at a time. Drops the value when the two slots
    // other than the newest are both busy.
    void publish(const T& value)
    {
        const int32_t n = newest_.load();
        for (int32_t i = 0; i < 3; ++i) {
            if (i == n) continue;
            int32_t frei = 0;
            if (!slots_[i].lock.compare_exchange_strong(frei, -1)) continue;
            std::memcpy(static_cast<void*>(&slots_[i].value), &value, sizeof(T));
            std::fill(slots_[i].marken, slots_[i].marken + kStrecken, uint64_t(0));
            // The index goes first: a reader that sees it while the slot is
            // still marked −1 takes the slot as busy and tries again.
            newest_.exchange(i);
            slots_[i].lock.exchange(0);
            return;
        }
    }

    // The same handover for a large record of which little changes between
    // two values: the slot's bytes are written only where they differ from
    // the value, so that the unchanged bulk is only read, never written.
    // The slot ends byte for byte equal to the value, as after publish.
    void publishChanged(const T& value)
    {
        const Strecke keine[1] = {{0, 0}};
        const uint64_t stand[1] = {0};
        publishMarked(value, keine, stand);
    }

    // A stretch of the record (byte offset and length) whose writer raises a
    // version number of its own whenever the stretch may have changed.
    struct Strecke {
        size_t anfang, laenge;
    };
    static constexpr size_t kStrecken = 4;

    // publishChanged, but a stretch whose version is the one the slot took it
    // at is neither read nor written: the slot holds it already. Stretches in
    // rising order without overlap; version 0 reads as unknown.
    template <size_t N>
    void publishMarked(const T& value, const Strecke (&strecken)[N], const uint64_t (&stand)[N])
    {
        static_assert(N <= kStrecken, "too many stretches");
        const int32_t n = newest_.load();
        for (int32_t i = 0; i < 3; ++i) {
            if (i == n) continue;
            int32_t frei = 0;
            if (!slots_[i].lock.compare_exchange_strong(frei, -1)) continue;
            auto* ziel = reinterpret_cast<unsigned char*>(&slots_[i].value);
            const auto* quelle = reinterpret_cast<const unsigned char*>(&value);
            uint64_t* marken = slots_[i].marken;
            size_t von = 0;
            for (size_t k = 0; k < N; ++k) {
                const Strecke& s = strecken[k];
                if (stand[k] != 0 && marken[k] == stand[k]) {
                    angleichen(ziel, quelle, von, s.anfang);
                    von = s.anfang + s.laenge;
                }
            }
            angleichen(ziel, quelle, von, sizeof(T));
            for (size_t k = 0; k < N; ++k) marken[k] = stand[k];
            for (size_t k = N; k < kStrecken; ++k) marken[k] = 0;
            newest_.exchange(i);
            slots_[i].lock.exchange(0);
            return;
        }
    }

    // Reader side: true with out overwritten by the newest value, or false
    // with out untouched.
    bool latest(T& out)
    {
        for (int versuch = 0; versuch < 4; ++versuch) {
            const int32_t n = newest_.load();
            if (n < 0) return false;
            auto& lock = slots_[n].lock;
            int32_t v = lock.load();
            if (v < 0) continue;
            if (!lock.compare_exchange_strong(v, v + 1)) continue;
            if (newest_.load() == n) {
                std::memcpy(static_cast<void*>(&out), &slots_[n].value, sizeof(T));
                lock.fetch_sub(1);
                return true;
            }
            lock.fetch_sub(1);
        }
        return false;
    }

    // For tests and diagnostics: the newest slot (−1 before any publish) and
    // a slot's lock word.
    int newest() const { return newest_.load(); }
    int lockWord(int slot) const { return slots_[slot].lock.load(); }
    // Lets a test hold a slot as a reader would.
    bool holdForTest(int slot)
    {
        int32_t v = slots_[slot].lock.load();
        return v >= 0 && slots_[slot].lock.compare_exchange_strong(v, v + 1);
    }
    void releaseForTest(int slot) { slots_[slot].lock.fetch_sub(1); }

private:
    // Bytes von .. bis of the slot made equal to the value's, piece by piece.
    static void angleichen(unsigned char* ziel, const unsigned char* quelle, size_t von, size_t bis)
    {
        constexpr size_t kStueck = 512;
        for (size_t a = von; a < bis; a += kStueck) {
            const size_t l = bis - a < kStueck ? bis - a : kStueck;
            if (std::memcmp(ziel + a, quelle + a, l) != 0) std::memcpy(ziel + a, quelle + a, l);
        }
    }

    struct Slot {
        std::atomic<int32_t> lock{0};
        T value{};
        uint64_t marken[kStrecken] = {}; // the versions of the stretches the slot holds
    };
    Slot slots_[3];
    std::atomic<int32_t> newest_{-1};
};

} // namespace murv
