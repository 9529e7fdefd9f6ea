// Hallorn inside the tarn512 chain with its defaults, on pink noise, at 48 and
// 44.1 kHz, and beside the peers of the Hallorn engine's own benchmark.
#include "EffektKette.h"

int main(int argc, char** argv)
{
    return qivbench::effektKetteHaupt(argc, argv, "hallorn", "Hallorn in the tarn512 chain (defaults)", "Hallorn chain",
                                      {{"swh Comb", "http://plugin.org.uk/swh-plugins/comb"},
                                       {"Dragonfly Plate", "urn:dragonfly:plate"}});
}
