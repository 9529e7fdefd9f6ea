// Rebuilding the lyrics from the byte rows, as a txn change on the audio
// thread does, allocates nothing, whatever the 288 bytes hold.
#include "Allokzaehler.h"
#include "VoskInstrument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Writes b as the engine's byte rows: three bytes per row, the first one highest, so 96 rows carry
// 288 bytes. "la " becomes 0x6C6120 = 7102752; every such value stays below 2^24, which a float
// holds exactly. Rows past the end of b are set to 0, so nothing of the previous case is left.
void setzeBytes(qivtarn::VoskInstrument& e, const std::string& b)
{
    const int tx0 = e.paramIndex("tx0");
    for (int i = 0; i < 96; ++i) {
        uint32_t v = 0;
        for (int k = 0; k < 3; ++k) {
            const std::size_t j = std::size_t(3 * i + k);
            v = (v << 8) | (j < b.size() ? uint8_t(b[j]) : 0u);
        }
        e.setzeParam(tx0 + i, float(v));
    }
}

} // namespace

TEST(VoskOhneAlloc, TxnAufDemAudiothread)
{
    std::string zufall;
    uint32_t s = 12345;
    // The fixed seed gives the same 288 bytes on each run.
    for (int i = 0; i < 288; ++i) zufall.push_back(char((s = s * 1664525u + 1013904223u) >> 24));
    std::string silben, bindestriche, laute;
    for (int i = 0; i < 96; ++i) silben += "la ";
    for (int i = 0; i < 144; ++i) bindestriche += "a-";
    laute = "/" + std::string(286, 'a') + "/";
    const std::string faelle[] = {std::string(288, 'x'), silben, bindestriche, laute, zufall,
                                  std::string(288, '\xFF'), "Strumpfs Angsts brr /st\xC9\xB9\xC9\x9B\xC5\x8Bk\xCE\xB8s/"};
    auto e = qivtarn::macheVoskInstrument();
    e->vorbereiten(256);
    float L[256], R[256];
    e->rechne(L, R, 256);
    int laenge = 0;
    for (const auto& f : faelle) {
        setzeBytes(*e, f);
        laenge = laenge == 288 ? 287 : 288; // a changed length rebuilds
        const int n = std::min<int>(laenge, int(f.size()));
        const auto neu = qiv::allokzaehler::zaehle([&] {
            // When the text is shorter than the length, as the last one is, n equals its size and
            // the row gets laenge, so the length also covers the zero bytes behind the text.
            e->setzeParam(e->paramIndex("txn"), float(n == int(f.size()) ? laenge : n));
            e->rechne(L, R, 256);
        });
        EXPECT_EQ(neu, 0u) << f.substr(0, 20);
        EXPECT_GE(e->silbenZahl(), 1);
        EXPECT_LE(e->text().size(), 3 * 288u); // bad bytes read as U+FFFD
    }
}
