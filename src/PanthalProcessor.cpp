/*
 * Keeps a chain of devices inside one plug-in, changes, saves and restores it, and ties device
 * parameters to a fixed set of host slots. A device is built and wired outside sperre, then
 * inserted under it; removal takes it out under the lock and tears it down afterwards. Values
 * travel both ways: slotSetzen hands a host value to the device, and the listener L hands a device
 * change to the host. The block number, not the position, decides which host slots belong to a
 * device. The shared flag lebt stops device callbacks once the host is gone.
 */
#include "PanthalProcessor.h"
#include "PanthalEditor.h"

#include "KettenBild.h"
#include "PanthalZustand.h"
#include "QivProcessor.h"
#include "Processor.h"

#include <algorithm>

namespace qivvst {

namespace {

// Process-wide: a device keeps its uid across host instances and it is never reused.
std::atomic<int> uidZaehler { 1 };

// Rank used for ordering the chain: MIDI devices before instruments, instruments before everything
// else. fuegeEinGeordnet and verschiebeErlaubt compare these ranks only, so devices of the same
// kind may stand in any order among themselves.
int ordnungsWert(ModulArt a)
{
    switch (a) {
    case ModulArt::midi: return 0;
    case ModulArt::instrument: return 1;
    default: return 2;
    }
}

// Counts the pairs that stand in the wrong order; equal ranks count as ordered. {0, 2, 1} gives 1,
// {2, 0, 1} gives 2, a sorted or empty list gives 0.
int inversionen(const std::vector<int>& w)
{
    int n = 0;
    for (size_t i = 0; i < w.size(); ++i)
        for (size_t j = i + 1; j < w.size(); ++j)
            if (w[i] > w[j]) ++n;
    return n;
}

} // namespace

// Static in use: the constructor calls it for the base class, before the member midi is set, so
// the variant comes in as an argument. Must agree with isBusesLayoutSupported.
juce::AudioProcessor::BusesProperties PanthalProcessor::busse(bool midi)
{
    if (midi) return BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true);
    return BusesProperties()
        .withInput("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput("Output", juce::AudioChannelSet::stereo(), true);
}

// ---- Modul ---------------------------------------------------------------

PanthalProcessor::Modul::~Modul()
{
    // The listeners go while the parameters they are registered with still exist; those belong to
    // proc, which is destroyed last.
    loesen();
    abbildung.clear();
    namen.clear();
    // The wrapper refers to the device: it goes first.
    kette = nullptr;
    huelle.reset();
    proc.reset();
}

// Runs twice for a device taken from the chain: abbauen calls it at once, the destructor calls it
// again later and then finds an empty list.
void PanthalProcessor::Modul::loesen()
{
    for (auto& l : lauscher)
        if (l->parameter != nullptr) l->parameter->removeListener(l.get());
    lauscher.clear();
}

// Fills the table from slot to device parameter. Both vectors get kSlotsJeBlock entries even
// without a device, so users need only check the slot range and then test the entry for null.
void PanthalProcessor::Modul::abbildungBauen()
{
    abbildung.assign(kSlotsJeBlock, nullptr);
    namen.assign(kSlotsJeBlock, juce::String());
    if (proc == nullptr) return;
    const auto& p = proc->getParameters();
    if (def != nullptr && def->id == "surlow") {
        // Surlow's first parameters are keyboard and line settings: its slots
        // follow a fixed choice by id, under names of their own.
        for (int b = 0; b < kSlotsJeBlock; ++b) {
            const juce::String id(murv::kPanthalRegler[b].id);
            for (auto* par : p)
                if (auto* mp = dynamic_cast<juce::AudioProcessorParameterWithID*>(par); mp != nullptr && mp->paramID == id) {
                    // A table id that no parameter carries leaves its slot null; the slot then
                    // reads 0 and ignores writes, while the slots after it keep their numbers.
                    abbildung[(size_t)b] = par;
                    namen[(size_t)b] = juce::String::fromUTF8(murv::kPanthalRegler[b].label);
                    break;
                }
        }
        return;
    }
    // Other devices map one to one by parameter index. Parameters beyond the last slot get no host
    // slot, and surplus slots stay null.
    const int n = std::min(kSlotsJeBlock, p.size());
    for (int i = 0; i < n; ++i) abbildung[(size_t)i] = p[i];
}

// Registers one listener for each mapped slot. The listeners hold plain pointers to the host and
// to this Modul, which is why loesen must run before either goes away.
void PanthalProcessor::Modul::haenge(PanthalProcessor& host)
{
    abbildungBauen();
    for (int i = 0; i < kSlotsJeBlock; ++i) {
        auto* par = abbildung[(size_t)i];
        if (par == nullptr) continue;
        auto l = std::make_unique<L>();
        l->host = &host;
        l->modul = this;
        // The first 32 slots of a block and the ones after them lie in separate ranges of host
        // parameters. i = 35 becomes extra with slot 3, i = 5 stays slot 5.
        l->extra = i > 31;
        l->slot = i < 32 ? i : i - 32;
        l->parameter = par;
        par->addListener(l.get());
        lauscher.push_back(std::move(l));
    }
}

// Computes the index on each call because the block can change after the listener is made. Block 2
// with slot 5 gives 2 * 32 + 5 = 69; block 2 with extra slot 3 gives 256 + 2 * 16 + 3 = 291.
// Without a block the result is -1, for which slotParam returns null.
int PanthalProcessor::Modul::L::hostIndex() const
{
    const int b = modul->block.load();
    if (b < 0 || b > 7) return -1;
    return extra ? 256 + b * 16 + slot : b * 32 + slot;
}

void PanthalProcessor::Modul::L::parameterValueChanged(int, float neu)
{
    // slotSetzen is writing this parameter on behalf of the host right now; passing the change on
    // would send the host its own value back.
    if (parameter == slotSetztGerade) return;
    if (auto* sp = host->slotParam(hostIndex())) {
        // Remembered before the host is told, so that a host that asks back while the chain is
        // locked already gets the new value. The message goes to the listeners only and does not
        // set the device again.
        sp->merke(neu);
        sp->sendValueChangedMessageToListeners(neu);
    }
}

// Passes start and end of a user gesture on to the host slot, so that the host can treat the value
// changes in between as one edit.
void PanthalProcessor::Modul::L::parameterGestureChanged(int, bool beginnt)
{
    if (auto* sp = host->slotParam(hostIndex())) {
        if (beginnt) sp->beginChangeGesture();
        else sp->endChangeGesture();
    }
}

// ---- construction --------------------------------------------------------

PanthalProcessor::PanthalProcessor(bool m, ModulTafel t)
    : juce::AudioProcessor(busse(m)), midi(m), geraeteTafel(t),
      schlagHub(std::make_shared<SchlagHub>()), raskelHub(std::make_shared<RaskelHub>()),
      lebt(std::make_shared<std::atomic<bool>>(true))
{
    uebertrag.ensureSize(kUebertragBytes);
    uebertragNeu.ensureSize(kUebertragBytes * 2);
    // slots keeps plain pointers for access by index; addParameter takes over ownership.
    slots.reserve(kAnzahlSlots);
    // The order of these two loops fixes the host index of every slot: 8 * 32 = 256 main slots
    // first, then 8 * 16 = 128 extra ones. hostIndex and slotSetzen compute with the same layout,
    // so all three must change together.
    for (int b = 0; b < 8; ++b)
        for (int s = 0; s < 32; ++s) {
            auto p = std::make_unique<SlotParam>(*this, b, s);
            slots.push_back(p.get());
            addParameter(p.release());
        }
    for (int b = 0; b < 8; ++b)
        for (int e = 0; e < 16; ++e) {
            auto p = std::make_unique<SlotParam>(*this, b, 32 + e);
            slots.push_back(p.get());
            addParameter(p.release());
        }
}

PanthalProcessor::~PanthalProcessor()
{
    // Cleared first: from here on, device callbacks and teardown messages still in the queue find
    // false and leave the host alone.
    lebt->store(false);
    vorAbbau = nullptr;
    beiAenderung = nullptr;
    std::vector<std::unique_ptr<Modul>> alt;
    {
        std::lock_guard<std::recursive_mutex> l(sperre);
        // Swapped out under the lock and destroyed after it, last device first, so that no device
        // destructor runs while sperre is held.
        alt.swap(module);
    }
    while (!alt.empty()) alt.pop_back();
}

const juce::String PanthalProcessor::getName() const
{
    return midi ? "tarn512" : "tarn512 FX";
}

juce::AudioProcessorEditor* PanthalProcessor::createEditor()
{
    return machePanthalEditor(*this);
}

bool PanthalProcessor::isBusesLayoutSupported(const BusesLayout& layout) const
{
    if (layout.getMainOutputChannelSet() != juce::AudioChannelSet::stereo()) return false;
    // The variant with MIDI accepts no main input at all, the effect variant needs stereo in; both
    // need stereo out.
    if (midi) return layout.getMainInputChannelSet().size() == 0;
    return layout.getMainInputChannelSet() == juce::AudioChannelSet::stereo();
}

// ---- preparation ---------------------------------------------------------

void PanthalProcessor::vorbereiten(Modul& m)
{
    // abtastrate and blockGroesse must be set before this runs. Only effects get two inputs; MIDI
    // devices and instruments get none.
    auto& p = *m.proc;
    p.setPlayConfigDetails(m.art() == ModulArt::effekt ? 2 : 0, 2, abtastrate, blockGroesse);
    p.setNonRealtime(isNonRealtime());
    p.prepareToPlay(abtastrate, blockGroesse);
    // Read after prepareToPlay, since a device may set its latency there, depending on rate and
    // block size.
    m.latenz = p.getLatencySamples();
}

void PanthalProcessor::prepareToPlay(double rate, int block)
{
    std::lock_guard<std::recursive_mutex> l(sperre);
    abtastrate = rate;
    // At least 1, so that the buffers below never get a size of zero.
    blockGroesse = std::max(block, 1);
    kopiePuffer.setSize(2, blockGroesse);
    kopiePuffer.clear();
    stillPuffer.setSize(2, blockGroesse);
    stillPuffer.clear();
    hilfsMidi.ensureSize(65536);
    panikMidi.ensureSize(65536);
    panikAus.ensureSize(65536);
    midiSammler.ensureSize(4096);
    rampenPuffer.assign((size_t)blockGroesse, 1.0f);
    for (auto& m : module) vorbereiten(*m);
    latenzNeu();
    // From now on fuegeEin prepares new devices itself. A device inserted earlier waits for the
    // loop above.
    vorbereitet = true;
}

// The devices run in series, so their latencies add up: 64, 0 and 128 give 192. Devices switched
// off count too, so switching one off leaves the reported latency unchanged. Called with sperre
// held.
void PanthalProcessor::latenzNeu()
{
    int summe = 0;
    for (auto& m : module) summe += m->latenz;
    setLatencySamples(summe);
}

// ---- chain operations ----------------------------------------------------

void PanthalProcessor::geraetAnbinden(Modul& m)
{
    // Comes first because the steps below test m.kette.
    m.huelle = kettenHuelle(*m.proc, m.kette);
    // The lambdas get their own copy of the shared pointer, so the flag outlives the host and can
    // still be read when the host is gone.
    auto lebtKopie = lebt;
    auto* host = this;
    // Callbacks carry the uid and not a pointer to the Modul: each call searches the chain, and a
    // device no longer in it is simply not found.
    const int uid = m.uid;
    if (m.kette != nullptr && m.kette->moduliert()) {
        // The callbacks live in the device and may outlast the host.
        m.kette->setzeModRufe(
            [host, lebtKopie](int ziel, int index, double wert) {
                if (lebtKopie->load()) host->modSenden(ziel, index, wert);
            },
            [host, lebtKopie, uid]() -> std::string {
                return lebtKopie->load() ? host->modellText(uid) : std::string();
            });

    }
    auto* qp = dynamic_cast<QivProcessor*>(m.proc.get());
    m.qiv = qp != nullptr;
    if (qp == nullptr) return;
    if (auto* nehmer = dynamic_cast<KettenBildNehmer*>(qp->holeKern()); nehmer != nullptr && m.kette != nullptr
        && m.kette->moduliert())
        nehmer->setzeKettenBild([host, lebtKopie, uid](void (*leser)(void*, std::string_view), void* ctx) {
            return lebtKopie->load() && host->modellLesen(uid, leser, ctx);
        });
    // A device that changes its latency while running updates its stored value and the sum. Before
    // insertion the uid is not found and nothing happens; vorbereiten reads the latency then.
    qp->latenzGeaendert = [host, lebtKopie, uid]() {
        if (!lebtKopie->load()) return;
        std::lock_guard<std::recursive_mutex> l(host->sperre);
        for (auto& e : host->module)
            if (e->uid == uid) {
                e->latenz = e->proc->getLatencySamples();
                host->latenzNeu();
                break;
            }
    };
}

void PanthalProcessor::nummerieren()
{
    // Callers hold sperre. That lets modellText, which only tries the lock, succeed on this
    // thread. Each image lists the devices after its own: in a chain A, B, C, the image of A names
    // B and C, that of C is an empty list. Any change of order therefore needs new images for all.
    for (size_t i = 0; i < module.size(); ++i) module[i]->position.store((int)i);
    // Built here, on the thread that changes the chain, so that a device
    // looking for its target in the audio thread copies nothing.
    for (auto& m : module)
        if (m->kette != nullptr && m->kette->moduliert()) m->modellBild = modellText(m->uid);
}

// parameterInfo is true when the chain itself changed: slot names are made from the device and its
// block, so the host has to read them again.
void PanthalProcessor::aenderungMelden(bool parameterInfo)
{
    if (parameterInfo) updateHostDisplay(ChangeDetails().withParameterInfoChanged(true));
    aenderungRufen();
}

void PanthalProcessor::aenderungRufen()
{
    // The editor sets and clears the callback while changes may come from
    // any thread: call a copy taken under its own lock.
    std::function<void()> f;
    {
        std::lock_guard<std::mutex> l(rufSperre);
        f = beiAenderung;
    }
    if (f) f();
}

// Builds and wires the device without holding sperre, so a slow factory does not stall other
// threads, then inserts it under the lock. A pos outside the chain, such as -1, appends. Returns
// false and leaves the chain as it was if the id is unknown, the chain is full or the factory
// throws or yields null.
bool PanthalProcessor::fuegeEin(const std::string& id, int pos)
{
    const ModulDef* def = modulDefIn(geraeteTafel, id);
    if (def == nullptr || !def->fabrik) return false;
    {
        // An early look that spares the factory when the chain is already full; the check that
        // counts comes later.
        std::lock_guard<std::recursive_mutex> l(sperre);
        if ((int)module.size() >= kMaxModule) return false;
    }

    auto m = std::make_unique<Modul>();
    m->def = def;
    m->verstaerkung = 1.0f;
    try {
        // Lives just as long as the factory call, which is the span in which the new device can
        // pick up the hubs of this host.
        HubVeroeffentlichung hubs(schlagHub, raskelHub);
        m->proc = def->fabrik();
    } catch (...) {
        return false;
    }
    if (m->proc == nullptr) return false;
    // Must be set before geraetAnbinden, whose callbacks copy the uid.
    m->uid = uidZaehler.fetch_add(1);
    // No block until it is in the chain, so that changes made while it is
    // prepared reach no host parameter.
    m->block.store(-1);
    geraetAnbinden(*m);
    m->haenge(*this);

    int neuePosition = 0;
    {
        std::unique_lock<std::recursive_mutex> l(sperre);
        // Checked again under the same hold as the insertion: another thread
        // may have filled the chain while the factory ran.
        if ((int)module.size() >= kMaxModule) {
            // Released before the teardown, so that the device is not destroyed under the lock.
            l.unlock();
            // It never was in the chain: the editor shows nothing of it.
            abbauen(std::move(m), false);
            return false;
        }
        if (vorbereitet) vorbereiten(*m);
        const int n = (int)module.size();
        neuePosition = (pos >= 0 && pos < n) ? pos : n;
        // Takes the lowest block no device uses: with 0, 1 and 3 taken the new one gets 2. Blocks
        // 0 to 6 are tested and 7 is what remains. The block stays with the device when it is
        // moved, so host automation keeps reaching the same device.
        bool belegt[8] = {};
        for (auto& e : module) {
            const int b = e->block.load();
            if (b >= 0 && b < 8) belegt[b] = true;
        }
        int frei = 7;
        for (int b = 0; b < 7; ++b)
            if (!belegt[b]) {
                frei = b;
                break;
            }
        // Set just before the insertion; from here on the listeners of the device reach host
        // parameters.
        m->block.store(frei);
        module.insert(module.begin() + neuePosition, std::move(m));
        nummerieren();
        latenzNeu();
    }
    aktiv.store(neuePosition);
    aenderungMelden(true);
    return true;
}

// Picks a position that keeps MIDI devices, instruments and effects in order, then leaves the work
// to fuegeEin. A negative pos means the last fitting place.
bool PanthalProcessor::fuegeEinGeordnet(const std::string& id, int pos)
{
    const ModulDef* def = modulDefIn(geraeteTafel, id);
    if (def == nullptr) return false;
    int ziel = 0;
    {
        std::lock_guard<std::recursive_mutex> l(sperre);
        const int n = (int)module.size();
        const int neu = ordnungsWert(def->art);
        // d is the place after the last device of lower rank, b the place of the first one of
        // higher rank; the new device fits from d to b. For an instrument in a chain of MIDI
        // device, instrument, effect, d = 1 and b = 2: pos 0 becomes 1, pos 5 and pos -1 become 2.
        int d = 0;
        for (int i = 0; i < n; ++i)
            if (ordnungsWert(module[(size_t)i]->art()) < neu) d = i + 1;
        int b = n;
        for (int i = 0; i < n; ++i)
            if (ordnungsWert(module[(size_t)i]->art()) > neu) {
                b = i;
                break;
            }
        if (d <= b) {
            if (pos < 0) pos = b;
            ziel = pos < d ? d : (pos > b ? b : pos);
        } else {
            // The chain is already out of order, for example effect before MIDI device, so no
            // place suits both sides: the wish of the caller counts, otherwise the end.
            ziel = (pos >= 0 && pos < n) ? pos : n;
        }
    }
    return fuegeEin(id, ziel);
}

void PanthalProcessor::entferne(int index)
{
    std::unique_ptr<Modul> m;
    int n = 0;
    {
        std::lock_guard<std::recursive_mutex> l(sperre);
        if (index < 0 || index >= (int)module.size()) return;
        // Ownership leaves the chain under the lock, while the teardown waits until the lock is
        // released.
        m = std::move(module[(size_t)index]);
        module.erase(module.begin() + index);
        // Notes started by a MIDI device may still be sounding and would lose the one that ends
        // them.
        if (m->art() == ModulArt::midi) panikVerlangt.store(true);
        nummerieren();
        latenzNeu();
        n = (int)module.size();
    }
    abbauen(std::move(m));
    const int a = aktiv.load();
    // Keeps the active index inside the shortened chain: with two devices left, 2 becomes 1; an
    // empty chain gives 0.
    aktiv.store(a < 0 ? 0 : std::min(a, std::max(n - 1, 0)));
    aenderungMelden(true);
}

// Allows a move as long as it adds no disorder, so a chain that is already mixed can still be
// rearranged. Ranks {0, 1, 2} with the last moved to the front give {2, 0, 1}, two inversions
// instead of none: refused. {1, 0, 2} with the first two swapped goes from one to none: allowed.
bool PanthalProcessor::verschiebeErlaubt(int von, int nach) const
{
    std::lock_guard<std::recursive_mutex> l(sperre);
    const int n = (int)module.size();
    if (von < 0 || nach < 0 || von == nach || von >= n || nach >= n) return false;
    std::vector<int> w;
    for (auto& m : module) w.push_back(ordnungsWert(m->art()));
    const int vorher = inversionen(w);
    const int x = w[(size_t)von];
    w.erase(w.begin() + von);
    // nach is the final index after the removal, exactly as in verschiebeIntern, so the check
    // judges the order the move will produce.
    w.insert(w.begin() + nach, x);
    return inversionen(w) <= vorher;
}

bool PanthalProcessor::verschiebeIntern(int von, int nach, bool pruefen)
{
    {
        // Check and move under one hold; the callbacks run after it.
        std::lock_guard<std::recursive_mutex> l(sperre);
        const int n = (int)module.size();
        if (von < 0 || nach < 0 || von == nach || von >= n || nach >= n) return false;
        // Takes sperre a second time on the same thread, which works only because the mutex is
        // recursive.
        if (pruefen && !verschiebeErlaubt(von, nach)) return false;
        auto m = std::move(module[(size_t)von]);
        module.erase(module.begin() + von);
        module.insert(module.begin() + nach, std::move(m));
        // Positions and images depend on the order; the latency sum does not, so it is not
        // computed again.
        nummerieren();
    }
    aktiv.store(nach);
    aenderungMelden(true);
    return true;
}

void PanthalProcessor::verschiebe(int von, int nach)
{
    verschiebeIntern(von, nach, false);
}

bool PanthalProcessor::verschiebeGeprueft(int von, int nach)
{
    return verschiebeIntern(von, nach, true);
}

void PanthalProcessor::setzeAus(int index, bool a)
{
    {
        std::lock_guard<std::recursive_mutex> l(sperre);
        if (index < 0 || index >= (int)module.size()) return;
        module[(size_t)index]->aus.store(a);
    }
    aenderungRufen();
    // The switch is no host parameter, so the host must be told that there is something new to
    // save.
    updateHostDisplay(ChangeDetails().withNonParameterStateChanged(true));
}

void PanthalProcessor::abbauen(std::unique_ptr<Modul> m, bool editorMelden)
{
    if (m == nullptr) return;
    // Out of the chain now: its device must not reach the host any more,
    // even while its destruction is still pending.
    m->loesen();
    auto lebtKopie = lebt;
    // callAsync stores the lambda in a std::function, which must be copyable; a unique_ptr could
    // not be captured there.
    std::shared_ptr<Modul> geteilt(std::move(m));
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || mm->isThisTheMessageThread()) {
        // Called while the device still exists, so that the editor can let go of anything that
        // refers to it.
        if (editorMelden && lebtKopie->load() && vorAbbau) vorAbbau();
        geteilt.reset();
        return;
    }
    auto* host = this;
    juce::MessageManager::callAsync([host, lebtKopie, geteilt, editorMelden]() mutable {
        if (editorMelden && lebtKopie->load() && host->vorAbbau) host->vorAbbau();
        geteilt.reset();
    });
}

// ---- queries -------------------------------------------------------------

int PanthalProcessor::anzahl() const
{
    std::lock_guard<std::recursive_mutex> l(sperre);
    return (int)module.size();
}

std::string PanthalProcessor::idVon(int i) const
{
    std::lock_guard<std::recursive_mutex> l(sperre);
    return (i >= 0 && i < (int)module.size()) ? module[(size_t)i]->def->id : std::string();
}

// The pointer is used after the lock is released: it holds only as long as the device stays in the
// chain. Null for an index outside it.
juce::AudioProcessor* PanthalProcessor::proc(int i) const
{
    std::lock_guard<std::recursive_mutex> l(sperre);
    return (i >= 0 && i < (int)module.size()) ? module[(size_t)i]->proc.get() : nullptr;
}

bool PanthalProcessor::aus(int i) const
{
    std::lock_guard<std::recursive_mutex> l(sperre);
    return (i >= 0 && i < (int)module.size()) && module[(size_t)i]->aus.load();
}

int PanthalProcessor::blockVon(int i) const
{
    std::lock_guard<std::recursive_mutex> l(sperre);
    return (i >= 0 && i < (int)module.size()) ? module[(size_t)i]->block.load() : -1;
}

int PanthalProcessor::uidVon(int i) const
{
    std::lock_guard<std::recursive_mutex> l(sperre);
    return (i >= 0 && i < (int)module.size()) ? module[(size_t)i]->uid : -1;
}

// Tells whether the chain can give out MIDI: some device that is switched on is a MIDI device or
// has a core with accompanying MIDI. The effect variant answers false.
bool PanthalProcessor::hatMidiAusgang() const
{
    std::lock_guard<std::recursive_mutex> l(sperre);
    if (!midi) return false;
    for (auto& m : module) {
        if (m->aus.load()) continue;
        if (m->art() == ModulArt::midi) return true;
        if (auto* qp = dynamic_cast<QivProcessor*>(m->proc.get()))
            if (qp->holeKern() != nullptr && qp->holeKern()->hatBegleitMidi()) return true;
    }
    return false;
}

// Takes no lock itself: callers hold sperre for the search and for as long as they use the
// pointer.
PanthalProcessor::Modul* PanthalProcessor::modulBlock(int b) const
{
    for (auto& m : module)
        if (m->block.load() == b) return m.get();
    return nullptr;
}

void PanthalProcessor::namenAktualisieren()
{
    updateHostDisplay(ChangeDetails().withParameterInfoChanged(true));
}

// ---- host parameters -----------------------------------------------------

SlotParam* PanthalProcessor::slotParam(int i) const
{
    return (i >= 0 && i < (int)slots.size()) ? slots[(size_t)i] : nullptr;
}

// Block and slot are shown counting from 1. Block 2, slot 5 reads "M3", the device name and the
// label, or "M3 Slot 6" when nothing is mapped there. A name from the table of fixed choices goes
// before the parameter's own.
juce::String PanthalProcessor::slotName(int block, int slot) const
{
    std::lock_guard<std::recursive_mutex> l(sperre);
    if (auto* m = modulBlock(block))
        if (slot >= 0 && slot < kSlotsJeBlock && m->abbildung[(size_t)slot] != nullptr) {
            const auto& eigen = m->namen[(size_t)slot];
            const auto label = eigen.isNotEmpty() ? eigen : m->abbildung[(size_t)slot]->getName(40);
            return "M" + juce::String(block + 1) + " " + juce::String::fromUTF8(m->def->name.c_str()) + " " + label;
        }
    return "M" + juce::String(block + 1) + " Slot " + juce::String(slot + 1);
}

float PanthalProcessor::slotWert(int block, int slot) const
{
    std::lock_guard<std::recursive_mutex> l(sperre);
    if (auto* m = modulBlock(block))
        if (slot >= 0 && slot < kSlotsJeBlock && m->abbildung[(size_t)slot] != nullptr)
            return m->abbildung[(size_t)slot]->getValue();
    return 0.0f;
}

float PanthalProcessor::slotStandard(int block, int slot) const
{
    // Asked from any thread: a busy chain gives -1 (the slot answers what it had).
    std::unique_lock<std::recursive_mutex> l(sperre, std::try_to_lock);
    if (!l.owns_lock()) return -1.0f;
    if (auto* m = modulBlock(block))
        if (slot >= 0 && slot < kSlotsJeBlock && m->abbildung[(size_t)slot] != nullptr)
            return m->abbildung[(size_t)slot]->getDefaultValue();
    return 0.0f;
}

// Reads the device value without ever waiting. If another thread holds the chain, the last
// remembered value is the answer; otherwise the fresh one is remembered for the next such case, 0
// for an unmapped slot.
float PanthalProcessor::slotWertOhneWarten(const SlotParam& p) const
{
    std::unique_lock<std::recursive_mutex> l(sperre, std::try_to_lock);
    if (!l.owns_lock()) return p.gemerkt();
    float w = 0.0f;
    if (auto* m = modulBlock(p.block))
        if (p.slot >= 0 && p.slot < kSlotsJeBlock && m->abbildung[(size_t)p.slot] != nullptr)
            w = m->abbildung[(size_t)p.slot]->getValue();
    p.merke(w);
    return w;
}

// Way from the host to the device. It does not wait either: a value that meets a chain locked by
// another thread is not applied.
void PanthalProcessor::slotSetzen(int block, int slot, float wert)
{
    std::unique_lock<std::recursive_mutex> l(sperre, std::try_to_lock);
    if (!l.owns_lock()) return;
    auto* m = modulBlock(block);
    if (m == nullptr || slot < 0 || slot >= kSlotsJeBlock) return;
    auto* par = m->abbildung[(size_t)slot];
    if (par == nullptr) return;
    // A change the device reported comes back from the host with the value it already has; this
    // ends the round trip.
    if (std::abs(par->getValue() - wert) <= 0.0000001f) return;
    if (m->def->id == "surlow") {
        // This device is set with notification, so its other listeners hear of the change; the
        // mark makes L skip it. The plain setValue below calls no listeners and needs no mark.
        slotSetztGerade = par;
        par->setValueNotifyingHost(wert);
        slotSetztGerade = nullptr;
    } else {
        par->setValue(wert);
    }
    const int hi = slot < 32 ? block * 32 + slot : 256 + block * 16 + (slot - 32);
    // Reads the value back instead of storing wert, because the device may have rounded it to a
    // step.
    if (auto* sp = slotParam(hi)) sp->merke(par->getValue());
}

juce::String PanthalProcessor::slotText(int block, int slot, float wert) const
{
    std::lock_guard<std::recursive_mutex> l(sperre);
    if (auto* m = modulBlock(block))
        if (slot >= 0 && slot < kSlotsJeBlock && m->abbildung[(size_t)slot] != nullptr)
            return m->abbildung[(size_t)slot]->getText(wert, 32);
    return juce::String(wert, 3);
}

// ---- state ---------------------------------------------------------------

void PanthalProcessor::getStateInformation(juce::MemoryBlock& ziel)
{
    // Held for the whole save, so that the device count, the records and the lists after them
    // describe the same chain.
    std::lock_guard<std::recursive_mutex> l(sperre);
    PnthSchreiber s;
    s.zahl(kPnthMagie);
    s.zahl(kPnthVersion);
    s.zahl((int32_t)module.size());
    for (auto& m : module) {
        juce::MemoryBlock eigen;
        try {
            m->proc->getStateInformation(eigen);
        } catch (...) {
            // Saved without its own bytes: it comes back with its defaults
            // and the rest of the chain is still saved.
            eigen.reset();
        }
        s.text(m->def->id);
        // The length goes before the bytes, so a reader can step over a record whose device it
        // does not know. It is 0 when the device gave nothing.
        s.zahl((int32_t)eigen.getSize());
        s.roh(eigen.getData(), eigen.getSize());
    }
    // After the records come sections with a mark of their own; the reader reports for each
    // whether it was there. Blocks and off switches are listed in the same order as the records.
    s.zahl(kPnthAktiv);
    s.zahl(aktiv.load());
    s.zahl(kPnthBloecke);
    s.zahl((int32_t)module.size());
    for (auto& m : module) s.zahl(m->block.load());
    s.zahl(kPnthAus);
    s.zahl((int32_t)module.size());
    for (auto& m : module) s.zahl(m->aus.load() ? 1 : 0);
    ziel.replaceAll(s.bytes().data(), s.bytes().size());
}

void PanthalProcessor::setStateInformation(const void* daten, int groesse)
{
    PnthInhalt inhalt;
    // Decoded completely before the chain is touched: unreadable data leaves the current chain as
    // it is.
    if (groesse < 0 || !liesPnth(daten, (size_t)groesse, inhalt)) return;

    std::vector<std::unique_ptr<Modul>> alt;
    {
        std::lock_guard<std::recursive_mutex> l(sperre);
        alt.swap(module);
        latenzNeu();
        panikVerlangt.store(true);
    }
    for (auto& m : alt) abbauen(std::move(m));
    alt.clear();

    // Holds, for each device inserted, the number of its record, since records whose device cannot
    // be made are skipped. If record 1 of 0, 1, 2 fails, the list is {0, 2} and the second device
    // takes block and switch from record 2.
    std::vector<size_t> eingefuegt;
    for (size_t i = 0; i < inhalt.saetze.size(); ++i) {
        const auto& satz = inhalt.saetze[i];
        if (!fuegeEin(satz.id, -1)) continue;
        eingefuegt.push_back(i);
        juce::AudioProcessor* p = nullptr;
        {
            std::lock_guard<std::recursive_mutex> l(sperre);
            // fuegeEin appended with -1, so the new device is the last one.
            if (!module.empty()) p = module.back()->proc.get();
        }
        // An empty record goes to the device too: it decides what that means.
        if (p == nullptr) continue;
        try {
            p->setStateInformation(satz.daten, (int)satz.groesse);
        } catch (...) {
            // A device that cannot read its bytes keeps its defaults; the chain stays.
        }
    }

    const int n = anzahl();
    // Comes after the loop because each insertion sets aktiv to the new device. Clamped to the
    // devices really present: a saved 4 with three devices becomes 2.
    if (inhalt.aktivDa) aktiv.store(inhalt.aktiv < 0 ? 0 : std::min(inhalt.aktiv, std::max(n - 1, 0)));

    if (inhalt.bloeckeDa) {
        // The saved blocks are taken all together or not at all. One out of range or used twice
        // keeps those fuegeEin gave out; two devices on one block would leave the second
        // unreachable for modulBlock.
        bool gut = true;
        bool belegt[8] = {};
        for (auto i : eingefuegt) {
            const int b = inhalt.bloecke[i];
            if (b < 0 || b > 7 || belegt[b]) {
                gut = false;
                break;
            }
            belegt[b] = true;
        }
        if (gut) {
            std::lock_guard<std::recursive_mutex> l(sperre);
            for (size_t k = 0; k < module.size() && k < eingefuegt.size(); ++k)
                module[k]->block.store(inhalt.bloecke[eingefuegt[k]]);
        }
    }
    if (inhalt.ausDa) {
        std::lock_guard<std::recursive_mutex> l(sperre);
        for (size_t k = 0; k < module.size() && k < eingefuegt.size(); ++k) {
            const bool a = inhalt.aus[eingefuegt[k]] != 0;
            module[k]->aus.store(a);
            // Set to the end value along with the switch, so that a device saved as off starts at
            // 0 and not at the 1 it got from fuegeEin.
            module[k]->verstaerkung = a ? 0.0f : 1.0f;
            module[k]->nachlauf = 0;
        }
    }
    aenderungMelden(true);
    latenzZugestellt();
}

void PanthalProcessor::latenzZugestellt()
{
    // The wrapper tells the host of a new latency from this plug-in's message
    // thread, which is not the host's: wait a moment until that thread is past
    // it, so that the host has heard of the chain's latency once its state is set.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    // On the message thread itself the wait would block the very thread that has to signal.
    if (mm == nullptr || mm->isThisTheMessageThread()) return;
    // Shared with the message, which may run only after the 500 ms are over and this function has
    // returned; the event must still exist then. If the message cannot be posted, there is no
    // wait.
    auto fertig = std::make_shared<juce::WaitableEvent>();
    if (juce::MessageManager::callAsync([fertig] { fertig->signal(); })) fertig->wait(500);
}

} // namespace qivvst
