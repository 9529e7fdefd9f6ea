// Reading back a Cantil set map (or consonant map) against its audio: its
// own small JSON parser, the format's checks and defaults, and one short
// text naming the first defect.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qivtarn {

struct CantilTonRoh {
    int32_t n = 0, a = 0, l = 0, s = 0;
    int32_t v = -1;
    int32_t k = 0;
    int32_t g = -1;
    double p = 0;
};

struct CantilNoteRoh {
    int32_t note = 0;
    int32_t quellNote = 0;
    int32_t verschiebung = 0;
};

struct CantilTeilRoh {
    std::string name;
    std::vector<int32_t> saenger;
    double ziel_rms_dbfs = 0;
};

struct CantilSatzRoh {
    int32_t sr = 48000;
    int64_t frames = 0;
    double ziel_rms_dbfs = 0;
    std::vector<CantilTonRoh> toene;
    std::vector<CantilNoteRoh> noten;
    std::vector<std::string> saenger;
    std::vector<CantilTeilRoh> teile;
    std::vector<int32_t> kons;
};

// True with `roh` filled, or false with `fehler` naming the first defect.
bool cantilSatzLesen(const std::string& text, int64_t audioFrames, CantilSatzRoh& roh, std::string& fehler);

} // namespace qivtarn
