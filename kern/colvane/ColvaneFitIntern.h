// The fitter's inner pieces: features, analysis, search record and workers.
// Only the fitter and its tests include this.
#pragma once

#include "ColvaneFft.h"
#include "ColvaneFit.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace qivcolvane {

struct SpectralFeatures {
    std::vector<float> spec512, spec2048, spec4096, bark, envelope;
    float rms = 0.0f;
};

// Windows, Bark map and transforms are made once; afterwards only read, so
// the fit workers share one extractor.
class FeatureExtractor {
public:
    FeatureExtractor();
    SpectralFeatures extract(const std::vector<float>& signal) const;
    void computeScale(const std::vector<float>& signal, int N, int hop, const std::vector<float>& window,
                      std::vector<float>& out, std::vector<float>* barkOut) const;

    std::vector<float> hann512, hann2048, hann4096;
    int32_t barkBand[1025];

private:
    ReellFft fft512, fft2048, fft4096;
};

struct SampleAnalysis {
    float harmonicLevel[kPartials] = {};
    float subAmp = 0.0f;
    float attackMs = 0.0f;
    float sustainPct = 0.0f;
    float decayMs = 0.0f;
    float latticeTarget[kPartials] = {};
    float bronzeEst = 0.0f;
    float combEst = 0.0f;
};

float rundeWeg(float v);   // halves away from zero

float yinPitch(const std::vector<float>& target);
// (offset, time) of the spectral frames the refinement sums; a repeated offset counts once.
std::vector<std::pair<int, float>> harmonischeRahmen(int n);
float harmonicPitch(const std::vector<float>& target, float f0Start);
void noteAusHz(float f0Hz, int32_t& midiNote, float& fineSemis);
// Stretch and harmonic levels of one 8192-point frame; fills harmonicLevel and subAmp.
float harmonischeAnalyse(const std::vector<float>& target, float f0Hz, SampleAnalysis& a);
void huellenWerte(const std::vector<float>& envelope, SampleAnalysis& a);
void gitterZiele(SampleAnalysis& a);
void formerSchaetzung(float inharmonicity, SampleAnalysis& a);
SampleAnalysis analyseSample(const std::vector<float>& target, const SpectralFeatures& features, FitResult& r);

struct Cand {
    float x[kFitDim] = {};
    float z[kFitDim] = {};
    float loss = 1e9f;
};

using FitBewertung = std::function<float(ColvaneKern&, const float*)>;

// One worker's share of a generation: claims candidate indices from the
// counter until they run out or the cancel flag is set.
void fitArbeiter(int w, std::vector<std::unique_ptr<ColvaneKern>>& engines, std::atomic<int32_t>& naechster,
                 int anzahl, const FitOptions& options, std::vector<Cand>& kandidaten, const FitBewertung& bewerte);
// Ascending loss; equal losses in any order.
void rangiere(std::vector<Cand>& kandidaten);
int fitArbeiterZahl(int threads, int lambda, unsigned hardware);

} // namespace qivcolvane
