/*
 * Connects the curve-drawing effect engine to the chain: key, chord and song position pass from
 * the bus to the engine, and the curves travel as number lists in saved states, presets and page
 * messages. Lists from texts go through leseZahlen into a local array and reach the engine only
 * when complete, so a damaged text leaves the curves as they were. The display text carries levels
 * and curves back as JSON.
 */
#include "dev_glazard.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "ZahlText.h"

namespace qivvst {

namespace {
constexpr int kPunkte = glazard::kKurvenPunkte;
constexpr int kKurven = glazard::kKurven;

// Reads n numbers one after the other, each optionally followed by one comma;
// false when one is missing or not finite.
bool leseZahlen(const char* p, float* aus, int n)
{
    for (int i = 0; i < n; ++i) {
        char* ende = nullptr;
        const double v = qivtarn::strtodC(p, &ende);
        if (ende == p || !std::isfinite(v)) return false;
        // Numbers before a faulty one are already written when false is returned, so callers pass
        // a scratch array.
        aus[i] = float(v);
        p = ende;
        if (*p == ',') ++p;
    }
    return true;
}
} // namespace

K_glazard::K_glazard() : KernEffektT(glazard::macheGlazard()) {}

void K_glazard::setzeFolge(bool an, int grundton, int)
{
    if (an) {
        static const float kDur[7] = {200, 400, 500, 700, 900, 1100, 1200};
        engine->setzeTonart(grundton + 60, kDur, 7, 0.0);
        return;
    }
    // Besides going back to equal steps, this clears the chord and its stepped mode; a chord set
    // earlier by the bus would otherwise stay in force after following ends.
    engine->setzeTonart(60, nullptr, -1, 0.0);
    engine->setzeAkkordStufig(false);
    engine->setzeAkkord(nullptr, 0, 0);
}

// The bus gives steps from 0 without the period; the engine wants rising
// steps above the root with the period last and the tuning as an offset.
void K_glazard::setzeTonart(int grundton, const float* cents, int n, float per, double a4)
{
    if (cents == nullptr || n <= 0) return;
    const float p = per > 1.0f ? per : 1200.0f;
    float st[128];
    int m = 0;
    // At most 127 steps are taken, which leaves the last of the 128 places for the period.
    for (int k = 0; k < n && m < 127; ++k) {
        const float v = cents[k];
        // A leading 0 is the root itself and is dropped; a first step that is not 0 goes on to the
        // tests below. Each later step must exceed the last one kept, so 200, 150, 400 becomes
        // 200, 400.
        if (k == 0 && !(std::fabs(v) >= 0.0001f)) continue;
        if (!(v > 0.0f && v < p - 0.5f)) continue;
        if (m > 0 && !(v > st[m - 1])) continue;
        st[m++] = v;
    }
    st[m++] = p;
    // An a4 of 432 gives about -31.8 cents.
    const double versatz = (a4 > 100.0 && std::fabs(a4 - 440.0) > 0.000001) ? 1200.0 * std::log2(a4 / 440.0) : 0.0;
    engine->setzeTonart(grundton, st, m, versatz);
}

void K_glazard::setzeBusAkkord(const uint8_t* noten, int anzahl, int oktave) { engine->setzeAkkord(noten, anzahl, oktave); }

void K_glazard::setzeBusAkkordStufig(bool stufig) { engine->setzeAkkordStufig(stufig); }

void K_glazard::setzeTransport4(bool spielt, double tempo, double position, double schlaegeProTakt)
{
    engine->setzeSongzeit(spielt, tempo, position, schlaegeProTakt);
}

std::string K_glazard::zustand() const
{
    std::string t = "glazard2;";
    t.reserve(9 + kKurven * kPunkte * 8);
    char z[32];
    float k[kPunkte];
    for (int c = 0; c < kKurven; ++c) {
        engine->holeKurve(c, k);
        for (int j = 0; j < kPunkte; ++j) {
            // c + j is 0 only for the very first number, so the curves run on as one flat list
            // with no mark between them.
            qivtarn::formatC(z, sizeof z, "%s%.4f", c + j > 0 ? "," : "", double(k[j]));
            t += z;
        }
    }
    return t;
}

void K_glazard::setzeZustand(const std::string& text)
{
    int kurven = 0;
    // The older tag stands for four curves; the fifth is then filled with 0.5 throughout. Both
    // tags are nine characters long, which is why the numbers start at 9 in either case. kKurven
    // must not drop below 5, as it sets the size of w.
    if (text.rfind("glazard2;", 0) == 0) kurven = 5;
    else if (text.rfind("glazard1;", 0) == 0) kurven = 4;
    else return;
    float w[kKurven * kPunkte];
    if (!leseZahlen(text.c_str() + 9, w, kurven * kPunkte)) return;
    for (int j = kurven * kPunkte; j < kKurven * kPunkte; ++j) w[j] = 0.5f;
    for (int c = 0; c < kKurven; ++c) engine->setzeKurve(c, w + c * kPunkte);
}

bool K_glazard::ganz(int i) const
{
    // Rows are named by index, so a new order in the engine's parameter table has to be carried
    // over here.
    switch (i) {
    case 0: case 5: case 10: case 15: case 20: case 25: case 27: case 29: case 31: return true;
    default: return false;
    }
}

void K_glazard::ladePreset(int i)
{
    if (i < 0 || i >= engine->anzahlPresets()) return;
    const float* k = engine->presetKurven(i);
    // No curves of its own means the defaults, not the curves last drawn. Otherwise all curves lie
    // one after the other, kPunkte values each.
    if (k == nullptr) {
        engine->kurvenVorgabe();
        return;
    }
    for (int c = 0; c < kKurven; ++c) engine->setzeKurve(c, k + c * kPunkte);
}

// Read without a lock while a frame may run: a level or point may be one
// frame old.
std::string K_glazard::anzeige() const
{
    float d[glazard::kBaender + 1] = {};
    const int n = engine->anzeigeDaten(d, glazard::kBaender + 1);
    // The place after the levels holds one extra number, shown as "n". It counts only when the
    // engine has filled more than kBaender places; otherwise "n" is 0.
    const int pegel = n < glazard::kBaender ? n : glazard::kBaender;
    std::string t;
    t.reserve(2048);
    char z[48];
    t += "{\"sp\":[";
    for (int i = 0; i < pegel; ++i) {
        qivtarn::formatC(z, sizeof z, "%s%.1f", i > 0 ? "," : "", double(d[i]));
        t += z;
    }
    std::snprintf(z, sizeof z, "],\"n\":%d,\"kv\":%u,\"k\":[", n > glazard::kBaender ? int(d[glazard::kBaender]) : 0,
                  engine->kurvenRevision());
    t += z;
    float k[kPunkte];
    for (int c = 0; c < kKurven; ++c) {
        engine->holeKurve(c, k);
        t += c > 0 ? ",[" : "[";
        for (int j = 0; j < kPunkte; ++j) {
            qivtarn::formatC(z, sizeof z, "%s%.3f", j > 0 ? "," : "", double(k[j]));
            t += z;
        }
        t += "]";
    }
    t += "]}";
    return t;
}

void K_glazard::extra(const std::string& key, const std::string& wert)
{
    if (key == "kurven_vorgabe") {
        engine->kurvenVorgabe();
        return;
    }
    if (key != "kurve") return;
    // Expects the curve index, a colon and then kPunkte numbers; an index out of range or a short
    // list is ignored.
    const char* p = wert.c_str();
    char* ende = nullptr;
    const long index = std::strtol(p, &ende, 10);
    if (ende == p || index < 0 || index >= kKurven) return;
    const char* doppel = std::strchr(p, ':');
    if (doppel == nullptr) return;
    float w[kPunkte];
    if (!leseZahlen(doppel + 1, w, kPunkte)) return;
    engine->setzeKurve(int(index), w);
}

std::unique_ptr<Kern> macheKern_glazard() { return std::make_unique<K_glazard>(); }

} // namespace qivvst
