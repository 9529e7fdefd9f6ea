// The Scrivel engine through its factory: pitch, voices, events, tables and
// the display block.
#include "Hilfe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

using namespace scrivel_test;
using qivtarn::ScrivelInstrument;

namespace {

// Gives the caller a fresh instrument, so queued notes, parameters and tables cannot leak from one
// case into the next. The 256 matches the sample count that the tests calling rechne directly pass
// to it.
std::unique_ptr<ScrivelInstrument> neu()
{
    auto e = qivtarn::macheScrivelInstrument();
    e->vorbereiten(256);
    return e;
}

TEST(ScrivelEngine, NoteRightAfterConstructionSounds)
{
    // Skips neu() because vorbereiten must not be a precondition for sound: the note goes straight
    // into what the factory returned.
    auto e = qivtarn::macheScrivelInstrument();
    e->note(an(60), 0);
    EXPECT_GT(spitze(rendere(*e, 4800)), 0.01);
}

TEST(ScrivelEngine, PitchFollowsConcertPitchAndOctave)
{
    // The text in was is more than a failure label. The loop compares it to pick the NaN case, so
    // that row's string and the one in the strcmp must change together.
    struct Fall {
        const char* was;
        std::function<void(ScrivelInstrument&)> setup;
        double hz;
    } faelle[] = {
        {"default", [](ScrivelInstrument&) {}, 440},
        {"kammerton 432", [](ScrivelInstrument& e) { setze(e, "kammerton", 432); }, 432},
        {"octave +1", [](ScrivelInstrument& e) { setze(e, "octave", 1); }, 880},
        {"setzeKammerton out of range", [](ScrivelInstrument& e) { e.setzeKammerton(700); }, 440},
        {"setzeKammerton 450", [](ScrivelInstrument& e) { e.setzeKammerton(450); }, 450},
        {"NaN note value counts as 0", [](ScrivelInstrument&) {}, 440},
    };
    for (const Fall& f : faelle) {
        auto e = neu();
        f.setup(*e);
        const float wert = std::strcmp(f.was, "NaN note value counts as 0") == 0 ? std::nanf("") : 0.0f;
        // Note 69 sounds at the concert pitch itself, so hz is simply the reference, doubled per
        // octave: 440 with octave +1 gives 880. The third argument is the note value, which is NaN
        // in one case.
        e->note(an(69, 100, wert), 0);
        const auto x = rendere(*e, 24000);
        // One cent is about 0.25 Hz at 440, while 432 and 440 lie about 32 cents apart, so a
        // setting that had no effect cannot slip through.
        EXPECT_NEAR(cent(tonhoehe(x, f.hz, 2400), f.hz), 0.0, 1.0) << f.was;
    }
}

TEST(ScrivelEngine, ConcertPitchChangeRetunesHeldNoteAndBack)
{
    auto e = neu();
    e->note(an(69), 0);
    rendere(*e, 4800);
    setze(*e, "kammerton", 432);
    rendere(*e, 256); // the retune lands at this block
    EXPECT_NEAR(cent(tonhoehe(rendere(*e, 19200), 432), 432), 0.0, 1.0);
    // No new note is sent between the two changes. The same held voice must come back to 440, so a
    // retune may not leave a lasting error on the sounding pitch.
    setze(*e, "kammerton", 440);
    rendere(*e, 256);
    EXPECT_NEAR(cent(tonhoehe(rendere(*e, 19200), 440), 440), 0.0, 1.0);
}

// Equal temperament from note 69 at 440 Hz: note 60 gives 440 * 2^(-9/12), about 261.63. It
// ignores kammerton and octave, so it fits only tests that leave both at their defaults.
double hz(int note) { return 440 * std::exp2((note - 69) / 12.0); }

// Runs twice. With all eight keys held, the ninth note must silence the oldest, 40. With 52
// released first, it must silence 52 although 40 is older, so a releasing voice goes before a held
// one.
TEST(ScrivelEngine, NinthNoteTakesTheOldestOrAReleasingSlot)
{
    const int noten[8] = {40, 44, 47, 52, 56, 59, 64, 68};
    for (bool einerLos : {false, true}) {
        auto e = neu();
        // The long release keeps note 52 sounding when the ninth note arrives. With a short one
        // the slot could already be free, and the drop in level would prove nothing.
        setze(*e, "arel", 5000);
        for (int i = 0; i < 8; ++i) {
            e->note(an(noten[i]), 0);
            // Rendering between the note-ons gives the voices different ages, so "oldest" has one
            // clear answer.
            rendere(*e, 512);
        }
        if (einerLos) {
            e->note(aus(52), 0);
            rendere(*e, 512);
        }
        const int weg = einerLos ? 52 : 40;
        const double vorher = pegel(rendere(*e, 9600), hz(weg));
        e->note(an(76), 0);
        // This stretch is thrown away so that x holds the settled mix and not the moment of the
        // takeover.
        rendere(*e, 4800);
        const auto x = rendere(*e, 9600);
        EXPECT_LT(pegel(x, hz(weg)), 0.05 * vorher) << weg;
        for (int n : noten)
            if (n != weg) {
                // The other seven must still sound, which shows that exactly one slot was given up
                // for the new note.
                EXPECT_GT(pegel(x, hz(n)), 1e-3) << n;
            }
        EXPECT_GT(pegel(x, hz(76)), 1e-3);
    }
}

TEST(ScrivelEngine, SamePitchWhileReleasingReusesItsVoice)
{
    auto e = neu();
    setze(*e, "arel", 3000);
    e->note(an(60), 0);
    rendere(*e, 4800);
    e->note(aus(60), 0);
    const auto vor = rendere(*e, 2400);
    e->note(an(60), 0);
    const auto nach = rendere(*e, 64);
    float anz[80];
    ASSERT_EQ(e->anzeigeDaten(anz, 80), 80);
    EXPECT_EQ(anz[1], 1.0f); // one voice, not a second one
    // A fresh voice would start silent; the reused one carries on.
    double rv = 0, rn = 0;
    // The last 64 samples of the release are set against the first 64 of the new note. Plain sums
    // of squares can be compared because both cover the same number of samples.
    for (size_t i = vor.size() - 64; i < vor.size(); ++i) rv += double(vor[i]) * vor[i];
    for (float v : nach) rn += double(v) * v;
    EXPECT_GT(rn, 0.5 * rv);
}

TEST(ScrivelEngine, EventOrderWithinAndBeyondTheBlock)
{
    // Equal offsets keep their arrival order: on then off leaves a release,
    // off then on leaves a held note.
    for (bool anZuerst : {true, false}) {
        auto e = neu();
        // A short release makes the on-then-off case fade out within the 4800 samples rendered
        // before the level is checked.
        setze(*e, "arel", 1);
        if (anZuerst) {
            e->note(an(60), 100);
            e->note(aus(60), 100);
        } else {
            e->note(aus(60), 100);
            e->note(an(60), 100);
        }
        rendere(*e, 4800);
        EXPECT_EQ(spitze(rendere(*e, 2400)) > 0.01, !anZuerst) << anZuerst;
    }
    // An offset beyond the block runs after it.
    auto e = neu();
    // The first block must be exactly silent. The second render covers samples 256 to 5055, so the
    // test accepts a start anywhere in that span and does not fix the exact sample.
    e->note(an(60), 5000);
    std::vector<float> L(256), R(256);
    e->rechne(L.data(), R.data(), 256);
    EXPECT_EQ(spitze(L), 0.0);
    EXPECT_GT(spitze(rendere(*e, 4800)), 0.01);
}

TEST(ScrivelEngine, QueueHolds512Events)
{
    for (int vorher : {511, 512}) {
        auto e = neu();
        // Note-offs for key 10, which nothing holds, take up places without making a sound.
        // Nothing is rendered in between, so the queue cannot drain.
        for (int i = 0; i < vorher; ++i) e->note(aus(10), 0);
        e->note(an(60), 0);
        // After 511 fillers the note-on takes the last place and sounds. After 512 the queue is
        // full and the newcomer is lost, not an older event.
        EXPECT_EQ(spitze(rendere(*e, 4800)) > 0.01, vorher == 511) << vorher;
    }
}

TEST(ScrivelEngine, PanicFromAnotherThreadFreesVoicesAndKeepsQueuedEvents)
{
    auto e = neu();
    e->note(an(48), 0);
    e->note(an(55), 0);
    rendere(*e, 4800);
    // The join fixes the order: panik has returned before note 72 is queued, and no block is
    // rendered in between. The panic must still free 48 and 55 without taking the later note with
    // it.
    std::thread([&] { e->panik(); }).join();
    e->note(an(72), 0);
    rendere(*e, 4800);
    const auto x = rendere(*e, 9600);
    float anz[80];
    e->anzeigeDaten(anz, 80);
    EXPECT_EQ(anz[1], 1.0f);
    EXPECT_LT(pegel(x, hz(48)), 1e-5);
    EXPECT_LT(pegel(x, hz(55)), 1e-5);
    EXPECT_GT(pegel(x, hz(72)), 1e-3);
    // allesAus drops the queue as well.
    e->note(an(60), 0);
    // At this point 72 is still held and 60 is queued but not yet started. Exact silence
    // afterwards shows that both are gone.
    e->allesAus();
    rendere(*e, 256);
    EXPECT_EQ(spitze(rendere(*e, 2400)), 0.0);
}

TEST(ScrivelEngine, FactorySoundParameterRoundsAndClamps)
{
    struct Fall {
        float wert;
        int frames;
        float hop;
    } faelle[] = {{74.6f, 250, 35}, {-3, 240, 15}, {1.4f, 256, 20}, {38, 200, 30}};
    for (const Fall& f : faelle) {
        auto e = neu();
        setze(*e, "werk", f.wert);
        // Two tables of 512 rows with 64 floats each make 65536, and a tail of 64 brings it to
        // 65600. A row holds 32 amplitudes, then 32 ratios.
        std::vector<float> t(65600);
        int frames = 0;
        float hop = 0;
        e->tabellenLesen(t.data(), frames, hop);
        EXPECT_EQ(frames, f.frames) << f.wert;
        EXPECT_EQ(hop, f.hop) << f.wert;
    }
}

TEST(ScrivelEngine, AnalysisTableIsCutAndPaddedNeutral)
{
    auto e = neu();
    std::vector<float> amp(600 * 32, 0.5f), ratio(600 * 32, 3.0f);
    amp[5] = 7;      // clamped to 1
    ratio[6] = -4;   // clamped to 0
    std::vector<float> t(65600);
    int frames = 0;
    float hop = 0;
    e->tabelleSetzen(amp.data(), ratio.data(), 600, 12.5);
    e->tabellenLesen(t.data(), frames, hop);
    EXPECT_EQ(frames, 512);
    EXPECT_EQ(hop, 12.5f);
    EXPECT_EQ(t[5], 1.0f);
    EXPECT_EQ(t[32 + 6], 0.0f);
    // Row 511 is the last one kept of the 600 given, and it still carries its input value.
    EXPECT_EQ(t[511 * 64 + 32 + 9], 3.0f);

    e->tabelleSetzen(amp.data(), ratio.data(), 3, 10);
    e->tabellenLesen(t.data(), frames, hop);
    EXPECT_EQ(frames, 3);
    // Both tables are checked, since one analysis fills the pair alike.
    for (int tab = 0; tab < 2; ++tab)
        for (int r = 0; r < 512; ++r)
            for (int c = 0; c < 32; ++c) {
                const float* z = &t[size_t((tab * 512 + r) * 64)];
                if (r < 3) {
                    ASSERT_EQ(z[32 + c], (r == 0 && c == 6) ? 0.0f : 3.0f);
                } else {
                    // Rows past the last frame must be neutral: amplitude 0 and the harmonic
                    // ratios 1 to 32. They also overwrite what the 512-frame table had left there.
                    ASSERT_EQ(z[c], 0.0f) << tab << " " << r << " " << c;
                    ASSERT_EQ(z[32 + c], float(c + 1));
                }
            }
    for (int c = 0; c < 32; ++c) EXPECT_EQ(t[65536 + c], 1.0f);
    for (int c = 32; c < 64; ++c) EXPECT_EQ(t[65536 + c], 0.0f);

    // Nothing to take changes nothing.
    e->tabelleSetzen(nullptr, ratio.data(), 3, 10);
    e->tabelleSetzen(amp.data(), ratio.data(), 0, 10);
    e->tabellenLesen(t.data(), frames, hop);
    EXPECT_EQ(frames, 3);
}

TEST(ScrivelEngine, DisplayBlockHeadAndRows)
{
    auto e = neu();
    // Room for the head of 80, six rows of 65 and 10 spare floats. The value -7 marks places that
    // have not been written.
    std::vector<float> aus(80 + 65 * 6 + 10, -7.0f);
    EXPECT_EQ(e->anzeigeDaten(aus.data(), 79), 0);
    EXPECT_EQ(aus[0], -7.0f);
    // Room for the head only: no row, yet the scanned bits are cleared.
    EXPECT_EQ(e->anzeigeDaten(aus.data(), 96), 80);
    EXPECT_EQ(aus[15], 0.0f);
    EXPECT_EQ(aus[80], -7.0f);
    EXPECT_EQ(aus[4], 240.0f);
    EXPECT_EQ(aus[5], 15.0f);
    EXPECT_FLOAT_EQ(aus[6], 261.63f);
    EXPECT_EQ(aus[7], -1.0f);
    EXPECT_EQ(aus[8], 440.0f);
    EXPECT_EQ(aus[48], 1.0f);
    // Nothing is dirty now: one round-robin row, row 0 first.
    EXPECT_EQ(e->anzeigeDaten(aus.data(), int(aus.size())), 80 + 65);
    EXPECT_EQ(aus[15], 1.0f);
    EXPECT_EQ(aus[80], 0.0f);
    EXPECT_EQ(e->anzeigeDaten(aus.data(), int(aus.size())), 80 + 65);
    EXPECT_EQ(aus[80], 1.0f);

    // After an analysis every row is dirty: six rows per call, in order; a
    // ratio row codes v / 64 in 12 bits, two points per float.
    std::vector<float> amp(4 * 32, 0.25f), ratio(4 * 32, 32.0f);
    e->tabelleSetzen(amp.data(), ratio.data(), 4, 10);
    EXPECT_EQ(e->anzeigeDaten(aus.data(), int(aus.size())), 80 + 65 * 6);
    EXPECT_EQ(aus[15], 6.0f);
    EXPECT_EQ(aus[9], 1.0f);
    for (int r = 0; r < 6; ++r) EXPECT_EQ(aus[80 + 65 * r], float(r));
    // The first code is multiplied by 4096 and the second added: 1024 * 4096 + 1024 = 4195328.
    // Even the largest pair, 4095 * 4096 + 4095, stays below 2^24, so a float holds it exactly and
    // EXPECT_EQ is valid.
    const float amp1 = float(1024 * 4096 + 1024); // 0.25 -> code 1024
    EXPECT_EQ(aus[81], amp1);
    // The first call sent rows 0 to 5, so these five send 6 to 35 and the last one starts at row
    // 30.
    for (int i = 0; i < 5; ++i) e->anzeigeDaten(aus.data(), int(aus.size()));
    const float rat = float(2048 * 4096 + 2048); // 32 / 64 -> code 2048
    EXPECT_EQ(aus[80 + 130], 32.0f); // rows 30, 31, then the first ratio row
    EXPECT_EQ(aus[81 + 130], rat);
}

TEST(ScrivelEngine, DisplayWithTheTableLockBusyLeavesLockedFieldsZero)
{
    auto e = neu();
    std::atomic<bool> halt{false};
    // Rebuilds factory tables without pause to keep the table lock busy. Whether a display call
    // meets it locked is chance, hence the polling loop with its time limit.
    std::thread bauer([&] {
        int k = 0;
        while (!halt.load()) e->setzeParam(e->paramIndex("werk"), float((k++) % 75));
    });
    bool gesehen = false;
    float aus[80];
    const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!gesehen && std::chrono::steady_clock::now() < ende) {
        ASSERT_EQ(e->anzeigeDaten(aus, 80), 80);
        // The telling field is aus[4], the frame count, which is not 0 once a table is read.
        // aus[15] is 0 in a head-only buffer anyway, and aus[8] shows that the concert pitch
        // arrives without the lock.
        gesehen = aus[4] == 0.0f && aus[15] == 0.0f && aus[8] == 440.0f;
    }
    halt = true;
    bauer.join();
    EXPECT_TRUE(gesehen);
}

TEST(ScrivelEngine, TableOfParametersAndOutOfRangeQueries)
{
    auto e = neu();
    EXPECT_STREQ(e->name(), "Qiv Scrivel");
    EXPECT_EQ(e->anzahlParam(), 40);
    EXPECT_EQ(e->param(40), nullptr);
    EXPECT_EQ(e->param(-1), nullptr);
    EXPECT_EQ(e->preset(75), nullptr);
    EXPECT_EQ(e->preset(-1), nullptr);
    EXPECT_STREQ(e->presetName(75), "");
    EXPECT_STREQ(e->presetName(-1), "");
    // Kind 0 is also what a real parameter such as speed returns, so the kind alone does not show
    // that an index exists.
    EXPECT_EQ(e->paramArt(40), 0);
    EXPECT_EQ(e->paramEnum(40), nullptr);
    EXPECT_EQ(e->paramIndex("nope"), -1);
    EXPECT_EQ(e->paramIndex(nullptr), -1);
    const char* ids[] = {"speed", "start", "lmode", "lstart", "lend", "blend", "veldual", "harm", "beat", "tilt",
                         "parts", "spread", "vrate", "vdepth", "srate", "sdepth", "cutoff", "reso", "aatk", "adec",
                         "asus", "arel", "velsens", "glide", "gain", "octave", "werk", "amode", "ahop", "tuning",
                         "cmd", "ca0", "ca1", "ca2", "ca3", "ca4", "ca5", "ca6", "cseq", "kammerton"};
    for (int i = 0; i < 40; ++i) {
        // The position in this list is the index that other calls use: 2 is lmode, 27 amode and 29
        // tuning in the enum checks below. Inserting an id in the middle shifts all that follow.
        EXPECT_EQ(e->paramIndex(ids[i]), i);
        EXPECT_EQ(e->param(i)->exp, 1.0f);
    }
    EXPECT_STREQ(e->paramEnum(2)[2], "Pend");
    EXPECT_STREQ(e->paramEnum(27)[1], "Free");
    EXPECT_STREQ(e->paramEnum(29)[1], "MTS synth");
    EXPECT_EQ(e->paramArt(2), 2);
    EXPECT_EQ(e->paramArt(10), 1);
    EXPECT_EQ(e->paramArt(0), 0);
    EXPECT_EQ(e->zustand(), "");
}

TEST(ScrivelEngine, NonFiniteParameterValueIsIgnored)
{
    auto e = neu();
    // Setting 432 first separates the outcomes: a NaN that is ignored leaves 432, while a fall
    // back to the default would show 440.
    setze(*e, "kammerton", 432);
    setze(*e, "kammerton", std::nanf(""));
    setze(*e, "werk", std::numeric_limits<float>::infinity());
    setze(*e, "cseq", std::nanf(""));
    float aus[80];
    e->anzeigeDaten(aus, 80);
    EXPECT_EQ(aus[8], 432.0f);
    EXPECT_EQ(aus[4], 240.0f);
    EXPECT_EQ(aus[3], 0.0f);
    e->note(an(69), 0);
    EXPECT_NEAR(cent(tonhoehe(rendere(*e, 24000), 432, 2400), 432), 0.0, 1.0);
}

} // namespace
