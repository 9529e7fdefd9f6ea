/*
 * Runs the device script in its own JavaScript context on a virtual clock counted in samples. The
 * constructor loads shim, data, script layer and device script in that order, and one failure
 * skips the texts after it. Calls that feed the script first write the current time to __now.
 * rechneBis() runs the due tasks and moves the clock, while MIDI the script sends is stamped with
 * that clock and waits in a list until holeMidi() takes it.
 */
#include "QivMotor.h"

#include "Einb.h"
#include "JsZeitlimit.h"

#include <cmath>
#include <cstdlib>
#include "ZahlText.h"

namespace qivtarn {
namespace {

constexpr double kSampleProMs = 48.0;
// A script that keeps scheduling tasks at the current time gets this many
// passes at one engine sample before the clock moves on by one sample.
constexpr int kMaxDurchlaeufe = 100000;

// Reads a number or a numeric text and cuts off the fraction. NaN and values outside the int range
// give 0, because casting them would be undefined. The caller keeps the low 8 bits, so 300 ends up
// as 44.
int byteVon(const JsWert& w)
{
    const double d = w.istZahl ? w.zahl : qivtarn::atofC(w.wort.c_str());
    if (!(d > -2147483649.0 && d < 2147483648.0))
        return 0;
    return static_cast<int>(d);
}

} // namespace

QivTexte qivTexteEingebaut()
{
    QivTexte t;
    t.daten = einb::finde("qiv_daten_json", t.datenLaenge);
    t.schicht = einb::finde("qiv_shim_js", t.schichtLaenge);
    t.skript = einb::finde("qiv_js", t.skriptLaenge);
    return t;
}

struct QivMotor::Impl {
    JSContextGroupRef gruppe = nullptr;
    std::unique_ptr<JsKontext> k;
    bool bereit = false;
    std::string letzterFehler;
    // Engine time in samples. It does not run backwards, so the stamps in midi are in ascending
    // order.
    int64_t jetzt = 0;
    double tempo = 120;
    std::vector<QivMidi> midi;

    // The script's clock is in milliseconds: sample 24000 becomes 500.
    void zeitSetzen() { k->setzeZahl("__now", static_cast<double>(jetzt) / kSampleProMs); }

    // A missing embedded text fails like a text that throws.
    bool lade(const char* text, std::size_t laenge, const char* name)
    {
        if (text == nullptr) {
            k->fehlerMelden(std::string("laden ") + name + ": the text is missing");
            return false;
        }
        return k->laden(text, laenge, name);
    }
};

QivMotor::QivMotor(unsigned seed, bool ui) : QivMotor(seed, ui, qivTexteEingebaut()) {}

QivMotor::QivMotor(unsigned seed, bool ui, const QivTexte& texte) : d(new Impl)
{
    d->gruppe = JSContextGroupCreate();
    // A call that never returns would hold the worker for good.
    setzeSkriptGrenze(d->gruppe);
    d->k = std::make_unique<JsKontext>(d->gruppe, 1, 1, -1);
    JsKontext& k = *d->k;
    Impl* impl = d.get();

    // The handlers are set before the first text loads, so an error during loading is recorded
    // too. The public nachBus and nachEditor are still empty at that point, so messages sent while
    // loading go nowhere, whereas MIDI is already collected.
    k.nachFehler = [impl](const std::string& text) { impl->letzterFehler = text; };
    k.nachBus = [this](const std::vector<JsWert>& l) {
        if (nachBus)
            nachBus(l);
    };
    k.nachEditor = [this, impl](const std::vector<JsWert>& l) {
        if (l.empty() || l[0].istZahl)
            return;
        if (l[0].wort == "ui") {
            if (nachEditor)
                nachEditor(l);
        } else if (l[0].wort == "m" && l.size() >= 2 && l.size() <= 4) {
            // The list holds "m" and one to three bytes: ("m", 144, 60, 100) gives length 3,
            // status 144 and data 60 and 100. Absent data bytes become 0.
            QivMidi m;
            m.zeit = impl->jetzt;
            m.laenge = static_cast<uint8_t>(l.size() - 1);
            m.status = static_cast<uint8_t>(byteVon(l[1]));
            m.daten1 = l.size() > 2 ? static_cast<uint8_t>(byteVon(l[2])) : 0;
            m.daten2 = l.size() > 3 ? static_cast<uint8_t>(byteVon(l[3])) : 0;
            impl->midi.push_back(m);
        }
    };

    bool gut = k.laden(einb::qiv_logikshim_js, einb::qiv_logikshim_js_len, "shim.js");
    k.setzeZahl("__rs", seed);
    k.setzeZahl("__spur", 0);
    k.setzeZahl("__tempo", 120);
    if (gut) {
        // The JSON object is wrapped into an assignment, so that the later scripts find it as the
        // global __SD.
        std::string daten = "var __SD = ";
        if (texte.daten != nullptr)
            daten.append(texte.daten, texte.datenLaenge);
        daten += ";";
        gut = d->lade(texte.daten != nullptr ? daten.c_str() : nullptr, daten.size(), "qiv_daten.json");
    }
    k.setzeZahl("__now", 0);
    if (gut)
        gut = d->lade(texte.schicht, texte.schichtLaenge, "qiv_shim.js");
    // Set ahead of the device script, which can therefore read it while loading.
    if (ui)
        k.setzeZahl("__ui", 1);
    if (gut)
        gut = d->lade(texte.skript, texte.skriptLaenge, "qiv.js");
    if (gut) {
        d->zeitSetzen();
        // The first bang goes out once all texts are loaded and the clock stands at 0.
        k.ruf("bang", {});
        d->bereit = true;
    }
}

QivMotor::~QivMotor()
{
    // The context goes before the group it was created in.
    d->k.reset();
    JSContextGroupRelease(d->gruppe);
}

bool QivMotor::bereit() const { return d->bereit; }

std::string QivMotor::letzterFehler() const
{
    return d->letzterFehler.empty() ? d->k->fehlerLog : d->letzterFehler;
}

int QivMotor::jsFehler() const { return d->k->fehlerZahl; }

void QivMotor::setzeParam(const char* id, double wert)
{
    d->zeitSetzen();
    d->k->ruf("__setp", {JsWert(id), JsWert(wert)});
}

void QivMotor::setzePreset(int index)
{
    d->zeitSetzen();
    d->k->ruf("preset", {JsWert(index)});
}

void QivMotor::rufe(const char* funktion, const std::vector<std::string>& args)
{
    std::vector<JsWert> werte;
    werte.reserve(args.size());
    // A text that is a number from start to end is passed as a number, everything else as text:
    // "12" becomes 12, while "12a" and the empty text stay as they are.
    for (const auto& a : args) {
        char* ende = nullptr;
        const double z = a.empty() ? 0.0 : qivtarn::strtodC(a.c_str(), &ende);
        if (!a.empty() && ende == a.c_str() + a.size())
            werte.emplace_back(z);
        else
            werte.emplace_back(a);
    }
    d->zeitSetzen();
    d->k->ruf(funktion, werte);
}

void QivMotor::setzeTempo(double bpm)
{
    d->tempo = bpm;
    d->zeitSetzen();
    d->k->ruf("__tempo", {JsWert(bpm)});
}

void QivMotor::rechneBis(int64_t ziel)
{
    int64_t merk = d->jetzt;
    int durchlaeufe = 0;
    for (;;) {
        // A negative or NaN answer ends the loop.
        const double m = d->k->naechsteAufgabe();
        if (!(m >= 0))
            break;
        // Rounds up to the next whole sample: a task due at 10.01 ms, or 480.48 samples, runs at
        // 481. The small deduction keeps a product that lands a hair above a whole number from
        // slipping one sample later.
        const double s = std::ceil(m * kSampleProMs - 0.000001);
        // Also stops at a task due at infinity, which has no sample.
        if (!(s <= static_cast<double>(ziel)))
            break;
        // An overdue task runs at the current sample, since the clock is not set back.
        if (s > static_cast<double>(d->jetzt))
            d->jetzt = static_cast<int64_t>(s);
        if (d->jetzt != merk) {
            merk = d->jetzt;
            durchlaeufe = 0;
        }
        // Past the limit the clock is pushed on by one sample and this pass counts as the first
        // there. At the target it cannot move on, so the remaining tasks wait for the next call.
        if (++durchlaeufe > kMaxDurchlaeufe) {
            if (d->jetzt >= ziel)
                break;
            merk = ++d->jetzt;
            durchlaeufe = 1;
        }
        d->zeitSetzen();
        // A run cut off by the time limit leaves its task due; trying again
        // at once would cost the limit again, so the rest waits for the next call.
        if (!d->k->laufeAufgaben(static_cast<double>(d->jetzt) / kSampleProMs))
            break;
    }
    // Covers the stretch without tasks; a target already passed leaves the clock alone.
    if (d->jetzt < ziel)
        d->jetzt = ziel;
}

int64_t QivMotor::jetzt() const { return d->jetzt; }

std::vector<QivMidi> QivMotor::holeMidi()
{
    std::vector<QivMidi> aus;
    // The swap empties the engine's list, so each message is handed out once.
    aus.swap(d->midi);
    return aus;
}

std::string QivMotor::zustand() const
{
    // An engine whose scripts did not load has no state and reports nothing more.
    if (!d->bereit)
        return {};
    return d->k->auswerten("__zustandText()");
}

void QivMotor::setzeZustand(const std::string& text)
{
    d->zeitSetzen();
    d->k->ruf("__setzeZustand", {JsWert(text)});
}

std::string QivMotor::js(const char* ausdruck) const { return d->k->auswerten(ausdruck); }

} // namespace qivtarn
