#include "dev_zephal.h"
#include "dev_zephal_intern.h"

#include "Einb.h"
#include "JsZeitlimit.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include "ZahlText.h"
#include "OfflineWarten.h"

namespace qivvst {

namespace {

const qivtarn::ParamInfo kP[K_zephal::kAnzahl] = {
    { "o_raster", "Raster", 0, 100, 100, 1, "%" },
    { "o_motion", "Motion", 0, 200, 100, 1, "%" },
    { "o_char", "Character", -100, 100, 0, 1, "%" },
    { "m_tiefe", "Mod depth", 0, 100, 100, 1, "%" },
    { "o_folgen", "Follow", 0, 1, 1, 1, "" },
    { "o_stumm", "Mute", 0, 1, 0, 1, "" },
    { "o_freeze", "Freeze", 0, 1, 0, 1, "" },
    { "m_modus", "Mod mode", 0, 1, 0, 1, "" },
    { "o_preset", "Preset", 0, 78, 0, 1, "" },
    { "n_skala", "Scale", 0, 13, 0, 1, "" },
    { "n_range", "Range", 1, 3, 2, 1, "" },
    { "n_okt", "Octave", -3, 3, 0, 1, "" },
    { "n_gate", "Gate", 5, 200, 80, 1, "%" },
    { "n_legato", "Legato", 0, 1, 0, 1, "" },
    { "n_root", "Root", 0, 127, 48, 1, "" },
    { "n_walk", "Walk", 0, 100, 0, 1, "%" },
    { "n_gravity", "Gravity", 0, 100, 30, 1, "%" },
    { "n_motiv", "Motif", 0, 7, 0, 1, "" },
    { "n_vary", "Vary", 0, 100, 25, 1, "%" },
    { "n_pause", "Rest", 0, 100, 0, 1, "%" },
    { "n_tail", "Tail", 0, 8, 0, 1, "" },
    { "n_tzeit", "Tail Rate", 0, 5, 2, 1, "" },
    { "o_morph", "Morph", 0, 100, 0, 1, "%" },
};

// The same list, in the same order, is the script's own preset table.
const char* const kPresetNamen[K_zephal::kPresets] = {
    "Slow zirkov", "Sparse line", "Arpeggio", "Call and answer", "Bass walk", "Rising steps", "Random line", "Init",
    "Quarter Offbeat", "Eighth Stepper", "Triplet Roll", "Sixteenth Drive", "Half Time Bell", "Dotted Pulse",
    "Slow Two Voices", "Arp Up Four", "Arp Down Four", "Arp Five Wide", "Arp Six Triplet", "Arp Eight Fast",
    "Arp Three Slow", "Arp Octave Jump", "Arp Chord Stab", "Euclid 3 of 8", "Euclid 5 of 8", "Euclid 7 of 16",
    "Euclid 9 of 16", "Euclid Rotating", "Poly 3 Over 4", "Poly 5 Over 4", "Swing Shuffle", "Backbeat Stabs",
    "Bass Pedal", "Bass Eighth Walk", "Bass Syncopated", "Bass Octave Pump", "Bass Slide Line", "Bass Heartbeat",
    "Lead Singing Line", "Lead Call Answer", "Lead High Sparkle", "Lead Wide Leaps", "Lead Slow Climb",
    "Lead Hook Loop", "Motif Two Notes", "Motif Three Turn", "Motif Four Loop", "Motif Six Drifting",
    "Motif Eight Evolve", "Motif Twelve Long", "Drone Single", "Drone Fifth", "Drone Shimmer", "Pad Chord Bloom",
    "Ambient Drops", "Ambient Mist", "Ambient Sparse", "Echo Short Tail", "Echo Long Tail", "Echo Triplet Drops",
    "Echo Dense Fall", "Echo Quarter Steps", "Scatter Eight", "Scatter Dense", "Sparse Single Hits",
    "Sparse Odd Pairs", "Falling Sparks", "Rising Sparks", "Four On Floor Lead", "Offbeat Chords", "Gallop Bass",
    "Waltz Three", "March Two", "Pendulum", "Mallet Ladder", "Pluck Cascade", "Music Box", "Bell Peal",
};

} // namespace

std::atomic<int> K_zephal::kontexte{0};

ZephalTexte zephalTexteEingebaut()
{
    ZephalTexte t;
    t.zusatz = qivtarn::einb::finde("zephal_zusatz_js", t.zusatzLaenge);
    t.skript = qivtarn::einb::finde("zephal_js", t.skriptLaenge);
    return t;
}

ZephalTexte& zephalTexte()
{
    static ZephalTexte t = zephalTexteEingebaut();
    return t;
}

K_zephal::K_zephal()
{
    for (int i = 0; i < kAnzahl; ++i) werte[i].store(kP[i].start);
    faden = std::thread([this] { arbeit(); });
}

K_zephal::~K_zephal()
{
    {
        std::lock_guard<std::mutex> g(sperre);
        stop = true;
    }
    wecker.notify_all();
    fortschritt.notify_all();
    if (faden.joinable()) faden.join();
}

int64_t K_zephal::jetztUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

const qivtarn::ParamInfo* K_zephal::param(int i) const
{
    return i >= 0 && i < kAnzahl ? &kP[i] : nullptr;
}

void K_zephal::setzeParam(int i, float wert)
{
    if (i >= 0 && i < kAnzahl) werte[i].store(wert);
}

void K_zephal::rechne(float* links, float* rechts, int n)
{
    if (n <= 0) return;
    std::fill(links, links + n, 0.0f);
    std::fill(rechts, rechts + n, 0.0f);
}

const char* K_zephal::presetName(int i) const
{
    return i >= 0 && i < kPresets ? kPresetNamen[i] : "";
}

bool K_zephal::legeBefehl(Cmd c, bool grenze, bool wecken)
{
    {
        std::lock_guard<std::mutex> g(sperre);
        if (grenze && befehle.size() >= kBefehleMax) return false;
        befehle.push_back(std::move(c));
        if (wecken) weckeGesperrt();
    }
    if (wecken) wecker.notify_all();
    return true;
}

void K_zephal::ladePreset(int i)
{
    if (i < 0 || i >= kPresets) return;
    // A host may change the program from its audio thread: no wake-up
    // call, the thread takes it at its next look.
    legeBefehl(Cmd { 0, { "e_preset", std::to_string(i) } }, true, false);
}

std::string K_zephal::zustand() const
{
    std::lock_guard<std::mutex> g(sperre);
    return zustandText;
}

void K_zephal::setzeZustand(const std::string& text)
{
    if (text.size() < 2) return;
    {
        std::lock_guard<std::mutex> g(sperre);
        zustandText = text;
        befehle.push_back(Cmd { 0, { "__zustandText", text } });
        weckeGesperrt();
    }
    wecker.notify_all();
}

void K_zephal::setzeTransport4(bool s, double t, double pos, double)
{
    position.store(pos);
    tempo.store(t <= 0.0 ? 120.0 : t);
    stand.store(jetztUs());
    standProbe.store(audioZaehler);
    spielt.store(s);
}

void K_zephal::midi(int status, int d1, int d2)
{
    const uint32_t s = ringSchreib.load(std::memory_order_relaxed);
    if (s - ringLies.load(std::memory_order_acquire) >= kRing) return;
    ring[s % kRing] = MidiOut { status, d1, d2, 0 };
    ringProbe[s % kRing] = zyklusProbe;
    ringSchreib.store(s + 1, std::memory_order_release);
}

int K_zephal::holeMidi(MidiOut* aus, int max)
{
    if (max <= 0) return 0;
    const uint32_t w = ringSchreib.load(std::memory_order_acquire);
    uint32_t r = ringLies.load(std::memory_order_relaxed);
    int n = 0;
    for (; r != w && n < max; ++r) aus[n++] = ring[r % kRing];
    ringLies.store(r, std::memory_order_release);
    return n;
}

int K_zephal::holeMidiBlock(MidiOut* aus, int max, int64_t zeit, int n, bool offline)
{
    audioZaehler = zeit + std::max(n, 0);
    if (!ersterBlock.load(std::memory_order_relaxed)) {
        ersterBlockUs.store(jetztUs(), std::memory_order_relaxed);
        ersterBlock.store(true, std::memory_order_release);
    }
    if (offline) {
        std::unique_lock<std::mutex> g(sperre);
        audioAnfang = zeit;
        audioZiel = zeit + std::max(n, 0);
        g.unlock();
        wecker.notify_all();
        g.lock();
        fortschritt.wait_for(g, qivtarn::kOfflineWarten,
                             [&] { return logikBis >= audioZiel || stop || !logikAktiv; });
    }
    // Offline each message carries the sample of the cycle that sent it: it
    // goes out there, and one due after this block waits for the next.
    if (max <= 0) return 0;
    const uint32_t w = ringSchreib.load(std::memory_order_acquire);
    uint32_t r = ringLies.load(std::memory_order_relaxed);
    int k = 0;
    for (; r != w && k < max; ++r) {
        const int64_t p = ringProbe[r % kRing];
        if (p >= zeit + n) break;
        aus[k] = ring[r % kRing];
        aus[k].versatz = p < 0 ? 0 : int32_t(std::clamp<int64_t>(p - zeit, 0, std::max(n - 1, 0)));
        ++k;
    }
    ringLies.store(r, std::memory_order_release);
    return k;
}

std::size_t K_zephal::befehleWartend()
{
    std::lock_guard<std::mutex> g(sperre);
    return befehle.size();
}

std::size_t K_zephal::anzeigeWartend()
{
    std::lock_guard<std::mutex> g(sperre);
    return anzeige.size();
}

void K_zephal::anzeigeLegen(const std::string& text)
{
    std::lock_guard<std::mutex> g(sperre);
    if (anzeige.size() < kAnzeigeMax) anzeige.push_back(text);
}

void K_zephal::Lauf::js(const std::string& text)
{
    k.auswerten(text.c_str());
}

K_zephal::Lauf::~Lauf()
{
    for (JSObjectRef f : { allesFn, taktFn, schlussFn })
        if (f != nullptr) JSValueUnprotect(k.kontext(), f);
}

double K_zephal::Lauf::rufe(JSObjectRef& fn, const char* name, int anzahl, const double* werte, std::string& aus)
{
    JSContextRef c = k.kontext();
    if (fn == nullptr) fn = qivtarn::holeFn(c, name);
    if (fn == nullptr || !JSObjectIsFunction(c, fn)) return -2.0;
    JSValueRef argv[6];
    for (int i = 0; i < anzahl; ++i) argv[i] = JSValueMakeNumber(c, werte[i]);
    JSValueRef ausnahme = nullptr;
    JSValueRef r = JSObjectCallAsFunction(c, fn, nullptr, std::size_t(anzahl), argv, &ausnahme);
    if (ausnahme != nullptr) {
        k.fehlerMelden(std::string(name) + ": " + qivtarn::wertText(c, ausnahme));
        return -3.0;
    }
    if (r == nullptr) return -1.0;
    if (JSValueIsNumber(c, r)) {
        const double n = JSValueToNumber(c, r, nullptr);
        return n >= 0.0 ? n : -1.0;
    }
    // The output, then 0x1D and the next due time.
    aus = qivtarn::wertText(c, r);
    const std::size_t t = aus.rfind('\x1D');
    if (t == std::string::npos) {
        aus.clear();
        return -1.0;
    }
    const double n = qivtarn::atofC(aus.c_str() + t + 1);
    aus.resize(t);
    return n >= 0.0 ? n : -1.0;
}

double K_zephal::Lauf::rest(int stufe, double t, bool ganz, double tp, double rn, double ps, std::string& aus)
{
    if (stufe < 1) k.setzeZahl("__now", t);
    if (ganz) {
        if (stufe < 2 && tp == tp) ruf("tempo", { qivtarn::JsWert(tp) });
        if (stufe < 3 && rn == rn) ruf("run", { qivtarn::JsWert(rn) });
        if (stufe < 4 && ps == ps) ruf("pos", { qivtarn::JsWert(ps) });
        if (stufe < 5) aus = alles();
    }
    return k.naechsteAufgabe();
}

double K_zephal::Lauf::takt(double t, bool aufgaben, bool ganz, double tp, double rn, double ps, std::string& aus)
{
    aus.clear();
    const double w[6] = { t, aufgaben ? 1.0 : 0.0, ganz ? 1.0 : 0.0, tp, rn, ps };
    const double n = rufe(taktFn, "__takt", 6, w, aus);
    if (n > -2.0) return n;
    // A call cut short by the time limit: finish the cycle as single calls.
    const int stufe = n == -2.0 ? 0 : std::atoi(k.auswerten("__taktStufe").c_str());
    return rest(stufe, t, ganz, tp, rn, ps, aus);
}

double K_zephal::Lauf::schluss(double tp, double rn, double ps, std::string& aus)
{
    aus.clear();
    const double w[3] = { tp, rn, ps };
    const double n = rufe(schlussFn, "__schluss", 3, w, aus);
    if (n > -2.0) return n;
    const int stufe = n == -2.0 ? 1 : std::max(1, std::atoi(k.auswerten("__taktStufe").c_str()));
    return rest(stufe, 0.0, true, tp, rn, ps, aus);
}

std::string K_zephal::Lauf::alles()
{
    if (allesFn == nullptr) allesFn = qivtarn::holeFn(k.kontext(), "__alles");
    if (allesFn == nullptr || !JSObjectIsFunction(k.kontext(), allesFn)) return {};
    JSValueRef ausnahme = nullptr;
    JSValueRef r = JSObjectCallAsFunction(k.kontext(), allesFn, nullptr, 0, nullptr, &ausnahme);
    if (ausnahme != nullptr) {
        k.fehlerMelden("__alles: " + qivtarn::wertText(k.kontext(), ausnahme));
        return {};
    }
    return r != nullptr && JSValueIsString(k.kontext(), r) ? qivtarn::wertText(k.kontext(), r) : std::string();
}

bool K_zephal::Lauf::ruf(const std::string& name, const std::vector<qivtarn::JsWert>& args)
{
    return k.ruf(name.c_str(), args);
}

void K_zephal::kette(Lauf& l)
{
    if (kettenText) kette(l, kettenText());
}

void K_zephal::kette(Lauf& l, std::string t)
{
    if (t.empty() || t == letzteKette) return;
    letzteKette = t;
    l.ruf("__kette", { qivtarn::JsWert(std::move(t)) });
}

void K_zephal::arbeit()
{
    // The logic clock (µs): live the steady clock plus an offset that keeps
    // it from going back after an offline stretch; offline it follows the
    // host's samples from where it stood.
    int64_t versatz = 0, letztL = jetztUs(), basisL = 0, basisS = 0;
    bool warOffline = false;
    auto vonProbe = [&](int64_t probe) {
        return basisL + int64_t(double(probe - basisS) * 1e6 / hostRate.load());
    };
    auto jetztL = [&] { return offlineModus.load() ? letztL : jetztUs() + versatz; };
    // Sleeps until zielL, live waking early for handed-over work but never
    // before mindestL; the logic time of the cycle then, -1 at the end.
    auto schlafe = [&](int64_t zielL, int64_t mindestL, bool wachbar) -> int64_t {
        for (;;) {
            if (offlineModus.load()) {
                std::unique_lock<std::mutex> g(sperre);
                wecker.wait_for(g, std::chrono::milliseconds(2),
                                [&] { return stop || audioZiel > logikBis || !offlineModus.load(); });
                if (stop) return -1;
                if (!offlineModus.load() || audioZiel <= logikBis) continue;
                if (!warOffline) {
                    warOffline = true;
                    basisL = letztL;
                    basisS = audioAnfang;
                    logikBis = std::max(logikBis, audioAnfang);
                }
                const int64_t t = std::max(zielL, mindestL);
                if (t <= vonProbe(audioZiel)) {
                    letztL = t;
                    return t;
                }
                // Nothing more before this block's end: it may go on.
                logikBis = audioZiel;
                g.unlock();
                fortschritt.notify_all();
                continue;
            }
            if (warOffline) {
                warOffline = false;
                versatz = std::max<int64_t>(0, letztL - jetztUs());
            }
            using Uhr = std::chrono::steady_clock;
            const auto bis = [&](int64_t l) { return Uhr::time_point(std::chrono::microseconds(l - versatz)); };
            std::unique_lock<std::mutex> g(sperre);
            if (wecker.wait_until(g, bis(zielL), [&] { return stop || (wachbar && geweckt) || offlineModus.load(); })
                && !stop && !offlineModus.load())
                wecker.wait_until(g, bis(mindestL), [this] { return stop; });
            if (stop) return -1;
            if (offlineModus.load()) continue;
            letztL = std::max(letztL, jetztUs() + versatz);
            return letztL;
        }
    };
    struct Ende {
        K_zephal* k;
        ~Ende()
        {
            {
                std::lock_guard<std::mutex> g(k->sperre);
                k->logikAktiv = false;
            }
            k->fortschritt.notify_all();
        }
    } ende_{ this };
    {
        // From the clock's own start, not a fresh reading: offline the start-up wait
        // then ends at the same sample on every run, whenever the thread began.
        const int64_t beginn = letztL;
        if (schlafe(beginn + int64_t(kStartMs) * 1000, beginn, false) < 0) return;
        // Nor before the first block, unless the host renders nothing for
        // long: a bounce then starts the script on its own clock.
        const auto bis = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        std::unique_lock<std::mutex> g(sperre);
        while (!stop && !ersterBlock.load() && std::chrono::steady_clock::now() < bis)
            wecker.wait_for(g, std::chrono::milliseconds(2));
        if (stop) return;
    }
    JSContextGroupRef gruppe = JSContextGroupCreate();
    // A script call that never ends must not hold the thread and the host's
    // removal of the device for ever.
    qivtarn::setzeSkriptGrenze(gruppe);
    {
        qivtarn::JsKontext k(gruppe, 400, 1, 0);
        erzeugt.store(true);
        kontexte.fetch_add(1);
        k.nachMidi = [this](int s, int a, int b) { midi(s, a, b); };
        k.nachBus = [this](const std::vector<qivtarn::JsWert>& m) {
            // Nothing of the script leaves the device but its answer to a key question.
            if (!m.empty() && !m[0].istZahl && m[0].wort == "frage") meldungen.frage();
        };
        std::size_t shimLaenge = 0;
        const char* shim = qivtarn::einb::finde("shim_js", shimLaenge);
        bool ok = shim != nullptr && k.laden(shim, shimLaenge, "shim.js");
        k.setzeZahl("__rs", 1166546);
        k.setzeZahl("__spur", 1);
        const ZephalTexte t = zephalTexte();
        ok = ok && t.zusatz != nullptr && k.laden(t.zusatz, t.zusatzLaenge, "zusatz_shim.js");
        ok = ok && t.skript != nullptr && k.laden(t.skript, t.skriptLaenge, "zephal.js");
        // Live the script's time zero lies the start-up wait after the first
        // block, as offline, where the logic clock stands until blocks come:
        // the script then starts at the same song position, however long the
        // device existed before the host played and the script took to load.
        const bool nachBlock = ok && !warOffline && ersterBlock.load(std::memory_order_acquire);
        const int64_t null = ersterBlockUs.load(std::memory_order_relaxed) + versatz + int64_t(kStartMs) * 1000;
        if (nachBlock && schlafe(null, null, false) < 0) ok = false;
        if (ok) {
            Lauf l(k);
            kette(l);
            // Loaded after that point, it catches up from there.
            const int64_t s0 = nachBlock && !warOffline ? null : jetztL();
            nullpunkt.store(s0 - versatz);
            k.setzeZahl("__now", 0);
            l.ruf("bang");
            for (float& g : gesendet) g = std::numeric_limits<float>::quiet_NaN();
            bereit.store(true);
            double letztesTempo = -1.0;
            bool letztSpielt = false, letztOffen = false, erster = true, nochmal = false;
            int64_t letzteKetteUs = 0, letztePosUs = 0;
            double naechste = k.naechsteAufgabe();
            k.nachBus = [this, &nochmal](const std::vector<qivtarn::JsWert>& m) {
                if (!m.empty() && !m[0].istZahl && m[0].wort == "frage") {
                    meldungen.frage();
                    nochmal = true; // the answer waits in the inbound queue
                }
            };
            std::string aus;
            std::vector<std::pair<int, float>> neu;
            for (;;) {
                // Sleep until something can be due: a task, the chain check,
                // the page counting as closed, or the look every 10 ms at
                // parameters, transport and keys, which the audio thread
                // cannot announce.
                const int64_t ende = jetztL();
                constexpr int64_t nie = std::numeric_limits<int64_t>::max();
                int64_t aufgabe = naechste >= 0.0 ? s0 + int64_t(std::ceil(naechste * 1000.0)) : nie;
                // The position rides on the wake-ups every 10 ms and never
                // comes early; a task due just before it waits for it, so the
                // two share one wake-up.
                const int64_t posZiel = letztSpielt ? letztePosUs + kPosUs : nie;
                if (aufgabe < posZiel && posZiel - aufgabe <= kAufgabeWartetUs && posZiel <= ende + kNachsehenUs)
                    aufgabe = posZiel;
                int64_t ziel = std::min({ ende + kNachsehenUs, aufgabe, letzteKetteUs + kKetteUs + 1 });
                if (letztOffen) ziel = std::min(ziel, letzteAbfrage.load() + versatz + kSeiteOffenUs);
                if (nochmal) ziel = ende;
                ziel = std::max(ziel, ende + kAbstandUs);
                const int64_t jetzt = schlafe(ziel, ende + kAbstandUs, true);
                if (jetzt < 0) break;
                // The first host sample at or after the cycle's logic time (offline).
                zyklusProbe = warOffline ? basisS + int64_t(std::ceil(double(jetzt - basisL) * hostRate.load() / 1e6 - 1e-9)) : -1;
                {
                    std::lock_guard<std::mutex> g(sperre);
                    geweckt = false;
                }
                nochmal = false;
                zyklen.fetch_add(1, std::memory_order_relaxed);
                meldungen.verarbeiten();
                std::vector<Meldung> ein;
                std::vector<Cmd> cmds;
                {
                    std::lock_guard<std::mutex> g(sperre);
                    ein = meldungen.nehmenGesperrt();
                    cmds.swap(befehle);
                }
                const double T = double(jetzt - s0) / 1000.0;
                const bool ketteDran = erster || jetzt - letzteKetteUs > kKetteUs;
                std::string ketteNeu;
                if (ketteDran) {
                    if (kettenText) ketteNeu = kettenText();
                    letzteKetteUs = jetzt;
                    if (ketteNeu == letzteKette) ketteNeu.clear();
                }
                // The page's own clock is the steady one; a render offline
                // does not depend on whether a page looks on.
                const bool offen = !warOffline && jetztUs() - letzteAbfrage.load() < kSeiteOffenUs;
                neu.clear();
                for (int i = 0; i < kAnzahl; ++i) {
                    const float v = werte[i].load();
                    if (v != gesendet[i]) neu.emplace_back(i, v);
                }
                const bool sp = spielt.load();
                const double tp = tempo.load();
                const double p = position.load();
                // Offline the report's logic time unrounded: a whole µs is up to two
                // millionths of a beat, enough to move a hit due on the beat to the
                // next cycle at some block sizes and not at others.
                const double u = warOffline ? double(basisL) + double(standProbe.load() - basisS) * 1e6 / hostRate.load()
                                            : double(stand.load() + versatz);
                const double schlaege = sp ? (double(jetzt) - u) / 1e6 * tp / 60.0 : 0.0;
                constexpr double nichts = std::numeric_limits<double>::quiet_NaN();
                const double tArg = erster || tp != letztesTempo ? tp : nichts;
                const double rArg = erster || sp != letztSpielt ? (sp ? 1.0 : 0.0) : nichts;
                const bool posDran = sp && (erster || !letztSpielt || jetzt - letztePosUs >= kPosUs);
                // Offline on a grid of a billionth of a beat, so that the host's block
                // positions, summed in other steps at other block sizes, give the script
                // the same number.
                const double pArg = !posDran ? nichts : warOffline ? std::round((p + schlaege) * 1e9) / 1e9 : p + schlaege;
                if (posDran) letztePosUs = jetzt;
                // Most cycles only run tasks and move the position: one call,
                // or none when nothing is due, since then the script has had
                // no chance to produce output.
                const bool ganz = ketteNeu.empty() && !(offen && !letztOffen) && neu.empty() && ein.empty() && cmds.empty();
                const bool faellig = naechste >= 0.0 && naechste <= T;
                aus.clear();
                if (!ganz || faellig || tArg == tArg || rArg == rArg || pArg == pArg)
                    naechste = l.takt(T, faellig, ganz, tArg, rArg, pArg, aus);
                if (!ganz) {
                    if (!ketteNeu.empty()) kette(l, std::move(ketteNeu));
                    if (offen && !letztOffen) l.ruf("edAll");
                    for (const auto& [i, v] : neu) {
                        gesendet[i] = v;
                        l.ruf("p", { qivtarn::JsWert(kP[i].id), qivtarn::JsWert(double(v)) });
                    }
                    for (const auto& m : ein)
                        if (!m.empty()) l.ruf("fern", Lauf::meldung(m, 0));
                    for (const auto& c : cmds) befehlAus(l, c);
                    naechste = l.schluss(tArg, rArg, pArg, aus);
                }
                verteile(l, aus);
                letztSpielt = sp;
                letztesTempo = tp;
                letztOffen = offen;
                erster = false;
            }
            k.nachBus = nullptr;
            bereit.store(false);
        }
    }
    JSContextGroupRelease(gruppe);
}

std::unique_ptr<Kern> macheKern_zephal()
{
    return std::make_unique<K_zephal>();
}

} // namespace qivvst
