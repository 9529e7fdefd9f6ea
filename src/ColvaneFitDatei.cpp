/*
 * Prepares a recording for fitSampleToColvane and keeps the fit as JSON. fitAudioFile streams the
 * file through leseMono for its peak, again for the onset, and a third time for the stretch to
 * fit, which nach48k converts when the rate is not 48 kHz. Writer and reader both take their keys
 * from the first kFitParam rows of a ColvaneKern, so a change to those ids changes the file
 * format. The reader builds a local result and hands it over after the last check.
 */
#include "ColvaneFitDatei.h"

#include "FfmpegFormat.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace qivcolvane {

namespace {

// Written by writeFitPatch and compared as a whole in readFitPatch, so any change here makes
// existing fit files unreadable.
constexpr const char* kFormat = "Qiv Colvane Fit 1";
constexpr int kStueck = 8192;
// Rows from this index up are not stored; readFitPatch gives them their start values.
constexpr int kFitParam = 27;

bool abgebrochen(const FitOptions& o) { return o.cancel && o.cancel->load(); }

// Reads [von, von + anzahl) as mono in chunks; jede(index, wert) returns false to stop early.
template <class Jede>
bool leseMono(juce::AudioFormatReader& leser, juce::int64 von, juce::int64 anzahl, const FitOptions& o, Jede jede)
{
    // Channels past the second are ignored. At least one must exist, which fitAudioFile checks
    // before the first call.
    const int kanaele = std::min<int>(int(leser.numChannels), 2);
    juce::AudioBuffer<float> puffer(kanaele, kStueck);
    for (juce::int64 pos = 0; pos < anzahl;) {
        // Polled once per chunk, so a cancel takes effect within 8192 frames. It gives false,
        // while a stop asked for by jede gives true: callers treat false as a failed pass.
        if (abgebrochen(o)) return false;
        const int n = int(std::min<juce::int64>(kStueck, anzahl - pos));
        if (!leser.read(&puffer, 0, n, von + pos, true, true)) return false;
        const float* a = puffer.getReadPointer(0);
        const float* b = kanaele > 1 ? puffer.getReadPointer(1) : nullptr;
        for (int i = 0; i < n; ++i) {
            float v = b ? (a[i] + b[i]) * 0.5f : a[i];
            // An infinite sample would otherwise become the peak and lift the onset threshold
            // above all finite ones.
            if (!std::isfinite(v)) v = 0.0f;
            if (!jede(pos + i, v)) return true;
        }
        pos += n;
    }
    return true;
}

bool readNumber(const juce::var& v, double lo, double hi, float& out)
{
    if (!(v.isInt() || v.isInt64() || v.isDouble())) return false;
    const double d = double(v);
    // Both limits are inclusive and tested in double, before narrowing to float could round a
    // value across one.
    if (!std::isfinite(d) || d > hi || d < lo) return false;
    out = float(d);
    return true;
}

bool ganz(float v) { return v == std::round(v); }

} // namespace

std::vector<float> nach48k(const std::vector<float>& eingang, double rate)
{
    const double ratio = rate / 48000.0;
    const int laenge = int(eingang.size());
    // W is the wanted length, Z the delay in output samples. From 96 kHz the ratio is 2: 96000
    // input samples give W = 48000 and Z = 50. W + Z samples are made and the first Z dropped, so
    // the end is not cut short by the delay.
    const int W = int(std::ceil(laenge / ratio));
    const int Z = int(std::round(100.0 / ratio));
    std::vector<float> aus(size_t(W + Z));
    juce::WindowedSincInterpolator interp;
    interp.process(ratio, eingang.data(), aus.data(), W + Z, laenge, 0);
    return std::vector<float>(aus.begin() + Z, aus.end());
}

FitResult fitAudioFile(const juce::File& file, const FitOptions& options)
{
    juce::AudioFormatManager formate;
    qivvst::registriereFormate(formate);
    std::unique_ptr<juce::AudioFormatReader> leser(formate.createReaderFor(file));
    if (!leser || leser->numChannels < 1 || leser->lengthInSamples <= 0) return {};
    const double rate = leser->sampleRate;
    // The rates the sample loader takes: from a few samples at 1 Hz the
    // conversion to 48 kHz would make hundreds of millions.
    if (!std::isfinite(rate) || rate < 1000.0 || rate > 768000.0) return {};
    // This also bounds the mono buffer below: at 768000 Hz, 60 seconds are 46080000 frames plus
    // 512.
    if (!std::isfinite(options.maxSeconds) || options.maxSeconds <= 0.0 || options.maxSeconds > 60.0) return {};
    juce::int64 laengeDatei = leser->lengthInSamples;
    // An uncompressed header may promise more frames than the file holds, and
    // past its end the reader gives silence that would be scanned for hours.
    const juce::String& art = leser->getFormatName();
    if ((art == "WAV file" || art == "AIFF file") && leser->bitsPerSample > 0) {
        // Bits are rounded up to whole bytes, so 24-bit stereo takes 6 per frame. The file size
        // includes the header, which makes this an upper bound: 600044 bytes allow 100007 frames.
        const juce::int64 proFrame = juce::int64((leser->bitsPerSample + 7) / 8) * juce::int64(leser->numChannels);
        laengeDatei = std::min(laengeDatei, file.getSize() / std::max<juce::int64>(1, proFrame));
    }
    // Whatever a compressed header claims: ten minutes hold any note to fit.
    laengeDatei = std::min(laengeDatei, juce::int64(rate * 600.0));
    if (laengeDatei <= 0) return {};

    float peak = 0.0f;
    if (!leseMono(*leser, 0, laengeDatei, options, [&](juce::int64, float v) {
            peak = std::max(peak, std::fabs(v));
            return true;
        }))
        return {};
    // Near silence ends here, since a threshold relative to such a peak would find an onset in
    // noise.
    if (peak < 1e-5f) return {};

    juce::int64 onset = laengeDatei;
    // The onset is the first sample at 4 % of the peak or more, 0.02 for a peak of 0.5. The peak
    // sample meets this itself, so the scan ends there at the latest.
    if (!leseMono(*leser, 0, laengeDatei, options, [&](juce::int64 i, float v) {
            if (std::fabs(v) < 0.04f * peak) return true;
            onset = i;
            return false;
        }))
        return {};

    // Keeps 256 frames of lead-in so the attack is not clipped: onset 1000 starts at 744, onset
    // 100 at 0.
    const juce::int64 start = std::max<juce::int64>(0, onset - 256);
    // The 512 extra frames cover that lead-in and leave as many again after maxSeconds; the end of
    // the file may cut this shorter.
    const juce::int64 laenge =
        std::min<juce::int64>(juce::int64(std::ceil(options.maxSeconds * rate)) + 512, laengeDatei - start);
    std::vector<float> mono(size_t(std::max<juce::int64>(0, laenge)));
    if (!leseMono(*leser, start, laenge, options, [&](juce::int64 i, float v) {
            mono[size_t(i)] = v;
            return true;
        }))
        return {};

    if (rate / 48000.0 == 1.0) return fitSampleToColvane(mono.data(), int(mono.size()), options);
    const std::vector<float> umgesetzt = nach48k(mono, rate);
    return fitSampleToColvane(umgesetzt.data(), int(umgesetzt.size()), options);
}

bool writeFitPatch(const juce::File& destination, const juce::File& source, const FitResult& r)
{
    if (!r.ok) return false;
    const ColvaneKern zeilen(false);
    auto* params = new juce::DynamicObject();
    for (int i = 0; i < kFitParam; ++i)
        params->setProperty(zeilen.paramInfo(i).id, double(r.params[size_t(i)]));
    juce::Array<juce::var> db, pin;
    for (int k = 0; k < kPartials; ++k) {
        db.add(double(r.latticeDb[size_t(k)]));
        pin.add(int(r.latticePin[size_t(k)]));
    }
    auto* o = new juce::DynamicObject();
    o->setProperty("format", kFormat);
    o->setProperty("name", source.getFileNameWithoutExtension());
    o->setProperty("source", source.getFileName());
    o->setProperty("detected_f0_hz", double(r.f0Hz));
    o->setProperty("midi_note", int(r.midiNote));
    // The result holds semitones and the file cents: 0.25 becomes 25. readFitPatch divides by 100
    // again.
    o->setProperty("fine_cents", double(r.fineSemis * 100.0f));
    o->setProperty("initial_loss", double(r.initialLoss));
    o->setProperty("final_loss", double(r.finalLoss));
    // The reference-counted var takes over the raw object, so nothing here deletes it.
    o->setProperty("params", juce::var(params));
    o->setProperty("lattice_db", db);
    o->setProperty("lattice_pin", pin);
    const juce::String text = juce::JSON::toString(juce::var(o), false, 15) + "\n";
    return destination.replaceWithText(text, false, false, "\r\n");
}

bool readFitPatch(const juce::File& file, FitResult& result, juce::String& name)
{
    const juce::int64 groesse = file.getSize();
    if (groesse < 1 || groesse > 131072) return false;
    juce::MemoryBlock bytes;
    // The file may change between the size query and the load, so the loaded bytes are measured
    // again.
    if (!file.loadFileAsData(bytes) || bytes.getSize() < 1 || bytes.getSize() > 131072) return false;
    const juce::var wurzel = juce::JSON::parse(bytes.toString());
    // An array also counts as isObject in JUCE: ask for the object itself.
    if (wurzel.getDynamicObject() == nullptr) return false;
    if (wurzel["format"].toString() != kFormat) return false;
    if (!wurzel["name"].isString()) return false;
    const juce::var params = wurzel["params"];
    const juce::var db = wurzel["lattice_db"], pin = wurzel["lattice_pin"];
    juce::DynamicObject* paramObjekt = params.getDynamicObject();
    if (paramObjekt == nullptr || params.isArray() || !db.isArray() || !pin.isArray() || db.size() != kPartials || pin.size() != kPartials)
        return false;

    FitResult neu;
    float fein, note, f0;
    if (!readNumber(wurzel["fine_cents"], -50.0, 50.0, fein)) return false;
    if (!readNumber(wurzel["midi_note"], 0.0, 127.0, note) || !ganz(note)) return false;
    if (!readNumber(wurzel["detected_f0_hz"], 20.0, 5000.0, f0)) return false;
    neu.f0Hz = f0;
    neu.midiNote = int32_t(note);
    // Divided in double from the JSON value; fein serves only the range check.
    neu.fineSemis = float(double(wurzel["fine_cents"]) / 100.0);

    const ColvaneKern zeilen(false);
    // The file's losses and source name are not read back either; those fields keep FitResult's
    // defaults.
    for (int i = kFitParam; i < kAnzahlParam; ++i) neu.params[size_t(i)] = zeilen.paramInfo(i).start;
    for (int i = 0; i < kFitParam; ++i) {
        const qivtarn::ParamInfo& p = zeilen.paramInfo(i);
        const juce::Identifier id(p.id);
        if (!paramObjekt->hasProperty(id)) return false;
        if (!readNumber(params[id], p.min, p.max, neu.params[size_t(i)])) return false;
        if (zeilen.istGanz(i) && !ganz(neu.params[size_t(i)])) return false;
    }
    for (int k = 0; k < kPartials; ++k) {
        float v;
        if (!readNumber(db[k], -18.0, 12.0, neu.latticeDb[size_t(k)])) return false;
        if (!readNumber(pin[k], 0.0, 1.0, v) || !ganz(v)) return false;
        neu.latticePin[size_t(k)] = uint8_t(v);
    }
    name = wurzel["name"].toString();
    neu.ok = true;
    result = std::move(neu);
    return true;
}

} // namespace qivcolvane
