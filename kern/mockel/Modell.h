// Mockel's memory: the remembered notes, their oracle, learning from input
// and trimming of old material. Every operation runs on the audio thread
// and allocates nothing.
#pragma once

#include "Orakel.h"

#include <cstdint>

namespace mockel {

struct Note {
  int16_t symbol;
  int16_t gap;     // ticks (1/96 quarter) since the previous onset; 0 in a chord
  int16_t length;  // ticks
  uint8_t velocity;
};

inline constexpr int32_t kMemory[6] = {16, 32, 64, 128, 256, 512};
inline constexpr int32_t kGridU[5] = {2, 12, 24, 32, 48};  // entry 0: no grid
inline constexpr int32_t kSpeedNum[5] = {1, 2, 1, 3, 2};
inline constexpr int32_t kSpeedDen[5] = {2, 3, 1, 2, 1};

// The built-in phrases, parsed once per process.
int32_t anzahlPhrasen();
const char* phrasenName(int32_t i);
const char* phrasenText(int32_t i);
struct PhrasenListe {
  const Note* noten;
  int32_t anzahl;
};
PhrasenListe phrase(int32_t i);
// Parses one phrase text into at most `kap` notes; returns the note count
// and, through `gelesen`, whether every token was read.
int32_t parsePhrase(const char* text, Note* aus, int32_t kap, bool* gelesen = nullptr);

struct Modell {
  static constexpr int32_t kMax = 512;

  Orakel orakel;
  Note noten[kMax + 2];
  int32_t anzahl = 0;
  int64_t einsatz[kMax + 1] = {};
  bool ersterGapVorlaeufig = false;
  int64_t idBasis = 0;
  int64_t offen[128];
  int64_t letzterEinsatz = 0;
  bool letzterGueltig = false;
  uint32_t version = 0;

  // The walk adjusts its position and jump ring here when notes are
  // dropped (d notes) or the whole memory is replaced.
  void* hakenZiel = nullptr;
  void (*hakenKuerzen)(void*, int32_t d) = nullptr;
  void (*hakenErsetzt)(void*) = nullptr;

  Modell();

  void modellLeer();
  void modellAus(const Note* liste, int32_t n);
  void ladePhrase(int32_t i);
  void kuerzen(int32_t k);

  // memory: index into kMemory; grid: index into kGridU (0 = free);
  // spq: samples per quarter note; rate: sample rate.
  void lerneNote(int32_t symbol, int32_t velocity, int64_t t, int32_t memory, int32_t grid,
                 double rate, double spq);
  void schliesseNote(int64_t id, int64_t t, double spq);

  // Learning side of one input message; learn is the rounded "learn" value.
  void eingang(uint8_t status, uint8_t d1, uint8_t d2, int64_t t, int32_t learn, int32_t root,
               int32_t stufen, int32_t memory, int32_t grid, double rate, double spq);

  static int32_t symbolVonTaste(int32_t taste, int32_t root, int32_t stufen);
};

}  // namespace mockel
