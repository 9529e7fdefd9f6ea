// The voices: coefficient update every 32 samples and the three sample
// engines Reso (harmonic resonators), Comb (tuned feedback combs) and Vocode
// (band envelopes of the excitation on saw and square carriers).
#include "TinctorEffekt.h"

#include <algorithm>
#include <cmath>

namespace tinctor {

namespace {

constexpr double kZweiPi = 6.283185307179586;
// Square roots of 1 to 8, indexed by h - 1. koeffizienten divides the decay time by them, so
// harmonic 4 rings half as long as harmonic 1.
constexpr float kWurzel[8] = {1.0f, 1.4142135f, 1.7320508f, 2.0f, 2.236068f, 2.4494898f, 2.6457512f, 2.828427f};
constexpr int kMaske = 4095;

// 4-point Catmull-Rom read at `verz` samples behind index w.
inline float lies(const float* linie, int w, float verz)
{
    // q goes negative near the start of the ring, so floor rather than truncation keeps t in 0..1:
    // w = 2 and verz = 4.25 give q = -2.25, i = -3 and t = 0.75, and the mask turns i into slot
    // 4093. A lag of at least 4 keeps slot i + 2 behind the write index.
    const float q = float(w) - verz;
    const float fi = std::floor(q);
    const float t = q - fi;
    const int i = int(fi);
    const float ym = linie[(i - 1) & kMaske], y0 = linie[i & kMaske];
    const float y1 = linie[(i + 1) & kMaske], y2 = linie[(i + 2) & kMaske];
    const float c1 = 0.5f * (y1 - ym);
    const float c2 = ym - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
    const float c3 = 1.5f * (y0 - y1) + 0.5f * (y2 - ym);
    return ((c3 * t + c2) * t + c1) * t + y0;
}

// Rounds off the saw's jump over one increment d on both sides of the wrap. At phi = 0 it returns
// -1, so saege gives -1 + 1 = 0, the middle of the jump. The two windows would overlap for d above
// 0.5; the cap of 0.45 in rechneVocode keeps them apart.
inline float blep(double phi, double d)
{
    if (phi < d) {
        const double x = phi / d;
        return float(2.0 * x - x * x - 1.0);
    }
    if (phi > 1.0 - d) {
        const double x = (phi - 1.0) / d;
        return float(x * x + 2.0 * x + 1.0);
    }
    return 0.0f;
}

inline float saege(double phi, double d) { return float(2.0 * phi - 1.0) - blep(phi, d); }

// Saw minus `odd` times the saw half a cycle on; 1 gives a square.
inline float traeger(double& phi, double d, float odd)
{
    // With odd = 1 and phi = 0.7, h wraps to 0.2 and the two saws are 0.4 and -0.6, which gives 1;
    // at phi = 0.2 the result is -1.
    double h = phi + 0.5;
    if (h >= 1.0) h -= 1.0;
    const float v = saege(phi, d) - odd * saege(h, d);
    phi += d;
    if (phi >= 1.0) phi -= 1.0;
    return v;
}

void resoNull(TinctorEffekt::Stimme& s)
{
    std::fill(s.re, s.re + 32, 0.0f);
    std::fill(s.im, s.im + 32, 0.0f);
}

void kammZustandNull(TinctorEffekt::Stimme& s)
{
    for (auto& k : s.kamm) k.z[0] = k.z[1] = k.z[2] = 0.0f;
}

void detLinienNull(TinctorEffekt::Stimme& s)
{
    std::fill(s.linie[4], s.linie[4] + 4096, 0.0f);
    std::fill(s.linie[5], s.linie[5] + 4096, 0.0f);
    for (auto& k : s.kamm) k.z[2] = 0.0f;
}

void linienNull(TinctorEffekt::Stimme& s)
{
    std::fill(&s.linie[0][0], &s.linie[0][0] + 6 * 4096, 0.0f);
    kammZustandNull(s);
}

} // namespace

TinctorEffekt::Vocoder::Vocoder()
{
    for (int i = 0; i < kBaender; ++i) {
        // Spaces the bands evenly in pitch, from 80 at i = 0 to 80 * 150 = 12000 at i = 23.
        // Analysis and synthesis share the tuning, so band i of the carrier matches band i of the
        // excitation.
        const float f = 80.0f * std::pow(150.0f, float(i) / 23.0f);
        for (int j = 0; j < 2; ++j) {
            analyse[i][j].setzeK(f, 0.2f);
            synth[0][i][j].setzeK(f, 0.2f);
            synth[1][i][j].setzeK(f, 0.2f);
        }
        kipp[i] = 1.0f;
    }
}

void TinctorEffekt::Vocoder::null()
{
    for (int i = 0; i < kBaender; ++i) {
        for (int j = 0; j < 2; ++j) {
            analyse[i][j].null();
            synth[0][i][j].null();
            synth[1][i][j].null();
        }
        huelle[i] = 0.0f;
    }
}

void TinctorEffekt::stimmenLeeren(int engine)
{
    for (Stimme& s : stimmen_) {
        if (engine == 0) resoNull(s);
        if (engine == 1) {
            linienNull(s);
            // linienNull has emptied the detuned lines as well, so koeffizienten need not clear
            // them a second time.
            s.detLeer = true;
        }
        if (engine == 2) {
            // Unequal phases keep the two channels and their detuned partners in slots 2 and 3
            // from starting in step; fixed values make a restart repeatable.
            s.phase[0] = 0.21;
            s.phase[1] = 0.58;
            s.phase[2] = 0.0;
            s.phase[3] = 0.37;
        }
    }
    if (engine == 2) vocoder_.null();
}

void TinctorEffekt::stoereStimme(int k, float v)
{
    Stimme& s = stimmen_[std::clamp(k, 0, kStimmen - 1)];
    s.re[0] = s.re[16] = v;
    s.kamm[0].z[0] = s.kamm[1].z[0] = v;
    s.linie[0][0] = s.linie[1][0] = v;
    s.phase[0] = s.phase[1] = v;
}

void TinctorEffekt::koeffizienten()
{
    const int P = std::clamp(int(wert(pPartials)), 1, 8);
    const float T = wert(pDecay) / 1000.0f;
    const float p = wert(pTone) / 100.0f - 0.5f;
    const float o = wert(pOdd) / 100.0f;
    const float w = wert(pWidth) / 100.0f;
    const float dr = 12.0f * wert(pDrift) / 100.0f;
    const float D = gDetune_.wert;
    const float glide = wert(pGlide);
    // One-pole step per 32-sample update: a glide of 60 ms gives 1 - exp(-32 / 2880), about 0.011
    // of the remaining distance. Below 1 ms the pitch jumps, which also keeps 0 out of the
    // division.
    const double G = glide < 1.0f ? 1.0 : 1.0 - std::exp(-32.0 / (double(glide) * 48.0));
    const float LD = 0.7f * std::min(3.0f * D, 1.0f);
    odd_ = o;
    detune_ = D;
    detPegel_ = LD;
    detFaktor_ = std::exp2(25.0 * D / 1200.0);

    float r[8], A[8];
    for (int h = 1; h <= 8; ++h) {
        // 6.9077554 is ln 1000, so a harmonic falls by 60 dB in T / sqrt(h) seconds, though in no
        // less than 10 ms. T = 0.4 and h = 4 give 0.2 s and a factor of about 0.99928.
        r[h - 1] = std::exp(-6.9077554f / (std::max(T / kWurzel[h - 1], 0.01f) * 48000.0f));
        A[h - 1] = h == 1 ? 1.0f : std::pow(float(h), p) * ((h & 1) == 0 ? 1.0f - o : 1.0f);
    }
    // While the crossfade runs, the engine fading out is still heard, so its coefficients must be
    // kept up to date too.
    const bool laeuft = blende_ < 1.0f;
    const bool reso = engineJetzt_ == 0 || (laeuft && engineVorher_ == 0);
    const bool kamm = engineJetzt_ == 1 || (laeuft && engineVorher_ == 1);
    const int N = geplant_;
    const float t = gTrack_.wert;
    float groesste = 1e-6f;
    for (float e : bandHuelle_) groesste = std::max(groesste, e);
    const float K = 29.0f * std::pow((wert(pTone) / 100.0f + 1.0f) * 0.5f, 2.0f) + 3.0f;
    const float detFaktor = std::exp2(25.0f * D / 1200.0f);

    for (int k = 0; k < kStimmen; ++k) {
        Stimme& s = stimmen_[k];
        // A voice stays in work until its gain has faded and its target is 0 as well. The clearing
        // then runs once; the full and half-period lines keep their content until linienNull wipes
        // them at the next start under Comb.
        if (!(gain_[k] > 0.0001f || s.gainZiel > 0.0f)) {
            if (aktiv_[k]) {
                resoNull(s);
                kammZustandNull(s);
                detLinienNull(s);
                aktiv_[k] = false;
                s.sprung = true;
            }
            continue;
        }
        if (kamm && !aktiv_[k]) linienNull(s);
        // Must be read before aktiv_ is set: a voice that has just started takes pan and comb lags
        // straight from their targets, while a running one ramps to them.
        s.weiter = aktiv_[k] && !s.sprung;
        aktiv_[k] = true;

        if (s.sprung) {
            aktuell_[k] = ziel_[k];
            s.sprung = false;
        } else {
            aktuell_[k] += (ziel_[k] - aktuell_[k]) * G;
        }

        s.drift += (0.07f + 0.031f * float(k)) / 1500.0f;
        if (s.drift > 1.0f) s.drift -= 1.0f;
        const double cur = aktuell_[k];
        s.hz[0] = float(std::exp2(cur + (dr * std::sin(6.2831853f * s.drift) + 4.0f * w) / 1200.0));
        s.hz[1] = float(std::exp2(cur + (dr * std::sin(6.2831853f * (s.drift + 0.27f)) - 4.0f * w) / 1200.0));

        float bandZiel = 1.0f;
        if (t > 0.001f) {
            // 5.965784 is log2 of about 62.5, so x counts octaves above 62.5 Hz: a voice at 125 Hz
            // reads bandHuelle_[1]. Stopping at 6.999 keeps i + 1 within 7.
            const float x = std::clamp(float(cur - 5.965784), 0.0f, 6.999f);
            const int i = int(x);
            const float f = x - float(i);
            const float e = ((1.0f - f) * bandHuelle_[i] + f * bandHuelle_[i + 1]) / groesste;
            bandZiel = std::pow(std::min(e, 1.0f), 0.7f) * t + (1.0f - t);
        }
        s.bandGain += 0.25f * (bandZiel - s.bandGain);

        float a = 0.0f;
        if (k > 0 && N > 1) {
            // Voice 0 stays in the middle; odd voices move towards channel 1 and even ones towards
            // channel 0, further out as k rises. N = 4 and w = 1 give voice 2 about -0.78 and
            // voice 3 exactly 1. A voice still fading after N shrank can pass 1, which the clamp
            // below catches.
            a = (0.35f + 0.65f * float(k) / float(N - 1)) * w;
            if ((k & 1) == 0) a = -a;
        }
        const float theta = a < -1.0f ? 0.0f : (std::min(a, 1.0f) + 1.0f) * 0.78539816f;
        const float panZiel[2] = {1.4142135f * std::cos(theta) * s.bandGain, 1.4142135f * std::sin(theta) * s.bandGain};
        for (int c = 0; c < 2; ++c) s.pan[c] = s.weiter ? s.pan[c] + 0.1f * (panZiel[c] - s.pan[c]) : panZiel[c];

        if (reso) {
            for (int c = 0; c < 2; ++c) {
                int n = 0;
                const int basis = 16 * c;
                // Both calls share n, so the detuned set is appended behind the main one in the
                // channel's 16 lanes. Harmonics above 16 kHz are dropped: f0 = 3000 stops after h
                // = 5.
                auto durchgang = [&](float f0, float amp) {
                    for (int h = 1; h <= P && n < 16; ++h) {
                        if (float(h) * f0 > 16000.0f) break;
                        const float om = float(kZweiPi) * float(h) * f0 / 48000.0f;
                        const float rh = r[h - 1];
                        s.c[basis + n] = rh * std::cos(om);
                        s.s[basis + n] = rh * std::sin(om);
                        // At resonance a lane builds up by 1 / (2 * (1 - rh)), so this factor
                        // brings its peak back to A * amp whatever the decay time.
                        s.g[basis + n] = 2.0f * (1.0f - rh) * A[h - 1] * amp;
                        ++n;
                    }
                };
                durchgang(s.hz[c], 1.0f);
                if (D > 0.001f) durchgang(c == 0 ? s.hz[c] * detFaktor : s.hz[c] / detFaktor, LD);
                s.resoKanal[c] = n;
                for (int j = basis + n; j < basis + 16; ++j) s.re[j] = s.im[j] = s.c[j] = s.s[j] = s.g[j] = 0.0f;
            }
            s.resoAnzahl = std::max(s.resoKanal[0], s.resoKanal[1]);
        }

        if (kamm) {
            const float Tm = std::max(T, 0.02f);
            for (int c = 0; c < 2; ++c) {
                Stimme::Kamm& km = s.kamm[c];
                const float f = s.hz[c];
                const float d = std::min(1.0f - std::exp(-float(kZweiPi) * K * f / 48000.0f), 1.0f);
                km.daempf = d;
                // The damping low-pass adds (1 - d) / d samples of delay at low frequencies, one
                // sample for d = 0.5. Taking that off the lag keeps the comb in tune.
                const float comp = (1.0f - d) / d;
                const float fd = c == 0 ? f * detFaktor : f / detFaktor;
                const float neu[3] = {std::clamp(48000.0f / f - comp, 4.0f, 4088.0f),
                                      std::clamp(48000.0f / (2.0f * f) - comp, 4.0f, 4088.0f),
                                      std::clamp(48000.0f / fd - comp, 4.0f, 4088.0f)};
                for (int j = 0; j < 3; ++j) {
                    if (s.weiter) {
                        // Restarts from the exact last target, not from where the 32 additions
                        // ended, so rounding errors do not pile up.
                        km.l[j] = km.ziel[j];
                        km.schritt[j] = (neu[j] - km.ziel[j]) / 32.0f;
                    } else {
                        km.l[j] = neu[j];
                        km.schritt[j] = 0.0f;
                    }
                    km.ziel[j] = neu[j];
                }
                // One trip round the line lasts 1 / f seconds, so Tm = 0.4 and f = 100 give about
                // 0.841 per trip and 60 dB in Tm. The half-period line below comes round twice as
                // often and flips the sign, which leaves the odd harmonics.
                km.fbHaupt = std::min(std::exp(-6.9077554f / (Tm * f)), 0.9995f);
                km.fbOdd = -std::min(std::exp(-6.9077554f / (Tm * 2.0f * f)), 0.9995f);
            }
            if (D <= 0.001f && !s.detLeer) {
                detLinienNull(s);
                s.detLeer = true;
            } else if (D > 0.001f) {
                s.detLeer = false;
            }
        }
    }
}

float TinctorEffekt::rechneReso(int c, float x)
{
    float summe = 0.0f;
    const int basis = 16 * c;
    for (int k = 0; k < kStimmen; ++k) {
        if (!aktiv_[k]) continue;
        Stimme& s = stimmen_[k];
        // Lanes past a channel's count hold zeros, so a fixed width of 8 or
        // 16 lets the loop vectorise without changing the sum.
        const int n = s.resoAnzahl <= 8 ? 8 : 16;
        float* re = s.re + basis;
        float* im = s.im + basis;
        const float* cc = s.c + basis;
        const float* ss = s.s + basis;
        const float* gg = s.g + basis;
        float v = 0.0f;
        for (int j = 0; j < n; ++j) {
            // Turns and shrinks the lane as a complex number: excitation enters the real part, the
            // imaginary part is the output. Both results need the old pair, hence r2 and i2 before
            // storing.
            const float r2 = cc[j] * re[j] - ss[j] * im[j] + gg[j] * x;
            const float i2 = cc[j] * im[j] + ss[j] * re[j];
            re[j] = r2;
            im[j] = i2;
            v += i2;
        }
        summe += v * s.pan[c] * gain_[k];
    }
    return summe;
}

float TinctorEffekt::rechneKamm(int c, float x)
{
    const int W = kammPos_;
    const float o = odd_;
    const bool haupt = o < 0.999f, ungerade = o > 0.001f, det = detune_ > 0.001f;
    float summe = 0.0f;
    for (int k = 0; k < kStimmen; ++k) {
        if (!aktiv_[k]) continue;
        Stimme& s = stimmen_[k];
        Stimme::Kamm& km = s.kamm[c];
        const float d = km.daempf;
        float yH = 0.0f, yO = 0.0f, yD = 0.0f;
        if (haupt) {
            // The line is read before yH goes into slot W. kammPos_ is not moved here, so both
            // channels can use the same W.
            const float v = lies(s.linie[c], W, km.l[0]);
            km.l[0] += km.schritt[0];
            km.z[0] += (v - km.z[0]) * d;
            yH = (1.0f - km.fbHaupt) * x + km.fbHaupt * km.z[0];
            s.linie[c][W] = yH;
        }
        if (ungerade) {
            const float v = lies(s.linie[2 + c], W, km.l[1]);
            km.l[1] += km.schritt[1];
            km.z[1] += (v - km.z[1]) * d;
            yO = (1.0f + km.fbOdd) * x + km.fbOdd * km.z[1];
            s.linie[2 + c][W] = yO;
        }
        if (det) {
            const float v = lies(s.linie[4 + c], W, km.l[2]);
            km.l[2] += km.schritt[2];
            km.z[2] += (v - km.z[2]) * d;
            yD = (1.0f - km.fbHaupt) * x + km.fbHaupt * km.z[2];
            s.linie[4 + c][W] = yD;
        }
        summe += ((yO - yH) * o + yH + yD * detPegel_) * s.pan[c] * gain_[k];
    }
    return summe;
}

float TinctorEffekt::rechneVocode(int c)
{
    const float o = odd_;
    const bool det = detune_ > 0.001f;
    const double detFaktor = c == 0 ? detFaktor_ : 1.0 / detFaktor_;
    float summe = 0.0f;
    for (int k = 0; k < kStimmen; ++k) {
        if (!aktiv_[k]) continue;
        Stimme& s = stimmen_[k];
        const double f = s.hz[c];
        float v = traeger(s.phase[c], std::min(f / 48000.0, 0.45), o);
        if (det) v += detPegel_ * traeger(s.phase[2 + c], std::min(f * detFaktor / 48000.0, 0.45), o);
        summe += v * s.pan[c] * gain_[k];
    }
    // Carriers at different pitches add up roughly by power, so the root of the planned voice
    // count levels them: four voices are halved.
    const float sig = summe / std::sqrt(float(std::max(geplant_, 1)));
    float aus = 0.0f;
    for (int i = 0; i < Vocoder::kBaender; ++i) {
        Svf* b = vocoder_.synth[c][i];
        const float u = b[0].k * b[0].tick(sig).bp;
        const float v = b[1].k * b[1].tick(u).bp;
        aus += v * vocoder_.huelle[i] * vocoder_.kipp[i];
    }
    return aus * 4.0f;
}

float TinctorEffekt::rechneEngine(int engine, int c, float e, const float* snapAus)
{
    switch (engine) {
    case 0: return rechneReso(c, e);
    case 1: return rechneKamm(c, e);
    case 2: return rechneVocode(c);
    default: return snapAus[c];
    }
}

} // namespace tinctor
