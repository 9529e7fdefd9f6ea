// Shared building blocks of the engines that wrap a generated per-sample
// kernel: parameter and preset rows, the ordered event queue, the block loop
// with flush-to-zero, the first-tick guard, the smoothing constant, and
// sleeping when nothing sounds.
#pragma once

#include "QivTarn.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#define QIV_GENKERN_SSE 1
#endif

namespace qivtarn::gen {

// Kinds of a parameter row.
enum : int32_t { Stetig = 0, Ganzzahl = 1, Auswahl = 2 };

// A parameter row: the shared head, then kind and choice names. The head
// comes first so that a row pointer is also a ParamInfo pointer.
struct ParamZeile {
    ParamInfo kopf;
    int32_t art;
    const char* const* wahl; // null-terminated, only for Auswahl
};

// A factory preset row: the plain values of a fixed prefix of the table. It is
// the very record preset(i) hands out, so one constant table serves both.
using PresetZeile = PresetInfo;

// One-pole smoothing coefficient of a 240-sample (5 ms) time constant.
constexpr double kGlatt5ms = 0.004157998154890041;

inline double glaette(double& s, double ziel, double c) { return s += (ziel - s) * c; }

// A kernel fills its coefficients on its first tick; its flag member stays
// below 0.5 until then. True exactly once.
inline bool ersterTick(double& merker)
{
    if (merker >= 0.5) return false;
    merker = 1;
    return true;
}

// Plain value clamped into the row's range (min when below, else min(v, max)).
inline float klemmeZeile(const ParamZeile& z, float v)
{
    if (v < z.kopf.min) return z.kopf.min;
    return v < z.kopf.max ? v : z.kopf.max;
}

inline int suchParam(const ParamZeile* tab, int n, const char* id)
{
    if (id == nullptr) return -1;
    for (int i = 0; i < n; ++i)
        if (std::strcmp(tab[i].kopf.id, id) == 0) return i;
    return -1;
}

// The record handed out by preset(i): a pointer into a constant table of
// records, valid on every thread for the program's life; null outside.
inline const PresetInfo* presetSatz(const PresetInfo* saetze, int anzahl, int i)
{
    return (i >= 0 && i < anzahl) ? &saetze[i] : nullptr;
}

inline const char* presetNameAus(const PresetZeile* tab, int anzahl, int i)
{
    return (i >= 0 && i < anzahl && tab[i].name != nullptr) ? tab[i].name : "";
}

// Writes a preset's values into a parameter store; non-finite values in a
// table would otherwise reach the kernel, so they are skipped.
inline void wendePresetAn(const ParamZeile* tab, int nParam, const PresetZeile* presets, int nPresets,
                          int i, int werte, float* speicher)
{
    if (i < 0 || i >= nPresets) return;
    const int n = werte < nParam ? werte : nParam;
    for (int k = 0; k < n; ++k) {
        const float v = presets[i].werte[k];
        if (std::isfinite(v)) speicher[k] = klemmeZeile(tab[k], v);
    }
}

// Stores a parameter value: out-of-table indices and non-finite values are
// ignored (a NaN would stay in the kernel's smoothers for good).
inline bool setzeInSpeicher(const ParamZeile* tab, int nParam, float* speicher, int i, float v)
{
    if (i < 0 || i >= nParam || !std::isfinite(v)) return false;
    speicher[i] = klemmeZeile(tab[i], v);
    return true;
}

// Events queued between two blocks, ordered by offset; equal offsets keep
// their arrival order. Full means the event is dropped.
template <int Kapazitaet = 512>
class Schlange {
public:
    struct Eintrag {
        int32_t versatz;
        Note n;
    };

    bool einreihen(const Note& n, int versatz)
    {
        if (anzahl >= Kapazitaet) return false;
        int i = anzahl++;
        while (i > 0 && eintraege[i - 1].versatz > versatz) {
            eintraege[i] = eintraege[i - 1];
            --i;
        }
        eintraege[i] = Eintrag{versatz, n};
        return true;
    }

    // Hands every not yet delivered entry whose offset is at most s to f.
    template <class F>
    void faellige(int s, F&& f)
    {
        while (naechster < anzahl && eintraege[naechster].versatz <= s) f(eintraege[naechster++].n);
    }

    // Delivers whatever is left and empties the queue.
    template <class F>
    void rest(F&& f)
    {
        while (naechster < anzahl) f(eintraege[naechster++].n);
        leeren();
    }

    void leeren() { anzahl = naechster = 0; }
    int groesse() const { return anzahl; }
    // Offset of the next entry not yet delivered; INT32_MAX when none is left.
    int32_t naechsterVersatz() const { return naechster < anzahl ? eintraege[naechster].versatz : INT32_MAX; }

private:
    Eintrag eintraege[Kapazitaet];
    int32_t anzahl = 0;
    int32_t naechster = 0;
};

// Switches flush-to-zero and denormals-are-zero on for its lifetime and
// restores the previous control state on every exit, exceptions included.
class FtzSchutz {
public:
    FtzSchutz()
    {
#ifdef QIV_GENKERN_SSE
        alt = _mm_getcsr();
        _mm_setcsr(alt | 0x8040u);
#elif defined(__aarch64__)
        asm volatile("mrs %0, fpcr" : "=r"(alt));
        asm volatile("msr fpcr, %0" ::"r"(alt | (uint64_t(1) << 24)));
#endif
    }
    ~FtzSchutz()
    {
#ifdef QIV_GENKERN_SSE
        _mm_setcsr(alt);
#elif defined(__aarch64__)
        asm volatile("msr fpcr, %0" ::"r"(alt));
#endif
    }
    FtzSchutz(const FtzSchutz&) = delete;
    FtzSchutz& operator=(const FtzSchutz&) = delete;

    // The current control word, for tests that check it is restored.
    static uint64_t zustand()
    {
#ifdef QIV_GENKERN_SSE
        return _mm_getcsr();
#elif defined(__aarch64__)
        uint64_t w;
        asm volatile("mrs %0, fpcr" : "=r"(w));
        return w;
#else
        return 0;
#endif
    }

private:
#ifdef QIV_GENKERN_SSE
    unsigned int alt = 0;
#else
    uint64_t alt = 0;
#endif
};

// The block loop every engine shares: block work, then per sample the due
// events, the control work and one kernel frame; leftover events are applied
// at the end. `frame(s)` returns a pointer to the kernel's output array.
template <class Q, class Ereignis, class ProSample, class Frame>
void rechneBlock(Q& schlange, float* L, float* R, int n, Ereignis&& ereignis, ProSample&& proSample,
                 Frame&& frame)
{
    for (int s = 0; s < n; ++s) {
        schlange.faellige(s, ereignis);
        proSample(s);
        const double* o = frame(s);
        L[s] = float(o[0]);
        R[s] = float(o[1]);
    }
    schlange.rest(ereignis);
}

// The block loop for a kernel whose stage after the voices runs in spans of
// up to `Spanne` samples: per sample the due events, the control work and
// the voices into slot i of the span (`stimmen(i)`), then at each span's end
// `mische(start, count)` renders the stage after them.
template <int Spanne, class Q, class Ereignis, class ProSample, class Stimmen, class Mische>
void rechneBlockInSpannen(Q& schlange, int n, Ereignis&& ereignis, ProSample&& proSample, Stimmen&& stimmen,
                          Mische&& mische)
{
    for (int a = 0; a < n; a += Spanne) {
        const int m = n - a < Spanne ? n - a : Spanne;
        for (int i = 0; i < m; ++i) {
            schlange.faellige(a + i, ereignis);
            proSample(a + i);
            stimmen(i);
        }
        mische(a, m);
    }
    schlange.rest(ereignis);
}

// ---- Sleeping when nothing sounds
//
// A kernel sleeps in two layers. Its effects stages after the voices watch
// what they write into their memory (delay lines, filter states); once
// nothing at or above kSchlafSchwelle was written for as long as the stage
// remembers, the stage clears its memory to exact zero and is skipped until a
// voice sounds or an input changes. Its output while asleep is exactly what
// the cleared stage would give, within the threshold of what it would have
// given. When besides that every voice's envelope has ended and the inputs
// stayed the same, the whole block is silence: the kernel advances only what
// runs free (LFO and modulation phases, control counters) in `ruhe(n)`, so
// that the next note starts exactly where it would have.
//
// A kernel taking part provides `bool kannRuhen() const` and `void ruhe(int n)`.

// -140 dBFS: far below anything audible, and below the 24-bit floor.
constexpr double kSchlafSchwelle = 1e-7;

// Watches a stage's writes: `melde` each value written during a sample, then
// `schritt` once; true once the whole span passed without a value at or
// above the threshold (a NaN counts as loud).
class StilleWaechter {
public:
    explicit StilleWaechter(int32_t spanne = 1) : spanne_(spanne) {}
    void melde(double x) { laut_ |= !(std::fabs(x) < kSchlafSchwelle); }
    bool schritt()
    {
        if (laut_)
            leise_ = 0;
        else
            leise_ = leise_ < spanne_ ? leise_ + 1 : leise_;
        laut_ = false;
        return leise_ >= spanne_;
    }
    void zurueck()
    {
        leise_ = 0;
        laut_ = false;
    }
    int32_t spanne() const { return spanne_; }

private:
    int32_t spanne_;
    int32_t leise_ = 0;
    bool laut_ = false;
};

// True when a one-pole smoother `s += (ziel - s) * c` has come to rest: one
// more step leaves it as it is. Call it from code built like the kernel's
// tick (same instruction set, under its flush-to-zero), so that the step is
// rounded, or fused, as there; towards zero a smoother rests where its step
// flushes away.
inline bool glaettungRuht(double s, double ziel, double c)
{
    double t = s;
    glaette(t, ziel, c);
    return t == s;
}

// The block of a sleeping kernel: nothing queued and the kernel can rest, so
// only its free-running parts advance and the block is exact silence.
template <class Q, class K>
bool ruheBlock(Q& schlange, K& kern, float* L, float* R, int n)
{
    if (schlange.groesse() != 0 || !kern.kannRuhen()) return false;
    kern.ruhe(n);
    if (n > 0) {
        std::memset(L, 0, sizeof(float) * size_t(n));
        std::memset(R, 0, sizeof(float) * size_t(n));
    }
    return true;
}

} // namespace qivtarn::gen
