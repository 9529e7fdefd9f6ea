// The fingerprints of media files: the published SHA-256 test vectors, fed
// whole and in uneven pieces.
#include "Sha256.h"

#include <gtest/gtest.h>

#include <string>

// Checks the hasher against published messages, each hashed once in a single call and once through
// an object fed in pieces; both ways must give the same hex digest.
TEST(SurlowSha256, PublishedVectors)
{
    const struct { std::string text; const char* digest; } faelle[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(murv::Sha256::von(f.text.data(), f.text.size()), f.digest) << f.text.size();
        murv::Sha256 s;
        // Piece sizes run 1, 4, 13, 40, 24, 73 and stay within 1 to 97, so pieces straddle the
        // 64-byte blocks. The empty text feeds nothing at all.
        for (size_t i = 0, n = 1; i < f.text.size(); i += n, n = n * 3 % 97 + 1)
            s.dazu(f.text.data() + i, std::min(n, f.text.size() - i));
        EXPECT_EQ(s.hex(), f.digest) << f.text.size();
    }
}
