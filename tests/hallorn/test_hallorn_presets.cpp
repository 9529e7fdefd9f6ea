// The 72 Hallorn presets: names and categories in order, the rows whose
// values are fixed, every row audible on a drum loop, and loud noise at every
// row and at the harshest settings staying finite.
#include "HallornEffekt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

// The row number is the preset index, so order matters. Each row holds name and category, both
// compared exactly; the name also labels failures in the sound tests.
const char* const kNamen[72][2] = {
    {"Skin Circle", "Drums"}, {"Plate Shimmer", "Metal"}, {"Bar Chord", "Metal"}, {"String Harp", "Metal"},
    {"Oak Block", "Metal"}, {"Ceramic Bowl", "Glass"}, {"Bronze Gong", "Wood"}, {"Glass Harmonics", "Glass"},
    {"Marimba Wood", "Metal"}, {"Vibes Haze", "Wood"}, {"Tube Chimes", "Wood"}, {"Frame Hum", "Drums"},
    {"Triad", "Mixed"}, {"Open Fifths", "Mixed"}, {"Bell Choir", "Mixed"}, {"Glass Pad", "Mixed"},
    {"Beef Toms", "Drums"}, {"Cross Bells", "Cross Mod"}, {"Clang Kick", "Cross Mod"}, {"Climbing Bells", "Accum"},
    {"Bounce Marimba", "Accum"}, {"Drum to Arp", "Accum"}, {"Tam Tam", "Gong"}, {"Rising Gong", "Gong"},
    {"Shimmer Plate", "Gong"}, {"Deep Skin Drum", "Drums"}, {"Taiko Hit", "Drums"}, {"Slow Plate Wash", "Metal"},
    {"Bar Cluster", "Metal"}, {"Low Bar Pedal", "Mixed"}, {"Harp Cascade", "Metal"}, {"Gut String Drone", "Metal"},
    {"Dry Oak Clicks", "Metal"}, {"Wooden Rain", "Metal"}, {"Ceramic Pebbles", "Glass"}, {"Clay Bowl Hum", "Glass"},
    {"Temple Bronze", "Wood"}, {"Small Bronze Bells", "Wood"}, {"Glass Needles", "Glass"}, {"Crystal Bowl", "Glass"},
    {"Marimba Roll", "Metal"}, {"Bass Marimba", "Metal"}, {"Vibes Tremble", "Wood"}, {"Tube Organ", "Wood"},
    {"Pipe Chimes High", "Wood"}, {"Frame Drum Bass", "Drums"}, {"Metal Frame Ring", "Mixed"},
    {"Bell and Bowl", "Mixed"}, {"Wood and Glass", "Mixed"}, {"Skin and Bronze", "Mixed"}, {"String and Bar", "Metal"},
    {"Plate and Tube", "Mixed"}, {"Vibes and Marimba", "Mixed"}, {"Ceramic Glass Pad", "Glass"},
    {"Dark Gamelan", "Mixed"}, {"Cross Skins", "Cross Mod"}, {"Cross Glass Tubes", "Cross Mod"},
    {"Cross Bars", "Cross Mod"}, {"Heavy Kick Plate", "Cross Mod"}, {"Sub Gong", "Mixed"}, {"Wood Stairs", "Accum"},
    {"Glass Ladder", "Accum"}, {"Bounce Bells", "Accum"}, {"Reset Pulse", "Accum"}, {"Hit Climber", "Accum"},
    {"Hit Bounce Strings", "Accum"}, {"Slow Drift Plates", "Accum"}, {"Marimba Stutter", "Accum"},
    {"Bend Gong Low", "Gong"}, {"Shimmer Bells", "Gong"}, {"Storm Plates", "Gong"}, {"Bowed Metal", "Gong"}};

// Values of preset 0 in parameter order, 41 of the 43 parameters, as a preset leaves mix and gain
// alone. The first twenty are four voices of five values each: type, step, octave, level and on
// switch. The step of voice C is at 2 * 5 + 1 = 11 and holds 5.
const float kZeile0[41] = {0, 1, 0, 1, 1, 0, 3, 0, 0.85f, 1, 0, 5, 0, 0.7f, 1, 0, 8, 0, 0.6f, 1, 420,
                           0.45f, 0.45f, 0.35f, 0.25f, 0.45f, 0.6f, 0, 0, 0, 0, 0, 0, 4, 0, 0, 2, 50, 5, 0, 0};

// Kick and a noise snare, 120 BPM in eighths.
std::vector<float> schlagzeug(int frames)
{
    std::vector<float> x(size_t(frames), 0.0f);
    uint32_t z = 3;
    for (int i = 0; i < frames; ++i) {
        // 12000 frames are a quarter of a second at 48000 Hz, one eighth note at 120 BPM. Even
        // eighths carry the kick, odd ones the snare, so two seconds hold four of each.
        const int t = i % 12000;
        const bool kick = (i / 12000) % 2 == 0;
        // The generator moves on at each frame, during kicks too, and starts from a fixed value,
        // so the loop is the same in each run. Read as a signed number and divided by 2^31, it
        // lies from -1 up to just below 1.
        z = z * 1664525u + 1013904223u;
        const double w = double(int32_t(z)) / 2147483648.0;
        // t starts again at 0 in each eighth, so the 55 Hz sine begins at zero. It fades with a
        // time constant of 2400 frames, 50 ms; the snare takes half that.
        if (kick) x[size_t(i)] = float(0.8 * std::exp(-t / 2400.0) * std::sin(2 * 3.14159265 * 55 * t / 48000.0));
        else x[size_t(i)] = float(0.5 * std::exp(-t / 1200.0) * w);
    }
    return x;
}

// Renders the same input on both channels in place, then returns the level over both together. The
// flag is only ever cleared, so the caller must set it to true first. The input must not be empty,
// as the sum is divided by its length.
double rendereRms(qivtarn::HallornEffekt& e, const std::vector<float>& ein, bool* endlich)
{
    std::vector<float> l = ein, r = ein;
    double s = 0;
    for (size_t i = 0; i < l.size(); i += 512) {
        const int n = int(std::min<size_t>(512, l.size() - i));
        e.rechne(l.data() + i, r.data() + i, n);
    }
    for (size_t i = 0; i < l.size(); ++i) {
        if (!std::isfinite(l[i]) || !std::isfinite(r[i])) *endlich = false;
        s += double(l[i]) * l[i] + double(r[i]) * r[i];
    }
    return std::sqrt(s / double(2 * l.size()));
}

} // namespace

TEST(HallornPresets, NamenKategorienUndFesteZeilen)
{
    auto e = qivtarn::macheHallornEffekt();
    // Stops the test if the count is wrong, before the loop asks for 72 rows.
    ASSERT_EQ(e->anzahlPresets(), 72);
    for (int i = 0; i < 72; ++i) {
        EXPECT_STREQ(e->presetName(i), kNamen[i][0]) << i;
        EXPECT_STREQ(e->presetKategorie(i), kNamen[i][1]) << i;
        EXPECT_EQ(e->preset(i)->anzahl, 41);
    }
    // Compared without tolerance: the stored floats must equal these literals.
    for (int k = 0; k < 41; ++k) EXPECT_EQ(e->preset(0)->werte[k], kZeile0[k]) << k;
    // A row names just the parameters that are fixed for it; its other values may change without
    // failing the test.
    struct Zeile {
        int index;
        std::map<std::string, float> werte;
    };
    // Values stand in each parameter's own units, such as 70 for beef beside 0.5f for damp.
    const Zeile zeilen[] = {
        {16, {{"va_type", 0}, {"vb_type", 0}, {"vc_type", 0}, {"vd_type", 11}, {"va_step", 1}, {"vb_step", 3},
              {"vc_step", 5}, {"vd_step", 1}, {"va_oct", -1}, {"vb_oct", -1}, {"vc_oct", 0}, {"vd_oct", -1},
              {"decay", 700}, {"damp", 0.5f}, {"tone", 0.4f}, {"point", 0.35f}, {"pull", 0.2f}, {"body", 0.5f},
              {"spread", 0.45f}, {"beef", 70}, {"xmod", 0}}},
        {19, {{"va_type", 10}, {"vb_type", 6}, {"vc_type", 7}, {"vd_type", 5}, {"va_step", 1}, {"vb_step", 3},
              {"vc_step", 5}, {"vd_step", 8}, {"decay", 3000}, {"va_acc", 0}, {"vb_acc", 1}, {"vc_acc", 1},
              {"vd_acc", 2}, {"acc_range", 7}, {"acc_mode", 0}, {"acc_trig", 2}, {"acc_rate", 2}, {"acc_sens", 50},
              {"acc_glide", 12}}},
        {20, {{"va_acc", 0}, {"vb_acc", 1}, {"vc_acc", -1}, {"vd_acc", 2}, {"acc_range", 5}, {"acc_mode", 1},
              {"acc_trig", 2}, {"acc_rate", 1}, {"acc_glide", 3}}},
        {22, {{"va_type", 6}, {"vb_type", 6}, {"vc_type", 1}, {"vd_type", 1}, {"decay", 3800}, {"damp", 0.12f},
              {"gong_bend", 55}, {"gong_shim", 60}}},
        {64, {{"va_acc", 1}, {"vb_acc", 1}, {"vc_acc", 1}, {"vd_acc", 1}, {"acc_range", 8}, {"acc_mode", 0},
              {"acc_trig", 1}, {"acc_rate", 2}, {"acc_sens", 40}, {"acc_glide", 8}}},
    };
    // The pattern of row 0 that the other fixed rows keep: levels, on switches.
    const char* const muster[] = {"va_level", "vb_level", "vc_level", "vd_level", "va_on", "vb_on", "vc_on", "vd_on"};
    for (const Zeile& z : zeilen) {
        const auto* p = e->preset(z.index);
        // paramIndex gives -1 for an unknown id and the result is used directly as an array index,
        // so each id in these tables must exist and lie below the 41 stored values.
        for (const auto& [id, v] : z.werte) EXPECT_EQ(p->werte[e->paramIndex(id.c_str())], v) << z.index << " " << id;
        // Levels and switches must equal those of preset 0, so in row 16 vb_level has to be 0.85.
        for (const char* id : muster) EXPECT_EQ(p->werte[e->paramIndex(id)], kZeile0[e->paramIndex(id)]) << id;
    }
}

TEST(HallornPresets, JedeZeileKlingtAufEinemSchlagzeug)
{
    const auto loop = schlagzeug(2 * 48000);
    for (int i = 0; i < 72; ++i) {
        // A new instance for each preset, so no sound or setting of the row before can lift the
        // level of this one.
        auto e = qivtarn::macheHallornEffekt();
        e->ladePreset(i);
        // Mix is not part of a preset and has to be set here. With dry signal in the output, the
        // loop itself could pass the level check for a silent preset.
        e->setzeParam(e->paramIndex("mix"), 100); // the wet signal alone
        // The transport runs at the tempo of the loop from beat 0, so presets triggered by the
        // grid step along with the drums.
        e->setzeTransport(true, 120, 0, 4);
        bool endlich = true;
        const double rms = rendereRms(*e, loop, &endlich);
        EXPECT_TRUE(endlich) << kNamen[i][0];
        // The limit of 1e-3 is -60 dB relative to a level of 1.
        EXPECT_GT(rms, 1e-3) << kNamen[i][0];
    }
}

TEST(HallornPresets, LautesRauschenBleibtEndlich)
{
    std::vector<float> rauschen(5 * 48000);
    uint32_t z = 11;
    for (float& v : rauschen) {
        z = z * 1664525u + 1013904223u;
        // Noise between -2 and 2, twice full scale, again from a fixed start value.
        v = float(2.0 * double(int32_t(z)) / 2147483648.0);
    }
    auto e = qivtarn::macheHallornEffekt();
    for (int i = 0; i < 72; ++i) {
        // One instance serves all 72 rows here, so leeren comes before each change of preset.
        e->leeren();
        e->ladePreset(i);
        // Set afresh for each row, since rendereRms never sets it back to true. The returned level
        // is not used here; the rows need only stay finite.
        bool endlich = true;
        rendereRms(*e, rauschen, &endlich);
        EXPECT_TRUE(endlich) << kNamen[i][0];
    }
    // A new instance with its starting values, apart from four parameters at 100 and the gain at
    // 24.
    auto hart = qivtarn::macheHallornEffekt();
    for (const char* id : {"xmod", "beef", "gong_bend", "gong_shim"}) hart->setzeParam(hart->paramIndex(id), 100);
    hart->setzeParam(hart->paramIndex("gain"), 24);
    bool endlich = true;
    const double rms = rendereRms(*hart, rauschen, &endlich);
    EXPECT_TRUE(endlich);
    // Silence would be finite too, so the level must also be above zero. A NaN level fails this
    // comparison as well.
    EXPECT_GT(rms, 0.0);
}
