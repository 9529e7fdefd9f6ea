// Audio files made at test time: float WAV written directly, compressed
// files encoded by the ffmpeg command (the product only decodes them).
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

namespace fixtur {

// The test program's own folder, removed when the program ends (it holds
// tens of megabytes of audio).
inline std::string ordner()
{
    struct Ordner {
        std::string pfad;
        Ordner()
        {
            char muster[] = "/tmp/qiv_samplescan_XXXXXX";
            const char* d = mkdtemp(muster);
            if (d != nullptr) pfad = d;
        }
        ~Ordner()
        {
            std::error_code fehler;
            if (!pfad.empty()) std::filesystem::remove_all(pfad, fehler);
        }
    };
    static const Ordner o;
    return o.pfad.empty() ? std::string("/tmp") : o.pfad;
}

// A float WAV whose channel c at frame i is wert(c, i).
inline std::string wav(const std::string& name, double rate, int kanaele, long frames,
                       const std::function<float(int, long)>& wert)
{
    const std::string pfad = ordner() + "/" + name;
    juce::File f(pfad);
    f.deleteFile();
    juce::WavAudioFormat wavFormat;
    std::unique_ptr<juce::AudioFormatWriter> w(wavFormat.createWriterFor(
        new juce::FileOutputStream(f), rate, static_cast<unsigned>(kanaele), 32, {}, 0));
    if (w == nullptr)
        return {};
    constexpr int kStueck = 65536;
    juce::AudioBuffer<float> b(kanaele, kStueck);
    for (long pos = 0; pos < frames; pos += kStueck) {
        const int n = static_cast<int>(std::min<long>(kStueck, frames - pos));
        for (int c = 0; c < kanaele; ++c)
            for (int i = 0; i < n; ++i)
                b.setSample(c, i, wert(c, pos + i));
        w->writeFromAudioSampleBuffer(b, 0, n);
    }
    return pfad;
}

// Two seconds of a 1 kHz sine at peak 0.5 (stereo, 48000 Hz) encoded by
// ffmpeg with the given codec options into name; empty when ffmpeg fails.
inline std::string kodiert(const std::string& name, const std::string& optionen, double sekunden = 2.0,
                           int rate = 48000)
{
    const std::string pfad = ordner() + "/" + name;
    const std::string befehl = "ffmpeg -nostdin -v error -y -f lavfi -i 'aevalsrc=0.5*sin(2*PI*1000*t)|0.5*sin(2*PI*1000*t):s="
                               + std::to_string(rate) + ":d=" + std::to_string(sekunden) + "' " + optionen
                               + " '" + pfad + "'";
    return std::system(befehl.c_str()) == 0 ? pfad : std::string();
}

} // namespace fixtur
