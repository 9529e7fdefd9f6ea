// Arbitrary page arguments into every native: nothing may crash, and the
// answers that carry state stay valid JSON. The input is decoded as tagged
// values (numbers of any bit pattern, texts, nested lists).
#include "MaestrelProcessor.h"
#include "MaestrelWebEditor.h"
#include "WebAnsicht.h"

#include <cstdint>
#include <cstring>
#include <memory>

using namespace qivvst;

namespace {

// Turns one fuzz input into a call on one native function. The first byte selects the function and
// the second the number of arguments; wert decodes the rest, drawing its bytes through a shared
// Leser that moves pointer and remainder together. Processor and natives live across inputs, so
// state left by one input is still there for the next.
struct Leser {
    const uint8_t* p;
    size_t rest;
    uint8_t byte() { if (rest == 0) return 0; --rest; return *p++; }
    template <typename T> T roh()
    {
        T t {};
        // A tail shorter than T fills just the leading bytes; the others stay zero from the
        // initialiser.
        const size_t n = std::min(sizeof(T), rest);
        std::memcpy(&t, p, n);
        p += n;
        rest -= n;
        return t;
    }
};

juce::var wert(Leser& l, int tiefe)
{
    // A tag byte of 9 gives 9 % 7 = 2, a key name. Once the input is used up, byte() returns 0, so
    // the value is the integer 0.
    switch (l.byte() % 7) {
    case 0: return l.roh<int32_t>();
    case 1: return l.roh<double>();
    case 2: {
        static const char* const keys[] = { "kanal", "root", "skala", "a4", "akk", "midi", "okt", "loop", "ovr",
                                            "loopRange", "tn_op", "tn_start", "tn_takte", "tn_wdh", "tn_grad",
                                            "tn_moll", "mos_size", "dia_limit", "stagger", "tn_x", "x" };
        return keys[l.byte() % (sizeof(keys) / sizeof(keys[0]))];
    }
    case 3: {
        // min takes rest by reference, so the comparison sees it after byte() has already taken
        // the length byte off.
        const size_t n = std::min<size_t>(l.byte(), l.rest);
        juce::String s = juce::String::fromUTF8((const char*)l.p, (int)n);
        l.p += n;
        l.rest -= n;
        return s;
    }
    case 4: {
        juce::Array<juce::var> a;
        const int n = l.byte() % 80;
        // Lists nest at most four deep below the argument; deeper ones stay empty.
        for (int i = 0; i < n && l.rest > 0 && tiefe < 4; ++i) a.add(wert(l, tiefe + 1));
        return a;
    }
    case 5: return (l.byte() & 1) != 0;
    default: return {};
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse)
{
    // Kept for the whole run and never torn down: libFuzzer exits from inside.
    static auto* init = new juce::ScopedJuceInitialiser_GUI();
    static auto* proc = new MaestrelProcessor();
    static auto& n = *new maestrelseite::Natives(*proc);
    (void)init;
    Leser l { daten, groesse };
    const int wahl = l.byte() % 8;
    juce::Array<juce::var> a;
    const int anzahl = l.byte() % 4;
    for (int i = 0; i < anzahl; ++i) a.add(wert(l, 0));
    juce::var antwort;
    switch (wahl) {
    case 0: antwort = n.set(a); break;
    case 1: antwort = n.sections(a); break;
    case 2: antwort = n.songs(a); break;
    case 3: antwort = n.size(a); break;
    case 4: antwort = n.mts(a); break;
    case 5: antwort = n.get(a); break;
    case 6: antwort = n.poll(a); break;
    // The fixed key makes sure that arbitrary values often reach the word editing.
    default: antwort = n.set(juce::Array<juce::var>{ juce::var("tn_op"), a.isEmpty() ? juce::var() : a[0] }); break;
    }
    // The trap turns a malformed answer into a crash that libFuzzer reports.
    if (wahl == 1 || wahl == 5 || wahl == 6)
        if (!juce::JSON::parse(qivweb::entschaerfeZahlen(antwort.toString())).isObject()) __builtin_trap();
    return 0;
}
