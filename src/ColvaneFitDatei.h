// Colvane's fitter and files: an audio file fitted after its onset (mono,
// 48 kHz), and the fit file, a small JSON document "Qiv Colvane Fit 1" with
// CR LF lines that the reader accepts only in exactly that form.
#pragma once

#include "ColvaneFit.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace qivcolvane {

FitResult fitAudioFile(const juce::File& file, const FitOptions& options);

// False, and nothing written, for an unfinished result.
bool writeFitPatch(const juce::File& destination, const juce::File& source, const FitResult& result);

// On false neither output is touched.
bool readFitPatch(const juce::File& file, FitResult& result, juce::String& name);

// The conversion fitAudioFile makes: windowed sinc to 48 kHz with the
// interpolator's 100 input samples of delay skipped.
std::vector<float> nach48k(const std::vector<float>& eingang, double rate);

} // namespace qivcolvane
