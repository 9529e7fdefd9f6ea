#include "dev_hallorn.h"

#include <cstdio>
#include "ZahlText.h"

namespace qivvst {

K_hallorn::K_hallorn() : KernEffektT(qivtarn::macheHallornEffekt()) {}

// Without a live bus the device rings its own root's major scale at 440 Hz;
// follow off keeps whatever key came last.
void K_hallorn::setzeFolge(bool folgen, int grundton, int)
{
    if (!folgen) return;
    int n = 0;
    const float* dur = durCents(n);
    engine->setzeKammerton(440.0);
    engine->setzeTonart(grundton + 60, dur, n, 1200.0f);
}

void K_hallorn::setzeTransport4(bool s, double tempo, double position, double viertelProTakt)
{
    spielt = s;
    engine->setzeTransport(s, tempo, position, viertelProTakt);
}

// A new section while playing starts the accumulators from the voices' own
// steps; the first key after loading never does.
void K_hallorn::setzeTonart(int grundton, const float* cents, int n, float periode, double a4)
{
    engine->setzeKammerton(a4);
    engine->setzeTonart(grundton, cents, n, periode);
    if (tonartErhalten && spielt) engine->ruecksetzeZaehler();
    tonartErhalten = true;
}

std::string K_hallorn::anzeige() const
{
    float d[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    engine->anzeigeDaten(d, 8);
    char text[160];
    qivtarn::formatC(text, sizeof text, "{\"cur\":[%.0f,%.0f,%.0f,%.0f],\"acc\":[%.0f,%.0f,%.0f,%.0f]}", double(d[0]),
                  double(d[1]), double(d[2]), double(d[3]), double(d[4]), double(d[5]), double(d[6]), double(d[7]));
    return text;
}

std::unique_ptr<Kern> macheKern_hallorn() { return std::make_unique<K_hallorn>(); }

} // namespace qivvst
