// The eight "Resynth" presets: additive tones synthesised here, each partial
// with its own envelope, analysed by the engine's resynthesis.
#include "Bau.h"

#include "HarlumeResyn.h"

#include <stdexcept>

namespace hlbau {
namespace {

// The presets fill this by position, so the order of the fields matters.
struct Teil {
    double n;     // harmonic number
    double amp;   // peak level
    double atk;   // linear rise, ms
    double tau;   // exponential fall toward sus, s (0: none)
    double sus;   // level the fall ends at, relative to the peak
};

// Sums sine partials that all start at phase zero, at 48000 samples per second; 4.5 s gives 216000
// samples. Levels are added without clipping, and a partial above 24 kHz would fold back, so n
// times f0 must stay below that.
std::vector<double> ton(double f0, double dauer, const std::vector<Teil>& teile)
{
    const long n = long(dauer * 48000);
    std::vector<double> x(size_t(n), 0.0);
    for (const Teil& p : teile) {
        const double w = 2 * kPi * p.n * f0 / 48000.0;
        const double a = p.atk * 48.0;
        for (long i = 0; i < n; ++i) {
            // The rise ends at 1 and the fall starts at 1, so the envelope has no jump. With an
            // attack of 0 the first branch is not taken, which avoids dividing by zero. With tau 0
            // the partial holds at 1 and sus is not read.
            double e;
            if (i < a)
                e = double(i) / a;
            else if (p.tau > 0)
                e = p.sus + (1 - p.sus) * std::exp(-(double(i) - a) / (p.tau * 48000));
            else
                e = 1;
            x[size_t(i)] += p.amp * e * std::sin(w * double(i));
        }
    }
    return x;
}

Preset ausErgebnis(const char* name, const char* text, const qivtarn::harlume::rs::Ergebnis& r)
{
    // Checked before the table is copied, so a failed analysis becomes an exception and not a
    // half-filled preset.
    if (!r.ok) throw std::runtime_error(std::string(name) + ": " + r.meldung);
    Preset p;
    p.name = name;
    p.kategorie = "Resynth";
    p.text = text;
    for (int i = 0; i < kTabelle; ++i) p.t[i] = r.tabelle[i];
    // Octave and gain pass through the range checks of set, so a result outside -2 to 2 or -36 to
    // 12 dB throws. Setting the gain also marks it as fixed.
    p.set("octave", r.oktave);
    p.set("gain", r.gainDb);
    return p;
}

Preset analysiert(const char* name, const char* text, double f0, const std::vector<Teil>& teile)
{
    return ausErgebnis(name, text, qivtarn::harlume::rs::analysiere(ton(f0, 4.5, teile)));
}

// The bell's strike is fitted: its partial levels are corrected until the
// analysis reads the intended spectrum.
Preset glocke()
{
    const std::vector<double> n = {1, 2, 3, 4, 5, 6, 8, 10, 12};
    const std::vector<double> ziel = {1, 0.7998, 0.55, 0.5987, 0.3496, 0.2986, 0.2183, 0.12, 0.07};
    std::vector<Teil> t;
    // Higher partials ring shorter: the decay constant is 2.8 s for harmonic 1 and about 0.49 s
    // for harmonic 12. The lists n and ziel are read in step and need equal lengths.
    for (size_t i = 0; i < n.size(); ++i) t.push_back({n[i], 0.3 * ziel[i], 1, 2.8 / std::pow(n[i], 0.7), 0});
    const double f0 = 1046.5022612023945;
    qivtarn::harlume::rs::Ergebnis r;
    // Each round synthesises, measures and rescales. The table kept after the loop is the fourth
    // measurement, taken with levels corrected three times.
    for (int runde = 0; runde < 4; ++runde) {
        r = qivtarn::harlume::rs::analysiere(ton(f0, 4.5, t));
        if (!r.ok) throw std::runtime_error("Resyn Bell: " + r.meldung);
        for (size_t i = 0; i < n.size(); ++i) {
            // 64 is the start of the LOUD block, so harmonic 8 is read at index 71.
            const double gemessen = r.tabelle[64 + int(n[i]) - 1];
            // A partial aimed at 0.55 but measured at 0.5 is raised by the factor 1.1. One
            // measured as zero keeps its level, since the ratio would be infinite.
            if (gemessen > 0) t[i].amp *= ziel[i] / gemessen;
        }
    }
    Preset p = ausErgebnis(
        "Resyn Bell",
        "Bell resynthesised from a generated signal: nine partials, each ringing for its own time, highs first to go.",
        r);
    p.set("velsens", 0.6);
    p.set("spread", 0.5);
    return p;
}

} // namespace

// Each preset is analysed first and then adjusted with set, because ausErgebnis starts from a
// fresh Preset. An exception from one analysis ends the whole list.
std::vector<Preset> resynPresets()
{
    std::vector<Preset> v;
    v.push_back(glocke());

    {
        std::vector<Teil> t = {{1, 0.5, 0.5, 1.6, 0},  {2, 0.15, 0.5, 1.2, 0}, {3, 0.35, 0.5, 1.0, 0},
                               {4, 0.12, 0.5, 0.8, 0}, {5, 0.3, 0.5, 0.7, 0},  {7, 0.18, 0.5, 0.5, 0},
                               {9, 0.12, 0.5, 0.35, 0}, {11, 0.06, 0.5, 0.25, 0}};
        Preset p = analysiert("Resyn Chime",
                              "A struck chime resynthesised: odd partials ring bright and fall away in a second or two.",
                              1396.9129257320155, t);
        p.set("spread", 0.6);
        p.set("arel", 800);
        v.push_back(p);
    }
    {
        const std::vector<double> lv = {1, 0.7, 0.5, 0.45, 0.3, 0.25, 0.15, 0.2, 0.1, 0.08, 0.06, 0.07, 0.04, 0.03, 0.02, 0.03};
        std::vector<Teil> t;
        // The attack shrinks by 4 ms per harmonic, from 90 ms down to 30 ms at the sixteenth; a
        // longer list must keep it positive.
        for (size_t i = 0; i < lv.size(); ++i) t.push_back({double(i + 1), 0.25 * lv[i], 90.0 - 4.0 * double(i), 0, 1});
        Preset p = analysiert("Resyn Pipe Organ",
                              "A principal pipe resynthesised: steady harmonics, the upper ones speak a little first.",
                              130.8127826502993, t);
        p.set("aatk", 20);
        p.set("arel", 250);
        p.set("spread", 0.4);
        v.push_back(p);
    }
    {
        std::vector<Teil> t;
        for (int h = 1; h <= 40; ++h) {
            const double f = 220.0 * h;
            auto b = [f](double c, double bw) { return std::exp(-0.5 * std::pow((f - c) / bw, 2)); };
            // Levels follow the real frequency of each partial: harmonic 3 lies at 660 Hz, near
            // the 750 Hz peak, and gets about 0.91 before the square root. The 0.05 keeps partials
            // between the peaks from vanishing.
            const double a = 0.05 + b(750, 160) + 0.8 * b(1200, 180) + 0.35 * b(2600, 260) + 0.2 * b(3400, 300);
            t.push_back({double(h), 0.12 * a / std::sqrt(double(h)), 120.0 + 3 * h, 1.5, 0.85});
        }
        Preset p = analysiert("Resyn Aah Voice",
                              "A sung aah resynthesised: the vowel's formants are fixed in the partial levels.", 220, t);
        p.set("drift", 5);
        p.set("aatk", 60);
        p.set("arel", 500);
        v.push_back(p);
    }
    {
        std::vector<Teil> t;
        for (int h = 1; h <= 50; ++h) {
            // The body factor stays between 0.5 and 1.5, so no partial is lost or turned negative.
            const double body = 1 + 0.5 * std::sin(h * 0.9);
            t.push_back({double(h), 0.3 * body / h, 180.0 + 6 * h, 2.0, 0.8});
        }
        Preset p = analysiert("Resyn Strings",
                              "A bowed section tone resynthesised: a bright saw-like spectrum with a bumpy body, slow to bloom.",
                              195.99771799087463, t);
        p.set("drift", 8);
        p.set("spread", 0.8);
        p.set("aatk", 80);
        p.set("arel", 600);
        v.push_back(p);
    }
    {
        std::vector<Teil> t;
        for (int h = 1; h <= 30; ++h) {
            const double f = 233.08 * h;
            const double a = std::pow(double(h), -0.6) * (0.4 + std::exp(-0.5 * std::pow((f - 1300) / 700, 2)));
            // The attack grows from 49 ms at harmonic 1 to 310 ms at harmonic 30, which is what
            // opens the tone.
            t.push_back({double(h), 0.2 * a, 40.0 + 9 * h, 0.6, 0.75});
        }
        Preset p = analysiert("Resyn Brass",
                              "A horn blast resynthesised: the upper harmonics come in late, so every note opens up.",
                              233.08188075904496, t);
        p.set("arel", 200);
        p.set("velsens", 0.8);
        v.push_back(p);
    }
    {
        std::vector<Teil> t;
        for (int h = 1; h <= 24; ++h) {
            const double a = (h & 1) ? 1.0 / h : 0.35 / h;
            // Attacks run from 740 ms to 1660 ms, so the low partials are at full level well
            // before the high ones.
            t.push_back({double(h), 0.3 * a, 700.0 + 40 * h, 3.0, 0.6});
        }
        Preset p = analysiert("Resyn Pad",
                              "A soft synth pad resynthesised: hollow odd-heavy partials swelling in over a second.",
                              261.6255653005986, t);
        p.set("drift", 10);
        p.set("spread", 0.9);
        p.set("aatk", 300);
        p.set("arel", 1500);
        v.push_back(p);
    }
    {
        // With tau 0 these partials hold their peak level to the end of the signal.
        std::vector<Teil> t = {{1, 0.5, 70, 0, 1}, {2, 0.14, 90, 0, 1}, {3, 0.06, 110, 0, 1},
                               {4, 0.025, 120, 0, 1}, {5, 0.012, 130, 0, 1}};
        Preset p = analysiert("Resyn Flute",
                              "A flute resynthesised: a strong fundamental and a few faint overtones, gently blown in.",
                              523.2511306011972, t);
        p.set("drift", 3);
        p.set("arel", 200);
        v.push_back(p);
    }
    return v;
}

} // namespace hlbau
