// Compressed audio that JUCE cannot read on Linux (MP3, AAC and ALAC in M4A,
// the codecs of CAF), decoded to float through FFmpeg's libraries, and the
// one place that fills a format manager with every decoder the family uses.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace qivvst {

// Read-only: createWriterFor always answers nullptr.
class FfmpegFormat : public juce::AudioFormat {
public:
    FfmpegFormat();
    ~FfmpegFormat() override;

    juce::Array<int> getPossibleSampleRates() override { return {}; }
    juce::Array<int> getPossibleBitDepths() override { return {}; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    juce::AudioFormatReader* createReaderFor(juce::InputStream* quelle, bool quelleLoeschenBeiFehler) override;
    juce::AudioFormatWriter* createWriterFor(juce::OutputStream*, double, unsigned int, int,
                                             const juce::StringPairArray&, int) override
    {
        return nullptr;
    }
    using juce::AudioFormat::createWriterFor;

    // Longest stream the reader accepts, in frames (longer claims are damage).
    static constexpr juce::int64 kMaxFrames = juce::int64(1) << 31;
};

// JUCE's basic formats (WAV, AIFF, FLAC, Ogg Vorbis) followed by FfmpegFormat;
// every compressed format reports the length its stream really decodes to.
void registriereFormate(juce::AudioFormatManager& formate);

} // namespace qivvst
