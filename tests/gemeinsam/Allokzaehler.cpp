/*
 * Counts heap requests on threads whose arming depth in `faden` is above zero. Requests reach
 * zaehleAnlage and zaehleFreigabe either from the sanitizer's hooks or from replacements of
 * malloc, free and operator new that hand the real work to glibc. Both helpers feed two sets of
 * counters: the thread's own, which a Zaehlung reads as differences from its start, and
 * process-wide atomics behind the free functions. The replacements count before they call the
 * allocator, so a request that glibc then refuses is counted too.
 */
#include "Allokzaehler.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QIV_ZAEHLER_HAKEN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QIV_ZAEHLER_HAKEN 1
#endif
#endif

namespace {

// Per-thread state must need no allocation of its own, so it is plain data in
// the executable's static TLS block.
struct Faden {
    // A nesting depth, not a flag: an inner scharf and ab pair takes it from 1 to 2 and back while
    // counting goes on.
    int scharf;
    std::size_t anz, frei, erste;
};
// With initial-exec an access is a fixed offset from the thread pointer. A dynamic model may call
// malloc on a thread's first access and so re-enter the counter.
thread_local Faden faden __attribute__((tls_model("initial-exec")));

std::atomic<std::size_t> gAnz{0}, gFrei{0}, gBytes{0}, gErste{0};

inline void zaehleAnlage(std::size_t n) noexcept {
    if (faden.scharf <= 0)
        return;
    ++faden.anz;
    // 0 stands for no size yet, so a zero-byte request is stored as 1: a first malloc(0) gives anz
    // 1 and erste 1 but adds 0 to gBytes.
    if (faden.erste == 0)
        faden.erste = n == 0 ? 1 : n;
    gAnz.fetch_add(1, std::memory_order_relaxed);
    gBytes.fetch_add(n, std::memory_order_relaxed);
    std::size_t null = 0;
    // The swap succeeds only while gErste is 0, so of several armed threads the first to arrive
    // sets the size.
    gErste.compare_exchange_strong(null, n == 0 ? 1 : n, std::memory_order_relaxed);
}

// A free counts by the thread that makes it, even if the block was allocated before arming or on
// another thread.
inline void zaehleFreigabe(const volatile void* p) noexcept {
    if (p == nullptr || faden.scharf <= 0)
        return;
    ++faden.frei;
    gFrei.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

#ifdef QIV_ZAEHLER_HAKEN

// The sanitizer runtimes own malloc and operator new; they call these hooks.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*));
namespace {
void hakenAnlage(const volatile void*, std::size_t n) { zaehleAnlage(n); }
void hakenFreigabe(const volatile void* p) { zaehleFreigabe(p); }
// The hooks are installed as a side effect of this initialiser, so they see nothing allocated
// before it runs.
const bool hakenGesetzt = __sanitizer_install_malloc_and_free_hooks(hakenAnlage, hakenFreigabe) != 0;
}  // namespace

#else

// glibc lets a program replace malloc and friends; its own internal calls then
// come here too. The real allocator stays glibc's, reached by its __libc_ names.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
void* __libc_memalign(std::size_t, std::size_t);
void* __libc_valloc(std::size_t);
void* __libc_pvalloc(std::size_t);

void* malloc(std::size_t n) {
    zaehleAnlage(n);
    return __libc_malloc(n);
}
void* calloc(std::size_t a, std::size_t b) {
    zaehleAnlage(a * b);
    return __libc_calloc(a, b);
}
// With a block and n > 0 this is one allocation of n bytes and no free, whether the block moves or
// grows in place. realloc(p, 0) releases the block in glibc and counts as a free only.
void* realloc(void* p, std::size_t n) {
    if (p != nullptr && n == 0)
        zaehleFreigabe(p);
    else
        zaehleAnlage(n);
    return __libc_realloc(p, n);
}
void* reallocarray(void* p, std::size_t a, std::size_t b) {
    std::size_t n;
    if (__builtin_mul_overflow(a, b, &n)) {
        errno = ENOMEM;
        return nullptr;
    }
    // The realloc above does the counting; counting here too would double it.
    return realloc(p, n);
}
void free(void* p) {
    zaehleFreigabe(p);
    __libc_free(p);
}
void* memalign(std::size_t a, std::size_t n) {
    zaehleAnlage(n);
    return __libc_memalign(a, n);
}
void* aligned_alloc(std::size_t a, std::size_t n) {
    zaehleAnlage(n);
    return __libc_memalign(a, n);
}
int posix_memalign(void** aus, std::size_t a, std::size_t n) {
    // A power of two shares no bit with its predecessor: 64 & 63 is 0, while 48 & 47 is 32 and
    // gives EINVAL. Errors leave *aus untouched.
    if (a < sizeof(void*) || (a & (a - 1)) != 0)
        return EINVAL;
    zaehleAnlage(n);
    void* p = __libc_memalign(a, n);
    if (p == nullptr)
        return ENOMEM;
    *aus = p;
    return 0;
}
void* valloc(std::size_t n) {
    zaehleAnlage(n);
    return __libc_valloc(n);
}
void* pvalloc(std::size_t n) {
    zaehleAnlage(n);
    return __libc_pvalloc(n);
}
}  // extern "C"

namespace {
// Common body of the operator new forms; ausrichtung 0 asks for the default alignment. It calls
// glibc directly instead of the malloc above so that one new counts once, and it counts outside
// the loop so that retries add nothing.
void* neu(std::size_t n, std::size_t ausrichtung, bool werfen) {
    if (n == 0)
        n = 1;
    zaehleAnlage(n);
    for (;;) {
        void* p = ausrichtung > alignof(std::max_align_t) ? __libc_memalign(ausrichtung, n) : __libc_malloc(n);
        if (p != nullptr)
            return p;
        std::new_handler h = std::get_new_handler();
        if (h == nullptr) {
            if (werfen)
                throw std::bad_alloc();
            return nullptr;
        }
        // The handler may free memory or install another handler, so each round fetches it afresh.
        h();
    }
}
void weg(void* p) noexcept {
    zaehleFreigabe(p);
    __libc_free(p);
}
}  // namespace

void* operator new(std::size_t n) { return neu(n, 0, true); }
void* operator new[](std::size_t n) { return neu(n, 0, true); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return neu(n, 0, false); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return neu(n, 0, false); }
void* operator new(std::size_t n, std::align_val_t a) { return neu(n, static_cast<std::size_t>(a), true); }
void* operator new[](std::size_t n, std::align_val_t a) { return neu(n, static_cast<std::size_t>(a), true); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return neu(n, static_cast<std::size_t>(a), false);
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return neu(n, static_cast<std::size_t>(a), false);
}
// Size and alignment can be ignored in these forms, since __libc_free takes blocks from both
// __libc_malloc and __libc_memalign.
void operator delete(void* p) noexcept { weg(p); }
void operator delete[](void* p) noexcept { weg(p); }
void operator delete(void* p, std::size_t) noexcept { weg(p); }
void operator delete[](void* p, std::size_t) noexcept { weg(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { weg(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { weg(p); }
void operator delete(void* p, std::align_val_t) noexcept { weg(p); }
void operator delete[](void* p, std::align_val_t) noexcept { weg(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { weg(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { weg(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { weg(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { weg(p); }

#endif

namespace qiv::allokzaehler {

namespace {
// Read the thread's counters afresh: calls to malloc may have been inlined
// next to the read, and the compiler assumes they leave user memory alone.
std::size_t lies(const std::size_t& x) noexcept { return *static_cast<const volatile std::size_t*>(&x); }
}  // namespace

void scharf() noexcept { ++faden.scharf; }
void ab() noexcept { --faden.scharf; }

std::size_t anzahl() noexcept { return gAnz.load(std::memory_order_relaxed); }
std::size_t freigaben() noexcept { return gFrei.load(std::memory_order_relaxed); }
std::size_t bytes() noexcept { return gBytes.load(std::memory_order_relaxed); }
std::size_t ersteGroesse() noexcept { return gErste.load(std::memory_order_relaxed); }

// The counters are cleared one after another, so call this while no armed thread is allocating.
void zuruecksetzen() noexcept {
    gAnz.store(0, std::memory_order_relaxed);
    gFrei.store(0, std::memory_order_relaxed);
    gBytes.store(0, std::memory_order_relaxed);
    gErste.store(0, std::memory_order_relaxed);
}

bool wirkt() noexcept {
    static const bool ja = [] {
        const std::size_t vorher = faden.anz, frei = faden.frei;
        ++faden.scharf;
        // volatile keeps the compiler from removing the pair.
        void* volatile p = std::malloc(24);
        std::free(p);
        // The compiler may assume malloc leaves our counters alone.
        asm volatile("" ::: "memory");
        --faden.scharf;
        const bool gesehen = faden.anz > vorher;
        // The probe leaves no trace in anyone's count.
        gAnz.fetch_sub(faden.anz - vorher, std::memory_order_relaxed);
        gFrei.fetch_sub(faden.frei - frei, std::memory_order_relaxed);
        // If the thread's count went from 7 to 8, one allocation and 24 bytes are taken back; if
        // nothing was seen, the differences are 0.
        gBytes.fetch_sub(24 * (faden.anz - vorher), std::memory_order_relaxed);
        faden.anz = vorher;
        faden.frei = frei;
        return gesehen;
    }();
    return ja;
}

// The baselines are read before arming. erste is kept per thread, so constructing another Zaehlung
// there starts it again.
Zaehlung::Zaehlung() noexcept : anfangAnz(faden.anz), anfangFrei(faden.frei) {
    faden.erste = 0;
    scharf();
}

Zaehlung::~Zaehlung() { ab(); }

std::size_t Zaehlung::anzahl() const noexcept { return lies(faden.anz) - anfangAnz; }
std::size_t Zaehlung::freigaben() const noexcept { return lies(faden.frei) - anfangFrei; }
std::size_t Zaehlung::ersteGroesse() const noexcept { return lies(faden.erste); }

// The numbers are copied before any text is built. The depth is set to 0 because a single ab under
// nested arming would leave it above zero and count these strings. It is restored before
// returning, so the caller's release of the text can count as a free.
std::string Zaehlung::bericht() const {
    const std::size_t a = anzahl(), f = freigaben(), e = ersteGroesse();
    const int war = faden.scharf;
    faden.scharf = 0;
    std::string s = std::to_string(a) + " allocation(s) on the armed thread, the first of " + std::to_string(e) +
                    " bytes; " + std::to_string(f) + " free(s)";
    faden.scharf = war;
    return s;
}

}  // namespace qiv::allokzaehler
