// Seeds for fuzz_tamberl_muster: documents the editor writes, from an empty
// pattern to one with values on every field.
#include "FuzzSamen.h"
#include "TamberlEditor.h"

// One editor runs through all three documents, so each seed keeps what the earlier calls left in
// it; moving a call changes every document saved after it.
void samenSchreiben() {
  tamberlseq::Editor e;
  fuzzsamen::same("leer", e.saveJson());
  e.setGlobalLen(8);
  e.addEvent(0, 0, 1, 0.5f, 77);
  const auto id = e.addEvent(0, 1.5, 0.55f, 0.5f, 78);
  tamberlseq::HitVals v;
  v.tn = 2;
  v.ra = 3;
  e.setVals(id, &v);
  fuzzsamen::same("beispiel", e.saveJson());
  tamberlseq::HitVals alle;
  alle.tn = -3.5f;
  alle.bd = alle.ht = alle.mt = alle.sn = alle.fm = alle.dc = alle.pn = alle.bl = alle.sp = 0.25f;
  alle.ch = 0.5f;
  alle.rt = 120;
  alle.rd = 0.5f;
  alle.fl = 12;
  alle.jt = 4;
  alle.sk = 5;
  alle.sw = 1;
  alle.lk = 1;
  // Above 2147483647, so the value fits an unsigned 32-bit integer but not a signed one.
  alle.ws = 4000000000u;
  for (std::size_t i = 0; i < alle.wb.size(); ++i) alle.wb[i] = 0.05f * float(i + 1);
  // Tracks 1 to 4 share these values but differ in their hits: k = 4 passes 0.5, 0.4 and 0.8.
  for (int k = 1; k < 5; ++k) e.setVals(e.addEvent(k, 0.125 * k, 0.1f * k, 0.2f * k, 0), &alle);
  e.setLoopLen(3, 1.0 / 64);
  e.setGlobalLen(0);
  fuzzsamen::same("alle_werte", e.saveJson());
  // The escaped quotes are part of each key's token; 1e-05 and the single backslash bring in
  // exponent notation and string escapes.
  for (const char* w : {"\"format\"", "\"qiv-tamberl-seq\"", "\"version\"", "\"globalLen\"", "\"nextId\"",
                        "\"tracks\"", "\"loopLen\"", "\"events\"", "\"id\"", "\"t\"", "\"vel\"", "\"place\"",
                        "\"seed\"", "\"x\"", "\"tn\"", "\"ra\"", "\"wb\"", "\"ws\"", "\"sk\"", "1e-05", "\\"})
    fuzzsamen::wort(w);
}
