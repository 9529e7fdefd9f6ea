// The built-in sound table: its rows, their lookup, and a hit of every sound.
#include "TamberlEngine.h"
#include "TamberlPresets.h"
#include "Allokzaehler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(TamberlPresets, RowsAndSharedValues) {
  int n = 0;
  const tamberl::Preset* p = tamberl::presets(n);
  ASSERT_EQ(n, 28);
  std::set<std::string> ids;
  std::set<int> codes;
  for (int i = 0; i < n; ++i) {
    const tamberl::SlotParams& s = p[i].slot;
    SCOPED_TRACE(p[i].id);
    ids.insert(p[i].id);
    codes.insert(s.soundCode);
    EXPECT_GT(std::strlen(p[i].name), 0u);
    EXPECT_EQ(s.fixedHz, 0.0f);
    EXPECT_EQ(s.exciterGain, 1.0f);
    EXPECT_EQ(s.exciterMix, 0.0f);
    EXPECT_EQ(s.pan, 0.0f);
    EXPECT_EQ(s.coupleSend, 1.0f);
    EXPECT_EQ(s.chokeGroup, -1);
    EXPECT_EQ(s.spare, 0.5f);
    const bool werk = std::string(p[i].group) == "Werk";
    EXPECT_TRUE(werk || std::string(p[i].group) == "Vorbild");
    EXPECT_EQ(werk, i < 9);
    // Werk sounds bend their partials and carry three-digit codes.
    EXPECT_EQ(werk, s.form > 0.0f);
    EXPECT_EQ(werk, s.soundCode >= 100);
    EXPECT_EQ((s.soundCode / 10) % 10, s.soundClass + 1); // the tens digit names the class
  }
  EXPECT_EQ(ids.size(), 28u);
  EXPECT_EQ(codes.size(), 28u);

  // A few rows field by field.
  const tamberl::SlotParams& hat = p[19].slot;
  EXPECT_STREQ(p[19].id, "hat_zu");
  EXPECT_STREQ(p[19].name, "HiHat Zu");
  EXPECT_EQ(hat.soundClass, 3);
  EXPECT_EQ(hat.gain, 7.267f);
  EXPECT_EQ(hat.soundCode, 41);
  EXPECT_EQ(hat.tune, 0.88f);
  EXPECT_EQ(hat.body, 0.06f);
  EXPECT_EQ(hat.sizzle, 0.45f);
  EXPECT_EQ(hat.scatter, 0.35f);
  EXPECT_EQ(hat.spacing, 0.35f);
  EXPECT_EQ(hat.form, 0.0f);
  const tamberl::SlotParams& glocke = p[7].slot;
  EXPECT_STREQ(p[7].id, "fremd_gummiglocke");
  EXPECT_EQ(glocke.material, 0.95f);
  EXPECT_EQ(glocke.gain, 7.55f);
  EXPECT_EQ(glocke.scatter, 0.8f);
  EXPECT_EQ(glocke.form, 0.8f);
  EXPECT_EQ(glocke.soundCode, 142);
  EXPECT_STREQ(p[27].name, "Shaker Grob");
  EXPECT_EQ(p[27].slot.gain, 0.209f);
  EXPECT_EQ(p[27].slot.snap, 0.8f);

  // Built once: every caller, on any thread, gets the same rows.
  const tamberl::Preset* anderer = nullptr;
  std::thread t([&] {
    int m = 0;
    anderer = tamberl::presets(m);
  });
  t.join();
  EXPECT_EQ(anderer, p);
}

TEST(TamberlPresets, IndexMatchesExactly) {
  EXPECT_EQ(tamberl::presetIndex("clap"), 24);
  EXPECT_EQ(tamberl::presetIndex("fremd_fluessig_kick"), 0);
  EXPECT_EQ(tamberl::presetIndex("shaker_grob"), 27);
  for (const char* falsch : {"Clap", "clap ", "", "cla", "shaker_grob_", "hat"})
    EXPECT_EQ(tamberl::presetIndex(falsch), -1) << '"' << falsch << '"';
  const std::string mitNull("clap\0x", 6);
  EXPECT_EQ(tamberl::presetIndex(mitNull), -1);
  // The five default sounds of the tracks.
  const char* standard[5] = {"fremd_gummi_kick", "fremd_glas_snare", "fremd_tonaler_hat", "fremd_fallende_membran",
                             "clap"};
  const int zeilen[5] = {1, 4, 6, 2, 24};
  for (int t = 0; t < 5; ++t) EXPECT_EQ(tamberl::presetIndex(standard[t]), zeilen[t]);
  int n = 0;
  const tamberl::Preset* p = tamberl::presets(n);
  for (int i = 0; i < n; ++i) EXPECT_EQ(tamberl::presetIndex(p[i].id), i);
}

// Each sound on its own slot: a finite hit that is heard and has ended
// within six seconds. Two Werk sounds ring longer by their make: their decay
// exponent is negative, so the upper partials outlast the fundamental
// (the bell for about 13 s, the whistling cymbal for about 33 s).
TEST(TamberlPresets, EverySoundHitsAndEnds) {
  int n = 0;
  const tamberl::Preset* p = tamberl::presets(n);
  constexpr double kRate = 48000.0;
  constexpr int kBlock = 512;
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(p[i].id);
    tamberl::Engine e;
    e.prepare(kRate, kBlock);
    e.setSlot(i % 8, p[i].slot);
    e.trigger(i % 8, 0, 0.9f, 0.5f, 17u + i, nullptr);
    std::vector<float> l(kBlock), r(kBlock);
    double peak = 0.0;
    bool endlich = true;
    int ende = -1;
    const std::string id = p[i].id;
    const int sekunden = id == "fremd_gummiglocke" ? 16 : id == "fremd_pfeifbecken" ? 40 : 6;
    for (int b = 0; b * kBlock < sekunden * 48000; ++b) {
      e.process(l.data(), r.data(), kBlock);
      for (int k = 0; k < kBlock; ++k) {
        endlich = endlich && std::isfinite(l[k]) && std::isfinite(r[k]);
        peak = std::max(peak, static_cast<double>(std::max(std::fabs(l[k]), std::fabs(r[k]))));
      }
      if (e.activeVoices() == 0) {
        ende = (b + 1) * kBlock;
        break;
      }
    }
    EXPECT_TRUE(endlich);
    EXPECT_GT(peak, 0.01);
    EXPECT_LE(peak, 0.82f); // the output stage's ceiling
    EXPECT_GT(ende, 0) << "still sounding after " << sekunden << " s";
  }
}

TEST(TamberlPresets, MetalClapAndShakerHitsAllocateNothing) {
  int n = 0;
  const tamberl::Preset* p = tamberl::presets(n);
  tamberl::Engine e;
  e.prepare(48000.0, 512);
  std::vector<float> l(512), r(512);
  e.process(l.data(), r.data(), 512);
  int gesetzt = 0;
  for (int i = 0; i < n; ++i)
    if (p[i].slot.soundClass >= 3 && gesetzt < 8) e.setSlot(gesetzt++, p[i].slot);
  ASSERT_EQ(gesetzt, 8);
  tamberl::Globals g;
  g.space = 0.4f;
  g.couple = 0.3f;
  e.setGlobals(g);
  const std::size_t zaehl = qiv::allokzaehler::zaehle([&] {
    for (int b = 0; b < 24; ++b) {
      for (int s = 0; s < 8; ++s) e.trigger(s, (97 * s + 31 * b) % 512, 1.0f, 0.5f, b * 8 + s, nullptr);
      e.process(l.data(), r.data(), 512);
    }
  });
  EXPECT_EQ(zaehl, 0u);
  EXPECT_GT(e.activeVoices(), 8);
}

} // namespace
