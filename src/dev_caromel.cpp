/*
 * Passes the host's calls on to the slice and stutter engine, checking or reshaping the arguments
 * on the way. A preset comes in two halves under one index: presetWerte hands out its parameter
 * values and ladePreset sets its curves. A key comes from setzeFolge or, with a live bus, from
 * setzeTonart, and both end in the engine's own setzeTonart. Curves enter as text through extra
 * and leave as text through anzeige.
 */
#include "dev_caromel.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include "ZahlText.h"

namespace qivvst {

K_caromel::K_caromel() : KernEffektT(caromel::macheCaromel()) {}

const float* K_caromel::presetWerte(int i, int& anzahl) const
{
    if (i < 0 || i >= caromel::kAnzahlPresets) {
        anzahl = 0;
        return nullptr;
    }
    const caromel::CaromelPreset* p = caromel::CaromelEffekt::preset(i);
    anzahl = p->anzahl;
    return p->werte;
}

// Following without a live bus: a major scale on the chosen root; not
// following: plain equal temperament on middle C and no chord.
void K_caromel::setzeFolge(bool folgen, int grundton, int)
{
    if (folgen) {
        // Same form as the list setzeTonart builds: the root is left out and the period stands
        // last, so six steps and 1200 make 7 values.
        static const float dur[] = {200, 400, 500, 700, 900, 1100, 1200};
        engine->setzeTonart(grundton + 60, dur, 7, 0.0);
    } else {
        engine->setzeTonart(60, nullptr, -1, 0.0);
        engine->setzeAkkordStufig(false);
        engine->setzeAkkord(nullptr, 0, 0);
    }
}

void K_caromel::setzeTransport4(bool spielt, double tempo, double position, double viertelProTakt)
{
    engine->setzeSongzeit(spielt, tempo, position, viertelProTakt);
}

void K_caromel::ladePreset(int i)
{
    if (i < 0 || i >= caromel::kAnzahlPresets)
        return;
    const caromel::CaromelPreset* p = caromel::CaromelEffekt::preset(i);
    // A preset without curves resets them, or those of the preset loaded before would stay.
    if (!p->kurven) {
        engine->kurvenVorgabe();
        return;
    }
    for (int c = 0; c < caromel::kAnzahlKurven; ++c)
        engine->setzeKurve(c, p->kurven + caromel::kurvenAnfang(c));
}

// The bus's steps: rising values above 0 and below the period, then the period.
void K_caromel::setzeTonart(int grundton, const float* cents, int n, float periode, double a4)
{
    if (!cents || n < 1)
        return;
    const float P = periode > 1.0f ? periode : 1200.0f;
    float liste[128];
    int k = 0;
    // Stops at 127 steps so that the period still finds a place in liste.
    for (int i = 0; i < n && k < 127; ++i) {
        const float c = cents[i];
        // The negated test drops NaN too. With a period of 1200, a step of 1199.6 is also dropped
        // as too close to it.
        if (!(c > 0.0f && c < P - 0.5f))
            continue;
        // Compares with the last kept step, so 0, 200, 200, 400 becomes 200, 400 and then the
        // period.
        if (k > 0 && !(c > liste[k - 1]))
            continue;
        if (k == 0 && !(std::fabs(c) >= 0.0001f))
            continue;
        liste[k++] = c;
    }
    liste[k] = P;
    // Offset of the reference pitch in cents: 442 gives about 7.85. A value of 100 or less, or
    // NaN, counts as no offset.
    const double versatz = (a4 > 100.0 && std::fabs(a4 - 440.0) > 1e-6) ? 1200.0 * std::log2(a4 / 440.0) : 0.0;
    engine->setzeTonart(grundton, liste, k + 1, versatz);
}

void K_caromel::setzeBusAkkord(const uint8_t* noten, int anzahl, int oktave)
{
    engine->setzeAkkord(noten, anzahl, oktave);
}

std::string K_caromel::anzeige() const
{
    std::string s;
    s.reserve(4200);
    char b[96];
    qivtarn::formatC(b, sizeof b, "{\"pos\":%.4f,\"f0\":%.1f,\"kv\":%u,\"k\":[", double(engine->anzeigePos()),
                  double(engine->anzeigeF0()), unsigned(engine->kurvenRevision()));
    s += b;
    // Holds one curve at a time, so kurvenLaenge must not exceed 64.
    float v[64];
    for (int c = 0; c < caromel::kAnzahlKurven; ++c) {
        engine->holeKurve(c, v);
        s += c ? ",[" : "[";
        for (int k = 0; k < caromel::kurvenLaenge(c); ++k) {
            qivtarn::formatC(b, sizeof b, k ? ",%.3f" : "%.3f", double(v[k]));
            s += b;
        }
        s += "]";
    }
    s += "]}";
    return s;
}

// A curve arrives as its lane number, a colon and comma-separated values. They gather in a local
// array and reach the engine only once the whole text fits, so malformed text leaves the curve as
// it was.
void K_caromel::extra(const std::string& key, const std::string& wert)
{
    if (key == "kurven_vorgabe") {
        engine->kurvenVorgabe();
        return;
    }
    if (key != "kurve")
        return;
    const char* p = wert.data();
    const char* ende = p + wert.size();
    int spur = -1;
    const auto r = std::from_chars(p, ende, spur);
    if (r.ec != std::errc() || spur < 0 || spur >= caromel::kAnzahlKurven)
        return;
    const size_t doppel = wert.find(':');
    if (doppel == std::string::npos)
        return;
    p = wert.data() + doppel + 1;
    const int n = caromel::kurvenLaenge(spur);
    float v[64];
    for (int k = 0; k < n; ++k) {
        // from_chars skips no blanks itself, so they are passed over around each number.
        while (p < ende && *p == ' ')
            ++p;
        const auto q = std::from_chars(p, ende, v[k]);
        // from_chars also accepts inf and nan, which must not get into a curve.
        if (q.ec != std::errc() || !std::isfinite(v[k]))
            return;
        p = q.ptr;
        while (p < ende && *p == ' ')
            ++p;
        if (k + 1 < n) {
            if (p >= ende || *p != ',')
                return;
            ++p;
        }
    }
    while (p < ende && *p == ' ')
        ++p;
    if (p != ende)
        return; // more values than the lane has
    engine->setzeKurve(spur, v);
}

std::unique_ptr<Kern> macheKern_caromel() { return std::make_unique<K_caromel>(); }

} // namespace qivvst
