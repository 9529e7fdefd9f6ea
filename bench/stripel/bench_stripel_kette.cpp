// Stripel inside the tarn512 chain with its defaults, on pink noise, at 48 and
// 44.1 kHz, and beside the LV2 vocoders.
#include "EffektKette.h"

int main(int argc, char** argv)
{
    return qivbench::effektKetteHaupt(argc, argv, "stripel", "Stripel in the tarn512 chain (defaults)", "Stripel chain",
                                      {{"lv2vocoder", "http://home.gna.org/lv2vocoder/1"},
                                       {"Calf Vocoder", "http://calf.sourceforge.net/plugins/Vocoder"},
                                       {"mda Vocoder", "http://drobilla.net/plugins/mda/Vocoder"}});
}
