/*
 * Builds the support folder's path, turns floats into hex text and back, and fills a GeladeneDatei
 * with sound at 48000 Hz. laden and eingebaut both work in local vectors, swap them into the
 * members at the end and then call setzePuffer. The view that engines get holds raw pointers into
 * links, rechts and pfad, so it must be set again whenever one of them changes.
 */
#include "Dateien.h"

#include "FfmpegFormat.h"
#include "QivNoticesData.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/stat.h>

namespace qivvst {

namespace {

std::string anwendungsDaten()
{
    // The XDG rule: an absolute $XDG_CONFIG_HOME wins, else ~/.config.
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x != nullptr && x[0] == '/')
        return x;
    if (const char* h = std::getenv("HOME"); h != nullptr && h[0] != '\0')
        return std::string(h) + "/.config";
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getFullPathName().toStdString();
}

// Upper-case digits give -1 as well: the text form is exactly what hexAus writes.
int hexWert(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

std::string supportOrdner()
{
    std::string basis = anwendungsDaten();
    // Trailing slashes go, so "/home/u/.config//" ends as "/home/u/.config/QIV". The size test
    // keeps a lone "/" from becoming empty.
    while (basis.size() > 1 && basis.back() == '/')
        basis.pop_back();
    return basis + "/QIV";
}

std::string hexAus(std::vector<float> const& werte)
{
    static const char ziffern[] = "0123456789abcdef";
    std::string r(werte.size() * 8, '0');
    for (size_t i = 0; i < werte.size(); ++i) {
        uint32_t b;
        // Copying the bytes gives the bit pattern without rounding: 1.0f is 0x3f800000 and becomes
        // "3f800000". The shift runs from 28 down to 0, so the top four bits come first whatever
        // the machine's byte order.
        std::memcpy(&b, &werte[i], 4);
        for (int k = 0; k < 8; ++k)
            r[i * 8 + k] = ziffern[(b >> (28 - 4 * k)) & 0xF];
    }
    return r;
}

bool hexEin(std::string const& text, std::vector<float>& werte)
{
    if (text.size() != werte.size() * 8)
        return false;
    // Check everything first so that a bad digit leaves werte untouched.
    for (char c : text)
        if (hexWert(c) < 0)
            return false;
    for (size_t i = 0; i < werte.size(); ++i) {
        uint32_t b = 0;
        for (int k = 0; k < 8; ++k)
            b = (b << 4) | static_cast<uint32_t>(hexWert(text[i * 8 + k]));
        std::memcpy(&werte[i], &b, 4);
    }
    return true;
}

juce::String thirdPartyNotices()
{
    return juce::String::fromUTF8(QivNoticesData::ThirdPartyNotices_txt, QivNoticesData::ThirdPartyNotices_txtSize);
}

// Call this after links, rechts and pfad have their final content, because it stores their
// addresses. Mono sound gets the left pointer for both sides, so the right one can be read without
// a test. laden passes the rate from the file header, which may differ from the 48000 Hz of the
// samples.
void GeladeneDatei::setzePuffer(int kanaele, double rate)
{
    puffer.links = links.data();
    puffer.rechts = (kanaele == 2) ? rechts.data() : links.data();
    puffer.laenge = links.size();
    puffer.kanaele = kanaele;
    puffer.abtastrate = rate;
    puffer.name = pfad.c_str();
}

bool GeladeneDatei::laden(std::string const& p, bool mono)
{
    auto fehlschlag = [this](std::string grund) {
        letzterFehler = std::move(grund);
        return false;
    };
    const juce::String jpfad = juce::String::fromUTF8(p.c_str(), static_cast<int>(p.size()));
    if (p.empty() || !juce::File::isAbsolutePath(jpfad))
        return fehlschlag("not an absolute path");
    const juce::File datei(jpfad);
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file is accepted. Its size is used again
    // below to cap the frame count.
    if (::stat(p.c_str(), &st) != 0 || !datei.existsAsFile())
        return fehlschlag("file not found");
    if (!S_ISREG(st.st_mode))
        return fehlschlag("not a regular file");   // a pipe or device would block or never end

    try {
        juce::AudioFormatManager formate;
        registriereFormate(formate);
        std::unique_ptr<juce::AudioFormatReader> leser(formate.createReaderFor(datei));
        if (leser == nullptr)
            return fehlschlag("not a readable audio file");
        const double rate = leser->sampleRate;
        if (!std::isfinite(rate) || rate < kMinRate || rate > kMaxRate)
            return fehlschlag("unusable sample rate in the file header");
        int64_t n = leser->lengthInSamples;
        // A damaged or unfinished uncompressed file may claim more frames than it holds;
        // take what is there instead of reading (and allocating) silence.
        const juce::String art = leser->getFormatName();
        // 24-bit stereo gives 2 * 24 / 8 = 6. A result of 0 skips the cap and so avoids a division
        // by zero.
        const int64_t bytesJeFrame = static_cast<int64_t>(leser->numChannels) * leser->bitsPerSample / 8;
        if ((art == "WAV file" || art == "AIFF file") && bytesJeFrame > 0)
            n = std::min<int64_t>(n, static_cast<int64_t>(st.st_size) / bytesJeFrame);
        if (n < 1 || n > kMaxFrames)
            return fehlschlag(n < 1 ? "the file holds no audio" : "the file is too long");
        if (leser->numChannels < 1)
            return fehlschlag("the file has no channels");
        const int kanaele = leser->numChannels == 1 ? 1 : 2;

        const double verhaeltnis = rate / kZielRate;
        // Rates within a millionth of 48000 Hz, such as 48000.04, pass through without conversion.
        const bool wandeln = std::abs(verhaeltnis - 1.0) > 0.000001;
        // Rounded up so that a partial last frame is kept: 96001 frames at 96000 Hz give 48001.
        // Low rates grow the sound, 48-fold at 1000 Hz, so m is held to the same limit as n; both
        // then fit the int casts below.
        const int64_t m = wandeln ? static_cast<int64_t>(std::ceil(static_cast<double>(n) / verhaeltnis)) : n;
        if (m < 1 || m > kMaxFrames)
            return fehlschlag("the file is too long");

        // Only the first two reader channels are read, in pieces, straight into the vectors.
        std::vector<float> l(static_cast<size_t>(n)), r(static_cast<size_t>(n));
        constexpr int kStueck = 1 << 16;
        for (int64_t pos = 0; pos < n; pos += kStueck) {
            const int anzahl = static_cast<int>(std::min<int64_t>(kStueck, n - pos));
            float* ziele[2] = {l.data() + pos, r.data() + pos};
            juce::AudioBuffer<float> stueck(ziele, 2, anzahl);
            leser->read(&stueck, 0, anzahl, pos, true, true);
        }
        // With both sides equal, the mix below leaves a one-channel file unchanged.
        if (kanaele == 1)
            r = l;
        // Mixing before the conversion means just one channel has to be converted.
        if (mono)
            for (size_t i = 0; i < l.size(); ++i)
                l[i] = (l[i] + r[i]) * 0.5f;

        if (wandeln) {
            // Past the end of the source the interpolator is fed zeros, never foreign memory.
            auto umrechnen = [&](const std::vector<float>& ein) {
                std::vector<float> aus(static_cast<size_t>(m));
                // A new interpolator for each call, since it keeps history and the left channel's
                // end would otherwise run into the right one's start.
                juce::WindowedSincInterpolator interp; // GenericInterpolator<WindowedSincTraits, 200>
                interp.process(verhaeltnis, ein.data(), aus.data(), static_cast<int>(m), static_cast<int>(n), 0);
                return aus;
            };
            l = umrechnen(l);
            r = mono ? std::vector<float>() : umrechnen(r);
        }
        if (mono)
            r.clear();

        links.swap(l);
        rechts.swap(r);
        // Must precede setzePuffer, which takes the address of this text.
        pfad = p;
        setzePuffer(mono ? 1 : kanaele, rate);
        letzterFehler.clear();
        return true;
    } catch (const std::bad_alloc&) {
        return fehlschlag("out of memory");
    }
}

void GeladeneDatei::eingebaut()
{
    constexpr int kLaenge = 288000;
    std::vector<float> t(kLaenge, 0.0f);
    constexpr double zweiPi = 6.283185307179586476925286766559;
    // Twelve partials, slightly stretched: the tenth lies at 1100 * 1.007 = 1107.7 Hz instead of
    // 1100. Each one swells between 0.2 and 1.0 of its amplitude a, at its own slow rate w.
    for (int k = 1; k <= 12; ++k) {
        const double a = 0.5 / (0.9 * k + 0.1);
        const double f = 110.0 * k * (1.0 + 0.0007 * k);
        const double w = 0.05 * k + 0.15;
        for (int n = 0; n < kLaenge; ++n) {
            const double zeit = n / 48000.0;
            t[n] += static_cast<float>(a * (0.6 + 0.4 * std::sin(zweiPi * w * zeit + k)) * std::sin(zweiPi * f * zeit));
        }
    }
    // A fixed seed and wrapping 32-bit arithmetic give the same noise on each run. The top 24 bits
    // are mapped to -1 up to just below 1, then scaled to 0.05.
    uint32_t s = 12345;
    for (int n = 0; n < kLaenge; ++n) {
        s = 1664525u * s + 1013904223u;
        t[n] += (static_cast<float>(s >> 8) * (1.0f / 8388608.0f) - 1.0f) * 0.05f;
    }
    float spitze = 0.0f;
    for (float v : t)
        spitze = std::max(spitze, std::abs(v));
    if (spitze > 0.0f) {
        const float g = 0.7f / spitze;
        for (float& v : t)
            v *= g;
    }
    links.swap(t);
    rechts.clear();
    // Not an absolute path, so laden would refuse this name if it were passed back.
    pfad = "(eingebaut)";
    setzePuffer(1, kZielRate);
    letzterFehler.clear();
}

} // namespace qivvst
