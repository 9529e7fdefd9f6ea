// The saved state: little-endian int32 fields after the 'QIVC' magic. This
// build writes and reads the song, the main parameters, the loop and the
// Scale Override; the extension blocks after them are skipped when absent.
#include "MaestrelProcessor.h"

#include <algorithm>
#include <cstring>

namespace qivvst {

namespace {

constexpr int32_t kMagic = ('Q' << 24) | ('I' << 16) | ('V' << 8) | 'C';
constexpr int32_t kVersion = 3;
constexpr size_t kMaxSongsText = 400000;

struct Schreiber {
    juce::MemoryBlock& mb;
    void i32(int32_t v)
    {
        uint8_t b[4] = { (uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24) };
        mb.append(b, 4);
    }
    void f32(float f)
    {
        int32_t v;
        std::memcpy(&v, &f, 4);
        i32(v);
    }
    void text(const juce::String& s)
    {
        const char* u = s.toRawUTF8();
        mb.append(u, std::strlen(u) + 1);
    }
};

// Reading past the end yields 0; rest() tells what is left.
struct Leser {
    const uint8_t* d;
    size_t n, pos = 0;
    size_t rest() const { return pos < n ? n - pos : 0; }
    int32_t i32()
    {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k, ++pos)
            if (pos < n) v |= (uint32_t)d[pos] << (8 * k);
        return (int32_t)v;
    }
    float f32()
    {
        const int32_t v = i32();
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    juce::String text(size_t maxZeichen)
    {
        const size_t anfang = pos;
        while (pos < n && d[pos] != 0) ++pos;
        auto s = juce::String::fromUTF8((const char*)d + anfang, (int)(pos - anfang));
        if (pos < n) ++pos; // the NUL
        if ((size_t)s.length() > maxZeichen) s = s.substring(0, (int)maxZeichen);
        return s;
    }
};

} // namespace

void MaestrelProcessor::getStateInformation(juce::MemoryBlock& mb)
{
    Schreiber s { mb };
    s.i32(kMagic);
    s.i32(kVersion);
    for (int p : { pChannel, pRoot, pScale, pA4, pChords }) s.f32(params[(size_t)p]->getValue());
    s.i32(0); // MTS switch
    const auto song = abschnitte();
    s.i32((int32_t)song.size());
    for (const auto& a : song) {
        s.i32(a.startTakt);
        s.i32(a.grundton);
        s.i32(a.skala);
        s.i32(a.stufe);
        s.i32(a.akkordTyp);
    }
    s.i32(100); // editor size
    juce::String songs;
    {
        const juce::SpinLock::ScopedLockType sl(uiSperre);
        songs = songsText;
    }
    s.text(songs);
    for (int p : { pMidiCh, pOctave, pLoop, pLoopStart, pLoopEnd, pScaleOverride }) s.i32(rund(p));
}

void MaestrelProcessor::setStateInformation(const void* data, int size)
{
    if (data == nullptr || size < 8) return;
    Leser l { (const uint8_t*)data, (size_t)size };
    if (l.i32() != kMagic) return;
    const int32_t version = l.i32();
    if (version < 1 || version > kVersion) return;

    for (int p : { pChannel, pRoot, pScale, pA4, pChords }) {
        const float v = l.f32();
        // A non-finite or out-of-range value must not reach the parameter.
        params[(size_t)p]->setValue(std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f);
    }
    l.i32(); // MTS switch
    std::vector<Abschn> song;
    const int n = std::clamp(l.i32(), 0, kMaxAbschnitte);
    for (int k = 0; k < n && l.rest() > 0; ++k) {
        Abschn a;
        a.startTakt = l.i32();
        a.grundton = l.i32();
        a.skala = l.i32();
        a.stufe = l.i32();
        a.akkordTyp = l.i32();
        song.push_back(a);
    }
    setzeAbschnitte(std::move(song));

    if (version >= 2 && l.rest() > 0) l.i32(); // editor size
    int oktave = 0;
    if (version == 3) {
        if (l.rest() > 0) {
            auto t = l.text(kMaxSongsText);
            const juce::SpinLock::ScopedLockType sl(uiSperre);
            songsText.swapWith(t);
        }
        if (l.rest() > 0) {
            const int32_t ch = l.i32();
            if (ch >= 0 && ch <= 15) setzeWert(pMidiCh, (float)ch);
        }
        if (l.rest() > 0) oktave = std::clamp(l.i32(), -3, 3);
    }
    setzeWert(pOctave, (float)oktave);
    bool loop = false;
    int start = 1, ende = 4, override = 0;
    if (version == 3) {
        if (l.rest() > 0) loop = l.i32() != 0;
        if (l.rest() > 0) start = std::clamp(l.i32(), 1, 999);
        if (l.rest() > 0) ende = std::clamp(l.i32(), 1, 999);
        if (l.rest() > 0) override = std::clamp(l.i32(), 0, 409);
    }
    setzeWert(pLoop, loop ? 1.0f : 0.0f);
    setzeWert(pLoopStart, (float)start);
    setzeWert(pLoopEnd, (float)ende);
    setzeWert(pScaleOverride, (float)override);
    resetWunsch.store(true);
    ++uiRevision;
}

} // namespace qivvst
