/*
 * Embeds script code in JavaScriptCore: text is converted between UTF-8 and the engine's UTF-16,
 * and global script functions are called by name. Calls go in through laden, auswerten and ruf;
 * calls come back through two native objects whose private data is the owning JsKontext, so
 * aufOutlet and fehlerMelden then run while the script call is still on the stack. The task queue
 * lives in the script as __naechste and __lauf, so a text that defines them must be loaded before
 * tasks can run. Exceptions from evaluated texts and called functions end in fehlerMelden, which
 * counts them.
 */
#include "JsKontext.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "ZahlText.h"

namespace qivtarn {
namespace {

// UTF-8 to UTF-16; malformed bytes become U+FFFD, so any bytes make a string.
void utf16(const char* p, std::size_t n, std::vector<JSChar>& aus)
{
    aus.clear();
    aus.reserve(n);
    std::size_t i = 0;
    while (i < n) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (c < 0x80) {
            aus.push_back(c);
            ++i;
            continue;
        }
        std::size_t laenge = 0;
        uint32_t cp = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            laenge = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            laenge = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            laenge = 4;
            cp = c & 0x07;
        }
        // The length test comes first, so a sequence cut off at the end is refused before its
        // missing bytes are read. Each following byte adds six bits: E2 82 AC gives 2, then 0x82,
        // then 0x20AC.
        bool gut = laenge > 0 && i + laenge <= n;
        for (std::size_t k = 1; gut && k < laenge; ++k) {
            const auto d = static_cast<unsigned char>(p[i + k]);
            gut = (d & 0xC0) == 0x80;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Well-formed bit patterns can still be invalid: a three-byte form below 0x800 is
        // overlong, ED A0 80 would yield the surrogate 0xD800, and four bytes must land between
        // 0x10000 and 0x10FFFF. Overlong two-byte forms need no test because the lead bytes C0 and
        // C1 are not accepted above.
        if (gut)
            gut = !(laenge == 3 && cp < 0x800) && !(cp >= 0xD800 && cp <= 0xDFFF)
                  && !(laenge == 4 && (cp < 0x10000 || cp > 0x10FFFF));
        if (!gut) {
            // One byte is replaced and the scan resumes at the next, so E2 82 followed by 'A'
            // becomes two U+FFFD and then the 'A'; the valid character after a broken sequence is
            // not swallowed.
            aus.push_back(0xFFFD);
            ++i;
            continue;
        }
        // Code points beyond 16 bits become a surrogate pair: 0x1F600 less 0x10000 is 0xF600,
        // whose upper bits 0x3D give D83D and whose lower ten bits 0x200 give DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            aus.push_back(static_cast<JSChar>(0xD800 + (cp >> 10)));
            aus.push_back(static_cast<JSChar>(0xDC00 + (cp & 0x3FF)));
        } else {
            aus.push_back(static_cast<JSChar>(cp));
        }
        i += laenge;
    }
}

// Reads p[n] when the n bytes are plain ASCII, so the caller must own one byte past the length;
// texts without that byte go through macheStringKopie. The returned string belongs to the caller,
// who releases it.
JSStringRef macheString(const char* p, std::size_t n)
{
    bool ascii = true;
    for (std::size_t i = 0; i < n && ascii; ++i)
        ascii = static_cast<unsigned char>(p[i]) < 0x80 && p[i] != 0;
    // The direct route stops at the first NUL, so a NUL inside the text counts as not ASCII above
    // and sends the text through utf16, which keeps it.
    if (ascii && p[n] == 0)
        return JSStringCreateWithUTF8CString(p);
    std::vector<JSChar> zeichen;
    utf16(p, n, zeichen);
    return JSStringCreateWithCharacters(zeichen.data(), zeichen.size());
}

// For texts that need not end in NUL.
JSStringRef macheStringKopie(const char* p, std::size_t n)
{
    std::vector<JSChar> zeichen;
    utf16(p, n, zeichen);
    return JSStringCreateWithCharacters(zeichen.data(), zeichen.size());
}

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string utf8(JSStringRef s)
{
    const std::size_t n = JSStringGetLength(s);
    const JSChar* c = JSStringGetCharactersPtr(s);
    std::string aus;
    aus.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        uint32_t u = c[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && c[i + 1] >= 0xDC00 && c[i + 1] <= 0xDFFF) {
            u = 0x10000 + ((u - 0xD800) << 10) + (c[i + 1] - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            u = 0xFFFD;
        }
        if (u < 0x80) {
            aus += static_cast<char>(u);
        } else if (u < 0x800) {
            aus += static_cast<char>(0xC0 | (u >> 6));
            aus += static_cast<char>(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            aus += static_cast<char>(0xE0 | (u >> 12));
            aus += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            aus += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            aus += static_cast<char>(0xF0 | (u >> 18));
            aus += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
            aus += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            aus += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return aus;
}

// Truncation toward zero; NaN and values beyond int give the fallback
// (a plain cast would be undefined there).
int ganzzahl(double d, int sonst)
{
    // The open bounds lie one outside the int range, so -2147483648.5 still passes and truncates
    // to the smallest int. Written as a negated condition because comparisons with NaN are false,
    // which leads NaN to the fallback as well.
    if (!(d > -2147483649.0 && d < 2147483648.0))
        return sonst;
    return static_cast<int>(d);
}

JsKontext* kontextVon(JSObjectRef fn)
{
    return static_cast<JsKontext*>(JSObjectGetPrivate(fn));
}

// Drops the first value, which is the outlet number: outlet(3, "a", 5) gives the list "a", 5.
// Values that are not numbers, such as booleans or objects, arrive as their text.
std::vector<JsWert> liste(JSContextRef ctx, std::size_t anzahl, const JSValueRef* werte)
{
    std::vector<JsWert> l;
    l.reserve(anzahl > 1 ? anzahl - 1 : 0);
    for (std::size_t i = 1; i < anzahl; ++i) {
        if (JSValueIsNumber(ctx, werte[i]))
            l.emplace_back(JSValueToNumber(ctx, werte[i], nullptr));
        else
            l.emplace_back(wertText(ctx, werte[i]));
    }
    return l;
}

} // namespace

JSStringRef skriptText(const char* text, std::size_t laenge)
{
    return macheString(text, laenge);
}

std::string JsWert::text() const
{
    if (!istZahl)
        return wort;
    if (std::isnan(zahl))
        return "NaN";
    if (std::isinf(zahl))
        return zahl > 0 ? "Infinity" : "-Infinity";
    char puffer[40];
    // Whole numbers are printed in full, where the loop below would turn 100000 into 1e+05.
    // Negative zero also comes this way and loses its sign in the cast.
    if (zahl == std::floor(zahl) && std::fabs(zahl) < 1e15) {
        std::snprintf(puffer, sizeof puffer, "%lld", static_cast<long long>(zahl));
        return puffer;
    }
    // Takes the first precision that reads back to the same double: 0.1 stops at one digit, while
    // 0.1 + 0.2 fails at 16 and gets 0.30000000000000004 from the 17 digits below, which are
    // enough for every double.
    for (int genau = 1; genau <= 16; ++genau) {
        qivtarn::formatC(puffer, sizeof puffer, "%.*g", genau, zahl);
        if (qivtarn::strtodC(puffer, nullptr) == zahl)
            return puffer;
    }
    qivtarn::formatC(puffer, sizeof puffer, "%.17g", zahl);
    return puffer;
}

// Converting an object can run its toString in the script. An exception from there is dropped, not
// reported, so fehlerMelden can be given the result without a failure in the conversion reporting
// itself again.
std::string wertText(JSContextRef ctx, JSValueRef wert)
{
    JSValueRef ausnahme = nullptr;
    JSStringRef s = JSValueToStringCopy(ctx, wert, &ausnahme);
    if (s == nullptr)
        return {};
    std::string t = utf8(s);
    JSStringRelease(s);
    return t;
}

// Checks for an object, not for a function. The protection keeps the result alive while C++ memory
// holds it, out of the collector's sight, so the holder must undo it with JSValueUnprotect, as
// ~JsKontext does.
JSObjectRef holeFn(JSContextRef ctx, const char* name)
{
    JSStringRef n = JSStringCreateWithUTF8CString(name);
    JSValueRef ausnahme = nullptr;
    JSValueRef v = JSObjectGetProperty(ctx, JSContextGetGlobalObject(ctx), n, &ausnahme);
    JSStringRelease(n);
    if (ausnahme != nullptr || v == nullptr || !JSValueIsObject(ctx, v))
        return nullptr;
    JSObjectRef o = JSValueToObject(ctx, v, nullptr);
    if (o != nullptr)
        JSValueProtect(ctx, o);
    return o;
}

// The quotes are part of the result: a"b becomes "a\"b". Bytes from 0x80 up pass unchanged, so
// UTF-8 text stays UTF-8, and single quotes are not escaped, which ties the result to
// double-quoted use.
std::string jstr(const std::string& text)
{
    std::string aus = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"': aus += "\\\""; break;
        case '\\': aus += "\\\\"; break;
        case '\n': aus += "\\n"; break;
        case '\r': aus += "\\r"; break;
        case '\t': aus += "\\t"; break;
        default:
            if (c < 0x20) {
                char p[8];
                std::snprintf(p, sizeof p, "\\u%04x", c);
                aus += p;
            } else {
                aus += static_cast<char>(c);
            }
        }
    }
    // Line and paragraph separators end a string literal in older engines.
    for (std::size_t i = 0; (i = aus.find("\xE2\x80", i)) != std::string::npos;) {
        // The separators U+2028 and U+2029 are E2 80 A8 and E2 80 A9. Three bytes are replaced by
        // a six-character escape, hence the step of 6; other characters that begin with E2 80
        // stay, and the search moves past those two bytes.
        if (i + 2 < aus.size() && (aus[i + 2] == '\xA8' || aus[i + 2] == '\xA9')) {
            aus.replace(i, 3, aus[i + 2] == '\xA8' ? "\\u2028" : "\\u2029");
            i += 6;
        } else {
            i += 2;
        }
    }
    return aus + "\"";
}

JSValueRef outletRueck(JSContextRef ctx, JSObjectRef fn, JSObjectRef, std::size_t anzahl,
                       const JSValueRef werte[], JSValueRef*)
{
    JsKontext* k = kontextVon(fn);
    if (k != nullptr && anzahl >= 1)
        k->aufOutlet(anzahl, werte);
    return JSValueMakeUndefined(ctx);
}

JSValueRef postRueck(JSContextRef ctx, JSObjectRef fn, JSObjectRef, std::size_t anzahl,
                     const JSValueRef werte[], JSValueRef*)
{
    JsKontext* k = kontextVon(fn);
    if (k != nullptr && anzahl >= 1)
        k->fehlerMelden(wertText(ctx, werte[0]));
    return JSValueMakeUndefined(ctx);
}

JsKontext::JsKontext(JSContextGroupRef gruppe, int kontextNr_, int busAusgang_, int midiAusgang_)
    : kontextNr(kontextNr_), busAusgang(busAusgang_), midiAusgang(midiAusgang_)
{
    ctx_ = JSGlobalContextCreateInGroup(gruppe, nullptr);
    JSObjectRef global = JSContextGetGlobalObject(ctx_);

    JSClassDefinition def = kJSClassDefinitionEmpty;
    def.className = "QivTarnNativ";
    def.callAsFunction = outletRueck;
    outletKlasse_ = JSClassCreate(&def);
    // The object stores this as a bare pointer, which kontextVon reads back on each call. The
    // JsKontext must therefore stay at its address while the script can call outlet, and copying
    // is deleted.
    JSObjectRef outlet = JSObjectMake(ctx_, outletKlasse_, this);
    JSStringRef n = JSStringCreateWithUTF8CString("outlet");
    JSObjectSetProperty(ctx_, global, n, outlet, kJSPropertyAttributeNone, nullptr);
    JSStringRelease(n);

    JSClassDefinition postDef = kJSClassDefinitionEmpty;
    postDef.className = "QivTarnPost";
    postDef.callAsFunction = postRueck;
    JSClassRef postKlasse = JSClassCreate(&postDef);
    JSObjectRef post = JSObjectMake(ctx_, postKlasse, this);
    // The object holds its own reference to the class, so this one can go at once; the reference
    // to the outlet class is kept until the destructor.
    JSClassRelease(postKlasse);
    n = JSStringCreateWithUTF8CString("__post");
    JSObjectSetProperty(ctx_, global, n, post, kJSPropertyAttributeNone, nullptr);
    JSStringRelease(n);
}

JsKontext::~JsKontext()
{
    // Unprotecting needs a live context, so both cached functions are let go before the context is
    // released.
    if (naechste_ != nullptr)
        JSValueUnprotect(ctx_, naechste_);
    if (lauf_ != nullptr)
        JSValueUnprotect(ctx_, lauf_);
    JSGlobalContextRelease(ctx_);
    JSClassRelease(outletKlasse_);
}

bool JsKontext::laden(const char* text, std::size_t laenge, const char* name)
{
    JSStringRef skript = macheStringKopie(text, laenge);
    JSStringRef quelle = JSStringCreateWithUTF8CString(name ? name : "skript");
    JSValueRef ausnahme = nullptr;
    JSEvaluateScript(ctx_, skript, JSContextGetGlobalObject(ctx_), quelle, 1, &ausnahme);
    JSStringRelease(quelle);
    JSStringRelease(skript);
    if (ausnahme == nullptr)
        return true;
    fehlerMelden(std::string("laden ") + (name ? name : "") + ": " + wertText(ctx_, ausnahme));
    return false;
}

// An empty result can mean an exception or a script value whose text is empty. Callers that must
// tell them apart compare fehlerZahl before and after, as JsSeqMotor::eval does.
std::string JsKontext::auswerten(const char* ausdruck)
{
    JSStringRef skript = macheString(ausdruck, std::strlen(ausdruck));
    JSValueRef ausnahme = nullptr;
    JSValueRef r = JSEvaluateScript(ctx_, skript, nullptr, nullptr, 1, &ausnahme);
    JSStringRelease(skript);
    if (ausnahme != nullptr || r == nullptr) {
        fehlerMelden("auswerten: " + wertText(ctx_, ausnahme));
        return {};
    }
    return wertText(ctx_, r);
}

void JsKontext::setzeZahl(const char* name, double wert)
{
    JSStringRef n = JSStringCreateWithUTF8CString(name);
    JSObjectSetProperty(ctx_, JSContextGetGlobalObject(ctx_), n, JSValueMakeNumber(ctx_, wert),
                        kJSPropertyAttributeNone, nullptr);
    JSStringRelease(n);
}

bool JsKontext::ruf(const char* name, const std::vector<JsWert>& args)
{
    JSObjectRef global = JSContextGetGlobalObject(ctx_);
    // Names may come from a page: bytes that are no UTF-8 must not crash.
    JSStringRef n = macheString(name, std::strlen(name));
    JSValueRef ausnahme = nullptr;
    JSValueRef f = JSObjectGetProperty(ctx_, global, n, &ausnahme);
    JSStringRelease(n);
    // A missing function is a normal case: the same call can be sent to scripts that do not define
    // it, and neither the error count nor the log changes.
    if (ausnahme != nullptr || f == nullptr || !JSValueIsObject(ctx_, f))
        return false;
    JSObjectRef fn = JSValueToObject(ctx_, f, nullptr);
    if (fn == nullptr || !JSObjectIsFunction(ctx_, fn))
        return false;

    // On the stack, where the collector finds them.
    JSValueRef argv[kMaxArgumente];
    // Arguments beyond the array are dropped: with 50 given, the function receives the first 48.
    const std::size_t anzahl = args.size() < kMaxArgumente ? args.size() : kMaxArgumente;
    for (std::size_t i = 0; i < anzahl; ++i) {
        const JsWert& a = args[i];
        if (a.istZahl) {
            argv[i] = JSValueMakeNumber(ctx_, a.zahl);
        } else {
            JSStringRef s = macheString(a.wort.c_str(), a.wort.size());
            argv[i] = JSValueMakeString(ctx_, s);
            JSStringRelease(s);
        }
    }
    JSObjectCallAsFunction(ctx_, fn, global, anzahl, argv, &ausnahme);
    if (ausnahme == nullptr)
        return true;
    fehlerMelden(std::string(name) + ": " + wertText(ctx_, ausnahme));
    return false;
}

double JsKontext::naechsteAufgabe()
{
    // Looked up on first use and then cached, so a later redefinition of the global is not
    // noticed. While the lookup finds nothing it is repeated on the next call, which lets the
    // queue be loaded after construction.
    if (naechste_ == nullptr)
        naechste_ = holeFn(ctx_, "__naechste");
    if (naechste_ == nullptr)
        return -1;
    JSValueRef ausnahme = nullptr;
    JSValueRef r = JSObjectCallAsFunction(ctx_, naechste_, nullptr, 0, nullptr, &ausnahme);
    if (ausnahme == nullptr && r != nullptr) {
        // A result that converts to NaN raises no exception and is returned as it is, so callers
        // must test for it.
        const double m = JSValueToNumber(ctx_, r, &ausnahme);
        if (ausnahme == nullptr)
            return m;
    }
    fehlerMelden("__naechste: " + wertText(ctx_, ausnahme));
    return -1;
}

bool JsKontext::laufeAufgaben(double ms)
{
    if (lauf_ == nullptr)
        lauf_ = holeFn(ctx_, "__lauf");
    if (lauf_ == nullptr)
        return true;
    // The small addition keeps a task due exactly at ms from being left behind by rounding: 600 is
    // passed as 600.000001.
    JSValueRef arg = JSValueMakeNumber(ctx_, ms + 0.000001);
    JSValueRef ausnahme = nullptr;
    JSObjectCallAsFunction(ctx_, lauf_, nullptr, 1, &arg, &ausnahme);
    if (ausnahme == nullptr)
        return true;
    fehlerMelden("__lauf: " + wertText(ctx_, ausnahme));
    return false;
}

void JsKontext::fehlerMelden(const std::string& text)
{
    ++fehlerZahl;
    // The size is tested before appending, so the log can pass the limit by one entry: at 590
    // bytes a text of 200 still goes in and makes 791. Later texts are counted and handed on but
    // not kept.
    if (fehlerLog.size() < kLogGrenze) {
        fehlerLog += text;
        fehlerLog += '\n';
    }
    if (nachFehler)
        nachFehler(text);
}

void JsKontext::aufOutlet(std::size_t anzahl, const JSValueRef* werte)
{
    // A first argument that is no number becomes INT_MIN instead of 0, so it cannot be taken for
    // the MIDI or editor outlet 0.
    const int n = ganzzahl(JSValueToNumber(ctx_, werte[0], nullptr), INT_MIN);
    if (midiAusgang >= 0 && n == midiAusgang) {
        if (anzahl < 2)
            return;
        // Scripts send MIDI one byte per call: 144, 60 and 100 in three calls become one
        // nachMidi(144, 60, 100), while 192 and 5 are complete after two and become nachMidi(192,
        // 5, 0). Between calls midiZahl_ is 0 to 2, which keeps the index inside midi_.
        midi_[midiZahl_++] = ganzzahl(JSValueToNumber(ctx_, werte[1], nullptr), 0);
        // Program change and channel pressure carry one data byte.
        const bool zweiBytes = midiZahl_ == 2 && midi_[0] >= 0xC0 && midi_[0] <= 0xDF;
        if (midiZahl_ == 3 || zweiBytes) {
            const int a = midi_[0], b = midi_[1], c = zweiBytes ? 0 : midi_[2];
            // Reset before the callback, so that a byte sent from inside it starts a new message.
            midiZahl_ = 0;
            if (nachMidi)
                nachMidi(a, b, c);
        }
        return;
    }
    // Outlet 0 means the editor just in contexts without a MIDI outlet. With no nachEditor set,
    // the call falls through to the bus test, and a number that matches nothing is dropped
    // silently.
    if (midiAusgang < 0 && n == 0 && nachEditor) {
        nachEditor(liste(ctx_, anzahl, werte));
        return;
    }
    if (n == busAusgang && nachBus)
        nachBus(liste(ctx_, anzahl, werte));
}

} // namespace qivtarn
