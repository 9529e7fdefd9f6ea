/*
 * Turns a pattern into its JSON text and reads such text back. Saving writes the current pattern
 * straight into one string through putD, putF and putU. Loading runs in two stages: JP builds a
 * tree of JV nodes in which numbers stay text, then numD, numF and numU convert each number as its
 * field requires. The loaded pattern is built apart from the current one and handed to commit only
 * when the whole document has passed, so a refused document leaves the current pattern as it was.
 */
#include "TamberlFormat.h"

#include "TamberlEditor.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_set>

namespace tamberlseq {

// Linear search that stops at the first match. The pointer leads into glieder and lasts only until
// that vector changes.
const JV* JV::get(const std::string& key) const {
  for (const auto& g : glieder)
    if (g.first == key) return &g.second;
  return nullptr;
}

// Keeps the first message only, and returns false so that a caller can pass the failure on in one
// statement.
bool JP::fail(const char* message) {
  if (meldung.empty()) meldung = message;
  return false;
}

void JP::leer() {
  while (pos < ende && (*pos == ' ' || *pos == '\t' || *pos == '\n' || *pos == '\r')) ++pos;
}

// The caller has checked that pos is on the quote. Characters are appended, so s has to arrive
// empty. A quote behind a backslash does not end the string.
bool JP::zeichenkette(std::string& s) {
  ++pos; // the opening quote
  for (;;) {
    if (pos >= ende) return fail("string");
    const char c = *pos++;
    if (c == '"') return true;
    if (c == '\\') {
      if (pos >= ende) return fail("string");
      s.push_back(*pos++);
    } else {
      s.push_back(c);
    }
  }
}

namespace {

// Counts one open value for as long as it lives, so value() gives its level back on every return,
// failed ones included.
struct Tiefe {
  int& t;
  explicit Tiefe(int& t) : t(t) { ++t; }
  ~Tiefe() { --t; }
};

// Tells only which characters can belong to a number, not whether they form one: 1-2 is collected
// whole and refused later by liesGleit, which stops before the end of that text.
bool istZahlzeichen(char c) {
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

} // namespace

// Recursive descent that leaves pos just behind the value read. v has to be fresh, since text and
// members are appended to it.
bool JP::value(JV& v) {
  leer();
  if (pos >= ende) return fail("unexpected end");
  // Bounds the recursion and with it the stack: level 32 is the last accepted. A pattern document
  // needs 8, from the root object down to a number in a wobble list.
  if (tiefe >= kTiefe) return fail("too deep");
  Tiefe offen(tiefe);
  const char c = *pos;
  if (c == '[') {
    ++pos;
    v.art = JV::Art::feld;
    leer();
    if (pos < ende && *pos == ']') {
      ++pos;
      return true;
    }
    for (;;) {
      // The child is parsed in place; its reference stays valid because the recursion grows only
      // the child's own vectors. After a comma a value is required, so [1,] fails.
      v.elemente.emplace_back();
      if (!value(v.elemente.back())) return false;
      leer();
      if (pos >= ende) return fail("array");
      const char d = *pos++;
      if (d == ']') return true;
      if (d != ',') return fail("array");
    }
  }
  if (c == '{') {
    ++pos;
    v.art = JV::Art::objekt;
    leer();
    if (pos < ende && *pos == '}') {
      ++pos;
      return true;
    }
    for (;;) {
      leer();
      // Also reached after a comma, so a trailing comma before the closing brace is refused.
      if (pos >= ende || *pos != '"') return fail("key");
      std::string key;
      if (!zeichenkette(key)) return false;
      leer();
      if (pos >= ende || *pos != ':') return fail("colon");
      ++pos;
      v.glieder.emplace_back(std::move(key), JV{});
      if (!value(v.glieder.back().second)) return false;
      leer();
      if (pos >= ende) return fail("object");
      const char d = *pos++;
      if (d == '}') return true;
      if (d != ',') return fail("object");
    }
  }
  if (c == '"') {
    v.art = JV::Art::text;
    return zeichenkette(v.text);
  }
  if (c == '-' || (c >= '0' && c <= '9')) {
    const char* a = pos;
    ++pos;
    while (pos < ende && istZahlzeichen(*pos)) ++pos;
    v.art = JV::Art::zahl;
    // Stays unconverted because only the later reader knows whether the field is a double, a float
    // or an unsigned number.
    v.text.assign(a, pos);
    return true;
  }
  // The remaining length is tested before each memcmp so that no comparison reads past ende.
  const std::size_t rest = std::size_t(ende - pos);
  if (rest >= 4 && std::memcmp(pos, "true", 4) == 0) {
    pos += 4;
    v.art = JV::Art::wahr;
    return true;
  }
  if (rest >= 5 && std::memcmp(pos, "false", 5) == 0) {
    pos += 5;
    v.art = JV::Art::wahr;
    return true;
  }
  if (rest >= 4 && std::memcmp(pos, "null", 4) == 0) {
    pos += 4;
    v.art = JV::Art::null;
    return true;
  }
  return fail("value");
}

namespace {

// from_chars reads in the classic locale, skips no whitespace and takes no
// leading '+', which a number's text cannot start with anyway.
template <typename T> bool liesGleit(const JV* v, T& out) {
  // A null pointer counts as unreadable, so the result of get() can be passed straight in.
  if (!v || v->art != JV::Art::zahl || v->text.empty()) return false;
  const char* a = v->text.data();
  const char* e = a + v->text.size();
  T x{};
  const auto r = std::from_chars(a, e, x, std::chars_format::general);
  // The whole text has to be used up, and a value too large for T is refused: 1e39 reads as a
  // double but not as a float. Until these checks pass, out keeps its old value.
  if (r.ec != std::errc() || r.ptr != e || !std::isfinite(x)) return false;
  out = x;
  return true;
}

} // namespace

bool numD(const JV* v, double& out) { return liesGleit(v, out); }
bool numF(const JV* v, float& out) { return liesGleit(v, out); }

// Takes digits only, so a sign, a point or an exponent is refused, even in 1e3.
bool numU(const JV* v, std::uint32_t& out) {
  if (!v || v->art != JV::Art::zahl || v->text.empty()) return false;
  std::uint64_t x = 0;
  for (char c : v->text) {
    if (c < '0' || c > '9') return false;
    x = x * 10 + std::uint64_t(c - '0');
    // Testing after every digit keeps x below 2^32 before the next multiplication, so x cannot
    // wrap however long the text is. 4294967295 passes, 4294967296 does not.
    if (x > 0xFFFFFFFFull) return false;
  }
  out = std::uint32_t(x);
  return true;
}

namespace {

struct FeldF {
  const char* key;
  float HitVals::*feld;
};
struct FeldI {
  const char* key;
  std::int32_t HitVals::*feld;
};

bool liesGanz(const JV* v, std::int32_t& out) {
  float f;
  if (!numF(v, f)) return false;
  // Clamped before the cast, because converting a float outside the int32 range is undefined.
  // hitValsSanitize narrows the value to its field's range later.
  if (f < -1000000.0f) f = -1000000.0f;
  if (f > 1000000.0f) f = 1000000.0f;
  out = std::int32_t(f); // truncates toward zero
  return true;
}

template <typename T> bool gleicheBits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

} // namespace

// A missing key keeps the value v came with, and an unknown key is ignored. A member that does not
// read leaves v partly filled, so callers drop it. Out of range is no error: tn 30 ends as 24.
bool parseVals(const JV& o, HitVals& v) {
  static const FeldF vorn[] = {{"tn", &HitVals::tn}, {"bd", &HitVals::bd}, {"ht", &HitVals::ht},
                               {"mt", &HitVals::mt}, {"sn", &HitVals::sn}, {"fm", &HitVals::fm},
                               {"dc", &HitVals::dc}, {"pn", &HitVals::pn}, {"bl", &HitVals::bl},
                               {"sp", &HitVals::sp}, {"ch", &HitVals::ch}};
  for (const auto& f : vorn)
    if (const JV* m = o.get(f.key))
      if (!numF(m, v.*f.feld)) return false;
  if (const JV* m = o.get("ra"))
    if (!liesGanz(m, v.ra)) return false;
  static const FeldF mitte[] = {{"rt", &HitVals::rt}, {"rd", &HitVals::rd}, {"fl", &HitVals::fl},
                                {"jt", &HitVals::jt}};
  for (const auto& f : mitte)
    if (const JV* m = o.get(f.key))
      if (!numF(m, v.*f.feld)) return false;
  static const FeldI ganz[] = {{"sk", &HitVals::sk}, {"sw", &HitVals::sw}, {"lk", &HitVals::lk}};
  for (const auto& f : ganz)
    if (const JV* m = o.get(f.key))
      if (!liesGanz(m, v.*f.feld)) return false;
  if (const JV* m = o.get("ws"))
    if (!numU(m, v.ws)) return false;
  if (const JV* m = o.get("wb")) {
    // A shorter list is accepted and leaves the remaining entries as they were; a longer one would
    // run past the array.
    if (m->art != JV::Art::feld || m->elemente.size() > v.wb.size()) return false;
    for (std::size_t i = 0; i < m->elemente.size(); ++i)
      if (!numF(&m->elemente[i], v.wb[i])) return false;
  }
  hitValsSanitize(v);
  return true;
}

namespace {

template <typename T> void putG(std::string& s, T v, int stellen) {
  char buf[40];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, stellen);
  s.append(buf, r.ptr);
}

} // namespace

void putD(std::string& s, double v) { putG(s, v, 17); }
void putF(std::string& s, float v) { putG(s, v, 9); }
void putU(std::string& s, std::uint64_t v) { s += std::to_string(v); }

void putVals(std::string& s, const HitVals& v) {
  const HitVals d{};
  bool erstes = true;
  auto key = [&](const char* k) {
    if (!erstes) s += ',';
    erstes = false;
    s += '"';
    s += k;
    s += "\":";
  };
  auto f = [&](const char* k, float HitVals::*m) {
    // Comparing bits means that -0.0 is written too and survives the round trip. A key left out
    // comes back because loadJson starts from a default record.
    if (gleicheBits(v.*m, d.*m)) return;
    key(k);
    putF(s, v.*m);
  };
  auto i = [&](const char* k, std::int32_t HitVals::*m) {
    if (v.*m == d.*m) return;
    key(k);
    s += std::to_string(v.*m);
  };
  f("tn", &HitVals::tn);
  f("bd", &HitVals::bd);
  f("ht", &HitVals::ht);
  f("mt", &HitVals::mt);
  f("sn", &HitVals::sn);
  f("fm", &HitVals::fm);
  f("dc", &HitVals::dc);
  f("pn", &HitVals::pn);
  f("bl", &HitVals::bl);
  f("sp", &HitVals::sp);
  f("ch", &HitVals::ch);
  i("ra", &HitVals::ra);
  f("rt", &HitVals::rt);
  f("rd", &HitVals::rd);
  f("fl", &HitVals::fl);
  f("jt", &HitVals::jt);
  i("sk", &HitVals::sk);
  i("sw", &HitVals::sw);
  i("lk", &HitVals::lk);
  if (v.ws != d.ws) {
    key("ws");
    putU(s, v.ws);
  }
  // One changed entry writes all twelve, since the list is read by position.
  if (!gleicheBits(v.wb, d.wb)) {
    key("wb");
    s += '[';
    for (std::size_t k = 0; k < v.wb.size(); ++k) {
      if (k) s += ',';
      putF(s, v.wb[k]);
    }
    s += ']';
  }
}

std::string Editor::saveJson() const {
  const Pattern& p = *current;
  std::string s;
  s.reserve(256);
  s += "{\"format\":\"qiv-tamberl-seq\",\"version\":1,\"globalLen\":";
  putD(s, p.globalLen);
  s += ",\"nextId\":";
  putU(s, p.nextId);
  s += ",\"tracks\":[";
  for (int k = 0; k < Pattern::kTracks; ++k) {
    const Track& tr = p.tracks[k];
    if (k) s += ',';
    s += "{\"loopLen\":";
    putD(s, tr.loopLen);
    s += ",\"events\":[";
    for (std::size_t n = 0; n < tr.events.size(); ++n) {
      const Event& e = tr.events[n];
      if (n) s += ',';
      s += "{\"id\":";
      putU(s, e.id);
      s += ",\"t\":";
      putD(s, e.t);
      s += ",\"vel\":";
      putF(s, e.vel);
      s += ",\"place\":";
      putF(s, e.place);
      s += ",\"seed\":";
      putU(s, e.seed);
      // A default record is left out, and loadJson turns one into a null x as well, so after
      // loading a hit without values of its own has a single form.
      if (e.x && !hitValsDefault(*e.x)) {
        s += ",\"x\":{";
        putVals(s, *e.x);
        s += '}';
      }
      s += '}';
    }
    s += "]}";
  }
  s += "]}\n";
  return s;
}

// error may be null and is written only on failure.
bool Editor::loadJson(const std::string& text, std::string* error) {
  auto abbruch = [error](const std::string& m) {
    if (error) *error = m;
    return false;
  };
  JV wurzel;
  JP leser(text.data(), text.data() + text.size());
  if (!leser.value(wurzel)) return abbruch("JSON: " + leser.fehler());
  if (wurzel.art != JV::Art::objekt) return abbruch("JSON: kein Objekt");
  const JV* format = wurzel.get("format");
  if (!format || format->art != JV::Art::text || format->text != "qiv-tamberl-seq")
    return abbruch("falsches Format");
  auto p = std::make_shared<Pattern>();
  double gl;
  if (!numD(wurzel.get("globalLen"), gl) || !(gl == 0.0 || (gl >= 0.25 && gl <= 4096.0)))
    return abbruch("globalLen");
  p->globalLen = gl;
  if (!numU(wurzel.get("nextId"), p->nextId)) return abbruch("nextId");
  const JV* spuren = wurzel.get("tracks");
  // Five to eight tracks are accepted and the loop below reads the first five; the lower bound
  // keeps its index inside the array.
  if (!spuren || spuren->art != JV::Art::feld || spuren->elemente.size() < 5 ||
      spuren->elemente.size() > 8)
    return abbruch("tracks");
  // One set serves all tracks, because an id has to be unique in the whole pattern.
  std::unordered_set<std::uint32_t> ids;
  for (int k = 0; k < Pattern::kTracks; ++k) {
    const JV& sj = spuren->elemente[std::size_t(k)];
    Track& tr = p->tracks[k];
    double len;
    if (sj.art != JV::Art::objekt || !numD(sj.get("loopLen"), len) || !(len >= 1.0 / 64.0) ||
        !(len <= 256.0))
      return abbruch("loopLen");
    tr.loopLen = len;
    const JV* ev = sj.get("events");
    if (!ev || ev->art != JV::Art::feld || ev->elemente.size() > Track::kMaxEvents)
      return abbruch("events");
    tr.events.reserve(ev->elemente.size());
    for (const JV& ej : ev->elemente) {
      Event e;
      if (ej.art != JV::Art::objekt || !numU(ej.get("id"), e.id) || !numD(ej.get("t"), e.t) ||
          !numF(ej.get("vel"), e.vel) || !numF(ej.get("place"), e.place) ||
          !numU(ej.get("seed"), e.seed))
        return abbruch("event");
      // With nextId 4 only the ids 1 to 3 are valid, so nextId itself is still free for a new
      // event.
      if (e.id == 0 || e.id >= p->nextId || !ids.insert(e.id).second) return abbruch("event id");
      if (e.t < 0.0 || e.vel < 0.0f || e.vel > 1.0f || e.place < 0.0f || e.place > 1.0f)
        return abbruch("event Bereich");
      if (const JV* xj = ej.get("x")) {
        if (xj->art != JV::Art::objekt) return abbruch("event x");
        HitVals v;
        if (!parseVals(*xj, v)) return abbruch("event x Werte");
        if (!hitValsDefault(v)) e.x = std::make_shared<const HitVals>(v);
      }
      tr.events.push_back(std::move(e));
    }
    // The document may list events in any order, while the scheduler's binary search needs them by
    // time.
    detail::sortTrack(tr);
  }
  commit(std::move(p));
  return true;
}

} // namespace tamberlseq
