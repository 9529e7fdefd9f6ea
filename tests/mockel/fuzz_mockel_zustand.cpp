// Any state text is refused or taken whole; a taken text comes back
// byte for byte from zustand once the renderer has taken and published it.
#include "Mockel.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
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
