// Any phrase text parses without reading past its end, and the notes it
// gives stay inside their ranges.
#include "Modell.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
  const std::string text(reinterpret_cast<const char*>(daten), groesse);
  static mockel::Note noten[600];
  const int32_t n = mockel::parsePhrase(text.c_str(), noten, 600);
  if (n < 0 || n > 600) std::abort();
  for (int32_t i = 0; i < n; ++i) {
    const auto& x = noten[i];
    if (x.symbol < -127 || x.symbol > 127 || x.gap < 0 || x.length < 1 || x.velocity < 1 ||
        x.velocity > 127)
      std::abort();
  }
  static mockel::Modell m;
  m.modellAus(noten, n);
  if (m.anzahl != (n < 512 ? n : 512) || m.orakel.n != m.anzahl) std::abort();
  return 0;
}
