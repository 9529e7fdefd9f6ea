// What the Tamberl kernel keeps of its state document under the state lock;
// shared by the kernel's source files that read the folders and references.
#pragma once

#include "dev_tamberl_intern.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace qivvst {

struct K_tamberl::Dokument {
    juce::var ui; // the held "ui" object; void until the first one is applied
    std::vector<std::string> ordner; // the sample folders, absolute paths
    std::string haupt[kSpuren];      // main sample reference keys
    std::vector<std::string> kit[kSpuren];
    bool laderAnfrage = false; // the loader is to make a pass
    std::string letzterText;
};

} // namespace qivvst
