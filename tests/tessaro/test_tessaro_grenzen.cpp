// Tessaro on what a host or the key bus should never send: key steps that are
// no finite number, positions beyond any song. The key stays as it was, the
// clock stays sane, and every note still ends.
#include "Tessaro.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <vector>

using namespace tessaro;

namespace {

// A NaN of type float, because key steps are passed as float; the position test widens it to
// double.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Runs 61 blocks of 512 samples from ppq0. The last block, b = 60, is sent with the transport
// stopped, and that is where notes still sounding have to end before the final count.
void spieleUndPruefe(TessaroKern& e, double ppq0)
{
    std::map<int, int> an;
    std::vector<Ev> v(256);
    for (int b = 0; b <= 60; ++b) {
        // At 120 bpm a block is 512 * 2 / 48000 = 0.0213 quarter notes. Near 1e18 neighbouring
        // doubles are 128 apart, so the step vanishes and the position stands still while the
        // sample time goes on.
        e.setzeTransport(b < 60, 120, ppq0 + b * 512.0 * 2.0 / 48000.0, 4);
        const int k = e.holeMidiBlock(v.data(), 256, int64_t(b) * 512, 512);
        for (int i = 0; i < k; ++i) {
            const Ev& x = v[size_t(i)];
            ASSERT_GE(x.versatz, 0);
            ASSERT_LT(x.versatz, 512);
            ASSERT_TRUE(x.daten1 >= 0 && x.daten1 < 128 && x.daten2 >= 0 && x.daten2 < 128) << ppq0;
            // Channel and note share one number: status 0x91 with note 60 gives 128 + 60 = 188.
            const int s = x.status & 0xF0, key = (x.status & 15) * 128 + x.daten1;
            if (s == 0x90 && x.daten2 > 0) an[key]++;
            if (s == 0x80) an[key]--;
        }
    }
    for (const auto& [key, n] : an) EXPECT_EQ(n, 0) << "note " << key << " at position " << ppq0;
}

} // namespace

TEST(TessaroGrenzen, TonartMitUngueltigerStufeBleibtDieAlte)
{
    const float dur[7] = { 0, 200, 400, 500, 700, 900, 1100 };
    struct Fall {
        float stufe;
        double periode;
    };
    // 3e30 and 1e300 are finite, so a test for finiteness alone would let them pass, yet in
    // thousandths of a cent they fit no 64-bit integer.
    for (const Fall f : { Fall { kNaN, 1200 }, Fall { std::numeric_limits<float>::infinity(), 1200 },
                          Fall { 3e30f, 1200 }, Fall { 200, kInf }, Fall { 200, 1e300 } }) {
        TessaroKern e;
        e.ladePreset(3);
        e.setzeTonart(62, dur, 7, 1200, 440);
        float c[7];
        std::copy(dur, dur + 7, c);
        c[1] = f.stufe;
        e.setzeTonart(60, c, 7, f.periode, 440);
        // The refused key also carried a new root, 60. Root 62 shows that nothing of it was taken
        // over, not even its valid parts.
        EXPECT_EQ(e.tonart().root, 62) << f.stufe << " " << f.periode;
        EXPECT_EQ(e.tonart().pitch[1], 200000);
        EXPECT_EQ(e.tonart().period, 1200000);
        spieleUndPruefe(e, 0);
    }
}

TEST(TessaroGrenzen, ExtremePositionen)
{
    for (const double ppq : { 1e18, -1e18, 1e300, -1e300, 9.2e15, double(kNaN), kInf }) {
        TessaroKern e;
        e.ladePreset(3);
        spieleUndPruefe(e, ppq);
    }
}
