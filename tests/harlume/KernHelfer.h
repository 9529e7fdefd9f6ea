// A Harlume kernel set up as the engine sets it up: the rows' defaults and
// the default partial table, plus small helpers to play it directly.
#pragma once

#include "HarlumeTabellen.h"
#include "gen/HarlumeKern.h"

#include <memory>
#include <vector>

namespace hltest {

using namespace qivtarn;

struct Aufbau {
    float tab[hlgen::kTabelle];
    float anzeige[hlgen::kAnzeige]{};
    std::unique_ptr<hlgen::Kern> k = std::make_unique<hlgen::Kern>();
    Aufbau()
    {
        for (int i = 0; i < hlgen::kTabelle; ++i) tab[i] = harlume::kParam[40 + i].kopf.start;
        k->tabelle = tab;
        k->anzeige = anzeige;
    }
    // every partial at level 1, flat envelope, full velocity weight
    void flach()
    {
        for (int s = 0; s < 64; ++s) {
            for (int b = 0; b < 6; ++b) tab[64 * b + s] = 1;
            tab[hlgen::T_ATK_T + s] = 0.5f;
            tab[hlgen::T_ATK_L + s] = tab[hlgen::T_D1_L + s] = tab[hlgen::T_D2_L + s] = 1;
        }
        k->velsens = 0;
        k->aatk = 0.5;
    }
    void an(int v, double f, double u = 1)
    {
        k->frequenz[v] = f;
        k->staerke[v] = u;
        k->ausloeser[v] += 1;
    }
    void aus(int v) { k->staerke[v] = 0; }
    void ticke(int n, std::vector<float>* L = nullptr, std::vector<float>* R = nullptr)
    {
        double o[3];
        for (int i = 0; i < n; ++i) {
            k->tick(o);
            if (L) L->push_back(float(o[0]));
            if (R) R->push_back(float(o[1]));
        }
    }
};

} // namespace hltest
