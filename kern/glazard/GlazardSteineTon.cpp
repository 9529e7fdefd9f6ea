// The pitch and harmony blocks: Shift, Snap, Chord and Phase.
#include "GlazardEffekt.h"
#include "GlazardRegeln.h"

#include <algorithm>
#include <cmath>

namespace glazard {

namespace {

using namespace regeln;

constexpr double kPi = 3.14159265358979323846;

// Wraps a phase into -pi to pi. Dropping whole turns first leaves less than one turn, so a single
// correction is enough: 7 becomes 0.717 and 4 becomes -2.283.
float wickle(float x)
{
    const double zweiPi = 2 * kPi;
    double d = double(x) - std::trunc(double(x) / zweiPi) * zweiPi;
    if (d > kPi) d -= zweiPi;
    else if (d < -kPi) d += zweiPi;
    return float(d);
}

// Index of the table note nearest to x (ratio rule, ties up).
int naechsteNote(const float* T, int n, float x)
{
    if (x <= T[0]) return 0;
    if (x >= T[n - 1]) return n - 1;
    int lo = 0, hi = n - 1;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (T[mid] <= x) lo = mid;
        else hi = mid;
    }
    // The border is the geometric mean: between 100 and 200 it lies near 141.4, so 140 goes down
    // and 145 goes up.
    return x / T[lo] < T[hi] / x ? lo : hi;
}

// Stretches the spectrum around 100 Hz, shifts it in Hz and crossfades to a mirror image. Moved
// bins collect in um_ and reach the frame only in schreibe, so nothing is moved twice.
class SteinShift final : public Stein {
public:
    void vorbereiten() override { um_.vorbereiten(); }
    void leeren() override {}

    void verarbeite(Frame& f, float a, float b, float c) override
    {
        const int bins = f.bins;
        if (bins > kMaxBins || bins < 1 || !um_.bereit() || !f.mag || !f.freq) return;
        const float s = 2 * klemme01(a) - 1;
        // The signed square gives finer control near the middle: a = 0.5 shifts by nothing, 0.75
        // by 500 Hz and 1 by 2000 Hz.
        const float delta = 2000 * s * std::fabs(s);
        const float e = std::exp2(2 * klemme01(b) - 1);
        const float C = klemme01(c);
        // The mirror centre runs from 100 Hz at C = 0.05 to 8000 Hz at C = 1. The mirror replaces
        // the direct path between C = 0.05 and 0.1, with gd squared plus gm squared staying 1.
        const double M = 100.0 * std::pow(80.0, (C - 0.05) / 0.95);
        const float t = std::clamp((C - 0.05f) / 0.05f, 0.0f, 1.0f);
        const float sm = t * t * (3 - 2 * t);
        const float gd = std::sqrt(1 - sm), gm = std::sqrt(sm);
        const float schwelle = 1e-6f * groesste(f);
        const double hz = f.binHz;
        um_.beginne(bins);
        const float m0 = sauber(f.mag[0]);
        if (m0 > schwelle) {
            int z = 0;
            if (naechste(0.001 / hz, z)) um_.trage(z, m0, float(0.001 / hz));
        }
        for (int k = 1; k < bins; ++k) {
            const float m = sauber(f.mag[k]);
            if (!(m > schwelle)) continue;
            const double fb = brauchbar(f.freq[k], k);
            double x = fb * hz;
            if (std::fabs(e - 1) > 0.001f && x > 0) x = 100.0 * std::pow(x / 100.0, double(e));
            x += delta;
            int z = 0;
            // The bin moves as far as its partial, so the bins around a peak keep their layout.
            // With hz = 10 and a 500 Hz shift, a partial at 40.3 in bin 41 goes to 90.3 in bin 91.
            if (gd > 1e-4f && x > 0 && std::isfinite(x) && naechste(x / hz - fb + k, z) && z < bins)
                um_.trage(z, gd * m, float(x / hz));
            if (gm > 1e-4f && x > 1) {
                const double y = M * M / x;
                if (y > 0 && std::isfinite(y) && naechste(y / hz - fb + k, z) && z < bins)
                    um_.trage(z, gm * m, float(y / hz));
            }
        }
        um_.schreibe(f);
        // The old phases no longer fit the moved bins; this tells SteinPhase to build them from
        // f.freq.
        f.phasenNeu = true;
    }

private:
    Umlagerung um_;
};

// Pulls partials toward the notes of skalaHz. The smoothed offset per bin and channel lives on
// between frames, so leeren is needed at a break in the signal or old offsets carry over.
class SteinSnap final : public Stein {
public:
    void vorbereiten() override
    {
        um_.vorbereiten();
        for (auto& o : versatz_) o.assign(kMaxBins, 0.0f);
    }
    void leeren() override
    {
        for (auto& o : versatz_) std::fill(o.begin(), o.end(), 0.0f);
    }

    void verarbeite(Frame& f, float a, float b, float c) override
    {
        const int bins = f.bins;
        if (bins > kMaxBins || bins < 1 || !um_.bereit() || !f.mag || !f.freq || !f.ktx) return;
        const float* T = f.ktx->skalaHz;
        const int n = f.ktx->skalaAnzahl;
        if (!T || n < 1) return;
        float* o = versatz_[f.kanal & 1].data();
        const float C = klemme01(c);
        const bool fokus = C > 0.001f;
        // nearest target on a log scale, the upper one on a tie; then the focus weight
        auto ziel = [&](float x, float& w) {
            int j = 0;
            if (x >= T[0]) j = int(std::upper_bound(T, T + n, x) - T) - 1;
            if (x >= T[0] && j + 1 < n && double(x) * x >= double(T[j]) * T[j + 1]) ++j;
            w = 1;
            if (fokus) {
                // The weight falls with distance, measured against half the gap on x's side. With
                // notes at 200 and 220, x = 202 and C = 0.5, r is 0.2 and the weight 0.8 to the
                // 4th, about 0.41.
                float abstand;
                if (x >= T[j]) abstand = j + 1 < n ? T[j + 1] - T[j] : 0.1f * T[j];
                else abstand = j > 0 ? T[j] - T[j - 1] : 0.1f * T[j];
                const float r = std::min(std::fabs(x - T[j]) / (0.5f * std::max(abstand, 0.001f)), 1.0f);
                w = r < 1 ? std::pow(1 - r, 8 * C) : 0.0f;
            }
            return T[j];
        };
        const float schwelle = 1e-4f * groesste(f);
        const float S = klemme01(a);
        if (S < 0.001f) {
            // Without pull no bin moves, so only the weight acts and the phases stay valid.
            // Clearing the offsets lets a later pull start from rest.
            std::fill(o, o + bins, 0.0f);
            if (fokus)
                for (int k = 1; k < bins; ++k) {
                    const float fr = f.freq[k];
                    if (sauber(f.mag[k]) > schwelle && fr > 0 && std::isfinite(fr)) {
                        float w;
                        ziel(f.binHz * fr, w);
                        f.mag[k] *= w;
                    }
                }
            return;
        }
        const float B = klemme01(b);
        // The time constant is 2 * B seconds; B = 0.5 with a hop of 0.01 s closes about 1 percent
        // of the distance per frame.
        const float gamma = B < 0.001f ? 1.0f : 1 - std::exp(-f.hopSek / (2 * B));
        um_.beginne(bins);
        const float m0 = sauber(f.mag[0]);
        if (m0 > 0) um_.trage(0, m0, std::isfinite(f.freq[0]) ? f.freq[0] : 0.0f);
        o[0] = 0;
        for (int k = 1; k < bins; ++k) {
            const float m = sauber(f.mag[k]), fr = f.freq[k];
            if (m > schwelle && fr > 0 && std::isfinite(fr)) {
                const float x = f.binHz * fr;
                float w;
                const float Tz = ziel(x, w);
                o[k] += ((Tz - x) * S / f.binHz - o[k]) * gamma;
                int z = 0;
                // The index is rounded but the frequency keeps the fraction, so a pull under half
                // a bin still retunes the partial.
                if (naechste(double(k) + o[k], z) && z >= 0 && z < bins && m * w > 0) um_.trage(z, m * w, fr + o[k]);
            } else {
                // Quiet or unusable bins stay in place and forget their offset, so a new partial
                // there starts fresh.
                o[k] = 0;
                if (m > 0) um_.trage(k, m, std::isfinite(fr) ? fr : float(k));
            }
        }
        um_.schreibe(f);
        f.phasenNeu = true;
    }

private:
    Umlagerung um_;
    std::vector<float> versatz_[2];
};

// Scale steps out of 7 and cents per voice; zero beyond a shape's voices.
struct Intervall {
    int stufen;
    float cent;
};
constexpr int kFormStimmen[7] = {1, 1, 2, 3, 3, 3, 3};
constexpr Intervall kForm[7][3] = {
    {{-7, -1200}, {0, 0}, {0, 0}},
    {{4, 702}, {0, 0}, {0, 0}},
    {{2, 386}, {4, 702}, {0, 0}},
    {{2, 386}, {4, 702}, {7, 1200}},
    {{3, 498}, {4, 702}, {-7, -1200}},
    {{3, 498}, {6, 996}, {9, 1494}},
    {{-7, -1200}, {7, 1200}, {14, 2400}},
};

class SteinChord final : public Stein {
public:
    void vorbereiten() override
    {
        um_.vorbereiten();
        for (auto& v : verhaeltnis_) v.assign(1024, 1.0f);
    }
    void leeren() override {}

    void verarbeite(Frame& f, float a, float b, float c) override
    {
        const int bins = f.bins;
        if (bins > kMaxBins || bins < 1 || !um_.bereit() || !f.mag || !f.freq || !f.ktx) return;
        const FrameKontext& k = *f.ktx;
        // F runs from 0 to 8: up to 6 it picks a row of kForm, and from a = 0.875 the current
        // chord supplies the intervals.
        const int F = int(8 * klemme01(a));
        Intervall iv[3] = {};
        int V = 0;
        if (F <= 6) {
            V = kFormStimmen[F];
            for (int i = 0; i < V; ++i) iv[i] = kForm[F][i];
        } else {
            if (k.akkordAnzahl >= 2)
                for (int i = 1; i < k.akkordAnzahl && i < 8 && V < 3; ++i) {
                    float d = 1200.0f * std::log2(k.akkordHz[i] / k.akkordHz[0]);
                    // Must come before the loop, which would never end on infinity. The folding
                    // turns 2786 cents into 1586, and a note 500 below the first into 700.
                    if (!std::isfinite(d)) continue;
                    while (d >= 2400) d -= 1200;
                    if (d < 1) d += 1200;
                    iv[V++] = {0, d};
                }
            if (V == 0) iv[V++] = {0, 1200};
        }
        const bool mitNoten = k.skalaHz && k.skalaAnzahl >= 1;
        const bool stufig = F <= 6 && k.hatSkala && k.stufen >= 5 && k.stufen <= 9 && mitNoten;
        int off[3] = {};
        float q[3];
        for (int i = 0; i < V; ++i) {
            // Shapes assume seven steps per octave; in a five-step scale 4 steps become 2.86,
            // rounded to 3, and 7 become 5.
            if (stufig) off[i] = int(std::lround(double(iv[i].stufen) * k.stufen / 7.0));
            q[i] = std::exp2(iv[i].cent / 1200.0f);
        }
        // the voice's note depends only on the partial's note: one search per note, not per bin
        const int noten = mitNoten ? std::min(k.skalaAnzahl, 1024) : 0;
        // The ratio leads from note j to the scale note nearest the wanted interval; multiplied
        // onto a partial, it keeps the partial's deviation from its own note.
        if (mitNoten && !stufig)
            for (int i = 0; i < V; ++i)
                for (int j = 0; j < noten; ++j)
                    verhaeltnis_[i][size_t(j)] = k.skalaHz[naechsteNote(k.skalaHz, noten, q[i] * k.skalaHz[j])] / k.skalaHz[j];
        const float v = klemme01(b);
        // Keeps g0 squared plus V times g squared at 1: three voices at v = 1 give 0.5 for each
        // voice and for the dry part.
        const float g0 = 1 / std::sqrt(1 + V * v * v), g = v * g0;
        const float S = klemme01(c);
        const double th = double(k.frameNr) * f.hopSek * 2 * kPi * 0.3;
        const float verstimm[3] = {std::exp2(float((1 + 0.4 * std::sin(th)) * 12 * S / 1200)),
                                   std::exp2(float((1 + 0.4 * std::sin(th + 2.1)) * (-12 * S) / 1200)),
                                   std::exp2(float((1 + 0.4 * std::sin(th + 4.2)) * 7.2 * S / 1200))};
        const float pan[3] = {1 - S, 1 + S, 1 - 0.5f * S};
        float amp[3];
        for (int i = 0; i < 3; ++i) {
            const float w = pan[i] * float(kPi / 4);
            // Equal-power panning, scaled so that a centred voice has gain g on both channels. At
            // S = 1 the first voice sits wholly on the even channel and the second on the odd one.
            amp[i] = g * std::sqrt(2.0f) * ((f.kanal & 1) ? std::sin(w) : std::cos(w));
        }
        const float schwelle = 1e-6f * groesste(f);
        um_.beginne(bins);
        for (int kk = 0; kk < bins; ++kk) {
            const float m = sauber(f.mag[kk]);
            if (!(m > schwelle)) continue;
            const float fb = brauchbar(f.freq[kk], kk);
            if (kk >= 1 && kk < bins - 1) um_.trage(kk, g0 * m, fb);
            const float x = f.binHz * fb;
            if (!(v >= 1e-4f) || !(x >= 20)) continue;
            const int j = mitNoten ? naechsteNote(k.skalaHz, noten, x) : 0;
            for (int i = 0; i < V; ++i) {
                float vf;
                if (!mitNoten) vf = fb * q[i] * verstimm[i];
                else if (stufig) {
                    const int z = j + off[i];
                    if (z < 0 || z >= noten) continue;
                    vf = fb * (k.skalaHz[z] / k.skalaHz[j]) * verstimm[i];
                } else {
                    vf = fb * verhaeltnis_[i][size_t(j)] * verstimm[i];
                }
                const float vhz = vf * f.binHz;
                if (!(vhz >= 20 && vhz <= 23520)) continue;
                const float P = vf - fb + float(kk);
                const int i0 = int(std::floor(P));
                const float phi = P - float(i0);
                const float a0 = amp[i] * m;
                // The voice is split over two bins with square-root weights, which keeps its
                // power: P = 50.25 gives 0.866 to bin 50 and 0.5 to bin 51.
                if (i0 >= 1 && i0 < bins - 1 && 1 - phi != 0) um_.trage(i0, std::sqrt(1 - phi) * a0, vf);
                if (i0 >= 0 && i0 + 1 < bins - 1 && phi != 0) um_.trage(i0 + 1, std::sqrt(phi) * a0, vf);
            }
        }
        um_.schreibe(f);
        f.phasenNeu = true;
    }

private:
    Umlagerung um_;
    std::vector<float> verhaeltnis_[3];
};

// Writes f.phase from two tracks per channel: spur follows the running phase, while halt trails it
// and can stand still. It belongs after the blocks that set phasenNeu, because it consumes that
// flag.
class SteinPhase final : public Stein {
public:
    void vorbereiten() override
    {
        for (auto& k : kanal_) {
            k.spur.assign(kMaxBins, 0.0f);
            k.halt.assign(kMaxBins, 0.0f);
        }
        leeren();
    }
    void leeren() override
    {
        for (auto& k : kanal_) k.init = false;
    }

    void verarbeite(Frame& f, float a, float b, float c) override
    {
        const int bins = f.bins;
        if (bins > kMaxBins || bins < 2 || kanal_[0].spur.empty() || !f.phase || !f.freq) return;
        Kanal& ch = kanal_[f.kanal & 1];
        float* spur = ch.spur.data();
        float* halt = ch.halt.data();
        const float schritt = f.binHz * f.hopSek * float(2 * kPi);
        for (int k = 0; k < bins; ++k) {
            // Frequencies are in bins, so schritt turns them into radians per hop. Otherwise spur
            // copies the frame's phase, which gives later accumulation its starting point.
            if (f.phasenNeu) spur[k] = wickle(spur[k] + f.freq[k] * schritt);
            else spur[k] = std::isfinite(f.phase[k]) ? f.phase[k] : 0.0f;
        }
        if (!ch.init) {
            std::copy(spur, spur + bins, halt);
            ch.init = true;
        }
        // c = 0 gives h = 1, so halt equals spur; from about c = 0.98 h is 0 and halt freezes.
        const float h = std::clamp(1 - 1.02f * klemme01(c), 0.0f, 1.0f);
        const float rho = 1 - klemme01(a);
        const float w = float(kPi) * klemme01(b);
        const uint32_t seed = seedVon(f);
        for (int k = 0; k < bins; ++k) {
            // Wrapping the difference takes the short way round: from 3 to -3 it moves 0.283
            // forward, not 6 back.
            if (h > 0) halt[k] = wickle(halt[k] + wickle(spur[k] - halt[k]) * h);
            f.phase[k] = wickle(halt[k] * rho + (w > 0 ? binRauschen(seed, k) * w : 0.0f));
        }
        f.phasenNeu = false;
    }

private:
    struct Kanal {
        std::vector<float> spur, halt;
        bool init = false;
    };
    Kanal kanal_[2];
};

} // namespace

std::unique_ptr<Stein> macheSteinTon(int typ)
{
    // Any other typ yields nullptr, which the caller has to check.
    switch (typ) {
    case 3: return std::make_unique<SteinShift>();
    case 5: return std::make_unique<SteinSnap>();
    case 7: return std::make_unique<SteinPhase>();
    case 10: return std::make_unique<SteinChord>();
    default: return nullptr;
    }
}

} // namespace glazard
