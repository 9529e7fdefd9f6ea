/*
 * Feeds the synthesiser engine its key, step mask and page commands, and reports its state as
 * JSON. Both key sources, the device's own root and the bus, pass through tonartZumEngine, which
 * puts the scale into the engine's form. Pattern commands other than "mask" save the present state
 * with sichere before they change it, and "undo" takes the newest entry back off that list. Masks
 * go straight to the engine, while mode and seed go out through paramEcho.
 */
#include "dev_snarel.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include "ZahlText.h"

namespace qivvst {

using snarel::kSchritte;

K_snarel::K_snarel() : KernInstrumentT(snarel::macheSnarel()) {}

namespace {

// The bus lists steps from 0 without the period; the engine wants rising
// steps above the root with the period last and the tuning as an offset.
void tonartZumEngine(snarel::SnarelInstrument& e, int grundton, const float* cents, int n, float per, double a4)
{
    if (cents == nullptr || n <= 0) return;
    const float p = per > 1.0f ? per : 1200.0f;
    float st[128];
    int m = 0;
    // The loop stops at 127 steps to leave st a slot for the period. For 200, 400, 500, 700, 900,
    // 1100, 1200 with period 1200, the last step is dropped as too near the period, then p is
    // appended, giving m = 7.
    for (int k = 0; k < n && m < 127; ++k) {
        const float v = cents[k];
        if (k == 0 && !(std::fabs(v) >= 0.0001f)) continue;
        // The tests are negated so that a NaN step fails them and is dropped as well.
        if (!(v > 0.0f && v < p - 0.5f)) continue;
        if (m > 0 && !(v > st[m - 1])) continue;
        st[m++] = v;
    }
    st[m++] = p;
    // An A4 of 442 gives about 7.85 cents; values of 100 or below count as no tuning given.
    const double versatz = (a4 > 100.0 && std::fabs(a4 - 440.0) > 0.000001) ? 1200.0 * std::log2(a4 / 440.0) : 0.0;
    e.setzeTonart(grundton, st, m, versatz);
}

// 16 numbers, each optionally followed by one comma, all finite.
bool leseMaske(const std::string& t, float m[kSchritte])
{
    const char* p = t.data();
    const char* ende = p + t.size();
    for (int i = 0; i < kSchritte; ++i) {
        double v = 0.0;
        const auto r = std::from_chars(p, ende, v);
        // On false, m may be partly filled, so a caller must not use it. Text after the sixteenth
        // number is ignored.
        if (r.ec != std::errc() || !std::isfinite(v)) return false;
        p = r.ptr;
        if (p < ende && *p == ',') ++p;
        m[i] = float(v);
    }
    return true;
}

void reihe(std::string& t, const char* format, const float* w, int n)
{
    char b[32];
    for (int i = 0; i < n; ++i) {
        qivtarn::formatC(b, sizeof b, format, double(w[i]));
        if (i) t += ',';
        t += b;
    }
}

} // namespace

void K_snarel::setzeFolge(bool folgen, int grundton, int)
{
    if (folgen) {
        static constexpr float kDur[7] = {200, 400, 500, 700, 900, 1100, 1200};
        tonartZumEngine(*engine, 60 + grundton, kDur, 7, 1200.0f, 440.0);
        return;
    }
    // Scale and chord are cleared together, so nothing of the earlier key or chord stays behind
    // when the own root is given up.
    engine->setzeTonart(60, nullptr, 0, 0.0);
    engine->setzeAkkordStufig(false);
    engine->setzeAkkord(nullptr, 0, 0);
}

void K_snarel::setzeTonart(int grundton, const float* cents, int n, float periode, double a4)
{
    tonartZumEngine(*engine, grundton, cents, n, periode, a4);
}

bool K_snarel::ganz(int i) const
{
    using namespace snarel;
    switch (i) {
    case pRate: case pMode: case pO2Semi: case pUnison: case pFType: case pDlyTime: case pShift: case pSeed:
    case pFill:
        return true;
    default:
        // This range rests on the order of the parameter enum; a parameter moved into or out of it
        // changes its answer.
        return i >= pOctaves && i <= pLFx;
    }
}

void K_snarel::ladePreset(int i)
{
    if (i >= 0 && i < snarel::kAnzahlPresets) engine->setzeMaske(engine->presetMaske(i));
}

std::string K_snarel::anzeige() const
{
    float m[kSchritte], ak[8], sc[128];
    engine->holeMaske(m);
    const int nAk = engine->akkordAnzeige(ak, 8);
    const int nSc = engine->skalaAnzeige(sc, 128);
    const snarel::Skala& s = engine->skalaAnzeige();
    std::string t;
    t.reserve(2048);
    char b[96];
    std::snprintf(b, sizeof b, "{\"mv\":%u,\"pos\":%d,\"v\":%d,\"mask\":[", unsigned(engine->maskenRevision()),
                  engine->aktuellerSchritt(), engine->aktiveStimmen());
    t += b;
    reihe(t, "%.3f", m, kSchritte);
    t += "],\"ak\":[";
    reihe(t, "%.1f", ak, nAk);
    t += "],\"sc\":[";
    reihe(t, "%.2f", sc, nSc);
    qivtarn::formatC(b, sizeof b, "],\"f0\":%.3f,\"per\":%.2f,\"undo\":%d}", s.bezugHz, double(s.periode),
                  int(undo_.size()));
    t += b;
    return t;
}

// Must run before the change it guards, since it copies the engine's present mask, mode and seed.
// Beyond kUndoMax entries the oldest goes.
void K_snarel::sichere()
{
    Stand st{};
    engine->holeMaske(st.maske);
    st.mode = engine->wert(snarel::pMode);
    st.seed = engine->wert(snarel::pSeed);
    undo_.push_back(st);
    if (int(undo_.size()) > kUndoMax) undo_.erase(undo_.begin());
}

uint32_t K_snarel::ziehe()
{
    const auto jetzt = uint32_t(uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()));
    wuerfel_ = wuerfel_ * 1664525u + jetzt + 1013904223u;
    return uint32_t((wuerfel_ >> 8) * 0x9E3779B1u) >> 4;
}

void K_snarel::extra(const std::string& key, const std::string& wert)
{
    if (key == "mask") {
        float m[kSchritte];
        if (leseMaske(wert, m)) engine->setzeMaske(m);
    } else if (key == "mask_vorgabe") {
        sichere();
        engine->maskeVorgabe();
    } else if (key == "dice_pattern") {
        sichere();
        float m[kSchritte];
        snarel::wuerfelMaske(ziehe(), m);
        engine->setzeMaske(m);
    } else if (key == "dice_notes") {
        sichere();
        const uint32_t x = ziehe();
        if (paramEcho) {
            int s = int(x % 999u) + 1;
            if (s == int(std::lround(engine->wert(snarel::pSeed)))) s = s + 1 > 999 ? 1 : s + 1;
            paramEcho(snarel::pMode, 4.0f);
            paramEcho(snarel::pSeed, float(s));
        }
    } else if (key == "undo") {
        if (undo_.empty()) return;
        const Stand st = undo_.back();
        undo_.pop_back();
        engine->setzeMaske(st.maske);
        // Mode and seed return by way of the host, so without a listener only the mask is
        // restored.
        if (paramEcho) {
            paramEcho(snarel::pMode, st.mode);
            paramEcho(snarel::pSeed, st.seed);
        }
    }
}

std::unique_ptr<Kern> macheKern_snarel() { return std::make_unique<K_snarel>(); }

} // namespace qivvst
