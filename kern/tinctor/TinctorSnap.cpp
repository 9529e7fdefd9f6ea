// The Snap engine: short-time spectra of the input, partial tracks pulled
// onto the harmonics of the planned voices, and a sinusoid bank overlap-added
// back, left and right apart.
#include "TinctorEffekt.h"

#include <algorithm>
#include <cmath>

namespace tinctor {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kZweiPi = 6.2831853f;
// Spacing of the transform's bins in Hz, after zero padding; the window alone resolves more
// coarsely.
constexpr float kBinHz = 48000.0f / float(kSnapN);

inline float sauber(float x) { return (std::fabs(x) < 10000.0f) ? x : 0.0f; }  // NaN fails too

// Brings a phase into -pi to pi. fmod leaves less than one turn with its sign kept, so a single
// correction is enough: 4.0 becomes -2.283.
inline float wickel(float p)
{
    p = std::fmod(p, kZweiPi);
    if (p > 3.14159265f) p -= kZweiPi;
    else if (p < -3.14159265f) p += kZweiPi;
    return p;
}

} // namespace

TinctorEffekt::Snap::Snap()
{
    for (int k = 0; k < kSnapN / 2; ++k) {
        cosTab[k] = float(std::cos(2.0 * kPi * k / kSnapN));
        sinTab[k] = float(std::sin(2.0 * kPi * k / kSnapN));
    }
    for (int i = 0; i < kSnapN; ++i) {
        int r = 0;
        // Reverses 12 index bits, so the table fits a transform of exactly 4096 points; index 1
        // maps to 2048. Changing kSnapN means changing both constants here.
        for (int b = 0; b < 12; ++b)
            if (i & (1 << b)) r |= 1 << (11 - b);
        umkehr[i] = uint16_t(r);
    }
    for (int i = 0; i < kSnapRahmen; ++i) {
        // The divisor is the full length, which makes the Hann window periodic. Frames a quarter
        // window apart then sum to 2, and the factor 0.5 below brings the overlap-add to 1.
        fenster[i] = float(0.5 - 0.5 * std::cos(2.0 * kPi * i / kSnapRahmen));
        synFenster[i] = 0.5f * fenster[i];
    }
}

// Lists the harmonics of the sounding voices as pull targets and returns their number, at most
// kSnapZiele. Voices are taken in order, so earlier ones win when the list fills up.
int snapZiele(const float* hz, const float* gain, int stimmen, int H, float odd, SnapZiel* aus)
{
    int n = 0;
    for (int k = 0; k < stimmen && k < kStimmen; ++k) {
        const float f = hz[k];
        // The negated comparisons also reject NaN, and a voice below a quarter gain attracts
        // nothing.
        if (!(gain[k] >= 0.25f) || !(f > 0.0f) || f > 16000.0f) continue;
        for (int h = 1; h <= H && n < kSnapZiele; ++h) {
            const float hf = float(h) * f;
            if (hf > 16000.0f) break;
            SnapZiel& z = aus[n++];
            z.cent = 1200.0f * std::log2(hf);
            z.hz = hf;
            z.stimme = k;
            z.harmonische = h;
            // A handicap in cents, added to the distance in snapWahl(). With odd at 1 the second
            // harmonic costs 410 and the third 20, so partials prefer odd harmonics.
            z.kosten = 10.0f * float(h - 1) + ((h & 1) == 0 ? 400.0f * odd : 0.0f);
        }
    }
    return n;
}

// Picks the target with the lowest distance plus handicap, or -1 if none lies within 700 cents. A
// fundamental 100 cents away scores 100 and loses to a second harmonic 20 cents away, which scores
// 30 with odd at 0.
int snapWahl(const SnapZiel* z, int n, float cent, int vorherStimme, int vorherHarm)
{
    int beste = -1;
    float besteWert = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float d = std::fabs(cent - z[i].cent);
        if (d > 700.0f) continue;
        const float w = d + z[i].kosten;
        if (beste < 0 || w < besteWert) {
            beste = i;
            besteWert = w;
        }
    }
    if (beste < 0 || vorherStimme < 0) return beste;
    for (int i = 0; i < n; ++i) {
        if (z[i].stimme != vorherStimme || z[i].harmonische != vorherHarm) continue;
        const float d = std::fabs(cent - z[i].cent);
        // The track's former target is kept unless another is better by more than 30, which stops
        // a partial between two harmonics from flipping from frame to frame.
        if (d <= 700.0f && d + z[i].kosten <= besteWert + 30.0f) return i;
        break;
    }
    return beste;
}

// Finds spectral peaks, strongest first, and returns their number. kn is scratch space and needs
// room for 1024 entries, aus for kSnapSpitzen.
int snapSpitzen(const float* P, SnapSpitze* kn, SnapSpitze* aus)
{
    float groesste = 0.0f;
    for (int k = 5; k < kSnapBins; ++k) groesste = std::max(groesste, P[k]);
    const float schwelle = std::max(9.216e-5f, 3.98e-6f * groesste);
    int m = 0;
    for (int k = 5; k < kSnapBins - 1 && m < 1024; ++k)
        if (P[k] > schwelle && P[k] > P[k - 1] && P[k] >= P[k + 1]) kn[m++] = {k, P[k], 0.0f, 0.0f};
    // Sorting by strength lets each candidate be tested against stronger, already accepted peaks,
    // the ones whose sidelobes could imitate it.
    std::sort(kn, kn + m, [](const SnapSpitze& a, const SnapSpitze& b) { return a.leistung > b.leistung; });

    int n = 0;
    for (int i = 0; i < m && n < kSnapSpitzen; ++i) {
        const SnapSpitze& p = kn[i];
        bool nebenzipfel = false;
        for (int j = 0; j < n && !nebenzipfel; ++j) {
            const float d = float(std::abs(p.bin - aus[j].bin)) * (float(kSnapRahmen) / float(kSnapN));
            const float r = std::sqrt(p.leistung / aus[j].leistung);
            // Distance is in bins of the unpadded window, r is an amplitude ratio. Four bins from
            // a strong peak, a ratio of 0.05 counts as a sidelobe and 0.1 as a partial of its own.
            nebenzipfel = (d < 6.0f && r < 0.06f) || (d < 12.0f && r < 0.015f) || (d < 24.0f && r < 0.004f);
        }
        if (nebenzipfel) continue;
        const float lm = 0.5f * std::log(P[p.bin - 1] + 1e-30f);
        const float l0 = 0.5f * std::log(P[p.bin] + 1e-30f);
        const float lp = 0.5f * std::log(P[p.bin + 1] + 1e-30f);
        const float D = lm - 2.0f * l0 + lp;
        // Vertex of a parabola through three log magnitudes, as a fraction of a bin. Values -1, 0,
        // -2 give D = -3 and delta = -0.167, leaning towards the higher left neighbour. A flat top
        // gives 0.
        const float delta = std::clamp(std::fabs(D) > 1e-12f ? 0.5f * (lm - lp) / D : 0.0f, -0.5f, 0.5f);
        // Interpolated peak height, scaled by 4 / kSnapRahmen: a Hann window sums to half its
        // length, and a real sine puts half its amplitude into the positive-frequency peak.
        aus[n++] = {p.bin, p.leistung, delta, std::exp(l0 - 0.25f * (lm - lp) * delta) * (4.0f / float(kSnapRahmen))};
    }
    return n;
}

void TinctorEffekt::snapLeeren()
{
    Snap& s = *snap_;
    std::fill(&s.ein[0][0], &s.ein[0][0] + 2 * Snap::kRing, 0.0f);
    std::fill(&s.aus[0][0], &s.aus[0][0] + 2 * Snap::kRing, 0.0f);
    s.zaehler = 0;
    for (auto& kanal : s.spuren)
        for (SnapSpur& t : kanal) t = SnapSpur{};
    s.mengeZiel = wert(pSnap) * 0.01f;
    s.menge = s.mengeZiel;
}

bool TinctorEffekt::snapStimme(int k, int c, float& hz, float& gain) const
{
    if (!aktiv_[k]) return false;
    hz = stimmen_[k].hz[c];
    gain = gain_[k];
    return true;
}

// Takes one input pair and returns one output pair, kSnapRahmen - 1 samples late; until the first
// frame is full it returns silence.
void TinctorEffekt::snapTick(float einL, float einR, float* aus)
{
    Snap& s = *snap_;
    const int64_t i = s.zaehler & (Snap::kRing - 1);
    s.ein[0][i] = sauber(einL);
    s.ein[1][i] = sauber(einR);
    ++s.zaehler;
    // The frame must be added before the output is read, since it starts at the very slot read
    // below. Later frames start after that slot, so its sum is complete.
    if (s.zaehler >= kSnapRahmen && s.zaehler % kSnapHop == 0) snapFrame();
    if (s.zaehler >= kSnapRahmen) {
        const int64_t j = (s.zaehler - kSnapRahmen) & (Snap::kRing - 1);
        aus[0] = s.aus[0][j];
        aus[1] = s.aus[1][j];
        // Frames are added into the ring, so a slot must be zero before it comes round again.
        s.aus[0][j] = s.aus[1][j] = 0.0f;
    } else {
        aus[0] = aus[1] = 0.0f;
    }
}

void TinctorEffekt::snapFrame()
{
    Snap& s = *snap_;
    const int64_t start = s.zaehler - kSnapRahmen;
    const float kipp = 0.008f * wert(pTone);
    const float odd = wert(pOdd) * 0.01f;
    const int H = int(wert(pPartials));
    // Amplitude factor per hop of 480 samples. A decay parameter of 1000 gives exp(-1/30) = 0.967,
    // so a lost partial falls to 1/e in 30 frames, or 0.3 s.
    const float halt = std::exp(-480.0f / (std::max(wert(pDecay) / 1000.0f, 0.02f) * 14400.001f));
    s.menge += (s.mengeZiel - s.menge) * 0.35f;
    const float u = std::clamp(s.menge, 0.0f, 1.0f);
    const float lock = 1.0f - 0.7f * u;

    int anzahlZiele[2];
    for (int c = 0; c < 2; ++c) {
        float hz[kStimmen] = {}, g[kStimmen] = {};
        for (int k = 0; k < kStimmen; ++k)
            if (!snapStimme(k, c, hz[k], g[k])) g[k] = 0.0f;
        anzahlZiele[c] = snapZiele(hz, g, kStimmen, H, odd, s.ziele[c]);
    }

    // Both channels in one complex transform: left real, right imaginary.
    for (int i = 0; i < kSnapRahmen; ++i) {
        const int64_t j = (start + i) & (Snap::kRing - 1);
        s.re[i] = s.ein[0][j] * s.fenster[i];
        s.im[i] = s.ein[1][j] * s.fenster[i];
    }
    // Zero padding gives more closely spaced bins, which helps the peak interpolation in
    // snapSpitzen().
    std::fill(s.re + kSnapRahmen, s.re + kSnapN, 0.0f);
    std::fill(s.im + kSnapRahmen, s.im + kSnapN, 0.0f);
    for (int i = 0; i < kSnapN; ++i) {
        const int r = s.umkehr[i];
        // Swapping when r > i handles each pair once; without the test the second visit would undo
        // the first.
        if (r > i) {
            std::swap(s.re[i], s.re[r]);
            std::swap(s.im[i], s.im[r]);
        }
    }
    for (int laenge = 2; laenge <= kSnapN; laenge <<= 1) {
        const int halb = laenge >> 1;
        const int schritt = kSnapN / laenge;
        for (int a = 0; a < kSnapN; a += laenge) {
            for (int j = 0; j < halb; ++j) {
                const float wr = s.cosTab[j * schritt], wi = -s.sinTab[j * schritt];
                const int o = a + j, p = o + halb;
                const float xr = s.re[p] * wr - s.im[p] * wi;
                const float xi = s.re[p] * wi + s.im[p] * wr;
                s.re[p] = s.re[o] - xr;
                s.im[p] = s.im[o] - xi;
                s.re[o] += xr;
                s.im[o] += xi;
            }
        }
    }
    for (int k = 0; k < kSnapBins; ++k) {
        // The mirrored bin separates the channels: the transform of a real signal is
        // conjugate-symmetric, so sums and differences of bins k and -k isolate left and right.
        // The mask maps bin 0 to itself.
        const int g = (kSnapN - k) & (kSnapN - 1);
        const float zr = s.re[k], zi = s.im[k], gr = s.re[g], gi = s.im[g];
        s.spekRe[0][k] = 0.5f * (zr + gr);
        s.spekIm[0][k] = 0.5f * (zi - gi);
        s.spekRe[1][k] = 0.5f * (zi + gi);
        s.spekIm[1][k] = -0.5f * (zr - gr);
        for (int c = 0; c < 2; ++c) s.leistung[c][k] = s.spekRe[c][k] * s.spekRe[c][k] + s.spekIm[c][k] * s.spekIm[c][k];
    }

    for (int c = 0; c < 2; ++c) snapKanal(c, anzahlZiele[c], kipp, halt, u, lock);

    // Resynthesis by phasor rotation, windowed and overlap-added.
    for (int c = 0; c < 2; ++c) {
        std::fill(s.summe, s.summe + kSnapRahmen, 0.0f);
        for (const SnapSpur& t : s.spuren[c]) {
            if (!t.aktiv || t.amp < 1e-7f) continue;
            const float A = t.amp * t.gain;
            // synPhase belongs to the frame's centre, so it is turned back 960 samples to get the
            // phase at the first sample.
            const double phi0 = std::fmod(double(t.synPhase) - 960.0 * double(t.synSchritt), 2.0 * kPi);
            const float cw = std::cos(t.synSchritt), sw = std::sin(t.synSchritt);
            float zr = A * float(std::cos(phi0)), zi = A * float(std::sin(phi0));
            // Rotating a phasor avoids a sine and cosine call per sample. It is set up afresh for
            // each frame, so rounding errors cannot build up beyond one.
            for (int i = 0; i < kSnapRahmen; ++i) {
                s.summe[i] += zr;
                const float nr = zr * cw - zi * sw;
                zi = zr * sw + zi * cw;
                zr = nr;
            }
        }
        float* ring = s.aus[c];
        for (int i = 0; i < kSnapRahmen; ++i) ring[(start + i) & (Snap::kRing - 1)] += s.summe[i] * s.synFenster[i];
    }
}

// Continues one channel's tracks with the peaks of this frame: match or start a track, pull its
// frequency towards a harmonic, carry its phase on, then let unmatched tracks fade.
void TinctorEffekt::snapKanal(int c, int anzahlZiele, float kipp, float halt, float u, float lock)
{
    Snap& s = *snap_;
    SnapSpur* spuren = s.spuren[c];
    const SnapZiel* ziele = s.ziele[c];
    const int n = snapSpitzen(s.leistung[c], s.kn, s.angenommen);
    const float detune = gDetune_.wert;
    for (int i = 0; i < kSnapSpuren; ++i) spuren[i].erneuert = 0;

    for (int p = 0; p < n; ++p) {
        const SnapSpitze& sp = s.angenommen[p];
        const float fp = (float(sp.bin) + sp.delta) * kBinHz;
        const float ap = sp.amp;
        // Moves the measured phase from the frame's start to its centre, the point to which all
        // track phases refer.
        const double mitte = std::fmod(double(sp.bin) * kPi * double(kSnapRahmen) / double(kSnapN), 2.0 * kPi);
        const float phip = wickel(float(std::atan2(double(s.spekIm[c][sp.bin]), double(s.spekRe[c][sp.bin])) + mitte));
        const float wa = kZweiPi * fp / 48000.0f;

        SnapSpur* t = nullptr;
        // The search radius grows with frequency: 34 Hz around a peak at 1000 Hz. Tracks already
        // taken in this frame are passed over, so no two peaks share one.
        float besteD = 19.0f + 0.015f * fp;
        for (int i = 0; i < kSnapSpuren; ++i) {
            SnapSpur& k = spuren[i];
            if (!k.aktiv || k.erneuert) continue;
            const float d = std::fabs(k.hz - fp);
            if (d < besteD) {
                besteD = d;
                t = &k;
            }
        }
        const bool gefunden = t != nullptr;
        if (!gefunden) {
            for (int i = 0; i < kSnapSpuren && t == nullptr; ++i)
                if (!spuren[i].aktiv) t = &spuren[i];
            if (t == nullptr) {
                // With no free slot, the weakest track not yet continued in this frame is
                // replaced, provided it is quieter than the new peak; failing that, the peak is
                // dropped.
                for (int i = 0; i < kSnapSpuren; ++i) {
                    SnapSpur& k = spuren[i];
                    if (!k.erneuert && k.amp < ap && (t == nullptr || k.amp < t->amp)) t = &k;
                }
            }
            if (t == nullptr) continue;
            *t = SnapSpur{};
            t->aktiv = 1;
            t->amp = ap;
            t->anaPhase = t->synPhase = phip;
            t->synSchritt = wa;
            s.zufall = s.zufall * 1664525u + 1013904223u;
            t->zufall = float(s.zufall >> 8) * (1.0f / 8388608.0f) - 1.0f;
        }

        const float cent = 1200.0f * std::log2(fp);
        const int z = snapWahl(ziele, anzahlZiele, cent, gefunden ? t->stimme : -1, t->harmonische);
        float ft = fp;
        if (z < 0) {
            t->stimme = -1;
        } else {
            t->stimme = ziele[z].stimme;
            t->harmonische = ziele[z].harmonische;
            const float l = std::log2(fp);
            // The pull is linear in log frequency, so it is even in pitch: from 400 towards 484
            // Hz, u = 0.5 lands on 440 Hz.
            ft = std::exp2(l + (std::log2(ziele[z].hz) - l) * u);
        }
        const float fs = std::clamp(ft * std::exp2(t->zufall * detune * 30.0f * u / 1200.0f), 20.0f, 18000.0f);
        const float ws = kZweiPi * fs / 48000.0f;
        // Tilt around 300 Hz, where the gain is 1: with kipp at 0.5 a partial at 1200 Hz gets a
        // factor of 2.
        const float gain = std::clamp(std::pow(fs / 300.0f, kipp), 0.05f, 20.0f);
        if (gefunden) {
            // The measured phase advance minus the one expected from the mean of old and new
            // frequency over a hop. It uses the previous anaPhase and anaSchritt, so it must come
            // before they are overwritten below.
            const float abw = wickel((phip - t->anaPhase) - 0.5f * (t->anaSchritt + wa) * 480.0f);
            // The synthetic phase advances at its own frequency and takes over the share lock of
            // the measured deviation: all of it at u = 0, 0.3 at u = 1.
            t->synPhase = wickel(t->synPhase + 0.5f * (t->synSchritt + ws) * 480.0f + abw * lock);
            // A partial rises at once but falls no faster than the decay factor allows.
            t->amp = std::max(t->amp * halt, ap);
        }
        t->anaPhase = phip;
        t->anaSchritt = wa;
        t->hz = fp;
        t->synSchritt = ws;
        t->gain = gain;
        t->erneuert = 1;
    }

    float M = 0.0f;
    for (int i = 0; i < kSnapSpuren; ++i)
        if (spuren[i].aktiv) M = std::max(M, spuren[i].amp);
    for (int i = 0; i < kSnapSpuren; ++i) {
        SnapSpur& k = spuren[i];
        if (!k.aktiv || k.erneuert) continue;
        // A track without a peak runs on at its last frequency while fading, so its sound stays
        // continuous and a returning peak can pick it up. Below the absolute floor, or 0.003 of
        // the loudest track, the slot is freed.
        k.anaPhase = wickel(k.anaPhase + k.anaSchritt * 480.0f);
        k.synPhase = wickel(k.synPhase + k.synSchritt * 480.0f);
        k.amp *= halt;
        if (k.amp < 1e-5f || k.amp < 0.003f * M) k = SnapSpur{};
    }
}

} // namespace tinctor
