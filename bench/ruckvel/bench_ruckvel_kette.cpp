// Ruckvel inside the tarn512 chain with its defaults, on pink noise, at 48 and
// 44.1 kHz, and beside Dragonfly's hall reverb.
#include "EffektKette.h"

int main(int argc, char** argv)
{
    return qivbench::effektKetteHaupt(argc, argv, "ruckvel", "Ruckvel in the tarn512 chain (defaults)", "Ruckvel chain",
                                      {{"Dragonfly Hall", "https://github.com/michaelwillis/dragonfly-reverb"}});
}
