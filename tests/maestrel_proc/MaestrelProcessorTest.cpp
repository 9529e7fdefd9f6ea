// The Maestrel processor used directly: song list rules, chord rules on
// table scales and MOS scales, the saved state and its corruption.
#include "Bus.h"
#include "MaestrelProcessor.h"
#include "Skalen.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <thread>

using qivvst::Abschn;
using qivvst::MaestrelProcessor;

namespace {

// The defaults give the triad on degree 0 of row 0 with root C. Type 0 is no chord, 1 a triad and
// 2 a four-note chord. Values are passed on unclamped, so tests can hand in ones that are out of
// range.
Abschn sek(int takt, int grundton = 0, int skala = 0, int stufe = 0, int typ = 1)
{
    Abschn a;
    a.startTakt = takt;
    a.grundton = grundton;
    a.skala = skala;
    a.stufe = stufe;
    a.akkordTyp = typ;
    return a;
}

// Meant to be called with the chord function as the second argument: it fills the array and
// returns the count. The copy is made inside this function, after both arguments are evaluated, so
// it sees the filled keys.
std::vector<int> keys(const uint8_t* k, int n) { return std::vector<int>(k, k + n); }

// Runs a single block so that a new section list or changed parameters have been taken in before a
// test reads loopPassen or anzeige.
void einBlock(MaestrelProcessor& p, int n = 512)
{
    juce::AudioBuffer<float> audio(2, n);
    juce::MidiBuffer midi;
    p.processBlock(audio, midi);
}

TEST(MaestrelSong, SortsStablyClampsAndKeepsTheFirst64)
{
    MaestrelProcessor p;
    // Two entries share bar 5 and must keep their given order, roots 1 and 2. The last entry is
    // out of range in every field and has to end at the limits: bar 1, root 11, scale 408, degree
    // 71, type 2.
    p.setzeAbschnitte({ sek(5, 1), sek(1), sek(5, 2), sek(0, 12, 999, 80, 3) });
    const auto l = p.abschnitte();
    ASSERT_EQ(l.size(), 4u);
    // Clamping has to come before sorting. Sorted by its raw bar 0, the last entry would stand
    // first; as bar 1 it ties with the given one and stays behind it.
    EXPECT_EQ(l[0].startTakt, 1); // the bar-0 entry clamped to bar 1, after the given bar-1 one
    EXPECT_EQ(l[1].startTakt, 1);
    EXPECT_EQ(l[1].grundton, 11);
    EXPECT_EQ(l[1].skala, 408);
    EXPECT_EQ(l[1].stufe, 71);
    EXPECT_EQ(l[1].akkordTyp, 2);
    EXPECT_EQ(l[2].grundton, 1);
    EXPECT_EQ(l[3].grundton, 2);

    std::vector<Abschn> viele;
    // Filled from bar 70 down to bar 1, so the cut to 64 must follow the sort. Cutting first would
    // keep bars 70 to 7 and lose the start of the song.
    for (int i = 70; i >= 1; --i) viele.push_back(sek(i));
    p.setzeAbschnitte(viele);
    const auto k = p.abschnitte();
    ASSERT_EQ(k.size(), 64u);
    EXPECT_EQ(k.front().startTakt, 1);
    EXPECT_EQ(k.back().startTakt, 64);
}

TEST(MaestrelSong, LoopPassesCountSectionsBeforeAndInside)
{
    MaestrelProcessor p;
    std::vector<Abschn> song;
    for (int i = 1; i <= 10; ++i) song.push_back(sek(i));
    for (int i = 11; i <= 13; ++i) song.push_back(sek(i));
    p.setzeAbschnitte(song);
    // loopPassen is asked after a block has run, so that it counts the song just set and not the
    // list before it.
    einBlock(p);
    int vorher = -1;
    // Loop over bars 11..14: the section at bar 11 and two inside it.
    EXPECT_EQ(p.loopPassen(4.0, 40.0, 16.0, true, &vorher), 18);
    EXPECT_EQ(vorher, 10);
    // The counts match what fits into a list of 64. With the 10 sections before the loop kept, 10
    // + 18 * 3 = 64; without them 21 * 3 = 63, and a 22nd pass would need 66.
    EXPECT_EQ(p.loopPassen(4.0, 40.0, 16.0, false, &vorher), 21);
    EXPECT_EQ(vorher, 0);

    song.clear();
    for (int i = 1; i <= 33; ++i) song.push_back(sek(i));
    p.setzeAbschnitte(song);
    einBlock(p);
    // All 33 sections lie inside this loop, so a second pass would need 66 entries. With no room
    // for even two passes the result is 0, and the count before the loop is 0 too.
    EXPECT_EQ(p.loopPassen(4.0, 0.0, 4.0 * 40, true, &vorher), 0);
    EXPECT_EQ(vorher, 0);
}

TEST(MaestrelAkkord, PlainChordsFollowTheScaleTable)
{
    uint8_t k[8], st[8];
    // A triad stacks every other scale step from its degree: 4, 6 and 8. Step 8 runs past the
    // seven steps of the scale and is step 1 an octave higher, 62 + 12 = 74.
    EXPECT_EQ(keys(k, MaestrelProcessor::akkordNoten(sek(1, 0, 0, 4, 1), k, st)), (std::vector<int> { 67, 71, 74 }));
    EXPECT_EQ(keys(st, 3), (std::vector<int> { 4, 6, 8 }));
    // The array for the steps is optional and may be null.
    EXPECT_EQ(keys(k, MaestrelProcessor::akkordNoten(sek(1, 2, 0, 0, 2), k, nullptr)),
              (std::vector<int> { 62, 66, 69, 73 }));
    EXPECT_EQ(MaestrelProcessor::akkordNoten(sek(1, 0, 0, 0, 0), k, st), 0);
}

TEST(MaestrelAkkord, NineteenStepTableScaleGoesOutAsNearestSemitones)
{
    // Takes the first row with 19 steps, wherever it stands, so the test does not depend on a
    // fixed row number. Without such a row it is skipped, not failed.
    int idx = -1;
    for (int i = 0; i < kAnzahlSkalen && idx < 0; ++i)
        if (kSkalen[i].stufen == 19) idx = i;
    if (idx < 0) GTEST_SKIP() << "no 19-step scale in the table";
    MaestrelProcessor p;
    uint8_t k[8];
    const int n = p.wirkAkkordMidi(sek(1, 0, idx, 0, 1), 0, k);
    ASSERT_EQ(n, 3);
    const auto& s = kSkalen[idx];
    // The chord uses steps 0, 2 and 4, each rounded to the nearest semitone. This differs from a
    // MOS scale of the same size, which gets one key per step in the next test.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(k[i], 60 + std::lround(s.cents[2 * i] / 100.0));
}

TEST(MaestrelAkkord, MosTriadOffTheGridIsOneKeyPerStep)
{
    const auto mosSkala = qivvst::mos::bauen(1200.0 * 11 / 19, 1200.0, 19, 0);
    ASSERT_EQ(mosSkala.n, 19);
    MaestrelProcessor p;
    // A default state, which stands for the diamond being off, so the MOS scale alone decides the
    // chord.
    const qivvst::diamant::Zustand aus;
    // Two roots show that the root moves the starting key while the distance between the keys
    // stays in scale steps: 65, 67 and 69 for root 5.
    for (int grundton : { 0, 5 }) {
        const auto w = p.wirksam(sek(1, grundton), 0, aus, &mosSkala);
        EXPECT_TRUE(w.mikrotonal);
        uint8_t k[8];
        EXPECT_EQ(keys(k, MaestrelProcessor::wirkMidi(w, grundton, k)),
                  (std::vector<int> { 60 + grundton, 62 + grundton, 64 + grundton }));
    }
}

TEST(MaestrelAkkord, TwelveStepScalesAreNeverMicrotonal)
{
    MaestrelProcessor p;
    const qivvst::diamant::Zustand aus;
    int gesehen = 0;
    for (int i = 0; i < kAnzahlSkalen; ++i) {
        if (kSkalen[i].stufen != 12) continue;
        ++gesehen;
        // Gives the section three steps of its own, 0, 4 and 7, in place of the chord from degree
        // and type. In a 12-step scale each step already has its own key, so the result must not
        // be microtonal whatever the row's cents are.
        Abschn a = sek(1, 0, i);
        a.tnFlag = 1;
        a.tnStufen[0] = 0;
        a.tnStufen[1] = 4;
        a.tnStufen[2] = 7;
        EXPECT_FALSE(p.wirksam(a, 0, aus, nullptr).mikrotonal) << kSkalen[i].name;
    }
    if (gesehen == 0) GTEST_SKIP() << "no 12-step scale in the table";
}

// A play head that the test moves by hand. It reports no time signature, and the expected
// positions rest on four beats to the bar.
struct Kopf : juce::AudioPlayHead {
    bool spielt = true;
    double ppq = 0.0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo i;
        i.setIsPlaying(spielt);
        i.setPpqPosition(ppq);
        i.setBpm(120.0);
        return i;
    }
};

// (block, offset, note-on?, key) of every note event of `anzahl` blocks.
std::vector<std::array<int, 4>> spiele(MaestrelProcessor& p, Kopf& kopf, int anzahl)
{
    // The play head must be the one already set on the processor, since moving it here is what
    // makes time pass. The single MIDI buffer is reused, and the exact event lists hold because
    // each block replaces its content.
    std::vector<std::array<int, 4>> aus;
    juce::AudioBuffer<float> audio(2, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < anzahl; ++b) {
        p.processBlock(audio, midi);
        for (const auto m : midi)
            aus.push_back({ b, m.samplePosition, m.getMessage().isNoteOn() ? 1 : 0, m.getMessage().getNoteNumber() });
        // Moved after the block, so the processor sees the position of the block's first sample.
        // At 120 bpm two beats pass per second, so 512 samples are 512 * 2 / 48000, about 0.0213
        // beats.
        if (kopf.spielt) kopf.ppq += 512 * 2.0 / 48000.0;
    }
    return aus;
}

// Finds the row whose 12 steps are each 100 cents apart, so that a step number equals a number of
// semitones. Returns -1 if there is none.
int chromatisch()
{
    for (int i = 0; i < kAnzahlSkalen; ++i) {
        const auto& s = kSkalen[i];
        bool ok = s.stufen == 12;
        for (int k = 0; ok && k < 12; ++k) ok = std::fabs(s.cents[k] - 100.0f * k) < 0.01f;
        if (ok) return i;
    }
    return -1;
}

// Word "P" from C major: bar 1 C major, bar 2 C minor, cut into the song.
TEST(MaestrelTonnetz, ProgramCutsTheSongIntoItsTriads)
{
    // The C minor chord needs key 63, which row 0 does not contain. In the chromatic row every
    // triad of the program can be written as steps.
    const int chrom = chromatisch();
    ASSERT_GE(chrom, 0);
    MaestrelProcessor p;
    Kopf kopf;
    p.setPlayHead(&kopf);
    p.prepareToPlay(48000.0, 512);
    p.setzeAbschnitte({ sek(1, 0, chrom, 0, 1) });
    tarntn::Programm prog;
    prog.an = true;
    prog.wort = "P";
    p.setzeTonnetz(prog);
    // Setting a program that is on must also move the parameter the host sees.
    EXPECT_EQ(p.parameter(MaestrelProcessor::pTn)->getValue(), 1.0f);
    // 189 blocks end one block after the bar line at block 187, offset 256. The song has a single
    // section, so the change at bar 2 can come only from the program.
    const auto ev = spiele(p, kopf, 189);
    const std::vector<std::array<int, 4>> soll = { { 0, 0, 1, 60 }, { 0, 0, 1, 64 }, { 0, 0, 1, 67 },
                                                   { 187, 256, 0, 60 }, { 187, 256, 0, 64 }, { 187, 256, 0, 67 },
                                                   { 187, 256, 1, 60 }, { 187, 256, 1, 63 }, { 187, 256, 1, 67 } };
    EXPECT_EQ(ev, soll);
}

// A stagger of one beat, all of it on the harmony role: the bus writer's plan
// gives mode 1 with a harmony delay of 4 quarter beats.
void staffelHarmonie(MaestrelProcessor& p)
{
    // Takes values in the parameter's own units and converts them to the 0 to 1 range that
    // setValueNotifyingHost expects.
    auto setze = [&](int i, float v) {
        auto* par = p.parameter(i);
        par->setValueNotifyingHost(par->convertTo0to1(v));
    };
    setze(MaestrelProcessor::pStagger, 1.0f);
    setze(MaestrelProcessor::pStaggerOrd, 4.0f);
    setze(MaestrelProcessor::pStaggerHarm, 1.0f);
}

// Stagger mode 1 with a harmony delay of 4 quarter beats: chord changes come
// one beat late, but the song's first chord is never delayed.
TEST(MaestrelStaffel, HarmonyDelayMovesChordChanges)
{
    // The delay comes from the plan on the bus, so without an open bus the checks below would have
    // nothing to measure.
    ASSERT_NE(qivvst::busOeffnen(), nullptr);
    {
        MaestrelProcessor p;
        Kopf kopf;
        p.setPlayHead(&kopf);
        p.prepareToPlay(48000.0, 512);
        staffelHarmonie(p);
        // Bar 5 starts at beat 16, and one beat of delay moves its chord to beat 17. The bar-1
        // chord must still start at sample 0.
        p.setzeAbschnitte({ sek(1), sek(5, 0, 0, 4) });
        const auto ev = spiele(p, kopf, 800);
        // Beat 17 is sample 408000: block 796, offset 448.
        const std::vector<std::array<int, 4>> soll = { { 0, 0, 1, 60 }, { 0, 0, 1, 64 }, { 0, 0, 1, 67 },
                                                       { 796, 448, 0, 60 }, { 796, 448, 0, 64 }, { 796, 448, 0, 67 },
                                                       { 796, 448, 1, 67 }, { 796, 448, 1, 71 }, { 796, 448, 1, 74 } };
        EXPECT_EQ(ev, soll);
    }
    {
        MaestrelProcessor p;
        Kopf kopf;
        // Bar 3 starts at beat 8, so the undelayed position is already inside the section. The
        // chord must sound at once; following the delayed position alone would leave the first
        // half beat silent.
        kopf.ppq = 8.5; // delayed position 7.5 lies before the first section
        p.setPlayHead(&kopf);
        p.prepareToPlay(48000.0, 512);
        staffelHarmonie(p);
        p.setzeAbschnitte({ sek(3) });
        const auto ev = spiele(p, kopf, 2);
        EXPECT_EQ(ev, (std::vector<std::array<int, 4>> { { 0, 0, 1, 60 }, { 0, 0, 1, 64 }, { 0, 0, 1, 67 } }));
    }
}

// "Diamond Bars" 2 with a 3-point path: generated entries every two bars,
// cycling the path; the page sees them as ids from 1000 on.
TEST(MaestrelDiamant, BarsModeGeneratesItsOwnSections)
{
    MaestrelProcessor p;
    Kopf kopf;
    // The transport stays stopped and the test sets each position itself. The displayed section
    // has to follow the position even so.
    kopf.spielt = false;
    p.setPlayHead(&kopf);
    p.prepareToPlay(48000.0, 512);
    p.setzeAbschnitte({ sek(1) });
    const qivvst::diamant::Punkt pfad[3] = { { 0, 1, false }, { 1, 2, false }, { 2, 0, true } };
    p.setzeDiamantPfad(pfad, 3);
    p.parameter(MaestrelProcessor::pDiaOn)->setValueNotifyingHost(1.0f);
    p.parameter(MaestrelProcessor::pDiaBars)->setValueNotifyingHost(0.5f); // "2"
    // Two bars are 8 beats, so the id is 1000 plus the position divided by 8, rounded down: 7.9
    // gives 1000 and 16.5 gives 1002. The ids end at 1062, and position 63 * 8 still shows that
    // last entry.
    for (const auto& [ppq, id] : std::vector<std::pair<double, int>> { { 0.0, 1000 }, { 7.9, 1000 }, { 8.0, 1001 },
                                                                       { 16.5, 1002 }, { 62 * 8.0, 1062 },
                                                                       { 63 * 8.0, 1062 } }) {
        kopf.ppq = ppq;
        einBlock(p);
        EXPECT_EQ(p.anzeige().abschnittId, id) << ppq;
    }
    // "Song" bars: the song's own section, its point taken from the path.
    p.parameter(MaestrelProcessor::pDiaBars)->setValueNotifyingHost(0.0f);
    kopf.ppq = 20.0;
    einBlock(p);
    // Back in the song the ids are those of its own list, and 0 is its single section. The path
    // set earlier must survive the change of mode, as the three points below show.
    EXPECT_EQ(p.anzeige().abschnittId, 0);
    const auto z = p.diaZustand();
    EXPECT_TRUE(z.an);
    EXPECT_EQ(z.pfadAnzahl, 3);
    EXPECT_EQ(z.takte, 0);
}

TEST(MaestrelVariante, NamesBusesAndMidiEffectFlag)
{
    MaestrelProcessor stereo(false), midi(true);
    EXPECT_EQ(stereo.getName(), "tarn maestrel");
    EXPECT_EQ(midi.getName(), "tarn maestrel MIDI");
    EXPECT_FALSE(stereo.isMidiEffect());
    EXPECT_TRUE(midi.isMidiEffect());
    EXPECT_EQ(stereo.getBusCount(false), 1);
    EXPECT_EQ(midi.getBusCount(false), 0);
    EXPECT_EQ(midi.getBusCount(true), 0);
    juce::AudioProcessor::BusesLayout mono;
    mono.outputBuses.add(juce::AudioChannelSet::mono());
    EXPECT_FALSE(stereo.isBusesLayoutSupported(mono));
    // Without any bus the MIDI variant has no channel layout to refuse, so it accepts the mono
    // request and the empty layout alike.
    EXPECT_TRUE(midi.isBusesLayoutSupported(mono));
    juce::AudioProcessor::BusesLayout stereoLayout;
    stereoLayout.outputBuses.add(juce::AudioChannelSet::stereo());
    EXPECT_TRUE(stereo.isBusesLayoutSupported(stereoLayout));
    EXPECT_TRUE(midi.isBusesLayoutSupported({}));
}

// Saves from a temporary processor, so the block is all that links it to the one under test. The
// four parameters get values the loading test can recognise.
juce::MemoryBlock gespeichert(const std::vector<Abschn>& song)
{
    MaestrelProcessor p;
    p.setzeAbschnitte(song);
    p.parameter(MaestrelProcessor::pRoot)->setValueNotifyingHost(5.0f / 11.0f);
    p.parameter(MaestrelProcessor::pLoop)->setValueNotifyingHost(1.0f);
    // The range 1 to 999 is 998 wide, so 2 / 998 is bar 3. The override range 0 to 409 makes 7 /
    // 409 the value 7.
    p.parameter(MaestrelProcessor::pLoopStart)->setValueNotifyingHost(2.0f / 998.0f);
    p.parameter(MaestrelProcessor::pScaleOverride)->setValueNotifyingHost(7.0f / 409.0f);
    juce::MemoryBlock mb;
    p.getStateInformation(mb);
    return mb;
}

TEST(MaestrelZustand, RoundTripKeepsSongAndParameters)
{
    // Already sorted and within the limits, so the setter changes nothing and the result can be
    // compared entry by entry. The last one sits at the upper limits for root, scale and degree
    // and has no chord.
    const std::vector<Abschn> song = { sek(1, 2, 3, 4, 1), sek(9, 5, 6, 7, 2), sek(17, 11, 408, 71, 0) };
    const auto mb = gespeichert(song);
    MaestrelProcessor q;
    q.setStateInformation(mb.getData(), (int)mb.getSize());
    const auto l = q.abschnitte();
    ASSERT_EQ(l.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(l[i].startTakt, song[i].startTakt);
        EXPECT_EQ(l[i].grundton, song[i].grundton);
        EXPECT_EQ(l[i].skala, song[i].skala);
        EXPECT_EQ(l[i].stufe, song[i].stufe);
        EXPECT_EQ(l[i].akkordTyp, song[i].akkordTyp);
    }
    EXPECT_FLOAT_EQ(q.parameter(MaestrelProcessor::pRoot)->getValue(), 5.0f / 11.0f);
    EXPECT_EQ(q.parameter(MaestrelProcessor::pLoop)->getValue(), 1.0f);
    // Compared in the parameter's own units with a small tolerance, because the value goes through
    // float conversions on the way.
    EXPECT_NEAR(q.parameter(MaestrelProcessor::pLoopStart)->convertFrom0to1(
                    q.parameter(MaestrelProcessor::pLoopStart)->getValue()), 3.0f, 1e-3);
    EXPECT_NEAR(q.parameter(MaestrelProcessor::pScaleOverride)->convertFrom0to1(
                    q.parameter(MaestrelProcessor::pScaleOverride)->getValue()), 7.0f, 1e-3);
}

TEST(MaestrelZustand, ForeignShortAndNewerBlocksChangeNothing)
{
    MaestrelProcessor p;
    // A section at bar 3 marks the state to be kept. The saved block holds two other sections, so
    // any part of it that was taken over would show.
    p.setzeAbschnitte({ sek(3) });
    auto mb = gespeichert({ sek(1), sek(2) });
    // One byte less than the 8 bytes of tag and version, so the version cannot be read whole.
    const uint8_t kurz[7] = { 'C', 'V', 'I', 'Q', 3, 0, 0 };
    p.setStateInformation(kurz, 7);
    auto* d = static_cast<uint8_t*>(mb.getData());
    d[4] = 4; // version 4
    p.setStateInformation(mb.getData(), (int)mb.getSize());
    // The version is put back before the tag is broken, so that each call has exactly one reason
    // to be refused.
    d[4] = 3;
    d[0] = 'X';
    p.setStateInformation(mb.getData(), (int)mb.getSize());
    // The pointer must be tested as well as the size: here the size looks large enough, but there
    // is nothing to read.
    p.setStateInformation(nullptr, 100);
    ASSERT_EQ(p.abschnitte().size(), 1u);
    EXPECT_EQ(p.abschnitte()[0].startTakt, 3);
}

// Every prefix, random bytes and bit flips: no crash, values stay in range.
TEST(MaestrelZustand, CorruptBlocksAreReadSafely)
{
    std::vector<Abschn> song;
    for (int i = 0; i < 20; ++i) song.push_back(sek(1 + i * 2, i % 12, i, i, i % 3));
    const auto mb = gespeichert(song);
    const auto* roh = static_cast<const uint8_t*>(mb.getData());
    // A fixed seed, so every run damages the same bytes and a failure can be repeated.
    std::mt19937 zufall(7);
    // Run after every load, whether the block was accepted or refused. A NaN parameter fails here
    // too, because its comparisons are false. The block at the end checks that the processor can
    // play from what it loaded.
    auto pruefe = [](MaestrelProcessor& p) {
        const auto l = p.abschnitte();
        EXPECT_LE(l.size(), 64u);
        for (size_t i = 0; i < l.size(); ++i) {
            EXPECT_GE(l[i].startTakt, 1);
            EXPECT_LE(l[i].skala, 408);
            if (i > 0) {
                EXPECT_LE(l[i - 1].startTakt, l[i].startTakt);
            }
        }
        for (auto* par : p.getParameters()) {
            EXPECT_GE(par->getValue(), 0.0f);
            EXPECT_LE(par->getValue(), 1.0f);
        }
        einBlock(p);
    };
    // One processor takes all the damaged blocks in turn, so each load meets whatever the one
    // before it left behind.
    MaestrelProcessor p;
    // Includes length 0 and the full size, so the block is cut at every possible place, also in
    // the middle of a value.
    for (size_t n = 0; n <= mb.getSize(); ++n) {
        p.setStateInformation(roh, (int)n);
        pruefe(p);
    }
    std::vector<uint8_t> b(roh, roh + mb.getSize());
    for (int runde = 0; runde < 300; ++runde) {
        auto c = b;
        // Leaves the first 8 bytes alone. With a broken tag or version the block would be refused
        // early, and the damage would never reach the code that reads the fields.
        for (int k = 0; k < 8; ++k) c[8 + zufall() % (c.size() - 8)] ^= (uint8_t)(1u << (zufall() % 8));
        // The block holds 20 sections, but this byte can now promise up to 255, more than the data
        // and more than the limit of 64.
        if (runde % 3 == 0) c[28] = (uint8_t)zufall(); // section count
        p.setStateInformation(c.data(), (int)c.size());
        pruefe(p);
        std::vector<uint8_t> wild(zufall() % 600);
        for (auto& x : wild) x = (uint8_t)zufall();
        // Gives the random bytes a valid start for the same reason. Shorter ones stay as they are
        // and must be refused.
        if (wild.size() >= 8) std::copy(roh, roh + 8, wild.begin());
        p.setStateInformation(wild.data(), (int)wild.size());
        pruefe(p);
    }
}

TEST(MaestrelZustand, VersionOneBlockResetsLaterFields)
{
    MaestrelProcessor p;
    // The target starts with values unlike the defaults, so a field that is reset can be told from
    // one that is left alone.
    p.parameter(MaestrelProcessor::pOctave)->setValueNotifyingHost(1.0f);
    p.parameter(MaestrelProcessor::pLoop)->setValueNotifyingHost(1.0f);
    p.parameter(MaestrelProcessor::pMidiCh)->setValueNotifyingHost(1.0f);
    auto mb = gespeichert({ sek(4) });
    static_cast<uint8_t*>(mb.getData())[4] = 1;
    // Passes 56 bytes of the block: nine 4-byte values at the front and five for the one section.
    // The fields that follow in newer versions are cut off, although the saved block has them.
    p.setStateInformation(mb.getData(), 9 * 4 + 5 * 4);
    EXPECT_EQ(p.abschnitte().size(), 1u);
    EXPECT_FLOAT_EQ(p.parameter(MaestrelProcessor::pOctave)->getValue(), 0.5f); // octave 0
    EXPECT_EQ(p.parameter(MaestrelProcessor::pLoop)->getValue(), 0.0f);
    EXPECT_EQ(p.parameter(MaestrelProcessor::pMidiCh)->getValue(), 1.0f); // kept
}

// The page edits the song while the audio thread plays: the audio thread
// only tries the lock and the list it plays is always a whole one.
struct Laeuft : juce::AudioPlayHead {
    // A plain double is enough because it is read and written on the audio thread alone once that
    // thread runs.
    double ppq = 0.0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo i;
        i.setIsPlaying(true);
        i.setPpqPosition(ppq);
        // At 600 bpm a block of 256 samples is about 0.053 beats, so a bar line comes every 75
        // blocks and many chord changes meet the edits.
        i.setBpm(600.0);
        return i;
    }
};

TEST(MaestrelNebenlaeufig, SongEditsDuringPlayback)
{
    MaestrelProcessor p;
    Laeuft kopf;
    p.setPlayHead(&kopf);
    p.prepareToPlay(48000.0, 256);
    std::atomic<bool> fertig { false };
    std::thread audio([&] {
        juce::AudioBuffer<float> buf(2, 256);
        juce::MidiBuffer midi;
        while (!fertig.load()) {
            p.processBlock(buf, midi);
            kopf.ppq += 256 * 10.0 / 48000.0;
            // A failed ASSERT returns from this lambda only. The audio thread then ends early,
            // while the edits below go on and join still returns.
            for (const auto m : midi) ASSERT_EQ(m.getMessage().getVelocity(), m.getMessage().isNoteOn() ? 90 : 0);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        std::vector<Abschn> song;
        // The length runs from 1 to 64, the limit of the list, and then drops back to 1, so the
        // list also shrinks while it is being played.
        for (int k = 0; k < 1 + i % 64; ++k) song.push_back(sek(1 + k, k % 12, k % 409, k % 7, 1 + k % 2));
        p.setzeAbschnitte(song);
        // Saves now and then as well, so that reading the song for the state also meets the
        // running audio thread.
        if (i % 100 == 0) {
            juce::MemoryBlock mb;
            p.getStateInformation(mb);
        }
    }
    // Must come before join, since the audio loop ends on this flag. The processor and the play
    // head are used by that thread and may be destroyed only after the join.
    fertig = true;
    audio.join();
}

} // namespace
