/*
 * Folds multiples of a generator into a period, sorts them and counts the distinct gaps to decide
 * whether n notes form a scale. bauen turns one shape into cents, step pattern and validity, and
 * Folger keeps such a Skala current over time. Its schritt glides the generator from call to call
 * but holds back a new size, mode or period until the request has settled and a bar line or a stop
 * arrives. sofort skips both waits and drops what was pending.
 */
#include "Mos.h"

#include <algorithm>
#include <cmath>

namespace qivvst::mos {

namespace {

constexpr double kEps = 0.001;

double modP(double x, double p)
{
    double r = std::fmod(x, p);
    if (r < 0)
        r += p;
    return r;
}

// Folded stack positions x_k = k*g mod P; a value just below P counts as 0.
void stapel(double g, double p, int n, double* x)
{
    for (int k = 0; k < n; ++k) {
        double v = modP(double(k) * g, p);
        if (p - v < 5e-4)
            v = 0.0;
        x[k] = v;
    }
}

// Sorted positions must be apart from each other and from the period.
bool getrennt(const double* sortiert, int n, double p)
{
    for (int k = 1; k < n; ++k)
        if (sortiert[k] - sortiert[k - 1] < kEps)
            return false;
    return p - sortiert[n - 1] >= kEps;
}

// Compares neighbours in a sorted copy, so a value within kEps of the one before joins its group.
// Steps 200, 100, 200 give 2, and n = 0 gives 0.
int zaehleGroessen(const double* schritte, int n)
{
    double s[kMaxStufen];
    std::copy(schritte, schritte + n, s);
    std::sort(s, s + n);
    int g = n > 0 ? 1 : 0;
    for (int k = 1; k < n; ++k)
        if (s[k] > s[k - 1] + kEps)
            ++g;
    return g;
}

double rasterGenerator(const Wunsch& w)
{
    const double g = w.generator + w.bend;
    // Parameters are bounded; a non-finite request must still not reach lround.
    return std::isfinite(g) ? double(std::llround(g / 0.01)) * 0.01 : 0.0;
}

// Searches upward from lo for the valid size nearest the request; only a smaller distance replaces
// best, so a tie goes to the smaller size. At 701.96 in 1200 a request for 6 finds 5 and 7 equally
// near and returns 5. With no valid size the clamped request comes back.
int waehleGroesse(const Wunsch& w, double g, double p)
{
    const int lo = w.minGroesse >= 3 ? w.minGroesse : 2;
    const int verlangt = std::clamp<int>(w.groesse, lo, kMaxStufen);
    if (w.minGroesse > kMaxStufen)
        return verlangt;
    int best = -1;
    for (int n = lo; n <= kMaxStufen; ++n) {
        if (!gueltigeGroesse(g, p, n))
            continue;
        if (best < 0 || std::abs(n - verlangt) < std::abs(best - verlangt))
            best = n;
    }
    return best < 0 ? verlangt : best;
}

int modusIn(int modus, int n) { return ((modus % n) + n) % n; }

} // namespace

bool gueltigBei(double g, double p, int n)
{
    if (n < 2 || n > kMaxStufen || !(p > 0) || !std::isfinite(p) || !std::isfinite(g))
        return false;
    double x[kMaxStufen];
    stapel(g, p, n, x);
    std::sort(x, x + n);
    if (!getrennt(x, n, p))
        return false;
    double schritte[kMaxStufen];
    for (int k = 0; k < n; ++k)
        schritte[k] = (k + 1 < n ? x[k + 1] : p) - x[k];
    return zaehleGroessen(schritte, n) <= 2;
}

bool gueltigeGroesse(double g, double p, int n)
{
    // The centre needs its own test: with generator 600, period 1200 and n = 3 both neighbours
    // give gaps of 599.996, 599.996 and 0.008 and pass, while 600 itself puts two notes on 0.
    return gueltigBei(g - 0.004, p, n) && gueltigBei(g + 0.004, p, n) && gueltigBei(g, p, n);
}

Skala bauen(double g, double p, int n, int modus)
{
    Skala s;
    const int nn = std::min(n >= 2 ? n : 1, kMaxStufen);
    s.n = nn;
    s.periode = float(p);
    const bool mitPeriode = p > 0 && std::isfinite(p);
    if (!std::isfinite(g))
        g = 0.0;

    bool stapelOk = false;
    double x[kMaxStufen] = {};
    if (n >= 2 && mitPeriode) {
        stapel(g, p, nn, x);
        std::sort(x, x + nn);
        stapelOk = getrennt(x, nn, p);
    }

    double pos[kMaxStufen] = {};
    if (mitPeriode) {
        const int r = modusIn(modus, nn);
        // The mode picks a note by its place in the generator stack, not by scale step, and makes
        // it the new 0. With 701.96 and n = 7, mode 1 moves stack note 0 to 498.04.
        const double w = modP(double(r) * g, p);
        for (int k = 0; k < nn; ++k) {
            double v = modP(modP(double(k) * g, p) - w, p);
            // Rounding may leave the root just under the period; it would then sort last and
            // cents[0] would not be 0.
            if (p - v < 5e-4)
                v = 0.0;
            pos[k] = v;
        }
        std::sort(pos, pos + nn);
    }
    double schritte[kMaxStufen];
    for (int k = 0; k < nn; ++k) {
        s.cents[k] = float(pos[k]);
        schritte[k] = (k + 1 < nn ? pos[k + 1] : (mitPeriode ? p : 0.0)) - pos[k];
    }
    s.groessen = zaehleGroessen(schritte, nn);
    // The size count alone is not enough: coincident notes 0, 0, 600 give steps 0, 600, 600, which
    // are only two sizes.
    s.gueltig = stapelOk && s.groessen < 3;

    const double gross = *std::max_element(schritte, schritte + nn);
    const double klein = *std::min_element(schritte, schritte + nn);
    s.groessterSchritt = float(gross);
    s.kleinsterSchritt = float(klein);
    for (int k = 0; k < nn; ++k) {
        char c = 'L';
        if (gross - klein > kEps) {
            if (std::fabs(schritte[k] - gross) <= kEps)
                c = 'L';
            else if (std::fabs(schritte[k] - klein) <= kEps)
                c = 's';
            else
                c = 'm';
        }
        s.muster[k] = c;
        if (c == 'L')
            ++s.anzahlL;
        else if (c == 's')
            ++s.anzahlS;
    }
    s.muster[nn] = '\0';
    return s;
}

// Works in scale steps, not semitones: with n = 7, root 0, stufe -1 and typ 1 the basis is 6 and
// the output 66, 68, 70. Values outside 0..127 are left out, so fewer than 3 or 4 may be written;
// aus needs room for 4.
int akkord(const Skala& s, int grundton, int stufe, int typ, uint8_t* aus)
{
    static const int dr[3] = {0, 2, 4};
    static const int se[4] = {0, 2, 4, 6};
    const int* form = typ == 1 ? dr : se;
    const int anzahl = typ == 1 ? 3 : 4;
    const int n = std::max<int>(1, s.n);
    const int basis = ((stufe % n) + n) % n;
    int geschrieben = 0;
    for (int i = 0; i < anzahl; ++i) {
        const int v = 60 + grundton + basis + form[i];
        if (v >= 0 && v <= 127)
            aus[geschrieben++] = uint8_t(v);
    }
    return geschrieben;
}

void Folger::sofort(const Wunsch& w)
{
    ziel = aktuell = rasterGenerator(w);
    periode = w.periode;
    const int n = waehleGroesse(w, aktuell, periode);
    const int m = modusIn(w.modus, n);
    groesse = wartendGroesse = n;
    modus = wartendModus = m;
    wartendPeriode = periode;
    stabil = 0.0;
    wechselWartet = false;
    gesetzt = -1;
    baut = true;
    skala = bauen(aktuell, periode, groesse, modus);
    baut = false;
}

bool Folger::schritt(const Wunsch& w, double vergangen, bool taktStrich, bool gestoppt)
{
    const double dt = vergangen >= 0 ? vergangen : 0.0;
    ziel = rasterGenerator(w);
    const double vorher = aktuell;
    const double tau = w.glide * 0.001;
    // The exponential form makes the glide independent of how time is split into calls: with glide
    // 150, 0.15 s covers about 63 percent of the distance. The jump below 1e-4 ends it, and with
    // it the rebuild on each call.
    if (tau > 1e-6 && std::fabs(ziel - aktuell) >= 1e-4)
        aktuell += (ziel - aktuell) * (1.0 - std::exp(-dt / tau));
    else
        aktuell = ziel;

    const int n = waehleGroesse(w, aktuell, w.periode);
    const int m = modusIn(w.modus, n);
    if (n == wartendGroesse && m == wartendModus && w.periode == wartendPeriode) {
        stabil += dt;
    } else {
        wartendGroesse = n;
        wartendModus = m;
        wartendPeriode = w.periode;
        stabil = 0.0;
    }

    const bool anders = wartendGroesse != groesse || wartendModus != modus || wartendPeriode != periode;
    if (anders) {
        wechselWartet = stabil >= kWarteZeit;
        if (wechselWartet && (taktStrich || gestoppt)) {
            groesse = wartendGroesse;
            modus = wartendModus;
            periode = wartendPeriode;
            wechselWartet = false;
            skala = bauen(aktuell, periode, groesse, modus);
            baut = false;
            return true;
        }
    } else {
        wechselWartet = false;
    }
    // While a new shape waits, a moving generator is still applied in the old size, mode and
    // period.
    if (aktuell != vorher) {
        skala = bauen(aktuell, periode, groesse, modus);
        baut = false;
        return true;
    }
    return false;
}

} // namespace qivvst::mos
