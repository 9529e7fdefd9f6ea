/*
 * Builds scales and chords from a grid of odd-number ratios, where a cell's row gives the
 * denominator and its column the numerator. A state arrives as integers, is clamped into range,
 * and berechne turns it and a cell into scale cents and MIDI notes. Ratios stay exact, reduced
 * fractions while they are compared, sorted and merged; cents are taken only afterwards. The
 * functions keep no state between calls.
 */
#include "Diamant.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qivvst::diamant {

namespace {

// Ascending order matters: a smaller limit uses just the front of this table.
const int32_t kAlle[6] = {1, 3, 5, 7, 9, 11};

int64_t ggt(int64_t a, int64_t b)
{
    while (b != 0) {
        const int64_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

long rundeWeg(double x) { return std::lround(x); }

int8_t klemmeIndex(int8_t v, int m) { return v < 0 ? int8_t(0) : int8_t(std::min<int>(m, v)); }

int positionIn(const Toene& t, Verh v)
{
    for (int i = 0; i < t.anzahl; ++i)
        if (gleich(t.v[i], v))
            return i;
    return -1;
}

// Duplicates merge because reduziere gives each pitch one form: 3/1 and 9/3 both arrive as 3/2. A
// full list drops further tones.
void fuegeAn(Toene& t, Verh v)
{
    if (t.anzahl < kMaxToene && positionIn(t, v) < 0)
        t.v[t.anzahl++] = v;
}

double centsVon(Verh v) { return 1200.0 * std::log2(double(v.zaehler) / double(v.nenner)); }

} // namespace

// Limit 5 takes 1, 3, 5 with highest index 2. A limit other than 5, 7 or 9 gets all six numbers.
Ids idsFuer(int limit)
{
    const int n = limit == 5 ? 3 : limit == 7 ? 4 : limit == 9 ? 5 : 6;
    return Ids{kAlle, n, n - 1};
}

// Reduces to lowest terms, then folds into the octave from 1 up to but not including 2. Halving an
// even side before doubling the other keeps the terms lowest: 1/11 becomes 16/11, 9/1 becomes 9/8.
Verh reduziere(int64_t z, int64_t n)
{
    if (z <= 0 || n <= 0)
        return Verh{};
    const int64_t g = ggt(z, n);
    z /= g;
    n /= g;
    while (z >= 2 * n) {
        if (z % 2 == 0) z /= 2; else n *= 2;
    }
    while (z < n) {
        if (n % 2 == 0) n /= 2; else z *= 2;
    }
    return Verh{int32_t(z), int32_t(n)};
}

bool kleiner(Verh a, Verh b)
{
    // The terms stay below 2^16 for every limit, so 32-bit products are exact.
    return int32_t(a.zaehler * b.nenner) < int32_t(b.zaehler * a.nenner);
}

// The limit is settled first because the index range depends on it: under limit 5 a row of 4
// becomes 2. Path entries past the given count are reset, so no old cells linger there.
void normalisiere(Zustand& z)
{
    if (z.limit != 5 && z.limit != 7 && z.limit != 9)
        z.limit = 11;
    const int m = idsFuer(z.limit).m;
    z.zeile = klemmeIndex(z.zeile, m);
    z.spalte = klemmeIndex(z.spalte, m);
    z.utonal = z.utonal != 0;
    z.spanne = std::clamp<int32_t>(z.spanne, 0, 2);
    z.lage = std::clamp<int32_t>(z.lage, 0, 2);
    if (z.takte != 1 && z.takte != 2 && z.takte != 4 && z.takte != 8)
        z.takte = 0;
    const int alt = z.pfadAnzahl;
    z.pfadAnzahl = std::clamp<int32_t>(z.pfadAnzahl, 0, kMaxPfad);
    for (int i = 0; i < kMaxPfad; ++i) {
        if (i < alt) {
            z.pfad[i].zeile = klemmeIndex(z.pfad[i].zeile, m);
            z.pfad[i].spalte = klemmeIndex(z.pfad[i].spalte, m);
            z.pfad[i].utonal = z.pfad[i].utonal != 0;
        } else {
            z.pfad[i] = Punkt{};
        }
    }
}

// Works on a local state, so z is untouched when the input is null or too short.
bool ausInts(const int32_t* ints, int n, Zustand& z)
{
    if (ints == nullptr || n < kAnzahlInts)
        return false;
    Zustand r;
    r.an = ints[0] != 0;
    r.limit = ints[1];
    // Clamped before narrowing to 8 bits: 200 would otherwise turn negative and end as 0 instead
    // of 5.
    r.zeile = int8_t(std::clamp<int32_t>(ints[2], 0, 5));
    r.spalte = int8_t(std::clamp<int32_t>(ints[3], 0, 5));
    r.utonal = ints[4] != 0;
    r.spanne = ints[5];
    r.lage = ints[6];
    r.takte = ints[7];
    r.pfadAnzahl = std::clamp<int32_t>(ints[8], 0, kMaxPfad);
    for (int i = 0; i < r.pfadAnzahl; ++i) {
        // The low byte is the row, the next the column, the third the utonal flag: 0x010203 is row
        // 3, column 2, utonal.
        const uint32_t w = uint32_t(ints[12 + i]);
        r.pfad[i].zeile = int8_t(std::min<uint32_t>(w & 0xff, 5));
        r.pfad[i].spalte = int8_t(std::min<uint32_t>((w >> 8) & 0xff, 5));
        r.pfad[i].utonal = ((w >> 16) & 0xff) != 0;
    }
    normalisiere(r);
    z = r;
    return true;
}

// Uses the layout ausInts reads. Zeroing everything first gives unused path slots and entries 9 to
// 11 a fixed value.
void inInts(const Zustand& z, int32_t* ints)
{
    for (int i = 0; i < kAnzahlInts; ++i)
        ints[i] = 0;
    ints[0] = z.an ? 1 : 0;
    ints[1] = z.limit;
    ints[2] = z.zeile;
    ints[3] = z.spalte;
    ints[4] = z.utonal ? 1 : 0;
    ints[5] = z.spanne;
    ints[6] = z.lage;
    ints[7] = z.takte;
    const int anzahl = std::clamp<int32_t>(z.pfadAnzahl, 0, kMaxPfad);
    ints[8] = anzahl;
    for (int i = 0; i < anzahl; ++i)
        ints[12 + i] = punktAlsInt(z.pfad[i]);
}

namespace {

Punkt normaleZelle(Punkt p, int m)
{
    return Punkt{klemmeIndex(p.zeile, m), klemmeIndex(p.spalte, m), p.utonal != 0};
}

void sortiere(Verh* v, int n)
{
    std::stable_sort(v, v + n, [](Verh a, Verh b) { return kleiner(a, b); });
}

} // namespace

// Each span contains 1/1 and the cell's own ratio, so berechne can find both. For limit 5 the full
// span's nine pairs reduce to seven distinct ratios.
Toene skalaToene(const Zustand& z, Punkt zelle)
{
    const Ids ids = idsFuer(z.limit);
    const int32_t* I = ids.alle;
    const int n = ids.n;
    const Punkt c = normaleZelle(zelle, ids.m);
    Toene t;
    if (z.spanne == Voll) {
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                fuegeAn(t, reduziere(I[j], I[i]));
    } else if (z.spanne == Akkord) {
        for (int k = 0; k < n; ++k)
            fuegeAn(t, c.utonal ? reduziere(I[c.spalte], I[k]) : reduziere(I[k], I[c.zeile]));
    } else {
        // The otonal and utonal chords through the cell are joined; the tones they share merge in
        // fuegeAn.
        for (int k = 0; k < n; ++k)
            fuegeAn(t, reduziere(I[k], I[c.zeile]));
        for (int k = 0; k < n; ++k)
            fuegeAn(t, reduziere(I[c.spalte], I[k]));
    }
    sortiere(t.v, t.anzahl);
    return t;
}

Ergebnis berechne(const Zustand& z, Punkt zelle, int grundton)
{
    Ergebnis e;
    const Ids ids = idsFuer(z.limit);
    const int32_t* I = ids.alle;
    const int n = ids.n;
    const Punkt c = normaleZelle(zelle, ids.m);
    grundton = std::clamp(grundton, 0, 11);

    const Toene t = skalaToene(z, c);
    e.anzahl = std::min<int32_t>(t.anzahl, kMaxStufen);
    for (int i = 0; i < e.anzahl; ++i)
        e.cents[i] = float(centsVon(t.v[i]));
    // 1/1 sorts first, so step 0 is the root.
    e.cents[0] = 0.0f;

    e.fokus = reduziere(I[c.spalte], I[c.zeile]);
    e.fokusIndex = std::max(0, positionIn(t, e.fokus));

    Verh akk[6];
    for (int k = 0; k < n; ++k)
        akk[k] = c.utonal ? reduziere(I[c.spalte], I[k]) : reduziere(I[k], I[c.zeile]);
    sortiere(akk, n);
    e.notenAnzahl = n;

    // Picks the chord's lowest tone. Grounded means identity 1 in an otonal chord and the limit
    // itself in a utonal one. With limit 5 and row 2, 1/5 folds to 8/5, so the chord 1/1, 6/5, 8/5
    // starts at index 2 and its other two tones move up an octave.
    Verh anker{1, 1};
    if (z.lage == Fokus)
        anker = e.fokus;
    else if (z.lage == Gegruendet)
        anker = c.utonal ? reduziere(I[c.spalte], z.limit) : reduziere(1, I[c.zeile]);
    int a = 0;
    for (int k = 1; k < n; ++k)
        if (gleich(akk[k], anker)) {
            a = k;
            break;
        }

    int prev = -1000;
    for (int k = 0; k < n; ++k) {
        const int j = k + a;
        const Verh v = akk[j % n];
        const double cents = centsVon(v) + (j >= n ? 1200.0 : 0.0);
        e.notenCents[k] = cents;
        const int stufe = std::max(0, positionIn(t, v));
        e.stufen[k] = stufe;

        const int s = int(rundeWeg(cents / 100.0));
        // Tries the nearest key first, then neighbours up to two semitones away, until a key's
        // closest scale step is the wanted one. In a scale of 1/1, 12/11 and 9/8, the tone 12/11
        // at 151 cents rounds to key 2, which lies closer to 9/8, so key 1 is taken.
        const int kandidaten[5] = {s, s - 1, s + 1, s - 2, s + 2};
        int gewaehlt = 0;
        bool getroffen = false;
        for (int kand : kandidaten) {
            // Keeps the chord's keys strictly rising, so two tones never share one before the
            // final clamp.
            if (kand <= prev)
                continue;
            double x = std::fmod(kand * 100.0, 1200.0);
            if (x < 0)
                x += 1200.0;
            int naechste = -1;
            double best = 1e300;
            for (int i = 0; i < e.anzahl; ++i) {
                const double sc = e.cents[i];
                // The octave copies matter at the edges: 1100 cents is 100 from the root above,
                // not 1100. On a tie the earlier step stays.
                const double d[3] = {std::fabs(x - (sc - 1200.0)), std::fabs(x - sc), std::fabs(x - (sc + 1200.0))};
                for (double di : d)
                    if (di < best - 1e-9) {
                        best = di;
                        naechste = i;
                    }
            }
            if (naechste == stufe) {
                gewaehlt = kand;
                getroffen = true;
                break;
            }
        }
        if (getroffen)
            ++e.gerastet;
        else
            gewaehlt = std::max(prev + 1, s);
        // The keys are offsets from middle C, note 60, plus the root.
        e.noten[k] = uint8_t(std::clamp(60 + grundton + gewaehlt, 0, 127));
        prev = gewaehlt;
    }
    return e;
}

} // namespace qivvst::diamant
