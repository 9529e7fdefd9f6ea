// The voices' render against a stored render of the same table: faster loops
// may round differently, but every case must stay within -100 dB (error
// energy over signal energy) of what was stored.
#include "TamberlWiedergabe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#ifndef TAMBERL_WIEDERGABE
#error "TAMBERL_WIEDERGABE must name the stored render"
#endif

TEST(TamberlWiedergabe, JederFallBleibtBeiDerGespeichertenWiedergabe) {
  std::FILE* f = std::fopen(TAMBERL_WIEDERGABE, "rb");
  ASSERT_NE(f, nullptr) << TAMBERL_WIEDERGABE;
  char magie[4];
  std::uint32_t kopf[2];
  ASSERT_EQ(std::fread(magie, 1, 4, f), 4u);
  ASSERT_EQ(std::memcmp(magie, "TMBW", 4), 0);
  ASSERT_EQ(std::fread(kopf, sizeof kopf, 1, f), 1u);
  // Both counts must match this build, or the reads below would cut the stored floats at the wrong
  // places.
  ASSERT_EQ(kopf[0], std::uint32_t(tamberl_wiedergabe::kFaelle));
  ASSERT_EQ(kopf[1], std::uint32_t(tamberl_wiedergabe::kWerte));
  std::vector<float> soll(tamberl_wiedergabe::kWerte);
  for (int c = 0; c < tamberl_wiedergabe::kFaelle; ++c) {
    // The cases follow one another without a separator, so they have to be read in ascending
    // order.
    ASSERT_EQ(std::fread(soll.data(), sizeof(float), soll.size(), f), soll.size()) << "case " << c;
    const std::vector<float> ist = tamberl_wiedergabe::rendere(c);
    double fehler = 0.0, signal = 0.0;
    for (std::size_t i = 0; i < soll.size(); ++i) {
      const double d = double(ist[i]) - soll[i];
      fehler += d * d;
      signal += double(soll[i]) * soll[i];
    }
    // With hardly any stored signal the decibel ratio below would say nothing.
    EXPECT_GT(signal, 1e-3) << "case " << c << " is silent";
    // A bit-exact match has no logarithm, so it gets -400. An error energy of 1e-10 of the signal
    // gives -100 dB, the limit that still passes.
    const double db = fehler > 0.0 ? 10.0 * std::log10(fehler / signal) : -400.0;
    EXPECT_LE(db, -100.0) << "case " << c << " (" << (tamberl_wiedergabe::kVorlagen[c] ? tamberl_wiedergabe::kVorlagen[c] : "hand-set")
                          << ")";
    if (std::getenv("QIV_DRUCKE")) std::printf("case %d: %.1f dB\n", c, db);
  }
  char rest;
  // One more byte would mean that the file holds more than its header announces.
  EXPECT_EQ(std::fread(&rest, 1, 1, f), 0u) << "trailing bytes";
  std::fclose(f);
}
