// The pitch tracker: decimation by two, frames of 256 samples at 24 kHz, a
// 784-sample window, 400 lags in 13 control steps of 31.
#include "CaromelEffekt.h"

#include <algorithm>

namespace caromel {

// Finds pitch by comparing a window of audio with delayed copies of itself. When a frame is ready,
// schritt copies the window out of the ring; that call and the following ones fill diff_ one block
// of lags at a time to spread the load, and the last block leads into fertig. There the lag of a
// deep enough dip becomes a frequency, or 0 for no pitch, filed in historie_ under its frame
// number. bei reads it back by time, and after leeren answers 0 until a frame is filed.
void Erkenner::leeren()
{
    std::fill(ring_, ring_ + kRing, 0.0f);
    ringPos_ = 0;
    halb_ = 0;
    halbVoll_ = false;
    imFrame_ = 0;
    frameBereit_ = false;
    frames_ = 0;
    std::fill(fenster_, fenster_ + kFenster, 0.0f);
    std::fill(diff_, diff_ + kMaxLag + 2, 0.0f);
    lag_ = 1;
    busy_ = false;
    analyseFrame_ = 0;
    std::fill(historie_, historie_ + kHistorie, 0.0f);
    neuester_ = -1;
    letzte_ = 0;
    std::fill(norm_, norm_ + kMaxLag + 3, 0.0f);
}

void Erkenner::schritt(bool aktiv)
{
    if (frameBereit_) {
        frameBereit_ = false;
        const int64_t k = frames_++;
        if (!aktiv) {
            historie_[k & (kHistorie - 1)] = 0;
            // A running analysis belongs to an older frame and sets neuester_ itself when it ends,
            // so neuester_ must not move ahead here.
            if (!busy_) {
                neuester_ = k;
                letzte_ = 0;
            }
            return;
        }
        if (busy_) {
            historie_[k & (kHistorie - 1)] = 0; // still analysing: this frame is skipped
        } else {
            // The newest 784 samples, oldest first, ending just before the write index.
            for (int j = 0; j < kFenster; ++j)
                fenster_[j] = ring_[(ringPos_ - kFenster + j) & (kRing - 1)];
            busy_ = true;
            lag_ = 1;
            analyseFrame_ = k;
        }
    }
    if (!busy_)
        return;
    const int vorher = lag_;
    const int bis = std::min(lag_ + 31, kMaxLag + 1);
    for (int tau = lag_; tau < bis; ++tau) {
        // Eight partial sums, so the compiler can keep them in one vector.
        float teil[8] = {};
        const float* a = fenster_;
        const float* b = fenster_ + tau;
        for (int j = 0; j < kSumme; j += 8)
            for (int k = 0; k < 8; ++k) {
                const float x = a[j + k] - b[j + k];
                teil[k] += x * x;
            }
        diff_[tau] = ((teil[0] + teil[4]) + (teil[1] + teil[5])) + ((teil[2] + teil[6]) + (teil[3] + teil[7]));
    }
    lag_ = bis;
    // Blocks start at lags 1, 32, 63 and so on; the thirteenth starts at 373 and ends at 400, so
    // this holds once per window.
    if (vorher > 369)
        fertig();
}

void Erkenner::fertig()
{
    busy_ = false;
    double energie = 0;
    for (int j = 0; j < kSumme; ++j)
        energie += double(fenster_[j]) * fenster_[j];
    energie /= kSumme;
    float hz = 0;
    if (energie > 1e-6) {
        float* n = norm_;
        n[0] = 1;
        double s = 0;
        for (int tau = 1; tau <= kMaxLag; ++tau) {
            s += diff_[tau];
            n[tau] = s > 1e-12 ? float(diff_[tau] * tau / s) : 1.0f;
        }
        int tau = -1;
        for (int t = 12; t <= kMaxLag; ++t)
            if (n[t] < 0.15f) {
                tau = t;
                break;
            }
        if (tau >= 0) {
            // The first crossing lies on the slope, so walk down to the bottom of that dip. A
            // deeper dip further on may be a multiple of the period.
            while (tau < 399 && n[tau + 1] < n[tau])
                ++tau;
            if (tau < 13 || tau > 399)
                tau = -1;
        } else {
            int best = 12;
            for (int t = 13; t <= 399; ++t)
                if (n[t] < n[best])
                    best = t;
            if (n[best] < 0.25f && best >= 13)
                tau = best;
        }
        if (tau >= 0) {
            // A parabola through three points places the dip between lags: 0.3, 0.1, 0.2 around
            // lag 100 give 100.17, so 239.6 Hz instead of 240.
            const float a = n[tau - 1], b = n[tau], c = n[tau + 1];
            const float den = a - 2 * b + c;
            float t2 = float(tau);
            if (std::fabs(den) > 1e-9f)
                t2 += std::clamp((a - c) * 0.5f / den, -1.0f, 1.0f);
            hz = t2 > 1.0f ? 24000.0f / t2 : 0.0f;
        }
    }
    letzte_ = hz;
    historie_[analyseFrame_ & (kHistorie - 1)] = hz;
    neuester_ = analyseFrame_;
}

float Erkenner::bei(int64_t t) const
{
    // Picks the frame whose window centre is nearest to t: frame 2 ends at sample 1536 with its
    // centre at 752, and t from 496 to 1007 selects it.
    int64_t k = (t + 1040) / 512 - 1;
    if (k > neuester_)
        k = neuester_;
    if (k < 0 || neuester_ - k >= 2044)
        return 0.0f;
    return historie_[k & (kHistorie - 1)];
}

} // namespace caromel
