/*
 * Turns timed hit records from a ring into stereo samples at 48 kHz, one frame per call of
 * Kern::tick. Each tick advances the beat clock, starts a voice for records that have come due,
 * sums the active voices and passes the sum through reverb and limiter. A started voice holds its
 * own copy of the record's fields beside its running state, so later writes to the ring don't
 * reach it. The random state, the voice table and the reverb and limiter memories live in Kern, so
 * the order of steps shapes the sound. Once everything has died away, tick takes a cheap path that
 * puts out exact zeros until a voice starts.
 */
#include "ZirkovKern.h"

#include <cmath>
#include <cstring>

namespace qivtarn::zkgen {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSr = 48000.0;
constexpr double kHallEin = 0.673153559220667;
constexpr double kHallSkala = 0.18112781864162147;
constexpr double kDc = 0.9973854300793629;
constexpr double kBurstFaktor = 0.9777646049774135;
// The limiter's soft knee lies between these two linear peak values, -14 dB and +16 dB; below the
// lower one the target gain is 1.
constexpr double kKnieUnten = 0.19952623149688797;
constexpr double kKnieOben = 6.309573444801933;
constexpr double kKnieK = 0.37080060484347066;
constexpr double kSqrt2 = 1.4144271570014144;

// Record fields become integers only through here: a non-finite or huge
// value from a script must not reach a float-to-integer conversion.
inline long long ganz(double x)
{
    if (!std::isfinite(x))
        return 0;
    if (x > 1e15)
        return 1000000000000000LL;
    if (x < -1e15)
        return -1000000000000000LL;
    return static_cast<long long>(x);
}
// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
inline long long rund(double x) { return std::isfinite(x) ? ganz(std::nearbyint(x)) : 0; }

// Xorshift step on a 32-bit state, scaled to 0 up to but not including 1. A state of 0 would stay
// 0 for good, so the seed must be non-zero.
inline double ziehe(uint32_t& x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x / 4294967296.0;
}

// Fills one block of six doubles: three coefficients, the damping k, then two integrator memories
// set to zero. Setting a filter therefore also silences it, so this belongs at voice start and not
// in the middle of a sound.
inline void filterSetzen(double* f, double fc, double k)
{
    // Written as a negation so that NaN also ends up at 20. The upper bound of 21600 stays below
    // half the sample rate, where the tangent would run off to infinity.
    if (!(fc >= 20))
        fc = 20;
    if (fc > 21600)
        fc = 21600;
    const double g = std::tan(kPi * fc / kSr);
    f[0] = 1 / (1 + g * (g + k));
    f[1] = g * f[0];
    f[2] = g * f[1];
    f[3] = k;
    f[4] = 0;
    f[5] = 0;
}

// One trapezoidal state-variable step; band and low outputs.
inline void filterSchritt(double* f, double v0, double& band, double& tief)
{
    const double v3 = v0 - f[5];
    const double v1 = f[0] * f[4] + f[1] * v3;
    const double v2 = f[5] + f[1] * f[4] + f[2] * v3;
    // The memories are mirrored about the new outputs, so they may change only after both v1 and
    // v2 have been computed from the old ones.
    f[4] = 2 * v1 - f[4];
    f[5] = 2 * v2 - f[5];
    band = v1;
    tief = v2;
}
inline double bandpass(double* f, double x)
{
    double b, t;
    filterSchritt(f, x, b, t);
    return b;
}
inline double hochpass(double* f, double x)
{
    double b, t;
    filterSchritt(f, x, b, t);
    // What remains of the input after the damped band and the low output are taken away is the
    // high-pass output.
    return x - f[3] * b - t;
}

// Smooths a jump of a square wave over one phase step dt on either side of the wrap. Just after
// the edge the correction is -1 and just before it +1, so a square of +1 and -1 meets at 0 from
// both sides. With dt of 0 neither branch is taken and nothing is divided.
inline double polyBlep(double t, double dt)
{
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1;
    }
    if (t > 1 - dt) {
        t = (t - 1) / dt;
        return t * t + t + t + 1;
    }
    return 0;
}

// Per-sample factor that takes an envelope to a thousandth after t seconds: for t = 0.5 that is
// 24000 multiplications. Zero or negative times fall back to 0.0001 samples, which makes the
// factor 0, so the envelope is gone after its first frame.
inline double zerfall(double t) { return std::exp(-6.9078 / std::fmax(0.0001, t * kSr)); }

constexpr double kMetallHz[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};

} // namespace

void Kern::stimmenLeeren() { std::memset(stimme, 0, sizeof stimme); }

// Takes the first free voice, or overwrites one in rotation when none is free, then copies record
// satz and precomputes what stimmeRechnen needs per frame. The steal position moves only on a
// steal: 7 is followed by 0.
static void stimmeStarten(Kern& k, int satz)
{
    int s = -1;
    for (int i = 0; i < kStimmen; ++i)
        if (k.stimme[i][AKTIV] < 0.5) {
            s = i;
            break;
        }
    if (s < 0) {
        s = static_cast<int>(ganz(k.stehlen)) & 7;
        k.stehlen = (s + 1) & 7;
    }
    double* v = k.stimme[s];
    // Phases, filter memories and sample heads of the previous sound must go, since the slot may
    // have been stolen while still playing.
    std::memset(v, 0, sizeof(double) * kStimmFelder);
    const int64_t basis = static_cast<int64_t>(satz) * kSatzLaenge;
    // A field that is not a number counts as 0, so one bad record cannot leave NaN in the voice and the reverb.
    for (int f = 1; f < kSatzLaenge; ++f) {
        const float w = (basis + f < k.ringLaenge) ? k.ring[basis + f].load(std::memory_order_relaxed) : 0.0f;
        v[10 + f] = std::isfinite(w) ? w : 0.0f;
    }
    auto R = [v](int f) { return v[10 + f]; };

    v[AKTIV] = 1;
    v[ALTER] = 0;
    long long laenge = rund(R(34) * kSr);
    if (laenge > kMaxLaenge)
        laenge = kMaxLaenge;
    v[LAENGE] = static_cast<double>(laenge);
    v[ANSCHLAG] = 72;
    // Undoes the level loss of the tanh stage: with drive 2 a sum of 1 gives tanh(2), scaled back
    // to 1. The floor of 1 keeps a drive of 0 from dividing by zero.
    v[DRIVE_NORM] = 1 / std::tanh(std::fmax(1, R(28)));
    v[D_KOERPER] = zerfall(R(4));
    v[D_ZWEITER] = zerfall(R(13));
    v[D_RAUSCH] = zerfall(R(18));
    v[D_METALL] = zerfall(R(24));
    // These two times are time constants, falling to 1/e, unlike the fall to a thousandth used by
    // zerfall.
    v[D_SWEEP] = std::exp(-1 / (R(3) * kSr));
    v[D_INDEX] = std::exp(-1 / (R(7) * kSr));
    v[D_BURST] = kBurstFaktor;
    v[E_SWEEP] = v[E_INDEX] = v[E_KOERPER] = v[E_ZWEITER] = 1;
    v[E_RAUSCH] = 1;
    v[E_METALL] = 1;

    long long n = rund(R(21));
    if (n < 1)
        n = 1;
    if (n > 8)
        n = 8;
    const double cs = R(20);
    v[BURST_ZEIT] = 0;
    v[BURST_AMP] = 1;
    double zeit = 0;
    // Each gap is the nominal one times 0.85 to 1.15: 0.01 s gives about 408 to 552 samples. For n
    // bursts 2n - 1 numbers are drawn from the state all voices share, so changing the count or
    // order of draws changes all later noise too.
    double r = ziehe(k.rausch);
    for (int b = 1; b < n; ++b) {
        zeit += static_cast<double>(rund(cs * (0.85 + 0.3 * r) * kSr));
        v[BURST_ZEIT + b] = zeit;
        v[BURST_AMP + b] = 0.7 + 0.3 * ziehe(k.rausch);
        r = ziehe(k.rausch);
    }
    v[KL_LETZTE] = zeit;
    v[KL_INDEX] = n; // bursts in this voice; set to 100 once the tail runs
    v[KL_NAECHSTE] = 0;
    v[KL_HUELLE] = 0;

    const double pf = R(32);
    // Each filter occupies six doubles from FILTER on. The third argument is damping, so a
    // resonance enters as its reciprocal.
    filterSetzen(v + FILTER + 6 * F_RBAND, R(15), 1 / R(16));
    filterSetzen(v + FILTER + 6 * F_RHOCH, R(17), kSqrt2);
    filterSetzen(v + FILTER + 6 * F_MBAND1, pf * 3440, 0.7142857142857143);
    filterSetzen(v + FILTER + 6 * F_MBAND2, pf * 7100, 0.7142857142857143);
    filterSetzen(v + FILTER + 6 * F_MHOCH, pf * 8000, kSqrt2);
    filterSetzen(v + FILTER + 6 * F_KLICK, R(27), kSqrt2);

    // Equal-power pan: -1 gives angle 0 and left only, 0 gives about 0.707 on both sides, 1 gives
    // right only.
    const double th = (R(30) + 1) * kPi / 4;
    v[PAN_L] = std::cos(th);
    v[PAN_R] = std::sin(th);
    v[KOPF_POS] = R(38);
    v[KOPF_POS + 1] = R(39);
}

// One voice frame; adds to the left, right and reverb sums.
static void stimmeRechnen(Kern& k, double* v, double& sl, double& sr, double& shall)
{
    auto R = [v](int f) { return v[10 + f]; };
    const double a = v[ALTER];
    const double att = a < 72 ? a / 72 : 1;
    const double bl = R(5), bB = R(12), sw = R(2);
    double summe = 0;

    if (bl > 0.002 || bB > 0.002) {
        // The sweep starts at sw times the base frequency and settles on it: 50 Hz with sw = 4
        // starts at 200 Hz.
        const double f = R(1) * (1 + (sw - 1) * v[E_SWEEP]);
        if (bl > 0.002) {
            // The modulator feeds back the mean of its last two outputs, which damps the
            // sample-to-sample flipping that feedback from a single one can fall into.
            const double m = std::sin(2 * kPi * v[PH_MOD] + R(9) * 0.5 * (v[MOD1] + v[MOD2]));
            v[MOD2] = v[MOD1];
            v[MOD1] = m;
            const double c = std::sin(2 * kPi * v[PH_TRAEGER] + R(6) * v[E_INDEX] * m);
            v[PH_MOD] += R(8) * f / kSr;
            if (v[PH_MOD] > 1)
                v[PH_MOD] -= 1;
            v[PH_TRAEGER] += (1 + R(10) * v[E_KOERPER]) * f / kSr;
            if (v[PH_TRAEGER] > 1)
                v[PH_TRAEGER] -= 1;
            summe += bl * c * att * v[E_KOERPER];
        }
        if (bB > 0.002) {
            summe += bB * std::sin(2 * kPi * v[PH_ZWEITER]) * att * v[E_ZWEITER];
            v[PH_ZWEITER] += R(11) * (1 + 0.3 * (sw - 1) * v[E_SWEEP]) / kSr;
            if (v[PH_ZWEITER] > 1)
                v[PH_ZWEITER] -= 1;
        }
        // The envelopes decay after both oscillators have read them, so the first frame hears them
        // at 1. The noise stage below reads E_KOERPER after this step.
        v[E_SWEEP] *= v[D_SWEEP];
        v[E_KOERPER] *= v[D_KOERPER];
        v[E_INDEX] *= v[D_INDEX];
        v[E_ZWEITER] *= v[D_ZWEITER];
    }

    const double nl = R(14), sn = R(22);
    if (nl > 0.002 || sn > 0.01) {
        const double w = 2 * ziehe(k.rausch) - 1;
        const double bp = bandpass(v + FILTER + 6 * F_RBAND, w) * 1.6;
        const double hp = hochpass(v + FILTER + 6 * F_RHOCH, bp);
        double e;
        if (v[KL_INDEX] <= 1) {
            e = v[E_RAUSCH];
        } else {
            double klatsch;
            // Before the last burst time, each burst sets the envelope to its drawn level and
            // D_BURST pulls it down quickly. From the last burst on, the envelope restarts once at
            // 1 and decays with D_RAUSCH; setting KL_INDEX to 100 keeps that restart from
            // repeating.
            if (a < v[KL_LETZTE]) {
                const int b = static_cast<int>(v[KL_NAECHSTE]);
                if (b < 8 && a >= v[BURST_ZEIT + b]) {
                    v[KL_HUELLE] = v[BURST_AMP + b];
                    v[KL_NAECHSTE] = b + 1;
                }
                klatsch = v[KL_HUELLE];
                v[KL_HUELLE] *= v[D_BURST];
            } else {
                if (v[KL_INDEX] < 100) {
                    v[KL_INDEX] = 100;
                    v[KL_HUELLE] = 1;
                }
                klatsch = v[KL_HUELLE];
                v[KL_HUELLE] *= v[D_RAUSCH];
            }
            const double cb = R(19);
            e = (1 - cb) * v[E_RAUSCH] + cb * klatsch;
        }
        // The noise attack starts at 0.2 and reaches full level from frame 31 on; the sn part
        // follows the square of the body envelope instead.
        const double amp = sn * 0.8 * v[E_KOERPER] * v[E_KOERPER] + std::fmin(1, a / 38.4 + 0.2) * nl * e;
        summe += hp * amp;
        v[E_RAUSCH] *= v[D_RAUSCH];
    }

    const double mt = R(23);
    if (mt > 0.002) {
        const double pf = R(32);
        double mittel = 0;
        for (int i = 0; i < 6; ++i) {
            double& ph = v[PH_METALL + i];
            const double dt = std::fabs(pf * kMetallHz[i] / kSr);
            double q = ph < 0.5 ? 1 : -1;
            q += polyBlep(ph, dt);
            double t2 = ph + 0.5;
            if (t2 >= 1)
                t2 -= 1;
            // The falling edge lies half a cycle after the rising one, so its correction is taken
            // at the shifted phase and with opposite sign.
            q -= polyBlep(t2, dt);
            mittel += q;
            ph += pf * kMetallHz[i] / kSr;
            // Taking off the floor brings the phase back even when a high pf moves it by more than
            // one cycle per frame.
            if (ph >= 1)
                ph -= std::floor(ph);
            if (ph < 0)
                ph -= std::floor(ph);
        }
        mittel /= 6;
        const double b1 = bandpass(v + FILTER + 6 * F_MBAND1, mittel);
        const double b2 = bandpass(v + FILTER + 6 * F_MBAND2, mittel);
        const double hp = hochpass(v + FILTER + 6 * F_MHOCH, 0.6 * b1 + b2);
        summe += mt * 2.2 * hp * v[E_METALL];
        v[E_METALL] *= v[D_METALL];
    }

    const double kl = R(25);
    if (kl > 0) {
        long long kn = rund(R(26) * kSr);
        if (kn < 2)
            kn = 2;
        if (a < static_cast<double>(kn)) {
            const double w = 2 * ziehe(k.rausch) - 1;
            summe += hochpass(v + FILTER + 6 * F_KLICK, w) * (1 - a / static_cast<double>(kn)) * kl;
        }
    }

    const double s = summe * R(28);
    // The negative half bends later and reaches down to -1.33 while the positive half stops at 1.
    // This asymmetry creates an offset, which the one-pole blocker below removes.
    double y = s >= 0 ? std::tanh(s) : std::tanh(0.75 * s) / 0.75;
    y *= v[DRIVE_NORM];
    const double z = k.dcKoef * v[DC_AUS] + (y - v[DC_EIN]);
    v[DC_EIN] = y;
    v[DC_AUS] = z;

    const double laenge = v[LAENGE];
    // Fades the last 480 frames, 10 ms, linearly so that the voice doesn't end on a step.
    const double ende = std::fmin(1, (laenge - a) / 480);

    double proben = 0;
    // One number selects the buffers of both heads: 35 gives buffer 3 to the first (35 % 16) and 2
    // to the second (35 / 16). Negative values become 0, since a negative remainder would index
    // before the table.
    long long wahl = ganz(R(35));
    if (wahl < 0)
        wahl = 0;
    for (int h = 0; h < 2; ++h) {
        const double pegel = R(36 + h);
        double& pos = v[KOPF_POS + h];
        const double endePos = R(44 + h);
        if (!(pegel > 0) || !(pos < endePos))
            continue;
        const int pi = static_cast<int>((h == 0 ? wahl : wahl / 16) % 16);
        const float* buf = k.puffer[pi];
        const int64_t n = buf ? k.pufferLaenge[pi] : 0;
        const double fl = std::floor(pos);
        const long long i0 = ganz(fl);
        const double fr = pos - fl;
        // Positions outside the buffer read as 0, so a head may start before frame 0 and stay
        // silent until it gets there. A null buffer has length 0 and is never read.
        const double s0 = (i0 >= 0 && i0 < n) ? buf[i0] : 0.0;
        const double s1 = (i0 + 1 >= 0 && i0 + 1 < n) ? buf[i0 + 1] : 0.0;
        double x = s0 + (s1 - s0) * fr;
        const double rest = endePos - pos, blende = R(48 + h);
        // Raised-cosine fade-out: 1 at the start of the last blende frames, 0 at the end.
        if (blende > 0 && rest < blende)
            x *= 0.5 - 0.5 * std::cos(rest / blende * kPi);
        x *= std::fmin(1, (a + 1) / 19) * pegel;
        proben += x;
        pos += R(40 + h) / kSr;
    }

    // The samples join after drive and offset blocker and without the level R(29); only the end
    // fade, pan and reverb send are common to both parts.
    const double out = z * ende * R(29) + proben * ende;
    const double l = out * v[PAN_L], r = out * v[PAN_R], h = out * R(31);
    // A record whose fields drive the voice past any number ends that voice instead of the whole mix.
    if (!std::isfinite(l + r + h)) {
        v[AKTIV] = 0;
        return;
    }
    sl += l;
    sr += r;
    shall += h;

    v[ALTER] = a + 1;
    if (v[ALTER] >= laenge)
        v[AKTIV] = 0;
}

// Writes one left and one right sample to aus. The beat clock moves before the ring is read, and
// the ring is read before the voices run, so a record that comes due sounds in this same tick.
void Kern::tick(double* aus)
{
    if (eingerichtet < 0.5) {
        static const double kl[8] = {1214, 1293, 1389, 1475, 1239, 1318, 1414, 1500};
        for (int i = 0; i < 8; ++i) {
            kammLaenge[i] = kl[i];
            // Feedback that lets each comb fall by 60 dB in 2.65 s whatever its length: 1214
            // samples give about 0.936. The right side's combs and allpasses are each 25 samples
            // longer than the left's, which sets the two sides apart.
            kammFb[i] = std::pow(10.0, -3 * kl[i] / (kSr * 2.65));
        }
        allpassLaenge[0] = 605;
        allpassLaenge[1] = 480;
        allpassLaenge[2] = 630;
        allpassLaenge[3] = 505;
        hallKoef = kHallEin;
        dcKoef = kDc;
        eingerichtet = 1;
    }

    // Beat clock: small offsets are pulled in, large ones jump.
    if (beatEin != letzterBeat) {
        letzterBeat = beatEin;
        // At beat 10, an incoming 10.2 moves the clock to 10.03, while 10.5 or a stopped transport
        // sets it directly.
        if (laeuft >= 0.5 && std::fabs(beatEin - beat) <= 0.25)
            beat += (beatEin - beat) * 0.15;
        else
            beat = beatEin;
    }
    // The divisor is 48000 samples times 60 seconds: tempo 120 advances 1/24000 beat per tick, two
    // beats a second.
    beat += laeuft * tempo / 2880000.0;

    if (resetEin != letzterReset) {
        letzterReset = resetEin;
        leseIndex = 0;
    }

    if (ring != nullptr) {
        // At most four records are taken per tick; further due ones follow in the next ticks.
        // Reading stops at the first record still ahead, so records must lie in the ring in time
        // order.
        for (int z = 0; z < 4; ++z) {
            const int idx = static_cast<int>(ganz(leseIndex)) & 127;
            const int64_t basis = static_cast<int64_t>(idx) * kSatzLaenge;
            if (basis + kSatzLaenge > ringLaenge)
                break;
            // The acquire load comes before the relaxed field reads in stimmeStarten, so fields
            // written before a release store of the time are seen complete.
            const double t = ring[basis].load(std::memory_order_acquire);
            // A negative or NaN time marks a slot with nothing to play. At beat 8, a time of 8.1
            // waits, 7.8 starts a voice, and 7.7 is passed over as too late but still consumed.
            if (!(t >= 0) || t > beat)
                break;
            if (t > beat - 0.25 && laeuft >= 0.5)
                stimmeStarten(*this, idx);
            leseIndex = (idx + 1) & 127;
        }
    }

    if (ruhend) {
        bool stimmen = false;
        for (int i = 0; i < kStimmen; ++i) stimmen = stimmen || stimme[i][AKTIV] >= 0.5;
        // A non-finite gainDb takes the full path, because zero times an infinite gain is NaN
        // there and not the silence ruhe puts out.
        if (!stimmen && ruhePfad && std::isfinite(gainDb)) {
            ruhe(aus);
            return;
        }
        ruhend = false;
    }

    double sl = 0, sr = 0, shall = 0;
    for (int i = 0; i < kStimmen; ++i)
        if (stimme[i][AKTIV] >= 0.5)
            stimmeRechnen(*this, stimme[i], sl, sr, shall);

    // Reverb: one-pole input, eight combs, two allpasses per side.
    const double x = (1 - hallKoef) * shall * kHallSkala + hallKoef * hallLp;
    hallLp = x;
    // The largest value this tick leaves in the reverb and look-ahead memory.
    double spur = std::fabs(x);
    const int w = static_cast<int>(hallZaehler) & (kKammSpeicher - 1);
    double nass[2] = {0, 0};
    for (int c = 0; c < 8; ++c) {
        // The mask wraps negative differences to the end of the memory, which needs a power-of-two
        // size greater than every delay length.
        const int r = (w - static_cast<int>(kammLaenge[c])) & (kKammSpeicher - 1);
        const double d = kamm[c][r];
        kamm[c][w] = x + kammFb[c] * d;
        spur = std::fmax(spur, std::fabs(kamm[c][w]));
        nass[c >> 2] += d;
    }
    const int wa = w & (kAllpassSpeicher - 1);
    for (int s = 0; s < 2; ++s)
        for (int j = 0; j < 2; ++j) {
            const int ap = 2 * s + j;
            const int r = (wa - static_cast<int>(allpassLaenge[ap])) & (kAllpassSpeicher - 1);
            const double d = allpass[ap][r];
            const double ein = nass[s];
            allpass[ap][wa] = ein + 0.5 * d;
            spur = std::fmax(spur, std::fabs(allpass[ap][wa]));
            nass[s] = d - ein;
        }
    hallZaehler = (w + 1) & (kKammSpeicher - 1);

    const double ml = nass[0] * hall + 0.7 * sl;
    const double mr = nass[1] * hall + 0.7 * sr;

    // Look-ahead limiter: the gain is computed on the undelayed mix.
    const int lw = static_cast<int>(limSchreib) & (kVorschauSpeicher - 1);
    vorschau[0][lw] = ml;
    vorschau[1][lw] = mr;
    spur = std::fmax(spur, std::fmax(std::fabs(ml), std::fabs(mr)));
    // Counts ticks in a row under the floor; a single louder one starts the count again.
    leise = spur < kRuheSpur ? leise + 1 : 0;
    const int lr = (lw - kVorschau) & (kVorschauSpeicher - 1);
    const double dl = vorschau[0][lr], dr = vorschau[1][lr];
    limSchreib = (lw + 1) & (kVorschauSpeicher - 1);

    // Must run before limAus is read below. The delayed samples then meet a gain that has already
    // begun to fall for peaks still on their way.
    begrenzer(std::fmax(std::fabs(ml), std::fabs(mr)));
    const double g = std::sin(limAus * kPi / 2) * 1.070882819874416 * std::pow(10.0, gainDb / 20);
    double o[2] = {dl * g, dr * g};
    for (double& v : o) {
        const double m = std::fabs(v);
        // Levels up to 0.8 pass unchanged; above that the curve goes on with the same slope and
        // approaches 1, so 1.0 becomes about 0.95.
        if (m > 0.8)
            v = (v < 0 ? -1 : 1) * (0.8 + 0.2 * std::tanh((m - 0.8) / 0.2));
    }
    aus[0] = o[0];
    aus[1] = o[1];

    // Every memory the reverb and the look-ahead read has been written over
    // with values under the floor: cleared to exact zero (no later sample
    // moves by as much as 1e-30), the kernel rests.
    if (ruhePfad && leise >= kKammSpeicher) {
        // An active voice can be silent for a while, for instance before its sample head reaches
        // the buffer, so quiet alone isn't enough to rest.
        bool stimmen = false;
        for (int i = 0; i < kStimmen; ++i) stimmen = stimmen || stimme[i][AKTIV] >= 0.5;
        if (!stimmen) {
            std::memset(kamm, 0, sizeof kamm);
            std::memset(allpass, 0, sizeof allpass);
            std::memset(vorschau, 0, sizeof vorschau);
            hallLp = 0;
            ruhend = true;
        }
    }
}

// The look-ahead limiter's gain from the undelayed mix's peak p.
void Kern::begrenzer(double p)
{
    double ziel = 1;
    if (p > 0.0001 && p >= kKnieUnten) {
        double pegel;
        // Both curves give the output level for peak p and meet at the upper knee; beyond it, 4 dB
        // more input gives 1 dB more output. A peak of 10 is held to about 2.94, a gain of 0.294.
        if (p <= kKnieOben)
            pegel = kKnieUnten + (1 - std::exp(-(p - kKnieUnten) * kKnieK)) / kKnieK;
        else
            pegel = std::pow(10.0, ((20 * std::log10(p) - 16) * 0.25 + 8.354574714698275) / 20);
        ziel = pegel / p;
    }
    // The gain state drops at once but recovers gradually, faster after a deep reduction: at 12 dB
    // it closes about 1.2 percent of the gap per sample, at 2 dB or less about 0.2 percent.
    if (ziel > limZustand) {
        const double red = -20 * std::log10(limZustand);
        limZustand += (ziel - limZustand) * (std::pow(10.0, std::fmax(2, red) / 2400) - 1);
    } else {
        limZustand = ziel;
    }
    if (limZustand > 1)
        limZustand = 1;

    // Every 32 samples the state becomes a new target for the ramp. The arcsine is undone by the
    // sine in tick, and the floor keeps the logarithm below finite.
    if (static_cast<int>(limBlock) == 0) {
        const double t = std::fmax(0.000001, std::asin(limZustand) / (kPi / 2));
        limZiel = t;
        const double d = 20 * std::log10(limAus / t);
        if (limAus >= t) {
            limHalt = std::fmax(limHalt, d);
            // Sized so that, for a steady target, 0.25 / limHalt of the distance is left after 144
            // samples: 1/24 for 6 dB. limHalt keeps the largest distance of this descent, so the
            // ramp doesn't slow as it closes in.
            limSchritt = 1 - std::pow(0.25 / std::fmax(0.5, limHalt), 1.0 / 144);
        } else {
            // The negative value marks a rising gain for the per-sample step below. The gain
            // climbs 5 dB in P * 0.15 seconds: 12 dB or more under the target that is 13.5 ms,
            // slowing to about 147 ms close to it.
            limHalt = -1;
            const double xx = d >= -12 ? (std::fmin(0.0, d) + 12) * 0.25 : 0;
            const double P =
                (((0.0009463194037350395 * xx + 0.012655416910923124) * xx + 0.050409513441085324) * xx +
                 0.005988750244256685) * xx + 0.08999999999999994;
            limSchritt = std::pow(10.0, (5 / (P * 0.15 * kSr)) / 20);
        }
    }
    if (limHalt >= 0)
        limAus += (limZiel - limAus) * limSchritt;
    else
        limAus = std::fmin(1.0, limAus * limSchritt);
    limBlock = (static_cast<int>(limBlock) + 1) & 31;
}

// A tick at rest: no voice, the memories at zero. Silence comes out; the
// reverb and look-ahead positions and the limiter move on as in a full tick
// of silence.
void Kern::ruhe(double* aus)
{
    const int w = static_cast<int>(hallZaehler) & (kKammSpeicher - 1);
    hallZaehler = (w + 1) & (kKammSpeicher - 1);
    const int lw = static_cast<int>(limSchreib) & (kVorschauSpeicher - 1);
    limSchreib = (lw + 1) & (kVorschauSpeicher - 1);
    // A peak of 0 lets the limiter go on recovering at rest, so the next hit meets the same gain
    // as after full ticks of silence.
    begrenzer(0.0);
    aus[0] = aus[1] = 0.0;
    ruheTicks += 1;
}

} // namespace qivtarn::zkgen
