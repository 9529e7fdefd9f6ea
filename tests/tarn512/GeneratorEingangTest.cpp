// A pattern generator plays in place of the MIDI it receives: in the built
// tarn512, a chain generator -> Nimsel fed chords from outside sends Nimsel
// the very notes it sends without them, none of the chords' keys beside.
#include "GeneratorKette.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

KPRUEF_UMGEBUNG("generator_eingang");

// Three chords held for half a second each, as a Maestrel in front would send them.
std::vector<qivhost::Ereignis> akkorde()
{
    std::vector<qivhost::Ereignis> v;
    const int akkord[3][3] = { { 49, 53, 56 }, { 54, 58, 61 }, { 51, 55, 58 } };
    for (int a = 0; a < 3; ++a) {
        const int64_t an = 6000 + int64_t(a) * 48000;
        for (int note : akkord[a]) {
            qivhost::Ereignis e;
            e.zeit = an;
            e.midi = juce::MidiMessage::noteOn(1, note, juce::uint8(100));
            v.push_back(e);
            e.zeit = an + 24000;
            e.midi = juce::MidiMessage::noteOff(1, note, juce::uint8(0));
            v.push_back(e);
        }
    }
    return v;
}

class GeneratorEingang : public ::testing::TestWithParam<std::string> {};

TEST_P(GeneratorEingang, ReichtDieEingangsNotenNichtWeiter)
{
    kpruef::busSchreiben({}, false);
    const int bloecke = 375; // 4 s
    const auto ohne = kpruef::notenDerKette(kpruef::spieleVorNimsel(GetParam(), bloecke));
    const qivhost::Ausgabe aus = kpruef::spieleVorNimsel(GetParam(), bloecke, {}, akkorde());
    EXPECT_TRUE(kpruef::klingt(aus));
    const auto mit = kpruef::notenDerKette(aus);
    ASSERT_GT(ohne.size(), 5u);
    EXPECT_EQ(mit, ohne);
}

INSTANTIATE_TEST_SUITE_P(Muster, GeneratorEingang,
                         ::testing::Values("pursel", "knottel", "latticor", "pinnet", "tessaro"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

} // namespace
