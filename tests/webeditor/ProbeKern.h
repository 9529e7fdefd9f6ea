// A small kernel for editor tests: three parameters (one named "satz"),
// two presets, optional key following, and a log of every extra() call;
// its state text lists the keys of those calls.
#pragma once

#include "Kern.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qivtest {

struct ProbeLog {
    std::vector<std::pair<std::string, std::string>> extras;
    std::string anzeige;
};

std::unique_ptr<qivvst::Kern> macheProbeKern(std::shared_ptr<ProbeLog> log, bool folge, bool instrument);

} // namespace qivtest
