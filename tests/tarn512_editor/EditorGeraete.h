// Devices and device tables made for the host editor tests: devices with a
// fixed-size editor, one whose editor grows by itself, and a table with the
// kind counts and hidden rows of the full release table.
#pragma once

#include "Geraete.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <string>
#include <vector>

namespace edpruef {

struct Editorart {
    int breite = 0;     // 0 = the device has no editor
    int hoehe = 0;
    int waechstAuf = 0; // > 0: the editor grows to this width once shown
};

// Editors made and destroyed, over all test devices.
extern std::atomic<int> editorenGebaut;
extern std::atomic<int> editorenWeg;

// 57 rows: 24 visible midi devices, 22 visible instruments, 8 effects and the
// three hidden ids; "qiv" and "hallorn" carry their real display names.
// Some rows have editors: "breit800" (800 x 500), "breit1920" (1920 x 600),
// "hoch1000" (1280 x 1000), "waechst" (900 x 400, grows to 1100 x 450).
const std::vector<qivvst::ModulDef>& vollTafel();

// Eight instruments with long display names ("lang0".."lang7").
const std::vector<qivvst::ModulDef>& langTafel();

} // namespace edpruef
