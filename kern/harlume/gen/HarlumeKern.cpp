// The Harlume per-sample kernel. Voice control runs every 32 samples per
// voice (staggered by four samples); oscillators rotate and amplitudes ramp
// linearly every sample in between.
#include "gen/HarlumeKern.h"

#include <cmath>
#include <cstring>

namespace qivtarn::hlgen {
namespace {

// Renders one stereo sample per tick from eight voices, each a bank of rotating phasors whose sine
// parts are weighted by ramped amplitudes. A 32-step counter shared by all voices splits the work:
// the LFO moves at step 0, and every fourth step one voice recomputes its envelopes, frequencies
// and target amplitudes. Between those updates tick only rotates, ramps, filters and mixes. When
// kannRuhen reports nothing pending, ruhe can replace tick for a stretch and still advances the
// counter, LFO and level meter, so a later tick resumes in step.
constexpr double kPi = 3.14159265358979323846;
constexpr double kFs = 48000.0;
constexpr double kMitteC = 261.6255653005986;
// Smoothing coefficient of the level meter, with a time constant of 2400 samples or 50 ms.
const double kPegelC = 1.0 - std::exp(-1.0 / 2400.0);

enum : int { FORMANT = 0, AMPLITUDE = 1, MORPHH = 2 };

// The slope starts at the current value, so a retriggered envelope continues without a jump. n
// counts control steps and must be at least 1, which schritte guarantees.
inline void starte(Huelle& h, double stufe, double ziel, double n)
{
    h.stufe = stufe;
    h.ziel = ziel;
    h.rest = n;
    h.schritt = (ziel - h.wert) / n;
}

// Leaves wert where it is; rest = -1 makes schreite report nothing from then on, so the stage
// stays until starte is called.
inline void halte(Huelle& h, double stufe)
{
    h.stufe = stufe;
    h.schritt = 0;
    h.rest = -1;
}

// One step; true when the segment just ended (the value then is its target).
inline bool schreite(Huelle& h)
{
    // rest is a whole number held in a double, hence the comparisons with 0.5. From 0 to 1 with n
    // = 4, three calls reach 0.75 and the fourth returns true.
    if (!(h.rest > 0.5)) return false;
    h.wert += h.schritt;
    h.rest -= 1;
    if (h.rest >= 0.5) return false;
    // Snapping to the target removes the rounding error of the summed steps; later code compares a
    // finished release with exactly 0.
    h.wert = h.ziel;
    return true;
}

// Linear up to 0.8, then bent towards 1 with matching slope: an input of 1.0 gives 0.8 + 0.2 *
// tanh(1), about 0.952.
inline double weich(double x)
{
    const double a = std::fabs(x);
    if (!(a > 0.8)) return x;
    const double y = 0.8 + 0.2 * std::tanh((a - 0.8) / 0.2);
    return x < 0 ? -y : y;
}

inline double klemme(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }

} // namespace

Kern::Kern() { zuruecksetzen(); }

// Clears the whole object as raw bytes, so the members must stay plain data. The two pointers
// belong to the caller and are carried across the wipe.
void Kern::zuruecksetzen()
{
    const float* t = tabelle;
    float* a = anzeige;
    std::memset(static_cast<void*>(this), 0, sizeof(Kern));
    tabelle = t;
    anzeige = a;
    hrange = 0; velsens = 0.7; velcurve = 1; loop = 0; envspeed = 1; morph = 0; mt1 = 800; mt2 = 1200;
    mt3 = 600; mloop = 1; fbias = 0; fmode = 0; fdepth = 0; fatk = 10; fdec = 400; fsus = 0.5; frel = 400;
    frate = 0.5; fshape = 0; hlo = 0; hhi = 0; evenodd = 0; ksgain = 0; stretch = 0; drift = 0; spread = 0.3;
    ftype = 0; cutoff = 8000; reso = 0; aatk = 5; adec = 300; asus = 1; arel = 300; glide = 0; gain = 0;
    // float rows: the engine writes the rows' float values, so do the defaults
    velsens = double(0.7f); spread = double(0.3f);
    // The generator must not start at zero, because its shifts and xors would then yield zero
    // forever.
    zufall = 0x9E3779B97F4A7C15ull;
    // -1 differs from the defaults set above, so the first comparison fails and the pan and filter
    // values get computed.
    letzterSpread = -1;
    merkTyp = merkCut = merkReso = -1;
}

// Converts milliseconds to control steps of 32 samples: 10 ms is 480 samples, so 15 steps. Times
// that round to 0 become 1, which keeps the division in starte valid.
double Kern::schritte(double ms)
{
    const double n = std::nearbyint(ms * kFs / 1000.0 / 32.0);
    return n >= 1 ? n : 1;
}

// A 64-bit xorshift with a final multiplication; the top 53 bits give a double in [0, 1). LFO and
// drift share the one sequence, so an additional draw anywhere shifts all later values.
double Kern::zug()
{
    uint64_t x = zufall;
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    zufall = x;
    zuege += 1;
    return double((x * 0x2545F4914F6CDD1Dull) >> 11) * (1.0 / 9007199254740992.0);
}

// Phasors start at 1 + 0i, a sine at phase zero, with c = 1 and s = 0 as no rotation. rest = -1
// marks each envelope as idle.
void Kern::erstInit()
{
    for (int i = 0; i < kStimmen * kSlots; ++i) {
        re[i] = 1;
        im[i] = 0;
        c[i] = 1;
        s[i] = 0;
        ph[i].stufe = -1;
        ph[i].rest = -1;
    }
    for (Stimme& v : st) {
        v.fHuelle.stufe = v.aHuelle.stufe = v.mHuelle.stufe = -1;
        v.fHuelle.rest = v.aHuelle.rest = v.mHuelle.rest = -1;
    }
}

void Kern::panNeu()
{
    for (int k = 0; k < kSlots; ++k) {
        const int n = k + 1;
        // Odd harmonics lean left and even ones right, further out with rising number. Cosine and
        // sine of one angle keep the power constant. At spread 0.3, harmonic 1 sits at about 40.8
        // degrees, giving 0.757 left and 0.653 right.
        const double sg = (n & 1) ? -spread : spread;
        const double th = (1 + sg * (0.3 + 0.7 * n / 64.0)) * kPi / 4;
        panL[k] = std::cos(th);
        panR[k] = std::sin(th);
    }
}

void Kern::lfoSchritt()
{
    lfoPhase += frate * 32.0 / kFs;
    // The random value is drawn only when the phase wraps, so the third shape holds one level per
    // cycle.
    if (lfoPhase >= 1) {
        const double u = zug();
        lfoPhase -= std::floor(lfoPhase);
        lfoZufall = 2 * u - 1;
    }
    const int form = int(std::floor(fshape));
    if (form == 0)
        lfoAus = 1 - 4 * std::fabs(lfoPhase - 0.5);
    else if (form == 1)
        lfoAus = 2 * lfoPhase - 1;
    else
        lfoAus = lfoZufall;
}

// Stages 0 and 1 are attack and decay, 2 holds, 3 releases and 4 is finished. The morph envelope
// differs: it rises to 1 and then 2, may swing between 1 and 2 in stages 3 and 4, and releases to
// 3 in stage 5.
void Kern::stimmHuelleSchritt(Huelle& h, int art)
{
    if (!schreite(h)) return;
    const int stufe = int(h.stufe);
    if (art == MORPHH) {
        if (stufe == 0)
            starte(h, 1, 2, schritte(mt2));
        else if (stufe == 1 || stufe == 4) {
            if (mloop >= 0.5)
                starte(h, 3, 1, schritte(mt2));
            else
                halte(h, 2);
        } else if (stufe == 3)
            starte(h, 4, 2, schritte(mt2));
        else if (stufe == 5)
            halte(h, 6);
        return;
    }
    const bool f = art == FORMANT;
    if (stufe == 0)
        starte(h, 1, f ? fsus : asus, schritte(f ? fdec : adec));
    else if (stufe == 1)
        halte(h, 2);
    else if (stufe == 3)
        halte(h, 4);
}

void Kern::partialSchritt(Huelle& h, int k)
{
    if (!schreite(h)) return;
    const int stufe = int(h.stufe);
    const float* t = tabelle;
    const double es = envspeed;
    if (stufe == 0)
        starte(h, 1, t[T_D1_L + k], schritte(t[T_D1_T + k] * es));
    else if (stufe == 1)
        starte(h, 2, t[T_D2_L + k], schritte(t[T_D2_T + k] * es));
    else if (stufe == 2 || stufe == 4) {
        // From the second decay level, modes 1 and 2 go back to the first level, over the second
        // or first decay time, and then down again. Otherwise halte keeps the value, and its rest
        // of -1 stops stage 3 from moving on.
        const int modus = int(std::floor(loop));
        if (modus == 1)
            starte(h, 3, t[T_D1_L + k], schritte(t[T_D2_T + k] * es));
        else if (modus == 2)
            starte(h, 3, t[T_D1_L + k], schritte(t[T_D1_T + k] * es));
        else
            halte(h, 3);
    } else if (stufe == 3)
        starte(h, 4, t[T_D2_L + k], schritte(t[T_D2_T + k] * es));
    else if (stufe == 5)
        halte(h, 6);
}

void Kern::stimmeAktualisieren(int v)
{
    Stimme& S = st[v];
    bool neu = false;
    // A note starts on a changed trigger value, not on staerke alone, so the same pitch can be
    // struck again. The change is noted even when staerke is 0.
    if (ausloeser[v] != S.letzterAusloeser) {
        S.letzterAusloeser = ausloeser[v];
        if (staerke[v] > 0) {
            neu = true;
            // velsens blends between full level and the velocity curve: 0.7 with staerke 0.5 and
            // curve 1 gives 0.3 + 0.35 = 0.65.
            S.w = (1 - velsens) + velsens * std::pow(staerke[v], velcurve);
            notenZaehler += 1;
            S.stempel = notenZaehler;
            S.gehalten = 1;
        }
    }
    // A frequency of 0 keeps the last valid pitch, which avoids log2(0) while a released note is
    // still sounding.
    const double lg = frequenz[v] > 0 ? std::log2(frequenz[v]) : S.logLetzt;
    S.logLetzt = lg;
    bool los = false;
    if (S.gehalten >= 0.5 && !(staerke[v] > 0)) {
        S.gehalten = 0;
        los = true;
    }
    const bool aktiv = S.aktiv >= 0.5;
    if (!aktiv && !neu) return;
    // Only a voice that was silent starts from zero. Striking a sounding voice keeps its phases
    // and amplitudes, which avoids a click.
    const bool frisch = neu && !aktiv;
    double start = S.logGlatt;
    if (frisch) {
        S.fHuelle.wert = S.aHuelle.wert = S.mHuelle.wert = 0;
        S.amp = 0;
        // A fresh voice begins at its own pitch instead of gliding from the previous note.
        start = lg;
    }
    if (neu) {
        starte(S.fHuelle, 0, 1, schritte(fatk));
        starte(S.aHuelle, 0, 1, schritte(aatk));
        starte(S.mHuelle, 0, 1, schritte(mt1));
    }
    if (los) {
        starte(S.fHuelle, 3, 0, schritte(frel));
        starte(S.aHuelle, 3, 0, schritte(arel));
        starte(S.mHuelle, 5, 3, schritte(mt3));
    }
    stimmHuelleSchritt(S.fHuelle, FORMANT);
    stimmHuelleSchritt(S.aHuelle, AMPLITUDE);
    stimmHuelleSchritt(S.mHuelle, MORPHH);

    if (glide > 0) {
        // One-pole glide on the log2 pitch, so equal intervals take equal time. glide is its time
        // constant in ms: 100 closes about 0.66 percent of the distance per update.
        const double a = std::exp(-32.0 / (glide * 48.0));
        S.logGlatt = start + (lg - start) * (1 - a);
    } else
        S.logGlatt = lg;
    const double f0 = std::exp2(S.logGlatt);
    S.formant = fbias + fdepth * (int(std::floor(fmode)) == 0 ? S.fHuelle.wert : lfoAus);
    S.morphPos = klemme(S.mHuelle.wert, 0, 3);
    // Each hrange step moves the bank up by 64 harmonics: range 1 plays 65 to 128.
    const int h0 = 64 * int(std::floor(hrange));

    const int basis = v * kSlots;
    const float* t = tabelle;
    int anzahl = 0;
    for (int k = 0; k < kSlots; ++k) {
        const int i = basis + k;
        const int h = h0 + k + 1;
        if (frisch) {
            re[i] = 1;
            im[i] = 0;
            amp[i] = 0;
            c[i] = 1;
            s[i] = 0;
            ampSchritt[i] = 0;
            cent[i] = 0;
            ph[i].wert = 0;
        }
        if (neu) starte(ph[i], 0, t[T_ATK_L + k], schritte(t[T_ATK_T + k] * envspeed));
        if (los) starte(ph[i], 5, 0, schritte(t[T_REL_T + k] * envspeed));
        partialSchritt(ph[i], k);
        if (drift > 0) {
            const double u1 = zug(), u2 = zug(), u3 = zug();
            // A random walk in cents, moving at most 0.15 * drift per update and held within drift
            // either way. Without drift nothing is drawn.
            cent[i] = klemme(cent[i] + (2 * u1 - 1 + 2 * u2 - 1 + 2 * u3 - 1) * 0.05 * drift, -drift, drift);
        }
        const double f = h * f0 * std::sqrt(1 + stretch * h * h) * std::exp2(cent[i] / 1200.0);
        fSlot[k] = f;
        // Counts up to the last partial that is below 21600 Hz or still audible, so one that rises
        // past the limit can fade out before it is dropped.
        if (f < 0.45 * kFs || amp[i] > 1e-9) anzahl = k + 1;
    }
    // ksgain is a slope in dB per octave around middle C: -6 one octave above gives a factor of
    // about 0.5.
    const double kipp = std::pow(10.0, std::log2(f0 / kMitteC) * ksgain / 20.0);
    // Includes the previous count, so partials that have just dropped out are reset in the else
    // branch.
    const int n = frisch ? anzahl : (anzahl > int(S.anzahl) ? anzahl : int(S.anzahl));
    const bool morphAn = morph >= 0.5;
    // m stops at 2 so that the upper table is at most the fourth; position 3 becomes m = 2 with pm
    // = 1.
    const int m = morphAn ? (S.morphPos >= 2 ? 2 : int(std::floor(S.morphPos))) : 0;
    const double pm = S.morphPos - m;
    const double bandLo = std::pow(10.0, hlo / 20.0), bandHi = std::pow(10.0, hhi / 20.0);
    // Negative evenodd weakens the even harmonics, positive the odd ones; -1 or 1 silences that
    // half.
    const double gerade = 1 + (evenodd < 0 ? evenodd : 0), ungerade = 1 - (evenodd > 0 ? evenodd : 0);
    for (int k = 0; k < n; ++k) {
        const int i = basis + k;
        if (k < anzahl) {
            const int h = h0 + k + 1;
            const double f = fSlot[k];
            double spek;
            if (morphAn) {
                const float* a = t + T_M1 + 64 * m;
                spek = (a[k] * (1 - pm) + a[64 + k] * pm) * S.w;
            } else
                spek = (t[T_SOFT + k] + (t[T_LOUD + k] - t[T_SOFT + k]) * S.w) * ph[i].wert;
            // Looks up the formant curve by note number, shifted by S.formant: 440 Hz reads entry
            // 70. qi stops at 126 so that F[qi + 1] stays within the 128 entries.
            const double q = klemme(12 * std::log2(f / 440.0) + 70 - S.formant, 0, 127);
            const int qi = q >= 126 ? 126 : int(q);
            const float* F = t + T_FORMANT;
            const double form = F[qi] + (q - qi) * (F[qi + 1] - F[qi]);
            const double eo = (h & 1) ? ungerade : gerade;
            const double band = k < 32 ? bandLo : bandHi;
            // Fades from full at 19200 Hz to nothing at 21600 Hz, so 20400 Hz gets half.
            const double fade = klemme((0.45 * kFs - f) / (0.05 * kFs), 0, 1);
            ziel[i] = form * spek * eo * band * kipp * fade;
            // One Newton step pulls the phasor back to length 1. Without it the rounding of
            // repeated rotations would slowly change the loudness.
            const double r = (3 - re[i] * re[i] - im[i] * im[i]) * 0.5;
            re[i] *= r;
            im[i] *= r;
            const double w = 2 * kPi * f / kFs;
            c[i] = std::cos(w);
            s[i] = std::sin(w);
            // The ramp arrives after 32 samples, just when this voice is updated again. It starts
            // from the real amp, so rounding errors do not build up.
            ampSchritt[i] = (ziel[i] - amp[i]) / 32.0;
        } else {
            c[i] = 1;
            s[i] = 0;
            ampSchritt[i] = 0;
            ziel[i] = 0;
        }
    }
    S.anzahl = anzahl;
    const double E = S.aHuelle.wert;
    // letzteE keeps the voice running for one more update after the release reaches 0, so the last
    // ramp can finish before the voice is switched off.
    if (S.gehalten >= 0.5 || S.aHuelle.stufe != 4 || S.letzteE != 0) {
        S.ampSchritt = (E - S.amp) / 32.0;
        S.aktiv = 1;
    } else {
        S.ampSchritt = 0;
        S.aktiv = 0;
    }
    S.letzteE = E;
}

void Kern::filterKoeff()
{
    // The tangent and divisions run only when a filter setting has changed.
    if (ftype == merkTyp && cutoff == merkCut && reso == merkReso) return;
    merkTyp = ftype;
    merkCut = cutoff;
    merkReso = reso;
    const double fc = klemme(cutoff, 20, 0.49 * kFs);
    const double K = 1 / std::tan(kPi * fc / kFs);
    // Damping shrinks as reso rises: 2 * K at 0 and 0.1 * K at 1, so some damping is left at full
    // resonance.
    const double D = (2 - 1.9 * reso) * K;
    const double a0 = K * K + D + 1;
    a1 = (2 - 2 * K * K) / a0;
    a2 = (K * K - D + 1) / a0;
    // Type 1 is a low-pass; tick calls this for types from 1 up, and the others become a
    // high-pass.
    if (int(std::floor(ftype)) == 1) {
        b0 = b2 = 1 / a0;
        b1 = 2 / a0;
    } else {
        b0 = b2 = K * K / a0;
        b1 = -2 * K * K / a0;
    }
}

void Kern::tick(double* out)
{
    if (gen::ersterTick(init)) erstInit();
    if (spread != letzterSpread) {
        letzterSpread = spread;
        panNeu();
    }
    // Acts on the rising edge only. letzterAusloeser is left alone, so a note still held stays
    // silent until its trigger value changes.
    if (reset > 0.5 && letzterReset <= 0.5) {
        for (Stimme& v : st) {
            v.aktiv = v.gehalten = 0;
            std::memset(v.filt, 0, sizeof v.filt);
        }
        lfoPhase = lfoZufall = 0;
    }
    letzterReset = reset;
    // The LFO comes first so that voice 0, updated on the same sample, already sees the new value.
    // The voices follow at counts 0, 4, .. 28.
    if (zaehler == 0) lfoSchritt();
    if ((zaehler & 3) == 0) stimmeAktualisieren(zaehler >> 2);
    const bool filter = std::floor(ftype) >= 1;
    if (filter) filterKoeff();

    double sumL = 0, sumR = 0;
    for (int v = 0; v < kStimmen; ++v) {
        Stimme& S = st[v];
        double l = 0, r = 0;
        if (S.aktiv >= 0.5) {
            const int basis = v * kSlots;
            const int n = int(S.anzahl);
            double* __restrict pre = re + basis;
            double* __restrict pim = im + basis;
            double* __restrict pa = amp + basis;
            const double* __restrict pc = c + basis;
            const double* __restrict ps = s + basis;
            const double* __restrict pd = ampSchritt + basis;
            // Four separate sums per channel let the inner loop run in parallel lanes without
            // reordering floating-point additions; the remaining partials go into lane 0.
            double l4[4] = {0, 0, 0, 0}, r4[4] = {0, 0, 0, 0};
            int k = 0;
            for (; k + 4 <= n; k += 4)
                for (int j = 0; j < 4; ++j) {
                    const int q = k + j;
                    pa[q] += pd[q];
                    // Both old parts are copied first because each new part depends on both.
                    const double x = pre[q], y = pim[q];
                    pre[q] = x * pc[q] - y * ps[q];
                    pim[q] = y * pc[q] + x * ps[q];
                    const double o = pim[q] * pa[q] * 0.125;
                    l4[j] += o * panL[q];
                    r4[j] += o * panR[q];
                }
            for (; k < n; ++k) {
                pa[k] += pd[k];
                const double x = pre[k], y = pim[k];
                pre[k] = x * pc[k] - y * ps[k];
                pim[k] = y * pc[k] + x * ps[k];
                const double o = pim[k] * pa[k] * 0.125;
                l4[0] += o * panL[k];
                r4[0] += o * panR[k];
            }
            l = (l4[0] + l4[1]) + (l4[2] + l4[3]);
            r = (r4[0] + r4[1]) + (r4[2] + r4[3]);
            S.amp += S.ampSchritt;
        }
        if (filter) {
            double* z = S.filt;
            if (S.aktiv < 0.5) {
                // a silent voice's filter only rings out; once that is below
                // the sleep threshold its memory is cleared and it is skipped
                bool still = true;
                for (int j = 0; j < 8; ++j) still = still && std::fabs(z[j]) < gen::kSchlafSchwelle;
                if (still) {
                    std::memset(z, 0, sizeof S.filt);
                    continue;
                }
            }
            // Two identical second-order stages in series. The left channel uses z[0] to z[3], the
            // right z[4] to z[7], and z moves on by two per stage.
            for (int j = 0; j < 2; ++j) {
                double y = z[0] + b0 * l;
                z[0] = b1 * l - a1 * y + z[1];
                z[1] = b2 * l - a2 * y;
                l = y;
                z += 2;
            }
            for (int j = 0; j < 2; ++j) {
                double y = z[0] + b0 * r;
                z[0] = b1 * r - a1 * y + z[1];
                z[1] = b2 * r - a2 * y;
                r = y;
                z += 2;
            }
        }
        if (S.aktiv >= 0.5) {
            // The voice envelope is applied after the filter, so the filter sees the partials at
            // their own level and its ringing fades with the note.
            sumL += S.amp * l;
            sumR += S.amp * r;
        }
    }
    const double g = std::pow(10.0, gain / 20.0);
    const double L = weich(g * sumL), R = weich(g * sumR);
    pegel += (std::fabs(L) + std::fabs(R) - pegel) * kPegelC;
    out[0] = L;
    out[1] = R;
    out[2] = pegel;

    // Refreshes the display once per 32 samples, after all voices have had their update. It shows
    // the most recently started active voice by stempel, or zeros when none is active.
    if (zaehler == 31 && anzeige != nullptr) {
        int neu = -1, zahl = 0;
        for (int v = 0; v < kStimmen; ++v)
            if (st[v].aktiv >= 0.5) {
                ++zahl;
                if (neu < 0 || st[v].stempel > st[neu].stempel) neu = v;
            }
        if (neu < 0)
            std::memset(anzeige, 0, sizeof(float) * kAnzeige);
        else {
            for (int k = 0; k < kSlots; ++k) anzeige[k] = float(ziel[neu * kSlots + k]);
            anzeige[64] = float(st[neu].formant);
            anzeige[65] = float(st[neu].morphPos);
            anzeige[66] = float(std::exp2(st[neu].logGlatt));
            anzeige[67] = float(zahl);
        }
    }
    zaehler = zaehler == 31 ? 0 : zaehler + 1;
}

bool Kern::kannRuhen() const
{
    // Resting is refused before the first tick and while a reset edge, a new trigger or a release
    // is waiting, since only tick handles these.
    if (init < 0.5 || (reset > 0.5 && letzterReset <= 0.5)) return false;
    for (int v = 0; v < kStimmen; ++v) {
        const Stimme& S = st[v];
        if (S.aktiv >= 0.5 || ausloeser[v] != S.letzterAusloeser) return false;
        if (S.gehalten >= 0.5 && !(staerke[v] > 0)) return false;
        if (std::floor(ftype) >= 1)
            for (double z : S.filt)
                if (!(std::fabs(z) < gen::kSchlafSchwelle)) return false;
    }
    return true;
}

// Valid only after kannRuhen has returned true. It repeats what tick does for silent voices, so
// random draws, LFO phase and voice stagger match a run without rest.
void Kern::ruhe(int n)
{
    if (spread != letzterSpread) {
        letzterSpread = spread;
        panNeu();
    }
    letzterReset = reset;
    for (Stimme& S : st) {
        // Keeps the remembered pitch current, as the voice update would; the pointer difference
        // gives the voice index.
        if (frequenz[&S - st] > 0) S.logLetzt = std::log2(frequenz[&S - st]);
        std::memset(S.filt, 0, sizeof S.filt);
    }
    for (int i = 0; i < n; ++i) {
        if (zaehler == 0) lfoSchritt();
        pegel += (0 - pegel) * kPegelC;
        if (zaehler == 31 && anzeige != nullptr) std::memset(anzeige, 0, sizeof(float) * kAnzeige);
        zaehler = zaehler == 31 ? 0 : zaehler + 1;
    }
}

} // namespace qivtarn::hlgen
