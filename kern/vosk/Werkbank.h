// A fixed arena for the text front end, so that rebuilding the lyrics on the
// audio thread allocates nothing. While a Werkbank is active on a thread, the
// front end's strings and lists take their memory from it; without one (or
// once it is full) they use the heap as usual.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace qivtarn::voslaute {

class Werkbank {
public:
    explicit Werkbank(std::size_t bytes) : speicher(new unsigned char[bytes]), groesse(bytes) {}

    void* hole(std::size_t n, std::size_t ausrichtung)
    {
        const std::size_t anfang = (belegt + ausrichtung - 1) / ausrichtung * ausrichtung;
        if (anfang > groesse || n > groesse - anfang) {
            ++ueberlaeufe;
            return nullptr;
        }
        belegt = anfang + n;
        if (belegt > spitze) spitze = belegt;
        return speicher.get() + anfang;
    }
    bool enthaelt(const void* p) const
    {
        const auto* b = static_cast<const unsigned char*>(p);
        return b >= speicher.get() && b < speicher.get() + groesse;
    }
    void leere() { belegt = 0; }

    std::size_t spitze = 0;      // most bytes ever in use
    std::size_t ueberlaeufe = 0; // requests that went to the heap

    // The arena of this thread, null when none is active.
    static Werkbank*& aktuell()
    {
        thread_local Werkbank* w = nullptr;
        return w;
    }

private:
    std::unique_ptr<unsigned char[]> speicher;
    std::size_t groesse;
    std::size_t belegt = 0;
};

// Makes a Werkbank the thread's arena for its lifetime and empties it after.
// Everything the front end allocated in it must be gone by then.
class WerkbankBereich {
public:
    explicit WerkbankBereich(Werkbank* w) : vorher(Werkbank::aktuell()), werkbank(w)
    {
        Werkbank::aktuell() = w;
    }
    ~WerkbankBereich()
    {
        Werkbank::aktuell() = vorher;
        if (werkbank) werkbank->leere();
    }
    WerkbankBereich(const WerkbankBereich&) = delete;
    WerkbankBereich& operator=(const WerkbankBereich&) = delete;

private:
    Werkbank* vorher;
    Werkbank* werkbank;
};

template <class T>
struct FrontAlloc {
    using value_type = T;
    FrontAlloc() = default;
    template <class U>
    FrontAlloc(const FrontAlloc<U>&) {}

    T* allocate(std::size_t n)
    {
        if (Werkbank* w = Werkbank::aktuell())
            if (void* p = w->hole(n * sizeof(T), alignof(T))) return static_cast<T*>(p);
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t)
    {
        Werkbank* w = Werkbank::aktuell();
        if (w && w->enthaelt(p)) return; // freed with the arena
        ::operator delete(p);
    }
    template <class U>
    bool operator==(const FrontAlloc<U>&) const { return true; }
    template <class U>
    bool operator!=(const FrontAlloc<U>&) const { return false; }
};

using Text32 = std::basic_string<char32_t, std::char_traits<char32_t>, FrontAlloc<char32_t>>;
using Text8 = std::basic_string<char, std::char_traits<char>, FrontAlloc<char>>;
template <class T>
using Liste = std::vector<T, FrontAlloc<T>>;

} // namespace qivtarn::voslaute
