// The render of every preset against figures kept from the plain scalar voice
// loop: a faster loop must give the same sound. Eight held notes, 0.1 s in
// blocks of 480; per preset the energy of each channel and the sum of its
// absolute samples. With QIV_DRUCKE set the test prints the table instead.
#include "ColvaneKern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace qivcolvane;

namespace {

struct Abdruck {
    double eL, eR, bL, bR;
};

Abdruck rendere(int zeile)
{
    auto k = std::make_unique<ColvaneKern>(false);
    k->ladePreset(zeile);
    k->vorbereiten(480);
    for (int p : { 40, 47, 52, 55, 59, 64, 67, 74 }) {
        qivtarn::Note n;
        n.art = qivtarn::Note::An;
        n.hoehe = uint8_t(p);
        n.staerke = uint8_t(60 + p);
        k->note(n);
    }
    std::vector<float> l(480), r(480);
    Abdruck a {};
    for (int b = 0; b < 10; ++b) {
        k->rechne(l.data(), r.data(), 480);
        for (int i = 0; i < 480; ++i) {
            a.eL += double(l[i]) * l[i];
            a.eR += double(r[i]) * r[i];
            a.bL += std::fabs(l[i]);
            a.bR += std::fabs(r[i]);
        }
    }
    return a;
}

// Written by this test's QIV_DRUCKE run on the scalar loop.
const Abdruck kErwartet[kAnzahlPresets] = {
#include "colvane_gleich.inc"
};

} // namespace

TEST(ColvaneGleich, JedesPresetKlingtWieDieSkalareSchleife)
{
    if (std::getenv("QIV_DRUCKE")) {
        for (int z = 0; z < kAnzahlPresets; ++z) {
            const Abdruck a = rendere(z);
            std::printf("    { %.17g, %.17g, %.17g, %.17g },\n", a.eL, a.eR, a.bL, a.bR);
        }
        return;
    }
    for (int z = 0; z < kAnzahlPresets; ++z) {
        const Abdruck a = rendere(z);
        const Abdruck& e = kErwartet[z];
        // Float rounding of the library's sines may differ between machines;
        // any change of the sound moves these sums far more.
        const auto nah = [](double x, double y) { return std::fabs(x - y) <= 1e-5 * std::fabs(y) + 1e-12; };
        EXPECT_TRUE(nah(a.eL, e.eL) && nah(a.eR, e.eR) && nah(a.bL, e.bL) && nah(a.bR, e.bR))
            << "preset " << z << ": " << a.eL << " " << a.eR << " " << a.bL << " " << a.bR << " against " << e.eL << " "
            << e.eR << " " << e.bL << " " << e.bR;
    }
}

namespace {

// Eight held notes of a preset through the voice loop this CPU runs, or
// through the plain build.
std::vector<float> spiele(int zeile, bool basis, float unison)
{
    auto k = std::make_unique<ColvaneKern>(false);
    k->ladePreset(zeile);
    if (unison > 0) k->setzeParam(P_UNISON, unison);
    if (basis) k->ohneAvx2();
    k->vorbereiten(480);
    for (int p : { 40, 47, 52, 55, 59, 64, 67, 74 }) {
        qivtarn::Note n;
        n.art = qivtarn::Note::An;
        n.hoehe = uint8_t(p);
        n.staerke = uint8_t(60 + p);
        k->note(n);
    }
    std::vector<float> l(480), r(480), alles;
    for (int b = 0; b < 4; ++b) {
        k->rechne(l.data(), r.data(), 480);
        alles.insert(alles.end(), l.begin(), l.end());
        alles.insert(alles.end(), r.begin(), r.end());
    }
    return alles;
}

} // namespace

TEST(ColvaneGleich, AvxWieDieGrundfassung)
{
    // every preset as stored (most without unison), and with three copies
    for (float unison : { 0.0f, 3.0f })
        for (int z = 0; z < kAnzahlPresets; ++z)
            ASSERT_EQ(spiele(z, false, unison), spiele(z, true, unison)) << "preset " << z << " unison " << unison;
}
