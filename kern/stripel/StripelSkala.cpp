/*
 * Builds a sorted list of note frequencies from the root, the steps and the period, then looks up
 * the rest in it. In scale mode the bands and the carrier take notes from the list; otherwise the
 * bands stay fixed and the carrier snaps only when following a key. The chord ratios come last, as
 * they start from the note nearest the final carrier.
 */
#include "StripelSkala.h"
#include "StripelTabellen.h"

#include <algorithm>
#include <cmath>

namespace qivtarn::stripel {
namespace {

constexpr int kMaxKandidaten = 17 * 64;

struct Liste {
    double f[kMaxKandidaten];
    int n = 0;

    // The candidate closest on a log scale; the lower one on a tie.
    int naechster(double ziel) const
    {
        int best = 0;
        double d = 1e300;
        for (int i = 0; i < n; ++i) {
            const double di = std::fabs(std::log(f[i] / ziel));
            if (di < d) {
                d = di;
                best = i;
            }
        }
        return best;
    }
};

} // namespace

void berechneTabelle(const SkalaEingang& e, SkalaTabelle& t)
{
    for (int b = 0; b < 10; ++b) t.analyse[b] = t.syntheseBasis[b] = kBand[b];
    double c = std::clamp(e.traeger, 0.5, 2000.0);
    t.shift = e.shiftHalbtoene / 12.0;

    const double basis = 440.0 * std::exp2((e.grundNote - 69.0) / 12.0 + e.stimmung / 1200.0);
    Liste k; // on the stack: at most 1088 doubles
    const int nStufen = std::clamp(e.anzahl, 0, 64);
    for (int p = -8; p <= 8; ++p)
        for (int s = 0; s < nStufen; ++s) k.f[k.n++] = basis * std::exp2((e.stufen[s] + p * e.periode) / 1200.0);
    if (k.n == 0) k.f[k.n++] = basis; // never empty, so every lookup has an answer
    std::sort(k.f, k.f + k.n);
    const int last = k.n - 1;
    t.kandidaten = k.n;

    if (e.skalenModus) {
        const int versatz = int(std::floor(e.stufeVersatz + 0.5));
        int vorher = -1;
        for (int b = 0; b < 10; ++b) {
            // A band takes at least the next index after the band before it. With one note per
            // octave and a root of 130.81 Hz, 230 takes 261.63 and 320, nearest to the same note,
            // moves on to 523.25. Past the end, the clamps repeat the top note.
            const int i = std::max(vorher + 1, k.naechster(kBand[b]));
            t.analyse[b] = k.f[std::min(i, last)];
            t.syntheseBasis[b] = k.f[std::clamp(i + versatz, 0, last)];
            vorher = i;
        }
        t.shift = 0;
        c = k.f[k.naechster(c)];
    } else if (e.folgt) {
        c = k.f[k.naechster(c)];
    }

    const int r = k.naechster(c);
    const double a = k.f[r];
    // Aims midway between minor and major third so that the scale decides: on the root of a major
    // scale the chord gets 400, 700 and 1100 cents.
    const int i3 = std::max(r + 1, k.naechster(a * std::exp2(3.5 / 12.0)));
    const int i5 = std::max(i3 + 1, k.naechster(a * std::exp2(7.0 / 12.0)));
    const int i7 = std::max(i5 + 1, k.naechster(a * std::exp2(10.5 / 12.0)));
    t.terz = k.f[std::min(i3, last)] / a;
    t.quinte = k.f[std::min(i5, last)] / a;
    t.septime = k.f[std::min(i7, last)] / a;
    t.traeger = c;

    for (int b = 0; b < 10; ++b)
        t.syntheseAnzeige[b] = e.skalenModus ? t.syntheseBasis[b] : std::exp2(t.shift) * t.analyse[b];
}

} // namespace qivtarn::stripel
