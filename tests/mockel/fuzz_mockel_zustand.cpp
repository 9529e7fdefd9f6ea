// Any state text is refused or taken whole; a taken text comes back
// byte for byte from zustand once the renderer has taken and published it.
#include "Mockel.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
  static auto k = std::make_unique<mockel::MockelKern>();
  const std::string text(reinterpret_cast<const char*>(daten), groesse);
  if (!k->setzeZustand(text)) return 0;
  const std::string wartend = k->zustand();
  if (!k->uebernimmZustand()) std::abort();
  k->veroeffentliche();
  if (k->zustand() != wartend) std::abort();
  if (!k->setzeZustand(wartend) || !k->uebernimmZustand()) std::abort();
  return 0;
}

// Mutations keep the tag, the note count and the length the reader checks
// first, and mostly hexadecimal digits, so that they reach the note fields.
extern "C" size_t LLVMFuzzerMutate(uint8_t* daten, size_t groesse, size_t max);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* daten, size_t groesse, size_t max, unsigned int seed)
{
  groesse = LLVMFuzzerMutate(daten, groesse, max);
  constexpr size_t kopf = sizeof(mockel::kZustandTag) - 1 + 4;
  if (seed % 8 == 0 || max < kopf) return groesse;  // now and then the raw mutation
  for (size_t i = groesse; i < kopf; ++i) daten[i] = '0';
  groesse = std::max(groesse, kopf);
  const size_t noten = std::min<size_t>({ (groesse - kopf) / 12, (max - kopf) / 12, 512 });
  static const char hex[] = "0123456789abcdef";
  std::memcpy(daten, mockel::kZustandTag, kopf - 4);
  daten[kopf - 4] = uint8_t(hex[(noten >> 8) & 15]);
  daten[kopf - 3] = uint8_t(hex[(noten >> 4) & 15]);
  daten[kopf - 2] = uint8_t(hex[noten & 15]);
  daten[kopf - 1] = ';';
  groesse = kopf + 12 * noten;
  if (seed % 4 != 0)
    for (size_t i = kopf; i < groesse; ++i)
      if (!std::isxdigit(daten[i])) daten[i] = uint8_t(hex[daten[i] & 15]);
  return groesse;
}
