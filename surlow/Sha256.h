// SHA-256 fingerprints of media files, fed in pieces so that a large file
// need not sit in memory whole. No JUCE here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace murv {

class Sha256 {
public:
    Sha256();
    void dazu(const void* daten, size_t n);
    // The digest as 64 lowercase hexadecimal characters; ends the run.
    std::string hex();

    static std::string von(const void* daten, size_t n);

private:
    void block(const uint8_t* b);
    uint32_t h_[8];
    uint8_t puffer_[64];
    size_t voll_ = 0;
    uint64_t laenge_ = 0;
};

} // namespace murv
