// The key model in a real analysis context: its committed tables, the type
// words, the short-file and silence paths, the networks against a plain C++
// forward pass over the committed weights, and the keys of cadences
// synthesised here.
#include "Fixturen.h"
#include "SampleScan.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

using qivvst::ohr::Kontext;
using qivvst::ohr::Scanner;

namespace {

// Checks the key model from both ends: the table files as bytes and the script module run inside a
// Kontext. Small module calls go through rechne, which brings a script result back as JSON. The
// network test feeds the same random features to the module and to referenz, which reads the
// weights lies has loaded. The last paths go through whole WAV files and read the result record by
// byte offset: 376 to 399 hold the 24 key entries, 400 to 403 the chosen key and its details.
juce::var rechne(Kontext& k, const std::string& text)
{
    std::string r;
    // The text becomes a function body, so it needs its own return. EXPECT stands here because the
    // fatal ASSERT macros do not compile in a function that returns a value; r carries the message
    // on failure.
    EXPECT_TRUE(k.auswerten("const ml = require('ml_kern.js'); return JSON.stringify((function(){ " + text + " })());", r))
        << r;
    return juce::JSON::parse(juce::String(r));
}

struct Tabelle {
    juce::var kopf;
    // The header's property names in file order, so the test can compare the order as well as the
    // set.
    std::vector<std::string> schluessel;
    std::vector<float> werte;
};

// Reads a four-byte header length, that many bytes of JSON, then floats up to the end. A missing
// or too short file gives an empty table, which the size checks of the tests then report.
Tabelle lies(const std::string& name)
{
    Tabelle t;
    std::ifstream f(std::string(QIV_SKRIPTE) + "/" + name, std::ios::binary);
    std::vector<char> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (b.size() < 4)
        return t;
    uint32_t l;
    std::memcpy(&l, b.data(), 4);
    // Widening l first keeps the sum from wrapping: in 32 bits, 4 + 0xffffffff would be 3 and
    // pass. The check also keeps the subtraction for the value count below from going under zero.
    if (4 + size_t(l) > b.size())
        return t;
    t.kopf = juce::JSON::parse(juce::String::fromUTF8(b.data() + 4, int(l)));
    if (auto* o = t.kopf.getDynamicObject())
        for (const auto& e : o->getProperties())
            t.schluessel.push_back(e.name.toString().toStdString());
    // Up to three bytes left over at the end are dropped. The copy goes through memcpy because the
    // values start at 4 + l, which need not be aligned for float.
    t.werte.resize((b.size() - 4 - l) / 4);
    std::memcpy(t.werte.data(), b.data() + 4 + l, t.werte.size() * 4);
    return t;
}

// Deterministic numbers in [0, 1).
struct Zufall {
    uint64_t s;
    double operator()()
    {
        // The unsigned product wraps modulo 2^64, which the generator relies on.
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        // The top 53 bits over 2^53 fit a double exactly, so the result stays below 1.
        return double(s >> 11) / 9007199254740992.0;
    }
};

// This order is the input order of the networks, so it must agree with the header's list of bands.
const char* kBaender[] = {"sal", "salb", "salm", "sal_anf", "sal_end", "bass_anf", "bass_end", "wurzel", "akk_dur",
                          "akk_moll", "akk_dur_anf", "akk_moll_anf", "akk_dur_end", "akk_moll_end", "f0", "f0_anf", "f0_end"};
// The order gives the position of the one-hot input. "drum" and the empty type match no entry and
// leave all six at zero.
const char* kTypen[] = {"bass", "keys", "loop", "oneshot", "pad", "vocal"};

// The posterior of the committed networks, by plain loops.
std::vector<double> referenz(const Tabelle& t, const std::vector<std::vector<double>>& d, const std::vector<double>& z,
                             const std::string& typ)
{
    // 17 bands of 12 values, taken twice, are 408; five scalars and six type flags make 419. One
    // network holds 107264 + 256 + 65536 + 256 + 512 + 2 weights and biases plus 24 + 2 final
    // offsets, which is 173852.
    const int ni = 419, nh = 256, jeNetz = 173852;
    std::vector<double> skal(z.begin(), z.end());
    for (const char* n : kTypen)
        skal.push_back(typ == n ? 1.0 : 0.0);
    std::vector<double> post(24, 0.0);
    for (int netz = 0; netz < 5; ++netz) {
        const float* p = t.werte.data() + size_t(netz) * jeNetz;
        // The pointers walk one network's block in the order the header lists. Matrices are stored
        // row by row, one row for each output.
        const float *w0 = p, *b0 = w0 + nh * ni, *w3 = b0 + nh, *b3 = w3 + nh * nh, *w5 = b3 + nh, *b5 = w5 + 2 * nh;
        const float *kb = b5 + 2, *mb = kb + 24;
        double logit[24];
        // The same network scores all twelve roots. Each band is rotated until the candidate root
        // is at index 0: for k = 7, j = 0 reads a[7] and j = 5 reads a[0]. The scalars and type
        // flags are not rotated.
        for (int k = 0; k < 12; ++k) {
            std::vector<double> x;
            for (const auto& a : d)
                for (int j = 0; j < 12; ++j)
                    x.push_back(a[size_t((j + k) % 12)]);
            // The count is fixed at 204 before the loop, since x grows while the square roots are
            // appended.
            const size_t m = x.size();
            for (size_t j = 0; j < m; ++j)
                x.push_back(std::sqrt(x[j] + 1e-6));
            x.insert(x.end(), skal.begin(), skal.end());
            std::vector<double> h1(nh), h2(nh);
            for (int r = 0; r < nh; ++r) {
                double s = b0[r];
                for (int j = 0; j < ni; ++j)
                    s += double(w0[r * ni + j]) * x[size_t(j)];
                h1[size_t(r)] = std::max(0.0, s);
            }
            for (int r = 0; r < nh; ++r) {
                double s = b3[r];
                for (int j = 0; j < nh; ++j)
                    s += double(w3[r * nh + j]) * h1[size_t(j)];
                h2[size_t(r)] = std::max(0.0, s);
            }
            for (int c = 0; c < 2; ++c) {
                double s = b5[c];
                for (int j = 0; j < nh; ++j)
                    s += double(w5[c * nh + j]) * h2[size_t(j)];
                // Entries 0 to 11 are the major keys and 12 to 23 the minor ones, the numbering
                // the cadence test uses too.
                logit[c * 12 + k] = s;
            }
        }
        // Subtracting the largest logit before exp keeps the largest term at 1, so the softmax
        // cannot overflow.
        double mx = -1e300, summe = 0.0;
        for (int i = 0; i < 24; ++i) {
            logit[i] += double(mb[i < 12 ? 0 : 1]) + double(kb[i]);
            mx = std::max(mx, logit[i]);
        }
        for (double& l : logit)
            summe += (l = std::exp(l - mx));
        // The five networks are averaged as probabilities, after each softmax, so the 24 results
        // still sum to 1.
        for (int i = 0; i < 24; ++i)
            post[size_t(i)] += logit[i] / summe / 5.0;
    }
    return post;
}

// A cadence in a key: four chords with the root in the bass, partials
// falling off as 1/h, slightly detuned.
std::string kadenz(int grund, bool moll, double cent, int nummer)
{
    // Semitones of the chord roots above the key note: tonic, fourth, fifth, tonic.
    const int stufen[4] = {0, 5, 7, 0};
    const double rate = 44100.0, takt = 1.5;
    const std::string name = "cadence " + std::to_string(nummer) + ".wav";
    return fixtur::wav(name, rate, 2, long(rate * takt * 4), [=](int, long i) {
        const double t = double(i) / rate;
        const int s = int(t / takt);
        // Time restarts with each chord, so every partial begins at phase zero under the short
        // ramp.
        const double u = t - s * takt;
        const int g = 48 + grund + stufen[s];
        // Minor keys take the raised seventh in the dominant.
        const int terz = moll && s != 2 ? 3 : 4;
        // Note numbers: the root an octave down, root, third and fifth. For grund 9 in minor the
        // third chord has g = 64 and a third at 68.
        const int toene[4] = {g - 12, g, g + terz, g + 7};
        double v = 0.0;
        for (int n : toene) {
            const double f = 440.0 * std::pow(2.0, (n - 69 + cent / 100.0) / 12.0);
            for (int h = 1; h <= 6; ++h)
                v += std::sin(2 * M_PI * h * f * u) / h;
        }
        // Four tones with a partial sum of 2.45 each reach at most 9.8, so 0.08 keeps the signal
        // under 0.79. The 10 ms ramp avoids a click at each chord start.
        return float(0.08 * v * std::min(1.0, u / 0.01) * std::exp(-u * 0.8));
    });
}

} // namespace

TEST(Tonart, CommittedTablesHaveTheirHeadersAndSizes)
{
    const Tabelle c = lies("tonart_cqt.bin");
    EXPECT_EQ(c.schluessel, (std::vector<std::string>{"sr", "bpo", "nokt", "hop", "oct", "lengths"}));
    EXPECT_EQ(int(c.kopf["sr"]), 22050);
    EXPECT_EQ(int(c.kopf["bpo"]), 36);
    EXPECT_EQ(int(c.kopf["nokt"]), 7);
    EXPECT_EQ(int(c.kopf["hop"]), 2048);
    ASSERT_EQ(c.kopf["oct"].size(), 7);
    // Each octave halves both the rate and the hop, so div times hop stays 2048 and the frames of
    // all octaves line up. For i = 3 that is 8 times 256.
    for (int i = 0; i < 7; ++i) {
        const juce::var o = c.kopf["oct"][i];
        EXPECT_EQ(int(o["div"]), 1 << i);
        EXPECT_EQ(int(o["n_fft"]), 1024);
        EXPECT_EQ(int(o["hop"]), 2048 >> i);
        EXPECT_EQ(int(o["rows"]), 36);
        EXPECT_EQ(int(o["cols"]), 513);
    }
    ASSERT_EQ(c.kopf["lengths"].size(), 252);
    // Lengths halve every 36 rows: 251 rows apart gives a factor of 2^(251/36), about 125.6.
    EXPECT_NEAR(double(c.kopf["lengths"][0]), 35022.658, 0.001);
    EXPECT_NEAR(double(c.kopf["lengths"][251]), 278.934, 0.001);
    // 7 octaves of 36 by 513 cells with two floats per cell.
    EXPECT_EQ(c.werte.size(), 258552u);

    const Tabelle m = lies("tonart_modell.bin");
    EXPECT_EQ(m.schluessel, (std::vector<std::string>{"baender", "netze", "reihenfolge", "in", "hid"}));
    ASSERT_EQ(m.kopf["baender"].size(), 17);
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(m.kopf["baender"][i].toString(), kBaender[i]);
    // referenz takes its pointers in this order, so a change here has to be followed there.
    const char* reihe[] = {"f_0_weight", "f_0_bias", "f_3_weight", "f_3_bias", "f_5_weight", "f_5_bias", "bias", "mbias"};
    ASSERT_EQ(m.kopf["reihenfolge"].size(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(m.kopf["reihenfolge"][i].toString(), reihe[i]);
    EXPECT_EQ(int(m.kopf["netze"]), 5);
    EXPECT_EQ(int(m.kopf["in"]), 419);
    EXPECT_EQ(int(m.kopf["hid"]), 256);
    EXPECT_EQ(m.werte.size(), 869260u);
}

TEST(Tonart, TypeFromFileAndFolderWords)
{
    Kontext k(nullptr);
    ASSERT_EQ(k.fehler(), "");
    struct Fall {
        const char* pfad;
        const char* typ;
    };
    // The cases fix the precedence. A clear file name beats its folders, as with piano under
    // Drums; a name with two competing words falls back to the folders. Bass counts as the second
    // folder above the file but no longer as the fifth.
    const Fall faelle[] = {
        {"/s/Drums/piano chords.wav", "keys"},
        {"/s/loop one shot.wav", "null"},
        {"/s/Vocals/loop one shot.wav", "vocal"},
        {"/s/a/b/c/Bass/x/loop one shot.wav", "bass"},
        {"/s/Bass/a/b/c/d/loop one shot.wav", "null"},
        {"/s/Kick 01.wav", "drum"},
        {"/s/kick&bass.wav", "bass"},
        {"/s/Snare Pad.wav", "pad"},
        {"/s/BigVox_Choir.wav", "vocal"},
        {"/s/Rhodes Oneshot.wav", "keys"},
        {"/s/Lead Melody 120.wav", "loop"},
        {"/s/one shot C.wav", "oneshot"},
        {"/s/Atmos/riff.wav", "loop"},
        {"/s/Pads/hit.wav", "pad"},
        {"/s/Drums/hit.wav", "drum"},
        {"/s/Breaks/loop one shot.wav", "null"},
        {"/s/misc/take.wav", "null"},
    };
    for (const Fall& f : faelle) {
        std::string r;
        // The path lands inside a single-quoted script string, so it must hold no quote or
        // backslash. String() turns a null result into the text "null".
        ASSERT_TRUE(k.auswerten(std::string("return String(require('ml_kern.js').ml.typ('") + f.pfad + "'));", r)) << r;
        EXPECT_EQ(r, f.typ) << f.pfad;
    }
}

TEST(Tonart, UnderNineFramesTheHarmonicPartIsSkipped)
{
    Kontext k(nullptr);
    // The frame count is 1 + floor(n / 2048): 16383 samples give 8 frames and 16384 give 9.
    for (int n : {16383, 16384}) {
        // The === compares identity, so it is true just when hpssHarm hands back the very array it
        // was given.
        auto v = rechne(k, "const y = new Float64Array(" + std::to_string(n) + ");"
                           " for (let i = 0; i < y.length; i++) y[i] = Math.sin(2 * Math.PI * 440 * i / 22050);"
                           " const q = ml.cqt(y); return { T: q.T, gleich: ml.hpssHarm(q.C, q.T) === q.C };");
        EXPECT_EQ(int(v["T"]), n == 16383 ? 8 : 9);
        EXPECT_EQ(bool(v["gleich"]), n == 16383);
    }
    // A whole file that short still gets a posterior.
    const std::string p = fixtur::wav("kurz.wav", 22050, 1, 16000, [](int, long i) {
        return float(0.5 * std::sin(2 * M_PI * 261.63 * double(i) / 22050));
    });
    auto v = rechne(k, "const q = ml.ml.posterior('" + p + "', null); return { s: q.reduce((a, b) => a + b, 0) };");
    EXPECT_NEAR(double(v["s"]), 1.0, 1e-6);
}

TEST(Tonart, SilenceHasNoPosterior)
{
    const std::string p = fixtur::wav("still.wav", 44100, 2, 44100 * 3, [](int, long) { return 0.0f; });
    Kontext k(nullptr);
    std::string r;
    ASSERT_TRUE(k.auswerten("return String(require('ml_kern.js').ml.posterior('" + p + "', 'keys'));", r)) << r;
    EXPECT_EQ(r, "null");
    std::vector<uint8_t> satz;
    std::string fehler;
    ASSERT_TRUE(k.analysiere(p, satz, fehler)) << fehler;
    // With no posterior the 24 key bytes stay zero, and 255 in byte 400 stands for no key.
    for (int i = 376; i < 400; ++i)
        EXPECT_EQ(satz[size_t(i)], 0) << i;
    EXPECT_EQ(satz[400], 255);
}

TEST(Tonart, NetworksMatchAPlainForwardPass)
{
    const Tabelle t = lies("tonart_modell.bin");
    // Must stop the test on a wrong size, because referenz reads through raw pointers without
    // bounds checks.
    ASSERT_EQ(t.werte.size(), 869260u);
    Kontext k(nullptr);
    Zufall z{20261227};
    const std::string typen[] = {"bass", "keys", "loop", "oneshot", "pad", "vocal", "drum", ""};
    for (int fall = 0; fall < 20; ++fall) {
        std::vector<std::vector<double>> d;
        juce::DynamicObject::Ptr o = new juce::DynamicObject();
        for (const char* name : kBaender) {
            std::vector<double> a(12);
            double s = 0.0;
            // Cubing the random values makes a few of the twelve bins stand out instead of a
            // nearly flat band.
            for (double& x : a)
                s += (x = std::pow(z(), 3.0));
            juce::Array<juce::var> liste;
            for (double& x : a)
                liste.add(x /= s);
            o->setProperty(name, liste);
            d.push_back(a);
        }
        std::vector<double> skal = {z() * 3.0, z() * 1.5 - 0.5, z(), z(), z()};
        juce::Array<juce::var> zl;
        for (double x : skal)
            zl.add(x);
        o->setProperty("z", zl);
        const std::string typ = typen[fall % 8];
        // JSON is pasted into the script source as an object literal.
        const std::string json = juce::JSON::toString(juce::var(o.get()), true).toStdString();
        auto v = rechne(k, "return ml.posteriorAusDesk(" + json + ", " + (typ.empty() ? "null" : "'" + typ + "'") + ");");
        ASSERT_EQ(v.size(), 24);
        const auto r = referenz(t, d, skal, typ);
        double summe = 0.0;
        for (int i = 0; i < 24; ++i) {
            summe += double(v[i]);
            EXPECT_NEAR(double(v[i]), r[size_t(i)], 1e-5) << fall << " " << i;
        }
        EXPECT_NEAR(summe, 1.0, 1e-6) << fall;
    }
}

TEST(Tonart, CadencesInAll24KeysComeOutInTheirKey)
{
    Kontext k(nullptr);
    int richtig = 0;
    for (int schluessel = 0; schluessel < 24; ++schluessel) {
        const int grund = schluessel % 12;
        const bool moll = schluessel >= 12;
        // Detuning runs from -32 to 32 cents, under half a semitone. Key 1 gives (7 - 4) * 8 = 24
        // cents.
        const double cent = double((schluessel * 7) % 9 - 4) * 8.0;
        const std::string p = kadenz(grund, moll, cent, schluessel);
        std::vector<uint8_t> s;
        std::string fehler;
        ASSERT_TRUE(k.analysiere(p, s, fehler)) << fehler;
        ASSERT_NE(s[372], 0) << "class";
        // No name key: the largest posterior entry decides, with its confidence.
        EXPECT_EQ(s[403], 1);
        // Has to be fatal: 255 would put the index computed next far outside the 24 entries.
        ASSERT_NE(s[400], 255);
        // Byte 401 is 1 for major and 2 for minor, so root 9 in minor becomes 9 + 12 = 21.
        const int gewaehlt = s[400] + 12 * (s[401] - 1);
        for (int i = 0; i < 24; ++i)
            EXPECT_LE(s[376 + size_t(i)], s[376 + size_t(gewaehlt)]);
        EXPECT_EQ(s[402], s[376 + size_t(gewaehlt)]);
        int summe = 0;
        for (int i = 0; i < 24; ++i)
            summe += s[376 + size_t(i)];
        // Rounding 24 bytes by at most a half each moves the sum by at most 12.
        EXPECT_NEAR(summe, 255, 13);
        richtig += gewaehlt == schluessel;
        EXPECT_EQ(gewaehlt, schluessel) << "root " << grund << (moll ? " minor" : " major");
    }
    EXPECT_EQ(richtig, 24);
}

TEST(Tonart, DamagedTablesGiveAContextErrorNotACrash)
{
    const auto& echt = qivvst::ohr::eingebauteTabelle();
    const auto* modell = &echt.tabellen[1];
    ASSERT_STREQ(modell->name, "tonart_modell.bin");
    // Cut in the header, in the values, and a header length past the end.
    static const char langerKopf[] = "\xff\xff\x00\x00{}";
    // Length 0 is not a cut; it selects the replaced table.
    for (size_t laenge : {size_t(2), size_t(100), modell->groesse / 2, size_t(0)}) {
        // A fresh copy each round leaves the built-in table as it is. It is declared before the
        // context that gets its address, so it outlives it.
        qivvst::ohr::Modultabelle t = echt;
        if (laenge == 0)
            t.tabellen[1] = {modell->name, langerKopf, sizeof langerKopf - 1};
        else
            t.tabellen[1].groesse = laenge;
        Kontext k(nullptr, &t);
        EXPECT_NE(k.fehler(), "") << laenge;
    }
}
