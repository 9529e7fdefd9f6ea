/*
 * Runs the audio analysis scripts inside JavaScriptCore and serves them module texts, data tables,
 * file sizes and decoded audio. Constructing a Kontext creates the script group, installs the
 * natives, evaluates the prelude and keeps the function it leaves behind; analysiere then passes a
 * path in and copies a fixed-length byte record out. The natives and the time-limit check reach
 * their Kontext through one thread-local pointer, which must be set before script code runs on
 * that thread. A native reports failure as a script exception, which the Kontext methods turn into
 * false plus an error text.
 */
#include "SampleScan.h"

#include "Einb.h"
#include "FfmpegFormat.h"
#include "JsZeitlimit.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/stat.h>

namespace qivvst::ohr {

namespace {

// The context whose script runs on this thread. The callbacks below receive no Kontext from
// JavaScriptCore, so the constructor and rufe set this before entering a script.
thread_local Kontext* tAktuell = nullptr;

// Converts a script value to UTF-8. The conversion can itself throw, for example in an object's
// toString; that exception is dropped and the result is empty.
std::string textVon(JSContextRef ctx, JSValueRef v)
{
    JSStringRef s = JSValueToStringCopy(ctx, v, nullptr);
    if (s == nullptr)
        return {};
    std::string r(JSStringGetMaximumUTF8CStringSize(s), '\0');
    // The reported byte count includes the closing zero, so "ab" gives 3 and the string is cut to
    // 2.
    r.resize(JSStringGetUTF8CString(s, r.data(), r.size()) - 1);
    JSStringRelease(s);
    return r;
}

// The C string ends at the first zero byte, so text after an embedded zero is lost. The string
// reference is released here because the script value keeps the contents itself.
JSValueRef textWert(JSContextRef ctx, const std::string& t)
{
    JSStringRef s = JSStringCreateWithUTF8CString(t.c_str());
    JSValueRef v = JSValueMakeString(ctx, s);
    JSStringRelease(s);
    return v;
}

void setze(JSContextRef ctx, JSObjectRef o, const char* name, JSValueRef v)
{
    JSStringRef n = JSStringCreateWithUTF8CString(name);
    JSObjectSetProperty(ctx, o, n, v, kJSPropertyAttributeNone, nullptr);
    JSStringRelease(n);
}

// An Error's message, any other thrown value as text.
std::string ausnahmeText(JSContextRef ctx, JSValueRef e)
{
    // Only a string "message" is taken; an object without one falls through to the plain text
    // conversion.
    if (JSValueIsObject(ctx, e)) {
        JSObjectRef o = JSValueToObject(ctx, e, nullptr);
        JSStringRef n = JSStringCreateWithUTF8CString("message");
        JSValueRef m = JSObjectGetProperty(ctx, o, n, nullptr);
        JSStringRelease(n);
        if (m != nullptr && JSValueIsString(ctx, m))
            return textVon(ctx, m);
    }
    return textVon(ctx, e);
}

// Raises a script Error from a native. The caller must return at once with this value, which the
// engine ignores because the exception is set.
JSValueRef wirf(JSContextRef ctx, JSValueRef* ausnahme, const std::string& text)
{
    JSValueRef m = textWert(ctx, text);
    *ausnahme = JSObjectMakeError(ctx, 1, &m, nullptr);
    return JSValueMakeUndefined(ctx);
}

// "a/b.bin" gives "b.bin", a name without a slash stays whole, and a path ending in a slash gives
// an empty string.
std::string letzterTeil(const std::string& p)
{
    const auto i = p.find_last_of('/');
    return i == std::string::npos ? p : p.substr(i + 1);
}

// The first entry with the name wins. The result points into the table, so it is valid only as
// long as the table is; null means not found.
const Eingebettet* finde(const std::vector<Eingebettet>& liste, const std::string& name)
{
    for (const auto& e : liste)
        if (name == e.name)
            return &e;
    return nullptr;
}

// Returning true ends the running script. That happens on a raised cancel flag, after
// kHoechstSekunden since lauf.start, or when no context is set; a null flag means only the clock
// counts.
bool zeitUm(JSContextRef, void*)
{
    Kontext* k = tAktuell;
    if (k == nullptr)
        return true;
    if (k->lauf.abbruch != nullptr && k->lauf.abbruch->load(std::memory_order_relaxed))
        return true;
    const double vergangen =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - k->lauf.start).count();
    if (vergangen > kHoechstSekunden)
        return true;
    // Arm the next check explicitly: not every library version re-arms a
    // limit whose callback let the script go on.
    JSContextGroupSetExecutionTimeLimit(k->lauf.gruppe, kPruefSekunden, zeitUm, nullptr);
    return false;
}

JSValueRef nQuelle(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[],
                   JSValueRef* ausnahme)
{
    Kontext* k = tAktuell;
    if (argc < 1 || k == nullptr)
        return wirf(ctx, ausnahme, "quelle: Name fehlt");
    const std::string name = textVon(ctx, argv[0]);
    const Eingebettet* e = finde(k->tabelle->module, name);
    if (e == nullptr)
        return wirf(ctx, ausnahme, "unbekanntes Modul: " + name);
    // The embedded bytes come with a length, so the detour through std::string supplies the
    // closing zero that the C string call needs.
    JSStringRef s = JSStringCreateWithUTF8CString(std::string(e->daten, e->groesse).c_str());
    JSValueRef v = JSValueMakeString(ctx, s);
    JSStringRelease(s);
    return v;
}

// Deallocator for buffers handed to the engine without copying. It pairs with malloc, so memory
// from new must never be passed along with it.
void freigeben(void* bytes, void*)
{
    std::free(bytes);
}

JSValueRef nLese(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[],
                 JSValueRef* ausnahme)
{
    Kontext* k = tAktuell;
    if (argc < 1 || k == nullptr)
        return wirf(ctx, ausnahme, "lese: Pfad fehlt");
    // Only the last path part counts, so scripts may ask with any directory in front.
    const std::string name = letzterTeil(textVon(ctx, argv[0]));
    const Eingebettet* e = finde(k->tabelle->tabellen, name);
    if (e == nullptr)
        return wirf(ctx, ausnahme, "Datei nicht eingebettet: " + name);
    // A repeated request returns the same buffer, so changes a script made to a table are still
    // there the next time it is read in this context.
    if (auto it = k->kopien.find(name); it != k->kopien.end())
        return it->second;
    // The context's own writable copy: a script's write stays in this context
    // and never touches the read-only embedded bytes.
    void* kopie = std::malloc(std::max<std::size_t>(e->groesse, 1));
    if (kopie == nullptr)
        return wirf(ctx, ausnahme, "out of memory");
    std::memcpy(kopie, e->daten, e->groesse);
    JSObjectRef puffer = JSObjectMakeArrayBufferWithBytesNoCopy(ctx, kopie, e->groesse, freigeben, nullptr, ausnahme);
    if (puffer == nullptr) {
        std::free(kopie);
        return JSValueMakeUndefined(ctx);
    }
    // The garbage collector does not look into the C++ map, so the buffer must be protected while
    // it is listed there; the destructor undoes this.
    JSValueProtect(ctx, puffer);
    k->kopien.emplace(name, puffer);
    return puffer;
}

JSValueRef nGroesse(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[],
                    JSValueRef* ausnahme)
{
    Kontext* k = tAktuell;
    if (argc < 1 || k == nullptr)
        return wirf(ctx, ausnahme, "groesse: Pfad fehlt");
    const std::string pfad = textVon(ctx, argv[0]);
    // An embedded table takes precedence over a file on disk with the same last name; only other
    // paths are looked up in the file system.
    if (const Eingebettet* e = finde(k->tabelle->tabellen, letzterTeil(pfad)))
        return JSValueMakeNumber(ctx, static_cast<double>(e->groesse));
    struct stat st {};
    if (::stat(pfad.c_str(), &st) != 0)
        return wirf(ctx, ausnahme, "ENOENT: " + pfad);
    return JSValueMakeNumber(ctx, static_cast<double>(st.st_size));
}

// start and anzahl give the range to decode, in frames. frames is the length reported to the
// script and can exceed anzahl when only the middle minute is read.
struct Fenster {
    int64_t start = 0;
    int64_t anzahl = 0;
    int64_t frames = 0;
};

// The window "readAudio" reads: below one second the middle minute, with the
// whole length reported; otherwise the first m seconds.
Fenster fenster(double maxSek, double rate, int64_t total)
{
    Fenster f;
    // Fractions are cut, so 2.9 means 2 seconds. NaN and infinity become 0 and, like negative
    // values, select the middle minute.
    const double m = std::isfinite(maxSek) ? std::trunc(maxSek) : 0.0;
    if (m < 1.0) {
        // At 44100 Hz a minute is 2646000 frames; with 10000000 in total, reading starts at
        // 3677000. A shorter file is read whole from 0.
        const int64_t minute = static_cast<int64_t>(std::floor(60.0 * rate));
        f.anzahl = std::min(minute, total);
        f.start = minute < total ? (total - minute) / 2 : 0;
        f.frames = total;
    } else {
        const double w = std::floor(m * rate);
        // Compared as double before the cast, so a huge number of seconds yields the whole file
        // instead of overflowing the integer.
        f.anzahl = w >= static_cast<double>(total) ? total : static_cast<int64_t>(w);
        f.frames = f.anzahl;
    }
    return f;
}

// Decodes the chosen window to mono doubles and returns an object with the rate, channel count,
// reported and total frames, and the samples.
JSValueRef nReadAudio(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[],
                      JSValueRef* ausnahme)
{
    Kontext* k = tAktuell;
    if (argc < 2 || k == nullptr)
        return wirf(ctx, ausnahme, "readAudio: falscher Aufruf");
    const std::string pfad = textVon(ctx, argv[0]);
    const double maxSek = JSValueToNumber(ctx, argv[1], nullptr);
    const juce::String jpfad = juce::String::fromUTF8(pfad.c_str(), static_cast<int>(pfad.size()));
    struct stat st {};
    // Only regular files: a pipe or device would block the worker.
    if (pfad.empty() || !juce::File::isAbsolutePath(jpfad) || ::stat(pfad.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return wirf(ctx, ausnahme, "unsupported or unreadable format");
    // Large files can make the allocations below throw, and a C++ exception must not pass through
    // the engine's C frames, so bad_alloc becomes a script error.
    try {
        std::unique_ptr<juce::AudioFormatReader> leser(k->lauf.formate->createReaderFor(juce::File(jpfad)));
        if (leser == nullptr)
            return wirf(ctx, ausnahme, "unsupported or unreadable format");
        const double rate = leser->sampleRate;
        const int kanaele = static_cast<int>(leser->numChannels);
        int64_t total = leser->lengthInSamples;
        // An unfinished uncompressed file may claim more frames than it holds.
        const juce::String art = leser->getFormatName();
        const int64_t bytesJeFrame = static_cast<int64_t>(leser->numChannels) * leser->bitsPerSample / 8;
        // The file size bounds the frame count: 16-bit stereo takes 4 bytes per frame, so a
        // 1000000-byte file counts as at most 250000 frames. Compressed formats are left out,
        // since their size says nothing about their length.
        if ((art == "WAV file" || art == "AIFF file") && bytesJeFrame > 0)
            total = std::min<int64_t>(total, static_cast<int64_t>(st.st_size) / bytesJeFrame);
        if (kanaele < 1 || total < 1 || !std::isfinite(rate) || rate < kMinRate || rate > kMaxRate)
            return wirf(ctx, ausnahme, "no audio frames");
        const Fenster f = fenster(maxSek, rate, total);
        if (f.anzahl < 1)
            return wirf(ctx, ausnahme, "no audio frames");

        // Taken from malloc because the script array later frees it through freigeben. It starts
        // uninitialised; the loop fills every frame before the array is made.
        auto* mono = static_cast<double*>(std::malloc(sizeof(double) * static_cast<size_t>(f.anzahl)));
        if (mono == nullptr)
            return wirf(ctx, ausnahme, "out of memory");
        // Frees the samples on each early return until ownership passes to the array.
        std::unique_ptr<double, decltype(&std::free)> halter(mono, &std::free);
        std::vector<float> block(static_cast<size_t>(kanaele) * kLeseBlock);
        std::vector<float*> zeiger(static_cast<size_t>(kanaele));
        // Channels lie one after another in the block, channel c starting at c * kLeseBlock.
        for (int c = 0; c < kanaele; ++c)
            zeiger[static_cast<size_t>(c)] = block.data() + static_cast<size_t>(c) * kLeseBlock;
        // Mono is the mean of the channels, so full-scale input on all of them does not grow
        // beyond full scale.
        const double teil = 1.0 / kanaele;
        for (int64_t pos = 0; pos < f.anzahl; pos += kLeseBlock) {
            const int n = static_cast<int>(std::min<int64_t>(kLeseBlock, f.anzahl - pos));
            if (!leser->read(zeiger.data(), kanaele, f.start + pos, n))
                return wirf(ctx, ausnahme, "read failed");
            for (int i = 0; i < n; ++i) {
                double s = 0.0;
                for (int c = 0; c < kanaele; ++c)
                    s += zeiger[static_cast<size_t>(c)][i];
                mono[pos + i] = s * teil;
            }
            // The time-limit callback does not interrupt native code, so a long decode has to look
            // at the cancel flag itself.
            if (k->lauf.abbruch != nullptr && k->lauf.abbruch->load(std::memory_order_relaxed))
                return wirf(ctx, ausnahme, "abgebrochen");
        }
        JSObjectRef arr = JSObjectMakeTypedArrayWithBytesNoCopy(ctx, kJSTypedArrayTypeFloat64Array, mono,
                                                                sizeof(double) * static_cast<size_t>(f.anzahl),
                                                                freigeben, nullptr, ausnahme);
        if (arr == nullptr)
            return JSValueMakeUndefined(ctx);
        halter.release(); // the array owns it now
        JSObjectRef o = JSObjectMake(ctx, nullptr, nullptr);
        setze(ctx, o, "sr", JSValueMakeNumber(ctx, rate));
        setze(ctx, o, "ch", JSValueMakeNumber(ctx, kanaele));
        setze(ctx, o, "frames", JSValueMakeNumber(ctx, static_cast<double>(f.frames)));
        setze(ctx, o, "total", JSValueMakeNumber(ctx, static_cast<double>(total)));
        setze(ctx, o, "mono", arr);
        return o;
    } catch (const std::bad_alloc&) {
        return wirf(ctx, ausnahme, "out of memory");
    }
}

Eingebettet text(const char* name, const char* daten, std::size_t groesse)
{
    return Eingebettet{name, daten, groesse};
}

} // namespace

// Built on first use; the static local makes that safe across threads and keeps the reference
// valid for contexts that store its address.
const Modultabelle& eingebauteTabelle()
{
    using namespace qivtarn::einb;
    static const Modultabelle t{
        text("ohr-vorspann", ohr_vorspann_js, ohr_vorspann_js_len),
        {text("analyse_kern.js", analyse_kern_js, analyse_kern_js_len),
         text("ml_kern.js", ml_kern_js, ml_kern_js_len),
         text("qiv_audio.js", qiv_audio_js, qiv_audio_js_len),
         text("qiv_fft.js", qiv_fft_js, qiv_fft_js_len)},
        {text("tonart_cqt.bin", tonart_cqt_bin, tonart_cqt_bin_len),
         text("tonart_modell.bin", tonart_modell_bin, tonart_modell_bin_len)}};
    return t;
}

Kontext::Kontext(const std::atomic<bool>* abbruch, const Modultabelle* t)
    : tabelle(t != nullptr ? t : &eingebauteTabelle())
{
    lauf.abbruch = abbruch;
    lauf.formate = std::make_unique<juce::AudioFormatManager>();
    registriereFormate(*lauf.formate);
    lauf.gruppe = JSContextGroupCreate();
    lauf.global = JSGlobalContextCreateInGroup(lauf.gruppe, nullptr);
    JSContextGroupSetExecutionTimeLimit(lauf.gruppe, kPruefSekunden, zeitUm, nullptr);
    // Must come before the prelude is evaluated, because the prelude may call natives and the time
    // check would end it without a current context.
    tAktuell = this;

    JSContextRef ctx = lauf.global;
    JSObjectRef nat = JSObjectMake(ctx, nullptr, nullptr);
    struct Nativ {
        const char* name;
        JSObjectCallAsFunctionCallback fn;
    };
    for (const Nativ& n : {Nativ{"quelle", nQuelle}, Nativ{"lese", nLese}, Nativ{"groesse", nGroesse},
                           Nativ{"readAudio", nReadAudio}}) {
        JSStringRef s = JSStringCreateWithUTF8CString(n.name);
        JSObjectSetProperty(ctx, nat, s, JSObjectMakeFunctionWithCallback(ctx, s, n.fn), kJSPropertyAttributeNone,
                            nullptr);
        JSStringRelease(s);
    }
    setze(ctx, JSContextGetGlobalObject(ctx), "__nat", nat);

    // The prelude runs under the same time limit as a call, so the clock has to start before it is
    // evaluated.
    lauf.start = std::chrono::steady_clock::now();
    const std::string vorspann(tabelle->vorspann.daten, tabelle->vorspann.groesse);
    JSStringRef code = JSStringCreateWithUTF8CString(vorspann.c_str());
    JSStringRef quelle = JSStringCreateWithUTF8CString("ohr-vorspann");
    JSValueRef ausnahme = nullptr;
    JSEvaluateScript(ctx, code, nullptr, quelle, 1, &ausnahme);
    JSStringRelease(code);
    JSStringRelease(quelle);
    // On failure analysiereFn stays null and the constructor still finishes; analysiere then
    // returns this text for each file.
    if (ausnahme != nullptr) {
        lauf.fehler = ausnahmeText(ctx, ausnahme);
        if (lauf.fehler.empty())
            lauf.fehler = "Vorspann fehlgeschlagen";
        return;
    }
    JSStringRef n = JSStringCreateWithUTF8CString("__analysiere");
    JSValueRef f = JSObjectGetProperty(ctx, JSContextGetGlobalObject(ctx), n, nullptr);
    JSStringRelease(n);
    if (f == nullptr || !JSValueIsObject(ctx, f)) {
        lauf.fehler = "Analysefunktion fehlt";
        return;
    }
    lauf.analysiereFn = JSValueToObject(ctx, f, nullptr);
    // Held only by a C++ member, which the collector does not see, so it needs protection until
    // the destructor.
    JSValueProtect(ctx, lauf.analysiereFn);
}

// Protected values are let go before the context and group that own them.
Kontext::~Kontext()
{
    Kontext* vorher = tAktuell;
    tAktuell = this; // the deallocators of the last buffers may run now
    for (auto& [name, puffer] : kopien)
        JSValueUnprotect(lauf.global, puffer);
    kopien.clear();
    if (lauf.analysiereFn != nullptr)
        JSValueUnprotect(lauf.global, lauf.analysiereFn);
    JSGlobalContextRelease(lauf.global);
    JSContextGroupRelease(lauf.gruppe);
    // Another context that was current on this thread becomes current again; a pointer to this one
    // would dangle and is cleared.
    tAktuell = vorher == this ? nullptr : vorher;
}

// Common entry for script calls. A null arg calls the function without arguments; on false, fehler
// is never empty.
bool Kontext::rufe(JSObjectRef fn, JSValueRef arg, JSValueRef& ergebnis, std::string& fehler)
{
    // Set on each call because several contexts can live on one thread, and the last one
    // constructed is not necessarily the one called.
    tAktuell = this;
    // Each call gets the full time allowance, whatever the prelude or earlier calls used.
    lauf.start = std::chrono::steady_clock::now();
    JSValueRef ausnahme = nullptr;
    ergebnis = JSObjectCallAsFunction(lauf.global, fn, nullptr, arg != nullptr ? 1 : 0, &arg, &ausnahme);
    if (ausnahme != nullptr || ergebnis == nullptr) {
        fehler = ausnahme != nullptr ? ausnahmeText(lauf.global, ausnahme) : std::string("Skriptfehler");
        if (fehler.empty())
            fehler = "Skriptfehler";
        return false;
    }
    return true;
}

bool Kontext::analysiere(const std::string& pfad, std::vector<uint8_t>& satz, std::string& fehlerText)
{
    if (lauf.analysiereFn == nullptr) {
        fehlerText = lauf.fehler.empty() ? std::string("Analysefunktion fehlt") : lauf.fehler;
        return false;
    }
    JSContextRef ctx = lauf.global;
    JSValueRef ergebnis = nullptr;
    if (!rufe(lauf.analysiereFn, textWert(ctx, pfad), ergebnis, fehlerText))
        return false;
    // Values that are not typed arrays, such as undefined, report a different type and end here
    // too. satz is left untouched on every failure path.
    if (JSValueGetTypedArrayType(ctx, ergebnis, nullptr) != kJSTypedArrayTypeUint8Array) {
        fehlerText = "keine Antwort";
        return false;
    }
    JSObjectRef a = JSValueToObject(ctx, ergebnis, nullptr);
    const size_t laenge = JSObjectGetTypedArrayByteLength(ctx, a, nullptr);
    if (laenge != static_cast<size_t>(kSatzLaenge)) {
        fehlerText = "falsche Satzlaenge";
        return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(JSObjectGetTypedArrayBytesPtr(ctx, a, nullptr));
    if (bytes == nullptr) {
        fehlerText = "keine Antwort";
        return false;
    }
    // The pointer refers to the start of the backing buffer, while the returned array may be a
    // view further in; at offset 100 the record begins at byte 100.
    bytes += JSObjectGetTypedArrayByteOffset(ctx, a, nullptr);
    // Copied at once, since the script memory may be collected after later calls.
    satz.assign(bytes, bytes + kSatzLaenge);
    return true;
}

// The text becomes a function body, so it needs a return to yield something: "return 1 + 2" gives
// "3", plain "1 + 2" gives "undefined". It does not depend on analysiereFn, so it can run even
// after a failed prelude.
bool Kontext::auswerten(const std::string& text, std::string& ergebnis)
{
    JSContextRef ctx = lauf.global;
    JSStringRef code = JSStringCreateWithUTF8CString(text.c_str());
    JSObjectRef fn = JSObjectMakeFunction(ctx, nullptr, 0, nullptr, code, nullptr, 1, nullptr);
    JSStringRelease(code);
    if (fn == nullptr) {
        ergebnis = "Syntaxfehler";
        return false;
    }
    JSValueRef r = nullptr;
    if (!rufe(fn, nullptr, r, ergebnis))
        return false;
    ergebnis = textVon(ctx, r);
    return true;
}

// Asks a fresh format manager filled by the same registration the contexts use, so the answer
// matches what readAudio can open.
bool Scanner::oggLesbar()
{
    juce::AudioFormatManager formate;
    registriereFormate(formate);
    return formate.findFormatForFileExtension("ogg") != nullptr;
}

// Evaluates the prelude anew for each file. Without a cancel flag only the time limit can stop it
// early.
bool Scanner::analysiereDatei(const std::string& pfad, std::vector<uint8_t>& satz, std::string& fehler)
{
    Kontext k(nullptr);
    if (!k.fehler().empty()) {
        fehler = k.fehler();
        return false;
    }
    return k.analysiere(pfad, satz, fehler);
}

} // namespace qivvst::ohr
