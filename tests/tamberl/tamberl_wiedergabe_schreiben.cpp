// Writes the stored render of the table in TamberlWiedergabe.h: "TMBW", the
// case count and the values per case (uint32, little-endian), then the float
// samples case by case. Run once on a known-good build; the test compares.
#include "TamberlWiedergabe.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <file>\n", argv[0]);
    return 2;
  }
  std::FILE* f = std::fopen(argv[1], "wb");
  if (!f) {
    std::perror(argv[1]);
    return 1;
  }
  const std::uint32_t kopf[2] = {tamberl_wiedergabe::kFaelle, tamberl_wiedergabe::kWerte};
  bool gut = std::fwrite("TMBW", 1, 4, f) == 4 && std::fwrite(kopf, sizeof kopf, 1, f) == 1;
  for (int c = 0; c < tamberl_wiedergabe::kFaelle && gut; ++c) {
    const std::vector<float> v = tamberl_wiedergabe::rendere(c);
    gut = std::fwrite(v.data(), sizeof(float), v.size(), f) == v.size();
  }
  gut = std::fclose(f) == 0 && gut;
  if (!gut) std::fprintf(stderr, "%s: write failed\n", argv[1]);
  return gut ? 0 : 1;
}
