#include "Resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qivvst {

namespace {

constexpr int kProSample = 512;          // table entries per input sample
constexpr int kPhasen = kProSample + 1;  // the first tap's distance lies in (0, 512]
constexpr double kI0Beta = 1093.5883545113745; // I0(9)
constexpr double kPi = 3.14159265358979323846;

bool brauchbar(double r) { return std::isfinite(r) && r > 0.0; }

typedef float v4 __attribute__((vector_size(16)));

inline v4 lade(const float* p)
{
    v4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace

double Resampler::besselI0(double z)
{
    double summe = 0.0, glied = 1.0;
    const double h = z * 0.5;
    for (int k = 0; k < 40; ++k) {
        if (k > 0)
            glied *= h / k;
        summe += glied * glied;
    }
    return summe;
}

void Resampler::init(int blockGroesse, double inputRate, double outputRate)
{
    if (!brauchbar(inputRate))
        inputRate = 48000.0;
    if (!brauchbar(outputRate))
        outputRate = 48000.0;
    verhaeltnis = inputRate / outputRate;
    const double c = 0.95 * std::min(1.0, outputRate / inputRate);
    schnitt = c;
    const int d = static_cast<int>(std::ceil(16.0 / c));
    halb = d + 1;
    const double h = halb;

    tabelle.assign(static_cast<size_t>(1024) * d + 1028, 0.0f);
    for (int i = 0; i <= 1024 * d + 1026; ++i) {
        const double x = static_cast<double>(i) / kProSample - h;
        const double u = x / h;
        if (std::fabs(u) < 1.0) {
            const double s = std::fabs(x) < 1e-12 ? c : std::sin(kPi * c * x) / (kPi * x);
            const double w = besselI0(9.0 * std::sqrt(1.0 - u * u)) / kI0Beta;
            tabelle[static_cast<size_t>(i)] = static_cast<float>(s * w);
        }
    }

    // The window spans (pos - halb, pos + halb): 2 * halb input frames lie inside
    // it. Leaving out the last one would make the output jump whenever the read
    // position crosses a whole sample; the table already reaches that far.
    taps = 2 * halb;
    phasen.assign(static_cast<size_t>(kPhasen) * taps, 0.0f);
    schritte.assign(phasen.size(), 0.0f);
    for (int p = 0; p < kPhasen; ++p)
        for (int m = 0; m < taps; ++m) {
            const size_t j = static_cast<size_t>(p) + static_cast<size_t>(kProSample) * m;
            phasen[static_cast<size_t>(p) * taps + m] = tabelle[j];
            schritte[static_cast<size_t>(p) * taps + m] = tabelle[j + 1] - tabelle[j];
        }
    koeff.assign(static_cast<size_t>(taps) + 4, 0.0f);

    block = std::max(1, blockGroesse);
    const size_t laenge = static_cast<size_t>(block) + 2 * static_cast<size_t>(halb) + 4104;
    verlaufL.assign(laenge, 0.0f);
    verlaufR.assign(laenge, 0.0f);
    fuellung = halb;
    pos = halb;
}

void Resampler::reset()
{
    std::fill(verlaufL.begin(), verlaufL.end(), 0.0f);
    std::fill(verlaufR.begin(), verlaufR.end(), 0.0f);
    fuellung = halb;
    pos = halb;
}

int Resampler::push(const float* left, const float* right, int n, float* outLeft, float* outRight, int maxOut)
{
    if (left == nullptr || right == nullptr || n <= 0 || verlaufL.empty())
        return 0;
    const int laenge = static_cast<int>(verlaufL.size());
    float* hl = verlaufL.data();
    float* hr = verlaufR.data();
    int geschrieben = 0, genommen = 0;

    while (genommen < n) {
        bool weiter = false;
        const int platz = laenge - fuellung;
        if (platz > 0) {
            const int m = std::min(platz, n - genommen);
            std::memcpy(hl + fuellung, left + genommen, sizeof(float) * static_cast<size_t>(m));
            std::memcpy(hr + fuellung, right + genommen, sizeof(float) * static_cast<size_t>(m));
            fuellung += m;
            genommen += m;
            weiter = true;
        }
        while (geschrieben < maxOut) {
            const double boden = std::floor(pos);
            const int i0 = static_cast<int>(boden);
            if (i0 + halb >= fuellung)
                break;
            // All taps share one fractional table position: the first tap lies
            // (i0 + 1 - pos) input samples behind the far edge of the window.
            const double t0 = (boden + 1.0 - pos) * kProSample;
            int phase = static_cast<int>(t0);
            if (phase > kProSample)
                phase = kProSample;
            koeffizienten(phase, static_cast<float>(t0 - phase), koeff.data());
            const int k0 = i0 - halb + 1;
            outLeft[geschrieben] = frame(hl + k0, koeff.data());
            outRight[geschrieben] = frame(hr + k0, koeff.data());
            ++geschrieben;
            pos += verhaeltnis;
            weiter = true;
        }
        const int weg = static_cast<int>(std::floor(pos)) - halb;
        if (weg > 0) {
            const int rest = fuellung - weg;
            std::memmove(hl, hl + weg, sizeof(float) * static_cast<size_t>(std::max(0, rest)));
            std::memmove(hr, hr + weg, sizeof(float) * static_cast<size_t>(std::max(0, rest)));
            fuellung -= weg;
            pos -= weg;
            weiter = true;
        }
        if (!weiter)
            break; // maxOut full and no room: the caller gave too little output space
    }
    return geschrieben;
}

void Resampler::koeffizienten(int phase, float f, float* g) const
{
    const float* p = phasen.data() + static_cast<size_t>(phase) * taps;
    const float* s = schritte.data() + static_cast<size_t>(phase) * taps;
    const v4 fv = {f, f, f, f};
    int m = 0;
    for (; m + 4 <= taps; m += 4) {
        const v4 r = lade(p + m) + lade(s + m) * fv;
        std::memcpy(g + m, &r, sizeof r);
    }
    for (; m < taps; ++m)
        g[m] = p[m] + s[m] * f;
}

float Resampler::frame(const float* h, const float* g) const
{
    v4 a = {0, 0, 0, 0}, b = {0, 0, 0, 0};
    int m = 0;
    for (; m + 8 <= taps; m += 8) {
        a += lade(h + m) * lade(g + m);
        b += lade(h + m + 4) * lade(g + m + 4);
    }
    for (; m + 4 <= taps; m += 4)
        a += lade(h + m) * lade(g + m);
    a += b;
    float summe = (a[0] + a[1]) + (a[2] + a[3]);
    for (; m < taps; ++m)
        summe += h[m] * g[m];
    return summe;
}

} // namespace qivvst
