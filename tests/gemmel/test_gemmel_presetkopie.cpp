// Every Gemmel preset played through the factory, held against a kept copy:
// a chord at three velocities, a soft and a hard note on top, pressure rising
// on the held middle note, the release and its tail.
#include "GemmelInstrument.h"
#include "PresetKopie.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(GemmelPresetKopie, JedesPresetWieDieKopie)
{
    using gemmel::GemmelInstrument;
    std::vector<qivtest::PresetRender> neu;
    for (int i = 0; i < GemmelInstrument::anzahlPresets(); ++i) {
        const gemmel::GemmelPreset& p = *GemmelInstrument::preset(i);
        auto g = gemmel::macheGemmel();
        for (int k = 0; k < p.anzahl; ++k)
            g->setzeParam(k, p.werte[k]);
        if (p.radien) {
            g->setzeKurve(0, p.radien);
            g->setzeKurve(1, p.radien + 16);
        }
        g->vorbereiten(256);
        auto note = [&](int art, int taste, int staerke) {
            qivtarn::Note n{};
            n.art = uint8_t(art);
            n.hoehe = uint8_t(taste);
            n.staerke = uint8_t(staerke);
            g->note(n, 0);
        };
        std::vector<float> L, R;
        float l[256], r[256];
        for (int b = 0; b < 375; ++b) {
            if (b == 0) {
                note(qivtarn::Note::An, 48, 100);
                note(qivtarn::Note::An, 55, 70);
                note(qivtarn::Note::An, 64, 110);
            }
            if (b == 56) note(qivtarn::Note::An, 67, 35);
            if (b == 112) note(qivtarn::Note::An, 72, 127);
            if (b >= 40 && b < 200) g->druckLaufend(55, (b - 40) / 160.0);
            if (b == 225)
                for (int t : {48, 55, 64, 67, 72}) note(qivtarn::Note::Aus, t, 64);
            g->rechne(l, r, 256);
            L.insert(L.end(), l, l + 256);
            R.insert(R.end(), r, r + 256);
        }
        neu.push_back({p.name, qivtest::auszug(L, R, 193, 256)});
    }
    qivtest::vergleicheMitKopie(neu, QIV_PRESETKOPIE, -100);
}

} // namespace
