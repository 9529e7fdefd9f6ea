/*
 * Flattens the engine's parameters, the pattern rows, the weights and the filter switch into one
 * index space and builds a full row of values for each preset. The constructor does all the work,
 * and the lookups then only read. Names and ids are kept as pointers into the source tables, so
 * those must outlive the list.
 */
#include "DrubbListe.h"

#include "DrubbStufen.h"

#include <cmath>

namespace qivtarn::drubb {

#include "DrubbListe.inc"

namespace {
constexpr float kGewichtStart[6] = {120, 0, 0, 0, 30, 0};
constexpr float kGewichtMax[6] = {250, 100, 100, 100, 100, 100};

void setzePaare(std::vector<float>& w, const DrubbPaar* paare, int anzahl)
{
    // A later pair for the same index overwrites an earlier one, and indices of 85 and above are
    // skipped, so pattern and weight entries cannot be touched from here.
    for (int k = 0; k < anzahl; ++k) {
        if (paare[k].index < 0) break; // a negative index ends the row
        if (paare[k].index < kAnzahlParam) w[size_t(paare[k].index)] = paare[k].wert;
    }
}
} // namespace

Liste::Liste(const DrubbInstrument& e)
{
    zeilen.reserve(kListe);
    for (int i = 0; i < kAnzahlParam; ++i) {
        zeilen.push_back(*e.param(i));
        mapA.emplace(zeilen.back().id, i);
    }
    for (int i = 0; i < kAnzahlMuster; ++i) {
        const MusterZeile& m = kMuster[i];
        zeilen.push_back(ParamInfo{m.id, m.label, m.min, m.max, m.start, m.skew, ""});
        mapB.emplace(m.id, i);
    }
    for (int i = 0; i < 6; ++i)
        zeilen.push_back(ParamInfo{drubbgewicht::kInfo[i].id, drubbgewicht::kInfo[i].label, i == 0 ? 60.0f : 0.0f,
                                   kGewichtMax[i], kGewichtStart[i], 1, ""});
    zeilen.push_back(ParamInfo{"y_fpost", "Filter Post", 0, 1, 0, 1, ""});

    const float nan = std::nanf("");
    auto engineVorgabe = [&](std::vector<float>& w) {
        for (int i = 0; i < kAnzahlParam; ++i) w[size_t(i)] = e.param(i)->start;
    };
    for (int p = 0; p < e.anzahlPresets(); ++p) {
        // Pattern entries keep this NaN, so loading an engine preset leaves the pattern as it is.
        std::vector<float> w(kListe, nan);
        engineVorgabe(w);
        const DrubbPreset* row = e.preset(p);
        setzePaare(w, row->paare, row->anzahl);
        for (int k = 0; k < 6; ++k) w[size_t(kGewichtAb + k)] = kGewichtStart[k];
        w[kFpost] = 0;
        presets.push_back(std::move(w));
        namen.push_back(row->name);
    }
    for (const GSound& g : kGSound) {
        // Only the NaN pattern entries survive from the copied preset; the engine, weight and
        // filter entries are all rewritten below. With 136 engine presets, the first of these
        // sounds gets index 136.
        std::vector<float> w = presets.empty() ? std::vector<float>(kListe, nan) : presets[0];
        engineVorgabe(w);
        setzePaare(w, g.paare, g.anzahl);
        for (int k = 0; k < 6; ++k) w[size_t(kGewichtAb + k)] = g.gewichte[k];
        w[kFpost] = 0;
        presets.push_back(std::move(w));
        namen.push_back(g.name);
    }
}

int Liste::indexA(const std::string& id) const
{
    const auto it = mapA.find(id);
    // Ids of the weight rows and the filter switch are in neither map and give -1.
    return it == mapA.end() ? -1 : it->second;
}

int Liste::indexB(const std::string& id) const
{
    const auto it = mapB.find(id);
    return it == mapB.end() ? -1 : it->second;
}

const char* Liste::presetName(int i) const
{
    return (i >= 0 && i < int(namen.size())) ? namen[size_t(i)] : "";
}

const float* Liste::presetWerte(int i) const
{
    return (i >= 0 && i < int(presets.size())) ? presets[size_t(i)].data() : nullptr;
}

} // namespace qivtarn::drubb
