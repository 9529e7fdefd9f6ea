// The Drubb logic thread: the figure script in its own context, fed with the
// host's clock, the figure parameters, MIDI, bus words and page calls, and
// turned into timed notes, bus words, parameter echoes and the display text.
#include "OfflineWarten.h"
#include "Einb.h"
#include "JsZeitlimit.h"
#include "dev_drubb_intern.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include "ZahlText.h"

namespace qivvst {

namespace {

constexpr int kParamPass = qivtarn::drubb::kAnzahlMuster - 1; // all but the figure switch

// A word is a number when strtod takes all of it.
qivtarn::JsWert wort(const std::string& t)
{
    if (!t.empty()) {
        char* e = nullptr;
        const double d = qivtarn::strtodC(t.c_str(), &e);
        if (e == t.c_str() + t.size()) return qivtarn::JsWert(d);
    }
    return qivtarn::JsWert(t);
}

} // namespace

void K_drubb::setzeJetzt(int64_t t)
{
    jetzt = std::max(jetzt, t);
    kontext->setzeZahl("__now", double(jetzt) * 1000.0 / 48000.0);
}

void K_drubb::midiVomSkript(int a, int b, int c)
{
    if (a >= 0xE0 && a <= 0xEF) {
        biege[a & 15] = float((double(b + 128 * c) - 8192.0) / 8192.0 * 48.0);
        return;
    }
    if (a < 0x80 || a > 0x9F) return;
    qivtarn::Note n;
    n.zeit = jetzt;
    n.art = (a >= 0x90 && c > 0) ? qivtarn::Note::An : qivtarn::Note::Aus;
    n.hoehe = uint8_t(b & 127);
    n.staerke = uint8_t(c & 127);
    n.kanal = uint8_t(a & 15);
    n.wert = n.art == qivtarn::Note::An ? biege[a & 15] : 0.0f;
    ringLeg(jetzt, n);
}

void K_drubb::kontextStart()
{
    kontext.reset();
    kontext = std::make_unique<qivtarn::JsKontext>(gruppe, 502, 1, 0);
    kontext->nachMidi = [this](int a, int b, int c) { midiVomSkript(a, b, c); };
    kontext->nachBus = [this](const std::vector<qivtarn::JsWert>& w) { rahmen.busAus(w); };
    namespace e = qivtarn::einb;
    kontext->laden(e::shim_js, e::shim_js_len, "shim.js");
    kontext->laden(e::presets_daten_js, e::presets_daten_js_len, "presets_daten.js");
    kontext->setzeZahl("__rs", 1);
    if (ersatzFigur.empty()) kontext->laden(e::logik_gebaut_js, e::logik_gebaut_js_len, "logik_gebaut.js");
    else kontext->laden(ersatzFigur.data(), ersatzFigur.size(), "logik_gebaut.js");
    kontext->laden(e::drubb_shim_js, e::drubb_shim_js_len, "drubb_shim.js");
    kontext->laden(e::drubb_anzeige_js, e::drubb_anzeige_js_len, "drubb_anzeige.js");
    kontext->setzeZahl("__now", 0);
    kontext->auswerten("__startwerte();");
    kontext->ruf("bang", {});
    for (float& g : gesendet) g = std::numeric_limits<float>::quiet_NaN();
    laeuft = false;
    letzterTick = -1;
    letzteAnzeige = -1000000;
    jetzt = 0;
    blockBis = 0;
}

// Runs the tasks due up to ms, at most 100000 runs; the clock never goes back.
void K_drubb::aufgabenBis(double ms)
{
    for (int i = 0; i < 100000; ++i) {
        const double t = kontext->naechsteAufgabe();
        if (t < 0 || t > ms) break;
        jetzt = std::max(jetzt, int64_t(std::llround(t * 48.0)));
        kontext->setzeZahl("__now", t);
        kontext->laufeAufgaben(t);
    }
    setzeJetzt(int64_t(std::llround(ms * 48.0)));
}

void K_drubb::parameterPass()
{
    for (int i = 0; i < kParamPass; ++i) {
        const float v = muster[size_t(i)].load();
        if (!std::isnan(gesendet[i]) && gesendet[i] == v) continue;
        gesendet[i] = v;
        kontext->ruf("p", {qivtarn::JsWert(qivtarn::drubb::kMuster[i].id), qivtarn::JsWert(double(v))});
    }
}

// The script's parameter changes: pattern values are stored and not sent
// back, engine values reach the engine when the host sets them.
void K_drubb::echoPass()
{
    const std::string t = kontext->auswerten("__echoHole()");
    size_t p = 0;
    for (;;) {
        const size_t a = t.find("[\"", p);
        if (a == std::string::npos) return;
        const size_t b = t.find('"', a + 2);
        if (b == std::string::npos) return;
        const size_t k = t.find(',', b);
        if (k == std::string::npos) return;
        const char* anf = t.c_str() + k + 1;
        char* ende = nullptr;
        const float v = qivtarn::strtofC(anf, &ende);
        if (ende == anf) return;
        p = size_t(ende - t.c_str());
        const std::string name = t.substr(a + 2, b - a - 2);
        const int rb = liste.indexB(name);
        if (rb >= 0 && rb < kParamPass) {
            muster[size_t(rb)].store(v);
            gesendet[rb] = v;
            melde(qivtarn::drubb::kMusterAb + rb, v);
            continue;
        }
        if (rb >= 0) continue;
        const int ra = liste.indexA(name);
        if (ra >= 0) melde(ra, v);
    }
}

void K_drubb::block(const Cmd& c)
{
    const int64_t T = c.zeit;
    const int n = c.ganz;
    // A counter that starts again below the blocks seen: a fresh start.
    if (T < blockBis) kontextStart();
    blockBis = T + n;
    if (c.tempo > 0) kontext->ruf("tempo", {qivtarn::JsWert(c.tempo)});
    const bool lauf = c.spielt && patAn();
    if (lauf != laeuft) {
        if (lauf) {
            kontext->ruf("run", {qivtarn::JsWert(1)});
        } else {
            kontext->ruf("run", {qivtarn::JsWert(0)});
            kontext->ruf("panik", {});
            allesAusWunsch.store(true);
        }
        laeuft = lauf;
        letzterTick = -1;
    }
    // Playing, the script runs the output delay D ahead of the block: it
    // sees the transport as it will be when its notes leave, so they leave
    // at their tick's time. Stopped its clock waits at the block's end, so
    // that the ticks right after a start still lie ahead of it.
    // The figure script plays each note kVorlaufTicks after its tick, so
    // a chord at the same tick wins: its ticks run that much earlier too.
    if (laeuft && c.tempo > 0) {
        constexpr int64_t kVorlaufTicks = 2;
        const double S = c.position * 192.0;
        const double proSample = c.tempo / 60.0 / 48000.0 * 192.0;
        const int64_t oben = int64_t(std::ceil(S));
        int64_t erster;
        if (letzterTick < 0 || double(letzterTick) >= S + 2 + kVorlaufTicks + D * proSample ||
            double(letzterTick) < S - 4800) {
            erster = oben;
            letzterTick = oben - 1;
        } else {
            erster = letzterTick + 1;
        }
        const double E = S + double(n + D) * proSample + double(kVorlaufTicks);
        for (int64_t N = std::max(erster, oben); double(N) < E; ++N) {
            const int64_t Q =
                T + std::llround((double(N - kVorlaufTicks) - S) / 192.0 * 60.0 / c.tempo * 48000.0);
            aufgabenBis(double(Q) * 1000.0 / 48000.0);
            setzeJetzt(Q);
            kontext->ruf("pos", {qivtarn::JsWert(double(N))});
            letzterTick = N;
        }
    }
    aufgabenBis(double(T + n + (laeuft ? D : 0)) * 1000.0 / 48000.0);
    if (jetzt - letzteAnzeige >= 2400) {
        letzteAnzeige = jetzt;
        const std::string a = kontext->auswerten("__anz()");
        if (!a.empty()) {
            std::lock_guard<std::mutex> g(anzeigeSperre);
            if (a != anzeigeText) anzeigeText = a;
        }
        echoPass();
    }
}

// One command on the logic thread, by kind.
void K_drubb::diene(Cmd& c)
{
    parameterPass();
    switch (c.art) {
    case 0:
        block(c);
        break;
    case 1: // MIDI in: status, data 1, data 2
        kontext->ruf("msg_int", {qivtarn::JsWert(c.ganz)});
        kontext->ruf("msg_int", {qivtarn::JsWert(double(c.zeit))});
        kontext->ruf("msg_int", {qivtarn::JsWert(c.tempo)});
        break;
    case 2:
        kontext->ruf("pwahl", {qivtarn::JsWert(c.ganz)});
        aufgabenBis(double(jetzt) * 1000.0 / 48000.0);
        echoPass();
        break;
    case 3:
        if (!c.worte.empty()) {
            std::vector<qivtarn::JsWert> w;
            w.reserve(c.worte.size());
            w.emplace_back(c.worte[0]);
            for (size_t i = 1; i < c.worte.size(); ++i) w.push_back(wort(c.worte[i]));
            kontext->ruf("fern", w);
            aufgabenBis(double(jetzt) * 1000.0 / 48000.0);
            echoPass();
        }
        break;
    case 5:
        kontext->ruf("panik", {});
        aufgabenBis(double(jetzt) * 1000.0 / 48000.0);
        break;
    case 6:
        kontextStart();
        break;
    case 7: {
        std::vector<qivtarn::JsWert> w;
        for (const std::string& x : c.worte) w.push_back(wort(x));
        kontext->ruf(c.text.c_str(), w);
        aufgabenBis(double(jetzt) * 1000.0 / 48000.0);
        echoPass();
        break;
    }
    default:
        break;
    }
    if (c.art == 0) {
        // What was handed over with the block, before the block counts as done.
        std::deque<Cmd> dazu;
        if (c.fremdBis > 0) {
            std::lock_guard<std::mutex> g(rahmen.haupt);
            rahmen.nimm(dazu, c.fremdBis);
        }
        for (Cmd& d : dazu) diene(d);
    }
    // Offline rendering waits for this, also when the script failed.
    std::lock_guard<std::mutex> g(rahmen.haupt);
    if (c.art == 0) verarbeitet = c.zeit + c.ganz;
    else if (c.art == 6) verarbeitet = 0;
    if (c.art == 0 || c.art == 6) fortschritt.notify_all();
    if (mitschreiben.load()) protokoll.push_back(std::move(c));
}

// The logic thread: the key words, then the audio thread's commands, then
// those queued by the other threads.
void K_drubb::arbeit()
{
    gruppe = JSContextGroupCreate();
    qivtarn::setzeSkriptGrenze(gruppe);
    kontextStart();
    aufgabenBis(600.0);
    if (jetzt < 28800) jetzt = 28800;
    setzeJetzt(jetzt);
    echoPass();
    auto letzterBlock = std::chrono::steady_clock::now();
    for (;;) {
        std::deque<Cmd> fremd;
        // Offline what other threads queue (a pulse of another device, say) is handed
        // over with the next block and served after it, so it takes effect at the same
        // point of the render whenever it came; without blocks for as long as a block
        // may wait for this thread, the render has ended and it is served anyway. (Half a
        // second was not enough: on a busy machine other devices of one render can hold
        // the blocks up that long, and the pulse then landed elsewhere in the song.)
        const bool off = offline.load(std::memory_order_relaxed);
        {
            std::unique_lock<std::mutex> g(rahmen.haupt);
            rahmen.wecker.wait_for(g, std::chrono::milliseconds(5), [this, off, letzterBlock] {
                return stop ||
                       (!rahmen.schlange.empty() &&
                        (!off || std::chrono::steady_clock::now() - letzterBlock > qivtarn::kOfflineWarten)) ||
                       audioSchreib.load(std::memory_order_acquire) != audioLies.load(std::memory_order_relaxed) ||
                       tonartSchreib.load(std::memory_order_acquire) != tonartLies.load(std::memory_order_relaxed);
            });
            if (stop) break;
        }
        tonartenWeiter();
        const int32_t w = audioSchreib.load(std::memory_order_acquire);
        int32_t r = audioLies.load(std::memory_order_relaxed);
        while (r != w) {
            const AudioBefehl& b = audioBefehle[r % kAudioBefehle];
            Cmd c;
            c.art = b.art;
            c.zeit = b.zeit;
            c.ganz = b.ganz;
            c.spielt = b.spielt;
            c.tempo = b.tempo;
            c.position = b.position;
            c.fremdBis = b.fremdBis;
            gehoerteStopps.store(b.stopps, std::memory_order_relaxed);
            ++r;
            audioLies.store(r, std::memory_order_release);
            diene(c);
            letzterBlock = std::chrono::steady_clock::now();
        }
        if (!off || std::chrono::steady_clock::now() - letzterBlock > qivtarn::kOfflineWarten) {
            std::lock_guard<std::mutex> g(rahmen.haupt);
            rahmen.nimm(fremd);
        }
        for (Cmd& c : fremd) diene(c);
    }
    kontext.reset();
    JSContextGroupRelease(gruppe);
}

} // namespace qivvst
