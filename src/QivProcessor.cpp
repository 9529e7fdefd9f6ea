/*
 * Runs one device kernel as a JUCE processor and links it to the host's parameters, programs,
 * state, latency and audio blocks. A block first plans the follow events, then hands changed
 * parameters and the transport to the kernel, and then takes one of three paths: MIDI device,
 * instrument or effect. Instruments and effects render directly or through umsetzer, which calls
 * back through WandlerZiel, and both finish in gemeinsamesEnde(). Parameter values the kernel
 * changes itself, and a latency that changes during a block, are passed to the host later on the
 * message thread, except that colvane reports its values at once. prepareToPlay() has to run
 * first, since until then blocks are just cleared.
 */
#include "QivProcessor.h"

#include "QivZustand.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include "ZahlText.h"

namespace qivvst {

namespace {

// Devices listed here get program 0 applied at the end of the constructor; the others are left as
// constructed. The match is exact, including case.
bool istMusterGenerator(const std::string& id)
{
    static const char* const ids[] = { "pinnet", "marrel", "pursel", "tessaro", "terrin",
                                       "sibbo",  "mockel", "knottel", "twangel", "latticor" };
    for (const char* g : ids)
        if (id == g) return true;
    return false;
}

} // namespace

// Runs while the base class is being built, before the member info exists, so it may use nothing
// but its argument. Layouts offered here have to pass isBusesLayoutSupported() too.
juce::AudioProcessor::BusesProperties QivProcessor::busseFuer(const GeraetInfo& info)
{
    const auto stereo = juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesProperties b;
    if (info.midi) {
        // The last argument leaves the sidechain switched off until the host enables it.
        if (info.id == "colvane") b = b.withInput("Sidechain", stereo, false);
        return b.withOutput("Output", stereo, true);
    }
    return b.withInput("Input", stereo, true).withOutput("Output", stereo, true);
}

namespace {

// Loudness offsets of the Ruckvel programs that come out louder than the rest.
float ruckvelVersatz(int programm)
{
    // Zero means no correction, and setCurrentProgram() returns early on it. The other values are
    // added to the preset's gain: a gain of 0 in program 33 goes out as -4.8, if the row's range
    // allows it.
    switch (programm) {
    case 33: return -4.8f;
    case 35: return -2.2f;
    case 36: return -1.5f;
    case 37: return -2.0f;
    case 38: return -4.0f;
    case 40: return -1.5f;
    case 42: return -2.0f;
    case 44: return -1.5f;
    default: return 0.0f;
    }
}

// The block-end passes look at the samples' bits, four at a time (the
// baseline's vector width): float comparisons that keep NaN's rules the
// compiler takes one by one.
typedef int32_t Vier __attribute__((vector_size(16)));

// Copies instead of casting the pointer, because x need not be aligned to 16 bytes and a cast
// would break the aliasing rules.
inline void lade(Vier& a, const float* x) { std::memcpy(&a, x, sizeof a); }

// Sets NaN and infinite samples to zero and leaves the rest alone. The first pass just searches,
// so a block of finite samples is not written at all.
void nichtEndlicheNullen(float* x, int n)
{
    // A float is infinite or NaN exactly when all its exponent bits are set. 1.0f is 0x3f800000
    // and fails the test; infinity is 0x7f800000 and meets it.
    const Vier exponent = Vier{} + 0x7f800000;
    Vier schlecht = {};
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        Vier a;
        lade(a, x + k);
        // The comparison gives all ones or zero for each lane. Collecting them with OR avoids a
        // branch for each group of four.
        schlecht |= (a & exponent) == exponent;
    }
    bool eine = false;
    for (int i = 0; i < 4; ++i) eine = eine || schlecht[i] != 0;
    // The up to three samples left over when n is not a multiple of four.
    for (; k < n; ++k) eine = eine || !std::isfinite(x[k]);
    if (!eine) return;
    for (k = 0; k < n; ++k)
        if (!std::isfinite(x[k])) x[k] = 0.0f;
}

// The largest magnitude of both channels.
float spitzeVon(const float* l, const float* r, int n)
{
    // Of finite floats, the larger magnitude has the larger bits without the sign.
    const Vier betrag = Vier{} + 0x7fffffff;
    // Starting from zero, an empty block gives a peak of 0.
    Vier m = {};
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        Vier a, b;
        lade(a, l + k);
        lade(b, r + k);
        a &= betrag;
        b &= betrag;
        // Chooses lane by lane, so m holds four separate maxima until the loop below joins them.
        m = m > a ? m : a;
        m = m > b ? m : b;
    }
    int32_t g = 0;
    for (int i = 0; i < 4; ++i) g = std::max(g, m[i]);
    for (; k < n; ++k) {
        float x = std::abs(l[k]), y = std::abs(r[k]);
        int32_t bx, by;
        std::memcpy(&bx, &x, sizeof bx);
        std::memcpy(&by, &y, sizeof by);
        g = std::max({g, bx, by});
    }
    // 0x7f800000 is infinity, so a larger pattern can come from a NaN alone. Up to there integer
    // order equals float order: 0.5f is 0x3f000000 and 1.0f is 0x3f800000.
    if (g <= 0x7f800000) {
        float s;
        std::memcpy(&s, &g, sizeof s);
        return s;
    }
    float s = 0.0f; // a NaN among them: passed over, as before
    // s has to stay the first argument: a comparison with NaN is false, so jmax then keeps the
    // number it already has.
    for (k = 0; k < n; ++k) s = juce::jmax(s, std::abs(l[k]), std::abs(r[k]));
    return s;
}

// The mid signal of a block into a scope ring from slot w, in at most two runs.
void ringSchreiben(std::atomic<float>* ring, int w, const float* l, const float* r, int n)
{
    // The mask replaces a modulo, which works just while kRing is a power of two.
    constexpr int kMaske = QivProcessor::kRing - 1;
    for (int k = 0; k < n;) {
        const int a = (w + k) & kMaske;
        // Cuts the run at the ring's end. With 10 slots left there and 64 samples to write, the
        // runs are 10 and 54 long.
        const int m = std::min(n - k, kMaske + 1 - a);
        for (int j = 0; j < m; ++j) ring[a + j].store(0.5f * (l[k + j] + r[k + j]), std::memory_order_relaxed);
        k += m;
    }
}

} // namespace

// Kernel-side parameter changes reach the host on the message thread.
class QivProcessor::EchoUpd : public juce::AsyncUpdater {
public:
    explicit EchoUpd(QivProcessor* p) : proc(p) {}
    // Has to happen in this destructor: once the base class is being destroyed, a pending callback
    // could no longer reach handleAsyncUpdate().
    ~EchoUpd() override { cancelPendingUpdate(); }
    // Called by the processor's destructor. Clearing the pointer makes a callback that still
    // arrives do nothing.
    void vergessen() { cancelPendingUpdate(); proc.store(nullptr); }
    void handleAsyncUpdate() override
    {
        // Loaded once into p, so the test and the call see the same pointer.
        if (auto* p = proc.load()) p->echoAbholen();
    }

private:
    std::atomic<QivProcessor*> proc;
};

// Built like EchoUpd, but for latency: processBlock() triggers it when the kernel reports a new
// value, and latenzAbholen() then tells the host.
class QivProcessor::LatUpd : public juce::AsyncUpdater {
public:
    explicit LatUpd(QivProcessor* p) : proc(p) {}
    ~LatUpd() override { cancelPendingUpdate(); }
    void vergessen() { cancelPendingUpdate(); proc.store(nullptr); }
    void handleAsyncUpdate() override
    {
        if (auto* p = proc.load()) p->latenzAbholen();
    }

private:
    std::atomic<QivProcessor*> proc;
};

// Maps the shared bus for a following device, never on the audio thread: at
// prepare, and from a message-thread timer until the mapping exists (the switch
// may be turned on later, or shared memory come up later). busOeffnen() itself
// waits a second between failed attempts.
class QivProcessor::BusOeffner : public juce::Timer {
public:
    explicit BusOeffner(QivProcessor& p) : proc(p)
    {
        // Without a message manager there is no timer, and the call from prepareToPlay() is what
        // remains to open the bus.
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr) startTimer(1000);
    }
    ~BusOeffner() override { stopTimer(); }
    void versuchen()
    {
        // Opens nothing while the follow switch is off or the bus is already mapped.
        if (busAbrufen() == nullptr && proc.folge != nullptr && proc.folge->get()) busOeffnen();
    }
    void timerCallback() override
    {
        versuchen();
        if (busAbrufen() != nullptr) stopTimer();
    }

private:
    QivProcessor& proc;
};

// What the converted path calls: the kernel on at most one quantum, and the
// dispatch of one due event at its 48 kHz time.
class QivProcessor::WandlerZiel : public Umsetzer::Ziel {
public:
    explicit WandlerZiel(QivProcessor& p) : proc(p) {}
    // Goes through kernRechne() rather than straight to the kernel, so that the transport position
    // is renewed for each quantum.
    void rechne(float* l, float* r, int n) override { proc.kernRechne(l, r, n); }
    void abgabe(const Umsetzer::Ereignis& e) override { proc.abgeben(e.art, e.hoehe, e.staerke, e.kanal, e.wert, e.zeit48); }

private:
    QivProcessor& proc;
};

// Builds in a fixed order: kernel, host parameters, helpers that read them, buffers, first
// program, latency. The base class gets i, because info is not set yet at that point.
QivProcessor::QivProcessor(const GeraetInfo& i)
    : juce::AudioProcessor(busseFuer(i)), info(i), ringAus(new std::atomic<float>[kRing]), ringEin(new std::atomic<float>[kRing])
{
    // Arrays of atomics made with new may start without a value, so each slot is written before
    // scopeLesen() can read it.
    for (int k = 0; k < kRing; ++k) {
        ringAus[size_t(k)].store(0.0f, std::memory_order_relaxed);
        ringEin[size_t(k)].store(0.0f, std::memory_order_relaxed);
    }
    // With no factory the kernel stays null. The processor still exists then, and processBlock()
    // gives silence.
    if (info.fabrik) kern = info.fabrik();
    anzahlKern = kern != nullptr ? juce::jmax(0, kern->anzahlParam()) : 0;
    hostParams.assign(size_t(anzahlKern), nullptr);
    // At least one slot, so the arrays exist even for a kernel without parameters.
    const size_t m = size_t(juce::jmax(1, anzahlKern));
    // NaN stands for "nothing sent yet". It equals no value, so the first handover sends each
    // parameter.
    letzteGesendet.assign(m, std::numeric_limits<float>::quiet_NaN());
    echoSlots.reset(new std::atomic<float>[m]);
    // Here NaN marks an empty slot, which echoAbholen() skips.
    for (size_t k = 0; k < m; ++k) echoSlots[k].store(std::numeric_limits<float>::quiet_NaN());

    echoUpd = std::make_unique<EchoUpd>(this);
    latUpd = std::make_unique<LatUpd>(this);

    if (kern != nullptr) {
        kern->paramEcho = [this](int idx, float v) { echoVomKern(idx, v); };

        // Adds the kernel's rows from von up to, but not including, bis. Hidden rows and rows
        // without an id keep a null in hostParams, so an index means the same row there and in the
        // kernel.
        auto fuegeParamEin = [this](int von, int bis) {
            for (int k = von; k < bis; ++k) {
                const qivtarn::ParamInfo* row = kern->param(k);
                if (row == nullptr || row->id == nullptr || kern->paramVersteckt(k)) continue;
                auto p = std::make_unique<QivFloat>(*row, kern->ganz(k));
                // The plain pointer is kept for quick access; release() in the next line passes
                // ownership to the base class.
                hostParams[size_t(k)] = p.get();
                addParameter(p.release());
            }
        };
        // Colvane keeps its follow parameters after its first 27.
        const int k0 = info.id == "colvane" ? juce::jmin(anzahlKern, 27) : anzahlKern;
        // Hosts see the parameters in the order they are added, so changing the order of these
        // calls renumbers them for a host that addresses them by index.
        fuegeParamEin(0, k0);
        if (kern->hatFolge()) {
            auto f = std::make_unique<juce::AudioParameterBool>(juce::ParameterID("qiv_follow", 1), "Follow", true);
            auto g = std::make_unique<juce::AudioParameterChoice>(
                juce::ParameterID("qiv_root", 1), "Root",
                juce::StringArray { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" }, 0);
            auto b = std::make_unique<juce::AudioParameterChoice>(juce::ParameterID("qiv_bus", 1), "Maestrel Channel",
                                                                  juce::StringArray { "A", "B", "C", "D" }, 0);
            folge = f.get();
            grund = g.get();
            bus = b.get();
            addParameter(f.release());
            addParameter(g.release());
            addParameter(b.release());
        }
        // Adds colvane's remaining rows. For other devices k0 equals anzahlKern and the loop does
        // not run.
        fuegeParamEin(k0, anzahlKern);
        // Found by its exact host name, for midiGeraet() to read. If several match, the last one
        // stays.
        if (kern->erzeugtMidi())
            for (auto* p : hostParams)
                if (p != nullptr && p->getName(64) == "Mute") stummParam = p;
        schwanzSekunden = kern->istInstrument() ? 10.0 : 8.0;
    }

    // NaN here means that a parameter is not modulated; see setzeModulation() and
    // parameterUebergabe().
    modWerte.reset(new std::atomic<float>[m]);
    for (size_t k = 0; k < m; ++k) modWerte[k].store(std::numeric_limits<float>::quiet_NaN());
    geglaettet.assign(m, std::numeric_limits<float>::quiet_NaN());
    if (kern != nullptr && info.id == "nimsel")
        for (int k = 0; k < anzahlKern; ++k)
            if (const auto* row = kern->param(k); row != nullptr && row->id != nullptr && std::strcmp(row->id, "tuning") == 0)
                tuningIndex = k; // the last of several
    // The opener reads folge when its timer fires, so it is made after the follow parameters
    // above.
    if (kern != nullptr && kern->hatFolge()) {
        folger = std::make_unique<Folge>(info.id);
        busOeffner = std::make_unique<BusOeffner>(*this);
    }
    wandlerZiel = std::make_unique<WandlerZiel>(*this);

    // mischen() swaps the two, so both need the merged size.
    events.reserve(kMaxMisch);
    // The room is reserved here so that filling the lists on the audio thread need not allocate.
    // The places that push into events and misch stop at kMaxEvents or kMaxMisch.
    misch.reserve(kMaxMisch);
    tonartEvents.reserve(Folge::kEreignisse);
    midiAus.assign(kMaxMidiAus, Kern::MidiOut {});
    for (auto& g : gehalten) g.store(0);

    // Writes host parameters and loads a kernel preset, so it needs both to be complete.
    if (istMusterGenerator(info.id)) setCurrentProgram(0);
    // Hosts may ask for the latency before the first prepare.
    kernLatenz.store(kern != nullptr ? kern->latenzKern() : 0);
    setLatencySamples(berechneLatenz());
}

QivProcessor::~QivProcessor()
{
    // The timer refers to this processor and goes first. The kernel goes before the updaters are
    // told to forget it, because its paramEcho callback triggers echoUpd.
    busOeffner.reset();
    kern.reset();
    echoUpd->vergessen();
    latUpd->vergessen();
}

const juce::String QivProcessor::getName() const { return "Qiv " + juce::String::fromUTF8(info.name.c_str()); }

namespace {
// One factory shared by all processors in the module; while it is null, createEditor() falls back
// to JUCE's generic editor.
std::atomic<QivProcessor::EditorFabrik> editorFabrik { nullptr };
}

void QivProcessor::setzeEditorFabrik(EditorFabrik f) { editorFabrik.store(f); }

juce::AudioProcessorEditor* QivProcessor::createEditor()
{
    if (auto f = editorFabrik.load())
        return f(*this).release();
    return new juce::GenericAudioProcessorEditor(*this);
}

// ---- programs ----

int QivProcessor::getNumPrograms()
{
    // A kernel without presets still reports one program, the one getProgramName() calls
    // "Default".
    return kern != nullptr ? juce::jmax(1, kern->anzahlPresets()) : 1;
}

const juce::String QivProcessor::getProgramName(int i)
{
    const int n = kern != nullptr ? kern->anzahlPresets() : 0;
    if (n <= 0) return "Default";
    if (i < 0 || i >= n) return {};
    const char* name = kern->presetName(i);
    return juce::String::fromUTF8(name != nullptr ? name : "");
}

// Selects a preset in three steps: host parameters, then the kernel's own preset, then ruckvel's
// loudness correction. An index out of range changes nothing, not even the stored program number.
void QivProcessor::setCurrentProgram(int p)
{
    if (kern == nullptr || p < 0 || p >= kern->anzahlPresets()) return;
    aktuellesProgramm.store(p);
    int anzahl = 0;
    const float* werte = kern->presetWerte(p, anzahl);
    // A row longer than the parameter list is cut to it.
    if (werte == nullptr || anzahl < 0) anzahl = 0;
    anzahl = juce::jmin(anzahl, anzahlKern);
    // A value that is not finite leaves its host parameter as it was, and hidden rows are passed
    // over.
    for (int i = 0; i < anzahl; ++i)
        if (auto* hp = hostParams[size_t(i)]; hp != nullptr && std::isfinite(werte[i])) hp->setzeWertMelden(werte[i]);
    kern->ladePreset(p);

    if (info.id == "ruckvel" && anzahl > 0) {
        const float versatz = ruckvelVersatz(p);
        if (versatz == 0.0f) return;
        for (int i = 0; i < anzahl; ++i) {
            const qivtarn::ParamInfo* row = kern->param(i);
            if (row == nullptr || row->id == nullptr || std::strcmp(row->id, "gain") != 0 || !std::isfinite(werte[i]))
                continue;
            // Starts from the preset's value, not the current one, so choosing the program again
            // does not lower the gain twice. A gain of -6 in program 38 becomes -10, limited to
            // the row's range.
            const float g = juce::jlimit(row->min, row->max, werte[i] + versatz);
            // the audio thread hands the host value to the engine
            if (auto* hp = hostParams[size_t(i)]) hp->setzeWertMelden(g);
        }
    }
}

// ---- buses ----

bool QivProcessor::isBusesLayoutSupported(const BusesLayout& layout) const
{
    if (layout.getMainOutputChannelSet() != juce::AudioChannelSet::stereo()) return false;
    if (info.midi) {
        // Bus 0 is the sidechain here. It may be off, mono or stereo; instrument() feeds a mono
        // signal to both sides.
        if (info.id == "colvane") {
            const auto seite = layout.getMainInputChannelSet();
            return seite.isDisabled() || seite == juce::AudioChannelSet::stereo()
                || seite == juce::AudioChannelSet::mono();
        }
        return layout.getMainInputChannelSet().isDisabled();
    }
    return layout.getMainInputChannelSet() == juce::AudioChannelSet::stereo();
}

// ---- editor operations ----

float QivProcessor::rohWert(int i) const
{
    // Asks the host parameter first, then the kernel's start value for rows the host does not see,
    // and gives 0 for an index outside the list.
    if (i < 0) return 0.0f;
    if (auto* hp = hostParam(i)) return hp->holeWert();
    if (i < anzahlKern && kern != nullptr)
        if (const auto* row = kern->param(i)) return row->start;
    return 0.0f;
}

// With geste the change is wrapped in a gesture of its own. Pass false between griff(i, true) and
// griff(i, false), where a gesture is already open.
void QivProcessor::setzeRohWert(int i, float v, bool geste)
{
    auto* hp = hostParam(i);
    if (hp == nullptr) return;
    // A value that is not finite becomes the parameter's start value instead of reaching the host.
    if (!std::isfinite(v)) v = hp->startwert();
    if (geste) hp->beginChangeGesture();
    hp->setzeWertMelden(v);
    if (geste) hp->endChangeGesture();
}

// Calls have to come in pairs: a gesture opened with true stays open until the call with false.
void QivProcessor::griff(int i, bool an)
{
    if (auto* hp = hostParam(i)) {
        if (an) hp->beginChangeGesture();
        else hp->endChangeGesture();
    }
}

void QivProcessor::setzeFolgeWert(bool an)
{
    if (folge == nullptr) return;
    // The gesture tells the host that a user made the change, so it can record it as automation.
    folge->beginChangeGesture();
    *folge = an;
    folge->endChangeGesture();
}

void QivProcessor::setzeRootWert(int r)
{
    if (grund == nullptr) return;
    grund->beginChangeGesture();
    *grund = juce::jlimit(0, 11, r);
    grund->endChangeGesture();
}

// ---- echo and latency ----

void QivProcessor::echoVomKern(int i, float v)
{
    // Rows hidden from the host have no parameter to update.
    if (i < 0 || i >= anzahlKern || hostParams[size_t(i)] == nullptr) return;
    if (info.id == "colvane") {
        // Colvane's fitter needs the host to follow at once, on its own thread.
        auto* hp = hostParams[size_t(i)];
        hp->setzeWertMelden(std::isfinite(v) ? v : hp->startwert());
        return;
    }
    // A slot holds just the newest value, so several changes before the message thread runs reach
    // the host as one. Storing before the trigger ensures that the update finds the value.
    echoSlots[size_t(i)].exchange(v);
    echoUpd->triggerAsyncUpdate();
}

void QivProcessor::echoAbholen()
{
    for (int i = 0; i < anzahlKern; ++i) {
        // Reads and empties the slot in one step. A value written during the sweep is either taken
        // now or stays for the update triggered after it.
        const float v = echoSlots[size_t(i)].exchange(std::numeric_limits<float>::quiet_NaN());
        // setValueNotifyingHost() takes 0 to 1, so the value is first snapped to what the
        // parameter allows and then normalized.
        if (auto* hp = hostParams[size_t(i)]; hp != nullptr && std::isfinite(v))
            hp->setValueNotifyingHost(hp->normalisiert(hp->snap(v)));
    }
}

// The sum in host samples. The kernel counts at 48 kHz: its 64 frames are 58.8 samples at 44100
// Hz, rounded up to 59, and 128 at 96000 Hz. A negative kernel latency counts as none.
int QivProcessor::berechneLatenz() const
{
    const int k = kernLatenz.load();
    return wandlerLatenz.load() + (k > 0 ? int(std::ceil(double(k) * hostRate / 48000.0)) : 0);
}

void QivProcessor::latenzAbholen()
{
    const int l = berechneLatenz();
    // The host hears of a real change alone, while the callback below runs in either case.
    if (l != getLatencySamples()) setLatencySamples(l);
    if (latenzGeaendert) latenzGeaendert();
}

// ---- display ----

void QivProcessor::scopeLesen(float* aus, float* ein, int n) const
{
    if (n < 1) return;
    const int m = juce::jmin(n, kRing);
    // The index minus m can be negative, and % keeps the sign in C++, hence the added kRing. The
    // copy begins with the oldest sample; if n exceeds kRing, the rest of the target stays
    // untouched.
    const int start = ((ringIndex.load() - m) % kRing + kRing) % kRing;
    for (int k = 0; k < m; ++k) {
        const int j = (start + k) % kRing;
        if (aus != nullptr) aus[k] = ringAus[size_t(j)].load(std::memory_order_relaxed);
        // One index serves both rings because effekt() writes its input at the slot where
        // gemeinsamesEnde() later writes the output.
        if (ein != nullptr) ein[k] = ringEin[size_t(j)].load(std::memory_order_relaxed);
    }
}

void QivProcessor::notenLesen(uint8_t* ziel) const
{
    // ziel needs room for 128 bytes. Zero means released, other values are the note-on velocity.
    for (int k = 0; k < 128; ++k) ziel[k] = gehalten[size_t(k)].load(std::memory_order_relaxed);
}

// ---- state ----

void QivProcessor::getStateInformation(juce::MemoryBlock& ziel)
{
    zustand::Block b;
    b.geraet = info.id;
    b.programm = aktuellesProgramm.load();
    // Stored under the parameter's id rather than its index, so the order of the rows may change
    // without spoiling a saved state.
    for (int i = 0; i < anzahlKern; ++i)
        if (auto* hp = hostParams[size_t(i)]) b.werte.emplace_back(kern->param(i)->id, hp->holeWert());
    b.hatFolge = folge != nullptr;
    if (b.hatFolge) {
        b.folgeGrund = std::make_pair(folge->get() ? 1 : 0, grund->getIndex());
        b.bus = bus->getIndex();
    }
    b.kernZustand = kern != nullptr ? kern->zustand() : std::string();
    b.zoom = zoomProzent.load();
    const auto bytes = zustand::schreibe(b);
    ziel.replaceAll(bytes.data(), bytes.size());
}

// Nothing is changed until the data has been read in full and names this device. After that, ids
// not found here are ignored, and parameters the data lacks keep their present values.
void QivProcessor::setStateInformation(const void* daten, int groesse)
{
    if (groesse <= 0 || kern == nullptr) return;
    zustand::Block b;
    if (zustand::lies(daten, size_t(groesse), b) != zustand::Ergebnis::Gelesen) return;
    if (b.geraet != info.id) return;

    startMarke.store(false);
    // The inner jmax keeps the range valid for a kernel without presets, which then gets program
    // 0.
    aktuellesProgramm.store(juce::jlimit(0, juce::jmax(kern->anzahlPresets() - 1, 0), int(b.programm)));

    for (const auto& [id, v] : b.werte) {
        const auto gesucht = juce::String::fromUTF8(id.c_str());
        for (int i = 0; i < anzahlKern; ++i) {
            auto* hp = hostParams[size_t(i)];
            if (hp == nullptr || hp->getParameterID() != gesucht) continue;
            hp->setzeWertMelden(std::isfinite(v) ? v : hp->startwert());
            kern->zustandParam(i, v);
            break;
        }
    }
    if (b.folgeGrund && folge != nullptr) {
        *folge = b.folgeGrund->first != 0;
        *grund = juce::jlimit(0, 11, int(b.folgeGrund->second));
    }
    if (b.kernZustand) kern->setzeZustand(*b.kernZustand);
    if (b.bus && bus != nullptr) *bus = juce::jlimit(0, 3, int(*b.bus));
    if (b.zoom) setzeZoom(*b.zoom);
    // Comes last, since it works out the latency from the parameter values restored above.
    latenzNachZustand();
}

void QivProcessor::latenzNachZustand()
{
    // The kernel gets the restored values with its next block; the host asks now.
    std::vector<float> werte(size_t(anzahlKern), 0.0f);
    // rohWert() also fills the rows hidden from the host, with their start values, so the kernel
    // gets a complete list.
    for (int i = 0; i < anzahlKern; ++i) werte[size_t(i)] = rohWert(i);
    kernLatenz.store(kern->latenzKernBei(werte.data(), anzahlKern));
    const int l = berechneLatenz();
    if (l != getLatencySamples()) setLatencySamples(l);
    if (latenzGeaendert) latenzGeaendert();
}

// ---- chain context and modulation ----

void QivProcessor::setzeKettenKontext(int index, int laenge, int ebene)
{
    kettenPosition.exchange(index);
    kettenLaenge.exchange(laenge);
    kettenEbene.exchange(ebene);
    // The kernel gets the chain position directly; the atomics above serve busPlanen() on the
    // audio thread.
    if (kern != nullptr) kern->setzeKettenKontext(index, laenge, ebene);
}

// Expects a value on the 0 to 1 scale, which parameterUebergabe() limits. NaN ends the modulation
// and lets the host's value through again.
void QivProcessor::setzeModulation(int i, float normalisiert)
{
    if (i < 0 || i >= anzahlKern) return;
    modWerte[size_t(i)].store(normalisiert, std::memory_order_relaxed);
}

float QivProcessor::modulation(int i) const
{
    if (i < 0 || i >= anzahlKern) return std::numeric_limits<float>::quiet_NaN();
    return modWerte[size_t(i)].load(std::memory_order_relaxed);
}

// ---- block processing ----

void QivProcessor::prepareToPlay(double rate, int maxBlock)
{
    // Rates no host runs at (outside 8-768 kHz, not finite) run direct at 48 kHz.
    hostRate = Umsetzer::wirksameRate(rate);
    groessterBlock = juce::jmax(1, maxBlock);
    // Decides for all later blocks whether the kernel runs on the host's buffer or behind the
    // converters.
    direkt = Umsetzer::direkt(hostRate);
    if (kern != nullptr) {
        kern->setzeAbtastrate(hostRate);
        // A host that renders offline says so before it prepares.
        kern->setzeOffline(isNonRealtime());
        // kStueck is the longest piece rechneStuecke() hands over, so the two have to stay in
        // step.
        kern->vorbereiten(kStueck);
        kern->leeren();
    }
    // Forgets what was sent, so the first block gives the freshly prepared kernel each host
    // parameter again.
    std::fill(letzteGesendet.begin(), letzteGesendet.end(), std::numeric_limits<float>::quiet_NaN());
    std::fill(geglaettet.begin(), geglaettet.end(), std::numeric_limits<float>::quiet_NaN());
    // Real codes are 0 to 11 and 100 to 111, so -2 differs from them and follow and root are sent
    // again.
    letzterFolgeCode = -2;
    if (folger != nullptr) {
        folger->zuruecksetzen();
        busOeffner->versuchen(); // maps the bus here, never on the audio thread
    }
    hostZaehler = 0;
    begleitWarteZahl = 0;
    begleitKernAb = 0;
    // Zero in these two tables means that no note-on is remembered for the key.
    for (auto& kanal : oktaveBeiAn) kanal.fill(0);
    for (auto& kanal : kanalBeiAn) kanal.fill(0);
    kanaele.fill(KanalZustand {});

    // MIDI devices render no audio through the converters and report none of
    // their latency; the converters are still made in case the kernel changes kind.
    wandlerLatenz.store(0);
    if (!direkt && kern != nullptr) {
        umsetzer.vorbereiten(hostRate, kern->istInstrument());
        // Follows the converter's preparation, which sets the figure asked for here.
        if (!kern->erzeugtMidi()) wandlerLatenz.store(umsetzer.latenz());
    }
    kernLatenz.store(kern != nullptr ? kern->latenzKern() : 0);
    setLatencySamples(berechneLatenz());
    vorbereitet = true;
}

void QivProcessor::reset()
{
    // Hosts may call this before the first prepare.
    if (!vorbereitet || kern == nullptr) return;
    kern->leeren();
    if (!direkt) {
        umsetzer.zuruecksetzen();
        hostZaehler = 0;
        begleitKernAb = 0;
        // The clocks restart at zero, so waiting notes are moved to kernel time 0; otherwise they
        // would wait until the new count reached their old times.
        for (int i = 0; i < begleitWarteZahl; ++i) begleitKernZeit[size_t(i)] = 0;
    }
}

double QivProcessor::kernPosition(int64_t kernRahmen) const
{
    const auto& t = blockTransport;
    // The host time of that kernel frame (MIDI devices run on host time): an
    // effect's kernel frame holds the input of its own time, an instrument's
    // renders the events of a host time the converter's delay earlier.
    const bool hostZeit = direkt || kern == nullptr || kern->erzeugtMidi();
    // Just a converted instrument has this delay; for effects, MIDI devices and direct operation
    // it is zero.
    const int64_t v = !hostZeit && kern->istInstrument() ? umsetzer.kernVerzug() : 0;
    const double h = hostZeit ? double(kernRahmen) : double(kernRahmen - v) * hostRate / Umsetzer::kKernRate;
    // Host frames since the block began, turned into seconds and then quarter notes. At 48000 Hz
    // and tempo 120, 24000 frames are 0.5 s, which moves the position by 1.
    double p = t.ppq + (h - double(hostZaehler)) / hostRate * t.tempo / 60.0;
    // Wraps just when the block began before the loop's end. In a loop from 4 to 8, 8.25 becomes 4
    // + fmod(4.25, 4) = 4.25. The flag schleife implies start < end, so the divisor is above zero.
    if (t.schleife && t.ppq < t.schleifeEnde && p >= t.schleifeEnde)
        p = t.schleifeStart + std::fmod(p - t.schleifeStart, t.schleifeEnde - t.schleifeStart);
    return p;
}

// Renders one piece in place. It is the common way into the kernel for both direct rendering and
// the converters, and keeps the position current within a block.
void QivProcessor::kernRechne(float* l, float* r, int n)
{
    auto& t = blockTransport;
    if (t.laeuft) {
        const double p = kernPosition(kernAmBlockAnfang + kernImBlock);
        // The block's first position was already given by transportUebergabe(), so it is not sent
        // twice.
        if (p != t.gegeben) {
            kern->setzeTransport4(true, t.tempo, p, t.takt);
            t.gegeben = p;
        }
    }
    kern->rechne(l, r, n);
    // Advances after rendering, so the next piece gets the position of its own first frame.
    kernImBlock += n;
}

void QivProcessor::begleitungSammeln()
{
    // Fetched after every block, so that the kernel's count of frames since
    // the previous fetch always starts where ours does.
    const int64_t jetzt = kernUhrJetzt();
    const int frei = kBegleitWarte - begleitWarteZahl;
    // The kernel is told how many frames passed since the last fetch, not below zero. The outer
    // clamp keeps its answer within the free slots.
    const int neu = std::clamp(kern->holeBegleitMidi(begleitWarte.data() + begleitWarteZahl, frei,
                                                     int(std::max<int64_t>(jetzt - begleitKernAb, 0))),
                               0, frei);
    for (int i = 0; i < neu; ++i) {
        const auto& e = begleitWarte[size_t(begleitWarteZahl + i)];
        // Turns an offset since the last fetch into an absolute kernel frame, which stays valid
        // while the note waits over several blocks.
        begleitKernZeit[size_t(begleitWarteZahl + i)] = begleitKernAb + e.versatz;
    }
    begleitWarteZahl += neu;
    begleitKernAb = jetzt;
}

int QivProcessor::begleitungHolen(Kern::MidiOut* aus, int max, int n)
{
    if (kern == nullptr) return 0;
    // To be called after processBlock() with the same n: the host count already stands at the
    // block's end, so its start lies n samples back.
    const int64_t ende = hostZaehler, anfang = hostZaehler - std::max(n, 0);
    const int64_t v = direkt ? 0 : umsetzer.kernVerzug();
    int k = 0, bleibt = 0;
    for (int i = 0; i < begleitWarteZahl; ++i) {
        // A kernel frame, turned into a host frame below. The small subtraction keeps rounding
        // errors from adding a sample: 160 frames at 44100 Hz are exactly 147, and a result a hair
        // above must not become 148.
        const int64_t e = begleitKernZeit[size_t(i)];
        // Converted, a note goes out with its audio, the converter's latency
        // after the host time it was played for: by then the kernel has always
        // rendered it, however near a block's end it falls.
        const int64_t h = direkt ? e
                                 : int64_t(std::ceil(double(e - v) * hostRate / Umsetzer::kKernRate - 1e-6))
                                       + umsetzer.latenz();
        // Notes due later, or for which aus has no room, move to the front in their old order. In
        // a block from 512 to 1024, a note at 1030 waits and one at 700 goes out at offset 188.
        if (h >= ende || k >= max) {
            begleitWarte[size_t(bleibt)] = begleitWarte[size_t(i)];
            begleitKernZeit[size_t(bleibt)] = e;
            ++bleibt;
            continue;
        }
        aus[k] = begleitWarte[size_t(i)];
        // A note that is already late goes out at offset 0 instead of being lost.
        aus[k].versatz = int32_t(std::clamp<int64_t>(h - anfang, 0, std::max(n - 1, 0)));
        ++k;
    }
    begleitWarteZahl = bleibt;
    return k;
}

void QivProcessor::processBlock(juce::AudioBuffer<float>& puffer, juce::MidiBuffer& midi)
{
    // Keeps very small float values from slowing the kernel down.
    juce::ScopedNoDenormals keineDenormalen;
    const int n = puffer.getNumSamples();
    // The rendering below writes two channels, so a narrower buffer gets silence.
    if (!vorbereitet || kern == nullptr || puffer.getNumChannels() < 2) {
        puffer.clear();
        midi.clear();
        return;
    }
    // Has to precede parameterUebergabe(), which asks whether the bus is being followed and
    // resends follow and root if planning reset their code.
    busPlanen(n);
    blockLaenge = n;
    parameterUebergabe(n);

    // Read after the parameters are handed over, so one that changes the latency counts in the
    // same block. The host is told through latUpd, not from the audio thread.
    const int k = kern->latenzKern();
    if (k != kernLatenz.load()) {
        kernLatenz.store(k);
        latUpd->triggerAsyncUpdate();
    }
    kern->setzeOffline(isNonRealtime());

    // The MIDI test comes first, so a kernel that answers yes to both questions is treated as a
    // MIDI device.
    if (kern->erzeugtMidi()) midiGeraet(puffer, midi, n);
    else if (kern->istInstrument()) instrument(puffer, midi, n);
    else effekt(puffer, midi, n);
}

void QivProcessor::busPlanen(int n)
{
    tonartEvents.clear();
    if (folger == nullptr) return;
    Folge::Block b;
    b.folgen = folge != nullptr && folge->get();
    b.kanal = bus != nullptr ? bus->getIndex() : 0;
    b.bus = busAbrufen();
    b.jetztMs = busJetztMs();
    b.offline = isNonRealtime();
    // Without a play head, or without a position from it, the fields keep the defaults of the
    // block structure.
    if (auto* kopf = getPlayHead()) {
        if (const auto pos = kopf->getPosition()) {
            b.position = pos->getPpqPosition().orFallback(0.0);
            b.tempo = pos->getBpm().orFallback(120.0);
            b.spielt = pos->getIsPlaying();
        }
    }
    b.hostRate = hostRate;
    b.n = n;
    b.kettenPosition = kettenPosition.load(std::memory_order_relaxed);
    b.kettenLaenge = kettenLaenge.load(std::memory_order_relaxed);
    b.ebene = kettenEbene.load(std::memory_order_relaxed);
    // Leaving the bus: the device's own follow and root go out again this block.
    if (folger->planen(*kern, b)) letzterFolgeCode = -2;
    for (int i = 0; i < folger->anzahlEreignisse(); ++i) {
        Ev e;
        e.versatz = folger->ereignisse()[i].versatz;
        e.art = Ev::Tonart;
        // For this kind of event hoehe carries the follower's slot, not a pitch; tonartAnwenden()
        // gets it back when the event falls due.
        e.hoehe = folger->ereignisse()[i].slot;
        tonartEvents.push_back(e);
    }
}

void QivProcessor::parameterUebergabe(int n)
{
    // While a sequencer plays into Nimsel its tuning stays at 1; once it leaves,
    // the parameter's own value is sent again.
    const bool gezwungen = upstreamSequenzer && !upstreamMpe && tuningIndex >= 0;
    if (gezwungen) {
        kern->setzeParam(tuningIndex, 1.0f);
        letzteGesendet[size_t(tuningIndex)] = std::numeric_limits<float>::quiet_NaN();
    }
    // Share of the way to the target covered in this block, for a time constant of 5 ms whatever
    // the block size: 240 samples at 48000 Hz give 1 - 1/e, about 0.63. An empty block jumps
    // straight there.
    const double g = n < 1 ? 1.0 : 1.0 - std::exp(-double(n) / (0.005 * hostRate));
    for (int i = 0; i < anzahlKern; ++i) {
        auto* hp = hostParams[size_t(i)];
        if (hp == nullptr || (gezwungen && i == tuningIndex)) continue;
        const float ziel = modWerte[size_t(i)].load(std::memory_order_relaxed);
        float v;
        if (!std::isfinite(ziel)) {
            // Forgetting the smoothed value lets the next modulation start from the parameter's
            // value at that time.
            geglaettet[size_t(i)] = std::numeric_limits<float>::quiet_NaN();
            v = hp->holeWert();
        } else {
            const float m = juce::jlimit(0.0f, 1.0f, ziel);
            float s = geglaettet[size_t(i)];
            if (!std::isfinite(s)) s = hp->getValue();
            s = float(double(s) + double(m - s) * g);
            // Ends the slow approach at the target, so v stops changing and nothing more is sent.
            if (std::abs(s - m) < 0.0001f) s = m;
            geglaettet[size_t(i)] = s;
            v = hp->plain(s);
        }
        // A NaN last value always differs, so the first block sends everything.
        if (!(v == letzteGesendet[size_t(i)])) {
            // The kernel hears of changes alone, compared with the value last handed over.
            letzteGesendet[size_t(i)] = v;
            kern->setzeParam(i, v);
        }
    }
    // While the bus is followed, folger directs the kernel and the device's own settings are held
    // back.
    if (folge != nullptr && kern->hatFolge() && !busFolgt()) {
        const bool an = folge->get();
        const int r = grund->getIndex();
        // Packs switch and root into one number for the comparison: root 5 gives 5 with follow off
        // and 105 with it on.
        const int code = r + (an ? 100 : 0);
        if (code != letzterFolgeCode) {
            letzterFolgeCode = code;
            // -1: no scale of the host's own, so a device keeps the one its state restored.
            kern->setzeFolge(an, r, -1);
        }
    }
    transportUebergabe();
}

void QivProcessor::transportUebergabe()
{
    // MIDI devices run on host time; the converter's clock stands for the others.
    kernAmBlockAnfang = direkt || kern->erzeugtMidi() ? hostZaehler : umsetzer.kernUhr();
    kernImBlock = 0;
    // Stays false on the early returns below, so kernRechne() then sends no positions.
    blockTransport.laeuft = false;
    auto* kopf = getPlayHead();
    if (kopf == nullptr) return;
    const auto pos = kopf->getPosition();
    if (!pos.hasValue()) return;
    // A host that gives a position without quarter notes still sets tempo and playing.
    const double t = pos->getBpm().orFallback(120.0);
    const double q = pos->getPpqPosition().orFallback(0.0);
    const auto sig = pos->getTimeSignature().orFallback(juce::AudioPlayHead::TimeSignature {});
    const bool laeuft = pos->getIsPlaying();
    const auto schleife = pos->getLoopPoints();
    // kernPosition() reads tempo, position and loop from here, so these fields have to be filled
    // before gegeben is worked out.
    auto& b = blockTransport;
    b.tempo = t;
    b.ppq = q;
    // Length of a bar in quarter notes: 6/8 gives 3 and 7/8 gives 3.5.
    b.takt = double(sig.numerator) * 4.0 / double(juce::jmax(sig.denominator, 1));
    b.schleife = schleife && pos->getIsLooping() && schleife->ppqStart < schleife->ppqEnd;
    b.schleifeStart = schleife ? schleife->ppqStart : 0.0;
    b.schleifeEnde = schleife ? schleife->ppqEnd : 0.0;
    // An instrument's converter renders ahead of the host, an effect's behind it.
    b.gegeben = laeuft ? kernPosition(kernAmBlockAnfang) : q;
    // Stricter than what the kernel is told: without a finite, positive tempo no positions are
    // worked out within the block.
    b.laeuft = laeuft && std::isfinite(t) && t > 0.0;
    kern->setzeTransport4(laeuft, t, b.gegeben, b.takt);
    if (schleife)
        kern->setzeSchleife(pos->getIsLooping(), schleife->ppqStart, schleife->ppqEnd);
    else
        kern->setzeSchleife(false, 0.0, 0.0);
    tempo.store(t);
    spielt.store(laeuft);
    position.store(q);
}

// Path of the kernels that produce MIDI. The incoming buffer is read in full, then cleared and
// filled with the kernel's output; audio is silent. gesendetKlingt remembers over blocks which
// sent notes still sound, so that a stop or mute can end them. Key events take effect at the
// block's start, whatever their offset.
void QivProcessor::midiGeraet(juce::AudioBuffer<float>& puffer, juce::MidiBuffer& midi, int n)
{
    if (folger != nullptr) {
        for (const auto& e : tonartEvents) folger->tonartAnwenden(*kern, e.hoehe);
        if (folger->folgtBus()) kern->setzeBusAkkord(folger->akkordNoten(), folger->akkordAnzahl(), folger->oktave());
    }
    if (kern->verbrauchtMidi()) {
        for (const auto meta : midi) {
            if (meta.numBytes < 2) continue;
            // Times are absolute host frames, the count that holeMidiBlock() also gets. A missing
            // third byte is passed as 0.
            kern->midiEin(hostZaehler + meta.samplePosition, meta.data[0], meta.data[1],
                          meta.numBytes > 2 ? meta.data[2] : 0);
        }
    }
    puffer.clear();
    midi.clear();
    std::fill(midiAus.begin(), midiAus.end(), Kern::MidiOut {});
    int m = kern->holeMidiBlock(midiAus.data(), kMaxMidiAus, hostZaehler, n, isNonRealtime());
    m = juce::jlimit(0, kMaxMidiAus, m); // a kernel that claims more never reads past the array
    // A script hears of a stop or its Mute at its next cycle, which may lie
    // blocks later: what sounds ends in this block (after a stop at its end,
    // with what the script still started in it), its own releases of it later
    // are not passed, and nothing starts while it is muted.
    const bool stumm = stummParam != nullptr && stummParam->getValue() >= 0.5f;
    // Releases the notes still marked and clears the marks. A bit is channel * 128 + key: bit 316
    // is key 60 on channel index 2, which JUCE numbers 3.
    const auto loesen = [&](int pos) {
        for (size_t bit = 0; bit < gesendetKlingt.size(); ++bit)
            if (gesendetKlingt[bit]) midi.addEvent(juce::MidiMessage::noteOff(int(bit / 128) + 1, int(bit % 128), (juce::uint8)0), pos);
        gesendetKlingt.reset();
    };
    // True just in the first block after the transport stopped, hence the comparison before
    // spielteZuletzt is updated.
    const bool gestoppt = spielteZuletzt && !blockTransport.laeuft;
    // Acts at the moment of muting, ahead of the kernel's own events for this block.
    if (stumm && !stummZuletzt) loesen(0);
    spielteZuletzt = blockTransport.laeuft;
    stummZuletzt = stumm;
    for (int k = 0; k < m; ++k) {
        const auto& e = midiAus[size_t(k)];
        // Offsets outside the block move to its first or last sample.
        const int pos = e.versatz < 0 ? 0 : juce::jmin(e.versatz, juce::jmax(n - 1, 0));
        const uint8_t bytes[3] = { uint8_t(e.status), uint8_t(e.daten1 & 0x7f), uint8_t(e.daten2 & 0x7f) };
        const int art = bytes[0] & 0xf0;
        const size_t bit = size_t((bytes[0] & 0x0f) * 128 + bytes[1]);
        if (art == 0x90 && bytes[2] > 0) {
            if (stumm) continue;
            gesendetKlingt[bit] = true;
        } else if (art == 0x80 || art == 0x90) {
            // The note was already released by loesen(), or its start was held back by the mute,
            // so a second note-off is dropped.
            if (!gesendetKlingt[bit]) continue;
            gesendetKlingt[bit] = false;
        } else if (art == 0xb0 && (bytes[1] == 120 || bytes[1] == 123)) {
            // All sound off and all notes off end one channel's notes, so just that channel's 128
            // marks are cleared. The message itself is still passed on.
            for (int key = 0; key < 128; ++key) gesendetKlingt[size_t((bytes[0] & 0x0f) * 128 + key)] = false;
        }
        midi.addEvent(bytes, 3, pos);
    }
    // Runs after the loop so that notes started in this last block are released as well.
    if (gestoppt) loesen(juce::jmax(n - 1, 0));
    // Done here because this path does not go through gemeinsamesEnde().
    hostZaehler += n;
}

namespace {

// The raw bytes of a channel message; system messages and sysex are skipped
// without building a juce::MidiMessage (a sysex would allocate).
struct Kurz {
    int art = 0, kanal = 0, d1 = 0, d2 = 0;
};

// Returns false for anything but a channel message, and k is then left as it was.
bool lies(const juce::MidiMessageMetadata& meta, Kurz& k)
{
    if (meta.numBytes < 2) return false;
    const int status = meta.data[0];
    if (status < 0x80 || status >= 0xf0) return false;
    k.art = status & 0xf0;
    k.kanal = status & 0x0f;
    k.d1 = meta.data[1] & 0x7f;
    // Program change and channel pressure have one data byte; d2 is 0 for them.
    k.d2 = meta.numBytes > 2 ? meta.data[2] & 0x7f : 0;
    return true;
}

bool istNoteAn(const Kurz& k) { return k.art == 0x90 && k.d2 > 0; }
// MIDI lets a note-on with velocity 0 stand for a note-off.
bool istNoteAus(const Kurz& k) { return k.art == 0x80 || (k.art == 0x90 && k.d2 == 0); }
bool istAllesAus(const Kurz& k) { return k.art == 0xb0 && (k.d1 == 120 || k.d1 == 123); }

} // namespace

// Updates the key display, which does not tell channels apart: a note-off on one channel clears
// the key for all. For scrivel it also passes on the modulation wheel.
void QivProcessor::midiAnzeige(const juce::MidiBuffer& midi)
{
    const bool scrivel = info.id == "scrivel";
    for (const auto meta : midi) {
        Kurz k;
        if (!lies(meta, k)) continue;
        if (scrivel && k.art == 0xb0 && k.d1 == 1) {
            char text[16];
            // The kernel takes this value as text: a wheel at 64 gives "0.5039".
            qivtarn::formatC(text, sizeof text, "%.4f", double(k.d2) / 127.0);
            kern->extra("mod", text);
        }
        if (istNoteAn(k)) gehalten[size_t(k.d1)].store(uint8_t(juce::jmax(1, k.d2)));
        else if (istNoteAus(k)) gehalten[size_t(k.d1)].store(0);
        else if (istAllesAus(k))
            for (auto& g : gehalten) g.store(0);
    }
}

// Keeps one bend and one pressure value per note between that note's note events.
void QivProcessor::perNote(int32_t art, int versatz, int hoehe, int staerke, float wert)
{
    // Searches backwards for the newest event of the same kind for this pitch.
    for (size_t j = events.size(); j-- > 0;) {
        Ev& e = events[j];
        if (e.art == Ev::AllesAus || e.art == Ev::Tonart || e.hoehe != hoehe) continue;
        if (e.art == art) {
            // Overwrites the value but keeps the earlier offset, so a dense stream of bends takes
            // one slot instead of filling the list.
            e.staerke = staerke;
            e.wert = wert;
            return;
        }
        // A note event of this pitch is a border: a bend after a new note-on must not be merged
        // into one before it.
        if (e.art == Ev::An || e.art == Ev::Aus) break;
    }
    if (int(events.size()) < kMaxEvents) events.push_back({ versatz, art, hoehe, staerke, 0, 0, wert });
}

// Turns a block's MIDI into events. With an MPE sender, bend and pressure become changes of single
// notes; with a plain sequencer the wheel is just remembered for the next note-on; otherwise wheel
// and controllers pass as they are if the kernel takes them. The state for each channel and key
// lasts from block to block.
void QivProcessor::midiZuEvents(const juce::MidiBuffer& midi)
{
    events.clear();
    const bool rad = kern->nimmtRad();
    const bool mpe = upstreamMpe;
    const bool seq = upstreamSequenzer && !mpe;
    for (const auto meta : midi) {
        Kurz k;
        if (!lies(meta, k)) continue;
        const int ch = k.kanal;
        auto& kz = kanaele[size_t(ch)];
        Ev e;
        e.versatz = meta.samplePosition;

        if (mpe || seq) {
            if (k.art == 0xe0) {
                // Joins the two 7-bit halves; the centre, 0 and 64, gives 8192.
                kz.rad = k.d1 | (k.d2 << 7);
                // Measured from the wheel's place at note-on, since the note already began with
                // that bend. With a range of 48, a move of 4096 gives 24 semitones.
                if (mpe && kz.aktiv >= 0)
                    perNote(Ev::Bend, e.versatz, kz.aktiv, 0,
                            float(double(kz.bereich) * double(kz.rad - kz.radBeiAn) / 8192.0));
                continue;
            }
            if (k.art == 0xd0) {
                if (mpe && kz.aktiv >= 0) perNote(Ev::Druck, e.versatz, kz.aktiv, k.d1, 0.0f);
                continue;
            }
            if (k.art == 0xb0) {
                // Controllers 101 and 100 choose a registered parameter, and controller 6 then
                // sets it; 0/0 is the bend range. There is no continue here, so an all-notes-off
                // still reaches the code below.
                if (k.d1 == 101) kz.rpnMsb = k.d2;
                else if (k.d1 == 100) kz.rpnLsb = k.d2;
                else if (k.d1 == 6 && kz.rpnMsb == 0 && kz.rpnLsb == 0 && k.d2 > 0) kz.bereich = k.d2;
            }
        } else if (rad && k.art == 0xe0) {
            e = { e.versatz, Ev::Rad, k.d1, k.d2, ch, 0, 0.0f };
        } else if (rad && k.art == 0xb0 && !istAllesAus(k)) {
            e = { e.versatz, Ev::Regler, k.d1, k.d2, ch, 0, 0.0f };
        }

        // art is still negative unless the wheel or controller branches above filled the event.
        if (e.art < 0) {
            if (istNoteAn(k)) {
                const int o = busOktave();
                const int p = k.d1 + 12 * o;
                if (p < 0 || p > 127) {
                    // Marks a note shifted out of the MIDI range, so that its note-off is dropped
                    // too.
                    oktaveBeiAn[size_t(ch)][size_t(k.d1)] = 1;
                    continue;
                }
                // Stored with 100 added so that negative octaves stay apart from 0 (no note) and 1
                // (dropped).
                oktaveBeiAn[size_t(ch)][size_t(k.d1)] = uint8_t(100 + o);
                e = { e.versatz, Ev::An, p, juce::jmax(1, k.d2), ch, 0, 0.0f };
                // A note that starts while the wheel is off centre carries the bend from its
                // beginning.
                if (seq && kz.rad != 8192) e.wert = float(double(kz.bereich) * double(kz.rad - 8192) / 8192.0);
                if (mpe) {
                    e.wert = float(double(kz.bereich) * double(kz.rad - 8192) / 8192.0);
                    kz.radBeiAn = kz.rad;
                    kz.aktiv = p;
                    // MPE spreads notes over channels just to bend them singly, so the kernel gets
                    // them all on channel 0.
                    e.kanal = 0;
                }
                kanalBeiAn[size_t(ch)][size_t(k.d1)] = uint8_t(e.kanal + 1);
            } else if (istNoteAus(k)) {
                // Key 60 started at octave -1 stored 99 and played 48, and its release gives 60 +
                // 12 * (99 - 100) = 48 even if the octave has changed since. With nothing stored,
                // the present octave is used.
                const int c = oktaveBeiAn[size_t(ch)][size_t(k.d1)];
                oktaveBeiAn[size_t(ch)][size_t(k.d1)] = 0;
                if (c == 1) continue;
                // The note-off releases the pitch its note-on played, whatever the octave is now.
                const int p = k.d1 + 12 * (c >= 97 ? c - 100 : busOktave());
                if (p < 0 || p > 127) continue;
                e = { e.versatz, Ev::Aus, p, 64, ch, 0, 0.0f };
                if (mpe) {
                    // Later bends on the channel then have no note to act on, unless a newer one
                    // has taken its place.
                    if (kz.aktiv == p) kz.aktiv = -1;
                    e.kanal = 0;
                }
                // And on the channel its note-on used: the sender may have changed
                // between plain and MPE form while the note sounded.
                if (const int kb = kanalBeiAn[size_t(ch)][size_t(k.d1)]; kb > 0) e.kanal = kb - 1;
                kanalBeiAn[size_t(ch)][size_t(k.d1)] = 0;
            } else if (istAllesAus(k)) {
                e.art = Ev::AllesAus;
                for (auto& z : kanaele) z.aktiv = -1;
            } else {
                continue;
            }
        }
        // Events beyond the limit are dropped.
        if (e.art >= 0 && int(events.size()) < kMaxEvents) events.push_back(e);
    }
}

// Key events go ahead of MIDI events at the same offset.
void QivProcessor::mischen()
{
    misch.clear();
    size_t a = 0, b = 0;
    while (a < tonartEvents.size() || b < events.size()) {
        // Takes the earlier head of two lists that are each in time order; <= settles a tie in
        // favour of the key event.
        const bool tonart = b >= events.size() || (a < tonartEvents.size() && tonartEvents[a].versatz <= events[b].versatz);
        const Ev& e = tonart ? tonartEvents[a++] : events[b++];
        if (int(misch.size()) < kMaxMisch) misch.push_back(e);
    }
    // Exchanges the buffers instead of copying, so both keep the room reserved in the constructor.
    events.swap(misch);
}

// Hands one due event to the kernel; the converted path arrives here with a time in 48 kHz frames.
// Events of an unknown kind are ignored.
void QivProcessor::abgeben(int32_t art, int32_t hoehe, int32_t staerke, int32_t kanal, float wert, int64_t zeit)
{
    switch (art) {
    case Ev::AllesAus: kern->leeren(); break;
    case Ev::Tonart:
        if (folger != nullptr) folger->tonartAnwenden(*kern, hoehe);
        break;
    case Ev::Bend: kern->bendLaufend(hoehe, wert); break;
    // Pressure arrives as 0 to 127 and is passed on as 0 to 1.
    case Ev::Druck: kern->druckLaufend(hoehe, float(staerke) / 127.0f); break;
    case Ev::Aus:
    case Ev::An:
    case Ev::Rad:
    case Ev::Regler: {
        qivtarn::Note note;
        note.zeit = zeit;
        note.art = uint8_t(art);
        note.hoehe = uint8_t(hoehe);
        note.staerke = uint8_t(staerke);
        note.kanal = uint8_t(kanal);
        note.wert = wert;
        kern->note(note);
        break;
    }
    default: break;
    }
}

// Renders the range from von up to bis in pieces of at most kStueck, the size the kernel was
// prepared for. An empty range does nothing.
void QivProcessor::rechneStuecke(float* l, float* r, int von, int bis)
{
    for (int a = von; a < bis; a += kStueck) {
        const int m = juce::jmin(kStueck, bis - a);
        kernRechne(l + a, r + a, m);
    }
}

void QivProcessor::rechneInstrumentDirekt(float* l, float* r, int n)
{
    int bisher = 0;
    for (const auto& e : events) {
        // Renders up to the event's offset before sending it, so it acts at its own sample. An
        // event behind the point already reached is sent at once, and one beyond the block after
        // its last sample.
        if (e.versatz >= bisher) {
            const int ende = juce::jmin(n, e.versatz);
            rechneStuecke(l, r, bisher, ende);
            bisher = ende;
        }
        sendeEvent(e);
    }
    rechneStuecke(l, r, bisher, n);
    // Cleaned once after all pieces, so neither the host nor the meters get values that are not
    // finite.
    nichtEndlicheNullen(l, n);
    nichtEndlicheNullen(r, n);
}

void QivProcessor::rechneEffektDirekt(float* l, float* r, int n)
{
    int bisher = 0;
    for (const auto& e : tonartEvents) {
        const int ende = juce::jmin(n, e.versatz);
        // Key events at the same offset share one cut; the second finds nothing left to render
        // before it.
        if (e.versatz >= bisher && bisher < ende) {
            rechneStuecke(l, r, bisher, ende);
            bisher = ende;
        }
        if (folger != nullptr) folger->tonartAnwenden(*kern, e.hoehe);
    }
    rechneStuecke(l, r, bisher, n);
    nichtEndlicheNullen(l, n);
    nichtEndlicheNullen(r, n);
}

void QivProcessor::instrument(juce::AudioBuffer<float>& puffer, juce::MidiBuffer& midi, int n)
{
    if (info.id == "colvane" && kern->brauchtEingang()) {
        auto seite = getBusBuffer(puffer, true, 0);
        // Has to be read before the buffer is cleared, because the sidechain arrives in the same
        // memory the output is written to.
        if (seite.getNumChannels() > 0 && seite.getNumSamples() >= n)
            kern->eingang(seite.getReadPointer(0), seite.getReadPointer(seite.getNumChannels() > 1 ? 1 : 0), n);
    }
    puffer.clear();
    midiAnzeige(midi);
    midiZuEvents(midi);
    // Without key events the list from midiZuEvents() is already complete and in order.
    if (!tonartEvents.empty()) mischen();
    float* l = puffer.getWritePointer(0);
    float* r = puffer.getWritePointer(1);
    if (direkt) rechneInstrumentDirekt(l, r, n);
    else umsetzer.instrument(events.data(), int(events.size()), hostZaehler, l, r, n, *wandlerZiel);
    gemeinsamesEnde(puffer, midi, n);
}

void QivProcessor::effekt(juce::AudioBuffer<float>& puffer, juce::MidiBuffer& midi, int n)
{
    const float* l = puffer.getReadPointer(0);
    const float* r = puffer.getReadPointer(1);
    // Must come before rendering, which overwrites the input in place. The index is not moved
    // here; gemeinsamesEnde() does that once the output has been written to the same slots.
    ringSchreiben(ringEin.get(), ringIndex.load(std::memory_order_relaxed), l, r, n);
    midiAnzeige(midi);
    if (n == 0) return;
    float* wl = puffer.getWritePointer(0);
    float* wr = puffer.getWritePointer(1);
    if (direkt) rechneEffektDirekt(wl, wr, n);
    else umsetzer.effekt(tonartEvents.data(), int(tonartEvents.size()), hostZaehler, wl, wr, n, *wandlerZiel);
    gemeinsamesEnde(puffer, midi, n);
}

// Closing steps for instruments and effects. The host count moves to the block's end here, the
// point from which begleitungHolen() reckons.
void QivProcessor::gemeinsamesEnde(juce::AudioBuffer<float>& puffer, juce::MidiBuffer& midi, int n)
{
    hostZaehler += n;
    begleitungSammeln();
    // The incoming messages end here; companion notes are fetched separately through
    // begleitungHolen().
    midi.clear();
    const float* l = puffer.getReadPointer(0);
    const float* r = puffer.getReadPointer(1);
    const float spitze = spitzeVon(l, r, n);
    const int w = ringIndex.load(std::memory_order_relaxed);
    ringSchreiben(ringAus.get(), w, l, r, n);
    // Stored after the samples, so the index a reader gets points behind what was just written.
    ringIndex.store((w + n) % kRing);
    const float alt = ausgangsPegel.load(std::memory_order_relaxed);
    // Rises to a new peak at once and falls by 0.9995 for each 16 samples, whatever the block
    // size. One second at 48000 Hz is 3000 such steps and leaves about 22 percent.
    ausgangsPegel.store(juce::jmax(alt * std::pow(0.9995f, float(n) / 16.0f), spitze), std::memory_order_relaxed);
}

} // namespace qivvst
