// The Wexen engine: chunked rendering of the model, note and command
// handling, the fault guard and the output stage.
#include "WexenInstrument.h"
#include "WexenParam.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "ZahlText.h"
#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
// Only where this is defined does FpModus touch the control register; elsewhere it is an empty
// struct and the caller's float mode stays in force.
#define WEXEN_MXCSR 1
#endif

namespace qivtarn {

namespace {

using namespace wexen;

// One place stays empty so that equal read and write positions can only mean an empty ring; it
// therefore holds at most 65535 frames.
constexpr int kRingFrames = 65536;
constexpr int kQueue = 512;
// Step of the run gain per sample: a full fade from 0 to 1 takes 960 samples, 20 ms at 48000 Hz.
constexpr double kRampe = 1.0 / 960.0;
// Share of the remaining distance that the output gain covers per sample; after 480 samples about
// 37 percent of a level change is still to go.
constexpr double kAusglaettung = 0.002081164700700744;
constexpr int kSlots = 16;
// Must stay the sum of kSchleifeMax and kNahtFrames (144000 + 14400), because frieren cuts the
// loop and its seam out of one full history.
constexpr int kVerlauf = 158400;     // 3.3 s of history
constexpr int kSchleifeMax = 144000; // 3 s of loop
constexpr int kNahtFrames = 14400;   // 0.3 s seam
// The shortest history that can be frozen. It gives a loop of 96000 - 14400 = 81600 frames, so the
// seam still fits inside the loop.
constexpr int kMindestVerlauf = 96000;
constexpr float kKreuzSchritt = 1.0f / 1440.0f;
constexpr size_t kTextGrenze = 16384;

// One snapshot: the model's complete state and the 25 values. Created with
// the engine, so that stores and recalls on the audio thread allocate nothing.
struct Slot {
    wexen_faust::CoupledCSG dsp;
    std::atomic<float> werte[kAnzahlWerte];
    std::atomic<uint8_t> gueltig{0};
    // Zero for a slot filled from text, which carries only the values; a recall then leaves the
    // model's running state as it is.
    std::atomic<uint8_t> hatZustand{0};
    Slot()
    {
        for (auto& w : werte) w.store(0.0f, std::memory_order_relaxed);
    }
};

struct Ereignis {
    // Absolute frame on the same time line as gerendert and chunkStart, not an offset into a
    // block.
    int64_t zeit = 0;
    uint8_t an = 0;
    uint8_t hoehe = 0;
    uint8_t staerke = 0;
};

// Flush-to-zero and denormals-are-zero for one call, the caller's mode after.
struct FpModus {
#ifdef WEXEN_MXCSR
    // Initialised before the constructor body runs, so it holds the caller's mode and not the
    // changed one. Bit 15 (0x8000) is flush-to-zero, bit 6 (0x0040) is denormals-are-zero.
    unsigned alt = _mm_getcsr();
    FpModus() { _mm_setcsr(alt | 0x8040u); }
    ~FpModus() { _mm_setcsr(alt); }
#endif
};

class WexenImpl final : public WexenInstrument {
public:
    WexenImpl();

    const char* name() const override { return "QIV Wexen"; }
    int anzahlParam() const override { return kAnzahlParam; }
    const ParamInfo* param(int i) const override { return &wexen::param(i)->kopf; }
    void vorbereiten(int) override;
    void setzeParam(int i, float x) override;
    void note(const Note& n, int versatz) override;
    void rechne(float* L, float* R, int n) override;
    // Only raises a flag; the next rechne call empties the queue and releases the notes before it
    // renders.
    void allesAus() override { notenAus.store(1); }
    int anzeigeDaten(float* aus, int n) const override;
    bool brauchtEingang() const override { return true; }
    bool leseParam(int i, float& wert) const override { return core->leseParam(i, wert); }
    void eingang(const float* l, const float* r, int n) override;
    int paramIndex(const char* id) const override { return wexen::paramIndex(id); }
    int paramArt(int i) const override { return wexen::paramArt(i); }
    const char* const* paramEnum(int i) const override { return wexen::paramEnum(i); }
    std::string schnappschuesse() const override;
    void setzeSchnappschuesse(const std::string& text) override;

    WexenEinblick einblick() const
    {
        return {core->tonVerhaeltnis, anzahlGehalten, core->dsp->fMidiImpulse, core->dsp->fFrequency,
                core->laeuft.load() != 0, laufGain, stumm != 0, resetAussteht != 0, stummRest, rueckzug,
                uint32_t(core->dsp->IOTA0), dspEinL, dspEinR, verschraenkt, schleifeLaenge, schleifeBereit != 0, kreuz, aufgenommen};
    }
    // Plants a NaN in the model's state; the finite check in the output stage of rechneChunk
    // reacts once it reaches the output.
    void vergiften() { core->dsp->fY[0] = std::numeric_limits<float>::quiet_NaN(); }

private:
    void zustandZuruecksetzen();
    void wende(const Ereignis& e);
    void wiederruf(int slot);
    void speichern(int slot);
    void rechneChunk();
    void verlaufVerwerfen();
    void frieren();

    // Input ring.
    std::vector<float> ringL, ringR;
    // The ring starts with one chunk of silence. A short first block makes rechne render a whole
    // chunk at once, and this lead covers the frames that have not arrived yet, at the price of
    // one chunk of input delay.
    int ringLesen = 0, ringSchreiben = kChunk;
    // Output buffer.
    float ausL[kChunk] = {}, ausR[kChunk] = {};
    // Next unread frame of the output buffer; kChunk means used up, so the first rechne call
    // renders.
    int ausPos = kChunk;
    // Time of the first frame of the next chunk to render, whereas gerendert counts the frames
    // already handed out. It runs ahead of gerendert by the frames still waiting in the buffer.
    int64_t chunkStart = 0;
    int64_t gerendert = 0;
    // Events.
    Ereignis schlange[kQueue];
    // Both counters only grow between resets and are reduced modulo kQueue on access, so their
    // difference is the number of waiting events.
    int64_t schlangeLesen = 0, schlangeSchreiben = 0;
    std::atomic<uint8_t> notenAus{0};
    std::atomic<int64_t> letzterBefehl{0};
    std::atomic<uint32_t> leereSlotAnfragen{0};

    std::unique_ptr<Core> core;

    // DSP buffers.
    float dspEinL[kChunk] = {}, dspEinR[kChunk] = {}, dspAusL[kChunk] = {}, dspAusR[kChunk] = {};
    float verschraenkt[2 * kChunk] = {};
    // Notes.
    uint8_t gehalten[128] = {};
    int32_t anzahlGehalten = 0;
    // Value of druckZaehler at the latest press of each key; a higher number means a later press,
    // which wende uses to find the newest held note.
    uint64_t druckZeit[128] = {};
    uint64_t druckZaehler = 0;
    // Reset.
    std::atomic<uint32_t> resetAnfragen{0};
    uint32_t resetGesehen = 0;
    uint8_t resetAussteht = 0;
    // Fault guard.
    uint8_t stumm = 0;
    std::atomic<uint64_t> fehler{0};
    // Frames of silence still to run after a fault; rueckzug is the length of the next such pause
    // in seconds.
    int64_t stummRest = 0;
    double rueckzug = 0.05;
    int64_t gesund = 0;
    // Gains and peaks.
    double laufGain = 0.0;
    double ausGain = 0.5011872336272722;
    std::atomic<float> spitzeL{0.0f}, spitzeR{0.0f};
    // Snapshot slots.
    std::unique_ptr<Slot> slots[kSlots];
    // In these masks bit k - 1 stands for slot k, so slot 1 is 0x1 and slot 16 is 0x8000.
    std::atomic<uint32_t> gefuellt{0};
    std::atomic<uint32_t> speichernOffen{0};
    std::atomic<uint32_t> abrufAnfrage{0};
    std::atomic<int32_t> zuletztAbgerufen{0};
    std::atomic<uint32_t> abrufe{0};
    // Freeze.
    std::vector<float> verlaufL, verlaufR, schleifeL, schleifeR;
    int64_t verlaufPos = 0, aufgenommen = 0;
    int32_t schleifeLaenge = 0, schleifePos = 0;
    uint8_t schleifeBereit = 0;
    float kreuz = 0.0f;
};

WexenImpl::WexenImpl()
    : ringL(kRingFrames, 0.0f), ringR(kRingFrames, 0.0f), core(std::make_unique<Core>()),
      verlaufL(kVerlauf, 0.0f), verlaufR(kVerlauf, 0.0f), schleifeL(kSchleifeMax, 0.0f), schleifeR(kSchleifeMax, 0.0f)
{
    for (auto& sl : slots) sl = std::make_unique<Slot>();
    // The Core has set every row but the command row to its default.
    zustandZuruecksetzen();
}

// Puts the model, history and gains into their starting state at once, without a fade. The output
// gain jumps straight to its target, while the run gain starts at zero and so fades in. Snapshots
// and the fault count are kept.
void WexenImpl::zustandZuruecksetzen()
{
    core->dsp->instanceClear();
    core->impulsRest = 0;
    verlaufPos = 0;
    verlaufVerwerfen();
    laufGain = 0.0;
    resetAussteht = 0;
    stumm = 0;
    // Marks reset requests made so far as done, or the next chunk would reset again.
    resetGesehen = resetAnfragen.load();
    const float pegel = core->pegelDb.load();
    ausGain = std::pow(10.0, double(std::isfinite(pegel) ? std::clamp(pegel, -70.0f, 6.0f) : -70.0f) / 20.0);
    core->applyParams(kChunk);
}

// The argument is ignored; the frame constants do not adapt to it. The time counters and the queue
// must go back together, since event times are compared with chunkStart.
void WexenImpl::vorbereiten(int)
{
    zustandZuruecksetzen();
    ausPos = kChunk;
    chunkStart = 0;
    gerendert = 0;
    schlangeLesen = schlangeSchreiben = 0;
}

// Ordinary rows go to the Core. The command row carries a number whose remainder modulo 64 is the
// command and whose multiple of 64 serves to tell repeats apart: 2 stores slot 1, and 66 stores it
// again because 66 % 64 is also 2. Code 19 recalls slot 19 - 17 = 2.
void WexenImpl::setzeParam(int i, float x)
{
    if (i < 0 || i >= kAnzahlParam || !std::isfinite(x)) return;
    if (kParam[i].modell != SteuerBefehl) {
        core->setzeParam(i, x);
        return;
    }
    // Limited first, so that no finite value overflows the conversion.
    const float begrenzt = std::clamp(x, 0.0f, 16777215.0f);
    const int64_t n = int64_t(std::round(begrenzt));
    if (n <= 0) return;
    // The same number sent twice in a row acts once, so a host that repeats its parameter values
    // does not repeat the command.
    if (letzterBefehl.exchange(n) == n) return;
    const int code = int(n % 64);
    if (code == 1) {
        resetAnfragen.fetch_add(1);
    } else if (code >= 2 && code <= 17) {
        speichern(code - 1);
    } else if (code >= 18 && code <= 33) {
        wiederruf(code - 17);
    }
}

// Only notes the request; rechneChunk copies the state between two chunks. The slot counts as
// filled at once, so a recall sent right after the store is accepted, and the chunk serves stores
// before recalls.
void WexenImpl::speichern(int slot)
{
    const uint32_t bit = 1u << (slot - 1);
    speichernOffen.fetch_or(bit);
    gefuellt.fetch_or(bit);
}

// A single pending request is kept, so of several recalls within one chunk the last one wins. A
// request for an empty slot is merely counted.
void WexenImpl::wiederruf(int slot)
{
    const uint32_t bit = 1u << (slot - 1);
    if (gefuellt.load() & bit)
        abrufAnfrage.store(bit);
    else
        leereSlotAnfragen.fetch_add(1);
}

// The sample buffers are not cleared: with aufgenommen at zero, frieren does not read old frames
// before new ones have replaced them.
void WexenImpl::verlaufVerwerfen()
{
    aufgenommen = 0;
    schleifeLaenge = 0;
    schleifePos = 0;
    schleifeBereit = 0;
    kreuz = 0.0f;
}

// Records the live chunk and, while frozen, replaces it by the loop.
void WexenImpl::frieren()
{
    const bool F = core->friert.load(std::memory_order_relaxed) != 0;
    // With too little history the freeze simply waits: recording goes on below and the test is
    // repeated on each chunk. A loop that is still fading out is reused if the freeze comes back.
    if (F && !schleifeBereit && aufgenommen >= kMindestVerlauf) {
        const int64_t A = std::min<int64_t>(aufgenommen, kVerlauf);
        // The remainder of a negative number is negative in C++, hence the second addition. With
        // verlaufPos 1000 and a full history the difference is -157400, which becomes 1000, the
        // oldest frame.
        const int64_t start = ((verlaufPos - A) % kVerlauf + kVerlauf) % kVerlauf;
        const int32_t N = int32_t(A - kNahtFrames);
        for (int32_t i = 0; i < N; ++i) {
            const size_t j = size_t((start + i) % kVerlauf);
            schleifeL[size_t(i)] = verlaufL[j];
            schleifeR[size_t(i)] = verlaufR[j];
        }
        // The loop's end runs into its start: the seam fades from the most
        // recent history into the loop's first frames.
        for (int i = 0; i < kNahtFrames; ++i) {
            // These are the kNahtFrames newest frames, which directly follow the loop's last frame
            // in the history. At i = 0 the cosine is 1, so the loop's first frame is exactly that
            // successor and the wrap makes no jump.
            const size_t j = size_t((start + N + i) % kVerlauf);
            const double th = double(i) * (M_PI / 2.0) / double(kNahtFrames);
            const double si = std::sin(th), co = std::cos(th);
            schleifeL[size_t(i)] = float(double(schleifeL[size_t(i)]) * si + double(verlaufL[j]) * co);
            schleifeR[size_t(i)] = float(double(schleifeR[size_t(i)]) * si + double(verlaufR[j]) * co);
        }
        schleifeLaenge = N;
        schleifePos = 0;
        kreuz = 0.0f;
        schleifeBereit = 1;
    }
    bool dabei = schleifeBereit != 0;
    const float ziel = F ? 1.0f : 0.0f;
    if (dabei && !F && kreuz <= 0.0f) {
            kreuz = 0.0f;
        schleifeBereit = 0;
        schleifeLaenge = 0;
        schleifePos = 0;
        dabei = false;
    }
    for (int i = 0; i < kChunk; ++i) {
        // The live frame is recorded before the loop overwrites it below, so the history holds
        // model output and not an earlier loop.
        verlaufL[size_t(verlaufPos)] = dspAusL[i];
        verlaufR[size_t(verlaufPos)] = dspAusR[i];
        verlaufPos = (verlaufPos + 1) % kVerlauf;
        aufgenommen = std::min<int64_t>(aufgenommen + 1, kVerlauf);
        if (!dabei) continue;
        // The min and max land exactly on the target, which the tests against 1 and 0 rely on. A
        // full crossfade takes 1440 samples; sine and cosine weights keep the summed power even.
        if (kreuz < ziel)
            kreuz = std::min(ziel, kreuz + kKreuzSchritt);
        else if (kreuz > ziel)
            kreuz = std::max(ziel, kreuz - kKreuzSchritt);
        if (kreuz > 0.0f) {
            const float sl = schleifeL[size_t(schleifePos)], sr = schleifeR[size_t(schleifePos)];
            if (kreuz >= 1.0f) {
                dspAusL[i] = sl;
                dspAusR[i] = sr;
            } else {
                const float w = kreuz * float(M_PI / 2.0);
                const float si = std::sin(w), co = std::cos(w);
                dspAusL[i] = sl * si + dspAusL[i] * co;
                dspAusR[i] = sr * si + dspAusR[i] * co;
            }
        }
        if (++schleifePos >= schleifeLaenge) schleifePos = 0;
    }
    // Once the fade-out is complete the loop is given up, so that the next freeze captures fresh
    // history.
    if (dabei && !F && kreuz <= 0.0f) {
        kreuz = 0.0f;
        schleifeBereit = 0;
        schleifeLaenge = 0;
        schleifePos = 0;
    }
}

// Writes the filled slots as "1:v,v,...;3:v,v,...", values only and without the model's state.
// Nine significant digits are enough to read a float back unchanged.
std::string WexenImpl::schnappschuesse() const
{
    std::string text;
    const uint32_t maske = gefuellt.load();
    char zahl[32];
    for (int k = 1; k <= kSlots; ++k) {
        if (!(maske & (1u << (k - 1)))) continue;
        const Slot& sl = *slots[k - 1];
        if (!text.empty()) text += ';';
        text += std::to_string(k);
        text += ':';
        for (int i = 0; i < kAnzahlWerte; ++i) {
            qivtarn::formatC(zahl, sizeof zahl, i == 0 ? "%.9g" : ",%.9g",
                          double(sl.werte[i].load(std::memory_order_relaxed)));
            text += zahl;
        }
    }
    return text;
}

// Fills only slots that are still empty, so existing snapshots win, and of two entries for one
// slot the first valid one does. A damaged entry is skipped and the rest is still read; a text of
// kTextGrenze bytes or more is ignored whole.
void WexenImpl::setzeSchnappschuesse(const std::string& text)
{
    if (text.size() >= kTextGrenze) return;
    size_t anfang = 0;
    while (anfang <= text.size()) {
        size_t ende = text.find(';', anfang);
        if (ende == std::string::npos) ende = text.size();
        const std::string stueck = text.substr(anfang, ende - anfang);
        anfang = ende + 1;
        const size_t doppel = stueck.find(':');
        if (doppel == std::string::npos) continue;
        // Conversion stops at the colon; text without a leading number gives 0 and fails the range
        // test.
        const int k = std::atoi(stueck.c_str());
        if (k < 1 || k > kSlots) continue;
        const uint32_t bit = 1u << (k - 1);
        if (gefuellt.load() & bit) continue;
        // Parsed into a local array first, so an entry that breaks off halfway leaves the slot
        // untouched.
        float werte[kAnzahlWerte];
        const char* p = stueck.c_str() + doppel + 1;
        bool gut = true;
        for (int i = 0; i < kAnzahlWerte && gut; ++i) {
            char* weiter = nullptr;
            const float v = qivtarn::strtofC(p, &weiter);
            if (weiter == p || !std::isfinite(v)) {
                gut = false;
                break;
            }
            werte[i] = v;
            p = weiter;
            if (*p == ',') ++p;
        }
        if (!gut) continue;
        Slot& sl = *slots[k - 1];
        for (int i = 0; i < kAnzahlWerte; ++i) sl.werte[i].store(werte[i], std::memory_order_relaxed);
        sl.hatZustand.store(0);
        sl.gueltig.store(1);
        // Set last, because wiederruf accepts the slot as soon as this bit is visible.
        gefuellt.fetch_or(bit);
    }
}

// Queues the event at its absolute time; a negative offset counts as 0. Events should arrive in
// time order, since rechneChunk stops at the first one that is not yet due.
void WexenImpl::note(const Note& n, int versatz)
{
    Ereignis e;
    e.zeit = gerendert + std::max(versatz, 0);
    e.an = n.art;
    e.hoehe = n.hoehe;
    e.staerke = n.staerke;
    // When the queue is full the oldest event is applied early instead of being lost, so a
    // note-off still releases its key.
    if (schlangeSchreiben - schlangeLesen >= kQueue) {
        const Ereignis alt = schlange[schlangeLesen % kQueue];
        ++schlangeLesen;
        wende(alt);
    }
    schlange[schlangeSchreiben % kQueue] = e;
    ++schlangeSchreiben;
}

// Keys 0 to 15 recall slots 1 to 16 and make no sound; keys 16 to 127 play. The newest held key
// sets the pitch, and in mode 1 held keys also start and stop the run.
void WexenImpl::wende(const Ereignis& e)
{
    if (e.hoehe < 16) {
        if (e.an != 0) wiederruf(e.hoehe + 1);
        return;
    }
    if (e.hoehe >= 128) return;
    const bool keyed = core->modus.load() == 1;
    if (e.an != 0) {
        const int v = std::max<int>(e.staerke, 1);
        // A repeated note-on for a held key must not raise the count, or one release would no
        // longer bring it back to zero.
        if (!gehalten[e.hoehe]) {
            gehalten[e.hoehe] = 1;
            ++anzahlGehalten;
        }
        druckZeit[e.hoehe] = ++druckZaehler;
        // Ratio relative to key 60: key 72 gives 2, key 48 gives 0.5.
        core->tonVerhaeltnis = std::exp2(float(int(e.hoehe) - 60) / 12.0f);
        // Strength 127 gives an impulse of 1.5; strength 0 was raised to 1 and gives about 0.012.
        core->impulsAusstehend.store(float(v) / 127.0f * 1.5f);
        if (keyed) core->laeuft.store(1);
        return;
    }
    if (!gehalten[e.hoehe]) return;
    gehalten[e.hoehe] = 0;
    --anzahlGehalten;
    // Falls back to the most recently pressed key that is still down. Only the pitch changes; no
    // new impulse is sent.
    if (anzahlGehalten > 0) {
        int q = -1;
        uint64_t neueste = 0;
        for (int p = 16; p < 128; ++p)
            if (gehalten[p] && druckZeit[p] >= neueste) {
                neueste = druckZeit[p];
                q = p;
            }
        if (q >= 0) core->tonVerhaeltnis = std::exp2(float(q - 60) / 12.0f);
    } else if (keyed) {
        core->laeuft.store(0);
    }
}

// A missing right channel repeats the left one, and two missing channels give silence. When the
// ring is full the rest of the block is dropped, so unread frames are not overwritten.
void WexenImpl::eingang(const float* l, const float* r, int n)
{
    for (int i = 0; i < n; ++i) {
        const int weiter = (ringSchreiben + 1) % kRingFrames;
        if (weiter == ringLesen) return;
        const float vl = l ? l[i] : 0.0f;
        const float vr = r ? r[i] : (l ? l[i] : 0.0f);
        ringL[size_t(ringSchreiben)] = vl;
        ringR[size_t(ringSchreiben)] = vr;
        ringSchreiben = weiter;
    }
}

// Serves blocks of any length from chunks of fixed size: leftover frames are copied first, and a
// new chunk is rendered only when the buffer is empty.
void WexenImpl::rechne(float* L, float* R, int n)
{
    FpModus fp;
    if (notenAus.exchange(0)) {
        schlangeLesen = schlangeSchreiben = 0;
        std::fill(std::begin(gehalten), std::end(gehalten), uint8_t(0));
        anzahlGehalten = 0;
        core->impulsAusstehend.store(0.0f);
        if (core->modus.load() == 1) core->laeuft.store(0);
    }
    int pos = 0;
    while (pos < n) {
        if (ausPos < kChunk) {
            const int k = std::min(kChunk - ausPos, n - pos);
            std::copy(ausL + ausPos, ausL + ausPos + k, L + pos);
            std::copy(ausR + ausPos, ausR + ausPos + k, R + pos);
            ausPos += k;
            pos += k;
        } else {
            rechneChunk();
            ausPos = 0;
            // Advanced only after the chunk is rendered, because rechneChunk takes chunkStart as
            // that chunk's own start when it looks for due events.
            chunkStart += kChunk;
        }
    }
    // Moves on at the end, so offsets of notes queued before this call count from the start of
    // this block.
    gerendert += std::max(n, 0);
}

// Keeps NaN, infinity and extreme input out of the model, whose feedback state could otherwise
// carry them on.
inline float saeubere(float v) { return std::isfinite(v) ? std::clamp(v, -8.0f, 8.0f) : 0.0f; }

// Renders one chunk into ausL and ausR. Events, stores, recall and reset all come before the model
// runs, so they take effect at chunk boundaries. If the input ring runs dry, the missing frames
// are silence.
void WexenImpl::rechneChunk()
{
    // 1. Input.
    for (int i = 0; i < kChunk; ++i) {
        float l = 0.0f, r = 0.0f;
        if (ringLesen != ringSchreiben) {
            l = ringL[size_t(ringLesen)];
            r = ringR[size_t(ringLesen)];
            ringLesen = (ringLesen + 1) % kRingFrames;
        }
        dspEinL[i] = saeubere(l);
        dspEinR[i] = saeubere(r);
    }
    // 2. Events due before the end of this chunk.
    while (schlangeLesen < schlangeSchreiben && schlange[schlangeLesen % kQueue].zeit < chunkStart + kChunk) {
        const Ereignis e = schlange[schlangeLesen % kQueue];
        ++schlangeLesen;
        wende(e);
    }
    // 3. Stores, ascending.
    const uint32_t offen = speichernOffen.exchange(0);
    for (int k = 0; k < kSlots; ++k) {
        if (!(offen & (1u << k))) continue;
        Slot& sl = *slots[k];
        sl.dsp.uebernimmZustand(*core->dsp);
        for (int i = 0; i < kAnzahlWerte; ++i)
            sl.werte[i].store(core->werte[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
        sl.hatZustand.store(1);
        sl.gueltig.store(1);
    }
    // 4. Recall.
    const uint32_t abruf = abrufAnfrage.exchange(0);
    for (int k = 0; k < kSlots; ++k) {
        if (abruf != (1u << k)) continue;
        Slot& sl = *slots[k];
        if (!sl.gueltig.load()) break;
        if (sl.hatZustand.load()) core->dsp->uebernimmZustand(sl.dsp);
        for (int i = 0; i < kAnzahlWerte; ++i)
            core->werte[i].store(sl.werte[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
        // The freeze flag is derived from the values and must follow them by hand. The history
        // belongs to the state before the recall, so a recalled freeze first gathers 96000 new
        // frames.
        core->friert.store(core->werte[WertFreeze].load() > 0.5f ? 1 : 0);
        verlaufVerwerfen();
        zuletztAbgerufen.store(k + 1, std::memory_order_relaxed);
        abrufe.fetch_add(1);
        break;
    }

    // 5. Reset bookkeeping.
    bool abgelaufen;
    const uint32_t anfragen = resetAnfragen.load();
    // A requested reset also cuts short a running fault pause by clearing its counter.
    if (anfragen != resetGesehen) {
        resetGesehen = anfragen;
        resetAussteht = 1;
        stummRest = 0;
        abgelaufen = true;
    } else if (stummRest > 0) {
        stummRest -= kChunk;
        abgelaufen = stummRest <= 0;
    } else {
        abgelaufen = true;
    }
    // The model is cleared only when the run gain has reached zero, so the cut is not heard. While
    // resetAussteht is set the output stage drives the gain down, and once it is cleared the gain
    // rises again.
    if (resetAussteht && laufGain == 0.0 && abgelaufen) {
        core->dsp->instanceClear();
        core->impulsRest = 0;
        verlaufPos = 0;
        verlaufVerwerfen();
        stumm = 0;
        resetAussteht = 0;
    }

    // While muted the model is not computed at all; stumm is lifted only together with
    // instanceClear, so a broken state is not run again.
    bool still = stumm != 0;
    if (!still) {
        // 7. Model.
        core->applyParams(kChunk);
        float* ein[2] = {dspEinL, dspEinR};
        float* aus[2] = {dspAusL, dspAusR};
        core->dsp->compute(kChunk, ein, aus);
        // 8. Freeze.
        frieren();
        // 9.
        for (int i = 0; i < kChunk; ++i) {
            verschraenkt[2 * i] = dspAusL[i];
            verschraenkt[2 * i + 1] = dspAusR[i];
        }
        // 10. Back-off recovery.
        if (rueckzug > 0.05) {
            gesund += kChunk;
            if (gesund >= 240000) {
                rueckzug = 0.05;
                gesund = 0;
            }
        }
    }

    // 11. Output stage.
    const float pegel = core->pegelDb.load(std::memory_order_relaxed);
    const double ziel = std::pow(10.0, double(std::isfinite(pegel) ? std::clamp(pegel, -70.0f, 6.0f) : -70.0f) / 20.0);
    float sl = 0.0f, sr = 0.0f;
    for (int i = 0; i < kChunk; ++i) {
        // Evaluated per sample, so a stop or a fault in the middle of the chunk starts the
        // fade-out right there.
        const double T = (core->laeuft.load(std::memory_order_relaxed) && !resetAussteht && !still) ? 1.0 : 0.0;
        const double d = T - laufGain;
        laufGain += std::clamp(d, -kRampe, kRampe);
        // Snaps to the exact target, because the reset step compares the gain with 0.0 and a
        // rounding remainder would hold it up.
        if (std::fabs(T - laufGain) < 1e-12) laufGain = T;
        ausGain += (ziel - ausGain) * kAusglaettung;
        double l = 0.0, r = 0.0;
        if (!still) {
            l = double(verschraenkt[2 * i]) * ausGain * laufGain;
            r = double(verschraenkt[2 * i + 1]) * ausGain * laufGain;
        }
        // NaN or infinity times a zero gain is still NaN, so a fault shows up here even while the
        // run is stopped.
        if (!std::isfinite(l) || !std::isfinite(r)) {
            resetAussteht = 1;
            stumm = 1;
            fehler.fetch_add(1);
            // The current pause is used before it is doubled: the first fault mutes for 0.05 s,
            // 2400 frames, the next for 0.1 s, up to a limit of 2 s.
            stummRest = int64_t(rueckzug * 48000.0);
            rueckzug = std::min(2.0, rueckzug * 2.0);
            gesund = 0;
            l = r = 0.0;
            // Silences the rest of this chunk, which also keeps one broken chunk from being
            // counted as many faults.
            still = true;
        }
        l = std::clamp(l, -1.0, 1.0);
        r = std::clamp(r, -1.0, 1.0);
        ausL[i] = float(l);
        ausR[i] = float(r);
        sl = std::max(sl, std::fabs(ausL[i]));
        sr = std::max(sr, std::fabs(ausR[i]));
    }
    // Peaks of this chunk alone, without hold or decay; a reader sees the latest chunk.
    spitzeL.store(sl, std::memory_order_relaxed);
    spitzeR.store(sr, std::memory_order_relaxed);
}

// Fills 33 floats, 8 status fields followed by the 25 values, and returns that count. A null or
// shorter buffer gets nothing and yields 0. The slot mask has 16 bits and so fits a float exactly.
int WexenImpl::anzeigeDaten(float* aus, int n) const
{
    if (aus == nullptr || n < 33) return 0;
    aus[0] = float(gefuellt.load());
    aus[1] = float(zuletztAbgerufen.load(std::memory_order_relaxed));
    aus[2] = float(abrufe.load());
    aus[3] = float(fehler.load());
    aus[4] = spitzeL.load(std::memory_order_relaxed);
    aus[5] = spitzeR.load(std::memory_order_relaxed);
    aus[6] = float(resetAnfragen.load());
    aus[7] = float(leereSlotAnfragen.load());
    for (int i = 0; i < kAnzahlWerte; ++i) aus[8 + i] = core->werte[i].load(std::memory_order_relaxed);
    return 33;
}

} // namespace

std::unique_ptr<WexenInstrument> macheWexen() { return std::make_unique<WexenImpl>(); }
std::unique_ptr<WexenInstrument> macheWexenInstrument() { return macheWexen(); }

// An instrument of another class yields a value-initialised result instead of an error.
WexenEinblick einblickFuerTest(const WexenInstrument& e)
{
    if (auto* w = dynamic_cast<const WexenImpl*>(&e)) return w->einblick();
    return {};
}

// Does nothing for an instrument of another class.
void vergifteWexenFuerTest(WexenInstrument& e)
{
    if (auto* w = dynamic_cast<WexenImpl*>(&e)) w->vergiften();
}

} // namespace qivtarn
