/*
 * Keeps the effect's control state: clamped parameters, two step lanes, their text form, and the
 * values shown on the display. Settings and display values are relaxed atomics, so each is read
 * whole but a group may mix moments. The lanes are written through setzeLauf, also when text is
 * restored, and laufSchritt turns a song position into the step to use. A reset through leeren
 * clears the engines and voices but keeps parameters and lanes.
 */
#include "TinctorEffekt.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tinctor {

TinctorEffekt::TinctorEffekt() : snap_(std::make_unique<Snap>())
{
    for (int i = 0; i < kAnzahlParam; ++i) werte_[i].store(kParams[i].start, std::memory_order_relaxed);
    for (auto& l : lauf_)
        for (auto& s : l) s.store(kLeer, std::memory_order_relaxed);
    for (auto& a : anz_) a.store(0.0f, std::memory_order_relaxed);
    for (int k = 0; k < kStimmen; ++k) anz_[16 + k].store(-1.0f, std::memory_order_relaxed);
    // Must come last, since the reset reads the engine parameter stored above.
    leeren();
}

TinctorEffekt::~TinctorEffekt() = default;

const qivtarn::ParamInfo* TinctorEffekt::param(int i) const
{
    return &kParams[std::clamp(i, 0, kAnzahlParam - 1)];
}

void TinctorEffekt::vorbereiten(int) { leeren(); }

void TinctorEffekt::setzeParam(int i, float wert)
{
    if (i < 0 || i >= kAnzahlParam || !std::isfinite(wert)) return;
    werte_[i].store(std::clamp(wert, kParams[i].min, kParams[i].max), std::memory_order_relaxed);
}

float TinctorEffekt::wert(int i) const
{
    return werte_[std::clamp(i, 0, kAnzahlParam - 1)].load(std::memory_order_relaxed);
}

int TinctorEffekt::paramIndex(const char* id) const
{
    if (id == nullptr) return -1;
    for (int i = 0; i < kAnzahlParam; ++i)
        if (std::strcmp(kParams[i].id, id) == 0) return i;
    return -1;
}

const qivtarn::PresetInfo* TinctorEffekt::preset(int i) const
{
    return &kPresets[std::clamp(i, 0, kAnzahlPresets - 1)];
}

// kLeer marks an empty step and bypasses the clamp; other values are held to -7 to 14. The
// revision rises once per accepted lane, after its steps.
void TinctorEffekt::setzeLauf(int lauf, const int* werte)
{
    if (lauf < 0 || lauf > 1 || werte == nullptr) return;
    for (int i = 0; i < kLaufSchritte; ++i) {
        const int v = werte[i] == kLeer ? kLeer : std::clamp(werte[i], -7, 14);
        lauf_[lauf][i].store(v, std::memory_order_relaxed);
    }
    laufRev_.fetch_add(1, std::memory_order_relaxed);
}

void TinctorEffekt::laufLesen(int lauf, int* aus) const
{
    if (aus == nullptr) return;
    for (int i = 0; i < kLaufSchritte; ++i)
        aus[i] = (lauf == 0 || lauf == 1) ? lauf_[lauf][i].load(std::memory_order_relaxed) : kLeer;
}

int TinctorEffekt::laufSchritt(double ppq) const
{
    static constexpr double kRaten[4] = {0.25, 0.5, 1.0, 2.0};
    const int r = std::clamp(int(wert(pLaneRate)), 0, 4);
    const double laenge = r < 4 ? kRaten[r] : (taktViertel_ > 0.25 ? taktViertel_ : 0.25);
    const int l = std::clamp(int(wert(pLaneLength)), 1, 16);
    const double s = std::floor(ppq / laenge + 1e-9);
    // fmod keeps huge positions from overflowing an integer.
    double m = std::fmod(s, double(l));
    if (m < 0) m += l;
    return std::clamp(int(m), 0, l - 1);
}

std::string TinctorEffekt::zustand() const
{
    std::string t = "tinctor1;";
    for (int lauf = 0; lauf < 2; ++lauf)
        for (int i = 0; i < kLaufSchritte; ++i) {
            if (lauf + i > 0) t += ',';
            t += std::to_string(lauf_[lauf][i].load(std::memory_order_relaxed));
        }
    return t;
}

bool TinctorEffekt::setzeZustand(const char* text)
{
    static constexpr char kTag[] = "tinctor1;";
    if (text == nullptr || std::strncmp(text, kTag, sizeof kTag - 1) != 0) return false;
    const char* p = text + sizeof kTag - 1;
    // All numbers are parsed before any is stored, so text that breaks off returns false and
    // leaves both lanes untouched.
    int v[2 * kLaufSchritte];
    for (int& x : v) {
        char* ende = nullptr;
        const long z = std::strtol(p, &ende, 10);
        if (ende == p) return false;
        // Out-of-range numbers are clamped by setzeLauf anyway.
        x = int(std::clamp<long>(z, -100000, 100000));
        p = ende;
        if (*p == ',') ++p;
    }
    setzeLauf(0, v);
    setzeLauf(1, v + kLaufSchritte);
    return true;
}

void TinctorEffekt::engineLeeren(int engine)
{
    if (engine < 0 || engine > 3) return;
    if (engine == 3) {
        snapLeeren();
        return;
    }
    stimmenLeeren(engine);
}

void TinctorEffekt::leeren()
{
    for (int e = 0; e < 4; ++e) engineLeeren(e);
    for (int k = 0; k < kStimmen; ++k) {
        aktiv_[k] = false;
        gain_[k] = 0.0f;
    }
    laufJetzt_ = -1;
    voxWert_ = kLeer;
    erkanntGueltig_ = false;
    // Making both engine fields equal leaves no change of engine pending after a reset.
    engineJetzt_ = engineVorher_ = std::clamp(int(wert(pEngine)), 0, 3);
    blende_ = 1.0f;
    renderLeeren();
}

// Copies at most kAnzeige values and returns the number written, 0 for a null target.
int TinctorEffekt::anzeigeDaten(float* aus, int max) const
{
    if (aus == nullptr || max < 1) return 0;
    const int m = std::min(max, kAnzeige);
    for (int i = 0; i < m; ++i) aus[i] = anz_[i].load(std::memory_order_relaxed);
    return m;
}

std::unique_ptr<TinctorEffekt> macheTinctor() { return std::make_unique<TinctorEffekt>(); }

} // namespace tinctor
