/*
 * Runs a JavaScript sequencer beside a native sound kernel and keeps the two in step. The script
 * is driven by tick, normally on a logic thread of its own, and writes timed records into a ring
 * of atomics that the kernel reads while rechne renders on the audio thread. Host calls reach the
 * script indirectly, as dirty bits, a preset request or queued commands that a later tick takes.
 * Script output travels back through locked text lists and a stored state text. In live use the
 * script follows the wall clock; offline, the audio thread waits until the script has caught up
 * with the block.
 */
#include "ZirkovIntern.h"

#include "Einb.h"
#include "JsZeitlimit.h"

#include <JavaScriptCore/JavaScript.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <thread>
#include "JsonText.h"
#include "ZahlText.h"
#include "OfflineWarten.h"

namespace qivtarn {
namespace {

constexpr int kAnzahlParam = 25;
constexpr int kPresetParam = 8;
// 33554431 less 256, the bit of row 8. The preset travels through presetWunsch_ instead of the
// mask, so the start values do not trigger a preset load.
constexpr uint32_t kStartMaske = 33554175u; // all 25 bits but the preset's
constexpr int kSlots = 4;
constexpr int kRotation = 4;
// Longest sample kept per slot, in frames; setzePuffer cuts off the rest.
constexpr std::size_t kMaxFrames = 283200;
// Bytes that may wait in one text list before lege drops the oldest texts.
constexpr std::size_t kListenGrenze = 2097152;
// Bounds the tasks of a single tick, so a task that keeps rescheduling itself for the same moment
// cannot hold the logic thread forever.
constexpr int kMaxAufgaben = 100000;
constexpr int kBufHoleMax = 65536;
constexpr int kDirListeMax = 2100;

// A row's index is also its bit in schmutz_, which leaves room for 32 rows. setzeParam refers to
// rows 3 and 4 by number and to row 8 by kPresetParam, so those have to follow when the order
// changes.
const ParamInfo kParam[kAnzahlParam] = {
    {"o_raster", "Raster", 0, 100, 100, 1, "%"},
    {"o_motion", "Motion", 0, 200, 100, 1, "%"},
    {"o_char", "Character", -100, 100, 0, 1, "%"},
    {"o_vol", "Volume", -48, 6, -2, 1, "dB"},
    {"o_rev", "Reverb", 0, 100, 35, 1, "%"},
    {"o_takt", "Send clock", 0, 1, 1, 1, ""},
    {"o_folgen", "Follow", 0, 1, 1, 1, ""},
    {"o_stumm", "Mute", 0, 1, 0, 1, ""},
    {"o_preset", "Preset", 0, 51, 0, 1, ""},
    {"o_layer", "Layering", 0, 1, 1, 1, ""},
    {"o_scale", "Scale", 0, 1, 0, 1, ""},
    {"o_sb0", "Kick Blend", 0, 100, 100, 1, "%"},
    {"o_st0", "Kick Tune", -24, 24, 0, 1, "st"},
    {"o_sd0", "Kick Decay", 0, 100, 100, 1, "%"},
    {"o_sb1", "Clap Blend", 0, 100, 100, 1, "%"},
    {"o_st1", "Clap Tune", -24, 24, 0, 1, "st"},
    {"o_sd1", "Clap Decay", 0, 100, 100, 1, "%"},
    {"o_sb2", "Snare Blend", 0, 100, 100, 1, "%"},
    {"o_st2", "Snare Tune", -24, 24, 0, 1, "st"},
    {"o_sd2", "Snare Decay", 0, 100, 100, 1, "%"},
    {"o_sb3", "HiHat Blend", 0, 100, 100, 1, "%"},
    {"o_st3", "HiHat Tune", -24, 24, 0, 1, "st"},
    {"o_sd3", "HiHat Decay", 0, 100, 100, 1, "%"},
    {"o_morph", "Morph", 0, 100, 0, 1, "%"},
    {"o_freeze", "Freeze", 0, 1, 0, 1, ""},
};

// A JSON string literal that a strict parser reads whatever a script passes.
std::string jsonWort(const std::string& s)
{
    std::string a = "\"";
    qivtarn::jsonAnhaengen(a, s);
    a += '"';
    return a;
}

// Truncates toward zero. NaN, infinities and anything from 1e15 up in size become 0, because
// casting a double that does not fit the integer type is undefined.
long long ganz(double d)
{
    if (!(d > -1e15 && d < 1e15))
        return 0;
    return static_cast<long long>(d);
}

} // namespace

ZirkovTexte zirkovTexteEingebaut()
{
    ZirkovTexte t;
    t.zusatz = einb::finde("zirkov_zusatz_js", t.zusatzLaenge);
    t.skript = einb::finde("zirkov_js", t.skriptLaenge);
    return t;
}

// One shared, changeable set of texts. An engine copies it while it is being built, so a change
// reaches engines built later but not those already running.
ZirkovTexte& zirkovTexte()
{
    static ZirkovTexte t = zirkovTexteEingebaut();
    return t;
}

// Three sides meet here: the audio thread in rechne, the logic thread in tick, and host threads in
// the setters and getters. Audio shares data with the others through atomics and takes uhrSperre_
// only when rendering offline. With logik false there is no logic thread, and the caller moves the
// script with logikSchritt.
class Zirkov final : public ZirkovInstrument {
public:
    // Owns the script engine's context group and puts the script limit on it before a context
    // exists. It has to outlive k_, which is why k_ is always reset first.
    struct Gruppe {
        JSContextGroupRef g = JSContextGroupCreate();
        Gruppe() { setzeSkriptGrenze(g); }
        ~Gruppe() { JSContextGroupRelease(g); }
    };
    // Private data behind one native script function: which engine it belongs to and which case of
    // nativ to run. The script object holds its bare address, so each one is allocated separately
    // and does not move when natives_ grows.
    struct Nativ {
        Zirkov* z;
        int index;
    };
    struct Befehl {
        std::string name;
        std::vector<JsWert> args;
    };
    struct Liste {
        std::mutex m;
        std::vector<std::string> texte;
    };
    // One sample slot with four vectors used in turn. The audio thread sees just the pointer in
    // aktiv, while the loader fills a vector that no block can still be reading.
    struct Slot {
        std::array<std::vector<float>, kRotation> vek;
        std::atomic<const std::vector<float>*> aktiv{nullptr};
        // Starts at the last index, so the first load lands in vector 0.
        int zuletzt = kRotation - 1;
        // rechne count at the last publication; max = never published
        uint64_t veroeffentlicht = std::numeric_limits<uint64_t>::max();
    };

    Zirkov(int slot, bool logik);
    ~Zirkov() override;

    // Instrument
    const char* name() const override { return "Qiv Zirkov"; }
    int anzahlParam() const override { return kAnzahlParam; }
    const ParamInfo* param(int i) const override
    {
        return &kParam[i < 0 ? 0 : (i >= kAnzahlParam ? kAnzahlParam - 1 : i)];
    }
    void vorbereiten(int) override;
    void setzeParam(int i, float v) override;
    void note(const Note&, int) override {}
    void rechne(float* links, float* rechts, int n) override;
    // Only leaves a flag; the voices are cleared by the audio thread at the start of its next
    // block.
    void allesAus() override { loeschen_.store(true); }
    bool leseParam(int i, float& wert) const override;
    int anzahlPufferSlots() const override { return kSlots; }
    void setzePuffer(int slot, const AudioPuffer* p) override;
    void setzeTransport(double tempo, bool laeuft) override
    {
        // A tempo of zero or less is ignored and the last good one stays in force.
        if (tempo > 0)
            hostTempo_.store(tempo);
        spielt_.store(laeuft ? 1 : 0);
    }

    // ZirkovInstrument
    void befehl(const char* name, const std::vector<JsWert>& args) override;
    std::string anzeigeHole() override { return holeListe(anzeige_); }
    std::string dialogeHole() override { return holeListe(dialoge_); }
    void busEin(const std::vector<JsWert>& n) override { befehl("fern", n); }
    // Returns the copy that tick fetched last, so it can lag the script by up to 25 ticks, about
    // 100 ms in live use.
    std::string zustandHole() const override
    {
        std::lock_guard<std::mutex> l(befehlSperre_);
        return zustand_;
    }
    void zustandSetze(const std::string& text) override { befehl("__zustand", {JsWert(text)}); }
    std::string sampleWunschHole() override { return holeListe(wuensche_); }
    int anzahlPresets() const override { return static_cast<int>(presetNamen_.size()); }
    const char* presetName(int i) const override
    {
        return (i >= 0 && i < anzahlPresets()) ? presetNamen_[i].c_str() : "";
    }
    // Names count from 0 but the parameter counts presets from 1, so index 0 sets the value 1.
    void ladePreset(int i) override { setzeParam(kPresetParam, static_cast<float>(i + 1)); }
    int paramIndex(const char* id) const override;
    void logikSchritt(double ms) override { tick(ms); }
    int jsFehler() const override { return k_ ? k_->fehlerZahl : 0; }
    std::string letzterFehler() const override { return k_ ? k_->fehlerLog : std::string(); }
    std::string auswerten(const char* ausdruck) override
    {
        return k_ ? k_->auswerten(ausdruck ? ausdruck : "") : std::string();
    }
    int midiAnzahl() const override { return midiAnzahl_.load(); }
    void setzeOffline(bool b) override { offline_.store(b); }
    void offlineWarten(int n) override;

    const zkgen::Kern& kern() const { return *kern_; }

    static JSValueRef nativRueck(JSContextRef ctx, JSObjectRef fn, JSObjectRef self, std::size_t n,
                                 const JSValueRef werte[], JSValueRef* ausnahme);

private:
    JSValueRef nativ(JSContextRef ctx, int index, std::size_t n, const JSValueRef* w);
    void bauen();
    void tick(double ms);
    void fadenLauf();
    void starten();
    void ausfuehren(const Befehl& b);
    static void lege(Liste& l, std::string text);
    static std::string holeListe(Liste& l);

    int slot_;
    bool logik_;
    // Declared before kern_, which holds a bare pointer to it, so that it is destroyed after the
    // kernel.
    std::unique_ptr<std::atomic<float>[]> ring_;
    std::unique_ptr<zkgen::Kern> kern_;
    Slot slots_[kSlots];
    std::atomic<uint64_t> rechneZahl_{0};
    // Current value of each row. A setter writes the value first and its bit in schmutz_ second;
    // tick takes the bits first and reads the values after.
    std::atomic<float> werte_[kAnzahlParam];
    std::atomic<uint32_t> schmutz_{kStartMaske};
    // Newest preset request from the audio thread; NaN = none.
    std::atomic<float> presetWunsch_{std::numeric_limits<float>::quiet_NaN()};
    std::atomic<double> gainDb_{-2}, hall_{0.35}, laeuft_{0}, tempo_{120}, beat_{0}, reset_{0};
    std::atomic<bool> loeschen_{false};
    std::atomic<double> hostTempo_{120};
    std::atomic<int32_t> spielt_{1};
    std::unique_ptr<Gruppe> gruppe_;
    std::unique_ptr<JsKontext> k_;
    // Must live as long as the script context that points at them. Members are destroyed in
    // reverse order, which would free these before k_, hence the explicit k_.reset() beforehand.
    std::vector<std::unique_ptr<Nativ>> natives_;
    mutable std::mutex befehlSperre_;
    std::vector<Befehl> befehle_;
    Liste anzeige_, dialoge_, wuensche_;
    std::string zustand_;
    std::string sampleNamen_[kSlots];
    std::vector<std::string> presetNamen_;
    std::mutex ladeSperre_; // one loader at a time per engine
    std::thread faden_;
    std::atomic<bool> stopp_{false};
    std::atomic<int32_t> midiAnzahl_{0};
    // The audio clock in 48 kHz samples as the offline logic follows it.
    std::atomic<bool> offline_{false}, fadenAktiv_{false}, ersterBlock_{false};
    std::mutex uhrSperre_;
    std::condition_variable uhrWecker_;
    bool gebaut_ = false, gestartet_ = false; // under uhrSperre_
    // Start and end of the block the audio thread is waiting for, and the sample up to which the
    // logic has run.
    int64_t audioAnfang_ = 0, audioZiel_ = 0, logikStand_ = 0; // under uhrSperre_
    int64_t gerechnet_ = 0;                                     // audio thread
    // Touched by whichever thread builds and ticks the script: the texts loaded, the script
    // reported ready, the start values were sent.
    bool geladen_ = false, bereit_ = false, ersteGesendet_ = false;
    // The -1 values mean "nothing yet": no tick has run, and no tempo or run state has been sent,
    // so the first tick sends both.
    double letzteMs_ = -1, beatPos_ = 0, tempoGesendet_ = -1;
    int32_t laufGesendet_ = -1, langsam_ = 0;
};

const zkgen::Kern& zirkovKernVon(const ZirkovInstrument& z)
{
    // An unchecked cast: the argument has to be an engine made by this file's factory.
    return static_cast<const Zirkov&>(z).kern();
}

Zirkov::Zirkov(int slot, bool logik) : slot_(slot), logik_(logik)
{
    for (int i = 0; i < kAnzahlParam; ++i)
        werte_[i].store(kParam[i].start);
    if (!logik_) {
        bauen();
        return;
    }
    // With a logic thread the script runtime is built, run and released on that
    // thread alone: its collector then never has to stop another of our threads
    // by signal (a thread in the midst of a host call, or joining the logic thread).
    faden_ = std::thread([this] { fadenLauf(); });
    // Returning only after the build means that the kernel, the ring and the preset names are
    // complete for callers, who read them without a lock.
    std::unique_lock<std::mutex> g(uhrSperre_);
    uhrWecker_.wait(g, [this] { return gebaut_; });
}

// Builds the ring, the kernel and the script context, registers the native functions, loads the
// texts and starts the script. The order counts: the loaded texts may use the natives and numbers
// set before them. If a text fails, geladen_ stays false and tick does nothing, while the kernel
// can still render.
void Zirkov::bauen()
{
    ring_.reset(new std::atomic<float>[zkgen::kRingLaenge]);
    // Field 0 of each record is its time and starts at -1; the other fields start at 0.
    for (int i = 0; i < zkgen::kRingLaenge; ++i)
        ring_[i].store(i % zkgen::kSatzLaenge == 0 ? -1.0f : 0.0f, std::memory_order_relaxed);
    kern_ = std::make_unique<zkgen::Kern>();
    kern_->ring = ring_.get();
    kern_->ringLaenge = zkgen::kRingLaenge;

    gruppe_ = std::make_unique<Gruppe>();
    k_ = std::make_unique<JsKontext>(gruppe_->g, slot_ + 400, 1, 0);
    // Counts note-ons on the first MIDI channel (status 144); the data bytes are ignored.
    k_->nachMidi = [this](int status, int, int) {
        if (status == 144)
            midiAnzahl_.fetch_add(1);
    };
    // The callback is looked up at each message, so the host may set busAus after construction.
    k_->nachBus = [this](const std::vector<JsWert>& l) {
        if (busAus)
            busAus(l);
    };

    std::size_t shimLaenge = 0;
    const char* shim = einb::finde("shim_js", shimLaenge);
    bool gut = shim != nullptr && k_->laden(shim, shimLaenge, "shim.js");
    // Set before the two main texts are loaded, so that their top-level code can read it. Slot 0
    // gives 704394, and a different slot gives a different number.
    k_->setzeZahl("__rs", (slot_ + 5) * 123457.0 + 87109.0);
    k_->setzeZahl("__spur", slot_);

    JSContextRef ctx = k_->kontext();
    JSClassDefinition def = kJSClassDefinitionEmpty;
    def.className = "ZirkovNativ";
    def.callAsFunction = &Zirkov::nativRueck;
    JSClassRef klasse = JSClassCreate(&def);
    // The position in this list is the index handed to nativ. A new name needs a case there, a
    // larger loop count here and a larger bound in nativRueck.
    static const char* const kNamen[9] = {"__ringSet", "__genParam", "__bufFrames", "__bufHole", "__echo",
                                          "__dirList", "__fileOk", "__smpWunsch", "__bufPfad"};
    JSObjectRef global = JSContextGetGlobalObject(ctx);
    for (int i = 0; i < 9; ++i) {
        natives_.push_back(std::make_unique<Nativ>(Nativ{this, i}));
        JSObjectRef o = JSObjectMake(ctx, klasse, natives_.back().get());
        JSStringRef n = JSStringCreateWithUTF8CString(kNamen[i]);
        JSObjectSetProperty(ctx, global, n, o, kJSPropertyAttributeNone, nullptr);
        JSStringRelease(n);
    }
    // The function objects keep their class alive, so this reference can go now.
    JSClassRelease(klasse);

    const ZirkovTexte t = zirkovTexte();
    auto lade = [this](const char* text, std::size_t laenge, const char* name) {
        if (text == nullptr) {
            // A missing text goes into the script's error log, where letzterFehler can show it.
            k_->fehlerMelden(std::string("laden ") + name + ": the text is missing");
            return false;
        }
        return k_->laden(text, laenge, name);
    };
    // Each text is loaded only if the one before it succeeded, since later ones build on earlier
    // ones.
    if (gut) {
        gut = lade(t.zusatz, t.zusatzLaenge, "zirkov_zusatz.js");
        if (gut)
            gut = lade(t.skript, t.skriptLaenge, "zirkov.js");
    }
    geladen_ = gut;
    if (!geladen_)
        return;
    k_->setzeZahl("__now", 0);
    k_->ruf("bang", {});
    const std::string namen = k_->auswerten("JSON.stringify(PRESETNAMEN)");
    std::size_t i = 0;
    // A small scan that collects the quoted strings of a JSON array and ignores what lies between
    // them. A backslash is dropped and the character after it kept, so an escaped quote does not
    // end the name.
    while ((i = namen.find('"', i)) != std::string::npos) {
        std::string n;
        ++i;
        while (i < namen.size() && namen[i] != '"') {
            if (namen[i] == '\\' && i + 1 < namen.size())
                ++i;
            n += namen[i++];
        }
        if (i >= namen.size())
            break; // an unterminated name is no name
        presetNamen_.push_back(std::move(n));
        ++i;
    }
}

Zirkov::~Zirkov()
{
    {
        // The flag is set under the lock so that a waiting logic thread cannot test its condition,
        // miss the change and then sleep through the notification.
        std::lock_guard<std::mutex> g(uhrSperre_);
        stopp_.store(true);
    }
    uhrWecker_.notify_all();
    if (faden_.joinable())
        faden_.join();
    // With a logic thread both are already empty by now, released at the end of fadenLauf. Without
    // one, this is where the script goes, context before group.
    k_.reset();
    gruppe_.reset();
}

// The first call releases the logic thread into its clock loop; later calls change nothing. The
// sample rate is not used.
void Zirkov::vorbereiten(int)
{
    if (!logik_)
        return;
    {
        std::lock_guard<std::mutex> g(uhrSperre_);
        if (gestartet_)
            return;
        gestartet_ = true;
        fadenAktiv_.store(true);
    }
    uhrWecker_.notify_all();
}

void Zirkov::fadenLauf()
{
    bauen();
    {
        std::unique_lock<std::mutex> g(uhrSperre_);
        gebaut_ = true;
        uhrWecker_.notify_all();
        // The script's clock starts once the host prepares the engine.
        uhrWecker_.wait(g, [this] { return stopp_.load() || gestartet_; });
    }
    // An engine destroyed before it was prepared goes straight to the release below without a
    // single tick.
    if (!stopp_.load())
        starten();
    k_.reset();
    gruppe_.reset();
}

// The logic thread's main loop. Live, it sleeps and ticks with the wall time that has passed.
// Offline, it ticks in fixed steps up to the end of the block the audio thread asks for. At each
// switch the base time is set anew, so the script's time keeps moving forward.
void Zirkov::starten()
{
    // The clock starts past the script's start-up wait, so that its first
    // tick finds it ready and a transport started at once plays the downbeat.
    constexpr double kStartVorlaufMs = 400.0;
    constexpr int64_t kTickSamples = 192; // 4 ms
    double basisMs = kStartVorlaufMs;
    {
        // The clock starts with the first block: until then there is no
        // audio clock to follow, and the transport is not yet known. A host
        // that renders nothing for a while still gets a running script.
        const auto bis = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        std::unique_lock<std::mutex> g(uhrSperre_);
        // The short timed wait matters: offlineWarten notifies without holding the lock, so a
        // notification can be missed and is made up for within 2 ms.
        while (!stopp_.load() && !ersterBlock_.load() && std::chrono::steady_clock::now() < bis)
            uhrWecker_.wait_for(g, std::chrono::milliseconds(2));
    }
    bool sofort = true;
    auto wandStart = std::chrono::steady_clock::now();
    bool warOffline = false;
    int64_t basisSamples = 0, naechster = 0;
    while (!stopp_.load()) {
        if (offline_.load()) {
            std::unique_lock<std::mutex> g(uhrSperre_);
            // Wakes at least every 4 ms because setzeOffline changes its flag without a
            // notification.
            uhrWecker_.wait_for(g, std::chrono::milliseconds(4),
                                [this] { return stopp_.load() || audioZiel_ > logikStand_ || !offline_.load(); });
            if (stopp_.load() || audioZiel_ <= logikStand_)
                continue;
            if (!warOffline) {
                // The script's clock goes on from where it was, on the audio clock now.
                warOffline = true;
                basisMs = letzteMs_ < 0 ? kStartVorlaufMs : letzteMs_ + 4.0;
                basisSamples = naechster = audioAnfang_;
                logikStand_ = std::max(logikStand_, audioAnfang_);
            }
            // The target is copied under the lock, then the lock is given up while the script
            // runs, so that other threads are not held up by a slow tick.
            const int64_t ziel = audioZiel_;
            g.unlock();
            // Steps lie on a fixed grid that carries over from block to block. For a first block
            // of 512 samples the ticks fall at 0, 192 and 384, which the script sees as 400, 404
            // and 408 ms; the next is due at 576.
            for (; naechster <= ziel && !stopp_.load(); naechster += kTickSamples)
                tick(basisMs + static_cast<double>(naechster - basisSamples) / 48.0);
            // Runs before the progress is published, so its work is finished when the audio thread
            // goes on.
            if (offlineDienst)
                offlineDienst();
            g.lock();
            logikStand_ = ziel;
            g.unlock();
            uhrWecker_.notify_all();
            continue;
        }
        // Back to live: the wall clock is restarted and continues 4 ms after the last tick.
        if (warOffline) {
            warOffline = false;
            basisMs = letzteMs_ + 4.0;
            wandStart = std::chrono::steady_clock::now();
        }
        if (!sofort)
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        sofort = false;
        // Measured from a fixed start, not summed from the sleeps, so a sleep that takes 6 ms does
        // not make the script fall behind.
        const std::chrono::duration<double, std::milli> t = std::chrono::steady_clock::now() - wandStart;
        tick(basisMs + t.count());
    }
}

// Called at the start of each block, before gerechnet_ moves on. Live, it just marks the first
// block. Offline, it asks the logic thread to run up to the end of this block and waits for it.
// Calling it ahead of rechne for the same n is fine: the second call finds the work done and
// returns at once.
void Zirkov::offlineWarten(int n)
{
    if (!ersterBlock_.load(std::memory_order_relaxed)) {
        // No lock here: the logic thread looks again every 2 ms anyway.
        ersterBlock_.store(true);
        uhrWecker_.notify_all();
    }
    if (!offline_.load(std::memory_order_relaxed) || !fadenAktiv_.load(std::memory_order_relaxed))
        return;
    std::unique_lock<std::mutex> g(uhrSperre_);
    if (logikStand_ >= gerechnet_ + n)
        return;
    audioAnfang_ = gerechnet_;
    audioZiel_ = gerechnet_ + n;
    g.unlock();
    uhrWecker_.notify_all();
    g.lock();
    // The wait has a time limit, so a script that hangs delays a render but does not stop it for
    // good.
    uhrWecker_.wait_for(g, qivtarn::kOfflineWarten, [this] { return logikStand_ >= audioZiel_ || stopp_.load(); });
}

void Zirkov::setzeParam(int i, float v)
{
    if (i < 0 || i >= kAnzahlParam)
        return;
    const ParamInfo& z = kParam[i];
    // Written as a negated comparison because NaN fails it too and ends up at the minimum.
    if (!(v >= z.min))
        v = z.min; // NaN too
    if (v > z.max)
        v = z.max;
    werte_[i].store(v);
    if (i == kPresetParam) {
        // The audio thread calls this: the logic thread turns it into a call.
        presetWunsch_.store(v);
        return;
    }
    // Set after the value is stored. A change that arrives while tick is sending may be sent
    // twice, but it is not lost.
    schmutz_.fetch_or(1u << i);
    // Volume and reverb also go straight to the kernel, so they work without waiting for the
    // script; a reverb of 35 percent arrives as 0.35.
    if (i == 3)
        gainDb_.store(v, std::memory_order_relaxed);
    else if (i == 4)
        hall_.store(v / 100.0, std::memory_order_relaxed);
}

// Fills wert for every valid row but answers true for the preset alone, so a caller that goes by
// the result reads back just that row, which the script can change through __echo.
bool Zirkov::leseParam(int i, float& wert) const
{
    if (i < 0 || i >= kAnzahlParam)
        return false;
    wert = werte_[i].load();
    return i == kPresetParam;
}

int Zirkov::paramIndex(const char* id) const
{
    if (id == nullptr)
        return -1;
    for (int i = 0; i < kAnzahlParam; ++i)
        if (std::strcmp(kParam[i].id, id) == 0)
            return i;
    return -1;
}

void Zirkov::rechne(float* links, float* rechts, int n)
{
    // Counted before the vectors are read: a loader that sees the new count
    // knows no block still holds a vector published before the last one.
    rechneZahl_.fetch_add(1);
    offlineWarten(n);
    // Advanced after the wait, because offlineWarten works out the block's end as gerechnet_ + n.
    gerechnet_ += n;
    zkgen::Kern& k = *kern_;
    for (int s = 0; s < kSlots; ++s) {
        // Read once per slot and block, so a sample swapped meanwhile takes effect at the next
        // block. Slot 2 fills entry 8 of the kernel's table.
        const std::vector<float>* v = slots_[s].aktiv.load();
        k.puffer[4 * s] = v ? v->data() : nullptr;
        k.pufferLaenge[4 * s] = v ? static_cast<int64_t>(v->size()) : 0;
    }
    if (loeschen_.exchange(false))
        k.stimmenLeeren();
    // The controls are sampled once here and are not written again while the block's frames are
    // computed.
    k.gainDb = gainDb_.load(std::memory_order_relaxed);
    k.hall = hall_.load(std::memory_order_relaxed);
    k.laeuft = laeuft_.load(std::memory_order_relaxed);
    k.tempo = tempo_.load(std::memory_order_relaxed);
    k.beatEin = beat_.load(std::memory_order_relaxed);
    k.resetEin = reset_.load(std::memory_order_relaxed);
    double aus[2];
    for (int i = 0; i < n; ++i) {
        k.tick(aus);
        links[i] = static_cast<float>(aus[0]);
        rechts[i] = static_cast<float>(aus[1]);
    }
}

// Copies a sample as mono into the slot's next vector, publishes it by pointer and queues a
// message for the script. A null buffer, a missing left channel or 8 frames and fewer clear the
// slot instead. It may sleep, so it does not belong on the audio thread.
void Zirkov::setzePuffer(int slot, const AudioPuffer* p)
{
    if (slot < 0 || slot >= kSlots)
        return;
    std::lock_guard<std::mutex> lade(ladeSperre_);
    Slot& s = slots_[slot];
    const std::vector<float>* neu = nullptr;
    std::string name;
    if (p != nullptr && p->laenge > 8 && p->links != nullptr) {
        // The next vector was published before the last one: once a block has
        // started since that last publication, no block can still read it.
        if (s.veroeffentlicht != std::numeric_limits<uint64_t>::max()) {
            // Waits for one block to begin after the last publication. The limit of 100 ms keeps
            // the loader from hanging when the host is not rendering at all.
            const auto bis = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
            while (rechneZahl_.load() <= s.veroeffentlicht && std::chrono::steady_clock::now() < bis)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const int idx = (s.zuletzt + 1) % kRotation;
        std::vector<float>& v = s.vek[idx];
        // Reserving the full size once means that later loads into this vector do not allocate
        // again.
        if (v.capacity() < kMaxFrames)
            v.reserve(kMaxFrames);
        const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(p->laenge, kMaxFrames));
        v.resize(n);
        const bool stereo = p->kanaele >= 2 && p->rechts != nullptr;
        // Stereo is averaged: 1.0 left and 0.5 right give 0.75.
        for (std::size_t i = 0; i < n; ++i)
            v[i] = stereo ? (p->links[i] + p->rechts[i]) * 0.5f : p->links[i];
        neu = &v;
        // The name must not be empty, since ausfuehren takes an empty one as the order to clear
        // the slot.
        name = (p->name != nullptr && p->name[0] != '\0') ? p->name : "sample.wav";
        {
            std::lock_guard<std::mutex> l(befehlSperre_);
            sampleNamen_[slot] = name;
        }
        s.aktiv.store(neu);
        s.zuletzt = idx;
    } else {
        {
            std::lock_guard<std::mutex> l(befehlSperre_);
            sampleNamen_[slot].clear();
        }
        // Hides the sample from new blocks. The vector keeps its data, because a block that is
        // running may still read it.
        s.aktiv.store(nullptr);
    }
    // Read after the pointer is stored: a block counted later than this number is sure to load the
    // new pointer.
    s.veroeffentlicht = rechneZahl_.load();
    befehl("__sample", {JsWert(slot), JsWert(name)});
}

// Only queues. The command runs in a later tick, and until the script is ready the commands
// collect in order.
void Zirkov::befehl(const char* name, const std::vector<JsWert>& args)
{
    std::lock_guard<std::mutex> l(befehlSperre_);
    befehle_.push_back(Befehl{name ? name : "", args});
}

// Texts under three characters, such as "[]", carry nothing and are dropped. When the waiting
// texts exceed the limit, the oldest go first; the new one is kept whatever its size.
void Zirkov::lege(Liste& l, std::string text)
{
    if (text.size() < 3)
        return;
    std::lock_guard<std::mutex> g(l.m);
    std::size_t summe = 0;
    for (const auto& t : l.texte)
        summe += t.size();
    std::size_t weg = 0;
    while (weg < l.texte.size() && summe > kListenGrenze)
        summe -= l.texte[weg++].size();
    l.texte.erase(l.texte.begin(), l.texte.begin() + static_cast<std::ptrdiff_t>(weg));
    l.texte.push_back(std::move(text));
}

// Empties the list in one swap and joins the texts outside the lock. Each text has to be JSON
// already: [1] and [2] come out as [[1],[2]], and an empty list as [].
std::string Zirkov::holeListe(Liste& l)
{
    std::vector<std::string> t;
    {
        std::lock_guard<std::mutex> g(l.m);
        t.swap(l.texte);
    }
    std::string a = "[";
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (i)
            a += ',';
        a += t[i];
    }
    a += ']';
    return a;
}

// Three names are handled here; any other is taken as the name of a script function and called
// with the arguments.
void Zirkov::ausfuehren(const Befehl& b)
{
    if (b.name == "__zustand") {
        if (b.args.empty())
            return;
        // A text that is not JSON leaves the script's state alone.
        const std::string a = "(function(){var o;try{o=JSON.parse(" + jstr(b.args[0].text()) +
                              ")}catch(e){return}__zustandSetzen(o)})()";
        k_->auswerten(a.c_str());
    } else if (b.name == "__auswerten") {
        if (!b.args.empty())
            k_->auswerten(b.args[0].text().c_str());
    } else if (b.name == "__sample") {
        // The slot may come as a number or as text; ganz then makes it whole, with 0 for NaN.
        const double s = b.args.empty() ? 0 : (b.args[0].istZahl ? b.args[0].zahl : qivtarn::atofC(b.args[0].wort.c_str()));
        const JsWert slot(static_cast<double>(ganz(s)));
        if (b.args.size() >= 2 && !b.args[1].text().empty())
            k_->ruf("u_sample", {slot, b.args[1]});
        else
            k_->ruf("u_sclear", {slot});
    } else {
        k_->ruf(b.name.c_str(), b.args);
    }
}

// One step of the script at time ms. Parameters and commands come first, then tempo, position and
// run state, then the tasks that are due, so those tasks already see the new settings. What the
// script has to show is collected at the end.
void Zirkov::tick(double ms)
{
    if (!geladen_)
        return;
    JsKontext& k = *k_;
    const double dt = ms - letzteMs_;
    // On the first tick dt is measured from the -1 marker and means nothing, so the position must
    // not move by it.
    const bool erster = letzteMs_ < 0;
    letzteMs_ = ms;
    k.setzeZahl("__now", ms);

    // Values are sent on the first tick and then not again until the script is ready. Changes made
    // in between stay in the mask.
    if (bereit_ || !ersteGesendet_) {
        const uint32_t m = schmutz_.exchange(0);
        ersteGesendet_ = true;
        for (int i = 0; i < kAnzahlParam; ++i)
            if (m & (1u << i))
                k.ruf("p", {JsWert(kParam[i].id), JsWert(static_cast<double>(werte_[i].load()))});
    }

    if (bereit_) {
        std::vector<Befehl> liste;
        {
            std::lock_guard<std::mutex> l(befehlSperre_);
            // The queue is swapped out and run without the lock: a command can make the script
            // call __bufPfad, which takes the same non-recursive mutex and would deadlock.
            liste.swap(befehle_);
        }
        for (const Befehl& b : liste)
            ausfuehren(b);
        const float p = presetWunsch_.exchange(std::numeric_limits<float>::quiet_NaN());
        // NaN means no request and is the one value that differs from itself. The preset comes
        // after the queued commands of this tick.
        if (p == p)
            k.ruf("p", {JsWert("o_preset"), JsWert(static_cast<double>(p))});
    }

    const double tempo = hostTempo_.load();
    if (tempo != tempoGesendet_) {
        tempoGesendet_ = tempo;
        tempo_.store(tempo, std::memory_order_relaxed);
        k.ruf("tempo", {JsWert(tempo)});
    }

    const int32_t spielt = spielt_.load();
    // At 120 beats per minute, 4 ms move the position by 0.008 beats.
    if (spielt && !erster)
        beatPos_ += (dt / 1000.0) * tempo / 60.0;
    beat_.store(beatPos_, std::memory_order_relaxed);
    k.ruf("pos", {JsWert(beatPos_)});

    if (spielt != laufGesendet_) {
        // A start after a stop goes back to beat 0, and the script gets that position before the
        // run call. The very first report, with -1 stored, leaves the position alone.
        if (spielt && laufGesendet_ != -1) {
            beatPos_ = 0;
            beat_.store(0, std::memory_order_relaxed);
            k.ruf("pos", {JsWert(0.0)});
        }
        laufGesendet_ = spielt;
        laeuft_.store(spielt, std::memory_order_relaxed);
        k.ruf("run", {JsWert(spielt)});
    }

    for (int i = 0; i < kMaxAufgaben; ++i) {
        const double t = k.naechsteAufgabe();
        if (t < 0 || t > ms)
            break;
        // Each task sees its own due time as the current time: in a tick at 408 ms, tasks due at
        // 405 and 407 run with those values. A task that schedules another one within ms has it
        // run in the same tick.
        k.setzeZahl("__now", t);
        k.laufeAufgaben(t);
    }
    k.setzeZahl("__now", ms);

    // Asked after the tasks have run, since they can be what makes the script ready. Commands then
    // start flowing with the next tick.
    if (!bereit_ && k.auswerten("ready ? 1 : 0") == "1")
        bereit_ = true;

    lege(anzeige_, k.auswerten("__anzHole()"));

    // Dialogs and the state text are fetched on every 25th tick only.
    if (++langsam_ > 24) {
        langsam_ = 0;
        lege(dialoge_, k.auswerten("__dlgHole()"));
        // Evaluated before the lock is taken, because the script may call a native function that
        // locks befehlSperre_ itself.
        std::string blob = k.auswerten("__blobHole()");
        std::lock_guard<std::mutex> l(befehlSperre_);
        zustand_ = std::move(blob);
    }
}

// Entry point for all nine functions. The private data of the called object tells which engine and
// which case is meant.
JSValueRef Zirkov::nativRueck(JSContextRef ctx, JSObjectRef fn, JSObjectRef, std::size_t n, const JSValueRef werte[],
                              JSValueRef*)
{
    const Nativ* nv = static_cast<const Nativ*>(JSObjectGetPrivate(fn));
    if (nv == nullptr || nv->index < 0 || nv->index > 8)
        return JSValueMakeUndefined(ctx);
    return nv->z->nativ(ctx, nv->index, n, werte);
}

namespace {

double zahl(JSContextRef ctx, std::size_t n, const JSValueRef* w, std::size_t i)
{
    // A missing argument counts as 0. An exception during the conversion is discarded and leaves
    // NaN.
    return i < n ? JSValueToNumber(ctx, w[i], nullptr) : 0.0;
}

JSValueRef textWert(JSContextRef ctx, const std::string& s)
{
    JSStringRef j = JSStringCreateWithUTF8CString(s.c_str());
    JSValueRef v = JSValueMakeString(ctx, j);
    JSStringRelease(j);
    return v;
}

// Folder entries as [["name",1|0],...]; "" when the folder cannot be opened.
std::string dirListe(const std::string& pfad)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator it(pfad, fs::directory_options::skip_permission_denied, ec);
    if (ec)
        return "";
    std::string a = "[";
    int zahl = 0;
    // The cap on entries keeps a huge folder from blocking the script for long.
    for (; it != fs::directory_iterator() && zahl < kDirListeMax; it.increment(ec)) {
        if (ec)
            break;
        std::error_code e2;
        // With an error code of its own, an entry whose type cannot be read is listed as a file
        // and the listing goes on.
        const bool ordner = fs::is_directory(it->path(), e2);
        // Escaped, not filtered: the script opens the entry by this name.
        if (zahl++)
            a += ',';
        a += "[" + jsonWort(it->path().filename().string()) + "," + (ordner ? "1" : "0") + "]";
    }
    a += ']';
    return a;
}

} // namespace

// Runs inside a script call, on the thread that ticks the script. Functions with nothing to
// report, or called with too few arguments, return undefined.
JSValueRef Zirkov::nativ(JSContextRef ctx, int index, std::size_t n, const JSValueRef* w)
{
    switch (index) {
    case 0: { // __ringSet
        if (n < 2)
            break;
        const double o = zahl(ctx, n, w, 0);
        // Rejects NaN and huge offsets before the cast, which would be undefined for them.
        if (!(o > -1e9 && o < 1e9))
            break;
        const long long off = static_cast<long long>(o);
        auto setze = [this](long long i, double v) {
            if (i < 0 || i >= zkgen::kRingLaenge)
                return;
            // A record's time goes last and with release: the kernel reads it
            // with acquire, so the fields before it are complete.
            ring_[i].store(static_cast<float>(v), i % zkgen::kSatzLaenge == 0 ? std::memory_order_release
                                                                             : std::memory_order_relaxed);
        };
        if (JSValueIsObject(ctx, w[1])) {
            JSObjectRef obj = JSValueToObject(ctx, w[1], nullptr);
            JSStringRef ln = JSStringCreateWithUTF8CString("length");
            const double len = JSValueToNumber(ctx, JSObjectGetProperty(ctx, obj, ln, nullptr), nullptr);
            JSStringRelease(ln);
            if (!(len > 0))
                break;
            // Only the indices that land inside the ring, whatever "length" says.
            long long von = off < 0 ? -off : 0;
            long long bis = zkgen::kRingLaenge - off;
            // Compared as doubles, so that an infinite or huge length is never cast. With offset
            // -2 and length 5, indices 2 to 4 are read and land in ring places 0 to 2.
            if (len < static_cast<double>(bis))
                bis = static_cast<long long>(std::ceil(len));
            for (long long k = von; k < bis; ++k) {
                JSValueRef e = JSObjectGetPropertyAtIndex(ctx, obj, static_cast<unsigned>(k), nullptr);
                setze(off + k, JSValueToNumber(ctx, e, nullptr));
            }
        } else {
            setze(off, JSValueToNumber(ctx, w[1], nullptr));
        }
        break;
    }
    // Index 0 sets the gain in dB, 1 the reverb and 2 the reset input; others are ignored. The
    // kernel picks the values up at its next block.
    case 1: { // __genParam
        const long long k = ganz(zahl(ctx, n, w, 0));
        const double v = zahl(ctx, n, w, 1);
        if (n == 0)
            gainDb_.store(0, std::memory_order_relaxed);
        else if (k == 0)
            gainDb_.store(v, std::memory_order_relaxed);
        else if (k == 1)
            hall_.store(v, std::memory_order_relaxed);
        else if (k == 2)
            reset_.store(v, std::memory_order_relaxed);
        break;
    }
    case 2: { // __bufFrames
        const long long s = ganz(zahl(ctx, n, w, 0));
        const std::vector<float>* v = (s >= 0 && s < kSlots) ? slots_[s].aktiv.load() : nullptr;
        return JSValueMakeNumber(ctx, v ? static_cast<double>(v->size()) : 0.0);
    }
    // Returns exactly the number of samples asked for, up to the cap, with zeros outside the
    // sample: start -2 and count 4 give 0, 0 and the first two samples.
    case 3: { // __bufHole
        const long long s = ganz(zahl(ctx, n, w, 0));
        const long long start = ganz(zahl(ctx, n, w, 1));
        long long anzahl = ganz(zahl(ctx, n, w, 2));
        if (anzahl > kBufHoleMax)
            anzahl = kBufHoleMax;
        if (anzahl < 1)
            return JSObjectMakeArray(ctx, 0, nullptr, nullptr);
        const std::vector<float>* v = (s >= 0 && s < kSlots) ? slots_[s].aktiv.load() : nullptr;
        std::vector<JSValueRef> a(static_cast<std::size_t>(anzahl));
        for (long long k = 0; k < anzahl; ++k) {
            const long long i = start + k;
            const double x = (v && i >= 0 && i < static_cast<long long>(v->size())) ? (*v)[i] : 0.0;
            a[k] = JSValueMakeNumber(ctx, x);
        }
        return JSObjectMakeArray(ctx, a.size(), a.data(), nullptr);
    }
    case 4: { // __echo
        if (n < 2)
            break;
        const int i = paramIndex(wertText(ctx, w[0]).c_str());
        // Stored without a dirty bit, so the value is not sent back to the script that just
        // reported it.
        if (i >= 0)
            werte_[i].store(static_cast<float>(JSValueToNumber(ctx, w[1], nullptr)));
        break;
    }
    case 5: // __dirList
        return textWert(ctx, dirListe(n > 0 ? wertText(ctx, w[0]) : std::string()));
    case 6: { // __fileOk
        std::error_code ec;
        // Any error, such as a missing path, answers false.
        const bool ok = n > 0 && std::filesystem::is_regular_file(wertText(ctx, w[0]), ec) && !ec;
        return JSValueMakeBoolean(ctx, ok);
    }
    case 7: { // __smpWunsch
        if (n < 2)
            break;
        const long long s = ganz(zahl(ctx, n, w, 0));
        // Queues a request such as [2,"kick.wav"], which the host collects with sampleWunschHole.
        lege(wuensche_, "[" + std::to_string(s) + "," + jsonWort(wertText(ctx, w[1])) + "]");
        break;
    }
    case 8: { // __bufPfad
        const long long s = ganz(zahl(ctx, n, w, 0));
        std::string name;
        if (s >= 0 && s < kSlots) {
            // The name is copied under the lock, as a loader on another thread may be replacing
            // it.
            std::lock_guard<std::mutex> l(befehlSperre_);
            name = sampleNamen_[s];
        }
        return textWert(ctx, name);
    }
    default:
        break;
    }
    return JSValueMakeUndefined(ctx);
}

std::unique_ptr<ZirkovInstrument> macheZirkovInstrument(int slot, bool logik)
{
    return std::make_unique<Zirkov>(slot, logik);
}

// The plain form: slot 0 with its own logic thread.
std::unique_ptr<ZirkovInstrument> macheZirkov() { return macheZirkovInstrument(0, true); }

} // namespace qivtarn
