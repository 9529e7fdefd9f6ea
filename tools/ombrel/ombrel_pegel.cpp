// Prints one line per factory preset: index, RMS and peak in dBFS, tone
// onsets, the preset's gain, the name and the render load (time over audio
// time, including the measuring), separated by tabs.
#include "OmbrelMessung.h"

#include <cstdio>

int main()
{
    auto e = qivtarn::macheOmbrelInstrument();
    const int g = e->paramIndex("gain");
    for (int i = 0; i < e->anzahlPresets(); ++i) {
        const auto m = ombrelmessung::miss(i);
        std::printf("%d\t%.2f\t%.2f\t%d\t%.2f\t%s\t%.4f\n", i, ombrelmessung::db(m.rms), ombrelmessung::db(m.spitze),
                    m.einsaetze, double(e->preset(i)->werte[g]), e->preset(i)->name, m.last);
    }
    return 0;
}
