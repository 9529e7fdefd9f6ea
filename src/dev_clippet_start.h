// The Clippet start set (a synthesised four-bar song and its four stems) and
// the two text helpers of its display.
#pragma once

#include "Dateien.h"

#include <memory>
#include <string>

namespace qivvst::clippet {

// File 0 the full mix, then drums, bass, lead and chords; 8 s stereo at 48 kHz.
struct StartSatz {
    static constexpr int kFrames = 384000;
    GeladeneDatei datei[5];
};

// The process-wide start set, built on first use.
std::shared_ptr<const StartSatz> startSatz();
void bauStartSatz(StartSatz& s);

// A text safe inside a JSON string: backslash and quote escaped, control
// bytes and the blank written as a blank, invalid UTF-8 as U+FFFD.
std::string jsonText(const std::string& text);
// "Start set" for the start set, else the part after the last separator.
std::string dateiName(const std::string& pfad);

} // namespace qivvst::clippet
