// Queries of an open index: drum roles by level and tempo, tonal roles by their
// pitch-class histogram against a template of the target scale (a coarse pass
// over every candidate, a fine one over the best 300), pitched one-shots by
// moving their fundamental onto the nearest step.
#include "SampleIndex.h"
#include "SampleIndexIntern.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

namespace qivvst::ohr {

namespace {

// Scale degrees in cents above the root. passtTon and nameBonus read mode 1 as NAME_DUR and mode 2
// as NAME_MOLL. The root has to stay first, because nameBonus counts index 0 double.
const double NAME_DUR[7] = {0, 200, 400, 500, 700, 900, 1100};
const double NAME_MOLL[7] = {0, 200, 300, 500, 700, 800, 1000};
// Stands in for a scale when a key has a root but no mode 1 or 2, so nameBonus compares the root
// alone.
const double eins[1] = {0};

constexpr size_t kMaxTreffer = 64;
// How many histogram candidates get past the coarse pass of tonal. Ties at the last place can let
// a few more through.
constexpr size_t kVorauswahl = 300;

// Folds a value in cents into 0 up to but not including 1200, also for negative input.
double mod1200(double x)
{
    // Most values lie within one period of the range; these subtractions are
    // exact, as fmod is, so the fast path gives the same value.
    if (x >= 0.0 && x < 1200.0)
        return x;
    if (x >= 1200.0 && x < 2400.0)
        return x - 1200.0;
    // A tiny negative x plus 1200 can round to exactly 1200, which is outside the range, so that
    // case becomes 0.
    if (x >= -1200.0 && x < 0.0) {
        const double m = x + 1200.0;
        return m >= 1200.0 ? 0.0 : m;
    }
    double m = std::fmod(x, 1200.0);
    if (m < 0.0)
        m += 1200.0;
    // The same rounding can happen after the correction of a negative remainder.
    if (m >= 1200.0)
        m -= 1200.0;
    return m;
}

// Shortest way round the octave circle, 0 to 600 cents. For 1190 and 10 the sum 1780 folds to 580,
// which is 20 away from 600.
double abstand(double a, double b) { return std::abs(mod1200(a - b + 600.0) - 600.0); }

// The same distance for two pitch classes already in 0..1200, without fmod
// (which is exact, so both give the same value): this runs for every candidate.
bool trifft(double a, double b)
{
    // With both inputs in 0..1200 the sum lies between -600 and 1800, so one correction is enough.
    // Inputs that were not folded by mod1200 first would give wrong distances.
    double d = a - b + 600.0;
    if (d < 0.0)
        d += 1200.0;
    else if (d >= 1200.0)
        d -= 1200.0;
    // Two pitch classes count as the same up to and including 35 cents apart.
    return std::abs(d - 600.0) <= 35.0;
}

// NaN fails both comparisons and comes back unchanged, so callers that may hold one must test for
// it first, as tonal does for maxHalbtoene.
double klemme(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Half away from zero, as std::round does.
double runde(double v) { return std::round(v); }

// Periods within half a cent of 1200 count as octaves. The key tests and the single shared
// template apply only to those.
bool oktave(double periode) { return std::abs(periode - 1200.0) <= 0.5; }

// By score, descending and stable, keeping the first 64: only those are ordered,
// with the list position deciding ties.
void sortiere(std::vector<Treffer>& t)
{
    if (t.size() <= kMaxTreffer) {
        std::stable_sort(t.begin(), t.end(), [](const Treffer& a, const Treffer& b) { return a.punkte > b.punkte; });
        return;
    }
    // Positions are sorted instead of hits because partial_sort is not stable; comparing the
    // position on equal scores restores the input order.
    std::vector<uint32_t> pos(t.size());
    for (size_t k = 0; k < pos.size(); ++k)
        pos[k] = static_cast<uint32_t>(k);
    std::partial_sort(pos.begin(), pos.begin() + kMaxTreffer, pos.end(), [&t](uint32_t a, uint32_t b) {
        return t[a].punkte > t[b].punkte || (t[a].punkte == t[b].punkte && a < b);
    });
    std::vector<Treffer> beste(kMaxTreffer);
    for (size_t k = 0; k < kMaxTreffer; ++k)
        beste[k] = t[pos[k]];
    t.swap(beste);
}

} // namespace

// A tempo that is not finite becomes 0, which the scoring reads as "no tempo given". The target's
// pitch classes are folded once here for the key tests, so root 2 with a step of 700 gives 900.
// They stay empty for a missing or invalid target.
Rechner::Rechner(const Index& idx, const Ziel* z, double tmp, const Regler& r)
    : index(idx), ziel(z), tempo(std::isfinite(tmp) ? tmp : 0.0), regler(r)
{
    if (ziel != nullptr && zielGueltig())
        for (double stufe : ziel->stufen)
            zielTonklassen.push_back(mod1200(ziel->grundton * 100.0 + stufe));
}

// Accepts an empty step list, so tonal tests for that separately.
bool Rechner::zielGueltig() const
{
    // The band and fundamental formulas divide by the period.
    if (ziel == nullptr || !std::isfinite(ziel->periode) || !(ziel->periode > 0.0) || !std::isfinite(ziel->grundton))
        return false;
    for (double s : ziel->stufen)
        if (!std::isfinite(s))
            return false;
    return true;
}

// The amount taken off a score for a tempo mismatch: 0 without a query tempo, 0.05 when the sample
// has none, 0.2 when it does not fit. Half and double tempo count as fitting: at 120 bpm and 4
// percent, 57.6 to 62.4, 115.2 to 124.8 and 230.4 to 249.6 all pass.
double Rechner::tempoStrafe(int i) const
{
    if (tempo <= 0.0)
        return 0.0;
    const double t = tempoVon(index.satz(i));
    if (t <= 0.0)
        return 0.05;
    const double tol = regler.tempoToleranz / 100.0;
    if (std::abs(t / (2.0 * tempo) - 1.0) <= tol || std::abs(t / tempo - 1.0) <= tol
        || std::abs(2.0 * t / tempo - 1.0) <= tol)
        return 0.0;
    return 0.2;
}

// Scores drum candidates without looking at the target. A sample at 126 bpm against 120, peaking
// at -3 dBFS, gets 0.45 + 0.225 + 0.2, loses 0.1 for missing the 4 percent tolerance and ends at
// 0.775 plus the jitter.
std::vector<Treffer> Rechner::schlag(const std::vector<int32_t>& kandidaten) const
{
    std::vector<Treffer> aus;
    aus.reserve(kandidaten.size());
    const double a = tempo;
    for (int32_t i : kandidaten) {
        const uint8_t* s = index.satz(i);
        const double spitze = spitzeVon(s);
        const double t = tempoVon(s);
        // Best at a peak of -3 dBFS, falling evenly to 0 at 30 dB away on either side; -18 gives
        // 0.5.
        const double pegel = klemme(1.0 - std::abs(spitze + 3.0) / 30.0, 0.0, 1.0);
        // Neutral value for when the query or the sample has no tempo.
        double passung = 0.5;
        if (a > 0.0 && t > 0.0) {
            const double m = std::min({std::abs(2.0 * t / a - 1.0), std::abs(t / a - 1.0),
                                       std::min(std::abs(t / (2.0 * a) - 1.0), 9.0)});
            // Reaches 0 at a deviation of 20 percent from the nearest of half, equal and double
            // tempo.
            passung = klemme(1.0 - m / 0.2, 0.0, 1.0);
        }
        // Spreads otherwise equal samples by up to 0.05. The hash depends only on the entry
        // number, so the same query gives the same ranking each time; the unsigned multiplications
        // are meant to wrap.
        uint32_t h = static_cast<uint32_t>(i) * 0x9E3779B1u;
        h ^= h >> 15;
        h *= 0x85EBCA77u;
        h ^= h >> 13;
        const double zitter = static_cast<double>(h) / 4294967296.0 * 0.05;
        const double punkte = klemme(0.45 + 0.3 * passung + 0.2 * pegel + zitter - 0.5 * tempoStrafe(i), 0.0, 1.0);
        aus.push_back(Treffer{i, static_cast<float>(punkte), 0.0f});
    }
    sortiere(aus);
    return aus;
}

// Tells whether the sample's key, moved by verschiebung cents, is compatible with the target
// scale. Whenever the test cannot be applied the answer is true, so a missing key, another source
// than audio or file name, or a period that is not an octave does not exclude a sample.
bool Rechner::passtTon(int i, double verschiebung) const
{
    if (index.version < 2 || gelockert || !index.tonartNutzbar[static_cast<size_t>(i)])
        return true;
    const uint8_t q = index.quelle[static_cast<size_t>(i)];
    const uint8_t* s = index.satz(i);
    const int ton = s[feld::ton], modus = s[feld::tmodus];
    if ((q != 1 && q != 2) || ton >= 12 || (modus != 1 && modus != 2) || ziel == nullptr || !oktave(ziel->periode))
        return true;
    if (zielTonklassen.empty())
        return true;
    const double* stufen = modus == 1 ? NAME_DUR : NAME_MOLL;
    double grad[7];
    // Root 9 moved up by 300 cents puts its first degree at 1200, which folds to 0.
    for (int k = 0; k < 7; ++k)
        grad[k] = mod1200(stufen[k] + verschiebung + ton * 100.0);
    // First direction: each degree of the key has a target step within tolerance, so the target
    // may hold extra steps.
    bool alleGrade = true;
    for (double g : grad) {
        bool da = false;
        for (double z : zielTonklassen)
            da = da || trifft(g, z);
        if (!da) {
            alleGrade = false;
            break;
        }
    }
    if (alleGrade)
        return true;
    // A target inside the key (a pentatonic scale in its major key) passes too.
    for (double z : zielTonklassen) {
        bool da = false;
        for (double g : grad)
            da = da || trifft(g, z);
        if (!da)
            return false;
    }
    return true;
}

// Returns a bonus of at most 0.08 for the share of the key's degrees that the shifted sample has
// in the target. An entry without a file-name key gets none, even if an audio key is known.
double Rechner::nameBonus(int i, double verschiebung) const
{
    const uint8_t* s = index.satz(i);
    if (s[feld::nkey] >= 12 || regler.mitNamen < 1 || ziel == nullptr || !oktave(ziel->periode))
        return 0.0;
    // nmode packs two values: the mode in bits 0 and 1, a hint in bits 2 and 3. Hint 2 cancels the
    // bonus, and hint 1 gives it full weight instead of 0.7.
    int grund = s[feld::nkey], modus = s[feld::nmode] & 3, hinweis = (s[feld::nmode] >> 2) & 3;
    double sicher = 1.0;
    // A usable key from the audio replaces the one from the file name and is weighted by its
    // confidence, scaled from 0..255 to 0..1.
    if (index.version >= 2 && index.quelle[static_cast<size_t>(i)] == 1 && index.tonartNutzbar[static_cast<size_t>(i)]) {
        grund = s[feld::ton];
        modus = s[feld::tmodus];
        hinweis = 0;
        sicher = s[feld::tkonf] / 255.0;
    }
    if (grund > 11 || hinweis == 2)
        return 0.0;
    const double* grade = modus == 1 ? NAME_DUR : (modus == 2 ? NAME_MOLL : eins);
    const int anzahl = (modus == 1 || modus == 2) ? 7 : 1;
    // The highest count that can be reached: 2 for the root plus 6 other degrees, or 2 for the
    // root alone. A full match therefore gives 1.
    const double teiler = (modus == 1 || modus == 2) ? 8.0 : 2.0;
    int treffer = 0;
    for (int k = 0; k < anzahl; ++k) {
        const double g = mod1200(grade[k] + verschiebung + grund * 100.0);
        bool da = false;
        for (double z : zielTonklassen)
            da = da || trifft(g, z);
        if (da)
            treffer += k == 0 ? 2 : 1;
    }
    // A major key from the file name with all degrees matched and hint 0 gives 8 / 8 * 0.08 * 0.7
    // = 0.056.
    return treffer / teiler * 0.08 * sicher * std::min(1, regler.mitNamen) * (modus == 0 ? 0.5 : 1.0)
           * (hinweis == 1 ? 1.0 : 0.7);
}

// Fits a sample with a measured fundamental by the smallest move onto a target step in any period.
// A fundamental of 60.4 with a step on C moves by -40 cents; with a limit of 100 and a spread of
// 10 it scores 1 - 0.24 - 0.01 = 0.75 before the bonus. Needs a valid target, since it divides by
// the period.
bool Rechner::direkt(int i, bool nurGrundton, double grenze, Treffer& treffer) const
{
    const uint8_t* s = index.satz(i);
    const double v = static_cast<double>(f0Von(s)) * 100.0;
    const double periode = ziel->periode;
    // Root-only roles use the first step, which relies on the root being first in stufen.
    const size_t stufen = nurGrundton ? std::min<size_t>(1, ziel->stufen.size()) : ziel->stufen.size();
    double besteH = 0.0;
    bool gefunden = false;
    for (size_t k = 0; k < stufen; ++k) {
        const double T = ziel->stufen[k] + ziel->grundton * 100.0;
        const double F = runde((v - T) / periode);
        // Counted in ints: a huge pitch from a damaged record makes F + 1 == F.
        for (int d = -1; d <= 1; ++d) {
            const double H = (F + d) * periode + T - v;
            if (!gefunden || std::abs(H) < std::abs(besteH)) {
                besteH = H;
                gefunden = true;
            }
        }
    }
    // The negated comparison also rejects a NaN shift, and the small slack keeps a shift exactly
    // at the limit from failing by rounding.
    if (!gefunden || !(std::abs(besteH) <= grenze + 1e-6) || !passtTon(i, besteH))
        return false;
    const double stab = stabVon(s);
    // An unmeasured spread is stored as 999 and counts as a middling 50 cents.
    const double u = stab < 900.0 ? stab : 50.0;
    // The divisor is at least 1 so that a limit of 0 does not divide by zero.
    const double punkte = klemme(1.0 - 0.6 * std::abs(besteH) / std::max(1.0, grenze) - 0.1 * std::min(u, 100.0) / 100.0
                                     + nameBonus(i, besteH),
                                 0.0, 1.0);
    treffer = Treffer{i, static_cast<float>(punkte), static_cast<float>(runde(besteH * 100.0) / 100.0)};
    return true;
}

// Draws the target as a curve over the 1200 cents of the histogram: a bump at each step, negative
// values between them. The coarse table is averaged from the fine one, so both passes of tonal
// judge by the same curve.
void Rechner::baue(Schab& schab, double lage) const
{
    const double periode = ziel->periode;
    const auto& stufen = ziel->stufen;
    std::vector<double> gewicht(stufen.size());
    double groesstes = 0.0;
    for (size_t k = 0; k < stufen.size(); ++k) {
        // After division by the largest weight the root counts 1, a step within 30 cents of a pure
        // fifth 0.896 and others 0.8.
        gewicht[k] = k == 0 ? 1.25 : (std::abs(mod1200(stufen[k]) - 702.0) < 30.0 ? 1.12 : 1.0);
        groesstes = std::max(groesstes, gewicht[k]);
    }
    std::vector<std::pair<double, double>> punkte; // position, weight
    if (oktave(periode)) {
        for (size_t k = 0; k < stufen.size(); ++k)
            punkte.emplace_back(mod1200(ziel->grundton * 100.0 + stufen[k]), gewicht[k] / groesstes);
    } else {
        // Without an octave period the steps fall on different pitch classes in each register.
        // Only the repetitions within 1.5 periods of the centre of the sample's half-period band
        // are folded in.
        const double mitte = (std::floor(lage * 100.0 / (periode / 2.0)) + 0.5) * periode / 2.0;
        for (size_t k = 0; k < stufen.size(); ++k)
            for (int j = -3; j <= 3; ++j) {
                const double A = j * periode + ziel->grundton * 100.0 + stufen[k];
                if (std::abs(A - mitte) <= 1.5 * periode)
                    punkte.emplace_back(mod1200(A), gewicht[k] / groesstes);
            }
    }
    float fein[240];
    for (int b = 0; b < 240; ++b) {
        double summe = 0.0;
        for (const auto& [pos, w] : punkte) {
            const double d = abstand(5.0 * b, pos);
            if (d < 60.0)
                summe += w * std::exp(-0.5 * (d / 15.0) * (d / 15.0));
        }
        const double v = std::min(summe, 1.0);
        // With strafe 0.5 a bin on the root is worth 1 and a bin far from all steps -0.5, so
        // energy outside the scale lowers the score.
        fein[b] = static_cast<float>(v - regler.strafe * (1.0 - v));
    }
    // Three copies in a row let tonal read the table at an offset of up to 240 bins either way
    // without wrapping the index.
    for (int kopie = 0; kopie < 3; ++kopie)
        std::copy(fein, fein + 240, schab.fein + 240 * kopie);
    for (int k = 0; k < 24; ++k) {
        double summe = 0.0;
        // Centres coarse bin k on 50 * k cents. Bin 0 covers fine bins -5 to 4, and the added 240
        // wraps the negative ones to the end.
        for (int b = 10 * k - 5; b <= 10 * k + 4; ++b)
            summe += fein[(b + 240) % 240];
        const auto mittel = static_cast<float>(summe / 10.0);
        for (int kopie = 0; kopie < 3; ++kopie)
            schab.grob[24 * kopie + k] = mittel;
    }
}

// Returns the template for entry i, building it on first use. An octave target needs only one;
// otherwise there is one per half period of register. With a period of 1902 and register 60, 6000
// / 951 gives band 6.
const Rechner::Schab& Rechner::schablone(int i)
{
    const double periode = ziel->periode;
    int64_t band = 0;
    double lage = 60.0;
    if (!oktave(periode)) {
        // Clamped before the conversion: a tiny period or a huge register would not fit.
        const double b = klemme(std::floor(lageVon(index.satz(i)) * 100.0 / (periode / 2.0)), -1e9, 1e9);
        band = static_cast<int64_t>(b);
        lage = periode / 2.0 * (b + 0.5) / 100.0;
    }
    auto it = schablonen.find(band);
    if (it == schablonen.end()) {
        it = schablonen.emplace(band, Schab{}).first;
        baue(it->second, lage);
    }
    return it->second;
}

// Ranks tonal candidates in two ways: one-shots with a fundamental go through direkt, the rest
// through a coarse and then a fine comparison of histogram and template. Both kinds of hit share
// one list, a register penalty and the final sort.
std::vector<Treffer> Rechner::tonal(int rolle, const std::vector<int32_t>& kandidaten)
{
    if (ziel == nullptr || ziel->stufen.empty() || !zielGueltig())
        return {};
    // NaN is caught here because klemme would pass it on to the conversions to int below.
    const double mh = std::isnan(regler.maxHalbtoene) ? 0.0 : klemme(regler.maxHalbtoene, 0.0, 12.0);
    const double grenze = mh * 100.0;
    const bool nurGrundton = rolle == 0 || rolle == 5;

    std::vector<Treffer> direktTreffer, feinTreffer;
    std::vector<int32_t> liste;
    for (int32_t i : kandidaten) {
        const uint8_t* s = index.satz(i);
        if (s[feld::klasse] == 1 && f0Von(s) > 0.0f) {
            Treffer t;
            if (direkt(i, nurGrundton, grenze, t))
                direktTreffer.push_back(t);
        } else {
            liste.push_back(i);
        }
    }

    // Coarse pass over every histogram candidate.
    const Schab* oktavSchab = oktave(ziel->periode) && !liste.empty() ? &schablone(liste.front()) : nullptr;
    // Coarse shifts in steps of 50 cents: a limit of one semitone gives -2 to 2. More than 24
    // would read past the three copies in the template.
    const int n = std::min(static_cast<int>(std::floor(grenze / 50.0)), 24);
    std::vector<double> grobPunkte(liste.size());
    std::vector<int> grobVers(liste.size());
    for (size_t e = 0; e < liste.size(); ++e) {
        const int32_t i = liste[e];
        const Schab& sch = oktavSchab != nullptr ? *oktavSchab : schablone(i);
        float grob[24];
        std::memcpy(grob, index.satz(i) + feld::grob, sizeof grob);
        double beste = -9.0;
        int besteS = 0;
        for (int sv = -n; sv <= n; ++sv) {
            // Moving the template pointer by sv compares sample bin k with template bin k + sv,
            // which is the sample transposed up by sv bins.
            const float* t = sch.grob + 24 + sv;
            // Four partial sums: the dot product is the cost of the whole query.
            double a0 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;
            for (int k = 0; k < 24; k += 4) {
                a0 += static_cast<double>(grob[k]) * t[k];
                a1 += static_cast<double>(grob[k + 1]) * t[k + 1];
                a2 += static_cast<double>(grob[k + 2]) * t[k + 2];
                a3 += static_cast<double>(grob[k + 3]) * t[k + 3];
            }
            // The cost of 0.015 per 50 cents equals the fine pass's 0.0015 per 5 cents, so both
            // prefer small shifts equally.
            const double p = (a0 + a1) + (a2 + a3) - 0.015 * std::abs(sv);
            if (p > beste) {
                beste = p;
                besteS = sv;
            }
        }
        grobVers[e] = besteS;
        // -99 marks a candidate in an incompatible key, far below any real score.
        grobPunkte[e] = passtTon(i, 50.0 * besteS) ? beste - tempoStrafe(i) : -99.0;
    }

    // Preselection: the best 300, ties at the 300th included.
    double schwelle = -std::numeric_limits<double>::infinity();
    if (liste.size() > kVorauswahl) {
        std::vector<double> kopie = grobPunkte;
        std::nth_element(kopie.begin(), kopie.begin() + (kVorauswahl - 1), kopie.end(), std::greater<double>());
        schwelle = kopie[kVorauswahl - 1];
    }

    // Fine pass.
    const int feinGrenze = static_cast<int>(std::floor(grenze / 5.0));
    for (size_t e = 0; e < liste.size(); ++e) {
        // The second test is needed when fewer than 300 candidates passed the key test, because
        // the threshold itself is then -99 or unset.
        if (!(grobPunkte[e] >= schwelle && grobPunkte[e] > -50.0))
            continue;
        const int32_t i = liste[e];
        const uint8_t* hist = index.satz(i) + feld::hist;
        int q = 0;
        for (int k = 0; k < 240; ++k)
            q += hist[k];
        // Scales the histogram to a sum of 1, comparable with the template. An empty one gets
        // weight 0 instead of a division by zero.
        const double gewicht = q > 0 ? 1.0 / q : 0.0;
        const Schab& sch = schablone(i);
        double beste = -9.0;
        int besteJ = 0;
        bool erlaubt = false;
        // Searches 25 cents around the coarse result in 5-cent steps. A coarse shift of 2 gives 15
        // to 25, cut to 15 to 20 when the limit is 100 cents.
        for (int j = 10 * grobVers[e] - 5; j <= 10 * grobVers[e] + 5; ++j) {
            if (std::abs(j) > feinGrenze)
                continue;
            erlaubt = true;
            const float* t = sch.fein + 240 + j;
            double summe = 0.0;
            for (int k = 0; k < 240; ++k)
                summe += hist[k] * static_cast<double>(t[k]);
            const double p = summe * gewicht - 0.0015 * std::abs(j);
            if (p > beste) {
                beste = p;
                besteJ = j;
            }
        }
        if (!erlaubt)
            continue;
        const double E = 5.0 * besteJ;
        // Tested again because the fine shift can differ from the coarse one enough to cross the
        // 35-cent tolerance.
        if (!passtTon(i, E))
            continue;
        const double p = klemme(beste - tempoStrafe(i) + nameBonus(i, E), 0.0, 1.0);
        feinTreffer.push_back(Treffer{i, static_cast<float>(p), static_cast<float>(E)});
    }

    std::vector<Treffer> alle = std::move(direktTreffer);
    alle.insert(alle.end(), feinTreffer.begin(), feinTreffer.end());
    // Highest register a role takes without loss. In role 1 a sample at 74 moved up 100 cents lies
    // 3 semitones above 72 and loses 0.09. A register of 0, meaning none, cannot reach a limit
    // even with the largest shift.
    double grenzLage = 0.0;
    switch (rolle) {
    case 1: grenzLage = 72.0; break;
    case 2: grenzLage = 76.0; break;
    case 4: grenzLage = 76.0; break;
    case 5: grenzLage = 67.0; break;
    default: break;
    }
    if (grenzLage > 0.0)
        for (auto& t : alle) {
            const double oben = lageVon(index.satz(t.eintrag)) + t.cents / 100.0;
            if (oben > grenzLage)
                t.punkte = static_cast<float>(std::max(0.0, t.punkte - 0.03 * (oben - grenzLage)));
        }
    sortiere(alle);
    return alle;
}

// Filters the role's candidates by usable key, unless the caller turned that off or the index is
// version 1, and passes them to schlag or tonal.
std::vector<Treffer> Index::rangliste(int rolle, const Ziel* ziel, double tempo, const Regler& regler) const
{
    if (rolle < 0 || rolle >= kRollen)
        return {};
    Rechner r(*this, ziel, tempo, regler);
    const auto& alle = kandidaten[static_cast<size_t>(rolle)];
    if (nichtTonal(rolle))
        return r.schlag(alle);
    std::vector<int32_t> kand;
    if (regler.ohneTonartFilter <= 0 && version >= 2) {
        kand.reserve(alle.size());
        for (int32_t i : alle)
            if (tonartNutzbar[static_cast<size_t>(i)])
                kand.push_back(i);
    } else {
        kand = alle;
    }
    auto ergebnis = r.tonal(rolle, kand);
    // If nothing was found, a second run skips the key test, so a role is not left empty just
    // because no sample's key fits. The transposition limit still holds.
    if (ergebnis.empty() && ziel != nullptr && !ziel->stufen.empty() && !kand.empty()) {
        r.gelockert = true;
        ergebnis = r.tonal(rolle, kand);
    }
    return ergebnis;
}

// Runs tonal with this entry as its only candidate. Fixed settings make the result independent of
// the caller's query settings, and tempo 0 switches the tempo penalty off. cents is left untouched
// when the result is false.
bool Index::verschiebung(int i, int rolle, const Ziel& ziel, double& cents) const
{
    if (i < 0 || i >= anzahl || rolle < 0 || rolle >= kRollen || nichtTonal(rolle) || ziel.stufen.empty()
        || (version >= 2 && !tonartNutzbar[static_cast<size_t>(i)]))
        return false;
    Regler fest;
    fest.strafe = 0.5;
    fest.maxHalbtoene = 12.0;
    fest.tempoToleranz = 4.0;
    fest.mitNamen = 1;
    fest.ohneTonartFilter = 0;
    Rechner r(*this, &ziel, 0.0, fest);
    // Skips the key test, as the second run of rangliste does.
    r.gelockert = true;
    const auto t = r.tonal(rolle, {i});
    if (t.empty())
        return false;
    cents = t.front().cents;
    return true;
}

Auswahl::Auswahl()
{
    uint32_t startwert = 0;
    bool gelesen = false;
    if (FILE* f = std::fopen("/dev/urandom", "rb")) {
        gelesen = std::fread(&startwert, sizeof startwert, 1, f) == 1;
        std::fclose(f);
    }
    // Used where the device file cannot be opened or yields fewer than four bytes.
    if (!gelesen)
        startwert = std::random_device{}();
    zufall.seed(startwert);
}

// The same start value gives the same sequence of random numbers, and zuletzt starts empty.
Auswahl::Auswahl(uint32_t startwert) : zufall(startwert) {}

} // namespace qivvst::ohr
