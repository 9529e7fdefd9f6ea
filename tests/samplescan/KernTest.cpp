// The analysis core through the real context, on WAV files made here with
// known content; each case checks the record fields it fills.
#include "Fixturen.h"
#include "SampleScan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using qivvst::ohr::Scanner;

namespace {

// Reads one 404-byte analysis record by fixed byte offsets. Bytes 0 to 239 hold a histogram, 24
// floats start at 240, single floats fill 336 to 371, and single bytes follow from 372 on. The
// readers check no bounds, so a Satz has to come from analysiere(), which gives it 404 bytes in
// every case.
struct Satz {
    std::vector<uint8_t> b;
    float f(int pos) const
    {
        // The floats lie inside a byte vector, so they are copied out; reading them through a cast
        // pointer would break the aliasing rules.
        float v;
        std::memcpy(&v, b.data() + pos, 4);
        return v;
    }
    float pegel() const { return f(356); }
    float spitze() const { return f(360); }
    float dauer() const { return f(348); }
    int flags() const { return b[373]; }
};

Satz analysiere(const std::string& pfad)
{
    Satz s;
    std::string fehler;
    // EXPECT is used because ASSERT returns without a value and does not compile in a function
    // that returns a Satz. A failure is noted here and the caller carries on.
    EXPECT_TRUE(Scanner::analysiereDatei(pfad, s.b, fehler)) << pfad << ": " << fehler;
    EXPECT_EQ(s.b.size(), 404u);
    // A record of the wrong length becomes 404 zero bytes, so that the offsets read by the tests
    // stay inside the vector after a failed analysis.
    if (s.b.size() != 404)
        s.b.assign(404, 0);
    return s;
}

float sinus(double hz, double spitze, double rate, long i) { return float(spitze * std::sin(2 * M_PI * hz * double(i) / rate)); }

// Every field a silent file keeps at its default.
void stillerSatz(const Satz& s)
{
    // Levels, duration and the name-key bytes 374 and 375 are left out of these checks, since they
    // differ between the silent files that share this function. The ASSERT leaves only this
    // function; the calling test goes on.
    for (int i = 0; i < 240; ++i)
        ASSERT_EQ(s.b[size_t(i)], 0) << i;
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(s.f(240 + 4 * i), 0.0f);
    // With no pitch found, 336 holds -1 and 340 holds 999. PitchClassesTuningAndRegister expects
    // less than 25 in 340 for a clear tone, so 999 cannot be mistaken for a good value.
    EXPECT_EQ(s.f(336), -1.0f);
    EXPECT_EQ(s.f(340), 999.0f);
    EXPECT_EQ(s.f(344), 0.0f);
    EXPECT_EQ(s.f(352), 0.0f);
    EXPECT_EQ(s.f(364), 0.0f);
    EXPECT_EQ(s.f(368), 0.0f);
    EXPECT_EQ(s.b[372], 0);
    EXPECT_TRUE(s.flags() & 128);
    for (int i = 376; i < 400; ++i)
        EXPECT_EQ(s.b[size_t(i)], 0) << i;
    // 255 stands for no key here and in byte 374, because 0 is already the key C.
    EXPECT_EQ(s.b[400], 255);
    EXPECT_EQ(s.b[401], 0);
    EXPECT_EQ(s.b[402], 0);
    EXPECT_EQ(s.b[403], 0);
}

} // namespace

TEST(Kern, LevelOfASineAtEveryRate)
{
    // -6.02 dBFS peak; the sine's rms is 3.01 dB lower. At 551.25 Hz every
    // crest falls on a sample of the 22050 Hz signal the core measures.
    for (double rate : {22050.0, 44100.0, 48000.0}) {
        // Both channels carry the same sine, so averaging them leaves the level as it was. One
        // period at 22050 Hz is 22050 / 551.25 = 40 samples, which puts the crest on sample 10.
        // Peak 0.5 gives 20 * log10(0.5) = -6.02 dB, and the rms of 0.3536 gives -9.03 dB.
        const std::string p = fixtur::wav("sinus_" + std::to_string(int(rate)) + ".wav", rate, 2, long(rate * 2),
                                          [rate](int, long i) { return sinus(551.25, 0.5, rate, i); });
        Satz s = analysiere(p);
        EXPECT_NEAR(s.spitze(), -6.02, 0.01) << rate;
        EXPECT_NEAR(s.pegel(), -9.03, 0.02) << rate;
        EXPECT_NEAR(s.dauer(), 2.0, 1e-6) << rate;
        EXPECT_FALSE(s.flags() & 128);
    }
}

TEST(Kern, SilenceKeepsTheDefaults)
{
    Satz s = analysiere(fixtur::wav("stille.wav", 44100, 1, 44100, [](int, long) { return 0.0f; }));
    // Digital silence has no finite level in dB; the record holds -120 for both values instead.
    EXPECT_EQ(s.pegel(), -120.0f);
    EXPECT_EQ(s.spitze(), -120.0f);
    stillerSatz(s);
    EXPECT_EQ(s.b[374], 255);
    // Below -70 dBFS: real levels, otherwise the silent record, the name key kept.
    Satz leise = analysiere(fixtur::wav("leise Am.wav", 22050, 1, 22050, [](int, long i) { return sinus(300, 1e-4, 22050, i); }));
    // A peak of 1e-4 is 20 * log10(1e-4) = -80 dB, and the rms lies 3.01 dB below it. The levels
    // are thus measured although the rest of the record stays silent.
    EXPECT_NEAR(leise.spitze(), -80.0, 0.01);
    EXPECT_NEAR(leise.pegel(), -83.01, 0.02);
    stillerSatz(leise);
    // Keys count semitones up from C = 0, so A is 9. The next byte is compared whole: mode 2 is
    // minor, and its upper bits, which NameKeyHint reads, must be 0 for a signal this quiet.
    EXPECT_EQ(leise.b[374], 9);
    EXPECT_EQ(leise.b[375], 2);
}

TEST(Kern, EmptyAndShortFilesFail)
{
    // At 22050 Hz, 40 frames last about 1.8 ms. They can be read but are too few to analyse, so
    // the two rows fail with different texts.
    struct Fall {
        long frames;
        const char* fehler;
    } faelle[] = {{0, "no audio frames"}, {40, "zu kurz"}};
    for (const auto& f : faelle) {
        const std::string p = fixtur::wav("kurz" + std::to_string(f.frames) + ".wav", 22050, 1, f.frames,
                                          [](int, long) { return 0.3f; });
        std::vector<uint8_t> satz;
        std::string fehler;
        EXPECT_FALSE(Scanner::analysiereDatei(p, satz, fehler));
        EXPECT_EQ(fehler, f.fehler);
    }
    // The reader refuses an empty file itself; a reader answer without
    // frames or rate still ends the core with "leer".
    qivvst::ohr::Kontext k(nullptr);
    // The script replaces readAudio on the shared module object, so lese() gets the made-up answer
    // whatever the path says. The first answer has no frames, the second no rate. 'nein' comes
    // back if lese() does not throw.
    for (const char* antwort : {"{sr: 44100, ch: 1, frames: 0, total: 0, mono: new Float64Array(0)}",
                                "{sr: 0, ch: 1, frames: 9, total: 9, mono: new Float64Array(9)}"}) {
        std::string r;
        EXPECT_TRUE(k.auswerten(std::string("require('qiv_audio.js').readAudio = function () { return ") + antwort
                                    + "; }; try { require('analyse_kern.js').lese('/x.wav'); return 'nein'; }"
                                      " catch (e) { return e.message; }",
                                r));
        EXPECT_EQ(r, "leer");
    }
}

TEST(Kern, NameWordsAndNameKey)
{
    // Name words and keys on a quiet signal: only the name decides these fields.
    struct Fall {
        // The flag bits are 1 bass, 2 drum, 4 pad, 8 vocals, 16 one-shot and 32 loop. A folder
        // word counts from the direct parent: Drums/Kick sets 2, but Drums/Kits/Thing sets
        // nothing. Of two keys the first is kept, a lower-case "a" is no key, and a key without a
        // mode, such as G, gives mode 0.
        const char* ordner;
        const char* name;
        int flags, nkey, nmode;
    } faelle[] = {
        {"", "Bass_Loop_Am_120bpm.wav", 1 | 32, 9, 2},
        {"Drums", "Kick 02.wav", 2, 255, 0},
        {"Drums/Kits", "Thing.wav", 0, 255, 0},
        {"", "Warm Pad F#m.wav", 4, 6, 2},
        {"Vocals", "take.wav", 8, 255, 0},
        {"", "piano one-shot C major.wav", 16, 0, 1},
        {"", "Am and C major.wav", 0, 9, 2},
        {"", "Lead Ebmaj7.wav", 0, 3, 1},
        {"", "Chord G.wav", 0, 7, 0},
        {"", "stab a.wav", 0, 255, 0},
        {"Loops", "OneShot Bb.wav", 16 | 32, 10, 0},
    };
    for (const auto& f : faelle) {
        std::string ordner = fixtur::ordner() + "/" + f.ordner;
        // The folder has to exist before wav() opens its output stream in it.
        juce::File(ordner).createDirectory();
        const std::string rel = std::string(f.ordner).empty() ? f.name : std::string(f.ordner) + "/" + f.name;
        Satz s = analysiere(fixtur::wav(rel, 22050, 1, 4096, [](int, long) { return 0.0f; }));
        // The mask drops bit 128, which is set for each of these files because their samples are
        // all zero.
        EXPECT_EQ(s.flags() & 127, f.flags) << f.name;
        EXPECT_EQ(s.b[374], f.nkey) << f.name;
        EXPECT_EQ(s.b[375], f.nmode) << f.name;
    }
}

// Harmonics 1..5 at 1/k, peak about 0.5.
float harmonisch(double hz, double rate, long i)
{
    double s = 0;
    for (int k = 1; k <= 5; ++k)
        s += std::sin(2 * M_PI * hz * k * double(i) / rate) / k;
    return float(0.3 * s);
}

TEST(Kern, PitchClassesTuningAndRegister)
{
    // The circle has 240 bins for 12 semitones, so 20 bins per semitone and 5 cents per bin. A
    // sits at 9 * 20 = 180; 30 cents up is 6 bins more, 186, and 20 cents down is 4 bins less,
    // 176.
    struct Fall {
        double cent;
        int bin;
    } faelle[] = {{0.0, 180}, {30.0, 186}, {-20.0, 176}};
    for (const auto& f : faelle) {
        const double hz = 440.0 * std::pow(2.0, f.cent / 1200.0);
        Satz s = analysiere(fixtur::wav("ton" + std::to_string(int(f.cent)) + ".wav", 44100, 1, 88200,
                                        [hz](int, long i) { return harmonisch(hz, 44100, i); }));
        int best = 0;
        for (int i = 0; i < 240; ++i)
            if (s.b[size_t(i)] > s.b[size_t(best)])
                best = i;
        EXPECT_EQ(best, f.bin) << f.cent;
        // The histogram is scaled so that its highest bin is 255; the other bins are relative to
        // it.
        EXPECT_EQ(s.b[size_t(best)], 255);
        double summe = 0;
        for (int i = 0; i < 24; ++i)
            summe += s.f(240 + 4 * i);
        EXPECT_NEAR(summe, 1.0, 1e-6);
        EXPECT_NEAR(s.f(364), f.cent, f.cent == 0.0 ? 1.0 : 2.0) << f.cent;
        // Both 344 and 336 are note numbers with A at 440 Hz = 69, so +30 cents means 69.3. The
        // value at 344 may be off by half a semitone, while the fundamental at 336 has to be
        // within 5 cents.
        EXPECT_NEAR(s.f(344), 69.0 + f.cent / 100.0, 0.5) << f.cent;
        EXPECT_NEAR(s.f(336), 69.0 + f.cent / 100.0, 0.05) << f.cent;
        EXPECT_LT(s.f(340), 25.0f) << f.cent;
    }
    // Noise spreads over the whole circle; silence and a file without
    // partials keep the histogram empty (covered above).
    uint32_t z = 1;
    // The generator starts from a fixed value and wraps at 32 bits, so each run gets the same
    // noise. Dividing the signed value by 2^32 keeps it between -0.5 and 0.5. The state advances
    // once per call, which is once per frame in a mono file.
    Satz r = analysiere(fixtur::wav("rauschen.wav", 22050, 1, 44100, [&z](int, long) {
        z = z * 1664525u + 1013904223u;
        return float(int32_t(z) / 4294967296.0);
    }));
    int besetzt = 0;
    for (int i = 0; i < 240; ++i)
        besetzt += r.b[size_t(i)] > 0;
    EXPECT_GT(besetzt, 200);
}

TEST(Kern, FundamentalOfLowAndHighTones)
{
    // A low harmonic bass tone, a mid one and a lone high sine.
    struct Fall {
        const char* name;
        double hz;
        bool nurSinus;
    } faelle[] = {{"a2.wav", 110.0, false}, {"c6.wav", 1046.5, true}, {"e1.wav", 41.2, false}};
    for (const auto& f : faelle) {
        const double hz = f.hz;
        const bool sinusAllein = f.nurSinus;
        Satz s = analysiere(fixtur::wav(f.name, 48000, 1, 96000, [hz, sinusAllein](int, long i) {
            return sinusAllein ? sinus(hz, 0.5, 48000, i) : harmonisch(hz, 48000, i);
        }));
        // Converts hertz to a note number: 110 Hz is two octaves below 440 Hz, so 69 - 24 = 45. In
        // the same way 1046.5 Hz is about 84 and 41.2 Hz about 28.
        EXPECT_NEAR(s.f(336), 69.0 + 12.0 * std::log2(hz / 440.0), 0.05) << f.name;
        EXPECT_LT(s.f(340), 25.0f) << f.name;
    }
}

// Clicks: 3 ms noise bursts with a fast decay, proSekunde per second.
std::function<float(int, long)> klicks(double proSekunde, double rate)
{
    // The returned function depends on the frame index alone, so any frame can be computed on its
    // own. At 44100 Hz and 4 clicks per second a click starts every 11025 frames.
    return [proSekunde, rate](int, long i) {
        const long abstand = long(std::lround(rate / proSekunde));
        const long j = i % abstand;
        if (j > long(0.003 * rate))
            return 0.0f;
        // The noise is a hash of the index and needs no running state. The cast to int32_t below
        // spreads it over both signs, with a peak under 0.8.
        uint32_t z = uint32_t(i) * 2654435761u;
        z ^= z >> 13;
        return float((int32_t(z) / 2147483648.0) * 0.8 * std::exp(-double(j) / (0.0008 * rate)));
    };
}

TEST(Kern, OnsetsAndTempo)
{
    // dichte is clicks per second. The tempo is not simply 60 times that: 4 per second would be
    // 240 and is expected as 120, 3 per second would be 180 and is expected as 90, and 2 per
    // second stays at 120.
    struct Fall {
        const char* name;
        double proSekunde, sekunden, dichte, tempo;
    } faelle[] = {
        {"klick4.wav", 4.0, 8.0, 4.0, 120.0},
        {"klick2.wav", 2.0, 4.0, 2.0, 120.0}, // snapped to 8 beats over exactly 4 s
        {"klick3.wav", 3.0, 6.0, 3.0, 90.0},
    };
    for (const auto& f : faelle) {
        Satz s = analysiere(fixtur::wav(f.name, 44100, 1, long(44100 * f.sekunden), klicks(f.proSekunde, 44100)));
        EXPECT_NEAR(s.f(368), f.dichte, 0.3) << f.name;
        EXPECT_EQ(s.b[372], 0) << f.name;
        EXPECT_NEAR(s.f(352), f.tempo, 1.0) << f.name;
        EXPECT_FALSE(s.flags() & 64);
    }
    // Reads the file the loop above wrote. Eight beats in 4 s are exactly 120, so this compares
    // without the tolerance of 1.0 used in the loop.
    Satz vier = analysiere(fixtur::ordner() + "/klick2.wav");
    EXPECT_EQ(vier.f(352), 120.0f);
}

TEST(Kern, SoundClasses)
{
    uint32_t z = 5;
    auto rauschen = [&z](int, long) {
        z = z * 1664525u + 1013904223u;
        return float(int32_t(z) / 4294967296.0);
    };
    auto ton = [](int, long i) { return harmonisch(440.0, 44100, i); };
    // The same tone changes class with its length and its name: 4 s gives 1, 10 s gives 3, and the
    // words Kick, Choir and Pad give 0, 4 and 3. Noise gives 0 without any name word.
    struct Fall {
        std::string name;
        double sekunden;
        std::function<float(int, long)> wert;
        int klasse;
    } faelle[] = {
        {"note.wav", 4.0, ton, 1},
        {"haltenote.wav", 10.0, ton, 3},
        {"Kick 02.wav", 2.0, ton, 0},
        {"rauschen2.wav", 2.0, rauschen, 0},
        {"Choir Am.wav", 4.0, ton, 4},
        {"Soft Pad.wav", 4.0, ton, 3},
    };
    for (const auto& f : faelle) {
        Satz s = analysiere(fixtur::wav(f.name, 44100, 1, long(44100 * f.sekunden), f.wert));
        EXPECT_EQ(s.b[372], f.klasse) << f.name;
        if (f.klasse == 0) {
            EXPECT_EQ(s.b[400], 255) << f.name;
        }
        // Only a drum word keeps the key model away; plain noise still gets a posterior.
        if (f.name.rfind("Kick", 0) == 0) {
            for (int i = 376; i < 400; ++i)
                EXPECT_EQ(s.b[size_t(i)], 0) << f.name;
        }
    }
    // The name tempo wins over the measured one in a loop class.
    Satz s = analysiere(fixtur::wav("Bass_Loop_Am_120bpm.wav", 44100, 1, 44100 * 6, klicks(3.0, 44100)));
    EXPECT_EQ(s.b[372], 0);
    EXPECT_EQ(s.f(352), 120.0f);
    EXPECT_EQ(s.flags() & 127, 1 | 32 | 64);
    EXPECT_EQ(s.b[374], 9);
    EXPECT_EQ(s.b[375] & 3, 2);
}

namespace {

// The core called with a stand-in key model; fragt counts its calls.
std::vector<int> mitModell(qivvst::ohr::Kontext& k, const std::string& pfad, const std::string& modell)
{
    std::string r;
    // The counter sits on globalThis so that the model text can raise it, and it is reset for each
    // call because the context is reused. The path goes into the script between single quotes
    // without escaping, so it must not contain one.
    EXPECT_TRUE(k.auswerten("globalThis.fragt = 0; const ml = " + modell + "; const b = require('analyse_kern.js')"
                            ".analysiere('" + pfad + "', ml); return JSON.stringify(Array.from(b).concat([fragt]));",
                            r))
        << r;
    std::vector<int> v;
    const juce::var a = juce::JSON::parse(juce::String(r));
    for (int i = 0; i < a.size(); ++i)
        v.push_back(int(a[i]));
    // 404 record bytes plus the counter make 405. Any other length is replaced by -1 values, which
    // keeps the indexing in range and matches no expected value.
    if (v.size() != 405)
        v.assign(405, -1);
    return v;
}

const char* kModell = "{typ: function (p) { fragt++; return 'keys'; }, posterior: function (p, t) {"
                      " const q = new Array(24).fill(0.4 / 23); q[21] = 0.6; return q; }}";

float chord(const std::vector<double>& hz, long i)
{
    double s = 0;
    for (double f : hz)
        s += std::sin(2 * M_PI * f * double(i) / 44100.0);
    return float(0.25 * s);
}

} // namespace

TEST(Kern, KeyFromNameOrModel)
{
    qivvst::ohr::Kontext k(nullptr);
    auto ton = [](int, long i) { return harmonisch(440.0, 44100, i); };
    // One clear key in the name wins with confidence 255 and source 2. Two keys or none leave it
    // to the posterior, with confidence 153 and source 1. If typ answers null the posterior bytes
    // stay 0, and without a name key the result is 255 with source 0. For a drum name the model is
    // not asked at all, so fragt stays 0.
    struct Fall {
        const char* name;
        const char* modell;
        int nkey, nmode, ton, tmodus, tkonf, tquelle, post21, fragt;
    } faelle[] = {
        {"Lead Am.wav", kModell, 9, 2, 9, 2, 255, 2, 153, 1},
        {"Lead Am and C major.wav", kModell, 9, 2, 9, 2, 153, 1, 153, 1},
        {"Lead.wav", kModell, 255, 0, 9, 2, 153, 1, 153, 1},
        {"Lead Bm.wav", "{typ: function () { fragt++; return null; }, posterior: function () { throw new Error('x'); }}",
         11, 2, 11, 2, 255, 2, 0, 1},
        {"Lead.wav", "{typ: function () { fragt++; return null; }, posterior: function () { return null; }}",
         255, 0, 255, 0, 0, 0, 0, 1},
        {"Kick 02.wav", kModell, 255, 0, 255, 0, 0, 0, 0, 0},
    };
    for (const auto& f : faelle) {
        const std::string pfad = fixtur::wav(f.name, 44100, 1, 44100 * 4, ton);
        auto v = mitModell(k, pfad, f.modell);
        EXPECT_EQ(v[374], f.nkey) << f.name;
        EXPECT_EQ(v[375] & 3, f.nmode) << f.name;
        EXPECT_EQ(v[400], f.ton) << f.name;
        EXPECT_EQ(v[401], f.tmodus) << f.name;
        EXPECT_EQ(v[402], f.tkonf) << f.name;
        EXPECT_EQ(v[403], f.tquelle) << f.name;
        EXPECT_EQ(v[376 + 21], f.post21) << f.name;
        EXPECT_EQ(v[404], f.fragt) << f.name;
    }
    // With the built-in key model a name of two keys leaves the key to the
    // posterior, while the name-key byte keeps the first key with a mode.
    Satz s = analysiere(fixtur::ordner() + "/Lead Am and C major.wav");
    EXPECT_NE(s.b[400], 255);
    EXPECT_EQ(s.b[403], 1);
    EXPECT_EQ(s.b[374], 9);
    EXPECT_EQ(s.b[375] & 3, 2);
}

TEST(Kern, NameKeyHint)
{
    // A C major triad supports a name in C and contradicts one in F#.
    const std::vector<double> dreiklang = {261.63, 329.63, 392.0};
    // The hint is stored above the two mode bits of byte 375: 1 agrees, 2 contradicts, 0 means the
    // name holds no key. "Keys C major" thus gives 1 + (1 << 2) = 5. A key without a mode is
    // judged as well.
    struct Fall {
        const char* name;
        int hinweis;
    } faelle[] = {{"Keys C.wav", 1}, {"Keys C major.wav", 1}, {"Keys F#.wav", 2}, {"Keys.wav", 0}};
    for (const auto& f : faelle) {
        Satz s = analysiere(fixtur::wav(f.name, 44100, 1, 44100 * 3, [&dreiklang](int, long i) { return chord(dreiklang, i); }));
        EXPECT_EQ(s.b[375] >> 2, f.hinweis) << f.name;
    }
}

TEST(Kern, BrokenSampleValuesGiveARecord)
{
    // NaN and infinities in a float file count as silence.
    Satz s = analysiere(fixtur::wav("kaputt.wav", 44100, 1, 44100 * 2, [](int, long i) {
        // Two of every 1000 samples are broken. Counted as zero they take 0.2 % of the energy,
        // less than 0.01 dB, so the levels and the pitch of the clean sine still hold within 0.05.
        if (i % 1000 == 7)
            return std::numeric_limits<float>::quiet_NaN();
        if (i % 1000 == 9)
            return std::numeric_limits<float>::infinity();
        return sinus(551.25, 0.5, 44100, i);
    }));
    EXPECT_NEAR(s.spitze(), -6.02, 0.05);
    EXPECT_NEAR(s.pegel(), -9.03, 0.05);
    EXPECT_NEAR(s.f(336), 69.0 + 12.0 * std::log2(551.25 / 440.0), 0.05);
}
