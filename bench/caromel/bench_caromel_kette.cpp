// Caromel inside the tarn512 chain with its defaults, on pink noise, at 48 and
// 44.1 kHz, beside two delay plug-ins.
#include "EffektKette.h"

int main(int argc, char** argv)
{
    return qivbench::effektKetteHaupt(argc, argv, "caromel", "Caromel in the tarn512 chain (defaults)", "Caromel chain",
                                      {{"ZamDelay", "urn:zamaudio:ZamDelay"},
                                       {"Calf Reverse Delay", "http://calf.sourceforge.net/plugins/ReverseDelay"}});
}
