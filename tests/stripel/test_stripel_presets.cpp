// The Stripel factory presets: order, names, telling rows, and every preset
// audible and finite on a speech-like program.
#include "Hilfe.h"
#include "StripelEffekt.h"
#include "StripelTabellen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

using qivtarn::stripel::kPresets;

// Walks the expected table and the effect side by side with one running index, so a renamed, moved
// or dropped preset fails at its own position. The groups hold 19 + 17 + 16 + 20 = 72 entries.
TEST(StripelPresets, NamenUndKategorienInReihenfolge)
{
    const std::vector<std::pair<const char*, std::vector<const char*>>> erwartet = {
        {"Voices", {"Classic Robot", "Whisper", "Giant", "Chipmunk", "Telephone", "Choir Pulse", "Sibilant Edge",
                    "Deep Monster", "Tiny Fairy", "Android", "Breath Choir", "Radio Host", "Hollow Square",
                    "Reedy Voice", "Bass Talker", "Clear Speaker", "Wide Voice", "Robot Whisper", "Overtone Singer"}},
        {"Motion", {"Formant Sweep", "Sideband Shiver", "Wobble Voice", "Gate Pulse", "Slow Smear",
                    "Slow Phaser Voice", "Vibrato Robot", "Siren", "Warble", "Short Gate", "Long Tail Hit",
                    "Ring Bite", "Fast Follower", "Dreamy Drift", "Octave Wobble", "Snare Snap", "Wide Sweep"}},
        {"Filter Bank", {"Comb Pad", "Low Rumble", "Noise Bells", "Self Shifter", "Vowel Ah", "Vowel Ee",
                         "Vowel Oo", "Nasal Honk", "Air Shimmer", "Brass Stack", "Wide Pad", "Ringing Strings",
                         "Noise Rain", "Metal Pipe", "Dark Cave", "Self Resonator"}},
        {"Scale", {"Scale Choir", "Minor Machine", "Pentatonic Voice", "Scale Climb", "Whole Tone Cloud",
                   "Blues Drone", "Chord Choir", "Minor Triads", "Dorian Seventh", "Major Triad Pad",
                   "Pentatonic Ladder", "Minor Pent Growl", "Blues Triads", "Whole Tone Triad", "Chromatic Crunch",
                   "High Choir", "Minor Seventh Pad", "Scale Arpeggio", "Drifting Dorian Pad", "Self Harmony"}},
    };
    auto e = qivtarn::macheStripelEffekt();
    int i = 0;
    std::set<std::string> infos;
    for (const auto& [kat, namen] : erwartet)
        for (const char* n : namen) {
            // ASSERT rather than EXPECT, so a longer expected table ends the test here instead of
            // asking the effect for index 72.
            ASSERT_LT(i, 72);
            EXPECT_STREQ(e->presetName(i), n) << i;
            EXPECT_STREQ(e->presetKategorie(i), kat) << i;
            const char* info = e->preset(i)->beschreibung;
            // Must stop the test on null, because strlen() and the std::string built below both
            // read through the pointer.
            ASSERT_NE(info, nullptr);
            EXPECT_GT(std::strlen(info), 20u) << n;
            infos.insert(info);
            ++i;
        }
    EXPECT_EQ(i, 72);
    // The set drops duplicates, so 72 entries left means no two presets share a description.
    EXPECT_EQ(infos.size(), 72u);
    // Fixed texts at four places tie descriptions to indexes: 22 is 19 voices plus 3, so "Gate
    // Pulse", and 58 is 52 plus 6, "Chord Choir".
    EXPECT_STREQ(kPresets[0].beschreibung, "The textbook vocoder: a buzzy saw at 110 Hz speaks with your voice.");
    EXPECT_STREQ(kPresets[22].beschreibung, "Prog Trig plays the decay envelope on every drum hit.");
    EXPECT_STREQ(kPresets[39].beschreibung, "The program is its own carrier: a spectral shifter for any sound.");
    EXPECT_STREQ(kPresets[58].beschreibung, "A seventh chord in the scale sings every syllable.");
}

TEST(StripelPresets, AussagekraeftigeZeilen)
{
    // One full parameter row for a preset index, in the column order given below. A row with fewer
    // than 34 numbers still compiles and is filled up with zeros, so a forgotten value shows up as
    // a shift in the comparison.
    struct Zeile {
        int index;
        float w[34];
    };
    // vmode hiss pgain hld lv1..lv10 shft lforate lfoamt reso cwave cpw cfreq cmix csrc vcam vdec ptrig vol
    // resp scal skind sstep chord unv spread
    const Zeile zeilen[] = {
        {0, {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0.25f, 0, 0.5f, 110, 0, 0, 0, 400, 0, -6.6f,
             25, 0, 0, 0, 0, 0.5f, 0.5f}},
        {4, {1, 1, 36, 0, -60, -14, -3, 0, 0, -3, -8, -20, -60, -60, 0, 1, 0, 0.3f, 0, 0.5f, 147, 0, 0, 0, 400, 0,
             -11.8f, 25, 0, 0, 0, 0, 0, 0}},
        {22, {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0.35f, 0, 0.5f, 73, 0, 0, 1, 220, 1, 1.2f, 25, 0,
              0, 0, 0, 0.5f, 0.5f}},
        {36, {0, 1, 0, 0, -12, 0, -12, 0, -12, 0, -12, 0, -12, -60, 0, 1, 0, 0.8f, 0, 0.5f, 65, 0.2f, 0, 0, 400, 0,
              11.5f, 25, 0, 0, 0, 0, 0.5f, 0.5f}},
        {39, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 1, 0, 0.5f, 0, 0.5f, 110, 0, 1, 0, 400, 0, 8.4f, 25, 0,
              0, 0, 0, 0.5f, 0.5f}},
        {58, {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0.4f, 0, 0.5f, 110, 0, 0, 0, 400, 0, -7.8f, 25, 1,
              0, 0, 2, 0.5f, 0.7f}},
    };
    // Exact comparison with no tolerance: a retuned preset needs the same literal here. The
    // message gives the preset's name and the column number.
    for (const Zeile& z : zeilen)
        for (int k = 0; k < 34; ++k) EXPECT_EQ(kPresets[z.index].werte[k], z.w[k]) << kPresets[z.index].name << " " << k;
}

TEST(StripelPresets, JedesPresetKlingtAufSprache)
{
    const auto sprache = sptest::sprache(48000);
    // One instance plays all the presets in turn, which is why the loop calls leeren() between
    // loading a preset and its first block.
    auto e = qivtarn::macheStripelEffekt();
    std::set<std::vector<float>> ergebnisse;
    for (int i = 0; i < 72; ++i) {
        e->ladePreset(i);
        e->leeren();
        // rechne() works in place, so each preset needs its own fresh copy of the input.
        auto l = sprache, r = sprache;
        // Each call handles a full 480 frames, so the length of the programme must be a multiple
        // of 480.
        for (size_t f = 0; f < l.size(); f += 480) e->rechne(l.data() + f, r.data() + f, 480);
        double summe = 0;
        for (size_t j = 0; j < l.size(); ++j) {
            // Stops before a NaN can reach the set below, whose ordering of float vectors would
            // not hold with one in it.
            ASSERT_TRUE(std::isfinite(l[j]) && std::isfinite(r[j])) << e->presetName(i);
            summe += double(l[j]) * l[j] + double(r[j]) * r[j];
        }
        // Both channels are summed, hence twice the length. The floor of 0.003 is about -50 dB
        // relative to 1.0.
        const double rms = std::sqrt(summe / (2.0 * double(l.size())));
        EXPECT_GT(rms, 0.003) << e->presetName(i);
        // Only the left channel is kept, so two presets that differ on the right alone would count
        // as one.
        ergebnisse.insert(l);
    }
    EXPECT_EQ(ergebnisse.size(), 72u); // every preset sounds different
}
