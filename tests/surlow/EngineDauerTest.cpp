// The engine over time: all notes off rings out to silence, dense random MIDI
// on every source type stays finite and in range, and the audio path
// allocates nothing once it runs.
#include "../gemeinsam/Allokzaehler.h"
#include "EnginePruefung.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using surlowtest::Lauf;

// A sample both systems' sampler voices can play.
struct Probe {
    std::vector<float> l, r;
    Probe() : l(96000), r(96000)
    {
        uint32_t x = 5;
        for (size_t i = 0; i < l.size(); ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            l[i] = 0.6f * std::sin(0.031f * float(i)) + 0.2f * (float(x >> 8) * 5.96e-8f - 0.5f);
            r[i] = 0.6f * std::sin(0.029f * float(i));
        }
    }
    murv::SampleView view() const { return {l.data(), r.data(), int64_t(l.size()), 44100.0}; }
};

uint32_t naechste(uint32_t& x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// One random message of the kinds the engine reads, on any channel.
void zufallsMidi(Lauf& l, uint32_t& x)
{
    const int kanal = int(naechste(x) % 16);
    const int a = int(naechste(x) % 128), b = int(naechste(x) % 128);
    switch (naechste(x) % 12) {
    case 0: case 1: case 2: case 3: l.midi(0x90 | kanal, 30 + a % 70, 1 + b % 127); break;
    case 4: case 5: case 6: l.midi(0x80 | kanal, 30 + a % 70, b); break;
    case 7: l.midi(0xE0 | kanal, a, b); break;
    case 8: l.midi(0xD0 | kanal, a); break;
    case 9: {
        static const int regler[9] = {1, 74, 64, 64, 6, 101, 100, 121, 123};
        l.midi(0xB0 | kanal, regler[a % 9], b);
        break;
    }
    case 10: l.midi(0xA0 | kanal, 30 + a % 70, b); break;
    default: l.midi(0x90 | kanal, 30 + a % 70, 0); break;
    }
}

TEST(SurlowEngineDauer, AllNotesOffRingsOutToSilence)
{
    Lauf l(48000.0, false);
    l.w[murv::erow::kKeyboardMode] = 1;
    l.anwenden();
    for (int n : {48, 55, 60, 64, 67}) l.an(1, n);
    l.bloecke(100, 480);
    l.cc(1, 123, 0);
    const float ausklang = std::max(l.sys(0, murv::erow::kAmpRelease), l.sys(1, murv::erow::kAmpRelease)) +
                           l.w[28]; // fx.reverb.decay
    l.bloecke(int(std::ceil(ausklang * 100.0f)), 480);
    l.links.clear();
    l.rechts.clear();
    l.bloecke(10, 480, true);
    const float spitze = std::max(surlowtest::spitzenwert(l.links), surlowtest::spitzenwert(l.rechts));
    EXPECT_LT(spitze, std::pow(10.0f, -80.0f / 20.0f)) << 20 * std::log10(spitze) << " dBFS";
}

TEST(SurlowEngineDauer, DenseRandomMidiOnEverySourceType)
{
    static const Probe probe;
    for (int typ = 0; typ < 5; ++typ) {
        SCOPED_TRACE(typ);
        Lauf l(48000.0, false);
        l.w[murv::erow::kKeyboardMode] = 1;
        l.w[30] = 6.0f; // master at its loudest
        for (int s = 0; s < 2; ++s) {
            l.sys(s, murv::erow::kSourceType) = float(typ);
            l.sys(s, murv::erow::kMixGain) = 6.0f;
            l.sys(s, murv::erow::kSampleMode) = float(typ % 3);
        }
        uint32_t x = 0x9E3779B9u + uint32_t(typ);
        float spitze = 0.0f;
        bool endlich = true;
        for (int b = 0; b < 12 * 100; ++b) { // 12 s per type, 60 s in all
            l.e->samples[0] = l.e->samples[1] = probe.view();
            l.e->setConfig(l.w);
            for (int i = 0; i < 480; ++i) {
                if (naechste(x) % 24 == 0) zufallsMidi(l, x);
                float a = 0.0f, c = 0.0f;
                l.e->frame(a, c);
                endlich = endlich && std::isfinite(a) && std::isfinite(c);
                spitze = std::max({spitze, std::fabs(a), std::fabs(c)});
            }
            l.e->blockEnd();
        }
        EXPECT_TRUE(endlich);
        EXPECT_LE(spitze, 1.0f);
        EXPECT_GT(spitze, 0.01f);
    }
}

TEST(SurlowEngineDauer, AudioPathAllocatesNothing)
{
    ASSERT_TRUE(qiv::allokzaehler::wirkt());
    static const Probe probe;
    Lauf l(48000.0, false);
    l.w[murv::erow::kKeyboardMode] = 1;
    auto block = [&](int b, uint32_t& x) {
        // Every source type in turn, on both systems.
        for (int s = 0; s < 2; ++s) l.sys(s, murv::erow::kSourceType) = float((b / 4 + s) % 5);
        l.e->samples[0] = l.e->samples[1] = probe.view();
        l.e->setConfig(l.w);
        for (int i = 0; i < 256; ++i) {
            if (i % 16 == 0) l.an(1 + int(naechste(x) % 16), 30 + int(naechste(x) % 70)); // 16+ a block: steals
            if (i % 40 == 0) zufallsMidi(l, x);
            if (b % 25 == 24 && i == 100) l.cc(1, 120, 0); // panic
            float a, c;
            l.e->frame(a, c);
        }
        l.e->blockEnd();
    };
    uint32_t x = 77;
    block(0, x);
    block(1, x);
    qiv::allokzaehler::Zaehlung z;
    const uint64_t vorher = l.e->runtime.serialCounter;
    const int64_t bilder = l.e->lastPictureClock;
    for (int b = 2; b < 60; ++b) block(b, x);
    EXPECT_EQ(z.anzahl(), 0u) << z.bericht();
    EXPECT_GT(l.e->runtime.serialCounter - vorher, 500u);
    EXPECT_NE(l.e->lastPictureClock, bilder);
}

} // namespace
