// The block factory and the blocks whose sound lives in memory over time:
// Smear, Bin Delay, Decay and Reverse.
#include "GlazardEffekt.h"
#include "GlazardRegeln.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace glazard {

namespace {

using namespace regeln;

// Lets each bin's level and frequency chase the input with separate rise and fall times, then
// optionally spreads power over neighbouring bins. a sets the time and freezes from 0.98 upwards,
// b shortens either rise or fall, c sets the spread.
class SteinSmear final : public Stein {
public:
    void vorbereiten() override
    {
        for (auto& k : kanal_) {
            k.mem.assign(kMaxBins, 0.0f);
            k.fmem.assign(kMaxBins, 0.0f);
        }
        p_.assign(kMaxBins, 0.0f);
        zw_.assign(kMaxBins, 0.0f);
        summe_.assign(kMaxBins + 1, 0.0);
        kehr_.assign(kMaxBins + 2, 0.0f);
        for (int k = 1; k < kMaxBins + 2; ++k) kehr_[size_t(k)] = 1.0f / float(k);
        leeren();
    }

    void leeren() override
    {
        for (auto& k : kanal_) {
            // mem keeps its old contents; the next frame overwrites them before they are read.
            k.init = false;
            k.scharf = true;   // a freeze takes the loudest frame of the first quarter second
            k.zeit = 0;
        }
    }

    void verarbeite(Frame& f, float a, float b, float c) override
    {
        const int bins = f.bins;
        if (bins > kMaxBins || bins < 2 || kehr_.empty() || !f.mag || !f.freq) return;
        Kanal& ch = kanal_[f.kanal & 1];
        float* mem = ch.mem.data();
        float* fmem = ch.fmem.data();
        if (!ch.init) {
            for (int k = 0; k < bins; ++k) {
                mem[k] = sauber(f.mag[k]);
                fmem[k] = f.freq[k];
            }
            ch.init = true;
        }
        const float A = klemme01(a);
        float w;
        if (A >= 0.98f) {
            double eMem = 0, eIn = 0;
            for (int k = 0; k < bins; ++k) {
                const double x = sauber(f.mag[k]);
                eMem += double(mem[k]) * mem[k];
                eIn += x * x;
            }
            const double t = f.groesse * 2.5e-5;
            // On the A*N/4 scale, t is a sine of amplitude 0.0001. A held spectrum quieter than
            // that arms the capture again, so a freeze engaged in silence waits for sound.
            if (!ch.scharf && eMem < t * t) {
                ch.scharf = true;
                ch.zeit = 0;
            }
            if (ch.scharf && eIn > t * t) {
                if (eIn > eMem)
                    for (int k = 0; k < bins; ++k) {
                        mem[k] = sauber(f.mag[k]);
                        fmem[k] = f.freq[k];
                    }
                // Only frames above the threshold count towards the quarter second, so leading
                // silence does not use it up.
                ch.zeit += f.hopSek;
                if (ch.zeit >= 0.25f) ch.scharf = false;
            }
            w = 1;
        } else {
            ch.scharf = false;
            // 10 ms at A = 0, about 0.32 s at 0.49, close to 10 s just below the freeze. b = 0.5
            // keeps rise and fall equal, b = 0 cuts the rise to 3 % of T, b = 1 the fall.
            const float T = 0.01f * std::pow(1000.0f, A / 0.98f);
            const float form = 2 * klemme01(b) - 1;
            const float steigen = form < 0 ? T * std::pow(0.03f, -form) : T;
            const float fallen = form < 0 ? T : T * std::pow(0.03f, form);
            const float h = std::max(f.hopSek, 1e-6f);
            const float cS = std::exp(-h / steigen), cF = std::exp(-h / fallen);
            for (int k = 0; k < bins; ++k) {
                const float x = sauber(f.mag[k]), m = mem[k];
                const float g = 1 - (m < x ? cS : cF);
                float neu = m + (x - m) * g;
                if (neu < 1e-20f) neu = 0;
                // Input weaker than the memory moves the frequency less: at a tenth of the level
                // it takes a tenth of the step, so faint noise hardly detunes a fading tail.
                fmem[k] += (f.freq[k] - fmem[k]) * g * std::min(x / (m + 1e-20f), 1.0f);
                mem[k] = neu;
            }
            w = std::min(25 * A, 1.0f);
        }
        bool geaendert = false;
        if (w > 0.001f) {
            for (int k = 0; k < bins; ++k) {
                const float x = sauber(f.mag[k]);
                f.mag[k] = x + (mem[k] - x) * w;
                f.freq[k] = f.freq[k] + (fmem[k] - f.freq[k]) * w;
            }
            geaendert = true;
        }
        const float C = klemme01(c);
        if (C > 0.001f) {
            float* P = p_.data();
            for (int k = 0; k < bins; ++k) {
                const float x = sauber(f.mag[k]);
                P[k] = x * x;
            }
            // The radius is 2 bins at C = 0.5 and 16 at C = 1. Averaging twice with a box gives a
            // roughly triangular kernel.
            const float r = std::exp2(6 * C) * 0.25f;
            mittel(P, zw_.data(), bins, r);
            mittel(zw_.data(), P, bins, r);
            const float d = std::min(10 * C, 1.0f);
            for (int k = 0; k < bins; ++k) {
                const float x = sauber(f.mag[k]);
                const float q = std::sqrt(std::max(P[k], 0.0f));
                f.mag[k] = x + (q - x) * d;
                // Where spreading brought in most of the energy, the bin's old frequency no longer
                // describes it and is pulled towards the bin centre k.
                f.freq[k] = k + (f.freq[k] - k) * (d * std::min(x / (q + 1e-20f), 1.0f) + 1 - d);
            }
            geaendert = true;
        }
        if (geaendert) f.phasenNeu = true;
    }

private:
    // Moving average of fractional radius r through prefix sums: O(n) at any radius.
    void mittel(const float* q, float* z, int n, float r)
    {
        // Doubles, because each mean is the difference of two running totals, and a quiet bin
        // after loud ones could vanish in float.
        double* S = summe_.data();
        S[0] = 0;
        for (int i = 0; i < n; ++i) S[i + 1] = S[i] + q[i];
        const int i0 = int(std::floor(r));
        const float frac = r - float(i0);
        auto mw = [&](int k, int j) {
            const int hi = std::min(k + j + 1, n), lo = std::max(k - j, 0);
            // The window is cut at both ends of the spectrum and divided by the bins it really
            // covers, so the edges do not droop.
            return float((S[hi] - S[lo]) * kehr_[size_t(hi - lo)]);
        };
        for (int k = 0; k < n; ++k) {
            const float m0 = mw(k, i0);
            // r = 2.5 lies halfway between the 5-bin and the 7-bin mean.
            z[k] = frac > 0 ? m0 + (mw(k, i0 + 1) - m0) * frac : m0;
        }
    }

    struct Kanal {
        std::vector<float> mem, fmem;
        bool init = false, scharf = false;
        float zeit = 0;
    };
    Kanal kanal_[2];
    std::vector<float> p_, zw_;
    std::vector<double> summe_;
    std::vector<float> kehr_;
};

// Gives each bin its own delay with feedback, stored as one row of magnitudes and frequencies per
// frame in a ring. a scales the time curve, b the feedback curve, c the random drift of the delay.
class SteinBinDelay final : public Stein {
public:
    static constexpr int kZeilen = 384;

    void vorbereiten() override
    {
        for (auto& k : kanal_) {
            k.mag.assign(size_t(kZeilen) * kMaxBins, 0.0f);
            k.freq.assign(size_t(kZeilen) * kMaxBins, 0.0f);
            k.wandern.assign(kMaxBins, 0.0f);
        }
        zeileMag_.assign(kMaxBins, 0.0f);
        zeileFreq_.assign(kMaxBins, 0.0f);
        leeren();
    }

    void leeren() override
    {
        for (auto& k : kanal_) {
            k.schreib = 0;
            // Old rows stay in memory; a fill count of 0 hides them until they are rewritten.
            k.fuell = 0;
            std::fill(k.wandern.begin(), k.wandern.end(), 0.0f);
        }
    }

    void verarbeite(Frame& f, float a, float b, float c) override
    {
        const int bins = f.bins;
        if (bins > kMaxBins || bins < 2 || zeileMag_.empty() || !f.mag || !f.freq) return;
        Kanal& ch = kanal_[f.kanal & 1];
        const float A = klemme01(a), B = klemme01(b), C = klemme01(c);
        const float h = std::max(f.hopSek, 1e-6f);
        const float* zeitK = f.ktx ? f.ktx->kurve[0] : nullptr;
        const float* fbK = f.ktx ? f.ktx->kurve[1] : nullptr;
        const uint32_t seed = seedVon(f);
        const float knie = f.groesse * 0.15f;
        double energie = 0;
        for (int k = 0; k < bins; ++k) {
            float& w = ch.wandern[size_t(k)];
            // A slow random walk within -1..1, which at C = 1 bends the delay by up to half.
            w = std::clamp(w + (5 * binRauschen(seed, k) - w) * 0.02f, -1.0f, 1.0f);
            // Delay in frames: A = 0.5 with the curve at 0.5 gives 0.5 s, which is 50 frames at a
            // 10 ms hop.
            float D = (1 + w * 0.5f * C) * (2 * A * (zeitK ? zeitK[k] : 0.5f)) / h;
            float gewicht = 1;
            // The current row is not written yet, so one frame is the shortest delay; below that
            // the echo fades out by weight instead.
            if (D < 1) {
                gewicht = std::max(D, 0.0f);
                D = 1;
            } else {
                // Reading mixes rows i and i + 1 back, so 382 is the last delay whose second row,
                // 383 back, still lies in the ring.
                D = std::min(D, 382.0f);
            }
            const int i = int(std::floor(D));
            const float phi = D - float(i);
            const int p = (ch.schreib - i + kZeilen) % kZeilen;
            const int pv = p == 0 ? kZeilen - 1 : p - 1;
            const size_t z0 = size_t(p) * kMaxBins + size_t(k), z1 = size_t(pv) * kMaxBins + size_t(k);
            const bool da0 = ch.fuell >= i, da1 = ch.fuell > i;
            const float m0 = da0 ? ch.mag[z0] : 0.0f, m1 = da1 ? ch.mag[z1] : 0.0f;
            const float f0 = da0 ? ch.freq[z0] : float(k), f1 = da1 ? ch.freq[z1] : float(k);
            const float e = gewicht * sauber(m0 + (m1 - m0) * phi);
            const float fb = std::min(fbK ? fbK[k] : 0.5f, 1.0f) * B * 0.97f * e;
            const float echoF = phi < 0.5f ? f0 : f1;
            const float x = sauber(f.mag[k]);
            float v = fb + x;
            // Soft knee: an input of twice knie comes out as 1.5 times knie, and the result stays
            // within twice knie.
            if (v > knie) v = knie + (v - knie) / ((v - knie) / knie + 1);
            zeileMag_[size_t(k)] = v;
            zeileFreq_[size_t(k)] = x < fb ? echoF : f.freq[k];
            energie += double(v) * v;
            f.mag[k] = e + x;
            if (e > x) f.freq[k] = echoF;
        }
        // the line never stores more than a fixed energy per frame, so full feedback cannot run away
        const double grenze = 0.08 * double(f.groesse) * f.groesse;
        float skala = 1;
        if (energie > grenze) skala = float(std::sqrt(grenze / energie));
        float* zm = ch.mag.data() + size_t(ch.schreib) * kMaxBins;
        float* zf = ch.freq.data() + size_t(ch.schreib) * kMaxBins;
        for (int k = 0; k < bins; ++k) {
            zm[k] = zeileMag_[size_t(k)] * skala;
            zf[k] = zeileFreq_[size_t(k)];
        }
        ch.schreib = (ch.schreib + 1) % kZeilen;
        ch.fuell = std::min(ch.fuell + 1, kZeilen - 1);
        f.phasenNeu = true;
    }

private:
    struct Kanal {
        std::vector<float> mag, freq, wandern;
        int schreib = 0, fuell = 0;
    };
    Kanal kanal_[2];
    std::vector<float> zeileMag_, zeileFreq_;
};

// Holds each bin's peak and lets it ring out exponentially, while loud input can duck the ringing.
// a sets the time, b jitters the tail's frequencies, c sets the ducking depth.
class SteinDecay final : public Stein {
public:
    void vorbereiten() override
    {
        for (auto& k : kanal_) {
            k.halt.assign(kMaxBins, 0.0f);
            k.haltF.assign(kMaxBins, 0.0f);
        }
        faktor_.assign(kMaxBins, 1.0f);
        kurveWert_.assign(kMaxBins, -1.0f);
        leeren();
    }

    void leeren() override
    {
        for (auto& k : kanal_) {
            std::fill(k.halt.begin(), k.halt.end(), 0.0f);
            std::fill(k.haltF.begin(), k.haltF.end(), 0.0f);
            k.duck = 1;
            k.folger = 0;
        }
        aGemacht_ = -1;
    }

    void verarbeite(Frame& f, float a, float b, float c) override
    {
        const int bins = f.bins;
        if (bins > kMaxBins || bins < 2 || faktor_.empty() || !f.mag || !f.freq) return;
        Kanal& ch = kanal_[f.kanal & 1];
        const float A = klemme01(a), B = klemme01(b), C = klemme01(c);
        const float h = std::max(f.hopSek, 1e-6f);
        const float T = 0.05f * std::pow(400.0f, A);
        // Log gain per frame for a fall of 60 dB within T; T is 50 ms at A = 0, 1 s at 0.5 and 20
        // s at 1.
        const float G = -std::log(1000.0f) * h / T;
        const float* kurve = f.ktx ? f.ktx->kurve[2] : nullptr;
        // The exponentials are recomputed only on a change. A is compared with the value last
        // used, not last seen, so small moves add up until they count.
        const bool alle = std::fabs(A - aGemacht_) > 1e-4f || h != hopGemacht_;
        if (alle) {
            aGemacht_ = A;
            hopGemacht_ = h;
        }
        for (int k = 0; k < bins; ++k) {
            // no curve counts as its centre, which leaves the time as it is
            const float v = kurve ? klemme01(kurve[k]) : 0.5f;
            if (alle || v != kurveWert_[size_t(k)]) {
                // Curve 0 gives a tenth of the time, 0.5 the time itself, 1 double; both branches
                // meet at 1.
                const float s = v < 0.5f ? 1.8f * v + 0.1f : 2 * (v - 0.5f) + 1;
                faktor_[size_t(k)] = std::exp(G / s);
                kurveWert_[size_t(k)] = v;
            }
        }
        double summe = 0;
        for (int k = 0; k < bins; ++k) {
            const double x = sauber(f.mag[k]);
            summe += x * x;
        }
        const float R = float(std::sqrt(summe / bins));
        // A peak follower that forgets over 5 s makes the ducking relative to recent loudness.
        // With C = 1, input at its recent peak drives the tail towards 0, input at a tenth of it
        // towards 0.9.
        ch.folger = std::max(ch.folger * std::exp(-h / 5.0f), R);
        const float ziel = 1 - C * std::min(R / (1e-12f + ch.folger), 1.0f);
        const float tau = ch.duck > ziel ? 0.02f : 0.2f;
        ch.duck += (ziel - ch.duck) * (1 - std::exp(-h / tau));
        const uint32_t seed = seedVon(f);
        for (int k = 0; k < bins; ++k) {
            const float x = sauber(f.mag[k]);
            float y = ch.halt[size_t(k)] * faktor_[size_t(k)];
            if (y < 1e-20f) y = 0;
            if (x >= y) {
                ch.halt[size_t(k)] = x;
                ch.haltF[size_t(k)] = f.freq[k];
            } else {
                // The hold stores the unducked level, so the tail comes back once the input falls
                // quiet.
                ch.halt[size_t(k)] = y;
                if (x < y * ch.duck) {
                    f.mag[k] = y * ch.duck;
                    f.freq[k] = ch.haltF[size_t(k)] + binRauschen(seed, k) * B;
                } else {
                    f.mag[k] = x;
                }
            }
        }
        f.phasenNeu = true;
    }

private:
    struct Kanal {
        std::vector<float> halt, haltF;
        float duck = 1, folger = 0;
    };
    Kanal kanal_[2];
    std::vector<float> faktor_, kurveWert_;
    float aGemacht_ = -1, hopGemacht_ = 0;
};

// Records each frame into a ring and outputs the preceding stretch backwards in place of the
// input. A segment starting at frame 100 with L = 40 plays 99 down to 60 while 100 to 139 are
// recorded for the next. a sets the length, b the feedback, c the crossfade.
class SteinReverse final : public Stein {
public:
    static constexpr int kRing = 405000;
    static constexpr int64_t kUngesetzt = INT64_MIN;

    void vorbereiten() override
    {
        for (auto& k : kanal_) {
            k.mag.assign(kRing, 0.0f);
            k.freq.assign(kRing, 0.0f);
        }
        leeren();
    }

    void leeren() override
    {
        // Resetting these marks is enough: the next frame restarts the recording, and lesbar
        // rejects rows from before it.
        for (auto& k : kanal_) k.letzter = k.aufnahme = kUngesetzt;
    }

    void verarbeite(Frame& f, float a, float b, float c) override
    {
        const int bins = f.bins;
        if (bins > kMaxBins || bins < 3 || kanal_[0].mag.empty() || !f.mag || !f.freq || !f.ktx) return;
        Kanal& ch = kanal_[f.kanal & 1];
        const int64_t n = f.ktx->frameNr;
        // Rows are packed by bins, 395 of them at 1025 bins. A changed R means another row layout,
        // so the recording restarts.
        const int R = kRing / bins;
        bool neu = false;
        if (ch.letzter == kUngesetzt || ch.letzter != n - 1 || ch.R != R) {
            // recording begins at this frame, so the first segment starts here too
            ch.aufnahme = n;
            ch.R = R;
            ch.L = ch.fade = ch.vorL = 0;
            ch.start = n;
            ch.vorStart = 0;
            ch.hatVor = ch.fertig = ch.vorFertig = false;
            neu = true;
        }
        ch.letzter = n;
        const float h = std::max(f.hopSek, 1e-6f);
        if (!neu && ch.L > 0 && n >= ch.start + ch.L) {
            ch.vorStart = ch.start;
            ch.vorL = ch.L;
            ch.vorFertig = ch.fertig;
            ch.hatVor = true;
            ch.start = n < ch.start + 2 * ch.L ? ch.start + ch.L : n;
            neu = true;
        }
        if (neu || ch.L == 0) {
            const int halb = (R - 2) / 2;
            // 0.1 s to 2 s in frames. Frame j of a segment reads 2j + 1 frames back, so a segment
            // may fill just under half the ring: at most 195 frames for R = 395.
            ch.L = std::clamp(int(std::lround(0.1f * std::pow(20.0f, klemme01(a)) / h)), 2, std::max(halb - 1, 2));
            const int u = int(std::lround(ch.L * 0.5f * klemme01(c)));
            // During the fade the old segment reads on past its end, so vorL plus fade must also
            // fit in half the ring.
            ch.fade = std::max(std::min({u, halb - std::max(ch.vorL, ch.L), ch.L}), 0);
            // A segment without L recorded frames before it stays silent, as the first one after a
            // restart does.
            ch.fertig = ch.start >= ch.aufnahme + ch.L;
        }
        const int64_t j = n - ch.start;
        float gIn = 1, gAus = 0;
        if (ch.fade > 0 && j < ch.fade) {
            const double s = std::sin((double(j) + 0.5) * (3.14159265358979323846 / 2) / ch.fade);
            gIn = float(s * s);
            gAus = 1 - gIn;
        }
        auto lesbar = [&](int64_t fr) { return fr >= ch.aufnahme && n - fr < R - 1; };
        const int64_t cur = ch.start - 1 - j;
        const bool mitCur = ch.fertig && gIn > 0 && j < ch.start && lesbar(cur);
        const int64_t vor = 2 * ch.vorStart - n - 1;
        const bool mitVor = ch.fade > 0 && ch.hatVor && ch.vorFertig && gAus > 0 && n - ch.vorStart + 1 <= ch.vorStart && lesbar(vor);
        const float* cm = mitCur ? ch.mag.data() + size_t(cur % R) * size_t(bins) : nullptr;
        const float* cf = mitCur ? ch.freq.data() + size_t(cur % R) * size_t(bins) : nullptr;
        const float* vm = mitVor ? ch.mag.data() + size_t(vor % R) * size_t(bins) : nullptr;
        const float* vf = mitVor ? ch.freq.data() + size_t(vor % R) * size_t(bins) : nullptr;
        float* wm = ch.mag.data() + size_t(n % R) * size_t(bins);
        float* wf = ch.freq.data() + size_t(n % R) * size_t(bins);
        const float beta = 0.9f * klemme01(b);
        for (int k = 0; k < bins; ++k) {
            const float t1 = cm ? cm[k] * gIn : 0.0f, t2 = vm ? vm[k] * gAus : 0.0f;
            float r = t1 + t2;
            // t2 exceeds t1 only when vm is set, so vf is not null in the last branch.
            float rf = t1 >= t2 ? (cf ? cf[k] : float(k)) : vf[k];
            if (!(r < 1e30f)) r = 0;
            if (!(r > 0)) rf = float(k);
            float x = sauber(f.mag[k]);
            float xf = brauchbar(f.freq[k], k);
            if (beta > 0 && r > 0) {
                // The output is recorded again at a gain of at most 0.9, added as power. Being
                // reversed once more, it runs forwards on the next pass.
                const float br = beta * r;
                if (x < br) xf = rf;
                x = std::sqrt(x * x + br * br);
            }
            wm[k] = x < 1e-20f ? 0.0f : x;
            wf[k] = xf;
            f.mag[k] = r < 1e-20f ? 0.0f : r;
            f.freq[k] = rf;
        }
        f.phasenNeu = true;
    }

private:
    struct Kanal {
        std::vector<float> mag, freq;
        int R = 0, L = 0, fade = 0, vorL = 0;
        int64_t start = 0, vorStart = 0;
        bool hatVor = false, fertig = false, vorFertig = false;
        int64_t letzter = kUngesetzt, aufnahme = kUngesetzt;
    };
    Kanal kanal_[2];
};

} // namespace

std::unique_ptr<Stein> macheSteinTon(int typ);
std::unique_ptr<Stein> macheSteinForm(int typ);
std::unique_ptr<Stein> macheSteinHuelle(int typ);

std::unique_ptr<Stein> macheSteinAlle(int typ)
{
    // The first non-null result wins, so a number taken by one of these three does not reach the
    // switch.
    if (auto s = macheSteinTon(typ)) return s;
    if (auto s = macheSteinForm(typ)) return s;
    if (auto s = macheSteinHuelle(typ)) return s;
    // A new block holds no arrays yet: until vorbereiten() runs, verarbeite() of these four
    // returns and leaves the frame as it is.
    switch (typ) {
    case 1: return std::make_unique<SteinSmear>();
    case 2: return std::make_unique<SteinBinDelay>();
    case 8: return std::make_unique<SteinDecay>();
    case 15: return std::make_unique<SteinReverse>();
    default: return nullptr;
    }
}

std::unique_ptr<Stein> macheStein(int typ) { return macheSteinAlle(typ); }

} // namespace glazard
