/*
 * Checks the hex text form of float arrays, the path of the support folder, and the loading of
 * audio files into GeladeneDatei. For the load tests schreibe renders sines of known frequency
 * into a TempOrdner, and the result is compared by frame count, pitch or exact samples. Loaded
 * sound is held at 48 kHz while puffer.abtastrate keeps the file's own rate, and a failed load
 * must leave the object's earlier content in place, pointers included. The random tests use fixed
 * seeds, so a failing round comes up again on the next run.
 */
#include "Dateien.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include <sys/stat.h>

using namespace qivvst;

namespace {

// The float's bit pattern. The hex tests compare these and not the values, because a NaN never
// equals itself and -0.0f equals 0.0f.
uint32_t bits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// The way back from bits; copying the bytes avoids any conversion, so NaN payloads can be written
// down exactly.
float ausBits(uint32_t b)
{
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

// A temporary folder per test, removed afterwards.
struct TempOrdner {
    juce::File ordner;
    TempOrdner()
        : ordner(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getNonexistentChildFile("qivdateien", "", false))
    {
        ordner.createDirectory();
    }
    ~TempOrdner() { ordner.deleteRecursively(); }
    juce::File datei(const char* name) const { return ordner.getChildFile(name); }
};

enum class Format { Wav, WavFloat, Aiff, Flac, Ogg };

// Writes a file with the given channels (each a sine of its own frequency).
juce::File schreibe(const juce::File& ziel, Format f, double rate, int kanaele, int frames,
                    std::vector<std::vector<float>>* inhalt = nullptr)
{
    std::unique_ptr<juce::AudioFormat> format;
    // With 32 bits JUCE's WAV writer stores floats, so a WavFloat file gives back the rendered
    // samples bit for bit. The integer formats round them, and Ogg is lossy as well.
    int bitTiefe = 24;
    switch (f) {
    case Format::Wav: format = std::make_unique<juce::WavAudioFormat>(); break;
    case Format::WavFloat: format = std::make_unique<juce::WavAudioFormat>(); bitTiefe = 32; break;
    case Format::Aiff: format = std::make_unique<juce::AiffAudioFormat>(); break;
    case Format::Flac: format = std::make_unique<juce::FlacAudioFormat>(); break;
    case Format::Ogg: format = std::make_unique<juce::OggVorbisAudioFormat>(); bitTiefe = 16; break;
    }
    // Channel 0 carries 440 Hz and channel 1 660 Hz. The buffer has at least one frame even for an
    // empty file, but the loops and the writer go by frames.
    juce::AudioBuffer<float> puffer(kanaele, std::max(frames, 1));
    for (int c = 0; c < kanaele; ++c)
        for (int i = 0; i < frames; ++i)
            puffer.setSample(c, i, 0.5f * static_cast<float>(std::sin(2.0 * M_PI * (440.0 + 220.0 * c) * i / rate)));
    // Hands out the samples as rendered, before the format rounds them, so exact comparison makes
    // sense for WavFloat alone.
    if (inhalt) {
        inhalt->assign(kanaele, {});
        for (int c = 0; c < kanaele; ++c)
            (*inhalt)[c].assign(puffer.getReadPointer(c), puffer.getReadPointer(c) + frames);
    }
    // A JUCE file stream appends to an existing file, so an old one has to go first.
    ziel.deleteFile();
    auto strom = ziel.createOutputStream();
    EXPECT_TRUE(strom != nullptr);
    std::unique_ptr<juce::AudioFormatWriter> w(
        format->createWriterFor(strom.get(), rate, static_cast<unsigned>(kanaele), bitTiefe, {}, 0));
    EXPECT_TRUE(w != nullptr) << ziel.getFullPathName();
    if (!w)
        return ziel;
    strom.release();   // the writer owns it now
    if (frames > 0)
        w->writeFromAudioSampleBuffer(puffer, 0, frames);
    // Destroying the writer completes the header and closes the stream. This must happen before a
    // caller reads the file.
    w.reset();
    return ziel;
}

std::string pfadVon(const juce::File& f) { return f.getFullPathName().toStdString(); }

// Zero crossings in 0.1 s .. 0.9 s of a channel at 48 kHz (clear of the
// interpolator's start-up and of the file's end).
int nulldurchgaenge(const std::vector<float>& v)
{
    int n = 0;
    // Compares neighbours from the pair 4800/4801 up to 43199, which is 0.8 s. A vector that ends
    // sooner is counted as far as it goes, and one of 4801 samples or fewer gives 0.
    for (size_t i = 4801; i < std::min<size_t>(v.size(), 43200); ++i)
        n += (v[i - 1] < 0.0f) != (v[i] < 0.0f);
    return n;
}

} // namespace

TEST(Hex, BeispieleUndRundreise)
{
    // Eight lower-case digits per float, highest first: 1.0f has the bits 3f800000 and -2.0f has
    // c0000000.
    EXPECT_EQ(hexAus({1.0f, -2.0f}), "3f800000c0000000");
    EXPECT_EQ(hexAus({}), "");
    const float werte[] = {0.0f,
                           -0.0f,
                           1.0f,
                           -2.0f,
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN(),
                           ausBits(0x7fa00001u),   // signalling NaN with payload
                           ausBits(0xffc12345u),   // negative NaN with payload
                           std::numeric_limits<float>::denorm_min(),
                           std::numeric_limits<float>::max(),
                           -123.456f};
    std::vector<float> ein(std::begin(werte), std::end(werte));
    const std::string text = hexAus(ein);
    ASSERT_EQ(text.size(), ein.size() * 8);
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos);
    // Characters 8 to 15 belong to the second value, -0.0f, whose sign bit must survive.
    EXPECT_EQ(text.substr(8, 8), "80000000");
    // hexEin fills a vector that already has its final size; the size decides how long the text
    // has to be. The 7s would show any element left unwritten.
    std::vector<float> aus(ein.size(), 7.0f);
    ASSERT_TRUE(hexEin(text, aus));
    for (size_t i = 0; i < ein.size(); ++i)
        EXPECT_EQ(bits(aus[i]), bits(ein[i])) << i;
}

TEST(Hex, FalscheTexteScheiternUndLassenDasZielUnveraendert)
{
    const std::vector<float> vorher = {5.0f, 6.0f};
    // The case with a zero byte passes its length of 16 explicitly, or the string would end at
    // that byte. Its literal is split in two because an octal escape takes up to three digits and
    // would swallow the zeros after it.
    struct {
        std::string text;
        size_t groesse;
    } faelle[] = {
        {"3f800000c0000000", 3},     // length for two floats into three
        {"3f800000c000000", 2},      // one digit short
        {"3F800000c0000000", 2},     // upper case
        {"3f800000c000000A", 2},     // upper case in the last float
        {"3f800000c00000:0", 2},     // ':' sits right after '9'
        {"3f800000c000?000", 2},
        {"3f800000c000g000", 2},
        {"3f800000 c000000", 2},
        {std::string("3f800000c000\0" "000", 16), 2},
        {"-f800000c0000000", 2},
    };
    for (const auto& f : faelle) {
        std::vector<float> z(f.groesse, 9.0f);
        if (f.groesse == 2)
            z = vorher;
        const auto kopie = z;
        EXPECT_FALSE(hexEin(f.text, z)) << f.text;
        ASSERT_EQ(z.size(), kopie.size());
        // Several texts are faulty in the second float only. The first one is valid there and
        // still must not be written, so a partial decode counts as a failure.
        for (size_t i = 0; i < z.size(); ++i)
            EXPECT_EQ(bits(z[i]), bits(kopie[i])) << f.text;
    }
    std::vector<float> leer;
    // Zero floats need zero digits, so the empty text is valid for an empty vector.
    EXPECT_TRUE(hexEin("", leer));
    EXPECT_TRUE(leer.empty());
    std::vector<float> eins(1);
    EXPECT_FALSE(hexEin("3F800000", eins));
    EXPECT_TRUE(hexEin("3f800000", eins));
    EXPECT_EQ(eins[0], 1.0f);
}

// Every hex text of the right length either decodes to exactly what hexAus gives back,
// or fails and changes nothing.
TEST(Hex, ZufaelligeTexte)
{
    std::mt19937 z(11);
    const char zeichen[] = "0123456789abcdefABCDEF:;@`g/ ";
    for (int i = 0; i < 20000; ++i) {
        std::string t(16, '0');
        // Odd rounds draw from the first 16 characters, all valid digits, so the decoding branch
        // is reached. Even rounds use the whole set, with upper case and neighbours of the digit
        // ranges in ASCII such as ':' and '/'; the -1 leaves out the terminator.
        for (auto& c : t)
            c = zeichen[z() % (i % 2 ? 16 : sizeof zeichen - 1)];
        std::vector<float> v = {1.5f, 2.5f};
        if (hexEin(t, v)) {
            // Comparing texts also covers patterns that are NaNs, for which comparing floats would
            // fail.
            EXPECT_EQ(hexAus(v), t);
        } else {
            EXPECT_EQ(v[0], 1.5f);
            EXPECT_EQ(v[1], 2.5f);
        }
    }
}

TEST(Support, OrdnerLiegtImAnwendungsDatenOrdner)
{
    const char* altXdg = std::getenv("XDG_CONFIG_HOME");
    // Copied at once, because the setenv calls below may invalidate the pointer from getenv. From
    // then on altXdg merely tells whether the variable was set.
    const std::string merkXdg = altXdg ? altXdg : "";
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    TempOrdner t;
    const std::string basis = pfadVon(t.ordner);
    ::setenv("XDG_CONFIG_HOME", basis.c_str(), 1);
    EXPECT_EQ(supportOrdner(), basis + "/QIV");
    EXPECT_FALSE(t.ordner.getChildFile("QIV").exists());   // not created
    ::setenv("XDG_CONFIG_HOME", (basis + "/").c_str(), 1);
    // A trailing slash in the variable must not end up doubled in the path.
    EXPECT_EQ(supportOrdner(), basis + "/QIV");
    ::setenv("XDG_CONFIG_HOME", "relativ/pfad", 1);          // not absolute: ignored
    EXPECT_EQ(supportOrdner(), home + "/.config/QIV");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(supportOrdner(), home + "/.config/QIV");
    // If the variable was not set at the start, the unsetenv above has already restored that.
    if (altXdg)
        ::setenv("XDG_CONFIG_HOME", merkXdg.c_str(), 1);
}

TEST(Laden, DateienVerschiedenerFormateUndRaten)
{
    TempOrdner t;
    // erwartet is the frame count after conversion to 48 kHz, rounded up: frames / (rate / 48000).
    // For 3 frames at 32000 Hz that is 3 / 0.667 = 4.5, so 5.
    struct Fall {
        Format format;
        const char* name;
        double rate;
        int kanaele, frames;
        size_t erwartet;
    } faelle[] = {
        {Format::Wav, "a.wav", 44100, 2, 44100, 48000},
        {Format::Aiff, "a.aiff", 44100, 2, 44100, 48000},
        {Format::Flac, "a.flac", 44100, 2, 44100, 48000},
        {Format::Wav, "b.wav", 96000, 2, 96000, 48000},
        {Format::Flac, "b.flac", 22050, 1, 22050, 48000},
        {Format::Aiff, "c.aif", 8000, 1, 8000, 48000},
        {Format::Wav, "kurz.wav", 44100, 2, 1, 2},     // ceil(1 / 0.91875)
        {Format::Wav, "drei.wav", 32000, 1, 3, 5},     // ceil(3 / (2/3))
    };
    for (const auto& f : faelle) {
        const auto datei = schreibe(t.datei(f.name), f.format, f.rate, f.kanaele, f.frames);
        GeladeneDatei g;
        ASSERT_TRUE(g.laden(pfadVon(datei), false)) << f.name << ": " << g.fehler();
        EXPECT_EQ(g.links.size(), f.erwartet) << f.name;
        EXPECT_EQ(g.rechts.size(), f.erwartet) << f.name;
        EXPECT_EQ(g.puffer.laenge, f.erwartet);
        EXPECT_EQ(g.puffer.kanaele, f.kanaele);
        // This is the file's own rate, although the samples in links and rechts are already at 48
        // kHz.
        EXPECT_EQ(g.puffer.abtastrate, f.rate);
        EXPECT_EQ(g.puffer.links, g.links.data());
        // For a mono source the right pointer goes to links, even though rechts has been filled to
        // the same length.
        EXPECT_EQ(g.puffer.rechts, f.kanaele == 2 ? g.rechts.data() : g.links.data());
        EXPECT_STREQ(g.puffer.name, pfadVon(datei).c_str());
        EXPECT_EQ(g.pfad, pfadVon(datei));
        // True for the files of exactly one second; the two short ones hold too little sound to
        // count crossings.
        if (f.frames == f.rate) {
            // The tone keeps its pitch: 440 Hz crosses zero 880 times a second.
            EXPECT_NEAR(nulldurchgaenge(g.links), 704, 2) << f.name;
            if (f.kanaele == 2) {
                // The right channel is 660 Hz, so 1320 crossings a second over 0.8 s give 1056;
                // the left one gives 880 * 0.8 = 704 in the same way.
                EXPECT_NEAR(nulldurchgaenge(g.rechts), 1056, 2) << f.name;
            }
        }
        for (float v : g.links)
            ASSERT_TRUE(std::isfinite(v) && std::abs(v) < 1.0f);
    }
}

TEST(Laden, MonoMischtUndZeigtBeideZeigerAufLinks)
{
    TempOrdner t;
    std::vector<std::vector<float>> inhalt;
    const auto datei = schreibe(t.datei("s.wav"), Format::WavFloat, 48000, 2, 4800, &inhalt);
    GeladeneDatei g;
    ASSERT_TRUE(g.laden(pfadVon(datei), true));
    EXPECT_EQ(g.puffer.kanaele, 1);
    EXPECT_TRUE(g.rechts.empty());
    EXPECT_EQ(g.puffer.links, g.links.data());
    EXPECT_EQ(g.puffer.rechts, g.links.data());
    ASSERT_EQ(g.links.size(), 4800u);
    // Exact equality holds because a float file at 48 kHz is neither rounded nor resampled, and
    // the mix is this same expression.
    for (size_t i = 0; i < 4800; ++i)
        ASSERT_EQ(g.links[i], (inhalt[0][i] + inhalt[1][i]) * 0.5f) << i;

    // 44.1 kHz stereo as mono: one channel at 48000 frames, source rate kept.
    const auto d2 = schreibe(t.datei("s44.wav"), Format::Wav, 44100, 2, 44100);
    // Loads into the object used above, so the 4800 old frames must be replaced and not added to.
    ASSERT_TRUE(g.laden(pfadVon(d2), true));
    EXPECT_EQ(g.links.size(), 48000u);
    EXPECT_TRUE(g.rechts.empty());
    EXPECT_EQ(g.puffer.kanaele, 1);
    EXPECT_EQ(g.puffer.abtastrate, 44100.0);
    EXPECT_EQ(g.puffer.rechts, g.links.data());
}

TEST(Laden, EinKanalOhneMonoBehaeltEineKopieRechts)
{
    TempOrdner t;
    const auto datei = schreibe(t.datei("m.flac"), Format::Flac, 44100, 1, 4410);
    GeladeneDatei g;
    ASSERT_TRUE(g.laden(pfadVon(datei), false));
    EXPECT_EQ(g.puffer.kanaele, 1);
    // The pointer names links itself, while the vector rechts holds an equal copy, as the next
    // check shows.
    EXPECT_EQ(g.puffer.rechts, g.links.data());
    EXPECT_EQ(g.rechts, g.links);
    // 4410 frames / 0.91875 = 4800.
    EXPECT_EQ(g.links.size(), 4800u);
}

TEST(Laden, AchtundvierzigKilohertzBleibtBitgenau)
{
    TempOrdner t;
    std::vector<std::vector<float>> inhalt;
    const auto datei = schreibe(t.datei("exakt.wav"), Format::WavFloat, 48000, 2, 12345, &inhalt);
    GeladeneDatei g;
    ASSERT_TRUE(g.laden(pfadVon(datei), false));
    ASSERT_EQ(g.links.size(), 12345u);
    // Compared as bytes, four per float: at 48 kHz no interpolation may touch the samples.
    EXPECT_EQ(std::memcmp(g.links.data(), inhalt[0].data(), 12345 * 4), 0);
    EXPECT_EQ(std::memcmp(g.rechts.data(), inhalt[1].data(), 12345 * 4), 0);
    EXPECT_EQ(g.puffer.abtastrate, 48000.0);
}

namespace {

// Overwrites bytes of a file in place.
void flicke(const juce::File& f, size_t pos, std::initializer_list<uint8_t> bytes)
{
    juce::MemoryBlock b;
    ASSERT_TRUE(f.loadFileAsData(b));
    ASSERT_LE(pos + bytes.size(), b.getSize());
    size_t i = pos;
    for (uint8_t v : bytes)
        static_cast<uint8_t*>(b.getData())[i++] = v;
    ASSERT_TRUE(f.replaceWithData(b.getData(), b.getSize()));
}

} // namespace

TEST(Laden, KaputteDateienScheiternUndLassenDenInhalt)
{
    TempOrdner t;
    const auto gut = schreibe(t.datei("gut.wav"), Format::Wav, 44100, 2, 2000);

    std::vector<std::pair<std::string, juce::File>> faelle;
    faelle.push_back({"missing", t.datei("fehlt.wav")});
    t.datei("leer.wav").create();
    faelle.push_back({"empty file", t.datei("leer.wav")});
    t.datei("text.wav").replaceWithText("this is not a wave file, only its name is");
    faelle.push_back({"text", t.datei("text.wav")});
    faelle.push_back({"no samples", schreibe(t.datei("null.wav"), Format::Wav, 44100, 2, 0)});
    {
        juce::MemoryBlock b;
        gut.loadFileAsData(b);
        // 20 bytes are the 12 of the RIFF/WAVE start and the 8 of the first chunk's id and size,
        // so the file ends before that chunk's contents.
        t.datei("kopf.wav").replaceWithData(b.getData(), 20);
        faelle.push_back({"truncated header", t.datei("kopf.wav")});
    }
    // The sample-rate field lies 12 bytes after the start of the "fmt " chunk.
    for (auto [name, rate] : {std::pair<const char*, uint32_t>{"rate0.wav", 0}, {"rate1.wav", 1},
                              {"rate999.wav", 999}, {"rate4g.wav", 0xFFFFFFFFu}}) {
        const auto f = schreibe(t.datei(name), Format::Wav, 44100, 2, 2000);
        juce::MemoryBlock b;
        ASSERT_TRUE(f.loadFileAsData(b));
        const auto* d = static_cast<const char*>(b.getData());
        // Searched for, since other chunks may come before it. The explicit length carries the
        // search past zero bytes.
        const size_t fmt = std::string(d, b.getSize()).find("fmt ");
        ASSERT_NE(fmt, std::string::npos);
        // The 12 bytes are the chunk's id (4), its size (4), the format tag (2) and the channel
        // count (2). The rate follows, lowest byte first.
        flicke(f, fmt + 12, {uint8_t(rate), uint8_t(rate >> 8), uint8_t(rate >> 16), uint8_t(rate >> 24)});
        faelle.push_back({name, f});
    }
    faelle.push_back({"folder", t.ordner});
    // Opening a pipe for reading normally blocks until somebody writes to it, so the loader has to
    // refuse it beforehand or the test would hang here.
    ASSERT_EQ(::mkfifo(pfadVon(t.datei("rohr.wav")).c_str(), 0600), 0);
    faelle.push_back({"named pipe", t.datei("rohr.wav")});

    GeladeneDatei g;
    ASSERT_TRUE(g.laden(pfadVon(gut), false));
    const auto links = g.links;
    const auto rechts = g.rechts;
    // A copy that includes the raw pointers. If a failed load had moved links to other memory, the
    // pointer check in the loop would show it even with equal samples.
    const auto puffer = g.puffer;
    for (const auto& [name, datei] : faelle) {
        EXPECT_FALSE(g.laden(pfadVon(datei), false)) << name;
        EXPECT_FALSE(g.laden(pfadVon(datei), true)) << name;
        EXPECT_FALSE(g.fehler().empty()) << name;
        EXPECT_EQ(g.links, links) << name;
        EXPECT_EQ(g.rechts, rechts) << name;
        EXPECT_EQ(g.pfad, pfadVon(gut)) << name;
        EXPECT_EQ(g.puffer.links, puffer.links);
        EXPECT_EQ(g.puffer.laenge, puffer.laenge);
        EXPECT_EQ(g.puffer.abtastrate, puffer.abtastrate);
    }
    // An empty path and a relative one are refused too, the latter although it ends in the name of
    // a good file.
    EXPECT_FALSE(g.laden("", false));
    EXPECT_FALSE(g.laden("relativ/gut.wav", false));
    EXPECT_EQ(g.links, links);

    // An object that has never loaded anything must stay empty after a failure.
    GeladeneDatei frisch;
    EXPECT_FALSE(frisch.laden(pfadVon(t.datei("rate0.wav")), false));
    EXPECT_TRUE(frisch.links.empty());
    EXPECT_EQ(frisch.puffer.laenge, 0u);
}

TEST(Laden, ZuLangerKopfLiestNurWasDaIst)
{
    TempOrdner t;
    std::vector<std::vector<float>> inhalt;
    const auto f = schreibe(t.datei("lang.wav"), Format::WavFloat, 48000, 2, 2000, &inhalt);
    juce::MemoryBlock b;
    ASSERT_TRUE(f.loadFileAsData(b));
    const size_t data = std::string(static_cast<const char*>(b.getData()), b.getSize()).find("data");
    ASSERT_NE(data, std::string::npos);
    // The size field follows the four letters of the tag. Lowest byte first this reads 0x3FFFFFF0
    // = 1073741808 bytes, and at 8 bytes per stereo float frame that makes 134217726.
    flicke(f, data + 4, {0xF0, 0xFF, 0xFF, 0x3F});   // claims about 134 million frames
    GeladeneDatei g;
    ASSERT_TRUE(g.laden(pfadVon(f), false)) << g.fehler();
    // Up to 16 frames beyond the 2000 real ones are tolerated; the real ones must match exactly.
    ASSERT_LE(g.links.size(), 2000u + 16u);
    ASSERT_GE(g.links.size(), 2000u);
    EXPECT_EQ(std::memcmp(g.links.data(), inhalt[0].data(), 2000 * 4), 0);
}

// Random damage to the first bytes of real files: every load either succeeds with
// finite, consistent content or fails cleanly (the sanitizers watch the reads).
TEST(Laden, BeschaedigteKoepfeStuerzenNichtAb)
{
    TempOrdner t;
    std::mt19937 z(5);
    const std::pair<Format, const char*> formate[] = {
        {Format::Wav, "v.wav"}, {Format::Aiff, "v.aiff"}, {Format::Flac, "v.flac"}, {Format::Ogg, "v.ogg"}};
    for (auto [format, name] : formate) {
        const auto vorlage = schreibe(t.datei(name), format, 44100, 2, 3000);
        juce::MemoryBlock original;
        ASSERT_TRUE(vorlage.loadFileAsData(original));
        const auto ziel = t.datei((std::string("kaputt_") + name).c_str());
        for (int runde = 0; runde < 60; ++runde) {
            juce::MemoryBlock b(original);
            auto* d = static_cast<uint8_t*>(b.getData());
            // One to six bytes are overwritten, each somewhere in the first 96, where the headers
            // lie. A place may be hit twice.
            const int stellen = 1 + static_cast<int>(z() % 6);
            for (int s = 0; s < stellen; ++s)
                d[z() % std::min<size_t>(b.getSize(), 96)] = static_cast<uint8_t>(z());
            // Every fourth round also cuts the file, to anything from 0 bytes to one less than its
            // full length.
            const size_t laenge = (runde % 4 == 0) ? z() % b.getSize() : b.getSize();
            ziel.replaceWithData(b.getData(), laenge);
            // A new object each round, so a failed load has to leave it empty.
            GeladeneDatei g;
            if (g.laden(pfadVon(ziel), runde % 2 == 1)) {
                EXPECT_GE(g.puffer.abtastrate, GeladeneDatei::kMinRate);
                EXPECT_LE(g.puffer.abtastrate, GeladeneDatei::kMaxRate);
                EXPECT_EQ(g.puffer.laenge, g.links.size());
                // With one channel rechts may be empty or a copy; with two it has to match links
                // in length.
                EXPECT_TRUE(g.puffer.kanaele == 1 || g.rechts.size() == g.links.size());
            } else {
                EXPECT_TRUE(g.links.empty());
            }
        }
    }
}

TEST(Eingebaut, FesterTestklang)
{
    TempOrdner t;
    GeladeneDatei g;
    // Starts from a stereo file, so that eingebaut has a right channel to clear and a name to
    // replace.
    ASSERT_TRUE(g.laden(pfadVon(schreibe(t.datei("st.wav"), Format::Wav, 48000, 2, 100)), false));
    g.eingebaut();
    // 288000 frames are 6 s at 48 kHz.
    EXPECT_EQ(g.links.size(), 288000u);
    EXPECT_TRUE(g.rechts.empty());
    EXPECT_EQ(g.puffer.laenge, 288000u);
    EXPECT_EQ(g.puffer.kanaele, 1);
    EXPECT_EQ(g.puffer.abtastrate, 48000.0);
    EXPECT_STREQ(g.puffer.name, "(eingebaut)");
    EXPECT_EQ(g.pfad, "(eingebaut)");
    EXPECT_EQ(g.puffer.links, g.links.data());
    EXPECT_EQ(g.puffer.rechts, g.links.data());
    float spitze = 0;
    for (float v : g.links)
        spitze = std::max(spitze, std::abs(v));
    EXPECT_NEAR(spitze, 0.7f, 1e-6f);

    // The sound itself, worked out here sample by sample from its recipe:
    // twelve stretched partials of 110 Hz with a slow wobble, each rounded to
    // float before it is added, then the noise, then scaled to a peak of 0.7.
    std::vector<float> soll(288000);
    uint32_t zustand = 12345;
    float roh = 0;
    for (size_t n = 0; n < soll.size(); ++n) {
        const double t = double(n) / 48000.0;
        float summe = 0.0f;
        for (int k = 1; k <= 12; ++k) {
            const double teil = 0.5 / (0.9 * k + 0.1) * (0.6 + 0.4 * std::sin(2.0 * M_PI * (0.05 * k + 0.15) * t + k))
                                * std::sin(2.0 * M_PI * 110.0 * k * (1.0 + 0.0007 * k) * t);
            // Each partial is worked out in double and rounded before the sum; adding in double
            // and rounding once would give slightly different samples.
            summe += float(teil);
        }
        // Wraps at 2^32 and advances once per sample, before it is used, so the start value itself
        // is never heard.
        zustand = zustand * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly. Times 2^-23 they run from 0 to just under 2, and
        // less 1 from -1 to just under 1, which makes noise of at most 0.05.
        summe += (float(zustand >> 8) * 0x1p-23f - 1.0f) * 0.05f;
        soll[n] = summe;
        // The peak of the unscaled sum; 0.7 / roh is the factor for the whole sound, so it is
        // known only after the last sample.
        roh = std::max(roh, std::abs(summe));
    }
    for (size_t n : {size_t(0), size_t(1), size_t(37), size_t(4800), size_t(100000), size_t(200003), size_t(287999)})
        EXPECT_NEAR(g.links[n], soll[n] * (0.7f / roh), 1e-6f) << "sample " << n;
    // The samples picked above are reported one by one. This covers all of them but counts, so a
    // broad mismatch gives one message and not thousands.
    size_t abweichend = 0;
    for (size_t n = 0; n < soll.size(); ++n)
        if (std::abs(g.links[n] - soll[n] * (0.7f / roh)) > 1e-6f) ++abweichend;
    EXPECT_EQ(abweichend, 0u);
    GeladeneDatei h;
    h.eingebaut();
    // A second object must produce the same bytes, so the noise has to start from its seed on each
    // call.
    EXPECT_EQ(std::memcmp(g.links.data(), h.links.data(), 288000 * 4), 0);
}
