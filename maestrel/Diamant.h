// Tonality diamond of odd limit 5, 7, 9 or 11: just scales from one cell of
// the diamond and the otonal or utonal chord through it.
#pragma once

#include <cstdint>

namespace qivvst::diamant {

// A ratio in lowest terms. Two int32 in one 64-bit value, numerator low.
struct Verh {
    int32_t zaehler = 1;
    int32_t nenner = 1;
};

// One cell: the ratio alle[spalte] / alle[zeile], octave-reduced.
struct Punkt {
    int8_t zeile = 0;
    int8_t spalte = 0;
    bool utonal = false;
};

constexpr int kMaxPfad = 32;
constexpr int kMaxToene = 40;
constexpr int kMaxStufen = 72;
constexpr int kAnzahlInts = 44; // saved form after the 'DIA1' tag

enum Spanne : int32_t { Kreuz = 0, Akkord = 1, Voll = 2 };
enum Lage : int32_t { Fokus = 0, Gegruendet = 1, Eng = 2 };

struct Zustand {
    bool an = false;
    int32_t limit = 11;              // 5, 7, 9, 11
    int8_t zeile = 0;
    int8_t spalte = 0;
    bool utonal = false;             // 0 "Otonal", 1 "Utonal"
    int32_t spanne = 0;              // Spanne
    int32_t lage = 0;                // voicing, Lage
    int32_t takte = 0;               // bars per path step: 0 "Song", 1, 2, 4, 8
    int32_t pfadAnzahl = 0;          // 0..32
    Punkt pfad[kMaxPfad] = {};

    Punkt zelle() const { return Punkt{zeile, spalte, utonal}; }
};

// Identities of a limit: the first n of {1, 3, 5, 7, 9, 11}; m = n - 1 is
// the largest row or column index.
struct Ids {
    const int32_t* alle; // always the six identities
    int32_t n;
    int32_t m;
};
Ids idsFuer(int limit);

// Scale list: sorted ascending, no duplicates; slots past anzahl hold 1/1.
struct Toene {
    Verh v[kMaxToene] = {};
    int32_t anzahl = 0;
};

struct Ergebnis {
    int32_t anzahl = 0;              // scale steps, at most 72
    float periode = 1200.0f;
    float cents[kMaxStufen] = {};
    int32_t notenAnzahl = 0;         // = n of the limit
    uint8_t noten[8] = {};           // MIDI
    int32_t stufen[8] = {};          // index of each chord ratio in the scale list
    double notenCents[8] = {};       // above the root, +1200 when wrapped
    int32_t fokusIndex = 0;
    Verh fokus;
    int32_t gerastet = 0;            // chord notes that passed the scale check
};

// Reduced into [1, 2) and to lowest terms; a non-positive term gives 1/1.
Verh reduziere(int64_t zaehler, int64_t nenner);
bool kleiner(Verh a, Verh b);
inline bool gleich(Verh a, Verh b) { return a.zaehler == b.zaehler && a.nenner == b.nenner; }
inline uint64_t packe(Verh v)
{
    return uint64_t(uint32_t(v.zaehler)) | (uint64_t(uint32_t(v.nenner)) << 32);
}
inline Verh entpacke(uint64_t w) { return Verh{int32_t(uint32_t(w)), int32_t(uint32_t(w >> 32))}; }

// Cell packing of the saved form: row | column << 8 | utonal << 16.
inline int32_t punktAlsInt(Punkt p)
{
    return int32_t(uint8_t(p.zeile)) | (int32_t(uint8_t(p.spalte)) << 8) | (p.utonal ? 1 << 16 : 0);
}

void normalisiere(Zustand& z);
// False and z untouched when n < 44.
bool ausInts(const int32_t* ints, int n, Zustand& z);
// Writes the 44 ints of the saved form.
void inInts(const Zustand& z, int32_t* ints);

Toene skalaToene(const Zustand& z, Punkt zelle);
Ergebnis berechne(const Zustand& z, Punkt zelle, int grundton);

} // namespace qivvst::diamant
