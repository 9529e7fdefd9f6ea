// Moment-of-symmetry scales: n stacked generators folded into a period,
// accepted when the steps come in at most two sizes; and a follower that
// glides the generator and applies shape changes at bar lines.
#pragma once

#include <cstdint>

namespace qivvst::mos {

constexpr int kMaxStufen = 72;

struct Wunsch {
    double generator = 701.96;   // cents
    double bend = 0.0;           // cents
    double periode = 1200.0;     // cents
    double glide = 150.0;        // ms
    int32_t groesse = 7;
    int32_t modus = 0;
    int32_t minGroesse = 2;
};

struct Skala {
    int32_t n = 1;                       // 1..72
    float periode = 1200.0f;
    float cents[kMaxStufen] = {};        // ascending, first 0
    char muster[kMaxStufen + 1] = {};    // 'L', 's' or 'm' per step, NUL-ended
    int32_t groessen = 0;                // distinct step sizes
    int32_t anzahlL = 0;
    int32_t anzahlS = 0;
    float groessterSchritt = 0.0f;
    float kleinsterSchritt = 0.0f;
    bool gueltig = false;                // a valid MOS
};

bool gueltigBei(double generator, double periode, int n);
// Valid at the generator and 0.004 cents to either side of it.
bool gueltigeGroesse(double generator, double periode, int n);
Skala bauen(double generator, double periode, int n, int modus);

// Chord of a section in scale-step values 60 + root + step; returns the count.
int akkord(const Skala& s, int grundton, int stufe, int typ, uint8_t* aus);

constexpr double kWarteZeit = 0.3; // s a shape change must stay unchanged

struct Folger {
    double ziel = 0.0;
    double aktuell = 0.0;
    double periode = 1200.0;
    double stabil = 0.0;
    int32_t groesse = 0;
    int32_t modus = 0;
    int32_t wartendGroesse = 0;
    int32_t wartendModus = 0;
    int32_t gesetzt = 0;         // -1 after an immediate set
    double wartendPeriode = 1200.0;
    bool wechselWartet = false;
    bool baut = false;
    Skala skala;

    void sofort(const Wunsch& w);
    // True when the scale was rebuilt.
    bool schritt(const Wunsch& w, double vergangen, bool taktStrich, bool gestoppt);
};

} // namespace qivvst::mos
