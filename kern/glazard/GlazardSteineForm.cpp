// The reordering and shaping blocks: Scramble, Trace, Crush, Dynamics and Filter.
#include "GlazardEffekt.h"
#include "GlazardRegeln.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace glazard {

namespace {

using namespace regeln;

// Clamping first keeps the cast to int in range; under the default rounding mode halves go to the
// even neighbour, so 2.5 gives 2.
int naechsteI(double x) { return int(std::nearbyint(std::clamp(x, -1e9, 1e9))); }

// Integer hash whose result fits in 24 bits: h >> 8 is below 2^24 and the xor touches only its low
// byte. baue() relies on this when it divides by 16777216 to get a float in [0, 1).
uint32_t mische(uint32_t h)
{
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    return (h >> 8) ^ (h >> 24);
}

// Moves blocks of bins to other places and, at high c, blends in a sorted spectrum. verarbeite()
// updates the map once per frameNr, then streue() and sortiere() feed um_, which writes the result
// back to the frame. Seed, maps and fade are shared by the channels, so both are reordered alike.
class SteinScramble final : public Stein {
public:
    // karte[j] is the target band of source band j, for bands of breite bins. Bins left over after
    // the last whole band are not in the map.
    struct Perm {
        int breite = 0;
        int bins = 0;
        int baender = 0;
        std::vector<int> karte;
    };

    void vorbereiten() override
    {
        um_.vorbereiten();
        // Sized for the largest frame: bands are at least one bin wide, so there can be no more
        // than kMaxBins of them.
        schluessel_.assign(kMaxBins, 0);
        liste_.assign(kMaxBins, 0);
        jetzt_.karte.assign(kMaxBins, 0);
        vorher_.karte.assign(kMaxBins, 0);
        leeren();
    }

    void leeren() override
    {
        // Zero bins match no valid frame, so the next call has to build a map and cannot fade from
        // an old one.
        jetzt_.breite = jetzt_.bins = vorher_.breite = vorher_.bins = 0;
        blende_ = 1;
        blendet_ = false;
        init_ = false;
        zaehler_ = 0;
        letzteStufe_ = -1;
        letzterFrame_ = -1;
    }

    void verarbeite(Frame& f, float a, float b, float c) override
    {
        const int bins = f.bins;
        if (bins > kMaxBins || bins < 1 || !um_.bereit() || !f.mag || !f.freq || !f.ktx) return;
        // Band width grows as 2^(6a): 1 bin at 0, 8 at 0.5, 64 at 1.
        const int W = std::clamp(naechsteI(std::exp2(6.0 * klemme01(a))), 1, 64);
        const float B = klemme01(b);
        // Frames between new seeds: b = 0.5 gives 8, b = 1 gives 1. Below 0.02 the value 0
        // switches the timed change off.
        const int P = B < 0.02f ? 0 : std::clamp(naechsteI(std::exp2(6.0 * (1 - B))), 1, 64);
        const float C = klemme01(c);
        // Counter, seed and fade may advance only once per frame, or the second channel would get
        // a different map from the first.
        if (f.ktx->frameNr != letzterFrame_) {
            letzterFrame_ = f.ktx->frameNr;
            // The share of bands taking part comes in sixteenths and is full at c = 0.8. The steps
            // keep tiny movements of c from triggering a rebuild; c = 0.4 gives step 8, so about
            // half the bands.
            const int stufe = naechsteI(16.0 * std::clamp(C / 0.8f, 0.0f, 1.0f));
            bool faellig = false;
            if (!init_) {
                init_ = true;
                saat_ = f.ktx->zufall | 1u;
                zaehler_ = 0;
                faellig = true;
            } else if (P > 0 && ++zaehler_ >= P) {
                saat_ = f.ktx->zufall | 1u;
                zaehler_ = 0;
                faellig = true;
            }
            // A new width, bin count or step rebuilds with the old seed. Each band then draws the
            // same number as before, so at equal width a higher step only adds bands to the chosen
            // set.
            if (jetzt_.breite != W || jetzt_.bins != bins || faellig || stufe != letzteStufe_) {
                // The outgoing map becomes the fade source, and its partner's storage is reused
                // for the new one.
                std::swap(jetzt_, vorher_);
                baue(jetzt_, W, bins, float(stufe) / 16.0f);
                letzteStufe_ = stufe;
                // Fading needs two maps for the same bin count. The new map enters at 1/3 of the
                // power and gains another third per frame.
                if (vorher_.bins == bins) {
                    blendet_ = true;
                    blende_ = 1.0f / 3.0f;
                } else {
                    blendet_ = false;
                    blende_ = 1;
                }
            } else if (blende_ < 1) {
                blende_ = std::min(blende_ + 1.0f / 3.0f, 1.0f);
            }
        }
        // in double, so that Amount 1 gives exactly the sorted image alone
        const float sigma = C > 0.8f ? float(std::clamp((double(C) - 0.8) / 0.2, 0.0, 1.0)) : 0.0f;
        // Square roots make the two powers add up to 1: c = 0.9 gives sigma 0.5 and about 0.707
        // for each part.
        const float gs = std::sqrt(1 - sigma), gt = std::sqrt(sigma);
        // Contributions gather in um_ while f stays unchanged, so all the passes below read the
        // same input until schreibe().
        um_.beginne(bins);
        if (gs > 1e-4f) {
            if (blendet_ && blende_ < 1) {
                streue(f, vorher_, std::sqrt(1 - blende_) * gs);
                streue(f, jetzt_, std::sqrt(blende_) * gs);
            } else {
                streue(f, jetzt_, gs);
            }
        }
        if (gt > 1e-4f) sortiere(f, gt);
        um_.schreibe(f);
        f.phasenNeu = true;
    }

private:
    // Builds a one-to-one map: chosen bands are marked -1 and listed, the list is shuffled, then
    // dealt back into the marked slots. With 4 bands, 1 and 3 chosen and the list shuffled to 3,
    // 1, karte becomes 0, 3, 2, 1.
    void baue(Perm& p, int W, int n, float anteil)
    {
        p.breite = W;
        p.bins = n;
        p.baender = n / W;
        int laenge = 0;
        for (int j = 0; j < p.baender; ++j) {
            const float u = float(mische(saat_ ^ (uint32_t(j) * 0x9e3779b1u))) / 16777216.0f;
            // u lies in [0, 1), so a share of 0 chooses no band and a share of 1 chooses all.
            const bool gewaehlt = anteil > u;
            p.karte[size_t(j)] = gewaehlt ? -1 : j;
            if (gewaehlt) liste_[size_t(laenge++)] = j;
        }
        if (laenge >= 2) {
            uint32_t z = saat_ * 0x9e3779b1u + 12345u;
            // The xorshift below would stay at zero for ever if it started there.
            if (z == 0) z = 1;
            // Fisher-Yates from the top: slot i - 1 swaps with one of the first i slots, so
            // entries are exchanged but not lost or doubled.
            for (int i = laenge; i >= 2; --i) {
                z ^= z << 13;
                z ^= z >> 17;
                z ^= z << 5;
                std::swap(liste_[size_t(i - 1)], liste_[size_t(z % uint32_t(i))]);
            }
        }
        for (int j = 0, t = 0; j < p.baender; ++j)
            if (p.karte[size_t(j)] < 0) p.karte[size_t(j)] = liste_[size_t(t++)];
    }

    void streue(const Frame& f, const Perm& p, float g)
    {
        const int W = p.breite, ganz = p.baender * W;
        for (int j = 0; j < p.baender; ++j) {
            const int ziel = p.karte[size_t(j)] * W;
            for (int i = 0; i < W; ++i) {
                const int k = j * W + i;
                const float m = sauber(f.mag[k]) * g;
                // The distance of the frequency from its bin centre moves along: bin 10 at 10.3,
                // sent to bin 42, arrives as 42.3.
                if (m > 0) um_.trage(ziel + i, m, float(ziel + i) + (f.freq[k] - float(k)));
            }
        }
        // Bins beyond the last whole band stay put. With 513 bins and width 64 that is bin 512;
        // with fewer bins than the width it is the whole spectrum.
        for (int k = ganz; k < f.bins; ++k) {
            const float m = sauber(f.mag[k]) * g;
            if (m > 0) um_.trage(k, m, f.freq[k]);
        }
    }

    // Within each octave band the loudest bin goes to the bottom; equal
    // magnitudes put the higher bin first.
    void sortiere(const Frame& f, float g)
    {
        const float m0 = sauber(f.mag[0]) * g;
        if (m0 > 0) um_.trage(0, m0, f.freq[0]);
        // The bands are 1, 2-3, 4-7 and so on, the last cut at the bin count. Bin 0 fits none of
        // them and is passed through above.
        for (int anfang = 1; anfang < f.bins; anfang *= 2) {
            const int ende = std::min(anfang * 2, f.bins);
            const int n = ende - anfang;
            for (int i = 0; i < n; ++i) {
                const int k = anfang + i;
                uint32_t bits;
                const float m = sauber(f.mag[k]);
                std::memcpy(&bits, &m, 4);
                // For non-negative floats the bit patterns sort like the values, so one integer
                // key carries magnitude on top and source bin below.
                schluessel_[size_t(i)] = (uint64_t(bits) << 32) | uint32_t(k);
            }
            std::sort(schluessel_.begin(), schluessel_.begin() + n, std::greater<uint64_t>());
            for (int i = 0; i < n; ++i) {
                const int s = int(schluessel_[size_t(i)] & 0xffffffffu);
                const float m = sauber(f.mag[s]) * g;
                if (m > 0) um_.trage(anfang + i, m, float(anfang + i) + (f.freq[s] - float(s)));
            }
        }
    }

    Umlagerung um_;
    std::vector<uint64_t> schluessel_;
    std::vector<int> liste_;
    Perm jetzt_, vorher_;
    float blende_ = 1;
    bool init_ = false, blendet_ = false;
    int zaehler_ = 0;
    int letzteStufe_ = -1;
    uint32_t saat_ = 1;
    int64_t letzterFrame_ = -1;
};

// Keeps the strongest spectral peaks and fades the rest. Candidates are rated per bin, the K-th
// largest sets the cut, and the resulting mask is smoothed over time in glatt_, separately per
// channel, before it mixes the gains.
class SteinTrace final : public Stein {
public:
    void vorbereiten() override
    {
        maske_.assign(kMaxBins, 0.0f);
        kand_.assign(kMaxBins, 0.0f);
        wahl_.assign(kMaxBins, 0.0f);
        for (auto& g : glatt_) g.assign(kMaxBins, 0.0f);
    }
    void leeren() override
    {
        for (auto& g : glatt_) std::fill(g.begin(), g.end(), 0.0f);
    }

    void verarbeite(Frame& f, float a, float b, float c) override
    {
        const int bins = f.bins;
        if (bins > kMaxBins || bins < 1 || maske_.empty() || !f.mag) return;
        // Number of peaks to keep, 2^(9a): 1 at 0, 23 at 0.5, 512 at 1.
        const int K = std::clamp(naechsteI(std::exp2(9.0 * klemme01(a))), 1, 512);
        // Threshold relative to groesste(f), from -90 dB at b = 0 to 0 dB at b = 1.
        const float tau = std::pow(10.0f, (90 * klemme01(b) - 90) / 20) * groesste(f);
        const float* kurve = f.ktx ? f.ktx->kurve[3] : nullptr;
        for (int k = 0; k < bins; ++k) {
            const float m = sauber(f.mag[k]);
            // The curve bends the threshold by up to 30 dB either way; a value of 0.5 leaves it as
            // it is.
            const float schwelle = kurve ? tau * std::pow(10.0f, 3 * (klemme01(kurve[k]) - 0.5f)) : tau;
            if (!(m > 0) || m < schwelle) {
                kand_[size_t(k)] = 0;
                continue;
            }
            const float links = k > 0 ? sauber(f.mag[k - 1]) : 0.0f;
            const float rechts = k + 1 < bins ? sauber(f.mag[k + 1]) : 0.0f;
            const bool spitze = (k == 0 || m >= links) && m >= rechts;
            // Flanks count at 0.3 of their level, so they rank behind a true peak unless they are
            // more than about 3.3 times as loud.
            kand_[size_t(k)] = spitze ? m : 0.3f * m;
        }
        float kappa = 0;
        if (K < bins) {
            // nth_element reorders its input, so it works on a copy; kand_ must stay in bin order
            // for the mask.
            std::copy(kand_.begin(), kand_.begin() + bins, wahl_.begin());
            std::nth_element(wahl_.begin(), wahl_.begin() + (K - 1), wahl_.begin() + bins, std::greater<float>());
            kappa = wahl_[size_t(K - 1)];
        }
        // Ties with the cut all pass, so more than K bins can be kept. The test for > 0 matters
        // when there are fewer than K candidates and the cut is 0.
        for (int k = 0; k < bins; ++k) maske_[size_t(k)] = kand_[size_t(k)] > 0 && kand_[size_t(k)] >= kappa ? 1.0f : 0.0f;
        float* s = glatt_[f.kanal & 1].data();
        const float C = klemme01(c);
        // Gains for kept bins and for the rest: c = 0 gives 1 and 0, c = 0.5 gives 1 and 0.25, c =
        // 1 gives 0 and 1, which leaves only the residue.
        const float gp = std::min(2 * (1 - C), 1.0f), gr = C * C;
        for (int k = 0; k < bins; ++k) {
            float t = maske_[size_t(k)];
            if (k > 0) t = std::max(t, 0.6f * maske_[size_t(k - 1)]);
            if (k + 1 < bins) t = std::max(t, 0.6f * maske_[size_t(k + 1)]);
            // Rises faster than it falls, by a fixed share per call: towards 1 from 0 it reaches
            // 0.7, then 0.91.
            s[k] += (t - s[k]) * (t > s[k] ? 0.7f : 0.35f);
            f.mag[k] = sauber(f.mag[k]) * (s[k] * gp + (1 - s[k]) * gr);
        }
    }

private:
    std::vector<float> maske_, kand_, wahl_;
    std::vector<float> glatt_[2];
};

// log2 and exp2 by short polynomials: the quantiser's steps need no more.
float log2Schnell(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, 4);
    const int e = int((bits >> 23) & 0xff);
    const uint32_t mb = (bits & 0x7fffffu) | 0x3f800000u;
    float m;
    std::memcpy(&m, &mb, 4);
    return float(e - 127) + ((((-0.05657085f * m + 0.44717956f) * m - 1.4699568f) * m + 2.8212025f) * m - 1.7417939f);
}

float exp2Schnell(float q)
{
    // floor leaves f in [0, 1) for negative q too, and the whole part goes straight into the
    // exponent: -1.5 splits into -2 and 0.5, giving about 1.414 / 4 = 0.354.
    const float g = std::floor(q), f = q - g;
    const float p = ((((0.00133336f * f + 0.00961813f) * f + 0.05550411f) * f + 0.2402265f) * f + 0.6931472f) * f + 1;
    return std::ldexp(p, int(g));
}

// Takes a coarsened magnitude spectrum and repeats it for several frames. zeile_ holds the
// captured line of each channel and zaehler_ the number of repeats still due; frequencies are left
// alone.
class SteinCrush final : public Stein {
public:
    void vorbereiten() override
    {
        for (auto& z : zeile_) z.assign(kMaxBins, 0.0f);
        leeren();
    }
    // A count of zero makes the next call capture afresh, so the old lines need no clearing.
    void leeren() override { zaehler_[0] = zaehler_[1] = 0; }

    void verarbeite(Frame& f, float a, float b, float c) override
    {
        const int bins = f.bins;
        if (bins > kMaxBins || bins < 2 || zeile_[0].empty() || !f.mag) return;
        const int ch = f.kanal & 1;
        float* z = zeile_[ch].data();
        int& n = zaehler_[ch];
        // Frames per capture, 2^(5c) rounded: c = 0.4 gives 4, one capture and three repeats.
        const int H = std::clamp(int(std::exp2(5 * klemme01(c)) + 0.5f), 1, 32);
        // A shortened hold cuts the remaining count but still plays the old line now: with 20
        // repeats left and H = 4, three more follow before the next capture.
        if (H < n) {
            n = H - 1;
        } else if (n < 1) {
            nimm(f, z, a, b);
            n = H - 1;
        } else {
            --n;
        }
        std::copy(z, z + bins, f.mag);
    }

private:
    void nimm(const Frame& f, float* z, float a, float b)
    {
        const float D = 24 * klemme01(a);
        const float E = D * 3.3219281f / 20;  // log2(10): octaves of amplitude per dB
        auto quant = [&](float x) {
            // Without a usable step the value passes unchanged, which also avoids dividing by E =
            // 0. Silence stays silence.
            if (!(D > 0.05f) || x < 1e-18f) return x;
            const float l = log2Schnell(x);
            const float q = std::clamp(std::floor(l / E + 0.5f) * E, -120.0f, 120.0f);
            return exp2Schnell(q);
        };
        const int T = std::min(int(std::exp2(6 * klemme01(b)) + 0.5f), 64);
        for (int k = 0; k < f.bins; ++k) {
            // Each bin takes the magnitude of the first bin in its block: with T = 8, bin 13 reads
            // bin 8.
            const int quelle = T > 1 ? (k / T) * T : k;
            z[k] = quant(sauber(f.mag[quelle]));
        }
    }

    std::vector<float> zeile_[2];
    int zaehler_[2] = {};
};

// Compressor and expander working bin by bin. An envelope follower gives the level, a curve turns
// it into a gain in dB, and that gain is smoothed across bins and then over time. a = 0.5 is
// neutral, lower values expand, higher ones compress.
class SteinDynamics final : public Stein {
public:
    void vorbereiten() override
    {
        for (auto& k : kanal_) {
            k.huell.assign(kMaxBins, 0.0f);
            k.gain.assign(kMaxBins, 0.0f);
        }
        roh_.assign(kMaxBins, 0.0f);
    }
    void leeren() override
    {
        for (auto& k : kanal_) {
            std::fill(k.huell.begin(), k.huell.end(), 0.0f);
            std::fill(k.gain.begin(), k.gain.end(), 0.0f);
        }
    }

    void verarbeite(Frame& f, float a, float b, float c) override
    {
        const int bins = f.bins;
        if (bins > kMaxBins || bins < 3 || roh_.empty() || !f.mag) return;
        Kanal& ch = kanal_[f.kanal & 1];
        const float A = klemme01(a), B = klemme01(b), V = klemme01(c);
        const float h = std::max(f.hopSek, 1e-6f);
        // One-pole steps derived from the hop time, so the time constants hold for any hop: rise
        // 0.3 s down to 5 ms, fall 2 s down to 40 ms as c goes from 0 to 1.
        const float steigen = 1 - std::exp(-h / (0.3f * std::pow(1.0f / 60, V)));
        const float fallen = 1 - std::exp(-h / (2 * std::pow(0.02f, V)));
        const float glatt = 1 - std::exp(-h / 0.004f);
        const float sigma = 2 * std::fabs(A - 0.5f);
        const bool expandiert = A < 0.5f;
        // Gain reduction per dB above threshold for a ratio of 1 + 19 sigma; a = 1 means 20:1 and
        // u = 0.95.
        const float u = 1 - 1 / (19 * sigma + 1);
        const float* kurve = f.ktx ? f.ktx->kurve[3] : nullptr;
        const float zuLevel = 4.0f / float(f.groesse);
        for (int k = 0; k < bins; ++k) {
            const float x = sauber(f.mag[k]);
            float& e = ch.huell[size_t(k)];
            e += (x - e) * (x > e ? steigen : fallen);
            // Ends the decay before it runs into denormal numbers.
            if (e < 1e-20f) e = 0;
            // The added 1e-9 keeps the logarithm finite; an empty envelope reads about -180 dB.
            const float L = 6.0206f * std::log2(zuLevel * e + 1e-9f);
            // Without a curve the threshold is 80b - 80 dB, so b = 0.5 gives -40 dB.
            const float t = 2 * B * (kurve ? klemme01(kurve[k]) : 0.5f);
            const float th = t < 0 ? -80.0f : std::min(t, 1.0f) * 80 - 80;
            float g = 0;
            if (expandiert) {
                g = L < th ? (L - th) * 12 * sigma : 0.0f;
            } else if (sigma > 0) {
                // Make-up gain, capped at 24 dB and faded out between -80 and -100 dB so that near
                // silence is not lifted. For u = 0.95 and th = -40 it is about 15.7 dB; a level of
                // -20 dB then gets 15.7 - 19 = -3.3 dB.
                const float m = std::min(0.55f * u * std::clamp(-10 - th, 0.0f, 80.0f), 24.0f) *
                                std::clamp((L + 100) * 0.05f, 0.0f, 1.0f);
                // Both branches meet at m on the threshold, so the gain has no jump; below it the
                // make-up runs out over 15 dB.
                g = L >= th ? m + (L - th) * (-u) : m * std::clamp(1 - (th - L) / 15, 0.0f, 1.0f);
            }
            roh_[size_t(k)] = std::clamp(g, -60.0f, 24.0f);
        }
        // A second pass, because each bin needs the raw gain of its upper neighbour. Edge bins
        // stand in for the neighbour they lack.
        for (int k = 0; k < bins; ++k) {
            const float l = roh_[size_t(k > 0 ? k - 1 : k)], r = roh_[size_t(k + 1 < bins ? k + 1 : k)];
            const float ziel = 0.5f * roh_[size_t(k)] + 0.25f * (l + r);
            float& G = ch.gain[size_t(k)];
            G += (ziel - G) * glatt;
            f.mag[k] = sauber(f.mag[k]) * std::pow(10.0f, G / 20);
        }
    }

private:
    struct Kanal {
        std::vector<float> huell, gain;
    };
    Kanal kanal_[2];
    std::vector<float> roh_;
};

// Draws a curve over log frequency as a gain in dB. neuesZiel() computes the target once per frame
// for all channels, and each channel glides to it with its own gain_.
class SteinFilter final : public Stein {
public:
    void vorbereiten() override
    {
        ziel_.assign(kMaxBins, 0.0f);
        for (auto& g : gain_) g.assign(kMaxBins, 0.0f);
        leeren();
    }
    void leeren() override
    {
        for (auto& g : gain_) std::fill(g.begin(), g.end(), 0.0f);
        letzterFrame_ = -1;
        drift_ = 0;
        // Marks that no song position is known yet; the test against -1e29 looks for it.
        letzteZeit_ = -1e30;
    }

    void verarbeite(Frame& f, float a, float b, float c) override
    {
        const int bins = f.bins;
        if (bins > kMaxBins || bins < 2 || ziel_.empty() || !f.mag || !f.ktx) return;
        const float C = klemme01(c);
        if (f.ktx->frameNr != letzterFrame_) {
            letzterFrame_ = f.ktx->frameNr;
            const double s = f.ktx->songBeat;
            // stops, jumps and backward moves of the transport do not drive the drift
            if (letzteZeit_ > -1e29 && s - letzteZeit_ > 0 && s - letzteZeit_ < 4) {
                // At c = 1 the curve travels its full width in 4 beats: a step of half a beat adds
                // 0.125.
                drift_ += (s - letzteZeit_) * C * 0.25;
                drift_ -= std::floor(drift_);
            }
            letzteZeit_ = s;
            neuesZiel(f, a, b, C);
        }
        float* g = gain_[f.kanal & 1].data();
        // Glides with a time constant of 15 ms, whatever the hop.
        const float koeff = 1 - std::exp(-std::max(f.hopSek, 1e-6f) / 0.015f);
        for (int k = 0; k < bins; ++k) {
            g[k] += (ziel_[size_t(k)] - g[k]) * koeff;
            f.mag[k] = sauber(f.mag[k]) * std::pow(10.0f, g[k] / 20);
        }
    }

private:
    void neuesZiel(const Frame& f, float a, float b, float C)
    {
        const int bins = f.bins;
        const float* kurve = f.ktx->kurve[4];
        if (!kurve) {
            // No curve means a target of 0 dB, so existing gains fade out instead of jumping.
            std::fill(ziel_.begin(), ziel_.begin() + bins, 0.0f);
            return;
        }
        const double D = 36.0 * klemme01(a);
        // Shift of up to two octaves either way, as a share of the 20 Hz to 20 kHz range: b = 1
        // gives about 0.2, and 1 kHz then reads the curve at 250 Hz.
        const double mu = (klemme01(b) - 0.5) * 4 / std::log2(1000.0);
        const bool statisch = drift_ == 0 && C <= 1e-4f;
        const double lnT = std::log(1000.0);
        for (int k = 0; k < bins; ++k) {
            // Bin 0 counts as half a bin to keep the logarithm finite.
            double x = std::log(std::max(double(k), 0.5) * f.binHz / 20) / lnT - mu - drift_;
            // At rest the curve's ends extend outwards; once it drifts it wraps round, as drift_
            // does.
            x = statisch ? std::clamp(x, 0.0, 1.0) : x - std::floor(x);
            // Back to a bin position, held at bins - 2 so that i0 + 1 stays inside the curve.
            const double i = std::clamp(20.0 * std::pow(1000.0, x) / f.binHz, 0.0, double(bins - 2));
            const int i0 = int(std::floor(i));
            const double fr = std::clamp(i - i0, 0.0, 1.0);
            const double v = kurve[i0] + (kurve[i0 + 1] - kurve[i0]) * fr;
            // Curve values outside 0..1, NaN included, give 0 dB. With a = 0.5, a value of 0.75
            // gives 9 dB.
            ziel_[size_t(k)] = (v >= 0 && v <= 1) ? float((v - 0.5) * 2 * D) : 0.0f;
        }
    }

    std::vector<float> ziel_;
    std::vector<float> gain_[2];
    int64_t letzterFrame_ = -1;
    double drift_ = 0;
    double letzteZeit_ = -1e30;
};

} // namespace

// Other numbers yield nullptr, which the caller has to expect. A new block needs vorbereiten()
// before verarbeite() has any effect.
std::unique_ptr<Stein> macheSteinForm(int typ)
{
    switch (typ) {
    case 4: return std::make_unique<SteinScramble>();
    case 6: return std::make_unique<SteinTrace>();
    case 9: return std::make_unique<SteinCrush>();
    case 13: return std::make_unique<SteinDynamics>();
    case 16: return std::make_unique<SteinFilter>();
    default: return nullptr;
    }
}

} // namespace glazard
