/*
 * Computes SHA-256 incrementally. dazu collects input in puffer_ and hands each full 64 bytes to
 * block, which folds them into the running state h_; hex pads through the same path and prints the
 * state. Because the padding changes that state, each message needs a fresh object, as von creates
 * for data already in memory.
 */
#include "Sha256.h"

#include <algorithm>
#include <cstring>

namespace murv {
namespace {
constexpr uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must lie in 1..31, since a shift by 32 is undefined; the calls here use 2 to 25.
inline uint32_t ror(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
} // namespace

Sha256::Sha256()
    : h_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19}
{
}

void Sha256::block(const uint8_t* b)
{
    // Words are read with the high byte first whatever the machine's byte order: 61 62 63 80
    // becomes 0x61626380.
    uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t(b[4 * i]) << 24 | uint32_t(b[4 * i + 1]) << 16 | uint32_t(b[4 * i + 2]) << 8 | b[4 * i + 3];
    for (int i = 16; i < 64; ++i) {
        const uint32_t s0 = ror(w[i - 15], 7) ^ ror(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = ror(w[i - 2], 17) ^ ror(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = h_[0], b2 = h_[1], c = h_[2], d = h_[3], e = h_[4], f = h_[5], g = h_[6], h = h_[7];
    for (int i = 0; i < 64; ++i) {
        const uint32_t t1 = h + (ror(e, 6) ^ ror(e, 11) ^ ror(e, 25)) + ((e & f) ^ (~e & g)) + K[i] + w[i];
        const uint32_t t2 = (ror(a, 2) ^ ror(a, 13) ^ ror(a, 22)) + ((a & b2) ^ (a & c) ^ (b2 & c));
        // The order matters: each variable takes its neighbour's old value before that one is
        // overwritten, and a comes last.
        h = g; g = f; f = e; e = d + t1; d = c; c = b2; b2 = a; a = t1 + t2;
    }
    h_[0] += a; h_[1] += b2; h_[2] += c; h_[3] += d; h_[4] += e; h_[5] += f; h_[6] += g; h_[7] += h;
}

void Sha256::dazu(const void* daten, size_t n)
{
    auto* p = static_cast<const uint8_t*>(daten);
    laenge_ += n;
    while (n > 0) {
        // Takes no more than the buffer has room for. With 60 bytes waiting, 10 new ones split
        // into 4, a block, and 6 left over, so voll_ is below 64 again on return.
        const size_t stueck = std::min(n, sizeof puffer_ - voll_);
        std::memcpy(puffer_ + voll_, p, stueck);
        voll_ += stueck; p += stueck; n -= stueck;
        if (voll_ == 64) { block(puffer_); voll_ = 0; }
    }
}

std::string Sha256::hex()
{
    // Must be taken before the padding, because dazu adds the padding bytes to laenge_ as well.
    const uint64_t bits = laenge_ * 8;
    const uint8_t eins = 0x80, null = 0;
    dazu(&eins, 1);
    while (voll_ != 56) dazu(&null, 1);
    uint8_t l[8];
    for (int i = 0; i < 8; ++i) l[i] = uint8_t(bits >> (56 - 8 * i));
    dazu(l, 8);
    static const char* ziffern = "0123456789abcdef";
    std::string s;
    for (uint32_t v : h_)
        for (int i = 7; i >= 0; --i) s += ziffern[(v >> (4 * i)) & 15];
    return s;
}

std::string Sha256::von(const void* daten, size_t n)
{
    Sha256 s;
    s.dazu(daten, n);
    return s.hex();
}

} // namespace murv
