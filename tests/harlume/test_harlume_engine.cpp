// The Harlume engine through its factory, with its real kernel.
#include "Analyse.h"
#include "HarlumeInstrument.h"
#include "HarlumeTabellen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace qivtarn;
using nmtest::an;
using nmtest::aus;

namespace {

// Plays the instrument from outside: parameters are set by id, notes handed over, blocks rendered,
// and the result read back from the audio and from the display values. Motor owns one instrument
// per test and appends each rendered block to L and R, so a test can note the length first and
// then judge just what came after. Handing over a note or setting a parameter renders nothing by
// itself, so a test runs one or more blocks before it reads the sounding count or the pitch. The
// tests cover lookup, refused values, slot choice, tuning, presets and silence.
struct Motor {
    std::unique_ptr<HarlumeInstrument> e = macheHarlumeInstrument();
    std::vector<float> L, R;
    void setze(const char* id, float v)
    {
        const int i = e->paramIndex(id);
        // An unknown id ends only this helper, before setzeParam sees the negative index; the test
        // fails but runs on with the parameter unset.
        ASSERT_GE(i, 0) << id;
        e->setzeParam(i, v);
    }
    float wert(const char* id) const
    {
        float v = -1;
        e->leseParam(e->paramIndex(id), v);
        return v;
    }
    void block(int n = 480)
    {
        // The spare sample keeps data() pointing at real storage even for n = 0. It is never
        // appended, so L and R grow by exactly n.
        std::vector<float> l(size_t(n) + 1), r(size_t(n) + 1);
        e->rechne(l.data(), r.data(), n);
        L.insert(L.end(), l.begin(), l.begin() + n);
        R.insert(R.end(), r.begin(), r.begin() + n);
    }
    void ms(double t)
    {
        // 48 samples per millisecond: ms(100) is 4800 samples, ten blocks of 480. A length that is
        // no multiple of 480 ends with a shorter block.
        for (int n = int(t * 48); n > 0; n -= 480) block(n < 480 ? n : 480);
    }
    std::vector<float> anzeige() const
    {
        // The call must return the full 71 values, because the helpers and tests read fixed places
        // near the end: 66 is the pitch in Hz, 67 the number of sounding voices, 70 the reference
        // pitch.
        std::vector<float> a(71);
        EXPECT_EQ(e->anzeigeDaten(a.data(), 71), 71);
        return a;
    }
    int klingend() const { return int(anzeige()[67]); }
    float tonHz() const { return anzeige()[66]; }
};

} // namespace

TEST(HarlumeEngine, Kopf)
{
    Motor m;
    EXPECT_STREQ(m.e->name(), "Qiv Harlume");
    EXPECT_EQ(m.e->anzahlParam(), 1000);
    EXPECT_EQ(m.e->tabellenStart(), 40);
    EXPECT_EQ(m.e->anzahlPufferSlots(), 1);
    EXPECT_EQ(m.e->anzahlPresets(), 83);
    EXPECT_STREQ(m.e->param(40)->id, "tb0");
    EXPECT_STREQ(m.e->param(999)->id, "tb959");
    EXPECT_STREQ(m.e->param(999)->name, "Table 959");
    EXPECT_EQ(m.e->param(-1), nullptr);
    EXPECT_EQ(m.e->param(1000), nullptr);
    EXPECT_EQ(m.e->presetName(83), nullptr);
    EXPECT_EQ(m.e->presetName(-1), nullptr);
    EXPECT_EQ(m.e->preset(83), nullptr);
    EXPECT_EQ(m.e->preset(0)->anzahl, 38);
    EXPECT_EQ(m.e->preset(0)->tabAnzahl, 960);
    // table defaults by their formulas
    auto d = [&](int i) { return m.e->param(40 + i)->start; };
    // A table index is 64 * block + partial, with partials counted from 0. d(3) is the fourth
    // partial of the first spectrum, exp(-0.5) / 4 = 0.152, and d(64 + 4) the fifth of the second,
    // 1 / 5.
    EXPECT_FLOAT_EQ(d(0), 1);
    EXPECT_FLOAT_EQ(d(3), float(std::exp(-3.0 / 6) / 4));
    EXPECT_FLOAT_EQ(d(64 + 4), 0.2f);
    EXPECT_FLOAT_EQ(d(128 + 2), float(std::exp(-2.0 / 3) / 3));
    EXPECT_FLOAT_EQ(d(320 + 9), float(std::exp(-9.0 / 27) / 10));
    EXPECT_FLOAT_EQ(d(384), 10);
    EXPECT_FLOAT_EQ(d(576), 0.8f);
    EXPECT_FLOAT_EQ(d(768 + 63), 300);
    EXPECT_FLOAT_EQ(d(959), 1);
    EXPECT_EQ(m.e->paramArt(m.e->paramIndex("voices")), 1);
    EXPECT_STREQ(m.e->paramEnum(m.e->paramIndex("hrange"))[1], "65-128");
}

TEST(HarlumeEngine, UngueltigeWerteBleibenAussen)
{
    Motor m;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A refused value must leave the old one standing, so both reads below expect the defaults,
    // 8000 and 0.
    m.setze("cutoff", nan);
    m.setze("gain", std::numeric_limits<float>::infinity());
    EXPECT_EQ(m.wert("cutoff"), 8000);
    EXPECT_EQ(m.wert("gain"), 0);
    // A valid 432 goes in first, so the pitch below tells a refused infinity, which keeps 432,
    // from a fall back to 440. The NaN bend must be dropped as well, or the measured pitch would
    // be NaN and fail the comparison.
    m.e->setzeKammerton(432);
    m.e->setzeKammerton(std::numeric_limits<double>::infinity());
    m.e->setzeBend(std::nan(""));
    m.e->note(an(69), 0);
    m.block();
    EXPECT_NEAR(m.tonHz(), 432, 0.01);
    float v;
    EXPECT_FALSE(m.e->leseParam(1000, v));
}

TEST(HarlumeEngine, Slotwahl)
{
    // same pitch twice: one slot
    {
        Motor m;
        m.e->note(an(60), 0);
        m.e->note(an(60), 100);
        m.block();
        m.block();
        EXPECT_EQ(m.klingend(), 1);
        EXPECT_EQ(m.e->gehalten(), 1);
    }
    // voices 1: every note retriggers slot 0
    {
        Motor m;
        m.setze("voices", 1);
        m.e->note(an(60), 0);
        m.e->note(an(64), 200);
        m.block();
        m.block();
        EXPECT_EQ(m.klingend(), 1);
        EXPECT_NEAR(m.tonHz(), nmtest::hz(64), 0.01);
    }
    // 8 -> 2 voices with four held keys releases slots 2 and 3 at the next block
    {
        Motor m;
        for (int p : {60, 62, 64, 65}) m.e->note(an(p), 0);
        m.block();
        EXPECT_EQ(m.e->gehalten(), 4);
        m.setze("voices", 2);
        m.block();
        EXPECT_EQ(m.e->gehalten(), 2);
        // These two note-offs show which keys survived the cut to two voices: the count reaches 0
        // only if 60 and 62 were the ones still held.
        m.e->note(aus(60), 0);
        m.e->note(aus(62), 0);
        m.block();
        EXPECT_EQ(m.e->gehalten(), 0);
    }
    // a note-off releases the slot of that pitch, wherever it is
    {
        Motor m;
        for (int p : {60, 62, 64}) m.e->note(an(p), 0);
        m.block();
        m.e->note(aus(64), 0);
        m.block();
        EXPECT_EQ(m.e->gehalten(), 2);
    }
    // inside the release tail (300 ms partial releases + 300 ms arel) a
    // released slot is not free: the next note takes another slot
    {
        Motor m;
        m.e->note(an(60), 0);
        m.ms(100);
        m.e->note(aus(60), 0);
        m.ms(200);
        m.e->note(an(67), 0);
        m.ms(20);
        EXPECT_EQ(m.klingend(), 2);
    }
    // velocity 0 sounds as velocity 1
    {
        Motor m;
        m.e->note(an(60, 0), 0);
        m.ms(100);
        EXPECT_EQ(m.klingend(), 1);
        // The first 2400 samples, 50 ms, are left out, so the level is taken after the attack.
        EXPECT_GT(nmtest::rms(m.L, 2400, m.L.size()), 1e-5);
    }
}

TEST(HarlumeEngine, OktaveStimmtGehalteneNoteUm)
{
    Motor m;
    m.e->note(an(69), 0);
    m.block();
    m.block();
    EXPECT_NEAR(m.tonHz(), 440, 0.01);
    // No new note is sent: the voice already sounding has to move from 440 to 880 Hz.
    m.setze("octave", 1);
    m.block();
    m.block();
    EXPECT_NEAR(m.tonHz(), 880, 0.02);
}

TEST(HarlumeEngine, Kammerton)
{
    struct Fall {
        float follow;
        // With follow at 0 the 432 is ignored and 440 holds. 250 Hz is refused outright and gives
        // 440, not some nearest limit, while 600 is taken as it is.
        double hz, erwartet;
    } faelle[] = {{1, 432, 432}, {0, 432, 440}, {1, 250, 440}, {1, 600, 600}};
    for (const Fall& f : faelle) {
        Motor m;
        m.setze("follow", f.follow);
        m.e->setzeKammerton(f.hz);
        m.e->note(an(69), 0);
        m.block();
        m.block();
        EXPECT_EQ(m.e->kammerton(), f.erwartet) << f.hz;
        EXPECT_NEAR(m.tonHz(), f.erwartet, 0.02) << f.hz;
        EXPECT_FLOAT_EQ(m.anzeige()[70], float(f.erwartet));
    }
}

TEST(HarlumeEngine, Presets)
{
    Motor m;
    // All 1000 values are compared before and after, so a preset index just past either end must
    // change nothing at all.
    std::vector<float> vorher(1000), nachher(1000);
    for (int i = 0; i < 1000; ++i) m.e->leseParam(i, vorher[size_t(i)]);
    m.e->ladePreset(83);
    m.e->ladePreset(-1);
    for (int i = 0; i < 1000; ++i) m.e->leseParam(i, nachher[size_t(i)]);
    EXPECT_EQ(vorher, nachher);
    // A preset carries 38 values and 960 table entries, two fewer than the 1000 parameters. follow
    // and tuning must keep what was set here through the load.
    m.setze("follow", 0);
    m.setze("tuning", 1);
    m.e->ladePreset(37);
    EXPECT_EQ(m.wert("follow"), 0);
    EXPECT_EQ(m.wert("tuning"), 1);
    const HarlumePresetInfo* p = m.e->preset(37);
    for (int i = 0; i < 960; ++i) {
        float v;
        m.e->leseParam(40 + i, v);
        ASSERT_EQ(v, p->tabelle[i]) << i;
    }
    // Place 34 is the gain row, the last of the kernel's 35 global values.
    EXPECT_EQ(m.wert("gain"), p->werte[34]);
}

TEST(HarlumeEngine, NullBlockUndPanik)
{
    Motor m;
    m.e->note(an(60), 0);
    float l[1], r[1];
    // A block of length zero renders nothing, but the note handed over before it must not get
    // lost: it counts as held while the level is still 0.
    m.e->rechne(l, r, 0);
    EXPECT_EQ(m.e->gehalten(), 1);
    EXPECT_EQ(m.e->pegel(), 0);
    m.ms(100);
    EXPECT_GT(m.e->pegel(), 0);
    m.e->panik();
    // Marks where the block after the panic begins. Silence is required from its very first
    // sample, exactly zero, so a fade-out would fail.
    const size_t ab = m.L.size();
    m.block();
    EXPECT_EQ(m.e->gehalten(), 0);
    for (size_t i = ab; i < m.L.size(); ++i) ASSERT_EQ(m.L[i], 0) << i;
    m.e->note(an(62), 0);
    m.block();
    EXPECT_EQ(m.klingend(), 1);
    m.e->allesAus();
    const size_t ab2 = m.L.size();
    m.block();
    for (size_t i = ab2; i < m.L.size(); ++i) ASSERT_EQ(m.L[i], 0) << i;
    EXPECT_EQ(m.anzeige()[69], 0);
}

TEST(HarlumeEngine, StilleBloeckeSindExaktNull)
{
    Motor m;
    m.ms(50);
    for (float x : m.L) ASSERT_EQ(x, 0);
    m.e->note(an(60), 0);
    m.ms(50);
    m.e->note(aus(60), 0);
    // One second outlasts the default release tail of about 600 ms, so the samples after n must be
    // exact zeros and not merely quiet.
    m.ms(1000);
    const size_t n = m.L.size();
    m.ms(50);
    for (size_t i = n; i < m.L.size(); ++i) ASSERT_EQ(m.L[i], 0);
    // the next note after sleeping sounds
    m.e->note(an(64), 0);
    m.ms(50);
    EXPECT_GT(nmtest::rms(m.L, m.L.size() - 1200, m.L.size()), 1e-4);
}
