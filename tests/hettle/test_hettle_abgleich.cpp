// The render compared with a kept copy of its output, so that work on speed
// cannot change the sound beyond float rounding. QIV_ABGLEICH_SCHREIBE=1
// writes the copy again after an intended change of sound.
#include "HettleKern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kBloecke = 140;   // about 1.5 s at 48 kHz in 512-frame blocks
constexpr int kStueck = 256;    // statistics per 256 samples
constexpr int kRoh = 1024;      // the last samples kept as they are

qivtarn::Note note(int key, bool an, int vel = 100)
{
    qivtarn::Note n{};
    n.art = an ? qivtarn::Note::An : qivtarn::Note::Aus;
    n.hoehe = key;
    n.staerke = vel;
    return n;
}

// Sums and sums of squares per piece of both channels, then the tail raw.
std::vector<float> rendere(qivhettle::HettleKern& k, int loslassenBei)
{
    std::vector<float> L, R;
    float l[512], r[512];
    for (int b = 0; b < kBloecke; ++b) {
        if (b == loslassenBei)
            k.triggerAllNotesOff();
        k.rechne(l, r, 512);
        L.insert(L.end(), l, l + 512);
        R.insert(R.end(), r, r + 512);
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

struct Fall {
    const char* name;
    void (*stelle)(qivhettle::HettleKern&);
    int tasten[10];
    int anzahl;
    int loslassenBei;
};

void zeile0(qivhettle::HettleKern& k)
{
    k.ladePreset(0);
    k.setzeParam(55, 1.0f);
}

void schwer(qivhettle::HettleKern& k)
{
    k.ladePreset(58);
    k.setzeParam(55, 0.0f);
    k.setzeParam(8, 5.0f);
    k.setzeParam(23, std::max(k.leseParam(23), 0.5f));
    k.setzeParam(27, std::max(k.leseParam(27), 0.4f));
    k.setzeParam(42, 0.0f);
}

// The largest windows of both stages.
void gross(qivhettle::HettleKern& k)
{
    schwer(k);
    k.setzeParam(52, 3.0f);
    k.setzeParam(53, 2.0f);
}

const Fall kFaelle[] = {
    {"zeile0", zeile0, {45}, 1, 110},
    {"zeile58", schwer, {36, 43, 48, 52, 55, 60, 64, 67, 71, 74}, 10, 100},
    {"gross", gross, {40, 47, 52, 59}, 4, 120},
};

std::string datei() { return QIV_ABGLEICH_DATEI; }

TEST(HettleAbgleich, RenderMatchesTheKeptCopy)
{
    std::vector<float> alles;
    std::vector<size_t> grenzen{0};
    for (const Fall& f : kFaelle) {
        auto k = std::make_unique<qivhettle::HettleKern>();
        k->vorbereiten(512);
        f.stelle(*k);
        for (int i = 0; i < f.anzahl; ++i)
            k->note(note(f.tasten[i], true));
        auto v = rendere(*k, f.loslassenBei);
        alles.insert(alles.end(), v.begin(), v.end());
        grenzen.push_back(alles.size());
    }
    if (std::getenv("QIV_ABGLEICH_SCHREIBE")) {
        FILE* d = std::fopen(datei().c_str(), "wb");
        ASSERT_NE(d, nullptr);
        std::fwrite(alles.data(), sizeof(float), alles.size(), d);
        std::fclose(d);
        GTEST_SKIP() << "written " << datei();
    }
    std::vector<float> alt(alles.size());
    FILE* d = std::fopen(datei().c_str(), "rb");
    ASSERT_NE(d, nullptr) << datei();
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

} // namespace
