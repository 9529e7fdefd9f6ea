/*
 * Turns syllable blocks into sound, one 48 kHz sample per tick(). Each tick runs the controls
 * first, where the sequencer loads a segment's targets into ziel and cur glides toward them, then
 * the rate step, then the output stage. At intervals erneuere() turns cur into filter coefficients
 * and gains, which netz() uses until the next renewal. ERA chooses between a network running at 48
 * kHz and one at 10 kHz whose output is interpolated and smoothed. Once kannRuhen() holds, ruhe()
 * can replace a run of ticks; it must advance the same counters and random draws.
 */
#include "VoskKern.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace qivtarn::vsgen {

namespace {

constexpr double kPi = 3.14159265358979323846;
// In the order of the enum below. Nasal pole and zero are both 270 with bandwidth 100, so in the
// neutral state they cancel each other.
constexpr double kNeutral[kWerte] = {0, 0, 0, 0, 500, 1500, 2500, 3300, 3750, 80, 90, 150, 250, 200,
                                     270, 100, 270, 100, 0, 0, 0, 0, 0, 0, 0, 0};
// The order is the frame layout in the buffer. F1 to F5 and B1 to B5 must stay consecutive because
// erneuere() indexes them as F1 + k, and the amplitudes must stay at the two ends for
// istAmplitude().
enum : int {
    AV = 0, AH, AF, AVS, F1, F2, F3, F4, F5, B1, B2, B3, B4, B5, FNP, BNP, FNZ, BNZ, A2, A3, A4, A5, A6, AB, AN, A1
};
// Start phases of the ensemble partners, all different so that their pulses do not coincide.
constexpr double kPartnerStart[kStimmen] = {0.37, 0.5, 0.63, 0.76};
constexpr double kVerstimmung[kStimmen] = {1, 0.87, 1.13, 0.94};

bool istAmplitude(int i) { return i <= AVS || i >= A2; }

// Values gliding toward 0 dB never reach it (under flush-to-zero they stop
// just above), and just above 0 the formula still gives -60 dB: so the
// tail below a millionth of a dB counts as silent.
constexpr double kStummDb = 1e-6;
// 60 dB is a gain of 1, 40 dB is 0.1, and 0 dB is cut to exact silence.
double lin(double db) { return db <= kStummDb ? 0.0 : std::pow(10.0, (db - 60.0) / 20.0); }
// A raised gate counts at once, before the level has begun to climb; a falling voice counts until
// its tail is below the threshold.
bool aktiv(double pegel, double gate) { return pegel > 0.00001 || gate != 0; }

// Time constant of a third of t ms at 48 kHz.
double uebergang(double t) { return 1.0 - std::exp(-1.0 / (std::max(1.0, t) * 16.0)); }

// Two-pole resonator with bandwidth bw. Choosing a as 1 - b - c makes the gain at DC exactly 1
// whatever the frequency.
void setze(Resonator& r, double f, double bw, double T)
{
    const double rr = std::exp(-kPi * bw * T);
    r.c = -rr * rr;
    r.b = 2 * rr * std::cos(2 * kPi * f * T);
    r.a = 1 - r.b - r.c;
}

double resonanz(Resonator& r, double x)
{
    const double y = r.a * x + r.b * r.z1 + r.c * r.z2;
    r.z2 = r.z1;
    r.z1 = y;
    return y;
}

// The inverse filter of a resonator with the same coefficients. A segment of
// zeros (no buffer, or an index beyond it) puts the zero on the unit circle
// at DC where A is 0: then it passes nothing instead of dividing by zero.
double antiresonanz(Resonator& r, double x)
{
    const double ia = std::fabs(r.a) > 1e-12 ? 1.0 / r.a : 0.0;
    const double y = ia * x - r.b * ia * r.z1 - r.c * ia * r.z2;
    // Here the memory holds past inputs, while resonanz() keeps past outputs in the same fields.
    // One Resonator must therefore stay with one of the two functions.
    r.z2 = r.z1;
    r.z1 = x;
    return y;
}

// z holds the last two inputs, then the last two outputs. The numerator is symmetric, so b0 also
// weights the oldest input.
double biquad(double* z, double x, double b0, double b1, double a1, double a2)
{
    const double y = b0 * x + b1 * z[0] + b0 * z[1] - a1 * z[2] - a2 * z[3];
    z[1] = z[0];
    z[0] = x;
    z[3] = z[2];
    z[2] = y;
    return y;
}

} // namespace

// xorshift64*: the top 53 bits scaled by 2^-53 give a value from 0 up to but not including 1. The
// state must never be zero, as it would stay zero. Jitter, shimmer and noise share this one
// stream, so an added or reordered draw changes everything after it.
double Kern::zug()
{
    uint64_t s = zufall;
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    zufall = s;
    zuege += 1;
    return double((s * 0x2545F4914F6CDD1Dull) >> 11) * (1.0 / 9007199254740992.0);
}

double Kern::rauschSchritt(bool jetzt)
{
    // Both factors decay equally fast in real time: 0.9418 is 0.75 to the power 10/48.
    const double rho = jetzt ? 0.9418269133353265 : 0.75;
    double u = 0;
    // The sum of four uniform draws is roughly bell-shaped. Each step costs exactly four draws.
    for (int i = 0; i < 4; ++i) u += 2 * zug() - 1;
    rausch = rho * rausch + 0.5 * u;
    return rho;
}

void Kern::ladeSegment(int k)
{
    // The floor limits slowing down to four times the written length.
    const double sigma = std::max(0.25, p[SPEED]);
    // A block is 256 floats: 8 of header, then 32 per segment, so k may run from 0 to 6.
    const int o = 256 * silbeInUse + 8 + 32 * k;
    // 48 samples per ms: 55 ms last 2640 samples at SPEED 1 and 1320 at SPEED 2. Only targets and
    // rates change here; cur keeps its value, so there is no jump.
    rest = lies(o) / sigma * 48.0;
    kf = uebergang(lies(o + 1) / sigma);
    ka = uebergang(lies(o + 2) / sigma);
    for (int i = 0; i < kWerte; ++i) ziel[i] = lies(o + 3 + i);
}

// Only the amplitudes head for 0; the formants keep their targets, so the sound fades without
// changing its vowel. The glide's time constant is a third of RELEASE, so waiting 1.5 times
// RELEASE covers 4.5 of them, about 99 percent of the way.
void Kern::freigabe()
{
    for (int i = 0; i < kWerte; ++i)
        if (istAmplitude(i)) ziel[i] = 0;
    ka = uebergang(p[RELEASE]);
    rest = p[RELEASE] * 48.0 * 1.5;
    phase = 4;
}

void Kern::erneuere(bool jetzt)
{
    const double fs = jetzt ? 48000.0 : 10000.0;
    const double T = 1.0 / fs;
    // Highest resonator frequency, just below half the rate: 4500 Hz at 10 kHz, 21600 Hz at 48
    // kHz.
    const double U = 0.45 * fs;
    // Scales all formants together: SIZE 2 halves them. Zero or less counts as 1.
    const double z = 1.0 / (p[SIZE] > 0 ? p[SIZE] : 1.0);
    for (int i = 0; i < kWerte; ++i) snap[i] = cur[i];
    const double* s = snap;
    setze(rgp, 0, 100, T);
    setze(rgz, 1500, 6000, T);
    setze(rgs, 0, 200, T);
    setze(rnp, std::min(U, std::max(0.0, s[FNP] * z)), s[BNP], T);
    setze(rnz, std::min(U, std::max(0.0, s[FNZ] * z)), s[BNZ], T);
    // Copies the coefficients only. The parallel resonators hear other signals than the cascade
    // and must keep their own memory.
    rnpp.a = rnp.a, rnpp.b = rnp.b, rnpp.c = rnp.c;
    // Fades a formant out as it nears the limit instead of piling it up there. At 10 kHz it is
    // full up to 4000 Hz, half at 4250 and gone at 4500.
    auto blend = [&](double f) { return std::clamp((U - f) / (0.05 * fs), 0.0, 1.0); };
    for (int k = 0; k < 5; ++k) {
        const double f = s[F1 + k] * z;
        setze(r[k], std::min(U, std::max(0.0, f)), s[B1 + k], T);
        blende[k] = blend(f);
        rp[k].a = r[k].a, rp[k].b = r[k].b, rp[k].c = r[k].c;
    }
    // The wider band needs three more formants above F5: with F5 at 3750 and SIZE 1 they lie at
    // 4850, 5950 and 7050 Hz. The 10 kHz network does not run them.
    if (jetzt) {
        for (int k = 0; k < 3; ++k) {
            const double f = (s[F5] + 1100.0 * (k + 1)) * z;
            setze(r[5 + k], std::min(U, f), 400.0 + 100.0 * k, T);
            blende[5 + k] = blend(f);
        }
    }
    setze(rp[5], std::min(U, jetzt ? 6500.0 : 4400.0), 1000, T);

    aStimm = lin(s[AV]) * p[VOICING] / 100.0;
    aQuasi = lin(s[AVS]) * p[VOICING] / 100.0;
    // Breath belongs to a sounding voice: scaled by the loudest voice level,
    // so that an idle kernel with breath set does not hiss.
    double m = 0;
    for (int v = 0; v < kStimmen; ++v)
        if (aktiv(st[v].pegel, gateAmp[v])) m = std::max(m, st[v].pegel);
    aHauch = lin(s[AH]) + lin(p[BREATH]) * std::min(1.0, m);
    aFrik = lin(s[AF]);
    aP[0] = lin(s[A1]) * 0.4;
    aP[1] = lin(s[A2]) * 0.15;
    aP[2] = lin(s[A3]) * 0.06;
    aP[3] = lin(s[A4]) * 0.04;
    aP[4] = lin(s[A5]) * 0.022;
    aP[5] = lin(s[A6]) * 0.03;
    aP[6] = lin(s[AB]) * 0.05;
    aP[7] = lin(s[AN]) * 0.6;
    // Coefficient of a one-pole low-pass; 1 lets the voice through unchanged. The corner falls as
    // TILT grows: 1000 Hz at TILT 5, 600 Hz at 10.
    kipp = p[TILT] <= 0 ? 1.0 : 1.0 - std::exp(-2 * kPi * 3000.0 / (0.4 * p[TILT] + 1.0) * T);
}

double Kern::netz(bool jetzt)
{
    const double fs = jetzt ? 48000.0 : 10000.0;
    const double T = 1.0 / fs;

    // a. voice normalisation and ensemble
    double m = 0, summe = 0;
    for (const auto& v : st) {
        m = std::max(m, v.pegel);
        summe += v.pegel;
    }
    // Divides by the square root of the number of equally loud voices: one voice gives 1, four
    // equal ones 0.5. The lower bounds keep silence from dividing by zero.
    double n = 1.0 / std::sqrt(std::max(1.0, summe / std::max(m, 1e-6)));
    const bool ens = p[ENS] > 0;
    double W = 0, pw = 0;
    if (ens) {
        // The partner's weight grows with ENS and stops at 0.5 from ENS 4 on. pw then is 0.25 /
        // 1.25 = 0.2: the main oscillator is detuned by -0.2 d and the partner by +0.8 d, so the
        // power-weighted pitch stays on the note. Dividing n keeps the power the same.
        W = 0.5 * std::min(1.0, 0.25 * p[ENS]);
        pw = W * W / (W * W + 1);
        n /= std::sqrt(W * W + 1);
    }
    const double oq = std::max(0.01, p[OQ]);
    // Taken before the oscillators advance; the noise below is modulated with this value.
    const double phase0 = st[0].ph;

    // b. oscillators
    double fluss = 0, jetztTeil = 0, naechsterTeil = 0;
    auto puls = [&](double ph) {
        // The pulse fills the fraction oq of the cycle and is zero for the rest. The factor 6.75
        // makes its peak exactly 1, at t = 2/3.
        const double t = ph / oq;
        return t < 1 ? 6.75 * t * t * (1 - t) : 0.0;
    };
    for (int v = 0; v < kStimmen; ++v) {
        Stimme& s = st[v];
        // A skipped voice keeps its phase and draws no random numbers. ruhe() relies on this when
        // it leaves the oscillators out.
        if (!aktiv(s.pegel, gateAmp[v])) continue;
        const double a = s.pegel * n;
        const double d = ens ? p[ENS] / 1200.0 * kVerstimmung[v] : 0.0;
        auto schwinge = [&](double& ph, double& jit, double& shim, double f, double gewicht) {
            ph += f * T;
            if (ph >= 1) {
                ph -= 1;
                // New deviations are drawn once per cycle and hold until the next wrap. The two
                // draws are separate statements, which fixes their order.
                const double u1 = zug(), u2 = zug();
                jit = 1 + p[JITTER] * 0.01 * (2 * u1 - 1);
                shim = 1 + p[SHIMMER] * 0.01 * (2 * u2 - 1);
                if (!jetzt) {
                    const double imp = a * shim * 168.0 * gewicht;
                    // The wrap lies x steps back. Giving x of the impulse to this step and 1 - x
                    // to the next places it between samples, one step late: a phase of 0.005 at
                    // 0.02 per step gives 0.25 now and 0.75 next.
                    const double x = ph / std::max(f * T, 1e-9);
                    jetztTeil += x * imp;
                    naechsterTeil += (1 - x) * imp;
                }
            }
            if (jetzt) fluss += a * puls(ph) * shim * 110.0 / std::max(f, 27.5) * gewicht;
        };
        // The partner runs before the main oscillator; swapping them would change which draws each
        // one gets.
        if (ens) {
            const double fp = s.sf * s.vib * s.pjit * std::exp2((1 - pw) * d);
            schwinge(s.pph, s.pjit, s.pshim, fp, W);
        }
        double f = s.sf * s.vib * s.jit;
        if (ens) f *= std::exp2(-pw * d);
        schwinge(s.ph, s.jit, s.shim, f, 1.0);
    }

    // c. voiced source
    double roh, stimm;
    if (jetzt) {
        roh = 1.17 * fluss;
        stimm = roh * aStimm;
    } else {
        // Adds what the previous step held over, then stores this step's remainder for the next
        // one.
        roh = jetztTeil + aufgeschoben;
        aufgeschoben = naechsterTeil;
        stimm = antiresonanz(rgz, resonanz(rgp, roh * aStimm));
    }

    // d. noise, modulated by voice 0's glottal cycle
    const double rho = rauschSchritt(jetzt);
    double laerm = std::sqrt(fs / 10000.0) * 4 * (1 - rho) * rausch;
    // While there is voicing, the noise is halved during the second half of voice 0's cycle.
    if (phase0 > 0.5 && aStimm > 0) laerm *= 0.5;

    // e., f. tilt and quasi-sinusoidal voicing
    gekippt += (stimm - gekippt) * kipp;
    // Uses the raw source, before the AV gain and the tilt, so AVS can sound when AV is silent.
    const double vs = resonanz(rgs, roh * aQuasi * (jetzt ? 1.78 : 0.089)) + gekippt;

    // g. cascade
    double x = vs + (jetzt ? 0.0229 : 0.0172) * aHauch * laerm;
    x = resonanz(rnp, x);
    x = antiresonanz(rnz, x);
    // From the highest formant down to F1. A blend of 0 passes x through, but the resonator still
    // runs, so its memory is current when it fades back in.
    for (int k = jetzt ? 7 : 4; k >= 0; --k) x = x + blende[k] * (resonanz(r[k], x) - x);

    // h., i. frication and the parallel branch
    const double fr = (jetzt ? 1.06 : 0.75) * laerm * aFrik;
    // Voice feeds F1 and the nasal pole, frication the upper resonators, and aP[6] passes
    // frication unfiltered. The alternating signs are part of how neighbouring branches add up.
    const double sum = x + aP[0] * resonanz(rp[0], vs) - aP[7] * resonanz(rnpp, vs) + aP[1] * resonanz(rp[1], fr) -
                       aP[2] * resonanz(rp[2], fr) + aP[3] * resonanz(rp[3], fr) - aP[4] * resonanz(rp[4], fr) +
                       aP[5] * resonanz(rp[5], fr) + aP[6] * fr;

    // j. radiation
    const double y = fs * 0.0001 * (sum - vorSumme);
    vorSumme = sum;
    return y;
}

void Kern::tick(double* out)
{
    proben += 1;
    // Runs on the first tick only. Adopting the current counters means that a trigger or note-on
    // from before does not start anything, and ersteErneuerung forces coefficients before the
    // network first runs.
    if (init < 0.5) {
        for (int i = 0; i < kWerte; ++i) cur[i] = ziel[i] = snap[i] = kNeutral[i];
        for (int v = 0; v < kStimmen; ++v) {
            Stimme& s = st[v];
            s.sf = 100;
            s.pegel = s.ph = 0;
            s.vib = s.jit = s.shim = 1;
            s.pph = kPartnerStart[v];
            s.pjit = s.pshim = 1;
            gesehenNote[v] = noteAn[v];
        }
        std::fill(std::begin(lp1), std::end(lp1), 0.0);
        std::fill(std::begin(lp2), std::end(lp2), 0.0);
        gesehenAusloeser = ausloeser;
        gesehenReset = reset;
        ersteErneuerung = true;
        init = 1;
    }
    steuerung();
    rate(false);
    const bool jetzt = p[ERA] >= 0.5;
    // 13. output
    double x;
    if (jetzt) {
        x = neu;
    } else {
        // Moves from the previous network output to the latest as phase10k runs from 0 to 1; the
        // two filters then smooth out the corners.
        x = alt + (neu - alt) * phase10k;
        x = biquad(lp1, x, 0.06188535224006315, 0.1237707044801263, -1.0486022356017057, 0.29614364456195835);
        x = biquad(lp2, x, 0.07795674627709699, 0.15591349255419398, -1.3209203061379464, 0.6327472912463343);
    }
    double y = x * std::pow(10.0, p[GAIN] / 20.0);
    // Soft limit: up to 0.8 the signal is untouched, above that it bends toward 1. A value of 1.0
    // comes out as about 0.95.
    const double b = std::fabs(y);
    // tanh reaches 1.0 in floating point; keep the limit strictly below 1.
    if (b > 0.8) y = std::copysign(std::min(0.8 + 0.2 * std::tanh((b - 0.8) / 0.2), 0.9999999), y);
    out[0] = out[1] = y;
    anzeige(out);
}

// Fills out[2] to out[6] for display, so the array needs room for seven values. The formants are
// shown after SIZE scaling.
void Kern::anzeige(double* out) const
{
    const double z = 1.0 / (p[SIZE] > 0 ? p[SIZE] : 1.0);
    out[2] = cur[F1] * z;
    out[3] = cur[F2] * z;
    out[4] = cur[F3] * z;
    out[5] = phase;
    out[6] = cur[AV] <= 0 ? 0.0 : std::pow(10.0, (cur[AV] - 60.0) / 20.0);
}

void Kern::steuerung()
{
    // 3. reset edge
    if (reset > 0.5 && gesehenReset < 0.5) {
        // A reset silences at once, without a glide, by clearing current and target amplitudes.
        // Formants stay. As it is handled before the trigger, a syllable triggered in the same
        // sample still starts.
        for (int v = 0; v < kStimmen; ++v) {
            st[v].pegel = st[v].ph = 0;
            st[v].pph = kPartnerStart[v];
        }
        phase = 0;
        rest = 0;
        for (int i = 0; i < kWerte; ++i)
            if (istAmplitude(i)) cur[i] = ziel[i] = 0;
    }
    gesehenReset = reset;
    // 4. note-ons restart the vibrato delay
    for (int v = 0; v < kStimmen; ++v)
        if (noteAn[v] != gesehenNote[v]) {
            gesehenNote[v] = noteAn[v];
            st[v].seitNote = 0;
        }
    // 5. syllable trigger
    if (ausloeser != gesehenAusloeser) {
        gesehenAusloeser = ausloeser;
        // The index is latched here, so changing silbe during a syllable has no effect until the
        // next trigger.
        silbeInUse = int32_t(std::floor(silbe + 0.5));
        const int basis = 256 * silbeInUse;
        nOnset = int32_t(std::floor(lies(basis) + 0.5));
        nKoda = int32_t(std::floor(lies(basis + 1) + 0.5));
        segment = 0;
        kernProben = 0;
        // Phases: 1 onset, 2 nucleus, 3 coda, 4 release, 0 idle. Without an onset, segment 0 is
        // already the nucleus.
        phase = nOnset > 0 ? 1 : 2;
        ladeSegment(0);
    }
    // 6. glide toward the targets
    for (int i = 0; i < kWerte; ++i) cur[i] += (ziel[i] - cur[i]) * (istAmplitude(i) ? ka : kf);
    // 7., 8. voice controls
    const double g = 1.0 - std::exp(-1.0 / (std::max(1.0, p[GLIDE]) * 16.0));
    // A time constant of 192 samples, or 4 ms: short, but enough to avoid clicks.
    const double cPegel = 1.0 - std::exp(-1.0 / 192.0);
    vibPhase += p[VIBRATE] / 48000.0;
    vibPhase -= std::floor(vibPhase);
    const double sv = std::sin(2 * kPi * vibPhase) * p[VIBDEPTH];
    for (int v = 0; v < kStimmen; ++v) {
        Stimme& s = st[v];
        s.seitNote += 1;
        // Vibrato starts after VIBDELAY and grows over 12000 samples (250 ms). With a delay of 200
        // ms it begins at sample 9600 and is full at 21600.
        const double rr = std::clamp((s.seitNote - p[VIBDELAY] * 48.0) / 12000.0, 0.0, 1.0);
        s.vib = std::exp2(rr * sv / 1200.0);
        if (freq[v] > 0) {
            // An inaudible voice takes its new pitch directly; otherwise it would slide up or down
            // from its last note.
            if (s.pegel < 0.0001) s.sf = freq[v];
            else s.sf += (freq[v] - s.sf) * g;
        }
        s.pegel += (gateAmp[v] - s.pegel) * cPegel;
    }
    // 9. segment sequencer
    switch (phase) {
    case 1:
        rest -= 1;
        if (rest <= 0) {
            segment += 1;
            if (segment >= nOnset) {
                phase = 2;
                segment = nOnset;
                kernProben = 0;
            }
            ladeSegment(segment);
        }
        break;
    case 2:
        kernProben += 1;
        // The nucleus lasts as long as the gate, but more than 2880 samples (60 ms), so that even
        // a very short note has a vowel.
        if (gate < 0.5 && kernProben > 2880) {
            if (nKoda > 0) {
                phase = 3;
                // Skips the nucleus, which sits at index nOnset. With two onset segments and one
                // coda segment the coda is index 3, and reaching 4 starts the release.
                segment = nOnset + 1;
                ladeSegment(segment);
            } else {
                freigabe();
            }
        }
        break;
    case 3:
        rest -= 1;
        if (rest <= 0) {
            segment += 1;
            if (segment > nOnset + nKoda) freigabe();
            else ladeSegment(segment);
        }
        break;
    case 4:
        rest -= 1;
        if (rest <= 0) phase = 0;
        break;
    default: break;
    }
}

void Kern::rate(bool schlafend)
{
    // 10.-12. rate, coefficients and network
    const bool jetzt = p[ERA] >= 0.5;
    if (jetzt) {
        // Renews every 16 samples. The first renewal comes at once and leaves the counter alone.
        if (++zaehler16 >= 16) {
            zaehler16 = 0;
            erneuere(true);
        } else if (ersteErneuerung) {
            erneuere(true);
        }
        ersteErneuerung = false;
        alt = neu;
        // Asleep, the noise generator still takes its step, so the random stream stays the same as
        // if the network had run.
        neu = schlafend ? (rauschSchritt(true), 0.0) : netz(true);
    } else {
        // Ten network steps fall on 48 samples; every tenth step renews, which is once per ms.
        phase10k += 10000.0 / 48000.0;
        bool subtick = false;
        if (phase10k >= 1) {
            phase10k -= 1;
            subtick = true;
            if (++sub >= 10) {
                sub = 0;
                erneuere(false);
            } else if (ersteErneuerung) {
                erneuere(false);
            }
        } else if (ersteErneuerung) {
            erneuere(false);
        }
        ersteErneuerung = false;
        if (subtick) {
            alt = neu;
            neu = schlafend ? (rauschSchritt(false), 0.0) : netz(false);
        }
    }
}

bool Kern::kannRuhen() const
{
    // ruhe() handles neither triggers nor the sequencer, so nothing may be pending here.
    if (init < 0.5 || phase != 0 || reset > 0.5 || ausloeser != gesehenAusloeser || ersteErneuerung) return false;
    for (int v = 0; v < kStimmen; ++v)
        if (aktiv(st[v].pegel, gateAmp[v]) || noteAn[v] != gesehenNote[v]) return false;
    // Amplitudes silent now and at every renewal to come.
    for (int i = 0; i < kWerte; ++i)
        if (istAmplitude(i) && (cur[i] > kStummDb || ziel[i] > 0)) return false;
    // The gains date from the last renewal and can lag behind cur, so they are checked separately.
    if (aStimm != 0 || aQuasi != 0 || aHauch != 0 || aFrik != 0) return false;
    for (double a : aP)
        if (a != 0) return false;
    // The network's memory has died away (below the sleep threshold).
    const double q = gen::kSchlafSchwelle;
    auto leise = [q](double x) { return std::fabs(x) < q; };
    auto still = [&](const Resonator& r) { return leise(r.z1) && leise(r.z2); };
    if (!still(rgp) || !still(rgz) || !still(rgs) || !still(rnp) || !still(rnz) || !still(rnpp)) return false;
    for (const auto& r : this->r)
        if (!still(r)) return false;
    for (const auto& r : rp)
        if (!still(r)) return false;
    // aufgeschoben must be exactly 0, not just small, because leereNetz() does not clear it.
    if (aufgeschoben != 0 || !leise(gekippt) || !leise(vorSumme) || !leise(neu) || !leise(alt)) return false;
    for (int i = 0; i < 4; ++i)
        if (!leise(lp1[i]) || !leise(lp2[i])) return false;
    return true;
}

void Kern::leereNetz()
{
    for (Resonator* r : {&rgp, &rgz, &rgs, &rnp, &rnz, &rnpp}) r->z1 = r->z2 = 0;
    for (auto& x : r) x.z1 = x.z2 = 0;
    for (auto& x : rp) x.z1 = x.z2 = 0;
    gekippt = vorSumme = neu = alt = 0;
    std::fill(std::begin(lp1), std::end(lp1), 0.0);
    std::fill(std::begin(lp2), std::end(lp2), 0.0);
}

// Everything silent: the network's memory is cleared to exact zero, where
// it stays without input, so only the glides, the voice levels, the vibrato
// phase, the coefficient renewals and the noise generator advance. A voice's
// vibrato factor is worked out afresh before the network reads it, and so
// are the glide of a voice below its level threshold and the sequencer, idle
// here; of the renewals only the block's last counts, as the network reads
// the coefficients of the latest renewal only.
void Kern::ruhe(int n)
{
    leereNetz();
    if (n <= 0) return;
    const bool jetzt = p[ERA] >= 0.5;
    const double cPegel = 1.0 - std::exp(-1.0 / 192.0);
    const double vibSchritt = p[VIBRATE] / 48000.0;
    // The glides stop once no step moves them (they end on a value the step
    // rounds away); until then they run per sample as in steuerung().
    bool gleitet = false;
    // Asks whether one more step would change a value at all. If not, no later step will either,
    // and the loop below can leave the glides out.
    for (int i = 0; i < kWerte; ++i)
        if (cur[i] + (ziel[i] - cur[i]) * (istAmplitude(i) ? ka : kf) != cur[i]) gleitet = true;
    bool pegelt = false;
    for (int v = 0; v < kStimmen; ++v)
        if (st[v].pegel != 0 || gateAmp[v] != 0) pegelt = true;
    // Holds cur as it was at the block's last renewal, which may lie before later glide steps.
    double zuletzt[kWerte];
    bool erneuern = false;
    for (int s = 0; s < n; ++s) {
        proben += 1;
        gesehenReset = reset;
        if (gleitet)
            for (int i = 0; i < kWerte; ++i) cur[i] += (ziel[i] - cur[i]) * (istAmplitude(i) ? ka : kf);
        vibPhase += vibSchritt;
        vibPhase -= std::floor(vibPhase);
        if (pegelt)
            for (int v = 0; v < kStimmen; ++v) st[v].pegel += (gateAmp[v] - st[v].pegel) * cPegel;
        bool renewal = false;
        if (jetzt) {
            // These counters must follow rate() exactly, or the renewals would shift after waking.
            if (++zaehler16 >= 16) {
                zaehler16 = 0;
                renewal = true;
            }
            // Draws the same numbers as the network would have, at the same steps.
            rauschSchritt(true);
        } else {
            phase10k += 10000.0 / 48000.0;
            if (phase10k >= 1) {
                phase10k -= 1;
                if (++sub >= 10) {
                    sub = 0;
                    renewal = true;
                }
                rauschSchritt(false);
            }
        }
        if (renewal) {
            std::copy(std::begin(cur), std::end(cur), std::begin(zuletzt));
            erneuern = true;
        }
    }
    for (int v = 0; v < kStimmen; ++v) {
        Stimme& st1 = st[v];
        st1.seitNote += double(n);
        if (freq[v] > 0 && st1.pegel < 0.0001) st1.sf = freq[v];
    }
    if (erneuern) {
        // erneuere() reads cur, so the saved values are put in its place for the call and the
        // block's final values restored afterwards.
        double jetztCur[kWerte];
        std::copy(std::begin(cur), std::end(cur), std::begin(jetztCur));
        std::copy(std::begin(zuletzt), std::end(zuletzt), std::begin(cur));
        erneuere(jetzt);
        std::copy(std::begin(jetztCur), std::end(jetztCur), std::begin(cur));
    }
    alt = neu = 0;
}

} // namespace qivtarn::vsgen
