// Caromel's clock on the host's musical time, the control step every 32
// samples, the decision at each grid boundary and the per-sample flow.
#include "CaromelEffekt.h"

#include <algorithm>
#include <cmath>

namespace caromel {

namespace {

// Drives the effect sample by sample and ties it to the host's beat position. rechne first aligns
// intern_ with the host, then for each sample runs the echo, the slice stage and the write into
// the echo line, in an order set by route_. Every 32 samples kontrolle takes over curves, key and
// parameters and sets targets that the sample loop glides towards. When intern_ reaches grenze_,
// zelle reads the lanes and starts or ends an event, and naechsteGrenze then finds the next
// boundary. A non-finite sample clears the audio state through alleLeeren and leaves the clock
// position as it is.
constexpr double kNie = 1e18;

// Linear up to 0.8, then a tanh that joins with the same slope and approaches 0.989: an input of
// 1.0 comes out near 0.948.
float weich(float y)
{
    const float a = std::fabs(y);
    if (a <= 0.8f)
        return y;
    return std::copysign(0.8f + 0.189f * std::tanh((a - 0.8f) / 0.189f), y);
}

int ganzzahl(float v, int lo, int hi) { return std::clamp(int(v + 0.5f), lo, hi); }

} // namespace

// The value depends on the step number alone, so a replayed passage makes the same chance
// decisions. Keeping 24 bits lets the float hold the result exactly and stay below 1.
float CaromelEffekt::schrittHash(int64_t n)
{
    uint32_t h = uint32_t(uint64_t(n)) * 2654435761u + 12345u;
    h ^= h >> 16;
    h *= 2146121005u;
    h ^= h >> 15;
    h *= 2221713035u;
    return float((h ^ (h >> 16)) >> 8) / 16777216.0f;
}

// Finds the first boundary strictly after x; odd steps are delayed by the swing. With 1/16 steps
// and swing 50, step 1 lies at 0.3125 beats, so x = 0.3 still yields step 1. Callers that want a
// boundary exactly at x to count pass a position slightly earlier.
void CaromelEffekt::naechsteGrenze(double x)
{
    const double g = kRasterBeats[raster_];
    const double w = swing_ * 0.01 * 0.5;
    int64_t n = int64_t(std::floor(x / g)) - 1;
    auto b = [&](int64_t k) { return (k & 1) ? (double(k) + w) * g : double(k) * g; };
    while (b(n) <= x)
        ++n;
    grenze_ = b(n);
    schritt_ = n;
}

// The lane c of the audio copy at u in 0..64.
float CaromelEffekt::lauf(int c, float u) const
{
    const float* k = kurvenAudio_ + kurvenAnfang(c);
    const float ganz = std::trunc(u);
    // The lane is a loop: u = 63.5 lies halfway between the last point and the first, and u = 64
    // reads point 0.
    const int i = int(int64_t(ganz) & 63), j = (i + 1) & 63;
    return k[i] + (k[j] - k[i]) * (u - ganz);
}

void CaromelEffekt::resyncLive()
{
    zurLive();
    stutterEnde();
    eventZiel_ = 0;
    seitStart_ = 0;
    chanceFlag_ = false;
}

// Also runs in the middle of a block after a bad sample, so it leaves the transport state and the
// parameter values alone.
void CaromelEffekt::alleLeeren()
{
    capL_.leeren();
    capR_.leeren();
    recL_.leeren();
    recR_.leeren();
    sliceRing_.leeren();
    jetzt_ = 0;
    capPos_ = 0;
    frisch_ = 0;
    recZahl_ = 0;
    spitze_ = 0;
    for (Stimme& s : stimme_)
        s = Stimme{};
    // One voice has to start at full level, because the crossfade preserves the sum of the levels
    // and silence would otherwise remain until a fade had run.
    stimme_[0].fade = 1;
    aktuell_ = 0;
    st_ = Stutter{};
    gate_ = gateZiel_ = 1;
    sendS_ = sendZiel_ = 1;
    ratioS_ = ratioZiel_ = 1;
    sliceSchieber_ = Schieber{};
    sliceSchieber_.G = 960;
    sliceSchieber_.X = 240;
    huelle_ = 0;
    eventZiel_ = 0;
    erkenner_.leeren();
    sliceErkenner_.leeren();
    echoLeeren();
    ereignisLeeren();
    akkWechselDa_ = false;
}

void CaromelEffekt::leeren()
{
    alleLeeren();
    kurvenErzwingen_ = true;
    tonGenommen_ = false;
    akkGenommen_ = false;
    spieltVorher_ = false;
    resync_ = true;
    intern_ = 0;
    grenze_ = kNie;
    chanceFlag_ = false;
    // The first sample after clearing then runs kontrolle, before any audio is computed.
    kZaehler_ = 0;
    // No ramp after clearing: the levels start at their values.
    mix_ = mixS_ = werte_[1] * 0.01f;
    gain_ = gainS_ = std::pow(10.0f, werte_[2] / 20.0f);
    sliceMix_ = sliceMixS_ = werte_[8] * 0.01f;
    echoMix_ = echoMixS_ = werte_[19] * 0.01f;
    spread_ = spreadS_ = werte_[12] * 0.01f;
    driveF_ = driveS_ = 1.0f + 4.0f * werte_[13] * 0.01f;
    duck_ = duckS_ = werte_[16] * 0.01f;
}

// The pitch of the slice's own material. On route 0 the tracker hears the
// slice after its shift and the echoes fed back, so a second tracker hears the
// slice before its shift. A stutter's splices leave a frame without a pitch
// or with a wrong one: the median of the newest three pitched frames among
// the last five is taken.
float CaromelEffekt::slicePitch() const
{
    if (route_ != 0)
        return erkenner_.neueste();
    const int64_t n = sliceErkenner_.neuesterFrame();
    float hz[3];
    int m = 0;
    for (int64_t k = n; k >= 0 && k > n - 5 && m < 3; --k) {
        const float f = sliceErkenner_.frame(k);
        if (f > 0.0f)
            hz[m++] = f;
    }
    // With fewer than three pitched frames there is no median, so the newest pitch is used, or 0
    // if there is none.
    if (m < 3)
        return m > 0 ? hz[0] : 0.0f;
    // Median without sorting: 220, 440 and 222 give 222, so a single octave error does not get
    // through.
    return std::max(std::min(hz[0], hz[1]), std::min(std::max(hz[0], hz[1]), hz[2]));
}

// One control step. The order matters: curves come before the lane values read from them, the
// trackers before the ratios that use their pitch, and the derived parameters before Hold, which
// needs raster_.
void CaromelEffekt::kontrolle()
{
    // 1, 2: key and chord.
    if (uebernimmPost() && akkA_.anzahl >= 2) {
        akkWechsel_ = jetzt_;   // the echo taps step from the chord of their time
        akkWechselDa_ = true;
        akkStandard_ = idxAk(akkA_.bezug);
    }
    if (tonA_.anzahl >= 2)
        tonWurzel_ = idxVonHz(tonA_.bezug);
    // 3: curves.
    if (kurvenErzwingen_)
        kurvenRevAudio_ = kurvenRev_.load(std::memory_order_acquire) - 1;
    kurvenErzwingen_ = false;
    if (uebernimmKurven()) {
        pitchInUse_ = false;
        // 0.51 is the lane's neutral value, as the mapping below turns it into a shift of 0. If
        // all points stay within 0.02 of it, the pitch lane does not ask for the tracker.
        for (int k = 0; k < 64; ++k)
            if (std::fabs(kurvenAudio_[kurvenAnfang(2) + k] - 0.51f) > 0.02f)
                pitchInUse_ = true;
        for (int k = 0; k < 8; ++k)
            if (std::fabs(kurvenAudio_[kurvenAnfang(5) + k] - 0.5f) > 0.02f)
                pitchInUse_ = true;
        for (int c = 0; c < 4; ++c) {
            spurAn_[c] = false;
            // Same threshold as in zelle. Interpolated values cannot exceed the highest point, so
            // a lane marked off here could not have triggered there.
            for (int k = 0; k < 64; ++k)
                if (kurvenAudio_[kurvenAnfang(8 + c) + k] > 0.1f)
                    spurAn_[c] = true;
        }
    }
    // 4: tempo and bar length.
    if (tempo_ != tempoGesehen_ || taktBeats_ != taktGesehen_) {
        tempoGesehen_ = tempo_;
        taktGesehen_ = taktBeats_;
        seitStart_ = 0;
        if (fsAktiv_)
            eventZiel_ = 0;
    }
    // 5: derived parameters.
    const float* w = werte_;
    snap_ = std::clamp(w[21] * 0.01f, 0.0f, 1.0f);
    decay_ = std::clamp(w[22] * 0.01f, 0.0f, 0.6f);
    fall_ = std::clamp(w[23], 0.0f, 12.0f);
    reach_ = ganzzahl(w[24], 0, 2);
    mix_ = w[1] * 0.01f;
    gain_ = std::pow(10.0f, w[2] / 20.0f);
    // The result is a number of samples, from 96 to 480. It serves as a divisor in the crossfade
    // and the smoothers, so the lower bound also keeps it away from 0.
    glatt_ = w[3] < 2.0f ? 96.0f : std::min(w[3], 10.0f) * 48.0f;
    route_ = ganzzahl(w[0], 0, 2);
    takte_ = 1 << ganzzahl(w[5], 0, 2);
    raster_ = ganzzahl(w[6], 0, 5);
    swing_ = w[4];
    // A changed grid or swing makes the stored boundary wrong, so it is found again from the
    // current position.
    if (raster_ != rasterGesehen_ || swing_ != swingGesehen_) {
        rasterGesehen_ = raster_;
        swingGesehen_ = swing_;
        if (spielt_)
            naechsteGrenze(intern_ - 1e-9);
    }
    chance_ = w[7] * 0.01f;
    sliceMix_ = w[8] * 0.01f;
    hold_ = w[9] > 0.5f;
    // 6: display position.
    float pos = anzPos_.load(std::memory_order_relaxed);
    if (spielt_) {
        double t = std::fmod(intern_ / taktBeats_, double(takte_));
        // fmod keeps the sign, so positions before the song start need a wrap: beat -1 with 4
        // beats per bar and 2 bars gives -0.25, then 1.75 bars, position 0.875.
        if (t < 0)
            t += takte_;
        pos = float(t / takte_);
        // Written as a negation so that NaN also ends up at 0, as does a value rounded up to 1 by
        // the conversion to float.
        if (!(pos >= 0.0f && pos < 1.0f))
            pos = 0.0f;
        anzPos_.store(pos, std::memory_order_relaxed);
    }
    // 7: lane values.
    bool bandStopp = false;
    float s = 0;
    if (spielt_ && !chanceFlag_) {
        const float u = pos * 64.0f;
        gateZiel_ = lauf(3, u);
        sendZiel_ = lauf(4, u);
        const float p = lauf(2, u);
        if (p < 0.02f) {
            bandStopp = true;
        } else {
            // Maps 0.02 to 1 onto -7 to +7 steps, with 0.51 as 0. Values below 0.02 are reserved
            // for the tape stop.
            s = -7.0f + (p - 0.02f) * (14.0f / 0.98f);
            const float* pk = kurvenAudio_ + kurvenAnfang(2);
            const int i = int(int64_t(std::trunc(u)) & 63), j = (i + 1) & 63;
            // Flat or gently sloping stretches snap to whole steps; between points further apart
            // than 0.16 the shift glides.
            if (std::fabs(pk[i] - pk[j]) <= 0.16f)
                s = std::round(s);
        }
    } else {
        gateZiel_ = sendZiel_ = 1;
    }
    // 8: the tracker.
    const bool akkSchritt = w[20] > 0.5f && akkA_.anzahl >= 2;
    float f0 = 0;
    if (akkSchritt || pitchInUse_) {
        erkenner_.schritt(true);
        f0 = erkenner_.neueste();
    } else {
        // The call is needed even when no pitch is wanted: it consumes the ready frame and keeps
        // the frame numbers in step with time.
        erkenner_.schritt(spurAn_[1]);
    }
    anzF0_.store(f0, std::memory_order_relaxed);
    sliceErkenner_.schritt(route_ == 0 && (akkSchritt || pitchInUse_));
    const float fSlice = slicePitch();
    akkordTonhoehe_ = spurAn_[1] ? erkenner_.neueste() : f0;
    // 9, 10: slice ratio, from the slice's own pitch.
    const float fTon = akkSchritt || pitchInUse_ ? fSlice : 0.0f;
    if (bandStopp) {
        ratioZiel_ = 0.2f;
    } else if (std::fabs(s) < 0.001f) {
        ratioZiel_ = 1;
    } else if (akkSchritt) {
        // Without a detected pitch the chord's own reference index stands in, so the shift still
        // has a starting note.
        ratioZiel_ = verhAk(fTon > 0 ? idxAk(fTon) : akkStandard_, s, false, 0);
    } else if (tonA_.anzahl >= 2) {
        ratioZiel_ = verhaeltnis(fTon > 0 ? idxVonHz(fTon) : tonWurzel_, s);
    } else {
        ratioZiel_ = 1;
    }
    // A tape stop and the recovery from it move by 1 percent per control step, a time constant of
    // about 67 ms; other pitch changes settle within a few milliseconds.
    const float k = (ratioZiel_ < 0.3f || ratioS_ < 0.6f) ? 0.01f : 0.25f;
    ratioS_ += (ratioZiel_ - ratioS_) * k;
    // 11: echo taps and wow, slice grain from the newest pitch.
    echoKontrolle(akkSchritt);
    schieberKorn(sliceSchieber_, fSlice);
    // 12: Hold.
    if (hold_ && !holdVorher_) {
        eventZiel_ = 0;
        const long long L = (long long)(kRasterBeats[raster_] * 60.0 / tempo_ * 48000.0 + 0.5);
        startImmediate(false, std::min(L, 65536LL));
    } else if (!hold_ && holdVorher_) {
        zurLive();
        stutterEnde();
    }
    holdVorher_ = hold_;
}

void CaromelEffekt::zelle()
{
    const float r = schrittHash(schritt_);
    // The hash lies in 0 to just under 1, so chance 1 takes every cell and chance 0 none. A taken
    // cell plays the live input, and kontrolle then ignores the gate, send and pitch lanes.
    chanceFlag_ = chance_ > r;
    if (hold_)
        return;
    if (chanceFlag_) {
        zurLive();
        stutterEnde();
        eventZiel_ = 0;
        return;
    }
    double t = std::fmod(intern_ / taktBeats_, double(takte_));
    if (t < 0)
        t += takte_;
    const float u = float(t / takte_) * 64.0f;
    const float repeat = lauf(0, u), reverse = lauf(1, u);
    const long long L = (long long)(kRasterBeats[raster_] * 60.0 / tempo_ * 48000.0 + 0.5);
    if (spurAn_[0] || spurAn_[1] || spurAn_[2] || spurAn_[3]) {
        const float fs = spurAn_[3] ? lauf(11, u) : 0, bo = spurAn_[0] ? lauf(8, u) : 0;
        const float sp = spurAn_[2] ? lauf(10, u) : 0, ch = spurAn_[1] ? lauf(9, u) : 0;
        // These four lanes take precedence: once one is above its threshold, repeat and reverse
        // are handed to neuZelle and the stutter logic below is skipped.
        if (fs > 0.1f || bo > 0.1f || sp > 0.1f || ch > 0.1f) {
            neuZelle(L, fs, bo, sp, ch, repeat, reverse);
            return;
        }
    }
    // The 16 samples of slack let a bounce that ends at about this boundary give way to the new
    // cell.
    if (boAktiv_ && eventZiel_ > 0 && jetzt_ + 16 < boStart_ + boLaenge_)
        return;   // a bounce plays to its end
    eventZiel_ = 0;
    // Repeat wins over reverse. With a repeat running, reverse is the share of reversed passes;
    // alone, it plays the last cell length backwards once from 0.5 upward.
    if (repeat > 0.1f)
        startStutter(repeat, reverse, repeat > 0.85f);
    else if (reverse >= 0.5f)
        startImmediate(true, L);
    else
        stutterEnde();
}


void CaromelEffekt::rechne(float* links, float* rechts, int n)
{
    // Transport.
    const bool spielt = spielt_ != 0;
    if (spielt && !spieltVorher_) {
        intern_ = hostPpq_;
        resync_ = true;
    } else if (spielt && spieltVorher_) {
        const double d = std::fabs(intern_ - hostPpq_);
        // A jump of more than 0.02 beats, 10 ms at 120 BPM, counts as a relocation and cuts back
        // to live. Smaller drift is corrected silently, so a running stutter goes on.
        if (d > 0.02) {
            intern_ = hostPpq_;
            resync_ = true;
        } else if (d > 1e-6) {
            intern_ = hostPpq_;
        }
    }
    if (spielt && resync_) {
        resyncLive();
        naechsteGrenze(intern_ - 1e-9);
    } else if (!spielt && spieltVorher_) {
        resyncLive();
        // A boundary that is never reached; the next start computes a real one.
        grenze_ = kNie;
    }
    spieltVorher_ = spielt;
    resync_ = false;
    bps_ = tempo_ / 60.0 / 48000.0;

    for (int i = 0; i < n; ++i) {
        if (kZaehler_++ % 32 == 0)
            kontrolle();
        if (spielt) {
            ++seitStart_;
            if (intern_ >= grenze_) {
                // zelle must run before the boundary moves on, as it hashes schritt_, the number
                // of the step just reached.
                zelle();
                naechsteGrenze(intern_);
            }
        }
        float x[2] = {links[i], rechts[i]};
        for (float& v : x)
            if (!(std::fabs(v) < 10000.0f))
                v = 0.0f;
        mixS_ += (mix_ - mixS_) * 0.002f;
        gainS_ += (gain_ - gainS_) * 0.002f;
        const float m = std::fabs(0.5f * (x[0] + x[1]));
        // Fast rise, slow fall: about 2 ms up and 140 ms down at 48 kHz.
        huelle_ += (m - huelle_) * (m > huelle_ ? 0.01f : 0.00015f);
        if (huelle_ < 1e-18f)
            huelle_ = 0;
        sendS_ += (sendZiel_ - sendS_) * (3.0f / glatt_);
        echoMixS_ += (echoMix_ - echoMixS_) * 0.002f;
        spreadS_ += (spread_ - spreadS_) * 0.002f;
        driveS_ += (driveF_ - driveS_) * 0.002f;
        duckS_ += (duck_ - duckS_) * 0.002f;

        float E[2], F[2];
        echoSchritt(E, F);
        float ein[2] = {x[0], x[1]};
        // On route 1 the echoes pass through the slice stage, so the wet sum below takes S alone;
        // adding E again would double them.
        if (route_ == 1) {
            ein[0] += E[0];
            ein[1] += E[1];
        }
        float S[2];
        sliceSchritt(ein, S);
        const float W[2] = {route_ == 1 ? S[0] : E[0] + S[0], route_ == 1 ? S[1] : E[1] + S[1]};

        freezeFade_ += ((freezeZiel_ ? 1.0f : 0.0f) - freezeFade_) * (3.0f / glatt_);
        if (!freezeZiel_ && freezeFade_ < 1e-4f)
            freezeFade_ = 0;
        float alt[2] = {0, 0};
        const bool friert = freezeFade_ > 0.0f && freezeL_ >= 2;
        if (friert)
            echoRing_.lies(double(freezeL_ - 1), alt[0], alt[1]);
        bool fehler = false;
        float linie[2];
        for (int c = 0; c < 2; ++c) {
            // Route 0 feeds the sliced sound into the echoes; the other routes feed them the
            // input.
            const float quelle = route_ == 0 ? S[c] : x[c];
            float v = quelle * sendS_ + feedback_ * F[c];
            if (friert)
                v += (alt[c] - v) * freezeFade_;
            // Tested before the clamp, which would turn an infinity into a harmless looking 4.
            if (!std::isfinite(v))
                fehler = true;
            v = std::clamp(v, -4.0f, 4.0f);
            if (std::fabs(v) < 1e-18f)
                v = 0;
            linie[c] = v;
        }
        // A bad sample must not reach the echo line or the tracker, where it would circulate.
        if (!fehler) {
            echoRing_.schreibe(linie[0], linie[1]);
            erkenner_.schiebe(0.5f * (linie[0] + linie[1]));
        }

        float y[2];
        for (int c = 0; c < 2; ++c) {
            y[c] = (x[c] * (1.0f - mixS_) + W[c] * mixS_) * gainS_;
            // Tested before weich, whose tanh would make an infinity finite and hide the fault.
            if (!std::isfinite(y[c]))
                fehler = true;
            y[c] = weich(y[c]);
        }
        if (fehler) {
            alleLeeren();
            y[0] = y[1] = 0.0f;
        }
        links[i] = y[0];
        rechts[i] = y[1];
        ++jetzt_;
        // The beat position stands still while the host is stopped, whereas jetzt_ counts all
        // samples.
        if (spielt)
            intern_ += bps_;
    }
}

} // namespace caromel
