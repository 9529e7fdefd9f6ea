// The Vosk device kernel: the singing formant synthesiser in the chain, its
// lyrics saved with the device.
#pragma once

#include "Kern.h"

#include <memory>
#include <string>

namespace qivvst {

inline constexpr const char* kGeraeteId_vosk = "vosk";
inline constexpr const char* kGeraeteName_vosk = "Vosk";

std::unique_ptr<Kern> macheKern_vosk();

// The page's display values as JSON, numbers written with a point whatever
// the process locale.
std::string voskAnzeigeJson(float f1, float f2, float f3, float pegel, int phase, int silbe, int naechste,
                            int gehalten);

} // namespace qivvst
