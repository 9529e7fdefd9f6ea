#include "Orakel.h"

#include <algorithm>

namespace mockel {

void Orakel::leer() {
  n = 0;
  used = 0;
  sym[0] = 0;
  sfx[0] = -1;
  lrs[0] = 0;
  head[0] = -1;
  kid[0] = 0;
  sib[0] = 0;
}

void Orakel::kante(int32_t von, int32_t nach, int16_t a) {
  // A full store drops the transition; suffix links stay right as long as
  // the walks find the transitions already stored.
  if (used >= kTransitionen) return;
  label[used] = a;
  target[used] = nach;
  next[used] = head[von];
  head[von] = used;
  ++used;
}

int32_t Orakel::trans(int32_t i, int32_t a) const {
  if (i < 0 || i > n) return -1;
  for (int32_t e = head[i]; e >= 0; e = next[e])
    if (label[e] == a) return target[e];
  return -1;
}

int32_t Orakel::kontext(int32_t i, int32_t j) const {
  if (i <= 0 || j <= 0 || i > n || j > n) return 0;
  const int32_t grenze = std::min({i, j, kKontextMax});
  int32_t t = 0;
  while (t < grenze && sym[i - t] == sym[j - t]) ++t;
  return t;
}

bool Orakel::hinzu(int32_t a32) {
  if (n >= kSymbole) return false;
  const auto a = static_cast<int16_t>(a32);
  const int32_t b = n + 1;
  sym[b] = a;
  head[b] = -1;
  kid[b] = 0;
  sib[b] = 0;
  kante(n, b, a);
  int32_t k = sfx[n];
  int32_t s = -1;
  while (k >= 0) {
    s = trans(k, a);
    if (s >= 0) break;
    kante(k, b, a);
    k = sfx[k];
  }
  n = b;  // kontext compares up to state b
  if (k < 0) {
    sfx[b] = 0;
    lrs[b] = 0;
  } else {
    sfx[b] = s;
    lrs[b] = static_cast<int16_t>(s < 1 ? 0 : kontext(b, s));
  }
  sib[b] = kid[sfx[b]];
  kid[sfx[b]] = b;
  return true;
}

}  // namespace mockel
