/*
 * Runs a MIDI-producing script engine on a worker thread and couples it to the host's audio
 * thread. Per block the audio thread puts one record and the incoming MIDI into an input fifo; the
 * worker advances the engine, live some way ahead, and returns timed events through an output
 * fifo, from which the audio thread delivers those that are due. Each jump, start or stop raises a
 * generation number, and records or events of an older generation are discarded. Commands reach
 * the worker through a locked queue, while parameter changes of the engine return to the host
 * through a timer. starte must come first; the destructor stops and joins the worker before the
 * engine is released.
 */
#include "SeqEinschub.h"

#include "QivMotor.h"
#include "QivMotorSeq.h"
#include "SeqWerk.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#if defined(__linux__)
#include <climits>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace qivvst {
namespace {

// Also serves as a mark: at start the worker replaces the cached state with the engine's own only
// if it still equals this text, so a state set earlier is kept.
const char* const kLeererZustand = "{\"v\":1,\"presets\":\"\"}";

// A steady clock, so time limits and waits are unaffected when the system time is set.
double msJetzt()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

std::string zahlText(long long z) { return std::to_string(z); }

// The worker sleeps on a counter that any thread may bump without a lock.
// Elsewhere it polls on the condition variable as it did before.
#if defined(__linux__)
constexpr bool kFreiesWecken = true;

// Wakes all waiters on the word within this process. Without a waiter the call has no effect, so
// callers need not know whether the worker sleeps.
void wortWecken(std::atomic<uint32_t>& wort) noexcept
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&wort), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// The kernel sleeps only if the word still holds alt, so a wake between reading the word and this
// call is not lost. The time is split because the nanosecond part must stay below a second: 6 ms
// gives 0 s and 6000000 ns, and the minimum is 0.05 ms.
void wortWarten(std::atomic<uint32_t>& wort, uint32_t alt, double ms)
{
    const long ns = static_cast<long>(std::max(ms, 0.05) * 1e6);
    timespec t{ns / 1000000000L, ns % 1000000000L};
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&wort), FUTEX_WAIT_PRIVATE, alt, &t, nullptr, 0);
}
#else
constexpr bool kFreiesWecken = false;
void wortWecken(std::atomic<uint32_t>&) noexcept {}
void wortWarten(std::atomic<uint32_t>&, uint32_t, double) {}
#endif

} // namespace

SeqTransport seqTransportAus(juce::AudioPlayHead* head)
{
    SeqTransport t;
    if (head != nullptr) {
        if (const auto pos = head->getPosition()) {
            if (const auto bpm = pos->getBpm())
                t.bpm = *bpm;
            if (const auto ppq = pos->getPpqPosition()) {
                // The playing flag is taken only along with a position; a host that gives no
                // position counts as stopped.
                t.ppq = *ppq;
                t.laeuft = pos->getIsPlaying();
            }
            if (const auto sig = pos->getTimeSignature()) {
                t.zaehler = sig->numerator;
                t.nenner = sig->denominator;
            }
            t.schleife = pos->getIsLooping();
            if (const auto loop = pos->getLoopPoints()) {
                t.schleifeStart = loop->ppqStart;
                t.schleifeEnde = loop->ppqEnd;
            } else {
                // A loop without end points cannot be followed, so it is treated as no loop.
                t.schleife = false;
            }
        }
    }
    // Written as a negation so that NaN also falls back to 120. The tempo is a divisor later, so
    // zero must not get through.
    if (!(t.bpm > 1 && t.bpm < 2000))
        t.bpm = 120;
    return t;
}

SeqEinschub::SeqEinschub(Anbindung anbindung, const SeqProfil* profil)
    : anbindung_(std::move(anbindung)), profil_(profil), ein_(kEinGroesse), aus_(kAusGroesse)
{
    const int n = nParam();
    paramKopie_ = std::make_unique<std::atomic<float>[]>(static_cast<std::size_t>(n));
    echoOffen_ = std::make_unique<std::atomic<int32_t>[]>(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        paramKopie_[i] = 0.0f;
        echoOffen_[i] = 0;
    }
    zustandCache_ = kLeererZustand;
    // Room for kBlockRaum events of 9 bytes, the same 6 bytes of overhead plus up to 3 of data
    // that liefere counts. Reserving it here spares the audio thread an allocation.
    ausPuffer_.ensureSize(static_cast<std::size_t>(kBlockRaum) * 9);
}

// The order matters: first the timer, so that no callback runs into the teardown, then the worker
// is woken and joined, and werk_ goes last because the worker uses it to its end.
SeqEinschub::~SeqEinschub()
{
    stopTimer();
    stop_ = true;
    wecken();
    antwortCv_.notify_all();
    if (faden_.joinable())
        faden_.join();
    werk_.reset();
}

int SeqEinschub::nParam() const
{
    return profil_ != nullptr ? static_cast<int>(profil_->params.size()) : qivtarn::QivMotor::anzahlParam();
}

int SeqEinschub::anzahlParam() { return qivtarn::QivMotor::anzahlParam(); }

int SeqEinschub::nPresets() const
{
    if (profil_ != nullptr)
        return static_cast<int>(profil_->presets.size());
    int n = 0;
    qivPresetNamen(n);
    return n;
}

std::string SeqEinschub::presetName(int i) const
{
    if (i < 0 || i >= nPresets())
        return {};
    if (profil_ != nullptr)
        return profil_->presets[static_cast<std::size_t>(i)];
    int n = 0;
    return qivPresetNamen(n)[i];
}

std::string SeqEinschub::idVon(int i) const
{
    if (i < 0 || i >= nParam())
        return {};
    return profil_ != nullptr ? profil_->params[static_cast<std::size_t>(i)].id : qivtarn::QivMotor::param(i).id;
}

// Compares the ids one after another and returns -1 when none matches; the worker relies on that
// to recognise a missing parameter.
int SeqEinschub::indexVon(const juce::String& id) const
{
    const std::string s = id.toStdString();
    for (int i = 0; i < nParam(); ++i)
        if (idVon(i) == s)
            return i;
    return -1;
}

juce::String SeqEinschub::motorFehler() const
{
    std::lock_guard<std::mutex> l(zustandMutex_);
    return juce::String::fromUTF8(motorFehler_.c_str());
}

std::string SeqEinschub::zustandCache() const
{
    std::lock_guard<std::mutex> l(zustandMutex_);
    return zustandCache_;
}

// The wake comes after the push, so a worker woken by it finds the command. Commands are run in
// the order they were queued.
void SeqEinschub::reihe(Befehl b)
{
    {
        std::lock_guard<std::mutex> l(befehlMutex_);
        befehle_.push_back(std::move(b));
    }
    wecken();
}

void SeqEinschub::befehl(const juce::String& name, const juce::StringArray& args)
{
    Befehl b;
    b.name = name.toStdString();
    for (const auto& a : args)
        b.args.push_back(a.toStdString());
    // A preset chosen by name takes the same path as preset(). Further arguments are dropped, and
    // text that is no number counts as 0 because of atoi. Out of range, preset_ keeps its value
    // but the command is queued all the same.
    if (b.name == "preset" && !b.args.empty()) {
        b.art = 1;
        b.args.resize(1);
        const int i = std::atoi(b.args[0].c_str());
        if (i >= 0 && i < nPresets())
            preset_ = i;
    }
    reihe(std::move(b));
}

void SeqEinschub::preset(int i)
{
    if (i < 0 || i >= nPresets())
        return;
    preset_ = i;
    reihe({"preset", {std::to_string(i)}, 1});
}

// The cache is replaced before the command is queued, so a read straight afterwards returns the
// new text although the engine has not taken it yet.
void SeqEinschub::setzeZustand(const std::string& text)
{
    {
        std::lock_guard<std::mutex> l(zustandMutex_);
        zustandCache_ = text;
    }
    reihe({"", {text}, 2});
}

// Lines left from before are dropped on opening and on closing alike. On opening, command 4 then
// asks the engine for its picture afresh.
void SeqEinschub::editorOffen(bool offen)
{
    editorOffen_ = offen;
    {
        std::lock_guard<std::mutex> l(uiMutex_);
        ui_.clear();
    }
    if (offen)
        reihe({"", {}, 4});
}

// Waits until the worker has run all commands queued before, published its parameter changes and
// refreshed the cached state. With 4 requests answered so far this one draws ticket 5 and waits
// for the count to reach 5. A stop also ends the wait and returns true.
bool SeqEinschub::abgleichen(int ms)
{
    if (!bereit_.load() || stop_.load())
        return false;
    uint64_t ticket;
    {
        std::lock_guard<std::mutex> l(antwortMutex_);
        ticket = ++tickets_;
    }
    reihe({"", {}, 5});
    bool gut;
    {
        std::unique_lock<std::mutex> l(antwortMutex_);
        gut = antwortCv_.wait_for(l, std::chrono::milliseconds(ms),
                                  [&] { return beantwortet_ >= ticket || stop_.load(); });
    }
    // On the message thread the timer could not run during the wait, so the collected parameter
    // changes are delivered here before returning.
    if (gut && juce::MessageManager::getInstanceWithoutCreating() != nullptr
        && juce::MessageManager::getInstanceWithoutCreating()->isThisTheMessageThread())
        timerCallback();
    return gut;
}

// Lets the worker run n bus checks and returns the mean time of one in nanoseconds, or -1 when it
// is not ready or does not answer within ms.
double SeqEinschub::messeBusPruefung(int n, int ms)
{
    if (!bereit_.load() || stop_.load())
        return -1;
    uint64_t ticket;
    {
        std::lock_guard<std::mutex> l(antwortMutex_);
        ticket = ++tickets_;
    }
    busPruefNs_ = -1;
    reihe({"", {std::to_string(n)}, 6});
    std::unique_lock<std::mutex> l(antwortMutex_);
    if (!antwortCv_.wait_for(l, std::chrono::milliseconds(ms), [&] { return beantwortet_ >= ticket || stop_.load(); }))
        return -1;
    return busPruefNs_.load();
}

juce::StringArray SeqEinschub::holeUi(int maxLines, int maxChars, int keepAtMost)
{
    juce::StringArray aus;
    std::lock_guard<std::mutex> l(uiMutex_);
    // The oldest lines go first when more than keepAtMost are waiting; zero or less switches this
    // trimming off.
    if (keepAtMost > 0)
        while (static_cast<int>(ui_.size()) > keepAtMost)
            ui_.pop_front();
    int zeichen = 0;
    while (aus.size() < maxLines && !ui_.empty()) {
        const int n = ui_.front().length();
        // The first line is taken whatever its length, or one overlong line would block the queue
        // for good. With maxChars 100 and lines of 60, 30 and 20, the first two go out and the
        // third waits, as 110 would exceed the limit.
        if (maxChars > 0 && aus.size() > 0 && zeichen + n > maxChars)
            break;
        zeichen += n;
        aus.add(ui_.front());
        ui_.pop_front();
    }
    return aus;
}

// Swaps the list out under the lock and calls the host outside it, so the worker is not held up by
// host code.
void SeqEinschub::timerCallback()
{
    std::vector<std::pair<int32_t, float>> e;
    {
        std::lock_guard<std::mutex> l(echoMutex_);
        e.swap(echos_);
    }
    for (const auto& [i, v] : e) {
        if (anbindung_.paramSetzen)
            anbindung_.paramSetzen(i, v);
        // Lowered only after the host has the value. As long as the count is above zero
        // hostNachMotor skips this parameter; otherwise it would read the host's old value and
        // push it back into the engine.
        echoOffen_[i].fetch_sub(1);
    }
    if (!e.empty() && anbindung_.programmGeaendert)
        anbindung_.programmGeaendert();
}

void SeqEinschub::starte()
{
    // A second call does nothing. Copies and werk_ are set up before the thread starts, because
    // the worker uses them from its beginning.
    if (gestartet_.exchange(true))
        return;
    for (int i = 0; i < nParam(); ++i)
        paramKopie_[i] = anbindung_.paramWert ? anbindung_.paramWert(i) : 0.0f;
    werk_ = std::make_unique<Werk>();
    faden_ = std::thread([this] { arbeiterLauf(); });
    startTimerHz(30);
}

bool SeqEinschub::warteBereit(int ms)
{
    const double ende = msJetzt() + ms;
    while (!bereit_.load()) {
        // An engine that fails to load ends the worker without ever becoming ready, so beendet_
        // cuts the wait short.
        if (msJetzt() >= ende || beendet_.load())
            return bereit_.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Asks the worker to stop and waits at most ms, without joining it. False means it is still busy,
// for example in a long script call; the destructor then joins it.
bool SeqEinschub::beenden(int ms)
{
    stopTimer();
    stop_ = true;
    wecken();
    {
        // The empty locked section closes a gap: a waiter that has just tested stop_ is surely
        // asleep once the lock is obtained, so the notification cannot fall between its test and
        // its sleep.
        std::lock_guard<std::mutex> l(antwortMutex_);
    }
    antwortCv_.notify_all();
    if (!gestartet_.load())
        return true;
    const double ende = msJetzt() + ms;
    while (!beendet_.load() && msJetzt() < ende)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return beendet_.load();
}

// The worker calls the host while holding this mutex, so when this returns no such call is running
// and none will start. It therefore waits for a call in progress. Afterwards the helpers below
// return 0 or the unrounded value.
void SeqEinschub::loesen()
{
    std::lock_guard<std::mutex> l(anbindungMutex_);
    geloest_ = true;
}

float SeqEinschub::hostWert(int i)
{
    std::lock_guard<std::mutex> l(anbindungMutex_);
    return !geloest_ && anbindung_.paramWert ? anbindung_.paramWert(i) : 0.0f;
}

int SeqEinschub::hostKanal()
{
    std::lock_guard<std::mutex> l(anbindungMutex_);
    return !geloest_ && anbindung_.kanalWahl ? anbindung_.kanalWahl() : 0;
}

float SeqEinschub::hostGerundet(int i, float v)
{
    std::lock_guard<std::mutex> l(anbindungMutex_);
    return !geloest_ && anbindung_.paramRunden ? anbindung_.paramRunden(i, v) : v;
}

// Serves both ways of sleeping, the condition variable and the futex word. It takes a lock, so the
// live path of the audio thread uses weckenFrei instead.
void SeqEinschub::wecken()
{
    {
        std::lock_guard<std::mutex> l(weckMutex_);
        weck_ = true;
    }
    weckCv_.notify_all();
    weckenFrei();
}

void SeqEinschub::weckenFrei() noexcept
{
    // The word changes before the wake, so a worker just about to sleep on the old value is turned
    // back at once.
    weckWort_.fetch_add(1, std::memory_order_release);
    wortWecken(weckWort_);
}

// ---- audio thread ----

void SeqEinschub::bereit(double rate)
{
    rate_ = rate > 0 ? rate : 48000;
    // Sample time restarts at 0 below, so events stamped with the old time must not match; the new
    // generation sorts them out.
    ++generation_;
    vorLaeuft_ = false;
    hostZeit_ = 0;
    haelt_ = false;
    std::memset(noten_, 0, sizeof noten_);
    ausPuffer_.clear();
    ausPuffer_.ensureSize(static_cast<std::size_t>(kBlockRaum) * 9);
}

// Sends one note-off per sounding note, however often it was struck, and clears its count. Bend
// and pressure are reset just on channels that had a note sounding.
void SeqEinschub::allesAus(juce::MidiBuffer& aus, int offset)
{
    for (int k = 0; k < 16; ++k) {
        bool hatte = false;
        for (int n = 0; n < 128; ++n) {
            if (noten_[k][n] == 0)
                continue;
            aus.addEvent(juce::MidiMessage::noteOff(k + 1, n, static_cast<juce::uint8>(0)), offset);
            noten_[k][n] = 0;
            hatte = true;
        }
        if (hatte) {
            aus.addEvent(juce::MidiMessage::pitchWheel(k + 1, 8192), offset);
            aus.addEvent(juce::MidiMessage::channelPressureChange(k + 1, 0), offset);
        }
    }
}

void SeqEinschub::liefere(const Ereignis& e, int64_t blockStart, int& belegt)
{
    int64_t versatz = e.zeit - blockStart;
    // An event whose time has passed is still sent, at the start of the block. It counts as late
    // only if it was due after the start-up stretch, because right after a jump the worker has had
    // no time to run ahead.
    if (versatz < 0) {
        if (e.zeit >= anlaufEnde_)
            spaet_.fetch_add(1, std::memory_order_relaxed);
        versatz = 0;
    }
    const int kanal = e.daten[0] & 0x0F;
    const int note = e.daten[1] & 0x7F;
    const int art = e.daten[0] & 0xF0;
    if (art == 0x90 && e.laenge == 3 && e.daten[2] > 0) {
        if (stumm_)
            return;
        // The count stops at 255 instead of wrapping to 0, which would make the note look
        // released.
        if (noten_[kanal][note] < 255)
            ++noten_[kanal][note];
    } else if ((art == 0x80 && e.laenge >= 2) || (art == 0x90 && e.laenge >= 2 && e.daten[2] == 0)) {
        // A note-off without a counted note-on is swallowed: allesAus has already ended that note,
        // or its note-on was muted.
        if (noten_[kanal][note] == 0)
            return;
        --noten_[kanal][note];
    }
    ausPuffer_.addEvent(e.daten, e.laenge, static_cast<int>(versatz));
    belegt += 6 + e.laenge;
}

// Handles one host block. Live it takes no lock and does not wait for the worker; offline it
// blocks until the worker has caught up, so that rendering does not depend on speed.
void SeqEinschub::verarbeite(const SeqTransport& t, bool offline, int n, juce::MidiBuffer& midi)
{
    const int64_t B = hostZeit_;
    ausPuffer_.clear();
    int belegt = 0;

    // 1. Jumps and changes of the playing flag start a new generation.
    bool neu = t.laeuft != vorLaeuft_;
    if (t.laeuft && vorLaeuft_) {
        // Where the position should be if playback simply went on: 4800 samples at 120 bpm and
        // 48000 Hz are 0.2 quarter notes. A deviation above 0.02 counts as a jump.
        double erwartet = vorPpq_ + vorAnzahl_ * vorBpm_ / (rate_ * 60.0);
        // A loop wrap is expected and is no jump: with a loop from 4 to 8, an expected 8.1 becomes
        // 4.1. The tiny minimum length keeps fmod from dividing by zero.
        if (vorSchleife_ && vorEnde_ - vorStart_ > 1e-6 && vorPpq_ < vorEnde_ && erwartet >= vorEnde_)
            erwartet = vorStart_ + std::fmod(erwartet - vorEnde_, vorEnde_ - vorStart_);
        if (std::fabs(t.ppq - erwartet) > 0.02)
            neu = true;
    }
    if (neu) {
        ++generation_;
        allesAus(ausPuffer_, 0);
        haelt_ = false;
    }
    if (neu || B == 0)
        anlaufEnde_ = B + n;
    // Sounding notes are ended once, at the moment of muting. With a new generation that has just
    // been done.
    if (stumm_ && !vorStumm_ && !neu)
        allesAus(ausPuffer_, 0);
    vorStumm_ = stumm_;

    // 2.
    vorLaeuft_ = t.laeuft;
    vorAnzahl_ = n;
    vorPpq_ = t.ppq;
    vorBpm_ = t.bpm;
    vorSchleife_ = t.schleife;
    vorStart_ = t.schleifeStart;
    vorEnde_ = t.schleifeEnde;
    // For the editor only: no ordering, so no fence per block.
    laeuftPub_.store(t.laeuft, std::memory_order_relaxed);
    tempoPub_.store(t.bpm, std::memory_order_relaxed);
    ppqPub_.store(t.ppq, std::memory_order_relaxed);

    // 3. and 4. The block and its MIDI become visible to the worker at once:
    // offline it computes no further than the block's end, and an event it had
    // not yet seen would reach the script late.
    int s1, n1, s2, n2;
    // Starts at 1 for the block record. Only channel messages are passed on, with status 0x80 to
    // 0xEF and at most 3 bytes, which is what a record can hold.
    int eintraege = 1;
    for (const auto m : midi)
        if (m.numBytes >= 1 && m.numBytes <= 3 && m.data[0] >= 0x80 && m.data[0] <= 0xEF)
            ++eintraege;
    einFifo_.prepareToWrite(eintraege, s1, n1, s2, n2);
    int geschrieben = 0;
    auto schreibe = [&](const AufWerk& r) {
        // When the fifo is full the record is left out, as the audio thread must not wait for
        // room.
        if (geschrieben >= n1 + n2)
            return false;
        // The free room may wrap around the end of the ring and then comes as two stretches: with
        // n1 = 3, record 4 goes to s2 + 1.
        ein_[static_cast<std::size_t>(geschrieben < n1 ? s1 + geschrieben : s2 + geschrieben - n1)] = r;
        ++geschrieben;
        return true;
    };
    AufWerk block;
    block.art = 1;
    block.zeit = B;
    block.anzahl = n;
    block.generation = generation_;
    block.laeuft = t.laeuft;
    block.schleife = t.schleife;
    block.offline = offline;
    block.ppq = t.ppq;
    block.bpm = t.bpm;
    block.rate = rate_;
    block.schleifeStart = t.schleifeStart;
    block.schleifeEnde = t.schleifeEnde;
    block.zaehler = t.zaehler;
    block.nenner = t.nenner;
    block.nr = blockNr_ + 1;
    const bool gegeben = schreibe(block);
    // The number moves on only if the record found room, because the offline wait below must not
    // ask for a number the worker will never read.
    if (gegeben)
        blockNr_ = block.nr;
    bool eingang = false;
    for (const auto m : midi) {
        const int laenge = m.numBytes;
        if (laenge < 1 || laenge > 3 || m.data[0] < 0x80 || m.data[0] > 0xEF)
            continue;
        eingang = true;
        AufWerk r;
        r.art = 2;
        r.zeit = B + m.samplePosition;
        r.generation = generation_;
        for (int i = 0; i < laenge; ++i)
            r.midi[i] = m.data[i];
        // The fourth byte carries the message length, which bearbeiteMidi needs to know how many
        // bytes to pass on.
        r.midi[3] = static_cast<uint8_t>(laenge);
        schreibe(r);
    }
    einFifo_.finishedWrite(geschrieben);
    // Incoming MIDI goes to the script and is not passed through; what leaves this block comes
    // from the engine or from allesAus.
    midi.clear();

    // The worker wakes itself every 6 ms while blocks come; this thread
    // wakes it at once for what must not wait: a jump or start, MIDI for the
    // script, or a lead run short (10 of the 12 ms it keeps beyond three
    // blocks used up, when its own wake is late). One wake per progress it
    // reported. The lead counts from the newest block the worker can know,
    // the one before this: counted from this block, a block longer than
    // 10 ms used up the lead by itself and woke the worker every block.
    if (!offline && gestartet_.load(std::memory_order_relaxed)) {
        // The generation is read before the progress, the reverse of the worker's storing order,
        // so a matching generation never comes with progress from an older one. Progress of
        // another generation counts as none.
        const int64_t horizont = fertigGen_.load() == generation_ ? fertigBis_.load() : -1;
        // With 512 samples at 48000 Hz the worker aims at B + 1600 from the previous block, and
        // the lead counts as short below B + 1120: 480 samples or 10 ms used up.
        const bool knapp = horizont < B + 2 * int64_t(n) + static_cast<int64_t>(0.002 * rate_);
        if (neu || eingang || (knapp && horizont != weckHorizont_)) {
            weckHorizont_ = horizont;
            weckungen_.fetch_add(1, std::memory_order_relaxed);
            weckenFrei();
        }
    }

    // 5. Offline the block waits for the worker, until it has run this block to the end of
    // its lead: what it reads from the bus and sends to other devices, and what they send
    // it, then fall into this block, whatever the worker's pace.
    if (offline && gestartet_.load() && !stop_.load()) {
        // Both waits are bounded, 60 s for a worker still starting and 30 s for the block, so a
        // hanging script cannot freeze a render for ever.
        const double ende = msJetzt() + 60000;
        while (!bereit_.load() && !stop_.load() && !beendet_.load() && msJetzt() < ende)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (bereit_.load()) {
            wecken();
            const uint64_t nr = gegeben ? block.nr : 0;
            // Progress past the block's end is not enough, since it may stem from an earlier
            // block; the worker must also have read this block's record and be in the same
            // generation.
            const double ende2 = msJetzt() + 30000;
            while (!stop_.load() && msJetzt() < ende2
                   && !(fertigGen_.load() == generation_ && fertigBis_.load() >= B + n && fertigNr_.load() >= nr))
                std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }

    // 6. and 7.
    const int64_t T = B + n;
    bool lesen = true;
    // At most one event is held over: the first one beyond the block, already taken out of the
    // fifo. If it is still not due nothing more is read, which relies on the worker writing events
    // in time order.
    if (haelt_) {
        if (gehalten_.generation != generation_) {
            haelt_ = false;
        } else if (gehalten_.zeit >= T) {
            lesen = false;
        } else {
            haelt_ = false;
            liefere(gehalten_, B, belegt);
        }
    }
    if (lesen) {
        int s1, n1, s2, n2;
        ausFifo_.prepareToRead(kAusGroesse, s1, n1, s2, n2);
        int genommen = 0;
        for (; genommen < n1 + n2; ++genommen) {
            // Past the room reserved for a block the rest waits for the next one.
            if (belegt + 9 > kBlockRaum * 9)
                break;
            const Ereignis& e = aus_[static_cast<std::size_t>(genommen < n1 ? s1 + genommen : s2 + genommen - n1)];
            // Outdated events are skipped but still counted as taken, so their slots are freed.
            if (e.generation != generation_)
                continue;
            if (e.zeit >= T) {
                gehalten_ = e;
                haelt_ = true;
                ++genommen;
                break;
            }
            liefere(e, B, belegt);
        }
        ausFifo_.finishedRead(genommen);
    }

    // 8. Swapped; the buffer coming back gets the reserved room too, which
    // costs an allocation at most once (when the host's buffer was smaller),
    // after that both buffers carry it.
    midi.swapWith(ausPuffer_);
    ausPuffer_.clear();
    ausPuffer_.ensureSize(static_cast<std::size_t>(kBlockRaum) * 9);
    // Time is the number of samples processed since bereit and runs on across jumps and stops; it
    // is not the host's song position.
    hostZeit_ = T;
}

// ---- worker ----

void SeqEinschub::arbeiterLauf()
{
    // beendet_ is set whichever way werkLauf returns, also when the engine fails to load. beenden
    // and warteBereit wait for it.
    werkLauf();
    beendet_ = true;
}

void SeqEinschub::werkLauf()
{
    Werk& w = *werk_;
    if (profil_ != nullptr && profil_->fabrik)
        w.motor = profil_->fabrik();
    else
        w.motor = std::make_unique<QivMotorSeq>();
    SeqMotor& m = *w.motor;
    // Without a usable engine the worker ends before bereit_ is set. The reason stays readable
    // through motorFehler.
    if (!m.bereit()) {
        std::lock_guard<std::mutex> l(zustandMutex_);
        motorFehler_ = "QIV engine: " + m.letzterFehler();
        return;
    }
    m.init();
    // The first of these ids that exists is used. A change of that parameter later makes the
    // section be announced anew; with none found folgeIndex is -1 and matches no parameter.
    for (const char* id : {"g_folgen", "o_folgen", "v_folgen"}) {
        w.folgeIndex = indexVon(id);
        if (w.folgeIndex >= 0)
            break;
    }
    w.geraetId = profil_ != nullptr ? profil_->id : "qiv";
    m.editorOffen = [this] { return editorOffen_.load(); };
    m.nachEditor = [this](const std::vector<qivtarn::JsWert>& l) { uiZeile(l); };
    if (profil_ == nullptr || profil_->id == "mumbel")
        taktOeffnen();
    m.nachBus = [this](const std::vector<qivtarn::JsWert>& l) { taktAus(l); };
    // The host's values win over the engine's defaults. Values that already agree are not set,
    // which spares needless calls into the engine.
    for (int i = 0; i < nParam(); ++i) {
        const float v = hostWert(i);
        const std::string id = idVon(i);
        if (std::fabs(m.wert(id) - v) > 1e-6)
            m.setzeParam(id, v);
        paramKopie_[i] = v;
    }
    {
        std::lock_guard<std::mutex> l(zustandMutex_);
        if (zustandCache_ == kLeererZustand)
            zustandCache_ = m.zustand();
    }
    bereit_ = true;

    double letztesEcho = msJetzt();
    uint64_t gelesenNr = 0;
    while (!stop_.load()) {
        // Read before the queues are looked at. Whatever arrives later changes the word, so the
        // wait at the end of the pass returns at once instead of sleeping over it.
        const uint32_t wort = weckWort_.load(std::memory_order_acquire);
        std::deque<Befehl> befehle;
        {
            std::lock_guard<std::mutex> l(befehlMutex_);
            // Swapping keeps the lock short: the commands then run without it, and the message
            // thread can queue more even during a slow one.
            befehle.swap(befehle_);
        }
        bool etwas = !befehle.empty();
        etwas = taktWeiter() || etwas;
        for (const auto& b : befehle) {
            if (stop_.load())
                break;
            fuehreAus(b);
        }
        // After a long call the owner may be gone: touch its callbacks no more.
        if (stop_.load())
            break;
        hostNachMotor();
        int s1, n1, s2, n2;
        einFifo_.prepareToRead(kEinGroesse, s1, n1, s2, n2);
        for (int i = 0; i < n1 + n2; ++i) {
            const AufWerk r = ein_[static_cast<std::size_t>(i < n1 ? s1 + i : s2 + i - n1)];
            if (r.art == 1) {
                bearbeiteBlock(r);
                gelesenNr = std::max(gelesenNr, r.nr);
            } else {
                bearbeiteMidi(r);
            }
        }
        einFifo_.finishedRead(n1 + n2);
        if (!kFreiesWecken)
            etwas = etwas || n1 + n2 > 0;
        if (!w.offline && (msJetzt() - w.letztePruefung > 40 || w.nochmal))
            busPruefen();

        if (w.hatBlock && w.ziel >= 0) {
            // False when the run was cut short by its time limit or a stop. The loop then goes
            // round again without sleeping, so commands and new blocks get their turn in between.
            const bool ganz = rechneBisHost(w.ziel);
            // Cut short by its time limit: go on at once.
            etwas = etwas || !ganz;
            // Offline the audio thread waits on this: after an early stop it
            // must see the real progress, so that the output does not depend
            // on how fast the machine is.
            const int64_t bis = (w.offline && !ganz) ? std::min(w.ziel, w.zuHost(m.jetzt())) : w.ziel;
            // Progress first, then its generation, so the audio thread cannot combine the new
            // generation with old progress.
            fertigBis_.store(bis);
            fertigGen_.store(w.generation);
            // Reported after a complete run only; the offline wait takes this number as proof that
            // the block is finished.
            if (ganz)
                fertigNr_.store(gelesenNr);
        }
        // Commands ask for an immediate comparison of the parameters; otherwise it runs about
        // every 250 ms to catch changes the script made by itself.
        if (w.echoWunsch || msJetzt() - letztesEcho > 250) {
            w.echoWunsch = false;
            letztesEcho = msJetzt();
            echo();
        }
        if (profil_ != nullptr && msJetzt() - w.letzteAuffrischung > 500) {
            w.letzteAuffrischung = msJetzt();
            w.zustandWunsch = true;
        }
        if (w.zustandWunsch) {
            w.zustandWunsch = false;
            const std::string z = m.zustand();
            std::lock_guard<std::mutex> l(zustandMutex_);
            zustandCache_ = z;
        }
        if (m.jsFehler() > 0) {
            const std::string f = m.letzterFehler();
            std::lock_guard<std::mutex> l(zustandMutex_);
            motorFehler_ = f;
        }
        if (!etwas && kFreiesWecken) {
            // Until the next own duty: the lead (half of it used, while
            // blocks come), the bus check, the echo, the state refresh.
            const double jetzt = msJetzt();
            double ms = std::min(40.0 - (jetzt - w.letztePruefung), 250.0 - (jetzt - letztesEcho));
            if (profil_ != nullptr)
                ms = std::min(ms, 500.0 - (jetzt - w.letzteAuffrischung));
            // Blocks longer than that find no new one at that wake: then it
            // looks again from shortly before the next block is due, each
            // millisecond until it came, so that the audio thread need not
            // wake it for each.
            const double seit = jetzt - w.letzterBlockMs;
            // Length of a block in milliseconds. At 512 samples and 48000 Hz it is 10.7: 2 ms
            // after a block the worker sleeps up to 4 ms, after 6.5 ms up to 3.2, then in steps of
            // 1 ms. Once 100 ms have passed beyond the due time the other duties alone set the
            // wait.
            const double periode = w.rate > 0 ? 1000.0 * w.letzterBlock.anzahl / w.rate : 0.0;
            if (w.hatBlock && w.offline)
                ms = 1.0;
            else if (w.hatBlock && seit < 6.0)
                ms = std::min(ms, 6.0 - seit);
            else if (w.hatBlock && seit < periode - 1.0)
                ms = std::min(ms, periode - 1.0 - seit);
            else if (w.hatBlock && seit < periode + 100.0)
                ms = std::min(ms, 1.0);
            wortWarten(weckWort_, wort, std::clamp(ms, 0.5, 40.0));
        } else if (!etwas) {
            std::unique_lock<std::mutex> l(weckMutex_);
            // Without a futex the worker looks again after 2 ms at the latest, or 1 ms offline,
            // because weckenFrei has no effect on this condition variable.
            weckCv_.wait_for(l, std::chrono::milliseconds(w.offline ? 1 : 2), [this] { return weck_ || stop_.load(); });
            weck_ = false;
        }
    }
    // No clock message reaches this insert any more once the connection is gone.
    w.takt.reset();
}

void SeqEinschub::fuehreAus(const Befehl& b)
{
    Werk& w = *werk_;
    SeqMotor& m = *w.motor;
    // The kinds as queued above: 0 calls the script by name, 1 sets a preset, 2 a state, 4 follows
    // an opened editor, 5 synchronises and 6 measures the bus check.
    switch (b.art) {
    case 0:
        m.rufe(b.name, b.args);
        w.echoWunsch = true;
        if (!b.name.empty() && b.name[0] == 'p')
            w.zustandWunsch = true;
        break;
    case 1:
        m.setzePreset(std::atoi(b.args.empty() ? "0" : b.args[0].c_str()));
        w.echoWunsch = true;
        break;
    case 2:
        m.setzeZustand(b.args.empty() ? std::string() : b.args[0]);
        w.zustandWunsch = true;
        break;
    case 4:
        m.rufe("editoroffen", {});
        m.rufe("bildStand", {});
        // The opened editor hears the current section at the next bus check.
        if (w.folgt)
            w.letzterAbschnitt = -99;
        break;
    case 6: {
        const int n = std::max(1, std::atoi(b.args.empty() ? "1" : b.args[0].c_str()));
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i)
            busPruefen();
        // The result is stored before the answer is counted, so the waiting thread does not read
        // the -1 it set beforehand.
        busPruefNs_ = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / n;
        {
            std::lock_guard<std::mutex> l(antwortMutex_);
            ++beantwortet_;
        }
        antwortCv_.notify_all();
        break;
    }
    case 5: {
        // Parameter changes and state are published before the answer is counted, which is what
        // abgleichen relies on.
        echo();
        const std::string z = m.zustand();
        {
            std::lock_guard<std::mutex> l(zustandMutex_);
            zustandCache_ = z;
        }
        {
            std::lock_guard<std::mutex> l(antwortMutex_);
            ++beantwortet_;
        }
        antwortCv_.notify_all();
        break;
    }
    default:
        break;
    }
}

// Carries host changes into the engine. paramKopie_ holds the value last exchanged between the two
// sides, so only a real difference from it is passed on, and echo uses the same copy for the other
// direction.
void SeqEinschub::hostNachMotor()
{
    if (!anbindung_.paramWert)
        return;
    for (int i = 0; i < nParam(); ++i) {
        if (echoOffen_[i].load() > 0)
            continue;
        const float v = hostWert(i);
        if (std::fabs(v - paramKopie_[i].load()) >= 1e-6f) {
            paramKopie_[i] = v;
            werk_->motor->setzeParam(idVon(i), v);
            if (i == werk_->folgeIndex)
                werk_->letzterAbschnitt = -99;
        }
    }
}

void SeqEinschub::echo()
{
    if (stop_.load())
        return;
    const juce::var werte = juce::JSON::parse(juce::String::fromUTF8(werk_->motor->werteJson().c_str()));
    if (!werte.isObject())
        return;
    std::vector<std::pair<int32_t, float>> neu;
    for (int i = 0; i < nParam(); ++i) {
        const juce::var v = werte.getProperty(juce::Identifier(juce::String::fromUTF8(idVon(i).c_str())), {});
        // A parameter missing from the engine's values gives an empty var and is left alone
        // instead of being taken as 0.
        if (!(v.isDouble() || v.isInt() || v.isInt64() || v.isBool()))
            continue;
        const float roh = static_cast<float>(static_cast<double>(v));
        // Compared after the host's rounding. If the engine holds 0.52 and the host rounds to 0.5,
        // the copy becomes 0.5; hostNachMotor then reads 0.5, sees no difference and leaves 0.52
        // in the engine.
        const float e = hostGerundet(i, roh);
        if (std::fabs(e - paramKopie_[i].load()) >= 1e-6f) {
            paramKopie_[i] = e;
            // Raised before the change is queued, so timerCallback cannot lower it first. Until
            // then the host's old value is ignored.
            echoOffen_[i].fetch_add(1);
            neu.emplace_back(i, e);
        }
    }
    if (neu.empty())
        return;
    std::lock_guard<std::mutex> l(echoMutex_);
    echos_.insert(echos_.end(), neu.begin(), neu.end());
}

void SeqEinschub::uiZeile(const std::vector<qivtarn::JsWert>& l)
{
    // Without an open editor the line is dropped, as are kinds other than the two named here. The
    // first element is not passed on.
    if (!editorOffen_.load() || l.size() < 3 || l[1].istZahl || (l[1].wort != "bild" && l[1].wort != "status"))
        return;
    juce::Array<juce::var> werte;
    for (std::size_t i = 1; i < l.size(); ++i)
        werte.add(l[i].istZahl ? juce::var(l[i].zahl) : juce::var(juce::String::fromUTF8(l[i].wort.c_str())));
    const juce::String zeile = juce::JSON::toString(juce::var(werte), true, 15);
    std::lock_guard<std::mutex> g(uiMutex_);
    // Bounds the queue when no one fetches the lines; the oldest line gives way to the new one.
    if (ui_.size() > 6000)
        ui_.pop_front();
    ui_.push_back(zeile);
}

void SeqEinschub::bearbeiteMidi(const AufWerk& r)
{
    Werk& w = *werk_;
    if (r.generation != w.generation)
        return;
    // The engine is first brought up to the time of the message, so the script receives it at its
    // own moment and not at the start of the block.
    if (w.motor->jetzt() < w.zuMotor(double(r.zeit)))
        rechneBisHost(r.zeit);
    std::string tick = "-1";
    // Positions are counted in 192 ticks per quarter note, so 2.5 becomes 480. The small addition
    // keeps a rounding error such as 479.9999999 from falling to 479. While stopped the script
    // gets -1.
    if (w.laeuft)
        tick = zahlText(std::llround(std::floor(w.gewickelt(w.position(double(r.zeit))) * 192 + 1e-6)));
    for (int i = 0; i < r.midi[3] && i < 3; ++i)
        w.motor->rufe("midi", {std::to_string(r.midi[i]), tick});
}

// Brings the engine in line with the host's transport for one block and sets how far the worker
// may compute. A new generation re-anchors everything; within a generation only differences are
// applied.
void SeqEinschub::bearbeiteBlock(const AufWerk& r)
{
    Werk& w = *werk_;
    SeqMotor& m = *w.motor;
    w.rate = r.rate;
    w.offline = r.offline;
    // Offline each block reads the bus as the Maestrel left it for this block, whatever the
    // worker's pace.
    if (w.offline)
        w.busPruefWunsch = true;
    // Samples per quarter note, 24000 at 120 bpm and 48000 Hz. The tempo must not be zero here,
    // which seqTransportAus sees to.
    const double s = r.rate * 60.0 / r.bpm;
    auto zeitRuf = [&] {
        m.rufe("__zeit", {std::to_string(std::max(r.zaehler, 1)), std::to_string(std::max(r.nenner, 1))});
    };

    if (r.generation != w.generation) {
        w.generation = r.generation;
        // Engine time keeps running across jumps, so this pair of anchors ties the engine's
        // present to the block's start; all conversions between the two clocks follow from it.
        w.motorAnker = m.jetzt();
        w.hostAnker = r.zeit;
        if (w.laeuft && !r.laeuft) {
            m.rufe("__run", {"0"});
            w.laeuft = false;
        } else if (w.laeuft && r.laeuft) {
            m.rufe("panik", {});
        }
        if (r.laeuft) {
            if (!w.laeuft) {
                // Time signature and tempo are set before the start call, so the script's first
                // step already runs with them.
                zeitRuf();
                m.setzeTempo(r.bpm);
                m.rufe("__run", {"1"});
                w.laeuft = true;
            } else {
                if (std::fabs(r.bpm - w.tempo) > 1e-9)
                    m.setzeTempo(r.bpm);
                if (r.zaehler != w.zaehler || r.nenner != w.nenner)
                    zeitRuf();
            }
            w.zaehler = r.zaehler;
            w.nenner = r.nenner;
            w.proSchlag = s;
            w.schlagAnkerZeit = double(r.zeit);
            w.schlagAnker = r.ppq;
            w.tempo = r.bpm;
            w.schleifeAb = r.ppq;
            w.schleife = r.schleife;
            w.schleifeStart = r.schleifeStart;
            w.schleifeEnde = r.schleifeEnde;
            // The first tick at or after the position: 1.001 quarter notes are 192.192 ticks and
            // give 193. The small subtraction keeps a position of 192.0000001 at 192.
            w.tick = static_cast<int64_t>(std::ceil(r.ppq * 192 - 1e-6));
            if (w.folgt)
                w.letzterAbschnitt = -99;
        }
        // Collected after the generation was switched, so the note-offs from stopping or panik
        // carry the new number and are not thrown away as outdated.
        ernte();
        busPruefen();
    } else if (r.laeuft && w.laeuft) {
        // Computes up to the block's start with the old tempo and loop before the new ones are
        // applied, so a change does not reach back.
        rechneBisHost(r.zeit);
        const double P = w.position(double(r.zeit));
        const double Pw = w.gewickelt(P);
        const bool schleifeNeu = r.schleife != w.schleife || std::fabs(r.schleifeStart - w.schleifeStart) > 1e-9
                                 || std::fabs(r.schleifeEnde - w.schleifeEnde) > 1e-9;
        const bool tempoNeu = std::fabs(r.bpm - w.tempo) > 1e-9;
        if (std::fabs(r.ppq - Pw) > 1e-4 || tempoNeu || schleifeNeu) {
            // The internal position runs on without wrapping, so just the difference is added: at
            // an unwrapped 9, wrapped 5, a host position of 5.01 moves the anchor to 9.01.
            w.schlagAnker = P + (r.ppq - Pw);
            w.schlagAnkerZeit = double(r.zeit);
            w.proSchlag = s;
            if (schleifeNeu) {
                w.schlagAnker = r.ppq;
                // A changed loop starts a new count from the host's position, so the next tick
                // moves by the same distance: from 9 to 5 quarter notes is 768 ticks back.
                w.tick += std::llround((Pw - P) * 192);
                w.schleifeAb = r.ppq;
                w.schleife = r.schleife;
                w.schleifeStart = r.schleifeStart;
                w.schleifeEnde = r.schleifeEnde;
            }
        }
        if (tempoNeu) {
            m.setzeTempo(r.bpm);
            w.tempo = r.bpm;
        }
        if (r.zaehler != w.zaehler || r.nenner != w.nenner) {
            w.zaehler = r.zaehler;
            w.nenner = r.nenner;
            zeitRuf();
        }
    } else if (!r.laeuft) {
        if (std::fabs(r.bpm - w.tempo) > 1e-9) {
            w.tempo = r.bpm;
            m.setzeTempo(r.bpm);
        }
    }
    if (w.busPruefWunsch) {
        w.busPruefWunsch = false;
        busPruefen();
    }

    // Live it runs ahead, so that the audio thread finds its output in time. Offline
    // the block waits for it: it computes to the block's end only, so that MIDI that
    // comes with the next block reaches the script at its own time, whatever the
    // block size.
    const int64_t a = r.offline ? r.zeit + int64_t(r.anzahl)
                                : r.zeit + 3 * int64_t(r.anzahl) + static_cast<int64_t>(0.012 * r.rate);
    // A smaller block does not pull the target back, as that stretch may already be computed. If
    // the target lies more than a second ahead, for instance after sample time restarted at 0, the
    // new one applies.
    w.ziel = std::max(w.ziel, a);
    if (w.ziel > a + static_cast<int64_t>(r.rate))
        w.ziel = a;
    w.letzterBlock = r;
    w.hatBlock = true;
    w.letzterBlockMs = msJetzt();
}

// Runs the engine up to host time h, announcing each tick at its place. It returns false when a
// stop, the limit of 60 ms or the step limit cut it short; calling it again carries on from there,
// since tick and engine time keep their state.
bool SeqEinschub::rechneBisHost(int64_t h)
{
    Werk& w = *werk_;
    SeqMotor& m = *w.motor;
    const int64_t E = w.zuMotor(double(h));
    const double t0 = msJetzt();
    bool ganz = true;
    if (w.laeuft) {
        for (int schritt = 0; schritt < 200000; ++schritt) {
            // Clock and stop flag are tested on every sixteenth tick only, to keep the loop cheap.
            if (schritt % 16 == 15 && (stop_.load() || msJetzt() - t0 > 60)) {
                ganz = false;
                break;
            }
            const int64_t Tk = w.tickMotor(w.tick);
            if (E < Tk)
                break;
            // The engine is computed up to the tick before the section and position calls, so what
            // the script does in them falls exactly on the tick.
            if (m.jetzt() < Tk)
                m.rechneBis(Tk);
            abschnittPlanen(w.tick);
            m.rufe("__pos", {zahlText(std::llround(w.gewickelt(double(w.tick) / 192.0) * 192.0))});
            ++w.tick;
            if (schritt == 199999)
                ganz = false;
        }
    }
    // Pieces of 20 ms, 960 samples at 48000 Hz and at least 64, so that a stop or the time limit
    // takes effect between them.
    const int64_t schritt = std::max<int64_t>(static_cast<int64_t>(w.rate * 0.02), 64);
    while (ganz && m.jetzt() < E) {
        if (stop_.load() || msJetzt() - t0 > 60) {
            ganz = false;
            break;
        }
        m.rechneBis(std::min(m.jetzt() + schritt, E));
    }
    m.anzeigeHolen();
    if (!stop_.load())
        ernte();
    return ganz;
}

void SeqEinschub::ernte()
{
    Werk& w = *werk_;
    for (const SeqMidi& e : w.motor->holeMidi()) {
        int s1, n1, s2, n2;
        ausFifo_.prepareToWrite(1, s1, n1, s2, n2);
        // When the fifo is full the remaining events of this fetch are dropped; the worker does
        // not wait for the audio thread here.
        if (n1 + n2 < 1)
            return;
        Ereignis& x = aus_[static_cast<std::size_t>(n1 > 0 ? s1 : s2)];
        x.generation = w.generation;
        x.zeit = w.zuHost(e.zeit);
        x.daten[0] = e.status;
        x.daten[1] = e.daten1;
        x.daten[2] = e.daten2;
        x.laenge = e.laenge;
        // Published after the slot is completely filled, because the audio thread may read it from
        // this moment on.
        ausFifo_.finishedWrite(1);
    }
}

} // namespace qivvst
