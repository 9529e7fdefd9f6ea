// Caromel's echo network: one long stereo line read by up to eight taps at
// whole multiples of the tempo-synced time, each with level, tone, a pitch
// step in the key or chord, reversed playback, wow and a side; the sum is
// saturated, ducked and fed back through a low-pass and a DC blocker.
#include "CaromelEffekt.h"

#include <algorithm>
#include <cmath>

namespace caromel {

namespace {

// Beats per echo time for Time 0..11.
constexpr double kZeitBeats[12] = {1.0 / 8, 1.0 / 6, 1.0 / 4, 1.0 / 3, 3.0 / 8, 1.0 / 2,
                                   2.0 / 3, 3.0 / 4, 1.0, 4.0 / 3, 3.0 / 2, 2.0};
constexpr float kZweiPi = 6.28318530718f;
constexpr float kWurzel2 = 1.41421356237f;
constexpr int kRevFolge[8] = {1, 3, 5, 7, 0, 2, 4, 6};

// Zeroes tiny filter states before they decay into denormals, which can be slow to compute.
float flush(float v) { return std::fabs(v) < 1e-18f ? 0.0f : v; }

} // namespace

void CaromelEffekt::echoLeeren()
{
    echoRing_.leeren();
    for (Tap& t : tap_)
        t = Tap{};
    // Makes the next echoKontrolle jump to the target time instead of gliding there.
    eErst_ = true;
    revPhase_ = 0;
    wow1_ = wow2_ = 0;
    for (int c = 0; c < 2; ++c)
        fbLp_[c] = fbLpVor_[c] = fbDc_[c] = 0;
    freezeZiel_ = false;
    freezeFade_ = 0;
    freezeL_ = 0;
}

void CaromelEffekt::echoKontrolle(bool akkSchritt)
{
    const float* w = werte_;
    zeitIdx_ = std::clamp(int(w[10] + 0.5f), 0, 11);
    feedback_ = std::min(w[11] * 0.01f, 0.95f);
    spread_ = w[12] * 0.01f;
    driveF_ = 1.0f + 4.0f * w[13] * 0.01f;
    wowAmt_ = w[14] * 0.01f;
    rev_ = w[15] * 0.01f;
    duck_ = w[16] * 0.01f;
    const bool freeze = w[17] > 0.5f;
    taps_ = std::clamp(int(w[18] + 0.5f), 1, 8);
    echoMix_ = w[19] * 0.01f;

    eZiel_ = float(std::clamp(kZeitBeats[zeitIdx_] * 60.0 / tempo_ * 48000.0, 48.0, 160689.234));
    if (eErst_) {
        eAkt_ = eZiel_;
        eGlide_ = eZiel_;
        eErst_ = false;
    }
    // With a control pass every 32 samples at 48000 Hz, the two phase steps give 0.5 Hz and 6.3
    // Hz.
    wow1_ += 0.00209439523f;
    if (wow1_ >= kZweiPi)
        wow1_ -= kZweiPi;
    wow2_ += 0.0263893791f;
    if (wow2_ >= kZweiPi)
        wow2_ -= kZweiPi;

    const int n = taps_;
    bool reversed[8] = {};
    // Odd taps are reversed first: with n = 4 and rev_ = 0.5 two are wanted, and indices 1 and 3
    // are taken. Entries at or beyond n are passed over without being counted.
    for (int i = 0, zahl = int(n * rev_ + 0.5f); i < 8 && zahl > 0; ++i)
        if (kRevFolge[i] < n) {
            reversed[kRevFolge[i]] = true;
            --zahl;
        }
    const float* stufe = kurvenAudio_ + kurvenAnfang(5);
    const float* pegel = kurvenAudio_ + kurvenAnfang(6);
    const float* ton = kurvenAudio_ + kurvenAnfang(7);
    for (int k = 0; k < 8; ++k) {
        Tap& t = tap_[k];
        t.pegelZiel = k < n ? std::clamp(pegel[k], 0.0f, 1.0f) : 0.0f;
        const float c = std::clamp(ton[k], 0.0f, 1.0f);
        // Lane values 0 to 1 map to 400 to 20000 Hz, 0.5 to about 2828 Hz. From 19000 Hz up the
        // coefficient is 1 and the low-pass lets the signal through unchanged.
        const float fc = 400.0f * std::pow(50.0f, c);
        t.tonZiel = fc >= 19000.0f ? 1.0f : 1.0f - std::exp(-kZweiPi * fc / 48000.0f);
        t.ton += 0.5f * (t.tonZiel - t.ton);
        t.revZiel = reversed[k] ? 1.0f : 0.0f;
        t.panL = (k & 1) ? kWurzel2 : 0.0f;
        t.panR = (k & 1) ? 0.0f : kWurzel2;
        const float sr = (stufe[k] - 0.5f) * 14.0f;
        // Halves round away from zero, so steps up and down mirror each other: 0.25 gives -3.5 and
        // then -4, 0.75 gives 4.
        const int s = std::clamp(int(std::copysign(std::floor(std::fabs(sr) + 0.5f), sr)), -7, 7);
        float f0 = 0;
        if (k >= n || (s == 0 && !akkSchritt && !pitchInUse_)) {
            t.ratioZiel = 1;
        } else {
            // The time at which the audio this tap now plays was written, so pitch and chord are
            // judged for that moment and not for the present. For k = 1 and eAkt_ = 12000 it lies
            // 24000 samples back.
            const int64_t a = jetzt_ - int64_t(double(k + 1) * eAkt_);
            if (akkSchritt || pitchInUse_)
                f0 = erkenner_.bei(a);
            if (akkSchritt) {
                const bool aelter = akkWechselDa_ && a < akkWechsel_;
                if (f0 > 0) {
                    if (s != 0 || aelter)
                        t.ratioZiel = verhAk(akkA_.anzahl < 2 ? 0 : idxAk(f0), float(s), aelter, f0);
                    else
                        t.ratioZiel = 1;
                } else {
                    t.ratioZiel = s == 0 ? 1.0f : verhAk(akkStandard_, float(s), false, 0);
                }
            } else if (s == 0 || tonA_.anzahl < 2) {
                t.ratioZiel = 1;
            } else {
                t.ratioZiel = verhaeltnis(f0 > 0 ? idxVonHz(f0) : tonWurzel_, float(s));
            }
        }
        schieberKorn(t.sch, f0);
        t.sch.ratio += 0.15f * (t.ratioZiel - t.sch.ratio);
        const float wz = wowAmt_ * 110.0f * (0.9f * std::sin(wow1_ + 0.83f * k) + 0.1f * std::sin(wow2_ + 1.9f * k));
        t.wowInc = (wz - t.wow) / 32.0f;
    }

    // Freeze: the line loops one delay time.
    freezeZiel_ = freeze;
    // The loop length is taken once, when a freeze begins, and stays put while the delay time
    // moves on. It is released only after the fade has run out.
    if (freeze && freezeL_ == 0)
        freezeL_ = std::clamp(int(eAkt_ + 0.5f), 64, 524288);
    else if (!freeze && freezeFade_ <= 0.0f)
        freezeL_ = 0;
}

// The line holds the sample written at time now - 1 at ring delay 0, so the
// audio of time now - D sits at ring delay D - 1.
void CaromelEffekt::echoSchritt(float* aus, float* rueck)
{
    if (eAkt_ != eZiel_) {
        const double d = double(eZiel_) - eGlide_;
        // The glide moves at most 0.03 samples per step, times k + 1 at a tap, which bounds the
        // pitch bend. eGlide_ is a double because a float near 100000 would lose the small last
        // steps. Within 1e-4 it snaps to the target.
        eGlide_ = std::fabs(d) < 1e-4 ? double(eZiel_) : eGlide_ + std::clamp(d * 0.001, -0.03, 0.03);
        eAkt_ = float(eGlide_);
    }
    const float e = eAkt_;
    revPhase_ += 1.0f / e;
    bool neuerZyklus = false;
    if (revPhase_ >= 1.0f) {
        revPhase_ -= 1.0f;
        neuerZyklus = true;
    }
    const float ph = revPhase_;
    const float wf = std::min(glatt_ / e, 0.5f);
    float summe[2] = {0, 0};
    float pegelSumme = 0;
    for (int k = 0; k < 8; ++k) {
        Tap& t = tap_[k];
        t.pegel += (t.pegelZiel - t.pegel) * 0.004f;
        t.rev += (t.revZiel - t.rev) * 3.0f / glatt_;
        if (t.pegel < 1e-5f && t.pegelZiel == 0.0f) {
            t.sch.engage = 0;
            t.sch.offA = t.sch.offB = 0;
            t.sch.xfade = 0;
            t.sch.aktivB = false;
            continue;
        }
        t.wow += t.wowInc;
        // Latched only at the start of a pass, so a changing ratio does not shift the read
        // position in the middle of one.
        if (neuerZyklus)
            t.ratioRev = t.sch.ratio;
        const double D = double(k + 1) * e + t.wow;
        float u[2] = {0, 0};
        if (t.rev < 0.999f) {
            float uL, uR;
            echoRing_.lies(D - 1.0, uL, uR);
            schieberSchritt(t.sch, echoRing_, D - 1.0, true, glatt_, uL, uR, u[0], u[1]);
        } else {
            t.sch.engage = 0;
        }
        if (t.rev > 0.001f) {
            // The delay grows by about q per sample, so the line is read at speed 1 - q, the
            // negative ratio: ratio 1 gives q = 2, backwards at normal speed. The limits keep that
            // speed within 0.25 to 2.
            const float q = t.ratioRev < 0.25f ? 1.25f : (t.ratioRev > 2.0f ? 3.0f : t.ratioRev + 1.0f);
            const double S = double(q) * e;
            const double P = std::max(D - 0.5 * S, 24.0) + S * ph;
            float v[2];
            echoRing_.lies(P - 1.0, v[0], v[1]);
            // As a pass starts, the previous one is read on, S further back, and faded out under
            // the new one to hide the jump.
            if (ph < wf) {
                float vv[2];
                echoRing_.lies(P + S - 1.0, vv[0], vv[1]);
                const float a = ph / wf;
                v[0] = a * v[0] + (1.0f - a) * vv[0];
                v[1] = a * v[1] + (1.0f - a) * vv[1];
            }
            u[0] += t.rev * (v[0] - u[0]);
            u[1] += t.rev * (v[1] - u[1]);
        }
        t.lpL = flush(t.lpL + t.ton * (u[0] - t.lpL));
        t.lpR = flush(t.lpR + t.ton * (u[1] - t.lpR));
        pegelSumme += t.pegel;
        const float m = 0.5f * (t.lpL + t.lpR);
        summe[0] += t.pegel * ((1.0f - spreadS_) * t.lpL + spreadS_ * m * t.panL);
        summe[1] += t.pegel * ((1.0f - spreadS_) * t.lpR + spreadS_ * m * t.panR);
    }
    // Only the feedback is divided by the level sum, and only above 1: the default levels of eight
    // taps add up to 3.84, so the loop gets about 0.26 of the sum.
    const float norm = 1.0f / std::max(pegelSumme, 1.0f);
    const float ducken = 1.0f - std::min(6.0f * huelle_, 1.0f) * duckS_;
    for (int c = 0; c < 2; ++c) {
        const float x = summe[c] * driveS_;
        // The curve reaches exactly 1 at x = 3 (3 * 36 / 108) and so meets the limits without a
        // jump. Its slope at zero is 1, so dividing by driveS_ afterwards leaves quiet signals at
        // their level.
        const float sat = x > 3.0f ? 1.0f : (x < -3.0f ? -1.0f : x * (x * x + 27.0f) / (9.0f * x * x + 27.0f));
        const float nass = sat / driveS_;
        fbLp_[c] = flush(fbLp_[c] + (nass * norm - fbLp_[c]) * 0.62f);
        fbDc_[c] = flush(0.9974f * fbDc_[c] + (fbLp_[c] - fbLpVor_[c]));
        fbLpVor_[c] = fbLp_[c];
        // Taken before mix and ducking, so neither changes how the echoes decay. feedback_ is not
        // applied here.
        rueck[c] = fbDc_[c];
        aus[c] = nass * echoMixS_ * ducken;
    }
}

} // namespace caromel
