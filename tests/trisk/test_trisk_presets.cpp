// Every Trisk factory preset: its row, and a note and a phrase rendered from it.
#include "PresetAbstand.h"
#include "TriskInstrument.h"
#include "EngineHilfe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace trtest;

const float kGlasRing[17] = {0.4f, 0.8f, 8, 0.7f, 0, 0, 0.3f, 1.5f, 0, 0, 3, 1200, 0.5f, 0, 0.5f, 0, 4};
const float kGestrichen[17] = {3, 0.9f, 4, 0.6f, 0.8f, 1, 0.3f, 1, 0.3f, 0.7f, 150, 900, 0.3f, 0, 0.5f, 0, 4};

TEST(TriskPresets, Zeilen)
{
    auto e = qivtarn::macheTriskInstrument();
    ASSERT_EQ(e->anzahlPresets(), 72);
    EXPECT_EQ(e->preset(72), nullptr);
    EXPECT_EQ(e->preset(-1), nullptr);
    EXPECT_STREQ(e->presetName(72), "");
    std::set<std::vector<float>> werte;
    std::set<std::string> namen, texte;
    for (int i = 0; i < 72; ++i) {
        const qivtarn::PresetInfo* p = e->preset(i);
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p->kategorie, "");
        EXPECT_STREQ(e->presetName(i), p->name);
        ASSERT_EQ(p->anzahl, 17);
        ASSERT_NE(p->beschreibung, nullptr);
        EXPECT_GT(std::strlen(p->beschreibung), 20u);
        for (int k = 0; k < 17; ++k) {
            const qivtarn::ParamInfo* r = e->param(k);
            EXPECT_GE(p->werte[k], r->min) << p->name << " " << r->id;
            EXPECT_LE(p->werte[k], r->max) << p->name << " " << r->id;
            if (e->paramArt(k) != 0) {
                EXPECT_EQ(p->werte[k], std::floor(p->werte[k])) << p->name;
            }
        }
        EXPECT_EQ(p->werte[13], 0.0f);
        EXPECT_EQ(p->werte[14], 0.5f);
        EXPECT_EQ(p->werte[15], 0.0f);
        EXPECT_EQ(p->werte[16], 4.0f);
        werte.insert(std::vector<float>(p->werte, p->werte + 17));
        namen.insert(p->name);
        texte.insert(p->beschreibung);
    }
    EXPECT_EQ(werte.size(), 72u);
    EXPECT_EQ(namen.size(), 72u);
    EXPECT_EQ(texte.size(), 72u);
    EXPECT_STREQ(e->presetName(0), "Glass Ring");
    EXPECT_STREQ(e->preset(0)->beschreibung,
                 "Slow chain, long damping, narrow strike: the waveform turns slowly after each note, like a glass "
                 "that keeps ringing.");
    EXPECT_STREQ(e->presetName(3), "Bowed String");
    EXPECT_STREQ(e->presetName(71), "Rough Brass");
    EXPECT_STREQ(e->presetName(36), "Sub Bass");
    for (int k = 0; k < 17; ++k) {
        EXPECT_EQ(e->preset(0)->werte[k], kGlasRing[k]) << k;
        EXPECT_EQ(e->preset(3)->werte[k], kGestrichen[k]) << k;
    }
}

TEST(TriskPresets, LadenSetztNurDieErsten17)
{
    auto e = qivtarn::macheTriskInstrument();
    setze(*e, "vol", 0.2f);
    setze(*e, "pullamt", 1);
    e->setzeGesteText("9:1;");
    e->ladePreset(3);
    float w = 0;
    for (int k = 0; k < 17; ++k) {
        e->leseParam(k, w);
        EXPECT_EQ(w, kGestrichen[k]);
    }
    e->leseParam(17, w);
    EXPECT_EQ(w, 0.2f);
    e->leseParam(29, w);
    EXPECT_EQ(w, 1.0f);
    EXPECT_EQ(e->gesteText(), "9:1;");
}

int presetNr(const qivtarn::TriskInstrument& e, const char* name)
{
    for (int i = 0; i < e.anzahlPresets(); ++i)
        if (std::strcmp(e.presetName(i), name) == 0) return i;
    return -1;
}

// The displayed chain shape at two moments a second apart, as a correlation.
double formTreue(const char* name)
{
    auto e = qivtarn::macheTriskInstrument();
    e->ladePreset(presetNr(*e, name));
    e->note(noteAn(60), 0);
    float a[64], b[64];
    rendere(*e, 24000);
    e->anzeigeDaten(a, 64);
    rendere(*e, 48000);
    e->anzeigeDaten(b, 64);
    double ab = 0, aa = 0, bb = 0;
    for (int m = 0; m < 64; ++m) {
        ab += double(a[m]) * b[m];
        aa += double(a[m]) * a[m];
        bb += double(b[m]) * b[m];
    }
    return ab / std::sqrt(aa * bb + 1e-300);
}

// A second of note 60: the brightness (RMS frequency of the signal, in Hz)
// and the level of its last quarter against its first.
struct Klang {
    double hell, spaet;
};
Klang klang(const char* name)
{
    auto e = qivtarn::macheTriskInstrument();
    e->ladePreset(presetNr(*e, name));
    e->note(noteAn(60), 0);
    std::vector<float> L;
    rendere(*e, 48000, &L);
    double s = 0, d = 0, frueh = 0, spaet = 0;
    for (size_t k = 1; k < L.size(); ++k) {
        s += double(L[k]) * L[k];
        d += double(L[k] - L[k - 1]) * (L[k] - L[k - 1]);
        if (k < 12000) frueh += double(L[k]) * L[k];
        if (k >= 36000) spaet += double(L[k]) * L[k];
    }
    return {std::sqrt(d / s) * 48000 / (2 * M_PI), std::sqrt(spaet / frueh)};
}

TEST(TriskPresets, TreuZumNamen)
{
    const double c4 = 261.63;
    EXPECT_LT(klang("Sub Bass").hell, 1.5 * c4);
    EXPECT_LT(klang("Whistle Lead").hell, 1.5 * c4);
    EXPECT_GT(klang("Saw Lead").hell, 8 * c4);
    EXPECT_GT(klang("Clav Edge").hell, 8 * c4);
    for (const char* n : {"Pizzicato", "Short Stab", "Felt Pluck"}) EXPECT_LT(klang(n).spaet, 0.05) << n;
    for (const char* n : {"Reverse Swell", "Late Bloom", "Slow Strings"}) EXPECT_GT(klang(n).spaet, 2.0) << n;

    auto e = qivtarn::macheTriskInstrument();
    const float* cello = e->preset(presetNr(*e, "Bowed Cello"))->werte;
    EXPECT_GT(cello[8], 0.2f); // drive
    EXPECT_GT(cello[9], 0.5f); // keep
    EXPECT_EQ(cello[5], 1.0f); // string
    EXPECT_GE(e->preset(presetNr(*e, "Fast Blur"))->werte[0], 40.0f);
    // Frozen Shape keeps its struck form; Fast Blur does not
    EXPECT_GT(formTreue("Frozen Shape"), 0.99);
    EXPECT_LT(formTreue("Fast Blur"), 0.9);
}

struct Messung {
    double rms = 0, spitze = 0;
    bool endlich = true;
};

Messung miss(const std::vector<float>& L, const std::vector<float>& R)
{
    Messung m;
    double s = 0;
    for (size_t i = 0; i < L.size(); ++i) {
        for (float x : {L[i], R[i]}) {
            if (!std::isfinite(x)) m.endlich = false;
            m.spitze = std::fmax(m.spitze, std::fabs(double(x)));
            s += double(x) * x;
        }
    }
    m.rms = std::sqrt(s / double(2 * L.size()));
    return m;
}

class JedesPreset : public testing::TestWithParam<int> {};

TEST_P(JedesPreset, KlingtEndlichUndBegrenzt)
{
    const int i = GetParam();
    auto e = qivtarn::macheTriskInstrument();
    e->ladePreset(i);
    SCOPED_TRACE(e->presetName(i));
    std::vector<float> L, R;
    e->note(noteAn(60, 100), 0);
    rendere(*e, 96000, &L, &R);
    e->note(noteAus(60), 0);
    const Messung a = miss(L, R);
    EXPECT_TRUE(a.endlich);
    EXPECT_GT(a.rms, 1e-3);
    EXPECT_LE(a.spitze, 1.0);
    // a phrase: eight overlapping notes of a rising line and a chord at the end
    rendere(*e, 48000);
    L.clear();
    R.clear();
    const int toene[8] = {48, 55, 60, 64, 67, 72, 76, 79};
    for (int k = 0; k < 8; ++k) {
        e->note(noteAn(toene[k], 60 + 8 * k), 0);
        rendere(*e, 6000, &L, &R);
        if (k >= 2 && k < 6) e->note(noteAus(toene[k - 2]), 0);
    }
    rendere(*e, 24000, &L, &R);
    for (int k = 0; k < 8; ++k) e->note(noteAus(toene[k]), 0);
    rendere(*e, 24000, &L, &R);
    const Messung b = miss(L, R);
    EXPECT_TRUE(b.endlich);
    EXPECT_GT(b.rms, 1e-3);
    EXPECT_LE(b.spitze, 1.0);
}

// One note at velocity 100, held for four seconds, low, middle or high, stays
// below the output's soft-clip knee (0.9), so a single note is never bent.
TEST_P(JedesPreset, EinTonUnterDemKnie)
{
    const int i = GetParam();
    for (int ton : {36, 60, 84}) {
        auto e = qivtarn::macheTriskInstrument();
        e->ladePreset(i);
        e->note(noteAn(ton, 100), 0);
        std::vector<float> L, R;
        rendere(*e, 192000, &L, &R);
        EXPECT_LT(miss(L, R).spitze, 0.9) << e->presetName(i) << " note " << ton;
    }
}

INSTANTIATE_TEST_SUITE_P(Alle, JedesPreset, testing::Range(0, 72));

// Power of both channels in dB and the mean of each.
struct Pegel {
    double db = -300, mittelL = 0, mittelR = 0;
};
Pegel pegel(const std::vector<float>& L, const std::vector<float>& R)
{
    double s = 0, ml = 0, mr = 0;
    for (size_t i = 0; i < L.size(); ++i) {
        s += double(L[i]) * L[i] + double(R[i]) * R[i];
        ml += L[i];
        mr += R[i];
    }
    const double n = double(L.size());
    return {10 * std::log10(s / n + 1e-30), ml / n, mr / n};
}

// Three seconds after loading `preset`, on a fresh engine or after `vorher`
// was played on note 48 and released two seconds earlier (that voice still
// rings when the preset loads); with `neu` the new preset plays note 48.
Pegel nachAltem(int preset, int vorher, bool neu = true)
{
    auto e = qivtarn::macheTriskInstrument();
    if (vorher >= 0) {
        e->ladePreset(vorher);
        e->note(noteAn(48), 0);
        rendere(*e, 4800);
        e->note(noteAus(48), 0);
        rendere(*e, 96000);
        EXPECT_GT(e->kernWert("klingt", 0), 0.5) << e->presetName(vorher);
    }
    e->ladePreset(preset);
    if (neu) e->note(noteAn(48), 0);
    std::vector<float> L, R;
    rendere(*e, 144000, &L, &R);
    return pegel(L, R);
}

// A voice still ringing from another preset keeps neither its keep gain nor
// its reference energy measured by the old chain: the new note sounds as it
// does alone (plus what the old voice still adds), without clipping or offset.
// Below, 4.5 dB: drive noise makes a note's level vary by about 3 dB from one
// stretch of noise to the next.
TEST(TriskPresets, NachKlingenderStimmeEinesAnderenPresets)
{
    auto namen = qivtarn::macheTriskInstrument();
    const int tin = presetNr(*namen, "Tin Whisper");
    const int stuck = presetNr(*namen, "Stuck Note");
    for (int i = 0; i < 72; ++i) {
        const Pegel allein = nachAltem(i, -1);
        for (int vorher : {tin, stuck}) {
            SCOPED_TRACE(std::string(namen->presetName(vorher)) + " then " + namen->presetName(i));
            const Pegel p = nachAltem(i, vorher);
            const Pegel rest = nachAltem(i, vorher, false);
            const double summe = 10 * std::log10(std::pow(10, allein.db / 10) + std::pow(10, rest.db / 10));
            EXPECT_LT(p.db, summe + 3.0);
            EXPECT_GT(p.db, allein.db - 4.5);
            EXPECT_LT(std::fabs(p.mittelL), 0.01);
            EXPECT_LT(std::fabs(p.mittelR), 0.01);
        }
    }
}

} // namespace

// Every factory preset is a sound of its own: no two lie nearer than 1.5 dB in
// band levels and envelope.
TEST(TriskPresets, KeineZweiKlingenGleich)
{
    presetabstand::pruefeVerschieden([] { return qivtarn::macheTriskInstrument(); });
}
