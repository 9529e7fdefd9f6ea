/*
 * Turns an array of gesture values into text and back, and passes whole arrays between threads
 * through two sequence-counted slots. bringe fills the incoming slot and then raises einNr; hole
 * copies that slot on the audio thread and notes the number in geholt; veroeffentliche fills the
 * outgoing slot and then passes geholt on as angewandt. text compares einNr with angewandt to
 * choose the slot to read, so an arrival counts as applied once veroeffentliche has run after the
 * hole that took it.
 */
#include "TriskGeste.h"

#include <charconv>
#include <cmath>
#include <thread>

namespace qivtarn::trisk {
namespace {

bool leer(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A base-10 integer with leading blanks and a sign; false without a digit.
bool leseGanz(const char*& p, const char* ende, long long& wert)
{
    const char* q = p;
    while (q < ende && leer(*q)) ++q;
    bool minus = false;
    if (q < ende && (*q == '+' || *q == '-')) minus = *q++ == '-';
    if (q >= ende || *q < '0' || *q > '9') return false;
    long long w = 0;
    while (q < ende && *q >= '0' && *q <= '9') {
        // Further digits are consumed but dropped, so w stays below 10000000000000 and cannot
        // overflow; such an index is still out of range for textZuGeste.
        if (w < 1000000000000LL) w = w * 10 + (*q - '0');
        ++q;
    }
    wert = minus ? -w : w;
    p = q;
    return true;
}

// A float with leading blanks and a sign, independent of the locale; an
// out-of-range number is read and reported as infinite.
bool leseZahl(const char*& p, const char* ende, float& wert)
{
    const char* q = p;
    while (q < ende && leer(*q)) ++q;
    bool minus = false;
    if (q < ende && *q == '+') ++q;
    else if (q < ende && *q == '-') {
        minus = true;
        ++q;
    }
    // from_chars accepts a minus of its own, so without this test "+-5" would pass as a number.
    if (q < ende && (*q == '+' || *q == '-')) return false;
    float w = 0;
    const auto r = std::from_chars(q, ende, w, std::chars_format::general);
    if (r.ec == std::errc::invalid_argument) return false;
    if (r.ec == std::errc::result_out_of_range) w = INFINITY;
    wert = minus ? -w : w;
    p = r.ptr;
    return true;
}

} // namespace

std::string gesteZuText(const float* werte)
{
    std::string t;
    char puffer[64];
    for (int i = 0; i < trgen::kGesteWerte; ++i) {
        const float v = werte[i];
        if (v == 0 || !std::isfinite(v)) continue;
        char* e = std::to_chars(puffer, puffer + 20, i).ptr;
        *e++ = ':';
        // Six significant digits, so 0.123456789 becomes 0.123457 and a round trip is not
        // bit-exact.
        e = std::to_chars(e, puffer + 60, double(v), std::chars_format::general, 6).ptr;
        *e++ = ';';
        t.append(puffer, e);
    }
    return t;
}

void textZuGeste(const std::string& text, float* werte)
{
    for (int i = 0; i < trgen::kGesteWerte; ++i) werte[i] = 0;
    const char* p = text.data();
    const char* ende = p + text.size();
    while (p < ende) {
        long long index = 0;
        float wert = 0;
        if (!leseGanz(p, ende, index) || p >= ende || *p != ':') return;
        ++p;
        if (!leseZahl(p, ende, wert)) return;
        // A repeated index overwrites the earlier value.
        if (index >= 0 && index < trgen::kGesteWerte && std::isfinite(wert)) werte[index] = wert;
        // The value is already stored here, so a last entry without its semicolon still counts.
        if (p >= ende || *p != ';') return;
        ++p;
    }
}

void GesteTausch::bringe(const float* werte)
{
    std::lock_guard<std::mutex> sperre(schreiber);
    const uint32_t s = einSeq.load(std::memory_order_relaxed);
    einSeq.store(s + 1, std::memory_order_relaxed);
    // The odd count must be visible before any new value, or a reader could accept a half-written
    // slot.
    std::atomic_thread_fence(std::memory_order_release);
    for (int i = 0; i < trgen::kGesteWerte; ++i) ein[i].store(werte[i], std::memory_order_relaxed);
    einSeq.store(s + 2, std::memory_order_release);
    einNr.fetch_add(1, std::memory_order_acq_rel);
}

std::string GesteTausch::text() const
{
    // Holding the writers' lock keeps ein still, so the first branch needs no sequence check.
    std::lock_guard<std::mutex> sperre(schreiber);
    float w[trgen::kGesteWerte];
    if (einNr.load(std::memory_order_acquire) != angewandt.load(std::memory_order_acquire)) {
        // a text not yet taken by the audio thread: it is what the gesture becomes
        for (int i = 0; i < trgen::kGesteWerte; ++i) w[i] = ein[i].load(std::memory_order_relaxed);
        return gesteZuText(w);
    }
    for (;;) {
        const uint32_t s1 = ausSeq.load(std::memory_order_acquire);
        if ((s1 & 1u) == 0) {
            for (int i = 0; i < trgen::kGesteWerte; ++i) w[i] = aus[i].load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (ausSeq.load(std::memory_order_relaxed) == s1) break;
        }
        std::this_thread::yield();
    }
    return gesteZuText(w);
}

bool GesteTausch::hole(float* werte)
{
    // The number is read before the values: if a newer text lands in between, it is at worst taken
    // twice, not missed.
    const uint32_t nr = einNr.load(std::memory_order_acquire);
    if (nr == geholt) return false;
    const uint32_t s1 = einSeq.load(std::memory_order_acquire);
    if (s1 & 1u) return false;
    float w[trgen::kGesteWerte];
    for (int i = 0; i < trgen::kGesteWerte; ++i) w[i] = ein[i].load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    // geholt and werte are untouched on this exit, so the next call tries again.
    if (einSeq.load(std::memory_order_relaxed) != s1) return false;
    for (int i = 0; i < trgen::kGesteWerte; ++i) werte[i] = w[i];
    geholt = nr;
    return true;
}

void GesteTausch::veroeffentliche(const float* werte)
{
    const uint32_t s = ausSeq.load(std::memory_order_relaxed);
    ausSeq.store(s + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    for (int i = 0; i < trgen::kGesteWerte; ++i) aus[i].store(werte[i], std::memory_order_relaxed);
    ausSeq.store(s + 2, std::memory_order_release);
    // Stored after the slot is complete, so a text() that sees matching numbers finds the applied
    // gesture in aus.
    angewandt.store(geholt, std::memory_order_release);
}

} // namespace qivtarn::trisk
