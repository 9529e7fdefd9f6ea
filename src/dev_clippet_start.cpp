/*
 * Synthesizes a four-bar loop and turns raw strings into JSON text and short file names. startSatz
 * builds the loop once per process: drums, bass, chords and melody are added into separate tracks,
 * one gain is derived from the peak of their sum, and the mix and the four parts are stored as
 * five files. Positions count frames at 48 kHz, so a beat of 24000 frames lasts half a second and
 * a bar of 96000 two seconds. All noise comes from one generator, which makes the order of its
 * draws part of the sound.
 */
#include "dev_clippet_start.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>

namespace qivvst::clippet {

namespace {

constexpr int kN = StartSatz::kFrames;
constexpr double kRate = 48000.0;
constexpr double kZweiPi = 6.283185307179586;

// Tracks start silent and the part functions only add to them, so overlapping notes mix. Double
// precision is kept until fuelle converts to float.
struct Spur {
    std::vector<double> l = std::vector<double>(kN, 0.0), r = std::vector<double>(kN, 0.0);
};

// One generator for all the noise of the build.
struct Rauschen {
    // The fixed start value makes each build produce the same noise. An extra draw anywhere shifts
    // all noise that follows.
    uint32_t z = 20261118u;
    double ziehe()
    {
        z = z * 1664525u + 1013904223u;
        // The upper 24 bits divided by 2^23 give 0 up to just below 2, so the result runs from -1
        // to just below 1.
        return double(z >> 8) * (1.0 / 8388608.0) - 1.0;
    }
};

void hat(Spur& d, Rauschen& rn, int s, int laenge, double abkling)
{
    double vorher = 0.0;
    for (int j = 0; j < laenge && s + j < kN; ++j) {
        const double t = j / kRate;
        const double w = rn.ziehe();
        // The difference of neighbouring noise values weakens the low frequencies and leaves the
        // bright hiss.
        const double diff = w - vorher;
        vorher = w;
        const double v = double(float(0.2 * std::exp(-abkling * t))) * diff;
        d.l[size_t(s + j)] += 0.75 * v;
        d.r[size_t(s + j)] += v;
    }
}

void schlagzeug(Spur& d, Rauschen& rn)
{
    for (int b = 0; b < 4; ++b)
        for (int i = 0; i < 4; ++i) {
            const int s = 96000 * b + 24000 * i;
            // Kick on the first and third beat, and also on the fourth beat of the last bar.
            if (i == 0 || i == 2 || (i == 3 && b == 3)) {
                double p = 0.0;
                for (int j = 0; j < 16320 && s + j < kN; ++j) {
                    const double t = j / kRate;
                    // The pitch falls from 166 Hz towards 46 Hz, so the phase is summed step by
                    // step; a sine of frequency times t would give a wrong glide.
                    p += (120.0 * std::exp(-32.0 * t) + 46.0) * kZweiPi / kRate;
                    const double v = 0.95 * std::exp(-8.5 * t) * std::sin(p);
                    d.l[size_t(s + j)] += v;
                    d.r[size_t(s + j)] += v;
                }
            }
            if (i == 1 || i == 3) {
                for (int j = 0; j < 11520 && s + j < kN; ++j) {
                    const double t = j / kRate;
                    const double v = 0.5 * rn.ziehe() * std::exp(-20.0 * t)
                                     + 0.42 * std::exp(-26.0 * t) * std::sin(1193.8052083641214 * t);
                    d.l[size_t(s + j)] += 0.95 * v;
                    d.r[size_t(s + j)] += v;
                }
            }
            hat(d, rn, s, 2400, 95.0);
            // The off-beat hat lies 12000 frames, half a beat, after the beat. On the fourth beat
            // it is longer and decays more slowly.
            if (i == 3) hat(d, rn, s + 12000, 7680, 22.0);
            else hat(d, rn, s + 12000, 2400, 95.0);
        }
}

void bass(Spur& d)
{
    const double grund[4] = { 55.0, 43.654, 65.406, 48.999 };
    for (int b = 0; b < 4; ++b)
        for (int n = 0; n < 8; ++n) {
            const int s = 96000 * b + 12000 * n;
            // The fourth and eighth note of each bar jump up an octave: 55 Hz becomes 110 Hz.
            const double f = (n == 3 || n == 7) ? 2.0 * grund[b] : grund[b];
            for (int j = 0; j < 11040 && s + j < kN; ++j) {
                const double t = j / kRate;
                // The second factor rises from 0 within a few milliseconds, so the note does not
                // start with a click. A note of 11040 frames also leaves 960 frames of gap before
                // the next.
                const double v = 0.5 * std::exp(-3.2 * t) * (1.0 - std::exp(-700.0 * t))
                                 * std::tanh(1.6 * (std::sin(kZweiPi * f * t) + 0.35 * std::sin(2.0 * kZweiPi * f * t)));
                d.l[size_t(s + j)] += v;
                d.r[size_t(s + j)] += v;
            }
        }
}

void akkorde(Spur& d)
{
    const double tafel[4][3] = {
        { 220.0, 261.63, 329.63 }, { 174.61, 220.0, 261.63 }, { 261.63, 329.63, 392.0 }, { 196.0, 246.94, 293.66 }
    };
    for (int b = 0; b < 4; ++b)
        for (int k = 0; k < 3; ++k)
            for (int kanal = 0; kanal < 2; ++kanal) {
                // The channels are tuned 0.3 percent down and up, which spreads the chord across
                // the stereo image.
                const double w = kZweiPi * tafel[b][k] * (kanal == 0 ? 0.997 : 1.003);
                auto& ziel = kanal == 0 ? d.l : d.r;
                // This loop has no bounds check of its own: the last bar ends at 96000 * 4 =
                // 384000, so kFrames must not be smaller.
                for (int j = 0; j < 96000; ++j) {
                    const double t = j / kRate;
                    double v = 0.0;
                    for (int h = 1; h <= 6; ++h) v += std::sin(h * w * t + k) / h;
                    const double rest = 96000 - j;
                    // Fades in over 0.09 s and out over the last 14400 frames (0.3 s), so chord
                    // changes do not click.
                    v *= 0.075 * std::min(t / 0.09, 1.0) * std::min(rest / 14400.0, 1.0);
                    ziel[size_t(96000 * b + j)] += v;
                }
            }
}

void melodie(Spur& d)
{
    const double f[16] = { 440.0, 523.25, 659.25, 587.33, 523.25, 440.0, 392.0, 329.63,
                           440.0, 659.25, 783.99, 659.25, 587.33, 523.25, 440.0, 329.63 };
    for (int m = 0; m < 16; ++m) {
        const int s = 24000 * m;
        for (int j = 0; j < 20400 && s + j < kN; ++j) {
            const double t = j / kRate;
            const double fv = f[m] * (1.0 + 0.004 * std::sin(34.55751918948772 * t));
            const double v = 0.22 * std::min(t / 0.012, 1.0) * std::exp(-3.0 * t)
                             * (std::sin(kZweiPi * fv * t) + 0.4 * std::sin(2.0 * kZweiPi * fv * t)
                                + 0.18 * std::sin(3.0 * kZweiPi * fv * t));
            d.l[size_t(s + j)] += v;
            d.r[size_t(s + j)] += v;
        }
    }
}

// puffer points into this object's own vectors and name. They must be filled first and not be
// resized or reassigned while the buffer is in use.
void fuelle(GeladeneDatei& g, const char* name, const std::vector<const Spur*>& teile, double gain)
{
    g.links.assign(kN, 0.0f);
    g.rechts.assign(kN, 0.0f);
    for (int i = 0; i < kN; ++i) {
        double l = 0.0, r = 0.0;
        for (const Spur* s : teile) {
            l += s->l[size_t(i)];
            r += s->r[size_t(i)];
        }
        g.links[size_t(i)] = float(gain * l);
        g.rechts[size_t(i)] = float(gain * r);
    }
    g.pfad = name;
    g.puffer = { g.links.data(), g.rechts.data(), uint64_t(kN), 2, kRate, g.pfad.c_str() };
}

} // namespace

void bauStartSatz(StartSatz& s)
{
    Rauschen rn;
    Spur trommeln, tief, oben, flaeche;
    schlagzeug(trommeln, rn);
    bass(tief);
    akkorde(flaeche);
    melodie(oben);
    // The peak is taken over both channels of the full sum, not of single parts.
    double spitze = 0.0;
    for (int i = 0; i < kN; ++i) {
        const size_t u = size_t(i);
        spitze = std::max(spitze, std::abs(trommeln.l[u] + tief.l[u] + oben.l[u] + flaeche.l[u]));
        spitze = std::max(spitze, std::abs(trommeln.r[u] + tief.r[u] + oben.r[u] + flaeche.r[u]));
    }
    // A peak of 1.78 gives a gain of 0.5, so the mix peaks at 0.89. The small lower bound prevents
    // a division by zero. Using the same gain for each part lets the four add up to the mix, apart
    // from float rounding.
    const double g = 0.89 / std::max(spitze, 0.000001);
    fuelle(s.datei[0], "(generated start set)", { &trommeln, &tief, &oben, &flaeche }, g);
    fuelle(s.datei[1], "(generated start set: drums)", { &trommeln }, g);
    fuelle(s.datei[2], "(generated start set: bass)", { &tief }, g);
    fuelle(s.datei[3], "(generated start set: lead)", { &oben }, g);
    fuelle(s.datei[4], "(generated start set: chords)", { &flaeche }, g);
}

// Callers that arrive during the build wait in call_once. The static pointer keeps the set for the
// rest of the process, so later calls only copy a pointer.
std::shared_ptr<const StartSatz> startSatz()
{
    static std::once_flag einmal;
    static std::shared_ptr<const StartSatz> satz;
    std::call_once(einmal, [] {
        auto s = std::make_shared<StartSatz>();
        bauStartSatz(*s);
        satz = std::move(s);
    });
    return satz;
}

// Returns valid UTF-8 for any bytes, since file names need not be valid text. Control characters
// become blanks, quotes and backslashes are escaped, and well-formed sequences are copied
// unchanged.
std::string jsonText(const std::string& text)
{
    std::string aus;
    aus.reserve(text.size());
    const auto* b = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = b[i];
        if (c < 0x80) {
            if (c < 0x21) aus += ' ';
            else if (c == '"' || c == '\\') { aus += '\\'; aus += char(c); }
            else aus += char(c);
            ++i;
            continue;
        }
        // Length and smallest code point of the sequence a lead byte opens.
        int laenge = 0;
        uint32_t cp = 0, kleinst = 0;
        // C0 and C1 are missing on purpose: they could only open an overlong form of an ASCII
        // character.
        if (c >= 0xC2 && c <= 0xDF) { laenge = 2; cp = c & 0x1Fu; kleinst = 0x80; }
        else if (c >= 0xE0 && c <= 0xEF) { laenge = 3; cp = c & 0x0Fu; kleinst = 0x800; }
        else if (c >= 0xF0 && c <= 0xF4) { laenge = 4; cp = c & 0x07u; kleinst = 0x10000; }
        // A sequence cut off by the end of the text fails here, before its missing bytes are read.
        bool gut = laenge > 0 && i + size_t(laenge) <= n;
        for (int k = 1; gut && k < laenge; ++k) {
            const unsigned char f = b[i + size_t(k)];
            if ((f & 0xC0) != 0x80) gut = false;
            else cp = (cp << 6) | (f & 0x3Fu);
        }
        // Refuses overlong forms, surrogates and values beyond Unicode: E0 80 80 decodes to 0,
        // below the 0x800 a three-byte sequence must reach.
        if (gut && (cp < kleinst || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) gut = false;
        if (gut) {
            aus.append(text, i, size_t(laenge));
            i += size_t(laenge);
        } else {
            // Writes U+FFFD and moves on by a single byte, so a valid character after a broken
            // lead byte survives: C3 28 gives the replacement followed by "(".
            aus += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return aus;
}

std::string dateiName(const std::string& pfad)
{
    if (pfad == "@start") return "Start set";
    // Accepts both kinds of separator. A path that ends in one gives an empty name.
    const auto p = pfad.find_last_of("/\\");
    return p == std::string::npos ? pfad : pfad.substr(p + 1);
}

} // namespace qivvst::clippet
