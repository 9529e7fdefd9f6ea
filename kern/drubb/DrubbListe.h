// The Drubb device's flat list of 285 parameters and its presets: the 85
// synthesiser rows, the 193 pattern rows, the six weight rows and "Filter
// Post", with the engine's presets followed by 20 built-in sounds. Built
// once, off the audio thread.
#pragma once

#include "DrubbInstrument.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace qivtarn::drubb {

struct MusterZeile {
    const char* id;
    const char* label;
    float min, max, start, skew;
};

// A built-in sound: engine pairs and the six weight values.
struct GSound {
    const char* name;
    const char* kategorie;
    const DrubbPaar* paare;
    int32_t anzahl;
    float gewichte[6];
};

constexpr int kAnzahlMuster = 193;
constexpr int kAnzahlGSound = 20;
extern const MusterZeile kMuster[kAnzahlMuster];
extern const GSound kGSound[kAnzahlGSound];

constexpr int kListe = 285;
constexpr int kMusterAb = 85;
constexpr int kPatAn = 277;
constexpr int kGewichtAb = 278;
constexpr int kFpost = 284;

class Liste {
public:
    explicit Liste(const DrubbInstrument& e);

    const ParamInfo* zeile(int i) const { return (i >= 0 && i < kListe) ? &zeilen[size_t(i)] : nullptr; }
    // Map A: engine ids to 0..84; map B: pattern ids to their row 0..192.
    int indexA(const std::string& id) const;
    int indexB(const std::string& id) const;
    // Whole-number rows: the pattern rows and "Filter Post".
    static bool ganz(int i) { return (i >= kMusterAb && i <= kPatAn) || i == kFpost; }

    int anzahlPresets() const { return int(presets.size()); }
    const char* presetName(int i) const;
    // 285 values; NaN leaves a parameter as it is. Null outside the list.
    const float* presetWerte(int i) const;

private:
    std::vector<ParamInfo> zeilen;
    std::unordered_map<std::string, int> mapA, mapB;
    std::vector<std::vector<float>> presets;
    std::vector<const char*> namen;
};

} // namespace qivtarn::drubb
