// Raskel engine: parameters, pattern, state text, page commands, display text
// and the input notes.
#include "Raskel.h"

#include "JsonText.h"
#include "MusterBasis.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qivraskel {

namespace {

int klemme(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Each value is clamped before it is narrowed to uint8_t. A gate of 300 becomes 180 here, whereas
// a bare cast would wrap it to 44.
Step klemmeStep(int k, int v, int g)
{
    return Step{uint8_t(klemme(k, 0, 14)), uint8_t(klemme(v, 1, 127)), uint8_t(klemme(g, 15, 180))};
}

// Appends with snprintf and never runs past the buffer.
struct Schreiber {
    char* p;
    // Size of the borrowed buffer, including the terminating zero; n below counts characters
    // without it and so stays at groesse - 1 or less.
    size_t groesse;
    size_t n = 0;
    // The format attribute counts the hidden this pointer as argument 1, so the format string is 2
    // and the values start at 3.
    void operator()(const char* fmt, ...) __attribute__((format(printf, 2, 3)))
    {
        // Keeps groesse - n from wrapping around as an unsigned value, which also covers a buffer
        // of size zero.
        if (n >= groesse)
            return;
        va_list a;
        va_start(a, fmt);
        int w = std::vsnprintf(p + n, groesse - n, fmt, a);
        va_end(a);
        // vsnprintf returns the length it wanted to write, not what fitted. With groesse 512, n
        // 500 and w 20 the text was cut, so n is pinned to 511, the place of the terminator. A
        // negative result leaves n alone.
        if (w > 0)
            n = (n + size_t(w) < groesse) ? n + size_t(w) : groesse - 1;
    }
};

} // namespace

RaskelKern::RaskelKern()
{
    for (int i = 0; i < kAnzahlParam; ++i)
        werte[i].store(kParams[i].start);
    for (int s = 0; s < 6; ++s) {
        anzAmp[s].store(0.f);
        anzFret[s].store(-1);
    }
    const PresetZeile& p = kPresets[0];
    for (int i = 0; i < kAnzahlParam; ++i)
        werte[i].store(p.werte[i]);
    // No musterLock is needed in the constructor, as no other thread can hold the object yet.
    std::memcpy(muster, p.muster, sizeof muster);
    std::memcpy(musterKopie, p.muster, sizeof musterKopie);
}

const qivtarn::ParamInfo& RaskelKern::paramInfo(int i) { return kParams[klemme(i, 0, kAnzahlParam - 1)]; }

// Bit i of the mask marks parameter i as whole-numbered: 0x1740F sets bits 0 to 3, 10, 12 to 14
// and 16. The range test comes first because shifting by 32 or more is undefined.
bool RaskelKern::istGanz(int i) { return i >= 0 && i < kAnzahlParam && ((kGanzMaske >> i) & 1u) != 0; }

void RaskelKern::setzeParam(int i, float v)
{
    if (i < 0 || i >= kAnzahlParam)
        return;
    const qivtarn::ParamInfo& z = kParams[i];
    if (!(v >= z.min))
        v = z.min; // also catches NaN
    if (v > z.max)
        v = z.max;
    // Rounds to the nearest whole number, away from zero on both sides: 2.7 gives 3, -1.6 gives
    // -2. The addend is the float just below a half, so that a value just under 0.5 is not lifted
    // to 1.
    if (istGanz(i))
        v = float(int(v + (v < 0.f ? -0.49999997f : 0.49999997f)));
    // The exchange yields the old value in the same step, so that setting pOut again to the mode
    // it already has disturbs nothing.
    const float alt = werte[i].exchange(v);
    if (i == pOut) {
        const int a = int(alt + 0.5f), b = int(v + 0.5f);
        if (a != b) {
            // The strings sounding now were started on the old mode's channels:
            // the next block first stops them there.
            (void)a;
            ausstehendN = 0;
            for (int k = 0; k < 6; ++k) {
                if (gesendetNote[k] >= 0) {
                    // The note-off uses the channel recorded when the note was sent, not one
                    // derived from the new mode: channel 2 gives status 0x82.
                    ausstehendStatus[ausstehendN] = 0x80 | gesendetKanal[k];
                    ausstehendNote[ausstehendN] = gesendetNote[k];
                    ++ausstehendN;
                    gesendetNote[k] = -1;
                }
                saiten[k].note = -1;
                saiten[k].ende = 0;
                saiten[k].snap = 0.0;
            }
            // Events still in the plan were made for the old mode, so they are dropped instead of
            // being sent under the new one.
            planN = 0;
            rangeGesendet = false;
        }
    }
}

float RaskelKern::leseParamRoh(int i) const { return (i >= 0 && i < kAnzahlParam) ? werte[i].load() : 0.f; }

// Values go in directly, without the clamping and rounding of setzeParam, so the table must
// already hold values in range, and whole ones where istGanz says so. An unknown index changes
// nothing.
void RaskelKern::ladePreset(int i)
{
    if (i < 0 || i >= kAnzahlPresets)
        return;
    const PresetZeile& p = kPresets[i];
    for (int k = 0; k < kAnzahlParam; ++k)
        werte[k].store(p.werte[k]);
    std::lock_guard<std::mutex> l(musterLock);
    std::memcpy(muster, p.muster, sizeof muster);
}

void RaskelKern::setzeAbtastrate(double r)
{
    // NaN fails both comparisons, so it keeps the previous rate like any other rejected value.
    if (r > 8000.0 && r < 384000.0)
        rate = r;
}

// Resets the playing state and the held notes; parameters, pattern and latched chord survive.
void RaskelKern::leeren()
{
    planN = 0;
    ausstehendN = 0;
    // Filling with 0xFF bytes sets each int to -1.
    std::memset(letzteGriffToene, 0xFF, sizeof letzteGriffToene);
    griffGesehen = false;
    rangeGesendet = false;
    for (Saite& s : saiten) {
        s.note = -1;
        s.ende = 0;
        s.snap = 0.0;
        s.fein = 0.0;
        s.bend = 8192;
    }
    letzterSchritt = kKeinSchritt;
    letzterTakt = -1;
    for (int k = 0; k < 6; ++k)
        gesendetNote[k] = -1;
    hatErwartung = false;
    letzterAbschnitt = -99;
    audPos = 0.0;
    std::memset(gehalten, 0, sizeof gehalten);
    gehaltenAnzahl = 0;
    anzStep.store(-1, std::memory_order_release);
    for (int s = 0; s < 6; ++s)
        anzAmp[s].store(0.f);
    if (hub.ctx && hub.leeren)
        hub.leeren(hub.ctx);
    modLoslassen();
}

void RaskelKern::setzeTransport(bool spielt, double t, double pos, double bpt)
{
    playing = spielt;
    tempo = t < 20.0 ? 20.0 : (t > 300.0 ? 300.0 : t);
    // NaN slips through both comparisons of the clamp above and is the one value unequal to
    // itself. This test needs IEEE rules and would vanish under fast-math options.
    if (!(tempo == tempo))
        tempo = 120.0;
    position = pos;
    taktSchlaege = bpt < 1.0 ? 1.0 : (bpt > 16.0 ? 16.0 : bpt);
    if (!(taktSchlaege == taktSchlaege))
        taktSchlaege = 4.0;
}

void RaskelKern::midiEin(int64_t, int status, int d1, int d2)
{
    const int art = status & 0xF0;
    const int note = d1 & 0x7F;
    // A note-on with velocity 0 is a note-off in MIDI and falls through to the next branch.
    if (art == 0x90 && d2 > 0) {
        // The first key after all were released starts a new latched chord. Hold and release C, E,
        // G and the latch keeps all three; a following D clears it and leaves one note.
        if (gehaltenAnzahl == 0) {
            std::memset(latch, 0, sizeof latch);
            latchAnzahl = 0;
        }
        // A repeated note-on for a held key only updates its velocity; counting it twice would
        // keep gehaltenAnzahl above zero after the release.
        if (gehalten[note] == 0)
            ++gehaltenAnzahl;
        gehalten[note] = uint8_t(d2 & 0x7F);
        latch[note] = uint8_t(d2 & 0x7F);
        // Recounted from the table, since the note may already be in the latch.
        latchAnzahl = 0;
        for (int k = 0; k < 128; ++k)
            latchAnzahl += latch[k] != 0;
    } else if (art == 0x80 || art == 0x90) {
        if (gehalten[note] != 0) {
            gehalten[note] = 0;
            if (gehaltenAnzahl > 0)
                --gehaltenAnzahl;
        }
    } else if (art == 0xB0 && (d1 == 120 || d1 == 123)) {
        // Controllers 120 (all sound off) and 123 (all notes off) release the held keys but leave
        // the latch.
        std::memset(gehalten, 0, sizeof gehalten);
        gehaltenAnzahl = 0;
    }
}

Step RaskelKern::schritt(int i) const
{
    std::lock_guard<std::mutex> l(musterLock);
    return muster[klemme(i, 0, kSchritte - 1)];
}

std::string RaskelKern::zustand() const
{
    // Ample room: 16 steps of at most 11 characters, 15 commas, the 6-character header and ";B="
    // with one digit make 201.
    char buf[512];
    Schreiber s{buf, sizeof buf};
    s("RSKL1;");
    {
        std::lock_guard<std::mutex> l(musterLock);
        for (int i = 0; i < kSchritte; ++i)
            s("%s%d:%d:%d", i ? "," : "", muster[i].kind, muster[i].velocity, muster[i].gate);
    }
    // Channel 0 is left out of the text; setzeZustand reads a missing entry as 0.
    const int k = kanal.load();
    if (k != 0)
        s(";B=%d", k);
    return std::string(buf, s.n);
}

void RaskelKern::setzeZustand(const std::string& text)
{
    // Text without the header is ignored as a whole, leaving both pattern and channel as they
    // were.
    if (text.size() < 6 || text.compare(0, 6, "RSKL1;") != 0)
        return;
    const char* p = text.c_str() + 6;
    {
        std::lock_guard<std::mutex> l(musterLock);
        // p turns null after the last comma, so a short list leaves the remaining steps unchanged.
        // An entry that does not parse keeps its old step, and reading goes on at the next comma.
        for (int i = 0; i < kSchritte && p; ++i) {
            int k, v, g;
            if (std::sscanf(p, "%d:%d:%d", &k, &v, &g) == 3)
                muster[i] = klemmeStep(k, v, g);
            p = std::strchr(p, ',');
            if (p)
                ++p;
        }
    }
    const char* b = std::strstr(text.c_str(), ";B=");
    if (b && b[3] != '\0')
        kanal.store(klemme(std::atoi(b + 3), 0, 3));
    else
        kanal.store(0);
}

void RaskelKern::extra(const std::string& key, const std::string& wert)
{
    if (key == "step") {
        int i, k, v, g;
        char rest;
        // The count is tested before i is used, because sscanf sets i only on a match. A bad index
        // drops the command, while kind, velocity and gate are clamped.
        if (std::sscanf(wert.c_str(), "%d:%d:%d:%d%c", &i, &k, &v, &g, &rest) >= 4 && i >= 0 && i < kSchritte) {
            std::lock_guard<std::mutex> l(musterLock);
            muster[i] = klemmeStep(k, v, g);
        }
    } else if (key == "audition") {
        aud.store(wert == "1");
    } else if (key == "clear") {
        std::lock_guard<std::mutex> l(musterLock);
        muster[0] = Step{1, 100, 120};
        for (int i = 1; i < kSchritte; ++i)
            muster[i] = Step{0, 100, 120};
    } else if (key == "raskel_bus") {
        // Only the channel is stored here; the audio thread's next refresh
        // applies it, and the mapping is opened on this (editor) thread.
        kanal.store(klemme(std::atoi(wert.c_str()), 0, 3));
        busOeffner();
    }
}

void RaskelKern::setzeAnzeigeGriff(const char* name)
{
    std::unique_lock<std::mutex> l(anzeigeLock, std::try_to_lock);
    if (!l.owns_lock())
        return;
    // Longer names are cut to 15 characters; passing the name through "%s" keeps a percent sign in
    // it from being read as a format.
    std::snprintf(akkordName, sizeof akkordName, "%s", name);
}

void RaskelKern::setzeLinkText(const char* text)
{
    // Audio thread: a busy display lock skips this update; the next check sets it.
    std::unique_lock<std::mutex> l(anzeigeLock, std::try_to_lock);
    if (!l.owns_lock())
        return;
    std::snprintf(linkText, sizeof linkText, "%s", text);
}

std::string RaskelKern::anzeigeJson() const
{
    // Pattern and texts are copied under their locks and formatted afterwards, so the locks are
    // held briefly. That matters for anzeigeLock, since the display setters skip their update when
    // they find it taken.
    Step pat[kSchritte];
    {
        std::lock_guard<std::mutex> l(musterLock);
        std::memcpy(pat, muster, sizeof pat);
    }
    char akk[16], link[48];
    {
        std::lock_guard<std::mutex> l(anzeigeLock);
        std::memcpy(akk, akkordName, sizeof akk);
        std::memcpy(link, linkText, sizeof link);
    }
    char buf[2048];
    Schreiber s{buf, sizeof buf};
    // While this is 0, the bus root, octave and chord fields below are sent as empty or 0,
    // whatever their last values.
    const int mstl = anzMstl.load(std::memory_order_acquire);
    const int root = anzBusRoot.load(std::memory_order_acquire);
    s("{\"step\":%d,\"bar\":%d,\"barNum\":%d,\"aud\":%d,\"mstl\":%d,\"mstlSec\":%d,\"mstlSecN\":%d,",
      anzStep.load(std::memory_order_acquire), anzBar.load(std::memory_order_acquire),
      anzBarNum.load(std::memory_order_acquire), aud.load() ? 1 : 0, mstl, anzSec.load(std::memory_order_acquire),
      anzSecN.load(std::memory_order_acquire));
    s("\"chord\":\"%s\",\"link\":\"%s\",\"busRoot\":\"%s\",\"busOct\":%d,\"busChord\":%d,",
      qivtarn::jsonText(akk).c_str(), qivtarn::jsonText(link).c_str(),
      (mstl && root >= 0 && root < 12) ? kNoteNamen[root] : "", mstl ? anzBusOct.load() : 0,
      mstl ? anzBusChord.load() : 0);
    muster::Schreiber amp; // a dot whatever the host's locale
    for (int k = 0; k < 6; ++k)
        (k ? amp.text(",") : amp).fest(double(anzAmp[k].load()), 3);
    s("\"amp\":[%s],\"frets\":[", amp.fertig().c_str());
    for (int k = 0; k < 6; ++k)
        s("%s%d", k ? "," : "", anzFret[k].load());
    s("],\"pat\":[");
    // The limit reserves room for the ending: an entry begun at 2015 takes at most 14 characters,
    // and the closing brackets still fit in 2048.
    for (int i = 0; i < kSchritte && s.n < 2016; ++i)
        s("%s[%d,%d,%d]", i ? "," : "", pat[i].kind, pat[i].velocity, pat[i].gate);
    s("]}");
    return std::string(buf, s.n);
}

} // namespace qivraskel
