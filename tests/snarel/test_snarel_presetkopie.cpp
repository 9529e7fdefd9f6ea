// Every Snarel preset played through the factory, held against a kept copy:
// a chord at three velocities, a soft and a hard note on top, with the
// transport running at 120 beats per minute, the release and its tail; then
// "Init" on the step masks the dice make from three seeds.
#include "SnarelInstrument.h"
#include "PresetKopie.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(SnarelPresetKopie, JedesPresetWieDieKopie)
{
    std::vector<qivtest::PresetRender> neu;
    auto probe = snarel::macheSnarel();
    const uint32_t wuerfe[] = {1, 42, 999};
    for (int i = 0; i < probe->anzahlPresets() + 3; ++i) {
        const bool wurf = i >= probe->anzahlPresets();
        const qivtarn::PresetInfo& p = *probe->preset(wurf ? 0 : i);
        auto e = snarel::macheSnarel();
        e->vorbereiten(256);
        for (int k = 0; k < p.anzahl; ++k)
            e->setzeParam(k, p.werte[k]);
        std::string name = p.name;
        if (wurf) {
            float m[snarel::kSchritte];
            snarel::wuerfelMaske(wuerfe[i - probe->anzahlPresets()], m);
            e->setzeMaske(m);
            name += ", dice " + std::to_string(wuerfe[i - probe->anzahlPresets()]);
        } else {
            e->setzeMaske(e->presetMaske(i));
        }
        auto note = [&](int art, int taste, int staerke) {
            qivtarn::Note n{};
            n.art = uint8_t(art);
            n.hoehe = uint8_t(taste);
            n.staerke = uint8_t(staerke);
            e->note(n, 0);
        };
        std::vector<float> L, R;
        float l[256], r[256];
        double ppq = 0;
        for (int b = 0; b < 375; ++b) {
            if (b == 0) {
                note(qivtarn::Note::An, 48, 100);
                note(qivtarn::Note::An, 55, 70);
                note(qivtarn::Note::An, 64, 110);
            }
            if (b == 56) note(qivtarn::Note::An, 67, 35);
            if (b == 112) note(qivtarn::Note::An, 72, 127);
            if (b == 225)
                for (int t : {48, 55, 64, 67, 72}) note(qivtarn::Note::Aus, t, 64);
            e->setzeTransport4(true, 120.0, ppq, 4.0);
            e->rechne(l, r, 256);
            ppq += 256 / 24000.0;
            L.insert(L.end(), l, l + 256);
            R.insert(R.end(), r, r + 256);
        }
        neu.push_back({name, qivtest::auszug(L, R, 193, 256)});
    }
    qivtest::vergleicheMitKopie(neu, QIV_PRESETKOPIE, -100);
}

} // namespace
