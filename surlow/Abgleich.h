// Matching a sample from the shared sample index to a system: one index and
// one memory of recent picks for every Surlow device of the process, so
// that picks do not repeat across systems and instances.
#pragma once

#include "SampleIndex.h"

#include <memory>
#include <string>
#include <vector>

namespace murv::abgleich {

// The shared index, opened on first need from the sample library's own
// index folder, else from the seed folder; empty while neither opens.
std::shared_ptr<qivvst::ohr::Index> index();

// Whether an entry is fit to load: 0.05..75 s long, a lossless audio
// extension, and an existing regular file. Its path on success.
bool annehmbar(const qivvst::ohr::Index& ix, int eintrag, std::string& pfad);

// Picks among the first 40 hits with the shared memory, every pick held
// against annehmbar. Entry -1 when none passes.
qivvst::ohr::Treffer waehle(const qivvst::ohr::Index& ix, const std::vector<qivvst::ohr::Treffer>& treffer,
                            std::string& pfad);

// The root note that plays a hit untransposed: 60 for the drum roles, else
// 60 less the hit's transposition in whole semitones, within 0..127.
int wurzel(int rolle, float cents);

} // namespace murv::abgleich
