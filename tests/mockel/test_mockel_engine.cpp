// The Mockel engine object: its parameter table and snapshot, the page
// command, presets and how they treat freeze, and the state text with its
// hand-off to the renderer.
#include "Mockel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using mockel::MockelKern;

// Drives a MockelKern directly, with the test standing in for both the caller and the renderer.
// Parameter, preset and page calls leave values or requests behind, and the nimm methods take each
// request once. State texts travel in two steps: setzeZustand checks a text and leaves it waiting,
// then uebernimmZustand moves it into modell. After a change to modell, veroeffentliche must run
// before zustand reports it. Most tests build a fresh kernel, since a request or load left over
// would change the next answer.
std::unique_ptr<MockelKern> neu() { return std::make_unique<MockelKern>(); }

TEST(MockelEngine, TableAndParameters) {
  // Runs past both ends of the 22 rows, so -1, 22 and 23 must answer false like the six rows that
  // are not whole-numbered.
  for (int i = -1; i <= 23; ++i) {
    const bool soll = i >= 0 && i < 22 && i != 3 && i != 6 && i != 9 && i != 11 && i != 16 && i != 18;
    EXPECT_EQ(MockelKern::istGanz(i), soll) << i;
  }
  EXPECT_STREQ(MockelKern::paramInfo(-5).id, "phrase");
  EXPECT_STREQ(MockelKern::paramInfo(99).id, "out");
  EXPECT_EQ(MockelKern::paramIndex("human"), 18);
  EXPECT_EQ(MockelKern::paramIndex("Human"), -1);
  auto k = neu();
  k->setzeParam(mockel::pJump, 33.3f);
  EXPECT_FLOAT_EQ(k->wert(mockel::pJump), 33.3f) << "stored without rounding";
  // Values that are not finite and an index past the last row are dropped, so 33.3 is still there
  // afterwards. A finite value out of range is clamped instead, as the bias shows: -500 becomes
  // -100.
  k->setzeParam(mockel::pJump, NAN);
  k->setzeParam(mockel::pJump, INFINITY);
  k->setzeParam(22, 1.0f);
  EXPECT_FLOAT_EQ(k->wert(mockel::pJump), 33.3f);
  k->setzeParam(mockel::pBias, -500.0f);
  EXPECT_FLOAT_EQ(k->wert(mockel::pBias), -100.0f);
  k->setzeParam(mockel::pOct, -1.5f);
  k->setzeParam(mockel::pRange, 3.4f);
  // Rounding happens only in the snapshot: the stored 33.3 comes out as 33, and 3.4 as 3.
  const auto s = k->snap();
  EXPECT_EQ(s.w[mockel::pOct], -2) << "half away from zero";
  EXPECT_EQ(s.w[mockel::pRange], 3);
  EXPECT_EQ(s.w[mockel::pJump], 33);
  EXPECT_EQ(s.w[mockel::pMemory], 3);
}

TEST(MockelEngine, RequestsAndCommand) {
  auto k = neu();
  EXPECT_FALSE(k->nimmLoeschen());
  k->extra("Clear", "");
  EXPECT_FALSE(k->nimmLoeschen());
  // The command name is case-sensitive, while its value plays no part: "x" works as well.
  k->extra("clear", "x");
  EXPECT_TRUE(k->nimmLoeschen());
  EXPECT_FALSE(k->nimmLoeschen()) << "taken once";
  k->vorbereiten(512);
  EXPECT_TRUE(k->nimmRuecksetzen());
  EXPECT_FALSE(k->nimmNeuladen());
}

TEST(MockelEngine, KeyAndTransport) {
  auto k = neu();
  EXPECT_EQ(k->tonart().veroeffentlicht.load(), 7);
  const float penta[] = {0, 200, 400, 700, 900};
  k->setzeTonart(62, penta, 5, 1200, 440);
  EXPECT_EQ(k->tonart().anzahl, 5);
  EXPECT_EQ(k->tonart().veroeffentlicht.load(), 5) << "the display count follows";
  // Steps are kept in sixteenths of a cent, so 700 cents is stored as 11200.
  EXPECT_EQ(k->tonart().stufen[3], 700 * 16);
  k->setzeFolge(false, 60);
  EXPECT_EQ(k->tonart().veroeffentlicht.load(), 7);
  // A tempo of 0.5 and a bar of 0 beats are replaced by 120 and 4, not clamped to a nearest limit.
  // The position passes through unchanged, also into the copies read with load().
  k->setzeTransport(true, 0.5, 12.25, 0);
  EXPECT_EQ(k->transportB().tempo, 120.0);
  EXPECT_EQ(k->transportB().schlaegeProTakt, 4.0);
  EXPECT_EQ(k->transportB().ppq, 12.25);
  EXPECT_EQ(k->transportB().kopiePos.load(), 12.25);
  EXPECT_EQ(k->transportB().kopieSpielt.load(), 1);
}

TEST(MockelEngine, PresetsKeepFreeze) {
  auto k = neu();
  k->setzeParam(mockel::pLearn, 2.0f);
  k->ladePreset(10);
  EXPECT_EQ(k->wert(mockel::pLearn), 2.0f);
  // With Learn at 2 a preset asks for a reset but not for a phrase reload, so the memory stays.
  // With Learn at 1, below, it asks for both.
  EXPECT_FALSE(k->nimmNeuladen());
  EXPECT_TRUE(k->nimmRuecksetzen());
  k->setzeParam(mockel::pLearn, 1.0f);
  k->ladePreset(10);
  EXPECT_TRUE(k->nimmNeuladen());
  EXPECT_TRUE(k->nimmRuecksetzen());
  EXPECT_EQ(k->wert(mockel::pPhrase), 9.0f);
  k->ladePreset(-1);
  k->ladePreset(72);
  // The earlier request was already taken, so false here shows that rows -1 and 72 raised none.
  // The preset lookup differs: it answers an index out of range with the first or last row.
  EXPECT_FALSE(k->nimmRuecksetzen());
}

TEST(MockelEngine, PresetTable) {
  ASSERT_EQ(MockelKern::anzahlPresets(), 72);
  const char* kat[] = {"Follow", "Wander", "Leap", "Faithful", "Bass", "Arp", "Sparse", "Rhythm", "Strange"};
  std::set<std::vector<float>> verschieden;
  for (int r = 0; r < 72; ++r) {
    const auto& p = MockelKern::preset(r);
    EXPECT_STREQ(p.kategorie, kat[r / 8]) << r;
    EXPECT_EQ(p.anzahl, 22);
    // Row 27 is the first to wrap: 1 + 999 = 1000 gives 3. No two rows share a seed, because 997
    // is prime and larger than the number of rows.
    EXPECT_EQ(p.werte[mockel::pSeed], float((1 + 37 * r) % 997)) << r;
    verschieden.insert(std::vector<float>(p.werte, p.werte + 22));
  }
  EXPECT_EQ(verschieden.size(), 72u);
  const auto& hs = MockelKern::preset(70);
  EXPECT_STREQ(hs.name, "High Shimmer");
  EXPECT_EQ(hs.werte[mockel::pOct], 2.0f);
  EXPECT_EQ(hs.werte[mockel::pRange], 20.0f);
  EXPECT_EQ(hs.werte[mockel::pGate], 40.0f);
  EXPECT_EQ(hs.werte[mockel::pVel], 70.0f);
  EXPECT_EQ(hs.werte[mockel::pSeed], 597.0f);
  EXPECT_STREQ(MockelKern::preset(-3).name, "Straight");
  EXPECT_STREQ(MockelKern::preset(500).name, "Odd Start");
  // Telling rows, every pair they set (others at their defaults).
  struct Paar { int p; float v; };
  struct Zeile { int r; const char* name; std::vector<Paar> paare; };
  using namespace mockel;
  const Zeile zeilen[] = {
      {0, "Straight", {{pPhrase, 0}, {pJump, 0}}},
      {1, "Gentle Turn", {{pPhrase, 1}, {pJump, 8}, {pRun, 8}}},
      {4, "Clockwork", {{pPhrase, 21}, {pJump, 0}, {pGate, 50}, {pDyn, 20}}},
      {5, "Loop Of Four", {{pPhrase, 31}, {pJump, 0}, {pStart, 0}, {pGate, 90}}},
      {8, "Strolling", {{pPhrase, 3}, {pJump, 25}}},
      {14, "Wanderlust", {{pPhrase, 20}, {pJump, 50}, {pRun, 3}, {pCtx, 2}, {pBias, -30}}},
      {18, "Scatter", {{pPhrase, 12}, {pJump, 100}, {pRun, 1}, {pCtx, 1}, {pBias, -100}}},
      {21, "Glitch Walk", {{pPhrase, 23}, {pJump, 95}, {pRun, 1}, {pCtx, 1}, {pGrid, 1}, {pHuman, 0}}},
      {24, "Long Context", {{pPhrase, 13}, {pJump, 40}, {pRun, 4}, {pCtx, 6}, {pBias, 100}}},
      {31, "Almost Same", {{pPhrase, 2}, {pJump, 20}, {pRun, 10}, {pCtx, 8}, {pBias, 100}}},
      {32, "Floor Walk", {{pPhrase, 27}, {pJump, 15}, {pOct, -2}, {pRange, 12}, {pGate, 70}, {pVel, 104}}},
      {37, "Stalker", {{pPhrase, 13}, {pJump, 20}, {pOct, -1}, {pRange, 9}, {pGate, 80}, {pRests, 15}}},
      {42, "Spark Chain", {{pPhrase, 12}, {pJump, 40}, {pSpeed, 4}, {pGate, 35}, {pOct, 1}, {pRange, 24}}},
      {52, "Almost Silent", {{pPhrase, 19}, {pJump, 20}, {pRests, 85}, {pGate, 90}, {pVel, 80}}},
      {59, "Quantised Free", {{pPhrase, 16}, {pJump, 40}, {pGrid, 3}, {pGate, 85}}},
      {61, "Loose Hands", {{pPhrase, 23}, {pJump, 28}, {pHuman, 45}, {pDyn, 90}, {pGate, 100}}},
      {67, "Clipped", {{pPhrase, 7}, {pJump, 40}, {pRange, 5}, {pFold, 2}}},
      {69, "Rooted Fifth", {{pPhrase, 26}, {pJump, 30}, {pRoot, 4}, {pRange, 12}}},
      {71, "Odd Start", {{pPhrase, 17}, {pJump, 38}, {pStart, 11}, {pRun, 3}}},
  };
  for (const auto& z : zeilen) {
    const auto& p = MockelKern::preset(z.r);
    EXPECT_STREQ(p.name, z.name);
    // The expected row starts from the parameter defaults, then takes the listed pairs. The seed
    // comes last from its formula, so the pairs need not name it. Row 4, for example, gets 149.
    std::vector<float> soll(22);
    for (int i = 0; i < 22; ++i) soll[size_t(i)] = MockelKern::paramInfo(i).start;
    for (const auto& q : z.paare) soll[size_t(q.p)] = q.v;
    soll[pSeed] = float((1 + 37 * z.r) % 997);
    for (int i = 0; i < 22; ++i) EXPECT_EQ(p.werte[i], soll[size_t(i)]) << z.name << " " << i;
  }
}

TEST(MockelZustand, RoundTripAndHandOff) {
  auto k = neu();
  EXPECT_EQ(k->zustand(), "mockel1;000;");
  k->modell.ladePhrase(30);
  k->veroeffentliche();
  const std::string text = k->zustand();
  ASSERT_EQ(text.size(), 8u + 4u + 12u * size_t(k->modell.anzahl));
  // The count is hexadecimal, so 018 means 24 notes. The first record splits into 80, 0018, 0028
  // and 5c: symbol 0, gap 24, length 40, velocity 92.
  EXPECT_EQ(text.substr(0, 24), "mockel1;018;80001800285c");
  // A load waits in the slot; zustand reports it until the renderer takes it.
  ASSERT_TRUE(k->setzeZustand("mockel1;000;"));
  EXPECT_EQ(k->zustand(), "mockel1;000;");
  EXPECT_FALSE(k->setzeZustand(text)) << "a second load while one is pending";
  EXPECT_EQ(k->zustand(), "mockel1;000;") << "the first stays";
  // The waiting text has not touched the memory yet; only uebernimmZustand replaces these 24
  // notes.
  EXPECT_EQ(k->modell.anzahl, 24);
  k->setzeParam(mockel::pPhrase, 5.0f);
  ASSERT_TRUE(k->uebernimmZustand());
  EXPECT_EQ(k->modell.anzahl, 0);
  // Taking a state also sets geladenePhrase to the phrase parameter's current value, although the
  // notes came from the text.
  EXPECT_EQ(k->geladenePhrase, 5);
  EXPECT_FALSE(k->uebernimmZustand());
  ASSERT_TRUE(k->setzeZustand(text));
  ASSERT_TRUE(k->uebernimmZustand());
  k->veroeffentliche();
  EXPECT_EQ(k->zustand(), text);
  EXPECT_EQ(k->modell.noten[3].gap, 72);
  // A record has no field for the onset, so einsatz is 0 after a load even where the gap is 72.
  EXPECT_EQ(k->modell.einsatz[3], 0);
}

TEST(MockelZustand, RecordFields) {
  auto k = neu();
  // Symbols are stored with 128 added, so 7f is -1 and FF is 127; upper-case digits are read too.
  // Zero length and zero velocity are raised to 1, and velocity ff is lowered to 127. The first
  // record lands at index 1, not 0.
  ASSERT_TRUE(k->setzeZustand("mockel1;002;7f0018000000" "FF7fff0fa0ff"));
  ASSERT_TRUE(k->uebernimmZustand());
  ASSERT_EQ(k->modell.anzahl, 2);
  const auto& a = k->modell.noten[1];
  EXPECT_EQ(a.symbol, -1);
  EXPECT_EQ(a.gap, 24);
  EXPECT_EQ(a.length, 1);
  EXPECT_EQ(a.velocity, 1);
  const auto& b = k->modell.noten[2];
  EXPECT_EQ(b.symbol, 127);
  EXPECT_EQ(b.gap, 32767);
  EXPECT_EQ(b.length, 4000);
  EXPECT_EQ(b.velocity, 127);
}

TEST(MockelZustand, RefusedTexts) {
  const std::string rec = "800018002876";
  const std::string gut = "mockel1;002;" + rec + rec;
  // Many of these have the right length and just one wrong character. A count of 201 is 513 notes,
  // one above the limit, and signs or spaces are refused even where a lenient number parser would
  // skip them.
  const char* schlecht[] = {
      "", "mockel1;", "mockel1;000", "mockel2;000;", "Mockel1;000;", "mockel1;00;", "mockel1;000;x",
      "mockel1;0001", "mockel1;201;", "mockel1;fff;", "mockel1;-01;", "mockel1; 01;" "800018002876",
      "mockel1;001:800018002876", "mockel1;001;80001800287", "mockel1;001;8000180028766",
      "mockel1;001;80001800287g", "mockel1;001;8000-8002876", "mockel1;001;80 018002876",
  };
  for (const char* t : schlecht) {
    // A new kernel for each text, because a load still waiting would by itself make the next one
    // fail.
    auto k = neu();
    EXPECT_FALSE(k->setzeZustand(t)) << t;
    EXPECT_FALSE(k->uebernimmZustand()) << t;
  }
  // Every cut of a good text is refused.
  for (size_t n = 0; n < gut.size(); ++n) {
    auto k = neu();
    EXPECT_FALSE(k->setzeZustand(gut.substr(0, n))) << n;
  }
  // The largest memory is taken.
  std::string gross = "mockel1;200;";
  for (int i = 0; i < 512; ++i) gross += rec;
  auto k = neu();
  EXPECT_TRUE(k->setzeZustand(gross));
  ASSERT_TRUE(k->uebernimmZustand());
  EXPECT_EQ(k->modell.anzahl, 512);
  EXPECT_EQ(k->modell.orakel.n, 512);
}

}  // namespace
