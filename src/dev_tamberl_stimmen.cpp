// The Tamberl sample layer: which sample a hit plays and the kernel's 32
// sample voices, all on the audio thread, without locks or allocation.
#include "dev_tamberl_intern.h"

#include <algorithm>
#include <cmath>

namespace qivvst {

namespace {
constexpr double kViertelPi = 0.78539816339744830962;
}

// An index given with the hit wins over the shuffle, and that over the track's perHit draw; with a
// kit of 3, index 4 picks entry 1. An empty kit or slot falls back to the main sample, which may
// be null.
const Smp* K_tamberl::waehleSample(int track, int kitIndex, bool shuffle, uint32_t shuffleSeed, uint32_t seed) const
{
    const int k = kitZahl[track].load(std::memory_order_acquire);
    const uint32_t m = uint32_t(std::min(k, kKit));
    int wahl = -1;
    if (k > 0 && kitIndex >= 0) wahl = int(uint32_t(kitIndex) % m);
    else if (k > 0 && shuffle) wahl = int(mix(shuffleSeed) % m);
    else if (k > 0 && perHit[track].load()) wahl = int(mix(seed) % m);
    const Smp* s = wahl >= 0 ? kitSmp[track][wahl].load(std::memory_order_acquire) : nullptr;
    return s ? s : hauptSmp[track].load(std::memory_order_acquire);
}

void K_tamberl::starteStimme(const Smp* s, int track, int offset, float velocity, float b, float pitch, float decay,
                             float panOffset)
{
    SmpVoice* v = nullptr;
    for (auto& x : stimmen)
        if (!x.active) {
            v = &x;
            break;
        }
    if (v == nullptr) {
        // All busy: the one that has played longest makes room.
        v = &stimmen[0];
        for (auto& x : stimmen)
            if (x.played > v->played) v = &x;
    }
    const double u = std::max(double(stune[track].load()) + double(pitch) * 0.5, 0.0);
    const double d = std::max(double(sdecay[track].load()) + double(decay), 0.0);
    // The voice keeps a bare pointer, so the sample has to stay alive for as long as the voice
    // plays.
    v->smp = s;
    v->position = 0.0;
    // A u of 0.5 plays at the original speed, 0 at a quarter and 1 or more at four times; a pitch
    // of 0.5 adds 0.25 to u, one octave up.
    v->rate = u < 1.0 ? std::pow(2.0, (u - 0.5) * 4.0) : 4.0;
    v->gain = velocity * std::sqrt(b) * 0.70710677f * pegelKurve(level[track].load());
    const float q = std::clamp(panKurve(pan[track].load()) + panOffset, -1.0f, 1.0f);
    if (q != 0.0f) {
        v->gainL = float(std::cos((double(q) + 1.0) * kViertelPi) * std::sqrt(2.0));
        v->gainR = float(std::sin((double(q) + 1.0) * kViertelPi) * std::sqrt(2.0));
    } else v->gainL = v->gainR = 1.0f;
    v->delay = std::max(offset, 0);
    v->track = track;
    v->fade = -1;
    v->played = 0.0;
    // Counted in output samples: a decay of 0.5 on a one-second sample at rate 1 gives 24000. A
    // limit of 0 means none, so the floor of 0.01 keeps a decay of 0 from playing the sample to
    // its end.
    v->limit = d < 1.0 ? std::max(d, 0.01) * s->dur * 48000.0 / v->rate : 0.0;
    v->active = true;
}

void K_tamberl::mischeStimmen(float* links, float* rechts, int n)
{
    for (auto& v : stimmen) {
        if (!v.active) continue;
        const float* pcm = v.smp->pcm.data();
        const double laenge = double(v.smp->pcm.size());
        for (int i = 0; i < n; ++i) {
            if (v.delay > 0) {
                --v.delay;
                continue;
            }
            // Interpolation reads pcm[j + 1], so a sample of 100 values ends once the position
            // reaches 99. An empty sample stops here too.
            if (v.position + 1.0 >= laenge) {
                v.active = false;
                break;
            }
            float g = v.gain;
            if (v.limit > 0.0) {
                if (v.played >= v.limit) {
                    v.active = false;
                    break;
                }
                // The last 40 percent fade in a straight line: with a limit of 24000 the gain is
                // full up to 14400 and half at 19200.
                if (v.played > 0.6 * v.limit) g *= float((v.limit - v.played) / (0.4 * v.limit));
            }
            if (v.fade >= 0) {
                // A fade above kFade first counts down at full gain; -1 means no fade.
                if (v.fade <= kFade) g *= float(v.fade) / float(kFade);
                if (v.fade-- <= 1) {
                    v.active = false;
                    break;
                }
            }
            const int j = int(v.position);
            float s = pcm[j] + (pcm[j + 1] - pcm[j]) * float(v.position - double(j));
            s *= g;
            links[i] += v.gainL * s;
            rechts[i] += v.gainR * s;
            v.position += v.rate;
            v.played += 1.0;
        }
    }
}

int K_tamberl::aktiveStimmen() const
{
    int a = 0;
    for (const auto& v : stimmen) a += v.active ? 1 : 0;
    return a;
}

} // namespace qivvst
