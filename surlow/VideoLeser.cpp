/*
 * Opens a media file with FFmpeg, decodes its first video stream and scales each frame into one
 * fixed BGRA buffer. The constructor sets up everything but the scaler, which waits for a decoded
 * frame to tell its size and pixel format. Reading then works by pull: the decoder is asked for a
 * frame first, and packets are read only when it wants input. End of stream and failure both
 * return false; the sticky error flag tells them apart.
 */
#include "VideoLeser.h"

#include <cmath>
#include <limits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace murv {

struct VideoLeser::Innen {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* sws = nullptr;
    AVPacket* paket = nullptr;
    AVFrame* bild = nullptr;
    uint8_t* ziel[4] = {};
    int zielZeile[4] = {};
    int strom = -1;
    double zeitbasis = 0.0;
    int64_t start = AV_NOPTS_VALUE;
    bool eingangZuEnde = false;
    bool fehler = false;
    // Source size and format the scaler was built for; -1 matches no real format, so the first
    // frame builds one.
    int swsB = 0, swsH = 0, swsFormat = -1;

    // Each of these calls accepts null, so a constructor that returned early is cleaned up here
    // too.
    ~Innen()
    {
        if (ziel[0] != nullptr) av_freep(&ziel[0]);
        sws_freeContext(sws);
        av_frame_free(&bild);
        av_packet_free(&paket);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

// strom doubles as the success flag: once a stream is found, each later failure sets it back to
// -1, so offen() holds only when decoder, packet, frame and buffer all exist.
VideoLeser::VideoLeser(const std::string& pfad) : d_(std::make_unique<Innen>())
{
    // A refused file is answered by the slot's status, not by lines on the host's console.
    av_log_set_level(AV_LOG_QUIET);
    if (avformat_open_input(&d_->format, pfad.c_str(), nullptr, nullptr) < 0) {
        d_->format = nullptr;
        return;
    }
    if (avformat_find_stream_info(d_->format, nullptr) < 0) return;
    for (unsigned i = 0; i < d_->format->nb_streams; ++i)
        if (d_->format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            d_->strom = static_cast<int>(i);
            break;
        }
    if (d_->strom < 0) return;
    AVStream* s = d_->format->streams[d_->strom];
    const AVCodec* dec = avcodec_find_decoder(s->codecpar->codec_id);
    if (dec == nullptr) { d_->strom = -1; return; }
    d_->codec = avcodec_alloc_context3(dec);
    if (d_->codec == nullptr || avcodec_parameters_to_context(d_->codec, s->codecpar) < 0
        || avcodec_open2(d_->codec, dec, nullptr) < 0) {
        d_->strom = -1;
        return;
    }
    d_->zeitbasis = av_q2d(s->time_base);
    d_->start = s->start_time;
    d_->paket = av_packet_alloc();
    d_->bild = av_frame_alloc();
    if (d_->paket == nullptr || d_->bild == nullptr
        || av_image_alloc(d_->ziel, d_->zielZeile, kBreite, kHoehe, AV_PIX_FMT_BGRA, 16) < 0)
        d_->strom = -1;
}

// Defaulted here, where Innen is complete, as the unique_ptr needs to delete it.
VideoLeser::~VideoLeser() = default;

bool VideoLeser::offen() const { return d_->strom >= 0; }

double VideoLeser::dauer() const
{
    if (d_->format == nullptr || d_->format->duration == AV_NOPTS_VALUE)
        return std::numeric_limits<double>::quiet_NaN();
    // The container counts in microseconds: 2500000 gives 2.5 s.
    return static_cast<double>(d_->format->duration) / AV_TIME_BASE;
}

// Stays false for a file that failed to open; offen() answers that.
bool VideoLeser::fehlgeschlagen() const { return d_->fehler; }

bool VideoLeser::naechstes(double& zeit, const uint8_t*& bgra, int& zeilenBytes)
{
    if (!offen() || d_->fehler) return false;
    for (;;) {
        const int r = avcodec_receive_frame(d_->codec, d_->bild);
        if (r == 0) break;
        if (r == AVERROR_EOF) return false;
        if (r != AVERROR(EAGAIN)) { d_->fehler = true; return false; }
        if (d_->eingangZuEnde) return false;
        // Feed the decoder the next packet of our stream.
        for (;;) {
            const int l = av_read_frame(d_->format, d_->paket);
            if (l == AVERROR_EOF) {
                d_->eingangZuEnde = true;
                // A null packet starts draining: the decoder hands out the frames it still holds
                // back, then reports the end.
                avcodec_send_packet(d_->codec, nullptr);
                break;
            }
            if (l < 0) { d_->fehler = true; return false; }
            const bool unser = d_->paket->stream_index == d_->strom;
            const int s = unser ? avcodec_send_packet(d_->codec, d_->paket) : 0;
            // Other streams' packets are released as well, before the next read reuses the packet.
            av_packet_unref(d_->paket);
            if (s < 0 && s != AVERROR(EAGAIN)) { d_->fehler = true; return false; }
            if (unser) break;
        }
    }
    AVFrame* b = d_->bild;
    if (b->width <= 0 || b->height <= 0) { av_frame_unref(b); return naechstes(zeit, bgra, zeilenBytes); }
    // Size or format may change within a stream, so the scaler is rebuilt on a difference.
    if (d_->sws == nullptr || d_->swsB != b->width || d_->swsH != b->height || d_->swsFormat != b->format) {
        sws_freeContext(d_->sws);
        d_->sws = sws_getContext(b->width, b->height, static_cast<AVPixelFormat>(b->format), kBreite, kHoehe,
                                 AV_PIX_FMT_BGRA, SWS_AREA | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr);
        d_->swsB = b->width; d_->swsH = b->height; d_->swsFormat = b->format;
        if (d_->sws == nullptr) { d_->fehler = true; av_frame_unref(b); return false; }
    }
    sws_scale(d_->sws, b->data, b->linesize, 0, b->height, d_->ziel, d_->zielZeile);
    const int64_t ts = b->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE) {
        zeit = std::numeric_limits<double>::quiet_NaN();
    } else {
        const int64_t ab = d_->start == AV_NOPTS_VALUE ? 0 : d_->start;
        // With a time base of 1/90000, timestamp 6000 and start 3000 give 3000/90000, about 0.033
        // s.
        zeit = static_cast<double>(ts - ab) * d_->zeitbasis;
    }
    av_frame_unref(b);
    // The picture stays ours and the next frame overwrites it; callers copy what they want to
    // keep.
    bgra = d_->ziel[0];
    zeilenBytes = d_->zielZeile[0];
    return true;
}

} // namespace murv
