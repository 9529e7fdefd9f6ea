// The FFT and resampler modules of the analysis scripts, run in a real
// analysis context: against a direct DFT and against SciPy's resample_poly
// (numbers made by tools/ohr/referenz.py).
#include "SampleScan.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using qivvst::ohr::Kontext;

namespace {

// The text becomes the body of a function, so it must return its result itself. The result crosses
// over as JSON: a typed array would arrive as an object with index keys, which is why callers wrap
// arrays in Array.from. If the evaluation fails, r is printed with the failure.
juce::var rechne(Kontext& k, const std::string& text)
{
    std::string r;
    EXPECT_TRUE(k.auswerten("return JSON.stringify((function(){ " + text + " })());", r)) << r;
    return juce::JSON::parse(juce::String(r));
}

} // namespace

TEST(Module, FftMatchesADirectDft)
{
    Kontext k(nullptr);
    for (int n : {1, 2, 8, 1024}) {
        // The inputs come back together with the results, so the check does not depend on the
        // exact pseudo-random sequence. Each value lies in [-1, 1), as s stays below 2^31 and is
        // divided by 2^30. fft overwrites re and im, hence the copy in x beforehand. For n = 1 the
        // length 1.5 is truncated to 1, which leaves one bin.
        auto v = rechne(k, "const n = " + std::to_string(n) + "; let s = 7; const re = new Float64Array(n), im = new Float64Array(n);"
                           " for (let i = 0; i < n; i++) { s = (s * 1103515245 + 12345) % 2147483648; re[i] = s / 1073741824 - 1;"
                           " s = (s * 1103515245 + 12345) % 2147483648; im[i] = s / 1073741824 - 1; }"
                           " const x = [Array.from(re), Array.from(im)]; require('qiv_fft.js').fft(re, im);"
                           " const r = new Float64Array(n / 2 + 1), j = new Float64Array(n / 2 + 1);"
                           " require('./qiv_fft.js').rfft(x[0], r, j, {re: new Float64Array(n), im: new Float64Array(n)});"
                           " return {x: x, X: [Array.from(re), Array.from(im)], R: [Array.from(r), Array.from(j)]};");
        std::vector<std::complex<double>> x(static_cast<size_t>(n)), dft(static_cast<size_t>(n)), reell(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            x[size_t(i)] = {double(v["x"][0][i]), double(v["x"][1][i])};
        double groesste = 0.0;
        for (int kk = 0; kk < n; ++kk) {
            std::complex<double> s, sr;
            for (int i = 0; i < n; ++i) {
                // The phase repeats every n steps, so reducing i * kk modulo n keeps the angle
                // within one turn and the reference accurate. For n = 1024 and i = kk = 1023 the
                // product 1046529 leaves 1.
                const auto w = std::polar(1.0, -2.0 * M_PI * double((long(i) * kk) % n) / n);
                s += x[size_t(i)] * w;
                sr += x[size_t(i)].real() * w;
            }
            dft[size_t(kk)] = s;
            reell[size_t(kk)] = sr;
            // The largest bin scales the tolerance, because rounding errors grow with the size of
            // the spectrum and not with the single bin, which may be close to zero.
            groesste = std::max(groesste, std::abs(s));
        }
        for (int kk = 0; kk < n; ++kk) {
            EXPECT_NEAR(double(v["X"][0][kk]), dft[size_t(kk)].real(), 1e-9 * groesste) << n << " " << kk;
            EXPECT_NEAR(double(v["X"][1][kk]), dft[size_t(kk)].imag(), 1e-9 * groesste) << n << " " << kk;
        }
        // A real input has a mirrored spectrum, so rfft delivers only bins 0 to n / 2: five for n
        // = 8, one for n = 1.
        for (int kk = 0; kk <= n / 2; ++kk) {
            EXPECT_NEAR(double(v["R"][0][kk]), reell[size_t(kk)].real(), 1e-9 * groesste) << n << " " << kk;
            EXPECT_NEAR(double(v["R"][1][kk]), reell[size_t(kk)].imag(), 1e-9 * groesste) << n << " " << kk;
        }
    }
    std::string r;
    // Called without rechne, since the message is a plain string and not JSON. If fft accepts the
    // length, 'nein' comes back and the comparison fails.
    EXPECT_TRUE(k.auswerten("try { require('qiv_fft.js').fft(new Float64Array(6), new Float64Array(6)); return 'nein'; }"
                            " catch (e) { return e.message; }", r));
    EXPECT_EQ(r, "fft: Laenge 6 ist keine Zweierpotenz");
}

TEST(Module, ResamplerMatchesResamplePoly)
{
    juce::String text = juce::File(QIV_REFERENZ).loadFileAsString();
    // A file that cannot be read yields an empty string, so the test stops here and does not
    // compare against nothing.
    ASSERT_TRUE(text.isNotEmpty());
    const juce::var ref = juce::JSON::parse(text);
    Kontext k(nullptr);
    for (const auto& fall : *ref["faelle"].getArray()) {
        const int up = fall["up"], down = fall["down"];
        const std::string aufruf = bool(fall["standard"]) ? "resamplePoly(x, " : "resampleHQ(x, ";
        // The reference input is pasted into the script as a JSON literal, so both sides work on
        // the same numbers.
        auto y = rechne(k, "const x = " + juce::JSON::toString(ref["x"], true).toStdString()
                               + "; return Array.from(require('qiv_audio.js')." + aufruf + std::to_string(up) + ", "
                               + std::to_string(down) + "));");
        // Must hold before the loop, which uses the same index for both arrays.
        ASSERT_EQ(y.size(), fall["y"].size()) << up << "/" << down;
        for (int i = 0; i < y.size(); ++i)
            ASSERT_NEAR(double(y[i]), double(fall["y"][i]), 1e-9) << up << "/" << down << " at " << i;
    }
    // An impulse stays where it belongs, and equal rates copy.
    struct Fall {
        // The expected position is bei * up / down: 147 * 160 / 147 = 160, or 33 * 2 / 1 = 66. The
        // values are chosen so that it is a whole number; a filter delay left uncompensated would
        // shift the peak.
        int up, down, bei, erwartet;
    } faelle[] = {{1, 2, 200, 100}, {160, 147, 147, 160}, {147, 160, 160, 147}, {2, 1, 33, 66}, {5, 5, 17, 17}};
    for (const auto& f : faelle) {
        auto v = rechne(k, "const x = new Float64Array(400); x[" + std::to_string(f.bei) + "] = 1;"
                           " const y = require('qiv_audio.js').resampleHQ(x, " + std::to_string(f.up) + ", " + std::to_string(f.down) + ");"
                           " let b = 0; for (let i = 1; i < y.length; i++) if (Math.abs(y[i]) > Math.abs(y[b])) b = i;"
                           " return [b, y.length, require('qiv_audio.js').gcd(22050, 48000)];");
        EXPECT_EQ(int(v[0]), f.erwartet) << f.up << "/" << f.down;
        // A started output sample counts: 400 * 160 / 147 = 435.4 gives 436 samples, 400 * 147 /
        // 160 = 367.5 gives 368.
        EXPECT_EQ(int(v[1]), int(std::ceil(400.0 * f.up / f.down)));
        // 22050 = 150 * 147 and 48000 = 150 * 320, and 147 and 320 share no factor.
        EXPECT_EQ(int(v[2]), 150);
    }
}
