#pragma once
// The two send effects shared by both systems: a stereo delay with a filtered
// feedback path and optional ping-pong, and a reverb of eight lines mixed by a
// Householder reflection, fed by a pre-delay and by part of the delay.
#include "Bausteine.h"
#include "Parameter.h"

#include <array>

namespace murv {

class Effects {
public:
    Effects() = default;
    // The lines' storage is held by address: a copy would write into the original's.
    Effects(const Effects&) = delete;
    Effects& operator=(const Effects&) = delete;

    // Allocates every line zero-filled; outside the audio callback only.
    void prepare(double rate);
    // Silences the tails, keeping the delay time where it is.
    void clear();
    // Every coefficient from the value vector; the offsets are the voices'
    // combined modulation of delay feedback and room size.
    void control(const Werte& values, double bpm, float feedbackOffset, float roomOffset);
    // One sample; left and right carry the dry mix in and the output out.
    void process(float delayLeft, float delayRight, float reverbLeft, float reverbRight,
                 float& left, float& right);
    // n samples at once, as n calls of process() give them (sample k from
    // the inputs' and outputs' k-th values, left and right in place).
    void processBlock(const float* delayLeft, const float* delayRight, const float* reverbLeft,
                      const float* reverbRight, float* left, float* right, int n);
    static constexpr int kLauf = 64; // the most samples of one run through the lines

    float delayTime() const { return time_; }
    float previousDelayTime() const { return previousTime_; }
    float fade() const { return fade_; }
    float feedback() const { return feedback_; }
    float lineLength(int j) const { return lineLength_[size_t(j)]; }
    float lineGain(int j) const { return lineGain_[size_t(j)]; }
    float master() const { return master_; }
    float delayReturn() const { return delayReturn_; }
    float reverbReturn() const { return reverbReturn_; }
    // Samples passed over as silent (nothing sent in, every tail died away);
    // off, every sample runs in full, for comparing the two.
    int64_t passedOver() const { return uebergangen_; }
    void allowPassOver(bool ja) { stilleErlaubt_ = ja; ruhig_ = false; stilleProben_ = 0; }
    // Lines at rest that may be passed over: process() on silence would only
    // move the fade and the positions.
    bool passesOver() const { return ruhig_ && stilleErlaubt_ && !delay_[0].buf.empty(); }
    // n samples of silence passed over at once, as n calls of process() would
    // (only while passesOver()).
    void passOver(int n);

private:
    bool verklungen() const;
    void stillen();
    // A read position that holds between two control calls: the clamped
    // delay's whole samples and fraction, found once instead of per sample.
    struct Abgriff {
        int32_t ganz = 1;
        float bruch = 0.0f;
    };
    static Abgriff abgriff(const DelayLine& d, float delay);
    // A line's storage, fixed from one preparation to the next.
    struct Speicher {
        float* b = nullptr;
        int32_t n = 0;
    };
    static Speicher speicher(DelayLine& d) { return {d.buf.data(), int32_t(d.buf.size())}; }
    // DelayLine::read and put, on a position found beforehand.
    static float lies(const DelayLine& d, Speicher s, Abgriff a)
    {
        int idx = d.pos - a.ganz;
        if (idx < 0) idx += s.n;
        const float x = s.b[idx];
        const float y = s.b[idx == 0 ? s.n - 1 : idx - 1];
        return x + (y - x) * a.bruch;
    }
    static void schreibe(DelayLine& d, Speicher s, float x)
    {
        int pos = d.pos;
        s.b[pos] = x;
        d.pos = ++pos >= s.n ? 0 : pos;
    }
    void abgriffeSetzen();
    // How many samples from now every line reads only what was written
    // before them and neither its reads nor its write wrap (0: none).
    int laufLaenge(int hoechstens) const;
    // k ≤ laufLaenge samples as process() does them; fewer where the lines
    // came to rest after one of them. Returns the samples done.
    int lauf(const float* delayLeft, const float* delayRight, const float* reverbLeft, const float* reverbRight,
             float* left, float* right, int k);

    DelayLine delay_[2];
    DelayLine preDelay_[2];
    DelayLine lines_[8];
    double rate_ = 48000.0;
    float previousTime_ = 1.0f;
    float time_ = 1.0f;
    float fade_ = 1.0f;
    float requestedTime_ = 0.0f;
    float feedback_ = 0.0f;
    float lowPass_ = 1.0f, highPass_ = 0.0f;
    float reverbReturn_ = 0.0f, delayReturn_ = 0.0f, master_ = 0.0f;
    float delayToReverb_ = 0.0f;
    float preDelayTime_ = 1.0f;
    float damping_ = 0.0f;
    bool pingPong_ = false;
    std::array<float, 8> lineLength_ {};
    std::array<float, 8> lineGain_ {};
    std::array<float, 8> dampState_ {};
    float fadeStep_ = 0.0f;
    Abgriff delayTap_[2], previousTap_[2], preDelayTap_[2], lineTap_[8];
    // Every line and state is zero: silence in gives silence out.
    bool ruhig_ = false, stilleErlaubt_ = true;
    int64_t stilleProben_ = 0, uebergangen_ = 0;
    Speicher delayStore_[2], preDelayStore_[2], lineStore_[8];
};

} // namespace murv
