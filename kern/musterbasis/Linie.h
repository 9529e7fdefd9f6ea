// The 16-step line a pattern generator walks: each step -24..24 or the pause
// value, set by presets, the page and the saved state while the audio thread
// reads it without a lock; the version tells the page a new line came.
#pragma once

#include "MusterBasis.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace muster {

inline constexpr int8_t kLinienPause = 99;

class Linie16 {
public:
    explicit Linie16(const int8_t* start);

    // Steps outside -24..24 other than the pause are clamped.
    void setze(const int8_t* stufen);
    void hole(int8_t* aus) const;
    int stufe(int i) const { return stufen[i].load(std::memory_order_relaxed); }
    uint32_t version() const { return uint32_t(zaehler.load()); }

    // The 16 steps, comma separated.
    void schreibe(Schreiber& s) const;
    // The saved text "<kennung>" and 16 whole numbers; anything else, or a
    // number past +-99, leaves the line as it was.
    std::string zustand(const char* kennung) const;
    bool setzeZustand(const char* kennung, const std::string& text);
    // The page's line: 16 whole numbers, clamped to +-99 first.
    void befehl(const std::string& wert);

private:
    std::atomic<int32_t> stufen[16];
    std::atomic<int32_t> zaehler { 1 };
};

} // namespace muster
