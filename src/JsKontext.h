// One JavaScriptCore global context for an embedded device script: loads
// texts, calls global functions with plain values, drives the script's
// virtual-time task queue and routes outlet() calls to its owner. Script
// failures never escape: they are counted, logged and handed to nachFehler.
// No lock: one thread at a time calls into a context, and its callbacks run
// inside that call.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace qivtarn {

// A value crossing the script boundary: a number or a UTF-8 text.
struct JsWert {
    bool istZahl = true;
    double zahl = 0.0;
    std::string wort;

    JsWert() = default;
    JsWert(double z) : istZahl(true), zahl(z) {}
    JsWert(int z) : istZahl(true), zahl(z) {}
    JsWert(std::string w) : istZahl(false), wort(std::move(w)) {}
    JsWert(const char* w) : istZahl(false), wort(w ? w : "") {}

    // Integers below 1e15 without a fraction, everything else as the
    // shortest text that reads back as the same double.
    std::string text() const;
};

class JsKontext {
public:
    // The group belongs to the owner and must outlive the context.
    JsKontext(JSContextGroupRef gruppe, int kontextNr, int busAusgang, int midiAusgang);
    ~JsKontext();
    JsKontext(const JsKontext&) = delete;
    JsKontext& operator=(const JsKontext&) = delete;

    // Runs a script text; definitions made before an exception stay.
    bool laden(const char* text, std::size_t laenge, const char* name);
    // The text of the result, empty after an exception.
    std::string auswerten(const char* ausdruck);
    void setzeZahl(const char* name, double wert);
    // Calls a global function with at most 48 arguments; false without a
    // report when the name holds no function.
    bool ruf(const char* name, const std::vector<JsWert>& args);
    // Virtual time of the earliest pending task, -1 when none.
    double naechsteAufgabe();
    // Runs the tasks due at or before ms; false when the run itself threw
    // (a failing task is reported by the queue and does not count).
    bool laufeAufgaben(double ms);
    void fehlerMelden(const std::string& text);
    void aufOutlet(std::size_t anzahl, const JSValueRef* werte);

    // The context itself, for owners that install natives of their own.
    JSGlobalContextRef kontext() const { return ctx_; }

    static constexpr int kMaxArgumente = 48;
    static constexpr std::size_t kLogGrenze = 600;

    int fehlerZahl = 0;
    std::string fehlerLog;
    std::function<void(const std::string&)> nachFehler;
    std::function<void(const std::vector<JsWert>&)> nachBus;
    std::function<void(int, int, int)> nachMidi;
    std::function<void(const std::vector<JsWert>&)> nachEditor;
    int kontextNr;
    int busAusgang;
    int midiAusgang; // -1: no MIDI outlet

private:
    JSGlobalContextRef ctx_ = nullptr;
    JSClassRef outletKlasse_ = nullptr;
    JSObjectRef naechste_ = nullptr;
    JSObjectRef lauf_ = nullptr;
    int midiZahl_ = 0;
    int midi_[3] = {0, 0, 0};
};

// The "outlet" native: hands its arguments to aufOutlet.
JSValueRef outletRueck(JSContextRef ctx, JSObjectRef fn, JSObjectRef self, std::size_t anzahl,
                       const JSValueRef werte[], JSValueRef* ausnahme);
// The "__post" native: reports the text of its first argument.
JSValueRef postRueck(JSContextRef ctx, JSObjectRef fn, JSObjectRef self, std::size_t anzahl,
                     const JSValueRef werte[], JSValueRef* ausnahme);
// A script string of UTF-8 bytes that end in NUL after laenge; bytes that
// are no UTF-8 become U+FFFD. The caller releases it.
JSStringRef skriptText(const char* text, std::size_t laenge);
// Any script value as UTF-8 text; empty when the conversion fails.
std::string wertText(JSContextRef ctx, JSValueRef wert);
// The global object of that name, protected from garbage collection; null
// when the name holds no object.
JSObjectRef holeFn(JSContextRef ctx, const char* name);
// A double-quoted script literal of any text, for splicing values into
// script source.
std::string jstr(const std::string& text);

} // namespace qivtarn
