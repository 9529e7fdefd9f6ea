// The factor oracle over Mockel's symbol sequence: suffix links, repeated
// suffix lengths and the suffix-link tree, in fixed arrays.
#pragma once

#include <cstdint>

namespace mockel {

struct Orakel {
  static constexpr int32_t kSymbole = 512;
  static constexpr int32_t kTransitionen = 1200;
  static constexpr int32_t kKontextMax = 32;

  int32_t n = 0;
  int16_t sym[kSymbole + 1] = {};
  int32_t sfx[kSymbole + 1] = {};
  int16_t lrs[kSymbole + 1] = {};
  int32_t head[kSymbole + 2] = {};
  int32_t next[kTransitionen] = {};
  int32_t target[kTransitionen] = {};
  int16_t label[kTransitionen] = {};
  int32_t used = 0;
  int32_t kid[kSymbole + 1] = {};
  int32_t sib[kSymbole + 1] = {};

  Orakel() { leer(); }

  void leer();
  // False (and nothing changed) when the oracle is full.
  bool hinzu(int32_t a);
  int32_t trans(int32_t i, int32_t a) const;
  int32_t kontext(int32_t i, int32_t j) const;

 private:
  void kante(int32_t von, int32_t nach, int16_t a);
};

}  // namespace mockel
