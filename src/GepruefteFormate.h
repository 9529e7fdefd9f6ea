// FLAC and Ogg Vorbis as JUCE reads them, with the length a header claims
// checked against the stream: a reader never reports more frames than its
// file really decodes to, and a stream without a single frame is no reader.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace qivvst {

class GepruefteFlacFormat : public juce::FlacAudioFormat {
public:
    juce::AudioFormatReader* createReaderFor(juce::InputStream* quelle, bool quelleLoeschenBeiFehler) override;
    using juce::FlacAudioFormat::createReaderFor;
};

class GepruefteOggFormat : public juce::OggVorbisAudioFormat {
public:
    juce::AudioFormatReader* createReaderFor(juce::InputStream* quelle, bool quelleLoeschenBeiFehler) override;
    using juce::OggVorbisAudioFormat::createReaderFor;
};

// The frames the stream really holds, -1 when the library cannot open it.
// The stream's position is restored afterwards.
juce::int64 flacFrames(juce::InputStream& s);
juce::int64 oggFrames(juce::InputStream& s);

} // namespace qivvst
