// Tonnetz programs: a start triad and a word of neo-Riemannian moves walked
// over the scale in effect at each bar, cutting the song into chord sections.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarntn {

constexpr double kGrossTerz = 386.3137138648348;  // 5:4
constexpr double kKleinTerz = 315.6412870005526;  // 6:5
constexpr double kQuinte = 701.9550008653873;     // 3:2

constexpr int kMaxZuege = 32;     // moves a word expands to
constexpr int kMaxKette = 31;     // moves after repeating
constexpr int kMaxEintraege = 64;
constexpr int kMaxTiefe = 4;

struct Programm {
    bool an = false;
    int32_t start = 1;     // first bar, 1-based
    int32_t takte = 1;     // bars per chord
    int32_t wdh = 1;       // repeats of the expanded word
    int32_t grad = 0;      // scale degree of the start root
    bool moll = false;
    std::string wort;
    double unten = -300.0; // lower edge of the register window, cents
};

struct Scale {
    int32_t n = 0;
    double periode = 1200.0;
    const float* cents = nullptr;
};

struct SecIn {
    int32_t takt = 1;
    int32_t grundton = 0;
    int32_t skala = 0;
};

struct Schritt {
    bool gueltig = false;
    int32_t skala = -1;
    int32_t grundton = 0;
    uint8_t moll = 0;
    int32_t toene[3] = {0, 0, 0};
    double fehler = 0.0;
    double abstand = 0.0;
    char op = 0;
};

struct Eintrag {
    int32_t takt = 0;
    int32_t abschnitt = 0;
    bool tn = false;
    int32_t schritt = -1;
    int32_t anzahl = 0;
    int32_t noten[3] = {0, 0, 0};
    uint8_t moll = 0;
    double fehler = 0.0;
};

struct Ergebnis {
    std::vector<Schritt> schritte;
    std::vector<Eintrag> eintraege;
    bool zuViele = false;
    bool fehler = false;
};

struct Terzen {
    bool ok = false;
    int32_t grossTerz = 0;
    int32_t kleinTerz = 0;
    double maxFehler = 1000000000.0;
    double mittelFehler = 1000000000.0;
    double fehlerGross = 0.0;
    double fehlerKlein = 0.0;
    double fehlerQuinte = 0.0;
};

struct Wort {
    bool ok = false;
    int32_t fehlerPos = -1;
    std::vector<char> ops;
};

Wort parseWort(const std::string& text);
bool wortSeq(const std::string& text, int& pos, int tiefe, std::vector<char>& ops, bool& zuLang,
             bool& fehler, int& fehlerPos);

// Pitch in cents of an absolute step (may be negative or beyond n).
double tonhoehe(const Scale& s, int stufe);
Terzen mapScale(const Scale& s, double toleranz);
void stimmen(const Scale& s, const int toene[3], const double vorher[3], bool hatVorher, int aus[3]);

Ergebnis schneiden(const Programm& p, const std::vector<SecIn>& abschnitte, const Scale* skalen,
                   int anzahlSkalen);
// Same, into a result whose vectors keep their capacity: with capacity for
// 32 steps and 64 entries reserved, this allocates nothing.
void schneiden(const Programm& p, const SecIn* abschnitte, int anzahlAbschnitte, const Scale* skalen,
               int anzahlSkalen, Ergebnis& aus);

std::string zustand(const Programm& p);
bool setzeZustand(const std::string& text, Programm& p);

// The 409 rows of the built-in scale table as the engine sees them.
const Scale* tabellenSkalen();
int anzahlTabellenSkalen();

} // namespace tarntn
