/*
 * Counts the frames a FLAC or Ogg Vorbis stream decodes to and puts that count into the reader
 * JUCE opens on it. Both createReaderFor overrides go through geprueft, which runs the counter
 * first and opens the reader only if at least one frame was found. Each counter first tries to
 * confirm the claimed length near the end of the stream, which is quick, and decodes from the
 * start only if that fails. The small callbacks let libFLAC and vorbisfile read from a
 * juce::InputStream.
 */
#include "GepruefteFormate.h"

#include <FLAC/stream_decoder.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <memory>

namespace qivvst {

namespace {

// Longest stream counted, in frames; the loaders refuse far shorter ones.
constexpr juce::int64 kZaehlGrenze = juce::int64(1) << 34;

// Puts the stream back where it was on every way out of a counter, exceptions included. The
// counters declare it before the decoder, so it acts after the decoder is gone.
struct PositionZurueck {
    juce::InputStream& s;
    juce::int64 pos;
    explicit PositionZurueck(juce::InputStream& strom) : s(strom), pos(strom.getPosition()) {}
    ~PositionZurueck() { s.setPosition(pos); }
};

// ---- FLAC ----

struct FlacPruefung {
    juce::InputStream* s = nullptr;
    // Total from STREAMINFO, where 0 means that the length is unknown.
    FLAC__uint64 behauptet = 0;
    unsigned blockGroesse = 0, rahmenGroesse = 0;
    bool hatInfo = false;
    juce::int64 gezaehlt = 0;
    juce::int64 letztesEnde = -1;   // where the last decoded frame ends, in frames
};

// A read of 0 bytes and a failed read both end the stream. The cap of 1 << 20 bytes per call keeps
// the size within int, and libFLAC simply asks again for the rest.
FLAC__StreamDecoderReadStatus flacLesen(const FLAC__StreamDecoder*, FLAC__byte puffer[], size_t* bytes, void* wer)
{
    auto* p = static_cast<FlacPruefung*>(wer);
    const int n = *bytes > 0 ? p->s->read(puffer, static_cast<int>(std::min<size_t>(*bytes, 1 << 20))) : 0;
    *bytes = n > 0 ? static_cast<size_t>(n) : 0;
    return n > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

FLAC__StreamDecoderSeekStatus flacSpringen(const FLAC__StreamDecoder*, FLAC__uint64 ziel, void* wer)
{
    auto* p = static_cast<FlacPruefung*>(wer);
    return p->s->setPosition(static_cast<juce::int64>(ziel)) ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                                                             : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
}

FLAC__StreamDecoderTellStatus flacWo(const FLAC__StreamDecoder*, FLAC__uint64* pos, void* wer)
{
    *pos = static_cast<FLAC__uint64>(static_cast<FlacPruefung*>(wer)->s->getPosition());
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus flacLaenge(const FLAC__StreamDecoder*, FLAC__uint64* laenge, void* wer)
{
    const juce::int64 l = static_cast<FlacPruefung*>(wer)->s->getTotalLength();
    if (l < 0)
        return FLAC__STREAM_DECODER_LENGTH_STATUS_UNSUPPORTED;
    *laenge = static_cast<FLAC__uint64>(l);
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool flacEnde(const FLAC__StreamDecoder*, void* wer)
{
    return static_cast<FlacPruefung*>(wer)->s->isExhausted();
}

// The samples themselves are ignored, only the frame's place and size matter. A frame header
// carries either a sample number or a frame number: with blocks of 4096, frame 10 holding 1000
// samples starts at 40960 and ends at 41960.
FLAC__StreamDecoderWriteStatus flacSchreiben(const FLAC__StreamDecoder*, const FLAC__Frame* rahmen,
                                             const FLAC__int32* const[], void* wer)
{
    auto* p = static_cast<FlacPruefung*>(wer);
    const FLAC__FrameHeader& k = rahmen->header;
    p->gezaehlt += k.blocksize;
    const FLAC__uint64 erstes = k.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER
                                    ? k.number.sample_number
                                    : FLAC__uint64(k.number.frame_number) * p->blockGroesse;
    p->letztesEnde = static_cast<juce::int64>(erstes + k.blocksize);
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void flacMeta(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* m, void* wer)
{
    auto* p = static_cast<FlacPruefung*>(wer);
    if (m->type == FLAC__METADATA_TYPE_STREAMINFO) {
        p->behauptet = m->data.stream_info.total_samples;
        // With a fixed block size the minimum does not count a shorter last block, so it is the
        // factor that turns a frame number into a sample number.
        p->blockGroesse = m->data.stream_info.min_blocksize;
        p->rahmenGroesse = m->data.stream_info.max_framesize;
        p->hatInfo = true;
    }
}

// libFLAC insists on an error callback. Errors are expected here, as the tail check usually starts
// in the middle of a frame and the decoder must first find the next one.
void flacFehler(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

// ---- Ogg Vorbis ----

size_t oggLesen(void* ziel, size_t groesse, size_t anzahl, void* wer)
{
    // Guards the division below, which turns bytes into whole items as fread reports them.
    if (groesse == 0)
        return 0;
    const size_t bytes = std::min<size_t>(groesse * anzahl, 1 << 20);
    const int n = static_cast<juce::InputStream*>(wer)->read(ziel, static_cast<int>(bytes));
    return n > 0 ? static_cast<size_t>(n) / groesse : 0;
}

int oggSpringen(void* wer, ogg_int64_t pos, int woher)
{
    auto* s = static_cast<juce::InputStream*>(wer);
    if (woher == SEEK_CUR)
        pos += s->getPosition();
    else if (woher == SEEK_END)
        pos += s->getTotalLength();
    return pos >= 0 && s->setPosition(pos) ? 0 : -1;
}

long oggWo(void* wer)
{
    return static_cast<long>(static_cast<juce::InputStream*>(wer)->getPosition());
}

// Opens JUCE's reader on the stream only when the check found frames, and
// reports the checked count as its length.
template <typename Basis>
juce::AudioFormatReader* geprueft(Basis& format, juce::InputStream* quelle, bool quelleLoeschenBeiFehler,
                                  juce::int64 (*zaehlen)(juce::InputStream&))
{
    if (quelle == nullptr)
        return nullptr;
    juce::int64 frames = -1;
    try {
        frames = zaehlen(*quelle);
    } catch (const std::bad_alloc&) {
        // Running out of memory while counting is treated like a stream that cannot be opened.
        frames = -1;
    }
    if (frames < 1) {
        if (quelleLoeschenBeiFehler)
            delete quelle;
        return nullptr;
    }
    // The qualified call reaches JUCE's own version; an unqualified one would come back to the
    // override and recurse without end. Passing false keeps the stream alive on failure, so that
    // this function alone decides about deleting it. On success the reader owns the stream.
    std::unique_ptr<juce::AudioFormatReader> r(format.Basis::createReaderFor(quelle, false));
    if (r == nullptr) {
        if (quelleLoeschenBeiFehler)
            delete quelle;
        return nullptr;
    }
    r->lengthInSamples = frames;
    return r.release();
}

} // namespace

juce::int64 flacFrames(juce::InputStream& s)
{
    PositionZurueck zurueck(s);
    if (!s.setPosition(0))
        return -1;
    FlacPruefung p;
    p.s = &s;
    std::unique_ptr<FLAC__StreamDecoder, void (*)(FLAC__StreamDecoder*)> dec(FLAC__stream_decoder_new(),
                                                                             FLAC__stream_decoder_delete);
    if (dec == nullptr
        || FLAC__stream_decoder_init_stream(dec.get(), flacLesen, flacSpringen, flacWo, flacLaenge, flacEnde,
                                            flacSchreiben, flacMeta, flacFehler, &p)
               != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return -1;
    if (!FLAC__stream_decoder_process_until_end_of_metadata(dec.get()) || !p.hatInfo)
        return -1;
    // An honest length is where the file's last frame ends: its frame headers
    // number the frames, so decoding the file's tail confirms it without
    // decoding (or seeking through) the rest.
    FLAC__uint64 metadatenEnde = 0;
    const juce::int64 groesse = s.getTotalLength();
    if (p.behauptet > 0 && p.behauptet <= static_cast<FLAC__uint64>(kZaehlGrenze) && groesse > 0
        && FLAC__stream_decoder_get_decode_position(dec.get(), &metadatenEnde)) {
        // Three frames of the largest size, but at least 256 KiB and at most 16 MiB. A maximum of
        // 14000 bytes gives 42000 and is raised to 262144; an unknown maximum of 0 ends up there
        // too.
        const juce::int64 schwanz = std::clamp<juce::int64>(3 * juce::int64(p.rahmenGroesse), 1 << 18, 1 << 24);
        // In a file shorter than the tail the difference is negative, and the check starts at the
        // first audio frame instead.
        const juce::int64 ab = std::max<juce::int64>(juce::int64(metadatenEnde), groesse - schwanz);
        // The stream is moved behind the decoder's back, so its buffered input has to be dropped
        // first.
        if (FLAC__stream_decoder_flush(dec.get()) && s.setPosition(ab)) {
            p.letztesEnde = -1;
            while (FLAC__stream_decoder_process_single(dec.get())) {
                const auto zustand = FLAC__stream_decoder_get_state(dec.get());
                if (zustand == FLAC__STREAM_DECODER_END_OF_STREAM || zustand == FLAC__STREAM_DECODER_ABORTED)
                    break;
            }
            if (p.letztesEnde == static_cast<juce::int64>(p.behauptet))
                return p.letztesEnde;
        }
    }
    // The header lies or says nothing: count what decodes.
    if (!FLAC__stream_decoder_reset(dec.get()) || !FLAC__stream_decoder_process_until_end_of_metadata(dec.get()))
        return -1;
    // The tail check has already added its frames here, and they would be counted twice.
    p.gezaehlt = 0;
    while (p.gezaehlt <= kZaehlGrenze) {
        // A fatal decoder error ends the count, and what was decoded up to then still stands.
        if (!FLAC__stream_decoder_process_single(dec.get()))
            break;
        const auto zustand = FLAC__stream_decoder_get_state(dec.get());
        if (zustand == FLAC__STREAM_DECODER_END_OF_STREAM || zustand == FLAC__STREAM_DECODER_ABORTED)
            break;
    }
    return p.gezaehlt;
}

juce::int64 oggFrames(juce::InputStream& s)
{
    PositionZurueck zurueck(s);
    if (!s.setPosition(0))
        return -1;
    // No close callback: the stream belongs to the caller and must survive ov_clear.
    const ov_callbacks rueckrufe{oggLesen, oggSpringen, nullptr, oggWo};
    OggVorbis_File vf;
    if (ov_open_callbacks(&s, &vf, nullptr, 0, rueckrufe) != 0)
        return -1;
    // Set up only after a successful open, because ov_open_callbacks cleans up by itself when it
    // fails.
    std::unique_ptr<OggVorbis_File, int (*)(OggVorbis_File*)> halter(&vf, ov_clear);
    const ogg_int64_t behauptet = ov_pcm_total(&vf, -1);
    float** pcm = nullptr;
    int strom = 0;
    // The last page's position is the claim; a sample read there confirms it.
    if (behauptet > 0 && behauptet <= kZaehlGrenze && ov_pcm_seek(&vf, behauptet - 1) == 0
        && ov_pcm_tell(&vf) == behauptet - 1 && ov_read_float(&vf, &pcm, 1, &strom) == 1)
        return behauptet;
    // Back to the first byte, since the check above may have left the decoder near the end.
    if (ov_raw_seek(&vf, 0) != 0)
        return -1;
    juce::int64 gezaehlt = 0;
    // Bounds the gaps, so a stream made of little else cannot keep the loop busy for long: the
    // 100000th falls through to the break below.
    int luecken = 0;
    while (gezaehlt <= kZaehlGrenze) {
        const long n = ov_read_float(&vf, &pcm, 4096, &strom);
        if (n == OV_HOLE && ++luecken < 100000)
            continue;   // a gap in the stream, decoding goes on after it
        if (n <= 0)
            break;
        gezaehlt += n;
    }
    return gezaehlt;
}

juce::AudioFormatReader* GepruefteFlacFormat::createReaderFor(juce::InputStream* quelle, bool quelleLoeschenBeiFehler)
{
    return geprueft<juce::FlacAudioFormat>(*this, quelle, quelleLoeschenBeiFehler, flacFrames);
}

juce::AudioFormatReader* GepruefteOggFormat::createReaderFor(juce::InputStream* quelle, bool quelleLoeschenBeiFehler)
{
    return geprueft<juce::OggVorbisAudioFormat>(*this, quelle, quelleLoeschenBeiFehler, oggFrames);
}

} // namespace qivvst
