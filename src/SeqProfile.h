// Profiles of the script MIDI devices, read out of each device's own script:
// the script runs once in a throw-away context, and its parameter table and
// preset list become the profile. The script is the one source of both.
#pragma once

#include "JsSeqMotor.h"
#include "SeqProfil.h"

#include <string>
#include <vector>

namespace qivvst {

// The lines of a text, split at "\n", empty lines left out.
std::vector<std::string> zeilen(const std::string& text);

// The editor group of a parameter id: "STEPS" (n<digits>_...), "VOICES"
// (v<digits>_...), "CORNERS" (corner...), "STATEMENTS" (s<digits>_ plus at
// least one more character), else "MAIN".
std::string gruppeVon(const std::string& id);

// A device profile built from a script text; the engine factory runs the
// same text. The text must outlive the profile.
SeqProfil profilAusSkript(Geraet g, const std::string& id, const std::string& name, const GeraetSkript& skript);

// The process-wide profile of a script device, built on first use from its
// embedded script (thread-safe; every call returns the same object).
const SeqProfil* skriptProfil(Geraet g);

// The profiles of the script devices, each from its embedded script.
const SeqProfil* seqProfilGradel();
const SeqProfil* seqProfilQuasten();
const SeqProfil* seqProfilLorrim();
const SeqProfil* seqProfilZibble();
const SeqProfil* seqProfilLogrith();
const SeqProfil* seqProfilVrell();
const SeqProfil* seqProfilOvelt();
const SeqProfil* seqProfilMabrik();
const SeqProfil* seqProfilKobrast();
// The reharmoniser; its "direct" row makes the device consume its input.
const SeqProfil* seqProfilYendle();
// Mumbel's profile: its fixed rows and the presets of its data text.
const SeqProfil* seqProfilMumbel();

} // namespace qivvst
