// The Pursel engine on its own: its state text, line command and display, its
// whole-number parameters, its 72 presets against their table, the cycle
// settings of three reference rows, and the notes it generates (density,
// meeting window, rests, channels, periods, folding, budget, block sizes).
#include "PurselLauf.h"
#include "VerdorbeneTexte.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using purselpruef::Ev;

namespace {

std::unique_ptr<pursel::PurselKern> neu() { return std::make_unique<pursel::PurselKern>(); }

// Copies the sixteen steps out of the engine, so a test can hold a line from before a call and
// compare whole lines by value afterwards.
std::vector<int> linie(const pursel::PurselKern& e)
{
    int8_t l[16];
    e.holeLinie(l);
    return std::vector<int>(l, l + 16);
}

// The map hands over its pairs in ascending parameter index, not in the order they are written at
// the call, so a test cannot use this to check that one parameter is set before another.
void setze(pursel::PurselKern& e, const std::map<int, float>& werte)
{
    for (const auto& [i, v] : werte) e.setzeParam(i, v);
}

void setzeLinie(pursel::PurselKern& e, std::vector<int> l)
{
    // Short lists are filled with 0 and longer ones cut, so the engine is handed sixteen values
    // whatever the test wrote. The filler 0 is a pitch step that sounds; a rest has to be written
    // as 99.
    l.resize(16, 0);
    int8_t s[16];
    for (int i = 0; i < 16; ++i) s[i] = int8_t(l[size_t(i)]);
    e.setzeLinie(s);
}

// 4 beats of 24000 samples each. The tests below turn beats into sample times with the same 24000.
constexpr int64_t kTakt = 96000; // one 4/4 bar at 120 bpm and 48 kHz

} // namespace

TEST(PurselDaten, ZustandstextUndLinienbefehl)
{
    auto e = neu();
    // A fresh engine carries its own starting line, not that of program 0, which reads
    // 0,1,2,3,4,3,2,1.
    EXPECT_EQ(e->zustand(), "pursel1;0,1,2,4,2,1,0,-1,0,0,0,0,0,0,0,0");
    // Two kinds of bad value are told apart. 100 or -100 refuses the whole text, while 30 and -30
    // are accepted and pulled to 24 and -24; 99 stays as it is because it marks a rest. Fewer than
    // sixteen values or an empty place between commas refuse the text, spaces separate as well as
    // commas, and whatever follows the sixteenth value is ignored.
    struct Fall {
        const char* text;
        bool ok;
        std::vector<int> linie;
    } faelle[] = {
        { "pursel1;0,1,2,3,4,3,2,1,0,0,0,0,0,0,0,0", true, { 0, 1, 2, 3, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0 } },
        { "pursel1;1,2,3", false, {} },
        { "pursel1;0,1,2,3,4,3,2,1,0,0,0,0,0,0,0,100", false, {} },
        { "pursel1;-100,1,2,3,4,3,2,1,0,0,0,0,0,0,0,0", false, {} },
        { "pursel1;5 4 3 2 1 0 -1 -2 -3 -4 -5 6 7 8 9 10", true, { 5, 4, 3, 2, 1, 0, -1, -2, -3, -4, -5, 6, 7, 8, 9, 10 } },
        { "pursel1;30,-30,99,0,0,0,0,0,0,0,0,0,0,0,0,0,77,trailing", true, { 24, -24, 99, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
        { "pursel2;0,1,2,3,4,3,2,1,0,0,0,0,0,0,0,0", false, {} },
        { "pursel1", false, {} },
        { "", false, {} },
        { "pursel1;0,,1,2,3,4,3,2,1,0,0,0,0,0,0,0", false, {} },
    };
    for (const Fall& f : faelle) {
        auto k = neu();
        const std::vector<int> vorher = linie(*k);
        // The version counts accepted lines: it goes up by exactly one on success and must stand
        // still on a refusal, just as the line itself must stay whole and not be half overwritten.
        const uint32_t v = k->linienVersion();
        EXPECT_EQ(k->setzeZustand(f.text), f.ok) << f.text;
        EXPECT_EQ(linie(*k), f.ok ? f.linie : vorher) << f.text;
        EXPECT_EQ(k->linienVersion(), f.ok ? v + 1 : v) << f.text;
    }
    // The page's command clamps instead of refusing.
    auto k = neu();
    // 150 becomes the rest 99 and not 24, -150 becomes -24 and 30 becomes 24. The state text would
    // have refused the first two.
    k->extra("line", "150,-150,30,1,2,3,4,5,6,7,8,9,10,11,12,13");
    EXPECT_EQ(linie(*k), (std::vector<int> { 99, -24, 24, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13 }));
    // None of the next three calls may touch the engine: a line that is too short, a command name
    // that is only nearly right, and a parameter's id used as a command. The seed therefore keeps
    // its starting value 1.
    const uint32_t v = k->linienVersion();
    k->extra("line", "1,2,3");
    k->extra("lines", "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
    k->extra("seed", "5");
    EXPECT_EQ(k->linienVersion(), v);
    EXPECT_EQ(k->wert(pursel::pSeed), 1.0f);
    EXPECT_EQ(k->zustand(), "pursel1;99,-24,24,1,2,3,4,5,6,7,8,9,10,11,12,13");
    // What it writes it reads back.
    auto z = neu();
    EXPECT_TRUE(z->setzeZustand(k->zustand()));
    EXPECT_EQ(linie(*z), linie(*k));
}

TEST(PurselDaten, AnzeigeUndGanzeParameter)
{
    auto e = neu();
    EXPECT_EQ(e->anzeigeJson(),
              "{\"lv\":1,\"pos\":-1.00000,\"S\":16.000,\"v\":[[-1,0,0],[-1,0,0],[-1,0,0]],"
              "\"line\":[0,1,2,4,2,1,0,-1,0,0,0,0,0,0,0,0],"
              "\"sc\":[0.00,200.00,400.00,500.00,700.00,900.00,1100.00],\"per\":1200.00,\"bpm\":120.00,\"vpt\":4.00}");
    e->setzeParam(pursel::pVoices, 4);
    e->setzeTransport(true, 90, 0, 3);
    const float c[3] = { 0, 350, 700 };
    e->setzeTonart(62, c, 3, 1900, 440);
    // This helper sets the transport before each block with 4 beats to the bar, overwriting the 3
    // set above. The metre has to be set again afterwards, or the display would show a cycle of 16
    // beats instead of 12. At 90 bpm a beat has 32000 samples, so 48000 samples end at beat 1.5,
    // the position given next.
    purselpruef::spiele(*e, 48000, 512, 256, false, 90);
    e->setzeTransport(true, 90, 1.5, 3);
    const std::string j = e->anzeigeJson();
    EXPECT_NE(j.find("\"S\":12.000"), std::string::npos) << j;
    EXPECT_NE(j.find("\"sc\":[0.00,350.00,700.00],\"per\":1900.00,\"bpm\":90.00,\"vpt\":3.00}"), std::string::npos) << j;
    EXPECT_EQ(j.find("[-1,0,0]"), std::string::npos) << j; // every voice played
    EXPECT_EQ(j.find("\"pos\":-1"), std::string::npos) << j;
    e->leeren();
    // Clearing puts voices back to the -1 that the display shows for a voice that has not played.
    EXPECT_NE(e->anzeigeJson().find("[-1,"), std::string::npos);

    const std::set<int> ganz = { 0, 1, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 18, 21 };
    // The loop runs on past the parameter table on purpose: indices from 21 up must all answer as
    // whole-number parameters instead of reading beyond the end.
    for (int i = 0; i < 40; ++i) EXPECT_EQ(pursel::PurselKern::istGanz(i), ganz.count(i) == 1 || i >= 21) << i;
    EXPECT_FALSE(pursel::PurselKern::istGanz(2));
    EXPECT_TRUE(pursel::PurselKern::istGanz(30));
    EXPECT_EQ(pursel::PurselKern::paramIndex("vtilt"), 19);
    EXPECT_EQ(pursel::PurselKern::paramIndex("Vtilt"), -1);
    // An index outside the table lands on its nearest end, 99 on the last parameter and -3 on the
    // first. A lookup by id is different: it is case sensitive and gives -1 when nothing matches.
    EXPECT_STREQ(pursel::PurselKern::paramInfo(99).id, "seed");
    EXPECT_STREQ(pursel::PurselKern::paramInfo(-3).id, "voices");
    // Whole-number parameters are rounded half away from zero.
    e->setzeParam(pursel::pOff, -2.5f);
    EXPECT_EQ(e->wert(pursel::pOff), -3.0f);
    e->setzeParam(pursel::pSpread, 12.5f);
    EXPECT_EQ(e->wert(pursel::pSpread), 12.5f);
    // A NaN is dropped and the previous value stays.
    e->setzeParam(pursel::pSpread, NAN);
    EXPECT_EQ(e->wert(pursel::pSpread), 12.5f);
}

TEST(PurselDaten, AllePresetsWieIhreTafel)
{
    // The expected form of one preset: the shown name with its category, the parameters as "id
    // value" pairs separated by commas, and the line as comma-separated steps. Parameters left out
    // of the pairs are expected at their start value, and a short line is filled with 0.
    struct Zeile {
        const char* name;
        const char* paare;
        const char* linie;
    };
    const Zeile tafel[] = {
#include "PresetTafel.inc"
    };
    ASSERT_EQ(pursel::PurselKern::anzahlPresets(), 72);
    // Both counts are asserted before the loop, because it indexes the table and the presets with
    // the same i up to 71.
    ASSERT_EQ(sizeof tafel / sizeof tafel[0], 72u);
    std::set<std::string> namen;
    for (int i = 0; i < 72; ++i) {
        const auto& p = pursel::PurselKern::preset(i);
        EXPECT_EQ(p.kategorie + " \xC2\xB7 " + p.name, tafel[i].name) << i;
        namen.insert(p.kategorie + p.name);
        std::vector<float> erwartet;
        // Begin with every parameter at its start value; the pairs then overwrite the ones they
        // name.
        for (int k = 0; k < pursel::kAnzahlParam; ++k) erwartet.push_back(pursel::kInfo[k].start);
        std::stringstream ss(tafel[i].paare);
        std::string paar;
        while (std::getline(ss, paar, ',')) {
            std::stringstream ps(paar);
            std::string id;
            float w;
            ps >> id >> w;
            const int k = pursel::PurselKern::paramIndex(id.c_str());
            // This has to stop the test: an unknown id gives -1, which as size_t would index far
            // outside the vector.
            ASSERT_GE(k, 0) << tafel[i].name << " " << id;
            erwartet[size_t(k)] = w;
        }
        EXPECT_EQ(p.werte, erwartet) << tafel[i].name;
        std::vector<int> l;
        std::stringstream ls(tafel[i].linie);
        std::string s;
        while (std::getline(ls, s, ',')) l.push_back(std::stoi(s));
        l.resize(16, 0);
        EXPECT_EQ(std::vector<int>(p.linie, p.linie + 16), l) << tafel[i].name;
    }
    EXPECT_EQ(namen.size(), 72u);
    // Preset indices outside the range are held to the first and the last preset.
    EXPECT_EQ(pursel::PurselKern::preset(-5).name, "Slow Slip");
    EXPECT_EQ(pursel::PurselKern::preset(500).name, "Runaway");
}

TEST(PurselDaten, JedesPresetSpieltAnders)
{
    // Each preset, two bars from its own values and line: notes, and a
    // different sequence from every other.
    std::set<std::vector<std::pair<int64_t, int>>> gesehen;
    for (int i = 0; i < 72; ++i) {
        auto e = neu();
        purselpruef::setzePreset(*e, i);
        const auto an = purselpruef::nurAn(purselpruef::spiele(*e, 2 * kTakt, 4096, 2048));
        EXPECT_FALSE(an.empty()) << i;
        std::vector<std::pair<int64_t, int>> folge;
        // Pitch and channel are packed into one number; the channel takes the low four bits, so no
        // two pairs collide: pitch 60 with channel nibble 2 gives 962. Velocity is left out, so
        // two presets that differ in nothing but loudness count as the same.
        for (const Ev& x : an) folge.push_back({ x.zeit, x.d1 * 16 + (x.status & 15) });
        EXPECT_TRUE(gesehen.insert(folge).second) << pursel::PurselKern::preset(i).name;
    }
}

TEST(PurselErzeugung, ReferenzZyklen)
{
    // The step times solve f*t + a*t*t = 7 for t in beats. With f = 2 and a = 0 that is 3.5; with
    // f = 4 and a = 0.0375 it is about 1.7222. In the last row f = 1 and a = -0.05 peak at 5
    // steps, at t = 10, so step 7 does not exist and its entry is NAN.
    struct Fall {
        int satz, stimmen, rate, laenge, kurve, spread;
        double S;
        std::vector<double> f, a, t7; // NAN: no such step
    } faelle[] = {
        { 3, 3, 1, 4, 0, 100, 16, { 2, 2.5, 3 }, { 0, 0, 0 }, { 3.5, 2.8, 2.333333333333 } },
        { 9, 4, 3, 8, 60, 100, 32, { 4, 5.656854249492, 8, 11.313708498985 },
          { 0.0375, 0.01767766953, -0.025, -0.106066017178 },
          { 1.722194192167, 1.232688365184, 0.877405752671, 0.622349548797 } },
        { 2, 2, 0, 2, -80, 150, 8, { 1, 1.5 }, { -0.05, 0.075 }, { NAN, 3.904435743076 } },
    };
    for (const Fall& c : faelle) {
        auto e = neu();
        setze(*e, { { pursel::pSet, float(c.satz) }, { pursel::pVoices, float(c.stimmen) }, { pursel::pRate, float(c.rate) },
                    { pursel::pLength, float(c.laenge) }, { pursel::pCurve, float(c.kurve) }, { pursel::pSpread, float(c.spread) } });
        // The cycle is read straight after the parameters are set, with no block rendered. Its
        // length is the bars times the 4 beats of the starting metre, so 8 bars give 32.
        const pursel::Zyklus z = e->zyklus();
        EXPECT_EQ(z.stimmen, c.stimmen);
        EXPECT_NEAR(z.laenge, c.S, 1e-9);
        for (int k = 0; k < c.stimmen; ++k) {
            EXPECT_NEAR(z.f[k], c.f[size_t(k)], 1e-9) << c.satz << " " << k;
            EXPECT_NEAR(z.a[k], c.a[size_t(k)], 1e-9) << c.satz << " " << k;
            double t = 0;
            const bool da = pursel::tau(z.f[k], z.a[k], 7, t);
            // The return value says whether the step exists, so t is compared only when it does.
            EXPECT_EQ(da, !std::isnan(c.t7[size_t(k)])) << c.satz << " " << k;
            if (da) EXPECT_NEAR(t, c.t7[size_t(k)], 1e-9) << c.satz << " " << k;
        }
    }
}

TEST(PurselErzeugung, DichteNullSpieltNurDieTreffpunkte)
{
    auto e = neu();
    setze(*e, { { pursel::pDens, 0 } });
    // Eleven bars are 44 beats and hold the meetings at beats 8, 24 and 40. Ten bars would end
    // exactly at beat 40 and lose the last three notes.
    const auto an = purselpruef::nurAn(purselpruef::spiele(*e, 11 * kTakt, 512));
    // Three voices meet at beat 8 of every 16-beat cycle.
    ASSERT_EQ(an.size(), 3u * 3u);
    // Beat 8 is sample 192000 and a cycle 384000 samples; the remainder must be 0, so every voice
    // has to hit the meeting to the sample.
    for (const Ev& x : an) EXPECT_EQ((x.zeit - 192000) % 384000, 0) << x.zeit;
    // Density 100 keeps every note the hash could drop.
    auto voll = neu();
    const auto alle = purselpruef::nurAn(purselpruef::spiele(*voll, 10 * kTakt, 512));
    auto halb = neu();
    setze(*halb, { { pursel::pDens, 50 } });
    const auto teil = purselpruef::nurAn(purselpruef::spiele(*halb, 10 * kTakt, 512));
    EXPECT_GT(alle.size(), teil.size());
    EXPECT_GT(teil.size(), an.size());
    for (uint32_t s = 1; s < 50; ++s)
        for (int64_t j = -40; j < 40; ++j) EXPECT_LT(pursel::dichteHash(s, 1, 3, j) % 10000u, 10000u);
    // The draw depends on its arguments alone, so a note that is looked at again gets the same
    // answer; the first argument must change the outcome.
    EXPECT_EQ(pursel::dichteHash(1, 0, 0, 1), pursel::dichteHash(1, 0, 0, 1));
    EXPECT_NE(pursel::dichteHash(1, 0, 0, 1), pursel::dichteHash(2, 0, 0, 1));
}

TEST(PurselErzeugung, TreffpunktAmEndeNurDavorKlingtNieSchrittNull)
{
    // With no tilt the meeting note alone has the full accent (velocity 112).
    const auto staerken = [](float conv, float seite) {
        auto e = neu();
        setze(*e, { { pursel::pConv, conv }, { pursel::pSide, seite }, { pursel::pVtilt, 0 } });
        // A multiset keeps repeated velocities, so its size is the number of notes and count(112)
        // the number of fully accented ones.
        std::multiset<int> s;
        for (const Ev& x : purselpruef::nurAn(purselpruef::spiele(*e, 10 * kTakt, 1024))) s.insert(x.d2);
        return s;
    };
    const auto mitte = staerken(50, 0);
    EXPECT_GT(mitte.count(112), 0u);
    const auto ende = staerken(100, 1);
    // Without enough notes the next check would also pass on silence.
    EXPECT_GT(ende.size(), 30u);
    EXPECT_EQ(ende.count(112), 0u);
}

TEST(PurselErzeugung, PauseSchweigtWaehrendAndereStimmenKlingen)
{
    auto e = neu();
    // Voice 1 takes two steps a beat: its odd steps, all rests, would fall on half beats.
    setze(*e, { { pursel::pVoices, 2 } });
    setzeLinie(*e, { 0, 99, 2, 99, 4, 99, 2, 99 });
    const auto an = purselpruef::nurAn(purselpruef::spiele(*e, 8 * kTakt, 512));
    int eins = 0, zweiHalb = 0;
    for (const Ev& x : an) {
        // The low nibble is the channel counted from 0. Voice 1 owns nibbles 1 to 3, which are
        // channels 2 to 4; higher ones belong to voice 2.
        const int slot = x.status & 15;
        if (slot <= 3) {
            ++eins;
            EXPECT_EQ(x.zeit % 24000, 0) << x.zeit;
        } else if (x.zeit % 24000 != 0) {
            // Notes of voice 2 between whole beats show that a rest silences its own voice and not
            // the whole engine.
            ++zweiHalb;
        }
    }
    EXPECT_GT(eins, 10);
    EXPECT_GT(zweiHalb, 10);
}

TEST(PurselErzeugung, KanaeleJeStimmeDrehenSich)
{
    auto e = neu();
    const auto an = purselpruef::nurAn(purselpruef::spiele(*e, 4 * kTakt, 512));
    std::vector<int> eins;
    for (const Ev& x : an)
        if ((x.status & 15) <= 3) eins.push_back((x.status & 15) + 1);
    ASSERT_GT(eins.size(), 8u);
    // After channel 4 comes 2 again, so two successive notes of a voice do not share a channel.
    // The test leaves open which channel starts.
    for (size_t i = 1; i < eins.size(); ++i) EXPECT_EQ(eins[i], eins[i - 1] == 4 ? 2 : eins[i - 1] + 1) << i;
    for (const Ev& x : an) {
        EXPECT_GE((x.status & 15) + 1, 2);
        EXPECT_LE((x.status & 15) + 1, 10); // three voices: channels 2..10
    }
}

TEST(PurselErzeugung, PeriodeUndFalten)
{
    const float cents[7] = { 0, 210, 390, 520, 700, 880, 1090 };
    const auto noten = [&](float reg, int grund, float dichte) {
        auto e = neu();
        setze(*e, { { pursel::pReg, reg }, { pursel::pDens, dichte } });
        e->setzeTonart(grund, cents, 7, 1900, 440);
        return purselpruef::nurAn(purselpruef::spiele(*e, 4 * kTakt, 512));
    };
    // One register step moves by one period of the scale, not by an octave: 1900 cents are 19
    // keys. The scale and root are the same in both runs, so times must match and each pitch must
    // differ by exactly 19.
    const auto unten = noten(0, 48, 100), oben = noten(1, 48, 100);
    ASSERT_EQ(unten.size(), oben.size());
    ASSERT_GT(unten.size(), 10u);
    for (size_t i = 0; i < unten.size(); ++i) {
        EXPECT_EQ(oben[i].zeit, unten[i].zeit);
        EXPECT_EQ(oben[i].d1, unten[i].d1 + 19) << i;
    }
    // Only the meeting notes on the root, which sits above the range: folded by whole octaves.
    auto e = neu();
    setze(*e, { { pursel::pDens, 0 } });
    // Root 121 drops by one octave to 109, so the top of the range lies somewhere from 109 to 120.
    // Four bars hold one meeting, at beat 8, hence three notes.
    e->setzeTonart(121, nullptr, 0, 1200, 440);
    const auto alle = purselpruef::spiele(*e, 4 * kTakt, 512);
    int an = 0;
    std::map<int, int> bend;
    for (const Ev& x : alle) {
        // Keeps the latest 14-bit bend of each channel, low seven bits first. A folded note on a
        // whole key needs the centre, 64 << 7 = 8192.
        if ((x.status & 0xF0) == 0xE0) bend[x.status & 15] = x.d1 | (x.d2 << 7);
        if ((x.status & 0xF0) != 0x90) continue;
        ++an;
        EXPECT_EQ(x.d1, 109);
        EXPECT_EQ(bend.count(x.status & 15), 1u); // its bend came first
        EXPECT_EQ(bend[x.status & 15], 8192);
    }
    EXPECT_EQ(an, 3);
}

TEST(PurselErzeugung, BudgetDesErstenUndSpaetererBloecke)
{
    auto e = neu();
    setze(*e, { { pursel::pVoices, 4 }, { pursel::pRate, 5 }, { pursel::pSet, 15 }, { pursel::pSpread, 200 } });
    std::vector<muster::Ereignis> puffer(256);
    const auto block = [&](int64_t t0) {
        e->setzeTransport(true, 120, double(t0) / 24000.0, 4);
        const int k = e->holeMidiBlock(puffer.data(), 256, t0, 48000);
        EXPECT_LE(k, 256);
        int an = 0;
        for (int i = 0; i < k; ++i) an += (puffer[size_t(i)].status & 0xF0) == 0x90 ? 1 : 0;
        return an;
    };
    // Each block covers two beats and wants more notes than 256 events can carry. The first also
    // has to carry the set-up controllers, which leaves room for 47 notes instead of 56. Clearing
    // the engine makes the next block a first one again. A change in the number of events per note
    // or at set-up moves these counts.
    EXPECT_EQ(block(0), 47);
    EXPECT_EQ(block(48000), 56);
    EXPECT_EQ(block(96000), 56);
    e->leeren();
    EXPECT_EQ(block(144000), 47);
}

TEST(PurselErzeugung, GleicheNotenInJederBlockgroesse)
{
    std::vector<std::vector<Ev>> laeufe;
    for (int block : { 32, 256, 4096 }) {
        auto e = neu();
        purselpruef::setzePreset(*e, 64); // Wild · Hyper Pursel
        // The extra stopped block lets notes still sounding get their note-off. The 768000 samples
        // are not a multiple of 4096, so the largest size also ends on a shortened block.
        laeufe.push_back(purselpruef::spiele(*e, 8 * kTakt, block, 256, true));
    }
    // The set-up controllers leave once, at the first sample.
    ASSERT_GT(laeufe[0].size(), 200u);
    for (size_t i = 1; i < laeufe.size(); ++i) EXPECT_TRUE(laeufe[i] == laeufe[0]) << i;
    // Every note-on ends, on its channel and pitch, before that channel plays again.
    std::map<int, int> offen;
    // Only the first run is walked, since the others were just compared with it event by event,
    // including the order of events at the same time.
    for (const Ev& x : laeufe[0]) {
        const int art = x.status & 0xF0, kanal = x.status & 15;
        if (art == 0x90) {
            EXPECT_EQ(offen.count(kanal), 0u) << x.zeit;
            offen[kanal] = x.d1;
        } else if (art == 0x80) {
            ASSERT_EQ(offen.count(kanal), 1u) << x.zeit;
            EXPECT_EQ(offen[kanal], x.d1);
            offen.erase(kanal);
        }
    }
    EXPECT_TRUE(offen.empty());
}

TEST(PurselErzeugung, SchleifeUndSprungLassenKeineNoteHaengen)
{
    auto e = neu();
    purselpruef::setzePreset(*e, 64);
    e->setzeSchleife(true, 2.0, 6.0);
    std::vector<muster::Ereignis> puffer(256);
    std::map<int, int> offen;
    double pos = 0;
    for (int b = 0; b < 400; ++b) {
        const int64_t t0 = int64_t(b) * 512;
        // By block 200 the position has reached about 4.27 beats (200 * 512 / 24000). It leaps to
        // 40 while the sample time runs on without a gap, so notes begun before the leap still
        // have to be ended.
        if (b == 200) pos = 40.0; // the host jumps
        // The last ten blocks run with the transport stopped, in which everything still sounding
        // must end.
        e->setzeTransport(b < 390, 120, pos, 4);
        const int k = e->holeMidiBlock(puffer.data(), 256, t0, 512);
        for (int i = 0; i < k; ++i) {
            const auto& x = puffer[size_t(i)];
            // Counting up and down shows both errors: a hanging note leaves a positive number, a
            // note-off too many a negative one.
            if ((x.status & 0xF0) == 0x90) offen[x.status & 15] += 1;
            if ((x.status & 0xF0) == 0x80) offen[x.status & 15] -= 1;
        }
        pos += 512.0 / 24000.0;
        if (e->block().transport.schleifeAn && pos > 6.0 && b < 200) pos -= 4.0;
    }
    for (const auto& [k, n] : offen) EXPECT_EQ(n, 0) << k;
    EXPECT_EQ(e->klingend(), 0);
}

TEST(PurselDaten, BeschaedigterZustandstext)
{
    // Every cut and thousands of changed bytes of a stored text: refused as a
    // whole or applied within the line's range, never anything else.
    const std::string gut = "pursel1;-24,99,2,-3,24,5,-6,7,-8,9,10,-11,12,13,-14,15";
    const std::vector<std::string> texte = verdorben::texte(gut, 12345, true);
    int angenommen = 0;
    for (const std::string& t : texte) {
        auto e = neu();
        const auto vorher = linie(*e);
        const bool ok = e->setzeZustand(t);
        angenommen += ok ? 1 : 0;
        // A refused text must leave the starting line of the fresh engine untouched.
        if (!ok) EXPECT_EQ(linie(*e), vorher);
        for (int v : linie(*e)) EXPECT_TRUE(v == 99 || (v >= -24 && v <= 24)) << t;
        // "pursel1;" has eight characters, so this hands the bare list to the line command. It
        // runs on the same engine after the state text and must keep the range whatever it is
        // given.
        e->extra("line", t.size() > 8 ? t.substr(8) : t);
        for (int v : linie(*e)) EXPECT_TRUE(v == 99 || (v >= -24 && v <= 24)) << t;
    }
    // At least two texts must be accepted and at least one refused, so that both outcomes were
    // really tried.
    EXPECT_GT(angenommen, 1);
    EXPECT_LT(angenommen, int(texte.size()));
}
