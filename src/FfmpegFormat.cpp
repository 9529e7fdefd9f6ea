/*
 * Gives JUCE a reader for mp3, m4a and caf streams, using FFmpeg to demux and decode and
 * swresample to convert to planar float. A Durchgang is one forward pass over the stream;
 * FfmpegLeser holds one at a time, appends its frames to a store with one vector per channel and
 * serves requests from there. Reading onward continues the pass, while a request before the store
 * opens a new pass and decodes from the first frame again. All passes share the reader's input
 * stream and its position, so an old pass is dropped before the next one opens.
 */
#include "FfmpegFormat.h"

#include "GepruefteFormate.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace qivvst {

namespace {

// Only the containers this format stands for are probed, so outside bytes
// never reach the image, video or network demuxers.
constexpr const char* kContainer = "mp3,mov,caf";
constexpr int kMaxKanaele = 64;
constexpr int kIoPuffer = 1 << 15;

// FFmpeg's read callback. FFmpeg expects AVERROR_EOF rather than 0 when nothing is left, so an
// empty read and a failed one both end the stream.
int lesen(void* wer, uint8_t* ziel, int n)
{
    auto* s = static_cast<juce::InputStream*>(wer);
    const int r = s->read(ziel, n);
    return r > 0 ? r : AVERROR_EOF;
}

int64_t springen(void* wer, int64_t pos, int woher)
{
    auto* s = static_cast<juce::InputStream*>(wer);
    const int64_t groesse = s->getTotalLength();
    // AVSEEK_FORCE is a flag that may be combined with the mode, so it is masked out before the
    // comparison. AVSEEK_SIZE asks for the total length and must not move the stream.
    switch (woher & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return groesse >= 0 ? groesse : -1;
    case SEEK_SET: break;
    case SEEK_CUR: pos += s->getPosition(); break;
    case SEEK_END:
        if (groesse < 0)
            return -1;
        // The offset counts from the end and is usually negative: -128 in a stream of 1000 bytes
        // gives 872.
        pos += groesse;
        break;
    default: return -1;
    }
    if (pos < 0 || !s->setPosition(pos))
        return -1;
    return s->getPosition();
}

// One open decoding pass over the stream: demuxer, decoder, converter.
struct Durchgang {
    AVIOContext* io = nullptr;
    AVFormatContext* fmt = nullptr;
    AVCodecContext* dec = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* paket = nullptr;
    AVFrame* rahmen = nullptr;
    int strom = -1;
    // Set once the demuxer has no more packets; the decoder may still hold frames at that point.
    bool ende = false;

    // Also cleans up after an oeffnen that failed halfway, as the pointers start as null. io goes
    // last because the demuxer reads through it and, with AVFMT_FLAG_CUSTOM_IO, leaves it to us.
    // The buffer is freed through io, since FFmpeg may have replaced the one allocated in oeffnen.
    ~Durchgang()
    {
        av_frame_free(&rahmen);
        av_packet_free(&paket);
        swr_free(&swr);
        avcodec_free_context(&dec);
        if (fmt != nullptr)
            avformat_close_input(&fmt);
        if (io != nullptr) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    // Meant for one call on a fresh object. On false, whatever was allocated stays in the members
    // for the destructor.
    bool oeffnen(juce::InputStream& s)
    {
        if (!s.setPosition(0))
            return false;
        auto* puffer = static_cast<unsigned char*>(av_malloc(kIoPuffer));
        if (puffer == nullptr)
            return false;
        io = avio_alloc_context(puffer, kIoPuffer, 0, &s, lesen, nullptr, springen);
        if (io == nullptr) {
            // Until avio_alloc_context succeeds the buffer belongs to nobody else, so it is freed
            // by hand here.
            av_free(puffer);
            return false;
        }
        fmt = avformat_alloc_context();
        if (fmt == nullptr)
            return false;
        fmt->pb = io;
        fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
        AVDictionary* opt = nullptr;
        av_dict_set(&opt, "format_whitelist", kContainer, 0);
        const int r = avformat_open_input(&fmt, nullptr, nullptr, &opt);
        // Opening leaves unused options in the dictionary, so it is freed on success and on
        // failure alike.
        av_dict_free(&opt);
        if (r < 0) {
            fmt = nullptr; // freed by the failed open
            return false;
        }
        if (avformat_find_stream_info(fmt, nullptr) < 0)
            return false;
        const AVCodec* codec = nullptr;
        strom = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (strom < 0 || codec == nullptr)
            return false;
        // Other streams, such as cover art, are to be dropped in the demuxer. The loops below
        // still compare stream_index for packets that come through.
        for (unsigned i = 0; i < fmt->nb_streams; ++i)
            if (static_cast<int>(i) != strom)
                fmt->streams[i]->discard = AVDISCARD_ALL;
        dec = avcodec_alloc_context3(codec);
        if (dec == nullptr || avcodec_parameters_to_context(dec, fmt->streams[strom]->codecpar) < 0)
            return false;
        dec->thread_count = 1;
        if (avcodec_open2(dec, codec, nullptr) < 0)
            return false;
        const int kanaele = dec->ch_layout.nb_channels;
        if (kanaele < 1 || kanaele > kMaxKanaele || dec->sample_rate < 1)
            return false;
        // Both sides of the converter get the same layout and rate, so it changes only the sample
        // format and neither mixes nor resamples. A stream that gives just a channel count gets
        // the default layout for it.
        AVChannelLayout layout{};
        if (dec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&layout, kanaele);
        else if (av_channel_layout_copy(&layout, &dec->ch_layout) < 0)
            return false;
        const int r2 = swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_FLTP, dec->sample_rate, &layout,
                                           dec->sample_fmt, dec->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&layout);
        if (r2 < 0 || swr_init(swr) < 0)
            return false;
        paket = av_packet_alloc();
        rahmen = av_frame_alloc();
        return paket != nullptr && rahmen != nullptr;
    }

    // The frames the stream's packets hold, without decoding them; -1 when a
    // packet states no duration. Uses up this pass.
    int64_t paketFrames(int rate)
    {
        AVStream* st = fmt->streams[strom];
        int64_t summe = 0;
        while (av_read_frame(fmt, paket) >= 0) {
            const bool unsers = paket->stream_index == strom;
            // Read before av_packet_unref, which resets the packet's fields.
            const int64_t d = paket->duration;
            av_packet_unref(paket);
            if (!unsers)
                continue;
            if (d <= 0)
                return -1;
            summe += d;
            // The whole sum is rescaled each time, so rounding does not add up over packets. With
            // a time base of 1/90000 and 48000 Hz, 180000 units are 96000 frames. Beyond the
            // limit, counting further would not alter start's decision.
            if (av_rescale_q(summe, st->time_base, AVRational{1, rate}) > FfmpegFormat::kMaxFrames)
                break;
        }
        ende = true;
        return av_rescale_q(summe, st->time_base, AVRational{1, rate});
    }

    // The next decoded frame into rahmen; false at the end or on an error
    // that leaves nothing more to decode.
    bool naechsterRahmen()
    {
        for (;;) {
            const int r = avcodec_receive_frame(dec, rahmen);
            if (r == 0)
                return true;
            // EAGAIN means the decoder wants another packet. Once the end was signalled none can
            // follow, so any further result but a frame finishes the pass.
            if (r != AVERROR(EAGAIN) || ende)
                return false;
            const int g = av_read_frame(fmt, paket);
            if (g < 0) {
                ende = true;
                // An empty packet switches the decoder to draining, so the frames it still holds
                // come out in the next rounds.
                avcodec_send_packet(dec, nullptr);
                continue;
            }
            if (paket->stream_index == strom)
                avcodec_send_packet(dec, paket); // a damaged packet is skipped
            av_packet_unref(paket);
        }
    }
};

class FfmpegLeser : public juce::AudioFormatReader {
public:
    FfmpegLeser(juce::InputStream* s) : juce::AudioFormatReader(s, "FFmpeg file") {}

    // Fills in the fields JUCE reads and leaves a pass standing at the first frame. Must succeed
    // before readSamples is called, which relies on lauf and kanaele.
    bool start()
    {
        lauf = std::make_unique<Durchgang>();
        if (!lauf->oeffnen(*input))
            return false;
        AVStream* st = lauf->fmt->streams[lauf->strom];
        sampleRate = lauf->dec->sample_rate;
        numChannels = static_cast<unsigned>(lauf->dec->ch_layout.nb_channels);
        bitsPerSample = 32;
        // Tells JUCE that the int buffers handed to readSamples receive float bit patterns.
        usesFloatingPointData = true;
        kanaele = static_cast<int>(numChannels);

        // The container's length where it states one, else one counting pass.
        int64_t n = -1;
        // The stream's duration comes first, in its own time base; the container's is in
        // microseconds, so 5000000 at 48000 Hz is 240000 frames. A duration FFmpeg estimated from
        // the bit rate is not used.
        if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
            n = av_rescale_q(st->duration, st->time_base, AVRational{1, lauf->dec->sample_rate});
        else if (lauf->fmt->duration != AV_NOPTS_VALUE && lauf->fmt->duration > 0
                 && lauf->fmt->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE)
            n = av_rescale(lauf->fmt->duration, lauf->dec->sample_rate, AV_TIME_BASE);
        // A stated length is believed only as far as the packets reach: a
        // damaged or forged header may claim hours for a file of seconds.
        if (n > 0 && n <= FfmpegFormat::kMaxFrames) {
            const int64_t pakete = lauf->paketFrames(lauf->dec->sample_rate);
            // Counting packets used up the pass, so decoding needs a new one whichever way the
            // length is settled.
            if (!neuBeginnen())
                return false;
            // The slack is one percent plus 8192 frames: 1000000 frames in packets allow a stated
            // length of up to 1018192. Beyond that, or when a packet has no duration, the length
            // is found by decoding.
            if (pakete < 0 || n > pakete + pakete / 100 + 8192)
                n = -1;
        }
        if (n <= 0 || n > FfmpegFormat::kMaxFrames) {
            n = 0;
            // The store is emptied each round, so counting a long file does not hold it in memory.
            // A frame that would pass the limit is not counted, and neuBeginnen clears it from the
            // store.
            while (decodiereMehr() && n + vorratLaenge() <= FfmpegFormat::kMaxFrames) {
                n += vorratLaenge();
                leeren();
            }
            if (n < 1 || n > FfmpegFormat::kMaxFrames || !neuBeginnen())
                return false;
        }
        lengthInSamples = n;
        return true;
    }

    bool readSamples(int* const* ziele, int zielKanaele, int zielVersatz, juce::int64 start, int anzahl) override
    {
        auto nullen = [&](int von, int bis) {
            for (int c = 0; c < zielKanaele; ++c)
                if (ziele[c] != nullptr)
                    std::memset(ziele[c] + zielVersatz + von, 0, sizeof(float) * static_cast<size_t>(bis - von));
        };
        if (start < vorratStart && !neuBeginnen()) {
            nullen(0, anzahl);
            return false;
        }
        int fertig = 0;
        while (fertig < anzahl) {
            const int64_t pos = start + fertig;
            // Forward: drop what lies before the wanted position.
            if (pos >= vorratStart + vorratLaenge()) {
                // The start must move before the store is emptied, since leeren sets its length to
                // 0. A store of 1024 frames from 4096 is followed by one from 5120.
                vorratStart += vorratLaenge();
                leeren();
                if (!decodiereMehr())
                    break;
                continue;
            }
            const int64_t ab = pos - vorratStart;
            // A request may span several decoded frames: 512 frames wanted at 1024 take 128 from a
            // store of 0 to 1151 and the rest from the next.
            const int stueck = static_cast<int>(std::min<int64_t>(anzahl - fertig, vorratLaenge() - ab));
            // A null target marks a channel the caller does not want. Targets beyond the file's
            // channels repeat its last one.
            for (int c = 0; c < zielKanaele; ++c)
                if (ziele[c] != nullptr)
                    std::memcpy(reinterpret_cast<float*>(ziele[c]) + zielVersatz + fertig,
                                vorrat[static_cast<size_t>(std::min(c, kanaele - 1))].data() + ab,
                                sizeof(float) * static_cast<size_t>(stueck));
            fertig += stueck;
        }
        if (fertig < anzahl)
            nullen(fertig, anzahl); // the stream ended before its stated length
        return true;
    }

private:
    int64_t vorratLaenge() const { return vorrat.empty() ? 0 : static_cast<int64_t>(vorrat[0].size()); }

    void leeren()
    {
        for (auto& v : vorrat)
            v.clear();
    }

    // Appends the next decoded frame to the store; false at the end.
    bool decodiereMehr()
    {
        if (vorrat.size() != static_cast<size_t>(kanaele))
            vorrat.assign(static_cast<size_t>(kanaele), {});
        while (lauf->naechsterRahmen()) {
            AVFrame* f = lauf->rahmen;
            if (f->nb_samples <= 0 || f->ch_layout.nb_channels != kanaele || f->sample_rate != sampleRate) {
                av_frame_unref(f);
                continue; // a mid-stream change of layout is not followed
            }
            // An upper bound on the converter's output. The store grows by this much and is
            // trimmed to the real count afterwards; a negative count, meaning an error, restores
            // the old length.
            const int platz = swr_get_out_samples(lauf->swr, f->nb_samples);
            if (platz <= 0) {
                av_frame_unref(f);
                continue;
            }
            const size_t alt = vorrat[0].size();
            std::vector<uint8_t*> aus(static_cast<size_t>(kanaele));
            for (int c = 0; c < kanaele; ++c) {
                vorrat[static_cast<size_t>(c)].resize(alt + static_cast<size_t>(platz));
                aus[static_cast<size_t>(c)] = reinterpret_cast<uint8_t*>(vorrat[static_cast<size_t>(c)].data() + alt);
            }
            const int n = swr_convert(lauf->swr, aus.data(), platz, const_cast<const uint8_t**>(f->extended_data),
                                      f->nb_samples);
            av_frame_unref(f);
            for (auto& v : vorrat)
                v.resize(alt + static_cast<size_t>(std::max(n, 0)));
            if (n > 0)
                return true;
        }
        return false;
    }

    // Back to the first frame: a fresh pass keeps the start exact (the
    // decoder's priming skip included), where a seek would only land near it.
    bool neuBeginnen()
    {
        // The assignment destroys the old pass before oeffnen rewinds the stream they share. The
        // final comparison refuses a pass whose channels or rate differ from what start reported.
        lauf = std::make_unique<Durchgang>();
        vorratStart = 0;
        leeren();
        return lauf->oeffnen(*input) && lauf->dec->ch_layout.nb_channels == kanaele
               && lauf->dec->sample_rate == static_cast<int>(sampleRate);
    }

    std::unique_ptr<Durchgang> lauf;
    // One vector per channel, all of equal length, holding the frames from vorratStart on.
    std::vector<std::vector<float>> vorrat;
    int64_t vorratStart = 0;
    int kanaele = 0;
};

} // namespace

FfmpegFormat::FfmpegFormat() : juce::AudioFormat("FFmpeg file", juce::StringArray{".mp3", ".m4a", ".caf"})
{
    // This setting is global, so it silences FFmpeg's log for the whole process.
    av_log_set_level(AV_LOG_QUIET);
}

FfmpegFormat::~FfmpegFormat() = default;

// On success the returned reader owns the stream. On failure the stream is deleted along with the
// reader, unless the flag is false.
juce::AudioFormatReader* FfmpegFormat::createReaderFor(juce::InputStream* quelle, bool quelleLoeschenBeiFehler)
{
    if (quelle == nullptr)
        return nullptr;
    auto leser = std::make_unique<FfmpegLeser>(quelle);
    bool gut = false;
    try {
        // Memory running out while the length is counted is reported like an unreadable file.
        gut = leser->start();
    } catch (const std::bad_alloc&) {
        gut = false;
    }
    if (gut)
        return leser.release();
    if (!quelleLoeschenBeiFehler)
        leser->input = nullptr; // the caller keeps its stream
    return nullptr;
}

void registriereFormate(juce::AudioFormatManager& formate)
{
    // JUCE's basic set, its compressed formats with their lengths checked.
    formate.registerFormat(new juce::WavAudioFormat(), true);
    formate.registerFormat(new juce::AiffAudioFormat(), false);
    formate.registerFormat(new GepruefteFlacFormat(), false);
    formate.registerFormat(new GepruefteOggFormat(), false);
    // The manager owns the formats and asks them in this order, so FFmpeg comes after JUCE's own
    // readers.
    formate.registerFormat(new FfmpegFormat(), false);
}

} // namespace qivvst
