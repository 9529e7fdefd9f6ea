// What a profile-driven sequencer device is made of: its parameter rows,
// presets and engine factory. The QIVS device has no profile.
#pragma once

#include "SeqMotor.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qivvst {

struct SeqParamInfo {
    std::string id;
    std::string name;
    std::string gruppe;
    double min = 0;
    double max = 1;
    double vorgabe = 0;
    bool gestuft = false;
};

struct SeqProfil {
    std::string id;
    std::string name;
    std::vector<SeqParamInfo> params;
    std::vector<std::string> presets;
    std::function<std::unique_ptr<SeqMotor>()> fabrik;
    bool startPreset = false;
    bool grundSenden = false;
    // While this parameter is at least 0.5 the device consumes its input
    // MIDI; empty: the input always passes through.
    std::string durchlassParam;
};

} // namespace qivvst
