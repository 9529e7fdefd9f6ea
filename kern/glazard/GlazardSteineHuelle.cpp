// The envelope and stereo blocks: Formant, Vocoder and Spread.
#include "GlazardEffekt.h"
#include "GlazardRegeln.h"

#include <algorithm>
#include <cmath>

namespace glazard {

namespace {

using namespace regeln;

constexpr double kPi = 3.14159265358979323846;

// RMS over a window that widens in proportion to frequency: bin k with factor
// w covers k - trunc(k*w) - 1 .. k + trunc(k*w) + 1.
void proportional(const float* q, float* z, int bins, float w, double* S)
{
    // Running sum of squares, so each window costs one subtraction whatever its width. S needs
    // bins + 1 entries; double limits the loss when large sums are subtracted.
    S[0] = 0;
    for (int k = 0; k < bins; ++k) S[k + 1] = S[k] + double(q[k]) * q[k];
    for (int k = 0; k < bins; ++k) {
        const int h = int(float(k) * w);
        // For k = 100 and w = 0.06, h is 6 and the window runs from 93 to 107. Windows cut at the
        // edges are averaged over the bins they really have.
        const int lo = std::max(k - h - 1, 0), hi = std::min(k + h + 1, bins - 1);
        const double mittel = (S[hi + 1] - S[lo]) / double(hi - lo + 1);
        z[k] = mittel > 0 ? float(std::sqrt(mittel)) : 0.0f;
    }
}

// Moves the spectral envelope without moving the partials: each bin is divided by its own envelope
// and multiplied by the shifted one, then the frame's energy is matched to the input through a
// smoothed gain per channel.
class SteinFormant final : public Stein {
public:
    void vorbereiten() override
    {
        huelle_.assign(kMaxBins, 0.0f);
        verschoben_.assign(kMaxBins, 0.0f);
        sauber_.assign(kMaxBins, 0.0f);
        summe_.assign(kMaxBins + 1, 0.0);
        leeren();
    }
    void leeren() override { gain_[0] = gain_[1] = 1; }

    void verarbeite(Frame& f, float a, float b, float c) override
    {
        const int bins = f.bins;
        if (bins > kMaxBins || bins < 1 || huelle_.empty() || !f.mag) return;
        const float s = 2 * klemme01(a) - 1, E = klemme01(c);
        // Neutral settings leave the frame untouched, with no division by the envelope and back.
        if (std::fabs(s) < 0.001f && E < 0.001f) return;
        const float rho = std::exp2(s);
        // Smoothing width of 1 to 12 semitones, turned into the factor for proportional(): about
        // 0.06 at b = 0, 1 at b = 1.
        const float sigma = std::pow(12.0f, klemme01(b));
        const float w = std::exp2(sigma / 12) - 1;
        float* x = sauber_.data();
        for (int k = 0; k < bins; ++k) x[k] = sauber(f.mag[k]);
        float* env = huelle_.data();
        float* sh = verschoben_.data();
        proportional(x, env, bins, w, summe_.data());
        // when shifting up, bins below 120 Hz keep their own envelope
        const float unten = 120.0f / f.binHz;
        float cmax = 0;
        for (int k = 0; k < bins; ++k) {
            // At rho = 2 bin 100 reads the envelope at 50. With unten = 12, bin 8 reads itself,
            // bins 12 to 24 all read 12, and the plain shift takes over from there.
            const float p = std::max(float(k) / rho, std::min(float(k), unten));
            float v = 0;
            // Shifting down makes the top bins read past the spectrum; they get 0.
            if (p <= float(bins - 1)) {
                const int i = int(p);
                const float fr = p - float(i);
                const float e1 = i + 1 < bins ? env[i + 1] : 0.0f;
                v = env[i] + (e1 - env[i]) * fr;
            }
            sh[k] = v;
            cmax = std::max(cmax, v);
        }
        if (!(cmax > 0)) return;
        // Sharpens the envelope about its peak, which stays in place: at c = 1 the exponent is 3,
        // so half the peak falls to an eighth.
        if (E > 0.001f)
            for (int k = 0; k < bins; ++k) sh[k] = cmax * std::pow(sh[k] / cmax, 2 * E + 1);
        double ein = 0, aus = 0;
        for (int k = 0; k < bins; ++k) {
            const float n = (env[k] > 1e-20f ? x[k] / env[k] : 0.0f) * sh[k];
            sh[k] = n;
            ein += double(x[k]) * x[k];
            aus += double(n) * n;
        }
        const float N = aus > 1e-30 ? float(std::sqrt(ein / aus)) : 0.0f;
        float& g = gain_[f.kanal & 1];
        // The correction is capped at 4 and moves a quarter of the way per call, so a sudden
        // change in energy does not make the level jump.
        g += 0.25f * (std::min(N, 4.0f) - g);
        for (int k = 0; k < bins; ++k) f.mag[k] = sh[k] * g;
    }

private:
    std::vector<float> huelle_, verschoben_, sauber_;
    std::vector<double> summe_;
    float gain_[2] = {1, 1};
};

// Imposes the input's envelope on the carrier from the frame context. The carrier is flattened by
// its own envelope first, so that its colour does not add to the input's. folger_ keeps the
// decaying input envelope per channel.
class SteinVocoder final : public Stein {
public:
    void vorbereiten() override
    {
        mod_.assign(kMaxBins, 0.0f);
        traeger_.assign(kMaxBins, 0.0f);
        for (auto& r : folger_) r.assign(kMaxBins, 0.0f);
        summe_.assign(kMaxBins + 1, 0.0);
    }
    void leeren() override
    {
        for (auto& r : folger_) std::fill(r.begin(), r.end(), 0.0f);
    }

    void verarbeite(Frame& f, float, float b, float) override
    {
        const int bins = f.bins;
        if (bins > kMaxBins || bins < 2 || mod_.empty() || !f.mag || !f.freq || !f.ktx) return;
        const float* tm = f.ktx->traegerMag;
        const float* tf = f.ktx->traegerFreq;
        if (!tm || !tf) return;
        // Cleaned in place first, since both the envelope and the sibilant path below read f.mag.
        for (int k = 0; k < bins; ++k) f.mag[k] = sauber(f.mag[k]);
        // Envelope width shrinks as b rises: the factor is about 0.68 at 0 and 0.03 at 1.
        const float w = std::exp2(0.75f * std::pow(18.0f, -klemme01(b))) - 1;
        proportional(f.mag, mod_.data(), bins, w, summe_.data());
        // summe_ can be shared because each call fills it anew.
        proportional(tm, traeger_.data(), bins, w, summe_.data());
        const float rho = std::exp(-std::max(f.hopSek, 1e-6f) / 0.03f);
        const float bLo = 4000.0f / f.binHz;
        // At least one bin wide, so the ramp below has no division by zero.
        const float bSpan = std::max(6000.0f / f.binHz - bLo, 1.0f);
        float* F = folger_[f.kanal & 1].data();
        for (int k = 0; k < bins; ++k) {
            // Rises at once and falls with a time constant of 30 ms.
            float fk = std::max(mod_[size_t(k)], F[k] * rho);
            if (fk < 1e-9f) fk = 0;
            F[k] = fk;
            const float c = traeger_[size_t(k)];
            float W = c > 1e-9f ? fk * tm[k] / c : 0.0f;
            float fr = tf[k];
            // the input's own sibilants pass above 4 kHz, fully from 6 kHz on
            if (float(k) > bLo) {
                // At 5 kHz the ramp stands at 0.5, so 0.3 of the input magnitude is added.
                const float u = std::min((float(k) - bLo) / bSpan, 1.0f) * 0.6f * f.mag[k];
                // The bin takes the frequency of the louder part, while the magnitudes add as
                // powers.
                if (W < u) fr = f.freq[k];
                W = std::sqrt(W * W + u * u);
            }
            f.mag[k] = W;
            f.freq[k] = fr;
        }
        f.phasenNeu = true;
    }

private:
    std::vector<float> mod_, traeger_;
    std::vector<float> folger_[2];
    std::vector<double> summe_;
};

// Spreads bins across two channels with opposing gains. Both gain tables are computed on the first
// call of a frame and reused by the other channel, so the pair stays matched even if the
// parameters differ between calls.
class SteinSpread final : public Stein {
public:
    void vorbereiten() override
    {
        zufall_.assign(kMaxBins, 0.0f);
        // The fixed start value gives every instance the same scatter. Shifting to 24 bits puts
        // the numbers in [0, 1).
        uint32_t x = 0x5eed1234u;
        auto naechster = [&] {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            return float(x >> 8) * (1.0f / 16777216.0f);
        };
        for (auto& r : zufall_) r = naechster();
        for (auto& q : band_) q = naechster();
        for (auto& g : gain_) g.assign(kMaxBins, 1.0f);
        pos_.assign(kMaxBins, 0.0f);
        bandNr_.assign(kMaxBins, 0);
        leeren();
    }
    void leeren() override
    {
        letzterFrame_ = -1;
        letzteBins_ = 0;
        phase_ = 0;
        hatZeit_ = false;
    }

    void verarbeite(Frame& f, float a, float b, float c) override
    {
        const int bins = f.bins;
        if (bins > kMaxBins || bins < 2 || zufall_.empty() || !f.mag) return;
        const float W = klemme01(a);
        // At zero width the frame passes unchanged and the phase stands still.
        if (W <= 1e-4f) return;
        const int64_t nr = f.ktx ? f.ktx->frameNr : 0;
        if (nr != letzterFrame_ || bins != letzteBins_) {
            if (bins != letzteBins_) {
                const double lnT = std::log(1000.0);
                for (int k = 0; k < bins; ++k) {
                    // Position on a log scale from 20 Hz to 20 kHz; 1 kHz lies at about 0.57 and
                    // falls into band 18. The top position 1 would give band 32, hence the limit
                    // below.
                    pos_[size_t(k)] = float(std::clamp(std::log(std::max(k * double(f.binHz), 20.0) / 20.0) / lnT, 0.0, 1.0));
                    bandNr_[size_t(k)] = std::min(int(32 * pos_[size_t(k)]), 31);
                }
            }
            if (nr != letzterFrame_) {
                const double s = f.ktx ? f.ktx->songBeat : 0.0;
                if (hatZeit_) {
                    const double d = s - letzteZeit_;
                    // Steps of a beat or more are taken as jumps and ignored; shorter backward
                    // steps do turn the phase back. At c = 0.5 a step of 0.1 beat adds 0.05.
                    phase_ += klemme01(c) * (std::fabs(d) < 1 ? d : 0.0);
                    phase_ -= std::floor(phase_);
                }
                letzteZeit_ = s;
                hatZeit_ = true;
            }
            letzterFrame_ = nr;
            letzteBins_ = bins;
            rechne(bins, W, klemme01(b));
        }
        const float* g = gain_[f.kanal & 1].data();
        for (int k = 0; k < bins; ++k) f.mag[k] *= g[k];
    }

    void rechne(int bins, float breite, float muster)
    {
        const float p3 = 3 * muster;
        // Held at 2 so that pattern e + 1 exists. muster = 0.5 gives e = 1 and t = 0.5, an even
        // mix of patterns 1 and 2; muster = 1 is pattern 3 alone.
        const int e = std::min(int(p3), 2);
        const float x = p3 - float(e);
        const float t = x * x * (3 - 2 * x);
        const double zweiPi = 2 * kPi;
        auto wert = [&](int art, int k) -> float {
            switch (art) {
            case 0: return float(std::sin(zweiPi * (zufall_[size_t(k)] + phase_)));
            case 1: return float(std::sin(zweiPi * (band_[bandNr_[size_t(k)]] + phase_)));
            case 2: return float(-std::cos(kPi * pos_[size_t(k)] + zweiPi * phase_));
            default: return float(std::clamp(2 * std::sin(zweiPi * (k / 8.0 + phase_)), -1.0, 1.0));
            }
        };
        for (int k = 0; k < bins; ++k) {
            float v = wert(e, k);
            if (t > 1e-4f) v += (wert(e + 1, k) - v) * t;
            // At full width the swing doubles and the clamp below pushes many bins right to the
            // side; at 0.5 it is 0.75.
            const float xp = breite * (1 + breite) * v;
            // Constant-power panning: the squares of the two gains add up to 2. Centre gives 1 and
            // 1, one extreme about 1.414 and 0.
            const float alpha = (std::clamp(xp, -1.0f, 1.0f) + 1) * float(kPi / 4);
            gain_[0][size_t(k)] = std::sqrt(2.0f) * std::cos(alpha);
            gain_[1][size_t(k)] = std::sqrt(2.0f) * std::sin(alpha);
        }
    }

private:
    std::vector<float> zufall_;
    float band_[32] = {};
    std::vector<float> gain_[2];
    std::vector<float> pos_;
    std::vector<int> bandNr_;
    int64_t letzterFrame_ = -1;
    int letzteBins_ = 0;
    double phase_ = 0;
    double letzteZeit_ = 0;
    bool hatZeit_ = false;
};

} // namespace

// Numbers without a block here yield nullptr, so the result must be checked.
std::unique_ptr<Stein> macheSteinHuelle(int typ)
{
    switch (typ) {
    case 11: return std::make_unique<SteinSpread>();
    case 12: return std::make_unique<SteinFormant>();
    case 14: return std::make_unique<SteinVocoder>();
    default: return nullptr;
    }
}

} // namespace glazard
