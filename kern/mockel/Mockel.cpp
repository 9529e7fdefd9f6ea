/*
 * Keeps the parameters, expands the factory presets and takes a saved memory back in. Parameters
 * are atomics that are limited when written, and snap turns them into one set of integers. Saved
 * text is parsed by setzeZustand into a slot, from which uebernimmZustand hands it to the model;
 * slotZustand runs from 0 (free) through 1 (being filled) to 2 (ready) and back. Clearing and
 * preset loading do not touch the model here but raise request flags.
 */
#include "Mockel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace mockel {

// The row number is also the index into werte and the preset rows, so the order must match the p
// constants.
const qivtarn::ParamInfo kInfo[kAnzahlParam] = {
    { "phrase", "Phrase", 0, 31, 0, 1, "" },
    { "memory", "Memory", 0, 5, 3, 1, "" },
    { "learn", "Learn", 0, 2, 1, 1, "" },
    { "jump", "Jump", 0, 100, 25, 1, "%" },
    { "run", "Run", 1, 32, 4, 1, "" },
    { "ctx", "Context", 1, 16, 2, 1, "" },
    { "bias", "Bias", -100, 100, 0, 1, "%" },
    { "speed", "Speed", 0, 4, 2, 1, "" },
    { "grid", "Grid", 0, 4, 2, 1, "" },
    { "gate", "Gate", 5, 200, 100, 1, "%" },
    { "vel", "Velocity", 20, 127, 96, 1, "" },
    { "dyn", "Dynamics", 0, 100, 60, 1, "%" },
    { "oct", "Octave", -2, 2, 0, 1, "oct" },
    { "range", "Range", 3, 36, 24, 1, "st" },
    { "fold", "Fold", 0, 2, 0, 1, "" },
    { "root", "Root", -12, 12, 0, 1, "st" },
    { "rests", "Rests", 0, 90, 0, 1, "%" },
    { "seed", "Seed", 0, 999, 1, 1, "" },
    { "human", "Human", 0, 50, 0, 1, "%" },
    { "start", "Start", 0, 255, 0, 1, "" },
    { "thru", "Thru", 0, 1, 0, 1, "" },
    { "out", "Out", 0, 1, 0, 1, "" },
};

namespace {

// Without the terminating zero that sizeof counts.
constexpr size_t kTagLaenge = sizeof(kZustandTag) - 1;

int hexZiffer(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Exactly `breite` hexadecimal digits.
bool liesHex(const char* p, int breite, int32_t& wert)
{
    // The result is built locally, so wert stays untouched when a digit is bad. "0a3" gives 0, 10,
    // then 163.
    int32_t v = 0;
    for (int i = 0; i < breite; ++i) {
        const int d = hexZiffer(p[i]);
        if (d < 0) return false;
        v = v * 16 + d;
    }
    wert = v;
    return true;
}

} // namespace

MockelKern::MockelKern()
{
    for (int i = 0; i < kAnzahlParam; ++i) werte[i].store(kInfo[i].start, std::memory_order_relaxed);
    for (auto& w : pubNoten) w.store(0, std::memory_order_relaxed);
    for (auto& w : pubOrakel) w.store(0, std::memory_order_relaxed);
    for (auto& w : ring) w.store(0, std::memory_order_relaxed);
    for (auto& d : durch) d = -1;
    for (auto& e : eingang) e = In { 0, 0, 0, 0 };
    // The model keeps a pointer to this object for its hooks, so the kernel must stay at its
    // address.
    modell.hakenZiel = this;
    modell.hakenKuerzen = &MockelKern::hakenKuerzen;
    modell.hakenErsetzt = &MockelKern::hakenErsetzt;
}

bool MockelKern::istGanz(int i)
{
    return i >= 0 && i < kAnzahlParam && i != pJump && i != pBias && i != pGate && i != pDyn && i != pRests &&
           i != pHuman;
}

void MockelKern::setzeParam(int i, float v)
{
    // NaN has to be turned away here because std::clamp would pass it through.
    if (i < 0 || i >= kAnzahlParam || !std::isfinite(v)) return;
    werte[i].store(std::clamp(v, kInfo[i].min, kInfo[i].max), std::memory_order_relaxed);
}

float MockelKern::wert(int i) const
{
    return i >= 0 && i < kAnzahlParam ? werte[i].load(std::memory_order_relaxed) : 0.0f;
}

// Each value is loaded separately, so a change arriving meanwhile may show up in only some of
// them. Rounding goes to the nearest integer: 2.6 becomes 3.
MockelKern::Snap MockelKern::snap() const
{
    Snap s {};
    for (int i = 0; i < kAnzahlParam; ++i) s.w[i] = int32_t(std::lround(werte[i].load(std::memory_order_relaxed)));
    s.w[pPhrase] = std::clamp(s.w[pPhrase], 0, 31);
    s.w[pMemory] = std::clamp(s.w[pMemory], 0, 5);
    s.w[pLearn] = std::clamp(s.w[pLearn], 0, 2);
    s.w[pSpeed] = std::clamp(s.w[pSpeed], 0, 4);
    s.w[pGrid] = std::clamp(s.w[pGrid], 0, 4);
    s.w[pFold] = std::clamp(s.w[pFold], 0, 2);
    s.w[pRange] = std::max(s.w[pRange], 3);
    return s;
}

void MockelKern::extra(const std::string& key, const std::string&)
{
    if (key == "clear") anfLoeschen.store(1);
}

// The table is built on the first call, which allocates memory, and is only read afterwards.
const Preset& MockelKern::preset(int i)
{
    struct PresetTab {
        std::vector<float> werte;
        std::vector<Preset> zeilen;
    };
    static const PresetTab tab = [] {
        PresetTab t;
        // Sized once before any row pointer is taken; growing it later would leave the pointers in
        // zeilen dangling.
        t.werte.resize(size_t(kAnzahlPresets) * kAnzahlParam);
        for (int r = 0; r < kAnzahlPresets; ++r) {
            float* w = t.werte.data() + size_t(r) * kAnzahlParam;
            // Defaults go in first, so a raw row needs to name only the parameters that differ. An
            // unknown id is reported and its pair skipped.
            for (int k = 0; k < kAnzahlParam; ++k) w[k] = kInfo[k].start;
            const muster::RohZeile& z = kRoh()[r];
            for (int k = 0; k < z.anzahlPaare; ++k) {
                const int idx = paramIndex(z.paare[k].id);
                if (idx < 0) {
                    std::fprintf(stderr, "Mockel-Preset %s: Parameter %s fehlt\n", z.name, z.paare[k].id);
                    continue;
                }
                w[idx] = std::clamp(float(z.paare[k].wert), kInfo[idx].min, kInfo[idx].max);
            }
        }
        for (int r = 0; r < kAnzahlPresets; ++r)
            t.zeilen.push_back({ kRoh()[r].name, kRoh()[r].kategorie, kAnzahlParam,
                                 t.werte.data() + size_t(r) * kAnzahlParam });
        return t;
    }();
    return tab.zeilen[size_t(std::clamp(i, 0, kAnzahlPresets - 1))];
}

void MockelKern::ladePreset(int i)
{
    // A bad index changes nothing here, whereas preset would clamp it to a valid row.
    if (i < 0 || i >= kAnzahlPresets) return;
    const Preset& p = preset(i);
    // Must be read before the loop overwrites it. From 1.5 up it rounds to 2: the preset's learn
    // value is then replaced by 2 and no reload is requested.
    const float lernen = werte[pLearn].load(std::memory_order_relaxed);
    for (int k = 0; k < kAnzahlParam; ++k)
        if (std::isfinite(p.werte[k]))
            werte[k].store(std::clamp(p.werte[k], kInfo[k].min, kInfo[k].max), std::memory_order_relaxed);
    // A preset never leaves freeze.
    if (lernen >= 1.5f)
        werte[pLearn].store(2.0f, std::memory_order_relaxed);
    else
        anfNeuladen.store(1);
    anfRuecksetzen.store(1);
}

// The whole text is parsed into a local array before the slot is claimed, so malformed text
// changes nothing.
bool MockelKern::setzeZustand(const std::string& text)
{
    if (text.size() < kTagLaenge + 4 || text.compare(0, kTagLaenge, kZustandTag) != 0) return false;
    const char* p = text.data() + kTagLaenge;
    int32_t n = 0;
    if (!liesHex(p, 3, n) || p[3] != ';' || n > Modell::kMax) return false;
    // The length must fit exactly: two notes need the tag plus 4 plus 24 characters.
    if (text.size() != kTagLaenge + 4 + size_t(12) * size_t(n)) return false;
    Note neu[Modell::kMax];
    p += 4;
    for (int32_t i = 0; i < n; ++i, p += 12) {
        int32_t a = 0, b = 0, c = 0, d = 0;
        if (!liesHex(p, 2, a) || !liesHex(p + 2, 4, b) || !liesHex(p + 6, 4, c) || !liesHex(p + 10, 2, d))
            return false;
        // Undoes the shift by 128, so 7d becomes -3. Length 0 and velocity 0 are raised to 1, and
        // velocity is capped at 127.
        neu[i] = Note { int16_t(a - 128), int16_t(uint16_t(b)), int16_t(uint16_t(c == 0 ? 1 : c)),
                        uint8_t(d == 0 ? 1 : std::min(d, 127)) };
    }
    int32_t frei = 0;
    // Also fails while an earlier restore is still waiting to be taken over; the caller then gets
    // false and the earlier one stays.
    if (!slotZustand.compare_exchange_strong(frei, 1, std::memory_order_acquire)) return false;
    slotAnzahl = n;
    std::copy(neu, neu + n, slotNoten);
    // Publishes the count and notes written above to the acquire load in uebernimmZustand.
    slotZustand.store(2, std::memory_order_release);
    // A restored memory replaces the phrase a preset chosen before it asked for;
    // an empty one is what a device saves before its first block, which still
    // loads its phrase.
    if (n > 0) anfNeuladen.store(0);
    return true;
}

bool MockelKern::uebernimmZustand()
{
    if (slotZustand.load(std::memory_order_acquire) != 2) return false;
    modell.modellAus(slotNoten, slotAnzahl);
    geladenePhrase = std::clamp(int32_t(std::lround(werte[pPhrase].load(std::memory_order_relaxed))), 0, 31);
    // Freed only after modellAus has returned, since from 0 on setzeZustand may overwrite the
    // slot.
    slotZustand.store(0, std::memory_order_release);
    return true;
}

} // namespace mockel
