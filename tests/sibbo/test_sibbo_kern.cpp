// The Sibbo device kernel, as the device table's factory builds it: fixed
// answers, rate threshold, drum notes moved against the bus octave, the seed
// commands and their history, preset lines, and an audio thread that
// allocates nothing.
#include "KernPruefung.h"
#include "dev_sibbo.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Midi = qivvst::Kern::MidiOut;

// Each call builds a fresh kernel through the factory and hands it out as its concrete type, so
// tests can reach eng(), oktave() and verlauf() and share no seed or history.
std::unique_ptr<qivvst::K_sibbo> neu() { return kernpruef::alsGeraet<qivvst::K_sibbo>(qivvst::macheKern_sibbo()); }

std::vector<int> linie(const qivvst::K_sibbo& k)
{
    int8_t l[16];
    k.eng().holeLinie(l);
    return std::vector<int>(l, l + 16);
}

int seed(const qivvst::K_sibbo& k) { return int(k.eng().wert(sibbo::pSeed)); }

} // namespace

TEST(SibboKern, FesteAntwortenUndTafel)
{
    auto k = neu();
    ASSERT_NE(k, nullptr);
    EXPECT_STREQ(qivvst::kGeraeteId_sibbo, "sibbo");
    EXPECT_STREQ(qivvst::kGeraeteName_sibbo, "Sibbo");
    kernpruef::pruefeAntworten(*k, 16, true, true, true);
    EXPECT_STREQ(k->param(15)->id, "seed");
    EXPECT_FALSE(k->ganz(4));
    EXPECT_TRUE(k->ganz(15));
    EXPECT_EQ(k->zustand(), "sibbo1;0,2,4,2,5,4,2,0,0,0,0,0,0,0,0,0");
    // Each pair is the rate given and the rate kept: up to 1000 the kernel falls back to 48000,
    // from 1001 on it takes the value as it is.
    kernpruef::pruefeRaten(*k, { { 4000, 4000 }, { 1001, 1001 }, { 1000, 48000 }, { 0, 48000 }, { 6000, 6000 }, { 44100, 44100 } },
                           [&] { return k->eng().rate(); });
    k->midiEin(10, 0x90, 64, 90);
    EXPECT_EQ(k->eng().eingangsZahl(), 1u);
    // The bus octave is clamped, 9 to 3, before it is used to move notes.
    k->setzeBusAkkord(nullptr, 0, 9);
    EXPECT_EQ(k->oktave(), 3);
}

TEST(SibboKern, GegenZugDerTrommelnoten)
{
    struct Fall {
        int oktave;
        std::vector<std::tuple<int, int, int>> ein, aus; // status, note, velocity
    };
    // Only notes 36 to 40 on the first channel move, by 12 semitones per octave against the bus:
    // at +1 note 38 becomes 26, at -3 note 40 becomes 76. Notes 35 and 41, the second channel and
    // pitch bends pass unchanged. A note-on with velocity 0 moves like a note-off, or it would
    // miss its note.
    const std::vector<Fall> faelle = {
        { 1, { { 0x90, 38, 90 }, { 0x80, 38, 0 } }, { { 0x90, 26, 90 }, { 0x80, 26, 0 } } },
        { -3, { { 0x90, 40, 90 }, { 0x90, 40, 0 } }, { { 0x90, 76, 90 }, { 0x90, 76, 0 } } },
        { 2, { { 0x90, 41, 90 }, { 0x91, 38, 90 }, { 0x90, 35, 90 }, { 0xE0, 38, 64 } },
          { { 0x90, 41, 90 }, { 0x91, 38, 90 }, { 0x90, 35, 90 }, { 0xE0, 38, 64 } } },
        { 0, { { 0x90, 36, 90 }, { 0x80, 36, 0 } }, { { 0x90, 36, 90 }, { 0x80, 36, 0 } } },
    };
    for (const Fall& f : faelle) {
        std::vector<Midi> ev;
        for (const auto& [s, n, v] : f.ein) ev.push_back(Midi { s, n, v, 0 });
        int8_t merker[128] = {};
        qivvst::K_sibbo::gegenZug(ev.data(), int(ev.size()), f.oktave, merker);
        std::vector<std::tuple<int, int, int>> ist;
        for (const Midi& e : ev) ist.emplace_back(e.status, e.daten1, e.daten2);
        EXPECT_EQ(ist, f.aus) << f.oktave;
    }
    // A note-off keeps the move its note-on had when the octave changed between.
    int8_t merker[128] = {};
    Midi an { 0x90, 37, 90, 0 }, aus { 0x80, 37, 0, 0 };
    // Both calls share merker, which carries the move from the note-on to its note-off. Worked out
    // afresh at octave -2, the note-off would go to 61 and leave 25 sounding.
    qivvst::K_sibbo::gegenZug(&an, 1, 1, merker);
    qivvst::K_sibbo::gegenZug(&aus, 1, -2, merker);
    EXPECT_EQ(an.daten1, 25);
    EXPECT_EQ(aus.daten1, 25);

    // Through the kernel: the snare of a drum line with the bus one octave up.
    auto k = neu();
    k->setzeAbtastrate(48000);
    k->vorbereiten(512);
    k->setzeParam(sibbo::pKind, 1);
    k->setzeParam(sibbo::pDist, 0);
    // Piece 2 is note 38, moved to 26 by the bus octave. The loop covers 12288 samples, which
    // holds the steps at 0 and 6000 and their ends at 4200 and 10200; the other six steps are
    // silent, so exactly four events are due.
    k->extra("line", "2,2,99,99,99,99,99,99,0,0,0,0,0,0,0,0");
    k->setzeBusAkkord(nullptr, 0, 1);
    std::vector<Midi> buf(256);
    std::vector<std::pair<int, int>> ist;
    for (int64_t t = 0; t < 12288; t += 512) {
        k->setzeTransport4(true, 120, double(t) / 24000.0, 4);
        const int m = k->holeMidiBlock(buf.data(), 256, t, 512, false);
        for (int i = 0; i < m; ++i) ist.emplace_back(buf[size_t(i)].status & 0xF0, buf[size_t(i)].daten1);
    }
    EXPECT_EQ(ist, (std::vector<std::pair<int, int>> { { 0x90, 26 }, { 0x80, 26 }, { 0x90, 26 }, { 0x80, 26 } }));
}

TEST(SibboKern, WuerfelnUndZurueck)
{
    auto k = neu();
    for (int i = 0; i < 1000; ++i) {
        const int vorher = seed(*k);
        k->extra("dice", "");
        ASSERT_NE(seed(*k), vorher);
        ASSERT_GE(seed(*k), 1);
        ASSERT_LE(seed(*k), 999);
    }
    // The history is capped at 16 however many throws there were, and loading a preset empties it.
    // An undo with nothing left must keep the seed.
    EXPECT_EQ(k->verlauf().size(), 16u);
    k->ladePreset(0);
    EXPECT_TRUE(k->verlauf().empty());
    const int erster = seed(*k);
    k->extra("undo", "");
    EXPECT_EQ(seed(*k), erster);
    k->extra("dice", "");
    k->extra("dice", "");
    EXPECT_NE(k->anzeige().find("\"undo\":2"), std::string::npos);
    k->extra("undo", "");
    k->extra("undo", "");
    EXPECT_EQ(seed(*k), erster);
    EXPECT_TRUE(k->verlauf().empty());
    // Seventeen throws keep the last sixteen seeds before each.
    std::vector<int> davor;
    for (int i = 0; i < 17; ++i) {
        davor.push_back(seed(*k));
        k->extra("dice", "");
    }
    const std::vector<int32_t> v = k->verlauf();
    // The seed before the first of the 17 throws has been pushed out, so the comparison starts at
    // the second entry.
    EXPECT_EQ(std::vector<int>(v.begin(), v.end()), std::vector<int>(davor.begin() + 1, davor.end()));
}

TEST(SibboKern, SeedGehtDurchDenHost)
{
    auto k = neu();
    std::vector<std::pair<int, float>> echo;
    // With paramEcho set, a throw only reports the new seed and the engine keeps 1 until the host
    // sends it back through setzeParam. Undo reports the old seed the same way, and on an empty
    // history it reports nothing.
    k->paramEcho = [&](int i, float w) { echo.emplace_back(i, w); };
    k->extra("dice", "");
    ASSERT_EQ(echo.size(), 1u);
    EXPECT_EQ(echo[0].first, 15);
    EXPECT_NE(echo[0].second, 1.0f);
    EXPECT_EQ(seed(*k), 1);
    k->extra("undo", "");
    ASSERT_EQ(echo.size(), 2u);
    EXPECT_EQ(echo[1], std::make_pair(15, 1.0f));
    k->extra("undo", "");
    EXPECT_EQ(echo.size(), 2u);
}

TEST(SibboKern, ZweiWuerfeVorDemNaechstenBlock)
{
    // The host passes the echoed seed on only with its next block: two throws
    // before it still leave both earlier seeds, and undo walks back through them.
    auto k = neu();
    std::vector<float> echo;
    k->paramEcho = [&](int, float w) { echo.push_back(w); };
    k->extra("dice", "");
    k->extra("dice", "");
    ASSERT_EQ(echo.size(), 2u);
    EXPECT_NE(echo[1], echo[0]);
    // The engine's own seed is still 1 here. The second throw must therefore record the first
    // echoed seed and not the engine's value, or the history would read 1, 1 and one throw would
    // be lost to undo.
    EXPECT_EQ(k->verlauf(), (std::vector<int32_t> { 1, int32_t(echo[0]) }));
    k->setzeParam(15, echo[1]);
    k->extra("undo", "");
    k->setzeParam(15, echo.back());
    EXPECT_EQ(echo.back(), echo[0]);
    k->extra("undo", "");
    EXPECT_EQ(echo.back(), 1.0f);
    k->setzeParam(15, echo.back());
    // A seed the host sets itself counts as the current one at once.
    k->setzeParam(15, 400);
    // The two undos emptied the history, so the single entry is the 400 the host has just set.
    k->extra("dice", "");
    EXPECT_EQ(k->verlauf(), (std::vector<int32_t> { 400 }));
}

TEST(SibboKern, PresetNamenUndLinien)
{
    auto k = neu();
    EXPECT_EQ(k->anzahlPresets(), 70);
    // Names clamp a bad index to the first or last preset, while ladePreset ignores it and leaves
    // the line alone.
    EXPECT_STREQ(k->presetName(-1), "Steady \xC2\xB7 Soft Nudge");
    EXPECT_STREQ(k->presetName(1000), "Kit \xC2\xB7 Late Night");
    int n = 0;
    const float* w = k->presetWerte(55, n);
    ASSERT_EQ(n, 16);
    EXPECT_EQ(w[10], 35.0f);
    const auto vorher = linie(*k);
    for (int i : { 70, -1, 1000 }) k->ladePreset(i);
    EXPECT_EQ(linie(*k), vorher);
    // The kernel applies only the line; the host sets the values.
    k->ladePreset(7);
    EXPECT_EQ(linie(*k), (std::vector<int> { 0, 99, 4, 99, 2, 99, 4, 99, 0, 0, 0, 0, 0, 0, 0, 0 }));
    // Preset 7 has a gate of 120, yet the engine still shows the default 70.
    EXPECT_EQ(k->eng().wert(sibbo::pGate), 70.0f);
    k->extra("line", "7,6,5,4,3,2,1,0,0,0,0,0,0,0,0,0");
    EXPECT_EQ(k->zustand(), "sibbo1;7,6,5,4,3,2,1,0,0,0,0,0,0,0,0,0");
    EXPECT_NE(k->anzeige().find("\"line\":[7,6,5"), std::string::npos);
}

TEST(SibboKern, AudioThreadAllokiertNichts)
{
    // The two values of the source parameter cover both ways to a motif, from the line and from
    // played notes. The lambda takes quelle by copy.
    for (float quelle : { 0.0f, 1.0f }) {
        auto k = neu();
        kernpruef::Warmlauf w;
        w.notenSpanne = 12;
        w.bereit = [quelle](qivvst::Kern& kk) {
            kk.setzeParam(sibbo::pSrc, quelle);
            kk.setzeBusAkkord(nullptr, 0, -1);
        };
        kernpruef::pruefeOhneAllokation(*k, w);
    }
}
