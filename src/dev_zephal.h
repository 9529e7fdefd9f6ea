// The Zephal device kernel: the circle sequencer's script on a logic thread
// of its own, its notes out as MIDI, its poles as modulation of the devices
// after it in the chain.
#pragma once

#include "Kern.h"

#include <memory>

namespace qivvst {

inline constexpr const char* kGeraeteId_zephal = "zephal";
inline constexpr const char* kGeraeteName_zephal = "Zephal";

std::unique_ptr<Kern> macheKern_zephal();

} // namespace qivvst
