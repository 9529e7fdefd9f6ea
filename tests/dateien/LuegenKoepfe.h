// Real files with lying headers: written by JUCE's writers or Debian's ffmpeg,
// then one header field patched (a FLAC's STREAMINFO length, an Ogg file's
// last granule position with its checksum, an MP3's Xing or Info frame count).
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace luegen {

inline std::vector<uint8_t> lies(const std::string& pfad)
{
    juce::MemoryBlock b;
    juce::File(pfad).loadFileAsData(b);
    const auto* d = static_cast<const uint8_t*>(b.getData());
    return std::vector<uint8_t>(d, d + b.getSize());
}

inline void schreibe(const std::string& pfad, const std::vector<uint8_t>& bytes)
{
    ASSERT_TRUE(juce::File(pfad).replaceWithData(bytes.data(), bytes.size()));
}

// Two channels of a sung-like tone with vibrato and a little noise, written by JUCE.
inline std::string mitJuce(const std::string& pfad, juce::AudioFormat& format, int bits, int frames)
{
    juce::AudioBuffer<float> puffer(2, frames);
    uint32_t s = 7;
    for (int i = 0; i < frames; ++i) {
        const double t = i / 48000.0;
        const double phase = 2.0 * M_PI * 220.0 * t + 0.3 * std::sin(2.0 * M_PI * 5.0 * t);
        s = 1664525u * s + 1013904223u;
        const float rauschen = (static_cast<float>(s >> 8) / 8388608.0f - 1.0f) * 0.01f;
        puffer.setSample(0, i, 0.4f * static_cast<float>(std::sin(phase) + 0.3 * std::sin(2 * phase)) + rauschen);
        puffer.setSample(1, i, 0.4f * static_cast<float>(std::sin(phase)) - rauschen);
    }
    juce::File ziel(pfad);
    ziel.deleteFile();
    auto strom = ziel.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> w(format.createWriterFor(strom.get(), 48000.0, 2, bits, {}, 0));
    if (w == nullptr)
        return {};
    strom.release();
    w->writeFromAudioSampleBuffer(puffer, 0, frames);
    return pfad;
}

inline std::string mitFfmpeg(const std::string& pfad, const std::string& optionen, double sekunden)
{
    const std::string befehl = "ffmpeg -nostdin -v error -y -f lavfi -i 'aevalsrc=0.4*sin(2*PI*220*t)|0.4*sin(2*PI*330*t):s=44100:d="
                               + std::to_string(sekunden) + "' " + optionen + " '" + pfad + "'";
    return std::system(befehl.c_str()) == 0 ? pfad : std::string();
}

// Where a FLAC file's metadata blocks end and its first frame begins.
inline size_t flacMetadatenEnde(const std::vector<uint8_t>& b)
{
    size_t pos = 4;
    while (pos + 4 <= b.size()) {
        const bool letzter = (b[pos] & 0x80) != 0;
        pos += 4 + ((size_t(b[pos + 1]) << 16) | (size_t(b[pos + 2]) << 8) | b[pos + 3]);
        if (letzter)
            break;
    }
    return pos;
}

// STREAMINFO's 36-bit total sample count.
inline void setzeFlacFrames(std::vector<uint8_t>& b, uint64_t frames)
{
    ASSERT_GE(b.size(), 42u);
    ASSERT_EQ(std::memcmp(b.data(), "fLaC", 4), 0);
    b[21] = uint8_t((b[21] & 0xF0) | ((frames >> 32) & 0x0F));
    for (int k = 0; k < 4; ++k)
        b[22 + size_t(k)] = uint8_t(frames >> (24 - 8 * k));
}

inline uint32_t oggCrc(const uint8_t* d, size_t n)
{
    uint32_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= uint32_t(d[i]) << 24;
        for (int k = 0; k < 8; ++k)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// The last page's granule position, with its checksum made right again.
inline void setzeOggEnde(std::vector<uint8_t>& b, uint64_t frames)
{
    size_t pos = 0, letzte = 0, laenge = 0;
    while (pos + 27 <= b.size() && std::memcmp(&b[pos], "OggS", 4) == 0) {
        const size_t segmente = b[pos + 26];
        size_t l = 27 + segmente;
        for (size_t s = 0; s < segmente; ++s)
            l += b[pos + 27 + s];
        letzte = pos;
        laenge = l;
        pos += l;
    }
    ASSERT_EQ(pos, b.size());
    for (int k = 0; k < 8; ++k)
        b[letzte + 6 + size_t(k)] = uint8_t(frames >> (8 * k));
    std::memset(&b[letzte + 22], 0, 4);
    const uint32_t crc = oggCrc(&b[letzte], laenge);
    for (int k = 0; k < 4; ++k)
        b[letzte + 22 + size_t(k)] = uint8_t(crc >> (8 * k));
}

// The frame count of an MP3's Xing or Info header.
inline void setzeMp3Frames(std::vector<uint8_t>& b, uint32_t frames)
{
    const std::string s(b.begin(), b.begin() + std::min<size_t>(b.size(), 4096));
    size_t tag = s.find("Xing");
    if (tag == std::string::npos)
        tag = s.find("Info");
    ASSERT_NE(tag, std::string::npos);
    ASSERT_NE(b[tag + 7] & 1, 0) << "no frame count in the header";
    for (int k = 0; k < 4; ++k)
        b[tag + 8 + size_t(k)] = uint8_t(frames >> (24 - 8 * k));
}

} // namespace luegen
