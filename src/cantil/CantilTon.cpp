// Take checks of the Cantil import (pitch, vowel, loop at whole periods
// with a crossfaded seam, level and seam checks) and the order in which a
// note's tones and the consonant onsets are taken.
#include "CantilImportIntern.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace qivvst {
namespace {

// Takes a copy because it sorts. The list must not be empty; pruefeTon makes sure of at least two
// values.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// The pitch of one 4096-sample frame by the normalised square difference
// function, or a negative value when the frame gives none.
double rahmenTon(const float* x)
{
    // The frame is padded with zeros to twice its length, so the circular correlation does not
    // wrap around into the lags that are read.
    constexpr int W = 4096, N = 8192;
    std::vector<double> u(W), re(N, 0.0), im(N, 0.0), e(W + 1);
    double Q = 0;
    e[0] = 0;
    for (int j = 0; j < W; ++j) {
        u[size_t(j)] = x[j];
        re[size_t(j)] = u[size_t(j)];
        Q += u[size_t(j)] * u[size_t(j)];
        // e[j] is the energy of the first j samples, which gives the energy of either end of the
        // frame by one lookup.
        e[size_t(j) + 1] = e[size_t(j)] + u[size_t(j)] * u[size_t(j)];
    }
    fftVor(re.data(), im.data(), N);
    for (int k = 0; k < N; ++k) {
        re[size_t(k)] = re[size_t(k)] * re[size_t(k)] + im[size_t(k)] * im[size_t(k)];
        im[size_t(k)] = 0;
    }
    // The power spectrum is real and symmetric, so a second forward transform does the work of the
    // inverse, apart from the factor N that is divided out below.
    fftVor(re.data(), im.data(), N);
    double nsdf[874];
    for (int tau = 0; tau <= 873; ++tau) {
        const double r = re[size_t(tau)] / N;
        // Energy of the frame without its first tau samples plus energy without its last tau.
        // Dividing by it gives 1 for a perfect repeat at that lag, however loud the frame is.
        const double m = (Q - e[size_t(tau)]) + e[size_t(W - tau)];
        nsdf[tau] = 2.0 * r / std::max(1e-12, m);
    }
    double groesste = -1;
    // Lags 34 to 871 cover about 1412 Hz down to 55 Hz.
    for (int tau = 34; tau <= 871; ++tau)
        if (nsdf[tau] > 0 && nsdf[tau] >= nsdf[tau - 1] && nsdf[tau] >= nsdf[tau + 1])
            groesste = std::max(groesste, nsdf[tau]);
    // Also catches a frame without a peak, where the value is still -1.
    if (groesste < 0.6) return -1;
    // Takes the first peak that comes close to the highest one, since a multiple of the period can
    // score slightly better. With 0.95 at lag 100 and 0.97 at lag 200 the bar is 0.854, so lag 100
    // wins and gives 480 Hz, not 240.
    for (int tau = 34; tau <= 871; ++tau)
        if (nsdf[tau] > 0 && nsdf[tau] >= nsdf[tau - 1] && nsdf[tau] >= nsdf[tau + 1] && nsdf[tau] >= 0.88 * groesste) {
            const double a = nsdf[tau - 1], b = nsdf[tau], c = nsdf[tau + 1], k = a - 2 * b + c;
            // The top of the parabola through the three points gives a fraction of a sample.
            // Values 0.80, 0.90, 0.86 move the peak by about +0.21; a flat top moves nothing.
            const double delta = std::fabs(k) > 1e-12 ? 0.5 * (a - c) / k : 0.0;
            return 48000.0 / (tau + delta);
        }
    return -1;
}

// The floor keeps the logarithm away from zero and meets the formula exactly at 1e-12.
double pegelDb(double rms) { return rms < 1e-12 ? -240.0 : 20.0 * std::log10(rms); }

} // namespace

// Returns the finished tone, or null after raising exactly one counter in raus. The order of the
// checks decides which reason is counted.
std::shared_ptr<Ton> pruefeTon(const Kand& kand, Raus& raus)
{
    const std::vector<float>& x = kand.audio;
    const int64_t n = int64_t(x.size());
    const int64_t L = std::min<int64_t>(n, 72000);
    // Pitch and vowel are judged on the middle half, away from attack and release: with 72000
    // samples that is 36000 from position 18000.
    const int64_t r0 = L / 4, R = L - 2 * (L / 4);
    const double f0 = 440.0 * std::exp2((kand.note - 69) / 12.0);

    // 1. pitch
    std::vector<double> toene;
    // The extra test for s == 0 lets a stretch of exactly 4096 samples still give one frame; a
    // shorter one gives none and ends as kein_ton.
    for (int64_t s = 0; R >= 4096 && (s == 0 || s + 4096 < R); s += 1024) {
        const double t = rahmenTon(x.data() + r0 + s);
        if (t > 0) toene.push_back(t);
    }
    // 2. checks
    if (toene.size() < 2) {
        ++raus.kein_ton;
        return nullptr;
    }
    const double dev = 1200.0 * std::log2(median(toene) / f0);
    // 1200 cents is an octave and 1902 a factor of three, the usual slips of pitch detection or of
    // a wrongly named take. This must precede the 30 cent check, which would count them as plain
    // detuning.
    if (std::fabs(std::fabs(dev) - 1200.0) < 150.0 || std::fabs(std::fabs(dev) - 1902.0) < 150.0) {
        ++raus.oktave;
        return nullptr;
    }
    if (std::fabs(dev) > 30.0) {
        ++raus.cent;
        return nullptr;
    }
    if (n < 12000) {
        ++raus.kurz;
        return nullptr;
    }
    // 3. vowel
    const int32_t vokal = f0 > 350.0 ? -1 : vokalEinordnen(x.data() + r0, R, kand.note);
    // 4. loop at a whole number of periods
    const double P = 48000.0 / f0;
    const double Z = std::min(28800.0, double(L - 1920) * 0.5);
    // Rounds the wished length to whole periods, so the wave meets itself at the seam. For note 69
    // and 72000 samples: P = 109.09, k = 264, N = 28800, X = 2880, E = 71040, S0 = 42240.
    const int64_t k = std::max<int64_t>(1, int64_t(std::floor(Z / P + 0.5)));
    const int64_t N = int64_t(std::floor(double(k) * P + 0.5));
    const int64_t X = int64_t(std::floor(std::min(2880.0, 0.3 * double(N))));
    const int64_t E = L - 960, S0 = E - N;
    // The crossfade reads X samples ahead of the loop start, and these must lie beyond the first
    // 960 samples.
    if (S0 - X < 960) {
        ++raus.schleife;
        return nullptr;
    }
    double Eb = 0;
    for (int64_t i = 0; i < X; ++i) Eb += double(x[size_t(E - X + i)]) * double(x[size_t(E - X + i)]);
    // Shifting the start by up to half a period either way covers one full period of phase, enough
    // to find the best match for a pitch slightly off the note.
    const int64_t h = int64_t(std::floor(0.5 * P));
    double beste = -2;
    int64_t start = S0;
    for (int64_t d = -h; d <= h; ++d) {
        const int64_t s = S0 + d;
        if (s - X < 960) continue;
        double ab = 0, aa = 0;
        for (int64_t i = 0; i < X; ++i) {
            const double a = x[size_t(s - X + i)], b = x[size_t(E - X + i)];
            ab += a * b;
            aa += a * a;
        }
        // Normalised correlation of the stretch before the start with the one before the end: 1
        // means equal shape, whatever the level.
        const double wert = ab / (std::sqrt(aa) * std::sqrt(Eb) + 1e-12);
        if (wert > beste) {
            beste = wert;
            start = s;
        }
    }
    std::vector<double> y(x.begin(), x.begin() + E);
    for (int64_t i = 0; i < X; ++i) {
        const double t = double(i) / double(X);
        // Fades the loop's end into the samples that lead up to its start, so the jump from E back
        // to start carries on smoothly. It reads from x, so blended samples never feed into the
        // blend.
        y[size_t(E - X + i)] = (1.0 - t) * x[size_t(E - X + i)] + t * x[size_t(start - X + i)];
    }
    // 5. loop checks
    const int64_t q = E / 4;
    double body = 0, schleife = 0;
    for (int64_t i = q; i < E - q; ++i) body += y[size_t(i)] * y[size_t(i)];
    for (int64_t i = start; i < E; ++i) schleife += y[size_t(i)] * y[size_t(i)];
    const double bodyRms = std::sqrt(body / double(E - 2 * q)), schleifeRms = std::sqrt(schleife / double(E - start));
    // A loop more than 3 dB away from the middle of the tone would be heard as a swell or a drop
    // once it holds.
    if (std::fabs(pegelDb(schleifeRms) - pegelDb(bodyRms)) > 3.0) {
        ++raus.schleife_pegel;
        return nullptr;
    }
    if (beste < 0.3) {
        ++raus.schleife_naht;
        return nullptr;
    }
    // 6. the tone
    auto ton = std::make_shared<Ton>();
    ton->note = kand.note;
    ton->audio.assign(y.begin(), y.end());
    ton->schleifeStart = start;
    ton->naht = beste;
    ton->abweichungCent = dev;
    ton->vokal = vokal;
    ton->streuCent = kand.streuCent;
    ton->dauerMs = kand.dauerMs;
    // Linear RMS of the middle half, not decibels.
    ton->pegel = bodyRms;
    return ton;
}

// Steadiest tones come first and longer ones win ties. The groups by vowel then take turns, so the
// front of the list has variety in both vowel and source file.
std::vector<std::shared_ptr<Ton>> reihenfolge(std::vector<std::shared_ptr<Ton>> toene)
{
    std::stable_sort(toene.begin(), toene.end(), [](const auto& a, const auto& b) {
        if (a->streuCent != b->streuCent) return a->streuCent < b->streuCent;
        return a->dauerMs > b->dauerMs;
    });
    std::map<int32_t, std::vector<std::shared_ptr<Ton>>> gruppen;
    for (auto& t : toene) gruppen[t->vokal].push_back(t);
    // fresh files first within each group
    for (auto& [vokal, liste] : gruppen) {
        std::set<int32_t> gesehen;
        std::vector<std::shared_ptr<Ton>> frisch, wieder;
        // The first tone of a file goes ahead of repeats from the same file; both lists keep the
        // sorted order.
        for (auto& t : liste) (gesehen.insert(t->datei).second ? frisch : wieder).push_back(t);
        frisch.insert(frisch.end(), wieder.begin(), wieder.end());
        liste = std::move(frisch);
    }
    std::vector<int32_t> schluessel;
    for (const auto& [vokal, liste] : gruppen)
        if (vokal != -1) schluessel.push_back(vokal);
    // The map sorts -1 to the front, so the group without a vowel is left out above and added
    // last.
    if (gruppen.count(-1)) schluessel.push_back(-1);
    std::vector<std::shared_ptr<Ton>> ergebnis;
    std::map<int32_t, int> benutzt;
    // One round takes one tone from every group that still has some; a round that takes nothing
    // ends the loop.
    for (bool weiter = true; weiter;) {
        weiter = false;
        for (int32_t v : schluessel) {
            auto& liste = gruppen[v];
            if (liste.empty()) continue;
            size_t wahl = 0;
            // Looks only at the three best tones left, so variety cannot pull up a poor one. The
            // counts are shared by the vowels; uses of 2, 1, 1 choose the second, since ties keep
            // the earlier.
            for (size_t i = 1; i < std::min<size_t>(3, liste.size()); ++i)
                if (benutzt[liste[i]->datei] < benutzt[liste[wahl]->datei]) wahl = i;
            ++benutzt[liste[wahl]->datei];
            ergebnis.push_back(liste[wahl]);
            liste.erase(liste.begin() + long(wahl));
            weiter = true;
        }
    }
    return ergebnis;
}

void ordneAnlaute(std::vector<Anlaut*>& anlaute)
{
    // The stable sort keeps the incoming order within a class, so any ranking must be done before
    // the call. Only the pointers move.
    std::stable_sort(anlaute.begin(), anlaute.end(), [](const Anlaut* a, const Anlaut* b) { return a->klasse < b->klasse; });
}

} // namespace qivvst
