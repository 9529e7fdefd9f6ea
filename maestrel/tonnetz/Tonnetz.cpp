/*
 * Reads a word of chord moves, walks a triad through the scales of a song's sections and cuts the
 * result into bar entries with MIDI notes. parseIntern expands the word into single moves,
 * mapScale finds which step counts serve as major and minor third in a scale, and ziehe applies
 * each move with those counts. stimmen then places the triad near the previous one. schneiden runs
 * these in that order and merges the chord bars with the section starts; zustand and setzeZustand
 * convert the program to and from text.
 */
#include "Tonnetz.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tarntn {

namespace {

// Fixed-size move buffer so that cutting on the audio thread allocates nothing.
struct Zuege {
    char z[kMaxZuege];
    int n = 0;
    // A full buffer drops the move and raises the flag; parsing goes on, so an overlong word is
    // shortened rather than refused.
    void an(char c, bool& zuLang)
    {
        if (n < kMaxZuege)
            z[n++] = c;
        else
            zuLang = true;
    }
};

bool istZug(char c) { return c == '.' || c == 'H' || c == 'L' || c == 'N' || c == 'P' || c == 'R' || c == 'S'; }

char gross(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// No digits and "0" both mean 1. Reading stops once the value passes 99, which rules out overflow:
// "123" becomes 99, while "1234" leaves the 4 unread and lies then rejects it.
int liesAnzahl(const std::string& t, int& pos)
{
    const int len = int(t.size());
    int wert = 0;
    while (pos < len && t[pos] >= '0' && t[pos] <= '9' && wert <= 99) {
        wert = wert * 10 + (t[pos] - '0');
        ++pos;
    }
    return std::clamp(wert, 1, 99);
}

// Recursive descent over moves, counts and groups: "(PL)2R" expands to PLPLR. A count must follow
// its move or bracket directly, since a digit after a space matches nothing and fails. zuLang and
// fehler are only ever set here, so the caller must clear them first.
bool lies(const std::string& t, int& pos, int tiefe, Zuege& aus, bool& zuLang, bool& fehler, int& fehlerPos)
{
    const int len = int(t.size());
    auto scheitern = [&](int p) {
        fehler = true;
        fehlerPos = p;
        return false;
    };
    while (pos < len) {
        const char c = t[pos];
        if (c == ' ' || c == ',') {
            ++pos;
            continue;
        }
        const char g = gross(c);
        if (istZug(g)) {
            ++pos;
            const int anzahl = liesAnzahl(t, pos);
            for (int i = 0; i < anzahl; ++i)
                aus.an(g, zuLang);
            continue;
        }
        if (c == '(') {
            // Each level keeps its own move buffer on the stack, so the depth limit also bounds
            // stack use.
            if (tiefe >= kMaxTiefe)
                return scheitern(pos);
            ++pos;
            Zuege gruppe;
            if (!lies(t, pos, tiefe + 1, gruppe, zuLang, fehler, fehlerPos))
                return false;
            // The inner call also returns true at the end of the text, so a missing bracket shows
            // up only here and is reported at position len.
            if (pos >= len)
                return scheitern(len);
            ++pos; // the ')'
            const int anzahl = liesAnzahl(t, pos);
            for (int i = 0; i < anzahl; ++i)
                for (int k = 0; k < gruppe.n; ++k)
                    aus.an(gruppe.z[k], zuLang);
            continue;
        }
        if (c == ')') {
            if (tiefe == 0)
                return scheitern(pos);
            // The bracket stays unread; the calling level steps over it. wortSeq callers that pass
            // a depth above 0 find pos on it too.
            return true;
        }
        return scheitern(pos);
    }
    return true;
}

bool parseIntern(const std::string& text, Zuege& z, int& fehlerPos)
{
    int pos = 0;
    bool zuLang = false, fehler = false;
    fehlerPos = -1;
    const bool gut = lies(text, pos, 0, z, zuLang, fehler, fehlerPos);
    if (gut && !fehler && pos == int(text.size()))
        return true;
    if (!fehler)
        fehlerPos = pos;
    // A failed parse must not hand out the moves read before the error.
    z.n = 0;
    return false;
}

// Division rounding down, where C++ rounds towards zero: -1 by 7 gives -1, not 0. tonhoehe relies
// on it to get a remainder of 0..n-1 for negative steps.
int fdiv(int a, int b)
{
    int q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// r is a step number that may be negative or lie beyond one period; it is not folded while moves
// are applied.
struct Akkord {
    int r;
    int m; // 0 major, 1 minor
};

// P, L and R each undo themselves when applied twice. With thirds of 4 and 3 steps, L takes major
// on 0 to minor on 4, and R takes it to minor on -3.
void primitiv(Akkord& a, char zug, int M3, int m3)
{
    switch (zug) {
    case 'P': a.m = 1 - a.m; break;
    case 'L':
        if (a.m == 0) { a.r += M3; a.m = 1; } else { a.r -= M3; a.m = 0; }
        break;
    case 'R':
        if (a.m == 0) { a.r -= m3; a.m = 1; } else { a.r += m3; a.m = 0; }
        break;
    default: break;
    }
}

// Compound moves run as primitives from left to right, each one seeing the mode left by the last.
// With thirds of 4 and 3, N on major 0 goes to minor 0, major -4 and minor -7; S ends on minor 1
// and H on minor 8.
void ziehe(Akkord& a, char zug, int M3, int m3)
{
    const char* folge = "";
    switch (zug) {
    case 'P': folge = "P"; break;
    case 'L': folge = "L"; break;
    case 'R': folge = "R"; break;
    case 'N': folge = "PLR"; break;
    case 'S': folge = "RPL"; break;
    case 'H': folge = "LPL"; break;
    default: break; // '.' holds
    }
    for (const char* f = folge; *f; ++f)
        primitiv(a, *f, M3, m3);
}

// Gives the last entry in list order that starts at or before the bar, so of two entries on one
// bar the later wins. A bar before them all gives 0.
int abschnittBei(const SecIn* ab, int n, int takt)
{
    int d = 0;
    for (int i = 0; i < n; ++i)
        if (ab[i].takt <= takt)
            d = i;
    return d;
}

bool istAbschnittStart(const SecIn* ab, int n, int takt)
{
    for (int i = 0; i < n; ++i)
        if (ab[i].takt == takt)
            return true;
    return false;
}

bool gueltigeSkala(const Scale& s) { return s.n > 0 && s.cents != nullptr; }

} // namespace

bool wortSeq(const std::string& text, int& pos, int tiefe, std::vector<char>& ops, bool& zuLang, bool& fehler,
             int& fehlerPos)
{
    Zuege frisch;
    const bool gut = lies(text, pos, tiefe, frisch, zuLang, fehler, fehlerPos);
    // Moves already in ops count towards the cap.
    for (int i = 0; i < frisch.n; ++i) {
        if (ops.size() < size_t(kMaxZuege))
            ops.push_back(frisch.z[i]);
        else
            zuLang = true;
    }
    return gut;
}

Wort parseWort(const std::string& text)
{
    Wort w;
    Zuege z;
    int fehlerPos = -1;
    w.ok = parseIntern(text, z, fehlerPos);
    w.fehlerPos = w.ok ? -1 : fehlerPos;
    if (w.ok)
        w.ops.assign(z.z, z.z + z.n);
    return w;
}

// Extends the scale in both directions by whole periods: in a 7-step scale, step -1 is the last
// degree one period down. An unusable scale gives 0.
double tonhoehe(const Scale& s, int stufe)
{
    if (!gueltigeSkala(s))
        return 0.0;
    const int q = fdiv(stufe, s.n);
    const int r = stufe - q * s.n;
    return double(q) * s.periode + double(s.cents[r]);
}

// Tries step counts a for the major and b for the minor third, with b < a and a + b as the fifth,
// and keeps the pair with the least summed error over every root in the period. If no pair passes
// the first test, the result stays at its defaults.
Terzen mapScale(const Scale& s, double toleranz)
{
    Terzen t;
    if (!gueltigeSkala(s))
        return t;
    const int n = s.n;
    // Every pitch the search reads (k + a + b < 5n), laid out once; steps
    // beyond 72 per period fall back to the direct formula.
    constexpr int kTab = 5 * 72 + 1;
    double tab[kTab];
    const bool mitTab = 5 * n + 1 <= kTab;
    if (mitTab)
        for (int i = 0; i < 5 * n + 1; ++i)
            tab[i] = tonhoehe(s, i);
    const auto h = [&](int i) { return mitTab ? tab[i] : tonhoehe(s, i); };

    const double ref = h(0);
    double best = 1e300;
    int ba = 0, bb = 0;
    for (int a = 2; a <= 2 * n; ++a) {
        // A cheap first test on step 0 alone; it spares the sum over all roots for pairs that are
        // far off.
        if (std::fabs(h(a) - ref - kGrossTerz) > 150.0)
            continue;
        for (int b = 1; b < a; ++b) {
            if (std::fabs(h(b) - ref - kKleinTerz) > 150.0)
                continue;
            double summe = 0.0;
            for (int k = 0; k < n; ++k) {
                const double p = h(k);
                summe += std::fabs(h(k + a) - p - kGrossTerz) + std::fabs(h(k + b) - p - kKleinTerz)
                         + std::fabs(h(k + a + b) - p - kQuinte);
            }
            // The margin keeps the first pair found, the one with the smaller a, when two differ
            // only by rounding.
            if (summe < best - 1e-9) {
                best = summe;
                ba = a;
                bb = b;
            }
        }
    }
    if (ba == 0)
        return t;
    t.grossTerz = ba;
    t.kleinTerz = bb;
    t.mittelFehler = best / (3.0 * n);
    double maxF = 0.0;
    for (int k = 0; k < n; ++k) {
        const double p = h(k);
        maxF = std::max({maxF, std::fabs(h(k + ba) - p - kGrossTerz), std::fabs(h(k + bb) - p - kKleinTerz),
                         std::fabs(h(k + ba + bb) - p - kQuinte)});
    }
    t.maxFehler = maxF;
    // These three are signed and hold for step 0 only, unlike maxFehler, which is the worst
    // absolute error on any root.
    t.fehlerGross = h(ba) - ref - kGrossTerz;
    t.fehlerKlein = h(bb) - ref - kKleinTerz;
    t.fehlerQuinte = h(ba + bb) - ref - kQuinte;
    // The worst root decides, not the mean, because the moves can lead to any step.
    t.ok = toleranz >= maxF;
    return t;
}

// Tries all six pairings of new tones with previous ones, moves each tone by whole periods next to
// its partner and takes the least total distance. In 12 equal steps, previous 0, 400, 700 and
// tones -3, 0, 4 give 9, 0, 4, with only one voice moving, by 200 cents. The output keeps the
// order root, third, fifth and is not sorted by pitch.
void stimmen(const Scale& s, const int toene[3], const double vorher[3], bool hatVorher, int aus[3])
{
    for (int k = 0; k < 3; ++k)
        aus[k] = toene[k];
    if (!hatVorher || !gueltigeSkala(s) || !(s.periode != 0.0))
        return;
    static const int perm[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    double besteKosten = 1e300;
    for (const auto& p : perm) {
        double kosten = 0.0;
        int bewegt[3];
        for (int k = 0; k < 3; ++k) {
            const int t = toene[k];
            const double v = vorher[p[k]];
            const double oo = std::floor((v - tonhoehe(s, t)) / s.periode + 0.5);
            // Far-off targets would overflow the step numbers; they never occur
            // between neighbouring chords, so clamp rather than wrap.
            const int o = int(std::clamp(oo, -1.0e6, 1.0e6));
            // Starts one period low and accepts only a clear gain, so a tie goes to the lower
            // tone: pitch 700 against 100 in a period of 1200 is 600 away both as -500 and as 700,
            // and -500 wins.
            int wahl = t + (o - 1) * s.n;
            double abst = std::fabs(tonhoehe(s, wahl) - v);
            for (int d = 0; d <= 1; ++d) {
                const int kand = t + (o + d) * s.n;
                const double a = std::fabs(tonhoehe(s, kand) - v);
                if (a < abst - 1e-9) {
                    abst = a;
                    wahl = kand;
                }
            }
            kosten += abst;
            bewegt[k] = wahl;
        }
        if (kosten < besteKosten - 1e-9) {
            besteKosten = kosten;
            for (int k = 0; k < 3; ++k)
                aus[k] = bewegt[k];
        }
    }
}

void schneiden(const Programm& prog, const SecIn* ab, int anzahlAb, const Scale* skalen, int anzahlSkalen,
               Ergebnis& e)
{
    // clear keeps the capacity, so an Ergebnis reserved once, as the overload below does, takes
    // new results without allocating.
    e.schritte.clear();
    e.eintraege.clear();
    e.zuViele = false;
    e.fehler = false;

    Zuege wort;
    int fehlerPos = -1;
    // The word is checked before prog.an, so a bad word sets fehler even while the program is off.
    if (!parseIntern(prog.wort, wort, fehlerPos)) {
        e.fehler = true;
        return;
    }
    if (!prog.an || skalen == nullptr || anzahlSkalen <= 0 || ab == nullptr || anzahlAb <= 0)
        return;

    char kette[kMaxKette];
    int K = 0;
    const int wdh = std::clamp(prog.wdh, 1, 8);
    for (int w = 0; w < wdh; ++w)
        for (int i = 0; i < wort.n; ++i)
            if (K <= kMaxKette - 1)
                kette[K++] = wort.z[i];
    const int T = std::clamp(prog.takte, 1, 16);
    // Bars stay far from int overflow whatever the caller's program holds.
    const int S = std::clamp(prog.start, 1, 1 << 24);
    const auto klemmeSkala = [&](int i) { return std::clamp(i, 0, anzahlSkalen - 1); };

    // Chords mostly share a scale: map each scale once per cut.
    struct Abgebildet {
        int skala;
        Terzen t;
    };
    Abgebildet cache[8];
    int imCache = 0;
    const auto abbilden = [&](int skala) {
        for (int c = 0; c < imCache; ++c)
            if (cache[c].skala == skala)
                return cache[c].t;
        const Terzen t = mapScale(skalen[skala], 40.0);
        // With all eight slots taken, the last is overwritten; further scales cost time but still
        // map correctly.
        cache[imCache < 8 ? imCache++ : 7] = Abgebildet{skala, t};
        return t;
    };

    Akkord akk{0, 0};
    double vorher[3] = {0, 0, 0};
    int vorherSkala = -1;
    bool hatVorher = false;
    // K moves make K + 1 chords, since step 0 is the starting chord without a move.
    for (int i = 0; i <= K; ++i) {
        Schritt sch;
        sch.op = i == 0 ? char(0) : kette[i - 1];
        const int takt = S + i * T;
        const int d = abschnittBei(ab, anzahlAb, takt);
        sch.skala = klemmeSkala(ab[d].skala);
        const Scale& sk = skalen[sch.skala];
        const Terzen tz = abbilden(sch.skala);
        // The step is still stored, because entries index schritte by bar. Its move is skipped and
        // the chord state stays, so the next usable step continues from the last valid chord.
        if (!tz.ok) {
            e.schritte.push_back(sch);
            continue;
        }
        const int n = sk.n;
        if (!hatVorher) {
            akk.r = ((prog.grad % n) + n) % n;
            akk.m = prog.moll ? 1 : 0;
        } else if (vorherSkala != sch.skala) {
            const Scale& alt = skalen[vorherSkala];
            const double U = tonhoehe(alt, akk.r);
            const int P = int(std::floor(U / sk.periode));
            int bestJ = (P - 1) * n;
            double bestA = std::fabs(tonhoehe(sk, bestJ) - U);
            for (int j = (P - 1) * n + 1; j <= (P + 2) * n - 1; ++j) {
                const double a = std::fabs(tonhoehe(sk, j) - U);
                if (a < bestA - 1e-9) {
                    bestA = a;
                    bestJ = j;
                }
            }
            akk.r = bestJ;
        }
        if (i > 0)
            ziehe(akk, sch.op, tz.grossTerz, tz.kleinTerz);

        const int terz = akk.m ? tz.kleinTerz : tz.grossTerz;
        const int dreiklang[3] = {akk.r, akk.r + terz, akk.r + tz.grossTerz + tz.kleinTerz};
        int toene[3];
        stimmen(sk, dreiklang, vorher, hatVorher, toene);

        // Shifts the whole chord by periods until its mean lies in the window above prog.unten.
        // With unten = -300 and a period of 1200, a mean of 950 is past 900 and drops to -250. The
        // window is at least one period wide, otherwise a shift could overshoot and swing back;
        // the round limit ends the search for far-off values.
        for (int runde = 0; runde < 8; ++runde) {
            const double mitte = (tonhoehe(sk, toene[0]) + tonhoehe(sk, toene[1]) + tonhoehe(sk, toene[2])) / 3.0;
            int verschiebe = 0;
            if (mitte >= prog.unten + std::max(sk.periode, 1200.0))
                verschiebe = -n;
            else if (mitte < prog.unten)
                verschiebe = n;
            else
                break;
            for (int& t : toene)
                t += verschiebe;
        }

        double neu[3];
        for (int k = 0; k < 3; ++k)
            neu[k] = tonhoehe(sk, toene[k]);
        // Measures each tone against its nearest previous tone, after the register shift, so two
        // tones may share one neighbour. It can differ from the cost used in stimmen.
        if (hatVorher)
            for (int k = 0; k < 3; ++k)
                sch.abstand += std::min({std::fabs(neu[k] - vorher[0]), std::fabs(neu[k] - vorher[1]),
                                         std::fabs(neu[k] - vorher[2])});
        for (int k = 0; k < 3; ++k)
            sch.toene[k] = toene[k];
        sch.grundton = akk.r;
        sch.moll = uint8_t(akk.m);
        sch.gueltig = true;
        const double basis = tonhoehe(sk, akk.r);
        const double just = akk.m ? kKleinTerz : kGrossTerz;
        sch.fehler = std::max(std::fabs(tonhoehe(sk, akk.r + terz) - basis - just),
                              std::fabs(tonhoehe(sk, akk.r + tz.grossTerz + tz.kleinTerz) - basis - kQuinte));
        for (int k = 0; k < 3; ++k)
            vorher[k] = neu[k];
        vorherSkala = sch.skala;
        hatVorher = true;
        e.schritte.push_back(sch);
    }

    // Cut bars: section starts merged with the chord bars, ascending, no repeats.
    const int ersterTakt = ab[0].takt;
    int ia = 0, ip = 0;
    bool hatLetzten = false;
    int letzter = 0;
    const auto naechsterProgrammTakt = [&]() -> bool {
        while (ip <= K + 1 && S + ip * T < ersterTakt)
            ++ip;
        // Index K + 1 is the bar after the last chord; it gets an entry too, so that the program's
        // end is marked.
        return ip <= K + 1;
    };
    for (;;) {
        const bool mehrA = ia < anzahlAb;
        const bool mehrP = naechsterProgrammTakt();
        if (!mehrA && !mehrP)
            break;
        int B;
        // On equal bars the section start goes first and the chord bar is then dropped as a
        // repeat. With S = 1, T = 4, K = 2 and sections at 1 and 7, the bars are 1, 5, 7, 9, 13.
        if (mehrA && (!mehrP || ab[ia].takt <= S + ip * T)) {
            B = ab[ia].takt;
            ++ia;
        } else {
            B = S + ip * T;
            ++ip;
        }
        if (hatLetzten && B <= letzter)
            continue;
        hatLetzten = true;
        letzter = B;

        const int d = abschnittBei(ab, anzahlAb, B);
        Eintrag en;
        en.takt = B;
        en.abschnitt = d;
        const int64_t rel = int64_t(B) - S;
        // In that example bar 7 has rel = 6 and falls in step 1, while bar 13 has rel = 12 = (K +
        // 1) * T and gets no chord.
        if (rel >= 0 && rel < (K + 1) * T) {
            en.schritt = int32_t(rel / T);
            const Schritt& sch = e.schritte[size_t(en.schritt)];
            // A section may start in the middle of a step with another scale; the step's tone
            // numbers do not apply there, so the entry carries no chord.
            if (sch.gueltig && sch.skala == klemmeSkala(ab[d].skala)) {
                const Scale& sk = skalen[sch.skala];
                en.tn = true;
                en.anzahl = 3;
                en.moll = sch.moll;
                en.fehler = sch.fehler;
                for (int j = 0; j < 3; ++j) {
                    // Rounds to the nearest semitone and adds the section's root: 701.96 cents
                    // with root 2 gives 7 + 2 + 60 = 69.
                    const long ton = std::lround(tonhoehe(sk, sch.toene[j]) / 100.0);
                    en.noten[j] = int(std::clamp<long>(ton + ab[d].grundton + 60, 0, 127));
                }
            }
        }
        // A chord bar that changes nothing audible, such as a hold, is left out. Section starts
        // are kept even when equal to the entry before.
        if (!istAbschnittStart(ab, anzahlAb, B) && !e.eintraege.empty()) {
            const Eintrag& l = e.eintraege.back();
            if (l.abschnitt == en.abschnitt && l.tn == en.tn && l.moll == en.moll && l.noten[0] == en.noten[0]
                && l.noten[1] == en.noten[1] && l.noten[2] == en.noten[2])
                continue;
        }
        // Tested after the merge above, so only an entry that is really needed can set zuViele.
        if (int(e.eintraege.size()) >= kMaxEintraege) {
            e.zuViele = true;
            break;
        }
        e.eintraege.push_back(en);
    }
}

Ergebnis schneiden(const Programm& p, const std::vector<SecIn>& abschnitte, const Scale* skalen, int anzahlSkalen)
{
    Ergebnis e;
    e.schritte.reserve(kMaxKette + 1);
    e.eintraege.reserve(kMaxEintraege);
    schneiden(p, abschnitte.data(), int(abschnitte.size()), skalen, anzahlSkalen, e);
    return e;
}

// Fields are on, start, bars per chord, repeats, degree, minor and word, for example
// "tn1;1;1;2;1;0;0;PL". The register limit unten is not saved. Semicolons are taken out of the
// word because they separate the fields.
std::string zustand(const Programm& p)
{
    std::string t = "tn1;";
    t += p.an ? "1" : "0";
    for (int v : {p.start, p.takte, p.wdh, p.grad}) {
        t += ';';
        t += std::to_string(v);
    }
    t += ';';
    t += p.moll ? "1" : "0";
    t += ';';
    for (char c : p.wort)
        if (c != ';')
            t += c;
    return t;
}

// Reads six numbers, each checked for digits and range, then takes the rest as the word. p is
// assigned only at the end, so a false return leaves it untouched. The word itself is not parsed
// here; an invalid one shows up as fehler in schneiden.
bool setzeZustand(const std::string& text, Programm& p)
{
    if (text.size() < 4 || text.compare(0, 4, "tn1;") != 0)
        return false;
    static const int kMin[6] = {0, 1, 1, 1, 0, 0};
    static const int kMax[6] = {1, 9999, 16, 8, 99, 1};
    int werte[6];
    size_t pos = 4;
    for (int f = 0; f < 6; ++f) {
        const size_t ende = text.find(';', pos);
        if (ende == std::string::npos)
            return false;
        const size_t laenge = ende - pos;
        // Six digits at most keep the sum below within int.
        if (laenge < 1 || laenge > 6)
            return false;
        int v = 0;
        for (size_t i = pos; i < ende; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return false;
            v = v * 10 + (text[i] - '0');
        }
        if (v < kMin[f] || v > kMax[f])
            return false;
        werte[f] = v;
        pos = ende + 1;
    }
    Programm neu;
    neu.an = werte[0] != 0;
    neu.start = werte[1];
    neu.takte = werte[2];
    neu.wdh = werte[3];
    neu.grad = werte[4];
    neu.moll = werte[5] != 0;
    neu.wort = text.substr(pos);
    neu.unten = -300.0;
    p = neu;
    return true;
}

} // namespace tarntn
