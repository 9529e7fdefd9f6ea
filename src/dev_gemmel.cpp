/*
 * Connects the drawn-shape engine to the chain: keys from the bus become step lists, outlines come
 * in from presets, saved states or page messages, and the display goes out as JSON. An outline is
 * sixteen radii, and there are two of them. Page messages are parsed in full before the engine
 * hears of them, so a broken one changes nothing.
 */
#include "dev_gemmel.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "ZahlText.h"

namespace qivvst {

K_gemmel::K_gemmel() : KernInstrumentT(gemmel::macheGemmel()) {}

// Off plays 12 equal steps from middle C; on plays the root's major scale
// until the bus sends a real key.
void K_gemmel::setzeFolge(bool folgt, int grundton, int)
{
    if (!folgt) {
        engine->setzeTonart(60, nullptr, -1, 0.0);
        return;
    }
    // Steps above the root without the 0, the period last; the engine's root is a note number, so
    // grundton 0 becomes 60.
    static const float kDur[] = { 200, 400, 500, 700, 900, 1100, 1200 };
    engine->setzeTonart(grundton + 60, kDur, 7, 0.0);
}

void K_gemmel::setzeTonart(int grundton, const float* cents, int n, float periode, double a4)
{
    sendeTonart(grundton, cents, n, periode, a4);
}

// The bus gives steps from 0 without the period; the engine adds the 0 and
// wants the period last.
void K_gemmel::sendeTonart(int grundton, const float* cents, int n, float periode, double a4)
{
    // An empty list leaves the engine on the key it had.
    if (cents == nullptr || n <= 0) return;
    const float p = periode > 1.0f ? periode : 1200.0f;
    float st[kStufenMax];
    int m = 0;
    // Stops one place early so that the period still fits into st.
    for (int k = 0; k < n && m < kStufenMax - 1; ++k) {
        const float v = cents[k];
        // The negated comparisons also throw out NaN. With period 1200 the list 0, 200, 200, 400,
        // 1199.8 becomes 200, 400, 1200: the 0, the repeat and the step within half a cent of the
        // period drop out.
        if (k == 0 && !(std::fabs(v) >= 0.0001f)) continue;
        if (!(v > 0.0f && v < p - 0.5f)) continue;
        if (m > 0 && !(v > st[m - 1])) continue;
        st[m++] = v;
    }
    st[m++] = p;
    // An a4 of 442 gives about 7.85 cents; values of 100 or less count as no tuning at all.
    const double versatz = (a4 > 100.0 && std::fabs(a4 - 440.0) > 1e-6) ? 1200.0 * std::log2(a4 / 440.0) : 0.0;
    engine->setzeTonart(grundton, st, m, versatz);
}

void K_gemmel::setzeZustand(const std::string& text)
{
    engine->setzeZustand(text);
}

void K_gemmel::ladePreset(int i)
{
    if (i < 0 || i >= gemmel::GemmelInstrument::anzahlPresets()) return;
    const gemmel::GemmelPreset& p = *gemmel::GemmelInstrument::preset(i);
    // A preset without radii brings back the default outlines, so those of the preset before do
    // not linger. Otherwise radien holds 32 numbers, the second outline from 16 on.
    if (p.radien == nullptr) {
        engine->kurvenVorgabe();
        return;
    }
    engine->setzeKurve(0, p.radien);
    engine->setzeKurve(1, p.radien + 16);
}

// Read without a lock while a block may run: a poll may mix two blocks.
std::string K_gemmel::anzeige() const
{
    // Filled with zeros, so places the engine leaves alone show as 0.
    float form[gemmel::GemmelInstrument::kAnzeige] = {};
    engine->anzeigeDaten(form, gemmel::GemmelInstrument::kAnzeige);
    std::string t;
    t.reserve(1400);
    char z[64];
    std::snprintf(z, sizeof z, "{\"kv\":%u,\"v\":%d,\"form\":[", static_cast<unsigned>(engine->kurvenRevision()),
                  engine->aktiveStimmen());
    t += z;
    for (int j = 0; j < gemmel::GemmelInstrument::kAnzeige; ++j) {
        qivtarn::formatC(z, sizeof z, "%s%.3f", j > 0 ? "," : "", static_cast<double>(form[j]));
        t += z;
    }
    t += "],\"k\":[";
    for (int o = 0; o < 2; ++o) {
        float r[16];
        engine->holeKurve(o, r);
        t += o > 0 ? ",[" : "[";
        for (int i = 0; i < 16; ++i) {
            qivtarn::formatC(z, sizeof z, "%s%.3f", i > 0 ? "," : "", static_cast<double>(r[i]));
            t += z;
        }
        t += "]";
    }
    t += "]}";
    return t;
}

bool gemmelKurveLesen(const std::string& wert, int& welche, float* radien)
{
    const char* s = wert.c_str();
    char* ende = nullptr;
    const long n = std::strtol(s, &ende, 10);
    if (ende == s || (n != 0 && n != 1)) return false;
    const char* doppel = std::strchr(s, ':');
    if (doppel == nullptr) return false;
    const char* q = doppel + 1;
    // Collected locally because the caller's array must stay untouched until the last radius has
    // been read.
    float r[16];
    for (float& x : r) {
        x = qivtarn::strtofC(q, &ende);
        if (ende == q || !std::isfinite(x)) return false;
        q = ende;
        if (*q == ',') ++q;
    }
    welche = static_cast<int>(n);
    for (int i = 0; i < 16; ++i) radien[i] = r[i];
    return true;
}

void K_gemmel::extra(const std::string& key, const std::string& wert)
{
    if (key == "kurve") {
        int welche = -1;
        float r[16];
        if (gemmelKurveLesen(wert, welche, r)) engine->setzeKurve(welche, r);
    } else if (key == "kurven_vorgabe") {
        engine->kurvenVorgabe();
    }
}

std::unique_ptr<Kern> macheKern_gemmel() { return std::make_unique<K_gemmel>(); }

} // namespace qivvst
