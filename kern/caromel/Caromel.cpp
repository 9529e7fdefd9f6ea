// The Caromel engine shell: parameters, the twelve lanes with their editable
// and audio copies, the factory preset bank and the state text.
#include "CaromelEffekt.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace caromel {

namespace {

constexpr float kPegelVorgabe[8] = {0.9f, 0.75f, 0.6f, 0.48f, 0.38f, 0.3f, 0.24f, 0.19f};

// Start value of point k in lane c. In echoKontrolle, 0.5 in lane 5 means no pitch step and 1.0 in
// lane 7 an open filter. Lane 6 falls from tap to tap, and there k must stay below 8.
float kurvenVorgabeWert(int c, int k)
{
    switch (c) {
    case 2: return 0.51f;
    case 3: return 1.0f;
    case 4: return 1.0f;
    case 5: return 0.5f;
    case 6: return kPegelVorgabe[k];
    case 7: return 1.0f;
    default: return 0.0f;
    }
}

// Non-finite input becomes 0, so positive infinity ends at 0 and not at 1.
float kurvenWert(float v) { return (std::isfinite(v) && v > 0.0f) ? std::min(v, 1.0f) : 0.0f; }

// round = +0.5 and truncate
int punkt(double beats, int p) { return int(beats * p + 0.5); }

struct PB {
    const char* name;
    float werte[kAnzahlParam];
    float kurven[kKurvenWerte];
    int32_t punkteProBeat;
};

struct Bank {
    PB pb[kAnzahlPresets];
    CaromelPreset sicht[kAnzahlPresets];

    Bank()
    {
        for (int i = 0; i < kAnzahlPresets; ++i) {
            const PresetZeile& z = kPresetZeilen[i];
            PB& b = pb[i];
            b.name = z.name;
            std::copy(z.werte, z.werte + kAnzahlParam, b.werte);
            const int laenge = std::clamp(int(z.werte[5] + 0.5f), 0, 2);
            const int p = 16 >> laenge;
            b.punkteProBeat = p;
            // The defaults go in first because the edits below overwrite only the points they
            // cover. Edits run in table order, so a later one wins where two overlap.
            for (int c = 0; c < kAnzahlKurven; ++c)
                for (int k = 0; k < kurvenLaenge(c); ++k)
                    b.kurven[kurvenAnfang(c) + k] = kurvenVorgabeWert(c, k);
            const int raster = std::clamp(int(z.werte[6] + 0.5f), 0, 5);
            for (int e = 0; e < z.anzahlEdits; ++e)
                wende(b, z.edits[e], p, kRasterBeats[raster]);
            sicht[i] = {b.name, kAnzahlParam, b.werte, b.kurven};
        }
    }

    static void wende(PB& b, const KurvenEdit& e, int p, double g)
    {
        float* spur = b.kurven + kurvenAnfang(e.spur);
        const int n = kurvenLaenge(e.spur);
        switch (e.art) {
        case KurvenEdit::Spanne:
            // The span is half open and clipped to the lane: beats 1 to 2 at 8 points per beat set
            // points 8 to 15.
            for (int i = std::max(0, punkt(e.a, p)); i < std::min(punkt(e.b, p), n); ++i)
                spur[i] = e.w[0];
            break;
        case KurvenEdit::Taps:
            for (int i = 0; i < n && i < e.n; ++i)
                spur[i] = e.w[i];
            break;
        case KurvenEdit::Raster:
            // One value covers g * p points, and the half takes each point at its middle: with g =
            // 0.25 and p = 16, points 0 to 3 read w[0] and point 4 reads w[1]. The values repeat
            // after e.n, which must not be 0.
            for (int i = 0; i < n; ++i)
                spur[i] = e.w[int((i + 0.5) / (g * p)) % e.n];
            break;
        case KurvenEdit::Gruppe:
            // Here e.a counts entries, not beats, and must be at least 1 because it divides: at 4,
            // entries 0 to 3 share w[0].
            for (int i = 0; i < n; ++i)
                spur[i] = e.w[(i / int(e.a)) % e.n];
            break;
        default:
            break;
        }
    }
};

const Bank& bank()
{
    static const Bank b; // built once, safely against concurrent first calls
    return b;
}

} // namespace

CaromelEffekt::CaromelEffekt()
{
    for (int i = 0; i < kAnzahlParam; ++i)
        werte_[i] = kParams[i].start;
    for (auto& k : kurvenEdit_)
        k.store(0.0f, std::memory_order_relaxed);
    std::fill(kurvenAudio_, kurvenAudio_ + kKurvenWerte, 0.0f);
    std::fill(stufe_, stufe_ + 256, 0.0f);
    kurvenVorgabe();
    setzeTonart(60, nullptr, -1, 0);
    leeren();
}

CaromelEffekt::~CaromelEffekt() = default;

const qivtarn::ParamInfo* CaromelEffekt::param(int i) const
{
    return &kParams[std::clamp(i, 0, kAnzahlParam - 1)];
}

void CaromelEffekt::vorbereiten(int) { leeren(); }

void CaromelEffekt::setzeParam(int i, float wert)
{
    if (i < 0 || i >= kAnzahlParam)
        return;
    const qivtarn::ParamInfo& z = kParams[i];
    // Tested before the clamp, because std::clamp lets NaN through. Infinity also falls back to
    // the start value, not to a limit.
    if (!std::isfinite(wert))
        wert = z.start;
    werte_[i] = std::clamp(wert, z.min, z.max);
}

bool CaromelEffekt::leseParam(int i, float& wert) const
{
    if (i < 0 || i >= kAnzahlParam)
        return false;
    wert = werte_[i];
    return true;
}

int CaromelEffekt::paramIndex(const char* id) const
{
    if (!id)
        return -1;
    for (int i = 0; i < kAnzahlParam; ++i)
        if (std::strcmp(kParams[i].id, id) == 0)
            return i;
    return -1;
}

void CaromelEffekt::setzeKurve(int c, const float* v)
{
    if (c < 0 || c >= kAnzahlKurven || !v)
        return;
    std::atomic<float>* ziel = kurvenEdit_ + kurvenAnfang(c);
    for (int k = 0; k < kurvenLaenge(c); ++k)
        ziel[k].store(kurvenWert(v[k]), std::memory_order_relaxed);
    // The bump follows the stores and releases them: once uebernimmKurven reads this revision with
    // acquire, it sees at least these points.
    kurvenRev_.fetch_add(1, std::memory_order_release);
}

void CaromelEffekt::holeKurve(int c, float* aus) const
{
    if (c < 0 || c >= kAnzahlKurven || !aus)
        return;
    const std::atomic<float>* q = kurvenEdit_ + kurvenAnfang(c);
    for (int k = 0; k < kurvenLaenge(c); ++k)
        aus[k] = q[k].load(std::memory_order_relaxed);
}

// Interpolates linearly in the edit copy, with 64 points per unit of x. In a lane of 64, x =
// 0.1328125 gives u = 8.5, halfway between points 8 and 9; in a lane of 8 the same x wraps to
// between 0 and 1. The last point blends towards the first.
float CaromelEffekt::kurve(int c, float x) const
{
    if (c < 0 || c >= kAnzahlKurven)
        return 0.0f;
    const std::atomic<float>* q = kurvenEdit_ + kurvenAnfang(c);
    const int n = kurvenLaenge(c);
    if (!std::isfinite(x))
        x = 0.0f;
    const float u = x * 64.0f;
    const float ganz = std::trunc(u);
    const int i = int(int64_t(ganz) & 63) % n, j = (i + 1) % n;
    const float a = q[i].load(std::memory_order_relaxed), b = q[j].load(std::memory_order_relaxed);
    return a + (b - a) * (u - ganz);
}

void CaromelEffekt::kurvenVorgabe()
{
    for (int c = 0; c < kAnzahlKurven; ++c)
        for (int k = 0; k < kurvenLaenge(c); ++k)
            kurvenEdit_[kurvenAnfang(c) + k].store(kurvenVorgabeWert(c, k), std::memory_order_relaxed);
    kurvenRev_.fetch_add(1, std::memory_order_release);
}

// Returns true only when it copied; an unchanged revision costs a single atomic load.
bool CaromelEffekt::uebernimmKurven()
{
    const int32_t rev = kurvenRev_.load(std::memory_order_acquire);
    if (rev == kurvenRevAudio_)
        return false;
    // The revision is taken before the copy: a write in progress bumps it
    // again afterwards, so the next step copies once more.
    kurvenRevAudio_ = rev;
    for (int k = 0; k < kKurvenWerte; ++k)
        kurvenAudio_[k] = kurvenEdit_[k].load(std::memory_order_relaxed);
    return true;
}

const CaromelPreset* CaromelEffekt::preset(int i)
{
    return &bank().sicht[std::clamp(i, 0, kAnzahlPresets - 1)];
}

int CaromelEffekt::presetPunkteProBeat(int i)
{
    return bank().pb[std::clamp(i, 0, kAnzahlPresets - 1)].punkteProBeat;
}

// Writes the lanes only, not the parameters. Nine significant digits bring a float back exactly,
// and to_chars ignores the locale, so a decimal comma can't collide with the separators.
std::string CaromelEffekt::zustand() const
{
    std::string s = "caromel2;";
    s.reserve(9 + kKurvenWerte * 12);
    char zahl[32];
    for (int k = 0; k < kKurvenWerte; ++k) {
        if (k)
            s += ',';
        const float v = kurvenEdit_[k].load(std::memory_order_relaxed);
        const auto r = std::to_chars(zahl, zahl + sizeof zahl, v, std::chars_format::general, 9);
        s.append(zahl, r.ptr);
    }
    return s;
}

void CaromelEffekt::setzeZustand(std::string_view text)
{
    if (text.size() < 10)
        return;
    int anzahl;
    if (text.substr(0, 9) == "caromel2;")
        anzahl = kKurvenWerte;
    else if (text.substr(0, 9) == "caromel1;")
        anzahl = 344; // lanes 0..7 only
    else
        return;
    // Parsing fills this buffer first, so a bad number returns with the lanes unchanged. After a
    // caromel1 text the lanes from 8 on get the zeros left here, which are also their defaults.
    float v[kKurvenWerte] = {};
    const char* p = text.data() + 9;
    const char* ende = text.data() + text.size();
    for (int k = 0; k < anzahl; ++k) {
        while (p < ende && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
            ++p;
        // from_chars accepts neither leading blanks nor a plus sign, so both are skipped by hand.
        if (p < ende && *p == '+')
            ++p;
        const auto r = std::from_chars(p, ende, v[k]);
        if (r.ec != std::errc() || !std::isfinite(v[k]))
            return;
        p = r.ptr;
        // The comma is optional but must directly follow its number: "1, 2" and "1 2" parse, "1
        // ,2" is rejected. Text after the last value is ignored.
        if (p < ende && *p == ',')
            ++p;
    }
    for (int c = 0; c < kAnzahlKurven; ++c)
        setzeKurve(c, v + kurvenAnfang(c));
}

std::unique_ptr<CaromelEffekt> macheCaromel() { return std::make_unique<CaromelEffekt>(); }

} // namespace caromel
