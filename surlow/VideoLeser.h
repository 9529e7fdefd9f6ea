// Our small layer over FFmpeg's demuxer, decoder and scaler: the frames of a
// file's first video stream in decoding order, as 96 × 64 BGRA pictures with
// their times. No JUCE here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace murv {

class VideoLeser {
public:
    static constexpr int kBreite = 96, kHoehe = 64;

    // Opens the file; offen() tells whether it has a video stream to read.
    explicit VideoLeser(const std::string& pfad);
    ~VideoLeser();
    VideoLeser(const VideoLeser&) = delete;
    VideoLeser& operator=(const VideoLeser&) = delete;

    bool offen() const;
    // The container's duration in seconds; NaN when it gives none.
    double dauer() const;

    // The next decoded frame: its time in seconds (best-effort timestamp less
    // the stream's start time; NaN without a timestamp) and kBreite × kHoehe
    // BGRA pixels, row by row. False at the end of the stream or on an error.
    bool naechstes(double& zeit, const uint8_t*& bgra, int& zeilenBytes);

    // True when a demuxer or decoder error other than the end of the stream stopped the reading.
    bool fehlgeschlagen() const;

private:
    struct Innen;
    std::unique_ptr<Innen> d_;
};

} // namespace murv
