// Caromel's slice stage: the capture ring, three crossfaded voices, immediate
// repeats, stutters and rolls, Snap to the latest transient, the slice pitch
// shift, the Gate lane and the slice mix.
#include "CaromelEffekt.h"

#include <algorithm>
#include <cmath>

namespace caromel {

namespace {

// Repeats, reverses and re-cuts the incoming audio by moving read voices over a capture ring. The
// start methods and nextePass fill st_ with the loop and hand a new position to schnitt, which
// makes another voice current at level 0; sliceSchritt then fades it in while the others fade out,
// counts the pass and calls nextePass at its end. stutterEnde and zurLive lead back to the live
// input by the same crossfade. The voice output then goes through the pitch shift, the gate and
// the mix.
constexpr double kStutterBeats[5] = {1.0, 0.5, 0.25, 0.125, 0.0625};

} // namespace

int CaromelEffekt::freieStimme() const
{
    int beste = -1;
    // The quietest voice other than the current one is taken over, so a cut during a running
    // crossfade loses as little sound as possible.
    for (int i = 0; i < 3; ++i)
        if (i != aktuell_ && (beste < 0 || stimme_[i].fade < stimme_[beste].fade))
            beste = i;
    return beste;
}

void CaromelEffekt::zurLive()
{
    if (stimme_[aktuell_].live)
        return;
    const int f = freieStimme();
    stimme_[f].pos = 0;
    stimme_[f].dir = 1;
    stimme_[f].live = true;
    stimme_[f].fade = 0;
    aktuell_ = f;
}

void CaromelEffekt::schnitt(const Stimme& s)
{
    const int f = freieStimme();
    stimme_[f].pos = s.pos;
    stimme_[f].dir = s.dir;
    stimme_[f].live = s.live;
    stimme_[f].fade = 0;
    aktuell_ = f;
}

void CaromelEffekt::stutterEnde()
{
    zurLive();
    st_.aktiv = false;
    st_.revImm = false;
    st_.roll = false;
    st_.frozen = false;
    st_.passCount = 0;
}

int32_t CaromelEffekt::repLaenge(float repeat, bool& roll) const
{
    roll = repeat > 0.85f;
    // Steps of 0.15 from 0.1 upward choose the length: repeat 0.5 gives index 2, a quarter beat,
    // which is 6000 samples at 120 BPM.
    const double beats = roll ? 0.5 : kStutterBeats[std::clamp(int((repeat - 0.1f) / 0.15f), 0, 4)];
    return int32_t(std::clamp((long long)(beats * 60.0 / tempo_ * 48000.0 + 0.5), 256LL, 65536LL));
}

void CaromelEffekt::startImmediate(bool reverse, long long laenge)
{
    long long L = std::clamp(laenge, 256LL, 65536LL);
    // The loop must lie in fresh audio with 4096 samples to spare. With 10000 fresh samples a
    // request for 12000 shrinks to 5904; a reverse is dropped instead of shortened.
    if (frisch_ < L + 4096) {
        if (frisch_ < 4352 || reverse)
            return;
        L = frisch_ - 4096;
    }
    zurLive();
    st_.aktiv = true;
    st_.revImm = reverse;
    st_.roll = false;
    st_.frozen = false;
    st_.loopStart = capPos_ - L;
    st_.basisL = st_.passL = st_.minL = int32_t(L);
    st_.posInPass = 0;
    st_.passCount = 1;
    st_.revFrac = 0;
    Stimme s;
    s.live = false;
    s.dir = reverse ? -1 : 1;
    s.pos = reverse ? capPos_ - 1 : st_.loopStart;
    schnitt(s);
}

void CaromelEffekt::startStutter(float repeat, float reverse, bool roll)
{
    bool r;
    const int32_t L = repLaenge(repeat, r);
    // The same stutter across a further grid boundary keeps its loop and pass count; restarting it
    // would cut the sound at each cell.
    if (st_.aktiv && !st_.revImm && st_.roll == roll && st_.basisL == L) {
        st_.revFrac = reverse;
        return;
    }
    zurLive();
    stutterEnde();
    if (hold_)
        return;
    st_.aktiv = true;
    st_.roll = roll;
    const int64_t F = snap_ > 0.0f ? snapOff(capL_, capR_, kCapture - 1, capPos_, frisch_, L) : 0;
    st_.loopStart = capPos_ - F;
    st_.basisL = st_.passL = L;
    st_.minL = std::max(256, int32_t(3.75 / tempo_ * 48000.0 + 0.5));
    // The first pass is the live sound itself, counted from the snapped onset. With L 24000 and F
    // 3000 the first repeat starts 21000 samples from now, when the loop has been fully captured.
    st_.posInPass = int32_t(F);
    st_.passCount = 0;
    st_.revFrac = reverse;
}

void CaromelEffekt::nextePass()
{
    const int32_t a = st_.passCount;
    ++st_.passCount;
    st_.posInPass = 0;
    if (st_.revImm) {
        zurLive();
        stutterEnde();
        return;
    }
    // At 120 BPM a roll runs 12000 samples live, then 6000, 3000 and 1500, where minL holds it.
    if (st_.roll)
        st_.passL = std::max(st_.passL / 2, st_.minL);
    // Golden ratio steps spread the reversed passes evenly without a random source: the phases run
    // 0.618, 0.236, 0.854, 0.472, so a fraction of 0.5 reverses the second and fourth repeats.
    const double phase = (a + 1) * 0.618034;
    const bool rueck = st_.revFrac > float(phase - std::floor(phase));
    Stimme s;
    s.live = false;
    s.dir = rueck ? -1 : 1;
    s.pos = rueck ? st_.loopStart + st_.passL - 1 : st_.loopStart;
    schnitt(s);
}

int64_t CaromelEffekt::onsetSuche(const LeerRing& l, const LeerRing& r, int64_t maske, int64_t von, int64_t bis, bool letzterHaufen)
{
    auto m = [&](int64_t i) { return 0.5f * (l[i & maske] + r[i & maske]); };
    auto mittel = [&](int64_t a) {
        float s = 0;
        for (int64_t i = a; i < a + 48; ++i)
            s += std::fabs(m(i) - m(i - 1));
        return s / 48.0f;
    };
    int64_t haufen = -1, letzter = -1;
    for (int64_t b = von; b < bis; b += 16) {
        const float nach = mittel(b);
        if (nach <= 0.006f)
            continue;
        const float vor = mittel(b - 64);
        if (vor * 3.0f + 0.002f < nach) {
            if (!letzterHaufen)
                return b;
            // Hits up to 256 samples apart form one cluster, and its first hit is kept: 100, 116,
            // 500, 516 give 500.
            if (letzter < 0 || b - letzter > 256)
                haufen = b;
            letzter = b;
        }
    }
    return haufen;
}

int64_t CaromelEffekt::snapOff(const LeerRing& l, const LeerRing& r, int64_t maske, int64_t jetzt, int64_t historie, int64_t L) const
{
    // The margin of 160 keeps the look-back of onsetSuche, 65 samples before a block, inside the
    // captured history.
    const int64_t von = std::max(jetzt - std::min(int64_t(double(L) * snap_ * 0.5), int64_t(24000)), jetzt - historie + 160);
    const int64_t bis = jetzt - 48;
    if (von >= bis)
        return 0;
    const int64_t u = onsetSuche(l, r, maske, von, bis, true);
    if (u < 0)
        return 0;
    const int64_t A = jetzt - u + 64;
    return (A > 0 && A <= L - 256 && A <= historie - 64) ? A : 0;
}

void CaromelEffekt::sliceSchritt(const float* ein, float* aus)
{
    const int64_t rp = jetzt_ & (kRecord - 1);
    recL_.setze(rp, ein[0]);
    recR_.setze(rp, ein[1]);
    ++recZahl_;
    spitze_ = std::max({spitze_ * 0.999993f, std::fabs(ein[0]), std::fabs(ein[1])});

    const bool eingefroren = st_.frozen;
    const int64_t cp = capPos_ & (kCapture - 1);
    if (!eingefroren) {
        capL_.setze(cp, ein[0]);
        capR_.setze(cp, ein[1]);
    }
    // Voice crossfade.
    Stimme& cur = stimme_[aktuell_];
    if (cur.fade < 1.0f) {
        const float u = std::min(cur.fade + 1.0f / glatt_, 1.0f);
        // Scaling the other voices by this factor keeps the sum of the levels: when the current
        // one goes from 0.5 to 0.6, the rest fall from 0.5 to 0.4.
        const float f = (1.0f - u) / (1.0f - cur.fade);
        for (int i = 0; i < 3; ++i)
            if (i != aktuell_) {
                stimme_[i].fade *= f;
                if (stimme_[i].fade < 1e-5f)
                    stimme_[i].fade = 0;
            }
        cur.fade = u;
    }
    if (spurAn_[2] || rep_[1].aktiv)
        baender(ein);
    float C[2] = {0, 0};
    for (Stimme& s : stimme_) {
        if (s.fade <= 0.0f)
            continue;
        if (s.live) {
            C[0] += s.fade * ein[0];
            C[1] += s.fade * ein[1];
        } else {
            const int64_t q = s.pos & (kCapture - 1);
            C[0] += s.fade * capL_[q];
            C[1] += s.fade * capR_[q];
            s.pos += s.dir;
        }
    }
    if (st_.aktiv) {
        ++st_.posInPass;
        // Capture stops once the loop and 4096 samples after it are recorded. The loop is then not
        // overwritten however long it repeats, and a voice fading out past the loop end still
        // reads the real continuation.
        if (!st_.frozen && !st_.revImm && st_.passCount > 0 && capPos_ >= st_.loopStart + st_.basisL + 4096)
            st_.frozen = true;
        if (st_.posInPass >= st_.passL)
            nextePass();
    }
    if (st_.frozen) {
        // The ring will have a gap after a freeze, so the count of fresh samples starts again from
        // 0.
        frisch_ = 0;
    } else {
        ++capPos_;
        ++frisch_;
    }
    neuStufe(ein, C);
    sliceRing_.schreibe(C[0], C[1]);
    sliceErkenner_.schiebe(0.5f * (C[0] + C[1]));
    sliceSchieber_.ratio = ratioS_;
    float Cs[2];
    schieberSchritt(sliceSchieber_, sliceRing_, 0.0, false, glatt_, C[0], C[1], Cs[0], Cs[1]);
    gate_ += (gateZiel_ - gate_) * 3.0f / glatt_;
    sliceMixS_ += (sliceMix_ - sliceMixS_) * 0.004f;
    for (int c = 0; c < 2; ++c)
        aus[c] = ein[c] + (gate_ * Cs[c] - ein[c]) * sliceMixS_;
}

} // namespace caromel
