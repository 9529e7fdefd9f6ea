/*
 * Finds the stagger layer of a device id by a linear search through a constant table, with a fixed
 * answer for ids that have no row.
 */
#include "Kette.h"

namespace qivvst::kette {

namespace {

struct Rolle {
    std::string_view id;
    int ebene;
};

// No row carries 2, because the fallback of ebeneVon supplies it; a device needs a row just when
// its layer differs. "clippet" gives 3, "Clippet" gives 2.
constexpr Rolle kRollen[] = {
    {"drubb", 0},   {"wexen", 0},   {"brontal", 0},
    {"sorvel", 1},  {"raskel", 1},
    {"clippet", 3}, {"tamberl", 3}, {"dulvar", 3},
    {"cantil", 4},  {"surlow", 4},  {"colvane", 4}, {"hettle", 4}, {"gemmel", 4}, {"ombrel", 4}, {"trisk", 4},
    {"slabbe", 5},  {"ruckvel", 5}, {"hallorn", 5}, {"hazz", 5},   {"stripel", 5}, {"glazard", 5}, {"tinctor", 5},
    {"caromel", 5},
};

} // namespace

int ebeneVon(std::string_view id)
{
    for (const Rolle& r : kRollen)
        if (r.id == id)
            return r.ebene;
    return 2;
}

} // namespace qivvst::kette
