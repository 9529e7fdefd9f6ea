// Caromel's event lanes: a chord repeat stepping along an arpeggio figure,
// three frequency bands looped at different lengths, a bouncing-ball replay
// and the signal of one, two or four bars ago, blended over the slice voices
// with a limiter and a declicker.
#include "CaromelEffekt.h"

#include <algorithm>
#include <cmath>

namespace caromel {

namespace {

// Picks, starts and plays the event lanes and mixes them over the slice output. neuZelle chooses
// one kind of event per call; its start method either adjusts the running lane or goes through
// neuWechsel, which stops the others and sets eventZiel_ to 1. For each sample, baender splits the
// input into the band rings, and neuStufe lets neuSpielen lay the active lanes over a copy of the
// slice output, then blends that copy in by evPegel_. Start times are absolute sample times on the
// jetzt_ clock and are masked only when a ring is accessed.
constexpr float kWurzel2 = 1.41421356237f;

// Shortest pass a roll may shrink to: a sixteenth of a beat, but at least 256 samples. At 120 BPM
// this is 1500 samples.
int64_t minLaenge(double tempo) { return std::max<int64_t>(256, int64_t(3.75 / tempo * 48000.0 + 0.5)); }

// Catmull-Rom read of a stereo ring at F, neighbours kept within lo..hi.
void ringLesen(const LeerRing& l, const LeerRing& r, int64_t maske, double F, int64_t lo, int64_t hi, float& a, float& b)
{
    const double g = std::floor(F);
    const float t = float(F - g);
    const int64_t i = int64_t(g);
    int64_t idx[4];
    for (int k = 0; k < 4; ++k)
        idx[k] = std::clamp(i - 1 + k, lo, hi) & maske;
    a = SchiebeRing::catmull(l[idx[0]], l[idx[1]], l[idx[2]], l[idx[3]], t);
    b = SchiebeRing::catmull(r[idx[0]], r[idx[1]], r[idx[2]], r[idx[3]], t);
}

void tiefpass(double f, double q, double& b0, double& b1, double& b2, double& a1, double& a2)
{
    const double w = 2.0 * 3.14159265358979323846 * f / 48000.0;
    const double al = std::sin(w) / (2.0 * q), c = std::cos(w);
    // All coefficients are divided by 1 + al, so the filter sections in baender need no a0. The
    // design is fixed to 48 kHz.
    b0 = b2 = (1.0 - c) / 2.0 / (1.0 + al);
    b1 = (1.0 - c) / (1.0 + al);
    a1 = -2.0 * c / (1.0 + al);
    a2 = (1.0 - al) / (1.0 + al);
}

} // namespace

void CaromelEffekt::ereignisLeeren()
{
    lanesAus();
    evPegel_ = 0;
    declickWunsch_ = false;
    for (int c = 0; c < 2; ++c)
        declick_[c] = letzte_[c] = vorletzte_[c] = 0;
    for (int b = 0; b < 3; ++b) {
        bandL_[b].leeren();
        bandR_[b].leeren();
    }
    for (auto& z : bqZ_)
        z[0] = z[1] = 0;
    for (auto& b : band_)
        b[0] = b[1] = 0;
    boStart_ = boLaenge_ = boEnde_ = boQuelle_ = 0;
    for (int k = 0; k < 7; ++k) {
        boLen_[k] = 0;
        boG_[k] = boR_[k] = 0;
        if (k < 6)
            boT_[k] = 0;
    }
    fsPegel_ = fsZiel_ = 0;
    fsU_ = 0;
    splitN_ = 0;
    // A zero b0 marks filters not yet designed. The coefficients never change, so later clears
    // reset only the filter states.
    if (bq200_.b0 == 0.0) {
        const double q = 1.0 / std::sqrt(2.0);
        tiefpass(200.0, q, bq200_.b0, bq200_.b1, bq200_.b2, bq200_.a1, bq200_.a2);
        tiefpass(2500.0, q, bq2500_.b0, bq2500_.b1, bq2500_.b2, bq2500_.a1, bq2500_.a2);
    }
}

// Drops only the flags. evPegel_ and the declick state stay, so neuStufe can still fade or smooth
// what was sounding.
void CaromelEffekt::lanesAus()
{
    for (Rep& r : rep_)
        r.aktiv = false;
    boAktiv_ = false;
    fsAktiv_ = false;
}

void CaromelEffekt::neuWechsel()
{
    // The old lane stops at once instead of fading, so if it was audible, the next neuStufe must
    // bridge the jump.
    if (evPegel_ > 0.01f)
        declickWunsch_ = true;
    lanesAus();
    zurLive();
    stutterEnde();
    eventZiel_ = 1;
}

void CaromelEffekt::baueFolge(Folge& f) const
{
    f.n = 1;
    f.r[0] = 1;
    const float tonhoehe = akkordTonhoehe_;
    if (akkA_.anzahl >= 2 && akkA_.proPeriode >= 1) {
        // The figure climbs the chord to its first note one period up and comes back without
        // repeating either end. Three notes give 0 1 2 3 2 1; the cap of 8 gives 9 + 7 = 16
        // entries, exactly the size of Folge::r.
        const int n = akkA_.proPeriode, m = std::min(n, 8);
        int stufen[16], z = 0;
        for (int i = 0; i <= m; ++i)
            stufen[z++] = i;
        if (n != 1)
            for (int i = m - 1; i >= 1; --i)
                stufen[z++] = i;
        const int basis = tonhoehe > 0 ? idxAk(tonhoehe) : akkStandard_;
        for (int i = 0; i < z; ++i)
            f.r[i] = verhAk(basis, float(stufen[i]), false, 0);
        f.n = z;
        return;
    }
    // Without a chord the figure counts steps of the key: 4, 7 and 12 in the fallback key, or
    // scale steps 2, 4 and one full period in a real one.
    int s1 = 4, s2 = 7, s3 = 12;
    if (tonA_.gegeben && tonA_.anzahl >= 2) {
        s1 = 2;
        s2 = 4;
        s3 = tonA_.stufen;
    }
    const int stufen[6] = {0, s1, s2, s3, s2, s1};
    f.n = 6;
    if (tonA_.anzahl < 2) {
        for (int i = 0; i < 6; ++i)
            f.r[i] = 1;
        return;
    }
    const int basis = tonhoehe > 0 ? idxVonHz(tonhoehe) : tonWurzel_;
    for (int i = 0; i < 6; ++i)
        f.r[i] = stufen[i] == 0 ? 1.0f : verhaeltnis(basis, float(stufen[i]));
}

// Pass 0 is silent and only waits while the source is recorded; playback begins with pass 1.
void CaromelEffekt::startRep(Rep& r, int quelle, int64_t start, int64_t laenge, bool mitFolge, float reverse, bool roll)
{
    r.aktiv = true;
    r.mitFolge = mitFolge;
    r.roll = roll;
    r.rueck = false;
    r.quelle = quelle;
    r.pass = 0;
    r.start = start;
    r.basis = r.passL = laenge;
    r.pos = 0;
    r.rate = 1;
    r.revFrac = reverse;
    r.minL = minLaenge(tempo_);
    if (mitFolge) {
        baueFolge(r.folge);
    } else {
        r.folge.n = 1;
        r.folge.r[0] = 1;
    }
}

void CaromelEffekt::startAkkordRep(long long N, bool roll, float reverse)
{
    Rep& r = rep_[0];
    // The same repeat asked for again keeps running and takes only the new reverse share, so
    // successive cells do not restart it.
    if (r.aktiv && eventZiel_ > 0 && r.basis == N && r.roll == roll) {
        r.revFrac = reverse;
        return;
    }
    neuWechsel();
    const int64_t Q = snap_ > 0.0f
        ? snapOff(recL_, recR_, kRecord - 1, jetzt_, std::min<int64_t>(recZahl_, kRecord), N) : 0;
    // The loop may begin Q samples in the past, and pos starts at Q to match. With N = 6000 and Q
    // = 500, pass 0 lasts 5500 more samples and still covers a full 6000.
    startRep(r, -1, jetzt_ - Q, N, true, reverse, roll);
    r.pos = Q;
}

void CaromelEffekt::startSplit(long long N, float menge, bool mitAkkord, float reverse)
{
    // Only the length is compared: a new split amount takes effect when the split next starts, not
    // while it runs.
    if (rep_[1].aktiv && eventZiel_ > 0 && N == splitN_) {
        for (int b = 1; b <= 3; ++b)
            rep_[b].revFrac = reverse;
        return;
    }
    neuWechsel();
    // The amount spreads the lengths by up to two octaves each way. With N = 6000 and amount 0.5,
    // e is 2 and the low, mid and high loops last 12000, 6000 and 3000 samples.
    const double e = std::pow(2.0, 2.0 * std::clamp(double(menge), 0.0, 1.0));
    const int64_t laenge[3] = {std::clamp<int64_t>(int64_t(double(N) * e + 0.5), 256, 65536), std::clamp<int64_t>(N, 256, 65536),
                               std::clamp<int64_t>(int64_t(double(N) / e + 0.5), 256, 65536)};
    for (int b = 0; b < 3; ++b)
        startRep(rep_[1 + b], b, jetzt_, laenge[b], mitAkkord, reverse, false);
    splitN_ = N;
}

void CaromelEffekt::startForeshadow(float pegel)
{
    if (!fsAktiv_ || eventZiel_ <= 0) {
        neuWechsel();
        const double takt = 60.0 / tempo_ * 48000.0 * taktBeats_;
        const double b = intern_ / taktBeats_;
        // The distance is chosen so that reading starts on a bar line. At 120 BPM in 4/4 a bar is
        // 96000 samples; starting mid-bar with reach_ 1 gives 192000 - 48000 = 144000, the start
        // of the previous bar. The 1e-7 counts a position just short of a bar line as on it.
        const int64_t U = int64_t(std::ldexp(1.0, reach_) * takt - (std::floor(b + 1e-7) + 1.0 - b) * takt + 0.5);
        // Rejects distances that are too short, too close to the record ring's length, or longer
        // than the history counted by seitStart_. The other lanes are already stopped, so the mix
        // fades back to the slice output.
        if (U < 512 || U > 2093056 || seitStart_ < U + 64) {
            eventZiel_ = 0;
            lanesAus();
        } else {
            fsAktiv_ = true;
            fsU_ = U;
            fsPegel_ = 0;
        }
    }
    fsZiel_ = pegel;
}

void CaromelEffekt::startBounce(bool mitAkkord)
{
    neuWechsel();
    const double B = 60.0 / tempo_ * 48000.0;
    const double pos = intern_;
    double T = (std::floor(pos + 1e-7) + 1.0 - pos) * B;
    if (T < 3000)
        T += B;
    const double g = kRasterBeats[raster_], w = swing_ * 0.01 * 0.5;
    // The bounce runs to the next step that the chance hash skips or whose lane 8 value is at most
    // 0.1, but for no more than a bar. Odd steps are moved by the swing first.
    double e = pos + taktBeats_;
    for (int64_t n = schritt_ + 1; n <= schritt_ + 4095; ++n) {
        const double en = (double(n) + ((n & 1) ? w : 0.0)) * g;
        if (en >= pos + taktBeats_) {
            e = pos + taktBeats_;
            break;
        }
        double t = std::fmod(en / taktBeats_, double(takte_));
        if (t < 0)
            t += takte_;
        if (schrittHash(n) < chance_ || lauf(8, float(t / takte_) * 64.0f) <= 0.1f) {
            e = en;
            break;
        }
    }
    const double G = std::max((e - pos) * B, T);
    const int64_t H = int64_t(G + 0.5);
    // Seven intervals, each 0.62 of the one before, must add up to G, so the first is G * 0.38 /
    // (1 - 0.62^7). For G = 96000 they run from about 37812 down to about 2148 samples.
    const double N0 = G * 0.38 / (1.0 - std::pow(0.62, 7));
    double c = 0, glied = N0;
    int64_t cGanz[6];
    for (int k = 0; k < 6; ++k) {
        c += glied;
        glied *= 0.62;
        // Rounding the running sum rather than each interval keeps rounding errors from adding up.
        cGanz[k] = int64_t(c + 0.5);
        boT_[k] = jetzt_ + cGanz[k];
    }
    boEnde_ = jetzt_ + H;
    boLen_[0] = cGanz[0];
    for (int k = 1; k < 6; ++k)
        boLen_[k] = boT_[k] - boT_[k - 1];
    boLen_[6] = H - cGanz[5];
    Folge f;
    if (mitAkkord)
        baueFolge(f);
    for (int k = 0; k < 7; ++k) {
        boG_[k] = std::pow(1.0f - decay_, float(k));
        // Index 0 is the live first interval. Replay k falls by k * fall_ semitones, and the chord
        // figure starts at its first entry on replay 1.
        boR_[k] = k == 0 ? 1.0f : std::exp2(-float(k) * fall_ / 12.0f) * (mitAkkord ? f.r[(k - 1) % f.n] : 1.0f);
    }
    boStart_ = boQuelle_ = jetzt_;
    boLaenge_ = H;
    boOnset_ = false;
    boAktiv_ = true;
}

void CaromelEffekt::neuZelle(long long L, float foreshadow, float bounce, float split, float chord, float repeat, float reverse)
{
    const int art = foreshadow > 0.1f ? 0 : bounce > 0.1f ? 1 : split > 0.1f ? 2 : 3;
    // A running bounce spans several cells, so only foreshadow may cut it short before its last 16
    // samples.
    if (boAktiv_ && eventZiel_ > 0 && art != 0 && jetzt_ + 16 < boEnde_)
        return;
    bool roll = false;
    long long N = repeat > 0.1f ? repLaenge(repeat, roll) : L;
    N = std::clamp(N, 256LL, 65536LL);
    switch (art) {
    case 0: startForeshadow(foreshadow); break;
    case 1: startBounce(chord > 0.1f); break;
    case 2: startSplit(N, split, chord > 0.1f, reverse); break;
    default: startAkkordRep(N, roll, reverse); break;
    }
}

void CaromelEffekt::baender(const float* ein)
{
    auto abschnitt = [](const Bq& q, double* z, double x) {
        const double y = q.b0 * x + z[0];
        z[0] = q.b1 * x - q.a1 * y + z[1];
        z[1] = q.b2 * x - q.a2 * y;
        return y;
    };
    const int64_t p = jetzt_ & (kBand - 1);
    for (int c = 0; c < 2; ++c) {
        const double x = ein[c];
        const double tief = abschnitt(bq200_, bqZ_[2 + c], abschnitt(bq200_, bqZ_[c], x));
        // Each band is what the previous filter left over, so the three always add up to the
        // input, apart from rounding.
        const double rest = x - tief;
        const double mitte = abschnitt(bq2500_, bqZ_[6 + c], abschnitt(bq2500_, bqZ_[4 + c], rest));
        band_[0][c] = float(tief);
        band_[1][c] = float(mitte);
        band_[2][c] = float(rest - mitte);
    }
    for (int b = 0; b < 3; ++b)
        if (!(rep_[1 + b].aktiv && rep_[1 + b].pass > 0)) {
            bandL_[b].setze(p, band_[b][0]);
            bandR_[b].setze(p, band_[b][1]);
        }
}

// aus: left, right, level.
void CaromelEffekt::repSchritt(Rep& r, float* aus)
{
    const LeerRing& l = r.quelle < 0 ? recL_ : bandL_[r.quelle];
    const LeerRing& rr = r.quelle < 0 ? recR_ : bandR_[r.quelle];
    const int64_t maske = r.quelle < 0 ? kRecord - 1 : kBand - 1;
    // Only the record ring needs this, since it keeps filling during playback; the band rings are
    // frozen by then.
    if (r.quelle < 0 && jetzt_ - r.start > kRecord - 64) {
        // The source would be overwritten next: start again from here.
        r.start = jetzt_;
        r.pass = 0;
        r.pos = 0;
        r.passL = r.basis;
        r.rate = 1;
        r.rueck = false;
    }
    aus[0] = aus[1] = aus[2] = 0;
    if (r.pass >= 1) {
        double A = double(r.rate) * double(r.pos);
        // A raised rate reaches the loop end early and wraps: at rate 1.5 a 6000-sample pass wraps
        // after 4000 samples. The extra fades below hide that seam.
        if (A >= double(r.passL))
            A = std::fmod(A, double(r.passL));
        const double F = r.rueck ? double(r.start + r.passL - 1) - A : double(r.start) + A;
        float a, b;
        ringLesen(l, rr, maske, F, r.start, r.start + r.passL - 1, a, b);
        const float ein = std::min(float(r.pos) / 64.0f, 1.0f);
        float amp = ein * std::clamp(float(r.passL - r.pos) / 64.0f, 0.0f, 1.0f);
        if (r.rate != 1.0f)
            amp *= std::clamp(float(A) / 64.0f, 0.0f, 1.0f) * std::clamp(float(double(r.passL) - A) / 64.0f, 0.0f, 1.0f);
        aus[0] = a * amp;
        aus[1] = b * amp;
        // The level rises only in the first played pass. Later passes hold it at 1, so the dry
        // signal does not return in the gaps between them.
        aus[2] = r.pass == 1 ? ein : 1.0f;
    }
    if (++r.pos >= r.passL) {
        const int32_t alt = r.pass++;
        r.pos = 0;
        if (r.roll)
            r.passL = std::max(r.minL, r.passL / 2);
        const double x = double(r.pass) * 0.618034;
        // Golden-ratio steps spread the reversed passes evenly without random numbers. With a
        // share of 0.5, passes 1 to 5 compare against 0.618, 0.236, 0.854, 0.472 and 0.090, so 2,
        // 4 and 5 run backwards.
        r.rueck = r.revFrac > float(x - std::floor(x));
        r.rate = r.mitFolge ? r.folge.r[alt % r.folge.n] : 1.0f;
    }
}

void CaromelEffekt::neuSpielen(const float* ein, float* io)
{
    if (boAktiv_) {
        if (jetzt_ >= boEnde_) {
            boAktiv_ = false;
            if (!ereignisAktiv())
                eventZiel_ = 0;
        } else {
            if (jetzt_ >= boT_[0] && !boOnset_) {
                boOnset_ = true;
                if (boLen_[0] > 3) {
                    // At the first hit, looks for an onset in the first quarter of the recorded
                    // interval, at most 12000 samples, and starts 48 samples before it. If none is
                    // found, the replays start at boStart_.
                    const int64_t o = onsetSuche(recL_, recR_, kRecord - 1, boStart_,
                                                 boStart_ + std::min<int64_t>(boLen_[0] / 4, 12000), false);
                    if (o >= 0)
                        boQuelle_ = o - 48;
                }
            }
            int u = 0;
            while (u < 6 && boT_[u] <= jetzt_)
                ++u;
            const float huelle = std::clamp(float(jetzt_ - boT_[0]) / 48.0f, 0.0f, 1.0f)
                                 * std::clamp(float(boEnde_ - jetzt_) / 48.0f, 0.0f, 1.0f);
            if (u >= 1) {
                const int64_t d = jetzt_ - boT_[u - 1];
                const double F = double(boQuelle_) + double(boR_[u]) * double(d);
                float a, b;
                ringLesen(recL_, recR_, kRecord - 1, F, boQuelle_, INT64_MAX, a, b);
                const float amp = std::clamp(float(d) / 48.0f, 0.0f, 1.0f)
                                  * std::clamp(float(boLen_[u] - d) / std::min(float(boLen_[u]) * 0.5f, 160.0f), 0.0f, 1.0f) * boG_[u];
                // Adding the replay minus the dry input replaces the dry part of io instead of
                // doubling it. The other lanes do the same.
                io[0] += (a * amp - ein[0]) * huelle;
                io[1] += (b * amp - ein[1]) * huelle;
            }
        }
    }
    if (rep_[0].aktiv) {
        float o[3];
        repSchritt(rep_[0], o);
        io[0] += (o[0] - ein[0]) * o[2];
        io[1] += (o[1] - ein[1]) * o[2];
    }
    if (rep_[1].aktiv) {
        for (int b = 0; b < 3; ++b) {
            float o[3];
            repSchritt(rep_[1 + b], o);
            // Each band keeps 30 percent of its dry signal under 70 percent of its loop. band_
            // must hold the current sample's split, or the subtraction leaves a residue.
            io[0] += (o[0] - band_[b][0]) * 0.7f * o[2];
            io[1] += (o[1] - band_[b][1]) * 0.7f * o[2];
        }
    }
    if (fsAktiv_) {
        // If the counted history becomes shorter than the distance, the lane fades out.
        if (seitStart_ < fsU_ + 8)
            fsZiel_ = 0;
        fsPegel_ += (fsZiel_ - fsPegel_) * 3.0f / glatt_;
        const int64_t p = (jetzt_ - fsU_) & (kRecord - 1);
        io[0] += (recL_[p] - ein[0]) * fsPegel_;
        io[1] += (recR_[p] - ein[1]) * fsPegel_;
    }
}

void CaromelEffekt::neuStufe(const float* ein, float* io)
{
    const bool aktiv = ereignisAktiv();
    // Even when idle the last two outputs are kept, because the declicker extrapolates from them.
    if (!aktiv && evPegel_ <= 0.0f && eventZiel_ <= 0.0f && declick_[0] == 0.0f && declick_[1] == 0.0f && !declickWunsch_) {
        vorletzte_[0] = letzte_[0];
        vorletzte_[1] = letzte_[1];
        letzte_[0] = io[0];
        letzte_[1] = io[1];
        return;
    }
    const float C[2] = {io[0], io[1]};
    float v[2] = {io[0], io[1]};
    neuSpielen(ein, v);
    const float schritt = 1.0f / glatt_;
    evPegel_ = eventZiel_ > evPegel_ ? std::min(eventZiel_, evPegel_ + schritt) : std::max(eventZiel_, evPegel_ - schritt);
    // The input peak sets the limit: below m nothing changes, above it tanh bends towards m times
    // the root of 2. With m = 0.5, a sample of 1.0 comes out near 0.704.
    const float m = std::max(0.001f, spitze_), k = (kWurzel2 - 1.0f) * m;
    for (int c = 0; c < 2; ++c) {
        float y = C[c] + (v[c] - C[c]) * evPegel_;
        if (std::fabs(y) > m)
            y = std::copysign(m + k * std::tanh((std::fabs(y) - m) / k), y);
        if (declickWunsch_)
            declick_[c] = std::clamp(2.0f * letzte_[c] - vorletzte_[c] - y, -1.0f, 1.0f);
        const float aus = y + declick_[c];
        declick_[c] *= 1.0f - 4.0f / glatt_;
        if (std::fabs(declick_[c]) < 1e-6f)
            declick_[c] = 0;
        vorletzte_[c] = letzte_[c];
        letzte_[c] = aus;
        io[c] = aus;
    }
    declickWunsch_ = false;
    // Lanes keep playing through the fade and are stopped only once it has reached zero.
    if (eventZiel_ <= 0.0f && evPegel_ <= 0.0f && ereignisAktiv())
        lanesAus();
}

} // namespace caromel
