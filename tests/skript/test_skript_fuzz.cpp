// The fuzzer's checks in the normal build: random bytes and mutations of
// valid texts (state JSON, words, cents lists, scripts).
#include "FuzzKoerper.h"

#include <gtest/gtest.h>

TEST(SkriptEingaben, RandomAndDamagedBytes)
{
    // The literals are split after \x1f because a hex escape swallows every hex digit that
    // follows, such as the 1 of 1e3.
    const std::vector<std::string> vorlagen = {
        "{\"v\":1,\"presets\":\"\",\"p\":[1,2,3]}",
        "12\x1f" "1e3\x1f\x1f" "abc\x1f" "7 ",
        "200,400,500,700,900,1100,1200",
        "outlet(0,144);outlet(0,60);outlet(0,100);outlet(1,'x');__post('p')",
        "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x8E\xB9",
    };
    // The fixed seed makes each run produce the same inputs, so a reported round can be repeated.
    uint32_t x = 0x12345678u;
    auto zufall = [&] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    for (int runde = 0; runde < 1500; ++runde) {
        std::string s;
        // Every third round is pure noise of 0 to 63 bytes; the others apply one to four edits to
        // a template.
        if (runde % 3 == 0) {
            s.resize(zufall() % 64);
            for (char& c : s)
                c = static_cast<char>(zufall());
        } else {
            s = vorlagen[zufall() % vorlagen.size()];
            const int eingriffe = 1 + zufall() % 4;
            // An edit can empty the text, and the modulo by its size would then divide by zero.
            for (int e = 0; e < eingriffe && !s.empty(); ++e) {
                const std::size_t i = zufall() % s.size();
                switch (zufall() % 3) {
                case 0: s[i] = static_cast<char>(zufall()); break;
                case 1: s.erase(i, 1 + zufall() % 3); break;
                default: s.resize(i); break;
                }
            }
        }
        // An empty result means that the checks passed.
        const std::string f = fuzzEinmal(reinterpret_cast<const uint8_t*>(s.data()), s.size());
        ASSERT_EQ(f, "") << "input of " << s.size() << " bytes, round " << runde;
    }
}
