/*
 * Turns the notation text of the built-in phrases into notes that the memory can load. The whole
 * table is parsed on the first call of phrase() and kept from then on, so callers get pointers
 * into it and not copies. The parser makes one pass from left to right with a running time in
 * ticks, 96 to a quarter, and stores each note's distance from the previous onset, so a rest
 * leaves no note of its own.
 */
#include "Modell.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace mockel {

namespace {

struct PhSpec {
  const char* name;
  const char* text;
};

// The built-in phrases, as notation text (read by parsePhrase).
constexpr PhSpec kPhSpec[32] = {
    {"Ladder", "2:4! 1:8 4:8 6:4, -1:2 -3:4! -3:8 -2:4 -1:4 1:4 0:8! 5:8 7:4 -1:4 -2:4 -3:8! -3:4 -1:2, 2:4 1:8 4:8! 0:2 -2:4 -1:8 -1:4, 0:4!"},
    {"Hinge", "1:6! 4:4 5:2 5:6, -1:6 -3:8! -2:4 -1:2 3:6 6:4 4:2! 4:6 -1:6 -3:8 -2:4 -3:2! 1:6 4:4, 5:2 -1:6 -3:8! -2:4 -1:2"},
    {"Spiral", "6:2! 8:8 9:8 7:2, 2:6 4:4! 3:2 0:4 0:6 6:2 8:8! 9:8 10:2 0:6 0:4 3:2! 4:4 2:6, 6:2 8:8 9:8! 0:6 0:4 3:2 4:4, 2:6!"},
    {"Tumble", "0:4! -1:2 1:2 0:4, 4:4 3:2! 0:4 2:4 3:2 1:4 -2:2! 2:2 -1:4 3:2 2:4 0:4! 3:2 4:4, 0:4 -1:2 1:2! 3:2 2:4 0:4 3:2, 4:4!"},
    {"Orbit", "2:8! 1:8 -1:6 1:8, 5:4 3:8! 5:4 3:8 3:8 0:6 2:8! 5:4 3:8 7:4 2:8 1:8! -1:6 5:4, 3:8 8:4"},
    {"Switchback", "1:8! 2:4 3:8 2:4, 3:2 2:4! 1:4 2:6 3:4 4:2 1:8! 2:4 r:8 2:4 3:2 0:4! 1:4 r:6 3:4 7:2 1:8! 2:4 3:8 1:4 2:6, r:4 4:2"},
    {"Rivulet", "4:8t! 1:2t -2:4t 0:4t, 1:2t 0:4t! 3:2t 1:4t 2:2t 4:6t 6:2t! 0:4t 1:2t 0:4t -2:4t 1:2t! 4:8t 3:2t, 1:4t 2:2t 4:6t! 6:2t 4:8t 1:2t -2:4t, 3:2t! 1:4t 2:2t 4:6t 4:2t"},
    {"Kite", "-5:4! -2:2. -3:2 -5:2, -5:2 -4:2! -3:4 -4:2. -5:4 -2:2. -3:2! -5:2. -6:2 -3:2. -2:4 -3:2! -5:4 -2:2, -3:2 -4:2. -3:4! -4:2. -5:2"},
    {"Lantern", "6:4! 7:2 6:2 5:2, 2:2 1:2! 0:2 -2:2 2:2 5:2 6:2! 7:2 6:4 1:2 0:2 -2:2! 6:4 7:2, 6:2 1:2 0:2! -4:2"},
    {"Marble", "r:8 2:8 r:4 5:4, 7:4 6:4! -1:4 -2:2 r:8 r:4 r:4 r:8 1:8 4:4 7:4 8:4! 7:4 -3:4, -3:4 -3:8 -2:2! -1:4 3:8 2:8 3:4, -1:4! -2:2 -3:8 -3:4 0:4"},
    {"Hollow", "5:6! 7:4 6:2 7:4, 6:2 3:4! 0:2 2:6 3:2 6:2 7:4! 6:2 7:4 5:6 3:4 0:2! 2:6 1:2, 5:6 7:4 6:2! 3:2 2:6 0:2 3:4,"},
    {"Fold", "0:4! 1:8 4:2 5:8, 3:4 2:2! 1:6 3:4 5:6 5:8 4:2! 1:8 0:4 3:4 2:2 1:6! 3:4 5:6, 0:4 1:8 4:2! 3:4 2:2 1:6 3:4, 5:6!"},
    {"Thread", "2:2! 4:4 6:8 7:4, 5:2 3:4! 4:2 6:2 5:6 2:2 4:4! 6:8 7:4 3:2 3:4 4:2! 6:2 7:6, 2:2 4:4 6:8! 3:4 4:2 6:2 5:6,"},
    {"Quarry", "5:2! 7:4 5:2 3:4, 0:2 3:2! -1:2 0:2 2:2 3:2 5:2! 5:2 7:4 5:2 3:4 0:2! 6:2 -2:2, 2:2 4:2 4:2! 6:2 5:2 7:4 5:2, 0:2! 1:2 3:2 4:2 7:2"},
    {"Gust", "3:8! 2:8 -1:4 0:6, 2:4 -1:8! 0:8 3:8 2:8 -1:4 0:6! 2:4 -1:8 0:8 3:8 2:8! -1:4 3:4, 1:8 -1:8"},
    {"Ember", "r:8 1:6 -2:4 -1:6, -2:2 5:2! 4:8 5:6 7:8 5:6 2:8! 1:6 -2:4 -1:6 1:2 r:2 4:8 5:6, 7:8 r:6 2:8! 1:6 -2:4 5:2 4:8, 5:6! 7:8 r:6"},
    {"Paddle", "3:2t! 1:4t 0:2t -2:4t, -3:6t 0:2t! 3:4t 6:2t 7:2t 6:2t 3:2t! 1:4t 0:2t -2:4t -5:6t 0:2t! 3:4t 6:2t, 7:2t 4:2t 3:2t! 1:4t 0:2t 0:2t 3:4t, 6:2t! 7:2t 8:2t"},
    {"Cairn", "0:4! -2:4. -3:4 0:4, 1:4 -1:2! -2:4 -3:2. -4:2 -3:4. 0:4! 0:4. -2:4 -3:4. 0:4 1:4! -1:2 0:4, -3:4 -4:2. -3:2! -2:4. 0:4 -2:4. -3:4, -2:4! -3:2 -4:2. -3:4 3:4."},
    {"Weir", "0:4! -2:2 0:2 3:4, 0:4 1:4! 3:4 1:2 3:2 6:4 0:4! 3:4 0:2 -2:2 0:4 2:4! 4:4 3:2, 2:2 5:4 0:4! -2:2 0:2 6:4 3:2, 1:2! 3:4 1:4"},
    {"Latch", "5:4! 6:8 r:2 6:4, 7:2 r:4 r:2 -2:4 -1:2 0:8 -1:4! 5:4 6:8 7:2 6:4 7:2! 6:4 -1:4, 0:8 r:2 r:4 1:2 5:4 6:8 7:2, 1:2! r:4 -1:2 0:8 r:4"},
    {"Drift", "-1:2! 1:2 3:2 5:2, 6:2 7:4! 3:6 2:6 3:2 1:4 4:6! -1:2 1:2 3:2 5:2 6:2! 10:4 3:6, 2:6 3:2 1:4! 2:6 -1:2 1:2 3:2, 3:6! 2:6 3:2 1:4 4:6"},
    {"Sprocket", "-1:2! 1:4 -1:6 1:2, 4:2 -1:8! 0:6 3:6 -1:2 1:4 -1:6! 1:2 2:2 -1:8 0:6 3:6! -1:2 1:4, -1:6 -1:8 0:6! 3:6"},
    {"Cistern", "6:4! 9:8 9:2 7:8, 9:8 6:2! 3:2 2:2 3:8 4:2 6:4! 9:8 9:2 7:8 9:8 6:2! 3:2 2:2, 3:8 4:2 6:4! 9:8 9:2 4:2 3:8, 2:2! 3:2 6:2"},
    {"Bramble", "-1:2! -3:2 -3:2 0:4, 3:2 4:2! 7:2 6:2 -1:2 -3:2 -3:2! 0:4 3:2 6:2 7:2 4:2! -1:2 -3:2, -3:2 4:2 7:2! 6:2"},
    {"Lattice", "3:8! 1:8 0:6 1:6, -1:6 1:6! 2:8 3:8 2:8 2:8 3:8! 1:6 2:6 0:6 3:6 2:8! 3:8 2:8, 3:8 1:8 0:6! 2:8 3:8 4:8"},
    {"Tern", "3:8! 5:6 6:4 5:4, 1:4 -2:4! r:4 2:2 r:6 4:8 4:6! r:4 r:4 0:6 r:2 r:4 -2:4 1:4, 3:8 5:6 r:4 3:4 -1:4 3:4 3:2, -1:6!"},
    {"Moss", "-1:8t! -3:8t 0:4t -1:2t, -3:2t -1:6t! 4:6t 1:8t -2:2t -1:2t -1:6t! -3:2t -1:2t 0:4t -3:8t -1:8t! 4:6t 1:8t, -2:2t 1:2t -1:8t! -3:8t 0:4t -1:2t -2:2t, 1:8t! 4:6t"},
    {"Anvil", "0:2! -1:4. -3:2 0:8, 2:2 -5:4! -7:6 -4:2. -5:2 0:2. -1:4! -3:2. 0:8 2:2. -5:4 -7:6! -4:2 -5:2, 0:2 -1:4. -3:2! -3:4. -5:6 -5:2. -3:2,"},
    {"Skiff", "4:2! 2:4 5:2 4:2, 2:4 3:2! 6:4 8:2 9:4 3:2 4:4! 6:2 5:2 2:4 3:2 6:4! 8:2 12:4, 4:2 2:4 5:2! 4:4 4:2 8:4 9:2, 8:4!"},
    {"Plume", "r:4 r:4 r:4 r:8 3:2 2:8! 1:8 2:2 r:4 -1:4 2:4! r:8 r:2 2:8 r:8 2:2! 0:4 -1:4, 2:4 r:2 3:8! 0:8 r:2"},
    {"Pairs", "0+2:4 r:2 1:2, 2+4:4 r:2 3:2, 4+6:4 r:2 5:2, 2+4:4 r:2 3:2, 0+2:4 r:2 1:2, 3+5:4 r:2 4:2, 5+7:4 r:2 6:2, 3+5:4 r:2 4:2,"},
    {"Steps", "0:4 1:4 2:4 3:4 4:4 3:4 2:4 1:4 0:4 1:4 2:4 3:4 4:4 5:4 4:4 3:4 2:4 1:4"},
};

constexpr int32_t kPhraseKap = 128;

struct PhraseTab {
  Note noten[32][kPhraseKap];
  int32_t anzahl[32];
  PhraseTab() {
    for (int32_t i = 0; i < 32; ++i) anzahl[i] = parsePhrase(kPhSpec[i].text, noten[i], kPhraseKap);
  }
};

const PhraseTab& phraseTab() {
  // A function-local static is built once, on first use, even if several threads arrive together,
  // and being const it does not change afterwards.
  static const PhraseTab tab;
  return tab;
}

bool trenner(char c) { return c == ' ' || c == '|'; }
bool ziffer(char c) { return c >= '0' && c <= '9'; }

// Reads an optionally signed decimal integer; the value saturates.
bool liesZahl(const char*& p, int64_t& wert) {
  // Works on a copy of p, so when no digit follows, p and wert stay as they were and the caller
  // can read the text another way.
  const char* q = p;
  bool neg = false;
  if (*q == '+' || *q == '-') {
    neg = *q == '-';
    ++q;
  }
  if (!ziffer(*q)) return false;
  int64_t v = 0;
  while (ziffer(*q)) {
    // Stops growing after nine significant digits but still consumes the rest, so a long number
    // neither overflows nor leaves digits behind.
    if (v < 100000000) v = v * 10 + (*q - '0');
    ++q;
  }
  wert = neg ? -v : v;
  p = q;
  return true;
}

}  // namespace

// A token is r or a list of pitches joined by +, then an optional :duration with t for triplets,
// then marks. zeit is the start of the current token, vorher the onset from which the next gap is
// measured. In 0+2:4 r:2 1:2 the chord starts at 0 and takes 48 ticks, the rest moves zeit to 72,
// and the last note gets gap 72.
int32_t parsePhrase(const char* text, Note* aus, int32_t kap, bool* gelesen) {
  int32_t n = 0;
  int64_t zeit = 0;
  int64_t vorher = 0;
  bool erste = true;
  bool alles = true;
  const char* p = text;
  for (;;) {
    while (trenner(*p)) ++p;
    if (*p == 0) break;
    bool pause = false;
    int32_t sym[8];
    int32_t nsym = 0;
    if (*p == 'r') {
      pause = true;
      ++p;
    } else {
      int64_t v = 0;
      if (liesZahl(p, v)) {
        sym[nsym++] = static_cast<int32_t>(std::clamp<int64_t>(v, -127, 127));
        while (*p == '+') {
          // q steps past the + on trial; if no number follows, p stays on the + and the mark loop
          // below reports it as unread.
          const char* q = p + 1;
          if (!liesZahl(q, v)) break;
          p = q;
          if (nsym < 8) sym[nsym++] = static_cast<int32_t>(std::clamp<int64_t>(v, -127, 127));
        }
      }
    }
    int64_t einheit = 12;
    // Without a duration a token takes 4 units of 12 ticks, 48 in all, an eighth note. With t the
    // unit is 8 ticks, so 4t is 32, an eighth triplet.
    int64_t dauer = 4;
    if (*p == ':') {
      ++p;
      int64_t d = 0;
      const char* q = p;
      // The digit test keeps a sign out of the duration, since liesZahl would accept one. A colon
      // without digits gives 0, which is raised to one unit below.
      if (ziffer(*q)) {
        liesZahl(q, d);
        p = q;
      }
      dauer = d;
      if (*p == 't') {
        einheit = 8;
        ++p;
      }
    }
    const int64_t T = einheit * std::max<int64_t>(dauer, 1);
    bool akzent = false, leise = false, stakkato = false, voll = false;
    // Consumes everything up to the next separator, known or not, so the outer loop moves forward
    // with each token and must end.
    while (*p != 0 && !trenner(*p)) {
      switch (*p) {
        case '!': akzent = true; break;
        case ',': leise = true; break;
        case '.': stakkato = true; break;
        case '_': voll = true; break;
        default: alles = false; break;
      }
      ++p;
    }
    if (pause) {
      // Only zeit moves. vorher keeps the last onset, so the rest becomes part of the next note's
      // gap.
      zeit += T;
      continue;
    }
    if (nsym == 0) {
      vorher = zeit;
      erste = false;
      zeit += T;
      continue;
    }
    // Fields are signed 16-bit, so the upper bound is 32767.
    int64_t laenge = stakkato ? T / 2 : voll ? T : T * 85 / 100;
    // For T = 48 the length is 24 with a dot, 48 with an underscore and 40 with neither.
    laenge = std::clamp<int64_t>(laenge, 1, 32767);
    const int32_t vel = akzent ? 118 : leise ? 66 : 92;
    for (int32_t j = 0; j < nsym; ++j) {
      if (n >= kap) {
        alles = false;
        break;
      }
      int64_t gap = 0;
      // Later notes of a chord keep 0, the mark of a shared onset. The very first note also gets 0
      // here and is corrected after the loop.
      if (!erste && j == 0) gap = std::clamp<int64_t>(zeit - vorher, 0, 32767);
      aus[n++] = Note{static_cast<int16_t>(sym[j]), static_cast<int16_t>(gap),
                      static_cast<int16_t>(laenge), static_cast<uint8_t>(vel)};
    }
    vorher = zeit;
    erste = false;
    zeit += T;
  }
  // The first note is reached again when the walk wraps, so its gap is the time from the last
  // onset to the end of the text: a final 1:4 gives 48.
  if (n > 0) aus[0].gap = static_cast<int16_t>(std::clamp<int64_t>(zeit - vorher, 1, 32767));
  if (gelesen) *gelesen = alles;
  return n;
}

int32_t anzahlPhrasen() { return 32; }

const char* phrasenName(int32_t i) { return kPhSpec[std::clamp(i, 0, 31)].name; }

const char* phrasenText(int32_t i) { return kPhSpec[std::clamp(i, 0, 31)].text; }

PhrasenListe phrase(int32_t i) {
  const PhraseTab& t = phraseTab();
  const int32_t k = std::clamp(i, 0, 31);
  return PhrasenListe{t.noten[k], t.anzahl[k]};
}

}  // namespace mockel
