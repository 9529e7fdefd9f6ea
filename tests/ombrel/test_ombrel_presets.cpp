// Every Ombrel factory preset: its row and descriptions, and a held note
// rendered from it through the engine with the real kernel.
#include "PresetAbstand.h"
#include "EngineHelfer.h"
#include "OmbrelMessung.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace obengine;

namespace {

// Checks the factory table first and then the sound. The first test walks the rows and texts in
// order and collects them in sets to find duplicates; the second renders all presets on four
// threads and judges the measurements afterwards on the main thread. These counts per category add
// up to 151, so the presets must stand grouped in the order of the categories.
const int kAnzahl[14] = {20, 12, 8, 8, 16, 11, 11, 12, 11, 12, 11, 11, 3, 5};

TEST(OmbrelPresets, ZeilenUndTexte)
{
    Motor m;
    const char* const* kat = m->kategorien();
    // i keeps counting across the categories and is not reset: category 0 covers presets 0 to 19,
    // category 1 presets 20 to 31.
    int i = 0;
    for (int k = 0; k < 14; ++k)
        for (int n = 0; n < kAnzahl[k]; ++n, ++i) EXPECT_STREQ(m->preset(i)->kategorie, kat[k]) << i;
    // The fixed bounds of 151 further down rely on this sum, so the test stops if the counts no
    // longer add up.
    ASSERT_EQ(i, 151);
    std::set<std::vector<float>> zeilen;
    std::set<std::string> texte;
    for (i = 0; i < 151; ++i) {
        const auto* p = m->preset(i);
        // A row holds the first 218 parameters. The help texts below are checked for all 237, so
        // the last 19 have a text but no preset value.
        ASSERT_EQ(p->anzahl, 218);
        // This must stop the test, because strlen on a null pointer is undefined.
        ASSERT_NE(p->beschreibung, nullptr);
        EXPECT_GT(std::strlen(p->beschreibung), 20u) << p->name;
        texte.insert(p->beschreibung);
        for (int k = 0; k < 218; ++k) {
            const auto* r = m->param(k);
            EXPECT_GE(p->werte[k], r->min) << p->name << " " << r->id;
            EXPECT_LE(p->werte[k], r->max) << p->name << " " << r->id;
            // Parameters of a kind other than 0 take whole numbers only: 3 passes, 2.5 differs
            // from its floor of 2 and fails.
            if (m->paramArt(k) != 0) {
                EXPECT_EQ(p->werte[k], std::floor(p->werte[k])) << p->name << " " << r->id;
            }
        }
        zeilen.insert(std::vector<float>(p->werte, p->werte + 218));
    }
    // A set drops equal entries, so two identical rows or texts would leave fewer than 151.
    EXPECT_EQ(zeilen.size(), 151u);
    EXPECT_EQ(texte.size(), 151u);
    EXPECT_STREQ(m->preset(0)->beschreibung,
                 "Four related pitches around 38 to 74 Hz. LFO 1 opens the filter over about 80 seconds.");

    for (int k = 0; k < 237; ++k) EXPECT_GT(std::strlen(m->paramInfo(k)), 10u) << m->param(k)->id;
    const std::map<std::string, std::string> zitiert = {
        {"s1t1", "Pitch of oscillator 1 of swarm 1 in Hz. Oscillators 1 and 2 sit low, 3 in the middle, 4 and 5 "
                 "high. No keyboard tracking."},
        {"kmode", "Keys: the notes play the tones directly. Arp: held notes are played one after another. Seq: "
                  "the 16 step note sequence plays."},
        {"tkeys", "On: MIDI notes C0 to F0 (24 to 29) open swarm 1 to 4 and buzz 1 and 2 for as long as they are "
                  "held. Those notes no longer play the tones."},
        {"follow", "On: follows the Qiv Maestrel - pitch reference, scale for the tones (an MTS-ESP master takes "
                   "precedence) and root for the drones. Off: 440 Hz, equal temperament."},
        {"gain", "Output level in dB. Presets are matched to the same loudness. A soft limiter holds the peaks "
                 "below -1 dBFS."},
        {"kscl", "Moves the played notes onto a scale. Semitones leaves them alone. A Maestrel or MTS master still "
                 "has the last word."},
    };
    // The comparison is exact, so a change to one of these texts has to be made here as well.
    for (const auto& [id, text] : zitiert) EXPECT_EQ(m->paramInfo(m->paramIndex(id.c_str())), text) << id;
    // the P1 help names the three controls of every program
    const std::string p1 = m->paramInfo(m->paramIndex("fxp1"));
    const char* const* prog = m->paramEnum(m->paramIndex("fxl"));
    // Starts at 1 because entry 0 is no effect program. The colon makes sure that the name heads
    // an entry and is not just mentioned in the text.
    for (int k = 1; k <= 51; ++k)
        EXPECT_NE(p1.find(std::string(prog[k]) + ": "), std::string::npos) << prog[k];
    EXPECT_NE(p1.find("Backloop: Time, Feedback, Mod"), std::string::npos);
    EXPECT_NE(p1.find("Vowel: Cutoff, Pitch, LP - HP"), std::string::npos);
}

TEST(OmbrelPresets, JedesPresetKlingtGleichLaut)
{
    // The vector gets its full size before the threads start. It never grows after that, so the
    // threads can write without a lock.
    std::vector<ombrelmessung::Messung> mess(151);
    std::vector<std::thread> faeden;
    for (int f = 0; f < 4; ++f)
        faeden.emplace_back([&mess, f] {
            // Thread f takes presets f, f + 4, f + 8 and so on. No index belongs to two threads,
            // and together they cover all 151.
            for (int i = f; i < 151; i += 4) mess[size_t(i)] = ombrelmessung::miss(i);
        });
    // All results must be written before they are read below, and a std::thread still joinable at
    // its destruction would end the program.
    for (auto& t : faeden) t.join();

    Motor m;
    const int fxl = m->paramIndex("fxl"), fxr = m->paramIndex("fxr");
    const char* const* prog = m->paramEnum(fxl);
    const std::map<std::string, std::string> bank = {
        {"Glimmer Bed", "Glimmer"}, {"Mirror Rooms", "Mirror"}, {"Afterglow Wash", "Afterglow"},
        {"Slow Waver", "Waver"}, {"Mouth Filter", "Mouth"}, {"Alloy Ring", "Alloy"}, {"Cavern Air", "Cavern"},
        {"Grit Field", "Grit"}, {"Backwards Tide", "Backlong"}, {"Sparks Over Drone", "Sparks"},
        {"Murmur Low", "Murmur"}};
    std::vector<double> rms;
    for (int i = 0; i < 151; ++i) {
        const auto* p = m->preset(i);
        const auto& r = mess[size_t(i)];
        EXPECT_TRUE(r.endlich) << p->name;
        EXPECT_GT(r.spitze, 0.01) << p->name;   // above -40 dBFS
        EXPECT_LE(r.spitze, 0.8913) << p->name; // the limiter's ceiling
        if (ombrelmessung::istArpSeq(*p)) {
            EXPECT_GE(r.einsaetze, 4) << p->name;
        }
        if (std::strcmp(p->kategorie, "FX Banks") == 0) {
            // Stops at a preset missing from the map; at() on the next line would throw instead.
            ASSERT_EQ(bank.count(p->name), 1u) << p->name;
            const std::string& soll = bank.at(p->name);
            // One of the two slots is enough, as the other may run a different program.
            EXPECT_TRUE(soll == prog[int(p->werte[fxl])] || soll == prog[int(p->werte[fxr])]) << p->name;
        }
        rms.push_back(ombrelmessung::db(r.rms));
    }
    // nth_element reorders its input, so it works on a copy; rms must stay in preset order for the
    // check by index below.
    std::vector<double> s = rms;
    std::nth_element(s.begin(), s.begin() + 75, s.end());
    // With 151 values, index 75 has 75 on either side and is the exact median.
    const double median = s[75];
    // The target is the median of the set and not a fixed level: with a median of -20 dB, presets
    // from -26 to -14 dB pass.
    for (int i = 0; i < 151; ++i)
        EXPECT_NEAR(rms[size_t(i)], median, 6.0) << m->preset(i)->name;
}

} // namespace

// Every factory preset is a sound of its own: no two lie nearer than 1.5 dB in
// band levels and envelope.
TEST(OmbrelPresets, KeineZweiKlingenGleich)
{
    presetabstand::pruefeVerschieden([] { return qivtarn::macheOmbrelInstrument(); });
}
