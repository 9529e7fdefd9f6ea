// The render compared with a kept copy of its output, so that work on speed
// cannot change the sound beyond float rounding. QIV_ABGLEICH_SCHREIBE=1
// writes the copy again after an intended change of sound.
#include "SnarelInstrument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr int kBloecke = 280; // about 1.5 s at 48 kHz in 256-frame blocks
constexpr int kStueck = 256;
constexpr int kRoh = 1024;

struct Fall {
    const char* name;
    std::vector<std::pair<const char*, float>> werte;
    int tiefste, hoechste; // held keys
};

const Fall kFaelle[] = {
    // The benchmark's 32 voices, with every effect.
    {"alles",
     {{"unison", 7}, {"detune", 50}, {"o2_shape", 60}, {"sub", 40}, {"noise", 20}, {"drive", 50},
      {"lfo_amt", 30}, {"chorus", 60}, {"dly_mix", 50}, {"rev_mix", 50}, {"pump", 50}, {"l_oct", 1},
      {"l_bass", 1}, {"l_top", 1}, {"gate", 100}, {"sus", 100}, {"rel", 3000}, {"rate", 1}},
     48, 63},
    {"vorgabe", {}, 0, -1},
    // The other three filter types with resonance and some glide.
    {"lp", {{"f_type", 1}, {"reso", 80}, {"unison", 3}, {"glide", 20}}, 52, 55},
    {"bp", {{"f_type", 2}, {"reso", 60}, {"unison", 5}, {"o2_shape", 100}}, 52, 55},
    {"hp", {{"f_type", 3}, {"reso", 40}, {"unison", 1}, {"sub", 100}, {"drive", 100}}, 52, 55},
};

std::vector<float> rendere(const Fall& f)
{
    auto e = snarel::macheSnarel();
    e->vorbereiten(1024);
    for (const auto& [id, v] : f.werte) {
        const int i = e->paramIndex(id);
        EXPECT_GE(i, 0) << id;
        if (i >= 0)
            e->setzeParam(i, v);
    }
    qivtarn::Note n;
    n.art = qivtarn::Note::An;
    n.staerke = 100;
    for (int p = f.tiefste; p <= f.hoechste; ++p) {
        n.hoehe = uint8_t(p);
        e->note(n, 0);
    }
    std::vector<float> L, R;
    float l[256], r[256];
    double pos = 0;
    for (int b = 0; b < kBloecke; ++b) {
        e->setzeTransport4(true, 120.0, pos, 4.0);
        e->rechne(l, r, 256);
        pos += 256 / 24000.0;
        L.insert(L.end(), l, l + 256);
        R.insert(R.end(), r, r + 256);
    }
    std::vector<float> aus;
    for (size_t i = 0; i + kStueck <= L.size(); i += kStueck) {
        double sl = 0, sr = 0, ql = 0, qr = 0;
        for (int j = 0; j < kStueck; ++j) {
            sl += L[i + j];
            sr += R[i + j];
            ql += double(L[i + j]) * L[i + j];
            qr += double(R[i + j]) * R[i + j];
        }
        aus.insert(aus.end(), {(float)sl, (float)sr, (float)ql, (float)qr});
    }
    aus.insert(aus.end(), L.end() - kRoh, L.end());
    aus.insert(aus.end(), R.end() - kRoh, R.end());
    return aus;
}

TEST(SnarelAbgleich, RenderMatchesTheKeptCopy)
{
    std::vector<float> alles;
    std::vector<size_t> grenzen{0};
    for (const Fall& f : kFaelle) {
        auto v = rendere(f);
        alles.insert(alles.end(), v.begin(), v.end());
        grenzen.push_back(alles.size());
    }
    const char* datei = QIV_ABGLEICH_DATEI;
    if (std::getenv("QIV_ABGLEICH_SCHREIBE")) {
        FILE* d = std::fopen(datei, "wb");
        ASSERT_NE(d, nullptr);
        std::fwrite(alles.data(), sizeof(float), alles.size(), d);
        std::fclose(d);
        GTEST_SKIP() << "written " << datei;
    }
    std::vector<float> alt(alles.size());
    FILE* d = std::fopen(datei, "rb");
    ASSERT_NE(d, nullptr) << datei;
    ASSERT_EQ(std::fread(alt.data(), sizeof(float), alt.size(), d), alt.size());
    std::fclose(d);
    // Per case: statistics first, then the raw tail of both channels.
    for (size_t c = 0; c + 1 < grenzen.size(); ++c) {
        const size_t roh = grenzen[c + 1] - 2 * kRoh;
        double groesst = 0, abwStat = 0, abwRoh = 0;
        for (size_t i = grenzen[c]; i < grenzen[c + 1]; ++i) {
            ASSERT_TRUE(std::isfinite(alles[i]));
            const double a = std::fabs(alles[i] - alt[i]);
            if (i < roh) {
                abwStat = std::max(abwStat, a / kStueck); // per sample of the piece
            } else {
                groesst = std::max(groesst, (double)std::fabs(alt[i]));
                abwRoh = std::max(abwRoh, a);
            }
        }
        std::printf("%s: tail peak %.4g, largest difference %.3g (samples), %.3g (piece statistics per sample)\n",
                    kFaelle[c].name, groesst, abwRoh, abwStat);
        EXPECT_GT(groesst, 1e-3) << kFaelle[c].name;
        // Float rounding only: 100 dB below full scale.
        EXPECT_LE(abwRoh, 1e-5) << kFaelle[c].name;
        EXPECT_LE(abwStat, 1e-5) << kFaelle[c].name;
    }
}

// Once the transport stops and the tail has died away, the effects rest:
// their lines are cleared (no sample moves by 1e-30 or more) and the blocks
// pass over them. Played beside an engine that renders every effect in full,
// through a run, the rest and a second run from the same spot.
TEST(SnarelAbgleich, EffectsAtRestRenderAsInFull)
{
    // The shortest reverb and no delay feedback, so that the tail is gone
    // within seconds; the chorus on.
    const std::vector<std::pair<const char*, float>> werte = {
        {"rev_size", 0}, {"dly_fb", 0}, {"chorus", 60}, {"dly_mix", 50}, {"rev_mix", 50}};
    std::unique_ptr<snarel::SnarelInstrument> e[2] = {snarel::macheSnarel(), snarel::macheSnarel()};
    e[1]->ruhePfad = false;
    for (auto& x : e) {
        x->vorbereiten(1024);
        for (const auto& [id, v] : werte) x->setzeParam(x->paramIndex(id), v);
    }
    float l[2][256], r[2][256];
    double abw = 0, spitze = 0;
    uint64_t ruhteVorher = 0;
    // played for 1 s, stopped for 13 s, played again from the start
    const int stopp = 188, wieder = 2625, ende = 2900;
    for (int b = 0; b < ende; ++b) {
        const bool spielt = b < stopp || b >= wieder;
        const double pos = (b < stopp ? b : b - wieder) * 256 / 24000.0;
        if (b == wieder) ruhteVorher = e[0]->ruheBloecke;
        for (int k = 0; k < 2; ++k) {
            e[k]->setzeTransport4(spielt, 120.0, pos, 4.0);
            e[k]->rechne(l[k], r[k], 256);
        }
        for (int j = 0; j < 256; ++j) {
            abw = std::max(abw, double(std::max(std::fabs(l[0][j] - l[1][j]), std::fabs(r[0][j] - r[1][j]))));
            if (b >= wieder) spitze = std::max(spitze, double(std::fabs(l[1][j])));
        }
    }
    EXPECT_GT(ruhteVorher, 300u);
    EXPECT_EQ(e[0]->ruheBloecke, ruhteVorher); // the second run wakes them
    EXPECT_EQ(e[1]->ruheBloecke, 0u);
    EXPECT_LT(abw, 1e-30);
    EXPECT_GT(spitze, 1e-2);
}

} // namespace
