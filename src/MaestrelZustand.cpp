// The saved state: little-endian int32 fields after the 'QIVC' magic. Every
// part added after the first version is read only when enough bytes remain,
// so older and truncated blocks restore with defaults for what they lack.
#include "MaestrelProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qivvst {

namespace {

// The first character lands in the top byte: 'QIVC' is 0x51495643, which i32 then writes low byte
// first as "CVIQ". Going through uint8_t keeps a negative char from spreading its sign bits over
// the others.
constexpr int32_t vierZeichen(char a, char b, char c, char d)
{
    return (int32_t)(((uint32_t)(uint8_t)a << 24) | ((uint32_t)(uint8_t)b << 16) | ((uint32_t)(uint8_t)c << 8)
                     | (uint32_t)(uint8_t)d);
}
constexpr int32_t kMagic = vierZeichen('Q', 'I', 'V', 'C');
constexpr int32_t kDiaMagic = vierZeichen('D', 'I', 'A', '1');
// Higher versions are refused on load. The later parts are read under version == 3, so those tests
// have to be widened when this number rises.
constexpr int32_t kVersion = 3;
constexpr size_t kMaxSongsText = 400000;
// Bytes of the later parts: MOS 7 fields, diamond tag and ints, stagger 8 fields.
constexpr size_t kMosBlock = 7 * 4, kDiaBlock = 4 + 4 * (size_t)diamant::kAnzahlInts, kStaffelBlock = 8 * 4;

struct Schreiber {
    juce::MemoryBlock& mb;
    void i32(int32_t v)
    {
        // Shifting instead of copying memory fixes the byte order on any machine: 258 becomes 02
        // 01 00 00.
        const uint32_t u = (uint32_t)v;
        uint8_t b[4] = { (uint8_t)u, (uint8_t)(u >> 8), (uint8_t)(u >> 16), (uint8_t)(u >> 24) };
        mb.append(b, 4);
    }
    void f32(float f)
    {
        int32_t v;
        std::memcpy(&v, &f, 4);
        i32(v);
    }
    // The extra byte is the terminating NUL, by which Leser::text finds the end.
    void text(const char* u) { mb.append(u, std::strlen(u) + 1); }
};

// An int32 that is not wholly in the data reads as 0 and ends the data, so a
// cut block never yields a value made of a few stray bytes.
struct Leser {
    const uint8_t* d;
    size_t n, pos = 0;
    // Yields 0 at or past the end, where the unsigned subtraction could otherwise wrap to a huge
    // count.
    size_t rest() const { return pos < n ? n - pos : 0; }
    bool hatInt() const { return rest() >= 4; }
    int32_t i32()
    {
        if (!hatInt()) {
            pos = n;
            return 0;
        }
        const uint32_t v = (uint32_t)d[pos] | ((uint32_t)d[pos + 1] << 8) | ((uint32_t)d[pos + 2] << 16)
                           | ((uint32_t)d[pos + 3] << 24);
        pos += 4;
        return (int32_t)v;
    }
    float f32()
    {
        const int32_t v = i32();
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    // Without a NUL the text runs to the end of the data, leaving nothing for later fields.
    std::string text()
    {
        const size_t anfang = pos;
        while (pos < n && d[pos] != 0) ++pos;
        std::string s((const char*)d + anfang, pos - anfang);
        if (pos < n) ++pos; // the NUL
        return s;
    }
};

// Damaged UTF-8 would make the string reader run past its bytes: such bytes become '?'.
juce::String alsText(std::string roh)
{
    // One broken sequence costs every non-ASCII character of the text: each byte from 0x80 up
    // becomes its own '?', intact characters included.
    if (!juce::CharPointer_UTF8::isValidString(roh.c_str(), (int)roh.size()))
        for (auto& c : roh)
            if ((uint8_t)c >= 0x80) c = '?';
    return juce::String::fromUTF8(roh.c_str(), (int)roh.size());
}

} // namespace

// The order of these writes is the format; setStateInformation reads the same fields in the same
// order, without names or offsets.
void MaestrelProcessor::getStateInformation(juce::MemoryBlock& mb)
{
    Schreiber s { mb };
    s.i32(kMagic);
    s.i32(kVersion);
    // These five are stored in 0..1 form, unlike the plain values further down. Root A, index 9 of
    // 0..11, is saved as 9 / 11, so changing the number of choices would shift what old states
    // restore.
    for (int p : { pChannel, pRoot, pScale, pA4, pChords }) s.f32(params[(size_t)p]->getValue());
    s.i32(mtsAn() ? 1 : 0);
    const auto song = abschnitte();
    s.i32((int32_t)song.size());
    // Five int32 make 20 bytes per section, the amount the loader asks for before reading one.
    for (const auto& a : song) {
        s.i32(a.startTakt);
        s.i32(a.grundton);
        s.i32(a.skala);
        s.i32(a.stufe);
        s.i32(a.akkordTyp);
    }
    s.i32(editorGroesse());
    juce::String songs;
    {
        // Holds the lock only for the copy; the writing happens outside it.
        const juce::SpinLock::ScopedLockType sl(uiSperre);
        songs = songsText;
    }
    s.text(songs.toRawUTF8());
    for (int p : { pMidiCh, pOctave, pLoop, pLoopStart, pLoopEnd, pScaleOverride }) s.i32(rund(p));

    s.i32(wert(pMosOn) >= 0.5f ? 1 : 0);
    s.f32(wert(pMosGen));
    s.f32(wert(pMosBend));
    s.i32(rund(pMosSize));
    s.i32(rund(pMosMode));
    s.f32(wert(pMosPeriod));
    s.f32(wert(pMosGlide));

    int32_t dia[diamant::kAnzahlInts] = {};
    diamant::inInts(diaZustand(), dia);
    s.i32(kDiaMagic);
    for (int32_t v : dia) s.i32(v);

    auto tn = tonnetz();
    // The on/off state comes from the host parameter and replaces the flag held in the program.
    tn.an = wert(pTn) >= 0.5f;
    s.text(tarntn::zustand(tn).c_str());

    s.f32(wert(pStagger));
    s.i32(rund(pStaggerOrd));
    for (int p : { pStaggerBass, pStaggerHarm, pStaggerMel, pStaggerRhy, pStaggerTex, pStaggerFx }) s.f32(wert(p));
}

void MaestrelProcessor::setStateInformation(const void* data, int size)
{
    // Eight bytes hold just the magic and the version. Both are checked before anything is
    // changed, so a foreign block leaves the processor as it was.
    if (data == nullptr || size < 8) return;
    Leser l { (const uint8_t*)data, (size_t)size };
    if (l.i32() != kMagic) return;
    const int32_t version = l.i32();
    if (version < 1 || version > kVersion) return;

    // A value missing from a cut block keeps the parameter as it is.
    for (int p : { pChannel, pRoot, pScale, pA4, pChords }) {
        if (!l.hatInt()) break;
        const float v = l.f32();
        // Already in 0..1 form, so no conversion is needed, and setValue does not notify the host
        // as setzeWert does. The finite test comes first because a clamp lets NaN through.
        params[(size_t)p]->setValue(std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f);
    }
    // If the data ended earlier, this reads 0 and so does the count below: MTS goes off and the
    // song becomes empty.
    setzeMts(l.i32() != 0);
    std::vector<Abschn> song;
    const int n = std::clamp(l.i32(), 0, kMaxAbschnitte);
    for (int k = 0; k < n && l.rest() >= 20; ++k) {
        Abschn a;
        a.startTakt = l.i32();
        a.grundton = l.i32();
        a.skala = l.i32();
        a.stufe = l.i32();
        a.akkordTyp = l.i32();
        song.push_back(a);
    }
    // Limits and order are applied in there, so raw values can be passed on as read.
    setzeAbschnitte(std::move(song));

    if (version >= 2 && l.hatInt()) setzeEditorGroesse(l.i32());
    int oktave = 0;
    if (version == 3) {
        if (l.rest() > 0) {
            auto t = alsText(l.text());
            if ((size_t)t.length() > kMaxSongsText) t = t.substring(0, (int)kMaxSongsText);
            // Only swaps under the lock; the old text is freed with t, after the lock is released.
            const juce::SpinLock::ScopedLockType sl(uiSperre);
            songsText.swapWith(t);
        }
        if (l.hatInt()) {
            const int32_t ch = l.i32();
            // A channel out of range leaves the parameter alone, whereas a bad octave below is
            // clamped.
            if (ch >= 0 && ch <= 15) setzeWert(pMidiCh, (float)ch);
        }
        if (l.hatInt()) oktave = std::clamp(l.i32(), -3, 3);
    }
    setzeWert(pOctave, (float)oktave);
    bool loop = false;
    // The constructor's defaults: states of version 1 and 2 reset the loop and override instead of
    // keeping the current ones.
    int start = 1, ende = 4, override = 0;
    if (version == 3) {
        if (l.hatInt()) loop = l.i32() != 0;
        if (l.hatInt()) start = std::clamp(l.i32(), 1, 999);
        if (l.hatInt()) ende = std::clamp(l.i32(), 1, 999);
        if (l.hatInt()) override = std::clamp(l.i32(), 0, 409);
    }
    setzeWert(pLoop, loop ? 1.0f : 0.0f);
    setzeWert(pLoopStart, (float)start);
    setzeWert(pLoopEnd, (float)ende);
    setzeWert(pScaleOverride, (float)override);
    resetWunsch.store(true);

    if (version == 3) {
        // A non-finite float (a damaged block) restores the parameter's default.
        auto fliess = [this](int p, float v, float lo, float hi) {
            if (!std::isfinite(v)) v = params[(size_t)p]->convertFrom0to1(params[(size_t)p]->getDefaultValue());
            setzeWert(p, std::clamp(v, lo, hi));
        };
        if (l.rest() >= kMosBlock) {
            setzeWert(pMosOn, l.i32() != 0 ? 1.0f : 0.0f);
            fliess(pMosGen, l.f32(), 100.0f, 1100.0f);
            fliess(pMosBend, l.f32(), -25.0f, 25.0f);
            setzeWert(pMosSize, (float)std::clamp(l.i32(), 2, 72));
            setzeWert(pMosMode, (float)std::clamp(l.i32(), 0, 71));
            fliess(pMosPeriod, l.f32(), 600.0f, 2400.0f);
            fliess(pMosGlide, l.f32(), 0.0f, 2000.0f);
        }
        if (l.rest() >= kDiaBlock) {
            const int32_t magie = l.i32();
            int32_t ints[diamant::kAnzahlInts];
            // All the integers are consumed before the tag is judged, so the reader stands at the
            // Tonnetz text even when this part is rejected.
            for (auto& v : ints) v = l.i32();
            diamant::Zustand z;
            if (magie == kDiaMagic && diamant::ausInts(ints, diamant::kAnzahlInts, z)) {
                setzeWert(pDiaOn, z.an ? 1.0f : 0.0f);
                static constexpr int32_t limits[] = { 5, 7, 9, 11 };
                // Turns the limit back into its choice index, 9 into 2; an unlisted limit leaves
                // the parameter untouched.
                for (int i = 0; i < 4; ++i)
                    if (z.limit == limits[i]) setzeWert(pDiaLimit, (float)i);
                setzeWert(pDiaAxis, z.utonal ? 1.0f : 0.0f);
                setzeWert(pDiaRow, (float)z.zeile);
                setzeWert(pDiaCol, (float)z.spalte);
                setzeWert(pDiaSpan, (float)std::clamp(z.spanne, 0, 2));
                setzeWert(pDiaVoicing, (float)std::clamp(z.lage, 0, 2));
                static constexpr int32_t takte[] = { 0, 1, 2, 4, 8 };
                // Same mapping for bars: 4 becomes index 3, and 0 becomes index 0, "Song".
                for (int i = 0; i < 5; ++i)
                    if (z.takte == takte[i]) setzeWert(pDiaBars, (float)i);
                // The path has no host parameter, so it is handed over separately.
                setzeDiamantPfad(z.pfad, z.pfadAnzahl);
            }
        }
        if (l.rest() >= 4) {
            const std::string text = l.text();
            tarntn::Programm p;
            // The parsed program is taken over only if the whole call succeeds; otherwise the
            // current one stays.
            if (tarntn::setzeZustand(text, p)) setzeTonnetz(p);
        }
        if (l.rest() >= kStaffelBlock) {
            // NaN would pass through std::clamp unchanged, so it is turned into 0 first.
            auto nullWennKaputt = [](float v) { return std::isfinite(v) ? v : 0.0f; };
            setzeWert(pStagger, std::clamp(nullWennKaputt(l.f32()), 0.0f, 16.0f));
            setzeWert(pStaggerOrd, (float)std::clamp(l.i32(), 0, 4));
            for (int p : { pStaggerBass, pStaggerHarm, pStaggerMel, pStaggerRhy, pStaggerTex, pStaggerFx })
                setzeWert(p, std::clamp(nullWennKaputt(l.f32()), 0.0f, 1.0f));
        }
    }
    // setzeAbschnitte raised the revision before the later parts were restored, so a page that
    // polled in between needs this second step to notice them.
    ++uiRevision;
}

} // namespace qivvst
