// Raskel's fixed tables: parameters, presets, tuning, chord suffixes, progressions.
#include "Raskel.h"

namespace qivraskel {

// Holds the constant data that the rest of Raskel looks up by index. Row order is therefore part
// of the contract, and so are the ranges: RaskelZiel.cpp divides Drive and Tightness by 100 and
// compares the out value with 0, 1 and 2. Nothing here changes at run time, and raskelPreset is
// the bounded way into the preset rows.
const qivtarn::ParamInfo kParams[kAnzahlParam] = {
    {"mode", "Input Mode", 0.f, 2.f, 0.f, 1.f, ""},
    {"voicing", "Voicing", 0.f, 4.f, 0.f, 1.f, ""},
    {"rate", "Rate", 0.f, 3.f, 2.f, 1.f, ""},
    {"steps", "Steps", 4.f, 16.f, 16.f, 1.f, ""},
    {"swing", "Swing", 0.f, 100.f, 0.f, 1.f, "%"},
    {"raskel", "Raskel Speed", 4.f, 600.f, 26.f, 2.2f, "ms"},
    {"pos", "Pick Pos", 0.f, 100.f, 30.f, 1.f, "%"},
    {"tight", "Tightness", 0.f, 100.f, 62.f, 1.f, "%"},
    {"snap", "Pick Snap", 0.f, 100.f, 65.f, 1.f, "%"},
    {"human", "Humanize", 0.f, 100.f, 35.f, 1.f, "%"},
    {"body", "Guitar Tone", 0.f, 3.f, 1.f, 1.f, ""},
    {"drive", "Drive", 0.f, 100.f, 0.f, 1.f, "%"},
    {"prog", "Progression", 0.f, 7.f, 0.f, 1.f, ""},
    {"capo", "Capo", -12.f, 12.f, 0.f, 1.f, "st"},
    {"out", "Target Mode", 0.f, 2.f, 0.f, 1.f, ""},
    {"vel", "Velocity", 25.f, 150.f, 100.f, 1.f, "%"},
    {"mute", "Mute", 0.f, 1.f, 0.f, 1.f, ""},
};

// The array size is fixed by kAnzahlPresets: surplus rows in the include fail to compile, but
// missing ones are silently filled with empty rows.
const PresetZeile kPresets[kAnzahlPresets] = {
#include "RaskelPresets.inc"
};

const char* const kNoteNamen[12] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
// MIDI note numbers from the lowest string up; modulo 12 they index kNoteNamen, so 40 gives 4,
// which is E.
const int kStimmung[6] = {40, 45, 50, 55, 59, 64};
const char* const kTypSuffix[13] = {"", "m", "7", "maj7", "m7", "9", "sus4", "add9", "5", "m7b5", "dim", "+", "sus2"};

// Read as indexes into kNoteNamen and kTypSuffix, the first row is Em7, G, Dsus4, Cadd9.
// Reordering either table would change these chords.
const Akkord kProgs[8][4] = {
    {{4, 4}, {7, 0}, {2, 6}, {0, 7}},
    {{0, 0}, {7, 0}, {9, 4}, {5, 7}},
    {{4, 5}, {4, 5}, {9, 5}, {3, 5}},
    {{4, 8}, {7, 8}, {9, 8}, {0, 8}},
    {{9, 1}, {5, 3}, {0, 0}, {7, 0}},
    {{9, 1}, {2, 4}, {4, 2}, {9, 1}},
    {{2, 4}, {7, 5}, {0, 3}, {9, 2}},
    {{4, 7}, {4, 6}, {0, 7}, {7, 6}},
};
const char* const kProgNamen[8] = {"Quasten", "Anthem", "Funk 9", "Power", "Indie", "Minor", "Yendle", "Drone"};

int raskelPresetCount() { return kAnzahlPresets; }
// Clamps instead of failing: -3 gives the first row, and an index past the end gives the last.
const PresetZeile& raskelPreset(int i) { return kPresets[i < 0 ? 0 : (i > kAnzahlPresets - 1 ? kAnzahlPresets - 1 : i)]; }

} // namespace qivraskel
