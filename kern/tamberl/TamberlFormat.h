// The "qiv-tamberl-seq" pattern document: a small JSON reader of its own, the
// number readers and writers, and the per-hit values reader.
#pragma once

#include "TamberlMuster.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tamberlseq {

struct JV {
  enum class Art { null, zahl, text, feld, objekt, wahr };
  Art art = Art::null;
  std::string text; // a string's text, or a number's unconverted text
  std::vector<JV> elemente;
  std::vector<std::pair<std::string, JV>> glieder; // document order, duplicates kept

  // The first member with exactly this key, or null.
  const JV* get(const std::string& key) const;
};

// Reads one value from [pos, ende). Escapes are not decoded: a backslash
// takes the next character literally.
class JP {
public:
  static constexpr int kTiefe = 32;
  JP(const char* anfang, const char* ende) : pos(anfang), ende(ende) {}
  bool value(JV& v);
  bool fail(const char* message);
  const std::string& fehler() const { return meldung; }

private:
  void leer();
  bool zeichenkette(std::string& s);
  const char* pos;
  const char* ende;
  int tiefe = 0;
  std::string meldung;
};

bool numD(const JV* v, double& out);
bool numU(const JV* v, std::uint32_t& out);
bool numF(const JV* v, float& out);
// Reads the members it knows over vals (the caller passes the starting
// record), then sanitises; false on a member that does not read.
bool parseVals(const JV& object, HitVals& vals);

void putD(std::string& s, double v);
void putU(std::string& s, std::uint64_t v);
void putF(std::string& s, float v);
// The members of an "x" object whose bits differ from the default record.
void putVals(std::string& s, const HitVals& v);

} // namespace tamberlseq
