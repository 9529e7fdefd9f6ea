// Mockel's published copy of the memory: written by the audio thread at the
// end of a block when the memory changed, read by the state text and the
// display under the sequence counter.
#include "Mockel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

namespace mockel {

namespace {

uint64_t packe(const Note& n)
{
    // Going through uint16_t first stops a negative symbol or gap from spreading its sign bits
    // over the neighbouring fields. Symbol 2, gap 3, length 4, velocity 5 become 0x20003000405.
    // One word per note means one atomic store covers the whole note.
    return (uint64_t(uint16_t(n.symbol)) << 40) | (uint64_t(uint16_t(n.gap)) << 24) |
           (uint64_t(uint16_t(n.length)) << 8) | uint64_t(n.velocity);
}

// Reverses packe: each narrowing cast drops the fields above it, and the int16_t step brings the
// sign back, so 0xFFFF reads as -1.
Note entpacke(uint64_t w)
{
    return Note { int16_t(uint16_t(w >> 40)), int16_t(uint16_t(w >> 24)), int16_t(uint16_t(w >> 8)),
                  uint8_t(w) };
}

} // namespace

// Writer half of a sequence lock. The counter is loaded and stored in separate steps, so only one
// thread may call this.
void MockelKern::veroeffentlichen(bool geaendert)
{
    if (!geaendert) return;
    const uint32_t s = pubSeq.load(std::memory_order_relaxed);
    // An odd counter marks a write in progress; the fence keeps the data stores below from being
    // seen ahead of it. Starting at 6, the counter is 7 during the copy and 8 afterwards.
    pubSeq.store(s + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    const int32_t n = std::clamp(modell.anzahl, 0, Modell::kMax);
    const Orakel& o = modell.orakel;
    for (int32_t i = 0; i < n; ++i) {
        pubNoten[i].store(packe(modell.noten[i + 1]), std::memory_order_relaxed);
        // Model notes count from 1, published ones from 0. Notes the oracle has not reached use
        // its entry 0: with o.n at 3, the fourth note gets k = 0.
        const int32_t k = i + 1 <= o.n ? i + 1 : 0;
        pubOrakel[i].store(uint32_t(uint16_t(o.sfx[k])) | (uint32_t(uint16_t(o.lrs[k])) << 16),
                           std::memory_order_relaxed);
    }
    pubAnzahl.store(n, std::memory_order_relaxed);
    pubTr.store(o.used, std::memory_order_relaxed);
    pubVersion.store(modell.version, std::memory_order_relaxed);
    letzteVersion = modell.version;
    // The release store makes everything written above visible to a reader that loads this even
    // value.
    pubSeq.store(s + 2, std::memory_order_release);
}

// Reader half: on false the outputs may mix two states and must be discarded. The arrays need room
// for Modell::kMax entries; orakel may be null when only notes are wanted.
bool MockelKern::liesSnapshot(int32_t& n, uint64_t* noten, uint32_t* orakel, int32_t& tr) const
{
    const uint32_t s0 = pubSeq.load(std::memory_order_acquire);
    if (s0 & 1u) return false;
    n = std::clamp(pubAnzahl.load(std::memory_order_relaxed), 0, Modell::kMax);
    tr = pubTr.load(std::memory_order_relaxed);
    for (int32_t i = 0; i < n; ++i) {
        noten[i] = pubNoten[i].load(std::memory_order_relaxed);
        if (orakel != nullptr) orakel[i] = pubOrakel[i].load(std::memory_order_relaxed);
    }
    // Keeps the data loads ahead of the second counter read; otherwise a write that began during
    // the copy could go unnoticed.
    std::atomic_thread_fence(std::memory_order_acquire);
    return pubSeq.load(std::memory_order_relaxed) == s0;
}

std::string MockelKern::zustand() const
{
    Note kopie[Modell::kMax];
    int32_t n = 0;
    // A restored memory still waiting in the slot wins over the published one, so saving right
    // after a load returns what was loaded.
    if (slotZustand.load(std::memory_order_acquire) == 2) {
        n = slotAnzahl;
        std::copy(slotNoten, slotNoten + n, kopie);
    } else {
        // Only a checked copy is ever written out: the writer finishes within
        // one block, so after a few quick tries this waits for it.
        uint64_t worte[Modell::kMax];
        int32_t tr = 0;
        for (int versuch = 0; !liesSnapshot(n, worte, nullptr, tr); ++versuch)
            if (versuch >= 7) std::this_thread::yield();
        for (int32_t i = 0; i < n; ++i) kopie[i] = entpacke(worte[i]);
    }
    std::string text(kZustandTag);
    char puffer[16];
    // Three digits and a semicolon, then 12 digits per note: setzeZustand checks the total length
    // against exactly this layout.
    std::snprintf(puffer, sizeof puffer, "%03x;", unsigned(n));
    text += puffer;
    for (int32_t i = 0; i < n; ++i) {
        const Note& x = kopie[i];
        // The symbol is shifted by 128 to fit two unsigned digits, so -3 is written as 7d. Values
        // outside -128 to 127 are clamped.
        std::snprintf(puffer, sizeof puffer, "%02x%04x%04x%02x", unsigned(std::clamp<int>(x.symbol, -128, 127) + 128),
                      unsigned(uint16_t(x.gap)), unsigned(uint16_t(x.length)), unsigned(x.velocity));
        text += puffer;
    }
    return text;
}

// The note lists are rebuilt only when the version changes; the rest is read fresh on each call.
// The cached text and its version are changed without a lock, so calls must not overlap.
std::string MockelKern::anzeigeJson() const
{
    // Read before the snapshot: if a newer memory arrives in between, the text is filed under the
    // older version and the next call rebuilds it.
    const uint32_t version = pubVersion.load(std::memory_order_acquire);
    if (!anzHat || version != anzVersion) {
        uint64_t noten[Modell::kMax];
        uint32_t orakel[Modell::kMax];
        int32_t n = 0, tr = 0;
        // Unlike zustand, this gives up after eight tries and shows the previous text; anzVersion
        // stays unchanged, so the next call tries again.
        for (int versuch = 0; versuch < 8; ++versuch) {
            if (!liesSnapshot(n, noten, orakel, tr)) continue;
            muster::Schreiber m;
            m.text("\"n\":").ganz(n).text(",\"tr\":").ganz(tr);
            const auto liste = [&](const char* key, auto wert) {
                m.text(",\"").text(key).text("\":[");
                for (int32_t i = 0; i < n; ++i) {
                    if (i > 0) m.text(",");
                    wert(i);
                }
                m.text("]");
            };
            liste("s", [&](int32_t i) { m.ganz(int16_t(uint16_t(noten[i] >> 40))); });
            liste("d", [&](int32_t i) { m.vorzeichenlos(uint16_t(noten[i] >> 24)); });
            liste("e", [&](int32_t i) { m.vorzeichenlos(uint16_t(noten[i] >> 8)); });
            liste("v", [&](int32_t i) { m.vorzeichenlos(uint8_t(noten[i])); });
            // The low half of the word is sfx and the high half lrs, both cast back to signed.
            liste("l", [&](int32_t i) { m.ganz(int16_t(uint16_t(orakel[i]))); });
            liste("c", [&](int32_t i) { m.ganz(int16_t(uint16_t(orakel[i] >> 16))); });
            anzModell = m.fertig();
            anzVersion = version;
            anzHat = true;
            break;
        }
    }
    const auto gerundet = [&](int i) { return int(std::lround(wert(i))); };
    muster::Schreiber s;
    s.text("{\"play\":").ganz(rahmen.transport.kopieSpielt.load(std::memory_order_acquire));
    s.text(",\"pos\":").fest(rahmen.transport.kopiePos.load(std::memory_order_relaxed), 4);
    s.text(",\"m\":").ganz(skala.veroeffentlicht.load(std::memory_order_acquire));
    s.text(",\"R\":").ganz(std::max(3, gerundet(pRange)));
    s.text(",\"root\":").ganz(gerundet(pRoot));
    s.text(",\"ptr\":").ganz(letztePos.load(std::memory_order_relaxed));
    s.text(",\"hit\":").ganz(gespielt.load(std::memory_order_relaxed) % 65536u);
    s.text(",\"mem\":").ganz(kMemory[std::clamp(gerundet(pMemory), 0, 5)]);
    s.text(",\"ctx\":").ganz(gerundet(pCtx));
    s.text(",\"learn\":").ganz(std::clamp(gerundet(pLearn), 0, 2));
    // Loaded once, so the reported count and the ring positions below agree.
    const uint32_t nj = nSpruenge.load(std::memory_order_relaxed);
    s.text(",\"nj\":").ganz(nj % 65536u).text(",");
    s.text(anzHat ? std::string_view(anzModell)
                  : std::string_view("\"n\":0,\"tr\":0,\"s\":[],\"d\":[],\"e\":[],\"v\":[],\"l\":[],\"c\":[]"));
    s.text(",\"j\":[");
    bool erstes = true;
    for (uint32_t k = 0; k < std::min<uint32_t>(nj, 24); ++k) {
        // Walks from the newest entry backwards: with nj at 30, k = 0 reads slot 5 and k = 23
        // reads slot 6.
        const uint32_t e = ring[(nj - 1 - k) % 24].load(std::memory_order_relaxed);
        // Zero is the value the constructor fills the ring with. Because entries can be skipped,
        // the comma depends on erstes and not on k.
        if (e == 0) continue;
        s.text(erstes ? "[" : ",[").vorzeichenlos(e >> 16).text(",").vorzeichenlos(e & 0xFFFFu).text("]");
        erstes = false;
    }
    s.text("]}");
    return s.fertig();
}

} // namespace mockel
