// Harlume's resynthesis. Pitch by YIN at up to three positions, refined by a
// harmonic-sum search; harmonics tracked with Hann-windowed single-bin DFTs.
#include "HarlumeResyn.h"

#include <algorithm>
#include <cmath>

namespace qivtarn::harlume::rs {
namespace {

// Turns a recorded mono tone into the 960-value partial table, an octave offset and a gain.
// analysiere trims the silence, estimates the pitch, sharpens that estimate, measures each
// harmonic frame by frame and reduces the courses to envelopes. Its spectral measurements go
// through betrag, which takes the window from a per-thread cache and leaves bounds checks to the
// caller. When no clear pitch is found the analysis carries on at middle C; input that is
// non-finite, silent or too short ends with ok false.
constexpr double kPi = 3.14159265358979323846;
constexpr double kFs = 48000.0;
constexpr double kMitteC = 261.6255653005986;
constexpr long kMaxSignal = 288000;

Ergebnis fehler(const char* m)
{
    Ergebnis e;
    e.ok = false;
    e.meldung = m;
    return e;
}

// 2 |sum w x e^(-i 2 pi f t)| / sum w over L samples from p.
double betrag(const std::vector<double>& x, long p, long L, double f)
{
    const std::vector<double>& w = hann(L);
    const double dw = 2 * kPi * f / kFs;
    // The probe e^(-i dw n) is advanced by one complex multiplication per sample instead of
    // calling sin and cos L times. The caller must make sure that p + L does not exceed the signal
    // length.
    const double cr = std::cos(dw), ci = -std::sin(dw);
    double zr = 1, zi = 0, sr = 0, si = 0, sw = 0;
    const double* px = x.data() + p;
    for (long i = 0; i < L; ++i) {
        const double a = w[size_t(i)] * px[i];
        sr += a * zr;
        si += a * zi;
        sw += w[size_t(i)];
        // nr holds the new real part back because the imaginary update still needs the old zr.
        const double nr = zr * cr - zi * ci;
        zi = zr * ci + zi * cr;
        zr = nr;
    }
    // Dividing by the window sum and doubling makes a steady sine of amplitude A read as about A,
    // whatever L is, so results from different window lengths are comparable.
    return sw > 0 ? 2 * std::sqrt(sr * sr + si * si) / sw : 0;
}

struct Kandidat {
    bool da = false;
    double hz = 0, wert = 1;
    long pos = 0;
};

Kandidat yin(const std::vector<double>& x, long P)
{
    // The difference loop reads up to px[2047 + 1200], so 3248 samples must exist from P on.
    // analysiere checks for 3250 before it calls.
    constexpr int kMaxLag = 1200, kFenster = 2048;
    std::vector<double> d(kMaxLag + 1, 0.0), dn(kMaxLag + 1, 1.0);
    const double* px = x.data() + P;
    for (int t = 1; t <= kMaxLag; ++t) {
        double s = 0;
        for (int j = 0; j < kFenster; ++j) {
            const double u = px[j] - px[j + t];
            s += u * u;
        }
        d[size_t(t)] = s;
    }
    double summe = 0;
    for (int t = 1; t <= kMaxLag; ++t) {
        summe += d[size_t(t)];
        // Normalised by the mean of all shorter lags, so small lags do not win just for being
        // small. A constant stretch has summe 0 and gets 1.0, meaning no match.
        dn[size_t(t)] = summe != 0 ? d[size_t(t)] * t / summe : 1.0;
    }
    int tau = -1;
    // Lags 24 to 1199 cover 2000 Hz down to about 40 Hz. Stopping at 1199 keeps dn[tau + 1] inside
    // the array.
    for (int t = 24; t <= 1199; ++t)
        if (dn[size_t(t)] < 0.15) {
            // The first dip below 0.15 is followed down to its local minimum. Taking the first
            // rather than the deepest avoids landing on a multiple of the period, which matches
            // just as well.
            tau = t;
            while (tau < 1199 && dn[size_t(tau + 1)] < dn[size_t(tau)]) ++tau;
            break;
        }
    // No dip was deep enough, so the lowest value overall is returned; its wert lets the caller
    // reject it.
    if (tau < 0) {
        tau = 24;
        for (int t = 25; t <= 1199; ++t)
            if (dn[size_t(t)] < dn[size_t(tau)]) tau = t;
    }
    // A parabola through three neighbours gives a fractional lag. With 0.10, 0.04, 0.08 around lag
    // 109, nenner is 0.2 and the shift 0.02 / 0.2 = 0.1, so lag 109.1 or about 439.96 Hz. A flat
    // triple keeps the whole lag.
    const double a = dn[size_t(tau - 1)], b = dn[size_t(tau)], c = dn[size_t(tau + 1)];
    const double nenner = 2 * (a - 2 * b + c);
    const double t2 = std::fabs(nenner) > 1e-12 ? tau + (a - c) / nenner : double(tau);
    Kandidat k;
    k.da = true;
    k.hz = kFs / t2;
    k.wert = b;
    k.pos = P;
    return k;
}

double r4(double x) { return std::floor(x * 10000 + 0.5) / 10000; }

} // namespace

const std::vector<double>& hann(long L)
{
    // Callers get a reference to this one vector, so a call with another L on the same thread
    // changes what they hold.
    thread_local std::vector<double> w;
    thread_local long laenge = -1;
    if (L != laenge) {
        w.resize(size_t(L));
        for (long i = 0; i < L; ++i) w[size_t(i)] = 0.5 - 0.5 * std::cos(2 * kPi * (double(i) + 0.5) / double(L));
        laenge = L;
    }
    return w;
}

std::string noteName(double hz)
{
    static const char* const namen[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // Rounds to the nearest semitone; hz must be positive. 440 Hz gives 69, so index 9 and octave
    // 5 - 2 = 3, "A3".
    const long m = long(std::floor(12 * std::log2(hz / 440.0) + 69 + 0.5));
    // The second modulo keeps the index in 0 .. 11 for negative notes, where % alone would yield a
    // negative result.
    const long k = ((m % 12) + 12) % 12;
    const long okt = long(std::floor(double(m) / 12.0)) - 2;
    return std::string(namen[k]) + std::to_string(okt);
}

std::vector<double> signal(const AudioPuffer& p)
{
    const long n = long(std::min<uint64_t>(p.laenge, uint64_t(kMaxSignal)));
    std::vector<double> x(static_cast<size_t>(n));
    const bool zwei = p.kanaele >= 2 && p.rechts != nullptr;
    for (long i = 0; i < n; ++i)
        x[size_t(i)] = zwei ? (double(p.links[i]) + double(p.rechts[i])) * 0.5 : double(p.links[i]);
    return x;
}

Ergebnis analysiere(const std::vector<double>& xs)
{
    std::vector<double> x(xs.begin(), xs.begin() + long(std::min<size_t>(xs.size(), size_t(kMaxSignal))));
    const long n = long(x.size());
    // a NaN block RMS would pass the silence test and poison the table
    for (double v : x)
        if (!std::isfinite(v)) return fehler("Analysis failed");

    // 1. onset and end from 240-sample RMS blocks
    if (n < 240) return fehler("Sample too short or silent");
    // Samples after the last full block take no part in the level measurement.
    const long bloecke = n / 240;
    std::vector<double> rms(static_cast<size_t>(bloecke));
    double e = 0;
    for (long b = 0; b < bloecke; ++b) {
        double s = 0;
        for (long i = 0; i < 240; ++i) s += x[size_t(b * 240 + i)] * x[size_t(b * 240 + i)];
        rms[size_t(b)] = std::sqrt(s / 240.0);
        e = std::max(e, rms[size_t(b)]);
    }
    if (e <= 1e-6) return fehler("Sample too short or silent");
    // The loudest block meets its own 5 percent threshold, so b0 ends on a real block.
    long b0 = 0;
    while (b0 < bloecke && rms[size_t(b0)] < 0.05 * e) ++b0;
    // The last block above 2 percent of the peak ends the tone, so a quiet gap in the middle does
    // not cut it short.
    long b1 = b0;
    for (long b = b0 + 1; b < bloecke; ++b)
        if (rms[size_t(b)] >= 0.02 * e) b1 = b;
    // One block of lead-in keeps the beginning of the attack; a tone starting in block 0 is held
    // at sample 0.
    const long start = std::max((b0 - 1) * 240, 0L);
    const long ende = std::min({start + 192000, (b1 + 1) * 240, n});
    if (ende - start < 2400) return fehler("Sample too short or silent");

    // 2. pitch by YIN at up to three positions
    Kandidat best;
    // 30, 120 and 300 ms after the start. Short tones pull the later positions back towards the
    // end, but not before start.
    const long abst[3] = {1440, 5760, 14400};
    for (int i = 0; i < 3; ++i) {
        const long P = std::min(std::max(ende - 4000, start), start + abst[i]);
        if (P + 3250 > n) continue;
        // A dip below 0.05 is clear enough to skip the remaining positions.
        if (best.da && best.wert < 0.05) continue;
        const Kandidat k = yin(x, P);
        if (!best.da || k.wert < best.wert) best = k;
    }
    Ergebnis r;
    double f = kMitteC;
    r.tonGefunden = best.da && best.wert < 0.2 && best.hz >= 40 && best.hz <= 2000;
    if (r.tonGefunden) f = best.hz;

    // 3. fine pitch by the harmonic sum around the YIN pitch
    if (r.tonGefunden) {
        // The window spans five periods, but at least 1024 samples: 100 Hz gives 2400, 440 Hz
        // would give 546 and is raised. If it does not fit into the signal, the YIN pitch stands.
        const long q = std::min(std::max(ende - 8192, start), best.pos);
        const long L = std::clamp(long(std::ceil(240000.0 / f)), 1024L, 8192L);
        if (q + L <= n) {
            const int N = int(std::clamp(std::floor(21600.0 / f), 1.0, 10.0));
            // Scored by power, not magnitude: the window spans whole periods,
            // so at the true pitch every other harmonic sits on a zero of the
            // window's leakage, which grows linearly off it; summed as
            // magnitudes those slopes outweigh the flat main lobe and pull a
            // pure tone a third of a percent sharp.
            auto S = [&](double g) {
                double s = 0;
                for (int h = 1; h <= N; ++h) {
                    const double m = betrag(x, q, L, h * g);
                    s += m * m;
                }
                return s;
            };
            double g0 = f, s0 = -1;
            // Coarse search over 1.2 percent either way in steps of 0.1 percent, then 0.05 percent
            // either way in steps of 0.01. At 440 Hz that is 0.44 Hz and then 0.044 Hz per step.
            for (int d = -12; d <= 12; ++d) {
                const double g = f * (1 + 0.001 * d);
                const double s = S(g);
                if (s > s0) {
                    s0 = s;
                    g0 = g;
                }
            }
            // The centre is frozen here because g0 moves while the fine loop runs.
            const double grob = g0;
            for (int d = -5; d <= 5; ++d) {
                const double g = grob * (1 + 0.0001 * d);
                const double s = S(g);
                if (s > s0) {
                    s0 = s;
                    g0 = g;
                }
            }
            f = g0;
        }
    }
    const double f0 = f;
    r.f0 = f0;

    // 4. tracking every harmonic over the tone
    const long L = std::clamp(long(std::ceil(168000.0 / f0)), 384L, 16384L);
    const long verfuegbar = ende - start - L;
    if (verfuegbar <= 63) return fehler("Sample too short");
    const int H = int(std::clamp(std::floor(21600.0 / f0), 1.0, 64.0));
    // The hop is at least 5 ms and a quarter window, and long enough to keep the count to 401
    // frames or fewer.
    const long hop = std::max({240L, long(std::ceil(double(verfuegbar) / 400.0)), long(std::floor(L / 4.0 + 0.5))});
    const long rahmen = verfuegbar / hop + 1;
    // Time of a frame is the centre of its window, counted from start.
    auto zeit = [&](long j) { return (double(j * hop) + L / 2.0) / kFs; };
    const double tLetzt = zeit(rahmen - 1);
    std::vector<Huelle> hl(static_cast<size_t>(H));
    std::vector<double> m(static_cast<size_t>(rahmen));
    for (int h = 1; h <= H; ++h) {
        for (long j = 0; j < rahmen; ++j) m[size_t(j)] = betrag(x, start + j * hop, L, h * f0);
        Huelle& u = hl[size_t(h - 1)];
        u.spitze = *std::max_element(m.begin(), m.end());
        long j90 = 0;
        while (j90 < rahmen - 1 && !(m[size_t(j90)] >= 0.9 * u.spitze)) ++j90;
        const double t90 = zeit(j90);
        // Part of the window length is taken off because the window spreads the onset. With L =
        // 384 a peak in frame 0 gives 4 - 1.2 = 2.8 ms.
        u.atkT = std::clamp((t90 - 0.15 * L / kFs) * 1000, 2.0, 4000.0);
        const double rest = tLetzt - t90;
        // With under 60 ms left after the attack there is no decay to measure, and the defaults of
        // Huelle stay.
        if (rest < 0.06) continue;
        const double teiler = u.spitze > 0 ? u.spitze : 1;
        auto env = [&](double t) {
            // Inverse of zeit: L / 96000 is half a window in seconds. Times outside the frames are
            // held at the first or last one.
            const double pos = std::clamp((t - L / 96000.0) * kFs / double(hop), 0.0, double(rahmen - 1));
            const long i = std::min(long(pos), rahmen - 1);
            const long i2 = std::min(i + 1, rahmen - 1);
            const double a = pos - double(i);
            return (m[size_t(i)] + (m[size_t(i2)] - m[size_t(i)]) * a) / teiler;
        };
        u.d1T = std::clamp(0.2 * rest * 1000, 5.0, 10000.0);
        u.d1L = std::clamp(env(t90 + 0.2 * rest), 0.0, 1.0);
        u.d2T = std::clamp(0.8 * rest * 1000, 5.0, 10000.0);
        double s = 0;
        long zahl = 0;
        for (long i = 0;; ++i) {
            // The sustain level is the mean over the last 12 percent of the tone; 1e-9 keeps
            // rounding from dropping the final frame.
            const double t = t90 + 0.88 * rest + double(i * hop) / kFs;
            if (!(t <= tLetzt + 1e-9)) break;
            s += std::clamp(env(t), 0.0, 1.0);
            ++zahl;
        }
        u.sus = zahl > 0 ? s / double(zahl) : 1;
        u.atkL = 1;
    }

    // 5. the table
    double groesste = 0;
    for (const Huelle& u : hl) groesste = std::max(groesste, u.spitze);
    double energie = 0;
    for (int k = 0; k < 64; ++k) {
        double a = (k < H && groesste > 0) ? hl[size_t(k)].spitze / groesste : 0;
        // Partials more than about 54 dB below the strongest are written as silent and get the
        // stock envelope below.
        if (a < 0.002) a = 0;
        for (int b = 1; b <= 5; ++b) r.tabelle[64 * b + k] = a;
        // Row 0 falls off with the partial number: k = 8 keeps about 37 percent of the value in
        // rows 1 to 5.
        r.tabelle[k] = a * std::exp(-k / 8.0);
        double* t = r.tabelle;
        if (a > 0) {
            const Huelle& u = hl[size_t(k)];
            t[384 + k] = r4(u.atkT);
            t[448 + k] = r4(u.atkL);
            t[512 + k] = r4(u.d1T);
            t[576 + k] = r4(u.d1L);
            t[640 + k] = r4(u.d2T);
            t[704 + k] = r4(u.sus);
            ++r.hoerbar;
            const double mitte = (t[448 + k] + t[576 + k] + t[704 + k]) / 3;
            energie += a * a * mitte * mitte;
        } else {
            t[384 + k] = 10;
            t[448 + k] = 1;
            t[512 + k] = 200;
            t[576 + k] = 0.8;
            t[640 + k] = 800;
            t[704 + k] = 0.6;
        }
        t[768 + k] = 300;
    }
    for (int i = 832; i < 960; ++i) r.tabelle[i] = 1;
    r.oktave = int(std::clamp(std::floor(std::log2(f0 / kMitteC) + 0.5), -2.0, 2.0));
    // Louder tables get less gain: energie 1 gives 2.3 + 3.01 = 5.31 dB. The 1e-9 floor keeps the
    // logarithm finite for an empty table.
    const double g = std::floor((2.3 - 10 * std::log10(std::max(energie / 2, 1e-9))) * 100 + 0.5) / 100;
    r.gainDb = std::clamp(g, -36.0, 12.0);
    r.ok = true;
    // Must come after f0, tonGefunden and hoerbar are set, since text reads them.
    r.meldung = text(r);
    return r;
}

std::string text(const Ergebnis& e)
{
    if (e.tonGefunden)
        return noteName(e.f0) + " " + std::to_string(long(std::floor(e.f0 + 0.5))) + " Hz \xC2\xB7 " +
               std::to_string(e.hoerbar) + " harmonics";
    // The space after \xB7 also ends the hex escape; without it the C of C3 would be read as
    // another digit.
    return "No clear pitch \xC2\xB7 C3 \xC2\xB7 " + std::to_string(e.hoerbar) + " harm.";
}

} // namespace qivtarn::harlume::rs
