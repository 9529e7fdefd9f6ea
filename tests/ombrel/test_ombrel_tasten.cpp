// Keys, arpeggio and sequence of the Ombrel engine, observed through the log
// of gate and tone writes.
#include "EngineHelfer.h"

#include <gtest/gtest.h>

#include <functional>

using namespace obengine;

namespace {

// Notes of the tone-1 frequency writes, in order.
std::vector<int> tonNoten(const Motor& m, const char* vf = "vf7")
{
    std::vector<int> a;
    // Keeps the order of the writes and also notes that repeat. Rounding turns a frequency back
    // into a whole note number, so 440 Hz counts as 69.
    for (const auto& z : nur(m.log(), vf)) a.push_back(int(std::lround(noteVon(z.wert))));
    return a;
}

// Returns an engine that logs its writes and has already rendered one block, so its sample counter
// stands at 64 and not at 0.
Motor motor()
{
    Motor m;
    m->protokollAn(20000);
    m.block();
    return m;
}

TEST(OmbrelTasten, SingleTwinSplit)
{
    { // Single: both tones take the newest key, a release falls back without an onset
        Motor m = motor();
        m.an(60);
        m.block();
        m.an(64);
        m.block();
        EXPECT_EQ(noteVon(m.kern("vf7")), 64);
        EXPECT_EQ(noteVon(m.kern("vf8")), 64);
        // The onset count goes up by one for each key pressed. It stays at 2 when the release of
        // 64 falls back to 60, so the envelopes do not start again.
        EXPECT_EQ(m.kern("onc7"), 2);
        EXPECT_EQ(m.kern("onc8"), 2);
        m.aus(64);
        m.block();
        EXPECT_NEAR(noteVon(m.kern("vf7")), 60, 1e-9);
        EXPECT_EQ(m.kern("onc7"), 2);
        m.aus(60);
        m.block();
        EXPECT_EQ(m.kern("gate7"), 0);
        EXPECT_EQ(m.kern("gate8"), 0);
    }
    { // Twin
        Motor m = motor();
        m.setze("tkey", 1);
        m.an(60);
        m.block();
        EXPECT_EQ(m.kern("gate7"), 1);
        // The first key belongs to tone 1 alone; tone 2 stays closed until a second key arrives.
        EXPECT_EQ(m.kern("gate8"), 0);
        m.an(67);
        m.block();
        EXPECT_NEAR(noteVon(m.kern("vf7")), 60, 1e-9);
        EXPECT_NEAR(noteVon(m.kern("vf8")), 67, 1e-9);
    }
    { // Split at 60
        Motor m = motor();
        m.setze("tkey", 2);
        // 72 lies above the split point and opens tone 2 only. 48 lies below it and goes to tone
        // 1, leaving tone 2 where it was.
        m.an(72);
        m.block();
        EXPECT_EQ(m.kern("gate7"), 0);
        EXPECT_EQ(m.kern("gate8"), 1);
        m.an(48);
        m.block();
        EXPECT_NEAR(noteVon(m.kern("vf7")), 48, 1e-9);
        EXPECT_NEAR(noteVon(m.kern("vf8")), 72, 1e-9);
    }
}

TEST(OmbrelTasten, KeysScale)
{
    // One row: scale number, root, key pressed and note expected to sound.
    struct Fall {
        int skala, grund, taste, klingt;
    };
    // Keys outside the scale move down a semitone here, 61 to 60 and 66 to 65, while 71 belongs to
    // scale 1 and stays. Root 2 shifts the scale, so 60 now becomes 59. Scale 0 changes nothing.
    const Fall faelle[] = {{1, 0, 61, 60}, {1, 0, 66, 65}, {1, 0, 71, 71}, {11, 0, 71, 70}, {1, 2, 60, 59},
                           {0, 0, 61, 61}};
    for (const Fall& f : faelle) {
        Motor m = motor();
        m.setze("kscl", float(f.skala));
        m.setze("kroo", float(f.grund));
        m.block();
        m.an(f.taste);
        m.block();
        EXPECT_NEAR(noteVon(m.kern("vf7")), f.klingt, 1e-9) << f.skala << " " << f.taste;
    }
}

TEST(OmbrelTasten, ArpUpMitVariationUndTakt)
{
    Motor m = motor();
    m.setze("kmode", 1);
    m.setze("kvar", 1);
    m.setze("kint", 12);
    m.block();
    // The keys arrive out of order on purpose: the expected run starts at 60, so it follows pitch
    // and not the order of playing.
    m.an(64);
    m.an(60);
    m.an(67);
    const double t0 = 64 + 64; // the sample counter when the keys arrive: two blocks of 64
    // The first step falls 576 samples after the keys and the eighth 7 * 12000 later, at 84576.
    // That is inside the 85000 rendered, and the ninth is not.
    m.block(7 * 12000 + 1000);
    // The second pass repeats the chord 12 semitones higher, and the third starts again at the
    // original pitch.
    EXPECT_EQ(tonNoten(m), (std::vector<int>{60, 64, 67, 72, 76, 79, 60, 64}));
    const auto vf = nur(m.log(), "vf7");
    ASSERT_GE(vf.size(), 3u);
    EXPECT_EQ(vf[0].zeit, t0 + 576);
    EXPECT_EQ(vf[1].zeit - vf[0].zeit, 12000);
    EXPECT_EQ(vf[2].zeit - vf[1].zeit, 12000);
}

TEST(OmbrelTasten, ArpPingPongUndUeberDemBereich)
{
    Motor m = motor();
    m.setze("kmode", 1);
    m.setze("kdir", 2);
    m.setze("kdiv", 11);
    m.block();
    for (int n : {64, 60, 67}) m.an(n);
    m.block(576 + 6 * 3000 + 100);
    // The turning notes 67 and 60 are not doubled, so the pattern repeats after four steps.
    EXPECT_EQ(tonNoten(m), (std::vector<int>{60, 64, 67, 64, 60, 64, 67}));

    Motor h = motor();
    h.setze("kmode", 1);
    h.setze("kvar", 1);
    h.setze("kint", 3);
    h.setze("kdiv", 11);
    h.block();
    h.an(127);
    h.block(576 + 3000 + 100);
    // The second pass would be 127 + 3 = 130, above the highest MIDI note, and is taken down an
    // octave to 118.
    EXPECT_EQ(tonNoten(h), (std::vector<int>{127, 118}));
}

TEST(OmbrelTasten, Latch)
{
    Motor m = motor();
    m.setze("kmode", 1);
    m.setze("kkeep", 1);
    m.setze("kdiv", 11);
    m.block();
    for (int n : {60, 64, 67}) m.an(n);
    m.block(100);
    // The keys are released after 100 samples, before the first step at 576. The latch alone must
    // carry the chord.
    for (int n : {60, 64, 67}) m.aus(n);
    m.block(576 + 6 * 3000);
    EXPECT_EQ(tonNoten(m), (std::vector<int>{60, 64, 67, 60, 64, 67, 60}));
    // Starts a new log, so that the notes read below come only from the steps that follow.
    m->protokollAn(20000);
    // No key is held any more, so this one replaces the latched chord instead of joining it.
    m.an(62);
    m.block(4 * 3000);
    for (int n : tonNoten(m)) EXPECT_EQ(n, 62);
    m->protokollAn(20000);
    // 62 is still held down, so 65 is added to it and both must appear.
    m.an(65);
    m.block(4 * 3000);
    const auto t = tonNoten(m);
    EXPECT_NE(std::find(t.begin(), t.end(), 65), t.end());
    EXPECT_NE(std::find(t.begin(), t.end(), 62), t.end());
}

TEST(OmbrelTasten, SeqKeyFolgtDerTasteUndStoppt)
{
    Motor m = motor();
    m.setze("kmode", 2);
    m.setze("kdiv", 11);
    m.block();
    m.an(50);
    m.block(576 + 3 * 3000 + 100);
    // The steps are offsets from the held key: 0, 0, 12 and 0 above 50.
    EXPECT_EQ(tonNoten(m), (std::vector<int>{50, 50, 62, 50}));
    m.aus(50);
    m.block(3000);
    EXPECT_EQ(m.kern("gate7"), 0);
    m->protokollAn(100);
    m.block(10000);
    // Not a single gate or tone write may follow, which shows that the sequence has stopped and is
    // not just running silently.
    EXPECT_TRUE(m.log().empty());
}

TEST(OmbrelTasten, SeqGateBitPausiert)
{
    Motor m = motor();
    m.setze("kmode", 2);
    m.setze("ksr", 1);
    m.setze("kdiv", 11);
    // 65535 has all 16 step bits set. Taking away 4 clears bit 2, which is step 3.
    m.setze("kng", 65535 - 4);
    // No key is pressed in this test; with this setting the sequence runs on its own.
    m.block(576 + 3 * 3000 + 100);
    const auto g = nur(m.log(), "gate7");
    // steps 1 and 2 sound, step 3 releases, step 4 sounds again
    size_t z = 0;
    while (z < g.size() && g[z].wert != 0) ++z;
    // Both the closing write and the one after it must exist before they are indexed below.
    ASSERT_LT(z + 1, g.size());
    // Two opening writes come before the first closing one, for steps 1 and 2.
    EXPECT_EQ(z, 2u);
    EXPECT_EQ(g[z].zeit - g[0].zeit, 2 * 3000);
    EXPECT_EQ(g[z + 1].wert, 1);
    EXPECT_EQ(g[z + 1].zeit - g[z].zeit, 3000);
}

TEST(OmbrelTasten, TastenAufDieDrones)
{
    Motor m = motor();
    m.setze("tkeys", 1);
    m.block();
    m.an(24);
    m.block();
    EXPECT_EQ(m.kern("gate1"), 1);
    EXPECT_EQ(m.kern("gate7"), 0);
    // The note must not even set the pitch of tone 1, though its gate is closed.
    EXPECT_TRUE(nur(m.log(), "vf7").empty());
    m.aus(24);
    m.block();
    EXPECT_EQ(m.kern("gate1"), 0);
    // with tkeys off the same note plays the tones
    m.setze("tkeys", 0);
    m.block();
    m.an(24);
    m.block();
    EXPECT_EQ(m.kern("gate1"), 0);
    EXPECT_EQ(m.kern("gate7"), 1);
}

TEST(OmbrelTasten, FolgeKammerton)
{
    for (bool folge : {true, false}) {
        Motor m = motor();
        m.setze("follow", folge ? 1 : 0);
        m->setzeKammerton(442);
        m.block();
        m.an(69);
        m.block();
        EXPECT_NEAR(m.kern("vf7"), folge ? 442 : 440, 1e-9);
        // a new reference retunes the sounding tone
        m->setzeKammerton(432);
        m.block();
        // No key is pressed again: the held note 69 moves from 442 to 432 Hz, or stays at 440 when
        // follow is off.
        EXPECT_NEAR(m.kern("vf7"), folge ? 432 : 440, 1e-9);
    }
}

TEST(OmbrelTasten, AllesAusSchliesstAlles)
{
    Motor m = motor();
    m.setze("tkeys", 1);
    m.block();
    // 24 opens swarm 1, 29 opens buzz 2 and 60 plays the tones, so both ways of holding a note are
    // in use.
    for (int n : {24, 29, 60}) m.an(n);
    m.block();
    // No block is rendered afterwards: the gates must read closed as soon as the call returns.
    m->allesAus();
    EXPECT_EQ(m.kern("gate1"), 0);
    EXPECT_EQ(m.kern("gate6"), 0);
    EXPECT_EQ(m.kern("gate7"), 0);
    EXPECT_EQ(m->gehalten(), 0);
}

} // namespace
