// Mockel's memory on its own: the factor oracle, the built-in phrases and
// their notation, learning from input with its quantisation and trimming,
// and that none of it allocates.
#include "Allokzaehler.h"
#include "Modell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using mockel::Modell;
using mockel::Note;
using mockel::Orakel;

TEST(MockelOrakel, SuffixLinksAndRepeatedLengths) {
  auto o = std::make_unique<Orakel>();
  for (int a : {1, 2, 1, 2, 1}) ASSERT_TRUE(o->hinzu(a));
  const int sfx[] = {0, 0, 1, 2, 3};
  const int lrs[] = {0, 0, 1, 2, 3};
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(o->sfx[i], sfx[i - 1]) << i;
    EXPECT_EQ(o->lrs[i], lrs[i - 1]) << i;
  }
  EXPECT_EQ(o->sfx[0], -1);
  EXPECT_EQ(o->trans(0, 1), 1);
  EXPECT_EQ(o->trans(0, 2), 2);
  EXPECT_EQ(o->trans(1, 2), 2);
  EXPECT_EQ(o->trans(0, 3), -1);
  // The suffix-link tree, newest child first: children of 0 are 2, 1.
  EXPECT_EQ(o->kid[0], 2);
  EXPECT_EQ(o->sib[2], 1);
  EXPECT_EQ(o->sib[1], 0);
  EXPECT_EQ(o->kid[1], 3);
  EXPECT_EQ(o->kid[3], 5);
}

TEST(MockelOrakel, FullOracleRefusesAndContextStaysBounded) {
  auto o = std::make_unique<Orakel>();
  for (int i = 0; i < 512; ++i) ASSERT_TRUE(o->hinzu(i % 3 == 0 ? 7 : 4)) << i;
  auto vorher = std::make_unique<Orakel>(*o);
  EXPECT_FALSE(o->hinzu(9));
  EXPECT_EQ(0, std::memcmp(o.get(), vorher.get(), sizeof(Orakel)));
  EXPECT_LE(o->used, 1200);
  for (int i = -2; i <= 514; i += 3)
    for (int j = -2; j <= 514; j += 5) {
      const int k = o->kontext(i, j);
      EXPECT_LE(k, 32);
      EXPECT_LE(k, std::max(0, std::min(i, j)));
      EXPECT_GE(k, 0);
    }
  EXPECT_EQ(o->kontext(510, 507), 32);
  for (int i = 1; i <= 512; ++i) {
    EXPECT_LE(o->lrs[i], 32);
    EXPECT_LT(o->sfx[i], i);
  }
}

TEST(MockelOrakel, RandomSequencesHaveRightSuffixLinks) {
  // A suffix link points to an earlier state ending in the same symbol, and
  // lrs is the common suffix length of the two prefixes.
  auto o = std::make_unique<Orakel>();
  uint32_t x = 12345;
  for (int i = 0; i < 400; ++i) {
    x = x * 1664525u + 1013904223u;
    ASSERT_TRUE(o->hinzu(static_cast<int>((x >> 24) % 4)));
  }
  for (int i = 1; i <= 400; ++i) {
    const int s = o->sfx[i];
    ASSERT_GE(s, 0);
    if (s > 0) {
      EXPECT_EQ(o->sym[s], o->sym[i]);
      int t = 0;
      while (t < std::min(s, 32) && o->sym[i - t] == o->sym[s - t]) ++t;
      EXPECT_EQ(o->lrs[i], t);
    }
  }
}

TEST(MockelPhrasen, WorkedExamples) {
  ASSERT_EQ(mockel::anzahlPhrasen(), 32);
  EXPECT_STREQ(mockel::phrasenName(31), "Steps");
  EXPECT_STREQ(mockel::phrasenName(99), "Steps");
  EXPECT_STREQ(mockel::phrasenName(-4), "Ladder");
  const auto st = mockel::phrase(31);
  ASSERT_EQ(st.anzahl, 18);
  const int sym[] = {0, 1, 2, 3, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 4, 3, 2, 1};
  int dauer = 0;
  for (int i = 0; i < 18; ++i) {
    EXPECT_EQ(st.noten[i].symbol, sym[i]);
    EXPECT_EQ(st.noten[i].gap, 48);
    EXPECT_EQ(st.noten[i].length, 40);
    EXPECT_EQ(st.noten[i].velocity, 92);
    dauer += st.noten[i].gap;
  }
  EXPECT_EQ(dauer, 864);
  const auto pa = mockel::phrase(30);
  ASSERT_GE(pa.anzahl, 3);
  const Note soll[] = {{0, 24, 40, 92}, {2, 0, 40, 92}, {1, 72, 20, 66}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(pa.noten[i].symbol, soll[i].symbol) << i;
    EXPECT_EQ(pa.noten[i].gap, soll[i].gap) << i;
    EXPECT_EQ(pa.noten[i].length, soll[i].length) << i;
    EXPECT_EQ(pa.noten[i].velocity, soll[i].velocity) << i;
  }
}

TEST(MockelPhrasen, TokenCases) {
  struct Fall {
    const char* text;
    int anzahl;
    Note erste;   // first note (its gap is the closing gap)
    Note zweite;  // second note when there is one
  };
  const Fall faelle[] = {
      {"0:4 r 1:4", 2, {0, 48, 40, 92}, {1, 96, 40, 92}},    // rest without duration: 48
      {"3:1t 5:1t", 2, {3, 8, 6, 118 - 26}, {5, 8, 6, 92}},  // 8-tick unit, length 6
      {"0:0 1:0", 2, {0, 12, 10, 92}, {1, 12, 10, 92}},      // duration 0 counts as 1
      {"0:4. 1:4_ 2:4!", 3, {0, 48, 24, 92}, {1, 48, 48, 92}},
      {"x:4 1:4,", 1, {1, 48, 40, 66}, {}},                  // no notes: onset only
      {"||  0+1+2+3+4+5+6+7+8+9:2  |", 8, {0, 24, 20, 92}, {1, 0, 20, 92}},
      {"500:4 -999:4", 2, {127, 48, 40, 92}, {-127, 48, 40, 92}},
      {"", 0, {}, {}},
      {"r:4 r:4", 0, {}, {}},
  };
  for (const auto& f : faelle) {
    Note aus[16];
    const int n = mockel::parsePhrase(f.text, aus, 16);
    ASSERT_EQ(n, f.anzahl) << f.text;
    if (n >= 1) {
      EXPECT_EQ(aus[0].symbol, f.erste.symbol) << f.text;
      EXPECT_EQ(aus[0].gap, f.erste.gap) << f.text;
      EXPECT_EQ(aus[0].length, f.erste.length) << f.text;
      EXPECT_EQ(aus[0].velocity, f.erste.velocity) << f.text;
    }
    if (n >= 2) {
      EXPECT_EQ(aus[1].symbol, f.zweite.symbol) << f.text;
      EXPECT_EQ(aus[1].gap, f.zweite.gap) << f.text;
      EXPECT_EQ(aus[1].length, f.zweite.length) << f.text;
      EXPECT_EQ(aus[1].velocity, f.zweite.velocity) << f.text;
    }
  }
}

TEST(MockelPhrasen, AllTextsParseWhole) {
  for (int i = 0; i < 32; ++i) {
    const auto p = mockel::phrase(i);
    EXPECT_GT(p.anzahl, 0) << i;
    EXPECT_LT(p.anzahl, 128) << i;
    Note aus[128];
    bool gelesen = false;
    EXPECT_EQ(mockel::parsePhrase(mockel::phrasenText(i), aus, 128, &gelesen), p.anzahl);
    EXPECT_TRUE(gelesen) << mockel::phrasenName(i);
    auto m = std::make_unique<Modell>();
    m->ladePhrase(i);
    EXPECT_EQ(m->anzahl, p.anzahl);
    EXPECT_EQ(m->orakel.n, p.anzahl);
    EXPECT_EQ(m->idBasis, 1000);
  }
}

// A model at 120 BPM, 48 kHz: a quarter is 24000 samples, a tick 250.
constexpr double kRate = 48000.0;
constexpr double kSpq = 24000.0;

void lerne(Modell& m, int sym, int64_t t, int memory = 3, int grid = 0) {
  m.lerneNote(sym, 100, t, memory, grid, kRate, kSpq);
}

TEST(MockelLernen, TrimAtCapacity) {
  auto m = std::make_unique<Modell>();
  for (int i = 0; i < 16; ++i) lerne(*m, i, 24000 * i, 0);
  ASSERT_EQ(m->anzahl, 16);
  const int64_t basis = m->idBasis;
  int gekuerzt = -1;
  m->hakenZiel = &gekuerzt;
  m->hakenKuerzen = [](void* z, int32_t d) { *static_cast<int*>(z) = d; };
  lerne(*m, 16, 24000 * 16, 0);
  EXPECT_EQ(gekuerzt, 5);
  EXPECT_EQ(m->anzahl, 12);
  EXPECT_EQ(m->idBasis, basis + 5);
  EXPECT_EQ(m->noten[1].symbol, 5);
  EXPECT_EQ(m->noten[12].symbol, 16);
  EXPECT_EQ(m->orakel.n, 12);
  EXPECT_EQ(m->einsatz[1], 24000 * 5);
}

TEST(MockelLernen, Gaps) {
  struct Fall {
    int64_t abstand;  // samples between two onsets
    int grid;
    int gap2;         // second note's gap
    int gap1;         // first note's gap afterwards
  };
  const Fall faelle[] = {
      {960, 0, 0, 24},        // 20 ms: chord
      {1920, 2, 24, 24},      // 40 ms, grid 24: lower bound
      {1920, 0, 8, 8},        // 40 ms free: 7.68 ticks round to 8
      {240000, 0, 384, 384},  // 5 s: capped
      {6000, 3, 32, 32},      // 24 ticks to the 32 grid
      {9000, 1, 36, 36},      // 36 ticks on the 12 grid
      {1439, 0, 0, 24},       // just under 30 ms
      {1440, 0, 6, 6},        // 30 ms is not a chord
  };
  for (const auto& f : faelle) {
    auto m = std::make_unique<Modell>();
    lerne(*m, 0, 1000, 3, f.grid);
    EXPECT_EQ(m->noten[1].gap, 24);
    EXPECT_TRUE(m->ersterGapVorlaeufig);
    lerne(*m, 2, 1000 + f.abstand, 3, f.grid);
    EXPECT_EQ(m->noten[2].gap, f.gap2) << f.abstand;
    EXPECT_EQ(m->noten[1].gap, f.gap1) << f.abstand;
    EXPECT_FALSE(m->ersterGapVorlaeufig);
    lerne(*m, 4, 1000 + f.abstand + 24000, 3, f.grid);
    EXPECT_EQ(m->noten[1].gap, f.gap1) << "the third note leaves the first";
    EXPECT_EQ(m->noten[2].length, 12);
  }
}

TEST(MockelLernen, InputAndLengths) {
  auto m = std::make_unique<Modell>();
  auto ein = [&](uint8_t st, uint8_t d1, uint8_t d2, int64_t t, int learn = 1) {
    m->eingang(st, d1, d2, t, learn, 60, 12, 3, 0, kRate, kSpq);
  };
  ein(0x93, 64, 90, 0);  // channel ignored
  ASSERT_EQ(m->anzahl, 1);
  EXPECT_EQ(m->noten[1].symbol, 4);
  EXPECT_EQ(m->noten[1].velocity, 90);
  ein(0x80, 64, 0, 0);
  EXPECT_EQ(m->noten[1].length, 1) << "an immediate note-off";
  EXPECT_EQ(m->offen[64], -1);
  ein(0x90, 62, 80, 24000);
  ein(0x90, 62, 0, 24000 + 250 * 5000);
  EXPECT_EQ(m->noten[2].length, 4000) << "held past 4000 ticks";
  // A key struck again closes its earlier note.
  ein(0x90, 55, 80, 2000000);
  ein(0x90, 55, 80, 2000000 + 250 * 30);
  EXPECT_EQ(m->noten[3].length, 30);
  EXPECT_EQ(m->noten[3].symbol, -5);
  // Learn 0 or 2: nothing appended, open ids kept.
  const int32_t n = m->anzahl;
  ein(0x90, 70, 80, 3000000, 2);
  ein(0x80, 55, 0, 3000000, 0);
  EXPECT_EQ(m->anzahl, n);
  EXPECT_GE(m->offen[55], 0);
  // All notes off forgets the open ids.
  ein(0xB0, 123, 0, 3000000);
  EXPECT_EQ(m->offen[55], -1);
  // A note-off of a dropped note sets nothing.
  ein(0x90, 60, 80, 4000000);
  const int64_t id = m->offen[60];
  m->kuerzen(m->anzahl);
  const uint32_t v = m->version;
  ein(0x80, 60, 0, 4100000);
  EXPECT_EQ(m->version, v);
  EXPECT_EQ(m->offen[60], -1);
  EXPECT_LT(id - m->idBasis, 1);
}

TEST(MockelLernen, KeyToSymbol) {
  EXPECT_EQ(Modell::symbolVonTaste(60, 60, 7), 0);
  EXPECT_EQ(Modell::symbolVonTaste(72, 60, 7), 7);
  EXPECT_EQ(Modell::symbolVonTaste(48, 60, 7), -7);
  EXPECT_EQ(Modell::symbolVonTaste(61, 60, 7), 1);   // 7/12 rounds up
  EXPECT_EQ(Modell::symbolVonTaste(59, 60, 7), -1);  // -7/12 rounds to -1
  EXPECT_EQ(Modell::symbolVonTaste(127, 0, 12), 127);
  EXPECT_EQ(Modell::symbolVonTaste(0, 127, 24), -127);
  EXPECT_EQ(Modell::symbolVonTaste(65, 60, 0), 0);  // step count at least 1
}

TEST(MockelLernen, NothingAllocates) {
  auto m = std::make_unique<Modell>();
  m->ladePhrase(3);
  int64_t t = 0;
  qiv::allokzaehler::Zaehlung z;
  if (!qiv::allokzaehler::wirkt()) GTEST_SKIP() << "no allocation counting in this build";
  for (int i = 0; i < 3000; ++i) {
    t += 6000 + (i % 7) * 500;
    m->lerneNote(i % 11 - 5, 90, t, 5, 2, kRate, kSpq);
    m->schliesseNote(m->idBasis + m->anzahl, t + 3000, kSpq);
  }
  m->ladePhrase(7);
  m->modellLeer();
  EXPECT_EQ(z.anzahl(), 0u) << z.bericht();
  EXPECT_EQ(m->anzahl, 0);
}

}  // namespace
