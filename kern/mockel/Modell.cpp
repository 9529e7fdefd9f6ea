/*
 * Keeps the note memory in step with the oracle: note i, counted from 1, is oracle state i, so
 * both are filled, trimmed and emptied together. A note-on appends a note with a placeholder
 * length, and its note-off fills in the real one through an id that stays valid when old notes are
 * trimmed. Trimming or replacing the memory calls a hook so that the walk can correct its
 * position.
 */
#include "Modell.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace mockel {

namespace {
int64_t bodenDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}
int64_t ticksAus(int64_t samples, double spq) {
  if (!(spq > 0.0)) return 0;
  const double v = static_cast<double>(samples) * 96.0 / spq;
  if (!(v < 1e15)) return static_cast<int64_t>(1e15);
  return std::llround(v);
}
}  // namespace

Modell::Modell() {
  for (auto& n : noten) n = Note{0, 24, 20, 96};
  for (auto& o : offen) o = -1;
}

void Modell::modellAus(const Note* liste, int32_t n) {
  anzahl = 0;
  orakel.leer();
  const int32_t m = std::min(std::max(n, 0), kMax);
  for (int32_t i = 0; i < m; ++i) {
    noten[anzahl + 1] = liste[i];
    einsatz[anzahl + 1] = 0;
    orakel.hinzu(liste[i].symbol);
    ++anzahl;
  }
  for (auto& o : offen) o = -1;
  letzterGueltig = false;
  ersterGapVorlaeufig = false;
  if (hakenErsetzt) hakenErsetzt(hakenZiel);
  ++version;
  // Ids given out so far lie at most kMax (512) above the old base, so a step of 1000 makes
  // schliesseNote reject them.
  idBasis += 1000;
}

void Modell::modellLeer() { modellAus(nullptr, 0); }

void Modell::ladePhrase(int32_t i) {
  const PhrasenListe p = phrase(i);
  modellAus(p.noten, p.anzahl);
}

void Modell::kuerzen(int32_t k) {
  if (k < 0) return;
  const int32_t d = std::min(k, anzahl);
  if (d == 0) return;
  for (int32_t i = 1; i <= anzahl - d; ++i) {
    noten[i] = noten[i + d];
    einsatz[i] = einsatz[i + d];
  }
  anzahl -= d;
  // Moving the base keeps surviving ids valid: note 10 has id idBasis + 10, and after 3 notes are
  // dropped the same id yields 7.
  idBasis += d;
  orakel.leer();
  for (int32_t i = 1; i <= anzahl; ++i) orakel.hinzu(noten[i].symbol);
  if (hakenKuerzen) hakenKuerzen(hakenZiel, d);
  ++version;
}

void Modell::lerneNote(int32_t symbol, int32_t velocity, int64_t t, int32_t memory, int32_t grid,
                       double rate, double spq) {
  const int32_t cap = kMemory[std::clamp(memory, 0, 5)];
  if (anzahl >= cap || anzahl >= kMax) {
    // Trims to one below three quarters of the capacity, so the trim is not due again at the next
    // note: with 64 of 64 notes, 17 go, 47 stay and the new one makes 48.
    const int32_t keep = std::max(1, (3 * cap) / 4);
    kuerzen(std::max(0, anzahl - keep) + 1);
  }
  int32_t gap = 24;
  if (letzterGueltig) {
    const int64_t delta = std::max<int64_t>(0, t - letzterEinsatz);
    const auto schwelle = static_cast<int64_t>(rate * 30.0);
    // Onsets less than 30 ms apart form a chord: at 48000 Hz that is a delta of up to 1439
    // samples.
    if (delta < INT64_MAX / 1000 && delta * 1000 < schwelle) {
      gap = 0;
    } else {
      int64_t ticks = ticksAus(delta, spq);
      int64_t unten = 1;
      const int32_t g = std::clamp(grid, 0, 4);
      if (g > 0) {
        const int64_t u = kGridU[g];
        // Rounds to the nearest grid unit, halves up: with u = 24, 35 ticks give 24 and 36 give
        // 48.
        ticks = bodenDiv(2 * std::min<int64_t>(ticks, 1000000) + u, 2 * u) * u;
        unten = u;
      }
      gap = static_cast<int32_t>(std::clamp<int64_t>(ticks, unten, 384));
    }
  }
  if (!orakel.hinzu(std::clamp(symbol, -127, 127))) return;
  const bool warLeer = anzahl == 0;
  const bool warEins = anzahl == 1;
  ++anzahl;
  noten[anzahl] = Note{static_cast<int16_t>(std::clamp(symbol, -127, 127)),
                       static_cast<int16_t>(gap), 12,
                       static_cast<uint8_t>(std::clamp(velocity, 1, 127))};
  einsatz[anzahl] = t;
  if (warLeer) {
    ersterGapVorlaeufig = true;
  } else if (warEins && ersterGapVorlaeufig) {
    // The first note had no predecessor, so its gap of 24 was provisional; it now takes the second
    // note's gap, unless the two form a chord.
    noten[1].gap = static_cast<int16_t>(gap == 0 ? 24 : gap);
    ersterGapVorlaeufig = false;
  }
  letzterEinsatz = t;
  letzterGueltig = true;
  ++version;
}

void Modell::schliesseNote(int64_t id, int64_t t, double spq) {
  const int64_t k = id - idBasis;
  if (k <= 0 || k > anzahl) return;
  const int64_t ticks = ticksAus(std::max<int64_t>(0, t - einsatz[k]), spq);
  noten[k].length = static_cast<int16_t>(std::clamp<int64_t>(ticks, 1, 4000));
  ++version;
}

int32_t Modell::symbolVonTaste(int32_t taste, int32_t root, int32_t stufen) {
  const int64_t s = std::max(stufen, 1);
  // Rounds (taste - root) * s / 12 to the nearest degree, below the root too: with 7 degrees and
  // root 60, key 64 gives 68 / 24 = 2.
  const int64_t v = bodenDiv(2 * s * (static_cast<int64_t>(taste) - root) + 12, 24);
  return static_cast<int32_t>(std::clamp<int64_t>(v, -127, 127));
}

void Modell::eingang(uint8_t status, uint8_t d1, uint8_t d2, int64_t t, int32_t learn,
                     int32_t root, int32_t stufen, int32_t memory, int32_t grid, double rate,
                     double spq) {
  const int32_t k = d1 & 0x7F;
  const int32_t art = status & 0xF0;
  if (art == 0xB0) {
    if (d1 == 120 || d1 == 123)
      for (auto& o : offen) o = -1;
    return;
  }
  const bool an = art == 0x90 && d2 > 0;
  const bool aus = art == 0x80 || (art == 0x90 && d2 == 0);
  if (learn != 1) return;
  if (an) {
    if (offen[k] >= 0) schliesseNote(offen[k], t, spq);
    lerneNote(symbolVonTaste(k, root, stufen), d2, t, memory, grid, rate, spq);
    offen[k] = idBasis + anzahl;
  } else if (aus && offen[k] >= 0) {
    schliesseNote(offen[k], t, spq);
    offen[k] = -1;
  }
}

}  // namespace mockel
