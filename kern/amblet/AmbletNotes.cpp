/*
 * Runs one track of the script engine on the caller's thread and turns its queues into callbacks.
 * An input is handed over between two calls of voran, which moves the engine clock forward and
 * then drains it through entleere. That drain delivers notes first, then at most one display text,
 * then the bus lines, so callbacks run inside the call that caused them. The clock bis_ is shared
 * by the timed calls and never runs backwards.
 */
#include "Amblet.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include "ZahlText.h"

namespace qivtarn {

AmbletNotes::AmbletNotes(int slot, double) : engine_(std::make_unique<Amblet>(false))
{
    const int n = std::clamp(slot, 0, 7);
    // Placeholders take the lower numbers, so the script runs as track n.
    for (int i = 0; i < n; ++i)
        engine_->spurAnlegen(-1);
    spur_ = engine_->spurAnlegen(-1);
    // Script work happens only inside rechneBis, so the new tracks are run up to sample 0 while
    // the placeholders still hold the lower numbers.
    engine_->rechneBis(0);
    for (int i = 0; i < n; ++i)
        engine_->spurEntfernen(i);
    engine_->rechneBis(0);
    engine_->busAus();
    // Set only here: an object whose script failed at startup stays not ready, and its inputs
    // return without effect. A slot of 9 is clamped to 7, so the engine must have given out track
    // 7.
    bereit_ = spur_ == n && engine_->statistik().jsFehler == 0;
}

AmbletNotes::~AmbletNotes()
{
    engine_.reset();
}

void AmbletNotes::voran(int64_t t)
{
    // A late time is pulled up to the clock: with bis_ at 4800, an input stamped 4000 takes effect
    // at 4800.
    bis_ = std::max(bis_, t);
    engine_->rechneBis(bis_);
    entleere(bis_);
}

void AmbletNotes::setzeParam(int64_t t, const char* id, double wert)
{
    if (!bereit_ || id == nullptr)
        return;
    // The first advance delivers what was due before the change; the second lets the script act on
    // the queued value at the same sample. The other inputs follow the same pattern.
    voran(t);
    engine_->setzeParam(spur_, id, wert);
    voran(t);
}

void AmbletNotes::setzePreset(int64_t t, int index)
{
    if (!bereit_)
        return;
    voran(t);
    engine_->setzePreset(spur_, index);
    voran(t);
}

void AmbletNotes::midi(int64_t t, int status, int d1, int d2)
{
    if (!bereit_)
        return;
    voran(t);
    engine_->midiEin(spur_, status, d1, d2);
    voran(t);
}

void AmbletNotes::bus(int64_t t, const std::vector<JsWert>& werte)
{
    if (!bereit_ || werte.empty())
        return;
    std::string text;
    for (std::size_t i = 0; i < werte.size(); ++i) {
        if (i > 0)
            text += ' ';
        text += werte[i].text();
    }
    voran(t);
    engine_->busEin(text);
    voran(t);
}

void AmbletNotes::roh(int64_t t, const char* name, const std::vector<JsWert>& werte)
{
    if (!bereit_ || name == nullptr)
        return;
    std::vector<std::string> worte;
    worte.reserve(werte.size());
    for (const JsWert& w : werte)
        worte.push_back(w.text());
    voran(t);
    engine_->rufe(spur_, name, worte);
    voran(t);
}

void AmbletNotes::takt(int64_t t, bool laeuft, double tempo, int64_t)
{
    if (!bereit_)
        return;
    const int64_t u = std::max(bis_, t);
    if (tempo > 0)
        tempo_ = tempo;
    // Only the change from stopped to running starts the engine, after the output up to u is out.
    // Repeated running reports just update tempo and position.
    if (laeuft && !laeuft_) {
        bis_ = u;
        engine_->rechneBis(u);
        entleere(u);
        engine_->start(u);
    }
    laeuft_ = laeuft;
    Takt k;
    k.tempo = tempo_;
    k.zaehler = 4;
    k.nenner = 4;
    k.laeuft = laeuft;
    k.position = u;
    engine_->taktMelden(k);
    voran(u);
}

void AmbletNotes::alleAus(int64_t t)
{
    if (!bereit_)
        return;
    voran(t);
    // With the flag cleared, the next running report counts as a start again.
    laeuft_ = false;
    engine_->stopp();
    voran(t);
}

void AmbletNotes::rechneBis(int64_t t)
{
    if (bereit_)
        voran(t);
}

void AmbletNotes::vor(int64_t t)
{
    voran(t);
}

void AmbletNotes::entleere(int64_t t)
{
    Note puffer[256];
    for (;;) {
        // The bound is exclusive, so t + 1 includes notes due at t itself. A full buffer of 256
        // may mean more are waiting, hence the loop. Without aufNote the notes are still taken out
        // and dropped.
        const int n = engine_->hole(spur_, t + 1, puffer, 256);
        if (n <= 0)
            break;
        if (aufNote) {
            for (int i = 0; i < n; ++i) {
                const Note& r = puffer[i];
                AmbletNotesNote a;
                a.zeit = r.zeit;
                const bool an = r.art != Note::Aus;
                // Channel 3 gives 0x93 for a note on and 0x83 for a note off.
                a.status = (an ? 0x90 : 0x80) + (r.kanal & 0x0F);
                a.note = r.hoehe;
                a.velocity = an ? r.staerke : 0;
                a.bend = r.wert;
                aufNote(a);
            }
        }
        if (n < 256)
            break;
    }
    // At most one display per 960 samples, 20 ms at 48000. The far negative start value lets the
    // first one through at t = 0.
    if (aufBild && t - letztesBild_ >= 960) {
        letztesBild_ = t;
        const std::string bild = engine_->bildAus(spur_);
        if (bild.size() >= 3)
            aufBild(bild);
    }
    const std::string text = engine_->busAus();
    if (text.empty() || !aufBus)
        return;
    std::size_t a = 0;
    while (a < text.size()) {
        std::size_t e = text.find('\n', a);
        if (e == std::string::npos)
            e = text.size();
        const std::string zeile = text.substr(a, e - a);
        a = e + 1;
        // Only the words after the tab are passed on; a line without a tab is skipped.
        const std::size_t tab = zeile.find('\t');
        if (tab == std::string::npos)
            continue;
        std::vector<JsWert> werte;
        std::size_t w = tab + 1;
        while (w < zeile.size()) {
            std::size_t we = zeile.find(' ', w);
            if (we == std::string::npos)
                we = zeile.size();
            if (we > w) {
                const std::string wort = zeile.substr(w, we - w);
                char* ende = nullptr;
                const double d = qivtarn::strtodC(wort.c_str(), &ende);
                // A word is a number only if the parser consumed all of it: "12" becomes 12.0,
                // "12a" stays text.
                if (ende == wort.c_str() + wort.size())
                    werte.emplace_back(d);
                else
                    werte.emplace_back(wort);
            }
            w = we + 1;
        }
        if (!werte.empty())
            aufBus(werte);
    }
}

std::string AmbletNotes::werte() const
{
    std::string aus;
    char zahl[64];
    for (int i = 0; i < engine_->anzahlParam(); ++i) {
        const AmbletParamInfo* p = engine_->paramInfo(i);
        qivtarn::formatC(zahl, sizeof zahl, "\t%.10g\n", engine_->paramWert(spur_, p->id.c_str()));
        aus += p->id;
        aus += zahl;
    }
    return aus;
}

std::string AmbletNotes::auswerten(const char* ausdruck)
{
    if (!bereit_ || ausdruck == nullptr)
        return "";
    return engine_->auswerten(spur_, ausdruck);
}

int AmbletNotes::jsFehler() const
{
    return static_cast<int>(engine_->statistik().jsFehler);
}

std::string AmbletNotes::letzterFehler() const
{
    return engine_->jsFehlerText();
}

Amblet::Statistik AmbletNotes::statistik() const
{
    return engine_->statistik();
}

} // namespace qivtarn
