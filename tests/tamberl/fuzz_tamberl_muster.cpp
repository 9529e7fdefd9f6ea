// Pattern documents are outside bytes (saved states, the page): any text is
// refused without changing the editor, or loads and then saves as a text
// that loads back to itself.
#include "TamberlEditor.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
  static const std::string basis = [] {
    tamberlseq::Editor e;
    const auto id = e.addEvent(0, 1.5, 0.55f, 0.5f, 0);
    tamberlseq::HitVals v;
    v.ra = 3;
    e.setVals(id, &v);
    return e.saveJson();
  }();
  tamberlseq::Editor ed;
  if (!ed.loadJson(basis, nullptr)) std::abort();
  const auto undos = ed.undoStack.size();
  std::string fehler;
  const std::string text(reinterpret_cast<const char*>(daten), groesse);
  if (!ed.loadJson(text, &fehler)) {
    if (fehler.empty() || ed.saveJson() != basis || ed.undoStack.size() != undos) std::abort();
    return 0;
  }
  const std::string s = ed.saveJson();
  tamberlseq::Editor zwei;
  if (!zwei.loadJson(s, nullptr) || zwei.saveJson() != s) std::abort();
  if (!tamberlseq::identical(*zwei.current, *ed.current)) std::abort();
  return 0;
}
