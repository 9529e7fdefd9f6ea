// Surlow's media slots through their public operations, on real files made
// here: WAV, AIFF and FLAC by JUCE, compressed audio and films by ffmpeg.
#include "Media.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

using murv::Media;

namespace {

// A slot's status reads as state, this separator, then the name; warte cuts at it and the exact
// checks glue it back in. The dot is spelled as UTF-8 bytes, so it does not depend on the source
// file's encoding.
const juce::String kPunkt = juce::String::fromUTF8(" \xc2\xb7 ");

// The temporary name is used for a directory instead of a file. dir is initialised from tmp, so
// tmp has to stay declared first; the destructor body empties the directory before the members go.
struct Ordner {
    juce::TemporaryFile tmp;
    juce::File dir = tmp.getFile();
    Ordner() { dir.createDirectory(); }
    ~Ordner() { dir.deleteRecursively(); }
    juce::File operator[](const char* name) const { return dir.getChildFile(name); }
};

// Polls until the slot leaves its loading state and returns the bare state without the name. 4000
// rounds of 5 ms allow at least 20 s; after that "timeout" matches no expected state, so a stuck
// load fails the comparison instead of hanging the run.
juce::String warte(const Media& m, int slot)
{
    for (int i = 0; i < 4000; ++i) {
        const juce::String s = m.status(slot);
        if (!s.startsWith("Loading")) return s.upToFirstOccurrenceOf(kPunkt, false, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return "timeout";
}

// A sound of the given channels, channel c holding (c + 1) * 0.1 * a ramp.
void schreibeAudio(const juce::File& f, juce::AudioFormat& format, int kanaele, int frames, double rate = 44100.0)
{
    // JUCE's output stream appends to a file that exists, so an old one has to go first.
    f.deleteFile();
    juce::AudioBuffer<float> b(kanaele, frames);
    // Frame 50 holds 0.1 * 50 / 100 = 0.05 in channel 0 and 0.10 in channel 1, which lets a test
    // tell the channels apart by value.
    for (int c = 0; c < kanaele; ++c)
        for (int i = 0; i < frames; ++i) b.setSample(c, i, float((c + 1) * 0.1 * (i % 100) / 100.0));
    std::unique_ptr<juce::AudioFormatWriter> w(
        format.createWriterFor(new juce::FileOutputStream(f), rate, unsigned(kanaele), 16, {}, 0));
    // A failed ASSERT leaves this helper and marks the test as failed, but the calling test runs
    // on.
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->writeFromAudioSampleBuffer(b, 0, frames));
}

// True when the shell reports exit code 0, so the tests that call this need an ffmpeg on the
// search path. -nostdin keeps it from waiting for input and -y from asking before it overwrites.
bool ffmpeg(const juce::String& args)
{
    return std::system(("ffmpeg -nostdin -v error -y " + args).toRawUTF8()) == 0;
}

} // namespace

TEST(SurlowMedien, FactoryMediaAndEmptySlots)
{
    Media m;
    auto r = m.refs();
    for (int s = 0; s < 4; ++s) ASSERT_NE(r[size_t(s)], nullptr) << s;
    EXPECT_EQ(m.status(1), "Ready" + kPunkt + "factory:film");
    const auto& film = *r[1];
    ASSERT_EQ(film.times.size(), 96u);
    // 589824 / 96 = 6144 bytes a picture, the same picture size PortableData builds by hand.
    EXPECT_EQ(film.frames.size(), 589824u);
    for (int k = 0; k < 96; ++k) EXPECT_EQ(film.times[size_t(k)], k / 24.0);
    // The last picture starts at 95 / 24 s, about 3.96; the duration also counts the time it stays
    // on screen.
    EXPECT_EQ(film.duration, 4.0);
    EXPECT_EQ(film.hash.size(), 64u);
    EXPECT_EQ(r[0]->left.size(), 21600u);  // program 0 plays the wood knock
    EXPECT_TRUE(r[0]->right.empty());
    // A mono sound has no second channel at all: the empty vector becomes a null pointer in the
    // view, and a reader of the view has to check for it.
    EXPECT_EQ(murv::sampleView(r[0].get()).right, nullptr);
    EXPECT_EQ(m.wave(0).size(), 128);
    EXPECT_GT(float(m.wave(0)[0]), 0.0f);

    // An unknown factory name is kept as the slot's path but brings no asset, and it replaces the
    // sound that was there.
    m.set(0, "factory:nope", {}, {});
    EXPECT_EQ(m.status(0), "Empty" + kPunkt + "factory:nope");
    EXPECT_EQ(m.path(0), "factory:nope");
    EXPECT_EQ(m.refs()[0], nullptr);
    m.set(0, "", {}, {});
    EXPECT_EQ(m.status(0), "Empty" + kPunkt);
    EXPECT_EQ(m.wave(0).size(), 0);
    EXPECT_EQ(m.path(7), "");
}

TEST(SurlowMedien, SlotRequests)
{
    Ordner o;
    juce::WavAudioFormat wav;
    schreibeAudio(o["a.wav"], wav, 2, 4800);
    schreibeAudio(o["b.wav"], wav, 1, 2400);
    schreibeAudio(o["drei.wav"], wav, 3, 1000);
    o["x.txt"].replaceWithText("not a sound");
    ASSERT_TRUE(o["gross.wav"].create());
    // 600 MiB without writing them. The table below expects the same state for this file as for
    // one that does not exist.
    std::filesystem::resize_file(o["gross.wav"].getFullPathName().toStdString(), 600ull << 20);  // sparse

    Media m;
    const juce::String a = o["a.wav"].getFullPathName(), b = o["b.wav"].getFullPathName();
    m.set(0, a, {}, {});
    // Read without waiting: set returns before the file is loaded.
    EXPECT_EQ(m.status(0), "Loading" + kPunkt + "a.wav");
    ASSERT_EQ(warte(m, 0), "Ready");
    // Holding the reference keeps the asset alive, so an equal pointer further down means the same
    // object and not a reused address.
    auto erstes = m.refs()[0];
    ASSERT_NE(erstes, nullptr);
    EXPECT_EQ(erstes->right.size(), 4800u);
    // The same path again: nothing changes, no load.
    m.set(0, a, {}, {});
    EXPECT_EQ(m.status(0), "Ready" + kPunkt + "a.wav");
    EXPECT_EQ(m.refs()[0], erstes);
    // Slot 2 asking for slot 0's file shares the asset at once.
    m.set(2, a, {}, {});
    EXPECT_EQ(m.status(2), "Ready" + kPunkt + "a.wav");
    EXPECT_EQ(m.refs()[2], erstes);
    // Two quick requests: only the second takes effect.
    m.set(0, b, {}, {});
    m.set(0, o["drei.wav"].getFullPathName(), {}, {});
    ASSERT_EQ(warte(m, 0), "Ready");
    auto drei = m.refs()[0];
    EXPECT_EQ(drei->path, o["drei.wav"].getFullPathName().toStdString());
    // Of three channels the first two become left and right unmixed; the third would show 0.15 at
    // frame 50. The tolerance covers 16-bit rounding.
    ASSERT_EQ(drei->left.size(), 1000u);
    ASSERT_EQ(drei->right.size(), 1000u);
    EXPECT_NEAR(drei->left[50], 0.05f, 1e-3f);
    EXPECT_NEAR(drei->right[50], 0.10f, 1e-3f);

    // The rows run in order on one Media, and the order matters at the end: the last row asks for
    // the same path as the one before it, without a fingerprint. A request that failed must not
    // count as the same path again, or the retry would do nothing.
    const struct { int slot; juce::String pfad, hash, status; } faelle[] = {
        {0, o["gross.wav"].getFullPathName(), {}, "Missing"},
        {0, o["fehlt.wav"].getFullPathName(), {}, "Missing"},
        {0, "relativ.wav", {}, "Missing"},
        {0, o["x.txt"].getFullPathName(), {}, "Unsupported or over budget"},
        {1, o["x.txt"].getFullPathName(), {}, "Unsupported or over budget"},
        {2, b, juce::String::repeatedString("0", 64), "Fingerprint changed"},
        {2, b, {}, "Ready"},
    };
    for (const auto& f : faelle) {
        m.set(f.slot, f.pfad, f.hash, {});
        EXPECT_EQ(warte(m, f.slot), f.status) << f.pfad;
        EXPECT_EQ(m.path(f.slot), f.pfad);
        // An asset is there exactly when the slot is ready. A failed request therefore drops what
        // the slot held before, while the path asked for stays readable.
        EXPECT_EQ(m.refs()[size_t(f.slot)] != nullptr, f.status == "Ready") << f.pfad;
    }
    // A failed load keeps the fingerprint asked for in the description; the retry without one loads.
    EXPECT_EQ(m.refs()[2]->hash.size(), 64u);
    EXPECT_EQ(murv::sampleView(m.refs()[2].get()).right, nullptr);
}

TEST(SurlowMedien, AudioFormats)
{
    Ordner o;
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    schreibeAudio(o["s.wav"], wav, 2, 9600);
    schreibeAudio(o["s.aiff"], aiff, 2, 9600);
    schreibeAudio(o["s.flac"], flac, 2, 9600);
    // The paths go through a shell, hence the quotes.
    const juce::String q = o["s.wav"].getFullPathName().quoted();
    ASSERT_TRUE(ffmpeg("-i " + q + " " + o["s.mp3"].getFullPathName().quoted()));
    ASSERT_TRUE(ffmpeg("-i " + q + " -c:a aac " + o["s.m4a"].getFullPathName().quoted()));
    ASSERT_TRUE(ffmpeg("-i " + q + " -c:a pcm_s16le " + o["s.caf"].getFullPathName().quoted()));
    Media m;
    for (const char* name : {"s.wav", "s.aiff", "s.flac", "s.mp3", "s.m4a", "s.caf"}) {
        m.set(0, o[name].getFullPathName(), {}, {});
        ASSERT_EQ(warte(m, 0), "Ready") << name;
        const auto a = m.refs()[0];
        // The asset keeps the file's own rate; nothing is resampled on loading.
        EXPECT_EQ(a->rate, 44100.0) << name;
        EXPECT_GE(a->left.size(), 9000u) << name;  // coders may trim their priming
        EXPECT_EQ(a->right.size(), a->left.size()) << name;
    }
}

// A float file's wild values: one far past full scale is held at ±4, one
// that is no number becomes 0, the rest stay as written.
TEST(SurlowMedien, WildFloatSamplesAreTamed)
{
    Ordner o;
    const juce::File f = o["wild.wav"];
    {
        const float werte[] = {0.5f, 1e10f, -3e38f, 1.5f, -0.25f};
        juce::AudioBuffer<float> b(1, 5);
        for (int i = 0; i < 5; ++i) b.setSample(0, i, werte[i]);
        juce::WavAudioFormat wav;
        // 32 bits makes JUCE write floating-point WAV; an integer format could not carry values
        // beyond full scale to the loader.
        std::unique_ptr<juce::AudioFormatWriter> w(
            wav.createWriterFor(new juce::FileOutputStream(f), 48000.0, 1, 32, {}, 0));
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->writeFromAudioSampleBuffer(b, 0, 5));
    }
    Media m;
    m.set(0, f.getFullPathName(), {}, {});
    ASSERT_EQ(warte(m, 0), "Ready");
    // 1.5 is above full scale and still survives: the limit is 4, not 1.
    EXPECT_EQ(m.refs()[0]->left, (std::vector<float>{0.5f, 4.0f, -4.0f, 1.5f, -0.25f}));
    float spitze = 0.0f;
    for (const auto& v : m.wave(0)) spitze = std::max(spitze, float(v));
    // The preview shows the limited value as well, so it is not drawn from the raw file.
    EXPECT_EQ(spitze, 4.0f);
}

TEST(SurlowMedien, PortableData)
{
    murv::Asset ton;
    ton.left = {0.5f, std::nanf(""), INFINITY, -0.25f};
    ton.rate = 44100.0;
    murv::Asset bild;
    bild.times = {0.0, 0.5};
    bild.frames.assign(2 * 6144, 7);
    bild.duration = 1.0;
    const juce::MemoryBlock tonDaten = Media::portabel(ton), bildDaten = Media::portabel(bild);
    // A 32-byte header and four samples of 4 bytes.
    EXPECT_EQ(tonDaten.getSize(), 32u + 16u);
    // The same header, then for each picture 8 bytes of time and 6144 of pixels.
    EXPECT_EQ(bildDaten.getSize(), 32u + 2u * 6152u);
    // One byte too many: the size has to match the header exactly.
    juce::MemoryBlock zuLang = tonDaten;
    zuLang.append("x", 1);
    juce::MemoryBlock rueckwaerts = bildDaten;
    const double spaet = 0.7;
    // Offset 32 is the first time after the header. Setting it to 0.7 puts it behind the second
    // picture's 0.5, and times that run backwards are refused.
    std::memcpy(static_cast<char*>(rueckwaerts.getData()) + 32, &spaet, 8);
    const juce::String h = juce::String::repeatedString("a", 64);

    const struct { int slot; juce::MemoryBlock daten; bool gut; } faelle[] = {
        {0, tonDaten, true}, {1, bildDaten, true}, {1, tonDaten, false},
        {0, bildDaten, false}, {0, zuLang, false}, {1, rueckwaerts, false},
    };
    Media m;
    int nr = 0;
    for (const auto& f : faelle) {
        // Each case gets a path of its own, so none is taken for the same request again. No file
        // lies at these paths; the outcome comes from the data alone.
        m.set(f.slot, "/elsewhere/medium" + juce::String(nr++), h, f.daten);
        EXPECT_EQ(warte(m, f.slot), f.gut ? "Ready" : "Invalid portable media") << f.slot << " " << f.daten.getSize();
    }
    m.set(0, "/elsewhere/ton.wav", h, tonDaten);
    ASSERT_EQ(warte(m, 0), "Ready");
    const auto a = m.refs()[0];
    EXPECT_TRUE(a->portable);
    EXPECT_EQ(a->hash, h.toStdString());
    // Not-a-number and infinity both come out as 0. Infinity is not held at 4 as a large finite
    // value from a file is.
    EXPECT_EQ(a->left, (std::vector<float>{0.5f, 0.0f, 0.0f, -0.25f}));
    // Portable media travel again in the description, factory media never do.
    const juce::ValueTree d = m.describe(false);
    ASSERT_EQ(d.getNumChildren(), 4);
    EXPECT_TRUE(d.getChild(0).hasProperty("cache"));
    EXPECT_FALSE(d.getChild(3).hasProperty("cache"));
    EXPECT_FALSE(m.describe(true).getChild(3).hasProperty("cache"));
    Media n;
    n.recall(d);
    ASSERT_EQ(warte(n, 0), "Ready");
    // Comparing whole vectors works because the not-a-number is already gone; it would be unequal
    // even to itself.
    EXPECT_EQ(n.refs()[0]->left, a->left);
    EXPECT_EQ(n.path(0), "/elsewhere/ton.wav");
}

TEST(SurlowMedien, SwapAssignAndBind)
{
    Media m;
    m.set(0, "factory:teeth", {}, {});
    m.set(2, "factory:water", {}, {});
    // The references taken before the swap prove that the assets themselves change places and are
    // not loaded anew.
    auto vor = m.refs();
    m.swapSystems();
    auto nach = m.refs();
    EXPECT_EQ(nach[0], vor[2]);
    EXPECT_EQ(nach[2], vor[0]);
    EXPECT_EQ(m.path(0), "factory:water");
    // The target comes first: slot 2 takes over slot 0's asset and path.
    m.assign(2, 0);
    EXPECT_EQ(m.refs()[2], nach[0]);
    EXPECT_EQ(m.status(2), "Ready" + kPunkt + "factory:water");
    auto eigen = std::make_shared<murv::Asset>();
    eigen->path = "/x/y.wav";
    eigen->left = {1.0f};
    m.bind(0, eigen);
    // Binding null leaves the slot as it is.
    m.bind(0, nullptr);
    EXPECT_EQ(m.refs()[0], eigen);
    EXPECT_EQ(m.status(0), "Ready" + kPunkt + "y.wav");
    // Both calls sit in one expression so that readiness is asked right after the request, while
    // slot 1 has no asset for its path yet.
    EXPECT_FALSE([&] { m.set(1, "/nowhere/film.mkv", {}, {}); return m.portableReady(); }());
    // The result does not matter here, only that the load has ended.
    warte(m, 1);
    EXPECT_FALSE(m.portableReady());  // failed: a path without an asset
    m.set(1, "factory:film", {}, {});
    EXPECT_TRUE(m.portableReady());
}

// A long HD film decodes slower than it plays (seconds for this one): a load
// nobody waits for any more (another file for the slot, the slots going away)
// stops at once. The bounds leave room for a machine four times slower than
// a quiet one.
TEST(SurlowMedien, LangerFilmLaesstSichAbbrechen)
{
    Ordner o;
    const juce::File film = o["hd.mp4"], kurz = o["kurz.mp4"];
    // 600 large pictures, with key frames allowed to lie 600 apart, so the decoder can hardly skip
    // ahead.
    ASSERT_TRUE(ffmpeg("-f lavfi -i testsrc2=size=1920x1080:rate=60 -t 10 -c:v libx264 -preset ultrafast -g 600 "
                       + film.getFullPathName().quoted()));
    ASSERT_TRUE(ffmpeg("-f lavfi -i testsrc2=size=96x64:rate=24 -t 1 " + kurz.getFullPathName().quoted()));
    using Uhr = std::chrono::steady_clock;
    const auto ms = [](Uhr::time_point a) { return std::chrono::duration<double, std::milli>(Uhr::now() - a).count(); };
    {
        // Another file for the same slot: the short one is ready soon after.
        Media m;
        m.set(1, film.getFullPathName(), {}, {});
        // Gives the decoder time to get going. The check after it makes sure there is still a load
        // to break off; otherwise the timing below would prove nothing.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_TRUE(m.status(1).startsWith("Loading"));
        m.set(1, kurz.getFullPathName(), {}, {});
        const auto t0 = Uhr::now();
        ASSERT_EQ(warte(m, 1), "Ready");
        EXPECT_LT(ms(t0), 1500.0);
        EXPECT_EQ(m.refs()[1]->path, kurz.getFullPathName().toStdString());
    }
    // Declared outside the block so that the time measured includes everything the destruction of
    // Media waits for.
    Uhr::time_point t0;
    {
        // The device going away (project closed, device removed, process ending).
        auto m = std::make_unique<Media>();
        m->set(3, film.getFullPathName(), {}, {});
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_TRUE(m->status(3).startsWith("Loading"));
        t0 = Uhr::now();
        m.reset();
    }
    EXPECT_LT(ms(t0), 400.0);
}
