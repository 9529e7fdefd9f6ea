// Corrupted and random gesture texts: the reader keeps what it can and
// never stores a value that is not finite.
#include "Treiber.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(TriskZufall, VerdorbeneGestenTexte)
{
    const std::string gut = "0:1;1:0.5;2:-1.5;300:1;301:0.25;302:1e-05;";
    uint64_t z = 0x243F6A8885A308D3ull;
    auto zufall = [&] {
        // The state must start nonzero, since xor-shifting zero gives zero forever; the fixed
        // start makes every run corrupt the text in the same way.
        z ^= z << 13;
        z ^= z >> 7;
        z ^= z << 17;
        return z;
    };
    for (int runde = 0; runde < 400; ++runde) {
        std::string t = gut;
        const int eingriffe = 1 + int(zufall() % 4);
        for (int k = 0; k < eingriffe; ++k) {
            // The place may equal the length, even 0 for an emptied text: insert and resize accept
            // that, while overwriting and erasing need an existing character and so do nothing
            // there.
            const size_t p = zufall() % (t.size() + 1);
            switch (zufall() % 4) {
            case 0: if (p < t.size()) t[p] = char(zufall()); break;
            // The literal holds 23 characters, matching the modulus.
            case 1: t.insert(p, 1, "0123456789:;-+.eEnaif x"[zufall() % 23]); break;
            case 2: if (p < t.size()) t.erase(p, 1); break;
            default: t.resize(p); break;
            }
        }
        ASSERT_TRUE(trtest::treibe(reinterpret_cast<const uint8_t*>(t.data()), t.size())) << t;
    }
    std::string roh(3000, '\0');
    for (char& c : roh) c = char(zufall());
    EXPECT_TRUE(trtest::treibe(reinterpret_cast<const uint8_t*>(roh.data()), roh.size()));
}

} // namespace
