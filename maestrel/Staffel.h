// Chain stagger plan: per-role delays of chord changes for the devices that
// follow the Maestrel, and the delayed chord-change times of one block.
#pragma once

#include <cstdint>

namespace qivvst::kette {

enum Rolle { Bass = 0, Harmonie, Melodie, Rhythmus, Textur, Effekte, kAnzahlRollen };
enum Reihenfolge { BassZuerst = 0, MelodieZuerst, KetteAuf, KetteAb, Frei };
enum Modus : uint8_t { KeinPlan = 0, ProRolle = 1, KetteAufwaerts = 2, KetteAbwaerts = 3 };

// Limits taken from the channel being built.
struct Grenzen {
    double kleinsterAbstand = 1e9;   // beats between consecutive entry starts
    double loopLaenge = 0.0;         // beats; 0 without loop layout
    int32_t passen = 0;              // loop passes written
    bool vorLoopGekappt = false;     // pre-loop sections cut
};

// Plan word: byte 0 mode, bytes 1..6 delays in quarter beats per role, byte 7 0.
uint64_t planBauen(int reihenfolge, double staffelBeats, const double* anteile, const Grenzen& g);

inline uint8_t planModus(uint64_t plan) { return uint8_t(plan & 0xff); }
inline uint8_t planVerzoegerung(uint64_t plan, int rolle) { return uint8_t(plan >> (8 * (rolle + 1))); }

constexpr uint8_t kPruef = 0x4B;

// The eight bytes that replace the base entry's start; all 0 without a plan.
void staffelWort(uint64_t plan, uint8_t aus[8]);

// Chord-change times inside [von, bis) when changes are delayed by verzoegerung
// beats; the first section starts undelayed. Returns the count written.
int akkordWechsel(const double* starts, int n, double von, double bis, double verzoegerung,
                  double loopStart, double loopLaenge, double* aus, int maxAus);

} // namespace qivvst::kette
