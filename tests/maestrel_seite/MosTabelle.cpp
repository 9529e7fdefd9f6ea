// Prints what the processor's MOS follower plays for a sweep of requests, as
// JSON, for the page test to hold the MOS tab's own rule against:
//   {"gen":[...], "groessen":[5..40], "w":[[n, L, s, distinct sizes, valid], ...]}
// one entry per generator and size, sizes inner; then the four checked points.
#include "Mos.h"

#include <cstdio>

namespace {

void eintrag(double g, int groesse, bool erstes)
{
    qivvst::mos::Wunsch w;
    w.generator = g;
    w.bend = 0.0;
    w.periode = 1200.0;
    w.groesse = groesse;
    w.modus = 0;
    w.minGroesse = 2;
    qivvst::mos::Folger f;
    f.sofort(w);
    const auto& s = f.skala;
    std::printf("%s[%d,%d,%d,%d,%d]", erstes ? "" : ",", s.n, s.anzahlL, s.anzahlS, s.groessen, s.gueltig ? 1 : 0);
}

} // namespace

int main()
{
    std::printf("{\"w\":[");
    bool erstes = true;
    for (int i = 0; i <= 2000; ++i)
        for (int n = 5; n <= 40; ++n) {
            eintrag(100.0 + 0.5 * i, n, erstes);
            erstes = false;
        }
    std::printf("],\"punkte\":[");
    const double punkte[4][2] = { { 466.67, 22 }, { 942.86, 17 }, { 840.0, 9 }, { 568.42, 31 } };
    for (int k = 0; k < 4; ++k) eintrag(punkte[k][0], (int)punkte[k][1], k == 0);
    std::printf("]}\n");
    return 0;
}
