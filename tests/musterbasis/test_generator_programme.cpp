// Every factory program of every pattern generator plays notes of its own:
// loaded as the host loads a program and played for eight bars at 120 BPM in
// C major over a C major chord, alone and under a played phrase for the
// generators that take notes in, no two programs of one generator send the
// same note-ons in both runs.
#include "Kern.h"
#include "dev_knottel.h"
#include "dev_latticor.h"
#include "dev_marrel.h"
#include "dev_mockel.h"
#include "dev_pinnet.h"
#include "dev_pursel.h"
#include "dev_raskel.h"
#include "dev_sibbo.h"
#include "dev_terrin.h"
#include "dev_tessaro.h"
#include "dev_twangel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using Fabrik = std::unique_ptr<qivvst::Kern> (*)();
// Sample time, pitch and velocity of a note-on: notes that differ only in length count as the same.
using Note = std::tuple<int64_t, int, int>;

constexpr int kBlock = 512;
constexpr int64_t kAchtTakte = 8 * 4 * 24000; // samples at 120 BPM and 48 kHz

std::vector<Note> spiele(Fabrik fabrik, int programm, bool phrase)
{
    auto k = fabrik();
    k->setzeAbtastrate(48000);
    k->vorbereiten(1024);
    k->leeren();
    // As the host loads a program: its values clamped, whole numbers rounded, then the program itself.
    int n = 0;
    const float* w = k->presetWerte(programm, n);
    for (int i = 0; i < n && i < k->anzahlParam(); ++i) {
        const qivtarn::ParamInfo* p = k->param(i);
        float v = std::clamp(w[i], p->min, p->max);
        if (k->ganz(i)) v = std::round(v);
        k->setzeParam(i, v);
    }
    k->ladePreset(programm);
    const float dur[7] = { 0, 200, 400, 500, 700, 900, 1100 };
    k->setzeTonart(60, dur, 7, 1200, 440);
    const uint8_t akkord[3] = { 60, 64, 67 };
    k->setzeBusAkkord(akkord, 3, 0);
    std::vector<qivvst::Kern::MidiOut> aus(2048);
    std::vector<Note> noten;
    // The played phrase: a note on every beat, held for an eighth.
    const int folge[8] = { 60, 64, 67, 72, 62, 65, 69, 71 };
    for (int64_t t0 = 0; t0 < kAchtTakte; t0 += kBlock) {
        k->setzeTransport4(true, 120, double(t0) / 24000.0, 4);
        for (int64_t s = (t0 + 11999) / 12000 * 12000; phrase && s < t0 + kBlock; s += 12000) {
            const int achtel = int(s / 12000);
            if (achtel % 2 == 0) k->midiEin(s - t0, 0x90, folge[(achtel / 2) % 8], 96);
            else k->midiEin(s - t0, 0x80, folge[((achtel - 1) / 2) % 8], 0);
        }
        const int m = k->holeMidiBlock(aus.data(), int(aus.size()), t0, kBlock, true);
        for (int i = 0; i < m; ++i)
            if ((aus[size_t(i)].status & 0xF0) == 0x90 && aus[size_t(i)].daten2 > 0)
                noten.emplace_back(t0 + std::max(0, aus[size_t(i)].versatz), aus[size_t(i)].daten1, aus[size_t(i)].daten2);
    }
    return noten;
}

struct Geraet {
    const char* id;
    Fabrik fabrik;
};

class GeneratorProgramme : public ::testing::TestWithParam<Geraet> {};

TEST_P(GeneratorProgramme, KeineZweiSpielenDieGleichenNoten)
{
    const Geraet g = GetParam();
    auto k = g.fabrik();
    const int anzahl = k->anzahlPresets();
    ASSERT_GT(anzahl, 0);
    std::map<std::pair<std::vector<Note>, std::vector<Note>>, int> gesehen;
    for (int i = 0; i < anzahl; ++i) {
        const auto n = std::make_pair(spiele(g.fabrik, i, false),
                                      k->verbrauchtMidi() ? spiele(g.fabrik, i, true) : std::vector<Note> {});
        const auto [it, neu] = gesehen.emplace(n, i);
        EXPECT_TRUE(neu) << g.id << ": \"" << k->presetName(i) << "\" (" << i << ") sends the same "
                         << n.first.size() << " + " << n.second.size() << " note-ons as \""
                         << k->presetName(it->second) << "\" (" << it->second << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Alle, GeneratorProgramme,
    ::testing::Values(Geraet { "pursel", qivvst::macheKern_pursel }, Geraet { "raskel", qivvst::macheKern_raskel },
                      Geraet { "pinnet", qivvst::macheKern_pinnet }, Geraet { "marrel", qivvst::macheKern_marrel },
                      Geraet { "tessaro", qivvst::macheKern_tessaro }, Geraet { "sibbo", qivvst::macheKern_sibbo },
                      Geraet { "twangel", qivvst::macheKern_twangel }, Geraet { "knottel", qivvst::macheKern_knottel },
                      Geraet { "latticor", qivvst::macheKern_latticor }, Geraet { "mockel", qivvst::macheKern_mockel },
                      Geraet { "terrin", qivvst::macheKern_terrin }),
    [](const ::testing::TestParamInfo<Geraet>& i) { return std::string(i.param.id); });

} // namespace
