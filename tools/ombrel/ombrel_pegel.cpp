// Prints one line per factory preset: index, RMS and peak in dBFS, tone
// onsets and the preset's gain, separated by tabs.
#include "OmbrelMessung.h"

#include <cstdio>

int main()
{
    auto e = qivtarn::macheOmbrelInstrument();
    const int g = e->paramIndex("gain");
    for (int i = 0; i < e->anzahlPresets(); ++i) {
        const auto m = ombrelmessung::miss(i);
        std::printf("%d\t%.2f\t%.2f\t%d\t%.2f\t%s\n", i, ombrelmessung::db(m.rms), ombrelmessung::db(m.spitze),
                    m.einsaetze, double(e->preset(i)->werte[g]), e->preset(i)->name);
    }
    return 0;
}
