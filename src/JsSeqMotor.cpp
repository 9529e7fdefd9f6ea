/*
 * Runs one device script as a sequencer on a virtual clock that counts 1/48000 seconds. The
 * constructor loads the helper texts and the script, init applies start values and sends "bang",
 * and rechneBis then moves the clock from task to task. MIDI bytes the script sends on the way are
 * stamped with jetzt_ and collected in midi_ until holeMidi takes them. Parameters, presets and
 * messages are translated into the function names the particular script uses. State is saved and
 * restored as a small JSON text, and anzeigeHolen polls the script for display data while an
 * editor is open.
 */
#include "JsSeqMotor.h"

#include "Einb.h"
#include "JsZeitlimit.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "ZahlText.h"

namespace qivvst {
namespace {

using qivtarn::jstr;
using qivtarn::JsWert;

// Limits the steps of one laufeSkriptBis call, so a script that keeps queuing tasks for the same
// moment cannot hold it forever.
constexpr int kMaxStapel = 100000;
// Left without its closing brace: zustand appends either the brace alone or one more key and then
// the brace.
const char* const kLeer = "{\"v\":1,\"presets\":\"\"";

int nr(Geraet g) { return static_cast<int>(g); }
bool istOvelt(Geraet g) { return g == Geraet::ovelt; }
bool istYk(Geraet g) { return g == Geraet::yendle || g == Geraet::kobrast; }
// These devices keep their values in the script object P and take them through p(); the
// constructor also gives them bus outlet 1 instead of 3.
bool mitP(Geraet g) { return istOvelt(g) || istYk(g); }

// Names where wert and werteJson read a value. A leading '@' marks a function to call, so an id x
// is read as getParam("x") there and as settings["x"] in the default case.
const char* quelleVon(Geraet g)
{
    switch (g) {
    case Geraet::gradel: return "VALUES";
    case Geraet::logrith: return "@getParam";
    case Geraet::ovelt:
    case Geraet::yendle:
    case Geraet::kobrast: return "P";
    default: return "settings";
    }
}

// A number for script source: "%.10g", and the script's own names for the
// values that printf would spell otherwise.
std::string zahlQuelle(double v)
{
    if (std::isnan(v))
        return "NaN";
    if (std::isinf(v))
        return v > 0 ? "Infinity" : "-Infinity";
    char p[40];
    qivtarn::formatC(p, sizeof p, "%.10g", v);
    return p;
}

// A missing argument reads as 0, so rufe can fetch two numbers before it knows how many the
// message carries.
double arg(const std::vector<std::string>& a, std::size_t i)
{
    return i < a.size() ? qivtarn::strtodC(a[i].c_str(), nullptr) : 0.0;
}

int64_t steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t steadyNs()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

// The value of "key":"…" up to the next quote; false when the key or the
// closing quote is missing.
bool feld(const std::string& text, const char* key, std::string& aus)
{
    // Plain text search without unescaping: in {"v":1,"row":"ab12"} the key row gives ab12. On
    // failure aus is left untouched.
    const std::string muster = std::string("\"") + key + "\":\"";
    const std::size_t a = text.find(muster);
    if (a == std::string::npos)
        return false;
    const std::size_t b = text.find('"', a + muster.size());
    if (b == std::string::npos)
        return false;
    aus = text.substr(a + muster.size(), b - a - muster.size());
    return true;
}

// Guards the texts that setzeZustand splices into script source: the allowed sets hold neither a
// double quote nor a backslash, so an accepted text cannot end its literal. NUL is refused by hand
// because strchr would find it at the end of the set.
bool nurAus(const std::string& s, const char* erlaubt, std::size_t mindestens)
{
    if (s.size() < mindestens)
        return false;
    for (char c : s)
        if (c == '\0' || std::strchr(erlaubt, c) == nullptr)
            return false;
    return true;
}

// The characters encodeURIComponent can produce, including the percent sign of its escapes.
const char* const kUri = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789%-_.!~*'()";

} // namespace

const char* geraetId(Geraet g)
{
    static const char* const ids[] = {"gradel", "quasten", "lorrim",  "zibble", "logrith",
                                      "vrell",  "mabrik",  "ovelt",   "yendle", "kobrast"};
    const int i = nr(g);
    return (i >= 0 && i < 10) ? ids[i] : "";
}

GeraetSkript eingebautesSkript(Geraet g)
{
    GeraetSkript s;
    s.name = std::string(geraetId(g)) + ".js";
    const std::string schluessel = std::string("seq_") + geraetId(g) + "_js";
    s.text = qivtarn::einb::finde(schluessel.c_str(), s.laenge);
    return s;
}

// The whole text must parse as a number: "12" becomes the number 12, while "12a" and the empty
// text stay texts.
JsWert atom(const std::string& text)
{
    if (!text.empty()) {
        char* ende = nullptr;
        const double d = qivtarn::strtodC(text.c_str(), &ende);
        if (ende == text.c_str() + text.size())
            return JsWert(d);
    }
    return JsWert(text);
}

std::string vorspannFuer(Geraet g)
{
    if (g == Geraet::yendle)
        return std::string(kPdefYendle) + kEditorSchichtC;
    if (g == Geraet::kobrast)
        return std::string(kPdefKobrast) + kEditorSchichtC;
    return {};
}

JsSeqMotor::JsSeqMotor(Geraet g) : JsSeqMotor(g, eingebautesSkript(g)) {}

JsSeqMotor::JsSeqMotor(Geraet g, const GeraetSkript& skript)
    : uhrMs(steadyMs), geraet_(g), skript_(skript), wertQuelle_(quelleVon(g))
{
    gruppe_ = JSContextGroupCreate();
    // A call that runs away is ended, and the engine goes on.
    qivtarn::setzeSkriptGrenze(gruppe_);
    // Outlet 0 is MIDI here, so the editor branch in aufOutlet does not apply; the editor is
    // served by anzeigeHolen instead.
    k_ = std::make_unique<qivtarn::JsKontext>(gruppe_, 500, mitP(g) ? 1 : 3, 0);
    k_->nachMidi = [this](int a, int b, int c) {
        SeqMidi m;
        // laufeSkriptBis sets jetzt_ before it runs a task, so an event carries its task's time
        // and not the end of the block. Events sent from other calls get the time reached so far.
        m.zeit = jetzt_;
        // Program change and channel pressure end after one data byte.
        m.laenge = (a >= 0xC0 && a <= 0xDF) ? 2 : 3;
        m.status = static_cast<uint8_t>(a);
        m.daten1 = static_cast<uint8_t>(b);
        m.daten2 = m.laenge == 3 ? static_cast<uint8_t>(c) : 0;
        midi_.push_back(m);
    };
    k_->nachBus = [this](const std::vector<JsWert>& l) {
        // Tested when the message arrives, so the owner can set nachBus after construction.
        if (nachBus)
            nachBus(l);
    };

    // The shim comes first, then the globals and the layer that must precede the device script,
    // then the script itself. A failed load here is counted, but does not stop the sequence.
    k_->laden(qivtarn::einb::shim_js, qivtarn::einb::shim_js_len, "shim.js");
    // Gives each device its own number that is the same on every start: device 0 gets 2 * 7919 +
    // 370371 = 386209, device 1 gets 394128.
    k_->setzeZahl("__rs", double((nr(g) + 2) * 7919 + 370371));
    k_->setzeZahl("__spur", 0);
    k_->setzeZahl("__tempo", 120);
    k_->setzeZahl("__laeuft", 0);
    if (istOvelt(g))
        k_->laden(kEditorSchichtA, std::strlen(kEditorSchichtA), "editor_a.js");
    if (istYk(g)) {
        const std::string v = vorspannFuer(g);
        k_->laden(v.c_str(), v.size(), "vorspann.js");
    }
    if (skript_.text == nullptr)
        k_->fehlerMelden("laden " + skript_.name + ": the script is not built in");
    else
        bereit_ = k_->laden(skript_.text, skript_.laenge, skript_.name.c_str());
    // This layer goes on top of a script that loaded. Its own failure is counted and leaves
    // bereit_ true.
    if (bereit_ && nr(g) <= nr(Geraet::mabrik))
        k_->laden(kEditorSchichtB, std::strlen(kEditorSchichtB), "editor_b.js");
}

JsSeqMotor::~JsSeqMotor()
{
    // The context must be gone before its group is released, so it is destroyed by hand here
    // instead of after the destructor body.
    k_.reset();
    JSContextGroupRelease(gruppe_);
}

// Returns the whole kept log, oldest entry first, not just the newest one.
std::string JsSeqMotor::letzterFehler() const { return k_->fehlerLog; }
int JsSeqMotor::jsFehler() const { return k_->fehlerZahl; }

// Success is read from the error count, since the result text is empty in both cases for many
// statements. Being const, it lets zustand run script code that changes the script's own
// variables.
bool JsSeqMotor::eval(const std::string& quelle) const
{
    const int vorher = k_->fehlerZahl;
    k_->auswerten(quelle.c_str());
    return k_->fehlerZahl == vorher;
}

bool JsSeqMotor::ruf(const char* name, const std::vector<JsWert>& args) { return k_->ruf(name, args); }

std::string JsSeqMotor::js(const char* ausdruck) const { return k_->auswerten(ausdruck); }

void JsSeqMotor::init()
{
    if (!bereit_ || initialisiert_)
        return;
    initialisiert_ = true;
    // The clock starts at zero and the start values are in place before "bang", so the script's
    // start-up code already sees them. A second init does nothing.
    k_->setzeZahl("__now", 0);
    switch (geraet_) {
    case Geraet::lorrim:
    case Geraet::zibble:
    case Geraet::logrith:
    case Geraet::vrell:
    case Geraet::mabrik: eval("for (var __q of PARAMS) __werte[__q.id] = __q.init;"); break;
    case Geraet::ovelt:
    case Geraet::yendle:
    case Geraet::kobrast: eval("for (var __q of PDEF) p(__q.k, __q.d);"); break;
    default: break; // Gradel and Quasten start from preset 0, applied by their processor
    }
    ruf("bang", {});
    // The first 600 ms at once: start-up tasks fire before the first block.
    rechneBis(28800);
}

void JsSeqMotor::setzeParam(const std::string& id, double wert)
{
    if (!bereit_)
        return;
    switch (geraet_) {
    case Geraet::lorrim:
        eval("__werte[" + jstr(id) + "]=" + zahlQuelle(wert) + ";");
        ruf("p", {JsWert(id), JsWert(wert)});
        return;
    case Geraet::ovelt:
    case Geraet::yendle:
    case Geraet::kobrast: ruf("p", {JsWert(id), JsWert(wert)}); return;
    case Geraet::zibble:
        // While a restored pattern settles its pattern choices apply at once.
        if ((id == "left" || id == "right" || id == "preset") && uhrMs() < setValueBis_) {
            // The value is stored first; anzeige and sendState follow just when setValue returns
            // true. Other ids, and these three once the time in setValueBis_ has passed, go
            // through __setp.
            const std::string i = jstr(id), v = zahlQuelle(wert);
            eval("(function(){__werte[" + i + "]=" + v + ";if(setValue(" + i + "," + v
                 + ")){anzeige();sendState();}})()");
            return;
        }
        break;
    default: break;
    }
    ruf("__setp", {JsWert(id), JsWert(wert)});
}

void JsSeqMotor::setzePreset(int index)
{
    if (!bereit_)
        return;
    switch (geraet_) {
    case Geraet::gradel:
    case Geraet::lorrim:
    case Geraet::logrith:
    case Geraet::vrell: ruf("action", {JsWert("preset"), JsWert(index)}); break;
    case Geraet::quasten: ruf("__setp", {JsWert("pattern"), JsWert(index)}); break;
    // This script counts presets from 1, so index 0 is sent as 1.
    case Geraet::zibble: ruf("edit", {JsWert("preset"), JsWert(index + 1)}); break;
    case Geraet::ovelt: ruf("u_preset", {JsWert(index)}); break;
    default: break; // no presets
    }
}

// Translates host messages by name. A name without a branch of its own calls the script function
// of that name, and nothing happens if the script has none.
void JsSeqMotor::rufe(const std::string& name, const std::vector<std::string>& args)
{
    if (!bereit_)
        return;
    const double a0 = arg(args, 0), a1 = arg(args, 1);
    if (name == "__pos") {
        // Ovelt gets the position divided by 192, so 384 arrives as 2; the others get it
        // unchanged.
        ruf("pos", {JsWert(istOvelt(geraet_) ? a0 / 192.0 : a0)});
    } else if (name == "midi") {
        // Yendle and kobrast get the second argument as nK, with 0 if it is missing, and finally
        // restores the old nK even when raw throws. A negative second argument calls raw with nK
        // as it stands. The remaining devices ignore the byte.
        if (istOvelt(geraet_)) {
            ruf("msg_int", {JsWert(a0)});
        } else if (istYk(geraet_)) {
            // The byte's tick is visible to the script as nK while it runs.
            if (args.size() < 2 || a1 >= 0)
                eval("(function(){var s=nK;nK=" + zahlQuelle(a1) + ";try{raw(" + zahlQuelle(a0)
                     + ");}finally{nK=s;}})()");
            else
                ruf("raw", {JsWert(a0)});
        }
    } else if (name == "__zeit") {
        if (istYk(geraet_))
            ruf("zeit", {JsWert(a0), JsWert(a1)});
    } else if (name == "panik") {
        if (istOvelt(geraet_))
            eval("flush();if(running)neustart(estBeat());");
        else if (!istYk(geraet_))
            ruf("panic", {});
    } else if (name == "editoroffen") {
        if (istOvelt(geraet_)) {
            ruf("editoroffen", {});
        } else if (geraet_ == Geraet::yendle) {
            eval("LETZT_STATUS='';if(ready){solAnMini();rohAnMini();stilAnMini();folgSenden();statusNoten();}");
        } else if (geraet_ == Geraet::kobrast) {
            eval("LETZT_STATUS='';");
            ruf("editoroffen", {});
        }
    } else if (name == "__run") {
        // The global is set before the call, so code reached from run already reads the new state.
        k_->setzeZahl("__laeuft", a0);
        ruf("run", {JsWert(a0)});
    } else if (name == "bildStand") {
        // Just notes the wish; the next anzeigeHolen with an open editor fulfils it.
        vollbild_ = true;
    } else {
        std::vector<JsWert> w;
        w.reserve(args.size());
        // The first argument of "fern" stays text even if it looks like a number: "12" is passed
        // as a string there and as the number 12 elsewhere.
        for (std::size_t i = 0; i < args.size(); ++i)
            w.push_back((i == 0 && name == "fern") ? JsWert(args[i]) : atom(args[i]));
        ruf(name.c_str(), w);
    }
}

void JsSeqMotor::setzeTempo(double bpm)
{
    if (!bereit_)
        return;
    k_->setzeZahl("__tempo", bpm);
    ruf("tempo", {JsWert(bpm)});
}

// Jumps from one due task to the next instead of ticking evenly. jetzt is updated before each run
// because callbacks read it while the script is running.
void laufeSkriptBis(qivtarn::JsKontext& k, int64_t& jetzt, int64_t ziel)
{
    // The script's clock is in milliseconds, the caller's in 1/48000 seconds: a ziel of 28800 is
    // 600 ms.
    const double zielMs = double(ziel) * 1000.0 / 48000.0;
    for (int i = 0; i < kMaxStapel; ++i) {
        const double t = k.naechsteAufgabe();
        // -1 means that no task is pending. NaN passes both comparisons and is caught by isfinite.
        if (t < 0 || t > zielMs || !std::isfinite(t))
            break;
        // A task at 12.5 ms sets the clock to 600. The maximum keeps an overdue task from turning
        // it back, so event times do not decrease.
        jetzt = std::max<int64_t>(jetzt, std::llround(t * 48000.0 / 1000.0));
        k.setzeZahl("__now", t);
        k.laufeAufgaben(t);
    }
    // The clock reaches the target even when no task was due. With a target already passed, jetzt
    // stays and __now is brought back in line with it.
    if (jetzt < ziel) {
        jetzt = ziel;
        k.setzeZahl("__now", zielMs);
    } else {
        k.setzeZahl("__now", double(jetzt) * 1000.0 / 48000.0);
    }
}

void JsSeqMotor::rechneBis(int64_t ziel)
{
    if (bereit_)
        laufeSkriptBis(*k_, jetzt_, ziel);
}

std::vector<SeqMidi> JsSeqMotor::holeMidi()
{
    // The swap empties midi_, so an event is handed out once and in the order it was sent.
    std::vector<SeqMidi> r;
    r.swap(midi_);
    return r;
}

// Builds texts such as {"v":1,"presets":"","row":"…"}, with one key that depends on the device. If
// the encoding throws, the value is empty, and setzeZustand later refuses it by its minimum
// length.
std::string JsSeqMotor::zustand() const
{
    const std::string leer = std::string(kLeer) + "}";
    if (!bereit_)
        return leer;
    std::string schluessel, wert;
    switch (geraet_) {
    case Geraet::mabrik:
        schluessel = "row";
        wert = k_->auswerten("Mabrik.encode(row)");
        break;
    case Geraet::lorrim:
        // The drawn line and its gates, as the script's own save text.
        schluessel = "line";
        wert = k_->auswerten("Ferovin.encode(line,gates)");
        break;
    case Geraet::quasten:
        // The drawn cells live only in the running script; the state keeps them.
        schluessel = "cells";
        wert = k_->auswerten("Quasten.encode(cells)");
        break;
    case Geraet::ovelt:
        schluessel = "blob";
        // encodeURIComponent leaves apostrophes as they are, so they are turned into %27
        // afterwards.
        wert = k_->auswerten("encodeURIComponent(JSON.stringify(blobDaten())).replace(/'/g,'%27')");
        break;
    case Geraet::zibble:
        schluessel = "masks";
        wert = k_->auswerten("Zibble.encode(masks)");
        break;
    case Geraet::yendle:
        // Here the script writes its save text into __werte itself, so sichern runs before the
        // value is read. A missing, empty or "-" value yields the empty state.
        eval("if(ready){if(tk&&String(__werte.p_yendle)!==gespeichert)gespeichert='';sichern();}");
        wert = k_->auswerten("String(__werte.p_yendle===undefined?'':__werte.p_yendle)");
        if (wert.empty() || wert == "-")
            return leer;
        schluessel = "blob";
        break;
    case Geraet::kobrast:
        eval("if(ready){if(sichTask)taskWeg(sichTask);sichern();}");
        wert = k_->auswerten("String(__werte.p_kobrast===undefined?'':__werte.p_kobrast)");
        if (wert.empty() || wert == "-")
            return leer;
        schluessel = "blob";
        break;
    default: return leer;
    }
    // Escaped, so that no script text can break the JSON around it.
    return std::string(kLeer) + ",\"" + schluessel + "\":" + jstr(wert) + "}";
}

// Counterpart of zustand, reading the same key per device. A text without the key, with other
// characters or too short leaves the script's pattern as it is.
void JsSeqMotor::setzeZustand(const std::string& text)
{
    std::string v;
    switch (geraet_) {
    case Geraet::zibble:
        // Opens the four-second window that setzeParam checks, and does so even if the text holds
        // no masks.
        setValueBis_ = uhrMs() + 4000;
        if (bereit_ && feld(text, "masks", v) && nurAus(v, "ZBL0123456789abcdefABCDEF", 4))
            eval("(function(){var d=Zibble.decodeAll(\"" + v
                 + "\");if(d){masks=d;nutzerSeitStart=true;gespeichert=Zibble.encode(masks);sendState(true);}})()");
        break;
    case Geraet::mabrik:
        if (bereit_ && feld(text, "row", v) && nurAus(v, "MBR0123456789abcdefABCDEF", 5))
            eval("(function(){var d=Mabrik.decode(\"" + v
                 + "\");if(d){row=d;nutzerSeitStart=true;gespeichert=Mabrik.encode(row);sendState();}})()");
        break;
    case Geraet::lorrim:
        if (bereit_ && feld(text, "line", v) && nurAus(v, "FRV0123456789abcdefABCDEF", 5))
            eval("(function(){var d=Ferovin.decode(\"" + v
                 + "\");if(d){line=d.line;gates=d.gates;nutzerSeitStart=true;gespeichert=Ferovin.encode(line,gates);"
                   "sendState();}})()");
        break;
    case Geraet::quasten:
        if (bereit_ && feld(text, "cells", v) && nurAus(v, "QST0123456789abcdefABCDEF", 5))
            eval("(function(){var d=Quasten.decode(\"" + v
                 + "\");if(d){cells=d;nutzerSeitStart=true;gespeichert=Quasten.encode(cells);sendState();}})()");
        break;
    case Geraet::ovelt:
        if (bereit_ && feld(text, "blob", v) && nurAus(v, kUri, 10))
            eval("(function(){if(zustandLaden([\"" + v
                 + "\"])){nutzerSeitStart=true;if(ready){status('Ready');skalaStatus();edAll();neuPlanen();}}})()");
        break;
    case Geraet::yendle:
        if (bereit_ && feld(text, "blob", v) && nurAus(v, kUri, 10)) {
            // The blob is stored even while the script is not ready; the second step loads it at
            // once if it is. A changed gespeichert is the sign that the load was accepted.
            eval("__werte.p_yendle=\"" + v + "\";");
            eval("if(ready){var alt=gespeichert;zustandLaden([\"" + v
                 + "\"]);if(gespeichert!==alt){nutzerHat=true;loesen();solAnMini();rohAnMini();statusNoten();}}");
        }
        break;
    case Geraet::kobrast:
        if (bereit_ && feld(text, "blob", v) && nurAus(v, kUri, 10)) {
            eval("__werte.p_kobrast=\"" + v + "\";");
            eval("if(ready){if(zustandLaden([\"" + v + "\"])){nutzerHat=true;edAll();statusNoten();}}");
        }
        break;
    default: break;
    }
}

double JsSeqMotor::wert(const std::string& id) const
{
    std::string a;
    if (mitP(geraet_))
        a = "String(pv(" + jstr(id) + ",0))";
    else if (wertQuelle_[0] == '@')
        a = std::string("String(") + (wertQuelle_ + 1) + "(" + jstr(id) + "))";
    else
        a = std::string("String(") + wertQuelle_ + "[" + jstr(id) + "])";
    const std::string t = k_->auswerten(a.c_str());
    char* ende = nullptr;
    const double d = qivtarn::strtodC(t.c_str(), &ende);
    // An unknown id yields the text "undefined", from which no number can be read, so the result
    // is 0; so is it for NaN and infinity.
    return (ende == t.c_str() || !std::isfinite(d)) ? 0.0 : d;
}

std::string JsSeqMotor::werteJson() const
{
    if (mitP(geraet_))
        return k_->auswerten("JSON.stringify(P)");
    const std::string q = wertQuelle_[0] == '@' ? std::string(wertQuelle_ + 1) + "(q.id)"
                                                : std::string(wertQuelle_) + "[q.id]";
    const std::string a = "(function(){var o={};PARAMS.forEach(function(q){o[q.id]=" + q
                          + ";});return JSON.stringify(o);})()";
    return k_->auswerten(a.c_str());
}

void JsSeqMotor::anzeigeHolen()
{
    if (!bereit_ || !nachEditor || !editorOffen || !editorOffen()) {
        // Forgetting the open state makes the first call after reopening send without waiting. A
        // pending vollbild_ survives this return.
        editorWarOffen_ = false;
        return;
    }
    const int64_t jetzt = steadyNs();
    // At most one picture per 30 ms, about 33 a second, unless a full one was requested or the
    // editor has just opened.
    if (!(vollbild_ || !editorWarOffen_ || jetzt - letzteAnzeige_ >= 30000000))
        return;
    letzteAnzeige_ = jetzt;
    editorWarOffen_ = true;
    if (istOvelt(geraet_))
        ruf("editorlebt", {});
    const std::string bild = k_->auswerten(vollbild_ ? "__uiHole(1)" : "__uiHole(0)");
    // Cleared even when the script returned nothing, so a request for a full picture is tried
    // once.
    vollbild_ = false;
    if (!bild.empty())
        nachEditor({JsWert("ui"), JsWert("bild"), JsWert(bild)});
}

} // namespace qivvst
