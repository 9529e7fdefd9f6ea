/*
 * Drives a note script on a virtual clock counted in samples and passes its notes, bus messages
 * and display texts to callbacks. The direct calls share one pattern: run the tasks due by t, call
 * a script function, then collect display text. The gathered path instead queues calls and lets
 * zyklus make them in a single script entry. Both paths share jetzt_, which stamps outgoing notes,
 * and laeuft_, which keeps an unchanged play state from being sent again. If loading failed, ok_
 * stays false and the calls that take events return early.
 */
#include "ZirkovNotes.h"

#include "Einb.h"
#include "JsZeitlimit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include "ZahlText.h"

namespace qivtarn {

ZirkovNotes::ZirkovNotes(int slot, double rate, JSContextGroupRef gruppe) : rate_(rate)
{
    if (gruppe != nullptr) {
        // A group passed in stays the caller's: it is neither released here nor given a script
        // limit.
        gruppe_.g = gruppe;
    } else {
        gruppe_.g = JSContextGroupCreate();
        gruppe_.eigen = true;
        setzeSkriptGrenze(gruppe_.g);
    }
    k_ = std::make_unique<JsKontext>(gruppe_.g, slot + 300, 1, 0);
    // The note is stamped with jetzt_, so jetzt_ must be set before script code runs. The callback
    // is looked up at each note and may be set after construction.
    k_->nachMidi = [this](int status, int d1, int d2) {
        if (nachNote) nachNote(ZirkovNotesNote { jetzt_, status, d1, d2 });
    };
    k_->nachBus = [this](const std::vector<JsWert>& w) {
        if (nachBusZeit) nachBusZeit(jetzt_, w);
        if (nachBus) nachBus(w);
    };

    auto lade = [this](const char* name, const char* alsName) {
        std::size_t laenge = 0;
        const char* text = einb::finde(name, laenge);
        if (text == nullptr) {
            k_->fehlerMelden(std::string("laden ") + alsName + ": the text is missing");
            return false;
        }
        return k_->laden(text, laenge, alsName);
    };
    bool gut = lade("shim_js", "shim.js");
    // Set between the shim and the later scripts, so their top-level code can already read both
    // values. Neighbouring slots start from different numbers: slot 0 gives 425804, slot 1 gives
    // 549261.
    k_->setzeZahl("__rs", (slot + 3) * 123457.0 + 55433.0);
    k_->setzeZahl("__spur", slot);
    if (gut) gut = lade("zirkovnotes_zusatz_js", "zusatz_shim.js");
    if (gut) gut = lade("zirkovnotes_js", "zirkovnotes.js");
    ok_ = gut;
    if (!ok_) return;
    k_->setzeZahl("__now", 0);
    k_->ruf("bang", {});
}

// Unprotecting needs a live context, so the cached objects are let go before k_ is reset.
ZirkovNotes::~ZirkovNotes()
{
    if (anzHole_ != nullptr) JSValueUnprotect(k_->kontext(), anzHole_);
    if (zyklus_ != nullptr) JSValueUnprotect(k_->kontext(), zyklus_);
    if (feld_ != nullptr) JSValueUnprotect(k_->kontext(), feld_);
    k_.reset(); // before the group it lives in
}

void ZirkovNotes::setzeSaat(double saat)
{
    k_->setzeZahl("__rs", saat);
}

// Moves the clock without running due tasks, unlike rechneBis. At a rate of 48000, t = 24000 sets
// __now to 500 ms.
void ZirkovNotes::jetzt(int64_t t)
{
    jetzt_ = t;
    k_->setzeZahl("__now", static_cast<double>(t) * 1000.0 / rate_);
}

void ZirkovNotes::anzeigeHolen()
{
    if (nachAnzeige) {
        // Called several times per cycle: the function, not a parsed text.
        JSContextRef ctx = k_->kontext();
        // Looked up once and kept. A failed lookup leaves the pointer null, so the next call tries
        // again.
        if (anzHole_ == nullptr) anzHole_ = holeFn(ctx, "__anzHole");
        if (anzHole_ == nullptr) return;
        JSValueRef ausnahme = nullptr;
        JSValueRef r = JSObjectCallAsFunction(ctx, anzHole_, nullptr, 0, nullptr, &ausnahme);
        if (ausnahme != nullptr || r == nullptr) {
            k_->fehlerMelden("__anzHole: " + wertText(ctx, ausnahme));
            return;
        }
        const std::string t = wertText(ctx, r);
        // A text of two characters or fewer counts as nothing to show.
        if (t.size() > 2) nachAnzeige(t);
    } else {
        // With no listener the script's list is emptied, so it does not grow unread.
        k_->auswerten("__anz.length=0");
    }
}

// Steps from one due time to the next, so notes sent by a task carry that task's time and not t.
// Setters call this first, which lets earlier tasks still see the old values.
void ZirkovNotes::rechneBis(int64_t t)
{
    if (!ok_) return;
    const double ziel = static_cast<double>(t) * 1000.0 / rate_;
    // The bound ends the loop even if a task keeps rescheduling itself for the same moment. The
    // clock then still moves to t, and tasks left over wait for the next call.
    for (int i = 0; i < kMaxAufgaben; ++i) {
        const double naechste = k_->naechsteAufgabe();
        if (naechste < 0 || naechste > ziel) break;
        // Rounded to the nearest sample: a task due at 10.01 ms at 48000 lands on sample 480.
        jetzt_ = std::llround(rate_ * naechste / 1000.0);
        k_->setzeZahl("__now", naechste);
        k_->laufeAufgaben(naechste);
    }
    jetzt_ = t;
    k_->setzeZahl("__now", ziel);
    anzeigeHolen();
}

void ZirkovNotes::setzeParam(int64_t t, const char* id, double wert)
{
    if (!ok_) return;
    rechneBis(t);
    k_->ruf("p", { JsWert(id), JsWert(wert) });
    anzeigeHolen();
}

void ZirkovNotes::bus(int64_t t, const std::vector<JsWert>& m)
{
    if (!ok_ || m.empty()) return;
    rechneBis(t);
    k_->ruf("fern", m);
    anzeigeHolen();
}

// The receiver gets a list of fixed positions, with zeros at indexes 2 and 6. A negative radius is
// left out, giving seven entries instead of eight.
void ZirkovNotes::schlag(int64_t t, int id, int punkt, int vel, int winkel, int radius)
{
    std::vector<JsWert> m { JsWert("schlag"), JsWert(id), JsWert(0), JsWert(punkt), JsWert(vel), JsWert(winkel),
                            JsWert(0) };
    if (radius >= 0) m.push_back(JsWert(radius));
    bus(t, m);
}

void ZirkovNotes::neu(int64_t t)
{
    if (!ok_) return;
    rechneBis(t);
    k_->ruf("neu", {});
    anzeigeHolen();
}

// Sends run only when the play state changes, and before tempo and pos. A tempo of 0 or less, or a
// negative tick, means not given; pos is also held back while stopped.
void ZirkovNotes::takt(int64_t t, bool spielt, double tempo, int64_t tick)
{
    if (!ok_) return;
    rechneBis(t);
    if (spielt != laeuft_) {
        laeuft_ = spielt;
        k_->ruf("run", { JsWert(spielt ? 1 : 0) });
    }
    if (tempo > 0) k_->ruf("tempo", { JsWert(tempo) });
    if (tick >= 0 && spielt) k_->ruf("pos", { JsWert(static_cast<double>(tick)) });
    anzeigeHolen();
}

void ZirkovNotes::roh(int64_t t, const char* fn, const std::vector<JsWert>& args)
{
    if (!ok_) return;
    rechneBis(t);
    k_->ruf(fn, args);
    anzeigeHolen();
}

// Sends run 0 even when already stopped. Clearing laeuft_ makes the next playing takt send run 1
// again.
void ZirkovNotes::alleAus(int64_t t)
{
    if (!ok_) return;
    rechneBis(t);
    laeuft_ = false;
    k_->ruf("run", { JsWert(0) });
    anzeigeHolen();
}

void ZirkovNotes::paramAufruf(std::vector<Aufruf>& a, const char* id, double wert) const
{
    a.push_back(Aufruf { "p", { JsWert(id), JsWert(wert) }, true });
}

void ZirkovNotes::busAufruf(std::vector<Aufruf>& a, const std::vector<JsWert>& m) const
{
    if (!m.empty()) a.push_back(Aufruf { "fern", m, true });
}

// Queues what takt would send. Only the first queued call has bis set, because takt runs the due
// tasks once, ahead of all its calls. laeuft_ changes here and not when the call is made, so the
// list must reach zyklus or the script misses the change.
void ZirkovNotes::taktAufrufe(std::vector<Aufruf>& a, bool spielt, double tempo, int64_t tick)
{
    bool bis = true;
    if (spielt != laeuft_) {
        laeuft_ = spielt;
        a.push_back(Aufruf { "run", { JsWert(spielt ? 1 : 0) }, bis });
        bis = false;
    }
    if (tempo > 0) {
        a.push_back(Aufruf { "tempo", { JsWert(tempo) }, bis });
        bis = false;
    }
    if (tick >= 0 && spielt) a.push_back(Aufruf { "pos", { JsWert(static_cast<double>(tick)) }, bis });
}

void ZirkovNotes::alleAusAufruf(std::vector<Aufruf>& a)
{
    laeuft_ = false;
    a.push_back(Aufruf { "run", { JsWert(0) }, true });
}

// Flattens the calls into one array of bis, name, argument count and arguments, then calls the
// script once. A parameter x set to 0.5 becomes 1, "p", 2, "x", 0.5, so n is 5. The result -1 also
// stands for a failure.
double ZirkovNotes::zyklus(int64_t t, const std::vector<Aufruf>& a)
{
    if (!ok_) return -1;
    JSContextRef ctx = k_->kontext();
    if (zyklus_ == nullptr) zyklus_ = holeFn(ctx, "__zyklus");
    if (feld_ == nullptr) {
        feld_ = JSObjectMakeArray(ctx, 0, nullptr, nullptr);
        if (feld_ != nullptr) JSValueProtect(ctx, feld_);
    }
    if (zyklus_ == nullptr || feld_ == nullptr) {
        k_->fehlerMelden("__zyklus: missing");
        return -1;
    }
    // Each value goes into the protected array at once, where the collector
    // sees it.
    unsigned n = 0;
    auto setze = [&](JSValueRef v) { JSObjectSetPropertyAtIndex(ctx, feld_, n++, v, nullptr); };
    auto wort = [&](const char* text, std::size_t laenge) {
        JSStringRef s = skriptText(text, laenge);
        setze(JSValueMakeString(ctx, s));
        JSStringRelease(s);
    };
    for (const Aufruf& r : a) {
        // The count written and the entries that follow both use k; if they differed, the script
        // would read the next call from the wrong place.
        const std::size_t k = std::min<std::size_t>(r.args.size(), JsKontext::kMaxArgumente);
        setze(JSValueMakeNumber(ctx, r.bis ? 1 : 0));
        wort(r.name, std::strlen(r.name));
        setze(JSValueMakeNumber(ctx, static_cast<double>(k)));
        for (std::size_t i = 0; i < k; ++i) {
            const JsWert& w = r.args[i];
            if (w.istZahl) setze(JSValueMakeNumber(ctx, w.zahl));
            else wort(w.wort.c_str(), w.wort.size());
        }
    }
    // Entries behind n are not read; a burst's long tail is let go.
    if (feldLaenge_ > n + 4096) {
        JSStringRef laenge = JSStringCreateWithUTF8CString("length");
        JSObjectSetProperty(ctx, feld_, laenge, JSValueMakeNumber(ctx, n), kJSPropertyAttributeNone, nullptr);
        JSStringRelease(laenge);
        feldLaenge_ = n;
    }
    feldLaenge_ = std::max(feldLaenge_, n);
    // Set before the script runs, since the note callback reads it. Tasks run inside this call are
    // stamped t, not their own due time as in rechneBis.
    jetzt_ = t;
    JSValueRef argv[3] = { JSValueMakeNumber(ctx, static_cast<double>(t) * 1000.0 / rate_), feld_,
                           JSValueMakeNumber(ctx, n) };
    JSValueRef ausnahme = nullptr;
    JSValueRef r = JSObjectCallAsFunction(ctx, zyklus_, nullptr, 3, argv, &ausnahme);
    if (ausnahme != nullptr || r == nullptr) {
        k_->fehlerMelden("__zyklus: " + wertText(ctx, ausnahme));
        return -1;
    }
    const std::string antwort = wertText(ctx, r);
    // The reply is the next due time, a newline, the display text, a newline, then error texts
    // split by 0x1e. "12.5\n\n" means 12.5 ms with no display and no errors.
    const std::size_t z1 = antwort.find('\n');
    const std::size_t z2 = z1 == std::string::npos ? std::string::npos : antwort.find('\n', z1 + 1);
    if (z2 == std::string::npos) return -1;
    const double naechste = qivtarn::strtodC(antwort.c_str(), nullptr);
    if (z2 > z1 + 1 && nachAnzeige) nachAnzeige(antwort.substr(z1 + 1, z2 - z1 - 1));
    for (std::size_t a0 = z2 + 1; a0 < antwort.size();) {
        std::size_t e = antwort.find('\x1e', a0);
        if (e == std::string::npos) e = antwort.size();
        k_->fehlerMelden(antwort.substr(a0, e - a0));
        a0 = e + 1;
    }
    return naechste;
}

} // namespace qivtarn
