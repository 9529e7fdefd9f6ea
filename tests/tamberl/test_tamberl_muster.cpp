// The pattern records, the editor with its history, and the pattern document,
// used together as the device uses them.
#include "TamberlEditor.h"
#include "TamberlFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using namespace tamberlseq;

namespace {

// Fed to the sanitiser and to addEvent to pin where a value that compares false with everything
// ends up.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Gives the bit pattern of a float, because == treats +0 and -0 as equal and so can't tell which
// one was stored.
std::uint32_t bits(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Searches the tracks of the current pattern one by one and gives nullptr for an unknown id. The
// pointer leads into the pattern that is current now, so look the event up again after an edit
// instead of keeping it.
const Event* ereignis(const Editor& ed, std::uint32_t id) {
  for (const Track& tr : ed.current->tracks)
    for (const Event& e : tr.events)
      if (e.id == id) return &e;
  return nullptr;
}

// The exact text a save must produce, including the final newline. An event without values has no
// "x", and an "x" lists only what differs from the default. 0.550000012 is 0.55f written with nine
// digits.
const std::string kBeispiel =
    "{\"format\":\"qiv-tamberl-seq\",\"version\":1,\"globalLen\":8,\"nextId\":3,\"tracks\":[{"
    "\"loopLen\":4,\"events\":[{\"id\":1,\"t\":0,\"vel\":1,\"place\":0.5,\"seed\":77},{\"id\":2,"
    "\"t\":1.5,\"vel\":0.550000012,\"place\":0.5,\"seed\":78,\"x\":{\"tn\":2,\"ra\":3}}]},{"
    "\"loopLen\":4,\"events\":[]},{\"loopLen\":4,\"events\":[]},{\"loopLen\":4,\"events\":[]},{"
    "\"loopLen\":4,\"events\":[]}]}\n";

// A document of five tracks; `erste` is the first track's events array body.
std::string dokument(const std::string& erste, const std::string& kopf = "\"nextId\":100") {
  // `kopf` stands where nextId belongs, so a case can swap in a bad one. With the default of 100,
  // event ids up to 99 are accepted.
  std::string s = "{\"format\":\"qiv-tamberl-seq\",\"globalLen\":4," + kopf +
                  ",\"tracks\":[{\"loopLen\":4,\"events\":[" + erste + "]}";
  // Four empty tracks after the first make the five that a load needs.
  for (int k = 0; k < 4; ++k) s += ",{\"loopLen\":4,\"events\":[]}";
  return s + "]}";
}

// ---- model -------------------------------------------------------------

TEST(TamberlMuster, SanitiseTable) {
  // Out-of-range values go to the nearest limit: tn 30 becomes 24, rt 2 becomes 8, ra 0 becomes 1.
  // The limit in wb depends on the index: entry 0 stops at 12, entry 5 at 1.
  HitVals v;
  v.tn = 30;
  v.ra = 0;
  v.rt = 2;
  v.sk = 100;
  v.sw = 5;
  v.wb[0] = 20;
  v.wb[3] = -0.5f;
  // Larger than a signed 32-bit integer can hold; it must come through unchanged, since ws has no
  // narrower range.
  v.ws = 4000000000u;
  v.wb[5] = 3;
  v.rd = 2;
  // lk is a flag, so a negative number counts as set and becomes 1; a plain clamp would have made
  // it 0.
  v.lk = -7;
  v.ch = 1.5f;
  hitValsSanitize(v);
  EXPECT_EQ(v.tn, 24.0f);
  EXPECT_EQ(v.ra, 1);
  EXPECT_EQ(v.rt, 8.0f);
  EXPECT_EQ(v.sk, 63);
  EXPECT_EQ(v.sw, 1);
  EXPECT_EQ(v.lk, 1);
  EXPECT_EQ(v.wb[0], 12.0f);
  EXPECT_EQ(bits(v.wb[3]), 0u); // +0, not -0
  EXPECT_EQ(v.wb[5], 1.0f);
  EXPECT_EQ(v.rd, 0.9f);
  EXPECT_EQ(v.ch, 1.0f);
  EXPECT_EQ(v.ws, 4000000000u);

  // NaN goes to the lower limit of its field, which need not be zero: -24 for tn, 8 for rt, -1 for
  // bd.
  HitVals n;
  n.tn = kNaN;
  n.ch = kNaN;
  n.rt = kNaN;
  n.bd = kNaN;
  n.wb[2] = kNaN;
  hitValsSanitize(n);
  EXPECT_EQ(n.tn, -24.0f);
  EXPECT_EQ(n.ch, 0.0f);
  EXPECT_EQ(n.rt, 8.0f);
  EXPECT_EQ(n.bd, -1.0f);
  EXPECT_EQ(n.wb[2], 0.0f);
}

TEST(TamberlMuster, DefaultAndPlain) {
  HitVals v;
  EXPECT_TRUE(hitValsDefault(v));
  EXPECT_TRUE(hitValsPlain(v));
  // The two tests differ on negative zero: it isn't the default record, since the sign counts
  // there, yet it changes nothing in the hit and so stays plain.
  v.tn = -0.0f;
  EXPECT_FALSE(hitValsDefault(v));
  EXPECT_TRUE(hitValsPlain(v));
  // These fields have no effect while ra and the others keep their defaults, so the record is
  // plain although it isn't the default one.
  HitVals r;
  r.rt = 120;
  r.rd = 0.5f;
  r.lk = 1;
  r.ws = 9;
  EXPECT_TRUE(hitValsPlain(r));
  const auto nichtSchlicht = [](HitVals h) { return !hitValsPlain(h); };
  HitVals a;
  a.ch = 0.5f;
  EXPECT_TRUE(nichtSchlicht(a));
  HitVals b;
  // 0 is a real setting for sk; its unset value is -1.
  b.sk = 0;
  EXPECT_TRUE(nichtSchlicht(b));
  HitVals c;
  c.wb[11] = 0.1f;
  EXPECT_TRUE(nichtSchlicht(c));
  HitVals d;
  d.ra = 2;
  EXPECT_TRUE(nichtSchlicht(d));
}

TEST(TamberlMuster, MarginsOrderIdentityAndSharing) {
  Editor ed;
  const auto a = ed.addEvent(0, 0.0, 1, 0.5f, 0);
  const auto b = ed.addEvent(1, 1.0, 1, 0.5f, 0);
  // Three strikes 100 ms apart end two gaps after the first, and the jitter of 10 can push the
  // last one later: 2 * 100 + 10 = 210. The lead margin comes from fl alone, here 30, and each
  // margin is taken over all tracks.
  HitVals r;
  r.ra = 3;
  r.rt = 100;
  r.jt = 10;
  HitVals f;
  f.fl = 30;
  ASSERT_TRUE(ed.setVals(a, &r));
  ASSERT_TRUE(ed.setVals(b, &f));
  EXPECT_EQ(ed.current->maxTailMs, 210.0);
  EXPECT_EQ(ed.current->maxLeadMs, 30.0);

  // Values that change nothing leave the margins at 0.
  Editor e2;
  const auto c = e2.addEvent(2, 0.0, 1, 0.5f, 0);
  // The record is stored, since it differs from the default, but with a single strike the spacing
  // rt has no gap to fill.
  HitVals nur;
  nur.rt = 200;
  nur.rd = 0.5f;
  ASSERT_TRUE(e2.setVals(c, &nur));
  EXPECT_EQ(e2.current->maxTailMs, 0.0);
  EXPECT_EQ(e2.current->maxLeadMs, 0.0);

  // Equal times order by id.
  Pattern p;
  // The events go in as 7, 3, 9 and must come out as 9, 3, 7: time 0.5 first, then the tie at 1.0
  // by id. The order of insertion must not decide a tie.
  Track& t = p.tracks[0];
  t.events.push_back(Event{1.0, 1, 0.5f, 1, 7, nullptr});
  t.events.push_back(Event{1.0, 1, 0.5f, 1, 3, nullptr});
  t.events.push_back(Event{0.5, 1, 0.5f, 1, 9, nullptr});
  detail::sortTrack(t);
  EXPECT_EQ(t.events[0].id, 9u);
  EXPECT_EQ(t.events[1].id, 3u);
  EXPECT_EQ(t.events[2].id, 7u);

  // Identity: margins ignored, equal records in separate objects count,
  // null against a default-equal record does not.
  Pattern q = p;
  q.maxLeadMs = 99;
  EXPECT_TRUE(identical(p, q));
  p.tracks[0].events[0].x = std::make_shared<const HitVals>(r);
  q.tracks[0].events[0].x = std::make_shared<const HitVals>(r);
  EXPECT_TRUE(identical(p, q));
  // The same event in p still has a null x. The loader and the editor store a default record as
  // null, so identical() has no need to treat the two as equal.
  q.tracks[0].events[1].x = std::make_shared<const HitVals>();
  EXPECT_FALSE(identical(p, q));

  // A copy shares the values; replacing x in the copy leaves the source.
  Pattern kopie = p;
  EXPECT_EQ(kopie.tracks[0].events[0].x.get(), p.tracks[0].events[0].x.get());
  kopie.tracks[0].events[0].x = std::make_shared<const HitVals>(f);
  EXPECT_EQ(*p.tracks[0].events[0].x, r);
}

// ---- editor ------------------------------------------------------------

TEST(TamberlEditor, AddEventTable) {
  Editor ed;
  // A fresh track is 4 long and times wrap into the range from 0 up to but not including 4: -0.5
  // gives 3.5, 9 gives 1, and 4 itself gives 0.
  struct Fall {
    double t;
    double erwartet;
  } faelle[] = {{-0.5, 3.5}, {9, 1}, {4, 0}, {2.25, 2.25}, {-8, 0}};
  for (const auto& f : faelle) {
    const auto id = ed.addEvent(0, f.t, 1, 0.5f, 5);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(ereignis(ed, id)->t, f.erwartet) << f.t;
  }
  // A refused add returns 0 and must use up neither an id nor an undo step.
  const auto vorher = ed.current->nextId;
  const auto undos = ed.undoStack.size();
  EXPECT_EQ(ed.addEvent(5, 0, 1, 0.5f, 0), 0u);
  EXPECT_EQ(ed.addEvent(-1, 0, 1, 0.5f, 0), 0u);
  EXPECT_EQ(ed.addEvent(0, kInf, 1, 0.5f, 0), 0u);
  EXPECT_EQ(ed.addEvent(0, std::nan(""), 1, 0.5f, 0), 0u);
  EXPECT_EQ(ed.current->nextId, vorher);
  EXPECT_EQ(ed.undoStack.size(), undos);

  // Unlike a bad time or track, a velocity or place out of range doesn't refuse the event; it is
  // clamped to 0..1, and a NaN velocity becomes 0.
  const auto id = ed.addEvent(1, 0, 1.5f, -1, 0);
  EXPECT_EQ(ereignis(ed, id)->vel, 1.0f);
  EXPECT_EQ(ereignis(ed, id)->place, 0.0f);
  const auto n = ed.addEvent(1, 0, kNaN, kNaN, 0);
  EXPECT_EQ(ereignis(ed, n)->vel, 0.0f);

  // Default seed of id 1, never 0; a given seed is kept.
  Editor neu;
  EXPECT_EQ(neu.addEvent(0, 0, 1, 0.5f, 0), 1u);
  // The hash is worked out here step by step instead of through defaultSeed(), so a changed
  // constant or shift there makes the test fail. Unsigned arithmetic wraps, which the hash relies
  // on.
  std::uint32_t h = 1u * 0x9E3779B1u + 0x9E37A9F2u;
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  EXPECT_EQ(ereignis(neu, 1)->seed, h);
  EXPECT_NE(h, 0u);
  EXPECT_EQ(ereignis(neu, neu.addEvent(0, 0, 1, 0.5f, 77))->seed, 77u);
  // In addEvent a seed of 0 asks for the default one, so the default must not be 0 itself.
  for (std::uint32_t i = 0; i < 100000; ++i) ASSERT_NE(defaultSeed(i), 0u);

  // A full track refuses, and so does a move onto it; within it a move works.
  Editor voll;
  // 2048 events is the most a track holds. The times run to 2.047, inside the loop of 4, so none
  // of them wraps.
  for (int i = 0; i < 2048; ++i) ASSERT_NE(voll.addEvent(2, i * 0.001, 1, 0.5f, 1), 0u);
  const auto vn = voll.current->nextId;
  EXPECT_EQ(voll.addEvent(2, 0, 1, 0.5f, 0), 0u);
  EXPECT_EQ(voll.current->nextId, vn);
  const auto anderes = voll.addEvent(3, 0, 1, 0.5f, 0);
  EXPECT_FALSE(voll.moveEvent(anderes, 1.0, 2));
  // Id 1 already lies on the full track 2, so moving it there doesn't raise the count. A track of
  // -1 leaves the event on its own track.
  EXPECT_TRUE(voll.moveEvent(1, 3.0, 2));
  EXPECT_TRUE(voll.moveEvent(1, 3.5, -1));
}

TEST(TamberlEditor, MoveNudgeAndValues) {
  Editor ed;
  const auto id = ed.addEvent(0, 3.5, 0.5f, 0.5f, 9);
  // 3.5 + 1.0 = 4.5 wraps at the loop length of 4 to 0.5.
  ASSERT_TRUE(ed.nudgeEvent(id, 1.0));
  EXPECT_EQ(ereignis(ed, id)->t, 0.5);
  EXPECT_FALSE(ed.nudgeEvent(id, kInf));
  EXPECT_FALSE(ed.nudgeEvent(999, 1.0));
  // Track 3 is shortened first so that the move has to fit the time into a loop of 2: 5.0 - 2 * 2
  // = 1.0. The event keeps its id and seed on the new track.
  ASSERT_TRUE(ed.setLoopLen(3, 2.0));
  ASSERT_TRUE(ed.moveEvent(id, 5.0, 3));
  EXPECT_EQ(ed.current->tracks[3].events.size(), 1u);
  EXPECT_EQ(ereignis(ed, id)->t, 1.0);
  EXPECT_EQ(ereignis(ed, id)->seed, 9u);
  EXPECT_FALSE(ed.moveEvent(id, 1.0, 5));

  // setVelocity with the same value still commits and empties redo.
  ASSERT_TRUE(ed.undo());
  ASSERT_FALSE(ed.redoStack.empty());
  const auto undos = ed.undoStack.size();
  EXPECT_TRUE(ed.setVelocity(id, ereignis(ed, id)->vel));
  EXPECT_EQ(ed.undoStack.size(), undos + 1);
  EXPECT_TRUE(ed.redoStack.empty());

  // Values: default on none refused; default on some removes; same after
  // sanitising refused.
  HitVals d;
  // The event has no values yet, so a default record or null would change nothing and returns
  // false.
  EXPECT_FALSE(ed.setVals(id, &d));
  EXPECT_FALSE(ed.setVals(id, nullptr));
  HitVals v;
  v.tn = 30;
  ASSERT_TRUE(ed.setVals(id, &v));
  EXPECT_EQ(ereignis(ed, id)->x->tn, 24.0f);
  // 30 was stored as 24, so 24 is no change. The comparison has to use the sanitised record, or
  // repeating an edit would add empty undo steps.
  HitVals v2;
  v2.tn = 24;
  EXPECT_FALSE(ed.setVals(id, &v2));
  // Setting defaults drops the record altogether, so x is null again and not a pointer to a
  // default record.
  EXPECT_TRUE(ed.setVals(id, &d));
  EXPECT_EQ(ereignis(ed, id)->x, nullptr);

  EXPECT_TRUE(ed.removeEvent(id));
  EXPECT_FALSE(ed.removeEvent(id));

  // 0 is a length of its own, and negative input ends there. Any positive length is raised to at
  // least 0.25, so 0.1 doesn't fall to 0. NaN is refused, not clamped.
  EXPECT_TRUE(ed.setGlobalLen(-3));
  EXPECT_EQ(ed.current->globalLen, 0.0);
  EXPECT_TRUE(ed.setGlobalLen(0.1));
  EXPECT_EQ(ed.current->globalLen, 0.25);
  EXPECT_FALSE(ed.setGlobalLen(std::nan("")));
  // 256 is the longest loop; a larger request is clamped and still counts as an edit.
  EXPECT_TRUE(ed.setLoopLen(0, 1000));
  EXPECT_EQ(ed.current->tracks[0].loopLen, 256.0);
  EXPECT_FALSE(ed.setLoopLen(5, 4));
}

TEST(TamberlEditor, DoubleHalveClear) {
  Editor ed;
  ASSERT_EQ(ed.addEvent(0, 0, 1, 0.5f, 11), 1u);
  ASSERT_EQ(ed.addEvent(0, 3, 1, 0.5f, 12), 2u);
  HitVals v;
  v.ra = 2;
  ASSERT_TRUE(ed.setVals(2, &v));
  ASSERT_TRUE(ed.doubleTrack(0));
  // This reference leads into the current pattern, so the checks that use it come before the next
  // edit.
  const Track& t = ed.current->tracks[0];
  ASSERT_EQ(t.events.size(), 4u);
  // The copies sit one old loop length later, 0 + 4 and 3 + 4, and take the next free ids 3 and 4,
  // which leaves nextId at 5.
  const double zeiten[] = {0, 3, 4, 7};
  const std::uint32_t ids[] = {1, 2, 3, 4};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(t.events[i].t, zeiten[i]);
    EXPECT_EQ(t.events[i].id, ids[i]);
  }
  EXPECT_EQ(t.loopLen, 8.0);
  EXPECT_EQ(ed.current->nextId, 5u);
  // Original and copy share one record, which works because records are const and an edit replaces
  // the pointer. The seed, in contrast, is derived anew so that the copied hit isn't an exact
  // repeat.
  EXPECT_EQ(t.events[3].x.get(), t.events[1].x.get());
  EXPECT_EQ(t.events[2].seed, copiedSeed(11));
  EXPECT_NE(t.events[2].seed, 11u);

  // Doubling would give 400, above the limit of 256; it is refused, not cut short. The same goes
  // for 1025 events below, whose 2050 would pass 2048.
  ASSERT_TRUE(ed.setLoopLen(1, 200));
  EXPECT_FALSE(ed.doubleTrack(1));
  Editor gross;
  for (int i = 0; i < 1025; ++i) ASSERT_NE(gross.addEvent(0, i * 0.003, 1, 0.5f, 1), 0u);
  EXPECT_FALSE(gross.doubleTrack(0));

  // 1/32 halves to 1/64, the shortest loop allowed, so the second halving is refused.
  ASSERT_TRUE(ed.setLoopLen(2, 1.0 / 32));
  EXPECT_TRUE(ed.halveTrack(2));
  EXPECT_EQ(ed.current->tracks[2].loopLen, 1.0 / 64);
  EXPECT_FALSE(ed.halveTrack(2));
  // Halving the loop of 4 keeps times below 2, so the event at exactly 2.0 is dropped and the one
  // at 1.9 keeps its time.
  ed.addEvent(3, 2.0, 1, 0.5f, 0);
  ed.addEvent(3, 1.9, 1, 0.5f, 0);
  EXPECT_TRUE(ed.halveTrack(3));
  ASSERT_EQ(ed.current->tracks[3].events.size(), 1u);
  EXPECT_EQ(ed.current->tracks[3].events[0].t, 1.9);

  // Clearing a track that is already empty returns false and leaves no undo step.
  const auto undos = ed.undoStack.size();
  EXPECT_FALSE(ed.clearTrack(4));
  EXPECT_EQ(ed.undoStack.size(), undos);
  EXPECT_TRUE(ed.clearTrack(3));
  EXPECT_TRUE(ed.current->tracks[3].events.empty());
  EXPECT_FALSE(ed.clearTrack(7));
}

TEST(TamberlEditor, UndoRedoAndGroups) {
  Editor ed;
  EXPECT_FALSE(ed.undo());
  EXPECT_FALSE(ed.redo());
  // Holding the first pattern keeps it alive, so the pointer comparison below can't meet a new
  // pattern at a reused address.
  const auto leer = ed.current;
  // 1001 edits push the empty start and the lengths 1 to 1000. The history holds 1000 steps, so
  // the oldest, the empty start, drops out and undoing everything ends at length 1.
  for (int i = 0; i < 1001; ++i) ed.setGlobalLen(1 + i);
  EXPECT_EQ(ed.undoStack.size(), 1000u);
  while (ed.undo()) {
  }
  EXPECT_EQ(ed.current->globalLen, 1.0); // the empty start is gone
  EXPECT_NE(ed.current, leer);
  EXPECT_EQ(ed.redoStack.size(), 1000u);
  EXPECT_TRUE(ed.redo());
  EXPECT_EQ(ed.current->globalLen, 2.0);
  ed.setGlobalLen(77);
  EXPECT_TRUE(ed.redoStack.empty());

  Editor g;
  g.addEvent(0, 0, 1, 0.5f, 0);
  const auto vorher = g.current;
  const auto undos = g.undoStack.size();
  // The inner endGroup must not close the outer group: only when the depth returns to 0 do the
  // three edits become one undo step. Undo then brings back the very same pattern object, not an
  // equal copy.
  g.beginGroup();
  g.addEvent(0, 1, 1, 0.5f, 0);
  g.beginGroup();
  g.setGlobalLen(16);
  g.endGroup();
  g.setVelocity(1, 0.2f);
  g.endGroup();
  EXPECT_EQ(g.undoStack.size(), undos + 1);
  ASSERT_TRUE(g.undo());
  EXPECT_EQ(g.current, vorher);

  g.beginGroup();
  g.beginGroup();
  g.endGroup();
  EXPECT_EQ(g.groupDepth, 1);
  g.endGroup();
  // One endGroup too many is ignored; a depth below 0 would throw off the next group.
  g.endGroup();
  EXPECT_EQ(g.groupDepth, 0);
}

// ---- format ------------------------------------------------------------

TEST(TamberlFormat, ExampleRoundTripsByteForByte) {
  // Builds the example through the editor, so its ids 1 and 2 and nextId 3 come from the normal
  // counting.
  Editor ed;
  ed.setGlobalLen(8);
  ed.addEvent(0, 0, 1, 0.5f, 77);
  const auto id = ed.addEvent(0, 1.5, 0.55f, 0.5f, 78);
  HitVals v;
  v.tn = 2;
  v.ra = 3;
  ed.setVals(id, &v);
  EXPECT_EQ(ed.saveJson(), kBeispiel);

  Editor zwei;
  std::string fehler;
  ASSERT_TRUE(zwei.loadJson(kBeispiel, &fehler)) << fehler;
  EXPECT_EQ(zwei.saveJson(), kBeispiel);
  EXPECT_TRUE(identical(*zwei.current, *ed.current));
  // The margins aren't in the document, so the load must work them out from the events. With ra 3
  // and the other values at their defaults, the two gaps make 140.
  EXPECT_EQ(zwei.current->maxTailMs, 140.0);
}

TEST(TamberlFormat, NumberTexts) {
  // Doubles are written with up to 17 significant digits and floats with up to 9, enough to read
  // back the same value. Trailing zeros are dropped, so short values stay short.
  struct D {
    double v;
    const char* text;
  } ds[] = {{4, "4"}, {0.875, "0.875"}, {0.1, "0.10000000000000001"},
            {3.3333333333333335, "3.3333333333333335"}, {0.00001, "1.0000000000000001e-05"}};
  for (const auto& d : ds) {
    std::string s;
    putD(s, d.v);
    EXPECT_EQ(s, d.text);
  }
  struct F {
    // The minus sign of -0 is kept, since a default record is told apart by it.
    float v;
    const char* text;
  } fs[] = {{0.5f, "0.5"}, {1, "1"}, {0.55f, "0.550000012"}, {0.8f, "0.800000012"}, {-0.0f, "-0"}};
  for (const auto& f : fs) {
    std::string s;
    putF(s, f.v);
    EXPECT_EQ(s, f.text);
  }
}

TEST(TamberlFormat, ErrorTable) {
  // 32 nested arrays are still parsed and fail only because the root isn't an object; the 33rd
  // level stops the parser itself.
  std::string tief32(32, '['), tief33(33, '[');
  tief32 += std::string(32, ']');
  tief33 += std::string(33, ']');
  // Wraps the fields into a single event on the first track, in a document that is otherwise
  // valid.
  const auto ev = [](const std::string& rumpf) { return dokument("{" + rumpf + "}"); };
  // nextId must be plain digits that fit 32 bits: 3.0 and 4294967296 fail, while leading zeros
  // before 4294967295 pass. Event ids run from 1 to nextId - 1, so 100 fails with a nextId of 100.
  // Velocity and place are not clamped here as in the editor: 1.0000001 is an error. A time past
  // the loop end, such as 99 in a loop of 4, loads.
  struct Fall {
    std::string text;
    // Checks run in document order and the first failure is reported, so a bad first track wins
    // over the numbers standing in for the others. Entries after the fifth track are ignored,
    // whatever their type. wb may have fewer than 12 entries but not 13.
    const char* fehler; // nullptr: loads
  } faelle[] = {
      {"", "JSON: unexpected end"},
      {"  \n", "JSON: unexpected end"},
      {"{format:1}", "JSON: key"},
      {"{\"format\" 1}", "JSON: colon"},
      {"{\"a\":1 \"b\"}", "JSON: object"},
      {"[1 2]", "JSON: array"},
      {"{\"a\":\"abc", "JSON: string"},
      {"{\"a\":tru}", "JSON: value"},
      {"[]", "JSON: kein Objekt"},
      {tief32, "JSON: kein Objekt"},
      {tief33, "JSON: too deep"},
      {"{\"format\":\"qiv-tamberl-seqX\"}", "falsches Format"},
      {"{\"globalLen\":4}", "falsches Format"},
      {dokument(""), nullptr},
      {"{\"format\":\"qiv-tamberl-seq\",\"globalLen\":0.2}", "globalLen"},
      {"{\"format\":\"qiv-tamberl-seq\",\"globalLen\":-1}", "globalLen"},
      {dokument("", "\"nextId\":3.0"), "nextId"},
      {dokument("", "\"nextId\":-1"), "nextId"},
      {dokument("", "\"nextId\":4294967296"), "nextId"},
      {dokument("", "\"nextId\":0004294967295"), nullptr},
      {"{\"format\":\"qiv-tamberl-seq\",\"globalLen\":0,\"nextId\":1,\"tracks\":[1,2,3,4]}", "tracks"},
      {"{\"format\":\"qiv-tamberl-seq\",\"globalLen\":0.25,\"nextId\":1,\"tracks\":[{\"loopLen\":0.015625,\"events\":[]},{\"loopLen\":256,\"events\":[]},{\"loopLen\":4,\"events\":[]},{\"loopLen\":4,\"events\":[]},{\"loopLen\":4,\"events\":[]},1,\"x\",[]]}", nullptr},
      {"{\"format\":\"qiv-tamberl-seq\",\"globalLen\":4,\"nextId\":1,\"tracks\":[{\"loopLen\":0.01,\"events\":[]},1,1,1,1]}", "loopLen"},
      {"{\"format\":\"qiv-tamberl-seq\",\"globalLen\":4,\"nextId\":1,\"tracks\":[{\"loopLen\":4,\"events\":{}},1,1,1,1]}", "events"},
      {ev("\"id\":1,\"t\":0,\"vel\":1,\"place\":0.5"), "event"},
      {dokument("3"), "event"},
      {ev("\"id\":0,\"t\":0,\"vel\":1,\"place\":0.5,\"seed\":1"), "event id"},
      {ev("\"id\":100,\"t\":0,\"vel\":1,\"place\":0.5,\"seed\":1"), "event id"},
      {dokument("{\"id\":5,\"t\":0,\"vel\":1,\"place\":0.5,\"seed\":1},{\"id\":5,\"t\":1,\"vel\":1,\"place\":0.5,\"seed\":1}"), "event id"},
      {ev("\"id\":1,\"t\":0,\"vel\":1.0000001,\"place\":0.5,\"seed\":1"), "event Bereich"},
      {ev("\"id\":1,\"t\":-0.5,\"vel\":1,\"place\":0.5,\"seed\":1"), "event Bereich"},
      {ev("\"id\":1,\"t\":99,\"vel\":1,\"place\":0.5,\"seed\":1"), nullptr},
      {ev("\"id\":1,\"t\":1e999,\"vel\":1,\"place\":0.5,\"seed\":1"), "event"},
      {ev("\"id\":1,\"t\":0,\"vel\":1,\"place\":0.5,\"seed\":1,\"x\":[]"), "event x"},
      {ev("\"id\":1,\"t\":0,\"vel\":1,\"place\":0.5,\"seed\":1,\"x\":{\"ra\":\"3\"}"), "event x Werte"},
      {ev("\"id\":1,\"t\":0,\"vel\":1,\"place\":0.5,\"seed\":1,\"x\":{\"wb\":[0,0,0,0,0,0,0,0,0,0,0,0,0]}"), "event x Werte"},
      {ev("\"id\":1,\"t\":0,\"vel\":1,\"place\":0.5,\"seed\":1,\"x\":{\"wb\":[1,0.5]}"), nullptr},
  };
  for (const auto& f : faelle) {
    Editor ed;
    // The marker shows that a successful load leaves the caller's error text alone.
    std::string fehler = "unberuehrt";
    const bool ok = ed.loadJson(f.text, &fehler);
    if (f.fehler) {
      EXPECT_FALSE(ok) << f.text;
      EXPECT_EQ(fehler, f.fehler) << f.text;
    } else {
      EXPECT_TRUE(ok) << f.text << " -> " << fehler;
      EXPECT_EQ(fehler, "unberuehrt");
    }
  }
  // Two tracks sharing an id.
  std::string zwei = "{\"format\":\"qiv-tamberl-seq\",\"globalLen\":4,\"nextId\":9,\"tracks\":["
                     "{\"loopLen\":4,\"events\":[{\"id\":2,\"t\":0,\"vel\":1,\"place\":0.5,\"seed\":1}]},"
                     "{\"loopLen\":4,\"events\":[{\"id\":2,\"t\":0,\"vel\":1,\"place\":0.5,\"seed\":1}]},"
                     "{\"loopLen\":4,\"events\":[]},{\"loopLen\":4,\"events\":[]},{\"loopLen\":4,\"events\":[]}]}";
  // Both tracks use id 2. Ids must be unique over the whole pattern, since the editor finds an
  // event by its id alone.
  Editor ed;
  std::string fehler;
  EXPECT_FALSE(ed.loadJson(zwei, &fehler));
  EXPECT_EQ(fehler, "event id");
  // The caller may pass no place for the error text.
  EXPECT_FALSE(ed.loadJson("", nullptr));
}

TEST(TamberlFormat, ValuesOnLoad) {
  Editor ed;
  std::string fehler;
  // Values inside "x" are sanitised, unlike the event's own fields: tn 30 becomes 24, ra 2.9 is
  // cut to 2, and sk -5.5 ends at its unset value -1.
  ASSERT_TRUE(ed.loadJson(dokument("{\"id\":2,\"t\":1,\"vel\":1,\"place\":0.5,\"seed\":1,\"x\":{\"tn\":30,\"ra\":2.9,\"sk\":-5.5}},"
                                   "{\"id\":1,\"t\":1,\"vel\":1,\"place\":0.5,\"seed\":1,\"x\":{\"ch\":1,\"sk\":-1}}"),
                          &fehler))
      << fehler;
  const Track& t = ed.current->tracks[0];
  ASSERT_EQ(t.events.size(), 2u);
  EXPECT_EQ(t.events[0].id, 1u); // sorted by id at equal time
  // ch 1 and sk -1 are both defaults, so the record is dropped and the save below writes no "x"
  // for this event.
  EXPECT_EQ(t.events[0].x, nullptr);
  ASSERT_NE(t.events[1].x, nullptr);
  EXPECT_EQ(t.events[1].x->tn, 24.0f);
  EXPECT_EQ(t.events[1].x->ra, 2);
  EXPECT_EQ(t.events[1].x->sk, -1);
  const std::string s = ed.saveJson();
  EXPECT_NE(s.find("{\"id\":1,\"t\":1,\"vel\":1,\"place\":0.5,\"seed\":1}"), std::string::npos) << s;
  // sk is back at its default and so is left out, although the loaded text named it.
  EXPECT_NE(s.find("\"x\":{\"tn\":24,\"ra\":2}"), std::string::npos) << s;

  // A backslash before a letter is that letter, so the key matches.
  Editor b;
  ASSERT_TRUE(b.loadJson(dokument("{\"id\":1,\"t\":0,\"vel\":1,\"place\":0.5,\"seed\":1,\"\\x\":{\"tn\":1}}"), &fehler));
  ASSERT_NE(b.current->tracks[0].events[0].x, nullptr);
  EXPECT_EQ(b.current->tracks[0].events[0].x->tn, 1.0f);
}

TEST(TamberlFormat, SaveLoadIsBitExactAndFailedLoadChangesNothing) {
  Editor ed;
  // A fixed nonzero start gives the same numbers on each run; this generator would stay at 0
  // forever if started there.
  std::uint32_t z = 12345;
  auto zufall = [&z] {
    z ^= z << 13;
    z ^= z >> 17;
    z ^= z << 5;
    return z;
  };
  // Lengths and times are chosen to have no short decimal form, so a lost digit in the text shows
  // up as a difference.
  for (int k = 0; k < 5; ++k) ed.setLoopLen(k, 0.1 + k * 1.37);
  ed.setGlobalLen(10.0 / 3.0);
  for (int i = 0; i < 200; ++i) {
    // The order in which the arguments draw their numbers is left to the compiler. That does no
    // harm, because the test compares the pattern only with its own reloaded copy.
    const auto id = ed.addEvent(i % 5, (zufall() % 100000) * 1e-4 / 3.0, float(zufall() % 1000) / 999.0f,
                                float(zufall() % 997) / 996.0f, 0);
    HitVals v;
    // The cast to int comes before the subtraction, which would otherwise wrap for draws below
    // 2400. The result stays within about 23.93 either way and rd below 0.9, so sanitising leaves
    // both as drawn.
    v.tn = float(int(zufall() % 4801) - 2400) / 100.3f;
    v.rd = float(zufall() % 90) / 99.1f;
    v.wb[4] = 1.0f / 3.0f;
    v.ws = zufall();
    if (i % 3 == 0) ed.setVals(id, &v);
  }
  const std::string s = ed.saveJson();
  Editor zwei;
  std::string fehler;
  ASSERT_TRUE(zwei.loadJson(s, &fehler)) << fehler;
  EXPECT_TRUE(identical(*ed.current, *zwei.current));
  EXPECT_EQ(zwei.saveJson(), s);

  const auto undos = zwei.undoStack.size();
  const auto aktuell = zwei.current;
  // These fail at different depths: no text, wrong format, wrong root, and a valid head with too
  // few tracks. None may leave a half-loaded pattern behind.
  for (const char* schlecht : {"", "{\"format\":\"x\"}", "[1]", "{\"format\":\"qiv-tamberl-seq\",\"globalLen\":4,\"nextId\":1,\"tracks\":[]}"}) {
    EXPECT_FALSE(zwei.loadJson(schlecht, &fehler));
    EXPECT_EQ(zwei.saveJson(), s);
    EXPECT_EQ(zwei.undoStack.size(), undos);
    EXPECT_EQ(zwei.current, aktuell);
    // live holds the address of the current pattern, so it must still point at the same object
    // after a refused load.
    EXPECT_EQ(zwei.live.load(), aktuell.get());
  }
  // A load is one undo step.
  ASSERT_TRUE(zwei.undo());
  EXPECT_TRUE(identical(*zwei.current, Pattern{}));
}

} // namespace
