/*
 * Turns the send signals into delay and reverb tails and adds them to the dry mix under the master
 * gain. prepare() sizes the lines and caches their addresses; control() turns the value vector
 * into coefficients and read taps, from which the sample paths work. processBlock() chooses
 * between lauf(), for a stretch where reads and writes cannot meet, and process(), for a single
 * sample. Both do the same arithmetic in the same order, so a change to one belongs in the other.
 * Once the tails have died the lines are zeroed, and ruhig_ lets silent samples move just
 * positions and fade.
 */
#include "Effects.h"

#include <algorithm>
#include <cmath>

namespace murv {

namespace {

// Global rows of the value vector.
constexpr int kDelayTime = 17, kDelaySync = 18, kDelayFeedback = 19, kDelayHp = 20,
              kDelayLp = 21, kDelayPingPong = 22, kDelayReturn = 23, kDelayToReverb = 24,
              kPreDelay = 25, kRoom = 26, kDamping = 27, kDecay = 28, kReverbReturn = 29,
              kMaster = 30;

// Delay lengths in beats by sync choice; entry 0 is a filler, since choice 0 takes the time in
// seconds instead.
constexpr float kDivision[8] = {0, 0.5f, 1, 2, 0.75f, 1.5f, 1.0f / 3.0f, 2.0f / 3.0f};
constexpr float kBaseLength[8] = {0.0311f, 0.0377f, 0.0411f, 0.0473f,
                                  0.0527f, 0.0599f, 0.0671f, 0.0739f};

void allocate(DelayLine& d, double rate, double seconds)
{
    int n = int(rate * seconds);
    if (n < 5) n = 4;
    d.buf.assign(size_t(n), 0.0f);
    d.pos = 0;
    d.tief = d.hoch = 0.0f;
}

// The bottom of the dB range is a hard off, not a very small gain.
float gain(float db) { return db <= -72.0f ? 0.0f : std::pow(10.0f, db / 20.0f); }

} // namespace

void Effects::prepare(double rate)
{
    rate_ = rate;
    // Slightly more than the 3 s limit in control(), leaving room for the older neighbour that
    // interpolation reads.
    for (auto& d : delay_) allocate(d, rate, 3.01);
    for (auto& d : preDelay_) allocate(d, rate, 0.26);
    for (auto& d : lines_) allocate(d, rate, 0.17);
    // Taken after the allocation, which may move the buffers; the sample paths write through these
    // addresses.
    for (int c = 0; c < 2; ++c) {
        delayStore_[c] = speicher(delay_[c]);
        preDelayStore_[c] = speicher(preDelay_[c]);
    }
    for (int j = 0; j < 8; ++j) lineStore_[j] = speicher(lines_[j]);
    fade_ = 1.0f;
    fadeStep_ = 1.0f / (0.025f * float(rate_));
    // Zero marks that no time was requested yet, so the next control() jumps to its delay time
    // without a crossfade.
    requestedTime_ = 0.0f;
    dampState_.fill(0.0f);
    abgriffeSetzen();
}

Effects::Abgriff Effects::abgriff(const DelayLine& d, float delay)
{
    const int n = int(d.buf.size());
    if (n < 4) return {};
    const float x = std::clamp(delay, 1.0f, float(n - 2));
    const int i = int(x);
    return {i, x - float(i)};
}

// Must follow a change of delay time, line length or buffer, because the sample paths read these
// taps and not the times.
void Effects::abgriffeSetzen()
{
    for (int c = 0; c < 2; ++c) {
        delayTap_[c] = abgriff(delay_[c], time_);
        previousTap_[c] = abgriff(delay_[c], previousTime_);
        preDelayTap_[c] = abgriff(preDelay_[c], preDelayTime_);
    }
    for (int j = 0; j < 8; ++j) lineTap_[j] = abgriff(lines_[j], lineLength_[size_t(j)]);
}

void Effects::clear()
{
    for (auto& d : delay_) d.clear();
    for (auto& d : preDelay_) d.clear();
    for (auto& d : lines_) d.clear();
    // The reverb's damping memory lies outside the lines and would otherwise feed the old tail
    // back into them.
    dampState_.fill(0.0f);
}

// Searches the buffers because quiet returns prove little: a click in a 3 s delay is unheard until
// it comes out. All lines together hold almost 8 s, about 379,000 samples at 48 kHz, so callers
// ask only at multiples of 8192 quiet samples. A NaN fails the comparison and keeps the lines from
// counting as died away.
bool Effects::verklungen() const
{
    constexpr float kRest = 1e-9f; // -180 dB
    auto klein = [](float x) { return std::fabs(x) < kRest; };
    auto leer = [&](const DelayLine& d) { return klein(d.tief) && klein(d.hoch) && std::all_of(d.buf.begin(), d.buf.end(), klein); };
    return std::all_of(std::begin(delay_), std::end(delay_), leer)
           && std::all_of(std::begin(preDelay_), std::end(preDelay_), leer)
           && std::all_of(std::begin(lines_), std::end(lines_), leer)
           && std::all_of(dampState_.begin(), dampState_.end(), klein);
}

// The remnants under -180 dB are cleared; the write positions stay.
void Effects::stillen()
{
    // The zeros must be exact: at rest process() no longer reads the lines, and a remnant would
    // reappear when sound returns.
    auto null = [](DelayLine& d) {
        std::fill(d.buf.begin(), d.buf.end(), 0.0f);
        d.tief = d.hoch = 0.0f;
    };
    for (auto& d : delay_) null(d);
    for (auto& d : preDelay_) null(d);
    for (auto& d : lines_) null(d);
    dampState_.fill(0.0f);
}

void Effects::control(const Werte& v, double bpm, float feedbackOffset, float roomOffset)
{
    const float r = float(rate_);
    const int sync = std::clamp(int(v[kDelaySync]), 0, 7);
    // Choice 5 at 120 bpm is 1.5 * 60 / 120 = 0.75 s, or 36000 samples at 48 kHz. The floor on bpm
    // avoids a division by zero; the clamp below then holds the result to 3 s.
    const double seconds =
        sync != 0 ? double(kDivision[sync]) * 60.0 / std::max(bpm, 1e-3) : double(v[kDelayTime]);
    const float t = float(std::clamp(seconds * rate_, 1.0, 3.0 * rate_));
    // Compared with the last accepted request, so small drifts add up until they pass half a
    // sample. A change during a crossfade starts from the point reached: from 12000 to 24000 at
    // fade 0.25, previousTime_ becomes 15000. That has to be worked out before time_ and fade_ are
    // overwritten.
    if (std::fabs(t - requestedTime_) > 0.5f) {
        previousTime_ = previousTime_ + (time_ - previousTime_) * fade_;
        time_ = t;
        fade_ = requestedTime_ == 0.0f ? 1.0f : 0.0f;
        requestedTime_ = t;
    }
    feedback_ = std::clamp(v[kDelayFeedback] + feedbackOffset, 0.0f, 0.96f);
    constexpr float kZweiPi = 6.28318530717958647692f;
    // One-pole coefficients for a cutoff in Hz: 1000 Hz at 48 kHz gives 1 - exp(-0.131) = 0.123.
    highPass_ = 1.0f - std::exp(-kZweiPi * v[kDelayHp] / r);
    lowPass_ = 1.0f - std::exp(-kZweiPi * v[kDelayLp] / r);
    pingPong_ = v[kDelayPingPong] != 0.0f;
    master_ = gain(v[kMaster]);
    delayReturn_ = gain(v[kDelayReturn]);
    reverbReturn_ = gain(v[kReverbReturn]);
    delayToReverb_ = v[kDelayToReverb];
    preDelayTime_ = std::max(1.0f, v[kPreDelay] * r);
    // The exponent keeps the damping per second equal across rates: a value of 0.5 gives 0.48 at
    // 48 kHz and its square root, 0.69, at 96 kHz.
    damping_ = std::pow(0.86f * v[kDamping] + 0.05f, 48000.0f / r);
    const float z = v[kRoom] + roomOffset;
    const float scale = z < 0.0f ? 0.55f : 1.55f * std::min(z, 1.0f) + 0.55f;
    const float decay = std::max(v[kDecay], 1e-3f) * r;
    for (int j = 0; j < 8; ++j) {
        lineLength_[size_t(j)] = kBaseLength[j] * scale * r;
        // Gives each line a 60 dB fall over the decay time whatever its length, before damping. At
        // 48 kHz with a 2 s decay, a line of 1978 samples gets 0.001^(1978 / 96000) = 0.867 per
        // pass.
        lineGain_[size_t(j)] = std::pow(0.001f, lineLength_[size_t(j)] / decay);
    }
    abgriffeSetzen();
}

void Effects::passOver(int n)
{
    uebergangen_ += n;
    // Added step by step instead of multiplied, so that rounding matches n calls of process()
    // exactly.
    for (int i = 0; i < n; ++i) fade_ = std::min(1.0f, fade_ + fadeStep_);
    // One step is pos + 1 wrapping to 0 at the end; n steps from a position
    // inside the line, the same as that sum taken modulo the length.
    auto weiter = [n](DelayLine& g) {
        // For example, position 8000 in a line of 8160 moved by 300 lands on 8300 - 8160 = 140.
        const int64_t laenge = int64_t(g.buf.size());
        g.pos = int32_t((int64_t(g.pos) + n) % laenge);
    };
    for (DelayLine* g : {&delay_[0], &delay_[1], &preDelay_[0], &preDelay_[1]}) weiter(*g);
    for (DelayLine& g : lines_) weiter(g);
}

// Every member the sample needs is read into a local first and written back
// once: the stores into the lines are floats like the states, so the
// compiler would otherwise reload each state after every store.
void Effects::process(float delayLeft, float delayRight, float reverbLeft, float reverbRight,
                      float& left, float& right)
{
    if (delay_[0].buf.empty()) { // unprepared: only the master applies
        left *= master_;
        right *= master_;
        return;
    }
    const bool stumm = stilleErlaubt_ && delayLeft == 0.0f && delayRight == 0.0f && reverbLeft == 0.0f
                       && reverbRight == 0.0f;
    if (ruhig_) {
        if (stumm) {
            // Zeros through zeroed lines: only the fade and the positions move.
            ++uebergangen_;
            fade_ = std::min(1.0f, fade_ + fadeStep_);
            for (DelayLine* g : {&delay_[0], &delay_[1], &preDelay_[0], &preDelay_[1]})
                g->pos = g->pos + 1 >= int32_t(g->buf.size()) ? 0 : g->pos + 1;
            for (DelayLine& g : lines_) g.pos = g.pos + 1 >= int32_t(g.buf.size()) ? 0 : g.pos + 1;
            // The zero terms match the full path's sum, which turns a -0.0 in the dry mix into
            // +0.0.
            left = (0.0f * reverbReturn_ + 0.0f * delayReturn_ + left) * master_;
            right = (0.0f * reverbReturn_ + 0.0f * delayReturn_ + right) * master_;
            return;
        }
        // The lines are zero and their positions kept moving, so the full path can resume with
        // this very sample.
        ruhig_ = false;
        stilleProben_ = 0;
    }
    const float fade = fade_, tiefpass = lowPass_, hochpass = highPass_, rueck = feedback_;
    float out[2];
    for (int c = 0; c < 2; ++c) {
        DelayLine& d = delay_[c];
        float tap = lies(d, delayStore_[c], delayTap_[c]);
        if (fade < 1.0f) {
            // While fading, the old and new taps are blended, which avoids the click of a jump in
            // the read position.
            const float alt = lies(d, delayStore_[c], previousTap_[c]);
            tap = alt + (tap - alt) * fade;
        }
        float tief = d.tief, hoch = d.hoch;
        tief += (tap - tief) * tiefpass;
        hoch += (tief - hoch) * hochpass;
        d.tief = tief;
        d.hoch = hoch;
        // What remains lies between the two cutoffs. It feeds both the output and the feedback, so
        // each repeat is filtered once more.
        out[c] = tief - hoch;
    }
    fade_ = std::min(1.0f, fade + fadeStep_);
    const int p = pingPong_ ? 1 : 0;
    const float zuHall = delayToReverb_;
    // Both outputs are known before either write, so ping-pong can swap them: a sound sent left
    // only returns left, then right, then left, scaled by the feedback each time.
    schreibe(delay_[0], delayStore_[0], rueck * out[p] + delayLeft);
    schreibe(delay_[1], delayStore_[1], rueck * out[1 - p] + delayRight);

    const float pL = lies(preDelay_[0], preDelayStore_[0], preDelayTap_[0]);
    const float pR = lies(preDelay_[1], preDelayStore_[1], preDelayTap_[1]);
    schreibe(preDelay_[0], preDelayStore_[0], zuHall * out[0] + reverbLeft);
    schreibe(preDelay_[1], preDelayStore_[1], zuHall * out[1] + reverbRight);

    const float daempfung = damping_;
    float y[8], st[8];
    float sum = 0.0f;
    for (int j = 0; j < 8; ++j) {
        y[j] = lies(lines_[j], lineStore_[j], lineTap_[j]);
        st[j] = y[j] + (dampState_[size_t(j)] - y[j]) * daempfung;
        sum += st[j];
    }
    // Adding this to each line is the reflection. A lone 1 becomes 0.75 and seven times -0.25,
    // whose squares sum to 1, so the mix keeps the energy and only gains and damping shrink the
    // tail.
    const float z = -0.25f * sum;
    const float in[8] = {0.5f * pL, 0.5f * pR, -0.5f * pL, -0.5f * pR,
                         0.5f * pL, 0.5f * pR, -0.5f * pL, -0.5f * pR};
    float g[8];
    for (int j = 0; j < 8; ++j) g[j] = lineGain_[size_t(j)];
    for (int j = 0; j < 8; ++j) {
        dampState_[size_t(j)] = st[j];
        schreibe(lines_[j], lineStore_[j], (st[j] + z) * g[j] + in[j]);
    }
    // The signs match those of the inputs, so first echoes do not cancel between lines: each left
    // line gives -0.125 of pL, each right one +0.125 of pR.
    const float revL = 0.25f * (-y[0] + y[2] - y[4] + y[6]);
    const float revR = 0.25f * (y[1] - y[3] + y[5] - y[7]);
    // The tails have died away once the returns stayed under a 24-bit step
    // and a look through every line finds nothing over -180 dB.
    if (stumm) {
        constexpr float kLeise = 1.0f / 16777216.0f;
        const bool leise = std::fabs(revL) < kLeise && std::fabs(revR) < kLeise && std::fabs(out[0]) < kLeise
                           && std::fabs(out[1]) < kLeise;
        // A louder sample starts the count again; if the search still finds a tail, the next one
        // comes 8192 quiet samples later.
        stilleProben_ = leise ? stilleProben_ + 1 : 0;
        if (stilleProben_ > 0 && stilleProben_ % 8192 == 0 && verklungen()) {
            stillen();
            ruhig_ = true;
        }
    } else {
        stilleProben_ = 0;
    }
    left = (revL * reverbReturn_ + out[0] * delayReturn_ + left) * master_;
    right = (revR * reverbReturn_ + out[1] * delayReturn_ + right) * master_;
}

int Effects::laufLaenge(int hoechstens) const
{
    // Rest has its own short path in process(), and a crossfade needs a second tap that lauf()
    // does not read.
    if (ruhig_ || fade_ < 1.0f || delay_[0].buf.empty()) return 0;
    int k = std::min(hoechstens, kLauf);
    // Reads at idx .. idx + k - 1 and the sample before each, none of them
    // written in the run (the tap lies at least k back), no index wrapping.
    const auto grenze = [&k](const DelayLine& d, Speicher s, Abgriff a) {
        int idx = d.pos - a.ganz;
        if (idx < 0) idx += s.n;
        // With length 100, position 90 and a tap 30 back, idx is 60 and the limits are 40, 30 and
        // 10: the write reaches the end first, so k is at most 10.
        k = std::min({k, idx >= 1 ? s.n - idx : 0, int(a.ganz), s.n - d.pos});
    };
    for (int c = 0; c < 2; ++c) {
        grenze(delay_[c], delayStore_[c], delayTap_[c]);
        grenze(preDelay_[c], preDelayStore_[c], preDelayTap_[c]);
    }
    for (int j = 0; j < 8; ++j) grenze(lines_[j], lineStore_[j], lineTap_[j]);
    return std::max(k, 0);
}

// The reads of the whole run first, each line's in a row of its own (no
// fade: the run starts only with the delay's fade done), then the samples
// one after another with process()'s operations in its order.
int Effects::lauf(const float* dL, const float* dR, const float* rL, const float* rR, float* left, float* right,
                  int k)
{
    alignas(32) float tap[2][kLauf], vor[2][kLauf], zeile[8][kLauf];
    const auto lesen = [k](const DelayLine& d, Speicher s, Abgriff a, float* aus) {
        int idx = d.pos - a.ganz;
        if (idx < 0) idx += s.n;
        const float* x = s.b + idx;
        const float bruch = a.bruch;
        // x[t - 1] is valid at t = 0 because laufLaenge() demands idx >= 1.
        for (int t = 0; t < k; ++t) aus[t] = x[t] + (x[t - 1] - x[t]) * bruch;
    };
    for (int c = 0; c < 2; ++c) {
        lesen(delay_[c], delayStore_[c], delayTap_[c], tap[c]);
        lesen(preDelay_[c], preDelayStore_[c], preDelayTap_[c], vor[c]);
    }
    for (int j = 0; j < 8; ++j) lesen(lines_[j], lineStore_[j], lineTap_[j], zeile[j]);

    const float tiefpass = lowPass_, hochpass = highPass_, rueck = feedback_, zuHall = delayToReverb_,
                daempfung = damping_, hallZurueck = reverbReturn_, echoZurueck = delayReturn_, master = master_;
    const int p = pingPong_ ? 1 : 0;
    float tief[2] = {delay_[0].tief, delay_[1].tief}, hoch[2] = {delay_[0].hoch, delay_[1].hoch};
    float zustand[8], g[8];
    float* schreibD[2] = {delayStore_[0].b + delay_[0].pos, delayStore_[1].b + delay_[1].pos};
    float* schreibP[2] = {preDelayStore_[0].b + preDelay_[0].pos, preDelayStore_[1].b + preDelay_[1].pos};
    float* schreibL[8];
    for (int j = 0; j < 8; ++j) {
        zustand[j] = dampState_[size_t(j)];
        g[j] = lineGain_[size_t(j)];
        schreibL[j] = lineStore_[j].b + lines_[j].pos;
    }
    // The states and write positions back into the lines, after `gemacht` samples.
    const auto ablegen = [&](int gemacht) {
        for (int c = 0; c < 2; ++c) {
            delay_[c].tief = tief[c];
            delay_[c].hoch = hoch[c];
        }
        for (int j = 0; j < 8; ++j) dampState_[size_t(j)] = zustand[j];
        const auto weiter = [gemacht](DelayLine& d, Speicher s) {
            const int pos = d.pos + gemacht;
            // The run stops at the buffer's end at the latest, so a wrap lands exactly on 0.
            d.pos = pos >= s.n ? 0 : pos;
        };
        for (int c = 0; c < 2; ++c) {
            weiter(delay_[c], delayStore_[c]);
            weiter(preDelay_[c], preDelayStore_[c]);
        }
        for (int j = 0; j < 8; ++j) weiter(lines_[j], lineStore_[j]);
    };
    for (int t = 0; t < k; ++t) {
        float out[2];
        for (int c = 0; c < 2; ++c) {
            tief[c] += (tap[c][t] - tief[c]) * tiefpass;
            hoch[c] += (tief[c] - hoch[c]) * hochpass;
            out[c] = tief[c] - hoch[c];
        }
        schreibD[0][t] = rueck * out[p] + dL[t];
        schreibD[1][t] = rueck * out[1 - p] + dR[t];
        const float pL = vor[0][t], pR = vor[1][t];
        schreibP[0][t] = zuHall * out[0] + rL[t];
        schreibP[1][t] = zuHall * out[1] + rR[t];
        float y[8], st[8];
        float sum = 0.0f;
        for (int j = 0; j < 8; ++j) {
            y[j] = zeile[j][t];
            st[j] = y[j] + (zustand[j] - y[j]) * daempfung;
            sum += st[j];
        }
        const float z = -0.25f * sum;
        const float in[8] = {0.5f * pL, 0.5f * pR, -0.5f * pL, -0.5f * pR,
                             0.5f * pL, 0.5f * pR, -0.5f * pL, -0.5f * pR};
        for (int j = 0; j < 8; ++j) {
            zustand[j] = st[j];
            schreibL[j][t] = (st[j] + z) * g[j] + in[j];
        }
        const float revL = 0.25f * (-y[0] + y[2] - y[4] + y[6]);
        const float revR = 0.25f * (y[1] - y[3] + y[5] - y[7]);
        left[t] = (revL * hallZurueck + out[0] * echoZurueck + left[t]) * master;
        right[t] = (revR * hallZurueck + out[1] * echoZurueck + right[t]) * master;
        const bool stumm = stilleErlaubt_ && dL[t] == 0.0f && dR[t] == 0.0f && rL[t] == 0.0f && rR[t] == 0.0f;
        if (!stumm) {
            stilleProben_ = 0;
            continue;
        }
        constexpr float kLeise = 1.0f / 16777216.0f;
        const bool leise = std::fabs(revL) < kLeise && std::fabs(revR) < kLeise && std::fabs(out[0]) < kLeise
                           && std::fabs(out[1]) < kLeise;
        stilleProben_ = leise ? stilleProben_ + 1 : 0;
        if (stilleProben_ > 0 && stilleProben_ % 8192 == 0) {
            // The look through the lines sees them as after this sample; the run ends here.
            ablegen(t + 1);
            if (verklungen()) {
                stillen();
                ruhig_ = true;
            }
            return t + 1;
        }
    }
    ablegen(k);
    return k;
}

void Effects::processBlock(const float* dL, const float* dR, const float* rL, const float* rR, float* left,
                           float* right, int n)
{
    for (int i = 0; i < n;) {
        // A length of 0 means rest, a fade or a wrap, which process() handles. lauf() returns at
        // least 1, so the loop advances either way.
        const int k = laufLaenge(n - i);
        if (k >= 4) {
            i += lauf(dL + i, dR + i, rL + i, rR + i, left + i, right + i, k);
            continue;
        }
        process(dL[i], dR[i], rL[i], rR[i], left[i], right[i]);
        ++i;
    }
}

} // namespace murv
