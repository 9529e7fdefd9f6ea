/*
 * Turns a stagger request into per-role delays packed in one 64-bit word, and finds where delayed
 * chord changes fall inside a time window. planBauen limits the span, scales it per role and packs
 * it; staffelWort unpacks that word into the eight bytes of an entry. akkordWechsel works apart
 * from the plan: it collects candidate times, sorts them and keeps those where the section really
 * differs before and after.
 */
#include "Staffel.h"

#include <algorithm>
#include <cmath>

namespace qivvst::kette {

namespace {

// Shares of the span, indexed by Rolle. The second row swaps bass with melody and rhythm with
// texture; harmony and effects keep their places.
const double kBassZuerst[kAnzahlRollen] = {0.0, 0.4, 0.8, 0.2, 0.6, 1.0};
const double kMelodieZuerst[kAnzahlRollen] = {0.8, 0.4, 0.0, 0.6, 0.2, 1.0};

uint64_t packe(uint8_t modus, const long* v)
{
    uint64_t w = modus;
    for (int r = 0; r < kAnzahlRollen; ++r)
        w |= uint64_t(uint8_t(v[r] & 0xff)) << (8 * (r + 1));
    return w;
}

constexpr int kMaxKandidaten = 256;
constexpr int kMaxWiederholungen = 400;

} // namespace

uint64_t planBauen(int reihenfolge, double staffelBeats, const double* anteile, const Grenzen& g)
{
    if (!(staffelBeats > 0))
        return 0;
    double lim = 1e9;
    if (g.loopLaenge > 0) {
        if (g.passen < 4 || g.vorLoopGekappt)
            return 0;
        lim = g.loopLaenge;
    }
    // 63.75 beats are 255 quarter beats, the most a delay byte can hold. A request of 2 beats with
    // entries 1.5 apart gives q = 6, and bass-first delays of 0, 2, 5, 1, 4, 6 in role order.
    const double spanne = std::min({lim, g.kleinsterAbstand, 63.75, staffelBeats});
    if (!(spanne > 0))
        return 0;
    const long q = long(std::floor(spanne * 4.0 + 1e-9));
    if (q <= 0)
        return 0;

    long v[kAnzahlRollen] = {0, 0, 0, 0, 0, 0};
    if (reihenfolge == KetteAuf || reihenfolge == KetteAb) {
        // Chain modes carry the whole span in the bass byte alone; the mode byte tells the
        // direction.
        v[Bass] = q;
        return packe(reihenfolge == KetteAuf ? KetteAufwaerts : KetteAbwaerts, v);
    }
    if (reihenfolge == Frei) {
        bool irgendeine = false;
        for (int r = 0; r < kAnzahlRollen; ++r) {
            double a = anteile ? anteile[r] : 0.0;
            a = std::isnan(a) ? 0.0 : std::clamp(a, 0.0, 1.0);
            v[r] = std::lround(a * double(q));
            irgendeine = irgendeine || v[r] != 0;
        }
        return irgendeine ? packe(ProRolle, v) : 0;
    }
    const double* anteil = reihenfolge == MelodieZuerst ? kMelodieZuerst : kBassZuerst;
    for (int r = 0; r < kAnzahlRollen; ++r)
        v[r] = std::lround(anteil[r] * double(q));
    return packe(ProRolle, v);
}

void staffelWort(uint64_t plan, uint8_t aus[8])
{
    const uint8_t modus = planModus(plan);
    if (modus == KeinPlan) {
        for (int i = 0; i < 8; ++i)
            aus[i] = 0;
        return;
    }
    for (int r = 0; r < kAnzahlRollen; ++r)
        aus[r] = planVerzoegerung(plan, r);
    // The mode is never 0 here, so a plan with delays 0, 2, 5, 1, 4, 6 ends in 0x11 and 0x4B.
    aus[6] = uint8_t(0x10 | (modus & 0x0f));
    aus[7] = kPruef;
}

namespace {

struct Lage {
    const double* starts;
    int n;
    double loopStart;
    double loopLaenge;
    double verzoegerung;

    int abschnittBei(double u) const
    {
        if (loopLaenge > 1e-9 && u >= loopStart)
            u = loopStart + std::fmod(u - loopStart, loopLaenge);
        u += 1e-9;
        if (u < starts[0])
            return -1;
        int i = 0;
        // The scan stops at the first later start, so starts must be ascending.
        while (i + 1 < n && starts[i + 1] <= u)
            ++i;
        return i;
    }

    // The first section starts undelayed: a position already past its start
    // whose delayed position is not yet there still counts as section 0.
    int gehoert(double x) const
    {
        if (verzoegerung > 0 && x >= starts[0] - 1e-9 && x - verzoegerung < starts[0])
            return 0;
        return abschnittBei(x - verzoegerung);
    }
};

void reihe(double t, double von, double bis, double loopLaenge, double* kand, int& k)
{
    // Skips passes that end well before the window, starting early rather than late: t = 1, length
    // 4 and von = 18 give m = 4 and the values 13, 17, 21. The caller drops those before von.
    double m = std::floor((von - t) / loopLaenge);
    if (m < 2)
        m = 1;
    for (int i = 0; i < kMaxWiederholungen; ++i) {
        const double wert = t + (m - 1 + i) * loopLaenge;
        if (!(wert < bis))
            break;
        if (k < kMaxKandidaten && std::isfinite(wert))
            kand[k++] = wert;
    }
}

} // namespace

int akkordWechsel(const double* starts, int n, double von, double bis, double verzoegerung,
                  double loopStart, double loopLaenge, double* aus, int maxAus)
{
    if (starts == nullptr || aus == nullptr || n <= 0 || maxAus <= 0)
        return 0;
    // Host positions are finite; anything else must not reach the sort.
    if (!std::isfinite(von) || !std::isfinite(bis) || !std::isfinite(verzoegerung) || !std::isfinite(starts[0]))
        return 0;
    if (!std::isfinite(loopStart) || !std::isfinite(loopLaenge))
        loopLaenge = 0.0;
    const bool mitLoop = loopLaenge > 1e-9;
    double kand[kMaxKandidaten];
    int k = 0;
    kand[k++] = starts[0];
    for (int i = 1; i < n; ++i) {
        const double t = starts[i] + verzoegerung;
        if (!std::isfinite(t))
            continue;
        if (!mitLoop || starts[i] < loopStart - 1e-9) {
            if (k < kMaxKandidaten)
                kand[k++] = t;
        } else {
            reihe(t, von, bis, loopLaenge, kand, k);
        }
    }
    // The jump back to the loop start is a change that no entry of starts describes.
    if (mitLoop)
        reihe(loopStart + loopLaenge + verzoegerung, von, bis, loopLaenge, kand, k);
    std::sort(kand, kand + k);

    const Lage lage{starts, n, loopStart, loopLaenge, verzoegerung};
    int geschrieben = 0;
    for (int i = 0; i < k; ++i) {
        const double c = kand[i];
        if (c <= von + 1e-9 || c >= bis)
            continue;
        if (geschrieben > 0 && std::fabs(c - aus[geschrieben - 1]) < 1e-9)
            continue;
        // The probes sit 1e-7 to either side, wider than the 1e-9 tolerance in abschnittBei, which
        // would otherwise hide the change. Starts 0 and 4 with delay 1 give candidate 5: section 0
        // before it, 1 after it, so 5 is written. A loop of one section yields no change at its
        // wrap.
        const int vor = lage.gehoert(c - 1e-7);
        const int nach = lage.gehoert(c + 1e-7);
        if (vor != nach && geschrieben < maxAus)
            aus[geschrieben++] = c;
    }
    return geschrieben;
}

} // namespace qivvst::kette
