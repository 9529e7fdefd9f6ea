// The factory presets of the instruments whose presets are authored here lie
// apart as a listener hears them: each preset, loaded as the host loads a
// program, plays one note (and hears one input phrase where the device takes
// audio in); no two presets of a device lie nearer than 1.5 dB in band levels
// and envelope.
#include "Kern.h"
#include "PresetAbstand.h"
#include "dev_colvane.h"
#include "dev_gemmel.h"
#include "dev_hettle.h"
#include "dev_snarel.h"
#include "dev_sorvel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using Fabrik = std::unique_ptr<qivvst::Kern> (*)();

constexpr double kGrenze = 1.5; // dB

std::vector<double> spiele(Fabrik fabrik, int programm, bool tonart)
{
    auto k = fabrik();
    k->setzeAbtastrate(48000);
    k->vorbereiten(1024);
    k->leeren();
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
    const uint8_t akkord[3] = { 60, 64, 67 };
    if (tonart) {
        k->setzeTonart(60, dur, 7, 1200, 440);
        k->setzeBusAkkord(akkord, 3, 0);
    }
    const auto note = [](uint8_t art) {
        qivtarn::Note e;
        e.art = art;
        e.hoehe = 60;
        e.staerke = 100;
        return e;
    };
    std::vector<float> L, R, il(240), ir(240);
    float l[240], r[240];
    uint32_t zufall = 1;
    k->note(note(qivtarn::Note::An));
    for (int b = 0; b < 400; ++b) {
        k->setzeTransport4(true, 120, double(b) * 240.0 / 24000.0, 4);
        if (b == 300) k->note(note(qivtarn::Note::Aus));
        if (k->brauchtEingang()) {
            // A plucked 110 Hz saw with a little noise, struck every half second.
            for (int i = 0; i < 240; ++i) {
                const int s = b * 240 + i;
                const double t = double(s % 24000) / 48000.0;
                zufall = zufall * 1664525u + 1013904223u;
                const double saw = 2.0 * std::fmod(110.0 * double(s) / 48000.0, 1.0) - 1.0;
                const double x = std::exp(-t * 6.0) * (0.4 * saw + 0.05 * (double(zufall >> 8) / double(1 << 24) - 0.5));
                il[size_t(i)] = ir[size_t(i)] = float(x);
            }
            k->eingang(il.data(), ir.data(), 240);
        }
        std::fill(l, l + 240, 0.0f);
        std::fill(r, r + 240, 0.0f);
        k->rechne(l, r, 240);
        L.insert(L.end(), l, l + 240);
        R.insert(R.end(), r, r + 240);
    }
    return presetabstand::klangbild(L, R);
}

struct Geraet {
    const char* id;
    Fabrik fabrik;
};

class PresetAbstand : public ::testing::TestWithParam<Geraet> {};

TEST_P(PresetAbstand, KeineZweiLiegenNaeherAlsAnderthalbDezibel)
{
    const Geraet g = GetParam();
    auto k = g.fabrik();
    ASSERT_GT(k->anzahlPresets(), 1);
    // In a chain with a key and chord from the bus, and in one without.
    for (const bool tonart : { true, false }) {
        const auto nahe = presetabstand::nahePaare(k->anzahlPresets(),
            [&](int i) { return spiele(g.fabrik, i, tonart); }, kGrenze);
        for (const auto& p : nahe)
            ADD_FAILURE() << g.id << (tonart ? " in C major" : " without a key") << ": \"" << k->presetName(p.a)
                          << "\" (" << p.a << ") and \"" << k->presetName(p.b) << "\" (" << p.b << ") lie "
                          << p.abstand << " dB apart";
    }
}

INSTANTIATE_TEST_SUITE_P(Alle, PresetAbstand,
    ::testing::Values(Geraet { "colvane", qivvst::macheKern_colvane }, Geraet { "hettle", qivvst::macheKern_hettle },
                      Geraet { "gemmel", qivvst::macheKern_gemmel }, Geraet { "snarel", qivvst::macheKern_snarel },
                      Geraet { "sorvel", qivvst::macheKern_sorvel }),
    [](const ::testing::TestParamInfo<Geraet>& i) { return std::string(i.param.id); });

} // namespace
