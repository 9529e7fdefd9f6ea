// The Quillon per-sample kernel. Voice control runs every 32 samples per
// voice (staggered by four samples), the audio part ramps linearly between.
#include "gen/QuillonKern.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qivtarn::qlgen {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMitteC = 8.03135971352466; // log2 of middle C at 440 Hz

// The index arrives as a double input, so NaN and negatives become 0, values above 63 become 63
// and fractions are cut off.
inline int tabIndex(double x)
{
    if (!(x >= 0)) return 0;
    return x > 63 ? 63 : int(x);
}

// Ramps from the current level, so a retrigger does not jump. n must be a whole number of at least
// 1, as schritte() gives, because schreite() waits for rest to reach exactly 0.
inline void starte(Huelle& h, double stufe, double ziel, double n)
{
    h.stufe = stufe;
    h.ziel = ziel;
    h.schritt = (ziel - h.pegel) / n;
    h.rest = n;
}

// With rest at -1 schreite() does nothing, so the level stays until the next starte().
inline void halte(Huelle& h, double stufe)
{
    h.stufe = stufe;
    h.schritt = 0;
    h.rest = -1;
}

// One step; true when the ramp just ended (the level then is the target).
inline bool schreite(Huelle& h)
{
    if (!(h.rest > 0)) return false;
    h.pegel += h.schritt;
    h.rest -= 1;
    if (h.rest != 0) return false;
    h.pegel = h.ziel;
    return true;
}

// Linear up to 0.8, then bends towards 1 with no kink: an input of 1.0 gives about 0.952.
inline double weich(double x)
{
    const double a = std::fabs(x);
    if (a <= 0.8) return x;
    const double y = 0.8 + 0.2 * std::tanh((a - 0.8) / 0.2);
    return x < 0 ? -y : y;
}

} // namespace

Kern::Kern()
{
    std::memset(ein, 0, sizeof ein);
}

// Control steps of 32 samples at 48 kHz, at least one: 10 ms gives 15, 0.2 ms gives 1.
double Kern::schritte(double ms)
{
    const double n = std::nearbyint(ms * 48000.0 / 1000.0 / 32.0);
    return n >= 1 ? n : 1;
}

void Kern::erstInit()
{
    for (int i = 0; i < kSlots; ++i) {
        int r = 0;
        for (int b = 0; b < 6; ++b)
            if (i & (1 << b)) r |= 1 << (5 - b);
        bitUm[i] = r;
        cosT[i] = std::cos(2 * kPi * i / 64.0);
        sinT[i] = std::sin(2 * kPi * i / 64.0);
    }
    for (int h = 1; h <= kHarm; ++h) {
        const double w = 2 * kPi * h;
        // Fourier coefficient of a single step 1/64 of a period wide; bankAktualisieren()
        // multiplies the spectrum of the 64 step heights by it.
        sRe[h] = std::sin(w / 64.0) / w;
        sIm[h] = -(1 - std::cos(w / 64.0)) / w;
    }
    for (Stimme& s : st) {
        for (Huelle* h : {&s.schieb, &s.amplitude, &s.morph}) h->stufe = h->rest = -1;
        for (Huelle& h : s.slot) h.stufe = h.rest = -1;
        s.zielLog = s.log2f = kMitteC;
    }
}

void Kern::fensterNeu()
{
    fCenter = ein[CENTER];
    fWidth = ein[WIDTH];
    fTilt = ein[TILT];
    fCalsal = ein[CALSAL];
    const double c0 = std::max(fCenter, 0.01), W = std::max(fWidth, 0.01);
    fenster[0] = 0;
    for (int k = 1; k < kSlots; ++k) {
        const double g = fWidth >= 64 ? 1.0 : std::exp(-0.5 * ((k - c0) / W) * ((k - c0) / W));
        // A positive value weakens odd slots, a negative one even slots: 0.25 scales odd slots by
        // 0.75.
        const double b = (k % 2 == 0) ? 1 + std::min(fCalsal, 0.0) : 1 - std::max(fCalsal, 0.0);
        // The tilt is in dB per octave from the centre: centre 4 and tilt -6 scale slot 8 by about
        // 0.5 before the other factors.
        fenster[k] = std::pow(10.0, std::log2(k / c0) * fTilt / 20.0) * g * b;
    }
}

void Kern::lfoSchritt()
{
    lfoPhase += ein[DRATE] * 32.0 / 48000.0;
    if (lfoPhase >= 1) {
        zufall = zufall * 1664525u + 1013904223u;
        lfoZufall = double(zufall) * (1.0 / 2147483648.0) - 1;
        lfoPhase -= std::floor(lfoPhase);
    }
    const double form = std::floor(ein[DSHAPE]);
    if (form == 0)
        lfoAus = 1 - 4 * std::fabs(lfoPhase - 0.5);
    else if (form == 1)
        lfoAus = 2 * lfoPhase - 1;
    else
        lfoAus = lfoZufall;
}

// Runs every 32 samples for a voice: finds note starts and releases, advances envelopes and glide,
// then computes the slopes that tick() follows until the next update.
void Kern::stimmeAktualisieren(int v)
{
    Stimme& s = st[v];
    const double u = ein[kVv[v]], zaehler = ein[kVt[v]], fEin = ein[kVf[v]];
    bool neu = false, los = false;
    if (zaehler != s.letzterZaehler) {
        s.letzterZaehler = zaehler;
        if (u > 0) {
            neu = true;
            // With VELSENS 0.5, VELCURVE 1 and u 0.5 gamma is 0.75; with VELSENS 0 velocity has no
            // effect.
            s.gamma = 1 - ein[VELSENS] + std::pow(u, ein[VELCURVE]) * ein[VELSENS];
            serienZaehler += 1;
            s.serie = serienZaehler;
            s.gate = 1;
        }
    }
    if (!neu && s.gate >= 0.5 && u <= 0) {
        los = true;
        s.gate = 0;
    }
    // Pitch is held as a logarithm so that the glide below closes in by intervals, not by Hz. A
    // frequency of 0 or less keeps the old target.
    if (fEin > 0) s.zielLog = std::log2(fEin);
    if (!(s.aktiv >= 0.5) && !neu) return;

    // Only a voice starting from rest is cleared and set straight to its pitch. A sounding voice
    // keeps its levels and phase, so a retrigger carries on without a break and glides from its
    // present pitch.
    if (neu && !(s.aktiv >= 0.5)) {
        s.schieb.pegel = s.amplitude.pegel = s.morph.pegel = 0;
        s.amp = 0;
        s.vorM = 0;
        s.spreizt = 0;
        s.phase = 0;
        for (Huelle& h : s.slot) h.pegel = 0;
        std::memset(s.re, 0, sizeof s.re);
        std::memset(s.dre, 0, sizeof s.dre);
        std::memset(s.im, 0, sizeof s.im);
        std::memset(s.dim, 0, sizeof s.dim);
        std::memset(s.roh, 0, sizeof s.roh);
        std::memset(s.droh, 0, sizeof s.droh);
        std::memset(s.filt, 0, sizeof s.filt);
        s.log2f = s.zielLog;
    }
    if (neu) {
        // Stages of these two envelopes: 0 rise to 1, 1 move to the hold level, 2 hold, 3 fall to
        // 0, 4 ended. The morph and slot envelopes use 5 for the release and 6 for the end.
        starte(s.schieb, 0, 1, schritte(ein[DATK]));
        starte(s.amplitude, 0, 1, schritte(ein[AATK]));
        starte(s.morph, 0, 1, schritte(ein[MT1]));
    }
    if (los) {
        starte(s.schieb, 3, 0, schritte(ein[DREL]));
        starte(s.amplitude, 3, 0, schritte(ein[AREL]));
        starte(s.morph, 5, 3, schritte(ein[MT3]));
    }

    // slot envelopes
    const double es = ein[ENVSPEED];
    const double schleifeArt = std::floor(ein[LOOP]);
    const double* fam = ein + SLOT0;
    for (int k = 0; k < kSlots; ++k) {
        Huelle& h = s.slot[k];
        if (neu) starte(h, 0, fam[ATK_L * 64 + k], schritte(fam[ATK_T * 64 + k] * es));
        if (los) starte(h, 5, 0, schritte(fam[REL_T * 64 + k] * es));
        if (!schreite(h)) continue;
        const double stufe = h.stufe;
        if (stufe == 0)
            starte(h, 1, fam[D1_L * 64 + k], schritte(fam[D1_T * 64 + k] * es));
        else if (stufe == 1)
            starte(h, 2, fam[D2_L * 64 + k], schritte(fam[D2_T * 64 + k] * es));
        else if (stufe == 2 || stufe == 4) {
            // Looping swings between D1_L (stage 3) and D2_L (stage 4). Mode 1 takes D2_T both
            // ways, mode 2 takes D1_T for the way back to D1_L. Otherwise the slot holds D2_L, and
            // switching LOOP on later does not set a held slot moving again.
            if (schleifeArt == 1)
                starte(h, 3, fam[D1_L * 64 + k], schritte(fam[D2_T * 64 + k] * es));
            else if (schleifeArt == 2)
                starte(h, 3, fam[D1_L * 64 + k], schritte(fam[D1_T * 64 + k] * es));
            else
                halte(h, 3);
        } else if (stufe == 3)
            starte(h, 4, fam[D2_L * 64 + k], schritte(fam[D2_T * 64 + k] * es));
        else
            halte(h, 6);
    }

    // control envelopes
    for (int e = 0; e < 2; ++e) {
        Huelle& h = e == 0 ? s.schieb : s.amplitude;
        if (!schreite(h)) continue;
        if (h.stufe == 0)
            starte(h, 1, ein[e == 0 ? DSUS : ASUS], schritte(ein[e == 0 ? DDEC : ADEC]));
        else if (h.stufe == 1)
            halte(h, 2);
        else
            halte(h, 4);
    }
    if (schreite(s.morph)) {
        const double stufe = s.morph.stufe;
        if (stufe == 0)
            starte(s.morph, 1, 2, schritte(ein[MT2]));
        else if (stufe == 1 || stufe == 4) {
            // With MLOOP the position swings between 2 and 1; without it, it rests at 2 until the
            // release takes it to 3.
            if (std::floor(ein[MLOOP]) >= 1)
                starte(s.morph, 3, 1, schritte(ein[MT2]));
            else
                halte(s.morph, 2);
        } else if (stufe == 3)
            starte(s.morph, 4, 2, schritte(ein[MT2]));
        else
            halte(s.morph, 6);
    }

    // glide
    if (ein[GLIDE] > 0)
        s.log2f += (s.zielLog - s.log2f) * (1 - std::exp(-32.0 / (ein[GLIDE] * 48.0)));
    else
        s.log2f = s.zielLog;
    s.f = std::exp2(s.log2f);

    // amplitude and the end of a voice
    const double a = s.amplitude.pegel;
    // tick() adds this 32 times, so the gain reaches the new level just as the next update runs.
    s.ampSchritt = (a - s.amp) / 32.0;
    // The level must already have been 0 at the previous update, so the audio ramp down to 0 has
    // been played out before the voice goes idle.
    if (s.gate < 0.5 && s.amplitude.stufe == 4 && s.letzteA == 0) {
        s.ampSchritt = 0;
        s.aktiv = 0;
        return;
    }
    s.aktiv = 1;
    s.letzteA = a;

    // harmonic limit and morph position
    // f went through log2 and back; the small allowance keeps 168.75 Hz at 128
    const double M = std::min(128.0, std::floor(0.45 * 48000.0 / s.f + 1e-9));
    // Harmonics between a falling limit and the previous one stay in the loop for one more update,
    // so they ramp to 0 and are not cut. At 440 Hz M is 49, since 21600 / 440 is 49.09.
    s.schleife = std::max(M, s.vorM);
    s.vorM = M;
    const double m = std::min(std::max(s.morph.pegel, 0.0), 3.0);

    // slot coefficients and the Walsh-Hadamard transform
    double y[kSlots] = {};
    const double* ord = ein + ORDNUNG;
    s.koeff[0] = 0;
    if (ein[MORPH] >= 0.5) {
        // Capping at 2 leaves a right-hand neighbour for m = 3, where t becomes 1; m = 2.5 mixes
        // the last two rows equally.
        const int st0 = std::min(int(std::floor(m)), 2);
        const double t = m - st0;
        const double* pa = fam + (P1 + st0) * 64;
        const double* pb = pa + 64;
        for (int k = 1; k < kSlots; ++k) {
            const double ck = ((1 - t) * pa[k] + t * pb[k]) * fenster[k];
            s.koeff[k] = ck;
            y[tabIndex(ord[k])] = ck * s.gamma;
        }
    } else {
        const double* soft = fam + SOFT * 64;
        const double* loud = fam + LOUD * 64;
        for (int k = 1; k < kSlots; ++k) {
            // Velocity fades from soft to loud: soft 0.2, loud 1 and gamma 0.5 give 0.6 before
            // envelope and window.
            const double ck = (soft[k] + (loud[k] - soft[k]) * s.gamma) * s.slot[k].pegel * fenster[k];
            s.koeff[k] = ck;
            y[tabIndex(ord[k])] = ck;
        }
    }
    // In-place butterflies in six passes turn the coefficients into the 64 heights of one period.
    // Nothing is normalised here; the factors 0.125 and 0.25 in bankAktualisieren() scale the
    // result.
    for (int h = 1; h < kSlots; h <<= 1)
        for (int i = 0; i < kSlots; i += 2 * h)
            for (int j = i; j < i + h; ++j) {
                const double a0 = y[j], b0 = y[j + h];
                y[j] = a0 + b0;
                y[j + h] = a0 - b0;
            }

    // dyadic shift along the Gray code
    const double modul = std::floor(ein[DMODE]) == 0 ? s.schieb.pegel : lfoAus;
    // Whole positions read y at j XOR a Gray code; fractions mix two neighbours, whose codes
    // differ in one bit. For p = 2.25 the result is 0.75 * y[j ^ 3] + 0.25 * y[j ^ 2].
    const double* gray = ein + GRAY;
    auto verschiebe = [&](double p, double* aus) {
        p -= 64.0 * std::floor(p / 64.0);
        // Rounding can turn a tiny negative p into exactly 64, and NaN also ends here.
        if (!(p >= 0 && p < 64)) p = 0;
        const int i = int(p);
        const double t = p - i;
        const int s0 = tabIndex(gray[i]), s1 = tabIndex(gray[i == 63 ? 0 : i + 1]);
        for (int j = 0; j < kSlots; ++j) aus[j] = (1 - t) * y[j ^ s0] + t * y[j ^ s1];
        return p;
    };
    const double p = verschiebe(ein[DYAD] + ein[DDEPTH] * modul, s.welle);
    double rechts[kSlots];
    const bool clean = std::floor(ein[ENGINE]) == 0;
    if (ein[SPREAD] > 0) {
        verschiebe(p + ein[SPREAD], rechts);
        // When spread comes on, the right bank takes over the state of the left one, which both
        // channels were playing, so it ramps on from there.
        if (s.spreizt < 0.5) {
            std::memcpy(s.re[1], s.re[0], sizeof s.re[0]);
            std::memcpy(s.dre[1], s.dre[0], sizeof s.dre[0]);
            std::memcpy(s.im[1], s.im[0], sizeof s.im[0]);
            std::memcpy(s.dim[1], s.dim[0], sizeof s.dim[0]);
            std::memcpy(s.roh[1], s.roh[0], sizeof s.roh[0]);
            std::memcpy(s.droh[1], s.droh[0], sizeof s.droh[0]);
            s.spreizt = 1;
        }
    } else {
        s.spreizt = 0;
    }
    s.dphase = s.f / 48000.0;
    s.zeigP = p;
    s.zeigM = m;
    s.zeigLimit = M;

    bankAktualisieren(s, 0, s.welle, clean);
    if (s.spreizt >= 0.5) bankAktualisieren(s, 1, rechts, clean);
}

void Kern::bankAktualisieren(Stimme& s, int kanal, const double* y, bool clean)
{
    if (!clean) {
        for (int j = 0; j < kSlots; ++j) {
            double& w = s.roh[kanal][j];
            double& d = s.droh[kanal][j];
            // Moves the stored value to the end of the last ramp before a new slope is taken from
            // it.
            w += 32 * d;
            d = (0.125 * y[j] - w) / 32.0;
        }
        return;
    }
    // radix-2 FFT of the real waveform, X(m) = sum y[j] e^(-2 pi i m j / 64)
    double xr[kSlots], xi[kSlots];
    for (int j = 0; j < kSlots; ++j) {
        xr[bitUm[j]] = y[j];
        xi[bitUm[j]] = 0;
    }
    for (int len = 2; len <= kSlots; len <<= 1) {
        const int half = len / 2, stride = kSlots / len;
        for (int i = 0; i < kSlots; i += len)
            for (int j = 0; j < half; ++j) {
                const double wr = cosT[j * stride], wi = -sinT[j * stride];
                const int a = i + j, b = a + half;
                const double tr = xr[b] * wr - xi[b] * wi;
                const double ti = xr[b] * wi + xi[b] * wr;
                xr[b] = xr[a] - tr;
                xi[b] = xi[a] - ti;
                xr[a] += tr;
                xi[a] += ti;
            }
    }
    const int n = int(s.schleife);
    const double M = s.zeigLimit;
    for (int h = 1; h <= n; ++h) {
        double tau = 0;
        // Fades harmonics out between 19200 and 21600 Hz: at 1000 Hz harmonic 20 gets about 0.67
        // and harmonic 21 gets 0.25.
        if (h <= M) tau = std::min(std::max((21600.0 - s.f * h) / 2400.0, 0.0), 1.0);
        // The spectrum of 64 heights repeats, so harmonic 65 uses bin 1 again.
        const double ar = xr[h & 63], ai = xi[h & 63];
        const double zr = 0.25 * tau * (ar * sRe[h] - ai * sIm[h]);
        const double zi = 0.25 * tau * (ar * sIm[h] + ai * sRe[h]);
        double& r = s.re[kanal][h];
        double& dr = s.dre[kanal][h];
        double& i = s.im[kanal][h];
        double& di = s.dim[kanal][h];
        r += 32 * dr;
        dr = (zr - r) / 32.0;
        i += 32 * di;
        di = (zi - i) / 32.0;
    }
}

void Kern::tick(double* out)
{
    if (gen::ersterTick(init)) erstInit();

    if (ein[CENTER] != fCenter || ein[WIDTH] != fWidth || ein[TILT] != fTilt || ein[CALSAL] != fCalsal) fensterNeu();

    const double rs = ein[RESET];
    // Only a rising edge acts. Voices stop at once without a release, and the rest of their sound
    // state is cleared when they next start.
    if (rs > 0.5 && letzterReset < 0.5) {
        for (Stimme& s : st) {
            s.aktiv = s.gate = 0;
            std::memset(s.filt, 0, sizeof s.filt);
        }
        lfoPhase = lfoZufall = 0;
    }
    letzterReset = rs;

    // With c running from 0 to 31, voice v updates at c = 4 * v, which spreads the load. The LFO
    // goes first so that voice 0 sees its new value.
    if (c == 0) lfoSchritt();
    if ((c & 3) == 0) stimmeAktualisieren(c >> 2);

    // filter coefficients
    const int ftyp = int(std::floor(ein[FTYPE]));
    const bool filtern = ftyp == 1 || ftyp == 2;
    if (filtern && (ein[CUTOFF] != merkCut || ein[RESO] != merkReso || ftyp != merkTyp)) {
        merkCut = ein[CUTOFF];
        merkReso = ein[RESO];
        merkTyp = ftyp;
        const double fc = std::min(std::max(ein[CUTOFF], 20.0), 0.49 * 48000.0);
        const double K = 1.0 / std::tan(kPi * fc / 48000.0);
        // Resonance lowers the damping from 2 at 0 to 0.1 at 1.
        const double d = (2 - 1.9 * ein[RESO]) * K;
        const double a0 = K * K + d + 1;
        fk[3] = (2 - 2 * K * K) / a0;
        fk[4] = (K * K - d + 1) / a0;
        if (ftyp == 1) {
            fk[0] = fk[2] = 1 / a0;
            fk[1] = 2 / a0;
        } else {
            fk[0] = fk[2] = K * K / a0;
            fk[1] = -2 * K * K / a0;
        }
    }
    const double b0 = fk[0], b1 = fk[1], b2 = fk[2], a1 = fk[3], a2 = fk[4];
    auto abschnitt = [&](double x, double* z) {
        const double y = b0 * x + z[0];
        // Uses the old z[1], so it must come before the next line.
        z[0] = b1 * x - a1 * y + z[1];
        z[1] = b2 * x - a2 * y;
        return y;
    };

    const bool clean = std::floor(ein[ENGINE]) == 0;
    double mixL = 0, mixR = 0;
    for (int v = 0; v < kStimmen; ++v) {
        Stimme& s = st[v];
        double l = 0, r = 0;
        const bool aktiv = s.aktiv >= 0.5;
        if (aktiv) {
            // Samples since this voice's last update, 1 to 32: voice 2 has 1 at c = 8 and 32 at c
            // = 7.
            const int m = c >= 4 * v ? c - 4 * v + 1 : c - 4 * v + 33;
            const bool zwei = s.spreizt >= 0.5;
            if (clean) {
                const int n = int(s.schleife);
                if (n > 0) {
                    // The chains fill whole blocks of eight, so n = 20 writes up to index 24;
                    // hence the extra room.
                    double cs[kHarm + 8], sn[kHarm + 8];
                    const double c1 = std::cos(2 * kPi * s.phase), s1 = std::sin(2 * kPi * s.phase);
                    // harmonics 1..8 by rotating by the fundamental, then
                    // eight independent chains rotating by the eighth
                    double ch = c1, sh = s1;
                    for (int h = 1; h <= 8; ++h) {
                        cs[h] = ch;
                        sn[h] = sh;
                        const double t = ch * c1 - sh * s1;
                        sh = sh * c1 + ch * s1;
                        ch = t;
                    }
                    const double c8 = cs[8], s8 = sn[8];
                    for (int h = 9; h <= n; h += 8)
                        for (int j = 0; j < 8; ++j) {
                            cs[h + j] = cs[h + j - 8] * c8 - sn[h + j - 8] * s8;
                            sn[h + j] = sn[h + j - 8] * c8 + cs[h + j - 8] * s8;
                        }
                    const double mm = m;
                    const double *re = s.re[0], *dre = s.dre[0], *im = s.im[0], *dim = s.dim[0];
                    for (int h = 1; h <= n; ++h) l += (re[h] + mm * dre[h]) * cs[h] - (im[h] + mm * dim[h]) * sn[h];
                    if (zwei) {
                        re = s.re[1], dre = s.dre[1], im = s.im[1], dim = s.dim[1];
                        for (int h = 1; h <= n; ++h)
                            r += (re[h] + mm * dre[h]) * cs[h] - (im[h] + mm * dim[h]) * sn[h];
                    } else {
                        r = l;
                    }
                }
            } else {
                int j = int(64 * s.phase);
                j = j < 0 ? 0 : (j > 63 ? 63 : j);
                l = s.roh[0][j] + m * s.droh[0][j];
                r = zwei ? s.roh[1][j] + m * s.droh[1][j] : l;
            }
            s.phase += s.dphase;
            s.phase -= std::floor(s.phase);
            s.amp += s.ampSchritt;
        }
        // Idle voices still run the filter on zeros, so its memory dies away and kannRuhen() can
        // become true; they are not mixed.
        if (filtern) {
            l = abschnitt(abschnitt(l, s.filt + 0), s.filt + 2);
            r = abschnitt(abschnitt(r, s.filt + 4), s.filt + 6);
        }
        if (aktiv) {
            mixL += s.amp * l;
            mixR += s.amp * r;
        }
    }
    if (ein[GAIN] != merkGain) {
        merkGain = ein[GAIN];
        gainWert = std::pow(10.0, ein[GAIN] / 20.0);
    }
    const double g = gainWert;
    out[0] = weich(g * mixL);
    out[1] = weich(g * mixR);

    // The display is refreshed once per 32 samples from the active voice with the highest serie,
    // the one started last.
    if (c == 31) {
        int wahl = -1;
        int anzahl = 0;
        for (int v = 0; v < kStimmen; ++v) {
            if (!(st[v].aktiv >= 0.5)) continue;
            ++anzahl;
            if (wahl < 0 || st[v].serie > st[wahl].serie) wahl = v;
        }
        if (wahl < 0) {
            std::memset(anzeige, 0, sizeof anzeige);
        } else {
            const Stimme& s = st[wahl];
            for (int k = 0; k < kSlots; ++k) {
                anzeige[k] = s.koeff[k];
                anzeige[64 + k] = s.welle[k];
            }
            anzeige[128] = s.zeigP;
            anzeige[129] = s.zeigM;
            anzeige[130] = s.f;
            anzeige[132] = s.zeigLimit;
        }
        anzeige[131] = anzahl;
    }
    c = c == 31 ? 0 : c + 1;
}

// True only when nothing sounds and nothing is waiting: no active voice, no unseen note-on, no
// rising reset, and filter memories close to zero.
bool Kern::kannRuhen() const
{
    if (init < 0.5) return false;
    if (ein[RESET] > 0.5 && letzterReset < 0.5) return false;
    for (int v = 0; v < kStimmen; ++v) {
        const Stimme& s = st[v];
        if (s.aktiv >= 0.5) return false;
        if (ein[kVt[v]] != s.letzterZaehler) return false;
        if (s.gate >= 0.5) return false;
        for (double z : s.filt)
            if (!(std::fabs(z) < gen::kSchlafSchwelle)) return false;
    }
    return true;
}

// Does without audio what n silent ticks would do: LFO, display and c move on, so the voice
// stagger and random sequence continue as if tick() had run.
void Kern::ruhe(int n)
{
    for (int v = 0; v < kStimmen; ++v) {
        std::memset(st[v].filt, 0, sizeof st[v].filt);
        if (ein[kVf[v]] > 0) st[v].zielLog = std::log2(ein[kVf[v]]);
    }
    letzterReset = ein[RESET];
    for (int i = 0; i < n; ++i) {
        if (c == 0) lfoSchritt();
        if (c == 31) std::memset(anzeige, 0, sizeof anzeige);
        c = c == 31 ? 0 : c + 1;
    }
}

} // namespace qivtarn::qlgen
