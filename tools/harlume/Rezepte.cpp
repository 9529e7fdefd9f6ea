// The authored Harlume presets: each a short recipe of a few spectral,
// envelope and formant shapes. Levels not given here are set afterwards by
// rendering (harlume_gen.cpp).
#include "Bau.h"

namespace hlbau {
namespace {

// A fixed pseudo-random value in [0, 1) per harmonic and seed.
double zuf(double n, double seed)
{
    const double x = std::sin(n * 12.9898 + seed * 78.233) * 43758.5453;
    // Subtracting the floor, not the truncated value, keeps negative products in range too: -3.2
    // becomes 0.8.
    return x - std::floor(x);
}

// Held tone: every partial rises in atk ms and stays.
void gehalten(Preset& p, const F& atk, const F& rel)
{
    // Both decay levels are 1, so the two 100 ms stages have nothing to fall to and the partial
    // holds. The attack level is left out and becomes 1. The overall aatk, adec, asus and arel
    // rows are separate and must be set by the recipe.
    p.huelle(atk, K(100), K(1), K(100), K(1), rel);
}

// Struck or plucked tone: partials fall in two stages, the higher ones
// sooner (by `hoch` per harmonic).
void gezupft(Preset& p, double atk, double d1, double l1, double d2, double sus, double rel, double hoch)
{
    // The divisor grows with the harmonic: with hoch 0.25, harmonic 5 gets 1 + 0.25 * 4 = 2, so
    // decays of 300 and 1500 ms become 150 and 750 ms. The release uses half the slope, so 1200 ms
    // becomes 800 ms. The levels l1 and sus are the same for each harmonic. A negative hoch could
    // bring the divisor to zero.
    p.huelle(K(atk), [=](double n) { return d1 / (1 + hoch * (n - 1)); }, K(l1),
             [=](double n) { return d2 / (1 + hoch * (n - 1)); }, K(sus),
             [=](double n) { return rel / (1 + 0.5 * hoch * (n - 1)); });
}

// Levels of an organ's drawbars at 16', 5 1/3', 8', 4', 2 2/3', 2', 1 3/5', 1 1/3', 1' are not all
// reachable without a sub-octave: here the 8' is harmonic 1.
F zugriegel(double h1, double h2, double h3, double h4, double h5, double h6, double h8)
{
    // The seventh harmonic has no drawbar and is set to 0 to keep h8 in eighth place; liste gives
    // 0 above that.
    return liste({h1, h2, h3, h4, h5, h6, 0, h8});
}

// A vowel's formant curve: a low floor and three or four peaks.
void vokal(Preset& p, double boden, std::initializer_list<std::pair<double, double>> spitzen, double breite = 2.5)
{
    // Preset::formant takes an initializer_list, which cannot be filled in a loop, so the
    // converted peaks go into a vector and the same curve is worked out here.
    std::vector<Buckel> b;
    // Frequencies become semitone positions: 440 Hz gives 70 and 880 Hz gives 82. The frequency
    // must be above zero for the logarithm. All peaks of one call share one width.
    for (auto [hz, g] : spitzen) b.push_back({posVon(hz), g, breite});
    for (int i = 0; i < 128; ++i) {
        double v = boden;
        for (const Buckel& u : b) {
            const double x = (i - u.pos) / u.breite;
            // The largest peak wins, so the order of the peaks does not matter and close peaks do
            // not build up above their own gains.
            v = std::fmax(v, u.gain * std::exp(-0.5 * x * x));
        }
        p.t[FORMANT + i] = v;
    }
}

// Levels of harmonics of middle C weighted by a vowel's resonances: the
// vowel held in the spectrum itself, for the morph spectra.
F vokalSpektrum(double f1, double f2, double f3)
{
    // The resonances are worked out for a fundamental of 261.63 Hz but stored by harmonic number,
    // so they move with the note, unlike a formant curve. With f1 = 750 and f2 = 1200, harmonic 3
    // lies near 785 Hz and gets about 1.09 before the division by the root of 3, so 0.63.
    return [=](double n) {
        const double f = 261.63 * n;
        auto b = [f](double c, double bw) { return std::exp(-0.5 * std::pow((f - c) / bw, 2)); };
        return (0.04 + b(f1, 120) + 0.8 * b(f2, 200) + 0.4 * b(f3, 300)) / std::sqrt(n);
    };
}

} // namespace

// Collects the recipes in list order without running them: bau runs later, on a Preset the caller
// supplies. It expects a freshly constructed one, because each recipe writes only its differences
// and relies on the start values for the rest. The recipes do not set name, category or text on
// the preset, so the caller has to carry those over.
std::vector<Rezept> rezepte()
{
    std::vector<Rezept> r;
    auto add = [&r](const char* n, const char* k, const char* t, std::function<void(Preset&)> f) {
        // Name, category and text are kept as bare pointers, so they must outlive the list; the
        // string literals below do.
        r.push_back({n, k, t, std::move(f)});
    };

    // ---------------------------------------------------------------- Glass
    add("Glass Harmonica", "Glass",
        "Nearly pure tones, upper partials bloom in slowly and slightly detuned. Fingers on wet glass.",
        [](Preset& p) {
            p.set("velsens", 0.5);
            p.set("stretch", 0.00008);
            p.set("drift", 4);
            p.set("spread", 0.7);
            p.set("aatk", 120);
            p.set("arel", 900);
            // Setting a gain also sets gainFest. Of the recipes here, only this one and "Ah Choir"
            // do so.
            p.set("gain", 4.74);
            // Eight voices and a bend range of 2 are also the start values, so these two lines pin
            // them against a change of the defaults.
            p.set("voices", 8);
            p.set("bend", 2);
            p.spek(SOFT, liste({1, 0.1, 0.02}));
            p.spek(LOUD, [](double n) {
                static const double a[6] = {1, 0.38, 0.17, 0.08, 0.04, 0.02};
                // The first six levels come from the array and harmonics 7 to 64 get 0.01. The
                // bound on n must match the array size, because n - 1 is the index.
                return n <= 6 ? a[int(n) - 1] : 0.01;
            });
            // klang is not used here, so without this loop the four morph spectra would keep their
            // start falloffs.
            for (int b = M1; b <= M4; b += 64) p.spek(b, K(0));
            // The attack is 260 ms for harmonic 1, 330 ms for harmonic 2 and 4670 ms for harmonic
            // 64, so the overtones bloom late. The release shortens from 900 ms to about 149 ms at
            // the top.
            p.huelle([](double n) { return 260 + 70 * (n - 1); }, K(100), K(1), K(100), K(1),
                     [](double n) { return 900 / (1 + 0.08 * (n - 1)); });
        });
    add("Crystal Pad", "Glass",
        "Sparse glassy partials that morph slowly from hollow to sparkling and back, wide and shimmering.",
        [](Preset& p) {
            // The second spectrum keeps harmonic 1 at 0.8 and harmonics 5 to 9 at 0.25, with
            // silence elsewhere; the third stops after harmonic 24. SOFT and LOUD keep their start
            // values, since morph does not write them.
            p.morph(liste({1, 0, 0.3, 0, 0.15, 0, 0.08}),
                    [](double n) { return (n == 1) ? 0.8 : (n >= 5 && n <= 9 ? 0.25 : 0.0); },
                    [](double n) { return std::pow(n, -1.5) * (n <= 24 ? 1 : 0); },
                    liste({1, 0.2, 0.1, 0.05}));
            // The three morph times add up to 6.5 s, and mloop stays at its start value of 1, so
            // the morph loops.
            p.set("mt1", 1500);
            p.set("mt2", 3000);
            p.set("mt3", 2000);
            p.set("aatk", 800);
            p.set("arel", 2000);
            p.set("drift", 6);
            p.set("spread", 0.9);
            p.set("stretch", 0.00005);
            gehalten(p, K(300), K(2000));
        });
    add("Ice Chime", "Glass", "A hard glass strike on stretched odd partials that ring out quickly from the top down.",
        [](Preset& p) {
            // Sounding harmonics are 1, 3, 5, 7 and 11. The strong thinning of 3 cuts harmonic 11
            // from 0.2 to about 0.007 in the soft spectrum and harmonic 3 from 0.6 to about 0.31.
            p.klang(liste({1, 0, 0.6, 0, 0.45, 0, 0.3, 0, 0, 0, 0.2}), 3);
            p.set("stretch", 0.0004);
            p.set("aatk", 0.5);
            p.set("adec", 1800);
            // With a sustain of 0 the note dies away even while the key is held; the struck and
            // plucked recipes below mostly do the same.
            p.set("asus", 0);
            p.set("arel", 1200);
            p.set("spread", 0.6);
            gezupft(p, 1, 300, 0.5, 1500, 0, 1200, 0.25);
        });
    add("Frost Organ", "Glass", "A cold organ: thin lows, sharpened slightly stretched highs, a breath of detune.",
        [](Preset& p) {
            p.klang(zugriegel(0.6, 0.3, 0.7, 0.5, 0.4, 0.6, 0.5));
            p.set("hlo", -3);
            p.set("hhi", 4);
            p.set("stretch", 0.00015);
            p.set("drift", 2);
            // Choice 2 of this row is the high-pass, so the cutoff of 200 Hz removes lows, not
            // highs.
            p.set("ftype", 2);
            p.set("cutoff", 200);
            p.set("aatk", 8);
            p.set("arel", 250);
            gehalten(p, K(5), K(250));
        });
    add("Singing Bowl", "Glass",
        "A rubbed bowl: a few stretched modes swell and beat against each other for a long time.",
        [](Preset& p) {
            // Four modes sound: harmonics 1, 3, 6 and 10.
            p.klang(liste({1, 0, 0.5, 0, 0, 0.35, 0, 0, 0, 0.2}), 4);
            p.set("stretch", 0.0006);
            p.set("drift", 3);
            p.set("loop", 2);
            p.set("aatk", 40);
            p.set("arel", 4000);
            // The first stage falls to 0.55 and the second climbs back to 1, so the loop makes
            // each mode swell. The first stage lasts 1037, 1311, 1722 and 2270 ms for harmonics 1,
            // 3, 6 and 10, and these unequal lengths keep the modes from swelling in step.
            p.huelle([](double n) { return 200 + 60 * n; }, [](double n) { return 900 + 137 * n; }, K(0.55),
                     K(1400), K(1), K(4000));
        });
    add("Whistle Glass", "Glass",
        "An almost pure whistle over a rim of glass, its faint overtones flickering in a fast shimmer.",
        [](Preset& p) {
            p.klang(liste({1, 0.05, 0.12, 0, 0.03}), 3);
            // One wide peak near position 101 stands over a floor of 0.5, so moving the curve
            // changes levels by at most half.
            vokal(p, 0.5, {{2600, 1.0}}, 8);
            p.set("fmode", 1);
            p.set("fdepth", 6);
            p.set("frate", 5);
            p.set("glide", 60);
            p.set("drift", 2);
            p.set("aatk", 60);
            p.set("arel", 400);
            gehalten(p, K(30), K(400));
        });

    // ---------------------------------------------------------------- Vowels
    add("Ah Choir", "Vowels", "A choir on an open aah: four fixed formants over a soft saw, slightly detuned voices.",
        [](Preset& p) {
            p.set("velsens", 0.5);
            p.set("hlo", 4);
            p.set("hhi", 4);
            p.set("drift", 6);
            p.set("spread", 0.75);
            p.set("aatk", 200);
            p.set("arel", 550);
            p.set("gain", 10.57);
            p.klang([](double n) { return std::pow(n, -0.8); }, 8);
            // Positions are given directly here: 79, 86, 100 and 105 are about 740, 1109, 2489 and
            // 3322 Hz. The widths differ per peak, which vokal does not allow.
            p.formant(0.06, {{79, 1.0, 2.2}, {86, 1.0, 2.2}, {100, 0.7, 2.0}, {105, 0.4, 2.0}});
            // Attacks grow from 84 ms at harmonic 1 to 336 ms at harmonic 64.
            gehalten(p, [](double n) { return 80 + 4 * n; }, K(500));
        });
    add("Oo Choir", "Vowels", "A dark ooh choir: two low formants, the voices drifting softly apart.", [](Preset& p) {
        p.klang([](double n) { return std::pow(n, -0.9); }, 8);
        // The peaks land near positions 64.5 and 80.4 with the default width of 2.5, so the curve
        // sinks close to the floor of 0.04 between them.
        vokal(p, 0.04, {{320, 1.0}, {800, 0.6}});
        p.set("drift", 6);
        p.set("spread", 0.7);
        p.set("aatk", 250);
        p.set("arel", 600);
        p.set("velsens", 0.5);
        gehalten(p, K(120), K(600));
    });
    add("Vowel Sweep", "Vowels", "Each note sweeps its formants from a closed ooh up to a bright ee and settles between.",
        [](Preset& p) {
            p.klang(saege, 10);
            vokal(p, 0.05, {{700, 1.0}, {1150, 0.8}, {2700, 0.4}});
            // fmode is left at its start value, Env, so the formant follows the envelope times set
            // below and not the LFO.
            p.set("fbias", -12);
            p.set("fdepth", 24);
            p.set("fatk", 2000);
            p.set("fdec", 2000);
            p.set("fsus", 0.3);
            p.set("frel", 1500);
            p.set("aatk", 30);
            p.set("arel", 500);
            gehalten(p, K(20), K(500));
        });
    add("Talk Wah", "Vowels", "One narrow talking formant swings up and down over a saw, a wah that keeps talking.",
        [](Preset& p) {
            p.klang(saege, 10);
            vokal(p, 0.05, {{900, 1.0}}, 3);
            // Switches the formant movement from the envelope to the LFO; frate and fshape then
            // describe it. Shape 0 is the triangle.
            p.set("fmode", 1);
            p.set("fshape", 0);
            p.set("frate", 2.5);
            p.set("fdepth", 12);
            p.set("aatk", 5);
            p.set("arel", 200);
            gehalten(p, K(5), K(200));
        });
    add("Ee Choir", "Vowels", "A bright eee choir: a low first formant and a high shining pair.", [](Preset& p) {
        p.klang([](double n) { return std::pow(n, -0.7); }, 8);
        // The first peak is near position 61.6 and the next near 98.6. The wide gap between them
        // stays at the floor, which makes the ee.
        vokal(p, 0.04, {{270, 1.0}, {2300, 0.8}, {3000, 0.6}});
        p.set("drift", 6);
        p.set("spread", 0.7);
        p.set("aatk", 180);
        p.set("arel", 550);
        gehalten(p, K(90), K(550));
    });
    add("Random Vowels", "Vowels", "The formants jump to a new place three times a second: a voice babbling vowels.",
        [](Preset& p) {
            p.klang([](double n) { return std::pow(n, -0.8); }, 8);
            vokal(p, 0.05, {{750, 1.0}, {1200, 0.8}, {2600, 0.4}});
            p.set("fmode", 1);
            // Shape 2 is the random one, so at 3 Hz the formants take new places instead of
            // swinging evenly.
            p.set("fshape", 2);
            p.set("frate", 3);
            p.set("fdepth", 14);
            p.set("drift", 4);
            p.set("aatk", 20);
            p.set("arel", 400);
            gehalten(p, K(15), K(400));
        });

    // ---------------------------------------------------------------- Bells
    add("Tubular Bell", "Bells", "A long orchestral chime: stretched partials with a bright strike and a slow hum.",
        [](Preset& p) {
            // Harmonic 2 is the strongest, at twice the level of harmonic 1, and harmonics 7 and 9
            // are silent.
            p.klang(liste({0.5, 1, 0.8, 0.7, 0.5, 0.45, 0, 0.3, 0, 0.2}), 5);
            p.set("stretch", 0.0003);
            p.set("aatk", 0.5);
            p.set("adec", 6000);
            // gezupft leaves the partials at 0.2, so this zero is what lets a held note end. The
            // 6000 ms decay outlasts the 4000 ms partial stage.
            p.set("asus", 0);
            p.set("arel", 2500);
            p.set("spread", 0.5);
            gezupft(p, 1, 600, 0.6, 4000, 0.2, 2500, 0.2);
        });
    add("Music Box", "Bells", "Tiny steel tines an octave up: a sharp plink and a short sweet ring.", [](Preset& p) {
        p.klang(liste({1, 0, 0, 0.4, 0, 0, 0, 0, 0.2}), 4);
        p.set("octave", 1);
        p.set("stretch", 0.0002);
        p.set("aatk", 0.5);
        p.set("adec", 900);
        p.set("asus", 0);
        p.set("arel", 500);
        // Harmonic 9 is divided by 1 + 0.3 * 8 = 3.4, so its decays shrink from 150 and 600 ms to
        // about 44 and 176 ms, and the plink goes first.
        gezupft(p, 1, 150, 0.5, 600, 0, 400, 0.3);
    });
    add("Gong Wash", "Bells", "A low gong: a dense stretched cluster whose upper modes swell after the hit and wash.",
        [](Preset& p) {
            // Random levels between 0.2 and 1 roughen the falloff, and harmonics above 40 are
            // switched off.
            p.klang([](double n) { return (0.2 + 0.8 * zuf(n, 3)) / std::sqrt(n) * (n <= 40 ? 1 : 0); }, 10);
            p.set("octave", -1);
            p.set("stretch", 0.0008);
            p.set("drift", 20);
            p.set("loop", 1);
            p.set("aatk", 2);
            p.set("adec", 8000);
            p.set("asus", 0.3);
            p.set("arel", 5000);
            p.set("spread", 0.9);
            // Attacks reach from 45 ms at harmonic 1 to 1605 ms at harmonic 40, so the upper modes
            // come in after the hit. The partials dip to 0.5 and climb back to 0.8, which the loop
            // setting repeats.
            p.huelle([](double n) { return 5 + 40 * n; }, K(1500), K(0.5), K(3000), K(0.8), K(5000));
        });
    add("Vibra Mallet", "Bells", "A vibraphone bar with its motor on: a soft mallet tone that throbs gently.",
        [](Preset& p) {
            p.klang(liste({1, 0, 0, 0.35, 0, 0, 0, 0, 0, 0.1}), 3);
            // A ramp, not a peak: 0.35 up to position 30, 0.675 at 60 and 1 from 90 on. Moving it
            // by the LFO changes the level of a partial lying on the slope, which gives the throb;
            // a flat curve would change nothing.
            p.formantF([](double i) { return 0.35 + 0.65 * std::fmin(1.0, std::fmax(0.0, (i - 30) / 60)); });
            p.set("fmode", 1);
            p.set("frate", 5.5);
            p.set("fdepth", 8);
            p.set("aatk", 1);
            p.set("adec", 3500);
            p.set("asus", 0);
            p.set("arel", 900);
            gezupft(p, 1, 400, 0.6, 2500, 0, 900, 0.3);
        });
    add("Hand Bell", "Bells", "A bright hand bell: clear partials that ring for two seconds, louder ones brighter.",
        [](Preset& p) {
            // A thinning of 2 is the strongest used here: harmonic 5 falls from 0.35 to about 0.05
            // in the soft spectrum, so velocity changes the brightness clearly.
            p.klang(liste({1, 0.6, 0.4, 0, 0.35, 0.2}), 2);
            p.set("velsens", 0.8);
            p.set("stretch", 0.00012);
            p.set("aatk", 1);
            p.set("adec", 2500);
            p.set("asus", 0);
            p.set("arel", 1200);
            gezupft(p, 1, 300, 0.7, 1800, 0, 1200, 0.15);
        });
    add("Thumb Piano", "Bells", "A kalimba: a round fundamental with a buzzing overtone that dies at once.",
        [](Preset& p) {
            p.klang(liste({1, 0, 0, 0, 0.3, 0, 0.12}), 3);
            p.set("aatk", 0.5);
            p.set("adec", 700);
            p.set("asus", 0);
            p.set("arel", 300);
            // Harmonic 1 falls to 0.7 in 300 ms while the others fall to 0.15 in 40 ms, so the
            // buzz of harmonics 5 and 7 is gone almost at once. The second stage then takes all
            // partials to 0.
            p.huelle(K(1), [](double n) { return n == 1 ? 300 : 40; }, [](double n) { return n == 1 ? 0.7 : 0.15; },
                     K(500), K(0), K(300));
        });

    // ---------------------------------------------------------------- Clouds
    add("Slow Shimmer", "Clouds", "A wide cloud whose partials each swell and fade on their own slow cycle.",
        [](Preset& p) {
            p.klang([](double n) { return std::pow(n, -1.1) * (n <= 32 ? 1 : 0); }, 8);
            p.set("loop", 2);
            p.set("drift", 12);
            p.set("spread", 1);
            p.set("aatk", 1500);
            p.set("arel", 3000);
            // The first stage ends at level 1, so it works as a hold of 700 to 1600 ms, random per
            // harmonic. A fall to 0.2 follows, and the unequal holds give the partials cycles of
            // different length under the loop.
            p.huelle([](double n) { return 300 + 30 * n; }, [](double n) { return 700 + 900 * zuf(n, 1); }, K(1),
                     K(1500), K(0.2), K(3000));
        });
    add("Drift Cloud", "Clouds", "Soft saw partials wandering up to thirty cents apart, spread across the field.",
        [](Preset& p) {
            p.klang(saege, 5);
            // 30 is the upper limit of the drift row, and 1 that of spread; a higher value would
            // throw.
            p.set("drift", 30);
            p.set("spread", 1);
            p.set("aatk", 2000);
            p.set("arel", 3000);
            p.set("ftype", 1);
            p.set("cutoff", 5000);
            gehalten(p, K(500), K(3000));
        });
    add("Morph Choir Cloud", "Clouds", "A choir cloud that morphs through ah, oh, ee and oo and keeps circling.",
        [](Preset& p) {
            // No envelope helper is called, so the start values apply: 10 ms attack, 200 ms down
            // to 0.8, 800 ms down to 0.6 and 300 ms release. SOFT and LOUD also keep their
            // defaults.
            p.morph(vokalSpektrum(750, 1200, 2600), vokalSpektrum(450, 800, 2800), vokalSpektrum(270, 2300, 3000),
                    vokalSpektrum(320, 800, 2500));
            p.set("mt1", 2000);
            p.set("mt2", 2500);
            p.set("mt3", 1500);
            p.set("drift", 10);
            p.set("spread", 0.9);
            p.set("aatk", 600);
            p.set("arel", 1500);
        });
    add("Spectral Tide", "Clouds", "The spectrum rolls in and out like a tide: dark, brighter, brightest, and back.",
        [](Preset& p) {
            // The exponent alone sets the brightness: harmonic 10 has 0.01, then about 0.063, 0.25
            // and 0.025 in the four spectra.
            p.morph([](double n) { return std::pow(n, -2.0); }, [](double n) { return std::pow(n, -1.2); },
                    [](double n) { return std::pow(n, -0.6); }, [](double n) { return std::pow(n, -1.6); });
            p.set("mt1", 3000);
            p.set("mt2", 4000);
            p.set("mt3", 3000);
            p.set("drift", 8);
            p.set("spread", 0.8);
            p.set("aatk", 800);
            p.set("arel", 2500);
        });
    add("Rising Morph", "Clouds", "Each held note opens once from a dull hum to a bright edge and stays there.",
        [](Preset& p) {
            // Harmonic 10 goes from 0 through about 0.016 to 0.16 and ends near 0.063, so the last
            // spectrum lies a little below the brightest one.
            p.morph(liste({1, 0.1}), [](double n) { return std::pow(n, -1.8); },
                    [](double n) { return std::pow(n, -0.8); }, [](double n) { return std::pow(n, -1.2); });
            // The start value is looping; 0 makes the 5 s path run once.
            p.set("mloop", 0);
            p.set("mt1", 1500);
            p.set("mt2", 2500);
            p.set("mt3", 1000);
            p.set("drift", 6);
            p.set("aatk", 200);
            p.set("arel", 1200);
        });
    add("Pulse Cloud", "Clouds", "Every partial pulses on and off a few times a second, each at its own rate.",
        [](Preset& p) {
            p.klang([](double n) { return std::pow(n, -0.9) * (n <= 24 ? 1 : 0); }, 8);
            p.set("loop", 2);
            p.set("drift", 15);
            p.set("spread", 1);
            p.set("aatk", 100);
            p.set("arel", 1500);
            // Hold and fall last 90 to 170 ms each, drawn with different seeds so they do not
            // match. With the 20 ms attack that makes 200 to 360 ms per partial, and the fall to
            // 0.05 is nearly silence.
            p.huelle(K(20), [](double n) { return 90 + 80 * zuf(n, 7); }, K(1),
                     [](double n) { return 90 + 80 * zuf(n, 9); }, K(0.05), K(1500));
        });

    // ---------------------------------------------------------------- Keys
    add("Soft Piano", "Keys", "A gentle felt piano: dark when played softly, the highs fading first.", [](Preset& p) {
        p.klang([](double n) { return std::pow(n, -1.3); }, 3);
        p.set("velsens", 0.9);
        p.set("stretch", 0.00005);
        p.set("aatk", 2);
        p.set("adec", 4000);
        p.set("asus", 0);
        p.set("arel", 400);
        // With 0.12 per harmonic, harmonic 26 has a divisor of 4, so its decays are 100 and 750 ms
        // against 400 and 3000 ms for the fundamental.
        gezupft(p, 2, 400, 0.5, 3000, 0, 400, 0.12);
    });
    add("E-Organ", "Keys", "A plain electric organ: steady drawbar harmonics that click on and off.", [](Preset& p) {
        // A thinning of 30 leaves the soft spectrum close to the loud one: harmonic 8 drops only
        // from 0.3 to about 0.24. Together with velsens 0 this keeps the organ even under
        // velocity.
        p.klang(zugriegel(1, 0.8, 0.6, 0.5, 0, 0.4, 0.3), 30);
        p.set("velsens", 0);
        p.set("aatk", 3);
        p.set("arel", 40);
        p.set("spread", 0.2);
        gehalten(p, K(2), K(40));
    });
    add("Pluck Harp", "Keys", "A plucked harp string: a bright onset mellowing quickly into a round tone.",
        [](Preset& p) {
            p.klang([](double n) { return std::pow(n, -1.2); }, 4);
            p.set("aatk", 1);
            p.set("adec", 2500);
            p.set("asus", 0);
            p.set("arel", 800);
            // Harmonic 5 decays in half the time of the fundamental, 100 and 1000 ms against 200
            // and 2000 ms, so the tone mellows by itself without a filter.
            gezupft(p, 1, 200, 0.5, 2000, 0, 800, 0.25);
        });
    add("Tine Keys", "Keys", "An electric tine piano: a bell-like tine over a warm body, brighter when hit hard.",
        [](Preset& p) {
            // The tine, harmonic 7, is missing from the soft spectrum and present at 0.3 in the
            // loud one, so it appears only as velocity brings the loud one in. The two are written
            // apart because klang could only scale one from the other.
            p.spek(SOFT, liste({1, 0.2, 0.05}));
            p.spek(LOUD, liste({1, 0.4, 0.15, 0.05, 0, 0, 0.3}));
            p.set("velsens", 0.8);
            p.set("aatk", 1);
            p.set("adec", 3000);
            p.set("asus", 0.2);
            p.set("arel", 300);
            // The tine falls to 0.1 within 60 ms, while the body takes 500 ms to reach 0.7.
            p.huelle(K(1), [](double n) { return n == 7 ? 60 : 500; }, [](double n) { return n == 7 ? 0.1 : 0.7; },
                     K(2500), K(0.3), K(300));
        });
    add("Dry Clav", "Keys", "A clavinet: a thin nasal pulse that snaps and stops short.", [](Preset& p) {
        // A pulse width of 0.15 puts zeros at harmonics 20, 40 and 60; harmonic 3 gets about 0.33.
        p.klang([](double n) { return puls(n, 0.15); }, 10);
        p.set("ftype", 2);
        p.set("cutoff", 150);
        p.set("aatk", 1);
        p.set("adec", 400);
        p.set("asus", 0.3);
        p.set("arel", 60);
        gezupft(p, 1, 150, 0.6, 600, 0.3, 60, 0.05);
    });
    add("Wood Bars", "Keys", "A marimba: a woody bar with its fourth-harmonic knock, short and round.", [](Preset& p) {
        p.klang(liste({1, 0, 0, 0.3, 0, 0, 0, 0, 0, 0.08}), 3);
        p.set("aatk", 1);
        p.set("adec", 700);
        p.set("asus", 0);
        p.set("arel", 250);
        // Harmonic 4 is divided by 1 + 0.4 * 3 = 2.2, so the knock fades in about 55 and 273 ms
        // against 120 and 600 ms for the bar.
        gezupft(p, 1, 120, 0.5, 600, 0, 250, 0.4);
    });

    // ---------------------------------------------------------------- Bass & Lead
    add("Odd Bass", "Bass & Lead", "Only the odd harmonics of a saw, an octave down and filtered: a hollow square bass.",
        [](Preset& p) {
            p.klang(saege, 6);
            // klang stores the full saw, even harmonics included. This row at its lower limit is
            // what leaves the odd ones, so changing it brings the even ones back.
            p.set("evenodd", -1);
            p.set("octave", -1);
            p.set("ftype", 1);
            p.set("cutoff", 1800);
            p.set("reso", 0.2);
            p.set("aatk", 2);
            p.set("adec", 400);
            p.set("asus", 0.7);
            p.set("arel", 120);
            p.set("voices", 4);
            gehalten(p, K(2), K(120));
        });
    add("Hollow Sub", "Bass & Lead", "Two octaves down: a near-sine sub with a faint hollow third harmonic.",
        [](Preset& p) {
            p.klang(liste({1, 0.1, 0.3, 0.05, 0.1}), 4);
            // The even harmonics are already low in the list, at 0.1 and 0.05, and this reduces
            // them further without removing them.
            p.set("evenodd", -0.7);
            // -2 is the lowest octave the row allows.
            p.set("octave", -2);
            p.set("ftype", 1);
            p.set("cutoff", 600);
            p.set("aatk", 4);
            p.set("arel", 150);
            p.set("voices", 2);
            gehalten(p, K(3), K(150));
        });
    add("Formant Lead", "Bass & Lead", "A monophonic saw lead whose vocal formant lifts at the start of every note.",
        [](Preset& p) {
            p.klang(saege, 8);
            vokal(p, 0.1, {{1500, 1.0}, {3000, 0.5}}, 4);
            // The envelope is the start mode for the formant, so depth and the three lines below
            // shape one lift per note: up in 100 ms, then 300 ms down to 0.3.
            p.set("fdepth", 10);
            p.set("fatk", 100);
            p.set("fdec", 300);
            p.set("fsus", 0.3);
            p.set("glide", 40);
            // One voice makes the lead monophonic, which goes with the glide between notes set
            // above.
            p.set("voices", 1);
            p.set("aatk", 3);
            p.set("arel", 150);
            gehalten(p, K(3), K(150));
        });
    add("Bright Lead", "Bass & Lead", "A full 64-partial saw with lifted highs: a cutting monophonic lead.",
        [](Preset& p) {
            // A gentle thinning of 12 keeps soft notes fairly bright; harmonic 13 still has 0.37
            // of its loud level.
            p.klang(saege, 12);
            p.set("hhi", 6);
            p.set("glide", 30);
            p.set("voices", 1);
            p.set("drift", 3);
            p.set("aatk", 2);
            p.set("arel", 120);
            gehalten(p, K(2), K(120));
        });
    add("Saw Bass", "Bass & Lead", "A saw an octave down through a resonant low-pass: the classic synth bass.",
        [](Preset& p) {
            p.klang(saege, 6);
            p.set("octave", -1);
            p.set("ftype", 1);
            p.set("cutoff", 2500);
            p.set("reso", 0.4);
            p.set("aatk", 1);
            p.set("adec", 350);
            p.set("asus", 0.8);
            p.set("arel", 100);
            p.set("voices", 4);
            gehalten(p, K(1), K(100));
        });
    add("Pulse Lead", "Bass & Lead", "A narrow pulse wave with glide: a reedy, nasal monophonic lead.", [](Preset& p) {
        // A width of 0.25 makes each fourth harmonic vanish; harmonics 1 and 2 get about 0.71 and
        // 0.5.
        p.klang([](double n) { return puls(n, 0.25); }, 10);
        p.set("glide", 60);
        p.set("voices", 1);
        p.set("aatk", 3);
        p.set("arel", 150);
        p.set("drift", 2);
        gehalten(p, K(3), K(150));
    });
    add("Growl Bass", "Bass & Lead", "A low saw whose formant wobbles fast: a bass that growls.", [](Preset& p) {
        p.klang(saege, 6);
        // Peaks near positions 75.4 and 90 with a width of 3 are narrow enough for the LFO to be
        // heard as a growl.
        vokal(p, 0.1, {{600, 1.0}, {1400, 0.7}}, 3);
        p.set("octave", -1);
        p.set("fmode", 1);
        p.set("frate", 6);
        p.set("fdepth", 10);
        p.set("ftype", 1);
        p.set("cutoff", 3000);
        p.set("aatk", 2);
        p.set("arel", 100);
        p.set("voices", 4);
        gehalten(p, K(2), K(100));
    });

    // ---------------------------------------------------------------- Organs
    add("Full Organ", "Organs", "Every drawbar out: a thick steady organ with all the low harmonics.", [](Preset& p) {
        // Harmonics 1 to 6 and 8 sound, and 7 stays silent because zugriegel has no drawbar for
        // it.
        p.klang(zugriegel(1, 0.8, 0.8, 0.8, 0.7, 0.8, 0.7), 30);
        p.set("velsens", 0);
        p.set("spread", 0.4);
        p.set("aatk", 4);
        p.set("arel", 60);
        gehalten(p, K(3), K(60));
    });
    add("Flute Organ", "Organs", "A soft flute stop: the fundamental with a quiet octave and a breath above.",
        [](Preset& p) {
            p.klang(liste({1, 0.3, 0, 0.15}), 30);
            p.set("velsens", 0);
            p.set("aatk", 25);
            p.set("arel", 120);
            p.set("drift", 1);
            // The sounding harmonics 1, 2 and 4 rise in 25, 30 and 40 ms, so the breath above
            // comes slightly later.
            gehalten(p, [](double n) { return 20 + 5 * n; }, K(120));
        });
    add("Reed Organ", "Organs", "A harmonium reed: odd-heavy and nasal, with a slow breathy onset.", [](Preset& p) {
        // Even harmonics are kept at 0.4 of a saw, so harmonic 2 gets 0.2 where harmonic 3 gets
        // 0.33.
        p.klang([](double n) { return (int(n) & 1) ? 1 / n : 0.4 / n; }, 20);
        vokal(p, 0.5, {{1500, 1.0}}, 6);
        p.set("velsens", 0.2);
        p.set("aatk", 60);
        p.set("arel", 150);
        gehalten(p, K(40), K(150));
    });
    add("Church Pipes", "Organs", "A principal chorus with mixture an octave down, filling a stone nave.",
        [](Preset& p) {
            // Harmonics 1, 2, 3, 4, 6, 8, 12 and 16 sound, that is octaves and fifths; the zeros
            // in the list only hold the places.
            p.klang(liste({1, 0.7, 0.4, 0.6, 0, 0.35, 0, 0.45, 0, 0, 0, 0.25, 0, 0, 0, 0.3}), 30);
            p.set("octave", -1);
            p.set("velsens", 0);
            p.set("aatk", 80);
            p.set("arel", 400);
            p.set("spread", 0.6);
            p.set("drift", 1);
            gehalten(p, [](double n) { return 90 - 3 * n; }, K(500));
        });
    add("Rock Organ", "Organs", "Three drawbars full and a percussive third harmonic that clicks on each note.",
        [](Preset& p) {
            p.klang(liste({1, 0.9, 0.9}), 30);
            p.set("velsens", 0);
            p.set("hhi", 3);
            p.set("aatk", 2);
            p.set("arel", 40);
            // The last argument is the attack level: harmonic 3 starts at 1.6 and falls to 0.35 in
            // 150 ms, which makes the percussion. Both decay levels are equal for each harmonic,
            // so the second stage changes nothing and the rest holds at 1.
            p.huelle(K(2), [](double n) { return n == 3 ? 150 : 100; }, [](double n) { return n == 3 ? 0.35 : 1; },
                     K(100), [](double n) { return n == 3 ? 0.35 : 1; }, K(40), [](double n) { return n == 3 ? 1.6 : 1; });
        });
    add("Jazz Organ", "Organs", "A mellow tonewheel organ with a soft percussion on the second harmonic.",
        [](Preset& p) {
            p.klang(liste({1, 0.8, 0.8, 0.5}), 30);
            p.set("velsens", 0);
            p.set("aatk", 3);
            p.set("arel", 50);
            p.set("ftype", 1);
            p.set("cutoff", 5000);
            // Here harmonic 4 carries the percussion: it starts at 1.5 and falls to 0.2 in 250 ms
            // while the others hold at 1. The fall is slower than in "Rock Organ" and the start
            // lower, hence softer.
            p.huelle(K(2), [](double n) { return n == 4 ? 250 : 100; }, [](double n) { return n == 4 ? 0.2 : 1; },
                     K(100), [](double n) { return n == 4 ? 0.2 : 1; }, K(50), [](double n) { return n == 4 ? 1.5 : 1; });
        });
    add("Positive Organ", "Organs", "A small chamber organ: light upper stops with a short chiff as each pipe speaks.",
        [](Preset& p) {
            p.klang(liste({0.5, 1, 0.4, 0.6, 0, 0.3}), 30);
            p.set("velsens", 0);
            p.set("aatk", 20);
            p.set("arel", 120);
            p.set("spread", 0.5);
            // From harmonic 3 up the partials start at 1.5 and the lower two at 1, and all fall to
            // 0.6 within 40 ms. That short surplus is the chiff. The second level is also 0.6, so
            // the tone then stands.
            p.huelle(K(8), K(40), K(0.6), K(100), K(0.6), K(120), [](double n) { return n >= 3 ? 1.5 : 1; });
        });
    add("Squeeze Box", "Organs", "An accordion: reedy pulse tones with detuned musette reeds beating against each other.",
        [](Preset& p) {
            // A width of 0.3 removes each tenth harmonic and leaves the rest of the reed spectrum
            // uneven.
            p.klang([](double n) { return puls(n, 0.3); }, 12);
            vokal(p, 0.4, {{1200, 1.0}, {2500, 0.7}}, 5);
            p.set("drift", 14);
            p.set("spread", 0.6);
            p.set("aatk", 40);
            p.set("arel", 100);
            gehalten(p, K(30), K(100));
        });

    // ---------------------------------------------------------------- Strings
    add("String Ensemble", "Strings", "A string section: a soft saw, widely detuned and spread, slow to speak.",
        [](Preset& p) {
            p.klang(saege, 8);
            p.set("drift", 10);
            p.set("spread", 0.9);
            p.set("ftype", 1);
            p.set("cutoff", 7000);
            p.set("aatk", 300);
            p.set("arel", 700);
            // Attacks run from 156 ms at harmonic 1 to 534 ms at harmonic 64, beside the 300 ms of
            // the whole note.
            gehalten(p, [](double n) { return 150 + 6 * n; }, K(700));
        });
    add("Solo Violin", "Strings", "A single violin with a wooden body resonance and a gently moving bow.",
        [](Preset& p) {
            p.klang(saege, 8);
            // The peaks may stand in any order, since the largest wins. The floor of 0.3 keeps
            // partials between the body resonances audible.
            vokal(p, 0.3, {{500, 1.0}, {3000, 0.9}, {1200, 0.6}}, 4);
            p.set("fmode", 1);
            p.set("frate", 5.5);
            // A depth this small only stirs the levels around the peaks, where the wah recipes use
            // 10 and more.
            p.set("fdepth", 1.5);
            p.set("drift", 3);
            p.set("voices", 1);
            p.set("glide", 50);
            p.set("aatk", 80);
            p.set("arel", 300);
            gehalten(p, [](double n) { return 50 + 3 * n; }, K(300));
        });
    add("Cello Low", "Strings", "A cello an octave down: a warm low body and a soft bow attack.", [](Preset& p) {
        p.klang([](double n) { return std::pow(n, -1.1); }, 8);
        // Peaks near positions 60 and 84 with a width of 5 are broad, so the body colours the tone
        // without sounding like a vowel.
        vokal(p, 0.35, {{250, 1.0}, {1000, 0.7}}, 5);
        p.set("octave", -1);
        p.set("drift", 4);
        p.set("aatk", 120);
        p.set("arel", 400);
        gehalten(p, [](double n) { return 80 + 4 * n; }, K(400));
    });
    add("Pizzicato", "Strings", "Plucked strings: a short bright pluck that dies away within half a second.",
        [](Preset& p) {
            p.klang([](double n) { return std::pow(n, -1.1); }, 4);
            p.set("aatk", 1);
            p.set("adec", 400);
            p.set("asus", 0);
            p.set("arel", 200);
            p.set("drift", 4);
            // Harmonic 6 has a divisor of 2 and decays in 40 and 175 ms, half the time of the
            // fundamental.
            gezupft(p, 1, 80, 0.4, 350, 0, 200, 0.2);
        });
    add("Slow Strings", "Strings", "Strings swelling in over one and a half seconds, the highs arriving last.",
        [](Preset& p) {
            p.klang(saege, 8);
            p.set("drift", 9);
            p.set("spread", 0.9);
            p.set("aatk", 1500);
            p.set("arel", 2500);
            // Attacks grow from 440 ms to 2960 ms, so the top partials are still rising after the
            // overall 1500 ms attack has ended.
            gehalten(p, [](double n) { return 400 + 40 * n; }, K(2500));
        });
    add("Marcato Strings", "Strings", "Accented strings: every note bites and settles back, harder with velocity.",
        [](Preset& p) {
            p.klang(saege, 6);
            p.set("velsens", 0.9);
            p.set("drift", 7);
            p.set("spread", 0.8);
            p.set("aatk", 30);
            p.set("adec", 250);
            p.set("asus", 0.6);
            p.set("arel", 300);
            // The accent is made twice: the partials fall to 0.7 and then 0.6, and the overall
            // decay above goes to 0.6 as well. Changing one alone shifts the balance of bite and
            // body.
            p.huelle(K(20), K(150), K(0.7), K(500), K(0.6), K(300));
        });
    add("Spiccato Strings", "Strings", "Bouncing bows: very short string notes for fast figures.", [](Preset& p) {
        p.klang(saege, 6);
        p.set("drift", 6);
        p.set("spread", 0.8);
        p.set("aatk", 5);
        p.set("adec", 120);
        p.set("asus", 0);
        p.set("arel", 80);
        // The two stages last only 60 and 100 ms and end at 0. With 0.05 per harmonic the highs
        // lead just a little: harmonic 21 decays in half the time.
        gezupft(p, 3, 60, 0.5, 100, 0, 80, 0.05);
    });
    add("Chamber Strings", "Strings", "A small string group: less detune, a clear body and a moderate attack.",
        [](Preset& p) {
            p.klang([](double n) { return std::pow(n, -0.95); }, 8);
            vokal(p, 0.4, {{450, 1.0}, {2800, 0.8}}, 5);
            p.set("drift", 5);
            p.set("spread", 0.6);
            p.set("aatk", 150);
            p.set("arel", 500);
            gehalten(p, [](double n) { return 80 + 4 * n; }, K(500));
        });

    // ---------------------------------------------------------------- Brass & Reeds
    add("Brass Section", "Brass & Reeds", "A brass section: the formant opens on every note and the players drift apart.",
        [](Preset& p) {
            p.klang([](double n) { return std::pow(n, -0.8); }, 6);
            vokal(p, 0.15, {{1200, 1.0}}, 6);
            // The formant rises within 80 ms and settles at 0.6, following the default envelope
            // mode, so each note opens anew.
            p.set("fdepth", 12);
            p.set("fatk", 80);
            p.set("fdec", 400);
            p.set("fsus", 0.6);
            p.set("drift", 6);
            p.set("spread", 0.6);
            p.set("aatk", 40);
            p.set("arel", 200);
            gehalten(p, [](double n) { return 20 + 6 * n; }, K(200));
        });
    add("Trumpet Lead", "Brass & Reeds", "A bright solo trumpet with a quick brassy rise and a little glide.",
        [](Preset& p) {
            p.klang([](double n) { return std::pow(n, -0.6); }, 6);
            vokal(p, 0.2, {{1500, 1.0}, {3000, 0.5}}, 6);
            p.set("voices", 1);
            p.set("glide", 20);
            p.set("velsens", 0.8);
            p.set("aatk", 25);
            p.set("arel", 120);
            // Attacks run from 14 ms to 266 ms; the small base keeps the onset quick while the
            // highs still follow behind.
            gehalten(p, [](double n) { return 10 + 4 * n; }, K(120));
        });
    add("French Horn", "Brass & Reeds", "A distant horn an octave down: round, dark and soft-edged.", [](Preset& p) {
        // Harmonic 4 has only 0.125 in the loud spectrum and about 0.069 in the soft one, and the
        // low-pass darkens it further.
        p.klang([](double n) { return std::pow(n, -1.5); }, 5);
        p.set("octave", -1);
        p.set("ftype", 1);
        p.set("cutoff", 1500);
        p.set("aatk", 60);
        p.set("arel", 300);
        p.set("drift", 3);
        gehalten(p, [](double n) { return 40 + 5 * n; }, K(300));
    });
    add("Clarinet", "Brass & Reeds", "A woody clarinet: strong odd harmonics, the even ones almost gone.", [](Preset& p) {
        p.klang(saege, 10);
        // Short of -1, this leaves a trace of the even harmonics, unlike "Odd Bass"; the table
        // itself holds a full saw.
        p.set("evenodd", -0.85);
        vokal(p, 0.3, {{1500, 1.0}}, 8);
        p.set("aatk", 30);
        p.set("arel", 150);
        p.set("voices", 4);
        gehalten(p, K(25), K(150));
    });
    add("Oboe", "Brass & Reeds", "A thin nasal oboe: a weak fundamental under two strong reedy formants.", [](Preset& p) {
        // The fundamental has 0.4 and harmonic 3 has 1. In the soft spectrum harmonic 3 still has
        // about 0.82, so the nasal balance holds at low velocity.
        p.klang(liste({0.4, 0.8, 1, 0.9, 0.7, 0.5, 0.4, 0.3, 0.2, 0.15, 0.1, 0.08}), 10);
        vokal(p, 0.2, {{1100, 1.0}, {2800, 0.8}}, 4);
        p.set("aatk", 35);
        p.set("arel", 150);
        p.set("voices", 4);
        gehalten(p, K(25), K(150));
    });
    add("Sax Growl", "Brass & Reeds", "A tenor sax pushed hard: its formant jitters fast, a raspy growl.", [](Preset& p) {
        p.klang([](double n) { return std::pow(n, -0.7); }, 6);
        vokal(p, 0.2, {{700, 1.0}, {1800, 0.8}}, 4);
        p.set("fmode", 1);
        // The random shape at 12 Hz with a small depth gives roughness; the same shape at 3 Hz
        // with depth 14 gives the separate jumps of "Random Vowels".
        p.set("fshape", 2);
        p.set("frate", 12);
        p.set("fdepth", 5);
        p.set("drift", 8);
        p.set("aatk", 20);
        p.set("arel", 150);
        p.set("voices", 2);
        gehalten(p, K(15), K(150));
    });
    add("Muted Trumpet", "Brass & Reeds", "A trumpet behind a harmon mute: one narrow buzzing resonance.", [](Preset& p) {
        p.klang([](double n) { return std::pow(n, -0.5); }, 6);
        // The narrow peak has lost half its height 3 semitones away, and the floor of 0.08 leaves
        // little else of the flat spectrum.
        vokal(p, 0.08, {{1800, 1.0}}, 2.5);
        p.set("voices", 2);
        p.set("aatk", 20);
        p.set("arel", 100);
        gehalten(p, K(15), K(100));
    });
    add("Synth Brass Stack", "Brass & Reeds", "Stacked detuned saws through a resonant low-pass and a rising formant.",
        [](Preset& p) {
            p.klang(saege, 6);
            // A width of 10 makes the peak so broad that the rise of the formant acts on a large
            // part of the spectrum at once.
            vokal(p, 0.3, {{1000, 1.0}}, 10);
            p.set("fdepth", 18);
            p.set("fatk", 200);
            p.set("fdec", 600);
            p.set("fsus", 0.4);
            p.set("drift", 12);
            p.set("spread", 0.7);
            p.set("ftype", 1);
            p.set("cutoff", 3000);
            p.set("reso", 0.3);
            p.set("aatk", 30);
            p.set("arel", 300);
            gehalten(p, K(20), K(300));
        });

    // ---------------------------------------------------------------- Pads
    add("Warm Pad", "Pads", "A warm, dark pad: soft low partials behind a gentle low-pass, slowly swelling.",
        [](Preset& p) {
            p.klang([](double n) { return std::pow(n, -1.5); }, 6);
            p.set("ftype", 1);
            p.set("cutoff", 2500);
            p.set("drift", 8);
            p.set("spread", 0.8);
            p.set("aatk", 900);
            p.set("arel", 1800);
            gehalten(p, K(400), K(1800));
        });
    add("Evolving Pad", "Pads", "A pad that never rests: four spectra morph into one another in long slow legs.",
        [](Preset& p) {
            // The second spectrum favours odd harmonics, the third is a saw with fixed random
            // levels of 0.3 to 1, and the fourth has a hump around harmonic 8: about 1.06 there
            // and 0.41 at harmonic 13. The partial envelopes keep their start values.
            p.morph([](double n) { return std::pow(n, -1.4); }, [](double n) { return (int(n) & 1) ? 1 / n : 0.2 / n; },
                    [](double n) { return (0.3 + 0.7 * zuf(n, 5)) / n; },
                    [](double n) { return std::exp(-std::pow((n - 8) / 5, 2)) + 0.5 / n; });
            p.set("mt1", 3000);
            p.set("mt2", 4000);
            p.set("mt3", 2500);
            p.set("drift", 10);
            p.set("spread", 0.9);
            p.set("ftype", 1);
            p.set("cutoff", 6000);
            p.set("aatk", 1200);
            p.set("arel", 2500);
        });
    add("Choir Pad", "Pads", "A slow choir pad on an ah, the voices breathing in and drifting wide.", [](Preset& p) {
        p.klang([](double n) { return std::pow(n, -0.9); }, 8);
        vokal(p, 0.06, {{740, 1.0}, {1100, 0.9}, {2500, 0.6}});
        p.set("drift", 12);
        p.set("spread", 0.9);
        p.set("aatk", 1200);
        p.set("arel", 2000);
        gehalten(p, K(500), K(2000));
    });
    add("Glass Pad", "Pads", "A bright glassy pad: sparse stretched partials arriving one after another.", [](Preset& p) {
        p.klang(liste({1, 0.2, 0.4, 0.1, 0.3, 0.05, 0.2, 0, 0.15, 0, 0.1}), 4);
        p.set("stretch", 0.0001);
        p.set("drift", 5);
        p.set("spread", 1);
        p.set("aatk", 600);
        p.set("arel", 2500);
        // Harmonic 1 rises in 320 ms and harmonic 11, the last one sounding, in 1520 ms, which
        // spreads the entries.
        gehalten(p, [](double n) { return 200 + 120 * n; }, K(2500));
    });
    add("Sweep Pad", "Pads", "A saw pad whose formant sweeps slowly upward over four seconds and falls back on release.",
        [](Preset& p) {
            p.klang(saege, 8);
            vokal(p, 0.1, {{500, 1.0}}, 6);
            p.set("fdepth", 30);
            p.set("fatk", 4000);
            p.set("fdec", 3000);
            p.set("fsus", 0.7);
            // The formant release equals the arel below, so the curve falls back over the same
            // time as the note fades.
            p.set("frel", 2500);
            p.set("drift", 8);
            p.set("spread", 0.8);
            p.set("aatk", 800);
            p.set("arel", 2500);
            gehalten(p, K(300), K(2500));
        });
    add("Dark Pad", "Pads", "A dark pad an octave down: upper harmonics cut away, only a low glow.", [](Preset& p) {
        p.klang([](double n) { return std::pow(n, -1.2); }, 5);
        p.set("octave", -1);
        // Darkens a second time after the falloff of the spectrum, and the 900 Hz low-pass does so
        // a third time; raising one of them alone changes little.
        p.set("hhi", -12);
        p.set("ftype", 1);
        p.set("cutoff", 900);
        p.set("drift", 6);
        p.set("aatk", 1000);
        p.set("arel", 2000);
        gehalten(p, K(400), K(2000));
    });
    add("Hollow Pad", "Pads", "A hollow pad of mostly odd harmonics, like a soft square through a wide field.",
        [](Preset& p) {
            p.klang(saege, 6);
            p.set("evenodd", -0.9);
            p.set("drift", 8);
            p.set("spread", 1);
            p.set("aatk", 900);
            p.set("arel", 2000);
            gehalten(p, K(400), K(2000));
        });
    add("Air Pad", "Pads", "A breathy airy pad: only the high partials, high-passed, drifting wide.", [](Preset& p) {
        // Harmonics 1 to 3 are held at 0.1 and harmonic 4 jumps to 0.5, so the fundamental is
        // present but faint even before the high-pass.
        p.klang([](double n) { return n >= 4 ? 1 / std::sqrt(n) : 0.1; }, 20);
        p.set("ftype", 2);
        p.set("cutoff", 1200);
        p.set("drift", 15);
        p.set("spread", 1);
        p.set("aatk", 1000);
        p.set("arel", 2500);
        gehalten(p, [](double n) { return 300 + 20 * n; }, K(2500));
    });

    // ---------------------------------------------------------------- Textures
    add("Granular Dust", "Textures", "Scattered high partials flicker on and off at random rates, like dust in light.",
        [](Preset& p) {
            // Harmonics 1 to 5 are silent, and above that a harmonic sounds only if its random
            // value exceeds 0.4. The choice is the same in each build; another seed picks other
            // partials.
            p.klang([](double n) { return n >= 6 && zuf(n, 11) > 0.4 ? 1 / std::sqrt(n) : 0.0; }, 30);
            p.set("loop", 2);
            p.set("drift", 25);
            p.set("spread", 1);
            p.set("aatk", 300);
            p.set("arel", 2000);
            // The first level is 0 and the second 1, so the partials drop out and return as the
            // loop runs. Attack, fall and return take 5 to 35, 30 to 150 and 40 to 240 ms, each
            // from its own seed, so the flicker does not line up.
            p.huelle([](double n) { return 5 + 30 * zuf(n, 2); }, [](double n) { return 30 + 120 * zuf(n, 4); }, K(0),
                     [](double n) { return 40 + 200 * zuf(n, 6); }, K(1), K(600), K(1));
        });
    add("Metal Rain", "Textures", "Harmonics 65 and up, stretched and struck: a patter of metallic drops.",
        [](Preset& p) {
            p.klang([](double n) { return 0.3 + 0.7 * zuf(n, 13); }, 30);
            p.set("hrange", 1);
            // The range choice above means harmonics 65 to 128. Two octaves down, harmonic 65 lies
            // at 65 / 4 = 16.25 times the played pitch, which keeps the tone from going too high.
            p.set("octave", -2);
            p.set("stretch", 0.0002);
            p.set("loop", 1);
            p.set("drift", 10);
            p.set("spread", 1);
            p.set("aatk", 1);
            p.set("arel", 1500);
            // Each partial falls to silence in 40 to 190 ms and comes back to 0.9 in 200 to 600
            // ms, so the drops fall at different moments.
            p.huelle(K(2), [](double n) { return 40 + 150 * zuf(n, 8); }, K(0),
                     [](double n) { return 200 + 400 * zuf(n, 10); }, K(0.9), K(1500));
        });
    add("Whisper Wind", "Textures", "A dense hiss of drifting high partials, filtered and gusting at random.",
        [](Preset& p) {
            p.klang([](double n) { return 0.5 + 0.5 * zuf(n, 17); }, 30);
            p.set("hrange", 1);
            p.set("octave", -2);
            // The floor is added under the peak instead of competing with it: the curve has 1 at
            // position 100, about 2.5 kHz, and about 0.69 at 108. The random LFO moves this hump,
            // which makes the gusts.
            p.formantF([](double i) { return 0.2 + 0.8 * std::exp(-0.5 * std::pow((i - 100) / 8, 2)); });
            p.set("fmode", 1);
            p.set("fshape", 2);
            p.set("frate", 1.5);
            p.set("fdepth", 12);
            p.set("drift", 30);
            p.set("spread", 1);
            p.set("ftype", 2);
            p.set("cutoff", 2000);
            p.set("aatk", 800);
            p.set("arel", 2000);
            gehalten(p, K(300), K(2000));
        });
    add("Sub Drone", "Textures", "Two octaves down: a steady near-sine drone with slow faint overtones.", [](Preset& p) {
        p.klang(liste({1, 0.15, 0.08, 0.04}), 8);
        p.set("octave", -2);
        p.set("drift", 2);
        p.set("velsens", 0.2);
        p.set("aatk", 1500);
        p.set("arel", 3000);
        // The four partials rise in 1300, 2100, 2900 and 3700 ms, so the faint overtones appear
        // after the fundamental.
        gehalten(p, [](double n) { return 500 + 800 * n; }, K(3000));
    });
    add("Metal Fog", "Textures", "A dense, strongly stretched metallic haze that fades in and hangs in the air.",
        [](Preset& p) {
            p.klang([](double n) { return (0.4 + 0.6 * zuf(n, 19)) / std::sqrt(n); }, 20);
            // This is the upper limit of the stretch row; a larger value throws.
            p.set("stretch", 0.001);
            p.set("drift", 20);
            p.set("spread", 1);
            p.set("ftype", 1);
            p.set("cutoff", 4000);
            p.set("aatk", 1500);
            p.set("arel", 3000);
            gehalten(p, [](double n) { return 300 + 25 * n; }, K(3000));
        });
    add("Rumble Bed", "Textures", "A low rumbling bed: a saw two octaves down, resonant and churning.", [](Preset& p) {
        p.klang(saege, 8);
        p.set("octave", -2);
        p.set("ftype", 1);
        p.set("cutoff", 300);
        p.set("reso", 0.5);
        p.set("drift", 20);
        p.set("loop", 2);
        p.set("aatk", 600);
        p.set("arel", 2000);
        // The first level is 1, so each partial holds for 200 to 500 ms, then falls to 0.4 in 300
        // to 600 ms. Separate seeds and the loop keep the partials moving against each other,
        // which is the churning.
        p.huelle(K(100), [](double n) { return 200 + 300 * zuf(n, 21); }, K(1),
                 [](double n) { return 300 + 300 * zuf(n, 23); }, K(0.4), K(2000));
    });
    return r;
}

} // namespace hlbau
