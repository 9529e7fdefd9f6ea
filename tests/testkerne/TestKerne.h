// Kernels that exist only for tests: they make the device processor's work
// visible through audio, MIDI and their state text. Never in the device table.
#pragma once

#include "Kern.h"

#include <memory>

namespace qivtest {

// Instrument without presets: while a note is held it writes the "level"
// value as a constant (wave 0) or a sine at the note's pitch (wave 1).
std::unique_ptr<qivvst::Kern> macheTestInstrument();

// The same instrument as a key follower with presets and a hidden parameter 3.
// Its state text is "tfolg1;<kept text>|<what it saw>", where the second half
// reports the last preset loaded, the last follow call, parameter 0 and the
// last key from the bus with the number of frames rendered before it.
std::unique_ptr<qivvst::Kern> macheTestFolger();

// Effect: delays its input by 96 samples and applies "gain" (dB); latency 96.
std::unique_ptr<qivvst::Kern> macheTestEffekt();

// MIDI device: sends every incoming note on/off back, moved by "transpose".
std::unique_ptr<qivvst::Kern> macheTestMidi();

constexpr int kTestLatenz = 96;

} // namespace qivtest
