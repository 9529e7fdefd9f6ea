// Films in a video slot, from clips that ffmpeg makes here (lossless FFV1 in
// NUT, whose time base is the frame rate itself).
#include "Media.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using murv::Media;

namespace {

// Asks every 5 ms, for about 30 seconds at most, and returns the first word of the status. A load
// that hangs gives "timeout", which fails the caller's comparison instead of blocking the run.
juce::String warte(const Media& m, int slot)
{
    for (int i = 0; i < 6000; ++i) {
        const juce::String s = m.status(slot);
        if (!s.startsWith("Loading")) return s.upToFirstOccurrenceOf(" ", false, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return "timeout";
}

struct Clips {
    juce::TemporaryFile tmp;
    juce::File dir = tmp.getFile();
    Clips() { dir.createDirectory(); }
    // Runs before tmp is destroyed. The tests declare their Clips ahead of Media, so Media is
    // gone, along with any load still reading, before the folder is deleted.
    ~Clips() { dir.deleteRecursively(); }
    juce::File mach(const juce::String& name, const juce::String& eingang, const juce::String& weiter = "-c:v ffv1")
    {
        const juce::File f = dir.getChildFile(name);
        const juce::String k = "ffmpeg -nostdin -v error -y -f lavfi -i \"" + eingang + "\" " + weiter + " "
                               + f.getFullPathName().quoted();
        EXPECT_EQ(std::system(k.toRawUTF8()), 0) << k;
        return f;
    }
};

} // namespace

TEST(SurlowVideo, FrameRatesAreThinnedToTwentyFour)
{
    Clips c;
    // Frames closer than 1/24 second to the last kept one are dropped. At 25 fps the next comes
    // after 0.04 seconds, just too soon, so every second one stays and 250 become 125; at 60 fps
    // every third stays.
    const struct { int fps; size_t bilder; } faelle[] = {{24, 240}, {25, 125}, {30, 150}, {48, 240}, {60, 200}};
    Media m;
    for (const auto& f : faelle) {
        const juce::File clip = c.mach("c" + juce::String(f.fps) + ".nut",
                                       "testsrc=size=128x96:rate=" + juce::String(f.fps) + ":duration=10");
        m.set(1, clip.getFullPathName(), {}, {});
        ASSERT_EQ(warte(m, 1), "Ready") << f.fps;
        const auto a = m.refs()[1];
        EXPECT_EQ(a->times.size(), f.bilder) << f.fps;
        EXPECT_EQ(a->frames.size(), f.bilder * 6144) << f.fps;
        EXPECT_NEAR(a->duration, 10.0, 0.1);
        EXPECT_EQ(a->times[0], 0.0);
        // The small allowance covers rounding in the stored times.
        for (size_t i = 1; i < a->times.size(); ++i) ASSERT_GE(a->times[i], a->times[i - 1] + 1.0 / 24 - 0.00011);
        const auto v = murv::videoView(a.get());
        EXPECT_EQ(v.count, int(f.bilder));
        // The view points into the film's own bytes, so it is valid only while the film is held.
        EXPECT_EQ(v.frames, a->frames.data());
    }
}

TEST(SurlowVideo, RefusedFiles)
{
    Clips c;
    // One second over two minutes; the low rate and small picture keep the clip quick to make.
    const juce::File lang = c.mach("lang.nut", "color=c=gray:size=32x32:rate=4:duration=121");
    const juce::File ton = c.mach("ton.wav", "sine=duration=1", "");
    const juce::File text = c.dir.getChildFile("text.mkv");
    text.replaceWithText("no film in here");
    Media m;
    for (const auto& f : {lang, ton, text}) {
        m.set(1, f.getFullPathName(), {}, {});
        EXPECT_EQ(warte(m, 1), "Unsupported") << f.getFileName();
    }
}

TEST(SurlowVideo, FlatColourGivesTheLuminanceByte)
{
    Clips c;
    const int r = 0x30, g = 0x80, b = 0xC0;
    const juce::File f = c.mach("flach.nut", "color=c=0x3080C0:size=160x120:rate=24:duration=1,format=bgra", "-c:v ffv1 -pix_fmt bgra");
    Media m;
    m.set(3, f.getFullPathName(), {}, {});
    ASSERT_EQ(warte(m, 3), "Ready");
    const auto a = m.refs()[3];
    ASSERT_EQ(a->times.size(), 24u);
    // The weights add up to 256, so the shift by 8 scales back: (5568 + 19200 + 3696) >> 8 is 111.
    // The clip is lossless BGRA, so the colour arrives unchanged and can be compared exactly.
    const uint8_t erwartet = uint8_t((29 * b + 150 * g + 77 * r) >> 8);
    for (uint8_t v : a->frames) ASSERT_EQ(v, erwartet);
}

TEST(SurlowVideo, DestructorWaitsForARunningLoad)
{
    Clips c;
    const juce::File f = c.mach("lauf.nut", "testsrc=size=320x240:rate=60:duration=10");
    for (int i = 0; i < 3; ++i) {
        Media m;
        m.set(1, f.getFullPathName(), {}, {});
        // Waits 0, 20 and 40 ms, so Media is destroyed at different stages of the load. The test
        // passes by getting through without a crash or a hang.
        std::this_thread::sleep_for(std::chrono::milliseconds(20 * i));
    }
}
