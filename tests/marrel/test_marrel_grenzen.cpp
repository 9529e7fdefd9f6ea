// Marrel on what a host or the key bus should never send: key steps that are
// no finite number, positions beyond any song, a tempo that is no number. The
// key stays as it was, the clock stays sane, and every note still ends.
#include "Marrel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <vector>

using namespace marrel;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Every event well formed, every note-on ended by the stop at the end.
void spieleUndPruefe(MarrelKern& e, double ppq0, double tempo)
{
    std::map<int, int> an;
    std::vector<MidiEv> v(256);
    for (int b = 0; b <= 60; ++b) {
        const bool spielt = b < 60;
        e.setzeTransport(spielt, tempo, ppq0 + b * 512.0 * 2.0 / 48000.0, 4);
        const int k = e.holeMidiBlock(v.data(), 256, int64_t(b) * 512, 512);
        for (int i = 0; i < k; ++i) {
            const MidiEv& x = v[size_t(i)];
            ASSERT_GE(x.versatz, 0);
            ASSERT_LT(x.versatz, 512);
            ASSERT_TRUE(x.daten1 >= 0 && x.daten1 < 128 && x.daten2 >= 0 && x.daten2 < 128) << ppq0;
            const int s = x.status & 0xF0, key = (x.status & 15) * 128 + x.daten1;
            if (s == 0x90) an[key]++;
            if (s == 0x80) an[key]--;
        }
    }
    for (const auto& [key, n] : an) EXPECT_EQ(n, 0) << "note " << key << " at position " << ppq0;
}

} // namespace

TEST(MarrelGrenzen, TonartMitUngueltigerStufeBleibtDieAlte)
{
    const float schlecht[][7] = {
        { 0, 200, kNaN, 500, 700, 900, 1100 },
        { 0, 200, std::numeric_limits<float>::infinity(), 500, 700, 900, 1100 },
        { 0, 200, 3e30f, 500, 700, 900, 1100 },
    };
    for (const auto& c : schlecht) {
        MarrelKern e;
        e.ladePreset(3);
        e.setzeTonart(60, c, 7, 1200, 440);
        int note = 0, bend = 0;
        e.tonhoehe(2, note, bend);
        EXPECT_EQ(note, 64) << c[2];
        EXPECT_EQ(bend, 8192) << c[2];
        spieleUndPruefe(e, 0, 120);
    }
    // A period that is no number keeps the key as well.
    const float dur[7] = { 0, 200, 400, 500, 700, 900, 1100 };
    MarrelKern e;
    e.setzeTonart(62, dur, 7, float(kInf), 440);
    EXPECT_EQ(e.stufeVonMidi(60), 0);
}

TEST(MarrelGrenzen, ExtremePositionenUndTempi)
{
    for (const double ppq : { 1e18, -1e18, 1e300, -1e300, 9.2e15, double(kNaN), kInf }) {
        MarrelKern e;
        e.ladePreset(3);
        spieleUndPruefe(e, ppq, 120);
    }
    for (const double tempo : { double(kNaN), kInf, -kInf }) {
        MarrelKern e;
        e.ladePreset(3);
        spieleUndPruefe(e, 0, tempo);
        EXPECT_TRUE(std::isfinite(e.tempo()));
    }
}
