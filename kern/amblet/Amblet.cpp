#include "Amblet.h"

#include "Einb.h"
#include "JsZeitlimit.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include "ZahlText.h"

namespace qivtarn {

namespace {

// The device script ships as four texts that run as one, in this order.
const std::string& geraeteSkript()
{
    static const std::string text = [] {
        std::string s;
        for (const char* name : {"amblet_js", "amblet_akkord_js", "amblet_folge_js", "amblet_begleit_js"}) {
            std::size_t n = 0;
            const char* t = einb::finde(name, n);
            if (t == nullptr)
                return std::string();
            s.append(t, n);
            s += '\n';
        }
        return s;
    }();
    return text;
}

} // namespace

AmbletTexte ambletTexteEingebaut()
{
    AmbletTexte t;
    t.daten = einb::finde("amblet_daten_json", t.datenLaenge);
    t.shim = einb::finde("shim_js", t.shimLaenge);
    const std::string& skript = geraeteSkript();
    t.skript = skript.empty() ? nullptr : skript.data();
    t.skriptLaenge = skript.size();
    t.geraeteShim = einb::finde("amblet_shim_js", t.geraeteShimLaenge);
    return t;
}

AmbletTexte& ambletTexte()
{
    static AmbletTexte t = ambletTexteEingebaut();
    return t;
}

namespace {

constexpr int kSpuren = 8;
constexpr int kRing = 8192;
constexpr int64_t kProMinute = 2880000; // 60 s × 48000
constexpr std::size_t kBusGrenze = 1048575;
constexpr std::size_t kFehlerGrenze = 4000;
// A task whose due time stays at the sample it just ran at is parked after
// this many runs there, so a broken queue cannot hold the clock for ever.
constexpr int kGleicheLaeufe = 10000;

const char* const kKonfigAusdruck = "KONFIG.params.map(function(k){return k+'\\t'+pv(k,0);}).join('\\n')";
const char* const kParamAusdruck =
    "__AMBLET.params.map(function(q){return [q.id,q.name,q.min,q.max,q.start,q.typ,(q.enum||[]).join('|')]"
    ".join('\\t');}).join('\\n')";
const char* const kPresetAusdruck = "presetListe().map(function(x){return x.n+'\\t'+x.b;}).join('\\n')";
const char* const kSkalenAusdruck = "__AMBLET.skalen.skalen.map(function(s){return s.n;}).join('\\n')";

bool gueltig(int spur)
{
    return spur >= 0 && spur < kSpuren;
}

// Tempos the tick clock can run at: beyond this the ticks would come
// several per sample, and a non-finite or tiny tempo would overflow the
// tick times.
constexpr double kTempoMax = 4000.0;

bool brauchbar(double bpm)
{
    return bpm > 0 && bpm <= kTempoMax;
}

// Double to engine samples, saturated.
int64_t samples(double d)
{
    if (!(d > -9.2e18))
        return INT64_MIN;
    if (d >= 9.2e18)
        return INT64_MAX - 1;
    return std::llround(d);
}

} // namespace

namespace {

// Text helpers of the bridge.
std::vector<std::string> zeilen(const std::string& text)
{
    std::vector<std::string> aus;
    std::size_t a = 0;
    while (a < text.size()) {
        const std::size_t e = text.find('\n', a);
        if (e == std::string::npos) {
            aus.push_back(text.substr(a));
            break;
        }
        aus.push_back(text.substr(a, e - a));
        a = e + 1;
    }
    return aus;
}

std::vector<std::string> teile(const std::string& text, const std::string& trenner)
{
    std::vector<std::string> aus;
    if (trenner.empty()) {
        aus.push_back(text);
        return aus;
    }
    std::size_t a = 0;
    for (;;) {
        const std::size_t e = text.find(trenner, a);
        if (e == std::string::npos) {
            aus.push_back(text.substr(a));
            return aus;
        }
        aus.push_back(text.substr(a, e - a));
        a = e + trenner.size();
    }
}

std::vector<JsWert> atome(const std::vector<std::string>& worte)
{
    std::vector<JsWert> aus;
    aus.reserve(worte.size());
    for (const std::string& w : worte) {
        char* ende = nullptr;
        const double d = w.empty() ? 0.0 : qivtarn::strtodC(w.c_str(), &ende);
        if (!w.empty() && ende == w.c_str() + w.size())
            aus.emplace_back(d);
        else
            aus.emplace_back(w);
    }
    return aus;
}

} // namespace

struct NotenEreignis {
    int64_t zeit = 0;
    uint8_t art = 0;
    uint8_t hoehe = 0;
    uint8_t staerke = 0;
    uint8_t kanal = 0;
    float bend = 0.0f;
    int32_t generation = 0;
};

struct Kanal {
    int32_t bend = 8192;
    double bereich = 48.0;
    int32_t rpnMsb = 127;
    int32_t rpnLsb = 127;
    int32_t datenMsb = 48;
};

struct alignas(64) Spur {
    std::atomic<bool> aktiv{false};
    std::atomic<int32_t> generation{0};
    NotenEreignis ring[kRing];
    alignas(64) std::atomic<uint32_t> schreib{0};
    alignas(64) std::atomic<uint32_t> lese{0};
    // Touched only by hole.
    struct alignas(64) Verbraucher {
        int32_t gesehen = 0;
        int64_t letzteGrenze = 0;
        uint8_t klang[128] = {};
        uint8_t kanal[128] = {};
        float bend[128] = {};
        int32_t flush = 128;
    } verbraucher;
    alignas(64) int32_t schreibGeneration = 0;
    std::unique_ptr<JsKontext> kontext;
    double naechste = -2.0;
    int64_t letzterLauf = -1;
    int gleicheLaeufe = 0;
    Kanal kanaele[16];
    uint16_t klang[16][128] = {};
    std::unordered_map<std::string, double> werte;
};

struct Befehl {
    int32_t art = 0;
    int32_t spur = 0;
    int32_t a = 0, b = 0, c = 0;
    double wert = 0.0;
    std::string name;
    std::vector<std::string> worte;
    int64_t sample = 0;
};

struct BusMsg {
    int32_t sender = 0;
    std::vector<JsWert> werte;
};

struct alignas(64) Amblet::Impl {
    struct Snap {
        double tempo = 120.0;
        int32_t zaehler = 4;
        int32_t nenner = 4;
        bool laeuft = false;
        int64_t position = 0;
    };

    JSContextGroupRef gruppe = nullptr;
    Spur spuren[kSpuren];

    std::atomic<int32_t> meldeZaehler{0};
    std::atomic<double> mTempo{120.0};
    std::atomic<int32_t> mZaehler{4};
    std::atomic<int32_t> mNenner{4};
    std::atomic<bool> mLaeuft{false};
    std::atomic<int64_t> mPosition{0};
    bool zuletztGemeldet = false;
    std::atomic<int32_t> stoppGeneration{0};

    std::mutex befehlMutex;
    std::deque<Befehl> befehle;
    std::mutex slotMutex;
    bool slotBelegt[kSpuren] = {};

    std::atomic<int64_t> notenAn{0}, notenAus{0}, spaet{0}, ueberlauf{0}, busNachrichten{0}, bendBeiKlang{0};
    std::atomic<int64_t> minVorlauf{INT64_MAX};

    mutable std::mutex logMutex;
    bool protokoll = false;
    std::string aufrufLog;
    std::string fehlerText;
    std::atomic<int64_t> fehlerZahl{0};

    int64_t jetzt = 0;
    bool laeuft = false;
    bool startWunsch = false;
    bool stoppWunsch = false;
    bool startGueltig = false;
    int64_t wunschStart = 0;
    int64_t startSample = 0;
    double schlaegeBeiStart = 0.0;
    double tempo = 120.0;
    int64_t tick = 0;
    int32_t zaehler = 4;
    int32_t nenner = 4;
    int32_t gesehenStopp = 0;
    bool stumm = false;
    int32_t tiefe = 0;
    std::deque<BusMsg> busSchlange;
    std::mutex busMutex;
    std::string busText;

    std::vector<std::string> presetNamen, presetTexte, skalenNamen;
    std::vector<AmbletParamInfo> params;
    mutable std::mutex werteMutex;

    Snap snap;

    Impl();
    ~Impl();

    void schicke(Befehl b)
    {
        std::lock_guard<std::mutex> l(befehlMutex);
        befehle.push_back(std::move(b));
    }
    void befehleAbarbeiten();
    void befehl(Befehl& b);
    void melde(const Takt& t);
    Snap leseSnap() const;
    void lauf(const Snap& s);
    void startLauf(int64_t s, const Snap& sn);
    void stoppLauf();
    void setzeTempo(double bpm);
    void zeitgeberSetzen();
    void laufe(int64_t grenze);

    void anlegen(int t, int preset);
    void ladeGeraet(JsKontext& k, int spur);
    void fehlerEin(JsKontext& k, const std::string& marke);
    void rufRoh(JsKontext& k, int spur, const char* name, const std::vector<JsWert>& werte);
    void aufruf(int spur, const char* name, const std::vector<JsWert>& werte);
    void verteileWennFertig()
    {
        if (tiefe == 0)
            verteile();
    }
    void setzePreset(int spur, int p);
    void werteLesen(int spur);
    void midi(int spur, int status, int d1, int d2);
    void schreibe(Spur& s, bool an, int hoehe, int staerke, int kanal, float bend);
    void bus(int spur, const std::vector<JsWert>& werte);
    void verteile();
    void baueKataloge();
};

Amblet::Impl::Impl()
{
    gruppe = JSContextGroupCreate();
    setzeSkriptGrenze(gruppe);
    baueKataloge();
}

Amblet::Impl::~Impl()
{
    for (Spur& s : spuren)
        s.kontext.reset();
    JSContextGroupRelease(gruppe);
}

void Amblet::Impl::befehleAbarbeiten()
{
    std::deque<Befehl> jetztDran;
    {
        std::lock_guard<std::mutex> l(befehlMutex);
        jetztDran.swap(befehle);
    }
    for (Befehl& b : jetztDran)
        befehl(b);
}

void Amblet::Impl::aufruf(int spur, const char* name, const std::vector<JsWert>& werte)
{
    Spur& s = spuren[spur];
    if (!s.kontext)
        return;
    ++tiefe;
    rufRoh(*s.kontext, spur, name, werte);
    --tiefe;
    verteileWennFertig();
}

void Amblet::Impl::befehl(Befehl& b)
{
    const int t = b.spur;
    switch (b.art) {
    case 0:
        if (gueltig(t))
            anlegen(t, b.a);
        break;
    case 1: {
        if (!gueltig(t) || !spuren[t].kontext)
            break;
        Spur& s = spuren[t];
        stumm = true;
        aufruf(t, "notifydeleted", {});
        stumm = false;
        s.aktiv.store(false, std::memory_order_release);
        s.schreibGeneration = s.generation.fetch_add(1) + 1;
        s.kontext.reset();
        break;
    }
    case 2:
        if (gueltig(t) && spuren[t].kontext) {
            setzePreset(t, b.a);
            werteLesen(t);
        }
        break;
    case 3:
        if (gueltig(t) && spuren[t].kontext) {
            aufruf(t, "__setp", {JsWert(b.name), JsWert(b.wert)});
            werteLesen(t);
        }
        break;
    case 4:
        if (gueltig(t) && spuren[t].kontext) {
            aufruf(t, "msg_int", {JsWert(b.a)});
            aufruf(t, "msg_int", {JsWert(b.b)});
            aufruf(t, "msg_int", {JsWert(b.c)});
            werteLesen(t);
        }
        break;
    case 5: {
        const std::vector<JsWert> werte = atome(b.worte);
        if (werte.empty())
            break;
        ++tiefe;
        for (int i = 0; i < kSpuren; ++i)
            if (spuren[i].kontext)
                rufRoh(*spuren[i].kontext, i, "fern", werte);
        --tiefe;
        verteileWennFertig();
        break;
    }
    case 6:
        startWunsch = true;
        stoppWunsch = false;
        startGueltig = true;
        wunschStart = b.sample;
        break;
    case 7:
        startWunsch = false;
        stoppWunsch = true;
        break;
    case 8:
        if (gueltig(t) && spuren[t].kontext) {
            aufruf(t, b.name.c_str(), atome(b.worte));
            werteLesen(t);
        }
        break;
    default:
        break;
    }
}

void Amblet::Impl::melde(const Takt& t)
{
    meldeZaehler.fetch_add(1, std::memory_order_acq_rel);
    mTempo.store(t.tempo, std::memory_order_relaxed);
    mZaehler.store(t.zaehler, std::memory_order_relaxed);
    mNenner.store(t.nenner, std::memory_order_relaxed);
    mLaeuft.store(t.laeuft, std::memory_order_relaxed);
    mPosition.store(t.position, std::memory_order_relaxed);
    meldeZaehler.fetch_add(1, std::memory_order_release);
    if (zuletztGemeldet && !t.laeuft) {
        for (Spur& s : spuren)
            s.generation.fetch_add(1);
        stoppGeneration.fetch_add(1);
    }
    zuletztGemeldet = t.laeuft;
}

Amblet::Impl::Snap Amblet::Impl::leseSnap() const
{
    Snap s;
    for (;;) {
        const int32_t vor = meldeZaehler.load(std::memory_order_acquire);
        if (vor & 1)
            continue;
        s.tempo = mTempo.load(std::memory_order_relaxed);
        s.zaehler = mZaehler.load(std::memory_order_relaxed);
        s.nenner = mNenner.load(std::memory_order_relaxed);
        s.laeuft = mLaeuft.load(std::memory_order_relaxed);
        s.position = mPosition.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (meldeZaehler.load(std::memory_order_relaxed) == vor)
            return s;
    }
}

void Amblet::Impl::lauf(const Snap& s)
{
    const int32_t sg = stoppGeneration.load();
    if (sg != gesehenStopp) {
        gesehenStopp = sg;
        startWunsch = false;
        if (laeuft)
            stoppLauf();
        else
            for (Spur& sp : spuren)
                sp.schreibGeneration = sp.generation.load();
    }
    if (stoppWunsch && !s.laeuft)
        stoppWunsch = false;
    if (!startWunsch && (!s.laeuft || stoppWunsch)) {
        if (laeuft)
            stoppLauf();
    } else {
        if (!laeuft)
            startLauf(startGueltig ? wunschStart : s.position + 7200, s);
        startGueltig = false;
    }
    if (brauchbar(s.tempo) && std::fabs(s.tempo - tempo) > 1e-9)
        setzeTempo(s.tempo);
}

void Amblet::Impl::startLauf(int64_t s, const Snap& sn)
{
    for (Spur& sp : spuren)
        sp.schreibGeneration = sp.generation.load();
    startSample = std::max(jetzt, s);
    schlaegeBeiStart = 0.0;
    // A report without a usable tempo keeps the running one: the tick
    // spacing divides by it.
    if (brauchbar(sn.tempo))
        tempo = sn.tempo;
    tick = 0;
    zaehler = sn.zaehler < 2 ? 1 : sn.zaehler;
    nenner = sn.nenner < 2 ? 1 : sn.nenner;
    laeuft = true;
    zeitgeberSetzen();
    for (int i = 0; i < kSpuren; ++i) {
        if (!spuren[i].kontext)
            continue;
        spuren[i].kontext->setzeZahl("__tempo", tempo);
        aufruf(i, "zeit", {JsWert(zaehler), JsWert(nenner)});
        aufruf(i, "tempo", {JsWert(tempo)});
        aufruf(i, "run", {JsWert(1)});
    }
}

void Amblet::Impl::stoppLauf()
{
    stumm = true;
    laeuft = false;
    zeitgeberSetzen();
    for (int i = 0; i < kSpuren; ++i)
        aufruf(i, "run", {JsWert(0)});
    stumm = false;
    for (Spur& sp : spuren) {
        if (sp.kontext)
            std::memset(sp.klang, 0, sizeof sp.klang);
        sp.schreibGeneration = sp.generation.load();
    }
}

void Amblet::Impl::setzeTempo(double bpm)
{
    if (laeuft) {
        schlaegeBeiStart += static_cast<double>(jetzt - startSample) * tempo / kProMinute;
        startSample = jetzt;
    }
    tempo = bpm;
    for (int i = 0; i < kSpuren; ++i) {
        if (!spuren[i].kontext)
            continue;
        spuren[i].kontext->setzeZahl("__tempo", bpm);
        aufruf(i, "tempo", {JsWert(bpm)});
    }
}

void Amblet::Impl::zeitgeberSetzen()
{
    for (Spur& sp : spuren)
        if (sp.kontext)
            sp.kontext->setzeZahl("__laeuft", laeuft ? 1.0 : 0.0);
}

void Amblet::Impl::laufe(int64_t grenze)
{
    for (;;) {
        int64_t beste = INT64_MAX;
        int spur = -1;
        for (int i = 0; i < kSpuren; ++i) {
            Spur& sp = spuren[i];
            if (!sp.kontext)
                continue;
            if (sp.naechste == -2.0)
                sp.naechste = sp.kontext->naechsteAufgabe();
            if (!(sp.naechste >= 0) || !std::isfinite(sp.naechste))
                continue;
            const int64_t faellig = samples(std::ceil(sp.naechste * 48000.0 / 1000.0 - 1e-6));
            if (faellig < beste) {
                beste = faellig;
                spur = i;
            }
        }
        bool istTick = false;
        if (laeuft) {
            const int64_t faellig = samples(static_cast<double>(startSample)
                                            + std::round((static_cast<double>(tick) / 192.0 - schlaegeBeiStart)
                                                         * kProMinute / tempo));
            if (faellig < beste) {
                beste = faellig;
                istTick = true;
            }
        }
        if ((spur < 0 && !istTick) || beste > grenze)
            break;
        jetzt = std::max(jetzt, beste);
        if (!istTick) {
            Spur& sp = spuren[spur];
            ++tiefe;
            sp.kontext->setzeZahl("__now", static_cast<double>(jetzt) / 48.0);
            const bool gut = sp.kontext->laufeAufgaben(static_cast<double>(jetzt) / 48.0);
            sp.naechste = -2.0;
            if (sp.letzterLauf == jetzt) {
                ++sp.gleicheLaeufe;
            } else {
                sp.letzterLauf = jetzt;
                sp.gleicheLaeufe = 0;
            }
            // A queue that fails or never moves on is not asked again until
            // the next script call.
            if (!gut || sp.gleicheLaeufe > kGleicheLaeufe)
                sp.naechste = -1.0;
            --tiefe;
            verteileWennFertig();
        } else {
            for (int i = 0; i < kSpuren; ++i)
                aufruf(i, "pos", {JsWert(static_cast<double>(tick))});
            ++tick;
        }
    }
    jetzt = std::max(jetzt, grenze);
}

// --- the script bridge ---

void Amblet::Impl::anlegen(int t, int preset)
{
    Spur& s = spuren[t];
    s.kontext.reset();
    s.schreibGeneration = s.generation.fetch_add(1) + 1;
    s.naechste = -2.0;
    s.letzterLauf = -1;
    s.gleicheLaeufe = 0;
    for (Kanal& k : s.kanaele)
        k = Kanal{};
    std::memset(s.klang, 0, sizeof s.klang);

    auto k = std::make_unique<JsKontext>(gruppe, t, 1, 0);
    k->nachBus = [this, t](const std::vector<JsWert>& w) { bus(t, w); };
    fehlerEin(*k, "spur " + std::to_string(t));
    k->nachMidi = [this, t](int st, int a, int b) { midi(t, st, a, b); };
    ladeGeraet(*k, t);
    k->setzeZahl("__tempo", tempo);
    k->setzeZahl("__laeuft", laeuft ? 1.0 : 0.0);
    s.kontext = std::move(k);
    s.aktiv.store(true, std::memory_order_release);

    aufruf(t, "bang", {});
    if (preset >= 0)
        setzePreset(t, preset);
    werteLesen(t);
    if (laeuft) {
        aufruf(t, "zeit", {JsWert(zaehler), JsWert(nenner)});
        aufruf(t, "tempo", {JsWert(tempo)});
        aufruf(t, "run", {JsWert(1)});
    }
}

namespace {

void ladeText(JsKontext& k, const char* text, std::size_t laenge, const char* name)
{
    if (text == nullptr) {
        k.fehlerMelden(std::string("laden ") + name + ": text missing");
        return;
    }
    k.laden(text, laenge, name);
}

} // namespace

void Amblet::Impl::ladeGeraet(JsKontext& k, int spur)
{
    const AmbletTexte& t = ambletTexte();
    if (t.daten == nullptr) {
        k.fehlerMelden("laden amblet_daten.json: text missing");
    } else {
        std::string d;
        d.reserve(t.datenLaenge + 32);
        d += "var __AMBLET = ";
        d.append(t.daten, t.datenLaenge);
        d += ";";
        k.laden(d.data(), d.size(), "amblet_daten.json");
    }
    ladeText(k, t.shim, t.shimLaenge, "shim.js");
    k.setzeZahl("__rs", static_cast<double>((spur + 3) * 123457 + 87109));
    k.setzeZahl("__spur", spur >= 100 ? 0.0 : static_cast<double>(spur));
    ladeText(k, t.skript, t.skriptLaenge, "amblet.js");
    ladeText(k, t.geraeteShim, t.geraeteShimLaenge, "amblet_shim.js");
    k.ruf("__startwerte", {});
}

void Amblet::Impl::fehlerEin(JsKontext& k, const std::string& marke)
{
    k.nachFehler = [this, marke](const std::string& text) {
        fehlerZahl.fetch_add(1);
        std::lock_guard<std::mutex> l(logMutex);
        if (fehlerText.size() < kFehlerGrenze) {
            fehlerText += marke;
            fehlerText += ": ";
            fehlerText += text;
            fehlerText += '\n';
        }
    };
}

void Amblet::Impl::rufRoh(JsKontext& k, int spur, const char* name, const std::vector<JsWert>& werte)
{
    k.setzeZahl("__now", static_cast<double>(jetzt) * (1.0 / 48.0));
    bool an;
    {
        std::lock_guard<std::mutex> l(logMutex);
        an = protokoll;
    }
    if (an) {
        char zeit[48];
        qivtarn::formatC(zeit, sizeof zeit, "%.4f", static_cast<double>(jetzt) / 48.0);
        std::string zeile = zeit;
        zeile += "\tspur" + std::to_string(spur) + "\t" + name + "\t";
        for (std::size_t i = 0; i < werte.size(); ++i) {
            if (i > 0)
                zeile += ' ';
            zeile += werte[i].text();
        }
        zeile += '\n';
        std::lock_guard<std::mutex> l(logMutex);
        aufrufLog += zeile;
    }
    k.ruf(name, werte);
    if (gueltig(spur))
        spuren[spur].naechste = -2.0;
}

void Amblet::Impl::setzePreset(int spur, int p)
{
    if (!spuren[spur].kontext || presetNamen.empty())
        return;
    const int n = static_cast<int>(presetNamen.size());
    p = std::clamp(p, 0, n - 1);
    aufruf(spur, "preset", {JsWert(p)});
}

void Amblet::Impl::werteLesen(int spur)
{
    Spur& s = spuren[spur];
    if (!s.kontext)
        return;
    const std::string r = s.kontext->auswerten(kKonfigAusdruck);
    std::unordered_map<std::string, double> neu;
    for (const std::string& z : zeilen(r)) {
        const std::size_t tab = z.find('\t');
        if (tab == std::string::npos)
            continue;
        neu[z.substr(0, tab)] = qivtarn::atofC(z.c_str() + tab + 1);
    }
    std::lock_guard<std::mutex> l(werteMutex);
    s.werte.swap(neu);
}

void Amblet::Impl::midi(int spur, int status, int d1, int d2)
{
    Spur& s = spuren[spur];
    const int c = status & 0x0F;
    Kanal& k = s.kanaele[c];
    const int art = status & 0xF0;
    if (art == 0xE0) {
        k.bend = (d2 & 0x7F) * 128 + (d1 & 0x7F);
        for (int p = 0; p < 128; ++p)
            if (s.klang[c][p] != 0) {
                bendBeiKlang.fetch_add(1);
                break;
            }
        return;
    }
    if (art == 0xB0) {
        switch (d1) {
        case 101: k.rpnMsb = d2; break;
        case 100: k.rpnLsb = d2; break;
        case 6:
            if (k.rpnMsb == 0 && k.rpnLsb == 0) {
                k.datenMsb = d2;
                k.bereich = d2;
            }
            break;
        case 38:
            if (k.rpnMsb == 0 && k.rpnLsb == 0)
                k.bereich = k.datenMsb + d2 / 100.0;
            break;
        case 123:
            for (int p = 0; p < 128; ++p) {
                uint16_t& n = s.klang[c][p];
                if (stumm) {
                    n = 0;
                    continue;
                }
                while (n > 0) {
                    --n;
                    schreibe(s, false, p, 0, c, 0.0f);
                }
            }
            break;
        default: break;
        }
        return;
    }
    if (art != 0x80 && art != 0x90)
        return;
    const int hoehe = std::clamp(d1, 0, 127);
    if (art == 0x90 && d2 > 0) {
        const float bend = static_cast<float>((k.bend - 8192) / 8192.0 * k.bereich);
        uint16_t& n = s.klang[c][hoehe];
        if (n != 65535)
            ++n;
        schreibe(s, true, hoehe, std::min(d2, 127), c, bend);
    } else {
        uint16_t& n = s.klang[c][hoehe];
        if (n > 0)
            --n;
        schreibe(s, false, hoehe, 0, c, 0.0f);
    }
}

void Amblet::Impl::schreibe(Spur& s, bool an, int hoehe, int staerke, int kanal, float bend)
{
    if (stumm)
        return;
    const uint32_t w = s.schreib.load(std::memory_order_relaxed);
    const uint32_t r = s.lese.load(std::memory_order_acquire);
    if (w - r >= static_cast<uint32_t>(kRing)) {
        ueberlauf.fetch_add(1);
        return;
    }
    NotenEreignis& e = s.ring[w % kRing];
    e.zeit = jetzt;
    e.art = an ? 1 : 0;
    e.hoehe = static_cast<uint8_t>(hoehe);
    e.staerke = static_cast<uint8_t>(staerke);
    e.kanal = static_cast<uint8_t>(kanal);
    e.bend = bend;
    e.generation = s.schreibGeneration;
    s.schreib.store(w + 1, std::memory_order_release);
    (an ? notenAn : notenAus).fetch_add(1);
    const int64_t vorlauf = jetzt - snap.position;
    if (vorlauf < minVorlauf.load(std::memory_order_relaxed))
        minVorlauf.store(vorlauf, std::memory_order_relaxed);
}

void Amblet::Impl::bus(int spur, const std::vector<JsWert>& werte)
{
    busNachrichten.fetch_add(1);
    std::string zeile = std::to_string(spur) + "\t";
    for (std::size_t i = 0; i < werte.size(); ++i) {
        if (i > 0)
            zeile += ' ';
        zeile += werte[i].text();
    }
    {
        std::lock_guard<std::mutex> l(busMutex);
        if (busText.size() <= kBusGrenze) {
            busText += zeile;
            busText += '\n';
        }
    }
    busSchlange.push_back(BusMsg{spur, werte});
}

void Amblet::Impl::verteile()
{
    ++tiefe;
    while (!busSchlange.empty()) {
        BusMsg m = std::move(busSchlange.front());
        busSchlange.pop_front();
        for (int i = 0; i < kSpuren; ++i)
            if (i != m.sender && spuren[i].kontext)
                rufRoh(*spuren[i].kontext, i, "fern", m.werte);
    }
    --tiefe;
}

void Amblet::Impl::baueKataloge()
{
    JsKontext k(gruppe, 101, 1, 0);
    ladeGeraet(k, 0);
    for (const std::string& z : zeilen(k.auswerten(kParamAusdruck))) {
        const std::vector<std::string> f = teile(z, "\t");
        if (f.size() < 6)
            continue;
        AmbletParamInfo p;
        p.id = f[0];
        p.name = f[1];
        p.min = qivtarn::atofC(f[2].c_str());
        p.max = qivtarn::atofC(f[3].c_str());
        p.start = qivtarn::atofC(f[4].c_str());
        p.typ = std::atoi(f[5].c_str());
        if (f.size() >= 7 && !f[6].empty())
            p.enums = teile(f[6], "|");
        params.push_back(std::move(p));
    }
    k.ruf("bang", {});
    for (const std::string& z : zeilen(k.auswerten(kPresetAusdruck))) {
        const std::size_t tab = z.find('\t');
        presetNamen.push_back(z.substr(0, tab));
        presetTexte.push_back(tab == std::string::npos ? std::string() : z.substr(tab + 1));
    }
    skalenNamen = zeilen(k.auswerten(kSkalenAusdruck));
}

// --- facade ---

Amblet::Amblet(bool) : impl_(new Impl) {}

Amblet::~Amblet() = default;

void Amblet::taktMelden(const Takt& takt)
{
    impl_->melde(takt);
}

int Amblet::spurAnlegen(int preset)
{
    int t = -1;
    {
        std::lock_guard<std::mutex> l(impl_->slotMutex);
        for (int i = 0; i < kSpuren && t < 0; ++i)
            if (!impl_->slotBelegt[i]) {
                impl_->slotBelegt[i] = true;
                t = i;
            }
    }
    if (t < 0)
        return -1;
    Befehl b;
    b.art = 0;
    b.spur = t;
    b.a = preset;
    impl_->schicke(std::move(b));
    return t;
}

void Amblet::spurEntfernen(int spur)
{
    if (!gueltig(spur))
        return;
    Befehl b;
    b.art = 1;
    b.spur = spur;
    impl_->schicke(std::move(b));
    std::lock_guard<std::mutex> l(impl_->slotMutex);
    impl_->slotBelegt[spur] = false;
}

void Amblet::setzePreset(int spur, int preset)
{
    if (!gueltig(spur))
        return;
    Befehl b;
    b.art = 2;
    b.spur = spur;
    b.a = preset;
    impl_->schicke(std::move(b));
}

void Amblet::setzeParam(int spur, const char* id, double wert)
{
    if (!gueltig(spur) || id == nullptr)
        return;
    Befehl b;
    b.art = 3;
    b.spur = spur;
    b.name = id;
    b.wert = wert;
    impl_->schicke(std::move(b));
}

void Amblet::midiEin(int spur, int status, int d1, int d2)
{
    if (!gueltig(spur) || status < 0x80 || status > 0x9F)
        return;
    Befehl b;
    b.art = 4;
    b.spur = spur;
    b.a = status;
    b.b = d1 & 0x7F;
    b.c = d2 & 0x7F;
    impl_->schicke(std::move(b));
}

void Amblet::busEin(const std::string& text)
{
    Befehl b;
    b.art = 5;
    std::size_t a = 0;
    while (a < text.size()) {
        const std::size_t e = std::min(text.find(' ', a), text.size());
        if (e > a)
            b.worte.push_back(text.substr(a, e - a));
        a = e + 1;
    }
    impl_->schicke(std::move(b));
}

std::string Amblet::busAus()
{
    std::string t;
    std::lock_guard<std::mutex> l(impl_->busMutex);
    t.swap(impl_->busText);
    return t;
}

void Amblet::rufe(int spur, const char* name, const std::vector<std::string>& worte)
{
    if (!gueltig(spur) || name == nullptr)
        return;
    Befehl b;
    b.art = 8;
    b.spur = spur;
    b.name = name;
    b.worte = worte;
    impl_->schicke(std::move(b));
}

std::string Amblet::bildAus(int spur)
{
    if (!gueltig(spur) || !impl_->spuren[spur].kontext)
        return "[]";
    std::string r = impl_->spuren[spur].kontext->auswerten("__bildHole()");
    return r.empty() ? "[]" : r;
}

std::string Amblet::auswerten(int spur, const char* ausdruck)
{
    if (!gueltig(spur) || ausdruck == nullptr || !impl_->spuren[spur].kontext)
        return "";
    return impl_->spuren[spur].kontext->auswerten(ausdruck);
}

void Amblet::start(int64_t sample)
{
    Befehl b;
    b.art = 6;
    b.sample = sample;
    impl_->schicke(std::move(b));
}

void Amblet::stopp()
{
    for (Spur& s : impl_->spuren)
        s.generation.fetch_add(1);
    impl_->stoppGeneration.fetch_add(1);
    Befehl b;
    b.art = 7;
    impl_->schicke(std::move(b));
}

int Amblet::anzahlPresets() const
{
    return static_cast<int>(impl_->presetNamen.size());
}

const char* Amblet::presetName(int i) const
{
    return i >= 0 && i < anzahlPresets() ? impl_->presetNamen[i].c_str() : "";
}

const char* Amblet::presetGruppe(int i) const
{
    return i >= 0 && i < anzahlPresets() ? impl_->presetTexte[i].c_str() : "";
}

int Amblet::anzahlParam() const
{
    return static_cast<int>(impl_->params.size());
}

const AmbletParamInfo* Amblet::paramInfo(int i) const
{
    static const AmbletParamInfo leer;
    return i >= 0 && i < anzahlParam() ? &impl_->params[i] : &leer;
}

double Amblet::paramWert(int spur, const char* id) const
{
    if (id == nullptr)
        return 0.0;
    if (gueltig(spur)) {
        std::lock_guard<std::mutex> l(impl_->werteMutex);
        const auto& w = impl_->spuren[spur].werte;
        const auto it = w.find(id);
        if (it != w.end())
            return it->second;
    }
    for (const AmbletParamInfo& p : impl_->params)
        if (p.id == id)
            return p.start;
    return 0.0;
}

int Amblet::anzahlSkalen() const
{
    return static_cast<int>(impl_->skalenNamen.size());
}

const char* Amblet::skalaName(int i) const
{
    return i >= 0 && i < anzahlSkalen() ? impl_->skalenNamen[i].c_str() : "";
}

int Amblet::hole(int spur, int64_t grenze, Note* aus, int max)
{
    if (!gueltig(spur) || max <= 0 || aus == nullptr)
        return 0;
    Spur& s = impl_->spuren[spur];
    Spur::Verbraucher& v = s.verbraucher;
    const int32_t g = s.generation.load(std::memory_order_acquire);
    if (g != v.gesehen) {
        v.gesehen = g;
        v.flush = 0;
    }
    int n = 0;
    while (v.flush < 128 && n < max) {
        const int p = v.flush;
        if (v.klang[p] != 0) {
            Note& a = aus[n++];
            a.zeit = v.letzteGrenze;
            a.art = Note::Aus;
            a.hoehe = static_cast<uint8_t>(p);
            a.staerke = 0;
            a.kanal = v.kanal[p];
            a.wert = v.bend[p];
            v.klang[p] = 0;
        }
        ++v.flush;
    }
    if (v.flush < 128)
        return n;
    if (s.aktiv.load(std::memory_order_acquire)) {
        while (n < max) {
            const uint32_t r = s.lese.load(std::memory_order_relaxed);
            if (r == s.schreib.load(std::memory_order_acquire))
                break;
            const NotenEreignis e = s.ring[r % kRing];
            if (e.generation != g) {
                s.lese.store(r + 1, std::memory_order_release);
                continue;
            }
            if (e.zeit >= grenze)
                break;
            s.lese.store(r + 1, std::memory_order_release);
            if (e.zeit < v.letzteGrenze)
                impl_->spaet.fetch_add(1);
            if (e.art == 1) {
                if (v.klang[e.hoehe] < 255)
                    ++v.klang[e.hoehe];
                v.kanal[e.hoehe] = e.kanal;
                v.bend[e.hoehe] = e.bend;
            } else if (v.klang[e.hoehe] > 0) {
                --v.klang[e.hoehe];
            }
            Note& a = aus[n++];
            a.zeit = e.zeit;
            a.art = e.art;
            a.hoehe = e.hoehe;
            a.staerke = e.staerke;
            a.kanal = e.kanal;
            a.wert = e.bend;
        }
    }
    v.letzteGrenze = grenze;
    return n;
}

void Amblet::rechneBis(int64_t sample)
{
    impl_->befehleAbarbeiten();
    impl_->snap = impl_->leseSnap();
    impl_->lauf(impl_->snap);
    impl_->laufe(sample);
}

Amblet::Statistik Amblet::statistik() const
{
    Statistik s;
    s.notenAn = impl_->notenAn.load();
    s.notenAus = impl_->notenAus.load();
    s.spaet = impl_->spaet.load();
    s.ueberlauf = impl_->ueberlauf.load();
    s.busNachrichten = impl_->busNachrichten.load();
    s.jsFehler = impl_->fehlerZahl.load();
    s.bendBeiKlang = impl_->bendBeiKlang.load();
    const int64_t m = impl_->minVorlauf.load();
    s.minVorlauf = m == INT64_MAX ? 0 : m;
    return s;
}

std::string Amblet::jsFehlerText() const
{
    std::lock_guard<std::mutex> l(impl_->logMutex);
    return impl_->fehlerText;
}

void Amblet::protokollEin(bool ein)
{
    std::lock_guard<std::mutex> l(impl_->logMutex);
    impl_->protokoll = ein;
}

std::string Amblet::aufrufProtokoll() const
{
    std::lock_guard<std::mutex> l(impl_->logMutex);
    return impl_->aufrufLog;
}

} // namespace qivtarn
