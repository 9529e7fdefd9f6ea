/*
 * Maps a block of POSIX shared memory once and moves channel records through it under a sequence
 * counter, so a writer and its readers exchange data without locks. busOeffnen creates the mapping
 * and stores it in abbildung; busAbrufen only loads that pointer, so it yields null until an open
 * has succeeded. busSchreiben makes a channel's seq odd, stores the payload and makes seq even
 * again; busLesen copies and tries again when seq was odd or moved. BusLeser adds a liveness check
 * and a second buffer on top. Smaller helpers clamp or check raw values before they serve as
 * counts or delays.
 */
#include "Bus.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qivvst {

namespace {

constexpr int64_t kWiederholPauseMs = 1000;
// Stands for "no failure yet". It has to be tested before the subtraction, since now minus
// INT64_MIN would overflow.
constexpr int64_t kKeinFehlschlag = INT64_MIN;

std::mutex oeffnenSperre;
std::atomic<BusRaum*> abbildung{nullptr};
std::atomic<int64_t> letzterFehlschlag{kKeinFehlschlag};

// Skips the four bytes of seq, so a payload copy can never overwrite the word that guards it.
char* nutzlast(BusKanal& k) { return reinterpret_cast<char*>(&k) + 4; }
const char* nutzlast(const BusKanal& k) { return reinterpret_cast<const char*>(&k) + 4; }

// Sequence arithmetic wraps instead of overflowing.
int32_t plus(int32_t v, uint32_t d) { return static_cast<int32_t>(static_cast<uint32_t>(v) + d); }

// Spins briefly between read attempts to give a writer time to finish, without a system call that
// could block the audio thread.
inline void kurzWarten()
{
    for (int i = 0; i < 32; ++i) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#else
        std::atomic_signal_fence(std::memory_order_seq_cst);
#endif
    }
}

int32_t klemme(int32_t v, int32_t hoch) { return v < 0 ? 0 : (v > hoch ? hoch : v); }

// The sequence lock without stand-alone fences (ThreadSanitizer cannot follow
// those): the payload moves as 32-bit atomic words, stored with release and
// loaded with acquire. A reader that sees any word of a write therefore also
// sees the odd sequence word stored before it, and one that sees the even word
// at a write's end sees all of that write's words. On x86-64 these are plain
// moves; the bytes in shared memory are the same as with a block copy.
void wortePublizieren(int32_t* ziel, const int32_t* quelle, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        __atomic_store_n(ziel + i, quelle[i], __ATOMIC_RELEASE);
}

void worteHolen(int32_t* ziel, const int32_t* quelle, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        ziel[i] = __atomic_load_n(quelle + i, __ATOMIC_ACQUIRE);
}

static_assert(kBusNutzlast % 4 == 0 && alignof(BusKanal) >= 4, "the payload moves in 32-bit words");
static_assert(offsetof(BusKanal, schreibZaehler) == 4, "the write counter is the payload's first word");

} // namespace

int64_t busJetztMs()
{
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                  std::chrono::steady_clock::now().time_since_epoch()).count();
    return static_cast<int64_t>(ns / 1000000);
}

const char* busName()
{
    const char* n = std::getenv("QIVVST_BUS_NAME");
    return (n != nullptr && n[0] != '\0') ? n : kBusStandardName;
}

BusRaum* busAbbilden(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return nullptr;
    int fd = ::shm_open(name, O_CREAT | O_RDWR, 0600);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    // Only a missing or shorter object is resized. One that is already large enough keeps its
    // contents, so joining a running bus does not wipe it.
    if (::fstat(fd, &st) != 0 || st.st_size < kBusGroesse) {
        if (::ftruncate(fd, kBusGroesse) != 0) {
            ::close(fd);
            return nullptr;
        }
    }
    void* p = ::mmap(nullptr, kBusGroesse, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED)
        return nullptr;
    auto* raum = static_cast<BusRaum*>(p);
    if (raum->magie != kBusMagie || raum->groesse != kBusGroesse) {
        // An older layout or a fresh object: start clean, magic last so that a
        // concurrent opener never sees a valid header over stale channels.
        std::memset(static_cast<char*>(p) + 12, 0, kBusGroesse - 12);
        raum->version = kBusVersion;
        raum->groesse = kBusGroesse;
        __atomic_store_n(&raum->magie, kBusMagie, __ATOMIC_RELEASE);
    }
    return raum;
}

void busFreigeben(BusRaum* raum)
{
    // The mapping remembered by busOeffnen is left in place, because busAbrufen goes on handing
    // out that pointer.
    if (raum != nullptr && raum != abbildung.load())
        ::munmap(raum, kBusGroesse);
}

BusRaum* busOeffnen()
{
    if (BusRaum* r = abbildung.load(std::memory_order_acquire))
        return r;
    auto kurzNachFehlschlag = [] {
        int64_t f = letzterFehlschlag.load(std::memory_order_relaxed);
        return f != kKeinFehlschlag && busJetztMs() - f < kWiederholPauseMs;
    };
    // Tested before the mutex so that calls during the pause return without waiting. After a
    // failure at 5000 ms the next attempt is possible from 6000 ms.
    if (kurzNachFehlschlag())
        return nullptr;
    std::lock_guard<std::mutex> l(oeffnenSperre);
    // Both tests are repeated under the lock: another thread may have mapped the bus, or failed
    // to, while this one waited.
    if (BusRaum* r = abbildung.load(std::memory_order_acquire))
        return r;
    if (kurzNachFehlschlag())
        return nullptr;
    BusRaum* r = busAbbilden(busName());
    if (r == nullptr) {
        letzterFehlschlag.store(busJetztMs(), std::memory_order_relaxed);
        return nullptr;
    }
    abbildung.store(r, std::memory_order_release);
    return r;
}

BusRaum* busAbrufen() { return abbildung.load(std::memory_order_acquire); }

// Needs a single writer per channel: seq and the counter are loaded and stored in separate steps,
// so two writers could take the same values. With seq at 6, readers see 7 during the write and 8
// after it.
void busSchreiben(BusKanal& d, const BusKanal& s)
{
    const int32_t v = __atomic_load_n(&d.seq, __ATOMIC_RELAXED);
    __atomic_store_n(&d.seq, plus(v, 1), __ATOMIC_RELAXED);
    auto* ziel = reinterpret_cast<int32_t*>(nutzlast(d));
    const int32_t c = __atomic_load_n(ziel, __ATOMIC_RELAXED);
    // The counter word goes first and with release: whoever sees it sees the odd word.
    __atomic_store_n(ziel, plus(c, 1), __ATOMIC_RELEASE);
    // Word 0 is the counter, already stored from the shared value, so the counter in s is ignored.
    // The remaining 20820 / 4 - 1 = 5204 words follow.
    wortePublizieren(ziel + 1, reinterpret_cast<const int32_t*>(nutzlast(s)) + 1, kBusNutzlast / 4 - 1);
    __atomic_store_n(&d.seq, plus(v, 2), __ATOMIC_RELEASE);
}

bool busLesen(const BusKanal& d, BusKanal& p, int32_t& letzteSeq)
{
    for (int versuch = 0; versuch < 4; ++versuch) {
        if (versuch > 0)
            kurzWarten();
        // The copy counts only if seq is the same even value before and after it: 8 and 8 is
        // accepted, 8 and then 9 or 10 leads to another attempt.
        const int32_t v = __atomic_load_n(&d.seq, __ATOMIC_ACQUIRE);
        if ((static_cast<uint32_t>(v) & 1u) != 0)
            continue;
        worteHolen(reinterpret_cast<int32_t*>(nutzlast(p)), reinterpret_cast<const int32_t*>(nutzlast(d)),
                   kBusNutzlast / 4);
        // Ordered after the acquire loads above.
        if (__atomic_load_n(&d.seq, __ATOMIC_RELAXED) == v) {
            letzteSeq = v;
            return true;
        }
    }
    return false;
}

int32_t busSeq(const BusKanal& d) { return __atomic_load_n(&d.seq, __ATOMIC_ACQUIRE); }

bool busLebendig(const BusKanal& d, int64_t jetztMs)
{
    const int64_t h = __atomic_load_n(&d.herzschlag, __ATOMIC_RELAXED);
    const int32_t n = __atomic_load_n(&d.abschnittAnzahl, __ATOMIC_RELAXED);
    if (h == 0 || n < 0)
        return false;
    // Unsigned difference: garbage heartbeats must not overflow. A heartbeat from
    // far in the future is garbage, not a writer that lives forever.
    const int64_t alter = static_cast<int64_t>(static_cast<uint64_t>(jetztMs) - static_cast<uint64_t>(h));
    // With a heartbeat of 10000 the channel is live at 11499 and dead at 11500; a heartbeat 1500
    // ms or more ahead of now is dead too.
    return alter < kBusLebendMs && alter > -kBusLebendMs;
}

bool busLebendigOffline(const BusKanal& d, int64_t jetztMs, bool warLebendig)
{
    if (busLebendig(d, jetztMs))
        return true;
    if (!warLebendig)
        return false;
    // Only the distance into the future is limited here. A heartbeat of 10000 read at 60000 gives
    // -50000 and stays live; read at 8000 it gives 2000 and is rejected.
    const int64_t h = __atomic_load_n(&d.herzschlag, __ATOMIC_RELAXED);
    const int32_t n = __atomic_load_n(&d.abschnittAnzahl, __ATOMIC_RELAXED);
    // Old is fine offline; cleared, or from the future (garbage), is not.
    return h != 0 && n >= 0 && static_cast<int64_t>(static_cast<uint64_t>(h) - static_cast<uint64_t>(jetztMs)) < kBusLebendMs;
}

float busA4(const BusKanal& k)
{
    const float a = k.a4;
    return (std::isfinite(a) && a > 100.0f) ? a : 440.0f;
}

int busOktave(const BusRaum& raum, int kanal)
{
    if (kanal < 0 || kanal >= kBusKanaele)
        return 0;
    const int o = __atomic_load_n(&raum.oktave[kanal], __ATOMIC_RELAXED);
    return (o >= -3 && o <= 3) ? o : 0;
}

int busAbschnittAnzahl(const BusKanal& k) { return klemme(k.abschnittAnzahl, kBusAbschnitte); }
int busStufen(const BusAbschnitt& a) { return klemme(a.stufen, kBusStufen); }
int busAkkordAnzahl(const BusAbschnitt& a) { return klemme(a.akkordAnzahl, kBusAkkordNoten); }

int busStufenMarke(const BusAbschnitt& a, int k)
{
    const int n = busAkkordAnzahl(a);
    // Markers share the array with the notes. In a chord of more than four notes, slots 4 and up
    // hold notes, so no marker may be read from them.
    if (n < 1 || n > 4 || k < 0 || k >= n)
        return -1;
    // For k = 1 a byte of 0x87 in akkord[5] yields step 7.
    const uint8_t b = a.akkord[4 + k];
    return (b & 0x80u) ? (b & 0x7F) : -1;
}

bool busStaffel(const BusKanal& k, StaffelWort& aus)
{
    StaffelWort w;
    // Copied bytewise because these eight bytes are declared as the double basis.start. The high
    // half of modus must be 1 and the low half is the mode, so 0x12 means mode 2. aus stays
    // untouched on failure.
    std::memcpy(&w, &k.basis, sizeof w);
    const int modus = w.modus & 0x0F;
    if (w.pruef != 0x4B || (w.modus >> 4) != 1 || modus < 1 || modus > 3)
        return false;
    aus = w;
    return true;
}

double busStaffelSchlaege(const BusKanal& k, int ebene, int kettenLaenge, int position)
{
    StaffelWort w;
    if (!busStaffel(k, w))
        return 0.0;
    const int modus = w.modus & 0x0F;
    // Mode 1 looks the delay up by role; the other two spread the single value verzoegerung[0]
    // along the chain.
    if (modus == 1)
        return (ebene >= 0 && ebene < 6) ? w.verzoegerung[ebene] * 0.25 : 0.0;
    const int n = kettenLaenge;
    // A chain of fewer than two has nothing to spread, and n - 1 would be zero as a divisor below.
    if (n < 2)
        return 0.0;
    const int p = position < 0 ? 0 : (position > n - 1 ? n - 1 : position);
    const int q = (modus == 2) ? p : n - 1 - p;
    // Rounds to whole quarter beats. With a delay of 8, four devices and position 1, mode 2 gives
    // 8 / 3, rounded to 3, or 0.75 beats; mode 3 uses q = 2 and gives 5, or 1.25 beats.
    return static_cast<double>(std::lround(q * static_cast<double>(w.verzoegerung[0]) / (n - 1))) * 0.25;
}

BusLeser::BusLeser() { std::memset(static_cast<void*>(puffer), 0, sizeof puffer); }

void BusLeser::vergessen()
{
    gueltig = false;
    // No valid choice equals -1, so the next refresh takes the channel-change path and also clears
    // lebte.
    letzterKanal = -1;
}

bool BusLeser::aktualisiere(const BusRaum* raum, int kanalWahl, int64_t jetztMs, bool offline)
{
    if (raum == nullptr || kanalWahl < 0 || kanalWahl >= kBusKanaele)
        return false;
    // Liveness and copy belong to one channel. Carrying lebte over would let an offline reader
    // accept a stale channel it never saw live.
    if (kanalWahl != letzterKanal) {
        letzterKanal = kanalWahl;
        gueltig = false;
        lebte = false;
    }
    const BusKanal& d = raum->kanal[kanalWahl];
    lebte = offline ? busLebendigOffline(d, jetztMs, lebte) : busLebendig(d, jetztMs);
    // gueltig is kept, so a channel that comes back with an unchanged seq is served from the
    // existing copy.
    if (!lebte)
        return false;
    if (!gueltig || busSeq(d) != letzteSeq) {
        const int frei = 1 - aktiv;
        int32_t l = letzteSeq;
        // Switches buffers only after a complete read. On failure letzteSeq stays as it was, so
        // the next call normally tries again while kanal() still shows the previous copy.
        if (busLesen(d, puffer[frei], l)) {
            aktiv = frei;
            letzteSeq = l;
            gueltig = true;
        }
    }
    return gueltig;
}

} // namespace qivvst
